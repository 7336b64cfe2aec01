// The LV schema as data, and its creation through table definitions.
#include "lv/data/LvSchema.h"

#include <algorithm>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoTableDef.h"

namespace {

using F = LvColumnForm;

// An auto-increment long of size 4; LvAddColumn gives it dbAutoIncrField.
LvColumnDef Counter(const char16_t* name)
{
    return {name, dbLong, 4, F::Counter};
}
// No field attributes. A size of 0 leaves the size to the type, as for dbLong, dbDouble, dbDate,
// dbBoolean and the PRJ_Cover memo.
LvColumnDef Short(const char16_t* name, short type, long size = 0)
{
    return {name, type, size, F::Short};
}
// Created with dbFixedField.
LvColumnDef Fixed(const char16_t* name, short type, long size)
{
    return {name, type, size, F::Fixed};
}
// LvAddColumn builds this form through CDaoFieldInfo: variable length, zero-length values allowed,
// not required.
LvColumnDef Zl(const char16_t* name, short type, long size)
{
    return {name, type, size, F::Zl};
}
// A single-field index that is both primary and unique.
LvIndexDef Primary(const char16_t* name, const char16_t* field)
{
    return {name, {field}, true, true};
}
// A non-primary index over the fields in the order given; it is unique only when asked for.
LvIndexDef Index(const char16_t* name, std::vector<const char16_t*> fields, bool unique = false)
{
    return {name, std::move(fields), false, unique};
}

LvTableDef VersionTable()
{
    return {u"Version",
            {Counter(u"VER_ID"), Short(u"VER_Creator", dbText, 20), Short(u"VER_FileType", dbText, 20),
             Short(u"VER_FileVersion", dbText, 10)},
            {Primary(u"Version_PK", u"VER_ID")}};
}

LvTableDef AddressTable()
{
    // The key ADR_ID is a fixed text of 2, not a counter, so rows must bring their own key.
    LvTableDef t{u"Address", {Fixed(u"ADR_ID", dbText, 2), Short(u"ADR_CustNo", dbLong)}, {}};
    for (const char16_t* name :
         {u"ADR_SearchTerm", u"ADR_Address", u"ADR_Salutation", u"ADR_Name", u"ADR_Name2", u"ADR_Street", u"ADR_POB",
          u"ADR_ZIP", u"ADR_City", u"ADR_State", u"ADR_Phone", u"ADR_Fax", u"ADR_Mail"})
        t.columns.push_back(Zl(name, dbText, 100));
    t.columns.push_back(Zl(u"ADR_Http", dbText, 255));
    t.columns.push_back(Zl(u"ADR_Remark", dbMemo, 255));
    for (const char16_t* name : {u"ADR_Category", u"ADR_Addition", u"ADR_Branche"})
        t.columns.push_back(Zl(name, dbText, 100));
    // The primary key is named "Adress_PK"; code that looks this index up by name must use that
    // spelling.
    t.indexes.push_back(Primary(u"Adress_PK", u"ADR_ID"));
    return t;
}

// tormak switches between two column sets near the end. With it, the offer number, SAP and
// "Bearbeiter" memos are added; without it, PRJ_Trade alone. The GAEB columns follow in both
// cases.
LvTableDef ProjectTable(bool tormak)
{
    LvTableDef t{u"Project",
                 {Counter(u"PRJ_ID"), Zl(u"PRJ_Name", dbText, 100), Zl(u"PRJ_ProjectNo", dbText, 25),
                  Short(u"PRJ_Flags", dbLong), Short(u"PRJ_TD_ID", dbLong), Short(u"PRJ_PsInputFlags", dbLong),
                  Short(u"PRJ_VAT", dbDouble), Zl(u"PRJ_Currency", dbText, 5), Fixed(u"PRJ_Date", dbDate, 8)},
                 {Primary(u"Project_PK", u"PRJ_ID")}};
    for (const char16_t* name : {u"PRJ_Street", u"PRJ_ZIP", u"PRJ_City", u"PRJ_State", u"PRJ_Phone", u"PRJ_Fax"})
        t.columns.push_back(Zl(name, dbText, 100));
    t.columns.push_back(Short(u"PRJ_DeliveryDate", dbDate));
    t.columns.push_back(Short(u"PRJ_DeliveryTime", dbDate));
    t.columns.push_back(Zl(u"PRJ_DeliveryPlace", dbText, 100));
    t.columns.push_back(Zl(u"PRJ_BuildingProject", dbText, 255));
    for (const char16_t* name : {u"PRJ_PreText", u"PRJ_PostText", u"PRJ_Contract"})
        t.columns.push_back(Zl(name, dbMemo, 255));
    t.columns.push_back(Short(u"PRJ_Cover", dbMemo));
    for (const char16_t* name : {u"PRJ_Net", u"PRJ_Gross", u"PRJ_Rebate"})
        t.columns.push_back(Short(name, dbDouble));
    t.columns.push_back(Short(u"PRJ_MustRecalc", dbBoolean));
    t.columns.push_back(Zl(u"PRJ_Referee", dbMemo, 128));
    t.columns.push_back(Zl(u"PRJ_POB", dbMemo, 100));
    t.columns.push_back(Zl(u"PRJ_Mail", dbMemo, 100));
    if (tormak) {
        t.columns.push_back(Short(u"PRJ_OfferNr", dbLong));
        t.columns.push_back(Zl(u"PRJ_OfferNrPrefix", dbMemo, 16));
        t.columns.push_back(Short(u"PRJ_SAPFlags", dbLong));
        t.columns.push_back(Zl(u"PRJ_SapRebateDefaults", dbMemo, 255));
        t.columns.push_back(Zl(u"PRJ_BearbeiterAbteilung", dbMemo, 64));
        t.columns.push_back(Zl(u"PRJ_BearbeiterName", dbMemo, 64));
        t.columns.push_back(Zl(u"PRJ_BearbeiterPhone", dbMemo, 32));
        t.columns.push_back(Zl(u"PRJ_BearbeiterFax", dbMemo, 32));
        t.columns.push_back(Zl(u"PRJ_BearbeiterMail", dbMemo, 64));
        t.columns.push_back(Zl(u"PRJ_BearbeiterZeichen", dbMemo, 64));
        t.columns.push_back(Zl(u"PRJ_BearbeiterNachricht", dbMemo, 100));
    } else {
        t.columns.push_back(Zl(u"PRJ_Trade", dbMemo, 100));
    }
    // What a GAEB file brought that the LV has no field of its own for, to be written back where it stood: the
    // project number of record 00 (columns 29-36) and the records 06 (columns 3-73, one a line).
    t.columns.push_back(Zl(u"PRJ_GaebProjectId", dbText, 8));
    // Added last in both variants, after the tormak-dependent columns.
    t.columns.push_back(Zl(u"PRJ_GaebRecords06", dbMemo, 255));
    return t;
}

} // namespace

