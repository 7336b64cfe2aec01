// Import of VDI 3805 product data files.
#include "material/vdi/VdiImport.h"
#include <map>
#include "hollix/ZanStrUtil.h"
#include "material/store/MatImportFile.h"

namespace {

// Parent marker for the current product part table. Last answers it with the newest part table
// instead of searching m_last, and Remember's ancestry walk stops when it reaches it.
constexpr uint32_t kPart = 0xFFFFFFFF; // parent: the product part table

// Where each record type is stored: the type of its parent, the table kind, whether lines of one key are read
// together into one table, whether running number 1 marks the default option.
struct Rule
{
    uint32_t id;
    uint32_t parent;
    int kind;
    bool grouped;
    bool defaultFlag;
};

// Built on the first call and kept for the program's life, so the pointers that RuleOf hands out
// into this vector stay valid.
const std::vector<Rule>& Rules()
{
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> r;
        // Unless given otherwise, a rule stores text, keeps each line as a table of its own and
        // sets no default flag.
        auto add = [&](uint32_t id, uint32_t parent, int kind = VDI_KIND_TEXT, bool grouped = false, bool def = false) {
            r.push_back({id, parent, kind, grouped, def});
        };
        add(VdiCode(100), kPart);
        add(VdiCode(110), VdiCode(100));
        add(VdiCode(160), VdiCode(110));
        for (uint32_t main : {200u, 300u, 400u, 500u}) {
            add(VdiCode(main), VdiCode(110), VDI_KIND_TEXT, false, true);
            add(VdiCode(main, 1), VdiCode(main), VDI_KIND_TEXT, true);
            for (uint32_t sub : {main + 50, main + 60}) {
                // Each of the main types 200, 300, 400 and 500 hangs under 110 and gets the two
                // sub-types 50 and 60 above it, so 300 brings 350 and 360. Main and sub records
                // mark running number 1 as the default option. Their .01 lines with one key are
                // joined into one table under them.
                add(VdiCode(sub), VdiCode(main), VDI_KIND_TEXT, false, true);
                add(VdiCode(sub, 1), VdiCode(sub), VDI_KIND_TEXT, true);
            }
        }
        add(VdiCode(600), VdiCode(110));
        add(VdiCode(610), VdiCode(600), VDI_KIND_TEXT, true);
        add(VdiCode(700), VdiCode(110));
        // The 710 sub-numbers 5, 11 and 12 are left out here because they get their own rules
        // below: 5 and 12 as string tables, 11 under 710.01.
        for (uint32_t s : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u})
            add(VdiCode(710, s), VdiCode(700), VDI_KIND_TEXT, true);
        for (uint32_t t : {720u, 730u, 760u})
            add(VdiCode(t), VdiCode(700), VDI_KIND_TEXT, true);
        // String kind and not grouped: each such line becomes a table of its own under the latest
        // 700.
        add(VdiCode(710, 5), VdiCode(700), VDI_KIND_STRING);
        add(VdiCode(710, 12), VdiCode(700), VDI_KIND_STRING);
        // These sub-records hang below another 710 record rather than below 700, so their parent
        // line must come first in the file. A 710.11 with no 710.01 before it is refused by Record
        // as parentless.
        add(VdiCode(710, 11), VdiCode(710, 1), VDI_KIND_TEXT, true);
        add(VdiCode(710, 21), VdiCode(710, 2), VDI_KIND_TEXT, true);
        add(VdiCode(710, 22), VdiCode(710, 2), VDI_KIND_TEXT, true);
        for (uint32_t s = 31; s <= 35; ++s)
            add(VdiCode(710, s), VdiCode(710, 3), VDI_KIND_TEXT, true);
        add(VdiCode(710, 41), VdiCode(710, 4), VDI_KIND_TEXT, true);
        add(VdiCode(710, 51), VdiCode(710, 5), VDI_KIND_TEXT, true);
        add(VdiCode(710, 71), VdiCode(710, 7), VDI_KIND_TEXT, true);
        add(VdiCode(760, 1), VdiCode(760), VDI_KIND_STRING);
        add(VdiCode(820), VdiCode(110));
        add(VdiCode(850), VdiCode(110));
        add(VdiCode(860), VdiCode(850), VDI_KIND_TEXT, true);
        // Records 900, 960 and 970 hang directly under the part table, not under a product record
        // 110.
        add(VdiCode(900), kPart);
        add(VdiCode(960), kPart);
        add(VdiCode(970), kPart);
        add(VdiCode(920), VdiCode(900), VDI_KIND_TEXT, true);
        for (uint32_t s = 1; s <= 6; ++s)
            add(VdiCode(970, s), VdiCode(970), VDI_KIND_TEXT, true);
        return r;
    }();
    return rules;
}

