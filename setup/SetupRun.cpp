// The installation run: checks, registry records, command lines and the worker that runs the installers.
#include "setup/SetupRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/StringFormat.h"
#include "hollix/LocalizedNames.h"
#include "hollix/Translation.h"
#include "setup/MapStringToStringNoCase.h"
#include "setup/SetupSequence.h"
#include "setup/TargetFolder.h"
#include "win32/DesktopExec.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

// The process environment, handed unchanged to each installer that RunInstaller starts with
// posix_spawn.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Strips trailing slashes but never shortens below one character, so "/opt/x//" becomes "/opt/x"
// and a lone "/" stays "/".
CString WithoutSlash(CString folder)
{
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

// Returns TMPDIR when it is set and non-empty, otherwise "/tmp". No trailing slash is added, so
// callers append "/" themselves.
CString TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return AfxFileNameToString(tmp && *tmp ? tmp : "/tmp");
}

// Waits in steps while the condition holds; ends early at the stop request. false when stopped.
template <class Cond> bool WaitWhile(const std::atomic<bool>& stop, int stepMs, Cond cond)
{
    // The condition is tested before the stop flag, so a condition that is already false returns
    // true at once, even when a stop was requested. A stop is noticed within about one step.
    while (cond()) {
        if (stop.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// The Windows language identifier of an interface language.
unsigned LanguageId(const CString& code)
{
    // Matching ignores case. An unknown code gives 0, which BuildCommandLines treats as no
    // language and skips.
    static const struct
    {
        const char16_t* code;
        unsigned id;
    } ids[] = {{u"DE", 0x407}, {u"EN", 0x409}, {u"FR", 0x40C}, {u"IT", 0x410},
               {u"NL", 0x413}, {u"RU", 0x419}, {u"TR", 0x41F}, {u"PL", 0x415}};
    for (const auto& e : ids) {
        if (code.CompareNoCase(e.code) == 0)
            return e.id;
    }
    return 0;
}

} // namespace

// A function-local static: one instance per process, built on the first call.
SetupRun& SetupRun::Get()
{
    static SetupRun run;
    return run;
}

SetupRun::~SetupRun()
{
    // The stop request is set before joining so that a worker polling an installer in WaitWhile
    // leaves its wait. The feature lists are removed only after the worker can no longer pass them
    // on.
    state.stopRequest = true;
    Join();
    RemoveFeatureLists();
}

// Text goes inside the quoted /z"..." argument or names a feature list, so a double quote, CR, LF
// or NUL is refused. For example, "/opt/a\"b" is refused. Empty text passes.
bool SetupRun::IsSafeParameterText(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        char16_t c = text[i];
        if (c == u'"' || c == u'\n' || c == u'\r' || c == 0)
            return false;
    }
    return true;
}

CString SetupRun::FeatureListPath(const tProductInfo& product) const
{
    // Looked up by the product name in UTF-8. The result is empty when no list was written for the
    // product, either because no feature was chosen or because the lists were already removed.
    const auto it = m_featureLists.find(product.name.ToUtf8());
    return it == m_featureLists.end() ? CString() : AfxFileNameToString(it->second.second);
}

void SetupRun::RemoveFeatureLists()
{
    // Each entry keeps the open descriptor and the path, and both go to AfxAbandonTemp. The map is
    // cleared afterwards, so a second call does nothing.
    for (auto& [name, list] : m_featureLists)
        AfxAbandonTemp(list.first, list.second);
    m_featureLists.clear();
}

// The folders an own installer writes into below its target folder: those of the features on the medium and the
// folder of the installation record.
std::vector<std::string> SetupRun::FoldersWrittenBelowTarget(const tProductInfo& product)
{
    // The installation record's folder is always listed, even when the medium has no Files folder.
    std::vector<std::string> folders{"lib/tenvaro/machine/registry"};
    const fs::path files = fs::path(product.folder.ToUtf8()) / "Files";
    std::error_code ec;
    // Each direct, non-link subfolder of Files counts as a root, and every folder below it is
    // listed relative to that root. For example, Files/Base/bin/x yields "bin" and "bin/x", but
    // not "Base". Any iteration error quietly ends the scan.
    for (fs::directory_iterator f(files, ec), end; !ec && f != end; f.increment(ec)) {
        if (!f->is_directory(ec) || f->is_symlink(ec))
            continue;
        std::error_code ec2;
        for (fs::recursive_directory_iterator it(f->path(), ec2), e2; !ec2 && it != e2; it.increment(ec2)) {
            if (it->is_directory(ec2) && !it->is_symlink(ec2))
                folders.push_back(it->path().lexically_relative(f->path()).generic_string());
        }
    }
    return folders;
}

CString SetupRun::TargetFolderRefusal(const tProductInfo& product)
{
    // The effective user id is passed so the check can judge ownership against the user the setup
    // runs as.
    const TargetFolderProblem p =
        CheckTargetFolder(product.targetDir.ToUtf8(), FoldersWrittenBelowTarget(product), ::geteuid());
    const CString path = AfxFileNameToString(p.path);
    // Each message names both the chosen target and the path that failed, which can be the target
    // or a folder on the way to it.
    switch (p.kind) {
    case TargetFolderProblem::OthersMayWrite:
        return CStringFormat(u"Der Zielordner '%s' kann nicht verwendet werden: Der Ordner '%s' gehört nicht root "
                             u"oder kann von anderen Benutzern geändert werden. Als root installiert das Setup nur in "
                             u"Ordner, die nur root ändern kann.\n\nWählen Sie einen anderen Zielordner (etwa "
                             u"/opt/tenvaro) oder entziehen Sie den anderen Benutzern das Schreibrecht (chmod go-w).",
                             product.targetDir, path);
    case TargetFolderProblem::Link:
        return CStringFormat(u"Der Zielordner '%s' kann nicht verwendet werden: '%s' ist ein Verweis (symbolischer "
                             u"Link) auf einen anderen Ordner, und das Setup schreibt nicht durch Verweise.\n\n"
                             u"Entfernen Sie den Verweis oder wählen Sie einen anderen Zielordner.",
                             product.targetDir, path);
    case TargetFolderProblem::NoFolder:
        return CStringFormat(u"Der Zielordner '%s' kann nicht verwendet werden: '%s' ist kein Ordner.\n\n"
                             u"Entfernen Sie die Datei oder wählen Sie einen anderen Zielordner.",
                             product.targetDir, path);
    case TargetFolderProblem::None: break;
    }
    // No problem gives an empty text, which PrepareRun reads as acceptance.
    return CString();
}

bool SetupRun::CanWriteFolder(const CString& folder)
{
    // The folder may not exist yet, so the walk climbs to the nearest existing ancestor. For
    // example, "/opt/a/b" with only "/opt" present is tested as "/opt/_write_test.tmp". An empty
    // folder tests the current directory.
    fs::path p(WithoutSlash(folder).ToUtf8());
    std::error_code ec;
    // The parent comparison stops the climb at "/", whose parent is itself.
    while (!p.empty() && !fs::exists(p, ec) && p.has_parent_path() && p.parent_path() != p)
        p = p.parent_path();
    const std::string probe = (p / "_write_test.tmp").string();
    // The probe is created exclusively without following a link. An existing file of that name
    // therefore makes the folder count as not writable. A probe that is made is removed again.
    int fd = AfxOpenNoFollow(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

namespace {

// The line that marks the autostart entry as the setup's own (a user's entry of that name is not taken away).
const char* const kRestartMark = "X-Tenvaro-Setup-Restart=true";

} // namespace

CString SetupRun::RestartEntryPath()
{
    // XDG_CONFIG_HOME counts only when it is absolute, so a value such as "cfg" is ignored in
    // favour of HOME/.config. Without HOME the path falls back to /tmp/.config.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string folder = config && *config && config[0] == '/'
                                   ? std::string(config)
                                   : std::string(home && *home ? home : "/tmp") + "/.config";
    return CString::FromUtf8(folder + "/autostart/tenvaro-setup-restart.desktop");
}

// Returns 0 on success, otherwise the error value from creating the autostart folder or from
// AfxReplaceFile. SessionEnding treats any non-zero value as a failure.
int SetupRun::WriteRestartEntry(const CString& program, const CString& mediumRoot)
{
    const std::string path = RestartEntryPath().ToUtf8();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return ec.value();
    const CString caption = SetupData::Get().caption.IsEmpty() ? CString(u"Setup") : SetupData::Get().caption;
    std::string name = caption.ToUtf8();
    // A newline in the caption would end the Name= line early, so each one becomes a space.
    std::replace(name.begin(), name.end(), '\n', ' ');
    // The program and its /Source= argument are quoted separately for the Exec line, so the next
    // login starts the setup on the same medium. The mark line at the end is what
    // RemoveRestartEntry looks for.
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" + name + "\n"
                             "Comment=Setzt die bei der Abmeldung unterbrochene Installation fort\n"
                             "Exec=" + DesktopExecProgram(program.ToUtf8()) + " " +
                             DesktopExecProgram("/Source=" + mediumRoot.ToUtf8()) + "\n"
                             "NoDisplay=true\n"
                             "Terminal=false\n" +
                             kRestartMark + "\n";
    return AfxReplaceFile(path, text);
}

void SetupRun::RemoveRestartEntry()
{
    const std::string path = RestartEntryPath().ToUtf8();
    std::string text;
    // At most 64 KiB are read. The file is deleted only when it carries the mark, so a missing
    // file or a user's own entry of that name is left alone.
    if (AfxReadRegularFile(path, text, 64 * 1024) == 0 && text.find(kRestartMark) != std::string::npos)
        ::unlink(path.c_str());
}

void SetupRun::SessionEnding(const CString& program)
{
    // The stop comes first, so the worker ends after the installer it is waiting for. A
    // currentIndex below zero means no run is going, since StartInstallThread and the worker's end
    // both set -1.
    state.stopRequest = true;
    // Only an installation that has begun is worth taking up again; one that has ended is done.
    if (state.currentIndex.load() < 0)
        return;
    // The session is ending, so a failure can only go to the error output.
    if (const int err = WriteRestartEntry(program, SetupData::Get().mediumRoot))
        std::fprintf(stderr, "Ambrel: der Neustart bei der nächsten Anmeldung kann nicht eingerichtet werden: %s\n",
                     AfxFileErrorText(err).ToUtf8().c_str());
}

bool SetupRun::IsRestartPending()
{
    // An environment variable can name another file to check. Only the file's presence counts, and
    // any error reads as no pending restart.
    const char* file = std::getenv("TENVARO_REBOOT_REQUIRED_FILE");
    std::error_code ec;
    return fs::exists(file && *file ? file : "/run/reboot-required", ec);
}

// Every refusal shows a message and returns SETUP_BACK, so the user goes back to a page. The
// checks of steps 1 and 7 all run before the first registry value is written, so a refused run has
// written nothing. Only the in-place module step can refuse after the writes.
int SetupRun::PrepareRun()
{
    SetupData& data = SetupData::Get();
    // 1. The folder the installations go into must be writable.
    data.baseFolder = WithoutSlash(data.baseFolder);
    if (!IsSafeParameterText(data.baseFolder)) {
        PromptMessageBox(CStringFormat(u"Der Ordner '%s' enthält ein Anführungszeichen oder einen Zeilenumbruch "
                                       u"und kann nicht verwendet werden.",
                                       data.baseFolder),
                         MB_ICONWARNING);
        return SETUP_BACK;
    }
    // A relative folder would land wherever the setup happens to be started from: it is named as the cause (the
    // folder given on the command line, else the base folder, else a product's own).
    const bool overrideRelative = !data.targetOverride.IsEmpty() && data.targetOverride[0] != u'/';
    CString relative;
    // For example, base "inst" with the override "/opt/x" names "inst", while base "inst" with the
    // override "x" names "x". A relative override alongside an absolute base is named only in
    // silent runs.
    if (!data.baseFolder.IsEmpty() && data.baseFolder[0] != u'/')
        relative = overrideRelative ? data.targetOverride : data.baseFolder;
    else if (overrideRelative && data.silent)
        relative = data.targetOverride;
    // Products' own targets matter only when the base folder is not used, since step 7 otherwise
    // replaces them.
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        if (relative.IsEmpty() && !data.useBaseFolder && p.ownInstaller && !p.targetDir.IsEmpty() &&
            p.targetDir[0] != u'/')
            relative = p.targetDir;
    }
    if (!relative.IsEmpty()) {
        PromptMessageBox(CStringFormat(u"Der Zielordner '%s' ist kein absoluter Pfad; geben Sie ihn vollständig mit "
                                       u"\"/\" am Anfang an (etwa /opt/tenvaro).",
                                       relative),
                         MB_ICONWARNING);
        return SETUP_BACK;
    }
    // The base folder is tested even when useBaseFolder is false.
    if (!CanWriteFolder(data.baseFolder)) {
        PromptMessageBox(CStringFormat(u"Laufwerk %s ist schreibgeschützt!\n\nWählen Sie einen Zielordner, in den Sie "
                                       u"schreiben dürfen (für alle Benutzer unter /opt: als root).",
                                       data.baseFolder),
                         MB_ICONWARNING);
        return SETUP_BACK;
    }
    // 7 (first, for the record's place): the target folders below the base folder.
    if (data.useBaseFolder) {
        // Backslashes in relativeTarget become slashes, and an empty one means the base folder
        // itself. For example, base "/opt/t" with "Cad\Bin" gives "/opt/t/Cad/Bin". Only
        // own-installer products that already have a target are changed.
        for (int i : data.installOrder) {
            tProductInfo& p = data.products[i];
            if (p.ownInstaller && !p.targetDir.IsEmpty()) {
                CString relative = p.relativeTarget;
                relative.Replace(u'\\', u'/');
                p.targetDir = WithoutSlash(relative.IsEmpty() ? data.baseFolder : data.baseFolder + u"/" + relative);
            }
        }
    }
    // A folder that could change what an installer is told is refused before anything is written.
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        // commonLib is tested once per ordered product, so with an empty order it is not tested
        // here. The message names the target when it is unsafe, otherwise commonLib.
        if (!IsSafeParameterText(p.targetDir) || !IsSafeParameterText(data.commonLib)) {
            PromptMessageBox(CStringFormat(u"Der Ordner '%s' enthält ein Anführungszeichen oder einen Zeilenumbruch "
                                           u"und kann nicht verwendet werden.",
                                           IsSafeParameterText(p.targetDir) ? data.commonLib : p.targetDir),
                             MB_ICONWARNING);
            return SETUP_BACK;
        }
    }
    // A target folder that others could change under root's hands, or with a link where the installation writes,
    // is refused before the first value of its record is written.
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        if (!p.ownInstaller || p.targetDir.IsEmpty())
            continue;
        const CString refusal = TargetFolderRefusal(p);
        if (!refusal.IsEmpty()) {
            PromptMessageBox(refusal, MB_ICONWARNING);
            return SETUP_BACK;
        }
    }
    // What stands at each target before the first value of its record is written: a run that installs nothing
    // there takes away again what it made.
    m_targetsBefore.clear();
    // Keyed by product name in UTF-8. RemoveWhatTheRunLeft later finds the note here and takes
    // away what the run made at that target.
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        if (p.ownInstaller && !p.targetDir.IsEmpty())
            m_targetsBefore[p.name.ToUtf8()] = NoteTargetFolder(p.targetDir.ToUtf8());
    }
    // Only the first own-installer product with a target chooses the record. This happens before
    // the writes below, so they go to that installation's record.
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        if (p.ownInstaller && !p.targetDir.IsEmpty()) {
            SetupData::UseInstallationRecordOf(p.targetDir);
            break;
        }
    }
    // 2. The region.
    if (!data.region.IsEmpty()) {
        // Each value creates the environment key first. An empty choice leaves the stored value as
        // it is.
        CRegistry::CreateKey(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"Region", data.region);
    }
    if (!data.commonFiles.IsEmpty()) {
        CRegistry::CreateKey(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonFiles", data.commonFiles);
    }
    // 3. The common library folder. Rights for every user's group on it are a Windows matter: the installer
    // utility offers no such function here, so the folder keeps the rights it is made with.
    if (!data.commonLib.IsEmpty()) {
        std::error_code ec;
        const fs::path lib(data.commonLib.ToUtf8());
        if (!fs::exists(lib, ec)) {
            if (fs::create_directories(lib, ec)) {
                if (data.iu.hModule) {
                    using PFN = int (*)(const char16_t*, const char16_t*, int);
                    if (auto acl = ProcCast<PFN>(GetProcAddress(data.iu.hModule, "IUAddPredefinedUsergroupToFileACL")))
                        acl(data.commonLib.GetString(), u"Users", -1);
                }
            } else {
                PromptMessageBox(CStringFormat(u"'%s' konnte nicht angelegt werden.\n%s\n\nDie Installation läuft "
                                               u"weiter; legen Sie den Ordner selbst an, wenn Sie ihn brauchen.",
                                               data.commonLib, AfxFileErrorText(ec.value())),
                                 MB_ICONERROR);
            }
        }
        CRegistry::CreateKey(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonLib", data.commonLib);
    }
    // 5. and 6. The additional library folders.
    const bool lastDiffers = !data.lastCommonLibPlus.IsEmpty() && !CFilePath::IsEqual(data.lastCommonLibPlus, data.commonLib);
    if (lastDiffers &&
        std::none_of(data.commonLibPlus.begin(), data.commonLibPlus.end(),
                     [&](const CString& f) { return CFilePath::IsEqual(f, data.lastCommonLibPlus); })) {
        data.commonLibPlus.insert(data.commonLibPlus.begin(), data.lastCommonLibPlus);
        CString joined;
        for (const CString& f : data.commonLibPlus)
            joined += (joined.IsEmpty() ? CString() : CString(u";")) + f;
        CRegistry::CreateKey(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonLibPlus", joined);
    }
    CString existing;
    // The stored value is rewritten whenever one already exists, even to an empty last folder, or
    // when the last folder differs.
    if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"LastCommonLibPlus", existing) ||
        lastDiffers)
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"LastCommonLibPlus",
                               data.lastCommonLibPlus);
    // 8. CAD modules updated in place (there are none here; the check keeps its place).
    for (int k = static_cast<int>(data.installOrder.size()) - 1; k >= 0; --k) {
        tProductInfo& p = data.products[data.installOrder[k]];
        if (IsCadModuleProduct(p) && (p.update || (p.installed && !PathExists(p.installerPath)))) {
            if (!UpdateEngineInPlace(p))
                return SETUP_BACK;
            data.RefreshProductState(p);
            data.installOrder.erase(data.installOrder.begin() + k);
        }
    }
    return SETUP_NEXT;
}

