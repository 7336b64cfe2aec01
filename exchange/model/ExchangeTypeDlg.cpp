// The import and export choice dialogs.
#include "exchange/model/ExchangeTypeDlg.h"

#include <cerrno>
#include <iterator>
#include <utility>

#include "afx/AfxFileSafe.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

// Type id that offers no radio but tells the pages that a bidder is selected in the host.
constexpr long TYPE_ID_BIDDER = 7;
constexpr long TYPE_ID_GAEB = 1;
constexpr long TYPE_ID_TORMAK = 13;

const CExchangeTypeDlg::TypeInfo g_exportTypes[] = {
    {0, u"GAEB", 1, u"GAEB"},
    {1, u"UGL", 3, u"UGL"},
    {2, u"UGS", 4, nullptr},
    {3, u"Excel", 6, u"Excel"},
    {4, u"UniPlus V6", 9, u"UniPlus"},
    {5, u"Excel Liste", 11, u"ExcelPlan"},
    {6, u"Stückliste", 12, u"ItemList"},
    {7, u"Bestellungsliste", 14, u"OrderList"},
};

const CExchangeTypeDlg::TypeInfo g_importTypes[] = {
    {0, u"GAEB", 1, u"GAEB"}, {1, u"Datanorm", 8, u"Datanorm"},       {2, u"THB 1.5", 10, u"THB15"},
    {3, u"ASD", 15, u"ASD"},  {4, u"Tormak Texte", 13, u"TormakTxt"},
};

CExchangeTypeDlg::WindowRunner& Runner()
{
    static CExchangeTypeDlg::WindowRunner runner = nullptr;
    return runner;
}

} // namespace

void CExchangeTypeDlg::SetWindowRunner(WindowRunner runner)
{
    Runner() = runner;
}

BOOL CExchangeTypeDlg::IsRadioHidden(int radio) const
{
    return radio >= 0 && radio < m_nTypeCount && m_pTypes[radio].nTypeId == TYPE_ID_TORMAK && !IsRadioEnabled(radio);
}

CExchangeTypeDlg::CExchangeTypeDlg(int direction, UINT templateId, const CString& caption, const char* promptId,
                                   const TypeInfo* types, int typeCount, const CString& typeValueName)
    : m_nDirection(direction), m_nTemplateId(templateId), m_strCaption(caption), m_strPromptId(promptId),
      m_pTypes(types), m_nTypeCount(typeCount), m_strTypeValueName(typeValueName),
      m_arEnabled(static_cast<size_t>(typeCount), FALSE)
{
}

CExchangeTypeDlg::~CExchangeTypeDlg()
{
    DeletePages(nullptr);
}

void CExchangeTypeDlg::AddPage(CzanExchangeParams* page, const CString& typeKey)
{
    m_arPages.push_back(page);
    m_arKeys.push_back(typeKey);
}

CzanExchangeParams* CExchangeTypeDlg::GetPage(const CString& typeKey) const
{
    for (size_t i = 0; i < m_arKeys.size(); ++i)
        if (m_arKeys[i] == typeKey)
            return m_arPages[i];
    return nullptr;
}

void CExchangeTypeDlg::SetRegistryPath(const CString& path, const CString& wndPosValue)
{
    m_strRegistryPath = path;
    m_strWndPosValue = wndPosValue;
}

BOOL CExchangeTypeDlg::IsRadioEnabled(int radio) const
{
    return radio >= 0 && radio < m_nTypeCount && m_arEnabled[static_cast<size_t>(radio)];
}

void CExchangeTypeDlg::DeletePages(CzanExchangeParams* keep)
{
    for (CzanExchangeParams*& page : m_arPages) {
        if (page && page != keep) {
            page->DestroyWindow();
            delete page;
        }
        page = nullptr;
    }
    if (m_pShownPage != keep)
        m_pShownPage = nullptr;
    m_arPages.clear();
    m_arKeys.clear();
    if (keep) {
        // The kept page stays reachable until the caller takes it over.
        m_arPages.push_back(keep);
        m_arKeys.push_back(CString());
    }
}

CzanExchangeParams* CExchangeTypeDlg::DetachParams()
{
    CzanExchangeParams* page = m_pShownPage;
    for (CzanExchangeParams*& p : m_arPages)
        if (p == page)
            p = nullptr;
    m_pShownPage = nullptr;
    return page;
}

