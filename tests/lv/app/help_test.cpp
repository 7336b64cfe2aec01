// Online help, the about box, the status bar's logo pane and the program's text-only commands.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <archive.h>
#include <archive_entry.h>

#include <QWidget>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "ChmWriter.h"
#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "hollix/ui/CHMView.h"
#include "hollix/ui/DialogExt.h"
#include "lv/app/MainFrame.h"
#include "lv/app/OnlineHelp.h"
#include "lv/app/Resource.h"
#include "lv/editor/LVEditorPanes.h"
#include "hollix/ui/HelpWindow.h"

namespace fs = std::filesystem;

namespace {

// A help file in the zip form: an archive of pages.
void WriteHelpZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& pages)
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

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The desktop's "open" of the test: what the program hands it, in order (and whether it can open anything).
class ShellRecorder
{
public:
    ShellRecorder()
    {
        CHelpWindow::SetHook([this](const CString& target) {
            opened.push_back(target);
            return canOpen;
        });
    }
    ~ShellRecorder() { CHelpWindow::SetHook(nullptr); }
    std::vector<CString> opened;
    bool canOpen = true;
};

// The file of a recorded page (a path, or a file URL with its part).
std::string LocalFileOf(const CString& shown)
{
    std::string text = shown.ToUtf8();
    if (text.rfind("file://", 0) == 0)
        text = text.substr(7, text.find('#') - 7);
    return text;
}

} // namespace

class HelpTest : public AppTest
{
};

// Every page of the help the build makes names the program once in its title (which the help window shows): the
// start page's own title, "Hilfe zu ...", is not followed by the program's name again.
TEST(HelpPages, EveryPageNamesTheProgramOnceInItsTitle)
{
    int pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(TENVARO_HELP_ROOT)) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string html = ReadAll(entry.path().string());
        const size_t open = html.find("<title>");
        const size_t close = html.find("</title>");
        const size_t named = html.find("<p class=\"programm\">");
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos && named != std::string::npos)
            << entry.path();
        const std::string title = html.substr(open + 7, close - open - 7);
        const std::string program = html.substr(named + 21, html.find("</p>", named) - named - 21);
        int times = 0;
        for (size_t at = title.find(program); at != std::string::npos; at = title.find(program, at + 1))
            ++times;
        EXPECT_EQ(times, 1) << entry.path() << ": " << title;
        ++pages;
    }
    EXPECT_GT(pages, 10);
}

TEST_F(HelpTest, TheShippedHelpOpensInTheDesktopAndF1OpensTheTopicOfTheFocusedForm)
{
    // The help the build made for the edition, installed in the program folder as the installation does.
    fs::create_directories((m_strProgram + u"Help").ToUtf8());
    fs::copy(TENVARO_HELP_ROOT "/DE", (m_strProgram + u"Help/DE").ToUtf8(), fs::copy_options::recursive);
    ShellRecorder desktop;
    ASSERT_TRUE(Start());
    COnlineHelp* help = COnlineHelp::GetInstance();
    EXPECT_EQ(help->GetHelpFile(), m_strProgram + u"Help/DE/ZanvikKestrane14/index.html");
    ASSERT_NE(help->GetView(), nullptr);
    EXPECT_EQ(help->GetView()->GetModuleCount(), 1) << "the alias file of the help folder";

    // Hilfe › Hilfethemen: the start page, handed to the desktop as it lies.
    Menu(ID_HELP_FINDER);
    EXPECT_TRUE(m_prompts->Texts().empty());
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], m_strProgram + u"Help/DE/ZanvikKestrane14/index.html");
    EXPECT_NE(ReadAll(desktop.opened[0].ToUtf8()).find("<h1>Hilfe zu Zanvik Kestrane 14</h1>"), std::string::npos);

    // F1 in a field of the project view: the topic the alias file names for that form.
    CView* project = CLVEditorPanes::GetView(LVPANE_PROJECT);
    ASSERT_NE(project, nullptr);
    CWnd* field = nullptr;
    for (CWnd* c = project->GetWindow(5 /* GW_CHILD */); c != nullptr && field == nullptr; c = c->GetWindow(2 /* GW_HWNDNEXT */))
        if (DialogEx::GetHelpID(c) != 0 && c->IsWindowVisible() && c->IsWindowEnabled() &&
            c->GetClassName().CompareNoCase(u"Edit") == 0)
            field = c;
    ASSERT_NE(field, nullptr) << "the project view's fields carry help ids";
    ASSERT_TRUE(testgui::Focus(field));
    testgui::PressKey(VK_F1);
    ASSERT_TRUE(testgui::WaitFor([&] { return desktop.opened.size() == 2; }));
    EXPECT_EQ(LocalFileOf(desktop.opened[1]), (m_strProgram + u"Help/DE/ZanvikKestrane14/bearbeiten.html").ToUtf8());
    EXPECT_GE(desktop.opened[1].Find(u"#gliederung"), 0) << desktop.opened[1].ToUtf8();
    EXPECT_TRUE(m_prompts->Texts().empty());

    // F1 where the focus has no help id: the start page.
    help->OpenForHelpId(0);
    ASSERT_EQ(desktop.opened.size(), 3u);
    EXPECT_EQ(desktop.opened[2], m_strProgram + u"Help/DE/ZanvikKestrane14/index.html");

    // No program to open it with: said as such, not as a missing help.
    desktop.canOpen = false;
    Menu(ID_HELP_FINDER);
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_EQ(m_prompts->Texts()[0].Find(u"Die Hilfe kann nicht angezeigt werden"), 0) << m_prompts->Texts()[0].ToUtf8();
}

