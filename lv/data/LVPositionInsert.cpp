// Inserting and deleting positions of the open list: order numbers, sub-position links, offers of every bidder,
// the Dependency rows of surcharge positions, renumbering, and the marks on every reference that renumbering
// moved (surcharge positions, rebate rows and surcharge-table rows).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvBound.h"
#include "lv/data/LvPositionNumbers.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PosReference.h"
#include "lv/data/RabattString.h"
#include "win32/PromptService.h"

namespace {

CString JoinIds(const std::vector<long>& ids)
{
    CString list;
    for (size_t i = 0; i < ids.size(); ++i)
        list.AppendFormat(i ? u",%ld" : u"%ld", ids[i]);
    return list;
}

// Whether the targets of a reference row ("T12 I345 ...": kind and id per item) name a position.
bool NamesAPosition(const CString& targets)
{
    for (int start = 0; start < targets.GetLength();) {
        int end = targets.Find(u' ', start);
        if (end < 0)
            end = targets.GetLength();
        int digits = start;
        while (digits < end && (targets[digits] < u'0' || targets[digits] > u'9'))
            ++digits;
        if (targets.Mid(start, digits - start) == u"I")
            return true;
        start = end + 1;
    }
    return false;
}

// The references that renumbering moved: named in the output view, where they stay to be worked through after
// the box is closed, and in the box.
void ShowRenumberMessage(const CStringArray& texts)
{
    CString joined;
    for (INT_PTR i = 0; i < texts.GetSize(); ++i)
        joined += (i ? u"\n" : u"") + texts[i];
    CString text;
    text.Format(LvTranslate(u"Wegen der automatischen Nummerierung haben sich die Verweise in folgenden\n"
                            u"Zuschlagspositionen geändert:\n\n%s\n\nDie Positionstexte dieser Zuschlagspositionen "
                            u"werden rot markiert."),
                joined);
    LvShell().WriteOutput(text);
    PromptMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void CLVPersistanceManager::RenumberList(long fromRow)
{
    if (!IsAutoRenumber() || !m_pListSet->IsOpen() || (m_pListSet->IsBOF() && m_pListSet->IsEOF()))
        return;
    const long count = m_pListSet->GetRecordCount();
    if (fromRow >= count)
        return;
    const long current = m_pListSet->IsEOF() || m_pListSet->IsBOF() ? 0 : m_pListSet->GetAbsolutePosition();
    // The numbers before the row stay: renumbering goes on from the number before it.
    m_pListSet->SetAbsolutePosition(fromRow < 0 ? 0 : fromRow);
    m_pStructure->RenumberPositions(m_pListSet, GetPositionStep());
    m_pListSet->SetAbsolutePosition(current);
}

std::vector<std::pair<CString, CString>> CLVPersistanceManager::ReferenceRowTargets()
{
    const CDaoChangeMark mark = m_pDatabase->GetChangeMark({u"Rebate", u"Additional", u"Project"});
    if (mark == m_keptReferenceMark)
        return m_keptReferenceRows;
    bool parsed = false;
    std::vector<std::pair<CString, CString>> rows;
    // Many rows carry the same text (a rebate on "1" for every bidder): each text is resolved once per call.
    std::map<CString, CString> resolved;
    // The rows are compared around work on positions, which leaves the structure as it is. A position is named
    // with one part more than the deepest node, so a text with fewer dots than that names nodes only (or
    // nothing): it resolves as before and is not read (marked "-").
    const int positionDots = CPMStructure::GetStructureDepth(m_pDatabase) + 1;
    for (const auto& [table, key, column] :
         {std::tuple{u"Rebate", u"RB_ID", u"RB_Position"}, std::tuple{u"Additional", u"AD_ID", u"AD_Position"}}) {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT %s, %s FROM %s", key, column, table), dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const CString text = LvVarText(rs.GetFieldValue(column));
            auto known = resolved.find(text);
            if (known == resolved.end()) {
                int dots = 0;
                for (int i = 0; i < text.GetLength(); ++i)
                    dots += text[i] == u'.';
                CString targets = u"!";
                if (!text.IsEmpty() && dots < positionDots) {
                    targets = u"-";
                } else if (!text.IsEmpty()) {
                    parsed = true;
                    CRabattString parser(text, CPosReference(), m_pDatabase);
                    if (parser.Parse(0)) {
                        targets.Empty();
                        for (INT_PTR i = 0; i < parser.GetReferences().GetSize(); ++i)
                            targets.AppendFormat(u"%s%ld ", parser.GetReferences()[i]->GetKind(),
                                                 parser.GetReferences()[i]->GetId());
                    }
                }
                known = resolved.emplace(text, targets).first;
            }
            const CString& targets = known->second;
            rows.emplace_back(CString::Formatted(u"%s %ld", table, LvVarLong(rs.GetFieldValue(key))), targets);
        }
        rs.Close();
    }
    m_keptReferenceMark = parsed ? CDaoChangeMark() : mark;
    m_keptReferenceRows = parsed ? std::vector<std::pair<CString, CString>>() : rows;
    return rows;
}

int CLVPersistanceManager::FlagRetargetedRows(const std::vector<std::pair<CString, CString>>& before,
                                              CStringArray& texts)
{
    // Positions were inserted or deleted and renumbered; the structure stayed as it was. A row whose items were
    // all structure nodes resolves to the same nodes again, and a row that could not be resolved is not marked:
    // the texts are read again only when a row named a position.
    if (std::none_of(before.begin(), before.end(), [](const auto& row) { return NamesAPosition(row.second); }))
        return 0;
    const std::vector<std::pair<CString, CString>> after = ReferenceRowTargets();
    int flagged = 0;
    for (const auto& [row, targets] : before) {
        const auto it = std::find_if(after.begin(), after.end(), [&](const auto& a) { return a.first == row; });
        if (it == after.end() || it->second == targets || targets == u"!" || targets == u"-")
            continue;
        // The text now names other items than when it was written: the row is marked, never silently moved.
        const bool rebate = row.Left(7) == u"Rebate ";
        const long id = std::atol(row.Mid(row.Find(u' ') + 1).ToUtf8().c_str());
        ExecuteSql(rebate ? CString::Formatted(u"UPDATE Rebate SET RB_Error = True WHERE RB_ID = %ld", id)
                          : CString::Formatted(u"UPDATE Additional SET AD_Error = True WHERE AD_ID = %ld", id));
        const CString text =
            LvVarText(Lookup(rebate ? u"RB_Position" : u"AD_Position", rebate ? u"Rebate" : u"Additional",
                             CString::Formatted(rebate ? u"RB_ID = %ld" : u"AD_ID = %ld", id)));
        texts.Add((rebate ? LvTranslate(u"Rabatt") : LvTranslate(u"Zuschlag")) + u" " + text);
        ++flagged;
    }
    return flagged;
}

bool CLVPersistanceManager::SurchargeNamesAPositionOf(long title)
{
    // Most LVs have no surcharge on single positions at all: that is known again only after the Dependency
    // table changed.
    const CDaoChangeMark mark = m_pDatabase->GetChangeMark({u"Dependency"});
    if (mark == m_keptNoPositionSources)
        return false;
    if (DaoCount(m_pDatabase, u"DP_ID", u"Dependency", u"DP_SRC_TYPE = 'I'") == 0) {
        m_keptNoPositionSources = mark;
        return false;
    }
    m_keptNoPositionSources = CDaoChangeMark();
    CDaoRecordset rs(m_pDatabase);
    rs.Open(dbOpenSnapshot,
            CString::Formatted(u"SELECT TOP 1 Dependency.DP_SRC_ID FROM Dependency INNER JOIN Position ON "
                               u"Dependency.DP_SRC_ID = Position.POS_ID WHERE Position.POS_ST_ID = %ld AND "
                               u"Dependency.DP_SRC_TYPE = 'I'",
                               title),
            dbForwardOnly);
    return !rs.IsEOF();
}

void CLVPersistanceManager::AdjustSurchargesAfterInsert(long title, long order, long id, bool renumber,
                                                        CStringArray& texts)
{
    // Nothing can be found when no surcharge names a position of this title: the scratch table is then left
    // empty as the statements below would leave it, and nothing else is written.
    if (m_pDatabase->GetChangeMark({u"tempGP"}) == m_keptTempGpEmpty && !SurchargeNamesAPositionOf(title))
        return;
    // Surcharge positions that refer to positions of this title: a range around the new position takes
    // it in; references to positions after it were renumbered.
    ExecuteSql(u"DELETE FROM tempGP");
    const long references =
        LvExecuteBound(m_pDatabase,
                       u"PARAMETERS pTitle Long; INSERT INTO tempGP (TMP_ID, TMP_GP) SELECT Dependency.DP_SRC_ID as "
                       u"TMP_ID, Dependency.DP_POS_ID as TMP_GP FROM Dependency INNER JOIN Position ON "
                       u"Dependency.DP_SRC_ID = Position.POS_ID WHERE Position.POS_ST_ID = pTitle AND "
                       u"Dependency.DP_SRC_TYPE = 'I'",
                       {COleVariant(title)});
    m_keptTempGpEmpty = references > 0 ? CDaoChangeMark() : m_pDatabase->GetChangeMark({u"tempGP"});
    std::vector<long> surcharges;
    if (references > 0) {
        CDaoRecordset distinct(m_pDatabase);
        distinct.Open(dbOpenSnapshot, u"SELECT DISTINCT(TMP_GP) AS SurchargeId FROM tempGP", dbForwardOnly);
        for (; !distinct.IsEOF(); distinct.MoveNext())
            surcharges.push_back(static_cast<long>(LvVarDouble(distinct.GetFieldValue(0))));
    }
    std::vector<long> changed;
    CString bis = u" " + LvTranslate(u"BIS") + u" ";
    bis.MakeUpper();
    for (long surcharge : surcharges) {
        CString text =
            LvVarText(Lookup(u"POS_Description", u"Position", CString::Formatted(u"POS_ID = %ld", surcharge)));
        text.MakeUpper();
        const bool range = text.Find(u'-') >= 0 || text.Find(bis) >= 0;
        CDaoRecordset span(m_pDatabase);
        span.Open(dbOpenSnapshot,
                  CString::Formatted(u"SELECT min(POS_Order) as order1, max(POS_Order) as order2 FROM Position "
                                     u"INNER JOIN tempGP ON tempGP.TMP_ID = Position.POS_ID WHERE TMP_GP = %ld",
                                     surcharge),
                  dbForwardOnly);
        const long first = LvVarLong(span.GetFieldValue(u"order1"));
        const long last = LvVarLong(span.GetFieldValue(u"order2"));
        span.Close();
        if (range && first < order && order < last) {
            ExecuteSql(CString::Formatted(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES "
                                          u"(%ld, %ld, '%s')",
                                          surcharge, id, u"I"));
            changed.push_back(surcharge);
        } else if ((range ? first > order : last > order) && renumber) {
            changed.push_back(surcharge);
        }
    }
    if (renumber) {
        for (long surcharge : changed) {
            ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_DepError = True WHERE POS_ID = %ld", surcharge));
            texts.Add(CPMStructure::GetPositionPathText(m_pDatabase, surcharge));
        }
    }
}

bool CLVPersistanceManager::MayOwnDependencies(long positionId)
{
    const CDaoChangeMark mark = m_pDatabase->GetChangeMark({u"Dependency"});
    if (mark != m_keptDependencyMark) {
        const COleVariant max = DaoMax(m_pDatabase, u"DP_POS_ID", u"Dependency", nullptr);
        if (max.vt == VT_EMPTY)
            return true; // not read: the rows are looked for
        m_nKeptDependencyOwnerMax = LvVarIsNull(max) ? 0 : LvVarLong(max);
        m_keptDependencyMark = mark;
    }
    return positionId <= m_nKeptDependencyOwnerMax;
}

bool CLVPersistanceManager::NewNumberPlace(long row, NumberPlace& place)
{
    place = NumberPlace();
    if (!ListRowValid(row))
        return false;
    CDaoRecordset& rs = *m_pListSet;
    rs.SetAbsolutePosition(row);
    const CString action = LvVarText(rs.GetFieldValue(u"POS_Action"));
    CString own = LvVarText(rs.GetFieldValue(u"POS_Position"));
    own.Trim();
    if ((!action.IsEmpty() && action[0] == u'X') || LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) > 0 ||
        !own.IsEmpty())
        return false;
    const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
    const long order = LvVarLong(rs.GetFieldValue(u"POS_Order"));
    // The title's main positions (a bidder's list shows only those he has offers for): the numbers taken, the
    // number of the last numbered one before the row and of the first numbered one after it.
    CDaoRecordset all(m_pDatabase);
    all.Open(dbOpenSnapshot,
             CString::Formatted(u"SELECT POS_Position, POS_Action, POS_OverPosition_ID, POS_Order FROM Position WHERE "
                                u"POS_ST_ID = %ld ORDER BY POS_Order",
                                title),
             dbForwardOnly);
    bool afterFound = false;
    for (; !all.IsEOF(); all.MoveNext()) {
        const CString kind = LvVarText(all.GetFieldValue(u"POS_Action"));
        CString number = LvVarText(all.GetFieldValue(u"POS_Position"));
        number.Trim();
        const long long value = lvnumbers::DigitsValue(number);
        if (value < 0 || (!kind.IsEmpty() && kind[0] == u'X'))
            continue;
        // A number a sub-position still holds is not given again either.
        place.taken.insert(value);
        if (LvVarLong(all.GetFieldValue(u"POS_OverPosition_ID")) > 0)
            continue;
        const long at = LvVarLong(all.GetFieldValue(u"POS_Order"));
        if (at < order) {
            place.before = number;
        } else if (at > order && !afterFound) {
            place.after = number;
            afterFound = true;
        }
    }
    all.Close();
    rs.SetAbsolutePosition(row);
    return true;
}

