// Text files of the common runtime.
#include "hollix/StrUtil.h"

#include "hollix/ZanStrUtil.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

namespace {
// A text read whole into one buffer: far beyond any text file of the system.
constexpr size_t kStringBufferMaxBytes = size_t(256) << 20;
} // namespace

namespace zanStrUtil {

CString DecodeText(const std::string& bytes, UINT codePage)
{
    // Valid UTF-8 is taken as UTF-8: a file that was written in UTF-8 must not be read as cp1252 (every umlaut
    // would double into two characters on each round).
    return DecodeText(std::string_view(bytes), DetectEncoding(bytes, codePage == CP_UTF8 ? 1252 : codePage));
}

bool readStringBufferFromFile(const CString& path, CString& text, UINT codePage)
{
    text.Empty();
    std::string bytes;
    // Only a regular file: a pipe or a device named here would never end.
    if (const int err = AfxReadRegularFile(MapWindowsPath(path).ToUtf8(), bytes, kStringBufferMaxBytes)) {
        errno = err; // the cause, for the caller's message
        return false;
    }
    text = DecodeText(bytes, codePage);
    return true;
}

bool writeStringBufferToFile(const CString& path, const CString& text, UINT codePage)
{
    fs::path target(MapWindowsPath(path).ToUtf8());
    std::string bytes = codePage == CP_UTF8 ? text.ToUtf8() : StringToCodePage(codePage, text);
    if (const int err = AfxReplaceFile(target.string(), bytes)) {
        errno = err; // the cause, for the caller's message
        return false;
    }
    return true;
}

bool readStringlistFromFile(const CString& path, CStringArray& lines, UINT codePage)
{
    lines.RemoveAll();
    std::vector<CString> read;
    if (!readStringlistFromFile(path, read, codePage == CP_UTF8 ? 1252 : codePage))
        return false;
    for (CString& line : read)
        lines.Add(std::move(line));
    return true;
}

bool writeStringlistToFile(const CString& path, const CStringArray& lines, UINT codePage)
{
    CString text;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        text += lines[i];
        text += u"\r\n";
    }
    return writeStringBufferToFile(path, text, codePage);
}

} // namespace zanStrUtil
