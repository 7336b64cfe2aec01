// Filing tender texts into a material data set under its manufacturer.
#include "material/textbook/TextBookFiler.h"

#include <map>

#include <unistd.h>

#include "afx/AfxFileSafe.h"

#include "exchange/model/ItemExchange.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "win32/PathUtil.h"

namespace {

// One data set in a slot of its own for the time of one import; its slot is given up afterwards whatever
// happened, so that a failed import leaves nothing behind in memory either.
class CScopedSet
{
public:
    CScopedSet() : m_pPrevious(CMatLibrary::Instance().Current()) {}
    ~CScopedSet()
    {
        if (m_pSet) {
            m_pSet->ReleaseLock(true);
            CMatLibrary::Instance().DestroySlot(m_pSet->m_nSlot);
        }
        // The data sets the program has loaded stay as they were, the current one included.
        if (m_pPrevious && m_pPrevious != m_pSet)
            CMatLibrary::Instance().MakeCurrent(m_pPrevious);
    }
    // Loads an existing file into a slot of its own and makes it current.
    bool Load(const CString& path, CString& error)
    {
        CMatLibrary& lib = CMatLibrary::Instance();
        m_pSet = lib.AddSlot();
        if (!m_pSet) {
            error = MatTr(u"Es können keine weiteren Datensätze geladen werden.");
            return false;
        }
        m_pSet->m_strPath = path;
        m_pSet->m_strFolder = PathFolderOf(path);
        m_pSet->m_bLoaded = false;
        if (!m_pSet->EnsureLoaded()) {
            error = CString::Formatted(MatTr(u"Die Datei '%s' ist kein lesbarer Datensatz."), path);
            return false;
        }
        lib.MakeCurrent(m_pSet);
        return true;
    }
    // Opens the file, or makes a new data set for the manufacturer when there is none.
    bool Open(const CString& path, const CString& id, const CString& name, CString& error)
    {
        if (PathExists(path)) {
            if (!Load(path, error))
                return false;
            if (CString(m_pSet->m_szID).CompareNoCase(id) != 0) {
                error = CString::Formatted(MatTr(u"Die Datei '%s' gehört zum Hersteller '%s', nicht zu '%s'."), path,
                                           CString(m_pSet->m_szID), id);
                return false;
            }
            if (!m_pSet->CheckWriteProtect(true)) {
                error = WriteRefusal(path);
                return false;
            }
            if (MmdCreateStandardTables() != MMD_OK) {
                error = MatTr(u"Fehler beim Prüfen der MMD Datei.");
                return false;
            }
            return true;
        }
        const MMDHANDLE h = MmdCreateDataSet(id, name, nullptr);
        m_pSet = h ? CMatLibrary::Instance().SetOfHandle(h) : nullptr;
        if (!m_pSet) {
            error = MatTr(u"Fehler beim Anlegen der MMD Datei.");
            return false;
        }
        m_pSet->m_strPath = path;
        m_pSet->m_strFolder = PathFolderOf(path);
        // The new file's lock is taken before any work: of two processes making the same set, the second hears
        // at once who has it.
        if (!m_pSet->CheckWriteProtect(true)) {
            error = WriteRefusal(path);
            return false;
        }
        return true;
    }
    // Why the set cannot be written: the lock's own problem (a full disk, a link), the file's mode, or another
    // program that holds it.
    CString WriteRefusal(const CString& path) const
    {
        if (!m_pSet->m_strLockProblem.IsEmpty())
            return CString::Formatted(MatTr(u"Die Datei '%s' kann nicht bearbeitet werden: %s"), path,
                                      m_pSet->m_strLockProblem);
        if (PathExists(path) && ::access(MapWindowsPath(path).ToUtf8().c_str(), W_OK) != 0)
            return CString::Formatted(MatTr(u"Die Datei '%s' kann nicht bearbeitet werden: %s"), path,
                                      AfxFileErrorText(errno));
        return CString::Formatted(MatTr(u"Die Datei '%s' wird gerade von einem anderen Programm bearbeitet."), path);
    }
    bool Save(CString& error)
    {
        if (!m_pSet->SaveFile(m_pSet->m_strPath)) {
            error = m_pSet->m_strError;
            return false;
        }
        return true;
    }
    CMatDatenSatz* Set() const { return m_pSet; }

private:
    CMatDatenSatz* m_pPrevious;
    CMatDatenSatz* m_pSet = nullptr;
};

MMDTABLE Table(const char16_t* name)
{
    MMDTABLE t = nullptr;
    return MmdOpenTable(t, nullptr, name) == MMD_OK ? t : nullptr;
}

// The goods groups of the set by their text, and the next free group name.
class CGroups
{
public:
    explicit CGroups(CMatDatenSatz* set) : m_pSet(set)
    {
        m_pMain = Table(u"HauptWarenGruppen");
        m_pStrings = Table(u"StringTable");
        if (!m_pMain)
            return;
        MMDPOSITION pos = MmdGetFirstTablePosition(m_pMain);
        while (pos) {
            MMDTABLE sub = MmdGetNextTable(pos, m_pMain);
            if (!sub)
                continue;
            const CString tableName = MmdGetTableName(sub);
            CString text;
            const MMDHANDLE key = MmdFindHandle(tableName);
            if (key && m_pStrings)
                MmdGetString(text, m_pStrings, key, 0, 0);
            m_byText.emplace(text, sub);
        }
    }
    // The table of the group with that text, made when it is new; null when it cannot be made.
    MMDTABLE Get(const CString& text)
    {
        const auto found = m_byText.find(text);
        if (found != m_byText.end())
            return found->second;
        if (!m_pMain || !m_pStrings)
            return nullptr;
        CString name;
        do
            name.Format(u"HWG_%d", ++m_nNext);
        while (FindSub(name));
        MMDTABLE sub = MmdCreateTable(m_pMain, name, MK_STRING, 1);
        const MMDHANDLE known = MmdFindHandle(name);
        const MMDHANDLE key = known ? known : MmdCreateHandle(name);
        if (!sub || !key || MmdSetString(text, m_pStrings, key, 0, 0) != MMD_OK)
            return nullptr;
        m_byText.emplace(text, sub);
        return sub;
    }
    // The key of a group table: the handle of its name.
    static MMDHANDLE KeyOf(MMDTABLE group) { return MmdFindHandle(MmdGetTableName(group)); }

private:
    bool FindSub(const CString& name) const
    {
        MMDPOSITION pos = MmdGetFirstTablePosition(m_pMain);
        while (pos)
            if (MMDTABLE sub = MmdGetNextTable(pos, m_pMain); sub && name == MmdGetTableName(sub))
                return true;
        return false;
    }
    CMatDatenSatz* m_pSet;
    MMDTABLE m_pMain = nullptr;
    MMDTABLE m_pStrings = nullptr;
    std::map<CString, MMDTABLE> m_byText;
    int m_nNext = 0;
};

// The handle of a name, made when the set does not know it yet (function 62 always makes a new one).
MMDHANDLE Handle(const CString& name)
{
    const MMDHANDLE known = MmdFindHandle(name);
    return known ? known : MmdCreateHandle(name);
}

// The handle of a text for a key field; 0 for an empty text.
MMDHANDLE TextKey(const CString& text)
{
    CString t = text;
    t.Trim();
    return t.IsEmpty() ? 0 : Handle(t);
}

bool SetNames(const CString& name)
{
    MMDTABLE strings = Table(u"StringTable");
    if (!strings)
        return false;
    // The catalogue edits only the text books that it made itself or that were filed by the user.
    const MMDHANDLE type = Handle(u"TYPE");
    const MMDHANDLE manufacturer = Handle(u"HERSTELLERNAME");
    CString old;
    if (MmdGetString(old, strings, manufacturer, 0, 0) != MMD_OK || old.IsEmpty())
        MmdSetString(name, strings, manufacturer, 0, 0);
    return MmdSetString(u"USER", strings, type, 0, 0) == MMD_OK;
}

} // namespace

