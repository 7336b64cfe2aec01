// Reading the installation medium and what is installed into the setup's model.
#include "setup/SetupData.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/StringFormat.h"
#include "hollix/Translation.h"
#include "hollix/ZanvikLib.h"
#include "setup/MapStringToStringNoCase.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"
#include "updater/InstallJournal.h"

namespace fs = std::filesystem;

namespace {

// The one model; Get creates it on first use and Reset replaces it.
std::unique_ptr<SetupData> g_setupData;

// An empty folder stays empty, so appending a file name then gives the bare name.
CString WithSlash(const CString& folder)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/')
        return folder;
    return folder + u"/";
}

// Strips any number of trailing '/' or '\\' but keeps one character, so "/" stays "/" and
// "/opt/x//" becomes "/opt/x".
CString WithoutSlash(CString folder)
{
    while (folder.GetLength() > 1 && (folder[folder.GetLength() - 1] == u'/' || folder[folder.GetLength() - 1] == u'\\'))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

fs::path Native(const CString& path)
{
    return fs::path(path.ToUtf8());
}

// The zero-filled buffer has one unit more than passed, so the text stays terminated even when the
// value fills all size units; a missing key reads as empty.
CString IniString(const CString& file, const CString& section, const CString& key, DWORD size)
{
    std::vector<TCHAR> buffer(size + 1, 0);
    GetPrivateProfileString(section.GetString(), key.GetString(), u"", buffer.data(), size, file.GetString());
    return CString(buffer.data());
}

bool IniHasKey(const CString& file, const CString& section, const CString& key)
{
    // A key is present when reading it with two different defaults gives the same text.
    TCHAR a[8] = {};
    TCHAR b[8] = {};
    // Worked: for a missing key a holds "\x01" and b "\x02", which differ; only 8 units are read,
    // which suffices because both reads are cut alike.
    GetPrivateProfileString(section.GetString(), key.GetString(), u"\x01", a, 8, file.GetString());
    GetPrivateProfileString(section.GetString(), key.GetString(), u"\x02", b, 8, file.GetString());
    return CString(a).Compare(CString(b)) == 0;
}

// Lines of a code page 1252 text file (at most 1 MB read).
std::vector<CString> ReadCp1252Lines(const CString& path)
{
    std::vector<CString> lines;
    const int fd = AfxOpenRegularFile(path.ToUtf8());
    // A file that cannot be opened gives no lines.
    if (fd < 0)
        return lines;
    std::string bytes;
    bytes.resize(1 << 20);
    size_t got = 0;
    // Reads until end of file, a full 1 MB buffer or an error; a read interrupted by a signal
    // (EINTR) is retried.
    for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Shrinks the buffer to the bytes actually read before decoding.
    bytes.resize(got);
    const CString text(AfxCp1252Decode(bytes).c_str());
    int start = 0;
    // i runs up to the length so a last line without a newline is kept; a trailing '\r' is cut for
    // CRLF files, and the empty piece after a final newline is dropped: "a\r\nb\n" gives "a" and
    // "b".
    for (int i = 0; i <= text.GetLength(); ++i) {
        if (i == text.GetLength() || text[i] == u'\n') {
            CString line = text.Mid(start, i - start);
            if (!line.IsEmpty() && line[line.GetLength() - 1] == u'\r')
                line = line.Left(line.GetLength() - 1);
            if (i < text.GetLength() || !line.IsEmpty())
                lines.push_back(line);
            start = i + 1;
        }
    }
    return lines;
}

int ToInt(const CString& text)
{
    // Surrounding spaces are trimmed; text that is not a number gives 0.
    return std::atoi(CString(text).Trim().ToUtf8().c_str());
}

bool FolderHasFileMatching(const fs::path& folder, const CString& pattern)
{
    std::error_code ec;
    // Errors end the scan silently, so a missing or unreadable folder gives false.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && CFindFiles::Match(AfxFileNameToString(it->path().filename().string()), pattern))
            return true;
    }
    return false;
}

} // namespace

// Without a feature list, being installed is enough; with one, every feature must also be
// installed, and an empty list also counts as complete.
bool tProductInfo::IsComplete() const
{
    if (!installed)
        return false;
    if (!features)
        return true;
    return std::all_of(features->begin(), features->end(), [](const tFeatureInfo& f) { return f.installed; });
}

// The separator is a whole string; empty text gives no parts even when empty parts are kept, while
// "a;;b" gives "a", "", "b", or "a", "b" with skipEmpty.
std::vector<CString> SplitText(const CString& text, const CString& separator, bool skipEmpty)
{
    std::vector<CString> parts;
    if (text.IsEmpty())
        return parts;
    int pos = 0;
    while (true) {
        int at = text.Find(separator, pos);
        CString part = at < 0 ? text.Mid(pos) : text.Mid(pos, at - pos);
        if (!skipEmpty || !part.IsEmpty())
            parts.push_back(part);
        if (at < 0)
            break;
        pos = at + separator.GetLength();
    }
    return parts;
}

