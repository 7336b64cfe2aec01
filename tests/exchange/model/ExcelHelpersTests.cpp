// Spreadsheet helpers: cell names, line splitting and ending the spreadsheet application.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/Application.h"
#include "exchange/formats/ExcelHelpers.h"

TEST(ExcelHelpers, CellNames)
{
    struct Case
    {
        int column, row;
        const char16_t* name;
    };
    // Columns count from 1 in letters with no zero digit: 26 is Z, 27 is AA (1×26+1), 52 is AZ, 53
    // is BA and 702 (26×26+26) is ZZ. The row is appended unchanged, even when it is 0.
    const Case cases[] = {
        {1, 7, u"A7"},    {26, 1, u"Z1"},     {27, 5, u"AA5"},     {52, 3, u"AZ3"}, {53, 3, u"BA3"},
        {256, 1, u"IV1"}, {702, 10, u"ZZ10"}, {3, 1234, u"C1234"}, {28, 0, u"AB0"}, {701, 2, u"ZY2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetExcelCellName(c.column, c.row), CString(c.name)) << c.column;

    // Every column from A to ZZ has its own two-letter-at-most name, in spreadsheet order.
    std::vector<std::u16string> names;
    for (int col = 1; col <= 702; ++col)
        names.push_back(GetExcelCellName(col, 1).str());
    // Shorter names sort first and names of equal length compare as text, so a strictly rising
    // sequence over all 702 columns means no two columns share a name.
    for (int col = 2; col <= 702; ++col) {
        const auto& a = names[col - 2];
        const auto& b = names[col - 1];
        ASSERT_TRUE(a.size() < b.size() || (a.size() == b.size() && a < b)) << col;
    }
}

TEST(ExcelHelpers, SplitLines)
{
    struct Case
    {
        const char16_t* text;
        std::vector<std::u16string> lines;
    };
    // Lines are split only at CRLF or a bare LF, and a lone CR stays inside its line. An empty
    // text gives one empty line, and a break at the end gives a final empty line.
    const Case cases[] = {
        {u"", {u""}},
        {u"abc", {u"abc"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\r\nb\r\n", {u"a", u"b", u""}},
        {u"\r\n", {u"", u""}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"\nb", {u"", u"b"}},
        {u"\n", {u"", u""}},
        {u"a\r\nb\r", {u"a", u"b\r"}},
        {u"a\rb", {u"a\rb"}},
        // A bare line feed keeps the line's last character.
        {u"ab\ncd", {u"ab", u"cd"}},
        {u"x\n\ny", {u"x", u"", u"y"}},
    };
    for (const Case& c : cases) {
        CStringArray lines;
        // Pre-filled so that the size check shows SplitLines clears the array before adding.
        lines.Add(u"left over");
        SplitLines(c.text, lines);
        ASSERT_EQ(lines.GetSize(), static_cast<INT_PTR>(c.lines.size())) << CString(c.text).ToUtf8();
        for (INT_PTR i = 0; i < lines.GetSize(); ++i)
            EXPECT_EQ(lines[i].str(), c.lines[static_cast<size_t>(i)]) << CString(c.text).ToUtf8() << " #" << i;
    }
}

TEST(ExcelHelpers, QuitExcelTurnsAlertsOffQuitsAndLetsGo)
{
    CAutomationLog::Clear();
    {
        _Application app;
        ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
        // QuitExcel must switch display alerts off, quit and release the dispatch, in that order,
        // as the call log below records.
        QuitExcel(app);
        EXPECT_EQ(app.m_lpDispatch, nullptr);
        EXPECT_EQ(CAutomationLog::LiveObjects(), 0);
    }
    const std::vector<CString> expected = {u"Excel.Application.Create", u"Excel.Application.SetDisplayAlerts(0)",
                                           u"Excel.Application.Quit()", u"Excel.Application.Release"};
    EXPECT_EQ(CAutomationLog::Calls(), expected);
}

TEST(ExcelHelpers, QuitExcelPassesAFailureOnAndStops)
{
    CAutomationLog::Clear();
    _Application app;
    ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
    // The next Quit call fails: its exception must reach the caller, and the release after it must
    // not run.
    CAutomationLog::FailNext(u"Excel.Application.Quit");
    bool raised = false;
    try {
        QuitExcel(app);
    } catch (COleDispatchException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    EXPECT_NE(app.m_lpDispatch, nullptr); // the release did not run
    // Released by hand so that no live automation object remains for later tests.
    app.ReleaseDispatch();
    EXPECT_EQ(CAutomationLog::LiveObjects(), 0);
}
