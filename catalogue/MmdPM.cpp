// The catalogue's persistence manager: manufacturers, search set, filters, cursor and the writing of articles.
#include "catalogue/MmdPM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_set>

#include <QString>

#include "afx/AfxGermanNumber.h"
#include "catalogue/KatText.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#include "material/store/MmdInterface.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

#include <unistd.h>

// Registers the manager for creation by its runtime class, with CPersistanceManager as its base
// class.
IMPLEMENT_DYNCREATE(CMmdPM, CPersistanceManager)

namespace {

// The old price values of four-value price tables were kept in DEM: converted at the fixed rate.
constexpr double kDemPerEuro = 1.95583;

// Handle 0 gives an empty text without asking the data set, and a handle without a name also gives
// an empty text.
CString NameOf(DWORD h)
{
    LPCTSTR name = h ? MmdGetHandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

// Reads field `field` of the record at `key` and index 0. A missing table or a zero key gives 0
// without a read, and callers take 0 as "none" (no rebate group, no goods group, no unit).
DWORD Word(MMDTABLE table, DWORD key, int field)
{
    DWORD value = 0;
    if (table != nullptr && key != 0)
        MmdGetValue(value, table, key, 0, field);
    return value;
}

// A letter folded as the case-blind comparison of texts folds it; ASCII directly, the rest through Qt.
std::u16string Folded(const CString& text)
{
    // ASCII capitals are lowered in place. Once any unit at 128 or above is seen, that work is
    // discarded and the whole original text is folded by Qt instead.
    std::u16string out = text.str();
    bool ascii = true;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        else if (c >= 128)
            ascii = false;
    }
    if (!ascii) {
        // Qt's case folding covers letters outside ASCII, so a non-ASCII letter and its other case
        // get the same key and sort together.
        const QString folded = QString::fromUtf16(text.str().data(), static_cast<qsizetype>(text.str().size())).toCaseFolded();
        out.assign(reinterpret_cast<const char16_t*>(folded.utf16()), static_cast<size_t>(folded.size()));
    }
    return out;
}

// Whether the text begins with the prefix regardless of case (each keystroke of a filter runs this over every
// article: no copies).
bool StartsNoCase(const CString& text, const CString& prefix)
{
    // An empty prefix matches every text, so an empty filter field lets every article through.
    const int n = prefix.GetLength();
    if (n == 0)
        return true;
    if (text.GetLength() < n)
        return false;
    const std::u16string& a = text.str();
    const std::u16string& b = prefix.str();
    for (int i = 0; i < n; ++i) {
        char16_t x = a[static_cast<size_t>(i)], y = b[static_cast<size_t>(i)];
        // Equal code units need no folding. This is the common case and costs no comparison beyond
        // it.
        if (x == y)
            continue;
        // A non-ASCII pair leaves the fast path: the first n letters are copied and compared
        // case-blind by the library.
        if (x >= 128 || y >= 128)
            return text.Left(n).CompareNoCase(prefix) == 0;
        // Example: "Rohr" against "RO": R equals R, then 'o' and 'O' both fold to 'o', so the
        // result is true.
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Sorts the items by a text field without regard to case, each text folded once.
template <typename Ptr, typename Field>
void SortByText(std::vector<Ptr>& items, Field field)
{
    // Each key pairs the folded text with the item's old index. The sort then moves only these
    // pairs, and each text is folded once rather than once per comparison.
    std::vector<std::pair<std::u16string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(Folded(field(*items[i])), i);
    // The comparison is by code unit, and it is stable, so texts equal after folding ("ABC",
    // "abc") keep their previous order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Ptr> sorted;
    sorted.reserve(items.size());
    // Items are moved out of the old vector by their saved index, and the old vector is then
    // replaced whole.
    for (const auto& k : keys)
        sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

CString Upper(CString s)
{
    // Works on a copy. The free-text filter uppercases both sides so that Find compares them
    // without regard to case.
    s.MakeUpper();
    return s;
}

} // namespace

// --- manager

CMmdPM::CMmdPM() = default;

// m_List holds raw pointers into m_All and is cleared before it. The data sets are saved and
// unlocked only after the lists are gone.
CMmdPM::~CMmdPM()
{
    m_List.clear();
    m_All.clear();
    m_Import.clear();
    // What was changed in the catalogues is written when they close.
    MmdSaveAndUnlockDataSets(1);
}

// Without a current manufacturer the bare table name is returned, with no prefix. Example: path id
// "ABC" gives "ABC\Preis".
CString CMmdPM::TablePath(const char16_t* table) const
{
    const CHersteller* h = Current();
    return h ? h->m_strPathID + u"\\" + table : CString(table);
}

// An id that is not in the list is used as the path prefix itself.
CString CMmdPM::PathOf(const CString& id, const char16_t* table) const
{
    const int i = FindHersteller(id);
    return (i >= 0 ? m_Hersteller[i].m_strPathID : id) + u"\\" + table;
}

namespace {
// Gives null when the table cannot be opened, so every caller treats a missing table as failure.
MMDTABLE OpenPath(const CString& path)
{
    MMDTABLE t = nullptr;
    return MmdOpenTable(t, nullptr, path) == MMD_OK ? t : nullptr;
}
} // namespace

// Clears the list, cursor, sort and current manufacturer, then reloads the manufacturers without a
// write test. Fee and other data come only from an initialised calculation module. The three
// reload flags make the lists that depend on them be read again.
int CMmdPM::Init(CGpDocument* doc)
{
    CPersistanceManager::Init(doc);
    m_List.clear();
    m_All.clear();
    m_lRow = -1;
    m_nSort = 0;
    m_nCurrent = -1;
    m_bSetBuilt = false;
    LoadHerstellerList(0);
    if (CzanKalk::IsInitialized()) {
        CzanKalk::getFeeData(m_Fee);
        CzanKalk::getOtherData(m_Other);
    }
    m_bReloadKart = m_bReloadLart = m_bReloadSart = true;
    return 1;
}

// Both arrays are emptied first, so with no initialised calculation module they stay empty rather
// than stale.
void CMmdPM::ReloadFeeData()
{
    m_Fee.RemoveAll();
    m_Other.RemoveAll();
    if (CzanKalk::IsInitialized()) {
        CzanKalk::getFeeData(m_Fee);
        CzanKalk::getOtherData(m_Other);
    }
    m_bReloadLart = m_bReloadSart = true;
}

// Null when no manufacturer is current (-1) or the index is past the list's end, for example after
// the list was reloaded.
const CHersteller* CMmdPM::Current() const
{
    return m_nCurrent >= 0 && m_nCurrent < m_Hersteller.GetSize() ? &m_Hersteller[m_nCurrent] : nullptr;
}

CString CMmdPM::CurrentId() const
{
    const CHersteller* h = Current();
    return h ? h->m_strID : CString();
}

// Gives 1 only when a manufacturer is current and its protection flag is 0.
int CMmdPM::IsWritable() const
{
    const CHersteller* h = Current();
    return h && !h->m_bProtected ? 1 : 0;
}

int CMmdPM::LoadHerstellerList(int writeTest)
{
    m_Hersteller.RemoveAll();
    m_loadedFrom.clear();
    m_bSetBuilt = false;
    const bool readOnly = CzanKatalog::IsReadOnly() != 0;
    // Sets are walked by index until the library returns 0. Each set handle goes into
    // m_loadedFrom, even when the set is skipped below, so DataSetsChanged can compare the full
    // sequence.
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            break;
        m_loadedFrom.push_back(set);
        MMDHANDLE current = 0;
        // The set is selected before its StringTable is opened by bare name below.
        MmdSelectDataSet(current, set);
        CHersteller h;
        MmdGetManufacturerName(h.m_strName, set);
        // A set without a manufacturer name is not listed.
        if (h.m_strName.IsEmpty())
            continue;
        MMDTABLE strings = nullptr;
        if (MmdOpenTable(strings, nullptr, u"StringTable") == MMD_OK && strings) {
            CString path;
            MmdGetTablePath(path, strings);
            // The path id is the table path up to the first backslash. Example: "ABC \StringTable"
            // gives path id "ABC " and, after trimming, id "ABC". The untrimmed path id builds
            // table paths.
            const int slash = path.Find(u'\\');
            h.m_strPathID = slash >= 0 ? path.Left(slash) : path;
            h.m_strID = h.m_strPathID;
            h.m_strID.Trim();
        }
        const CString file = MmdGetDataSetPath(nullptr, set);
        // With an extension filter, only sets whose file ends with it (case-blind) are listed. A
        // file name shorter than the filter never matches.
        if (!m_strExtFilter.IsEmpty()) {
            const int len = m_strExtFilter.GetLength();
            if (file.GetLength() < len || file.Right(len).CompareNoCase(m_strExtFilter) != 0)
                continue;
        }
        // A set starts protected. Only a TYPE string equal to USER (any case), outside a read-only
        // program and with a StringTable present, unprotects it.
        h.m_bProtected = 1;
        if (!readOnly && strings) {
            CString type;
            const MMDHANDLE key = MmdFindHandle(u"TYPE");
            if (key && MmdGetString(type, strings, key, 0, 0) == MMD_OK && type.CompareNoCase(u"USER") == 0)
                h.m_bProtected = 0;
        }
        // The write test runs only when writeTest is nonzero. A user set whose file this process
        // cannot write is reported and then listed as protected.
        if (writeTest && !readOnly && !h.m_bProtected && !file.IsEmpty() &&
            ::access(file.ToUtf8().c_str(), W_OK) != 0) {
            KatMessage(CString::Formatted(
                           KatTr(u"Das THB '%s' ist schreibgeschützt.\nVermutlich wird es durch einen anderen Benutzer "
                                 u"gepflegt.\nSollte dies nicht der Fall sein, können Sie den Schreibschutz an der "
                                 u"Datei\n'%s'\nentfernen."),
                           h.m_strName, file),
                       MB_OK | MB_ICONSTOP);
            h.m_bProtected = 1;
        }
        m_Hersteller.Add(h);
    }
    // The first listed manufacturer becomes current, or none when the list is empty. The return
    // value is the count.
    m_nCurrent = m_Hersteller.GetSize() > 0 ? 0 : -1;
    return static_cast<int>(m_Hersteller.GetSize());
}

// True when any set was added, removed or replaced since the last LoadHerstellerList. Example:
// with [A,B] recorded, [A,B,C] returns true at n=2, and [A] returns true after the loop because 1
// != 2.
bool CMmdPM::DataSetsChanged() const
{
    size_t n = 0;
    for (;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(static_cast<int>(n));
        if (set == 0)
            break;
        if (n >= m_loadedFrom.size() || m_loadedFrom[n] != set)
            return true;
    }
    return n != m_loadedFrom.size();
}

// Case-blind id match; the first match wins and -1 means unknown.
int CMmdPM::FindHersteller(const CString& id) const
{
    for (INT_PTR i = 0; i < m_Hersteller.GetSize(); ++i)
        if (m_Hersteller[i].m_strID.CompareNoCase(id) == 0)
            return static_cast<int>(i);
    return -1;
}

// A manufacturer whose HauptWarenGruppen table cannot be opened is not selected, and the current
// one stays. Moving to a different one marks the search set as needing a rebuild.
int CMmdPM::SelectHersteller(const CString& id)
{
    const int i = FindHersteller(id);
    if (i < 0)
        return 0;
    const CString path = m_Hersteller[i].m_strPathID + u"\\HauptWarenGruppen";
    if (!OpenPath(path))
        return 0;
    if (i != m_nCurrent)
        m_bSetBuilt = false;
    m_nCurrent = i;
    return 1;
}

int CMmdPM::SelectHerstellerByName(const CString& name)
{
    const CString id = IdOfName(name);
    return id.IsEmpty() ? 0 : SelectHersteller(id);
}

// The text is tried as an id first, then as a name. A match by name replaces the text with the id,
// so callers carry on with the id.
int CMmdPM::SelectHerstellerEither(CString& text)
{
    if (SelectHersteller(text))
        return 1;
    const CString id = IdOfName(text);
    if (id.IsEmpty() || !SelectHersteller(id))
        return 0;
    text = id;
    return 1;
}

CString CMmdPM::IdOfName(const CString& name) const
{
    for (INT_PTR i = 0; i < m_Hersteller.GetSize(); ++i)
        if (m_Hersteller[i].m_strName.CompareNoCase(name) == 0)
            return m_Hersteller[i].m_strID;
    return CString();
}

CString CMmdPM::NameOfId(const CString& id) const
{
    const int i = FindHersteller(id);
    return i >= 0 ? m_Hersteller[i].m_strName : CString();
}

// Walks the sets, comparing each trimmed set id case-blind. Gives empty text when the library does
// not know the id or no set matches.
CString CMmdPM::GetDataSetPath(const CString& id) const
{
    const int slot = MmdFindDataSetById(id);
    if (slot < 0)
        return CString();
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            return CString();
        CString setId;
        MmdGetDataSetId(setId, set);
        setId.Trim();
        if (setId.CompareNoCase(id) == 0)
            return MmdGetDataSetPath(nullptr, set);
    }
}

// An unchanged state returns 1 without writing. Otherwise TYPE is written as SYSTEM or USER, with
// the handle created if missing, and the in-memory flag changes only after that write succeeds.
int CMmdPM::SetProtected(const CString& id, int bProtected)
{
    const int i = FindHersteller(id);
    if (i < 0)
        return 0;
    if ((m_Hersteller[i].m_bProtected != 0) == (bProtected != 0))
        return 1;
    MMDTABLE strings = OpenPath(m_Hersteller[i].m_strPathID + u"\\StringTable");
    if (!strings)
        return 0;
    MMDHANDLE key = MmdFindHandle(u"TYPE");
    if (!key)
        key = MmdCreateHandle(u"TYPE");
    if (!key || MmdSetString(bProtected ? u"SYSTEM" : u"USER", strings, key, 0, 0) != MMD_OK)
        return 0;
    m_Hersteller[i].m_bProtected = bProtected ? 1 : 0;
    return 1;
}

// Removes the manufacturer from the list only; no data set is touched. The search set and cursor
// are cleared because they may have belonged to it, and the first remaining manufacturer becomes
// current.
void CMmdPM::DropHersteller(int index)
{
    if (index < 0 || index >= m_Hersteller.GetSize())
        return;
    m_Hersteller.RemoveAt(index);
    m_nCurrent = m_Hersteller.GetSize() > 0 ? 0 : -1;
    m_bSetBuilt = false;
    m_List.clear();
    m_All.clear();
    m_lRow = -1;
}

// --- rebate groups

int CMmdPM::GetRabattGruppen(const CString& id, CArray<CRabGruppe>& out, int sorted)
{
    // The output is emptied first, so a missing Rabattgruppen table leaves it empty and returns 0.
    out.RemoveAll();
    MMDTABLE groups = OpenPath(PathOf(id, u"Rabattgruppen"));
    if (!groups)
        return 0;
    // For each key: field 2 holds the name (the handle's name when it is absent), field 0 the
    // kind, and field 1 the value. Kind 1 marks a value that is already a multiplier.
    MMDPOSITION pos = MmdGetFirstKeyPosition(groups);
    while (pos) {
        const MMDHANDLE key = MmdGetNextKey(groups, pos);
        if (!key)
            continue;
        CRabGruppe g;
        g.m_nKey = static_cast<int>(key);
        if (MmdGetString(g.m_strName, groups, key, 0, 2) != MMD_OK)
            g.m_strName = NameOf(key);
        DWORD kind = 0;
        MmdGetValue(kind, groups, key, 0, 0);
        MmdGetFloat(g.m_dValue, groups, key, 0, 1);
        g.m_bMulti = kind == 1 ? 1 : 0;
        out.Add(g);
    }
    // Sorting is by name, case-blind and stable, so groups with equal names keep the table's
    // order.
    if (sorted) {
        std::vector<CRabGruppe> v(out.GetData(), out.GetData() + out.GetSize());
        std::stable_sort(v.begin(), v.end(),
                         [](const CRabGruppe& a, const CRabGruppe& b) { return a.m_strName.CompareNoCase(b.m_strName) < 0; });
        out.RemoveAll();
        for (const CRabGruppe& g : v)
            out.Add(g);
    }
    return static_cast<int>(out.GetSize());
}

double CMmdPM::GetRabattFactor(DWORD key)
{
    // A missing table gives 0, not a neutral 1.
    MMDTABLE groups = OpenPath(TablePath(u"Rabattgruppen"));
    if (!groups)
        return 0;
    DWORD kind = 1;
    double value = 1;
    MmdGetValue(kind, groups, key, 0, 0);
    MmdGetFloat(value, groups, key, 0, 1);
    // Kind 1 stores the factor itself. Any other kind stores a rebate that CzanKalk::rebateToMulti
    // turns into a factor.
    return kind == 1 ? value : CzanKalk::rebateToMulti(value);
}

// --- articles

namespace {

// A price as the data set keeps it (single precision) with the value it was filed with: the nearest cent where
// that cent is what was stored (12.80, not 12.8000002; 123456.78, not 123456.8), else the shortest decimal that
// gives the stored value back (a price filed with tenths of a cent keeps them).
double PriceOfStoredFloat(double stored)
{
    // Example: 12.8 is held as 12.8000002; rounded to cents it gives 12.80, which is the same
    // float, so 12.80 is returned. 1.234 rounds to 1.23, a different float, so the loop below
    // returns 1.234.
    const float single = static_cast<float>(stored);
    const double cents = std::round(static_cast<double>(single) * 100.0) / 100.0;
    if (static_cast<float>(cents) == single)
        return cents;
    char buf[32] = {0};
    // Seven significant digits round-trip most floats, and nine always do, so the loop ends with a
    // text that gives the float back.
    for (int digits = 7; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(single));
        if (std::strtof(buf, nullptr) == single)
            break;
    }
    return std::strtod(buf, nullptr);
}

// Names a price that the data set cannot keep to the cent (single precision holds 7 digits: 1234567,89 is kept as
// 1234567,88); the price is stored all the same, as the DATANORM import stores it.
void NameUnkeptPrice(double price)
{
    // Compares in whole cents. 1234567.89 gives 123456789 cents but is kept as 123456788, so the
    // warning is shown; a price kept to the cent returns silently.
    const double kept = PriceOfStoredFloat(price);
    if (std::llround(kept * 100.0) == std::llround(price * 100.0))
        return;
    KatMessage(CString::Formatted(KatTr(u"Der Preis %s wird als %s gespeichert (das Texthandbuch hält Preise mit 7 "
                                        u"Stellen)."),
                                  AfxFormatGermanNumber(price, 2), AfxFormatGermanNumber(kept, 2)),
               MB_OK | MB_ICONWARNING);
}

// The list price of an article as stored (not yet per unit).
double StoredPrice(MMDTABLE prices, int valueSize, DWORD key)
{
    // A missing table gives 0.
    double price = 0;
    if (!prices)
        return 0;
    // In four-value tables index 2 holds the euro price. When it is 0, the value at index 0 is in
    // DEM and is converted only if that read succeeds. Example: 19.5583 gives 10.00.
    if (valueSize == 4) {
        MmdGetFloat(price, prices, key, 2, 0);
        if (price == 0 && MmdGetFloat(price, prices, key, 0, 0) == MMD_OK)
            price /= kDemPerEuro;
    } else {
        // Other tables try index 1 first and fall back to index 0 when it is 0.
        MmdGetFloat(price, prices, key, 1, 0);
        if (price == 0)
            MmdGetFloat(price, prices, key, 0, 0);
    }
    return PriceOfStoredFloat(price);
}

} // namespace

