// CzanAdress: the address book as the main program sees it. Static functions start the module, create its
// views in the program's panes, let the program pick addresses and read the listed ones, and insert and
// delete branches and addresses on behalf of the views and the navigator.
#pragma once

#include "afx/CArray.h"
#include "exchange/model/AdressExchange.h"
#include "framework/GpContext.h"

class CView;
class CWnd;
class CAdrDoc;
class CAdrPM;

class CzanAdress
{
public:
    CzanAdress() = delete;

    // 1 once the address database is open; 0 while it is not (each call tries again and says why).
    static int Initialize();
    static CView* GetNavigator(CWnd* parent);
    static void FillNavigator();
    // The navigator's tab is shown again: its current place (branch or book) becomes the views' place, unless
    // the address book's context is current already.
    static void EnterNavigator();
    static CView* GetList(CWnd* parent);
    static CView* GetEditor(CWnd* parent);
    // Lets the user pick an address; the number of chosen addresses (1 or 0) with the address in the array.
    static int Search(CArrayEx<CAdressExchange>& result);
    // Every address of the current list, in its filter and order, with branch names and without employees.
    static int Export(CArrayEx<CAdressExchange>& result);
    static int Insert(const CGpContext& ctx, int copyPreset);
    static int Delete(const CGpContext& ctx, int doNotAsk);
    static void MoveFirst();
    static void MoveNext();
    static void MovePrev();
    static void MoveLast();
    static int IsCommandActive(UINT id);
    static void EndCellInput();

    // Opens the address book in a window of its own (navigator, editor and list); 1 shown, 0 when the module
    // cannot start. The main program's address book command calls it.
    static int ShowAddressBook(CWnd* parent);
    // A view of the module that goes away is forgotten, so that the next request makes a new one.
    static void ForgetView(CView* view);

    // The module's document and manager (null before the module started).
    static CAdrDoc* GetDocument();
    static CAdrPM* GetPM();
    // Ends the module: views are forgotten, the document and its database closed (tests and shutdown).
    static void Shutdown();
};
