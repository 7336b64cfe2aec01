// Lexer of the VDI 3805 function language: source text to tokens, keywords case-insensitive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Token numbers; the numbers up to 70 are also the operator words of the compiled code.
enum VdiTok : int {
    TK_NONE = 0,
    TK_INTEGER = 1,
    TK_REAL = 2,
    TK_DOUBLE = 3,
    TK_PRECISION = 4,
    TK_LOGICAL = 5,
    TK_CHARACTER = 6,
    TK_IF = 7,
    TK_THEN = 9,
    TK_ELSE = 10,
    TK_ELSEIF = 11,
    TK_ENDIF = 12,
    TK_DO = 13,
    TK_WHILE = 14,
    TK_ENDDO = 15,
    TK_END = 16,
    TK_JUMP = 17,
    TK_FUNCTION = 18,
    TK_VDICWERT = 19,
    TK_VDIIWERT = 20,
    TK_VDIRWERT = 21,
    TK_VDIINDEX = 22,
    TK_VDIAKTUELL = 23,
    TK_VDIFOLGE = 24,
    TK_VDIVORHER = 25,
    TK_VDIERSTER = 26,
    TK_VDILETZTER = 27,
    TK_VDISTRING = 28,
    TK_VDICSTRING = 29,
    TK_VDIISTRING = 30,
    TK_VDIRSTRING = 31,
    TK_ZAN_DEBUG = 32,
    TK_LPAREN = 33,
    TK_RPAREN = 34,
    TK_COMMA = 35,
    TK_COLON = 36,
    TK_INIT_OPEN = 37,
    TK_INIT_CLOSE = 38,
    TK_EOL = 39,
    TK_IDENT = 40,
    TK_MIN = 41,
    TK_MAX = 42,
    TK_PLUS = 43,
    TK_MINUS = 44,
    TK_MUL = 45,
    TK_DIV = 46,
    TK_POW = 47,
    TK_PI = 48,
    TK_SIN = 49,
    TK_COS = 50,
    TK_TAN = 51,
    TK_SQRT = 52,
    TK_LOG10 = 53,
    TK_LOG = 54,
    TK_EQ = 55,
    TK_GE = 56,
    TK_GT = 57,
    TK_LE = 58,
    TK_LT = 59,
    TK_NE = 60,
    TK_AND = 61,
    TK_OR = 62,
    TK_EQV = 63,
    TK_NEQV = 64,
    TK_NOT = 65,
    TK_TRUE = 66,
    TK_FALSE = 67,
    TK_LINE = 68,
    TK_INTCONST = 69,
    TK_REALCONST = 70,
    // Tokens that never become code words themselves.
    TK_ASSIGN = 71,
    TK_STRING = 72,
    TK_EOF = 73
};

struct CVdiToken
{
    int nId = TK_NONE;
    std::u16string strText; // identifier (upper-cased), string contents, or the offending text
    int32_t nInt = 0;
    float fReal = 0;
    int nLine = 1;
    bool bBadNumber = false; // an integer constant beyond 32 bits
};

class CVdiLexer
{
public:
    // bSkipLineNumbers: a line may begin with "number;" which is skipped (interface texts).
    explicit CVdiLexer(std::u16string text, bool bSkipLineNumbers = false);

    CVdiToken Next();
    int Line() const { return m_nLine; }
    // The text of a source line (1-based), without its line break.
    std::u16string LineText(int nLine) const;
    // The first non-blank character, 0 at the end.
    char16_t FirstNonBlank() const;

private:
    void SkipBlanks();
    void SkipLineNumber();
    CVdiToken Word(CVdiToken tok);

    std::u16string m_text;
    std::size_t m_pos = 0;
    int m_nLine = 1;
    bool m_bSkipLineNumbers;
    bool m_bAtLineStart = true;
    std::vector<std::size_t> m_lineStarts;
};

bool VdiIsLetter(char16_t c);
