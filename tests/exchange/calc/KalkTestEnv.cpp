// Test environment of the item calculation.
#include "KalkTestEnv.h"

#include <cstdlib>
#include <filesystem>

#include "dao/CDaoTableDef.h"
#include "TestHome.h"

namespace fs = std::filesystem;

// The last argument 1 makes setenv overwrite any earlier installation base. The error_code lets
// the removal pass quietly when the per-user folder does not exist. The returned path is not
// created here.
std::string PrepareKalkFolder()
{
    const std::string base = testsupport::MakeTempDir("install");
    setenv("TENVARO_INSTALL_DIR", base.c_str(), 1);
    std::error_code ec;
    fs::remove_all(fs::path(testsupport::TestHome()) / "Kalkulation", ec);
    return base + "/Common Files/Kalkulation";
}

void KalkTest::SetUp()
{
    // The prompt script is created first, so message boxes shown during Initialize are answered
    // and counted.
    m_prompts = std::make_unique<CPromptScript>();
    m_folder = PrepareKalkFolder();
    // The calculation folder must exist before Initialize(false).
    fs::create_directories(m_folder);
    ASSERT_TRUE(CzanKalk::Initialize(false));

    const std::string lvPath = testsupport::MakeTempDir("lv") + "/test.zlv";
    m_lv = std::make_unique<CDaoDatabase>();
    m_lv->Create(CString::FromUtf8(lvPath), dbLangGeneral, dbVersion40);
    CDaoTableDef td(m_lv.get());
    td.Create(u"Position");
    // POS_ID is auto-increment, so AddPosition reads it back after Update instead of setting it.
    td.CreateField(u"POS_ID", dbLong, 4, dbFixedField | dbAutoIncrField);
    struct Column
    {
        const char16_t* name;
        short type;
        long size;
    };
    const Column columns[] = {
        {u"POS_Action", dbText, 3},
        {u"POS_Producer", dbText, 100},
        {u"POS_ItemNo", dbText, 30},
        {u"POS_Unit", dbText, 20},
        {u"POS_Quantity", dbDouble, 8},
        {u"POS_Fee", dbDouble, 8},
        {u"POS_Material", dbDouble, 8},
        {u"POS_EP", dbDouble, 8},
        {u"POS_GP", dbDouble, 8},
        {u"POS_Time", dbDouble, 8},
        {u"POS_Rebate", dbDouble, 8},
        {u"POS_Description", dbMemo, 0},
        {u"POS_CalcType", dbText, 10},
        {u"POS_ListEP", dbDouble, 8},
        {u"POS_EkRebate", dbDouble, 8},
        {u"POS_FT_FeeType", dbLong, 4},
        {u"POS_OT_OtherType", dbLong, 4},
        {u"POS_Other", dbDouble, 8},
        {u"POS_OtherAmount", dbDouble, 8},
        {u"POS_FeeAdditional", dbDouble, 8},
        {u"POS_MaterialAdditional", dbDouble, 8},
        {u"POS_CalcField", dbMemo, 0},
    };
    for (const Column& c : columns) {
        CDaoFieldInfo fi;
        fi.m_strName = c.name;
        fi.m_nType = c.type;
        fi.m_lSize = c.size;
        // Text and memo columns are variable-length and allow zero length, so empty TestPosition
        // texts such as action and calcField can be stored. Number columns are fixed.
        fi.m_lAttributes = (c.type == dbText || c.type == dbMemo) ? dbVariableField : dbFixedField;
        fi.m_bAllowZeroLength = (c.type == dbText || c.type == dbMemo) ? TRUE : FALSE;
        td.CreateField(fi);
    }
    // The table only exists after Append, and AddPosition and OpenPosition need it.
    td.Append();
}

void KalkTest::TearDown()
{
    // The position recordset refers to the LV database, so it is destroyed before the database is
    // closed. The calculation is closed before the prompts go away.
    m_position.reset();
    if (m_lv && m_lv->IsOpen())
        m_lv->Close();
    m_lv.reset();
    CzanKalk::Close();
    m_prompts.reset();
}

namespace {

// The prefix ("FT_" or "OT_") gives the column names. After Update, the recordset moves to the
// last changed row to read the auto-increment ID just given.
long AddRate(CDaoRecordset* rs, const CString& prefix, const CString& shortName, const CString& longName, double ek,
             double vk)
{
    rs->AddNew();
    rs->SetFieldValue(prefix + u"ShortName", COleVariant(shortName));
    rs->SetFieldValue(prefix + u"LongName", COleVariant(longName));
    rs->SetFieldValue(prefix + u"EK", COleVariant(ek));
    rs->SetFieldValue(prefix + u"VK", COleVariant(vk));
    rs->Update();
    rs->SetBookmark(rs->GetLastModifiedBookmark());
    COleVariant id = rs->GetFieldValue(prefix + u"ID");
    return id.lVal;
}

// NULL, empty or non-numeric values count as 0, so stored positions can be compared without
// variant checks.
double Num(const COleVariant& v)
{
    double d = 0.0;
    if (v.vt == VT_NULL || v.vt == VT_EMPTY || !AfxVariantToDouble(v, d))
        return 0.0;
    return d;
}

} // namespace