// Looks a rule up by record identifier through a map built once from Rules. It gives nullptr for a
// type without a rule, which Line then treats either as one of the special records (160.01, 800,
// 810) or as unknown.
const Rule* RuleOf(uint32_t id)
{
    static const std::map<uint32_t, const Rule*> byId = [] {
        std::map<uint32_t, const Rule*> m;
        for (const Rule& r : Rules())
            m[r.id] = &r;
        return m;
    }();
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}


CString Text(std::u16string_view s)
{
    return CString(s);
}

} // namespace

// Example: "250" gives 0x02500000 and "710_01" gives 0x07100001. Each decimal digit takes one hex
// nibble, so three type digits and four sub digits fit their 16 bits without overlapping. "710.",
// "1000" and "7a0" are refused.
bool VdiRecordId(std::u16string_view field, uint32_t& id)
{
    std::size_t sep = field.find_first_of(u"._");
    std::u16string_view type = field.substr(0, sep);
    std::u16string_view sub = sep == std::u16string_view::npos ? std::u16string_view() : field.substr(sep + 1);
    if (type.empty() || type.size() > 3 || sub.size() > 4 || (sep != std::u16string_view::npos && sub.empty()))
        return false;
    uint32_t hi = 0, lo = 0;
    for (char16_t c : type) {
        if (c < u'0' || c > u'9')
            return false;
        hi = hi * 16 + (c - u'0');
    }
    for (char16_t c : sub) {
        if (c < u'0' || c > u'9')
            return false;
        lo = lo * 16 + (c - u'0');
    }
    id = hi << 16 | lo;
    return true;
}

// At most nine digits keep the value below 1,000,000,000 and so inside int. " 12 " reads as 12,
// while "1 2", "-1" and an all-blank field fail.
bool VdiRecordNumber(std::u16string_view s, int& value)
{
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    if (s.empty() || s.size() > 9)
        return false;
    value = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

CString VdiVariantOfCode(std::u16string_view code)
{
    // Field widths of the variant code in order: fifteen of 3 digits, one of 5, one of 3, then
    // seven of 5.
    static const int kWidths[24] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 5, 5, 5, 5, 5, 5, 5};
    std::u16string out;
    std::size_t pos = 0;
    // Stops after 24 fields or at the end of the code, so a short code yields fewer parts and its
    // last part may be shorter than its width.
    for (int i = 0; i < 24 && pos < code.size(); ++i) {
        std::u16string_view f = code.substr(pos, std::size_t(kWidths[i]));
        pos += f.size();
        // Leading zeros and '?' are stripped, but one character always stays: "003" gives "3" and
        // "000" gives "0", so "001003000" becomes "1-3-0".
        while (f.size() > 1 && (f.front() == u'0' || f.front() == u'?'))
            f.remove_prefix(1);
        if (i)
            out += u'-';
        out += f;
    }
    return CString(std::u16string_view(out));
}

std::u16string VdiDecodeFile(const std::string& bytes, bool& bUnicode)
{
    const zanStrUtil::Encoding encoding = zanStrUtil::DetectEncoding(bytes, 0);
    // Only the two single-byte code pages count as narrow text; every other detected encoding asks
    // for the wide form.
    bUnicode = encoding != zanStrUtil::Encoding::Cp1252 && encoding != zanStrUtil::Encoding::Cp850;
    return zanStrUtil::DecodeText(bytes, encoding).str();
}

CString VdiTgaComment()
{
    return CString(u"Verweis von Artikelnummer zur TGA info\r\n[0] TGA-Nummer\r\n[1] Datensatz 810\r\n");
}

// A line number of 0 or less marks a message about the whole file, which gets no "Zeile" prefix.
void CVdiImport::Message(int nLine, const CString& text)
{
    CString s;
    if (nLine > 0)
        s.Format(u"Zeile %d: %s", nLine, text);
    else
        s = text;
    m_messages.push_back(s);
}

// Example: with 25 messages and nMax 20, the first 20 are listed, followed by a line counting the
// 5 others.
CString CVdiImport::Summary(std::size_t nMax) const
{
    CString s;
    for (std::size_t i = 0; i < m_messages.size() && i < nMax; ++i)
        s += m_messages[i] + CString(u"\r\n");
    if (m_messages.size() > nMax) {
        CString more;
        more.Format(u"... und %d weitere Meldungen\r\n", int(m_messages.size() - nMax));
        s += more;
    }
    return s;
}

