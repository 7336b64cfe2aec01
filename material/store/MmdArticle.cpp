// Numbered functions on articles: the standard tables, short and full texts, units, names, pictures and files.
#include <algorithm>
#include <cstring>
#include <string>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"
#include "win32/PathUtil.h"

namespace {

// One entry of the standard tables that MmdCreateStandardTables makes. Name, kind and values per
// key go to CreateTable, and flag1 sets MTF_STANDARD. Fields, when there are any, become the
// struct definition with their count put in front. Comment becomes the table's comment.
struct StdTable
{
    const char16_t* name;
    int kind;
    int valuesPerKey;
    bool flag1;
    std::vector<DWORD> fields;
    const char16_t* comment;
};

// The list is built once, on the first call, as a function-local static, and is returned by
// reference. Its order is the order in which missing tables are created.
const std::vector<StdTable>& StandardTables()
{
    static const std::vector<StdTable> tables = {
        {u"DATANORM_T", MK_STRING, 1, true, {}, nullptr},
        {u"DATANORM_E", MK_STRING, 1, true, {}, nullptr},
        {u"DATANORM_D", MK_STRUCT, 1, true, {MSF_STRING, MSF_HANDLE}, nullptr},
        {u"GesammtText", MK_STRING, 1, false, {}, nullptr},
        {u"KurzText", MK_STRING, 1, true, {}, nullptr},
        {u"LangText", MK_HANDLE, 1, true, {}, nullptr},
        {u"Preis", MK_FLOAT, 2, true, {}, nullptr},
        {u"ArtikelInfo1",
         MK_STRUCT,
         1,
         true,
         {2, 2, 0, 0, 2, 2, 0, 0},
         u"[0] Preiskennzeichen\r\n[1] Preiseinheit\r\n[2] Mengeneinheit\r\n[3] Rabattgruppe\r\n[4] Kostenart\r\n"
         u"[5] Verpackungsmenge\r\n[6] Suchbegriff\r\n[7] Kostengruppe\r\n"},
        {u"ArtikelInfo2",
         MK_STRUCT,
         1,
         true,
         {0, 0, 1, 0, 0, 1, 2},
         u"[0] MATCHCODE\r\n[1] HWGGruppe\r\n[2] EANNummer\r\n[3] Anbindungsnummer\r\n[4] Warengruppe\r\n"
         u"[5] Katalogseite\r\n[6] Textkennzeichen\r\n"},
        {u"Rabattgruppen",
         MK_STRUCT,
         1,
         true,
         {2, 3, 1},
         u"[0] Rabatkennzeichen 1=Rabatsatz, 2=Multi\r\n[1] Rabat/Multi\r\n[2] Rabatgruppenbezeichnung\r\n"},
        {u"MontageZeit", MK_STRUCT, 1, true, {3, 0}, nullptr},
        {u"StringTable", MK_STRING, 1, false, {}, nullptr},
        {u"HauptWarenGruppen", MK_VOID, 1, true, {}, nullptr},
        {u"Matchcode", MK_VOID, 1, true, {}, nullptr},
        {u"AlternativNr", MK_HANDLE, 1, true, {}, nullptr},
        {u"UebersetzungEinheiten", MK_HANDLE, 1, false, {}, nullptr},
    };
    return tables;
}

// Looks in the current data set and loads it first when it has not been read. The result is null
// when no set is current, the set cannot be loaded, or it has no top table of that name. The
// callers below select the data set of their handle first, so the lookup happens in that handle's
// set.
CMatTableBody* Top(const char16_t* name)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set || !set->EnsureLoaded())
        return nullptr;
    return set->FindTopTable(CString(name));
}

// The table's sub-table for the user-interface language, when it has one.
CMatTableBody* LangSub(CMatTableBody* table)
{
    // A null table gives null, so Top's result can be passed in unchecked.
    return table ? table->FindSubTable(MatLanguage()) : nullptr;
}

