// Inserting positions one by one: what every kind of insertion leaves in the file (positions, offers, dependencies,
// reference rows, sum marks), what the list shows of the new row and what is said, as a golden text. The golden
// was written by the insertion as it was before the new row was written in one go, and must not change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include <sqlite3.h>

#include "LvPositionTest.h"
#include "dao/CDaoRecordset.h"
#include "dao/DaoCore.h"
#include "win32/PromptService.h"

namespace {

using LvPositionInsertTest = LvPositionTest;

// The columns of one table in their order.
CStringArray ColumnsOf(CDaoDatabase& db, const CString& table)
{
    CStringArray names;
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT * FROM " + table + u" WHERE 1 = 0", dbForwardOnly);
    for (short i = 0; i < rs.GetFieldCount(); ++i) {
        CDaoFieldInfo info;
        rs.GetFieldInfo(i, info);
        names.Add(info.m_strName);
    }
    return names;
}

class InsertLog
{
public:
    explicit InsertLog(CPromptScript& prompts) : m_prompts(prompts) {}

    // One insertion and what the list shows afterwards: the row count, the current row and every field of it
    // with the type of its value (a value kept from the write must read as the stored one would).
    void Insert(CLVPersistanceManager& pm, const char* label, long row)
    {
        const int rc = pm.ListDataInsert(row);
        m_text.AppendFormat(u"%s: insert(%ld) = %d, rows %ld, current %ld\n", CString(label), row, rc,
                            pm.ListDataGetRowCount(), pm.ListDataGetCurrentRow());
        const CStringArray names = ColumnsOf(*pm.GetDatabase(), u"Position");
        CArray<COleVariant> values;
        if (pm.ListDataGetRow(values, pm.ListDataGetCurrentRow(), names)) {
            m_text += u"  row";
            for (INT_PTR i = 0; i < values.GetSize(); ++i)
                m_text.AppendFormat(u" %s=%d:%s", names[i], static_cast<int>(values[i].vt), LvTestText(values[i]));
            m_text += u"\n";
        }
        // The sums it marked; the marks are cleared for the next insertion.
        CDaoDatabase& db = *pm.GetDatabase();
        m_text += u"  marked: nodes " +
                  LvTestColumn(db, u"SELECT ST_ID FROM Structure WHERE ST_MustCalcSum <> 0 ORDER BY ST_ID") +
                  u"; bidder*1000+node " +
                  LvTestColumn(db, u"SELECT TS_TD_ID * 1000 + TS_ST_ID FROM TendererStructure WHERE "
                                   u"TS_MustCalcSum <> 0 ORDER BY TS_TD_ID, TS_ST_ID") +
                  u"\n";
        db.Execute(u"UPDATE Structure SET ST_MustCalcSum = False", dbFailOnError);
        db.Execute(u"UPDATE TendererStructure SET TS_MustCalcSum = False", dbFailOnError);
        const std::vector<CString> said = m_prompts.Texts();
        for (; m_said < said.size(); ++m_said)
            m_text += u"  said: " + said[m_said] + u"\n";
    }