void CExchangeTypeDlg::OnInitDialog()
{
    for (size_t i = 0; i < m_arPages.size(); ++i) {
        CzanExchangeParams* page = m_arPages[i];
        CString key = m_strRegistryPath;
        key += u"\\";
        key += m_arKeys[i];
        page->RegistryPath = key;
        CRegistry::CreateKey(HKEY_CURRENT_USER, key);
        if (m_nDirection == 0)
            page->Text1 = m_strFileName;
    }

    CTravex::BidderFlag = 0;
    int selected = -1;
    for (INT_PTR i = 0; i < m_arTypes.GetSize(); ++i) {
        const long id = m_arTypes[i];
        if (id == TYPE_ID_BIDDER)
            CTravex::BidderFlag = 1;
        for (int t = 0; t < m_nTypeCount; ++t)
            if (m_pTypes[t].nTypeId == id)
                m_arEnabled[static_cast<size_t>(m_pTypes[t].nRadio)] = TRUE;
        if (id == TYPE_ID_GAEB)
            selected = 0;
    }

    for (CzanExchangeParams* page : m_arPages)
        page->OnInitPage();

    // The last choice comes back, as long as the host offers it this time.
    DWORD stored = 0;
    if (CRegistry::ReadDword(HKEY_CURRENT_USER, m_strRegistryPath, m_strTypeValueName, stored) &&
        IsRadioEnabled(static_cast<int>(stored)))
        selected = static_cast<int>(stored);

    ApplySelection(selected);
}

void CExchangeTypeDlg::ApplySelection(int radio)
{
    m_pShownPage = nullptr;
    m_nSelected = radio;
    if (radio < 0 || radio >= m_nTypeCount)
        return;
    const char16_t* key = m_pTypes[radio].pszKey;
    if (key)
        m_pShownPage = GetPage(key);
    if (m_pShownPage && m_nDirection == 0 && !m_pShownPage->RegistryPath.IsEmpty()) {
        // Each export keeps its own options under its page's key; a value its kind fixes is not taken, but waits
        // with the page for a kind that leaves it to the user (one a choice just taken unfixes is read after it).
        for (const CPageOption& option : m_pShownPage->GetOptions()) {
            DWORD stored = 0;
            if (option.Kept &&
                CRegistry::ReadDword(HKEY_CURRENT_USER, m_pShownPage->RegistryPath, option.Name, stored))
                m_pShownPage->TakeKeptValue(option.Index, stored ? 1 : 0);
        }
    }
    if (!m_strRegistryPath.IsEmpty())
        CRegistry::WriteDword(HKEY_CURRENT_USER, m_strRegistryPath, m_strTypeValueName, static_cast<DWORD>(radio));
}

CString CExchangeTypeDlg::DescribeState() const
{
    CString s;
    for (int t = 0; t < m_nTypeCount; ++t) {
        if (IsRadioHidden(t))
            continue;
        s.AppendFormat(u"Radio%d=%s|%s|%d\n", m_pTypes[t].nRadio, CString(m_pTypes[t].pszText),
                       CString(m_pTypes[t].pszKey ? m_pTypes[t].pszKey : u""), IsRadioEnabled(t) ? 1 : 0);
    }
    s.AppendFormat(u"Typ=%d\n", m_nSelected);
    if (m_pShownPage)
        s += m_pShownPage->GetPageValues();
    return s;
}

void CExchangeTypeDlg::ApplyAnswer(const CString& answer)
{
    // The type first, so that the page values reach the page of the chosen type.
    std::vector<std::pair<CString, CString>> values;
    int start = 0;
    while (start <= answer.GetLength()) {
        int end = answer.Find(u'\n', start);
        if (end < 0)
            end = answer.GetLength();
        CString line = answer.Mid(start, end - start);
        start = end + 1;
        if (!line.IsEmpty() && line[line.GetLength() - 1] == u'\r')
            line = line.Left(line.GetLength() - 1);
        const int eq = line.Find(u'=');
        if (eq <= 0)
            continue;
        const CString name = line.Left(eq);
        const CString value = line.Mid(eq + 1);
        if (name != u"Typ") {
            values.emplace_back(name, value);
            continue;
        }
        for (int t = 0; t < m_nTypeCount; ++t) {
            CString index;
            index.Format(u"%d", m_pTypes[t].nRadio);
            const bool match =
                value == index || value == m_pTypes[t].pszText || (m_pTypes[t].pszKey && value == m_pTypes[t].pszKey);
            // Only an offered type can be clicked.
            if (match && IsRadioEnabled(t))
                ApplySelection(m_pTypes[t].nRadio);
        }
    }
    if (m_pShownPage)
        for (const auto& [name, value] : values)
            m_pShownPage->SetPageValue(name, value);
}

INT_PTR CExchangeTypeDlg::DoModal()
{
    OnInitDialog();
    if (WindowRunner runner = Runner()) {
        if (runner(*this) == IDOK)
            return IDOK;
        DeletePages(nullptr);
        return IDCANCEL;
    }
    for (;;) {
        CPromptRequest request;
        request.kind = PromptKind::Custom;
        request.strId = m_strPromptId;
        request.strCaption = TravexTranslate(m_strCaption);
        request.strText = DescribeState();
        const CPromptAnswer answer = CPromptService::Instance().Ask(request);
        if (answer.nResult != IDOK) {
            DeletePages(nullptr);
            return IDCANCEL;
        }
        ApplyAnswer(answer.strPath);
        if (OnOK())
            return IDOK;
    }
}

