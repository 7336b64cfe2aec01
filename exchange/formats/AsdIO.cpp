// ASD import into a new LV and the order-list export as ASD.
#include "exchange/formats/AsdIO.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "afx/AfxFileSafe.h"
#include "exchange/formats/ExportBytes.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "hollix/AsdFormat.h"
#include "hollix/DllModule.h"
#include "hollix/StrUtil.h"
#include "hollix/TreeNode.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

// Header field indices of the three addresses: the project's own (list entry 5, no name), the client's
// representative (1) and the project manager (0).
constexpr int kAddr5First = 4;
// An address with name takes eight header fields and one without takes six: address 5 fills 4 to 9
// and address 1 fills 10 to 17, so address 0 starts right after, at 18, and ends at 25.
constexpr int kAddr1First = 10;
constexpr int kAddr0First = 18;

// Reads the address fields in a fixed order starting at first; AddressToHeader writes the same
// order, so an address that is read and written back lands on the same indices.
void HeaderToAddress(const CAsdFormat& asd, int first, bool withName, CAdressExchange& a)
{
    int i = first;
    if (withName) {
        a.Name = asd.GetHeaderField(i++);
        a.Name2 = asd.GetHeaderField(i++);
    }
    a.Street = asd.GetHeaderField(i++);
    a.State = asd.GetHeaderField(i++);
    a.Zip = asd.GetHeaderField(i++);
    a.City = asd.GetHeaderField(i++);
    a.Phone = asd.GetHeaderField(i++);
    a.Fax = asd.GetHeaderField(i++);
}

void AddressToHeader(const CAdressExchange& a, int first, bool withName, CAsdFormat& asd)
{
    int i = first;
    if (withName) {
        asd.SetHeaderField(i++, a.Name);
        asd.SetHeaderField(i++, a.Name2);
    }
    asd.SetHeaderField(i++, a.Street);
    asd.SetHeaderField(i++, a.State);
    asd.SetHeaderField(i++, a.Zip);
    asd.SetHeaderField(i++, a.City);
    asd.SetHeaderField(i++, a.Phone);
    asd.SetHeaderField(i++, a.Fax);
}

CLvStructure NewNode(int level, const CString& name, int order)
{
    CLvStructure node;
    node.Level = level;
    node.Name = name;
    node.Order = order;
    return node;
}

// Turns each leaf of a positions node into an item of title; leaves that Asd::GetItem cannot read
// are skipped, so the title may get fewer items than there are leaves.
void AddPositions(const CNode* positions, CLvStructure& title, int shortText)
{
    const auto& mapping = AsdIO::ProducerMapping();
    for (int i = 0; i < positions->GetLeafCount(); ++i) {
        tAsdItem record;
        if (!Asd::GetItem(positions->GetLeaf(i), record))
            continue;
        CItemExchange item;
        item.Position = record.strPosition;
        item.Quantity = record.dQuantity;
        item.Producer = record.strProducer;
        // A producer found as a key of the loaded mapping is replaced by its mapped name; other
        // producers stay as read.
        const auto mapped = mapping.find(record.strProducer);
        if (mapped != mapping.end())
            item.Producer = mapped->second;
        item.ItemNo = record.strItemNo;
        item.Description = record.strText;
        item.Unit = record.strUnit;
        // Any nonzero alternative marks the item with action "A"; a "U" marker below overwrites
        // it.
        if (record.nAlternative != 0)
            item.Action = u"A";
        // A nonzero shortText gives every item the short text type, and zero gives the long one.
        item.TextType = GetTextTypeAbbr(shortText ? CItemWork::TT_SHORT : CItemWork::TT_LONG);
        // A "U" item gets OverPositionId 1, and the item added just before it is set to -1 if its
        // OverPositionId is still 0; in a run of "U" items, only the item before the first one
        // changes.
        if (record.strMarker == u"U") {
            item.Action = u"U";
            item.OverPositionId = 1;
            const INT_PTR n = title.Items.GetSize();
            if (n > 0 && title.Items[n - 1].OverPositionId == 0)
                title.Items[n - 1].OverPositionId = -1;
        }
        title.Items.Add(std::move(item));
    }
}

