/*
 * Backs CzanImageWnd with a widget that paints one image and sets the row height of CDblListBox.
 * CreateWidget builds an ImageView inside the parent's child container and registers it, so the
 * window's handle maps back to the view. Load reads the file, hands the image and the stretch flag
 * to the view and asks for a repaint. paintEvent centres the picture and shrinks it when
 * stretching is on.
 */
#include "hollix/ui/zanImageWnd.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CzanImageWnd, CWnd)
IMPLEMENT_DYNAMIC(CDblListBox, CListBox)

namespace {

class ImageView : public CAfxWidget<QWidget>
{
public:
    explicit ImageView(QWidget* parent) : CAfxWidget<QWidget>(parent) { setAutoFillBackground(true); }
    QImage image;
    bool stretch = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image.isNull())
            return;
        QPainter p(this);
        QSize size = image.size();
        // The picture is only ever shrunk, keeping its aspect ratio. An 800x600 picture in a
        // 400x400 view becomes 400x300 and is drawn at y = 50.
        if (stretch && (size.width() > width() || size.height() > height()))
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                           size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
    }
};

ImageView* View(HWND h)
{
    // The result is null when there is no handle yet or the handle's widget is not an ImageView.
    return h ? dynamic_cast<ImageView*>(AfxWidgetFromHwnd(h)) : nullptr;
}

} // namespace

CzanImageWnd::CzanImageWnd() = default;
CzanImageWnd::~CzanImageWnd() = default;

HWND CzanImageWnd::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    QWidget* parent =
        pParentWnd && pParentWnd->m_hWnd ? AfxChildContainer(AfxWidgetFromHwnd(pParentWnd->m_hWnd)) : nullptr;
    auto* view = new ImageView(parent);
    view->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    AfxRegisterWidget(view, true);
    return AfxHwndFromWidget(view);
}

BOOL CzanImageWnd::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CzanImageWnd::CreateOver(CWnd* pParentWnd, UINT nID)
{
    // Without a placeholder the window is 100x100 at the origin. Otherwise it takes the
    // placeholder's rectangle, converted to the parent's client coordinates, and the placeholder
    // is destroyed before the new window is created with the same id.
    CRect rect(0, 0, 100, 100);
    if (CWnd* placeholder = pParentWnd->GetDlgItem(static_cast<int>(nID))) {
        placeholder->GetWindowRect(&rect);
        pParentWnd->ScreenToClient(&rect);
        placeholder->DestroyWindow();
    }
    return Create(WS_VISIBLE, rect, pParentWnd, nID);
}

BOOL CzanImageWnd::Load(const CString& path)
{
    m_strFile = path;
    ImageView* view = View(m_hWnd);
    QImage image;
    if (!path.IsEmpty())
        image.load(ToQString(path));
    if (view != nullptr) {
        view->image = image;
        // The stretch mode is copied only here, so a SetStretchMode after Load takes effect at the
        // next Load.
        view->stretch = m_nStretchMode == 4;
        view->update();
    }
    // The result reflects whether the file could be read, even when no window exists yet.
    return image.isNull() ? FALSE : TRUE;
}

BOOL CzanImageWnd::HasPicture() const
{
    ImageView* view = View(m_hWnd);
    return view != nullptr && !view->image.isNull();
}

CDblListBox::CDblListBox() = default;
CDblListBox::~CDblListBox() = default;

void CDblListBox::SetFixedHight(int nLines)
{
    // A row's height is the number of lines times the line spacing plus 6. Two lines at a spacing
    // of 16 give 38, and any value below 1 counts as 1 line.
    m_nLines = nLines < 1 ? 1 : nLines;
    QWidget* w = m_hWnd ? AfxWidgetFromHwnd(m_hWnd) : nullptr;
    const int line = w ? w->fontMetrics().lineSpacing() : 16;
    SetItemHeight(0, static_cast<UINT>(line * m_nLines + 6));
}
