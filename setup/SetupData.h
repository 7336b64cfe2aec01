// The setup's data model for one run: the installation medium (packages, products with features and regions),
// what is installed already, the user's choices and the folders, read once before the first page.
#pragma once

#include <memory>
#include <vector>

#include "afx/CString.h"
#include "korvane/Korvane.h"

struct tPackageInfo
{
    CString name;
    CString description;
    CString dirNames;
    CString params;
};

struct tRegionInfo
{
    CString code;
    CString name;
    CString displayText;
};

struct tFeatureInfo
{
    CString name;
    CString text;
    CString description;
    CString version;
    int nDefault = 0;
    int nFixed = 0;
    bool installed = false;
    bool update = false;
    int choice = 0; // 0 not chosen, 1 chosen, 2 present
};

struct tProductInfo
{
    CString name;
    CString displayName;
    CString description;
    CString version;
    CString supportedHostReleases;
    CString targetDir;
    CString installerParams;
    CString folderName;
    CString installerPath;
    CString relativeTarget;
    std::unique_ptr<std::vector<tRegionInfo>> regions;
    std::unique_ptr<std::vector<tFeatureInfo>> features;
    bool ownInstaller = false;
    bool installed = false;
    bool update = false;
    bool hostRequired = false;
    int choice = 0; // 0 not chosen, 1 chosen for installation, 2 nothing to do
    // Our addition: the medium folder of the product (with a trailing "/").
    CString folder;

    // Installed with every feature installed (a product without features: installed).
    bool IsComplete() const;
};

// The installer utility library, loaded by name from the setup's Tools folder.
struct CInstallerUtility
{
    HMODULE hModule = nullptr;
    PFN_IUParseFile IUParseFile = nullptr;
    PFN_IUWriteToFile IUWriteToFile = nullptr;
    PFN_IUDestroyParsedInfo IUDestroyParsedInfo = nullptr;
    PFN_IUInitLanguage IUInitLanguage = nullptr;
    PFN_IUSetEnvVar IUSetEnvVar = nullptr;
    PFN_IUGetAttribute IUGetAttribute = nullptr;
    PFN_IUGetAttributeEx IUGetAttributeEx = nullptr;
    PFN_IUGetNodeAttributes IUGetNodeAttributes = nullptr;
    PFN_IUSetAttribute IUSetAttribute = nullptr;
    bool IsLoaded() const { return hModule != nullptr; }
    // An attribute as text (empty when missing); results up to 4096 characters.
    CString GetAttribute(void* parsed, const CString& type, const CString& name, const CString& attribute) const;
};

class SetupData
{
public:
    static SetupData& Get();
    // Back to a fresh model (tests; a language change runs the whole setup again).
    static void Reset();

    // Start-up fields.
    CString setupKey;
    CString setupFolder; // with a trailing "/"
    CString mediumRoot;  // with a trailing "/"
    bool debug = false;
    bool silent = false;
    std::vector<CString> languages;
    // Our addition: the installation folder given on the command line ("TargetDir"), for silent runs.
    CString targetOverride;

    // Medium fields.
    CString caption;
    CString manufacturer;
    CString dirNames;
    CString productOrder;
    CString params;
    CString logoFile;
    bool packagesMode = false;
    int selectedPackage = -1;
    std::vector<CString> documents;
    CString commonLib;
    CString lastCommonLibPlus;
    std::vector<CString> commonLibPlus;
    CString baseFolder;
    bool useBaseFolder = true;
    CString region;
    // The folder for shared files chosen on the detailed target folder page; written as "CommonFiles" of the
    // installation's environment key when the run starts (empty: left as it is).
    CString commonFiles;
    std::vector<tPackageInfo> packages;
    std::vector<tProductInfo> products;
    std::vector<int> installOrder;

    CInstallerUtility iu;

    // Reads "Setup.inf", the products, what is installed and the documents. false after a message (no page): a
    // medium that lacks what the setup needs (its description, a product folder it names, a product's name or
    // feature file) is refused as a whole.
    bool ReadMediumDescription();
    bool ReadSetupKey(const CString& key, CString& value) const;
    bool LoadInstallerUtility();
    void ReadPackages();
    // false after a message about a broken medium.
    bool ReadProducts();
    // false when the folder gives no product; brokenMedium tells whether that is a fault of the medium (then told).
    bool ReadProduct(const CString& folder);
    bool brokenMedium = false;
    void OrderProducts();
    void ReadFeatures(tProductInfo& product, void* parsed);
    void RefreshProductState(tProductInfo& product);
    void ComputeBaseFolder();
    void ReadDocuments();
    CString FeatureFilePath(const tProductInfo& product) const;
    // The machine part of the registry that belongs to the installation in the product's target folder (the
    // record of an installation lives with it); empty target: unchanged.
    static void UseInstallationRecordOf(const CString& targetDir);
    // The installation's "machine" folder for an installation folder.
    static CString MachineFolderOf(const CString& targetDir);

    bool AnyOrderedOwnInstaller() const;
    CString LanguageCode() const;

private:
    SetupData() = default;
};

// Installation keys and versions.
bool IsProductInstalled(const CString& name);
CString ReadInstalledVersion(const CString& name);
int CompareVersions(const CString& a, const CString& b);
// Whether the CAD host a product needs is there; no such host exists here, so a product that needs one finds none.
bool IsCadHostPresent(const tProductInfo& product);
bool IsCadModuleProduct(const tProductInfo& product);
CString ExpandFolderPlaceholders(const CString& text);
CString CommonFolderOf(const CString& a, const CString& b);
// The installed-features log of a product (docs/installation.md).
CString InstalledFeaturesLogPath(const CString& productName);
// Where a program installs when the user says nothing: /opt for root, ~/.local/opt for one user.
CString ProgramFilesFolder();
// What a user does about a broken or missing installation medium (the last paragraph of the setup's messages).
CString MediumAdvice();

// The installation key of a product ("Software\Zanvik GmbH\Installations\<name>").
CString InstallationKeyOf(const CString& name);
// Splits at a separator; empty parts are kept unless skipEmpty.
std::vector<CString> SplitText(const CString& text, const CString& separator, bool skipEmpty = false);
