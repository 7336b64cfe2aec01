// Typing into the fields of a form view as a user does (click into the field, replace its text, leave it with
// Tab), and reading a field's text.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/CWnd.h"

inline std::string FormText(CWnd* form, UINT id)
{
    CString s;
    form->GetDlgItem(id)->GetWindowText(s);
    return s.ToUtf8();
}

inline void TypeIntoField(CWnd* form, UINT id, const CString& text)
{
    CWnd* edit = form->GetDlgItem(id);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(testgui::Focus(edit));
    edit->SendMessage(EM_SETSEL, 0, -1);
    testgui::Type(text);
    testgui::PressTab();
    testgui::Pump();
}
