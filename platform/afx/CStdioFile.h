// CStdioFile: a buffered file with line-wise text reading and writing.
//
// Text encoding (the text is CString, UTF-16, in memory):
//  - Reading: a file that starts with the UTF-8 byte order mark (EF BB BF) is UTF-8, one that
//    starts with FF FE is UTF-16LE; the mark is skipped. Without a mark, typeUnicode means
//    UTF-16LE, typeUtf8 means UTF-8, and otherwise every byte is a Windows-1252 character.
//  - Writing: the same rule picks the encoding (a mark found in an existing file wins).
//    Windows-1252 writes '?' for a character the code page lacks; typeUnicode writes the mark
//    FF FE first when the file is empty; typeUtf8 writes no mark.
// Line ends (typeText, the default): ReadString ends a line at LF and drops the CR of a CR LF;
// WriteString writes every LF that does not follow a CR as CR LF, so lines written with "\n"
// or with "\r\n" both end in CR LF. A Ctrl-Z (26) in an 8-bit text file ends the text, as old
// DOS files expect. With typeBinary nothing is translated and Ctrl-Z is an ordinary character.
// Writing without truncation (modeCreate | modeNoTruncate, or modeWrite alone) appends.
#pragma once

#include <cstdio>

#include "afx/CFile.h"

class CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)

public:
    enum Encoding { encodingAnsi, encodingUtf8, encodingUtf16 };

    CStdioFile();
    // Takes over an open stream; it is not closed on destruction. 8-bit text is Windows-1252.
    explicit CStdioFile(FILE* pOpenStream);
    // Opens the file or throws CFileException.
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // The next line without its line end; FALSE at the end of the file when nothing was read.
    virtual BOOL ReadString(CString& rString);
    // Up to nMax - 1 characters, stopping after a line end, which is kept as "\n"; null at the end.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    virtual void WriteString(LPCTSTR lpsz);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    Encoding GetEncoding() const { return m_encoding; }

    FILE* m_pStream;

private:
    int GetChar();      // next UTF-16 unit, -1 at the end of the text
    int GetTextChar();  // the same with CR LF read as LF in text mode
    void SkipMarkAtStart();
    void CheckStream() const;
    [[noreturn]] void ThrowStreamError() const;

    Encoding m_encoding;
    int m_nMarkLength;   // length of the byte order mark at the start of the file
    BOOL m_bText;
    BOOL m_bLastWasCR;   // the last character written was CR
    char16_t m_pendingLow;  // second half of a surrogate pair decoded from UTF-8
    int m_nPushback;        // a unit read ahead, -1 when none
};
