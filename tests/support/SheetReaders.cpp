// Real readers of the workbooks the tests write: openpyxl through python3, LibreOffice Calc headless.
#include "SheetReaders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "OfficeProfile.h"
#include "TestHome.h"

namespace testsupport {
namespace {

// Debian's interpreter, which has Debian's openpyxl (a python3 earlier in PATH may be another one).
std::string Python()
{
    std::error_code ec;
    return std::filesystem::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
}

// Runs the shell snippet with its output thrown away and holds only its exit status: true when the
// check ended with 0, false on any other status or when the command could not be started.
bool Have(const char* check)
{
    std::string out;
    return RunCommand(std::string(check) + " >/dev/null 2>&1", out) == 0;
}

// Installs the readers once per process when we may (root, apt-get present, not switched off).
void InstallReaders()
{
    // Process-wide, so parallel calls of the Missing checks install at most once, and a second
    // call does not try again after a failed install.
    static std::once_flag once;
    std::call_once(once, [] {
        // Outside root, with TENVARO_NO_TEST_INSTALL set, or without apt-get, nothing is
        // installed, and the Missing checks then report what is absent.
        if (geteuid() != 0 || std::getenv("TENVARO_NO_TEST_INSTALL") || !Have("command -v apt-get"))
            return;
        // Both readers already present: no apt-get run at all.
        if (Have((Python() + " -c 'import openpyxl'").c_str()) && Have("command -v soffice"))
            return;
        std::string out;
        // The result is ignored: the Missing checks that follow test again for what actually
        // arrived.
        RunCommand("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=900 "
                   "--no-install-recommends python3-openpyxl libreoffice-calc-nogui >/dev/null 2>&1",
                   out);
    });
}

// Wraps the text in single quotes for the shell; an embedded quote closes, escapes and reopens, so
// "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Splits a line of the dump: fields separated by tab, with \t, \n and \\ escaped.
std::vector<std::string> Fields(const std::string& line)
{
    // Starts with one empty field, so every line, even an empty one, gives f[0] to the caller.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            // Any other escaped character stands for itself, so "\\" gives one backslash; a
            // backslash at the very end of the line is kept as it is.
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Prints one tab-separated record per line (active, sheet, print, header, cell, cached) with the
// escaping that Fields undoes; whole-number floats print as integers, so 3.0 reads "3", and a
// second load with data_only gives each cell's saved value.
const char* kDumpScript = R"PY(
import sys, openpyxl
def esc(v):
    return str(v).replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')
wb = openpyxl.load_workbook(sys.argv[1])
print('active\t' + esc(wb.active.title))
for ws in wb.worksheets:
    print('sheet\t' + esc(ws.title))
    pa = ws.print_area if ws.print_area else ''
    if isinstance(pa, (list, tuple)): pa = ','.join(pa)
    print('print\t' + esc(ws.title) + '\t' + esc(pa))
    print('header\t' + esc(ws.title) + '\t' + esc(ws.oddHeader.left.text or ''))
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            t = c.data_type
            v = c.value
            if t == 'n' and isinstance(v, float) and v.is_integer(): v = int(v)
            print('cell\t' + esc(ws.title) + '\t' + c.coordinate + '\t' + t + '\t' + esc(v) + '\t' + esc(c.number_format))
cached = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in cached.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            print('cached\t' + esc(ws.title) + '\t' + c.coordinate + '\t' + esc(c.value))
)PY";

} // namespace

std::string OpenpyxlMissing()
{
    InstallReaders();
    return Have((Python() + " -c 'import openpyxl'").c_str()) ? std::string() : "python3-openpyxl is not installed";
}

bool ReadWithOpenpyxl(const std::string& xlsx, SheetDump& dump)
{
    // A fresh folder under the test home for each call, so concurrent reads never share a script.
    const std::string script = MakeTempDir("openpyxl") + "/dump.py";
    std::ofstream(script) << kDumpScript;
    std::string out;
    // Stderr is merged into the output, so a failing run's traceback reaches the caller through
    // dump.activeSheet.
    if (RunCommand(Python() + " " + Quote(script) + " " + Quote(xlsx) + " 2>&1", out) != 0) {
        dump.activeSheet = out;
        return false;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        // A record is taken only with its exact field count; any other line, such as a warning on
        // stderr, is skipped.
        if (f[0] == "active" && f.size() == 2)
            dump.activeSheet = f[1];
        else if (f[0] == "sheet" && f.size() == 2)
            dump.sheetNames.push_back(f[1]);
        else if (f[0] == "print" && f.size() == 3)
            dump.printAreas[f[1]] = f[2];
        else if (f[0] == "header" && f.size() == 3)
            dump.headers[f[1]] = f[2];
        else if (f[0] == "cached" && f.size() == 4)
            dump.cached[f[1]][f[2]] = f[3];
        else if (f[0] == "cell" && f.size() == 6)
            dump.cells[f[1]][f[2]] = SheetCell{f[3], f[4], f[5]};
    }
    return true;
}

std::string LibreOfficeMissing()
{
    InstallReaders();
    return Have("command -v soffice") ? std::string() : "LibreOffice Calc (libreoffice-calc-nogui) is not installed";
}

bool ComputeWithLibreOffice(const std::string& xlsx, std::vector<std::vector<std::string>>& rows)
{
    // A profile of its own that recalculates every formula on load: the workbook carries no cached results.
    const std::string dir = MakeTempDir("soffice");
    const std::string profile = OfficeProfile(
        dir + "/profile", "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
                          "oor:op=\"fuse\"><value>0</value></prop></item>\n");
    std::string out;
    // HOME points at the temporary folder, so LibreOffice writes nothing into the test user's
    // home.
    const std::string command = "HOME=" + Quote(dir) + " soffice -env:UserInstallation=" + profile +
                                " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' "
                                "--outdir " +
                                Quote(dir) + " " + Quote(xlsx) + " >/dev/null 2>&1";
    if (RunCommand(command, out) != 0)
        return false;
    // The converter names its output after the workbook's stem in the output folder: "/x/bid.xlsx"
    // gives dir + "/bid.csv".
    const std::string csv = dir + "/" + std::filesystem::path(xlsx).stem().string() + ".csv";
    std::ifstream in(csv, std::ios::binary);
    if (!in)
        return false;
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // CSV with quoted fields that may hold line breaks.
    rows.assign(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and newlines stay in the cell:
            // "b""c" gives b"c.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    // The newline ending the last line leaves one empty row behind; "a,b\n" would otherwise give a
    // second row [""].
    if (rows.back().size() == 1 && rows.back()[0].empty())
        rows.pop_back();
    return true;
}

} // namespace testsupport
