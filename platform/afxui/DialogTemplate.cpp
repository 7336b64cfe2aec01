// Dialog templates in code and the creation of their controls.
#include "afxui/DialogTemplate.h"

#include <cstdio>
#include <map>
#include <vector>

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CWnd.h"

namespace {
// The registry of templates by id. It is a function-local static, so it exists on first use even
// when registrations run from other files' static initializers.
std::map<UINT, CDialogTemplate>& Templates()
{
    static std::map<UINT, CDialogTemplate> map;
    return map;
}
// The source file that registered each id, and the clashes seen.
std::map<UINT, std::string>& TemplateOwners()
{
    static std::map<UINT, std::string> owners;
    return owners;
}
std::vector<std::string>& TemplateClashes()
{
    static std::vector<std::string> clashes;
    return clashes;
}
}  // namespace

// Every item is forced to WS_CHILD | WS_VISIBLE. Places and sizes stay in dialog units until
// AfxCreateTemplateControls maps them. Returning *this lets calls chain, as in
// CDialogTemplate(u"Title", 200, 100).Static(...).Edit(...).
CDialogTemplate& CDialogTemplate::Control(const CString& cls, const CString& text, UINT nID, DWORD style, int x, int y,
                                          int cx, int cy)
{
    CDialogItemTemplate item;
    item.strClass = cls;
    item.strText = text;
    item.nID = nID;
    item.dwStyle = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    m_items.push_back(item);
    return *this;
}

CDialogTemplate& CDialogTemplate::Edit(UINT nID, int x, int y, int cx, int cy, DWORD style)
{
    return Control(u"Edit", CString(), nID, style, x, y, cx, cy);
}

CDialogTemplate& CDialogTemplate::Combo(UINT nID, int x, int y, int cx, int cy, DWORD style)
{
    return Control(u"ComboBox", CString(), nID, style, x, y, cx, cy);
}

CDialogTemplate& CDialogTemplate::DateTime(UINT nID, int x, int y, int cx, int cy, DWORD style)
{
    return Control(u"SysDateTimePick32", CString(), nID, style, x, y, cx, cy);
}

CDialogTemplate& CDialogTemplate::Static(const CString& text, UINT nID, int x, int y, int cx, int cy, DWORD style)
{
    return Control(u"Static", text, nID, style, x, y, cx, cy);
}

CDialogTemplate& CDialogTemplate::Button(const CString& text, UINT nID, int x, int y, int cx, int cy, DWORD style)
{
    return Control(u"Button", text, nID, style, x, y, cx, cy);
}

// A check box is the "Button" class told apart only by BS_AUTOCHECKBOX, and it is always a tab
// stop.
CDialogTemplate& CDialogTemplate::CheckBox(const CString& text, UINT nID, int x, int y, int cx, int cy)
{
    return Control(u"Button", text, nID, BS_AUTOCHECKBOX | WS_TABSTOP, x, y, cx, cy);
}

void AfxRegisterDialogTemplate(UINT nIDTemplate, const CDialogTemplate& tpl, const char* whereFile)
{
    // A null file is stored as an empty name, so two registrations without a file never count as a
    // clash.
    const std::string file = whereFile != nullptr ? whereFile : "";
    auto owner = TemplateOwners().find(nIDTemplate);
    // Only a different file clashes. For example, id 100 from a.cpp and then from b.cpp is
    // reported as "id 100: a.cpp and b.cpp". A second registration from the same file replaces the
    // template silently.
    if (owner != TemplateOwners().end() && owner->second != file) {
        std::string clash = "id " + std::to_string(nIDTemplate) + ": " + owner->second + " and " + file;
        std::fprintf(stderr, "dialog template clash: %s\n", clash.c_str());
        TemplateClashes().push_back(std::move(clash));
    }
    // Owner and template are replaced even after a clash: the last registration wins.
    TemplateOwners()[nIDTemplate] = file;
    Templates()[nIDTemplate] = tpl;
}

bool AfxHasOwnDialogTemplate(UINT nIDTemplate, const char* whereFile)
{
    auto owner = TemplateOwners().find(nIDTemplate);
    // A null file is never the owner, even of an id that was registered with a null file.
    return owner != TemplateOwners().end() && whereFile != nullptr && owner->second == whereFile;
}

std::vector<std::string> AfxDialogTemplateClashes()
{
    return TemplateClashes();
}

const CDialogTemplate* AfxFindDialogTemplate(UINT nIDTemplate)
{
    auto it = Templates().find(nIDTemplate);
    // The pointer is to the map's entry, so a later registration under the same id changes what it
    // points at.
    return it == Templates().end() ? nullptr : &it->second;
}

