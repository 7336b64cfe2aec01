// The mask print engine: page layout over the data tree, drawing and text output.
#include "hollix/print/PrintEngine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <map>
#include <unordered_map>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QString>

#include "afx/AfxFileSafe.h"
#include "afxui/CDC.h"
#include "hollix/print/DataTree.h"

namespace {

// Layout measures text in dots of 1/1200 inch; the page is in mm.
constexpr double kDotsPerInch = 1200.0;
constexpr double kDotsPerMm = kDotsPerInch / 25.4;
constexpr int kMaxSheets = 200000;
// Limits of a picture's file: a logo is a small file; what is larger is no picture for a print.
constexpr std::size_t kMaxPictureBytes = 20u * 1024u * 1024u;
constexpr int kMaxPictureSide = 10000;
constexpr long long kMaxPicturePixels = 40LL * 1000 * 1000;
// A cut line keeps this share of its field's width: drawn on a device of another resolution a text may come out
// a little wider than measured here.
constexpr double kClipShare = 0.97;
// A number keeps this much room to the side of its field it is not aligned to: the column beside it.
constexpr double kNumberGapMm = 1.0;

QString ToQ(const CString& s)
{
    return QString::fromUtf16(s.str().data(), static_cast<qsizetype>(s.str().size()));
}

CString FromQ(const QString& s)
{
    return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}

// A text that gives an amount, a count or a percentage: such a text is never cut, since a part of a number is
// another number.
bool IsNumberText(const QString& s)
{
    bool digit = false;
    for (const QChar c : s) {
        if (c.isDigit())
            digit = true;
        else if (!QStringLiteral(".,-+% ").contains(c) && !c.isSymbol())
            return false;
    }
    return digit;
}

// A line of a field that does not wrap ends at the field's right edge: a name longer than its column is cut there
// instead of running over the next column.
QString ClipToWidth(const QString& line, const QFontMetricsF& fm, double widthDots)
{
    if (widthDots <= 0 || line.isEmpty() || IsNumberText(line) || fm.horizontalAdvance(line) <= widthDots)
        return line;
    qsizetype lo = 0, hi = line.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(line.left(mid)) <= widthDots)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && line[lo - 1].isHighSurrogate())
        --lo;
    QString cut = line.left(lo);
    while (cut.endsWith(QLatin1Char(' ')))
        cut.chop(1);
    return cut;
}

struct FontSet
{
    QFont font[2]; // plain, bold
    std::unique_ptr<QFontMetricsF> metrics[2];
    double dLineMm = 4.0;
};

QFont MakeFont(const CPrintMaskFont& f, bool bold)
{
    QFont font(ToQ(f.strFamily));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.dSize * kDotsPerInch / 72.0))));
    font.setBold(bold || f.bBold);
    font.setItalic(f.bItalic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    // No ligatures ("ff", "fi"): a PDF's text reads back letter by letter.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

std::vector<FontSet> MakeFonts(const CPrintMask& mask)
{
    std::vector<FontSet> fonts(mask.fonts.size());
    for (std::size_t i = 0; i < mask.fonts.size(); ++i) {
        for (int b = 0; b < 2; ++b) {
            fonts[i].font[b] = MakeFont(mask.fonts[i], b == 1);
            fonts[i].metrics[b] = std::make_unique<QFontMetricsF>(fonts[i].font[b]);
        }
        fonts[i].dLineMm = fonts[i].metrics[0]->lineSpacing() / kDotsPerMm;
    }
    return fonts;
}

} // namespace

// One run of the layout: walks the pages of the mask over the tree and fills the engine's sheets.
class CPrintLayout
{
public:
    CPrintLayout(CPrintEngine& engine) : m_engine(engine), m_mask(engine.m_mask), m_fonts(MakeFonts(engine.m_mask)) {}

    void Run()
    {
        CDataNode* root = m_engine.m_pTree ? m_engine.m_pTree->GetRoot() : nullptr;
        for (std::size_t p = 0; p < m_mask.pages.size(); ++p) {
            if (!root || static_cast<int>(p) >= root->GetChildCount())
                break;
            CDataNode* node = root->GetChild(static_cast<int>(p));
            if (!node->IsEnabled())
                continue;
            m_pPage = &m_mask.pages[p];
            m_pPageNode = node;
            const std::size_t before = m_engine.m_sheets.size();
            m_bPagePlaced = false;
            StartSheet(false);
            Walk(node, 0);
            PlacePending(nullptr);
            FinishSheet();
            // A page that printed nothing of its own (only head and foot) is left out.
            if (!m_bPagePlaced)
                m_engine.m_sheets.resize(before);
        }
    }

private:
    struct Measured
    {
        std::vector<CPrintOp> ops; // y from the section's top
        double dHeight = 0;
    };

