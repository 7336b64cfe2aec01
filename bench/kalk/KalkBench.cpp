// Pricing speed of the item calculation: calcItem in mode 0 over 10,000 positions of an LV database, as a
// recalculation of all calculated positions does it (one workspace transaction around the run), and its text as
// the calculation view asks for it; each beside its floor, the same prices and texts worked out in plain C++ from
// the rows read through the SQLite C API (prices written back with one prepared UPDATE per row), checked to store
// ours' prices and make ours' texts. CPU time; the ratios follow the report.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/lv/SqliteRows.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoCore.h"
#include "exchange/calc/Kalk.h"

namespace fs = std::filesystem;

namespace {

// Rows CreatePositions inserts; BM_CalcItemFloor's check also expects the floor to visit exactly
// this many, and the text floor reserves this many strings.
constexpr int kPositions = 10000;

// Built once through Env(), in this order: environment variables, CzanKalk::Initialize, the rate
// rows, the workspace and the LV database, then the positions. The destructor undoes these in
// reverse and deletes the folder.
struct BenchEnv
{
    fs::path root;
    CDaoWorkspace workspace;
    std::unique_ptr<CDaoDatabase> lv;

    // The two environment variables are set, and the install folder is made, before
    // CzanKalk::Initialize runs. A failed Initialize aborts the process, because no benchmark can
    // run without it.
    BenchEnv()
    {
        // mkdtemp overwrites the trailing XXXXXX in place and creates the folder, so the template
        // must be a writable array rather than a pointer to a literal.
        char tmpl[] = "/tmp/tenvaro-kalk-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("TENVARO_HOME", (root / "home").c_str(), 1);
        setenv("TENVARO_INSTALL_DIR", (root / "install").c_str(), 1);
        fs::create_directories(root / "install" / "Common Files" / "Kalkulation");
        if (!CzanKalk::Initialize(false))
            std::abort();
        FillKalk();
        workspace.Create(u"bench", u"admin", u"");
        workspace.Append();
        lv = std::make_unique<CDaoDatabase>(&workspace);
        lv->Create(CString::FromUtf8((root / "bench.zlv").string()), dbLangGeneral, dbVersion40);
        CreatePositions();
    }

