// pivreltool: what the maker needs to publish updates the update manager accepts.
//
//   pivreltool keygen KEYFILE         makes a new signing key (KEYFILE, readable by its owner only, must not
//                                     exist yet) and prints its public key for the "UpdatePublicKey" setting
//   pivreltool pubkey KEYFILE         prints the public key of a signing key
//   pivreltool sign KEYFILE FILE...   signs each index file: FILE.sig beside it
//   pivreltool sign-package KEYFILE PACKAGE...  signs each hotfix package (its name and content): PACKAGE.sig
//                                     beside it
//   pivreltool verify PUBKEY FILE     checks FILE against FILE.sig as the update manager does (PUBKEY: the public
//                                     key itself): a file named as a hotfix as sign-package signs it, any other
//                                     as an index file
//   pivreltool hash PACKAGE           prints the index leaves "PackageSize" and "SHA256" of a package
//   pivreltool pack FOLDER PACKAGE    packs a folder into a package (zip) the update manager installs: a folder
//                                     with "instinfo.prd" or "Setup.exe" as it stands (the description checked),
//                                     any other as the files below the installation folder (an "instinfo.prd"
//                                     with "ProgDir" written for them); a link, pipe or device in it is refused,
//                                     an existing PACKAGE is not replaced
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "afx/AfxFileSafe.h"
#include "updater/HotfixName.h"
#include "updater/PackageBuilder.h"
#include "updater/UpdateCheck.h"
#include "tools/common/ToolArgs.h"