int CMmdPM::FillItem(CItemWork& item, bool reread)
{
    DWORD key = static_cast<DWORD>(item.ArticleHandle);
    MMDTABLE info1 = nullptr;
    // Without a handle, the article is found by producer and number. The item is reset but keeps
    // those two, the manufacturer is selected, and the number's handle is looked up in
    // ArtikelInfo1.
    if (key == 0) {
        const CString id = item.Producer;
        const CString number = item.ItemNo;
        item.Reset(1);
        item.Producer = id;
        item.ItemNo = number;
        if (number.IsEmpty() || !SelectHersteller(id))
            return 0;
        info1 = OpenPath(TablePath(u"ArtikelInfo1"));
        key = info1 ? MmdFindHandle(number) : 0;
        // A name of the data set that is no article (a unit, a group) is not taken for one.
        if (key && MmdFindKey(info1, key) != MMD_OK && !MmdHasShortText(key))
            key = 0;
    } else if (reread) {
        // With a handle and reread, the manufacturer of the handle's data set becomes current, so
        // the table paths below refer to it.
        CString name;
        MmdGetManufacturerName(name, MmdGetDataSetOfHandle(key));
        SelectHerstellerByName(name);
    }
    // Nothing found leaves a reset item and returns 0.
    if (key == 0) {
        item.Reset(1);
        return 0;
    }
    // In the handle case ArtikelInfo1 has not been opened yet.
    if (!info1)
        info1 = OpenPath(TablePath(u"ArtikelInfo1"));
    item.ArticleHandle = static_cast<LONG>(key);
    // A number or producer the caller set is kept; only empty ones are taken from the handle and
    // the current manufacturer.
    if (item.ItemNo.IsEmpty())
        item.ItemNo = NameOf(key);
    if (item.Producer.IsEmpty())
        item.Producer = CurrentId();
    MmdGetShortText(item.Description, key);
    MmdGetArticleText(item.LongText, key);
    // Rebate group and goods group with their texts.
    if (const DWORD rebate = Word(info1, key, 3)) {
        MMDTABLE groups = OpenPath(TablePath(u"Rabattgruppen"));
        if (!groups || MmdGetString(item.RebateGroup, groups, rebate, 0, 2) != MMD_OK)
            item.RebateGroup = NameOf(rebate);
        item.RebateGroupId = static_cast<LONG>(rebate);
    }
    if (MMDTABLE info2 = OpenPath(TablePath(u"ArtikelInfo2"))) {
        // Field 1 of ArtikelInfo2 is the goods group.
        if (const DWORD group = Word(info2, key, 1)) {
            item.ItemGroup = MmdGetGoodsGroupText(group);
            item.ProductGroupId = static_cast<LONG>(group);
        }
    }
    item.Unit = info1 ? NameOf(Word(info1, key, 2)) : CString();
    if (MMDTABLE times = OpenPath(TablePath(u"MontageZeit"))) {
        double t = 0;
        MmdGetFloat(t, times, key, 0, 0);
        // The stored work time is converted to external labour units.
        item.Time = CzanKalk::toExternLohnEinheiten(t);
    }
    // Field 1 is the price unit. Example: 250.00 stored for unit 100 gives 2.50 per piece; unit 0
    // or 1 leaves the price as it is.
    const double priceUnit = static_cast<double>(Word(info1, key, 1));
    item.Factor1 = priceUnit;
    item.Factor2 = static_cast<double>(Word(info1, key, 5));
    item.SearchTerm = NameOf(Word(info1, key, 6));
    item.CostType = NameOf(Word(info1, key, 7));
    MMDTABLE prices = OpenPath(TablePath(u"Preis"));
    double price = StoredPrice(prices, prices ? MmdGetValueSize(prices) : 0, key);
    if (priceUnit > 1)
        price /= priceUnit;
    item.ListEP = price;
    item.EP = price;
    // The calculation data is filled after the catalogue fields. A rebate group then sets the
    // purchase factor and the material price: factor 0.6 and list price 2.50 give 1.50.
    item.Reset(0);
    CzanKalk::getItemData(item);
    if (item.RebateGroupId != 0) {
        const double factor = GetRabattFactor(static_cast<DWORD>(item.RebateGroupId));
        item.EkRebate = factor;
        item.Material = factor * item.ListEP;
    }
    return 1;
}

