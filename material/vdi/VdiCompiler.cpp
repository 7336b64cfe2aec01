// Compiler of the VDI 3805 function language. Expressions follow the rules the manufacturers write for:
// left grouping within a level, * and / of equal rank, ** binding tighter than unary minus and grouping to the
// right, and the logical levels .NOT., .AND., .OR., then .EQV./.NEQV.
#include "material/vdi/VdiCompiler.h"
#include <cstring>
#include "material/vdi/VdiError.h"
#include "win32/PromptService.h"

namespace {

// Builds a CString from the whole UTF-16 text, passed as a view.
CString ToCString(const std::u16string& s)
{
    return CString(std::u16string_view(s));
}

// Writes a 32-bit value as two 16-bit code words, low half first. For example, 70000 (0x00011170)
// becomes 0x1170 then 0x0001; constants in the code are read back in this order.
void PushInt32(std::vector<uint16_t>& out, uint32_t bits)
{
    out.push_back(uint16_t(bits & 0xFFFF));
    out.push_back(uint16_t(bits >> 16));
}

// Process-wide switch for the older expression rules, read and written through the two functions
// below.
bool g_bLegacyExpressions = false;

// Counts one level of nesting while it lives.
struct NestGuard
{
    // Reference to the counter being tracked. The guard raises it on construction and lowers it on
    // every way out of the scope, including early returns.
    int& n;
    explicit NestGuard(int& depth) : n(depth) { ++n; }
    ~NestGuard() { --n; }
    NestGuard(const NestGuard&) = delete;
    NestGuard& operator=(const NestGuard&) = delete;
};

} // namespace

void VdiSetLegacyExpressions(bool bOn)
{
    g_bLegacyExpressions = bOn;
}

bool VdiLegacyExpressions()
{
    return g_bLegacyExpressions;
}

// Every parse step reads the current token from m_tok. Advance is the only place that moves the
// lexer forward.
void CVdiCompiler::Advance()
{
    m_tok = m_pLex->Next();
}

// Consumes the current token only when it has the given id. The return value lets callers test and
// consume in one step.
bool CVdiCompiler::Accept(int id)
{
    if (m_tok.nId != id)
        return false;
    Advance();
    return true;
}

// Stops on the line end without consuming it. The caller's loop then takes the TK_EOL with Accept,
// so the next statement starts on a fresh line.
void CVdiCompiler::SkipLine()
{
    while (m_tok.nId != TK_EOL && m_tok.nId != TK_EOF)
        Advance();
}

// Does not consume the line end. A TK_NONE token, which the lexer gives for a character it cannot
// read, gets its own message; any other leftover token gets a syntax error and the rest of the
// line is skipped.
bool CVdiCompiler::ExpectEol()
{
    if (m_tok.nId == TK_EOL || m_tok.nId == TK_EOF)
        return true;
    if (m_tok.nId == TK_NONE)
        Error("Unknown character...");
    else
        ErrorLine("Syntax....");
    return false;
}

// Tags the message with the line of the current token, so errors point at where parsing stopped.
void CVdiCompiler::Error(const char* text)
{
    CVdiErrors::Instance().SetLine(m_tok.nLine);
    VdiError(CString(text));
}

// Returns true, after reporting, once the depth passes the limit. Callers then return false, which
// unwinds the whole expression.
bool CVdiCompiler::TooDeep(int nDepth, int nLimit)
{
    if (nDepth <= nLimit)
        return false;
    Error("Expression nested too deeply");
    return true;
}

// Reports an error and then passes over the rest of the line, so one bad line gives one message.
void CVdiCompiler::ErrorLine(const char* text)
{
    Error(text);
    SkipLine();
}

void CVdiCompiler::ErrorFmt(const char* fmt, const CString& arg)
{
    CString s;
    s.Format(CString(fmt), arg);
    CVdiErrors::Instance().SetLine(m_tok.nLine);
    VdiError(s);
}

bool CVdiCompiler::IsTypeToken() const
{
    switch (m_tok.nId) {
    case TK_INTEGER:
    case TK_REAL:
    case TK_DOUBLE:
    case TK_LOGICAL:
    case TK_CHARACTER:
        return true;
    default:
        return false;
    }
}

bool CVdiCompiler::ParseType(Decl& decl)
{
    // Resets the declaration first, so a default length or bounds from an earlier type cannot
    // carry over.
    decl = Decl();
    switch (m_tok.nId) {
    case TK_INTEGER:
        decl.nType = VDI_INTEGER;
        break;
    case TK_REAL:
        decl.nType = VDI_REAL;
        break;
    case TK_LOGICAL:
        decl.nType = VDI_LOGICAL;
        break;
    // DOUBLE must be followed by PRECISION. The shared Advance at the end consumes the PRECISION
    // token.
    case TK_DOUBLE:
        Advance();
        if (m_tok.nId != TK_PRECISION) {
            Error("Missing <PRECISION>...");
            return false;
        }
        decl.nType = VDI_DOUBLE;
        break;
    case TK_CHARACTER:
        // CHARACTER consumes its own tokens and returns early. The length is 1 unless "(n)"
        // follows, with n from 1 to 65535.
        Advance();
        decl.nType = VDI_CHARACTER;
        decl.nCharLen = 1;
        if (Accept(TK_LPAREN)) {
            if (m_tok.nId != TK_INTCONST || m_tok.bBadNumber || m_tok.nInt < 1 || m_tok.nInt > 0xFFFF) {
                Error("missing dimension");
                return false;
            }
            decl.nCharLen = m_tok.nInt;
            Advance();
            if (m_tok.nId != TK_RPAREN) {
                Error("missing ')'");
                return false;
            }
            Advance();
        }
        return true;
    default:
        Error("Missing data type...");
        return false;
    }
    Advance();
    return true;
}

