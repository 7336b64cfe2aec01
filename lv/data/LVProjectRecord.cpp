// The project record of an LV: the flag word (structure depth, renumbering, lock), the current tenderer, the
// offer number, the SAP flags and rebate defaults, the project texts, and the calls handed on to the calculator.
#include <algorithm>
#include <vector>

#include "afx/COleVariant.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

// ---------------------------------------------------------------------------------------------------------------
// Flags

void CLVPersistanceManager::SetProjectFlags(long mask, long value)
{
    // Only bits inside LV_PF_FREE_MASK can change. The part of mask inside it is cleared, then the
    // bits of value inside it are set. Bits outside the free mask are left as they are, whatever
    // mask and value say.
    const long old = m_lProjectFlags;
    m_lProjectFlags &= ~(mask & LV_PF_FREE_MASK);
    m_lProjectFlags |= value & LV_PF_FREE_MASK;
    // The document is marked modified only when the word really changed, so setting flags to the
    // state they already have does not ask for a save.
    if (m_lProjectFlags != old)
        SetModified(1);
}

void CLVPersistanceManager::StoreProjectFlags(int renumber, int step)
{
    // With renumber the step goes into the step field. Only its low 8 bits are kept, shifted by
    // LV_PF_STEP_SHIFT, so a step of 10 is stored as 10 and a step of 300 as 44 (300 & 0xFF).
    // GetPositionStep reads it back the same way.
    if (renumber) {
        m_lProjectFlags &= ~LV_PF_STEP_MASK;
        m_lProjectFlags |= (static_cast<long>(step) & 0xFF) << LV_PF_STEP_SHIFT;
        m_lProjectFlags |= LV_PF_RENUMBER;
    } else {
        // Switching renumbering off clears only the renumber bit. The old step stays in the word
        // and GetPositionStep still gives it.
        m_lProjectFlags &= ~LV_PF_RENUMBER;
    }
    // The whole word is written to every Project row, since the statement has no WHERE. Unlike
    // SetProjectFlags and UpdateProjectFlags, this does not call SetModified.
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_Flags = %ld", m_lProjectFlags);
        ExecuteSql(sql);
    });
}

int CLVPersistanceManager::IsAutoRenumber() const
{
    return (m_lProjectFlags & LV_PF_RENUMBER) ? 1 : 0;
}

int CLVPersistanceManager::GetPositionStep() const
{
    // With no step ever stored, the field is 0 and so is the result.
    return static_cast<int>((m_lProjectFlags & LV_PF_STEP_MASK) >> LV_PF_STEP_SHIFT);
}

int CLVPersistanceManager::IsLvLocked() const
{
    // An LV another program holds is kept from every change as a locked one: its changes could not be saved.
    return (m_lProjectFlags & LV_PF_LOCKED) || !GetHeldBy().IsEmpty() ? 1 : 0;
}

CString CLVPersistanceManager::GetLockText()
{
    // An LV that is not locked gives empty text.
    if (!IsLvLocked())
        return CString();
    // Being held by another program is checked before the lock bit. Its text starts with the
    // holder exactly as GetHeldBy gives it.
    if (!GetHeldBy().IsEmpty())
        return GetHeldBy() + u" " + LvTranslate(u"Das LV wird nur zum Lesen gezeigt.");
    // A locked LV with no current tenderer gets the short text. With a current tenderer, the
    // longer text names the project setting that lifts the lock.
    if (!HasCurrentTenderer())
        return LvTranslate(u"Das LV ist für Änderungen gesperrt.");
    return LvTranslate(u"Das LV ist für Änderungen gesperrt, weil ihm Bieter zugeordnet sind. Aufheben: Extras › "
                       u"Konfiguration... › Projekteinstellungen, \"Schreibsperre für das LV setzen/aufheben.\"");
}