void CMmdPM::FillKeepingOwn(CItemWork& lv)
{
    // A fresh item is filled from the catalogue by the LV item's handle, number and producer. The
    // fields the LV item set itself are then laid over it, and the result replaces lv.
    CItemWork cat;
    cat.ArticleHandle = lv.ArticleHandle;
    cat.ItemNo = lv.ItemNo;
    cat.Producer = lv.Producer;
    cat.TextChoice = lv.TextChoice;
    // An item the catalogue does not hold keeps all it carries: its prices are not dropped for want of an article.
    if (!FillItem(cat, true))
        return;
    // Filling starts from a reset item: the text kind asked for is the LV item's.
    cat.TextChoice = lv.TextChoice;
    // The long kind takes the long text as description. The short kind keeps the short text. No
    // kind with a long text present switches to the long kind.
    if (cat.TextChoice == CItemWork::TT_LONG) {
        cat.Description = cat.LongText;
        cat.TextType = GetTextTypeAbbr(CItemWork::TT_LONG);
    } else if (cat.TextChoice == CItemWork::TT_SHORT) {
        cat.TextType = GetTextTypeAbbr(CItemWork::TT_SHORT);
    } else if (!cat.LongText.IsEmpty()) {
        cat.TextChoice = CItemWork::TT_LONG;
        cat.Description = cat.LongText;
        cat.TextType = GetTextTypeAbbr(CItemWork::TT_LONG);
    }
    // Only non-empty LV texts overwrite, so an empty LV field takes the catalogue's value. Time
    // and price overwrite only when positive.
    auto own = [](CString& to, const CString& from) {
        if (!from.IsEmpty())
            to = from;
    };
    own(cat.Description, lv.Description);
    own(cat.Producer, lv.Producer);
    own(cat.Unit, lv.Unit);
    if (lv.Time > 0)
        cat.Time = lv.Time;
    if (lv.EP > 0)
        cat.EP = lv.EP;
    own(cat.ItemGroup, lv.ItemGroup);
    own(cat.CostType, lv.CostType);
    own(cat.SearchTerm, lv.SearchTerm);
    own(cat.RebateGroup, lv.RebateGroup);
    // The quantity is always the LV item's, even when it is 0.
    cat.Quantity = lv.Quantity;
    // Its place in the LV (kind, number, parent, order) and its bidders' offers stay the item's own.
    cat.Action = lv.Action;
    cat.Position = lv.Position;
    cat.OverPositionId = lv.OverPositionId;
    cat.Order = lv.Order;
    cat.Parent = lv.Parent;
    cat.Offers = lv.Offers;
    cat.Offered = lv.Offered;
    lv = cat;
}

