// The SAP connection: login, logout, the price query and the address query.
#include "lv/sap/LVSapQuery.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "afx/AfxCp1252.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/data/SapRebates.h"
#include "lv/sap/SapErrorText.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"

namespace {

// The source name that ReportError receives from this file: with the DAO failures of the three
// queries and with the refusal of an LV that has no SAP fields.
constexpr LPCTSTR kSource = u"LVSAPQuery";
constexpr LPCTSTR kPriceModule = u"Z_SD_ZANVIK_PREISINFO";
constexpr LPCTSTR kAddressModule = u"Z_SD_ZANVIK_ADRESSINFO";

// Logon state shared by every CLVSapQuery in the process, guarded by its mutex. Readers copy what
// they need under the lock and work on the copy, so the prompt and the connect run without holding
// it.
struct ProcessState
{
    std::mutex mutex;
    int loggedIn = 0;
    CSapLogonValues values;
    CLVSapQuery::LoginPrompt prompt;
};

// Created on first use and then kept for the whole process; every instance reaches the same logon,
// values and prompt through it.
ProcessState& State()
{
    static ProcessState state;
    return state;
}

// RFC buffers hold single-byte text, so wide strings go out in code page 1252.
std::string Narrow(const CString& text)
{
    return AfxCp1252Encode(text.GetString());
}

// A null pointer, such as an exception name the call left unset, gives an empty string instead of
// failing.
CString Wide(const char* text)
{
    return CString(AfxCp1252Decode(text ? std::string_view(text) : std::string_view()).c_str());
}

// A text copied into an RFC buffer of exactly that length (cut or padded with blanks).
void CopyField(char* buffer, unsigned length, const CString& text)
{
    // Blanks first, then at most length bytes of the text: with length 10, "4711" becomes "4711"
    // followed by six blanks, and a longer text is cut after ten bytes.
    const std::string s = Narrow(text);
    std::memset(buffer, ' ', length);
    std::memcpy(buffer, s.data(), std::min<size_t>(length, s.size()));
    buffer[length] = 0;
}

// The log lines of a failed call whose code says no more than that it failed: the cause the connection holds
// (the RFC library's last error) follows on a line of its own, so the log tells a user what went wrong.
void AppendRfcFailure(CString& log, const CString& format, int rc)
{
    // The last error is read before anything else is formatted, while it still describes the
    // failed call.
    RfcErrorInfo info;
    RfcLastErrorEx(&info);
    log.AppendFormat(format, rc);
    if (info.message[0] != 0)
        log.AppendFormat(u"%s\n", Wide(info.message));
}

// The SAP system the user logged on to (the logon id), as the error sentences name it.
CString CurrentSystem()
{
    // The logon id is copied under the lock, so an error sentence built on another thread never
    // sees a half-written value.
    std::lock_guard lock(State().mutex);
    return State().values.strLogonId;
}

// A call whose connection broke: the user is told why in a sentence, the log gets the call, group, key and message.
void SapRfcErrorHandler(const char* operation)
{
    RfcErrorInfo info;
    RfcLastErrorEx(&info);
    // The report names the failed operation followed by "-> RfcClose", because the connection is
    // closed right after it.
    LvSapReportError(Wide(operation) + u" -> RfcClose", info, CurrentSystem(), MB_OK | MB_ICONERROR);
    RfcClose(kRfcHandleNull);
}

// RFC buffers that are released whatever way the query leaves.
class RfcBuffers
{
public:
    char* Alloc(unsigned length)
    {
        // Each buffer stays alive until the RfcBuffers object goes out of scope, so the call's
        // answers can still be trimmed and read after it. They are freed on every path out,
        // exceptions included.
        m_buffers.push_back(RfcAllocString(length));
        return m_buffers.back();
    }
    ~RfcBuffers()
    {
        for (char* b : m_buffers)
            RfcFreeString(b);
    }

private:
    std::vector<char*> m_buffers;
};

// Ten digits with leading zeros: 4711 becomes "0000004711", and 0 becomes "0000000000", the value
// LvSapCustomerAndDate rejects.
CString CustomerText(long number)
{
    return CString::Formatted(u"%.10d", number);
}

} // namespace

// Removes trailing blanks only, in place, by moving the terminator back; leading and inner blanks
// stay. A null buffer is ignored.
void TrimRfcText(char* buffer)
{
    if (buffer == nullptr)
        return;
    size_t n = std::strlen(buffer);
    while (n > 0 && buffer[n - 1] == ' ')
        buffer[--n] = 0;
}

