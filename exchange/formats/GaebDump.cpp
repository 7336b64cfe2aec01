// A text dump of an exchange-record tree as the GAEB reader builds it.
#include "exchange/formats/GaebDump.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

void DumpNode(const CLvStructure& node, const CString& path, CString& line,
              const std::function<void(const CString&)>& write)
{
    CString oz = path;
    if (node.Level == 1) {
        oz = GaebStripZeros(node.Number);
    } else if (node.Level > 1) {
        if (!oz.IsEmpty())
            oz += u'.';
        oz += GaebStripZeros(node.Number);
    }
    std::u16string& text = line.str();
    if (node.Level >= 1) {
        text.assign(u"NODE\t");
        text += oz.str();
        text += u'\t';
        text += CString::Formatted(u"%ld", static_cast<long>(node.Level)).str();
        text += u'\t';
        text += node.Name.str();
        text += u'\n';
        write(line);
    }
    const CString below = node.Level <= 1 ? CString() : oz;
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        const CItemExchange& item = node.Items[i];
        text.assign(u"ITEM\t");
        text += below.str();
        if (!item.Position.IsEmpty()) {
            if (!below.IsEmpty())
                text += u'.';
            text += GaebStripZeros(item.Position).str();
        }
        text += u'\t';
        text += item.Action.str();
        text += u'\t';
        text += GaebDumpNumber(item.Quantity).str();
        text += u'\t';
        text += item.Unit.str();
        text += u'\t';
        if (item.Offered)
            text += GaebDumpNumber(item.EP).str();
        text += u'\t';
        if (item.Offered)
            text += GaebDumpNumber(item.GP).str();
        text += u'\t';
        const std::u16string& description = item.Description.str();
        text.append(description, 0, description.find_first_of(u"\r\n"));
        text += u'\n';
        write(line);
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        DumpNode(node.Children[i], below, line, write);
}

} // namespace

CString GaebStripZeros(const CString& number)
{
    int i = 0;
    while (i + 1 < number.GetLength() && number[i] == u'0' && number[i + 1] >= u'0' && number[i + 1] <= u'9')
        ++i;
    return number.Mid(i);
}

CString GaebDumpNumber(double value)
{
    const double rounded = std::round(value * 1000) / 1000;
    char buffer[400];
    int n = -1;
    if (std::isfinite(rounded)) {
        // As printf's "%.3f" writes it (exactly rounded), without its cost.
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 3);
        if (r.ec == std::errc())
            n = static_cast<int>(r.ptr - buffer);
    }
    if (n < 0) {
        CString s;
        s.Format(u"%.3f", rounded);
        while (s.Find(u'.') >= 0 && (s.Right(1) == u"0" || s.Right(1) == u"."))
            s = s.Left(s.GetLength() - 1);
        if (s == u"-0")
            s = u"0";
        return s;
    }
    // Trailing zeros and a bare point dropped; "-0" is "0".
    int length = n;
    if (std::memchr(buffer, '.', static_cast<size_t>(n)))
        while (length > 0 && (buffer[length - 1] == '0' || buffer[length - 1] == '.'))
            if (buffer[--length] == '.')
                break;
    if (length == 2 && buffer[0] == '-' && buffer[1] == '0')
        return CString(u"0");
    return CString(std::u16string(buffer, buffer + length));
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