int CMmdPM::WritePrice(const CString& idText, const CString& articleNumber, double price)
{
    // The id text may be an id or a name. A number without a handle, or a handle that is neither
    // an ArtikelInfo1 key nor has a short text, fails with 0.
    CString id = idText;
    if (id.IsEmpty() || articleNumber.IsEmpty() || !SelectHerstellerEither(id))
        return 0;
    MMDTABLE prices = OpenPath(TablePath(u"Preis"));
    if (!prices)
        return 0;
    const MMDHANDLE key = MmdFindHandle(articleNumber);
    MMDTABLE info1 = OpenPath(TablePath(u"ArtikelInfo1"));
    if (!key || !info1 || (MmdFindKey(info1, key) != MMD_OK && !MmdHasShortText(key)))
        return 0;
    // Kept per price unit, as it is read.
    const double priceUnit = static_cast<double>(Word(info1, key, 1));
    // The price is stored per price unit, the reverse of FillItem. Example: 2.50 per piece with
    // unit 100 is stored as 250.00.
    const double stored = priceUnit > 1 ? price * priceUnit : price;
    NameUnkeptPrice(stored);
    // Four-value tables take the price at index 2, where StoredPrice reads it first; other tables
    // take it at index 0.
    const int index = MmdGetValueSize(prices) == 4 ? 2 : 0;
    return MmdSetFloat(stored, prices, key, index, 0) == MMD_OK ? 1 : 0;
}