// Defined once and used by PositionTable, so every caller that creates the index on
// POS_OverPosition_ID gets the same name and non-unique form.
LvIndexDef LvOverPositionIndex()
{
    return Index(u"Perf_Over", {u"POS_OverPosition_ID"});
}

namespace {

// The index names Perf_ST and Perf_Order recur in PositionTable; each index is created on its own
// table definition.
LvTableDef StructureTable()
{
    return {u"Structure",
            {Counter(u"ST_ID"), Short(u"ST_Parent", dbLong), Fixed(u"ST_Order", dbLong, 4),
             Fixed(u"ST_Type", dbText, 1), Zl(u"ST_Name", dbMemo, 100), Short(u"ST_Net", dbDouble),
             Fixed(u"ST_Gross", dbDouble, 8), Zl(u"ST_PreText", dbMemo, 100), Zl(u"ST_PostText", dbMemo, 100),
             Short(u"ST_Children", dbLong), Fixed(u"ST_Error", dbBoolean, 1), Short(u"ST_MustCalcSum", dbBoolean),
             Zl(u"ST_Number", dbText, 50), Zl(u"ST_LevelWord", dbText, 14)},
            {Primary(u"Structure_PK", u"ST_ID"), Index(u"Perf_ST", {u"ST_Parent"}), Index(u"Perf_Order", {u"ST_Order"}),
             Index(u"Perf_Type", {u"ST_Type"})}};
}

LvTableDef PositionTable()
{
    LvTableDef t{
        u"Position",
        {Counter(u"POS_ID"), Short(u"POS_ST_ID", dbLong), Fixed(u"POS_Order", dbLong, 4),
         Zl(u"POS_Position", dbText, 20), Zl(u"POS_Action", dbText, 3), Zl(u"POS_Producer", dbText, 100),
         Zl(u"POS_ItemNo", dbText, 30), Zl(u"POS_ItemGroup", dbText, 100), Zl(u"POS_CostType", dbText, 20),
         Zl(u"POS_Unit", dbText, 20), Short(u"POS_ServiceType", dbInteger)},
        {Primary(u"Position_PK", u"POS_ID"), Index(u"Perf_ST", {u"POS_ST_ID"}), Index(u"Perf_Order", {u"POS_Order"}),
         LvOverPositionIndex()}};
    // The amounts (quantity, fee, material, unit price, total) are plain doubles with no
    // attributes, while POS_Time is fixed.
    for (const char16_t* name : {u"POS_Quantity", u"POS_Fee", u"POS_Material", u"POS_EP", u"POS_GP"})
        t.columns.push_back(Short(name, dbDouble));
    t.columns.push_back(Fixed(u"POS_Time", dbDouble, 8));
    t.columns.push_back(Short(u"POS_TimeUnit", dbInteger));
    t.columns.push_back(Short(u"POS_Rebate", dbDouble));
    t.columns.push_back(Zl(u"POS_Description", dbMemo, 20));
    for (const char16_t* name : {u"POS_Error", u"POS_Comparable", u"POS_Offered", u"POS_DepError"})
        t.columns.push_back(Short(name, dbBoolean));
    // The parent of a sub-position within the same table. The Perf_Over index from
    // LvOverPositionIndex is built on this column.
    t.columns.push_back(Short(u"POS_OverPosition_ID", dbLong));
    t.columns.push_back(Zl(u"POS_RebateGroup", dbText, 100));
    t.columns.push_back(Zl(u"POS_TextType", dbText, 5));
    t.columns.push_back(Short(u"POS_ShortLength", dbLong));
    // A GAEB file's column 43 of record 21 and the marks of its records 26 (columns 3-5), kept to be written back.
    t.columns.push_back(Zl(u"POS_GaebMark43", dbText, 1));
    // The GAEB record 26 marks kept for writing back, as a variable memo.
    t.columns.push_back(Zl(u"POS_TextMarks", dbMemo, 255));
    return t;
}

// TD_Name carries a unique index, so two tenderers with the same name cannot both be stored.
LvTableDef TendererTable()
{
    LvTableDef t{u"Tenderer",
                 {Counter(u"TD_ID"), Short(u"TD_Name", dbText, 100), Fixed(u"TD_Print", dbBoolean, 1),
                  Short(u"TD_InCircle", dbBoolean), Short(u"TD_CheckSum", dbLong), Short(u"TD_Date", dbDate)},
                 {Primary(u"Tenderer_PK", u"TD_ID"), Index(u"Perf_Name", {u"TD_Name"}, true)}};
    for (const char16_t* name : {u"TD_Rebate", u"TD_PlusLess", u"TD_Discount"})
        t.columns.push_back(Short(name, dbDouble));
    t.columns.push_back(Short(u"TD_DiscountPeriod", dbInteger));
    for (const char16_t* name : {u"TD_SearchTerm", u"TD_Address", u"TD_Salutation", u"TD_Street", u"TD_ZIP", u"TD_City",
                                 u"TD_State", u"TD_Phone", u"TD_Fax", u"TD_Mail"})
        t.columns.push_back(Zl(name, dbText, 100));
    t.columns.push_back(Zl(u"TD_Http", dbText, 255));
    t.columns.push_back(Zl(u"TD_Remark", dbMemo, 255));
    t.columns.push_back(Short(u"TD_CustNo", dbLong));
    t.columns.push_back(Short(u"TD_Net", dbDouble));
    for (const char16_t* name : {u"TD_Gross", u"TD_NetPlusLess", u"TD_GrossPlusLess"})
        t.columns.push_back(Fixed(name, dbDouble, 8));
    t.columns.push_back(Fixed(u"TD_Order", dbLong, 4));
    t.columns.push_back(Fixed(u"TD_Error", dbBoolean, 1));
    t.columns.push_back(Fixed(u"TD_NotOffered", dbBoolean, 1));
    for (const char16_t* name : {u"TD_Name2", u"TD_POB", u"TD_Category", u"TD_Addition", u"TD_Branche"})
        t.columns.push_back(Zl(name, dbText, 100));
    return t;
}

// The unique pair (TS_TD_ID, TS_ST_ID) holds at most one sum row per tenderer and structure node.
LvTableDef TendererStructureTable()
{
    return {u"TendererStructure",
            {Counter(u"TS_ID"), Fixed(u"TS_TD_ID", dbLong, 4), Fixed(u"TS_ST_ID", dbLong, 4),
             Fixed(u"TS_Net", dbDouble, 8), Fixed(u"TS_Gross", dbDouble, 8), Fixed(u"TS_Error", dbBoolean, 1),
             Fixed(u"TS_MustCalcSum", dbBoolean, 1), Fixed(u"TS_NotOffered", dbBoolean, 1)},
            {Primary(u"TendererStructure_PK", u"TS_ID"), Index(u"Perf_TD_ST", {u"TS_TD_ID", u"TS_ST_ID"}, true)}};
}

// Rebates per tenderer, indexed on RB_TD_ID only. RB_Position is a memo, not a link to POS_ID.
LvTableDef RebateTable()
{
    return {u"Rebate",
            {Counter(u"RB_ID"), Fixed(u"RB_TD_ID", dbLong, 4), Zl(u"RB_Position", dbMemo, 100),
             Fixed(u"RB_Rebate", dbDouble, 8), Fixed(u"RB_EP", dbDouble, 8), Fixed(u"RB_GP", dbDouble, 8),
             Fixed(u"RB_Error", dbBoolean, 1)},
            {Primary(u"Rebate_PK", u"RB_ID"), Index(u"Perf_TD", {u"RB_TD_ID"})}};
}

// Perf_POS_TD is unique over (OF_POS_ID, OF_TD_ID): at most one offer per position and tenderer.
LvTableDef OfferTable()
{
    return {u"Offer",
            {Counter(u"OF_ID"), Fixed(u"OF_TD_ID", dbLong, 4), Short(u"OF_POS_ID", dbLong),
             Fixed(u"OF_Material", dbDouble, 8), Fixed(u"OF_Fee", dbDouble, 8), Fixed(u"OF_EP", dbDouble, 8),
             Fixed(u"OF_GP", dbDouble, 8), Fixed(u"OF_Error", dbBoolean, 1), Fixed(u"OF_Quantity", dbDouble, 8),
             Zl(u"OF_Remark", dbMemo, 100), Fixed(u"OF_Offered", dbBoolean, 1), Fixed(u"OF_EpError", dbBoolean, 1),
             Fixed(u"OF_GpError", dbBoolean, 1), Fixed(u"OF_FileError", dbBoolean, 1)},
            {Primary(u"Offer_PK", u"OF_ID"), Index(u"Perf_TD", {u"OF_TD_ID"}), Index(u"Perf_POS", {u"OF_POS_ID"}),
             Index(u"Perf_POS_TD", {u"OF_POS_ID", u"OF_TD_ID"}, true)}};
}

// The only table built here without a counter or a primary key; its index on TMP_ID is not unique.
LvTableDef TempGPTable()
{
    return {u"tempGP", {Short(u"TMP_ID", dbLong), Short(u"TMP_GP", dbDouble)}, {Index(u"Perf_ID", {u"TMP_ID"})}};
}

LvTableDef DependencyTable()
{
    return {u"Dependency",
            {Counter(u"DP_ID"), Short(u"DP_POS_ID", dbLong), Fixed(u"DP_SRC_ID", dbLong, 4),
             Zl(u"DP_SRC_TYPE", dbText, 100)},
            {Primary(u"Dependency_PK", u"DP_ID"), Index(u"Perf_POS", {u"DP_POS_ID"}),
             Index(u"Perf_TYPE", {u"DP_SRC_TYPE"})}};
}

} // namespace