CString CInstallerUtility::GetAttribute(void* parsed, const CString& type, const CString& name,
                                        const CString& attribute) const
{
    // Without the library function or parsed data the attribute reads as empty.
    if (!IUGetAttribute || !parsed)
        return CString();
    std::vector<char16_t> buffer(4097, 0);
    // An empty name is passed as null; the result is limited to the 4097-unit buffer.
    if (!IUGetAttribute(parsed, type.GetString(), name.IsEmpty() ? nullptr : name.GetString(), attribute.GetString(),
                        buffer.data(), 4097))
        return CString();
    return CString(buffer.data());
}

SetupData& SetupData::Get()
{
    if (!g_setupData)
        g_setupData.reset(new SetupData);
    return *g_setupData;
}

void SetupData::Reset()
{
    // The old module handle is kept aside and freed only after the old model, with its function
    // pointers, has been replaced, so the new model starts with no library loaded.
    HMODULE keep = g_setupData ? g_setupData->iu.hModule : nullptr;
    g_setupData.reset(new SetupData);
    if (keep)
        FreeLibrary(keep);
}

CString SetupData::LanguageCode() const
{
    CString code = CTranslationManager::GetInstance()->GetActualLanguage();
    // With no language set, German ("DE") is assumed.
    return code.IsEmpty() ? CString(u"DE") : code;
}

bool SetupData::ReadSetupKey(const CString& key, CString& value) const
{
    const CString file = setupFolder + u"Setup.inf";
    // A missing key empties the value and returns false, so callers can tell a missing key from an
    // empty one.
    if (!IniHasKey(file, u"Ambrel", key)) {
        value.Empty();
        return false;
    }
    value = IniString(file, u"Ambrel", key, 4096);
    return true;
}

bool SetupData::LoadInstallerUtility()
{
    if (iu.IsLoaded())
        return true;
    const CString fileName = u"Korvane.dll";
    // The medium's Tools folder is tried first, LoadZanvikLib only when that fails.
    HMODULE module = LoadLibrary(PathJoin(setupFolder + u"Tools", LibraryFileName(fileName)).GetString());
    if (!module)
        module = LoadZanvikLib(fileName.GetString(), nullptr);
    if (!module) {
        PromptMessageBox(CStringFormat(u"Ein Fehler ist beim Laden von '%s' aufgetreten.\n%i\n\nDie Bibliothek "
                                       u"gehört in den Ordner '%s' des Installationsmediums. %s",
                                       fileName, static_cast<int>(GetLastError()), setupFolder + u"Tools",
                                       MediumAdvice()),
                         MB_ICONERROR);
        return false;
    }
    auto version = ProcCast<PFN_IUGetFileVersion>(GetProcAddress(module, "IUGetFileVersion"));
    UINT major = 0, minor = 0, build = 0, revision = 0;
    if (version)
        version(&major, &minor, &build, &revision);
    auto packed = [](UINT a, UINT b, UINT c, UINT d) {
        return ((a & 0xFF) << 24) | ((b & 0xFF) << 16) | ((c & 0xFF) << 8) | (d & 0xFF);
    };
    if (packed(major, minor, build, revision) < packed(2, 0, 0, 7)) {
        PromptMessageBox(
            CStringFormat(u"Ein Fehler ist beim Laden von '%s' aufgetreten.\nDateiversion ist unpassend.\n\nDas "
                          u"Setup und seine Bibliotheken stammen nicht vom selben Installationsmedium. %s",
                          fileName, MediumAdvice()),
            MB_ICONERROR);
        // Freed here because iu.hModule was not yet set, so nothing else would release it.
        FreeLibrary(module);
        return false;
    }
    iu.hModule = module;
    iu.IUParseFile = ProcCast<PFN_IUParseFile>(GetProcAddress(module, "IUParseFile"));
    iu.IUWriteToFile = ProcCast<PFN_IUWriteToFile>(GetProcAddress(module, "IUWriteToFile"));
    iu.IUDestroyParsedInfo = ProcCast<PFN_IUDestroyParsedInfo>(GetProcAddress(module, "IUDestroyParsedInfo"));
    iu.IUInitLanguage = ProcCast<PFN_IUInitLanguage>(GetProcAddress(module, "IUInitLanguage"));
    iu.IUSetEnvVar = ProcCast<PFN_IUSetEnvVar>(GetProcAddress(module, "IUSetEnvVar"));
    iu.IUGetAttribute = ProcCast<PFN_IUGetAttribute>(GetProcAddress(module, "IUGetAttribute"));
    iu.IUGetAttributeEx = ProcCast<PFN_IUGetAttributeEx>(GetProcAddress(module, "IUGetAttributeEx"));
    iu.IUGetNodeAttributes = ProcCast<PFN_IUGetNodeAttributes>(GetProcAddress(module, "IUGetNodeAttributes"));
    iu.IUSetAttribute = ProcCast<PFN_IUSetAttribute>(GetProcAddress(module, "IUSetAttribute"));
    // Only these three functions are required; the others may be null and are checked where used,
    // as IUInitLanguage is.
    if (!iu.IUParseFile || !iu.IUDestroyParsedInfo || !iu.IUGetAttribute) {
        PromptMessageBox(
            CStringFormat(u"Ein Fehler ist beim Laden von '%s' aufgetreten.\nDateiversion ist unpassend.\n\nDas "
                          u"Setup und seine Bibliotheken stammen nicht vom selben Installationsmedium. %s",
                          fileName, MediumAdvice()),
            MB_ICONERROR);
        // Clears the function pointers already taken so none points into the freed library.
        iu = CInstallerUtility{};
        FreeLibrary(module);
        return false;
    }
    return true;
}

