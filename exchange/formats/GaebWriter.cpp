// GAEB 90 writer core: builds the whole file as text, record by record, from the project's structure tree.
//
// Record order of a phase 81 or 83 file: [T0, T1..., T9], 00, 01, 02, 03, 08, 20 + 26 (creator), [pre-text],
// the tree, [post-text], 99. In the tree a lot gives 10 ... 33, a trade or title 11, 12, [pre-text], its
// children or items, [post-text], 31; a position 21, [23], [25...], [26...]; a sub-description 24, [23], [25...],
// [26...]; a text position 20 and its 26 lines. A phase 84 file has 00, 01, 02, 03, 04, 08, 20 + 26, the lots
// (10, 33), the sub-descriptions (24) and a record 23 for every position, and 99.
#include "exchange/formats/GaebWriter.h"

#include <cmath>
#include <cstring>

#include "exchange/formats/GaebText.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/GaebKept.h"
#include "exchange/model/ShortText.h"
#include "exchange/model/Travex.h"
#include "win32/RtfText.h"

namespace {

// Long texts may be stored formatted (RTF); a GAEB file carries their plain text. The text itself when it is plain,
// else the plain text made in keep.
std::u16string_view PlainText(const CString& stored, CString& keep)
{
    if (!IsRtfText(stored))
        return stored.View();
    keep = RtfPlainText(stored);
    return keep.View();
}

class CGaebWriter
{
public:
    // One unit of the progress (a lot, trade, title or position), shown in steps of StepEvery units; false when
    // the user ended the export.
    bool StepOn()
    {
        if (++m_nUnits < m_opt.StepEvery)
            return true;
        m_nUnits = 0;
        if (m_opt.Step)
            m_opt.Step();
        if (m_opt.Cancelled && m_opt.Cancelled()) {
            m_result.Cancelled = true;
            return false;
        }
        return true;
    }
    CGaebWriter(const CGaebWriteOptions& options, CGaebWriteResult& result) : m_opt(options), m_result(result)
    {
        m_data.SetCodePage(options.Oem);
        // The setting is read once: reading it for each position would cost more than writing the position.
        m_nShortLines = CTravex::KurzTextLines(9);
        m_strTradeWord = TravexTranslate(u"Gewerk");
        m_strTitleWord = TravexTranslate(u"Titel");
    }

    int Build(const CLvProject& project);
    void Finish(int ok);

private:
    bool Full() const { return m_opt.Phase != 84; } // phases 81 and 83 carry structure records and texts
    // The next record of the file, its fields filled in place until the next.
    void Begin(const CGaebRecordDef& def) { m_data.NextLine(def); }
    void Begin(const char* type) { Begin(GaebRecordDef(type)); }
    // The text with the characters the file cannot hold replaced (noted at the next line), in keep where any was.
    std::u16string_view Fit(std::u16string_view text, int column, CString& keep)
    {
        if (m_data.Holds(text))
            return text;
        keep = m_data.FitCodePage(CString(text), m_data.LineCounter() + 1, column);
        return keep.View();
    }
    void TextBlock(const CString& text);
    void TextBlocks(const CString& text);
    void RangeName(const CString& name);
    // The text's lines; empty lines at its end are written only with keepEmptyEnd (a block as received ends with
    // them: GaebAppendBlock keeps such a line as a blank).
    void TextLines(const CGaebRecordDef& def, std::u16string_view text, int width, int lines = -1,
                   bool keepEmptyEnd = false);
    void EncodedLines(const CGaebRecordDef& def, std::string_view encoded, int width, int lines, bool keepEmptyEnd);
    bool CheckWidth(const CString& value, int width, const char16_t* what);
    bool MakeOz(const CString& position);
    void PutOz(int column);
    // A position (not a sub-description) needs a number of its own: an OZ whose position part is only zeros
    // names no position, and a reader would take it for its title. Such a position fails the export, named.
    bool CheckNumbered(const CItemExchange& item);
    // The marks the item's records 26 had in its file, put back on the lines written for it from the byte from on.
    void PutTextMarks(const CItemExchange& item, size_t from);

    bool Node(const CLvStructure& node);
    template <class Body> bool Range(const CLvStructure& node, const CString& number, const CString& kind, Body&& body);
    bool Items(const CLvStructure& title);
    bool Item(const CItemExchange& item);
    // The items in the order they are written (m_items), to ask for their memory ahead.
    void CollectItems(const CLvStructure& node);
    static constexpr size_t kItemsAhead = 6;

