// Step-wise runs for the debugger (statements run once, the line shown is the next to run, a run broken off),
// the watch rows, function 208 in debug mode, and the data and entry functions of the VDI product dialogs.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "TestHome.h"
#include "VdiDataSetFixture.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterface.h"
#include "material/vdi/VdiMmdStore.h"
#include "material/vdi/VdiStepper.h"
#include "material/vdi/VdiWindows.h"
#include "win32/WinUser.h"

namespace {

// Converts UTF-8 literals to the UTF-16 text that the compiler, lookups and watch calls take.
std::u16string U(const char* s)
{
    return AfxUtf8ToUtf16(s);
}
// Converts a CString to UTF-8 so that gtest can compare it with plain literals and print it in
// failure messages.
std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}

const char* kBump = "INTEGER FUNCTION Bump(K)\n"
                    "INTEGER K\n"
                    "K = K + 1\n"
                    "Bump = K * 10\n"
                    "END FUNCTION Bump\n";
// Traced: A = 1, Bump bumps K (bound to A) to 2 and returns 20, so R = 20 and Main = 20 + 2 = 22.
// N is never assigned before N + 1, so the expected 1 relies on locals starting at zero.
const char* kMain = "INTEGER FUNCTION Main()\n"
                    "INTEGER A, R, N\n"
                    "A = 1\n"
                    "R = Bump(A)\n"
                    "N = N + 1\n"
                    "Main = R + A\n"
                    "END FUNCTION Main\n";

// Returns -999 when the name is unknown, so a missing variable fails the comparison visibly
// instead of matching a real value.
int IntOf(CvdiFunction* f, const char* name)
{
    CVdiVar* v = f->FindVar(CString(name));
    return v ? v->Value().nInt : -999;
}

} // namespace

TEST(VdiStepper, EveryStatementRunsOnceAndTheNextLineIsShown)
{
    auto list = VdiCompileTexts(u"", {U(kBump), U(kMain)});
    ASSERT_TRUE(list) << S(CVdiErrors::Instance().FirstMessage());
    CvdiFunction* main = list->Find(u"MAIN");
    CvdiFunction* bump = list->Find(u"BUMP");
    CVdiStepper stepper(list.get(), nullptr);
    stepper.Start(main, VdiSelection());
    ASSERT_TRUE(stepper.Active());
    // (function, line that runs next) before each step, and after the last.
    struct Where
    {
        CvdiFunction* f;
        int line;
    };
    const std::vector<Where> expected = {{main, 3}, {main, 4}, {bump, 3}, {bump, 4}, {bump, 5},
                                         {main, 5}, {main, 6}, {main, 7}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(stepper.Active()) << "step " << i;
        EXPECT_EQ(stepper.CurrentFunction(), expected[i].f) << "step " << i;
        EXPECT_EQ(stepper.NextLine(), expected[i].line) << "step " << i;
        // Only the eighth step, which runs main's END, may report that nothing is left.
        const bool more = stepper.StepStatement();
        EXPECT_EQ(more, i + 1 < expected.size()) << "step " << i;
    }
    EXPECT_TRUE(stepper.Ended());
    EXPECT_FALSE(VdiErrorFlag());
    // The call ran once (A is 2, bound to K), the counter once, the result from both.
    EXPECT_EQ(IntOf(main, "A"), 2);
    EXPECT_EQ(IntOf(main, "N"), 1);
    EXPECT_EQ(main->m_pResult->Value().nInt, 22);
    EXPECT_EQ(S(stepper.LastAssignedName()), "MAIN");

    // The source view's lines are the function's text, numbered from the file.
    const auto lines = CVdiStepper::SourceOf(main);
    ASSERT_FALSE(lines.empty());
    bool seenCall = false;
    for (const auto& l : lines)
        if (l.nNumber == 4) {
            seenCall = true;
            EXPECT_EQ(S(l.strText), "R = Bump(A)");
        }
    EXPECT_TRUE(seenCall);
}

