// Common ground of the LV data tests: a private program folder and settings, the plain edition, scripted prompts,
// and reading a file back through a second connection.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "afx/CString.h"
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
    // One value of a file: the first row of "SELECT <field> FROM <table> [WHERE <where>]".
    static CString ReadText(const CString& path, const CString& field, const CString& table,
                            const CString& where = CString());

    std::unique_ptr<CPromptScript> m_prompts;
    CString m_strDir;
};

// Golden texts in tests/lv/data/fixtures: compared, or written when TENVARO_REGENERATE_GOLDEN is set.
void ExpectGolden(const char* name, const CString& actual);
