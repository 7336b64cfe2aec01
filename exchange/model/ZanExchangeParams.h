// Base of the import and export parameter pages, and the info rows the host returns to a page.
#pragma once

#include <map>
#include <vector>

#include "exchange/model/TravexAfx.h"

class CWnd;

// Indices into CzanExchangeParams::Values shared by the pages (check boxes of the formats).
inline constexpr int VAL_SHORTTEXT_ONLY = 0; // "nur Kurztext"
inline constexpr int VAL_WITH_CONTRACT = 1;  // "mit vertraglichen Regelungen"
inline constexpr int VAL_WITH_PRICES = 2;    // "mit Preisen"
inline constexpr int VAL_RECALC_SUMS = 3;    // "Summen neu berechnen"
inline constexpr int VAL_NEW_BIDDER = 4;     // "neuen Bieter anlegen" (import)
inline constexpr int VAL_SHOW_LOG = 5;       // "Logfile anzeigen" (import)

// A check box of a page among the options above: the name a user sets it by (and, where Kept, the page keeps it
// under between exchanges) and its index in Values.
struct CPageOption
{
    const char16_t* Name;
    int Index;
    bool Kept;
};

// A parameter page collects the options of one format and then stands for the whole exchange: the facade
// hands it to the reader or writer and to the host's exchange callback, which tells the format by its
// run-time class and the direction by Direction.
//
// Until the window layer carries the pages, a page has no window of its own: its values are set in code or
// through the answer of its choice dialog (see CImportDlg), as "Name=value" lines (SetPageValue).
class CzanExchangeParams : public CObject
{
    DECLARE_DYNAMIC(CzanExchangeParams)

public:
    CzanExchangeParams(int direction, UINT templateId, CWnd* parent = nullptr);
    ~CzanExchangeParams() override;

    // Takes the control values into the members and returns 1; pages override it to validate (0: unusable).
    virtual int CheckParams();

    // Initialisation when the choice dialog shows the page: extension, suggested file name, stored values.
    virtual void OnInitPage();
    // Sets one value by name: "FilePath", "Text1", "Text3", "Text5", "DefaultExt", "Choice", "Flag",
    // "Option", "Values0".."Values7", or a name a page adds. Returns FALSE for an unknown name.
    virtual BOOL SetPageValue(const CString& name, const CString& value);
    // The page's values as "Name=value" lines, as SetPageValue takes them.
    virtual CString GetPageValues() const;
    // The check boxes of the options above the page shows, by name ("NurKurztext", "MitPreisen"); none here.
    virtual std::vector<CPageOption> GetOptions() const;
    // TRUE while the kind chosen on the page fixes the option (its check box is disabled): a fixed value is not
    // the user's choice and is never kept for the next exchange.
    virtual BOOL IsOptionFixed(int index) const;
    // What the page's kind makes of its options once stored values were taken (fixed values set again).
    virtual void ApplyOptionRules();
    // A value the page kept from an earlier exchange: taken where the option is the user's (the page's rules then
    // run); where the kind chosen fixes it, it waits in the page's own value of the option (if it has one) for a
    // kind that leaves it to the user.
    void TakeKeptValue(int index, int value);
    // Where the page keeps the user's own value of an option while the kind chosen fixes it, to give it back with
    // another kind; nullptr where it keeps none.
    virtual int* OwnValueWhileFixed(int index);
    // The values a user may set by name (lvtool's --page), each with a few German words on it that begin with the
    // form of its value ("0|1: ...", "Text von höchstens N Zeichen: ...", "JJJJ-MM-TT: ..."); the options come first.
    virtual std::vector<std::pair<CString, CString>> GetUserValueNames() const;
    // Destroys the page's window (none yet); the object stays.
    virtual BOOL DestroyWindow();

    UINT GetTemplateId() const { return m_nTemplateId; }

    CString Text1;    // free for the pages; the export pages keep the default file base name here
    CString FilePath; // the file to read or write
    CString Text3;
    CString DefaultExt; // ".D81", ".asd", ...
    int Direction;      // 0 export, 1 import
    int Choice;         // variant chosen in the page's radio group; -1 none
    int Flag;
    int Option;
    int Values[8];
    CString Text5;
    std::map<CString, CString> CharMap;
    CString RegistryPath; // key under HKEY_CURRENT_USER where the page keeps its values

protected:
    UINT m_nTemplateId;
    CWnd* m_pParentWnd;
};

// One information row the host returns for a page.
class CzanExchangeInfoData
{
public:
    CString First;
    CString Second;
};

using CzanExchangeInfoArray = CArray<CzanExchangeInfoData, const CzanExchangeInfoData&>;
