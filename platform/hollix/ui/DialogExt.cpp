// Dialog helpers of the common runtime.
#include "hollix/ui/DialogExt.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/DialogTemplate.h"
#include "hollix/StrUtil.h"
#include "hollix/Translation.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace {
constexpr UINT IDD_DYN_ABOUT = 30100;
constexpr UINT IDC_ABOUT_TEXT = 30101;
constexpr UINT IDC_ABOUT_PICTURE = 30102;
// This widget property holds a control's help id. SetChildsHelpIDs and SetHelpID write it;
// GetHelpID and GetFocusHelpID read it.
constexpr const char* kHelpProperty = "tvHelpId";
} // namespace

namespace DialogEx {

BOOL OnInitDialog(CWnd* pDlg, DWORD dwHelpBase, CTranslationModule* pModule)
{
    // Returns FALSE only when there is no dialog window.
    if (pDlg == nullptr || pDlg->m_hWnd == nullptr)
        return FALSE;
    if (pModule != nullptr) {
        CString caption;
        pDlg->GetWindowText(caption);
        if (!caption.IsEmpty())
            pDlg->SetWindowText(pModule->TranslateText(caption));
        // Only direct children of class Static or Button are translated. Edits, lists and
        // grandchildren keep their text, and empty texts are skipped.
        for (CWnd* c = pDlg->GetWindow(5 /* GW_CHILD */); c != nullptr; c = c->GetWindow(2 /* GW_HWNDNEXT */)) {
            CString cls = c->GetClassName();
            if (cls.CompareNoCase(u"Static") != 0 && cls.CompareNoCase(u"Button") != 0)
                continue;
            CString text;
            c->GetWindowText(text);
            if (!text.IsEmpty())
                c->SetWindowText(pModule->TranslateText(text));
        }
    }
    if (dwHelpBase != 0)
        SetChildsHelpIDs(pDlg, dwHelpBase);
    return TRUE;
}

void SetChildsHelpIDs(CWnd* pWnd, DWORD dwHelpBase)
{
    if (pWnd == nullptr)
        return;
    for (CWnd* c = pWnd->GetWindow(5 /* GW_CHILD */); c != nullptr; c = c->GetWindow(2 /* GW_HWNDNEXT */)) {
        int id = c->GetDlgCtrlID();
        // The help id is the base plus the control id: base 0x00120000 and control 69 give
        // 0x00120045. Ids of 0 or below, and 0xFFFF or above, are skipped, so the sum stays within
        // the base's lower 16 bits.
        if (id > 0 && id < 0xFFFF)
            AfxWidgetFromHwnd(c->m_hWnd)->setProperty(kHelpProperty, static_cast<uint>(dwHelpBase + id));
    }
}

void SetHelpID(CWnd* pWnd, DWORD dwHelpId)
{
    if (pWnd != nullptr && pWnd->m_hWnd != nullptr)
        AfxWidgetFromHwnd(pWnd->m_hWnd)->setProperty(kHelpProperty, static_cast<uint>(dwHelpId));
}

DWORD GetHelpID(CWnd* pControl)
{
    if (pControl == nullptr || pControl->m_hWnd == nullptr)
        return 0;
    return AfxWidgetFromHwnd(pControl->m_hWnd)->property(kHelpProperty).toUInt();
}

DWORD GetFocusHelpID()
{
    // The focus may lie in a part of a control (a grid's cell editor, a combo box's line): its parents are asked.
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        // The top-level window's own id is still checked before the walk stops there. With no
        // focus widget the result is 0.
        if (const uint id = w->property(kHelpProperty).toUInt(); id != 0)
            return id;
        if (w->isWindow())
            break;
    }
    return 0;
}

} // namespace DialogEx

namespace persistenWnd {

bool IsTitleBarVisible(const RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    // The bar is the top 20 pixels across the window's width, and a one-pixel overlap with any
    // screen counts. A window at x -500 that is 600 wide still passes.
    QRect bar(rect.left, rect.top, rect.right - rect.left, 20);
    for (QScreen* s : QApplication::screens()) {
        if (s->geometry().intersects(bar))
            return true;
    }
    return false;
}

} // namespace persistenWnd

void LoadIcons(CWnd* pWnd, HINSTANCE hInstance, LPCTSTR lpszName, const CString& iconFile)
{
    (void)hInstance;
    (void)lpszName;
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return;
    CString file = MapWindowsPath(iconFile);
    QIcon icon;
    // A missing or unloadable icon file falls back to the theme's spreadsheet icon, and to a style
    // icon when the theme lacks one.
    if (!file.IsEmpty() && PathExists(file))
        icon = QIcon(ToQString(file));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    AfxWidgetFromHwnd(pWnd->m_hWnd)->setWindowIcon(icon);
}

int GetRevisionText(const CString& programPath, const CString& revisionFile, CString& text, CString& extra1,
                    CString& extra2)
{
    (void)programPath;
    text.Empty();
    CStringArray lines;
    // The trimmed, non-empty lines of the file (code page 1252) are joined with newlines. The
    // function returns 1 in every case.
    if (zanStrUtil::readStringlistFromFile(revisionFile, lines, 1252)) {
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
            CString line = lines[i];
            line.Trim();
            if (line.IsEmpty())
                continue;
            if (!text.IsEmpty())
                text += u"\n";
            text += line;
        }
    }
    if (text.IsEmpty())
        text = CString::FromUtf8(("Version " + QApplication::applicationVersion()).toStdString());
    extra1.Empty();
    extra2.Empty();
    return 1;
}