// Reads a text cell: the language sub-table first, then the table itself.
int ReadLangText(CString& text, const char16_t* tableName, MMDHANDLE key)
{
    // A failed read of the sub-table leaves text untouched, because it reads into a temporary.
    // Only the base table's status is returned then.
    CMatTableBody* table = Top(tableName);
    if (!table)
        return MMD_E_NOTABLE;
    if (CMatTableBody* sub = LangSub(table)) {
        CString t;
        if (MmdGetString(t, sub, key, 0, 0) == MMD_OK) {
            text = t;
            return MMD_OK;
        }
    }
    return MmdGetString(text, table, key, 0, 0);
}

// Empty both when no set is current and when the handle has no name.
CString HandleText(MMDHANDLE h)
{
    CMatDatenSatz* set = MmdCurrentSet();
    LPCTSTR name = set ? set->HandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

} // namespace

// Needs a current, loaded and writable set. A table that already exists is skipped whatever its
// kind or struct, so a second call adds nothing. The first table that cannot be made ends the call
// with MMD_E_LIMIT, and the tables made before it stay.
int MmdCreateStandardTables()
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set || !set->EnsureLoaded())
        return MMD_E_NOTLOADED;
    if (!set->CheckWriteProtect(true))
        return MMD_E_READONLY;
    for (const StdTable& s : StandardTables()) {
        if (set->FindTopTable(CString(s.name), false))
            continue;
        auto* t = static_cast<CMatTable*>(set->CreateTable(nullptr, CString(s.name), s.kind, s.valuesPerKey));
        if (!t)
            return MMD_E_LIMIT;
        if (s.flag1)
            t->m_dwFlags |= MTF_STANDARD;
        if (!s.fields.empty()) {
            // The definition is the field count followed by the field types. For example,
            // Rabattgruppen's {2, 3, 1} becomes {3, 2, 3, 1}.
            std::vector<DWORD> def{static_cast<DWORD>(s.fields.size())};
            def.insert(def.end(), s.fields.begin(), s.fields.end());
            t->SetStruct(def.data());
        }
        if (s.comment)
            t->m_strComment = s.comment;
        // Only Rabattgruppen gets list form.
        if (CString(s.name) == u"Rabattgruppen")
            t->m_dwFlags |= MTF_LISTFORM;
        if (CString(s.name) == u"UebersetzungEinheiten") {
            // Each pair stores the code's handle as key and the unit text's handle as value. Both
            // are created when missing. This filling happens only when the table is new, because
            // existing tables were skipped above.
            static const char16_t* const units[][2] = {
                {u"CMK", u"cm²"}, {u"CMQ", u"cm³"},  {u"CMT", u"cm"},  {u"GRM", u"g"},  {u"KGM", u"kg"},
                {u"KMT", u"km"},  {u"LTR", u"l"},    {u"MMT", u"mm"},  {u"MTK", u"m²"}, {u"MTQ", u"m³"},
                {u"MTR", u"m"},   {u"PCE", u"Stck"}, {u"SET", u"Set"}, {u"TNE", u"t"},  {u"STG", u"Stg"}};
            for (const auto& u : units)
                t->SetValue(set->FindOrCreateHandle(CString(u[0])), 0, 0, set->FindOrCreateHandle(CString(u[1])));
        }
    }
    return MMD_OK;
}

// The data set of the article is selected first so that Top looks in the article's own set. The
// text goes into the language sub-table when there is one, so writing in one language leaves the
// others as they are.
int MmdSetShortText(LPCTSTR text, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    CMatTableBody* table = Top(u"KurzText");
    if (!table)
        return MMD_E_NOTABLE;
    if (CMatTableBody* sub = LangSub(table))
        table = sub;
    return MmdSetString(text, table, article, 0, 0);
}

int MmdGetShortText(CString& text, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    return ReadLangText(text, u"KurzText", article);
}

