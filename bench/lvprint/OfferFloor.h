// The floor of the offer print: the least work that gives the print's own output. It reads the LV with plain
// SELECTs through the sqlite3 C API, lays the offer mask's pages out by hand (the same fonts, places, wraps, page
// breaks, head and foot lines, carry-over and summary as the mask says), and either writes the lines with fwrite or
// draws them with QPdfWriter. The benchmark checks that it gives what the print gives.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <QStringList>

#include "afx/AfxGermanNumber.h"
#include "exchange/model/Travex.h"

namespace offerfloor {

constexpr double kDots = 1200.0 / 25.4; // dots of the layout per mm
constexpr double kLeft = 20, kTop = 15, kBottom = 15, kHeight = 297; // the mask's page
constexpr int kMinLines = 3;                                           // the print dialog's "UntererRand"

enum Font { Text, Fett, Klein, Fonts };
enum Align { Left, Right };

struct Op
{
    double x, y, w, h;
    int font;
    bool bold;
    Align align;
    QString text; // empty for a rule
    bool pageNumber = false;
    double scale = 1.0; // below 1: a number wider than its field, drawn this much narrower
};

struct Sheet
{
    std::vector<Op> ops;
};

struct Position
{
    std::string nr, action, quantity, unit, ep, gp, description;
    long over = 0;
};

struct Node
{
    long id = 0;
    int level = 0;
    std::string nr, name, net, preText;
    std::vector<Node> children;
    std::vector<Position> positions;
};

struct Data
{
    std::string name, currencySymbol, vat, net, vatAmount, gross;
    std::vector<Node> lots;
};

inline std::string Number(double v)
{
    return AfxFormatGermanNumber(v, 2).ToUtf8();
}

inline std::string Column(sqlite3_stmt* st, int c)
{
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

inline std::string NumberColumn(sqlite3_stmt* st, int c)
{
    return sqlite3_column_type(st, c) == SQLITE_NULL ? std::string() : Number(sqlite3_column_double(st, c));
}

// The LV as the print shows it: the project's values, the structure in its order with its positions.
inline Data Read(const std::string& file)
{
    Data d;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT PRJ_Name, PRJ_Currency, PRJ_VAT, PRJ_Net FROM Project", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
        d.name = Column(st, 0);
        const std::string currency = Column(st, 1);
        d.currencySymbol = currency == "EUR" ? "€" : currency == "USD" ? "$" : currency == "GBP" ? "£" : currency;
        const double vat = sqlite3_column_double(st, 2), net = sqlite3_column_double(st, 3);
        // The rate is stored as a fraction; the amount is rounded to cents.
        const double amount = std::round(net * vat * 100.0) / 100.0;
        d.vat = Number(vat * 100);
        d.net = Number(net);
        d.vatAmount = Number(amount);
        d.gross = Number(amount + net);
    }
    sqlite3_finalize(st);
    // The structure, every node under its parent in order.
    std::map<long, std::vector<Node>> children;
    sqlite3_prepare_v2(db, "SELECT ST_ID, ST_Parent, ST_Name, ST_Net, ST_PreText FROM Structure ORDER BY ST_Parent, "
                           "ST_Order",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Node n;
        n.id = sqlite3_column_int64(st, 0);
        n.name = Column(st, 2);
        n.net = NumberColumn(st, 3);
        n.preText = Column(st, 4);
        children[sqlite3_column_int64(st, 1)].push_back(std::move(n));
    }
    sqlite3_finalize(st);
    std::map<long, std::vector<Position>> positions;
    sqlite3_prepare_v2(db, "SELECT POS_ST_ID, POS_Position, POS_Action, POS_Quantity, POS_Unit, POS_EP, POS_GP, "
                           "POS_Description, POS_OverPosition_ID FROM Position ORDER BY POS_ST_ID, POS_Order",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Position p;
        p.nr = Column(st, 1);
        p.action = Column(st, 2);
        p.quantity = NumberColumn(st, 3);
        p.unit = Column(st, 4);
        p.ep = NumberColumn(st, 5);
        p.gp = NumberColumn(st, 6);
        // The kinds that have no total (provided by the client, needed, eventual) print none where it is 0.
        const char kind = p.action.empty() ? 0 : p.action[0];
        if ((kind == 'B' || kind == 'D' || kind == 'E') && sqlite3_column_double(st, 6) == 0.0)
            p.gp.clear();
        p.description = Column(st, 7);
        p.over = sqlite3_column_int64(st, 8);
        positions[sqlite3_column_int64(st, 0)].push_back(std::move(p));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The tree with the numbers of its nodes.
    const auto build = [&](auto& self, long parent, int level, const std::string& prefix) -> std::vector<Node> {
        std::vector<Node> nodes = std::move(children[parent]);
        int ordinal = 0;
        for (Node& n : nodes) {
            n.level = level;
            n.nr = prefix + std::to_string(++ordinal);
            n.children = self(self, n.id, level + 1, n.nr + ".");
            n.positions = std::move(positions[n.id]);
        }
        return nodes;
    };
    d.lots = build(build, 0, 1, "");
    return d;
}

class Layout
{
public:
    Layout()
    {
        const struct
        {
            double pt;
            bool bold;
        } specs[Fonts] = {{8.5, false}, {9, true}, {7.5, false}};
        for (int f = 0; f < Fonts; ++f) {
            for (int b = 0; b < 2; ++b) {
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(static_cast<int>(std::lround(specs[f].pt * 1200.0 / 72.0)));
                font.setBold(specs[f].bold || b == 1);
                font.setHintingPreference(QFont::PreferNoHinting);
                font.setKerning(true);
                font.setStyleStrategy(QFont::PreferNoShaping);
                fonts[f][b] = font;
            }
            line[f] = QFontMetricsF(fonts[f][0]).lineSpacing() / kDots;
        }
        for (int b = 0; b < 2; ++b)
            metrics[b].emplace_back(fonts[Text][b]), metrics[b].emplace_back(fonts[Fett][b]);
    }

    QFont fonts[Fonts][2];
    double line[Fonts];
    std::vector<QFontMetricsF> metrics[2]; // Text and Fett, plain and bold: the fonts of wrapped fields
    std::vector<Sheet> sheets;

    // The lines of a field's text: paragraphs, wrapped at the width where the field wraps; the field's first line at
    // firstMm where it is given (the columns beside it are printed on that line).
    QStringList Lines(const QString& text, int font, bool bold, double widthMm, bool wrap, double firstMm = 0) const
    {
        QStringList lines;
        if (text.isEmpty())
            return lines;
        const QFontMetricsF& fm = metrics[bold ? 1 : 0][font == Fett ? 1 : 0];
        const double widthDots = widthMm * kDots;
        const double firstDots = (wrap && firstMm > 0 ? firstMm : widthMm) * kDots;
        const auto room = [&]() { return lines.isEmpty() ? firstDots : widthDots; };
        for (QString para : text.split(QLatin1Char('\n'))) {
            if (para.endsWith(QLatin1Char('\r')))
                para.chop(1);
            para.replace(QLatin1Char('\t'), QLatin1Char(' '));
            if (!wrap || fm.horizontalAdvance(para) <= room()) {
                lines << para;
                continue;
            }
            QString current;
            double currentWidth = 0;
            const double space = fm.horizontalAdvance(QLatin1Char(' '));
            for (QString word : para.split(QLatin1Char(' '))) {
                double ww = fm.horizontalAdvance(word);
                const double width = room();
                if (!current.isEmpty() && currentWidth + space + ww <= width) {
                    current += QLatin1Char(' ') + word;
                    currentWidth += space + ww;
                    continue;
                }
                if (!current.isEmpty())
                    lines << current;
                while (ww > room() && word.size() > 1) {
                    int n = 1;
                    while (n < word.size() && fm.horizontalAdvance(word.left(n + 1)) <= room())
                        ++n;
                    lines << word.left(n);
                    word = word.mid(n);
                    ww = fm.horizontalAdvance(word);
                }
                current = word;
                currentWidth = ww;
            }
            lines << current;
        }
        return lines;
    }

    // A number (digits with separators, signs and symbols) wider than its field less 1 mm: how much narrower it is
    // drawn to fit there.
    double NumberScale(const QString& text, int font, bool bold, double widthMm) const
    {
        bool digit = false;
        for (const QChar c : text) {
            if (c.isDigit())
                digit = true;
            else if (!QStringLiteral(".,-+% ").contains(c) && !c.isSymbol())
                return 1.0;
        }
        if (!digit || font == Klein)
            return 1.0;
        const double room = std::max(widthMm - 1.0, widthMm / 2) * kDots;
        const double advance = metrics[bold ? 1 : 0][font == Fett ? 1 : 0].horizontalAdvance(text);
        return advance > room ? room / advance : 1.0;
    }

    // A section being put together: its texts and rules from its top, and its height.
    struct Section
    {
        std::vector<Op> ops; // the rules first, then the texts, each in the mask's order
        std::size_t rules = 0;
        double height = 0;
    };
    void Field(Section& s, double x, double y, double w, int font, bool bold, Align align, const std::string& text,
               bool wrap = false, bool pageNumber = false, double firstWidth = 0)
    {
        const QStringList lines = wrap || text.find_first_of("\r\n\t") != std::string::npos
                                      ? Lines(QString::fromStdString(text), font, bold, w, wrap, firstWidth)
                                      : (text.empty() ? QStringList() : QStringList(QString::fromStdString(text)));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (!lines[l].isEmpty())
                s.ops.push_back({x, y + static_cast<double>(l) * line[font], w, line[font], font, bold, align, lines[l],
                                 pageNumber, pageNumber ? 1.0 : NumberScale(lines[l], font, bold, w)});
        }
        s.height = std::max(s.height, y + static_cast<double>(std::max<qsizetype>(1, lines.size())) * line[font]);
    }
    static void Rule(Section& s, double x, double y, double w)
    {
        s.ops.insert(s.ops.begin() + static_cast<std::ptrdiff_t>(s.rules++), Op{x, y, w, 0.2, Text, false, Left, QString()});
        s.height = std::max(s.height, y + 0.2);
    }

    // The page being filled.
    Section head, foot;
    bool withFoot = false;
    double y = 0, bottom = 0;
    bool bodyPlaced = false, pagePlaced = false;
    double carry = 0;
    // A sum has closed the positions before it and no title or position has come since: the foot carries nothing.
    bool sumClosed = false;

    void Place(const Section& s, double top)
    {
        for (Op op : s.ops) {
            op.x += kLeft;
            op.y += top;
            sheets.back().ops.push_back(std::move(op));
        }
    }
    void StartSheet()
    {
        sheets.emplace_back();
        y = kTop;
        bodyPlaced = false;
        bottom = kHeight - kBottom - (withFoot ? foot.height : 0.0);
        Place(head, y);
        y += head.height;
    }
    void FinishSheet()
    {
        if (!withFoot)
            return;
        Section f;
        Rule(f, 0, 0, 175);
        Field(f, 95, 1, 80, Fett, false, Right,
              carry != 0.0 && !sumClosed ? "Übertrag: " + Number(carry) : std::string());
        Place(f, kHeight - kBottom - f.height);
    }
    // What a section does to the carry-over where it is placed: a title starts it anew, a position carries it on,
    // a sum closes it.
    enum Kind { Other, Title, Item, Sum };
    // How a section is placed, as its mask says: keep (the minimum number of lines free below it), split (it starts on
    // the rest of a sheet with its first lines), with the next (a heading stands on the sheet of the first lines of
    // what follows it).
    enum Placing { Plain = 0, Keep = 1, Split = 2, WithNext = 4 };
    struct Placed
    {
        Section section;
        int placing = Plain;
        Kind kind = Other;
    };
    std::vector<Placed> pending; // headings waiting for the section after them

    double KeepRoom(int placing) const { return (placing & Keep) ? kMinLines * line[Text] : 0.0; }
    // What of a section must stand on the sheet it starts on: all of it, or the first lines of one that is split.
    static double FirstPart(const Placed& p)
    {
        if (!(p.placing & Split))
            return p.section.height;
        std::vector<double> tops;
        for (const Op& op : p.section.ops)
            if (!op.text.isEmpty())
                tops.push_back(op.y);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end(), [](double a, double b) { return b - a < 0.01; }), tops.end());
        if (tops.size() <= static_cast<std::size_t>(kMinLines))
            return p.section.height;
        double low = 0;
        for (const Op& op : p.section.ops)
            if (op.y < tops[kMinLines] - 0.01)
                low = std::max(low, op.y + op.h);
        return low;
    }
    // Places a section below the one before, on a new sheet where it (or the first lines of a split one) does not
    // fit.
    void PlaceNow(const Placed& p)
    {
        const double need = (p.placing & Split) ? FirstPart(p) : p.section.height + KeepRoom(p.placing);
        if (bodyPlaced && y + need > bottom) {
            FinishSheet();
            StartSheet();
        }
        if (p.kind == Title)
            carry = 0;
        if (p.kind == Title || p.kind == Item)
            sumClosed = false;
        else if (p.kind == Sum)
            sumClosed = true;
        Place(p.section, y);
        y += p.section.height;
        bodyPlaced = pagePlaced = true;
    }
    // The headings waiting for next (null: the end of the page): on this sheet when they fit there with the first
    // lines of what follows, else together on the next sheet.
    void PlacePending(const Placed* next)
    {
        if (pending.empty())
            return;
        double need = 0;
        bool goesOn = false;
        for (const Placed& p : pending) {
            if ((p.placing & Split) && y + need + p.section.height > bottom) {
                need += FirstPart(p);
                goesOn = true;
                break;
            }
            need += p.section.height;
        }
        if (!goesOn)
            need += std::max(KeepRoom(pending.back().placing), next != nullptr ? FirstPart(*next) : 0.0);
        if (bodyPlaced && y + need > bottom) {
            FinishSheet();
            StartSheet();
        }
        for (const Placed& p : pending)
            PlaceNow(p);
        pending.clear();
    }
    void Emit(const Section& s, int placing, Kind kind = Other)
    {
        Placed p{s, placing, kind};
        if (placing & WithNext) {
            pending.push_back(std::move(p));
            return;
        }
        PlacePending(&p);
        PlaceNow(p);
    }
    void BeginPage(bool hasFoot)
    {
        withFoot = hasFoot;
        pagePlaced = false;
        before = sheets.size();
        StartSheet();
    }
    void EndPage()
    {
        PlacePending(nullptr);
        FinishSheet();
        if (!pagePlaced)
            sheets.resize(before);
    }
    std::size_t before = 0;
};

