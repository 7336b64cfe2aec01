// The suite's own product installer on the installation medium ("Setup" in the product folder). The setup
// program starts it without a shell with its parameter text as one argument:
//   /z"[debug;]silent;TargetDir:<folder>[;<parameters>][;SelectedFeatures:<list file>]"[ /L<language id>]
// It copies the chosen features' files from "Files/<feature>/" beside it into the target folder and records the
// installation with it (docs/installation.md). Exit status 0 when installed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxFileSafe.h"
#include "afx/CString.h"
#include "korvane/Korvane.h"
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

CString Attribute(void* parsed, const char16_t* type, const char16_t* name, const char16_t* attribute)
{
    std::vector<char16_t> buffer(4097, 0);
    if (!IUGetAttribute(parsed, type, name, attribute, buffer.data(), 4097))
        return CString();
    return CString(buffer.data());
}

// Copies one file: a temporary beside the target, renamed over it, so a running program keeps its old file.
bool CopyFileInto(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (fs::is_symlink(from, ec)) {
        fs::path link = fs::read_symlink(from, ec);
        fs::path temp = to;
        temp += ".~link";
        fs::remove(temp, ec);
        fs::create_symlink(link, temp, ec);
        if (!ec)
            fs::rename(temp, to, ec);
        if (ec)
            error = to.string() + ": " + ec.message();
        return !ec;
    }
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = from.string() + ": cannot be read";
        return false;
    }
    int rc = AfxReplaceFile(to.string(), bytes);
    if (rc != 0) {
        error = to.string() + ": " + AfxFileErrorText(rc).ToUtf8();
        return false;
    }
    fs::permissions(to, fs::status(from, ec).permissions(), fs::perm_options::replace, ec);
    return true;
}

// A desktop entry of the tree names its program by the folder it was staged in: point it at the target.
void RetargetDesktopEntry(const fs::path& entry, const std::string& appFolder)
{
    std::ifstream in(entry, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind("Exec=", 0) == 0) {
            size_t quote = line.find('"', 6);
            std::string program = quote == std::string::npos ? "" : line.substr(6, quote - 6);
            std::string rest = quote == std::string::npos ? "" : line.substr(quote + 1);
            std::string name = program.substr(program.find_last_of('/') + 1);
            std::string path = appFolder + "/" + name;
            std::string escaped;
            for (char c : path) {
                if (c == '"' || c == '`' || c == '$' || c == '\\')
                    escaped += '\\';
                escaped += c;
            }
            line = "Exec=\"" + escaped + "\"" + rest;
        }
        out += line;
        if (end == std::string::npos)
            break;
        out += "\n";
        pos = end + 1;
    }
    AfxReplaceFile(entry.string(), out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Fail("no parameters (expected /z\"...;TargetDir:<folder>...\")");
    const std::string params = argv[1];
    size_t open = params.find("/z\"");
    size_t close = open == std::string::npos ? std::string::npos : params.find('"', open + 3);
    if (close == std::string::npos)
        return Fail("the parameters lack /z\"...\"");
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
    if (targetDir.empty() || targetDir[0] != '/')
        return Fail("the target folder must be an absolute path: \"" + targetDir + "\"");
    if (targetDir.find_first_of("\r\n") != std::string::npos)
        return Fail("the target folder holds a line break");

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path folder = self.parent_path();
    const CString ini = CString::FromUtf8((folder / "Setup.ini").string());
    TCHAR name[261] = {};
    GetPrivateProfileString(u"Startup", u"Product", u"", name, 260, ini.GetString());
    const CString product(name);
    if (product.IsEmpty())
        return Fail("Setup.ini names no product");
    void* parsed = IUParseFile(CString::FromUtf8((folder / (product.ToUtf8() + ".infx")).string()).GetString());
    if (!parsed)
        return Fail("the feature file cannot be read");
    CString version = Attribute(parsed, u"INSTALLATION", nullptr, u"Version");
    const CString manufacturer = Attribute(parsed, u"INSTALLATION", nullptr, u"Manufacturer");
    const CString packageList = Attribute(parsed, u"FEATURE_PACKAGE", u"default", u"Feature");

    // The features to install: the list file, else each feature that is fixed or on by default.
    std::vector<std::string> chosen;
    if (!listFile.empty()) {
        std::ifstream in(listFile, std::ios::binary);
        if (!in)
            return Fail("the feature list " + listFile + " cannot be read");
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

    const std::string appFolder = targetDir + "/lib/tenvaro";
    std::error_code ec;
    std::vector<std::pair<std::string, CString>> installed;
    for (const std::string& feature : chosen) {
        if (feature.find('/') != std::string::npos || feature == "." || feature == "..")
            return Fail("no such feature: " + feature);
        const fs::path source = folder / "Files" / feature;
        if (!fs::is_directory(source, ec))
            return Fail("the medium holds no files for the feature " + feature);
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            // Lexically: a link in the tree is copied as the link it is, never followed.
            const fs::path relative = it->path().lexically_relative(source);
            const fs::path target = fs::path(targetDir) / relative;
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                fs::create_directories(target, ec);
                continue;
            }
            std::string error;
            if (!CopyFileInto(it->path(), target, error))
                return Fail(error);
            if (target.extension() == ".desktop")
                RetargetDesktopEntry(target, appFolder);
        }
        if (ec)
            return Fail(source.string() + ": " + ec.message());
        CString featureVersion = Attribute(parsed, u"FEATURE", CString::FromUtf8(feature).GetString(), u"Version");
        installed.emplace_back(feature, featureVersion.IsEmpty() ? version : featureVersion);
    }
    IUDestroyParsedInfo(parsed);

    // The record, with the installation.
    const std::string machine = appFolder + "/machine";
    fs::create_directories(machine, ec);
    SetMachineFolder(CString::FromUtf8(machine));
    const CString key = u"Software\\Zanvik GmbH\\Installations\\" + product;
    bool ok = CRegistry::CreateKey(HKEY_LOCAL_MACHINE, key) &&
              CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Version", version) &&
              CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"TargetDir", CString::FromUtf8(targetDir)) &&
              CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Manufacturer", manufacturer);
    std::set<std::string> logged;
    const std::string logPath = machine + "/" + product.ToUtf8() + ".log";
    {
        std::ifstream in(logPath, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            size_t a = line.find("<FEATURE>");
            size_t b = line.find("</FEATURE>");
            if (a != std::string::npos && b != std::string::npos && b > a + 9)
                logged.insert(line.substr(a + 9, b - a - 9));
        }
    }
    for (const auto& [feature, featureVersion] : installed) {
        const CString featureKey = key + u"\\Features\\" + CString::FromUtf8(feature);
        ok = ok && CRegistry::CreateKey(HKEY_LOCAL_MACHINE, featureKey) &&
             CRegistry::WriteString(HKEY_LOCAL_MACHINE, featureKey, u"Version", featureVersion);
        logged.insert(AfxCp1252Encode(CString::FromUtf8(feature).GetString()));
    }
    std::string log;
    for (const std::string& f : logged)
        log += "<FEATURE>" + f + "</FEATURE>\r\n";
    if (!ok || AfxReplaceFile(logPath, log) != 0)
        return Fail("the installation record in " + machine + " cannot be written");
    std::printf("Setup: %s %s installed in %s\n", product.ToUtf8().c_str(), version.ToUtf8().c_str(),
                targetDir.c_str());
    return 0;
}
