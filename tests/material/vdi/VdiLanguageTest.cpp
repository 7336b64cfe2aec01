// The function language: tokens, grammar and messages of the compiler, the word code, and what the interpreter
// computes from it (types, precedence, arrays, calls by reference, limits).
#include <gtest/gtest.h>
#include <functional>
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterpreter.h"
#include "win32/PromptService.h"

namespace {

// Turns the tests' UTF-8 literals into the UTF-16 text that the lexer and the compiler take.
std::u16string U(const char* s)
{
    return AfxUtf8ToUtf16(s);
}
// Gives CString results back as UTF-8, so that gtest can compare them with narrow literals and
// print them on failure.
std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}

// Collects the token ids up to TK_EOF, which is itself left out; skipNumbers is the lexer's mode
// for interface texts, where a line may start with its number and ';'.
std::vector<int> Tokens(const char* text, bool skipNumbers = false)
{
    CVdiLexer lex(U(text), skipNumbers);
    std::vector<int> ids;
    for (CVdiToken t = lex.Next(); t.nId != TK_EOF; t = lex.Next())
        ids.push_back(t.nId);
    return ids;
}

// Compiles one function text (and an optional interface text); the list or null, with the first message.
std::unique_ptr<CvdiFunctionList> Compile(const std::string& text, const std::string& iface = std::string())
{
    // The interface text goes first and the function text is the only entry of the list; a null
    // result means the compile failed and the reason is in the shared messages.
    return VdiCompileTexts(U(iface.c_str()), {U(text.c_str())});
}

std::string FirstMessage()
{
    // Reads the front of the shared error instance's messages, which the tests use as the message
    // of the compile or run just made; it is empty when there is none.
    const auto& m = CVdiErrors::Instance().Messages();
    return m.empty() ? std::string() : S(m.front().strText);
}

// Runs the function NAME of the list; the result as text, or "error: <first message>".
std::string RunText(CvdiFunctionList& list, const char* name, CVdiInterpreter* interp = nullptr,
                    const VdiSelection& sel = VdiSelection())
{
    // A local interpreter serves when the caller passes none; callers pass their own to keep a
    // step budget or a debug output, or to use one interpreter for several runs.
    CVdiInterpreter local;
    CVdiInterpreter& in = interp ? *interp : local;
    // The tests look up "f" for F, "F" for f and "BUMP" for Bump, so Find matches names whatever
    // their case.
    CvdiFunction* f = list.Find(CString(name));
    if (!f)
        return "no function";
    // A failed run is turned into "error: " plus the first message, so that a case can expect the
    // error and a result in the same column.
    if (!in.Run(f, sel))
        return "error: " + FirstMessage();
    // The result variable's value is printed as the interpreter formats it, for example ".TRUE.",
    // "0.5" or a string in quotes such as "'AB'".
    return S(f->m_pResult->Value().ToString());
}

// A function of the given type whose result is one expression, after some declarations and statements.
std::string Evaluate(const std::string& type, const std::string& body, const std::string& expr)
{
    // For INTEGER, an empty body and "7 / 2", this gives "INTEGER FUNCTION T()\n\nT = 7 / 2\nEND
    // FUNCTION T\n"; an empty body leaves one blank line, and T is also the result variable.
    std::string text = type + " FUNCTION T()\n" + body + "\nT = " + expr + "\nEND FUNCTION T\n";
    auto list = Compile(text);
    if (!list)
        return "compile: " + FirstMessage();
    return RunText(*list, "T");
}

} // namespace

TEST(VdiLexer, TokensOfTheLanguage)
{
    struct Case
    {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"Integer x, Y(3)", {TK_INTEGER, TK_IDENT, TK_COMMA, TK_IDENT, TK_LPAREN, TK_INTCONST, TK_RPAREN}},
        {"double precision D", {TK_DOUBLE, TK_PRECISION, TK_IDENT}},
        {"a.and..Not.b .OR. c .eqv. d .NEQV. .true. .False.",
         {TK_IDENT, TK_AND, TK_NOT, TK_IDENT, TK_OR, TK_IDENT, TK_EQV, TK_IDENT, TK_NEQV, TK_TRUE, TK_FALSE}},
        {"== >= > <= < /= = ** * / + -",
         {TK_EQ, TK_GE, TK_GT, TK_LE, TK_LT, TK_NE, TK_ASSIGN, TK_POW, TK_MUL, TK_DIV, TK_PLUS, TK_MINUS}},
        {"v(1:2) = (/ 1, 2 /)",
         {TK_IDENT, TK_LPAREN, TK_INTCONST, TK_COLON, TK_INTCONST, TK_RPAREN, TK_ASSIGN, TK_INIT_OPEN, TK_INTCONST,
          TK_COMMA, TK_INTCONST, TK_INIT_CLOSE}},
        {"1.5 1E-3 2.5e+2 .5 42", {TK_REALCONST, TK_REALCONST, TK_REALCONST, TK_REALCONST, TK_INTCONST}},
        {"x ! comment\r\n\r\n\ny ; also a comment", {TK_IDENT, TK_EOL, TK_IDENT}},
        {"'It''s'", {TK_STRING, TK_STRING}}, // no escape for the apostrophe: two strings
        {"vdicwert VdiIWert VDISTRING zan_debug log10 log pi",
         {TK_VDICWERT, TK_VDIIWERT, TK_VDISTRING, TK_ZAN_DEBUG, TK_LOG10, TK_LOG, TK_PI}},
        {"x # y", {TK_IDENT, TK_NONE, TK_IDENT}},
        {"ELSEIF EndIf enddo END DO", {TK_ELSEIF, TK_ENDIF, TK_ENDDO, TK_END, TK_DO}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.ids) << c.text;
    // Interface texts: a line may begin with its number and ';'.
    EXPECT_EQ(Tokens("1;INTEGER A\r\n2; REAL B", true),
              (std::vector<int>{TK_INTEGER, TK_IDENT, TK_EOL, TK_REAL, TK_IDENT}));
}