// The quantity as the format writes it, the shortest text that reads back as the value (std::to_chars). A whole
// number of tenths below 100,000 is written from its digits: fixed notation is the shorter there, and a decimal
// of so few digits is the only one that reads back as the value.
char* PutQuantity(char* o, double value)
{
    // Zero, and magnitudes of 100,000 or more, go straight to std::to_chars.
    if (value != 0 && std::fabs(value) < 1e5) {
        // Rounded half away from zero; where this and llround differ (a hair from a half) neither is a tenth of
        // the value.
        const double scaled = value * 10;
        // Example: 12.5 gives scaled 125 and tenths 125, and 125 / 10 equals 12.5, so the text is
        // built from digits as "12.5"; 3.0 gives tenths 30 and is written "3", with no decimal.
        const long long tenths = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
        if (static_cast<double>(tenths) / 10 == value) {
            if (tenths < 0)
                *o++ = '-';
            const unsigned long long a = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
            // The whole digits (at most five) from the right, straight to their place.
            unsigned whole = static_cast<unsigned>(a / 10);
            // Below 100,000 the whole part has at most five digits, so count picks the width and
            // the loop fills the digits from right to left.
            const int count = whole < 10 ? 1 : whole < 100 ? 2 : whole < 1000 ? 3 : whole < 10000 ? 4 : 5;
            char* const end = o + count;
            for (char* d = end; d > o; whole /= 10)
                *--d = static_cast<char>('0' + whole % 10);
            o = end;
            if (a % 10) {
                *o++ = '.';
                *o++ = static_cast<char>('0' + a % 10);
            }
            return o;
        }
    }
    // The 64-byte bound assumes the caller reserved that much room; if to_chars fails, a single
    // '0' is written so the field is never empty.
    const auto [end, ec] = std::to_chars(o, o + 64, value);
    if (ec == std::errc())
        return end;
    *o = '0';
    return o + 1;
}

} // namespace

std::map<CString, CString>& AsdIO::ProducerMapping()
{
    // One map per process, shared by all imports; it is created on first use and kept afterwards.
    static std::map<CString, CString> mapping;
    return mapping;
}

std::vector<CString>& AsdIO::LastProblems()
{
    // Replaced on each ReadFromFile with the problems of the file it read, whether the read
    // succeeded or not.
    static std::vector<CString> problems;
    return problems;
}

void AsdIO::LoadProducerMapping(const CString& path)
{
    CStringArray lines;
    // Lines are read as code page 1252; a file that cannot be read leaves the mapping as it was.
    if (!zanStrUtil::readStringlistFromFile(path, lines, 1252))
        return;
    auto& mapping = ProducerMapping();
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const CString& line = lines[i];
        // Only lines with an '=' count; key and value are trimmed, a pair with either part empty
        // is skipped, and a later line with the same key overwrites an earlier one.
        const int eq = line.Find(u'=');
        if (eq < 0)
            continue;
        CString key = line.Left(eq);
        CString value = line.Mid(eq + 1);
        key.Trim();
        value.Trim();
        if (!key.IsEmpty() && !value.IsEmpty())
            mapping[key] = value;
    }
    // A key "from" is removed after loading, whichever line set it.
    mapping.erase(CString(u"from"));
}

