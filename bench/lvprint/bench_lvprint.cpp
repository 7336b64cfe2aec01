// The offer print of a 20,000-position LV (the test generator's LV) into a PDF and into a text file, each beside
// its floor in the same run; afterwards the peak memory of one print of each side, each in a child process.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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

#include "bench/BenchRatio.h"
#include "LvFixture.h"
#include "afx/AfxGermanNumber.h"
#include "bench/lv/LvBenchHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintJob.h"

namespace {

struct Setup
{
    std::string dir;
    std::string lv;
    std::unique_ptr<CLVPersistanceManager> pm;
};

class CBenchHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    CLVPersistanceManager* GetPM() override { return pm; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(TV_PRINT_LAYOUTS) + u"/"; }
};

Setup& TheLv()
{
    static Setup setup = [] {
        Setup s;
        s.dir = LvBenchHome("tenvaro-printbench");
        s.lv = s.dir + "/print.zlv";
        if (!LvFixtureCreate(CString::FromUtf8(s.lv), LvFixtureForPositions(20000)))
            std::abort();
        s.pm = std::make_unique<CLVPersistanceManager>();
        s.pm->Init(nullptr);
        if (!s.pm->OpenWorkspace(CString::FromUtf8(s.lv)))
            std::abort();
        s.pm->CalcStructureSums(1);
        return s;
    }();
    return setup;
}

// Our print: the offer mask over the data built from the LV, laid out, then written.
int OurPrint(bool pdf, const std::string& out)
{
    CBenchHost host;
    host.pm = TheLv().pm.get();
    CLVPrintJob job(&host);
    CLVPrintOptions options;
    options.m_strDruckMaske = host.GetPrintLayoutsPath() + u"Angebot.prx";
    if (!job.PrepareLayout(options))
        return 0;
    return pdf ? job.WritePdf(CString::FromUtf8(out)) : job.WriteTextFile(CString::FromUtf8(out));
}

struct Row
{
    std::string nr, text, quantity, unit, ep, gp;
};

