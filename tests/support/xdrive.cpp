// xdrive: runs one of our programs on a private X server (Xvfb) and drives it with real keys and clicks (xdotool),
// the way a user at the screen would, taking pictures with ImageMagick. Steps come from the standard input, one a
// line; a step may name a control by what it is (its control id, text, tool tip, accessible name, place in its
// dialog's template, the window it is in, an item of a grid, list, tree, tab bar, menu or tool bar), and the driver
// asks the program where that control is on the screen now (the window layer's test hook, TENVARO_XPROBE).
// The step language is described in xdrive.md beside this file.
//
//   xdrive [--size 1400x1000] [--out DIR] -- PROGRAM [ARGS...] < steps
//
// Exit status: 0 when every step ran and the program was still running at the end or had ended with 0; 1 when a
// step failed or the program ended otherwise; 2 when it cannot run here (no Xvfb, xdotool or ImageMagick, or the
// X server does not start).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The time a waiting step waits at most, unless it names another (timeout=SECONDS).
constexpr double kDefaultTimeout = 120;

struct Session
{
    std::string out = ".";
    std::string probe;    // the folder of the program's answers
    pid_t xserver = -1;
    pid_t program = -1;
    bool ended = false;   // the program has ended (its status taken)
    int status = 0;       // its exit status then (128 + signal when killed)
    long seq = 0;         // the last request
    int step = 0;         // the line of the step being run
    int kept = 0;         // the step whose evidence was kept
    bool trace = false;
};

Session g;

void Say(const std::string& text) { std::cerr << "xdrive: " << text << std::endl; }
void Fail(const std::string& text) { Say("step " + std::to_string(g.step) + ": " + text); }

// ---- processes ----

bool OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream in(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

pid_t Start(const std::vector<std::string>& argv, int outFd = -1, bool ownGroup = false)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup)
            ::setpgid(0, 0);
        if (outFd >= 0) {
            ::dup2(outFd, 1);
            ::close(outFd);
        }
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "xdrive: cannot start %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    if (ownGroup && pid > 0)
        ::setpgid(pid, pid);
    return pid;
}

int WaitFor(pid_t pid)
{
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Runs a tool to its end; its exit status, its output into *output when asked for.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr)
{
    if (output == nullptr)
        return WaitFor(Start(argv));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = Start(argv, fds[1]);
    ::close(fds[1]);
    output->clear();
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output->append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    return WaitFor(pid);
}

bool ProgramEnded()
{
    if (g.ended || g.program <= 0)
        return true;
    int st = 0;
    if (::waitpid(g.program, &st, WNOHANG) == g.program) {
        g.ended = true;
        g.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return g.ended;
}

// A process that still runs (not ended, not a zombie).
bool Alive(pid_t pid)
{
    if (pid == g.program)
        return !ProgramEnded();
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- the program's answers ----

using Record = std::map<std::string, std::string>;

struct Answer
{
    pid_t pid = 0;
    long seq = 0;
    std::string prog;
    std::vector<Record> records;
};

std::string Unescaped(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

Record ParseLine(const std::string& line)
{
    Record r;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        const size_t eq = field.find('=');
        if (eq != std::string::npos)
            r[field.substr(0, eq)] = Unescaped(field.substr(eq + 1));
    }
    return r;
}

// Asks every process of the program for its controls.
void Ask()
{
    ++g.seq;
    const std::string tmp = g.probe + "/ask.new";
    {
        std::ofstream(tmp) << g.seq << "\n";
    }
    ::rename(tmp.c_str(), (g.probe + "/ask").c_str());
}

// The latest answer of each process: the program's first, then the others by pid.
std::vector<Answer> Answers()
{
    std::vector<Answer> answers;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g.probe, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        if (!std::getline(in, line))
            continue;
        const Record head = ParseLine(line);
        Answer a;
        a.pid = static_cast<pid_t>(std::atol(head.count("pid") ? head.at("pid").c_str() : "0"));
        a.seq = std::atol(head.count("seq") ? head.at("seq").c_str() : "0");
        a.prog = head.count("prog") ? head.at("prog") : std::string();
        while (std::getline(in, line)) {
            Record r = ParseLine(line);
            r["pid"] = std::to_string(a.pid);
            r["prog"] = a.prog;
            a.records.push_back(std::move(r));
        }
        answers.push_back(std::move(a));
    }
    std::sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) {
        return std::make_pair(a.pid != g.program, a.pid) < std::make_pair(b.pid != g.program, b.pid);
    });
    return answers;
}