// Writes one entry and a blank terminator in the slot after it, so each array needs one slot more
// than it has parameters. The next entry overwrites the previous terminator, which keeps the list
// closed after every call.
void SetRfcParameter(RfcParameter* entry, const char* name, unsigned type, void* address, unsigned length)
{
    entry[0] = RfcParameter();
    entry[0].name = name;
    entry[0].nlen = static_cast<unsigned>(std::strlen(name));
    entry[0].type = type;
    entry[0].leng = length;
    entry[0].addr = address;
    entry[1] = RfcParameter();
}

// Works like SetRfcParameter: the slot after the table gets a null name, which ends the table
// list.
void SetRfcTable(RfcTable* entry, const char* name, unsigned type, unsigned lineLength)
{
    entry[0] = RfcTable();
    entry[0].name = name;
    entry[0].nlen = static_cast<unsigned>(std::strlen(name));
    entry[0].type = type;
    entry[0].leng = lineLength;
    entry[1].name = nullptr;
}

CLVSapQuery::CLVSapQuery()
{
    // The handler takes effect when Connect passes m_env to RfcEnvironment; no allocator is set in
    // the environment.
    m_env.errorhandler = SapRfcErrorHandler;
    m_env.allocate = nullptr;
}

CLVSapQuery::~CLVSapQuery()
{
    Logout();
}

void CLVSapQuery::SetLoginPrompt(LoginPrompt prompt)
{
    std::lock_guard lock(State().mutex);
    State().prompt = std::move(prompt);
}

int CLVSapQuery::IsLoggedIn()
{
    std::lock_guard lock(State().mutex);
    return State().loggedIn;
}

void CLVSapQuery::SetCustomer(const CString& customer, const CString& priceDate)
{
    m_strCustomer = customer;
    m_strPriceDate = priceDate;
}

CString CLVSapQuery::ManufacturerPrefix()
{
    // The setting is trimmed, so stray blanks around it never end up inside the article key.
    CString prefix = GetProfileString(u"Settings", u"SAPHerstellerPraefix", u"4006501");
    prefix.Trim();
    return prefix;
}

CString CLVSapQuery::ArticleKey(const CString& itemNo)
{
    const CString prefix = ManufacturerPrefix();
    CString key = prefix;
    // The padding assumes a prefix of seven characters, whatever the setting holds. With a 7-digit
    // prefix and item "12345", one zero is added, giving prefix + "0" + "12345", thirteen
    // characters. An item of seven or more characters gets no zeros, and Left(13) cuts its end.
    const int zeros = 13 - 7 - itemNo.GetLength();
    for (int i = 0; i < zeros; ++i)
        key += u"0";
    key += itemNo;
    return key.Left(13);
}

void CLVSapQuery::CloseAll()
{
    RfcClose(kRfcHandleNull);
}

int CLVSapQuery::Connect()
{
    // Installs m_env, and with it SapRfcErrorHandler, before the connection is opened.
    RfcEnvironment(&m_env);
    CSapLogonValues v;
    {
        std::lock_guard lock(State().mutex);
        v = State().values;
    }
    CString connect;
    // The values are a copy taken under the lock. The logon id is quoted, while user, password and
    // language go into the string as they are.
    connect.Format(u"SAPLOGON_ID=\"%s\" CLIENT=2 USER=%s PASSWD=%s LANG=%s", v.strLogonId, v.strUser,
                   v.strPassword, v.strLanguage);
    std::string buffer = Narrow(connect);
    // The connect string is capped at 1023 bytes before RfcOpenEx receives it.
    if (buffer.size() > 1023)
        buffer.resize(1023);
    RfcErrorInfo info;
    m_hRfc = RfcOpenEx(buffer.c_str(), &info);
    // The buffer held the password: it does not stay in memory longer than the call.
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (m_hRfc != kRfcHandleNull)
        return 1;
    // The user reads the cause in a sentence (a refused logon with the error icon, the rest with the exclamation
    // mark); group, key and the transport's own message go to the log.
    const bool refused = std::strcmp(info.key, "RFC_ERROR_LOGON_FAILURE") == 0;
    LvSapReportError(CString(u"RfcOpenEx ") + v.strLogonId, info, v.strLogonId,
                     MB_OK | (refused ? MB_ICONERROR : MB_ICONEXCLAMATION));
    return 0;
}

