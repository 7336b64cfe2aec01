// The DATANORM import dialog and its numbered function (23).
#include "material/ui/DnImportDlg.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afxui/CWaitCursor.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatUiResources.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

// Shows the DATANORM import dialog and runs the import it sets up. MatDatanormHeader reads a
// file's first line for its date and info text, which ShowHeader shows when the dialog opens and
// on each change of the name field. MatDatanormDelivery lists the files of the same delivery.
// OnInitDialog fills the data-set combo box from the library unless the caller gave a handle. OnOK
// makes the chosen set current, imports every delivery file with one reader and keeps the counts
// and the set's handle, which MatShowDatanormImport hands back after OK. The function is
// registered as number 23.
IMPLEMENT_DYNAMIC(CDnImport, CDialogExt)

BEGIN_MESSAGE_MAP(CDnImport, CDialogExt)
ON_BN_CLICKED(IDC_MAT_DN_BROWSE, &CDnImport::OnBrowse)
ON_EN_CHANGE(IDC_MAT_DN_FILE, &CDnImport::OnFileChanged)
END_MESSAGE_MAP()

bool MatDatanormHeader(const CString& path, CString& date, CString& info)
{
    date = u"??.??.??";
    info = MatTr(u"Keine DATANORM-Datei oder beschädigt");
    const int fd = AfxOpenRegularFile(MapWindowsPath(path).ToUtf8());
    if (fd < 0)
        return false;
    char buffer[512];
    // At most 512 bytes are read. A read error (-1) is clamped to zero bytes below, which gives
    // empty text and the false result.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string bytes(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    CString text;
    // Decodes UTF-16 from index 2 on, past the two-byte mark, pairing the bytes in the given
    // order; an odd last byte is dropped.
    auto utf16 = [&](bool little) {
        std::u16string s;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            s.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return CString(s.c_str());
    };
    // The byte-order mark picks the decoding: FF FE is little-endian UTF-16, FE FF big-endian, and
    // EF BB BF is UTF-8 decoded without the mark. Without a mark, only the first 128 bytes are
    // read as code page 1252.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        text = utf16(true);
    else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        text = utf16(false);
    else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        text = CString::FromUtf8(bytes.substr(3));
    else
        text = CodePageToString(1252, std::string_view(bytes).substr(0, 128));
    // The header is the first line that is not empty (the import passes over empty lines in front of it).
    for (;;) {
        const int end = text.FindOneOf(u"\r\n");
        CString line = end >= 0 ? text.Left(end) : text;
        // Trim changes only the copy in line, so the header is kept untrimmed. A text without any
        // line end is taken whole, even if blank. After "\r\n", the '\n' starts an empty line that
        // the next pass skips.
        if (end < 0 || !line.Trim().IsEmpty()) {
            text = end >= 0 ? text.Left(end) : text;
            break;
        }
        text = text.Mid(end + 1);
    }
    // Only the first 123 characters of the header line are looked at.
    text = text.Left(123);
    auto at = [&](int i) -> char16_t { return i < text.GetLength() ? text[i] : u' '; };
    // Version 4: "V " and then six date characters at 2 to 7 in pairs with dots, e.g. "V
    // ddmmyyInfo" gives "dd.mm.yy" and info "Info". at() pads positions past the end with spaces,
    // so a short line still formats.
    if (text.Left(2) == u"V ") {
        date.Format(u"%c%c.%c%c.%c%c", at(2), at(3), at(4), at(5), at(6), at(7));
        info = text.Mid(8);
        return true;
    }
    // Version 5 is separated by ';'. The eight characters from index 8 are read as yyyymmdd and
    // shown as dd.mm.yyyy, from positions 14 and 15, then 12 and 13, then 8 to 11.
    if (text.Left(5) == u"V;050") {
        date.Format(u"%c%c.%c%c.%c%c%c%c", at(14), at(15), at(12), at(13), at(8), at(9), at(10), at(11));
        // The info text is the seventh field (from 0 at the separators: field 6).
        int field = 0, start = 0;
        info.Empty();
        // Running i up to the length treats the end of the text as a last separator. With fewer
        // than seven fields, info stays empty, yet the header still counts as read.
        for (int i = 0; i <= text.GetLength(); ++i) {
            if (i == text.GetLength() || text[i] == u';') {
                if (field == 6) {
                    info = text.Mid(start, i - start);
                    break;
                }
                ++field;
                start = i + 1;
            }
        }
        return true;
    }
    // Any other first line is refused with the texts set at the start.
    return false;
}