int CMmdPM::CreateArticle(const CItemWork& item)
{
    CString id = item.Producer;
    // Needs a number, a producer (id or name) and a goods group. An existing handle for the number
    // is reused, otherwise one is created.
    if (item.ItemNo.IsEmpty() || id.IsEmpty() || item.ProductGroupId == 0 || !SelectHerstellerEither(id))
        return 0;
    MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
    MMDTABLE info1 = OpenPath(TablePath(u"ArtikelInfo1"));
    MMDTABLE info2 = OpenPath(TablePath(u"ArtikelInfo2"));
    if (!main || !info1 || !info2)
        return 0;
    const MMDHANDLE key = MmdFindHandle(item.ItemNo) ? MmdFindHandle(item.ItemNo) : MmdCreateHandle(item.ItemNo);
    MMDTABLE group = nullptr;
    MmdOpenTable(group, main, NameOf(static_cast<DWORD>(item.ProductGroupId)));
    // The key joins the goods group's sub-table under HauptWarenGruppen, and the group is then
    // recorded in field 1 of ArtikelInfo2. The article is not created when either step fails.
    if (!key || !group || MmdAddKey(group, key) != MMD_OK)
        return 0;
    if (MmdSetValue(static_cast<DWORD>(item.ProductGroupId), info2, key, 0, 1) != MMD_OK)
        return 0;
    MmdSetShortText(item.Description, key);
    MmdSetTotalText(item.LongText, key);
    const CString number = item.ItemNo;
    if (MMDTABLE prices = OpenPath(TablePath(u"Preis"))) {
        // ListEP is preferred and EP is used when the list price is 0. The price is stored as
        // given, without the price unit.
        const double price = item.ListEP != 0 ? item.ListEP : item.EP;
        NameUnkeptPrice(price);
        MmdSetFloat(price, prices, key, MmdGetValueSize(prices) == 4 ? 2 : 0, 0);
    }
    // Gives the handle of the trimmed text, created if it is new. Empty text gives 0, which leaves
    // the field without a reference.
    auto textKey = [](const CString& text) -> DWORD {
        CString t = text;
        t.Trim();
        if (t.IsEmpty())
            return 0;
        const MMDHANDLE known = MmdFindHandle(t);
        return known ? known : MmdCreateHandle(t);
    };
    MmdSetValue(textKey(item.Unit), info1, key, 0, 2);
    MmdSetValue(textKey(item.SearchTerm), info1, key, 0, 6);
    MmdSetValue(textKey(item.CostType), info1, key, 0, 7);
    MmdSetValue(static_cast<DWORD>(item.RebateGroupId), info1, key, 0, 3);
    if (MMDTABLE times = OpenPath(TablePath(u"MontageZeit")))
        MmdSetFloat(CzanKalk::toInternLohnEinheiten(item.Time), times, key, 0, 0);
    // The new article joins the lists when its manufacturer's set is built.
    if (m_bSetBuilt && m_strSetId.CompareNoCase(CurrentId()) == 0) {
        auto made = std::make_unique<CItemWork>();
        made->ArticleHandle = static_cast<LONG>(key);
        made->Producer = CurrentId();
        made->ItemNo = number;
        FillItem(*made, false);
        CItemWork* raw = made.get();
        m_All.push_back(std::move(made));
        m_List.push_back(raw);
        // An unsorted list (order 0) is sorted by number. The cursor is then set to the new
        // article's row.
        const int order = m_nSort;
        Sort(order == 0 ? 1 : order, true);
        for (size_t i = 0; i < m_List.size(); ++i)
            if (m_List[i] == raw)
                m_lRow = static_cast<long>(i);
    }
    return 1;
}