// Returns 1 when a connection is usable and 0 when no prompt is set or the user cancels. While the
// prompt answers IDOK it is shown again after each failed Connect, and every failure has already
// been reported to the user.
int CLVSapQuery::EnsureLogin()
{
    if (IsLoggedIn()) {
        // A connection that no longer answers is logged out. The retry then finds no logon and
        // goes on to the prompt.
        if (RfcListen(m_hRfc) == RFC_FAILURE) {
            Logout();
            return EnsureLogin();
        }
        m_strLog = LvTranslate(u"SAP-Login ok.\n");
        return 1;
    }
    // The prompt is copied out and called after the lock is released. The mutex is not recursive,
    // so a prompt that called IsLoggedIn or SetLoginPrompt under the lock would block forever.
    LoginPrompt prompt;
    {
        std::lock_guard lock(State().mutex);
        prompt = State().prompt;
    }
    if (!prompt)
        return 0;
    for (;;) {
        CSapLogonValues values;
        {
            std::lock_guard lock(State().mutex);
            values = State().values;
        }
        // The prompt edits a copy of the stored values, starting from the last ones used. They are
        // stored only after IDOK, so a cancel leaves the earlier values in place.
        if (prompt(values) != IDOK)
            return 0;
        {
            std::lock_guard lock(State().mutex);
            State().values = values;
        }
        if (Connect())
            break;
    }
    if (!m_strLog.IsEmpty())
        LvSapOutput(m_strLog);
    // loggedIn is set only after Connect has succeeded, under the same lock that reads the values
    // to remember.
    CSapLogonValues values;
    {
        std::lock_guard lock(State().mutex);
        values = State().values;
        State().loggedIn = 1;
    }
    // Logon id, user and language are kept for the next session; the password is not written to
    // the profile.
    WriteProfileString(u"Settings", u"SAPLogonId", values.strLogonId);
    WriteProfileString(u"Settings", u"LastUser", values.strUser);
    WriteProfileString(u"Settings", u"LastLoginLanguage", values.strLanguage);
    m_strLog = LvTranslate(u"SAP-Login ok.\n");
    return 1;
}

// Does nothing when no logon is recorded, so the destructor and the error paths can call it again
// without harm.
void CLVSapQuery::Logout()
{
    {
        std::lock_guard lock(State().mutex);
        if (!State().loggedIn)
            return;
        State().loggedIn = 0;
    }
    m_strLog += LvTranslate(u"SAP-Logout.\n");
    // Makes the same call as CloseAll. m_hRfc is cleared so that this instance holds no stale
    // handle.
    RfcClose(kRfcHandleNull);
    m_hRfc = kRfcHandleNull;
}

// Returns the RFC return code. The outputs are set from the answer only when it is RFC_OK, apart
// from exception and articleKey, which are always set. The caller decides what each code means.
int CLVSapQuery::CallPrice(const CString& itemNo, double quantity, CString& articleKey, CString& rebateGroup,
                           CString& conditions, CString& exception)
{
    RfcBuffers buffers;
    char* kunnr = buffers.Alloc(10);
    char* ean = buffers.Alloc(13);
    char* datum = buffers.Alloc(8);
    char* menge = buffers.Alloc(11);
    char* kondm = buffers.Alloc(2);
    char* kondi = buffers.Alloc(512);
    CopyField(kunnr, 10, m_strCustomer);
    articleKey = ArticleKey(itemNo);
    CopyField(ean, 13, articleKey);
    TrimRfcText(ean);
    CopyField(datum, 8, m_strPriceDate);
    // The quantity is rounded up and sent with three decimals: 2.4 becomes 3, and then "3.000".
    const std::string amount = Narrow(CString::Formatted(u"%.3f", std::ceil(quantity)));
    std::memcpy(menge, amount.data(), std::min<size_t>(11, amount.size()));
    unsigned char bcd[7] = {};
    int decimals = 3;
    // The text quantity becomes a 7-byte packed number with three decimals, which MENGE receives
    // as BCD below.
    RfcConvertCharToBcd(menge, static_cast<unsigned>(std::strlen(menge)), &decimals, bcd, sizeof bcd);

    // Four exported values, two imported values and two tables, each array with one extra slot for
    // the terminator that SetRfcParameter or SetRfcTable writes.
    RfcParameter exporting[5];
    RfcParameter importing[3];
    RfcTable tables[3];
    SetRfcParameter(&exporting[0], "KUNNR", RFC_TYPE_CHAR, kunnr, 10);
    SetRfcParameter(&exporting[1], "EAN11", RFC_TYPE_CHAR, ean, 13);
    SetRfcParameter(&exporting[2], "MENGE", RFC_TYPE_BCD, bcd, 7);
    exporting[2].decimals = 3;
    SetRfcParameter(&exporting[3], "DATUM", RFC_TYPE_CHAR, datum, 8);
    SetRfcParameter(&importing[0], "KONDM", RFC_TYPE_CHAR, kondm, 2);
    SetRfcParameter(&importing[1], "KONDI", RFC_TYPE_CHAR, kondi, 512);
    SetRfcTable(&tables[0], "MESSAGETABLE", RFC_TYPE_CHAR, 552);
    SetRfcTable(&tables[1], "order_condition_ex", RFC_TYPE_CHAR, 1024);
    // Set by the call to the name of an ABAP exception, if one was raised; it stays null
    // otherwise, which Wide turns into an empty string.
    char* raised = nullptr;
    const RfcRc rc = RfcCallReceive(m_hRfc, "Z_SD_ZANVIK_PREISINFO", exporting, importing, tables, &raised);
    exception = Wide(raised);
    if (rc == RFC_OK) {
        TrimRfcText(kondi);
        conditions = Wide(kondi);
        // The rebate group stands in the calculation field's blank-separated token, so SAP's padding goes.
        TrimRfcText(kondm);
        rebateGroup = Wide(kondm);
    }
    return rc;
}

