/*
 * Checks what the update manager fetches before it is used. Index files are read up to a size
 * limit and accepted only with a valid Ed25519 signature from a ".sig"-style companion file
 * (SignatureSuffix). Packages are accepted by size and SHA-256 from the index, or by a signature
 * over a statement that binds the hotfix name to the hash. A package whose first two bytes arrived
 * as "LI" instead of "PK" is accepted when its bytes as delivered match. CCheckedPackage keeps an
 * open descriptor to the checked bytes, taking a private copy when others could change the file,
 * so later readers of readPath() get exactly what was checked. Download folders are checked and
 * made so that only the user can alter them, and CPrivateFolder makes locked work folders whose
 * unlocked remains removeDeadPrivateFolders deletes.
 */
#include "updater/UpdateCheck.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "hollix/RegUtil.h"
#include "updater/HotfixName.h"
#include "win32/PathUtil.h"

namespace UpdateCheck {

namespace {

// The public half of the suite's update key; the maker keeps the private half.
constexpr const char* kShippedKey = "idSaurOJRcJy2LlZKdGtO+WimLUUVOtyiTj0IEOfagw=";

// Deleters that let unique_ptr free the OpenSSL key and context on every early return of the
// functions below.
struct PkeyFree
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// The path as the POSIX calls of this file take it: MapWindowsPath applied, then encoded as UTF-8.
std::string localPath(const CString& path)
{
    return MapWindowsPath(path).ToUtf8();
}

// Reads a whole regular file of at most limit bytes.
bool readLimited(const CString& path, uint64_t limit, std::string& bytes, CString& error)
{
    bytes.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat test below then
    // refuses anything but a regular file.
    const int fd = ::open(localPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = CString::Formatted(u"Die Datei %s kann nicht gelesen werden.", path);
        return false;
    }
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // This size test refuses an oversized file before anything is read.
    if (ok && static_cast<uint64_t>(st.st_size) > limit) {
        error = CString::Formatted(u"Die Datei %s ist zu groß.", path);
        ::close(fd);
        return false;
    }
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        // The file can grow between fstat and the reads, so the limit is checked again on what was
        // actually read; bytes keeps the partial read when this fails.
        if (bytes.size() > limit) {
            ::close(fd);
            error = CString::Formatted(u"Die Datei %s ist zu groß.", path);
            return false;
        }
    }
    ::close(fd);
    if (!ok)
        error = CString::Formatted(u"Die Datei %s kann nicht gelesen werden.", path);
    return ok;
}

// An Ed25519 public key is exactly 32 raw bytes, so any other decoded length is refused before
// OpenSSL sees it.
std::unique_ptr<EVP_PKEY, PkeyFree> publicKey(const CString& base64, CString& error)
{
    std::string raw;
    if (!base64Decode(base64.ToUtf8(), raw) || raw.size() != 32) {
        error = u"Der Schlüssel für Updates ist ungültig.";
        return nullptr;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    if (!key)
        error = u"Der Schlüssel für Updates ist ungültig.";
    return key;
}

// Same decoding as publicKey, for the signing side, but without a reason: null on bad text or a
// length other than 32.
std::unique_ptr<EVP_PKEY, PkeyFree> privateKey(const std::string& base64)
{
    std::string raw;
    if (!base64Decode(base64, raw) || raw.size() != 32)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

} // namespace

CString shippedPublicKey()
{
    return CString::FromUtf8(kShippedKey);
}

// A non-blank machine setting replaces the shipped key entirely, so packages signed with the
// shipped key then fail unless the setting holds that same key.
CString publicKeySetting()
{
    CString key = CRegUtil::GetProfileStringLMachine(KeySettingKey, KeySettingValue);
    key.Trim();
    return key.IsEmpty() ? shippedPublicKey() : key;
}

std::string base64Encode(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a terminating NUL. For
    // 32 bytes that is 44 characters plus the NUL, so 45 bytes are reserved and the result is cut
    // back to the 44 it reports.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

bool base64Decode(const std::string& text, std::string& bytes)
{
    std::string clean;
    // Whitespace is skipped so that a signature file with a trailing newline or wrapped lines
    // still decodes; any other non-alphabet character refuses the whole text.
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=')
            return false;
        clean += c;
    }
    // EVP_DecodeBlock needs whole groups of 4, so empty text or a length not divisible by 4 is
    // refused here.
    if (clean.empty() || clean.size() % 4 != 0)
        return false;
    // Example: 44 characters of a 32-byte key with one "=" give a buffer of 34. The decoder
    // reports 33, and the padding test below brings that to 32.
    bytes.assign(clean.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0)
        return false;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as bytes.
    if (clean.size() >= 1 && clean[clean.size() - 1] == '=')
        --len;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=')
        --len;
    bytes.resize(len);
    return true;
}

// The key is checked first, then the signature, which must decode to exactly 64 bytes (the Ed25519
// size). Each failure leaves its own reason in error, and true only when the signature holds for
// exactly these bytes.
bool verify(const std::string& bytes, const std::string& signatureBase64, const CString& publicKeyBase64,
            CString& error)
{
    auto key = publicKey(publicKeyBase64, error);
    if (!key)
        return false;
    std::string sig;
    if (!base64Decode(signatureBase64, sig) || sig.size() != 64) {
        error = u"Die Signatur ist unlesbar.";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null message digest here and the one-shot
    // EVP_DigestVerify call below.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        error = u"Die Signatur kann nicht geprüft werden.";
        return false;
    }
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        error = u"Die Signatur ist ungültig.";
        return false;
    }
    return true;
}

// Reads an index file and its signature and hands the content out only after the signature over
// all of it has been verified; bytes stays empty on any failure.
bool readSignedFile(const CString& path, const CString& publicKeyBase64, std::string& bytes, CString& error)
{
    bytes.clear();
    std::string signature;
    CString sigError;
    // The signature is read first, and its own reason is replaced: a missing, unreadable or
    // oversized signature file all count as "not signed".
    if (!readLimited(path + SignatureSuffix, MaxSignatureBytes, signature, sigError)) {
        error = CString::Formatted(u"Die Datei %s ist nicht signiert.", path);
        return false;
    }
    std::string content;
    if (!readLimited(path, MaxIndexBytes, content, error))
        return false;
    CString why;
    if (!verify(content, signature, publicKeyBase64, why)) {
        error = CString::Formatted(u"Die Datei %s wurde nicht vom Hersteller signiert: %s", path, why);
        return false;
    }
    // The verified content is moved out only now, so a caller never gets unverified bytes.
    bytes = std::move(content);
    return true;
}

namespace {

// The SHA-256 of everything an open file holds, read from its start (the file position is not used).
bool hashFd(int fd, std::string& sha256Hex, uint64_t& size, const char* firstTwo = nullptr)
{
    sha256Hex.clear();
    size = 0;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    while (ok) {
        // pread at the running total reads from offset 0 onward no matter where the descriptor's
        // position stands, so the same descriptor can be hashed twice. An interrupted read is
        // retried.
        const ssize_t n = ::pread(fd, buf.get(), kChunk, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        // With firstTwo the first two bytes of the first chunk are replaced before hashing. For
        // example, a file that now begins "PK" hashed with "LI" gives the hash it had as delivered
        // with an "LI" head.
        if (firstTwo && size == 0 && n >= 2)
            std::memcpy(buf.get(), firstTwo, 2);
        size += static_cast<uint64_t>(n);
        ok = EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n)) == 1;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1)
        return false;
    // Lowercase hex, 64 characters for SHA-256; callers lowercase the expected value before
    // comparing.
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        sha256Hex += hex[md[i] >> 4];
        sha256Hex += hex[md[i] & 15];
    }
    return true;
}

} // namespace

