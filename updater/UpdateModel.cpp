/*
 * Turns a parsed update index into CUpdate records and picks which of them to offer against the
 * installed products. CUpdate::read takes one index node, parses its versions, names its package,
 * expands its links against the server address (online) or the download folder (offline), and
 * reads its first child as the chained follow-on update. CUpdateCatalog::readIndex must run first:
 * it fills m_updates and sets aside any chain with an unusable product name. buildUpdateList then
 * resets each update's flags and fills m_offered through offerFor, addEntry and
 * followDependencies, which compare against m_installed. checkDependencies and listText read
 * m_offered afterwards, and m_offered's indices stay valid only until the list is rebuilt.
 */
#include "updater/UpdateModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "afx/CArray.h"
#include "hollix/StringFormat.h"
#include "hollix/TreeNode.h"
#include "hollix/Unzipper.h"
#include "tarnel/CatalogManager.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace UpdateVersion {

// A value within Tolerance of b counts as equal, so two parsed versions such as 3.01 that differ
// only in their last binary digits still match.
bool greaterEqual(double a, double b)
{
    return a > b || std::fabs(a - b) <= Tolerance;
}

bool lessEqual(double a, double b)
{
    return a < b || std::fabs(a - b) <= Tolerance;
}

bool less(double a, double b)
{
    // Only a gap larger than Tolerance makes a less than b; nearly equal values are not less.
    return b - a > Tolerance;
}

double parse(const CString& text)
{
    std::string s = text.ToUtf8();
    // A dotted version as an installation records it ("3.0.1", "14.01.02") is the number whose digits behind the
    // point are those of its later parts (3.01, 14.0102): the form VersionInFormOf writes.
    size_t lead = 0;
    // Only spaces are skipped here; strtod below skips any other leading whitespace itself.
    while (lead < s.size() && s[lead] == ' ')
        ++lead;
    size_t stop = lead;
    while (stop < s.size() && ((s[stop] >= '0' && s[stop] <= '9') || s[stop] == '.'))
        ++stop;
    const std::string number = s.substr(lead, stop - lead);
    const size_t first = number.find('.');
    // Joining happens only with at least two points, none at either end and no empty part, e.g.
    // "3.0.1" gives "3." plus "01", which is 3.01, and "14.01.02" gives 14.0102; "3.5" and "3..1"
    // stay as they are and strtod reads their leading number.
    if (first != std::string::npos && number.find('.', first + 1) != std::string::npos && number.front() != '.' &&
        number.back() != '.' && number.find("..") == std::string::npos) {
        std::string joined = number.substr(0, first + 1);
        for (size_t i = first + 1; i < number.size(); ++i)
            if (number[i] != '.')
                joined += number[i];
        s = joined;
    }
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Text with no number in front, or a result that is infinite or NaN, gives 0.
    return end == s.c_str() || !std::isfinite(v) ? 0.0 : v;
}

bool isFourDecimal(const CString& newProductVersion)
{
    // Counts the characters after the first point: "14.0102" has four and is four-decimal, "3.01"
    // and "3.0.1" have fewer and are not.
    const int point = newProductVersion.Find(u'.');
    return point >= 0 && newProductVersion.GetLength() - point - 1 >= 4;
}

double step(bool fourDecimals)
{
    // The smallest version step of each form, used to set the highest installed version an update
    // still applies to.
    return fourDecimals ? 0.0001 : 0.01;
}

CString format(double version, bool fourDecimals, Style style)
{
    char buf[64];
    // E.g. 14.0102 gives "14.0102", which NoPoint turns into "140102" and DoublePoint into
    // "14.01.02"; 3.01 in the two-decimal form gives "3.01", and NoPoint gives "301". DoublePoint
    // changes only four-decimal text.
    std::snprintf(buf, sizeof buf, fourDecimals ? "%.4f" : "%.2f", version);
    CString text = CString::FromUtf8(buf);
    if (style == Style::NoPoint)
        text.Remove(u'.');
    else if (style == Style::DoublePoint && fourDecimals && text.GetLength() > 2)
        text = text.Left(text.GetLength() - 2) + u"." + text.Right(2);
    return text;
}

} // namespace UpdateVersion