// Prices one position. It returns 0 when there is no database, no position, an empty answer or an
// exception, and 1 once the levels are merged and the position is marked as priced.
int CLVSapQuery::QueryPrice(long positionId, CString& levels)
{
    if (m_pPM == nullptr || m_pPM->GetDatabase() == nullptr)
        return 0;
    try {
        CDaoRecordset rs(m_pPM->GetDatabase());
        CString sql;
        sql.Format(u"SELECT * FROM Position WHERE POS_ID = %d", static_cast<int>(positionId));
        rs.Open(dbOpenDynaset, sql);
        if (rs.IsEOF())
            return 0;
        CString key, group, conditions, exception;
        const int rc = CallPrice(LvVarText(rs.GetFieldValue(u"POS_ItemNo")),
                                 LvVarDouble(rs.GetFieldValue(u"POS_Quantity")), key, group, conditions, exception);
        if (rc == RFC_OK) {
            if (conditions.IsEmpty()) {
                m_strLog.AppendFormat(u" EAN11 %s: %s\n", key, LvTranslate(u"keine Information erhalten."));
                return 0;
            }
            CString previous = levels;
            // Without levels from the caller, the merge starts from token 0 of the position's
            // calculation field.
            if (previous.IsEmpty())
                previous = GetSapCalcToken(LvVarText(rs.GetFieldValue(u"POS_CalcField")), 0);
            MergeSapLevels(ConvertSapConditions(conditions), previous, FALSE, levels);
            // The map's size becomes m_lSapPricedCount below, so a position counts once however
            // often it is priced.
            m_pPM->GetSapPositionMap()[positionId] = 0;
        } else {
            m_strLog += u"\n";
            RfcErrorInfo info;
            RfcLastErrorEx(&info);
            switch (rc) {
            case RFC_EXCEPTION:
                LvSapReportError(kPriceModule, info, CurrentSystem(), MB_OK | MB_ICONERROR, exception);
                return 0;
            // The logon id is read before Logout, and the report is made after it.
            case RFC_SYS_EXCEPTION: {
                const CString system = CurrentSystem();
                Logout();
                LvSapReportError(kPriceModule, info, system, MB_OK | MB_ICONERROR, exception);
                return 0;
            }
            case RFC_CLOSED:
                m_strLog += LvTranslate(u" die Verbindung wurde geschlossen.\n");
                return 0;
            default:
                AppendRfcFailure(m_strLog, LvTranslate(u" Beim Abfragen der Daten ist ein Fehler (%d) aufgetreten.\n"), rc);
            }
        }
        rs.Close();
        m_pPM->m_lSapPricedCount = static_cast<long>(m_pPM->GetSapPositionMap().size());
        m_pPM->UpdateSapFlags();
        return 1;
    } catch (CDaoException* e) {
        CloseAll();
        ReportError(kSource, __LINE__, LvDaoText(e), MB_ICONERROR);
        e->Delete();
        return 0;
    }
}