bool CVdiCompiler::ParseDims(Decl& decl, bool bInterface)
{
    // (n) or (lo:hi), constants only; a bound may carry a minus sign.
    auto bound = [&](int& value) {
        bool neg = Accept(TK_MINUS);
        if (m_tok.nId != TK_INTCONST || m_tok.bBadNumber) {
            Error(bInterface ? "missing dimension" : "Syntax....");
            return false;
        }
        value = neg ? -m_tok.nInt : m_tok.nInt;
        Advance();
        return true;
    };
    int first = 0, second = 0;
    if (!bound(first))
        return false;
    if (Accept(TK_COLON)) {
        if (!bound(second))
            return false;
        decl.nLower = first;
        decl.nCount = second - first + 1;
    } else {
        // A single bound n means the indices 1..n.
        decl.nLower = 1;
        decl.nCount = first;
    }
    if (m_tok.nId != TK_RPAREN) {
        Error("missing ')'");
        return false;
    }
    Advance();
    // The count is checked after the ')' has been read, so both forms share the 1..1000000 range
    // test. A reversed range such as (5:1) gives a count of -3 and is rejected here.
    if (decl.nCount < 1 || decl.nCount > 1000000) {
        Error(bInterface ? "missing dimension" : "Syntax....");
        return false;
    }
    return true;
}

void CVdiCompiler::CompileInterface(CvdiFunctionList& list, const std::u16string& text)
{
    // The interface text holds declarations and function headers only. It creates the functions in
    // the list and types their results and parameters before any function body is compiled.
    CVdiLexer lex(text, true);
    m_pLex = &lex;
    m_pList = &list;
    list.m_bLegacy = m_bLegacy;
    // Declarations seen so far in the interface. Function headers look up their parameters' types
    // here, so a declaration counts only if it comes before the FUNCTION line.
    std::vector<std::pair<CString, Decl>> decls;
    Advance();
    while (m_tok.nId != TK_EOF) {
        if (Accept(TK_EOL))
            continue;
        Decl type;
        if (!IsTypeToken()) {
            ErrorLine("Missing data type...");
            continue;
        }
        if (!ParseType(type)) {
            SkipLine();
            continue;
        }
        if (Accept(TK_FUNCTION)) {
            if (m_tok.nId != TK_IDENT) {
                ErrorLine("Missing symbol name...");
                continue;
            }
            CString name = ToCString(m_tok.strText);
            Advance();
            // Find before Add: a function named twice in the interface reuses one entry, and the
            // last header sets its result type and parameter list.
            CvdiFunction* f = list.Find(name);
            if (!f)
                f = list.Add(name);
            f->m_pResult->SetType(type.nType, type.nCharLen);
            ParseHeaderParams(f, &decls);
            ExpectEol();
            continue;
        }
        // A line without FUNCTION declares variables. They only go into decls for later headers,
        // not into any function.
        if (DeclNames(type, true, decls))
            ExpectEol();
        else
            SkipLine();
    }
    m_pLex = nullptr;
}

void CVdiCompiler::ParseHeaderParams(CvdiFunction* f, const std::vector<std::pair<CString, Decl>>* decls)
{
    // The header's list gives the order; a parameter already known (from the interface) keeps its declaration.
    std::vector<CVdiVar*> params;
    // "()" and a header with no parentheses both leave params empty.
    if (Accept(TK_LPAREN) && !Accept(TK_RPAREN)) {
        for (;;) {
            if (m_tok.nId != TK_IDENT) {
                Error("Syntax....");
                break;
            }
            CString name = ToCString(m_tok.strText);
            Advance();
            // A parameter the function already has keeps its variable. This lets a body's header,
            // parsed with decls null, keep the types the interface gave.
            CVdiVar* p = f->FindParam(name);
            if (!p) {
                p = f->NewVar(name);
                if (!p) {
                    Error("Function too large: too many variables");
                    break;
                }
            }
            // Searching from the back makes the latest interface declaration of a name win.
            if (decls)
                for (auto it = decls->rbegin(); it != decls->rend(); ++it)
                    if (it->first.CompareNoCase(name) == 0) {
                        p->SetType(it->second.nType, it->second.nCharLen, it->second.nCount, it->second.nLower);
                        break;
                    }
            params.push_back(p);
            if (Accept(TK_COMMA))
                continue;
            if (!Accept(TK_RPAREN))
                Error("missing ')'");
            break;
        }
    }
    // The parameter list is replaced as a whole, in the header's order.
    f->m_params = params;
}