    void Walk(CDataNode* node, int depth)
    {
        // Deep levels are rare; the many children of a level are walked in a loop.
        if (node->IsEnabled())
            EmitLevel(node, depth, false);
        for (int i = 0; i < node->GetChildCount(); ++i)
            Walk(node->GetChild(i), depth + 1);
        if (node->IsEnabled())
            EmitLevel(node, depth, true);
    }

    void EmitLevel(CDataNode* node, int depth, bool after)
    {
        for (const CPrintMaskSection& section : m_pPage->sections) {
            if (section.role == PrintSectionRole::Body && section.nLevel == depth && section.bAfter == after)
                Emit(section, node);
        }
    }

    CString ResolveText(const CPrintMaskItem& item, const CDataNode* node, bool& pageNumber) const
    {
        pageNumber = false;
        if (item.kind == CPrintMaskItem::Field || item.kind == CPrintMaskItem::Picture) {
            const CString* v = node ? node->FindValue(item.strName) : nullptr;
            if (!v || v->IsEmpty())
                return item.strText;
            CString value = item.strPrefix.IsEmpty() ? *v : item.strPrefix + *v;
            if (item.nMaxLines > 0) {
                int at = -1;
                for (int n = 0; n < item.nMaxLines; ++n) {
                    at = value.Find(u'\n', at + 1);
                    if (at < 0)
                        break;
                }
                if (at >= 0)
                    value = value.Left(at);
                value.TrimRight(u"\r\n");
            }
            return value;
        }
        // A text with $(NAME) places.
        const std::u16string& t = item.strText.str();
        std::u16string out;
        std::size_t i = 0;
        while (i < t.size()) {
            const std::size_t open = t.find(u"$(", i);
            const std::size_t close = open == std::u16string::npos ? open : t.find(u')', open + 2);
            if (open == std::u16string::npos || close == std::u16string::npos) {
                out.append(t, i, std::u16string::npos);
                break;
            }
            out.append(t, i, open - i);
            const CString name(t.substr(open + 2, close - open - 2));
            if (name == u"SEITE" || name == u"SEITEN") {
                pageNumber = true;
                out.append(t, open, close - open + 1);
            } else if (const CString* v = node ? node->FindValue(name) : nullptr) {
                out += v->str();
            }
            i = close + 1;
        }
        return CString(std::move(out));
    }

    std::unique_ptr<PRINTSECTION> Build(const CPrintMaskSection& section, const CDataNode* node,
                                        std::vector<bool>& pageNumbers) const
    {
        auto sec = std::make_unique<PRINTSECTION>();
        sec->strName = section.strName;
        pageNumbers.assign(section.items.size(), false);
        for (std::size_t i = 0; i < section.items.size(); ++i) {
            const CPrintMaskItem& item = section.items[i];
            if (item.kind == CPrintMaskItem::Line)
                continue;
            auto obj = std::make_unique<PRINTOBJ>();
            obj->strName = item.strName;
            bool pageNumber = false;
            obj->strText = ResolveText(item, node, pageNumber);
            pageNumbers[i] = pageNumber;
            obj->bBold = item.bBold ? 1 : 0;
            obj->nItem = static_cast<int>(i);
            if (item.strName == u"PAGE_WRAP")
                sec->nFlag2 = 1;
            sec->objects.push_back(std::move(obj));
        }
        return sec;
    }

    // firstDots: the width of the first line (the columns beside it are printed on that line), the others widthDots.
    void WrapInto(const QString& text, const QFontMetricsF& fm, double widthDots, double firstDots, bool wrap,
                  std::vector<QString>& lines) const
    {
        const std::size_t start = lines.size();
        const auto room = [&]() { return lines.size() == start ? firstDots : widthDots; };
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        for (QString para : paragraphs) {
            if (para.endsWith(QLatin1Char('\r')))
                para.chop(1);
            para.replace(QLatin1Char('\t'), QLatin1Char(' '));
            if (!wrap) {
                lines.push_back(ClipToWidth(para, fm, widthDots * kClipShare));
                continue;
            }
            if (fm.horizontalAdvance(para) <= room()) {
                lines.push_back(para);
                continue;
            }
            QString line;
            double lineWidth = 0;
            const double space = fm.horizontalAdvance(QLatin1Char(' '));
            const QStringList words = para.split(QLatin1Char(' '));
            for (QString word : words) {
                double ww = fm.horizontalAdvance(word);
                if (!line.isEmpty() && lineWidth + space + ww <= room()) {
                    line += QLatin1Char(' ') + word;
                    lineWidth += space + ww;
                    continue;
                }
                if (!line.isEmpty())
                    lines.push_back(line);
                // A word wider than the field is broken where it reaches the edge.
                while (ww > room() && word.size() > 1) {
                    int n = 1;
                    while (n < word.size() && fm.horizontalAdvance(word.left(n + 1)) <= room())
                        ++n;
                    lines.push_back(word.left(n));
                    word = word.mid(n);
                    ww = fm.horizontalAdvance(word);
                }
                line = word;
                lineWidth = ww;
            }
            lines.push_back(line);
        }
    }