// Reprices every position that has a producer and an item number, writing prices and sums into the
// LV. It returns 1 when every position answered, and 0 after a stop, an unread answer or a DAO
// failure; m_strLastCause then holds the user's sentence.
int CLVSapQuery::SyncPriceData(const std::function<void(int done, int total)>& step)
{
    if (m_pPM == nullptr || m_pPM->GetDatabase() == nullptr)
        return 0;
    CDaoDatabase* db = m_pPM->GetDatabase();
    std::vector<long> parents;
    std::set<long> collected;
    int result = 1;
    CString stoppedAt, stoppedItem;
    m_strLastCause.Empty();
    std::vector<CString> unread; // articles whose answer could not be read
    try {
        const CString priced = u"(POS_Producer <> '') AND (POS_ItemNo <> '')";
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE " + priced);
        m_strLog += LvTranslate(u"Abgleichen der Preisdaten\n");
        const CString calcType = LvTranslate(u"@K=Kalkulation@K");
        long previousTitle = -1;
        int zero = 0;
        // The count query runs only when a step callback is given; without one, total stays 0.
        const int total = step ? static_cast<int>(DaoCount(db, u"*", u"Position", priced)) : 0;
        int done = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Called before each position with the number already done, so the last call reports
            // total - 1, never total.
            if (step)
                step(done++, total);
            const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            const double quantity = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
            const CString itemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
            CString key, group, conditions, exception;
            const int rc = CallPrice(itemNo, quantity, key, group, conditions, exception);
            // An ABAP exception or a closed connection ends the loop. A system exception is only
            // logged, and the next position goes to the same connection. Any other code marks the
            // article unread and moves on.
            if (rc != RFC_OK) {
                m_strLog += u"\n";
                if (rc == RFC_EXCEPTION) {
                    RfcErrorInfo info;
                    RfcLastErrorEx(&info);
                    LvSapReportError(kPriceModule, info, CurrentSystem(), MB_OK | MB_ICONERROR, exception);
                    m_strLastCause = LvSapErrorSentence(info, CurrentSystem(), exception);
                    stoppedAt = key;
                    stoppedItem = itemNo;
                    result = 0;
                    break;
                }
                if (rc == RFC_SYS_EXCEPTION) {
                    RfcErrorInfo info;
                    RfcLastErrorEx(&info);
                    m_strLog.AppendFormat(u"%s: %s, EAN11: %s", exception, Wide(info.message), key);
                    continue;
                }
                RfcErrorInfo info;
                RfcLastErrorEx(&info);
                if (rc == RFC_CLOSED) {
                    m_strLastCause = LvSapErrorSentence(info, CurrentSystem(), CString());
                    m_strLog += LvTranslate(u"Fehler: die Verbindung wurde geschlossen.\n");
                    if (info.message[0] != 0)
                        m_strLog.AppendFormat(u"%s\n", Wide(info.message));
                    stoppedAt = key;
                    stoppedItem = itemNo;
                    result = 0;
                    break;
                }
                // A position whose answer could not be read keeps its price; the run has not done its work.
                m_strLog.AppendFormat(LvTranslate(u"Fehler: Beim Abfragen der Daten ist ein Fehler (%d) aufgetreten.\n"),
                                      rc);
                if (info.message[0] != 0)
                    m_strLog.AppendFormat(u"%s\n", Wide(info.message));
                unread.push_back(itemNo);
                m_strLastCause = LvSapErrorSentence(info, CurrentSystem(), CString());
                result = 0;
                continue;
            }
            // An empty answer is still written: list price 0, factor 1, price 0, an empty
            // calculation field, and the position counts as priced.
            double listPrice = 0.0, factor = 1.0, price = 0.0;
            CString calcField;
            if (conditions.IsEmpty()) {
                m_strLog.AppendFormat(u" EAN11 %s: %s\n", key, LvTranslate(u"keine Information erhalten."));
            } else {
                calcField = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
                CString levels;
                MergeSapLevels(ConvertSapConditions(conditions), GetSapCalcToken(calcField, 0), FALSE, levels);
                CArray<double> results;
                if (!ApplySapRebates(levels, quantity, group, results, calcField)) {
                    m_strLog.AppendFormat(u" EAN11 %s: %s\n", key, LvTranslate(u"Fehler beim Rechnen."));
                    continue;
                }
                // ApplySapRebates returns list price, factor and price in this order; a failed
                // calculation skips the position, writes nothing and keeps result unchanged.
                listPrice = results[0];
                factor = results[1];
                price = results[2];
            }
            m_pPM->GetSapPositionMap()[id] = 0;
            rs.Edit();
            rs.SetFieldValue(u"POS_ListEP", COleVariant(listPrice));
            rs.SetFieldValue(u"POS_EkRebate", COleVariant(factor));
            rs.SetFieldValue(u"POS_EP", COleVariant(price));
            rs.SetFieldValue(u"POS_CalcField", COleVariant(calcField));
            rs.SetFieldValue(u"POS_CalcType", COleVariant(calcType));
            rs.SetFieldValue(u"POS_RebateGroup", COleVariant(group));
            rs.Update();
            // Sums are recalculated on the record just updated; the parents are left for the pass
            // after the loop.
            m_pPM->GetCalculator().CalcPositionSums(&rs, zero, 0);
            const long parent = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
            // The set keeps each parent once, and the vector keeps them in the order they were
            // first met, which is the order of the recalculation below.
            if (parent > 0 && collected.insert(parent).second)
                parents.push_back(parent);
            const long title = LvVarLong(rs.GetFieldValue(u"POS_ST_ID"));
            // A title's structure flag is set each time the title differs from that of the
            // previous row, so a run of positions under one title sets it once.
            if (title != previousTitle) {
                CPMStructure::SetStructureFlag(CPMStructure::GetPositionCtxPath(db, id), db, u"ST_MustCalcSum", 1);
                previousTitle = title;
            }
        }
        rs.Close();
        // Also after a stop: the parents of what was written carry its sums.
        if (!parents.empty()) {
            CDaoRecordset all(db);
            all.Open(dbOpenDynaset, u"SELECT * FROM Position");
            for (long parent : parents) {
                CString filter;
                filter.Format(u"POS_ID = %ld", parent);
                if (all.FindFirst(filter))
                    m_pPM->GetCalculator().CalcPositionSums(&all, zero, 0);
            }
            all.Close();
        }
        // The article where it stopped is named by its number, and by its EAN11 where SAP gave one; a run that
        // went on past answers it could not read names their articles.
        if (!stoppedItem.IsEmpty() && !stoppedAt.IsEmpty())
            m_strLog.AppendFormat(LvTranslate(u"Abgleich abgebrochen bei EAN11 %s (Artikel %s); die Positionen davor "
                                              u"sind aktualisiert.\n"),
                                  stoppedAt, stoppedItem);
        else if (!stoppedItem.IsEmpty())
            m_strLog.AppendFormat(LvTranslate(u"Abgleich abgebrochen bei Artikel %s; die Positionen davor sind "
                                              u"aktualisiert.\n"),
                                  stoppedItem);
        // At most ten articles are named: with 13 unread, ten names are followed by " und 3
        // weitere". The singular sentence is used when exactly one is unread.
        if (!unread.empty()) {
            constexpr size_t kNamed = 10;
            CString names;
            for (size_t i = 0; i < unread.size() && i < kNamed; ++i)
                names += (i ? CString(u", ") : CString()) + unread[i];
            if (unread.size() > kNamed)
                names.AppendFormat(LvTranslate(u" und %d weitere"), static_cast<int>(unread.size() - kNamed));
            m_strLog.AppendFormat(LvTranslate(unread.size() == 1 ? u"Für den Artikel %s kam keine lesbare Antwort; "
                                                                   u"sein Preis ist unverändert.\n"
                                                                 : u"Für die Artikel %s kam keine lesbare Antwort; "
                                                                   u"ihre Preise sind unverändert.\n"),
                                  names);
        }
        // The count comes from the position map, so positions priced earlier in the session are
        // counted too.
        m_pPM->m_lSapPricedCount = static_cast<long>(m_pPM->GetSapPositionMap().size());
        m_pPM->UpdateSapFlags();
        return result;
    } catch (CDaoException* e) {
        CloseAll();
        ReportError(kSource, __LINE__, LvDaoText(e), MB_ICONERROR);
        e->Delete();
        return 0;
    }
}