    // Every row of the tables an insertion writes, each value with its storage class. The rows of the titles
    // inserted into are shown; all others are counted and summed up by a checksum of their text.
    void Tables(CDaoDatabase& db, const char* label)
    {
        m_text.AppendFormat(u"== %s\n", CString(label));
        const CString inserted = u"(SELECT POS_ID FROM Position WHERE POS_ST_ID IN (3, 4))";
        for (const auto& [table, shown] : {std::pair<const char16_t*, CString>{u"Position", u"POS_ST_ID IN (3, 4)"},
                                           {u"Offer", u"OF_POS_ID IN " + inserted},
                                           {u"Dependency", u"1 = 1"},
                                           {u"Rebate", u"1 = 1"},
                                           {u"Additional", u"1 = 1"},
                                           {u"Structure", u"1 = 1"},
                                           {u"TendererStructure", u"1 = 1"}}) {
            const CStringArray names = ColumnsOf(db, table);
            CString select;
            for (INT_PTR i = 0; i < names.GetSize(); ++i)
                select += (i ? u" || '|' || " : u"") + CString(u"quote(") + names[i] + u")";
            m_text.AppendFormat(u"-- %s\n", table);
            for (const bool show : {true, false}) {
                if (!show && shown == u"1 = 1")
                    continue;
                // SQLite's own quote() shows each value's storage class: asked of the engine itself, past the
                // DAO layer (which computes only Jet's functions), on the connection that holds the changes.
                const std::string sql = (u"SELECT " + select + u" AS RowText FROM " + CString(table) + u" WHERE " +
                                         (show ? u"(" + shown + u")" : u"NOT (" + shown + u")") + u" ORDER BY 1")
                                            .ToUtf8();
                sqlite3_stmt* st = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db.RequireConnection().Db(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
                    << sql;
                std::uint64_t sum = 1469598103934665603ULL;
                long others = 0;
                for (; sqlite3_step(st) == SQLITE_ROW;) {
                    const unsigned char* raw = sqlite3_column_text(st, 0);
                    const CString text = CString::FromUtf8(raw ? reinterpret_cast<const char*>(raw) : "");
                    if (show) {
                        m_text += text + u"\n";
                        continue;
                    }
                    for (const char c : text.ToUtf8() + "\n")
                        sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
                    ++others;
                }
                sqlite3_finalize(st);
                if (!show)
                    m_text.AppendFormat(u"%ld other rows, checksum %016llx\n", others,
                                        static_cast<unsigned long long>(sum));
            }
        }
    }

    const CString& Text() const { return m_text; }

private:
    CPromptScript& m_prompts;
    size_t m_said = 0;
    CString m_text;
};

TEST_F(LvPositionInsertTest, EveryKindOfInsertionStoresWhatItAlwaysStored)
{
    InsertLog log(*m_prompts);
    {
        // Three bidders, automatic numbering on: at the end, in the middle, under a parent, inside and after a
        // surcharge range, after a last row that is a sub-position or has a number with letters or none, with a
        // step of 10, without numbering, in a bidder's list and into an empty title.
        Open(Spec(3));
        ASSERT_EQ(1, pm->IsAutoRenumber());
        Exec(u"UPDATE Position SET POS_Description = '1.1.1.3 BIS 1.1.1.6' WHERE POS_ID = 14");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        {
            CDaoRecordset rs(&Db());
            rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 14");
            ASSERT_EQ(2, pm->UpdatePositionDependencies(rs, 0));
        }
        for (const char* label : {"end 1", "end 2", "end 3"})
            log.Insert(*pm, label, pm->ListDataGetRowCount());
        log.Insert(*pm, "middle", 1);
        log.Insert(*pm, "under a parent", 3);
        log.Insert(*pm, "inside the range", 6);
        log.Insert(*pm, "end after the range", pm->ListDataGetRowCount());
        log.Tables(Db(), "bidders, numbered");

        // (A row changed here gets a quantity: an empty row at the end goes when the list is opened again.)
        Exec(u"UPDATE Position SET POS_OverPosition_ID = 2, POS_Action = 'U', POS_Quantity = 1 WHERE POS_ID = "
             u"(SELECT MAX(POS_ID) FROM Position WHERE POS_ST_ID = 3)");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        log.Insert(*pm, "end after a sub-position", pm->ListDataGetRowCount());
        Exec(u"UPDATE Position SET POS_Position = 'A9b', POS_Quantity = 1 WHERE POS_ID = (SELECT MAX(POS_ID) FROM "
             u"Position)");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        log.Insert(*pm, "end after A9b", pm->ListDataGetRowCount());
        Exec(u"UPDATE Position SET POS_Position = 'Z', POS_Quantity = 1 WHERE POS_ID = (SELECT MAX(POS_ID) FROM "
             u"Position)");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        log.Insert(*pm, "end after Z", pm->ListDataGetRowCount());
        Exec(u"UPDATE Position SET POS_Position = '123456789012345678X9', POS_Quantity = 1 WHERE POS_ID = (SELECT "
             u"MAX(POS_ID) FROM "
             u"Position)");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        log.Insert(*pm, "end after a number of 20 characters", pm->ListDataGetRowCount());
        pm->StoreProjectFlags(1, 10);
        log.Insert(*pm, "end, step 10", pm->ListDataGetRowCount());
        log.Insert(*pm, "middle, step 10", 2);
        pm->StoreProjectFlags(0, 1);
        log.Insert(*pm, "end, not numbered", pm->ListDataGetRowCount());
        log.Insert(*pm, "middle, not numbered", 2);
        pm->StoreProjectFlags(1, 1);
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3, 2)));
        log.Insert(*pm, "bidder's list, end", pm->ListDataGetRowCount());
        log.Insert(*pm, "bidder's list, middle", 1);
        Exec(u"DELETE FROM Offer WHERE OF_POS_ID IN (SELECT POS_ID FROM Position WHERE POS_ST_ID = 4)");
        Exec(u"DELETE FROM Dependency WHERE DP_POS_ID IN (SELECT POS_ID FROM Position WHERE POS_ST_ID = 4)");
        Exec(u"DELETE FROM Position WHERE POS_ST_ID = 4");
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(4)));
        log.Insert(*pm, "empty title", 0);
        log.Insert(*pm, "empty title, end", 1);
        log.Tables(Db(), "bidders, all cases");
        pm->CloseWorkspace();
    }
    {
        // No bidders: no offers, numbering on.
        Open(Spec(0));
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        log.Insert(*pm, "no bidders, end", pm->ListDataGetRowCount());
        log.Insert(*pm, "no bidders, middle", 4);
        log.Insert(*pm, "no bidders, end again", pm->ListDataGetRowCount());
        log.Tables(Db(), "no bidders");
        pm->CloseWorkspace();
    }
    ExpectGolden("position-inserts.txt", log.Text());
}

} // namespace

namespace {

// A new position is no surcharge position: whatever Dependency rows carry its id (left behind in a damaged file)
// go, whether they were there before the first insertion or were written between two. The highest owner id is
// kept from one insertion to the next only while the Dependency table is unchanged.
TEST_F(LvPositionInsertTest, DependencyRowsUnderANewPositionsIdGoWhenEverTheyWereWritten)
{
    Open(Spec(0));
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    auto nextId = [&] { return std::atol(Row(u"SELECT MAX(POS_ID) + 1 FROM Position").ToUtf8().c_str()); };
    auto leaveRow = [&](long owner) {
        Exec(CString::Formatted(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (%ld, 1, 'I')",
                                owner));
    };
    const long first = nextId();
    leaveRow(first);
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    EXPECT_EQ(CString::Formatted(u"%ld", first), Row(u"SELECT MAX(POS_ID) FROM Position"));
    EXPECT_EQ(u"0", Row(CString::Formatted(u"SELECT COUNT(*) FROM Dependency WHERE DP_POS_ID = %ld", first)));
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    const long later = nextId();
    leaveRow(later);
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    EXPECT_EQ(CString::Formatted(u"%ld", later), Row(u"SELECT MAX(POS_ID) FROM Position"));
    EXPECT_EQ(u"0", Row(CString::Formatted(u"SELECT COUNT(*) FROM Dependency WHERE DP_POS_ID = %ld", later)));
    // The surcharge's own rows stay.
    EXPECT_EQ(u"1", Row(u"SELECT COUNT(*) FROM Dependency WHERE DP_POS_ID = 14"));
}

} // namespace
