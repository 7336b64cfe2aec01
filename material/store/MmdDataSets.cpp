// Numbered functions on data sets and names: selecting, registering, saving, locking, deleting.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// The one library instance that every function here works on.
CMatLibrary& Lib()
{
    return CMatLibrary::Instance();
}

std::string Local(const CString& path)
{
    // POSIX calls need the path in local form as UTF-8.
    return MapWindowsPath(path).ToUtf8();
}

// An ID is four characters; a shorter one is filled with blanks in the file, so that "TW" read back is "TW  ".
// Both are one ID.
bool SameId(const CMatDatenSatz* s, const CString& id)
{
    // Only trailing blanks are dropped. Leading blanks count, and the comparison is
    // case-sensitive.
    CString own(s->m_szID);
    CString other(id);
    own.TrimRight(u' ');
    other.TrimRight(u' ');
    return other == own;
}

// The first 8 bytes of a data-set file: false unless it starts with "MMD2" or "MMD3".
bool ReadFileHead(const CString& path, bool& mmd3, CString& id)
{
    const int fd = AfxOpenRegularFile(Local(path));
    if (fd < 0)
        return false;
    char head[8];
    // Any failure to read all 8 bytes, including a file shorter than that, counts as not a
    // data-set file. Bytes 4 to 7 are the ID, taken as they stand, blanks included.
    bool ok = ::read(fd, head, 8) == 8;
    ::close(fd);
    if (!ok || std::memcmp(head, "MMD", 3) != 0 || (head[3] != '2' && head[3] != '3'))
        return false;
    mmd3 = head[3] == '3';
    id = CString(head + 4, 4);
    return true;
}

// A new slot for a registered file; its contents are read on first use.
CMatDatenSatz* AddFileSlot(const CString& path, bool mmd3, const CString& id)
{
    // Only the file head is copied in. m_bLoaded is false, so the contents are read when
    // EnsureLoaded is first called on this slot. At most four ID bytes are copied, and the rest of
    // the ID is zero-filled.
    CMatDatenSatz* set = Lib().AddSlot();
    if (!set)
        return nullptr;
    set->m_strPath = path;
    set->m_strFolder = PathFolderOf(path);
    std::string idText = id.ToUtf8();
    std::memset(set->m_szID, 0, sizeof set->m_szID);
    std::memcpy(set->m_szID, idText.data(), std::min<size_t>(4, idText.size()));
    set->m_bMMD3 = mmd3;
    set->m_bLoaded = false;
    set->TakeFileStatus();
    // A file the user switched off stays off however it comes in (the catalogue opens the files it knows before
    // anything else asks for the registered ones).
    for (const CString& entry : MmdReadSwitchedOffList()) {
        // An entry is "name;path" or just a path, and the path is compared without case. An entry
        // starting with ";" is taken whole as the path.
        const int semi = entry.Find(u';');
        const CString offPath = semi > 0 ? entry.Mid(semi + 1) : entry;
        if (offPath.CompareNoCase(path) != 0)
            continue;
        set->m_nActive = 0;
        // The name it was switched off under names it while it is off.
        if (set->m_strName.IsEmpty() && semi > 0)
            set->m_strName = entry.Left(semi);
    }
    return set;
}

bool SamePath(const CString& a, const CString& b)
{
    // Paths are matched without case everywhere a slot is matched to a file.
    return a.CompareNoCase(b) == 0;
}

// Asks for a file name for a set that has none; empty when cancelled.
CString AskSavePath()
{
    return CPromptService::Instance().FileDialog(
        false, CString(), CString(), CString(u"Material Manager Database (*.mmd)|*.mmd||"), CString(u"MMD"));
}

} // namespace

// --- Guard object and plain helpers

CMmdScope::CMmdScope() = default;
CMmdScope::~CMmdScope() = default;

namespace {
void MmdScopeConstruct(CMmdScope* p)
{
    // Builds a CMmdScope in memory the caller provides, which must fit and be aligned for it. Each
    // call must be paired with MmdScopeDestruct on the same memory.
    new (p) CMmdScope();
}
void MmdScopeDestruct(CMmdScope* p)
{
    p->~CMmdScope();
}
} // namespace

// --- Data sets

int MmdSelectDataSetEx(MMDHANDLE h, int refuseExcluded)
{
    CMatDatenSatz* set = Lib().SetOfHandle(h);
    if (!set)
        return MMD_E_NODATASET;
    // An excluded set is refused only when asked, and the current set stays as it was.
    if (refuseExcluded && set->m_bExcluded)
        return MMD_E_EXCLUDED;
    Lib().MakeCurrent(set);
    return MMD_OK;
}