DWORD CMmdPM::CreateGoodsGroup(const CString& text)
{
    MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
    MMDTABLE strings = OpenPath(TablePath(u"StringTable"));
    if (!main || !strings)
        return 0;
    // Seeded once per process, on the first group created.
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        seeded = true;
    }
    CString name;
    // Random names are drawn until one has no handle yet, so a new group never takes over an
    // existing name.
    do
        name.Format(u"HWG_%d", std::rand());
    while (MmdFindHandle(name) != 0);
    MMDTABLE sub = MmdCreateTable(main, name, 1, 1);
    const MMDHANDLE key = MmdCreateHandle(name);
    if (!sub || !key || MmdSetString(text, strings, key, 0, 0) != MMD_OK)
        return 0;
    // The goods-group lists are read again. The return value is the group's handle, or 0 on
    // failure.
    m_bReloadWrgrp = true;
    return key;
}

int CMmdPM::DeleteArticle(DWORD key)
{
    // The key is deleted in the data set first, and the lists change only after that succeeds.
    if (!key || MmdDeleteKey(key) != MMD_OK)
        return 0;
    for (size_t i = 0; i < m_List.size(); ++i)
        if (static_cast<DWORD>(m_List[i]->ArticleHandle) == key) {
            // m_List is updated before m_All frees the item, so it never keeps a freed pointer.
            // The cursor is clamped to the last row, or -1 when the list is empty.
            m_List.erase(m_List.begin() + static_cast<long>(i));
            if (m_lRow >= static_cast<long>(m_List.size()))
                m_lRow = static_cast<long>(m_List.size()) - 1;
            break;
        }
    m_All.erase(std::remove_if(m_All.begin(), m_All.end(),
                               [key](const std::unique_ptr<CItemWork>& a) {
                                   return static_cast<DWORD>(a->ArticleHandle) == key;
                               }),
                m_All.end());
    return 1;
}

int CMmdPM::DeleteGoodsGroup(DWORD key)
{
    MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
    MMDTABLE sub = nullptr;
    if (!main || MmdOpenTable(sub, main, NameOf(key)) != MMD_OK || !sub)
        return 0;
    // Keys are collected first, so the walk over the sub-table ends before any key is deleted. The
    // table itself goes last.
    std::vector<MMDHANDLE> keys;
    MMDPOSITION pos = MmdGetFirstKeyPosition(sub);
    while (pos)
        if (const MMDHANDLE k = MmdGetNextKey(sub, pos))
            keys.push_back(k);
    for (const MMDHANDLE k : keys)
        DeleteArticle(k);
    return MmdDeleteTable(sub) == MMD_OK ? 1 : 0;
}

