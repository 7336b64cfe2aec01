// The parameter pages of the ASD import, the order-list export and the text-book imports.
#include "exchange/model/TextImportPages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include "afx/AfxFileSafe.h"

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

IMPLEMENT_DYNAMIC(CTextBookImportPage, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CDatanormImportDlg, CTextBookImportPage)
IMPLEMENT_DYNAMIC(CThb15ImportDlg, CTextBookImportPage)
IMPLEMENT_DYNAMIC(CTormakTxtImportDlg, CTextBookImportPage)
IMPLEMENT_DYNAMIC(CAsdImportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(COrderListExportDlg, CzanExchangeParams)

namespace {

// Chooses the page's file; a name without an extension gets the page's when asked. FALSE when cancelled.
BOOL ChooseInto(CzanExchangeParams& page, bool open, const char16_t* title, const CString& filter, bool addExtension)
{
    // TravexChooseFile gives an empty path on cancel, and FilePath is then left unchanged.
    const CString path = TravexChooseFile(open, title, filter, page.DefaultExt);
    if (path.IsEmpty())
        return FALSE;
    // With addExtension set and DefaultExt ".asd", "list" becomes "list.asd" and "list.txt" stays
    // as it is.
    page.FilePath = addExtension && PathExtensionOf(path).IsEmpty() ? path + page.DefaultExt : path;
    return TRUE;
}

CString AsdFilter()
{
    return CString::Formatted(u"%s (*.asd)|*.asd|%s (*.*)|*.*|", TravexTranslate(u"ASD-Dateien"),
                              TravexTranslate(u"Alle Dateien"));
}

// The file name without folder and extension.
CString FileTitle(const CString& path)
{
    CString name = path;
    // Both separators are searched and the larger index wins, so the last separator of either kind
    // ends the folder part.
    const int slash = std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    const int dot = name.ReverseFind(u'.');
    // Requiring dot > 0 keeps a name such as ".cfg" whole; "book.v1.mdb" gives "book.v1".
    return dot > 0 ? name.Left(dot) : name;
}

CString DaoErrorText(CDaoException* e)
{
    if (e->m_pErrorInfo)
        return e->m_pErrorInfo->m_strDescription;
    // The buffer is zero-filled, so it holds an empty, terminated text even if nothing is written
    // into it.
    char16_t text[512] = {0};
    e->GetErrorMessage(text, 512);
    return CString(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Text-book pages

CTextBookImportPage::CTextBookImportPage(UINT templateId, CWnd* parent) : CzanExchangeParams(1, templateId, parent)
{
    Flag = 1; // DOS
}

void CTextBookImportPage::OnInitPage()
{
    LoadExistingManufacturers();
}

void CTextBookImportPage::LoadExistingManufacturers()
{
    // Without a callback, or when the callback fails, m_strExisting keeps its previous text.
    if (!CTravex::ExchangeInfoFunc)
        return;
    CzanExchangeInfoArray rows;
    if (!CTravex::ExchangeInfoFunc(this, rows))
        return;
    m_strExisting.Empty();
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        m_strExisting += rows[i].Second + u"\t\t" + rows[i].First + u"\r\n";
    if (m_strExisting.GetLength() >= 2)
        m_strExisting = m_strExisting.Left(m_strExisting.GetLength() - 2);
}

CString CTextBookImportPage::NormaliseAbbreviation(const CString& text)
{
    // Only the first four characters are kept, in upper case: "abcdef" gives "ABCD".
    CString id = text.Left(4);
    id.MakeUpper();
    return id;
}

int CTextBookImportPage::CheckManufacturer()
{
    // With no file chosen the check passes without any prompt.
    if (FilePath.IsEmpty())
        return 1;
    if (m_strManufacturerId.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Bitte geben Sie ein Herstellerkürzel ein."), MB_OK);
        return 0;
    }
    if (m_strManufacturerName.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Bitte geben Sie ein Herstellername ein."), MB_OK);
        return 0;
    }
    return 1;
}

BOOL CTextBookImportPage::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"ManufacturerId")
        m_strManufacturerId = NormaliseAbbreviation(value);
    else if (name == u"ManufacturerName")
        m_strManufacturerName = value;
    else
        return CzanExchangeParams::SetPageValue(name, value);
    return TRUE;
}

CString CTextBookImportPage::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    // One name=value line for each of the keys that SetPageValue accepts, after the base part's
    // lines.
    s += u"ManufacturerId=" + m_strManufacturerId + u"\nManufacturerName=" + m_strManufacturerName + u"\n";
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// DATANORM

CDatanormImportDlg::CDatanormImportDlg(CWnd* parent) : CTextBookImportPage(236, parent)
{
    DefaultExt = u".001";
}

void CDatanormImportDlg::OnInitPage()
{
    DefaultExt = u".001";
    // The character set of the imports before, where the user chose one; else the file's umlauts decide (the
    // radio shows DOS until one is clicked).
    int oem = 1;
    // Where no stored setting exists, m_bCharsetChosen is false and the charset is 0; a stored 1
    // gives 0, and any other stored value gives 1.
    m_bCharsetChosen = CTravex::ReadSettingsInt(u"DatanormIsOem", oem) != FALSE;
    m_nCharset = oem == 1 || !m_bCharsetChosen ? 0 : 1;
    Flag = ChosenFlag();
    CTextBookImportPage::OnInitPage();
    CString remembered;
    // The remembered file name replaces FilePath only when a registry path is set and the value
    // can be read.
    if (!RegistryPath.IsEmpty() && CRegistry::ReadString(HKEY_CURRENT_USER, RegistryPath, u"FileName", remembered))
        FilePath = remembered;
    if (!FilePath.IsEmpty())
        CheckHeader(FilePath);
}

void CDatanormImportDlg::SetCharset(int charset)
{
    // Any nonzero charset becomes 1.
    m_nCharset = charset == 0 ? 0 : 1;
    m_bCharsetChosen = true;
    Flag = ChosenFlag();
    CheckHeader(FilePath);
}

void CDatanormImportDlg::CheckHeader(const CString& path)
{
    if (path.IsEmpty())
        return;
    // Only the first 512 bytes are read; if the file cannot be opened, the previous header date
    // and info stay.
    const int fd = AfxOpenRegularFile(MapWindowsPath(path).ToUtf8());
    if (fd < 0)
        return;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // A failed read, with a negative result, counts as an empty head.
    std::string_view head(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    // Empty lines in front of the header are passed over, as the import passes over them.
    for (size_t end = head.find('\n'); end != std::string_view::npos; end = head.find('\n')) {
        if (head.substr(0, end).find_first_not_of(" \t\r") != std::string_view::npos)
            break;
        head.remove_prefix(end + 1);
    }
    // The header record alone: what follows its line end is the next record, no text of the header.
    const size_t lineEnd = head.find_first_of("\r\n");
    // At most 123 bytes are taken; with no line end, lineEnd is npos and min gives 123.
    const std::string bytes(head.substr(0, std::min<size_t>(123, lineEnd)));
    // The DOS character set is the OEM code page; the Windows one cp1252.
    const UINT codePage = m_nCharset == 0 ? 850 : 1252;
    // Version 4 starts with "V " and version 5 with "V;050"; rfind from position 0 is a
    // starts-with test.
    const bool v4 = bytes.size() >= 2 && bytes[0] == 'V' && bytes[1] == ' ';
    const bool v5 = !v4 && bytes.rfind("V;050", 0) == 0;
    if (!v4 && !v5) {
        m_strHeaderInfo = TravexTranslate(u"Keine DATANORM-Datei oder beschädigt.");
        m_strHeaderDate = u"??.??.??";
        return;
    }
    const CString text = CodePageToString(codePage, bytes);
    // Positions past the end read as spaces, so a short header yields blanks rather than an
    // out-of-range access.
    auto at = [&](int i) -> char16_t { return i < text.GetLength() ? text[i] : u' '; };
    // The header's texts, one a line, without the record's separators, version and currency: version 4 holds them
    // at fixed places (two of 40 characters from 8 and one of 35 from 88), version 5 as its fields 5 to 7 (two
    // info lines and the manufacturer's short name).
    CStringArray lines;
    if (v4) {
        // Characters 2–3, 4–5 and 6–7 are joined with dots in that order.
        m_strHeaderDate.Format(u"%c%c.%c%c.%c%c", at(2), at(3), at(4), at(5), at(6), at(7));
        lines.Add(text.Mid(8, 40));
        lines.Add(text.Mid(48, 40));
        lines.Add(text.Mid(88, 35));
    } else {
        // Characters 14–15 come first, then 12–13, then the four characters 8–11, joined with
        // dots.
        m_strHeaderDate.Format(u"%c%c.%c%c.%c%c%c%c", at(14), at(15), at(12), at(13), at(8), at(9), at(10), at(11));
        int field = 0;
        int start = 0;
        // The loop also runs at i == length so that the last field, which has no closing ';', is
        // taken too. Fields count from 0, so in "V;050;a;b;c;X;Y;Z" the fields 5 to 7 are X, Y and
        // Z.
        for (int i = 0; i <= text.GetLength(); ++i) {
            if (i < text.GetLength() && text[i] != u';')
                continue;
            if (field >= 5 && field <= 7)
                lines.Add(text.Mid(start, i - start));
            ++field;
            start = i + 1;
        }
    }
    m_strHeaderInfo.Empty();
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        CString line = lines[i];
        // Each line is trimmed, empty lines are skipped and the rest are joined with CRLF.
        line.Trim();
        if (line.IsEmpty())
            continue;
        if (!m_strHeaderInfo.IsEmpty())
            m_strHeaderInfo += u"\r\n";
        m_strHeaderInfo += line;
    }
}

void CDatanormImportDlg::TypedFileName(const CString& typed)
{
    // What is typed is shown at once, as a chosen file is: the header of a file that is there, nothing while the
    // name names none.
    CString path = typed;
    path.Trim();
    // Both fields are cleared first, so a name that names no file leaves them empty.
    m_strHeaderDate.Empty();
    m_strHeaderInfo.Empty();
    if (!path.IsEmpty() && FileExists(path))
        CheckHeader(path);
}

BOOL CDatanormImportDlg::Browse()
{
    const CString filter = TravexTranslate(u"Datanorm-Dateien") + u"|*.00*; *.dn*|" +
                           TravexTranslate(u"Alle Dateien") + u" (*.*)|*.*|";
    if (!ChooseInto(*this, true, u"DATANORM importieren", filter, false))
        return FALSE;
    if (FileExists(FilePath))
        CheckHeader(FilePath);
    return TRUE;
}

int CDatanormImportDlg::CheckParams()
{
    if (!TravexCheckImportFile(FilePath))
        return 0;
    Flag = ChosenFlag();
    // Only a chosen charset is stored; otherwise the setting stays unstored and the next
    // OnInitPage again starts unchosen.
    if (m_bCharsetChosen)
        CTravex::WriteSettingsInt(u"DatanormIsOem", Flag);
    // The file name is stored before the manufacturer checks, so it is kept even when those checks
    // fail.
    if (!RegistryPath.IsEmpty())
        CRegistry::WriteString(HKEY_CURRENT_USER, RegistryPath, u"FileName", FilePath);
    if (m_strManufacturerId.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Bitte geben Sie ein Herstellerkürzel ein."), MB_OK);
        return 0;
    }
    if (m_strManufacturerName.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Bitte geben Sie einen Herstellernamen ein."), MB_OK);
        return 0;
    }
    return 1;
}

BOOL CDatanormImportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Charset") {
        // 0 selects charset 0; any other number selects 1.
        m_nCharset = TravexTextToInt(value) == 0 ? 0 : 1;
        m_bCharsetChosen = true;
        Flag = ChosenFlag();
        return TRUE;
    }
    if (name == u"Flag") {
        const int flag = TravexTextToInt(value);
        // Flag 1 gives charset 0 and Flag 0 gives charset 1, the same mapping OnInitPage uses for
        // the stored value; any other flag leaves the charset unchosen at 0.
        m_bCharsetChosen = flag == 0 || flag == 1;
        m_nCharset = flag == 0 ? 1 : 0;
        Flag = ChosenFlag();
        return TRUE;
    }
    return CTextBookImportPage::SetPageValue(name, value);
}

