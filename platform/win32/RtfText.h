// Rich Text Format as the rich-edit control streams it: a reader from RTF bytes into paragraphs of formatted
// runs, a writer back, and the plain text of a stored long text. The subset is described in docs/rtf.md.
// No Qt here: the exchange writers take long texts as plain text through RtfPlainText.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Colour of a run: 0x00BBGGRR as in a COLORREF, or automatic (the window-text colour).
inline constexpr DWORD RTF_COLOR_AUTO = 0xFFFFFFFFu;

struct CRtfCharFormat
{
    std::u16string Face;   // empty: the reader's or the document's default face
    int Charset = 0;       // \fcharset of the face
    int HalfPoints = 0;    // 0: the default size
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    DWORD Color = RTF_COLOR_AUTO;

    bool operator==(const CRtfCharFormat&) const = default;
};

enum class RtfAlign { Left, Center, Right, Justify };

struct CRtfRun
{
    std::u16string Text; // tabs as U+0009, a line break inside the paragraph as U+2028
    CRtfCharFormat Format;
};

struct CRtfParagraph
{
    RtfAlign Align = RtfAlign::Left;
    int LeftIndent = 0;  // twips
    int FirstIndent = 0; // twips, relative to the left indent
    int RightIndent = 0; // twips
    std::vector<int> Tabs; // twips, ascending, at most RTF_MAX_TABS
    bool Bullet = false;
    std::vector<CRtfRun> Runs;

    bool SameLayout(const CRtfParagraph& o) const
    {
        return Align == o.Align && LeftIndent == o.LeftIndent && FirstIndent == o.FirstIndent &&
               RightIndent == o.RightIndent && Tabs == o.Tabs && Bullet == o.Bullet;
    }
    std::u16string Text() const;
};

inline constexpr int RTF_MAX_TABS = 32;
inline constexpr int RTF_MAX_DEPTH = 256;        // group nesting the reader follows
inline constexpr int RTF_MAX_HALFPOINTS = 3276;  // 1638 points, the largest size the format bar accepts
inline constexpr int RTF_MAX_INDENT = 31680;     // 22 inches

struct CRtfText
{
    std::vector<CRtfParagraph> Paragraphs;
    // What the reader could not take, in order ("Zeile 3: ..."); empty for a clean file.
    std::vector<CString> Problems;
    // False when the reader stopped before the end (the paragraphs hold the text read so far).
    bool Complete = true;

    std::u16string PlainText(const char16_t* lineEnd = u"\r\n") const;
    // True when some run or paragraph differs from the plain defaults (base: the format of unformatted text).
    bool HasFormatting(const CRtfCharFormat& base) const;
};

// True for a stored text that is RTF (it begins with "{\rtf").
bool IsRtfText(const CString& text);
bool IsRtfText(std::string_view bytes);

// Reads RTF bytes. Never throws; a broken or hostile file ends with the text read so far and a problem.
CRtfText RtfRead(std::string_view bytes);
// Writes the paragraphs as RTF (7-bit text: cp1252 characters as \'xx, others as \uN with a "?" fallback).
// defaultFace is the face of runs without one.
std::string RtfWrite(const CRtfText& text, const std::u16string& defaultFace = u"Arial", int defaultHalfPoints = 20);

// The plain text of a stored long text: RTF is read and its paragraphs joined with CR LF; anything else is
// returned as it is.
CString RtfPlainText(const CString& stored);
