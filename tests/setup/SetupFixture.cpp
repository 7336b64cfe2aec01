// A small installation medium for the setup's tests.
#include "SetupFixture.h"

#include <filesystem>
#include <fstream>

#include "hollix/Translation.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

namespace setuptest {

// Parent folders are made first, so a path several folders deep under a fresh medium can be
// written in one call; binary mode writes the text byte for byte and replaces any file already
// there.
void WriteFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void WriteProduct(const std::string& medium, const std::string& folder, const std::string& product,
                  const std::string& infx, const std::string& cd1)
{
    const std::string dir = medium + "/" + folder;
    // Setup.ini names the product, and the feature file beside it is written as that name plus
    // ".infx", so the two always agree.
    WriteFile(dir + "/Setup.ini", "[Startup]\nProduct=" + product + "\nEXE_PATH=Setup\n");
    WriteFile(dir + "/" + product + ".infx", infx);
    if (!cd1.empty())
        WriteFile(dir + "/CD.1", cd1);
}

void WriteSetupInf(const std::string& medium, const std::string& text)
{
    WriteFile(medium + "/Setup/Setup.inf", text);
}

SetupData& FreshModel(const std::string& medium)
{
    // Reset comes before Get, and the machine folder is set empty, so that nothing from an earlier
    // test carries into this model.
    SetupData::Reset();
    SetMachineFolder(CString());
    CTranslationManager::GetInstance()->SetLanguage(u"DE");
    SetupData& data = SetupData::Get();
    // Both folders end in "/", for example "/tmp/m/" and "/tmp/m/Setup/".
    data.mediumRoot = CString::FromUtf8(medium + "/");
    data.setupFolder = CString::FromUtf8(medium + "/Setup/");
    data.setupKey = u"Software\\Zanvik GmbH\\Ambrel\\";
    return data;
}

std::string TwoFeatureInfx(const std::string& version, const std::string& regions)
{
    // The Regions line appears only when regions is not empty. The package lists three features,
    // but only Basis and Extra get a [FEATURE] section; Fremd has none.
    return "[INSTALLATION]\nDisplayName=Produkt A\nDescr=Beschreibung\nVersion=" + version +
           "\nManufacturer=Zanvik GmbH\nTARGETDIR=<ProgramFilesFolder>\\prod-a\n" +
           (regions.empty() ? std::string() : "Regions=" + regions + "\n") +
           "[FEATURE_PACKAGE default]\nFeature=Basis:1:1;Extra:0:0;Fremd:1:0\n"
           "[FEATURE Basis]\nText=Basis\nVersion=" +
           version + "\n[FEATURE Extra]\nText=Zusatz\nVersion=" + version + "\n";
}

} // namespace setuptest