// ---- selectors ----

struct Condition
{
    std::string key;
    std::string value;
    bool pattern = false;
    std::regex re;
};

struct Selector
{
    std::string written;
    std::vector<Condition> conditions;
    bool items = false; // names an item of a control, not a control
    int nth = -1;
    std::string at;     // click point in the control: "X,Y"
    std::string part;   // the part of the control an area step looks at: "X,Y,W,H"
    int button = 1;
    double timeout = kDefaultTimeout;
};

// Splits a step's rest into words; "..." and '...' keep blanks in a word (with \" and \\ inside "...").
std::vector<std::string> Words(const std::string& text, std::string& error)
{
    std::vector<std::string> words;
    std::string word;
    bool in = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            if (in)
                words.push_back(word);
            word.clear();
            in = false;
        } else if (c == '"' || c == '\'') {
            in = true;
            size_t j = i + 1;
            for (; j < text.size() && text[j] != c; ++j) {
                if (c == '"' && text[j] == '\\' && j + 1 < text.size())
                    ++j;
                word += text[j];
            }
            if (j >= text.size()) {
                error = "a quotation is not closed";
                return {};
            }
            i = j;
        } else {
            in = true;
            word += c;
        }
    }
    if (in)
        words.push_back(word);
    return words;
}

bool IsItemKey(const std::string& key)
{
    static const char* const keys[] = {"kind", "row", "col", "item", "path", "cmd", "current", "selected"};
    return std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }) != std::end(keys);
}

bool ParseSelector(const std::string& text, Selector& sel, std::string& error)
{
    sel = Selector();
    sel.written = text;
    for (const std::string& word : Words(text, error)) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "\"" + word + "\" is no KEY=VALUE";
            return false;
        }
        Condition c;
        c.pattern = word[eq - 1] == '~';
        c.key = word.substr(0, c.pattern ? eq - 1 : eq);
        c.value = word.substr(eq + 1);
        if (c.key == "nth") {
            sel.nth = std::atoi(c.value.c_str());
            continue;
        }
        if (c.key == "at") {
            sel.at = c.value;
            continue;
        }
        if (c.key == "part") {
            sel.part = c.value;
            continue;
        }
        if (c.key == "button") {
            sel.button = std::atoi(c.value.c_str());
            continue;
        }
        if (c.key == "timeout") {
            sel.timeout = std::atof(c.value.c_str());
            continue;
        }
        if ((c.key == "id" || c.key == "cmd") && !c.pattern && c.value.rfind("0x", 0) == 0)
            c.value = std::to_string(std::stoul(c.value, nullptr, 16));
        if (c.pattern) {
            try {
                c.re = std::regex(c.value);
            } catch (const std::regex_error& e) {
                error = "bad pattern " + c.value + ": " + e.what();
                return false;
            }
        }
        sel.items = sel.items || IsItemKey(c.key);
        sel.conditions.push_back(std::move(c));
    }
    if (!error.empty())
        return false;
    if (sel.conditions.empty()) {
        error = "no control named (KEY=VALUE ...)";
        return false;
    }
    return true;
}

bool Matches(const Selector& sel, const Record& r)
{
    const auto kind = r.find("k");
    if (kind == r.end() || kind->second != (sel.items ? "i" : "w"))
        return false;
    for (const Condition& c : sel.conditions) {
        const auto it = r.find(c.key);
        const std::string& v = it == r.end() ? std::string() : it->second;
        if (c.pattern ? !std::regex_search(v, c.re) : v != c.value)
            return false;
    }
    return true;
}

struct Place
{
    int x = 0, y = 0, w = 0, h = 0;
};

Place PlaceOf(const Record& r)
{
    const auto num = [&](const char* k) { return r.count(k) ? std::atoi(r.at(k).c_str()) : 0; };
    return Place{num("x"), num("y"), num("w"), num("h")};
}

