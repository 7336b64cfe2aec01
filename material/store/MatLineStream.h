// Reading a delivery file line by line without holding it: the bytes are read in pieces, decoded and cut into
// lines exactly as a whole read with zanStrUtil::DecodeText and zanStrUtil::NextLine would give them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/CString.h"
#include "hollix/ZanStrUtil.h"

class CMatLineStream
{
public:
    // What one read over the bytes tells before the lines are read: the code page the umlauts show (as
    // MatFileCodePage gives it), whether the file is valid UTF-8, and for DATANORM deliveries how many records of
    // each kind the import will file, so that its tables are sized once (counted from the line starts; a guess
    // for files of other line ends or in UTF-16).
    struct Survey
    {
        UINT shown = 0;       // 850, 1252 or 0
        CString example;      // the first word with such a character, as that code page reads it
        bool utf8 = false;    // valid UTF-8 with characters beyond ASCII
        size_t articles = 0;  // "A" records of mode N
        size_t longKeys = 0;  // of them, those that name a long text
        size_t textKeys[2] = {0, 0}; // keys of "T" and "E" text records (consecutive records of one key once)
    };

    CMatLineStream() = default;
    ~CMatLineStream();
    CMatLineStream(const CMatLineStream&) = delete;
    CMatLineStream& operator=(const CMatLineStream&) = delete;

    // Opens the file and finds its character set as zanStrUtil::DetectEncoding does for the code page. False with
    // a user text in problem when the path names no regular file, the file is larger than the import limit
    // (MatImportLimit) or cannot be read.
    bool Open(const CString& path, UINT codePage, CString& problem);
    // The same in two steps: the file opened and surveyed in one read over its bytes, then read in the character
    // set the code page gives (the survey tells which one the caller may want).
    bool Open(const CString& path, CString& problem);
    const Survey& FileSurvey() const { return m_survey; }
    bool UseCodePage(UINT codePage, CString& problem);
    void Close();
    zanStrUtil::Encoding Encoding() const { return m_encoding; }
    uint64_t FileSize() const { return m_nFileSize; }

    // Starts again at the first line, for another pass. False with problem set when the file was changed since
    // it was opened or read, so that a second pass never reads other lines than the first.
    bool Rewind(CString& problem);

    // The line of that number (0 = the first line), read on when it is not there yet. False past the last line,
    // and on a read error (Failed() then tells). The view stays valid until the line is released. A line longer
    // than kMaxLineChars is passed over unkept: it is given as an empty line that Overlong tells apart.
    bool Line(size_t index, std::u16string_view& line, bool* ended = nullptr);
    bool Overlong(size_t index) const;
    // Far longer than any record of a delivery; the memory a line takes stays a small multiple of this.
    static constexpr size_t kMaxLineChars = 65536;
    // The memory the decoded text holds now, for the tests of that bound.
    size_t HeldChars() const;
    // The lines before that number are no longer asked for.
    void Release(size_t index);
    bool Failed() const { return m_bFailed; }
    // What went wrong when Failed().
    const CString& Problem() const { return m_strProblem; }

    // Characters no record may hold, replaced by blanks as lines are read: from the first line up to the first
    // line that starts with a zero character or Ctrl-Z (which ends a file), that line and what follows left as
    // they are. Counted per pass, with the number (from 1) of the first line that held one.
    void ReplaceControlCharacters(bool on) { m_bReplaceControls = on; }
    int ControlCharacters() const { return m_nControlChars; }
    int FirstControlLine() const { return m_nFirstControlLine; }

private:
    // Decoded text in blocks that never move, so that the lines read stay where they are while later ones are
    // read; a block goes when no line kept lies in it.
    struct Block
    {
        // Mapped, so that the memory goes back to the system as soon as the file is read.
        struct Unmap
        {
            size_t bytes;
            void operator()(char16_t* p) const;
        };
        std::unique_ptr<char16_t[], Unmap> text;
        size_t capacity = 0;
        size_t size = 0;
    };
    struct StoredLine
    {
        size_t block; // number of the block, counted from the first of the pass
        size_t offset;
        size_t length;
        bool ended;
        bool overlong = false;
    };
    bool ReadBytes(std::string& into, size_t want);
    bool SurveyBytes();
    bool Fill();
    bool NextLine(StoredLine& out);
    Block& Current() { return m_blocks.back(); }
    void NewBlock(size_t capacity);
    void Decode(std::string_view bytes, char16_t* out, size_t& n);
    void Fail(int err);

    int m_fd = -1;
    CString m_strPath;
    CString m_strProblem;
    zanStrUtil::Encoding m_encoding = zanStrUtil::Encoding::Cp1252;
    Survey m_survey;
    std::string m_head; // the first bytes of the file (byte-order mark)
    uint64_t m_nLimit = 0;
    uint64_t m_nFileSize = 0;
    int64_t m_nFileTime = 0;
    uint64_t m_nOffset = 0;   // bytes read in this pass
    bool m_bEof = false;
    bool m_bFailed = false;
    std::string m_raw;        // bytes read but not decoded yet (an unfinished character)
    std::u16string m_utf16;   // a piece of UTF-8 decoded
    std::deque<Block> m_blocks;     // from m_nFirstBlock on; the last one takes the text decoded next
    std::vector<Block> m_spareBlocks;
    size_t m_nFirstBlock = 0;
    size_t m_nPendingPos = 0; // in the last block: the text not cut into lines yet
    bool m_bOverlong = false; // the pending line grew past kMaxLineChars and its text was let go
    std::deque<StoredLine> m_lines; // the lines from m_nFirstLine on
    size_t m_nFirstLine = 0;
    size_t m_nLinesRead = 0;
    bool m_bReplaceControls = false;
    bool m_bReplacing = true;
    int m_nControlChars = 0;
    int m_nFirstControlLine = 0;
};

// The code page a delivery file shows by its umlauts: 850 when it has umlauts or "Ø" in the DOS positions and none
// in the Windows ones, 1252 the other way round, 0 when it cannot tell (no such bytes, both kinds, valid UTF-8 or a
// file that cannot be read). example is the first word with such a character as the DOS code page reads it (for
// 1252 as Windows reads it).
UINT MatFileCodePage(const CString& path, CString& example);