int MmdSelectDataSet(MMDHANDLE& dataSet, MMDHANDLE h)
{
    int st = MmdSelectDataSetEx(h, 1);
    // The data-set handle is written only on success, and it is the set's own handle, not h.
    if (st == MMD_OK)
        dataSet = Lib().Current()->DataSetHandle();
    return st;
}

MMDHANDLE MmdGetDataSet(int n)
{
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        // Empty slots and sets with m_nActive of 0 are skipped. So n = 0 is the first active set,
        // and an n past the end gives 0. Excluded sets still count when they are active.
        if (s && s->m_nActive > 0 && n-- == 0)
            return s->DataSetHandle();
    }
    return 0;
}

MMDHANDLE MmdGetDataSetOfHandle(MMDHANDLE h)
{
    // Clearing the serial bits gives the data-set handle; whether such a set exists is not
    // checked.
    return Lib().AnyLoaded() ? (h & ~MMD_SERIAL_MASK) : 0;
}

int MmdGetFormatVersion(MMDHANDLE h)
{
    CMatDatenSatz* set = Lib().SelectDataSetOfHandle(h);
    // When no set is found the version is 2.
    return set && set->m_bMMD3 ? 3 : 2;
}

void MmdSaveAndUnlockDataSets(int flag)
{
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (!s || !s->m_bModified)
            continue;
        bool save = true;
        // A nonzero flag saves without asking. Sets with ID "USER" are never asked about.
        if (!flag && CString(s->m_szID) != u"USER") {
            CString text;
            text.Format(MatTr(u"Die Materialmanagement-Datei %s wurde verändert.\nWollen Sie die Änderungen "
                              u"speichern?"),
                        s->m_strPath);
            save = PromptMessageBox(text, MB_YESNO) == IDYES;
        }
        if (save) {
            CString path = s->m_strPath;
            // A set without a path asks for a file name; cancelling skips the set and it keeps its
            // lock. Any other slot already on the chosen path is excluded and unregistered, so the
            // path ends up registered for this set alone.
            if (path.IsEmpty()) {
                path = AskSavePath();
                if (path.IsEmpty())
                    continue;
                for (int k = 0; k < Lib().SlotCount(); ++k) {
                    CMatDatenSatz* other = Lib().SetAt(k);
                    if (other && other != s && SamePath(other->m_strPath, path)) {
                        other->m_bExcluded = true;
                        MmdRemoveRegisteredPath(path);
                    }
                }
                MmdAddRegisteredPath(path);
            }
            if (!s->SaveFile(path)) {
                // The set stays modified and locked: nothing of it is lost.
                MatMessage(s->m_strError);
                continue;
            }
        } else {
            // Answering no drops the changes' mark, so the set is not asked about again, and its
            // lock is released below.
            s->m_bModified = false;
        }
        s->ReleaseLock(true);
    }
}

int MmdAnyDataSetModified()
{
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (s && s->m_bModified) {
            // The first modified set found becomes current, so a following call works on it.
            Lib().MakeCurrent(s);
            return 1;
        }
    }
    return 0;
}

int MmdFindDataSetById(LPCTSTR idText)
{
    CString id(idText ? idText : u"");
    CMatDatenSatz* cur = Lib().Current();
    // The current set wins when its ID matches; otherwise the first slot with that ID does. The
    // result is the slot number, -1 when none matches, and -2 when the match is excluded, in which
    // case it is not made current.
    CMatDatenSatz* match = cur && SameId(cur, id) ? cur : nullptr;
    for (int i = 0; i < Lib().SlotCount() && !match; ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (s && SameId(s, id))
            match = s;
    }
    if (!match)
        return -1;
    if (match->m_bExcluded)
        return -2;
    Lib().MakeCurrent(match);
    return match->m_nSlot;
}

CString MmdGetDataSetPath(CMatDatenSatz* set, MMDHANDLE h)
{
    // A set passed in wins. Otherwise h's set is used, or the current set when h is 0; with no set
    // the result is an empty path.
    if (!set)
        set = h ? Lib().SetOfHandle(h) : Lib().Current();
    return set ? set->m_strPath : CString();
}