// True only when some text could be read, whether from the language sub-table or from KurzText
// itself.
bool MmdHasShortText(MMDHANDLE article)
{
    CString text;
    return MmdGetShortText(text, article) == MMD_OK;
}

// Unlike the short text, the total text is always written to the base table. MmdGetArticleText
// still reads it from the language sub-table first.
int MmdSetTotalText(LPCTSTR text, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    CMatTableBody* table = Top(u"GesammtText");
    if (!table)
        return MMD_E_NOTABLE;
    return MmdSetString(text, table, article, 0, 0);
}

// A total text, when the article has one, is returned as it is. Otherwise the text is built from
// the short text, the long text and the DATANORM_D records. Which parts go in depends on the mode
// read from ArtikelInfo2 field 6, which defaults to 6.
int MmdGetArticleText(CString& out, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    if (Top(u"GesammtText")) {
        CString total;
        if (ReadLangText(total, u"GesammtText", article) == MMD_OK) {
            out = total;
            return MMD_OK;
        }
    }
    int mode = 6;
    if (CMatTableBody* info2 = Top(u"ArtikelInfo2")) {
        DWORD v = 0;
        if (MmdGetValue(v, info2, article, 0, 6) == MMD_OK)
            mode = static_cast<int>(v);
    }
    // The mode values are folded as follows: 10 or 40 become 4, 20 or 50 become 5, and 30 or 60
    // become 6. Any other value above 10 is divided by 10, so 70 gives 7 and 15 gives 1. Values up
    // to 9 stay as they are.
    if (mode == 10 || mode == 40)
        mode = 4;
    else if (mode == 20 || mode == 50)
        mode = 5;
    else if (mode == 30 || mode == 60)
        mode = 6;
    else if (mode > 10)
        mode /= 10;

    CString result, first, rest;
    // Mode 3 leaves out the short text. In every other mode a missing short text ends the call
    // with its status. The short text is split at its first CR, skipping a following LF. For
    // example, "Rohr\r\n50 mm" gives first "Rohr" and rest "50 mm". A CR at position 0 keeps the
    // whole text as the first line.
    if (mode != 3) {
        CString shortText;
        int st = ReadLangText(shortText, u"KurzText", article);
        if (st != MMD_OK)
            return st;
        int cr = shortText.Find(u'\r');
        if (cr > 0) {
            first = shortText.Left(cr);
            rest = shortText.Mid(cr + (shortText.Mid(cr, 2) == u"\r\n" ? 2 : 1));
        } else {
            first = shortText;
        }
        if (mode == 1)
            result = rest + u"\r\n";
        else if (mode == 2)
            result = first + u"\r\n";
        else
            result = first + u"\r\n" + rest + u"\r\n";
    }
    // The long text is added in every mode except 0, 2 and 5. LangText holds a handle per article,
    // and that handle's text is read from DATANORM_T with the language sub-table first. A zero
    // handle adds nothing.
    if (mode != 0 && mode != 2 && mode != 5) {
        if (CMatTableBody* lang = Top(u"LangText")) {
            DWORD key = 0;
            CString longText;
            if (MmdGetValue(key, lang, article, 0, 0) == MMD_OK && key &&
                ReadLangText(longText, u"DATANORM_T", key) == MMD_OK)
                result += longText + u"\r\n";
        }
    }
    // The language sub-table is used only when it has the article as a key; otherwise all records
    // come from the base table. Row r holds the record's text in field 0 and a text-block handle
    // in field 1.
    if (CMatTableBody* dim = Top(u"DATANORM_D")) {
        CMatTableBody* source = dim;
        if (CMatTableBody* sub = LangSub(dim); sub && MmdFindKey(sub, article) == MMD_OK)
            source = sub;
        // The loop ends at the first row where neither field can be read. A row whose handle is
        // MMD_E_EMPTYHANDLE still counts, with key 0, so the loop goes on past it.
        for (int r = 0;; ++r) {
            CString str;
            DWORD key = 0;
            int stText = MmdGetString(str, source, article, r, 0);
            int stKey = MmdGetValue(key, source, article, r, 1);
            if (stText != MMD_OK && stKey != MMD_OK && stKey != MMD_E_EMPTYHANDLE)
                break;
            if (stText != MMD_OK)
                str.Empty();
            if (stKey != MMD_OK)
                key = 0;
            if (key) {
                CString block;
                int st = ReadLangText(block, u"DATANORM_E", key);
                if (st != MMD_OK)
                    st = ReadLangText(block, u"DATANORM_T", key);
                // A link to a text the delivery did not bring (the import names it) adds nothing; the article's
                // other texts still show.
                if (st != MMD_OK)
                    continue;
                // Each run of "$" takes the next characters of the record's text; what is left becomes blanks.
                int used = 0;
                // Trace for block "L=$$$ mm" with record text "25": the result is "L=25  mm". A
                // later run of "$" goes on from where the record text was left. The final --i
                // makes the outer ++i land on the first character after the run.
                for (int i = 0; i < block.GetLength(); ++i) {
                    if (block[i] == u'$') {
                        while (i < block.GetLength() && block[i] == u'$') {
                            block.SetAt(i, used < str.GetLength() ? str[used++] : u' ');
                            ++i;
                        }
                        --i;
                    }
                }
                result += block + u"\r\n";
            } else if (!str.IsEmpty()) {
                result += str;
            }
        }
    }
    // Mode 1 also ends with the rest of the short text after the records.
    if (mode == 1)
        result += u"\r\n" + rest + u"\r\n";
    // Trailing blanks and the last CRLF are cut. Once the short-text step has passed, the result
    // is always MMD_OK, even when the text is empty.
    result.TrimRight();
    out = result;
    return MMD_OK;
}

