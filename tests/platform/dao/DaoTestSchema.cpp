// Test schemas of the LV file and the calculation database, built as the system builds them.
#include "DaoTestSchema.h"

#include <fstream>
#include <initializer_list>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "TestHome.h"

namespace daotest {
namespace {

// TableBuilder wraps one CDaoTableDef. The constructor creates the definition, chained calls add
// fields and indexes in the order written, and Append writes the table to the database. Each
// builder is ended with Append; nothing shown here appends the table otherwise.
class TableBuilder
{
public:
    // m_td is bound to db before Create names the table, so every later field and index call goes
    // into this new definition.
    TableBuilder(CDaoDatabase& db, const char16_t* name) : m_td(&db) { m_td.Create(name); }

    // The auto-increment key and its primary index.
    TableBuilder& Counter(const char16_t* name, const char16_t* pkName)
    {
        // Makes a 4-byte fixed-width long that counts up by itself. Index then makes this one
        // field the whole primary key, which is also unique.
        m_td.CreateField(name, dbLong, 4, dbAutoIncrField | dbFixedField);
        return Index(pkName, {name}, true, true);
    }
    // Short form (name, type, size, attributes): no zero-length strings.
    TableBuilder& Short(const char16_t* name, short type, long size = 0, long attributes = 0)
    {
        // Size and attributes default to 0, so calls such as Short(u"PRJ_Flags", dbLong) pass only
        // a name and a type through the four-value CreateField.
        m_td.CreateField(name, type, size, attributes);
        return *this;
    }
    TableBuilder& Fixed(const char16_t* name, short type, long size)
    {
        // Same as Short with the fixed-width attribute, e.g. Fixed(u"ST_Gross", dbDouble, 8) for
        // an 8-byte double.
        return Short(name, type, size, dbFixedField);
    }
    // Full description with zero-length strings allowed.
    TableBuilder& Zl(const char16_t* name, short type, long size, bool required = false)
    {
        // A full CDaoFieldInfo is filled because the four-value CreateField has no place for the
        // zero-length and required flags. Memo fields get the variable-width attribute too.
        CDaoFieldInfo fi;
        fi.m_strName = name;
        fi.m_nType = type;
        fi.m_lSize = size;
        fi.m_lAttributes = dbVariableField;
        fi.m_bAllowZeroLength = TRUE;
        fi.m_bRequired = required;
        m_td.CreateField(fi);
        return *this;
    }
    // Full description: required text without zero-length strings.
    TableBuilder& Required(const char16_t* name, short type, long size)
    {
        CDaoFieldInfo fi;
        fi.m_strName = name;
        fi.m_nType = type;
        fi.m_lSize = size;
        // Only text stays variable width. Required(u"IT_ItemNo", dbText, 30) gives a variable text
        // field, while Required(u"FT_EK", dbDouble, 8) gives a fixed 8-byte double, both required.
        fi.m_lAttributes = type == dbText ? dbVariableField : dbFixedField;
        fi.m_bAllowZeroLength = FALSE;
        fi.m_bRequired = TRUE;
        m_td.CreateField(fi);
        return *this;
    }
    TableBuilder& Index(const char16_t* name, std::initializer_list<const char16_t*> fields, bool primary = false,
                        bool unique = false, bool ignoreNulls = false)
    {
        // The list may hold at most eight names, the size of f; every call in this file passes one
        // or two. n counts the names actually filled, and only that many are handed to the index.
        CDaoIndexFieldInfo f[8];
        short n = 0;
        for (const char16_t* field : fields)
            f[n++].m_strName = field;
        CDaoIndexInfo ix;
        ix.m_strName = name;
        ix.m_pFieldInfos = f;
        ix.m_nFields = n;
        ix.m_bPrimary = primary;
        // A primary index is always made unique, whatever unique was passed, so Index(name, {...},
        // true) alone would still reject duplicates.
        ix.m_bUnique = unique || primary;
        // Only Perf_Rgrp in the calculation schema sets this flag; every other index keeps it
        // false.
        ix.m_bIgnoreNulls = ignoreNulls;
        m_td.CreateIndex(ix);
        return *this;
    }
    void Append()
    {
        // Close follows Append, so the definition is released once the table exists; the builder
        // should not be used after this.
        m_td.Append();
        m_td.Close();
    }

private:
    CDaoTableDef m_td;
};

}  // namespace

// Tables with loops between their fields use a named builder in its own block; the others are one
// chain that ends in Append.
void CreateLvSchema(CDaoDatabase& db)
{
    TableBuilder(db, u"Version")
        .Counter(u"VER_ID", u"Version_PK")
        .Short(u"VER_Creator", dbText, 20)
        .Short(u"VER_FileType", dbText, 20)
        .Short(u"VER_FileVersion", dbText, 10)
        .Append();

    {
        TableBuilder t(db, u"Address");
        // The key here is a 2-character fixed text field, not a counter, and its primary index
        // keeps the name Adress_PK as written.
        t.Fixed(u"ADR_ID", dbText, 2).Index(u"Adress_PK", {u"ADR_ID"}, true, true).Short(u"ADR_CustNo", dbLong);
        // Each of these thirteen columns is a variable text field of 100 that accepts an empty
        // string.
        for (const char16_t* c : {u"ADR_SearchTerm", u"ADR_Address", u"ADR_Salutation", u"ADR_Name", u"ADR_Name2",
                                  u"ADR_Street", u"ADR_POB", u"ADR_ZIP", u"ADR_City", u"ADR_State", u"ADR_Phone",
                                  u"ADR_Fax", u"ADR_Mail"})
            t.Zl(c, dbText, 100);
        t.Zl(u"ADR_Http", dbText, 255).Zl(u"ADR_Remark", dbMemo, 255);
        for (const char16_t* c : {u"ADR_Category", u"ADR_Addition", u"ADR_Branche"})
            t.Zl(c, dbText, 100);
        t.Append();
    }

    {
        // Both edition groups, so that every statement of either edition has its columns.
        TableBuilder t(db, u"Project");
        // The order of the calls is the column order of the table. A loop in the middle adds six
        // address columns between PRJ_Date and PRJ_DeliveryDate.
        t.Counter(u"PRJ_ID", u"Project_PK")
            .Zl(u"PRJ_Name", dbText, 100)
            .Zl(u"PRJ_ProjectNo", dbText, 25)
            .Short(u"PRJ_Flags", dbLong)
            .Short(u"PRJ_TD_ID", dbLong)
            .Short(u"PRJ_PsInputFlags", dbLong)
            .Short(u"PRJ_VAT", dbDouble)
            .Zl(u"PRJ_Currency", dbText, 5)
            .Fixed(u"PRJ_Date", dbDate, 8);
        for (const char16_t* c : {u"PRJ_Street", u"PRJ_ZIP", u"PRJ_City", u"PRJ_State", u"PRJ_Phone", u"PRJ_Fax"})
            t.Zl(c, dbText, 100);
        t.Short(u"PRJ_DeliveryDate", dbDate)
            .Short(u"PRJ_DeliveryTime", dbDate)
            .Zl(u"PRJ_DeliveryPlace", dbText, 100)
            .Zl(u"PRJ_BuildingProject", dbText, 255)
            .Zl(u"PRJ_PreText", dbMemo, 255)
            .Zl(u"PRJ_PostText", dbMemo, 255)
            .Zl(u"PRJ_Contract", dbMemo, 255)
            .Short(u"PRJ_Cover", dbMemo)
            .Short(u"PRJ_Net", dbDouble)
            .Short(u"PRJ_Gross", dbDouble)
            .Short(u"PRJ_Rebate", dbDouble)
            .Short(u"PRJ_MustRecalc", dbBoolean)
            .Zl(u"PRJ_Referee", dbMemo, 128)
            .Zl(u"PRJ_POB", dbMemo, 100)
            .Zl(u"PRJ_Mail", dbMemo, 100)
            .Short(u"PRJ_OfferNr", dbLong)
            .Zl(u"PRJ_OfferNrPrefix", dbMemo, 16)
            .Short(u"PRJ_SAPFlags", dbLong)
            .Zl(u"PRJ_SapRebateDefaults", dbMemo, 255)
            .Zl(u"PRJ_BearbeiterAbteilung", dbMemo, 64)
            .Zl(u"PRJ_BearbeiterName", dbMemo, 64)
            .Zl(u"PRJ_BearbeiterPhone", dbMemo, 32)
            .Zl(u"PRJ_BearbeiterFax", dbMemo, 32)
            .Zl(u"PRJ_BearbeiterMail", dbMemo, 64)
            .Zl(u"PRJ_BearbeiterZeichen", dbMemo, 64)
            .Zl(u"PRJ_BearbeiterNachricht", dbMemo, 100)
            .Zl(u"PRJ_Trade", dbMemo, 100)
            .Short(u"PRJ_FO_FormType", dbLong)
            .Short(u"PRJ_FeeAdditional", dbDouble)
            .Short(u"PRJ_MaterialAdditional", dbDouble)
            .Short(u"PRJ_MontageMulti", dbDouble)
            .Short(u"PRJ_IsCalculated", dbBoolean)
            .Append();
    }

    // Each index is declared right after its own field. All three are single-field and non-unique,
    // so many nodes may share a parent, an order or a type.
    TableBuilder(db, u"Structure")
        .Counter(u"ST_ID", u"Structure_PK")
        .Short(u"ST_Parent", dbLong)
        .Index(u"Perf_ST", {u"ST_Parent"})
        .Fixed(u"ST_Order", dbLong, 4)
        .Index(u"Perf_Order", {u"ST_Order"})
        .Fixed(u"ST_Type", dbText, 1)
        .Index(u"Perf_Type", {u"ST_Type"})
        .Zl(u"ST_Name", dbMemo, 100)
        .Short(u"ST_Net", dbDouble)
        .Fixed(u"ST_Gross", dbDouble, 8)
        .Zl(u"ST_PreText", dbMemo, 100)
        .Zl(u"ST_PostText", dbMemo, 100)
        .Short(u"ST_Children", dbLong)
        .Fixed(u"ST_Error", dbBoolean, 1)
        .Short(u"ST_MustCalcSum", dbBoolean)
        .Zl(u"ST_Number", dbText, 50)
        .Append();

    {
        TableBuilder t(db, u"Position");
        // Perf_ST and Perf_Order repeat index names used in Structure. They belong to a different
        // table definition.
        t.Counter(u"POS_ID", u"Position_PK")
            .Short(u"POS_ST_ID", dbLong)
            .Index(u"Perf_ST", {u"POS_ST_ID"})
            .Fixed(u"POS_Order", dbLong, 4)
            .Index(u"Perf_Order", {u"POS_Order"})
            .Zl(u"POS_Position", dbText, 20)
            .Zl(u"POS_Action", dbText, 3)
            .Zl(u"POS_Producer", dbText, 100)
            .Zl(u"POS_ItemNo", dbText, 30)
            .Zl(u"POS_ItemGroup", dbText, 100)
            .Zl(u"POS_CostType", dbText, 20)
            .Zl(u"POS_Unit", dbText, 20)
            .Short(u"POS_ServiceType", dbInteger);
        for (const char16_t* c : {u"POS_Quantity", u"POS_Fee", u"POS_Material", u"POS_EP", u"POS_GP"})
            t.Short(c, dbDouble);
        t.Fixed(u"POS_Time", dbDouble, 8)
            .Short(u"POS_TimeUnit", dbInteger)
            .Short(u"POS_Rebate", dbDouble)
            .Zl(u"POS_Description", dbMemo, 20);
        for (const char16_t* c : {u"POS_Error", u"POS_Comparable", u"POS_Offered", u"POS_DepError"})
            t.Short(c, dbBoolean);
        t.Short(u"POS_OverPosition_ID", dbLong)
            .Zl(u"POS_RebateGroup", dbText, 100)
            .Zl(u"POS_TextType", dbText, 5)
            .Zl(u"POS_CalcType", dbText, 10)
            .Short(u"POS_ListEP", dbDouble)
            .Short(u"POS_EkRebate", dbDouble)
            .Short(u"POS_FT_FeeType", dbLong)
            .Short(u"POS_OT_OtherType", dbLong);
        for (const char16_t* c : {u"POS_Other", u"POS_OtherAmount", u"POS_FeeAdditional", u"POS_MaterialAdditional"})
            t.Short(c, dbDouble);
        t.Zl(u"POS_CalcField", dbMemo, 10).Zl(u"POS_CalcDescription", dbMemo, 10).Append();
    }

    {
        TableBuilder t(db, u"Tenderer");
        // TD_Name has a unique, non-primary index, so a second tenderer with the same name is
        // refused when it is written.
        t.Counter(u"TD_ID", u"Tenderer_PK")
            .Short(u"TD_Name", dbText, 100)
            .Index(u"Perf_Name", {u"TD_Name"}, false, true)
            .Fixed(u"TD_Print", dbBoolean, 1)
            .Short(u"TD_InCircle", dbBoolean)
            .Short(u"TD_CheckSum", dbLong)
            .Short(u"TD_Date", dbDate)
            .Short(u"TD_Rebate", dbDouble)
            .Short(u"TD_PlusLess", dbDouble)
            .Short(u"TD_Discount", dbDouble)
            .Short(u"TD_DiscountPeriod", dbInteger);
        for (const char16_t* c : {u"TD_SearchTerm", u"TD_Address", u"TD_Salutation", u"TD_Street", u"TD_ZIP",
                                  u"TD_City", u"TD_State", u"TD_Phone", u"TD_Fax", u"TD_Mail"})
            t.Zl(c, dbText, 100);
        t.Zl(u"TD_Http", dbText, 255)
            .Zl(u"TD_Remark", dbMemo, 255)
            .Short(u"TD_CustNo", dbLong)
            .Short(u"TD_Net", dbDouble)
            .Fixed(u"TD_Gross", dbDouble, 8)
            .Fixed(u"TD_NetPlusLess", dbDouble, 8)
            .Fixed(u"TD_GrossPlusLess", dbDouble, 8)
            .Fixed(u"TD_Order", dbLong, 4)
            .Fixed(u"TD_Error", dbBoolean, 1)
            .Fixed(u"TD_NotOffered", dbBoolean, 1);
        for (const char16_t* c : {u"TD_Name2", u"TD_POB", u"TD_Category", u"TD_Addition", u"TD_Branche"})
            t.Zl(c, dbText, 100);
        t.Append();
    }

    // The unique pair allows one row for each tenderer and structure node. Each ID alone may
    // repeat.
    TableBuilder(db, u"TendererStructure")
        .Counter(u"TS_ID", u"TendererStructure_PK")
        .Fixed(u"TS_TD_ID", dbLong, 4)
        .Fixed(u"TS_ST_ID", dbLong, 4)
        .Index(u"Perf_TD_ST", {u"TS_TD_ID", u"TS_ST_ID"}, false, true)
        .Fixed(u"TS_Net", dbDouble, 8)
        .Fixed(u"TS_Gross", dbDouble, 8)
        .Fixed(u"TS_Error", dbBoolean, 1)
        .Fixed(u"TS_MustCalcSum", dbBoolean, 1)
        .Fixed(u"TS_NotOffered", dbBoolean, 1)
        .Append();

    TableBuilder(db, u"Rebate")
        .Counter(u"RB_ID", u"Rebate_PK")
        .Fixed(u"RB_TD_ID", dbLong, 4)
        .Index(u"Perf_TD", {u"RB_TD_ID"})
        .Zl(u"RB_Position", dbMemo, 100)
        .Fixed(u"RB_Rebate", dbDouble, 8)
        .Fixed(u"RB_EP", dbDouble, 8)
        .Fixed(u"RB_GP", dbDouble, 8)
        .Fixed(u"RB_Error", dbBoolean, 1)
        .Append();

    // Offer gets three indexes: one on the tenderer, one on the position, and a unique pair in the
    // order position, then tenderer.
    TableBuilder(db, u"Offer")
        .Counter(u"OF_ID", u"Offer_PK")
        .Fixed(u"OF_TD_ID", dbLong, 4)
        .Index(u"Perf_TD", {u"OF_TD_ID"})
        .Short(u"OF_POS_ID", dbLong)
        .Index(u"Perf_POS", {u"OF_POS_ID"})
        .Index(u"Perf_POS_TD", {u"OF_POS_ID", u"OF_TD_ID"}, false, true)
        .Fixed(u"OF_Material", dbDouble, 8)
        .Fixed(u"OF_Fee", dbDouble, 8)
        .Fixed(u"OF_EP", dbDouble, 8)
        .Fixed(u"OF_GP", dbDouble, 8)
        .Fixed(u"OF_Error", dbBoolean, 1)
        .Fixed(u"OF_Quantity", dbDouble, 8)
        .Zl(u"OF_Remark", dbMemo, 100)
        .Fixed(u"OF_Offered", dbBoolean, 1)
        .Fixed(u"OF_EpError", dbBoolean, 1)
        .Fixed(u"OF_GpError", dbBoolean, 1)
        .Append();

    // Has no counter and no primary key. Its only index is non-unique, so the same TMP_ID may
    // appear in many rows.
    TableBuilder(db, u"tempGP")
        .Short(u"TMP_ID", dbLong)
        .Index(u"Perf_ID", {u"TMP_ID"})
        .Short(u"TMP_GP", dbDouble)
        .Append();

    // DP_SRC_TYPE is free text of up to 100 characters that may be empty, and it is indexed for
    // lookups.
    TableBuilder(db, u"Dependency")
        .Counter(u"DP_ID", u"Dependency_PK")
        .Short(u"DP_POS_ID", dbLong)
        .Index(u"Perf_POS", {u"DP_POS_ID"})
        .Fixed(u"DP_SRC_ID", dbLong, 4)
        .Zl(u"DP_SRC_TYPE", dbText, 100)
        .Index(u"Perf_TYPE", {u"DP_SRC_TYPE"})
        .Append();

    TableBuilder(db, u"Additional")
        .Counter(u"AD_ID", u"Additional_PK")
        .Zl(u"AD_Position", dbMemo, 10)
        .Short(u"AD_MaterialAdditional", dbDouble)
        .Short(u"AD_FeeAdditional", dbDouble)
        .Fixed(u"AD_Error", dbBoolean, 1)
        .Append();
}

// The Version table is built exactly as in CreateLvSchema, and the other four tables follow it.
void CreateKalkSchema(CDaoDatabase& db)
{
    TableBuilder(db, u"Version")
        .Counter(u"VER_ID", u"Version_PK")
        .Short(u"VER_Creator", dbText, 20)
        .Short(u"VER_FileType", dbText, 20)
        .Short(u"VER_FileVersion", dbText, 10)
        .Append();
    // Producer and item number are required and unique as a pair. Perf_Rgrp is the one index in
    // this file built with ignoreNulls set.
    TableBuilder(db, u"Items")
        .Counter(u"IT_ID", u"Items_PK")
        .Required(u"IT_Producer", dbText, 10)
        .Required(u"IT_ItemNo", dbText, 30)
        .Short(u"IT_RebateGrpId", dbLong)
        .Short(u"IT_Rebate", dbDouble)
        .Short(u"IT_FT_FeeType", dbLong)
        .Short(u"IT_OT_OtherType", dbLong)
        .Short(u"IT_OtherAmount", dbDouble)
        .Zl(u"IT_CalcType", dbText, 10)
        .Index(u"Unique_Item", {u"IT_Producer", u"IT_ItemNo"}, false, true)
        .Index(u"Perf_Rgrp", {u"IT_Producer", u"IT_RebateGrpId"}, false, false, true)
        .Append();
    TableBuilder(db, u"FeeTypes")
        .Counter(u"FT_ID", u"FeeTypes_PK")
        .Required(u"FT_ShortName", dbText, 5)
        .Zl(u"FT_LongName", dbText, 100)
        .Required(u"FT_EK", dbDouble, 8)
        .Required(u"FT_VK", dbDouble, 8)
        .Index(u"Perf_FeeTypes", {u"FT_ShortName"}, false, true)
        .Append();
    TableBuilder(db, u"OtherTypes")
        .Counter(u"OT_ID", u"OtherTypes_PK")
        .Required(u"OT_ShortName", dbText, 5)
        .Zl(u"OT_LongName", dbText, 100)
        .Required(u"OT_EK", dbDouble, 8)
        .Required(u"OT_VK", dbDouble, 8)
        .Index(u"Unique_OtherType", {u"OT_ShortName"}, false, true)
        .Append();
    // The key is a required text field of up to 50 characters with no zero-length value, not a
    // counter.
    TableBuilder(db, u"BaseData")
        .Required(u"BD_ID", dbText, 50)
        .Index(u"BaseData_PK", {u"BD_ID"}, true, true)
        .Zl(u"BD_Value", dbText, 100)
        .Append();
}

// Counts the lines of /proc/locks that contain both this process's ID and the file's inode. It
// returns -1 when stat fails and 0 when the list cannot be read, since getline then fails at once.
int LocksOfThisProcessOn(const std::string& file)
{
    // Zero-initialised so no field is read uninitialised if stat leaves it untouched.
    struct stat st
    {
    };
    if (::stat(file.c_str(), &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    std::string line;
    int n = 0;
    // The colon and trailing space tie the match to the inode field. For inode 1234, ":1234 "
    // matches "08:01:1234 " but not "08:01:12345 ".
    const std::string inode = ":" + std::to_string(static_cast<unsigned long>(st.st_ino)) + " ";
    // Spaces on both sides keep process ID 12 from matching within 123 or 412.
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    while (std::getline(locks, line))
        if (line.find(pid) != std::string::npos && line.find(inode) != std::string::npos)
            ++n;
    return n;
}

std::string NewDbPath(const std::string& name)
{
    // The file name is joined to a new folder from MakeTempDir, so each call gets a path nothing
    // else has used.
    return testsupport::MakeTempDir("dao") + "/" + name;
}

// Reads the first field of the first row from a snapshot, so later writes do not change the value
// already fetched.
CString Scalar(CDaoDatabase& db, const CString& sql)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, sql);
    // No row at all is told apart from a row whose value is Null.
    if (rs.IsEOF())
        return u"<none>";
    COleVariant v = rs.GetFieldValue(0);
    if (v.vt == VT_NULL)
        return u"<null>";
    // Booleans read as True or False, whatever nonzero value boolVal holds.
    if (v.vt == VT_BOOL)
        return v.boolVal ? u"True" : u"False";
    // Doubles and dates use %.10g, which gives ten significant digits. 1.0/3 prints as
    // 0.3333333333, and the date 45000.5 prints as the number 45000.5, not as date text.
    if (v.vt == VT_R8 || v.vt == VT_DATE) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10g", v.vt == VT_R8 ? v.dblVal : v.date);
        return CString(buf);
    }
    // Every other variant type is left to AfxVariantToText.
    return AfxVariantToText(v);
}

}  // namespace daotest
