// The start of the update manager: its command line, the write test of the machine settings, the settings of
// older versions, the leftovers of a self-update, the language, and one running instance per user that later
// starts hand their command lines to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "secret/SecretStore.h"
#include "updater/InstanceChecker.h"
#include "updater/PivrelStart.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

// Whether the system lists somebody waiting for a lock on the file at path (a blocked flock is listed with "->").
bool WaitsForLock(const std::string& path)
{
    // The lock file is found by its inode. A file that cannot be stat'ed has no waiter.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    // /proc/locks names a file as device:inode followed by a blank. The leading ":" and trailing "
    // " keep inode 12 from matching 123.
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino)) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Turns each UTF-8 word into one command-line argument, in order.
std::vector<CString> Args(std::initializer_list<const char*> words)
{
    std::vector<CString> out;
    for (const char* w : words)
        out.push_back(CString::FromUtf8(w));
    return out;
}

// A secret store in memory; "available" can be switched off to stand for a desktop without one.
class MemorySecrets : public ISecretBackend
{
public:
    // While unavailable, Read finds nothing, and Write and Remove change nothing and return false.
    bool IsAvailable() override { return available; }
    bool Read(const CString& key, CString& secret) override
    {
        const auto it = values.find(key);
        if (!available || it == values.end())
            return false;
        secret = it->second;
        return true;
    }
    bool Write(const CString& key, const CString& secret) override
    {
        if (available)
            values[key] = secret;
        return available;
    }
    bool Remove(const CString& key) override
    {
        if (available)
            values.erase(key);
        return available;
    }
    bool available = true;
    std::map<CString, CString> values;
};

// Whether the user's settings file holds the text anywhere.
bool SettingsHold(const std::string& text)
{
    // The raw store file of the current user. A missing file reads as empty text, so the result is
    // false.
    std::ifstream in(CRegistry::StoreFile(HKEY_CURRENT_USER).ToUtf8(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str().find(text) != std::string::npos;
}

class StartTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary root with its own machine folder, which TearDown resets.
    void SetUp() override
    {
        root = testsupport::MakeTempDir("start");
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
    }
    void TearDown() override { SetMachineFolder(CString()); }
    std::string root;
};

} // namespace

