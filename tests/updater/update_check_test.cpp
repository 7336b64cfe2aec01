// The trust of the update manager: signatures of index files, the key setting, the check of packages, and the
// tool that signs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "hollix/TreeNode.h"
#include "hollix/Unzipper.h"
#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Shell(const std::string& command, int& status)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    status = p ? ::pclose(p) : -1;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

struct Keys
{
    std::string priv, pub;
    Keys() { EXPECT_TRUE(UpdateCheck::generateKey(priv, pub)); }
};

} // namespace

TEST(UpdateSignatureTest, AnIndexIsReadOnlyWithAGoodSignatureOfTheRightKey)
{
    Keys keys, other;
    const std::string dir = testsupport::MakeTempDir("sig");
    const std::string index = dir + "/updates.inf";
    const std::string text = "TREE\t1\nN\tUpdates\nE\n";
    std::string sig;
    ASSERT_TRUE(UpdateCheck::sign(text, keys.priv, sig));
    Write(index, text);
    Write(index + ".sig", sig + "\n");

    std::string bytes;
    CString error;
    ASSERT_TRUE(UpdateCheck::readSignedFile(CString::FromUtf8(index), CString::FromUtf8(keys.pub), bytes, error))
        << error.ToUtf8();
    EXPECT_EQ(bytes, text);

    struct Case
    {
        const char* what;
        std::string content, signature, key;
        const char16_t* cause;
    } cases[] = {
        {"one byte changed", "TREE\t1\nN\tUpdatez\nE\n", sig, keys.pub, u"Signatur ist ungültig"},
        {"another key", text, sig, other.pub, u"Signatur ist ungültig"},
        {"signature cut", text, sig.substr(0, 40), keys.pub, u"Signatur ist unlesbar"},
        {"no signature", text, "", keys.pub, u"nicht signiert"},
        {"key is no key", text, sig, "abc", u"Schlüssel für Updates ist ungültig"},
    };
    for (const Case& c : cases) {
        Write(index, c.content);
        if (c.signature.empty())
            std::remove((index + ".sig").c_str());
        else
            Write(index + ".sig", c.signature);
        bytes = "stale";
        EXPECT_FALSE(UpdateCheck::readSignedFile(CString::FromUtf8(index), CString::FromUtf8(c.key), bytes, error))
            << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
        EXPECT_GE(error.Find(c.cause), 0) << c.what << ": " << error.ToUtf8();
    }

    // An index beyond the limit is not read at all.
    Write(index, std::string(UpdateCheck::MaxIndexBytes + 1, 'x'));
    Write(index + ".sig", sig);
    EXPECT_FALSE(UpdateCheck::readSignedFile(CString::FromUtf8(index), CString::FromUtf8(keys.pub), bytes, error));
    EXPECT_GE(error.Find(u"zu groß"), 0);
}

TEST(UpdateSignatureTest, TheKeyIsAMachineSettingWithTheShippedDefault)
{
    SetMachineFolder(CString::FromUtf8(testsupport::MakeTempDir("machine")));
    EXPECT_EQ(UpdateCheck::publicKeySetting(), UpdateCheck::shippedPublicKey());
    std::string raw;
    EXPECT_TRUE(UpdateCheck::base64Decode(UpdateCheck::shippedPublicKey().ToUtf8(), raw));
    EXPECT_EQ(raw.size(), 32u);
    Keys keys;
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(keys.pub));
    EXPECT_EQ(UpdateCheck::publicKeySetting(), CString::FromUtf8(keys.pub));
    SetMachineFolder(CString());
}

TEST(UpdatePackageTest, SizeAndChecksumMustMatchTheIndex)
{
    const std::string dir = testsupport::MakeTempDir("pkg");
    const std::string package = dir + "/P_100_110.pivrel";
    Write(package, "PK\x03\x04 package bytes");
    std::string sha;
    uint64_t size = 0;
    ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(package), sha, size));
    EXPECT_EQ(size, 18u);
    CString upper = CString::FromUtf8(sha);
    upper.MakeUpper();
    CString error;
    EXPECT_TRUE(UpdateCheck::checkPackage(CString::FromUtf8(package), 18, upper, error)) << error.ToUtf8();

    Write(package, "PK\x03\x04 package bytez");
    EXPECT_FALSE(UpdateCheck::checkPackage(CString::FromUtf8(package), 18, upper, error));
    EXPECT_GE(error.Find(u"Prüfsumme"), 0);
    Write(package, "PK\x03\x04 package bytes!");
    EXPECT_FALSE(UpdateCheck::checkPackage(CString::FromUtf8(package), 18, upper, error));
    EXPECT_GE(error.Find(u"19 statt 18"), 0) << error.ToUtf8();
    EXPECT_FALSE(UpdateCheck::checkPackage(CString::FromUtf8(package), 20, CString(), error));
    EXPECT_GE(error.Find(u"keine Prüfsumme"), 0);
    EXPECT_FALSE(UpdateCheck::checkPackage(CString::FromUtf8(dir + "/missing"), 19, upper, error));
}