// Refreshes one address of the LV, chosen by its ADR_ID (such as "FH"), from its customer number
// in SAP. It returns 1 once the record is updated and 0 in every other case.
int CLVSapQuery::QueryAddress(const CString& key)
{
    if (m_pPM == nullptr || m_pPM->GetDatabase() == nullptr)
        return 0;
    try {
        CDaoRecordset rs(m_pPM->GetDatabase());
        CString sql;
        sql.Format(u"SELECT * FROM Address WHERE ADR_ID = '%s'", LvSqlText(key));
        rs.Open(dbOpenDynaset, sql);
        if (rs.IsEOF())
            return 0;
        const long number = LvVarLong(rs.GetFieldValue(u"ADR_CustNo"));
        // An address with no customer number, or one of zero or less, is never queried.
        if (number <= 0)
            return 0;
        const CString customer = CustomerText(number);

        // Names and lengths match entry by entry; each import gets its own buffer of that length,
        // and the thirteenth entry is followed by the terminator in slot 13.
        static const char* const kImports[] = {"NAME1", "NAME2", "PSTLZ", "ORT01", "STRAS", "LAND1", "NAME3",
                                               "NAME4", "ORT02", "PFACH", "PSTL2", "TELEF", "FAXNR"};
        static const unsigned kLengths[] = {35, 35, 10, 35, 35, 3, 35, 35, 35, 10, 10, 30, 30};
        RfcBuffers buffers;
        char* kunnr = buffers.Alloc(10);
        CopyField(kunnr, 10, customer);
        char* fields[13];
        RfcParameter exporting[2];
        RfcParameter importing[14];
        SetRfcParameter(&exporting[0], "KUNNR", RFC_TYPE_CHAR, kunnr, 10);
        for (int i = 0; i < 13; ++i) {
            fields[i] = buffers.Alloc(kLengths[i]);
            SetRfcParameter(&importing[i], kImports[i], RFC_TYPE_CHAR, fields[i], kLengths[i]);
        }
        char* raised = nullptr;
        // No tables are passed to this module, only the customer number and the thirteen imports.
        const RfcRc rc = RfcCallReceiveEx(m_hRfc, "Z_SD_ZANVIK_ADRESSINFO", exporting, importing, nullptr, nullptr,
                                          &raised);
        if (rc == RFC_OK) {
            for (char* f : fields)
                TrimRfcText(f);
            // ADR_Name2 joins NAME2, then NAME3 after " \n", then NAME4 after a blank, each added
            // only when not empty after trimming. "A", "B" and "" give "A \nB", which is then cut
            // to 100 characters.
            CString name2 = Wide(fields[1]);
            if (fields[6][0])
                name2 += CString(u" \n") + Wide(fields[6]);
            if (fields[7][0])
                name2 += CString(u" ") + Wide(fields[7]);
            name2 = name2.Left(100);
            rs.Edit();
            rs.SetFieldValue(u"ADR_Name", COleVariant(Wide(fields[0])));
            rs.SetFieldValue(u"ADR_Name2", COleVariant(name2));
            rs.SetFieldValue(u"ADR_ZIP", COleVariant(Wide(fields[2])));
            rs.SetFieldValue(u"ADR_City", COleVariant(Wide(fields[3])));
            rs.SetFieldValue(u"ADR_Street", COleVariant(Wide(fields[4])));
            rs.SetFieldValue(u"ADR_POB", COleVariant(Wide(fields[9])));
            rs.SetFieldValue(u"ADR_Phone", COleVariant(Wide(fields[11])));
            rs.SetFieldValue(u"ADR_Fax", COleVariant(Wide(fields[12])));
            rs.Update();
            return 1;
        }
        m_strLog += u"\n";
        const CString exception = Wide(raised);
        switch (rc) {
        case RFC_EXCEPTION:
            // An unknown customer gets its own message naming the ten-digit number; other
            // exceptions go through the general SAP error report.
            if (exception == u"KUNNR_NICHT_VORHANDEN") {
                CString text;
                text.Format(LvTranslate(u"Die Kundennummer '%s' ist nicht vorhanden"), customer);
                PromptMessageBox(text, MB_OK | MB_ICONERROR);
            } else {
                RfcErrorInfo info;
                RfcLastErrorEx(&info);
                LvSapReportError(kAddressModule, info, CurrentSystem(), MB_OK | MB_ICONERROR, exception);
            }
            return 0;
        case RFC_SYS_EXCEPTION: {
            RfcErrorInfo info;
            RfcLastErrorEx(&info);
            const CString system = CurrentSystem();
            Logout();
            LvSapReportError(kAddressModule, info, system, MB_OK | MB_ICONERROR, exception);
            return 0;
        }
        case RFC_CLOSED:
            m_strLog += LvTranslate(u"Fehler: die Verbindung wurde geschlossen.\n");
            return 0;
        default:
            AppendRfcFailure(m_strLog, LvTranslate(u"Fehler: Beim Abfragen der Daten ist ein Fehler (%d) aufgetreten.\n"),
                             static_cast<int>(rc));
            return 0;
        }
    } catch (CDaoException* e) {
        CloseAll();
        ReportError(kSource, __LINE__, LvDaoText(e), MB_ICONERROR);
        e->Delete();
        return 0;
    }
}