TEST(PivrelCommandLineTest, RepairFilePartSwitchesAndArguments)
{
    struct Case
    {
        std::vector<CString> args;
        const char* file;
        bool silent, admin, internal, verify;
        const char* manufacturer;
    };
    // Cases: %20 and %22 are decoded and quotes stripped, unquoted parts before the first switch
    // are joined with a blank, and switches may start with / or -. /Manufacturer takes the next
    // argument or the text after =. Words that only begin with a switch name, such as /silentium,
    // set nothing.
    const Case cases[] = {
        {Args({"/home/u/Neue%20Updates/Tenvaro_305_306.pivrel", "/Silent"}),
         "/home/u/Neue Updates/Tenvaro_305_306.pivrel", true, false, false, false, ""},
        // a name with blanks that came in parts, and one in quotation marks
        {Args({"/tmp/a", "b.pivrel", "-AdminMode", "/Manufacturer=Zanvik%20GmbH"}), "/tmp/a b.pivrel", false, true,
         false, false, "Zanvik GmbH"},
        {Args({"%22/tmp/x.pivrel%22", "/VerifyUpdates", "/InternalServer"}), "/tmp/x.pivrel", false, false, true, true,
         ""},
        {Args({"/Silent", "/Manufacturer", "Zanvik GmbH", "/ProductName=Tenvaro"}), "", true, false, false, false,
         "Zanvik GmbH"},
        {Args({"/silentium", "/AdminModeX"}), "", false, false, false, false, ""},
        {Args({}), "", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        const PivrelCommandLine cmd = parsePivrelCommandLine(c.args);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(cmd.file.ToUtf8(), c.file);
        EXPECT_EQ(cmd.silent, c.silent);
        EXPECT_EQ(cmd.adminMode, c.admin);
        EXPECT_EQ(cmd.internalServer, c.internal);
        EXPECT_EQ(cmd.verifyUpdates, c.verify);
        EXPECT_EQ(cmd.manufacturer.ToUtf8(), c.manufacturer);
    }
    // /ProductName=Tenvaro gives the product name, while /Manufacturer takes the separate argument
    // after it.
    EXPECT_EQ(parsePivrelCommandLine(Args({"/Silent", "/Manufacturer", "Zanvik GmbH", "/ProductName=Tenvaro"}))
                  .productName,
              u"Tenvaro");
}

TEST_F(StartTest, AddressesVersionAndFoldersComeFromTheSettingsWithTheirDefaults)
{
    // The public address is fixed. The internal server's address differs from it when no setting
    // is given.
    EXPECT_EQ(updateBaseAddress(false), u"https://update.zanvik.de/onlineupdate/");
    EXPECT_NE(updateBaseAddress(true), updateBaseAddress(false));
    // The InternalUpdateServer setting replaces the internal address only and gets a trailing
    // slash.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"InternalUpdateServer", u"https://test.example");
    EXPECT_EQ(updateBaseAddress(true), u"https://test.example/");
    EXPECT_EQ(updateBaseAddress(false), u"https://update.zanvik.de/onlineupdate/");

    // An empty own version counts as 13.06.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", u"");
    EXPECT_EQ(pivrelOwnVersion(), u"13.06");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", u"13.10");
    // A recorded version is returned as it is.
    EXPECT_EQ(pivrelOwnVersion(), u"13.10");

    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", CString::FromUtf8(root + "/dl"));
    // The user's DownloadPath gets a trailing slash.
    EXPECT_EQ(pivrelDownloadFolder(), CString::FromUtf8(root + "/dl/"));
}

TEST_F(StartTest, TheWriteTestLeavesNoValueAndFailsWhereTheMachineSettingsCannotBeWritten)
{
    // The check finds the fresh machine folder writable, yet leaves no value in the installations
    // key.
    EXPECT_TRUE(canWriteMachineSettings());
    EXPECT_TRUE(CRegistry::ValueNames(HKEY_LOCAL_MACHINE, InstallationsKey).empty());
    // Asking writes nothing: no store, no lock file, no folder where there was none.
    const std::string store = CRegistry::StoreFile(HKEY_LOCAL_MACHINE).ToUtf8();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(store).parent_path())) << store;
    // A store that is there but that this process may not change (a folder in its place).
    std::filesystem::create_directories(store);
    EXPECT_FALSE(canWriteMachineSettings());
    // Removes the directory again so the next case has a clean path.
    std::filesystem::remove(store);
    // The machine settings below a file: nobody (not even root) can write them.
    std::ofstream(root + "/file") << "x";
    // A machine folder below a regular file can never be created, whatever the process's rights.
    SetMachineFolder(CString::FromUtf8(root + "/file/machine"));
    EXPECT_FALSE(canWriteMachineSettings());
    // The text for restricted rights says that no updates can be downloaded or installed.
    EXPECT_NE(restrictedRightsText().Find(u"keine Updates heruntergeladen oder installiert"), -1);
}

TEST_F(StartTest, OldSettingsAreTakenOverOnceAndTheOldKeyGoes)
{
    // The keys older versions used: one for the updater's own settings, one for the connection.
    const CString oldKey = u"Software\\Zanvik GmbH\\Pivrel";
    const CString oldConn = u"Software\\Zanvik GmbH\\Merolith\\Config\\Connectivity";
    // Without the old key nothing changes (a user's proxy settings stay).
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 1);
    migrateOldSettings();
    DWORD flag = 0;
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", flag));
    EXPECT_EQ(flag, 1u);

    CRegistry::WriteDword(HKEY_CURRENT_USER, oldKey, u"OnlineMode", 0);
    CRegistry::WriteString(HKEY_CURRENT_USER, oldKey, u"DownloadPath", u"/srv/updates/");
    // The old value names stand as the older versions stored them.
    CRegistry::WriteString(HKEY_CURRENT_USER, oldConn, u"USEIESETTINGS", u"1");
    CRegistry::WriteString(HKEY_CURRENT_USER, oldConn, u"PORXYADRESSE", u"proxy.example");
    CRegistry::WriteDword(HKEY_CURRENT_USER, oldConn, u"PORXYPORT", 3128);
    // Takes over: the old key goes, OnlineMode and DownloadPath move, and the connection values
    // get their new names. The port number becomes the text "3128", and the missing user becomes
    // an empty text.
    migrateOldSettings();
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, oldKey));
    EXPECT_FALSE(pivrelOnlineMode());
    CString text;
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", text));
    EXPECT_EQ(text, u"/srv/updates/");
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", flag));
    // UseProxy is set to 0 because the old key lacks it, overwriting the 1 written before.
    EXPECT_EQ(flag, 0u); // missing in the old key
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", flag));
    EXPECT_EQ(flag, 1u);
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", text));
    EXPECT_EQ(text, u"proxy.example");
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", text));
    EXPECT_EQ(text, u"3128");
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", text));
    EXPECT_EQ(text, u"");

    // The next start finds nothing to take over: a changed setting stays.
    CRegistry::WriteDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", 1);
    migrateOldSettings();
    // OnlineMode stays 1, so the second run took nothing over.
    EXPECT_TRUE(pivrelOnlineMode());
}

