// The update manager's smaller windows: the proxy text, the download folder checks and the settings dialog
// (which keeps the proxy password out of the settings), the revision page, the description pane that loads
// nothing from outside, and the installation window's rows, cancel and close.
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestHome.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "secret/SecretStore.h"
#include "updater/ui/ExtProgressCtrl.h"
#include "updater/ui/UpdateWindows.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

class MemorySecrets : public ISecretBackend
{
public:
    bool IsAvailable() override { return true; }
    bool Read(const CString& key, CString& secret) override
    {
        auto it = values.find(key.ToUtf8());
        if (it == values.end())
            return false;
        secret = it->second;
        return true;
    }
    bool Write(const CString& key, const CString& secret) override
    {
        values[key.ToUtf8()] = secret;
        return true;
    }
    bool Remove(const CString& key) override { return values.erase(key.ToUtf8()) > 0; }
    std::map<std::string, CString> values;
};

void SaveShot(QWidget& w, const char* name)
{
    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("shots"));
    fs::create_directories(dir);
    w.grab().save(QString::fromStdString(dir + "/" + name + ".png"));
}

} // namespace

TEST(PivrelSettingsTest, ProxyTextsSplitAtTheLastColon)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* address;
        const char16_t* port;
    };
    for (const Case c : {Case{u"proxy,firma,de:8080", u"proxy.firma.de", u"8080"}, Case{u"proxy", u"proxy", u""},
                         Case{u":3128", u":3128", u""}, Case{u"[::1]:3128", u"[::1]", u"3128"}}) {
        CString address, port;
        splitProxy(c.text, address, port);
        EXPECT_EQ(address, c.address) << CString(c.text).ToUtf8();
        EXPECT_EQ(port, c.port) << CString(c.text).ToUtf8();
    }
    setenv("https_proxy", "http://user:secret@cache.firma.de:3128/", 1);
    int use = 0;
    CString address, port;
    systemProxy(use, address, port);
    EXPECT_EQ(use, 1);
    EXPECT_EQ(address, u"cache.firma.de") << "the credentials stay in the variable";
    EXPECT_EQ(port, u"3128");
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    systemProxy(use, address, port);
    EXPECT_EQ(use, 0);
}

TEST(PivrelSettingsTest, DownloadFolderChecks)
{
    const std::string dir = testsupport::MakeTempDir("dl");
    EXPECT_FALSE(checkDownloadFolder(CString::FromUtf8(dir + "/"), true).refused);
    const FolderCheck unc = checkDownloadFolder(u"\\\\server\\share\\", true);
    EXPECT_TRUE(unc.refused);
    EXPECT_EQ(unc.title, u"Ungültiges Verzeichnis");
    const FolderCheck missing = checkDownloadFolder(CString::FromUtf8(dir + "/nicht-da/"), true);
    EXPECT_TRUE(missing.refused);
    EXPECT_EQ(missing.message, u"Das Download-Verzeichnis existiert nicht!\r\nBitte wählen Sie ein gültiges Verzeichnis.");
    if (::geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        const FolderCheck readOnly = checkDownloadFolder(CString::FromUtf8(dir), true);
        EXPECT_FALSE(readOnly.refused);
        EXPECT_FALSE(readOnly.writable);
        EXPECT_EQ(readOnly.title, u"Security Error");
        fs::permissions(dir, fs::perms::owner_all);
    }
}