    // The printed lines of a text in an item: its paragraphs, wrapped at the item's width where the item wraps. A
    // section is measured again after the program's callback has seen it, mostly with the same texts: the lines of
    // each item's last text are kept.
    const std::vector<CString>& LinesOf(const CPrintMaskItem& item, bool bold, const CString& text,
                                        const FontSet& fs) const
    {
        LineCache& cache = m_lineCache[&item];
        if (cache.bValid && cache.bBold == bold && cache.strText == text)
            return cache.lines;
        cache.bValid = true;
        cache.bBold = bold;
        cache.strText = text;
        cache.lines.clear();
        if (text.IsEmpty())
            return cache.lines;
        const std::u16string& t = text.str();
        if (!item.bWrap && t.find_first_of(u"\n\r\t") == std::u16string::npos) {
            // One line as it stands: nothing to split or replace, and nothing to measure while even a line of its
            // widest letters would fit.
            const QFontMetricsF& fm = *fs.metrics[bold ? 1 : 0];
            const double width = item.w * kDotsPerMm * kClipShare;
            if (item.w <= 0 || static_cast<double>(t.size()) * fm.maxWidth() <= width)
                cache.lines.push_back(text);
            else
                cache.lines.push_back(FromQ(ClipToWidth(ToQ(text), fm, width)));
            return cache.lines;
        }
        std::vector<QString> lines;
        const double firstWidth = item.bWrap && item.dFirstWidth > 0 ? item.dFirstWidth : item.w;
        WrapInto(ToQ(text), *fs.metrics[bold ? 1 : 0], item.w * kDotsPerMm, firstWidth * kDotsPerMm, item.bWrap, lines);
        cache.lines.reserve(lines.size());
        for (const QString& line : lines)
            cache.lines.push_back(FromQ(line));
        return cache.lines;
    }

    Measured Measure(const CPrintMaskSection& section, const PRINTSECTION& sec, const std::vector<bool>& pageNumbers) const
    {
        Measured m;
        m.dHeight = section.dHeight;
        for (const CPrintMaskItem& item : section.items) {
            if (item.kind == CPrintMaskItem::Line) {
                CPrintOp op;
                op.kind = CPrintOp::Line;
                op.x = item.x;
                op.y = item.y;
                op.w = item.w;
                op.h = item.dThickness;
                m.ops.push_back(op);
                m.dHeight = std::max(m.dHeight, item.y + item.dThickness);
            }
        }
        const Rows rows = MeasureRows(section, sec);
        for (std::size_t o = 0; o < sec.objects.size(); ++o) {
            const auto& obj = sec.objects[o];
            if (obj->nItem < 0 || obj->nItem >= static_cast<int>(section.items.size()))
                continue;
            const CPrintMaskItem& item = section.items[static_cast<std::size_t>(obj->nItem)];
            if (item.bHidden)
                continue;
            if (item.kind == CPrintMaskItem::Picture) {
                // The box counts whether or not its picture can be drawn: a print lays out alike without it.
                m.dHeight = std::max(m.dHeight, item.y + item.h);
                if (obj->strText.IsEmpty() || !m_engine.Picture(obj->strText))
                    continue;
                CPrintOp op;
                op.kind = CPrintOp::Picture;
                op.x = item.x;
                op.y = item.y;
                op.w = item.w;
                op.h = item.h;
                op.align = item.align;
                op.strText = obj->strText;
                m.ops.push_back(std::move(op));
                continue;
            }
            const FontSet& fs = m_fonts[static_cast<std::size_t>(item.nFont)];
            const bool bold = obj->bBold != 0;
            if (item.bRows) {
                // Row by row, each row as high as its highest cell.
                int line = 0;
                const std::vector<std::vector<CString>>& cells = rows.cells[o];
                for (std::size_t r = 0; r < rows.lines.size(); ++r) {
                    for (std::size_t l = 0; r < cells.size() && l < cells[r].size(); ++l) {
                        if (cells[r][l].IsEmpty())
                            continue;
                        CPrintOp op;
                        op.x = item.x;
                        op.y = item.y + static_cast<double>(line + static_cast<int>(l)) * rows.dLineMm;
                        op.w = item.w;
                        op.h = fs.dLineMm;
                        op.nFont = item.nFont;
                        op.bBold = bold;
                        op.align = item.align;
                        op.bPageNumber = pageNumbers[static_cast<std::size_t>(obj->nItem)];
                        op.strText = cells[r][l];
                        FitNumber(op, fs);
                        m.ops.push_back(std::move(op));
                    }
                    line += rows.lines[r];
                }
                m.dHeight = std::max(m.dHeight, item.y + static_cast<double>(std::max(1, line)) * rows.dLineMm);
                continue;
            }
            const std::vector<CString>& lines = LinesOf(item, bold, obj->strText, fs);
            for (std::size_t l = 0; l < lines.size(); ++l) {
                if (lines[l].IsEmpty())
                    continue;
                CPrintOp op;
                op.x = item.x;
                op.y = item.y + static_cast<double>(l) * fs.dLineMm;
                op.w = item.w;
                op.h = fs.dLineMm;
                op.nFont = item.nFont;
                op.bBold = bold;
                op.align = item.align;
                op.bPageNumber = pageNumbers[static_cast<std::size_t>(obj->nItem)];
                op.strText = lines[l];
                FitNumber(op, fs);
                m.ops.push_back(std::move(op));
            }
            const double lineCount = static_cast<double>(std::max<std::size_t>(1, lines.size()));
            m.dHeight = std::max(m.dHeight, item.y + lineCount * fs.dLineMm);
        }
        return m;
    }