// The eleven tables of the schema. The tormak switch affects only Project.
std::vector<LvTableDef> LvBaseTables(bool tormak)
{
    return {VersionTable(),  AddressTable(),  ProjectTable(tormak),     StructureTable(),
            PositionTable(), TendererTable(), TendererStructureTable(), RebateTable(),
            OfferTable(),    TempGPTable(),   DependencyTable()};
}

// Extends the base tables with their step columns. A step column is added at the end of its table
// only when no column of that name, compared without case, is already there. Today only Project
// and Position get any.
std::vector<LvTableDef> LvNewTables(bool tormak)
{
    std::vector<LvTableDef> tables = LvBaseTables(tormak);
    for (LvTableDef& table : tables)
        for (const LvColumnDef& column : LvStepColumns(table.name))
            if (std::none_of(table.columns.begin(), table.columns.end(),
                             [&](const LvColumnDef& c) { return CString(c.name).CompareNoCase(column.name) == 0; }))
                table.columns.push_back(column);
    return tables;
}

// The column sets for Project and Position. Any other table name gives an empty list, so
// LvNewTables leaves that table unchanged.
std::vector<LvColumnDef> LvStepColumns(const CString& table)
{
    if (table == u"Project")
        return {Short(u"PRJ_FO_FormType", dbLong), Short(u"PRJ_FeeAdditional", dbDouble),
                Short(u"PRJ_MaterialAdditional", dbDouble), Short(u"PRJ_MontageMulti", dbDouble),
                Short(u"PRJ_IsCalculated", dbBoolean)};
    if (table == u"Position")
        return {Zl(u"POS_CalcType", dbText, 10),
                Short(u"POS_ListEP", dbDouble),
                Short(u"POS_EkRebate", dbDouble),
                Short(u"POS_FT_FeeType", dbLong),
                Short(u"POS_OT_OtherType", dbLong),
                Short(u"POS_Other", dbDouble),
                Short(u"POS_OtherAmount", dbDouble),
                Short(u"POS_FeeAdditional", dbDouble),
                Short(u"POS_MaterialAdditional", dbDouble),
                Zl(u"POS_CalcField", dbMemo, 10),
                Zl(u"POS_CalcDescription", dbMemo, 10)};
    return {};
}

