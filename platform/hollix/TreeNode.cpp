// Tree of named nodes and leaves.
#include "hollix/TreeNode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hollix/StrUtil.h"
#include "hollix/ZanStrUtil.h"

CNode* CNode::AddChild(const CString& name)
{
    // Held by unique_ptr, so the returned pointer stays valid as more children are added.
    m_children.push_back(std::make_unique<CNode>(name));
    return m_children.back().get();
}

CLeaf* CNode::AddLeaf(const CString& name)
{
    m_leaves.push_back(std::make_unique<CLeaf>(name));
    return m_leaves.back().get();
}

CLeaf* CNode::AddLeaf(const CString& name, const CString& value)
{
    CLeaf* leaf = AddLeaf(name);
    // SetValue leaves exactly this one value.
    leaf->SetValue(value);
    return leaf;
}

CNode* CNode::FindChild(const CString& name, const CNode* after) const
{
    // Children are skipped until after is passed, so a loop calling FindChild(name, found) visits
    // every child of that name; an after that is no child of this node gives null.
    bool passed = after == nullptr;
    for (const auto& child : m_children) {
        if (!passed) {
            passed = child.get() == after;
            continue;
        }
        if (child->GetName() == name)
            return child.get();
    }
    return nullptr;
}

CLeaf* CNode::FindLeaf(const CString& name, const CLeaf* after) const
{
    bool passed = after == nullptr;
    for (const auto& leaf : m_leaves) {
        if (!passed) {
            passed = leaf.get() == after;
            continue;
        }
        if (leaf->GetName() == name)
            return leaf.get();
    }
    return nullptr;
}

bool CLeaf::GetNextValue(int& pos, CString& value, char16_t separator) const
{
    // pos counts the parts of all values, each value split at the separator.
    value.Empty();
    if (pos < 0)
        return false;
    // Each call counts again from the first value, so pos is only an index. Example: with values
    // "a:b" and "c", pos 0 gives "a", 1 gives "b", 2 gives "c" and 3 gives false; an empty value
    // still gives one empty part.
    int index = 0;
    for (const CString& v : m_values) {
        int start = 0;
        for (;;) {
            const int at = v.Find(separator, start);
            if (index == pos) {
                value = at < 0 ? v.Mid(start) : v.Mid(start, at - start);
                ++pos;
                return true;
            }
            ++index;
            if (at < 0)
                break;
            start = at + 1;
        }
    }
    return false;
}

namespace TreeText {

CString Unescape(std::u16string_view field)
{
    CString out;
    for (size_t i = 0; i < field.size(); ++i) {
        char16_t c = field[i];
        if (c == u'\\' && i + 1 < field.size()) {
            const char16_t n = field[i + 1];
            // Only the four escapes that AppendEscaped writes are undone; any other backslash, a
            // last one included, stays as it stands, so "a\x" remains "a\x".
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

void AppendEscaped(std::u16string& out, std::u16string_view text)
{
    for (size_t start = 0;;) {
        // Runs without a character to escape go in whole.
        size_t special = start;
        // A run stops only at a backslash, tab, line feed or carriage return; a tab separates
        // fields and line ends separate records, so these must not appear raw. Other control
        // characters go in unescaped.
        while (special < text.size() && text[special] != u'\\' &&
               (text[special] >= u' ' || (text[special] != u'\t' && text[special] != u'\n' && text[special] != u'\r')))
            ++special;
        if (special == text.size()) {
            out += text.substr(start);
            return;
        }
        out += text.substr(start, special - start);
        switch (text[special]) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\n':
            out += u"\\n";
            break;
        // Only a carriage return can reach here, since the scan stops at these four characters
        // alone.
        default:
            out += u"\\r";
            break;
        }
        start = special + 1;
    }
}

CString Escape(const CString& text)
{
    std::u16string out;
    AppendEscaped(out, text.View());
    return CString(std::move(out));
}

std::vector<std::u16string_view> SplitTabs(std::u16string_view line)
{
    std::vector<std::u16string_view> parts;
    // There is always at least one part, and an empty line gives one empty part; the parts are
    // views into line, which must outlive them. "L\tx\t" gives "L", "x" and "".
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(u'\t', start);
        if (tab == std::u16string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

void AppendEscapedUtf8(std::string& out, std::u16string_view text)
{
    // One pass into room for the worst case, then cut to size.
    const size_t start = out.size();
    // Three bytes a unit is the most any unit needs: three for a character below U+10000, two for
    // an escape, four for a pair of two units. The eight-byte stores of the vector loop only
    // happen with at least eight units left, so they stay within the room.
    out.resize(start + 3 * text.size());
    out.resize(static_cast<size_t>(PutEscapedUtf8(out.data() + start, text) - out.data()));
}

char* PutEscapedUtf8(char* o, std::u16string_view text)
{
    // Plain ASCII goes in eight units at a time.
    const char16_t* in = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i lastControl = _mm_set1_epi16(0x1F);
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i zero = _mm_setzero_si128();
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            // Plain: ASCII (no high bits), no control character, no backslash.
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
            // Saturating subtraction of 0x1F leaves zero exactly for units up to 0x1F, the control
            // characters.
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, lastControl), zero);
            const __m128i escaped = _mm_or_si128(control, _mm_cmpeq_epi16(v, backslash));
            // movemask gives two bits per 16-bit unit, so 0xFFFF means all eight units are plain.
            const unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escaped, ascii)));
            // The eight bytes go in whatever they are (there is room for three a unit); the plain ones in front
            // count, and the first unit that is not plain goes on below.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
            if (plain != 0xFFFF) {
                // The lowest clear bit marks the first unit that is not plain, and halving it
                // counts units. Example: for "ab\c...", plain ends in binary 1111, ctz(~plain) is
                // 4 and count is 2, so the backslash is left for the scalar code. The bytes stored
                // past it are written over later or lie behind the end returned.
                const size_t count = static_cast<size_t>(__builtin_ctz(~plain)) / 2;
                o += count;
                i += count;
                break;
            }
            o += 8;
            i += 8;
        }
        if (i == n)
            break;
