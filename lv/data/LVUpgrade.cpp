// Bringing LV files of older versions to the current schema, the column repair, and the surcharge list of table
// Additional. Everything here runs inside the document's open transaction, so an open that fails half-way leaves
// the file as it was; an open that succeeds writes it at its end in a program with windows (see
// CommitBroughtUpToDate), else with the next save.
#include <vector>

#include "afx/COleVariant.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// Initial values of the Position columns of the 3.00 step for rows that existed before the column did.
struct StepInit
{
    const char16_t* column;
    const char16_t* expression; // null: the column stays null
};

const StepInit kPositionInit[] = {
    {u"POS_CalcType", nullptr}, // the calculation caption, set apart (it is translated)
    {u"POS_ListEP", u"POS_EP"},        {u"POS_EkRebate", u"1"},           {u"POS_FT_FeeType", u"0"},
    {u"POS_OT_OtherType", u"0"},       {u"POS_Other", nullptr},           {u"POS_OtherAmount", u"0"},
    {u"POS_FeeAdditional", u"1"},      {u"POS_MaterialAdditional", u"1"}, {u"POS_CalcField", nullptr},
    {u"POS_CalcDescription", nullptr},
};

} // namespace

// Adds what the 3.00 step brings and the file lacks: the Project and Position columns, with the values the old
// rows need, and the tables Additional, tempGP and Dependency. Whatever the file has stays as it is, so the step
// can run on any file any number of times.
int CLVPersistanceManager::MigrateSchema(bool& positionsAdded)
{
    positionsAdded = false;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;

        // Project: factors of a project from before the calculation default to 1.
        std::vector<CString> added;
        {
            CDaoTableDef td(m_pDatabase);
            td.Open(u"Project");
            for (const LvColumnDef& column : LvStepColumns(u"Project")) {
                if (!LvHasColumn(td, column.name)) {
                    AddColumn(td, column);
                    added.emplace_back(column.name);
                }
            }
            td.Close();
        }
        CString assignments;
        for (const CString& name : added)
            if (name == u"PRJ_FeeAdditional" || name == u"PRJ_MaterialAdditional" || name == u"PRJ_MontageMulti")
                assignments.AppendFormat(u"%s%s = 1", assignments.IsEmpty() ? u"" : u", ", name);
        if (!assignments.IsEmpty())
            ExecuteSql(u"UPDATE Project SET " + assignments);

        // Position: a file from before the calculation gets every column at once, and its positions become
        // positions whose material price is their former unit price, with all factors 1 and no labour part.
        added.clear();
        const std::vector<LvColumnDef> positionColumns = LvStepColumns(u"Position");
        {
            CDaoTableDef td(m_pDatabase);
            td.Open(u"Position");
            for (const LvColumnDef& column : positionColumns) {
                if (!LvHasColumn(td, column.name)) {
                    AddColumn(td, column);
                    added.emplace_back(column.name);
                }
            }
            td.Close();
        }
        const CString calcType = LvSqlText(LvTranslate(u"@K=Kalkulation@K"));
        if (added.size() == positionColumns.size()) {
            sql.Format(u"UPDATE Position SET POS_Rebate = 1, POS_EkRebate = 1, POS_FeeAdditional = 1, "
                       u"POS_MaterialAdditional = 1, POS_ListEP = POS_EP, POS_FT_FeeType = 0, POS_OT_OtherType = 0, "
                       u"POS_OtherAmount = 0, POS_Fee = 0, POS_Material = POS_EP, POS_Time = 0, POS_CalcType = '%s'",
                       calcType);
            ExecuteSql(sql);
            positionsAdded = true;
        } else if (!added.empty()) {
            // Only some columns were missing: they get their initial values, the others keep theirs.
            CString set;
            for (const CString& name : added) {
                for (const StepInit& init : kPositionInit) {
                    if (name != init.column)
                        continue;
                    if (name == u"POS_CalcType")
                        set.AppendFormat(u"%sPOS_CalcType = '%s'", set.IsEmpty() ? u"" : u", ", calcType);
                    else if (init.expression)
                        set.AppendFormat(u"%s%s = %s", set.IsEmpty() ? u"" : u", ", name, init.expression);
                }
            }
            if (!set.IsEmpty())
                ExecuteSql(u"UPDATE Position SET " + set);
        }

        // Tables of the current schema that older files may lack.
        std::vector<LvTableDef> tables{LvAdditionalTable()};
        for (const LvTableDef& table : LvBaseTables(false))
            if (CString(table.name) == u"tempGP" || CString(table.name) == u"Dependency")
                tables.push_back(table);
        for (const LvTableDef& table : tables)
            if (!LvHasTable(*m_pDatabase, table.name))
                LvCreateTable(*m_pDatabase, table);
        return 1;
    });
}

