// Saving and restoring the user standards.
#include "lv/app/UserStandards.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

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
        why = CString::Formatted(u"Die Datei %s kann nicht gelesen werden: %s", path, AfxFileErrorText(err));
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
    // The list last: a backup that was not written whole has none that fits it.
    std::string list = std::string(kListHead) + "\n";
    for (const auto& [name, bytes] : files) {
        if (!WriteFile(PathJoin(folder, name), bytes, why))
            return false;
        list += Checksum(bytes) + " " + std::to_string(bytes.size()) + " " + name.ToUtf8() + "\n";
        saved.push_back(name);
    }
    return WriteFile(PathJoin(folder, kListName), list, why);
}

bool Restore(const CString& folder, std::vector<CString>& restored, CString& why)
{
    restored.clear();
    const CString listPath = PathJoin(folder, kListName);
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
        if (!ReadFile(PathJoin(folder, backupName), bytes, ignored) || bytes.size() != size || Checksum(bytes) != sum) {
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
    for (const auto& [name, user] : PlainFiles()) {
        const auto file = files.find(name);
        if (file == files.end())
            continue;
        if (!WriteFile(user, file->second, why))
            return false;
        restored.push_back(name);
    }
    // The masks go into the print-layouts folder of the restored settings.
    const CString masks = LvPrintLayoutsFolder();
    for (const auto& [name, bytes] : files) {
        if (name.Left(CString(kMaskFolder).GetLength() + 1) != CString(kMaskFolder) + u"/")
            continue;
        if (!WriteFile(masks + name.Mid(CString(kMaskFolder).GetLength() + 1), bytes, why))
            return false;
        restored.push_back(name);
    }
    return true;
}

} // namespace UserStandards