void CLVPersistanceManager::UpdateProjectFlags(int lock)
{
    if (lock)
        m_lProjectFlags |= LV_PF_LOCKED;
    else
        m_lProjectFlags &= ~LV_PF_LOCKED;
    // m_lProjectFlags already holds the new bit before the statement runs. The statement, the
    // modified mark and the shell's editing lock all follow inside the one LvReported call, in
    // that order.
    LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_Flags = %ld", m_lProjectFlags);
        ExecuteSql(sql);
        SetModified(1);
        LvShell().LockEditing(lock);
    });
}

void CLVPersistanceManager::ReadProjectFlags()
{
    // The word held so far is passed as LvVarLong's second argument, as -1 is in
    // GetCurrentTendererID, so a missing project row leaves the flags in memory as they were.
    m_lProjectFlags = LvVarLong(Lookup(u"PRJ_Flags", u"Project", CString()), m_lProjectFlags);
    // The shell's editing lock follows IsLvLocked, which covers both the lock bit just read and a
    // holder from GetHeldBy.
    LvShell().LockEditing(IsLvLocked());
}

int CLVPersistanceManager::GetStructureDepth() const
{
    return CPMStructure::DepthFromFlags(m_lProjectFlags);
}

int CLVPersistanceManager::CtxDepthToLevel(int depth) const
{
    // Context depth 1 is the project and gives level 0. Other depths are shifted by the structure
    // depth. With structure depth 2, context depths 2, 3 and 4 give levels 1, 2 and 3. With
    // structure depth 0, context depth 2 already gives level 3.
    if (depth == 1)
        return 0;
    return depth - GetStructureDepth() + 1;
}

bool CLVPersistanceManager::IsParentLevel(int levelA, int levelB) const
{
    // Below a real node the child is the next level. Under the project (level 0) the child is the
    // first level the structure has, 3 - structure depth: 3 with depth 0, 1 with depth 2.
    if (levelA != 0)
        return levelB == levelA + 1;
    return levelB == 3 - GetStructureDepth();
}

// ---------------------------------------------------------------------------------------------------------------
// Tenderers

bool CLVPersistanceManager::HasCurrentTenderer()
{
    // This reads the field again on every call and does not use the id that GetCurrentTendererID
    // keeps.
    return !LvVarIsNull(Lookup(u"PRJ_TD_ID", u"Project", CString()));
}

long CLVPersistanceManager::GetCurrentTendererID()
{
    // Asked around every write of a list: read again only after the project table changed.
    const CDaoChangeMark mark = m_pDatabase ? m_pDatabase->GetChangeMark({u"Project"}) : CDaoChangeMark();
    // The Project table's change mark decides. While it is unchanged, the kept id is returned
    // without a query, so repeated asks between writes cost nothing.
    if (mark == m_keptTendererMark)
        return m_nKeptTenderer;
    const COleVariant value = Lookup(u"PRJ_TD_ID", u"Project", CString());
    // -1 is the value for "no current tenderer"; TreeDataGet checks for it.
    const long id = LvVarLong(value, -1);
    // No value (no project row, or a read that failed and was reported) is read again next time; a project without
    // a current bidder (the field empty) is kept as such.
    m_keptTendererMark = value.vt == VT_EMPTY ? CDaoChangeMark() : mark;
    m_nKeptTenderer = id;
    return id;
}

int CLVPersistanceManager::SetCurrentTenderer(long tendererId)
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_TD_ID = %ld", tendererId);
        ExecuteSql(sql);
        return 1;
    });
}

int CLVPersistanceManager::SetTendererField(long tendererId, const CString& column, int value)
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        // The column name goes into the statement as given. The value is written as an integer
        // into that tenderer's row only.
        sql.Format(u"UPDATE Tenderer SET %s = %d WHERE TD_ID = %ld", column, value, tendererId);
        ExecuteSql(sql);
        return 1;
    });
}

