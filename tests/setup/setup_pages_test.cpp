// The setup's pages offscreen: the installations page with its keyboard toggles, the finish page completing,
// offering the restart choice when one is pending, and cancelling while the installer still runs (the page keeps
// handling events while it waits for the worker). Pictures of the pages go into the shots folder.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "TestHome.h"
#include "setup/SetupData.h"
#include "setup/SetupRun.h"
#include "setup/ui/BusyMessageWnd.h"
#include "setup/ui/SetupPages.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/ShellOpen.h"

namespace fs = std::filesystem;
using namespace setuptest;

namespace {

std::string Shot(const char* name)
{
    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("shots"));
    fs::create_directories(dir);
    return dir + "/" + name + ".png";
}

// A picture of a window for looking at.
void SaveShot(QWidget* widget, const char* name)
{
    widget->grab().save(QString::fromStdString(Shot(name)));
}

// Runs the event loop until the condition holds, within a limit generous for a busy machine; false on time-out.
template <typename F>
bool SettleUntil(F condition, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop until the window is shown on the screen.
bool SettleUntilShown(QWidget* widget)
{
    return SettleUntil([widget] {
        return widget->isVisible() && widget->windowHandle() != nullptr && widget->windowHandle()->isExposed();
    });
}

} // namespace

class PagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        medium = testsupport::MakeTempDir("medium");
        WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\nParams=A::ShowFeatures\n");
        WriteProduct(medium, "A", "ProdA", TwoFeatureInfx("1.0"), "VERSION=1.0\r\n'Basis'\r\n'Extra'\r\n");
        SetupData& data = FreshModel(medium);
        data.targetOverride = CString::FromUtf8(testsupport::MakeTempDir("target") + "/a");
        ASSERT_TRUE(data.ReadMediumDescription());
        data.caption = u"Tenvaro - Setup";
    }
    void TearDown() override { SetMachineFolder(CString()); }
    std::string medium;
};

TEST_F(PagesTest, InstallationsPageTogglesByKeyboardAndMenu)
{
    CDlgInstallations page;
    page.show();
    EXPECT_TRUE(SettleUntilShown(&page));
    QTreeWidget* tree = page.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* product = tree->topLevelItem(0);
    ASSERT_EQ(product->childCount(), 2) << "the features are shown for a folder with ShowFeatures";
    auto* install = page.findChild<QPushButton*>("1203");
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isEnabled());
    SaveShot(&page, "setup_installations");

    // Space on the optional feature chooses it; on the product it deselects everything that may change.
    tree->setCurrentItem(product->child(1));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(tree, &space);
    EXPECT_EQ((*SetupData::Get().products[0].features)[1].choice, 1);
    tree->setCurrentItem(product);
    QApplication::sendEvent(tree, &space);
    EXPECT_EQ(SetupData::Get().products[0].choice, 0);
    EXPECT_EQ((*SetupData::Get().products[0].features)[0].choice, 2) << "a fixed feature stays";
    EXPECT_EQ((*SetupData::Get().products[0].features)[1].choice, 0);
    EXPECT_FALSE(install->isEnabled());
    page.SelectAll(true);
    EXPECT_TRUE(install->isEnabled());
}

// The medium's documents are PDF files: choosing one shows the link to a viewer, which asks the desktop's software
// management for the distribution's PDF viewer; where there is none, a box says how to get one. Choosing a product
// hides the link again.
TEST_F(PagesTest, ADocumentShowsTheLinkThatAsksTheDistributionForAPdfViewer)
{
    WriteFile(medium + "/Setup/Docs/DE/Handbuch.pdf", "%PDF-1.4\n");
    SetupData& data = SetupData::Get();
    ASSERT_TRUE(data.ReadMediumDescription());
    ASSERT_EQ(data.documents.size(), 1u);
    std::vector<CString> asked;
    bool answer = true;
    ShellOpen::SetOfferHook([&](const CString& type) {
        asked.push_back(type);
        return answer;
    });
    CDlgInstallations page;
    page.show();
    EXPECT_TRUE(SettleUntilShown(&page));
    QLabel* link = page.ViewerLink();
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isVisible()) << "no document chosen yet";
    auto* documents = page.findChild<QListWidget*>("1235");
    ASSERT_NE(documents, nullptr);
    documents->setCurrentRow(0);
    EXPECT_TRUE(link->isVisible());
    SaveShot(&page, "setup_installations_viewer_link");
    emit link->linkActivated(QStringLiteral("pdf"));
    EXPECT_EQ(asked, (std::vector<CString>{u"application/pdf"}));

    CPromptScript prompts;
    prompts.Answer(IDOK, u"Installieren Sie einen PDF-Betrachter Ihrer Distribution");
    answer = false;
    emit link->linkActivated(QStringLiteral("pdf"));
    EXPECT_TRUE(prompts.Unexpected().empty());
    EXPECT_EQ(prompts.Pending(), 0u);
    ShellOpen::SetOfferHook(nullptr);

    page.Tree()->setCurrentItem(page.Tree()->topLevelItem(0)->child(0));
    EXPECT_FALSE(link->isVisible()) << "a product chosen: its description, no link";
}