void CVdiCompiler::CompileFunctions(CvdiFunctionList& list, const std::u16string& text)
{
    CVdiLexer lex(text);
    m_pLex = &lex;
    m_pList = &list;
    list.m_bLegacy = m_bLegacy;
    // The first non-blank character is read before any token. Texts starting with anything other
    // than a letter, a line break or '!' are rejected whole; an empty text passes.
    char16_t first = lex.FirstNonBlank();
    Advance();
    if (first != 0 && !VdiIsLetter(first) && first != u'\r' && first != u'\n' && first != u'!') {
        Error("Unknown character...");
        m_pLex = nullptr;
        return;
    }
    // A text may hold several functions in a row; each call to CompileFunction consumes one, up to
    // and including its END FUNCTION line.
    while (m_tok.nId != TK_EOF) {
        if (Accept(TK_EOL))
            continue;
        CompileFunction();
    }
    m_pLex = nullptr;
}

void CVdiCompiler::CompileFunction()
{
    // The header's line number is kept for the first line marker, because parsing the header moves
    // m_tok on.
    const int headerLine = m_tok.nLine;
    Decl type;
    if (!IsTypeToken()) {
        Error(m_tok.nId == TK_NONE ? "Unknown character..." : "Syntax....");
        SkipLine();
        return;
    }
    if (!ParseType(type)) {
        SkipLine();
        return;
    }
    if (!Accept(TK_FUNCTION)) {
        ErrorLine("Missing <FUNCTION>...");
        return;
    }
    if (m_tok.nId != TK_IDENT) {
        ErrorLine("Missing symbol name...");
        return;
    }
    CString name = ToCString(m_tok.strText);
    Advance();
    CvdiFunction* f = m_pList->Find(name);
    // A function compiled once already is reported in a message box and its second body is
    // skipped, so the first compiled code stays.
    if (f && f->m_bCompiled) {
        CString msg;
        msg.Format(u"Funktion<%s> ist doppelt?", name);
        PromptMessageBox(msg);
        SkipFunction();
        return;
    }
    if (!f)
        f = m_pList->Add(name);
    m_pFunc = f;
    // Per-function state is reset here. The block stack, the end flag and the overflow flag all
    // belong to the function being compiled.
    m_blocks.clear();
    m_bFunctionDone = false;
    m_bOverflow = false;
    f->m_code.clear();
    f->m_pResult->SetType(type.nType, type.nCharLen);
    // Null decls: parameters known from the interface keep their types, and new ones are created
    // untyped here.
    ParseHeaderParams(f, nullptr);
    EmitLineMarker(headerLine);
    ExpectEol();
    // Before each line the loop emits a marker holding the line's number and text, so the running
    // code can tell which source line it is on.
    while (m_tok.nId != TK_EOF && !m_bFunctionDone) {
        if (m_tok.nId == TK_EOL) {
            Advance();
            if (m_tok.nId != TK_EOF)
                EmitLineMarker(m_tok.nLine);
            continue;
        }
        Statement();
    }
    // The text ended without END FUNCTION. Open blocks are reported, and an END word is still
    // appended so the code has an end.
    if (!m_bFunctionDone) {
        CloseBlocksAtEnd();
        Error("missing <FUNCTION>");
        EmitWord(TK_END);
    }
    f->m_code.shrink_to_fit();
    f->m_bCompiled = true;
    m_pFunc = nullptr;
}

void CVdiCompiler::SkipFunction()
{
    // Passes over tokens up to END FUNCTION and the rest of that line, leaving the lexer at the
    // next function.
    while (m_tok.nId != TK_EOF) {
        if (m_tok.nId == TK_END) {
            Advance();
            if (m_tok.nId == TK_FUNCTION) {
                SkipLine();
                return;
            }
        }
        Advance();
    }
}

bool CVdiCompiler::Statement()
{
    switch (m_tok.nId) {
    case TK_INTEGER:
    case TK_REAL:
    case TK_DOUBLE:
    case TK_LOGICAL:
    case TK_CHARACTER:
        Declaration();
        break;
    case TK_IF:
        IfStatement();
        // IfStatement checks the end of its line itself, so ExpectEol is not run a second time for
        // it.
        return true; // IfStatement checks its own line end
    case TK_ELSEIF:
        Advance();
        ElseIf();
        break;
    case TK_ELSE:
        Advance();
        if (m_tok.nId == TK_IF) { // ELSE IF written apart
            Advance();
            ElseIf();
        } else {
            Else();
        }
        break;
    case TK_ENDIF:
        Advance();
        EndIf();
        break;
    case TK_DO:
        DoStatement();
        break;
    case TK_ENDDO:
        Advance();
        EndDo();
        break;
    case TK_END:
        Advance();
        if (m_tok.nId == TK_DO) {
            Advance();
            EndDo();
        } else if (m_tok.nId == TK_IF) {
            Advance();
            EndIf();
        } else {
            // END alone or END FUNCTION closes the function. Returning before the shared ExpectEol
            // avoids checking the line twice, since EndFunction does it.
            EndFunction();
            return false;
        }
        break;
    case TK_ZAN_DEBUG: {
        Advance();
        Code args;
        if (ArgList(args)) {
            // The debug statement is stored as the TK_ZAN_DEBUG word followed by its argument
            // list, the same layout as a call.
            args.insert(args.begin(), uint16_t(TK_ZAN_DEBUG));
            Emit(args);
        }
        break;
    }
    case TK_IDENT:
        Assignment();
        break;
    case TK_NONE:
        ErrorLine("Unknown character...");
        return true;
    default:
        ErrorLine("Syntax....");
        return true;
    }
    ExpectEol();
    return true;
}

