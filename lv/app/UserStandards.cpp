// Saving and restoring the user standards.
#include "lv/app/UserStandards.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include "afx/AfxFileSafe.h"
#include "hollix/ProcessUtil.h"
#include "hollix/print/PrintMask.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/projects/OfferEvaluator.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace UserStandards {

namespace {

namespace fs = std::filesystem;

constexpr const char* kListHead = "Tenvaro Benutzerstandards 1";
constexpr const char16_t* kSettingsName = u"Einstellungen.reg";
constexpr const char16_t* kMaskFolder = u"Druckmasken";
// A file of a backup is one of the user's small files; a list names a few hundred at most.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxListBytes = 1024u * 1024u;
// Beside the backup's folder: the former backup while a new one takes its place where folders cannot be swapped.
constexpr const char* kFormerSuffix = ".vorher";

std::string Checksum(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The user's files of the backup besides the settings: name in the backup and the user's file.
std::vector<std::pair<CString, CString>> PlainFiles()
{
    return {{u"abbrev.csv", CLVPersistanceManager::AbbreviationsPath()},
            {u"Rabattgruppen.csv", COfferEvaluator::UserListPath()}};
}

// The masks of a print-layouts folder: "NAME.prx" and "LayoutParts/NAME.prx", relative to it.
std::vector<CString> MasksIn(const CString& folder)
{
    std::vector<CString> masks;
    for (const CString& sub : {CString(), CString(u"LayoutParts/")}) {
        std::error_code ec;
        for (fs::directory_iterator it((folder + sub).ToUtf8(), ec), end; !ec && it != end; it.increment(ec)) {
            const CString name = CString::FromUtf8(it->path().filename().string());
            if (it->is_regular_file(ec) && IsScrambledMaskPath(name))
                masks.push_back(sub + name);
        }
    }
    std::sort(masks.begin(), masks.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    return masks;
}

bool ReadFile(const CString& path, std::string& bytes, CString& why)
{
    if (const int err = AfxReadRegularFile(path.ToUtf8(), bytes, kMaxFileBytes)) {
        why = CString::Formatted(u"Die Datei %s kann nicht gelesen werden: %s", path,
                                 AfxFileErrorText(err, AfxFileAccess::Read));
        return false;
    }
    return true;
}

bool WriteFile(const CString& path, const std::string& bytes, CString& why)
{
    std::error_code ec;
    fs::create_directories(fs::path(path.ToUtf8()).parent_path(), ec);
    if (const int err = AfxReplaceFile(path.ToUtf8(), bytes)) {
        why = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden: %s", path, AfxFileErrorText(err));
        return false;
    }
    return true;
}

// The settings file's bounds, far above what a user's settings come to (a few hundred KB, some thousand entries):
// a file above them is refused before it is read.
constexpr std::size_t kMaxSettingsBytes = 4u * 1024u * 1024u;
constexpr std::size_t kMaxSettingsEntries = 50000;

// Keys and values of a settings text, counted by its lines without reading them.
std::size_t SettingsEntries(const std::string& text)
{
    std::size_t entries = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start && text[start] != ';' && text[start] != '#' && text[start] != '\r')
            ++entries;
        start = end + 1;
    }
    return entries;
}

bool SettingsWithinLimits(const std::string& text, const CString& what, CString& why)
{
    if (text.size() > kMaxSettingsBytes) {
        why = CString::Formatted(u"%s sind mit %s Bytes größer als erlaubt (höchstens %s Bytes, 4 MB).", what,
                                 CString::FromUtf8(std::to_string(text.size())),
                                 CString::FromUtf8(std::to_string(kMaxSettingsBytes)));
        return false;
    }
    const std::size_t entries = SettingsEntries(text);
    if (entries > kMaxSettingsEntries) {
        why = CString::Formatted(u"%s haben %s Schlüssel und Werte, mehr als erlaubt (höchstens %s).", what,
                                 CString::FromUtf8(std::to_string(entries)),
                                 CString::FromUtf8(std::to_string(kMaxSettingsEntries)));
        return false;
    }
    return true;
}

// A name the list may hold: one of the backup's own names, never a path out of the folder.
bool IsBackupName(const CString& name)
{
    if (name == kSettingsName)
        return true;
    for (const auto& [backupName, user] : PlainFiles())
        if (name == backupName)
            return true;
    const CString prefix = CString(kMaskFolder) + u"/";
    if (name.Left(prefix.GetLength()) != prefix)
        return false;
    CString rest = name.Mid(prefix.GetLength());
    if (rest.Left(12) == u"LayoutParts/")
        rest = rest.Mid(12);
    return !rest.IsEmpty() && rest.Find(u'/') < 0 && rest[0] != u'.' && IsScrambledMaskPath(rest);
}

// Whether path is a folder that holds a backup and nothing else (or stands empty), or nothing is there yet: the
// only kind of folder a new backup takes the place of. Else why names what stops it.
bool IsStandardsFolderOrAbsent(const std::string& path, CString& why)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) {
        why = CString::Formatted(u"%s ist kein Ordner; die Sicherung braucht einen eigenen Ordner.",
                                 CString::FromUtf8(path));
        return false;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string rel = fs::relative(it->path(), path, ec).generic_string();
        // The temporary of a write that was cut off ("abbrev.csv.~XXXXXX") belongs to the backup too.
        if (rel.size() > 8 && rel.compare(rel.size() - 8, 2, ".~") == 0)
            rel.erase(rel.size() - 8);
        const CString name = CString::FromUtf8(rel);
        const bool ours = it->is_symlink(ec) ? false
                          : it->is_directory(ec)
                              ? (name == kMaskFolder || name == CString(kMaskFolder) + u"/LayoutParts")
                              : (name == kListName || IsBackupName(name));
        if (!ours) {
            why = CString::Formatted(u"Der Ordner %s enthält mehr als eine Sicherung der Benutzerstandards (%s). "
                                     u"Die Sicherung ersetzt ihren Ordner als Ganzes: wählen Sie bitte einen "
                                     u"eigenen Ordner für sie.",
                                     CString::FromUtf8(path), name);
            return false;
        }
    }
    if (ec) {
        why = CString::Formatted(u"Der Ordner %s kann nicht gelesen werden: %s", CString::FromUtf8(path),
                                 AfxFileErrorText(ec.value(), AfxFileAccess::Read));
        return false;
    }
    return true;
}