int CLVPersistanceManager::DeleteTenderer(long tendererId)
{
    // The structure member deletes the tenderer and gives the id to make current next. 0 stops
    // here with 0. A positive id becomes the project's current tenderer. A negative one leads to
    // the check below.
    const long next = m_pStructure->DeleteTenderer(m_pDatabase, tendererId);
    if (next == 0)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        if (next > 0) {
            sql.Format(u"UPDATE Project SET PRJ_TD_ID = %ld", next);
            ExecuteSql(sql);
            return 1;
        }
        // No neighbour: either none is left, or the id was not there (then nothing was deleted and the project
        // keeps its current tenderer and lock).
        if (DaoCount(m_pDatabase, u"*", u"Tenderer", u"") != 0)
            return 0;
        // With no tenderer left, the lock bit is cleared and PRJ_TD_ID set to null in one
        // statement. The shell is unlocked only when the LV counted as locked before, which
        // includes being held by another program.
        const int wasLocked = IsLvLocked();
        m_lProjectFlags &= ~LV_PF_LOCKED;
        sql.Format(u"UPDATE Project SET PRJ_TD_ID = null, PRJ_Flags = %ld", m_lProjectFlags);
        ExecuteSql(sql);
        if (wasLocked)
            LvShell().LockEditing(0);
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Project texts and values

bool CLVPersistanceManager::IsStructureEmpty()
{
    KeptStructure& kept = KeptStructureFacts();
    // kept.rows below 0 means the Structure table was not counted since its last change. A kept
    // count answers without a query.
    if (kept.rows >= 0)
        return kept.rows < 1;
    // A failed count (negative) reads as empty but is not kept. Nor is a count kept without a
    // change mark, so the next call counts again.
    const long rows = DaoCount(m_pDatabase, u"*", u"Structure", u"");
    if (rows >= 0 && kept.mark != CDaoChangeMark())
        kept.rows = rows;
    return rows < 1;
}

CLVPersistanceManager::KeptStructure& CLVPersistanceManager::KeptStructureFacts()
{
    // With the database closed the mark is the empty one. A mark that moved (Structure was
    // written) replaces the whole cache by a default KeptStructure carrying the new mark, so no
    // fact from before the write survives.
    const CDaoChangeMark mark =
        m_pDatabase && m_pDatabase->IsOpen() ? m_pDatabase->GetChangeMark({u"Structure"}) : CDaoChangeMark();
    if (mark != m_keptStructure.mark) {
        m_keptStructure = KeptStructure();
        m_keptStructure.mark = mark;
    }
    return m_keptStructure;
}

bool CLVPersistanceManager::StructureRowValue(long id, const CString& column, COleVariant& value)
{
    // One Structure row is cached at a time. The first ask for an id reads all its columns, and
    // later asks for other columns of the same id need no query until the table changes.
    KeptStructure& kept = KeptStructureFacts();
    // Without a change mark nothing could tell when the cache goes stale. false sends the caller
    // to its own lookup.
    if (kept.mark == CDaoChangeMark())
        return false;
    if (kept.rowId != id) {
        // The old row is dropped before the read, so a read that fails or finds nothing leaves
        // rowId at -1 and the next ask reads again.
        kept.rowId = -1;
        kept.columns.RemoveAll();
        kept.values.RemoveAll();
        try {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT * FROM Structure WHERE ST_ID = %ld", id), dbForwardOnly);
            if (rs.IsEOF())
                return false;
            const short count = rs.GetFieldCount();
            for (short i = 0; i < count; ++i) {
                CDaoFieldInfo info;
                rs.GetFieldInfo(i, info);
                kept.columns.Add(info.m_strName);
                kept.values.Add(rs.GetFieldValue(i));
            }
        } catch (CException* e) {
            // Read as before by the caller, which reports what fails.
            e->Delete();
            kept.columns.RemoveAll();
            kept.values.RemoveAll();
            return false;
        }
        // rowId is set only after every column of the row was read.
        kept.rowId = id;
    }
    for (INT_PTR i = 0; i < kept.columns.GetSize(); ++i) {
        // Column names compare without case, so "st_name" finds ST_Name.
        if (kept.columns[i].CompareNoCase(column) == 0) {
            value = kept.values[i];
            return true;
        }
    }
    // The row is cached but has no column of that name.
    return false;
}

COleVariant CLVPersistanceManager::LookupStructure(long id, const CString& column)
{
    COleVariant value;
    // When the cache cannot answer (no change mark, no such row or column, a failed read), a plain
    // Lookup with the id in its condition does.
    if (StructureRowValue(id, column, value))
        return value;
    return Lookup(column, u"Structure", CString::Formatted(u"ST_ID = %ld", id));
}

CString CLVPersistanceManager::GetCover()
{
    return LvVarText(Lookup(u"PRJ_Cover", u"Project", CString()));
}

CString CLVPersistanceManager::GetContract()
{
    return LvVarText(Lookup(u"PRJ_Contract", u"Project", CString()));
}

void CLVPersistanceManager::GetPreAndPostText(CString& preText, CString& postText)
{
    preText = LvVarText(Lookup(u"PRJ_PreText", u"Project", CString()));
    postText = LvVarText(Lookup(u"PRJ_PostText", u"Project", CString()));
}

int CLVPersistanceManager::SetOfferNumber()
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        CString sql;
        // The offer number comes from m_nOfferNumber, as SetOfferNumbering set it, not from an
        // argument. It is written to every Project row.
        sql.Format(u"UPDATE Project SET PRJ_OfferNr = %ld", static_cast<long>(m_nOfferNumber));
        ExecuteSql(sql);
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// SAP

int CLVPersistanceManager::GetSapFlags()
{
    // Only the edition with the SAP connection has the column.
    if (!IsVersion(u"TormakViaLV"))
        return 0;
    // Only bit 0x2 counts here, the bit UpdateSapFlags sets or clears. A missing column in other
    // editions gives 0 before any read.
    return (LvVarLong(Lookup(u"PRJ_SAPFlags", u"Project", CString())) & 0x2) ? 1 : 0;
}

void CLVPersistanceManager::UpdateSapFlags()
{
    try {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, u"SELECT PRJ_SAPFlags FROM Project", dbForwardOnly);
        long flags = rs.IsEOF() ? 0 : LvVarLong(rs.GetFieldValue(u"PRJ_SAPFlags"));
        rs.Close();
        // Bit 0x1 switches the check on. Without it, or with no Project row (flags 0), nothing is
        // written.
        if (!(flags & 0x1))
            return;
        // Positions whose item number is not empty are counted. A count equal to m_lSapPricedCount
        // clears bit 0x2, any other count sets it. With m_lSapPricedCount 12 and 12 such
        // positions, flags 0x3 become 0x1; with 13 positions, 0x1 becomes 0x3.
        const long withItemNo = DaoCount(m_pDatabase, u"*", u"Position", u"not (POS_ItemNo like '')");
        if (withItemNo == m_lSapPricedCount)
            flags &= ~0x2L;
        else
            flags |= 0x2L;
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_SAPFlags = %d", static_cast<int>(flags));
        ExecuteSql(sql);
    } catch (CDaoException* e) {
        LvReportDao(LV_SRC_PM, __LINE__, e);
    }
}

