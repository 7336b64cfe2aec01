// The MMTB table text writer and the type-name table.
#include "material/store/MmtbText.h"

#include <charconv>
#include <cstring>
#include <string>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"

namespace {

struct TypeName
{
    const char16_t* name;
    int code;
};

// A kind may have several names; name lookup takes the first match in any case, and code lookup
// returns the first name listed, so a handle is written back as "Hdl" and an integer as "Int".
const TypeName kTypeNames[] = {
    {u"Hdl", MK_HANDLE},       {u"Handle", MK_HANDLE},       {u"String", MK_STRING},       {u"Char", MK_STRING},
    {u"Int", MK_INTEGER},      {u"Integer", MK_INTEGER},     {u"Float", MK_FLOAT},         {u"Struct", MK_STRUCT},
    {u"Bit", MK_BIT},          {u"Void", MK_VOID},           {u"StringArray", MK_STRINGARRAY},
    {u"DWordArray", MK_DWORDARRAY}, {u"StrLine", MK_STRLINE}, {u"UniString", MK_UNISTRING},
};

CString BitText(DWORD v)
{
    CString out(u"%");
    // Bits are written from bit 31 down to bit 0, so 5 becomes "%" followed by 29 zeros and "101".
    for (int b = 31; b >= 0; --b)
        out.AppendChar((v >> b) & 1 ? u'1' : u'0');
    return out;
}

float FloatOf(DWORD w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// "(*text*)" lines: a text with line breaks goes on as many lines (the reader joins them with CR LF).
void AppendQuoted(CString& line, const CString& text, CStringArray& lines)
{
    line += u"(*";
    int start = 0;
    for (;;) {
        // Each line break closes the current line and hands it to the list, and any CR before the
        // LF is dropped. For "a\r\nb" the list gets "(*a" and the caller's line is left as "b*)",
        // which the caller must still add.
        int br = text.Find(u'\n', start);
        if (br < 0) {
            line += text.Mid(start);
            break;
        }
        int end = br > start && text[br - 1] == u'\r' ? br - 1 : br;
        line += text.Mid(start, end - start);
        lines.Add(line);
        line.Empty();
        start = br + 1;
    }
    line += u"*)";
}

class Writer
{
public:
    Writer(CMatDatenSatz* set, CStringArray& lines) : m_set(set), m_lines(lines) {}

    void Table(CMatTableBody* table)
    {
        m_lines.Add(CString(u"[MMTB]"));
        CString header;
        CString parentName = table->m_pParent ? table->m_pParent->GetName() : CString();
        const int kind = table->m_nKind;
        auto* keyed = table->IsTextTable() ? nullptr : static_cast<CMatTable*>(table);
        // Text tables count as one value per key; StrLine headers always carry 1, whatever the
        // table holds.
        const int n = keyed ? keyed->m_nValuesPerKey : 1;
        header.Format(u"(*%s*)(*%s*)%c,%d", table->GetName(), parentName, MatKindLetter(kind),
                      kind == MK_STRLINE ? 1 : n);
        m_lines.Add(header);
        if (!keyed) {
            CString line;
            AppendQuoted(line, CString(table->GetText()), m_lines);
            m_lines.Add(line);
            // Sub-tables are written recursively before this table's end marker, so their blocks
            // nest inside the parent's block.
            for (CMatTableBody* sub : table->m_subTables)
                Table(sub);
            End();
            return;
        }
        CString line(u"RegStr");
        AppendQuoted(line, keyed->m_strRegStr, m_lines);
        m_lines.Add(line);
        line = u"Comment";
        AppendQuoted(line, keyed->m_strComment, m_lines);
        m_lines.Add(line);
        // The StrucDef line appears only for tables with fields: their count, then one kind letter
        // per field.
        if (keyed->FieldCount() > 0) {
            line.Format(u"StrucDef=%d", keyed->FieldCount());
            for (int f = 0; f < keyed->FieldCount(); ++f)
                line.AppendFormat(u",%c", MatKindLetter(static_cast<int>(keyed->FieldKind(f))));
            m_lines.Add(line);
        }
        // For keyed tables the sub-tables come before the keys.
        for (CMatTableBody* sub : table->m_subTables)
            Table(sub);
        Keys(keyed);
        End();
    }

private:
    void End()
    {
        m_lines.Add(CString(u"[Ende_MMTB]"));
        // Each block ends with the marker followed by two empty lines.
        m_lines.Add(CString());
        m_lines.Add(CString());
    }
    CString Name(DWORD h) const
    {
        // Handle 0 and handles without a name are both written as an empty quoted text.
        LPCTSTR name = h ? m_set->HandleName(h) : nullptr;
        return name ? CString(name) : CString();
    }
    CString Pool(uintptr_t index) const
    {
        // Pool index 0 means no string, and it is written as empty.
        CMatText s = index ? m_set->PoolString(index) : CMatText();
        return s ? s.String() : CString();
    }
    void Keys(CMatTable* t)
    {
        t->EnsureRead();
        const int kind = t->m_nKind;
        // Arrays have no keys: each element goes on its own line behind its zero-based index.
        if (kind == MK_STRINGARRAY || kind == MK_DWORDARRAY) {
            const size_t count = kind == MK_STRINGARRAY ? t->m_strElements.size() : t->m_dwElements.size();
            for (size_t i = 0; i < count; ++i) {
                CString line;
                line.Format(u"(*%d*) ", static_cast<int>(i));
                if (kind == MK_STRINGARRAY)
                    AppendQuoted(line, CString(t->m_strElements[i]), m_lines);
                else
                    line.AppendFormat(u"%u", static_cast<unsigned>(t->m_dwElements[i]));
                m_lines.Add(line);
            }
            return;
        }
        const int n = t->m_nValuesPerKey > 1 ? t->m_nValuesPerKey : 1;
        for (size_t i = 0; i < t->PairCount(); ++i) {
            const MMDHANDLE key = t->At(i)->key;
            CString line;
            AppendQuoted(line, Name(key), m_lines);
            // Only field 0 is read; the read's status is ignored, so a failed read writes 0.
            auto value = [&](int index) {
                uintptr_t v = 0;
                t->GetValue(key, index, 0, v);
                return v;
            };
            switch (kind) {
            case MK_HANDLE:
                for (int k = 0; k < n; ++k) {
                    line += u" ";
                    AppendQuoted(line, Name(static_cast<DWORD>(value(k))), m_lines);
                }
                break;
            case MK_STRING:
            case MK_UNISTRING:
                for (int k = 0; k < n; ++k) {
                    line += u" ";
                    AppendQuoted(line, Pool(value(k)), m_lines);
                }
                break;
            case MK_INTEGER:
                if (n == 1)
                    line.AppendFormat(u" %d", static_cast<int>(value(0)));
                else
                    for (int k = 0; k < n; ++k)
                        line.AppendFormat(u" %d ", static_cast<int>(value(k)));
                break;
            case MK_FLOAT:
                for (int k = 0; k < n; ++k)
                    line += CString(u" ") + MatFloatText(FloatOf(static_cast<DWORD>(value(k))));
                break;
            case MK_BIT:
                for (int k = 0; k < n; ++k)
                    line += CString(u" ") + BitText(static_cast<DWORD>(value(k))) + CString(n > 1 ? u" " : u"");
                break;
            case MK_STRUCT:
                Rows(t, key, line);
                break;
            // Kinds without a written form leave the line holding only the key's name.
            default:
                break;
            }
            if (!line.IsEmpty())
                m_lines.Add(line);
        }
    }
    void Rows(CMatTable* t, MMDHANDLE key, CString& line)
    {
        const DWORD* block = t->RecordBlock(key);
        // The block starts with the row count, followed by rows × fields DWORDs row by row. With 2
        // fields, row 1 field 0 sits at block[1 + 1·2 + 0], which is block[3]; a missing block is
        // written as "[0]  ".
        const int rows = block ? static_cast<int>(block[0]) : 0;
        const int fields = t->FieldCount();
        line.AppendFormat(u"[%d]  ", rows);
        for (int r = 0; r < rows; ++r) {
            if (r > 0) {
                m_lines.Add(line);
                // The first row stays on the key's line; each later row starts a new line indented
                // by six spaces.
                line = u"      ";
            }
            for (int f = 0; f < fields; ++f) {
                const DWORD v = block[1 + static_cast<size_t>(r) * fields + f];
                switch (t->FieldKind(f)) {
                case MK_HANDLE:
                    line += u" ";
                    AppendQuoted(line, Name(v), m_lines);
                    break;
                case MK_STRING:
                case MK_UNISTRING:
                    line += u" ";
                    AppendQuoted(line, Pool(v), m_lines);
                    break;
                case MK_INTEGER:
                    line.AppendFormat(u" %d", static_cast<int>(v));
                    break;
                case MK_FLOAT:
                    line += CString(u" ") + MatFloatText(FloatOf(v)) + CString(u" ");
                    break;
                case MK_BIT:
                    line += CString(u" ") + BitText(v);
                    break;
                default:
                    // Field kinds without a written form hold their place as an empty quoted text.
                    line += u" (**)";
                    break;
                }
            }
        }
    }

    CMatDatenSatz* m_set;
    CStringArray& m_lines;
};

} // namespace

int MatTypeCodeOfName(const CString& name)
{
    for (const TypeName& t : kTypeNames)
        if (name.CompareNoCase(CString(t.name)) == 0)
            return t.code;
    return MK_VOID;
}

CString MatTypeNameOfCode(int kind)
{
    for (const TypeName& t : kTypeNames)
        if (t.code == kind)
            return CString(t.name);
    return CString();
}

char16_t MatKindLetter(int kind)
{
    static const char16_t letters[] = u"HCIFSBV78LU";
    // Codes from 0 to MK_LAST index the letter string; any other code is written as 'V'.
    return kind >= 0 && kind <= MK_LAST ? letters[kind] : u'V';
}

CString MatFloatText(float value)
{
    char buf[64];
    // std::to_chars with a float and no precision gives the shortest digits that read back to the
    // same float, here in fixed notation, so 0.1f becomes "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return CString::FromUtf8(std::string(buf, res.ptr));
}

void MatWriteTableText(MMDTABLE table, CStringArray& lines)
{
    // Nothing is appended for a null table or for a table without a data set.
    if (!table || !table->m_pSet)
        return;
    MmdSelectTable(table);
    // Every sub-table is read in before writing, since the writer walks the whole tree.
    table->EnsureReadDeep();
    Writer(table->m_pSet, lines).Table(table);
}

void MmdCallTextList(MMDTABLE table, CStringArray* lines)
{
    // A null list pointer makes the call do nothing.
    if (lines)
        MatWriteTableText(table, *lines);
}

MMD_REGISTER_ORDINAL(113, MmdCallTextList);
