// Text form of an LV file for tools and tests.
#include "lv/data/LvDump.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "afx/COleVariant.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"

namespace {

// An unknown DAO type shows as "Type" plus its number, e.g. type 20 gives "Type20", so the field
// is still listed.
CString TypeName(short type)
{
    switch (type) {
    case dbBoolean:
        return u"Boolean";
    case dbByte:
        return u"Byte";
    case dbInteger:
        return u"Integer";
    case dbLong:
        return u"Long";
    case dbCurrency:
        return u"Currency";
    case dbSingle:
        return u"Single";
    case dbDouble:
        return u"Double";
    case dbDate:
        return u"Date";
    case dbBinary:
        return u"Binary";
    case dbText:
        return u"Text";
    case dbLongBinary:
        return u"LongBinary";
    case dbMemo:
        return u"Memo";
    case dbGUID:
        return u"GUID";
    default:
        return CString::Formatted(u"Type%d", type);
    }
}

// Known bits are joined with "|" in the table's order, and any bits left over follow in hex:
// Variable, Updatable and one unknown bit 0x100 give "Variable|Updatable|0x100"; no bits give "-".
CString AttributeNames(long attributes)
{
    CString text;
    const struct
    {
        long bit;
        const char16_t* name;
    } names[] = {{dbFixedField, u"Fixed"},
                 {dbVariableField, u"Variable"},
                 {dbAutoIncrField, u"AutoIncr"},
                 {dbUpdatableField, u"Updatable"},
                 {dbSystemField, u"System"}};
    long rest = attributes;
    for (const auto& n : names) {
        if (attributes & n.bit) {
            if (!text.IsEmpty())
                text += u"|";
            text += n.name;
            // rest keeps only the bits no name has claimed.
            rest &= ~n.bit;
        }
    }
    if (rest)
        text.AppendFormat(u"%s0x%lx", text.IsEmpty() ? u"" : u"|", rest);
    return text.IsEmpty() ? CString(u"-") : text;
}

std::vector<CString> TableNames(CDaoDatabase& db)
{
    std::vector<CString> names;
    const short count = db.GetTableDefCount();
    for (short i = 0; i < count; ++i) {
        CDaoTableDefInfo info;
        db.GetTableDefInfo(i, info, AFX_DAO_PRIMARY_INFO);
        // System tables are left out of the dump.
        if ((info.m_lAttributes & dbSystemObject) == dbSystemObject)
            continue;
        names.push_back(info.m_strName);
    }
    // Sorts case-insensitively and breaks ties case-sensitively, so names that differ only in case
    // still come in a fixed order.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) {
        const int c = a.CompareNoCase(b);
        return c != 0 ? c < 0 : a.Compare(b) < 0;
    });
    return names;
}

// std::to_chars with no format gives the shortest text that reads back to the same double,
// independent of the locale: 0.1 gives "0.1" and 1e21 gives "1e+21".
CString FormatDouble(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return CString::FromUtf8(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

// Each character is escaped on its own, so a text with a\"b and then a line break becomes
// "a\\\"b\n", quotes included.
CString QuoteText(const CString& text)
{
    CString out(u"\"");
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = text[i];
        switch (ch) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'"':
            out += u"\\\"";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\n':
            out += u"\\n";
            break;
        default:
            out += ch;
        }
    }
    out += u"\"";
    return out;
}

// Empty and null both print NULL; a currency is a 64-bit integer scaled by 10000, so 123450 prints
// as 12.345; types that are not handled print as "<vt N>".
CString FormatValue(const COleVariant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return u"NULL";
    case VT_BOOL:
        return v.boolVal ? u"True" : u"False";
    case VT_UI1:
        return CString::Formatted(u"%u", static_cast<unsigned>(v.bVal));
    case VT_I2:
        return CString::Formatted(u"%d", static_cast<int>(v.iVal));
    case VT_I4:
        return CString::Formatted(u"%ld", static_cast<long>(v.lVal));
    case VT_R4:
        return FormatDouble(v.fltVal);
    case VT_R8:
        return FormatDouble(v.dblVal);
    case VT_CY:
        return FormatDouble(static_cast<double>(v.cyVal.int64) / 10000.0);
    case VT_DATE: {
        const COleDateTime d(v.date);
        // The date shows to the second; any fraction of a second is not shown.
        return CString::Formatted(u"%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(),
                                  d.GetMinute(), d.GetSecond());
    }
    case VT_BSTR:
        return QuoteText(v.GetString());
    default:
        return CString::Formatted(u"<vt %d>", static_cast<int>(v.vt));
    }
}

} // namespace

