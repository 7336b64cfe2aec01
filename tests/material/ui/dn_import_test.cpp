// The material library's DATANORM import dialog: the header line of versions 4 and 5 in the encodings a file can
// have, the files of a delivery in their order, the data sets offered (the user's own left out), and OK filing
// the delivery into the chosen data set.
#include <fstream>
#include <string>

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/DnImportDlg.h"
#include "material/ui/MatUiResources.h"

namespace {

// Opens in binary mode so CR LF pairs and single high bytes reach the file unchanged; the
// temporary stream truncates any earlier content and closes at the end of the statement, so the
// file is complete before the next read.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Puts the little-endian byte order mark first, then follows each byte with a zero byte, so "V;"
// becomes FF FE 56 00 3B 00; this is only right for ASCII input.
std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

} // namespace

// Each case writes one header file, then checks the result, the date and the info text; every
// failing case expects the same placeholder date and message.
TEST(MatDatanormHeader, DateAndInfoOfVersionsFourAndFiveInEveryEncoding)
{
    const std::string dir = testsupport::MakeTempDir("dnheader");
    const struct
    {
        const char* name;
        std::string bytes;
        bool ok;
        const char16_t* date;
        const char16_t* info;
    } cases[] = {
        {"v4", "V 311299Rohrwerk Preisliste\r\nA;N;...\r\n", true, u"31.12.99", u"Rohrwerk Preisliste"},
        {"v5", "V;050;A;20050101;EUR;Info 1;Info 2;Kurz;\r\n", true, u"01.01.2005", u"Info 2"},
        {"v5 utf8", "\xEF\xBB\xBFV;050;A;20260315;EUR;a;Größen;\r\n", true, u"15.03.2026", u"Größen"},
        {"v5 utf16", Utf16Le("V;050;A;20260315;EUR;a;Liste;\r\n"), true, u"15.03.2026", u"Liste"},
        {"v4 cp1252",
         "V 010105M\xFC"
         "ller\r\n",
         true, u"01.01.05", u"Müller"},
        {"version 3", "V;040;x\r\n", false, u"??.??.??", u"Keine DATANORM-Datei oder beschädigt"},
        {"empty", "", false, u"??.??.??", u"Keine DATANORM-Datei oder beschädigt"},
        {"empty lines in front", "\r\n \r\nV 311299Rohrwerk Preisliste\r\n", true, u"31.12.99", u"Rohrwerk Preisliste"},
        {"an empty line only", "\n", false, u"??.??.??", u"Keine DATANORM-Datei oder beschädigt"},
    };
    for (const auto& c : cases) {
        // Every case reuses one path, so each case relies on Write truncating the file left by the
        // case before it.
        const std::string path = dir + "/h.001";
        Write(path, c.bytes);
        CString date, info;
        EXPECT_EQ(MatDatanormHeader(CString::FromUtf8(path), date, info), c.ok) << c.name;
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(info, c.info) << c.name;
    }
    CString date, info;
    // A missing file gives false; the placeholders are not checked here.
    EXPECT_FALSE(MatDatanormHeader(CString::FromUtf8(dir + "/fehlt.001"), date, info));
}

// Six files are written, but only those with the chosen file's stem "X" belong to the delivery, so
// XY.001 and Y.001 are left out; the WRG file leads, and the rest follow by name.
TEST(MatDatanormDelivery, TheGoodsGroupsComeFirstThenTheOthersByName)
{
    const std::string dir = testsupport::MakeTempDir("dnset");
    for (const char* name : {"X.002", "X.001", "X.WRG", "X.RAB", "XY.001", "Y.001"})
        Write(dir + "/" + name, "V;050;\r\n");
    std::vector<CString> names;
    for (const CString& f : MatDatanormDelivery(CString::FromUtf8(dir + "/X.001")))
        names.push_back(f.Mid(f.ReverseFind(u'/') + 1));
    EXPECT_EQ(names, (std::vector<CString>{u"X.WRG", u"X.001", u"X.002", u"X.RAB"}));
}

