// Desktop registration of ".zlv".
#include "lv/app/ShellRegistration.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "win32/DesktopExec.h"

namespace fs = std::filesystem;

namespace {

// Writes the file when its content differs; 1 written, 0 unchanged, -1 failed.
int WriteIfDifferent(const fs::path& path, const std::string& content)
{
    // What is there is read without following a link and no further than one byte past what would be written.
    if (const int fd = AfxOpenNoFollow(path.string(), O_RDONLY); fd >= 0) {
        std::string there(content.size() + 1, '\0');
        size_t got = 0;
        while (got < there.size()) {
            const ssize_t n = ::read(fd, there.data() + got, there.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ::close(fd);
        there.resize(got);
        if (there == content)
            return 0;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Through a temporary of its own name beside it, never through a link at the name.
    return AfxReplaceFile(path.string(), content) == 0 ? 1 : -1;
}

} // namespace

CString ShellDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return CString::FromUtf8(xdg);
    const char* home = std::getenv("HOME");
    return CString::FromUtf8(std::string(home && *home ? home : "/tmp") + "/.local/share");
}

int RegisterShellFileTypes(const CString& programPath, const CString& appTitle)
{
    fs::path data(ShellDataFolder().ToUtf8());
    const std::string mime = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"application/x-tenvaro-lv\">\n"
                             "    <comment>LV document</comment>\n"
                             "    <comment xml:lang=\"de\">LV-Datei</comment>\n"
                             "    <glob pattern=\"*.zlv\" case-sensitive=\"false\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n";
    std::string title = appTitle.ToUtf8();
    for (char& c : title) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=" +
                                title +
                                "\n"
                                "Comment=LV-Dateien bearbeiten\n"
                                "Exec=" +
                                DesktopExecProgram(programPath.ToUtf8()) +
                                " %f\n"
                                "MimeType=application/x-tenvaro-lv;\n"
                                "Categories=Office;\n"
                                "Terminal=false\n";
    // A desktop entry is UTF-8 text: a program in a folder named in another encoding (Latin-1) cannot be named in
    // one, and menus drop such an entry. The program then writes none (an entry that is there stays as it is).
    const bool nameable = !AfxHasForeignBytes(programPath);
    int written = 0;
    for (auto [path, content] : {std::pair{data / "mime" / "packages" / "tenvaro-lv.xml", mime},
                                 std::pair{data / "applications" / "tenvaro.desktop", desktop}}) {
        if (!nameable && path.extension() == ".desktop")
            continue;
        int r = WriteIfDifferent(path, content);
        if (r < 0)
            return -1;
        written += r;
    }
    return written;
}
