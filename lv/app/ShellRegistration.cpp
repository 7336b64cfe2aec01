// Desktop registration of ".zlv".
#include "lv/app/ShellRegistration.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

const char* const kMimeFile = "tenvaro-lv.xml";
const char* const kEntryFile = "tenvaro.desktop";

// The file type as the installation ships it (data/desktop/tenvaro-lv.xml).
const char* const kMimeText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                              "  <mime-type type=\"application/x-tenvaro-lv\">\n"
                              "    <comment>LV document</comment>\n"
                              "    <comment xml:lang=\"de\">LV-Datei</comment>\n"
                              "    <icon name=\"tenvaro\"/>\n"
                              "    <glob pattern=\"*.zlv\" case-sensitive=\"false\"/>\n"
                              "  </mime-type>\n"
                              "</mime-info>\n";

// What earlier versions wrote as the user's file type: without the icon. Such a file is removed where the
// installed one is in force, as it would hide the installed one's icon.
const char* const kOldMimeText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                 "  <mime-type type=\"application/x-tenvaro-lv\">\n"
                                 "    <comment>LV document</comment>\n"
                                 "    <comment xml:lang=\"de\">LV-Datei</comment>\n"
                                 "    <glob pattern=\"*.zlv\" case-sensitive=\"false\"/>\n"
                                 "  </mime-type>\n"
                                 "</mime-info>\n";

// The folders the desktop reads desktop entries and file types from besides the user's: $XDG_DATA_DIRS, else
// its defaults.
std::vector<fs::path> SystemDataFolders()
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    std::vector<fs::path> out;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ':');) {
        if (!part.empty() && part[0] == '/')
            out.emplace_back(part);
    }
    return out;
}

// A desktop entry or file type we read is a small text file; a larger one is none of ours.
std::string ReadSmall(const fs::path& path)
{
    std::string bytes;
    return AfxReadRegularFile(path.string(), bytes, 64 * 1024) == 0 ? bytes : std::string();
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The value of key in the group "[Desktop Entry]" of an entry's text (its first one); empty when it has none.
std::string EntryValue(const std::string& text, const std::string& key)
{
    bool inGroup = false;
    for (const std::string& line : LinesOf(text)) {
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Whether the entry's text starts its program by the path of ours (the same file under another name counts).
bool EntryStarts(const std::string& text, const std::string& program)
{
    const std::string exec = DesktopExecProgramOf(EntryValue(text, "Exec"));
    return !exec.empty() && (exec == program || SameFile(exec, program));
}

// The entry the program writes: the installation's name and icon where it has them.
std::string EntryText(const std::string& program, const std::string& name, const std::string& icon)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + name + "\n"
           "Comment=LV-Dateien bearbeiten\n"
           "Exec=" + DesktopExecProgram(program) + " %f\n" +
           (icon.empty() ? std::string() : "Icon=" + icon + "\n") +
           "MimeType=application/x-tenvaro-lv;\n"
           "Categories=Office;\n"
           "Terminal=false\n";
}

// Whether text is an entry a start of this program wrote for the user (this version's or an earlier one's, with
// whatever name and icon): the user made none like it.
bool WrittenByUs(const std::string& text, const std::string& program)
{
    const auto withoutNameAndIcon = [](const std::string& entry) {
        std::vector<std::string> lines;
        for (const std::string& line : LinesOf(entry)) {
            if (line.rfind("Name=", 0) != 0 && line.rfind("Icon=", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    };
    return withoutNameAndIcon(text) == withoutNameAndIcon(EntryText(program, std::string(), std::string()));
}

// A value of one line, as the entry's format takes it.
std::string OneLine(std::string value)
{
    for (char& c : value) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return value;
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
    const fs::path data(ShellDataFolder().ToUtf8());
    const std::string program = programPath.ToUtf8();
    const fs::path userEntry = data / "applications" / kEntryFile;
    const fs::path userMime = data / "mime" / "packages" / kMimeFile;

    // Where the desktop finds an entry that starts this program, and the file type, the installation's own are
    // in force: a file of the user's with the same name would hide them (a poorer entry, and one that stays when
    // the installation goes). One that a start of ours wrote there before is taken away again.
    bool entryInForce = false;
    bool mimeInForce = false;
    for (const fs::path& folder : SystemDataFolders()) {
        if (SameFile(folder, data))
            continue;
        if (!entryInForce && EntryStarts(ReadSmall(folder / "applications" / kEntryFile), program))
            entryInForce = true;
        std::error_code ec;
        if (fs::is_regular_file(folder / "mime" / "packages" / kMimeFile, ec))
            mimeInForce = true;
    }
    int changed = 0;
    std::error_code ec;
    if (entryInForce) {
        if (const int fd = AfxOpenNoFollow(userEntry.string(), O_RDONLY); fd >= 0) {
            ::close(fd);
            if (WrittenByUs(ReadSmall(userEntry), program) && fs::remove(userEntry, ec))
                ++changed;
        }
    }
    if (mimeInForce) {
        if (const int fd = AfxOpenNoFollow(userMime.string(), O_RDONLY); fd >= 0) {
            ::close(fd);
            if (ReadSmall(userMime) == kOldMimeText && fs::remove(userMime, ec))
                ++changed;
        }
    }

    // Otherwise the user gets them: with the name and icon of the installation's entry beside the program
    // (P/share for P/lib/tenvaro/Tenvaro); its icon is named by its file, as P/share is none of the desktop's
    // folders. A program without an installation (its build folder) names itself by its title.
    std::string name = OneLine(appTitle.ToUtf8());
    std::string icon = "tenvaro";
    const fs::path share = fs::path(program).parent_path().parent_path().parent_path() / "share";
    if (const std::string installed = ReadSmall(share / "applications" / kEntryFile);
        !installed.empty() && EntryStarts(installed, program)) {
        if (const std::string n = OneLine(EntryValue(installed, "Name")); !n.empty())
            name = n;
        if (const std::string i = OneLine(EntryValue(installed, "Icon")); !i.empty()) {
            icon = i;
            const fs::path svg = share / "icons" / "hicolor" / "scalable" / "apps" / (i + ".svg");
            if (i.find('/') == std::string::npos && fs::is_regular_file(svg, ec))
                icon = svg.string();
        }
    }
    // A desktop entry is UTF-8 text: a program in a folder named in another encoding (Latin-1) cannot be named in
    // one, and menus drop such an entry. The program then writes none (an entry that is there stays as it is).
    const bool nameable = !AfxHasForeignBytes(programPath);
    if (!mimeInForce) {
        const int r = WriteIfDifferent(userMime, kMimeText);
        if (r < 0)
            return -1;
        changed += r;
    }
    if (!entryInForce && nameable) {
        const int r = WriteIfDifferent(userEntry, EntryText(program, name, icon));
        if (r < 0)
            return -1;
        changed += r;
    }
    return changed;
}