    // A number is never cut (a part of it is another number): one wider than its field is drawn narrower, whole
    // inside the field with room to the column beside it, instead of running over that column.
    static void FitNumber(CPrintOp& op, const FontSet& fs)
    {
        if (op.w <= 0 || op.bPageNumber)
            return;
        const QString text = ToQ(op.strText);
        if (!IsNumberText(text))
            return;
        const double room = std::max(op.w - kNumberGapMm, op.w / 2) * kDotsPerMm;
        const double advance = fs.metrics[op.bBold ? 1 : 0]->horizontalAdvance(text);
        if (advance > room)
            op.dScaleX = room / advance;
    }

    // The row fields of a section: each line of their values is one row of a table (a bidder of the price
    // comparison), so a line that wraps makes its row higher in every row field, and what stands side by side
    // stays side by side. Rows are counted in lines of the highest line spacing of the row fields.
    struct Rows
    {
        std::vector<std::vector<std::vector<CString>>> cells; // object index -> row -> printed lines
        std::vector<int> lines;                               // row -> lines
        double dLineMm = 0;
    };

    Rows MeasureRows(const CPrintMaskSection& section, const PRINTSECTION& sec) const
    {
        Rows rows;
        // Most sections have no row fields: they cost nothing here.
        const bool any = std::any_of(section.items.begin(), section.items.end(),
                                     [](const CPrintMaskItem& item) { return item.bRows; });
        if (!any)
            return rows;
        rows.cells.resize(sec.objects.size());
        for (std::size_t o = 0; o < sec.objects.size(); ++o) {
            const PRINTOBJ& obj = *sec.objects[o];
            if (obj.nItem < 0 || obj.nItem >= static_cast<int>(section.items.size()))
                continue;
            const CPrintMaskItem& item = section.items[static_cast<std::size_t>(obj.nItem)];
            if (!item.bRows || item.bHidden)
                continue;
            const FontSet& fs = m_fonts[static_cast<std::size_t>(item.nFont)];
            rows.dLineMm = std::max(rows.dLineMm, fs.dLineMm);
            if (obj.strText.IsEmpty())
                continue;
            const QStringList paragraphs = ToQ(obj.strText).split(QLatin1Char('\n'));
            std::vector<std::vector<CString>>& cells = rows.cells[o];
            const double firstWidth = item.bWrap && item.dFirstWidth > 0 ? item.dFirstWidth : item.w;
            for (const QString& paragraph : paragraphs) {
                std::vector<QString> lines;
                WrapInto(paragraph, *fs.metrics[obj.bBold ? 1 : 0], item.w * kDotsPerMm,
                         (cells.empty() ? firstWidth : item.w) * kDotsPerMm, item.bWrap, lines);
                cells.emplace_back();
                for (const QString& line : lines)
                    cells.back().push_back(FromQ(line));
            }
            if (rows.lines.size() < cells.size())
                rows.lines.resize(cells.size(), 1);
            for (std::size_t r = 0; r < cells.size(); ++r)
                rows.lines[r] = std::max(rows.lines[r], static_cast<int>(std::max<std::size_t>(1, cells[r].size())));
        }
        return rows;
    }

    void Notify(PrintNotifyFn fn, PRINTSECTION* sec) const
    {
        if (fn)
            fn(static_cast<int>(m_engine.m_sheets.size()), 0, sec);
    }

    double FooterHeight() const
    {
        if (m_pPage->nFooter < 0)
            return 0;
        const CPrintMaskSection& footer = m_pPage->sections[static_cast<std::size_t>(m_pPage->nFooter)];
        std::vector<bool> pageNumbers;
        auto sec = Build(footer, m_pPageNode, pageNumbers);
        return Measure(footer, *sec, pageNumbers).dHeight;
    }