int MmdGetQuantityUnit(CString& text, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    CMatTableBody* info1 = Top(u"ArtikelInfo1");
    if (!info1)
        return MMD_E_NOTABLE;
    DWORD unit = 0;
    // ArtikelInfo1 field 2 holds a handle whose name is the unit text. On failure, text is left
    // untouched and the status is returned.
    int st = MmdGetValue(unit, info1, article, 0, 2);
    if (st == MMD_OK)
        text = HandleText(unit);
    return st;
}

int MmdGetManufacturerName(CString& name, MMDHANDLE dataSet)
{
    // Cleared first, so every failure path returns with an empty name.
    name.Empty();
    if (!dataSet)
        return MMD_E_NODATASET;
    CMatDatenSatz* set = CMatLibrary::Instance().SelectDataSetOfHandle(dataSet);
    if (!set)
        return MMD_E_NODATASET;
    CMatTableBody* table = Top(u"StringTable");
    if (!table)
        return MMD_E_NOTABLE;
    // The name is stored in StringTable under the key HERSTELLERNAME, as MmdCreateDataSet writes
    // it.
    MMDHANDLE key = set->FindHandle(CString(u"HERSTELLERNAME"));
    if (!key)
        return MMD_E_NOKEY;
    return MmdGetString(name, table, key, 0, 0);
}

int MmdGetTableManufacturerName(CString& name, MMDTABLE table)
{
    // Finds the table's data set and passes on that set's handle.
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    return MmdGetManufacturerName(name, set->DataSetHandle());
}

int MmdGetStringTableText(CString& text, MMDHANDLE key)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(key);
    // The language sub-table of StringTable is read first, then StringTable itself.
    return ReadLangText(text, u"StringTable", key);
}

