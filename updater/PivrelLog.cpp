#include "updater/PivrelLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "afx/AfxFileSafe.h"
#include "win32/PathUtil.h"

namespace {

// A log that grew beyond this is begun anew.
constexpr off_t kPivrelLogLimit = 1 << 20;

} // namespace

CString pivrelLogPath()
{
    return PathJoin(GetTenvaroHome(), u"pivrel.log");
}

void pivrelLog(const CString& line)
{
    // The user's own file, readable by nobody else; a link planted at its name is never followed.
    const std::string path = pivrelLogPath().ToUtf8();
    int fd = AfxOpenNoFollow(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (st.st_size > kPivrelLogLimit)
        (void)!::ftruncate(fd, 0);
    ::fchmod(fd, 0600);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
    CString text = line;
    text.Replace(u"\r", u" ");
    text.Replace(u"\n", u" ");
    const std::string bytes = stamp + text.ToUtf8() + "\n";
    AfxWriteAll(fd, bytes.data(), bytes.size());
    ::close(fd);
}
