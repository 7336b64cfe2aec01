// A text dump of an exchange-record tree as the GAEB reader builds it.
#include "exchange/formats/GaebDump.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "afx/AfxException.h"
#include "afx/AfxUtf8.h"

namespace {

// The number without its leading zeros, appended.
void AppendStripped(std::u16string& out, std::u16string_view number)
{
    size_t i = 0;
    while (i + 1 < number.size() && number[i] == u'0' && number[i + 1] >= u'0' && number[i + 1] <= u'9')
        ++i;
    out.append(number.substr(i));
}

// GaebDumpNumber appended; false (nothing appended) for a value that to_chars does not write.
bool AppendNumber(std::u16string& out, double value)
{
    const double rounded = std::round(value * 1000) / 1000;
    if (!std::isfinite(rounded))
        return false;
    char buffer[400];
    // As printf's "%.3f" writes it (exactly rounded), without its cost.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 3);
    if (r.ec != std::errc())
        return false;
    // Trailing zeros and a bare point dropped; "-0" is "0".
    const int n = static_cast<int>(r.ptr - buffer);
    int length = n;
    if (std::memchr(buffer, '.', static_cast<size_t>(n)))
        while (length > 0 && (buffer[length - 1] == '0' || buffer[length - 1] == '.'))
            if (buffer[--length] == '.')
                break;
    if (length == 2 && buffer[0] == '-' && buffer[1] == '0')
        out += u'0';
    else
        out.append(buffer, buffer + length);
    return true;
}

void AppendDumpNumber(std::u16string& out, double value)
{
    if (!AppendNumber(out, value))
        out += GaebDumpNumber(value).str();
}

// The OZ a node shows, from the OZ the node above it hands down.
CString NodeOz(const CLvStructure& node, const CString& above)
{
    CString oz = above;
    if (node.Level == 1) {
        oz = GaebStripZeros(node.Number);
    } else if (node.Level > 1) {
        if (!oz.IsEmpty())
            oz += u'.';
        AppendStripped(oz.str(), node.Number.str());
    }
    return oz;
}

// The OZ a node hands down to its items and the nodes below it: a lot's number is not part of it.
CString BelowOz(const CLvStructure& node, const CString& oz)
{
    return node.Level <= 1 ? CString() : oz;
}

void AppendNodeLine(std::u16string& text, const CLvStructure& node, const CString& oz)
{
    text.append(u"NODE\t");
    text += oz.str();
    text += u'\t';
    char level[24];
    const std::to_chars_result r = std::to_chars(level, level + sizeof level, static_cast<long>(node.Level));
    text.append(level, r.ptr);
    text += u'\t';
    text += node.Name.str();
    text += u'\n';
}

void AppendItemLine(std::u16string& text, const CString& below, const CItemExchange& item)
{
    text.append(u"ITEM\t");
    text += below.str();
    if (!item.Position.IsEmpty()) {
        if (!below.IsEmpty())
            text += u'.';
        AppendStripped(text, item.Position.str());
    }
    text += u'\t';
    text += item.Action.str();
    text += u'\t';
    AppendDumpNumber(text, item.Quantity);
    text += u'\t';
    text += item.Unit.str();
    text += u'\t';
    if (item.Offered)
        AppendDumpNumber(text, item.EP);
    text += u'\t';
    if (item.Offered)
        AppendDumpNumber(text, item.GP);
    text += u'\t';
    const std::u16string& description = item.Description.str();
    text.append(description, 0, description.find_first_of(u"\r\n"));
    text += u'\n';
}

void DumpNode(const CLvStructure& node, const CString& path, CString& line,
              const std::function<void(const CString&)>& write)
{
    const CString oz = NodeOz(node, path);
    std::u16string& text = line.str();
    if (node.Level >= 1) {
        text.clear();
        AppendNodeLine(text, node, oz);
        write(line);
    }
    const CString below = BelowOz(node, oz);
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        text.clear();
        AppendItemLine(text, below, node.Items[i]);
        write(line);
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        DumpNode(node.Children[i], below, line, write);
}

} // namespace

