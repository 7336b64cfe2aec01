// F1 in the main window opens the help page of the form or grid that has the keyboard: the walk goes through every
// tab of the window (LV, bidders, text book, address book) and the views each shows, presses F1 on every control
// there that takes the keyboard (a position cell, the text book's tree, a field of a form ...) and checks that the
// page handed to the desktop is a topic of its own, not the start page, and that the page and its part exist in the
// help the build ships.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "address/AdrNavigator.h"
#include "address/zanAdress.h"
#include "lv/app/AddressBookModule.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVOutputView.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"
#include "hollix/ui/HelpWindow.h"

namespace fs = std::filesystem;

namespace {

// What the program hands the desktop, in order.
class HelpShellRecorder
{
public:
    HelpShellRecorder()
    {
        CHelpWindow::SetHook([this](const CString& target) {
            opened.push_back(target.ToUtf8());
            return true;
        });
    }
    ~HelpShellRecorder() { CHelpWindow::SetHook(nullptr); }
    std::vector<std::string> opened;
};

std::string ReadHelpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// "file:///.../bearbeiten.html#positionen" as the page's file name and its part ("bearbeiten.html#positionen").
std::string TopicOf(const std::string& opened)
{
    std::string path = opened.rfind("file://", 0) == 0 ? opened.substr(7) : opened;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The page's file and whether the part exists in it.
bool TopicExists(const std::string& opened)
{
    std::string path = opened.rfind("file://", 0) == 0 ? opened.substr(7) : opened;
    std::string part;
    if (const size_t hash = path.find('#'); hash != std::string::npos) {
        part = path.substr(hash + 1);
        path = path.substr(0, hash);
    }
    if (!fs::is_regular_file(path))
        return false;
    return part.empty() || ReadHelpFile(path).find("id=\"" + part + "\"") != std::string::npos;
}

// The controls of a view that take the keyboard, as a click or Tab would give it to them.
std::vector<QWidget*> HelpControls(CWnd* view)
{
    std::vector<QWidget*> controls;
    QWidget* root = view != nullptr && view->m_hWnd != nullptr ? testgui::Widget(view) : nullptr;
    if (root == nullptr || !root->isVisible())
        return controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() != nullptr)
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w))
            controls.push_back(w);
    }
    return controls;
}

std::string HelpName(QWidget* w)
{
    std::string name = w->metaObject()->className();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        name += " '" + b->text().toStdString() + "'";
    QWidget* p = w;
    while (p != nullptr && p->objectName().isEmpty() && p->parentWidget() != nullptr && !p->parentWidget()->isWindow())
        p = p->parentWidget();
    return name;
}

class HelpTopicsTest : public EditorTest
{
protected:
    // The address book stands in the window's panes as the program installs it.
    void SetUp() override
    {
        EditorTest::SetUp();
        CLVGuiManager::SetAddressModule(AddressBookModule());
    }
    void TearDown() override
    {
        Stop();
        CzanAdress::Shutdown();
        CLVGuiManager::SetAddressModule(LVAddressModule());
        EditorTest::TearDown();
    }
    // F1 on the control: the topic opened (its page and part), "" when nothing was opened.
    std::string F1On(QWidget* w, HelpShellRecorder& desktop)
    {
        w->setFocus(Qt::TabFocusReason);
        testgui::Pump();
        if (QApplication::focusWidget() != w)
            return "<no focus>";
        const size_t before = desktop.opened.size();
        Key(Qt::Key_F1);
        if (desktop.opened.size() != before + 1)
            return std::string();
        return desktop.opened.back();
    }
    // Every control of the views shown now: a topic of its own, which the shipped help has.
    void WalkShown(const char* where, HelpShellRecorder& desktop, std::map<std::string, std::set<std::string>>& topics)
    {
        CLVGuiManager* gui = Gui();
        std::vector<CWnd*> views = {gui->GetTabWnd()->GetCurPane(), gui->GetCurrentUpperView()};
        if (CView* lower = gui->GetLowerView(); lower != nullptr && lower != dynamic_cast<CView*>(gui->GetLVOutputView()))
            views.push_back(lower);
        for (CWnd* view : views) {
            for (QWidget* w : HelpControls(view)) {
                const std::string opened = F1On(w, desktop);
                SCOPED_TRACE(std::string(where) + ": " + HelpName(w));
                ASSERT_FALSE(opened.empty()) << "F1 opened nothing";
                if (opened == "<no focus>")
                    continue;
                const std::string topic = TopicOf(opened);
                EXPECT_NE(topic, "index.html") << "F1 opened the start page";
                EXPECT_TRUE(TopicExists(opened)) << opened;
                topics[where].insert(topic);
            }
        }
    }
};

} // namespace

