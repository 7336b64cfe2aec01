// Main positions that came without a number (from an order list, an ASD file) get the next free numbers of their
// titles, as every new position does: a GAEB file names each position by its number.
#include <cstdlib>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvPositionNumbers.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

int CLVPersistanceManager::NumberUnnumberedPositions()
{
    if (IsLvLocked() || m_pDatabase == nullptr)
        return 0;
    // Every position of the LV read once, title by title in the titles' order; each title that holds a main
    // position without a number is numbered from its top as rows typed one after the other are. An order list of
    // thousands of positions in one title takes as long per position as a small one.
    struct Numbered
    {
        long id;
        CString number;
    };
    std::vector<Numbered> numbers;
    const int read = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenSnapshot,
                u"SELECT POS_ID, POS_ST_ID, POS_Position, POS_Action, POS_OverPosition_ID FROM Position ORDER BY "
                u"POS_ST_ID, POS_Order",
                dbForwardOnly);
        std::vector<lvnumbers::Row> rows;
        std::vector<long> ids;
        bool wanting = false;
        long title = 0;
        const long long step = std::max(1, GetPositionStep());
        const auto numberTitle = [&] {
            if (wanting) {
                const std::vector<CString> given = lvnumbers::NumberTitle(rows, step);
                for (size_t i = 0; i < given.size(); ++i)
                    if (!given[i].IsEmpty())
                        numbers.push_back({ids[i], given[i]});
            }
            rows.clear();
            ids.clear();
            wanting = false;
        };
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const long at = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            if (at != title || ids.empty()) {
                numberTitle();
                title = at;
            }
            lvnumbers::Row row;
            row.number = LvVarText(rs.GetFieldValue(u"POS_Position"));
            const CString kind = LvVarText(rs.GetFieldValue(u"POS_Action"));
            row.text = !kind.IsEmpty() && kind[0] == u'X';
            row.sub = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID")) > 0;
            CString own = row.number;
            own.Trim();
            wanting = wanting || (!row.text && !row.sub && own.IsEmpty());
            rows.push_back(std::move(row));
            ids.push_back(LvVarLong(rs.GetFieldValue(u"POS_ID")));
        }
        numberTitle();
        rs.Close();
        return 1;
    });
    if (!read || numbers.empty())
        return 0;
    BeginTrans();
    const int written = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoQueryDef update(m_pDatabase);
        update.Create(nullptr, u"PARAMETERS pNumber Text, pId Long; UPDATE Position SET POS_Position = pNumber WHERE "
                               u"POS_ID = pId");
        for (const Numbered& n : numbers) {
            update.SetParamValue(0, COleVariant(n.number));
            update.SetParamValue(1, COleVariant(n.id));
            update.Execute(dbFailOnError);
        }
        return 1;
    });
    if (!written) {
        RollbackTrans();
        return 0;
    }
    if (!CommitTrans())
        return 0;
    ++m_nCommitted;
    // The list shown shows the new numbers.
    if (m_pListSet != nullptr && m_pListSet->IsOpen() && m_PositionCtx.m_Names.GetSize() > 0) {
        const CGpContext shown = m_PositionCtx;
        OpenPositionList(shown);
    }
    SetModified(1);
    return static_cast<int>(numbers.size());
}