// Opens the file and hashes it with hashFd; on failure the hash stays empty and size stays 0.
bool hashFile(const CString& path, std::string& sha256Hex, uint64_t& size, const char* firstTwo)
{
    sha256Hex.clear();
    size = 0;
    // Only a regular file: a pipe or a device would never end (nor open, without O_NONBLOCK).
    const int fd = ::open(localPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool ok = hashFd(fd, sha256Hex, size, firstTwo);
    ::close(fd);
    return ok;
}

bool checkPackage(const CString& path, uint64_t size, const CString& sha256, CString& error)
{
    // 64 is the hex length of a SHA-256. An index entry without one is refused rather than
    // accepted unchecked.
    if (sha256.GetLength() != 64) {
        error = CString::Formatted(u"Für das Paket %s nennt der Update-Index keine Prüfsumme.", path);
        return false;
    }
    std::string actual;
    uint64_t actualSize = 0;
    if (!hashFile(path, actual, actualSize)) {
        error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
        return false;
    }
    if (actualSize != size) {
        error = CString::Formatted(u"Das Paket %s hat nicht die erwartete Größe (%s statt %s Bytes).", path,
                                   CString::FromUtf8(std::to_string(actualSize)),
                                   CString::FromUtf8(std::to_string(size)));
        return false;
    }
    CString expected = sha256;
    expected.MakeLower();
    // When the hash differs, the file may have been delivered with an "LI" head that was since
    // turned into "PK". It passes only if hashing with "LI" in place of the first two bytes gives
    // the expected value and the file really begins with "PK" now.
    if (CString::FromUtf8(actual) != expected) {
        std::string delivered;
        if (hashFile(path, delivered, actualSize, "LI") && CString::FromUtf8(delivered) == expected) {
            // only when the file now begins with "PK"
            char head[2] = {};
            const int fd = ::open(localPath(path).c_str(), O_RDONLY | O_CLOEXEC);
            const bool pk = fd >= 0 && ::pread(fd, head, 2, 0) == 2 && head[0] == 'P' && head[1] == 'K';
            if (fd >= 0)
                ::close(fd);
            if (pk)
                return true;
        }
        error = CString::Formatted(u"Das Paket %s ist beschädigt oder verändert (Prüfsumme falsch).", path);
        return false;
    }
    return true;
}

// The signed text names the hotfix by its canonical name and its hash, so a signature cannot be
// reused for the same bytes under another product or version. False when the path's name is not a
// hotfix name.
bool hotfixStatement(const CString& path, const std::string& sha256Hex, std::string& statement)
{
    HotfixName name;
    if (!parseHotfixName(path, name))
        return false;
    statement = "pivrel-hotfix\n" + hotfixCanonicalName(name).ToUtf8() + "\n" + sha256Hex;
    return true;
}

namespace {

// Checks the signature of a hotfix over its name and hash (sha, or with lateHead the hash of the bytes as
// delivered before their "LI" head was repaired); the reason when it does not hold.
bool verifyHotfix(const CString& path, const std::string& signature, const std::string& sha,
                  const std::string& deliveredSha, const CString& publicKeyBase64, CString& error)
{
    std::string statement;
    if (!hotfixStatement(path, sha, statement)) {
        error = u"Ungültiger Hotfix Dateiname!";
        return false;
    }
    CString why, ignored;
    // why keeps the reason from this first attempt; it is the one reported at the end when no form
    // of signature holds.
    if (verify(statement, signature, publicKeyBase64, why))
        return true;
    // Second try: the statement built from the hash of the bytes as delivered with their "LI"
    // head, for a package whose head was repaired after the signature was made.
    if (!deliveredSha.empty() && hotfixStatement(path, deliveredSha, statement) &&
        verify(statement, signature, publicKeyBase64, ignored))
        return true;
    // A signature of the hash alone leaves the versions to the file's name, which anybody can change.
    if (verify(sha, signature, publicKeyBase64, ignored) ||
        (!deliveredSha.empty() && verify(deliveredSha, signature, publicKeyBase64, ignored))) {
        error = CString::Formatted(u"Die Signatur der Datei %s deckt nur ihren Inhalt, nicht ihren Namen mit Produkt "
                                   u"und Versionen; sie wird nicht angenommen (neu signieren mit pivreltool "
                                   u"sign-package).",
                                   path);
        return false;
    }
    error = CString::Formatted(u"Die Datei %s wurde nicht vom Hersteller signiert: %s", path, why);
    return false;
}

} // namespace

// Checks a package that has no index hash through its signature alone, using verifyHotfix with
// both the current hash and the "LI" hash. Unlike CCheckedPackage::openSigned, this checks the
// file by name each time and holds nothing open.
bool checkSignedPackage(const CString& path, const CString& publicKeyBase64, CString& error)
{
    std::string signature;
    CString ignored;
    if (!readLimited(path + SignatureSuffix, MaxSignatureBytes, signature, ignored)) {
        error = CString::Formatted(u"Die Datei %s ist nicht signiert.", path);
        return false;
    }
    std::string sha, delivered;
    uint64_t size = 0;
    if (!hashFile(path, sha, size)) {
        error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
        return false;
    }
    // a package whose "LI" head was turned back into "PK" is checked as it was delivered
    if (!hashFile(path, delivered, size, "LI"))
        delivered.clear();
    // The "LI" hash is tried whatever the file begins with; verifyHotfix accepts a package when
    // either hash is covered by a statement signature.
    return verifyHotfix(path, signature, sha, delivered, publicKeyBase64, error);
}

// Makes the signature in the statement form that verifyHotfix tries first: the file's hash and
// canonical hotfix name, signed with the given private key.
bool signPackage(const CString& path, const std::string& privateBase64, std::string& signatureBase64)
{
    std::string sha, statement;
    uint64_t size = 0;
    return hashFile(path, sha, size) && hotfixStatement(path, sha, statement) &&
           sign(statement, privateBase64, signatureBase64);
}

namespace {

// A group that holds nobody but the user (the user's own private group): its write right is the user's alone.
bool isPrivateGroupOf(gid_t gid, uid_t uid)
{
    // Three conditions must hold: the user's primary group is gid, the group's name equals the
    // user's name, and every listed member is the user. Any lookup failure counts as not private.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* pwFound = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &pwFound) != 0 || pwFound == nullptr ||
        pw.pw_gid != gid)
        return false;
    const std::string user = pw.pw_name;
    std::vector<char> groupBuffer(65536);
    group gr{};
    group* grFound = nullptr;
    if (::getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &grFound) != 0 || grFound == nullptr ||
        user != gr.gr_name)
        return false;
    // A group with no listed members passes; a single other member fails it.
    for (char** member = gr.gr_mem; member && *member; ++member)
        if (user != *member)
            return false;
    return true;
}