bool SetupData::ReadMediumDescription()
{
    const CString inf = setupFolder + u"Setup.inf";
    if (!PathExists(inf)) {
        PromptMessageBox(CStringFormat(u"Die Datei '%s' fehlt: Das Setup wurde nicht von einem Installationsmedium "
                                       u"gestartet.\n\n%s",
                                       inf, MediumAdvice()),
                         MB_ICONERROR);
        return false;
    }
    caption = IniString(inf, u"Ambrel", u"Caption", 1024);
    if (caption.IsEmpty())
        caption = u"Tenvaro Setup";
    if (!ReadSetupKey(u"Manufacturer", manufacturer) || manufacturer.IsEmpty()) {
        PromptMessageBox(CStringFormat(u"In der Datei '%s' fehlt der Hersteller (\"Manufacturer=\" im Abschnitt "
                                       u"[Ambrel]): Sie ist leer, unvollständig oder nicht lesbar.\n\n%s",
                                       inf, MediumAdvice()),
                         MB_ICONERROR);
        return false;
    }
    // The manufacturer must be known before this registry key is set, which is why a missing one
    // ends the read above.
    CRegUtil::setRegistryKey(manufacturer, u"Ambrel");
    ReadSetupKey(u"DirNames", dirNames);
    ReadSetupKey(u"ProductOrder", productOrder);
    ReadSetupKey(u"Params", params);
    CString logo;
    ReadSetupKey(u"LogoFile", logo);
    packagesMode = IniHasKey(inf, u"Package0", u"Name");

    // The library must be loaded before the language is set and the product feature files are
    // parsed.
    if (!LoadInstallerUtility())
        return false;
    logoFile = setupFolder + (logo.IsEmpty() ? CString(u"Setup.bmp") : logo);
    if (iu.IUInitLanguage)
        iu.IUInitLanguage(LanguageCode().GetString());

    // The order matters: products need the packages read, OrderProducts and ComputeBaseFolder need
    // the products and their target folders.
    ReadPackages();
    if (!ReadProducts())
        return false;
    OrderProducts();
    ComputeBaseFolder();
    ReadDocuments();
    return true;
}

void SetupData::ReadPackages()
{
    const CString inf = setupFolder + u"Setup.inf";
    packages.clear();
    for (int n = 0;; ++n) {
        const CString section = CStringFormat(u"Package%d", n);
        // Sections are read from Package0 upward and the first missing index ends the list, so a
        // gap hides the later packages.
        if (!IniHasKey(inf, section, u"Name"))
            break;
        tPackageInfo package;
        package.name = IniString(inf, section, u"Name", 4096);
        bool known = std::any_of(packages.begin(), packages.end(),
                                 [&](const tPackageInfo& p) { return p.name.CompareNoCase(package.name) == 0; });
        // A package whose name repeats an earlier one, ignoring case, is skipped and the first is
        // kept.
        if (known)
            continue;
        package.description = IniString(inf, section, u"Descr", 4096);
        package.description.Replace(u"\\n", u"\n");
        package.dirNames = IniString(inf, section, u"DirNames", 4096);
        package.params = IniString(inf, section, u"Params", 4096);
        // Its description has had each literal "\n" sequence turned into a line break.
        packages.push_back(package);
    }
    // With any package present the first one starts selected.
    if (!packages.empty())
        selectedPackage = 0;
}

