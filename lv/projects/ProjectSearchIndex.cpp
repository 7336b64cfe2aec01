// The project search index and the folder walk of a search.
#include "lv/projects/ProjectSearchIndex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "afx/AfxGermanNumber.h"
#include "afx/COleDateTime.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "framework/GpDocument.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PathUtil.h"

namespace {

const char16_t* const kSource = u"ProjectSearch";

CProjectSearchMessenger g_plainMessenger;
CProjectSearchMessenger* g_pMessenger = &g_plainMessenger;
std::function<void(const CString&)> g_output;

void OutputLine(const CString& text)
{
    if (g_output)
        g_output(text);
}

std::filesystem::path FsPath(const CString& path)
{
    return std::filesystem::path(path.ToUtf8());
}

bool IsRegularFile(const CString& path)
{
    struct stat sb;
    return ::stat(path.ToUtf8().c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// A folder as the index keeps it: this machine's form, without "." or ".." parts and without a "/" at its end.
CString NormalizeFolder(const CString& folder)
{
    CString mapped = MapWindowsPath(folder);
    if (mapped.IsEmpty())
        return mapped;
    std::string s = FsPath(mapped).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return CString::FromUtf8(s);
}

// A path as the known-files map keys it: lower case as CString::MakeLower makes it, without the cost of that for
// the usual path of ASCII letters only.
std::u16string LowerKey(const CString& path)
{
    std::u16string key(path.GetString(), static_cast<std::size_t>(path.GetLength()));
    for (char16_t& c : key) {
        if (c >= 128) {
            CString lower(path);
            lower.MakeLower();
            return std::u16string(lower.GetString());
        }
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return key;
}

// The net total as "%.2f" gives it (to_chars writes what printf writes in the C locale), and an offer number as
// "%ld", without the formatting of CString::Format.
CString NetText(double net)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, net, std::chars_format::fixed, 2);
    if (ec != std::errc() || !std::isfinite(net)) {
        CString text;
        text.Format(u"%.2f", net);
        return text;
    }
    return CString(std::u16string(buf, end));
}

CString LongText(long value)
{
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? CString(std::u16string(buf, end)) : CString();
}

// The project date as "%d.%m.%Y" gives it, without the locale that COleDateTime::Format looks up each time.
CString DateText(const COleDateTime& date)
{
    if (date.GetStatus() != COleDateTime::valid)
        return date.Format(u"%d.%m.%Y");
    // Valid dates lie between the years 100 and 9999: two digits of day and month, four of the year.
    afx_dates::Parts p{};
    if (!afx_dates::ToParts(date.m_dt, p) || p.year < 100 || p.year > 9999) {
        CString text;
        text.Format(u"%02d.%02d.%04d", date.GetDay(), date.GetMonth(), date.GetYear());
        return text;
    }
    auto digit = [](int n) { return static_cast<char16_t>(u'0' + n % 10); };
    const char16_t text[] = {digit(p.day / 10),    digit(p.day),         u'.',
                             digit(p.month / 10),  digit(p.month),       u'.',
                             digit(p.year / 1000), digit(p.year / 100),  digit(p.year / 10), digit(p.year)};
    return CString(text, 10);
}

// A typed text as the literal part of a Jet pattern: the wildcards stand for themselves.
CString LikeLiteral(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[') {
            out += u'[';
            out += c;
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

CString Contains(const CString& text)
{
    return u"*" + LikeLiteral(text) + u"*";
}

// What the client entry holds as one text: its search term, then its name lines where the text does not hold them
// yet. An address typed or imported with a name only is found by the words of that name.
CString ClientWords(const CString& searchTerm, const CString& name, const CString& name2)
{
    CString words = searchTerm;
    words.Trim();
    for (CString line : {name, name2}) {
        line.Trim();
        CString lowerWords = words, lowerLine = line;
        if (line.IsEmpty() || lowerWords.MakeLower().Find(lowerLine.MakeLower()) >= 0)
            continue;
        words += words.IsEmpty() ? line : u" " + line;
    }
    return words;
}

// The words of a criterion, split at white space.
std::vector<CString> CriterionWords(const CString& text)
{
    std::vector<CString> words;
    int start = -1;
    for (int i = 0; i <= text.GetLength(); ++i) {
        const bool space = i == text.GetLength() || text[i] == u' ' || text[i] == u'\t';
        if (!space && start < 0)
            start = i;
        else if (space && start >= 0) {
            words.push_back(text.Mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

// Case-insensitive match of a file name against a pattern of "*" and "?".
bool MatchesPattern(const std::u16string& name, const std::u16string& pattern)
{
    auto lower = [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c; };
    std::size_t n = 0, p = 0, starP = std::u16string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The date criterion as a range of days: "d.m.yyyy" one day, "m.yyyy" a month, "yyyy" a year.
bool DateRange(const CString& text, double& from, double& to)
{
    int d = 0, m = 0, y = 0;
    const std::string s = CString(text).Trim().ToUtf8();
    char tail = 0;
    if (std::sscanf(s.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) == 3 && y > 0) {
        COleDateTime a(y, m, d, 0, 0, 0);
        if (a.GetStatus() != COleDateTime::valid)
            return false;
        from = a.m_dt;
        to = from + 1;
        return true;
    }
    if (std::sscanf(s.c_str(), "%d.%d%c", &m, &y, &tail) == 2 && y > 999) {
        COleDateTime a(y, m, 1, 0, 0, 0);
        COleDateTime b(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1, 0, 0, 0);
        if (a.GetStatus() != COleDateTime::valid || b.GetStatus() != COleDateTime::valid)
            return false;
        from = a.m_dt;
        to = b.m_dt;
        return true;
    }
    if (std::sscanf(s.c_str(), "%d%c", &y, &tail) == 1 && y > 999 && y < 10000) {
        from = COleDateTime(y, 1, 1, 0, 0, 0).m_dt;
        to = COleDateTime(y + 1, 1, 1, 0, 0, 0).m_dt;
        return true;
    }
    return false;
}

// The net criterion as a number: German ("1.000,50") or plain ("1000.5").
bool NetValue(const CString& text, double& value)
{
    CString t(text);
    t.Trim();
    if (t.IsEmpty())
        return false;
    if (AfxParseGermanNumber(t, value))
        return true;
    char* end = nullptr;
    const std::string s = t.ToUtf8();
    value = std::strtod(s.c_str(), &end);
    return end != nullptr && *end == 0 && std::isfinite(value);
}

CString Cut(const CString& text, int size)
{
    return TruncateString(text, size);
}

COleVariant TextOrEmpty(const CString& text)
{
    return COleVariant(text);
}

// The statement of a filter: the declaration of its parameters, then the query.
CString WithParameters(const CProjectSearchIndex::Filter& filter, const CString& query)
{
    if (filter.params.empty())
        return query;
    CString decl = u"PARAMETERS ";
    for (std::size_t i = 0; i < filter.params.size(); ++i) {
        if (i > 0)
            decl += u", ";
        decl += filter.params[i].first;
        decl += filter.params[i].second.vt == VT_R8 ? u" IEEEDouble" : u" Text(255)";
    }
    return decl + u"; " + query;
}

void BindAll(CDaoQueryDef& qd, const CProjectSearchIndex::Filter& filter)
{
    for (const auto& p : filter.params)
        qd.SetParamValue(p.first, p.second);
}

COleVariant ExtraValue(const CLvProject& project, const char16_t* name)
{
    COleVariant v;
    if (project.NamedValues.Lookup(name, v))
        return v;
    return COleVariant();
}

// A name that PathJoin appends to a folder as it stands: no separator, no drive.
bool IsPlainName(std::u16string_view name)
{
    if (name.size() >= 2 && name[1] == u':')
        return false;
    for (const char16_t c : name)
        if (c == u'/' || c == u'\\')
            return false;
    return true;
}

// PathJoin for many names in few folders: the folder's part is made once per folder, and a plain name (no
// separator, no drive) is appended to it; any other name goes through PathJoin.
class FolderJoin
{
public:
    CString operator()(const CString& folder, const CString& name)
    {
        const CString& prefix = Prefix(folder);
        if (prefix.IsEmpty() || !IsPlainName(name.str()))
            return PathJoin(folder, name);
        return prefix + name;
    }
    // The folder's part: PathJoin(folder, "").
    const CString& Prefix(const CString& folder)
    {
        if (!m_bSet || folder != m_folder) {
            m_folder = folder;
            m_prefix = PathJoin(folder, CString());
            m_bSet = true;
        }
        return m_prefix;
    }

private:
    bool m_bSet = false;
    CString m_folder;
    CString m_prefix;
};

// The keys of the known-files map (LowerKey of the joined path) for many names in few folders: the folder's
// part is lowered once per folder, and a plain name of ASCII letters is lowered on its own and appended to it;
// any other name is joined and lowered whole.
class KnownKeys
{
public:
    const std::u16string& operator()(const CString& folder, std::u16string_view name)
    {
        if (!m_bSet || folder != m_folder) {
            m_folder = folder;
            m_folderKey = LowerKey(m_join.Prefix(folder));
            m_bAscii = !m_folderKey.empty() &&
                       std::all_of(m_folderKey.begin(), m_folderKey.end(), [](char16_t c) { return c < 128; });
            m_bSet = true;
        }
        bool quick = m_bAscii && !(name.size() >= 2 && name[1] == u':');
        m_key.assign(m_folderKey);
        for (std::size_t i = 0; quick && i < name.size(); ++i) {
            const char16_t c = name[i];
            quick = c < 128 && c != u'/' && c != u'\\';
            m_key += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
        }
        if (!quick)
            m_key = LowerKey(m_join(folder, CString(std::u16string(name))));
        return m_key;
    }

private:
    FolderJoin m_join;
    bool m_bSet = false;
    bool m_bAscii = false;
    CString m_folder;
    std::u16string m_folderKey;
    std::u16string m_key;
};

// The entries of a folder, as readdir gives them; false when the folder cannot be read.
bool ListFolder(const CString& folder, CProjectSearchIndex::FolderListing& out)
{
    out.clear();
    DIR* dir = ::opendir(folder.IsEmpty() ? "." : folder.ToUtf8().c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        out.push_back({AfxUtf8ToUtf16(n), e->d_type});
    }
    ::closedir(dir);
    return true;
}

// The positions of named fields in an open set, looked up once for all its rows. A name the set lacks is read
// by name, which raises the error a missing field raises.
class FieldPositions
{
public:
    FieldPositions(CDaoRecordset& rs, std::initializer_list<const char16_t*> names) : m_rs(rs), m_names(names)
    {
        const int count = rs.GetFieldCount();
        for (const char16_t* name : m_names) {
            int at = -1;
            for (int i = 0; i < count && at < 0; ++i) {
                CDaoFieldInfo info;
                rs.GetFieldInfo(i, info);
                if (info.m_strName.CompareNoCase(name) == 0)
                    at = i;
            }
            m_at.push_back(at);
        }
    }
    // The value of the n-th name given.
    COleVariant operator[](std::size_t n) const
    {
        return m_at[n] >= 0 ? m_rs.GetFieldValue(m_at[n]) : m_rs.GetFieldValue(m_names[n]);
    }

private:
    CDaoRecordset& m_rs;
    std::vector<const char16_t*> m_names;
    std::vector<int> m_at;
};

// A file an index row names: its folder and name as the row holds them, and whether it is there (a regular file).
struct IndexedFile
{
    CString path;
    CString name;
    long id = 0;
    bool there = false;
};

// A folder with at least this many files to look for is listed once instead of a stat per file (the walk takes
// the listing over); for fewer files the stats cost less than listing a folder that may hold many others.
constexpr std::size_t kListFolderFiles = 4;

// Tells which files are there (regular files, links followed); returns how many. The folders it lists go into
// listings under their path with "/" at its end.
std::size_t FindFilesThere(std::vector<IndexedFile>& files,
                           std::unordered_map<std::u16string, CProjectSearchIndex::FolderListing>& listings)
{
    // The files by folder, in the order the folders first come.
    std::unordered_map<std::u16string_view, std::size_t> folderAt;
    std::vector<std::vector<std::size_t>> byFolder;
    const std::u16string* last = nullptr;
    std::size_t lastAt = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::u16string& folder = files[i].path.str();
        if (last == nullptr || *last != folder) {
            const auto [it, added] = folderAt.emplace(folder, byFolder.size());
            if (added)
                byFolder.emplace_back();
            last = &folder;
            lastAt = it->second;
        }
        byFolder[lastAt].push_back(i);
    }
    std::size_t there = 0;
    FolderJoin join;
    for (const std::vector<std::size_t>& group : byFolder) {
        const CString& folder = files[group.front()].path;
        const CString& prefix = join.Prefix(folder);
        CProjectSearchIndex::FolderListing listing;
        if (group.size() >= kListFolderFiles && !prefix.IsEmpty() && prefix[0] == u'/' &&
            ListFolder(prefix, listing)) {
            std::unordered_map<std::u16string_view, unsigned char> kinds;
            kinds.reserve(listing.size());
            for (const CProjectSearchIndex::FolderEntry& e : listing)
                kinds.emplace(e.name, e.type);
            for (const std::size_t i : group) {
                IndexedFile& file = files[i];
                const std::u16string& name = file.name.str();
                // A name the listing cannot show as it is (a separator, or text that was no UTF-8) is asked for.
                if (!IsPlainName(name) || name.find(u'\xFFFD') != std::u16string::npos) {
                    file.there = IsRegularFile(join(folder, file.name));
                } else {
                    // A name the listing lacks is asked for too: a file system that ignores case finds it under
                    // another case, as a stat of the path does.
                    const auto k = kinds.find(name);
                    if (k == kinds.end() || k->second == DT_LNK || k->second == DT_UNKNOWN)
                        file.there = IsRegularFile(prefix + file.name);
                    else
                        file.there = k->second == DT_REG;
                }
                there += file.there;
            }
            kinds.clear();
            listings.emplace(prefix.str(), std::move(listing));
        } else {
            for (const std::size_t i : group) {
                IndexedFile& file = files[i];
                file.there = IsRegularFile(join(folder, file.name));
                there += file.there;
            }
        }
    }
    return there;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

CAdressExchange& GetSearchAddress(tSearchData& data)
{
    const int index = IsVersion(u"TormakViaLV") ? 4 : 1;
    if (data.Project.Addresses.GetSize() <= index)
        data.Project.Addresses.SetSize(index + 1);
    return data.Project.Addresses[index];
}

const CAdressExchange& GetSearchAddress(const tSearchData& data)
{
    static const CAdressExchange empty;
    const int index = IsVersion(u"TormakViaLV") ? 4 : 1;
    return data.Project.Addresses.GetSize() > index ? data.Project.Addresses[index] : empty;
}

CProjectSearchMessenger::~CProjectSearchMessenger() = default;

bool CProjectSearchMessenger::Begin(UINT (*proc)(LPVOID), LPVOID param)
{
    proc(param);
    return true;
}

void CProjectSearchMessenger::Stop() {}

LRESULT CProjectSearchMessenger::Send(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_PROJECTSEARCH_CHECKFILE)
        return CProjectSearchIndex::GetInstance().CheckFile(CString(reinterpret_cast<const char16_t*>(lParam)));
    return 0;
}

void CProjectSearchMessenger::Post(HWND, UINT) {}

void CProjectSearchIndex::Filter::Add(const CString& fragment, const CString& name, const COleVariant& value)
{
    text += fragment + u" AND ";
    params.emplace_back(name, value);
}

void CProjectSearchIndex::Filter::Add(const CString& fragment)
{
    text += fragment + u" AND ";
}

CProjectSearchIndex& CProjectSearchIndex::GetInstance()
{
    static CProjectSearchIndex instance;
    return instance;
}

void CProjectSearchIndex::SetMessenger(CProjectSearchMessenger* messenger)
{
    g_pMessenger = messenger ? messenger : &g_plainMessenger;
}

void CProjectSearchIndex::SetOutputLine(std::function<void(const CString&)> output)
{
    g_output = std::move(output);
}

CProjectSearchIndex::CProjectSearchIndex()
{
    m_Results.SetSize(0, 8);
    m_Criteria.FileName = u"*.zlv";
}

CProjectSearchIndex::~CProjectSearchIndex()
{
    // The worker of a running search keeps its own state and ends on its own.
    if (m_pRun)
        m_pRun->running = 0;
    try {
        Close();
        if (m_pFileDB && m_pFileDB->IsOpen())
            m_pFileDB->Close();
    } catch (CException* e) {
        e->Delete();
    }
}

// ---- the index database ----

void CProjectSearchIndex::Open(bool brief)
{
    if (m_bOpen && (m_bWritable || brief))
        return;
    // A brief read gives way to the opening for writing.
    if (m_bOpen)
        Close();
    m_bWritable = true;
    CString folder = m_strIndexFolder;
    if (folder.IsEmpty() && (!ReadSettingsString(u"ProjektPath", folder) || folder.IsEmpty()))
        return;
    m_strIndexPath = PathJoin(MapWindowsPath(folder), u"index.mdb");
    if (!PathExists(m_strIndexPath)) {
        if (!CreateIndexDatabase()) {
            m_pIndexDB.reset();
            std::error_code ec;
            std::filesystem::remove(FsPath(m_strIndexPath), ec);
            return;
        }
    } else {
        try {
            m_pIndexDB = std::make_unique<CDaoDatabase>();
            m_pIndexDB->Open(m_strIndexPath, brief, brief);
            m_bWritable = !brief;
            // A file that opens but lacks the table is no index either.
            CDaoRecordset probe(m_pIndexDB.get());
            probe.Open(dbOpenSnapshot, u"SELECT IND_ID, IND_FileName, IND_Path FROM Index WHERE IND_ID = 0",
                       dbForwardOnly);
            probe.Close();
        } catch (CDaoException* e) {
            const CString why = LvDaoText(e);
            const long code = LvDaoCode(e);
            e->Delete();
            if (!TakeIndexFailure(code, why))
                return;
        }
    }
    if (m_pIndexDB && m_pIndexDB->IsOpen())
        m_bOpen = 1;
}

bool CProjectSearchIndex::TakeIndexFailure(long code, const CString& why)
{
    // Only a file that is no database, or not the index's, is damaged. Whatever else failed (the file in use by
    // another program, rights, the disk) is the moment's: an index renamed aside then would take along what the
    // other program is writing into it.
    // The engine's codes: no database of ours (3343), no Index table (3078), a field missing (3061, 3070, 3265).
    const bool damaged = code == 3343 || code == 3078 || code == 3061 || code == 3070 || code == 3265;
    if (damaged)
        return ReplaceDamagedIndex(why);
    Close();
    CString line;
    line.Format(LvTranslate(u"Der Projektindex '%s' kann jetzt nicht benutzt werden: %s Die Dateien werden ohne ihn "
                            u"durchsucht."),
                m_strIndexPath, why);
    OutputLine(line);
    return false;
}

bool CProjectSearchIndex::ReplaceDamagedIndex(const CString& why)
{
    Close();
    // Kept beside under a name of its own, so nothing is lost that someone may want to look at.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const CString aside = m_strIndexPath + u".damaged-" + CString(stamp);
    std::error_code ec;
    std::filesystem::rename(FsPath(m_strIndexPath), FsPath(aside), ec);
    for (const char* side : {"-wal", "-shm"})
        std::filesystem::remove(FsPath(m_strIndexPath + CString(side)), ec);
    CString line;
    line.Format(LvTranslate(u"Der Projektindex '%s' war beschädigt (%s) und wird neu aufgebaut; die alte Datei "
                            u"liegt unter '%s'."),
                m_strIndexPath, why, aside);
    OutputLine(line);
    if (!CreateIndexDatabase()) {
        m_pIndexDB.reset();
        std::filesystem::remove(FsPath(m_strIndexPath), ec);
        return false;
    }
    return true;
}

int CProjectSearchIndex::CreateIndexDatabase()
{
    m_bWritable = true;
    try {
        m_pIndexDB = std::make_unique<CDaoDatabase>();
        m_pIndexDB->Create(m_strIndexPath, dbLangGeneral, dbVersion40);
        if (!m_pIndexDB->IsOpen())
            return 0;
        auto primary = [](CDaoTableDef& td, const char16_t* name, const char16_t* field) {
            CDaoIndexFieldInfo key;
            key.m_strName = field;
            CDaoIndexInfo pk;
            pk.m_strName = name;
            pk.m_pFieldInfos = &key;
            pk.m_nFields = 1;
            pk.m_bPrimary = pk.m_bUnique = TRUE;
            td.CreateIndex(pk);
        };
        auto text = [](CDaoTableDef& td, const char16_t* name, long size) {
            CDaoFieldInfo fi;
            fi.m_strName = name;
            fi.m_nType = size > 0 ? dbText : dbMemo;
            fi.m_lSize = size > 0 ? size : 0;
            fi.m_lAttributes = dbVariableField;
            fi.m_bAllowZeroLength = TRUE;
            fi.m_bRequired = FALSE;
            td.CreateField(fi);
        };
        CDaoTableDef version(m_pIndexDB.get());
        version.Create(u"Version");
        version.CreateField(u"VER_ID", dbLong, 4, dbAutoIncrField);
        text(version, u"VER_Creator", 20);
        text(version, u"VER_FileType", 20);
        text(version, u"VER_FileVersion", 10);
        primary(version, u"Version_PK", u"VER_ID");
        version.Append();
        CString sql;
        sql.Format(u"insert into Version (VER_Creator, VER_FileType, VER_FileVersion) values ('%s','%s','%s')",
                   CString(u"Zanvik LV"), CString(u"ProjectSearchIndex"), CString(u"1.0"));
        m_pIndexDB->Execute(sql, dbFailOnError);

        CDaoTableDef index(m_pIndexDB.get());
        index.Create(u"Index");
        index.CreateField(u"IND_ID", dbLong, 4, dbAutoIncrField);
        text(index, u"IND_FileName", 128);
        text(index, u"IND_Path", 255);
        text(index, u"IND_PRJ_Name", 100);
        text(index, u"IND_PRJ_ProjectNo", 25);
        index.CreateField(u"IND_PRJ_Date", dbDate, 8, dbFixedField);
        index.CreateField(u"IND_PRJ_Net", dbDouble, 8);
        text(index, u"IND_PRJ_Referee", 128);
        text(index, u"IND_PRJ_PreText", 0);
        text(index, u"IND_PRJ_PostText", 0);
        text(index, u"IND_PRJ_Contract", 0);
        index.CreateField(u"IND_PRJ_OfferNr", dbLong, 4);
        text(index, u"IND_PRJ_OfferNrPrefix", 16);
        index.CreateField(u"IND_ADR_CustNo", dbLong, 4);
        text(index, u"IND_ADR_SearchTerm", 100);
        text(index, u"IND_ADR_ZIP", 100);
        text(index, u"IND_ADR_City", 100);
        primary(index, u"Index_PK", u"IND_ID");
        index.Append();
        return 1;
    } catch (CDaoException* e) {
        CString text;
        text.Format(u"Descr: %s\nCode: %u", LvDaoText(e), static_cast<unsigned>(LvDaoCode(e)));
        e->Delete();
        LvReportText(kSource, __LINE__, text);
        try {
            if (m_pIndexDB && m_pIndexDB->IsOpen())
                m_pIndexDB->Close();
        } catch (CException* e2) {
            e2->Delete();
        }
        return 0;
    }
}

void CProjectSearchIndex::Close()
{
    if (!m_bOpen && !m_pIndexDB)
        return;
    try {
        if (m_pIndexDB && m_pIndexDB->IsOpen())
            m_pIndexDB->Close();
    } catch (CException* e) {
        e->Delete();
    }
    m_pIndexDB.reset();
    m_bOpen = 0;
    m_bWritable = false;
}

void CProjectSearchIndex::SetOrInsert(CDaoDatabase& db, const tSearchData& entry)
{
    CDaoQueryDef qd(&db);
    qd.Create(nullptr, u"PARAMETERS pFile Text(255), pPath Text(255); SELECT * FROM Index WHERE IND_FileName = "
                       u"pFile AND IND_Path = pPath");
    qd.SetParamValue(u"pFile", COleVariant(Cut(entry.FileName, 128)));
    qd.SetParamValue(u"pPath", COleVariant(Cut(entry.Path, 255)));
    CDaoRecordset rs(&db);
    rs.Open(&qd, dbOpenDynaset);
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetFieldValue(u"IND_FileName", COleVariant(Cut(entry.FileName, 128)));
        rs.SetFieldValue(u"IND_Path", COleVariant(Cut(entry.Path, 255)));
    } else {
        rs.Edit();
    }
    const CLvProject& p = entry.Project;
    rs.SetFieldValue(u"IND_PRJ_Name", TextOrEmpty(Cut(p.Name, 100)));
    rs.SetFieldValue(u"IND_PRJ_ProjectNo", TextOrEmpty(Cut(p.ProjectNo, 25)));
    if (p.Date.GetStatus() == COleDateTime::valid)
        rs.SetFieldValue(u"IND_PRJ_Date", COleVariant(p.Date));
    else
        rs.SetFieldValueNull(u"IND_PRJ_Date");
    rs.SetFieldValue(u"IND_PRJ_Net", COleVariant(p.Net));
    rs.SetFieldValue(u"IND_PRJ_Referee", TextOrEmpty(Cut(p.Referee, 128)));
    rs.SetFieldValue(u"IND_PRJ_PreText", TextOrEmpty(p.PreText));
    rs.SetFieldValue(u"IND_PRJ_PostText", TextOrEmpty(p.PostText));
    rs.SetFieldValue(u"IND_PRJ_Contract", TextOrEmpty(p.Contract));
    const COleVariant offerNr = ExtraValue(p, u"PRJ_OfferNr");
    if (LvVarIsNull(offerNr))
        rs.SetFieldValueNull(u"IND_PRJ_OfferNr");
    else
        rs.SetFieldValue(u"IND_PRJ_OfferNr", COleVariant(LvVarLong(offerNr)));
    rs.SetFieldValue(u"IND_PRJ_OfferNrPrefix", TextOrEmpty(Cut(LvVarText(ExtraValue(p, u"PRJ_OfferNrPrefix")), 16)));
    const CAdressExchange& adr = GetSearchAddress(entry);
    rs.SetFieldValue(u"IND_ADR_CustNo", COleVariant(LvTextToLong(adr.CustNo)));
    rs.SetFieldValue(u"IND_ADR_SearchTerm", TextOrEmpty(Cut(ClientWords(adr.SearchTerm, adr.Name, adr.Name2), 100)));
    rs.SetFieldValue(u"IND_ADR_ZIP", TextOrEmpty(Cut(adr.Zip, 100)));
    rs.SetFieldValue(u"IND_ADR_City", TextOrEmpty(Cut(adr.City, 100)));
    rs.Update();
    rs.Close();
}

int CProjectSearchIndex::UpdateEntry(const tSearchData& entry)
{
    if (!m_bOpen || !m_bWritable)
        Open();
    if (!m_bOpen)
        return 0;
    try {
        SetOrInsert(*m_pIndexDB, entry);
    } catch (CDaoException* e) {
        CString text;
        text.Format(u"Descr: %s\nCode: %u\nFile: %s", LvDaoText(e), static_cast<unsigned>(LvDaoCode(e)),
                    entry.FileName);
        e->Delete();
        LvReportText(kSource, __LINE__, text);
        return 0;
    }
    // During a search the index stays open for the next file; it is closed when the search ends.
    if (!IsRunning())
        Close();
    return 1;
}

int CProjectSearchIndex::UpdateFromDocument(CGpDocument* document)
{
    return UpdateFromPM(document ? dynamic_cast<CLVPersistanceManager*>(document->GetPM()) : nullptr);
}

void CProjectSearchIndex::SetIndexFolder(const CString& folder)
{
    if (m_bOpen)
        Close();
    m_strIndexFolder = folder;
}

int CProjectSearchIndex::UpdateFromPM(CLVPersistanceManager* pm)
{
    if (pm == nullptr || pm->IsTemporary())
        return 0;
    tSearchData entry;
    if (!pm->GetProjectExchange(entry.Project))
        return 0;
    CString folder = MapWindowsPath(pm->GetWorkDir());
    if (!folder.IsEmpty() && folder[0] != u'/') {
        folder.TrimLeft(u"./\\");
        CString base;
        ReadSettingsString(u"ProjektPath", base);
        folder = PathJoin(MapWindowsPath(base), folder);
    }
    entry.FileName = pm->GetFileName();
    entry.Path = NormalizeFolder(folder);
    return UpdateEntry(entry);
}

// ---- the criteria ----

void CProjectSearchIndex::BuildFilters()
{
    m_IndexFilter = Filter();
    m_ProjectFilter = Filter();
    m_AddressFilter = Filter();
    const tSearchData& c = m_Criteria;
    const CString folder = NormalizeFolder(c.Path);
    m_IndexFilter.Add(u"IND_FileName like pFile", u"pFile", COleVariant(u"*" + c.FileName + u"*"));
    // Every folder path ends without "/" in the index; the second form covers "/" itself and its subfolders.
    const CString sub = folder == u"/" ? CString(u"/*") : LikeLiteral(folder) + u"/*";
    m_IndexFilter.Add(u"(IND_Path like pDir OR IND_Path like pSub)", u"pDir", COleVariant(LikeLiteral(folder)));
    m_IndexFilter.params.emplace_back(u"pSub", COleVariant(m_nSubfolders ? sub : LikeLiteral(folder) + u"/"));
    const int scopeLength = m_IndexFilter.text.GetLength();

    auto both = [&](Filter& other, const CString& field, const CString& op, const CString& name,
                    const COleVariant& value) {
        m_IndexFilter.Add(u"IND_" + field + u" " + op + u" " + name, name, value);
        other.Add(field + u" " + op + u" " + name, name, value);
    };
    const CLvProject& p = c.Project;
    if (!p.Name.IsEmpty())
        both(m_ProjectFilter, u"PRJ_Name", u"like", u"pName", COleVariant(Contains(p.Name)));
    if (!p.ProjectNo.IsEmpty())
        both(m_ProjectFilter, u"PRJ_ProjectNo", u"like", u"pNo", COleVariant(Contains(p.ProjectNo)));
    if (!c.DateText.IsEmpty()) {
        double from = 0, to = 0;
        if (DateRange(c.DateText, from, to)) {
            both(m_ProjectFilter, u"PRJ_Date", u">=", u"pFrom", COleVariant(from));
            both(m_ProjectFilter, u"PRJ_Date", u"<", u"pTo", COleVariant(to));
        } else {
            // A date text that names no day, month or year matches nothing.
            m_IndexFilter.Add(u"1 = 0");
            m_ProjectFilter.Add(u"1 = 0");
        }
    }
    if (!c.NetText.IsEmpty()) {
        double net = 0;
        if (NetValue(c.NetText, net)) {
            both(m_ProjectFilter, u"PRJ_Net", u">=", u"pNet", COleVariant(net));
        } else {
            m_IndexFilter.Add(u"1 = 0");
            m_ProjectFilter.Add(u"1 = 0");
        }
    }
    if (!p.Referee.IsEmpty())
        both(m_ProjectFilter, u"PRJ_Referee", u"like", u"pRef", COleVariant(Contains(p.Referee)));
    if (!c.FullText.IsEmpty()) {
        const COleVariant v(Contains(c.FullText));
        m_IndexFilter.Add(u"(IND_PRJ_PreText like pFull OR IND_PRJ_PostText like pFull OR IND_PRJ_Contract like "
                          u"pFull)",
                          u"pFull", v);
        m_ProjectFilter.Add(u"(PRJ_PreText like pFull OR PRJ_PostText like pFull OR PRJ_Contract like pFull)",
                            u"pFull", v);
    }
    const CAdressExchange& a = GetSearchAddress(c);
    // Each word of the builder criterion is one the client holds: in the index its stored words, in an LV file
    // the entry's search term or a name line.
    const std::vector<CString> builderWords = CriterionWords(a.SearchTerm);
    for (size_t w = 0; w < builderWords.size(); ++w) {
        CString name;
        name.Format(u"pTerm%d", static_cast<int>(w));
        const COleVariant v(Contains(builderWords[w]));
        m_IndexFilter.Add(u"IND_ADR_SearchTerm like " + name, name, v);
        m_AddressFilter.Add(u"(ADR_SearchTerm like " + name + u" OR ADR_Name like " + name + u" OR ADR_Name2 like " +
                                name + u")",
                            name, v);
    }
    if (!a.City.IsEmpty())
        both(m_AddressFilter, u"ADR_City", u"like", u"pCity", COleVariant(Contains(a.City)));
    if (!a.Zip.IsEmpty())
        both(m_AddressFilter, u"ADR_ZIP", u"like", u"pZip", COleVariant(Contains(a.Zip)));
    if (!a.CustNo.IsEmpty())
        both(m_AddressFilter, u"ADR_CustNo", u"like", u"pCust", COleVariant(Contains(a.CustNo)));
    if (!c.OfferNrText.IsEmpty())
        both(m_ProjectFilter, u"PRJ_OfferNr", u"like", u"pOfferNr", COleVariant(Contains(c.OfferNrText)));
    if (!c.OfferNrPrefix.IsEmpty())
        both(m_ProjectFilter, u"PRJ_OfferNrPrefix", u"like", u"pPrefix", COleVariant(Contains(c.OfferNrPrefix)));
    // Without criteria the index query names every entry the walk can meet, as long as the pattern means to the
    // query what it means to the walk ("#" and "[" are no wildcards of the walk) and the folder is named.
    m_bScopeOnly = m_IndexFilter.text.GetLength() == scopeLength && !folder.IsEmpty() &&
                   c.FileName.FindOneOf(u"#[") < 0;
    for (Filter* f : {&m_IndexFilter, &m_ProjectFilter, &m_AddressFilter})
        if (f->text.GetLength() >= 5)
            f->text = f->text.Left(f->text.GetLength() - 5);
}

// ---- answering from the index ----

int CProjectSearchIndex::QueryIndex()
{
    BuildFilters();
    m_Known.clear();
    m_Listings.clear();
    if (!m_bOpen)
        return 0;
    // Results read before a failure stay; the slots made for the rest go.
    INT_PTR filled = m_Results.GetSize();
    try {
        std::vector<long> vanished;
        {
            // The fields a result shows, not the long texts the criteria may search.
            CString sql = u"SELECT IND_ID, IND_FileName, IND_Path, IND_PRJ_Name, IND_PRJ_ProjectNo, IND_PRJ_Date, "
                          u"IND_PRJ_Net, IND_PRJ_Referee, IND_PRJ_OfferNr, IND_PRJ_OfferNrPrefix, IND_ADR_CustNo, "
                          u"IND_ADR_SearchTerm, IND_ADR_ZIP, IND_ADR_City FROM Index";
            if (!m_IndexFilter.text.IsEmpty())
                sql += u" WHERE " + m_IndexFilter.text;
            CDaoQueryDef qd(m_pIndexDB.get());
            qd.Create(nullptr, WithParameters(m_IndexFilter, sql));
            BindAll(qd, m_IndexFilter);
            CDaoRecordset rs(m_pIndexDB.get());
            rs.Open(&qd, dbOpenSnapshot);
            enum { kPath, kFile, kId, kName, kNo, kNet, kDate, kRef, kOfferNr, kPrefix, kCust, kTerm, kCity, kZip };
            const FieldPositions f(rs, {u"IND_Path", u"IND_FileName", u"IND_ID", u"IND_PRJ_Name", u"IND_PRJ_ProjectNo",
                                        u"IND_PRJ_Net", u"IND_PRJ_Date", u"IND_PRJ_Referee", u"IND_PRJ_OfferNr",
                                        u"IND_PRJ_OfferNrPrefix", u"IND_ADR_CustNo", u"IND_ADR_SearchTerm",
                                        u"IND_ADR_City", u"IND_ADR_ZIP"});
            // First the files of the rows, and which of them are there; then a result for each of those.
            std::vector<IndexedFile> files;
            for (; !rs.IsEOF(); rs.MoveNext())
                files.push_back({LvVarText(f[kPath]), LvVarText(f[kFile]), LvVarLong(f[kId])});
            const std::size_t there = FindFilesThere(files, m_Listings);
            // Filled in place, in slots made at once for every file: a result is a whole project record, and a
            // copy of it (as a growing array makes) costs more than its fields.
            m_Results.SetSize(filled + static_cast<INT_PTR>(there));
            if (m_bScopeOnly)
                m_Known.reserve(there);
            KnownKeys keys;
            const int addressSlot = IsVersion(u"TormakViaLV") ? 4 : 1; // as GetSearchAddress
            if (!files.empty())
                rs.MoveFirst();
            for (IndexedFile& file : files) {
                if (!file.there) {
                    vanished.push_back(file.id);
                    rs.MoveNext();
                    continue;
                }
                if (m_bScopeOnly)
                    m_Known.insert(keys(file.path, file.name.str()));
                tSearchData& r = m_Results[filled++];
                r.FileName = std::move(file.name);
                r.Path = std::move(file.path);
                r.Project.Name = LvVarText(f[kName]);
                r.Project.ProjectNo = LvVarText(f[kNo]);
                r.Project.Net = LvVarDouble(f[kNet]);
                r.NetText = NetText(r.Project.Net);
                const COleVariant date = f[kDate];
                if (!LvVarIsNull(date)) {
                    r.Project.Date = COleDateTime(LvVarDouble(date));
                    r.DateText = DateText(r.Project.Date);
                } else {
                    r.Project.Date.SetStatus(COleDateTime::null);
                }
                r.Project.Referee = LvVarText(f[kRef]);
                const COleVariant offerNr = f[kOfferNr];
                if (!LvVarIsNull(offerNr)) {
                    r.Project.NamedValues.SetAt(u"PRJ_OfferNr", COleVariant(LvVarLong(offerNr)));
                    r.OfferNrText = LongText(LvVarLong(offerNr));
                }
                r.OfferNrPrefix = LvVarText(f[kPrefix]);
                r.Project.NamedValues.SetAt(u"PRJ_OfferNrPrefix", COleVariant(r.OfferNrPrefix));
                if (r.Project.Addresses.GetSize() <= addressSlot)
                    r.Project.Addresses.SetSize(addressSlot + 1);
                CAdressExchange& adr = r.Project.Addresses[addressSlot];
                adr.CustNo = LongText(LvVarLong(f[kCust]));
                adr.SearchTerm = LvVarText(f[kTerm]);
                adr.City = LvVarText(f[kCity]);
                adr.Zip = LvVarText(f[kZip]);
                rs.MoveNext();
            }
            rs.Close();
        }
        if (!vanished.empty()) {
            if (!m_bWritable)
                Open();
            // An index that could not be opened for writing again is answered as it stands: the walk examines
            // every file.
            if (!m_bOpen)
                return 1;
            CDaoQueryDef del(m_pIndexDB.get());
            del.Create(nullptr, u"PARAMETERS pId Long; DELETE FROM Index WHERE IND_ID = pId");
            for (long id : vanished) {
                del.SetParamValue(u"pId", COleVariant(id));
                del.Execute(dbFailOnError);
            }
        }
        // The files the walk need not examine again: the entries the query named when it had no criteria, else
        // every entry.
        if (m_bScopeOnly)
            return 1;
        CDaoRecordset all(m_pIndexDB.get());
        all.Open(dbOpenSnapshot, u"SELECT IND_FileName, IND_Path FROM Index", dbForwardOnly);
        KnownKeys keys;
        for (; !all.IsEOF(); all.MoveNext())
            m_Known.insert(keys(LvVarText(all.GetFieldValue(1)), LvVarText(all.GetFieldValue(0)).str()));
        all.Close();
        return 1;
    } catch (CDaoException* e) {
        if (m_Results.GetSize() > filled)
            m_Results.SetSize(filled);
        m_Known.clear();
        m_Listings.clear();
        // Told by the caller, which knows whether the index is damaged or only not usable now.
        m_nQueryError = LvDaoCode(e);
        m_strQueryError = LvDaoText(e);
        e->Delete();
        return 0;
    }
}

// ---- the search ----

int CProjectSearchIndex::IsRunning() const
{
    return m_pRun && m_pRun->running.load() ? 1 : 0;
}

void CProjectSearchIndex::Disable()
{
    if (m_pRun && m_pRun->running.exchange(0)) {
        m_pRun->messenger->Stop();
        Close();
    }
}

int CProjectSearchIndex::StartSearch()
{
    if (IsRunning())
        return 0;
    auto run = std::make_shared<Run>();
    m_pRun = run;
    m_Results.RemoveAll();
    m_Known.clear();
    m_Listings.clear();
    // The query only reads: a brief read, which leaves nothing beside the index; the walk opens it for writing
    // when it meets a file to enter.
    if (!m_bOpen)
        Open(true);
    if (m_bOpen) {
        // A damaged table shows at the first query: set it aside and answer from the walk.
        if (!QueryIndex() && TakeIndexFailure(m_nQueryError, m_strQueryError))
            m_bOpen = 1, QueryIndex();
    } else {
        BuildFilters();
    }
    if (m_bOpen)
        g_pMessenger->Send(m_hNotifyWnd, WM_PROJECTSEARCH_PROGRESS, 0, 0);
    // A brief read holds the index alone: it is not kept through the walk.
    if (m_bOpen && !m_bWritable)
        Close();
    run->subfolders = m_nSubfolders;
    run->wnd = m_hNotifyWnd;
    run->folder = NormalizeFolder(m_Criteria.Path);
    run->pattern = m_Criteria.FileName.IsEmpty() ? CString(u"*.zlv") : m_Criteria.FileName;
    // The walk takes the map over (the next query makes it anew): a copy of a path per file costs as much again.
    run->known = std::move(m_Known);
    m_Known.clear();
    run->listings = std::move(m_Listings);
    m_Listings.clear();
    run->messenger = g_pMessenger;
    auto* param = new std::shared_ptr<Run>(run);
    if (!run->messenger->Begin(&ProjectSearchThreadProc, param)) {
        delete param;
        run->running = 0;
    }
    if (!IsRunning())
        Close();
    return 1;
}

namespace {

void ScanFolder(CProjectSearchIndex::Run& run, const CString& folder)
{
    if (!run.running.load())
        return;
    // The listing the index query made of this folder, else one made now.
    CProjectSearchIndex::FolderListing listing;
    const CString prefix = PathJoin(folder, CString());
    const auto listed = run.listings.find(prefix.str());
    if (listed != run.listings.end()) {
        listing = std::move(listed->second);
        run.listings.erase(listed);
    } else {
        ListFolder(folder, listing);
    }
    std::vector<const std::u16string*> files;
    std::vector<CString> folders;
    const std::u16string pattern(run.pattern.GetString());
    for (const CProjectSearchIndex::FolderEntry& e : listing) {
        // Links are not followed: a link to a folder above would walk for ever, one elsewhere leaves the tree.
        // The kind of an entry comes with the listing where the file system tells it, else from one lstat.
        unsigned char type = e.type;
        if (type == DT_UNKNOWN) {
            struct stat sb;
            if (::lstat(PathJoin(folder.IsEmpty() ? CString(u".") : folder, CString(e.name)).ToUtf8().c_str(), &sb) != 0)
                continue;
            type = S_ISREG(sb.st_mode) ? DT_REG : S_ISDIR(sb.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG) {
            if (MatchesPattern(e.name, pattern))
                files.push_back(&e.name);
        } else if (type == DT_DIR) {
            folders.emplace_back(e.name);
        }
    }
    int examined = 0;
    bool matched = false;
    FolderJoin join;
    KnownKeys keys;
    for (const std::u16string* name : files) {
        if (!run.running.load())
            break;
        if (run.known.count(keys(folder, *name)))
            continue;
        const CString full = join(folder, CString(*name));
        if (run.messenger->Send(run.wnd, WM_PROJECTSEARCH_CHECKFILE, 0, reinterpret_cast<LPARAM>(full.GetString()))) {
            matched = true;
            if (examined > 0 && examined % 15 == 0)
                run.messenger->Post(run.wnd, WM_PROJECTSEARCH_PROGRESS);
        }
        ++examined;
    }
    if (matched)
        run.messenger->Post(run.wnd, WM_PROJECTSEARCH_PROGRESS);
    if (!run.running.load() || !run.subfolders)
        return;
    for (const CString& sub : folders) {
        if (!run.running.load())
            break;
        ScanFolder(run, PathJoin(folder, sub));
    }
}

} // namespace

UINT ProjectSearchThreadProc(LPVOID param)
{
    std::unique_ptr<std::shared_ptr<CProjectSearchIndex::Run>> holder(
        static_cast<std::shared_ptr<CProjectSearchIndex::Run>*>(param));
    CProjectSearchIndex::Run& run = **holder;
    ScanFolder(run, run.folder);
    run.running = 0;
    run.messenger->Send(run.wnd, WM_PROJECTSEARCH_PROGRESS, 0, 0);
    return 0;
}

// ---- examining one file ----

int CProjectSearchIndex::CheckFile(const CString& fullPath)
{
    if (!m_pFileDB)
        m_pFileDB = std::make_unique<CDaoDatabase>();
    int result = 0;
    try {
        if (m_pFileDB->IsOpen())
            m_pFileDB->Close();
        // Read only: the search never changes a file, and old Jet files open only so. A brief read that holds the
        // file alone: nothing is left beside it.
        m_pFileDB->Open(fullPath, TRUE, TRUE);
        tSearchData r;
        r.FileName = PathFileNameOf(fullPath);
        r.Path = NormalizeFolder(PathFolderOf(fullPath));
        CString addressKind = u"BH";
        {
            CString sql = u"SELECT * FROM Project";
            if (!m_ProjectFilter.text.IsEmpty())
                sql += u" WHERE " + m_ProjectFilter.text;
            CDaoQueryDef qd(m_pFileDB.get());
            qd.Create(nullptr, WithParameters(m_ProjectFilter, sql));
            BindAll(qd, m_ProjectFilter);
            CDaoRecordset rs(m_pFileDB.get());
            rs.Open(&qd, dbOpenSnapshot, dbForwardOnly);
            if (rs.IsEOF()) {
                rs.Close();
                m_pFileDB->Close();
                return 0;
            }
            CLvProject& p = r.Project;
            p.Name = LvVarText(rs.GetFieldValue(u"PRJ_Name"));
            p.Net = LvVarDouble(rs.GetFieldValue(u"PRJ_Net"));
            r.NetText.Format(u"%.2f", p.Net);
            p.Referee = LvVarText(rs.GetFieldValue(u"PRJ_Referee"));
            const COleVariant date = rs.GetFieldValue(u"PRJ_Date");
            if (LvVarIsNull(date)) {
                p.Date.SetStatus(COleDateTime::null);
            } else {
                p.Date = COleDateTime(LvVarDouble(date));
                r.DateText = DateText(p.Date);
            }
            p.ProjectNo = LvVarText(rs.GetFieldValue(u"PRJ_ProjectNo"));
            p.PreText = LvVarText(rs.GetFieldValue(u"PRJ_PreText"));
            p.PostText = LvVarText(rs.GetFieldValue(u"PRJ_PostText"));
            p.Contract = LvVarText(rs.GetFieldValue(u"PRJ_Contract"));
            if (IsVersion(u"TormakViaLV")) {
                try {
                    const COleVariant nr = rs.GetFieldValue(u"PRJ_OfferNr");
                    const COleVariant prefix = rs.GetFieldValue(u"PRJ_OfferNrPrefix");
                    p.NamedValues.SetAt(u"PRJ_OfferNr", nr);
                    p.NamedValues.SetAt(u"PRJ_OfferNrPrefix", prefix);
                    if (!LvVarIsNull(nr))
                        r.OfferNrText.Format(u"%ld", LvVarLong(nr));
                    r.OfferNrPrefix = LvVarText(prefix);
                    addressKind = u"FH";
                } catch (CDaoException* e) {
                    e->Delete(); // an older file without the offer number
                }
            }
            rs.Close();
        }
        bool addressRow = false;
        {
            CString sql = u"SELECT * FROM Address WHERE ADR_ID = '" + addressKind + u"'";
            if (!m_AddressFilter.text.IsEmpty())
                sql += u" AND " + m_AddressFilter.text;
            CDaoQueryDef qd(m_pFileDB.get());
            qd.Create(nullptr, WithParameters(m_AddressFilter, sql));
            BindAll(qd, m_AddressFilter);
            CDaoRecordset rs(m_pFileDB.get());
            rs.Open(&qd, dbOpenSnapshot, dbForwardOnly);
            if (!rs.IsEOF()) {
                addressRow = true;
                // The kind of the record's search address follows the edition; the kind read here may differ
                // for a file without offer numbers.
                const int slot = addressKind == u"FH" ? 4 : 1;
                if (r.Project.Addresses.GetSize() <= slot)
                    r.Project.Addresses.SetSize(slot + 1);
                CAdressExchange& adr = r.Project.Addresses[slot];
                adr.CustNo.Format(u"%ld", LvVarLong(rs.GetFieldValue(u"ADR_CustNo")));
                adr.SearchTerm = ClientWords(LvVarText(rs.GetFieldValue(u"ADR_SearchTerm")),
                                             LvVarText(rs.GetFieldValue(u"ADR_Name")),
                                             LvVarText(rs.GetFieldValue(u"ADR_Name2")));
                adr.City = LvVarText(rs.GetFieldValue(u"ADR_City"));
                adr.Zip = LvVarText(rs.GetFieldValue(u"ADR_ZIP"));
            }
            rs.Close();
        }
        if (addressRow || m_AddressFilter.text.IsEmpty()) {
            UpdateEntry(r);
            r.Project.PreText.Empty();
            r.Project.PostText.Empty();
            r.Project.Contract.Empty();
            r.Project.Cover.Empty();
            m_Results.Add(std::move(r));
            result = 1;
        }
        m_pFileDB->Close();
    } catch (CDaoException* e) {
        e->Delete();
        try {
            if (m_pFileDB->IsOpen())
                m_pFileDB->Close();
        } catch (CException* e2) {
            e2->Delete();
        }
        return 0;
    } catch (CException* e) {
        e->Delete();
        // The file is not held (alone) until the next one is examined.
        try {
            if (m_pFileDB->IsOpen())
                m_pFileDB->Close();
        } catch (CException* e2) {
            e2->Delete();
        }
        return 0;
    }
    return result;
}