CGpContext CMmdPM::ArticleContext(DWORD key)
{
    // T=0 is always present. H, W and A are added only when key, current manufacturer and goods
    // group are all present, with W and A written as decimal numbers.
    CGpContext ctx;
    ctx.Add(u"T", u"0");
    MMDTABLE info2 = OpenPath(TablePath(u"ArtikelInfo2"));
    const DWORD group = Word(info2, key, 1);
    if (!key || CurrentId().IsEmpty() || !group)
        return ctx;
    ctx.Add(u"H", CurrentId());
    ctx.Add(u"W", CString::Formatted(u"%ld", static_cast<long>(group)));
    ctx.Add(u"A", CString::Formatted(u"%ld", static_cast<long>(key)));
    return ctx;
}

void CMmdPM::GoodsGroups(CArray<DWORD>& ids, CStringArray& texts)
{
    ids.RemoveAll();
    texts.RemoveAll();
    MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
    if (!main)
        return;
    std::vector<std::pair<CString, DWORD>> rows;
    // Each sub-table of HauptWarenGruppen is one goods group. The groups are sorted stably by
    // text, case-blind, and ids and texts come out as parallel arrays.
    MMDPOSITION pos = MmdGetTableListHead(main);
    while (pos) {
        MMDTABLE sub = MmdGetNextTableAt(main, pos);
        if (!sub)
            continue;
        const DWORD key = MmdFindHandle(MmdGetTableName(sub));
        rows.emplace_back(MmdGetGoodsGroupText(key), key);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.CompareNoCase(b.first) < 0; });
    for (const auto& r : rows) {
        ids.Add(r.second);
        texts.Add(r.first);
    }
}

// --- search set, filter, sort

bool CMmdPM::BuildSearchSet(const CString& idText, bool force)
{
    // A set built for the same id, which is also still current, is kept; force always rebuilds.
    if (!force && m_bSetBuilt && !idText.IsEmpty() && idText.CompareNoCase(m_strSetId) == 0 &&
        idText.CompareNoCase(CurrentId()) == 0)
        return true;
    if (m_Hersteller.GetSize() == 0) {
        KatMessage(u"Es sind keine Texthandbücher hinterlegt.", MB_OK | MB_ICONSTOP);
        return false;
    }
    // An empty or unknown id falls back to the first manufacturer.
    if (idText.IsEmpty() || !SelectHersteller(idText))
        if (!SelectHersteller(m_Hersteller[0].m_strID))
            return false;
    m_List.clear();
    // The items of the last set are used again: their texts keep their room, so a new set costs no allocation
    // per article where the last one had as many.
    std::vector<std::unique_ptr<CItemWork>> spare = std::move(m_All);
    m_All.clear();
    size_t reused = 0;
    m_lRow = -1;
    m_bSetBuilt = false;
    MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
    MMDTABLE strings = OpenPath(TablePath(u"StringTable"));
    MMDTABLE prices = OpenPath(TablePath(u"Preis"));
    MMDTABLE info1 = OpenPath(TablePath(u"ArtikelInfo1"));
    // On a missing table m_All stays empty and m_bSetBuilt stays false, and the spare items are
    // freed on return.
    if (!main || !strings || !prices || !info1)
        return false;
    const int valueSize = MmdGetValueSize(prices);
    // An article filed in several goods groups is listed once, under the first group walked. At
    // least 5003 buckets are reserved to cut rehashing.
    std::unordered_set<DWORD> seen;
    const size_t expected = static_cast<size_t>(std::max(0, MmdGetCount(info1, 0)));
    seen.reserve(std::max<size_t>(5003, expected));
    m_All.reserve(expected);
    MMDPOSITION pos = MmdGetTableListHead(main);
    while (pos) {
        MMDTABLE sub = MmdGetNextTableAt(main, pos);
        if (!sub)
            continue;
        const DWORD groupKey = MmdFindHandle(MmdGetTableName(sub));
        const CString text = MmdGetGoodsGroupText(groupKey);
        MMDPOSITION kpos = MmdGetFirstKeyPosition(sub);
        while (kpos) {
            const MMDHANDLE key = MmdGetNextKey(sub, kpos);
            if (!key || !seen.insert(key).second)
                continue;
            std::unique_ptr<CItemWork> item;
            if (reused < spare.size()) {
                item = std::move(spare[reused++]);
                item->Reset(1);
            } else {
                item = std::make_unique<CItemWork>();
            }
            item->ArticleHandle = static_cast<LONG>(key);
            item->ProductGroupId = static_cast<LONG>(groupKey);
            item->ItemGroup = text;
            item->ItemNo = NameOf(key);
            item->Producer = CurrentId();
            item->ListEP = StoredPrice(prices, valueSize, key);
            MmdGetShortText(item->Description, key);
            item->CostType = NameOf(Word(info1, key, 7));
            m_List.push_back(item.get());
            m_All.push_back(std::move(item));
        }
    }
    // Articles filed in no goods group (a DATANORM record without a main group) are the manufacturer's all the
    // same: they come under a group of their own.
    if (seen.size() < expected) {
        const CString noGroup = NoGroupText();
        MMDPOSITION apos = MmdGetFirstKeyPosition(info1);
        while (apos) {
            const MMDHANDLE key = MmdGetNextKey(info1, apos);
            if (!key || !seen.insert(key).second)
                continue;
            std::unique_ptr<CItemWork> item;
            if (reused < spare.size()) {
                item = std::move(spare[reused++]);
                item->Reset(1);
            } else {
                item = std::make_unique<CItemWork>();
            }
            item->ArticleHandle = static_cast<LONG>(key);
            item->ProductGroupId = 0;
            item->ItemGroup = noGroup;
            item->ItemNo = NameOf(key);
            item->Producer = CurrentId();
            item->ListEP = StoredPrice(prices, valueSize, key);
            MmdGetShortText(item->Description, key);
            item->CostType = NameOf(Word(info1, key, 7));
            m_All.push_back(std::move(item));
        }
    }
    // Sorted by article number. m_List is then rebuilt from m_All, so it holds every article, the
    // ungrouped ones too, in that order, and sort order 1 is recorded.
    SortByText(m_All, [](const CItemWork& a) -> const CString& { return a.ItemNo; });
    m_List.clear();
    m_List.reserve(m_All.size());
    for (auto& a : m_All)
        m_List.push_back(a.get());
    m_nSort = 1;
    m_strSetId = CurrentId();
    m_bSetBuilt = true;
    return true;
}

