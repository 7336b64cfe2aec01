// GAEB 90 reader core: walks the records of a file and builds the project, its lots, trades and titles and
// their items, checking the structure on the way and logging every problem with its line.
#include "exchange/formats/GaebReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exchange/formats/GaebText.h"
#include "afx/AfxCp1252.h"
#include "afx/AfxFileSafe.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/GaebKept.h"
#include "win32/CodePage.h"
#include "win32/WinUser.h"

namespace {

const char16_t* const kUnnamed = u"<unbenannt>";
const char16_t* const kCrLf = u"\r\n";

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Record type of a line as a number (0..99), -1 for the contractual types, -2 for anything else.
constexpr int kTypeContract = -1;
constexpr int kTypeUnknown = -2;

// The record type is read from the bytes: digits and "T" are the same bytes in both code pages, and no other byte
// decodes to them.
int TypeNumber(std::string_view line)
{
    const char a = line.size() > 0 ? line[0] : ' ';
    const char b = line.size() > 1 ? line[1] : ' ';
    if (IsDigit(a) && IsDigit(b))
        return (a - '0') * 10 + (b - '0');
    if (a == 'T' && (b == '0' || b == '1' || b == '9'))
        return kTypeContract;
    return kTypeUnknown;
}

// A line of the file as a place in the bytes at hand.
struct CLineRef
{
    size_t Offset;
    int Length;
    int Number; // counted from 1 over every line of the file
};

// The file's lines: split at LF (a CR before it dropped, so CR LF and LF read alike), lines that are empty or all
// blank dropped, a DOS end-of-file mark ignored. LF, CR, blank and the end-of-file mark are the same bytes in
// both code pages, and no other byte decodes to their characters, so the bytes can be split before decoding.
// The lines are indexed as they are asked for, and only a window of them is held: a file is read in blocks, a
// partial line carried over to the next, so that neither its bytes nor its index are ever held whole.
class CLineSource
{
public:
    // All bytes at hand.
    explicit CLineSource(std::string_view bytes) : m_view(bytes) {}
    // An open file, read from its start in blocks.
    CLineSource(std::FILE* file, size_t block) : m_file(file), m_block(block) {}

    // Indexes the lines up to index; false when the file has fewer lines. Lines below keep are not asked for
    // again: their bytes and entries may go. A view of a line's bytes is valid until the next call.
    bool Has(size_t index, size_t keep)
    {
        while (index >= m_first + m_lines.size()) {
            if (m_done)
                return false;
            IndexMore(keep);
        }
        return true;
    }
    std::string_view Bytes(size_t index) const
    {
        const CLineRef& line = m_lines[index - m_first];
        return m_view.substr(line.Offset, static_cast<size_t>(line.Length));
    }
    int Length(size_t index) const { return m_lines[index - m_first].Length; }
    int Number(size_t index) const { return m_lines[index - m_first].Number; }
    // Back to the first line (a second pass).
    void Rewind()
    {
        m_lines.clear();
        m_first = 0;
        m_scan = 0;
        m_searched = 0;
        m_number = 0;
        m_done = false;
        m_tooLong = 0;
        if (m_file) {
            m_read = 0;
            m_view = {};
            m_ended = false;
            if (std::fseek(m_file, 0, SEEK_SET) != 0)
                m_failed = true;
        }
    }
    // The file could not be read to its end.
    bool Failed() const { return m_failed; }
    // Indexing stopped at a line longer than any record (its number), 0 when none was.
    int TooLongLine() const { return m_tooLong; }
    // Indexing stopped because the file went on past the byte limit.
    bool TooLarge() const { return m_tooLarge; }
    // No more bytes than this are read from a file (0: no limit).
    void SetLimit(unsigned long long bytes) { m_limit = bytes; }
    // What the lines indexed so far (all of them, once they were indexed to the end) say about the character set.
    const CGaebCharsetSurvey& Survey() const { return m_survey; }

private:
    // A batch of lines, so that the entries of lines gone are dropped now and then rather than one by one.
    static constexpr size_t kBatch = 1024;

public:
    // The longest line read: a record has 80 columns, and some programs add a little behind them.
    static constexpr size_t kMaxLineBytes = 1000;

private:

    void IndexMore(size_t keep)
    {
        Drop(keep);
        for (size_t added = 0; added < kBatch && !m_done;) {
            // The search for the line's end goes on where the last one stopped: a long line is scanned once,
            // not again after every block.
            const size_t from = std::max(m_scan, m_searched);
            const char* lf =
                from < m_view.size()
                    ? static_cast<const char*>(std::memchr(m_view.data() + from, '\n', m_view.size() - from))
                    : nullptr;
            const size_t end = lf ? static_cast<size_t>(lf - m_view.data()) : m_view.size();
            // A record has 80 columns: a line far longer is no record of this format, and is not read on.
            if (end > m_scan && end - m_scan > kMaxLineBytes) {
                // Unless the text ended before, at a DOS end-of-file mark with whatever behind it.
                const char* mark = static_cast<const char*>(std::memchr(m_view.data() + m_scan, '\x1A', end - m_scan));
                const size_t stop = mark ? static_cast<size_t>(mark - m_view.data()) : end;
                if (stop - m_scan <= kMaxLineBytes)
                    Take(m_scan, stop);
                else
                    m_tooLong = m_number + 1;
                m_done = true;
                break;
            }
            if (!lf && m_file && !m_ended) {
                m_searched = m_view.size();
                if (added > 0)
                    return; // the bytes of the lines just indexed stay where they are until the next call
                Load();
                continue;
            }
            if (!lf && m_scan >= end) {
                m_done = true;
                break;
            }
            added += Take(m_scan, end) ? 1 : 0;
            m_scan = end + 1;
            if (!lf)
                m_done = true;
        }
    }

    // The line between start and end (its LF or the end of the bytes); true when it is kept.
    bool Take(size_t start, size_t end)
    {
        size_t stop = end;
        if (stop > start && m_view[stop - 1] == '\r')
            --stop;
        ++m_number;
        std::string_view line = m_view.substr(start, stop - start);
        // Each line of the file is looked at once, in the first pass, whole: its words are named whole.
        if (m_number > m_surveyedLines) {
            m_survey.Take(line);
            m_surveyedLines = m_number;
        }
        // A DOS end-of-file mark ends the text; behind a record's 80 columns, in what the reader passes over, it
        // is a stray byte of that rest and ends nothing.
        const size_t eof = line.find('\x1A');
        if (eof != std::string_view::npos && eof < static_cast<size_t>(CGaebData::LineWidth)) {
            line = line.substr(0, eof);
            m_done = true;
        }
        // A line of white space only (blanks, a tab that an editor left) holds no record: passed over as an
        // empty one.
        if (line.find_first_not_of(" \t\v\f\r") == std::string_view::npos)
            return false;
        m_lines.push_back(CLineRef{start, static_cast<int>(line.size()), m_number});
        return true;
    }

    // Forgets the lines below keep.
    void Drop(size_t keep)
    {
        if (keep <= m_first)
            return;
        const size_t gone = std::min(keep - m_first, m_lines.size());
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(gone));
        m_first += gone;
    }

    // The next block of the file behind the bytes still needed (the lines held and the partial line).
    void Load()
    {
        const size_t from = m_lines.empty() ? m_scan : std::min(m_lines.front().Offset, m_scan);
        const size_t held = m_view.size() - std::min(from, m_view.size());
        if (from > 0 && held > 0)
            std::memmove(m_buffer.data(), m_buffer.data() + from, held);
        for (CLineRef& line : m_lines)
            line.Offset -= from;
        m_scan -= std::min(from, m_scan);
        m_searched -= std::min(from, m_searched);
        // A line longer than a block, or a window of lines that does not fit, makes the buffer grow.
        if (m_buffer.size() < held + m_block)
            m_buffer.resize(held + m_block);
        const size_t read = std::fread(m_buffer.data() + held, 1, m_buffer.size() - held, m_file);
        if (read == 0) {
            m_ended = true;
            m_failed = m_failed || std::ferror(m_file) != 0;
        }

        // A file that grows while it is read stops at the limit as one that was too large from the start.
        m_read += read;
        if (m_limit > 0 && m_read > m_limit) {
            m_tooLarge = true;
            m_failed = true;
            m_ended = true;
        }
        m_view = std::string_view(m_buffer.data(), held + read);
    }

    std::string_view m_view; // the bytes at hand: all of them, or the buffer's
    std::FILE* m_file = nullptr;
    size_t m_block = 0;
    std::string m_buffer;
    bool m_ended = false;          // the file has no more bytes
    bool m_failed = false;         // a read error
    std::vector<CLineRef> m_lines; // the lines from m_first on
    size_t m_first = 0;
    size_t m_scan = 0;     // where the next line begins in m_view
    size_t m_searched = 0; // m_view holds no LF from m_scan up to here
    int m_number = 0;      // the number of the last line indexed
    bool m_done = false;
    int m_tooLong = 0;
    bool m_tooLarge = false;
    unsigned long long m_limit = 0;
    unsigned long long m_read = 0;
    CGaebCharsetSurvey m_survey;
    int m_surveyedLines = 0; // lines of the file surveyed
};

