// Reading an .xlsx workbook into the in-memory workbook: the zip through libarchive, the sheet list, shared
// strings and cell values through QXmlStreamReader. Formats, formulas' text and everything else are left out.
#include "automation/XlWorkbook.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "afx/AfxFileSafe.h"
#include "hollix/ArchiveLib.h"

namespace {

// Bounds for what a workbook from outside may ask of us.
constexpr size_t kMaxFileBytes = 512u << 20;  // the .xlsx itself
// 256u << 20 is 256 MiB. The check runs after each read buffer is appended, so a part can pass
// this bound by up to one 64 KiB buffer before the read stops.
constexpr size_t kMaxPartBytes = 256u << 20;  // one part after unpacking
// This is 1 GiB. Only the parts that are kept count towards it; skipped entries are never unpacked
// and add nothing.
constexpr size_t kMaxTotalBytes = 1024u << 20; // all parts we unpack together
constexpr int kMaxSheets = 1024;
// As 0-based limits, 1048575 and 16383 allow 1,048,576 rows and 16,384 columns. Both CellRef and
// ReadSheet test against them.
constexpr int kMaxRow = 1048575; // the spreadsheet's own limits (0-based)
constexpr int kMaxCol = 16383;
// 20u << 20 is 20,971,520 cells. The count covers all sheets of one workbook together and includes
// only cells that carry a value.
constexpr size_t kMaxCells = 20u << 20;

CString FromQ(const QString& s)
{
    // The UTF-16 code units are copied as they are, by count, so no terminating zero is needed.
    return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

std::string Utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The parts of the package we read, by their name in the zip.
class Package
{
public:
    // Every wanted entry is unpacked into memory in one pass. Any failure ends the pass, frees the
    // archive and leaves the text in error, while parts read before the failure stay in m_parts.
    bool Open(const std::string& bytes, CString& error)
    {
        struct archive* a = lazyarchive::archive_read_new();
        lazyarchive::archive_read_support_format_zip(a);
        if (lazyarchive::archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
            error = CString(u"Die Datei ist keine Arbeitsmappe (kein ZIP-Archiv).");
            lazyarchive::archive_read_free(a);
            return false;
        }
        size_t total = 0;
        bool ok = true;
        struct archive_entry* entry = nullptr;
        for (;;) {
            const int rc = lazyarchive::archive_read_next_header(a, &entry);
            if (rc == ARCHIVE_EOF)
                break;
            // ARCHIVE_WARN is accepted and the entry is read as usual. Any status other than OK,
            // WARN or EOF ends the whole read.
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
                error = CString(u"Die Arbeitsmappe ist beschädigt: ") + CString::FromUtf8(lazyarchive::archive_error_string(a) ? lazyarchive::archive_error_string(a) : "");
                ok = false;
                break;
            }
            const char* name = lazyarchive::archive_entry_pathname(entry);
            // Entries without a name, or outside Wanted, are skipped without being unpacked.
            if (!name || !Wanted(name)) {
                lazyarchive::archive_read_data_skip(a);
                continue;
            }
            std::string data;
            char buf[65536];
            for (;;) {
                const la_ssize_t n = lazyarchive::archive_read_data(a, buf, sizeof buf);
                if (n == 0)
                    break;
                if (n < 0) {
                    error = CString(u"Die Arbeitsmappe ist beschädigt: ") + CString::FromUtf8(lazyarchive::archive_error_string(a) ? lazyarchive::archive_error_string(a) : "");
                    ok = false;
                    break;
                }
                data.append(buf, static_cast<size_t>(n));
                total += static_cast<size_t>(n);
                if (data.size() > kMaxPartBytes || total > kMaxTotalBytes) {
                    error = CString(u"Die Arbeitsmappe ist entpackt zu groß.");
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break;
            // If a name appears twice in the zip, the data of its last entry is kept.
            m_parts[name] = std::move(data);
        }
        lazyarchive::archive_read_free(a);
        return ok;
    }
    // Returns null when the part is absent or was not wanted. The pointer stays valid while this
    // Package lives and m_parts is unchanged.
    const std::string* Part(const std::string& name) const
    {
        auto it = m_parts.find(name);
        return it == m_parts.end() ? nullptr : &it->second;
    }

private:
    static bool Wanted(const std::string& name)
    {
        // rfind(prefix, 0) == 0 is a prefix test, so everything under xl/worksheets/ is kept,
        // including relationship files there.
        return name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" || name == "xl/sharedStrings.xml" ||
               name.rfind("xl/worksheets/", 0) == 0;
    }
    std::map<std::string, std::string> m_parts;
};

QXmlStreamReader Reader(const std::string& xml)
{
    // fromRawData does not copy, so xml must stay alive and unchanged while the reader is used.
    // Every caller here passes a part held by Package or a string owned further up.
    return QXmlStreamReader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
}

// Text of an element that may be split into runs (<r><t>..</t></r>); phonetic runs are left out.
QString RunText(QXmlStreamReader& x)
{
    QString text;
    // The caller has just read the enclosing start tag, so depth 1 stands for that element and the
    // loop returns after its end tag. A t element read with readElementText is consumed through
    // its end tag and leaves depth unchanged. For example,
    // <si><r><t>a</t></r><rPh><t>x</t></rPh></si> yields "a".
    int depth = 1;
    bool phonetic = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"t" && !phonetic) {
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
                continue;
            }
            ++depth;
            if (x.name() == u"rPh")
                phonetic = true;
        } else if (x.isEndElement()) {
            if (x.name() == u"rPh")
                phonetic = false;
            if (--depth == 0)
                break;
        }
    }
    return text;
}