#endif
        // Plain units one at a time (a short text, the end of a longer one, the units after an escape).
        while (i < n && in[i] < 0x80 && in[i] > 0x1F && in[i] != u'\\')
            *o++ = static_cast<char>(in[i++]);
        if (i == n)
            break;
        char32_t cp = in[i];
        if (cp < 0x80) {
            switch (cp) {
            case u'\\':
                *o++ = '\\';
                *o++ = '\\';
                break;
            case u'\t':
                *o++ = '\\';
                *o++ = 't';
                break;
            case u'\n':
                *o++ = '\\';
                *o++ = 'n';
                break;
            case u'\r':
                *o++ = '\\';
                *o++ = 'r';
                break;
            default:
                *o++ = static_cast<char>(cp); // other control characters go as they are
                break;
            }
            ++i;
            continue;
        }
        // UTF-8 as AfxUtf16ToUtf8 writes it: a pair of units is one character, a unit without its pair U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written
            // below as four bytes.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        ++i;
        // Example: U+00E9 is below 0x800 and gives the bytes 0xC3 0xA9.
        if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return o;
}

void WriteNode(const CNode& node, std::string& out)
{
    // Record layout: "N\tname", then one "L\tname\tvalue..." line per leaf, then the children in
    // full, then "E"; every line ends in CR LF. Leaves always come before child nodes in the
    // output.
    out += "N\t";
    AppendEscapedUtf8(out, node.GetName().View());
    out += "\r\n";
    for (int i = 0; i < node.GetLeafCount(); ++i) {
        const CLeaf* leaf = node.GetLeaf(i);
        out += "L\t";
        AppendEscapedUtf8(out, leaf->GetName().View());
        for (const CString& v : leaf->GetValues()) {
            out += '\t';
            AppendEscapedUtf8(out, v.View());
        }
        out += "\r\n";
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        WriteNode(*node.GetChild(i), out);
    out += "E\r\n";
}

void WriteNode(const CNode& node, CString& text)
{
    // Appends straight into the text's own buffer; the recursive calls pass the same text, so one
    // buffer grows for the whole tree.
    std::u16string& out = text.str();
    out += u"N\t";
    AppendEscaped(out, node.GetName().View());
    out += u"\r\n";
    for (int i = 0; i < node.GetLeafCount(); ++i) {
        const CLeaf* leaf = node.GetLeaf(i);
        out += u"L\t";
        AppendEscaped(out, leaf->GetName().View());
        for (const CString& v : leaf->GetValues()) {
            out += u'\t';
            AppendEscaped(out, v.View());
        }
        out += u"\r\n";
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        WriteNode(*node.GetChild(i), text);
    out += u"E\r\n";
}

void ReadNodes(const std::vector<CString>& lines, size_t first, std::vector<std::unique_ptr<CNode>>& nodes,
               std::vector<CString>& problems,
               const std::function<bool(size_t, const std::vector<std::u16string_view>&)>& other)
{
    auto problem = [&problems](size_t line, const char16_t* cause) {
        // n counts from 0 over the lines, so n + 1 is the line's number counted from 1.
        problems.push_back(CString::Formatted(u"Zeile %d: %s", static_cast<int>(line + 1), CString(cause)));
    };
    std::vector<CNode*> open; // the open nodes, innermost last
    int skippedDepth = 0;     // nodes opened beyond MaxDepth, skipped with their content
    for (size_t n = first; n < lines.size(); ++n) {
        const CString& line = lines[n];
        if (line.IsEmpty())
            continue;
        const auto parts = SplitTabs(std::u16string_view(line.GetString(), static_cast<size_t>(line.GetLength())));
        const std::u16string_view kind = parts[0];
        if (kind == u"N") {
            // At MaxDepth open nodes a further N is skipped along with everything inside it;
            // skippedDepth counts the nested N records so that their E records are consumed too.
            // Example: at depth 32, an N makes it 1 (and names one problem), a nested N makes it
            // 2, two E records bring it back to 0, and the next E closes a real node.
            if (skippedDepth > 0 || static_cast<int>(open.size()) >= MaxDepth) {
                if (skippedDepth == 0)
                    problem(n, u"Knoten zu tief verschachtelt, übergangen");
                ++skippedDepth;
                continue;
            }
            // An N without a name field gets an empty name.
            const CString name = parts.size() > 1 ? Unescape(parts[1]) : CString();
            // An N with no node open starts a new top-level node; the pointer into nodes stays
            // valid because it is held by unique_ptr.
            if (open.empty()) {
                nodes.push_back(std::make_unique<CNode>(name));
                open.push_back(nodes.back().get());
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
            // Leaves inside a skipped node are dropped without a problem.
            if (skippedDepth > 0)
                continue;
            if (open.empty()) {
                problem(n, u"Blatt außerhalb eines Knotens");
                continue;
            }
            // Field 1 is the leaf's name, and every later field is one value, each unescaped.
            CLeaf* leaf = open.back()->AddLeaf(parts.size() > 1 ? Unescape(parts[1]) : CString());
            for (size_t i = 2; i < parts.size(); ++i)
                leaf->AddValue(Unescape(parts[i]));
        } else if (!other || !other(n, parts)) {
            problem(n, u"unbekannte Satzart");
        }
    }
    // Nodes left open are kept as read, and one problem is named at the last line; lines is not
    // empty here, since an open node needs a line.
    if (!open.empty() || skippedDepth > 0)
        problem(lines.size() - 1, u"Dateiende vor dem Knotenende");
}

} // namespace TreeText

namespace {

// The first line of every tree file.
const char16_t* const kTreeMagic = u"TREE";

} // namespace

namespace TreeItems {

bool ReadFromFile(const CString& path, std::vector<std::unique_ptr<CNode>>& nodes, std::vector<CString>* problems)
{
    // nodes is emptied first, so a failed read leaves it empty.
    nodes.clear();
    CString text;
    if (!zanStrUtil::readStringBufferFromFile(path, text, 1252))
        return false;
    return ReadFromText(text, nodes, problems);
}

bool ReadFromText(const CString& text, std::vector<std::unique_ptr<CNode>>& nodes, std::vector<CString>* problems)
{
    nodes.clear();
    std::vector<CString> lines;
    zanStrUtil::SplitLines(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), lines);
    size_t first = 0;
    // Empty lines before the header are passed over; a text of only empty lines is no tree file.
    while (first < lines.size() && lines[first].IsEmpty())
        ++first;
    if (first == lines.size())
        return false;
    const auto head =
        TreeText::SplitTabs(std::u16string_view(lines[first].GetString(), static_cast<size_t>(lines[first].GetLength())));
    // Only the header's first field is checked against the magic; the version field after it is
    // not read.
    if (head.empty() || head[0] != std::u16string_view(kTreeMagic))
        return false;
    std::vector<CString> found;
    // Faults are collected even when the caller wants none, and the text still counts as read.
    TreeText::ReadNodes(lines, first + 1, nodes, found, nullptr);
    if (problems)
        *problems = std::move(found);
    return true;
}

bool WriteToFile(const CString& path, const std::vector<std::unique_ptr<CNode>>& nodes)
{
    // The header "TREE", a tab and version 1, then the nodes in order, saved as UTF-8 (code page
    // 65001).
    CString out = CString(kTreeMagic) + u"\t1\r\n";
    for (const auto& node : nodes)
        TreeText::WriteNode(*node, out);
    return zanStrUtil::writeStringBufferToFile(path, out, 65001);
}

} // namespace TreeItems

std::unique_ptr<CNode> CNode::ReadFromFile(const CString& path)
{
    std::vector<std::unique_ptr<CNode>> nodes;
    // Only the first top-level node is returned; further ones and any problems are dropped.
    if (!TreeItems::ReadFromFile(path, nodes) || nodes.empty())
        return nullptr;
    return std::move(nodes.front());
}

bool CNode::WriteToFile(const CString& path) const
{
    // The same header as TreeItems::WriteToFile, with this node as the only top-level node.
    CString out = CString(kTreeMagic) + u"\t1\r\n";
    TreeText::WriteNode(*this, out);
    return zanStrUtil::writeStringBufferToFile(path, out, 65001);
}