TEST(VdiStepper, LoopsStepThroughTheirLinesAndEndWithTheRightCount)
{
    auto list = VdiCompileTexts(u"", {U("INTEGER FUNCTION Loop()\n"
                                        "INTEGER I\n"
                                        "I = 0\n"
                                        "! a comment is no statement\n"
                                        "DO WHILE (I < 2)\n"
                                        "I = I + 1\n"
                                        "ENDDO\n"
                                        "Loop = I\n"
                                        "END FUNCTION Loop\n")});
    ASSERT_TRUE(list);
    CvdiFunction* loop = list->Find(u"LOOP");
    CVdiStepper stepper(list.get(), nullptr);
    stepper.Start(loop, VdiSelection());
    std::vector<int> shown;
    // The guard caps the run at 50 steps, so a stepper that never ends fails the checks below
    // instead of hanging the test.
    for (int guard = 0; stepper.Active() && guard < 50; ++guard) {
        shown.push_back(stepper.NextLine());
        stepper.StepStatement();
    }
    EXPECT_TRUE(stepper.Ended());
    EXPECT_EQ(loop->m_pResult->Value().nInt, 2);
    // Every line shown holds a statement of the function, and the body is shown once per round.
    for (int line : shown)
        EXPECT_GE(line, 3) << ::testing::PrintToString(shown);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 6), 2) << ::testing::PrintToString(shown);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 4), 0) << "the comment line is never the next to run";
    EXPECT_EQ(shown.front(), 3);
    EXPECT_EQ(shown.back(), 9) << ::testing::PrintToString(shown);
}

TEST(VdiStepper, BreakingOffARunSetsTheErrorFlagAndReleasesTheBindings)
{
    auto list = VdiCompileTexts(u"", {U(kBump), U(kMain)});
    ASSERT_TRUE(list);
    CvdiFunction* main = list->Find(u"MAIN");
    CvdiFunction* bump = list->Find(u"BUMP");
    CVdiStepper stepper(list.get(), nullptr);
    stepper.Start(main, VdiSelection());
    // The first step runs A = 1 and the second makes the call, so the stepper stops at Bump's
    // first statement while K is still bound.
    stepper.StepStatement();
    stepper.StepStatement(); // inside Bump: K is bound to A
    ASSERT_EQ(stepper.CurrentFunction(), bump);
    ASSERT_NE(bump->m_params[0]->m_pBound, nullptr);
    stepper.Abort();
    EXPECT_TRUE(VdiErrorFlag());
    EXPECT_FALSE(stepper.Active());
    // A broken-off run is neither active nor ended, which is how callers tell it apart from a
    // finished run.
    EXPECT_FALSE(stepper.Ended());
    EXPECT_EQ(bump->m_params[0]->m_pBound, nullptr);
    // A new run starts clean.
    stepper.Restart(main);
    EXPECT_FALSE(VdiErrorFlag());
    while (stepper.StepStatement()) {
    }
    EXPECT_TRUE(stepper.Ended());
    EXPECT_EQ(main->m_pResult->Value().nInt, 22);
}