// Each folder chooser of the target page is titled by the folder it chooses.
TEST_F(PagesTest, EveryFolderChooserHasItsOwnTitle)
{
    SetupData::Get().installOrder = {0};
    CDlgTargetDirs page;
    page.show();
    EXPECT_TRUE(SettleUntilShown(&page));
    page.findChild<QCheckBox*>("1246")->setChecked(true);
    CPromptScript prompts;
    for (int i = 0; i < 3; ++i)
        prompts.AnswerPath(CString());
    std::vector<QPushButton*> choosers;
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("..."))
            choosers.push_back(b);
    ASSERT_EQ(choosers.size(), 3u);
    for (QPushButton* b : choosers)
        b->click();
    std::vector<std::string> titles;
    for (const CPromptRequest& r : prompts.Shown())
        titles.push_back(r.strCaption.ToUtf8());
    EXPECT_EQ(titles, (std::vector<std::string>{"Zielverzeichnis für Programme", "Zielverzeichnis für Benutzerdaten",
                                                "Zielverzeichnis für Herstellerdaten"}));
}

TEST_F(PagesTest, FinishPageCompletesAndOffersTheRestartOnlyWhenPending)
{
    SetupData::Get().installOrder.clear();
    const std::string flag = testsupport::MakeTempDir("run") + "/reboot-required";
    setenv("TENVARO_REBOOT_REQUIRED_FILE", flag.c_str(), 1);
    for (bool pending : {false, true}) {
        if (pending)
            WriteFile(flag, "");
        SetupRun::Get().StartInstallThread();
        CDlgFinish page;
        page.show();
        auto* status = page.findChild<QLabel*>("1231");
        auto* finish = page.findChild<QPushButton*>("1");
        auto* restart = page.findChild<QRadioButton*>("1205");
        ASSERT_NE(status, nullptr);
        // The page learns of the worker's end by itself.
        EXPECT_TRUE(SettleUntil([&] { return status->text() == QStringLiteral("Die Installation ist abgeschlossen."); }))
            << status->text().toStdString();
        EXPECT_TRUE(finish->isEnabled());
        EXPECT_EQ(restart->isVisible(), pending);
        SaveShot(&page, pending ? "setup_finish_restart" : "setup_finish");
    }
    unsetenv("TENVARO_REBOOT_REQUIRED_FILE");
}

TEST_F(PagesTest, CancelWaitsForTheWorkerWhileThePageKeepsRunning)
{
    SetupData& data = SetupData::Get();
    // An installer that runs until the test lets it end, and says when it started and when it ended.
    const std::string installer = medium + "/A/Setup";
    const std::string started = medium + "/started", release = medium + "/release", ended = medium + "/ended";
    WriteFile(installer, "#!/bin/sh\n: > '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n: > '" +
                             ended + "'\n");
    ::chmod(installer.c_str(), 0755);
    data.products[0].installerPath = CString::FromUtf8(installer);
    data.installOrder = {0};
    SetupRun::Get().StartInstallThread();
    CDlgFinish page;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Cancelled once the installer runs.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!fs::exists(started))
            return;
        poll.stop();
        SaveShot(&page, "setup_finish_running");
        page.reject();
        ticker.start(20);
    });
    poll.start(20);
    const int result = page.exec();
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(SetupRun::Get().state.finished.load());
    EXPECT_TRUE(SetupRun::Get().state.aborted.load());
    // The worker stopped at its next check, not at the installer's end: the installer still runs.
    EXPECT_FALSE(fs::exists(ended)) << "the page waited for the installer";
    EXPECT_GT(ticks, 0) << "events went on while the page waited";
    WriteFile(release, "");
    EXPECT_TRUE(SettleUntil([&] { return fs::exists(ended); })) << "the installer ends once released";
}

