// Persistent values of windows and controls: CPersistentControl binds one text value to a registry value or a
// profile file entry; CPCFrameWnd keeps a frame's placement through it ("top=%i, bottom=%i, left=%i, right=%i,
// state=%d"); CControlsDataList binds, loads and saves the persistent controls of a dialog together.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "afxui/CFrameWnd.h"
#include "win32/Registry.h"

class CPersistentControl
{
public:
    CPersistentControl();
    virtual ~CPersistentControl();
    virtual int Save() { return 0; }
    virtual int Load() { return 0; }

    void InitRegistry(HKEY root, const CString& key, const CString& valueName, int loadNow, int saveOnDestroy);
    void InitRegistry(const CString& key, const CString& valueName, int loadNow, int saveOnDestroy);
    void InitProfile(const CString& file, const CString& section, const CString& valueName, int loadNow,
                     int saveOnDestroy);
    void SetAutoSave(int flag) { m_bAutoSave = flag; }
    void SetDefault(const CString& text) { m_strDefault = text; }
    void BindString(CString* pString) { m_pString = pString; }
    void BindInt(int* pInt) { m_pInt = pInt; }
    const CString& GetRegistryKey() const { return m_strKey; }
    const CString& GetValueName() const { return m_strValueName; }

    int WriteText(const CString& text);
    int ReadText(CString& text);

protected:
    int m_nMode = 0; // 1 registry, 2 profile file
    int m_bAutoSave = 0;
    CString* m_pString = nullptr;
    int* m_pInt = nullptr;
    CString m_strDefault;
    HKEY m_hRoot = HKEY_CURRENT_USER;
    CString m_strKey;
    CString m_strValueName;
    CString m_strFile;
    CString m_strSection;
};

class CPCFrameWnd : public CFrameWnd, public CPersistentControl
{
    DECLARE_DYNAMIC(CPCFrameWnd)
public:
    CPCFrameWnd();
    ~CPCFrameWnd() override;

    int Save() override;
    int Load() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The placement text of a rectangle and size state; Parse answers false unless it holds exactly five numbers.
    static CString FormatPlacement(const RECT& rc, int state);
    static bool ParsePlacement(const CString& text, RECT& rc, int& state);
    int GetSizeState() const { return m_nSizeState; }

protected:
    int m_bShowOnlyWhenVisible = 1;
    RECT m_rcNormal{0, 0, 0, 0};
    int m_nSizeState = 5;
};

// One persistent control of a dialog and its value name.
struct CControlsData
{
    CPersistentControl* pControl = nullptr;
    CString strValueName;
};

class CControlsDataList
{
public:
    ~CControlsDataList();
    void Add(CPersistentControl* pControl, const CString& valueName, const CString& defaultText = CString());
    void InitRegistry(HKEY root, const CString& key, int loadNow, int saveOnDestroy);
    void InitRegistry(const CString& key, int loadNow, int saveOnDestroy);
    void LoadAll();
    void SaveAll();
    // Set while the list loads its controls: their change notifications are then not the user's.
    bool IsLoading() const { return m_bLoading; }

private:
    std::vector<CControlsData*> m_entries;
    bool m_bLoading = false;
};

// Settings of the section "Settings" that hold a point, as "(%d,%d)".
int ReadSettingsPoint(const CString& name, POINT& point);
void WriteSettingsPoint(const CString& name, const POINT& point);