std::string Describe(const Record& r)
{
    std::string out;
    for (const char* k : {"prog", "win", "class", "cwnd", "id", "tpl", "text", "tip", "name", "kind", "row", "col",
                          "item", "path", "cmd", "enabled", "checked", "focus", "current", "selected", "whole"})
        if (r.count(k) && !r.at(k).empty()) {
            std::string v;
            for (char c : r.at(k))
                v += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
            out += std::string(out.empty() ? "" : " ") + k + "=" + v;
        }
    return out;
}

// Writes the last answers, the windows of the server, how the program stands and a picture into the output
// folder, for the one who reads a failure (once per step).
void KeepEvidence(const std::vector<Answer>& answers)
{
    if (g.kept == g.step)
        return;
    g.kept = g.step;
    const std::string base = g.out + "/xdrive-step" + std::to_string(g.step);
    std::ofstream list(base + "-controls.txt");
    list << "# program " << g.program << ": "
         << (ProgramEnded() ? "ended with status " + std::to_string(g.status) : std::string("still runs")) << "\n";
    std::string windows;
    Run({"xdotool", "search", "--name", ".", "getwindowname", "%@"}, &windows);
    std::istringstream names(windows);
    for (std::string line; std::getline(names, line);)
        if (line.rfind("Qt ", 0) != 0)
            list << "# window " << line << "\n";
    for (const Answer& a : answers) {
        list << "# pid " << a.pid << " " << a.prog << " answer " << a.seq << " of " << g.seq << "\n";
        for (const Record& r : a.records) {
            list << (r.at("k") == "w" ? "" : "  ") << Describe(r);
            const Place p = PlaceOf(r);
            list << " @" << p.x << "," << p.y << " " << p.w << "x" << p.h << "\n";
        }
    }
    Run({"import", "-window", "root", base + ".png"});
    Say("the controls seen last: " + base + "-controls.txt, the screen: " + base + ".png");
}

// The evidence of a step that failed without asking the program (a window, a shell condition, the end): the
// program is asked once more, for a few seconds, so that the list shows what it shows now.
void KeepFreshEvidence()
{
    if (g.kept == g.step || g.probe.empty())
        return;
    Ask();
    const long asked = g.seq;
    const auto start = Clock::now();
    for (;;) {
        const std::vector<Answer> answers = Answers();
        const bool fresh = std::any_of(answers.begin(), answers.end(), [&](const Answer& a) { return a.seq >= asked; });
        if (fresh || Since(start) > 5 || ProgramEnded()) {
            KeepEvidence(answers);
            return;
        }
        Sleep(0.05);
    }
}

// Whether a process of the program other than the one started (one it started) still runs and answers.
bool AnyAnswerAlive()
{
    for (const Answer& a : Answers())
        if (a.pid != g.program && Alive(a.pid))
            return true;
    return false;
}

// Waits until a control that sel names is on the screen in an answer given after the wait began; false after the
// timeout (or when the program has ended and no other process of it answers).
bool Find(const Selector& sel, Record& found, double timeout, bool quiet = false)
{
    const auto start = Clock::now();
    const long first = g.seq + 1;
    Ask();
    auto asked = Clock::now();
    std::vector<Answer> answers;
    for (;;) {
        answers = Answers();
        std::vector<const Record*> hits;
        bool anyAlive = false;
        for (const Answer& a : answers) {
            anyAlive = anyAlive || Alive(a.pid);
            if (a.seq >= first)
                for (const Record& r : a.records)
                    if (Matches(sel, r))
                        hits.push_back(&r);
        }
        const size_t want = sel.nth < 0 ? 0 : static_cast<size_t>(sel.nth);
        if (hits.size() > want) {
            if (sel.nth < 0 && hits.size() > 1 && !quiet)
                Fail(std::to_string(hits.size()) + " controls match " + sel.written + "; the first is taken (" +
                     Describe(*hits[0]) + ")");
            found = *hits[want];
            return true;
        }
        if (Since(start) > timeout || (ProgramEnded() && !anyAlive)) {
            if (!quiet) {
                Fail(ProgramEnded() && !anyAlive ? "the program ended; no control " + sel.written
                                                 : "no control " + sel.written + " appeared");
                KeepEvidence(answers);
            }
            return false;
        }
        Sleep(0.03);
        if (Since(asked) > 0.25) {
            Ask();
            asked = Clock::now();
        }
    }
}

