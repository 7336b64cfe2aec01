// The project's forms in the editor pane: CLVProjectView (head fields of the project and tabs with the project
// data, one address per party, the texts, covering letter and contract), shown for the LV's project node, and
// CPSProjectView, its counterpart for the bidder part (the current bidder's address and rebates first, then the
// project's own data and texts). CLVProjectData, CLVProjectAddress and CPSBieterAddress are their tab pages.
#pragma once

#include <vector>

#include "exchange/model/AdressExchange.h"
#include "lv/editor/LVEditorPanes.h"
#include "uiext/GpFormView.h"

class CLVEditor;
class CLVRtfEditor;
class CLVPersistanceManager;
class CPSBieterRabatt;
class CzanTabWnd;

inline constexpr UINT IDD_LVPROJECTVIEW = 2010;
inline constexpr UINT IDD_LVPROJECTVIEW_BRAND = 2011;
inline constexpr UINT IDD_LVPROJECTADDRESS = 2012;
inline constexpr UINT IDD_LVPROJECTDATA = 2013;

// Head fields of the project view.
inline constexpr UINT IDC_PRJ_NUMBER = 1041;
inline constexpr UINT IDC_PRJ_DATE = 1076;
inline constexpr UINT IDC_PRJ_NAME = 1232;
inline constexpr UINT IDC_PRJ_DELIVERYDATE = 1028;
inline constexpr UINT IDC_PRJ_DELIVERYTIME = 1220;
inline constexpr UINT IDC_PRJ_DELIVERYPLACE = 1219;
inline constexpr UINT IDC_PRJ_FORMTYPE = 1040;
inline constexpr UINT IDC_PRJ_TRADE = 1145;
inline constexpr UINT IDC_PRJ_OFFERNR = 1031;
inline constexpr UINT IDC_PRJ_OFFERPREFIX = 1032;
inline constexpr UINT IDC_PRJ_CLERK_DEPT = 1082;
inline constexpr UINT IDC_PRJ_CLERK_NAME = 1098;
inline constexpr UINT IDC_PRJ_CLERK_PHONE = 1101;
inline constexpr UINT IDC_PRJ_CLERK_FAX = 1073;
inline constexpr UINT IDC_PRJ_CLERK_MAIL = 1097;
inline constexpr UINT IDC_PRJ_CLERK_SIGN = 1087;
inline constexpr UINT IDC_PRJ_CLERK_MESSAGE = 1086;
inline constexpr UINT IDC_PRJ_DELIVERYCHECK = 1050;
inline constexpr UINT IDC_PRJ_SEPARATOR = 1148;
inline constexpr UINT ID_PRJ_UPDATE_CLERK = 1044;
inline constexpr UINT ID_PRJ_UPDATE_SAP = 1243;
inline constexpr UINT ID_PRJ_TAKE_ADDRESS = 1247;
// Bit 19 of the project flags: set while the project has no delivery date ("Abgabe bis" not checked).
inline constexpr long LV_PF_NO_DELIVERY = 0x80000;

// The address book's address in the order of the address forms' eighteen fields.
std::vector<COleVariant> ProjectAddressValues(const CAdressExchange& address);

// A page of the project with the address book's command 1247: refused while the LV is locked, in a read-only
// page and in a page that is not the LV's own ("P").
class CLVProjectPage : public CzanFormView
{
    DECLARE_DYNAMIC(CLVProjectPage)
public:
    explicit CLVProjectPage(UINT nIDTemplate);
    ~CLVProjectPage() override;
    void SetReadOnly(int bReadOnly) override;
    BOOL CanTakeAddress() const;

protected:
    DECLARE_MESSAGE_MAP()
    void OnUpdateTakeAddress(CCmdUI* pCmdUI);
};

// The project data page: building project, the project's address, referee.
class CLVProjectData : public CLVProjectPage
{
    DECLARE_DYNCREATE(CLVProjectData)
public:
    CLVProjectData();
    ~CLVProjectData() override;
    void OnInitialUpdate() override;
    static void RegisterTemplate();
    // Takes the first address the address book's search gives (the command of the button).
    void OnTakeAddress();

protected:
    DECLARE_MESSAGE_MAP()
};