TEST(MatDatanormDialog, OffersTheDataSetsAndFilesTheDeliveryIntoTheChosenOne)
{
    // The dialog is called by its ordinal below, so the test stops here if that ordinal is not
    // exported.
    ASSERT_TRUE(MmdIsAvailable(23));
    MmdUnloadAllDataSets();
    const std::string dir = testsupport::MakeTempDir("dndlg");
    matfixture::BuildPipeMaker(dir + "/rohr");
    const MMDHANDLE fittings = MmdCreateDataSet(u"ARMA", u"Armaturen Süd", CString::FromUtf8(dir + "/arma.mmd"));
    MmdCreateDataSet(u"USER", u"Eigene Artikel", CString::FromUtf8(dir + "/user.mmd"));
    // A data set the user switched off is offered nowhere.
    const MMDHANDLE boilers = MmdCreateDataSet(u"KESS", u"Kessel Nord", CString::FromUtf8(dir + "/kessel.mmd"));
    CMatLibrary::Instance().SetOfHandle(boilers)->SetActive(false);
    // The header gives the date and info checked in the dialog; the C line for X1 is what the
    // import files into the "MontageZeit" table read back at the end.
    Write(dir + "/daten.001", "V;050;A;20050101;EUR;Info 1;Lieferung Mai;Kurz;\r\nC;N;ARBS;X1;2;3;1500;Montage;\r\n");

    CPromptScript prompts; // takes the summary box after the import
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CDnImport*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        CString title;
        dlg->GetWindowText(title);
        EXPECT_EQ(title, u"DATANORM Datensatz einlesen");
        EXPECT_EQ(dlg->DataSets().GetCount(), 2) << "the user's own data set and a switched-off one are not offered";
        CString chosen;
        dlg->DataSets().GetLBText(dlg->DataSets().GetCurSel(), chosen);
        EXPECT_EQ(chosen, u"Armaturen Süd");
        EXPECT_FALSE(dlg->DataSets().IsWindowEnabled()) << "preselected among at most two";
        EXPECT_EQ(static_cast<CButton*>(dlg->GetDlgItem(IDC_MAT_DN_DOS))->GetCheck(), 1);
        // Setting the file name alone makes the dialog read the header and fill in the date and
        // info fields.
        dlg->SetDlgItemText(IDC_MAT_DN_FILE, CString::FromUtf8(dir + "/daten.001"));
        CString date, info;
        dlg->GetDlgItemText(IDC_MAT_DN_DATE, date);
        dlg->GetDlgItemText(IDC_MAT_DN_INFO, info);
        EXPECT_EQ(date, u"01.01.2005");
        EXPECT_EQ(info, u"Lieferung Mai");
        // Every label shows whole ("Hersteller:" stood cut).
        for (QLabel* label : testgui::Widget(dlg)->findChildren<QLabel*>()) {
            // Hidden, empty and multi-line labels are skipped, because a single-line text width
            // says nothing about them.
            if (!label->isVisible() || label->text().isEmpty() || label->text().contains(QLatin1Char('\n')))
                continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString() << " is cut";
        }
        testgui::Shot(dlg, "mat_datanorm_import");
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDOK)->m_hWnd));
        // Sending OK runs the import and ends the dialog; the entry function still returns IDOK,
        // as checked below.
        return IDCANCEL; // OK has ended the dialog already
    };
    using ShowFn = int (*)(MMDHANDLE, LPCTSTR);
    // Passes no handle but the name of a data set, so the list is shown with that set preselected.
    EXPECT_EQ(reinterpret_cast<ShowFn>(MmdGetProcByOrdinal(23))(0, u"Armaturen Süd"), IDOK);
    EXPECT_EQ(player.runs, 1);
    MMDHANDLE current = 0;
    // Selects the data set chosen in the dialog, so the table opened next is the one the import
    // wrote.
    MmdSelectDataSet(current, fittings);
    MMDTABLE times = nullptr;
    ASSERT_EQ(MmdOpenTable(times, nullptr, u"MontageZeit"), MMD_OK);
    double minutes = 0;
    EXPECT_EQ(MmdGetFloat(minutes, times, MmdFindHandle(u"X1"), 0, 0), MMD_OK);
    EXPECT_DOUBLE_EQ(minutes, 90.0);

    // A data set given by the caller: no choice shown.
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CDnImport*>(d);
        if (dlg != nullptr) {
            EXPECT_FALSE(dlg->DataSets().IsWindowVisible());
        }
        return IDCANCEL;
    };
    EXPECT_EQ(MmdShowDatanormImport(fittings, nullptr), IDCANCEL);
    MmdUnloadAllDataSets();
    // Writes an empty switched-off list, so no data set switched off above stays off after this
    // test.
    MmdWriteSwitchedOffList({});
}

TEST(MatDatanormDialog, PreselectsTheCodePageTheFileShows)
{
    ASSERT_TRUE(MmdIsAvailable(23));
    MmdUnloadAllDataSets();
    const std::string dir = testsupport::MakeTempDir("dncp");
    const MMDHANDLE set = MmdCreateDataSet(u"ARMA", u"Armaturen Süd", CString::FromUtf8(dir + "/arma.mmd"));
    const std::string head = "V;050;A;20050101;EUR;Info 1;Lieferung Mai;Kurz;\r\n";
    // dos.001 and win.001 hold the same word with its umlaut byte in the DOS and Windows code
    // pages; plain.001 has no umlaut.
    Write(dir + "/dos.001", head + "A;N;A1;WG_Zubeh\x94r;m\x94gl.;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n");
    Write(dir + "/win.001", head + "A;N;A1;WG_Zubeh\xF6r;m\xF6gl.;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n");
    Write(dir + "/plain.001", head + "A;N;A1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n");
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CDnImport*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        auto* dos = static_cast<CButton*>(dlg->GetDlgItem(IDC_MAT_DN_DOS));
        // The file's umlauts choose; a file without any leaves the choice as it was.
        const struct
        {
            const char* file;
            int checked;
        } cases[] = {{"win.001", 0}, {"plain.001", 0}, {"dos.001", 1}, {"plain.001", 1}, {"win.001", 0}};
        for (const auto& c : cases) {
            dlg->SetDlgItemText(IDC_MAT_DN_FILE, CString::FromUtf8(dir + "/" + c.file));
            EXPECT_EQ(dos->GetCheck(), c.checked) << c.file;
        }
        return IDCANCEL;
    };
    // With a data set handle given, the dialog shows no choice; cancelling gives IDCANCEL back to
    // the caller.
    EXPECT_EQ(MmdShowDatanormImport(set, nullptr), IDCANCEL);
    EXPECT_EQ(player.runs, 1);
    MmdUnloadAllDataSets();
}

