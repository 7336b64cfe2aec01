// CDnImportReader: reads DATANORM 4 and 5 article files and files their records into the standard tables of the
// current data set.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "afx/CString.h"
#include "material/store/MatLineStream.h"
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
        int dimensions = 0;     // articles given rows of "D" records
        int unlinked = 0;       // links of "D" records to a text the file does not have
        int skippedChanges = 0; // records of mode "A" (change) or "L" (delete), left unapplied
        int unreadable = 0;     // records that could not be read (wrong field count, bad number), skipped
        int controlChars = 0;   // control characters in texts, replaced by blanks
        std::map<char16_t, int> otherTypes; // records of types the import does not take ("P", "Z", ...), by type
        // Whether the run filed any record at all.
        bool FiledAnything() const
        {
            return articles + prices + texts + groups + rebates + workTimes + pictures + dimensions > 0;
        }
    };
    // A message and the file it is about.
    struct Message
    {
        CString path;
        CString text;
    };

    // Works on the current data set; its tables are opened or created on the first file that is accepted.
    CDnImportReader();

    // Reads one file and files its records. A record that cannot be read is skipped and named with its line and
    // cause; the rest is filed. The file is refused as a whole, the data set staying as it was, when it is no
    // regular file, too large, no DATANORM file, of version 3, or when it has article records and none of them
    // (or none of its records at all) can be read. Returns false then and when the file cannot be read.
    //
    // The code page: Auto reads a file in the one its umlauts show (DOS or Windows; Windows when it cannot tell;
    // UTF-8 is always recognised); a chosen one is used as chosen, and the first file whose umlauts show the other
    // gets one warning naming the file and a word as it reads (one for a whole delivery).
    enum class ECodePage { Auto, Windows, Dos };
    bool Import(const CString& path, ECodePage codePage);
    bool Import(const CString& path, bool dosCharset)
    {
        return Import(path, dosCharset ? ECodePage::Dos : ECodePage::Windows);
    }

    // A whole delivery: the companion files ending "WRG" and "RAB" first, then the file. False when any file
    // was refused.
    bool ImportDelivery(const CString& path, ECodePage codePage);
    bool ImportDelivery(const CString& path, bool dosCharset)
    {
        return ImportDelivery(path, dosCharset ? ECodePage::Dos : ECodePage::Windows);
    }

    const Counts& GetCounts() const { return m_counts; }
    // Every message of the runs so far: refusals, skipped records, replaced characters, unapplied changes, record
    // types not taken. Texts only, or with the file each is about.
    std::vector<CString> Messages() const;
    const std::vector<Message>& FileMessages() const { return m_messages; }
    // A file was refused.
    bool HadErrors() const { return m_bErrors; }
    // What the runs read, in one line: "DATANORM 5: 2 Artikel, 1 Preis, 0 Texte, ..., 3 unlesbare Sätze
    // übersprungen" (the version, then each kind of record read, one of a kind as one).
    CString CountsText() const;
    // Shows the messages once, capped, through the prompt service, after what was read (CountsText) where no file
    // was refused; nothing when there are none.
    void ShowSummary() const;
    int Version() const { return m_nVersion; }