    // The database is closed before its workspace, then CzanKalk. remove_all takes an error_code
    // so that a folder it cannot delete does not throw during static destruction.
    ~BenchEnv()
    {
        lv->Close();
        workspace.Close();
        CzanKalk::Close();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The prefix picks the table's field names: AddRate(rs, u"FT_", u"L3", 0.8, 1.1) fills
    // FT_ShortName "L3", FT_LongName "L3 lang", FT_EK 0.8 and FT_VK 1.1.
    static void AddRate(CDaoRecordset* rs, const CString& prefix, const CString& name, double ek, double vk)
    {
        rs->AddNew();
        rs->SetFieldValue(prefix + u"ShortName", COleVariant(name));
        rs->SetFieldValue(prefix + u"LongName", COleVariant(name + u" lang"));
        rs->SetFieldValue(prefix + u"EK", COleVariant(ek));
        rs->SetFieldValue(prefix + u"VK", COleVariant(vk));
        rs->Update();
    }

    // Adds eight labour rates L1..L8 with EK 0.5+i*0.1 and VK 0.8+i*0.1 (L3: 0.8/1.1), and eight
    // other-cost rates S1..S8 with EK 1+i and VK 1.5+i (S3: 4.0/4.5). The positions' type ids and
    // the L%d/S%d tokens of their fields cycle through these.
    static void FillKalk()
    {
        for (int i = 1; i <= 8; ++i) {
            CString name;
            name.Format(u"L%d", i);
            AddRate(CzanKalk::getFeeRec(), u"FT_", name, 0.5 + i * 0.1, 0.8 + i * 0.1);
            name.Format(u"S%d", i);
            AddRate(CzanKalk::getOtherRec(), u"OT_", name, 1.0 + i, 1.5 + i);
        }
    }

    void CreatePositions()
    {
        CDaoTableDef td(lv.get());
        td.Create(u"Position");
        // The auto-increment POS_ID is the key both of the floor's UPDATEs bind as ?1.
        td.CreateField(u"POS_ID", dbLong, 4, dbFixedField | dbAutoIncrField);
        for (const char16_t* name : {u"POS_Quantity", u"POS_Fee", u"POS_Material", u"POS_EP", u"POS_GP", u"POS_Time",
                                     u"POS_Rebate", u"POS_ListEP", u"POS_EkRebate", u"POS_Other", u"POS_OtherAmount",
                                     u"POS_FeeAdditional", u"POS_MaterialAdditional"})
            td.CreateField(name, dbDouble, 8, dbFixedField);
        td.CreateField(u"POS_FT_FeeType", dbLong, 4, dbFixedField);
        td.CreateField(u"POS_OT_OtherType", dbLong, 4, dbFixedField);
        // Zero length is allowed because most rows store an empty POS_Action.
        for (const char16_t* name : {u"POS_Action", u"POS_Producer", u"POS_ItemNo", u"POS_Unit", u"POS_CalcType"}) {
            CDaoFieldInfo fi;
            fi.m_strName = name;
            fi.m_nType = dbText;
            fi.m_lSize = 100;
            fi.m_lAttributes = dbVariableField;
            fi.m_bAllowZeroLength = TRUE;
            td.CreateField(fi);
        }
        for (const char16_t* name : {u"POS_Description", u"POS_CalcField"}) {
            CDaoFieldInfo fi;
            fi.m_strName = name;
            fi.m_nType = dbMemo;
            fi.m_lAttributes = dbVariableField;
            fi.m_bAllowZeroLength = TRUE;
            td.CreateField(fi);
        }
        td.Append();

        // All kPositions inserts share one transaction and are committed together.
        workspace.BeginTrans();
        CDaoRecordset rs(lv.get());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
        for (int i = 0; i < kPositions; ++i) {
            CString text;
            rs.AddNew();
            // Every fiftieth row (i = 0, 50, 100, …) gets action "X", which the floor treats as an
            // alternative: it is not priced and its text says so. Row 0 is therefore both an
            // alternative and frozen.
            rs.SetFieldValue(u"POS_Action", COleVariant(CString(i % 50 == 0 ? u"X" : u"")));
            // Every tenth position is frozen and takes its inputs, margins included, from its field.
            const bool frozen = i % 10 == 0;
            rs.SetFieldValue(u"POS_CalcType", COleVariant(CString(frozen ? u"F" : u"K")));
            // %% gives a literal %. For i = 130: 10+130%90 = 50, 5+130%40 = 15 and 1+130%8 = 3,
            // giving "MR:50,50/12,5 L:15/L3 S:2/S3\r\nMDB%:8,000". Only frozen rows keep this
            // text; the others store an empty field.
            text.Format(u"MR:%d,50/12,5 L:%d/L%d S:2/S%d\r\nMDB%%:8,000", 10 + i % 90, 5 + i % 40, 1 + i % 8,
                        1 + i % 8);
            rs.SetFieldValue(u"POS_CalcField", COleVariant(frozen ? text : CString()));
            text.Format(u"%05d", i);
            rs.SetFieldValue(u"POS_ItemNo", COleVariant(text));
            rs.SetFieldValue(u"POS_Producer", COleVariant(CString(u"ACME")));
            rs.SetFieldValue(u"POS_Unit", COleVariant(CString(u"St")));
            rs.SetFieldValue(u"POS_Description", COleVariant(CString(u"Kugelhahn\r\nDN 20\r\nPN 16")));
            // Quantities cycle from 1 to 7, and list prices run 10 + (i%997)*0.37; i = 130 gives
            // quantity 5 and list price 58.1.
            rs.SetFieldValue(u"POS_Quantity", COleVariant(1.0 + i % 7));
            rs.SetFieldValue(u"POS_ListEP", COleVariant(10.0 + (i % 997) * 0.37));
            rs.SetFieldValue(u"POS_EkRebate", COleVariant(0.85));
            rs.SetFieldValue(u"POS_Rebate", COleVariant(0.97));
            rs.SetFieldValue(u"POS_MaterialAdditional", COleVariant(1.15));
            rs.SetFieldValue(u"POS_FeeAdditional", COleVariant(1.1));
            rs.SetFieldValue(u"POS_Time", COleVariant(static_cast<double>(i % 60)));
            rs.SetFieldValue(u"POS_FT_FeeType", COleVariant(static_cast<long>(1 + i % 8)));
            // Only every third row has an other-cost amount, so the rest take the floor's "no
            // other costs" branch unless a frozen field's S: token supplies one.
            rs.SetFieldValue(u"POS_OtherAmount", COleVariant(i % 3 == 0 ? 1.5 : 0.0));
            rs.SetFieldValue(u"POS_OT_OtherType", COleVariant(static_cast<long>(1 + i % 8)));
            rs.Update();
        }
        rs.Close();
        workspace.CommitTrans();
        benchinput::Say("every benchmark", "an LV database made here of " + benchinput::Count(kPositions) +
                                               " positions (every tenth frozen, every fiftieth an alternative), " +
                                               benchinput::Bytes(benchinput::FileBytes(lv->GetName().ToUtf8())) +
                                               " with its log");
    }
};

// A function-local static: the first benchmark to call Env() builds the environment, and it is
// torn down at exit.
BenchEnv& Env()
{
    static BenchEnv env;
    return env;
}

// ---------------------------------------------------------------------------------------------------------------
// The floor: the same prices and texts worked out in plain C++ from the rows read through the SQLite C API, the
// prices written back with one prepared UPDATE per row. It knows what the benchmark's positions hold: calculated
// positions with a list price, frozen ones whose field names list price, purchase rebate, labour, other costs and
// a material margin in percent, and alternatives; no SAP part, no other margins.

// A number as German users read it ("1.234,57"): "%.*f" in the C locale, then the points between groups and the
// decimal comma.
std::string German(double value, int decimals)
{
    // The C locale's "%.*f" supplies the digits; a '.' goes before each digit that has a multiple
    // of three digits still to follow. German(-1234.567, 2): "-1234.57" becomes "-1.234,57". The q
    // != p test keeps "123456" from starting with a point. With 0 decimals there is no point, so
    // no comma is written.
    char digits[64];
    const int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + 8);
    const char* p = digits;
    if (*p == '-')
        out += *p++;
    const char* point = std::strchr(p, '.');
    const char* end = digits + n;
    if (point == nullptr)
        point = end;
    for (const char* q = p; q != point; ++q) {
        if (q != p && (point - q) % 3 == 0)
            out += '.';
        out += *q;
    }
    if (point != end) {
        out += ',';
        out.append(point + 1, end);
    }
    return out;
}

// A number of a field's token: as few decimals as read the same number back, at least one.
std::string TokenNumber(double value)
{
    // Picks the fewest decimals from 1 to 17 whose "%.*f" text parses back to exactly the same
    // double. 15 gives "15,0" and 12.5 gives "12,5"; a value that never round-trips falls back to
    // 17 decimals.
    char digits[64];
    for (int decimals = 1; decimals <= 17; ++decimals) {
        std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
        if (std::strtod(digits, nullptr) == value)
            return German(value, decimals);
    }
    return German(value, 17);
}

// A German number as the field holds it ("12,5").
double ReadGerman(std::string_view text)
{
    // Drops '.' group separators and turns the ',' into '.', so "1.234,5" reads as 1234.5. strtod
    // returns 0 for text that is not a number.
    std::string ascii;
    for (char c : text)
        if (c != '.')
            ascii += c == ',' ? '.' : c;
    return std::strtod(ascii.c_str(), nullptr);
}

// The values of a token of a calculation field (after its ":", split at "/"); empty when it does not occur.
std::vector<std::string_view> Token(std::string_view field, std::string_view token)
{
    // Only the first occurrence of the token anywhere in the field is used. Its part runs up to
    // the next blank, CR, LF or tab and is split at '/'. "L:" in "MR:10,50/12,5 L:5/L1 S:2/S1"
    // yields {"5", "L1"}. Because the loop runs while start <= size, a bare "L:" yields one empty
    // value, and a trailing '/' yields a trailing empty value.
    std::vector<std::string_view> values;
    const std::size_t at = field.find(token);
    if (at == std::string_view::npos)
        return values;
    std::string_view part = field.substr(at);
    part = part.substr(0, part.find_first_of(" \r\n\t"));
    part.remove_prefix(part.find(':') + 1);
    for (std::size_t start = 0; start <= part.size();) {
        const std::size_t slash = std::min(part.find('/', start), part.size());
        values.push_back(part.substr(start, slash - start));
        start = slash + 1;
    }
    return values;
}

// The first lines of a text as the calculation text shows a description: each line taken with its line end; where
// more lines follow, the last taken loses its line end.
std::string_view FirstLines(std::string_view text, int count)
{
    // For the benchmark's "Kugelhahn\r\nDN 20\r\nPN 16" with count 2, ends are found at offsets 11
    // and 18, no third LF follows, and the result is "Kugelhahn\r\nDN 20\r\n". Only when a further
    // LF is found after count lines does the break path trim the last CR LF. A text starting with
    // LF is returned whole.
    std::size_t end = 0;
    for (int lines = 0;; ++lines) {
        const std::size_t lf = text.find('\n', end);
        if (lf == std::string_view::npos || lf == 0)
            return lines < count ? text : text.substr(0, end);
        if (lines >= count)
            break;
        end = lf + 1;
    }
    std::size_t cut = end;
    if (cut > 0 && text[cut - 1] == '\n')
        --cut;
    if (cut > 0 && text[cut - 1] == '\r')
        --cut;
    return text.substr(0, cut);
}

// EK and VK per unit of a labour or other-cost rate, with the names that the field's tokens and
// the text use.
struct Rate
{
    double ek = 0.0, vk = 0.0;
    std::string shortName, longName;
};

// Copies both rate tables from CzanKalk on construction, then walks the Position rows of its own
// connection through one prepared SELECT. In price mode it writes each row back with prepared
// UPDATEs on the same connection while the SELECT is still stepping. m_ok records any failed table
// read, prepare or step.
class KalkFloor
{
public:
    KalkFloor(sqlite3* db, double wageFactor, std::string wageUnit) : m_db(db), m_factor(wageFactor), m_wageUnit(std::move(wageUnit))
    {
        // The tuple's third element picks the source: 0 reads the fee table into m_fees and
        // m_feeIds, 1 reads the other-cost table into m_others and m_otherIds.
        for (auto [rates, ids, array] : {std::tuple{&m_fees, &m_feeIds, 0}, std::tuple{&m_others, &m_otherIds, 1}}) {
            CzanFeeDataArray data;
            if (!(array == 0 ? CzanKalk::getFeeData(data) : CzanKalk::getOtherData(data)))
                m_ok = false;
            for (INT_PTR i = 0; i < data.GetSize(); ++i) {
                const CzanFeeData& d = data[i];
                (*rates)[d.m_lID] = {d.m_dEK, d.m_dVK, d.m_strShortName.ToUtf8(), d.m_strLongName.ToUtf8()};
                auto [it, added] = ids->emplace(d.m_strShortName.ToUtf8(), d.m_lID);
                // Where a short name occurs more than once, the name map keeps the lowest id, so a
                // frozen field's "L:15/L3" resolves to that row.
                if (!added && d.m_lID < it->second)
                    it->second = d.m_lID; // the first of the name in the table
            }
        }
        // Column indexes that Position reads: 0 id, 1 calc type, 2 field, 3 action, 4–13 inputs,
        // 14–17 stored fee, material, other and EP (read only in text mode), 18–21 producer, item
        // number, unit and description.
        m_read = Prepare("SELECT POS_ID, POS_CalcType, POS_CalcField, POS_Action, POS_Quantity, POS_ListEP, "
                         "POS_EkRebate, POS_Rebate, POS_MaterialAdditional, POS_FeeAdditional, POS_FT_FeeType, POS_Time, "
                         "POS_OT_OtherType, POS_OtherAmount, POS_Fee, POS_Material, POS_Other, POS_EP, POS_Producer, "
                         "POS_ItemNo, POS_Unit, POS_Description FROM Position");
        m_writePrices = Prepare("UPDATE Position SET POS_Fee = ?2, POS_Material = ?3, POS_Other = ?4, POS_CalcField = "
                                "?5, POS_EP = ?6, POS_GP = ?7 WHERE POS_ID = ?1");
        m_writeInputs = Prepare("UPDATE Position SET POS_ListEP = ?2, POS_EkRebate = ?3, POS_Time = ?4, "
                                "POS_FT_FeeType = ?5, POS_OtherAmount = ?6, POS_OT_OtherType = ?7 WHERE POS_ID = ?1");
    }
    // Finalizes every statement Prepare registered, including any that failed to prepare.
    ~KalkFloor()
    {
        for (sqlite3_stmt* st : m_statements)
            sqlite3_finalize(st);
    }
    // Copying is deleted because two copies would finalize the same statements.
    KalkFloor(const KalkFloor&) = delete;
    KalkFloor& operator=(const KalkFloor&) = delete;