// Whether anyone but the user (and root) may write into the folder: group or others, or an access list.
bool othersMayWrite(const std::string& path, const struct stat& st, uid_t me)
{
    // Any access list counts as a write right for others, whatever entries it holds; only its
    // presence is tested.
    if ((st.st_mode & S_IWOTH) != 0 || ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0)
        return true;
    // For root every group write counts, since no group is taken as root's alone.
    return (st.st_mode & S_IWGRP) != 0 && (me == 0 || !isPrivateGroupOf(st.st_gid, me));
}

} // namespace

// Empty when the folder is safe to download into, else a German message naming the part at fault
// and its cause. Missing folders on the path are made first, for this user only.
CString downloadFolderRisk(const CString& folder)
{
    const uid_t me = ::geteuid();
    std::string given = localPath(folder);
    if (given.empty())
        return CString(); // no folder: reported where it is used
    // A relative folder is taken relative to the current working folder, as the later file
    // operations would take it.
    if (given[0] != '/') {
        std::error_code ec;
        given = (std::filesystem::current_path(ec) / given).string();
    }
    // Builds the refusal text; the advice differs for root, who needs a folder only root can
    // write.
    const auto refuse = [&](const std::string& which, const CString& why) {
        const CString advice = me == 0 ? CString(u"Updates einer Installation des Systemverwalters werden nicht "
                                                 u"dorthin heruntergeladen; bitte wählen Sie ein Verzeichnis, das nur "
                                                 u"root beschreiben darf.")
                                       : CString(u"Updates werden nicht dorthin heruntergeladen; bitte wählen Sie ein "
                                                 u"Verzeichnis, das nur Sie beschreiben dürfen.");
        return CString::Formatted(u"Das Download-Verzeichnis %s kann auch von anderen Benutzern verändert werden "
                                  u"(%s: %s). %s",
                                  folder, CString::FromUtf8(which), why, advice);
    };
    // A missing folder is made for this user alone, part by part (each part found is checked below).
    {
        // Each missing prefix is made with mode 0700 and failures are ignored; the walk below
        // refuses what is still missing or not right.
        std::string prefix;
        for (const std::string& part : AfxPathParts(given)) {
            prefix += "/" + part;
            struct stat st{};
            if (::lstat(prefix.c_str(), &st) != 0 && errno == ENOENT)
                ::mkdir(prefix.c_str(), 0700);
        }
    }
    // The path is followed part by part as the system follows it (links included): every folder looked into must
    // be the user's or root's, and where others may write into it (only with its sticky bit) the entry looked up
    // must be the user's or root's too, so that nobody else can put another folder or link in its place.
    std::vector<std::string> todo = AfxPathParts(given);
    // Reversed so that back() is always the next part to walk; symbolic link targets are pushed
    // onto the back the same way.
    std::reverse(todo.begin(), todo.end());
    std::string current = "/";
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        // ".." climbs from the folder reached so far, not from the text. For example "/home/a"
        // becomes "/home", and "/home" becomes "/" because its cut is at 0.
        if (part == "..") {
            const size_t cut = current.rfind('/');
            current = cut == 0 || cut == std::string::npos ? std::string("/") : current.substr(0, cut);
            continue;
        }
        struct stat dir{};
        if (::lstat(current.c_str(), &dir) != 0)
            return refuse(current, u"nicht lesbar");
        // Every folder walked through must belong to the user or root; folders of anyone else
        // could rename entries under the walk.
        if (dir.st_uid != me && dir.st_uid != 0)
            return refuse(current, u"gehört einem anderen Benutzer");
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        struct stat entry{};
        if (::lstat(next.c_str(), &entry) != 0)
            return refuse(next, u"nicht vorhanden");
        // Where others may write into the folder, the entry is only safe when the sticky bit stops
        // them from replacing it and the entry belongs to the user or root.
        if (othersMayWrite(current, dir, me) &&
            ((dir.st_mode & S_ISVTX) == 0 || (entry.st_uid != me && entry.st_uid != 0)))
            return refuse(current, u"für andere beschreibbar");
        // A link is followed as the system would follow it. Its target parts are walked next, and
        // the count of links bounds loops at 40.
        if (S_ISLNK(entry.st_mode)) {
            if (++links > 40)
                return refuse(next, u"zu viele Verweise");
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlink(next.c_str(), target.data(), PATH_MAX);
            if (n <= 0)
                return refuse(next, u"nicht lesbar");
            const std::string to(target.data(), static_cast<size_t>(n));
            std::vector<std::string> more = AfxPathParts(to);
            for (auto it = more.rbegin(); it != more.rend(); ++it)
                todo.push_back(*it);
            // An absolute target restarts the walk at the root; a relative one resolves from
            // current, the folder holding the link.
            if (to[0] == '/')
                current = "/";
            continue;
        }
        if (!S_ISDIR(entry.st_mode))
            return refuse(next, u"kein Ordner");
        current = next;
    }
    // The folder itself takes new names: nobody else may write into it, sticky or not.
    struct stat own{};
    // The final folder must be the user's own, so a root-owned folder is accepted only when the
    // user is root. Nobody else may write into it even with the sticky bit, because new names are
    // made there.
    if (::lstat(current.c_str(), &own) != 0)
        return refuse(current, u"nicht lesbar");
    if (own.st_uid != me)
        return refuse(current, u"gehört einem anderen Benutzer");
    if (othersMayWrite(current, own, me))
        return refuse(current, u"für andere beschreibbar");
    return CString();
}

