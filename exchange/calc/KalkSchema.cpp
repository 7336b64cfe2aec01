// The tables, indexes and first rows of a new calculation database.
#include "exchange/calc/KalkState.h"

#include <initializer_list>
#include <vector>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoTableDef.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/model/ExchangeUtils.h"

namespace {

// Byte sizes given as m_lSize for the dbLong and dbDouble fields below.
enum : long { kLongSize = 4, kDoubleSize = 8 };

struct FieldSpec
{
    const char16_t* name;
    short type;
    long size;
    bool autoIncrement;
    bool required;
    bool allowZeroLength;
};

void AddField(CDaoTableDef& td, const FieldSpec& spec)
{
    CDaoFieldInfo fi;
    fi.m_strName = spec.name;
    fi.m_nType = spec.type;
    fi.m_lSize = spec.size;
    // Text fields are variable length and every other type is fixed; the auto-increment flag is
    // added on top, and only the ID fields here ask for it.
    long attributes = spec.type == dbText ? dbVariableField : dbFixedField;
    if (spec.autoIncrement)
        attributes |= dbAutoIncrField;
    fi.m_lAttributes = attributes;
    fi.m_nOrdinalPosition = 0;
    fi.m_bRequired = spec.required ? TRUE : FALSE;
    fi.m_bAllowZeroLength = spec.allowZeroLength ? TRUE : FALSE;
    fi.m_lCollatingOrder = 0;
    td.CreateField(fi);
}

void AddIndex(CDaoTableDef& td, const char16_t* name, std::initializer_list<const char16_t*> fields, bool primary,
              bool unique, bool ignoreNulls)
{
    // The vector must outlive CreateIndex, since ii.m_pFieldInfos points into its storage; every
    // field is indexed ascending.
    std::vector<CDaoIndexFieldInfo> fieldInfos;
    for (const char16_t* field : fields) {
        CDaoIndexFieldInfo f;
        f.m_strName = field;
        f.m_bDescending = FALSE;
        fieldInfos.push_back(f);
    }
    CDaoIndexInfo ii;
    ii.m_strName = name;
    ii.m_pFieldInfos = fieldInfos.data();
    ii.m_nFields = static_cast<short>(fieldInfos.size());
    ii.m_bPrimary = primary ? TRUE : FALSE;
    // A primary index is always made unique, whatever unique says.
    ii.m_bUnique = (primary || unique) ? TRUE : FALSE;
    ii.m_bClustered = FALSE;
    ii.m_bIgnoreNulls = ignoreNulls ? TRUE : FALSE;
    ii.m_bRequired = FALSE;
    ii.m_bForeign = FALSE;
    ii.m_lDistinctCount = 0;
    td.CreateIndex(ii);
}

// FeeTypes and OtherTypes have the same shape under their own prefix.
void CreateRateTable(CDaoDatabase& db, const char16_t* table, const CString& prefix, const char16_t* primaryIndex,
                     const char16_t* uniqueIndex)
{
    // With prefix "FT_" the fields are FT_ID, FT_ShortName, FT_LongName, FT_EK and FT_VK, the
    // names that ReadRates reads back.
    const CString id = prefix + u"ID";
    const CString shortName = prefix + u"ShortName";
    const CString longName = prefix + u"LongName";
    const CString ek = prefix + u"EK";
    const CString vk = prefix + u"VK";
    CDaoTableDef td(&db);
    td.Create(table);
    // The ID is an auto-increment Long, with its primary index created right after it.
    AddField(td, {id, dbLong, kLongSize, true, false, false});
    AddIndex(td, primaryIndex, {id}, true, true, false);
    // The short name is required, at most five characters and unique through its own index; the
    // long name may be empty; EK and VK are required doubles.
    AddField(td, {shortName, dbText, 5, false, true, false});
    AddField(td, {longName, dbText, 100, false, false, true});
    AddField(td, {ek, dbDouble, kDoubleSize, false, true, false});
    AddField(td, {vk, dbDouble, kDoubleSize, false, true, false});
    AddIndex(td, uniqueIndex, {shortName}, false, true, false);
    td.Append();
}

void InsertBaseData(CDaoDatabase& db, const char16_t* key, const CString& value)
{
    CString sql;
    // Only the value is escaped; the keys are the fixed literals that CreateTables passes.
    sql.Format(u"INSERT INTO BaseData (BD_ID, BD_Value) VALUES ('%s', '%s')", key, SqlEscapeApostrophes(value));
    db.Execute(sql, dbFailOnError);
}

} // namespace