inline double Parse(const std::string& german)
{
    std::string s;
    for (char c : german)
        if (c != '.')
            s += c == ',' ? '.' : c;
    return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
}

// The offer's pages as the mask "Angebot" lays them out with the print dialog's defaults.
inline std::vector<Sheet> LayOut(const Data& d)
{
    Layout l;
    const std::string& cur = d.currencySymbol;
    // Positions, page by page with head and foot.
    l.head = {};
    l.Field(l.head, 0, 0, 130, Fett, false, Left, "Angebot " + d.name);
    l.Field(l.head, 130, 0, 45, Text, false, Right, "Seite $(SEITE)", false, true);
    l.Field(l.head, 0, 6, 18, Klein, false, Left, "Pos.-Nr.");
    l.Field(l.head, 18, 6, 75, Klein, false, Left, "Beschreibung");
    l.Field(l.head, 94, 6, 18, Klein, false, Right, "Menge");
    l.Field(l.head, 113, 6, 8, Klein, false, Left, "Einh.");
    l.Field(l.head, 122, 6, 26, Klein, false, Right, "EP " + cur);
    l.Field(l.head, 149, 6, 26, Klein, false, Right, "GP " + cur);
    Layout::Rule(l.head, 0, 10, 175);
    l.foot = {};
    Layout::Rule(l.foot, 0, 0, 175);
    l.Field(l.foot, 95, 1, 80, Fett, false, Right, std::string());
    l.carry = 0;
    l.sumClosed = false;
    l.BeginPage(true);
    std::map<char, std::string> layouts;
    const auto layoutOf = [&](char letter) -> const std::string& {
        auto it = layouts.find(letter);
        if (it == layouts.end()) {
            CString wage, material, unitPrice, total, layout;
            CTravex::SetPosTitlesLV(static_cast<char16_t>(letter), wage, material, unitPrice, total, layout);
            it = layouts.emplace(letter, layout.ToUtf8()).first;
        }
        return it->second;
    };
    const auto walk = [&](auto& self, const Node& n) -> void {
        const int depth = n.level + 1;
        Layout::Section s;
        l.Field(s, 0, 2, 20, Fett, false, Left, n.nr);
        l.Field(s, 20, 2, 155, Fett, false, Left, n.name, true);
        if (depth == 4)
            l.Field(s, 20, 7, 155, Text, false, Left, n.preText, true);
        l.Emit(s, Layout::Keep | Layout::WithNext | (depth == 4 ? Layout::Split : Layout::Plain),
               depth == 4 ? Layout::Title : Layout::Other);
        for (const Node& c : n.children)
            self(self, c);
        for (const Position& p : n.positions) {
            const char letter = p.action.empty() ? 0 : p.action[0];
            const bool text = letter == 'X';
            std::string description = p.description;
            const std::string& layout = layoutOf(letter);
            if (!layout.empty())
                description = description.empty() ? layout : layout + "\r\n" + description;
            const bool counted = p.over <= 0 && std::string("AEBUD").find(letter ? letter : '?') == std::string::npos;
            Layout::Section ps;
            if (!text && p.over <= 0)
                l.Field(ps, 0, 1.5, 18, Text, false, Left, n.nr + "." + p.nr);
            l.Field(ps, 18, 1.5, 92, Text, false, Left, description, true, false, 75);
            l.Field(ps, 94, 1.5, 18, Text, false, Right, text ? std::string() : p.quantity);
            l.Field(ps, 113, 1.5, 8, Text, false, Left, text ? std::string() : p.unit);
            l.Field(ps, 122, 1.5, 26, Text, p.over == -1 && !text, Right, text ? std::string() : p.ep);
            l.Field(ps, 149, 1.5, 26, Text, counted, Right, text ? std::string() : p.gp);
            l.Emit(ps, Layout::Plain, Layout::Item);
            if (counted && !text)
                l.carry += Parse(p.gp);
        }
        Layout::Section sum;
        const double top = depth == 4 ? 2 : 3;
        if (depth == 4)
            Layout::Rule(sum, 120, 1, 55);
        l.Field(sum, 20, top, 120, Fett, false, Left, "Summe " + n.nr + " " + n.name, true);
        l.Field(sum, 140, top, 35, Fett, false, Right, n.net);
        l.Emit(sum, Layout::Plain, Layout::Sum);
    };
    for (const Node& lot : d.lots)
        walk(walk, lot);
    l.EndPage();
    // The summary.
    l.head = {};
    l.Field(l.head, 0, 0, 130, Fett, false, Left, "Zusammenstellung " + d.name);
    l.Field(l.head, 130, 0, 45, Text, false, Right, "Seite $(SEITE)", false, true);
    Layout::Rule(l.head, 0, 5, 175);
    l.BeginPage(false);
    const auto summary = [&](auto& self, const Node& n) -> void {
        const int depth = n.level + 1;
        const double top = depth == 2 ? 2 : depth == 3 ? 1.5 : 1;
        const int font = depth == 4 ? Text : Fett;
        Layout::Section s;
        l.Field(s, 0, top, 20, font, false, Left, n.nr);
        l.Field(s, 20, top, 115, font, false, Left, n.name, true);
        l.Field(s, 140, top, 35, font, false, Right, n.net);
        l.Emit(s, Layout::Plain);
        for (const Node& c : n.children)
            self(self, c);
    };
    for (const Node& lot : d.lots)
        summary(summary, lot);
    Layout::Section total;
    Layout::Rule(total, 100, 3, 75);
    l.Field(total, 60, 5, 75, Fett, false, Left, "Gesamtsumme netto");
    l.Field(total, 130, 5, 45, Fett, false, Right, d.net + " " + cur);
    l.Field(total, 60, 10, 75, Text, false, Left, "zuzüglich " + d.vat + " % Mehrwertsteuer");
    l.Field(total, 130, 10, 45, Text, false, Right, d.vatAmount + " " + cur);
    Layout::Rule(total, 100, 15, 75);
    l.Field(total, 60, 16, 75, Fett, false, Left, "Gesamtsumme brutto");
    l.Field(total, 130, 16, 45, Fett, false, Right, d.gross + " " + cur);
    l.Emit(total, Layout::Plain);
    l.EndPage();
    // The closing page.
    l.head = {};
    l.BeginPage(false);
    Layout::Section closing;
    l.Field(closing, 0, 10, 175, Fett, false, Left, "Angebot " + d.name, true);
    l.Field(closing, 0, 30, 40, Text, false, Left, "Aufgestellt:");
    Layout::Rule(closing, 0, 50, 70);
    l.Field(closing, 0, 51, 70, Klein, false, Left, "Ort, Datum");
    Layout::Rule(closing, 100, 50, 75);
    l.Field(closing, 100, 51, 75, Klein, false, Left, "Stempel und Unterschrift");
    l.Emit(closing, Layout::Plain);
    l.EndPage();
    return std::move(l.sheets);
}

