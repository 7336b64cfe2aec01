// Opening, creating and closing the calculation database, setup mode and the base values.
#include "exchange/calc/Kalk.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "hollix/DllModule.h"
#include "hollix/RegUtil.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/KalkState.h"
#include "exchange/model/ExchangeUtils.h"

namespace kalk {

State& GetState()
{
    static State state;
    return state;
}

void ReportDaoError(long line, CDaoException* e)
{
    CString description;
    if (e && e->m_pErrorInfo)
        description = e->m_pErrorInfo->m_strDescription;
    ReportError(kSource, line, description, MB_ICONERROR);
    if (e)
        e->Delete();
}

void ReportOtherError(long line, CException* e)
{
    ReportException(kSource, line, e);
    if (e)
        e->Delete();
}

double VarToDouble(const COleVariant& v)
{
    double d = 0.0;
    if (v.vt == VT_EMPTY || v.vt == VT_NULL || !AfxVariantToDouble(v, d))
        return 0.0;
    return d;
}

long VarToLong(const COleVariant& v)
{
    return static_cast<long>(std::lround(VarToDouble(v)));
}

CString VarToText(const COleVariant& v)
{
    return VariantToString(v);
}

void CancelPendingEdit(CDaoRecordset* pRS)
{
    try {
        if (pRS && pRS->IsOpen() && pRS->GetEditMode() != dbEditNone)
            pRS->CancelUpdate();
    } catch (CException* e) {
        e->Delete();
    }
}

} // namespace kalk

namespace {

const char16_t* const kFileName = u"kalkulation.klk";
const char16_t* const kItemsQuery =
    u"SELECT Items.*, FeeTypes.FT_ShortName as IT_FeeType, OtherTypes.OT_ShortName as IT_OtherType "
    u"FROM (Items LEFT JOIN OtherTypes ON Items.IT_OT_OtherType = OtherTypes.OT_ID) "
    u"LEFT JOIN FeeTypes ON Items.IT_FT_FeeType = FeeTypes.FT_ID";

// The base values and what a database that lacks one gets.
struct BaseDefault
{
    const char16_t* key;
    const char16_t* value; // null: the wage unit's name
};
const BaseDefault kBaseDefaults[] = {
    {u"FEE_DIM", nullptr}, {u"FEE_TZ", u"1"}, {u"FEE_TN", u"60"}, {u"ADD_MAT", u"1"}, {u"ADD_FEE", u"1"},
};

// Where the calculation data lives. folder: the one the runtime's settings name, else, on an installation with a
// "Common Files/Kalkulation/" folder under its base folder, the user's own folder (made here): a started program
// writes nothing below its installation, so the data a user edits is kept with his settings from the first start
// on, and the installation's database is only what he starts with (seed; empty when it ships none). Without either
// folder the user hears of it once per process and the folder is empty.
struct KalkPlace
{
    CString folder;
    CString seed;
};

KalkPlace LocateFolder(bool flag)
{
    kalk::State& st = kalk::GetState();
    KalkPlace place;
    place.folder = CRegUtil::getKalkPath(flag);
    if (place.folder.IsEmpty()) {
        CDllModule module(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&CzanKalk::Initialize)));
        const CString installed = ResolvePathNoCase(
            MapWindowsPath(PathJoin(module.Get(DllModule::EGetType(4)), u"Common Files\\Kalkulation\\")));
        if (PathIsFolder(installed)) {
            place.seed = FindFileNoCase(installed, kFileName);
            place.folder = GetUserDataFolder(u"Kalkulation") + u"/";
        } else {
            place.folder = installed;
        }
    }
    place.folder = ResolvePathNoCase(MapWindowsPath(place.folder));
    if (!PathIsFolder(place.folder)) {
        if (!st.bFolderMessageShown) {
            st.bFolderMessageShown = true;
            PromptMessageBox(TravexTranslate(u"Der Pfad für die Kalkulationsdaten wurde nicht gefunden."), MB_OK);
        }
        place.folder.Empty();
    }
    return place;
}

