// Shared set-up of the address book tests: an application, a GUI manager, and the module started on a fresh
// address file in the test's own folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <cstdlib>

#include <gtest/gtest.h>

#include "afxui/AfxWin.h"
#include "dao/CDaoDatabase.h"
#include "framework/GuiManager.h"
#include "win32/PromptService.h"

#include "address/AdrPM.h"
#include "address/zanAdress.h"

class CDialog;

namespace adrtest {

// Answers the modal dialogs by name with a function that drives the open dialog and returns IDOK or
// IDCANCEL; message boxes go to the script.
class CDialogDriver : public IPromptHandler
{
public:
    std::map<CString, std::function<int(CDialog*)>> actions;
    CPromptScript* script = nullptr;
    CPromptAnswer Prompt(const CPromptRequest& request) override;
};

inline long ToLong(const CString& s)
{
    return static_cast<long>(std::strtol(s.ToUtf8().c_str(), nullptr, 10));
}

class AddressTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CAdrPM* PM() { return CzanAdress::GetPM(); }
    CDaoDatabase* DB() { return PM()->GetDatabase(); }
    // Inserts an address with the given texts (and employees "E1".."En") and returns its id.
    long Add(const CString& name, const CString& city = CString(), const CString& branch = CString(), int employees = 0,
             const CString& custNo = CString());
    // One value of an SQL query (first row, first named field), as text; "" when there is none.
    CString Value(const CString& sql, const CString& field);
    long Count(const CString& table, const CString& condition = CString());
    // Enters the address (A/0/R/id) in the manager and commits one of its fields, as a form does.
    int CommitField(long id, const CString& field, const COleVariant& value);

    std::unique_ptr<CWinApp> m_app;
    CGuiManager* m_gui = nullptr;
    std::unique_ptr<CPromptScript> m_prompts;
    CDialogDriver m_dialogs;
    IPromptHandler* m_pPrevHandler = nullptr;
};

} // namespace adrtest