TEST(VdiLexer, ValuesLinesAndStrings)
{
    CVdiLexer lex(U("  x = 'abc\n\r\n 1.25E+1 2147483648"));
    // Identifiers come back in upper case, so "x" reads as "X"; the next call only skips the '='.
    EXPECT_EQ(lex.Next().strText, U("X"));
    lex.Next();
    CVdiToken s = lex.Next();
    EXPECT_EQ(s.nId, TK_STRING);
    EXPECT_EQ(s.strText, U("abc")); // a string ends at a control character
    EXPECT_EQ(lex.Next().nId, TK_EOL);
    CVdiToken r = lex.Next();
    EXPECT_EQ(r.nLine, 3);
    EXPECT_FLOAT_EQ(r.fReal, 12.5f);
    CVdiToken big = lex.Next();
    EXPECT_EQ(big.nId, TK_INTCONST);
    // 2147483648 is one more than the largest 32-bit signed int, so it stays an integer token but
    // is marked as a bad number.
    EXPECT_TRUE(big.bBadNumber);
}

TEST(VdiCompiler, WordCodeOfStatements)
{
    auto list = Compile("INTEGER FUNCTION F(N)\nINTEGER N\nIF (N > 0) F = 10 - 3 - 2\nEND FUNCTION F\n");
    ASSERT_TRUE(list) << FirstMessage();
    CvdiFunction* f = list->Find(CString("f"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->m_params.size(), 1u);
    // Variables appear in the code as their numbers combined with a flag: VDIW_VAR when one is
    // read and VDIW_ASSIGN when one is the target of an assignment.
    const int n = f->m_params[0]->m_nNumber, res = f->m_pResult->m_nNumber;
    std::vector<uint16_t> want;
    // Each source line is embedded in the code as TK_LINE, the line number, the text length and
    // then the text's UTF-16 units, so the expected code has to repeat every line's text exactly.
    auto marker = [&](int line, const char* text) {
        std::u16string t = U(text);
        want.push_back(TK_LINE);
        want.push_back(uint16_t(line));
        want.push_back(uint16_t(t.size()));
        want.insert(want.end(), t.begin(), t.end());
    };
    // An integer constant takes three words here: the token, the value and a zero.
    auto constant = [&](int v) { want.insert(want.end(), {uint16_t(TK_INTCONST), uint16_t(v), 0}); };
    marker(1, "INTEGER FUNCTION F(N)");
    marker(2, "INTEGER N");
    marker(3, "IF (N > 0) F = 10 - 3 - 2");
    // The word after TK_IF is its jump target; it is written as 0 here and filled in at the end of
    // the statement. The condition follows in prefix order: TK_GT, then N, then the constant 0.
    const std::size_t ifPos = want.size();
    want.insert(want.end(), {uint16_t(TK_IF), 0, uint16_t(TK_GT), uint16_t(VDIW_VAR | n)});
    constant(0);
    // Left grouping: (10 - 3) - 2.
    want.insert(want.end(), {uint16_t(VDIW_ASSIGN | res), uint16_t(TK_MINUS), uint16_t(TK_MINUS)});
    constant(10);
    constant(3);
    constant(2);
    // The target is the index just past the assignment, where the next line marker starts, so a
    // false condition skips exactly the assignment.
    want[ifPos + 1] = uint16_t(want.size());
    marker(4, "END FUNCTION F");
    want.push_back(TK_END);
    EXPECT_EQ(f->m_code, want);
}

TEST(VdiCompiler, LoopsAndBlocksJumpToTheirTargets)
{
    auto list = Compile("integer function f()\ninteger i\ndo while (i < 3)\ni = i + 1\nenddo\nend function f\n");
    ASSERT_TRUE(list);
    const auto& code = list->Find(CString("F"))->m_code;
    // Find the loop's test, its jump back, and check both targets.
    std::size_t test = 0;
    // Only line markers come before the loop's test, so stepping over each marker by 3 plus its
    // text length, and over anything else by one word, lands on the first TK_IF.
    while (code[test] != TK_IF)
        test += code[test] == TK_LINE ? 3 + code[test + 2] : 1;
    // A false test jumps to just behind the loop. The two words before that target have to be
    // TK_JUMP and the test's own position, which shows the loop body ends by jumping back to its
    // condition. The ASSERT keeps behind - 2 from wrapping below zero.
    const uint16_t behind = code[test + 1];
    ASSERT_GE(behind, 2);
    EXPECT_EQ(code[behind - 2], TK_JUMP);
    EXPECT_EQ(code[behind - 1], test);
}

TEST(VdiCompiler, Messages)
{
    struct Case
    {
        const char* text;
        const char* message;
        int line;
    } cases[] = {
        {"  1 = 2\n", "Unknown character...", 1},
        {"DOUBLE X FUNCTION F()\nEND FUNCTION F\n", "Missing <PRECISION>...", 1},
        {"INTEGER F()\nEND FUNCTION F\n", "Missing <FUNCTION>...", 1},
        {"INTEGER FUNCTION F()\nF = Q + 1\nEND FUNCTION F\n", "Unknown identifier: Q", 2},
        {"INTEGER FUNCTION F()\nQ = 1\nEND FUNCTION F\n", "Unknown Symbol Q", 2},
        {"INTEGER FUNCTION F()\nINTEGER A\nREAL A\nEND FUNCTION F\n",
         "Variable 'A' declared allready with different type", 3},
        {"INTEGER FUNCTION F()\nINTEGER A\nINTEGER A\nEND FUNCTION F\n", "Variable 'A' declared allready", 3},
        {"INTEGER FUNCTION F()\nEND FUNCTION G\n", "<END FUNCTION> another name of Function...", 2},
        {"INTEGER FUNCTION F()\nEND\n", "missing <FUNCTION>", 2},
        {"INTEGER FUNCTION F()\nENDIF\nEND FUNCTION F\n", "ENDIF without IF", 2},
        {"INTEGER FUNCTION F()\nELSE\nEND FUNCTION F\n", "ELSE without IF", 2},
        {"INTEGER FUNCTION F()\nELSEIF (1) THEN\nEND FUNCTION F\n", "ELSEIF without IF", 2},
        {"INTEGER FUNCTION F()\nENDDO\nEND FUNCTION F\n", "ENDDO without DO WITH", 2},
        {"INTEGER FUNCTION F()\nDO (1)\nEND FUNCTION F\n", "DO... WHILE is missing", 2},
        {"INTEGER FUNCTION F()\nIF 1 THEN\nENDIF\nEND FUNCTION F\n", "Missing '('...", 2},
        {"INTEGER FUNCTION F()\nIF (1 THEN\nENDIF\nEND FUNCTION F\n", "missing ')'...", 2},
        {"INTEGER FUNCTION F()\nDO WHILE (1)\nEND FUNCTION F\n", "DO WHILE ... missing ENDDO", 2},
        {"INTEGER FUNCTION F()\n\nIF (1) THEN\nEND FUNCTION F\n", "IF in Zeile:3, missing ENDIF...", 3},
        {"INTEGER FUNCTION F()\nINTEGER A(3)\nA(1 = 2\nEND FUNCTION F\n", "Missing ')'...", 3},
        {"INTEGER FUNCTION F()\nF = 1 +\nEND FUNCTION F\n", "Syntax....", 2},
        {"INTEGER FUNCTION F()\nF = 3000000000\nEND FUNCTION F\n", "Integer constant too large", 2},
        {"INTEGER FUNCTION F()\nF = 1\n", "missing <FUNCTION>", 3},
    };
    // Each text has to fail. Its first message and that message's line are compared: a missing
    // ENDIF reports the line of its IF (3, blank line counted), and a text with no END FUNCTION
    // reports the line after the last one.
    for (const Case& c : cases) {
        EXPECT_FALSE(Compile(c.text)) << c.text;
        ASSERT_FALSE(CVdiErrors::Instance().Messages().empty()) << c.text;
        EXPECT_EQ(FirstMessage(), c.message) << c.text;
        EXPECT_EQ(CVdiErrors::Instance().Messages().front().nLine, c.line) << c.text;
    }
    // Interface texts.
    struct IfaceCase
    {
        const char* text;
        const char* message;
    } ifaces[] = {
        {"INTEGER A(X)\n", "missing dimension"},
        {"INTEGER A(3\n", "missing ')'"},
        {"A, B\n", "Missing data type..."},
        {"INTEGER ,\n", "Missing symbol name..."},
    };
    // Interface texts are checked with an empty function text, so any message can only come from
    // the declarations.
    for (const IfaceCase& c : ifaces) {
        EXPECT_FALSE(Compile("", c.text)) << c.text;
        EXPECT_EQ(FirstMessage(), c.message) << c.text;
    }
}

TEST(VdiCompiler, DuplicateFunctionIsShownAndSkipped)
{
    // The scripted prompt answers the duplicate question with IDOK. F and f count as the same
    // name, the second function is skipped, and running F gives the first one's result, 1.
    CPromptScript script;
    script.Answer(IDOK, CString("Funktion<F> ist doppelt?"));
    auto list = VdiCompileTexts(
        u"", {U("INTEGER FUNCTION F()\nF = 1\nEND FUNCTION F\n"), U("integer function f()\nf = 2\nend function f\n")});
    ASSERT_TRUE(list);
    EXPECT_EQ(RunText(*list, "F"), "1");
}

TEST(VdiCompiler, FullBufferAndTooManyVariablesAreReported)
{
    // A function whose code does not fit in 64 KiB: nothing is dropped silently.
    std::string big = "INTEGER FUNCTION F()\nINTEGER I\n";
    // Each of the 3000 lines adds a line marker with its 17 characters of text plus its expression
    // code, which together overflow the buffer; the test expects the message rather than shortened
    // code.
    for (int i = 0; i < 3000; ++i)
        big += "I = I + 1 + 2 + 3\n";
    big += "END FUNCTION F\n";
    EXPECT_FALSE(Compile(big));
    EXPECT_EQ(FirstMessage(), "Function too large: code buffer full");

    // Declarations of many names per line, so that the variables run out before the code buffer does.
    auto declarations = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i % 100 == 0 ? "\nINTEGER V" : ", V") + std::to_string(i);
        return text + "\n";
    };
    // In the word-code test above, a declaration adds only its line marker, so 4200 names run out
    // of variables well before the code buffer is full.
    std::string many = "INTEGER FUNCTION F()" + declarations(4200) + "END FUNCTION F\n";
    EXPECT_FALSE(Compile(many));
    EXPECT_EQ(FirstMessage(), "Function too large: too many variables");

    // Numbers are per function: two functions of 3000 variables each compile.
    std::string two;
    // Two functions of 3000 variables each compile, so the variable limit is counted per function
    // and lies between 3000 and 4200 names.
    for (const char* name : {"A", "B"}) {
        two += std::string("INTEGER FUNCTION ") + name + "()" + declarations(3000);
        two += std::string("END FUNCTION ") + name + "\n";
    }
    EXPECT_TRUE(Compile(two)) << FirstMessage();

    // Nesting that would exhaust the stack is refused.
    std::string deep =
        "INTEGER FUNCTION F()\nF = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\nEND FUNCTION F\n";
    EXPECT_FALSE(Compile(deep));
    EXPECT_EQ(FirstMessage(), "Expression nested too deeply");
    EXPECT_EQ(Evaluate("LOGICAL", "", ".NOT. .NOT. .NOT. .TRUE."), ".FALSE.");

    // The constant's 5000 characters are refused even though the variable is declared with length
    // 5000.
    std::string longString =
        "INTEGER FUNCTION F()\nCHARACTER (5000) C\nC = '" + std::string(5000, 'x') + "'\nEND FUNCTION F\n";
    EXPECT_FALSE(Compile(longString));
    EXPECT_EQ(FirstMessage(), "String too long");
}