BOOL CDatanormImportDlg::DestroyWindow()
{
    // Nothing is stored on close; CheckParams writes the charset and the file name.
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// THB 1.5

CThb15ImportDlg::CThb15ImportDlg(CWnd* parent) : CTextBookImportPage(237, parent)
{
    DefaultExt = u".thb";
}

void CThb15ImportDlg::OnInitPage()
{
    DefaultExt = u".thb";
    CTextBookImportPage::OnInitPage();
}

int CThb15ImportDlg::CheckParams()
{
    return CheckManufacturer();
}

BOOL CThb15ImportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Currency") {
        // "DEM" or the number 1 give 1; any other value gives 0.
        m_nCurrency = value == u"DEM" || TravexTextToInt(value) == 1 ? 1 : 0;
        return TRUE;
    }
    return CTextBookImportPage::SetPageValue(name, value);
}

BOOL CThb15ImportDlg::Browse()
{
    const CString filter = TravexTranslate(u"Texthanbuch 1.5 (*.thb)|*.thb|Alle Dateien (*.*)|*.*|");
    if (!ChooseInto(*this, true, u"THB 1.5 importieren", filter, false))
        return FALSE;
    // A manufacturer is suggested only for a file that exists.
    if (FileExists(FilePath))
        SuggestManufacturer(FilePath);
    return TRUE;
}

