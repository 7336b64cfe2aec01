// The parameter pages of every import and export format the facade offers. Each is a CzanExchangeParams;
// the facade and the host tell the format by the page's run-time class.
#pragma once

#include <map>

#include "exchange/model/TextImportPages.h"
#include "exchange/model/ZanExchangeParams.h"

// GAEB 90 export (D81, D83, D84).
//   Choice      file type: 0 D81, 1 D83, 2 D84
//   Flag        character set: 1 DOS (code page 850), 0 Windows (cp1252)
//   Phase       81, 83 or 84, set from Choice by CheckParams
//   Text1       default file base name
//   Values[VAL_SHORTTEXT_ONLY], [VAL_WITH_CONTRACT], [VAL_WITH_PRICES], [VAL_RECALC_SUMS]
class CGaebExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CGaebExportDlg)

public:
    explicit CGaebExportDlg(CWnd* parent = nullptr);
    int CheckParams() override;
    void OnInitPage() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;
    // Extension, the file name's last character and the options the file type allows (also after a click).
    void ApplyFileType();
    // What the file type fixes, with the extension and the name's last character: the part of its rule that holds
    // whatever was ticked after the type was chosen (also for a value kept from the last export).
    void ApplyFixedOptions();
    // "Summen neu berechnen" only goes with "mit Preisen".
    void ApplyPrices();
    // The save dialog; TRUE when a file was chosen.
    BOOL Browse();
    std::vector<CPageOption> GetOptions() const override;
    BOOL IsOptionFixed(int index) const override;
    void ApplyOptionRules() override { ApplyFixedOptions(); }
    int* OwnValueWhileFixed(int index) override;

    int Phase;
    // Which options the file type leaves to the user.
    BOOL ShortTextEnabled = TRUE;
    BOOL ContractEnabled = TRUE;
    BOOL PricesEnabled = TRUE;
    BOOL RecalcEnabled = FALSE;

private:
    // The file type the options were last settled for, and what the user had chosen before D84 fixed prices and
    // contract terms and greyed the short texts: it comes back with another type.
    int m_nBidChoice = -1;
    int m_nOwnShortText = 0;
    int m_nOwnContract = 0;
    int m_nOwnPrices = 0;
};

// GAEB 90 import.
//   Choice      file type: 0 D81, 1 D83, 2 D84
//   Flag        character set: 1 DOS, 0 Windows
//   Option      target kind: 0 new LV (D81, D83), 1 bid of a bidder (D84)
//   TextMode    text takeover: 0 automatic, 1 short text, 2 long text, 3 short and long text
//   Values[VAL_NEW_BIDDER], [VAL_SHOW_LOG]
//   Contractor, Client, LvText, ProjectText, StructureText, PhaseText: preview of the file's header
class CGaebImportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CGaebImportDlg)

public:
    explicit CGaebImportDlg(CWnd* parent = nullptr);
    int CheckParams() override;
    void OnInitPage() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;
    // Extension, target kind and the bidder choices of the file type (also after a click); a file name set
    // follows the new extension and its preview is read again.
    void ApplyFileType();
    // The open dialog for the current file type; TRUE when a file was chosen.
    BOOL Browse();
    // Reads the header of the file into the preview; a name of no file keeps its text and clears the preview
    // (FALSE).
    BOOL ShowPreview(const CString& path);
    // A name typed ("~/" for the home folder) or chosen: the preview is read for it, unless it is the name shown
    // already, and the file type follows the phase of its header, or without one its extension (D81, D83, D84 in any
    // case); a D84 only while a bidder is selected, else no type.
    void TakeFileName(const CString& path);

    BOOL D84Enabled = FALSE;       // only when the host has a bidder selected
    BOOL TargetEnabled = FALSE;    // the group "Ziel D84"
    BOOL NewBidderEnabled = FALSE; // "neuen Bieter anlegen"
    CString InfoText;
    CString TargetCaption; // the group "Ziel D84", with the selected bidder's name where the host has one

    int Phase;
    int TextMode;
    int BidderRadio; // 0 "neuen Bieter anlegen", 1 "in ausgewählten Bieter einfügen"
    CString Contractor;
    CString Client;
    CString LvText;
    CString ProjectText;
    CString StructureText;
    CString PhaseText;

private:
    // Extension, target kind and "neuen Bieter anlegen" of the file type.
    void SetTypeFields();
    // "neuen Bieter anlegen" or "in ausgewählten Bieter einfügen" by the contractor of the file previewed.
    void ShowBidderChoice();

    CString m_strPreviewed; // the name whose header the preview shows
};

