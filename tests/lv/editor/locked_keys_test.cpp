// An LV locked for changes because it has bidders refuses typing: the first refused key says why in the status bar,
// and where to lift the lock (Extras › Konfiguration, "Projekteinstellungen"). Keys in the positions grid, in the
// project's fields, in the structure tree and the position keys of the function-key bar; an LV without the lock
// says nothing of the kind, and neither does a key that is no edit.
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "afxui/CControlBar.h"
#include "lv/app/MainFrame.h"
#include "lv/app/ZanStatusBar.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"

namespace {

class LockedKeysTest : public EditorTest
{
protected:
    CString StatusText() const
    {
        CzanStatusBar* bar = CzanStatusBar::GetInstance();
        return bar != nullptr ? bar->GetPaneText(0) : CString(u"<no status bar>");
    }
    void ClearStatus()
    {
        if (CzanStatusBar* bar = CzanStatusBar::GetInstance())
            bar->SetPaneText(0, CString());
    }
    CLVGridList* Grid() const
    {
        auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
        return edit != nullptr ? dynamic_cast<CLVGridList*>(edit->GetGrid()) : nullptr;
    }
    // The project view's first field that shows text and can be focused.
    QLineEdit* ProjectField() const
    {
        CView* project = CLVEditorPanes::GetView(LVPANE_PROJECT);
        if (project == nullptr)
            return nullptr;
        for (QLineEdit* e : testgui::Widget(project)->findChildren<QLineEdit*>())
            if (e->isVisible() && e->isEnabled())
                return e;
        return nullptr;
    }
};

const char16_t* const kWhy = u"Das LV ist für Änderungen gesperrt, weil ihm Bieter zugeordnet sind.";
const char16_t* const kHow = u"Schreibsperre für das LV setzen/aufheben.";

} // namespace

TEST_F(LockedKeysTest, TheFirstRefusedKeyOfALockedLvSaysWhyInTheStatusBar)
{
    const CString path = MakeLv("gesperrt.zlv", 1, 1, 1, 2, 1);
    ASSERT_TRUE(StartWith(path));
    ASSERT_TRUE(PM()->IsLvLocked()) << "an LV with bidders is locked";
    struct Step
    {
        const char* name;
        std::function<bool()> focus; // gives the keyboard to the control
        int key;                     // pressed there
    };
    Select(NodeAt({0, 0, 0}));
    CLVGridList* grid = Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->GetGrid().GetRowCount(), 0);
    const Step steps[] = {
        {"a quantity typed into the grid",
         [&] {
             grid->GetGrid().SetCurrentCell(0, grid->FindColumn(u"POS_Quantity"));
             return testgui::Focus(&grid->GetGrid());
         },
         Qt::Key_5},
        {"a letter typed into a text of the grid",
         [&] {
             grid->GetGrid().SetCurrentCell(0, grid->FindColumn(u"POS_Description"));
             return testgui::Focus(&grid->GetGrid());
         },
         Qt::Key_B},
        {"Delete on a position of the grid", [&] { return testgui::Focus(&grid->GetGrid()); }, Qt::Key_Delete},
        {"the function key F5 (insert a position)", [&] { return testgui::Focus(&grid->GetGrid()); }, Qt::Key_F5},
        {"the function key F6 (delete a position)", [&] { return FocusTree(); }, Qt::Key_F6},
        {"Delete on a title of the structure tree", [&] { return FocusTree(); }, Qt::Key_Delete},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ClearStatus();
        ASSERT_TRUE(s.focus());
        Key(s.key);
        EXPECT_EQ(StatusText().Find(kWhy), 0) << StatusText().ToUtf8();
        EXPECT_GE(StatusText().Find(u"Extras › Konfiguration"), 0) << StatusText().ToUtf8();
        EXPECT_GE(StatusText().Find(kHow), 0) << StatusText().ToUtf8();
        if (CString(s.name).Find(u"quantity") >= 0)
            Shot("locked_keys_status");
    }
    // A key that is no edit (a move in the grid) says nothing.
    ClearStatus();
    ASSERT_TRUE(testgui::Focus(&grid->GetGrid()));
    Key(Qt::Key_Down);
    EXPECT_EQ(StatusText(), CString());
    // The project's fields.
    Select(Tree()->GetRootItem());
    QLineEdit* field = ProjectField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isReadOnly());
    ClearStatus();
    field->setFocus(Qt::MouseFocusReason);
    testgui::Pump();
    Key(Qt::Key_A);
    EXPECT_EQ(StatusText().Find(kWhy), 0) << StatusText().ToUtf8();
    for (const CString& text : m_prompts->Texts())
        ADD_FAILURE() << "no box, the status bar says it: " << text.ToUtf8();
}

TEST_F(LockedKeysTest, AnLvWithoutTheLockSaysNothingOfIt)
{
    const CString path = MakeLv("offen.zlv", 1, 1, 1, 2);
    ASSERT_TRUE(StartWith(path));
    ASSERT_FALSE(PM()->IsLvLocked());
    Select(NodeAt({0, 0, 0}));
    CLVGridList* grid = Grid();
    ASSERT_NE(grid, nullptr);
    grid->GetGrid().SetCurrentCell(0, grid->FindColumn(u"POS_Quantity"));
    ASSERT_TRUE(testgui::Focus(&grid->GetGrid()));
    ClearStatus();
    Key(Qt::Key_5);
    EXPECT_EQ(StatusText().Find(u"gesperrt"), -1) << StatusText().ToUtf8();
    grid->GetGrid().CancelCellInput();
}