// Waits until no running process of the program shows a control that sel names.
bool Gone(const Selector& sel)
{
    const auto start = Clock::now();
    const long first = g.seq + 1;
    Ask();
    auto asked = Clock::now();
    for (;;) {
        const std::vector<Answer> answers = Answers();
        bool fresh = true, seen = false;
        for (const Answer& a : answers) {
            if (!Alive(a.pid))
                continue;
            if (a.seq < first) {
                fresh = false;
                continue;
            }
            for (const Record& r : a.records)
                seen = seen || Matches(sel, r);
        }
        if (fresh && !seen)
            return true;
        if (Since(start) > sel.timeout) {
            Fail(seen ? "the control " + sel.written + " is still there" : "the program did not answer");
            KeepEvidence(answers);
            return false;
        }
        Sleep(0.03);
        if (Since(asked) > 0.25) {
            Ask();
            asked = Clock::now();
        }
    }
}

// One coordinate of at=X,Y within [from, from + size): pixels from the start, negative from the end, or N%.
int Offset(const std::string& spec, int from, int size)
{
    if (spec.empty())
        return from + size / 2;
    if (spec.back() == '%')
        return from + static_cast<int>(size * std::atof(spec.c_str()) / 100.0);
    const int n = std::atoi(spec.c_str());
    return n < 0 ? from + size + n : from + n;
}

// A size within size: pixels, or N%; the rest from at when empty.
int Extent(const std::string& spec, int rest, int size)
{
    if (spec.empty())
        return rest;
    if (spec.back() == '%')
        return static_cast<int>(size * std::atof(spec.c_str()) / 100.0);
    return std::atoi(spec.c_str());
}

// The part X,Y,W,H of a control's place (X and Y as in at=, W and H pixels or N%; the whole place without one).
Place PartOf(const Place& p, const std::string& spec)
{
    if (spec.empty())
        return p;
    std::vector<std::string> v;
    std::istringstream in(spec);
    for (std::string f; std::getline(in, f, ',');)
        v.push_back(f);
    v.resize(4);
    Place out;
    out.x = v[0].empty() ? p.x : Offset(v[0], p.x, p.w);
    out.y = v[1].empty() ? p.y : Offset(v[1], p.y, p.h);
    out.w = Extent(v[2], p.x + p.w - out.x, p.w);
    out.h = Extent(v[3], p.y + p.h - out.y, p.h);
    return out;
}

// ---- the screen ----

struct Image
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// The whole screen now.
bool Grab(Image& img)
{
    const std::string file = g.probe + "/screen.ppm";
    if (Run({"import", "-window", "root", "-depth", "8", "ppm:" + file}) != 0)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic;
    int values[3] = {0, 0, 0};
    for (int& v : values) {
        while (in >> std::ws && in.peek() == '#')
            in.ignore(1 << 20, '\n');
        in >> v;
    }
    in.get();
    if (magic != "P6" || values[0] <= 0 || values[1] <= 0 || values[2] != 255)
        return false;
    img.w = values[0];
    img.h = values[1];
    img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    return static_cast<size_t>(in.gcount()) == img.rgb.size();
}

Image Crop(const Image& img, Place p)
{
    p.w = std::min(p.w, img.w - p.x);
    p.h = std::min(p.h, img.h - p.y);
    Image out;
    if (p.x < 0 || p.y < 0 || p.w <= 0 || p.h <= 0)
        return out;
    out.w = p.w;
    out.h = p.h;
    for (int y = 0; y < p.h; ++y) {
        const auto* row = &img.rgb[(static_cast<size_t>(p.y + y) * img.w + p.x) * 3];
        out.rgb.insert(out.rgb.end(), row, row + static_cast<size_t>(p.w) * 3);
    }
    return out;
}