namespace {

// The file in a new slot, read whole; null when a slot has it already (it is taken back into use) or it cannot be
// read.
CMatDatenSatz* LoadIntoNewSlot(const CString& path)
{
    // A file already in a slot is taken back into use but gives null. So MmdAddDataSetFile returns
    // false and does not register the file again.
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (s && SamePath(s->m_strPath, path)) {
            s->m_bExcluded = false;
            return nullptr;
        }
    }
    bool mmd3 = false;
    CString id;
    if (!ReadFileHead(path, mmd3, id))
        return nullptr;
    CMatDatenSatz* set = AddFileSlot(path, mmd3, id);
    if (!set)
        return nullptr;
    // A file that cannot be read keeps its slot but is excluded.
    if (!set->LoadFile()) {
        set->m_bExcluded = true;
        MatMessage(set->m_strError);
        return nullptr;
    }
    return set;
}

} // namespace

bool MmdAddDataSetFile(LPCTSTR pathText)
{
    // The path is made absolute first, and it is registered only when a new slot read it.
    const CString path = MmdAbsoluteDataSetPath(CString(pathText ? pathText : u""));
    if (LoadIntoNewSlot(path) == nullptr)
        return false;
    MmdAddRegisteredPath(path);
    return true;
}

bool MmdLoadDataSetFile(LPCTSTR pathText)
{
    // The file is read but not registered.
    CMatDatenSatz* set = LoadIntoNewSlot(MmdAbsoluteDataSetPath(CString(pathText ? pathText : u"")));
    if (set == nullptr)
        return false;
    // The user's switch is about what the program offers, not about a look at the file.
    set->m_nActive = 1;
    return true;
}

int MmdUnregisterDataSet(MMDHANDLE dataSet)
{
    // The slot stays but is excluded and unregistered. The current set is cleared, and the result
    // is 1 even when the handle names no set.
    CMatDatenSatz* set = Lib().SetOfHandle(dataSet);
    if (set) {
        set->m_bExcluded = true;
        MmdRemoveRegisteredPath(set->m_strPath);
    }
    Lib().MakeCurrent(nullptr);
    return 1;
}

int MmdDeleteDataSetFile(MMDHANDLE h)
{
    CMatDatenSatz* set = Lib().SetOfHandle(h);
    if (!set || set->m_strPath.IsEmpty())
        return 0;
    // A data set that somebody else is working on is never deleted under them.
    if (!set->m_bLockHeld && !set->CheckWriteProtect(false)) {
        CString holder = set->LockHolder();
        CString text;
        text.Format(MatTr(u"Die Datei %s wird gerade bearbeitet%s und kann nicht gelöscht werden."), set->m_strPath,
                    holder.IsEmpty() ? CString() : CString(u" von ") + holder);
        MatMessage(text);
        return 0;
    }
    struct stat st
    {
    };
    // The date of the last change is shown as "dd.mm.yyyy", or "?" when the file cannot be
    // stat'ed.
    CString date(u"?");
    if (::stat(Local(set->m_strPath).c_str(), &st) == 0) {
        struct tm tmv
        {
        };
        localtime_r(&st.st_mtime, &tmv);
        char buf[32];
        strftime(buf, sizeof buf, "%d.%m.%Y", &tmv);
        date = CString(buf);
    }
    CString text;
    text.Format(MatTr(u"Soll die Datei <%s>\nZuletzt am %s bearbeited, entgültig gelöscht werden?"), set->m_strPath,
                date);
    if (PromptMessageBox(text, MB_YESNO) != IDYES)
        return 0;
    // The path is copied before DestroySlot, which ends the slot that set points to. The file and
    // its ".bak" side file are then removed, and their unlink results are not checked.
    CString path = set->m_strPath;
    MmdRemoveRegisteredPath(path);
    set->m_bExcluded = true;
    CString lockPath = set->LockFilePath();
    set->ReleaseLock(true);
    Lib().DestroySlot(set->m_nSlot);
    std::string local = Local(path);
    ::unlink(local.c_str());
    ::unlink(Local(CMatDatenSatz::SideFilePath(path, u".bak")).c_str());
    return 1;
}

int MmdDiscardDataSet(MMDHANDLE h)
{
    // This works like deleting the file but leaves the file on disk: there is no question asked
    // and no lock check.
    CMatDatenSatz* set = Lib().SetOfHandle(h);
    if (!set)
        return 0;
    if (!set->m_strPath.IsEmpty())
        MmdRemoveRegisteredPath(set->m_strPath);
    set->m_bExcluded = true;
    set->ReleaseLock(true);
    Lib().DestroySlot(set->m_nSlot);
    return 1;
}

