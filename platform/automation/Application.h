// Wrapper of the spreadsheet application's automation object (the parts the suite calls).
#pragma once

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

private:
    BOOL m_bDisplayAlerts = TRUE;
};
