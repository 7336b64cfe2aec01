// The format bar, its boxes and the colour menu.
#include "lv/editor/FormatBar.h"

#include <algorithm>

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "lv/data/LvShell.h"
#include "lv/editor/WordPadView.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"

namespace {

// The single bar that GetBar hands out. The destructor and PostNcDestroy clear it, so the next
// GetBar builds a new one.
CFormatBar* g_pBar = nullptr;

struct ColorEntry
{
    const char16_t* name;
    COLORREF color;
};

// The 16 colours of the menu, entries 0-6, 12, 7, 13-19 of the system's default palette.
const ColorEntry kColors[16] = {
    {u"Black", RGB(0, 0, 0)},       {u"Maroon", RGB(128, 0, 0)},   {u"Green", RGB(0, 128, 0)},
    {u"Olive", RGB(128, 128, 0)},   {u"Navy", RGB(0, 0, 128)},     {u"Purple", RGB(128, 0, 128)},
    {u"Teal", RGB(0, 128, 128)},    {u"Gray", RGB(128, 128, 128)}, {u"Silver", RGB(192, 192, 192)},
    {u"Red", RGB(255, 0, 0)},       {u"Lime", RGB(0, 255, 0)},     {u"Yellow", RGB(255, 255, 0)},
    {u"Blue", RGB(0, 0, 255)},      {u"Fuchsia", RGB(255, 0, 255)}, {u"Aqua", RGB(0, 255, 255)},
    {u"White", RGB(255, 255, 255)},
};

// A COLORREF holds red in its low byte, then green, then blue: RGB(255, 128, 0) gives QColor(255,
// 128, 0).
QColor Q(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Small drawn button faces: a letter in its style, alignment lines, a bullet list, a colour swatch.
QIcon LetterIcon(const QString& letter, bool bold, bool italic, bool underline)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(14);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// Draws five lines at y 2, 5, 8, 11 and 14, alternately 14 and 9 pixels long. Centred short lines
// start at (16 - 9) / 2 = 3, and right-aligned lines end at x 14. Bullets put a square before each
// even line and draw every line from 6 to 14.
QIcon AlignIcon(int align) // 0 left, 1 centre, 2 right, 3 bullets
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 5; ++i) {
        const int y = 2 + i * 3;
        const int len = i % 2 == 0 ? 14 : 9;
        int x = 1;
        if (align == 1)
            x = (16 - len) / 2;
        else if (align == 2)
            x = 15 - len;
        else if (align == 3) {
            if (i % 2 == 0)
                p.fillRect(1, y - 1, 3, 3, Qt::black);
            p.drawLine(6, y, 14, y);
            continue;
        }
        p.drawLine(x, y, x + len - 1, y);
    }
    return QIcon(pm);
}

QIcon SwatchIcon(COLORREF c)
{
    // 40 by 12 pixels, matching the 40px icon size the colour menu's style sheet sets.
    QPixmap pm(40, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(0, 0, 40, 12, Q(c));
    p.setPen(Qt::black);
    p.drawRect(0, 0, 39, 11);
    return QIcon(pm);
}

QIcon ColorButtonIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    // A red bar under the letter marks the button as the colour button.
    p.fillRect(2, 12, 12, 3, QColor(255, 0, 0));
    return QIcon(pm);
}

}  // namespace

// ---- boxes ----