    // Moves the measured texts and rules onto the sheet, the section's top at that height.
    void Place(Measured&& m, double top)
    {
        CPrintSheet& sheet = m_engine.m_sheets.back();
        for (CPrintOp& op : m.ops) {
            op.x += m_pPage->dLeft;
            op.y += top;
            sheet.ops.push_back(std::move(op));
        }
        m.ops.clear();
    }

    void StartSheet(bool wrapped)
    {
        if (static_cast<int>(m_engine.m_sheets.size()) >= kMaxSheets)
            throw std::runtime_error("too many sheets");
        m_engine.m_sheets.emplace_back();
        m_engine.m_sheets.back().bLandscape = m_pPage->bLandscape;
        m_dY = m_pPage->dTop;
        m_bWrapped = wrapped;
        m_bBodyPlaced = false;
        m_dBodyBottom = m_pPage->Height() - m_pPage->dBottom - FooterHeight();
        if (m_pPage->nHeader >= 0) {
            const CPrintMaskSection& header = m_pPage->sections[static_cast<std::size_t>(m_pPage->nHeader)];
            std::vector<bool> pageNumbers;
            auto sec = Build(header, m_pPageNode, pageNumbers);
            Notify(m_engine.m_pfnPreSection, sec.get());
            Notify(m_engine.m_pfnSection, sec.get());
            Measured m = Measure(header, *sec, pageNumbers);
            const double height = m.dHeight;
            Place(std::move(m), m_dY);
            m_dY += height;
        }
    }

    void FinishSheet()
    {
        if (m_pPage->nFooter >= 0) {
            const CPrintMaskSection& footer = m_pPage->sections[static_cast<std::size_t>(m_pPage->nFooter)];
            std::vector<bool> pageNumbers;
            auto sec = Build(footer, m_pPageNode, pageNumbers);
            Notify(m_engine.m_pfnPreSection, sec.get());
            Notify(m_engine.m_pfnSection, sec.get());
            Measured m = Measure(footer, *sec, pageNumbers);
            const double top = m_pPage->Height() - m_pPage->dBottom - m.dHeight;
            Place(std::move(m), top);
        }
        Notify(m_engine.m_pfnPage, nullptr);
    }

    // An optional section prints only for a node that has a value for one of its fields (blanks are none).
    static bool HasFieldValue(const CPrintMaskSection& section, const CDataNode* node)
    {
        for (const CPrintMaskItem& item : section.items) {
            if (item.kind != CPrintMaskItem::Field)
                continue;
            const CString* v = node ? node->FindValue(item.strName) : nullptr;
            if (!v)
                continue;
            for (int i = 0; i < v->GetLength(); ++i) {
                const char16_t c = (*v)[i];
                if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
                    return true;
            }
        }
        return false;
    }

    // A section made ready to be placed: its record (the program's pre-section callback has seen it) and its texts
    // and rules measured.
    struct Prepared
    {
        const CPrintMaskSection* section = nullptr;
        const CDataNode* node = nullptr;
        std::unique_ptr<PRINTSECTION> sec;
        std::vector<bool> pageNumbers;
        Measured m;
    };

    void Prepare(Prepared& p)
    {
        p.sec = Build(*p.section, p.node, p.pageNumbers);
        p.sec->nFlag1 = m_bWrapped && !m_bBodyPlaced ? 1 : 0;
        Notify(m_engine.m_pfnPreSection, p.sec.get());
        p.m = Measure(*p.section, *p.sec, p.pageNumbers);
    }

    // The room keep wants free below a section.
    double KeepRoom(const CPrintMaskSection& section) const
    {
        return section.bKeep && !m_fonts.empty() ? m_engine.m_nMinLines * m_fonts[0].dLineMm : 0.0;
    }