int CLVPersistanceManager::NumberNewPosition(long row)
{
    if (IsLvLocked() || !ListRowValid(row))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        NumberPlace place;
        if (!NewNumberPlace(row, place))
            return 0;
        // The number fits its place: above the number before it (0 at the top of the title) and below the number
        // after it, so that the OZ of the title stay in their order (four digits at most).
        const long long low = std::max(0LL, lvnumbers::DigitsValue(place.before));
        const long long afterValue = lvnumbers::DigitsValue(place.after);
        if (afterValue >= 0 && afterValue <= low)
            return 0; // the neighbours are out of order themselves: no number fits between them
        const long long high = afterValue > low ? std::min(afterValue, lvnumbers::kLastPositionNumber + 1)
                                                : lvnumbers::kLastPositionNumber + 1;
        const long long value = lvnumbers::NumberBetween(low, high, std::max(1, GetPositionStep()),
                                                         [&](long long v) { return place.taken.count(v) > 0; });
        if (value < 0)
            return 0;
        const CString number = lvnumbers::NumberText(value, place.before);
        CDaoRecordset& rs = *m_pListSet;
        rs.SetAbsolutePosition(row);
        rs.Edit();
        rs.SetFieldValue(u"POS_Position", COleVariant(number));
        rs.Update();
        rs.SetAbsolutePosition(row);
        return 1;
    });
}