bool SetupData::ReadProducts()
{
    products.clear();
    brokenMedium = false;
    std::vector<fs::path> withMsi;
    std::vector<fs::path> without;
    std::vector<fs::path> all;
    std::error_code ec;
    // Only the direct subfolders of the medium root are candidates.
    for (fs::directory_iterator it(Native(mediumRoot), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            all.push_back(it->path());
    }
    // A product folder that the description names must be there: without it the medium is not whole.
    const CString inf = setupFolder + u"Setup.inf";
    // Each trimmed DirNames entry must match a subfolder name ignoring case.
    for (const CString& named : SplitText(dirNames, u";", true)) {
        const CString folder = CString(named).Trim();
        const bool present = std::any_of(all.begin(), all.end(), [&](const fs::path& p) {
            return AfxFileNameToString(p.filename().string()).CompareNoCase(folder) == 0;
        });
        if (!present) {
            PromptMessageBox(CStringFormat(u"Auf dem Installationsmedium '%s' fehlt der Produktordner '%s', den die "
                                           u"Datei '%s' unter \"DirNames\" nennt.\n\n%s",
                                           WithoutSlash(mediumRoot), folder, inf, MediumAdvice()),
                             MB_ICONERROR);
            return false;
        }
    }
    // Folders are sorted by path, then those holding an .msi file go first, each group keeping
    // that sorted order.
    std::sort(all.begin(), all.end());
    for (const fs::path& p : all)
        (FolderHasFileMatching(p, u"*.msi") ? withMsi : without).push_back(p);
    withMsi.insert(withMsi.end(), without.begin(), without.end());
    bool anyProductFolder = false;
    for (const fs::path& p : withMsi) {
        if (fs::exists(p / "Setup.ini", ec)) {
            anyProductFolder = true;
            // ReadProduct also returns false for a product it skips on purpose; only a false with
            // brokenMedium set refuses the whole medium.
            if (!ReadProduct(AfxFileNameToString(p.string())) && brokenMedium)
                return false;
        }
    }
    // A folder with Setup.ini counts here even when its product was skipped.
    if (!anyProductFolder) {
        PromptMessageBox(CStringFormat(u"Auf dem Installationsmedium '%s' ist kein Produkt: Kein Ordner darin enthält "
                                       u"eine Datei \"Setup.ini\".\n\n%s",
                                       WithoutSlash(mediumRoot), MediumAdvice()),
                         MB_ICONERROR);
        return false;
    }
    // Products for a CAD host: without a host, a CAD module product that is not installed is not chosen.
    for (tProductInfo& product : products) {
        // The loop stops at the first host product whose name holds "SHK" or "Vantorel)" or whose
        // host IsCadHostPresent rejects; before that, each such product unchooses every CAD module
        // that is not installed.
        if (product.supportedHostReleases.IsEmpty())
            continue;
        if (product.displayName.Find(u"SHK") >= 0 || product.displayName.Find(u"Vantorel)") >= 0 ||
            !IsCadHostPresent(product))
            break;
        for (tProductInfo& other : products) {
            if (IsCadModuleProduct(other) && !other.installed)
                other.choice = 0;
        }
    }
    return true;
}

CString SetupData::MachineFolderOf(const CString& targetDir)
{
    // Worked: "/opt/app/" gives "/opt/app/lib/tenvaro/machine".
    return WithoutSlash(targetDir) + u"/lib/tenvaro/machine";
}

void SetupData::UseInstallationRecordOf(const CString& targetDir)
{
    if (targetDir.IsEmpty())
        return;
    // The machine folder is switched first so the recovery and the later reads of the record use
    // that installation's folder.
    SetMachineFolder(MachineFolderOf(targetDir));
    // A setup or update of that installation that was cut off is rolled back before its record is read.
    RecoverUnfinishedInstallations();
}

CString SetupData::FeatureFilePath(const tProductInfo& product) const
{
    CString stem = product.name;
    // Both spellings of the CAD module read their feature file as "Faltrix".
    if (IsCadModuleProduct(product))
        stem = u"Faltrix";
    CString path = product.folder + stem + u".infx";
    // The ".inf" path is returned even when neither file exists; the caller reports the missing
    // one.
    if (!PathExists(path))
        path = product.folder + stem + u".inf";
    return path;
}

bool SetupData::ReadProduct(const CString& folderPath)
{
    const CString folder = WithSlash(folderPath);
    const CString ini = folder + u"Setup.ini";
    tProductInfo product;
    product.folder = folder;
    product.folderName = PathFileNameOf(WithoutSlash(folderPath));
    // The name comes from [Startup] Product, else from [AOEM] PRODUCT_NAME.
    product.name = IniString(ini, u"Startup", u"Product", 260);
    if (product.name.IsEmpty())
        product.name = IniString(ini, u"AOEM", u"PRODUCT_NAME", 260);
    if (product.name.IsEmpty()) {
        // An empty file, one the setup cannot read, or one in an encoding it does not know (UTF-16 without its
        // byte order mark) names no product: the medium is refused rather than installing nothing.
        PromptMessageBox(CStringFormat(u"Die Datei '%s' nennt kein Produkt (\"Product=\" im Abschnitt [Startup]): "
                                       u"Sie ist leer, nicht lesbar oder in einer Kodierung gespeichert, die das "
                                       u"Setup nicht liest (es liest UTF-8, Windows-1252 und UTF-16 mit "
                                       u"Byte-Order-Mark).\n\n%s",
                                       ini, MediumAdvice()),
                         MB_ICONERROR);
        brokenMedium = true;
        return false;
    }
    if (IsCadModuleProduct(product)) {
        // Offered only in the folder for this system's word size and in the fitting language.
        const bool is64 = sizeof(void*) == 8;
        // On 64-bit only the folder name is searched for "64-", on 32-bit the whole path for
        // "32-"; a mismatch skips the product without marking the medium broken.
        if (is64 ? product.folderName.Find(u"64-") < 0 : folder.Find(u"32-") < 0)
            return false;
        const bool german = LanguageCode().CompareNoCase(u"DE") == 0;
        // German takes only "Faltrix-Modul 2014", other languages only the other spelling
        // IsCadModuleProduct accepts.
        if ((product.name.Compare(u"Faltrix-Modul 2014") == 0) != german)
            return false;
    }
    const CString featureFile = FeatureFilePath(product);
    void* parsed = iu.IUParseFile ? iu.IUParseFile(featureFile.GetString()) : nullptr;
    if (!parsed) {
        // Without either file the one the medium should carry (".infx") is named.
        const bool present = PathExists(featureFile);
        // Appending "x" turns the ".inf" path into the ".infx" one.
        const CString shown = present ? featureFile : featureFile + u"x";
        PromptMessageBox(CStringFormat(present ? u"Die Feature-Datei '%s' des Produktes '%s' kann nicht gelesen werden."
                                                 u"\n\n%s"
                                               : u"Die Feature-Datei '%s' des Produktes '%s' fehlt.\n\n%s",
                                       shown, product.name, MediumAdvice()),
                         MB_ICONERROR);
        brokenMedium = true;
        return false;
    }
    // A product with an installer of its own needs its target folder and features from the file: an empty or
    // cut file would send the installer off without them.
    if (PathExists(folder + u"CD.1")) {
        const CString target = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"TARGETDIR");
        const CString packaged = iu.GetAttribute(parsed, u"FEATURE_PACKAGE", u"default", u"Feature");
        if (target.IsEmpty() || packaged.IsEmpty()) {
            PromptMessageBox(
                CStringFormat(u"Die Feature-Datei '%s' des Produktes '%s' ist leer oder unvollständig: Es fehlt %s."
                              u"\n\n%s",
                              featureFile, product.name,
                              target.IsEmpty() ? CString(u"der Zielordner (\"TARGETDIR=\" im Abschnitt [INSTALLATION])")
                                               : CString(u"die Liste der Features (\"Feature=\" im Abschnitt "
                                                         u"[FEATURE_PACKAGE default])"),
                              MediumAdvice()),
                MB_ICONERROR);
            iu.IUDestroyParsedInfo(parsed);
            brokenMedium = true;
            return false;
        }
    }
    product.displayName = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"DisplayName");
    if (product.displayName.IsEmpty())
        product.displayName = product.name;
    product.description = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"Descr");
    // The first "VERSION=" line of CD.1 wins, its key matched ignoring case and spaces; the
    // feature file's Version is read only when none is found.
    for (const CString& line : ReadCp1252Lines(folder + u"CD.1")) {
        int eq = line.Find(u'=');
        if (eq > 0 && line.Left(eq).Trim().CompareNoCase(u"VERSION") == 0) {
            product.version = line.Mid(eq + 1).Trim();
            break;
        }
    }
    if (product.version.IsEmpty())
        product.version = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"Version");
    CString target = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"TARGETDIR");
    // An empty target or "ignore" leaves targetDir empty; otherwise placeholders are expanded and
    // backslashes turned into slashes.
    if (target.CompareNoCase(u"ignore") != 0 && !target.IsEmpty())
        product.targetDir = WithoutSlash(ExpandFolderPlaceholders(target));
    const bool ownInstaller = PathExists(folder + u"CD.1");
    // A target override applies only to products with their own installer and a target folder.
    if (!targetOverride.IsEmpty() && ownInstaller && !product.targetDir.IsEmpty())
        product.targetDir = WithoutSlash(targetOverride);
    // The first product that gives a usable COMMONLIB sets it for the whole medium.
    if (commonLib.IsEmpty()) {
        CString lib = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"COMMONLIB");
        if (!lib.IsEmpty() && lib.CompareNoCase(u"ignore") != 0)
            commonLib = ExpandFolderPlaceholders(lib);
    }
    product.supportedHostReleases = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"SupportedAcadVersions");
    CString required = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"AcadRequired");
    // Without AcadRequired a host is required exactly when releases are listed; otherwise any
    // number other than 0 requires one.
    product.hostRequired = required.IsEmpty() ? !product.supportedHostReleases.IsEmpty() : ToInt(required) != 0;

    // The record of an installation lives with it: read the one of this product's target folder.
    if (ownInstaller && !product.targetDir.IsEmpty())
        UseInstallationRecordOf(product.targetDir);
    RefreshProductState(product);
    CString updateInstall = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"UpdateInstall");
    // An update-only product is skipped when its base product is not installed, without marking
    // the medium broken.
    if (!product.installed && ToInt(updateInstall) != 0) {
        iu.IUDestroyParsedInfo(parsed);
        return false;
    }
    if (ownInstaller) {
        product.ownInstaller = true;
        ReadFeatures(product, parsed);
        CString regions = iu.GetAttribute(parsed, u"INSTALLATION", CString(), u"Regions");
        std::vector<CString> parts = SplitText(regions, u":");
        auto list = std::make_unique<std::vector<tRegionInfo>>();
        // Regions come in colon-separated triples: "a:b:c:d:e:f" gives two, and one or two
        // leftover parts are dropped.
        for (size_t i = 0; i + 2 < parts.size(); i += 3)
            list->push_back(tRegionInfo{parts[i], parts[i + 1], parts[i + 2]});
        if (!list->empty())
            product.regions = std::move(list);
        // An installed product lacking some features starts chosen so the missing ones can be
        // added.
        if (product.features && product.choice == 2 && !product.IsComplete())
            product.choice = 1;
    }
    iu.IUDestroyParsedInfo(parsed);
    CString exePath = IniString(ini, u"Startup", u"EXE_PATH", 260);
    // The installer path is taken relative to the feature file's folder, with Setup.exe when
    // EXE_PATH is empty.
    product.installerPath = PathFolderOf(FeatureFilePath(product)) + (exePath.IsEmpty() ? CString(u"Setup.exe") : exePath);
    product.installerParams = IniString(ini, u"Startup", u"EXE_PARAM", 260);
    products.push_back(std::move(product));
    return true;
}

