// GAEB 90 reader core: the bytes of a D81, D83 or D84 file to an exchange-record tree, a log and a list of
// problems. No files, no windows: questions and messages go through the prompt function of the options.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/formats/GaebData.h"
#include "exchange/model/LvProject.h"

// Shows a message box or asks a question (MB_ style); returns IDOK, IDYES, IDNO, IDCANCEL, ...
using GaebPromptFunc = std::function<int(const CString& text, unsigned int style)>;

struct CGaebReadOptions
{
    int Oem = 1;                // character set: 1 DOS (code page 850), 0 Windows (1252)
    int Phase = 0;              // the phase chosen for the import (81, 83, 84); 0 when none was chosen
    int TextMode = 0;           // 0 automatic, 1 short text, 2 long text, 3 short and long text
    int BidderSelected = 0;     // the host has a bidder selected: a D84 may be read
    CString FileName;           // named in the log
    GaebPromptFunc Prompt;      // null: silent (no message, no question)
    std::function<void()> Step; // called once per line read (progress); may be null
    unsigned long long MaxBytes = 0; // a file larger than this is not read; 0: kGaebMaxBytes
    // Asked after each step; true ends the read at once (the result says Cancelled). May be null.
    std::function<bool()> Cancelled;
    // When set, each item is handed over here as soon as it is read, complete and with its Parent (a node of the
    // tree), instead of being kept in the tree: the nodes then hold no items, and a handed item has no Order.
    // For a listing of a large file (gaebtool dump), which never needs its items all at once.
    std::function<void(const CLvStructure& node, const CItemExchange& item)> TakeItem;
};

// The largest GAEB file read unless the options say otherwise: far above any real delivery.
inline constexpr unsigned long long kGaebMaxBytes = 1024ull * 1024 * 1024;

// What the header records tell about a file (the import page's preview).
struct CGaebHeader
{
    int Phase = 0;         // from record 00; 0 without one
    int Levels = 0;        // 0 titles only, 1 trade and title, 2 lot, trade and title
    CString Lv;            // record 01, columns 3-42
    CString Project;       // record 02
    CString Client;        // record 03
    CString Contractor;    // record 04
    int ShortTextOnly = 0; // record 00 column 13 is "K"
    int WithPrices = 0;    // record 01 column 72 is "X"
};

struct CGaebReadResult
{
    int Result = 0;                      // 1 read without an error that fails the read
    bool Prescanned = false;             // the pre-scan passed (only then is there a log)
    std::unique_ptr<CLvProject> Project; // always set; partial when Result is 0
    CGaebHeader Header;
    CString Log;                        // the text of "gaeb.log", lines ending in CR LF
    std::vector<CGaebProblem> Problems; // errors, warnings and notes in file order
    std::vector<CString> Messages;      // every message box text, shown or (silent) not
    bool ReadFailed = false;            // the file could not be opened or read to its end
    CString FailureText;                // why, where the cause is known (no file, a device, too large)
    bool Cancelled = false;             // the read was ended by the options' Cancelled; Result is 0
    bool RefusalShown = false;          // a stop message already told why the read was refused (its first error)
    int OemUsed = 1;                    // the character set the file was read in: 1 DOS (850), 0 Windows (1252)
    CString CharsetText;                // which one, and why where it is not the one chosen ("Gelesen im ...")
    CString CharsetWarning;             // where it is not the one chosen, or the other would read too: how
};

// A problem as one line of a message, German with its line ("Fehler in Zeile 3: Satz unvollständig: 9 statt 80
// Zeichen", "Warnung: Zeile 15, Satz 23 in GAEB 83"); the log keeps its own tab-separated form.
CString GaebProblemMessage(const CGaebProblem& problem);
// What the bytes above 127 of a GAEB file say about its character set: the DOS code page (850) and Windows'
// (1252) decode them differently, and German text reads sensibly in only one of them.
struct CGaebCharsetSurvey
{
    long long Dos = 0;       // letters and signs of German text in 850 that read as rare signs in 1252 ("„", "™")
    long long Undefined = 0; // bytes 1252 leaves undefined (0x81 "ü" in 850)
    long long Windows = 0;   // letters and signs in 1252 that read as box drawing or foreign letters in 850
    long long Boxes = 0;     // of those, the ones 850 draws as boxes, beside a letter ("m▓/a"): no DOS text
    std::string DosWord, WindowsWord; // the first word of each kind, as bytes
    // Takes bytes of the file (each once).
    void Take(std::string_view bytes);
};
// The character set to read a file in (1 DOS, 0 Windows), given the one chosen: the chosen one wherever the file
// reads in it, the other where the file's text cannot be read in the chosen one; text (German) says which was used,
// warning where it is not the chosen one, or where the file's bytes would also read sensibly in the other.
int GaebChooseCharset(const CGaebCharsetSurvey& survey, int chosen, CString& text, CString& warning);

// Why a read was refused, for the line or box that says so: its first error in that form, else the cause of a
// failed read or the last message the reader gave; "" when there is none.
CString GaebRefusalText(const CGaebReadResult& result);

// Reads a whole file.
CGaebReadResult GaebReadBytes(std::string_view bytes, const CGaebReadOptions& options);
// Runs only the pre-scan (silently) and fills the header; Result is 1 when the pre-scan passed.
CGaebReadResult GaebReadHeader(std::string_view bytes, const CGaebReadOptions& options);
// Both from a file, read in blocks (twice: the pre-scan and the walk), so that a read holds little more than
// the tree it builds. ReadFailed when the file could not be opened or read; the result is of no use then.
// blockSize: bytes per read, 0 for the usual size.
CGaebReadResult GaebReadFile(const CString& path, const CGaebReadOptions& options, size_t blockSize = 0);
CGaebReadResult GaebReadFileHeader(const CString& path, const CGaebReadOptions& options);

// The file's lines: decoded, split at LF (a CR before it dropped, so CR LF and LF read alike), lines that are
// empty or all blank dropped, a DOS end-of-file mark ignored. Each line keeps its number in the file.
struct CGaebLine
{
    CString Text;
    int Number = 0;
};
std::vector<CGaebLine> GaebSplitLines(std::string_view bytes, int oem);
