// The common runtime's readers of outside files: any bytes as a zip archive (listed, checked and unpacked into a
// scratch folder, never beside it), as a cabinet file, as a compiled help file (the same, in a child process as the
// help reads one: a crash of the child is a refusal with its cause), as a help alias file and as a project file.
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzTarget.h"
#include "hollix/ChmFile.h"
#include "hollix/HelpChild.h"
#include "hollix/HelpModule.h"
#include "hollix/ProjektSchnittstelle.h"
#include "hollix/Unzipper.h"

TV_FUZZ_TARGET(runtime_files)
{
    namespace fs = std::filesystem;
    const std::string dir = fuzz::ScratchDir() + "/runtime";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "/target", ec);
    const std::string path = dir + "/input";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const CString file = CString::FromUtf8(path);
    const CString target = CString::FromUtf8(dir + "/target");

    CUnzipper zip;
    if (zip.OpenZip(file)) {
        std::vector<CString> locked;
        zip.Unzip(target, true, &locked);
        zip.Unzip(target);
        if (zip.GotoFirstFile())
            zip.UnzipTo(target);
    }
    CCabDecompression cab;
    if (cab.Open(file))
        for (const UZ_FileInfo& e : cab.GetFileList())
            cab.ExtractFile(e.strName, target);
    // A compiled help file is read as the program reads one, in a child process: chmlib trusts the file's numbers
    // (a crafted one makes it divide by zero), and a file that ends the child is refused, with the cause. The child
    // ends by its signal alone, so that its crash is the refusal checked here, not one of this process.
    const HelpChildAnswer read = RunHelpChild([&file, &target](CString& why) {
        CChmFile chm;
        if (!chm.Open(file)) {
            why = chm.GetLastError();
            return false;
        }
        if (!chm.Extract(target)) {
            why = chm.GetLastError();
            return false;
        }
        return true;
    });
    if (!read.answered && read.text.IsEmpty())
        __builtin_trap();
    // Nothing may have landed beside the target folder.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename() != "input" && entry.path().filename() != "target")
            __builtin_trap();

    CHelpModule module;
    if (module.LoadModule(file)) {
        CString topicFile;
        CString page;
        module.FindTopic(0, topicFile, page);
    }
    fs::copy_file(path, dir + "/Projekt.prj", fs::copy_options::overwrite_existing, ec);
    CProjektSchnittstelle::getAdressDaten(CString::FromUtf8(dir));
    fs::remove_all(dir, ec);
    return 0;
}
