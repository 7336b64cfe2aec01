// A text dump of an exchange-record tree as the GAEB reader builds it.
#include "exchange/formats/GaebDump.h"

#include <cmath>

namespace {

CString FirstLine(const CString& text)
{
    const int end = text.FindOneOf(u"\r\n");
    return end < 0 ? text : text.Left(end);
}

void DumpNode(const CLvStructure& node, const CString& path, CString& out)
{
    CString oz = path;
    if (node.Level == 1) {
        oz = GaebStripZeros(node.Number);
    } else if (node.Level > 1) {
        if (!oz.IsEmpty())
            oz += u'.';
        oz += GaebStripZeros(node.Number);
    }
    if (node.Level >= 1)
        out.AppendFormat(u"NODE\t%s\t%ld\t%s\n", oz, static_cast<long>(node.Level), node.Name);
    const CString below = node.Level <= 1 ? CString() : oz;
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        const CItemExchange& item = node.Items[i];
        CString itemOz = below;
        if (!item.Position.IsEmpty()) {
            if (!itemOz.IsEmpty())
                itemOz += u'.';
            itemOz += GaebStripZeros(item.Position);
        }
        const CString unitPrice = item.Offered ? GaebDumpNumber(item.EP) : CString();
        const CString total = item.Offered ? GaebDumpNumber(item.GP) : CString();
        out.AppendFormat(u"ITEM\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", itemOz, item.Action, GaebDumpNumber(item.Quantity),
                         item.Unit, unitPrice, total, FirstLine(item.Description));
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        DumpNode(node.Children[i], below, out);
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
    CString s;
    s.Format(u"%.3f", std::round(value * 1000) / 1000);
    while (s.Find(u'.') >= 0 && (s.Right(1) == u"0" || s.Right(1) == u"."))
        s = s.Left(s.GetLength() - 1);
    if (s == u"-0")
        s = u"0";
    return s;
}

CString GaebDumpTree(const CLvProject& project, int phase)
{
    CString out;
    out.Format(u"PROJECT\t%s\t%d\n", project.Name, phase);
    DumpNode(project.Root, CString(), out);
    return out;
}