bool CVdiCompiler::DeclNames(const Decl& type, bool bInterface, std::vector<std::pair<CString, Decl>>& out)
{
    // name, name(n), name(lo:hi), ...
    for (;;) {
        // Returns false at the first bad name. Names already collected stay in out.
        if (m_tok.nId != TK_IDENT) {
            Error("Missing symbol name...");
            return false;
        }
        Decl d = type;
        CString name = ToCString(m_tok.strText);
        Advance();
        if (Accept(TK_LPAREN) && !ParseDims(d, bInterface))
            return false;
        out.emplace_back(name, d);
        if (!Accept(TK_COMMA))
            return true;
    }
}

void CVdiCompiler::Declaration()
{
    Decl type;
    std::vector<std::pair<CString, Decl>> names;
    if (!ParseType(type) || !DeclNames(type, false, names))
        SkipLine();
    for (const auto& [name, d] : names) {
        // A body's declaration of a parameter or of the result variable retypes it. Only names
        // that are neither become new locals.
        if (CVdiVar* p = m_pFunc->FindParam(name)) {
            p->SetType(d.nType, d.nCharLen, d.nCount, d.nLower);
        } else if (m_pFunc->m_pResult->m_strName.CompareNoCase(name) == 0) {
            m_pFunc->m_pResult->SetType(d.nType, d.nCharLen, d.nCount, d.nLower);
        } else if (CVdiVar* v = m_pFunc->FindLocal(name)) {
            // A second declaration of a local is reported; the first type stays.
            if (v->m_nType != d.nType)
                ErrorFmt("Variable '%s' declared allready with different type", name);
            else
                ErrorFmt("Variable '%s' declared allready", name);
        } else if (CVdiVar* nv = m_pFunc->NewVar(name)) {
            nv->SetType(d.nType, d.nCharLen, d.nCount, d.nLower);
            m_pFunc->m_locals.push_back(nv);
        } else {
            ErrorLine("Function too large: too many variables");
            return;
        }
    }
}

void CVdiCompiler::Assignment()
{
    CString name = ToCString(m_tok.strText);
    Advance();
    CVdiVar* v = m_pFunc->FindVar(name);
    if (!v) {
        ErrorFmt("Unknown Symbol %s", name);
        // An unknown target is reported once and then created as a CHARACTER local of length 256.
        // Later uses of the same name find it and raise no further error.
        v = m_pFunc->NewVar(name);
        if (!v) {
            ErrorLine("Function too large: too many variables");
            return;
        }
        v->SetType(VDI_CHARACTER, 256);
        m_pFunc->m_locals.push_back(v);
    }
    Code code;
    if (Accept(TK_LPAREN)) {
        Code first, second;
        if (!Expr(first)) {
            SkipLine();
            return;
        }
        bool range = Accept(TK_COLON);
        if (range && !Expr(second)) {
            SkipLine();
            return;
        }
        if (!Accept(TK_RPAREN)) {
            ErrorLine("Missing ')'...");
            return;
        }
        // The first word joins the kind of assignment with the variable's number. For an element
        // or a range it is followed by the index code (first, then second for a range), and then
        // the value's code.
        code.push_back(uint16_t((range ? VDIW_ASSIGN_RANGE : VDIW_ASSIGN_ELEM) | v->m_nNumber));
        code.insert(code.end(), first.begin(), first.end());
        code.insert(code.end(), second.begin(), second.end());
    } else {
        code.push_back(uint16_t(VDIW_ASSIGN | v->m_nNumber));
    }
    if (!Accept(TK_ASSIGN)) {
        ErrorLine("Syntax....");
        return;
    }
    Code value;
    if (!Expr(value)) {
        SkipLine();
        return;
    }
    code.insert(code.end(), value.begin(), value.end());
    Emit(code);
}

bool CVdiCompiler::Condition(Code& cond)
{
    // "(expression)" of IF, ELSEIF and DO WHILE; the rest of the line is passed over when it is not.
    bool ok = false;
    // Parentheses are required around the condition. On any failure the line is skipped, so
    // callers just return.
    if (!Accept(TK_LPAREN))
        Error("Missing '('...");
    else if (!Expr(cond))
        ; // reported by the expression
    else if (!Accept(TK_RPAREN))
        Error("missing ')'...");
    else
        ok = true;
    if (!ok)
        SkipLine();
    return ok;
}

