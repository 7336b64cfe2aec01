// Main positions that came without a number (from an order list, an ASD file) get the next free numbers of their
// titles, as every new position does: a GAEB file names each position by its number.
#include <cstdlib>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

int CLVPersistanceManager::NumberUnnumberedPositions()
{
    if (IsLvLocked() || m_pDatabase == nullptr || m_pListSet == nullptr)
        return 0;
    // The titles that hold a main position without a number, in LV order of their ids.
    std::vector<long> titles;
    const int read = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_ST_ID, POS_Position, POS_Action, POS_OverPosition_ID FROM Position ORDER BY POS_ST_ID",
                dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CString number = LvVarText(rs.GetFieldValue(u"POS_Position"));
            number.Trim();
            const CString kind = LvVarText(rs.GetFieldValue(u"POS_Action"));
            if (!number.IsEmpty() || (!kind.IsEmpty() && kind[0] == u'X') ||
                LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) > 0)
                continue;
            const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            if (titles.empty() || titles.back() != title)
                titles.push_back(title);
        }
        rs.Close();
        return 1;
    });
    if (!read || titles.empty())
        return 0;
    // Each title's list in turn, numbered from its top as rows typed one after the other are; the list shown
    // before is shown again afterwards.
    const CGpContext shown = m_PositionCtx;
    const bool wasOpen = m_pListSet->IsOpen();
    int numbered = 0;
    for (const long title : titles) {
        CGpContext ctx;
        ctx.Add(u"P", u"0");
        ctx.Add(u"T", CString::Formatted(u"%ld", title));
        if (!OpenPositionList(ctx))
            continue;
        const long rows = m_pListSet->GetRecordCount();
        for (long row = 0; row < rows; ++row)
            numbered += NumberNewPosition(row);
    }
    if (wasOpen && shown.m_Names.GetSize() > 0)
        OpenPositionList(shown);
    else if (m_pListSet->IsOpen())
        m_pListSet->Close();
    m_PositionCtx = shown;
    if (numbered > 0)
        SetModified(1);
    return numbered;
}