int MmdActivateDataSets(LPCTSTR idText)
{
    // Every registered file has its slot: also one registered while others were loaded already (a data set made
    // by an import of this run, the files the catalogue opened first). Switched-off files come in switched off
    // (AddFileSlot).
    for (const CString& path : MmdReadDataSetList()) {
        bool known = false;
        for (int i = 0; i < Lib().SlotCount() && !known; ++i)
            if (CMatDatenSatz* s = Lib().SetAt(i); s && SamePath(s->m_strPath, path))
                known = true;
        if (known)
            continue;
        bool mmd3 = false;
        CString id;
        if (!ReadFileHead(path, mmd3, id)) {
            // Unreachable now (an unmounted share, a removed stick): it stays registered.
            MmdMarkUnavailable(path);
            continue;
        }
        CMatDatenSatz* set = AddFileSlot(path, mmd3, id);
        // When no slot can be added, the remaining registered files are left out.
        if (!set)
            break;
        // A file that fails to load is reported but keeps its slot. Each new slot becomes current
        // in turn, so the last one read is current afterwards.
        if (!set->LoadFile())
            MatMessage(set->m_strError);
        Lib().MakeCurrent(set);
    }
    if (idText && *idText) {
        CString id(idText);
        CMatDatenSatz* last = nullptr;
        for (int i = 0; i < Lib().SlotCount(); ++i) {
            CMatDatenSatz* s = Lib().SetAt(i);
            if (!s)
                continue;
            // With an ID given, the sets with it are taken back into use and all others except
            // "USER" are excluded. The last matching slot becomes current.
            if (SameId(s, id)) {
                s->m_bExcluded = false;
                last = s;
            } else if (CString(s->m_szID) != u"USER") {
                s->m_bExcluded = true;
            }
        }
        if (last)
            Lib().MakeCurrent(last);
    }
    if (!Lib().Current() && Lib().SetAt(0))
        Lib().MakeCurrent(Lib().SetAt(0));
    // The count covers every occupied slot, excluded and switched-off ones included.
    int count = 0;
    for (int i = 0; i < Lib().SlotCount(); ++i)
        count += Lib().SetAt(i) ? 1 : 0;
    return count;
}

int MmdGetDataSetId(CString& id, MMDHANDLE dataSet)
{
    // A zero handle means the current set, and the set found is made current.
    CMatDatenSatz* set = dataSet ? Lib().SetOfHandle(dataSet) : Lib().Current();
    if (!set)
        return MMD_E_NOTLOADED;
    Lib().MakeCurrent(set);
    id = CString(set->m_szID);
    return MMD_OK;
}

int MmdGetDataSetIdOfHandle(CString& id, MMDTABLE table)
{
    // With no table, the ID is empty and the call still succeeds.
    if (!table) {
        id.Empty();
        return MMD_OK;
    }
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTLOADED;
    id = CString(set->m_szID);
    return MMD_OK;
}

void MmdSetDataSetPath(int slot, LPCTSTR path)
{
    // Only the path and folder change; nothing is read or saved, and an unknown slot is ignored.
    if (CMatDatenSatz* set = Lib().SetAt(slot)) {
        set->m_strPath = CString(path ? path : u"");
        set->m_strFolder = PathFolderOf(set->m_strPath);
    }
}

void MmdSetDataSetFile(MMDHANDLE dataSet, LPCTSTR path)
{
    if (CMatDatenSatz* set = Lib().SetOfHandle(dataSet))
        MmdSetDataSetPath(set->m_nSlot, path);
}

int MmdUnloadAllDataSets()
{
    Lib().DestroyAll();
    return 1;
}

bool MmdIsReadOnly()
{
    CMatDatenSatz* set = Lib().Current();
    // False when no set is current.
    return set && !set->CheckWriteProtect(false);
}

bool MmdLockDataSet(int flag)
{
    CMatDatenSatz* set = Lib().Current();
    if (!set)
        return false;
    // A nonzero flag is passed on to the write-protect check, and only then is a refusal reported
    // with the lock holder. The result is true when the set is not writable.
    bool writable = set->CheckWriteProtect(flag != 0);
    if (!writable && flag) {
        CString holder = set->LockHolder();
        CString text;
        text.Format(MatTr(u"Die Materialdatei %s ist schreibgeschützt%s."), set->m_strPath,
                    holder.IsEmpty() ? CString() : CString(u"; sie wird bearbeitet von ") + holder);
        MatMessage(text);
    }
    return !writable;
}