void CVdiCompiler::IfStatement()
{
    const int line = m_tok.nLine;
    Advance();
    Code cond;
    if (!Condition(cond))
        return;
    // The code is laid out as the IF word, a placeholder for where to go when false, and then the
    // condition. The placeholder position is patched once the end of the true branch is known.
    EmitWord(TK_IF);
    const long patch = Here();
    EmitWord(0);
    Emit(cond);
    // With THEN, the block stays open on m_blocks until ELSEIF, ELSE or ENDIF.
    if (Accept(TK_THEN)) {
        Block b;
        b.nLine = line;
        b.nFalsePatch = patch;
        m_blocks.push_back(b);
        ExpectEol();
        return;
    }
    // One-line IF: the rest of the line is the true branch. Block statements cannot stand there.
    switch (m_tok.nId) {
    case TK_IF:
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_ENDIF:
    case TK_DO:
    case TK_ENDDO:
    case TK_END:
    case TK_EOL:
    case TK_EOF:
        ErrorLine("Syntax....");
        break;
    default:
        Statement();
        break;
    }
    // A one-line IF is closed right away: when false, control goes past the one statement.
    Patch(patch, Here());
}

CVdiCompiler::Block* CVdiCompiler::CloseBranch(const char* error)
{
    // The branch before ELSEIF or ELSE jumps to the end of the whole IF; the false branch starts here.
    if (m_blocks.empty() || m_blocks.back().bLoop || m_blocks.back().bElseSeen) {
        Error(error);
        return nullptr;
    }
    Block& b = m_blocks.back();
    EmitWord(TK_JUMP);
    b.endPatches.push_back(Here());
    EmitWord(0);
    // The false target of the previous test is set to the start of this branch. nFalsePatch is
    // then set to -1 so that EndIf's Patch is passed over, since Patch ignores negative positions.
    Patch(b.nFalsePatch, Here());
    b.nFalsePatch = -1;
    return &b;
}

void CVdiCompiler::ElseIf()
{
    Block* b = CloseBranch("ELSEIF without IF");
    Code cond;
    if (!b) {
        SkipLine();
        return;
    }
    if (!Condition(cond))
        return;
    // ELSEIF repeats the IF layout, and its placeholder becomes the block's new false target.
    EmitWord(TK_IF);
    b->nFalsePatch = Here();
    EmitWord(0);
    Emit(cond);
    if (!Accept(TK_THEN))
        Error("Syntax....");
}

void CVdiCompiler::Else()
{
    if (Block* b = CloseBranch("ELSE without IF"))
        b->bElseSeen = true;
}

void CVdiCompiler::EndIf()
{
    if (m_blocks.empty() || m_blocks.back().bLoop) {
        Error("ENDIF without IF");
        return;
    }
    Block& b = m_blocks.back();
    // Both the pending false target and every branch's end jump go to here. For IF / ELSEIF / ELSE
    // / ENDIF there are two end jumps, and the false target is already -1 after ELSE.
    Patch(b.nFalsePatch, Here());
    for (long p : b.endPatches)
        Patch(p, Here());
    m_blocks.pop_back();
}

void CVdiCompiler::DoStatement()
{
    const int line = m_tok.nLine;
    Advance();
    if (!Accept(TK_WHILE)) {
        ErrorLine("DO... WHILE is missing");
        return;
    }
    Code cond;
    if (!Condition(cond))
        return;
    Block b;
    b.bLoop = true;
    b.nLine = line;
    // The loop start is the IF word itself, so the jump at ENDDO runs the condition test again.
    b.nLoopStart = Here();
    EmitWord(TK_IF);
    b.nFalsePatch = Here();
    EmitWord(0);
    Emit(cond);
    m_blocks.push_back(b);
}

void CVdiCompiler::EndDo()
{
    if (m_blocks.empty() || !m_blocks.back().bLoop) {
        Error("ENDDO without DO WITH");
        return;
    }
    // The block is copied before pop_back, since a reference would not outlive the pop.
    Block b = m_blocks.back();
    m_blocks.pop_back();
    // The jump back stores the start position in one 16-bit word.
    Emit(Code{uint16_t(TK_JUMP), uint16_t(b.nLoopStart)});
    // When the condition is false, control goes to the word after the back jump, leaving the loop.
    Patch(b.nFalsePatch, Here());
}

void CVdiCompiler::CloseBlocksAtEnd()
{
    // Each unclosed block is reported with the line it opened on, innermost first.
    while (!m_blocks.empty()) {
        Block b = m_blocks.back();
        m_blocks.pop_back();
        CVdiErrors::Instance().SetLine(b.nLine);
        if (b.bLoop) {
            VdiError(CString(u"DO WHILE ... missing ENDDO"));
        } else {
            CString s;
            s.Format(u"IF in Zeile:%d, missing ENDIF...", b.nLine);
            VdiError(s);
        }
    }
}

void CVdiCompiler::EndFunction()
{
    // The done flag is set first, so CompileFunction's loop stops even when the END line has
    // errors.
    m_bFunctionDone = true;
    if (!Accept(TK_FUNCTION)) {
        ErrorLine("missing <FUNCTION>");
    } else if (m_tok.nId == TK_IDENT) {
        // A name after END FUNCTION is optional. When given, it must match the function's name; a
        // mismatch is reported but the function still closes.
        if (m_pFunc->m_strName.CompareNoCase(ToCString(m_tok.strText)) != 0)
            Error("<END FUNCTION> another name of Function...");
        Advance();
    }
    CloseBlocksAtEnd();
    EmitWord(TK_END);
    ExpectEol();
}

