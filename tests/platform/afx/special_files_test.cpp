// Readers of files a user names take only regular files: a named pipe, a folder or a device is refused at once
// (a reader that opened a pipe would wait for a writer and then for bytes, for ever), and a file beyond the
// reader's limit is refused whole.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "afx/CFile.h"

namespace {

TEST(SpecialFiles, TheReadersOfTheFileLayerRefuseEverythingButARegularFile)
{
    const std::string dir = testsupport::MakeTempDir("special");
    int err = -1;
    std::string bytes = "old";
    EXPECT_TRUE(testsupport::ReturnsOnFifo(dir + "/pipe1", [&](const std::string& p) {
        err = AfxReadRegularFile(p, bytes, 1024);
    }));
    EXPECT_EQ(err, ENODEV);
    EXPECT_EQ(bytes, "");

    BOOL opened = TRUE;
    CFileException cause;
    EXPECT_TRUE(testsupport::ReturnsOnFifo(dir + "/pipe2", [&](const std::string& p) {
        CFile file;
        opened = file.Open(CString::FromUtf8(p), CFile::modeRead, &cause);
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(cause.m_lOsError, ENODEV);

    EXPECT_EQ(AfxReadRegularFile(dir, bytes, 1024), EISDIR);
    EXPECT_EQ(AfxReadRegularFile("/dev/zero", bytes, 1024), ENODEV);
    EXPECT_EQ(AfxReadRegularFile(dir + "/none", bytes, 1024), ENOENT);
    testsupport::WriteFile(dir + "/five", "12345");
    EXPECT_EQ(AfxReadRegularFile(dir + "/five", bytes, 4), EFBIG);
    EXPECT_EQ(AfxReadRegularFile(dir + "/five", bytes, 5), 0);
    EXPECT_EQ(bytes, "12345");
    // A regular file still opens for reading as before, and blocks on nothing afterwards.
    CFile file;
    ASSERT_TRUE(file.Open(CString::FromUtf8(dir + "/five"), CFile::modeRead));
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
}

} // namespace