CString escapeLink(const CString& link)
{
    static const char16_t kKept[] = u"!#$%&*+-./:?@_";
    CString out;
    // Letters, digits and the kept marks pass through unchanged, so a link that is already escaped
    // keeps its "%20". Any other character becomes '%' and two hex digits taken from its low eight
    // bits, e.g. a space becomes "%20".
    for (const char16_t c : link.View()) {
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          std::u16string_view(kKept).find(c) != std::u16string_view::npos;
        if (keep) {
            out += c;
        } else {
            static const char16_t hex[] = u"0123456789ABCDEF";
            out += u'%';
            out += hex[(c >> 4) & 15];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

bool isAbsoluteLink(const CString& link)
{
    // Absolute means a scheme ("://" after at least one character), a leading slash or backslash,
    // or a drive such as "C:".
    return link.Find(u"://") > 0 || link.Left(1) == u"/" || link.Left(1) == u"\\" ||
           (link.GetLength() > 1 && link[1] == u':');
}

CString joinBase(const CString& base, const CString& path)
{
    // With no base the path is returned unchanged, still relative.
    if (base.IsEmpty())
        return path;
    CString rest = path;
    rest.TrimLeft(u"/\\");
    const char16_t last = base[base.GetLength() - 1];
    return (last == u'/' || last == u'\\') ? base + rest : base + u"/" + rest;
}

// The link as it stands after the base was put in front: escaped online, separators of the folder offline.
CString finishLink(CString link, const UpdateContext& context)
{
    // Escaping runs on the whole joined link, server address included; ':' and '/' are in the kept
    // set, so the scheme and the path separators survive.
    if (context.online)
        return escapeLink(link);
    // Only a link that already holds a backslash has its forward slashes turned into backslashes;
    // a folder written with forward slashes keeps them.
    if (link.Find(u'\\') >= 0)
        link.Replace(u'/', u'\\');
    return link;
}

CString leafText(const CNode& node, const CString& name)
{
    const CLeaf* leaf = node.FindLeaf(name);
    // A missing leaf gives empty text, so callers cannot tell a missing leaf from an empty one.
    return leaf ? leaf->GetOnlyValue() : CString();
}

} // namespace

CString expandLink(const CString& link, const UpdateContext& context)
{
    CString result = link;
    // The base is the server address online and the download folder offline.
    const CString base = context.online ? context.serverAddress : context.downloadFolder;
    // The %CurServer% marker is replaced by the base wherever it stands; otherwise only a relative
    // link gets the base in front, and an absolute one is kept.
    if (result.Find(u"%CurServer%") >= 0)
        result.Replace(u"%CurServer%", base);
    else if (!isAbsoluteLink(result))
        result = joinBase(base, result);
    return finishLink(result, context);
}

std::unique_ptr<CUpdate> CUpdate::read(const CNode& node, const UpdateContext& context)
{
    auto u = std::make_unique<CUpdate>();
    u->ProductName = leafText(node, u"ProductName");
    u->DisplayName = leafText(node, u"DisplayName");
    // ProductName is used only when the SearchName leaf is missing; a SearchName leaf with no
    // value gives an empty search name.
    u->SearchName = node.FindLeaf(u"SearchName") ? leafText(node, u"SearchName") : u->ProductName;
    u->MinVersion = UpdateVersion::parse(leafText(node, u"MinVersion"));
    u->NewProductVersion = leafText(node, u"NewProductVersion");
    u->Language = leafText(node, u"Language");
    u->FileParams = leafText(node, u"FileParams");
    const CString link = leafText(node, u"UpdateLink");
    if (!link.IsEmpty()) {
        // The package keeps the name its link gives it; a name that is no plain file name is not taken.
        CString name = link;
        // Takes what follows the last slash or backslash; a link ending in a separator yields an
        // empty name, which packageFileName treats as no name and replaces with the built one.
        const int cut = std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\'));
        name = name.Mid(cut + 1);
        if (name != u"." && name != u"..")
            u->packageName = name;
    }

    CString description;
    // Prefers DescriptionFileLink_<language>; for any language but DE, the _EN leaf comes next,
    // and the plain leaf is the last choice, so "FR" with no _FR leaf uses _EN.
    if (const CLeaf* leaf = node.FindLeaf(CString::Formatted(u"%s_%s", CString(u"DescriptionFileLink"), context.language)))
        description = leaf->GetOnlyValue();
    else if (context.language.CompareNoCase(u"DE") != 0 && node.FindLeaf(u"DescriptionFileLink_EN"))
        description = leafText(node, u"DescriptionFileLink_EN");
    else
        description = leafText(node, u"DescriptionFileLink");

    if (const CLeaf* leaf = node.FindLeaf(u"Descr")) {
        for (const CString& v : leaf->GetValues())
            u->Descr += v;
        // The index writes the non-breaking space with a backslash marker, which becomes the HTML
        // entity here.
        u->Descr.Replace(u"\\nbsp;", u"&nbsp;");
    }
    u->MinUpdaterBuild = leafText(node, u"MinUpdaterBuild");
    // An update that names no MinUpdaterBuild is taken to need only the running updater's own
    // version.
    if (u->MinUpdaterBuild.IsEmpty())
        u->MinUpdaterBuild = context.ownVersion;
    if (const CLeaf* leaf = node.FindLeaf(u"size")) {
        const double mb = UpdateVersion::parse(leaf->GetOnlyValue());
        // The size is given in megabytes and kept in whole kilobytes: "1.5" gives 1536 KB, which
        // is 1572864 bytes.
        const double kb = std::trunc(mb * 1024.0);
        // 4194304 KB is 2^32 bytes, so the product always fits in uint32_t; zero, negative and
        // larger sizes become 0, which chainTotal later takes from the file itself.
        u->size = (kb > 0 && kb < 4194304.0) ? static_cast<uint32_t>(kb) * 1024u : 0;
    }
    // Each DependsOn leaf holds the product name and then an integer flag, where any nonzero value
    // marks the dependency as direct; a leaf without a name is dropped.
    for (const CLeaf* leaf = node.FindLeaf(u"DependsOn"); leaf; leaf = node.FindLeaf(u"DependsOn", leaf)) {
        CDependency dep;
        int pos = 0;
        CString value;
        if (leaf->GetNextValue(pos, value))
            dep.productName = value;
        if (leaf->GetNextValue(pos, value))
            dep.direct = std::atoi(value.ToUtf8().c_str()) != 0;
        if (!dep.productName.IsEmpty())
            u->dependencies.push_back(dep);
    }
    // Any non-empty Advertise value counts as true, "0" included.
    u->advertise = !leafText(node, u"Advertise").IsEmpty();
    // Digits alone: strtoull would take "-1" for the largest number, "1e9" for 1 and "abc" for 0.
    const std::string bytes = leafText(node, u"PackageSize").ToUtf8();
    // Up to 19 digits always fit in uint64_t, so stoull cannot throw here; longer or non-digit
    // text is kept in packageSizeFault for packageSizeNamed to report, and an empty leaf means
    // size 0.
    if (!bytes.empty() && (bytes.size() > 19 || bytes.find_first_not_of("0123456789") != std::string::npos))
        u->packageSizeFault = CString::FromUtf8(bytes);
    else
        u->packageBytes = bytes.empty() ? 0 : std::stoull(bytes);
    u->packageSha256 = leafText(node, u"SHA256");

    u->fourDecimals = UpdateVersion::isFourDecimal(u->NewProductVersion);
    // maxInstalled is the highest installed version the update still applies to: for a new version
    // of 3.02 it is 3.02 - 0.01 = 3.01.
    u->maxInstalled = u->newVersion() - UpdateVersion::step(u->fourDecimals);

    if (link.IsEmpty()) {
        const CString base = context.online ? context.serverAddress : context.downloadFolder;
        // With no link the package is looked for at base/ProductName/packageFileName.
        u->UpdateLink = finishLink(joinBase(base, u->ProductName) + u"/" + u->packageFileName(), context);
    } else {
        u->UpdateLink = expandLink(link, context);
    }
    if (!description.IsEmpty()) {
        u->DescriptionFileLink = expandLink(description, context);
    } else if (u->Descr.IsEmpty()) {
        CString title = u->packageFileName();
        const int dot = title.ReverseFind(u'.');
        if (dot >= 0)
            title = title.Left(dot);
        const CString base = context.online ? context.serverAddress : context.downloadFolder;
        u->DescriptionFileLink =
            finishLink(joinBase(base, CString::Formatted(u"%s/%s.html", u->ProductName, title)), context);
    }
    // folderIn appends straight onto the download folder, so that folder text must end in a
    // separator.
    u->updateFolder = u->folderIn(context.downloadFolder);
    // Only the first child is read, as the chained update, and each chained update may have its
    // own; any further children are not read.
    if (node.GetChildCount() > 0)
        u->chained = read(*node.GetChild(0), context);
    return u;
}

double CUpdate::finalNewVersion() const
{
    const CUpdate* u = this;
    // Follows the chain to its last update, whose new version is where the whole chain ends.
    while (u->chained)
        u = u->chained.get();
    return u->newVersion();
}

bool CUpdate::packageSizeNamed(CString& error) const
{
    // true unless PackageSize held text that is not a usable byte count; the message then names
    // the package path and that text.
    if (packageSizeFault.IsEmpty())
        return true;
    error = CString::Formatted(u"Der Update-Index nennt für das Paket %s keine gültige Größe ('%s').", packagePath(),
                               packageSizeFault);
    return false;
}

CString CUpdate::packageFileName() const
{
    if (!packageName.IsEmpty())
        return packageName;
    const CString minText = UpdateVersion::format(MinVersion, fourDecimals, UpdateVersion::Style::NoPoint);
    const CString newText = UpdateVersion::format(newVersion(), fourDecimals, UpdateVersion::Style::NoPoint);
    // E.g. ProductName "P" from 3.00 to 3.02 gives "P_300_302" with the fixed extension, while the
    // four-decimal form from 14.0100 to 14.0102 gives "V2_P_M_140102_140100", with the new version
    // first.
    if (fourDecimals)
        return CString::Formatted(u"V2_%s_M_%s_%s.pivrel", ProductName, newText, minText);
    return CString::Formatted(u"%s_%s_%s.pivrel", ProductName, minText, newText);
}

CString CUpdate::versionPair() const
{
    // E.g. "14.01.00_14.01.02" for four decimals and "300302" for two, with no separator between.
    if (fourDecimals)
        return UpdateVersion::format(MinVersion, true, UpdateVersion::Style::DoublePoint) + u"_" +
               UpdateVersion::format(newVersion(), true, UpdateVersion::Style::DoublePoint);
    return UpdateVersion::format(MinVersion, false, UpdateVersion::Style::NoPoint) +
           UpdateVersion::format(newVersion(), false, UpdateVersion::Style::NoPoint);
}

CString CUpdate::folderIn(const CString& downloadFolder) const
{
    return downloadFolder + ProductName + versionPair() + u"/";
}

std::vector<CInstalledProduct> readInstalledProducts(bool withCatalogues)
{
    std::vector<CInstalledProduct> products;
    CString key = InstallationsKey;
    // The trailing backslash is removed before the key is used.
    key.TrimRight(u'\\');
    // One product for each subkey; a value that cannot be read leaves its field empty, and an
    // empty or unreadable Version parses as 0.
    for (const CString& sub : CRegistry::SubKeys(HKEY_LOCAL_MACHINE, key)) {
        CInstalledProduct p;
        p.Name = sub;
        const CString path = key + u"\\" + sub;
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, path, u"Language", p.Language);
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, path, u"Manufacturer", p.Manufacturer);
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, path, u"TargetDir", p.TargetDir);
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, path, u"Version", p.Version);
        p.version = UpdateVersion::parse(p.Version);
        products.push_back(p);
    }
    if (withCatalogues) {
        // Catalogues are read through the catalogue manager; they have no language or
        // manufacturer, and one without an internal name is skipped.
        zanCatalogManager::init(u"desktop.info", CString(), CStringArray());
        for (const zanCatalogInfoPtr& info : zanCatalogManager::getCatalogList(CString())) {
            CInstalledProduct p;
            p.Name = info->getInternalName();
            p.TargetDir = info->getRootPath();
            p.Version = info->getValue(u"CatalogVersion");
            p.version = UpdateVersion::parse(p.Version);
            if (!p.Name.IsEmpty())
                products.push_back(p);
        }
    }
    return products;
}

