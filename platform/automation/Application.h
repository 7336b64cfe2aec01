// Wrapper of the spreadsheet application's automation object (the parts the suite calls).
#pragma once

#include <memory>

#include "automation/Excel.h"
#include "automation/OleDispatch.h"

class _Application : public COleDispatchDriver
{
public:
    _Application() = default;
    explicit _Application(LPDISPATCH lpDispatch) : COleDispatchDriver(lpDispatch) {}

    void SetDisplayAlerts(BOOL bNewValue);
    BOOL GetDisplayAlerts() const;
    void SetVisible(BOOL bNewValue);
    void Quit();
    Workbooks GetWorkbooks();
    Windows GetWindows();

private:
    std::shared_ptr<CXlApplicationState> State();
    // The last value passed to SetDisplayAlerts; GetDisplayAlerts returns it, and it is TRUE until
    // set.
    BOOL m_bDisplayAlerts = TRUE;
    // Made on first use by State() and shared with every Workbooks and Windows handed out, so
    // Quit's clearing of workbooks reaches them.
    std::shared_ptr<CXlApplicationState> m_pState;
};