int CLVPersistanceManager::MissingNumberPlace(long row, CString& before, CString& after)
{
    before.Empty();
    after.Empty();
    if (!ListRowValid(row))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        NumberPlace place;
        if (!NewNumberPlace(row, place))
            return 0;
        before = place.before;
        after = place.after;
        return 1;
    });
}

int CLVPersistanceManager::RenumberPositionsFrom(long row)
{
    if (IsLvLocked() || !ListRowValid(row))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        CDaoRecordset& rs = *m_pListSet;
        rs.SetAbsolutePosition(row);
        const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
        const long firstOrder = LvVarLong(rs.GetFieldValue(u"POS_Order"));
        const auto referenceRows = ReferenceRowTargets();
        const int renumbered = m_pStructure->RenumberPositions(m_pListSet, std::max(1, GetPositionStep()));
        CStringArray texts;
        // Surcharge positions that name positions from here on now name others by their numbers: each is
        // marked and named, as after a renumbering insert.
        std::vector<long> surcharges;
        {
            CDaoRecordset after(m_pDatabase);
            after.Open(dbOpenSnapshot,
                       CString::Formatted(u"SELECT DISTINCT DP_POS_ID FROM Dependency INNER JOIN Position ON "
                                          u"Dependency.DP_SRC_ID = Position.POS_ID WHERE Position.POS_ST_ID = %ld AND "
                                          u"Position.POS_Order >= %ld AND Dependency.DP_SRC_TYPE = 'I'",
                                          title, firstOrder),
                       dbForwardOnly);
            for (; !after.IsEOF(); after.MoveNext())
                surcharges.push_back(LvVarLong(after.GetFieldValue(0)));
        }
        for (long surcharge : surcharges) {
            ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_DepError = True WHERE POS_ID = %ld", surcharge));
            texts.Add(CPMStructure::GetPositionPathText(m_pDatabase, surcharge));
        }
        FlagRetargetedRows(referenceRows, texts);
        if (texts.GetSize() > 0)
            ShowRenumberMessage(texts);
        ++m_nCommitted;
        rs.SetAbsolutePosition(row);
        NotifyViews(m_PositionCtx, 0);
        return renumbered > 0 ? 1 : 0;
    });
}

