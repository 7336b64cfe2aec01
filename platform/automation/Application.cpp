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
}
