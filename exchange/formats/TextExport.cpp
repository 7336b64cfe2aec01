// Item list and UniPlus V6 exports.
#include "exchange/formats/TextExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "afx/AfxFileSafe.h"
#include "afx/AfxGermanNumber.h"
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

namespace {

// The description as the lists give it: a formatted (RTF) one by its words, held in plain.
std::u16string_view PlainDescription(const CItemExchange& item, CString& plain)
{
    const std::u16string_view stored = item.Description.View();
    if (stored.substr(0, 5) != std::u16string_view(u"{\\rtf"))
        return stored;
    plain = RtfPlainText(item.Description);
    return plain.View();
}

// Where the lists go: the file's bytes in its code page, or the text before any code page.
struct CBytesOut
{
    std::string& out;
    UINT codePage;
    void Text(std::u16string_view text) { AppendToCodePage(codePage, text, out); }
    // The text with each CR LF as LF: converted whole, then closed up (CR and LF are their own bytes in every
    // page, and no other character gives them).
    void TextLf(std::u16string_view text)
    {
        const size_t start = out.size();
        AppendToCodePage(codePage, text, out);
        char* const first = out.data() + start;
        char* const last = out.data() + out.size();
        const char* cr = static_cast<const char*>(std::memchr(first, '\r', static_cast<size_t>(last - first)));
        if (!cr)
            return;
        // Each CR LF closes up by one byte; the bytes between them move as a block.
        char* o = out.data() + (cr - out.data());
        const char* i = cr;
        while (cr) {
            const bool pair = cr + 1 < last && cr[1] == '\n';
            const size_t run = static_cast<size_t>(cr - i) + (pair ? 0 : 1);
            std::memmove(o, i, run);
            o += run;
            i += run;
            if (pair) {
                *o++ = '\n';
                i += 2;
            }
            cr = i < last ? static_cast<const char*>(std::memchr(i, '\r', static_cast<size_t>(last - i))) : nullptr;
        }
        std::memmove(o, i, static_cast<size_t>(last - i));
        o += last - i;
        out.resize(static_cast<size_t>(o - out.data()));
    }
    void Ascii(const char* first, size_t n) { out.append(first, n); }
    void Reserve(size_t units) { out.reserve(units); }
};

struct CTextOut
{
    std::u16string& out;
    void Text(std::u16string_view text) { out += text; }
    void TextLf(std::u16string_view text)
    {
        for (size_t start = 0;;) {
            const size_t crlf = text.find(u"\r\n", start);
            if (crlf == std::u16string_view::npos) {
                out += text.substr(start);
                return;
            }
            out += text.substr(start, crlf - start);
            out += u'\n';
            start = crlf + 2;
        }
    }
    void Ascii(const char* first, size_t n) { out.append(first, first + n); }
    void Reserve(size_t units) { out.reserve(units); }
};

template <class Out>
void ItemList(const CString& currency, const CArray<const CItemExchange*>& items, Out&& out)
{
    // One unit of output per unit of the fields, and room for the numbers and separators: no growth on the way.
    size_t units = 128 + static_cast<size_t>(currency.GetLength());
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        units += static_cast<size_t>(item.Unit.GetLength() + item.Producer.GetLength() + item.ItemNo.GetLength() +
                                     item.Description.GetLength() + item.CostType.GetLength()) +
                 64;
    }
    out.Reserve(units);
    out.Text(TravexTranslate(u"Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/").View());
    out.Text(currency.View());
    out.Ascii("\r\n", 2);
    // Quantity TAB "Unit" TAB "Producer" TAB "ItemNo" TAB "Description" TAB "CostType" TAB EP, the description's
    // CR LF as LF; one pass over the items.
    const auto quoted = [&out](std::u16string_view value) {
        out.Ascii("\"", 1);
        out.Text(value);
        out.Ascii("\"\t", 2);
    };
    char number[kAfxGermanNumberMax];
    CString plain;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        out.Ascii(number, AfxGermanNumberChars(item.Quantity, 2, number));
        out.Ascii("\t", 1);
        quoted(item.Unit.View());
        quoted(item.Producer.View());
        quoted(item.ItemNo.View());
        out.Ascii("\"", 1);
        out.TextLf(PlainDescription(item, plain));
        out.Ascii("\"\t", 2);
        quoted(item.CostType.View());
        out.Ascii(number, AfxGermanNumberChars(item.EP, 2, number));
        out.Ascii("\r\n", 2);
    }
}

template <class Out>
void UniPlus(CLvProject& project, Out&& out)
{
    CArray<const CItemExchange*> items;
    CollectExchangeItems(&project, items);
    size_t units = 0;
    for (INT_PTR i = 0; i < items.GetSize(); ++i)
        units += static_cast<size_t>(items[i]->ItemNo.GetLength()) + 24;
    out.Reserve(units);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = *items[i];
        // The producer's first three characters right-aligned in three columns.
        const std::u16string_view producer = item.Producer.View().substr(0, 3);
        out.Ascii("   ", 3 - producer.size());
        out.Text(producer);
        out.Ascii("/", 1);
        out.Text(item.ItemNo.View());
        out.Ascii("\r\n", 2);
        // The quantity with three decimals and a point, as %0.3f gives it in the C locale.
        char quantity[kAfxGermanNumberMax];
        const char* end = quantity + AfxFixedChars(item.Quantity, 3, quantity);
        out.Ascii(quantity, static_cast<size_t>(end - quantity));
        out.Ascii("\r\n", 2);
    }
}

} // namespace

std::string BuildItemListBytes(const CString& currency, const CArray<const CItemExchange*>& items, UINT codePage)
{
    std::string bytes;
    ItemList(currency, items, CBytesOut{bytes, codePage});
    return bytes;
}

bool WriteItemListText(CItemListExportDlg* params, CzanExchangeData* items, int silent)
{
    CArray<const CItemExchange*> list;
    CollectExchangeItems(items, list);
    return WriteExportFile(params->FilePath, BuildItemListBytes(params->Text5, list, ExportCodePage(params->Flag)),
                           silent);
}

CString BuildUniPlusText(CLvProject& project)
{
    CString text;
    UniPlus(project, CTextOut{text.str()});
    return text;
}

std::string BuildUniPlusBytes(CLvProject& project, UINT codePage)
{
    std::string bytes;
    UniPlus(project, CBytesOut{bytes, codePage});
    return bytes;
}

bool WriteUniPlusFile(CUniPlusExportDlg* params, CLvProject* project, int silent)
{
    project->Root.CheckStructure();
    return WriteExportFile(params->FilePath, BuildUniPlusBytes(*project, ExportCodePage(params->Flag)), silent);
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
