// COleDateTime and COleDateTimeSpan: dates as OLE automation doubles (days since 30.12.1899,
// the fraction the time of day), with a valid/invalid/null status.
#pragma once

#include <ctime>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Flags of ParseDateTime and of the date-to-text conversion.
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#define LOCALE_NOUSEROVERRIDE ((DWORD)0x80000000)

using LCID = DWORD;
#define LANG_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)

class COleDateTimeSpan
{
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);

    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);
    // Invalid also for a span that is not a number or counts more days than a LONG holds.
    DateTimeSpanStatus GetStatus() const;
    void SetStatus(DateTimeSpanStatus s) { m_status = s; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    LONG GetDays() const;
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;
    operator double() const { return m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span + o.m_span); }
    COleDateTimeSpan operator-(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span - o.m_span); }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class COleDateTime
{
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    explicit COleDateTime(std::time_t timeSrc);

    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool GetAsDATE(DATE& dt) const;

    // Return 0 on success, 1 when the parts are out of range (the value becomes invalid).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay);
    int SetTime(int nHour, int nMin, int nSec);

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;

    // Reads a date and/or time in the user's locale (German by default: "31.12.2024 13:45:00",
    // "31.12.24", "13:45"). VAR_DATEVALUEONLY keeps only the date, VAR_TIMEVALUEONLY only the time.
    // On failure the value becomes invalid and false is returned.
    bool ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);
    // The date in the user's locale: date and time, a zero time part left out, a zero date part
    // giving the time alone; VAR_DATEVALUEONLY/VAR_TIMEVALUEONLY restrict it. Invalid gives
    // "Invalid DateTime", null gives "".
    CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;
    // strftime-style: %d %m %Y %y %H %M %S %j %w %A %a %B %b %p %c %x %X %#d (no leading zero) %%.
    CString Format(LPCTSTR lpszFormat) const;

    operator DATE() const { return m_dt; }

    bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const;
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const { return !(o < *this); }
    bool operator>=(const COleDateTime& o) const { return !(*this < o); }
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};

namespace afx_dates {

struct Parts
{
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

// OLE date <-> calendar parts; false when out of the range 1.1.100 .. 31.12.9999.
bool FromParts(int y, int mo, int d, int h, int mi, int s, DATE& out);
bool ToParts(DATE dt, Parts& out);

}  // namespace afx_dates

// Name of the user's locale for dates and numbers shown to users: "de_DE" unless TENVARO_LOCALE
// names another.
CString AfxGetUserLocaleName();