CString MmdGetGoodsGroupText(MMDHANDLE group)
{
    if (group == 0)
        return CString();
    // The delivery's text of the group where it gave one ("S" records), else the key it gave the group: the
    // table's name without the prefix that marks a main group ("HWG_") or a goods group ("WG_").
    CString text;
    if (MmdGetStringTableText(text, group) == MMD_OK) {
        text.Trim();
        if (!text.IsEmpty())
            return text;
    }
    LPCTSTR named = MmdGetHandleName(group);
    CString name = named ? CString(named) : CString();
    // The text may stand under another handle of the same name (the table's own and the one a catalogue made for
    // its text are two).
    if (const MMDHANDLE byName = name.IsEmpty() ? 0 : MmdFindHandle(name); byName != 0 && byName != group &&
                                                                             MmdGetStringTableText(text, byName) == MMD_OK) {
        text.Trim();
        if (!text.IsEmpty())
            return text;
    }
    // Example: a group named "HWG_12" with no text gives "12". A name that is only the prefix,
    // such as "WG_", is not shortened, because its length must exceed the prefix.
    for (const char16_t* prefix : {u"HWG_", u"WG_"}) {
        const int length = static_cast<int>(std::char_traits<char16_t>::length(prefix));
        if (name.GetLength() > length && name.Left(length) == prefix)
            return name.Mid(length);
    }
    return name;
}

int MmdGetTextsText(CString& text, MMDTABLE table)
{
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    // Each parent is read before asking for its sub-tables. Only the nearest ancestor that has a
    // "Texte" sub-table is asked. Finding no text there ends the search, and the table's own text
    // under its name is tried next.
    for (MMDTABLE p = table->m_pParent; p; p = p->m_pParent) {
        p->EnsureRead();
        if (MMDTABLE texts = p->FindSubTable(CString(u"Texte"))) {
            if (MmdGetString(text, texts, table->m_hName, 0, 0) == MMD_OK)
                return MMD_OK;
            break;
        }
    }
    if (MmdGetString(text, table, table->m_hName, 0, 0) == MMD_OK)
        return MMD_OK;
    // As a last resort the table's name is returned, but with MMD_E_NOKEY so the caller can tell
    // it was not a stored text.
    text = table->GetName();
    return MMD_E_NOKEY;
}

int MmdGetParentValueText(CString& text, MMDTABLE table)
{
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    // A top table has no parent whose values could name it.
    if (!table->m_pParent)
        return MMD_E_NOTABLE;
    return MmdGetString(text, table->m_pParent, table->m_hName, 0, 0);
}

void MmdListLanguages(CStringArray& languages, CStringArray& countries)
{
    // Both lists always start with "de" and the translated country. The rest come from the current
    // set's KurzText and Preis sub-tables. The two lists are filled independently, so their
    // lengths and orders need not match.
    languages.RemoveAll();
    countries.RemoveAll();
    languages.Add(CString(u"de"));
    countries.Add(MatTr(u"Deutschland"));
    if (CMatTableBody* t = Top(u"KurzText")) {
        t->EnsureRead();
        for (CMatTableBody* s : t->m_subTables)
            languages.Add(s->GetName());
    }
    if (CMatTableBody* t = Top(u"Preis")) {
        t->EnsureRead();
        for (CMatTableBody* s : t->m_subTables)
            countries.Add(s->GetName());
    }
}

CString MmdGetCostTypeName(int code)
{
    // Only codes 90 to 95, 98 and 99 have names; any other code gives an empty text.
    switch (code) {
    case 90:
        return MatTr(u"Material");
    case 91:
        return MatTr(u"Hilfsstoffe");
    case 92:
        return MatTr(u"Lohnkosten Werkstatt");
    case 93:
        return MatTr(u"Lohnkosten Montage");
    case 94:
        return MatTr(u"Lohnkosten allgemein");
    case 95:
        return MatTr(u"Gerätekosten");
    case 98:
        return MatTr(u"Rüstung, Schalung, Verbau, Baustelleneinrichtungen");
    case 99:
        return MatTr(u"sonstiges");
    default:
        return CString();
    }
}

