// Common ground of the positions grid tests: a generated LV opened through the manager, shown in a grid view in a
// frame window of its own, with helpers to read cells as the user sees them and to type into them.
#pragma once

#include <initializer_list>
#include <memory>

#include "GuiHarness.h"
#include "LvPositionTest.h"
#include "afxui/AfxWin.h"
#include "framework/GuiManager.h"
#include "lv/editor/LVGridList.h"

class GridListTest : public LvPositionTest
{
protected:
    void SetUp() override
    {
        LvPositionTest::SetUp();
        m_app = std::make_unique<CWinApp>(u"Positionsgitter");
        m_gui = new CGuiManager;
    }
    void TearDown() override
    {
        if (m_frame != nullptr)
            m_frame->DestroyWindow();
        testgui::Pump();
        if (pm)
            pm->CloseWorkspace();
        pm.reset();
        delete m_gui;
        m_app.reset();
        LvPositionTest::TearDown();
    }
    // Opens the LV and a grid over it.
    void OpenGrid(const LvFixtureSpec& spec, bool unlock = true, int width = 1150, int height = 620,
                  const char16_t* beforeOpen = nullptr)
    {
        if (beforeOpen == nullptr)
            OpenGridAfter(spec, {}, unlock, width, height);
        else
            OpenGridAfter(spec, {beforeOpen}, unlock, width, height);
    }
    // The same after statements run on the file before it is opened.
    void OpenGridAfter(const LvFixtureSpec& spec, std::initializer_list<const char16_t*> beforeOpen,
                       bool unlock = true, int width = 1150, int height = 620)
    {
        if (beforeOpen.size() == 0) {
            Open(spec, unlock);
        } else {
            const CString path = PathOf("pos.zlv");
            ASSERT_TRUE(LvFixtureCreate(path, spec));
            ExecuteOn(path, beforeOpen);
            pm = std::make_unique<CLVPersistanceManager>();
            pm->Init(nullptr);
            ASSERT_EQ(1, pm->OpenWorkspace(path));
            if (unlock)
                pm->UpdateProjectFlags(0);
        }
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Positionen", WS_OVERLAPPEDWINDOW, CRect(0, 0, width, height)));
        grid = dynamic_cast<CLVGridList*>(m_gui->CreateView(nullptr, RUNTIME_CLASS(CLVGridList), WS_CHILD | WS_VISIBLE,
                                                            m_frame, AFX_IDW_PANE_FIRST));
        ASSERT_NE(grid, nullptr);
        grid->SetPM(pm.get());
        grid->OnInitialUpdate();
        m_frame->RecalcLayout();
        CRect client;
        m_frame->GetClientRect(&client);
        grid->MoveWindow(client);
        testgui::Activate(m_frame);
    }
    // Shows a title's positions in a grid kind and view mode (a bidder's offer with a tenderer id).
    void Show(int kind, int mode, long title = 3, long tenderer = 0)
    {
        grid->SetupColumns(kind, mode, 1);
        ASSERT_TRUE(grid->ShowContext(TitleCtx(title, tenderer)));
        testgui::Pump();
    }
    CGridCtrl& Grid() { return grid->GetGrid(); }
    int Column(const char16_t* field) { return grid->FindColumn(field); }
    // What a cell shows.
    CString Cell(long row, const char16_t* field) { return Grid().GetCellText(row, Column(field)); }
    // Types into a cell with the keyboard and confirms with Return.
    void TypeInto(long row, const char16_t* field, const CString& text)
    {
        ASSERT_GE(Column(field), 0) << CString(field).ToUtf8();
        ASSERT_TRUE(testgui::Focus(&Grid()));
        Grid().SetCurrentCell(row, Column(field));
        testgui::Pump();
        ASSERT_TRUE(Grid().EditCurrentCell()) << "cell " << CString(field).ToUtf8() << " of row " << row;
        testgui::Type(text);
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
    }
    CString Pos(long id, const char16_t* fields)
    {
        return Row(CString::Formatted(u"SELECT %s FROM Position WHERE POS_ID = %ld", fields, id));
    }

    std::unique_ptr<CWinApp> m_app;
    CGuiManager* m_gui = nullptr;
    CFrameWnd* m_frame = nullptr;
    CLVGridList* grid = nullptr;
};