TEST(VdiInterpreter, ExpressionsTypesAndPrecedence)
{
    struct Case
    {
        const char* type;
        const char* body;
        const char* expr;
        const char* result;
    } cases[] = {
        // Left grouping within a level, * and / of equal rank, integer division.
        {"INTEGER", "", "10 - 3 - 2", "5"},
        {"INTEGER", "INTEGER A, B, C\nA = 7\nB = 3\nC = 2", "A * B / C", "10"},
        {"INTEGER", "", "7 / 2", "3"},
        {"INTEGER", "", "1 / 2", "0"},
        {"INTEGER", "", "-7 / 2", "-3"},
        {"REAL", "", "1.0 / 2", "0.5"},
        {"INTEGER", "", "100 / 10 / 5", "2"},
        // ** binds tighter than unary minus and groups to the right.
        {"REAL", "", "-2 ** 2", "-4"},
        {"REAL", "", "2 ** 3 ** 2", "512"},
        {"REAL", "", "2 ** -1", "0.5"},
        {"INTEGER", "", "2 * 3", "6"},
        {"INTEGER", "", "-2 * 3", "-6"},
        {"REAL", "", "100000 * 100000", "1e+10"},
        {"INTEGER", "", "2 + 3 * 4", "14"},
        {"INTEGER", "", "(2 + 3) * 4", "20"},
        {"INTEGER", "", "5 * -2", "-10"},
        {"DOUBLE PRECISION", "DOUBLE PRECISION D\nD = 1", "D / 3", "0.333333333333333"},
        {"REAL", "", "MIN(1, 2)", "1"},
        {"REAL", "", "MAX(1, 2.5, -3)", "2.5"},
        {"REAL", "", "SIN(0) * 2 + COS(0)", "1"},
        {"REAL", "", "SQRT(16.0) + LOG10(100) + LOG(1)", "6"},
        {"INTEGER", "", "PI * 1000", "3141"},
        // Logical operators: .NOT. before .AND. before .OR. before .EQV./.NEQV.
        {"LOGICAL", "", ".TRUE. .OR. .TRUE. .AND. .FALSE.", ".TRUE."},
        {"LOGICAL", "", ".NOT. .FALSE. .AND. .FALSE.", ".FALSE."},
        {"LOGICAL", "", ".FALSE. .AND. .NOT. .FALSE.", ".FALSE."},
        {"LOGICAL", "", ".TRUE. .EQV. .FALSE. .OR. .TRUE.", ".TRUE."},
        {"LOGICAL", "", ".TRUE. .NEQV. .TRUE. .AND. .FALSE.", ".TRUE."},
        {"LOGICAL", "", "1 + 1 == 2 .AND. 3 > 2", ".TRUE."},
        {"LOGICAL", "", "'ABC' == 'ABC'", ".TRUE."},
        {"LOGICAL", "", "'ABC' == 'abc'", ".FALSE."},
        {"LOGICAL", "", "'AB' < 'ABC'", ".TRUE."},
        {"LOGICAL", "", "2 >= 2.0", ".TRUE."},
        {"LOGICAL", "", "1 /= 1", ".FALSE."},
        {"LOGICAL", "", "'A' == 1", "error: Different data types"},
        {"INTEGER", "", "1 / 0", "error: Division by zero"},
        {"INTEGER", "", "'A' + 1", "error: Different data types"},
        {"LOGICAL", "", "'A' .AND. .TRUE.", "error: Bad argument"},
        // Assignment converts numbers; a fraction is cut toward zero.
        {"INTEGER", "", "-7.9", "-7"},
        {"REAL", "", "3", "3"},
        {"DOUBLE PRECISION", "", "1.5", "1.5"},
        {"LOGICAL", "", "1", "error: Different data types"},
        {"CHARACTER (3)", "", "'ABCDEF'", "'ABCDEF'"},
    };
    // The cases as traced: "-7 / 2" gives -3 and "-7.9" assigned to INTEGER gives -7, so fractions
    // are cut toward zero; "PI * 1000" becomes 3141 in an INTEGER; "2 ** 3 ** 2" is 2 ** 9 = 512.
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.type, c.body, c.expr), c.result) << c.type << " " << c.expr;
}