// Queries the five address kinds one after another; each success adds 1, so m_nAddressesRefreshed
// ends between 0 and 5.
void CLVSapQuery::SyncAddressData()
{
    m_strLog += LvTranslate(u"Abgleichen der Adressdaten\n");
    m_nAddressesRefreshed = 0;
    for (const char16_t* key : {u"PL", u"BH", u"AT", u"AN", u"FH"})
        m_nAddressesRefreshed += QueryAddress(key);
}

// Null when there is no manager or its connection is not a CLVSapQuery.
CLVSapQuery* LvSapQueryOf(CLVPersistanceManager* pm)
{
    return pm ? dynamic_cast<CLVSapQuery*>(pm->GetSapConnection()) : nullptr;
}

// Runs once per process, however many times it is called. Rebate kinds already registered are
// kept, and the default levels are added only to an empty table.
void LvSapInstall()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& kinds = LvSapRebateKinds();
        if (kinds.empty())
            for (int id : SapKeptLevels())
                kinds[static_cast<UINT>(id)] = SapLevelName(id);
        SetLvSapFactory([] { return std::make_unique<CLVSapQuery>(); });
    });
}

CString LvSapProjectRefusal()
{
    return LvTranslate(u"Kundennummer oder Preisdatum sind ungültig!\n\nKorrigieren Sie diese bitte zuerst, um "
                       u"aktuelle Daten\naus dem SAP-System zu erhalten.");
}