void MmdOpenDataSet(LPCTSTR pathText)
{
    CString path(pathText ? pathText : u"");
    bool mmd3 = false;
    CString id;
    if (!ReadFileHead(path, mmd3, id))
        return;
    // The same ID on the same path means the file is open already. Other slots with that ID are
    // switched off so that the new file stands for it. The new slot is neither read nor registered
    // here.
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (s && SameId(s, id) && SamePath(s->m_strPath, path))
            return;
    }
    for (int i = 0; i < Lib().SlotCount(); ++i)
        if (CMatDatenSatz* s = Lib().SetAt(i); s && SameId(s, id))
            s->m_nActive = 0;
    AddFileSlot(path, mmd3, id);
}

int MmdFindActiveDataSetById(LPCTSTR idText)
{
    CString id(idText ? idText : u"");
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        // The first slot with the ID that is not excluded is made current, even when it is
        // switched off.
        if (s && !s->m_bExcluded && SameId(s, id)) {
            Lib().MakeCurrent(s);
            return MMD_OK;
        }
    }
    return MMD_E_NOTLOADED;
}

MMDHANDLE MmdRegisterDataSetFile(LPCTSTR pathText, int replace)
{
    CString path(pathText ? pathText : u"");
    bool mmd3 = false;
    CString id;
    if (!ReadFileHead(path, mmd3, id))
        return 0;
    // Without replace, an existing set with the same ID is returned and the file is not added.
    // With replace, every set with that ID is switched off and a new slot is added, even for the
    // same path.
    for (int i = 0; i < Lib().SlotCount(); ++i) {
        CMatDatenSatz* s = Lib().SetAt(i);
        if (s && SameId(s, id)) {
            if (!replace)
                return s->DataSetHandle();
            s->m_nActive = 0;
        }
    }
    CMatDatenSatz* set = AddFileSlot(path, mmd3, id);
    return set ? set->DataSetHandle() : 0;
}

CString MmdOpenDataSetId(LPCTSTR path, int replace)
{
    CMatDatenSatz* set = Lib().SetOfHandle(MmdRegisterDataSetFile(path, replace));
    return set ? CString(set->m_szID) : CString();
}

// --- Names

LPCTSTR MmdGetHandleName(MMDHANDLE h)
{
    CMatDatenSatz* set = Lib().SelectDataSetOfHandle(h);
    if (!set || !set->EnsureLoaded())
        return nullptr;
    return set->HandleName(h);
}

MMDHANDLE MmdFindHandle(LPCTSTR nameText)
{
    CString name(nameText ? nameText : u"");
    // The form "ID\name" first selects the set with that ID, compared as in SameId, and makes it
    // current. An unknown ID gives 0 and leaves the current set unchanged. A backslash at position
    // 0 is part of the name. This is the form MmdGetHandlePath builds.
    int backslash = name.Find(u'\\');
    if (backslash > 0) {
        CString id = name.Left(backslash);
        CMatDatenSatz* found = nullptr;
        for (int i = 0; i < Lib().SlotCount() && !found; ++i)
            if (CMatDatenSatz* s = Lib().SetAt(i); s && SameId(s, id))
                found = s;
        if (!found)
            return 0;
        Lib().MakeCurrent(found);
        name = name.Mid(backslash + 1);
    }
    CMatDatenSatz* set = Lib().Current();
    if (!set || !set->EnsureLoaded())
        return 0;
    return set->FindHandle(name);
}

MMDHANDLE MmdCreateHandle(LPCTSTR name)
{
    CMatDatenSatz* set = Lib().Current();
    if (!set || !set->EnsureLoaded())
        return 0;
    MMDHANDLE h = set->CreateHandle(CString(name ? name : u""));
    // The set is marked modified only when a handle came back.
    if (h)
        set->SetModified();
    return h;
}

int MmdRenameHandle(MMDHANDLE h, LPCTSTR name)
{
    if (CMatDatenSatz* set = Lib().SelectDataSetOfHandle(h); set && set->EnsureLoaded())
        set->RenameHandle(h, CString(name ? name : u""));
    // The result is 1 whether or not the set could be found or loaded.
    return 1;
}

int MmdDeleteKey(MMDHANDLE key)
{
    CMatDatenSatz* set = Lib().SelectDataSetOfHandle(key);
    // The key is removed only when the lock can be had, yet the result is always MMD_OK.
    if (set && set->EnsureLoaded() && set->CheckWriteProtect(true))
        set->RemoveKeyEverywhere(key);
    return MMD_OK;
}