TEST(PivrelSettingsTest, DialogRefusesABadFolderAndKeepsThePasswordOutOfTheSettings)
{
    // From settings without those an earlier run of this case in the process stored (a box already ticked does not
    // tick again, and the fields it enables stay as they were).
    CRegistry::DeleteTree(HKEY_CURRENT_USER, PivrelSettingsKey);
    CRegistry::DeleteTree(HKEY_CURRENT_USER, ConnectivityKey);
    MemorySecrets secrets;
    ISecretBackend* previous = SecretStore::SetBackend(&secrets);
    const std::string dir = testsupport::MakeTempDir("dl");
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", CString::FromUtf8(dir));
    // An older version left the password in the settings: it moves to the secret store.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", u"alt");
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", 0);
    PivrelSettings settings;
    settings.Load();
    EXPECT_EQ(settings.proxyPassword, u"alt");
    EXPECT_EQ(settings.downloadFolder, CString::FromUtf8(dir + "/"));
    CString stored;
    EXPECT_FALSE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", stored));
    EXPECT_TRUE(stored.IsEmpty());
    EXPECT_EQ(readProxyPassword(), u"alt");

    CDlgSettings dialog(settings);
    dialog.show();
    auto edits = dialog.findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 5);
    QLineEdit* folder = edits[4];
    auto boxes = dialog.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 4);
    QCheckBox* useProxy = boxes[1];
    QCheckBox* useSystem = boxes[2];
    QCheckBox* useLogon = boxes[3];
    useSystem->setChecked(false);
    useProxy->setChecked(true);
    useLogon->setChecked(false);
    EXPECT_TRUE(edits[0]->isEnabled());
    EXPECT_TRUE(edits[3]->isEnabled()) << "the password with a proxy of its own";
    edits[0]->setText(QStringLiteral("proxy.firma.de"));
    edits[1]->setText(QStringLiteral("8080"));
    edits[2]->setText(QStringLiteral("meier"));
    edits[3]->setText(QStringLiteral("geheim"));
    SaveShot(dialog, "pivrel_settings");

    CPromptScript prompts;
    prompts.Answer(IDOK, u"Das Download-Verzeichnis existiert nicht!");
    folder->setText(QString::fromStdString(dir + "/fehlt"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a refused folder keeps the dialog open";
    prompts.Answer(IDOK, u"UNC-Pfade");
    folder->setText(QStringLiteral("\\\\server\\updates"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    folder->setText(QString::fromStdString(dir));
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(prompts.Unexpected().empty());

    CString value;
    CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", value);
    EXPECT_EQ(value, u"proxy.firma.de");
    value.Empty();
    CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", value);
    EXPECT_TRUE(value.IsEmpty()) << "no password in the settings";
    EXPECT_EQ(readProxyPassword(), u"geheim");
    CRegistry::ReadString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", value);
    EXPECT_EQ(value, CString::FromUtf8(dir + "/"));
    SecretStore::SetBackend(previous);
}

TEST(PivrelSettingsTest, TheLanguageBoxOffersTheWordBooksLanguagesAndAChoiceIsTheUsersNextLanguage)
{
    const std::string books = testsupport::MakeTempDir("lang");
    std::ofstream(books + "/EN.wbk") << "Einstellungen\tSettings\n";
    CTranslationManager* tm = CTranslationManager::GetInstance();
    tm->ScanWordbookFolder(CString::FromUtf8(books));
    tm->SetLanguage(u"DE");
    CRegUtil::setRegistryKey(u"Zanvik GmbH", u"Online-Update");
    const std::string dir = testsupport::MakeTempDir("dl");
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", CString::FromUtf8(dir));
    PivrelSettings settings;
    settings.Load();

    struct Case
    {
        const char* chosen;
        const char16_t* stored; // the user's language afterwards
    } cases[] = {{"DE", u""}, {"EN", u"EN"}};
    for (const Case& c : cases) {
        CRegistry::DeleteValue(HKEY_CURRENT_USER, CRegUtil::getRegistryKey(), u"Language");
        CDlgSettings dialog(settings);
        dialog.show();
        auto combos = dialog.findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 1);
        QComboBox* language = combos[0];
        ASSERT_EQ(language->count(), 2);
        EXPECT_EQ(language->itemData(0).toString(), QStringLiteral("DE")) << "the language shown comes first";
        EXPECT_EQ(language->currentIndex(), 0);
        language->setCurrentIndex(language->findData(QString::fromLatin1(c.chosen)));
        if (std::string(c.chosen) == "EN")
            SaveShot(dialog, "pivrel_settings_language");
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
        CString stored;
        CRegistry::ReadString(HKEY_CURRENT_USER, CRegUtil::getRegistryKey(), u"Language", stored);
        EXPECT_EQ(stored, CString(c.stored)) << c.chosen << ": an unchanged language is not written";
    }
    tm->ScanWordbookFolder(CString::FromUtf8(testsupport::MakeTempDir("nolang")));
}

TEST(PivrelPagesTest, RevisionPageShowsTheLastRevisionFirstWithItsBlanks)
{
    const std::string dir = testsupport::MakeTempDir("rev");
    std::ofstream(dir + "/revision.prdx") << "TREE\t1\nN\tRevisions\n"
                                             "N\tREVISION\nL\tName\t3.05\nL\tComment\tErste Zeile\nE\n"
                                             "N\tREVISION\nL\tName\t3.10\nL\tComment\t   eingerückt\nE\n"
                                             "N\tREVISION\nL\tName\t3.11\nE\nE\n";
    const CString page = revisionPage(CString::FromUtf8(dir + "/revision.prdx"));
    const int a = page.Find(u"Versionsstand: 3.05");
    const int b = page.Find(u"Versionsstand: 3.10");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_LT(b, a) << "the later revision comes first";
    EXPECT_GE(page.Find(u"&nbsp;&nbsp;&nbsp;eingerückt<br>\r\n"), 0);
    EXPECT_LT(page.Find(u"3.11"), 0) << "a revision without comments gives no block";
    EXPECT_TRUE(revisionPage(CString::FromUtf8(dir + "/fehlt.prdx")).IsEmpty());
}

TEST(PivrelPagesTest, DescriptionPaneLoadsNothingFromOutside)
{
    CHTMLInfoView pane;
    const std::string dir = testsupport::MakeTempDir("pic");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString(dir + "/Welcome.jpg"));
    EXPECT_TRUE(pane.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://example.invalid/x.png"))).isNull());
    EXPECT_TRUE(pane.loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(QString::fromStdString(dir + "/a.css"))).isNull());
    EXPECT_FALSE(pane.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(dir + "/Welcome.jpg"))).isNull());
    pane.ShowWelcome(CString::FromUtf8(dir + "/"));
    EXPECT_GE(pane.Page().Find(u"Welcome.jpg"), 0);
    pane.ShowPage(u"<p>Neu</p><script>alert(1)</script>");
    EXPECT_FALSE(pane.toPlainText().contains(QStringLiteral("alert"))) << "scripts are neither run nor shown";
}