// The spread of the area's colour values (0 for one colour, up to 0.5): where it shows text or lines.
double Spread(const Image& img)
{
    if (img.rgb.empty())
        return 0;
    double sum = 0, squares = 0;
    for (unsigned char v : img.rgb) {
        sum += v / 255.0;
        squares += (v / 255.0) * (v / 255.0);
    }
    const double n = static_cast<double>(img.rgb.size());
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

std::map<std::string, Image> g_snaps;

// Waits until the control's area on the screen fulfils test.
template <class Test> bool AreaWait(const Selector& sel, const std::string& what, Test test)
{
    const auto start = Clock::now();
    for (;;) {
        Record r;
        if (!Find(sel, r, std::max(0.0, sel.timeout - Since(start))))
            return false;
        Image screen;
        if (Grab(screen) && test(Crop(screen, PartOf(PlaceOf(r), sel.part))))
            return true;
        if (Since(start) > sel.timeout) {
            Fail("the control " + sel.written + " " + what);
            KeepEvidence(Answers());
            return false;
        }
        Sleep(0.2);
    }
}

// ---- steps ----

std::string WindowOf(const std::string& pattern)
{
    std::string out;
    Run({"xdotool", "search", "--name", pattern}, &out);
    return out.substr(0, out.find('\n'));
}

bool Click(const std::string& rest, int repeat, int button)
{
    std::string error;
    const std::vector<std::string> words = Words(rest, error);
    // click X Y [BUTTON]: a place on the screen (free space, never a control).
    if (words.size() >= 2 && words[0].find('=') == std::string::npos) {
        if (words.size() > 2)
            button = std::atoi(words[2].c_str());
        return Run({"xdotool", "mousemove", "--sync", words[0], words[1], "click", "--repeat", std::to_string(repeat),
                    "--delay", "80", std::to_string(button)}) == 0;
    }
    Selector sel;
    if (!ParseSelector(rest, sel, error)) {
        Fail(error);
        return false;
    }
    // A control is clicked once it takes clicks.
    if (std::none_of(sel.conditions.begin(), sel.conditions.end(), [](const Condition& c) { return c.key == "enabled"; }))
        sel.conditions.push_back(Condition{"enabled", "1", false, {}});
    Record r;
    if (!Find(sel, r, sel.timeout))
        return false;
    const Place p = PlaceOf(r);
    const size_t comma = sel.at.find(',');
    const int x = Offset(comma == std::string::npos ? sel.at : sel.at.substr(0, comma), p.x, p.w);
    const int y = Offset(comma == std::string::npos ? std::string() : sel.at.substr(comma + 1), p.y, p.h);
    if (g.trace)
        Say("step " + std::to_string(g.step) + ": clicks " + std::to_string(x) + "," + std::to_string(y) + " on " +
            Describe(r));
    return Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "--repeat",
                std::to_string(repeat), "--delay", "80", std::to_string(sel.button == 1 ? button : sel.button)}) == 0;
}

bool Wait(const std::string& what, double timeout, const std::function<bool()>& holds)
{
    const auto start = Clock::now();
    while (!holds()) {
        if (Since(start) > timeout) {
            Fail(what);
            return false;
        }
        Sleep(0.2);
    }
    return true;
}