// Not part of LvBaseTables or LvNewTables; it is created only where a caller asks for it by this
// function.
LvTableDef LvAdditionalTable()
{
    return {u"Additional",
            {Counter(u"AD_ID"), Zl(u"AD_Position", dbMemo, 10), Short(u"AD_MaterialAdditional", dbDouble),
             Short(u"AD_FeeAdditional", dbDouble), Fixed(u"AD_Error", dbBoolean, 1)},
            {Primary(u"Additional_PK", u"AD_ID")}};
}

// Columns a file may lack. The flag after the size is set where the schema builds the column in
// the Zl form. The last number is 1 for the Project columns ProjectTable adds only with tormak, -1
// for PRJ_Trade (added only without it), and 0 otherwise. Built once on first call and shared.
const std::vector<LvRepairColumn>& LvRepairColumns()
{
    static const std::vector<LvRepairColumn> columns = {
        {u"Project", u"PRJ_POB", dbText, 100, true, 0},
        {u"Project", u"PRJ_Mail", dbText, 100, true, 0},
        {u"Project", u"PRJ_OfferNr", dbLong, 0, false, 1},
        {u"Project", u"PRJ_OfferNrPrefix", dbText, 16, true, 1},
        {u"Project", u"PRJ_SAPFlags", dbLong, 0, false, 1},
        {u"Project", u"PRJ_SapRebateDefaults", dbText, 255, true, 1},
        {u"Project", u"PRJ_BearbeiterAbteilung", dbText, 64, true, 1},
        {u"Project", u"PRJ_BearbeiterName", dbText, 64, true, 1},
        {u"Project", u"PRJ_BearbeiterPhone", dbText, 32, true, 1},
        {u"Project", u"PRJ_BearbeiterFax", dbText, 32, true, 1},
        {u"Project", u"PRJ_BearbeiterMail", dbText, 64, true, 1},
        {u"Project", u"PRJ_BearbeiterZeichen", dbText, 64, true, 1},
        {u"Project", u"PRJ_BearbeiterNachricht", dbText, 100, true, 1},
        {u"Project", u"PRJ_Trade", dbText, 100, true, -1},
        {u"Project", u"PRJ_Cover", dbMemo, 0, false, 0},
        {u"Address", u"ADR_POB", dbText, 100, true, 0},
        {u"Address", u"ADR_Mail", dbText, 100, true, 0},
        {u"Address", u"ADR_Category", dbText, 100, true, 0},
        {u"Address", u"ADR_Address", dbText, 100, true, 0},
        {u"Address", u"ADR_Name2", dbText, 100, true, 0},
        {u"Address", u"ADR_Addition", dbText, 100, true, 0},
        {u"Address", u"ADR_Branche", dbText, 100, true, 0},
        {u"Tenderer", u"TD_POB", dbText, 100, true, 0},
        {u"Tenderer", u"TD_Category", dbText, 100, true, 0},
        {u"Tenderer", u"TD_Address", dbText, 100, true, 0},
        {u"Tenderer", u"TD_Name2", dbText, 100, true, 0},
        {u"Tenderer", u"TD_Addition", dbText, 100, true, 0},
        {u"Tenderer", u"TD_Branche", dbText, 100, true, 0},
        {u"Position", u"POS_OverPosition_ID", dbLong, 0, false, 0},
        {u"Position", u"POS_RebateGroup", dbText, 100, true, 0},
        {u"Position", u"POS_TextType", dbText, 5, true, 0},
        {u"Position", u"POS_ShortLength", dbLong, 0, false, 0},
        {u"Position", u"POS_GaebMark43", dbText, 1, true, 0},
        {u"Position", u"POS_TextMarks", dbMemo, 255, true, 0},
        {u"Structure", u"ST_Number", dbText, 50, true, 0},
        {u"Structure", u"ST_LevelWord", dbText, 14, true, 0},
        {u"Project", u"PRJ_GaebProjectId", dbText, 8, true, 0},
        {u"Project", u"PRJ_GaebRecords06", dbMemo, 255, true, 0},
        {u"Offer", u"OF_FileError", dbBoolean, 0, false, 0},
    };
    return columns;
}

