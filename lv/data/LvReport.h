// Error reports and translation of the LV data layer: database errors are shown with the source name and the
// line where they were caught ("%s, %ld:\n%s"), and every German user text passes through the translation.
#pragma once

#include "afx/AfxException.h"
#include "afx/CString.h"
#include "dao/CDaoException.h"

// The text to show for a German text or a translation key.
CString LvTranslate(LPCTSTR text);

// The description of a DAO error ("" when it has none) and its code (0 when none).
CString LvDaoText(CDaoException* e);
long LvDaoCode(CDaoException* e);

// Shows a DAO error (its description) or any other exception (its message) with source and line, error icon,
// and deletes the exception.
void LvReportDao(LPCTSTR source, long line, CDaoException* e);
void LvReportException(LPCTSTR source, long line, CException* e);
// Shows a text with source and line.
void LvReportText(LPCTSTR source, long line, const CString& text);

// Runs body and gives what it returns; a DAO error or any other exception it throws is shown with source and line
// (as LvReportDao and LvReportException show it), and then the result is 0 (or nothing for a void body).
template <class Body> auto LvReported(LPCTSTR source, long line, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (CDaoException* e) {
        LvReportDao(source, line, e);
    } catch (CException* e) {
        LvReportException(source, line, e);
    }
    return decltype(body())();
}

// Source names of the reports.
inline constexpr const char16_t* LV_SRC_PM = u"LVPersistanceManager";
inline constexpr const char16_t* LV_SRC_STRUCTURE = u"PMStructure";
inline constexpr const char16_t* LV_SRC_CALCULATOR = u"PMCalculator";