int CLVPersistanceManager::StoreSapRebateDefaults()
{
    return LvReported(LV_SRC_PM, __LINE__, [&] {
        // Files of editions without the SAP connection have no place for the defaults.
        {
            CDaoTableDef td(m_pDatabase);
            td.Open(u"Project");
            const bool has = LvHasColumn(td, u"PRJ_SapRebateDefaults");
            td.Close();
            if (!has)
                return 1;
        }
        // The kinds' keys are sorted so the stored text has a fixed order. Each key gets a default
        // of 0, as "key;0;" pairs. Keys 7 and 3 give "3;0;7;0" once the trailing ";" is trimmed.
        std::vector<UINT> keys;
        for (const auto& kind : LvSapRebateKinds())
            keys.push_back(kind.first);
        std::sort(keys.begin(), keys.end());
        CString list;
        for (UINT key : keys)
            list.AppendFormat(u"%u;0;", key);
        list.TrimRight(u';');
        CString sql;
        // The list goes through LvSqlText before it is put between the quotes of the statement.
        sql.Format(u"UPDATE Project SET PRJ_SapRebateDefaults = '%s'", LvSqlText(list));
        ExecuteSql(sql);
        return 1;
    });
}

CString CLVPersistanceManager::HasTormakCatalogue()
{
    // Looked up once the catalogue has manufacturers, then kept for the life of the process (or until other
    // services are installed).
    static bool found = false;
    static CString key;
    static int generation = -1;
    // LvOutsideGeneration changes when other services are installed. A new generation forgets both
    // the found flag and the key.
    if (generation != LvOutsideGeneration()) {
        generation = LvOutsideGeneration();
        found = false;
        key.Empty();
    }
    // found turns true as soon as the manufacturer list is not empty, whether or not the name
    // matched. A list without the name keeps an empty key until the generation changes, while an
    // empty list is asked again on the next call.
    if (!found) {
        const std::vector<CLvManufacturer> list = LvOutside().GetManufacturers();
        for (const CLvManufacturer& m : list) {
            // Names compare without case. The first match wins.
            if (m.Name.CompareNoCase(u"Tormak") == 0) {
                key = m.Key;
                break;
            }
        }
        found = !list.empty();
    }
    return key;
}

