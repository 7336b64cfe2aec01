// Sub-positions and position-wide operations: the repair of broken parent links after an open, the effective
// quantities of the order list (a sub-position's quantity times its parent's) and the merge of equal positions.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMCalculator.h"
#include "lv/data/PMStructure.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

int CLVPersistanceManager::CheckSubPositions()
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return 1;
    // A No opens the file as it is: nothing of the repair, the null repairs and the factors included, is made.
    LvReported(LV_SRC_PM, __LINE__, [&] {
        int answer = 0; // 0 not asked yet, 1 Yes
        auto agreed = [&]() -> bool {
            if (answer == 0) {
                if (PromptMessageBox(LvTranslate(u"Die Information zu den Unterpositionen ist nicht mehr konsistent.\n"
                                                 u"Sollen die Fehler korrigiert werden? Ein Teil der Information geht "
                                                 u"dabei verloren."),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return false;
                answer = 1;
            }
            return true;
        };
        // One pass over the positions that take part in a parent link or hold a null: parents (-1), children (> 0)
        // and nulls. Which parents lost all their children, which children lost their parent and whether the
        // nulls need a repair is worked out from these rows; the repairs themselves are the same statements as
        // ever, run only where there is something to repair. The rows come in the order of their ids, so the ids
        // read and the parents form sorted lists; the parents named by children (children of one parent stand
        // together) are sorted once afterwards. Sorted lists cost less here than hash sets of thousands of ids.
        // When at least half of the titles are marked for their sums (an LV written without them), the pass reads
        // every position and works out the title nets on the way, in the order of the ids as the sum of a title
        // adds them: the sums that the output view then makes take them instead of reading the positions of each
        // marked title once more. With fewer marked titles their own sums cost less than reading every position.
        long titles = 0;
        long marked = 0;
        m_pDatabase->ReadRows(u"SELECT COUNT(ST_ID), SUM(IIf(ST_MustCalcSum, 1, 0)) FROM Structure WHERE ST_Type = 'T'",
                              [&](const CDaoRowReader& r) {
                                  titles = r.GetLong(0);
                                  marked = r.GetLong(1);
                              });
        const bool withNets = marked > 0 && 2 * marked >= titles;
        std::vector<long> parents;      // marked as parents
        std::vector<long> childParents; // the parents named by children
        std::vector<long> linked;       // ids of the rows read
        std::unordered_map<long, double> nets;
        bool overNull = false;
        bool actionNull = false;
        const CString links = u"POS_OverPosition_ID IS NULL OR POS_OverPosition_ID <> 0 OR POS_Action IS NULL";
        const CString excluded = CPMStructure::ExcludedKinds();
        m_pDatabase->ReadRows(
            withNets ? CString(u"SELECT POS_ID, POS_OverPosition_ID, POS_Action, POS_ST_ID, POS_GP FROM Position "
                               u"ORDER BY POS_ID")
                     : u"SELECT POS_ID, POS_OverPosition_ID, POS_Action FROM Position WHERE " + links +
                           u" ORDER BY POS_ID",
            [&](const CDaoRowReader& r) {
                const long id = r.GetLong(0);
                long over = 0;
                const bool overIsNull = !r.GetLong(1, over);
                const bool actionIsNull = r.IsNull(2) != FALSE;
                if (withNets) {
                    // What a title's sum counts: no sub-position, and a kind the sums do not leave out.
                    long title = 0;
                    double net = 0.0;
                    if (!overIsNull && over <= 0 && r.GetLong(3, title) && r.GetDouble(4, net) &&
                        (actionIsNull || CPMStructure::KindCounts(r.GetUtf8(2), excluded)))
                        nets[title] += net;
                    if (!overIsNull && over == 0 && !actionIsNull)
                        return;
                }
                actionNull = actionNull || actionIsNull;
                linked.push_back(id);
                if (overIsNull) {
                    overNull = true;
                    return;
                }
                if (over == -1)
                    parents.push_back(id);
                else if (over > 0 && (childParents.empty() || childParents.back() != over))
                    childParents.push_back(over);
            });
        // Sorted once: the parents that have a child. Which order the lost parents are repaired in changes
        // nothing (each repair touches its own children).
        std::sort(childParents.begin(), childParents.end());
        childParents.erase(std::unique(childParents.begin(), childParents.end()), childParents.end());
        // All three lists are sorted: the parents without a child and the named parents that are not among the
        // rows read are what one list holds and the other does not.
        std::vector<long> lonelyParents;
        std::set_difference(parents.begin(), parents.end(), childParents.begin(), childParents.end(),
                            std::back_inserter(lonelyParents));
        std::vector<long> unread;
        std::set_difference(childParents.begin(), childParents.end(), linked.begin(), linked.end(),
                            std::back_inserter(unread));
        for (long parent : lonelyParents) {
            if (!agreed())
                return;
            ExecuteSql(CString::Formatted(
                u"UPDATE Position SET POS_OverPosition_ID = 0, POS_Action = '' WHERE POS_ID = %ld", parent));
        }
        std::vector<long> lostParents;
        {
            // A parent that is not among the rows read may still exist (as a position without the -1 mark).
            CDaoQueryDef exists(m_pDatabase);
            exists.Create(nullptr, u"PARAMETERS pId Long; SELECT POS_ID FROM Position WHERE POS_ID = pId");
            for (long parent : unread) {
                exists.SetParamValue(0, COleVariant(parent));
                CDaoRecordset rs(m_pDatabase);
                rs.Open(&exists, dbOpenSnapshot);
                if (rs.IsEOF())
                    lostParents.push_back(parent);
            }
        }
        for (long parent : lostParents) {
            if (!agreed())
                return;
            ExecuteSql(CString::Formatted(
                u"UPDATE Position SET POS_OverPosition_ID = 0,POS_Action = '' WHERE POS_OverPosition_ID = %ld",
                parent));
        }
        if (overNull)
            ExecuteSql(u"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_OverPosition_ID IS NULL");
        if (actionNull)
            ExecuteSql(u"UPDATE Position SET POS_Action = '' WHERE POS_Action IS NULL");
        if (answer == 1)
            SetModified(1);
        for (const char16_t* column : {u"PRJ_FeeAdditional", u"PRJ_MaterialAdditional", u"PRJ_MontageMulti"})
            if (LvVarDouble(Lookup(column, u"Project", CString())) == 0.0)
                ExecuteSql(CString::Formatted(u"UPDATE Project SET %s = 1", column));
        // Nothing the pass read was changed: the nets stand as read.
        if (withNets && lonelyParents.empty() && lostParents.empty() && !overNull && !actionNull)
            m_pCalculator->KeepTitleNets(m_pDatabase, std::move(nets));
    });
    return 1;
}

int CLVPersistanceManager::CalcEffectiveQuantities(CStringArray& names, CArray<CArray<COleVariant>>& rows)
{
    names.RemoveAll();
    rows.RemoveAll();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        ExecuteSql(u"DELETE FROM tempGP");
        ExecuteSql(CString::Formatted(u"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT POS_ID as TMP_ID, 1 as TMP_GP FROM "
                                      u"Position WHERE (POS_OverPosition_ID > 0) AND (POS_Action <> '%c')",
                                      u'A'));
        // The sub-positions of a parent of kind A, E or B do not count. The kind is told by its first letter as it
        // stands (the database compares texts without case): such parents are few, their sub-positions leave the
        // list by one statement prepared once. Every other sub-position then takes its parent's quantity in one
        // statement for all parents, instead of one statement per parent.
        std::vector<long> uncounted;
        m_pDatabase->ReadRows(u"SELECT POS_ID, POS_Action FROM Position WHERE POS_OverPosition_ID < 0",
                              [&](const CDaoRowReader& r) {
                                  const std::string_view action = r.GetUtf8(1);
                                  const char kind = action.empty() ? 0 : action[0];
                                  if (kind == 'A' || kind == 'E' || kind == 'B')
                                      uncounted.push_back(r.GetLong(0));
                              });
        if (!uncounted.empty()) {
            CDaoQueryDef drop(m_pDatabase);
            drop.Create(nullptr, u"PARAMETERS pParent Long; DELETE FROM tempGP WHERE TMP_ID IN (SELECT POS_ID FROM "
                                 u"Position WHERE POS_OverPosition_ID = pParent)");
            for (long parent : uncounted) {
                drop.SetParamValue(0, COleVariant(parent));
                drop.Execute(dbFailOnError);
            }
        }
        ExecuteSql(u"UPDATE (tempGP INNER JOIN Position AS Child ON tempGP.TMP_ID = Child.POS_ID) INNER JOIN Position "
                   u"AS Parent ON Child.POS_OverPosition_ID = Parent.POS_ID SET tempGP.TMP_GP = Parent.POS_Quantity "
                   u"WHERE Parent.POS_OverPosition_ID < 0");
        ExecuteSql(CString::Formatted(u"INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT POS_ID as TMP_ID, 1 as TMP_GP FROM "
                                      u"Position WHERE (POS_OverPosition_ID = 0) AND (POS_Action is Null OR POS_Action "
                                      u"= '' OR POS_Action = '%c')",
                                      u'M'));
        for (const char16_t* name : {u"POS_Producer", u"POS_ItemNo", u"POS_Description", u"POS_Unit", u"POS_Quantity"})
            names.Add(name);
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_Producer, POS_ItemNo, POS_Description, POS_Unit, SUM(POS_Quantity * TMP_GP) as Quantity "
                u"FROM Position INNER JOIN tempGP ON Position.POS_ID = tempGP.TMP_ID GROUP BY POS_Producer, "
                u"POS_ItemNo, POS_Description, POS_Unit",
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CArray<COleVariant> row;
            for (short i = 0; i < 5; ++i)
                row.Add(rs.GetFieldValue(static_cast<int>(i)));
            rows.Add(row);
        }
        return 1;
    });
}

