// UGL export and its control listing.
#include "exchange/formats/UglExport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QProcess>
#include <QStringList>

#include "afx/AfxFileSafe.h"
#include "afx/AfxGermanNumber.h"
#include "exchange/formats/ExportBytes.h"
#include "exchange/formats/TextExport.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/CodePage.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

const std::vector<CUglField> kKop = {{"KundenNr", 3, 10},      {"LieferantenNr", 13, 10}, {"AnfrageArt", 23, 2},
                                     {"AnfrageNr", 25, 15},    {"Auftragstext", 40, 50},  {"VorgangsNr", 90, 15},
                                     {"Datum", 105, 8},        {"Waehrung", 113, 3},      {"Version", 116, 5},
                                     {"Berabeiter", 121, 40}};
const std::vector<CUglField> kAdr = {{"Name1", 3, 30},     {"Name2", 33, 30}, {"Name3", 63, 30}, {"Strasse", 93, 30},
                                     {"Land", 123, 3},     {"PLZ", 126, 6},   {"Ort", 132, 30}};
const std::vector<CUglField> kPoa = {{"PosNrHW", 3, 10},    {"PosNrGH", 13, 10},  {"ArtikelNr", 23, 15},
                                     {"Menge", 38, 11},     {"KText1", 49, 40},   {"KText2", 89, 40},
                                     {"EPbrutto", 129, 11}, {"PreisEinheit", 140, 1}, {"GPnetto", 141, 11},
                                     {"Rabatt1", 152, 5},   {"Rabatt2", 157, 5},  {"LvNr", 162, 18}};
const std::vector<CUglField> kPot = {{"PosNrHW", 3, 10},    {"PosNrGH", 13, 10},   {"InfoText1", 23, 40},
                                     {"InfoText2", 63, 40}, {"InfoText3", 103, 40}, {"InfoText4", 143, 40}};
const std::vector<CUglField> kEnd = {{"ZusatzText1", 3, 40}, {"ZusatzText2", 43, 40}, {"ZusatzText3", 83, 40},
                                     {"ZusatzText4", 123, 40}};

constexpr UINT kCodePage = 1252;

// One record at its place in the file's bytes: blanks with the kind in front, CR LF after it.
class CUglRecord
{
public:
    static constexpr size_t Size = UGL_RECORD_LENGTH + 2;