void CThb15ImportDlg::SuggestManufacturer(const CString& path)
{
    CDaoDatabase db;
    try {
        // A text book is only read: it is opened read-only so that nothing can change it.
        db.Open(path, FALSE, TRUE, u"");
        CDaoRecordset rs(&db);
        // Only the first record is used; an empty table leaves both manufacturer fields unchanged.
        rs.Open(dbOpenSnapshot, u"select * from TextHB", 0);
        if (!rs.IsEOF()) {
            m_strManufacturerId = NormaliseAbbreviation(VariantToString(rs.GetFieldValue(u"Hersteller")).Left(4));
            m_strManufacturerName = VariantToString(rs.GetFieldValue(u"TextHbName"));
            // Without a name in the record, the file title is used: "/data/Book.thb" gives "Book".
            if (m_strManufacturerName.IsEmpty())
                m_strManufacturerName = FileTitle(path);
        }
        rs.Close();
        db.Close();
    } catch (CDaoException* e) {
        // Fields filled before the exception keep their new values, and the exception object is
        // deleted after it is reported.
        ReportError(u"Thb15ImportDlg", __LINE__, DaoErrorText(e), MB_ICONSTOP);
        e->Delete();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Tender-text database

CTormakTxtImportDlg::CTormakTxtImportDlg(CWnd* parent) : CTextBookImportPage(11022, parent)
{
    DefaultExt = u".mdb";
}

void CTormakTxtImportDlg::OnInitPage()
{
    DefaultExt = u".mdb";
    CTextBookImportPage::OnInitPage();
}

int CTormakTxtImportDlg::CheckParams()
{
    return CheckManufacturer();
}

BOOL CTormakTxtImportDlg::Browse()
{
    const CString filter = TravexTranslate(u"Tormak Ausschreibungstexte (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*|");
    if (!ChooseInto(*this, true, u"Tormak Ausschreigungstexte importieren", filter, false))
        return FALSE;
    if (FileExists(FilePath))
        ProbeDatabase(FilePath);
    return TRUE;
}

void CTormakTxtImportDlg::ProbeDatabase(const CString& path)
{
    CDaoDatabase db;
    try {
        // The database is opened and closed at once, only to report whether it can be opened.
        db.Open(path, FALSE, TRUE, u"");
        db.Close();
    } catch (CDaoException* e) {
        ReportError(u"TormakTxtImportDlg", __LINE__, DaoErrorText(e), MB_ICONSTOP);
        e->Delete();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// ASD

CAsdImportDlg::CAsdImportDlg(CWnd* parent) : CzanExchangeParams(1, 11054, parent)
{
    DefaultExt = u".asd";
    Choice = 0;
}

void CAsdImportDlg::OnInitPage()
{
    DefaultExt = u".asd";
    Choice = 0;
    // The stored value defaults to the current one, and anything outside 0..2 falls back to 0.
    m_nStructure = static_cast<int>(TravexReadPageDword(RegistryPath, u"Structure", static_cast<DWORD>(m_nStructure)));
    if (m_nStructure < 0 || m_nStructure > 2)
        m_nStructure = 0;
    CString remembered;
    if (!RegistryPath.IsEmpty() && CRegistry::ReadString(HKEY_CURRENT_USER, RegistryPath, u"FileName", remembered))
        FilePath = remembered;
    // Only a stored 1 gives text mode 1; m_nShortText is always the inverse of m_nTextMode.
    m_nTextMode = TravexReadPageDword(RegistryPath, u"TextMode", static_cast<DWORD>(m_nTextMode)) == 1 ? 1 : 0;
    m_nShortText = m_nTextMode == 0 ? 1 : 0;
}

int CAsdImportDlg::CheckParams()
{
    m_nShortText = m_nTextMode == 0 ? 1 : 0;
    Choice = 0;
    if (!TravexCheckImportFile(FilePath))
        return 0;
    return 1;
}

int CAsdImportDlg::GetStructureLevel() const
{
    // 0, and any other value, give 3; 1 gives 2; 2 gives 1.
    switch (m_nStructure) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 3;
    }
}

BOOL CAsdImportDlg::Browse()
{
    return ChooseInto(*this, true, u"Asd-Datei importieren", AsdFilter(), true);
}

BOOL CAsdImportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Structure") {
        const int v = TravexTextToInt(value);
        m_nStructure = v >= 0 && v <= 2 ? v : 0;
    } else if (name == u"TextMode") {
        m_nTextMode = TravexTextToInt(value) == 1 ? 1 : 0;
        m_nShortText = m_nTextMode == 0 ? 1 : 0;
    } else {
        return CzanExchangeParams::SetPageValue(name, value);
    }
    return TRUE;
}

CString CAsdImportDlg::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    s.AppendFormat(u"Structure=%d\nTextMode=%d\n", m_nStructure, m_nTextMode);
    return s;
}

