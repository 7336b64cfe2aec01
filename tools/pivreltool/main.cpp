// pivreltool: what the maker needs to publish updates the update manager accepts.
//
//   pivreltool keygen KEYFILE         makes a new signing key (KEYFILE, readable by its owner only, must not
//                                     exist yet) and prints its public key for the "UpdatePublicKey" setting
//   pivreltool pubkey KEYFILE         prints the public key of a signing key
//   pivreltool sign KEYFILE FILE...   signs each index file: FILE.sig beside it
//   pivreltool sign-package KEYFILE PACKAGE...  signs each hotfix package: PACKAGE.sig beside it
//   pivreltool verify PUBKEY FILE     checks FILE against FILE.sig (PUBKEY: the public key itself)
//   pivreltool hash PACKAGE           prints the index leaves "PackageSize" and "SHA256" of a package
//   pivreltool pack FOLDER PACKAGE    packs a folder's files and subfolders into a package (zip)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "afx/AfxFileSafe.h"
#include "updater/PackageBuilder.h"
#include "updater/UpdateCheck.h"

namespace {

int usage()
{
    std::cerr << "usage: pivreltool keygen KEYFILE | pubkey KEYFILE | sign KEYFILE FILE... | sign-package KEYFILE PACKAGE... | verify PUBKEY FILE | "
                 "hash PACKAGE | pack FOLDER PACKAGE\n";
    return 2;
}

bool readFile(const std::string& path, std::string& bytes)
{
    return AfxReadRegularFile(path, bytes, size_t(2) << 30) == 0;
}

bool readKey(const std::string& path, std::string& key)
{
    if (!readFile(path, key)) {
        std::cerr << "pivreltool: cannot read the key " << path << "\n";
        return false;
    }
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
        key.pop_back();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        std::string priv, pub;
        if (!UpdateCheck::generateKey(priv, pub)) {
            std::cerr << "pivreltool: no key could be made\n";
            return 1;
        }
        const int fd = AfxOpenNoFollow(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0600);
        const std::string line = priv + "\n";
        if (fd < 0 || !AfxWriteAll(fd, line.data(), line.size()) || !AfxSync(fd)) {
            if (fd >= 0)
                ::close(fd);
            std::cerr << "pivreltool: cannot write " << argv[2] << " (it must not exist yet)\n";
            return 1;
        }
        ::close(fd);
        std::cout << pub << "\n";
        return 0;
    }
    if (command == "pubkey" && argc == 3) {
        std::string priv, pub;
        if (!readKey(argv[2], priv))
            return 1;
        if (!UpdateCheck::publicKeyOf(priv, pub)) {
            std::cerr << "pivreltool: " << argv[2] << " is no signing key\n";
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
            if (!readFile(argv[i], bytes)) {
                std::cerr << "pivreltool: cannot read " << argv[i] << "\n";
                return 1;
            }
            if (!UpdateCheck::sign(bytes, priv, sig)) {
                std::cerr << "pivreltool: " << argv[2] << " is no signing key\n";
                return 1;
            }
            const int err = AfxReplaceFile(std::string(argv[i]) + ".sig", sig + "\n");
            if (err != 0) {
                std::cerr << "pivreltool: cannot write " << argv[i] << ".sig: " << AfxFileErrorText(err).ToUtf8()
                          << "\n";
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
            std::string sig;
            if (!UpdateCheck::signPackage(CString::FromUtf8(argv[i]), priv, sig)) {
                std::cerr << "pivreltool: cannot sign " << argv[i] << "\n";
                return 1;
            }
            const int err = AfxReplaceFile(std::string(argv[i]) + ".sig", sig + "\n");
            if (err != 0) {
                std::cerr << "pivreltool: cannot write " << argv[i] << ".sig: " << AfxFileErrorText(err).ToUtf8()
                          << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (command == "verify" && argc == 4) {
        std::string bytes;
        CString error;
        if (!UpdateCheck::readSignedFile(CString::FromUtf8(argv[3]), CString::FromUtf8(argv[2]), bytes, error)) {
            std::cerr << "pivreltool: " << error.ToUtf8() << "\n";
            return 1;
        }
        std::cout << "signature good\n";
        return 0;
    }
    if (command == "hash" && argc == 3) {
        std::string sha;
        uint64_t size = 0;
        if (!UpdateCheck::hashFile(CString::FromUtf8(argv[2]), sha, size)) {
            std::cerr << "pivreltool: cannot read " << argv[2] << "\n";
            return 1;
        }
        std::cout << "L\tPackageSize\t" << size << "\nL\tSHA256\t" << sha << "\n";
        return 0;
    }
    if (command == "pack" && argc == 4) {
        CString error;
        if (!buildPackage(CString::FromUtf8(argv[2]), CString::FromUtf8(argv[3]), error)) {
            std::cerr << "pivreltool: " << error.ToUtf8() << "\n";
            return 1;
        }
        return 0;
    }
    return usage();
}
