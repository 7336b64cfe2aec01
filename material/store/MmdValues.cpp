// Numbered functions on values: keys, cells of every kind, texts and their parts.
#include <cmath>
#include <cstring>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"

namespace {

MMDPOSITION ToPos(size_t i)
{
    // Positions are the element index plus one, so index 0 is never a null pointer and null can
    // mean "no more keys"; MmdGetNextKey subtracts the one again.
    return reinterpret_cast<MMDPOSITION>(i + 1);
}

// Reads a text cell of a keyed table: 0 with the text (null for a cell without text), or the read's status.
int ReadTextCell(CMatTable* t, MMDHANDLE key, int index, int field, CMatText& text)
{
    // The status of GetValue decides whether the pool is read at all; on any failure the caller
    // gets an empty text together with that status.
    uintptr_t v = 0;
    int st = t->GetValue(key, index, field, v);
    text = st == MMD_OK ? t->m_pSet->PoolString(v) : CMatText();
    return st;
}

float FloatOf(DWORD word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

DWORD WordOf(float f)
{
    DWORD w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

MMDPOSITION MmdGetFirstKeyPosition(MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    // String arrays give no key position, and neither do tables that are not selectable or not
    // keyed.
    if (!MmdSelectTable(table) || !t || t->m_nKind == MK_STRINGARRAY)
        return nullptr;
    // The table's contents are read in before any count, so an unread table does not look empty.
    t->EnsureRead();
    if (t->m_nKind == MK_DWORDARRAY)
        return t->m_dwElements.empty() ? nullptr : ToPos(0);
    return t->PairCount() ? ToPos(0) : nullptr;
}

MMDHANDLE MmdGetNextKey(MMDTABLE table, MMDPOSITION& pos)
{
    CMatTable* t = MmdKeyed(table);
    // A null position ends the walk: the caller gets key 0 and the position stays null.
    if (!t || !pos) {
        pos = nullptr;
        return 0;
    }
    size_t i = reinterpret_cast<size_t>(pos) - 1;
    if (t->m_nKind == MK_DWORDARRAY) {
        if (i >= t->m_dwElements.size()) {
            pos = nullptr;
            return 0;
        }
        // Returns the element at pos and moves pos on; after the last element pos becomes null.
        // With two elements: ToPos(0) gives element 0 and pos ToPos(1), then element 1 and pos
        // null.
        pos = i + 1 < t->m_dwElements.size() ? ToPos(i + 1) : nullptr;
        return t->m_dwElements[i];
    }
    const CMatTable::CValHolder* h = t->At(i);
    if (!h) {
        pos = nullptr;
        return 0;
    }
    pos = i + 1 < t->PairCount() ? ToPos(i + 1) : nullptr;
    return h->key;
}

int MmdGetStructFieldTypeOf(MMDTABLE table, int field)
{
    if (!MmdSelectTable(table))
        return MK_INTEGER;
    CMatTable* t = MmdKeyed(table);
    // A text table, or a keyed table that is not a struct, answers with the table's own kind for
    // any field.
    if (!t || t->m_nKind != MK_STRUCT)
        return table->m_nKind;
    return field >= 0 && field < t->FieldCount() ? t->FieldKind(field) : MMD_E_NOTABLE;
}

int MmdGetStructFieldType(MMDTABLE table, int index)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t || index < 0 || index >= t->FieldCount())
        return MMD_E_NOTABLE;
    return t->FieldKind(index);
}

int MmdGetString(CString& text, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    CMatLibrary::Instance().SelectDataSetOfHandle(key);
    int kind = MmdGetStructFieldTypeOf(table, field);
    // A text table has only the cell (0, 0); any other index or field is refused with MMD_E_FIELD.
    if (table->IsTextTable()) {
        if (index != 0 || field != 0)
            return MMD_E_FIELD;
        text = CString(table->GetText());
        return MMD_OK;
    }
    CMatTable* t = static_cast<CMatTable*>(table);
    // In a string array the cell value is itself a pointer to the text, which is passed through
    // MatTr.
    if (t->m_nKind == MK_STRINGARRAY) {
        uintptr_t v = 0;
        int st = t->GetValue(key, index, field, v);
        if (st == MMD_OK)
            text = MatTr(reinterpret_cast<const char16_t*>(v));
        return st;
    }
    if (!MatKindIsText(kind))
        return MMD_E_KIND;
    CMatText s;
    // A sub-table named after the current language, of the same kind, overrides the cell; its
    // non-empty text is used as it stands, without MatTr.
    if (CMatTableBody* lang = t->FindSubTable(MatLanguage()); lang && !lang->IsTextTable()) {
        auto* lt = static_cast<CMatTable*>(lang);
        if (lt->m_nKind == t->m_nKind && ReadTextCell(lt, key, index, field, s) == MMD_OK && s) {
            text = s.String();
            return MMD_OK;
        }
    }
    // Otherwise the base cell is read from the pool and translated; a cell without text leaves the
    // caller's string untouched but still returns MMD_OK.
    int st = ReadTextCell(t, key, index, field, s);
    if (st == MMD_OK && s)
        text = MatTr(s.str().c_str());
    return st;
}

int MmdGetValue(DWORD& value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    ULONG_PTR v = 0;
    int st = MmdGetPointer(v, table, key, index, field);
    if (st == MMD_OK)
        value = static_cast<DWORD>(v);
    return st;
}

int MmdGetFloat(double& value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    DWORD word = 0;
    int st = MmdGetValue(word, table, key, index, field);
    if (st == MMD_OK)
        value = std::floor(static_cast<double>(FloatOf(word)) * 1e7 + 0.5) / 1e7;
    return st;
}

int MmdGetPointer(ULONG_PTR& value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    CMatLibrary::Instance().SelectDataSetOfHandle(key);
    // The table was selectable but is not keyed, for example a text table, so there is no key to
    // read.
    if (!t)
        return MMD_E_NOKEY;
    uintptr_t v = 0;
    int st = t->GetValue(key, index, field, v);
    if (st == MMD_OK)
        value = v;
    return st;
}

int MmdAddKey(MMDTABLE table, MMDHANDLE key)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return MMD_E_NOTABLE;
    int st = t->AddKey(key);
    // A kind refusal from AddKey reaches the caller as MMD_E_NOTABLE.
    return st == MMD_E_KIND ? MMD_E_NOTABLE : st;
}