std::vector<CString> MatDatanormDelivery(const CString& path)
{
    std::vector<CString> files;
    const CString local = MapWindowsPath(path);
    // A mapped path shorter than three characters has no name to cut three characters from, so the
    // delivery is empty.
    if (local.GetLength() < 3)
        return files;
    const CString folder = PathFolderOf(local);
    // The stem is the file name without its last three characters. For example, "ABC.001" gives
    // stem "ABC." and length 7, which matches "abc.002" and "ABC.WRG" (the stem is compared
    // without case) but not "ABC.0010".
    const CString stem = PathFileNameOf(local).Left(PathFileNameOf(local).GetLength() - 3);
    const int length = PathFileNameOf(local).GetLength();
    std::error_code ec;
    // A folder that cannot be listed sets ec and yields no files. The given file is listed like
    // the others, since it matches its own stem and length.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path((folder.IsEmpty() ? CString(u".") : folder).ToUtf8()), ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        const CString name = AfxFileNameToString(entry.path().filename().string());
        if (name.GetLength() == length && name.Left(stem.GetLength()).CompareNoCase(stem) == 0)
            files.push_back(AfxFileNameToString(entry.path().string()));
    }
    // Files ending "wrg" in any case come first, then the rest by case-sensitive name. For
    // example, "A.002", "A.wrg", "A.001" become "A.wrg", "A.001", "A.002".
    std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) {
        const bool wa = a.Right(3).CompareNoCase(u"wrg") == 0, wb = b.Right(3).CompareNoCase(u"wrg") == 0;
        if (wa != wb)
            return wa;
        return a.Compare(b) < 0;
    });
    return files;
}

CDnImport::CDnImport(CWnd* pParent) : CDialogExt(IDD_MAT_DNIMPORT, pParent)
{
    MatRegisterDialogTemplates();
}

CDnImport::~CDnImport() = default;

BOOL CDnImport::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The children's help IDs are based on the template ID in the upper 16 bits.
    DialogEx::SetChildsHelpIDs(this, IDD_MAT_DNIMPORT << 16);
    m_DataSets.SubclassDlgItem(IDC_MAT_DN_DATASETS, this);
    // The DOS box starts checked; ShowHeader below may change it by the file's umlauts.
    if (auto* dos = static_cast<CButton*>(GetDlgItem(static_cast<int>(IDC_MAT_DN_DOS))))
        dos->SetCheck(1);
    // The registered data sets but the user's own, by manufacturer name.
    CMatLibrary& lib = CMatLibrary::Instance();
    int selected = -1;
    for (int slot = 0; slot < lib.SlotCount(); ++slot) {
        CMatDatenSatz* set = lib.SetAt(slot);
        // A set the user switched off is offered nowhere.
        if (set == nullptr || CString(set->m_szID) == u"USER" || set->m_nActive <= 0)
            continue;
        CString name;
        MmdGetManufacturerName(name, set->DataSetHandle());
        if (name.IsEmpty())
            name = MatTr(u"Unbenannt");
        // The item data is the data-set handle, which OnOK reads back.
        const int i = m_DataSets.AddString(name);
        m_DataSets.SetItemData(i, set->DataSetHandle());
        // A caller's handle selects by handle. Otherwise the first set whose manufacturer name
        // equals the given name is preselected.
        if ((m_hDataSet != 0 && set->DataSetHandle() == m_hDataSet) ||
            (m_hDataSet == 0 && selected < 0 && !m_strDataSetName.IsEmpty() && name == m_strDataSetName))
            selected = i;
    }
    const bool preselected = selected >= 0;
    // Without a match the first row is chosen, or none in an empty list.
    m_DataSets.SetCurSel(preselected ? selected : (m_DataSets.GetCount() > 0 ? 0 : -1));
    // A caller's handle decides the data set alone, since OnOK uses it over the combo box, so the
    // box and its label are hidden.
    if (m_hDataSet != 0) {
        m_DataSets.ShowWindow(SW_HIDE);
        GetDlgItem(static_cast<int>(IDC_MAT_DN_DATASETS_LABEL))->ShowWindow(SW_HIDE);
    } else if (preselected && m_DataSets.GetCount() <= 2) {
        m_DataSets.EnableWindow(FALSE);
    }
    if (!m_strFile.IsEmpty())
        SetDlgItemText(IDC_MAT_DN_FILE, m_strFile);
    // Called here as well, so that the date and info fields fit the name field right after
    // opening, also when it is empty.
    ShowHeader();
    return TRUE;
}