// Makes folder and every part between it and the download folder, refusing a folder outside it.
// Each part below the download folder must end up a real folder of this user, not a link.
bool makeDownloadSubfolder(const CString& downloadFolder, const CString& folder, CString& error)
{
    // Trailing slashes are removed and "." and ".." folded lexically, without touching the disk,
    // so both paths compare part by part.
    const auto normal = [](std::string p) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return std::filesystem::path(p).lexically_normal();
    };
    const std::filesystem::path base = normal(localPath(downloadFolder));
    const std::filesystem::path wanted = normal(localPath(folder));
    // Example: base "/home/u/dl" and folder "/home/u/dl/a/b" give "a/b". Folder "/home/u/x" gives
    // "../x", which is refused below; an empty result means the two have no common root.
    const std::filesystem::path rel = wanted.lexically_relative(base);
    // The download folder itself is the user's choice (checked by downloadFolderRisk); what lies below it is ours.
    std::error_code made;
    // Any error here is ignored; a missing base makes the per-part checks below fail.
    std::filesystem::create_directories(base, made);
    if (rel == ".")
        return true;
    if (rel.empty() || *rel.begin() == "..") {
        error = CString::Formatted(u"Der Ordner %s liegt nicht im Download-Verzeichnis %s.", folder, downloadFolder);
        return false;
    }
    std::filesystem::path at = base;
    for (const std::filesystem::path& part : rel) {
        if (part == "." || part.empty())
            continue;
        at /= part;
        ::mkdir(at.c_str(), 0755);
        struct stat st{};
        // lstat does not follow links, so a link planted at a part fails S_ISDIR. A folder that
        // already existed but belongs to another user is refused the same way.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            error = CString::Formatted(u"%s im Download-Verzeichnis ist kein Ordner des Benutzers (ein Verweis, eine "
                                       u"Datei oder der Ordner eines anderen); dorthin wird nichts geschrieben.",
                                       CString::FromUtf8(at.string()));
            return false;
        }
    }
    return true;
}

