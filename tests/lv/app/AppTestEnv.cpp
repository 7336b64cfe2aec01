// Common ground of the program tests.
#include "AppTestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QMenuBar>
#include <QWidget>

#include "GuiHarness.h"
#include "TestHome.h"
#include "hollix/Edition.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/MainFrame.h"
#include "win32/Registry.h"

// Each test gets its own temporary folder, with the program folder inside it; the install
// directory and XDG data home are pointed there, overwriting any earlier values.
void AppTest::SetUp()
{
    m_strDir = CString::FromUtf8(testsupport::MakeTempDir("app"));
    m_strProgram = m_strDir + u"/program/";
    std::filesystem::create_directories((m_strProgram + u"Common Files/Kalkulation").ToUtf8());
    setenv("TENVARO_INSTALL_DIR", m_strProgram.ToUtf8().c_str(), 1);
    setenv("XDG_DATA_HOME", (m_strDir + u"/xdg").ToUtf8().c_str(), 1);
    // A minimal edition file is written so that start-up finds a default edition in the fresh
    // program folder.
    WriteProgramFile(u"data.ppx", "Default=ZanvikKestrane14\n[Edition ZanvikKestrane14]\nVersion=ZanvikLV\n");
    // The stored settings trees under HKEY_CURRENT_USER are deleted, so no setting from an earlier
    // test or run is read.
    for (const char16_t* key :
         {u"Software\\Zanvik GmbH", u"Software\\Tormak", u"Software\\Sandrell", u"Software\\Brenvik"})
        CRegistry::DeleteTree(HKEY_CURRENT_USER, key);
    CDynSplashWnd::Enable(false);
    Edition::Reset();
    m_prompts = std::make_unique<CPromptScript>();
}

// The program is stopped while the prompt script still exists, and only then is the script
// released; XDG_DATA_HOME stays set until the next SetUp overwrites it.
void AppTest::TearDown()
{
    Stop();
    m_prompts.reset();
    unsetenv("TENVARO_INSTALL_DIR");
}

void AppTest::WriteProgramFile(const CString& name, const std::string& content)
{
    std::ofstream out((m_strProgram + name).ToUtf8(), std::ios::binary | std::ios::trunc);
    out << content;
}

// Any running program is stopped first, so there is at most one CLVApp; the edition is reset again
// because a test may have rewritten program files after SetUp.
bool AppTest::Start(const std::vector<CString>& args)
{
    Stop();
    Edition::Reset();
    m_pApp = std::make_unique<CLVApp>();
    m_pApp->SetArguments(args);
    bool ok = m_pApp->InitInstance() != FALSE;
    // Queued events are processed before returning, so windows created at start-up can be
    // inspected right away.
    testgui::Pump();
    return ok;
}

void AppTest::Stop()
{
    // Without a running program this does nothing, so both TearDown and Start can always call it.
    if (!m_pApp)
        return;
    m_pApp->ExitInstance();
    m_pApp.reset();
    testgui::Pump();
}

CMainFrame* AppTest::Frame() const
{
    // Null when no program runs or when its main window is not a CMainFrame.
    return m_pApp ? dynamic_cast<CMainFrame*>(m_pApp->m_pMainWnd) : nullptr;
}

void AppTest::Menu(UINT nID)
{
    QWidget* w = testgui::Widget(Frame());
    ASSERT_NE(w, nullptr);
    // Menu states are refreshed first so that isEnabled reflects the current document state.
    Frame()->UpdateMenuState();
    for (QAction* a : w->findChild<QMenuBar*>()->findChildren<QAction*>()) {
        // Separators and submenu entries are skipped; the first action whose data holds the
        // command ID is triggered, and a disabled one fails instead.
        if (!a->isSeparator() && a->menu() == nullptr && a->data().toUInt() == nID) {
            ASSERT_TRUE(a->isEnabled()) << "menu command " << nID << " is disabled";
            a->trigger();
            testgui::Pump();
            return;
        }
    }
    FAIL() << "no menu item for command " << nID;
}
