// Item list and UniPlus V6 exports.
#include "exchange/formats/TextExport.h"

#include <cerrno>
#include <charconv>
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
    // Quantity TAB "Unit" TAB "Producer" TAB "ItemNo" TAB "Description" TAB "CostType" TAB EP, the description's
    // CR LF as LF; appended in place, one pass over the items.
    std::u16string& out = text.str();
    const auto quoted = [&out](std::u16string_view value) {
        out += u'"';
        out += value;
        out += u"\"\t";
    };
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        out += FormatNumber(item.Quantity, 2).View();
        out += u'\t';
        quoted(item.Unit.View());
        quoted(item.Producer.View());
        quoted(item.ItemNo.View());
        // A formatted (RTF) description goes out by its words.
        const bool formatted = IsRtfText(item.Description);
        const CString plain = formatted ? RtfPlainText(item.Description) : CString();
        const std::u16string_view description = formatted ? plain.View() : item.Description.View();
        out += u'"';
        for (size_t start = 0;;) {
            const size_t crlf = description.find(u"\r\n", start);
            if (crlf == std::u16string_view::npos) {
                out += description.substr(start);
                break;
            }
            out += description.substr(start, crlf - start);
            out += u'\n';
            start = crlf + 2;
        }
        out += u"\"\t";
        quoted(item.CostType.View());
        out += FormatNumber(item.EP, 2).View();
        out += u"\r\n";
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
    std::u16string& out = text.str();
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        // The producer's first three characters right-aligned in three columns.
        const std::u16string_view producer = item.Producer.View().substr(0, 3);
        out.append(3 - producer.size(), u' ');
        out += producer;
        out += u'/';
        out += item.ItemNo.View();
        out += u"\r\n";
        // The quantity with three decimals and a point, as %0.3f gives it in the C locale.
        char quantity[420];
        const std::to_chars_result r = std::to_chars(quantity, quantity + sizeof quantity, item.Quantity,
                                                     std::chars_format::fixed, 3);
        const char* end = r.ec == std::errc()
                              ? r.ptr
                              : quantity + std::snprintf(quantity, sizeof quantity, "%0.3f", item.Quantity);
        for (const char* c = quantity; c < end; ++c)
            out += *c == ',' ? u'.' : static_cast<char16_t>(*c);
        out += u"\r\n";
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