void CDnImport::ShowHeader()
{
    CString path, date, info;
    GetDlgItemText(IDC_MAT_DN_FILE, path);
    path.Trim();
    if (!path.IsEmpty())
        MatDatanormHeader(path, date, info);
    // The code page the file's umlauts show is preselected; a file that does not tell leaves the choice.
    CString example;
    // MatFileCodePage gives 0 when it cannot tell, and the box then keeps its state. Code page 850
    // checks it; any other code page unchecks it.
    const UINT shown = path.IsEmpty() ? 0 : MatFileCodePage(path, example);
    if (auto* dos = static_cast<CButton*>(GetDlgItem(static_cast<int>(IDC_MAT_DN_DOS))); dos && shown != 0)
        dos->SetCheck(shown == 850 ? 1 : 0);
    SetDlgItemText(IDC_MAT_DN_DATE, date);
    SetDlgItemText(IDC_MAT_DN_INFO, info);
}

void CDnImport::OnFileChanged()
{
    ShowHeader();
}

void CDnImport::OnBrowse()
{
    CString current;
    GetDlgItemText(IDC_MAT_DN_FILE, current);
    // An empty result leaves the name field as it was.
    const CString path = CPromptService::Instance().FileDialog(
        true, MatTr(u"DATANORM Datensatz einlesen"), current,
        MatTr(u"DATANORM Datei (*.001)|*.001|DATANORM (*.dn4)|*.dn4|Alle Dateien (*.*)|*.*||"), u".001");
    if (!path.IsEmpty())
        SetDlgItemText(IDC_MAT_DN_FILE, path);
}

void CDnImport::OnOK()
{
    GetDlgItemText(IDC_MAT_DN_FILE, m_strFile);
    m_strFile.Trim();
    const int sel = m_DataSets.GetCurSel();
    // The caller's handle wins over the combo box. With neither, the handle is 0 and no set is
    // found.
    const auto dataSet =
        static_cast<MMDHANDLE>(m_hDataSet != 0 ? m_hDataSet : (sel >= 0 ? m_DataSets.GetItemData(sel) : 0));
    CMatDatenSatz* set = CMatLibrary::Instance().SelectDataSetOfHandle(dataSet);
    // With no file name or no set, the dialog stays open and nothing is imported.
    if (m_strFile.IsEmpty() || set == nullptr)
        return;
    // A write-protected set is refused with a message before any file is read, and the dialog
    // stays open.
    if (!set->CheckWriteProtect(true)) {
        MatMessage(MatTr(u"Aktueller Datensatz ist schreibgeschützt"));
        return;
    }
    CWaitCursor wait;
    SetDlgItemText(IDC_MAT_DN_INFO, MatTr(u"Die Datei wird eingelesen..."));
    CDnImportReader reader;
    auto* check = static_cast<CButton*>(GetDlgItem(static_cast<int>(IDC_MAT_DN_DOS)));
    const bool dos = check != nullptr && check->GetCheck() == 1;
    // One reader imports every file of the delivery in MatDatanormDelivery's order, goods groups
    // first, so its counts and summary cover the whole delivery.
    for (const CString& file : MatDatanormDelivery(m_strFile))
        reader.Import(file, dos);
    reader.ShowSummary();
    // Kept for MatShowDatanormImport, which copies them only after IDOK.
    m_counts = reader.GetCounts();
    m_hImported = set->DataSetHandle();
    EndDialog(IDOK);
}

int MmdShowDatanormImport(MMDHANDLE dataSet, LPCTSTR name)
{
    // No outcome is passed, so callers of number 23 get only the dialog result.
    return MatShowDatanormImport(dataSet, name, nullptr);
}

int MatShowDatanormImport(MMDHANDLE dataSet, LPCTSTR name, CMatDatanormOutcome* outcome)
{
    CDnImport dlg;
    dlg.m_hDataSet = dataSet;
    // A null name becomes empty, which preselects nothing by name.
    dlg.m_strDataSetName = name != nullptr ? name : u"";
    const int result = static_cast<int>(dlg.DoModal());
    // Counts, file and handle are handed out only after OK; on Cancel the outcome is left as it
    // was.
    if (outcome != nullptr && result == IDOK) {
        outcome->counts = dlg.m_counts;
        outcome->file = dlg.m_strFile;
        outcome->dataSet = dlg.m_hImported;
    }
    return result;
}

MMD_REGISTER_ORDINAL(23, MmdShowDatanormImport);