TEST_F(PagesTest, DetailedTargetFoldersFromTheTargetPage)
{
    SetupData& data = SetupData::Get();
    data.installOrder = {0};
    CDlgTargetDirs page;
    page.show();
    EXPECT_TRUE(SettleUntilShown(&page));
    auto* detailed = page.findChild<QPushButton*>("1201");
    ASSERT_NE(detailed, nullptr);
    bool seen = false;
    // Once the detailed dialog runs (modal, over the page).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CDlgTargetDirsExtended*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        poll.stop();
        seen = true;
        auto* grid = dialog->findChild<QTableWidget*>("1305");
        auto* useBase = dialog->findChild<QCheckBox*>("1242");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable) << "not while the base is used";
        useBase->setChecked(false);
        EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
        grid->item(0, 1)->setText("/srv/produkt-a");
        SaveShot(dialog, "setup_targets_detailed");
        dialog->accept();
    });
    poll.start(20);
    detailed->click();
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(data.products[0].targetDir, CString(u"/srv/produkt-a"));
    EXPECT_FALSE(data.useBaseFolder);
}

// The desktop session ends while a product installs: the worker is asked to stop and the setup is set to start
// again, on its medium, at the next log-on (an autostart entry), which that start removes; once the run has ended,
// or before an installation has begun, the end of the session arranges nothing.
TEST_F(PagesTest, TheEndOfTheSessionDuringAnInstallationArrangesTheSetupsRestart)
{
    const std::string entry = SetupRun::RestartEntryPath().ToUtf8();
    ASSERT_EQ(entry.rfind(std::getenv("XDG_CONFIG_HOME"), 0), 0u) << "in the test's own settings: " << entry;
    SetupRunState& state = SetupRun::Get().state;
    state.currentIndex = -1;
    state.stopRequest = false;
    SetupRun::Get().SessionEnding(u"/opt/setup medium/Setup/Ambrel");
    EXPECT_TRUE(state.stopRequest.load());
    EXPECT_FALSE(fs::exists(entry)) << "nothing had begun";

    state.currentIndex = 0;
    state.stopRequest = false;
    SetupRun::Get().SessionEnding(u"/opt/setup medium/Setup/Ambrel");
    EXPECT_TRUE(state.stopRequest.load());
    const std::string text = testsupport::ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=\"/opt/setup medium/Setup/Ambrel\" \"/Source=" + medium + "/\"\n"), std::string::npos)
        << text;

    // The start it arranged takes it away; a user's own entry of that name stays.
    SetupRun::RemoveRestartEntry();
    EXPECT_FALSE(fs::exists(entry));
    WriteFile(entry, "[Desktop Entry]\nType=Application\nExec=mein-programm\n");
    SetupRun::RemoveRestartEntry();
    EXPECT_TRUE(fs::exists(entry));
    fs::remove(entry);
    state.currentIndex = -1;
    state.stopRequest = false;
}

TEST(BusyMessageWndTest, TwoLinesGiveTheHeightOfBothAndTheWidthOfTheLonger)
{
    CBusyMessageWnd* busy = CBusyMessageWnd::GetInstance();
    busy->SetMessage(QStringLiteral("kurz\nDiese Zeile ist deutlich länger"));
    const QFontMetrics fm(busy->font());
    EXPECT_EQ(busy->TextRect().height(), 2 * fm.height());
    EXPECT_EQ(busy->TextRect().width(), fm.horizontalAdvance(QStringLiteral("Diese Zeile ist deutlich länger")));
    EXPECT_EQ(busy->ContentSize(), QSize(busy->TextRect().width() + 20, busy->TextRect().height() + 20));
    busy->SetMessage(QStringLiteral("CAD-Engine wird aktualisiert..."), true, true);
    EXPECT_EQ(busy->IconRect(), QRect(QPoint(15, 10), QPoint(35, 30)));
    EXPECT_GT(busy->TextRect().left(), busy->IconRect().right()) << "the text stands beside the icon";
    EXPECT_GT(busy->ProgressRect().top(), busy->TextRect().bottom());
    busy->ShowOver(nullptr);
    EXPECT_TRUE(SettleUntilShown(busy));
    SaveShot(busy, "setup_busy");
    EXPECT_TRUE(busy->isVisible());
    CBusyMessageWnd::Hide();
    EXPECT_FALSE(CBusyMessageWnd::Exists()) << "hiding destroys it";
}