bool ReadSharedStrings(const std::string& xml, std::vector<QString>& out, CString& error)
{
    QXmlStreamReader x = Reader(xml);
    while (!x.atEnd()) {
        x.readNext();
        // Each si adds one entry, even an empty one, so the indexes that t="s" cells use keep
        // matching this order.
        if (x.isStartElement() && x.name() == u"si")
            out.push_back(RunText(x));
    }
    if (x.hasError()) {
        error = CString(u"Die Texte der Arbeitsmappe sind nicht lesbar: ") + FromQ(x.errorString());
        return false;
    }
    return true;
}

// "A1" to column and row; cells without a reference follow the one before.
bool CellRef(const QString& ref, int& col, int& row)
{
    // On every false return col and row are left at -1, except when the reference is out of range.
    col = row = -1;
    int i = 0, c = 0, r = 0;
    // At most three leading letters are taken as the column, base 26 with A as 1.
    while (i < ref.size() && ref[i].isLetter() && i < 3) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    // This fails when there is no letter or no digit follows.
    if (i == 0 || i >= ref.size())
        return false;
    int digits = 0;
    for (; i < ref.size(); ++i, ++digits) {
        // Checking before each digit allows at most eight digits, which keeps r within int.
        if (!ref[i].isDigit() || digits > 7)
            return false;
        r = r * 10 + (ref[i].unicode() - u'0');
    }
    col = c - 1;
    row = r - 1;
    // "AA10" gives c = 1*26+1 = 27, so col 26 and row 9. "A0" gives row -1 and fails.
    return col >= 0 && col <= kMaxCol && row >= 0 && row <= kMaxRow;
}

bool ReadSheet(const std::string& xml, const std::vector<QString>& strings, CXlWorkbook& book, CXlSheet& sheet,
               size_t& cells, CString& error)
{
    QXmlStreamReader x = Reader(xml);
    // row and col hold the last position, so a cell without a usable r attribute continues from
    // it.
    int row = -1, col = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"row") {
            bool ok = false;
            const int r = x.attributes().value(QLatin1StringView("r")).toInt(&ok);
            // A row whose r is missing or out of range follows the previous row. col is reset to
            // -1 so the first unreferenced cell lands in column 0.
            row = ok && r >= 1 && r - 1 <= kMaxRow ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        if (x.name() != u"c")
            continue;
        const auto attrs = x.attributes();
        int c = 0, r = 0;
        if (CellRef(attrs.value(QLatin1StringView("r")).toString(), c, r)) {
            col = c;
            row = r;
        } else {
            // A cell without a usable reference takes the next column of the same row. A cell
            // before any row element goes to row 0.
            ++col;
            if (row < 0)
                row = 0;
        }
        // Only the fallback path can get here out of range, since CellRef checks its own result.
        if (row > kMaxRow || col > kMaxCol)
            continue;
        const QString type = attrs.value(QLatin1StringView("t")).toString();
        QString value;
        bool hasValue = false;
        // The children are read until </c>. If the cell has more than one v or is, the last one
        // wins.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"c")
                break;
            if (!x.isStartElement())
                continue;
            if (x.name() == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"is") {
                value = RunText(x);
                hasValue = true;
            } else if (x.name() == u"f") {
                x.skipCurrentElement(); // the formula's text: its value is in <v>
            }
        }
        // A cell with neither v nor is is neither written nor counted.
        if (!hasValue)
            continue;
        // cells is passed in by ReadXlsx and shared by all sheets, so the limit is per workbook.
        if (++cells > kMaxCells) {
            error = CString(u"Die Arbeitsmappe hat zu viele Zellen.");
            return false;
        }
        CXlCell cell;
        if (type == u"s") {
            bool ok = false;
            const qlonglong index = value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || static_cast<size_t>(index) >= strings.size())
                continue; // a reference to no text is an empty cell
            cell.type = CXlCell::Text;
            cell.text = book.AddText(Utf8(strings[static_cast<size_t>(index)]));
        } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
            cell.type = CXlCell::Text;
            cell.text = book.AddText(Utf8(value));
        } else {
            bool ok = false;
            const double d = value.trimmed().toDouble(&ok); // C locale whatever the process says
            // A value that is not a finite number is kept as text unless it is empty. Any other
            // type, including none, comes through here.
            if (!ok || !std::isfinite(d)) {
                if (value.isEmpty())
                    continue;
                cell.type = CXlCell::Text;
                cell.text = book.AddText(Utf8(value));
            } else {
                cell.type = CXlCell::Number;
                // For t="b", any nonzero value becomes 1.
                cell.number = type == u"b" ? (d != 0 ? 1 : 0) : d;
            }
        }
        sheet.At(row, col) = cell;
    }
    if (x.hasError()) {
        error = CString(u"Ein Tabellenblatt der Arbeitsmappe ist nicht lesbar: ") + FromQ(x.errorString());
        return false;
    }
    return true;
}

