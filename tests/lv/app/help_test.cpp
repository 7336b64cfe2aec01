// Online help, the about box, the status bar's logo pane and the program's text-only commands.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <archive.h>
#include <archive_entry.h>

#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "lv/app/MainFrame.h"
#include "lv/app/OnlineHelp.h"
#include "lv/app/Resource.h"
#include "hollix/ui/CHMView.h"

namespace fs = std::filesystem;

class HelpTest : public AppTest
{
};

namespace {

// A help file: a zip archive of pages.
void WriteHelpFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& pages)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& [name, text] : pages) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(text.size()));
        archive_write_header(a, e);
        archive_write_data(a, text.data(), text.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

TEST_F(HelpTest, TheHelpFileAndTheTopicsOfHelpIdsAreShownInTheHelpWindow)
{
    fs::create_directories((m_strProgram + u"Help/DE").ToUtf8());
    const std::string folder = (m_strProgram + u"Help/DE/").ToUtf8();
    WriteHelpFile(folder + "ZanvikKestrane14.chm",
                  {{"index.htm", "<html><body><h1>Hilfe zu Zanvik LV</h1><p>Willkommen.</p></body></html>"},
                   {"pages/konfiguration.htm",
                    "<html><body><h1>Konfiguration</h1><p>Mehrwertsteuer und Kurztextzeilen.</p></body></html>"}});
    WriteHelpFile(folder + "adressen.chm", {{"start.htm", "<html><body><h1>Adressen</h1></body></html>"}});
    WriteProgramFile(u"Help/DE/lv.ali", "; topics of the LV program\n#define IDH_SETUP 0x20000\n"
                                         "IDH_SETUP=pages/konfiguration.htm\n131085=index.htm\nkaputt\n");
    WriteProgramFile(u"Help/DE/adressen.ali", "4711=adressen.chm::/start.htm\n");
    ASSERT_TRUE(Start());
    COnlineHelp* help = COnlineHelp::GetInstance();
    ASSERT_NE(help->GetView(), nullptr);
    EXPECT_EQ(help->GetView()->GetModuleCount(), 2);

    Menu(ID_HELP_FINDER);
    EXPECT_TRUE(m_prompts->Texts().empty());
    QTextBrowser* window = help->GetView()->GetHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->toPlainText().indexOf("Hilfe zu Zanvik LV"), 0);
    EXPECT_EQ(window->windowTitle(), QString("ZanvikKestrane14.chm"));

    // A help id: its topic, in the module's own file where the alias names one.
    EXPECT_TRUE(help->ShowContext(0x20000));
    EXPECT_GE(window->toPlainText().indexOf("Kurztextzeilen"), 0);
    if (const char* shots = std::getenv("TENVARO_GUI_SHOTS"))
        window->grab().save(QString::fromStdString(std::string(shots) + "/lvapp_help_topic.png"), "PNG");
    EXPECT_TRUE(help->ShowContext(4711));
    EXPECT_GE(window->toPlainText().indexOf("Adressen"), 0);
    EXPECT_FALSE(help->ShowContext(999));
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"999"), 0);

    // A help file that is no archive is said to be missing, as is an absent one.
    std::ofstream(folder + "ZanvikKestrane14.chm") << "not an archive";
    Menu(ID_HELP_FINDER);
    ASSERT_EQ(m_prompts->Texts().size(), 2u);
    EXPECT_EQ(m_prompts->Texts()[1].Find(u"Online-Hilfe konnte nicht gefunden werden!"), 0);

    // The view goes with the main window and says so.
    Stop();
    EXPECT_EQ(help->GetView(), nullptr);
}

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
