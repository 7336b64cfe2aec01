// Item list and UniPlus V6 exports.
#include "exchange/formats/TextExport.h"

#include <cerrno>
#include <cstdio>

#include "afx/AfxFileSafe.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "exchange/model/TreeWalker.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

void CollectNode(const CLvStructure& node, CArray<const CItemExchange*>& items)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
        items.Add(&node.Items[i]);
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        CollectNode(node.Children[i], items);
}

std::string Encode(const CString& text, int oem)
{
    return StringToCodePage(oem ? 850 : 1252, text);
}

} // namespace

void CollectExchangeItems(CzanExchangeData* data, CArray<const CItemExchange*>& items)
{
    items.RemoveAll();
    if (auto* project = dynamic_cast<CLvProject*>(data)) {
        project->Root.CheckStructure();
        CTreeWalker walker;
        for (walker.Start(project); walker.GetLevel() != -1; walker.Next())
            if (walker.GetLevel() == 4)
                items.Add(static_cast<CItemExchange*>(walker.GetData()));
    } else if (auto* node = dynamic_cast<CLvStructure*>(data)) {
        CollectNode(*node, items);
    } else if (auto* item = dynamic_cast<CItemExchange*>(data)) {
        items.Add(item);
    }
}

bool WriteExportFile(const CString& path, const std::string& bytes, int silent)
{
    // Replaced, never written through: a link planted at the name is replaced like any file, and a failed step
    // (a full disk, a failed sync) leaves the former file whole.
    const int err = AfxReplaceFile(MapWindowsPath(path).ToUtf8(), bytes);
    if (err && !silent) {
        CString text;
        text.Format(TravexTranslate(u"Die Datei \n%s\nkonnte nicht angelegt werden."), path);
        text += u"\n" + AfxFileErrorText(err);
        PromptMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    errno = err;
    return err == 0;
}

CString BuildItemListText(const CString& currency, const CArray<const CItemExchange*>& items)
{
    CString text = TravexTranslate(u"Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/");
    text += currency;
    text += u"\r\n";
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        CString description = RtfPlainText(item.Description);
        description.Replace(u"\r\n", u"\n");
        text.AppendFormat(u"%s\t\"%s\"\t\"%s\"\t\"%s\"\t\"%s\"\t\"%s\"\t%s\r\n", FormatNumber(item.Quantity, 2),
                          item.Unit, item.Producer, item.ItemNo, description, item.CostType,
                          FormatNumber(item.EP, 2));
    }
    return text;
}

bool WriteItemListText(CItemListExportDlg* params, CzanExchangeData* items, int silent)
{
    CArray<const CItemExchange*> list;
    CollectExchangeItems(items, list);
    return WriteExportFile(params->FilePath, Encode(BuildItemListText(params->Text5, list), params->Flag), silent);
}

CString BuildUniPlusText(CLvProject& project)
{
    CArray<const CItemExchange*> items;
    CollectExchangeItems(&project, items);
    CString text;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        char quantity[64];
        std::snprintf(quantity, sizeof quantity, "%0.3f", item.Quantity); // the tools run in the C locale
        CString number = CString::FromUtf8(quantity);
        number.Replace(u",", u".");
        text.AppendFormat(u"%3s/%s\r\n%s\r\n", item.Producer.Left(3), item.ItemNo, number);
    }
    return text;
}

bool WriteUniPlusFile(CUniPlusExportDlg* params, CLvProject* project, int silent)
{
    project->Root.CheckStructure();
    return WriteExportFile(params->FilePath, Encode(BuildUniPlusText(*project), params->Flag), silent);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

int WriteItemList(CzanExchangeParams* params, CzanExchangeData* data)
{
    auto* page = DYNAMIC_DOWNCAST(CItemListExportDlg, params);
    return page && WriteItemListText(page, data, 0) ? 1 : 0;
}

int WriteUniPlus(CzanExchangeParams* params, CzanExchangeData* data)
{
    auto* page = DYNAMIC_DOWNCAST(CUniPlusExportDlg, params);
    auto* project = dynamic_cast<CLvProject*>(data);
    return page && project && WriteUniPlusFile(page, project, 0) ? 1 : 0;
}

const bool g_registered = [] {
    CTravex::RegisterWriter(RUNTIME_CLASS(CItemListExportDlg), &WriteItemList);
    CTravex::RegisterWriter(RUNTIME_CLASS(CUniPlusExportDlg), &WriteUniPlus);
    return true;
}();

} // namespace
