// Pricing speed of the item calculation: calcItem in mode 0 over 10,000 positions of an LV database, as a
// recalculation of all calculated positions does it (one workspace transaction around the run).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "exchange/calc/Kalk.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPositions = 10000;

struct BenchEnv
{
    fs::path root;
    CDaoWorkspace workspace;
    std::unique_ptr<CDaoDatabase> lv;

    BenchEnv()
    {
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

    ~BenchEnv()
    {
        lv->Close();
        workspace.Close();
        CzanKalk::Close();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static void AddRate(CDaoRecordset* rs, const CString& prefix, const CString& name, double ek, double vk)
    {
        rs->AddNew();
        rs->SetFieldValue(prefix + u"ShortName", COleVariant(name));
        rs->SetFieldValue(prefix + u"LongName", COleVariant(name + u" lang"));
        rs->SetFieldValue(prefix + u"EK", COleVariant(ek));
        rs->SetFieldValue(prefix + u"VK", COleVariant(vk));
        rs->Update();
    }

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
        td.CreateField(u"POS_ID", dbLong, 4, dbFixedField | dbAutoIncrField);
        for (const char16_t* name : {u"POS_Quantity", u"POS_Fee", u"POS_Material", u"POS_EP", u"POS_GP", u"POS_Time",
                                     u"POS_Rebate", u"POS_ListEP", u"POS_EkRebate", u"POS_Other", u"POS_OtherAmount",
                                     u"POS_FeeAdditional", u"POS_MaterialAdditional"})
            td.CreateField(name, dbDouble, 8, dbFixedField);
        td.CreateField(u"POS_FT_FeeType", dbLong, 4, dbFixedField);
        td.CreateField(u"POS_OT_OtherType", dbLong, 4, dbFixedField);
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

        workspace.BeginTrans();
        CDaoRecordset rs(lv.get());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
        for (int i = 0; i < kPositions; ++i) {
            CString text;
            rs.AddNew();
            rs.SetFieldValue(u"POS_Action", COleVariant(CString(i % 50 == 0 ? u"X" : u"")));
            // Every tenth position is frozen and takes its inputs, margins included, from its field.
            const bool frozen = i % 10 == 0;
            rs.SetFieldValue(u"POS_CalcType", COleVariant(CString(frozen ? u"F" : u"K")));
            text.Format(u"MR:%d,50/12,5 L:%d/L%d S:2/S%d\r\nMDB%%:8,000", 10 + i % 90, 5 + i % 40, 1 + i % 8,
                        1 + i % 8);
            rs.SetFieldValue(u"POS_CalcField", COleVariant(frozen ? text : CString()));
            text.Format(u"%05d", i);
            rs.SetFieldValue(u"POS_ItemNo", COleVariant(text));
            rs.SetFieldValue(u"POS_Producer", COleVariant(CString(u"ACME")));
            rs.SetFieldValue(u"POS_Unit", COleVariant(CString(u"St")));
            rs.SetFieldValue(u"POS_Description", COleVariant(CString(u"Kugelhahn\r\nDN 20\r\nPN 16")));
            rs.SetFieldValue(u"POS_Quantity", COleVariant(1.0 + i % 7));
            rs.SetFieldValue(u"POS_ListEP", COleVariant(10.0 + (i % 997) * 0.37));
            rs.SetFieldValue(u"POS_EkRebate", COleVariant(0.85));
            rs.SetFieldValue(u"POS_Rebate", COleVariant(0.97));
            rs.SetFieldValue(u"POS_MaterialAdditional", COleVariant(1.15));
            rs.SetFieldValue(u"POS_FeeAdditional", COleVariant(1.1));
            rs.SetFieldValue(u"POS_Time", COleVariant(static_cast<double>(i % 60)));
            rs.SetFieldValue(u"POS_FT_FeeType", COleVariant(static_cast<long>(1 + i % 8)));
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

BenchEnv& Env()
{
    static BenchEnv env;
    return env;
}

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
            CzanKalkRun run;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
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
BENCHMARK(BM_CalcItem)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_CalcItemText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
