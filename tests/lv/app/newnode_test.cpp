// Recently used structure names ("struktur.zru") and the dialog that offers them.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "TestHome.h"
#include "win32/PathUtil.h"
#include "afxui/AfxWin.h"
#include "afx/AfxCp1252.h"
#include "lv/app/LVNewNode.h"
#include "lv/app/RecentStructureNames.h"
#include "lv/app/Resource.h"
#include "LvFixture.h"
#include "lv/app/LVDoc.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "comm/Utils/DaoUtils.h"

namespace {

// An empty file of the three sections LOS, GEWERK and TITEL with LF line ends; once written by the
// class, the file has CRLF ends, as the first test below expects.
const char* kNewFile = "[ZANVIK_RU]\nVERSION|1.0\n[LOS]\n[ENDE_LOS]\n[GEWERK]\n[ENDE_GEWERK]\n[TITEL]\n[ENDE_TITEL]\n"
                       "[ENDE_ZANVIK_RU]\n";

// Binary, so line ends and encoding are compared byte for byte.
std::string ReadFile(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const CString& path, const std::string& bytes)
{
    std::ofstream out(path.ToUtf8(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

CString NewFile(const std::string& content = kNewFile)
{
    // A new temporary folder on each call, so no two tests share a file.
    CString path = CString::FromUtf8(testsupport::MakeTempDir("zru")) + u"/struktur.zru";
    WriteFile(path, content);
    return path;
}

// Copies the array into a vector that EXPECT_EQ can compare and print.
std::vector<CString> Lines(const CStringArray& a)
{
    std::vector<CString> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

// Answers the dialog as a person would: picks or types a name, may remove one, then presses a button.
class CNodeFiller : public IPromptHandler
{
public:
    // When not empty, typed into the name field after any pick, so it wins over the picked name.
    CString type;
    // List index to select, or -1 for none; it applies to the list after any remove.
    int pick = -1;
    int remove = -1;
    UINT button = IDOK;
    // The list as the dialog showed it on opening, read before any remove or pick.
    std::vector<CString> offered;
    CString caption;
    IPromptHandler* previous = nullptr;
    // Installs itself and keeps the previous handler, which the destructor puts back, so fillers
    // must end in reverse order of their creation.
    CNodeFiller() { previous = CPromptService::Instance().SetHandler(this); }
    ~CNodeFiller() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        // Only Custom requests are answered here; they come while the dialog is the modal one that
        // GetModalDialog returns.
        if (r.kind != PromptKind::Custom)
            return DefaultPromptAnswer(r);
        CDialog* pDlg = CDialog::GetModalDialog();
        pDlg->GetWindowText(caption);
        auto* pList = static_cast<CListBox*>(pDlg->GetDlgItem(IDC_NODE_LIST));
        for (int i = 0; i < pList->GetCount(); ++i) {
            CString t;
            pList->GetText(i, t);
            offered.push_back(t);
        }
        // Selects the row and clicks Remove as a user would.
        if (remove >= 0) {
            ::SendMessage(pList->m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(remove), 0);
            pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NODE_REMOVE, BN_CLICKED),
                              reinterpret_cast<LPARAM>(pDlg->GetDlgItem(IDC_NODE_REMOVE)->m_hWnd));
        }
        if (pick >= 0) {
            testgui::Widget(pList);
            pList->SetCurSel(pick);
            // The selection change is the user's: the name follows it.
            pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NODE_LIST, LBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(pList->m_hWnd));
        }
        if (!type.IsEmpty())
            pDlg->SetDlgItemText(IDC_NODE_NAME, type);
        testgui::Shot(pDlg, "lvapp_newnode");
        // Presses the button; the answer reports the same button.
        pDlg->SendMessage(WM_COMMAND, button, 0);
        CPromptAnswer a;
        a.nResult = static_cast<int>(button);
        return a;
    }
};

} // namespace