TEST_F(StartTest, LeftoversOfASelfUpdateGoAndTheWorkaroundLibraryIsPutInPlaceOnlyWhenMissing)
{
    // A program folder with leftovers of a self-update: files ending in "_", the workaround file,
    // and a staging folder named with ".pivrel-".
    const fs::path program = root + "/program";
    fs::create_directories(program / "Tools");
    fs::create_directories(program / ".pivrel-abc123/Tools");
    for (const char* f : {"Pivrel", "Pivrel.exe_", "Tools/Hollix.dll_", "Tools/Tarnel.dll_", "Tools/Tarnel.workaround",
                          ".pivrel-abc123/Tools/x"})
        std::ofstream(program / f) << f;
    // One still in use by an update under way stays.
    fs::create_directories(program / ".pivrel-inuse");
    // An exclusive flock on the staging folder marks it as in use, and cleanUpLeftovers must leave
    // it.
    const int busy = ::open((program / ".pivrel-inuse").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    cleanUpLeftovers(CString::FromUtf8(program.string()));
    EXPECT_TRUE(fs::exists(program / ".pivrel-inuse"));
    ::close(busy);
    EXPECT_TRUE(fs::exists(program / "Pivrel"));
    for (const char* gone : {"Pivrel.exe_", "Tools/Hollix.dll_", "Tools/Tarnel.dll_", "Tools/Tarnel.workaround",
                             ".pivrel-abc123"})
        EXPECT_FALSE(fs::exists(program / gone)) << gone;
    // Tarnel.dll was missing, so the workaround file took its place. Its content is still the text
    // written into Tarnel.workaround.
    std::ifstream dll(program / "Tools/Tarnel.dll");
    std::string content((std::istreambuf_iterator<char>(dll)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "Tools/Tarnel.workaround");

    // Both there: nothing happens.
    std::ofstream(program / "Tools/Tarnel.workaround") << "other";
    cleanUpLeftovers(CString::FromUtf8(program.string()));
    EXPECT_TRUE(fs::exists(program / "Tools/Tarnel.workaround"));
    std::ifstream again(program / "Tools/Tarnel.dll");
    std::string still((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(still, "Tools/Tarnel.workaround");
}

TEST_F(StartTest, TheUserLanguageChoosesTheTextsAndAnUnknownOneFallsBackToGerman)
{
    const std::string books = root + "/lang";
    fs::create_directories(books);
    // A language book for EN that translates the title "Pivrel".
    std::ofstream(books + "/EN.wbk") << "Pivrel\tPivrel Updater\n";
    CRegUtil::setRegistryKey(u"Zanvik GmbH", u"Online-Update");
    // Empty and unknown languages give the German title. EN and en both find the English book.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"Pivrel"}, {u"EN", u"Pivrel Updater"}, {u"en", u"Pivrel Updater"}, {u"XX", u"Pivrel"}};
    for (const auto& [language, title] : cases) {
        CRegUtil::setLanguage(language);
        EXPECT_EQ(applyUserLanguage(CString::FromUtf8(books)), title) << CString(language).ToUtf8();
    }
    // The registry key is built from the two parts given to setRegistryKey.
    EXPECT_EQ(CRegUtil::getRegistryKey(), u"Software\\Zanvik GmbH\\Online-Update");
    // The translation manager is one instance for the whole process, so German is set back for the
    // tests that follow.
    CTranslationManager::GetInstance()->SetLanguage(u"DE");
}

TEST(InstanceCheckerTest, ALaterStartHandsItsCommandLineToTheRunningOneAndEnds)
{
    const std::string dir = testsupport::MakeTempDir("inst");
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<CString>> received;
    std::vector<int> tickets;
    // The first start takes the lock, finds nobody running, and then listens. Its callback gets
    // each handed-over command line with a ticket for the answer.
    CInstanceChecker first(u"Pivrel 2008", CString::FromUtf8(dir));
    ASSERT_TRUE(first.lock());
    EXPECT_FALSE(first.previousInstanceRunning());
    ASSERT_TRUE(first.trackFirstInstanceRunning([&](const std::vector<CString>& args, int ticket) {
        std::lock_guard<std::mutex> guard(mutex);
        received.push_back(args);
        tickets.push_back(ticket);
        cv.notify_all();
    }));

    // A second start waits while another start holds the lock, then hands its arguments over as they are.
    CInstanceChecker holder(u"Pivrel 2008", CString::FromUtf8(dir));
    ASSERT_TRUE(holder.lock());
    std::atomic<bool> handed{false};
    std::thread second([&] {
        CInstanceChecker later(u"Pivrel 2008", CString::FromUtf8(dir));
        ASSERT_TRUE(later.lock());
        ASSERT_TRUE(later.previousInstanceRunning());
        // An empty argument and non-ASCII letters must arrive unchanged.
        handed = later.activatePreviousInstance(Args({"/tmp/Ä b.pivrel", "", "/Silent"}));
    });
    // The system lists the second start as waiting for the lock (or, wrongly, the first one received something).
    std::string lockPath = holder.socketPath().ToUtf8();
    // The lock file lies beside the socket, under the same name with .lock in place of .socket.
    lockPath = lockPath.substr(0, lockPath.size() - std::string(".socket").size()) + ".lock";
    EXPECT_TRUE(fs::exists(lockPath));
    // Polls every 5 ms for up to 60 s until the system lists the blocked flock, or until the first
    // start has already received a line.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool anyReceived = false;
    while (!WaitsForLock(lockPath) && std::chrono::steady_clock::now() < limit) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            anyReceived = !received.empty();
        }
        if (anyReceived)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_TRUE(received.empty()) << "the second start did not wait for the lock";
    }
    EXPECT_TRUE(WaitsForLock(lockPath)) << "the second start is not waiting for the lock";
    // Releasing the lock lets the waiting start go on and hand its line over.
    holder.unlock();
    second.join();
    EXPECT_TRUE(handed);
    {
        // The running one takes the handed-over line on its own thread: its arrival is waited for.
        std::unique_lock<std::mutex> guard(mutex);
        cv.wait_for(guard, std::chrono::seconds(60), [&] { return !received.empty(); });
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], Args({"/tmp/Ä b.pivrel", "", "/Silent"}));
    }

    // A start that waits for the outcome is told it once the running one has done the work; one still waiting
    // when the running one stops learns that no outcome comes.
    for (const int outcome : {1, 0, -1}) {
        SCOPED_TRACE(outcome);
        // 99 is no outcome any case expects, so a start that is never told fails the check.
        int told = 99;
        std::thread waiting([&] {
            CInstanceChecker later(u"Pivrel 2008", CString::FromUtf8(dir));
            ASSERT_TRUE(later.lock());
            EXPECT_TRUE(later.activatePreviousInstance(Args({"/Silent", "/Manufacturer=Z"}), &told));
        });
        {
            std::unique_lock<std::mutex> guard(mutex);
            // The first line stays at index 0, so this start's line is the second one.
            ASSERT_TRUE(cv.wait_for(guard, std::chrono::seconds(60), [&] { return received.size() == 2; }));
        }
        // tickets[1] belongs to the waiting start. Stopping instead tells it -1.
        if (outcome >= 0)
            first.answer(tickets[1], outcome);
        else
            first.stop();
        waiting.join();
        EXPECT_EQ(told, outcome);
        std::lock_guard<std::mutex> guard(mutex);
        // Removes this start's entry so the next round again waits for two.
        received.pop_back();
        tickets.pop_back();
    }

    // Once the running one stops, the next start runs itself; a socket left behind does not count as running.
    first.stop();
    CInstanceChecker next(u"Pivrel 2008", CString::FromUtf8(dir));
    ASSERT_TRUE(next.lock());
    EXPECT_FALSE(next.previousInstanceRunning());
    ASSERT_TRUE(next.trackFirstInstanceRunning(nullptr));
    // The socket grants no rights to other users.
    EXPECT_EQ(fs::status(next.socketPath().ToUtf8()).permissions() & fs::perms::others_all, fs::perms::none);
}

