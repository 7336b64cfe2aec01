// The SAP price synchronisation of 5,000 positions against the test SAP system on loopback, beside a floor that
// makes the same HTTP round trips (one kept connection, the same SOAP envelopes), computes the same prices and
// writes the same values in one SQLite transaction. Both sides are checked to leave the same prices.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include "BenchInput.h"
#include "BenchRatio.h"
#include "LvBenchHome.h"
#include "LvFixture.h"
#include "SapTestServer.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/SapRebates.h"
#include "lv/sap/LVSapQuery.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

// Number of positions the fixture is built for; Master reports the count the fixture actually
// made, taken from counts.positions.
constexpr int kPositions = 5000;
// The conditions text every article answers with on the test server, so both sides compute their
// prices from the same input.
const char* kConditions = "10;x;125.400;135;x;12.500-;204;x;2.000-;250;x;1.50-";

const std::string& Home()
{
    return LvBenchHome("tenvaro-sapbench");
}

// The test server is started once per process, on first use, and is never torn down; a failed
// start aborts, since no benchmark can run without it.
testsupport::SapTestServer& Server()
{
    static testsupport::SapTestServer* server = [] {
        auto* s = new testsupport::SapTestServer;
        if (!s->Start())
            std::abort();
        // The same user and password are given by the login prompt in Setup and by Floor's basic
        // authentication, so both sides log in alike.
        s->SetUser("tester", "bench");
        return s;
    }();
    return *server;
}

// The generated LV (TormakViaLV) with the customer and price date, and the test system knowing every article.
const std::string& Master()
{
    // Built once: later calls return the same path, and every benchmark copies this file rather
    // than generating it again.
    static const std::string path = [] {
        Home();
        LvPlainShell().SetEdition(u"TormakViaLV");
        const std::string file = Home() + "/master.zlv";
        LvFixtureCounts counts;
        if (!LvFixtureCreate(CString::FromUtf8(file), LvFixtureForPositions(kPositions), &counts))
            std::abort();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // Surcharge positions and parents take their prices from other positions: they are not asked for.
        sqlite3_exec(db, "UPDATE Position SET POS_Producer = '' WHERE POS_Action = '%' OR POS_OverPosition_ID = -1",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // One price entry per distinct article number still asked for; positions sharing an
        // article would only set the same entry again.
        sqlite3_prepare_v2(db, "SELECT DISTINCT POS_ItemNo FROM Position WHERE POS_Producer <> '' AND POS_ItemNo <> ''",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const CString item = CString::FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // The server is keyed by CLVSapQuery::ArticleKey of the item, the same key Floor puts
            // into each request, so both sides find the same entry.
            Server().SetPrice(CLVSapQuery::ArticleKey(item).ToUtf8(), "R1", kConditions);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        // The customer's address and the logon entry named BENCH, which the login prompt in Setup
        // selects as strLogonId, are registered before any login happens.
        Server().SetAddress("0000004711", {{"NAME1", "Großhandel"}});
        Server().WriteLogonEntry("BENCH");
        benchinput::Say("every benchmark", benchinput::LvFile(file, counts.positions) +
                                               ", its prices asked of the test SAP system on loopback");
        return file;
    }();
    return path;
}

// Every run works on a fresh copy, so no run sees prices an earlier one wrote; overwrite_existing
// lets the same name be reused each iteration.
std::string Copy(const char* name)
{
    const std::string target = Home() + "/" + name;
    fs::copy_file(Master(), target, fs::copy_options::overwrite_existing);
    return target;
}

// One position to ask a price for; calcField carries its current calc field into the rebate
// computation in Floor.
struct Row
{
    long id;
    std::string item;
    double quantity;
    std::string calcField;
};

// Reads the same positions Master registered prices for: those with a producer and an article
// number. COALESCE turns a null calc field into an empty string before it reaches Row.
std::vector<Row> ReadRows(sqlite3* db)
{
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT POS_ID, POS_ItemNo, POS_Quantity, COALESCE(POS_CalcField, '') FROM Position WHERE "
                       "(POS_Producer <> '') AND (POS_ItemNo <> '')",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                        sqlite3_column_double(st, 2), reinterpret_cast<const char*>(sqlite3_column_text(st, 3))});
    sqlite3_finalize(st);
    return rows;
}