    // What of a section has to stand on the sheet it starts on: all of it; of a section that goes on over sheets, its
    // first lines (the minimum number of lines, at least one).
    double FirstPart(const Prepared& p) const
    {
        if (!p.section->bSplit)
            return p.m.dHeight;
        std::vector<double> tops;
        for (const CPrintOp& op : p.m.ops)
            if (op.kind == CPrintOp::Text)
                tops.push_back(op.y);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end(), [](double a, double b) { return b - a < 0.01; }), tops.end());
        const std::size_t lines = static_cast<std::size_t>(std::max(1, m_engine.m_nMinLines));
        if (tops.size() <= lines)
            return p.m.dHeight;
        double bottom = 0;
        for (const CPrintOp& op : p.m.ops)
            if (op.y < tops[lines] - 0.01)
                bottom = std::max(bottom, op.y + op.h);
        return bottom;
    }

    void Emit(const CPrintMaskSection& section, const CDataNode* node)
    {
        if (section.bOptional && !HasFieldValue(section, node))
            return;
        Prepared p;
        p.section = &section;
        p.node = node;
        Prepare(p);
        // A heading waits for what it introduces.
        if (section.bWithNext) {
            m_pending.push_back(std::move(p));
            return;
        }
        PlacePending(&p);
        PlaceSection(p, false);
    }

    // The sections that wait for the section after them (next; null at the end of the page): on this sheet when they
    // fit there with the first lines of what follows, else together on the next sheet.
    void PlacePending(const Prepared* next)
    {
        if (m_pending.empty())
            return;
        double need = 0;
        bool goesOn = false; // a section of them goes on over sheets: what follows is on another sheet anyway
        for (const Prepared& p : m_pending) {
            if (p.section->bSplit && m_dY + need + p.m.dHeight > m_dBodyBottom) {
                need += FirstPart(p);
                goesOn = true;
                break;
            }
            need += p.m.dHeight;
        }
        if (!goesOn)
            need += std::max(KeepRoom(*m_pending.back().section),
                             next != nullptr && !next->section->bNewPage ? FirstPart(*next) : 0.0);
        const bool breakBefore = m_bBodyPlaced && !m_pending.front().section->bNewPage && m_dY + need > m_dBodyBottom;
        if (breakBefore) {
            FinishSheet();
            StartSheet(true);
        }
        for (Prepared& p : m_pending)
            PlaceSection(p, breakBefore);
        m_pending.clear();
    }

    // Places a prepared section at the current height: on the next sheet when it does not fit on this one (a split
    // section when not even its first lines do), over as many sheets as it needs. again: the sheet changed since it
    // was prepared (its record is made anew for the program's callbacks).
    void PlaceSection(Prepared& p, bool again)
    {
        const CPrintMaskSection& section = *p.section;
        if (again)
            Prepare(p);
        const double need = section.bSplit ? FirstPart(p) : p.m.dHeight + KeepRoom(section);
        const bool breakBefore = m_bBodyPlaced && (section.bNewPage || m_dY + need > m_dBodyBottom);
        if (breakBefore) {
            FinishSheet();
            StartSheet(!section.bNewPage);
            Prepare(p);
        }
        // The program's section callback sees the section where it is placed, so that what it sums up belongs to
        // this sheet.
        Notify(m_engine.m_pfnSection, p.sec.get());
        Measured m = Measure(section, *p.sec, p.pageNumbers);
        // A section taller than the room left goes on over as many sheets as it needs (a section that is not split
        // only from an empty sheet on).
        while (m_dY + m.dHeight > m_dBodyBottom + 0.01 && !m.ops.empty()) {
            const double room = m_dBodyBottom - m_dY;
            Measured here, rest;
            double cut = room;
            for (const CPrintOp& op : m.ops) {
                if (op.y + op.h > room + 0.01)
                    cut = std::min(cut, op.y);
            }
            if (cut <= 0.01 && !m_bBodyPlaced)
                break; // not even one line fits on an empty sheet: placed as it is
            for (const CPrintOp& op : m.ops) {
                if (op.y < cut)
                    here.ops.push_back(op);
                else {
                    CPrintOp moved = op;
                    moved.y -= cut;
                    rest.ops.push_back(std::move(moved));
                }
            }
            rest.dHeight = std::max(0.0, m.dHeight - cut);
            Place(std::move(here), m_dY);
            m_bBodyPlaced = true;
            FinishSheet();
            StartSheet(true);
            m = std::move(rest);
        }
        const double height = m.dHeight;
        Place(std::move(m), m_dY);
        m_dY += height;
        m_bBodyPlaced = true;
        m_bPagePlaced = true;
    }

    struct LineCache
    {
        bool bValid = false;
        bool bBold = false;
        CString strText;
        std::vector<CString> lines;
    };

    CPrintEngine& m_engine;
    const CPrintMask& m_mask;
    mutable std::unordered_map<const CPrintMaskItem*, LineCache> m_lineCache;
    std::vector<FontSet> m_fonts;
    const CPrintMaskPage* m_pPage = nullptr;
    const CDataNode* m_pPageNode = nullptr;
    double m_dY = 0;
    double m_dBodyBottom = 0;
    bool m_bWrapped = false;
    bool m_bBodyPlaced = false;
    bool m_bPagePlaced = false;
    std::vector<Prepared> m_pending; // headings (withnext) waiting for the section after them
};

CPrintEngine* CPrintEngine::newInstance(CTranslationModule* pModule)
{
    (void)pModule; // mask texts are printed as the mask has them
    return new CPrintEngine();
}

CPrintEngine::CPrintEngine() = default;

CPrintEngine::~CPrintEngine() = default;