TEST(VdiInterpreter, ArraysAndTheirErrors)
{
    struct Case
    {
        const char* body;
        const char* expr;
        const char* result;
    } cases[] = {
        {"INTEGER A(3)\nA(1:3) = (/ 4, 5, 6 /)", "A(1) + A(2) * A(3)", "34"},
        {"INTEGER A(0:2)\nA(0:2) = (/ 1, 2, 3 /)", "A(0) * 100 + A(2)", "103"},
        {"REAL R(2)\nR(1:2) = (/ 1, 2.5 /)", "(R(1) + R(2)) * 2", "7"},
        {"INTEGER A(3)\nINTEGER N\nN = 3", "A(N + 1)", "error: Index to big"},
        {"INTEGER A(3)", "A(1.0)", "error: INTEGER value missing as index"},
        {"INTEGER A(3)\nA(1.0) = 2", "1", "error: INTEGER Vaue missing"},
        {"INTEGER A(3)\nA(0) = 2", "1", "error: Index to big"},
        {"INTEGER A(3)\nA(1:4) = (/ 1, 2, 3, 4 /)", "1", "error: Index #2 to big"},
        {"INTEGER A(3)\nA(0:2) = (/ 1, 2, 3 /)", "1", "error: Index #1 to big"},
        {"INTEGER A(3)\nA(1:3) = (/ 1, 2 /)", "1", "error: Init. list to short"},
        {"INTEGER A(3)\nA(1:2) = (/ 1, 2, 3 /)", "1", "error: Init. list to long"},
        {"INTEGER A(3)\nA(1:2) = 5", "1", "error: Init. list missing"},
        {"INTEGER A(3)\nA(1) = 'X'", "1", "error: Different data types"},
    };
    // A run stops at its first error, so errors in the body show even when the expression itself
    // is only "1". For example A(1:3) = (/ 4, 5, 6 /) makes A(1) + A(2) * A(3) = 4 + 30 = 34, and
    // A(0:2) declares indexes 0 to 2, giving 1 * 100 + 3 = 103.
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate("INTEGER", c.body, c.expr), c.result) << c.body << " / " << c.expr;
}