void CVdiCompiler::Emit(const Code& code)
{
    // Stops at the first word the function refuses. m_bOverflow makes sure a function that runs
    // out of room reports that only once.
    for (uint16_t w : code)
        if (!m_pFunc->Emit(w)) {
            if (!m_bOverflow)
                Error("Function too large: code buffer full");
            m_bOverflow = true;
            return;
        }
}

void CVdiCompiler::EmitLineMarker(int nLine)
{
    std::u16string text = m_pLex->LineText(nLine);
    // The line is cut to 4095 characters.
    if (text.size() > 0x0FFF)
        text.resize(0x0FFF); // the debugger shows the line; the code itself does not depend on it
    // The marker is laid out as the TK_LINE word, the line number, the text length, and then one
    // word per UTF-16 character.
    Code code{uint16_t(TK_LINE), uint16_t(nLine), uint16_t(text.size())};
    code.insert(code.end(), text.begin(), text.end());
    Emit(code);
}

void CVdiCompiler::Patch(long nPos, long nValue)
{
    // Positions outside the code are ignored. This covers -1 and placeholders lost when the buffer
    // was full.
    if (nPos >= 0 && std::size_t(nPos) < m_pFunc->m_code.size())
        m_pFunc->m_code[nPos] = uint16_t(nValue);
}

void CVdiCompiler::Binary(Code& out, uint16_t op, const Code& left, const Code& right)
{
    // The code is prefix form: operator, left operand's code, right operand's code. Building into
    // r and then swapping lets out also be passed as left or right.
    Code r;
    r.reserve(1 + left.size() + right.size());
    r.push_back(op);
    r.insert(r.end(), left.begin(), left.end());
    r.insert(r.end(), right.begin(), right.end());
    out.swap(r);
}