bool CVdiImport::ImportFile(const CString& path)
{
    // Only a regular file up to the import limit is read: a folder, a device or a runaway file is refused.
    CMatImportText file;
    CString problem;
    if (!MatReadImportFile(path, 0, file, problem)) {
        Message(0, problem);
        return false;
    }
    // Same rule as VdiDecodeFile: the text needs the wide form unless it came from one of the two
    // single-byte code pages.
    m_bUnicode = file.encoding != zanStrUtil::Encoding::Cp1252 && file.encoding != zanStrUtil::Encoding::Cp850;
    const std::u16string text = std::move(file.text.str());
    return ImportView(text);
}

bool CVdiImport::ImportText(const std::u16string& text)
{
    return ImportView(text);
}

bool CVdiImport::ImportView(std::u16string_view text)
{
    // A read-only data set is refused before any line is read, so nothing gets created.
    if (m_store.IsReadOnly()) {
        Message(0, CString(u"Aktuelle MMD ist schreibgeschützt"));
        return false;
    }
    // The lines are read in place: the file's text is the only copy of it.
    std::size_t pos = 0;
    std::u16string_view line;
    // Reading stops after the first line that made the import fail; any later records would only
    // be deleted again by Abandon.
    for (int nLine = 1; !m_bFailed && zanStrUtil::NextLine(text, pos, line); ++nLine) {
        // Character 26 ends the text; any lines after it are ignored.
        if (!line.empty() && line[0] == 26) // end-of-file mark
            break;
        Line(nLine, line);
    }
    // Without a 010 header line no part table exists, and every record would have been refused as
    // parentless.
    if (!m_bFailed && m_parts.empty()) {
        Message(0, CString(u"Die Datei enthält keinen Kopfsatz (010): es wurde nichts übernommen"));
        m_bFailed = true;
    }
    // Lines joined by AppendValues are written before Commit, so they are in the part table that
    // replaces the old one.
    if (!m_bFailed && !StoreAppended())
        m_bFailed = true;
    // On any failure the new part tables are deleted, and the old tables of those names stay as
    // they were.
    if (m_bFailed || !Commit()) {
        Abandon();
        return false;
    }
    m_bStored = true;
    if (m_bUnicode)
        m_store.SetWideText();
    // The file counts as stored even when problems were reported; a false result here then only
    // says that messages were collected.
    return m_messages.empty();
}

// m_last holds at most one entry per type, so the first match is the latest record of that type
// still in scope. The result is 0 when there is none.
VdiRec CVdiImport::Last(uint32_t type) const
{
    if (type == kPart)
        return PartTableRec();
    for (const auto& [t, rec] : m_last)
        if (t == type)
            return rec;
    return 0;
}

void CVdiImport::Remember(uint32_t type, VdiRec rec)
{
    // A new record ends the scope of the records below the previous one of its type: a 250 after a new 110 must
    // not land under the former product's 200.
    auto below = [&](uint32_t t) {
        for (int guard = 0; guard < 8; ++guard) {
            const Rule* r = RuleOf(t);
            if (!r || r->parent == kPart)
                return false;
            if (r->parent == type)
                return true;
            t = r->parent;
        }
        return false;
    };
    // Example: a new 110 drops the remembered 200, 250 and 250.01 of the previous product, since
    // their chains reach 110. A remembered 900, which hangs directly under the part table, is
    // kept.
    std::vector<std::pair<uint32_t, VdiRec>> kept;
    for (const auto& entry : m_last)
        if (entry.first != type && !below(entry.first))
            kept.push_back(entry);
    kept.emplace_back(type, rec);
    m_last.swap(kept);
}

VdiRec CVdiImport::Record(int nLine, uint32_t id, uint32_t parentType, const CString& key, const CString& values,
                          int kind, bool bGrouped)
{
    // The parent is the latest record of the parent type still in scope, so a record must come
    // after its parent line in the file.
    VdiRec parent = Last(parentType);
    if (!parent) {
        CString s;
        s.Format(u"Satz %s ohne übergeordneten Satz %s, nicht übernommen", key,
                 parentType == kPart ? CString(u"010") : VdiTypeKey(parentType));
        Message(nLine, s);
        return 0;
    }
    // Grouped lines with the same key under the same parent land in one table. A second line of a
    // grouped type with the same running number appends its values to the first line's table and
    // is not counted again.
    if (bGrouped) {
        if (VdiRec existing = Created(parent, key)) {
            AppendValues(existing, values);
            Remember(id, existing);
            return existing;
        }
    }
    VdiRec rec = Create(parent, key, kind);
    // A table that cannot be created or cannot take its values stops the whole import. A
    // parentless record, by contrast, is only reported and skipped.
    if (!rec || !m_store.SetValues(rec, values)) {
        Message(nLine, CString(u"Der Datensatz nimmt den Satz nicht auf: Import abgebrochen"));
        m_bFailed = true;
        return 0;
    }
    ++m_nRecords;
    Remember(id, rec);
    return rec;
}