void SetupData::ReadFeatures(tProductInfo& product, void* parsed)
{
    // Each entry reads "name:default:fixed"; missing parts count as 0.
    const CString packageList = iu.GetAttribute(parsed, u"FEATURE_PACKAGE", u"default", u"Feature");
    std::vector<CString> onMedium;
    for (const CString& line : ReadCp1252Lines(product.folder + u"CD.1")) {
        if (line.IsEmpty() || line[0] != u'\'')
            continue;
        // The name sits between the first two quotes: "'Core' x" gives "Core"; an empty name ('')
        // is skipped.
        int close = line.Find(u'\'', 1);
        if (close > 1)
            onMedium.push_back(line.Mid(1, close - 1));
    }
    std::vector<CString> logged;
    CMapStringToStringNoCase installedVersions;
    if (product.installed) {
        CString log = InstalledFeaturesLogPath(product.name);
        // Without a log in the machine folder, the log beside the manufacturer's common folder is
        // tried; with neither, the features are left as they were.
        if (!PathExists(log)) {
            CString maker = CRegUtil::GetProfileStringLMachine(InstallationKeyOf(product.name), u"Manufacturer");
            log = PathFolderOf(WithoutSlash(CRegUtil::getCommonDir())) + maker + u"/" + product.name + u".log";
            if (maker.IsEmpty() || !PathExists(log))
                return; // no log: the product keeps the features it had
        }
        for (const CString& line : ReadCp1252Lines(log)) {
            CString name;
            if (ReadTaggedString(line, u"FEATURE", name) && !name.IsEmpty())
                logged.push_back(name);
        }
        const CString featuresKey = InstallationKeyOf(product.name) + u"\\Features";
        // Versions are read only for logged features; the case-insensitive map lets lookups ignore
        // case.
        if (CRegistry::KeyExists(HKEY_LOCAL_MACHINE, featuresKey)) {
            for (const CString& f : logged) {
                CString v;
                if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, featuresKey + u"\\" + f, u"Version", v))
                    installedVersions[f] = v;
            }
        }
    }
    auto list = std::make_unique<std::vector<tFeatureInfo>>();
    for (const CString& entry : SplitText(packageList, u";", true)) {
        std::vector<CString> parts = SplitText(entry, u":");
        tFeatureInfo feature;
        // The entry is not empty, so SplitText gives at least one part.
        feature.name = parts[0];
        feature.nDefault = parts.size() > 1 ? ToInt(parts[1]) : 0;
        feature.nFixed = parts.size() > 2 ? ToInt(parts[2]) : 0;
        // Features not named in CD.1 are left out; names compare with case.
        if (std::find_if(onMedium.begin(), onMedium.end(),
                         [&](const CString& n) { return n.Compare(feature.name) == 0; }) == onMedium.end())
            continue;
        feature.text = iu.GetAttribute(parsed, u"FEATURE", feature.name, u"Text");
        feature.description = iu.GetAttribute(parsed, u"FEATURE", feature.name, u"Descr");
        feature.version = iu.GetAttribute(parsed, u"FEATURE", feature.name, u"Version");
        feature.installed = std::find_if(logged.begin(), logged.end(), [&](const CString& n) {
                                return n.Compare(feature.name) == 0;
                            }) != logged.end();
        CString installedVersion;
        // An update needs the feature installed, both versions known and the medium's one newer.
        feature.update = feature.installed && !feature.version.IsEmpty() &&
                         installedVersions.Lookup(feature.name, installedVersion) &&
                         CompareVersions(feature.version, installedVersion) > 0;
        // Update gives 1, installed or fixed gives 2, else the default decides between 1 and 0;
        // worked: installed without update gives 2.
        feature.choice = feature.update ? 1 : (feature.installed || feature.nFixed) ? 2 : feature.nDefault ? 1 : 0;
        // Any feature with an update marks the product as an update and chooses it.
        if (feature.update && !product.update) {
            product.update = true;
            product.choice = 1;
        }
        list->push_back(feature);
    }
    // An empty result leaves the product's previous feature list in place.
    if (!list->empty())
        product.features = std::move(list);
}