// One party's address of the project (kind "PL", "BH", "AT", "AN" or "FH").
class CLVProjectAddress : public CLVProjectPage
{
    DECLARE_DYNCREATE(CLVProjectAddress)
public:
    CLVProjectAddress();
    ~CLVProjectAddress() override;
    void OnInitialUpdate() override;
    static void RegisterTemplate();
    void OnTakeAddress();

protected:
    DECLARE_MESSAGE_MAP()
};

// The current bidder's address (table Tenderer); taking an address is allowed also while the LV is locked.
class CPSBieterAddress : public CzanFormView
{
    DECLARE_DYNCREATE(CPSBieterAddress)
public:
    CPSBieterAddress();
    ~CPSBieterAddress() override;
    void OnInitialUpdate() override;
    void OnTakeAddress();

protected:
    DECLARE_MESSAGE_MAP()
};

// The head fields and tabs common to both project views.
class CLVProjectViewBase : public CzanFormView, public ILVPaneView
{
    DECLARE_DYNAMIC(CLVProjectViewBase)
public:
    explicit CLVProjectViewBase(UINT nIDTemplate);
    ~CLVProjectViewBase() override;

    CzanTabWnd* GetTabs() const { return m_pTabs; }
    CLVProjectData* GetProjectData() const { return m_pData; }
    CLVEditor* GetPreText() const { return m_pPreText; }
    CLVEditor* GetPostText() const { return m_pPostText; }
    CLVRtfEditor* GetContract() const { return m_pContract; }

    void OnSize(UINT nType, int cx, int cy) override;
    void SetReadOnlyPane(int readOnly) override { SetReadOnly(readOnly); }
    void CommitPendingText() override;
    void SetTextFont(CFont* pFont) override;

protected:
    DECLARE_MESSAGE_MAP()
    CView* MakePane(CRuntimeClass* pClass);
    // Head fields of the edition; offerFields: the offer number instead of the trade.
    void AddHeadFields(int level, bool offerFields);
    CLVEditor* BindEditor(const CString& field, bool alias);
    CLVRtfEditor* BindRtfEditor(const CString& field, bool alias);
    void FinishHead();
    static void SetFixedContext(CGpFormView* view, const CString& root, const CString& firstId, const CString& secondId);
    CLVPersistanceManager* PM() const;

    CzanTabWnd* m_pTabs = nullptr;
    CLVProjectData* m_pData = nullptr;
    CLVEditor* m_pPreText = nullptr;
    CLVEditor* m_pPostText = nullptr;
    CLVRtfEditor* m_pContract = nullptr;
};

class CLVProjectView : public CLVProjectViewBase
{
    DECLARE_DYNCREATE(CLVProjectView)
public:
    CLVProjectView();
    ~CLVProjectView() override;

    const std::vector<CLVProjectAddress*>& GetAddressViews() const { return m_Addresses; }
    CLVRtfEditor* GetCover() const { return m_pCover; }

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void SetReadOnly(int bReadOnly) override;
    void CommitPendingText() override;

    static void RegisterTemplates();
    void OnDeliveryCheck();
    void OnUpdateClerk();
    void OnUpdateFromSap();
    // The box "Abgabe bis" shows the project's flag, the pickers follow it.
    void ShowDeliveryState();
    // The date, the delivery date and its time are committed as they are shown (a new LV's date and delivery date
    // show the day, its time none), so that the LV holds what its head showed when it was made.
    void StoreShownDates();

protected:
    DECLARE_MESSAGE_MAP()

    std::vector<CLVProjectAddress*> m_Addresses;
    CLVRtfEditor* m_pCover = nullptr;
    bool m_bBrand = false;
};

class CPSProjectView : public CLVProjectViewBase
{
    DECLARE_DYNCREATE(CPSProjectView)
public:
    CPSProjectView();
    ~CPSProjectView() override;

    CPSBieterAddress* GetBidderAddress() const { return m_pAddress; }
    CPSBieterRabatt* GetRebates() const { return m_pRebates; }
    long GetShownTenderer() const { return m_lTenderer; }

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void SetReadOnly(int bReadOnly) override;
    // The GUI manager's lock of the bidder part reaches the head fields only (see the definition).
    void SetReadOnlyPane(int readOnly) override;

    // The bidder pages follow the project's current bidder.
    void FollowCurrentTenderer();

protected:

    CPSBieterAddress* m_pAddress = nullptr;
    CPSBieterRabatt* m_pRebates = nullptr;
    long m_lTenderer = -2;
};

// Registers the project views for their slots of the editor pane.
void RegisterProjectViews();