TEST_F(HelpTest, APackedHelpFileIsUnpackedIntoTheCacheAndTheTopicsOfHelpIdsOpen)
{
    fs::create_directories((m_strProgram + u"Help/DE").ToUtf8());
    const std::string folder = (m_strProgram + u"Help/DE/").ToUtf8();
    // The edition's help as a compiled help file, a second one in the zip form named by an alias.
    std::ofstream(folder + "ZanvikKestrane14.chm", std::ios::binary)
        << testsupport::MakeChm({{"/index.htm", "<html><body><h1>Hilfe zu Zanvik LV</h1></body></html>"},
                                 {"/seiten/konfiguration.htm", "<html><body><h1 id=\"mwst\">Konfiguration</h1></body></html>"}},
                                "/index.htm");
    WriteHelpZip(folder + "adressen.chm", {{"start.htm", "<html><body><h1>Adressen</h1></body></html>"}});
    WriteProgramFile(u"Help/DE/lv.ali", "; topics of the LV program\n#define IDH_SETUP 0x20000\n#define IDH_FORM 0x07D80000\n"
                                         "IDH_SETUP=seiten/konfiguration.htm#mwst\nIDH_FORM=index.htm\nkaputt\n");
    WriteProgramFile(u"Help/DE/adressen.ali", "4711=adressen.chm::/start.htm\n");
    ShellRecorder desktop;
    ASSERT_TRUE(Start());
    COnlineHelp* help = COnlineHelp::GetInstance();
    ASSERT_NE(help->GetView(), nullptr);
    EXPECT_EQ(help->GetView()->GetModuleCount(), 2);
    EXPECT_EQ(help->GetHelpFile(), m_strProgram + u"Help/DE/ZanvikKestrane14.chm") << "a compiled help file comes first";

    Menu(ID_HELP_FINDER);
    EXPECT_TRUE(m_prompts->Texts().empty());
    ASSERT_EQ(desktop.opened.size(), 1u);
    const std::string start = desktop.opened[0].ToUtf8();
    EXPECT_NE(start.find("/HelpCache/ZanvikKestrane14_chm/index.htm"), std::string::npos) << start;
    EXPECT_NE(ReadAll(start).find("Hilfe zu Zanvik LV"), std::string::npos);

    // Help ids: a page's part; the form's base for one of its fields; another help file named by the alias.
    EXPECT_TRUE(help->ShowContext(0x20000));
    EXPECT_NE(desktop.opened.back().ToUtf8().find("/seiten/konfiguration.htm#mwst"), std::string::npos)
        << desktop.opened.back().ToUtf8();
    EXPECT_EQ(desktop.opened.back().Left(7), CString(u"file://"));
    EXPECT_TRUE(help->OpenForHelpId(0x07D80000 + 1003));
    EXPECT_EQ(desktop.opened.back(), desktop.opened[0]);
    EXPECT_TRUE(help->ShowContext(4711));
    EXPECT_NE(ReadAll(desktop.opened.back().ToUtf8()).find("Adressen"), std::string::npos);
    EXPECT_TRUE(m_prompts->Texts().empty());
    EXPECT_FALSE(help->ShowContext(999));
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"999"), 0);
    // F1 with an id no alias names: the whole help.
    const size_t before = desktop.opened.size();
    EXPECT_TRUE(help->OpenForHelpId(0x12340005));
    ASSERT_EQ(desktop.opened.size(), before + 1);
    EXPECT_EQ(desktop.opened.back(), desktop.opened[0]);

    // The view goes with the main window and says so.
    Stop();
    EXPECT_EQ(help->GetView(), nullptr);
}