class ProxyPasswordTest : public StartTest
{
protected:
    // Every test uses the in-memory store and starts and ends without the connectivity key. The
    // old updater key is also deleted before each test.
    void SetUp() override
    {
        StartTest::SetUp();
        SecretStore::SetBackend(&secrets);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, ConnectivityKey);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Pivrel");
    }
    void TearDown() override
    {
        SecretStore::SetBackend(nullptr);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, ConnectivityKey);
        StartTest::TearDown();
    }
    bool ClearValueLeft()
    {
        CString value;
        DWORD number = 0;
        return CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", value) ||
               CRegistry::ReadDword(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", number);
    }
    MemorySecrets secrets;
    static constexpr const char* kSecret = "pr0xy-Geheim!";
};

TEST_F(ProxyPasswordTest, TheOldSettingsHandThePasswordToTheSecretStoreAndNeverToTheSettings)
{
    const CString oldConn = u"Software\\Zanvik GmbH\\Merolith\\Config\\Connectivity";
    // The old updater key must exist, or migration takes nothing over.
    CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Pivrel", u"OnlineMode", 1);
    CRegistry::WriteString(HKEY_CURRENT_USER, oldConn, u"PORXYUSER", u"anna");
    CRegistry::WriteString(HKEY_CURRENT_USER, oldConn, u"PORXYPASSWORD", CString::FromUtf8(kSecret));
    migrateOldSettings();
    EXPECT_FALSE(ClearValueLeft());
    EXPECT_FALSE(SettingsHold(kSecret));
    EXPECT_EQ(readProxyPassword(), CString::FromUtf8(kSecret));
    CString user;
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", user));
    EXPECT_EQ(user, u"anna");
    // The old connectivity key keeps what is no secret.
    ASSERT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, oldConn, u"PORXYUSER", user));
    CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Merolith");
}

