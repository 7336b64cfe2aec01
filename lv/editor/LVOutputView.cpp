// The output view with the cumulated values of the selected node.
#include "lv/editor/LVOutputView.h"

#include <algorithm>

#include "comm/Utils/ValueUtils.h"
#include "framework/GpContext.h"
#include "framework/GpDocument.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"

IMPLEMENT_DYNCREATE(CLVOutputView, CzanStdOut)

BEGIN_MESSAGE_MAP(CLVOutputView, CzanStdOut)
END_MESSAGE_MAP()

namespace {

constexpr int kNameWidth = 48;
constexpr int kValueWidth = 15;
constexpr int kLineWidth = 70;
// The fewest characters of a name: below that the line grows past the view rather than cut the name to nothing.
constexpr int kLeastNameWidth = 12;

double VarDouble(const COleVariant& v)
{
    switch (v.vt) {
    case VT_R8: return v.dblVal;
    case VT_R4: return v.fltVal;
    case VT_I4: return v.lVal;
    case VT_I2: return v.iVal;
    default: return 0.0;
    }
}

CString PadRight(const CString& s, int width)
{
    return s.GetLength() >= width ? s : s + CString(u' ', width - s.GetLength());
}

CString PadLeft(const CString& s, int width)
{
    return s.GetLength() >= width ? s : CString(u' ', width - s.GetLength()) + s;
}

// The cumulated values as lines: the heading, a dashed line, a line per child, a dashed line and the total. A
// line is made when the view draws it.
class CSumLines : public CzanStdOutLines
{
public:
    CSumLines(const CString& title, CLvSumRows&& rows, const CString& currency)
        : m_strTitle(title), m_strCurrency(currency), m_rows(std::move(rows))
    {
    }
    CSumLines(const CString& title, CStringArray& names, CArray<COleVariant>& values, const CString& currency)
        : m_strTitle(title), m_strCurrency(currency)
    {
        m_rows.names = std::move(names);
        m_rows.nets = std::move(values);
    }
    // The lines fit themselves to the view's width: a large font or a narrow pane shortens the names, so that the
    // amounts and the currency stay in sight.
    void FitTo(const CzanStdOut* view) { m_pView = view; }
    int GetLineCount() const override { return static_cast<int>(m_rows.GetSize() > 0 ? m_rows.GetSize() - 1 : 0) + 4; }
    CString GetLine(int nLine) const override
    {
        const int children = GetLineCount() - 4;
        const int nameWidth = NameWidth();
        const int lineWidth = kLineWidth - kNameWidth + nameWidth;
        if (nLine == 0) {
            CString nodeName = m_rows.GetSize() > 0 ? m_rows.GetName(0) : CString();
            nodeName.Replace(u"\r", u"");
            nodeName.Replace(u"\n", u" ");
            if (nodeName.GetLength() > lineWidth)
                nodeName = nodeName.Left(lineWidth - 3) + u"...";
            CString text;
            text.Format(u"   %s \"%s\":", m_strTitle, nodeName);
            return text;
        }
        if (nLine == 1 || nLine == children + 2)
            return CString(u'-', lineWidth);
        if (nLine == children + 3) {
            // A total the bidder left open is no sum: "-", and why.
            if (m_rows.GetSize() > 0 && IsOpen(0))
                return u"   " + PadRight(LvTranslate(u"Gesamtsumme:"), nameWidth) + PadLeft(u"-", kValueWidth) +
                       u" " + LvTranslate(u"unvollständig") + Mark(0);
            const double total = m_rows.GetSize() > 0 ? Net(0) : 0.0;
            return u"   " + PadRight(LvTranslate(u"Gesamtsumme:"), nameWidth) +
                   PadLeft(FormatNumber(total, 2), kValueWidth) + u" " + m_strCurrency + Mark(0);
        }
        if (nLine < 0 || nLine > children + 3)
            return CString();
        const INT_PTR i = nLine - 1;
        CString name = m_rows.GetName(i);
        name.Replace(u"\r", u"");
        name.Replace(u"\n", u" ");
        if (name.GetLength() > nameWidth)
            name = name.Left(nameWidth - 3) + u"...";
        CString number;
        number.Format(u"%02d ", static_cast<int>(i));
        if (IsOpen(i))
            return number + PadRight(name, nameWidth) + PadLeft(u"-", kValueWidth) + Mark(i);
        const double value = Net(i);
        return number + PadRight(name, nameWidth) + PadLeft(FormatNumber(value, 2), kValueWidth) + u" " +
               m_strCurrency + Mark(i);
    }

private:
    int NameWidth() const
    {
        const int columns = m_pView != nullptr ? m_pView->GetVisibleColumns() : 0;
        if (columns <= 0)
            return kNameWidth;
        // "NN " before the name, the amount, a blank and the currency after it.
        const int room = columns - 3 - kValueWidth - 1 - m_strCurrency.GetLength();
        return std::clamp(room, kLeastNameWidth, kNameWidth);
    }

    double Net(INT_PTR row) const
    {
        COleVariant net;
        m_rows.GetNet(row, net);
        return VarDouble(net);
    }
    // A row in error carries the comparison's mark after its amount: a bidder's, and one of the LV's own that holds
    // a position whose article the catalogue no longer has.
    CString Mark(INT_PTR row) const
    {
        return m_rows.IsMarked(row) ? u" " + LvComparisonMark(true, true) : CString();
    }
    // A bidder's sum he left open comes as the text "-" instead of a number.
    bool IsOpen(INT_PTR row) const
    {
        COleVariant net;
        m_rows.GetNet(row, net);
        return net.vt == VT_BSTR && LvVarText(net) == u"-";
    }