// Removes a folder of a backup (never through a link).
void RemoveStandardsFolder(const std::string& path)
{
    const int parent = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        AfxRemoveTreeAt(parent, fs::path(path).filename().string());
        ::close(parent);
    }
}

// Whether the user's file at path could be written: 0, or the cause as an error number. A missing folder counts
// as one that can be made where its nearest existing folder may be written.
int StandardsTargetError(const CString& path)
{
    std::string target = path.ToUtf8();
    if (const int err = AfxCheckReplaceable(target); err != 0 && err != ENOENT)
        return err;
    fs::path folder = fs::path(target).parent_path();
    std::error_code ec;
    while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.parent_path())
        folder = folder.parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return ENOTDIR;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The print-layouts folder that the settings text names (its "Settings" key's "PrintLayoutsPath"), as
// LvPrintLayoutsFolder gives it once those settings are in place: read from the text, before they are.
CString StandardsMasksFolderAfter(const std::string& settings)
{
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    CString folder;
    bool inSettings = false;
    std::istringstream in(settings);
    std::string line;
    const std::string name = "\"printlayoutspath\"=sz:\"";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            const std::string path = lower(line);
            const std::size_t slash = path.find('\\');
            inSettings = slash != std::string::npos && path.find('\\', slash + 1) == std::string::npos &&
                         path.compare(slash, std::string::npos, "\\settings]") == 0;
            continue;
        }
        if (!inSettings || lower(line.substr(0, name.size())) != name || line.size() < name.size() + 1 ||
            line.back() != '"')
            continue;
        std::string value;
        for (std::size_t i = name.size(); i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size())
                ++i;
            value += line[i];
        }
        folder = CString::FromUtf8(value);
    }
    if (folder.IsEmpty())
        folder = PathJoin(LvShell().GetProgramFolder(), u"PrintLayouts");
    if (folder.Right(1) != u"/")
        folder += u"/";
    return folder;
}