void SetupData::RefreshProductState(tProductInfo& product)
{
    // From ReadProduct the product has no features yet, so no feature file is parsed again here.
    product.installed = IsProductInstalled(product.name);
    // A record the update manager of earlier versions wrote in its own form ("3.01") is read in the medium's
    // ("3.0.1"): compared part by part, the two forms of one version would not be equal.
    product.update = product.installed &&
                     CompareVersions(product.version, VersionInFormOf(ReadInstalledVersion(product.name),
                                                                      product.version)) > 0;
    if (product.features) {
        void* parsed = iu.IUParseFile ? iu.IUParseFile(FeatureFilePath(product).GetString()) : nullptr;
        if (parsed) {
            ReadFeatures(product, parsed);
            iu.IUDestroyParsedInfo(parsed);
        }
    }
    // A product that is not installed is never complete and so starts at 1.
    product.choice = product.IsComplete() && !product.update ? 2 : 1;
}

void SetupData::OrderProducts()
{
    const bool byName = !productOrder.IsEmpty();
    // ProductOrder matches product names; without it DirNames matches folder names.
    const std::vector<CString> order = SplitText(byName ? productOrder : dirNames, u";", true);
    size_t placed = 0;
    for (const CString& entry : order) {
        for (size_t i = placed; i < products.size(); ++i) {
            const CString& key = byName ? products[i].name : products[i].folderName;
            if (key.CompareNoCase(entry) == 0) {
                // Each match is moved to just after the already placed ones, keeping the rest in
                // order; worked: "B;A" over A, B, C gives B, A, C. Unmatched products stay behind.
                std::rotate(products.begin() + placed, products.begin() + i, products.begin() + i + 1);
                ++placed;
            }
        }
    }
}