// The first nine base tables, without tempGP and Dependency.
const std::vector<const char16_t*>& LvCoreTables()
{
    static const std::vector<const char16_t*> tables = {u"Version",           u"Address",  u"Project",
                                                        u"Structure",         u"Position", u"Tenderer",
                                                        u"TendererStructure", u"Rebate",   u"Offer"};
    return tables;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The leading numbers of a version text: "2.00.00 BA" gives 2, 0, 0.
std::vector<long> VersionNumbers(const CString& text)
{
    std::vector<long> parts;
    int i = 0;
    const int n = text.GetLength();
    // Only blanks are skipped; text starting with anything other than a digit after them gives an
    // empty list.
    while (i < n && text[i] == u' ')
        ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        long value = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            // Once the value reaches 100000000, further digits are read but no longer added. The
            // value then stays below 10^9 and fits a 32-bit long.
            if (value < 100000000)
                value = value * 10 + (text[i] - u'0');
            ++i;
        }
        parts.push_back(value);
        // A dot continues the list only when a digit follows it: "3.x" gives 3, and "2..1" gives
        // 2.
        if (i < n && text[i] == u'.' && i + 1 < n && text[i + 1] >= u'0' && text[i + 1] <= u'9')
            ++i;
        else
            break;
    }
    return parts;
}

} // namespace