void CLVPersistanceManager::MergeTitleQuantities()
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        std::vector<long> titles;
        {
            CDaoRecordset st(m_pDatabase);
            st.Open(dbOpenSnapshot, u"SELECT * FROM Structure WHERE ST_Type = 'T'", dbForwardOnly);
            for (; !st.IsEOF(); st.MoveNext())
                titles.push_back(LvVarLong(st.GetFieldValue(u"ST_ID")));
        }
        for (long title : titles) {
            CDaoRecordset rs(m_pDatabase);
            rs.Open(dbOpenDynaset,
                    CString::Formatted(u"SELECT * FROM Position WHERE POS_ST_ID = %ld ORDER BY POS_Order", title), 0);
            struct Record
            {
                CItemExchange item;
                long id = 0;
                long over = 0;
            };
            std::vector<Record> records;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                Record r;
                r.over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
                if (r.over < 0)
                    continue;
                r.id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
                r.item.Quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
                r.item.EP = LvVarDouble(rs.GetFieldValue(u"POS_EP"));
                r.item.Unit = LvVarText(rs.GetFieldValue(u"POS_Unit"));
                r.item.ItemGroup = LvVarText(rs.GetFieldValue(u"POS_ItemGroup"));
                r.item.Description = RtfPlainText(LvVarText(rs.GetFieldValue(u"POS_Description")));
                r.item.Producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
                r.item.ItemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
                r.item.Action = LvVarText(rs.GetFieldValue(u"POS_Action"));
                r.item.CostType = LvVarText(rs.GetFieldValue(u"POS_CostType"));
                r.item.EkRebate = LvVarDouble(rs.GetFieldValue(u"POS_EkRebate"));
                records.push_back(r);
            }
            std::vector<bool> gone(records.size(), false);
            for (size_t j = 0; j < records.size(); ++j) {
                for (size_t k = 0; k < j; ++k) {
                    if (gone[k] || records[k].over != records[j].over || !records[k].item.IsSameItem(records[j].item))
                        continue;
                    DeletePositionById(&rs, records[j].id, 0);
                    // Only a delete that happened moves the quantity: a locked LV or a failed delete changes nothing.
                    if (DaoCount(m_pDatabase, u"POS_ID", u"Position",
                                 CString::Formatted(u"POS_ID = %ld", records[j].id)) > 0)
                        break;
                    gone[j] = true;
                    records[k].item.Quantity += records[j].item.Quantity;
                    LvExecuteBound(m_pDatabase,
                                   CString::Formatted(u"PARAMETERS pQty IEEEDouble; UPDATE Position SET POS_Quantity = "
                                                      u"pQty WHERE POS_ID = %ld",
                                                      records[k].id),
                                   {COleVariant(records[k].item.Quantity)});
                    break;
                }
            }
        }
        CalcStructureSums(1);
        CalcPriceComparison(0, 1);
        ++m_nCommitted;
        SetModified(1);
        NotifyViews(m_PositionCtx, 0);
        if (DaoCount(m_pDatabase, u"DP_ID", u"Dependency", CString::Formatted(u"DP_SRC_TYPE = '%s'", u"I")) > 0)
            PromptMessageBox(LvTranslate(u"Die Verweise in einigen Zuschlagspositionen können eventuell nicht mehr "
                                         u"gültig sein.\nBitte überprüfen Sie sie."),
                             MB_OK | MB_ICONEXCLAMATION);
    });
}

long CLVPersistanceManager::AddTendererRows(const CStringArray& names, const CArray<COleVariant>& values)
{
    const long id = m_pStructure->AddTendererRows(m_pDatabase, names, values);
    if (id > 0) {
        const int wasLocked = IsLvLocked();
        m_lProjectFlags = LvVarLong(Lookup(u"PRJ_Flags", u"Project", CString()), m_lProjectFlags);
        // The first bidder locks the LV: the windows stop offering changes of its structure at once.
        if (IsLvLocked() != wasLocked)
            LvShell().LockEditing(IsLvLocked());
    }
    return id;
}
