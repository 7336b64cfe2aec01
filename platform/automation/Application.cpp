// Wrapper of the spreadsheet application's automation object.
#include "automation/Application.h"

void _Application::SetDisplayAlerts(BOOL bNewValue)
{
    Invoke(u"SetDisplayAlerts", bNewValue ? u"1" : u"0");
    m_bDisplayAlerts = bNewValue;
}

BOOL _Application::GetDisplayAlerts() const
{
    Invoke(u"GetDisplayAlerts");
    return m_bDisplayAlerts;
}

void _Application::SetVisible(BOOL bNewValue)
{
    Invoke(u"SetVisible", bNewValue ? u"1" : u"0");
}

void _Application::Quit()
{
    Invoke(u"Quit");
    // Quitting closes every workbook without saving (alerts are off when the suite quits).
    if (m_pState)
        m_pState->workbooks.clear();
}

std::shared_ptr<CXlApplicationState> _Application::State()
{
    if (!m_pState)
        m_pState = std::make_shared<CXlApplicationState>();
    return m_pState;
}

Workbooks _Application::GetWorkbooks()
{
    Invoke(u"GetWorkbooks");
    Workbooks books;
    books.m_pState = State();
    return books;
}

Windows _Application::GetWindows()
{
    Invoke(u"GetWindows");
    Windows windows;
    windows.m_pState = State();
    return windows;
}