bool findServer(const CNode& root, const CString& manufacturer, ServerEntry& entry)
{
    // The first MANUFACTURER child whose Name matches without regard to case wins; entry is left
    // unchanged when none does.
    for (const CNode* n = root.FindChild(u"MANUFACTURER"); n; n = root.FindChild(u"MANUFACTURER", n)) {
        if (leafText(*n, u"Name").CompareNoCase(manufacturer) != 0)
            continue;
        entry.Name = leafText(*n, u"Name");
        entry.ServerAddress = leafText(*n, u"ServerAddress");
        entry.UserName = leafText(*n, u"UserName");
        entry.Password = leafText(*n, u"Password");
        return true;
    }
    return false;
}

bool isReadablePackage(const CString& path)
{
    // Only a regular file is read: a pipe there would never answer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(MapWindowsPath(path).ToUtf8(), ec))
        return false;
    std::ifstream in(MapWindowsPath(path).ToUtf8(), std::ios::binary);
    char head[2] = {};
    // A file shorter than two bytes is refused.
    if (!in.read(head, 2))
        return false;
    if (!((head[0] == 'P' && head[1] == 'K') || (head[0] == 'L' && head[1] == 'I')))
        return false;
    if (head[0] == 'P') {
        // A "PK" file must open as a zip as well; an "LI" file cannot be opened before its head is
        // repaired, so its head is all that is checked.
        CUnzipper zip;
        return zip.OpenZip(path);
    }
    return true; // opened once the installer has given it its zip signature back
}