TEST(VdiInterpreter, CharacterElementsDropBackslashes)
{
    // Assigning to an array element drops the backslash, while the same text assigned to a scalar
    // keeps it.
    EXPECT_EQ(Evaluate("CHARACTER (10)", "CHARACTER (10) S(2)\nS(1) = 'A\\B'", "S(1)"), "'AB'");
    EXPECT_EQ(Evaluate("CHARACTER (10)", "CHARACTER (10) S\nS = 'A\\B'", "S"), "'A\\B'");
    // An element takes at most its length; a scalar grows.
    EXPECT_EQ(Evaluate("CHARACTER (10)", "CHARACTER (2) S(2)\nS(2) = 'XYZ'", "S(2)"), "'XY'");
    EXPECT_EQ(Evaluate("CHARACTER (10)", "CHARACTER (2) S\nS = 'XYZ'", "S"), "'XYZ'");
}

TEST(VdiInterpreter, ControlFlow)
{
    const char* text = "INTEGER FUNCTION Branch(N)\n"
                       "INTEGER N\n"
                       "IF (N > 0) THEN\n"
                       "  Branch = 1\n"
                       "ELSEIF (N == 0) THEN\n"
                       "  Branch = 0\n"
                       "ELSE IF (N == -1) THEN\n"
                       "  Branch = -1\n"
                       "ELSE\n"
                       "  Branch = -2\n"
                       "END IF\n"
                       "END FUNCTION BRANCH\n"
                       "INTEGER FUNCTION Sum(N)\n"
                       "INTEGER N, I\n"
                       "I = 0\n"
                       "Do While (I < N)\n"
                       "  I = I + 1\n"
                       "  IF (MOD2(I) == 0) Sum = Sum + I\n"
                       "End Do\n"
                       "END FUNCTION Sum\n";
    const char* helper = "INTEGER FUNCTION Mod2(K)\nINTEGER K\nMod2 = K - K / 2 * 2\nEND FUNCTION MOD2\n";
    auto list = VdiCompileTexts(u"", {U(helper), U(text)});
    ASSERT_TRUE(list) << FirstMessage();
    CVdiInterpreter in;
    auto run = [&](const char* name, int n) {
        CvdiFunction* f = list->Find(CString(name));
        // No caller passes the parameter, so it is set directly in the parameter's first value
        // before each run.
        f->m_params[0]->m_values[0].nInt = n;
        return RunText(*list, name, &in);
    };
    EXPECT_EQ(run("Branch", 5), "1");
    EXPECT_EQ(run("Branch", 0), "0");
    EXPECT_EQ(run("Branch", -1), "-1");
    EXPECT_EQ(run("Branch", -7), "-2");
    EXPECT_EQ(run("Sum", 10), "30"); // 2 + 4 + 6 + 8 + 10
    // Sum is never set before its loop, and the run of Sum(0) right after Sum(10) on the same
    // interpreter gives 0, so the result starts at zero on each run.
    EXPECT_EQ(run("Sum", 0), "0");
}

