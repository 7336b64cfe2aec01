// The suite's own product installer on the installation medium ("Setup" in the product folder; the build makes it
// as ProductSetup, and it calls itself Setup wherever it runs). The setup program starts it without a shell with
// its parameter text as one argument, the double quotes in it:
//   /z"[debug;]silent;TargetDir:<folder>[;<parameters>][;SelectedFeatures:<list file>]"[ /L<language id>]
// It copies the chosen features' files from "Files/<feature>/" beside it into the target folder and records the
// installation with it (docs/installation.md). Exit status 0 when installed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "afx/CString.h"
#include "korvane/Korvane.h"
#include "setup/TargetFolder.h"
#include "updater/InstallJournal.h"
#include "win32/DesktopExec.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

extern "C" {
void* IUParseFile(const char16_t* path);
void IUDestroyParsedInfo(void* parsed);
int IUGetAttribute(void* parsed, const char16_t* nodeType, const char16_t* nodeName, const char16_t* attribute,
                   char16_t* out, int size);
}

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "Setup: %s\n", message.c_str());
    return 1;
}

// What to do when the medium is not whole.
const char* const kMediumAdvice =
    "Erzeugen Sie das Installationsmedium neu (im Quellbaum: \"cmake --build build --target medium\", das Medium "
    "liegt dann in build/medium) und starten Sie das Setup aus dessen Ordner \"Setup\".";

CString Attribute(void* parsed, const char16_t* type, const char16_t* name, const char16_t* attribute)
{
    std::vector<char16_t> buffer(4097, 0);
    if (!IUGetAttribute(parsed, type, name, attribute, buffer.data(), 4097))
        return CString();
    return CString(buffer.data());
}

std::string ProblemText(const TargetFolderProblem& p)
{
    switch (p.kind) {
    case TargetFolderProblem::OthersMayWrite:
        return "Der Ordner '" + p.path +
               "' gehört nicht root oder kann von anderen Benutzern geändert werden; als root installiert das "
               "Setup nur in Ordner, die nur root ändern kann. Wählen Sie einen anderen Zielordner (etwa "
               "/opt/tenvaro) oder entziehen Sie den anderen Benutzern das Schreibrecht (chmod go-w).";
    case TargetFolderProblem::Link:
        return "'" + p.path +
               "' ist ein Verweis (symbolischer Link) auf einen anderen Ordner; das Setup schreibt nicht durch "
               "Verweise. Entfernen Sie den Verweis oder wählen Sie einen anderen Zielordner.";
    case TargetFolderProblem::NoFolder:
        return "'" + p.path + "' ist kein Ordner. Entfernen Sie die Datei oder wählen Sie einen anderen Zielordner.";
    case TargetFolderProblem::None: break;
    }
    return std::string();
}

// The installation folder, written one folder at a time: each folder is opened from the one above it without
// following a link (and made where it is missing). Every file of the installation is first written into a
// staging folder of the target; once a journal (the update manager's, see updater/InstallJournal.h) names every
// file, where the replaced one is kept and the record the installation writes, the files are renamed into place
// and the record written. A setup cut off at any step (killed, power cut) is rolled back by the next start of the
// installation's programs or the next setup, so the tree is wholly old or wholly new and its record says which.
// Nothing is written through a link, whatever someone plants in the tree meanwhile.
class CTargetTree
{
public:
    ~CTargetTree()
    {
        if (!m_committed)
            RollBack();
        if (m_stage >= 0)
            ::close(m_stage);
        for (auto& [rel, fd] : m_fds)
            ::close(fd);
    }

