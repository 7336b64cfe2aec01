// The printed price comparison of an LV with 2,000 positions and 10 bidders into a PDF, beside its floor in the same
// run: the same positions and each bidder's unit price and total read with one SQL join through the sqlite3 C API
// and drawn with QPdfWriter on landscape sheets in the mask's font and columns.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "PrintBenchLv.h"
#include "LvFixture.h"
#include "afx/AfxGermanNumber.h"
#include "bench/lv/LvBenchHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintJob.h"

namespace {

// Builds the shared fixture on the first call and hands the same object to every later caller. It
// is an LV of 2,000 positions with 10 bidders whose price comparison is already computed. Both
// benchmarks and main go through here, so the database file is made only once.
PrintBenchLv& TheLv()
{
    static PrintBenchLv setup = [] {
        LvFixtureSpec spec = LvFixtureForPositions(2000);
        spec.tenderers = 10;
        PrintBenchLv s = MakePrintBenchLv("tenvaro-psbench", "ps.zlv", spec);
        // Evaluated once, so that neither side computes the comparison inside the measurement.
        s.pm->CalcPriceComparison(1, 1);
        benchinput::Say("every benchmark", benchinput::LvFile(s.lv, 2000, "with 10 bidders"));
        return s;
    }();
    return setup;
}

// Returns WritePdf's result, or 0 when the Preisspiegel mask cannot be laid out; main treats 0 as
// a failed print.
int OurPrint(const std::string& out)
{
    CBenchHost host;
    host.pm = TheLv().pm.get();
    CLVPrintJob job(&host);
    CLVPrintOptions options;
    options.m_strDruckMaske = host.GetPrintLayoutsPath() + u"Preisspiegel.prx";
    options.m_nAuchOhneGP = 1;
    if (!job.PrepareLayout(options))
        return 0;
    return job.WritePdf(CString::FromUtf8(out));
}

// One row per pair of position and printed bidder. A position with 10 bidders yields 10
// consecutive rows that share position, nr and text.
struct Row
{
    long position = 0;
    std::string nr, text, bidder, ep, gp;
};

// One join: every position with each printed bidder's offer, in the LV's order.
std::vector<Row> FloorRows()
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    // Opened read-only on the fixture's file; the benchmark cannot go on without it, so it aborts.
    if (sqlite3_open_v2(TheLv().lv.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* st = nullptr;
    // The ORDER BY keeps all rows of one position together, bidders in TD_Order. FloorPdf depends
    // on this to open a new block whenever POS_ID changes. Only bidders with TD_Print set are
    // read, and positions whose action starts with X are left out.
    sqlite3_prepare_v2(db,
                       "SELECT p.POS_ID, p.POS_Position, p.POS_Description, t.TD_Name, o.OF_EP, o.OF_GP "
                       "FROM Position p JOIN Structure s ON p.POS_ST_ID = s.ST_ID "
                       "JOIN Offer o ON o.OF_POS_ID = p.POS_ID JOIN Tenderer t ON t.TD_ID = o.OF_TD_ID "
                       "WHERE t.TD_Print <> 0 AND (p.POS_Action IS NULL OR p.POS_Action NOT LIKE 'X%') "
                       "ORDER BY s.ST_Order, p.POS_Order, t.TD_Order",
                       -1, &st, nullptr);
    const auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        // A NULL column gives an empty string instead of a null pointer.
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    const auto number = [&](int c) { return AfxFormatGermanNumber(sqlite3_column_double(st, c), 2).ToUtf8(); };
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(st, 0), text(1), text(2), text(3), number(4), number(5)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The position's number and first description lines (as many as the print's short text), then one line per bidder.
void FloorPdf(const std::string& out)
{
    const std::vector<Row> rows = FloorRows();
    // The writer and painter live in the inner block. Their destruction at its end finishes the
    // PDF into bytes, which are written out only after that.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(133); // 8 pt at 1200 dpi
        font.setStyleStrategy(QFont::PreferNoShaping);
        painter.setFont(font);
        const QFontMetricsF fm(font);
        // Device units per millimetre at 1200 dpi, about 47.24. The 25 mm top margin is thus about
        // 1181 units, and the 195 mm bottom limit about 9213.
        const double mm = 1200 / 25.4;
        const double line = fm.lineSpacing();
        double y = 25 * mm;
        // Takes x and width in millimetres but y in device units, the running position kept by the
        // loop.
        const auto cell = [&](double x, double w, const std::string& s, int align) {
            painter.drawText(QRectF(x * mm, y, w * mm, line), align | Qt::AlignTop | Qt::TextDontClip,
                             QString::fromStdString(s));
        };
        // Starts at -1 so that the first row opens a position block.
        long last = -1;
        for (const Row& row : rows) {
            if (row.position != last) {
                last = row.position;
                const QStringList lines = QString::fromStdString(row.text).split(QLatin1Char('\n')).mid(0, 2);
                // The break is checked for the whole header at once: the 1.5 mm gap plus its one
                // or two description lines. This keeps a position's number and text on one page.
                if (y + 1.5 * mm + line * lines.size() > 195 * mm) {
                    writer.newPage();
                    y = 25 * mm;
                }
                y += 1.5 * mm;
                cell(20, 20, row.nr, Qt::AlignLeft);
                for (const QString& l : lines) {
                    painter.drawText(QRectF(40 * mm, y, 94 * mm, line), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                                     l);
                    y += line;
                }
            }
            // Each bidder line is checked on its own, so a position's bidders may continue on the
            // next page without its header.
            if (y + line > 195 * mm) {
                writer.newPage();
                y = 25 * mm;
            }
            cell(136, 36, row.bidder, Qt::AlignLeft);
            cell(206, 22, row.ep, Qt::AlignRight);
            cell(228, 24, row.gp, Qt::AlignRight);
            // Each bidder line takes one line spacing plus 0.5 mm.
            y += line + 0.5 * mm;
        }
    }
    std::ofstream(out, std::ios::binary).write(bytes.constData(), bytes.size());
}

void BM_PriceComparisonPdf(benchmark::State& state)
{
    // Builds the fixture before the timed loop, so its creation is not measured.
    TheLv();
    for (auto _ : state)
        benchmark::DoNotOptimize(OurPrint(TheLv().dir + "/ours.pdf"));
}
void BM_PriceComparisonPdfFloor(benchmark::State& state)
{
    TheLv();
    for (auto _ : state)
        FloorPdf(TheLv().dir + "/floor.pdf");
}
// Iterations(2) puts the "/iterations:2" suffix into the names that main pairs for the ratio.
BENCHMARK(BM_PriceComparisonPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriceComparisonPdfFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform set by the caller, otherwise falls back to offscreen so the PDF can be
    // drawn without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Both sides print every position with a block per bidder: checked once before the measurement.
    if (!OurPrint(TheLv().dir + "/check.pdf")) {
        std::fprintf(stderr, "the price comparison did not print\n");
        return 1;
    }
    // An empty join would give a floor PDF with no positions, so the run stops before measuring.
    if (FloorRows().empty()) {
        std::fprintf(stderr, "the floor read no rows\n");
        return 1;
    }
    // Pairs the print with its floor by their full registered names, so the ratio of their times
    // is reported.
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_PriceComparisonPdf/iterations:2", "BM_PriceComparisonPdfFloor/iterations:2"}});
}