bool SetupRun::BuildCommandLines(CString& refused)
{
    Join(); // the lists of a run before are its worker's until it ends
    SetupData& data = SetupData::Get();
    CMapStringToStringNoCase packageMap;
    CMapStringToStringNoCase generalMap;
    // Entries have the form "folder::params" separated by ";". An entry without "::", or with it
    // at the very start, is skipped. A later entry for the same folder replaces an earlier one.
    auto fill = [](CMapStringToStringNoCase& map, const CString& list) {
        for (const CString& entry : SplitText(list, u";", true)) {
            int sep = entry.Find(u"::");
            if (sep > 0)
                map[entry.Left(sep)] = entry.Mid(sep + 2);
        }
    };
    // Package parameters are used only when selectedPackage indexes an existing package.
    if (data.selectedPackage >= 0 && data.selectedPackage < static_cast<int>(data.packages.size()))
        fill(packageMap, data.packages[data.selectedPackage].params);
    fill(generalMap, data.params);

    for (int index : data.installOrder) {
        tProductInfo& p = data.products[index];
        CString packageParams;
        CString generalParams;
        // Both maps ignore case and are keyed by the product's medium folder name.
        packageMap.Lookup(p.folderName, packageParams);
        generalMap.Lookup(p.folderName, generalParams);
        for (const CString& text : {p.targetDir, packageParams, generalParams}) {
            // The first unsafe text is handed back in refused. Products earlier in the order keep
            // the installerParams already set for them.
            if (!IsSafeParameterText(text)) {
                refused = text;
                return false;
            }
        }
        CString built;
        // The own installer gets one quoted switch. For example, target "/opt/t" without
        // parameters or features gives /z"silent;TargetDir:/opt/t", and with debug on it starts
        // "debug;".
        if (p.ownInstaller) {
            CString text;
            if (data.debug)
                text += u"debug;";
            text += u"silent;";
            text += CStringFormat(u"TargetDir:%s;", p.targetDir);
            if (!packageParams.IsEmpty())
                text += packageParams + u";";
            if (!generalParams.IsEmpty())
                text += generalParams + u";";
            // A list is written as soon as any feature has a non-zero choice, including choice 2.
            // Each name is encoded in CP-1252, put in single quotes and ended with CR LF.
            if (p.features &&
                std::any_of(p.features->begin(), p.features->end(), [](const tFeatureInfo& f) { return f.choice != 0; })) {
                std::string list;
                for (const tFeatureInfo& f : *p.features) {
                    if (f.choice != 0)
                        list += "'" + AfxCp1252Encode(std::u16string_view(f.name.GetString(), f.name.GetLength())) + "'\r\n";
                }
                // A private temporary of its own (made exclusively, no link followed): another user's file or
                // folder under a fixed name cannot take the choice's place. It is removed when the run ends.
                const std::string key = p.name.ToUtf8();
                // A list from an earlier build for the same product is abandoned first, so each
                // product holds at most one.
                if (auto old = m_featureLists.find(key); old != m_featureLists.end()) {
                    AfxAbandonTemp(old->second.first, old->second.second);
                    m_featureLists.erase(old);
                }
                std::string listPath;
                // The list is made from TMPDIR/<name>.lst. Its final path goes into the switch, so
                // it must pass the same character test. On any failure the temporary is abandoned.
                // The message starts with a fixed text that PrepareAndRun recognises.
                const int fd = AfxMakeTempBeside((TempFolder() + u"/" + p.name + u".lst").ToUtf8(), listPath);
                if (fd < 0 || !AfxWriteAll(fd, list.data(), list.size()) || !AfxSync(fd) ||
                    !IsSafeParameterText(AfxFileNameToString(listPath))) {
                    if (fd >= 0)
                        AfxAbandonTemp(fd, listPath);
                    refused = CStringFormat(u"Die Liste der gewählten Features kann im Ordner '%s' nicht angelegt "
                                            u"werden: %s",
                                            TempFolder(), AfxFileErrorText(fd < 0 ? errno : EINVAL));
                    return false;
                }
                // The descriptor stays open in the map until RemoveFeatureLists abandons the list.
                m_featureLists[key] = {fd, listPath};
                text += CStringFormat(u"SelectedFeatures:%s;", AfxFileNameToString(listPath));
            }
            while (!text.IsEmpty() && text[text.GetLength() - 1] == u';')
                text = text.Left(text.GetLength() - 1);
            built = u"/z\"" + text + u"\"";
            // The language: a "0x<id>.ini" beside the installer names each language it speaks.
            std::vector<unsigned> offered;
            // Each "0x<hex>.ini" stem is parsed in base 16 once ".ini" is dropped. For example,
            // "0x1A.ini" offers 26.
            CFindFiles files(PathFolderOf(p.installerPath), u"0x*.ini");
            for (const CString& f : files.Files()) {
                CString stem = PathFileNameOf(f);
                stem = stem.Left(stem.GetLength() - 4);
                offered.push_back(static_cast<unsigned>(std::strtoul(stem.ToUtf8().c_str(), nullptr, 16)));
            }
            // The preferences in order are the setup's language, the best translation language,
            // then DE. The first one that is offered adds " /L<id>". With no match no switch is
            // added.
            std::vector<unsigned> wanted = {LanguageId(data.LanguageCode()),
                                            LanguageId(CTranslationManager::GetInstance()->FindBestLanguage(CString())),
                                            LanguageId(u"DE")};
            for (unsigned id : wanted) {
                if (id != 0 && std::find(offered.begin(), offered.end(), id) != offered.end()) {
                    built += CStringFormat(u" /L%u", id);
                    break;
                }
            }
        } else {
            // Other installers get the package parameters in preference to the general ones,
            // unchanged. With neither, installerParams keeps its earlier value.
            built = !packageParams.IsEmpty() ? packageParams : generalParams;
        }
        if (!built.IsEmpty())
            p.installerParams = built;
    }
    return true;
}

