// Spreadsheet export of an LV (tender form with cover and text sheets), of the price comparison of its bidders,
// and of a plain position table. Every workbook starts from a template of the print-layouts folder.
#pragma once

#include <map>

#include "automation/Application.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/ZanExchangePlainData.h"

class CExcelIO
{
public:
    CExcelIO();

    // 1 written, 0 not (the reason was shown), -1 ended by the user at the status-bar progress (nothing saved,
    // an existing file stays as it was). The page decides the kind: CExcelExportDlg with a CLvProject
    // (export type 0 the LV, 1 the price comparison) or CExcelPlainExportDlg with a CzanExchangePlainData.
    int Export(CzanExchangeParams* params, CObject* data, int quiet);

    int ExportLvToExcel(CExcelExportDlg* params, CLvProject* project, int quiet);
    int ExportPriceComparisonToExcel(CExcelExportDlg* params, CLvProject* project, int quiet);
    int ExportPlainToExcel(CExcelPlainExportDlg* params, CzanExchangePlainData* data);

    // The folder of the workbook templates, ending with a separator.
    static CString GetExcelTemplateFolder();

private:
    int WriteLvNode(_Worksheet& sheet, CExcelExportDlg* params, CLvStructure& node, int quiet);
    void WriteLvPosition(_Worksheet& sheet, CExcelExportDlg* params, const CItemExchange& item, int quiet);
    int WriteComparisonNode(_Worksheet& sheet, CLvStructure& node, int quiet);
    void WriteComparisonPosition(_Worksheet& sheet, const CItemExchange& item);
    int WriteSummaryNode(_Worksheet& sheet, CLvStructure& node, int quiet);
    void WriteTotals(_Worksheet& sheet, CExcelExportDlg* params, CLvProject* project, int rootSumRow);
    // Copies a template range and pastes it at a cell.
    static void CopyTo(_Worksheet& sheet, const CString& from, const CString& to, const CString& target);
    void CopyRow(_Worksheet& sheet, int templateRow, int row);
    static void SetText(_Worksheet& sheet, const CString& cell, const CString& text);
    static void SetNumber(_Worksheet& sheet, const CString& cell, double value);
    static void SetFormula(_Worksheet& sheet, const CString& cell, const CString& formula);
    // The offer of a bidder in an offer list: by id for real bidders, by name for the computed ones.
    static const COffer* FindOffer(const CArrayEx<COffer>& offers, long bidderId, const CString& name);

    CString m_strLevelNumber[5];
    int m_nRow = 0;
    // The short-text line setting, read once per export: the most lines a short text keeps.
    int m_nShortTextLines = 0;
    int m_nLastColumn = 15;
    int m_nOfferColumn = 13;
    CArray<int, int> m_arBidderColumns;
    CArray<long, long> m_arBidderIds;
    int m_nSummaryRootRow = 0;
    // The comparison's computed bidders (its options): only those have columns with figures.
    bool m_bWithIdeal = true;
    bool m_bWithMiddle = true;

    static std::map<char16_t, CString>& KindCaptions();
};
