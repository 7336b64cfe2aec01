// What the update manager trusts: every index file it reads carries a detached Ed25519 signature made with the
// suite's update key, and every package is checked against the size and SHA-256 its signed index names before
// it is unpacked or anything in it runs.
#pragma once

#include <cstdint>
#include <vector>
#include <string>

#include "afx/CString.h"

namespace UpdateCheck {

// The signature of an index file lies beside it, in the file's name + ".sig": the 64 bytes of the Ed25519
// signature in base64 (one line).
inline constexpr const char16_t* SignatureSuffix = u".sig";
// Limits of what is read: index files and their signatures.
inline constexpr uint64_t MaxIndexBytes = 16u * 1024u * 1024u;
inline constexpr uint64_t MaxSignatureBytes = 4096;

// The public key updates are checked with (32 bytes, base64): the machine's setting "UpdatePublicKey" under
// HKEY_LOCAL_MACHINE "Software\Zanvik GmbH\Connectivity\Pivrel", else the key shipped with the suite.
CString publicKeySetting();
CString shippedPublicKey();
inline constexpr const char16_t* KeySettingKey = u"Software\\Zanvik GmbH\\Connectivity\\Pivrel";
inline constexpr const char16_t* KeySettingValue = u"UpdatePublicKey";

// Reads an index file and its signature and checks the signature against the key (base64). true with the
// file's bytes when it holds; else false and error says why (in the user's words).
bool readSignedFile(const CString& path, const CString& publicKeyBase64, std::string& bytes, CString& error);
// Checks a signature (base64 text, blanks and line ends around it ignored) over bytes.
bool verify(const std::string& bytes, const std::string& signatureBase64, const CString& publicKeyBase64,
            CString& error);

// Checks a package file: its size must be `size` bytes and its SHA-256 the hex text `sha256` (either case).
// false with the reason when it is not, or when the file cannot be read.
bool checkPackage(const CString& path, uint64_t size, const CString& sha256, CString& error);
// A package whose "LI" head was already turned back into "PK" (by an earlier installation) is checked as it was
// delivered.
// The SHA-256 of a file as lower-case hex and its size; false when it cannot be read. With firstTwo the file's
// first two bytes count as these.
bool hashFile(const CString& path, std::string& sha256Hex, uint64_t& size, const char* firstTwo = nullptr);

// A package from outside an index (a hotfix file) carries its own signature beside it (file name + ".sig"): the
// signature of the text "pivrel-hotfix", its name as the versions give it (hotfixCanonicalName) and its SHA-256
// as 64 lower-case hex digits, one line each; so a renamed file no longer checks. false with the reason when it
// is missing or does not hold (a signature of the hash alone is refused, its reason says so).
bool checkSignedPackage(const CString& path, const CString& publicKeyBase64, CString& error);
// The text a hotfix's signature covers; false when path is no hotfix name.
bool hotfixStatement(const CString& path, const std::string& sha256Hex, std::string& statement);
bool signPackage(const CString& path, const std::string& privateBase64, std::string& signatureBase64);

// Signing, for the tool that prepares an update tree: a new key pair (both base64: 32-byte seed, 32-byte public
// key), the public key of a private one, and a signature (base64) of bytes.
bool generateKey(std::string& privateBase64, std::string& publicBase64);
bool publicKeyOf(const std::string& privateBase64, std::string& publicBase64);
bool sign(const std::string& bytes, const std::string& privateBase64, std::string& signatureBase64);

std::string base64Encode(const std::string& bytes);
// false when the text is no base64 (blanks and line ends are skipped).
bool base64Decode(const std::string& text, std::string& bytes);

} // namespace UpdateCheck

namespace UpdateCheck {
// Updates are written only into a download folder nobody else can change: the folder must be the user's own and
// writable by nobody else (a group counts as nobody else only when it is the user's own private group, never
// for root), and every folder above it the user's or root's (one that others may write only with its sticky
// bit, which keeps them from renaming the user's entries). A missing folder is made first (for this user
// alone). Empty when the folder may be used, else the message that says why not.
CString downloadFolderRisk(const CString& folder);
// Makes the folder below the download folder (each part of it that is missing), never through a link: every
// part must be a folder of the user's own. false with the message when it cannot be had.
bool makeDownloadSubfolder(const CString& downloadFolder, const CString& folder, CString& error);
// Copies a file into the download folder as a download is written: a new file of an unpredictable name beside
// the target, made exclusively and never through a link, readable by all and written by the user only, synced
// and renamed over the target (a link there is replaced, never followed). false with the message.
bool copyIntoDownloads(const CString& from, const CString& to, CString& error);
} // namespace UpdateCheck

// A package opened once and checked, so that what is unpacked or run is exactly what was checked: the file is
// held open from the check on, and when anyone but this process's user could still write into it (another
// owner, group or other write rights, an access list) or it needs its "LI" head turned back into "PK", the
// checked bytes are a private copy that has no name at all. Replacing or rewriting the file in the download
// folder after the check changes nothing of what is installed.
class CCheckedPackage
{
public:
    CCheckedPackage() = default;
    ~CCheckedPackage();
    CCheckedPackage(const CCheckedPackage&) = delete;
    CCheckedPackage& operator=(const CCheckedPackage&) = delete;

    // Opens the package (no link followed) and checks its size and SHA-256 against its signed index entry (a
    // package delivered with an "LI" head counts as delivered also when that head was already repaired).
    bool open(const CString& path, uint64_t size, const CString& sha256, CString& error);
    // Opens a package from outside an index: its own signature beside it (see checkSignedPackage).
    bool openSigned(const CString& path, const CString& publicKeyBase64, CString& error);

    bool isOpen() const { return m_fd >= 0; }
    // The name under which this process reads the checked bytes ("/proc/self/fd/N"); valid while it is open.
    CString readPath() const;
    // The first two bytes of the checked bytes (after the "LI" repair).
    const char* head() const { return m_head; }
    uint64_t size() const { return m_size; }
    // true when the checked bytes are a private copy.
    bool isPrivateCopy() const { return m_private; }
    // Writes the checked bytes into a new file (mode 0700, the name must not exist yet).
    bool copyTo(const CString& path, CString& error) const;
    void close();

private:
    bool openFile(const CString& path, CString& error);
    int m_fd = -1;
    bool m_private = false;
    char m_head[2] = {};
    uint64_t m_size = 0;
};

// A folder of this process's own (mode 0700) in the system's temporary folder, whose sticky bit keeps other users
// from renaming or replacing it; where that folder ($TMPDIR) cannot take one, in the user's runtime or cache folder.
// Removed with everything in it at the end. Empty path when it cannot be made, and problem() names each
// folder tried and why.
// prefix is one of the names removeDeadPrivateFolders knows ("pivrel-run", "pivrel-info"). While it is in use
// the folder is locked (also by the programs started from it, which inherit the lock), so that a folder whose
// process was killed is told from one still in use.
class CPrivateFolder
{
public:
    explicit CPrivateFolder(const char* prefix = "pivrel-run");
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;
    const CString& path() const { return m_path; }
    const CString& problem() const { return m_problem; }

private:
    CString m_path;
    CString m_problem;
    int m_lock = -1;
};

// Removes the private folders of this user that killed runs left in the folders CPrivateFolder makes them in
// (named as it names them, locked by nobody); their number.
int removeDeadPrivateFolders();
