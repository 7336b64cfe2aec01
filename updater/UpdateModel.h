// What the update manager knows: the server list, the update index with its updates (each with its chained
// update and dependencies), the products installed on the machine, and the list of updates offered for them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "afx/CString.h"
#include "updater/HotfixName.h"

class CNode;

// Comparisons of version numbers, with the tolerance 1e-10.
namespace UpdateVersion {
inline constexpr double Tolerance = 1e-10;
bool greaterEqual(double a, double b);
bool lessEqual(double a, double b);
bool less(double a, double b);
// A version text read as a decimal number ("13.06" gives 13.06); a dotted one as an installation records it
// counts with the digits of its later parts behind the point ("3.0.1" gives 3.01). 0 when it is none.
double parse(const CString& text);
// A NewProductVersion is a four-decimal version when it holds a point with at least four characters behind it.
bool isFourDecimal(const CString& newProductVersion);
double step(bool fourDecimals);
enum class Style { Point, NoPoint, DoublePoint };
// The number with four (fourDecimals) or two places; NoPoint drops the point; DoublePoint (four-decimal only)
// adds a second point two places from the end (14.0102 gives 14.01.02).
CString format(double version, bool fourDecimals, Style style = Style::Point);
} // namespace UpdateVersion

// Where links point: the chosen server online, the download folder offline.
struct UpdateContext
{
    bool online = true;
    CString serverAddress;  // base of the chosen server, ends with "/"
    CString downloadFolder; // ends with "/"
    CString language = u"DE";
    CString ownVersion = u"13.06";
};

// A link with every character escaped that is neither a letter nor a digit nor one of ! # $ % & * + - . / : ? @ _
// (as '%' and two upper-case hex digits of its low 8 bits).
CString escapeLink(const CString& link);
// "%CurServer%" replaced and a relative link made absolute against the server (escaped) or the download folder.
CString expandLink(const CString& link, const UpdateContext& context);

struct CDependency
{
    CString productName;
    bool direct = false;
};

class CUpdate
{
public:
    // Reads one update node of the index (a child node of it is its chained update).
    static std::unique_ptr<CUpdate> read(const CNode& node, const UpdateContext& context);

    CString ProductName;
    CString DisplayName;
    CString SearchName;
    double MinVersion = 0;
    CString NewProductVersion;
    CString Language;
    CString FileParams;
    CString UpdateLink;
    CString DescriptionFileLink;
    CString Descr;
    CString MinUpdaterBuild;
    CString packageName; // the file name the UpdateLink gives, empty when the name is made from the versions
    uint32_t size = 0; // bytes, as the index's megabytes give it
    std::vector<CDependency> dependencies;
    bool advertise = false;
    // What the signed index says of the package file: its exact size and SHA-256 (hex).
    uint64_t packageBytes = 0;
    CString packageSha256;
    // The index's "PackageSize" where it is no plain number of bytes (then packageBytes is 0), else empty.
    CString packageSizeFault;

    bool fourDecimals = false;
    double maxInstalled = 0;
    CString updateFolder;
    bool offlineAvailable = false;
    bool alreadyUpdated = false;
    bool isCatalogue = false;
    bool dependencyVisited = false;
    std::unique_ptr<CUpdate> chained;

    double newVersion() const { return UpdateVersion::parse(NewProductVersion); }
    // The new version at the end of the chain.
    double finalNewVersion() const;
    CString packageFileName() const;
    CString versionPair() const;
    // download folder + ProductName + version pair + "/"
    CString folderIn(const CString& downloadFolder) const;
    CString packagePath() const { return updateFolder + packageFileName(); }
    // Whether the index names the package's size as a plain number of bytes; else why not, in the user's words.
    bool packageSizeNamed(CString& error) const;
};



struct CInstalledProduct
{
    CString Name;
    CString Language;
    CString Manufacturer;
    CString Version;
    CString TargetDir;
    double version = 0;
};
// The products of the installation record (HKLM "Software\Zanvik GmbH\Installations\"), then the catalogues.
std::vector<CInstalledProduct> readInstalledProducts(bool withCatalogues);
inline constexpr const char16_t* InstallationsKey = u"Software\\Zanvik GmbH\\Installations\\";

struct ServerEntry
{
    CString Name;
    CString ServerAddress;
    CString UserName;
    CString Password;
};
// The first "MANUFACTURER" entry of the server list whose Name matches (no case); false when there is none.
bool findServer(const CNode& root, const CString& manufacturer, ServerEntry& entry);

struct CAvailableUpdate
{
    int installed = -1; // index into the installed products, -1 for none
    CUpdate* update = nullptr;
    bool force = false;
};

class CUpdateCatalog
{
public:
    // Reads the updates of an index (every child node of its top node); the old ones are discarded.
    void readIndex(const CNode& root, const UpdateContext& context);
    void setInstalled(std::vector<CInstalledProduct> installed) { m_installed = std::move(installed); }

    struct Filters
    {
        CString productName;
        CString searchName;
    };
    bool matchesInstalled(const CInstalledProduct& product, const CUpdate& update, const Filters& filters) const;
    // Computes the offered list (adminMode: every update, for download only).
    void buildUpdateList(const Filters& filters, bool adminMode);
    // The lines naming every dependency the selection (indexes into offered()) leaves unmet; empty when none.
    CString checkDependencies(const std::vector<int>& selected) const;
    CString listText(const CAvailableUpdate& entry) const;
    static CString chainedText(const CUpdate& update);

    // The newer update manager of its own index (ProductName "Zanvik Updater"), null when there is none.
    const CUpdate* findOwnUpdate(const CString& ownVersion) const;
    // The update of that product (no case), null when none.
    CUpdate* findUpdate(const CString& productName) const;

    const std::vector<std::unique_ptr<CUpdate>>& updates() const { return m_updates; }
    // The product names of updates the index gave that are no names (a separator, "..", ...): not read.
    const std::vector<CString>& refused() const { return m_refused; }
    const std::vector<CInstalledProduct>& installed() const { return m_installed; }
    const std::vector<CAvailableUpdate>& offered() const { return m_offered; }
    const UpdateContext& context() const { return m_context; }

private:
    void offerFor(const Filters& filters);
    void addEntry(const CAvailableUpdate& entry);
    void followDependencies(CUpdate& update);
    bool isOffered(const CString& productName) const;
    // Sum of the chain's sizes; offline only present packages count, complete tells whether all are there.
    uint64_t chainTotal(CUpdate& update, bool& complete, int& count) const;

    UpdateContext m_context;
    std::vector<std::unique_ptr<CUpdate>> m_updates;
    std::vector<CInstalledProduct> m_installed;
    std::vector<CAvailableUpdate> m_offered;
    std::vector<CString> m_refused;
};

// Whether the package file is a readable zip (first bytes "PK" or "LI" and the archive opens).
bool isReadablePackage(const CString& path);
