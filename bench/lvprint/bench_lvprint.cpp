// The offer print of a 20,000-position LV (the test generator's LV) into a PDF and into a text file, each beside
// its floor in the same run (OfferFloor.h: the same pages from plain SELECTs, laid out by hand); then the check that
// the floors give what the print gives (the run fails when they do not), and the peak memory of one print of each
// side, each in a child process from its own start. With TV_BENCH_KEEP set to a folder, the last outputs of both sides are copied there.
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
// (each text with its place, box, alignment, weight and narrowing; rules with theirs).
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
            pdf = near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h) &&
                  near(a.dScaleX, b.scale) && a.bBold == b.bold &&
                  (a.kind == CPrintOp::Line) == b.text.isEmpty() &&
                  (a.align == PrintAlign::Right) == (b.align == offerfloor::Right) &&
                  a.strText.ToUtf8() == b.text.toStdString();
            if (!pdf)
                std::printf("\nSheet %d, text or rule %zu: the print's \"%s\" at %.2f/%.2f (%.2f x %.2f%s), the "
                            "floor's \"%s\" at %.2f/%.2f (%.2f x %.2f%s)\n",
                            i + 1, k + 1, a.strText.ToUtf8().c_str(), a.x, a.y, a.w, a.h, a.bBold ? ", bold" : "",
                            b.text.toStdString().c_str(), b.x, b.y, b.w, b.h, b.bold ? ", bold" : "");
        }
        if (!pdf && ours.size() != floor.size())
            std::printf("\nSheet %d: the print has %zu texts and rules, the floor %zu\n", i + 1, ours.size(),
                        floor.size());
    }
    std::printf("\nSame output as the print: text file %s; PDF sheets %s (%d sheets, %zu texts and rules)\n",
                text ? "yes" : "NO", pdf ? "yes" : "NO", engine->GetPageCount(), ops);
    return text && pdf;
}

// A figure of this process's status in kB ("VmHWM:", "VmRSS:"), 0 when it cannot be read.
long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

// The memory one run of work held, measured in a child of its own: the resident memory at the child's start (the
// LV is open in the parent already and comes along), and the peak of the run, the kernel's high-water mark
// started afresh at that point. The parent's own high-water mark says nothing here: it holds the benchmarks run
// before, which is why the peak is taken in the child from its own start.
struct Peak
{
    long startKb = 0;
    long peakKb = 0;
    bool ok = false;
    long AboveStart() const { return peakKb - startKb; }
};

Peak PeakOf(void (*work)())
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Peak p;
        // Writing 5 to clear_refs sets the high-water mark to the present resident memory.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            p.ok = std::fputs("5", f) >= 0;
            p.ok = std::fclose(f) == 0 && p.ok;
        }
        p.startKb = StatusKb("VmRSS:");
        work();
        p.peakKb = StatusKb("VmHWM:");
        p.ok = p.ok && p.startKb > 0 && p.peakKb >= p.startKb;
        (void)!write(fds[1], &p, sizeof p);
        _exit(0);
    }
    close(fds[1]);
    Peak p;
    if (read(fds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p))
        p = Peak();
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return p;
}

// "78,856 kB peak, 12,340 kB above its start", or why there is no figure.
std::string PeakText(const Peak& p)
{
    if (!p.ok)
        return "not measured (the kernel does not restart the high-water mark here)";
    return benchinput::Count(p.peakKb) + " kB peak, " + benchinput::Count(p.AboveStart()) + " kB above its start";
}

void SayPeaks(const char* what, const Peak& ours, const Peak& floor)
{
    std::printf("  %-11s ours %s; floor %s", what, PeakText(ours).c_str(), PeakText(floor).c_str());
    if (ours.ok && floor.ok && floor.AboveStart() > 0)
        std::printf("; above the start %.2fx", double(ours.AboveStart()) / double(floor.AboveStart()));
    std::printf("\n");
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
    // Peak memory, each print in a child of its own that starts with the LV open.
    TheLv();
    const Peak oursPdf = PeakOf([] { OurPrint(true, TheLv().dir + "/peak.pdf"); });
    const Peak floorPdf = PeakOf([] { FloorPdf(TheLv().dir + "/peak-floor.pdf"); });
    const Peak oursText = PeakOf([] { OurPrint(false, TheLv().dir + "/peak.txt"); });
    const Peak floorText = PeakOf([] { FloorText(TheLv().dir + "/peak-floor.txt"); });
    std::printf("\nPeak memory of one print (resident, each side in a child process that starts with the LV open):\n");
    SayPeaks("offer PDF", oursPdf, floorPdf);
    SayPeaks("offer text", oursText, floorText);
    if (const char* keep = std::getenv("TV_BENCH_KEEP")) {
        std::error_code ec;
        for (const char* name : {"ours.pdf", "floor.pdf", "ours.txt", "floor.txt"})
            std::filesystem::copy_file(TheLv().dir + "/" + name, std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    return rc != 0 ? rc : (same ? 0 : 1);
}