TEST(VdiInterpreter, CallsByReferenceAndByValue)
{
    const char* helper = "INTEGER FUNCTION Bump(K, S)\n"
                         "INTEGER K\nCHARACTER (20) S\n"
                         "K = K + 1\nS = 'changed'\nBump = K * 10\n"
                         "END FUNCTION Bump\n";
    const char* caller = "INTEGER FUNCTION Main()\n"
                         "INTEGER A, R\nCHARACTER (20) T\n"
                         "A = 1\nT = 'orig'\n"
                         "R = Bump(A, T)\n"           // A and T are bound: both change
                         "R = R + Bump(A + 0, 'x')\n" // copies: A stays 2
                         "IF (T == 'changed') Main = R * 100 + A\n"
                         "END FUNCTION Main\n";
    auto list = VdiCompileTexts(u"", {U(helper), U(caller)});
    ASSERT_TRUE(list) << FirstMessage();
    // R = 20, then R = 20 + 30 = 50; A = 2.
    EXPECT_EQ(RunText(*list, "Main"), "5002");
    // The bindings are gone after the call: the helper's own variables are its own again.
    CvdiFunction* bump = list->Find(CString("BUMP"));
    // After the run, no parameter of Bump is still bound to a caller's variable.
    for (CVdiVar* p : bump->m_params)
        EXPECT_EQ(p->m_pBound, nullptr);
}