TEST_F(HelpTest, AHelpFileThatCannotBeReadIsNamedWithWhyAndAMissingOneIsSaid)
{
    fs::create_directories((m_strProgram + u"Help/DE").ToUtf8());
    const std::string file = (m_strProgram + u"Help/DE/ZanvikKestrane14.chm").ToUtf8();
    testsupport::ChmSpoil circle;
    circle.nextListPage = 0;
    ShellRecorder desktop;
    ASSERT_TRUE(Start());
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char16_t* why;
    } cases[] = {
        {"text", [&] { std::ofstream(file) << "not a help file"; }, u"weder eine kompilierte HTML-Hilfe"},
        {"directory in a circle",
         [&] { std::ofstream(file, std::ios::binary) << testsupport::MakeChm({{"/index.htm", "x"}}, "", circle); },
         u"Verzeichnis der kompilierten HTML-Hilfe ist beschädigt"},
        {"leaving name",
         [&] { std::ofstream(file, std::ios::binary) << testsupport::MakeChm({{"/index.htm", "x"}, {"/../../x.htm", "x"}}); },
         u"Unzulässiger Dateiname"},
        {"zip leaving its folder", [&] { WriteHelpZip(file, {{"index.htm", "x"}, {"../../weg.htm", "x"}}); },
         u"Unzulässiger Eintrag"},
        {"no page", [&] { WriteHelpZip(file, {{"bild.png", "x"}}); }, u"keine HTML-Seite"},
        {"a folder", [&] { fs::create_directories(file); }, u"kann nicht gelesen werden"},
        // One that makes the help library divide by zero (its compression's control data zeroed): read in a child
        // process, refused, and the program goes on to the next case.
        {"crashes the help library",
         [&] {
             fs::copy_file(fs::path(testsupport::SourceDir()) / "tests/fuzz/corpus/runtime_files/zero-control-data.chm",
                           file);
         },
         u"das Lesen brach ab (Division durch null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(file, ec);
        c.make();
        m_prompts->Clear();
        Menu(ID_HELP_FINDER);
        ASSERT_EQ(m_prompts->Texts().size(), 1u);
        const CString text = m_prompts->Texts()[0];
        EXPECT_EQ(text.Find(CString(u"Die Hilfedatei ") + CString::FromUtf8(file) + u" kann nicht gelesen werden: "), 0)
            << text.ToUtf8();
        EXPECT_GE(text.Find(c.why), 0) << text.ToUtf8();
        EXPECT_EQ(text.Find(u"nicht gefunden"), -1) << "an unreadable file is no missing one";
        EXPECT_FALSE(fs::exists((m_strProgram + u"weg.htm").ToUtf8()));
    }
    EXPECT_TRUE(desktop.opened.empty());

    // Gone: said to be missing, with the file it looked for.
    std::error_code ec;
    fs::remove_all(file, ec);
    m_prompts->Clear();
    Menu(ID_HELP_FINDER);
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_EQ(m_prompts->Texts()[0].Find(u"Online-Hilfe konnte nicht gefunden werden!"), 0);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"ZanvikKestrane14.chm"), 0);
    EXPECT_TRUE(desktop.opened.empty());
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

    // Another edition looks in its version's folder, and finds the pages made for it there.
    Stop();
    fs::copy(TENVARO_HELP_ROOT "/TormakViaLV", (m_strProgram + u"Help/TormakViaLV").ToUtf8(), fs::copy_options::recursive);
    ASSERT_TRUE(Start({u"Edition=TormakViaLV"}));
    EXPECT_EQ(COnlineHelp::GetInstance()->GetHelpFile(), m_strProgram + u"Help/TormakViaLV/TormakViaLV/index.html");
    EXPECT_NE(ReadAll((m_strProgram + u"Help/TormakViaLV/TormakViaLV/index.html").ToUtf8()).find("Hilfe zu Tormak LV"),
              std::string::npos);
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

    // Extras › Benutzerstandards shows its dialog (driven in userstandards_test and the menus' real-X case).
    Menu(ID_USER_STANDARDS);
    ASSERT_FALSE(m_prompts->Shown().empty());
    EXPECT_EQ(m_prompts->Shown().back().strId, CString(u"CUserStandardsDlg"));
    EXPECT_EQ(m_prompts->Shown().back().strCaption, CString(u"Benutzerstandards"));
    EXPECT_TRUE(m_prompts->Texts().empty());
}