TEST_F(HelpTopicsTest, F1InEveryFormAndGridOfTheMainWindowOpensItsOwnTopic)
{
#ifndef TENVARO_HELP_ROOT
    GTEST_SKIP() << "the help is not built";
#else
    fs::create_directories((m_strProgram + u"Help").ToUtf8());
    fs::copy(TENVARO_HELP_ROOT "/DE", (m_strProgram + u"Help/DE").ToUtf8(), fs::copy_options::recursive);
    HelpShellRecorder desktop;
    const CString path = MakeLv("hilfe.zlv", 1, 1, 1, 2, 1);
    ASSERT_TRUE(StartWith(path));
    CLVGuiManager* gui = Gui();
    std::map<std::string, std::set<std::string>> topics;

    // LV: the project, then a title with its positions, its pre-text.
    Select(Tree()->GetRootItem());
    WalkShown("LV project", desktop, topics);
    Select(NodeAt({0, 0, 0}));
    WalkShown("LV title", desktop, topics);
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    ASSERT_NE(grid, nullptr);
    // A position cell of the title, the keyboard in the grid.
    grid->GetGrid().SetCurrentCell(0, grid->FindColumn(u"POS_Quantity"));
    EXPECT_EQ(TopicOf(F1On(testgui::Widget(&grid->GetGrid()), desktop)), "bearbeiten.html#positionen");
    EXPECT_EQ(TopicOf(F1On(Tree()->Tree(), desktop)), "bearbeiten.html#gliederung");
    if (QTabBar* tabs = testgui::Widget(edit)->findChild<QTabBar*>()) {
        tabs->setCurrentIndex(0);
        testgui::Pump();
        WalkShown("LV pre-text", desktop, topics);
        // The title's pre-text in its editor.
        QTextEdit* preText = nullptr;
        for (QTextEdit* e : testgui::Widget(edit)->findChildren<QTextEdit*>())
            if (e->isVisible())
                preText = e;
        ASSERT_NE(preText, nullptr);
        EXPECT_EQ(TopicOf(F1On(preText, desktop)), "bearbeiten.html#langtext");
    }

    // The bidders, the text book and the address book, each with the views its first entry shows.
    for (int tab = 1; tab < gui->GetTabWnd()->GetTabCount(); ++tab) {
        gui->GetTabWnd()->SetCurSel(tab);
        testgui::Pump();
        const std::string name = gui->GetTabWnd()->GetTabText(tab).ToUtf8();
        if (auto* tree = dynamic_cast<CzanTreeView*>(gui->GetTabWnd()->GetCurPane())) {
            if (CzanTreeItem* root = tree->GetRootItem()) {
                tree->SelectItem(root);
                testgui::Pump();
            }
        } else if (auto* addresses = dynamic_cast<CAdrNavigator*>(gui->GetTabWnd()->GetCurPane())) {
            addresses->SelectBranch(-1);
            testgui::Pump();
        }
        WalkShown(name.c_str(), desktop, topics);
    }
    gui->GetTabWnd()->SetCurSel(2);
    testgui::Pump();
    auto* textBookTree = testgui::Widget(gui->GetTabWnd()->GetCurPane())->findChild<QTreeWidget*>();
    ASSERT_NE(textBookTree, nullptr);
    EXPECT_EQ(TopicOf(F1On(textBookTree, desktop)), "katalog.html#texthandbuch");
    testgui::Shot(Frame(), "help_topics_textbook");
    for (const auto& [where, found] : topics) {
        std::string list;
        for (const std::string& t : found)
            list += " " + t;
        std::cout << where << ":" << list << std::endl;
    }
    EXPECT_EQ(gui->GetTabWnd()->GetTabCount(), 4) << "LV, PS, TB and AD walked";
    EXPECT_GE(topics.size(), 6u);
    EXPECT_TRUE(m_prompts->Texts().empty());
#endif
}