// Runs one step; false when it failed.
bool Step(const std::string& verb, const std::string& rest)
{
    std::string error;
    Selector sel;
    const auto selector = [&]() {
        if (ParseSelector(rest, sel, error))
            return true;
        Fail(error);
        return false;
    };
    if (verb == "wait") {
        Sleep(std::atof(rest.c_str()));
        return true;
    }
    if (verb == "waitwin") {
        const std::vector<std::string> w = Words(rest, error);
        const double secs = w.size() > 1 ? std::atof(w[1].c_str()) : 10;
        if (w.empty())
            return false;
        // A program that has ended, with no process of it left that answers, shows no window any more.
        bool gone = false;
        const bool found = Wait("no window matching '" + w[0] + "'", secs, [&]() {
            if (!WindowOf(w[0]).empty())
                return true;
            gone = ProgramEnded() && !AnyAnswerAlive();
            return gone;
        });
        if (found && gone) {
            Fail("no window matching '" + w[0] + "': the program has ended");
            return false;
        }
        return found;
    }
    if (verb == "nowin")
        return Wait("still a window matching '" + rest + "'", kDefaultTimeout,
                    [&]() { return WindowOf(rest).empty(); });
    if (verb == "focus") {
        const std::string w = WindowOf(rest);
        if (w.empty()) {
            Fail("no window matching '" + rest + "'");
            return false;
        }
        Run({"xdotool", "windowactivate", "--sync", w});
        Run({"xdotool", "windowfocus", "--sync", w});
        return true;
    }
    if (verb == "key") {
        std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
        for (const std::string& k : Words(rest, error))
            argv.push_back(k);
        return Run(argv) == 0;
    }
    if (verb == "type")
        return Run({"xdotool", "type", "--delay", "25", "--", rest}) == 0;
    if (verb == "click")
        return Click(rest, 1, 1);
    if (verb == "dblclick")
        return Click(rest, 2, 1);
    if (verb == "rclick")
        return Click(rest, 1, 3);
    if (verb == "waitfor") {
        Record r;
        return selector() && Find(sel, r, sel.timeout);
    }
    if (verb == "gone")
        return selector() && Gone(sel);
    if (verb == "shows")
        return selector() &&
               AreaWait(sel, "never showed anything", [](const Image& img) { return Spread(img) > 0.05; });
    if (verb == "blank")
        return selector() && AreaWait(sel, "never was blank", [](const Image& img) { return Spread(img) <= 0.05; });
    if (verb == "snap") {
        Record r;
        Image screen;
        if (!selector() || !Find(sel, r, sel.timeout))
            return false;
        if (!Grab(screen)) {
            Fail("no picture of the screen");
            return false;
        }
        g_snaps[sel.written] = Crop(screen, PartOf(PlaceOf(r), sel.part));
        return true;
    }
    if (verb == "changed") {
        if (!selector())
            return false;
        if (!g_snaps.count(sel.written)) {
            Fail("no snap " + sel.written + " before");
            return false;
        }
        const Image& before = g_snaps[sel.written];
        return AreaWait(sel, "did not change", [&](const Image& img) {
            return img.w != before.w || img.h != before.h || img.rgb != before.rgb;
        });
    }
    if (verb == "controls") {
        Selector all;
        if (!rest.empty() && !selector())
            return false;
        Ask();
        const long asked = g.seq;
        Wait("no answer", 10, [&]() {
            for (const Answer& a : Answers())
                if (a.seq >= asked)
                    return true;
            return false;
        });
        for (const Answer& a : Answers())
            for (const Record& r : a.records)
                if (rest.empty() || Matches(sel, r)) {
                    const Place p = PlaceOf(r);
                    std::cout << "pid=" << a.pid << " " << (r.at("k") == "w" ? "" : "  ") << Describe(r) << " @"
                              << p.x << "," << p.y << " " << p.w << "x" << p.h << std::endl;
                }
        return true;
    }
    if (verb == "shot") {
        const std::string file = g.out + "/" + rest + ".png";
        if (Run({"import", "-window", "root", file}) != 0)
            return false;
        Say(file);
        return true;
    }
    if (verb == "windows") {
        std::string list;
        Run({"xdotool", "search", "--name", ".", "getwindowname", "%@"}, &list);
        std::istringstream in(list);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Qt ", 0) != 0)
                std::cout << line << std::endl;
        return true;
    }
    if (verb == "sh") {
        if (Run({"bash", "-c", rest}) == 0)
            return true;
        Fail("failed: " + rest);
        return false;
    }
    if (verb == "ended")
        return Wait("the program did not end", rest.empty() ? kDefaultTimeout : std::atof(rest.c_str()),
                    []() { return ProgramEnded(); });
    Fail("unknown step '" + verb + "'");
    return false;
}

// Starts the X server on a free display; its number, or "" when it did not start (its messages are in log).
// The server never resets: by default it does whenever its last client leaves, and every step that asks the
// server something (a window's name, a picture) is such a client until the program has connected. A reset
// throws out a client that is just connecting (a program's start is turned away) and compiles the keyboard anew
// each time, which on a busy machine keeps the server resetting most of the time while the program starts.
std::string StartXServer(const std::string& size, const std::string& log)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        const int messages = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(null, 1);
        ::dup2(messages >= 0 ? messages : null, 2);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = size + "x24";
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(), "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    g.xserver = pid;
    std::string number;
    const auto start = Clock::now();
    char c = 0;
    // The server writes its display number once it takes clients (slow on a loaded machine).
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (Since(start) < 30) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n == 1 && c == '\n')
            break;
        if (n == 1)
            number += c;
        else if (n == 0)
            break;
        else
            Sleep(0.02);
    }
    ::close(fds[0]);
    return number;
}