int AsdIO::BuildProject(const CAsdFormat& asd, CLvProject*& project, int topLevel, int shortText)
{
    auto p = std::make_unique<CLvProject>();
    p->Root.Level = 0;
    p->Addresses.RemoveAll();
    // Six slots because indices 0, 1 and 5 are filled below; the other slots stay empty.
    p->Addresses.SetSize(6);

    p->ProjectNo = asd.GetHeaderField(0);
    const CString date = asd.GetHeaderField(1);
    // A date text that does not parse leaves p->Date at its default.
    if (!date.IsEmpty()) {
        COleDateTime parsed;
        if (parsed.ParseDateTime(date, VAR_DATEVALUEONLY))
            p->Date = parsed;
    }
    p->Name = asd.GetHeaderField(2);
    HeaderToAddress(asd, kAddr5First, false, p->Addresses[5]);
    HeaderToAddress(asd, kAddr1First, true, p->Addresses[1]);
    HeaderToAddress(asd, kAddr0First, true, p->Addresses[0]);

    // topLevel is clamped to 1..3 and decides the top of the tree: 1 keeps lots, trades and
    // titles, 2 puts trades at the root and drops the lots, and 3 puts titles at the root.
    const int level = topLevel < 1 ? 1 : topLevel > 3 ? 3 : topLevel;
    int losOrder = 0;
    int tradeOrder = 0;
    int titleOrder = 0;
    for (const auto& losNode : asd.GetBatchNodes()) {
        CLvStructure los = NewNode(1, Asd::GetName(losNode.get()), ++losOrder);
        // The order counters restart only under a parent that is kept. At level 1 trades count per
        // lot, at level 2 titles count per trade, and at level 3 titles count on through the whole
        // file, so two trades with three titles each give titles 1 to 6.
        if (level == 1)
            tradeOrder = 0;
        for (int g = 0; g < losNode->GetChildCount(); ++g) {
            const CNode* tradeNode = losNode->GetChild(g);
            CLvStructure trade = NewNode(2, Asd::GetName(tradeNode), ++tradeOrder);
            if (level <= 2)
                titleOrder = 0;
            for (int t = 0; t < tradeNode->GetChildCount(); ++t) {
                const CNode* titleNode = tradeNode->GetChild(t);
                CLvStructure title = NewNode(3, Asd::GetName(titleNode), ++titleOrder);
                for (int k = 0; k < titleNode->GetChildCount(); ++k)
                    AddPositions(titleNode->GetChild(k), title, shortText);
                (level == 3 ? p->Root.Children : trade.Children).Add(std::move(title));
            }
            if (level == 2)
                p->Root.Children.Add(std::move(trade));
            else if (level == 1)
                los.Children.Add(std::move(trade));
        }
        if (level == 1)
            p->Root.Children.Add(std::move(los));
    }
    p->Root.CheckStructure();
    // The unique_ptr holds the tree until here, so a throw above leaves nothing behind; from here
    // the caller owns the tree and must delete it.
    project = p.release();
    return 1;
}

CString AsdIO::UserMappingFile()
{
    return GetTenvaroHome() + u"/Asd/asdmapping.ini";
}

CString AsdIO::MappingFile()
{
    const CString own = UserMappingFile();
    // The user's own mapping file wins; otherwise the one under the layout base folder is used.
    return PathExists(own) ? own : CDllModule().Get(DllModule::LayoutBase) + u"Asd/asdmapping.ini";
}

int AsdIO::ReadFromFile(const CString& path, CLvProject*& project, int topLevel, int shortText, int silent)
{
    project = nullptr;
    // The mapping is loaded only while it is empty, so a mapping file that yields no pairs is read
    // again on each import.
    if (ProducerMapping().empty())
        LoadProducerMapping(MappingFile());
    CAsdFormat asd;
    const bool read = asd.ReadFromFile(path);
    LastProblems() = asd.GetProblems();
    if (!read) {
        if (!silent) {
            CString text;
            text.Format(TravexTranslate(u"Datei\n\n'%s'\n\nkonnte nicht geöffnet werden."), path);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
        }
        // project stays null when the file could not be read.
        return 0;
    }
    return BuildProject(asd, project, topLevel, shortText);
}

void WriteAsdHeader(const CLvProject& project, CAsdFormat& asd)
{
    asd.SetHeaderField(0, project.ProjectNo);
    // A date is written only when it is valid; otherwise header field 1 is left unset.
    if (project.Date.GetStatus() == COleDateTime::valid)
        asd.SetHeaderField(1, project.Date.Format(VAR_DATEVALUEONLY));
    asd.SetHeaderField(2, project.Name);
    // The size checks keep a project with fewer than six addresses from being indexed past its
    // end.
    if (project.Addresses.GetSize() > 5)
        AddressToHeader(project.Addresses[5], kAddr5First, false, asd);
    if (project.Addresses.GetSize() > 1)
        AddressToHeader(project.Addresses[1], kAddr1First, true, asd);
    if (project.Addresses.GetSize() > 0)
        AddressToHeader(project.Addresses[0], kAddr0First, true, asd);
}

