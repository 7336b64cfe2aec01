// The readers of the common library take only regular files: a named pipe given where a list, a text, a format
// description, a help alias file or a settings file is read is refused at once instead of hanging the reader.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/AsdFormat.h"
#include "hollix/HelpModule.h"
#include "hollix/StrUtil.h"
#include "hollix/ZanStrUtil.h"
#include "win32/Profile.h"

namespace {

TEST(SpecialFiles, EveryReaderRefusesANamedPipeAtOnce)
{
    const std::string dir = testsupport::MakeTempDir("pipes");
    struct Reader
    {
        const char* name;
        std::function<bool(const CString&)> read; // true when it took the file
    } readers[] = {
        {"string list", [](const CString& p) {
             std::vector<CString> lines;
             return zanStrUtil::readStringlistFromFile(p, lines, 1252);
         }},
        {"string buffer", [](const CString& p) {
             CString text;
             return zanStrUtil::readStringBufferFromFile(p, text, 1252);
         }},
        {"unicode test", [](const CString& p) { return zanStrUtil::isUnicodeFile(p); }},
        {"format description", [](const CString& p) {
             CAsdFormat format;
             return format.ReadFromFile(p);
         }},
        {"help aliases", [](const CString& p) {
             CHelpModule help;
             return help.LoadModule(p) != FALSE;
         }},
        {"settings file", [](const CString& p) {
             char16_t buffer[64] = {};
             return GetPrivateProfileString(u"Settings", u"Key", u"", buffer, 64, p) > 0;
         }},
    };
    int n = 0;
    for (const Reader& r : readers) {
        bool took = true;
        EXPECT_TRUE(testsupport::ReturnsOnFifo(dir + "/pipe" + std::to_string(++n),
                                               [&](const std::string& p) { took = r.read(CString::FromUtf8(p)); }))
            << r.name << " waited on the pipe";
        EXPECT_FALSE(took) << r.name;
    }
    // Each still reads a regular file.
    testsupport::WriteFile(dir + "/list.txt", "[Settings]\r\nKey=Wert\r\n");
    std::vector<CString> lines;
    EXPECT_TRUE(zanStrUtil::readStringlistFromFile(CString::FromUtf8(dir + "/list.txt"), lines, 1252));
    EXPECT_EQ(lines.size(), 2u);
    char16_t buffer[64] = {};
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Key", u"", buffer, 64, CString::FromUtf8(dir + "/list.txt")), 4u);
}

} // namespace
