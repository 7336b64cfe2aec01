// Persistent values of windows and controls.
#include "lv/app/PersistentControl.h"

#include <cstdio>
#include <cstdlib>

#include "hollix/RegFunctions.h"
#include "hollix/ui/DialogExt.h"
#include "lv/data/LvShell.h"
#include "win32/Profile.h"

namespace {

// An empty key is returned unchanged; any other key gets a backslash appended unless it already
// ends in a backslash or slash, so "Software\Lv" becomes "Software\Lv\" and "Software\Lv/" stays
// as it is.
CString WithBackslash(const CString& key)
{
    if (key.IsEmpty())
        return key;
    CString last = key.Right(1);
    return last == u"\\" || last == u"/" ? key : key + u"\\";
}

} // namespace

CPersistentControl::CPersistentControl() = default;
CPersistentControl::~CPersistentControl() = default;

void CPersistentControl::InitRegistry(HKEY root, const CString& key, const CString& valueName, int loadNow,
                                      int saveOnDestroy)
{
    // Mode 1 routes WriteText and ReadText to the registry.
    m_nMode = 1;
    m_hRoot = root;
    m_strKey = WithBackslash(key);
    m_strValueName = valueName;
    // With loadNow set, the value is loaded at once through the virtual Load. The auto-save flag
    // is stored afterwards and is read only by the WM_DESTROY handling of the windows.
    if (loadNow)
        Load();
    m_bAutoSave = saveOnDestroy;
}

void CPersistentControl::InitRegistry(const CString& key, const CString& valueName, int loadNow, int saveOnDestroy)
{
    InitRegistry(HKEY_CURRENT_USER, key, valueName, loadNow, saveOnDestroy);
}

void CPersistentControl::InitProfile(const CString& file, const CString& section, const CString& valueName, int loadNow,
                                     int saveOnDestroy)
{
    // Mode 2 routes WriteText and ReadText to the profile file.
    m_nMode = 2;
    m_strFile = file;
    m_strSection = section;
    m_strValueName = valueName;
    if (loadNow)
        Load();
    m_bAutoSave = saveOnDestroy;
}

// Returns 1 only on success. In registry mode the key is created before the value is set. A
// control never initialised (mode 0) writes nothing and returns 0.
int CPersistentControl::WriteText(const CString& text)
{
    if (m_nMode == 1) {
        if (!RegCreateKeyW(m_hRoot, m_strKey))
            return 0;
        return RegSetValueW(m_hRoot, m_strKey, m_strValueName, text);
    }
    if (m_nMode == 2)
        return WritePrivateProfileString(m_strSection, m_strValueName, text, m_strFile) ? 1 : 0;
    return 0;
}

int CPersistentControl::ReadText(CString& text)
{
    if (m_nMode == 1) {
        // A failed registry query counts as success if a default is set: the default becomes the
        // text. Without a default, 0 is returned and the bound variables are left untouched.
        if (!RegQueryValueW(m_hRoot, m_strKey, m_strValueName, text)) {
            if (m_strDefault.IsEmpty())
                return 0;
            text = m_strDefault;
        }
    } else {
        // Profile values longer than the 4096-character buffer come back cut short.
        char16_t buffer[4096] = {};
        DWORD n = GetPrivateProfileString(m_strSection, m_strValueName, u"", buffer, 4096, m_strFile);
        text = CString(buffer);
        // An empty or missing profile entry still hands the default back in text, but returns 0,
        // so the bound variables keep their old values.
        if (n == 0) {
            if (!m_strDefault.IsEmpty())
                text = m_strDefault;
            return 0;
        }
    }
    // Only on success is the text copied to the bound string and, through atoi, to the bound int
    // (text that is not a number gives 0).
    if (m_pString != nullptr)
        *m_pString = text;
    if (m_pInt != nullptr)
        *m_pInt = std::atoi(text.ToUtf8().c_str());
    return 1;
}

// ---- CPCFrameWnd ----

IMPLEMENT_DYNAMIC(CPCFrameWnd, CFrameWnd)

CPCFrameWnd::CPCFrameWnd() = default;
CPCFrameWnd::~CPCFrameWnd() = default;

// ParsePlacement reads back exactly this text. For example, a rect with left 10, top 20, right
// 810, bottom 620 and state 2 gives "top=20, bottom=620, left=10, right=810, state=2".
CString CPCFrameWnd::FormatPlacement(const RECT& rc, int state)
{
    return CString::Formatted(u"top=%i, bottom=%i, left=%i, right=%i, state=%d", static_cast<int>(rc.top),
                              static_cast<int>(rc.bottom), static_cast<int>(rc.left), static_cast<int>(rc.right),
                              state);
}

bool CPCFrameWnd::ParsePlacement(const CString& text, RECT& rc, int& state)
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int st = 0;
    int used = 0;
    std::string s = text.ToUtf8();
    // %n stores how many characters were consumed but is not counted in the result, so a full
    // match returns 5.
    if (std::sscanf(s.c_str(), "top=%i, bottom=%i, left=%i, right=%i, state=%d%n", &top, &bottom, &left, &right, &st,
                    &used) != 5)
        return false;
    // Anything after the state other than spaces and tabs rejects the text, e.g. "…state=2 x".
    if (s.find_first_not_of(" \t", static_cast<size_t>(used)) != std::string::npos)
        return false;
    rc = RECT{left, top, right, bottom};
    state = st;
    return true;
}