void CFontComboBox::EnumFontFamiliesEx()
{
    // Faces starting with '@' and duplicates are dropped, and the rest are sorted by locale
    // collation. Smoothly scalable faces get different flags from the others.
    m_arrayFontDesc.clear();
    QStringList faces;
    for (const QString& face : QFontDatabase::families()) {
        if (face.startsWith(u'@'))
            continue; // vertical faces
        if (!faces.contains(face))
            faces.append(face);
    }
    QCollator collator;
    std::sort(faces.begin(), faces.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (const QString& face : faces) {
        CFontEntry e;
        e.m_strName = FromQString(face);
        e.m_strScript = u"Westlich";
        e.m_dwFlags = QFontDatabase::isSmoothlyScalable(face) ? 0x300 : 0x100;
        m_arrayFontDesc.push_back(e);
    }
}

// The point sizes offered in the size box's list.
const int CSizeComboBox::s_nSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Rounds to the nearest half point: 240 twips gives (240 + 5) / 10 = 24 half points, shown as
// "12"; 230 gives 23, shown as "11.5"; 235 rounds up to "12".
CString CSizeComboBox::TwipsToText(int twips)
{
    const long halfPoints = (twips + 5) / 10;
    if (halfPoints % 2 == 0)
        return CString::Formatted(u"%ld", halfPoints / 2);
    return CString::Formatted(u"%.1f", halfPoints / 2.0);
}

// Returns 0 for empty text, -1 when the text is not a number, -2 when it is out of range and 1
// with twips set. A comma counts as the decimal point, and the product is truncated: "10,5" gives
// 210, "12.04" gives 240, and "0.5" gives 10, which is below the range.
int CSizeComboBox::TextToTwips(const CString& text, int& twips)
{
    QString t = ToQString(text).trimmed();
    if (t.isEmpty())
        return 0;
    t.replace(u',', u'.');
    bool ok = false;
    const double points = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return -1;
    const long value = points > 0 ? static_cast<long>(points * 20) : 0;
    // 20 to 32760 twips are 1 to 1638 points, the range the message in OnSizeEntered names.
    if (value < 20 || value > 32760)
        return -2;
    twips = static_cast<int>(value);
    return 1;
}

COLORREF CColorMenu::GetColor(UINT nID)
{
    // Ids below ID_COLOR_AUTO index the colour table from ID_COLOR_FIRST; ID_COLOR_AUTO takes the
    // system's window text colour.
    if (nID >= ID_COLOR_FIRST && nID < ID_COLOR_AUTO)
        return kColors[nID - ID_COLOR_FIRST].color;
    ASSERT(nID == ID_COLOR_AUTO);
    return GetSysColor(COLOR_WINDOWTEXT);
}

CString CColorMenu::GetName(UINT nID)
{
    if (nID >= ID_COLOR_FIRST && nID < ID_COLOR_AUTO)
        return kColors[nID - ID_COLOR_FIRST].name;
    return u"Automatic";
}

// ---- the bar ----

IMPLEMENT_DYNAMIC(CFormatBar, CToolBar)

CFormatBar::CFormatBar() = default;

CFormatBar::~CFormatBar()
{
    if (g_pBar == this)
        g_pBar = nullptr;
}

CFormatBar* CFormatBar::GetExisting() { return g_pBar; }

// Returns the existing bar if there is one. Otherwise it builds a bar on the given frame, or on
// the main window when none is given; if creation fails the bar is deleted, null is returned and
// the global stays empty.
CFormatBar* CFormatBar::GetBar(CFrameWnd* pFrame)
{
    if (g_pBar != nullptr)
        return g_pBar;
    if (pFrame == nullptr)
        pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* bar = new CFormatBar;
    if (!bar->Create(pFrame)) {
        delete bar;
        return nullptr;
    }
    g_pBar = bar;
    return bar;
}

// The bar owns itself once its window is gone, so the global is cleared before the object deletes
// itself.
void CFormatBar::PostNcDestroy()
{
    if (g_pBar == this)
        g_pBar = nullptr;
    delete this;
}

BOOL CFormatBar::OwnsWindow(const CWnd* pWnd)
{
    if (g_pBar == nullptr || g_pBar->m_hWnd == nullptr || pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return FALSE;
    QWidget* bar = AfxWidgetFromHwnd(g_pBar->m_hWnd);
    QWidget* w = AfxWidgetFromHwnd(pWnd->m_hWnd);
    // True for the bar's own widget and for any widget inside it, such as the boxes' line edits
    // and the buttons.
    return w == bar || bar->isAncestorOf(w);
}

QToolButton* CFormatBar::GetButton(UINT nID) const
{
    for (const auto& b : m_buttons)
        if (b.first == nID)
            return b.second;
    return nullptr;
}

BOOL CFormatBar::Create(CFrameWnd* pFrame)
{
    if (!CreateEx(pFrame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), ID_FORMATBAR))
        return FALSE;
    SetWindowText(u"Formatting");
    auto* tb = static_cast<QToolBar*>(AfxWidgetFromHwnd(m_hWnd));
    tb->setWindowTitle(QStringLiteral("Formatting"));
    tb->setObjectName(QStringLiteral("FormatBar"));
    tb->setIconSize(QSize(16, 16));

    // Editable with NoInsert, so a typed name is applied but never added to the list.
    m_pFontBox = new QComboBox(tb);
    m_pFontBox->setEditable(true);
    m_pFontBox->setInsertPolicy(QComboBox::NoInsert);
    m_pFontBox->setMinimumWidth(170);
    m_pFontBox->setToolTip(QStringLiteral("Schriftart der Markierung ändern"));
    m_comboFontName.EnumFontFamiliesEx();
    for (const CFontEntry& e : m_comboFontName.m_arrayFontDesc)
        m_pFontBox->addItem(ToQString(e.m_strName));
    tb->addWidget(m_pFontBox);

    m_pSizeBox = new QComboBox(tb);
    m_pSizeBox->setEditable(true);
    m_pSizeBox->setInsertPolicy(QComboBox::NoInsert);
    m_pSizeBox->setMinimumWidth(60);
    m_pSizeBox->setToolTip(QStringLiteral("Schriftgröße der Markierung ändern"));
    for (int s : CSizeComboBox::s_nSizes)
        m_pSizeBox->addItem(QString::number(s));
    tb->addWidget(m_pSizeBox);

    // Each button is recorded in m_buttons, which SyncToView uses to enable and check it; a click
    // sends the button's id to the view as a command.
    auto button = [&](UINT id, const QIcon& icon, const QString& tip, bool checkable) {
        auto* b = new QToolButton(tb);
        b->setIcon(icon);
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        tb->addWidget(b);
        m_buttons.emplace_back(id, b);
        QObject::connect(b, &QToolButton::clicked, b, [this, id]() { SendCommand(id); });
        return b;
    };
    button(ID_CHAR_BOLD, LetterIcon(QStringLiteral("F"), true, false, false), QStringLiteral("Fett"), true);
    button(ID_CHAR_ITALIC, LetterIcon(QStringLiteral("K"), false, true, false), QStringLiteral("Kursiv"), true);
    button(ID_CHAR_UNDERLINE, LetterIcon(QStringLiteral("U"), false, false, true), QStringLiteral("Unterstrichen"),
           true);
    QToolButton* color = button(ID_CHAR_COLOR, ColorButtonIcon(), QStringLiteral("Farbe"), false);
    auto* menu = new QMenu(color);
    // Runs through ID_COLOR_AUTO inclusive, so the last entry is "Automatic"; each action sends
    // its own id as a command.
    for (UINT id = ID_COLOR_FIRST; id <= ID_COLOR_AUTO; ++id) {
        const COLORREF c = CColorMenu::GetColor(id);
        QAction* a = menu->addAction(SwatchIcon(c), ToQString(CColorMenu::GetName(id)));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, menu, [this, id]() { SendCommand(id); });
    }
    menu->setStyleSheet(QStringLiteral("QMenu::icon { padding-left: 5px; } QMenu { icon-size: 40px; }"));
    color->setMenu(menu);
    color->setPopupMode(QToolButton::InstantPopup);
    tb->addSeparator();
    button(ID_PARA_LEFT, AlignIcon(0), QStringLiteral("Linksbündig"), true);
    button(ID_PARA_CENTER, AlignIcon(1), QStringLiteral("Zentriert"), true);
    button(ID_PARA_RIGHT, AlignIcon(2), QStringLiteral("Rechtsbündig"), true);
    tb->addSeparator();
    button(ID_PARA_BULLET, AlignIcon(3), QStringLiteral("Aufzählung"), true);

    QObject::connect(m_pFontBox, &QComboBox::activated, m_pFontBox, [this](int) {
        OnFaceChosen(FromQString(m_pFontBox->currentText()));
    });
    // Return applies the face as choosing it does and also notifies the active view with NM_RETURN
    // from the bar's id.
    QObject::connect(m_pFontBox->lineEdit(), &QLineEdit::returnPressed, m_pFontBox, [this]() {
        OnFaceChosen(FromQString(m_pFontBox->currentText()));
        if (CWordPadView* v = CWordPadView::GetActive()) {
            NMHDR hdr;
            hdr.code = NM_RETURN;
            hdr.idFrom = ID_FORMATBAR;
            v->SendMessage(WM_NOTIFY, ID_FORMATBAR, reinterpret_cast<LPARAM>(&hdr));
        }
    });
    QObject::connect(m_pSizeBox, &QComboBox::activated, m_pSizeBox, [this](int) {
        OnSizeEntered(FromQString(m_pSizeBox->currentText()));
    });
    // Ignored while SyncToView is writing the box's text, so a value shown from the view is not
    // sent back to it.
    QObject::connect(m_pSizeBox->lineEdit(), &QLineEdit::editingFinished, m_pSizeBox, [this]() {
        if (m_nSyncing == 0)
            OnSizeEntered(FromQString(m_pSizeBox->currentText()));
    });
    // The bar starts in the state of the active view, or disabled when there is none.
    SyncToView(CWordPadView::GetActive());
    return TRUE;
}

