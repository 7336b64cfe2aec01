// Kills during saves: a child process edits and saves an LV (in place, under a new name, as a new document)
// and is killed at a random moment, again and again. After every kill each file opens and holds exactly the
// state of one save, never a mix, and the ".bak" is a whole earlier state. What killed runs leave (copies
// that never finished, private folders of new documents) goes with the next copy and the next start.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "framework/FilePM.h"
#include "lv/data/LVPersistanceManager.h"

namespace fs = std::filesystem;

namespace {

// Stamps every position with one number: a file whose positions disagree holds a mix of two saves.
class CStampingPM : public CLVPersistanceManager
{
public:
    void Stamp(long value)
    {
        ExecuteSql(CString::Formatted(u"UPDATE Position SET POS_Quantity = %ld", value));
    }
};

// The stamp of a file's positions: -1 when they disagree, -2 when the file does not open or is damaged.
long StampOf(const CString& path)
{
    try {
        CDaoDatabase db;
        db.Open(path, FALSE, TRUE);
        CDaoRecordset check(&db);
        check.Open(dbOpenSnapshot, u"SELECT MIN(POS_Quantity) AS lo, MAX(POS_Quantity) AS hi, COUNT(*) AS n FROM Position");
        COleVariant lo = check.GetFieldValue(0), hi = check.GetFieldValue(1), n = check.GetFieldValue(2);
        check.Close();
        db.Close();
        lo.ChangeType(VT_I4);
        hi.ChangeType(VT_I4);
        n.ChangeType(VT_I4);
        if (n.lVal == 0)
            return -2;
        return lo.lVal == hi.lVal ? lo.lVal : -1;
    } catch (CException* e) {
        e->Delete();
        return -2;
    }
}

// The child's work: rounds of open, stamp, save, the stamps rising (even in place, odd under the new name); it
// never ends by itself.
[[noreturn]] void SaveForever(const CString& path, const CString& copy, const CString& fresh, long first)
{
    // At most 1000 rounds, then it waits to be killed: the stamps it can leave stay below 2 * (first + 1000)
    // however long the test takes to kill it.
    for (long round = first; round < first + 1000; ++round) {
        {
            CStampingPM pm;
            if (pm.OpenWorkspace(path) != 1)
                _exit(3);
            pm.Stamp(2 * round);
            if (pm.SaveWorkspace(path) != 1)  // in place, with a ".bak" of the state before
                _exit(4);
            // Saving under a new name commits the edit to the open file, then copies it.
            pm.Stamp(2 * round + 1);
            if (pm.SaveWorkspace(copy) != 1)
                _exit(5);
        }
        {
            CStampingPM pm;
            if (pm.NewWorkspace(nullptr) != 1 || pm.SaveWorkspace(fresh) != 1)  // a new document
                _exit(6);
        }
    }
    for (;;)
        ::pause();
}

class LvCrashTest : public LvTest
{
};

TEST_F(LvCrashTest, KillsDuringSavesLeaveWholeStatesAndNothingBehind)
{
    // New documents' private folders go below this test's own temporary folder, where they can be counted.
    const std::string tmp = testsupport::MakeTempDir("tmp");
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);

    const CString path = PathOf("crash.zlv");
    const CString copy = PathOf("crash-copy.zlv");
    const CString fresh = PathOf("crash-new.zlv");
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.positionsPerTitle = 7;
    ASSERT_TRUE(LvFixtureCreate(path, spec));
    {
        CStampingPM pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        pm.Stamp(0);
        ASSERT_EQ(1, pm.SaveWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(path));  // the ".bak" too holds a stamped state
    }

    std::mt19937 rng(12345);
    long highest = 0;  // no stamp above the rounds a child can have reached
    long next = 1;
    const int kills = 30;
    for (int k = 0; k < kills; ++k) {
        const long before = StampOf(path);
        ASSERT_GE(before, 0) << "kill " << k;
        const pid_t child = fork();
        if (child == 0)
            SaveForever(path, copy, fresh, next);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
        next += 1000;  // the child does no more rounds than that
        highest = 2 * next;

        const long now = StampOf(path);
        EXPECT_GE(now, before) << "kill " << k << ": the file went back or does not open";
        EXPECT_LT(now, highest) << "kill " << k;
        const CString bak = path + u".bak";
        if (fs::exists(bak.ToUtf8())) {
            const long saved = StampOf(bak);
            EXPECT_GE(saved, 0) << "kill " << k << ": the .bak is not one whole state";
            EXPECT_LE(saved, now) << "kill " << k;
        }
        if (fs::exists(copy.ToUtf8())) {
            const long copied = StampOf(copy);
            EXPECT_TRUE(copied > 0 && copied % 2 == 1) << "kill " << k << ": the copy is not one whole state";
        }
        if (fs::exists(fresh.ToUtf8())) {
            EXPECT_NE(StampOf(fresh), -1) << "kill " << k;
        }
    }

    // The next copy to each target removes what a killed copy left beside it.
    {
        CStampingPM pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(copy));
    }
    {
        CStampingPM pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        ASSERT_EQ(1, pm.SaveWorkspace(fresh));
    }
    for (const auto& entry : fs::directory_iterator(m_strDir.ToUtf8()))
        EXPECT_EQ(entry.path().string().find(".tmp~"), std::string::npos) << entry.path();

    // Private folders of killed new documents go at the next start; live ones stay.
    CStampingPM live;
    ASSERT_EQ(1, live.NewWorkspace(nullptr));
    CFilePM::RemoveStaleTemporaries();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.push_back(entry.path().string());
    EXPECT_EQ(left.size(), 1u) << "only the live document's folder may stay";
    EXPECT_TRUE(fs::exists(live.GetFullPath().ToUtf8()));
    live.CloseWorkspace();

    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
