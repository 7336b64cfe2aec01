// What the LV data layer asks of the program around it: the running edition, the settings section "Settings",
// the program's folders and a few calls into the editor's windows. The program installs its own services; until
// it does, a plain one answers from an edition setting, the registry store and the path layer.
#pragma once

#include "afx/CString.h"

class CObject;

// Version keys and company/product of the editions the program knows.
struct CLvEditionInfo
{
    CString EditionName; // "ZanvikKestrane14"
    CString VersionKey;  // "ZanvikLV", "TormakViaLV", ...
    CString Company;     // first part of the settings key
    CString Product;     // second part of the settings key
};

// Fills company and product for a version key or a known edition name ("ZanvikKestrane14" runs under
// "ZanvikLV"); false when the name is neither.
bool LvLookupEdition(const CString& name, CLvEditionInfo& info);

class CLvShellServices
{
public:
    virtual ~CLvShellServices();

    // The running edition.
    virtual CLvEditionInfo GetEdition() const = 0;
    // The application's key below HKEY_CURRENT_USER ("Software\\<company>\\<product>").
    virtual CString GetRegistryKey() const;
    // The program's folder, with a trailing "/": side folders and default files live there.
    virtual CString GetProgramFolder() const = 0;
    // The print masks' folder unless the setting "PrintLayoutsPath" names another: "PrintLayouts/" in the program
    // folder.
    virtual CString GetPrintLayoutsFolder() const;
    // The default folder of LV files when the stored one does not exist.
    virtual CString GetDefaultProjectFolder() const;
    // Whether the data layer makes that default folder and stores it as the setting when it starts: the program
    // does; a command-line tool, which writes only the files it is given, leaves the user's folders and the
    // setting as they are.
    virtual bool MakesDefaultProjectFolder() const;
    // The log-on name of the user.
    virtual CString GetUserName() const;

    // Calls into the editor; nothing happens where there is no editor.
    virtual void SetAutosaveTimer(int enabled, int minutes);
    virtual void LockEditing(int locked);
    virtual void CollapseContextTreeRoot();
    // The structure trees load again (after a structure level was added).
    virtual void ReloadTrees();
    // The LV's structure tree reads the rows of the nodes it shows again (their names and marks); the place stays.
    virtual void RefreshTrees();
    // The main window's active view, when it is a form, shows its fields anew (a committed field changed others);
    // so does the form the field was committed from (the sender), when that is another form.
    virtual void ReloadActiveForm(CObject* sender);
    // Whether the editor shows the LV's positions grid in its calculation view (view mode 3); 0 without an editor.
    virtual int ShowsCalculationView() const;
    // A structure node moved to the order given.
    virtual void StructureNodeMoved(const CString& order, const CString& nodeId);
    // The company logo of the prints' page heads: the file chosen in the settings ("HeadLogoFile"), else the
    // default logo (LvDefaultHeadLogoFile) where it is there; "" when there is none.
    virtual CString GetHeadLogoFile() const;
    // A text for the output view, where the user reads it again after its box is closed.
    virtual void WriteOutput(const CString& text);
    // Status-bar progress.
    virtual void ProgressStart(const CString& text, int lower, int upper, int step);
    virtual void ProgressStep();
    virtual void ProgressEnd();
};

// The plain services: an edition chosen by name (default "ZanvikKestrane14" of "ZanvikLV"), the folder the suite
// runs from, and no editor.
class CLvPlainShell : public CLvShellServices
{
public:
    CLvPlainShell();
    CLvEditionInfo GetEdition() const override;
    CString GetProgramFolder() const override;
    // The installation's "PrintLayouts/" (below TENVARO_INSTALL_DIR where it is set), where the prints of the
    // tools take their masks from, whatever folder the tool keeps its own files in.
    CString GetPrintLayoutsFolder() const override;

    // false when the name is neither a version key nor a known edition name (the edition stays).
    bool SetEdition(const CString& name);
    void SetProgramFolder(const CString& folder);
    bool MakesDefaultProjectFolder() const override { return m_bMakesProjectFolder; }
    void SetMakesDefaultProjectFolder(bool makes) { m_bMakesProjectFolder = makes; }

private:
    CLvEditionInfo m_edition;
    CString m_strProgramFolder;
    bool m_bMakesProjectFolder = true;
};

// The services in force; never null.
CLvShellServices& LvShell();
// Installs services (not owned); null restores the plain ones. Returns the previous services.
CLvShellServices* SetLvShell(CLvShellServices* services);
// The plain services of the process (to choose their edition or folder).
CLvPlainShell& LvPlainShell();

// Edition tests.
int IsVersion(LPCTSTR key);
int IsEditionPrefix(LPCTSTR prefix);
int IsBrandEdition();

// The program's settings section "Settings" below the application's key. Values are texts; integers are
// written as "%d". With a default, a missing value is written first and read again.
int ReadSettingsInt(const CString& name, int& out, LPCTSTR defaultText = nullptr);
void WriteSettingsInt(const CString& name, int value);
// 0 when there is no value or it does not start with a number (out is then 0).
int ReadSettingsDouble(const CString& name, double& out, LPCTSTR defaultText = nullptr);
void WriteSettingsDouble(const CString& name, double value, int decimals);
// 1 when the value read is not empty.
int ReadSettingsString(const CString& name, CString& out);
void WriteSettingsString(const CString& name, const CString& text);
void ReadSettingsStringDefault(const CString& name, CString& out, const CString& defaultText);
// Whether a value of that name is stored.
bool HasSetting(const CString& name);

// The print masks' folder, not localised: the setting "PrintLayoutsPath", else the shell's
// (GetPrintLayoutsFolder); with a trailing "/".
CString LvPrintLayoutsFolder();
// The default head logo: "HeadLogo.bmp" in that folder, in the edition's and the language's variant where there is
// one.
CString LvDefaultHeadLogoFile();
// The head logo: the file given, else the setting "HeadLogoFile", else the default head logo.
CString LvHeadLogoFile(const CString& chosen = CString());

// Number texts as stored in settings and SQL: the C locale, never the user's.
CString IntToString(int value);
CString DoubleToString(double value);
char16_t FirstChar(const CString& text);