// The end of a text file (at most bytes of it), its lines joined by " | ".
std::string ReadLast(const std::string& file, size_t bytes)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > bytes)
        text = text.substr(text.size() - bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " | ");
    return text;
}

void Stop(pid_t group)
{
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    for (int i = 0; i < 15; ++i) {
        if (::waitpid(group, nullptr, WNOHANG) == group || ::kill(group, 0) != 0)
            break;
        Sleep(0.02);
    }
    ::kill(-group, SIGKILL);
    ::waitpid(group, nullptr, WNOHANG);
}

void StopAll()
{
    if (g.program > 0 && !ProgramEnded()) {
        ::kill(-g.program, SIGTERM);
        for (int i = 0; i < 15 && !ProgramEnded(); ++i)
            Sleep(0.02);
        ::kill(-g.program, SIGKILL);
        if (!g.ended)
            ::waitpid(g.program, nullptr, 0);
    } else if (g.program > 0) {
        ::kill(-g.program, SIGKILL); // what the program started and left behind
    }
    Stop(g.xserver);
    if (!g.probe.empty()) {
        std::error_code ec;
        fs::remove_all(g.probe, ec);
    }
}

} // namespace

const char* const kXdriveUsage =
    "usage: xdrive [--size WxH] [--out DIR] -- PROGRAM [ARGS...] < steps\n"
    "Runs PROGRAM on a private X server (WxH, 1400x1000 unless given) and drives it with the steps read from\n"
    "standard input, one a line; pictures and what a failed step saw go into DIR (the current folder unless\n"
    "given). tests/support/xdrive.md lists the steps and how a control is named.\n"
    "exit status: 0 every step ran and the program ran on or ended with 0, 1 a step failed or the program ended\n"
    "otherwise, 2 it cannot run here (a tool missing, no X server) or a wrong call\n";

int main(int argc, char** argv)
{
    std::string size = "1400x1000";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kXdriveUsage;
            return 0;
        }
        if (a == "--size" && i + 1 < argc)
            size = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            g.out = argv[++i];
        else if (a == "--") {
            ++i;
            break;
        } else {
            Say("unknown option " + a);
            std::cerr << kXdriveUsage;
            return 2;
        }
    }
    if (i >= argc) {
        Say("no program to run");
        std::cerr << kXdriveUsage;
        return 2;
    }
    std::vector<std::string> program(argv + i, argv + argc);
    g.trace = std::getenv("XDRIVE_TRACE") != nullptr;
    std::error_code ec;
    fs::create_directories(g.out, ec);

    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "import", "bash"})
        if (!OnPath(tool))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    if (!missing.empty()) {
        Say("missing " + missing + " (scripts/setup.sh test installs them)");
        return 2;
    }
    std::string dir = (fs::temp_directory_path(ec) / "xdrive.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        Say("no folder for the program's answers: " + std::string(std::strerror(errno)));
        return 2;
    }
    g.probe = dir;

    // Servers that start at the same moment may reach for the same free display, and the one that comes second
    // gives up: a start that fails is tried again, a few times.
    const std::string log = g.probe + "/xvfb.log";
    std::string display;
    for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) {
        if (attempt > 0) {
            Stop(g.xserver);
            g.xserver = -1;
            Sleep(0.2 * attempt);
        }
        display = StartXServer(size, log);
    }
    if (display.empty()) {
        std::string why = ReadLast(log, 600);
        Say("the X server did not start" + (why.empty() ? std::string() : ": " + why));
        StopAll();
        return 2;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("TENVARO_XPROBE", g.probe.c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    g.program = Start(program, -1, true);

    int result = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        ++g.step;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const auto start = Clock::now();
        if (!Step(verb, rest)) {
            KeepFreshEvidence();
            Say(ProgramEnded() ? "the program had ended with status " + std::to_string(g.status)
                               : std::string("the program still ran"));
            result = 1;
            break;
        }
        if (g.trace)
            Say("step " + std::to_string(g.step) + " (" + std::to_string(Since(start)).substr(0, 5) + " s): " + line);
        if (ProgramEnded()) {
            if (g.status != 0) {
                Say("the program ended with status " + std::to_string(g.status) + " at step " +
                    std::to_string(g.step));
                result = 1;
            }
            break;
        }
    }
    StopAll();
    return result;
}