// Once the object's scope has closed, the first title of Heizung has its own section, placed after
// [ENDE_GEWERK] and before the general [TITEL].
TEST(RecentNamesTest, AddingTheFirstTitleOfATradeMakesItsSectionAfterTheTrades)
{
    CString path = NewFile();
    {
        CRecentStructureNames names(path, u"[TITEL_Heizung]");
        EXPECT_EQ(names.GetNames().GetSize(), 0);
        names.Add(u"Heizkörper");
    }
    EXPECT_EQ(ReadFile(path), "[ZANVIK_RU]\r\nVERSION|1.0\r\n[LOS]\r\n[ENDE_LOS]\r\n[GEWERK]\r\n[ENDE_GEWERK]\r\n"
                              "[TITEL_Heizung]\r\nHeizkörper\r\n[ENDE_TITEL_Heizung]\r\n[TITEL]\r\n[ENDE_TITEL]\r\n"
                              "[ENDE_ZANVIK_RU]\r\n");
    {
        CRecentStructureNames names(path, u"[TITEL_Heizung]");
        EXPECT_EQ(Lines(names.GetNames()), (std::vector<CString>{u"Heizkörper"}));
        names.Add(u"Fußbodenheizung");
        // A second object on the same file, destroyed before names; the file read afterwards must
        // still hold both names, newest first.
        CRecentStructureNames again(path, u"[TITEL_Heizung]");
    }
    CRecentStructureNames read(path, u"[TITEL_Heizung]");
    EXPECT_EQ(Lines(read.GetNames()), (std::vector<CString>{u"Fußbodenheizung", u"Heizkörper"}));
}

// The first round reads the cp1252 file; later rounds read what the class wrote back.
TEST(RecentNamesTest, UmlautsSurviveEveryRoundAndOldCp1252FilesStillRead)
{
    // An old file in cp1252 with blanks around its lines.
    CString path = NewFile(AfxCp1252Encode(u"[ZANVIK_RU]\r\n  [GEWERK]  \r\n Sanitär \r\n[ENDE_GEWERK]\r\n"
                                           u"[ENDE_ZANVIK_RU]\r\n"));
    for (int round = 0; round < 3; ++round) {
        CRecentStructureNames names(path, u"[GEWERK]");
        EXPECT_EQ(Lines(names.GetNames()), (std::vector<CString>{u"Sanitär"})) << "round " << round;
        EXPECT_EQ(names.GetLines()[1], u"[GEWERK]") << "lines are kept trimmed";
    }
    // C3 A4 is ä in UTF-8; finding it shows the text was encoded once, not twice.
    EXPECT_NE(ReadFile(path).find("Sanit\xC3\xA4r\r\n"), std::string::npos) << "written as UTF-8, once";
}

// Removing the trade Heizung also drops its section [TITEL_Heizung] with Kessel; removing a name
// that is not there leaves the file readable with Lüftung kept.
TEST(RecentNamesTest, RemovingATradeRemovesItsTitleSection)
{
    CString path = NewFile();
    {
        CRecentStructureNames trades(path, u"[GEWERK]");
        trades.Add(u"Lüftung");
        trades.Add(u"Heizung");
    }
    {
        CRecentStructureNames(path, u"[TITEL_Heizung]").Add(u"Kessel");
    }
    {
        CRecentStructureNames trades(path, u"[GEWERK]");
        trades.Remove(u"Heizung");
        trades.Remove(u"gibt es nicht");
    }
    std::string text = ReadFile(path);
    EXPECT_EQ(text.find("Heizung"), std::string::npos);
    EXPECT_EQ(text.find("Kessel"), std::string::npos);
    // Split literal: "\xBCftung" would read "f" as part of the hex escape.
    EXPECT_NE(text.find("L\xC3\xBC"
                        "ftung"),
              std::string::npos);
}

class NewNodeTest : public AppTest
{
};