namespace kalk {

void CreateTables(CDaoDatabase& db)
{
    {
        CDaoTableDef td(&db);
        // Version gets a single row naming the creator, file type and file version of the
        // database.
        td.Create(u"Version");
        AddField(td, {u"VER_ID", dbLong, kLongSize, true, false, false});
        AddIndex(td, u"Version_PK", {u"VER_ID"}, true, true, false);
        AddField(td, {u"VER_Creator", dbText, 20, false, false, false});
        AddField(td, {u"VER_FileType", dbText, 20, false, false, false});
        AddField(td, {u"VER_FileVersion", dbText, 10, false, false, false});
        td.Append();
        db.Execute(u"INSERT INTO Version (VER_Creator, VER_FileType, VER_FileVersion) "
                   u"VALUES ('zanKalk', 'kalkulation', '1.00.00')",
                   dbFailOnError);
    }
    {
        CDaoTableDef td(&db);
        td.Create(u"Items");
        AddField(td, {u"IT_ID", dbLong, kLongSize, true, false, false});
        AddIndex(td, u"Items_PK", {u"IT_ID"}, true, true, false);
        // Producer and item number are required, and the Unique_Item index below allows each pair
        // once, so a lookup by both finds at most one row.
        AddField(td, {u"IT_Producer", dbText, 10, false, true, false});
        AddField(td, {u"IT_ItemNo", dbText, 30, false, true, false});
        AddField(td, {u"IT_RebateGrpId", dbLong, kLongSize, false, false, false});
        AddField(td, {u"IT_Rebate", dbDouble, kDoubleSize, false, false, false});
        AddField(td, {u"IT_FT_FeeType", dbLong, kLongSize, false, false, false});
        AddField(td, {u"IT_OT_OtherType", dbLong, kLongSize, false, false, false});
        AddField(td, {u"IT_OtherAmount", dbDouble, kDoubleSize, false, false, false});
        // IT_CalcType may be a zero-length text; getItemData substitutes the default calculation
        // type for an empty value.
        AddField(td, {u"IT_CalcType", dbText, 10, false, false, true});
        AddIndex(td, u"Unique_Item", {u"IT_Producer", u"IT_ItemNo"}, false, true, false);
        // Perf_Rgrp is not unique and skips nulls; it covers the producer-and-group filter of the
        // bulk rebate updates.
        AddIndex(td, u"Perf_Rgrp", {u"IT_Producer", u"IT_RebateGrpId"}, false, false, true);
        td.Append();
    }
    CreateRateTable(db, u"FeeTypes", u"FT_", u"FeeTypes_PK", u"Perf_FeeTypes");
    CreateRateTable(db, u"OtherTypes", u"OT_", u"OtherTypes_PK", u"Unique_OtherType");
    {
        CDaoTableDef td(&db);
        td.Create(u"BaseData");
        // BaseData is a key-value table: a required text key of up to 50 characters as primary key
        // and a value of up to 100 characters, kept as text even for numbers.
        AddField(td, {u"BD_ID", dbText, 50, false, true, false});
        AddIndex(td, u"BaseData_PK", {u"BD_ID"}, true, true, false);
        AddField(td, {u"BD_Value", dbText, 100, false, false, true});
        td.Append();
    }
    // FEE_DIM takes a translated text; the other entries take fixed numeric texts.
    InsertBaseData(db, u"FEE_DIM", TravexTranslate(u"Min."));
    InsertBaseData(db, u"FEE_TZ", u"1");
    InsertBaseData(db, u"FEE_TN", u"60");
    // The surcharges are price factors: 1 is "no surcharge". A 0 here would price all material at 0.
    InsertBaseData(db, u"ADD_MAT", u"1");
    InsertBaseData(db, u"ADD_FEE", u"1");
}

} // namespace kalk
