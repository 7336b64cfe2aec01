// The localizer of the common runtime: the running edition's data (edition name and version key), the language
// of the user's texts, and the edition- or language-specific variant of a file or folder where one exists.
// Also the language filter, which tells which languages an edition offers.
#pragma once

#include <memory>
#include <vector>

#include "afx/CString.h"

class CNode;

class CLocalizer
{
public:
    static CLocalizer* instance();
    static void destroy();

    // The edition data kept by the localizer (set before instance()->init).
    static void SetEditionData(const CString& editionName, const CString& versionName);
    static CString GetEditionName();
    static CString GetVersionName();

    // Prepares the localizer for the program at the path; returns 1.
    int init(const CString& programPath);
    CString GetProgramPath() const { return m_strProgramPath; }
    // The language code in use ("DE" unless another is set).
    CString GetLanguage() const { return m_strLanguage; }
    void SetLanguage(const CString& code) { m_strLanguage = code; }

    // A folder's language variant "<folder><LANG>/" when it exists, else the folder; a file's variant
    // "<folder><LANG>/<name>" when it exists, else the file.
    CString GetLocalizedFile(const CString& fileOrFolder, int flags);
    // As GetLocalizedFile, but first the edition's own file "<stem>_<edition><ext>" (when useEdition is set),
    // in the language folder and beside the file.
    static CString GetLocalizedFileEx(const CString& file, int a, int b, int c, int useEdition,
                                      const CString& editionName);

    // Regions. Every region is a node of the localizer's region tree with the leaves "Name" (its token, the
    // code such as "DEU"), "Language" and "PrintLanguage" (its default languages). The current region is
    // stored as "Region" under the runtime's registry key (CRegUtil::setRegistryKey), "DEU" when none is.
    CNode* GetRegionsNodeFor(const CString& code);
    CString GetMyRegionsToken();
    // Makes the region current; false (and GetMsgRegionNotChanded) when no region has that token or the
    // choice cannot be stored.
    bool changeRegionTo(const CString& token);
    CString GetDefaultLanguageFor(const CString& token);
    CString GetDefaultPrintLanguageFor(const CString& token);
    CString GetMsgRegionChanded() const;
    CString GetMsgRegionNotChanded() const;
    CString GetMsgLanguageChanded() const;
    // The codes of every region, in tree order.
    std::vector<CString> GetRegionCodes();

private:
    CLocalizer() = default;
    void LoadRegions();
    std::unique_ptr<CNode> m_pRegions;
    CString m_strProgramPath;
    CString m_strLanguage = CString(u"DE");
};

class CLangFilter
{
public:
    static CLangFilter* GetInstance();
    // Reads the filter file of the edition when it exists; the languages it lists for the edition are then the
    // only ones offered. Returns 1, or 0 when the file exists but cannot be read.
    int Init(const CString& filterFile, const CString& editionName);
    // 1 when the language is offered (every language is when no filter was read).
    int CheckLanguage(const CString& language, int flags) const;
    // The regions offered (every region of the localizer).
    void GetRegionAbbrList(std::vector<CString>& codes) const;
    // The languages offered for the user interface (forOutput false) or for printouts (true): the languages
    // the translation manager can show, narrowed by the filter.
    void GetLangAbbrList(std::vector<CString>& codes, bool forOutput) const;

private:
    CLangFilter() = default;
    CString m_strLanguages; // ";DE;EN;" or empty for all
};