void DeleteRecordset(CDaoRecordset*& pRS)
{
    if (!pRS)
        return;
    try {
        if (pRS->IsOpen())
            pRS->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete pRS;
    pRS = nullptr;
}

void CloseConnection(CDaoWorkspace*& pWorkspace, CDaoDatabase*& pDatabase)
{
    try {
        if (pDatabase && pDatabase->IsOpen())
            pDatabase->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete pDatabase;
    pDatabase = nullptr;
    try {
        if (pWorkspace && pWorkspace->IsOpen())
            pWorkspace->Close();
    } catch (CException* e) {
        e->Delete();
    }
    delete pWorkspace;
    pWorkspace = nullptr;
}

// What tells one state of a file from another: device, inode, size and the times of its last change. Empty when
// the file is not there.
std::string FileIdentity(const CString& path)
{
    struct stat info
    {
    };
    if (::stat(MapWindowsPath(path).ToUtf8().c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// The connection of the last close, kept for the process: the next open of the same file takes it over instead of
// opening the file and reading its schema and table descriptions again (each LV document opens and closes the
// calculation database). Closed for good when a different file is opened, when the file changed on disk since
// the close, and when the process ends.
struct KeptConnection
{
    CDaoWorkspace* pWorkspace = nullptr;
    CDaoDatabase* pDatabase = nullptr;
    CString strPath;
    std::string identity;

    void Drop()
    {
        CloseConnection(pWorkspace, pDatabase);
        strPath.Empty();
        identity.clear();
    }
};

// Made at the first close and closed at the exit of the process by a handler registered then: after the database
// layer's own objects were made, so before they are gone.
KeptConnection* g_pKept = nullptr;

KeptConnection& Kept()
{
    if (g_pKept == nullptr) {
        g_pKept = new KeptConnection;
        std::atexit([] { g_pKept->Drop(); });
    }
    return *g_pKept;
}

bool Checkpointed(CDaoDatabase& db)
{
    try {
        return db.Checkpoint();
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

// Closes and frees every DAO object of the state. keep: the database, closed outside a setup transaction, is kept
// for the next open of the same file.
void ReleaseObjects(bool keep = false)
{
    kalk::State& st = kalk::GetState();
    DeleteRecordset(st.pItems);
    DeleteRecordset(st.pFeeTypes);
    DeleteRecordset(st.pOtherTypes);
    DeleteRecordset(st.pBaseData);
    // Kept only with everything committed in the file itself: a file moved while kept would leave the log behind.
    if (keep && st.nSetupDepth == 0 && st.pDatabase && st.pDatabase->IsOpen() && st.pWorkspace &&
        st.pWorkspace->IsOpen() && Checkpointed(*st.pDatabase)) {
        KeptConnection& kept = Kept();
        kept.Drop();
        kept.pWorkspace = std::exchange(st.pWorkspace, nullptr);
        kept.pDatabase = std::exchange(st.pDatabase, nullptr);
        kept.strPath = st.strPath;
        kept.identity = FileIdentity(st.strPath);
    }
    CloseConnection(st.pWorkspace, st.pDatabase);
    st.nSetupDepth = 0;
    st.strPath.Empty();
}

// The kept connection when it is one to this file as it was at the close, else none (and a kept one is closed).
bool TakeKept(const CString& path, CDaoWorkspace*& pWorkspace, CDaoDatabase*& pDatabase)
{
    if (g_pKept == nullptr || g_pKept->pDatabase == nullptr)
        return false;
    KeptConnection& kept = *g_pKept;
    if (kept.strPath != path || kept.identity.empty() || FileIdentity(path) != kept.identity) {
        kept.Drop();
        return false;
    }
    pWorkspace = std::exchange(kept.pWorkspace, nullptr);
    pDatabase = std::exchange(kept.pDatabase, nullptr);
    kept.Drop();
    return true;
}

// Puts a new calculation database at path: a copy of seed, else an empty one. It is made whole under a name of its
// own beside it and then linked into place, so that a program starting at the same moment never opens it half-made;
// when another one put its database there first, that one stays and ours goes. An error while making it is thrown
// on.
void CreateWhole(CDaoWorkspace* pWorkspace, const CString& path, const CString& seed)
{
    static std::atomic<unsigned> counter{0};
    const std::string target = path.ToUtf8();
    const std::string temp = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const auto removeTemp = [&temp] {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(std::filesystem::path(temp + suffix), ec);
    };
    try {
        if (!seed.IsEmpty()) {
            // Opened first, so that a file that is no database is named as the one it is.
            CDaoDatabase shipped(pWorkspace);
            shipped.Open(seed, FALSE, TRUE);
            shipped.Close();
            DaoCopyDatabase(seed, CString::FromUtf8(temp));
        } else {
            CDaoDatabase db(pWorkspace);
            db.Create(CString::FromUtf8(temp), u";LANGID=0x0409;CP=1252;COUNTRY=0", 64);
            kalk::CreateTables(db);
            db.Close();
        }
    } catch (CDaoException* e) {
        // The user never named the file made beside his: the cause is told of the file he named.
        for (CDaoErrorInfo& info : e->m_errors)
            info.m_strDescription.Replace(CString::FromUtf8(temp), path);
        removeTemp();
        throw;
    } catch (...) {
        removeTemp();
        throw;
    }
    if (::link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST) {
        // A folder without hard links: put it in place unless one has come meanwhile.
        struct stat st{};
        if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
            ::rename(temp.c_str(), target.c_str());
    }
    removeTemp();
}

void OpenAtLast(CDaoRecordset* pRS, const char16_t* sql)
{
    pRS->Open(dbOpenDynaset, sql);
    if (!(pRS->IsBOF() && pRS->IsEOF()))
        pRS->MoveLast();
}

// Reads the wage unit from the base values. A unit whose factor would be 0, negative or no number (FEE_TN of
// 0, a text that is no number) is refused: every time would be divided by it. The minute stands in and the
// user is told.
void ReadWageUnit()
{
    kalk::State& st = kalk::GetState();
    const CString name = CzanKalk::getBaseData(u"FEE_DIM");
    const CString numerator = CzanKalk::getBaseData(u"FEE_TZ");
    const CString denominator = CzanKalk::getBaseData(u"FEE_TN");
    const double tz = TravexTextToDouble(numerator);
    const double tn = TravexTextToDouble(denominator);
    const double factor = tn != 0.0 ? tz * 60.0 / tn : 0.0;
    if (std::isfinite(factor) && factor > 0.0) {
        st.strWageUnitName = name;
        st.dWageUnitFactor = factor;
        return;
    }
    st.strWageUnitName = TravexTranslate(u"Min.");
    st.dWageUnitFactor = 1.0;
    CString text;
    text.Format(TravexTranslate(u"Die Lohneinheit der Kalkulationsdaten ist ungültig (%s / %s Stunden).\n"
                                u"Die Zeiten werden in Minuten gerechnet."),
                numerator, denominator);
    PromptMessageBox(text, MB_OK | MB_ICONERROR);
}

// A transaction step of the setup mode on the open calculation database; a DAO error is reported with the line.
void SetupStep(void (CDaoWorkspace::*step)(), long line)
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen)
        return;
    try {
        (st.pWorkspace->*step)();
        if (step == &CDaoWorkspace::BeginTrans)
            ++st.nSetupDepth;
        else if (st.nSetupDepth > 0)
            --st.nSetupDepth;
    } catch (CDaoException* e) {
        kalk::ReportDaoError(line, e);
    }
}

bool OpenKalkAt(const CString& path, const CString& seed);

} // namespace

bool CzanKalk::Initialize(bool flag)
{
    kalk::State& st = kalk::GetState();
    if (st.bOpen)
        return true;

    const KalkPlace place = LocateFolder(flag);
    if (place.folder.IsEmpty())
        return false;
    CString path = FindFileNoCase(place.folder, kFileName);
    if (path.IsEmpty())
        path = PathJoin(place.folder, kFileName);
    return OpenKalkAt(path, place.seed);
}

bool CzanKalk::CreateDatabase(const CString& path)
{
    Close();
    if (PathExists(path))
        return false;
    const bool made = OpenKalkAt(path, CString());
    Close();
    return made;
}

namespace {

bool OpenKalkAt(const CString& path, const CString& seed)
{
    kalk::State& st = kalk::GetState();

    try {
        const bool taken = TakeKept(path, st.pWorkspace, st.pDatabase);
        if (!taken) {
            st.pWorkspace = new CDaoWorkspace;
            st.pWorkspace->Create(u"zanKalk", u"admin", u"");
            st.pWorkspace->Append();
            st.pDatabase = new CDaoDatabase(st.pWorkspace);
        }
        st.pItems = new CDaoRecordset(st.pDatabase);
        st.pFeeTypes = new CDaoRecordset(st.pDatabase);
        st.pOtherTypes = new CDaoRecordset(st.pDatabase);
        st.pBaseData = new CDaoRecordset(st.pDatabase);

        if (taken) {
            // The kept connection is open on this file as it was left.
        } else if (PathExists(path)) {
            st.pDatabase->Open(path, FALSE, FALSE, u"");
        } else {
            // A folder without the file gets the installation's database, else a new, empty one.
            CreateWhole(st.pWorkspace, path, seed);
            st.pDatabase->Open(path, FALSE, FALSE, u"");
        }

        st.pItems->Open(dbOpenDynaset, kItemsQuery);
        OpenAtLast(st.pFeeTypes, u"select * from FeeTypes");
        OpenAtLast(st.pOtherTypes, u"select * from OtherTypes");
        OpenAtLast(st.pBaseData, u"select * from BaseData");

        st.strPath = path;
        st.bOpen = true;
        CzanKalk::ReInit();
        return true;
    } catch (CDaoException* e) {
        kalk::ReportDaoError(__LINE__, e);
    } catch (CException* e) {
        kalk::ReportOtherError(__LINE__, e);
    } catch (...) {
    }
    st.bOpen = false;
    ReleaseObjects();
    return false;
}

} // namespace

void CzanKalk::ReInit()
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen) {
        // Opening runs ReInit itself once the database is open.
        Initialize(true);
        return;
    }
    kalk::Reported(__LINE__, [&] {
        for (const BaseDefault& entry : kBaseDefaults) {
            CString criteria;
            criteria.Format(u"BD_ID = '%s'", entry.key);
            if (!st.pBaseData->FindFirst(criteria))
                setBaseData(entry.key, entry.value ? CString(entry.value) : TravexTranslate(u"Min."));
        }
    });
    ReadWageUnit();
}

void CzanKalk::Close()
{
    kalk::State& st = kalk::GetState();
    ReleaseObjects(st.bOpen);
    st.bOpen = false;
    st.strWageUnitName.Empty();
    st.dWageUnitFactor = 1.0;
    AfxDaoTerm();
}

bool CzanKalk::IsInitialized()
{
    return kalk::GetState().bOpen;
}

CString CzanKalk::getKalkFilePath()
{
    return kalk::GetState().strPath;
}

CDaoRecordset* CzanKalk::getFeeRec()
{
    const kalk::State& st = kalk::GetState();
    return st.bOpen ? st.pFeeTypes : nullptr;
}

CDaoRecordset* CzanKalk::getOtherRec()
{
    const kalk::State& st = kalk::GetState();
    return st.bOpen ? st.pOtherTypes : nullptr;
}

void CzanKalk::startSetupMode()
{
    SetupStep(&CDaoWorkspace::BeginTrans, __LINE__);
}

void CzanKalk::commitSetupMode()
{
    SetupStep(&CDaoWorkspace::CommitTrans, __LINE__);
}

void CzanKalk::cancelSetupMode()
{
    SetupStep(&CDaoWorkspace::Rollback, __LINE__);
}

CString CzanKalk::getBaseData(const CString& key)
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen)
        return CString();
    return kalk::Reported(__LINE__, [&] {
        CString criteria;
        criteria.Format(u"BD_ID = '%s'", SqlEscapeApostrophes(key));
        return st.pBaseData->FindFirst(criteria) ? kalk::VarToText(st.pBaseData->GetFieldValue(u"BD_Value"))
                                                 : CString();
    });
}

bool CzanKalk::setBaseData(const CString& key, const CString& value)
{
    kalk::State& st = kalk::GetState();
    if (!st.bOpen)
        return false;
    return kalk::Reported(__LINE__, st.pBaseData, [&] {
        CString criteria;
        criteria.Format(u"BD_ID = '%s'", SqlEscapeApostrophes(key));
        if (st.pBaseData->FindFirst(criteria)) {
            st.pBaseData->Edit();
        } else {
            st.pBaseData->AddNew();
            st.pBaseData->SetFieldValue(u"BD_ID", COleVariant(key));
        }
        st.pBaseData->SetFieldValue(u"BD_Value", COleVariant(value));
        st.pBaseData->Update();
        return true;
    });
}

double CzanKalk::getBaseFactor(const CString& key)
{
    const CString text = getBaseData(key);
    const double factor = TravexTextToDouble(text);
    return (factor == 0.0 || !std::isfinite(factor)) ? 1.0 : factor;
}
