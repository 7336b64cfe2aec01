// COleDateTime: calendar arithmetic on OLE dates, parsing and formatting in the user's locale.
#include "afx/COleDateTime.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <QDate>
#include <QLocale>
#include <QString>

namespace afx_dates {

namespace {

// Days since 1.1.1970 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of that counting year. era is the 400-year cycle of 146097 days,
    // floored for negative years.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day within that March-based year. (153 * month + 2) / 5 gives each month's first
    // day, with months running from 0 for March to 11 for February.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: 1.1.1970 gives y 1969, era 4, yoe 369, doy 306 and doe 135080. 4 * 146097 + 135080
    // is 719468, so the subtraction makes that day 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    // Reverses DaysFromCivil: shift to the March-based count, split off 400-year cycles, then find
    // the year within the cycle, the day within that year and the month from that day.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // The month is mapped from March-based back to January-based, and January and February move
    // into the following calendar year; day 0 gives 1969, doy 306, mp 10, hence 1.1.1970.
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kOleEpochFromUnix = -25569;  // 30.12.1899 in days since 1.1.1970

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

constexpr double kMinDate = -657434.0;  // 1.1.100
constexpr double kMaxDate = 2958465.99999999;  // 31.12.9999 23:59:59

}  // namespace

bool FromParts(int y, int mo, int d, int h, int mi, int s, DATE& out)
{
    // The day limit comes from the month and the leap year, so 29.2 passes only in leap years;
    // years run from 100 to 9999.
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 ||
        mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    // Subtracting the negative offset adds 25569 days, so days count from 30.12.1899; 1.1.1970
    // becomes 25569.
    long long days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kOleEpochFromUnix;
    double frac = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    // Before day 0 the time is subtracted rather than added: 29.12.1899 06:00 is day -1 with
    // fraction 0.25, stored as -1.25.
    out = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
    return true;
}

bool ToParts(DATE dt, Parts& p)
{
    // The negated range test also rejects NaN. The extra second lets values just under the top
    // round up.
    if (!(dt >= kMinDate && dt <= kMaxDate + 1.0 / 86400))
        return false;
    double whole = std::trunc(dt);
    // The fraction is taken as a magnitude because negative dates hold the time of day as a
    // positive amount below the whole day, the way FromParts writes them.
    double frac = std::fabs(dt - whole);
    long long days = static_cast<long long>(whole);
    long long secs = std::llround(frac * 86400.0);
    // Rounding to whole seconds can reach a full day, so 23:59:59.6 becomes 00:00:00 of the next
    // day. Adding 1 to a negative day count also moves one day later, toward day 0.
    if (secs >= 86400) {
        secs -= 86400;
        days += 1;
    }
    CivilFromDays(days + kOleEpochFromUnix, p.year, p.month, p.day);
    // That carry can pass 31.12.9999, and such a value has no parts here.
    if (p.year > 9999)
        return false;
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>((secs / 60) % 60);
    p.second = static_cast<int>(secs % 60);
    long long unixDays = days + kOleEpochFromUnix;
    // Weekdays run from 1 for Sunday to 7 for Saturday, and the + 7 keeps a negative remainder in
    // range. Unix day 0 gives (0 + 7 + 4) % 7 + 1 = 5, Thursday.
    p.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7) + 1;  // 1.1.1970 was a Thursday
    // Days of the year start at 1.
    p.dayOfYear = static_cast<int>(unixDays - DaysFromCivil(p.year, 1, 1)) + 1;
    return true;
}

}  // namespace afx_dates

CString AfxGetUserLocaleName()
{
    const char* env = std::getenv("TENVARO_LOCALE");
    // The locale name comes from the environment and falls back to de_DE when the variable is
    // unset or empty.
    return CString(env && *env ? env : "de_DE");
}

namespace {

// Month and day names for the %A, %a, %B and %b codes of Format come from this locale.
QLocale UserLocale() { return QLocale(QString::fromUtf8(AfxGetUserLocaleName().ToUtf8())); }

// Only the first five characters are compared, so a name with a suffix such as en_US.UTF-8 still
// counts.
bool MonthFirst()
{
    // Only locales that write the month first need a different order; everything else is D.M.Y.
    return AfxGetUserLocaleName().Left(5) == "en_US";
}

}  // namespace

