// Desktop registration of ".zlv".
#include "lv/app/ShellRegistration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "afx/AfxFileName.h"

namespace fs = std::filesystem;

namespace {

// Writes the file when its content differs; 1 written, 0 unchanged, -1 failed.
int WriteIfDifferent(const fs::path& path, const std::string& content)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            if (ss.str() == content)
                return 0;
        }
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".~new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return -1;
        out << content;
        if (!out)
            return -1;
    }
    fs::rename(temp, path, ec);
    return ec ? -1 : 1;
}

// A desktop entry's Exec value: the program path quoted the way desktop entries require.
std::string QuoteExec(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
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
                                QuoteExec(programPath.ToUtf8()) +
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