void CUpdateCatalog::readIndex(const CNode& root, const UpdateContext& context)
{
    m_context = context;
    m_offered.clear();
    m_updates.clear();
    m_refused.clear();
    for (int i = 0; i < root.GetChildCount(); ++i) {
        auto update = CUpdate::read(*root.GetChild(i), context);
        // A product name is a part of the update folder's path and of the installation record's key: one that
        // is none of a name is not offered.
        bool safe = true;
        // The whole chain is refused when any of its updates has an unusable name, and every
        // unusable name in it is listed in m_refused.
        for (const CUpdate* u = update.get(); u; u = u->chained.get())
            if (!isSafeProductName(u->ProductName)) {
                m_refused.push_back(u->ProductName);
                safe = false;
            }
        if (safe)
            m_updates.push_back(std::move(update));
    }
}

bool CUpdateCatalog::matchesInstalled(const CInstalledProduct& product, const CUpdate& update,
                                      const Filters& filters) const
{
    // The name is compared case-sensitively here, unlike in findUpdate; an advertised update never
    // matches an installation, and the installed version must lie between MinVersion and
    // maxInstalled, tolerance included. Empty filters let any product through.
    return product.Name == update.ProductName && !update.advertise &&
           UpdateVersion::greaterEqual(product.version, update.MinVersion) &&
           UpdateVersion::lessEqual(product.version, update.maxInstalled) &&
           (filters.productName.IsEmpty() || filters.productName == product.Name) &&
           (filters.searchName.IsEmpty() || filters.searchName.CompareNoCase(update.SearchName) == 0);
}