int CLVPersistanceManager::UpgradeVersion(CString version, bool schemaCurrent)
{
    if (LvIsNewerFileVersion(version)) {
        // A file of a newer program may hold what this one does not know; it is not touched.
        CString text;
        text.Format(LvTranslate(u"Die Datei '%s' wurde mit einer neueren Programmversion erstellt (Dateiversion "
                                u"%s).\nSie kann mit diesem Programm nicht geöffnet werden und bleibt unverändert."),
                    GetFullPath(), version);
        PromptMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
    bool positionsAdded = false;
    if (!schemaCurrent && !MigrateSchema(positionsAdded))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        sql.Format(u"UPDATE Version SET VER_FileVersion = '%s'", LV_FILE_VERSION);
        ExecuteSql(sql);
        if (IsEditionPrefix(u"ZanvikKestrane")) {
            ExecuteSql(u"UPDATE Project SET PRJ_IsCalculated = false, PRJ_FO_FormType = 0");
            m_bProjectCalculated = false;
        } else {
            ExecuteSql(u"UPDATE Project SET PRJ_IsCalculated = true, PRJ_FO_FormType = 1");
            m_bProjectCalculated = true;
        }
        // No commit here: the caller writes the upgraded file once all of its steps succeeded.
        return 1;
    });
}

int CLVPersistanceManager::RepairColumns()
{
    const bool tormak = IsVersion(u"TormakViaLV") != 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        bool storeSapDefaults = false;
        bool resetOverPosition = false;
        for (const char16_t* table : {u"Project", u"Address", u"Tenderer", u"Position", u"Structure", u"Offer"}) {
            CDaoTableDef td(m_pDatabase);
            td.Open(table);
            for (const LvRepairColumn& column : LvRepairColumns()) {
                if (CString(column.table) != table)
                    continue;
                if ((column.edition == 1 && !tormak) || (column.edition == -1 && tormak))
                    continue;
                if (LvHasColumn(td, column.name))
                    continue;
                const LvColumnDef def{column.name, column.type, column.size,
                                      column.zl ? LvColumnForm::Zl : LvColumnForm::Short};
                AddColumn(td, def);
                if (CString(column.name) == u"PRJ_SapRebateDefaults")
                    storeSapDefaults = true;
                if (CString(column.name) == u"POS_OverPosition_ID")
                    resetOverPosition = true;
            }
            td.Close();
            if (CString(table) == u"Project" && storeSapDefaults && !StoreSapRebateDefaults())
                return 0;
            if (CString(table) == u"Position" && resetOverPosition)
                ExecuteSql(u"UPDATE Position SET POS_OverPosition_ID = 0");
            if (CString(table) == u"Address") {
                const long count = DaoCount(m_pDatabase, u"ADR_ID", u"Address", u"");
                if (count < 0)
                    return 0; // reported
                if (count < 5) {
                    // The wholesaler's address came last; older files start it as a copy of the contractor's.
                    CString sql;
                    sql.Format(u"INSERT INTO Address (ADR_ID) VALUES ('%s')", u"FH");
                    ExecuteSql(sql);
                    sql.Format(u"UPDATE Address AS s, Address AS d SET d.ADR_CustNo = s.ADR_CustNo,d.ADR_SearchTerm = "
                               u"s.ADR_SearchTerm,d.ADR_Address = s.ADR_Address,d.ADR_Salutation = "
                               u"s.ADR_Salutation,d.ADR_Name = s.ADR_Name,d.ADR_Name2 = s.ADR_Name2,d.ADR_Street = "
                               u"s.ADR_Street,d.ADR_POB = s.ADR_POB,d.ADR_ZIP = s.ADR_ZIP,d.ADR_City = "
                               u"s.ADR_City,d.ADR_State = s.ADR_State,d.ADR_Phone = s.ADR_Phone,d.ADR_Fax = "
                               u"s.ADR_Fax,d.ADR_Mail = s.ADR_Mail,d.ADR_Http = s.ADR_Http,d.ADR_Remark = "
                               u"s.ADR_Remark,d.ADR_Category = s.ADR_Category,d.ADR_Addition = "
                               u"s.ADR_Addition,d.ADR_Branche = s.ADR_Branche WHERE s.ADR_ID = '%s' AND d.ADR_ID = "
                               u"'%s'",
                               u"AN", u"FH");
                    ExecuteSql(sql);
                }
            }
        }
        return 1;
    });
}