int MmdSetValue(ULONG_PTR value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    CMatLibrary::Instance().SelectDataSetOfHandle(key);
    if (table->IsTextTable()) {
        // A text table is written only when CheckWriteProtect(true) succeeds; the value is then
        // taken as a text pointer, null stands for an empty text, and the set is marked modified.
        if (!set->CheckWriteProtect(true))
            return MMD_E_READONLY;
        const char16_t* text = reinterpret_cast<const char16_t*>(value);
        table->SetText(text ? text : u"");
        set->SetModified();
        return MMD_OK;
    }
    // Keyed tables do their own checks and status in SetValue.
    return static_cast<CMatTable*>(table)->SetValue(key, index, field, value);
}

bool MmdPutValue(MMDTABLE table, MMDHANDLE key, int index, int field, ULONG_PTR value)
{
    return MmdSetValue(value, table, key, index, field) == MMD_OK;
}

int MmdSetFloat(double value, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    // The double is narrowed to float and its bit pattern is stored as the cell's DWORD, the form
    // FloatOf reads back.
    return MmdSetValue(WordOf(static_cast<float>(value)), table, key, index, field);
}

int MmdRemoveKey(MMDTABLE table, MMDHANDLE key)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    // A selectable table that is not keyed has no keys to remove.
    return t ? t->RemoveKey(key) : MMD_E_NOKEY;
}

int MmdGetTextPointer(LPCTSTR& text, MMDTABLE table, MMDHANDLE key, int index, int field)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    if (table->IsTextTable()) {
        text = table->GetText().c_str();
        return MMD_OK;
    }
    auto* t = static_cast<CMatTable*>(table);
    uintptr_t v = 0;
    if (t->m_nKind == MK_STRINGARRAY) {
        int st = t->GetValue(key, index, field, v);
        if (st == MMD_OK)
            text = reinterpret_cast<const char16_t*>(v);
        return st;
    }
    if (!MatKindIsText(MmdGetStructFieldTypeOf(table, field)))
        return MMD_E_KIND;
    int st = t->GetValue(key, index, field, v);
    if (st == MMD_OK) {
        // A pool cell without a string yields an empty text rather than null.
        const char16_t* p = t->m_pSet->PoolStringPointer(v);
        text = p ? p : u"";
    }
    return st;
}

int MmdGetStructRecordCount(MMDTABLE table, MMDHANDLE key)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t || t->m_nKind != MK_STRUCT)
        return 0;
    // Key 0 asks for the struct's field count; any other key asks for its record count.
    return key ? t->RecordCount(key) : t->FieldCount();
}

int MmdFindKey(MMDTABLE table, MMDHANDLE key)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return MMD_E_NOTABLE;
    return t->HasKey(key) ? MMD_OK : MMD_E_NOKEY;
}

int MmdGetStructCount(MMDTABLE table, MMDHANDLE key)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return 0;
    // A table without a struct definition counts as one struct.
    if (t->Struct().empty())
        return 1;
    return t->RecordCount(key);
}

