// Shared pieces of the GAEB tests: isolated log folder and settings, files, and GAEB lines built field by field.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "afx/CString.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/model/LvProject.h"

namespace gaebtest {

// Every GAEB test: "gaeb.log" goes to this process's test home, the short-text setting is 9 lines.
class GaebTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Fixture(const std::string& name); // path of a file in tests/exchange/formats/fixtures

// Builds a GAEB file: each Rec is one line of 80 columns with the fields at their columns and the line number.
class Lines
{
public:
    Lines& Rec(const char* type, std::initializer_list<std::pair<int, const char*>> fields = {});
    // A line exactly as given (for broken lines).
    Lines& Raw(const char* text);
    std::string Bytes(int oem = 1, const char* lineEnd = "\r\n") const;

private:
    std::vector<CString> m_lines;
};

// A file of the given lines read with the options (phase 83, DOS, silent unless a prompt is set).
CGaebReadResult Read(const Lines& lines, CGaebReadOptions options = {});
// The problems of a result as "E|W|N line: text" lines, for messages of failed expectations.
std::string Describe(const std::vector<CGaebProblem>& problems);
int CountKind(const std::vector<CGaebProblem>& problems, EGaebProblemKind kind);
bool LogHas(const CGaebReadResult& result, const char16_t* text);

// All items of a tree in file order.
std::vector<const CItemExchange*> AllItems(const CLvProject& project);

} // namespace gaebtest

// gtest prints CStrings as UTF-8.
void PrintTo(const CString& s, std::ostream* os);
