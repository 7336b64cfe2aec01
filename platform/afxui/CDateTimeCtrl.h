// CDateTimeCtrl: a date-time picker. It shows the date (or the time with DTS_TIMEFORMAT) and keeps the full value.
#pragma once

#include "afxui/CWnd.h"

class COleDateTime;

class CDateTimeCtrl : public CWnd
{
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    CDateTimeCtrl();
    ~CDateTimeCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // GDT_VALID with the value; GDT_ERROR when the control does not answer.
    DWORD GetTime(LPSYSTEMTIME pTimeDest) const;
    BOOL GetTime(COleDateTime& timeDest) const;
    // An invalid or null value is refused (FALSE) and the control keeps what it shows.
    BOOL SetTime(const COleDateTime& timeNew);
    BOOL SetTime(LPSYSTEMTIME pTimeNew);
    BOOL SetFormat(LPCTSTR pstrFormat);
};