long KalkTest::AddFeeType(const CString& shortName, const CString& longName, double ek, double vk)
{
    return AddRate(CzanKalk::getFeeRec(), u"FT_", shortName, longName, ek, vk);
}

long KalkTest::AddOtherType(const CString& shortName, const CString& longName, double ek, double vk)
{
    return AddRate(CzanKalk::getOtherRec(), u"OT_", shortName, longName, ek, vk);
}

// The three base data entries are only read again by ReInit, and getWageUnitFactor depends on
// that.
void KalkTest::SetWageUnit(const CString& name, const CString& numerator, const CString& denominator)
{
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", name));
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_TZ", numerator));
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_TN", denominator));
    CzanKalk::ReInit();
}

long KalkTest::AddPosition(const TestPosition& p)
{
    CDaoRecordset rs(m_lv.get());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
    rs.AddNew();
    rs.SetFieldValue(u"POS_CalcType", COleVariant(p.calcType));
    rs.SetFieldValue(u"POS_CalcField", COleVariant(p.calcField));
    rs.SetFieldValue(u"POS_Action", COleVariant(p.action));
    rs.SetFieldValue(u"POS_Quantity", COleVariant(p.quantity));
    rs.SetFieldValue(u"POS_ItemNo", COleVariant(p.itemNo));
    rs.SetFieldValue(u"POS_Producer", COleVariant(p.producer));
    rs.SetFieldValue(u"POS_Unit", COleVariant(p.unit));
    rs.SetFieldValue(u"POS_Description", COleVariant(p.description));
    rs.SetFieldValue(u"POS_ListEP", COleVariant(p.listEP));
    rs.SetFieldValue(u"POS_EkRebate", COleVariant(p.ekRebate));
    rs.SetFieldValue(u"POS_Rebate", COleVariant(p.rebate));
    rs.SetFieldValue(u"POS_MaterialAdditional", COleVariant(p.materialAdditional));
    rs.SetFieldValue(u"POS_FeeAdditional", COleVariant(p.feeAdditional));
    rs.SetFieldValue(u"POS_FT_FeeType", COleVariant(p.feeType));
    rs.SetFieldValue(u"POS_Time", COleVariant(p.time));
    rs.SetFieldValue(u"POS_OT_OtherType", COleVariant(p.otherType));
    rs.SetFieldValue(u"POS_OtherAmount", COleVariant(p.otherAmount));
    rs.SetFieldValue(u"POS_Fee", COleVariant(p.fee));
    rs.SetFieldValue(u"POS_Material", COleVariant(p.material));
    rs.SetFieldValue(u"POS_Other", COleVariant(p.other));
    rs.SetFieldValue(u"POS_EP", COleVariant(p.ep));
    rs.SetFieldValue(u"POS_GP", COleVariant(p.gp));
    rs.Update();
    // Moving to the last changed row is what makes POS_ID hold the new row's id rather than some
    // other row's.
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    const long id = rs.GetFieldValue(u"POS_ID").lVal;
    rs.Close();
    return id;
}

// Any earlier recordset is destroyed when m_position is replaced. The fixture keeps the new one
// alive until the next call or TearDown, and a dynaset lets calcItem write to the row.
CDaoRecordset* KalkTest::OpenPosition(long id)
{
    m_position = std::make_unique<CDaoRecordset>(m_lv.get());
    CString sql;
    sql.Format(u"SELECT * FROM Position WHERE POS_ID = %ld", id);
    m_position->Open(dbOpenDynaset, sql);
    return m_position.get();
}

// The numbers go through Num, so NULL columns read as 0. The type ids are read as doubles and
// truncated to long.
StoredPosition KalkTest::ReadPosition(long id)
{
    CDaoRecordset rs(m_lv.get());
    CString sql;
    sql.Format(u"SELECT * FROM Position WHERE POS_ID = %ld", id);
    rs.Open(dbOpenSnapshot, sql);
    StoredPosition s{};
    s.calcField = rs.GetFieldValue(u"POS_CalcField").GetString();
    s.listEP = Num(rs.GetFieldValue(u"POS_ListEP"));
    s.ekRebate = Num(rs.GetFieldValue(u"POS_EkRebate"));
    s.time = Num(rs.GetFieldValue(u"POS_Time"));
    s.otherAmount = Num(rs.GetFieldValue(u"POS_OtherAmount"));
    s.fee = Num(rs.GetFieldValue(u"POS_Fee"));
    s.material = Num(rs.GetFieldValue(u"POS_Material"));
    s.other = Num(rs.GetFieldValue(u"POS_Other"));
    s.ep = Num(rs.GetFieldValue(u"POS_EP"));
    s.gp = Num(rs.GetFieldValue(u"POS_GP"));
    s.feeType = static_cast<long>(Num(rs.GetFieldValue(u"POS_FT_FeeType")));
    s.otherType = static_cast<long>(Num(rs.GetFieldValue(u"POS_OT_OtherType")));
    rs.Close();
    return s;
}

// When the caller passes no text, calcItem writes into a local string that is thrown away. The
// currency is always "EUR".
bool KalkTest::Calc(long id, int mode, CString* text, bool calculate)
{
    CString local;
    CDaoRecordset* rs = OpenPosition(id);
    return CzanKalk::calcItem(mode, rs, calculate, text ? *text : local, u"EUR");
}