CUpdate* CUpdateCatalog::findUpdate(const CString& productName) const
{
    // The first update whose name matches without regard to case is returned.
    for (const auto& u : m_updates)
        if (u->ProductName.CompareNoCase(productName) == 0)
            return u.get();
    return nullptr;
}

bool CUpdateCatalog::isOffered(const CString& productName) const
{
    for (const CAvailableUpdate& e : m_offered)
        if (e.update->ProductName.CompareNoCase(productName) == 0)
            return true;
    return false;
}

uint64_t CUpdateCatalog::chainTotal(CUpdate& update, bool& complete, int& count) const
{
    uint64_t total = 0;
    complete = true;
    count = 0;
    for (CUpdate* u = &update; u; u = u->chained.get()) {
        ++count;
        // Online, the sizes from the index are added as they stand and the chain always counts as
        // complete.
        if (m_context.online) {
            total += u->size;
            continue;
        }
        std::error_code ec;
        const std::string path = MapWindowsPath(u->folderIn(m_context.downloadFolder) + u->packageFileName()).ToUtf8();
        std::ifstream in;
        if (std::filesystem::is_regular_file(path, ec))
            in.open(path, std::ios::binary);
        // Offline, a package that is missing or no regular file marks the chain incomplete and
        // adds nothing, though it still counts toward count.
        if (!in.is_open()) {
            complete = false;
            continue;
        }
        // A size the index left at 0 is taken from the file and written into the update, capped at
        // the largest uint32_t value.
        if (u->size == 0) {
            in.seekg(0, std::ios::end);
            const auto bytes = static_cast<uint64_t>(in.tellg());
            u->size = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
        }
        total += u->size;
    }
    return total;
}

