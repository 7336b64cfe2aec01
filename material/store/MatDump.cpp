// A data set as stable text, for tools and tests.
#include "material/store/MatDump.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"

namespace {

const char16_t* KindName(int kind)
{
    // The table is indexed by kind number, and any kind outside 0 to MK_LAST gives "?" instead of
    // reading past it.
    static const char16_t* const names[] = {u"Handle", u"String",      u"Integer",    u"Float",   u"Struct",   u"Bit",
                                            u"Void",   u"StringArray", u"DWordArray", u"StrLine", u"UniString"};
    return kind >= 0 && kind <= MK_LAST ? names[kind] : u"?";
}

CString Escaped(CString text)
{
    // Each CR LF pair becomes a literal backslash-n before lone CR, LF and tab turn into blanks.
    // In the other order a pair would become two blanks. Either way a value stays on one line and
    // cannot split a tab-separated column.
    text.Replace(CString(u"\r\n"), CString(u"\\n"));
    text.Replace(u'\n', u' ');
    text.Replace(u'\r', u' ');
    text.Replace(u'\t', u' ');
    return text;
}

CString Name(CMatDatenSatz* set, DWORD h)
{
    // Handle 0 gives an empty text without asking the set, and so does a handle the set has no
    // name for.
    LPCTSTR name = h ? set->HandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

CString FloatText(DWORD word)
{
    float f;
    // The 32-bit word holds the float's bits and is reinterpreted, not converted.
    std::memcpy(&f, &word, 4);
    CString s = CString::Formatted(u"%.7f", static_cast<double>(f));
    // Trailing zeros are cut and then a bare dot is cut, so 2.5 prints as "2.5000000" and ends as
    // "2.5", and 3.0 ends as "3". The loop stops at the dot, so the zeros of an integer part stay.
    while (s.Find(u'.') >= 0 && (s.Right(1) == u"0"))
        s = s.Left(s.GetLength() - 1);
    if (s.Right(1) == u".")
        s = s.Left(s.GetLength() - 1);
    return s;
}

CString Word(CMatDatenSatz* set, int kind, DWORD word)
{
    switch (kind) {
    case MK_HANDLE:
        return Name(set, word);
    case MK_STRING:
    case MK_UNISTRING: {
        CMatText s = set->PoolString(word);
        return s ? Escaped(s.String()) : CString();
    }
    case MK_FLOAT:
        return FloatText(word);
    default:
        // Any other kind prints as a signed decimal, so the word 0xFFFFFFFF gives "-1".
        return CString::Formatted(u"%d", static_cast<int>(word));
    }
}

void Tables(CMatDatenSatz* set, const std::vector<CMatTableBody*>& list, int depth, CString& out)
{
    for (CMatTableBody* t : list) {
        // The table is read before its key count and values per key are used.
        t->EnsureRead();
        // A text table has no keys, so it reports 0 keys and 1 value per key.
        int keys = t->IsTextTable() ? 0 : static_cast<CMatTable*>(t)->GetKeyCount();
        int vpk = t->IsTextTable() ? 1 : static_cast<CMatTable*>(t)->m_nValuesPerKey;
        out += CString(u' ', depth * 2);
        out.AppendFormat(u"%s\t%s\t%d\t0x%X\t%d\n", t->GetName(), CString(KindName(t->m_nKind)), vpk,
                         static_cast<unsigned>(t->m_dwFlags), keys);
        // Subtables come right after their parent, one depth deeper, which adds two more blanks of
        // indentation.
        Tables(set, t->m_subTables, depth + 1, out);
    }
}

CString Cell(CMatTableBody* table, const char16_t* name, DWORD key, int field, bool asHandle)
{
    (void)name;
    DWORD v = 0;
    CString text;
    if (!table)
        return text;
    // In handle mode the cell is read as a handle and shown by its name in the table's own set. An
    // empty text means the read failed or the handle has no name.
    if (asHandle) {
        if (MmdGetValue(v, table, key, 0, field) == MMD_OK)
            return Name(table->m_pSet, v);
        return text;
    }
    MmdGetString(text, table, key, 0, field);
    return Escaped(text);
}

} // namespace

CString MatDumpTables(CMatDatenSatz* set)
{
    CString out;
    // A null set or a set that fails to load gives an empty text.
    if (set && set->EnsureLoaded())
        Tables(set, set->m_tables, 0, out);
    return out;
}

CString MatDumpTable(CMatDatenSatz* set, const CString& path, bool* found)
{
    CString out;
    // found is cleared first, so every early return leaves it false. It becomes true only once the
    // path opens, even if the dump later comes out empty.
    if (found)
        *found = false;
    if (!set)
        return out;
    // The set is made current before the path is opened with a null parent table.
    CMatLibrary::Instance().MakeCurrent(set);
    MMDTABLE table = nullptr;
    if (MmdOpenTable(table, nullptr, path) != MMD_OK)
        return out;
    if (found)
        *found = true;
    table->EnsureRead();
    if (table->IsTextTable())
        return Escaped(CString(table->GetText())) + u"\n";
    auto* t = static_cast<CMatTable*>(table);
    // Array tables print one line per index. String arrays are escaped, and other arrays print as
    // unsigned decimals.
    if (MatKindIsArray(t->m_nKind)) {
        for (int i = 0; i < t->GetKeyCount(); ++i) {
            out.AppendFormat(u"%d\t%s\n", i,
                             t->m_nKind == MK_STRINGARRAY ? Escaped(CString(t->m_strElements[i]))
                                                          : CString::Formatted(u"%u", t->m_dwElements[i]));
        }
        return out;
    }
    std::vector<std::pair<CString, DWORD>> keys;
    for (size_t i = 0; i < t->PairCount(); ++i)
        keys.emplace_back(Name(set, t->At(i)->key), t->At(i)->key);
    // Keys are sorted by name so the text does not depend on storage order. Keys with the same
    // name have no fixed order, because std::sort is not stable.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.Compare(b.first) < 0; });
    for (const auto& [name, key] : keys) {
        CString line = name;
        // A struct key puts every field of every record on one line. String and handle field kinds
        // are mapped to table kinds so that Word formats them, and other field kinds pass through
        // unchanged.
        if (t->m_nKind == MK_STRUCT) {
            for (int r = 0; r < t->RecordCount(key); ++r) {
                for (int f = 0; f < t->FieldCount(); ++f) {
                    uintptr_t v = 0;
                    t->GetValue(key, r, f, v);
                    int fk = t->FieldKind(f);
                    line += u"\t" + Word(set,
                                         fk == MSF_STRING   ? MK_STRING
                                         : fk == MSF_HANDLE ? MK_HANDLE
                                                            : fk,
                                         static_cast<DWORD>(v));
                }
            }
        } else if (t->m_nKind != MK_VOID && t->m_nKind != MK_BIT) {
            for (int i = 0; i < t->m_nValuesPerKey; ++i) {
                uintptr_t v = 0;
                t->GetValue(key, i, 0, v);
                line += u"\t" + Word(set, t->m_nKind, static_cast<DWORD>(v));
            }
        }
        out += line + u"\n";
    }
    return out;
}

CString MatDumpArticles(CMatDatenSatz* set)
{
    CString out;
    if (!set || !set->EnsureLoaded())
        return out;
    CMatLibrary::Instance().MakeCurrent(set);
    auto top = [set](const char16_t* name) { return set->FindTopTable(CString(name)); };
    CMatTableBody* shortTexts = top(u"KurzText");
    // The articles are the keys of KurzText, so without that table, or when it is a text table,
    // the result is empty. Each of the other tables is optional, and when one is missing its
    // column stays empty or zero.
    if (!shortTexts || shortTexts->IsTextTable())
        return out;
    CMatTableBody *info1 = top(u"ArtikelInfo1"), *info2 = top(u"ArtikelInfo2"), *prices = top(u"Preis"),
                  *longKeys = top(u"LangText"), *texts = top(u"DATANORM_T");
    auto* st = static_cast<CMatTable*>(shortTexts);
    st->EnsureRead();
    std::vector<std::pair<CString, DWORD>> articles;
    for (size_t i = 0; i < st->PairCount(); ++i)
        articles.emplace_back(Name(set, st->At(i)->key), st->At(i)->key);
    std::sort(articles.begin(), articles.end(),
              [](const auto& a, const auto& b) { return a.first.Compare(b.first) < 0; });
    for (const auto& [number, key] : articles) {
        CString shortText;
        MmdGetShortText(shortText, key);
        int cr = shortText.Find(u"\r\n");
        CString line1 = cr >= 0 ? shortText.Left(cr) : shortText;
        CString line2 = cr >= 0 ? shortText.Mid(cr + 2) : CString();
        CString unit = Cell(info1, u"unit", key, 2, true);
        DWORD priceUnit = 0;
        if (info1)
            MmdGetValue(priceUnit, info1, key, 0, 1);
        double price = 0;
        if (prices)
            MmdGetFloat(price, prices, key, 0, 0);
        CString main = Cell(info2, u"main", key, 1, true);
        // A main group "HWG_12" with goods group "34" prints as "12/34".
        if (main.Left(4) == u"HWG_")
            main = main.Mid(4);
        CString group = Cell(info2, u"group", key, 4, true);
        if (!group.IsEmpty())
            main += u"/" + group;
        CString rebate = Cell(info1, u"rebate", key, 3, true);
        CString longText;
        DWORD longKey = 0;
        // LangText maps the article to a key into DATANORM_T. A key of 0 means the article has no
        // long text, and only the text up to its first CR is kept.
        if (longKeys && texts && MmdGetValue(longKey, longKeys, key, 0, 0) == MMD_OK && longKey) {
            MmdGetString(longText, texts, longKey, 0, 0);
            int end = longText.Find(u'\r');
            if (end >= 0)
                longText = longText.Left(end);
        }
        out.AppendFormat(u"%s\t%s\t%s\t%s\t%u\t%.2f\t%s\t%s\t%s\n", number, Escaped(line1), Escaped(line2), unit,
                         static_cast<unsigned>(priceUnit), price, main, rebate, Escaped(longText));
    }
    return out;
}