// Reads the customer number of the "FH" address and the project's delivery date. On success,
// priceDate holds the year, then month and day as two digits each. When either is missing, the
// message is shown and false is returned.
bool LvSapCustomerAndDate(CLVPersistanceManager& pm, CString& customer, CString& priceDate, const CString& message)
{
    customer.Empty();
    priceDate.Empty();
    CDaoDatabase* db = pm.GetDatabase();
    if (db != nullptr) {
        const COleVariant number = DaoLookup(db, u"ADR_CustNo", u"Address", u"ADR_ID = 'FH'");
        if (!LvVarIsNull(number))
            customer = CustomerText(LvVarLong(number));
        // Only a date value counts; a null or any other variant leaves priceDate empty, which is
        // refused below.
        const COleVariant date = DaoLookup(db, u"PRJ_DeliveryDate", u"Project", CString());
        if (date.vt == VT_DATE) {
            const COleDateTime d(date.date);
            if (d.GetStatus() == COleDateTime::valid && d.GetYear() > 0)
                priceDate.Format(u"%d%.2d%.2d", d.GetYear(), d.GetMonth(), d.GetDay());
        }
    }
    // A customer number of 0 formats to all zeros and is refused like a missing one.
    if (customer.IsEmpty() || customer == CustomerText(0) || priceDate.IsEmpty()) {
        PromptMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

namespace {

// An LV made by an edition without the SAP connection has no place for what the update writes.
bool HasSapFields(CLVPersistanceManager& pm)
{
    CDaoDatabase* db = pm.GetDatabase();
    if (db == nullptr)
        return false;
    try {
        CDaoTableDef table(db);
        table.Open(u"Project");
        const bool has = DaoFieldExists(&table, u"PRJ_SAPFlags");
        table.Close();
        return has;
    } catch (CDaoException* e) {
        e->Delete();
        return false;
    }
}

} // namespace

// Runs the whole update: addresses, then prices. It returns -1 when nothing was done (no SAP
// connection, no SAP fields, no logon, or a bad customer or date), otherwise the result of
// SyncPriceData.
int LvSapUpdateProject(CLVPersistanceManager& pm, const std::function<void(int percent)>& progress)
{
    CLVSapQuery* sap = LvSapQueryOf(&pm);
    if (sap == nullptr)
        return -1;
    if (!HasSapFields(pm)) {
        ReportError(kSource, __LINE__,
                    LvTranslate(u"Dieses LV hat keine SAP-Daten (es wurde mit einer Ausgabe ohne SAP-Anbindung "
                                u"angelegt): es kann nicht mit dem SAP-System abgeglichen werden."),
                    MB_ICONERROR);
        return -1;
    }
    if (!pm.SapLogin())
        return -1;
    CString customer, date;
    if (!LvSapCustomerAndDate(pm, customer, date, LvSapProjectRefusal()))
        return -1;
    // The addresses are a tenth of the work, the positions the rest.
    if (progress)
        progress(0);
    sap->SetCustomer(customer, date);
    sap->SyncAddressData();
    if (progress)
        progress(10);
    std::function<void(int, int)> step;
    if (progress)
        step = [&progress](int positions, int total) {
            if (total > 0)
                progress(10 + static_cast<int>(90LL * positions / total));
        };
    const int done = sap->SyncPriceData(step);
    if (progress)
        progress(100);
    // The LV is marked modified and flagged as synchronized even after a partial run, since
    // positions before a stop are already written.
    pm.SetModified(1);
    try {
        pm.GetDatabase()->Execute(CString::Formatted(u"UPDATE Project SET PRJ_SAPFlags = %u", 1u), dbFailOnError);
    } catch (CDaoException* e) {
        ReportError(kSource, __LINE__, LvDaoText(e), MB_ICONERROR);
        e->Delete();
    }
    // The collected log goes to the output, then is emptied so that the next update starts from a
    // clean log.
    LvSapOutput(sap->GetLog());
    sap->GetLog().Empty();
    return done;
}