// Finds only tables made during this import, so grouping never appends to a table that existed
// before it.
VdiRec CVdiImport::Created(VdiRec parent, const CString& key) const
{
    auto it = m_created.find({parent, key.str()});
    return it == m_created.end() ? 0 : it->second;
}

VdiRec CVdiImport::Create(VdiRec parent, const CString& key, int kind)
{
    VdiRec rec = m_store.CreateTable(parent, key, kind);
    if (rec)
        m_created[{parent, key.str()}] = rec;
    return rec;
}

void CVdiImport::Header(int nLine, const std::vector<std::u16string>& fields, const CString& values)
{
    int part = 0;
    // A missing part number gives part 0; a malformed one is reported and also falls back to 0.
    if (fields.size() > 1 && !fields[1].empty() && !VdiRecordNumber(fields[1], part)) {
        Message(nLine, CString(u"Kopfsatz 010: Blattnummer fehlerhaft"));
        part = 0;
    }
    m_nPart = part;
    PartTable t;
    t.strName = VdiPartTableName(part);
    // Read into a table of its own; the old table of that name goes only when the whole file was read.
    t.rec = m_store.CreateTable(0, CString(u"~VDI-Import ") + t.strName, VDI_KIND_TEXT);
    if (!t.rec || !m_store.SetValues(t.rec, values)) {
        Message(nLine, CString(u"Die Produkttabelle kann nicht angelegt werden"));
        m_bFailed = true;
        return;
    }
    m_parts.push_back(t);
    // A new header starts a new scope: records after it attach only to the new part table, never
    // to records read under an earlier header.
    m_last.clear();
    // m_tga points into the newest part table, so 810 lines fill the TGA table of the header they
    // follow.
    m_tga = m_store.CreateTable(t.rec, CString(u"TGA-Nummer"), VDI_KIND_STRUCT);
    if (!m_tga || !m_store.SetComment(m_tga, VdiTgaComment())) {
        Message(nLine, CString(u"Die Tabelle TGA-Nummer kann nicht angelegt werden"));
        m_bFailed = true;
    }
}