BOOL CAsdImportDlg::DestroyWindow()
{
    // The settings are written on close only when a registry path is set, and TRUE is returned in
    // every case.
    if (!RegistryPath.IsEmpty()) {
        CRegistry::WriteString(HKEY_CURRENT_USER, RegistryPath, u"FileName", FilePath);
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"Structure", static_cast<DWORD>(m_nStructure));
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"TextMode", static_cast<DWORD>(m_nTextMode));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Order list

COrderListExportDlg::COrderListExportDlg(CWnd* parent) : CzanExchangeParams(0, 11052, parent)
{
    DefaultExt = u".asd";
}

int COrderListExportDlg::CheckParams()
{
    // Whichever name is empty is filled from the other; when both are empty, both stay empty and
    // the check still passes.
    if (OrderFileName.IsEmpty())
        OrderFileName = FilePath;
    else if (FilePath.IsEmpty())
        FilePath = OrderFileName;
    return 1;
}

BOOL COrderListExportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"OrderFileName") {
        OrderFileName = value;
        return TRUE;
    }
    // A FilePath value also sets OrderFileName and is then handed to the base handler as well.
    if (name == u"FilePath")
        OrderFileName = value;
    return CzanExchangeParams::SetPageValue(name, value);
}

std::vector<CPageOption> COrderListExportDlg::GetOptions() const
{
    return {{u"NurKurztext", VAL_SHORTTEXT_ONLY, true}};
}

BOOL COrderListExportDlg::Browse()
{
    if (!ChooseInto(*this, false, u"Bestellungsliste exportieren", AsdFilter(), true))
        return FALSE;
    // OrderFileName follows the chosen path, including any extension added by ChooseInto.
    OrderFileName = FilePath;
    return TRUE;
}
