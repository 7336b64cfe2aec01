// CDnImportReader: DATANORM 4 and 5 records into the standard tables of a data set.
//
// A file is read in two passes over its lines: the first only reads every record and notes the records that
// cannot be read, the second files the others. A file is refused before anything is written when none of its
// article records can be read, so the data set keeps what it held. Messages of all files of a run are shown
// once, capped, at its end.
#include "material/store/DnImportReader.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <algorithm>
#include <exception>
#include <new>

#include "hollix/ZanStrUtil.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatImportFile.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MatScan.h"
#include "material/store/MmdOrdinals.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace {

constexpr size_t kShownMessages = 25;
// Of each file, the first records that cannot be read and the first notes on single records are named with line
// and cause; the rest are counted, so that a file of many such records holds no message for each.
constexpr int kNamedPerFile = 20;
// Names of unapplied change records shown.
constexpr size_t kChangesNamed = 10;
// The width given for a field that is read whole (and checked against its own width afterwards).
constexpr size_t kWholeField = std::u16string_view::npos;

bool IsBlank(std::u16string_view s)
{
    for (char16_t c : s)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// The closing record of version 5, "E;<number of records>;<creator>;": its second field is a number. A record
// "E" of another shape is read as a text record.
bool IsClosingRecord(std::u16string_view line)
{
    size_t start = line.find(u';');
    if (start == std::u16string_view::npos)
        return false;
    size_t end = line.find(u';', start + 1);
    std::u16string_view count = line.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1);
    while (!count.empty() && count.front() == u' ')
        count.remove_prefix(1);
    while (!count.empty() && count.back() == u' ')
        count.remove_suffix(1);
    return !count.empty() && count.size() <= 12 &&
           std::all_of(count.begin(), count.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The file of that name, found regardless of case; empty when there is none.
CString PathExistsNoCase(const CString& path)
{
    if (PathExists(path))
        return path;
    return FindFileNoCase(PathFolderOf(path), PathFileNameOf(path));
}

} // namespace

// The fields of one record line, taken in order: each ends at ";" or at the line end.
class CDnImportReader::Fields
{
public:
    Fields(std::u16string_view line, int lineNo) : m_line(line), m_nLine(lineNo) {}

    bool AtEnd() const { return m_pos >= m_line.size(); }
    int Line() const { return m_nLine; }
    char16_t Type() const { return m_line.empty() ? 0 : m_line[0]; }
    // The same line from its first field.
    Fields Restart() const { return Fields(m_line, m_nLine); }
    // A text field of at most max characters, trailing blanks removed; the rest of an over-long field is passed
    // over so that it never becomes the next field.
    CString Text(size_t max)
    {
        std::u16string_view raw = Raw();
        if (raw.size() > max)
            raw = raw.substr(0, max);
        while (!raw.empty() && (raw.back() == u' ' || raw.back() == u'\t'))
            raw.remove_suffix(1);
        return CString(raw);
    }
    std::u16string_view TextView(size_t max)
    {
        std::u16string_view raw = Raw();
        if (raw.size() > max)
            raw = raw.substr(0, max);
        while (!raw.empty() && (raw.back() == u' ' || raw.back() == u'\t'))
            raw.remove_suffix(1);
        return raw;
    }
    // As Trimmed: blanks of every kind removed at the start (CString::TrimLeft), blanks and tabs at the end.
    std::u16string_view TrimmedView(size_t max)
    {
        std::u16string_view raw = TextView(max);
        size_t i = 0;
        while (i < raw.size() && (raw[i] == u' ' || (raw[i] >= u'\t' && raw[i] <= u'\r') || raw[i] == 0x00A0 ||
                                  raw[i] == 0x3000))
            ++i;
        return raw.substr(i);
    }
    CString Trimmed(size_t max)
    {
        CString t = Text(max);
        t.TrimLeft();
        return t;
    }
    // A number field: the digits among its first max characters; anything else but blanks is malformed.
    long long Number(size_t max)
    {
        std::u16string_view raw = Raw();
        if (raw.size() > max)
            raw = raw.substr(0, max);
        long long v = 0;
        bool negative = false;
        for (char16_t c : raw) {
            if (c >= u'0' && c <= u'9')
                v = v * 10 + (c - u'0');
            else if (c == u'-' && v == 0)
                negative = true;
            else if (c != u' ' && c != u'\t' && c != u'+' && c != u',' && c != u'.')
                m_bMalformed = true;
        }
        return negative ? -v : v;
    }
    char16_t Char()
    {
        std::u16string_view raw = Raw();
        return raw.empty() ? 0 : raw[0];
    }
    void Skip(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            Raw();
    }
    int Count() const
    {
        return 1 + static_cast<int>(MatCountChar(m_line.data(), m_line.size(), u';'));
    }
    // Whether the line has at least n fields, known without counting them once the fields read so far reach
    // n - 1 separators.
    bool HasFields(int n) const { return m_nSeparators >= n - 1 || Count() >= n; }
    bool Malformed() const { return m_bMalformed; }
    void ClearMalformed() { m_bMalformed = false; }

private:
    std::u16string_view Raw()
    {
        if (m_pos >= m_line.size()) {
            m_pos = m_line.size() + 1;
            return {};
        }
        const size_t end = m_pos + MatFindChar(m_line.data() + m_pos, m_line.size() - m_pos, u';');
        m_nSeparators += end < m_line.size() ? 1 : 0;
        std::u16string_view field(m_line.data() + m_pos, end - m_pos);
        m_pos = end + 1;
        return field;
    }
    std::u16string_view m_line;
    size_t m_pos = 0;
    int m_nSeparators = 0; // the ";" that ended the fields read
    int m_nLine;
    bool m_bMalformed = false;
};

CDnImportReader::CDnImportReader() : m_pSet(MmdCurrentSet()) {}

void CDnImportReader::Note(const CString& text)
{
    m_messages.push_back({m_strPath, text});
}

void CDnImportReader::Error(int line, const CString& text)
{
    // Found by the first pass; the record is skipped by the second.
    if (!m_bFirstPass)
        return;
    if (m_nFileErrors++ >= kNamedPerFile)
        return; // counted with the records that could not be read
    CString msg;
    msg.Format(MatTr(u"Zeile %d: %s"), line, text);
    if (m_bFiling)
        m_lateErrors.push_back({m_strPath, msg});
    else
        Note(msg);
}

void CDnImportReader::Warning(int line, const CString& text)
{
    if (!m_bApply)
        return; // the filing pass says it once
    if (m_nFileWarnings++ >= kNamedPerFile)
        return;
    CString msg;
    msg.Format(MatTr(u"Zeile %d: %s"), line, text);
    Note(msg);
}

std::vector<CString> CDnImportReader::Messages() const
{
    std::vector<CString> texts;
    texts.reserve(m_messages.size());
    for (const Message& m : m_messages)
        texts.push_back(m.text);
    return texts;
}

CString CDnImportReader::CountsText() const
{
    const Counts& c = m_counts;
    const auto n = [](int count, const char16_t* one, const char16_t* many) {
        return CString::Formatted(u"%d %s", count, MatTr(count == 1 ? one : many));
    };
    return CString::Formatted(u"DATANORM %d: ", m_nVersion) + n(c.articles, u"Artikel", u"Artikel") + u", " +
           n(c.prices, u"Preis", u"Preise") + u", " + n(c.texts, u"Text", u"Texte") + u", " +
           n(c.groups, u"Warengruppe", u"Warengruppen") + u", " + n(c.rebates, u"Rabattgruppe", u"Rabattgruppen") +
           u", " + n(c.workTimes, u"Zeitwert", u"Zeitwerte") + u", " + n(c.pictures, u"Bild", u"Bilder") + u", " +
           n(c.skippedChanges, u"Änderungssatz nicht angewandt", u"Änderungssätze nicht angewandt") + u", " +
           n(c.unreadable, u"unlesbarer Satz übersprungen", u"unlesbare Sätze übersprungen");
}

void CDnImportReader::ShowSummary() const
{
    if (m_messages.empty())
        return;
    // A delivery of several files names the file of each message.
    bool severalFiles = false;
    for (const Message& m : m_messages)
        severalFiles = severalFiles || m.path != m_messages.front().path;
    // What was read comes first: the messages below are about what was not.
    CString text = m_bErrors ? MatTr(u"Der DATANORM-Import ist fehlgeschlagen.")
                             : MatTr(u"DATANORM-Import:") + u"\n" + CountsText() + u".";
    for (size_t i = 0; i < m_messages.size() && i < kShownMessages; ++i) {
        text += u"\n";
        if (severalFiles)
            text += PathFileNameOf(m_messages[i].path) + u": ";
        text += m_messages[i].text;
    }
    if (m_messages.size() > kShownMessages)
        text.AppendFormat(MatTr(u"\n... und %d weitere Meldungen."),
                          static_cast<int>(m_messages.size() - kShownMessages));
    MatMessage(text);
}

CMatTable* CDnImportReader::Table(const char16_t* name, int kind, int valuesPerKey, CMatTableBody* parent)
{
    CMatTableBody* t = parent ? parent->FindSubTable(CString(name), false) : m_pSet->FindTopTable(CString(name), false);
    if (!t)
        t = m_pSet->CreateTable(parent, CString(name), kind, valuesPerKey);
    return t && !t->IsTextTable() ? static_cast<CMatTable*>(t) : nullptr;
}

CMatTable* CDnImportReader::LangSub(CMatTable* table, int kind)
{
    CString lang = MatLanguage();
    if (!table || lang.IsEmpty() || lang == u"DEFAULT" || lang == u"DE")
        return table;
    CMatTableBody* sub = table->FindSubTable(lang, false);
    if (!sub) {
        sub = m_pSet->CreateTable(table, lang, kind, 1);
        sub->m_dwFlags |= MTF_STANDARD;
        if (kind == MK_STRUCT) {
            const DWORD def[] = {2, MSF_STRING, MSF_HANDLE};
            static_cast<CMatTable*>(sub)->SetStruct(def);
        }
    }
    return static_cast<CMatTable*>(sub);
}

bool CDnImportReader::OpenTables()
{
    if (m_bTablesOpen)
        return true;
    int st = MmdCreateStandardTables();
    if (st != MMD_OK)
        return false;
    m_pTexts = LangSub(Table(u"DATANORM_T", MK_STRING, 1), MK_STRING);
    m_pExtraTexts = LangSub(Table(u"DATANORM_E", MK_STRING, 1), MK_STRING);
    m_pDimTexts = LangSub(Table(u"DATANORM_D", MK_STRUCT, 1), MK_STRUCT);
    m_pShortTexts = LangSub(Table(u"KurzText", MK_STRING, 1), MK_STRING);
    m_pLongKeys = Table(u"LangText", MK_HANDLE, 1);
    m_pPrices = Table(u"Preis", MK_FLOAT, 2);
    m_pInfo1 = Table(u"ArtikelInfo1", MK_STRUCT, 1);
    m_pInfo2 = Table(u"ArtikelInfo2", MK_STRUCT, 1);
    m_pRebates = Table(u"Rabattgruppen", MK_STRUCT, 1);
    m_pWorkTimes = Table(u"MontageZeit", MK_STRUCT, 1);
    m_pStrings = LangSub(Table(u"StringTable", MK_STRING, 1), MK_STRING);
    m_pGroups = Table(u"HauptWarenGruppen", MK_VOID, 1);
    m_pMatchcodes = Table(u"Matchcode", MK_VOID, 1);
    m_pAlternatives = Table(u"AlternativNr", MK_HANDLE, 1);
    m_pUnits = Table(u"UebersetzungEinheiten", MK_HANDLE, 1);
    m_pTotalTexts = Table(u"GesammtText", MK_STRING, 1);
    m_bTablesOpen = m_pTexts && m_pExtraTexts && m_pDimTexts && m_pShortTexts && m_pLongKeys && m_pPrices && m_pInfo1 &&
                    m_pInfo2 && m_pRebates && m_pWorkTimes && m_pStrings && m_pGroups && m_pMatchcodes &&
                    m_pAlternatives && m_pUnits && m_pTotalTexts;
    if (m_bTablesOpen) {
        for (CMatTableBody* t : m_pGroups->m_subTables)
            if (!t->IsTextTable())
                m_mainGroups.Set(t->GetName().View(), static_cast<CMatTable*>(t));
    }
    return m_bTablesOpen;
}

MMDHANDLE CDnImportReader::Handle(const CString& name)
{
    return m_bApply ? m_pSet->FindOrCreateHandle(name) : 1;
}

MMDHANDLE CDnImportReader::Handle(std::u16string_view name)
{
    return m_bApply ? m_pSet->FindOrCreateHandle(name) : 1;
}

void CDnImportReader::SetText(CMatTable* t, MMDHANDLE key, int index, int field, std::u16string_view text)
{
    if (m_bApply)
        t->SetText(key, index, field, text);
}

void CDnImportReader::SetString(CMatTable* t, MMDHANDLE key, int index, int field, const CString& text)
{
    if (m_bApply)
        t->SetValue(key, index, field, reinterpret_cast<uintptr_t>(text.GetString()));
}

void CDnImportReader::SetWord(CMatTable* t, MMDHANDLE key, int index, int field, DWORD word)
{
    if (m_bApply)
        t->SetValue(key, index, field, word);
}

void CDnImportReader::SetFloat(CMatTable* t, MMDHANDLE key, int index, int field, float value)
{
    DWORD w;
    std::memcpy(&w, &value, 4);
    SetWord(t, key, index, field, w);
}

void CDnImportReader::StoreString(const char16_t* key, const CString& text)
{
    SetString(m_pStrings, Handle(CString(key)), 0, 0, text);
}

MMDHANDLE CDnImportReader::UnitHandle(std::u16string_view code)
{
    if (code.empty() || !m_bApply)
        return 0;
    // Articles after one another mostly name the same unit.
    if (m_nLastUnit && code == m_lastUnitCode)
        return m_nLastUnit;
    MMDHANDLE h = Handle(code);
    uintptr_t text = 0;
    if (m_pUnits->GetValue(h, 0, 0, text) == MMD_OK && text)
        h = static_cast<MMDHANDLE>(text);
    m_lastUnitCode.assign(code);
    m_nLastUnit = h;
    return h;
}

namespace {

uint32_t KeyHash(std::u16string_view key)
{
    uint64_t h = 0xCBF29CE484222325ull; // FNV-1a over the characters
    for (char16_t c : key)
        h = (h ^ c) * 0x100000001B3ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

size_t CDnImportReader::KeyedTables::SlotOf(std::u16string_view key, uint32_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (!s.entry || (s.hash == hash && KeyOf(m_entries[s.entry - 1]) == key))
            return i;
    }
}

CMatTable** CDnImportReader::KeyedTables::Find(std::u16string_view key)
{
    if (m_slots.empty())
        return nullptr;
    const Slot& s = m_slots[SlotOf(key, KeyHash(key))];
    return s.entry ? &m_entries[s.entry - 1].table : nullptr;
}

void CDnImportReader::KeyedTables::Set(std::u16string_view key, CMatTable* table)
{
    if ((m_entries.size() + 1) * 4 > m_slots.size() * 3) {
        // At most three quarters full; the slots are made anew twice as many.
        m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, Slot{});
        const size_t mask = m_slots.size() - 1;
        for (size_t e = 0; e < m_entries.size(); ++e) {
            const uint32_t hash = KeyHash(KeyOf(m_entries[e]));
            size_t i = hash & mask;
            while (m_slots[i].entry)
                i = (i + 1) & mask;
            m_slots[i] = Slot{hash, static_cast<uint32_t>(e + 1)};
        }
    }
    const uint32_t hash = KeyHash(key);
    Slot& s = m_slots[SlotOf(key, hash)];
    if (!s.entry) {
        m_entries.push_back(Entry{static_cast<uint32_t>(m_keys.size()), static_cast<uint32_t>(key.size()), nullptr});
        m_keys += key;
        s = Slot{hash, static_cast<uint32_t>(m_entries.size())};
    }
    m_entries[s.entry - 1].table = table;
}

CMatTable* CDnImportReader::MainGroup(const CString& key)
{
    m_groupName.assign(u"HWG_");
    m_groupName += key.View();
    if (CMatTable** found = m_mainGroups.Find(m_groupName))
        return *found;
    CMatTable* t = Table(CString(m_groupName), MK_STRING, 1, m_pGroups);
    m_mainGroups.Set(m_groupName, t);
    return t;
}

void CDnImportReader::FileArticle(MMDHANDLE article, const CString& mainKey, const CString& groupKey,
                                  const CString& text)
{
    if (!m_bApply || mainKey.IsEmpty())
        return;
    CMatTable* main = MainGroup(mainKey);
    if (!main)
        return;
    if (!groupKey.IsEmpty()) {
        // The goods groups found once: a main group may have many, and they are looked for by name.
        m_groupName.assign(reinterpret_cast<const char16_t*>(&main), sizeof(main) / sizeof(char16_t));
        m_groupName += groupKey.View();
        CMatTable* group = nullptr;
        if (CMatTable** found = m_goodsGroups.Find(m_groupName)) {
            group = *found;
        } else {
            group = Table(CString(u"WG_") + groupKey, MK_VOID, 1, main);
            m_goodsGroups.Set(m_groupName, group);
        }
        if (group)
            group->AddKey(article);
    }
    if (text.IsEmpty())
        main->AddKey(article);
    else
        main->SetValue(article, 0, 0, reinterpret_cast<uintptr_t>(text.GetString()));
    SetWord(m_pInfo2, article, 0, 1, main->m_hName);
}

long long CDnImportReader::ReadPrice(std::u16string_view centsText, int line, bool& read)
{
    Fields f(centsText, line);
    const long long cents = f.Number(centsText.size());
    read = !f.Malformed();
    if (!read)
        Error(line, CString::Formatted(MatTr(u"der Preis \"%s\" ist keine Zahl"), CString(centsText)));
    return cents;
}

void CDnImportReader::FilePrice(MMDHANDLE article, long long cents, int line)
{
    if (cents <= 0)
        return;
    float price = static_cast<float>(static_cast<double>(cents) / 100.0);
    if (std::llround(static_cast<double>(price) * 100.0) != cents) {
        CString msg;
        msg.Format(MatTr(u"Der Preis %s,%02d wird als %.2f gespeichert (die Datei hält Preise mit 7 Stellen)."),
                   CString::Formatted(u"%lld", cents / 100), static_cast<int>(cents % 100), static_cast<double>(price));
        Warning(line, msg);
    }
    SetFloat(m_pPrices, article, 0, 0, price);
    if (m_bApply)
        ++m_counts.prices;
}

bool CDnImportReader::ReadHeader(const CString& line)
{
    if (m_nVersion == 4) {
        CString date = line.Mid(2, 6);
        if (m_bApply && date.GetLength() == 6) {
            char16_t tens = date[4];
            CString century = (tens == u'8' || tens == u'9') ? CString(u"19") : CString(u"20");
            StoreString(u"DATANORM_DATUM", date.Left(4) + century + date.Mid(4, 2));
        }
        CString info = line.Mid(8, 80);
        info.TrimRight();
        StoreString(u"DATANORM_INFO", info);
        CString currency = line.Mid(125, 3);
        currency.TrimRight();
        if (m_bApply) {
            uintptr_t have = 0;
            MMDHANDLE key = Handle(CString(u"WAEHRUNG"));
            CMatText text;
            if (m_pStrings->GetValue(key, 0, 0, have) == MMD_OK)
                text = m_pSet->PoolString(have);
            if ((!text || text.empty()) && !currency.IsEmpty())
                StoreString(u"WAEHRUNG", currency);
            CString now;
            if (m_pStrings->GetValue(key, 0, 0, have) == MMD_OK && m_pSet->PoolString(have))
                now = m_pSet->PoolString(have).String();
            m_bEuro = now == u"EUR";
        }
        return true;
    }
    Fields f(line.View(), 1);
    f.Skip(3);
    CString date = f.Text(8);
    CString currency = f.Trimmed(8);
    CString info1 = f.Text(40), info2 = f.Text(40);
    CString shortName = f.Trimmed(100);
    if (!m_bApply)
        return true;
    if (date.GetLength() == 8)
        StoreString(u"DATANORM_DATUM", date.Mid(6, 2) + date.Mid(4, 2) + date.Left(4));
    StoreString(u"DATANORM_INFO", info1 + u"\r\n" + info2 + u"\r\n");
    if (!shortName.IsEmpty())
        StoreString(u"HERSTELLERKURZEL", shortName);
    uintptr_t have = 0;
    MMDHANDLE key = Handle(CString(u"WAEHRUNG"));
    CMatText text = m_pStrings->GetValue(key, 0, 0, have) == MMD_OK ? m_pSet->PoolString(have) : CMatText();
    if ((!text || text.empty()) && !currency.IsEmpty())
        StoreString(u"WAEHRUNG", currency);
    text = m_pStrings->GetValue(key, 0, 0, have) == MMD_OK ? m_pSet->PoolString(have) : CMatText();
    m_bEuro = text && text == u"EUR";
    return true;
}

bool CDnImportReader::ReadLine(Cursor& at, std::u16string_view& line, bool* ended)
{
    if (!m_file.Line(static_cast<size_t>(at.line), line, ended))
        return false;
    ++at.line;
    return true;
}

bool CDnImportReader::Import(const CString& path, ECodePage codePage)
{
    m_strPath = path;
    m_nFileErrors = 0;
    m_nFileWarnings = 0;
    m_nLastLongKey = 0;
    m_nSkippedChanges = 0;
    auto refuse = [this](const CString& text) {
        Note(text);
        m_bErrors = true;
        m_file.Close();
        return false;
    };
    if (!m_pSet)
        return refuse(MatTr(u"Kein Datensatz geladen."));
    CString problem;
    // One read over the bytes tells the code page the umlauts show, whether the file is UTF-8, and how many
    // records of each kind it holds.
    if (!m_file.Open(path, problem))
        return refuse(problem);
    const CMatLineStream::Survey survey = m_file.FileSurvey();
    // Deliveries come in the DOS code page as well as in Windows': their umlauts tell which.
    const UINT shown = survey.shown;
    const CString& example = survey.example;
    bool dosCharset = codePage == ECodePage::Dos;
    if (codePage == ECodePage::Auto)
        dosCharset = shown == 850;
    else if (shown != 0 && (shown == 850) != dosCharset && !m_bCharsetNamed) {
        m_bCharsetNamed = true;
        const std::string bytes = StringToCodePage(shown, example);
        Note(CString::Formatted(MatTr(u"Die Datei %s ist im %s-Zeichensatz geschrieben (\"%s\"), wird aber wie "
                                      u"gewählt im %s-Zeichensatz gelesen (\"%s\")."),
                                PathFileNameOf(path), CString(shown == 850 ? u"DOS" : u"Windows"), example,
                                CString(dosCharset ? u"DOS" : u"Windows"),
                                CodePageToVisibleString(dosCharset ? 850 : 1252, bytes)));
    }
    // The file is read line by line and never held whole: a delivery of half a million articles would otherwise
    // take more memory as text than the data set takes for its articles.
    if (!m_file.UseCodePage(dosCharset ? ZAN_CP_DOS : 1252, problem))
        return refuse(problem);
    const zanStrUtil::Encoding encoding = m_file.Encoding();
    // Real deliveries carry stray control characters (a BEL in an article text): each becomes a blank, so that
    // the record keeps its text and its fields.
    m_file.ReplaceControlCharacters(true);

    Cursor at;
    std::u16string_view head;
    // Empty lines in front of the header are passed over, as those between records are.
    bool headRead = ReadLine(at, head);
    while (headRead && IsBlank(head))
        headRead = ReadLine(at, head);
    if (!headRead || head.empty() || head[0] != u'V')
        return refuse(m_file.Failed() ? m_file.Problem() : CString::Formatted(MatTr(u"Keine Datanorm Datei! %s"), path));
    if (head.size() > 124 && head[123] == u'0' && head[124] == u'4')
        m_nVersion = 4;
    else if (head.substr(1, 4) == u";050")
        m_nVersion = 5;
    else
        return refuse(CString::Formatted(MatTr(u"Die Datei <%s> ist keine DATANORM-Lieferung der Version 4 oder 5 "
                                               u"(ihre erste Zeile ist kein Vorlaufsatz dieser Versionen, Version 3 "
                                               u"wird nicht gelesen) und wurde nicht geladen."),
                                         path));
    m_body = at;
    const size_t messagesBefore = m_messages.size();
    const CString header(head); // the header line as it reads after the replacement

    // Nothing is written before a readable article record is found: the records up to the first one are only
    // read, and a file without one is read to its end so and refused when nothing of it can be read.
    ResetFileCounts();
    m_nCheckedTo = 0;
    Records(false);
    const bool checkedWhole = m_nCheckedTo == INT_MAX;
    if (m_file.Failed()) {
        m_messages.resize(messagesBefore);
        return refuse(m_file.Problem());
    }
    auto noteControls = [&]() {
        m_nControlChars = m_file.ControlCharacters();
        if (m_nControlChars > 0) {
            m_messages.insert(m_messages.begin() + static_cast<std::ptrdiff_t>(messagesBefore),
                              Message{m_strPath,
                                      CString::Formatted(MatTr(u"Zeile %d: %d Steuerzeichen in Sätzen wurden "
                                                               u"durch Leerzeichen ersetzt (das erste in "
                                                               u"dieser Zeile)."),
                                                         m_file.FirstControlLine(), m_nControlChars)});
        }
    };
    if (checkedWhole) {
        noteControls();
        if ((m_nArticleRecords > 0 && m_nReadableArticles == 0) ||
            (m_nRecords > 0 && static_cast<int>(m_badRecords.size()) >= m_nRecords)) {
            Note(CString::Formatted(
                MatTr(u"Die Datei %s enthält keinen lesbaren Artikelsatz und wurde nicht eingelesen."), path));
            m_bErrors = true;
            m_file.Close();
            return false;
        }
    }
    if (!m_file.Rewind(problem)) {
        m_messages.resize(messagesBefore);
        return refuse(problem);
    }
    if (!m_pSet->CheckWriteProtect(true)) {
        m_messages.resize(messagesBefore);
        return refuse(m_pSet->WriteProtectText());
    }
    if (!OpenTables())
        return refuse(MatTr(u"Die Tabellen des Datensatzes können nicht angelegt werden."));
    struct Bulk
    {
        CMatDatenSatz* set;
        ~Bulk()
        {
            set->SetBulkWriting(false);
            set->ReleaseSpareMemory();
        }
    } bulk{m_pSet};
    m_pSet->SetBulkWriting(m_pSet->m_bLockHeld);
    m_bApply = true;
    // An article line brings its number, and often a text key, unit and groups: room for them at once, up to a
    // bound (a file of many tiny records must not reserve more than its names can fill; beyond it the tables grow).
    static constexpr size_t kReserveAtMost = size_t(1) << 22;
    static constexpr size_t kMuchFrom = 10000; // articles from which the memory to come is told ahead
    auto bounded = [](size_t n) { return std::min(n, kReserveAtMost); };
    const size_t textKeys = survey.textKeys[0] + survey.textKeys[1];
    m_pSet->ReserveNames(m_pSet->NameCount() + bounded(survey.articles) +
                         bounded(std::max(survey.longKeys, textKeys)));
    // Every article has its short text and both information records, and nearly every one a price.
    for (CMatTable* t : {m_pShortTexts, m_pInfo1, m_pInfo2, m_pPrices})
        t->Reserve(bounded(survey.articles));
    m_pLongKeys->Reserve(bounded(survey.longKeys));
    m_pTexts->Reserve(bounded(survey.textKeys[0]));
    m_pExtraTexts->Reserve(bounded(survey.textKeys[1]));
    // A large delivery takes its memory in large pages from its first article where it will fill them anyway (what
    // it leaves of them goes back at its end); its short and long texts have their places in the pool at once. The
    // sizes are estimated low: an article's number and long-text key of some 8 characters (6 bytes more each),
    // its two information records and its price, and its texts as a little less than half of the file's characters.
    if (survey.articles >= kMuchFrom) {
        const size_t names = bounded(survey.articles) + bounded(std::max(survey.longKeys, textKeys));
        const bool wide = encoding == zanStrUtil::Encoding::Utf16LE || encoding == zanStrUtil::Encoding::Utf16BE;
        const uint64_t chars = wide ? m_file.FileSize() / 2 : m_file.FileSize();
        m_pSet->Expect(names * 22, static_cast<size_t>(chars * 2 / 5), bounded(survey.articles) * 76,
                       bounded(survey.articles) + bounded(textKeys));
    }
    ReadHeader(header);
    m_skippedChanges.clear();
    m_skippedKeys.clear();
    m_otherTypes.clear();
    // The notes on single records follow the records that cannot be read, as they are named in the summary.
    const size_t warningsAt = m_messages.size();
    m_lateErrors.clear();
    Records(true);
    if (m_file.Failed()) {
        // Only a read error past the first article gets here: what was filed stays, the import is reported failed.
        m_file.Close();
        Note(m_file.Problem());
        m_bErrors = true;
        return false;
    }
    if (!checkedWhole) {
        m_messages.insert(m_messages.begin() + static_cast<std::ptrdiff_t>(warningsAt), m_lateErrors.begin(),
                          m_lateErrors.end());
        m_lateErrors.clear();
        noteControls();
    }
    m_counts.controlChars += m_nControlChars;
    if (!m_badRecords.empty()) {
        m_counts.unreadable += static_cast<int>(m_badRecords.size());
        Note(CString::Formatted(MatTr(u"%d Sätze konnten nicht gelesen werden und wurden übergangen."),
                                static_cast<int>(m_badRecords.size())));
    }
    if (m_nLastRecordLine > 0 && (m_bLastRecordCut || m_nLastIncomplete == m_nLastRecordLine))
        Note(CString::Formatted(MatTr(u"Zeile %d: der letzte Satz der Datei ist unvollständig: die Datei ist "
                                      u"vermutlich abgeschnitten."),
                                m_nLastRecordLine));
    if (m_nEndRecordLine > 0) {
        // The closing record counts the records; whether it counts the header and itself differs between writers.
        const long long read = m_nRecordLines - 1;
        if (m_nEndRecordCount < read || m_nEndRecordCount > read + 2)
            Note(CString::Formatted(MatTr(u"Zeile %d: der Abschlusssatz nennt %s Sätze, gelesen wurden %s."),
                                    m_nEndRecordLine, CString::Formatted(u"%lld", m_nEndRecordCount),
                                    CString::Formatted(u"%lld", read)));
    }
    if (m_nFileWarnings > kNamedPerFile)
        Note(CString::Formatted(MatTr(u"%d weitere Hinweise zu einzelnen Sätzen wurden nur gezählt."),
                                m_nFileWarnings - kNamedPerFile));
    if (m_nSkippedChanges > 0) {
        CString names;
        for (size_t i = 0; i < m_skippedChanges.size(); ++i)
            names += (i ? CString(u", ") : CString()) + m_skippedChanges[i];
        if (m_skippedKeys.size() > m_skippedChanges.size())
            names += u", ...";
        // What stays as it was: the articles (article and price records) and the texts of those keys.
        std::set<std::u16string> articleKeys;
        int texts = 0;
        for (const std::u16string& key : m_skippedKeys) {
            if (key[0] == u'A' || key[0] == u'B' || key[0] == u'P')
                articleKeys.insert(key.substr(2));
            else if (key[0] == u'T')
                ++texts;
        }
        const int articles = static_cast<int>(articleKeys.size());
        Note(CString::Formatted(MatTr(u"%d Änderungs- oder Löschsätze (Kennzeichen A oder L) wurden nicht "
                                      u"übernommen, für %d Artikel und %d Texte: %s"),
                                m_nSkippedChanges, articles, texts, names));
    }
    // A text a dimension record links to stands in the same file (before or after it): a link to one that is not
    // there shows nothing at its article, and is named.
    if (!m_dimLinks.empty()) {
        int missing = 0;
        CString named;
        for (const auto& [at, link] : m_dimLinks) {
            const int line = at.first;
            const MMDHANDLE key = m_pSet->FindHandle(link.key);
            uintptr_t text = 0;
            const bool found = key != 0 && ((m_pTexts && m_pTexts->GetValue(key, 0, 0, text) == MMD_OK && text != 0) ||
                                            (m_pExtraTexts && m_pExtraTexts->GetValue(key, 0, 0, text) == MMD_OK &&
                                             text != 0));
            if (found)
                continue;
            if (++missing <= 5)
                named += (named.IsEmpty() ? CString() : CString(u", ")) +
                         CString::Formatted(MatTr(u"Zeile %d (Artikel %s, Text %s)"), line, link.article, link.key);
        }
        if (missing > 0) {
            m_counts.unlinked += missing;
            Note(CString::Formatted(MatTr(u"%d Maßtextsätze verweisen auf einen Text, den die Datei nicht enthält: "
                                          u"%s%s"),
                                    missing, named, CString(missing > 5 ? u", ..." : u"")));
        }
    }
    if (!m_otherTypes.empty()) {
        CString types;
        for (const auto& [type, n] : m_otherTypes) {
            types += (types.IsEmpty() ? CString() : CString(u", ")) + CString::Formatted(u"%d %c", n, type);
            m_counts.otherTypes[type] += n;
        }
        Note(CString::Formatted(MatTr(u"Sätze anderer Satzarten wurden nicht übernommen: %s"), types));
    }
    // Articles filed under a main group without a text take their catalogue page (where no article has one, there
    // is nothing to look up).
    const bool pages = m_pInfo2->AnyInFirstRecords(5);
    for (CMatTableBody* g : m_pGroups->m_subTables) {
        if (!pages)
            break;
        if (g->IsTextTable() || !MatKindIsText(g->m_nKind))
            continue;
        auto* group = static_cast<CMatTable*>(g);
        constexpr size_t kAhead = 16; // the index slots of the articles a few steps on are read meanwhile
        for (size_t i = 0; i < group->PairCount(); ++i) {
            if (i + kAhead < group->PairCount())
                m_pInfo2->Prefetch(group->At(i + kAhead)->key);
            const CMatTable::CValHolder* h = group->At(i);
            CMatText text = m_pSet->PoolString(h->value);
            if (text && !text.empty())
                continue;
            uintptr_t page = 0;
            if (m_pInfo2->GetValue(h->key, 0, 5, page) == MMD_OK && m_pSet->PoolString(page)) {
                const std::u16string copy = m_pSet->PoolString(page).str();
                group->SetValue(h->key, 0, 0, reinterpret_cast<uintptr_t>(copy.c_str()));
            }
        }
    }
    if (encoding != zanStrUtil::Encoding::Cp1252 && encoding != zanStrUtil::Encoding::Cp850)
        m_pSet->m_bMMD3 = true;
    m_file.Close();
    return true;
}

void CDnImportReader::CountLine(int lineNo, std::u16string_view line, bool ended)
{
    // The first pass counts every record line, those read together with the record before them too, and keeps the
    // last one to tell whether the file ends in a cut record.
    if (!m_bFirstPass)
        return;
    ++m_nRecordLines;
    m_nLastRecordLine = lineNo;
    m_bLastRecordCut = !ended && !line.empty() && line.back() != u';';
}

void CDnImportReader::ResetFileCounts()
{
    m_badRecords.clear();
    m_nRecords = 0;
    m_nRecordLines = 0;
    m_nArticleRecords = 0;
    m_nReadableArticles = 0;
    m_nLongKeys = 0;
    m_nTextKeys[0] = m_nTextKeys[1] = 0;
    m_nLastRecordLine = 0;
    m_bLastRecordCut = false;
    m_nLastIncomplete = 0;
    m_nEndRecordLine = 0;
    m_nEndRecordCount = -1;
    m_dimLinks.clear();
}

void CDnImportReader::Dispatch(char16_t t, Fields& f, Cursor& at, std::u16string_view line)
{
    switch (t) {
    case u'A':
        RecordA(f);
        break;
    case u'B':
        RecordB(f);
        break;
    case u'T':
        RecordT(f, at, false);
        break;
    case u'E':
        if (m_nVersion == 5 && IsClosingRecord(line))
            RecordEnd(f);
        else
            RecordT(f, at, m_nVersion == 4);
        break;
    case u'D':
        RecordD(f, at);
        break;
    case u'S':
        RecordS(f);
        break;
    case u'R':
        RecordR(f);
        break;
    case u'C':
        RecordC(f);
        break;
    case u'G':
        RecordG(f);
        break;
    default:
        break;
    }
}

void CDnImportReader::Records(bool file)
{
    // Without filing, the records are read up to the first readable article record (m_nCheckedTo then names its
    // line) or to the end (INT_MAX). Filing, each record past those is read first without filing, to find whether
    // it can be read, and then filed; the ones before are filed as that first reading found them.
    m_bFiling = file;
    m_bApply = false;
    m_nAheadLine = 0; // the lines of another pass or file
    m_strLastMainGroup.Empty();
    size_t nextBad = 0;
    Cursor at = m_body;
    std::u16string_view line;
    bool ended = true;
    while (ReadLine(at, line, &ended)) {
        // The lines before this one are read for the last time.
        m_file.Release(static_cast<size_t>(at.line - 1));
        if (m_file.Overlong(static_cast<size_t>(at.line - 1))) {
            // Longer than any record: named like a record that cannot be read, its text was never kept.
            if (at.line > m_nCheckedTo) {
                ++m_nRecords;
                m_bFirstPass = true;
                CountLine(at.line, line, ended);
                Error(at.line, CString::Formatted(MatTr(u"die Zeile ist länger als %d Zeichen, Satz übergangen"),
                                                  static_cast<int>(CMatLineStream::kMaxLineChars)));
                m_bFirstPass = false;
                m_badRecords.push_back(at.line);
            }
            continue;
        }
        // Empty lines between records are passed over; Ctrl-Z or a zero character ends the file.
        if (line.empty() || IsBlank(line))
            continue;
        if (line[0] == 0 || line[0] == 26)
            break;
        const int lineNo = at.line;
        // Whether this reading is the first of the record: it counts the record and names it when it cannot be read.
        const bool first = lineNo > m_nCheckedTo;
        if (first)
            ++m_nRecords;
        Fields f(line, lineNo);
        CString type = f.Text(1);
        const char16_t t = type.IsEmpty() ? u' ' : type[0];
        if (!((t >= u'A' && t <= u'Z') || (t >= u'a' && t <= u'z'))) {
            // Not a record at all (a line of stray bytes): named like a record that cannot be read.
            if (first) {
                m_bFirstPass = true;
                CountLine(lineNo, line, ended);
                Error(lineNo, MatTr(u"die Zeile beginnt mit keiner Satzart"));
                m_bFirstPass = false;
                m_badRecords.push_back(lineNo);
            }
            continue;
        }
        const bool noMode = m_nVersion == 5 && (t == u'E' || t == u'S' || t == u'R');
        const char16_t mode = noMode ? u'N' : f.Char();
        const bool taken = std::u16string_view(u"ABCDEGRST").find(t) != std::u16string_view::npos;
        if (first) {
            m_bFirstPass = true;
            CountLine(lineNo, line, ended);
            m_bFirstPass = false;
            if (t == u'A' && (mode == u'N' || mode == 0 || mode == u' '))
                ++m_nArticleRecords;
        }
        if (!taken) {
            // Record types the import does not take (price records "P", scale prices "Z", ...) are counted.
            if (file)
                ++m_otherTypes[t];
            continue;
        }
        if (mode != u'N' && mode != 0 && mode != u' ') {
            if (file && (mode == u'A' || mode == u'L')) {
                ++m_counts.skippedChanges;
                Fields key(line, lineNo);
                key.Skip(2);
                // A text comes in many lines of one key, an article in several records: each key is named once.
                const CString name = CString::Formatted(u"%c %s", t, key.Trimmed(40));
                if (m_skippedKeys.insert(name.str()).second && m_skippedChanges.size() < kChangesNamed)
                    m_skippedChanges.push_back(name);
                ++m_nSkippedChanges;
            } else if (file && mode != u'A' && mode != u'L') {
                m_bApply = true;
                Warning(lineNo, CString::Formatted(MatTr(u"unbekanntes Satzkennzeichen %c, Satz übergangen"), mode));
                m_bApply = false;
            }
            continue;
        }
        bool bad = false;
        if (first) {
            // Read without filing: the lines it takes are counted, what cannot be read is named. Articles, their
            // additions and texts check every field before they file one, and so are filed in the same reading.
            const bool atOnce = file && (t == u'A' || t == u'B' || t == u'T' || t == u'E');
            Cursor next = at;
            m_bFirstPass = true;
            m_bApply = atOnce;
            const int errorsBefore = m_nFileErrors;
            Dispatch(t, f, next, line);
            if (f.Malformed())
                Error(lineNo,
                      CString::Formatted(MatTr(u"ein Zahlenfeld des Satzes %c enthält andere Zeichen als Ziffern"), t));
            m_bFirstPass = false;
            m_bApply = false;
            bad = m_nFileErrors > errorsBefore;
            if (bad)
                m_badRecords.push_back(lineNo);
            else if (t == u'A')
                ++m_nReadableArticles;
            if (bad || !file || atOnce) {
                at = next;
                if (!file && !bad && t == u'A') {
                    m_nCheckedTo = at.line;
                    return;
                }
                continue;
            }
        } else {
            while (nextBad < m_badRecords.size() && m_badRecords[nextBad] < lineNo)
                ++nextBad;
            bad = nextBad < m_badRecords.size() && m_badRecords[nextBad] == lineNo;
        }
        // Filing reads the record again from its start; one that cannot be read only passes over the same lines.
        // The record's first line is still where it was: the lines read on stay until the next record.
        m_file.Line(static_cast<size_t>(lineNo - 1), line);
        Fields again(line, lineNo);
        again.Skip(noMode ? 1 : 2);
        m_bApply = !bad;
        Dispatch(t, again, at, line);
        m_bApply = false;
    }
    if (!file)
        m_nCheckedTo = INT_MAX;
}

void CDnImportReader::RecordA(Fields& f)
{
    // Every field is read first and checked, so that a record that cannot be read files nothing; then the record
    // is filed, cell by cell in the order of its fields.
    const bool v4 = m_nVersion == 4;
    const int needed = v4 ? 10 : 9;
    const std::u16string_view number = f.TrimmedView(15);
    struct
    {
        long long textMode = 0, unit = 0, priceUnit = 0, pack = 0, ean13 = 0, cost = 0;
        std::u16string_view line1, line2, unitCode, price, rebate, mainGroup, group, match, alternative, ean, link,
            page, longKey;
    } a;
    if (v4) {
        a.textMode = f.Number(2);
        a.line1 = f.TextView(128);
        a.line2 = f.TextView(128);
        a.unit = f.Number(1);
        a.priceUnit = f.Number(4);
        a.unitCode = f.TrimmedView(32);
        a.price = f.TextView(kWholeField);
        a.rebate = f.TrimmedView(32);
        a.mainGroup = f.TrimmedView(13);
        if (a.mainGroup.empty())
            a.mainGroup = a.rebate;
        a.longKey = f.TrimmedView(32);
    } else {
        a.line1 = f.TextView(128);
        a.line2 = f.TextView(128);
        a.unitCode = f.TrimmedView(4);
        a.unit = f.Number(1);
        a.priceUnit = f.Number(6);
        a.price = f.TextView(kWholeField);
        a.rebate = f.TrimmedView(4);
        a.mainGroup = f.TrimmedView(3);
        a.group = f.TrimmedView(23);
        a.match = f.TrimmedView(15);
        f.Skip();
        a.alternative = f.TrimmedView(40);
        f.Skip(3);
        a.ean = f.TrimmedView(15);
        a.link = f.TrimmedView(15);
        a.pack = f.Number(5);
        a.page = f.TrimmedView(31);
        a.ean13 = f.Number(13);
        a.longKey = f.TrimmedView(32);
        a.cost = f.Number(2);
    }
    // The fields are read in the one scan that cuts them; a record with too few is named as such and nothing else.
    if (!f.HasFields(needed)) {
        f.ClearMalformed();
        m_nLastIncomplete = f.Line();
        Error(f.Line(), CString::Formatted(MatTr(u"Artikelsatz unvollständig (%d von %d Feldern)"), f.Count(), needed));
        return;
    }
    if (number.empty()) {
        f.ClearMalformed();
        Error(f.Line(), MatTr(u"Artikelsatz ohne Artikelnummer"));
        return;
    }
    // A price wider than its field (8 digits in version 4, 10 in version 5) is no price the field can hold: read
    // up to the field's width it would be a tenth or less of itself, so the article is named and not filed.
    const size_t priceWidth = v4 ? 8 : 10;
    std::u16string_view priceDigits = a.price;
    while (!priceDigits.empty() && (priceDigits.front() == u' ' || priceDigits.front() == u'\t'))
        priceDigits.remove_prefix(1);
    if (priceDigits.size() > priceWidth) {
        f.ClearMalformed();
        Error(f.Line(), CString::Formatted(MatTr(u"der Preis \"%s\" des Artikels %s hat mehr Stellen, als sein Feld "
                                                 u"fasst (%d); der Artikel wurde nicht übernommen"),
                                           CString(priceDigits), CString(number), static_cast<int>(priceWidth)));
        m_strLastMainGroup = CString(a.mainGroup);
        return;
    }
    bool priceRead = false;
    const long long cents = ReadPrice(a.price, f.Line(), priceRead);
    if (f.Malformed()) {
        Error(f.Line(), CString::Formatted(MatTr(u"ein Zahlenfeld des Satzes %c enthält andere Zeichen als Ziffern"),
                                           u'A'));
        f.ClearMalformed(); // named here already
        priceRead = false;
    }
    m_strLastMainGroup = CString(a.mainGroup);
    if (!priceRead)
        return;
    if (m_bFirstPass && !a.longKey.empty())
        ++m_nLongKeys;
    if (!m_bApply)
        return;

    const MMDHANDLE article = AheadHandle(m_aheadNumber, f.Line(), number);
    // The words of the article's information records are written in place; each record is made where its first
    // cell used to be written.
    Words info1{this, m_pInfo1, article}, info2{this, m_pInfo2, article};
    if (v4)
        info2.Put(6, static_cast<DWORD>(a.textMode));
    if (a.line2.empty()) {
        SetText(m_pShortTexts, article, 0, 0, a.line1);
    } else {
        m_scratch.assign(a.line1);
        m_scratch += u"\r\n";
        m_scratch += a.line2;
        SetText(m_pShortTexts, article, 0, 0, m_scratch);
    }
    if (v4) {
        info1.Put(0, static_cast<DWORD>(a.unit));
        const long long code = a.priceUnit;
        info1.Put(1, code == 1 ? 10 : code == 2 ? 100 : code == 3 ? 1000 : 1);
        info1.Put(2, UnitHandle(a.unitCode));
        FilePrice(article, cents, f.Line());
        info1.Put(3, a.rebate.empty() ? 0 : Handle(a.rebate));
        FileArticle(article, m_strLastMainGroup, CString(), CString());
        if (!a.longKey.empty()) {
            const MMDHANDLE key = AheadHandle(m_aheadLongKey, f.Line(), a.longKey);
            m_lastLongKey.assign(a.longKey);
            m_nLastLongKey = key;
            m_pTexts->Prefetch(key); // its text record comes next
            SetWord(m_pLongKeys, article, 0, 0, key);
        }
    } else {
        info1.Put(2, UnitHandle(a.unitCode));
        info1.Put(0, static_cast<DWORD>(a.unit));
        info1.Put(1, static_cast<DWORD>(a.priceUnit));
        FilePrice(article, cents, f.Line());
        info1.Put(3, a.rebate.empty() ? 0 : Handle(a.rebate));
        if (!a.match.empty()) {
            MMDHANDLE h = Handle(a.match);
            info2.Put(0, h);
            info1.Put(6, h);
            m_pMatchcodes->AddKey(h);
        }
        if (!a.alternative.empty())
            SetWord(m_pAlternatives, Handle(a.alternative), 0, 0, article);
        if (!a.ean.empty())
            SetText(m_pInfo2, article, 0, 2, a.ean);
        if (!a.link.empty())
            info2.Put(3, Handle(a.link));
        info1.Put(5, static_cast<DWORD>(a.pack <= 0 ? 1 : a.pack));
        const CString page(a.page);
        if (!a.page.empty())
            SetText(m_pInfo2, article, 0, 5, a.page);
        FileArticle(article, m_strLastMainGroup, CString(a.group), page);
        // The goods group is kept with the article as well, as a version-4 "B" record keeps it.
        if (!a.group.empty())
            info2.Put(4, Handle(a.group));
        info2.Put(6, static_cast<DWORD>(a.ean13));
        if (!a.longKey.empty()) {
            const MMDHANDLE key = AheadHandle(m_aheadLongKey, f.Line(), a.longKey);
            m_lastLongKey.assign(a.longKey);
            m_nLastLongKey = key;
            m_pTexts->Prefetch(key); // its text records come next
            SetWord(m_pLongKeys, article, 0, 0, key);
        }
        info1.Put(4, static_cast<DWORD>(a.cost));
    }
    m_pTotalTexts->RemoveKey(article);
    ++m_counts.articles;
    PrefetchNext(f.Line());
}

void CDnImportReader::Words::Put(int field, DWORD word)
{
    if (!record && !refused) {
        record = table->FirstRecord(key);
        refused = !record;
    }
    if (record && field < table->FieldCount() && table->FieldKind(field) != MSF_STRING)
        record[field] = word;
    else
        reader->SetWord(table, key, 0, field, word); // a table of another shape: as any cell is written
}

void CDnImportReader::PrefetchNext(int line)
{
    // A delivery is mostly an article record and its text records, over and over. The text key named last and the
    // next article's names and cells are read from far memory while the records between are filed: the cells of a
    // new article take the next handle unless those records name something new.
    const MMDHANDLE next = m_pSet->NextHandle();
    for (const CMatTable* t : {m_pInfo1, m_pInfo2, m_pShortTexts, m_pPrices, m_pLongKeys})
        t->Prefetch(next);
    // The fields are taken in order: rest is what follows the field taken last, at its n-th ";" from there.
    auto field = [](std::u16string_view& rest, int n) {
        for (int i = 0; i < n; ++i) {
            const size_t semi = MatFindChar(rest.data(), rest.size(), u';');
            if (semi == rest.size()) {
                rest = std::u16string_view();
                return std::u16string_view();
            }
            rest.remove_prefix(semi + 1);
        }
        std::u16string_view l = rest.substr(0, MatFindChar(rest.data(), rest.size(), u';'));
        while (!l.empty() && l.front() == u' ')
            l.remove_prefix(1);
        while (!l.empty() && l.back() == u' ')
            l.remove_suffix(1);
        return l;
    };
    std::u16string_view ahead;
    for (size_t i = static_cast<size_t>(line); i < static_cast<size_t>(line) + 4 && m_file.Line(i, ahead); ++i) {
        if (ahead.empty() || ahead[0] != u'A')
            continue;
        std::u16string_view rest = ahead;
        const std::u16string_view number = field(rest, 2);
        const std::u16string_view longKey = field(rest, m_nVersion == 4 ? 10 : 21);
        m_nAheadLine = static_cast<int>(i) + 1;
        m_aheadNumber = {number.data(), number.size(), number.empty() ? 0 : m_pSet->PrefetchName(number)};
        m_aheadLongKey = {longKey.data(), longKey.size(), longKey.empty() ? 0 : m_pSet->PrefetchName(longKey)};
        break;
    }
}

MMDHANDLE CDnImportReader::AheadHandle(const AheadName& ahead, int line, std::u16string_view name)
{
    // The same characters of the same line: the view a record's fields give for a name is where the look ahead
    // found it, unless the field was cut or trimmed otherwise.
    if (m_bApply && line == m_nAheadLine && name.data() == ahead.at && name.size() == ahead.length && !name.empty())
        return m_pSet->FindOrCreateHandle(name, ahead.hash);
    return Handle(name);
}

void CDnImportReader::RecordB(Fields& f)
{
    // Every field is read first, so that the first pass finds a malformed one whether the article is known yet
    // or not.
    CString number = f.Trimmed(132);
    CString match = f.Trimmed(132);
    CString alternative = f.Trimmed(140);
    CString page = f.Trimmed(8);
    f.Skip();
    f.Number(3);
    f.Number(6);
    CString ean = f.Trimmed(15);
    CString picture = f.Trimmed(32);
    CString group = f.Trimmed(10);
    long long cost = f.Number(2);
    long long pack = f.Number(5);
    if (!m_bApply || f.Malformed())
        return;
    MMDHANDLE article = m_pSet->FindHandle(number);
    if (!article) {
        // The article's own record must come first; a lone "B" record names nothing to complete.
        Warning(f.Line(), CString::Formatted(MatTr(u"Zusatzsatz zu unbekanntem Artikel %s übergangen"), number));
        return;
    }
    if (!match.IsEmpty()) {
        MMDHANDLE h = Handle(match);
        SetWord(m_pInfo2, article, 0, 0, h);
        SetWord(m_pInfo1, article, 0, 6, h);
        m_pMatchcodes->AddKey(h);
    }
    if (!alternative.IsEmpty()) {
        MMDHANDLE h = Handle(alternative);
        SetWord(m_pAlternatives, h, 0, 0, article);
        SetWord(m_pAlternatives, article, 0, 0, h);
    }
    if (!page.IsEmpty())
        SetString(m_pInfo2, article, 0, 5, page);
    if (!ean.IsEmpty())
        SetString(m_pInfo2, article, 0, 2, ean);
    if (picture.GetLength() >= 4 && picture.Right(4).CompareNoCase(CString(u".TIF")) == 0)
        picture = picture.Left(picture.GetLength() - 4);
    if (!picture.IsEmpty())
        SetWord(m_pInfo2, article, 0, 3, Handle(picture));
    if (!group.IsEmpty()) {
        FileArticle(article, m_strLastMainGroup, group, CString());
        SetWord(m_pInfo2, article, 0, 4, Handle(group));
    }
    if (cost > 0)
        SetWord(m_pInfo1, article, 0, 4, static_cast<DWORD>(cost));
    SetWord(m_pInfo1, article, 0, 5, static_cast<DWORD>(pack <= 0 ? 1 : pack));
}

void CDnImportReader::RecordT(Fields& first, Cursor& next, bool extra)
{
    const bool v4 = m_nVersion == 4;
    const int needed = v4 ? 7 : 6;
    if (first.Count() < needed) {
        m_nLastIncomplete = first.Line();
        Error(first.Line(),
              CString::Formatted(MatTr(u"Textsatz unvollständig (%d von %d Feldern)"), first.Count(), needed));
        return;
    }
    Fields probe = first;
    // The first line stays where it is while the lines after it are read.
    const std::u16string_view key = probe.TrimmedView(v4 ? 32 : 15);
    if (key.empty()) {
        Error(first.Line(), MatTr(u"Textsatz ohne Textschlüssel"));
        return;
    }
    std::u16string& text = m_scratch;
    text.clear();
    bool failed = false;
    Fields f = first.Restart();
    const char16_t type = first.Type();
    // The lines of consecutive records of one key are joined.
    for (;;) {
        f.Skip(2);
        f.Skip();
        if (v4) {
            f.Skip();
            f.Number(2);
            f.Skip();
            text += f.TextView(128);
            text += u"\r\n";
            if (!f.AtEnd()) {
                long long second = f.Number(2);
                if (second > 0) {
                    f.Skip();
                    text += f.TextView(128);
                    text += u"\r\n";
                }
            }
        } else {
            char16_t flag = f.Char();
            f.Number(2);
            text += f.TextView(flag == u'0' ? 70 : 128);
            text += u"\r\n";
        }
        if (f.Malformed()) {
            Error(f.Line(), MatTr(u"die Zeilennummer eines Textsatzes enthält andere Zeichen als Ziffern"));
            failed = true;
        }
        Cursor ahead = next;
        std::u16string_view line;
        bool found = false, ended = true;
        while (ReadLine(ahead, line, &ended)) {
            if (!IsBlank(line)) {
                found = true;
                break;
            }
        }
        if (!found || line[0] != type)
            break;
        Fields nf(line, ahead.line);
        nf.Skip();
        char16_t mode = nf.Char();
        if ((mode != u'N' && mode != 0) || nf.TrimmedView(v4 ? 32 : 15) != key || nf.Count() < needed)
            break;
        next = ahead;
        CountLine(ahead.line, line, ended);
        f = Fields(line, ahead.line);
    }
    text.resize(AfxTrimRight(text).size());
    m_nTextKeys[extra ? 1 : 0] += m_bFirstPass ? 1 : 0;
    if (m_bApply && !failed) {
        // Mostly the texts of the long-text key the article before named.
        const MMDHANDLE h = m_nLastLongKey && key == m_lastLongKey ? m_nLastLongKey : Handle(key);
        SetText(extra ? m_pExtraTexts : m_pTexts, h, 0, 0, text);
        ++m_counts.texts;
    }
}

void CDnImportReader::RecordD(Fields& first, Cursor& next)
{
    const bool v4 = m_nVersion == 4;
    Fields probe = first;
    CString number = probe.Trimmed(15);
    if (number.IsEmpty()) {
        Error(first.Line(), MatTr(u"Dimensionssatz ohne Artikelnummer"));
        return;
    }
    struct Group
    {
        int line;
        char16_t kind;
        CString key;
        CString text;
    };
    std::vector<Group> groups;
    Fields f = first.Restart();
    for (;;) {
        f.Skip(2);
        f.Trimmed(15);
        while (!f.AtEnd()) {
            Group g;
            g.line = static_cast<int>(f.Number(2));
            g.kind = f.Char();
            if (g.kind == 0)
                break;
            // Version 4 gives the key before the text, version 5 behind it ("D;N;ART;01;T;;TEXTKEY;").
            if (v4) {
                g.key = f.Trimmed(8);
                g.text = f.Text(64);
            } else {
                g.text = f.Text(64);
                g.key = f.Trimmed(15);
            }
            groups.push_back(g);
        }
        if (f.Malformed())
            Error(f.Line(), MatTr(u"die Zeilennummer eines Dimensionssatzes enthält andere Zeichen als Ziffern"));
        Cursor ahead = next;
        std::u16string_view line;
        bool ended = true;
        if (!ReadLine(ahead, line, &ended) || line.empty() || line[0] != u'D')
            break;
        Fields nf(line, ahead.line);
        nf.Skip(2);
        if (nf.Trimmed(15) != number)
            break;
        next = ahead;
        CountLine(ahead.line, line, ended);
        f = Fields(line, ahead.line);
    }
    if (!m_bApply)
        return;
    MMDHANDLE article = Handle(number);
    int record = 0;
    if (!groups.empty())
        ++m_counts.dimensions;
    for (size_t i = 0; i < groups.size();) {
        const Group& g = groups[i];
        if ((g.kind == u'T' || g.kind == u'E') && !g.key.IsEmpty())
            m_dimLinks[{first.Line(), i}] = DimLink{number, g.key};
        if (g.kind == u'T') {
            SetWord(m_pDimTexts, article, record++, 1, g.key.IsEmpty() ? 0 : Handle(g.key));
            ++i;
            continue;
        }
        CString joined = g.text;
        size_t j = i + 1;
        while (j < groups.size() && groups[j].kind == g.kind && groups[j].line > groups[j - 1].line) {
            joined += (g.kind == u'E' ? CString() : CString(u"\r\n")) + groups[j].text;
            ++j;
        }
        SetString(m_pDimTexts, article, record, 0, joined);
        if (g.kind == u'E' && !g.key.IsEmpty())
            SetWord(m_pDimTexts, article, record, 1, Handle(g.key));
        ++record;
        i = j;
    }
}

void CDnImportReader::RecordEnd(Fields& f)
{
    // "E;<number of records>;<creator>;" (the type read, no mode): checked against the records read when the file
    // is done.
    if (m_bFirstPass) {
        m_nEndRecordLine = f.Line();
        m_nEndRecordCount = f.Number(12);
    }
}

void CDnImportReader::RecordS(Fields& f)
{
    CString mainKey = f.Trimmed(15);
    CString mainText, groupKey, groupText;
    if (m_nVersion == 4) {
        mainText = f.Text(40);
        groupKey = f.Trimmed(15);
        groupText = f.Text(40);
    } else {
        groupKey = f.Trimmed(15);
        (groupKey.IsEmpty() ? mainText : groupText) = f.Text(40);
    }
    if (mainKey.IsEmpty()) {
        Error(f.Line(), MatTr(u"Warengruppensatz ohne Hauptwarengruppe"));
        return;
    }
    if (!m_bApply)
        return;
    CMatTable* main = MainGroup(mainKey);
    // A record that names both groups keeps both texts.
    if (!mainText.IsEmpty())
        SetString(m_pStrings, Handle(CString(u"HWG_") + mainKey), 0, 0, mainText);
    if (!groupKey.IsEmpty() && main) {
        Table(CString(u"WG_") + groupKey, MK_VOID, 1, main);
        if (!groupText.IsEmpty())
            SetString(m_pStrings, Handle(CString(u"WG_") + groupKey), 0, 0, groupText);
    }
    ++m_counts.groups;
}

void CDnImportReader::RecordR(Fields& f)
{
    CString group = f.Trimmed(15);
    long long kind = f.Number(1);
    long long amount = f.Number(4);
    CString description = f.Text(120);
    if (group.IsEmpty()) {
        Error(f.Line(), MatTr(u"Rabattsatz ohne Rabattgruppe"));
        return;
    }
    if (!m_bApply)
        return;
    MMDHANDLE key = Handle(group);
    SetWord(m_pRebates, key, 0, 0, static_cast<DWORD>(kind));
    float value = kind == 1 ? static_cast<float>(1.0 - static_cast<double>(amount) / 10000.0)
                            : static_cast<float>(static_cast<double>(amount) / 1000.0);
    SetFloat(m_pRebates, key, 0, 1, value);
    if (!description.IsEmpty())
        SetString(m_pRebates, key, 0, 2, description);
    ++m_counts.rebates;
}

void CDnImportReader::RecordC(Fields& f)
{
    CString id = f.Trimmed(10);
    CString number = f.Trimmed(20);
    long long two = f.Number(1);
    long long unit = f.Number(1);
    long long time = f.Number(8);
    CString work = m_nVersion == 5 ? f.Trimmed(40) : CString();
    bool known = m_nVersion == 4 ? id == u"ARBEIT-1" : (id == u"ARBS" || id == u"ARBA");
    if (!known || two != 2 || number.IsEmpty())
        return;
    if (!m_bApply)
        return;
    double minutes = unit == 1 ? time / 10.0 * 0.6 : unit == 3 ? time / 1000.0 * 60.0 : time / 10.0;
    MMDHANDLE article = Handle(number);
    SetFloat(m_pWorkTimes, article, 0, 0, static_cast<float>(minutes));
    SetWord(m_pWorkTimes, article, 0, 1, work.IsEmpty() ? 0 : Handle(work));
    ++m_counts.workTimes;
}

void CDnImportReader::RecordG(Fields& f)
{
    CString key = f.Trimmed(260);
    f.Number(2);
    CString kind = f.Trimmed(80);
    if (kind.IsEmpty())
        kind = u"1A";
    CString file = f.Trimmed(80);
    CString ext = f.Trimmed(80);
    CString label = f.Trimmed(80);
    if (key.IsEmpty() || !m_bApply)
        return;
    if (!ext.IsEmpty() && file.Right(ext.GetLength() + 1).CompareNoCase(CString(u".") + ext) != 0)
        file += CString(u".") + ext;
    CString name = CString(u"GRAFIK") + kind;
    CMatTableBody* t = m_pSet->FindTopTable(name, false);
    if (!t) {
        t = m_pSet->CreateTable(nullptr, name, MK_STRUCT, 1);
        auto* table = static_cast<CMatTable*>(t);
        const DWORD def[] = {2, MSF_STRING, MSF_STRING};
        table->SetStruct(def);
        table->m_dwFlags |= MTF_STANDARD;
        table->m_strComment = u"[0] Dateiname\r\n[1] Kurzbezeichnung";
    }
    if (t->IsTextTable() || t->m_nKind != MK_STRUCT)
        return;
    auto* table = static_cast<CMatTable*>(t);
    MMDHANDLE h = Handle(key);
    SetString(table, h, 0, 0, file);
    SetString(table, h, 0, 1, label);
    ++m_counts.pictures;
}

bool CDnImportReader::ImportDelivery(const CString& path, ECodePage codePage)
{
    bool ok = true;
    if (path.GetLength() >= 3) {
        // The product groups and the discounts come before the articles that name them.
        for (const char16_t* ext : {u"WRG", u"RAB"}) {
            CString companion = path.Left(path.GetLength() - 3) + ext;
            CString found = PathExistsNoCase(companion);
            if (!found.IsEmpty() && found.CompareNoCase(path) != 0)
                ok = Import(found, codePage) && ok;
        }
    }
    ok = Import(path, codePage) && ok;
    return ok && !m_bErrors;
}

CString MatDatanormNothingFiled(const CString& file, const CDnImportReader::Counts& counts)
{
    CString text = CString::Formatted(MatTr(u"Die DATANORM-Datei '%s' enthält keinen Artikel, der abgelegt werden "
                                            u"kann: es wurde kein Datensatz angelegt oder geändert."),
                                      file);
    if (counts.skippedChanges > 0)
        text += u"\n" + CString::Formatted(MatTr(u"Ihre %d Änderungs- oder Löschsätze (Kennzeichen A oder L) werden "
                                                 u"nicht übernommen; einen Datensatz legt eine Lieferung mit neuen "
                                                 u"Artikeln (Kennzeichen N) an."),
                                           counts.skippedChanges);
    return text;
}

int MmdImportDatanorm(MMDHANDLE dataSet, LPCTSTR pathText, int options)
{
    return MmdImportDatanormCounted(dataSet, pathText, options, nullptr);
}

int MmdImportDatanormCounted(MMDHANDLE dataSet, LPCTSTR pathText, int options, CDnImportReader::Counts* counts)
{
    if (counts != nullptr)
        *counts = CDnImportReader::Counts();
    CMatDatenSatz* set = CMatLibrary::Instance().SelectDataSetOfHandle(dataSet);
    if (!set)
        return MMD_E_NODATASET;
    if (!set->CheckWriteProtect(true)) {
        MatMessage(set->WriteProtectText());
        return MMD_E_READONLY;
    }
    const CDnImportReader::ECodePage codePage = (options & MMD_DATANORM_DETECT) != 0 ? CDnImportReader::ECodePage::Auto
                                                : (options & MMD_DATANORM_DOS) != 0  ? CDnImportReader::ECodePage::Dos
                                                                                     : CDnImportReader::ECodePage::Windows;
    const CString path(pathText ? pathText : u"");
    // No exception leaves the library: an import that ends in one is a refused import, which its caller undoes.
    try {
        CDnImportReader reader;
        const bool ok = reader.ImportDelivery(path, codePage);
        reader.ShowSummary();
        if (counts != nullptr)
            *counts = reader.GetCounts();
        return ok ? MMD_OK : MMD_E_FILE;
    } catch (const std::bad_alloc&) {
        MatMessage(CString::Formatted(MatTr(u"Der DATANORM-Import der Datei %s ist fehlgeschlagen: der Arbeitsspeicher "
                                            u"reicht nicht aus."),
                                      path));
    } catch (const std::exception& e) {
        MatMessage(CString::Formatted(MatTr(u"Der DATANORM-Import der Datei %s ist fehlgeschlagen: ein Fehler im "
                                            u"Programm (%s)."),
                                      path, CString::FromUtf8(e.what())));
    }
    return MMD_E_FILE;
}

MMD_REGISTER_ORDINAL(211, MmdImportDatanorm);
