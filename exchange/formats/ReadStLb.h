// One standard text book (StLb) in memory: its numbered lines, the entries of each level of the StLb
// number, and the position text assembled for a typed number.
//
// A book is a file of 16-bit little-endian text lines (CR, LF or any run of them end a line; empty lines do not
// count). Line 1 is the header; its columns 14-17 hold four characters shown as "%c%c.%c%c". Entry lines:
//
//   columns  width  meaning
//   0-2      3      not used (the typed number's first three characters are the book number)
//   3-13     11     StLb number digits of the entry; all blank on a continuation line
//   14-17    4      unit of the position (blank when none)
//   18-74    57     text; "&" marks a gap to be filled in
//   75-76    2      two-digit reference number
//
// Column i of a line stands for character i of the typed number. The first level lists the entries whose
// column 3 is a digit up to the line whose columns 3-5 are "999"; an entry of a deeper level n has its digits
// from column n on and blanks before them.
#pragma once

#include <vector>

#include "afx/CString.h"

class CReadStLb
{
public:
    // Width of a display line: 5 characters of reference number, then 57 of text.
    static constexpr int DisplayWidth = 62;
    static constexpr int FirstLevel = 3;
    static constexpr int LastColumn = 13;

    // An empty reader when the file is missing or cannot be read whole.
    explicit CReadStLb(const CString& fileName);
    virtual ~CReadStLb();

    bool IsEmpty() const { return m_lines.empty(); }
    int GetLevel() const { return m_nLevel; }
    int GetCurrentLine() const { return m_nCurrentLine; }
    // The header's four characters as "%c%c.%c%c".
    CString GetHeading() const;

    // The entries of the current level: their numbers (the run of digits from the level's column) and, for
    // the entry at the wanted index, its text and the texts of its continuation lines. false (lists empty)
    // when the level is deeper than the number has columns.
    bool ListLevel(int wanted, std::vector<CString>& numbers, std::vector<CString>& texts);
    // The display lines (with reference numbers) of the entry with that index in the last listing.
    std::vector<CString> EntryTexts(int index) const;
    // Takes the entry of that index of the last listing: the current line and the level move to it.
    void SelectEntry(int index);

    // Assembles the position text of a typed number (book number included): a heading line, then the texts
    // of every entry on the way down the hierarchy; the current line and level move to the last entry found.
    void BuildPositionText(const CString& typed);
    const std::vector<CString>& GetPositionLines() const { return m_posLines; }
    // The position text: its display lines trimmed, empty ones left out, joined by CR LF.
    CString GetResultText() const;
    CString GetUnit() const { return m_strUnit; }

    // "123 001.01.10": the typed number as the heading shows it.
    static CString FormatNumber(const CString& typed);
    // A display line of an entry's text: reference number "(nn) " when asked and present, the gap marked.
    static CString DisplayLine(const CString& line, bool withReference);

private:
    char16_t At(int line, int column) const;
    bool IsBlank(int line, int from, int to) const;
    bool IsContinuation(int line) const;
    void AddEntryLines(int line, bool withReference, std::vector<CString>& out, bool takeUnit);
    void TakeUnit(int line);

    CString m_strFileName;
    std::vector<CString> m_lines; // [0] is the header
    std::vector<int> m_listed;    // lines of the entries of the last listing
    std::vector<CString> m_posLines;
    int m_nCurrentLine = 1;
    int m_nLevel = FirstLevel;
    CString m_strUnit;
};
