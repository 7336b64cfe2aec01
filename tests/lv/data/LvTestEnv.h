// Common ground of the LV data tests: a private program folder and settings, the plain edition, scripted prompts,
// and reading a file back through a second connection.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afx/CString.h"
#include "lv/data/LvShell.h"
#include "win32/PromptService.h"

class LvTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A file name in this test's own folder.
    CString PathOf(const char* name) const;
    void SetEdition(const char16_t* name);
    // Texts of the message boxes shown so far, joined by "|".
    std::string Messages() const;

    // Schema and rows of a file, read through a connection of its own.
    static CString DumpSchema(const CString& path);
    static CString DumpAll(const CString& path);
    // Runs action statements on a file through a connection of its own.
    static void ExecuteOn(const CString& path, std::initializer_list<const char16_t*> statements);
    // One value of a file: the first row of "SELECT <field> FROM <table> [WHERE <where>]", in the form of
    // LvTestText.
    static CString ReadText(const CString& path, const CString& field, const CString& table,
                            const CString& where = CString());

    std::unique_ptr<CPromptScript> m_prompts;
    CString m_strDir;
};

// The program's services with an output view and a status bar, installed in the plain services' place while it
// lives (their edition and program folder): what the data layer writes to the output view and the texts of the
// progress it shows.
class LvRecordingShell : public CLvPlainShell
{
public:
    LvRecordingShell();
    ~LvRecordingShell() override;
    LvRecordingShell(const LvRecordingShell&) = delete;
    LvRecordingShell& operator=(const LvRecordingShell&) = delete;
    void WriteOutput(const CString& text) override { output.push_back(text); }
    void ProgressStart(const CString& text, int, int, int) override { progress.push_back(text); }
    std::vector<CString> output;
    std::vector<CString> progress;

private:
    CLvShellServices* m_previous = nullptr;
};

class CDaoDatabase;
struct tagVARIANT;
// A value as the tests compare it: "<null>", numbers in the C locale ("12.5"), True/False, texts as they are.
CString LvTestText(const tagVARIANT& v);
// The fields of the first row of a query joined by "|" ("<no row>" when there is none); a failing query is a
// test failure.
CString LvTestRow(CDaoDatabase& db, const CString& sql);

// The first field of every row of a query joined by "," (in the form of LvTestText).
CString LvTestColumn(CDaoDatabase& db, const CString& sql);
// Runs a program with arguments (a shell command line, standard error dropped); its exit code, -1 when it did not
// run, and its standard output.
int LvRunProgram(const std::string& commandLine, std::string& out);

// The bytes of a file (empty when it cannot be read).
std::string LvReadBytes(const std::string& path);

// Golden texts in tests/lv/data/fixtures: compared, or written when TENVARO_REGENERATE_GOLDEN is set.
void ExpectGolden(const char* name, const CString& actual);