CString LvDumpSchema(CDaoDatabase& db)
{
    CString out;
    for (const CString& table : TableNames(db)) {
        CDaoTableDef td(&db);
        td.Open(table);
        out.AppendFormat(u"TABLE %s\n", table);
        const short fields = td.GetFieldCount();
        for (short i = 0; i < fields; ++i) {
            CDaoFieldInfo f;
            // The required and zero-length flags are not part of the primary level of the field
            // info, so all info is read.
            td.GetFieldInfo(i, f, AFX_DAO_ALL_INFO);
            out.AppendFormat(u"  FIELD %s %s size=%ld attr=%s required=%d zerolength=%d\n", f.m_strName,
                             TypeName(f.m_nType), f.m_lSize, AttributeNames(f.m_lAttributes), f.m_bRequired ? 1 : 0,
                             f.m_bAllowZeroLength ? 1 : 0);
        }
        std::vector<CString> indexLines;
        const short indexes = td.GetIndexCount();
        for (short i = 0; i < indexes; ++i) {
            CDaoIndexInfo x;
            td.GetIndexInfo(i, x, AFX_DAO_ALL_INFO);
            CString line;
            line.Format(u"  INDEX %s (", x.m_strName);
            // m_nFields entries of m_pFieldInfos hold the index's columns in their key order.
            for (short k = 0; k < x.m_nFields; ++k) {
                if (k)
                    line += u", ";
                line += x.m_pFieldInfos[k].m_strName;
                if (x.m_pFieldInfos[k].m_bDescending)
                    line += u" DESC";
            }
            line += u")";
            if (x.m_bPrimary)
                line += u" primary";
            if (x.m_bUnique)
                line += u" unique";
            if (x.m_bIgnoreNulls)
                line += u" ignorenulls";
            if (x.m_bRequired)
                line += u" required";
            line += u"\n";
            indexLines.push_back(line);
        }
        // Each line begins with its index name, so sorting the lines sorts the indexes by name,
        // whatever order DAO lists them in.
        std::sort(indexLines.begin(), indexLines.end(),
                  [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
        for (const CString& line : indexLines)
            out += line;
        td.Close();
    }
    return out;
}

CString LvDumpTableRows(CDaoDatabase& db, const CString& table)
{
    CDaoTableDef td(&db);
    td.Open(table);
    std::vector<CString> names;
    const short fields = td.GetFieldCount();
    for (short i = 0; i < fields; ++i) {
        CDaoFieldInfo f;
        // The primary level is enough here, because only the names are needed.
        td.GetFieldInfo(i, f, AFX_DAO_PRIMARY_INFO);
        names.push_back(f.m_strName);
    }
    td.Close();

    CString sql;
    // Ordering by every column in field order fixes the row order: for a table T with fields ID
    // and Name the statement is "SELECT * FROM [T] ORDER BY [ID], [Name]".
    sql.Format(u"SELECT * FROM [%s]", table);
    for (size_t i = 0; i < names.size(); ++i)
        sql.AppendFormat(u"%s[%s]", i == 0 ? u" ORDER BY " : u", ", names[i]);

    CString out;
    // A header of the table name and the column names, indented like the rows below it.
    out.AppendFormat(u"ROWS %s\n", table);
    out += u" ";
    for (const CString& name : names)
        out.AppendFormat(u" %s", name);
    out += u"\n";
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
    long count = 0;
    while (!rs.IsEOF()) {
        out += u" ";
        // Values are read by position; SELECT * returns them in the table's field order, which
        // matches the header.
        for (short i = 0; i < static_cast<short>(names.size()); ++i) {
            out += u" ";
            out += FormatValue(rs.GetFieldValue(static_cast<int>(i)));
        }
        out += u"\n";
        ++count;
        rs.MoveNext();
    }
    rs.Close();
    // The row count closes each table's block, so an empty table still shows "(0 rows)".
    out.AppendFormat(u"  (%ld rows)\n", count);
    return out;
}

CString LvDumpRows(CDaoDatabase& db)
{
    CString out;
    for (const CString& table : TableNames(db))
        out += LvDumpTableRows(db, table);
    return out;
}