// Adds a POSITIONEN child to titleNode with one leaf per item, filled through Asd::SetItem; here
// every description goes through RtfPlainText.
void WriteOrderListPositions(const CLvStructure& title, CNode* titleNode)
{
    CNode* positions = titleNode->AddChild(u"POSITIONEN");
    for (INT_PTR i = 0; i < title.Items.GetSize(); ++i) {
        const CItemExchange& item = title.Items[i];
        const char16_t kind = GetFirstChar(item.Action);
        tAsdItem record;
        record.strPosition = item.Position;
        record.dQuantity = item.Quantity;
        record.strProducer = item.Producer;
        record.strItemNo = item.ItemNo;
        record.nAlternative = kind == u'A' ? 1 : 0;
        record.strText = RtfPlainText(item.Description);
        record.strUnit = item.Unit;
        record.strMarker = kind == u'U' ? CString(u"U") : CString();
        Asd::SetItem(positions->AddLeaf(CString()), record);
    }
}

bool BuildOrderListNodes(const CLvProject& project, std::vector<std::unique_ptr<CNode>>& nodes)
{
    auto los = std::make_unique<CNode>(u"LOS");
    los->AddLeaf(u"Name");
    CNode* trade = los->AddChild(u"GEWERK");
    trade->AddLeaf(u"Name");
    CNode* title = trade->AddChild(u"TITEL");
    if (project.Root.Level != 0)
        return true; // nothing to list: the file carries the header alone
    // The list must be the root's first child and must be a title at level 3; anything else makes
    // the build fail.
    if (project.Root.Children.GetSize() == 0 || project.Root.Children[0].Level != 3)
        return false;
    const CLvStructure& list = project.Root.Children[0];
    title->AddLeaf(u"Name", list.Name);
    WriteOrderListPositions(list, title);
    nodes.push_back(std::move(los));
    return true;
}

std::string BuildOrderListBytes(const CLvProject& project)
{
    // The header through the format; the nodes as BuildOrderListNodes makes them, written straight as lines.
    CAsdFormat asd;
    WriteAsdHeader(project, asd);
    std::string out = asd.WriteToBytes();
    // These are the same conditions BuildOrderListNodes checks, but here a root whose first child
    // is not a title also gives the header alone instead of a failure.
    if (project.Root.Level != 0 || project.Root.Children.GetSize() == 0 || project.Root.Children[0].Level != 3)
        return out; // nothing to list: the file carries the header alone
    const CLvStructure& list = project.Root.Children[0];
    // This opens four nodes, LOS, GEWERK, TITEL and POSITIONEN, each closed by one of the four "E"
    // lines at the end; the first two Name leaves get no value.
    out += "N\tLOS\r\nL\tName\r\nN\tGEWERK\r\nL\tName\r\nN\tTITEL\r\nL\tName\t";
    TreeText::AppendEscapedUtf8(out, list.Name.View());
    out += "\r\nN\tPOSITIONEN\r\n";
    const size_t total = static_cast<size_t>(list.Items.GetSize());
    {
        // The writer starts with room for 160 bytes per item plus 32.
        exportbytes::CBytes bytes(out, total * 160 + 32);
        CString plain;
        for (size_t i = 0; i < total; ++i) {
            // The fields of an item some lines ahead, and the texts of a nearer one, asked for before their use:
            // the items of a large list lie far apart.
            if (i + 8 < total) {
                const CItemExchange& ahead = list.Items[static_cast<INT_PTR>(i + 8)];
                for (const char* p = reinterpret_cast<const char*>(&ahead.Quantity);
                     p <= reinterpret_cast<const char*>(&ahead.ItemNo + 1); p += 64)
                    __builtin_prefetch(p);
            }
            if (i + 4 < total) {
                const CItemExchange& ahead = list.Items[static_cast<INT_PTR>(i + 4)];
                const char* text = reinterpret_cast<const char*>(ahead.Description.View().data());
                __builtin_prefetch(text);
                __builtin_prefetch(text + 64);
                __builtin_prefetch(text + 128);
                __builtin_prefetch(ahead.Producer.View().data());
                __builtin_prefetch(ahead.ItemNo.View().data());
            }
            // Position, quantity, producer, item number, alternative (0/1), plain text, unit, "U" for a
            // sub-position.
            const CItemExchange& item = list.Items[static_cast<INT_PTR>(i)];
            const char16_t kind = GetFirstChar(item.Action);
            const std::u16string_view stored = item.Description.View();
            // Only descriptions starting with "{\rtf" go through RtfPlainText; all others are
            // written as stored.
            const bool formatted = stored.substr(0, 5) == std::u16string_view(u"{\\rtf");
            if (formatted)
                plain = RtfPlainText(item.Description);
            const std::u16string_view text = formatted ? plain.View() : stored;
            const std::u16string_view position = item.Position.View();
            const std::u16string_view producer = item.Producer.View();
            const std::u16string_view itemNo = item.ItemNo.View();
            const std::u16string_view unit = item.Unit.View();
            // The request counts three bytes per UTF-16 unit of the five texts, plus 96 for the
            // tabs, markers and quantity.
            char* o = bytes.Room(
                3 * (position.size() + producer.size() + itemNo.size() + text.size() + unit.size()) + 96, i, total);
            o = exportbytes::PutAscii(o, "L\t\t"); // a leaf without a name
            o = TreeText::PutEscapedUtf8(o, position);
            *o++ = '\t';
            o = PutQuantity(o, item.Quantity);
            *o++ = '\t';
            o = TreeText::PutEscapedUtf8(o, producer);
            *o++ = '\t';
            o = TreeText::PutEscapedUtf8(o, itemNo);
            // The alternative field is 1 for action "A" and 0 for every other action.
            o = exportbytes::PutAscii(o, kind == u'A' ? "\t1\t" : "\t0\t");
            o = TreeText::PutEscapedUtf8(o, text);
            *o++ = '\t';
            o = TreeText::PutEscapedUtf8(o, unit);
            o = kind == u'U' ? exportbytes::PutAscii(o, "\tU\r\n") : exportbytes::PutAscii(o, "\t\r\n");
            bytes.Done(o);
        }
    }
    // Closes POSITIONEN, TITEL, GEWERK and LOS, in that order.
    out += "E\r\nE\r\nE\r\nE\r\n";
    return out;
}