    CUglRecord(char* at, const char* kind) : m_at(at)
    {
        std::memset(at, ' ', UGL_RECORD_LENGTH);
        std::memcpy(at, kind, 3);
        at[UGL_RECORD_LENGTH] = '\r';
        at[UGL_RECORD_LENGTH + 1] = '\n';
    }
    // A copy of a record made before (its fields that are the same in every record of its kind set).
    CUglRecord(char* at, const std::array<char, Size>& model) : m_at(at) { std::memcpy(at, model.data(), Size); }
    char* End() const { return m_at + Size; }
    // The text in the code page, cut to the field; one byte is one character there.
    void Text(const CUglField& field, std::u16string_view text)
    {
        exportbytes::PutTextCut(At(field.pos), text, static_cast<size_t>(field.width), Table());
    }
    void Text(const CUglField& field, const CString& text) { Text(field, text.View()); }
    // The fixed texts: not inlined, where the compiler would follow the runs of eight units into a short literal.
    __attribute__((noinline, noclone)) void Text(const CUglField& field, const char16_t* text)
    {
        Text(field, std::u16string_view(text));
    }
    // value x scale as digits with leading zeros; false when it is negative or has more digits than the field.
    bool Number(const CUglField& field, double value, double scale)
    {
        static constexpr double kLimit[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
        const double scaled = Round(value * scale);
        const double limit = field.width < 19 ? kLimit[field.width] : std::pow(10.0, field.width);
        if (!std::isfinite(scaled) || scaled < 0 || scaled >= limit)
            return false;
        char* digits = At(field.pos);
        if (field.width < 19) {
            // A whole number below the field's limit: its digits two at a time from the right, zeros in front.
            const unsigned long long n = static_cast<unsigned long long>(scaled);
            char* d = digits + field.width;
            if (n > 0)
                d = AfxPutDigits(d, n);
            FillZeros(digits, static_cast<size_t>(d - digits));
        } else {
            // Fields too wide for a whole number: the C library's digits, as wide as the field. A zero is written
            // as zeros, also when it came from a negative value (-0.0004 rounds to -0): the field has no sign.
            char buf[32];
            std::snprintf(buf, sizeof buf, "%0*.0f", field.width, scaled == 0 ? 0.0 : scaled);
            std::memcpy(digits, buf, static_cast<size_t>(field.width));
        }
        return true;
    }

private:
    // n zeros at p, in two stores that may overlap where n allows it.
    static void FillZeros(char* p, size_t n)
    {
        static constexpr char kZeros[] = "00000000";
        if (n >= 8 && n <= 16) {
            std::memcpy(p, kZeros, 8);
            std::memcpy(p + n - 8, kZeros, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(p, kZeros, 4);
            std::memcpy(p + n - 4, kZeros, 4);
        } else {
            for (size_t k = 0; k < n; ++k)
                p[k] = '0';
        }
    }
    // As std::round (halves away from zero), without the call where the value has whole digits to spare: the
    // difference to the whole part is exact there.
    static double Round(double x)
    {
        if (!(std::fabs(x) < 0x1p52))
            return std::round(x);
        const double whole = static_cast<double>(static_cast<long long>(x));
        const double rest = x - whole;
        const double rounded = rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
        return std::copysign(rounded, x);
    }
    char* At(int pos) { return m_at + pos; }
    static const short* Table()
    {
        static const short* const table = SingleByteEncodeTable(kCodePage);
        return table;
    }

    char* m_at;
};

// The first CR or LF at or after i; the text's end when there is none.
size_t NextLineEnd(std::u16string_view text, size_t i)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
        if (hits)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits))) / 2;
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            return i;
    return text.size();
}

// The lines of a short text: a line ends at CR or LF, and the line ends after it (empty lines) are skipped.
void ShortTextLines(std::u16string_view text, std::vector<std::u16string_view>& lines)
{
    lines.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const size_t end = NextLineEnd(text, i);
        lines.push_back(text.substr(i, end - i));
        i = end;
        while (i < n && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
    }
}

std::function<void(const CString&)>& Viewer()
{
    static std::function<void(const CString&)> viewer = [](const CString& path) {
        // The desktop's default viewer, where there is a desktop.
        if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
            QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(path.ToUtf8())});
    };
    return viewer;
}

// A number followed by a part: one point between them, also after a number that ends in its point (the LV numbers
// a top node "1.").
CString UglJoinedNumber(const CString& number, const CString& part)
{
    return number.IsEmpty() || number.Right(1) == u"." ? number + part : number + u"." + part;
}

// The full numbers of the items below the children, in the order of ExchangeItemRuns (the walk ends where it
// ends). The LV numbers each node in full ("1." for a trade, "1.1" for its title): a node's number that begins
// with its parent's is taken as it stands; one that holds only its own part, or a node without one (numbered by
// its place), is joined to its parent's.
bool UglNumberRuns(const CArrayEx<CLvStructure>& children, LONG firstLevel, LONG siblingLevel, const CString& prefix,
                   std::vector<CString>& numbers)
{
    const CString parent = UglJoinedNumber(prefix, CString());
    for (INT_PTR i = 0; i < children.GetSize(); ++i) {
        const CLvStructure& node = children[i];
        const LONG parentLevel = i == 0 ? firstLevel : siblingLevel;
        if (!(node.Level > std::max<LONG>(parentLevel, 0) && node.Level <= 3))
            return false;
        CString own = node.Number;
        own.Trim();
        if (own.IsEmpty())
            own = CString::Formatted(u"%d", static_cast<int>(node.Order > 0 ? node.Order : i + 1));
        const CString path = own.Left(parent.GetLength()) == parent ? own : parent + own;
        if (node.Children.GetSize() > 0) {
            if (!UglNumberRuns(node.Children, node.Level, node.Level, path, numbers))
                return false;
        } else {
            for (INT_PTR k = 0; k < node.Items.GetSize(); ++k) {
                CString position = node.Items[k].Position;
                position.Trim();
                numbers.push_back(position.IsEmpty() ? CString() : UglJoinedNumber(path, position));
            }
        }
    }
    return true;
}

} // namespace

