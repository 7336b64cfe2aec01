// Generator of populated LV files for tests and benchmarks.
#include "LvFixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvValues.h"

namespace {

// Every statement the Writer runs uses these flags.
constexpr int kExec = dbFailOnError | dbSeeChanges;

CString Num(double v)
{
    // %f always writes six decimals, e.g. 1.25 becomes "1.250000".
    return CString::Formatted(u"%f", v);
}

CString Int(long v)
{
    return CString::Formatted(u"%ld", v);
}

CString Text(const CString& v)
{
    // Wraps LvSqlText's result in single quotes so it can be used as an SQL literal.
    return u"'" + LvSqlText(v) + u"'";
}

using Row = std::vector<std::pair<const char16_t*, CString>>;

// Writes rows through SQL, leaving out the columns a table of an older schema does not have.
class Writer
{
public:
    // Keeps a reference only, so the database must outlive the Writer.
    explicit Writer(CDaoDatabase& db) : m_db(db) {}

    bool HasTable(const CString& table) { return LvHasTable(m_db, table); }

    // Builds the column and value lists in the row's order and drops every pair whose column the
    // table lacks. Names are compared upper-cased. A row written for the current schema therefore
    // also fits an older table that is missing, say, POS_CalcField.
    void Insert(const CString& table, const Row& row)
    {
        const std::set<CString>& columns = Columns(table);
        CString names;
        CString values;
        for (const auto& [name, value] : row) {
            if (!columns.count(CString(name).MakeUpper()))
                continue;
            names.AppendFormat(u"%s%s", names.IsEmpty() ? u"" : u", ", name);
            values.AppendFormat(u"%s%s", values.IsEmpty() ? u"" : u", ", value);
        }
        m_db.Execute(u"INSERT INTO " + table + u" (" + names + u") VALUES (" + values + u")", kExec);
    }

    // Does nothing when none of the row's columns exist. An empty where updates every row of the
    // table.
    void Update(const CString& table, const Row& row, const CString& where)
    {
        const std::set<CString>& columns = Columns(table);
        CString set;
        for (const auto& [name, value] : row)
            if (columns.count(CString(name).MakeUpper()))
                set.AppendFormat(u"%s%s = %s", set.IsEmpty() ? u"" : u", ", name, value);
        if (set.IsEmpty())
            return;
        CString sql = u"UPDATE " + table + u" SET " + set;
        if (!where.IsEmpty())
            sql += u" WHERE " + where;
        m_db.Execute(sql, kExec);
    }

    void Execute(const CString& sql) { m_db.Execute(sql, kExec); }

private:
    // The first call for a table opens its definition and caches its upper-cased field names.
    // Later calls use the cache. The returned reference points into a std::map, whose elements
    // stay in place when other tables are added.
    const std::set<CString>& Columns(const CString& table)
    {
        auto it = m_columns.find(table);
        if (it != m_columns.end())
            return it->second;
        std::set<CString> names;
        CDaoTableDef td(&m_db);
        td.Open(table);
        const short n = td.GetFieldCount();
        for (short i = 0; i < n; ++i) {
            CDaoFieldInfo info;
            td.GetFieldInfo(i, info);
            names.insert(CString(info.m_strName).MakeUpper());
        }
        td.Close();
        return m_columns[table] = names;
    }

    CDaoDatabase& m_db;
    std::map<CString, std::set<CString>> m_columns;
};

// The kinds of one round of positions, in order: an ordinary one, a parent with two sub-positions, the special
// kinds, and a surcharge on the title at the end.
struct Kind
{
    const char16_t* action;
    // Only role 1 sets the current parent, and only role 2 links to it. Role 3 also gets the
    // dependency rows.
    int role; // 0 plain, 1 parent, 2 sub-position, 3 surcharge
};
// 14 kinds per round. With 30 positions per title, k 0 to 13 is round 0, 14 to 27 is round 1, and
// 28 and 29 start round 2 with a plain position and a parent.
const Kind kRound[] = {{u"", 0},  {u"", 1},  {u"U", 2}, {u"U", 2}, {u"A", 0}, {u"B", 0}, {u"C", 0},
                       {u"D", 0}, {u"E", 0}, {u"H", 0}, {u"M", 0}, {u"X", 0}, {u"F", 0}, {u"%", 3}};
constexpr int kRoundSize = static_cast<int>(sizeof kRound / sizeof kRound[0]);

// Picked by position ID modulo 4, except for kind H, which always uses "h".
const char16_t* const kUnits[] = {u"Stk", u"m", u"m²", u"psch"};

} // namespace