COleDateTimeSpan::COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
{
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
{
    // The span is held in days, and the parts may exceed their usual range: 0 days and 36 hours
    // give 1.5.
    m_span = lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / 86400.0;
    m_status = valid;
}

namespace {

// Whole days and the seconds of the part day of a span, or false for a span no LONG can count.
bool SpanParts(double span, long long& days, long long& secs)
{
    // 2^31 days is the first count outside LONG; the negated test also refuses NaN.
    constexpr double kLongDays = 2147483648.0;
    if (!std::isfinite(span) || !(std::fabs(span) < kLongDays))
        return false;
    const double whole = std::trunc(span);
    days = static_cast<long long>(whole);
    // Seconds are rounded and kept positive; the getters apply the span's sign.
    secs = std::llround(std::fabs(span - whole) * 86400.0);
    return true;
}

}  // namespace

COleDateTimeSpan::DateTimeSpanStatus COleDateTimeSpan::GetStatus() const
{
    long long days = 0;
    long long secs = 0;
    // A span marked valid reads as invalid once it is too large to have parts. Null and invalid
    // spans keep their status.
    if (m_status == valid && !SpanParts(m_span, days, secs))
        return invalid;
    return m_status;
}

// A span that is not a number or beyond the LONG range of days has no parts: each reads 0.
LONG COleDateTimeSpan::GetDays() const
{
    long long days = 0;
    long long secs = 0;
    return SpanParts(m_span, days, secs) ? static_cast<LONG>(days) : 0;
}

LONG COleDateTimeSpan::GetHours() const
{
    long long days = 0;
    long long secs = 0;
    if (!SpanParts(m_span, days, secs))
        return 0;
    // Example: -1.5 days gives days -1 and 43200 seconds, so GetHours returns -12.
    return static_cast<LONG>((secs / 3600) % 24) * (m_span < 0 ? -1 : 1);
}

LONG COleDateTimeSpan::GetMinutes() const
{
    long long days = 0;
    long long secs = 0;
    if (!SpanParts(m_span, days, secs))
        return 0;
    return static_cast<LONG>((secs / 60) % 60) * (m_span < 0 ? -1 : 1);
}

LONG COleDateTimeSpan::GetSeconds() const
{
    long long days = 0;
    long long secs = 0;
    if (!SpanParts(m_span, days, secs))
        return 0;
    return static_cast<LONG>(secs % 60) * (m_span < 0 ? -1 : 1);
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(std::time_t t)
{
    std::tm tm{};
    // The time is broken down in the local time zone, and a failed conversion leaves the object
    // invalid.
    if (!localtime_r(&t, &tm)) {
        m_status = invalid;
        return;
    }
    SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(std::time(nullptr)); }

bool COleDateTime::GetAsDATE(DATE& dt) const
{
    if (m_status != valid)
        return false;
    dt = m_dt;
    return true;
}

int COleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s)
{
    DATE dt;
    // Returns 0 on success and 1 on failure; a failure also clears the value to 0.
    if (!afx_dates::FromParts(y, mo, d, h, mi, s, dt)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_dt = dt;
    m_status = valid;
    return 0;
}

int COleDateTime::SetDate(int y, int mo, int d) { return SetDateTime(y, mo, d, 0, 0, 0); }

int COleDateTime::SetTime(int h, int mi, int s)
{
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    // A time alone sits on day 0, 30.12.1899.
    m_dt = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    m_status = valid;
    return 0;
}

// Each getter returns -1 for a value that is not valid or that lies outside the years 100 to 9999.
#define AFX_DT_PART(fn, member)                                                                             \
    int COleDateTime::fn() const                                                                            \
    {                                                                                                       \
        afx_dates::Parts p;                                                                                 \
        if (m_status != valid || !afx_dates::ToParts(m_dt, p))                                             \
            return -1;                                                                                      \
        return p.member;                                                                                    \
    }
AFX_DT_PART(GetYear, year)
AFX_DT_PART(GetMonth, month)
AFX_DT_PART(GetDay, day)
AFX_DT_PART(GetHour, hour)
AFX_DT_PART(GetMinute, minute)
AFX_DT_PART(GetSecond, second)
AFX_DT_PART(GetDayOfWeek, dayOfWeek)
AFX_DT_PART(GetDayOfYear, dayOfYear)
#undef AFX_DT_PART

bool COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags, LCID)
{
    CString text(lpszDate);
    text.Trim();
    // The object starts out invalid, so every early return below leaves it invalid.
    m_dt = 0;
    m_status = invalid;
    if (text.IsEmpty())
        return false;

    // Split into a date part (numbers separated by . / -) and a time part (numbers separated by :).
    std::vector<int> dateNums, timeNums;
    std::vector<int> dateLens;
    int i = 0;
    const int n = text.GetLength();
    bool pm = false, am = false;
    while (i < n) {
        char16_t c = text[i];
        // Spaces, tabs, commas and the T of ISO date-time text only separate numbers.
        if (c == u' ' || c == u'\t' || c == u',' || c == u'T') {
            ++i;
            continue;
        }
        if (c >= u'0' && c <= u'9') {
            int start = i;
            long long v = 0;
            // At most nine digits are taken, which fits an int; a tenth digit rejects the text.
            while (i < n && text[i] >= u'0' && text[i] <= u'9' && i - start < 9)
                v = v * 10 + (text[i++] - u'0');
            if (i < n && text[i] >= u'0' && text[i] <= u'9')
                return false;
            int len = i - start;
            char16_t sep = i < n ? text[i] : u'\0';
            // A number is time when a colon follows it, or when it follows a colon as the second
            // or third time number with at most two digits. In 10:30:15 the 15 ends the text yet
            // still counts as seconds.
            bool isTime = sep == u':' || (!timeNums.empty() && timeNums.size() < 3 && i - start <= 2 &&
                                          start > 0 && text[start - 1] == u':');
            if (isTime) {
                timeNums.push_back(static_cast<int>(v));
            } else {
                dateNums.push_back(static_cast<int>(v));
                dateLens.push_back(len);
            }
            // Only one separator is consumed, so a doubled separator reaches the AM/PM test and
            // rejects the text.
            if (i < n && (text[i] == u':' || text[i] == u'.' || text[i] == u'/' || text[i] == u'-'))
                ++i;
            continue;
        }
        CString rest = text.Mid(i);
        CString upper = rest;
        upper.MakeUpper();
        // AM and PM are matched regardless of case anywhere in the text; any other letter rejects
        // it.
        if (upper.Left(2) == "PM") {
            pm = true;
            i += 2;
            continue;
        }
        if (upper.Left(2) == "AM") {
            am = true;
            i += 2;
            continue;
        }
        return false;
    }
    if (dateNums.size() > 3 || timeNums.size() > 3)
        return false;

    // The defaults are day 0, 30.12.1899, at midnight, which a time given alone keeps.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    bool haveDate = !dateNums.empty();
    bool haveTime = !timeNums.empty();
    if (haveDate) {
        if (dateNums.size() < 2)
            return false;
        // A first number of exactly four digits means year, month and day in that order, and all
        // three are needed.
        if (dateLens[0] == 4) {  // ISO: year first
            if (dateNums.size() != 3)
                return false;
            y = dateNums[0];
            mo = dateNums[1];
            d = dateNums[2];
        } else {
            // Otherwise the order follows the locale: 3.5 is the 3rd of May in D.M.Y order and the
            // 5th of March for en_US.
            if (MonthFirst()) {
                mo = dateNums[0];
                d = dateNums[1];
            } else {
                d = dateNums[0];
                mo = dateNums[1];
            }
            if (dateNums.size() == 3) {
                y = dateNums[2];
                // A year of one or two digits is placed in 1930 to 2029, so 24 gives 2024 and 95
                // gives 1995; longer years are taken as written.
                if (dateLens[2] <= 2)
                    y += y < 30 ? 2000 : 1900;
            } else {
                // Without a year, the current local year is used.
                y = COleDateTime::GetCurrentTime().GetYear();
            }
        }
    }
    if (haveTime) {
        // A lone time number passes only with AM or PM.
        if (timeNums.size() < 2 && !(am || pm))
            return false;
        h = timeNums[0];
        mi = timeNums.size() > 1 ? timeNums[1] : 0;
        s = timeNums.size() > 2 ? timeNums[2] : 0;
        // The 12-hour conversion turns 3 PM into 15, leaves 12 PM at 12 and turns 12 AM into 0.
        if (pm && h < 12)
            h += 12;
        if (am && h == 12)
            h = 0;
    }
    if (!haveDate && !haveTime)
        return false;
    // VAR_DATEVALUEONLY and VAR_TIMEVALUEONLY each demand their own part and discard the other, so
    // a time-only value lands on day 0.
    if ((dwFlags & VAR_DATEVALUEONLY) && !haveDate)
        return false;
    if ((dwFlags & VAR_TIMEVALUEONLY) && !haveTime)
        return false;
    if (dwFlags & VAR_DATEVALUEONLY)
        h = mi = s = 0;
    if (dwFlags & VAR_TIMEVALUEONLY) {
        y = 1899;
        mo = 12;
        d = 30;
    }
    DATE dt;
    // Range checks, including the day of the month, happen only here, so 31.2 fails at this point.
    if (!afx_dates::FromParts(y, mo, d, h, mi, s, dt))
        return false;
    m_dt = dt;
    m_status = valid;
    return true;
}

CString COleDateTime::Format(DWORD dwFlags, LCID) const
{
    // A null value formats as empty text, and an invalid or out-of-range value as the fixed text
    // below.
    if (m_status == null)
        return CString();
    afx_dates::Parts p;
    if (m_status != valid || !afx_dates::ToParts(m_dt, p))
        return CString(u"Invalid DateTime");
    bool zeroDate = p.year == 1899 && p.month == 12 && p.day == 30;
    bool zeroTime = p.hour == 0 && p.minute == 0 && p.second == 0;
    // Day 0 hides the date and midnight hides the time, unless the flags ask for that part.
    bool showDate = !(dwFlags & VAR_TIMEVALUEONLY) && (!zeroDate || (dwFlags & VAR_DATEVALUEONLY));
    bool showTime = !(dwFlags & VAR_DATEVALUEONLY) && (!zeroTime || (dwFlags & VAR_TIMEVALUEONLY));
    // When both parts are hidden, the date is shown for midnight and the time otherwise;
    // 30.12.1899 00:00 with no flags prints the date alone.
    if (!showDate && !showTime)
        showDate = zeroTime, showTime = !zeroTime;
    if (!showDate && !showTime)
        showTime = true;
    CString out;
    if (showDate) {
        // en_US writes 3/5/2024 without padding; every other locale writes 05.03.2024.
        if (MonthFirst())
            out.Format(u"%d/%d/%04d", p.month, p.day, p.year);
        else
            out.Format(u"%02d.%02d.%04d", p.day, p.month, p.year);
    }
    if (showTime) {
        if (!out.IsEmpty())
            out += u' ';
        out.AppendFormat(u"%02d:%02d:%02d", p.hour, p.minute, p.second);
    }
    return out;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const
{
    if (m_status == null)
        return CString();
    afx_dates::Parts p;
    if (m_status != valid || !afx_dates::ToParts(m_dt, p))
        return CString(u"Invalid DateTime");
    QLocale loc = UserLocale();
    CString fmt(lpszFormat);
    CString out;
    for (int i = 0; i < fmt.GetLength(); ++i) {
        char16_t c = fmt[i];
        // A lone trailing % is copied as it is.
        if (c != u'%' || i + 1 >= fmt.GetLength()) {
            out += c;
            continue;
        }
        char16_t f = fmt[++i];
        bool noPad = false;
        // %# drops the leading zeros of the numeric codes, so %#d gives 5 rather than 05.
        if (f == u'#' && i + 1 < fmt.GetLength()) {
            noPad = true;
            f = fmt[++i];
        }
        auto num = [&](int v) {
            CString s;
            s.Format(noPad ? u"%d" : u"%02d", v);
            return s;
        };
        // Qt numbers weekdays from Monday as 1 to Sunday as 7, while the parts count from Sunday
        // as 1.
        int qtDow = p.dayOfWeek == 1 ? 7 : p.dayOfWeek - 1;
        auto q = [](const QString& s) {
            return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                                          static_cast<std::size_t>(s.size())));
        };
        switch (f) {
        case u'd': out += num(p.day); break;
        case u'm': out += num(p.month); break;
        case u'Y': out.AppendFormat(u"%04d", p.year); break;
        case u'y': out += num(p.year % 100); break;
        case u'H': out += num(p.hour); break;
        case u'I': out += num(p.hour % 12 == 0 ? 12 : p.hour % 12); break;
        case u'M': out += num(p.minute); break;
        case u'S': out += num(p.second); break;
        case u'p': out += p.hour < 12 ? u"AM" : u"PM"; break;
        case u'j': {
            CString s;
            s.Format(noPad ? u"%d" : u"%03d", p.dayOfYear);
            out += s;
            break;
        }
        // %w counts from 0 for Sunday.
        case u'w': out.AppendFormat(u"%d", p.dayOfWeek - 1); break;
        case u'A': out += q(loc.dayName(qtDow, QLocale::LongFormat)); break;
        case u'a': out += q(loc.dayName(qtDow, QLocale::ShortFormat)); break;
        case u'B': out += q(loc.monthName(p.month, QLocale::LongFormat)); break;
        case u'b': out += q(loc.monthName(p.month, QLocale::ShortFormat)); break;
        // %c, %x and %X reuse the flag-driven Format, with its rules for day 0 and midnight.
        case u'c': out += Format(DWORD(0)); break;
        case u'x': out += Format(VAR_DATEVALUEONLY); break;
        case u'X': out += Format(VAR_TIMEVALUEONLY); break;
        case u'%': out += u'%'; break;
        // Unknown codes are copied together with their percent sign.
        default:
            out += u'%';
            out += f;
        }
    }
    return out;
}

