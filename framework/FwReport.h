// The framework's error reports: "%s, %ld:\n%s" with the source name and line, error icon, translated text.
#pragma once

#include "afx/AfxException.h"
#include "afx/AfxTypes.h"
#include "afx/CString.h"

void FwReportError(LPCTSTR source, long line, const CString& text);
void FwReportException(LPCTSTR source, long line, CException* e);