// Compares group by group with the shorter list padded with zeros, so "2.1" equals "2.1.0". For
// example, "2.1" against "2.0.5" becomes [2,1,0] against [2,0,5] and gives 1. The result is -1, 0
// or 1.
int LvCompareFileVersion(const CString& version)
{
    std::vector<long> a = VersionNumbers(version);
    // A text with no leading number counts as older than the program's file version.
    if (a.empty())
        return -1;
    std::vector<long> b = VersionNumbers(LV_FILE_VERSION);
    const size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// True only for a version strictly above LV_FILE_VERSION; a text without numbers is never newer.
bool LvIsNewerFileVersion(const CString& version)
{
    return LvCompareFileVersion(version) > 0;
}

// Dispatches on the column's form. Each case adds exactly one field to the table definition.
void LvAddColumn(CDaoTableDef& td, const LvColumnDef& column)
{
    switch (column.form) {
    case F::Counter:
        td.CreateField(column.name, column.type, column.size, dbAutoIncrField);
        break;
    case F::Short:
        td.CreateField(column.name, column.type, column.size, 0);
        break;
    case F::Fixed:
        td.CreateField(column.name, column.type, column.size, dbFixedField);
        break;
    // The argument form of CreateField takes no zero-length or required setting, so this form
    // fills a CDaoFieldInfo to set them.
    case F::Zl: {
        CDaoFieldInfo info;
        info.m_strName = column.name;
        info.m_nType = column.type;
        info.m_lSize = column.size;
        info.m_lAttributes = dbVariableField;
        info.m_bAllowZeroLength = TRUE;
        info.m_bRequired = FALSE;
        info.m_nOrdinalPosition = 0;
        info.m_lCollatingOrder = 0;
        td.CreateField(info);
        break;
    }
    }
}

// Columns must exist before the indexes that name them, and both before Append, which adds the
// definition to the database.
void LvCreateTable(CDaoDatabase& db, const LvTableDef& table)
{
    CDaoTableDef td(&db);
    td.Create(table.name);
    for (const LvColumnDef& column : table.columns)
        LvAddColumn(td, column);
    for (const LvIndexDef& index : table.indexes)
        LvCreateIndex(td, index);
    td.Append();
    td.Close();
}

// Every index field is ascending. Clustered, ignore-nulls, required and foreign are all off.
void LvCreateIndex(CDaoTableDef& td, const LvIndexDef& index)
{
    std::vector<CDaoIndexFieldInfo> fields(index.fields.size());
    for (size_t i = 0; i < index.fields.size(); ++i) {
        fields[i].m_strName = index.fields[i];
        fields[i].m_bDescending = FALSE;
    }
    CDaoIndexInfo info;
    info.m_strName = index.name;
    // The info points into the local vector, which lives until CreateIndex has returned.
    info.m_pFieldInfos = fields.data();
    info.m_nFields = static_cast<short>(fields.size());
    info.m_bPrimary = index.primary ? TRUE : FALSE;
    info.m_bUnique = index.unique ? TRUE : FALSE;
    info.m_bClustered = FALSE;
    info.m_bIgnoreNulls = FALSE;
    info.m_bRequired = FALSE;
    info.m_bForeign = FALSE;
    td.CreateIndex(info);
}

// Only an index's first field is compared, without case. Perf_POS_TD therefore counts for
// OF_POS_ID but not for OF_TD_ID.
bool LvHasIndexOn(CDaoTableDef& td, const CString& column)
{
    const short count = td.GetIndexCount();
    for (short i = 0; i < count; ++i) {
        CDaoIndexInfo info;
        td.GetIndexInfo(i, info, AFX_DAO_PRIMARY_INFO);
        if (info.m_nFields > 0 && info.m_pFieldInfos && info.m_pFieldInfos[0].m_strName.CompareNoCase(column) == 0)
            return true;
    }
    return false;
}

// Field names are compared without case, as LvNewTables compares them.
bool LvHasColumn(CDaoTableDef& td, const CString& name)
{
    const short count = td.GetFieldCount();
    for (short i = 0; i < count; ++i) {
        CDaoFieldInfo info;
        td.GetFieldInfo(i, info, AFX_DAO_PRIMARY_INFO);
        if (info.m_strName.CompareNoCase(name) == 0)
            return true;
    }
    return false;
}

bool LvHasTable(CDaoDatabase& db, const CString& name)
{
    // Asked by name: the table list is not walked (each entry of it reads the list anew).
    if (name.IsEmpty() || name.Left(7).CompareNoCase(u"sqlite_") == 0 || name.Left(5).CompareNoCase(u"__tv_") == 0)
        return false;
    try {
        CDaoTableDefInfo info;
        // A name with no table raises a CDaoException here, which the catch turns into false after
        // deleting it.
        db.GetTableDefInfo(name, info, AFX_DAO_PRIMARY_INFO);
        // The returned name is checked again, ignoring case, before the table counts as found.
        return info.m_strName.CompareNoCase(name) == 0;
    } catch (CDaoException* e) {
        e->Delete();
        return false;
    }
}