int MmdGetValuesText(CString& text, MMDTABLE table, MMDHANDLE key, int index, int n, char separator)
{
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    text.Empty();
    // Part 0 is the table name after its first dash ("Preis-EK" gives "EK"); a name without a dash
    // gives an empty text.
    if (n == 0) {
        CString name = table->GetName();
        int dash = name.Find(u'-');
        if (dash >= 0)
            text = name.Mid(dash + 1);
        return MMD_OK;
    }
    CString cell;
    // Field 0 of the cell is split at the separator; the read's own status is ignored, so a failed
    // read acts as an empty text.
    MmdGetString(cell, table, key, index, 0);
    // Going through unsigned char keeps separator bytes above 127 from turning into negative code
    // units.
    const char16_t sep = static_cast<unsigned char>(separator);
    int part = 1, start = 0;
    for (int i = 0; i <= cell.GetLength(); ++i) {
        // Parts count from 1, and the end of the text closes the last one. "a;b;c" with ';' and n
        // = 2 gives "b"; n = 4 gives an empty text and still MMD_OK.
        if (i == cell.GetLength() || cell[i] == sep) {
            if (part == n) {
                text = cell.Mid(start, i - start);
                return MMD_OK;
            }
            ++part;
            start = i + 1;
        }
    }
    return MMD_OK;
}

int MmdGetValuesTextAll(CString& text, MMDTABLE table, MMDHANDLE key, int n, char separator)
{
    return MmdGetValuesText(text, table, key, 0, n, separator);
}

int MmdGetValuesInt(int& value, MMDTABLE table, MMDHANDLE key, int index, int n, char separator)
{
    CString text;
    value = 0;
    int st = MmdGetValuesText(text, table, key, index, n, separator);
    if (st != MMD_OK)
        return st;
    std::string s = text.ToUtf8();
    // Leading blanks and tabs are skipped; a blank or empty part reads as 0.
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return MMD_OK;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    long long v = 0;
    // Digits are read up to the first non-digit, so " -42x" gives -42.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 0x7FFFFFFF; ++i)
        v = v * 10 + (s[i] - '0');
    value = static_cast<int>(negative ? -v : v);
    return MMD_OK;
}

int MmdGetValuesReal(double& value, MMDTABLE table, MMDHANDLE key, int index, int n, char separator)
{
    CString text;
    value = 0.0;
    int st = MmdGetValuesText(text, table, key, index, n, separator);
    if (st != MMD_OK)
        return st;
    std::string s = text.ToUtf8();
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return MMD_OK;
    // The C locale's reading: "." is the decimal point whatever the process locale says.
    double sign = 1, v = 0, scale = 0;
    if (s[i] == '+' || s[i] == '-')
        sign = s[i++] == '-' ? -1 : 1;
    // Reads digits with at most one '.', with no exponent, so "1e3" reads as 1. For "3.25": v
    // becomes 3, then the '.' sets scale to 0.1, then 3.2 and finally 3.25.
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            if (scale == 0) {
                v = v * 10 + (s[i] - '0');
            } else {
                v += (s[i] - '0') * scale;
                scale /= 10;
            }
        } else if (s[i] == '.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    value = sign * v;
    return MMD_OK;
}

// Several numbers share one function: 11 and 30 both read through MmdGetValue, and 35, 36, 37 and
// 58 all write through MmdSetValue.
MMD_REGISTER_ORDINAL(8, MmdGetNextKey);
MMD_REGISTER_ORDINAL(9, MmdGetFirstKeyPosition);
MMD_REGISTER_ORDINAL(10, MmdGetString);
MMD_REGISTER_ORDINAL(11, MmdGetValue);
MMD_REGISTER_ORDINAL(30, MmdGetValue);
MMD_REGISTER_ORDINAL(12, MmdGetFloat);
MMD_REGISTER_ORDINAL(13, MmdGetPointer);
MMD_REGISTER_ORDINAL(19, MmdGetStructFieldType);
MMD_REGISTER_ORDINAL(31, MmdAddKey);
MMD_REGISTER_ORDINAL(35, MmdSetValue);
MMD_REGISTER_ORDINAL(36, MmdSetValue);
MMD_REGISTER_ORDINAL(37, MmdSetValue);
MMD_REGISTER_ORDINAL(58, MmdSetValue);
MMD_REGISTER_ORDINAL(38, MmdPutValue);
MMD_REGISTER_ORDINAL(51, MmdRemoveKey);
MMD_REGISTER_ORDINAL(59, MmdSetFloat);
MMD_REGISTER_ORDINAL(80, MmdGetTextPointer);
MMD_REGISTER_ORDINAL(98, MmdGetStructRecordCount);
MMD_REGISTER_ORDINAL(107, MmdFindKey);
MMD_REGISTER_ORDINAL(123, MmdGetStructCount);
MMD_REGISTER_ORDINAL(152, MmdGetValuesText);
MMD_REGISTER_ORDINAL(154, MmdGetStructFieldTypeOf);
MMD_REGISTER_ORDINAL(162, MmdGetValuesTextAll);
MMD_REGISTER_ORDINAL(188, MmdGetValuesInt);
MMD_REGISTER_ORDINAL(215, MmdGetValuesReal);