const char16_t* DecodeTableOf(int oem)
{
    return SingleByteCodePageTable(oem ? 850 : 1252);
}

bool IsKnownType(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
    case 47:
    case 70:
    case 99:
        return true;
    default:
        return false;
    }
}

// True when the long text begins with the short text. Short lines are wrapped at 70 columns and long lines at 55,
// so the same words break at other places: a blank or line break on one side may be a blank or line break on the
// other, and a line break may fall inside a word that has none on the other side (a word longer than a line). A
// blank that one side has and the other does not is a difference (1/2" is not 1/2 "). end is where the part of
// the long text that repeats the short text ends.
bool BeginsWith(const CString& longText, const CString& shortText, int& end)
{
    auto isGap = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; };
    // Passes over a gap; true when it holds a blank or tab (more than a line break).
    auto skipGap = [&isGap](const CString& text, int& at) {
        bool blank = false;
        for (; at < text.GetLength() && isGap(text[at]); ++at)
            blank = blank || text[at] == u' ' || text[at] == u'\t';
        return blank;
    };
    int i = 0;
    int k = 0;
    for (;;) {
        const int shortGap = k;
        const int longGap = i;
        const bool shortBlank = skipGap(shortText, k);
        const bool longBlank = skipGap(longText, i);
        if (k == shortText.GetLength()) {
            end = i;
            while (end > 0 && isGap(longText[end - 1]))
                --end;
            return true;
        }
        // Words part on one side only where that side breaks a line.
        if ((shortBlank && i == longGap && i > 0) || (longBlank && k == shortGap && k > 0))
            return false;
        if (i == longText.GetLength() || longText[i] != shortText[k])
            return false;
        ++i;
        ++k;
    }
}

// Begins a new line of a multi-line text unless it is the first.
void NewLine(CString& text)
{
    if (!text.IsEmpty())
        text += kCrLf;
}

class CGaebReader
{
public:
    CGaebReader(CLineSource& source, const CGaebReadOptions& options, CGaebReadResult& result)
        : m_options(options), m_result(result), m_source(source), m_table(DecodeTableOf(options.Oem))
    {
        m_result.Project = std::make_unique<CLvProject>();
        m_project = m_result.Project.get();
        m_project->Root.Level = 0;
        m_stack.push_back(&m_project->Root);
    }

    bool Prescan(bool silent);
    int Read();

private:
    struct OzParts
    {
        CString Trade;
        CString Title;
        CString Position;
    };

    // ---- lines
    bool EndsInsideNumber(size_t index) const;
    static bool IsCreatorLine(const CString& text);
    // True when the file has the line; the walk never goes back before the line it stands on.
    bool HasLine(size_t index) { return m_source.Has(index, m_index > 0 ? m_index - 1 : 0); }
    // The line's bytes (the line must be there); valid until the next HasLine.
    std::string_view Bytes(size_t index) const { return m_source.Bytes(index); }
    // The decoded line; valid until another line is decoded.
    std::u16string_view Text(size_t index);
    int Type(size_t index) { return HasLine(index) ? TypeNumber(Bytes(index)) : kTypeUnknown; }
    int LineNo() { return HasLine(m_index) ? m_source.Number(m_index) : 0; }
    bool NextIs(std::initializer_list<int> types)
    {
        if (!HasLine(m_index + 1))
            return false;
        const int t = Type(m_index + 1);
        for (int x : types)
            if (x == t)
                return true;
        return false;
    }
    void Advance()
    {
        ++m_index;
        Visit();
    }
    void Visit();
    void Parse(const char* type);
    // Appends the trimmed text field at the column of the current line, a record of text only (no number field
    // to check), without parsing the whole line.
    void AppendText(const char* type, int column, CString& out)
    {
        CGaebData::AppendTrimmedText(GaebRecordDef(type), column, Bytes(m_index), m_table, out.str());
    }

    // ---- log and messages
    template <class... Args> void LogLine(EGaebProblemKind kind, const char16_t* format, const Args&... args)
    {
        LogAt(kind, LineNo(), format, args...);
    }
    template <class... Args> void LogAt(EGaebProblemKind kind, int line, const char16_t* format, const Args&... args)
    {
        CString text;
        text.Format(TravexTranslate(format), line, args...);
        Add(kind, line, text);
    }
    void Add(EGaebProblemKind kind, int line, const CString& text, int column = 0);
    void WarnRecord(int type, const CString& detail = CString());
    void WarnText(const CString& text, int line = -1, int column = 0);
    int Show(const CString& text, unsigned int style);
    // A stop message that says why the file is refused; when it tells the first error (none logged before it),
    // the caller need not tell that error again.
    void ShowRefusal(const CString& text);
    void TakeFieldProblems();

    // ---- handlers; each starts on its record's line and leaves m_index on the last line it used
    int Header();
    int LotBegin();
    int LotEnd();
    int RangeBegin();
    int RangeEnd();
    int TextBlock();
    void TextBefore(CLvStructure& node);
    int Position(const CString* text);
    int SubDescription();
    int PriceOnly();
    int Contract();
    void Executions();
    void ReadFollowing(CItemExchange& item, CString& shortText, CString& longText, bool subDescription);
    void ReadPrices(CItemExchange& item); // parses the record 23 on the current line first
    void TakePrices(CItemExchange& item); // from the record 23 just parsed
    CString CollectText();
    // The text of a block as GaebAppendBlock takes it (a block of one line without text: kGaebBlankLineBlock).
    CString CollectBlock();
    // The marks of the record 26 on the current line (columns 3-5), whose text was appended to text from the
    // index from on: noted with the line's text while it has any (KeepTextMarks gives them to the item).
    void NoteTextMarks(const CString& text, int from)
    {
        const std::string_view bytes = Bytes(m_index);
        // The first line without text after a line with text: what that line holds, should it end the text.
        if (text.GetLength() == from && ++m_nBlankLines == 1)
            m_strBlankAfter = text.Mid(m_nTextFrom, m_nTextLength);
        m_bLastMarked = bytes.size() > 2 && (bytes[2] != ' ' || (bytes.size() > 3 && bytes[3] != ' ') ||
                                             (bytes.size() > 4 && bytes[4] != ' '));
        if (m_bLastMarked)
            NoteMarkedLine(bytes, text, from);
        if (text.GetLength() > from) {
            m_nTextFrom = from;
            m_nTextLength = text.GetLength() - from;
            m_nBlankLines = 0;
        }
    }
    void NoteMarkedLine(std::string_view bytes, const CString& text, int from);
    // A new text whose marks are noted (those of a text no item took are dropped).
    void BeginTextMarks()
    {
        m_marks.clear();
        m_nTextFrom = 0;
        m_nTextLength = 0;
        m_nBlankLines = 0;
        m_bLastMarked = false;
    }
    void KeepTextMarks(CItemExchange& item)
    {
        // Lines without text at the end of the text are part of the file as received (a text is written without
        // them): noted as a line without marks after the text's last line, unless the last of them is noted.
        if (m_nBlankLines > 0 && !m_bLastMarked) {
            CGaebTextMark end;
            end.Marks = u"   ";
            end.Gap = m_nBlankLines;
            end.After = m_strBlankAfter;
            m_marks.push_back(std::move(end));
        }
        if (!m_marks.empty())
            SetGaebKeptText(item, kGaebTextMarks, GaebJoinTextMarks(m_marks));
        m_marks.clear();
        m_nBlankLines = 0;
        m_bLastMarked = false;
    }
    // Room for the texts of the lines ReadFollowing will read, so that they grow once.
    void ReserveTexts(CString& shortText, CString& longText, bool subDescription);
    // The description from the texts read (which it may take over).
    CString ChooseText(CItemExchange& item, CString& shortText, CString& longText);

    // ---- structure
    CLvStructure* Top() const { return m_stack.back(); }
    // Leaves the nodes above depth for good: their arrays give back the room they grew for and did not use
    // (the node stays where it is; its children and items, on the stack no more, may move).
    void Close(size_t depth)
    {
        while (m_stack.size() > depth) {
            m_stack.back()->Items.FreeExtra();
            m_stack.back()->Children.FreeExtra();
            m_stack.pop_back();
        }
    }
    OzParts Split(const CString& oz) const;
    bool MakeNode(const CString& oz, CLvStructure& node) const;
    bool LookupPath(const CString& oz);
    static CLvStructure* AddChild(CLvStructure* parent, CLvStructure&& node);
    static CLvStructure* FindOrAdd(CLvStructure* parent, int level, const CString& number);
    // A new item of the node: its new last item, made in place (an item is large, and is not built aside and
    // moved in), or with TakeItem one of its own until ItemDone hands it over.
    CItemExchange& NewItem(CLvStructure* node);
    void ItemDone();

    const CGaebReadOptions& m_options;
    CGaebReadResult& m_result;
    CLineSource& m_source;
    const char16_t* m_table; // characters of the file's code page
    std::u16string m_text;   // the decoded line m_textIndex
    size_t m_textIndex = static_cast<size_t>(-1);
    size_t m_index = 0;
    size_t m_visited = 0; // lines below this index were checked
    CGaebData m_data;
    CLvProject* m_project = nullptr;
    std::vector<CLvStructure*> m_stack; // root first, the current node last

