// The host side of the spreadsheet, item list, UGL and UniPlus exports: the exchange data each page needs.
#include "lv/data/LVPersistanceManager.h"

#include <memory>
#include <vector>

#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/Travex.h"
#include "exchange/model/ZanExchangePlainData.h"
#include "lv/data/PMStructure.h"

int CLVPersistanceManager::ExportPsProject(CLvProject& project, int withIdeal, int withMiddle, int withSkonto)
{
    if (!GetProjectExchange(project))
        return 0;
    // Sums of bidders changed since the last comparison are brought up to date first.
    if (!CalcPriceComparison(0, 0))
        return 0;
    if (!CalcIdealTenderer(project.Tenderers, 1, 0, withSkonto, 2, withIdeal, withMiddle))
        return 0;
    if (!ExportPsData(withIdeal, withMiddle))
        return 0;
    // Records come from the structure member in tree order with their level, until -1. path holds
    // the chain of open nodes from the root, and a level-4 record is an item of the node opened
    // last.
    CLvStructure& root = project.Root;
    root.Reset(1);
    root.Level = 0;
    root.Parent = nullptr;
    std::vector<CLvStructure*> path{&root};
    CzanExchangeData* record = nullptr;
    int level = 0;
    while ((level = m_pStructure->NextPsRecord(record)) != -1) {
        // owned deletes the record at the end of each turn, after its contents were moved into the
        // tree.
        std::unique_ptr<CzanExchangeData> owned(record);
        if (level == 4) {
            path.back()->Items.Add(std::move(*static_cast<CItemExchange*>(record))); // the record is ours
            continue;
        }
        // Climb until the top of path has a lower level than the record. After a level-3 title, a
        // level-2 record pops the title and goes under the level-1 node. The root (level 0) is
        // never popped.
        while (path.size() > 1 && path.back()->Level >= level)
            path.pop_back();
        path.back()->Children.Add(std::move(*static_cast<CLvStructure*>(record)));
        path.push_back(&path.back()->Children[path.back()->Children.GetSize() - 1]);
    }
    root.CheckStructure();
    return 1;
}

int CLVPersistanceManager::BuildExportData(CzanExchangeParams* params, CzanExchangeData** data)
{
    if (params == nullptr || data == nullptr)
        return 0;
    // The dialog's class picks the export. The spreadsheet dialog gives the bidders' comparison
    // with Choice 1 and the plain LV otherwise. Then come the plain position table, the item list
    // and the two structure dialogs. An unknown kind gives -1 and a failure 0.
    if (auto* excel = DYNAMIC_DOWNCAST(CExcelExportDlg, params)) {
        auto project = std::make_unique<CLvProject>();
        const int done = excel->Choice == 1
                             ? ExportPsProject(*project, excel->WithIdeal, excel->WithMiddle, excel->WithSkonto)
                             : GetProjectExchange(*project) && ExportLvStructure(project->Root, 0);
        // *data is set only on success. On failure the unique_ptr frees what was built.
        if (!done)
            return 0;
        *data = project.release();
        return 1;
    }
    if (params->IsKindOf(RUNTIME_CLASS(CExcelPlainExportDlg))) {
        auto table = std::make_unique<CzanExchangePlainData>();
        if (!ExportPositionList(params, *table))
            return 0;
        *data = table.release();
        return 1;
    }
    if (params->IsKindOf(RUNTIME_CLASS(CItemListExportDlg))) {
        // One line per article: the positions merged by producer and item number.
        auto node = std::make_unique<CLvStructure>();
        node->Level = 3;
        CArray<CItemExchange> items;
        if (!ExportItemList(items, 1))
            return 0;
        for (INT_PTR i = 0; i < items.GetSize(); ++i)
            node->Items.Add(std::move(items[i]));
        node->CheckStructure();
        // The item list gets the currency through the dialog's Text5.
        params->Text5 = m_strCurrency;
        *data = node.release();
        return 1;
    }
    if (params->IsKindOf(RUNTIME_CLASS(CUglExportDlg)) || params->IsKindOf(RUNTIME_CLASS(CUniPlusExportDlg))) {
        auto project = std::make_unique<CLvProject>();
        if (!GetProjectExchange(*project) || !ExportLvStructure(project->Root, 0))
            return 0;
        *data = project.release();
        return 1;
    }
    return -1;
}
