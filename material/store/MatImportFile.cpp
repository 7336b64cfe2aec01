// Reading a delivery file for an import whole, refusing what is no regular file or larger than the limit.
#include "material/store/MatImportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "afx/AfxFileSafe.h"
#include "material/store/MatLibrary.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

uint64_t MatImportLimit()
{
    DWORD mb = 0;
    // A missing value or 0 falls back to the default of 1024 MB, which is 1073741824 bytes.
    if (!CRegistry::ReadDword(HKEY_CURRENT_USER, kMatImportLimitKey, kMatImportLimitValue, mb) || mb == 0)
        return kMatImportLimitDefaultMB * 1024 * 1024;
    // The value is widened before multiplying: 4096 MB times 1048576 is 2^32, which would overflow
    // 32 bits.
    return uint64_t(mb) * 1024 * 1024;
}

CString MatImportTooLarge(const CString& path, uint64_t limit)
{
    // The limit is shown in whole megabytes, rounded down. The text names the registry value so
    // the user can find the setting.
    return CString::Formatted(MatTr(u"Die Datei %s ist größer als %s MB und wird nicht eingelesen "
                                    u"(Grenze: Einstellung %s)."),
                              path, CString::Formatted(u"%lld", static_cast<long long>(limit / (1024 * 1024))),
                              CString(kMatImportLimitValue));
}

bool MatCheckImportFile(const CString& path, uint64_t limit, CString& problem)
{
    const std::string file = MapWindowsPath(path).ToUtf8();
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(file.c_str(), &st) != 0) {
        problem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                                     AfxFileErrorText(errno, AfxFileAccess::Read));
        return false;
    }
    // Folders are tested before other non-regular files so that the user gets the more specific
    // message.
    if (S_ISDIR(st.st_mode)) {
        problem = CString::Formatted(MatTr(u"%s ist ein Ordner, keine Datei."), path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = CString::Formatted(MatTr(u"%s ist keine gewöhnliche Datei (ein Gerät, eine Pipe oder ein Socket)."),
                                     path);
        return false;
    }
    if (uint64_t(st.st_size) > limit) {
        problem = MatImportTooLarge(path, limit);
        return false;
    }
    return true;
}

bool MatReadImportFile(const CString& path, UINT codePage, CMatImportText& out, CString& problem)
{
    const std::string file = MapWindowsPath(path).ToUtf8();
    const uint64_t limit = MatImportLimit();
    // The size check here only turns away a file that is already too large. The read loop below
    // enforces the limit again on the bytes actually read.
    if (!MatCheckImportFile(path, limit, problem))
        return false;
    auto tooLarge = [&] {
        problem = MatImportTooLarge(path, limit);
        return false;
    };
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        problem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                                     AfxFileErrorText(errno, AfxFileAccess::Read));
        return false;
    }
    // The size seen before is a hint only: a file that grows while it is read still stops at the limit.
    std::string bytes;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    // The reserve is only a hint and is skipped when the size is unknown or over the limit, so a
    // huge size cannot force a large allocation.
    if (!ec && size <= limit)
        bytes.reserve(static_cast<size_t>(size));
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        // fread returns 0 both at end of file and on error, and ferror tells the two apart.
        if (n == 0) {
            failed = std::ferror(f) != 0;
            break;
        }
        // The file is refused before a piece would take the total past the limit, so the bytes
        // held never exceed the limit.
        if (bytes.size() + n > limit) {
            std::fclose(f);
            return tooLarge();
        }
        bytes.append(buffer, n);
    }
    // errno is saved before fclose, which may change it.
    const int err = errno;
    std::fclose(f);
    if (failed) {
        problem = CString::Formatted(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                                     AfxFileErrorText(err, AfxFileAccess::Read));
        return false;
    }
    // The encoding is chosen from the whole byte content together with the code page, and then the
    // bytes are decoded.
    out.encoding = zanStrUtil::DetectEncoding(bytes, codePage);
    out.text = zanStrUtil::DecodeText(bytes, out.encoding);
    return true;
}