TEST(VdiStepper, WatchRows)
{
    auto list = VdiCompileTexts(u"", {U("INTEGER FUNCTION W(P)\n"
                                        "INTEGER P\n"
                                        "INTEGER I, ARR(1:2)\n"
                                        "REAL R\n"
                                        "LOGICAL L\n"
                                        "CHARACTER (10) C\n"
                                        "DOUBLE PRECISION D\n"
                                        "I = 5\n"
                                        "R = 2.5\n"
                                        "L = .TRUE.\n"
                                        "C = 'abc'\n"
                                        "D = 1.25\n"
                                        "ARR(2) = 7\n"
                                        "W = P + 1\n"
                                        "END FUNCTION W\n")});
    ASSERT_TRUE(list) << S(CVdiErrors::Instance().FirstMessage());
    CvdiFunction* w = list->Find(u"W");
    // Sets P before the run starts, so W = P + 1 gives 42.
    w->m_params[0]->m_values[0].nInt = 41;
    CVdiStepper stepper(list.get(), nullptr);
    stepper.Start(w, VdiSelection());
    while (stepper.StepStatement()) {
    }
    ASSERT_TRUE(stepper.Ended());
    struct Case
    {
        const char16_t* typed;
        bool known;
        const char* shown;
        const char* value;
    } cases[] = {
        {u"I", true, "I", "5"},
        {u"   r", true, "R", "2.500000"},
        {u"L", true, "L", ".TRUE."},
        {u"c", true, "C", "abc"},
        {u"D", true, "D", "1.25"},
        {u"w", true, "W", "42"}, // the function's name stands for its result
        {u"P", true, "P", "41"},
        {u"ARR(2)", true, "ARR(2)", "7"},
        {u"arr( 1 )", true, "ARR(1)", "0"},
        {u"ARR(3)", false, "ARR(3)", ""}, // declared (1:2)
        {u"ARR(0)", false, "ARR(0)", ""},
        {u"ARR", false, "ARR", ""},
        {u"X", false, "X", ""},
        {u"", false, "", ""},
    };
    for (const Case& c : cases) {
        // Value starts as "stale", so each row also checks that an unknown name clears it instead
        // of leaving it as it was.
        CString shown, value = u"stale";
        // Typed names are trimmed and matched without regard to case, and shown in upper case. A
        // subscript must lie within the declared bounds, and an array without a subscript counts
        // as unknown. REAL prints with six decimals, DOUBLE PRECISION without padding.
        EXPECT_EQ(CVdiStepper::Watch(w, c.typed, shown, value), c.known) << S(c.typed);
        EXPECT_EQ(S(shown), c.shown) << S(c.typed);
        EXPECT_EQ(S(value), c.value) << S(c.typed);
    }
}

TEST(VdiStepper, ScrollKeepsTheCurrentLineInView)
{
    struct Case
    {
        int first, visible, current, expected;
    } cases[] = {
        {0, 10, 0, 0},  {0, 10, 7, 0},  {0, 10, 8, 1}, {0, 10, 12, 5},
        {6, 10, 2, 2},  {6, 10, 6, 6},  {0, 10, -1, 0}, {0, 3, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VdiDebugScroll(c.first, c.visible, c.current), c.expected)
            << c.first << " " << c.visible << " " << c.current;
}

namespace {

class VdiWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unloads data sets and clears compiled functions, so each test opens its tables and
        // compiles its functions afresh.
        MmdUnloadAllDataSets();
        VdiFunctionCache().Clear();
    }
    void TearDown() override
    {
        // Debug mode and the window runners are global, so they are put back after each test: off
        // and default runners.
        VdiSetDebugMode(0);
        VdiRegisterWindows(VdiWindowRunners());
        MmdUnloadAllDataSets();
        VdiFunctionCache().Clear();
    }
    static void NewSet(const char* id, const char16_t* name) { vditest::NewRadiatorSet(id, name); }
    static MMDTABLE Open(const char16_t* path) { return vditest::OpenTable(path); }
    static inline int s_steps = -1; // steps the scripted debugger takes (-1: to the end)
    // Stands in for the debugger window. It steps until the run stops or s_steps steps are taken,
    // and reports IDOK only for a run that ended, so a partial run counts as cancelled.
    static int ScriptedDebugger(CVdiStepper& stepper)
    {
        for (int i = 0; stepper.Active() && (s_steps < 0 || i < s_steps); ++i)
            stepper.StepStatement();
        return stepper.Ended() ? IDOK : IDCANCEL;
    }
};

} // namespace

