// Online help, the about box, the status bar's logo pane and the program's text-only commands.
#include <algorithm>
#include <filesystem>

#include <QWidget>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "lv/app/MainFrame.h"
#include "lv/app/OnlineHelp.h"
#include "lv/app/Resource.h"

namespace fs = std::filesystem;

class HelpTest : public AppTest
{
};

TEST_F(HelpTest, HelpPathsComeFromTheUnchangedFolderAndAMissingFileIsSaid)
{
    fs::create_directories((m_strProgram + u"Help/DE").ToUtf8());
    WriteProgramFile(u"Help/DE/lv.ali", "x");
    WriteProgramFile(u"Help/DE/adressen.ali", "x");
    ASSERT_TRUE(Start());
    COnlineHelp* help = COnlineHelp::GetInstance();
    EXPECT_EQ(help->GetHelpFolder(), m_strProgram + u"Help/DE/");
    EXPECT_EQ(help->GetHelpFile(), m_strProgram + u"Help/DE/ZanvikKestrane14.chm");
    std::vector<CString> aliases = help->GetAliasFiles();
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(aliases, (std::vector<CString>{m_strProgram + u"Help/DE/adressen.ali", m_strProgram + u"Help/DE/lv.ali"}))
        << "each alias file is its own path; none is appended to another";
    Menu(ID_HELP_FINDER);
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_EQ(m_prompts->Texts()[0].Find(u"Online-Hilfe konnte nicht gefunden werden!"), 0);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"ZanvikKestrane14.chm"), 0);

    // Another edition looks in its version's folder.
    Stop();
    ASSERT_TRUE(Start({u"Edition=TormakViaLV"}));
    EXPECT_EQ(COnlineHelp::GetInstance()->GetHelpFile(), m_strProgram + u"Help/TormakViaLV/TormakViaLV.chm");
}

TEST_F(HelpTest, TheAboutBoxShowsTheRevisionAndTheLogoPaneFits)
{
    WriteProgramFile(u"ZanvikLV_revision.prdx", "Version 3.0.0\nRevision 1234\n");
    ASSERT_TRUE(Start());
    {
        class CAboutFiller : public IPromptHandler
        {
        public:
            CString text;
            IPromptHandler* previous = CPromptService::Instance().SetHandler(this);
            ~CAboutFiller() override { CPromptService::Instance().SetHandler(previous); }
            CPromptAnswer Prompt(const CPromptRequest& r) override
            {
                CPromptAnswer a;
                a.nResult = IDOK;
                if (r.kind != PromptKind::Custom)
                    return DefaultPromptAnswer(r);
                CDialog* pDlg = CDialog::GetModalDialog();
                pDlg->GetDlgItemText(30101, text);
                testgui::Shot(pDlg, "lvapp_about");
                return a;
            }
        } filler;
        Menu(ID_APP_ABOUT);
        EXPECT_GE(filler.text.Find(u"Revision 1234"), 0);
        EXPECT_GE(filler.text.Find(u"Zanvik Kestrane 14"), 0);
    }

    // The logo pane starts narrow and is widened to what the logo needs.
    testgui::Widget(Frame())->grab();
    CzanStatusBar& bar = Frame()->GetStatusBar();
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, ID_INDICATOR_LOGO);
    EXPECT_GT(bar.GetLogoWidth(), 40);
    EXPECT_EQ(width, bar.GetLogoWidth() + 5);

    Menu(ID_USER_STANDARDS);
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_GE(m_prompts->Texts().back().Find(u"Benutzerstandards"), 0);
}