int MmdGetHandlePath(CString& path, MMDHANDLE h)
{
    CMatDatenSatz* set = Lib().SelectDataSetOfHandle(h);
    if (!set || !set->EnsureLoaded())
        return 0;
    LPCTSTR name = set->HandleName(h);
    if (!name)
        return 0;
    // The ID is written as stored, blanks included, followed by "\" and the name. MmdFindHandle
    // takes this form back.
    path = CString(set->m_szID) + u"\\" + CString(name);
    return 1;
}

// --- Others

void MmdGetVersionText(CString& text)
{
    static const char16_t* const months[] = {u"Januar", u"Februar", u"März",      u"April",   u"Mai",      u"Juni",
                                             u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
    static const char* const english[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An unmatched month leaves index 0. atoi skips the blank that pads a one-digit day.
    const char* date = __DATE__; // "Mmm dd yyyy"
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, english[i], 3) == 0)
            month = i;
    CString built;
    built.Format(u"%d. %s %s", std::atoi(date + 4), CString(months[month]), CString(date + 7));
    // The version number 3.0 is fixed here and is followed by the build time.
    text.Format(u"Quellis80 Version %d.%d vom %s (%s)\r\n", 3, 0, built, CString(__TIME__));
}

namespace {
int s_inertFlag = 0;
}

void MmdSetInertFlag(int flag)
{
    s_inertFlag = flag;
}

// Each function is registered under its number, and callers reach it through that number.
MMD_REGISTER_ORDINAL(1, MmdScopeConstruct);
MMD_REGISTER_ORDINAL(2, MmdScopeDestruct);
MMD_REGISTER_ORDINAL(4, MmdSelectDataSet);
MMD_REGISTER_ORDINAL(7, MmdGetDataSet);
MMD_REGISTER_ORDINAL(15, MmdGetDataSetOfHandle);
MMD_REGISTER_ORDINAL(16, MmdGetFormatVersion);
MMD_REGISTER_ORDINAL(50, MmdSaveAndUnlockDataSets);
MMD_REGISTER_ORDINAL(57, MmdAnyDataSetModified);
MMD_REGISTER_ORDINAL(68, MmdFindDataSetById);
MMD_REGISTER_ORDINAL(81, MmdGetDataSetPath);
MMD_REGISTER_ORDINAL(82, MmdAddDataSetFile);
MMD_REGISTER_ORDINAL(83, MmdUnregisterDataSet);
MMD_REGISTER_ORDINAL(86, MmdDeleteDataSetFile);
MMD_REGISTER_ORDINAL(87, MmdActivateDataSets);
MMD_REGISTER_ORDINAL(120, MmdGetDataSetId);
MMD_REGISTER_ORDINAL(121, MmdGetDataSetIdOfHandle);
MMD_REGISTER_ORDINAL(177, MmdSetDataSetPath);
MMD_REGISTER_ORDINAL(178, MmdUnloadAllDataSets);
MMD_REGISTER_ORDINAL(180, MmdIsReadOnly);
MMD_REGISTER_ORDINAL(192, MmdOpenDataSet);
MMD_REGISTER_ORDINAL(193, MmdLockDataSet);
MMD_REGISTER_ORDINAL(195, MmdFindActiveDataSetById);
MMD_REGISTER_ORDINAL(196, MmdSelectDataSetEx);
MMD_REGISTER_ORDINAL(197, MmdOpenDataSetId);
MMD_REGISTER_ORDINAL(198, MmdRegisterDataSetFile);
MMD_REGISTER_ORDINAL(60, MmdGetHandleName);
MMD_REGISTER_ORDINAL(61, MmdFindHandle);
MMD_REGISTER_ORDINAL(62, MmdCreateHandle);
MMD_REGISTER_ORDINAL(63, MmdRenameHandle);
MMD_REGISTER_ORDINAL(65, MmdDeleteKey);
MMD_REGISTER_ORDINAL(207, MmdGetHandlePath);
MMD_REGISTER_ORDINAL(100, MmdGetVersionText);
MMD_REGISTER_ORDINAL(176, MmdSetInertFlag);

void CMatDatenSatz::SetActive(bool on)
{
    // Switching on removes the path from the switched-off list, and switching off adds the name
    // and path. That is the list AddFileSlot reads, so a slot made later for this path comes in
    // with the same state.
    if (on) {
        m_nActive = 1;
        MmdRemoveSwitchedOff(m_strPath);
    } else {
        m_nActive = 0;
        MmdAddSwitchedOff(m_strName, m_strPath);
    }
}
