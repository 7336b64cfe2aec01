// CzanKatalog: the one class through which the program reaches the manufacturers' catalogues (text books):
// article data for LV items, searching and choosing articles, filing LV items as articles, new catalogues from
// LV items and DATANORM deliveries, and the three catalogue views. Static members only; the state is the
// library's.
#pragma once

#include <functional>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "catalogue/Hersteller.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GpContext.h"

class CFont;
class CLvProject;
class CMmdPM;
class CMmdDoc;
class CView;
class CWnd;

class CzanKatalog
{
public:
    CzanKatalog() = delete;

    static int Initialize(const wchar_t* ignored, int readOnly, const wchar_t* extensionFilter);
    static void ReInit();
    static const CArray<CHersteller>& GetHerstellerList();
    static void MoveFirst();
    static void MoveNext();
    static void MovePrev();
    static void MoveLast();
    static void Move(long row);
    static void SetFont(CFont* font);
    static int IsCommandActive(unsigned commandId);
    static int UpdateItemPrice(CString manufacturer, CString articleNumber, double price);
    static CString GetKurzText(CString manufacturer, const CString& articleNumber);
    static int GetArtikel(CItemWork& item, CString manufacturer, const CString& articleNumber);
    static int Export(CArray<CItemWork>& out);
    static int GetRabattGruppen(const CString& manufacturerId, CArray<CRabGruppe>& out, int sorted);
    static int Search(CString manufacturerId, int longText, CArray<CItemExchange>& out,
                      const CString& articleNumberPrefix);
    static int Select(CString manufacturerId, CItemExchange& out);
    static int Import_Pos_ASD(CArray<CItemExchange>& out, const CString& asdFile, const CString& ignored);
    static int Import(const CString& manufacturerId, const CString& manufacturerName, CArray<CItemExchange>& items);
    static int Import_Datanorm(const CString& manufacturerId, const CString& manufacturerName,
                               const CString& datanormFile, bool option);
    // The same with the delivery's character set: DOS, Windows, or (Auto) none chosen, the file's umlauts tell.
    enum class ECharset { Auto, Windows, Dos };
    static int Import_Datanorm(const CString& manufacturerId, const CString& manufacturerName,
                               const CString& datanormFile, ECharset charset);
    static void FillArticleData(CLvProject* project);
    static int InsertItem(const CItemWork& item, int askUser);
    static void SetEditSignals(int first, int second);
    static CView* GetNavigator(CWnd* parent);
    static CView* GetEditor(CWnd* parent);
    static CView* GetList(CWnd* parent);
    static void FillNavigator();
    // Looks for catalogues made since the catalogue was started (cattool, another program): their data sets are
    // opened and the manufacturers read again, as they are when a data set was switched off or on. 1 when the
    // manufacturers were read again, 0 otherwise (or before the start).
    static int FindNewCatalogues();
    // After the data sets were switched on or off (or registered): the manufacturers and a filled navigator show
    // the data sets that are on.
    static void FollowDataSets();
    static int Insert(CGpContext& context, int copy);
    static int Delete(CGpContext& context, int noQuestion);
    static void ShowProperties(CGpContext& context);

    // --- our additions
    // Initialize for a program without windows (the command-line tools): no GUI manager is asked for. Without the
    // window library the catalogue has no document, no views and no dialogs. Without calculation the calculation
    // data are not opened (nor their missing folder named): articles come without their calculation values.
    static int InitializeWithoutGui(int readOnly, const wchar_t* extensionFilter, bool calculation = true);
    // The read-only flag given to Initialize.
    static int IsReadOnly();
    static CMmdDoc* GetDocument();
    static CMmdPM* GetManager();
    static CFont* GetFont();
    static int GetEditSignal(int index);
    // A name that becomes a folder or file name: not empty, no "/" or "\", no NUL or control character, not only
    // dots. False (with the message shown) when it cannot be used.
    static bool CheckFileName(const CString& name);
    // The module's close routine: frees the document and the catalogue list (also for tests that start again).
    static void Close();
    // The navigator, editor and list made for a frame that is gone: made anew for the next one.
    static void ForgetViews();

    // The modal dialogs, replaceable for tests: the search dialog (mode 0 search, 1 select, 2 import; the title)
    // and the insert dialog (the item to edit). Each returns IDOK or IDCANCEL; null restores the windows.
    using SearchRunner = std::function<int(CMmdPM& pm, int mode, const CString& title)>;
    using InsertRunner = std::function<int(CItemWork& item)>;
    static void SetSearchRunner(SearchRunner runner);
    static void SetInsertRunner(InsertRunner runner);

    // The longest manufacturer ID (Kürzel) a data set keeps.
    static constexpr int kMaxIdLength = 4;
    // An ID that a data set can keep (not empty, at most kMaxIdLength characters of 8 bits, no control character
    // or slash). False (with the message shown) when it cannot be used.
    static bool CheckId(const CString& id);

private:
    // Makes a new catalogue's data set, in a hidden folder beside the catalogue's folder where nobody sees it before
    // it is whole; 1 done (file: where its file will be), 0 (told) when it cannot be made.
    static int MakeCatalogueFolder(const CString& id, const CString& name, CString& file);
    // The catalogue that MakeCatalogueFolder made last is taken away again (a refused import), or, once its data
    // set is saved, put into place: its folder with the info file, and its registration last. 1 done; 0 (told,
    // and nothing of it left) when it could not be put there.
    static void DiscardMadeCatalogue();
    static int KeepMadeCatalogue();
};