// Copies a file into the downloads through a temporary file beside the target that is renamed into
// place. The target is thus either left as it was or fully replaced, never half written.
bool copyIntoDownloads(const CString& from, const CString& to, CString& error)
{
    const int in = ::open(localPath(from).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        error = CString::Formatted(u"Die Datei kann nicht geöffnet werden!\r\n%s\r\n%s", from,
                                   AfxFileErrorText(err, AfxFileAccess::Read));
        return false;
    }
    std::string temp;
    const std::string target = localPath(to);
    // Beside the target so that the final rename stays within one file system.
    const int out = AfxMakeTempBeside(target, temp);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        error = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden: %s", to, AfxFileErrorText(err));
        return false;
    }
    int err = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if (!AfxWriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            err = errno ? errno : EIO;
            break;
        }
    }
    ::close(in);
    // Mode, sync and rename in this order, so the name appears only once the content is on disk
    // with its final mode. Any failure abandons the temporary file.
    if (err == 0 && (::fchmod(out, 0644) != 0 || !AfxSync(out) || !AfxRename(temp, target)))
        err = errno ? errno : EIO;
    if (err != 0) {
        AfxAbandonTemp(out, temp);
        error = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden: %s", to, AfxFileErrorText(err));
        return false;
    }
    ::close(out);
    // Syncs the folder so the rename itself survives a crash.
    AfxSyncFolderOf(target);
    return true;
}

// 32 random bytes serve directly as the Ed25519 private key; the public key is derived from them,
// and false means no randomness or no key.
bool generateKey(std::string& privateBase64, std::string& publicBase64)
{
    unsigned char seed[32];
    if (RAND_bytes(seed, sizeof seed) != 1)
        return false;
    privateBase64 = base64Encode(std::string(reinterpret_cast<char*>(seed), sizeof seed));
    return publicKeyOf(privateBase64, publicBase64);
}

// Derives the 32-byte public key that belongs to a base64 private key, in the same base64 form
// that publicKeySetting and verify take.
bool publicKeyOf(const std::string& privateBase64, std::string& publicBase64)
{
    auto key = privateKey(privateBase64);
    if (!key)
        return false;
    unsigned char pub[32];
    size_t len = sizeof pub;
    if (EVP_PKEY_get_raw_public_key(key.get(), pub, &len) != 1 || len != 32)
        return false;
    publicBase64 = base64Encode(std::string(reinterpret_cast<char*>(pub), len));
    return true;
}

// Signs bytes with Ed25519 (64-byte signature, no separate digest); false on a bad key or an
// OpenSSL failure, with signatureBase64 then unchanged.
bool sign(const std::string& bytes, const std::string& privateBase64, std::string& signatureBase64)
{
    auto key = privateKey(privateBase64);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    unsigned char sig[64];
    size_t len = sizeof sig;
    if (EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return false;
    signatureBase64 = base64Encode(std::string(reinterpret_cast<char*>(sig), len));
    return true;
}

} // namespace UpdateCheck

