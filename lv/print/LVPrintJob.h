// CLVPrintJob: one print or page preview of the open LV. It shows the print dialog, reads the chosen mask's print
// kind, has the builder of that kind fill a data tree (field maps, offer and LV, order list, covering letter),
// lays the mask out with the print engine and sends the pages to the printer, the preview, a PDF or a text file.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "exchange/model/AdressExchange.h"
#include "lv/print/LVPrintOptions.h"

class CDataNode;
class CDataTree;
class CLVPersistanceManager;
class CLVPrintDlg;
class CLVPrintView;
class CLvProject;
class CPrintEngine;
class CWnd;

using CLVFieldMap = std::unordered_map<CString, CString>;

// What the print needs of the program around it. The program answers from its GUI manager; lvtool from its
// arguments.
class CLVPrintHost
{
public:
    virtual ~CLVPrintHost();
    virtual CLVPersistanceManager* GetPM() = 0;
    // The first lines of a text, as many as the setting "ZeilenKurztext" says (2 when it is not set).
    virtual CString GetShortTextLines(const CString& text);
    // The structure level of the current context (0 the project, 1 lot, 2 trade, 3 and 4 titles).
    virtual int GetContextLevel();
    // The catalogue's short text of an article (by the manufacturer's id or name and the article number); empty
    // when there is none or no catalogue.
    virtual CString GetCatalogueShortText(const CString& producer, const CString& itemNo);
    // The open LV file's path.
    virtual CString GetDocumentPath();
    // The print-layouts folder, with a trailing "/".
    virtual CString GetPrintLayoutsPath();
    // Called while the rows are gathered; true when the user asked to stop (Escape).
    virtual bool Progress(int done);
    virtual void ProgressStart(const CString& text);
    virtual void ProgressEnd();
};

// The texts of a print in the user's language of printouts (the setting "PrintLanguage", else the language shown)
// for as long as the object lives, also when an exception passes.
class CPrintLanguageScope
{
public:
    CPrintLanguageScope();
    ~CPrintLanguageScope();
    CPrintLanguageScope(const CPrintLanguageScope&) = delete;
    CPrintLanguageScope& operator=(const CPrintLanguageScope&) = delete;
};

class CLVPrintJob
{
public:
    explicit CLVPrintJob(CLVPrintHost* pHost = nullptr);
    ~CLVPrintJob();
    CLVPrintJob(const CLVPrintJob&) = delete;
    CLVPrintJob& operator=(const CLVPrintJob&) = delete;

    void SetHost(CLVPrintHost* pHost) { m_pHost = pHost; }
    CLVPrintHost* GetHost() const { return m_pHost; }
    BOOL Initialize(BOOL bFlag);

    // One print run with the dialog (FALSE) or a page preview (TRUE). The main frame is the print view's parent.
    void Print(BOOL bPreview);
    // Prints the pages of the last layout again (the preview's "Drucken").
    void PrintLastLayout();

    // Whether printing goes ahead: in the TormakViaLV edition, when not every position of the LV has been matched
    // with SAP, the user is asked and No stops the print.
    static bool ConfirmSapMatched(CLVPersistanceManager* pm);

    // The print kind of a mask: 1 with the kind, or 0 after the message was shown.
    static int ReadPrintKind(const CString& path, CString& kind);

    // Lays out the mask of the options (and the covering letter when the options ask for it) over freshly built
    // data: 1 done; 0 after a message (or quietly when the user stopped it). No window is needed.
    int PrepareLayout(const CLVPrintOptions& options);
    // The laid-out pages (covering letter first) into a PDF file, page numbers from the options' first page.
    // 1 written; 0 with a message.
    int WritePdf(const CString& path);
    // The main mask's pages into a text file (UTF-8). 1 written; 0 with a message.
    int WriteTextFile(const CString& path);

    // Fills the tree for the current kind; non-zero on success.
    int BuildPrintData(CDataTree& tree, const CLVPrintOptions& options);
    void BuildFieldMaps();
    void AddRecordFields(CDataTree& tree, CDataNode* node, const CArray<COleVariant>& values, const CLVFieldMap& map,
                         const CStringArray& names);
    // The fields of index 0..lastFirst, then count fields from start. An index beyond either array ends the
    // build: 0 after the message, 1 done.
    int AddRecordFieldRanges(CDataTree& tree, CDataNode* node, const CArray<COleVariant>& values,
                             const CLVFieldMap& map, const CStringArray& names, int lastFirst, int start, int count);
    static int FindStringNoCase(const CStringArray& strings, const CString& text, int start);
    static bool HasNoPositionMarkers(const CString& text);
    static void AddVariantValue(CDataTree& tree, CDataNode* node, const CString& name, const COleVariant& value);
    static double ParseGermanNumber(const CString& text);