bool CTextBookFiler::FileItems(const CString& path, const CString& id, const CString& name,
                               const CArray<CItemExchange>& items, Result& result)
{
    result = Result();
    if (id.IsEmpty() || name.IsEmpty()) {
        result.error = MatTr(u"Bitte geben Sie ein Herstellerkürzel und einen Herstellernamen ein.");
        return false;
    }
    CScopedSet scoped;
    if (!scoped.Open(path, id, name, result.error))
        return false;
    CMatDatenSatz* set = scoped.Set();
    if (!SetNames(name)) {
        result.error = MatTr(u"Fehler beim Anlegen der MMD Datei.");
        return false;
    }
    MMDTABLE info1 = Table(u"ArtikelInfo1");
    MMDTABLE info2 = Table(u"ArtikelInfo2");
    MMDTABLE prices = Table(u"Preis");
    MMDTABLE times = Table(u"MontageZeit");
    if (!info1 || !info2 || !prices || !times) {
        result.error = MatTr(u"Fehler beim Prüfen der MMD Datei.");
        return false;
    }
    const int priceIndex = MmdGetValueSize(prices) == 4 ? 2 : 0;
    CGroups groups(set);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CItemExchange& item = items[i];
        CString number = item.ItemNo;
        number.Trim();
        if (number.IsEmpty()) {
            ++result.skipped;
            result.problems.push_back(CString::Formatted(MatTr(u"Datensatz %d: ohne Artikelnummer, nicht abgelegt"),
                                                         static_cast<int>(i + 1)));
            continue;
        }
        // An article filed before is replaced whole, so that it stands in one goods group only.
        if (const MMDHANDLE old = MmdFindHandle(number))
            set->RemoveKeyEverywhere(old);
        MMDTABLE group = groups.Get(item.ItemGroup);
        const MMDHANDLE article = MmdCreateHandle(number);
        if (!group || !article) {
            result.error = MatTr(u"Fehler beim Anlegen der MMD Datei.");
            return false;
        }
        bool ok = MmdAddKey(group, article) == MMD_OK;
        ok = ok && MmdSetValue(CGroups::KeyOf(group), info2, article, 0, 1) == MMD_OK;
        ok = ok && MmdSetShortText(item.Description, article) == MMD_OK;
        if (!item.LongText.IsEmpty())
            ok = ok && MmdSetTotalText(item.LongText, article) == MMD_OK;
        ok = ok && MmdSetFloat(item.EP, prices, article, priceIndex, 0) == MMD_OK;
        ok = ok && MmdSetValue(TextKey(item.Unit), info1, article, 0, 2) == MMD_OK;
        ok = ok && MmdSetValue(TextKey(item.RebateGroup), info1, article, 0, 3) == MMD_OK;
        ok = ok && MmdSetValue(TextKey(item.SearchTerm), info1, article, 0, 6) == MMD_OK;
        ok = ok && MmdSetValue(TextKey(item.CostType), info1, article, 0, 7) == MMD_OK;
        ok = ok && MmdSetFloat(item.Time, times, article, 0, 0) == MMD_OK;
        if (!ok) {
            result.error = CString::Formatted(MatTr(u"Der Artikel '%s' konnte nicht abgelegt werden."), number);
            return false;
        }
        ++result.filed;
    }
    return scoped.Save(result.error);
}