inline QString PageText(const Op& op, int page)
{
    if (!op.pageNumber)
        return op.text;
    QString t = op.text;
    t.replace(QStringLiteral("$(SEITE)"), QString::number(page));
    return t;
}

// The sheets as text lines: a column is 2 mm, a row half a mm; sheets divided by a form feed.
inline void WriteText(const std::vector<Sheet>& sheets, const std::string& out)
{
    FILE* f = std::fopen(out.c_str(), "wb");
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        if (s > 0)
            std::fwrite("\f\n", 1, 2, f);
        std::vector<const Op*> texts;
        for (const Op& op : sheets[s].ops)
            if (!op.text.isEmpty())
                texts.push_back(&op);
        std::stable_sort(texts.begin(), texts.end(), [](const Op* a, const Op* b) {
            const long ya = std::lround(a->y * 2), yb = std::lround(b->y * 2);
            return ya != yb ? ya < yb : a->x < b->x;
        });
        for (std::size_t i = 0; i < texts.size();) {
            const long row = std::lround(texts[i]->y * 2);
            QString line;
            for (; i < texts.size() && std::lround(texts[i]->y * 2) == row; ++i) {
                const QString text = PageText(*texts[i], static_cast<int>(s) + 1);
                long start = texts[i]->align == Right ? std::lround((texts[i]->x + texts[i]->w) / 2) - text.size()
                                                      : std::lround(texts[i]->x / 2);
                if (!line.isEmpty() && start <= line.size())
                    start = line.size() + 1;
                if (start < 0)
                    start = 0;
                if (line.size() < start)
                    line.resize(start, QLatin1Char(' '));
                line += text;
            }
            while (!line.isEmpty() && line.back() == QLatin1Char(' '))
                line.chop(1);
            const QByteArray bytes = line.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
            std::fputc('\n', f);
        }
    }
    std::fclose(f);
}

