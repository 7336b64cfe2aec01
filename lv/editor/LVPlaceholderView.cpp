// The placeholder of an editor pane slot.
#include "lv/editor/LVPlaceholderView.h"

#include <QPainter>

#include "afxui/CDC.h"
#include "framework/GpContext.h"
#include "framework/GpDocument.h"
#include "framework/PersistanceManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "win32/QtString.h"

IMPLEMENT_DYNCREATE(CLVPlaceholderView, CView)

BEGIN_MESSAGE_MAP(CLVPlaceholderView, CView)
END_MESSAGE_MAP()

CLVPlaceholderView::CLVPlaceholderView() = default;
CLVPlaceholderView::~CLVPlaceholderView() = default;

// The caption depends only on the slot set through SetPaneSlot, so it stays the same whatever
// context arrives; before SetPaneSlot is called the slot is -1.
CString CLVPlaceholderView::GetCaption() const
{
    return CLVEditorPanes::SlotCaption(m_nSlot);
}

void CLVPlaceholderView::OnUpdate(CView*, LPARAM, CObject* pHint)
{
    // Only a CGpContext hint changes the node text, and only when the change is to the root, the
    // levels or a refresh; any other hint or change type leaves the text as it was.
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    const auto* ctx = static_cast<const CGpContext*>(pHint);
    if (ctx->m_nChangeType != CGpContext::ctRoot && ctx->m_nChangeType != CGpContext::ctLevels &&
        ctx->m_nChangeType != CGpContext::ctRefresh)
        return;
    // Builds one "name id" part per context level joined by " / ", e.g. Names {P, T} with IDs {1,
    // 5} gives "P 1 / T 5"; m_IDs needs an entry for every entry of m_Names.
    CString path;
    for (INT_PTR i = 0; i < ctx->m_Names.GetSize(); ++i) {
        if (!path.IsEmpty())
            path += u" / ";
        path += ctx->m_Names[i] + u" " + ctx->m_IDs[i];
    }
    m_strNode = path;
    // Requests a repaint after the node text changes.
    Invalidate();
}

void CLVPlaceholderView::OnDraw(CDC* pDC)
{
    // Nothing is drawn without a painter.
    QPainter* p = pDC ? pDC->GetPainter() : nullptr;
    if (p == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const QRect r(client.left, client.top, client.Width(), client.Height());
    p->fillRect(r, QColor(0xf4, 0xf4, 0xf0));
    QFont f = p->font();
    // The caption is drawn bold at 1.3 times the current size; dividing by 1.3 below brings the
    // font back to its base size for the second line.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    p->setFont(f);
    p->setPen(QColor(0x50, 0x50, 0x50));
    const QString caption = ToQString(GetCaption());
    p->drawText(r.adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
    f.setBold(false);
    f.setPointSizeF(f.pointSizeF() / 1.3);
    p->setFont(f);
    p->setPen(QColor(0x80, 0x80, 0x80));
    // The second line starts 48 units from the top so that it sits below a single-line caption.
    p->drawText(r.adjusted(16, 48, -16, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                ToQString(LvTranslate(u"Die Bearbeitung dieses Bereichs steht hier.")));
}
