// The download job: sizes and the progress text, the order of files, the question after a failed file, cancel.
#include <gtest/gtest.h>

#include "updater/DownloadJob.h"

TEST(DownloadJobTest, SizesAndTheProgressText)
{
    struct Case
    {
        double bytes;
        const char16_t* text;
    } cases[] = {{-5, u"0 Bytes"},          {1023, u"1023 Bytes"},      {1024, u"1.0 KB"},
                 {1048575, u"1024.0 KB"},   {1048576, u"1.0 MB"},       {1572864, u"1.5 MB"},
                 {1073741824.0, u"1.0 GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;

    CProgressText progress;
    EXPECT_EQ(progress.update(u"/dl/P/a.pivrel", 0, 100, 1000), u""); // total not known yet
    EXPECT_EQ(progress.update(u"/dl/P/a.pivrel", 2048, 0, 1000), u"a.pivrel 0 Bytes von 2.0 KB @ 0 Bytes/sec ()");
    EXPECT_TRUE(progress.newFile());
    // Within the first half second no speed and no remaining time.
    EXPECT_EQ(progress.update(u"/dl/P/a.pivrel", 2048, 512, 1400), u"a.pivrel 512 Bytes von 2.0 KB @ 0 Bytes/sec ()");
    EXPECT_FALSE(progress.newFile());
    // 1024 of 2048 bytes after 1 s: 1.0 KB/sec, one more second to go.
    EXPECT_EQ(progress.update(u"/dl/P/a.pivrel", 2048, 1024, 2000),
              u"a.pivrel 1.0 KB von 2.0 KB @ 1.0 KB/sec (0:01 min)");
    // 100 of 12000 bytes after 1 s: 119 s left.
    EXPECT_EQ(progress.update(u"/dl/P/a.pivrel", 12000, 100, 2000), u"a.pivrel 100 Bytes von 11.7 KB @ 100 Bytes/sec (1:59 min)");
    // The next file starts over.
    EXPECT_EQ(progress.update(u"/dl/Q/b.pivrel", 4096, 4096, 9000), u"b.pivrel 4.0 KB von 4.0 KB @ 0 Bytes/sec ()");
    EXPECT_TRUE(progress.newFile());
}

TEST(DownloadJobTest, FailuresAskWhetherToStopExceptAfterTheLastFileAndACancelEndsSilently)
{
    struct Case
    {
        const char* what;
        std::vector<int> results; // per file
        bool answerStop;
        int fetched, questions, messages;
        bool cancelled;
    } cases[] = {
        {"all fetched", {0, 0, 0}, false, 3, 0, 0, false},
        {"the last fails: no question", {0, 0, 1}, false, 3, 0, 1, false},
        {"a middle one fails, go on", {0, 2, 0}, false, 3, 1, 1, false},
        {"a middle one fails, stop", {1, 0, 0}, true, 1, 1, 1, false},
        {"cancelled: no message", {0, 3, 0}, false, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        CDownloadJob job;
        for (size_t i = 0; i < c.results.size(); ++i)
            job.files.push_back({CString::Formatted(u"https://h/%d", static_cast<int>(i)), u"/dl/x"});
        int fetched = 0, questions = 0, messages = 0;
        job.download = [&](const tFiles&, CString&) { return c.results[static_cast<size_t>(fetched++)]; };
        job.message = [&](const CString&) { ++messages; };
        job.askStop = [&](const CString& text) {
            EXPECT_EQ(text, u"Soll der Vorgang abgebrochen werden?");
            ++questions;
            return c.answerStop;
        };
        job.run();
        EXPECT_EQ(fetched, c.fetched) << c.what;
        EXPECT_EQ(questions, c.questions) << c.what;
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(job.cancelled, c.cancelled) << c.what;
    }
    // A stop set before the start fetches nothing.
    CDownloadJob job;
    job.files.push_back({u"https://h/0", u"/dl/x"});
    int fetched = 0;
    job.download = [&](const tFiles&, CString&) { return ++fetched, 0; };
    job.stop = 1;
    job.run();
    EXPECT_EQ(fetched, 0);
}
