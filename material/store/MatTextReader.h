// CMatTextReader: a whole text file of the material library in memory, handed out line by line and token by token.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "afx/CString.h"

class CMatTextReader
{
public:
    static constexpr char16_t EndMark = 26;

    CMatTextReader() = default;
    ~CMatTextReader();
    CMatTextReader(const CMatTextReader&) = delete;
    CMatTextReader& operator=(const CMatTextReader&) = delete;

    // The largest file Open reads.
    static constexpr size_t MaxFileBytes = size_t(256) << 20;

    // Reads the file whole (its character set decided by its bytes) and moves to line 1. False (with errno) when
    // unreadable, no regular file (EISDIR, ENODEV) or larger than MaxFileBytes (EFBIG).
    bool Open(const CString& path);
    // The size in bytes of the file Open read.
    size_t Bytes() const { return m_nBytes; }
    // The same for a text already in memory (the name is used in messages).
    void OpenText(const CString& text, const CString& name);

    void NextLine();
    bool AtEnd() const { return Pos() == EndMark; }
    void SkipBlanks();
    // Skips blanks; takes the character (or text) when it stands next and tells whether it did.
    bool Accept(char16_t c);
    bool Accept(std::u16string_view text);
    // The line is empty or a comment (";" after blanks); the position is left as it was.
    bool AtEmptyOrComment() const;
    const CString& Name() const { return m_strName; }

    void LoadWord(CString& word);
    void LoadString(CString& text, bool multiLine);
    void LoadNumString(CString& text);
    int LoadInt();
    double LoadFloat();
    int LoadType();
    int LoadBinary();
    // Takes the lines up to a line with "}" ahead; returns their number.
    int ReadBlock();

    bool LoadLineRest(CString& text);
    bool LoadField(CString& text);
    bool LoadFieldInt(int& value);
    bool LoadFieldFloat(double& value);

    int LineNumber() const { return m_nLine; }
    bool IsUnicode() const { return m_bUnicode; }
    char16_t m_cSeparator = u':';
    CMatTextReader* m_pOuter = nullptr;

    // What the current position looks at, and the rest of the current line (for callers and tests).
    char16_t Pos() const { return m_p ? *m_p : EndMark; }
    CString RestOfLine() const;

    // Malformed fields met so far (reading always goes on); the caller shows them once.
    const std::vector<CString>& Messages() const { return m_messages; }
    // Shows the collected messages as one capped summary and clears them; false when there were none.
    bool ReportMessages(const CString& title);

    // The reader that is current (include stack of the build script).
    static CMatTextReader* Current();
    static void SetCurrent(CMatTextReader* reader);

private:
    void Start();
    void Message(const CString& text);
    static bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

    std::u16string m_buffer;              // the text and the end mark
    std::deque<std::u16string> m_pending; // lines taken ahead by ReadBlock, each ending in LF and the end mark
    bool m_bInPending = false;
    const char16_t* m_lineStart = nullptr;
    size_t m_scan = 0; // index in m_buffer of the next physical line
    const char16_t* m_p = nullptr;
    int m_nLine = 0;
    bool m_bUnicode = false;
    size_t m_nBytes = 0;
    CString m_strName;
    std::vector<CString> m_messages;
};