bool CPrintEngine::ReadPicture(const CString& path, QImage& image, CString& why)
{
    std::string bytes;
    if (const int err = AfxReadRegularFile(path.ToUtf8(), bytes, kMaxPictureBytes)) {
        why = err == EFBIG ? CString(u"die Datei ist größer als 20 MB") : AfxFileErrorText(err, AfxFileAccess::Read);
        return false;
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "bmp" && format != "png" && format != "jpeg") {
        why = u"die Datei ist kein Bild im Format BMP, PNG oder JPEG";
        return false;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        // The image reader gives no size for a header it cannot read, nor for one beyond the sides it takes at all.
        why = CString::Formatted(
            u"die Datei ist beschädigt oder ihr Bild ist zu groß (höchstens %d Punkte je Seite)", kMaxPictureSide);
        return false;
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels) {
        why = CString::Formatted(u"das Bild ist zu groß (höchstens %d Punkte je Seite)", kMaxPictureSide);
        return false;
    }
    // Room for the pixels the header announced, with a margin for the reader's own work.
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)) + 16);
    image = reader.read();
    if (image.isNull()) {
        // The reader's own words are English: the cause in the user's.
        why = u"die Datei ist beschädigt: Ihre Bildpunkte lassen sich nicht lesen";
        return false;
    }
    return true;
}

const QImage* CPrintEngine::Picture(const CString& path)
{
    const auto found = m_pictures.find(path);
    if (found != m_pictures.end())
        return found->second.get();
    auto image = std::make_unique<QImage>();
    CString why;
    if (!ReadPicture(path, *image, why)) {
        m_notes.push_back(CString::Formatted(u"Das Bild %s wird nicht gedruckt: %s.", path, why));
        image.reset();
    }
    return m_pictures.emplace(path, std::move(image)).first->second.get();
}

BOOL CPrintEngine::ContainsPage(const CString& maskFile, const CString& pageName)
{
    CPrintMask mask;
    CString error;
    if (!LoadPrintMask(maskFile, mask, error))
        return FALSE;
    for (const CPrintMaskPage& page : mask.pages) {
        if (page.strName == pageName)
            return TRUE;
    }
    return FALSE;
}

int CPrintEngine::WriteTempFile(int nPages)
{
    (void)nPages;
    m_sheets.clear();
    m_renderFonts.clear();
    m_pictures.clear();
    m_notes.clear();
    m_strError.Empty();
    m_nCurPage = 0;
    if (!LoadPrintMask(m_strMaskPath, m_mask, m_strError))
        return 0;
    try {
        CPrintLayout layout(*this);
        layout.Run();
    } catch (const std::exception&) {
        m_sheets.clear();
        m_strError = u"Der Ausdruck ist zu groß oder der Speicher reicht nicht aus.";
        return 0;
    }
    return 1;
}

const CPrintSheet* CPrintEngine::GetSheet(int i) const
{
    if (i < 0 || i >= GetPageCount())
        return nullptr;
    return &m_sheets[static_cast<std::size_t>(i)];
}

namespace {

CString PageText(const CPrintOp& op, int page, int pages)
{
    if (!op.bPageNumber)
        return op.strText;
    CString text = op.strText;
    text.Replace(u"$(SEITEN)", CString::Formatted(u"%d", pages));
    text.Replace(u"$(SEITE)", CString::Formatted(u"%d", page));
    return text;
}

} // namespace

std::string CPrintEngine::GetText(int nPageOffset) const
{
    // One column is 2 mm: an A4 sheet gives about 100 characters a line.
    constexpr double kColumnMm = 2.0;
    std::string out;
    const int pages = GetPageCount() + nPageOffset;
    for (std::size_t s = 0; s < m_sheets.size(); ++s) {
        if (s > 0)
            out += "\f\n";
        std::vector<const CPrintOp*> texts;
        for (const CPrintOp& op : m_sheets[s].ops) {
            if (op.kind == CPrintOp::Text)
                texts.push_back(&op);
        }
        std::stable_sort(texts.begin(), texts.end(), [](const CPrintOp* a, const CPrintOp* b) {
            const long ya = std::lround(a->y * 2), yb = std::lround(b->y * 2);
            return ya != yb ? ya < yb : a->x < b->x;
        });
        std::size_t i = 0;
        while (i < texts.size()) {
            const long row = std::lround(texts[i]->y * 2);
            std::u16string line;
            for (; i < texts.size() && std::lround(texts[i]->y * 2) == row; ++i) {
                const CPrintOp& op = *texts[i];
                const std::u16string text =
                    PageText(op, static_cast<int>(s) + 1 + nPageOffset, pages).str();
                long start = std::lround(op.x / kColumnMm);
                const long len = static_cast<long>(text.size());
                if (op.align == PrintAlign::Right)
                    start = std::lround((op.x + op.w) / kColumnMm) - len;
                else if (op.align == PrintAlign::Center)
                    start = std::lround((op.x + op.w / 2) / kColumnMm) - len / 2;
                if (!line.empty() && start <= static_cast<long>(line.size()))
                    start = static_cast<long>(line.size()) + 1;
                if (start < 0)
                    start = 0;
                line.resize(std::max<std::size_t>(line.size(), static_cast<std::size_t>(start)), u' ');
                line += text;
            }
            while (!line.empty() && line.back() == u' ')
                line.pop_back();
            out += AfxUtf16ToUtf8(line);
            out += '\n';
        }
    }
    return out;
}