// ---- CDialogExt ----

IMPLEMENT_DYNAMIC(CDialogExt, CDialog)
BEGIN_MESSAGE_MAP(CDialogExt, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogExt::CDialogExt() = default;
CDialogExt::CDialogExt(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}
CDialogExt::~CDialogExt() = default;

void CDialogExt::SetRegistryPath(const CString& key, const CString& valueName)
{
    // OnInitDialog and OnDestroy read these. An empty key turns off both restoring and saving, and
    // the path must be set before initialisation for the position to be restored.
    m_strRegKey = key;
    m_strRegValue = valueName;
}

bool RestoreWndPosition(CWnd* pWnd, const CString& key, const CString& valueName)
{
    CString pos;
    if (pWnd == nullptr || key.IsEmpty() || !CRegistry::ReadString(HKEY_CURRENT_USER, key, valueName, pos))
        return false;
    int x = 0;
    int y = 0;
    // The value is "x,y" as StoreWndPosition writes it: "120,80" moves the window there at its
    // current size. A value that does not parse, or a spot that leaves the title bar off every
    // screen, leaves the window in place.
    if (std::sscanf(pos.ToUtf8().c_str(), "%d,%d", &x, &y) != 2)
        return false;
    CRect rc;
    pWnd->GetWindowRect(&rc);
    RECT moved{x, y, x + rc.Width(), y + rc.Height()};
    if (!persistenWnd::IsTitleBarVisible(moved))
        return false;
    pWnd->MoveWindow(x, y, rc.Width(), rc.Height());
    return true;
}

bool StoreWndPosition(CWnd* pWnd, const CString& key, const CString& valueName)
{
    if (pWnd == nullptr || key.IsEmpty())
        return false;
    CRect rc;
    pWnd->GetWindowRect(&rc);
    // Only the top-left corner is stored; the size always comes from the dialog itself.
    return CRegistry::WriteString(HKEY_CURRENT_USER, key, valueName,
                                  CString::Formatted(u"%d,%d", static_cast<int>(rc.left), static_cast<int>(rc.top)));
}

BOOL CDialogExt::OnInitDialog()
{
    BOOL r = CDialog::OnInitDialog();
    // This runs after the base call, so the window exists with its template size before it is
    // moved.
    RestoreWndPosition(this, m_strRegKey, m_strRegValue);
    return r;
}

void CDialogExt::OnDestroy()
{
    // This runs before the base call, while the window's rectangle still exists.
    StoreWndPosition(this, m_strRegKey, m_strRegValue);
    CDialog::OnDestroy();
}

// ---- CDynAboutBox ----

IMPLEMENT_DYNAMIC(CDynAboutBox, CDialogExt)

CDynAboutBox::CDynAboutBox(CWnd* pParentWnd) : CDialogExt(IDD_DYN_ABOUT, pParentWnd)
{
    // The template is built and registered only when the program supplies none for this id: a
    // picture box, a text box and an OK button.
    if (!AfxHasOwnDialogTemplate(IDD_DYN_ABOUT)) {
        CDialogTemplate tpl(u"Info", 220, 120);
        tpl.Control(u"Static", CString(), IDC_ABOUT_PICTURE, SS_CENTER, 8, 8, 40, 40)
            .Static(CString(), IDC_ABOUT_TEXT, 56, 8, 156, 80)
            .Button(u"OK", IDOK, 85, 100, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
        AfxRegisterDialogTemplate(IDD_DYN_ABOUT, tpl);
    }
}

CDynAboutBox::~CDynAboutBox() = default;

void CDynAboutBox::SetText(const CString& text, int nFlags)
{
    (void)nFlags;
    m_strText = text;
}

BOOL CDynAboutBox::OnInitDialog()
{
    BOOL r = CDialogExt::OnInitDialog();
    SetWindowText(CString(u"Info über ") + CString::FromUtf8(QApplication::applicationDisplayName().toStdString()));
    // The text starts with the application's display name, then a blank line and the set text.
    SetDlgItemText(IDC_ABOUT_TEXT,
                   CString::FromUtf8(QApplication::applicationDisplayName().toStdString()) + u"\n\n" + m_strText);
    if (CWnd* pPicture = GetDlgItem(IDC_ABOUT_PICTURE)) {
        QPixmap pix;
        CString file = MapWindowsPath(m_strBitmap);
        if (!file.IsEmpty() && PathExists(file))
            pix.load(ToQString(file));
        // A missing or unloadable bitmap is replaced by the standard information icon at 40x40.
        // The picture is set only when the control is a label.
        if (pix.isNull())
            pix = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40);
        if (auto* l = qobject_cast<QLabel*>(AfxWidgetFromHwnd(pPicture->m_hWnd)))
            l->setPixmap(pix);
    }
    return r;
}
