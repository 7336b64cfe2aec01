// Project data taken over from the project interface: the project row and four address rows overwritten from the
// sections of the project's address tree.
#include "lv/data/LVPersistanceManager.h"

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "framework/GuiManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

namespace {

using ColumnMap = std::vector<std::pair<CString, CString>>;

// The Project columns keyed by the interface's field names; the static map is built on the first
// call and the same one is returned afterwards.
const ColumnMap& ProjectColumns()
{
    static const ColumnMap map = {
        {u"PRNR", u"PRJ_ProjectNo"}, {u"PR", u"PRJ_BuildingProject"}, {u"PRNAME", u"PRJ_Name"},
        {u"STR", u"PRJ_Street"},     {u"LKZ", u"PRJ_State"},          {u"PLZ", u"PRJ_ZIP"},
        {u"ORT", u"PRJ_City"},       {u"TEL", u"PRJ_Phone"},          {u"FAX", u"PRJ_Fax"},
        {u"EMAIL", u"PRJ_Mail"},     {u"SB", u"PRJ_Referee"}};
    return map;
}

// The Address columns, shared by all four address sections, so each of them can fill the same set
// of columns.
const ColumnMap& AddressColumns()
{
    static const ColumnMap map = {{u"NAME", u"ADR_Name"},      {u"NAME2", u"ADR_Name2"}, {u"STR", u"ADR_Street"},
                                  {u"LKZ", u"ADR_State"},      {u"PLZ", u"ADR_ZIP"},     {u"ORT", u"ADR_City"},
                                  {u"TEL", u"ADR_Phone"},      {u"FAX", u"ADR_Fax"},     {u"EMAIL", u"ADR_Mail"},
                                  {u"SUCH", u"ADR_SearchTerm"}};
    return map;
}

} // namespace

// The input maps a section name to that section's key-value texts. Each section that is present
// overwrites the first row of its table, and a success marks the LV modified.
int CLVPersistanceManager::ImportProjectInterfaceData(const std::map<CString, std::map<CString, CString>>& sections)
{
    if (m_pDatabase == nullptr)
        return 0;
    // The values are the project management's texts: they go into the rows through a recordset, never into a
    // statement; the column names come from the fixed maps above.
    const auto write = [&](const CString& section, const ColumnMap& map, const CString& source) {
        const auto it = sections.find(section);
        // A section that is not in the input leaves its row unchanged.
        if (it == sections.end())
            return;
        const auto assignments = InterfaceAssignments(it->second, map);
        // With nothing to assign, no recordset is opened, so an empty column list never reaches
        // the SELECT.
        if (assignments.empty())
            return;
        // The recordset selects just the assigned columns. For example, assignments to ADR_Name
        // and ADR_City give "ADR_Name, ADR_City".
        CString columns;
        for (const auto& [column, value] : assignments)
            columns += (columns.IsEmpty() ? CString() : CString(u", ")) + column;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, u"SELECT " + columns + u" FROM " + source, 0);
        // Only an existing row is edited. If no row matches, such as no Address row with that
        // ADR_ID, the values are dropped and no row is added.
        if (!rs.IsEOF()) {
            rs.Edit();
            for (const auto& [column, value] : assignments)
                rs.SetFieldValue(column, COleVariant(value));
            rs.Update();
        }
        rs.Close();
    };
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        write(u"PROJEKTDATEN", ProjectColumns(), u"Project");
        // Each address section goes to the Address row whose ADR_ID is one of these fixed literal
        // keys.
        const std::pair<const char16_t*, const char16_t*> addresses[] = {{u"PLANERADRESSE", u"PL"},
                                                                         {u"BAUHERRADRESSE", u"BH"},
                                                                         {u"ARCHITEKTENADRESSE", u"AT"},
                                                                         {u"FIRMENADRESSE", u"AN"}};
        for (const auto& [section, key] : addresses)
            write(section, AddressColumns(), CString::Formatted(u"Address WHERE ADR_ID = '%s'", key));
        return 1;
    });
    // After a failed write, the modified flag and the GUI are left as they were.
    if (!done)
        return 0;
    SetModified(1);
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        gui->ShowModifiedStatus();
        gui->Refresh(this, 0);
    }
    return 1;
}