    CString m_strTitle;
    CString m_strCurrency;
    CLvSumRows m_rows;
    const CzanStdOut* m_pView = nullptr;
};

} // namespace

CLVOutputView::CLVOutputView() = default;
CLVOutputView::~CLVOutputView() = default;

CLVPersistanceManager* CLVOutputView::GetLVPM() const
{
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    return doc ? dynamic_cast<CLVPersistanceManager*>(doc->GetPM()) : nullptr;
}

CString CLVOutputView::FormatSums(const CString& title, const CStringArray& names, const CArray<COleVariant>& values,
                                  const CString& currency)
{
    CStringArray namesCopy;
    namesCopy.Copy(names);
    CArray<COleVariant> valuesCopy(values);
    const CSumLines lines(title, namesCopy, valuesCopy, currency);
    CString text;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        if (i > 0)
            text += u"\n";
        text += lines.GetLine(i);
    }
    return text;
}

bool CLVOutputView::TextForContext(CLVPersistanceManager* pPM, const CGpContext& ctx, LPARAM lHint, CString& text)
{
    std::unique_ptr<CzanStdOutLines> lines;
    if (!ContentForContext(pPM, ctx, lHint, text, lines))
        return false;
    if (lines) {
        for (int i = 0; i < lines->GetLineCount(); ++i) {
            if (i > 0)
                text += u"\n";
            text += lines->GetLine(i);
        }
    }
    return true;
}

bool CLVOutputView::ContentForContext(CLVPersistanceManager* pPM, const CGpContext& ctx, LPARAM lHint, CString& text,
                                      std::unique_ptr<CzanStdOutLines>& lines)
{
    text.Empty();
    lines.reset();
    if (pPM == nullptr)
        return false;
    if (pPM->IsStructureEmpty())
        return true;
    const int type = ctx.m_nChangeType;
    const int depth = ctx.GetDepth(1);
    if (type == CGpContext::ctValue && depth > 0 && pPM->CtxDepthToLevel(depth - 1) == 4 &&
        (ctx.m_strFieldName == u"POS_Description" || ctx.m_strFieldName == u"POS_ItemNo" ||
         ctx.m_strFieldName == u"POS_TextType")) {
        text = pPM->GetPositionText(-1);
        return true;
    }
    // A renamed bidder: while its cumulated values are shown, their heading follows the name as it is typed.
    if (type == CGpContext::ctValue && ctx.m_strFieldName == u"TD_Name" && ctx.m_Names.GetSize() > 0 &&
        ctx.m_Names[0] == u"O" && m_nShownBidder > 0 && LvTextToLong(ctx.m_IDs[0]) == m_nShownBidder) {
        CLvSumRows rows;
        if (!pPM->GetTendererSumRows(0, m_nShownBidder, rows) || rows.names.GetSize() == 0)
            return false;
        rows.names[0] = LvVarText(ctx.m_varValue);
        lines = std::make_unique<CSumLines>(LvTranslate(u"kumulierte Werte Bieter"), std::move(rows),
                                            pPM->GetCurrency());
        return true;
    }
    // A cell of a position committed in the grid (the grid enters the field after writing it): the sums of its
    // title follow.
    const bool positionCommit = type == CGpContext::ctFieldEnter && ctx.GetTopCtxName(1) == u"I";
    if (type != CGpContext::ctRoot && type != CGpContext::ctLevels && type != CGpContext::ctRefresh &&
        !positionCommit)
        return false;
    // An address page's context (a project party or the bidder) names no node: the view keeps what it shows.
    if (ctx.GetTopCtxName(1) == u"adr")
        return false;
    m_nShownBidder = 0;
    if (ctx.m_Names.GetSize() == 0)
        return true;
    const CString root = ctx.m_Names[0];
    if (root != u"P" && root != u"O")
        return true;
    if (lHint == 4) {
        text = pPM->GetPositionText(-1);
        return true;
    }
    // A position row stands for its title: the title's sums are shown.
    CGpContext node(ctx);
    if (node.GetTopCtxName(1) == u"I")
        node.Rem();
    const int nodeDepth = node.GetDepth(1);
    CLvSumRows rows;
    int ok = 0;
    if (root == u"P") {
        // Edits mark the nodes whose sums they change; those are summed again before they are read.
        pPM->CalcMarkedSums();
        ok = pPM->GetLvSumRows(LvTextToLong(node.GetTopCtxID(1)), rows);
    } else {
        const long tenderer = LvTextToLong(ctx.m_IDs[0]);
        const long nodeId = nodeDepth > 1 ? LvTextToLong(node.GetTopCtxID(1)) : 0;
        ok = pPM->GetTendererSumRows(nodeId, tenderer, rows);
        if (ok && nodeDepth <= 1)
            m_nShownBidder = tenderer;
    }
    if (!ok || rows.GetSize() == 0)
        return true;
    const CString title = root == u"O" && nodeDepth <= 1 ? LvTranslate(u"kumulierte Werte Bieter")
                                                         : LvTranslate(u"kumulierte Werte");
    lines = std::make_unique<CSumLines>(title, std::move(rows), pPM->GetCurrency());
    return true;
}

void CLVOutputView::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    CString text;
    std::unique_ptr<CzanStdOutLines> lines;
    if (!ContentForContext(GetLVPM(), *static_cast<const CGpContext*>(pHint), lHint, text, lines))
        return;
    if (auto* sums = dynamic_cast<CSumLines*>(lines.get()))
        sums->FitTo(this);
    if (lines)
        SetLines(std::move(lines));
    else
        CommentText(text);
}