    int m_nPhase = 0;
    int m_nLevels = 0;
    int m_nTradeWidth = 0;
    int m_nTitleWidth = 0;
    int m_nPositionWidth = 0;
    bool m_bLotFlag = false;
    bool m_bHasLotBegin = false;
    bool m_bHasLotEnd = false;
    bool m_bBrokenLine = false;
    bool m_bEndRecord = false; // record 99 was read
    int m_nPositionRecords = 0; // positions met so far, as record 99 counts them
    // Some programs write their lines without the trailing blanks and without line numbers: no line of the file
    // reaches the number columns. Their short lines are read as if padded, with one warning.
    bool m_bLongLine = false; // a line of the file reaches the number columns (found by the pre-scan)
    bool m_bPaddingWarned = false;
    int m_nItemLine = 0;   // line of the record that began the current item
    int m_nHeaderLine = 0; // line of record 00, 0 without one
    std::vector<CString> m_shownMessages;
    std::optional<CItemExchange> m_handed; // with TakeItem: the item being read
    std::vector<CGaebTextMark> m_marks;     // of the text being read (NoteTextMarks)
    int m_nTextFrom = 0;                    // the last line with text of it: where it starts in the text
    int m_nTextLength = 0;
    int m_nBlankLines = 0;                  // lines without text since that line (or the text's start)
    CString m_strBlankAfter;                // the text of that line, noted at the first line without text after it
    bool m_bLastMarked = false;             // the text's last line so far had marks
    CString m_strRecords06;                 // the records 06 of the header, one a line
    std::string m_headerBytes[5];           // the first records 01 to 04, as bytes (read again in another set)
    int m_nItems = 0;                       // positions and text positions read
};

void CGaebReader::NoteMarkedLine(std::string_view bytes, const CString& text, int from)
{
    CGaebTextMark mark;
    for (size_t i = 2; i < 5; ++i)
        mark.Marks += i < bytes.size() ? m_table[static_cast<unsigned char>(bytes[i])] : u' ';
    mark.Text = text.Mid(from);
    if (mark.Text.IsEmpty()) {
        mark.Gap = m_nBlankLines;
        if (m_nTextLength > 0)
            mark.After = text.Mid(m_nTextFrom, m_nTextLength);
    }
    m_marks.push_back(std::move(mark));
}

// ---------------------------------------------------------------------------------------------------------------
// Log

// One log entry: the text (whose own line end, where its format has one, is not doubled) and CR LF.
void CGaebReader::Add(EGaebProblemKind kind, int line, const CString& text, int column)
{
    CString entry = text;
    while (!entry.IsEmpty() && (entry.Right(1) == u"\n" || entry.Right(1) == u"\r"))
        entry = entry.Left(entry.GetLength() - 1);
    m_result.Log += entry;
    m_result.Log += kCrLf;
    CGaebProblem p;
    p.Kind = kind;
    p.Line = line;
    p.Column = column;
    p.Text = entry;
    m_result.Problems.push_back(std::move(p));
}

void CGaebReader::WarnRecord(int type, const CString& detail)
{
    CString text = GaebFormatText(TravexTranslate(u"1!%s: Zeile 2!%d\tSatz 3!%d in GAEB 4!%d"),
                                  {TravexTranslate(u"Warnung"), CString::Formatted(u"%d", LineNo()),
                                   CString::Formatted(u"%d", type), CString::Formatted(u"%d", m_nPhase)});
    if (!detail.IsEmpty())
        text.AppendFormat(u"; %s", TravexTranslate(detail));
    Add(EGaebProblemKind::Warning, LineNo(), text);
}

void CGaebReader::WarnText(const CString& text, int line, int column)
{
    if (line < 0)
        line = LineNo();
    const CString entry = GaebFormatText(TravexTranslate(u"1!%s: Zeile 2!%d 3!%s"),
                                         {TravexTranslate(u"Warnung"), CString::Formatted(u"%d", line), text});
    Add(EGaebProblemKind::Warning, line, entry, column);
}

int CGaebReader::Show(const CString& text, unsigned int style)
{
    m_result.Messages.push_back(text);
    if (!m_options.Prompt)
        return (style & 0x0F) == MB_YESNOCANCEL || (style & 0x0F) == MB_YESNO ? IDNO : IDOK;
    return m_options.Prompt(text, style);
}

void CGaebReader::ShowRefusal(const CString& text)
{
    int errors = 0;
    for (const CGaebProblem& p : m_result.Problems)
        errors += p.Kind == EGaebProblemKind::Error ? 1 : 0;
    if (errors <= 1)
        m_result.RefusalShown = true;
    Show(text, MB_OK | MB_ICONSTOP);
}

// Problems of the number fields go to the log; their message box ("Gaeb, line:" and the text, as every report of
// the field layer) is shown once per read, not once per field.
void CGaebReader::TakeFieldProblems()
{
    for (CGaebProblem& p : m_data.Problems) {
        WarnText(p.Text, p.Line, p.Column);
        if (!p.Message.IsEmpty()) {
            bool shown = false;
            for (const CString& m : m_shownMessages)
                shown = shown || m == p.Message;
            if (!shown) {
                m_shownMessages.push_back(p.Message);
                Show(CString::Formatted(u"%s, %ld:\n%s", CString(u"Gaeb"), static_cast<long>(p.Line), p.Message),
                     MB_OK | MB_ICONSTOP);
            }
        }
    }
    m_data.Problems.clear();
}

// Every line is checked once, when the walk first reaches it. A record needs its 74 columns of fields; the line
// number behind them is not checked, so a line of 74 to 80 columns is whole.
void CGaebReader::Visit()
{
    if (m_index < m_visited || !HasLine(m_index))
        return;
    m_visited = m_index + 1;
    const int length = m_source.Length(m_index);
    if (length < CGaebData::FieldEnd) {
        if (!m_bLongLine && !EndsInsideNumber(m_index)) {
            if (!m_bPaddingWarned) {
                m_bPaddingWarned = true;
                WarnText(TravexTranslate(u"Die Zeilen der Datei sind ohne Leerzeichen am Ende und ohne Zeilennummern "
                                         u"geschrieben; sie werden wie mit Leerzeichen aufgefüllt gelesen"));
            }
            return;
        }
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tSatz unvollständig: %d statt 80 Zeichen\r\n", length);
        m_bBrokenLine = true;
    } else if (length > CGaebData::LineWidth) {
        WarnText(
            CString::Formatted(TravexTranslate(u"Satz länger als 80 Zeichen (%d), der Rest wird übergangen"), length));
    }
}

// A line that stops inside a number field was cut off: numbers stand right-aligned, so a line that only lost its
// trailing blanks ends in a text field or at the end of a field.
bool CGaebReader::EndsInsideNumber(size_t index) const
{
    const std::string_view bytes = Bytes(index);
    if (bytes.size() < 2)
        return true;
    const char16_t type[2] = {static_cast<char16_t>(static_cast<unsigned char>(bytes[0])),
                              static_cast<char16_t>(static_cast<unsigned char>(bytes[1]))};
    const CGaebRecordDef* def = GaebRecordDef(type);
    if (def == nullptr)
        return false;
    const int last = static_cast<int>(bytes.size()); // the last column present, counted from 1
    for (int i = 0; i < def->Count; ++i) {
        const CGaebFieldDef& field = def->Fields[i];
        if (field.Kind != EGaebFieldKind::Number && field.Kind != EGaebFieldKind::Date)
            continue;
        if (last >= field.Column && last < field.Column + field.Width - 1)
            return true;
    }
    return false;
}

std::u16string_view CGaebReader::Text(size_t index)
{
    if (index != m_textIndex) {
        const std::string_view bytes = Bytes(index);
        m_text.resize(bytes.size());
        AfxDecodeSingleByte(m_table, bytes.data(), bytes.size(), m_text.data());
        m_textIndex = index;
    }
    return m_text;
}

void CGaebReader::Parse(const char* type)
{
    m_data.Parse(GaebRecordDef(type), Bytes(m_index), m_table, LineNo());
    if (!m_data.Problems.empty())
        TakeFieldProblems();
}

// ---------------------------------------------------------------------------------------------------------------
// Pre-scan: phase, OZ mask and lot records, before anything is built