namespace {

// Someone other than this process's user may write into the open file.
bool othersMayWrite(int fd, const struct stat& st)
{
    // Unlike the folder check above, any owner other than this process's user counts, and so does
    // any group write, private group or not.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return true;
    // an access list can grant more than the mode shows
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
}

// A new file without a name, readable and writable by this process only: in the folder, else in the system's
// temporary folder; -1 when neither can be made.
int unnamedFile(const std::string& folder)
{
    // Tries the package's folder first, then the system's temporary folder; O_TMPFILE makes a file
    // that never has a name.
    for (const std::string& dir : {folder, std::filesystem::temp_directory_path().string()}) {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        std::string pattern = dir + "/.pivrel-copy-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(pattern.c_str());
            return fd;
        }
    }
    return -1;
}

// Copies everything from offset 0 using explicit offsets, so neither descriptor's position
// matters; true at end of input, false on a read or write error.
bool copyAll(int from, int to)
{
    off_t in = 0, out = 0;
    for (;;) {
        // Up to 16 MiB per call. The kernel advances in and out, so the fallback below continues
        // where it stopped.
        const ssize_t n = ::copy_file_range(from, &in, to, &out, 1 << 24, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        break; // not supported between these files: copy by hand
    }
    // Manual copy from the offsets reached so far, writing each chunk out fully with retries on
    // interruption.
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(from, buf, sizeof buf, in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buf + done, static_cast<size_t>(n - done), out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
            out += w;
        }
        in += n;
    }
}

} // namespace

// Closing releases the held descriptor and its private copy; an unnamed copy disappears with it.
CCheckedPackage::~CCheckedPackage()
{
    close();
}

// Resets every member, so a failed open leaves the object as if never opened.
void CCheckedPackage::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_private = false;
    m_size = 0;
    m_head[0] = m_head[1] = 0;
}

// A path through the process's own descriptor table. Whoever opens it reads the checked bytes even
// if the file under the original name has since been replaced; empty when nothing is held.
CString CCheckedPackage::readPath() const
{
    return m_fd < 0 ? CString() : CString::FromUtf8("/proc/self/fd/" + std::to_string(m_fd));
}

// Opens the package and keeps a descriptor to bytes nobody else can change. That is the file
// itself when it is the user's and not writable by others, else a private unnamed copy. An "LI"
// head is turned into "PK" in the copy.
bool CCheckedPackage::openFile(const CString& path, CString& error)
{
    close();
    const std::string name = UpdateCheck::localPath(path);
    // O_NOFOLLOW refuses a link in place of the package, and O_NONBLOCK keeps a FIFO from blocking
    // the open before the regular-file test.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
        return false;
    }
    char head[2] = {};
    (void)::pread(fd, head, 2, 0);
    // An "LI" head is always copied, even from the user's own file, because the copy's head must
    // be rewritten to "PK".
    const bool renamedZip = head[0] == 'L' && head[1] == 'I';
    if (!renamedZip && !othersMayWrite(fd, st)) {
        m_fd = fd;
    } else {
        const std::string folder = std::filesystem::path(name).parent_path().string();
        const int copy = unnamedFile(folder.empty() ? std::string(".") : folder);
        // The file is copied first, then the copy's head is repaired, so the original is never
        // changed through this descriptor.
        const bool ok = copy >= 0 && copyAll(fd, copy) && (!renamedZip || ::pwrite(copy, "PK", 2, 0) == 2);
        ::close(fd);
        if (!ok) {
            if (copy >= 0)
                ::close(copy);
            error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
            return false;
        }
        m_fd = copy;
        m_private = true;
        if (renamedZip) {
            // the download gets its zip head back as well (it is checked as delivered)
            // (only a file of this user's own with no other name: never one linked in from elsewhere)
            const int rw = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            struct stat own{};
            if (rw >= 0) {
                char again[2] = {};
                // The head is read again through the new descriptor and rewritten only if it is
                // still "LI", so a file replaced since the copy is left alone.
                if (::fstat(rw, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == ::geteuid() && own.st_nlink == 1 &&
                    ::pread(rw, again, 2, 0) == 2 && again[0] == 'L' && again[1] == 'I')
                    (void)!::pwrite(rw, "PK", 2, 0);
                ::close(rw);
            }
        }
    }
    // The head of what is actually held: "PK" for a repaired copy, and zeros when the file is
    // shorter than two bytes.
    if (::pread(m_fd, m_head, 2, 0) != 2)
        m_head[0] = m_head[1] = 0;
    return true;
}

