// RTF paragraphs into a QTextDocument and back.
#include "afxui/RtfDocument.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QBrush>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextOption>

#include "win32/QtString.h"

namespace {

// Wraps the UTF-16 code units as QChar without conversion, since both are 16-bit units; the
// QString gets its own copy of the units.
QString Q16(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// The reverse of Q16: the QString's UTF-16 units become char16_t units one for one, so a round
// trip keeps surrogate pairs intact.
std::u16string U16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// Reads the DWORD with red in the low byte, green next and blue above. For example, 0x00336699
// gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
QColor FromColorRef(DWORD c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The inverse of FromColorRef: alpha is dropped and the top byte is always zero, so pure red comes
// back as 0x000000FF.
DWORD ToColorRef(const QColor& c)
{
    return static_cast<DWORD>(c.red()) | (static_cast<DWORD>(c.green()) << 8) | (static_cast<DWORD>(c.blue()) << 16);
}

// Any alignment other than Center, Right or Justify becomes left. Every tab stop is a left tab,
// converted from twips; for example, 720 twips is placed at 48 document units.
QTextBlockFormat BlockFormat(const CRtfParagraph& p)
{
    QTextBlockFormat f;
    switch (p.Align) {
    case RtfAlign::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case RtfAlign::Right:
        f.setAlignment(Qt::AlignRight);
        break;
    case RtfAlign::Justify:
        f.setAlignment(Qt::AlignJustify);
        break;
    default:
        f.setAlignment(Qt::AlignLeft);
        break;
    }
    SetBlockIndentsTwips(f, p.LeftIndent, p.FirstIndent, p.RightIndent);
    QList<QTextOption::Tab> tabs;
    for (int t : p.Tabs)
        tabs.append(QTextOption::Tab(TwipsToDocUnits(t), QTextOption::LeftTab));
    f.setTabPositions(tabs);
    return f;
}

}  // namespace

// Rounds to the nearest twip, so whole pixels come back exactly: 48.0 gives 720, and 10.5 gives
// 157.5, which std::lround takes away from zero to 158.
int DocUnitsToTwips(double units)
{
    return static_cast<int>(std::lround(units * RTF_TWIPS_PER_PIXEL));
}

// The first indent goes to textIndent, which is measured from the left margin, so a negative value
// passes through as a negative textIndent.
void SetBlockIndentsTwips(QTextBlockFormat& f, int left, int first, int right)
{
    f.setLeftMargin(TwipsToDocUnits(left));
    f.setTextIndent(TwipsToDocUnits(first));
    f.setRightMargin(TwipsToDocUnits(right));
}

// Starts from base, so a run with no face or a size of 0 or less keeps base's; 24 half-points
// gives 12pt. Bold, italic, underline and strike are always overwritten. RTF_COLOR_AUTO clears the
// foreground so the document's own text colour applies.
QTextCharFormat RtfCharToQt(const CRtfCharFormat& f, const QTextCharFormat& base)
{
    QTextCharFormat q = base;
    if (!f.Face.empty())
        q.setFontFamilies({Q16(f.Face)});
    if (f.HalfPoints > 0)
        q.setFontPointSize(f.HalfPoints / 2.0);
    q.setFontWeight(f.Bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(f.Italic);
    q.setFontUnderline(f.Underline);
    q.setFontStrikeOut(f.Strike);
    if (f.Color == RTF_COLOR_AUTO)
        q.clearForeground();
    else
        q.setForeground(FromColorRef(f.Color));
    return q;
}

// Face and size are taken only when the Qt format sets them; otherwise they keep CRtfCharFormat's
// defaults. For example, 10.5pt gives 21 half-points. Any weight from DemiBold up counts as bold.
// A missing brush or a NoBrush brush leaves Color at its default.
CRtfCharFormat QtCharToRtf(const QTextCharFormat& q)
{
    CRtfCharFormat f;
    const QStringList families = q.fontFamilies().toStringList();
    if (!families.isEmpty())
        f.Face = U16(families.first());
    if (q.hasProperty(QTextFormat::FontPointSize))
        f.HalfPoints = static_cast<int>(std::lround(q.fontPointSize() * 2));
    f.Bold = q.fontWeight() >= QFont::DemiBold;
    f.Italic = q.fontItalic();
    f.Underline = q.fontUnderline();
    f.Strike = q.fontStrikeOut();
    if (q.hasProperty(QTextFormat::ForegroundBrush) && q.foreground().style() != Qt::NoBrush)
        f.Color = ToColorRef(q.foreground().color());
    return f;
}

// doc.clear() leaves one empty block, so the first paragraph reformats that block and only later
// paragraphs insert new ones. Consecutive bullet paragraphs join one list, and a paragraph without
// a bullet ends it, so the next bullet starts a fresh list. The edit block makes the whole fill
// one undo step.
void RtfToDocument(const CRtfText& text, QTextDocument& doc, const QTextCharFormat& base)
{
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    for (size_t i = 0; i < text.Paragraphs.size(); ++i) {
        const CRtfParagraph& p = text.Paragraphs[i];
        const QTextBlockFormat bf = BlockFormat(p);
        if (i == 0) {
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(base);
        }
        else
            cursor.insertBlock(bf, base);
        if (p.Bullet) {
            if (list != nullptr)
                list->add(cursor.block());
            else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                lf.setIndent(1);
                list = cursor.createList(lf); // the block keeps its margins; only its list is new
            }
        }
        else
            list = nullptr;
        for (const CRtfRun& r : p.Runs)
            cursor.insertText(Q16(r.Text), RtfCharToQt(r.Format, base));
    }
    // With no paragraphs, the lone block still gets base's character format, so text typed into it
    // takes base's face and size.
    if (text.Paragraphs.empty())
        cursor.setBlockCharFormat(base);
    cursor.endEditBlock();
}

// Center is tested first, then right or trailing, then justify; left and leading leave Align at
// CRtfParagraph's default. Tab stops are capped at RTF_MAX_TABS in the order Qt lists them and
// only then sorted. Adjacent fragments whose converted formats compare equal merge into one run.
CRtfText DocumentToRtfText(const QTextDocument& doc)
{
    CRtfText out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        CRtfParagraph p;
        const QTextBlockFormat bf = b.blockFormat();
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            p.Align = RtfAlign::Center;
        else if (a & (Qt::AlignRight | Qt::AlignTrailing))
            p.Align = RtfAlign::Right;
        else if (a & Qt::AlignJustify)
            p.Align = RtfAlign::Justify;
        p.LeftIndent = DocUnitsToTwips(bf.leftMargin());
        p.FirstIndent = DocUnitsToTwips(bf.textIndent());
        p.RightIndent = DocUnitsToTwips(bf.rightMargin());
        for (const QTextOption::Tab& t : bf.tabPositions())
            if (static_cast<int>(p.Tabs.size()) < RTF_MAX_TABS)
                p.Tabs.push_back(DocUnitsToTwips(t.position));
        // Sorted after capping, so when there are too many tab stops, the ones dropped are those
        // Qt listed last, not the rightmost.
        std::sort(p.Tabs.begin(), p.Tabs.end());
        p.Bullet = b.textList() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            CRtfRun run{U16(frag.text()), QtCharToRtf(frag.charFormat())};
            if (!p.Runs.empty() && p.Runs.back().Format == run.Format)
                p.Runs.back().Text += run.Text;
            else
                p.Runs.push_back(std::move(run));
        }
        out.Paragraphs.push_back(std::move(p));
    }
    // An empty document has no paragraphs rather than one empty one.
    if (out.Paragraphs.size() == 1 && out.Paragraphs[0].Runs.empty() &&
        out.Paragraphs[0].SameLayout(CRtfParagraph()))
        out.Paragraphs.clear();
    return out;
}

std::vector<CString> ReadRtfInto(std::string_view rtf, QTextDocument& doc, const QTextCharFormat& base)
{
    CRtfText text = RtfRead(rtf);
    RtfToDocument(text, doc, base);
    // Problems is moved out only after RtfToDocument has used the rest of text, so the document is
    // filled even when problems are reported.
    return std::move(text.Problems);
}

// When base has no family the face is Arial, and when base has no point size the size is 20
// half-points (10pt); an 11pt base gives 22.
std::string WriteRtfFrom(const QTextDocument& doc, const QTextCharFormat& base)
{
    const QStringList families = base.fontFamilies().toStringList();
    const std::u16string face = families.isEmpty() ? std::u16string(u"Arial") : U16(families.first());
    const int halfPoints = base.hasProperty(QTextFormat::FontPointSize)
                               ? static_cast<int>(std::lround(base.fontPointSize() * 2))
                               : 20;
    return RtfWrite(DocumentToRtfText(doc), face, halfPoints);
}