void SetupData::ComputeBaseFolder()
{
    CString lastPlus;
    // Without the registry value, the COMMONLIB read from the medium is used.
    if (!CRegistry::ReadString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"LastCommonLibPlus", lastPlus))
        lastPlus = commonLib;
    lastCommonLibPlus = lastPlus;
    CString base;
    bool first = true;
    for (const tProductInfo& p : products) {
        if (!p.ownInstaller || p.targetDir.IsEmpty())
            continue;
        CString parent = WithoutSlash(PathFolderOf(p.targetDir));
        // The base is the common ancestor of the parent folders of the own-installer targets:
        // "/opt/a/x" and "/opt/b/y" give "/opt".
        base = first ? parent : CommonFolderOf(base, parent);
        first = false;
    }
    // With no such target, or no common ancestor, the user's program folder is used.
    if (base.IsEmpty())
        base = ProgramFilesFolder();
    for (tProductInfo& p : products) {
        if (p.ownInstaller && !p.targetDir.IsEmpty())
            p.relativeTarget = CFilePath(p.targetDir) - CDirPath(base);
    }
    // A base folder already set is kept.
    if (baseFolder.IsEmpty())
        baseFolder = base;
}

void SetupData::ReadDocuments()
{
    documents.clear();
    CString docs = setupFolder + u"Docs/" + LanguageCode();
    // Without a folder for the language, the English documents are used.
    if (!PathIsFolder(docs))
        docs = setupFolder + u"Docs/EN";
    std::error_code ec;
    for (fs::recursive_directory_iterator it(Native(docs), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const CString name = AfxFileNameToString(it->path().filename().string());
        if (CFindFiles::Match(name, u"*.pdf") || CFindFiles::Match(name, u"*.txt") ||
            CFindFiles::Match(name, u"*.htm*"))
            documents.push_back(AfxFileNameToString(it->path().string()));
    }
    // Sorted with case so the list order does not depend on directory order.
    std::sort(documents.begin(), documents.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
}

bool SetupData::AnyOrderedOwnInstaller() const
{
    // Indices outside the product list are ignored.
    return std::any_of(installOrder.begin(), installOrder.end(),
                       [&](int i) { return i >= 0 && i < static_cast<int>(products.size()) && products[i].ownInstaller; });
}

CString InstallationKeyOf(const CString& name)
{
    return u"Software\\Zanvik GmbH\\Installations\\" + name;
}

bool IsCadModuleProduct(const tProductInfo& product)
{
    return product.name.Compare(u"Faltrix-Modul 2014") == 0 || product.name.Compare(u"Faltrix-Module 2014") == 0;
}

bool IsProductInstalled(const CString& name)
{
    // The products that other makers' installers record (the PDF reader, the CAD modules, the viewer) have no
    // record here; they are found nowhere.
    if (name.Left(7).Compare(u"AdbeRdr") == 0 || name.Compare(u"Faltrix-Modul 2014") == 0 ||
        name.Compare(u"Faltrix-Module 2014") == 0 || name.Left(7).Compare(u"Vordex ") == 0)
        return false;
    // Any other name counts as installed exactly when its installation key exists under
    // HKEY_LOCAL_MACHINE.
    return CRegistry::KeyExists(HKEY_LOCAL_MACHINE, InstallationKeyOf(name));
}

CString ReadInstalledVersion(const CString& name)
{
    CString version;
    if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(name), u"Version", version))
        return version;
    return CString();
}

