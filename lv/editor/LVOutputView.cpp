// The output view with the cumulated values of the selected node.
#include "lv/editor/LVOutputView.h"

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

CString Dashes()
{
    return CString(u'-', kLineWidth) + u"\n";
}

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
    CString out = s;
    while (out.GetLength() < width)
        out += u' ';
    return out;
}

CString PadLeft(const CString& s, int width)
{
    CString out = s;
    while (out.GetLength() < width)
        out = CString(u" ") + out;
    return out;
}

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
    CString nodeName = names.GetSize() > 0 ? names[0] : CString();
    nodeName.Replace(u"\r", u"");
    nodeName.Replace(u"\n", u" ");
    if (nodeName.GetLength() > kLineWidth)
        nodeName = nodeName.Left(kLineWidth - 3) + u"...";
    CString text;
    text.Format(u"   %s \"%s\":\n", title, nodeName);
    text += Dashes();
    for (INT_PTR i = 1; i < names.GetSize(); ++i) {
        CString name = names[i];
        name.Replace(u"\r", u"");
        name.Replace(u"\n", u" ");
        if (name.GetLength() > kNameWidth)
            name = name.Left(kNameWidth - 3) + u"...";
        const double value = i < values.GetSize() ? VarDouble(values[i]) : 0.0;
        CString number;
        number.Format(u"%02d ", static_cast<int>(i));
        text += number + PadRight(name, kNameWidth) + PadLeft(FormatNumber(value, 2), kValueWidth) + u" " + currency +
                u"\n";
    }
    text += Dashes();
    const double total = values.GetSize() > 0 ? VarDouble(values[0]) : 0.0;
    text += u"   " + PadRight(LvTranslate(u"Gesamtsumme:"), kNameWidth) + PadLeft(FormatNumber(total, 2), kValueWidth) +
            u" " + currency;
    return text;
}

bool CLVOutputView::TextForContext(CLVPersistanceManager* pPM, const CGpContext& ctx, LPARAM lHint, CString& text)
{
    text.Empty();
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
    if (type != CGpContext::ctRoot && type != CGpContext::ctLevels && type != CGpContext::ctRefresh)
        return false;
    if (ctx.m_Names.GetSize() == 0)
        return true;
    const CString root = ctx.m_Names[0];
    if (root != u"P" && root != u"O")
        return true;
    if (lHint == 4) {
        text = pPM->GetPositionText(-1);
        return true;
    }
    CStringArray names;
    CArray<COleVariant> values;
    int ok = 0;
    if (root == u"P") {
        ok = pPM->GetLvSumRows(LvTextToLong(ctx.GetTopCtxID(1)), names, values);
    } else {
        const long tenderer = LvTextToLong(ctx.m_IDs[0]);
        const long node = depth > 1 ? LvTextToLong(ctx.GetTopCtxID(1)) : 0;
        ok = pPM->GetTendererSumRows(node, tenderer, names, values);
    }
    if (!ok || names.GetSize() == 0)
        return true;
    const CString title = root == u"O" && depth <= 1 ? LvTranslate(u"kumulierte Werte Bieter")
                                                     : LvTranslate(u"kumulierte Werte");
    text = FormatSums(title, names, values, pPM->GetCurrency());
    return true;
}

void CLVOutputView::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    CString text;
    if (TextForContext(GetLVPM(), *static_cast<const CGpContext*>(pHint), lHint, text))
        CommentText(text);
}