BOOL CPrintEngine::OutputToTextFile(const CString& path, int nPageOffset)
{
    const int err = AfxReplaceFile(path.ToUtf8(), GetText(nPageOffset));
    if (err != 0) {
        m_strError = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden.\n%s", path, AfxFileErrorText(err));
        return FALSE;
    }
    return TRUE;
}

void CPrintEngine::SetEngineDC(CDC* pDC)
{
    m_pDC = pDC;
}

void CPrintEngine::RenderPage(int nFlags, int nPageOffset)
{
    (void)nFlags;
    if (m_pDC && m_pDC->GetPainter())
        RenderPage(m_pDC->GetPainter(), m_nCurPage, nPageOffset);
}

void CPrintEngine::RenderPage(QPainter* pPainter, int nSheet, int nPageOffset) const
{
    const CPrintSheet* sheet = GetSheet(nSheet);
    if (!pPainter || !sheet)
        return;
    QPaintDevice* device = pPainter->device();
    const double dpiX = device ? device->logicalDpiX() : 96;
    const double dpiY = device ? device->logicalDpiY() : 96;
    if (m_renderFonts.size() != m_mask.fonts.size() * 2) {
        m_renderFonts.clear();
        for (const CPrintMaskFont& f : m_mask.fonts) {
            m_renderFonts.push_back(MakeFont(f, false));
            m_renderFonts.push_back(MakeFont(f, true));
        }
    }
    const std::vector<QFont>& fonts = m_renderFonts;
    const int pages = GetPageCount() + nPageOffset;
    pPainter->save();
    pPainter->scale(dpiX / kDotsPerInch, dpiY / kDotsPerInch);
    pPainter->setPen(QPen(Qt::black));
    for (const CPrintOp& op : sheet->ops) {
        const QRectF rect(op.x * kDotsPerMm, op.y * kDotsPerMm, op.w * kDotsPerMm, op.h * kDotsPerMm);
        if (op.kind == CPrintOp::Line) {
            QPen pen(Qt::black);
            pen.setWidthF(op.h * kDotsPerMm);
            pPainter->setPen(pen);
            pPainter->drawLine(QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.top()));
            pPainter->setPen(QPen(Qt::black));
            continue;
        }
        if (op.kind == CPrintOp::Picture) {
            const auto found = m_pictures.find(op.strText);
            if (found == m_pictures.end() || !found->second || found->second->isNull())
                continue;
            // As large as the box allows without distorting it, at the box's top.
            const QImage& image = *found->second;
            const double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
            const QSizeF size(image.width() * scale, image.height() * scale);
            double left = rect.left();
            if (op.align == PrintAlign::Right)
                left = rect.right() - size.width();
            else if (op.align == PrintAlign::Center)
                left = rect.left() + (rect.width() - size.width()) / 2;
            pPainter->drawImage(QRectF(QPointF(left, rect.top()), size), image);
            continue;
        }
        const std::size_t f = static_cast<std::size_t>(op.nFont) * 2 + (op.bBold ? 1 : 0);
        if (f < fonts.size())
            pPainter->setFont(fonts[f]);
        int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
        flags |= op.align == PrintAlign::Right ? Qt::AlignRight : op.align == PrintAlign::Center ? Qt::AlignHCenter
                                                                                               : Qt::AlignLeft;
        const QString text = ToQ(PageText(op, nSheet + 1 + nPageOffset, pages));
        if (op.dScaleX >= 1.0 || op.dScaleX <= 0.0) {
            pPainter->drawText(rect, flags, text);
            continue;
        }
        // Narrowed about the edge (or middle) it is aligned to: the field's rectangle stays where it is.
        const double anchor = op.align == PrintAlign::Right    ? rect.right()
                              : op.align == PrintAlign::Center ? rect.center().x()
                                                               : rect.left();
        pPainter->save();
        pPainter->translate(anchor, 0);
        pPainter->scale(op.dScaleX, 1.0);
        pPainter->drawText(QRectF((rect.left() - anchor) / op.dScaleX, rect.top(), rect.width() / op.dScaleX,
                                  rect.height()),
                           flags, text);
        pPainter->restore();
    }
    pPainter->restore();
}