int CLVPersistanceManager::ListDataInsert(long row)
{
    if (IsLvLocked() || !m_pListSet || !m_pListSet->IsOpen())
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        CDaoRecordset& rs = *m_pListSet;
        const long count = rs.GetRecordCount();
        long order = 1;
        long parent = 0;
        if (count > 0) {
            if (row < count) {
                rs.SetAbsolutePosition(row);
                order = LvVarLong(rs.GetFieldValue(u"POS_Order"));
                parent = std::max(0L, LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")));
            } else {
                rs.MoveLast();
                order = LvVarLong(rs.GetFieldValue(u"POS_Order")) + 1;
            }
        }
        const long title = ListTitleId();
        if (title < 0)
            return 0;
        const bool renumber = IsAutoRenumber() != 0;
        const auto referenceRows = renumber ? ReferenceRowTargets() : std::vector<std::pair<CString, CString>>();
        if (row < count)
            LvExecuteBound(m_pDatabase,
                           u"PARAMETERS pTitle Long, pOrder Long; UPDATE Position SET POS_Order = POS_Order+1 WHERE "
                           u"POS_ST_ID = pTitle AND POS_Order >= pOrder",
                           {COleVariant(title), COleVariant(order)});
        // A row added at the end of the project's list is added through the list itself: it stands last, where
        // its order puts it, and the list need not be read again. Any other row is placed by reading the list anew.
        const bool append = row >= count && m_PositionCtx.m_Names.GetSize() > 0 && m_PositionCtx.m_Names[0] == u"P";
        CItemWork item;
        item.Offered = 1;
        item.OverPositionId = parent;
        item.Action = parent > 0 ? CString(u"U") : CString();
        // The new row is written once, with what writing the item into it (SetPositionValues) and renumbering
        // would leave on it: it is no surcharge position, so it refers to nothing (no dependency error), and it has
        // no quantity, so its total is 0. Appended to a numbered list it is a main position and takes the number
        // after the last main position before it; inserted anywhere else it is numbered with the rows after it.
        const bool numbered = append && renumber && GetPositionStep() >= 1;
        CString number;
        if (numbered)
            number = CPMStructure::IncrementTrailingNumber(
                         count > 0 ? CPMStructure::MainNumberAtOrBefore(&rs) : CString(), GetPositionStep())
                         .Left(20);
        long id = 0;
        {
            CDaoRecordset add(m_pDatabase);
            CDaoRecordset& target = append ? rs : add;
            if (!append)
                add.Open(dbOpenDynaset, u"SELECT * FROM Position", dbAppendOnly);
            target.AddNew();
            target.SetFieldValue(u"POS_ST_ID", COleVariant(title));
            target.SetFieldValue(u"POS_Order", COleVariant(order));
            PutPositionValues(target, item);
            target.SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(0), VT_BOOL));
            target.SetFieldValue(u"POS_GP", COleVariant(0.0));
            if (numbered)
                target.SetFieldValue(u"POS_Position", COleVariant(number));
            target.Update();
            target.SetBookmark(target.GetLastModifiedBookmark());
            id = LvVarLong(target.GetFieldValue(u"POS_ID"));
        }
        // Every bidder gets an offer row at once, with the position's quantity: a bidder's list shows only
        // positions with offers.
        if (GetCurrentTendererID() > 0)
            LvExecuteBound(m_pDatabase,
                           u"PARAMETERS pId Long, pQty IEEEDouble; INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, "
                           u"OF_Quantity) SELECT TD_ID, pId as POS_ID, False as OF_Offered, pQty as OF_Quantity FROM "
                           u"Tenderer",
                           {COleVariant(id), COleVariant(item.Quantity)});
        if (!append) {
            rs.Requery();
            if (!rs.FindFirst(CString::Formatted(u"POS_ID = %ld", id)))
                return 0;
        }
        const long newRow = rs.GetAbsolutePosition();
        // A requeried list counts only the rows visited since: it is walked to its end, so that the grid reading
        // the row count afterwards still gets every row.
        rs.MoveLast();
        rs.SetAbsolutePosition(newRow);
        // The rest of what writing an item does: its dependency rows rebuilt (it is no surcharge position, so
        // whatever rows carry its new id go), the sums of its title and of every bidder marked, its parent
        // recomputed. Its total stayed 0, so no surcharge on it is recomputed.
        if (MayOwnDependencies(id))
            m_pStructure->UpdateDependencies(m_pDatabase, rs, 1);
        m_pCalculator->MarkPositionTitle(m_pDatabase, id, title);
        CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
        RecalcParentOf(parent);
        CStringArray texts;
        if (renumber) {
            if (!numbered)
                RenumberList(newRow);
            FlagRetargetedRows(referenceRows, texts);
        } else if (parent == 0) {
            // Without renumbering a new position still gets a number of its own (the user may type another):
            // a position without one has no OZ in an exchange file.
            NumberNewPosition(newRow);
            rs.SetAbsolutePosition(newRow);
        }
        if (rs.GetRecordCount() > newRow + 1)
            ++m_nCommitted;
        if (CGuiManager::IsActiv() && CGuiManager::GetInstance())
            CGuiManager::GetInstance()->CtxEnter(u"I", CString::Formatted(u"%ld", newRow), nullptr, 0);

        if (parent == 0)
            AdjustSurchargesAfterInsert(title, order, id, renumber, texts);
        if (texts.GetSize() > 0)
            ShowRenumberMessage(texts);
        rs.SetAbsolutePosition(newRow);
        NotifyViews(m_PositionCtx, 0);
        return 1;
    });
}