TEST_F(ProxyPasswordTest, APasswordFoundInTheClearMovesToTheSecretStoreOrGoes)
{
    struct Case
    {
        const char* what;
        bool store;           // a secret store runs
        bool asNumber;        // the clear value was kept as a number
        const char* clear;    // the clear value ("" an empty one)
        const char* stored;   // in the store before
        const char* expected; // the password read afterwards
    };
    const Case cases[] = {
        {"moved", true, false, kSecret, "", kSecret},
        {"replaces an older stored one", true, false, kSecret, "alt", kSecret},
        {"a number", true, true, "4711", "", "4711"},
        {"an empty value keeps the stored one", true, false, "", "alt", "alt"},
        {"no store: deleted, not kept", false, false, kSecret, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        secrets.values.clear();
        secrets.available = true;
        // A password stored beforehand goes through the normal writer while the store is on.
        if (*c.stored) {
            ASSERT_TRUE(writeProxyPassword(CString::FromUtf8(c.stored)));
        }
        if (c.asNumber)
            CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword",
                                  static_cast<DWORD>(std::atoi(c.clear)));
        else
            CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", CString::FromUtf8(c.clear));
        // The store is switched on or off only for the move itself.
        secrets.available = c.store;
        moveClearProxyPassword();
        EXPECT_FALSE(ClearValueLeft());
        // A non-empty clear value must not be left anywhere in the settings file.
        if (*c.clear) {
            EXPECT_FALSE(SettingsHold(c.clear));
        }
        // Reading back with the store on. In the case without a store this gives an empty
        // password, since the clear value was deleted, not kept.
        secrets.available = true;
        EXPECT_EQ(readProxyPassword(), CString::FromUtf8(c.expected));
    }
    // A reader that comes first moves it as well.
    secrets.values.clear();
    // A clear value with nothing stored: readProxyPassword moves it before it returns it.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", CString::FromUtf8(kSecret));
    EXPECT_EQ(readProxyPassword(), CString::FromUtf8(kSecret));
    EXPECT_FALSE(ClearValueLeft());
}

