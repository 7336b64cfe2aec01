// Per-process test environment: a private TENVARO_HOME and paths to fixtures.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Creates a fresh folder, points TENVARO_HOME at it and forces the offscreen platform. HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point into it as well: the programs a test starts leave the user's desktop as it was.
void PrepareTestEnvironment();

// Removes the folder of PrepareTestEnvironment, unless the run failed (then its path is printed and it stays) or
// TENVARO_KEEP_TEST_HOME is set.
void EndTestEnvironment(bool failed);

// The folder TENVARO_HOME points to for this process.
const std::string& TestHome();

// A new empty folder below TestHome().
std::string MakeTempDir(const std::string& stem = "t");

// Folder of the outside interoperability fixtures, or "" when it is absent.
std::string OutsideFixtures();

// Root of the source tree (for checked-in fixtures).
std::string SourceDir();

// The project's real-X driver (xdrive, built with the tests; its steps in xdrive.md): it runs a program on a private
// X server with real keys and clicks and finds controls by what they are. "" when it is not built.
std::string XSessionTool();

// The program a real-X case runs: builtProgram, or another build named by TENVARO_XTEST_PROGRAM (to see a case fail
// on an older build).
std::string XTestProgram(const std::string& builtProgram);

// A file of the outside GAEB 90 fixtures ("gaeb90/" + name), or "" when the fixtures are absent.
std::string OutsideGaeb90(const std::string& name);

// The folder for the pictures of a run on the X server: the one TENVARO_GUI_SHOTS names, else fallback.
std::string GuiShotsDir(const std::string& fallback);

// Writes the steps (with the conditions of XSessionConditions put in) into stepFile and returns the command line
// that runs program with args (each one quoted for the shell) on the X server of XSessionTool(), 1400 x 1000, with
// those steps; pictures go into shotDir and the driver's messages join its output. home, when not empty, is the
// program's TENVARO_HOME. Steps that name controls (click id=..., waitfor ..., gone ...): see xdrive.md.
std::string XSessionCommand(const std::string& program, const std::vector<std::string>& args,
                            const std::string& steps, const std::string& stepFile, const std::string& shotDir,
                            const std::string& home = std::string());

// The steps of an XSessionCommand with these conditions put in, each a "sh" step that waits for its condition and
// fails after two minutes (probe files go into dir):
//   @ACTIVE:PATTERN@      the window with the keyboard focus has a name matching PATTERN (grep -E);
//   @FOCUS:PATTERN@       gives the keyboard focus to the shown window matching PATTERN, once it is there (a window
//                         of another program, which the server without a window manager does not activate);
//   @NOWIN:PATTERN@       no window has a name matching PATTERN (a dialog has gone);
//   @TEXT:W,H,X,Y@        the screen area shows something (text, a frame): its pixels are not all alike;
//   @BLANK:W,H,X,Y@       the screen area is (nearly) one colour;
//   @SNAP:W,H,X,Y@        (no wait) keeps what the screen area shows now, for a later
//   @CHANGED:W,H,X,Y@     the screen area shows something else than at its @SNAP@
//                         (these four only for places that no layout moves; a control's area is waited for with
//                         the driver's own steps shows/blank/snap/changed SELECTOR);
//   @SEEN:STEP@           runs the step (a line of its own, e.g. "key Down") and waits until the screen shows
//                         something else than before it (do not use it where a text cursor blinks);
//   @NEWWINDOW:STEP@      runs the step and waits until another window has the keyboard (a wizard's next page that
//                         bears the same name);
//   @FILE:PATH@           the file exists;
//   @ENDED@               the program run by the session has ended (then the driver checks its exit status).
std::string XSessionConditions(std::string steps, const std::string& dir);

// Makes an LV from a GAEB file with lvtool, every question answered yes; lvtool's exit status (its messages in
// output).
int ImportGaebWithLvTool(const std::string& lvtool, const std::string& gaeb, const std::string& lv,
                         std::string& output);