namespace {

const char* const kNoRegularFile = "Das ist keine gewöhnliche Datei, sondern ein Ordner, ein Gerät oder eine Pipe.";

const std::string kPivreltoolUsage =
    std::string("Aufruf: pivreltool keygen SCHLÜSSEL         ein neuer Signaturschlüssel in der Datei SCHLÜSSEL (nur\n"
                "                                            ihr Besitzer darf sie lesen; es darf sie noch nicht\n"
                "                                            geben); gibt seinen öffentlichen Schlüssel für die\n"
                "                                            Einstellung \"UpdatePublicKey\" aus\n"
                "        pivreltool pubkey SCHLÜSSEL         der öffentliche Schlüssel eines Signaturschlüssels\n"
                "        pivreltool sign SCHLÜSSEL DATEI...  signiert jede Indexdatei: DATEI.sig daneben\n"
                "        pivreltool sign-package SCHLÜSSEL PAKET...\n"
                "                                            signiert jedes Hotfix-Paket (seinen Namen und Inhalt):\n"
                "                                            PAKET.sig daneben\n"
                "        pivreltool verify ÖFFENTLICH DATEI  prüft DATEI an DATEI.sig wie das Online-Update\n"
                "                                            (ÖFFENTLICH: der öffentliche Schlüssel, wie ihn pubkey\n"
                "                                            ausgibt): ein Hotfix-Paket, wie sign-package es\n"
                "                                            signiert, jede andere Datei als Indexdatei\n"
                "        pivreltool hash PAKET               die Einträge \"PackageSize\" und \"SHA256\" eines Pakets\n"
                "                                            für den Index\n"
                "        pivreltool pack ORDNER PAKET        packt einen Ordner in ein Paket (zip), das das\n"
                "                                            Online-Update installiert: einen Ordner mit\n"
                "                                            \"instinfo.prd\" oder \"Setup.exe\", wie er ist (die\n"
                "                                            Beschreibung geprüft), jeden anderen als die Dateien\n"
                "                                            unter dem Installationsordner (für sie wird eine\n"
                "                                            \"instinfo.prd\" mit \"ProgDir\" geschrieben); ein\n"
                "                                            Verweis, eine Pipe oder ein Gerät im Ordner wird\n"
                "                                            abgelehnt; ein PAKET, das es schon gibt, wird nicht\n"
                "                                            ersetzt\n"
                "        pivreltool --help                   diese Hilfe (docs/updates.md beschreibt den ganzen Weg)\n") +
    toolargs::kExitStatus;

int usage(bool asked = false)
{
    return toolargs::Usage(kPivreltoolUsage.c_str(), asked);
}

// A file that could not be read (the system's error err, 0 when it gave none), said with the cause.
void cannotRead(const std::string& path, int err)
{
    std::cerr << "pivreltool: " << path << ": " << AfxFileErrorText(err != 0 ? err : EIO, AfxFileAccess::Read).ToUtf8()
              << "\n";
}

// Reads a regular file of at most limit bytes; anything else (a folder, a pipe, a device) is refused with the
// reason, never waited for.
bool readFile(const std::string& path, std::string& bytes, uint64_t limit = 64u * 1024u * 1024u)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        cannotRead(path, errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::cerr << "pivreltool: " << path << ": " << kNoRegularFile << "\n";
        ::close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            cannotRead(path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > limit) {
            std::cerr << "pivreltool: " << path << ": Die Datei ist zu groß (mehr als " << limit
                      << " Bytes).\n";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// A file to sign or hash: a regular one (not followed into a pipe or device).
bool isRegular(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        cannotRead(path, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::cerr << "pivreltool: " << path << ": " << kNoRegularFile << "\n";
        return false;
    }
    return true;
}

bool readKey(const std::string& path, std::string& key)
{
    if (!readFile(path, key, 4096))
        return false;
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
        key.pop_back();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (toolargs::AsksForHelp(argc, argv))
        return usage(true);
    if (const char* unknown = toolargs::UnknownOptionIn(argc, argv, {}))
        return toolargs::Refuse("pivreltool", toolargs::UnknownOption(unknown), kPivreltoolUsage.c_str());
    if (argc < 2)
        return toolargs::Refuse("pivreltool", toolargs::UnknownCommand(""), kPivreltoolUsage.c_str());
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        const std::string keyFile = argv[2];
        // A key is never written over: whatever stands at the name stays.
        struct stat there
        {
        };
        if (::lstat(keyFile.c_str(), &there) == 0) {
            std::cerr << "pivreltool: " << keyFile << ": "
                      << (S_ISDIR(there.st_mode)
                              ? AfxFileErrorText(EISDIR).ToUtf8()
                              : std::string("Die Datei existiert bereits und wird nicht ersetzt; ein "
                                            "neuer Schlüssel bekommt einen neuen Namen."))
                      << "\n";
            return 1;
        }
        std::string priv, pub;
        if (!UpdateCheck::generateKey(priv, pub)) {
            std::cerr << "pivreltool: Es konnte kein Schlüssel erzeugt werden.\n";
            return 1;
        }
        // Written whole beside its name (readable by its owner only) and put there only where still nothing
        // stands: a write that fails leaves no file, and a new try finds the name free.
        std::string temp;
        const int fd = AfxMakeTempBeside(keyFile, temp);
        const std::string line = priv + "\n";
        int err = fd < 0 ? errno : 0;
        if (err == 0 && (::fchmod(fd, 0600) != 0 || !AfxWriteAll(fd, line.data(), line.size()) || !AfxSync(fd)))
            err = errno != 0 ? errno : EIO;
        if (err == 0 && !AfxRenameNoReplace(temp, keyFile))
            err = errno;
        if (err != 0) {
            if (fd >= 0)
                AfxAbandonTemp(fd, temp);
            std::cerr << "pivreltool: " << keyFile << ": "
                      << (err == EEXIST ? std::string("Die Datei ist inzwischen angelegt worden und wird nicht "
                                                      "ersetzt.")
                                        : AfxReplaceRefusalText(keyFile, err).ToUtf8())
                      << "\n";
            return 1;
        }
        ::close(fd);
        AfxSyncFolderOf(keyFile);
        std::cout << pub << "\n";
        return 0;
    }
    if (command == "pubkey" && argc == 3) {
        std::string priv, pub;
        if (!readKey(argv[2], priv))
            return 1;
        if (!UpdateCheck::publicKeyOf(priv, pub)) {
            std::cerr << "pivreltool: " << argv[2] << ": Das ist kein Signaturschlüssel.\n";
            return 1;
        }
        std::cout << pub << "\n";
        return 0;
    }
    if (command == "sign" && argc >= 4) {
        std::string priv;
        if (!readKey(argv[2], priv))
            return 1;
        for (int i = 3; i < argc; ++i) {
            std::string bytes, sig;
            if (!readFile(argv[i], bytes, UpdateCheck::MaxIndexBytes))
                return 1;
            if (!UpdateCheck::sign(bytes, priv, sig)) {
                std::cerr << "pivreltool: " << argv[2] << ": Das ist kein Signaturschlüssel.\n";
                return 1;
            }
            const int err = AfxReplaceFile(std::string(argv[i]) + ".sig", sig + "\n");
            if (err != 0) {
                std::cerr << "pivreltool: " << argv[i] << ".sig: " << AfxFileErrorText(err).ToUtf8() << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (command == "sign-package" && argc >= 4) {
        std::string priv;
        if (!readKey(argv[2], priv))
            return 1;
        for (int i = 3; i < argc; ++i) {
            std::string sig, sha, statement;
            uint64_t size = 0;
            if (!isRegular(argv[i]))
                return 1;
            errno = 0;
            if (!UpdateCheck::hashFile(CString::FromUtf8(argv[i]), sha, size)) {
                cannotRead(argv[i], errno);
                return 1;
            }
            if (!UpdateCheck::hotfixStatement(CString::FromUtf8(argv[i]), sha, statement)) {
                std::cerr << "pivreltool: " << argv[i]
                          << ": Die Datei ist nicht als Hotfix benannt (PRODUKT_MIN_NEU.pivrel oder "
                             "V2_PRODUKT_M_NEU_MIN.pivrel).\n";
                return 1;
            }
            if (!UpdateCheck::signPackage(CString::FromUtf8(argv[i]), priv, sig)) {
                std::cerr << "pivreltool: " << argv[i] << ": Die Datei kann nicht signiert werden.\n";
                return 1;
            }
            const int err = AfxReplaceFile(std::string(argv[i]) + ".sig", sig + "\n");
            if (err != 0) {
                std::cerr << "pivreltool: " << argv[i] << ".sig: " << AfxFileErrorText(err).ToUtf8() << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (command == "verify" && argc == 4) {
        // A file named as a hotfix is checked as the update manager checks a hotfix (its name, versions and
        // content, as sign-package signs them); any other as an index file.
        const CString file = CString::FromUtf8(argv[3]);
        HotfixName hotfix;
        CString error, lower = file;
        lower.MakeLower();
        if (lower.Find(u".pivrel") >= 0 && parseHotfixName(file, hotfix)) {
            if (!isRegular(argv[3]))
                return 1;
            if (!UpdateCheck::checkSignedPackage(file, CString::FromUtf8(argv[2]), error)) {
                std::cerr << "pivreltool: " << error.ToUtf8() << "\n";
                return 1;
            }
            std::cout << "Signatur gültig (Hotfix " << hotfixCanonicalName(hotfix).ToUtf8() << ")\n";
            return 0;
        }
        std::string bytes;
        if (!UpdateCheck::readSignedFile(file, CString::FromUtf8(argv[2]), bytes, error)) {
            std::cerr << "pivreltool: " << error.ToUtf8() << "\n";
            return 1;
        }
        std::cout << "Signatur gültig\n";
        return 0;
    }
    if (command == "hash" && argc == 3) {
        std::string sha;
        uint64_t size = 0;
        if (!isRegular(argv[2]))
            return 1;
        errno = 0;
        if (!UpdateCheck::hashFile(CString::FromUtf8(argv[2]), sha, size)) {
            cannotRead(argv[2], errno);
            return 1;
        }
        std::cout << "L\tPackageSize\t" << size << "\nL\tSHA256\t" << sha << "\n";
        return 0;
    }
    if (command == "pack" && argc == 4) {
        // An existing package is never replaced: the maker removes it first.
        struct stat there{};
        if (::lstat(argv[3], &there) == 0) {
            std::cerr << "pivreltool: " << argv[3] << ": Die Datei existiert bereits und wird nicht ersetzt; entfernen Sie sie zuerst.\n";
            return 1;
        }
        CString error, done;
        if (!buildUpdatePackage(CString::FromUtf8(argv[2]), CString::FromUtf8(argv[3]), error, done)) {
            std::cerr << "pivreltool: " << error.ToUtf8() << "\n";
            return 1;
        }
        std::cout << argv[3] << ": " << done.ToUtf8() << "\n";
        return 0;
    }
    for (const char* known : {"keygen", "pubkey", "sign", "sign-package", "verify", "hash", "pack"})
        if (command == known)
            return toolargs::Refuse("pivreltool", toolargs::WrongArguments(command), kPivreltoolUsage.c_str());
    return toolargs::Refuse("pivreltool", toolargs::UnknownCommand(command), kPivreltoolUsage.c_str());
}
