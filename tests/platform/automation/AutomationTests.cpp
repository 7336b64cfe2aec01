// Automation stand-in: objects are counted, calls are logged, failures can be injected.
#include <gtest/gtest.h>

#include "automation/Application.h"

// Checks the automation layer through CAutomationLog: Clear resets it at the start of each test,
// LiveObjects counts dispatch objects not yet released, Calls records calls by name, and FailNext
// makes the next call of one name raise COleDispatchException. An unknown server name does not
// start, while a lower-case known name does.
TEST(Automation, OnlyKnownServersStart)
{
    CAutomationLog::Clear();
    _Application app;
    EXPECT_FALSE(app.CreateDispatch(u"Word.Application"));
    EXPECT_EQ(app.m_lpDispatch, nullptr);
    ASSERT_TRUE(app.CreateDispatch(u"excel.application"));
    EXPECT_EQ(CAutomationLog::LiveObjects(), 1);
}

TEST(Automation, CopiesShareTheObjectUntilTheLastLetsGo)
{
    CAutomationLog::Clear();
    {
        _Application app;
        ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
        _Application copy;
        copy.AttachDispatch(app.m_lpDispatch, FALSE); // borrowed: not released by the copy
        COleDispatchDriver shared(app);               // copied: one more reference
        EXPECT_EQ(app.m_lpDispatch->GetRefCount(), 2u);
        // The count goes from 2 to 1; shared keeps the object alive.
        app.ReleaseDispatch();
        EXPECT_EQ(CAutomationLog::LiveObjects(), 1);
        // Drops the borrowed pointer without a release, so the final Release logged comes from
        // shared's destructor.
        copy.DetachDispatch();
    }
    EXPECT_EQ(CAutomationLog::LiveObjects(), 0);
    ASSERT_FALSE(CAutomationLog::Calls().empty());
    EXPECT_EQ(CAutomationLog::Calls().back(), CString(u"Excel.Application.Release"));
}

TEST(Automation, CallsWithoutAnObjectOrWithAnInjectedFailureRaise)
{
    CAutomationLog::Clear();
    _Application none;
    bool raised = false;
    try {
        // Calling on an object that never got a dispatch raises instead of doing nothing.
        none.Quit();
    } catch (COleDispatchException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);

    _Application app;
    ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
    CAutomationLog::FailNext(u"Excel.Application.SetDisplayAlerts");
    raised = false;
    try {
        app.SetDisplayAlerts(FALSE);
    } catch (COleDispatchException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    app.SetDisplayAlerts(FALSE); // the failure was for one call only
    EXPECT_FALSE(app.GetDisplayAlerts());
}
