// CDnImportReader: reads DATANORM 4 and 5 article files and files their records into the standard tables of the
// current data set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "afx/CString.h"
#include "material/store/MatTypes.h"

class CMatDatenSatz;
class CMatTable;
class CMatTableBody;

class CDnImportReader
{
public:
    // What one run filed, for the summary and for callers that report it.
    struct Counts
    {
        int articles = 0;
        int prices = 0;
        int texts = 0;   // text keys of "T" and "E" records
        int groups = 0;  // goods groups named by "S" records
        int rebates = 0; // rebate groups of "R" records
        int workTimes = 0;
        int pictures = 0;
        int skippedChanges = 0; // records of mode "A" (change) or "L" (delete), left unapplied
    };

    // Works on the current data set; its tables are opened or created on the first file that is accepted.
    CDnImportReader();

    // Reads one file and files its records. A file that is no DATANORM file, is of version 3 or holds broken
    // records is refused as a whole: the data set stays as it was. Returns false then and when the file
    // cannot be read.
    bool Import(const CString& path, bool dosCharset);

    // A whole delivery: the companion files ending "WRG" and "RAB" first, then the file. False when any file
    // was refused or had errors.
    bool ImportDelivery(const CString& path, bool dosCharset);

    const Counts& GetCounts() const { return m_counts; }
    // Every message of the runs so far: refusals, malformed fields, unknown records, unapplied changes.
    const std::vector<CString>& Messages() const { return m_messages; }
    bool HadErrors() const { return m_bErrors; }
    // Shows the messages once, capped, through the prompt service; nothing when there are none.
    void ShowSummary() const;
    int Version() const { return m_nVersion; }

private:
    class Fields;
    bool OpenTables();
    CMatTable* Table(const char16_t* name, int kind, int valuesPerKey, CMatTableBody* parent = nullptr);
    CMatTable* LangSub(CMatTable* table, int kind);
    bool ReadHeader(const CString& line);
    void Records(bool apply);
    void Error(int line, const CString& text);
    void Warning(int line, const CString& text);

    void RecordA(Fields& f);
    void RecordB(Fields& f);
    void RecordT(Fields& f, size_t& index, bool extra);
    void RecordD(Fields& f, size_t& index);
    void RecordS(Fields& f);
    void RecordR(Fields& f);
    void RecordC(Fields& f);
    void RecordG(Fields& f);

    MMDHANDLE Handle(const CString& name);
    void SetString(CMatTable* t, MMDHANDLE key, int index, int field, const CString& text);
    void SetWord(CMatTable* t, MMDHANDLE key, int index, int field, DWORD word);
    void SetFloat(CMatTable* t, MMDHANDLE key, int index, int field, float value);
    void StoreString(const char16_t* key, const CString& text);
    CMatTable* MainGroup(const CString& key);
    void FileArticle(MMDHANDLE article, const CString& mainKey, const CString& groupKey, const CString& text);
    void StorePrice(MMDHANDLE article, const CString& cents, int line);
    MMDHANDLE UnitHandle(const CString& code);

    CMatDatenSatz* m_pSet = nullptr;
    bool m_bTablesOpen = false;
    bool m_bApply = false;
    std::vector<CString> m_lines;
    size_t m_nLine = 0;
    int m_nVersion = 0;
    CString m_strPath;
    bool m_bEuro = false;
    CString m_strLastMainGroup;
    Counts m_counts;
    std::vector<CString> m_messages;
    bool m_bErrors = false;
    int m_nFileErrors = 0;
    std::vector<CString> m_skippedChanges;

    CMatTable* m_pTexts = nullptr;
    CMatTable* m_pExtraTexts = nullptr;
    CMatTable* m_pDimTexts = nullptr;
    CMatTable* m_pShortTexts = nullptr;
    CMatTable* m_pLongKeys = nullptr;
    CMatTable* m_pPrices = nullptr;
    CMatTable* m_pInfo1 = nullptr;
    CMatTable* m_pInfo2 = nullptr;
    CMatTable* m_pRebates = nullptr;
    CMatTable* m_pWorkTimes = nullptr;
    CMatTable* m_pStrings = nullptr;
    CMatTable* m_pGroups = nullptr;
    CMatTable* m_pMatchcodes = nullptr;
    CMatTable* m_pAlternatives = nullptr;
    CMatTable* m_pUnits = nullptr;
    CMatTable* m_pTotalTexts = nullptr;
    std::map<std::u16string, CMatTable*> m_mainGroups;
};