std::vector<CString> UglPositionNumbers(CLvProject& project)
{
    std::vector<CString> numbers;
    UglNumberRuns(project.Root.Children, 0, project.Root.Level, CString(), numbers);
    const int width = kPoa[0].width;
    std::unordered_set<std::u16string> used;
    std::vector<bool> placed(numbers.size(), false);
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (!numbers[i].IsEmpty() && numbers[i].GetLength() <= width && used.insert(numbers[i].str()).second)
            placed[i] = true;
    }
    // The rest by running numbers: a number that stands for another position is passed over.
    const size_t total = numbers.size();
    for (size_t i = 0; i < total; ++i) {
        if (placed[i])
            continue;
        for (size_t n = i + 1;; n += total) {
            const CString candidate = CString::FromUtf8(std::to_string(n));
            if (used.insert(candidate.str()).second) {
                numbers[i] = candidate;
                break;
            }
        }
    }
    return numbers;
}

const std::vector<CUglField>* UglRecordFields(const CString& kind)
{
    if (kind == u"KOP")
        return &kKop;
    if (kind == u"ADR")
        return &kAdr;
    if (kind == u"POA")
        return &kPoa;
    if (kind == u"POT")
        return &kPot;
    if (kind == u"END")
        return &kEnd;
    return nullptr;
}

