// Compiler of the VDI 3805 function language: interface texts (parameter declarations and function headers) and
// function texts to the word code that the interpreter runs.
//
// Word code, 16-bit words in prefix order (an operator word stands before its operands):
//   68 line n c1..cn      line marker: source line number and the line's text
//   69 lo hi / 70 lo hi   INTEGER constant / REAL constant (32 bits in two words)
//   0x9000|n c1..cn       CHARACTER constant
//   0xE000|v / 0xF000|v i variable read / element read with index expression i
//   0xB000|n c1..cn args  call of another function by name
//   33 e1 .. ek 34        argument list
//   0xA000|v e            v = e;  0xC000|v i e  v(i) = e;  0xD000|v i j e  v(i:j) = e
//   37 e1 .. ek 38        array constructor (/ e1, ..., ek /)
//   7 off cond body       IF / DO WHILE: on a false condition continue at off
//   17 off                jump; 16 END; 32 args ZAN_DEBUG
//   41/42 args MIN/MAX, 19..31 args the VDI built-ins, 48 PI, 49..54 fn primary, 43..47 and 55..65 operators,
//   66/67 .TRUE./.FALSE.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include "material/vdi/VdiFunction.h"
#include "material/vdi/VdiLexer.h"

enum : uint16_t {
    VDIW_STRING = 0x9000,
    VDIW_ASSIGN = 0xA000,
    VDIW_CALL = 0xB000,
    VDIW_ASSIGN_ELEM = 0xC000,
    VDIW_ASSIGN_RANGE = 0xD000,
    VDIW_VAR = 0xE000,
    VDIW_ELEM = 0xF000,
    VDIW_KIND_MASK = 0xF000,
    VDIW_ARG_MASK = 0x0FFF
};

// The earlier expression rules, for reproducing old results: every level groups from the right, / binds tighter
// than *, the logical operators share one level, unary minus takes the primary after it, and an INTEGER quotient
// of 0 from a non-zero dividend is the REAL quotient. Off by default; a function list keeps the rules it was
// compiled with.
void VdiSetLegacyExpressions(bool bOn);
bool VdiLegacyExpressions();

class CVdiCompiler
{
public:
    // Declarations of parameters followed by one or more function headers. Errors go to the error routine.
    void CompileInterface(CvdiFunctionList& list, const std::u16string& text);
    // One or more complete functions.
    void CompileFunctions(CvdiFunctionList& list, const std::u16string& text);

private:
    using Code = std::vector<uint16_t>;

    struct Decl
    {
        int nType = VDI_NONE;
        int nCharLen = 0;
        int nCount = 0;
        int nLower = 1;
    };

    struct Block
    {
        bool bLoop = false;
        int nLine = 0;
        long nFalsePatch = -1;        // the offset word of the open condition, -1 once placed
        std::vector<long> endPatches; // jumps to the end of the whole IF
        long nLoopStart = 0;
        bool bElseSeen = false;
    };

    void Advance();
    bool Accept(int id);
    void SkipLine();
    bool ExpectEol();
    void Error(const char* text);
    bool TooDeep(int nDepth, int nLimit); // reports nesting beyond the limit
    void ErrorLine(const char* text);     // reports, then passes over the rest of the line
    void ErrorFmt(const char* fmt, const CString& arg);

    bool IsTypeToken() const;
    bool ParseType(Decl& decl); // at a type keyword; false after reporting
    bool ParseDims(Decl& decl, bool bInterface);
    void ParseHeaderParams(CvdiFunction* f, const std::vector<std::pair<CString, Decl>>* decls);

    void CompileFunction();
    void SkipFunction();
    bool Statement(); // false at END FUNCTION
    bool DeclNames(const Decl& type, bool bInterface, std::vector<std::pair<CString, Decl>>& out);
    void Declaration();
    void Assignment();
    bool Condition(Code& cond);
    void IfStatement();
    void DoStatement();
    Block* CloseBranch(const char* error);
    void ElseIf();
    void Else();
    void EndIf();
    void EndDo();
    void EndFunction();
    void CloseBlocksAtEnd();

    void Emit(const Code& code);
    void EmitWord(uint16_t w) { Emit(Code{w}); }
    void EmitLineMarker(int nLine);
    long Here() const { return long(m_pFunc->m_code.size()); }
    void Patch(long nPos, long nValue);

    using Operand = bool (CVdiCompiler::*)(Code&);
    bool Chain(Code& out, Operand operand, std::initializer_list<int> ops);
    bool LegacyLevel(Code& out, int level);
    bool Expr(Code& out);
    bool EqvExpr(Code& out);
    bool OrExpr(Code& out);
    bool AndExpr(Code& out);
    bool NotExpr(Code& out);
    bool RelExpr(Code& out);
    bool AddExpr(Code& out);
    bool MulExpr(Code& out);
    bool PowExpr(Code& out);
    bool Primary(Code& out);
    bool ArgList(Code& out);
    bool NameOperand(Code& out);
    static void Binary(Code& out, uint16_t op, const Code& left, const Code& right);
    bool AppendText(Code& out, uint16_t kind, const std::u16string& s);

    CVdiLexer* m_pLex = nullptr;
    CVdiToken m_tok;
    CvdiFunctionList* m_pList = nullptr;
    CvdiFunction* m_pFunc = nullptr;
    std::vector<Block> m_blocks;
    bool m_bFunctionDone = false;
    bool m_bOverflow = false;
    int m_nDepth = 0; // nesting of the expression being compiled
    int m_nChain = 0; // operators chained on one level under the earlier rules
    bool m_bLegacy = VdiLegacyExpressions();
};

// Numbered entry point 186 reads the product's texts from the store; this compiles texts already read:
// the interface text, then each function text in order. Null when an error was reported.
std::unique_ptr<CvdiFunctionList> VdiCompileTexts(const std::u16string& interfaceText,
                                                  const std::vector<std::u16string>& functionTexts);