bool COleDateTime::operator<(const COleDateTime& o) const
{
    // Negative OLE dates run backwards in their fraction; compare on a linear scale.
    auto linear = [](DATE d) {
        double w = std::trunc(d);
        return w + std::fabs(d - w);
    };
    // Example: -1.25 (29.12.1899 06:00) maps to -0.75 and -1.5 (12:00) to -0.5, so the earlier
    // time compares less, though as raw numbers -1.25 is greater. The status is not consulted.
    return linear(m_dt) < linear(o.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        COleDateTime r;
        r.m_status = invalid;
        return r;
    }
    double w = std::trunc(m_dt);
    // The span is added on the linear scale, then floor splits the sum into day and time, and the
    // result goes back into OLE form. For example, 0.25 (30.12.1899 06:00) minus half a day is
    // -0.25 linear, which is day -1 with 0.75, stored as -1.75 for 29.12.1899 18:00.
    double lin = w + std::fabs(m_dt - w) + span.m_span;
    double lw = std::floor(lin);
    double frac = lin - lw;
    COleDateTime r(lw >= 0 ? lw + frac : lw - frac);
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const { return *this + (-span); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const
{
    auto linear = [](DATE d) {
        double w = std::trunc(d);
        return w + std::fabs(d - w);
    };
    // The difference is taken on the linear scale: 0.25 minus -1.25 becomes 0.25 minus -0.75,
    // which is one day.
    COleDateTimeSpan s(linear(m_dt) - linear(other.m_dt));
    if (m_status != valid || other.m_status != valid)
        s.m_status = COleDateTimeSpan::invalid;
    return s;
}
