// The parameter pages of the ASD import, the order-list export and the imports that file tender texts into a
// text book (DATANORM, THB 1.5, the tender-text database). Each page holds its values and the logic behind
// its controls; its window (exchange/ui) shows and edits them.
#pragma once

#include "exchange/model/ZanExchangeParams.h"

// Shared by the pages that file into a text book: the manufacturer's abbreviation (at most 4 characters, upper
// case) and name, and the list of the manufacturers already there, as the host's exchange-info callback names
// them (one line per manufacturer: second text, two tabs, first text).
class CTextBookImportPage : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CTextBookImportPage)
public:
    void OnInitPage() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;

    // Asks the host for the manufacturers already present; the list stays as it was when the host has none.
    void LoadExistingManufacturers();
    // Takes a typed abbreviation as the edit does: upper case, at most 4 characters.
    static CString NormaliseAbbreviation(const CString& text);

    CString m_strManufacturerId;
    CString m_strManufacturerName;
    CString m_strExisting;

protected:
    CTextBookImportPage(UINT templateId, CWnd* parent);
    // The checks of the THB and tender-text pages: an empty file name passes; abbreviation and name must be set.
    int CheckManufacturer();
};

// DATANORM import: the host reads the file with the character set (Flag: 1 DOS) and files it under the
// manufacturer. The page shows the date and information text of the file's header record.
class CDatanormImportDlg : public CTextBookImportPage
{
    DECLARE_DYNAMIC(CDatanormImportDlg)
public:
    explicit CDatanormImportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    BOOL DestroyWindow() override;

    // Fills m_strHeaderDate and m_strHeaderInfo from the file's first 123 bytes; a file that cannot be opened
    // leaves them as they were.
    void CheckHeader(const CString& path);
    // A file name typed into the page: its header's date and texts, or nothing when it names no file.
    void TypedFileName(const CString& typed);
    // The radio "DOS" (0) or "Windows" (1) was clicked.
    void SetCharset(int charset);
    // "...": chooses the file through the prompt service; FALSE when cancelled.
    BOOL Browse();

    int m_nCharset = 0; // 0 DOS, 1 Windows; Flag is its negation once chosen
    // The user chose a character set (clicked it now or kept one from an import before); without a choice the
    // file's umlauts decide, and Flag is 2.
    bool m_bCharsetChosen = false;
    // Flag as the import takes it: 1 DOS, 0 Windows, 2 the file's umlauts decide.
    int ChosenFlag() const { return m_bCharsetChosen ? (m_nCharset == 0 ? 1 : 0) : 2; }
    CString m_strHeaderDate;
    CString m_strHeaderInfo;
};

// THB 1.5 text book import. m_nCurrency: 0 EUR, 1 DEM (unit prices are converted to euros).
class CThb15ImportDlg : public CTextBookImportPage
{
    DECLARE_DYNAMIC(CThb15ImportDlg)
public:
    explicit CThb15ImportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;

    BOOL Browse();
    // Suggests abbreviation and name from the book's first record (the file's title when it names none).
    void SuggestManufacturer(const CString& path);

    int m_nCurrency = 0;
};

// Tender-text database import.
class CTormakTxtImportDlg : public CTextBookImportPage
{
    DECLARE_DYNAMIC(CTormakTxtImportDlg)
public:
    explicit CTormakTxtImportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;

    // Chooses the file and opens it once, so that a damaged file is reported at once.
    BOOL Browse();
    void ProbeDatabase(const CString& path);
};

// ASD import into a new LV (Choice stays 0: the file always becomes a new LV).
class CAsdImportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CAsdImportDlg)
public:
    explicit CAsdImportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;
    // Keeps file name, structure and text choice for the next import.
    BOOL DestroyWindow() override;

    BOOL Browse();
    // The top level of the new LV: "Titel" 3, "Gewerk, Titel" 2, "Los, Gewerk, Titel" 1.
    int GetStructureLevel() const;

    int m_nStructure = 0; // radio: 0 "Titel", 1 "Gewerk, Titel", 2 "Los, Gewerk, Titel"
    int m_nTextMode = 0;  // radio: 0 "Kurztext", 1 "Langtext"
    int m_nShortText = 1; // 1 when "Kurztext" is chosen
};

// Order list export as an ASD file; the output file is OrderFileName (kept in step with FilePath).
class COrderListExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(COrderListExportDlg)
public:
    explicit COrderListExportDlg(CWnd* parent = nullptr);
    int CheckParams() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    std::vector<CPageOption> GetOptions() const override;

    BOOL Browse();

    CString OrderFileName;
};