void CUpdateCatalog::addEntry(const CAvailableUpdate& entry)
{
    // Only one entry is kept for each product name (without regard to case); a later candidate
    // either replaces it or is dropped.
    for (CAvailableUpdate& old : m_offered) {
        if (old.update->ProductName.CompareNoCase(entry.update->ProductName) != 0)
            continue;
        bool newComplete = true, oldComplete = true;
        int newCount = 0, oldCount = 0;
        const uint64_t newTotal = chainTotal(*entry.update, newComplete, newCount);
        const uint64_t oldTotal = chainTotal(*old.update, oldComplete, oldCount);
        bool replace;
        // Online, the smaller download wins, and equal totals keep the first entry. Offline, an
        // incomplete newcomer replaces only an incomplete entry that needs more packages, and a
        // complete one replaces an incomplete entry or one whose total is larger.
        if (m_context.online)
            replace = UpdateVersion::less(static_cast<double>(newTotal), static_cast<double>(oldTotal));
        else if (!newComplete)
            replace = !(oldComplete || newCount >= oldCount);
        else
            replace = !(oldComplete && newTotal >= oldTotal);
        if (replace)
            old = entry;
        return;
    }
    m_offered.push_back(entry);
}

void CUpdateCatalog::followDependencies(CUpdate& update)
{
    // The visited flag stops the offerFor, addEntry and followDependencies recursion from running
    // forever on dependency cycles and from following a chain twice.
    if (update.dependencyVisited)
        return;
    update.dependencyVisited = true;
    for (const CUpdate* u = &update; u; u = u->chained.get()) {
        for (const CDependency& dep : u->dependencies) {
            if (isOffered(dep.productName))
                continue;
            // An indirect dependency is offered only where an installed product matches it; a
            // direct one is offered whenever the index has that product, with no installation tied
            // to it (index -1).
            if (!dep.direct) {
                offerFor(Filters{dep.productName, CString()});
            } else if (CUpdate* target = findUpdate(dep.productName)) {
                addEntry(CAvailableUpdate{-1, target, true});
            }
        }
    }
}

void CUpdateCatalog::offerFor(const Filters& filters)
{
    // Every pair of an installed product and a matching update becomes an entry that records the
    // product's index in m_installed, which listText reads.
    for (size_t p = 0; p < m_installed.size(); ++p) {
        for (const auto& u : m_updates) {
            if (!matchesInstalled(m_installed[p], *u, filters))
                continue;
            addEntry(CAvailableUpdate{static_cast<int>(p), u.get(), false});
            followDependencies(*u);
        }
    }
}

void CUpdateCatalog::buildUpdateList(const Filters& filters, bool adminMode)
{
    m_offered.clear();
    if (m_updates.empty())
        return;
    for (const auto& u : m_updates) {
        // Flags from an earlier build are cleared, and whether each package is in the download
        // folder is checked again on every call.
        u->dependencyVisited = false;
        u->alreadyUpdated = false;
        u->offlineAvailable = isReadablePackage(u->folderIn(m_context.downloadFolder) + u->packageFileName());
    }
    if (adminMode) {
        // In admin mode every update is offered as it is, with no matching and no dependencies
        // followed.
        for (const auto& u : m_updates)
            m_offered.push_back(CAvailableUpdate{-1, u.get(), false});
        return;
    }
    offerFor(filters);
    for (const auto& u : m_updates) {
        if (!u->advertise)
            continue;
        bool have = false;
        for (const CInstalledProduct& p : m_installed)
            have = have || (p.Name == u->ProductName && UpdateVersion::greaterEqual(p.version, u->MinVersion) &&
                             UpdateVersion::lessEqual(p.version, u->maxInstalled));
        if (!have)
            addEntry(CAvailableUpdate{-1, u.get(), true});
    }
    for (const auto& u : m_updates) {
        if (u->advertise)
            continue;
        for (size_t p = 0; p < m_installed.size(); ++p) {
            // Any update whose whole chain an installed product has already reached is marked
            // alreadyUpdated and listed directly, past addEntry, once for each update.
            if (m_installed[p].Name == u->ProductName &&
                UpdateVersion::greaterEqual(m_installed[p].version, u->finalNewVersion())) {
                u->alreadyUpdated = true;
                m_offered.push_back(CAvailableUpdate{-1, u.get(), false});
                break;
            }
        }
    }
}