namespace {
bool s_useLibraryFiles = false;

// The parent of the data set's folder, with a trailing "/".
CString BaseFolder(CMatDatenSatz* set)
{
    // The set's folder is used, or the folder of its path when none is stored. Trailing slashes
    // are cut first so that PathFolderOf gives the folder above it rather than the folder itself.
    // A lone "/" is kept.
    CString folder = set->m_strFolder.IsEmpty() ? PathFolderOf(set->m_strPath) : set->m_strFolder;
    while (folder.GetLength() > 1 && (folder.Right(1) == u"/" || folder.Right(1) == u"\\"))
        folder = folder.Left(folder.GetLength() - 1);
    CString parent = PathFolderOf(folder);
    if (!parent.IsEmpty() && parent.Right(1) != u"/")
        parent += u"/";
    return parent;
}

bool FileThere(const CString& path)
{
    // A name differing only in case, in the same folder, counts as found, so picture files are not
    // missed for their case.
    return PathExists(path) || !FindFileNoCase(PathFolderOf(path), PathFileNameOf(path)).IsEmpty();
}
} // namespace

int MmdGetArticlePictureName(CString& name, CString& second, MMDHANDLE article)
{
    CMatLibrary::Instance().SelectDataSetOfHandle(article);
    // The picture key is the handle in ArtikelInfo2 field 3 when it is nonzero, else the article
    // itself. The missing-table check comes after this, so a set without GRAFIK1A gives
    // MMD_E_NOTABLE in every case.
    CMatTableBody* grafik = Top(u"GRAFIK1A");
    MMDHANDLE h = article;
    if (CMatTableBody* info2 = Top(u"ArtikelInfo2")) {
        DWORD v = 0;
        if (MmdGetValue(v, info2, article, 0, 3) == MMD_OK && v)
            h = v;
    }
    if (!grafik)
        return MMD_E_NOTABLE;
    if (!h) {
        name = u"default.bmp";
        return MMD_OK;
    }
    // Field 0 of the row gives the picture name and field 1 the second name; their statuses are
    // not checked.
    MmdGetString(name, grafik, h, 0, 0);
    MmdGetString(second, grafik, h, 0, 1);
    if (name.IsEmpty()) {
        CString hn = HandleText(h);
        int dot = hn.Find(u'.');
        // Without a stored name, the key's name up to its first dot is used with ".BMP". For
        // example, "4711.02" gives "4711.BMP".
        name = (dot >= 0 ? hn.Left(dot) : hn) + u".BMP";
    }
    return MMD_OK;
}

int MmdGetArticlePicture(CString& path, CString& second, MMDHANDLE article)
{
    CMatDatenSatz* set = CMatLibrary::Instance().SelectDataSetOfHandle(article);
    if (!set)
        set = MmdCurrentSet();
    if (!set)
        return MMD_E_NOTABLE;
    // A path passed in is taken as the picture name. Only an empty one asks
    // MmdGetArticlePictureName.
    CString name = path;
    if (name.IsEmpty() && article) {
        CString n2;
        if (MmdGetArticlePictureName(name, n2, article) == MMD_OK)
            second = n2;
    }
    if (name.IsEmpty())
        name = u"default";
    // A four-character extension is dropped, so "pipe.jpg" is tried as "pipe.bmp", "pipe.pcx",
    // "pipe.jpg" and "pipe.png", in that order.
    if (name.GetLength() >= 4 && name[name.GetLength() - 4] == u'.')
        name = name.Left(name.GetLength() - 4);
    const CString folder = BaseFolder(set) + u"BMP/";
    static const char16_t* const exts[] = {u".bmp", u".pcx", u".jpg", u".png"};
    auto tryName = [&](const CString& base) {
        for (const char16_t* e : exts) {
            CString candidate = base + e;
            if (FileThere(candidate)) {
                path = candidate;
                return true;
            }
        }
        return false;
    };
    // An article with its own picture handle never falls back to default.jpg.
    bool hasPictureHandle = false;
    if (CMatTableBody* info2 = Top(u"ArtikelInfo2")) {
        DWORD v = 0;
        hasPictureHandle = MmdGetValue(v, info2, article, 0, 3) == MMD_OK && v;
    }
    // The first pass tries the name, the default.jpg fallback, the key name and the long-text
    // handle's name. The second pass repeats these with the name set to "default", trying the
    // language folder before the shared folder each time.
    for (int pass = 0; pass < 2; ++pass) {
        if (tryName(folder + MatLanguage() + u"/" + name) || tryName(folder + name))
            return MMD_OK;
        if (!hasPictureHandle && FileThere(folder + u"default.jpg")) {
            path = folder + u"default.jpg";
            return MMD_OK;
        }
        CString keyName = HandleText(article);
        // Dots become dashes, so key "4711.02" is looked for as "4711-02".
        keyName.Replace(u'.', u'-');
        if (!keyName.IsEmpty() && tryName(folder + keyName))
            return MMD_OK;
        if (CMatTableBody* lang = Top(u"LangText")) {
            DWORD key = 0;
            if (MmdGetValue(key, lang, article, 0, 0) == MMD_OK && key && tryName(folder + HandleText(key)))
                return MMD_OK;
        }
        name = u"default";
    }
    // When nothing is found, the path is still set, to default.bmp, whether that file exists or
    // not, and MMD_E_NOKEY tells that it was not found.
    path = folder + u"default.bmp";
    return MMD_E_NOKEY;
}

