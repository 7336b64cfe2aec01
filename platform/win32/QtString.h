// Conversions between CString and QString (both UTF-16, copied unit by unit).
#pragma once

#include <QString>

#include "afx/CString.h"

inline QString ToQString(const CString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.GetString()), s.GetLength());
}

inline CString FromQString(const QString& s)
{
    return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}