// Checks the held bytes against the index's size and hash. On any failure the descriptor is
// closed, so a held package is always a checked one.
bool CCheckedPackage::open(const CString& path, uint64_t size, const CString& sha256, CString& error)
{
    if (sha256.GetLength() != 64) {
        error = CString::Formatted(u"Für das Paket %s nennt der Update-Index keine Prüfsumme.", path);
        return false;
    }
    if (!openFile(path, error))
        return false;
    std::string actual;
    // hashFd reads from offset 0 and sets m_size to the number of bytes actually hashed.
    if (!UpdateCheck::hashFd(m_fd, actual, m_size)) {
        close();
        error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
        return false;
    }
    if (m_size != size) {
        error = CString::Formatted(u"Das Paket %s hat nicht die erwartete Größe (%s statt %s Bytes).", path,
                                   CString::FromUtf8(std::to_string(m_size)), CString::FromUtf8(std::to_string(size)));
        close();
        return false;
    }
    CString expected = sha256;
    expected.MakeLower();
    if (CString::FromUtf8(actual) == expected)
        return true;
    // delivered with an "LI" head that is now "PK" again
    uint64_t ignored = 0;
    // A repaired copy now begins with "PK"; hashing it with "LI" gives the hash of the bytes as
    // delivered, which the index may name instead.
    if (m_head[0] == 'P' && m_head[1] == 'K' && UpdateCheck::hashFd(m_fd, actual, ignored, "LI") &&
        CString::FromUtf8(actual) == expected)
        return true;
    close();
    error = CString::Formatted(u"Das Paket %s ist beschädigt oder verändert (Prüfsumme falsch).", path);
    return false;
}

// Like checkSignedPackage, but the signature is checked on the held descriptor rather than by
// name, so what was verified is what readPath later serves.
bool CCheckedPackage::openSigned(const CString& path, const CString& publicKeyBase64, CString& error)
{
    std::string signature;
    CString ignored;
    if (!UpdateCheck::readLimited(path + UpdateCheck::SignatureSuffix, UpdateCheck::MaxSignatureBytes, signature,
                                  ignored)) {
        error = CString::Formatted(u"Die Datei %s ist nicht signiert.", path);
        return false;
    }
    if (!openFile(path, error))
        return false;
    std::string sha, delivered;
    uint64_t size = 0;
    if (!UpdateCheck::hashFd(m_fd, sha, m_size)) {
        close();
        error = CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", path);
        return false;
    }
    // The delivered hash is computed only when the held bytes begin with "PK", since only such a
    // file can have been delivered with an "LI" head.
    if (!(m_head[0] == 'P' && m_head[1] == 'K' && UpdateCheck::hashFd(m_fd, delivered, size, "LI")))
        delivered.clear();
    if (UpdateCheck::verifyHotfix(path, signature, sha, delivered, publicKeyBase64, error))
        return true;
    close();
    return false;
}

// O_EXCL and O_NOFOLLOW refuse an existing name or link at the target. The copy gets mode 0700
// (owner may run it) and is synced before success; the held descriptor is read from offset 0, so
// copies can be repeated.
bool CCheckedPackage::copyTo(const CString& path, CString& error) const
{
    const int out = ::open(UpdateCheck::localPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    const bool ok = out >= 0 && m_fd >= 0 && copyAll(m_fd, out) && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (!ok)
        error = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden.", path);
    return ok;
}

namespace {

// The names a private folder takes: prefix, '-', six letters or digits (mkdtemp).
const char* const kPrivatePrefixes[] = {"pivrel-run-", "pivrel-info-"};

// Example: "pivrel-run-a1B2c3" is the prefix of 11 characters plus exactly 6 letters or digits. A
// longer name, or one with other characters, is not taken for a private folder.
bool isPrivateFolderName(const std::string& name)
{
    for (const char* prefix : kPrivatePrefixes) {
        const std::string p = prefix;
        if (name.size() != p.size() + 6 || name.compare(0, p.size(), p) != 0)
            continue;
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p.size()), name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    }
    return false;
}

} // namespace