// The part a relationship target names, relative to "xl/".
std::string PartOf(const QString& target)
{
    std::string t = Utf8(target);
    // "/xl/worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml", and "worksheets/sheet1.xml"
    // becomes "xl/worksheets/sheet1.xml".
    if (t.rfind("/", 0) == 0)
        return t.substr(1);
    return "xl/" + t;
}

} // namespace

bool CXlWorkbook::ReadXlsx(const std::string& bytes, CString& error)
{
    // The workbook is cleared before any check. A failed read therefore leaves it empty or holding
    // the sheets added before the failure. pool and formats restart with one default entry at
    // index 0.
    error.Empty();
    sheets.clear();
    pool.assign(1, std::string());
    formats.assign(1, CXlFormat());
    activeSheet = 0;
    // Bytes handed in directly get the same bound that LoadXlsx applies to files.
    if (bytes.size() > kMaxFileBytes) {
        error = CString(u"Die Arbeitsmappe ist zu groß.");
        return false;
    }
    Package package;
    if (!package.Open(bytes, error))
        return false;
    const std::string* workbook = package.Part("xl/workbook.xml");
    if (!workbook) {
        error = CString(u"Die Datei ist keine Arbeitsmappe (xl/workbook.xml fehlt).");
        return false;
    }
    std::map<QString, QString> targets;
    // The relationships are optional; without them, every sheet uses the positional part name. If
    // an Id appears twice, its last Target is kept.
    if (const std::string* rels = package.Part("xl/_rels/workbook.xml.rels")) {
        QXmlStreamReader x = Reader(*rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship")
                targets[x.attributes().value(QLatin1StringView("Id")).toString()] = x.attributes().value(QLatin1StringView("Target")).toString();
        }
    }
    std::vector<QString> strings;
    // Without shared strings, every t="s" cell has no text and is skipped.
    if (const std::string* shared = package.Part("xl/sharedStrings.xml"))
        if (!ReadSharedStrings(*shared, strings, error))
            return false;
    QXmlStreamReader x = Reader(*workbook);
    std::vector<std::pair<QString, std::string>> list; // name, part
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"sheet")
            continue;
        QString id;
        for (const QXmlStreamAttribute& a : x.attributes())
            if (a.name() == u"id") // r:id, whatever the prefix is called
                id = a.value().toString();
        const QString name = x.attributes().value(QLatin1StringView("name")).toString();
        auto it = targets.find(id);
        // For example, the third sheet without a relationship reads xl/worksheets/sheet3.xml.
        const std::string part = it != targets.end() ? PartOf(it->second)
                                                     : "xl/worksheets/sheet" + std::to_string(list.size() + 1) + ".xml";
        list.emplace_back(name, part);
        // The test runs after adding, so 1024 sheets pass and the 1025th fails.
        if (static_cast<int>(list.size()) > kMaxSheets) {
            error = CString(u"Die Arbeitsmappe hat zu viele Tabellenblätter.");
            return false;
        }
    }
    if (x.hasError()) {
        error = CString(u"Die Arbeitsmappe ist nicht lesbar: ") + FromQ(x.errorString());
        return false;
    }
    if (list.empty()) {
        error = CString(u"Die Arbeitsmappe hat kein Tabellenblatt.");
        return false;
    }
    size_t cells = 0;
    // Sheets are added in workbook order. A part named by two sheets is read into both.
    for (const auto& [name, part] : list) {
        const int index = AddSheet(FromQ(name));
        const std::string* xml = package.Part(part);
        if (!xml)
            continue; // a sheet without its part reads as empty
        // Reading stops at the first sheet that fails, and the earlier sheets stay in the
        // workbook.
        if (!ReadSheet(*xml, strings, *this, sheets[index], cells, error))
            return false;
    }
    return true;
}

bool CXlWorkbook::LoadXlsx(const std::string& path, CString& error)
{
    std::string bytes;
    // The file is read only up to kMaxFileBytes. EFBIG gets the same message as ReadXlsx's own
    // size check.
    if (const int err = AfxReadRegularFile(path, bytes, kMaxFileBytes)) {
        error = err == EFBIG
                    ? CString(u"Die Arbeitsmappe ist zu groß.")
                    : CString(u"Die Datei kann nicht geöffnet werden: ") + AfxFileErrorText(err, AfxFileAccess::Read);
        return false;
    }
    return ReadXlsx(bytes, error);
}