void CVdiImport::Line(int nLine, std::u16string_view line)
{
    // A trailing ';' is cut so that it does not yield an empty last field.
    if (!line.empty() && line.back() == u';')
        line.remove_suffix(1);
    // A blank line stores nothing and clears the last type, which ends a run of 600 continuation
    // lines.
    if (line.find_first_not_of(u" \t") == std::u16string_view::npos) {
        m_lastLineType = 0;
        return;
    }
    std::vector<std::u16string_view> views = VdiSplit(line, u';');
    std::vector<std::u16string> fields(views.begin(), views.end());
    uint32_t id = 0;
    if (!VdiRecordId(fields[0], id)) {
        CString s;
        s.Format(u"Unbekannte ID [%s]. Leseroutine muss angepasst werden", Text(fields[0]));
        Message(nLine, s);
        m_lastLineType = 0;
        return;
    }
    const uint32_t previousType = m_lastLineType;
    m_lastLineType = id;
    // values holds the text after the second ';', that is the fields from the third on, kept as
    // one string: for "200;1;A;B" it is "A;B".
    std::size_t firstSep = line.find(u';');
    std::size_t secondSep = firstSep == std::u16string_view::npos ? firstSep : line.find(u';', firstSep + 1);
    CString values = secondSep == std::u16string_view::npos ? CString() : Text(line.substr(secondSep + 1));
    if (id == VdiCode(10)) {
        // The header keeps everything after the first ';', so its part number is the first of the
        // part table's values.
        Header(nLine, fields, firstSep == std::u16string_view::npos ? CString() : Text(line.substr(firstSep + 1)));
        return;
    }
    const Rule* rule = RuleOf(id);
    // These three types have no rule: 160.01 lines become rows of a string table, while 800 and
    // 810 lines feed the TGA table.
    const bool special = id == VdiCode(160, 1) || id == VdiCode(800) || id == VdiCode(810);
    if (!rule && !special) {
        CString s;
        s.Format(u"Unbekannte ID [%X]. Leseroutine muss angepasst werden", unsigned(id));
        Message(nLine, s);
        return;
    }
    int number = 0;
    // Every record type, 800 and 810 included, must carry a readable running number in field 2.
    if (fields.size() < 2 || !VdiRecordNumber(fields[1], number)) {
        CString s;
        s.Format(u"Satz %s: laufende Nummer fehlt oder ist fehlerhaft", Text(fields[0]));
        Message(nLine, s);
        return;
    }
    CString key;
    key.Format(u"%s-%d", VdiTypeKey(id), number);
    if (id == VdiCode(800)) {
        // The variant of an 800 line is kept until the next 800 and goes into column 0 of each
        // following 810 row.
        m_strVariant800 = fields.size() > 2 ? VdiVariantOfCode(fields[2]) : CString();
        return;
    }
    if (id == VdiCode(810)) {
        CString tga = fields.size() > 2 ? Text(fields[2]) : CString();
        // An empty TGA number or the "$DGN" marker adds no row.
        if (tga.IsEmpty() || tga == CString(u"$DGN"))
            return;
        if (!m_tga) {
            Message(nLine, CString(u"Satz 810 ohne Kopfsatz 010, nicht übernommen"));
            return;
        }
        // Rows are keyed by the TGA number text, so a repeated number writes to the same row
        // again.
        if (!m_store.SetRowText(m_tga, tga, 0, m_strVariant800) || !m_store.SetRowText(m_tga, tga, 1, values))
            m_bFailed = true;
        return;
    }
    if (id == VdiCode(160, 1)) {
        VdiRec r160 = Last(VdiCode(160));
        if (!r160) {
            Message(nLine, CString(u"Satz 160.01 ohne übergeordneten Satz 160, nicht übernommen"));
            return;
        }
        // All 160.01 lines under one 160 share a string table named "160_01", created by the first
        // of them. Each line becomes the row keyed by its running number.
        VdiRec rows = Created(r160, CString(u"160_01"));
        if (!rows)
            rows = Create(r160, CString(u"160_01"), VDI_KIND_STRING);
        CString rowKey;
        rowKey.Format(u"%d", number);
        if (!rows || !m_store.SetRowText(rows, rowKey, 0, values))
            m_bFailed = true;
        return;
    }
    // Only a 600 directly after another 600 continues it; with any other line in between, a 600
    // creates a new table.
    if (id == VdiCode(600) && previousType == VdiCode(600)) {
        // The interface text continues over every following 600 line.
        if (VdiRec last = Last(VdiCode(600)))
            AppendValues(last, values);
        return;
    }
    VdiRec rec = Record(nLine, id, rule->parent, key, values, rule->kind, rule->grouped);
    // Only running number 1 of a type whose rule asks for it gets the default flag, and a failure
    // to set the flag stops the import.
    if (rec && rule->defaultFlag && number == 1 && !m_store.SetFlags(rec, kVdiDefaultFlag, 0))
        m_bFailed = true;
}

// The first append starts from the values the store holds, and each further line is joined with CR
// LF. The store itself is written once, in StoreAppended.
void CVdiImport::AppendValues(VdiRec rec, const CString& values)
{
    auto it = m_appended.find(rec);
    if (it == m_appended.end())
        it = m_appended.emplace(rec, m_store.Values(rec).str()).first;
    it->second += u"\r\n";
    it->second += values.str();
}

// Stops at the first record that refuses its joined text. The map is emptied only on success;
// otherwise Abandon clears it.
bool CVdiImport::StoreAppended()
{
    for (const auto& [rec, text] : m_appended)
        if (!m_store.SetValues(rec, CString(text))) {
            Message(0, CString(u"Der Datensatz nimmt den Satz nicht auf: Import abgebrochen"));
            return false;
        }
    m_appended.clear();
    return true;
}

// Deleting the part tables created by Header removes the tables this import added below them.
void CVdiImport::Abandon()
{
    m_appended.clear();
    for (const PartTable& t : m_parts)
        if (t.rec)
            m_store.DeleteTable(t.rec);
    m_parts.clear();
}

// For each new part table, every existing top table with the final name is deleted, and the new
// table then takes that name in place of its "~VDI-Import " name.
bool CVdiImport::Commit()
{
    for (const PartTable& t : m_parts) {
        // The name is looked up again after each deletion, since several top tables may share it.
        // The loop ends when none is left or when the lookup finds the new table itself.
        for (VdiRec old = m_store.FindChild(0, t.strName); old && old != t.rec; old = m_store.FindChild(0, t.strName))
            if (!m_store.DeleteTable(old)) {
                Message(0, CString(u"Die bisherige Produkttabelle kann nicht ersetzt werden"));
                return false;
            }
        if (!m_store.RenameTable(t.rec, t.strName)) {
            Message(0, CString(u"Die Produkttabelle kann nicht umbenannt werden"));
            return false;
        }
    }
    return true;
}