bool BuildUglFile(CUglExportDlg* params, CLvProject& project, std::string& bytes, CString& error)
{
    bytes.clear();
    error.Empty();
    const std::vector<std::span<const CItemExchange>> runs = ExchangeItemRuns(project);
    size_t total = 0;
    for (const auto& run : runs)
        total += run.size();
    // Room for the records of every position with two lines of text; more as the texts ask for it.
    exportbytes::CBytes out(bytes, (total + 3) * CUglRecord::Size);

    CUglRecord kop(out.Room(CUglRecord::Size, 0, total), "KOP");
    kop.Text(kKop[0], params->CustomerNo);
    kop.Text(kKop[1], params->SupplierNo);
    kop.Text(kKop[2], params->RequestKind);
    kop.Text(kKop[3], params->RequestNo);
    kop.Text(kKop[4], params->OrderText);
    kop.Text(kKop[6], params->Date.Format(TravexTranslate(u"%Y%m%d")));
    kop.Text(kKop[7], project.Currency);
    kop.Text(kKop[8], u"01.00");
    kop.Text(kKop[9], params->Clerk);
    out.Done(kop.End());

    if (project.Addresses.GetSize() > 0 && !project.Addresses[0].Name.IsEmpty()) {
        const CAdressExchange& a = project.Addresses[0];
        CUglRecord adr(out.Room(CUglRecord::Size, 0, total), "ADR");
        adr.Text(kAdr[0], a.Address);
        adr.Text(kAdr[1], a.Name);
        adr.Text(kAdr[2], a.Name2);
        adr.Text(kAdr[3], a.Street);
        adr.Text(kAdr[5], a.Zip);
        adr.Text(kAdr[6], a.City);
        out.Done(adr.End());
    }

    // The records of the positions as copies of a model with what is the same in each: the rebate 2 and the LV's
    // number of every POA record.
    std::array<char, CUglRecord::Size> poaModel;
    CUglRecord poaFields(poaModel.data(), "POA");
    poaFields.Text(kPoa[10], u"00000");
    poaFields.Text(kPoa[11], project.ProjectNo);
    std::array<char, CUglRecord::Size> potModel;
    CUglRecord(potModel.data(), "POT");

    const std::vector<CString> positionNumbers = UglPositionNumbers(project);
    std::vector<std::u16string_view> lines;
    CString plain;
    size_t done = 0;
    for (const auto& run : runs) {
        for (size_t i = 0; i < run.size(); ++i, ++done) {
            // The fields of an item some records ahead, and the texts of a nearer one, asked for before their use:
            // the items of a large LV lie far apart.
            if (i + 8 < run.size()) {
                const CItemExchange& ahead = run[i + 8];
                for (const char* p = reinterpret_cast<const char*>(&ahead.Quantity);
                     p <= reinterpret_cast<const char*>(&ahead.ItemNo + 1); p += 64)
                    __builtin_prefetch(p);
                __builtin_prefetch(&ahead.Position);
            }
            if (i + 4 < run.size()) {
                const CItemExchange& ahead = run[i + 4];
                __builtin_prefetch(ahead.Description.View().data());
                __builtin_prefetch(ahead.ItemNo.View().data());
            }
            const CItemExchange& item = run[i];
            // A formatted (RTF) text by its words.
            const std::u16string_view stored = item.Description.View();
            const bool formatted = stored.substr(0, 5) == std::u16string_view(u"{\\rtf");
            if (formatted)
                plain = RtfPlainText(item.Description);
            ShortTextLines(formatted ? plain.View() : stored, lines);
            const size_t records = 1 + (lines.size() > 2 ? (lines.size() - 2 + 3) / 4 : 0);
            CUglRecord poa(out.Room(records * CUglRecord::Size, done, total), poaModel);
            const CString& number = done < positionNumbers.size() ? positionNumbers[done] : item.Position;
            poa.Text(kPoa[0], number);
            poa.Text(kPoa[2], item.ItemNo);
            poa.Text(kPoa[4], lines.size() > 0 ? lines[0] : std::u16string_view());
            poa.Text(kPoa[5], lines.size() > 1 ? lines[1] : std::u16string_view());
            const struct
            {
                const CUglField& field;
                double value;
                double scale;
                const char16_t* what;
            } numbers[] = {{kPoa[3], item.Quantity, 1000.0, u"Menge"},
                           {kPoa[6], item.EP, 100.0, u"Einheitspreis"},
                           {kPoa[8], item.GP, 100.0, u"Gesamtpreis"},
                           {kPoa[9], 100.0 - item.EkRebate * 100.0, 100.0, u"Rabatt"}};
            for (const auto& number : numbers) {
                if (!poa.Number(number.field, number.value, number.scale)) {
                    // The field has no sign and its width: the value is written as 0 and named, so that the user
                    // decides before anything is written whether the request goes out so (a credit, say).
                    poa.Number(number.field, 0, 1);
                    CString line;
                    line.Format(TravexTranslate(u"Position %s: %s %s passt nicht in das Feld %s der UGL-Datei "
                                                u"(%d Stellen, nicht negativ) und wird als 0 geschrieben."),
                                item.Position, CString(number.what), CString::Formatted(u"%.3f", number.value),
                                CString::FromUtf8(number.field.name), number.field.width);
                    if (!error.IsEmpty())
                        error += u"\n";
                    error += line;
                }
            }
            char* end = poa.End();
            for (size_t first = 2; first < lines.size(); first += 4) {
                CUglRecord pot(end, potModel);
                pot.Text(kPot[0], number);
                for (size_t k = 0; k < 4 && first + k < lines.size(); ++k)
                    pot.Text(kPot[2 + k], lines[first + k]);
                end = pot.End();
            }
            out.Done(end);
        }
    }

    CUglRecord end(out.Room(CUglRecord::Size, total, total), "END");
    CString created;
    created.Format(TravexTranslate(u"erstellt mit %s"), CTravex::ProgramName);
    end.Text(kEnd[0], created);
    end.Text(kEnd[1], u"---------------------------");
    end.Text(kEnd[2], u"Zanvik GmbH, Morlen");
    end.Text(kEnd[3], u"---------------------------");
    out.Done(end.End());
    return true;
}