// The shorter version is padded with empty parts; differing first parts compare as numbers
// (returning 1 when equal as numbers), later parts as text, so "3.10" against "3.9" gives -1.
int CompareVersions(const CString& a, const CString& b)
{
    std::vector<CString> pa = SplitText(a, u".");
    std::vector<CString> pb = SplitText(b, u".");
    if (pa.empty())
        pa.push_back(CString());
    if (pb.empty())
        pb.push_back(CString());
    while (pa.size() < pb.size())
        pa.push_back(CString());
    while (pb.size() < pa.size())
        pb.push_back(CString());
    if (pa[0].Compare(pb[0]) != 0)
        return ToInt(pa[0]) >= ToInt(pb[0]) ? 1 : -1;
    for (size_t i = 1; i < pa.size(); ++i) {
        int c = pa[i].Compare(pb[i]);
        if (c != 0)
            return c >= 0 ? 1 : -1;
    }
    return 0;
}

bool IsCadHostPresent(const tProductInfo& product)
{
    // A host counts as present only when none is listed or none is required.
    if (product.supportedHostReleases.IsEmpty() || !product.hostRequired)
        return true;
    // The CAD host and its modules exist only on Windows: nothing is marked as present here.
    return false;
}

CString MediumAdvice()
{
    return u"Starten Sie das Setup aus dem Ordner \"Setup\" eines vollständigen Installationsmediums oder nennen "
           u"Sie das Medium mit /Source=<Ordner>. Aus dem Quellbaum erzeugt \"cmake --build build --target medium\" "
           u"das Medium im Ordner build/medium (das Setup liegt dann in build/medium/Setup).";
}

CString ProgramFilesFolder()
{
    // Root installs into /opt; other users into $HOME/.local/opt, or /tmp/.local/opt when HOME is
    // unset or empty.
    if (::geteuid() == 0)
        return u"/opt";
    const char* home = std::getenv("HOME");
    return AfxFileNameToString(std::string(home && *home ? home : "/tmp")) + u"/.local/opt";
}

CString ExpandFolderPlaceholders(const CString& text)
{
    CString out = text;
    out.Replace(u"<ProgramFilesFolder>", ProgramFilesFolder());
    if (out.Find(u"<CommonAppDataFolder>") >= 0)
        out.Replace(u"<CommonAppDataFolder>", GetProgramDataFolder());
    // Backslashes become slashes after the placeholders are replaced, so paths from them are
    // changed too.
    out.Replace(u'\\', u'/');
    return out;
}

CString CommonFolderOf(const CString& a, const CString& b)
{
    // Both paths must be absolute, else the result is empty.
    if (a.IsEmpty() || b.IsEmpty() || a[0] != u'/' || b[0] != u'/')
        return CString();
    const CString na = CPath::Normalized(a);
    const CString nb = CPath::Normalized(b);
    if (na.CompareNoCase(nb) == 0)
        return na;
    CString la = na;
    CString lb = nb;
    la.MakeLower();
    lb.MakeLower();
    // When one path lies under the other, ignoring case, the upper one is returned in its
    // normalized spelling; "/" contains every path.
    if (lb.Find(la + u"/") == 0 || la == u"/")
        return na;
    if (la.Find(lb + u"/") == 0 || lb == u"/")
        return nb;
    std::vector<CString> pa = SplitText(na, u"/", true);
    std::vector<CString> pb = SplitText(nb, u"/", true);
    CString common;
    // Otherwise the shared leading parts, ignoring case, in a's spelling: "/opt/A/x" and
    // "/opt/a/y" give "/opt/A"; nothing shared gives an empty text.
    for (size_t i = 0; i < pa.size() && i < pb.size() && pa[i].CompareNoCase(pb[i]) == 0; ++i)
        common += u"/" + pa[i];
    return common;
}

CString InstalledFeaturesLogPath(const CString& productName)
{
    // The log lives in the machine folder that UseInstallationRecordOf last set.
    return GetMachineFolder() + u"/" + productName + u".log";
}