// ---------------------------------------------------------------------------------------------------------------
// Project interface

std::vector<std::pair<CString, CString>>
CLVPersistanceManager::InterfaceAssignments(const std::map<CString, CString>& attributes,
                                            const std::vector<std::pair<CString, CString>>& columns)
{
    // columns pairs an attribute name with its table column. columnOf gives the column of the
    // first pair for an attribute, or empty text when it has none.
    auto columnOf = [&columns](const char16_t* attribute) -> CString {
        for (const auto& [name, column] : columns)
            if (name == attribute)
                return column;
        return CString();
    };
    // "&n" marks a line break in attribute values. firstLine keeps the text before the first one,
    // or the whole value when there is none.
    auto firstLine = [](const CString& value) {
        const int at = value.Find(u"&n");
        return at < 0 ? value : value.Left(at);
    };
    // Each column is assigned once: a value the node holds itself wins over one split from another value.
    std::vector<std::pair<CString, CString>> list;
    auto assign = [&list](const CString& column, const CString& value, bool derived) {
        // An attribute mapped to an empty column is skipped.
        if (column.IsEmpty())
            return;
        // A column already in the list keeps its place. A value the node holds itself overwrites
        // an earlier derived one, but a derived value never overwrites anything.
        for (auto& entry : list) {
            if (entry.first == column) {
                if (!derived)
                    entry.second = value;
                return;
            }
        }
        list.emplace_back(column, value);
    };
    for (const auto& [attribute, column] : columns) {
        const auto it = attributes.find(attribute);
        if (it == attributes.end())
            continue;
        const CString& value = it->second;
        // NAME gives its first line to its own column. The rest, after the first "&n", goes to
        // NAME2's column when NAME2 has one and the node holds no NAME2 itself. "Hall 1&nNorth"
        // gives NAME "Hall 1" and NAME2 "North"; a NAME with no "&n" sets NAME2 to empty text.
        if (attribute == u"NAME") {
            assign(column, firstLine(value), false);
            const int at = value.Find(u"&n");
            if (!columnOf(u"NAME2").IsEmpty() && !attributes.count(u"NAME2"))
                assign(columnOf(u"NAME2"), at < 0 ? CString() : value.Mid(at + 2), true);
        } else if (attribute == u"PR") {
            CString lines = value;
            lines.Replace(u"&n", u"\r\n");
            assign(column, lines, false);
            if (!columnOf(u"PRNAME").IsEmpty() && !attributes.count(u"PRNAME"))
                assign(columnOf(u"PRNAME"), firstLine(value), true);
        } else {
            assign(column, value, false);
        }
    }
    return list;
}