    bool Open(const std::string& target, std::string& error)
    {
        std::error_code ec;
        fs::create_directories(target, ec);
        const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = "Der Zielordner '" + target + "' kann nicht angelegt oder geöffnet werden: " +
                    AfxFileErrorText(errno).ToUtf8();
            return false;
        }
        m_fds[std::string()] = fd;
        if (const TargetFolderProblem p = CheckOpenTargetFolder(fd, ::geteuid()); p.kind != TargetFolderProblem::None) {
            error = ProblemText(p);
            return false;
        }
        m_target = target;
        return true;
    }

    // The folder rel (relative to the target), opened; -1 after setting error.
    int Folder(const fs::path& rel, std::string& error)
    {
        const std::string key = rel.generic_string();
        if (auto it = m_fds.find(key); it != m_fds.end())
            return it->second;
        const int parent = Folder(rel.parent_path(), error);
        if (parent < 0)
            return -1;
        const std::string name = rel.filename().string();
        if (name.empty() || name == "." || name == "..") {
            error = "'" + (fs::path(m_target) / rel).string() + "' ist kein gültiger Ordnername.";
            return -1;
        }
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "Der Ordner '" + (fs::path(m_target) / rel).string() +
                    "' kann nicht angelegt werden: " + AfxFileErrorText(errno).ToUtf8();
            return -1;
        }
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st
        {
        };
        if (fd < 0) {
            const bool link = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            error = ProblemText({link ? TargetFolderProblem::Link : TargetFolderProblem::NoFolder,
                                 (fs::path(m_target) / rel).string()});
            return -1;
        }
        // Below a target that only root may change, a folder that another user may change is refused too.
        if (::geteuid() == 0 && ::fstat(fd, &st) == 0 && (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)))) {
            ::close(fd);
            error = ProblemText({TargetFolderProblem::OthersMayWrite, (fs::path(m_target) / rel).string()});
            return -1;
        }
        m_fds[key] = fd;
        return fd;
    }

    // Makes the staging folder ".ambrel-XXXXXX" in the target, named in the journal before it exists.
    bool BeginStaging(std::string& error)
    {
        if (!m_journal.isOpen()) {
            CString why;
            if (!m_journal.open(why)) {
                error = why.ToUtf8();
                return false;
            }
        }
        static std::mt19937_64 random{std::random_device{}()};
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 32 && m_stage < 0; ++attempt) {
            std::string name = ".ambrel-";
            for (int i = 0; i < 6; ++i)
                name += letters[random() % (sizeof letters - 1)];
            const std::string path = (fs::path(m_target) / name).string();
            if (!m_journal.addFolder(path))
                break;
            if (::mkdirat(m_fds[std::string()], name.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                break;
            }
            m_stage = ::openat(m_fds[std::string()], name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            m_stagePath = path;
        }
        if (m_stage < 0) {
            error = "Im Zielordner '" + m_target +
                    "' kann nicht geschrieben werden: " + AfxFileErrorText(errno).ToUtf8();
            return false;
        }
        return true;
    }

    // Stages the file rel with the bytes and mode; it goes into place with Commit.
    bool WriteFile(const fs::path& rel, const std::string& bytes, mode_t mode, std::string& error)
    {
        return Stage(rel, error, [&](const std::string& staged) {
            const int fd =
                ::openat(m_stage, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return errno;
            int err = 0;
            if (::fchmod(fd, mode) != 0 || !AfxWriteAll(fd, bytes.data(), bytes.size()) || !AfxSync(fd))
                err = errno ? errno : EIO;
            ::close(fd);
            return err;
        });
    }

    // Stages rel as a link to linkTarget (a link of the tree stays a link).
    bool WriteLink(const fs::path& rel, const fs::path& linkTarget, std::string& error)
    {
        return Stage(rel, error, [&](const std::string& staged) {
            return ::symlinkat(linkTarget.c_str(), m_stage, staged.c_str()) == 0 ? 0 : errno;
        });
    }

    // Takes the file rel out of the installation with Commit (kept in the staging folder until the end, put back
    // when the setup fails); removed is set when there is one. A folder of that name is left alone.
    bool RemoveFile(const fs::path& rel, bool& removed, std::string& error)
    {
        removed = false;
        const int dir = Folder(rel.parent_path(), error);
        if (dir < 0)
            return false;
        struct stat st
        {
        };
        if (::fstatat(dir, rel.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            return true;
        if (m_stage < 0 && !BeginStaging(error))
            return false;
        Staged f;
        const std::string staged = std::to_string(m_staged.size());
        // Its staged copy is never made: the commit only moves the file aside.
        f.file = JournalFile{m_stagePath + "/" + staged, (fs::path(m_target) / rel).string(),
                             m_stagePath + "/.old-" + staged, false};
        f.dir = dir;
        f.name = rel.filename().string();
        f.staged = staged;
        f.remove = true;
        m_staged.push_back(f);
        removed = true;
        return true;
    }

    // The bytes of an existing regular file below the target (never through a link); empty when there is none.
    std::string ReadFile(const fs::path& rel)
    {
        std::string error;
        const int dir = Folder(rel.parent_path(), error);
        if (dir < 0)
            return std::string();
        const int fd = ::openat(dir, rel.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::string();
        std::string bytes;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && bytes.size() < (16u << 20))
            bytes.append(buf, static_cast<size_t>(n));
        ::close(fd);
        return bytes;
    }

    // A value of the installation record, written once every file is in place.
    void SetRecord(const CString& key, const CString& name, const CString& value)
    {
        for (const CString& k : {PathFolderOfKey(key), key})
            if (!k.IsEmpty() && !CRegistry::KeyExists(HKEY_LOCAL_MACHINE, k) &&
                std::find(m_newKeys.begin(), m_newKeys.end(), k) == m_newKeys.end())
                m_newKeys.push_back(k);
        JournalRecord r{key, name, value, false, CString()};
        r.hadOld = CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, name, r.oldValue);
        m_records.push_back(r);
    }

    // Renames every staged file into place (the replaced ones kept in the staging folder), then writes the
    // record; the journal names all of it first. A failure puts everything back.
    bool Commit(std::string& error)
    {
        for (Staged& f : m_staged) {
            struct stat st
            {
            };
            f.file.hadTarget = ::fstatat(f.dir, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (f.file.hadTarget && S_ISDIR(st.st_mode)) {
                error = "'" + f.file.target + "' ist ein Ordner, wo das Produkt eine Datei hat; entfernen Sie ihn und "
                        "starten Sie das Setup erneut.";
                return false;
            }
            // What earlier setups killed while writing this file left beside it goes.
            AfxRemoveDeadTempsAt(f.dir, "." + f.name);
        }
        std::vector<JournalFile> files;
        for (const Staged& f : m_staged)
            files.push_back(f.file);
        if (!m_journal.prepare(files, m_records, m_newKeys)) {
            error = m_journal.writeErrorText(errno).ToUtf8();
            return false;
        }
        m_prepared = true;
        for (const Staged& f : m_staged) {
            int err = 0;
            const std::string backup = fs::path(f.file.backup).filename().string();
            if (f.file.hadTarget && (AfxFileStepFails(AfxFileStep::Rename) ||
                                     ::renameat(f.dir, f.name.c_str(), m_stage, backup.c_str()) != 0))
                err = errno;
            if (err == 0 && !f.remove &&
                (AfxFileStepFails(AfxFileStep::Rename) ||
                 ::renameat(m_stage, f.staged.c_str(), f.dir, f.name.c_str()) != 0))
                err = errno;
            if (err != 0) {
                error = "'" + f.file.target + "' kann nicht geschrieben werden: " + AfxFileErrorText(err).ToUtf8();
                RollBack();
                return false;
            }
        }
        for (auto& [rel, fd] : m_fds)
            ::fsync(fd);
        m_recordsWritten = true;
        for (const JournalRecord& r : m_records) {
            if (!CRegistry::CreateKey(HKEY_LOCAL_MACHINE, r.key) ||
                !CRegistry::WriteString(HKEY_LOCAL_MACHINE, r.key, r.name, r.value)) {
                error = "Der Eintrag der Installation kann nicht geschrieben werden.";
                RollBack();
                return false;
            }
        }
        m_journal.commit();
        m_committed = true;
        RemoveStaging();
        m_journal.discard();
        return true;
    }

private:
    struct Staged
    {
        JournalFile file;
        int dir = -1;       // the folder the file goes into
        std::string name;   // its name there
        std::string staged; // its name in the staging folder
        bool remove = false; // taken out of the installation, nothing put in its place
    };

    static CString PathFolderOfKey(const CString& key)
    {
        const int cut = key.ReverseFind(u'\\');
        return cut <= 0 ? CString() : key.Left(cut);
    }

    template <class Make> bool Stage(const fs::path& rel, std::string& error, Make make)
    {
        const int dir = Folder(rel.parent_path(), error);
        if (dir < 0 || (m_stage < 0 && !BeginStaging(error)))
            return false;
        const std::string shown = (fs::path(m_target) / rel).string();
        const std::string staged = std::to_string(m_staged.size());
        const int err = make(staged);
        if (err != 0) {
            ::unlinkat(m_stage, staged.c_str(), 0);
            error = "'" + shown + "' kann nicht geschrieben werden: " + AfxFileErrorText(err).ToUtf8();
            return false;
        }
        Staged f;
        f.file = JournalFile{m_stagePath + "/" + staged, shown, m_stagePath + "/.old-" + staged, false};
        f.dir = dir;
        f.name = rel.filename().string();
        f.staged = staged;
        m_staged.push_back(f);
        return true;
    }

    void RollBack()
    {
        if (m_prepared) {
            std::vector<JournalFile> files;
            for (const Staged& f : m_staged)
                files.push_back(f.file);
            RollBackJournalFiles(files);
        }
        if (m_recordsWritten)
            RestoreJournalRecords(m_records, m_newKeys);
        m_prepared = m_recordsWritten = false;
        RemoveStaging();
        m_journal.discard();
    }

    void RemoveStaging()
    {
        if (m_stagePath.empty())
            return;
        std::error_code ec;
        fs::remove_all(m_stagePath, ec);
        m_stagePath.clear();
    }

    std::string m_target;
    std::map<std::string, int> m_fds;
    CInstallJournal m_journal;
    int m_stage = -1;
    std::string m_stagePath;
    std::vector<Staged> m_staged;
    std::vector<JournalRecord> m_records;
    std::vector<CString> m_newKeys;
    bool m_prepared = false;
    bool m_recordsWritten = false;
    bool m_committed = false;
};

// A desktop entry of the tree names its program by the folder it was staged in: point it at the target.
std::string RetargetDesktopEntry(const std::string& text, const std::string& appFolder)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind("Exec=", 0) == 0) {
            // The arguments after the program stay as they are: " %f" in the tree's entry.
            std::string rest;
            const std::string program = DesktopExecProgramOf(line.substr(5), &rest);
            const std::string name = program.substr(program.find_last_of('/') + 1);
            line = "Exec=" + DesktopExecProgram(appFolder + "/" + name) + rest;
        }
        out += line;
        if (end == std::string::npos)
            break;
        out += "\n";
        pos = end + 1;
    }
    return out;
}

