// GAEB 90 writer core: an exchange-record tree to the bytes of a D81, D83 or D84 file. No files, no windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "exchange/formats/GaebData.h"
#include "exchange/model/LvProject.h"

// The highest position number of an OZ (its four position digits): a title holds at most so many positions.
inline constexpr int kGaebLastPositionNumber = 9999;

struct CGaebWriteOptions
{
    int Phase = 81;             // 81 LV, 83 request for offer, 84 bid
    int Oem = 1;                // character set: 1 DOS (code page 850), 0 Windows (1252)
    int ShortTextOnly = 0;      // "nur Kurztext"
    int WithContract = 0;       // "mit vertraglichen Regelungen"
    int WithPrices = 0;         // "mit Preisen"
    std::function<void()> Step; // progress, once per StepEvery lots, trades, titles and positions; may be null
    // Asked after each step; true ends the export at once (Result 0, Cancelled set). May be null.
    std::function<bool()> Cancelled;
    int StepEvery = 1;
};

struct CGaebWriteResult
{
    int Result = 0;                     // 1 when the text is complete; 0 leaves Bytes empty
    std::string Bytes;                  // the file in its code page, lines ending in CR LF
    std::vector<CGaebProblem> Problems; // errors that failed the export, notes (characters substituted)
    CString Message;                    // the message for the user when Result is 0
    bool Cancelled = false;             // ended by the options' Cancelled; nothing to write
    // Every position without a number (each makes the export fail; Message names the first of them), as "Die
    // Position '<first line>' im Titel <number> '<name>' hat keine Positionsnummer".
    std::vector<CString> Unnumbered;
    // The first title with more positions than an OZ can number ("<number> '<name>'"), and how many it has.
    CString OverfullTitle;
    int OverfullCount = 0;
};

// The first of the positions named (GaebUnnumberedPositions), each on a line of its own (after a line break), and
// how many more there are: a message that names them stays short however many there are.
CString GaebNamedPositions(const std::vector<CString>& named);

CGaebWriteResult GaebWriteProject(const CLvProject& project, const CGaebWriteOptions& options);
// The positions of the tree a GAEB export refuses for want of a number, named as the writer names them.
std::vector<CString> GaebUnnumberedPositions(const CLvProject& project);