// Sub-positions are found by their parent (the order list, the sums of a parent, moving and deleting a parent):
// without the index each such lookup reads the whole Position table. A file from before the index gets it here,
// inside the open's transaction like the other steps, so it reaches the file with them.
int CLVPersistanceManager::IndexOverPositions()
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoTableDef td(m_pDatabase);
        td.Open(u"Position");
        if (LvHasColumn(td, u"POS_OverPosition_ID") && !LvHasIndexOn(td, u"POS_OverPosition_ID"))
            LvCreateIndex(td, LvOverPositionIndex());
        td.Close();
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Surcharge list (table Additional) on the manager's second list recordset

int CLVPersistanceManager::OpenAdditionalList()
{
    if (!m_pWorkSet)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        // The open list, at rest, of a table unchanged since it was read: reopened it would read the same rows.
        const bool same = m_pWorkSet->IsOpen() && m_pWorkSet->GetEditMode() == dbEditNone &&
                          m_pDatabase->GetChangeMark({u"Additional"}) == m_additionalMark;
        if (!same) {
            if (m_pWorkSet->IsOpen())
                m_pWorkSet->Close();
            m_pWorkSet->Open(dbOpenDynaset, u"SELECT * FROM Additional", 0);
        }
        if (!(m_pWorkSet->IsBOF() && m_pWorkSet->IsEOF())) {
            m_pWorkSet->MoveLast(); // so that the row count is complete
            m_pWorkSet->MoveFirst();
        }
        m_additionalMark = m_pDatabase->GetChangeMark({u"Additional"});
        return 1;
    });
}

void CLVPersistanceManager::InsertAdditional(long row)
{
    if (!m_pWorkSet || !m_pWorkSet->IsOpen())
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        if (row < m_pWorkSet->GetRecordCount() - 1)
            return; // rows are added at the end only
        m_pWorkSet->AddNew();
        m_pWorkSet->SetFieldValue(u"AD_FeeAdditional", COleVariant(1.0));
        m_pWorkSet->SetFieldValue(u"AD_MaterialAdditional", COleVariant(1.0));
        m_pWorkSet->Update();
        m_pWorkSet->SetBookmark(m_pWorkSet->GetLastModifiedBookmark());
        ++m_nCommitted;
        if (CGuiManager::IsActiv() && CGuiManager::GetInstance())
            CGuiManager::GetInstance()->ShowModifiedStatus();
    });
}

void CLVPersistanceManager::GetAdditionalFieldValue(COleVariant& value, long row, const CString& field)
{
    value.Clear();
    if (!m_pWorkSet || !m_pWorkSet->IsOpen())
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        if (row < 0 || row >= m_pWorkSet->GetRecordCount())
            return;
        if (m_pWorkSet->GetAbsolutePosition() != row)
            m_pWorkSet->SetAbsolutePosition(row);
        value = m_pWorkSet->GetFieldValue(field);
    });
}