private:
    class Fields;
    // A place in the file: the number of the line read last (from 1), which is the index of the next.
    struct Cursor
    {
        int line = 0;
    };
    bool ReadLine(Cursor& at, std::u16string_view& line, bool* ended = nullptr);
    void CountLine(int lineNo, std::u16string_view line, bool ended);
    bool OpenTables();
    CMatTable* Table(const char16_t* name, int kind, int valuesPerKey, CMatTableBody* parent = nullptr);
    CMatTable* LangSub(CMatTable* table, int kind);
    bool ReadHeader(const CString& line);
    void Records(bool file);
    void Dispatch(char16_t type, Fields& f, Cursor& at, std::u16string_view line);
    void ResetFileCounts();
    void Note(const CString& text);
    void Error(int line, const CString& text);
    void Warning(int line, const CString& text);

    void RecordA(Fields& f);
    void RecordB(Fields& f);
    void RecordT(Fields& f, Cursor& next, bool extra);
    void RecordD(Fields& f, Cursor& next);
    void RecordEnd(Fields& f);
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
    // The cents of a price field; read false (and the record named) when it is no number.
    long long ReadPrice(std::u16string_view cents, int line, bool& read);
    void FilePrice(MMDHANDLE article, long long cents, int line);
    MMDHANDLE UnitHandle(std::u16string_view code);
    void PrefetchNext(int line);
    // The first record of a key in a structure table, its words written in place.
    struct Words
    {
        CDnImportReader* reader;
        CMatTable* table;
        MMDHANDLE key;
        DWORD* record = nullptr;
        bool refused = false;
        void Put(int field, DWORD word);
    };
    MMDHANDLE Handle(std::u16string_view name);
    void SetText(CMatTable* t, MMDHANDLE key, int index, int field, std::u16string_view text);

    CMatDatenSatz* m_pSet = nullptr;
    bool m_bTablesOpen = false;
    bool m_bApply = false;
    CMatLineStream m_file; // the file, read line by line
    Cursor m_body;         // the line after the header
    int m_nVersion = 0;
    CString m_strPath;
    bool m_bEuro = false;
    CString m_strLastMainGroup;
    std::u16string m_scratch; // a text put together for a cell
    Counts m_counts;
    std::vector<Message> m_messages;
    bool m_bErrors = false;
    bool m_bCharsetNamed = false; // a chosen code page that the umlauts contradict was named (once per reader)
    // Of the file being read: the first line of every record that cannot be read, found by the first pass.
    std::vector<int> m_badRecords;
    int m_nFileErrors = 0;
    int m_nRecords = 0;           // records of the file, bad ones and the closing record included, and their
    int m_nRecordLines = 0;       // lines (the lines of a record read together with it counted one by one)
    int m_nArticleRecords = 0;    // "A" records of mode N, readable or not, and the readable ones
    int m_nReadableArticles = 0;
    int m_nLongKeys = 0;          // long-text keys named by article records, and text keys of "T" and "E"
    int m_nTextKeys[2] = {0, 0};  // records, as the first pass found them

    bool m_bFirstPass = false;    // a record is read for the first time: counted, and named when it cannot be read
    bool m_bFiling = false;       // the pass that files (records that cannot be read found in it are named after
    std::vector<Message> m_lateErrors; // those found before, ahead of the notes on single records)
    int m_nCheckedTo = 0;         // the last line read before filing began
    int m_nLastRecordLine = 0;    // the last record line, and whether it is cut off: no line end and no ";",
    bool m_bLastRecordCut = false; // or too few fields
    int m_nLastIncomplete = 0;    // the last line found with too few fields
    int m_nControlChars = 0;      // replaced in this file
    int m_nEndRecordLine = 0;     // the closing record of version 5 and the count it names
    long long m_nEndRecordCount = -1;
    std::map<char16_t, int> m_otherTypes; // of this file
    std::vector<CString> m_skippedChanges; // the first of their keys, each once, named in the summary
    std::set<std::u16string> m_skippedKeys; // every key left out ("A ART1", "T T122000"), of this file
    int m_nSkippedChanges = 0;              // of this file
    int m_nFileWarnings = 0;                // notes on single records of this file, named or only counted
    struct DimLink
    {
        CString article, key;
    };
    std::map<std::pair<int, size_t>, DimLink> m_dimLinks; // the text keys "D" records of this file link to, by line
                                                          // and group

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
    // Tables by a short key, for the groups an import files its articles under: the same few hundred keys are
    // looked up for every article, so they are kept in one flat open hash and found without building a text.
    class KeyedTables
    {
    public:
        // The table of the key (null when it has none), and where a new key's table goes.
        CMatTable** Find(std::u16string_view key);
        // The key's table, set or replaced.
        void Set(std::u16string_view key, CMatTable* table);

    private:
        struct Slot
        {
            uint32_t hash = 0;
            uint32_t entry = 0; // in m_entries, + 1; 0 for an empty slot
        };
        struct Entry
        {
            uint32_t at = 0; // the key in m_keys
            uint32_t length = 0;
            CMatTable* table = nullptr;
        };
        std::u16string_view KeyOf(const Entry& e) const { return std::u16string_view(m_keys).substr(e.at, e.length); }
        size_t SlotOf(std::u16string_view key, uint32_t hash) const;
        std::vector<Slot> m_slots;
        std::vector<Entry> m_entries;
        std::u16string m_keys; // the keys one after the other
    };
    KeyedTables m_mainGroups;
    KeyedTables m_goodsGroups; // by main group and key
    std::u16string m_groupName;
    std::u16string m_lastUnitCode; // the unit named last and its handle
    MMDHANDLE m_nLastUnit = 0;
    std::u16string m_lastLongKey; // the long-text key the last article named, and its handle
    MMDHANDLE m_nLastLongKey = 0;
    // The names of the next article record, hashed when their search was started (PrefetchNext): its line (from 1,
    // 0 for none) and where each name stands in it, so that the record's own reading of the same characters takes
    // the hash instead of hashing them again.
    struct AheadName
    {
        const char16_t* at = nullptr;
        size_t length = 0;
        uint32_t hash = 0;
    };
    int m_nAheadLine = 0;
    AheadName m_aheadNumber, m_aheadLongKey;
    MMDHANDLE AheadHandle(const AheadName& ahead, int line, std::u16string_view name);
};

// Function 211 with what the run filed handed back (counts may be null): the delivery's files into the data set.
int MmdImportDatanormCounted(MMDHANDLE dataSet, LPCTSTR path, int options, CDnImportReader::Counts* counts);
// Why a DATANORM delivery filed nothing (German, for users): no article to file, and the change and delete
// records it left unapplied.
CString MatDatanormNothingFiled(const CString& file, const CDnImportReader::Counts& counts);