bool CTextBookFiler::FileDatanorm(const CString& path, const CString& id, const CString& name, const CString& file,
                                  bool dosCharset, Result& result)
{
    return FileDatanorm(path, id, name, file, dosCharset ? MMD_DATANORM_DOS : 0, result);
}

bool CTextBookFiler::FileDatanorm(const CString& path, const CString& id, const CString& name, const CString& file,
                                  int options, Result& result)
{
    result = Result();
    if (id.IsEmpty() || name.IsEmpty()) {
        result.error = MatTr(u"Bitte geben Sie ein Herstellerkürzel und einen Herstellernamen ein.");
        return false;
    }
    const bool existed = PathExists(path);
    CScopedSet scoped;
    if (!scoped.Open(path, id, name, result.error))
        return false;
    if (!SetNames(name)) {
        result.error = MatTr(u"Fehler beim Prüfen der MMD Datei.");
        return false;
    }
    CDnImportReader::Counts counts;
    if (MmdImportDatanormCounted(scoped.Set()->DataSetHandle(), file, options, &counts) != MMD_OK) {
        result.error = CString::Formatted(MatTr(u"Die Datei '%s' wurde nicht eingelesen."), file);
        return false;
    }
    result.filed = counts.articles;
    result.unapplied = counts.skippedChanges;
    // A delivery that files no article makes no data set (an empty one would stand among the manufacturers as
    // if it held articles); one that brings no record at all leaves an existing set as it was.
    if ((!existed && counts.articles == 0) || !counts.FiledAnything()) {
        result.error = MatDatanormNothingFiled(file, counts);
        result.nothingFiled = true;
        return false;
    }
    return scoped.Save(result.error);
}


bool CTextBookFiler::ReadManufacturer(const CString& path, CString& id, CString& name)
{
    id.Empty();
    name.Empty();
    if (!PathExists(path))
        return false;
    CScopedSet scoped;
    CString error;
    if (!scoped.Load(path, error))
        return false;
    id = CString(scoped.Set()->m_szID);
    MmdGetManufacturerName(name, scoped.Set()->DataSetHandle());
    return true;
}