// A folder's name for a message: the bytes that are no UTF-8 read as Latin-1, so the message itself is UTF-8.
std::string ShownAsLatin1(const std::string& name)
{
    std::u16string text = AfxFileNameToString(name).str();
    for (char16_t& c : text)
        if (c >= 0xDC80 && c <= 0xDCFF)
            c = static_cast<char16_t>(c - 0xDC80 + 0x80);
    return CString(text.c_str()).ToUtf8();
}

} // namespace

// The usage as it is typed into a shell: the single quotes keep the double quotes, which belong to the parameter.
const char* const kSetupUsage =
    "Aufruf: Setup '/z\"[debug;]silent;TargetDir:ORDNER[;PARAMETER][;SelectedFeatures:LISTE]\"' [/LSPRACHE]\n"
    "  Installiert die gewählten Features des Installationsmediums in den Ordner ORDNER (absolut) und\n"
    "  vermerkt die Installation dort. Das Setup-Programm Ambrel startet es; ein eigener Aufruf ist nicht\n"
    "  nötig. Die doppelten Anführungszeichen gehören zum Parameter: in einer Shell steht er in einfachen.\n"
    "  SelectedFeatures:LISTE  eine Datei mit den Features, eines je Zeile (sonst die festen und die\n"
    "                          vorgewählten)\n"
    "  --help, -h, /?          dieser Text\n"
    "Exit-Status: 0 installiert, 1 nicht installiert (der Grund steht auf der Standardfehlerausgabe),\n"
    "2 falscher Aufruf\n";