int WriteUglFile(CUglExportDlg* params, CLvProject* project, int silent)
{
    std::string bytes;
    CString problems;
    BuildUglFile(params, *project, bytes, problems);
    if (!problems.IsEmpty()) {
        // Without a user to decide, nothing is written that differs from the LV.
        if (silent)
            return 0;
        // A long list is cut after its first lines; the count names the rest.
        CString shown;
        int lines = 0;
        int start = 0;
        while (start <= problems.GetLength()) {
            int end = problems.Find(u'\n', start);
            if (end < 0)
                end = problems.GetLength();
            if (lines < 15)
                shown += (lines ? u"\n" : u"") + problems.Mid(start, end - start);
            ++lines;
            start = end + 1;
        }
        if (lines > 15)
            shown += CString::Formatted(TravexTranslate(u"\n... und %d weitere Werte."), lines - 15);
        const CString question = shown + u"\n\n" + TravexTranslate(u"Die UGL-Datei trotzdem schreiben?");
        if (PromptMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDYES)
            return 0;
    }
    return WriteExportFile(params->FilePath, bytes, silent) ? 1 : 0;
}

bool BuildUglControlListing(const CString& fileName, CString& listing, CString& error)
{
    listing.Empty();
    error.Empty();
    // A regular file of a size a UGL file has: a folder, a device or a pipe never ends or is no file at all.
    const int fd = ::open(MapWindowsPath(fileName).ToUtf8().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st
    {
    };
    int err = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!err && !S_ISREG(st.st_mode))
        err = ENODEV;
    else if (!err && st.st_size > kMaxUglListingBytes)
        err = EFBIG;
    std::string bytes;
    if (!err) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                err = n < 0 ? errno : 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    if (fd >= 0)
        ::close(fd);
    if (err) {
        error = AfxFileErrorText(err, AfxFileAccess::Read);
        return false;
    }
    int records = 0;
    for (size_t pos = 0; pos + UGL_RECORD_LENGTH <= bytes.size(); pos += UGL_RECORD_LENGTH + 2) {
        const CString text = CodePageToString(kCodePage, bytes.substr(pos, UGL_RECORD_LENGTH));
        const CString kind = text.Left(3);
        if (const std::vector<CUglField>* fields = UglRecordFields(kind)) {
            ++records;
            listing.AppendFormat(u"%20s : \"%s\"\n", kind, kind);
            for (const CUglField& field : *fields)
                listing.AppendFormat(u"%20s : \"%s\"\n", CString::FromUtf8(field.name),
                                     text.Mid(field.pos, field.width));
        }
        listing += u"\n";
    }
    if (records == 0) {
        listing.Empty();
        error = TravexTranslate(u"Die Datei enthält keinen Satz des UGL-Formats.");
        return false;
    }
    return true;
}

bool BuildUglControlListing(const CString& fileName, CString& listing)
{
    CString error;
    return BuildUglControlListing(fileName, listing, error);
}

void WriteUglControlListing(const CString& fileName)
{
    CString listing;
    if (!BuildUglControlListing(fileName, listing))
        return;
    listing.Replace(u"\n", u"\r\n");
    // In the user's own folder, not under a fixed name in the shared temporary folder.
    const CString path = PathJoin(GetUserDataFolder(u"tmp"), TravexTranslate(u"Kontrolle.txt"));
    if (WriteExportFile(path, StringToCodePage(kCodePage, listing), 1) && Viewer())
        Viewer()(path);
}

void SetUglListingViewer(std::function<void(const CString& path)> viewer)
{
    Viewer() = std::move(viewer);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

int WriteUgl(CzanExchangeParams* params, CzanExchangeData* data)
{
    auto* page = DYNAMIC_DOWNCAST(CUglExportDlg, params);
    auto* project = dynamic_cast<CLvProject*>(data);
    return page && project ? WriteUglFile(page, project, 0) : 0;
}

const bool g_registered = [] {
    CTravex::RegisterWriter(RUNTIME_CLASS(CUglExportDlg), &WriteUgl);
    return true;
}();

} // namespace