// Sends the code and the optional format synchronously to the active view, then copies the view's
// answer back into pcf; this is how FN_GETFORMAT reads the selection's format. With no active
// view, pcf is left as it was.
void CFormatBar::Notify(UINT code, CHARFORMAT2* pcf)
{
    CWordPadView* v = CWordPadView::GetActive();
    if (v == nullptr)
        return;
    CHARHDR hdr;
    hdr.hdr.hwndFrom = m_hWnd;
    hdr.hdr.idFrom = ID_FORMATBAR;
    hdr.hdr.code = code;
    if (pcf != nullptr)
        hdr.cf = *pcf;
    v->SendMessage(WM_NOTIFY, ID_FORMATBAR, reinterpret_cast<LPARAM>(&hdr));
    if (pcf != nullptr)
        *pcf = hdr.cf;
}

// After the command the focus goes back to the view, and the bar is synced again because the
// format may have changed.
void CFormatBar::SendCommand(UINT nID)
{
    if (CWordPadView* v = CWordPadView::GetActive()) {
        v->SendMessage(WM_COMMAND, nID, 0);
        v->SetFocus();
    }
    SyncToView(CWordPadView::GetActive());
}

void CFormatBar::OnFaceChosen(const CString& face)
{
    // An empty face is ignored, as is a call made while the bar is syncing.
    if (face.IsEmpty() || m_nSyncing)
        return;
    CHARFORMAT2 cf;
    cf.dwMask = CFM_FACE | CFM_CHARSET;
    cf.szFaceName = face;
    Notify(FN_SETFORMAT, &cf);
    // New rich-text views start in the face chosen last.
    WriteSettingsString(u"RtfFontName", face);
    SyncToView(CWordPadView::GetActive());
}