// A call this program does not understand: named, with the usage, status 2.
static int Refuse(const std::string& what)
{
    std::fprintf(stderr, "Setup: %s\n%s", what.c_str(), kSetupUsage);
    return 2;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "/?") == 0) {
            std::fputs(kSetupUsage, stdout);
            return 0;
        }
    if (argc < 2)
        return Refuse("Es fehlen die Parameter (erwartet: '/z\"silent;TargetDir:<Ordner>...\"'). Das Produkt wird "
                      "mit dem Setup-Programm Ambrel installiert, nicht durch einen eigenen Aufruf dieses Programms.");
    // The parameter text and a language: anything else that looks like an option or switch is named.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool option = word.size() > 1 && (word[0] == '-' || word[0] == '/');
        const bool known = word.rfind("/z\"", 0) == 0 || (i > 1 && word.rfind("/L", 0) == 0);
        // The parameter typed into a shell without single quotes around it: the shell took its double quotes.
        if (option && !known && word.rfind("/z", 0) == 0)
            return Refuse("Dem Parameter '" + word + "' fehlen seine doppelten Anführungszeichen (/z\"...\"); in einer "
                          "Shell steht er in einfachen: '/z\"silent;TargetDir:<Ordner>\"'.");
        if (option && !known)
            return Refuse("unbekannte Option '" + word + "'");
    }
    const std::string params = argv[1];
    size_t open = params.find("/z\"");
    size_t close = open == std::string::npos ? std::string::npos : params.find('"', open + 3);
    if (close == std::string::npos)
        return Fail("Den Parametern fehlt /z\"...\". Das Produkt wird mit dem Setup-Programm Ambrel installiert.");
    std::string targetDir;
    std::string listFile;
    std::string text = params.substr(open + 3, close - open - 3);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t semi = text.find(';', pos);
        std::string entry = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        if (entry.rfind("TargetDir:", 0) == 0)
            targetDir = entry.substr(10);
        else if (entry.rfind("SelectedFeatures:", 0) == 0)
            listFile = entry.substr(17);
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    while (targetDir.size() > 1 && targetDir.back() == '/')
        targetDir.pop_back();
    if (targetDir.empty())
        return Fail("Es ist kein Zielordner angegeben (TargetDir:<Ordner>).");
    if (targetDir[0] != '/')
        return Fail("Der Zielordner \"" + targetDir + "\" ist kein absoluter Pfad; geben Sie ihn mit \"/\" am "
                    "Anfang an.");
    if (targetDir.find_first_of("\r\n") != std::string::npos)
        return Fail("Der Zielordner enthält einen Zeilenumbruch; wählen Sie einen anderen.");

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path folder = self.parent_path();
    const std::string iniPath = (folder / "Setup.ini").string();
    const CString ini = CString::FromUtf8(iniPath);
    TCHAR name[261] = {};
    GetPrivateProfileString(u"Startup", u"Product", u"", name, 260, ini.GetString());
    const CString product(name);
    if (product.IsEmpty())
        return Fail("Die Datei '" + iniPath + "' nennt kein Produkt (\"Product=\" im Abschnitt [Startup]). " +
                    kMediumAdvice);
    const std::string featureFile = (folder / (product.ToUtf8() + ".infx")).string();
    void* parsed = IUParseFile(CString::FromUtf8(featureFile).GetString());
    if (!parsed)
        return Fail("Die Feature-Datei '" + featureFile + "' fehlt oder kann nicht gelesen werden. " + kMediumAdvice);
    CString version = Attribute(parsed, u"INSTALLATION", nullptr, u"Version");
    const CString manufacturer = Attribute(parsed, u"INSTALLATION", nullptr, u"Manufacturer");
    const CString packageList = Attribute(parsed, u"FEATURE_PACKAGE", u"default", u"Feature");
    if (packageList.IsEmpty())
        return Fail("Die Feature-Datei '" + featureFile + "' ist leer oder unvollständig: Es fehlt die Liste der "
                    "Features (\"Feature=\" im Abschnitt [FEATURE_PACKAGE default]). " + kMediumAdvice);

    // The features to install: the list file, else each feature that is fixed or on by default.
    std::vector<std::string> chosen;
    if (!listFile.empty()) {
        std::ifstream in(listFile, std::ios::binary);
        if (!in)
            return Fail("Die Liste der gewählten Features '" + listFile + "' kann nicht gelesen werden. Starten "
                        "Sie das Setup erneut.");
        std::string line;
        while (std::getline(in, line) && chosen.size() < 1000) {
            size_t a = line.find('\'');
            size_t b = a == std::string::npos ? a : line.find('\'', a + 1);
            if (b != std::string::npos && b > a + 1)
                chosen.push_back(CString(AfxCp1252Decode(line.substr(a + 1, b - a - 1)).c_str()).ToUtf8());
        }
    } else {
        int start = 0;
        while (start >= 0) {
            CString entry = packageList.Tokenize(u";", start);
            if (start < 0 || entry.IsEmpty())
                break;
            int c1 = entry.Find(u':');
            int c2 = c1 < 0 ? -1 : entry.Find(u':', c1 + 1);
            CString fname = c1 < 0 ? entry : entry.Left(c1);
            bool def = c1 >= 0 && entry.Mid(c1 + 1, c2 < 0 ? -1 : c2 - c1 - 1) == u"1";
            bool fixed = c2 >= 0 && entry.Mid(c2 + 1) == u"1";
            if (def || fixed)
                chosen.push_back(fname.ToUtf8());
        }
    }
    // Every feature is checked before the first file is written.
    std::error_code ec;
    for (const std::string& feature : chosen) {
        if (feature.find('/') != std::string::npos || feature == "." || feature == "..")
            return Fail("Das Feature '" + feature + "' gibt es nicht. Starten Sie das Setup erneut.");
        if (!fs::is_directory(folder / "Files" / feature, ec))
            return Fail("Auf dem Installationsmedium fehlen die Dateien des Features '" + feature + "' (Ordner '" +
                        (folder / "Files" / feature).string() + "'). " + kMediumAdvice);
    }

    // The whole target is looked at before the first file goes in; the writing below checks each folder again
    // as it opens it.
    std::vector<std::string> below{"lib/tenvaro/machine/registry"};
    for (const std::string& feature : chosen) {
        const fs::path source = folder / "Files" / feature;
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                below.push_back(it->path().lexically_relative(source).generic_string());
        }
    }
    if (const TargetFolderProblem p = CheckTargetFolder(targetDir, below, ::geteuid());
        p.kind != TargetFolderProblem::None)
        return Fail(ProblemText(p));
    CTargetTree tree;
    std::string error;
    if (!tree.Open(targetDir, error))
        return Fail(error);
    const std::string appFolder = targetDir + "/lib/tenvaro";
    // The record's folder is made first: a link there is refused before any file of the product is written.
    const fs::path machineRel = "lib/tenvaro/machine";
    if (tree.Folder(machineRel / "registry", error) < 0)
        return Fail(error);
    // The record lives with the installation. An earlier setup or update of it that was cut off is rolled back
    // (or tidied) first.
    const std::string machine = appFolder + "/machine";
    SetMachineFolder(AfxFileNameToString(machine));
    std::vector<CString> recovered;
    RecoverUnfinishedInstallations(&recovered);
    for (const CString& r : recovered)
        std::fprintf(stderr, "Setup: unterbrochene Installation bereinigt (%s)\n", r.ToUtf8().c_str());
    // A desktop entry is UTF-8 text: it cannot name a folder whose name holds bytes of another encoding (menus
    // drop such an entry). The installation then has none, and an earlier setup's entry goes with the rest.
    const bool namedInUtf8 = !AfxHasForeignBytes(AfxFileNameToString(targetDir));
    std::vector<std::string> entriesLeftOut;
    bool entryRemoved = false;
    std::vector<std::pair<std::string, CString>> installed;
    for (const std::string& feature : chosen) {
        const fs::path source = folder / "Files" / feature;
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            // Lexically: a link in the tree is copied as the link it is, never followed.
            const fs::path relative = it->path().lexically_relative(source);
            if (it->is_symlink(ec)) {
                if (!tree.WriteLink(relative, fs::read_symlink(it->path(), ec), error))
                    return Fail(error);
                continue;
            }
            if (it->is_directory(ec)) {
                if (tree.Folder(relative, error) < 0)
                    return Fail(error);
                continue;
            }
            std::ifstream in(it->path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof())
                return Fail("Die Datei '" + it->path().string() + "' des Installationsmediums kann nicht gelesen "
                            "werden. " + kMediumAdvice);
            if (relative.extension() == ".desktop" && !namedInUtf8) {
                bool removed = false;
                if (!tree.RemoveFile(relative, removed, error))
                    return Fail(error);
                entryRemoved = entryRemoved || removed;
                entriesLeftOut.push_back(relative.generic_string());
                continue;
            }
            if (relative.extension() == ".desktop")
                bytes = RetargetDesktopEntry(bytes, appFolder);
            const auto perms = static_cast<mode_t>(fs::status(it->path(), ec).permissions()) & 0777;
            if (!tree.WriteFile(relative, bytes, perms, error))
                return Fail(error);
        }
        if (ec)
            return Fail("Die Dateien des Features '" + feature + "' können nicht gelesen werden (" + source.string() +
                        "): " + AfxFileErrorText(ec.value(), AfxFileAccess::Read).ToUtf8() + " " + kMediumAdvice);
        CString featureVersion = Attribute(parsed, u"FEATURE", CString::FromUtf8(feature).GetString(), u"Version");
        installed.emplace_back(feature, featureVersion.IsEmpty() ? version : featureVersion);
    }
    IUDestroyParsedInfo(parsed);

    // The record, with the installation (its folders were opened above without following a link).
    const CString key = u"Software\\Zanvik GmbH\\Installations\\" + product;
    tree.SetRecord(key, u"Version", version);
    tree.SetRecord(key, u"TargetDir", AfxFileNameToString(targetDir));
    tree.SetRecord(key, u"Manufacturer", manufacturer);
    std::set<std::string> logged;
    const fs::path logRel = machineRel / (product.ToUtf8() + ".log");
    {
        const std::string previous = tree.ReadFile(logRel);
        size_t at = 0;
        while (at < previous.size()) {
            size_t eol = previous.find('\n', at);
            const std::string line = previous.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
            size_t a = line.find("<FEATURE>");
            size_t b = line.find("</FEATURE>");
            if (a != std::string::npos && b != std::string::npos && b > a + 9)
                logged.insert(line.substr(a + 9, b - a - 9));
            if (eol == std::string::npos)
                break;
            at = eol + 1;
        }
    }
    for (const auto& [feature, featureVersion] : installed) {
        tree.SetRecord(key + u"\\Features\\" + CString::FromUtf8(feature), u"Version", featureVersion);
        logged.insert(AfxCp1252Encode(CString::FromUtf8(feature).GetString()));
    }
    std::string log;
    for (const std::string& f : logged)
        log += "<FEATURE>" + f + "</FEATURE>\r\n";
    if (!tree.WriteFile(logRel, log, 0644, error) || !tree.Commit(error))
        return Fail("Die Installation in '" + targetDir + "' kann nicht abgeschlossen werden: " + error +
                    " Der vorige Stand ist wiederhergestellt. Prüfen Sie, ob Sie in den Zielordner schreiben dürfen, "
                    "und starten Sie das Setup erneut.");
    if (!entriesLeftOut.empty()) {
        std::string entries;
        for (const std::string& e : entriesLeftOut)
            entries += (entries.empty() ? "" : ", ") + e;
        std::fprintf(stderr,
                     "Setup: Der Name des Zielordners '%s' ist nicht in UTF-8 kodiert (hier als Latin-1 gelesen); "
                     "ein Menüeintrag muss UTF-8 sein und kann ihn nicht nennen, daher ist %s ohne Menüeintrag "
                     "(%s) installiert%s. Starten Sie das Programm mit bin/tenvaro im Zielordner.\n",
                     ShownAsLatin1(targetDir).c_str(), product.ToUtf8().c_str(), entries.c_str(),
                     entryRemoved ? " und der Menüeintrag der vorigen Installation entfernt" : "");
    }
    std::printf("Setup: %s %s ist in %s installiert.\n", product.ToUtf8().c_str(), version.ToUtf8().c_str(),
                targetDir.c_str());
    return 0;
}