// libcurl write callback: appends the received bytes to the std::string set as CURLOPT_WRITEDATA
// and returns the full byte count, which tells libcurl all of them were taken.
size_t Append(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Text between the first open tag and the next close tag after it, empty when either is missing.
// Example: Between("<A>12</A>", "<A>", "</A>") finds a = 0 and b = 5 and returns substr(3, 2),
// "12".
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const size_t a = text.find(open);
    if (a == std::string::npos)
        return std::string();
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

// The floor: the same round trips on one connection, the same computation, one transaction of updates.
void Floor(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const std::vector<Row> rows = ReadRows(db);
    // One easy handle serves every request, so libcurl can keep the connection open between them.
    CURL* curl = curl_easy_init();
    const std::string url = Server().Url() + "?sap-client=100&sap-language=DE";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"urn:sap-com:document:sap:rfc:functions:Z_SD_ZANVIK_PREISINFO\"");
    // An empty Expect header keeps libcurl from sending Expect: 100-continue before a POST body
    // and waiting for the answer to it.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, "tester");
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "bench");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    const CString calcType = u"K";
    // All updates go into one transaction, committed after the loop.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE Position SET POS_ListEP = ?, POS_EkRebate = ?, POS_EP = ?, POS_CalcField = ?, "
                       "POS_CalcType = ?, POS_RebateGroup = ?, POS_GP = ? WHERE POS_ID = ?",
                       -1, &up, nullptr);
    for (const Row& r : rows) {
        const std::string key = CLVSapQuery::ArticleKey(CString::FromUtf8(r.item)).ToUtf8();
        char menge[32];
        // The quantity asked for is rounded up to a whole number and written with three decimals:
        // 2.4 becomes "3.000".
        std::snprintf(menge, sizeof menge, "%.3f", std::ceil(r.quantity));
        const std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><rfc:Z_SD_ZANVIK_PREISINFO "
            "xmlns:rfc=\"urn:sap-com:document:sap:rfc:functions\"><KUNNR>0000004711</KUNNR><EAN11>" + key +
            "</EAN11><MENGE>" + menge + "</MENGE><DATUM>20260301</DATUM><MESSAGETABLE/><ORDER_CONDITION_EX/>"
            "</rfc:Z_SD_ZANVIK_PREISINFO></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        std::string answer;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        // answer is new for each request, so the handle's write target must be set to it again
        // every time.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(curl) != CURLE_OK)
            std::abort();
        const CString conditions = CString::FromUtf8(Between(answer, "<KONDI>", "</KONDI>"));
        const CString group = CString::FromUtf8(Between(answer, "<KONDM>", "</KONDM>"));
        CString field = CString::FromUtf8(r.calcField);
        CString levels;
        // The answer's conditions are converted and merged with the first calc token of the
        // position's field into levels; ApplySapRebates then fills results and may change field,
        // and a position it refuses is skipped with its row left as it was.
        MergeSapLevels(ConvertSapConditions(conditions), GetSapCalcToken(field, 0), FALSE, levels);
        CArray<double> results;
        if (!ApplySapRebates(levels, r.quantity, group, results, field))
            continue;
        const std::string fieldText = field.ToUtf8();
        const std::string groupText = group.ToUtf8();
        sqlite3_bind_double(up, 1, results[0]);
        sqlite3_bind_double(up, 2, results[1]);
        sqlite3_bind_double(up, 3, results[2]);
        sqlite3_bind_text(up, 4, fieldText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(up, 5, "K", -1, SQLITE_STATIC);
        sqlite3_bind_text(up, 6, groupText.c_str(), -1, SQLITE_TRANSIENT);
        // The total is the third result times the unrounded quantity, rounded to cents: 3.333 × 3
        // = 9.999, times 100 is 999.9, rounded 1000, so 10.00.
        sqlite3_bind_double(up, 7, std::round(results[2] * r.quantity * 100.0) / 100.0);
        sqlite3_bind_int(up, 8, static_cast<int>(r.id));
        sqlite3_step(up);
        // reset lets the same statement run again for the next row; every parameter is bound anew
        // each time, so no value carries over.
        sqlite3_reset(up);
    }
    sqlite3_finalize(up);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    sqlite3_close(db);
}

