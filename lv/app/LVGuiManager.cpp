// The program's GUI manager: panes, function keys and the commands that belong to no view.
#include "lv/app/LVGuiManager.h"

#include "afxui/CFrameWnd.h"
#include "afxui/CSplitterWnd.h"
#include "afxui/CWinApp.h"
#include "exchange/model/Travex.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVNewNode.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "uiext/GpFormView.h"
#include "uiext/zanFKeyBar.h"
#include "uiext/zanStdOut.h"

namespace {
CLVGuiManager::AddressBookOpener g_addressBookOpener = nullptr;
} // namespace

IMPLEMENT_DYNAMIC(CLVGuiManager, CGuiManager)

BEGIN_MESSAGE_MAP(CLVGuiManager, CGuiManager)
ON_COMMAND_RANGE(ID_NEW_LOT, ID_NEW_TITLE, &CLVGuiManager::OnNewNode)
ON_COMMAND(ID_ADDRESS_BOOK, &CLVGuiManager::OnAddressBook)
END_MESSAGE_MAP()

CLVGuiManager::CLVGuiManager() = default;
CLVGuiManager::~CLVGuiManager() = default;

void CLVGuiManager::SetAddressBookOpener(AddressBookOpener opener)
{
    g_addressBookOpener = opener;
}

int CLVGuiManager::Init()
{
    // How many lines of a long text make its short text in exports and prints; written back when missing, so
    // that the exchange library, which reads the setting itself, finds it too.
    CTravex::ReadSettingsInt(u"ZeilenKurztext", m_nShortTextLines, 2);
    CTravex::ReadSettingsInt(u"NimmKurztext", m_bTakeShortText, 1);
    return CGuiManager::Init();
}

int CLVGuiManager::OnCreateClient(CFrameWnd* frame, CCreateContext* ctx)
{
    // The document's own view: it carries the document template's frame, shows nothing itself.
    if (ctx != nullptr && ctx->m_pNewViewClass != nullptr) {
        CCreateContext hidden = *ctx;
        auto* pView = AfxCreateObjectAs<CWnd>(ctx->m_pNewViewClass);
        if (pView == nullptr ||
            !pView->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST + 0x80, &hidden))
            return 0;
    }
    m_pSplitter = new CSplitterWnd;
    if (!m_pSplitter->CreateStatic(frame, 2, 1)) {
        delete m_pSplitter;
        m_pSplitter = nullptr;
        return 0;
    }
    CCreateContext context;
    if (ctx != nullptr)
        context = *ctx;
    context.m_pNewViewClass = RUNTIME_CLASS(CzanNoView);
    m_pSplitter->CreateView(0, 0, RUNTIME_CLASS(CzanNoView), CSize(100, 500), &context);
    context.m_pNewViewClass = RUNTIME_CLASS(CzanStdOut);
    m_pSplitter->CreateView(1, 0, RUNTIME_CLASS(CzanStdOut), CSize(100, 160), &context);
    m_pEditorPane = dynamic_cast<CView*>(m_pSplitter->GetPane(0, 0));
    m_pOutput = dynamic_cast<CzanStdOut*>(m_pSplitter->GetPane(1, 0));
    m_pSplitter->SetRowInfo(0, 540, 40);
    m_pSplitter->SetRowInfo(1, 160, 30);
    CzanStdOut::SetStdOut(m_pOutput);
    if (m_pEditorPane != nullptr)
        frame->SetActiveView(m_pEditorPane, FALSE);
    return 1;
}

void CLVGuiManager::SetFunctionKeys(CzanFKeyBar* pBar)
{
    if (pBar == nullptr)
        return;
    pBar->ResetButton(-1);
    pBar->SetButton(0, ID_HELP_FINDER, AppText(u"F1 Hilfe"));
    pBar->SetButton(1, ID_NEW_LOT, AppText(u"F2 Los"));
    pBar->SetButton(2, ID_NEW_TRADE, AppText(u"F3 Gewerk"));
    pBar->SetButton(3, ID_NEW_TITLE, AppText(u"F4 Titel"));
    pBar->SetButton(4, ID_FILE_SAVE, AppText(u"F5 Speichern"));
    pBar->SetButton(7, ID_ADDRESS_BOOK, AppText(u"F8 Adressen"));
}

void CLVGuiManager::SaveSettings()
{
    WriteSettingsInt(u"LastRun", 1);
}

void CLVGuiManager::OnNewNode(UINT nID)
{
    CLVDoc* pDoc = CLVDoc::GetLVDoc();
    auto* pPM = pDoc ? dynamic_cast<CLVPersistanceManager*>(pDoc->GetPM()) : nullptr;
    CLVNewNode dlg(AfxGetMainWnd());
    dlg.m_nNodeKind = nID == ID_NEW_LOT ? 1 : nID == ID_NEW_TRADE ? 2 : 3;
    dlg.m_strCaption = nID == ID_NEW_LOT     ? AppText(u"Neues Los")
                       : nID == ID_NEW_TRADE ? AppText(u"Neues Gewerk")
                                             : AppText(u"Neuer Titel");
    dlg.m_strFile = pPM ? pPM->GetRecentNamesFile() : CString();
    if (dlg.DoModal() != IDOK)
        return;
    CzanStdOut::StdOut(CString::Formatted(AppText(u"%s: %s"), dlg.m_strCaption, dlg.m_strName));
}

void CLVGuiManager::OnAddressBook()
{
    if (g_addressBookOpener != nullptr && g_addressBookOpener(AfxGetMainWnd()))
        return;
    AfxMessageBox(AppText(u"Das Adressbuch ist in dieser Installation nicht enthalten."), MB_OK | MB_ICONINFORMATION);
}
