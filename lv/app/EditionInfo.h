// The running edition of the program: company and product under which its settings live, the application title
// and the settings key; chosen at start-up from the "Edition" argument or the edition data files.
#pragma once

#include <vector>

#include "afx/CString.h"

class CEditionInfo
{
public:
    CString m_strCompany;
    CString m_strProduct;
    CString m_strAppTitle;
    CString m_strSettingsKey; // "Software\<company>\<product>\Settings"
    CString m_strEditionName;
    CString m_strVersionKey;

    // Chooses the edition from the arguments or from the data files of the program folder; 1 on success, 0 when
    // start-up must end (every failure is told to the user).
    int Select(const std::vector<CString>& args, const CString& programFolder);
    // Fills company, product and title for a version key and edition name; false when the program does not
    // know them.
    bool Fill(const CString& versionKey, const CString& editionName);
};

// The one edition record of the process.
CEditionInfo& GetEditionInfo();
// The edition- and language-specific variant of a file (splash, about, head logo, revision file).
CString GetLocalizedEditionFile(const CString& file, int a, int b, int c);