int WriteOrderListAsd(const CString& path, CzanExchangeData* data, int quiet)
{
    // Anything that is not a CLvProject, null included, is treated as an empty list.
    auto* project = data && data->IsKindOf(RUNTIME_CLASS(CLvProject)) ? static_cast<CLvProject*>(data) : nullptr;
    if (!project || project->Root.Children.GetSize() == 0) {
        // An order list always has its title; without one there is nothing a receiver could read.
        if (!quiet)
            PromptMessageBox(TravexTranslate(u"Die Bestellungsliste enthält keine Positionen."), MB_OK | MB_ICONWARNING);
        return 0;
    }
    // A nonzero result is the error number of the failed write.
    if (const int err = AfxReplaceFile(MapWindowsPath(path).ToUtf8(), BuildOrderListBytes(*project))) {
        errno = err; // the cause, for the caller
        // A file that was not written is never reported as written, quiet or not.
        if (quiet)
            return 0;
        CString text;
        text.Format(TravexTranslate(u"Die Datei\n%s\nkonnte nicht angelegt werden."), path);
        text += u"\n" + AfxWriteErrorText(MapWindowsPath(path).ToUtf8(), err);
        PromptMessageBox(text, MB_OK | MB_ICONWARNING);
        return 0;
    }
    return 1;
}

namespace {

int ReadAsd(CzanExchangeParams* params, CLvProject** tree)
{
    // The cast relies on the registration below, which pairs this reader with CAsdImportDlg.
    auto* page = static_cast<CAsdImportDlg*>(params);
    CLvProject* project = nullptr;
    const int done = AsdIO::ReadFromFile(page->FilePath, project, page->GetStructureLevel(), page->m_nShortText);
    *tree = project;
    return done;
}

int WriteOrderList(CzanExchangeParams* params, CzanExchangeData* data)
{
    return WriteOrderListAsd(params->FilePath, data, 0);
}

// Runs once, when this file's static objects are initialized, and registers the ASD reader and the
// order-list writer with CTravex.
const bool g_registered = [] {
    CTravex::RegisterReader(RUNTIME_CLASS(CAsdImportDlg), &ReadAsd);
    CTravex::RegisterWriter(RUNTIME_CLASS(COrderListExportDlg), &WriteOrderList);
    return true;
}();

} // namespace