TEST(VdiInterpreter, CallErrors)
{
    const char* helper = "INTEGER FUNCTION Two(A, B)\nINTEGER A, B\nTwo = A + B\nEND FUNCTION Two\n";
    struct Case
    {
        const char* call;
        const char* result;
    } cases[] = {
        {"Two(1, 2)", "3"},
        {"Two(1)", "error: Missing function parameter"},
        {"Two(1, 2, 3)", "error: Missing ')'"},
        {"Two(1, 'x')", "error: Different data types"},
    };
    // Each call compiles together with the helper, and the ASSERT requires that it compiles; the
    // wrong argument counts and types are reported only when T runs.
    for (const Case& c : cases) {
        std::string text = std::string("INTEGER FUNCTION T()\nT = ") + c.call + "\nEND FUNCTION T\n";
        auto list = VdiCompileTexts(u"", {U(helper), U(text.c_str())});
        ASSERT_TRUE(list) << FirstMessage();
        EXPECT_EQ(RunText(*list, "T"), c.result) << c.call;
    }
}

TEST(VdiInterpreter, RunsAreBounded)
{
    // An endless loop ends on the step budget.
    auto loop = Compile("INTEGER FUNCTION F()\nDO WHILE (.TRUE.)\nF = F + 1\nENDDO\nEND FUNCTION F\n");
    ASSERT_TRUE(loop);
    CVdiInterpreter in;
    // The budget set on this interpreter stops the endless loop with its message; the later run on
    // the same interpreter still returns 4, so a stopped run leaves no state behind.
    in.SetStepBudget(10000);
    EXPECT_EQ(RunText(*loop, "F", &in), "error: Function runs too long: more than 10000 steps");
    // Endless recursion ends on the depth limit, in a statement call and inside an expression.
    for (const char* rhs : {"R(N)", "1 + R(N)"}) {
        std::string text = std::string("INTEGER FUNCTION R(N)\nINTEGER N\nR = ") + rhs + "\nEND FUNCTION R\n";
        // The interface text declares N and the function R, which R's own body calls; both a call
        // as a whole statement and a call inside a sum stop at the depth limit of 200.
        auto rec = Compile(text, "INTEGER N\nINTEGER FUNCTION R(N)\n");
        ASSERT_TRUE(rec) << FirstMessage();
        EXPECT_EQ(RunText(*rec, "R"), "error: Calls nested too deeply (more than 200)") << rhs;
    }
    // A run after a stopped one starts clean.
    auto ok = Compile("INTEGER FUNCTION F()\nF = 4\nEND FUNCTION F\n");
    EXPECT_EQ(RunText(*ok, "F", &in), "4");
}

TEST(VdiInterpreter, RecursionWithReferenceParameters)
{
    // A function passing its own parameter on: the binding must not loop on itself.
    auto list = Compile("INTEGER FUNCTION Down(N)\nINTEGER N\n"
                        "IF (N > 0) THEN\n N = N - 1\n Down = Down(N) + 1\nENDIF\n"
                        "END FUNCTION Down\n",
                        "INTEGER N\nINTEGER FUNCTION Down(N)\n");
    ASSERT_TRUE(list) << FirstMessage();
    // Down gets N = 5 and passes its own N on by reference at each level. Each level subtracts 1
    // and adds 1 to the result, so it ends at 0 and returns 5 without the binding pointing at
    // itself.
    list->Find(CString("DOWN"))->m_params[0]->m_values[0].nInt = 5;
    EXPECT_EQ(RunText(*list, "Down"), "5");
}

TEST(VdiInterpreter, ConditionsAndDebugOutput)
{
    struct Case
    {
        const char* cond;
        const char* result;
    } cases[] = {{"1", "1"}, {"0", "0"}, {"'X'", "0"}, {"1.5", "0"}, {".TRUE.", "1"}};
    // Only the integer 1 and .TRUE. take the branch; the string and 1.5 leave T at 0, just as the
    // integer 0 does.
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate("INTEGER", std::string("IF (") + c.cond + ") T = 1", "T"), c.result) << c.cond;

    auto list = Compile("INTEGER FUNCTION F()\nZAN_DEBUG('Wert: ###', 42)\nF = 1\nEND FUNCTION F\n");
    ASSERT_TRUE(list);
    CVdiInterpreter in;
    std::vector<std::string> lines;
    // The debug output goes to this callback. '###' is a three-character field, so 42 comes out as
    // " 42" after "Wert: ".
    in.SetDebugOutput([&](const CString& s) { lines.push_back(S(s)); });
    EXPECT_EQ(RunText(*list, "F", &in), "1");
    EXPECT_EQ(lines, std::vector<std::string>{"Wert:  42"});
}