TEST(PivrelPagesTest, InstallationWindowListsStepsCancelsAndCloses)
{
    CDlgUpdateVerlauf window;
    window.show();
    const int row = window.addRow(u"Tenvaro (Update von Version 3.05 auf 3.10)");
    EXPECT_EQ(window.Steps()->topLevelItem(row)->text(1), QStringLiteral("wird installiert"));
    window.progressRange(1000);
    window.progressStep(500);
    EXPECT_EQ(window.Progress()->GetPos(), 500);
    window.setResult(row, u"Erfolg");
    EXPECT_EQ(window.Steps()->topLevelItem(row)->text(1), QStringLiteral("Erfolg"));
    EXPECT_EQ(window.Progress()->GetPos(), 1000) << "a finished step fills the bar";
    EXPECT_EQ(window.Progress()->GetBarStyle(), 20);
    SaveShot(window, "pivrel_installation_running");

    window.Button()->click();
    EXPECT_TRUE(window.cancelled());
    EXPECT_EQ(window.Button()->text(), QStringLiteral("Wird abgebrochen"));
    EXPECT_FALSE(window.Button()->isEnabled());
    window.SetFinished();
    EXPECT_EQ(window.Button()->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(window.Progress()->GetPos(), 0);
    SaveShot(window, "pivrel_installation_finished");
    window.Button()->click();
    EXPECT_FALSE(window.isVisible());
}