int CLVPersistanceManager::ListDataDelete(long row, long count)
{
    if (IsLvLocked() || !ListRowValid(row) || count <= 0)
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> int {
        CDaoRecordset& rs = *m_pListSet;
        rs.SetAbsolutePosition(row);
        const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
        const bool renumber = IsAutoRenumber() != 0;
        const auto referenceRows = renumber ? ReferenceRowTargets() : std::vector<std::pair<CString, CString>>();
        std::vector<long> parents;
        std::vector<long> surcharges;
        auto collect = [](std::vector<long>& ids, long id) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        };
        long firstOrder = -1;
        long deleted = 0;
        std::vector<long> gone;
        for (long i = 0; i < count && !rs.IsEOF(); ++i) {
            const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            gone.push_back(id);
            const long over = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            if (over == -1) {
                ExecuteSql(
                    CString::Formatted(u"UPDATE Position SET POS_Action = '' WHERE POS_OverPosition_ID = %ld AND "
                                       u"POS_Action = '%c'",
                                       id, u'U'));
                ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_OverPosition_ID "
                                              u"= %ld",
                                              id));
            } else if (over > 0) {
                collect(parents, over);
                if (DaoCount(m_pDatabase, u"POS_ID", u"Position",
                             CString::Formatted(u"POS_OverPosition_ID = %ld", over)) == 1)
                    ExecuteSql(
                        CString::Formatted(u"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_ID = %ld", over));
            }
            if (firstOrder < 0)
                firstOrder = LvVarLong(rs.GetFieldValue(u"POS_Order"));
            // In a bidder's list a row is an offer joined with its position: the position goes, with the offers
            // of every bidder, not only the offer row of the list's first table.
            ExecuteSql(CString::Formatted(u"DELETE FROM Position WHERE POS_ID = %ld", id));
            ExecuteSql(CString::Formatted(u"delete FROM Offer WHERE OF_POS_ID = %ld", id));
            ++deleted;
            if (over <= 0) {
                CDaoRecordset dp(m_pDatabase);
                dp.Open(dbOpenSnapshot,
                        CString::Formatted(u"SELECT DP_POS_ID FROM Dependency WHERE DP_SRC_ID = %ld AND DP_SRC_TYPE = "
                                           u"'I'",
                                           id),
                        dbForwardOnly);
                for (; !dp.IsEOF(); dp.MoveNext())
                    collect(surcharges, LvVarLong(dp.GetFieldValue(0)));
            }
            ExecuteSql(CString::Formatted(u"delete FROM Dependency WHERE DP_POS_ID = %ld", id));
            ExecuteSql(CString::Formatted(u"delete FROM Dependency WHERE DP_SRC_ID = %ld AND DP_SRC_TYPE = 'I'", id));
            rs.MoveNext();
        }
        ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_Order = POS_Order-%ld WHERE POS_ST_ID = %ld AND "
                                      u"POS_Order > %ld",
                                      deleted, title, firstOrder));
        rs.Requery();
        if (rs.IsBOF() && rs.IsEOF()) {
            ListDataInsert(0);
        } else {
            rs.MoveLast();
            RenumberList(row);
        }
        for (long parent : parents)
            RecalcParentOf(parent);
        CPMStructure::SetStructureFlag(m_PositionCtx, m_pDatabase, u"ST_MustCalcSum", 1);
        CPMStructure::SetTendererStructureFlag(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
        CStringArray texts;
        if (renumber) {
            CDaoRecordset after(m_pDatabase);
            after.Open(dbOpenSnapshot,
                       CString::Formatted(u"SELECT DP_SRC_ID, DP_POS_ID FROM Dependency INNER JOIN Position ON "
                                          u"Dependency.DP_SRC_ID = Position.POS_ID WHERE Position.POS_ST_ID = %ld AND "
                                          u"Position.POS_Order >= %ld AND Dependency.DP_SRC_TYPE = 'I'",
                                          title, firstOrder),
                       dbForwardOnly);
            for (; !after.IsEOF(); after.MoveNext())
                collect(surcharges, LvVarLong(after.GetFieldValue(u"DP_POS_ID")));
        }
        if (!surcharges.empty()) {
            CDaoRecordset srs(m_pDatabase);
            srs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID IN  (" + JoinIds(surcharges) + u")", 0);
            for (; !srs.IsEOF(); srs.MoveNext()) {
                CheckSurchargePosition(&srs, 1);
                if (renumber) {
                    srs.Edit();
                    srs.SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(-1), VT_BOOL));
                    srs.Update();
                    texts.Add(CPMStructure::GetPositionPathText(m_pDatabase, LvVarLong(srs.GetFieldValue(u"POS_ID"))));
                }
            }
        }
        if (renumber)
            FlagRetargetedRows(referenceRows, texts);
        if (texts.GetSize() > 0)
            ShowRenumberMessage(texts);
        m_pStructure->RecalcStructureDependents(m_pDatabase, title);
        m_pStructure->RecalcAllTenderersDependents(m_pDatabase, title);
        if (IsVersion(u"TormakViaLV")) {
            // A deleted position is no longer one that SAP priced: the count compared with the positions that
            // carry an item number (the SAP flags) goes down with it.
            for (long id : gone)
                if (m_mapSapPositions.erase(id) > 0 && m_lSapPricedCount > 0)
                    --m_lSapPricedCount;
        }
        if (!(rs.IsBOF() && rs.IsEOF()))
            rs.SetAbsolutePosition(std::min(row, rs.GetRecordCount() - 1));
        ++m_nCommitted;
        SetModified(1);
        NotifyViews(m_PositionCtx, 0);
        return 1;
    });
}