    const CGaebWriteOptions& m_opt;
    CGaebWriteResult& m_result;
    CGaebData m_data;
    std::string m_bytes; // the file, line by line in its code page
    std::u16string m_oz; // the OZ of the position being written (MakeOz), where it is not m_ozBytes
    // The same in bytes where it is printable ASCII (as most are: digits and an index letter), m_nOzBytes long;
    // 0 when m_oz holds it.
    char m_ozBytes[16];
    size_t m_nOzBytes = 0;
    char m_titleBytes[4]; // m_strTitle in bytes, m_nTitleBytes long (0 where they are not its characters)
    size_t m_nTitleBytes = 0;
    std::string m_wrapped; // the lines of a text in the code page (TextLines)
    std::vector<unsigned char> m_wrappedLengths;
    std::string m_encoded; // a text in the code page, wrapped from there (EncodedLines)
    std::vector<CGaebData::CWrapLine> m_lines;
    std::vector<const CItemExchange*> m_items;
    size_t m_nItemAt = SIZE_MAX; // the index in m_items of the item being written
    // The layouts of the records of a position
    const CGaebRecordDef& m_def21 = GaebRecordDef("21");
    const CGaebRecordDef& m_def23 = GaebRecordDef("23");
    const CGaebRecordDef& m_def24 = GaebRecordDef("24");
    const CGaebRecordDef& m_def25 = GaebRecordDef("25");
    const CGaebRecordDef& m_def26 = GaebRecordDef("26");
    bool m_bFirstIsTitle = false;
    int m_nLot = 0;
    int m_nTrade = 0;
    int m_nTitle = 0;
    int m_nPosition = 0;
    int m_nSub = 0;
    int m_nPositions = 0; // for record 99
    int m_nTitlePositions = 0; // of the title being written
    int m_nUnits = 0;     // of progress since the last step
    int m_nShortLines = 0; // lines of a short text made from a text's first lines
    CString m_strLot;
    CString m_strTrade;
    CString m_strTitle;
    const CLvStructure* m_pTitle = nullptr; // the title whose items are being written
    CString m_strTradeWord; // the level words of records 11, translated once
    CString m_strTitleWord;
};

// A number text that has to fit its columns whole; anything wider fails the export.
bool CGaebWriter::CheckWidth(const CString& value, int width, const char16_t* what)
{
    if (value.GetLength() <= width)
        return true;
    CGaebProblem p;
    p.Kind = EGaebProblemKind::Error;
    p.Line = m_data.LineCounter() + 1;
    p.Text.Format(TravexTranslate(u"%s '%s' ist breiter als %d Stellen"), TravexTranslate(what), value, width);
    m_data.Problems.push_back(p);
    m_data.WriteFailed = true;
    return false;
}

// The OZ of an item (in m_ozBytes, else in m_oz): the title number, the position digits zero-padded to four, and the index character.
bool CGaebWriter::MakeOz(const CString& position)
{
    // Trimmed as CString::Trim does; a character between a blank and U+0080 is never white space.
    auto plain = [](char16_t c) { return c > u' ' && c < 0x80; };
    std::u16string_view pos = position.View();
    // Most positions are four digits: those are the OZ's digits as they stand.
    if (pos.size() == 4 && m_nTitleBytes > 0) {
        auto digit = [](char16_t c) { return static_cast<unsigned>(c - u'0') < 10; };
        if (digit(pos[0]) && digit(pos[1]) && digit(pos[2]) && digit(pos[3])) {
            std::memcpy(m_ozBytes, m_titleBytes, 4);
            char* out = m_ozBytes + m_nTitleBytes;
            for (int i = 0; i < 4; ++i)
                out[i] = static_cast<char>(pos[static_cast<size_t>(i)]);
            m_nOzBytes = m_nTitleBytes + 4;
            return true;
        }
    }
    if (!pos.empty() && !plain(pos.back()))
        pos = AfxTrimRight(pos);
    while (!pos.empty() && !plain(pos.front()) && AfxTrimRight(pos.substr(0, 1)).empty())
        pos.remove_prefix(1);
    size_t digits = 0;
    while (digits < pos.size() && pos[digits] >= u'0' && pos[digits] <= u'9')
        ++digits;
    std::u16string_view number = pos.substr(0, digits);
    while (!number.empty() && number.front() == u'0')
        number.remove_prefix(1);
    const std::u16string_view index = pos.substr(digits);
    if (number.size() > 4) {
        CheckWidth(CString(pos), 4, u"Positionsnummer");
        return false;
    }
    if (index.size() > 1) {
        CheckWidth(CString(index), 1, u"Index der Positionsnummer");
        m_data.Problems.back().Text += CString::Formatted(u" (%s)", CString(pos));
        return false;
    }
    const std::u16string_view title = m_strTitle.View();
    const size_t length = title.size() + 4 + index.size();
    // The OZ goes as its bytes unless the index is another character.
    if (m_nTitleBytes > 0 && length <= 9 && (index.empty() || (index[0] > u' ' && index[0] < 0x7F))) {
        std::memcpy(m_ozBytes, m_titleBytes, 4);
        char* out = m_ozBytes + m_nTitleBytes;
        for (size_t i = number.size(); i < 4; ++i)
            *out++ = '0';
        for (const char16_t c : number)
            *out++ = static_cast<char>(c);
        if (!index.empty())
            *out++ = static_cast<char>(index[0]);
        m_nOzBytes = length;
        return true;
    }
    m_nOzBytes = 0;
    m_oz.assign(title);
    m_oz.append(4 - number.size(), u'0');
    m_oz.append(number);
    m_oz.append(index);
    return m_oz.size() <= 9 || CheckWidth(CString(m_oz), 9, u"Ordnungszahl");
}

bool CGaebWriter::CheckNumbered(const CItemExchange& item)
{
    const std::u16string_view number = AfxTrimRight(item.Position.View());
    size_t at = 0;
    while (at < number.size() && (number[at] == u' ' || number[at] == u'\t'))
        ++at;
    bool digit = false;
    for (; at < number.size() && number[at] >= u'0' && number[at] <= u'9'; ++at)
        digit = digit || number[at] != u'0';
    // Digits other than zeros, or an index after them ("0a" is the OZ 0000a), make a number.
    if (digit || at < number.size())
        return true;
    // The position is named by its title and the first line of its short text.
    CString text = item.Description;
    if (IsRtfText(text))
        text = RtfPlainText(text);
    text.Trim();
    const int end = text.FindOneOf(u"\r\n");
    if (end >= 0)
        text = text.Left(end);
    if (text.GetLength() > 60)
        text = text.Left(60) + u"...";
    CGaebProblem p;
    p.Kind = EGaebProblemKind::Error;
    p.Line = m_data.LineCounter() + 1;
    p.Text.Format(TravexTranslate(u"Die Position '%s' im Titel %s '%s' hat keine Positionsnummer"), text, m_strTitle,
                  m_pTitle != nullptr ? m_pTitle->Name : CString());
    // The export goes on to the end without writing the position, so that every one is named at once.
    m_result.Unnumbered.push_back(p.Text);
    m_data.Problems.push_back(p);
    return false;
}

// The OZ made last (MakeOz) into the field at the column (9 wide) of the line begun.
void CGaebWriter::PutOz(int column)
{
    if (m_nOzBytes > 0)
        m_data.PutBytes(column, m_ozBytes, m_nOzBytes);
    else
        m_data.SetText(column, m_oz);
}

// The text (with lines >= 0 only its first lines) in records of the layout, one for each line it wraps into.
void CGaebWriter::TextLines(const CGaebRecordDef& def, std::u16string_view text, int width, int lines,
                            bool keepEmptyEnd)
{
    if (m_data.EncodeForWrap(text, m_encoded)) {
        EncodedLines(def, std::string_view(m_encoded.data(), text.size()), width, lines, keepEmptyEnd);
        return;
    }
    const int column = &def == &m_def25 ? 3 : 6;
    if (!m_data.WrapInCodePage(text, width, true, lines, m_wrapped, m_wrappedLengths)) {
        // A character the file cannot hold: the text with its stand-ins, noted at the next line.
        if (lines >= 0)
            text = CutToLinesView(text, lines);
        const CString fitted = m_data.FitCodePage(CString(text), m_data.LineCounter() + 1, column);
        m_data.WrapInCodePage(fitted.View(), width, true, -1, m_wrapped, m_wrappedLengths);
    }
    // An empty line between paragraphs of a text is part of its layout (files have blank records 26); empty
    // lines at its end are not: empty lines wait for a line with text.
    int emptyLines = 0;
    size_t at = 0;
    for (const unsigned char length : m_wrappedLengths) {
        if (length == 0) {
            ++emptyLines;
            continue;
        }
        for (; emptyLines > 0; --emptyLines)
            Begin(def);
        Begin(def);
        m_data.SetBytes(column, std::string_view(m_wrapped).substr(at, length));
        at += length;
    }
    if (keepEmptyEnd)
        for (; emptyLines > 0; --emptyLines)
            Begin(def);
}

// The same from the text in the code page (EncodeForWrap), which the lines are cut from.
void CGaebWriter::EncodedLines(const CGaebRecordDef& def, std::string_view encoded, int width, int lines,
                               bool keepEmptyEnd)
{
    CGaebData::WrapEncoded(encoded, width, true, lines, m_lines);
    const int column = &def == &m_def25 ? 3 : 6;
    int emptyLines = 0;
    for (const CGaebData::CWrapLine& line : m_lines) {
        if (line.Length == 0) {
            ++emptyLines;
            continue;
        }
        for (; emptyLines > 0; --emptyLines)
            Begin(def);
        Begin(def);
        m_data.PutBytes(column, encoded.data() + line.At, line.Length); // no longer than the field
    }
    if (keepEmptyEnd)
        for (; emptyLines > 0; --emptyLines)
            Begin(def);
}

// A range name longer than one record 12 goes on in further records 12, which readers join with a blank.
void CGaebWriter::RangeName(const CString& name)
{
    CString fitted;
    int lines = 0;
    GaebWrapEach(Fit(name.View(), 3, fitted), 40, false, [&](std::u16string_view line) {
        Begin("12");
        m_data.SetText(3, line);
        ++lines;
    });
    if (lines == 0)
        Begin("12");
}

void CGaebWriter::TextBlock(const CString& text)
{
    Begin("20");
    CString plain;
    TextLines(m_def26, PlainText(text, plain), 55);
}

// The text before or after the project or a node: each block it holds (GaebSplitBlocks) a record 20 of its own.
void CGaebWriter::TextBlocks(const CString& text)
{
    CString plain;
    for (const CString& block : GaebSplitBlocks(PlainText(text, plain))) {
        Begin("20");
        // Its lines without text at its end are its own (GaebAppendBlock keeps each as a blank), but for a block of
        // one blank, which stands for a block without lines (one of a single such line is kGaebBlankLineBlock).
        TextLines(m_def26, block.View(), 55, -1, block.Find(u'\n') >= 0 || block == kGaebBlankLineBlock);
    }
}

// Room for the file ahead, so that its bytes are not moved as it grows: records per node and position, and a
// record for every 25 characters of their texts (a text goes out as its short and its long text, wrapped at 70
// and 55 columns); without texts (a bid) two records per position.
size_t EstimatedBytes(const CLvStructure& node, bool texts)
{
    const size_t record = CGaebData::LineWidth + 2;
    const size_t nodeText = static_cast<size_t>(node.PreText.GetLength() + node.Text3.GetLength());
    size_t bytes = record * (6 + (texts ? nodeText / 25 : 0));
    if (texts)
        for (const CItemExchange& item : node.Items)
            bytes += record * (4 + static_cast<size_t>(item.Description.GetLength()) / 25);
    else
        bytes += record * 2 * static_cast<size_t>(node.Items.GetSize()); // without reading the items
    for (const CLvStructure& child : node.Children)
        bytes += EstimatedBytes(child, texts);
    return bytes;
}

void CGaebWriter::CollectItems(const CLvStructure& node)
{
    switch (node.Level) {
    case 1:
    case 2:
        for (const CLvStructure& child : node.Children)
            CollectItems(child);
        break;
    case 3:
        for (const CItemExchange& item : node.Items)
            m_items.push_back(&item);
        break;
    default:
        break;
    }
}

int CGaebWriter::Build(const CLvProject& project)
{
    const CLvStructure& root = project.Root;
    m_items.reserve(static_cast<size_t>(root.GetDataCount()));
    for (const CLvStructure& child : root.Children)
        CollectItems(child);
    m_bytes.reserve(EstimatedBytes(root, Full()) + 16 * (CGaebData::LineWidth + 2) +
                    3 * static_cast<size_t>(project.PreText.GetLength() + project.PostText.GetLength() +
                                            project.Contract.GetLength()));
    m_bFirstIsTitle = root.Children.GetSize() > 0 && root.Children[0].Level == 3;
    const bool firstIsLot = root.Children.GetSize() > 0 && root.Children[0].Level == 1;
    m_data.Clear();
    m_data.BeginLines(m_bytes);

    if (m_opt.WithContract && Full() && !project.Contract.IsEmpty()) {
        Begin("T0");
        CString plain;
        CString fitted;
        GaebWrapEach(Fit(PlainText(project.Contract, plain), 3, fitted), 72, true, [&](std::u16string_view line) {
            Begin("T1");
            m_data.SetText(3, line);
        });
        Begin("T9");
    }

    Begin("00");
    m_data.SetText(11, CString::Formatted(u"%d", m_opt.Phase));
    m_data.SetChar(13, m_opt.ShortTextOnly ? u'K' : u'L');
    m_data.SetText(14, project.ProjectNo);
    m_data.SetText(29, GaebKeptText(project, kGaebProjectId));
    m_data.SetText(63, m_bFirstIsTitle ? u"11PPPPI00" : u"1122PPPPI");
    m_data.SetText(72, u"90");
    if (firstIsLot)
        m_data.SetChar(74, u'X');

    Begin("01");
    m_data.SetText(3, project.Name);
    if (project.Date.GetStatus() == COleDateTime::valid)
        m_data.SetText(43, project.Date.Format(u"%d.%m.%y"));
    if (project.DeliveryDate.GetStatus() == COleDateTime::valid)
        m_data.SetText(51, project.DeliveryDate.Format(u"%d.%m.%y"));
    if (project.DeliveryTime.GetStatus() == COleDateTime::valid)
        m_data.SetText(59, project.DeliveryTime.Format(u"%H:%M"));
    if (m_opt.WithPrices || m_opt.Phase == 84) // a bid always carries its prices
        m_data.SetChar(72, u'X');

    Begin("02");
    CString designation = project.BuildingProject;
    const int lineEnd = designation.FindOneOf(u"\r\n");
    if (lineEnd >= 0)
        designation = designation.Left(lineEnd);
    m_data.SetText(3, designation);

    Begin("03");
    CString client = project.Addresses.GetSize() > 1 ? project.Addresses[1].Name : CString();
    client.Replace(u'\r', u' ');
    client.Replace(u'\n', u' ');
    m_data.SetText(3, client);

    // A bid names its bidder; an LV or a request for offer names none, whatever contractor the LV knows (a bid read
    // in fills it): it goes out to every bidder.
    if (m_opt.Phase == 84) {
        CString contractor = project.Addresses.GetSize() > 3 ? project.Addresses[3].Name : CString();
        Begin("04");
        contractor.Replace(u"\r\n", u" ");
        contractor.Replace(u'\n', u' ');
        contractor.Replace(u'\r', u' ');
        m_data.SetText(3, contractor.Left(60));
    }

    // The records 06 of the file the LV came from, in the phases that have them.
    if (m_opt.Phase != 81) {
        const CString records = GaebKeptText(project, kGaebRecords06);
        int start = 0;
        while (start < records.GetLength()) {
            int end = records.Find(u'\n', start);
            if (end < 0)
                end = records.GetLength();
            const CString record = records.Mid(start, end - start);
            start = end + 1;
            Begin("06");
            m_data.SetText(3, record.Left(1));
            for (int field = 0; field < 5; ++field)
                m_data.SetText(4 + 14 * field, record.Mid(1 + 14 * field, 14));
        }
    }

    Begin("08");
    const CString& currency = project.Currency;
    if (currency == u" DM" || currency.Left(2) == u"DM" || currency == u"DEM") {
        m_data.SetText(3, TravexTranslate(u"DEM"));
        m_data.SetText(9, TravexTranslate(u"Deutsche Mark"));
    } else if (currency == u"EUR") {
        m_data.SetText(3, TravexTranslate(u"EUR"));
        m_data.SetText(9, TravexTranslate(u"Euro"));
    }

    Begin("20");
    Begin("26");
    m_data.SetText(3, u"0");
    m_data.SetText(6, CString::Formatted(TravexTranslate(u"erzeugt mit Zanvik LV (KE%d)"), m_opt.Phase));

    if (Full() && !project.PreText.IsEmpty())
        TextBlocks(project.PreText);

    for (INT_PTR i = 0; i < root.Children.GetSize(); ++i)
        if (!Node(root.Children[i]))
            return 0;
    // The units since the last step make one more: the progress ends at its end.
    if (m_nUnits > 0) {
        m_nUnits = m_opt.StepEvery - 1;
        if (!StepOn())
            return 0;
    }

    if (Full() && !project.PostText.IsEmpty())
        TextBlocks(project.PostText);

    Begin("99");
    m_data.SetNumber(22, project.Vat * 100);
    m_data.SetInteger(70, m_nPositions);
    return m_data.WriteFailed || !m_result.Unnumbered.empty() ? 0 : 1;
}

void CGaebWriter::Finish(int ok)
{
    m_data.EndLines();
    m_result.Problems = std::move(m_data.Problems);
    if (ok) {
        m_result.Bytes = std::move(m_bytes);
        return;
    }
    m_result.Message = TravexTranslate(u"Die GAEB-Datei wurde nicht geschrieben:");
    if (!m_data.WriteFailed && !m_result.Unnumbered.empty()) {
        // The positions that want a number, in one short message (the log names each of them).
        if (m_result.Unnumbered.size() > 1)
            m_result.Message.AppendFormat(TravexTranslate(u"\n%d Positionen haben keine Positionsnummer:"),
                                          static_cast<int>(m_result.Unnumbered.size()));
        m_result.Message += GaebNamedPositions(m_result.Unnumbered);
        if (m_result.OverfullCount > 0)
            m_result.Message.AppendFormat(
                TravexTranslate(u"\nDer Titel %s hat %d Positionen; eine Ordnungszahl hat vier Stellen für die "
                                u"Position, ein Titel fasst also höchstens %d Positionen."),
                m_result.OverfullTitle, m_result.OverfullCount, kGaebLastPositionNumber);
        return;
    }
    for (const CGaebProblem& p : m_result.Problems)
        if (p.Kind == EGaebProblemKind::Error) {
            m_result.Message.AppendFormat(TravexTranslate(u"\nZeile %d: %s"), p.Line, p.Text);
            break;
        }
}

// The next number of a lot, trade or title: the node's own order where it lies ahead (an LV numbered 1, 2, 9
// keeps its 9), else one more than the last.
int NextNodeNumber(int last, LONG order)
{
    return order > last ? static_cast<int>(order) : last + 1;
}

bool CGaebWriter::Node(const CLvStructure& node)
{
    switch (node.Level) {
    case 1:
        m_nLot = NextNodeNumber(m_nLot, node.Order);
        m_strLot.Format(u"%2d", m_nLot);
        if (!CheckWidth(m_strLot, 2, u"Losnummer"))
            return false;
        Begin("10");
        m_data.SetText(3, m_strLot);
        m_data.SetText(5, node.Name);
        m_nTrade = 0;
        if (Full() && !node.PreText.IsEmpty())
            TextBlocks(node.PreText);
        if (!StepOn())
            return false;
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
            if (!Node(node.Children[i]))
                return false;
        if (Full() && !node.Text3.IsEmpty())
            TextBlocks(node.Text3);
        Begin("33");
        m_data.SetText(3, m_strLot);
        break;
    case 2:
        m_nTrade = NextNodeNumber(m_nTrade, node.Order);
        m_strTrade.Format(u"%02d", m_nTrade);
        if (!CheckWidth(m_strTrade, 2, u"Gewerk-Nummer"))
            return false;
        if (!Range(node, m_strTrade, m_strTradeWord, [&] {
                m_nTitle = 0;
                for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
                    if (!Node(node.Children[i]))
                        return false;
                return true;
            }))
            return false;
        break;
    case 3:
        m_nTitle = NextNodeNumber(m_nTitle, node.Order);
        if (m_bFirstIsTitle)
            m_strTitle.Format(u"%02d", m_nTitle);
        else
            m_strTitle.Format(u"%02d%02d", m_nTrade, m_nTitle);
        if (!CheckWidth(m_strTitle, m_bFirstIsTitle ? 2 : 4, u"Titel-Nummer"))
            return false;
        // The number's digits are their own bytes where the page writes printable ASCII as it is.
        m_nTitleBytes = m_data.WritesAsciiAsIs() ? static_cast<size_t>(m_strTitle.GetLength()) : 0;
        for (size_t i = 0; i < m_nTitleBytes; ++i) {
            const char16_t c = m_strTitle[static_cast<int>(i)];
            if (c <= u' ' || c >= 0x7F) {
                m_nTitleBytes = 0;
                break;
            }
            m_titleBytes[i] = static_cast<char>(c);
        }
        m_pTitle = &node;
        m_nTitlePositions = 0;
        if (!Range(node, m_strTitle, m_strTitleWord, [&] {
                m_nPosition = 0;
                return Items(node);
            }))
            return false;
        if (m_nTitlePositions > kGaebLastPositionNumber && m_result.OverfullCount == 0) {
            m_result.OverfullTitle.Format(u"%s '%s'", m_strTitle, node.Name);
            m_result.OverfullCount = m_nTitlePositions;
        }
        break;
    default:
        break;
    }
    return !m_data.WriteFailed;
}

// A trade or title: its record 11 with the name and the text before it, what it holds, and its record 31 with the
// text after it; the records only in the phases that carry the structure.
template <class Body>
bool CGaebWriter::Range(const CLvStructure& node, const CString& number, const CString& kind, Body&& body)
{
    if (Full()) {
        Begin("11");
        m_data.SetText(3, number);
        m_data.SetChar(12, u'N');
        // The word of the file the node came from ("Bereich", "Abschnitt"), else ours.
        const CString word = GaebKeptText(node, kGaebLevelWord);
        m_data.SetText(17, word.IsEmpty() ? kind : word);
        RangeName(node.Name);
        // A title's texts go out as one block each: a reader takes a block in a title as a text position.
        if (!node.PreText.IsEmpty())
            node.Level == 3 ? TextBlock(node.PreText) : TextBlocks(node.PreText);
    }
    if (!StepOn())
        return false;
    if (!body())
        return false;
    if (Full()) {
        if (!node.Text3.IsEmpty())
            node.Level == 3 ? TextBlock(node.Text3) : TextBlocks(node.Text3);
        Begin("31");
        m_data.SetText(3, number);
    }
    return true;
}

bool CGaebWriter::Items(const CLvStructure& title)
{
    for (INT_PTR i = 0; i < title.Items.GetSize(); ++i) {
        // What a position reads of its item lies on a few cache lines at the item's front (see CItemExchange):
        // asked for some items ahead (in the next titles too), they are there when the item's turn comes.
        if (++m_nItemAt + kItemsAhead < m_items.size()) {
            // From OverPositionId to the end of Description.
            const CItemExchange* ahead = m_items[m_nItemAt + kItemsAhead];
            const char* from = reinterpret_cast<const char*>(&ahead->OverPositionId);
            const char* to = reinterpret_cast<const char*>(&ahead->Description + 1);
            for (; from < to; from += 64)
                __builtin_prefetch(from);
            __builtin_prefetch(to - 1);
        }
        if (!Item(title.Items[i]) || !StepOn())
            return false;
    }
    return true;
}

bool CGaebWriter::Item(const CItemExchange& item)
{
    const LONG flag = item.OverPositionId;
    if (flag > 0)
        ++m_nSub;
    else
        ++m_nPosition;
    if (flag < 0)
        m_nSub = 0;

    const char16_t kind = item.Action.IsEmpty() ? u'\0' : item.Action[0];
    const size_t itemStart = m_data.LinesEnd();
    if (kind == u'X') {
        if (Full()) {
            TextBlock(item.Description);
            PutTextMarks(item, itemStart);
        }
        return true;
    }
    if (flag < 1) {
        ++m_nPositions;
        ++m_nTitlePositions;
    }

    // The OZ is formed only where it is written (records 21 and 23): the position number of a text position or
    // of a sub-description without prices never fails the export.
    const bool withPrices = m_opt.WithPrices || m_opt.Phase == 84;
    if (flag <= 0 && !CheckNumbered(item))
        return true; // named; the export fails at its end
    if (((flag <= 0 && Full()) || withPrices) && !MakeOz(item.Position))
        return false;

    if (flag <= 0 && Full()) {
        char16_t code1 = u'N';
        char16_t code2 = u'N';
        char16_t marker = 0;
        switch (kind) {
        case u'A':
            code1 = u'A';
            break;
        case u'H':
            code1 = u'S';
            break;
        case u'D':
        case u'E':
            code2 = u'E';
            break;
        case u'C':
            code2 = u'M';
            break;
        case u'%':
            marker = u'Z';
            break;
        default:
            break;
        }
        // The number fields by the widths and decimals of the layouts (see GaebData.cpp).
        Begin(m_def21);
        PutOz(3);
        m_data.SetChar(12, code1);
        m_data.SetChar(13, code2);
        m_data.SetChar(14, flag < 0 ? u'L' : u'N');
        m_data.SetChar(20, marker);
        if (item.Quantity < 0)
            m_data.SetChar(23, u'-');
        m_data.SetNumberOf<11, 3>(24, std::fabs(item.Quantity));
        m_data.SetText(35, item.Unit);
        if (!item.NamedValues.IsEmpty())
            m_data.SetText(43, GaebKeptText(item, kGaebMark43)); // as the file it came from had it
    }
    if (flag > 0) {
        if (m_nSub > 99) {
            CheckWidth(CString::Formatted(u"%02d", m_nSub), 2, u"Nummer der Unterbeschreibung");
            return false;
        }
        const char16_t sub[2] = {static_cast<char16_t>(u'0' + m_nSub / 10), static_cast<char16_t>(u'0' + m_nSub % 10)};
        Begin(m_def24);
        m_data.SetText(3, std::u16string_view(sub, 2));
        if (item.Quantity < 0)
            m_data.SetChar(5, u'-');
        m_data.SetNumberOf<11, 3>(6, std::fabs(item.Quantity));
        m_data.SetText(17, item.Unit);
    }
    if (withPrices) {
        Begin(m_def23);
        PutOz(3);
        // Blank price columns say "not offered" (so the reader takes them); an offered price is digits, 0 and the
        // cents of a price below a cent included.
        if (item.Offered) {
            // The unit price to a tenth of a cent: cents in columns 13-22, the tenth in column 23.
            const double unitPrice = std::fabs(item.EP);
            const long long tenths =
                std::isfinite(unitPrice) && unitPrice < 1e15 ? CGaebData::RoundHalfAway(unitPrice * 1000) : -1;
            if (item.EP < 0)
                m_data.SetChar(12, u'-');
            if (tenths < 0) {
                m_data.SetNumber(13, unitPrice); // reports the value as too wide
            } else {
                if (tenths < 10)
                    m_data.SetZerosOf<10>(13);
                else
                    m_data.SetIntegerOf<10>(13, tenths / 10);
                m_data.SetIntegerOf<1>(23, tenths % 10);
            }
            if (item.GP < 0)
                m_data.SetChar(24, u'-');
            // The total to the cent as the LV rounds money: 81.225 (81.22499... in binary) goes out as 81.23.
            const double total = RoundToCents(std::fabs(item.GP));
            if (total == 0)
                m_data.SetZerosOf<12>(25);
            else
                m_data.SetNumberOf<12, 2>(25, total);
        }
        if (item.Quantity < 0)
            m_data.SetChar(37, u'-');
        m_data.SetNumberOf<11, 3>(38, std::fabs(item.Quantity));
    }
    if (Full() && !item.Description.IsEmpty()) {
        const bool rtf = IsRtfText(item.Description);
        const CString plain = rtf ? RtfPlainText(item.Description) : CString();
        const std::u16string_view text = rtf ? plain.View() : item.Description.View();
        // The client's short text goes out as it came; a text without one gives its first lines.
        std::u16string_view shortText;
        std::u16string_view longText;
        int shortLines = -1;
        if ((rtf && plain != item.Description) || !SplitShortTextView(item, text, shortText, longText)) {
            shortText = text;
            shortLines = m_nShortLines;
            longText = text;
        }
        if (m_data.EncodeForWrap(text, m_encoded)) {
            // The short and the long text are parts of the text: it is put into the code page once for both.
            const std::string_view encoded(m_encoded.data(), text.size());
            auto part = [&](std::u16string_view of) {
                return encoded.substr(static_cast<size_t>(of.data() - text.data()), of.size());
            };
            EncodedLines(m_def25, part(shortText), 70, shortLines, false);
            if (!m_opt.ShortTextOnly && !longText.empty())
                EncodedLines(m_def26, part(longText), 55, -1, false);
        } else {
            TextLines(m_def25, shortText, 70, shortLines);
            if (!m_opt.ShortTextOnly && !longText.empty())
                TextLines(m_def26, longText, 55);
        }
        if (!m_opt.ShortTextOnly)
            PutTextMarks(item, itemStart);
    }
    return !m_data.WriteFailed;
}

void CGaebWriter::PutTextMarks(const CItemExchange& item, size_t from)
{
    const CString kept = GaebKeptText(item, kGaebTextMarks);
    if (kept.IsEmpty())
        return;
    const std::vector<CGaebTextMark> marks = GaebSplitTextMarks(kept);
    // A text in the bytes the lines hold, trimmed right; empty when the code page cannot hold it.
    const auto encoded = [this](const CString& text) {
        std::string bytes;
        if (!m_data.EncodeForWrap(text.View(), bytes))
            return std::string("\x01"); // fits no line
        bytes.resize(static_cast<size_t>(text.GetLength()));
        while (!bytes.empty() && bytes.back() == ' ')
            bytes.pop_back();
        return bytes;
    };
    const auto putMarks = [this](char* line, const CString& marks) {
        std::string bytes;
        if (marks.GetLength() == 3 && m_data.EncodeForWrap(marks.View(), bytes))
            std::memcpy(line + 2, bytes.data(), 3);
    };
    std::vector<std::pair<std::string, std::string>> wanted; // each mark's text and the text it follows, in bytes
    for (const CGaebTextMark& mark : marks)
        wanted.emplace_back(encoded(mark.Text), encoded(mark.After));
    // A line noted without marks is a line without text that ended the text as received: it stands after the text's
    // last line only, never on a line without text within the text.
    const auto ending = [&marks](size_t k) {
        return marks[k].Text.IsEmpty() && marks[k].Marks == u"   ";
    };
    // The lines in order: a mark goes to the next line with its text (a mark whose line was changed is passed
    // over), a mark of a line without text to the line without text that lies as far after the same line with
    // text as it did.
    constexpr size_t kStride = CGaebData::LineWidth + 2;
    size_t next = 0;
    std::string lastText;
    int blankLines = 0;
    for (size_t at = from; at + kStride <= m_data.LinesEnd() && next < marks.size(); at += kStride) {
        char* line = m_bytes.data() + at;
        if (line[0] != '2' || line[1] != '6')
            continue;
        std::string text(line + 5, 55);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        blankLines = text.empty() ? blankLines + 1 : 0;
        for (size_t k = next; k < marks.size(); ++k)
            if (!ending(k) && text == wanted[k].first &&
                (!text.empty() || (blankLines == marks[k].Gap && lastText == wanted[k].second))) {
                putMarks(line, marks[k].Marks);
                next = k + 1;
                break;
            }
        if (!text.empty())
            lastText = text;
    }
    // Marked lines without text after the text's last line (the room a bidder writes in), where they stood.
    for (; next < marks.size(); ++next) {
        const CGaebTextMark& mark = marks[next];
        if (!mark.Text.IsEmpty() || mark.Gap <= blankLines || lastText != wanted[next].second)
            continue;
        while (blankLines < mark.Gap) {
            Begin(m_def26);
            ++blankLines;
        }
        putMarks(m_bytes.data() + m_data.LinesEnd() - kStride, mark.Marks);
    }
}

} // namespace

CString GaebNamedPositions(const std::vector<CString>& named)
{
    // All of a few; of more, the first five.
    constexpr size_t kNamed = 5;
    const size_t shown = named.size() <= kNamed + 1 ? named.size() : kNamed;
    CString text;
    for (size_t i = 0; i < shown; ++i)
        text += u"\n" + named[i];
    if (shown < named.size())
        text.AppendFormat(TravexTranslate(u"\nund %d weitere."), static_cast<int>(named.size() - shown));
    return text;
}

std::vector<CString> GaebUnnumberedPositions(const CLvProject& project)
{
    CGaebWriteOptions options;
    options.Phase = 83;
    return GaebWriteProject(project, options).Unnumbered;
}

CGaebWriteResult GaebWriteProject(const CLvProject& project, const CGaebWriteOptions& options)
{
    CGaebWriteResult result;
    if (project.Root.Children.GetSize() == 0) {
        result.Message = TravexTranslate(u"Das LV hat noch keine Daten zum exportieren.");
        return result;
    }
    CGaebWriter writer(options, result);
    result.Result = writer.Build(project);
    writer.Finish(result.Result);
    return result;
}