// The floor's rows: one SELECT over the file, the numbers as the print shows them.
std::vector<Row> FloorRows()
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(TheLv().lv.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT p.POS_Position, p.POS_Description, p.POS_Quantity, p.POS_Unit, p.POS_EP, p.POS_GP "
                       "FROM Position p JOIN Structure s ON p.POS_ST_ID = s.ST_ID ORDER BY s.ST_Order, p.POS_Order",
                       -1, &st, nullptr);
    const auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    const auto number = [&](int c) { return AfxFormatGermanNumber(sqlite3_column_double(st, c), 2).ToUtf8(); };
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({text(0), text(1), number(2), text(3), number(4), number(5)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The floor of the PDF: the same rows drawn in the mask's font and columns, the description wrapped at its width,
// a new sheet where the next row does not fit.
void FloorPdf(const std::string& out)
{
    const std::vector<Row> rows = FloorRows();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(142); // 8.5 pt at 1200 dpi
        font.setStyleStrategy(QFont::PreferNoShaping);
        painter.setFont(font);
        const QFontMetricsF fm(font);
        const double mm = 1200 / 25.4;
        const double line = fm.lineSpacing();
        double y = 25 * mm;
        const auto cell = [&](double x, double w, const std::string& s, int align) {
            painter.drawText(QRectF(x * mm, y, w * mm, line), align | Qt::AlignTop | Qt::TextDontClip,
                             QString::fromStdString(s));
        };
        for (const Row& row : rows) {
            QStringList lines;
            for (const QString& para : QString::fromStdString(row.text).split(QLatin1Char('\n'))) {
                QString current;
                for (const QString& word : para.trimmed().split(QLatin1Char(' '))) {
                    const QString next = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
                    if (!current.isEmpty() && fm.horizontalAdvance(next) > 92 * mm) {
                        lines << current;
                        current = word;
                    } else {
                        current = next;
                    }
                }
                lines << current;
            }
            const double height = 1.5 * mm + line * lines.size();
            if (y + height > 278 * mm) {
                writer.newPage();
                y = 25 * mm;
            }
            y += 1.5 * mm;
            cell(20, 18, row.nr, Qt::AlignLeft);
            cell(130, 17, row.quantity, Qt::AlignRight);
            cell(149, 9, row.unit, Qt::AlignLeft);
            cell(158, 17, row.ep, Qt::AlignRight);
            cell(175, 20, row.gp, Qt::AlignRight);
            for (const QString& l : lines) {
                painter.drawText(QRectF(38 * mm, y, 92 * mm, line), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, l);
                y += line;
            }
        }
    }
    std::ofstream(out, std::ios::binary).write(bytes.constData(), bytes.size());
}

// The floor of the text file: the same rows as lines, written with fwrite.
void FloorText(const std::string& out)
{
    const std::vector<Row> rows = FloorRows();
    FILE* f = std::fopen(out.c_str(), "wb");
    char buffer[512];
    for (const Row& row : rows) {
        std::size_t start = 0;
        bool first = true;
        while (start <= row.text.size()) {
            std::size_t end = row.text.find('\n', start);
            if (end == std::string::npos)
                end = row.text.size();
            const std::string part = row.text.substr(start, end - start);
            const int n = first ? std::snprintf(buffer, sizeof buffer, "%-9s%-46s%9s %-5s%9s%11s\n", row.nr.c_str(),
                                                part.c_str(), row.quantity.c_str(), row.unit.c_str(), row.ep.c_str(),
                                                row.gp.c_str())
                                : std::snprintf(buffer, sizeof buffer, "         %s\n", part.c_str());
            std::fwrite(buffer, 1, static_cast<std::size_t>(n > 0 ? std::min<int>(n, sizeof buffer - 1) : 0), f);
            first = false;
            start = end + 1;
        }
    }
    std::fclose(f);
}

void BM_OfferPdf(benchmark::State& state)
{
    TheLv();
    for (auto _ : state)
        benchmark::DoNotOptimize(OurPrint(true, TheLv().dir + "/ours.pdf"));
}
void BM_OfferPdfFloor(benchmark::State& state)
{
    TheLv();
    for (auto _ : state)
        FloorPdf(TheLv().dir + "/floor.pdf");
}
void BM_OfferText(benchmark::State& state)
{
    TheLv();
    for (auto _ : state)
        benchmark::DoNotOptimize(OurPrint(false, TheLv().dir + "/ours.txt"));
}
void BM_OfferTextFloor(benchmark::State& state)
{
    TheLv();
    for (auto _ : state)
        FloorText(TheLv().dir + "/floor.txt");
}
BENCHMARK(BM_OfferPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OfferPdfFloor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OfferText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OfferTextFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

long PeakKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The peak resident memory of one run of work, in a child of its own (its start counted in).
long PeakOf(void (*work)())
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        work();
        const long kb = PeakKb();
        (void)!write(fds[1], &kb, sizeof kb);
        _exit(0);
    }
    close(fds[1]);
    long kb = 0;
    (void)!read(fds[0], &kb, sizeof kb);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return kb;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rc = benchratio::RunWithRatios(argc, argv,
                                             {{"BM_OfferPdf/iterations:2", "BM_OfferPdfFloor/iterations:2"},
                                              {"BM_OfferText/iterations:2", "BM_OfferTextFloor/iterations:2"}});
    // Peak memory: the LV is open in the parent already, so each child's peak is that start plus its print.
    TheLv();
    const long start = PeakKb();
    const long oursPdf = PeakOf([] { OurPrint(true, TheLv().dir + "/peak.pdf"); });
    const long floorPdf = PeakOf([] { FloorPdf(TheLv().dir + "/peak-floor.pdf"); });
    const long oursText = PeakOf([] { OurPrint(false, TheLv().dir + "/peak.txt"); });
    const long floorText = PeakOf([] { FloorText(TheLv().dir + "/peak-floor.txt"); });
    std::printf("\nPeak memory (kB; ours / floor):\n");
    std::printf("  offer PDF   %8ld / %8ld  %5.2fx  (above the start of %ld kB: %ld / %ld, %.2fx)\n", oursPdf, floorPdf,
                floorPdf ? double(oursPdf) / double(floorPdf) : 0.0, start, oursPdf - start, floorPdf - start,
                floorPdf > start ? double(oursPdf - start) / double(floorPdf - start) : 0.0);
    std::printf("  offer text  %8ld / %8ld  %5.2fx\n", oursText, floorText,
                floorText ? double(oursText) / double(floorText) : 0.0);
    if (const char* keep = std::getenv("TV_BENCH_KEEP")) {
        std::error_code ec;
        for (const char* name : {"ours.pdf", "floor.pdf", "ours.txt", "floor.txt"})
            std::filesystem::copy_file(TheLv().dir + "/" + name, std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    return rc;
}