void CFormatBar::OnSizeEntered(const CString& text)
{
    if (m_nSyncing)
        return;
    int twips = 0;
    switch (CSizeComboBox::TextToTwips(text, twips)) {
    case 0:
        return;
    case -1:
        PromptMessageBox(u"This is not a valid number.", MB_ICONINFORMATION);
        return;
    case -2:
        PromptMessageBox(u"The number must be between 1 and 1638.", MB_ICONINFORMATION);
        return;
    default:
        break;
    }
    CHARFORMAT2 cf;
    cf.dwMask = CFM_SIZE;
    cf.yHeight = twips;
    Notify(FN_SETFORMAT, &cf);
    // New rich-text views start in the size entered last.
    WriteSettingsInt(u"RtfFontTwipSize", twips);
    SyncToView(CWordPadView::GetActive());
}

// m_nSyncing is a counter, not a flag, so nested syncs still block the box handlers until the
// outermost one ends. Controls are disabled when there is no view or it is read-only.
void CFormatBar::SyncToView(CWordPadView* pView)
{
    if (m_hWnd == nullptr)
        return;
    ++m_nSyncing;
    const bool enabled = pView != nullptr && !pView->IsReadOnly();
    for (const auto& b : m_buttons)
        b.second->setEnabled(enabled);
    m_pFontBox->setEnabled(enabled);
    m_pSizeBox->setEnabled(enabled);
    // With no view the boxes are cleared, but the buttons keep their checked states.
    if (pView == nullptr) {
        m_pFontBox->setEditText(QString());
        m_pSizeBox->setEditText(QString());
    }
    if (pView != nullptr) {
        CHARFORMAT2 cf;
        Notify(FN_GETFORMAT, &cf);
        m_cfShown = cf;
        // A face or size is shown only when its mask bit is set; otherwise the box is left empty.
        m_pFontBox->setEditText((cf.dwMask & CFM_FACE) ? ToQString(cf.szFaceName) : QString());
        m_pSizeBox->setEditText((cf.dwMask & CFM_SIZE) ? ToQString(CSizeComboBox::TwipsToText(cf.yHeight)) : QString());
        auto check = [&](UINT id, bool on) {
            if (QToolButton* b = GetButton(id))
                b->setChecked(on);
        };
        // A button is checked only when the mask bit is set and the effect is on, so a mixed
        // selection shows unchecked.
        check(ID_CHAR_BOLD, (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD));
        check(ID_CHAR_ITALIC, (cf.dwMask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC));
        check(ID_CHAR_UNDERLINE, (cf.dwMask & CFM_UNDERLINE) && (cf.dwEffects & CFE_UNDERLINE));
        PARAFORMAT pf;
        // Paragraph settings are read from the view directly rather than through Notify.
        pView->GetParaFormat(pf);
        check(ID_PARA_LEFT, pf.wAlignment == PFA_LEFT);
        check(ID_PARA_CENTER, pf.wAlignment == PFA_CENTER);
        check(ID_PARA_RIGHT, pf.wAlignment == PFA_RIGHT);
        check(ID_PARA_BULLET, pf.wNumbering == PFN_BULLET);
    }
    --m_nSyncing;
}