TEST(UpdateToolTest, KeygenSignVerifyAndHashFromTheCommandLine)
{
    const std::string tool = TENVARO_PIVRELTOOL;
    const std::string dir = testsupport::MakeTempDir("tool");
    int status = 0;
    const std::string pub = Shell("'" + tool + "' keygen '" + dir + "/key'", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Shell("stat -c %a '" + dir + "/key'", status), "600");
    EXPECT_EQ(Shell("'" + tool + "' pubkey '" + dir + "/key'", status), pub);
    // A key is never written over.
    Shell("'" + tool + "' keygen '" + dir + "/key' 2>/dev/null", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(Shell("'" + tool + "' pubkey '" + dir + "/key'", status), pub);

    Write(dir + "/updates.inf", "TREE\t1\nN\tUpdates\nE\n");
    Shell("'" + tool + "' sign '" + dir + "/key' '" + dir + "/updates.inf'", status);
    ASSERT_EQ(status, 0);
    std::string bytes;
    CString error;
    EXPECT_TRUE(UpdateCheck::readSignedFile(CString::FromUtf8(dir + "/updates.inf"), CString::FromUtf8(pub), bytes,
                                            error))
        << error.ToUtf8();
    EXPECT_EQ(Shell("'" + tool + "' verify '" + pub + "' '" + dir + "/updates.inf'", status), "Signatur gültig");

    Write(dir + "/p.pivrel", "abc");
    EXPECT_EQ(Shell("'" + tool + "' hash '" + dir + "/p.pivrel'", status),
              "L\tPackageSize\t3\nL\tSHA256\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateToolTest, PackingAndSigningTakeRegularFilesOnlyAndNeverReplaceOrLeaveThePackage)
{
    const std::string tool = "timeout 60 '" TENVARO_PIVRELTOOL "'";
    const std::string dir = testsupport::MakeTempDir("tooledge");
    int status = 0;
    Shell(tool + " keygen '" + dir + "/key' >/dev/null", status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    testsupport::WriteFile(dir + "/secret", "geheim");

    struct Case
    {
        const char* name;
        std::function<void(const std::string& src)> prepare;
        const char* message;
    };
    const std::vector<Case> packs = {
        {"a link to a file outside", [&](const std::string& src) { fs::create_symlink(dir + "/secret", src + "/passwd"); },
         "eine Verknüpfung wird nicht gepackt"},
        {"a link to a folder outside", [&](const std::string& src) { fs::create_symlink(dir, src + "/up"); },
         "eine Verknüpfung wird nicht gepackt"},
        {"a pipe", [&](const std::string& src) { ::mkfifo((src + "/Prog/fifo").c_str(), 0644); },
         "weder Datei noch Ordner"},
    };
    for (const Case& c : packs) {
        SCOPED_TRACE(c.name);
        const std::string src = testsupport::MakeTempDir("packsrc");
        testsupport::WriteFile(src + "/instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n");
        testsupport::WriteFile(src + "/Prog/a.txt", "a");
        c.prepare(src);
        const std::string out = Shell(tool + " pack '" + src + "' '" + dir + "/p.pivrel' 2>&1", status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(dir + "/p.pivrel"));
    }
    // A good folder packs; the package is then not replaced by a second run.
    const std::string src = testsupport::MakeTempDir("packsrc");
    testsupport::WriteFile(src + "/Prog/a.txt", "a");
    Shell(tool + " pack '" + src + "' '" + dir + "/Tenvaro_305_306.pivrel'", status);
    ASSERT_EQ(status, 0);
    const std::string packed = testsupport::ReadFile(dir + "/Tenvaro_305_306.pivrel");
    testsupport::WriteFile(src + "/Prog/b.txt", "b");
    std::string out = Shell(tool + " pack '" + src + "' '" + dir + "/Tenvaro_305_306.pivrel' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("Die Datei existiert bereits und wird nicht ersetzt"), std::string::npos) << out;
    EXPECT_EQ(testsupport::ReadFile(dir + "/Tenvaro_305_306.pivrel"), packed);

    // Signing and hashing read regular files only: a folder, a pipe or a device is refused at once.
    for (const std::string& what : {dir, dir + "/pipe", std::string("/dev/zero")}) {
        SCOPED_TRACE(what);
        for (const std::string& command : {" sign '" + dir + "/key' '" + what + "'",
                                           " sign-package '" + dir + "/key' '" + what + "'", " hash '" + what + "'"}) {
            out = Shell(tool + command + " 2>&1", status);
            EXPECT_EQ(WEXITSTATUS(status), 1) << command << ": " << out;
            EXPECT_NE(out.find("Das ist keine gewöhnliche Datei"), std::string::npos) << out;
        }
    }
    EXPECT_FALSE(fs::exists(dir + ".sig"));
    // A hotfix is signed under its name: one not named as hotfixes are is refused.
    Shell(tool + " sign-package '" + dir + "/key' '" + dir + "/Tenvaro_305_306.pivrel'", status);
    EXPECT_EQ(status, 0);
    fs::copy_file(dir + "/Tenvaro_305_306.pivrel", dir + "/irgendwas.pivrel");
    out = Shell(tool + " sign-package '" + dir + "/key' '" + dir + "/irgendwas.pivrel' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("Die Datei ist nicht als Hotfix benannt"), std::string::npos) << out;
}

// pivreltool pack makes of a folder what the update manager installs, or refuses it naming what is missing:
// plain files become the files of the installation folder (with a description naming them), a folder with a
// description or a set-up program is packed as it stands once its description holds.
TEST(UpdateToolTest, PackWritesWhatAnInstallablePackageNeedsOrNamesWhatIsMissing)
{
    const std::string tool = "timeout 60 '" TENVARO_PIVRELTOOL "'";
    const std::string dir = testsupport::MakeTempDir("packkinds");
    const auto entriesOf = [](const std::string& package) {
        CUnzipper zip;
        std::set<std::string> names;
        if (zip.OpenZip(CString::FromUtf8(package)))
            for (const UZ_FileInfo& e : zip.GetFileList())
                if (!e.bFolder) {
                    CString name = e.strName;
                    name.Replace(u'\\', u'/');
                    names.insert(name.ToUtf8());
                }
        return names;
    };
    const auto textIn = [](const std::string& package, const char16_t* entry) {
        CUnzipper zip;
        const std::string out = testsupport::MakeTempDir("unpacked");
        if (!zip.OpenZip(CString::FromUtf8(package)) || !zip.GotoFile(entry) || !zip.UnzipTo(CString::FromUtf8(out)))
            return std::string();
        return testsupport::ReadFile(out + "/" + CString(entry).ToUtf8());
    };
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> files; // a name ending in "/" is an empty folder
        const char* says;                          // in the output (packed) or the error output (refused)
        std::set<std::string> entries;             // the package's files; empty: refused, no package
    };
    const std::vector<Case> cases = {
        {"plain files", {{"lib/tenvaro/Stand.txt", "3.0.1"}, {"lib/tenvaro/Tools/x.so", "x"}},
         "2 Dateien für den Installationsordner (instinfo.prd mit ProgDir geschrieben)",
         {"instinfo.prd", "ProgDir/lib/tenvaro/Stand.txt", "ProgDir/lib/tenvaro/Tools/x.so"}},
        {"a description of its own", {{"instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProg\nL\tCommonLibDir\tLib\nE\n"},
                                      {"Prog/a.txt", "a"}, {"Lib/HerstA/b.dat", "b"}},
         "Dateien-Update nach instinfo.prd (ProgDir Prog, CommonLibDir Lib)",
         {"instinfo.prd", "Prog/a.txt", "Lib/HerstA/b.dat"}},
        {"a set-up program in its only folder", {{"Disk1/Setup.exe", "#!/bin/sh\n"}, {"Disk1/data.bin", "d"}},
         "Setup-Paket (Disk1/Setup.exe wird ausgeführt)", {"Disk1/Setup.exe", "Disk1/data.bin"}},
        {"no file", {{"leer/", ""}}, "enthält keine Datei", {}},
        {"a description that is no tree file", {{"instinfo.prd", "ProgDir=Prog\n"}, {"Prog/a.txt", "a"}},
         "keine Baumdatei", {}},
        {"a description naming a folder the package lacks",
         {{"instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProgramm\nE\n"}, {"Prog/a.txt", "a"}},
         "der Eintrag ProgDir nennt den Ordner 'Programm', der im Paket fehlt", {}},
        {"a description naming no folder", {{"instinfo.prd", "TREE\t1\nN\tI\nL\tProgdir\tProg\nE\n"}, {"Prog/a.txt", "a"}},
         "nennt keinen Ordner des Pakets", {}},
        {"a description in the only subfolder",
         {{"Update/instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n"}, {"Update/Prog/a.txt", "a"}},
         "liegt im Unterordner; das Update installierte so nichts", {}},
        {"a description named in another case", {{"INSTINFO.PRD", "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n"},
                                                 {"Prog/a.txt", "a"}},
         "der Update-Manager sucht sie nur unter dem Namen 'instinfo.prd'", {}},
        {"a set-up program named in another case", {{"setup.exe", "#!/bin/sh\n"}},
         "der Update-Manager sucht sie nur unter dem Namen 'Setup.exe'", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = dir + "/src" + std::to_string(++n);
        for (const auto& [name, text] : c.files) {
            if (name.back() == '/')
                fs::create_directories(src + "/" + name);
            else
                testsupport::WriteFile(src + "/" + name, text);
        }
        const std::string package = dir + "/Tenvaro_300_30" + std::to_string(n) + ".pivrel";
        int status = 0;
        const std::string out = Shell(tool + " pack '" + src + "' '" + package + "' 2>&1", status);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        if (c.entries.empty()) {
            EXPECT_EQ(WEXITSTATUS(status), 1) << out;
            EXPECT_FALSE(fs::exists(package));
            continue;
        }
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(entriesOf(package), c.entries);
    }
    // The description written for plain files names the folder that holds them.
    std::vector<std::unique_ptr<CNode>> nodes;
    ASSERT_TRUE(TreeItems::ReadFromText(CString::FromUtf8(textIn(dir + "/Tenvaro_300_301.pivrel", u"instinfo.prd")),
                                        nodes));
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_NE(nodes[0]->FindLeaf(u"ProgDir"), nullptr);
    EXPECT_EQ(nodes[0]->FindLeaf(u"ProgDir")->GetOnlyValue(), CString(u"ProgDir"));
}

// What sign-package signs, verify checks as the update manager does: the hotfix under its name, so a renamed
// copy does not check; an index file is checked as before; a hotfix signed as an index file is named so.
TEST(UpdateToolTest, VerifyChecksWhatSignPackageSigned)
{
    const std::string tool = "timeout 60 '" TENVARO_PIVRELTOOL "'";
    const std::string dir = testsupport::MakeTempDir("verify");
    int status = 0;
    const std::string pub = Shell(tool + " keygen '" + dir + "/key'", status);
    ASSERT_EQ(status, 0);
    testsupport::WriteFile(dir + "/update/lib/tenvaro/Stand.txt", "3.0.1");
    const std::string hotfix = dir + "/Tenvaro_300_301.pivrel";
    Shell(tool + " pack '" + dir + "/update' '" + hotfix + "'", status);
    ASSERT_EQ(status, 0);
    Shell(tool + " sign-package '" + dir + "/key' '" + hotfix + "'", status);
    ASSERT_EQ(status, 0);
    std::string out = Shell(tool + " verify '" + pub + "' '" + hotfix + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "Signatur gültig (Hotfix Tenvaro_300_301)");
    // The update manager takes it (the check it makes before it installs).
    CString error;
    EXPECT_TRUE(UpdateCheck::checkSignedPackage(CString::FromUtf8(hotfix), CString::FromUtf8(pub), error))
        << error.ToUtf8();

    // Renamed to other versions: refused, as the update manager refuses it.
    fs::copy_file(hotfix, dir + "/Tenvaro_300_302.pivrel");
    fs::copy_file(hotfix + ".sig", dir + "/Tenvaro_300_302.pivrel.sig");
    out = Shell(tool + " verify '" + pub + "' '" + dir + "/Tenvaro_300_302.pivrel' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("wurde nicht vom Hersteller signiert"), std::string::npos) << out;
    // Another key: refused.
    const std::string other = Shell(tool + " keygen '" + dir + "/other'", status);
    out = Shell(tool + " verify '" + other + "' '" + hotfix + "' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    // Signed as an index file: the update manager would refuse it as a hotfix, and so does verify.
    Shell(tool + " sign '" + dir + "/key' '" + hotfix + "'", status);
    ASSERT_EQ(status, 0);
    out = Shell(tool + " verify '" + pub + "' '" + hotfix + "' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    // An index file still checks as one.
    testsupport::WriteFile(dir + "/updates.inf", "TREE\t1\nN\tUpdates\nE\n");
    Shell(tool + " sign '" + dir + "/key' '" + dir + "/updates.inf'", status);
    EXPECT_EQ(Shell(tool + " verify '" + pub + "' '" + dir + "/updates.inf'", status), "Signatur gültig");
    EXPECT_EQ(status, 0);
}
