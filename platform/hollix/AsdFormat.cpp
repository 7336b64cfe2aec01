// ASD exchange files: reading and writing the header fields and the node tree.
#include "hollix/AsdFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "hollix/StrUtil.h"
#include "hollix/ZanStrUtil.h"
#include "win32/PathUtil.h"

namespace {

constexpr char16_t kTab = u'\t';
// The first line of every ASD file.
const char16_t* const kMagic = u"ASD";

// Undoes the escapes of a field: \\ \t \n \r; any other backslash stays as it is.
CString Unescape(std::u16string_view field)
{
    CString out;
    for (size_t i = 0; i < field.size(); ++i) {
        char16_t c = field[i];
        if (c == u'\\' && i + 1 < field.size()) {
            const char16_t n = field[i + 1];
            const char16_t mapped = n == u'\\' ? u'\\' : n == u't' ? u'\t' : n == u'n' ? u'\n' : n == u'r' ? u'\r' : 0;
            if (mapped) {
                out += mapped;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

CString Escape(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::u16string_view> SplitTabs(std::u16string_view line)
{
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(kTab, start);
        if (tab == std::u16string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// A whole decimal number in the C form ("12", "-0.5", "1e3"), blanks around it allowed.
bool ParseDouble(const CString& text, double& value)
{
    CString t = text;
    t.Trim();
    const std::string s = t.ToUtf8();
    if (s.empty())
        return false;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ParseInt(const CString& text, int& value)
{
    CString t = text;
    t.Trim();
    const std::string s = t.ToUtf8();
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return false;
    value = v;
    return true;
}

CString FormatDouble(double value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? CString(std::string(buf, end)) : CString(u"0");
}

void WriteNode(const CNode& node, CString& out)
{
    out += u"N\t" + Escape(node.GetName()) + u"\r\n";
    for (int i = 0; i < node.GetLeafCount(); ++i) {
        const CLeaf* leaf = node.GetLeaf(i);
        out += u"L\t" + Escape(leaf->GetName());
        for (const CString& v : leaf->GetValues())
            out += u"\t" + Escape(v);
        out += u"\r\n";
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        WriteNode(*node.GetChild(i), out);
    out += u"E\r\n";
}

} // namespace

void CAsdFormat::Clear()
{
    m_header.clear();
    m_headerSet.clear();
    m_nodes.clear();
    m_problems.clear();
}

CString CAsdFormat::GetHeaderField(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_header.size()))
        return CString();
    return m_header[static_cast<size_t>(index)];
}

void CAsdFormat::SetHeaderField(int index, const CString& value)
{
    if (index < 0 || index > MaxHeaderIndex)
        return;
    if (index >= static_cast<int>(m_header.size())) {
        m_header.resize(static_cast<size_t>(index) + 1);
        m_headerSet.resize(static_cast<size_t>(index) + 1, false);
    }
    m_header[static_cast<size_t>(index)] = value;
    m_headerSet[static_cast<size_t>(index)] = true;
}

void CAsdFormat::SetBatchNodes(std::vector<std::unique_ptr<CNode>> nodes)
{
    m_nodes = std::move(nodes);
}

bool CAsdFormat::ReadFromFile(const CString& path)
{
    Clear();
    std::ifstream in(MapWindowsPath(path).ToUtf8(), std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return ReadFromBytes(bytes);
}

bool CAsdFormat::ReadFromBytes(std::string_view bytes)
{
    Clear();
    // Our files are UTF-8; a file whose bytes are not UTF-8 was written in the Windows code page.
    const CString text = zanStrUtil::DecodeText(bytes, zanStrUtil::DetectEncoding(bytes, 1252));
    std::vector<CString> lines;
    zanStrUtil::SplitLines(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), lines);

    size_t first = 0;
    while (first < lines.size() && lines[first].IsEmpty())
        ++first;
    if (first == lines.size())
        return false;
    {
        const std::u16string_view head(lines[first].GetString(), static_cast<size_t>(lines[first].GetLength()));
        const auto parts = SplitTabs(head);
        if (parts.empty() || parts[0] != std::u16string_view(kMagic))
            return false;
    }

    auto problem = [this](size_t line, const char16_t* cause) {
        m_problems.push_back(CString::Formatted(u"Zeile %d: %s", static_cast<int>(line + 1), CString(cause)));
    };

    std::vector<CNode*> open;   // the open nodes, innermost last
    int skippedDepth = 0;       // nodes opened beyond MaxDepth, skipped with their content
    for (size_t n = first + 1; n < lines.size(); ++n) {
        const CString& line = lines[n];
        if (line.IsEmpty())
            continue;
        const auto parts = SplitTabs(std::u16string_view(line.GetString(), static_cast<size_t>(line.GetLength())));
        const std::u16string_view kind = parts[0];
        if (kind == u"N") {
            if (skippedDepth > 0 || static_cast<int>(open.size()) >= MaxDepth) {
                if (skippedDepth == 0)
                    problem(n, u"Knoten zu tief verschachtelt, übergangen");
                ++skippedDepth;
                continue;
            }
            const CString name = parts.size() > 1 ? Unescape(parts[1]) : CString();
            if (open.empty()) {
                m_nodes.push_back(std::make_unique<CNode>(name));
                open.push_back(m_nodes.back().get());
            } else {
                open.push_back(open.back()->AddChild(name));
            }
        } else if (kind == u"E") {
            if (skippedDepth > 0)
                --skippedDepth;
            else if (open.empty())
                problem(n, u"Knotenende ohne Knoten");
            else
                open.pop_back();
        } else if (kind == u"L") {
            if (skippedDepth > 0)
                continue;
            if (open.empty()) {
                problem(n, u"Blatt außerhalb eines Knotens");
                continue;
            }
            CLeaf* leaf = open.back()->AddLeaf(parts.size() > 1 ? Unescape(parts[1]) : CString());
            for (size_t i = 2; i < parts.size(); ++i)
                leaf->AddValue(Unescape(parts[i]));
        } else if (kind == u"H") {
            int index = -1;
            if (parts.size() < 2 || !ParseInt(Unescape(parts[1]), index) || index < 0 || index > MaxHeaderIndex) {
                problem(n, u"Kopffeld ohne gültige Nummer");
                continue;
            }
            SetHeaderField(index, parts.size() > 2 ? Unescape(parts[2]) : CString());
        } else {
            problem(n, u"unbekannte Satzart");
        }
    }
    if (!open.empty() || skippedDepth > 0)
        problem(lines.size() - 1, u"Dateiende vor dem Knotenende");
    return true;
}

std::string CAsdFormat::WriteToBytes() const
{
    CString out = CString(kMagic) + u"\t1\r\n";
    for (size_t i = 0; i < m_header.size(); ++i)
        if (m_headerSet[i])
            out += CString::Formatted(u"H\t%d\t", static_cast<int>(i)) + Escape(m_header[i]) + u"\r\n";
    for (const auto& node : m_nodes)
        WriteNode(*node, out);
    return out.ToUtf8();
}

bool CAsdFormat::WriteToFile(const CString& path) const
{
    const std::string bytes = WriteToBytes();
    return zanStrUtil::writeStringBufferToFile(path, CString::FromUtf8(bytes), 65001);
}

namespace Asd {

CString GetName(const CNode* node)
{
    const CLeaf* leaf = node ? node->FindLeaf(u"Name") : nullptr;
    return leaf ? leaf->GetOnlyValue() : CString();
}

bool GetItem(const CLeaf* leaf, tAsdItem& item)
{
    if (!leaf)
        return false;
    const std::vector<CString>& v = leaf->GetValues();
    if (v.size() != 8)
        return false;
    double quantity = 0;
    int alternative = 0;
    if (!(v[1].IsEmpty() || ParseDouble(v[1], quantity)) || !(v[4].IsEmpty() || ParseInt(v[4], alternative)))
        return false;
    item.strPosition = v[0];
    item.dQuantity = quantity;
    item.strProducer = v[2];
    item.strItemNo = v[3];
    item.nAlternative = alternative;
    item.strText = v[5];
    item.strUnit = v[6];
    item.strMarker = v[7];
    return true;
}

void SetItem(CLeaf* leaf, const tAsdItem& item)
{
    if (!leaf)
        return;
    leaf->Values() = {item.strPosition, FormatDouble(item.dQuantity), item.strProducer, item.strItemNo,
                      CString::Formatted(u"%d", item.nAlternative), item.strText, item.strUnit, item.strMarker};
}

} // namespace Asd