// Ours: the price synchronisation of the LV's SAP connection, logged in, on the open LV.
struct Ours
{
    // Opens the copy, finds its SAP query object and logs in through the prompt set in Setup; any
    // failure aborts, so a constructed Ours always holds a logged-in query with its customer set.
    explicit Ours(const std::string& file)
    {
        pm.Init(nullptr);
        if (!pm.OpenWorkspace(CString::FromUtf8(file)))
            std::abort();
        sap = LvSapQueryOf(&pm);
        if (sap == nullptr || !pm.SapLogin())
            std::abort();
        sap->SetCustomer(u"0000004711", u"20260301");
    }
    // Logs out before the workspace closes.
    ~Ours()
    {
        pm.SapLogout();
        pm.CloseWorkspace();
    }
    CLVPersistanceManager pm;
    CLVSapQuery* sap = nullptr;
};

// Writes the compared price columns of every priced position, in id order, as lines
// "id|listEP|rebate|EP|field", so two files can be compared as plain strings.
std::string Prices(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string all;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT POS_ID, POS_ListEP, POS_EkRebate, POS_EP, POS_CalcField FROM Position WHERE "
                           "POS_Producer <> '' ORDER BY POS_ID", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 5; ++c)
            all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + (c == 4 ? "\n" : "|");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return all;
}

// Runs once per process: the master file, the login prompt, the installation, and a check that
// both sides leave identical prices before anything is timed.
void Setup()
{
    static const bool done = [] {
        Master();
        CLVSapQuery::SetLoginPrompt([](CSapLogonValues& v) {
            v.strLogonId = u"BENCH";
            v.strUser = u"tester";
            v.strPassword = u"bench";
            v.strLanguage = u"DE";
            return IDOK;
        });
        LvSapInstall();
        // Both sides leave the same prices.
        const std::string a = Copy("check-ours.zlv");
        {
            Ours ours(a);
            if (!ours.sap->SyncPriceData() || !ours.pm.SaveWorkspace(CString::FromUtf8(a)))
                std::abort();
        }
        const std::string b = Copy("check-floor.zlv");
        Floor(b);
        const std::string pa = Prices(a), pb = Prices(b);
        // An empty result aborts as well, so the check cannot pass on files without priced
        // positions.
        if (pa != pb || pa.empty()) {
            std::fprintf(stderr, "bench_lv_sap: the floor does not leave the same prices\n");
            std::abort();
        }
        return true;
    }();
    (void)done;
}

// Only the synchronisation and the save are timed; copying, opening with login and closing are
// paused out.
void BM_SyncPriceData(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = Copy("ours.zlv");
        auto ours = std::make_unique<Ours>(file);
        state.ResumeTiming();
        if (!ours->sap->SyncPriceData())
            state.SkipWithError("SyncPriceData stopped");
        // The document's transaction reaches the file as the program's save does.
        ours->pm.SaveWorkspace(CString::FromUtf8(file));
        state.PauseTiming();
        // Destroying Ours logs out and closes the workspace, outside the timing.
        ours.reset();
        state.ResumeTiming();
    }
}

// Only Floor is timed; the copy is paused out, as in BM_SyncPriceData.
void BM_SyncPriceDataFloor(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = Copy("floor.zlv");
        state.ResumeTiming();
        Floor(file);
    }
}

// Wall time is measured, since the round trips to the server are part of what is compared.
BENCHMARK(BM_SyncPriceData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SyncPriceDataFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    CPromptService::Instance();
    // Each pair names a benchmark and its floor as the library reports them, with the iteration
    // count and real-time suffix added to the name.
    return benchratio::RunWithRatios(argc, argv, {{"BM_SyncPriceData/iterations:3/real_time",
                                                   "BM_SyncPriceDataFloor/iterations:3/real_time"}});
}