CString CUpdateCatalog::checkDependencies(const std::vector<int>& selected) const
{
    CString lines;
    for (const int index : selected) {
        // selected holds indices into m_offered, which must be valid.
        const CAvailableUpdate& entry = m_offered[static_cast<size_t>(index)];
        for (const CUpdate* u = entry.update; u; u = u->chained.get()) {
            for (const CDependency& dep : u->dependencies) {
                // An indirect dependency matters only when its product is offered, and any
                // dependency is met when some selected entry has its product name.
                if (!dep.direct && !isOffered(dep.productName))
                    continue;
                bool satisfied = false;
                for (const int other : selected)
                    satisfied = satisfied ||
                                m_offered[static_cast<size_t>(other)].update->ProductName.CompareNoCase(dep.productName) == 0;
                if (satisfied)
                    continue;
                const CUpdate* required = findUpdate(dep.productName);
                // One line, ended by CR LF, for each unmet dependency; the required name stays
                // empty when the index has no such product, and empty text means every dependency
                // is met.
                lines += CString::Formatted(u"Das Update von %s erfordert ein Update von %s\r\n", listText(entry),
                                            required ? required->DisplayName : CString());
            }
        }
    }
    return lines;
}

CString CUpdateCatalog::listText(const CAvailableUpdate& entry) const
{
    const CUpdate& u = *entry.update;
    const auto shown = [&](double v) {
        // Four-decimal versions are shown as "14.01.02" and two-decimal ones as "3.02".
        return UpdateVersion::format(v, u.fourDecimals,
                                     u.fourDecimals ? UpdateVersion::Style::DoublePoint : UpdateVersion::Style::Point);
    };
    // An entry tied to an installation runs from its installed version to the end of the whole
    // chain, both written in the form of the recorded version text.
    if (entry.installed >= 0 && !u.alreadyUpdated) {
        // Both versions in the form the installation records its version in.
        const CInstalledProduct& p = m_installed[static_cast<size_t>(entry.installed)];
        return CString::Formatted(u"%s (Update von Version %s auf %s)", u.DisplayName,
                                  VersionInFormOf(shown(p.version), p.Version),
                                  VersionInFormOf(shown(u.finalNewVersion()), p.Version));
    }
    if (u.advertise || u.alreadyUpdated)
        return u.DisplayName;
    // Any other entry shows only its first update's own range, MinVersion to newVersion.
    return CString::Formatted(u"%s (Update von Version %s auf %s)", u.DisplayName, shown(u.MinVersion),
                              shown(u.newVersion()));
}

CString CUpdateCatalog::chainedText(const CUpdate& update)
{
    // A MinVersion of exactly 0, as a missing or unreadable MinVersion gives, shows the display
    // name alone; otherwise the new version is shown as the index writes it.
    if (update.MinVersion == 0)
        return update.DisplayName;
    return CString::Formatted(u"%s (Update auf Version %s)", update.DisplayName, update.NewProductVersion);
}

const CUpdate* CUpdateCatalog::findOwnUpdate(const CString& ownVersion) const
{
    const CUpdate* own = findUpdate(u"Zanvik Updater");
    // The updater's own entry, looked up by its fixed product name, is returned only when vercmp
    // ranks its new version above ownVersion.
    return own && vercmp(own->NewProductVersion, ownVersion) > 0 ? own : nullptr;
}
