// Shared pieces of the GAEB tests.
#include "GaebTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestHome.h"
#include "exchange/model/Travex.h"

namespace gaebtest {

// Runs once before the suite's first test. Pointing TMPDIR at this process's test home keeps the
// log there, and fixing the short-text setting at 9 lines makes results independent of stored
// settings.
void GaebTest::SetUpTestSuite()
{
    setenv("TMPDIR", testsupport::TestHome().c_str(), 1);
    CTravex::WriteSettingsInt(u"ZeilenKurztext", 9);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string; the golden-file test checks for that.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Fixture(const std::string& name)
{
    // ctest runs the tests in this folder; a test started by hand finds the fixtures through the source tree.
    const std::string fromSource = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/" + name;
    if (std::filesystem::exists(fromSource))
        return fromSource;
    return "fixtures/" + name;
}

Lines& Lines::Rec(const char* type, std::initializer_list<std::pair<int, const char*>> fields)
{
    // Starts from 80 blanks. Each field is decoded from UTF-8 and overwrites from its 1-based
    // column, one character per column, so an umlaut takes a single column.
    std::u16string line(80, u' ');
    line[0] = static_cast<char16_t>(type[0]);
    line[1] = static_cast<char16_t>(type[1]);
    for (const auto& [column, text] : fields) {
        const CString value = CString::FromUtf8(text);
        for (int i = 0; i < value.GetLength(); ++i)
            line[static_cast<size_t>(column - 1 + i)] = value[i];
    }
    // The number counts every line so far, Raw lines included, so the third line gets 000003 in
    // columns 75-80.
    const CString number = CString::Formatted(u"%06d", static_cast<int>(m_lines.size()) + 1);
    for (int i = 0; i < 6; ++i)
        line[static_cast<size_t>(74 + i)] = number[i];
    m_lines.emplace_back(line.substr(0, 80));
    return *this;
}

Lines& Lines::Raw(const char* text)
{
    // No padding and no line number, so the line stays exactly as short as given.
    m_lines.push_back(CString::FromUtf8(text));
    return *this;
}

std::string Lines::Bytes(int oem, const char* lineEnd) const
{
    CString all;
    for (const CString& line : m_lines) {
        all += line;
        all += CString::FromUtf8(lineEnd);
    }
    // The whole text, line ends included, is encoded in one go in the code page chosen by oem.
    return GaebEncode(all, oem);
}

CGaebReadResult Read(const Lines& lines, CGaebReadOptions options)
{
    // A zero phase and an empty file name count as not given and get the test defaults.
    if (options.Phase == 0)
        options.Phase = 83;
    if (options.FileName.IsEmpty())
        options.FileName = u"test.d83";
    return GaebReadBytes(lines.Bytes(options.Oem), options);
}

std::string Describe(const std::vector<CGaebProblem>& problems)
{
    std::string s;
    for (const CGaebProblem& p : problems) {
        // Every kind other than Error and Warning prints as N.
        s += p.Kind == EGaebProblemKind::Error ? "E " : p.Kind == EGaebProblemKind::Warning ? "W " : "N ";
        s += std::to_string(p.Line) + ": " + p.Text.ToUtf8() + "\n";
    }
    return s;
}

int CountKind(const std::vector<CGaebProblem>& problems, EGaebProblemKind kind)
{
    int n = 0;
    // The comparison gives a bool, which adds as 0 or 1.
    for (const CGaebProblem& p : problems)
        n += p.Kind == kind;
    return n;
}

bool LogHas(const CGaebReadResult& result, const char16_t* text)
{
    return result.Log.Find(CString(text)) >= 0;
}

namespace {
// A node's own items come before those of its children, depth first, which gives file order.
void Collect(const CLvStructure& node, std::vector<const CItemExchange*>& items)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
        items.push_back(&node.Items[i]);
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        Collect(node.Children[i], items);
}
} // namespace

std::vector<const CItemExchange*> AllItems(const CLvProject& project)
{
    std::vector<const CItemExchange*> items;
    Collect(project.Root, items);
    return items;
}

} // namespace gaebtest

// gtest uses PrintTo to show CString values in failure messages; without it they would print as
// raw bytes.
void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << s.ToUtf8() << '"';
}