TEST(VdiInterpreter, StringBuiltins)
{
    struct Case
    {
        const char* type;
        const char* expr;
        const char* result;
    } cases[] = {
        {"CHARACTER (80)", "VDISTRING('DN ###', 25)", "'DN  25'"},
        {"CHARACTER (80)", "VDISTRING('~###', 7)", "'007'"},
        {"CHARACTER (80)", "VDISTRING('##.##', 3.14159)", "' 3.14'"},
        {"CHARACTER (80)", "VDISTRING('###+', -12)", "' 12-'"},
        {"CHARACTER (80)", "VDISTRING('##', 2.6)", "' 3'"},
        {"CHARACTER (80)", "VDISTRING('$$$-$$', 'ABCDE', 'X')", "'ABC-X'"},
        {"CHARACTER (80)", "VDISTRING('a&b', 'MID')", "'aMIDb'"},
        {"CHARACTER (80)", "VDISTRING('\\#|#', 5)", "'#5'"},
        {"CHARACTER (80)", "VDISTRING('x$$$y')", "'xy'"},
        {"CHARACTER (80)", "VDISTRING(5)", "error: VDISTRING... Formatstring is missing"},
        {"CHARACTER (80)", "VDISTRING('##', 'a')", "error: INTEGER or REAL missing"},
        {"CHARACTER (80)", "VDICSTRING('a;bcd;ef', 1, 2, 3)", "'cd'"},
        {"CHARACTER (80)", "VDICSTRING('a;bcd;ef', 2, 0, 0)", "'ef'"},
        {"CHARACTER (80)", "VDICSTRING('a;bcd', 5, 1, 0)", "''"},
        {"INTEGER", "VDIISTRING('10;  42;x', 1, 1, 0)", "42"},
        {"REAL", "VDIRSTRING('1,5', 0, 1, 0)", "1.5"},
        {"INTEGER", "VDIINDEX('999')", "0"},
        {"INTEGER", "VDIINDEX(7)", "error: VDIINDEX: Parameter not CHAR()"},
    };
    // The formats as the cases show them: '~' pads with zeros, '##.##' rounds 3.14159 to ' 3.14',
    // '##' rounds 2.6 to ' 3', and '###+' puts the sign behind the number. '$$$' takes at most
    // three characters of a string and '&' takes the whole string.
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.type, "", c.expr), c.result) << c.expr;
}

TEST(VdiInterpreter, EarlierExpressionRulesOnRequest)
{
    struct Case
    {
        const char* type;
        const char* body;
        const char* expr;
        const char* earlier;
        const char* now;
    } cases[] = {
        {"INTEGER", "", "10 - 3 - 2", "9", "5"},
        {"INTEGER", "INTEGER A, B, C\nA = 5\nB = 3\nC = 1", "A - B + C", "1", "3"},
        {"INTEGER", "INTEGER A, B, C\nA = 7\nB = 3\nC = 2", "A * B / C", "7", "10"},
        {"REAL", "", "1 / 2", "0.5", "0"},
        {"INTEGER", "", "7 / 2", "3", "3"},
        {"REAL", "", "-2 ** 2", "4", "-4"},
        {"LOGICAL", "", ".FALSE. .AND. .FALSE. .OR. .TRUE.", ".FALSE.", ".TRUE."},
        {"LOGICAL", "", ".NOT. .FALSE. .AND. .FALSE.", ".TRUE.", ".FALSE."},
        {"REAL", "", "2 ** 3 ** 2", "compile: Syntax....", "512"},
    };
    struct Restore
    {
        // The legacy setting is global, so this destructor turns it off again even when an ASSERT
        // leaves the test early; otherwise later tests would compile with the earlier rules.
        ~Restore() { VdiSetLegacyExpressions(false); }
    } restore;
    for (const Case& c : cases) {
        VdiSetLegacyExpressions(true);
        // Traced under the earlier rules: 10 - 3 - 2 = 10 - (3 - 2) = 9, A * B / C = 7 * (3 / 2) =
        // 7 * 1 = 7, -2 ** 2 = (-2) ** 2 = 4, and 1 / 2 as REAL gives 0.5.
        EXPECT_EQ(Evaluate(c.type, c.body, c.expr), c.earlier) << c.expr;
        VdiSetLegacyExpressions(false);
        EXPECT_EQ(Evaluate(c.type, c.body, c.expr), c.now) << c.expr;
    }
    // Right grouping recurses once per operator: a very long chain is refused, not a stack overflow.
    std::string chain = "1";
    for (int i = 0; i < 3000; ++i)
        chain += " + 1";
    VdiSetLegacyExpressions(true);
    // The earlier rules recurse once per operator, so a chain of 3000 additions is refused with a
    // message; the current rules sum it to 3001.
    EXPECT_EQ(Evaluate("INTEGER", "", chain), "compile: Expression nested too deeply");
    VdiSetLegacyExpressions(false);
    EXPECT_EQ(Evaluate("INTEGER", "", chain), "3001");

    // A list keeps the rules it was compiled with, also when the setting changes before the run.
    VdiSetLegacyExpressions(true);
    // Compiled under the earlier rules, 1 / 2 still gives 0.5 after the setting is switched off,
    // so the rules are fixed into the list when it is compiled.
    auto list = Compile("REAL FUNCTION F()\nF = 1 / 2\nEND FUNCTION F\n");
    VdiSetLegacyExpressions(false);
    ASSERT_TRUE(list);
    EXPECT_EQ(RunText(*list, "F"), "0.5");
}
