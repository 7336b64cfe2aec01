// The trust of the update manager: signatures of index files, the key setting, the check of packages, and the
// tool that signs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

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
    EXPECT_EQ(Shell("'" + tool + "' verify '" + pub + "' '" + dir + "/updates.inf'", status), "signature good");

    Write(dir + "/p.pivrel", "abc");
    EXPECT_EQ(Shell("'" + tool + "' hash '" + dir + "/p.pivrel'", status),
              "L\tPackageSize\t3\nL\tSHA256\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