BOOL CExchangeTypeDlg::OnOK()
{
    if (!ValidateOK())
        return FALSE;
    FinishOK();
    return TRUE;
}

BOOL CExchangeTypeDlg::ValidateOK()
{
    return TRUE;
}

void CExchangeTypeDlg::FinishOK()
{
    DeletePages(m_pShownPage);
}

// ---------------------------------------------------------------------------------------------------------------

CImportDlg::CImportDlg(CWnd* /*parent*/)
    : CExchangeTypeDlg(1, 11006, u"Import", "CImportDlg", g_importTypes, static_cast<int>(std::size(g_importTypes)),
                       u"ImportDlg_Type")
{
    AddPage(new CGaebImportDlg, u"GAEB");
    AddPage(new CDatanormImportDlg, u"Datanorm");
    AddPage(new CThb15ImportDlg, u"THB15");
    AddPage(new CAsdImportDlg, u"ASD");
    AddPage(new CTormakTxtImportDlg, u"TormakTxt");
}

BOOL CImportDlg::ValidateOK()
{
    if (m_pShownPage == nullptr)
        return TRUE;
    if (!m_pShownPage->CheckParams())
        return FALSE;
    // The folder of the file read is where the next exchange page starts, whatever page that is.
    const CString path = MapWindowsPath(m_pShownPage->FilePath);
    if (FileExists(path))
        CTravex::RememberFolder(PathFolderOf(path));
    return TRUE;
}

CExportDlg::CExportDlg(CWnd* /*parent*/)
    : CExchangeTypeDlg(0, 11001, u"Export", "CExportDlg", g_exportTypes, static_cast<int>(std::size(g_exportTypes)),
                       u"ExportDlg_Type")
{
    AddPage(new CGaebExportDlg, u"GAEB");
    AddPage(new CExcelExportDlg, u"Excel");
    AddPage(new CUglExportDlg, u"UGL");
    AddPage(new CUniPlusExportDlg, u"UniPlus");
    AddPage(new CExcelPlainExportDlg, u"ExcelPlan");
    AddPage(new CItemListExportDlg, u"ItemList");
    AddPage(new COrderListExportDlg, u"OrderList");
}

BOOL CExportDlg::ValidateOK()
{
    if (m_pShownPage) {
        // Until the choice shows the page inside itself, a page with a window of its own shows it now; its
        // Cancel goes back to the choice.
        if (TravexPageWindowFunc show = CTravex::FindPageWindow(m_pShownPage))
            if (show(m_pShownPage) != IDOK)
                return FALSE;
        if (!m_pShownPage->CheckParams())
            return FALSE;
        const CString& path = m_pShownPage->FilePath;
        // A folder or a device is no file to overwrite: that is said, and nothing is asked.
        const int refused = AfxCheckReplaceable(MapWindowsPath(path).ToUtf8());
        if (refused == EISDIR || refused == ENODEV) {
            CString text;
            text.Format(TravexTranslate(u"'%s'\nist keine Datei: %s"), path, AfxFileErrorText(refused));
            PromptMessageBox(text, MB_OK | MB_ICONSTOP);
            return FALSE;
        }
        if (FileExists(path)) {
            const int answer = PromptMessageBox(
                TravexTranslate(u"Die angegebene Datei existiert bereits.\nSoll diese überschrieben werden?"),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            if (answer != IDYES)
                return FALSE;
            // The writer replaces the file only once the new one is complete; here we only make sure it can.
            if (refused != 0) {
                CString text;
                text.Format(TravexTranslate(u"Die Datei\n'%s'\nkonnte nicht überschrieben werden: %s"), path,
                            AfxWriteErrorText(MapWindowsPath(path).ToUtf8(), refused));
                PromptMessageBox(text, MB_OK | MB_ICONSTOP);
                return FALSE;
            }
        }
        // Only what the user chose is kept: a value the kind fixed (the comparison's short texts, a bid's
        // prices) would otherwise become the choice of the next export.
        if (!m_pShownPage->RegistryPath.IsEmpty())
            for (const CPageOption& option : m_pShownPage->GetOptions())
                if (option.Kept && !m_pShownPage->IsOptionFixed(option.Index))
                    CRegistry::WriteDword(HKEY_CURRENT_USER, m_pShownPage->RegistryPath, option.Name,
                                          m_pShownPage->Values[option.Index] ? 1u : 0u);
        // The folder the file goes into is where the next exchange page proposes its file.
        const CString folder = PathFolderOf(MapWindowsPath(path));
        if (PathIsFolder(folder))
            CTravex::RememberFolder(folder);
    }
    return TRUE;
}
