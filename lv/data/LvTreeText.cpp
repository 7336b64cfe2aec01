// The structure of an open LV as stable text.
#include "lv/data/LvTreeText.h"

#include <memory>
#include <vector>

#include "afx/AfxGermanNumber.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"

namespace {

// Line breaks and tabs become spaces, so every node stays on one tab-separated line of the result.
CString OneLine(CString text)
{
    text.Replace(u"\r\n", u" ");
    text.Replace(u"\r", u" ");
    text.Replace(u"\n", u" ");
    text.Replace(u"\t", u" ");
    return text;
}

} // namespace

CString LvStructureTreeText(CLVPersistanceManager& pm)
{
    // Structure sums are calculated before the walk; the node records read during it supply the
    // Net column.
    pm.CalcStructureSums(0);
    struct Line
    {
        int level;
        CString number;
        CString kind;
        CString name;
        long positions = 0;
        double quantity = 0.0;
        double net = 0.0;
    };
    std::vector<Line> lines;
    // Indexes into lines of the nodes still open above the current record, from outermost to
    // innermost.
    std::vector<size_t> open; // lines of the nodes above the current record
    CPMStructure& walk = pm.GetStructure();
    if (walk.BeginLvExportAt(pm.GetDatabase(), 0)) {
        CzanExchangeData* record = nullptr;
        int level = 0;
        while ((level = walk.NextLvRecord(record)) != -1) {
            // Each record the walk returns is owned here and freed at the end of this pass.
            std::unique_ptr<CzanExchangeData> owned(record);
            // Level 4 is a position. Its count and quantity are added to every open ancestor, so a
            // position under a level-1 and a level-2 node counts in both lines.
            if (level == 4) {
                const auto* item = static_cast<const CItemExchange*>(record);
                for (size_t index : open) {
                    ++lines[index].positions;
                    lines[index].quantity += item->Quantity;
                }
                continue;
            }
            const auto* node = static_cast<const CLvStructure*>(record);
            // A node closes the open nodes of its own or a deeper level. A new level-2 node after
            // a level-3 one closes both that level-3 and the previous level-2.
            while (!open.empty() && lines[open.back()].level >= level)
                open.pop_back();
            lines.push_back(
                {level, node->Number, CLvStructure::Level2Type(level), OneLine(node->Name), 0, 0.0, node->Net});
            open.push_back(lines.size() - 1);
        }
    }
    CString text;
    // Columns per line: number, kind, name, position count, quantity with three decimals and net
    // with two, tab-separated.
    for (const Line& l : lines)
        text += l.number + u"\t" + l.kind + u"\t" + l.name + u"\t" + CString::Formatted(u"%ld", l.positions) + u"\t" +
                AfxShownNumber(l.quantity, 3, false) + u"\t" + AfxShownNumber(l.net, 2, false) + u"\n";
    // The last line is the project's own net value, read from the Project table rather than summed
    // from the lines.
    text += u"total\t" + AfxShownNumber(LvVarDouble(pm.Lookup(u"PRJ_Net", u"Project", CString())), 2, false) + u"\n";
    return text;
}
