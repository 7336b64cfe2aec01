// What the update manager trusts: every index file it reads carries a detached Ed25519 signature made with the
// suite's update key, and every package is checked against the size and SHA-256 its signed index names before
// it is unpacked or anything in it runs.
#pragma once

#include <cstdint>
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
// signature of its SHA-256 written as 64 lower-case hex digits. false with the reason when it is missing or
// does not hold.
bool checkSignedPackage(const CString& path, const CString& publicKeyBase64, CString& error);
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