namespace {

// Why a private folder cannot be made in a folder, in a few words.
CString privatePlaceProblem(int err)
{
    // Short German causes for the errors mkdtemp and lstat give most often; any other error gets
    // the general text.
    switch (err) {
    case ENOENT: return u"der Ordner existiert nicht";
    case ENOTDIR: return u"das ist kein Ordner";
    case EACCES:
    case EPERM: return u"keine Berechtigung, darin zu schreiben";
    default: return AfxFileErrorText(err);
    }
}

// Why a folder is no folder of the user's alone (his runtime folder: his, and nobody else may enter or change it);
// empty when it is one.
CString notOwnedPrivately(const std::string& path, mode_t othersMay)
{
    // othersMay is the mode mask that must be clear. With 077 others may not even enter; with 022
    // they may not write.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return privatePlaceProblem(errno);
    if (!S_ISDIR(st.st_mode))
        return u"das ist kein Ordner";
    if (st.st_uid != ::geteuid())
        return u"der Ordner gehört einem anderen Benutzer";
    if ((st.st_mode & othersMay) != 0)
        return u"andere Benutzer dürfen den Ordner öffnen oder ändern";
    return CString();
}

// A folder a private folder may be made in, or why it may not.
struct PrivatePlace
{
    std::string path;
    CString problem; // empty: a folder is tried there
};

// The folders a private folder is made in, in this order: the system's temporary folder ($TMPDIR, else /tmp); where
// that cannot take one (a TMPDIR that is missing or another user's private folder), the user's runtime folder
// ($XDG_RUNTIME_DIR, when it is his alone) and his cache folder ($XDG_CACHE_HOME, else ~/.cache, made his alone
// when missing). A place that cannot take one is named with its cause, so that a run that finds none says why of
// each.
std::vector<PrivatePlace> privateFolderPlaces()
{
    std::vector<PrivatePlace> places;
    // A place already listed is not added again, so a TMPDIR equal to the runtime or cache folder
    // is tried once.
    const auto add = [&places](const std::string& place, const CString& problem) {
        for (const PrivatePlace& known : places)
            if (known.path == place)
                return;
        places.push_back({place, problem});
    };
    const char* tmp = std::getenv("TMPDIR");
    // The temporary folder always goes in first with no problem; whether mkdtemp succeeds there is
    // found out only when it is tried.
    add(tmp && *tmp ? std::string(tmp) : std::string("/tmp"), CString());
    // Only an absolute runtime folder is tried; otherwise the variable's name stands in the list
    // with its cause so the final message can report it.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        add(run, notOwnedPrivately(run, 077));
    else
        add("$XDG_RUNTIME_DIR", run && *run ? u"kein absoluter Pfad" : u"die Variable ist nicht gesetzt");
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        add("$XDG_CACHE_HOME", u"weder XDG_CACHE_HOME noch HOME nennen einen absoluten Pfad");
    } else {
        CString problem;
        // The cache folder is made with mode 0700 when missing; an existing one passes when it is
        // the user's and nobody else may write into it.
        if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
            problem = AfxFileErrorText(errno);
        else
            problem = notOwnedPrivately(cache, 022);
        add(cache, problem);
    }
    return places;
}

} // namespace

// Makes a folder named prefix-XXXXXX in the first place of privateFolderPlaces that takes one, and
// locks it. When none does, m_path stays empty and m_problem lists every place tried with its
// cause.
CPrivateFolder::CPrivateFolder(const char* prefix)
{
    std::string pattern;
    CString tried;
    for (const PrivatePlace& place : privateFolderPlaces()) {
        CString problem = place.problem;
        if (problem.IsEmpty()) {
            // Example: "/tmp" with the prefix "pivrel-run" gives "/tmp/pivrel-run-XXXXXX"; a place
            // already ending in "/" gets no second slash.
            pattern = place.path + (place.path.back() == '/' ? "" : "/") + prefix + "-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr)
                break;
            problem = privatePlaceProblem(errno);
            pattern.clear();
        }
        // A cause that is a sentence of its own loses its full stop inside the parentheses.
        if (problem.GetLength() > 0 && problem[problem.GetLength() - 1] == u'.')
            problem = problem.Left(problem.GetLength() - 1);
        tried += CString::Formatted(u"%s'%s' (%s)", tried.IsEmpty() ? u"" : u", ", CString::FromUtf8(place.path),
                                    problem);
    }
    // The pattern is cleared after each failed mkdtemp, so an empty pattern here means no place
    // took a folder.
    if (pattern.empty()) {
        m_problem = CString::Formatted(u"Es kann kein Arbeitsordner angelegt werden: in keinem der Ordner %s.", tried);
        return;
    }
    m_path = CString::FromUtf8(pattern);
    // Not closed on exec: a set-up program run from the folder holds the lock while it runs, even when this
    // process is killed meanwhile.
    m_lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // The exclusive lock marks the folder as in use: removeDeadPrivateFolders removes only folders
    // it can lock itself.
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX);
}

// The folder is removed while the lock is still held, so a concurrent cleaner cannot take it for
// dead halfway through; the lock goes with the close afterwards.
CPrivateFolder::~CPrivateFolder()
{
    if (!m_path.IsEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all(UpdateCheck::localPath(m_path), ec);
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

// Deletes private folders of runs that ended without removing them, in every usable place, and
// returns how many were removed.
int removeDeadPrivateFolders()
{
    std::vector<std::filesystem::path> dead;
    for (const PrivatePlace& place : privateFolderPlaces()) {
        if (!place.problem.IsEmpty())
            continue;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(place.path, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Only names of the exact mkdtemp form made by CPrivateFolder are considered; anything
        // else in the temporary folders is left alone.
        if (!isPrivateFolderName(it->path().filename().string()))
            continue;
        // Only a real folder of this user's own, and one that no running process holds.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        // A folder counts as dead only when it is a real folder (no link), belongs to this user,
        // and its lock can be taken at once.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            dead.push_back(it->path());
        if (fd >= 0)
            ::close(fd);
        }
    }
    int removed = 0;
    // Removal happens after every probe descriptor is closed. A folder counts only when something
    // was removed without an error.
    for (const std::filesystem::path& p : dead) {
        std::error_code gone;
        if (std::filesystem::remove_all(p, gone) > 0 && !gone)
            ++removed;
    }
    return removed;
}