TEST_F(NewNodeTest, TheDialogOffersAddsKeepsAndRemovesNames)
{
    CString path = NewFile();
    {
        CRecentStructureNames lots(path, u"[LOS]");
        lots.Add(u"Bauteil Süd");
        lots.Add(u"Bauteil Nord");
    }
    {
        // A new name goes to the head of its section.
        CLVNewNode dlg;
        // Kind 1 uses the [LOS] section; the two names were added oldest first, so they are
        // offered as Nord, Süd.
        dlg.m_nNodeKind = 1;
        dlg.m_strFile = path;
        dlg.m_strCaption = u"Neues Los";
        CNodeFiller filler;
        filler.type = u"  Außenanlagen  ";
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(filler.offered, (std::vector<CString>{u"Bauteil Nord", u"Bauteil Süd"}));
        EXPECT_EQ(filler.caption, u"Neues Los");
        // The typed name is trimmed of its blanks.
        EXPECT_EQ(dlg.m_strName, u"Außenanlagen");
    }
    {
        // A name picked from the list is not added again and keeps its place.
        CLVNewNode dlg;
        dlg.m_nNodeKind = 1;
        dlg.m_strFile = path;
        CNodeFiller filler;
        // Index 2 of [Außenanlagen, Bauteil Nord, Bauteil Süd] is Bauteil Süd.
        filler.pick = 2;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_strName, u"Bauteil Süd");
        EXPECT_EQ(filler.offered, (std::vector<CString>{u"Außenanlagen", u"Bauteil Nord", u"Bauteil Süd"}));
    }
    {
        // Removing takes the name out of the file; an empty name keeps the dialog open.
        CLVNewNode dlg;
        dlg.m_nNodeKind = 1;
        dlg.m_strFile = path;
        CNodeFiller filler;
        // Removes Bauteil Nord, then offers a name of blanks only.
        filler.remove = 1;
        filler.type = u"   ";
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "the empty name did not end the dialog";
    }
    CRecentStructureNames lots(path, u"[LOS]");
    EXPECT_EQ(Lines(lots.GetNames()), (std::vector<CString>{u"Außenanlagen", u"Bauteil Süd"}));
    // Kind 3 gives [TITEL], or [TITEL_<trade>] with a trade; kind 7 has no section.
    EXPECT_EQ(CLVNewNode::SectionTag(3, u""), u"[TITEL]");
    EXPECT_EQ(CLVNewNode::SectionTag(3, u"Heizung"), u"[TITEL_Heizung]");
    EXPECT_EQ(CLVNewNode::SectionTag(7, u"x"), u"");
}

TEST_F(NewNodeTest, TheMenuOpensTheDialogOnTheProgramsRecentNamesAndInsertsTheNode)
{
    // An LV of one lot with one trade: the new trade goes under the lot.
    const CString path = Path("nodes.zlv");
    // The LV is made with the plain shell; the previous shell is restored before the program
    // starts.
    LvPlainShell().SetProgramFolder(m_strProgram);
    CLvShellServices* previous = SetLvShell(nullptr);
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.positionsPerTitle = 1;
    spec.tenderers = 0;
    ASSERT_TRUE(LvFixtureCreate(path, spec));
    SetLvShell(previous);
    ASSERT_TRUE(Start({path}));
    CNodeFiller filler;
    filler.type = u"Sanitär";
    // Opens the dialog, which the filler answers with Sanitär.
    Menu(ID_NEW_TRADE);
    EXPECT_EQ(filler.caption, u"Neues Gewerk");
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    // Kept with the user's settings, not in the program's folder.
    EXPECT_EQ(pm->GetRecentNamesFile(), GetTenvaroHome() + u"/struktur.zru");
    CRecentStructureNames trades(pm->GetRecentNamesFile(), u"[GEWERK]");
    EXPECT_EQ(Lines(trades.GetNames()), (std::vector<CString>{u"Sanitär"}));
    // One Structure row of type 'G' with that name, and the document is marked modified.
    EXPECT_EQ(DaoCount(pm->GetDatabase(), u"*", u"Structure", u"ST_Name = 'Sanitär' AND ST_Type = 'G'"), 1);
    EXPECT_TRUE(pm->IsModified());
}
