// Registry helpers of the common runtime: where the suite's shared data lives.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CRegUtil
{
public:
    CRegUtil() = delete;

    // Key and value that name the folder of the calculation data ("kalkulation.klk"), under
    // HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE.
    static constexpr const char16_t* KalkKey = u"Software\\Zanvik GmbH\\Common";
    static constexpr const char16_t* KalkValue = u"KalkPath";

    // The folder of the calculation data, with a trailing "/", or empty when none is set up: the folder the
    // registry names (Windows paths mapped), else the user's own "Kalkulation" folder below TENVARO_HOME
    // when it exists. The flag tells a caller that edits the data (true) from one that prices with it
    // (false); both get the same folder.
    static CString getKalkPath(bool flag);

    // Value under KalkKey that names the folder of the address book ("Adress20.adr").
    static constexpr const char16_t* AdrValue = u"AdrPath20";

    // The folder of the address book with a trailing "/": the folder the registry names (Windows paths mapped),
    // else the user's own "Adressen" folder below TENVARO_HOME, made when it is missing. Empty when neither can
    // be had. The flag is accepted as the callers pass it (false) and changes nothing.
    static CString getAdrPath20(bool flag);

    // The language of the user's texts ("DE" unless the user chose another), kept under the company's key set
    // by setRegistryKey; with useDefault a missing value gives "DE". false when none is known.
    static bool getLanguage(CString& language, bool useDefault);
    static void setLanguage(const CString& language);
    // The company and profile key under which the runtime's own values live ("Software\<company>\<profile>").
    static void setRegistryKey(const CString& company, const CString& profile);
    static CString getRegistryKey();

    // The language of printouts, stored beside the interface language ("PrintLanguage"); with useDefault a
    // missing value gives the interface language.
    static bool getPrintLanguage(CString& language, bool useDefault);
    static void setPrintLanguage(const CString& language);
    // The code page of a language's ANSI texts (1252 for the western languages); 0 when unknown.
    static UINT getLanguageCodepage(const CString& language);

    // The key of the maker's environment ("Software\Zanvik GmbH\Env"); with full the root's name in front
    // ("HKEY_LOCAL_MACHINE\Software\...").
    static CString getEnvKeyName(bool full = false);
    // The folder of data shared by every program of the suite, with a trailing "/": the "CommonFiles" value of
    // the environment key when set, else "Common" below TENVARO_HOME (made when missing).
    static CString getCommonDir();
    // A text value under HKEY_LOCAL_MACHINE (the key path below the root); the default when missing.
    static CString GetProfileStringLMachine(const CString& key, const CString& name,
                                            const CString& defaultValue = CString());
    static bool WriteProfileStringLMachine(const CString& key, const CString& name, const CString& value);
    // The same under HKEY_CURRENT_USER.
    static CString GetProfileStringCUser(const CString& key, const CString& name,
                                         const CString& defaultValue = CString());
    static bool WriteProfileStringCUser(const CString& key, const CString& name, const CString& value);
};