CString StandardsJoined(const std::vector<CString>& names)
{
    CString text;
    for (const CString& name : names)
        text += (text.IsEmpty() ? CString() : CString(u", ")) + name;
    return text;
}

} // namespace

bool Save(const CString& folder, std::vector<CString>& saved, CString& why)
{
    saved.clear();
    std::map<CString, std::string> files; // name in the backup -> bytes
    std::string settings;
    if (!CRegistry::ExportTree(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), settings)) {
        why = u"Es sind keine Einstellungen gespeichert.";
        return false;
    }
    // A backup that could not be restored is no backup.
    if (!SettingsWithinLimits(settings, u"Die Einstellungen des Programms", why))
        return false;
    files[kSettingsName] = settings;
    for (const auto& [name, user] : PlainFiles()) {
        if (!PathExists(user))
            continue;
        if (!ReadFile(user, files[name], why))
            return false;
    }
    // The masks the user changed: those of his own print-layouts folder that the program does not ship as they are.
    const CString masks = LvPrintLayoutsFolder();
    const CString shipped = PathJoin(LvShell().GetProgramFolder(), u"PrintLayouts") + u"/";
    if (!CDirPath::IsEqual(masks, shipped)) {
        for (const CString& mask : MasksIn(masks)) {
            std::string bytes;
            if (!ReadFile(masks + mask, bytes, why))
                return false;
            std::string original;
            CString ignored;
            if (PathExists(shipped + mask) && ReadFile(shipped + mask, original, ignored) && original == bytes)
                continue;
            files[CString(kMaskFolder) + u"/" + mask] = std::move(bytes);
        }
    }
    // The backup's folder is the backup's own: the new one is made whole beside it and then takes its place in one
    // step, so that a save cut off anywhere leaves the former backup or the new one, never a mix of both.
    std::string target = folder.ToUtf8();
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (!IsStandardsFolderOrAbsent(target, why))
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    std::string temp;
    const int held = AfxMakeTempFolderBeside(target, temp);
    if (held < 0) {
        why = CString::Formatted(u"Neben dem Ordner %s kann keine Sicherung angelegt werden: %s", folder,
                                 AfxFileErrorText(errno ? errno : EIO));
        return false;
    }
    const auto fail = [&](const CString& cause) {
        RemoveStandardsFolder(temp);
        ::close(held);
        why = cause;
        return false;
    };
    // The list last: a backup that was not written whole has none that fits it.
    std::string list = std::string(kListHead) + "\n";
    CString cause;
    for (const auto& [name, bytes] : files) {
        if (!WriteFile(PathJoin(CString::FromUtf8(temp), name), bytes, cause))
            return fail(cause);
        list += Checksum(bytes) + " " + std::to_string(bytes.size()) + " " + name.ToUtf8() + "\n";
    }
    if (!WriteFile(PathJoin(CString::FromUtf8(temp), kListName), list, cause))
        return fail(cause);
    AfxSyncFolderOf(temp + "/" + CString(kListName).ToUtf8());
    struct stat st
    {
    };
    const bool existed = ::lstat(target.c_str(), &st) == 0;
    if (existed && st.st_uid == ::geteuid())
        ::fchmod(held, st.st_mode & 07777);
    bool swapped = existed ? AfxExchange(temp, target) : AfxRenameNoReplace(temp, target);
    std::string former = temp; // where the former backup stands once the new one is in place
    if (!swapped && existed && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system that cannot swap two folders (a network share): the former backup steps aside to the name
        // a restore also looks at, then the new one takes its place. A save cut off between the two leaves the
        // former backup there.
        former = target + kFormerSuffix;
        CString ignored;
        if (IsStandardsFolderOrAbsent(former, ignored))
            RemoveStandardsFolder(former);
        swapped = AfxRenameNoReplace(target, former) && AfxRenameNoReplace(temp, target);
    }
    if (!swapped)
        return fail(CString::Formatted(u"Die Sicherung kann nicht an die Stelle des Ordners %s treten: %s", folder,
                                       AfxFileErrorText(errno ? errno : EIO)));
    AfxSyncFolderOf(target);
    if (existed) {
        RemoveStandardsFolder(former);
    } else {
        // The former backup a cut-off save left aside is older than the one now in place.
        const std::string aside = target + kFormerSuffix;
        struct stat asideStat
        {
        };
        CString ignored;
        if (::lstat(aside.c_str(), &asideStat) == 0 && IsStandardsFolderOrAbsent(aside, ignored))
            RemoveStandardsFolder(aside);
    }
    ::close(held);
    for (const auto& [name, bytes] : files)
        saved.push_back(name);
    return true;
}

