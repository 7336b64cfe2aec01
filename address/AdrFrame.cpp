// CAdrFrame: the address book's window.
#include "address/AdrFrame.h"

#include "afxui/AfxWin.h"

#include "address/AdrAfx.h"
#include "address/AdrPM.h"
#include "address/zanAdress.h"

IMPLEMENT_DYNAMIC(CAdrFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CAdrFrame, CFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {
CAdrFrame* g_pFrame = nullptr;
}

CAdrFrame::CAdrFrame() = default;

CAdrFrame::~CAdrFrame()
{
    if (g_pFrame == this)
        g_pFrame = nullptr;
}

CAdrFrame* CAdrFrame::GetOpen()
{
    return g_pFrame;
}

CAdrFrame* CAdrFrame::Open(CWnd* parent)
{
    if (g_pFrame == nullptr) {
        if (!CzanAdress::Initialize())
            return nullptr;
        auto* frame = new CAdrFrame;
        if (!frame->Create(nullptr, DovrakTranslate(u"Adressbuch"), WS_OVERLAPPEDWINDOW, CRect(40, 40, 1000, 720),
                           parent)) {
            delete frame;
            return nullptr;
        }
        g_pFrame = frame;
        frame->m_pNavigator = CzanAdress::GetNavigator(frame);
        frame->m_pEditor = CzanAdress::GetEditor(frame);
        frame->m_pList = CzanAdress::GetList(frame);
        CzanAdress::FillNavigator();
        CzanAdress::MoveFirst();
        frame->RecalcLayout();
        if (frame->m_pList != nullptr)
            frame->SetActiveView(frame->m_pList, FALSE);
    } else if (CAdrPM* pm = CzanAdress::GetPM()) {
        // Coming back from another part of the program: the address under the list's cursor is current again.
        pm->EnterCurrentRow();
    }
    g_pFrame->ShowWindow(SW_SHOW);
    g_pFrame->BringWindowToTop();
    return g_pFrame;
}

void CAdrFrame::RecalcLayout(BOOL)
{
    CRect rc;
    GetClientRect(&rc);
    // The navigator takes a quarter of the width, the editor a little more than the upper half of the rest.
    const int left = std::max(160, rc.Width() / 4);
    const int split = std::max(200, rc.Height() * 11 / 20);
    if (m_pNavigator && m_pNavigator->m_hWnd)
        m_pNavigator->MoveWindow(0, 0, left, rc.Height());
    if (m_pEditor && m_pEditor->m_hWnd)
        m_pEditor->MoveWindow(left + 2, 0, rc.Width() - left - 2, split);
    if (m_pList && m_pList->m_hWnd)
        m_pList->MoveWindow(left + 2, split + 2, rc.Width() - left - 2, rc.Height() - split - 2);
}

void CAdrFrame::OnClose()
{
    // A pending cell input is kept before the window goes out of sight.
    CzanAdress::EndCellInput();
    ShowWindow(SW_HIDE);
}

void CAdrFrame::PostNcDestroy()
{
    if (g_pFrame == this)
        g_pFrame = nullptr;
    CFrameWnd::PostNcDestroy();
}