int MmdFindDataSetFile(CString& name, LPCTSTR subFolder, LPCTSTR extension)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set)
        return MMD_E_NOTABLE;
    // name is both input and output. The language subfolder is tried before the subfolder itself,
    // and the same extension goes on both. When neither exists, name is unchanged and the result
    // is MMD_E_NOLINK.
    CString base = BaseFolder(set) + CString(subFolder ? subFolder : u"") + u"/";
    CString ext(extension ? extension : u"");
    for (const CString& candidate : {base + MatLanguage() + u"/" + name + ext, base + name + ext}) {
        if (FileThere(candidate)) {
            name = candidate;
            return MMD_OK;
        }
    }
    return MMD_E_NOLINK;
}

void MmdUseLibraryFileManager()
{
    s_useLibraryFiles = true;
}

void MmdGetLibraryFile(CString& path, LPCTSTR name)
{
    // The library files live in the user's data folder for library files.
    path = PathJoin(GetUserDataFolder(CString(u"Library")), CString(name ? name : u""));
}

// Each function is registered under its number, and callers reach it through that number.
MMD_REGISTER_ORDINAL(5, MmdSetShortText);
MMD_REGISTER_ORDINAL(6, MmdFindDataSetFile);
MMD_REGISTER_ORDINAL(14, MmdGetShortText);
MMD_REGISTER_ORDINAL(27, MmdSetTotalText);
MMD_REGISTER_ORDINAL(47, MmdGetArticleText);
MMD_REGISTER_ORDINAL(54, MmdGetArticlePictureName);
MMD_REGISTER_ORDINAL(55, MmdGetArticlePicture);
MMD_REGISTER_ORDINAL(56, MmdGetCostTypeName);
MMD_REGISTER_ORDINAL(101, MmdGetTableManufacturerName);
MMD_REGISTER_ORDINAL(102, MmdGetManufacturerName);
MMD_REGISTER_ORDINAL(108, MmdGetParentValueText);
MMD_REGISTER_ORDINAL(122, MmdGetStringTableText);
MMD_REGISTER_ORDINAL(124, MmdGetTextsText);
MMD_REGISTER_ORDINAL(183, MmdListLanguages);
MMD_REGISTER_ORDINAL(185, MmdGetQuantityUnit);
MMD_REGISTER_ORDINAL(190, MmdHasShortText);
MMD_REGISTER_ORDINAL(210, MmdCreateStandardTables);
MMD_REGISTER_ORDINAL(216, MmdUseLibraryFileManager);
MMD_REGISTER_ORDINAL(217, MmdGetLibraryFile);
