// The BDH-2 import dialog: a picked file's header proposes the short name and the date (the dialog stays open),
// "Speichern" or Return in the short name starts the import of that file into the current data set, Cancel reads
// nothing.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/CButton.h"
#include "material/store/BdhRadiator.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatTable.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/BdhImportDlg.h"
#include "material/ui/MatUiResources.h"

namespace {

std::string Fixture()
{
    return testsupport::SourceDir() + "/tests/material/store/fixtures/HK.DAT";
}

CString Text(CWnd* dlg, UINT id)
{
    CString s;
    dlg->GetDlgItemText(static_cast<int>(id), s);
    return s;
}

bool Enabled(CWnd* dlg, UINT id)
{
    CWnd* w = dlg->GetDlgItem(static_cast<int>(id));
    return w != nullptr && w->IsWindowEnabled();
}

MMDTABLE Bdh2()
{
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"BDH2");
    return t;
}

class BdhImportDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        m_dir = testsupport::MakeTempDir("bdhui");
        ASSERT_NE(MmdCreateDataSet(u"HEIZ", u"Heizkörper Test", CString::FromUtf8(m_dir + "/heiz.mmd")), 0u);
    }
    void TearDown() override { MmdUnloadAllDataSets(); }
    void Run() { reinterpret_cast<void (*)()>(MmdGetProcByOrdinal(110))(); }
    std::string m_dir;
    CPromptScript m_prompts;
};

} // namespace

TEST_F(BdhImportDialog, APickedFileProposesItsShortNameAndDateAndSaveImportsIt)
{
    // Cancelled: nothing is read.
    CDialogPlayer player;
    player.play = [](CDialog*) { return IDCANCEL; };
    Run();
    EXPECT_EQ(player.runs, 1);
    EXPECT_EQ(Bdh2(), nullptr);

    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CBdhImportDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return IDCANCEL;
        CString title;
        dlg->GetWindowText(title);
        EXPECT_EQ(title, u"BDH-2 Datensatz einlesen");
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_BDH_SHORTNAME));
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_BDH_SAVE));
        // "Einlesen" without a file asks for one; the file chosen is shown with what its header proposes, and
        // the dialog stays open.
        m_prompts.AnswerPath(CString::FromUtf8(Fixture()));
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDOK)->m_hWnd));
        testgui::Pump();
        EXPECT_TRUE(dlg->IsWindowVisible());
        EXPECT_EQ(Text(dlg, IDC_MAT_BDH_FILE), CString::FromUtf8(Fixture()));
        EXPECT_EQ(Text(dlg, IDC_MAT_BDH_SHORTNAME), u"Muster _ Co_");
        EXPECT_EQ(Text(dlg, IDC_MAT_BDH_DATE), u"03-2009");
        EXPECT_TRUE(Enabled(dlg, IDC_MAT_BDH_SHORTNAME));
        EXPECT_TRUE(Enabled(dlg, IDC_MAT_BDH_SAVE));
        EXPECT_EQ(testgui::FocusWnd(), dlg->GetDlgItem(IDC_MAT_BDH_SHORTNAME));
        EXPECT_EQ(Bdh2(), nullptr) << "nothing is read before the short name is confirmed";
        testgui::Shot(dlg, "mat_bdh_import");
        // Return in the short name confirms it: the import reads the file.
        testgui::Type(u"X");
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
        return IDCANCEL; // the dialog has ended already
    };
    Run();
    EXPECT_EQ(player.runs, 2);
    MMDTABLE bdh = Bdh2();
    ASSERT_NE(bdh, nullptr);
    EXPECT_NE(bdh->FindSubTable(u"Gliederheizkörper"), nullptr);
}

TEST_F(BdhImportDialog, TheProposalReadsTheHeaderInTheFilesEncoding)
{
    // The same header in UTF-16 with its mark, UTF-8 without one and Windows 1252: one proposal.
    const std::string ascii = "5|K\xF6rting/W\xE4rme!|01.06.21|1.0|x\r\n";
    std::u16string wide = u"\xFEFF";
    for (unsigned char c : ascii)
        wide.push_back(static_cast<char16_t>(c));
    const std::string utf8 = CString(wide.substr(1).c_str()).ToUtf8();
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf16", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)},
        {"utf8", "\xEF\xBB\xBF" + utf8},
        {"cp1252", ascii},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir + "/" + c.name + ".dat";
        std::ofstream(path, std::ios::binary) << c.bytes;
        CString name, date;
        ASSERT_TRUE(BdhProposeShortName(CString::FromUtf8(path), name, date)) << c.name;
        EXPECT_EQ(name, u"Körting_Wärme_") << c.name;
        EXPECT_EQ(date, u"06-2021") << c.name;
    }
}