CString CMmdPM::NoGroupText()
{
    // One text serves as the group of ungrouped articles and as what the list shows for them.
    return KatTr(u"(ohne Warengruppe)");
}

bool CMmdPM::Passes(CItemWork& item, const CMmdFilter& f)
{
    // NoGroup keeps only articles without a group. The four prefix fields must all match.
    if (f.NoGroup && item.ProductGroupId != 0)
        return false;
    if (!StartsNoCase(item.ItemNo, f.ArtNo) || !StartsNoCase(item.Description, f.ShortText) ||
        !StartsNoCase(item.ItemGroup, f.Group) || !StartsNoCase(item.CostType, f.CalcGroup))
        return false;
    if (f.Free.IsEmpty())
        return true;
    // Free text is a substring sought uppercase in the short text, then in the full article text
    // (read only when the short text misses), then in the group text.
    const CString free = Upper(f.Free);
    if (Upper(item.Description).Find(free) >= 0)
        return true;
    CString full;
    MmdGetArticleText(full, static_cast<DWORD>(item.ArticleHandle));
    if (Upper(full).Find(free) >= 0)
        return true;
    return Upper(item.ItemGroup).Find(free) >= 0;
}

void CMmdPM::ApplyFilter(const CMmdFilter& filter)
{
    // m_List is rebuilt in m_All's order and re-sorted by the current order. A cursor past the end
    // moves to the first row, or to -1 when nothing passes.
    m_List.clear();
    for (auto& a : m_All)
        if (Passes(*a, filter))
            m_List.push_back(a.get());
    if (m_lRow >= static_cast<long>(m_List.size()))
        m_lRow = m_List.empty() ? -1 : 0;
    Sort(m_nSort, true);
}

void CMmdPM::Sort(int order, bool force)
{
    if (order == m_nSort && !force)
        return;
    // Orders 1 to 5 sort by number, list price (ascending), short text, group and cost type. Any
    // other order leaves both the list and m_nSort unchanged.
    switch (order) {
    case 1:
        SortByText(m_List, [](const CItemWork& a) -> const CString& { return a.ItemNo; });
        break;
    case 2:
        std::stable_sort(m_List.begin(), m_List.end(),
                         [](const CItemWork* a, const CItemWork* b) { return a->ListEP < b->ListEP; });
        break;
    case 3:
        SortByText(m_List, [](const CItemWork& a) -> const CString& { return a.Description; });
        break;
    case 4:
        SortByText(m_List, [](const CItemWork& a) -> const CString& { return a.ItemGroup; });
        break;
    case 5:
        SortByText(m_List, [](const CItemWork& a) -> const CString& { return a.CostType; });
        break;
    default:
        return;
    }
    m_nSort = order;
}

CItemWork* CMmdPM::CurrentArticle()
{
    // Null when no row is chosen or the cursor is past the end of the filtered list.
    return m_lRow >= 0 && m_lRow < static_cast<long>(m_List.size()) ? m_List[static_cast<size_t>(m_lRow)] : nullptr;
}

void CMmdPM::DeliverResult(int mode)
{
    if (!m_pTarget)
        return;
    // Each delivered item is refilled from the catalogue with reread and keeps the quantity marked
    // in the list.
    auto hand = [this](CItemWork& src) {
        CItemWork out;
        out.ArticleHandle = src.ArticleHandle;
        out.Producer = src.Producer;
        out.ItemNo = src.ItemNo;
        FillItem(out, true);
        out.Quantity = src.Quantity;
        return out;
    };
    // Mode 0 hands over each article with a quantity and a text kind, then clears both, so a
    // second call does not hand it over again.
    if (mode == 0) {
        for (auto& a : m_All) {
            if (a->Quantity == 0 || a->TextChoice == CItemWork::TT_NONE)
                continue;
            CItemWork out = hand(*a);
            out.Offered = 1;
            out.TextChoice = a->TextChoice;
            out.TextType = GetTextTypeAbbr(a->TextChoice);
            // The long kind takes the full text, the short kind the catalogue's short text.
            if (a->TextChoice == CItemWork::TT_LONG && !out.LongText.IsEmpty())
                out.Description = out.LongText;
            else
                MmdGetShortText(out.Description, static_cast<DWORD>(a->ArticleHandle));
            m_pTarget->Add(out);
            a->Quantity = 0;
            a->TextChoice = CItemWork::TT_NONE;
        }
    } else if (mode == 1) {
        // Mode 1 hands over only the chosen article, with the long text as description; a chosen
        // handle of 0 hands over nothing.
        for (auto& a : m_All)
            if (static_cast<long>(a->ArticleHandle) == m_lChosen && m_lChosen != 0) {
                CItemWork out = hand(*a);
                out.Description = out.LongText;
                m_pTarget->Add(out);
                break;
            }
    } else {
        // Any other mode hands over the selected import items as they stand, without reading the
        // catalogue.
        for (auto& a : m_Import)
            if (a->Selected)
                m_pTarget->Add(*a);
    }
}