bool Restore(const CString& folder, std::vector<CString>& restored, CString& why)
{
    restored.clear();
    const CString listPath = PathJoin(folder, kListName);
    // A save cut off while the former backup stood aside: that one is the backup.
    std::string base = folder.ToUtf8();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const CString formerFolder = CString::FromUtf8(base + kFormerSuffix);
    if (!PathExists(listPath) && PathExists(PathJoin(formerFolder, kListName)))
        return Restore(formerFolder, restored, why);
    std::string list;
    if (!PathExists(listPath) || AfxReadRegularFile(listPath.ToUtf8(), list, kMaxListBytes) != 0) {
        why = CString::Formatted(u"Im Ordner %s ist keine Sicherung der Benutzerstandards.", folder);
        return false;
    }
    const CString damaged =
        CString::Formatted(u"Die Sicherung im Ordner %s ist beschädigt (%%s). Es wurde nichts wiederhergestellt.", folder);
    // Every file is read and checked before anything of the user's is changed.
    std::map<CString, std::string> files;
    std::istringstream in(list);
    std::string line;
    if (!std::getline(in, line) || line != kListHead) {
        why = CString::Formatted(damaged, kListName);
        return false;
    }
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream row(line);
        std::string sum, name;
        std::size_t size = 0;
        row >> sum >> size;
        std::getline(row >> std::ws, name);
        const CString backupName = CString::FromUtf8(name);
        if (!row || !IsBackupName(backupName) || files.count(backupName)) {
            why = CString::Formatted(damaged, kListName);
            return false;
        }
        std::string bytes;
        CString ignored;
        if (backupName == kSettingsName) {
            // Its size and number of entries are checked before it is read any further.
            const CString what = CString::Formatted(u"Die Einstellungen der Sicherung (%s)", kSettingsName);
            if (size > kMaxSettingsBytes) {
                why = CString::Formatted(u"Die Einstellungen der Sicherung (%s) sind mit %s Bytes größer als erlaubt "
                                         u"(höchstens %s Bytes, 4 MB). Es wurde nichts wiederhergestellt.",
                                         kSettingsName, CString::FromUtf8(std::to_string(size)),
                                         CString::FromUtf8(std::to_string(kMaxSettingsBytes)));
                return false;
            }
            const int err = AfxReadRegularFile(PathJoin(folder, backupName).ToUtf8(), bytes, kMaxSettingsBytes);
            if (err == EFBIG) {
                why = CString::Formatted(u"Die Einstellungen der Sicherung (%s) sind größer als erlaubt (höchstens "
                                         u"%s Bytes, 4 MB). Es wurde nichts wiederhergestellt.",
                                         kSettingsName, CString::FromUtf8(std::to_string(kMaxSettingsBytes)));
                return false;
            }
            if (err == 0 && bytes.size() == size && !SettingsWithinLimits(bytes, what, why)) {
                why += u" Es wurde nichts wiederhergestellt.";
                return false;
            }
            if (err != 0)
                bytes.clear();
        } else if (!ReadFile(PathJoin(folder, backupName), bytes, ignored)) {
            bytes.clear();
        }
        if (bytes.size() != size || Checksum(bytes) != sum) {
            why = CString::Formatted(damaged, backupName);
            return false;
        }
        files[backupName] = std::move(bytes);
    }
    const auto settings = files.find(kSettingsName);
    if (settings == files.end()) {
        why = CString::Formatted(damaged, kSettingsName);
        return false;
    }
    for (const auto& [name, bytes] : files) {
        if (name.Left(CString(kMaskFolder).GetLength()) != kMaskFolder)
            continue;
        std::vector<CString> lines;
        CPrintMask mask;
        CString problem;
        if (!ReadPrintMaskLines(PathJoin(folder, name), lines, problem) || !ReadPrintMask(lines, mask, problem)) {
            why = CString::Formatted(damaged, name);
            return false;
        }
    }
    // Every place the backup goes to is checked before anything is changed: the settings' store, the user's files
    // and the masks in the print-layouts folder the restored settings name.
    const CString masks = StandardsMasksFolderAfter(settings->second);
    std::vector<std::pair<CString, CString>> targets = {
        {kSettingsName, CRegistry::StoreFile(HKEY_CURRENT_USER)}};
    for (const auto& [name, user] : PlainFiles())
        if (files.count(name))
            targets.emplace_back(name, user);
    for (const auto& [name, bytes] : files)
        if (name.Left(CString(kMaskFolder).GetLength() + 1) == CString(kMaskFolder) + u"/")
            targets.emplace_back(name, masks + name.Mid(CString(kMaskFolder).GetLength() + 1));
    for (const auto& [name, target] : targets) {
        if (const int err = StandardsTargetError(target)) {
            why = CString::Formatted(u"%s kann nicht wiederhergestellt werden: %s lässt sich nicht schreiben (%s). "
                                     u"Es wurde nichts wiederhergestellt.",
                                     name, target, AfxReplaceRefusalText(target.ToUtf8(), err));
            return false;
        }
    }
    // What fails after this (a full disk) says what was restored by then and what was not.
    const auto partly = [&](const CString& cause, const CString& failed) {
        std::vector<CString> left;
        bool after = false;
        for (const auto& [name, target] : targets) {
            after = after || name == failed;
            if (after)
                left.push_back(name);
        }
        why = cause + u"\n" +
              CString::Formatted(u"Wiederhergestellt wurden bereits: %s. Nicht wiederhergestellt: %s.",
                                 StandardsJoined(restored), StandardsJoined(left));
        return false;
    };
    // The settings in one change; this run's instance mark stays this run's.
    const CString key = LvShell().GetRegistryKey();
    DWORD pid = 0;
    const bool hasPid = CRegistry::ReadDword(HKEY_CURRENT_USER, key + u"\\Settings", u"MyPID", pid);
    CString problem;
    if (!CRegistry::ImportTree(HKEY_CURRENT_USER, key, settings->second, problem)) {
        why = CString::Formatted(damaged, CString(kSettingsName) + u": " + problem);
        return false;
    }
    if (hasPid)
        CRegistry::WriteDword(HKEY_CURRENT_USER, key + u"\\Settings", u"MyPID", pid);
    else
        CRegistry::DeleteValue(HKEY_CURRENT_USER, key + u"\\Settings", u"MyPID");
    restored.push_back(kSettingsName);
    // The files, and the masks into the print-layouts folder of the restored settings.
    for (std::size_t i = 1; i < targets.size(); ++i) {
        const auto& [name, target] = targets[i];
        CString cause;
        if (!WriteFile(target, files[name], cause))
            return partly(cause, name);
        restored.push_back(name);
    }
    return true;
}

} // namespace UserStandards