// Control ids of the export pages of this file, as their windows use them.
inline constexpr UINT IDC_EXP_FILENAME = 11009;
inline constexpr UINT IDC_EXP_BROWSE = 1149;
inline constexpr UINT IDC_EXP_TYPE_LV = 11013;
inline constexpr UINT IDC_EXP_TYPE_PS = 11017;
inline constexpr UINT IDC_EXP_SHORTTEXT = 1157;
inline constexpr UINT IDC_EXP_CONTRACT = 11043;
inline constexpr UINT IDC_EXP_PRICES = 11044;
inline constexpr UINT IDC_EXP_RECALC = 11045;
inline constexpr UINT IDC_EXP_COVER = 11046;
inline constexpr UINT IDC_EXP_TEXTS = 11047;
inline constexpr UINT IDC_EXP_MIDDLE = 11048;
inline constexpr UINT IDC_EXP_IDEAL = 11049;
inline constexpr UINT IDC_EXP_SKONTO = 11050;

// Excel export of the LV or the price comparison.
//   Choice      export type: 0 the LV ("LV"), 1 the price comparison ("PS", only while a bidder is selected)
//   Values[VAL_SHORTTEXT_ONLY], [VAL_WITH_CONTRACT], [VAL_WITH_PRICES], [VAL_RECALC_SUMS]
//   WithCover, WithTexts, WithIdeal, WithMiddle, WithSkonto: the further check boxes
// The export type and the cash-discount choice are kept under the page's key ("ExcelExportType", "MitSkonto").
class CExcelExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CExcelExportDlg)
public:
    explicit CExcelExportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;
    // The rule of the export type (at start and when "LV" or "PS" is clicked): the options the type allows
    // are enabled, the price comparison ticks its fixed ones (the LV's own choices come back with "LV"); then
    // type and cash discount are stored.
    void ApplyTypeRule();
    std::vector<CPageOption> GetOptions() const override;
    BOOL IsOptionFixed(int index) const override;
    void ApplyOptionRules() override { ApplyTypeRule(); }
    int* OwnValueWhileFixed(int index) override;
    std::vector<std::pair<CString, CString>> GetUserValueNames() const override;
    // The file dialog of "...": TRUE when a file was chosen (FilePath, and the facade's default folder, changed).
    BOOL Browse();
    BOOL IsControlEnabled(UINT id) const;

    int WithCover;
    int WithTexts;
    int WithIdeal;
    int WithMiddle;
    int WithSkonto;

private:
    std::map<UINT, BOOL> m_enabled;
    // The LV workbook's own short-text, contract and recalculation choices while the price comparison fixes them.
    int m_nRuleChoice = 0;
    int m_nOwnShortText = 0;
    int m_nOwnContract = 0;
    int m_nOwnRecalc = 0;
};

// Excel export of a plain position table ("Excel Liste").
//   Values[VAL_SHORTTEXT_ONLY], [VAL_WITH_PRICES], [VAL_RECALC_SUMS]
class CExcelPlainExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CExcelPlainExportDlg)
public:
    explicit CExcelPlainExportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    // "Summen neu berechnen" only goes with "mit Preisen".
    void ApplyPriceRule();
    BOOL Browse();
    BOOL IsControlEnabled(UINT id) const;
    std::vector<CPageOption> GetOptions() const override;
    BOOL IsOptionFixed(int index) const override;
    void ApplyOptionRules() override { ApplyPriceRule(); }
};

// Item list export (tab-separated text). Flag is IsOem: 1 DOS (cp850), 0 Windows (cp1252); kept as the
// setting "ItemListIsOem". Text5 is the currency of the header line.
class CItemListExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CItemListExportDlg)
public:
    explicit CItemListExportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL Browse();
};

// UniPlus V6 export: as the item list, with the setting "UniPlusIsOem" and the extension ".dat".
class CUniPlusExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CUniPlusExportDlg)
public:
    explicit CUniPlusExportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL Browse();
};

// UGL export.
//   RequestKindIndex  0 "TB   Abrufauftrag", 1 "AN   Anfrage", 2 "BE   Lieferauftrag"; RequestKind its text
//   RequestNo, OrderText, CustomerNo, SupplierNo, Clerk, Date: the fields of the order header
class CUglExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CUglExportDlg)
public:
    explicit CUglExportDlg(CWnd* parent = nullptr);
    void OnInitPage() override;
    int CheckParams() override;
    BOOL SetPageValue(const CString& name, const CString& value) override;
    CString GetPageValues() const override;
    BOOL Browse();
    std::vector<std::pair<CString, CString>> GetUserValueNames() const override;

    int RequestKindIndex;
    CString RequestKind;
    CString RequestNo;
    CString OrderText;
    CString CustomerNo;
    CString SupplierNo;
    CString Clerk;
    COleDateTime Date;
};
