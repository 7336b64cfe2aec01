// The parameter pages of every import and export format the facade offers. Each is a CzanExchangeParams;
// the facade and the host tell the format by the page's run-time class.
#pragma once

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

    int Phase;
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

    int Phase;
    int TextMode;
    int BidderRadio; // 0 "neuen Bieter anlegen", 1 "in ausgewählten Bieter einfügen"
    CString Contractor;
    CString Client;
    CString LvText;
    CString ProjectText;
    CString StructureText;
    CString PhaseText;
};

// Excel export of the LV or the price comparison; Choice is the kind of export.
class CExcelExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CExcelExportDlg)
public:
    explicit CExcelExportDlg(CWnd* parent = nullptr);
};

// UGL export.
class CUglExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CUglExportDlg)
public:
    explicit CUglExportDlg(CWnd* parent = nullptr);
};

// UniPlus V6 export.
class CUniPlusExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CUniPlusExportDlg)
public:
    explicit CUniPlusExportDlg(CWnd* parent = nullptr);
};

// Excel export of a plain table.
class CExcelPlainExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CExcelPlainExportDlg)
public:
    explicit CExcelPlainExportDlg(CWnd* parent = nullptr);
};

// Item list export (tab-separated text).
class CItemListExportDlg : public CzanExchangeParams
{
    DECLARE_DYNAMIC(CItemListExportDlg)
public:
    explicit CItemListExportDlg(CWnd* parent = nullptr);
};
