// Files tender texts into a text book: the items of a THB 1.5 book or a tender-text database, or a DATANORM
// delivery, become the articles of a material data set under its manufacturer (abbreviation and name).
#pragma once

#include <vector>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "material/store/DnImportReader.h"

class CItemExchange;

class CTextBookFiler
{
public:
    struct Result
    {
        int filed = 0;     // articles written
        int skipped = 0;   // items without an article number
        int unapplied = 0; // DATANORM change and delete records, left unapplied
        bool nothingFiled = false; // read, but no article to file: nothing was made or changed
        std::vector<CString> problems;
        CString error; // why nothing was filed
    };

    // Files the items into the data-set file at path: a new file is made for the manufacturer, an existing
    // one must be that manufacturer's (same abbreviation); articles of the same number are replaced. The file
    // is written once, at the end: when anything fails it stays as it was. True when written.
    static bool FileItems(const CString& path, const CString& id, const CString& name,
                          const CArray<CItemExchange>& items, Result& result);
    // The manufacturer of a data-set file (abbreviation and name), read without taking its lock; false when
    // the file is no readable data set.
    static bool ReadManufacturer(const CString& path, CString& id, CString& name);
    // The same for a DATANORM delivery, read by the material library's import (with its "WRG" and "RAB" files).
    static bool FileDatanorm(const CString& path, const CString& id, const CString& name, const CString& file,
                             bool dosCharset, Result& result);
    // With the import's options (MMD_DATANORM_DOS, MMD_DATANORM_DETECT: nobody chose, the umlauts tell).
    static bool FileDatanorm(const CString& path, const CString& id, const CString& name, const CString& file,
                             int options, Result& result);
};