bool CVdiCompiler::AppendText(Code& out, uint16_t kind, const std::u16string& s)
{
    // The kind and the length share one word, so a text longer than VDIW_ARG_MASK cannot be
    // encoded.
    if (s.size() > VDIW_ARG_MASK) {
        Error(kind == VDIW_STRING ? "String too long" : "Name too long");
        return false;
    }
    out.push_back(uint16_t(kind | s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return true;
}

bool CVdiCompiler::Expr(Code& out)
{
    // The m_bLegacy flag chooses between the two grammars for every expression, including
    // initialiser list items.
    if (m_tok.nId != TK_INIT_OPEN)
        return m_bLegacy ? LegacyLevel(out, 1) : EqvExpr(out);
    Advance();
    // An initialiser list is laid out as TK_INIT_OPEN, the items' code one after another, and
    // TK_INIT_CLOSE. The items need no separator since prefix code marks its own end. An empty
    // list is allowed.
    out = {uint16_t(TK_INIT_OPEN)};
    if (m_tok.nId != TK_INIT_CLOSE) {
        for (;;) {
            Code item;
            if (!(m_bLegacy ? LegacyLevel(item, 1) : EqvExpr(item)))
                return false;
            out.insert(out.end(), item.begin(), item.end());
            if (!Accept(TK_COMMA))
                break;
        }
    }
    if (!Accept(TK_INIT_CLOSE)) {
        Error("Syntax....");
        return false;
    }
    out.push_back(uint16_t(TK_INIT_CLOSE));
    return true;
}

bool CVdiCompiler::Chain(Code& out, Operand operand, std::initializer_list<int> ops)
{
    // Operators of one level group from the left: a - b + c is (a - b) + c.
    for (;;) {
        // Tests the current token against this level's operators; when it is none of them, the
        // level is complete.
        int op = 0;
        for (int o : ops)
            if (m_tok.nId == o)
                op = o;
        if (!op)
            return true;
        Advance();
        Code right;
        if (!(this->*operand)(right))
            return false;
        // Folding into out keeps left grouping. a - b + c becomes PLUS (MINUS a b) c, so with a=5,
        // b=3, c=1 the result is 3.
        Binary(out, uint16_t(op), out, right);
    }
}

bool CVdiCompiler::LegacyLevel(Code& out, int level)
{
    // Levels from the loosest: 1 logical (with .NOT. in front of the rest of the level), 2 relations, 3 + -,
    // 4 *, 5 /, 6 ** with a primary on either side. Each operator takes the whole rest of its level on its right.
    NestGuard guard(m_nChain);
    // m_nChain counts the recursion of the legacy levels, which is deeper than Primary's and so
    // gets its own higher limit.
    if (TooDeep(m_nChain, 2000))
        return false;
    if (level == 6) {
        if (!Primary(out))
            return false;
        if (!Accept(TK_POW))
            return true;
        Code right;
        if (!Primary(right))
            return false;
        Binary(out, TK_POW, out, right);
        return true;
    }
    // .NOT. takes everything after it on the logical level, other logical operators included.
    if (level == 1 && Accept(TK_NOT)) {
        Code rest;
        if (!LegacyLevel(rest, 1))
            return false;
        out = {uint16_t(TK_NOT)};
        out.insert(out.end(), rest.begin(), rest.end());
        return true;
    }
    if (!LegacyLevel(out, level + 1))
        return false;
    const int id = m_tok.nId;
    const bool match = level == 1   ? (id >= TK_AND && id <= TK_NEQV)
                       : level == 2 ? (id >= TK_EQ && id <= TK_NE)
                       : level == 3 ? (id == TK_PLUS || id == TK_MINUS)
                       : level == 4 ? id == TK_MUL
                                    : id == TK_DIV;
    if (!match)
        return true;
    Advance();
    Code right;
    // Recursing on the same level groups to the right. a - b + c is a - (b + c), so with a=5, b=3,
    // c=1 it gives 1, not 3.
    if (!LegacyLevel(right, level))
        return false;
    Binary(out, uint16_t(id), out, right);
    return true;
}

bool CVdiCompiler::EqvExpr(Code& out)
{
    // Each function below handles one precedence level, from the loosest here down to PowExpr.
    // Each level asks the next tighter one for its operands.
    return OrExpr(out) && Chain(out, &CVdiCompiler::OrExpr, {TK_EQV, TK_NEQV});
}

bool CVdiCompiler::OrExpr(Code& out)
{
    return AndExpr(out) && Chain(out, &CVdiCompiler::AndExpr, {TK_OR});
}

bool CVdiCompiler::AndExpr(Code& out)
{
    return NotExpr(out) && Chain(out, &CVdiCompiler::NotExpr, {TK_AND});
}

bool CVdiCompiler::NotExpr(Code& out)
{
    int nots = 0;
    // Repeated .NOT. turns into that many TK_NOT words in front of the relation. .NOT..NOT.X gives
    // two TK_NOT words, then X.
    while (Accept(TK_NOT))
        ++nots;
    if (!RelExpr(out))
        return false;
    out.insert(out.begin(), std::size_t(nots), uint16_t(TK_NOT));
    return true;
}

bool CVdiCompiler::RelExpr(Code& out)
{
    if (!AddExpr(out))
        return false;
    // Only one comparison is taken, so a chain such as A .LT. B .LT. C stops before the second
    // .LT. and is reported by the caller.
    if (m_tok.nId >= TK_EQ && m_tok.nId <= TK_NE) {
        uint16_t op = uint16_t(m_tok.nId);
        Advance();
        Code right;
        if (!AddExpr(right))
            return false;
        Binary(out, op, out, right);
    }
    return true;
}

bool CVdiCompiler::AddExpr(Code& out)
{
    // A leading sign applies to the first term: -A*B is -(A*B), -A**2 is -(A**2).
    int sign = 0;
    if (m_tok.nId == TK_MINUS || m_tok.nId == TK_PLUS) {
        sign = m_tok.nId;
        Advance();
    }
    if (!MulExpr(out))
        return false;
    if (sign == TK_MINUS) {
        // A leading minus is stored as 0 minus the operand. -A**2 becomes MINUS (0) (POW A 2),
        // which is -9 when A is 3.
        Code zero{uint16_t(TK_INTCONST), 0, 0};
        Binary(out, TK_MINUS, zero, out);
    }
    return Chain(out, &CVdiCompiler::MulExpr, {TK_PLUS, TK_MINUS});
}

bool CVdiCompiler::MulExpr(Code& out)
{
    return PowExpr(out) && Chain(out, &CVdiCompiler::PowExpr, {TK_MUL, TK_DIV});
}

bool CVdiCompiler::PowExpr(Code& out)
{
    if (!Primary(out))
        return false;
    if (m_tok.nId == TK_POW) {
        Advance();
        Code right;
        // Right grouping: A**B**C is A**(B**C); a sign may follow the operator (A**-2).
        if (m_tok.nId == TK_MINUS) {
            Advance();
            Code operand;
            if (!PowExpr(operand))
                return false;
            // A**-2 becomes POW A (MINUS 0 (2)). The recursion also groups a following power to
            // the right.
            Binary(right, TK_MINUS, Code{uint16_t(TK_INTCONST), 0, 0}, operand);
        } else if (!PowExpr(right)) {
            return false;
        }
        Binary(out, TK_POW, out, right);
    }
    return true;
}

bool CVdiCompiler::ArgList(Code& out)
{
    if (!Accept(TK_LPAREN)) {
        Error("Missing '('...");
        return false;
    }
    // An argument list is laid out as TK_LPAREN, each argument's code, and TK_RPAREN. The
    // arguments follow each other without separators.
    out.push_back(uint16_t(TK_LPAREN));
    if (!Accept(TK_RPAREN)) {
        for (;;) {
            Code arg;
            if (!Expr(arg))
                return false;
            out.insert(out.end(), arg.begin(), arg.end());
            if (Accept(TK_COMMA))
                continue;
            if (!Accept(TK_RPAREN)) {
                Error("missing ')'");
                return false;
            }
            break;
        }
    }
    out.push_back(uint16_t(TK_RPAREN));
    return true;
}

bool CVdiCompiler::Primary(Code& out)
{
    // Nesting is bounded so that a damaged or hostile text cannot exhaust the stack.
    NestGuard guard(m_nDepth);
    if (TooDeep(m_nDepth, 200))
        return false;
    out.clear();
    const int id = m_tok.nId;
    switch (id) {
    case TK_INTCONST:
        if (m_tok.bBadNumber) {
            Error("Integer constant too large");
            return false;
        }
        out.push_back(uint16_t(TK_INTCONST));
        PushInt32(out, uint32_t(m_tok.nInt));
        Advance();
        return true;
    case TK_REALCONST: {
        uint32_t bits;
        // The four bytes of the token's real value are stored as two words, low half first, like
        // integer constants.
        std::memcpy(&bits, &m_tok.fReal, sizeof bits);
        out.push_back(uint16_t(TK_REALCONST));
        PushInt32(out, bits);
        Advance();
        return true;
    }
    case TK_STRING: {
        std::u16string s = m_tok.strText;
        Advance();
        return AppendText(out, VDIW_STRING, s);
    }
    case TK_TRUE:
    case TK_FALSE:
    case TK_PI:
        out.push_back(uint16_t(id));
        Advance();
        return true;
    case TK_LPAREN: {
        Advance();
        if (!Expr(out))
            return false;
        if (!Accept(TK_RPAREN)) {
            Error("missing ')'");
            return false;
        }
        return true;
    }
    case TK_MINUS:
    case TK_PLUS: {
        // A sign after an operator (A * -B): it takes the power that follows, as a leading sign does.
        Advance();
        Code operand;
        // In legacy mode the sign takes only the next primary; otherwise it takes a whole power,
        // so A * -B**2 is A * -(B**2).
        if (!(m_bLegacy ? Primary(operand) : PowExpr(operand)))
            return false;
        if (id == TK_PLUS)
            out = operand;
        else
            Binary(out, TK_MINUS, Code{uint16_t(TK_INTCONST), 0, 0}, operand);
        return true;
    }
    case TK_SIN:
    case TK_COS:
    case TK_TAN:
    case TK_SQRT:
    case TK_LOG10:
    case TK_LOG: {
        Advance();
        Code operand;
        // The built-in functions take a single primary, so SIN X**2 is (SIN X)**2.
        if (!Primary(operand))
            return false;
        out.push_back(uint16_t(id));
        out.insert(out.end(), operand.begin(), operand.end());
        return true;
    }
    case TK_IDENT:
        return NameOperand(out);
    case TK_NONE:
        Error("Unknown character...");
        return false;
    default:
        // The tokens from TK_VDICWERT to TK_VDIRSTRING, plus MIN and MAX, are built-ins followed
        // by a parenthesised argument list.
        if ((id >= TK_VDICWERT && id <= TK_VDIRSTRING) || id == TK_MIN || id == TK_MAX) {
            Advance();
            out.push_back(uint16_t(id));
            return ArgList(out);
        }
        Error("Syntax....");
        return false;
    }
}

bool CVdiCompiler::NameOperand(Code& out)
{
    CString name = ToCString(m_tok.strText);
    // The raw UTF-16 name is kept for the call word, because AppendText stores characters.
    std::u16string raw = m_tok.strText;
    Advance();
    CVdiVar* v = m_pFunc->FindVar(name);
    // The function's own name is its result variable unless it is called with arguments.
    if (v && (v->IsArray() || m_tok.nId != TK_LPAREN)) {
        // A scalar, or an array named without an index, gives one VAR word. An array followed by
        // '(' is an element, laid out as ELEM with the number and then the index code.
        if (!v->IsArray() || m_tok.nId != TK_LPAREN) {
            out.push_back(uint16_t(VDIW_VAR | v->m_nNumber));
            return true;
        }
        Advance();
        Code index;
        if (!Expr(index))
            return false;
        if (!Accept(TK_RPAREN)) {
            Error("missing ')'");
            return false;
        }
        out.push_back(uint16_t(VDIW_ELEM | v->m_nNumber));
        out.insert(out.end(), index.begin(), index.end());
        return true;
    }
    // A call needs a function already in the list, from the interface or from a body compiled
    // before. A function defined later in the texts and not declared in the interface is unknown
    // here.
    if (!m_pList->Find(name) || m_tok.nId != TK_LPAREN) {
        if (m_pList->Find(name))
            Error("Missing '('...");
        else
            ErrorFmt("Unknown identifier: %s", name);
        return false;
    }
    // A call is laid out as the name word with its length, then the name's characters, then the
    // argument list.
    if (!AppendText(out, VDIW_CALL, raw))
        return false;
    return ArgList(out);
}

std::unique_ptr<CvdiFunctionList> VdiCompileTexts(const std::u16string& interfaceText,
                                                  const std::vector<std::u16string>& functionTexts)
{
    // The error list is cleared first, so the flag below reflects only these texts.
    CVdiErrors::Instance().Clear();
    auto list = std::make_unique<CvdiFunctionList>();
    CVdiCompiler compiler;
    // The interface comes first, so function names and parameter types are known when the bodies
    // refer to them.
    compiler.CompileInterface(*list, interfaceText);
    for (const std::u16string& text : functionTexts)
        compiler.CompileFunctions(*list, text);
    // When any error was reported, the whole list is discarded and the messages stay in the error
    // list.
    if (VdiErrorFlag())
        return nullptr;
    return list;
}