    bool Ok() const { return m_ok; }

    // Prices every position (texts: nullptr) and writes the prices, or makes the text of every position into texts
    // and writes nothing, as the calculation view asks for it.
    long Run(std::vector<std::string>* texts)
    {
        long n = 0;
        while (sqlite3_step(m_read) == SQLITE_ROW) {
            Position(texts);
            ++n;
        }
        sqlite3_reset(m_read);
        return n;
    }

private:
    // Calls column_text before column_bytes so the length matches the UTF-8 text; a NULL column
    // gives an empty view. The view stays valid only until m_read steps again.
    std::string_view Text(int column)
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_read, column));
        return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(m_read, column))) : std::string_view();
    }
    double Number(int column) { return sqlite3_column_double(m_read, column); }

    static std::string Money(double v) { return German(v, 2); }
    // Turns factors into percentages: a rebate of 0.97 becomes 3 and a surcharge of 1.15 becomes
    // 15. A factor of 0 gives 0 rather than 100 or -100.
    static double ToRebate(double factor) { return factor == 0.0 ? 0.0 : 100.0 - 100.0 * factor; }
    static double ToAdditional(double factor) { return factor == 0.0 ? 0.0 : 100.0 * factor - 100.0; }

    void SurchargeLine(std::string& text, double factor, double price)
    {
        text += "\r\nZuschläge: % " + German(ToAdditional(factor), 1) + "\tEnd-VK: EUR " + Money(price);
    }
    // The percentage is left out when the price is 0, which keeps it from dividing by zero.
    void MarginLine(std::string& text, double price, double cost)
    {
        text += "\r\nDeckungsbeitrag: EUR " + Money(price - cost);
        if (price != 0.0)
            text += "\t% " + German(100.0 * (price - cost) / price, 3);
    }

    // Reads the current row of m_read. It either appends the row's text to texts or writes its
    // prices, plus, for frozen rows, the inputs parsed from its field.
    void Position(std::vector<std::string>* texts)
    {
        const bool textMode = texts != nullptr;
        const sqlite3_int64 id = sqlite3_column_int64(m_read, 0);
        const bool frozen = Text(1) == "F";
        const std::string_view field = Text(2);
        const std::string_view action = Text(3);
        const double quantity = Number(4);
        double listEP = Number(5);
        double ekRebate = Number(6);
        const double rebate = Number(7);
        // A margin of 0 is read as factor 1, meaning no surcharge.
        const double materialAdditional = Number(8) != 0.0 ? Number(8) : 1.0;
        const double feeAdditional = Number(9) != 0.0 ? Number(9) : 1.0;
        sqlite3_int64 feeType = sqlite3_column_int64(m_read, 10);
        double time = Number(11);
        sqlite3_int64 otherType = sqlite3_column_int64(m_read, 12);
        double otherAmount = Number(13);
        double materialPercent = -1.0;
        if (frozen) {
            // "MR:50,50/12,5" sets the list price to 50.5 and the purchase factor to
            // (100-12.5)/100 = 0.875.
            if (const auto mr = Token(field, "MR:"); !mr.empty()) {
                listEP = ReadGerman(mr[0]);
                if (mr.size() >= 2)
                    ekRebate = (100.0 - ReadGerman(mr[1])) / 100.0;
            }
            // A token value with no type name and a nonzero value leaves the column's amount and
            // type as they are. A zero value sets both to 0. A type name not in ids sets the type
            // to -1, which later takes the "not found" branch. Labour values are multiplied by the
            // wage unit factor.
            auto quantityToken = [&](std::string_view token, bool minutes, const std::map<std::string, long>& ids,
                                     double& amount, sqlite3_int64& type) {
                const auto values = Token(field, token);
                if (values.empty())
                    return;
                double value = ReadGerman(values[0]);
                if (values.size() < 2 && value != 0.0)
                    return;
                if (minutes)
                    value = value * m_factor;
                amount = value;
                const auto found = values.size() >= 2 ? ids.find(std::string(values[1])) : ids.end();
                type = value == 0.0 ? 0 : found != ids.end() ? found->second : -1;
            };
            quantityToken("L:", true, m_feeIds, time, feeType);
            quantityToken("S:", false, m_otherIds, otherAmount, otherType);
            if (const auto mdb = Token(field, "MDB%:"); !mdb.empty())
                materialPercent = ReadGerman(mdb[0]);
            // In price mode the frozen inputs are written back before the prices.
            if (!textMode) {
                sqlite3_bind_int64(m_writeInputs, 1, id);
                sqlite3_bind_double(m_writeInputs, 2, listEP);
                sqlite3_bind_double(m_writeInputs, 3, ekRebate);
                sqlite3_bind_double(m_writeInputs, 4, time);
                sqlite3_bind_int64(m_writeInputs, 5, feeType);
                sqlite3_bind_double(m_writeInputs, 6, otherAmount);
                sqlite3_bind_int64(m_writeInputs, 7, otherType);
                Step(m_writeInputs);
            }
        }
        std::string text;
        if (textMode) {
            text = "Artikel: " + std::string(Text(18)) + " / " + std::string(Text(19)) +
                   "\t\tMenge: " + German(quantity, 2) + " " + std::string(Text(20)) + "\r\n";
            text += FirstLines(Text(21), 2);
        }
        // Alternatives get no prices written; in text mode they end after the header and
        // description.
        if (action == "X") {
            if (textMode)
                texts->push_back(text + "\r\n\r\n- nicht kalkuliert -");
            return;
        }
        if (textMode && frozen)
            text += "\r\n- Kalkulation eingefroren -";
        // For i = 130: ek = 50.5*0.875 = 44.1875. MDB% 8 then gives material = 44.1875/0.92 ≈
        // 48.03 in either mode, replacing the stored or surcharged value.
        const double ek = listEP * ekRebate;
        double material = textMode ? Number(15) : ek * materialAdditional;
        double totalCost = ek;
        // Rebuilds the field's first line from the values used, here "MR:50,50/12,50 ". Money
        // always writes two decimals.
        std::string costPart = "MR:" + Money(listEP) + "/" + Money(ToRebate(ekRebate)) + " ";
        std::string marginPart;
        if (materialPercent > 0.0) {
            marginPart += "MDB%:" + German(materialPercent, 3) + " ";
            material = ek / ((100.0 - materialPercent) / 100.0);
        }
        if (textMode) {
            text += "\r\n\r\nMaterial:\r\nListenpreis: EUR " + Money(listEP) + "\tEK-Rabatt: % " + Money(ToRebate(ekRebate)) +
                    "\tEK: EUR " + Money(ek);
            SurchargeLine(text, materialAdditional, material);
            MarginLine(text, material, ek);
            text += "\r\n\r\nLohn:";
        }
        double fee = 0.0;
        // units = time/m_factor restores the token's count. For L3 with 15 units: cost 0.8*15 =
        // 12, base 1.1*15 = 16.5, and fee 16.5*1.1 = 18.15 in price mode.
        if (feeType != 0 && time != 0.0) {
            const double units = time / m_factor;
            const auto rate = m_fees.find(feeType);
            if (rate != m_fees.end()) {
                const double cost = rate->second.ek * units;
                const double base = rate->second.vk * units;
                fee = textMode ? Number(14) : base * feeAdditional;
                totalCost += cost;
                if (textMode) {
                    text += "\r\nTyp: " + rate->second.longName + "\tEinheiten: " + m_wageUnit + " " + Money(units) +
                            "\tEK: EUR " + Money(cost) + "\tVK: EUR " + Money(base);
                    SurchargeLine(text, feeAdditional, fee);
                    MarginLine(text, fee, cost);
                }
                costPart += "L:" + TokenNumber(units) + "/" + rate->second.shortName + " ";
            } else {
                if (textMode)
                    text += "\r\n- Lohntyp in Stammdaten nicht gefunden -";
                costPart += "L:" + TokenNumber(units) + "/? ";
            }
        } else if (textMode) {
            text += "\r\n- Kein Lohn eingetragen -";
        }
        if (textMode)
            text += "\r\n\r\nSonstiges:";
        double other = 0.0;
        // Other costs take no surcharge. "S:2/S3" gives cost 4*2 = 8 and a price of 4.5*2 = 9.
        if (otherType != 0 && otherAmount != 0.0) {
            const auto rate = m_others.find(otherType);
            if (rate != m_others.end()) {
                const double cost = rate->second.ek * otherAmount;
                other = textMode ? Number(16) : rate->second.vk * otherAmount;
                totalCost += cost;
                if (textMode) {
                    text += "\r\nTyp: " + rate->second.longName + "\tEinheiten: " + Money(otherAmount) + "\tEK: EUR " +
                            Money(cost) + "\tVK: EUR " + Money(other);
                    MarginLine(text, other, cost);
                }
                costPart += "S:" + TokenNumber(otherAmount) + "/" + rate->second.shortName + " ";
            } else {
                if (textMode)
                    text += "\r\n- Sonstiges-Typ in Stammdaten nicht gefunden -";
                costPart += "S:" + TokenNumber(otherAmount) + "/? ";
            }
        } else if (textMode) {
            text += "\r\n- Kein Sonstiges eingetragen -";
        }
        // In text mode EP comes from the stored column, while gross is still rebuilt from
        // material, fee and other.
        const double gross = material + fee + other;
        const double ep = textMode ? Number(17) : gross * rebate;
        const double gp = ep * quantity;
        if (textMode) {
            text += "\r\n\r\nGesamtsummen:\r\nEP:\t\tEUR " + Money(gross) + "\tRabatt % " + Money(ToRebate(rebate)) +
                    "\r\nNetto:\tEUR " + Money(ep) + "\tDeckungsbeitrag: EUR " + Money(ep - totalCost) + "\t";
            if (ep != 0.0)
                text += "% " + German(100.0 * (ep - totalCost) / ep, 3);
            const double totalCostAll = totalCost * quantity;
            text += "\r\nGP:\t\tEUR " + Money(gp) + "\tDeckungsbeitrag: EUR " + Money(gp - totalCostAll);
            if (gp != 0.0)
                text += "\t% " + German(100.0 * (gp - totalCostAll) / gp, 3);
            texts->push_back(std::move(text));
            return;
        }
        // The field for i = 130 becomes "MR:50,50/12,50 L:15,0/L3 S:2,0/S3\r\nMDB%:8,000".
        costPart.pop_back(); // the blank after the last part
        std::string calcField = costPart;
        if (!marginPart.empty()) {
            marginPart.pop_back();
            calcField += "\r\n" + marginPart;
        }
        sqlite3_bind_int64(m_writePrices, 1, id);
        sqlite3_bind_double(m_writePrices, 2, fee);
        sqlite3_bind_double(m_writePrices, 3, material);
        sqlite3_bind_double(m_writePrices, 4, other);
        // SQLITE_STATIC lets SQLite read calcField's buffer without copying it; Step below runs
        // while calcField is still alive.
        sqlite3_bind_text(m_writePrices, 5, calcField.data(), static_cast<int>(calcField.size()), SQLITE_STATIC);
        sqlite3_bind_double(m_writePrices, 6, ep);
        sqlite3_bind_double(m_writePrices, 7, gp);
        Step(m_writePrices);
    }

    // The statement is registered for finalization even when preparing fails, and m_ok turns
    // false.
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            m_ok = false;
        m_statements.push_back(st);
        return st;
    }
    // Any result other than SQLITE_DONE marks the floor as failed. The reset lets the statement be
    // bound and stepped again.
    void Step(sqlite3_stmt* st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            m_ok = false;
        sqlite3_reset(st);
    }

    sqlite3* m_db;
    double m_factor;
    std::string m_wageUnit;
    bool m_ok = true;
    std::map<long, Rate> m_fees, m_others;
    std::map<std::string, long> m_feeIds, m_otherIds;
    std::vector<sqlite3_stmt*> m_statements;
    sqlite3_stmt *m_read = nullptr, *m_writePrices = nullptr, *m_writeInputs = nullptr;
};