std::vector<std::string> SetupRun::InstallerArguments(const tProductInfo& product)
{
    // The installer path is argv[0], and the whole parameter text, language switch included, is a
    // single argument, so no shell splits or unquotes it.
    std::vector<std::string> args{product.installerPath.ToUtf8()};
    if (!product.installerParams.IsEmpty())
        args.push_back(product.installerParams.ToUtf8());
    return args;
}

bool SetupRun::RunInstaller(tProductInfo& product)
{
    // The path is spawned directly, with no PATH search. The call returns true whenever the
    // installer started, whatever its exit status; InstallThread judges the result by refreshing
    // the product's state.
    std::vector<std::string> args = InstallerArguments(product);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // What the installer says on its error output (a folder that got no menu entry, ...) is shown before the
    // wizard closes, which would otherwise hide it; a silent run leaves it on the error output it shares.
    int said = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!SetupData::Get().silent) {
        std::error_code ec;
        // An unnamed temporary file takes the installer's error output. If it cannot be opened,
        // the installer keeps the setup's error output.
        said = ::open(fs::temp_directory_path(ec).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (said >= 0)
            posix_spawn_file_actions_adddup2(&actions, said, STDERR_FILENO);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (said >= 0)
            ::close(said);
        PromptMessageBox(CStringFormat(u"Die Installation für '%s' konnte nicht gestartet werden.\n%s\n\n"
                                       u"Das Installationsprogramm '%s' fehlt oder ist nicht ausführbar. %s",
                                       product.displayName, AfxFileErrorText(rc), product.installerPath,
                                       MediumAdvice()),
                         MB_ICONERROR);
        return false;
    }
    // Polling starts after half a second, then repeats every 200 ms until the child is reaped or a
    // stop is requested.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    bool ended = false;
    WaitWhile(state.stopRequest, 200, [&] {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return !ended;
    });
    if (!ended) {
        // Stopped while the installer runs: it goes on by itself; reap it when it ends.
        std::thread([pid] {
            int s = 0;
            ::waitpid(pid, &s, 0);
        }).detach();
    }
    if (said >= 0) {
        // Only an installer that ended has its output read, up to 64 KiB. The child shares the
        // file offset through dup2 and moved it by writing, so pread reads from explicit offsets
        // starting at 0.
        constexpr size_t kMaxSaid = 64 * 1024;
        std::string text(kMaxSaid, '\0');
        size_t got = 0;
        while (ended && got < kMaxSaid) {
            const ssize_t n = ::pread(said, text.data() + got, kMaxSaid - got, static_cast<off_t>(got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ::close(said);
        text.resize(got);
        // Trailing newlines and spaces are trimmed, and output that is left empty shows no
        // message.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (!text.empty())
            PromptMessageBox(CStringFormat(u"Das Installationsprogramm für '%s' meldet:\n\n%s", product.displayName,
                                           CString::FromUtf8(text)),
                             MB_ICONINFORMATION);
    }
    return true;
}

void SetupRun::InstallThread()
{
    SetupData& data = SetupData::Get();
    // The flags are reset at the start. If any ordered installer is already running, the run ends
    // as aborted before anything is installed.
    state.stopRequest = false;
    state.aborted = false;
    state.progress = 1;
    auto end = [&] {
        state.currentIndex = -1;
        state.finished = true;
    };
    for (int index : data.installOrder) {
        const tProductInfo& p = data.products[index];
        if (IsModuleRunning(p.installerPath)) {
            PromptMessageBox(CStringFormat(u"Die Installation für '%s' ist schon gestartet worden. Es wird empfohlen,\n"
                                           u"auf das Ende dieser Installation zu warten, bis Sie mit weiteren "
                                           u"Installationen fortfahren.",
                                           p.displayName),
                             MB_ICONWARNING);
            state.aborted = true;
            end();
            return;
        }
    }
    const int count = static_cast<int>(data.installOrder.size());
    int done = 0;
    // currentIndex is the position in installOrder, published for other threads. progress starts
    // at 1 and then follows done*100/count. With 3 products it reads 33, 66, 100.
    state.currentIndex = 0;
    while (state.currentIndex.load() >= 0 && state.currentIndex.load() < count && !state.stopRequest.load()) {
        tProductInfo& p = data.products[data.installOrder[state.currentIndex.load()]];
        const bool wasInstalled = p.installed;
        const bool wasUpdate = p.update;
        if (IsCadModuleProduct(p))
            RunDirectXSetup(p);
        RunInstaller(p);
        data.RefreshProductState(p);
        ++done;
        state.progress = done * 100 / count;
        // A run counts as unfinished when a product that was not installed still is not, or one
        // that needed an update still does. For example, a fresh product whose installer failed
        // has its leftovers removed.
        const bool unfinished = (p.ownInstaller || IsCadModuleProduct(p)) &&
                                ((!wasInstalled && !p.installed) || (wasUpdate && p.update));
        if (unfinished)
            RemoveWhatTheRunLeft(p);
        if (unfinished && state.stopRequest.load()) {
            state.aborted = true;
            break;
        }
        if (unfinished) {
            // An unfinished last product ends as aborted without a question. Otherwise the user is
            // asked, with No as the default, whether to stop the rest.
            if (done == count) {
                state.aborted = true;
                break;
            }
            if (PromptMessageBox(CStringFormat(u"Die Installation des Produktes '%s' ist nicht bis zum Ende "
                                               u"gelaufen.\nSollen die restlichen Installationen abgebrochen werden?",
                                               p.displayName),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
                state.aborted = true;
                break;
            }
        }
        state.currentIndex = done;
    }
    // A stop before every product ran marks the run as aborted.
    if (state.stopRequest.load() && done < count)
        state.aborted = true;
    // The feature lists go before end(). end() clears currentIndex before setting finished, so a
    // waiter that sees finished also sees the index reset.
    RemoveFeatureLists();
    end();
}

void SetupRun::RemoveWhatTheRunLeft(const tProductInfo& product)
{
    // Only products noted by PrepareRun have a note. For any other product nothing is removed.
    if (const auto it = m_targetsBefore.find(product.name.ToUtf8()); it != m_targetsBefore.end())
        RemoveWhatASetupLeft(it->second);
}

void SetupRun::StartInstallThread()
{
    // The earlier worker is joined and the shared state reset before the new thread starts, so
    // IsRunning and the waiters never see the last run's finished flag.
    Join();
    state.finished = false;
    state.currentIndex = -1;
    state.stopRequest = false;
    m_thread = std::thread([this] { InstallThread(); });
}

void SetupRun::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool SetupRun::IsRunning() const
{
    // Once the worker has set finished, this returns false even before the thread is joined.
    return m_thread.joinable() && !state.finished.load();
}

int SetupRun::WaitSilently()
{
    SetupData& data = SetupData::Get();
    // Polls every 100 ms until the worker sets finished, then joins it. The feature browser starts
    // for the first ordered product only when the run was not aborted.
    while (!state.finished.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Join();
    if (!state.aborted.load() && !data.installOrder.empty())
        StartFeatureBrowser(data.products[data.installOrder.front()]);
    return SetupSequence::Get().PageResult;
}

int SetupRun::PrepareAndRun(int (*showFinishPage)())
{
    SetupData& data = SetupData::Get();
    // A refusal from PrepareRun is passed on unchanged, since PrepareRun has already shown its
    // message.
    int result = PrepareRun();
    if (result != SETUP_NEXT)
        return result;
    CString refused;
    if (!BuildCommandLines(refused)) {
        // A refused build removes what the noted targets gained since PrepareRun. The message is
        // then chosen by the fixed start of the feature list text.
        for (int index : data.installOrder)
            RemoveWhatTheRunLeft(data.products[index]);
        if (refused.Find(u"Die Liste der gewählten Features") == 0)
            PromptMessageBox(refused + u"\n\nPrüfen Sie den Ordner (TMPDIR) und starten Sie das Setup erneut.",
                             MB_ICONERROR);
        else
            PromptMessageBox(CStringFormat(u"Der Ordner oder Parameter '%s' enthält ein Anführungszeichen oder "
                                           u"einen Zeilenumbruch und kann nicht verwendet werden.\n\nWählen Sie "
                                           u"einen Ordner ohne diese Zeichen.",
                                           refused),
                             MB_ICONWARNING);
        return SETUP_BACK;
    }
    // The worker starts even with an empty order and then ends at once.
    StartInstallThread();
    if (data.silent) {
        // A silent run with nothing to install, whose first product is installed and current and
        // is not a module, reports that and opens the browser.
        if (!data.products.empty() && data.installOrder.empty() && data.products.front().installed &&
            !data.products.front().update && !IsCadModuleProduct(data.products.front())) {
            Join();
            PromptMessageBox(u"Das Programm ist bereits installiert und auf dem aktuellen Stand.", MB_ICONINFORMATION);
            StartFeatureBrowser(data.products.front());
            return SetupSequence::Get().PageResult;
        }
        return WaitSilently();
    }
    // In an interactive run the finish page is shown while the worker runs. Without one, the
    // worker is simply joined.
    if (showFinishPage)
        return showFinishPage();
    Join();
    return SetupSequence::Get().PageResult;
}

void SetupRun::StartFeatureBrowser(tProductInfo& product)
{
    SetupData& data = SetupData::Get();
    // Nothing happens unless the product is installed, has features and its first feature is
    // installed.
    if (!product.installed || !product.features || product.features->empty() || !product.features->front().installed)
        return;
    // The "BrowserExe" attribute of the first feature's "Browser" entry is read into a buffer of
    // 4097 characters. <TARGETDIR> in it becomes the product's target folder. An empty result
    // launches nothing.
    void* parsed = data.iu.IUParseFile ? data.iu.IUParseFile(data.FeatureFilePath(product).GetString()) : nullptr;
    if (!parsed)
        return;
    CString program;
    if (data.iu.IUGetAttributeEx) {
        std::vector<char16_t> buffer(4097, 0);
        if (data.iu.IUGetAttributeEx(parsed, u"FEATURE", product.features->front().name.GetString(), u"Browser",
                                     u"BrowserExe", buffer.data(), 4097))
            program = CString(buffer.data());
    }
    data.iu.IUDestroyParsedInfo(parsed);
    if (program.IsEmpty())
        return;
    program.Replace(u"<TARGETDIR>", product.targetDir);
    LaunchAppAndWait(nullptr, program, CString(), 1, 0, 1000);
}

bool SetupRun::RunDirectXSetup(tProductInfo& product)
{
    // DirectX exists only on Windows: a medium here carries no DirectX set-up, and nothing is needed.
    if (product.installed)
        return true;
    // The extra set-up is looked for under 3rdParty beside the installer. A missing one counts as
    // success.
    const CString dx = PathFolderOf(product.installerPath) + u"3rdParty/DirectX/DXSetup";
    if (!PathExists(dx))
        return true;
    // The busy callbacks are optional and are called only when set. InstallThread ignores the
    // returned result.
    if (showBusy)
        showBusy(u"DirectX wird aktualisiert...");
    const bool ran = LaunchAppAndWait(nullptr, dx, u"/silent", 1, 0, 1000);
    if (hideBusy)
        hideBusy();
    return ran;
}

bool SetupRun::UpdateEngineInPlace(tProductInfo& product)
{
    // The in-place update of the CAD host's engine: that host and its module exist only on Windows, so no
    // product here is one, and this is never reached with an installed module.
    return product.installed && false;
}

std::vector<tRegionInfo> OfferedRegions(const SetupData& data)
{
    std::vector<tRegionInfo> offered;
    CString codes;
    // A "Regions" list in the setup's key takes precedence. Its codes are split at commas, trimmed
    // and shown as "Region <name>".
    if (data.ReadSetupKey(u"Regions", codes) && !codes.IsEmpty()) {
        for (const CString& code : SplitText(codes, u",", true)) {
            CString c = code;
            c.Trim();
            const CString name = LocalizedNames::GetRegionName(c);
            offered.push_back(tRegionInfo{c, name, CStringFormat(u"%s %s", CString(u"Region"), name)});
        }
        return offered;
    }
    // Without that list, the result is the intersection of the own-installer products' regions, in
    // the order of the first. For example, {DEU, INT} and {INT, FRA} give {INT}. A product without
    // a region list is skipped rather than emptying the result.
    bool first = true;
    for (int index : data.installOrder) {
        const tProductInfo& p = data.products[index];
        if (!p.ownInstaller || !p.regions)
            continue;
        if (first) {
            offered = *p.regions;
            first = false;
            continue;
        }
        std::vector<tRegionInfo> both;
        for (const tRegionInfo& r : offered) {
            if (std::any_of(p.regions->begin(), p.regions->end(),
                            [&](const tRegionInfo& o) { return o.code.CompareNoCase(r.code) == 0; }))
                both.push_back(r);
        }
        offered = both;
    }
    return offered;
}

CString UserNationIso3()
{
    static const struct
    {
        const char* two;
        const char16_t* three;
    } nations[] = {{"DE", u"DEU"}, {"AT", u"AUT"}, {"CH", u"CHE"}, {"NL", u"NLD"}, {"BE", u"BEL"}, {"LU", u"LUX"},
                   {"FR", u"FRA"}, {"IT", u"ITA"}, {"RU", u"RUS"}, {"TR", u"TUR"}, {"GB", u"GBR"}, {"US", u"USA"},
                   {"PL", u"POL"}, {"CZ", u"CZE"}, {"ES", u"ESP"}, {"DK", u"DNK"}, {"SE", u"SWE"}, {"NO", u"NOR"},
                   {"IE", u"IRL"}, {"HU", u"HUN"}, {"SK", u"SVK"}, {"SI", u"SVN"}, {"HR", u"HRV"}, {"PT", u"PRT"}};
    // The first variable that is set decides. For example, "de_AT.UTF-8" gives "AUT". A value
    // without "_" followed by two characters, such as "C", gives empty without trying the later
    // variables, and so does a pair that is not in the table.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value)
            continue;
        std::string v(value);
        size_t us = v.find('_');
        if (us == std::string::npos || us + 3 > v.size())
            return CString();
        std::string two = v.substr(us + 1, 2);
        for (const auto& n : nations) {
            if (two == n.two)
                return n.three;
        }
        return CString();
    }
    return CString();
}

CString DefaultRegion(const SetupData& data, const std::vector<tRegionInfo>& offered, CString nation)
{
    // The order of precedence is the region already chosen, then the stored Region value, then the
    // nation, then the interface language.
    if (!data.region.IsEmpty())
        return data.region;
    CString region;
    if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"Region", region) &&
        !region.IsEmpty())
        return region;
    if (nation.IsEmpty())
        nation = UserNationIso3();
    // Two nations are renamed to the codes the regions use, and the nation counts only when it is
    // among the offered regions.
    if (nation.CompareNoCase(u"AUT") == 0)
        nation = u"OES";
    else if (nation.CompareNoCase(u"NLD") == 0)
        nation = u"NED";
    for (const tRegionInfo& r : offered) {
        if (!nation.IsEmpty() && r.code.CompareNoCase(nation) == 0)
            return r.code;
    }
    static const struct
    {
        const char16_t* language;
        const char16_t* region;
    } byLanguage[] = {{u"DE", u"DEU"}, {u"EN", u"INT"}, {u"FR", u"FRA"}, {u"IT", u"ITA"},
                      {u"NL", u"NED"}, {u"RU", u"RUS"}, {u"TR", u"TUR"}};
    // The language fallback returns its region even when that region is not offered. An unknown
    // language gives empty.
    const CString language = data.LanguageCode();
    for (const auto& e : byLanguage) {
        if (language.CompareNoCase(e.language) == 0)
            return e.region;
    }
    return CString();
}

CString LicenseFilePath(const SetupData& data)
{
    const CString language = data.LanguageCode();
    // The setup's own license for the language comes first. After it, each ordered product's
    // installer folder is searched, case-insensitively, for "Lizenz.txt" and then "License
    // (<lang>).txt".
    CString path = data.setupFolder + u"EULA/" + CStringFormat(u"License_%s.txt", language);
    if (PathExists(path))
        return path;
    for (int index : data.installOrder) {
        const CString folder = PathFolderOf(data.products[index].installerPath);
        for (const CString& name : {CString(u"Lizenz.txt"), CString(CStringFormat(u"License (%s).txt", language))}) {
            CString found = FindFileNoCase(folder, name);
            if (!found.IsEmpty())
                return found;
        }
    }
    return CString();
}

CString ReadCp1252TextFile(const CString& path)
{
    // An open failure gives empty text.
    const int fd = AfxOpenRegularFile(path.ToUtf8());
    if (fd < 0)
        return CString();
    std::string bytes(1 << 20, '\0');
    size_t got = 0;
    // At most 1 MiB is read, so a longer file is cut off. An interrupted read is retried, and any
    // other read error keeps what was read so far.
    for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return CString(AfxCp1252Decode(bytes).c_str());
}