// Ceiling division of the wanted count over the default spec's titles, with at least one position
// per title. If the defaults give 8 titles, 100 positions yields (100 + 7) / 8 = 13 per title, so
// 104 positions in all. Zero or negative input yields 1.
LvFixtureSpec LvFixtureForPositions(int positions)
{
    LvFixtureSpec spec;
    const int titles = spec.lose * spec.tradesPerLos * spec.titlesPerTrade;
    spec.positionsPerTitle = std::max(1, (positions + titles - 1) / titles);
    return spec;
}

// Runs in a fixed order: project and addresses, then the structure tree, then positions with their
// dependencies, then additionals, then bidders. Bidders come last because their structure and
// offer rows are copied from the tables written before. All IDs start at 1, so the target must
// hold no structures or positions with those IDs.
LvFixtureCounts LvFixtureFill(CDaoDatabase& db, const LvFixtureSpec& spec)
{
    Writer w(db);
    LvFixtureCounts counts;

    // The empty where updates every Project row.
    w.Update(u"Project",
             {{u"PRJ_Name", Text(u"Neubau Verwaltungsgebäude 'Am Hang'")},
              {u"PRJ_ProjectNo", Text(u"P-2024-017")},
              {u"PRJ_Street", Text(u"Hauptstraße 5")},
              {u"PRJ_ZIP", Text(u"79100")},
              {u"PRJ_City", Text(u"Freiburg")},
              {u"PRJ_BuildingProject", Text(u"Heizung, Lüftung, Sanitär")},
              {u"PRJ_PreText", Text(u"Vorbemerkungen\r\nZeile 2")},
              {u"PRJ_PostText", Text(u"Schlussbemerkungen")},
              {u"PRJ_Date", u"#2024-03-01#"},
              {u"PRJ_MustRecalc", u"True"}},
             CString());
    // Updates only address rows that already exist under these keys; a missing key matches nothing
    // and adds no row.
    const char16_t* const keys[] = {u"PL", u"BH", u"AT", u"AN", u"FH"};
    for (int i = 0; i < 5; ++i)
        w.Update(u"Address",
                 {{u"ADR_Name", Text(CString::Formatted(u"Firma %s", keys[i]))},
                  {u"ADR_Street", Text(CString::Formatted(u"Weg %d", i + 1))},
                  {u"ADR_City", Text(u"Köln")},
                  {u"ADR_CustNo", Int(1000 + i)}},
                 CString::Formatted(u"ADR_ID = '%s'", keys[i]));

    // IDs are handed out depth first. With 2 Lose, 1 trade and 2 titles: Los 1, trade 2, titles 3
    // and 4, Los 5, trade 6, titles 7 and 8.
    long nextStructure = 1;
    long nextPosition = 1;
    struct Title
    {
        long id;
        CString path;
    };
    std::vector<Title> titles;
    std::vector<long> nodes;
    for (int l = 1; l <= spec.lose; ++l) {
        const long los = nextStructure++;
        nodes.push_back(los);
        w.Insert(u"Structure", {{u"ST_ID", Int(los)},
                                {u"ST_Parent", u"0"},
                                {u"ST_Order", Int(l)},
                                {u"ST_Type", u"'L'"},
                                {u"ST_Name", Text(CString::Formatted(u"Los %d – Haustechnik", l))},
                                {u"ST_Number", Text(Int(l))},
                                {u"ST_MustCalcSum", u"True"},
                                {u"ST_Net", u"0"},
                                {u"ST_Gross", u"0"},
                                {u"ST_Error", u"False"},
                                {u"ST_Children", Int(spec.tradesPerLos)}});
        for (int g = 1; g <= spec.tradesPerLos; ++g) {
            const long trade = nextStructure++;
            nodes.push_back(trade);
            w.Insert(u"Structure", {{u"ST_ID", Int(trade)},
                                    {u"ST_Parent", Int(los)},
                                    {u"ST_Order", Int(g)},
                                    {u"ST_Type", u"'G'"},
                                    {u"ST_Name", Text(g % 2 ? CString(u"Gewerk Sanitär") : CString(u"Gewerk Heizung"))},
                                    {u"ST_Number", Text(Int(g))},
                                    {u"ST_MustCalcSum", u"True"},
                                    {u"ST_Net", u"0"},
                                    {u"ST_Gross", u"0"},
                                    {u"ST_Error", u"False"},
                                    {u"ST_Children", Int(spec.titlesPerTrade)}});
            for (int t = 1; t <= spec.titlesPerTrade; ++t) {
                const long title = nextStructure++;
                nodes.push_back(title);
                w.Insert(u"Structure", {{u"ST_ID", Int(title)},
                                        {u"ST_Parent", Int(trade)},
                                        {u"ST_Order", Int(t)},
                                        {u"ST_Type", u"'T'"},
                                        {u"ST_Name", Text(CString::Formatted(u"Titel %d.%d.%d", l, g, t))},
                                        {u"ST_Number", Text(Int(t))},
                                        {u"ST_MustCalcSum", u"True"},
                                        {u"ST_Net", u"0"},
                                        {u"ST_Gross", u"0"},
                                        {u"ST_Error", u"False"},
                                        {u"ST_PreText", Text(u"Titelvortext")},
                                        {u"ST_Children", u"0"}});
                // The path, e.g. "1.1.2", later becomes the description of the title's surcharge.
                titles.push_back({title, CString::Formatted(u"%d.%d.%d", l, g, t)});
            }
        }
    }
    counts.structures = static_cast<long>(nodes.size());

    // Position numbers, the current parent and the last numbered position restart for each title,
    // while position IDs keep counting across titles.
    for (const Title& title : titles) {
        long parent = 0;
        int number = 0;
        long lastNumbered = 0;
        for (int k = 0; k < spec.positionsPerTitle; ++k) {
            const Kind& kind = kRound[k % kRoundSize];
            const long id = nextPosition++;
            long over = 0;
            // A parent needs a sub-position after it: one cut off at the end of a title stays an ordinary position
            // (a parent without sub-positions is a broken link that opening the file offers to repair).
            if (kind.role == 1 && k + 1 < spec.positionsPerTitle) {
                // -1 marks a parent, and its ID is kept for the sub-positions that directly follow
                // it in the same round.
                over = -1;
                parent = id;
            } else if (kind.role == 2) {
                over = parent;
            }
            CString posNumber;
            // Sub-positions and text positions get no number. Every other kind, surcharges
            // included, takes the next number.
            if (kind.role != 2 && CString(kind.action) != u"X") {
                posNumber = Int(++number);
                lastNumbered = id;
            }
            const bool text = CString(kind.action) == u"X";
            const bool surcharge = kind.role == 3;
            // Text positions have quantity 0 and surcharges 1. Other kinds cycle from 1 to 9 by k,
            // e.g. k = 10 gives 2.
            const double quantity = text ? 0.0 : surcharge ? 1.0 : 1.0 + (k % 9);
            // For id 40: material is 10 + (40 % 37) * 1.25 = 13.75, fee is 5 + (40 % 11) * 0.5 =
            // 8.5, and EP is 22.25.
            const double material = text || surcharge ? 0.0 : 10.0 + (id % 37) * 1.25;
            const double fee = text || surcharge ? 0.0 : 5.0 + (id % 11) * 0.5;
            const double ep = material + fee;
            // The total is rounded with RoundMoney, so EP times quantity may differ from GP in the
            // last cent.
            const double gp = RoundMoney(ep * quantity);
            CString description =
                surcharge ? title.path : CString::Formatted(u"Position %ld\r\nLangtext mit Ümlaut", id);
            const CString unit = CString(kind.action) == u"H" ? CString(u"h") : CString(kUnits[id % 4]);
            Row row = {{u"POS_ID", Int(id)},
                       {u"POS_ST_ID", Int(title.id)},
                       {u"POS_Order", Int(k + 1)},
                       {u"POS_Position", Text(posNumber)},
                       {u"POS_Action", Text(kind.action)},
                       {u"POS_Producer", Text(text ? CString() : CString(u"Fixturwerk"))},
                       {u"POS_ItemNo", Text(text ? CString() : CString::Formatted(u"A-%05ld", id))},
                       {u"POS_ItemGroup", Text(u"WG1")},
                       {u"POS_CostType", Text(CString::Formatted(u"4%02ld", id % 50))},
                       {u"POS_Unit", Text(text ? CString() : unit)},
                       {u"POS_ServiceType", u"0"},
                       {u"POS_Quantity", Num(quantity)},
                       {u"POS_Fee", Num(fee)},
                       {u"POS_Material", Num(material)},
                       {u"POS_EP", Num(ep)},
                       {u"POS_GP", Num(gp)},
                       {u"POS_Time", Num(text ? 0.0 : 15.0 + id % 30)},
                       {u"POS_TimeUnit", u"0"},
                       {u"POS_Rebate", u"1"},
                       {u"POS_Description", Text(description)},
                       {u"POS_Error", u"False"},
                       {u"POS_Comparable", u"True"},
                       {u"POS_Offered", u"True"},
                       {u"POS_DepError", u"False"},
                       {u"POS_OverPosition_ID", Int(over)},
                       {u"POS_RebateGroup", Text(CString::Formatted(u"RG%ld", id % 5))},
                       {u"POS_TextType", Text(u"")},
                       {u"POS_CalcType", Text(u"K")},
                       {u"POS_ListEP", Num(material)},
                       {u"POS_EkRebate", u"1"},
                       {u"POS_FT_FeeType", u"0"},
                       {u"POS_OT_OtherType", u"0"},
                       {u"POS_Other", u"0"},
                       {u"POS_OtherAmount", u"0"},
                       {u"POS_FeeAdditional", u"1"},
                       {u"POS_MaterialAdditional", u"1"},
                       {u"POS_CalcField", Text(u"")},
                       {u"POS_CalcDescription", Text(u"")}};
            // Columns the Position table lacks in an older schema are dropped by the Writer.
            w.Insert(u"Position", row);
            ++counts.positions;
            if (surcharge) {
                // On the whole title, and every other round on the last numbered position as well.
                w.Insert(u"Dependency",
                         {{u"DP_POS_ID", Int(id)}, {u"DP_SRC_ID", Int(title.id)}, {u"DP_SRC_TYPE", u"'T'"}});
                ++counts.dependencies;
                if ((k / kRoundSize) % 2 == 1 && lastNumbered > 0 && lastNumbered != id) {
                    w.Insert(u"Dependency",
                             {{u"DP_POS_ID", Int(id)}, {u"DP_SRC_ID", Int(lastNumbered)}, {u"DP_SRC_TYPE", u"'I'"}});
                    ++counts.dependencies;
                }
            }
        }
    }

    // Files without the Additional table get no additionals and a count of 0.
    if (w.HasTable(u"Additional")) {
        const char16_t* const refs[] = {u"1.1", u"2", u"1.2.1", u"2.1"};
        for (int i = 0; i < spec.additionals; ++i) {
            w.Insert(u"Additional", {{u"AD_Position", Text(refs[i % 4])},
                                     {u"AD_MaterialAdditional", Num(1.1 + 0.05 * i)},
                                     {u"AD_FeeAdditional", Num(1.05 + 0.05 * i)},
                                     {u"AD_Error", u"False"}});
            ++counts.additionals;
        }
    }

    for (int b = 1; b <= spec.tenderers; ++b) {
        // Bidder 1 prices at factor 1.0, bidder 2 at 1.1, bidder 3 at 1.2.
        const double factor = 0.9 + 0.1 * b;
        w.Insert(u"Tenderer",
                 {{u"TD_ID", Int(b)},
                  {u"TD_Name", Text(CString::Formatted(u"Bieter %c GmbH", static_cast<char16_t>(u'A' + b - 1)))},
                  {u"TD_Print", u"True"},
                  {u"TD_InCircle", u"True"},
                  {u"TD_CheckSum", u"0"},
                  {u"TD_Date", u"#2024-03-15#"},
                  {u"TD_Rebate", Num(b)},
                  {u"TD_PlusLess", u"0"},
                  {u"TD_Discount", Num(2.0)},
                  {u"TD_DiscountPeriod", u"14"},
                  {u"TD_City", Text(u"München")},
                  {u"TD_Net", u"0"},
                  {u"TD_Gross", u"0"},
                  {u"TD_NetPlusLess", u"0"},
                  {u"TD_GrossPlusLess", u"0"},
                  {u"TD_Order", Int(b)},
                  {u"TD_Error", u"False"},
                  {u"TD_NotOffered", u"False"}});
        // One row for this bidder per structure node.
        w.Execute(CString::Formatted(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_NotOffered, "
                                     u"TS_MustCalcSum, TS_Error, TS_Net, TS_Gross) SELECT %d as TD_ID, ST_ID, False, "
                                     u"True, False, 0, 0 FROM Structure",
                                     b));
        // Copies every Position row as an offer, scaled by the factor, with the position's
        // quantity.
        w.Execute(CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered, OF_Quantity, OF_Material, "
                                     u"OF_Fee, OF_EP, OF_GP, OF_Error, OF_EpError, OF_GpError) SELECT %d as TD_ID, "
                                     u"POS_ID, True, POS_Quantity, POS_Material * %f, POS_Fee * %f, POS_EP * %f, "
                                     u"POS_GP * %f, False, False, False FROM Position",
                                     b, factor, factor, factor, factor));
        // Each bidder gets a 1.5 * b % rebate on range "1". Odd-numbered bidders also get 3 % on
        // "2.1".
        w.Insert(u"Rebate", {{u"RB_TD_ID", Int(b)},
                             {u"RB_Position", Text(u"1")},
                             {u"RB_Rebate", Num(1.5 * b)},
                             {u"RB_EP", u"0"},
                             {u"RB_GP", u"0"},
                             {u"RB_Error", u"False"}});
        ++counts.rebates;
        if (b % 2 == 1) {
            w.Insert(u"Rebate", {{u"RB_TD_ID", Int(b)},
                                 {u"RB_Position", Text(u"2.1")},
                                 {u"RB_Rebate", Num(3.0)},
                                 {u"RB_EP", u"0"},
                                 {u"RB_GP", u"0"},
                                 {u"RB_Error", u"False"}});
            ++counts.rebates;
        }
        ++counts.tenderers;
        // Adds this fill's position count, one offer per position for this bidder.
        counts.offers += counts.positions;
    }
    // Only with bidders: sets bidder 1 as the project's bidder and adds the lock flag to the
    // flags.
    if (spec.tenderers > 0)
        w.Execute(CString::Formatted(u"UPDATE Project SET PRJ_TD_ID = 1, PRJ_Flags = PRJ_Flags + %ld", LV_PF_LOCKED));
    return counts;
}

