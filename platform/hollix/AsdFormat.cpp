// ASD exchange files: reading and writing the header fields and the node tree.
#include "hollix/AsdFormat.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "afx/AfxFileSafe.h"
#include "hollix/StrUtil.h"
#include "hollix/ZanStrUtil.h"
#include "win32/PathUtil.h"

namespace {

// The first line of every ASD file.
const char16_t* const kMagic = u"ASD";

using TreeText::SplitTabs;
using TreeText::Unescape;

// A whole decimal number in the C form ("12", "-0.5", "1e3"), blanks around it allowed.
bool ParseDouble(const CString& text, double& value)
{
    // Trims the text, converts it to UTF-8, skips one leading '+' that from_chars would refuse,
    // and accepts only when the whole rest is read and the value is finite. For example, " +1e3 "
    // gives 1000, while "12a", "1e400" (out of range) and "nan" (read, but not finite) give false.
    // The value is untouched on failure.
    CString t = text;
    t.Trim();
    const std::string s = t.ToUtf8();
    if (s.empty())
        return false;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    double v = 0;
    // The default general format takes fixed and exponent forms; it takes no hex prefix and no
    // thousands separators.
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Unlike ParseDouble there is no '+' skip, so "+5" is refused. A number beyond int's range fails
// with result_out_of_range. The value is untouched on failure.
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
    // to_chars without a precision writes the shortest form that reads back to the same finite
    // double, for example 0.5 gives "0.5" and 1e21 gives "1e+21". A quantity written by SetItem is
    // therefore read back unchanged by ParseDouble.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? CString(std::string(buf, end)) : CString(u"0");
}

} // namespace

void CAsdFormat::Clear()
{
    // Both read methods start here, so after a failed read the object is empty and GetProblems
    // describes only the latest read.
    m_header.clear();
    m_headerSet.clear();
    m_nodes.clear();
    m_problems.clear();
}

CString CAsdFormat::GetHeaderField(int index) const
{
    // An index inside the vector that was never set also gives an empty text, because resize fills
    // the gap with empty values.
    if (index < 0 || index >= static_cast<int>(m_header.size()))
        return CString();
    return m_header[static_cast<size_t>(index)];
}

void CAsdFormat::SetHeaderField(int index, const CString& value)
{
    // Indices past MaxHeaderIndex are dropped without notice, so the vectors hold at most 1000
    // entries.
    if (index < 0 || index > MaxHeaderIndex)
        return;
    if (index >= static_cast<int>(m_header.size())) {
        // Both vectors grow together because WriteToBytes reads them with one index. For example,
        // SetHeaderField(5, v) on an empty object gives six entries, and only entry 5 is marked
        // set.
        m_header.resize(static_cast<size_t>(index) + 1);
        m_headerSet.resize(static_cast<size_t>(index) + 1, false);
    }
    m_header[static_cast<size_t>(index)] = value;
    m_headerSet[static_cast<size_t>(index)] = true;
}

void CAsdFormat::SetBatchNodes(std::vector<std::unique_ptr<CNode>> nodes)
{
    // The earlier nodes are destroyed here, because the vector owns them through unique_ptr.
    m_nodes = std::move(nodes);
}

bool CAsdFormat::ReadFromFile(const CString& path)
{
    Clear();
    std::string bytes;
    // Only a regular file: a pipe or a device named here would never end.
    if (const int err = AfxReadRegularFile(MapWindowsPath(path).ToUtf8(), bytes, size_t(64) << 20)) {
        // The read error is passed on through errno, as WriteToFile does, so the caller can name
        // the cause; files over 64 MiB are refused by the size limit.
        errno = err;
        return false;
    }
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
    // Leading empty lines are skipped; a text made only of empty lines is not an ASD file.
    while (first < lines.size() && lines[first].IsEmpty())
        ++first;
    if (first == lines.size())
        return false;
    {
        const std::u16string_view head(lines[first].GetString(), static_cast<size_t>(lines[first].GetLength()));
        const auto parts = SplitTabs(head);
        // Only the first tab-separated field of the first line is checked; the version field that
        // WriteToBytes writes after "ASD" is not read.
        if (parts.empty() || parts[0] != std::u16string_view(kMagic))
            return false;
    }

    TreeText::ReadNodes(lines, first + 1, m_nodes, m_problems,
                        [this](size_t n, const std::vector<std::u16string_view>& parts) {
                            // The callback takes the lines whose first field is "H" and returns
                            // true for them, whether or not they are valid; for every other line
                            // it returns false.
                            if (parts[0] != std::u16string_view(u"H"))
                                return false;
                            int index = -1;
                            if (parts.size() < 2 || !ParseInt(Unescape(parts[1]), index) || index < 0 ||
                                index > MaxHeaderIndex) {
                                // n counts from 0 and the message from 1, so the line at index 4
                                // is reported as "Zeile 5". The bad line is still taken, and the
                                // read goes on.
                                m_problems.push_back(CString::Formatted(u"Zeile %d: %s", static_cast<int>(n + 1),
                                                                        CString(u"Kopffeld ohne gültige Nummer")));
                                return true;
                            }
                            // A header line without a value field still marks its index as set, so
                            // the field is written back, empty.
                            SetHeaderField(index, parts.size() > 2 ? Unescape(parts[2]) : CString());
                            return true;
                        });
    // A file with problem lines still counts as read; only GetProblems shows what was left out.
    return true;
}

std::string CAsdFormat::WriteToBytes() const
{
    // UTF-8 straight into the file's bytes.
    std::string out = "ASD\t1\r\n";
    for (size_t i = 0; i < m_header.size(); ++i)
        if (m_headerSet[i]) {
            char index[16];
            const auto [end, ec] = std::to_chars(index, index + sizeof index, i);
            out += "H\t";
            out.append(index, end);
            out += '\t';
            TreeText::AppendEscapedUtf8(out, m_header[i].View());
            out += "\r\n";
        }
    for (const auto& node : m_nodes)
        TreeText::WriteNode(*node, out);
    return out;
}

bool CAsdFormat::WriteToFile(const CString& path) const
{
    // The bytes as they are: valid UTF-8 already, so that taking them back to text first would give them again.
    if (const int err = AfxReplaceFile(MapWindowsPath(path).ToUtf8(), WriteToBytes())) {
        errno = err; // the cause, for the caller's message
        return false;
    }
    return true;
}

namespace Asd {

CString GetName(const CNode* node)
{
    // A null node or a node without a "Name" leaf gives an empty text.
    const CLeaf* leaf = node ? node->FindLeaf(u"Name") : nullptr;
    return leaf ? leaf->GetOnlyValue() : CString();
}

bool GetItem(const CLeaf* leaf, tAsdItem& item)
{
    if (!leaf)
        return false;
    const std::vector<CString>& v = leaf->GetValues();
    // A leaf whose values are not exactly eight is not a position record.
    if (v.size() != 8)
        return false;
    double quantity = 0;
    int alternative = 0;
    // An empty quantity or alternative counts as 0. Any other text that does not parse rejects the
    // whole leaf before the record is touched.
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
    // Always writes all eight values, the alternative as a plain decimal, so GetItem reads the
    // same record back.
    leaf->Values() = {item.strPosition, FormatDouble(item.dQuantity), item.strProducer, item.strItemNo,
                      CString::Formatted(u"%d", item.nAlternative), item.strText, item.strUnit, item.strMarker};
}

} // namespace Asd
