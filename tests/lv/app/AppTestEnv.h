// Common ground of the program tests: a program folder of its own with edition data, a fresh settings store per
// test, the splash switched off, answers scripted, and the application started with given arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afx/CString.h"
#include "lv/app/LVApp.h"
#include "win32/PromptService.h"

class CMainFrame;

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the program folder (UTF-8).
    void WriteProgramFile(const CString& name, const std::string& content);
    // Starts the program with the arguments; the result of its start-up.
    bool Start(const std::vector<CString>& args = {});
    // Ends the running program as its shutdown does.
    void Stop();
    CMainFrame* Frame() const;
    CString Path(const char* name) const { return m_strDir + u"/" + CString::FromUtf8(name); }
    // Runs a menu command as a click on the menu item.
    void Menu(UINT nID);

    CString m_strDir;
    CString m_strProgram;
    std::unique_ptr<CPromptScript> m_prompts;
    std::unique_ptr<CLVApp> m_pApp;
};