// Saves a new empty workspace to path, then fills it in one transaction. The inner block ends the
// persistence manager before the file is opened again. counts is written only on success.
bool LvFixtureCreate(const CString& path, const LvFixtureSpec& spec, LvFixtureCounts* counts)
{
    {
        CLVPersistanceManager pm;
        if (!pm.NewWorkspace(nullptr) || !pm.SaveWorkspace(path))
            return false;
    }
    try {
        CDaoWorkspace ws;
        ws.Create(u"lvfixture", u"", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        const LvFixtureCounts made = LvFixtureFill(db, spec);
        ws.CommitTrans();
        db.Close();
        ws.Close();
        if (counts)
            *counts = made;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Creates a bare file with only the tables Version, Projekt, Adressen and Tree, plus one creator
// row.
bool LvFixtureCreateFirstGeneration(const CString& path)
{
    try {
        CDaoDatabase db;
        db.Create(path);
        db.Execute(u"CREATE TABLE Version (Creator TEXT(20))", dbFailOnError);
        db.Execute(u"INSERT INTO Version (Creator) VALUES ('Zanvik LV 1.5')", dbFailOnError);
        db.Execute(u"CREATE TABLE Projekt (Projekt TEXT(100), flags LONG)", dbFailOnError);
        db.Execute(u"CREATE TABLE Adressen (Name TEXT(100))", dbFailOnError);
        db.Execute(u"CREATE TABLE Tree (lfdnr LONG, Level1 TEXT(100), NodeName TEXT(100))", dbFailOnError);
        db.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Builds an older schema by hand: the base tables, plus the step columns and the Additional table
// when asked for, minus the omitted columns. Then it writes the version, address and project rows
// and runs the fill only when legacy.fill is set. Without the fill, counts receives
// default-constructed counts.
bool LvFixtureCreateLegacy(const CString& path, const LvLegacySpec& legacy, const LvFixtureSpec& spec,
                           LvFixtureCounts* counts)
{
    try {
        CDaoWorkspace ws;
        ws.Create(u"lvfixture", u"", u"");
        CDaoDatabase db(&ws);
        db.Create(path);
        ws.BeginTrans();
        std::vector<LvTableDef> tables = LvBaseTables(false);
        if (legacy.withStepColumns) {
            for (LvTableDef& t : tables)
                for (const LvColumnDef& c : LvStepColumns(t.name))
                    t.columns.push_back(c);
            tables.push_back(LvAdditionalTable());
        }
        for (LvTableDef& t : tables) {
            const auto omitted = [&](const char16_t* name) {
                return std::find(legacy.omitColumns.begin(), legacy.omitColumns.end(), CString(name)) !=
                       legacy.omitColumns.end();
            };
            // Dropping a column also drops every index that uses it, so no index refers to a
            // missing field.
            std::erase_if(t.columns, [&](const LvColumnDef& c) { return omitted(c.name); });
            // Older files have no index of the sub-positions by their parent, nor one over a column they lack.
            std::erase_if(t.indexes, [&](const LvIndexDef& x) {
                return CString(x.name) == LvOverPositionIndex().name ||
                       std::any_of(x.fields.begin(), x.fields.end(), omitted);
            });
            LvCreateTable(db, t);
        }
        // An empty version is stored as null: the column takes no zero-length text.
        db.Execute(CString::Formatted(u"INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) VALUES "
                                      u"('Zanvik LV','LV',%s)",
                                      legacy.version.IsEmpty() ? CString(u"NULL") : Text(legacy.version)),
                   kExec);
        const char16_t* const keys[] = {u"PL", u"BH", u"AT", u"AN", u"FH"};
        // Capped at the five known keys, whatever addressRows asks for.
        for (int i = 0; i < legacy.addressRows && i < 5; ++i)
            db.Execute(CString::Formatted(u"INSERT INTO Address (ADR_ID) VALUES ('%s')", keys[i]), kExec);
        db.Execute(u"INSERT INTO Project (PRJ_Flags,PRJ_PsInputFlags,PRJ_Currency,PRJ_VAT) VALUES (31,90,'EUR',0.16)",
                   kExec);
        LvFixtureCounts made;
        if (legacy.fill)
            made = LvFixtureFill(db, spec);
        ws.CommitTrans();
        db.Close();
        ws.Close();
        if (counts)
            *counts = made;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The returned function opens path, starts a transaction and changes the project name without
// committing. The workspace and database are allocated with new and never freed, so the
// transaction stays open until the process ends. Returns false if opening or the update throws.
std::function<bool()> LvHoldWithUnsavedChange(const CString& path)
{
    return [path] {
        try {
            // Left open on purpose: the process ends with the change unsaved.
            auto* ws = new CDaoWorkspace;
            ws->Create(u"holder", u"", u"");
            auto* db = new CDaoDatabase(ws);
            db->Open(path);
            ws->BeginTrans();
            db->Execute(u"UPDATE Project SET PRJ_Name = 'Nicht gespeichert'");
            return true;
        } catch (CException* e) {
            e->Delete();
            return false;
        }
    };
}