CString CLVPersistanceManager::BuildInterfaceSetList(const std::map<CString, CString>& attributes,
                                                     const std::vector<std::pair<CString, CString>>& columns)
{
    // Each assignment becomes "COL = 'value', ". Trimming then takes the final space and comma, so
    // two assignments give "A = 'x', B = 'y'" and none gives empty text.
    CString text;
    for (const auto& [column, value] : InterfaceAssignments(attributes, columns))
        text.AppendFormat(u"%s = '%s', ", column, LvSqlText(value));
    text.Trim();
    text.TrimRight(u',');
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Handed on to the calculator

int CLVPersistanceManager::CalcStructureSums(int force)
{
    // The whole structure is summed from the project node ("P"). force is handed on in the fourth
    // place, where CalcMarkedSums passes 0 and then 1 as the last argument.
    return m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", force, 0);
}

int CLVPersistanceManager::CalcMarkedSums()
{
    // A closed database gives 0, unlike the 1 of "nothing marked".
    if (m_pDatabase == nullptr || !m_pDatabase->IsOpen())
        return 0;
    // Nothing marked stays so until the structure table is written.
    KeptStructure& kept = KeptStructureFacts();
    // kept.marked below 0 means Structure was not checked for marks since its last change.
    int marked = kept.marked;
    if (marked < 0) {
        const long count = LvReported(LV_SRC_PM, __LINE__, [&] {
            return DaoCount(m_pDatabase, u"ST_ID", u"Structure", u"ST_MustCalcSum = True");
        });
        // Any marked row leads to the calculation. A failed count (negative) is treated like none,
        // but it is not kept.
        marked = count > 0 ? 1 : 0;
        // Only a count of 0 is kept, and only with a change mark, so a positive count is asked
        // again on each call.
        if (count == 0 && kept.mark != CDaoChangeMark())
            kept.marked = 0;
    }
    // A kept 0 answers here without a query until Structure is written again.
    if (!marked) {
        // Title nets kept from the open are not needed: nothing is marked.
        m_pCalculator->ForgetTitleNets();
        return 1;
    }
    return m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 0, 1);
}

int CLVPersistanceManager::CalcMarkedTendererSums(long tendererId)
{
    if (m_pDatabase == nullptr || !m_pDatabase->IsOpen())
        return 0;
    // First the distinct tenderers with a marked TendererStructure row are collected: all of them
    // when tendererId is 0 or less, else just that one. Then each is summed, and the first failure
    // stops the loop with 0.
    std::vector<long> marked;
    if (!LvReported(LV_SRC_PM, __LINE__, [&] {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenSnapshot,
                    u"SELECT DISTINCT TS_TD_ID FROM TendererStructure WHERE TS_MustCalcSum = True" +
                        (tendererId > 0 ? CString::Formatted(u" AND TS_TD_ID = %ld", tendererId) : CString()),
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                marked.push_back(LvVarLong(rs.GetFieldValue(0)));
            return 1;
        }))
        return 0;
    // Unmarked titles keep their sums; every node above them is summed from its children again.
    for (long id : marked)
        if (!m_pCalculator->CalcTendererStructureSums(m_pDatabase, 0, id, u"O", 0, 1))
            return 0;
    return 1;
}

int CLVPersistanceManager::CalcTendererSums(long tendererId)
{
    // All of the tenderer's nodes are summed ("O" as root kind), with 0 in the last place where
    // CalcMarkedTendererSums passes 1.
    return m_pCalculator->CalcTendererStructureSums(m_pDatabase, 0, tendererId, u"O", 0, 0);
}

int CLVPersistanceManager::CalcTenderer(long tendererId)
{
    return m_pCalculator->CalcTenderer(m_pDatabase, tendererId, 1, 0);
}

int CLVPersistanceManager::UpdateComparable(long positionId)
{
    return m_pCalculator->CalcComparable(m_pDatabase, positionId);
}