CString GaebStripZeros(const CString& number)
{
    std::u16string out;
    AppendStripped(out, number.str());
    return CString(std::move(out));
}

CString GaebDumpNumber(double value)
{
    std::u16string out;
    if (AppendNumber(out, value))
        return CString(std::move(out));
    CString s;
    s.Format(u"%.3f", std::round(value * 1000) / 1000);
    while (s.Find(u'.') >= 0 && (s.Right(1) == u"0" || s.Right(1) == u"."))
        s = s.Left(s.GetLength() - 1);
    if (s == u"-0")
        s = u"0";
    return s;
}

void GaebDumpTree(const CLvProject& project, int phase, const std::function<void(const CString&)>& write)
{
    CString line;
    line.Format(u"PROJECT\t%s\t%d\n", project.Name, phase);
    write(line);
    DumpNode(project.Root, CString(), line, write);
}

CString GaebDumpTree(const CLvProject& project, int phase)
{
    CString out;
    GaebDumpTree(project, phase, [&out](const CString& line) { out += line; });
    return out;
}

// ---------------------------------------------------------------------------------------------------------------

void CGaebDumpLines::Add(const CLvStructure& node, const CItemExchange& item)
{
    // Where the node stands: the index of each node among its siblings, from the root down. The reader only
    // appends nodes, so the place stays the node's while the nodes move in memory as their arrays grow.
    m_path.clear();
    for (const CLvStructure* n = &node; n->Parent; n = n->Parent) {
        const CArrayEx<CLvStructure>& siblings = n->Parent->Children;
        const auto at = reinterpret_cast<std::uintptr_t>(n);
        const auto first = reinterpret_cast<std::uintptr_t>(siblings.GetData());
        const INT_PTR index = at >= first ? static_cast<INT_PTR>((at - first) / sizeof(CLvStructure)) : -1;
        if (index < 0 || index >= siblings.GetSize() || &siblings[index] != n)
            AfxThrowInvalidArgException(); // a node outside the tree it names as its own
        m_path.push_back(index);
    }
    if (!m_pLast || m_path != m_lastPath) {
        m_pLast = &m_lines[std::vector<INT_PTR>(m_path.rbegin(), m_path.rend())];
        m_lastPath = m_path;
        // The OZ the node hands down, as the dump of the whole tree makes it from the root down.
        std::vector<const CLvStructure*> chain;
        for (const CLvStructure* n = &node; n; n = n->Parent)
            chain.push_back(n);
        m_below = CString();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            m_below = BelowOz(**it, NodeOz(**it, m_below));
    }
    m_text.clear();
    AppendItemLine(m_text, m_below, item);
    AfxAppendUtf8(*m_pLast, m_text);
}

void CGaebDumpLines::Write(const CLvProject& project, int phase,
                           const std::function<void(std::string_view utf8)>& write) const
{
    CString line;
    line.Format(u"PROJECT\t%s\t%d\n", project.Name, phase);
    std::string utf8;
    AfxAppendUtf8(utf8, line.str());
    write(utf8);
    std::vector<INT_PTR> path;
    WriteNode(project.Root, CString(), path, write);
}

void CGaebDumpLines::WriteNode(const CLvStructure& node, const CString& above, std::vector<INT_PTR>& path,
                               const std::function<void(std::string_view utf8)>& write) const
{
    const CString oz = NodeOz(node, above);
    std::string utf8;
    std::u16string text;
    if (node.Level >= 1) {
        AppendNodeLine(text, node, oz);
        AfxAppendUtf8(utf8, text);
        write(utf8);
    }
    const CString below = BelowOz(node, oz);
    // Items the tree holds come first, as in the dump of the whole tree; those handed over are the node's too.
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        text.clear();
        utf8.clear();
        AppendItemLine(text, below, node.Items[i]);
        AfxAppendUtf8(utf8, text);
        write(utf8);
    }
    const auto it = m_lines.find(path);
    if (it != m_lines.end())
        write(it->second);
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i) {
        path.push_back(i);
        WriteNode(node.Children[i], below, path, write);
        path.pop_back();
    }
}