void AfxMapDialogRect(CWnd* pWnd, RECT* pRect)
{
    QFont font = pWnd && pWnd->m_hWnd ? AfxWidgetFromHwnd(pWnd->m_hWnd)->font() : QFont();
    QFontMetrics fm(font);
    // Dialog base units: a quarter of the average character width, an eighth of the line height.
    double bx = fm.averageCharWidth() / 4.0;
    // Example: average width 7 and height 16 give bx 1.75 and by 2. A left of 10 becomes 17.5 +
    // 0.5, stored as 18; a top of 10 becomes 20.
    double by = fm.height() / 8.0;
    pRect->left = static_cast<LONG>(pRect->left * bx + 0.5);
    pRect->right = static_cast<LONG>(pRect->right * bx + 0.5);
    pRect->top = static_cast<LONG>(pRect->top * by + 0.5);
    pRect->bottom = static_cast<LONG>(pRect->bottom * by + 0.5);
}

HWND AfxCreateControl(const CString& strClass, const CString& strText, DWORD dwStyle, const RECT& rect, HWND hParent,
                      UINT nID)
{
    const AfxWndClass* pClass = AfxFindWndClass(strClass);
    if (pClass == nullptr)
        return nullptr;
    CREATESTRUCT cs;
    cs.lpszClass = strClass;
    cs.lpszName = strText;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = hParent;
    // Controls go into the parent's child container, not onto the parent widget itself.
    QWidget* parent = hParent ? AfxChildContainer(AfxWidgetFromHwnd(hParent)) : nullptr;
    QWidget* w = pClass->create(cs, parent);
    if (w == nullptr)
        return nullptr;
    AfxWndState& s = AfxRegisterWidget(w, true);
    s.pClass = pClass;
    s.nID = nID;
    // Visible and disabled are left out of the stored style; the widget itself keeps them, set
    // below.
    s.dwStyle = dwStyle & ~(WS_VISIBLE | WS_DISABLED);
    HWND h = AfxHwndFromWidget(w);
    // A rectangle of zero size leaves the geometry that the class's create chose.
    if (cs.cx > 0 || cs.cy > 0)
        w->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    // The text goes through WM_SETTEXT after registration, so the control's own message handling
    // takes it.
    if (!strText.IsEmpty())
        ::SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(strText.GetString()));
    w->setEnabled(!(dwStyle & WS_DISABLED));
    // Only a "Static" without WS_TABSTOP loses the focus; other classes keep their own focus
    // policy.
    if (!(dwStyle & WS_TABSTOP) && (strClass.CompareNoCase(u"Static") == 0))
        w->setFocusPolicy(Qt::NoFocus);
    w->setVisible((dwStyle & WS_VISIBLE) != 0);
    return h;
}

namespace {

// True when an '&' is followed by anything but another '&', which marks a literal ampersand and is
// skipped as a pair. So "&Name" is true, "A && B" is false, and a trailing "Name&" is false.
bool HasMnemonic(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return true;
        ++i;
    }
    return false;
}

} // namespace

void AfxCreateTemplateControls(CWnd* pWnd, const CDialogTemplate& tpl, BOOL bSizeWindow)
{
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return;
    if (bSizeWindow) {
        // Only the template's size is used here; its caption and style are not applied to the
        // window.
        RECT r{0, 0, tpl.m_cx, tpl.m_cy};
        AfxMapDialogRect(pWnd, &r);
        AfxWidgetFromHwnd(pWnd->m_hWnd)->resize(r.right, r.bottom);
    }
    std::vector<QWidget*> made;
    for (const CDialogItemTemplate& item : tpl.m_items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        AfxMapDialogRect(pWnd, &r);
        // `made` holds one entry per item, in template order, so its index is the item's place
        // recorded as nTemplateItem.
        made.push_back(AfxWidgetFromHwnd(
            AfxCreateControl(item.strClass, item.strText, item.dwStyle, r, pWnd->m_hWnd, item.nID)));
        if (AfxWndState* state = AfxGetWndState(made.back()))
            state->nTemplateItem = static_cast<int>(made.size()) - 1;
    }
    // A label's "&x" moves the focus to the control that follows it in the template, as on Windows.
    for (std::size_t i = 0; i + 1 < made.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(made[i]);
        if (label == nullptr || !HasMnemonic(label->text()))
            continue;
        // The buddy is the first later entry that is neither null nor a label. A label with
        // nothing but labels after it gets none.
        for (std::size_t j = i + 1; j < made.size(); ++j)
            if (made[j] != nullptr && qobject_cast<QLabel*>(made[j]) == nullptr) {
                label->setBuddy(made[j]);
                break;
            }
    }
}