    int BuildOfferData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options);
    int BuildOrderListData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options);
    int BuildCoveringLetterData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options);
    // The catalogue's current article list: one list node with a row per article; 0 when there is no list.
    int BuildArticleList(CDataTree& tree, CDataNode* root);
    // The price comparison: project with the bidders' summary, cover addresses, structure rows with each bidder's
    // sums and positions with one block per bidder. 0 when the LV layer failed (the message was shown).
    int BuildPriceComparisonData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options);
    // Appends BIETERNAME, GP, PROZ and B (one line per bidder group) to a structure row of the comparison.
    static void AppendBidderSums(CArray<COleVariant>& values, CStringArray& names);
    // A VAT rate (a fraction) in percent: up to two decimals, decimal comma, trailing zeros dropped
    // (0.19 "19", 0.077 "7,7", 0.0725 "7,25").
    static CString FormatVatPercent(double rate);
    // The position or material list (ACC_POS) and the assembly times (ACC_MTIMES): the rows as the LV layer sums
    // the articles up. 0 when the project or the rows could not be read.
    int BuildAccListData(CDataTree& tree, CDataNode* root, const CLVPrintOptions& options);
    // The company logo of the page heads (HEADLOGO) on a node whose data has no project fields (the lists of the
    // catalogue and of the address book); nothing when there is no logo.
    static void AddHeadLogo(CDataTree& tree, CDataNode* node);
    // The address book's current list (the program plugs the address module in; without it no address list
    // prints): Export fills the list in its order, IsCommandActive answers for the list print command.
    using AddressListExport = int (*)(CArrayEx<CAdressExchange>& result);
    using AddressCommandActive = int (*)(UINT id);
    static void SetAddressListSource(AddressListExport exportList, AddressCommandActive isActive);
    // Whether the address book has a list to print.
    static bool IsAddressListAvailable();
    // One list node with a row per address of the address book's list; 0 (quietly) when there is none.
    int BuildAddressList(CDataTree& tree, CDataNode* root);
    // The DIN 276 cost report: one node with every cost group's amount and the project's heading values, 15 nodes
    // that refer to it. 0 when the sums or the project could not be read.
    int BuildDin276Data(CDataTree& tree, CDataNode* root);
    // W, VORHABEN, BAUHERR, VERFASSER, DATUM, TXT_MWST and GESAMTX00 from the project; 0 after a message when the
    // project lacks the planner's or the building owner's address slot.
    int AddDin276ProjectValues(CDataTree& tree, CDataNode* node, const CLvProject& project, int inclVat, double total);

    const CString& GetPrintKind() const { return m_strPrintKind; }
    void SetPrintKind(const CString& kind) { m_strPrintKind = kind; }
    const CString& GetMaskPath() const { return m_strMaskPath; }
    void SetMaskPath(const CString& path) { m_strMaskPath = path; }
    const CLVFieldMap& GetFieldMap() const { return m_mapFields; }
    const CLVFieldMap& GetTendererFieldMap() const { return m_mapTendererFields; }
    CPrintEngine* GetEngine() const { return m_pEngine.get(); }
    CPrintEngine* GetCoveringLetterEngine() const { return m_bCoveringLetter ? m_pLetterEngine.get() : nullptr; }
    CLVPrintDlg* GetDialog() const { return m_pDialog.get(); }
    const CLVPrintOptions& GetLastOptions() const { return m_lastOptions; }
    // What the page numbers of the laid-out pages add to their count: the covering letter's and the mask's pages
    // each begin at the options' first page number.
    int GetPageNumberOffset() const { return m_lastOptions.m_nStartSeite - 1; }
    // The text the last failed layout or output showed.
    const CString& GetLastError() const { return m_strLastError; }

    // The process-wide controller whose engine is laying out (the section callbacks read its kind).
    static CLVPrintJob* GetActive();
    // The carry-over sum of the section callback.
    static double GetCarryOver();
    static void ResetCarryOver();
    // The print view went with the main window.
    void ForgetView(CLVPrintView* pView)
    {
        if (m_pView == pView)
            m_pView = nullptr;
    }

private:
    void Report(const CString& text, unsigned int icon);
    // What the layouts noted beside their sheets (pictures that could not be read), once, in one message.
    void ReportNotes();
    CPrintEngine* EnsureEngine(std::unique_ptr<CPrintEngine>& engine);
    int LayOut(CPrintEngine* engine);
    // The tree's copy of the printed name of a record's field (the map's name, else the field's own).
    const CString* FieldName(CDataTree& tree, const CLVFieldMap& map, const CString& name);
    void CreatePrintView();

    CLVPrintHost* m_pHost = nullptr;
    CLVFieldMap m_mapFields;
    CLVFieldMap m_mapTendererFields;
    std::unique_ptr<CPrintEngine> m_pEngine;
    std::unique_ptr<CPrintEngine> m_pLetterEngine;
    std::unique_ptr<CLVPrintDlg> m_pDialog;
    CLVPrintView* m_pView = nullptr;
    bool m_bCoveringLetter = false;
    CString m_strPrintKind;
    CString m_strMaskPath;
    CString m_strLastError;
    CLVPrintOptions m_lastOptions;
    std::map<long, CString> m_mapFeeTypes;
    unsigned long long m_nNamesTree = 0;
    std::map<const CLVFieldMap*, std::unordered_map<CString, const CString*>> m_fieldNames;
    // While a layout's data is built: the names its mask reads (records add no other fields); null otherwise.
    const std::unordered_set<CString>* m_pMaskNames = nullptr;
};
