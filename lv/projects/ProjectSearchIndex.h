// The project search: finds LV files in a folder tree by their project and builder data. An index database
// ("index.mdb" in the project folder) answers at once for the files it knows; a walk of the folders then
// examines every other LV file, and each one that matches is added to the index and to the results.
//
// One instance per process. A search is driven from the user-interface thread: the caller sets the subfolder
// flag, the notification window and the criteria, empties the results and calls StartSearch. The walk runs on
// a worker (the messenger starts it); it only lists folders and hands every candidate file to the
// user-interface thread (WM_USER + 2, answered by CheckFile), and reports progress with WM_USER + 1. All
// database work and every change of the results happen on the user-interface thread. Without a messenger of
// the program (tools, tests) the walk runs at once on the calling thread and the files are examined directly.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CArray.h"
#include "afx/CString.h"
#include "afx/COleVariant.h"
#include "exchange/model/LvProject.h"

class CDaoDatabase;
class CGpDocument;
class CLVPersistanceManager;

inline constexpr UINT WM_PROJECTSEARCH_PROGRESS = 0x0400 + 1; // WM_USER + 1
inline constexpr UINT WM_PROJECTSEARCH_CHECKFILE = 0x0400 + 2; // WM_USER + 2

// One set of search criteria, or one search result.
struct tSearchData
{
    CString FileName;      // criteria: the file pattern ("*.zlv"); result: the file name
    CString Path;          // criteria: the folder to search; result: the file's folder
    CString DateText;      // result: the project date as "%d.%m.%Y"
    CString FullText;      // criteria only
    CString NetText;       // criteria: the least net total; result: the net total as "%.2f"
    CString OfferNrText;   // result: "%ld" of the offer number
    CString OfferNrPrefix;
    CLvProject Project;
};

// The address the search filters on: the builder ("BH"), in the edition TormakViaLV the one of kind "FH".
CAdressExchange& GetSearchAddress(tSearchData& data);
const CAdressExchange& GetSearchAddress(const tSearchData& data);

// How a search reaches its window and runs its walk. The plain messenger runs the walk on the calling thread
// and examines each file at once; the program installs one that starts a worker and sends to the window.
class CProjectSearchMessenger
{
public:
    virtual ~CProjectSearchMessenger();
    // Runs proc(param): the plain one at once; false when it could not be started.
    virtual bool Begin(UINT (*proc)(LPVOID), LPVOID param);
    // Tells the worker of the last Begin to stop: its waiting send returns at once.
    virtual void Stop();
    virtual LRESULT Send(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Post(HWND wnd, UINT message);
};

class CProjectSearchIndex
{
public:
    static CProjectSearchIndex& GetInstance();
    // Installs the program's messenger (not owned); null restores the plain one.
    static void SetMessenger(CProjectSearchMessenger* messenger);
    // Where the index reports what it did on its own (a damaged index set aside); the program's output view.
    static void SetOutputLine(std::function<void(const CString&)> output);

    CProjectSearchIndex();
    ~CProjectSearchIndex();
    CProjectSearchIndex(const CProjectSearchIndex&) = delete;
    CProjectSearchIndex& operator=(const CProjectSearchIndex&) = delete;

    // brief: for the query of a search only, read without writing anything beside the index; an entry to change
    // opens it for writing.
    void Open(bool brief = false);
    int CreateIndexDatabase();
    void Close();
    int IsOpen() const { return m_bOpen; }
    CString GetIndexPath() const { return m_strIndexPath; }

    int UpdateEntry(const tSearchData& entry);
    // The entry of a saved LV document (its project record, folder and file name).
    int UpdateFromDocument(CGpDocument* document);
    // The entry of the LV the manager holds, as it was saved last (a temporary LV has none).
    int UpdateFromPM(CLVPersistanceManager* pm);
    // The folder of the index for this process instead of the "ProjektPath" setting (empty: the setting again);
    // nothing is stored.
    void SetIndexFolder(const CString& folder);
    void BuildFilters();
    int QueryIndex();
    int StartSearch();
    void Disable();
    // Whether a search runs. While it does the index stays open between files; the window that shows the
    // search closes it (Close) when told of the end.
    int IsRunning() const;
    int CheckFile(const CString& fullPath);

    // Set before StartSearch.
    int m_nSubfolders = 1;
    HWND m_hNotifyWnd = nullptr;
    tSearchData m_Criteria;
    CArrayEx<tSearchData> m_Results;

    // The filters of the criteria, with the names of their parameters ("pName"); and the values.
    struct Filter
    {
        CString text;
        std::vector<std::pair<CString, COleVariant>> params;
        void Add(const CString& fragment, const CString& name, const COleVariant& value);
        void Add(const CString& fragment);
    };
    const Filter& GetIndexFilter() const { return m_IndexFilter; }
    const Filter& GetProjectFilter() const { return m_ProjectFilter; }
    const Filter& GetAddressFilter() const { return m_AddressFilter; }

    // The entries of one folder as one listing gives them: each name with its kind as the listing tells it
    // (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...), in the listing's order, without "." and "..".
    struct FolderEntry
    {
        std::u16string name;
        unsigned char type = 0;
    };
    using FolderListing = std::vector<FolderEntry>;

    // The state one walk shares with its worker; the worker of an old search keeps its own and cannot act
    // under the flag of a new one.
    struct Run
    {
        std::atomic<int> running{1};
        int subfolders = 1;
        HWND wnd = nullptr;
        CString folder;
        CString pattern;
        std::unordered_set<std::u16string> known; // lower-cased full paths that the index holds
        // The folders the index query listed to see which of its files are there, by their path with a "/" at
        // its end: the walk takes these listings instead of reading the folders again.
        std::unordered_map<std::u16string, FolderListing> listings;
        CProjectSearchMessenger* messenger = nullptr;
    };

private:
    // A damaged index is renamed aside and made anew; returns whether the index is open afterwards.
    bool ReplaceDamagedIndex(const CString& why);
    // An index that failed with the error code: damaged, it is replaced as above (whether it is open afterwards);
    // only not usable now (another program writes it, no rights, a full disk), it is left as it is, the user is
    // told why, and the walk answers alone (false).
    bool TakeIndexFailure(long code, const CString& why);
    void SetOrInsert(CDaoDatabase& db, const tSearchData& entry);

    int m_bOpen = 0;
    bool m_bWritable = false; // open for writing, not for a brief read
    long m_nQueryError = 0;   // the error of the last failed QueryIndex: its code and text
    CString m_strQueryError;
    std::unique_ptr<CDaoDatabase> m_pIndexDB;
    std::unique_ptr<CDaoDatabase> m_pFileDB;
    CString m_strIndexPath;
    CString m_strIndexFolder; // the folder given for this process, else the setting
    Filter m_IndexFilter, m_ProjectFilter, m_AddressFilter;
    bool m_bScopeOnly = false; // the index filter names only the file pattern and the folder
    std::shared_ptr<Run> m_pRun;
    std::unordered_set<std::u16string> m_Known;
    std::unordered_map<std::u16string, FolderListing> m_Listings;
};

// The body of the worker: walks the folders of one search.
UINT ProjectSearchThreadProc(LPVOID param);