// The sheets drawn into a PDF as the print draws them: every text in its box, every rule as a line.
inline QByteArray DrawPdf(const std::vector<Sheet>& sheets)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Tenvaro"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    Layout fonts;
    QPainter painter(&writer);
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        if (s > 0)
            writer.newPage();
        for (const Op& op : sheets[s].ops) {
            const QRectF rect(op.x * kDots, op.y * kDots, op.w * kDots, op.h * kDots);
            if (op.text.isEmpty()) {
                QPen pen(Qt::black);
                pen.setWidthF(op.h * kDots);
                painter.setPen(pen);
                painter.drawLine(rect.topLeft(), rect.topRight());
                painter.setPen(QPen(Qt::black));
                continue;
            }
            painter.setFont(fonts.fonts[op.font][op.bold ? 1 : 0]);
            const int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine |
                              (op.align == Right ? Qt::AlignRight : Qt::AlignLeft);
            if (op.scale >= 1.0) {
                painter.drawText(rect, flags, PageText(op, static_cast<int>(s) + 1));
                continue;
            }
            const double anchor = op.align == Right ? rect.right() : rect.left();
            painter.save();
            painter.translate(anchor, 0);
            painter.scale(op.scale, 1.0);
            painter.drawText(QRectF((rect.left() - anchor) / op.scale, rect.top(), rect.width() / op.scale,
                                    rect.height()),
                             flags, PageText(op, static_cast<int>(s) + 1));
            painter.restore();
        }
    }
    painter.end();
    return bytes;
}

} // namespace offerfloor