void CLVPersistanceManager::DeletePositionById(CDaoRecordset* rs, long positionId, int notify)
{
    if (IsLvLocked() || !rs || !rs->IsOpen())
        return;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        if (!rs->FindFirst(CString::Formatted(u"POS_ID = %ld", positionId)))
            return;
        const long title = LvVarLong(rs->GetFieldValue(u"POS_ST_ID"));
        rs->Delete();
        ExecuteSql(CString::Formatted(u"delete FROM Offer WHERE OF_POS_ID = %ld", positionId));
        ExecuteSql(CString::Formatted(u"delete FROM Dependency WHERE DP_POS_ID = %ld", positionId));
        rs->MoveNext();
        if (!rs->IsEOF()) {
            // The order gap is closed whether or not the numbers are renewed: the list keeps its orders dense.
            const long order = LvVarLong(rs->GetFieldValue(u"POS_Order"));
            ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_Order = POS_Order-1 WHERE POS_ST_ID = %ld AND "
                                          u"POS_Order >= %ld",
                                          title, order));
            if (IsAutoRenumber())
                m_pStructure->RenumberPositions(rs, GetPositionStep());
        }
        m_pStructure->RecalcStructureDependents(m_pDatabase, title);
        m_pStructure->RecalcAllTenderersDependents(m_pDatabase, title);
        if (notify) {
            CalcStructureSums(0);
            CalcPriceComparison(0, 0);
            ++m_nCommitted;
            SetModified(1);
            NotifyViews(m_PositionCtx, 0);
        }
    });
}