TEST_F(ProxyPasswordTest, WritingKeepsThePasswordInTheStoreOnlyAndAnEmptyOneRemovesIt)
{
    // A stale clear value that the write must remove.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", u"stale");
    ASSERT_TRUE(writeProxyPassword(CString::FromUtf8(kSecret)));
    EXPECT_FALSE(ClearValueLeft());
    EXPECT_FALSE(SettingsHold(kSecret));
    EXPECT_EQ(readProxyPassword(), CString::FromUtf8(kSecret));
    // An empty password removes the stored one.
    ASSERT_TRUE(writeProxyPassword(CString()));
    EXPECT_TRUE(secrets.values.empty());
    EXPECT_EQ(readProxyPassword(), CString());
    // Without a store nothing can be kept, and the caller hears so; the settings get nothing either.
    secrets.available = false;
    EXPECT_FALSE(writeProxyPassword(CString::FromUtf8(kSecret)));
    EXPECT_FALSE(ClearValueLeft());
    EXPECT_FALSE(SettingsHold(kSecret));
    EXPECT_EQ(readProxyPassword(), CString());
}

TEST_F(ProxyPasswordTest, TheDownloadsProxyIsTheConnectivitySettingsWithTheStoredPassword)
{
    // UseIESettings 0 selects the settings' own proxy. The address is padded with blanks.
    ASSERT_TRUE(writeProxyPassword(CString::FromUtf8(kSecret)));
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", u" proxy.example ");
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", u"3128");
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", u"anna");
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", 0);
    // "UseProxy" missing or cleared: no proxy at all.
    EXPECT_EQ(readProxySettings().address, CString());
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 0);
    EXPECT_EQ(readProxySettings().address, CString());
    EXPECT_EQ(readProxySettings().password, CString());

    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 1);
    ProxySettings proxy = readProxySettings();
    // The address comes back trimmed and the port as a number.
    EXPECT_EQ(proxy.address, u"proxy.example");
    EXPECT_EQ(proxy.port, 3128u);
    EXPECT_EQ(proxy.user, u"anna");
    EXPECT_EQ(proxy.password, CString::FromUtf8(kSecret));

    // Without a user the password is not read; a port that is no port is none.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", u"");
    // 99999 is above the highest port, 65535.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", u"99999");
    proxy = readProxySettings();
    EXPECT_EQ(proxy.port, 0u);
    EXPECT_EQ(proxy.password, CString());
}

TEST_F(ProxyPasswordTest, TheSystemsProxyVariablesServeWhenTheSystemSettingsAreChosen)
{
    // The proxy variables of the environment are saved and cleared, and restored at the end of the
    // test.
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    std::map<std::string, std::string> saved;
    for (const char* n : names) {
        if (const char* v = std::getenv(n))
            saved[n] = v;
        ::unsetenv(n);
    }
    // A settings proxy with user and stored password. UseIESettings is not written, so the
    // system's variables are used instead.
    ASSERT_TRUE(writeProxyPassword(CString::FromUtf8(kSecret)));
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 1);
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", u"proxy.example");
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", u"anna");
    struct Case
    {
        const char* https;
        const char* http;
        const char* expected;
    };
    // No variable gives no proxy, and only HTTP_PROXY gives that one. With both set, https_proxy
    // wins.
    const Case cases[] = {{nullptr, nullptr, ""},
                          {nullptr, "http://cache.lan:8080", "http://cache.lan:8080"},
                          {"http://bob:pw@secure.lan:3128", "http://cache.lan:8080", "http://bob:pw@secure.lan:3128"}};
    // "UseIESettings" missing means set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.https ? ::setenv("https_proxy", c.https, 1) : ::unsetenv("https_proxy");
        c.http ? ::setenv("HTTP_PROXY", c.http, 1) : ::unsetenv("HTTP_PROXY");
        const ProxySettings proxy = readProxySettings();
        EXPECT_EQ(proxy.address, CString::FromUtf8(c.expected));
        // The variable's URL carries its own credentials; port, user and password stay empty.
        EXPECT_EQ(proxy.port, 0u);
        EXPECT_EQ(proxy.user, CString());
        EXPECT_EQ(proxy.password, CString()); // the stored one belongs to the proxy of the settings
    }
    ::unsetenv("https_proxy");
    ::unsetenv("HTTP_PROXY");
    // Restores the variables that were set before the test.
    for (const auto& [n, v] : saved)
        ::setenv(n.c_str(), v.c_str(), 1);
}