TEST_F(VdiWindowsTest, DebugModeRunsThroughTheDebuggerAndABreakFails)
{
    NewSet("HEIZ", u"Heizung AG");
    MMDTABLE product = Open(u"VDI-Heizkoerper-2.100-1.110-1");
    ASSERT_TRUE(product);
    CvdiFunction* f = VdiFindFunction(product, u"normleistung");
    ASSERT_TRUE(f);
    VdiSelection sel;
    // The question marks leave those positions of the selection key open.
    VdiKeyParse(sel.n, CString(u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3"));
    auto run = reinterpret_cast<int (*)(CvdiFunction*, const VdiSelection&)>(MmdGetProcByOrdinal(208));
    auto debugMode = reinterpret_cast<void (*)(int)>(MmdGetProcByOrdinal(224));
    ASSERT_TRUE(run && debugMode);
    VdiWindowRunners runners;
    runners.debugger = &ScriptedDebugger;
    VdiRegisterWindows(runners);
    debugMode(1);
    struct Case
    {
        int steps;
        int result;
    } cases[] = {{-1, 1}, {3, 0}, {0, 0}};
    for (const Case& c : cases) {
        // Both parameters are set again before each round, so every case starts from the same
        // inputs.
        f->m_params[0]->m_values[0].nInt = 1000;
        f->m_params[1]->m_values[0].nInt = 2;
        s_steps = c.steps;
        // Running to the end gives 1 with no error flag, while stopping after 3 or 0 steps gives 0
        // and sets the flag.
        EXPECT_EQ(run(f, sel), c.result) << c.steps;
        EXPECT_EQ(VdiErrorFlag(), c.result == 0) << c.steps;
        if (c.result == 1) {
            EXPECT_FLOAT_EQ(f->m_pResult->m_values[0].fReal, 937.5f); // as a straight run gives
        }
    }
    // The TGA number (function 174) runs the product's TGA function as 208 does: through the debugger.
    CString tga;
    s_steps = -1;
    EXPECT_EQ(VdiTgaNumber(tga, u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", product), 1);
    EXPECT_EQ(S(tga), "K012");
    s_steps = 2;
    // Two steps do not finish the TGA function, so the number fails and the error flag is set.
    EXPECT_EQ(VdiTgaNumber(tga, u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", product), 0);
    EXPECT_TRUE(VdiErrorFlag());
    // Without debug mode the run goes straight through.
    debugMode(0);
    // Zero steps would break off any debugger run, so a result of 1 shows the debugger is not used
    // without debug mode.
    s_steps = 0;
    EXPECT_EQ(run(f, sel), 1);
}

TEST_F(VdiWindowsTest, DialogDataAndEntryFunctions)
{
    NewSet("HEIZ", u"Heizung AG");
    NewSet("ANON", nullptr);
    for (int ordinal : {166, 167, 187})
        EXPECT_TRUE(MmdIsAvailable(ordinal)) << ordinal;

    // Every active data set with the table is offered; one without "HERSTELLERNAME" as "Unbenannt".
    const auto entries = VdiManufacturers(u"VDI-Heizkoerper-2");
    // Only the two sets created above offer the table; ANON was created without a name.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(S(entries[0].strName), "Heizung AG");
    EXPECT_EQ(S(entries[1].strName), "Unbenannt");
    EXPECT_TRUE(VdiManufacturers(u"VDI-Pumpen").empty());
    EXPECT_EQ(S(VdiChoosablePartTable(3)), "VDI-Waermeerzeuger-2");
    EXPECT_EQ(S(VdiChoosablePartTable(7)), "");

    const auto groups = VdiMainGroups(entries[0].partTable);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(S(groups[0].group.strText), "Flachheizkoerper");
    ASSERT_EQ(groups[0].items.size(), 1u);
    EXPECT_EQ(S(groups[0].items[0].strText), "Kompakt K");
    EXPECT_TRUE(groups[0].items[0].bProduct);
    MMDTABLE product = groups[0].items[0].rec;
    EXPECT_EQ(VdiTopTableOf(product), entries[0].partTable);
    EXPECT_EQ(S(VdiManufacturerOf(product)), "Heizung AG");

    // 166 and 167 hand the dialog the part table and the preset; no window: nothing chosen.
    EXPECT_EQ(VdiChooseProductOfPart(6), nullptr);
    // The lambdas capture nothing, so these statics hold what the dialog received for the checks
    // after each call.
    static CString s_table;
    static MMDTABLE s_preset = nullptr;
    VdiWindowRunners runners;
    runners.chooseProduct = [](const CString& table, MMDTABLE preset) -> MMDTABLE {
        s_table = table;
        s_preset = preset;
        return VdiMainGroups(VdiManufacturers(table)[0].partTable)[0].items[0].rec;
    };
    runners.editAccessories = [](Cvdi3805Tag*, CStringList& list) {
        list.AddTail(u"1");
        return IDOK;
    };
    VdiRegisterWindows(runners);
    auto choosePart = reinterpret_cast<MMDTABLE (*)(int)>(MmdGetProcByOrdinal(166));
    auto choose = reinterpret_cast<MMDTABLE (*)(MMDTABLE)>(MmdGetProcByOrdinal(167));
    // Part 6 leads to the radiator table, and a choice by part passes no preset.
    EXPECT_EQ(choosePart(6), product);
    EXPECT_EQ(S(s_table), "VDI-Heizkoerper-2");
    EXPECT_EQ(s_preset, nullptr);
    // Choosing from a product passes that product as the preset and its manufacturer's table.
    EXPECT_EQ(choose(product), product);
    EXPECT_EQ(S(s_table), "VDI-Heizkoerper-2");
    EXPECT_EQ(s_preset, product);

    // Accessories: the 160 records; checked ones are added once, unchecked ones removed.
    Cvdi3805Tag* tag = MmdGetVdiProduct(nullptr, product);
    ASSERT_TRUE(tag);
    const auto accessories = VdiAccessories(tag);
    ASSERT_EQ(accessories.size(), 1u);
    EXPECT_EQ(S(accessories[0].strNumber), "1");
    EXPECT_EQ(S(accessories[0].strText), "Ventil");
    CStringList list;
    list.AddTail(u"1");
    list.AddTail(u"9");
    // Unchecking accessory "1" removes it. "9" is not among the offered accessories and stays,
    // leaving one entry.
    VdiTakeAccessories(list, accessories, {false});
    EXPECT_EQ(list.GetCount(), 1);
    // Checking twice adds "1" only once, so the list holds "9" and "1".
    VdiTakeAccessories(list, accessories, {true});
    VdiTakeAccessories(list, accessories, {true});
    EXPECT_EQ(list.GetCount(), 2);
    auto edit = reinterpret_cast<void (*)(Cvdi3805Tag*, CStringList*)>(MmdGetProcByOrdinal(187));
    CStringList edited;
    // Ordinal 187 hands the list to the editAccessories runner, which adds one entry.
    edit(tag, &edited);
    EXPECT_EQ(edited.GetCount(), 1);

    // Choosing an option moves the mark among the options of its type only.
    Cvdi3805Tag* first200 = nullptr;
    Cvdi3805Tag* second200 = nullptr;
    Cvdi3805Tag* first300 = nullptr;
    for (auto& c : tag->children) {
        if (c->nType == 0x02000000)
            (first200 ? second200 : first200) = c.get();
        if (c->nType == 0x03000000 && !first300)
            first300 = c.get();
    }
    ASSERT_TRUE(first200 && second200 && first300);
    // Records the other type's mark to show that choosing among 200 options leaves it as it was.
    const bool mark300 = first300->bDefault;
    VdiChooseOption(tag, second200);
    EXPECT_FALSE(first200->bDefault);
    EXPECT_TRUE(second200->bDefault);
    EXPECT_EQ(first300->bDefault, mark300);
    // Sub-options (250 under 200) are chosen among their own siblings.
    ASSERT_EQ(second200->children.size(), 2u);
    Cvdi3805Tag* sub = second200->children.back().get();
    // Choosing a sub-option marks it and unmarks its sibling, while its parent stays marked.
    VdiChooseOption(tag, sub);
    EXPECT_TRUE(sub->bDefault);
    EXPECT_FALSE(second200->children.front()->bDefault);
    EXPECT_TRUE(second200->bDefault);
}
