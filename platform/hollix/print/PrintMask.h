// Print masks: the mask language (docs/print-masks.md) read into pages, sections and items, the scrambling of
// ".prx" files, and reading a mask file (code page 1252) into lines.
#pragma once

#include <vector>

#include "afx/CString.h"

// Where a section stands: the head and foot of every sheet of its page, or in the walk over the page's node.
enum class PrintSectionRole { Header, Footer, Body };
enum class PrintAlign { Left, Right, Center };

struct CPrintMaskFont
{
    CString strName;
    CString strFamily;
    double dSize = 9.0; // points
    bool bBold = false;
    bool bItalic = false;
};

struct CPrintMaskItem
{
    enum Kind { Field, Text, Line, Picture };
    Kind kind = Field;
    CString strName;  // the field's name (FIELD, PICTURE: the value that names the file), the object name of a TEXT
    CString strText;  // TEXT: the text with $(FIELD) places; FIELD: the text printed when the value is missing
    CString strPrefix; // FIELD: put in front of a value that is not empty
    double x = 0, y = 0, w = 0; // mm from the left margin and the section's top; w the width (LINE: its length)
    double h = 0;               // PICTURE: the height of its box (y may be negative: above the section)
    int nFont = 0;
    PrintAlign align = PrintAlign::Left;
    bool bWrap = false;
    bool bBold = false;
    bool bHidden = false; // an object the program reads (row markers); never printed
    int nMaxLines = 0;    // FIELD: only the value's first lines (0: all)
    double dFirstWidth = 0; // with wrap: the width the first line is broken at (0: w), beside columns of that line
    bool bRows = false;   // FIELD: each line of the value is a row shared with the section's other row fields
    double dThickness = 0.2; // LINE, mm
};

struct CPrintMaskSection
{
    CString strName;
    PrintSectionRole role = PrintSectionRole::Body;
    int nLevel = 0;        // Body: depth below the page's node (0 the node itself)
    bool bAfter = false;   // Body: printed after the node's children instead of before them
    bool bNewPage = false; // Body: starts a new sheet (unless the sheet is still empty)
    bool bKeep = false;    // Body: needs the minimum number of lines free below it
    bool bOptional = false; // Body: left out when none of its fields has a value (a text the node may not have)
    bool bSplit = false;   // Body: starts on the rest of a sheet it does not fit on and goes on over the next ones
    bool bWithNext = false; // Body: stands on the sheet of the first lines of the section that follows it
    double dHeight = 0;    // least height in mm
    std::vector<CPrintMaskItem> items;
    int nLine = 0;         // line of the mask that opened it
};

struct CPrintMaskPage
{
    CString strName;
    bool bLandscape = false;
    double dLeft = 20, dTop = 15, dRight = 15, dBottom = 15; // margins, mm
    int nHeader = -1; // index into sections, -1 none
    int nFooter = -1;
    std::vector<CPrintMaskSection> sections;
    double Width() const { return bLandscape ? 297.0 : 210.0; }
    double Height() const { return bLandscape ? 210.0 : 297.0; }
};

struct CPrintMask
{
    CString strKind; // the word after the "VER" line's first comma
    std::vector<CPrintMaskFont> fonts;
    std::vector<CPrintMaskPage> pages;
};

// Limits of the reader: masks are small hand-written files.
inline constexpr int kPrintMaskMaxBytes = 4 * 1024 * 1024;
inline constexpr int kPrintMaskMaxLines = 100000;
inline constexpr int kPrintMaskMaxPages = 200;
inline constexpr int kPrintMaskMaxFonts = 100;
inline constexpr int kPrintMaskMaxItems = 20000;

// Reads the mask from its lines (already unscrambled). False with the first problem as "Zeile %d: %s".
bool ReadPrintMask(const std::vector<CString>& lines, CPrintMask& mask, CString& error);

// The generator of the scrambling: one step of its state, and the shift (1 to 3) it gives.
unsigned int NextScrambleRandom(unsigned int& state);
// A line of a ".prx" file shifted up (scramble true) or back (false), character by character.
CString ScrambleText(const CString& line, bool scramble);
// Whether the path's extension is "prx" (regardless of case).
bool IsScrambledMaskPath(const CString& path);

// The lines of a mask file, decoded from code page 1252 and unscrambled when it is a ".prx" file. False with the
// cause when the file cannot be read or is larger than the limit.
bool ReadPrintMaskLines(const CString& path, std::vector<CString>& lines, CString& error);
// Reads and parses a mask file.
bool LoadPrintMask(const CString& path, CPrintMask& mask, CString& error);