bool CGaebReader::Prescan(bool silent)
{
    CString mask;
    CGaebHeader& header = m_result.Header;
    bool seen[5] = {};
    for (m_index = 0; HasLine(m_index); ++m_index) {
        const size_t index = m_index;
        const int type = Type(index);
        const int number = m_source.Number(index);
        m_bLongLine = m_bLongLine || m_source.Length(index) > CGaebData::FieldEnd;
        if (type == 0) {
            m_data.Parse(GaebRecordDef("00"), Bytes(index), m_table, number);
            m_nHeaderLine = number;
            CString phase = m_data.Text(11);
            phase.Trim();
            m_nPhase = TravexTextToInt(phase);
            mask = m_data.Text(63);
            m_bLotFlag = !m_data.IsEmpty(74);
            header.ShortTextOnly = m_data.Char(13) == u'K';
        } else if (type == 10) {
            m_bHasLotBegin = true;
        } else if (type == 33) {
            m_bHasLotEnd = true;
        } else if (type >= 1 && type <= 4 && !seen[type]) {
            // Header texts for the import page's preview: the first record of each type.
            seen[type] = true;
            m_headerBytes[type] = std::string(Bytes(index));
            const CString line(Text(index));
            CString text = line.Mid(2, type == 1 ? 40 : 60);
            text.TrimRight();
            switch (type) {
            case 1:
                header.Lv = text;
                header.WithPrices = line.GetLength() >= 72 && line[71] == u'X';
                break;
            case 2:
                header.Project = text;
                break;
            case 3:
                header.Client = text;
                break;
            default:
                header.Contractor = text;
                break;
            }
        }
    }
    m_data.Problems.clear(); // the walk reports them
    // The whole file has been seen: its bytes tell the character set, and the header texts read in it.
    m_result.OemUsed = GaebChooseCharset(m_source.Survey(), m_options.Oem ? 1 : 0, m_result.CharsetText,
                                         m_result.CharsetWarning);
    if ((m_result.OemUsed != 0) != (m_options.Oem != 0)) {
        m_table = DecodeTableOf(m_result.OemUsed);
        m_textIndex = static_cast<size_t>(-1);
        for (int type = 1; type <= 4; ++type) {
            if (m_headerBytes[type].empty())
                continue;
            std::u16string decoded(m_headerBytes[type].size(), u'\0');
            AfxDecodeSingleByte(m_table, m_headerBytes[type].data(), decoded.size(), decoded.data());
            const CString line(decoded);
            CString text = line.Mid(2, type == 1 ? 40 : 60);
            text.TrimRight();
            (type == 1 ? header.Lv : type == 2 ? header.Project : type == 3 ? header.Client : header.Contractor) =
                text;
        }
    }
    if (const int line = m_source.TooLongLine()) {
        const CString text = CString::Formatted(TravexTranslate(u"Zeile %d ist länger als %d Zeichen und damit kein "
                                                                u"Satz einer GAEB-90-Datei; die Datei wird nicht "
                                                                u"gelesen."),
                                                line, static_cast<int>(CLineSource::kMaxLineBytes));
        Add(EGaebProblemKind::Error, line, CString::Formatted(TravexTranslate(u"Fehler: %d\t%s"), line, text));
        ShowRefusal(text);
        return false;
    }

    for (int i = 0; i < mask.GetLength(); ++i) {
        const char16_t c = mask[i];
        if (!IsDigit(c))
            continue;
        if (c > u'2') {
            ShowRefusal(TravexTranslate(u"Das GAEB-Format mit Hierarchiestufe grösser als\nLos/Gewerk/Titel wird "
                                        u"nicht unterstützt."));
            return false;
        }
        if (c == u'2' && m_nLevels < 1)
            m_nLevels = 1;
    }
    for (int i = 0; i < mask.GetLength(); ++i) {
        switch (mask[i]) {
        case u'1':
            (m_nLevels == 1 ? m_nTradeWidth : m_nTitleWidth)++;
            break;
        case u'2':
            m_nTitleWidth++;
            break;
        case u'P':
        case u'I':
            m_nPositionWidth++;
            break;
        default:
            break;
        }
    }
    if (m_bLotFlag) {
        if (m_bHasLotBegin && m_bHasLotEnd) {
            m_nLevels = 2;
        } else if (!silent) {
            const int answer = Show(TravexTranslate(u"Das Loskennzeichen ist in der Datei gesetzt,\nsie enthält jedoch "
                                                    u"keine Losinformationen.\n\nDatei dennoch importieren?"),
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer != IDYES)
                return false;
        }
    }
    header.Phase = m_nPhase;
    header.Levels = m_nLevels;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The walk

int CGaebReader::Read()
{
    m_result.Log.Format(TravexTranslate(u"Datei: %s\r\n"), m_options.FileName);
    m_result.Log += m_result.CharsetText + kCrLf;
    if (!m_result.CharsetWarning.IsEmpty())
        Add(EGaebProblemKind::Warning, 0,
            CString::Formatted(TravexTranslate(u"Warnung: %d\t%s"), 0, m_result.CharsetWarning));

    // Empty or foreign input has no phase at all: say what the file is, not that its phase is unknown.
    if (m_nHeaderLine == 0) {
        const CString text = HasLine(0) ? TravexTranslate(u"Die Datei ist keine GAEB-90-Datei: der Kopfsatz (Satzart "
                                                          u"00) fehlt.")
                                        : TravexTranslate(u"Die Datei ist leer.");
        Add(EGaebProblemKind::Error, 0, CString::Formatted(TravexTranslate(u"Fehler: %d\t%s"), 0, text));
        ShowRefusal(text);
        return 0;
    }
    if (m_nPhase != 81 && m_nPhase != 83 && m_nPhase != 84) {
        const CString text = TravexTranslate(u"Die gewählte Phase wird nicht unterstützt.");
        Add(EGaebProblemKind::Error, m_nHeaderLine,
            CString::Formatted(TravexTranslate(u"Fehler: %d\t%s (%d)"), m_nHeaderLine, text, m_nPhase));
        ShowRefusal(text);
        return 0;
    }
    if (m_nPhase == 84 && m_options.Phase != 84 && !m_options.BidderSelected) {
        const CString text = TravexTranslate(u"GAEB 84 kann nur importiert werden,\nwenn ein Bieter ausgewählt wurde.");
        CString oneLine = text;
        oneLine.Replace(u"\n", u" ");
        Add(EGaebProblemKind::Error, m_nHeaderLine,
            CString::Formatted(TravexTranslate(u"Fehler: %d\t%s"), m_nHeaderLine, oneLine));
        ShowRefusal(text);
        return 0;
    }

    // The walk reads the file a second time.
    m_source.Rewind();
    m_textIndex = static_cast<size_t>(-1);
    int result = 1;
    for (m_index = 0; HasLine(m_index); ++m_index) {
        Visit();
        const int type = Type(m_index);
        int ok = 1;
        switch (type) {
        case 0:
            ok = Header();
            break;
        case 10:
            ok = LotBegin();
            break;
        case 11:
            if (m_nPhase == 84) {
                WarnRecord(type);
                ok = 0;
            } else {
                ok = RangeBegin();
            }
            break;
        case 20:
            ok = TextBlock();
            break;
        case 21:
            ++m_nPositionRecords;
            ok = Position(nullptr);
            break;
        case 23:
            if (m_nPhase == 84) {
                ++m_nPositionRecords; // a bid's position is its record 23 (that of a sub-description follows its 24)
                ok = PriceOnly();
            }
            break;
        case 24:
            ok = SubDescription();
            break;
        case 31:
            if (m_nPhase == 84) {
                WarnRecord(type);
                ok = 0;
            } else {
                ok = RangeEnd();
            }
            break;
        case 33:
            ok = LotEnd();
            break;
        case 35:
        case 45:
        case 46:
        case 47:
            WarnRecord(type);
            break;
        case 41:
            Executions();
            break;
        case 99:
            m_bEndRecord = true;
            Parse("99");
            m_project->Vat = m_data.Value(22) / 100;
            // The end record counts the positions written; fewer read means lines were lost on the way.
            if (!m_data.IsEmpty(70) && static_cast<int>(m_data.Value(70)) != m_nPositionRecords)
                WarnText(CString::Formatted(TravexTranslate(u"Der Endesatz (Satzart 99) zählt %d Positionen, "
                                                            u"gelesen wurden %d; die Datei ist vielleicht "
                                                            u"unvollständig."),
                                            static_cast<int>(m_data.Value(70)), m_nPositionRecords));
            break;
        case kTypeContract:
            if (Bytes(m_index)[1] == '0')
                ok = Contract();
            else
                WarnText(CString::Formatted(TravexTranslate(u"Satz %s außerhalb der vertraglichen Regelungen"),
                                            CString(Text(m_index).substr(0, 2))));
            break;
        case kTypeUnknown:
            LogLine(EGaebProblemKind::Error, u"Fehler: %d\tUnbekannte Satzart '%s'\r\n",
                    CString(Text(m_index).substr(0, 2)));
            ok = 0;
            break;
        default:
            if (!IsKnownType(type))
                WarnRecord(type, u"Satzart nicht unterstützt");
            break;
        }
        if (!ok) {
            result = 0;
            if (type == 0)
                break;
        }
        if (m_options.Step)
            m_options.Step();
        if (m_options.Cancelled && m_options.Cancelled()) {
            m_result.Cancelled = true;
            return 0;
        }
    }
    // A file cut off (at a line end, so no line is broken) has no end record: what was read is kept, but the
    // user is told that the file may be incomplete and how far it went.
    if (!m_bEndRecord && m_index > 0 && result && !m_bBrokenLine)
        WarnText(CString::Formatted(TravexTranslate(u"Der Endesatz (Satzart 99) fehlt; die Datei ist vielleicht "
                                                    u"unvollständig. Gelesen wurden %d Zeilen."),
                                    static_cast<int>(m_index)),
                 static_cast<int>(m_index));
    // Broken lines fail the read as well.
    if (m_bBrokenLine)
        result = 0;
    // A bill of quantities from which nothing was read, neither a position nor a lot, trade or title, would become
    // an empty LV: it is refused, saying so, and the file is named as it ended. Its outline alone is an LV.
    if (result && (m_nPhase == 81 || m_nPhase == 83) && m_nItems == 0 && m_project->Root.Children.GetSize() == 0) {
        const CString text = CString::Formatted(TravexTranslate(u"Die zu importierende Datei enthält keine Positionen "
                                                                u"(gelesen wurden %d Zeilen); es wird kein LV "
                                                                u"angelegt."),
                                                static_cast<int>(m_index));
        Add(EGaebProblemKind::Error, 0, CString::Formatted(TravexTranslate(u"Fehler: %d\t%s"), 0, text));
        ShowRefusal(text);
        result = 0;
    }
    if (result)
        m_project->PostText = m_project->Root.Text3;
    m_project->Root.CheckStructure();
    return result;
}

int CGaebReader::Header()
{
    Parse("00");
    m_project->ProjectNo = m_data.TrimmedText(14);
    SetGaebKeptText(*m_project, kGaebProjectId, m_data.TrimmedText(29));
    if (m_project->Addresses.GetSize() < CLvProject::DefaultAddressCount)
        m_project->Addresses.SetSize(CLvProject::DefaultAddressCount);
    while (NextIs({1, 2, 3, 4, 6, 7, 8, 20})) {
        Advance();
        const int type = Type(m_index);
        switch (type) {
        case 1:
            Parse("01");
            m_project->Name = m_data.TrimmedText(3);
            m_project->Date = GaebParseDate(m_data.Text(43));
            m_project->DeliveryDate = GaebParseDate(m_data.Text(51));
            m_project->DeliveryTime = GaebParseTime(m_data.Text(59));
            break;
        case 2:
            Parse("02");
            m_project->BuildingProject = m_data.TrimmedText(3);
            break;
        case 3:
            Parse("03");
            m_project->Addresses[1].Name = m_data.TrimmedText(3);
            break;
        case 4:
            if (m_nPhase == 81 || m_nPhase == 83)
                WarnRecord(type);
            Parse("04");
            m_project->Addresses[3].Name = m_data.TrimmedText(3);
            break;
        case 6: {
            if (m_nPhase == 81)
                WarnRecord(type);
            // Its fields as they stand, to be written back (a blank record keeps one blank).
            Parse("06");
            CString record(m_data.Char(3));
            for (const int column : {4, 18, 32, 46, 60})
                record += m_data.Text(column);
            record.TrimRight();
            if (!m_strRecords06.IsEmpty())
                m_strRecords06 += u'\n';
            m_strRecords06 += record.IsEmpty() ? CString(u" ") : record;
            SetGaebKeptText(*m_project, kGaebRecords06, m_strRecords06);
            break;
        }
        case 7:
            if (m_nPhase == 84)
                WarnRecord(type);
            break;
        case 8: {
            Parse("08");
            CString currency = m_data.Text(3).Left(3);
            currency.TrimRight();
            m_project->Currency = currency;
            break;
        }
        case 20: {
            // The block our writer opens the file with names the program; it is no part of the project's text.
            // Every other block before the first range is, each in its turn.
            const CString text = CollectBlock();
            if (!IsCreatorLine(text))
                GaebAppendBlock(m_project->PreText, text);
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

bool CGaebReader::IsCreatorLine(const CString& text)
{
    const CString start = TravexTranslate(u"erzeugt mit Zanvik LV (KE");
    return text.GetLength() == start.GetLength() + 3 && text.Left(start.GetLength()) == start &&
           IsDigit(text[start.GetLength()]) && IsDigit(text[start.GetLength() + 1]) && text.Right(1) == u")";
}

// The text lines 25 and 26 after the current line, each trimmed right, joined by CR LF.
CString CGaebReader::CollectText()
{
    CString text;
    bool first = true;
    BeginTextMarks();
    while (NextIs({25, 26})) {
        Advance();
        const bool isShort = Type(m_index) == 25;
        if (!first)
            text += kCrLf;
        first = false;
        const int from = text.GetLength();
        AppendText(isShort ? "25" : "26", isShort ? 3 : 6, text);
        if (!isShort)
            NoteTextMarks(text, from);
    }
    return text;
}

CString CGaebReader::CollectBlock()
{
    const bool lines = NextIs({25, 26});
    CString text = CollectText();
    return lines && text.IsEmpty() ? CString(kGaebBlankLineBlock) : text;
}

int CGaebReader::LotBegin()
{
    Parse("10");
    Close(1);
    CLvStructure node;
    node.Level = 1;
    node.Number = m_data.Text(3);
    node.Number.Trim();
    node.Name = m_data.Text(5);
    node.Name.Trim();
    if (node.Name.IsEmpty())
        node.Name = kUnnamed;
    node.Order = static_cast<LONG>(m_project->Root.Children.GetSize()) + 1;
    TextBefore(node);
    m_stack.push_back(AddChild(&m_project->Root, std::move(node)));
    return 1;
}

int CGaebReader::LotEnd()
{
    Parse("33");
    CLvStructure& root = m_project->Root;
    int ok = 1;
    if (root.Children.GetSize() == 0 || root.Children[root.Children.GetSize() - 1].Level != 1) {
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tEnde Los (Satz 33) ohne Beginn Los (Satz 10)\r\n");
        ok = 0;
    } else {
        CString number = m_data.Text(3);
        number.Trim();
        if (number != root.Children[root.Children.GetSize() - 1].Number) {
            LogLine(EGaebProblemKind::Error, u"Fehler: %d\tLosnummer in Ende Los (Satz 33) nicht passend zu "
                                             u"Losnummer in letztem Beginn Los (Satz 10)\r\n");
            ok = 0;
        }
    }
    Close(1);
    return ok;
}

CGaebReader::OzParts CGaebReader::Split(const CString& oz) const
{
    OzParts parts;
    parts.Trade = oz.Mid(0, m_nTradeWidth);
    parts.Title = oz.Mid(m_nTradeWidth, m_nTitleWidth);
    parts.Position = oz.Mid(m_nTradeWidth + m_nTitleWidth, m_nPositionWidth);
    parts.Trade.Trim();
    parts.Title.Trim();
    parts.Position.Trim();
    return parts;
}

bool CGaebReader::MakeNode(const CString& oz, CLvStructure& node) const
{
    const OzParts parts = Split(oz);
    if (!parts.Title.IsEmpty()) {
        node.Level = 3;
        node.Number = parts.Title;
        return true;
    }
    if (!parts.Trade.IsEmpty()) {
        node.Level = 2;
        node.Number = parts.Trade;
        return true;
    }
    return false;
}

CLvStructure* CGaebReader::AddChild(CLvStructure* parent, CLvStructure&& node)
{
    const INT_PTR i = parent->Children.Add(std::move(node));
    CLvStructure* child = &parent->Children[i];
    child->Parent = parent;
    return child;
}

CLvStructure* CGaebReader::FindOrAdd(CLvStructure* parent, int level, const CString& number)
{
    for (INT_PTR i = 0; i < parent->Children.GetSize(); ++i)
        if (parent->Children[i].Number == number)
            return &parent->Children[i];
    CLvStructure node;
    node.Level = level;
    node.Number = number;
    node.Order = static_cast<LONG>(parent->Children.GetSize()) + 1;
    return AddChild(parent, std::move(node));
}

CItemExchange& CGaebReader::NewItem(CLvStructure* node)
{
    ++m_nItems;
    if (m_options.TakeItem) {
        CItemExchange& item = m_handed.emplace();
        item.Parent = node;
        return item;
    }
    const INT_PTR i = node->Items.GetSize();
    node->Items.SetSize(i + 1);
    CItemExchange& item = node->Items[i];
    item.Parent = node;
    item.Order = static_cast<LONG>(i) + 1;
    return item;
}

void CGaebReader::ItemDone()
{
    if (m_handed) {
        m_options.TakeItem(*m_handed->Parent, *m_handed);
        m_handed.reset();
    }
}

int CGaebReader::RangeBegin()
{
    Parse("11");
    const CString oz = m_data.Text(3);
    CLvStructure node;
    if (!MakeNode(oz, node)) {
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tBeginn Bereich (Satz 11) ohne Ordnungszahl '%s'\r\n", oz);
        return 0;
    }
    // The file's own word for the level ("Bereich", "Abschnitt"), written back as it stood.
    SetGaebKeptText(node, kGaebLevelWord, m_data.TrimmedText(17));
    while (m_stack.size() > 1 && Top()->Level >= node.Level)
        Close(m_stack.size() - 1);
    node.Order = static_cast<LONG>(Top()->Children.GetSize()) + 1;
    while (NextIs({12})) {
        Advance();
        Parse("12");
        if (!node.Name.IsEmpty())
            node.Name += u' ';
        node.Name.str().append(m_data.TrimmedView(3));
    }
    node.Name.TrimRight();
    if (node.Level == 2)
        TextBefore(node);
    m_stack.push_back(AddChild(Top(), std::move(node)));
    return 1;
}

int CGaebReader::RangeEnd()
{
    Parse("31");
    const CString oz = m_data.Text(3);
    CLvStructure node;
    if (!MakeNode(oz, node)) {
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tEnde Bereich (Satz 31) ohne Ordnungszahl '%s'\r\n", oz);
        return 0;
    }
    if (m_stack.size() < 2 || node.Level != Top()->Level || node.Number != Top()->Number) {
        CString open = m_stack.size() < 2 ? CString() : Top()->Number;
        LogLine(EGaebProblemKind::Error,
                u"Fehler: %d\tEnde Bereich (Satz 31) '%s' passt nicht zum offenen Bereich '%s'\r\n", node.Number, open);
        return 0;
    }
    while (NextIs({32})) {
        Advance();
        if (m_nPhase == 81)
            WarnRecord(32);
    }
    Close(m_stack.size() - 1);
    return 1;
}

// The text blocks right after a lot's record 10 or a trade's records 12, before anything it holds: its text before,
// every block of them in their order.
void CGaebReader::TextBefore(CLvStructure& node)
{
    while (NextIs({20})) {
        Advance();
        GaebAppendBlock(node.PreText, CollectBlock());
    }
}

int CGaebReader::TextBlock()
{
    if (Top()->Level == 3) {
        CString text = CollectText();
        if (text.IsEmpty())
            text = u" ";
        return Position(&text);
    }
    // After what a node holds: its text after, each block added to those before it.
    GaebAppendBlock(Top()->Text3, CollectBlock());
    return 1;
}

int CGaebReader::Position(const CString* text)
{
    if (text && Top()->Level != 3) {
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tText-Position ausserhalb Titel gefunden.\r\n");
        return 0;
    }
    CString oz;
    const size_t depth = m_stack.size();
    m_nItemLine = LineNo();
    if (!text) {
        Parse("21");
        oz = m_data.Text(3);
        if (m_nPhase == 84) {
            if (!LookupPath(oz))
                return Split(oz).Position.IsEmpty() ? 1 : 0;
        } else if (Top()->Level != 3) {
            CLvStructure* current = Top();
            if (current->Children.GetSize() == 0) {
                LogLine(EGaebProblemKind::Note,
                        u"Notiz: %d\tPosition ohne zugehörigen Titel gefunden. Allgemeiner Titel '%s' angelegt\r\n",
                        CString(kUnnamed));
                CLvStructure title;
                title.Level = 3;
                title.Name = kUnnamed;
                title.Number = u"01";
                title.Order = 1;
                AddChild(current, std::move(title));
            }
            m_stack.push_back(&current->Children[current->Children.GetSize() - 1]);
        }
    }
    CLvStructure* node = Top();

    CItemExchange& item = NewItem(node);
    if (text) {
        item.Action = u"X";
        item.Description = *text;
        KeepTextMarks(item);
        ItemDone();
        return 1;
    }

    item.Position = Split(oz).Position;
    item.Position.TrimRight();
    const char16_t kind1 = m_data.Char(12);
    const char16_t kind2 = m_data.Char(13);
    const char16_t kind3 = m_data.Char(14);
    const CString unit = m_data.TrimmedText(35);
    const char16_t mark43 = m_data.Char(43);
    if (mark43 != u' ')
        SetGaebKeptText(item, kGaebMark43, CString(mark43));
    bool withQuantity = true;
    if (kind1 == u'A') {
        item.Action = u"A";
    } else if (kind1 == u'S') {
        if (unit == u"xxxx")
            withQuantity = false;
        else
            item.Action = u"H";
    } else if (kind2 == u'E') {
        item.Action = u"E";
    } else if (kind2 == u'M') {
        item.Action = u"C";
    } else if ((!unit.IsEmpty() && (unit[0] == u'%')) || m_data.Char(20) == u'Z') {
        item.Action = u"%";
    }

    const double quantity = m_data.Value(24) * (m_data.Char(23) == u'-' ? -1 : 1);
    CString shortText;
    CString longText;
    if (kind3 == u'H') {
        // A text position given as a position: its text is all the 25 and 26 lines that follow.
        item.Action = u"X";
        CString all;
        BeginTextMarks();
        while (NextIs({25, 26})) {
            Advance();
            const bool isShort = Type(m_index) == 25;
            NewLine(all);
            const int from = all.GetLength();
            AppendText(isShort ? "25" : "26", isShort ? 3 : 6, all);
            if (!isShort)
                NoteTextMarks(all, from);
        }
        item.Description = std::move(all);
        KeepTextMarks(item);
        ItemDone();
        m_stack.resize(depth);
        return 1;
    }
    if (kind3 == u'L')
        item.OverPositionId = -1;
    else if (kind3 == u'N')
        item.OverPositionId = 0;
    else
        WarnText(CString::Formatted(TravexTranslate(u"Unbekannter Positionstyp '%s'"), CString(kind3)));

    if (withQuantity) {
        item.Quantity = quantity;
        item.Unit = unit;
    }
    ReadFollowing(item, shortText, longText, false);
    item.Description = ChooseText(item, shortText, longText);
    KeepTextMarks(item);
    ItemDone();
    m_stack.resize(depth);
    return 1;
}

// The records that belong to the position or sub-description just read.
// An item has one record 23: a second one belongs to the next item (in a bid, prices follow each other).
void CGaebReader::ReserveTexts(CString& shortText, CString& longText, bool subDescription)
{
    size_t shortLength = 0;
    size_t longLength = 0;
    bool prices = false;
    for (size_t index = m_index + 1; HasLine(index); ++index) {
        const int type = Type(index);
        if (type == 25)
            shortLength += CGaebData::TrimmedTextBound(GaebRecordDef("25"), 3, Bytes(index)) + 2;
        else if (type == 26)
            longLength += CGaebData::TrimmedTextBound(GaebRecordDef("26"), 6, Bytes(index)) + 2;
        else if (type == 23 && !prices)
            prices = true;
        else if (subDescription || !(type == 22 || type == 27 || type == 28 || type == 30 || type == 70))
            break;
    }
    shortText.str().reserve(shortLength);
    longText.str().reserve(longLength);
}

void CGaebReader::ReadFollowing(CItemExchange& item, CString& shortText, CString& longText, bool subDescription)
{
    ReserveTexts(shortText, longText, subDescription);
    BeginTextMarks();
    bool prices = false;
    int longLines = 0;
    for (;;) {
        if (!HasLine(m_index + 1))
            return;
        const int type = Type(m_index + 1);
        if (subDescription && type != 23 && type != 25 && type != 26)
            return;
        if (type == 23 && prices)
            return;
        prices = prices || type == 23;
        switch (type) {
        case 22:
            Advance();
            WarnRecord(type);
            break;
        case 23:
            Advance();
            if (m_nPhase == 81)
                WarnRecord(type);
            ReadPrices(item);
            break;
        case 25:
            Advance();
            if (m_nPhase == 84)
                WarnRecord(type);
            NewLine(shortText);
            AppendText("25", 3, shortText);
            break;
        case 26:
            Advance();
            if (m_nPhase == 84)
                WarnRecord(type, u"Bietertextergänzung nicht unterstützt");
            // Every line is one of the text's, also one without text before the first with text.
            if (longLines++ > 0)
                longText += kCrLf;
            {
                const int from = longText.GetLength();
                AppendText("26", 6, longText);
                NoteTextMarks(longText, from);
            }
            break;
        case 27:
        case 28:
            Advance();
            if (m_nPhase == 84)
                WarnRecord(type);
            break;
        case 30:
            Advance();
            if (m_nPhase != 84)
                WarnRecord(type);
            break;
        case 70:
            Advance();
            break;
        default:
            return;
        }
    }
}

void CGaebReader::ReadPrices(CItemExchange& item)
{
    Parse("23");
    TakePrices(item);
}

// The unit price has a tenth of a cent in column 23 in files of other programs. A price below one cent has its
// cent columns blank and only the tenth.
void CGaebReader::TakePrices(CItemExchange& item)
{
    if (m_data.IsEmpty(13) && m_data.Value(23) == 0) {
        item.Offered = 0;
        item.EP = 0;
        item.GP = 0;
        return;
    }
    item.Offered = 1;
    const double unitPrice = m_data.Value(13) + m_data.Value(23) / 1000;
    const double total = m_data.Value(25);
    item.EP = m_data.Char(12) == u'-' ? -unitPrice : unitPrice;
    item.GP = m_data.Char(24) == u'-' ? -total : total;
}

CString CGaebReader::ChooseText(CItemExchange& item, CString& shortText, CString& longText)
{
    if (shortText.IsEmpty() && longText.IsEmpty()) {
        WarnText(TravexTranslate(u"Weder Kurz- noch Langtext angegeben"), m_nItemLine);
        return CString();
    }
    // The text begins with the client's short text wherever it has one: its length goes with the item, so that a
    // file written again carries the short text as it came (negative: the long text did not repeat it).
    const auto keepShort = [&](int sign) {
        if (!shortText.IsEmpty())
            SetShortTextLength(item, sign * shortText.GetLength());
    };
    switch (m_options.TextMode) {
    case 1:
        if (!shortText.IsEmpty()) {
            keepShort(1);
            return std::move(shortText);
        }
        LogAt(EGaebProblemKind::Note, m_nItemLine, u"Notiz: %d\tKurztext nicht gefunden, Langtext verwendet\r\n");
        return std::move(longText);
    case 2:
        if (!longText.IsEmpty())
            return std::move(longText);
        LogAt(EGaebProblemKind::Note, m_nItemLine, u"Notiz: %d\tLangtext nicht gefunden, Kurztext verwendet\r\n");
        keepShort(1);
        return std::move(shortText);
    case 3:
        if (shortText.IsEmpty())
            return std::move(longText);
        keepShort(-1); // the long text follows it, or there is none: no record 26 that the file did not have
        if (longText.IsEmpty())
            return std::move(shortText);
        return shortText + kCrLf + longText;
    default:
        if (shortText.IsEmpty())
            return std::move(longText);
        if (longText.IsEmpty()) {
            keepShort(-1);
            return std::move(shortText);
        }
        // The repeated part keeps the lines of the short text: a short line of up to 70 columns stays one line
        // (the long text breaks it at 55), so the text's first line is the short text as the file has it. A long
        // text that begins with lines without text repeats nothing: those lines follow the short text.
        int end = 0;
        if (longText[0] != u'\r' && BeginsWith(longText, shortText, end)) {
            keepShort(1);
            return shortText + longText.Mid(end);
        }
        keepShort(-1);
        return shortText + kCrLf + longText;
    }
}

int CGaebReader::SubDescription()
{
    m_nItemLine = LineNo();
    Parse("24");
    // It belongs to the current node, whatever its level; the records it reads leave that node current.
    CItemExchange& item = NewItem(Top());
    item.Action = u"U";
    item.OverPositionId = 1;
    item.Quantity = m_data.Value(6) * (m_data.Char(5) == u'-' ? -1 : 1);
    item.Unit = m_data.TrimmedText(17);
    CString shortText;
    CString longText;
    ReadFollowing(item, shortText, longText, true);
    item.Description = ChooseText(item, shortText, longText);
    KeepTextMarks(item);
    ItemDone();
    return 1;
}

int CGaebReader::PriceOnly()
{
    Parse("23");
    const CString oz = m_data.Text(3);
    if (!LookupPath(oz))
        return Split(oz).Position.IsEmpty() ? 1 : 0;
    CItemExchange& item = NewItem(Top());
    item.Position = Split(oz).Position;
    TakePrices(item);
    // A bid has no record 21: its quantity is the one of record 23.
    item.Quantity = m_data.Value(38) * (m_data.Char(37) == u'-' ? -1 : 1);
    ItemDone();
    return 1;
}

// Phase 84: finds the title of an OZ, creating trade and title where they are missing, and makes it current.
bool CGaebReader::LookupPath(const CString& oz)
{
    const OzParts parts = Split(oz);
    if (parts.Position.IsEmpty()) {
        CString shown = oz;
        shown.Trim();
        LogLine(EGaebProblemKind::Error, u"Fehler: %d\tUngültige Positionsnummer '%s'\r\n", shown);
        return false;
    }
    CLvStructure* root = &m_project->Root;
    m_stack.resize(1);
    CLvStructure* trade = root;
    if (m_nLevels == 1) {
        trade = FindOrAdd(root, 2, parts.Trade);
        m_stack.push_back(trade);
    } else if (m_nLevels == 2) {
        if (root->Children.GetSize() == 0) {
            LogLine(EGaebProblemKind::Error,
                    u"Fehler: %d\tDie Struktur der Datei ist nicht GAEB-konform. Es wurde kein Los-Eintrag gefunden, "
                    u"obwohl das Loskennzeichen gesetzt ist.\r\n");
            ShowRefusal(TravexTranslate(u"Die Struktur der Datei ist nicht GAEB-konform:\nEs wurde kein Los-Eintrag "
                                        u"gefunden, obwohl das Loskennzeichen gesetzt ist."));
            return false;
        }
        CLvStructure* lot = &root->Children[root->Children.GetSize() - 1];
        m_stack.push_back(lot);
        trade = FindOrAdd(lot, 2, parts.Trade);
        m_stack.push_back(trade);
    }
    m_stack.push_back(FindOrAdd(trade, 3, parts.Title));
    return true;
}

// Contractual regulations: T1 lines up to T9.
int CGaebReader::Contract()
{
    CString text;
    int ok = 1;
    for (;;) {
        Visit();
        const std::string_view line = Bytes(m_index);
        const int type = TypeNumber(line);
        if (type == kTypeContract && line[1] == '0') {
            // passed over
        } else if (type == kTypeContract && line[1] == '1') {
            AppendText("T1", 3, text);
            text += kCrLf;
        } else if (type == kTypeContract && line[1] == '9') {
            break;
        } else {
            LogLine(EGaebProblemKind::Error, u"Fehler: %d\tVertragliche Regelungen nicht mit T9 abgeschlossen\r\n");
            --m_index; // this line goes back to the dispatch
            ok = 0;
            break;
        }
        if (!HasLine(m_index + 1)) {
            LogLine(EGaebProblemKind::Error, u"Fehler: %d\tVertragliche Regelungen nicht mit T9 abgeschlossen\r\n");
            ok = 0;
            break;
        }
        ++m_index;
    }
    if (text.GetLength() >= 2 && text.Right(2) == kCrLf)
        text = text.Left(text.GetLength() - 2);
    if (!m_project->Contract.IsEmpty())
        m_project->Contract += kCrLf;
    m_project->Contract += text;
    return ok;
}

// Execution descriptions are not supported: the note, and their lines are passed over.
void CGaebReader::Executions()
{
    LogLine(EGaebProblemKind::Note, u"Notiz: %d\tAusführungsbeschreibungen nicht unterstützt\r\n");
    while (NextIs({25, 26, 41, 42}))
        Advance();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

namespace {

// A file is read in blocks of this size: small beside the tree a file of some size gives, and large enough that
// the reads cost nothing beside the parse.
constexpr size_t kBlockSize = 16 * 1024;

CGaebReadResult ReadLines(CLineSource& source, const CGaebReadOptions& options)
{
    CGaebReadResult result;
    CGaebReader reader(source, options, result);
    if (!reader.Prescan(!options.Prompt))
        return result;
    result.Prescanned = true;
    result.Result = reader.Read();
    return result;
}

CGaebReadResult ReadHeaderLines(CLineSource& source, const CGaebReadOptions& options)
{
    CGaebReadResult result;
    CGaebReadOptions silent = options;
    silent.Prompt = nullptr;
    CGaebReader reader(source, silent, result);
    result.Prescanned = reader.Prescan(true);
    result.Result = result.Prescanned ? 1 : 0;
    return result;
}

CGaebReadResult Refused(const CString& cause)
{
    CGaebReadResult result;
    result.Project = std::make_unique<CLvProject>();
    result.ReadFailed = true;
    result.FailureText = cause;
    return result;
}

CString TooLargeText(unsigned long long limit)
{
    return CString::Formatted(TravexTranslate(u"Die Datei ist größer als %lld MB und wird nicht gelesen."),
                              static_cast<long long>(limit / (1024 * 1024)));
}

template <class Read>
CGaebReadResult ReadFile(const CString& path, const CGaebReadOptions& options, size_t blockSize, Read read)
{
    const int fd = ::open(path.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refused(AfxFileErrorText(errno, AfxFileAccess::Read));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        // A folder, a device (one like /dev/zero never ends) or a socket is no GAEB file.
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return Refused(folder ? TravexTranslate(u"Das ist ein Ordner, keine Datei.")
                              : TravexTranslate(u"Das ist keine gewöhnliche Datei (ein Gerät oder ein Socket)."));
    }
    const unsigned long long limit = options.MaxBytes ? options.MaxBytes : kGaebMaxBytes;
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > limit) {
        ::close(fd);
        return Refused(TooLargeText(limit));
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int err = errno;
        ::close(fd);
        return Refused(AfxFileErrorText(err, AfxFileAccess::Read));
    }
    CGaebReadResult result;
    if (S_ISREG(info.st_mode)) {
        // The blocks go straight into the source's buffer.
        std::setvbuf(file, nullptr, _IONBF, 0);
        CLineSource source(file, blockSize ? blockSize : kBlockSize);
        source.SetLimit(limit);
        result = read(source, options);
        result.ReadFailed = source.Failed();
        if (source.TooLarge())
            result.FailureText = TooLargeText(limit);
    } else {
        // A pipe cannot be read twice: it is read whole, as it comes, up to the limit.
        std::string bytes;
        char block[4096];
        size_t n;
        bool tooLarge = false;
        while (!tooLarge && (n = std::fread(block, 1, sizeof block, file)) > 0) {
            tooLarge = bytes.size() + n > limit;
            if (!tooLarge)
                bytes.append(block, n);
        }
        if (tooLarge) {
            std::fclose(file);
            return Refused(TooLargeText(limit));
        }
        const bool failed = std::ferror(file) != 0;
        CLineSource source(bytes);
        result = read(source, options);
        result.ReadFailed = failed;
    }
    std::fclose(file);
    return result;
}

} // namespace

namespace {

// How a byte above 127 reads in German text: 1 a letter or sign in the DOS code page that is a rare sign in
// Windows', 2 a byte Windows' leaves undefined (a letter in DOS), 3 a letter or sign in Windows' that is box drawing
// or a foreign letter in DOS, 0 where both read alike sensibly or neither tells.
struct CCharsetClasses
{
    unsigned char Of[256] = {};
    bool Box[256] = {}; // of class 3, what 850 draws as a box
    CCharsetClasses()
    {
        for (unsigned char c : {0x84, 0x94, 0x8E, 0x99, 0x9A, 0xE1, 0xF5, 0xF8, 0xFD})
            Of[c] = 1; // ä ö Ä Ö Ü ß § ° ² (in 1252: „ ” Ž ™ š á õ ø ý)
        for (unsigned char c : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            Of[c] = 2; // ü ì Å É Ø
        for (unsigned char c : {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2, 0xB3, 0xA7, 0xB5, 0xE9,
                                0xD7, 0x80})
            Of[c] = 3; // ä ö ü Ä Ö Ü ß ° ± ² ³ § µ é × € (in 850: õ ÷ ³ ─ Í ▄ ▀ ░ ▒ ▓ │ º Á Ú Î Ç)
        for (unsigned char c : {0xC4, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2, 0xB3})
            Box[c] = true; // Ä Ü ß ° ± ² ³ (in 850: ─ ▄ ▀ ░ ▒ ▓ │)
    }
};

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const CCharsetClasses& CharsetClasses()
{
    static const CCharsetClasses classes;
    return classes;
}

// The word around position at: letters, bytes above 127 and the slash of units ("m²/a"); a record's type and a
// position's number in front of it are no part of it.
std::string CharsetWordAt(std::string_view bytes, size_t at)
{
    auto inWord = [](unsigned char c) {
        return c >= 0x80 || c == '/' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    size_t begin = at;
    while (begin > 0 && inWord(static_cast<unsigned char>(bytes[begin - 1])) && at - begin < 30)
        --begin;
    size_t end = at + 1;
    while (end < bytes.size() && inWord(static_cast<unsigned char>(bytes[end])) && end - at < 30)
        ++end;
    return std::string(bytes.substr(begin, end - begin));
}

} // namespace

void CGaebCharsetSurvey::Take(std::string_view bytes)
{
    const CCharsetClasses& classes = CharsetClasses();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        // Plain ASCII eight bytes at a time.
        uint64_t w;
        while (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0))
            i += 8;
        while (i < n && p[i] < 0x80)
            ++i;
        if (i >= n)
            break;
        switch (classes.Of[p[i]]) {
        case 1:
            if (Dos++ == 0 && Undefined == 0)
                DosWord = CharsetWordAt(bytes, i);
            break;
        case 2:
            if (Undefined++ == 0)
                DosWord = CharsetWordAt(bytes, i);
            break;
        case 3:
            // A run of one such byte is a line drawn in the DOS set ("────"), not a word.
            if (i > 0 && p[i - 1] == p[i])
                break;
            if (i + 1 < n && p[i + 1] == p[i])
                break;
            if (Windows++ == 0)
                WindowsWord = CharsetWordAt(bytes, i);
            // A box drawn inside a word ("m▓/a", "Fu▀boden") is no text of the DOS set; "³" and "õ" would be.
            if (classes.Box[p[i]] && ((i > 0 && IsAsciiLetter(p[i - 1])) || (i + 1 < n && IsAsciiLetter(p[i + 1]))))
                ++Boxes;
            break;
        default:
            break;
        }
    }
}

int GaebChooseCharset(const CGaebCharsetSurvey& survey, int chosen, CString& text, CString& warning)
{
    warning.Empty();
    auto name = [](int oem) {
        return CString(oem ? TravexTranslate(u"DOS-Zeichensatz (Codepage 850)")
                           : TravexTranslate(u"Windows-Zeichensatz (Codepage 1252)"));
    };
    // A word of the file as each set reads it: "m²/a", in the other "m▓/a"; a DOS "ü" has no character in the
    // Windows set ("pr�fen").
    auto word = [](int oem, const std::string& bytes) { return CodePageToVisibleString(oem ? 850 : 1252, bytes); };
    const bool dos = survey.Dos + survey.Undefined > 0;
    // The chosen set holds wherever the file reads in it: a DOS file's "m³/a" is not taken for Windows' "mü/a".
    int used = chosen;
    if (chosen && survey.Boxes > 0 && !dos)
        used = 0; // its words would have boxes drawn in them in the DOS set
    else if (!chosen && survey.Undefined > 0 && survey.Windows == 0)
        used = 1; // it has bytes the Windows set does not know
    if (used != chosen) {
        const std::string& example = used ? survey.DosWord : survey.WindowsWord;
        text = CString::Formatted(TravexTranslate(u"Gelesen im %s, erkannt an den Zeichen der Datei (gewählt war "
                                                  u"der %s)"),
                                  name(used), name(chosen));
        warning = CString::Formatted(TravexTranslate(u"Die Datei ist im %s geschrieben (\"%s\", im %s \"%s\") und "
                                                     u"wird in diesem gelesen."),
                                     name(used), word(used, example), name(chosen), word(chosen, example));
        return used;
    }
    text = CString::Formatted(TravexTranslate(u"Gelesen im %s, wie gewählt"), name(used));
    // Where the file's bytes read sensibly in the other set too, the user learns how.
    const bool otherFits = chosen ? survey.Windows > 0 : dos;
    if (otherFits) {
        const std::string& example = chosen ? survey.WindowsWord : survey.DosWord;
        warning = CString::Formatted(TravexTranslate(u"Die Datei wird wie gewählt im %s gelesen (\"%s\"); im %s "
                                                     u"lautete dieselbe Stelle \"%s\"."),
                                     name(chosen), word(chosen, example), name(1 - chosen),
                                     word(1 - chosen, example));
    }
    return used;
}

CString GaebProblemMessage(const CGaebProblem& problem)
{
    // "<Word>: <line>\t<text>" (errors and notes) reads "<Word> in Zeile <line>: <text>"; any other tab (the
    // warnings' "Zeile 15\tSatz 23") becomes a comma and a blank.
    CString text = problem.Text;
    const int tab = text.Find(u'\t');
    const int colon = text.Find(u": ");
    if (tab > 0 && colon > 0 && colon + 2 < tab) {
        bool digits = true;
        for (int i = colon + 2; i < tab; ++i)
            digits = digits && IsDigit(text[i]);
        // Line 0 stands for the whole file (empty, no header record): no line to name.
        const CString line = text.Mid(colon + 2, tab - colon - 2);
        if (digits && line == u"0")
            text = text.Left(colon) + u": " + text.Mid(tab + 1);
        else if (digits)
            text = text.Left(colon) + u" " + TravexTranslate(u"in Zeile") + u" " + line + u": " + text.Mid(tab + 1);
    }
    text.Replace(u"\t", u", ");
    text.Replace(u"\r\n", u" ");
    text.Replace(u"\n", u" ");
    return text;
}

CString GaebRefusalText(const CGaebReadResult& result)
{
    for (const CGaebProblem& p : result.Problems)
        if (p.Kind == EGaebProblemKind::Error)
            return GaebProblemMessage(p);
    if (result.ReadFailed && !result.FailureText.IsEmpty())
        return result.FailureText;
    // A refusal the reader said only in its message (the levels of the mask, the lot question answered no).
    if (!result.Messages.empty()) {
        CString text = result.Messages.back();
        text.Replace(u"\r\n", u" ");
        text.Replace(u"\n", u" ");
        return text;
    }
    return CString();
}

std::vector<CGaebLine> GaebSplitLines(std::string_view bytes, int oem)
{
    const char16_t* table = DecodeTableOf(oem);
    std::vector<CGaebLine> lines;
    CLineSource source(bytes);
    for (size_t index = 0; source.Has(index, index); ++index) {
        const std::string_view line = source.Bytes(index);
        std::u16string text(line.size(), u'\0');
        AfxDecodeSingleByte(table, line.data(), text.size(), text.data());
        lines.push_back(CGaebLine{CString(std::move(text)), source.Number(index)});
    }
    return lines;
}

CGaebReadResult GaebReadBytes(std::string_view bytes, const CGaebReadOptions& options)
{
    CLineSource source(bytes);
    return ReadLines(source, options);
}

CGaebReadResult GaebReadHeader(std::string_view bytes, const CGaebReadOptions& options)
{
    CLineSource source(bytes);
    return ReadHeaderLines(source, options);
}

CGaebReadResult GaebReadFile(const CString& path, const CGaebReadOptions& options, size_t blockSize)
{
    return ReadFile(path, options, blockSize, &ReadLines);
}

CGaebReadResult GaebReadFileHeader(const CString& path, const CGaebReadOptions& options)
{
    return ReadFile(path, options, 0, &ReadHeaderLines);
}