// m_nSizeState is the wParam of the last WM_SIZE (0 restored, 1 minimized, 2 maximized), or its
// initial 5 before any WM_SIZE has arrived.
int CPCFrameWnd::Save()
{
    if (m_hWnd == nullptr)
        return 0;
    RECT rc = m_rcNormal;
    // The current window rect replaces the normal rect only when the window is restored or has had
    // no WM_SIZE. A minimized or maximized window with an empty normal rect keeps the empty rect
    // and is rejected below.
    if (m_nSizeState == 0 || (rc.right <= rc.left || rc.bottom <= rc.top)) {
        CRect current;
        GetWindowRect(&current);
        if (m_nSizeState == 0 || m_nSizeState == 5)
            rc = current;
    }
    // Nothing is written for an empty rect or one whose title bar is not visible.
    if (rc.right <= rc.left || rc.bottom <= rc.top || !persistenWnd::IsTitleBarVisible(rc))
        return 0;
    // The initial state 5 is stored as 0, so Load later shows the window normally.
    return WriteText(FormatPlacement(rc, m_nSizeState == 5 ? 0 : m_nSizeState));
}

int CPCFrameWnd::Load()
{
    CString text;
    if (!ReadText(text))
        return 0;
    RECT rc;
    int state = 0;
    if (!ParsePlacement(text, rc, state))
        return 0;
    if (rc.right <= rc.left || rc.bottom <= rc.top || !persistenWnd::IsTitleBarVisible(rc))
        return 0;
    m_nSizeState = state;
    // State 1 shows the window minimized, 2 maximized and any other value normal.
    int show = state == 1 ? SW_SHOWMINIMIZED : state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    m_rcNormal = rc;
    // While m_bShowOnlyWhenVisible is set, a hidden window is only moved and stays hidden.
    if (!(m_bShowOnlyWhenVisible && !IsWindowVisible()))
        ShowWindow(show);
    return 1;
}

LRESULT CPCFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Save runs before the base class handles WM_DESTROY, while the window and its rect still
    // exist.
    if (message == WM_DESTROY && m_bAutoSave)
        Save();
    LRESULT r = CFrameWnd::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE) {
        m_nSizeState = static_cast<int>(wParam);
        // Only a restored size updates the normal rect, so minimizing or maximizing keeps the last
        // restored rect for Save.
        if (wParam == SIZE_RESTORED && m_hWnd != nullptr) {
            // The normal rectangle is what a restored window occupies.
            CRect rc;
            GetWindowRect(&rc);
            m_rcNormal = rc;
        }
    }
    return r;
}

// ---- CControlsDataList ----

CControlsDataList::~CControlsDataList()
{
    // The list owns its entries but not the controls they point to.
    for (CControlsData* p : m_entries)
        delete p;
}

void CControlsDataList::Add(CPersistentControl* pControl, const CString& valueName, const CString& defaultText)
{
    if (pControl == nullptr)
        return;
    // An empty default leaves any default the control already has unchanged.
    if (!defaultText.IsEmpty())
        pControl->SetDefault(defaultText);
    m_entries.push_back(new CControlsData{pControl, valueName});
}

void CControlsDataList::InitRegistry(HKEY root, const CString& key, int loadNow, int saveOnDestroy)
{
    // Every entry gets the same key with its own value name.
    for (CControlsData* p : m_entries)
        p->pControl->InitRegistry(root, key, p->strValueName, loadNow, saveOnDestroy);
}

void CControlsDataList::InitRegistry(const CString& key, int loadNow, int saveOnDestroy)
{
    InitRegistry(HKEY_CURRENT_USER, key, loadNow, saveOnDestroy);
}

void CControlsDataList::LoadAll()
{
    m_bLoading = true;
    for (CControlsData* p : m_entries)
        p->pControl->Load();
    m_bLoading = false;
}

void CControlsDataList::SaveAll()
{
    for (CControlsData* p : m_entries)
        p->pControl->Save();
}

// ---- point settings ----

int ReadSettingsPoint(const CString& name, POINT& point)
{
    CString text;
    // Returns 1 in every case; a missing setting leaves the point unchanged.
    if (!ReadSettingsString(name, text))
        return 1;
    // The first two runs of digits and minus signs are x and y.
    std::string s = text.ToUtf8();
    int values[2] = {0, 0};
    int found = 0;
    size_t i = 0;
    while (i < s.size() && found < 2) {
        // A minus sign counts as part of a run, so "(12,-5)" gives 12 and -5, while "3-4" is a
        // single run that atoi reads as 3.
        if ((s[i] >= '0' && s[i] <= '9') || s[i] == '-') {
            size_t j = i;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '-'))
                ++j;
            values[found++] = std::atoi(s.substr(i, j - i).c_str());
            i = j;
        } else {
            ++i;
        }
    }
    // Only the coordinates that were found are overwritten, so "(7)" sets x alone.
    if (found >= 1)
        point.x = values[0];
    if (found >= 2)
        point.y = values[1];
    return 1;
}

void WriteSettingsPoint(const CString& name, const POINT& point)
{
    // This writes the "(x,y)" form that ReadSettingsPoint parses.
    WriteSettingsString(name, CString::Formatted(u"(%d,%d)", static_cast<int>(point.x), static_cast<int>(point.y)));
}
