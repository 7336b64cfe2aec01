// The offer print of a 20,000-position LV (the test generator's LV) into a PDF and into a text file, each beside
// its floor in the same run (OfferFloor.h: the same pages from plain SELECTs, laid out by hand); then the check that
// the floors give what the print gives (the run fails when they do not), and the peak memory of one print of each
// side, each in a child process. With TV_BENCH_KEEP set to a folder, the last outputs of both sides are copied there.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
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

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "PrintBenchLv.h"
#include "LvFixture.h"
#include "OfferFloor.h"
#include "afx/AfxGermanNumber.h"
#include "bench/lv/LvBenchHome.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "hollix/print/PrintEngine.h"
#include "lv/print/LVPrintJob.h"

namespace {

PrintBenchLv& TheLv()
{
    static PrintBenchLv setup = [] {
        PrintBenchLv s = MakePrintBenchLv("tenvaro-printbench", "print.zlv", LvFixtureForPositions(20000));
        s.pm->CalcStructureSums(1);
        // Saved with its sums, so that what the floor reads from the file is what the print shows.
        if (!s.pm->SaveWorkspace(CString::FromUtf8(s.lv)))
            std::abort();
        benchinput::Say("every benchmark", benchinput::LvFile(s.lv, 20000));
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

// The floor of the PDF: the offer read with plain SELECTs, laid out by hand and drawn with QPdfWriter.
void FloorPdf(const std::string& out)
{
    const QByteArray bytes = offerfloor::DrawPdf(offerfloor::LayOut(offerfloor::Read(TheLv().lv)));
    std::ofstream(out, std::ios::binary).write(bytes.constData(), bytes.size());
}

// The floor of the text file: the same pages as lines, written with fwrite.
void FloorText(const std::string& out)
{
    offerfloor::WriteText(offerfloor::LayOut(offerfloor::Read(TheLv().lv)), out);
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

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the floors give what the print gives: the text file byte for byte, and the PDF's sheets text by text
// (each text with its place, box, alignment and weight; rules with theirs).
bool FloorsGiveTheSame()
{
    const std::string dir = TheLv().dir;
    OurPrint(false, dir + "/check.txt");
    FloorText(dir + "/check-floor.txt");
    const bool text = ReadAll(dir + "/check.txt") == ReadAll(dir + "/check-floor.txt");
    CBenchHost host;
    host.pm = TheLv().pm.get();
    CLVPrintJob job(&host);
    CLVPrintOptions options;
    options.m_strDruckMaske = host.GetPrintLayoutsPath() + u"Angebot.prx";
    if (!job.PrepareLayout(options))
        return false;
    const CPrintEngine* engine = job.GetEngine();
    const std::vector<offerfloor::Sheet> sheets = offerfloor::LayOut(offerfloor::Read(TheLv().lv));
    bool pdf = engine->GetPageCount() == static_cast<int>(sheets.size());
    std::size_t ops = 0;
    for (int i = 0; pdf && i < engine->GetPageCount(); ++i) {
        const std::vector<CPrintOp>& ours = engine->GetSheet(i)->ops;
        const std::vector<offerfloor::Op>& floor = sheets[static_cast<std::size_t>(i)].ops;
        pdf = ours.size() == floor.size();
        for (std::size_t k = 0; pdf && k < ours.size(); ++k, ++ops) {
            const CPrintOp& a = ours[k];
            const offerfloor::Op& b = floor[k];
            const auto near = [](double x, double y) { return std::abs(x - y) < 1e-9; };
            pdf = near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h) && a.bBold == b.bold &&
                  (a.kind == CPrintOp::Line) == b.text.isEmpty() &&
                  (a.align == PrintAlign::Right) == (b.align == offerfloor::Right) &&
                  a.strText.ToUtf8() == b.text.toStdString();
        }
    }
    std::printf("\nSame output as the print: text file %s; PDF sheets %s (%d sheets, %zu texts and rules)\n",
                text ? "yes" : "NO", pdf ? "yes" : "NO", engine->GetPageCount(), ops);
    return text && pdf;
}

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
    const bool same = FloorsGiveTheSame();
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
    return rc != 0 ? rc : (same ? 0 : 1);
}