// The floor's copy of the LV database as the benchmark made it, opened; null when it could not be made.
sqlite3* FloorDatabase()
{
    // Built once. VACUUM INTO copies the LV database onto the floor's own connection, so the
    // floor's writes never reach ours. Every run of ours is rolled back, so the copy holds the
    // positions as CreatePositions wrote them. On failure the open handle is closed and null is
    // cached.
    static sqlite3* db = [] {
        BenchEnv& env = Env();
        const std::string copy = (env.root / "floor.zlv").string();
        sqlite3* source = env.lv->Connection()->Db();
        sqlite3* d = nullptr;
        if (sqlite3_exec(source, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_open_v2(copy.c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(d);
            return static_cast<sqlite3*>(nullptr);
        }
        return d;
    }();
    return db;
}

// The recordset is opened once outside the timed loop. Each iteration prices every row in one
// workspace transaction and rolls it back, so every iteration starts from the same values. kIsRate
// divides priced by the elapsed time.
void BM_CalcItem(benchmark::State& state)
{
    BenchEnv& env = Env();
    CDaoRecordset rs(env.lv.get());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
    CString text;
    long priced = 0;
    for (auto _ : state) {
        env.workspace.BeginTrans();
        {
            // The CzanKalkRun object is held around the whole pass and is destroyed before the
            // rollback.
            CzanKalkRun run;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                // A failed row flags the run but the pass goes on to the end.
                if (!CzanKalk::calcItem(0, &rs, true, text, u"EUR"))
                    state.SkipWithError("calcItem failed");
                ++priced;
            }
        }
        env.workspace.Rollback();
    }
    rs.Close();
    state.counters["positions/s"] = benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcItem)->Unit(benchmark::kMillisecond);

// The pricing's floor, in one transaction rolled back after each run as ours is. Checked once: after a run of each,
// the positions hold the same values on both.
void BM_CalcItemFloor(benchmark::State& state)
{
    BenchEnv& env = Env();
    sqlite3* db = FloorDatabase();
    if (db == nullptr) {
        state.SkipWithError("the floor's copy of the database failed");
        return;
    }
    // Env() has already initialized CzanKalk and filled the rates, so the floor copies the
    // benchmark's eight rates of each kind.
    KalkFloor floor(db, CzanKalk::getWageUnitFactor(), CzanKalk::getWageUnitName().ToUtf8());
    {
        CDaoRecordset rs(env.lv.get());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
        CString text;
        // Both sides are priced inside open transactions. Difference compares the Position tables
        // of the two connections before either is rolled back. A failed statement or a row count
        // other than kPositions is reported instead of comparing.
        env.workspace.BeginTrans();
        {
            CzanKalkRun run;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                CzanKalk::calcItem(0, &rs, true, text, u"EUR");
        }
        rs.Close();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const long n = floor.Run(nullptr);
        const std::string why = !floor.Ok() || n != kPositions
                                    ? std::string("a statement failed")
                                    : sqliterows::Difference(env.lv->Connection()->Db(), db, {"Position"});
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        env.workspace.Rollback();
        if (!why.empty()) {
            state.SkipWithError(("the floor does not price as ours does: " + why).c_str());
            return;
        }
    }
    for (auto _ : state) {
        // Each timed run is rolled back, like ours, so every run prices the same input rows.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        floor.Run(nullptr);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_CalcItemFloor)->Unit(benchmark::kMillisecond);

// The calculation text as the grid's calculation view asks for it, one position at a time.
void BM_CalcItemText(benchmark::State& state)
{
    BenchEnv& env = Env();
    CDaoRecordset rs(env.lv.get());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
    CString text;
    long priced = 0;
    for (auto _ : state) {
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            CzanKalk::calcItem(1, &rs, true, text, u"EUR");
            ++priced;
        }
    }
    rs.Close();
    state.counters["positions/s"] = benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcItemText)->Unit(benchmark::kMillisecond);

// The text's floor; checked once to make ours' text of every position.
void BM_CalcItemTextFloor(benchmark::State& state)
{
    BenchEnv& env = Env();
    sqlite3* db = FloorDatabase();
    if (db == nullptr) {
        state.SkipWithError("the floor's copy of the database failed");
        return;
    }
    KalkFloor floor(db, CzanKalk::getWageUnitFactor(), CzanKalk::getWageUnitName().ToUtf8());
    {
        std::vector<std::string> ours;
        CDaoRecordset rs(env.lv.get());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
        CString text;
        // Texts are paired by index, so both row walks must return the positions in the same
        // order.
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            CzanKalk::calcItem(1, &rs, true, text, u"EUR");
            ours.push_back(text.ToUtf8());
        }
        rs.Close();
        std::vector<std::string> texts;
        floor.Run(&texts);
        for (std::size_t i = 0; i < std::max(ours.size(), texts.size()); ++i)
            if (i >= ours.size() || i >= texts.size() || ours[i] != texts[i]) {
                // A missing text on one side compares as empty. k is the byte offset of the first
                // difference, and up to 40 bytes from there are printed from each side.
                std::string a = i < ours.size() ? ours[i] : "", b = i < texts.size() ? texts[i] : "";
                std::size_t k = 0;
                while (k < a.size() && k < b.size() && a[k] == b[k])
                    ++k;
                std::fprintf(stderr, "position %zu differs at %zu: ours \"%s\", the floor.s \"%s\"\n", i + 1, k,
                             a.substr(k, 40).c_str(), b.substr(k, 40).c_str());
                state.SkipWithError("the floor does not make ours' texts");
                return;
            }
    }
    std::vector<std::string> texts;
    // clear() keeps the reserved capacity, so the timed loop builds texts without regrowing the
    // vector.
    texts.reserve(kPositions);
    for (auto _ : state) {
        texts.clear();
        floor.Run(&texts);
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_CalcItemTextFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Each benchmark is paired with its floor for the ratios printed after the report.
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_CalcItem", "BM_CalcItemFloor"}, {"BM_CalcItemText", "BM_CalcItemTextFloor"}});
}