// A GAEB bid (D84) with other prices: the n-th record 23 of the file gets the n-th unit price and total in cents,
// -1 for a blank (a total left to the unit price, or nothing priced); records past the list are left blank.
std::string RepriceGaebBid(const std::string& bid, const std::vector<std::pair<long, long>>& prices);
// A GAEB bid (D84) with other price columns: each record 23 of an OZ named (columns 3-11 trimmed, "010010") gets
// its columns 12-36 (sign, unit price in cents, tenth of a cent, sign, total in cents) as given, 25 characters; an
// OZ not named gets them blank (not offered).
std::string GaebBidWithPriceColumns(const std::string& bid, const std::map<std::string, std::string>& columns);

// Makes a named pipe (FIFO) at path, calls read (which is handed that path) and tells whether read returned within
// limitSeconds. A reader that waits on the pipe is freed by a writer that opens and closes it, so that a reader
// that does not check for a regular file fails its test instead of hanging it.
bool ReturnsOnFifo(const std::string& path, const std::function<void(const std::string&)>& read,
                   int limitSeconds = 60);

// Writes bytes into path, making its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A small installation medium at medium, made from the shipped medium's files (data/medium) with productSetup as
// the product's installer and two features of one tiny file each ("lib/tenvaro/Programm.txt",
// "lib/tenvaro/PrintLayouts/LV.xlt").
void WriteSmallMedium(const std::string& medium, const std::string& productSetup);

// The bytes of path, or "<missing>" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The words of English in a text meant for German readers: the common little words of English prose ("the", "of",
// "with", "file", ...) that stand as words of their own (an option such as --new-bidder or a name such as
// True/False is one word and none of them). A German text has none.
std::vector<std::string> EnglishWords(const std::string& text);

// Runs a shell command line (with whatever redirections it names); returns the exit code (-1 when it did not
// end normally) and what it wrote to standard output.
int RunCommand(const std::string& commandLine, std::string& output);

// Runs body in a child process as a user other than the one who made the test's files: as root (who may write
// anything) the child becomes "nobody" after the test home was opened to everybody (folders and files readable
// and writable by all), except below keep, whose folder and files keep the modes the test gave them; when the
// child has ended, every folder and file opened so gets its mode back. A folder above the home that is closed to
// others (a private TMPDIR) is opened to be passed through meanwhile. Its runtime folder (XDG_RUNTIME_DIR) is one
// of its own in the test's home. Otherwise the child keeps this user.
// Returns what body returned (90 when the user could not be changed, 99 when the child did not end normally).
int RunAsOtherUser(const std::function<int()>& body, const std::string& keep = std::string());

// Keeps the modes of the test's home, of every folder and file in it (links aside) and of the folders above it, and
// gives them back when it goes: a test that opens them to another user leaves them as it found them.
class KeptModes
{
public:
    KeptModes();
    ~KeptModes();
    KeptModes(const KeptModes&) = delete;
    KeptModes& operator=(const KeptModes&) = delete;

private:
    std::vector<std::pair<std::string, unsigned>> m_modes;
};

// Another process that holds something (a file's write lock, say) until the test lets it go: a child runs hold and
// tells whether it holds; Release lets it run release (when given) and end with 0 when both succeeded. A test whose
// condition is "while another program holds it" runs between the two; the child is let go when this goes at the
// latest. Holds() is false when the child could not be started or hold() failed.
class HeldInAnotherProcess
{
public:
    explicit HeldInAnotherProcess(const std::function<bool()>& hold, const std::function<bool()>& release = {});
    ~HeldInAnotherProcess();
    HeldInAnotherProcess(const HeldInAnotherProcess&) = delete;
    HeldInAnotherProcess& operator=(const HeldInAnotherProcess&) = delete;
    bool Holds() const { return m_holds; }
    int Pid() const { return m_pid; }
    // Lets the child go on and waits for its end: its exit status, -1 when it did not end normally.
    int Release();

private:
    int m_pid = -1;
    int m_release = -1; // the write end the child waits on
    bool m_holds = false;
    int m_status = -1;
};

// Whether the tests run as root, and RunAsOtherUser therefore as another user.
bool OtherUserAvailable();

// A server of ours on this machine: python3 run with args (the script first), which prints the port it listens on as
// the first line of its output; it is stopped when this goes. Port() is 0 when it could not be started.
class ScriptServer
{
public:
    explicit ScriptServer(const std::vector<std::string>& args);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    int Port() const { return m_port; }

private:
    int m_pid = -1;
    int m_port = 0;
};

}  // namespace testsupport
