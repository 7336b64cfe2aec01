// Translation of user texts: one translation module per loaded library, kept by the process-wide manager.
//
// A text is German and comes back as it stands. A translation key carries a long and a short form, each behind
// an at sign: "@long@short" (the long form may name its short form first, as in "@K=Kalkulation@K"). Its
// translation is the short form: "@K=Kalkulation@K" -> "K", "@Stunde@h" -> "h", "@Fehler@F" -> "F". The short
// form is what is stored in the databases and compared with (it fits their text columns); the long form is for
// captions and choice lists (LongForm). The rule is fixed: one key gives the same text every time, in every
// process. See docs/translation.md.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CMenu;

class CTranslationModule
{
public:
    explicit CTranslationModule(HMODULE module);
    CTranslationModule(const CTranslationModule&) = delete;
    CTranslationModule& operator=(const CTranslationModule&) = delete;

    HMODULE GetModule() const { return m_hModule; }

    // The text to show for a German text or a translation key. The pointer stays valid as long as the module.
    LPCTSTR TranslateText(LPCTSTR text);
    // The long form of a translation key ("@K=Kalkulation@K" -> "K=Kalkulation"); other texts as they stand.
    CString LongForm(LPCTSTR text);
    // Every item text of the menu and its popups in the current language; an accelerator after a tab stays as
    // it is. (Window part: defined with the runtime's windows.)
    void TranslateMenu(CMenu* pMenu);

private:
    HMODULE m_hModule;
    std::mutex m_mutex;
    // Keyed by language and text, so that a text looked up before a language change keeps its pointer.
    std::unordered_map<std::u16string, std::u16string> m_cache;
};

class CTranslationManager
{
public:
    static CTranslationManager* GetInstance();

    // The translation module of a library (its module instance); the same object for the same module.
    CTranslationModule* AddModule(HMODULE module);
    // The module's translation module, or null when it was never added.
    CTranslationModule* GetModule(HMODULE module);

    // Language code of the texts shown ("DE"). Only German texts exist; another language keeps them.
    CString GetActualLanguage() const;
    BOOL SetLanguage(LPCTSTR code);
    // A print run's texts in the language of printouts: SetPrintLanguage switches to it (a language without a word
    // book prints German) and ResetPrintLanguage goes back to the language shown before. Runs may nest: the
    // outermost keeps the language shown and the end of the outermost restores it.
    void SetPrintLanguage(LPCTSTR code);
    void ResetPrintLanguage();

    // The word books: "<CODE>.wbk" files in the folder "Lang" beside the programs (of TENVARO_INSTALL_DIR when
    // that is set), UTF-8 lines "German text<TAB>text in
    // that language". A text that no word book of the current language holds is shown in German; translation
    // keys keep their short form in every language (they are stored and compared). Returns how many word books
    // were read.
    int ScanWordbookFiles();
    // Reads the word books from another folder instead (for tests and tools).
    int ScanWordbookFolder(const CString& folder);
    // The languages that can be shown: "DE" and every language with a word book, in code order after "DE".
    void EnumLanguages(std::vector<CString>& codes);
    // The wanted language when it can be shown (regardless of case), else "DE".
    CString FindBestLanguage(const CString& wanted);
    // The text in the current language: the word book's text, else the text itself.
    CString Lookup(const CString& text) const;

private:
    CTranslationManager() = default;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CTranslationModule>> m_modules;
    CString m_strLanguage = CString(u"DE");
    CString m_strShownLanguage; // the language shown before the print language took its place
    int m_nPrintRuns = 0;
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>> m_books;
};

// The text to show for a German text, through the translation module of the runtime itself.
LPCTSTR TranslateText(LPCTSTR text);

// The rule itself, for code that translates without a module.
CString TranslateKeyShort(const CString& text);
CString TranslateKeyLong(const CString& text);
