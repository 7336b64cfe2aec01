// The test hook of real-X runs: each visible control and item is reported with what it is and where it is on the
// screen, and the middle of each reported place is that control or item (what a click there would hit).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "GuiHarness.h"
#include "afxui/AfxTestProbe.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/DialogTemplate.h"

namespace testprobe_test {

// The template ID and the control IDs that the probe reports as "id".
constexpr UINT IDD_PROBE = 9300;
constexpr UINT IDC_NAME = 1001;
constexpr UINT IDC_ACTIVE = 1002;
constexpr UINT IDC_HIDDEN = 1003;

using Record = std::map<std::string, std::string>;

// Each '\n'-ended line becomes one record, with tab-separated key=value fields; fields without '='
// are dropped. The first line goes into head and the rest are returned. A trailing newline adds no
// empty record, because the loop stops when at reaches the end.
std::vector<Record> Records(const std::string& answer, Record& head)
{
    std::vector<Record> out;
    size_t at = 0;
    bool first = true;
    while (at < answer.size()) {
        size_t end = answer.find('\n', at);
        if (end == std::string::npos)
            end = answer.size();
        Record r;
        size_t f = at;
        while (f < end) {
            size_t tab = answer.find('\t', f);
            // A tab found after the line end belongs to the next line, so the field stops at the
            // line end.
            if (tab == std::string::npos || tab > end)
                tab = end;
            const std::string field = answer.substr(f, tab - f);
            const size_t eq = field.find('=');
            if (eq != std::string::npos)
                r[field.substr(0, eq)] = field.substr(eq + 1);
            f = tab + 1;
        }
        (first ? head : out.emplace_back()) = r;
        first = false;
        at = end + 1;
    }
    return out;
}

// The records that have all the given values.
std::vector<Record> Find(const std::vector<Record>& records, const Record& want)
{
    std::vector<Record> hits;
    for (const Record& r : records) {
        bool all = true;
        for (const auto& [k, v] : want)
            all = all && r.count(k) && r.at(k) == v;
        if (all)
            hits.push_back(r);
    }
    return hits;
}

QRect Place(const Record& r)
{
    // std::stoi and at throw unless the record has all four of x, y, w and h as numbers.
    return QRect(std::stoi(r.at("x")), std::stoi(r.at("y")), std::stoi(r.at("w")), std::stoi(r.at("h")));
}

class TestProbe : public ::testing::Test
{
protected:
    std::vector<Record> Answer()
    {
        // Pending events are processed first so that shows, moves and resizes have taken effect
        // before the probe looks.
        QApplication::processEvents();
        Record head;
        // The "7" passed to the probe must come back as head's seq, together with this process's
        // pid.
        std::vector<Record> records = Records(AfxTestProbeAnswer("7"), head);
        EXPECT_EQ(head["seq"], "7");
        EXPECT_EQ(head["pid"], std::to_string(::getpid()));
        return records;
    }
};

TEST_F(TestProbe, DialogControlsAreReportedByIdTemplatePlaceTextAndState)
{
    CDialogTemplate tpl(u"Sondendialog", 200, 100);
    // "&&" in the check box text stands for a literal '&', while "&N" and "&k" mark mnemonics.
    tpl.Static(u"&Name:", static_cast<UINT>(IDC_STATIC), 5, 5, 40, 10)
        .Edit(IDC_NAME, 50, 5, 100, 12)
        .CheckBox(u"A&ktiv && bereit", IDC_ACTIVE, 50, 20, 80, 12)
        .Edit(IDC_HIDDEN, 50, 35, 100, 12)
        .Button(u"OK", IDOK, 50, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    AfxRegisterDialogTemplate(IDD_PROBE, tpl);
    CDialog dlg(IDD_PROBE);
    ASSERT_TRUE(dlg.Create(IDD_PROBE));
    dlg.SetWindowPos(nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    // The tab in this value is there to check that the probe escapes it in its tab-separated
    // answer.
    dlg.GetDlgItem(IDC_NAME)->SetWindowText(u"Flachheizkörper\tTyp 22");
    static_cast<CButton*>(dlg.GetDlgItem(IDC_ACTIVE))->SetCheck(BST_CHECKED);
    dlg.GetDlgItem(IDC_HIDDEN)->ShowWindow(SW_HIDE);
    dlg.GetDlgItem(IDOK)->EnableWindow(FALSE);
    testgui::Activate(&dlg);

    const std::vector<Record> records = Answer();
    // Widget records carry k=w; id is the control ID from the template.
    const auto edit = Find(records, {{"k", "w"}, {"id", std::to_string(IDC_NAME)}});
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(edit[0].at("tpl"), "1");
    EXPECT_EQ(edit[0].at("win"), "Sondendialog");
    EXPECT_EQ(edit[0].at("text"), "Flachheizkörper\\tTyp 22") << "a tab in a value is escaped";
    EXPECT_EQ(edit[0].at("class"), "QLineEdit");
    QWidget* w = AfxWidgetFromHwnd(dlg.GetDlgItem(IDC_NAME)->m_hWnd);
    // The reported place is the widget's whole rectangle in screen coordinates.
    EXPECT_EQ(Place(edit[0]), QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    // The middle of the reported place hits that widget, as a click there would.
    EXPECT_EQ(QApplication::widgetAt(Place(edit[0]).center()), w);

    const auto label = Find(records, {{"k", "w"}, {"tpl", "0"}, {"win", "Sondendialog"}});
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].at("text"), "Name:") << "the mnemonic's & is not shown";
    EXPECT_EQ(label[0].at("whole"), "1");
    // A label too narrow for its text says so.
    auto* narrow = new QLabel(QStringLiteral("Land / PLZ / Ort"), AfxWidgetFromHwnd(dlg.m_hWnd));
    // The width fits only "Land / PLZ /", so " Ort" is cut off and whole must be 0; after resizing
    // to sizeHint it must be 1.
    narrow->setGeometry(5, 60, QFontMetrics(narrow->font()).horizontalAdvance(QStringLiteral("Land / PLZ /")), 30);
    narrow->show();
    EXPECT_EQ(Find(Answer(), {{"k", "w"}, {"text", "Land / PLZ / Ort"}}).at(0).at("whole"), "0");
    narrow->resize(narrow->sizeHint());
    EXPECT_EQ(Find(Answer(), {{"k", "w"}, {"text", "Land / PLZ / Ort"}}).at(0).at("whole"), "1");
    // The check box is looked up in the records taken before the narrow label was added.
    const auto check = Find(records, {{"k", "w"}, {"id", std::to_string(IDC_ACTIVE)}});
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].at("text"), "Aktiv & bereit");
    EXPECT_EQ(check[0].at("checked"), "1");
    // A check box takes clicks on its box and label only: its middle there toggles it.
    auto* box = static_cast<QAbstractButton*>(AfxWidgetFromHwnd(dlg.GetDlgItem(IDC_ACTIVE)->m_hWnd));
    // Widening the box to 400 must not widen its reported place beyond the box and label area.
    box->resize(400, box->height());
    const auto wide = Find(Answer(), {{"k", "w"}, {"id", std::to_string(IDC_ACTIVE)}});
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_LT(Place(wide[0]).width(), 400);
    const QPoint middle = box->mapFromGlobal(Place(wide[0]).center());
    // A press and then a release are sent straight to the box at the middle of its place; on the
    // release no button is held.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(middle), QPointF(box->mapToGlobal(middle)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &click);
    }
    // The box was checked before, so a click that hits it leaves it unchecked.
    EXPECT_FALSE(box->isChecked()) << "a click in the middle of the reported place toggles the box";
    EXPECT_EQ(Find(records, {{"k", "w"}, {"id", std::to_string(IDOK)}}).at(0).at("enabled"), "0");
    // The hidden edit gives no record of any kind.
    EXPECT_TRUE(Find(records, {{"id", std::to_string(IDC_HIDDEN)}}).empty()) << "a hidden control is not on screen";
    dlg.DestroyWindow();
}

TEST_F(TestProbe, ItemsOfTablesTreesTabsMenusAndToolBarsAreWhereTheyAreHit)
{
    QWidget top;
    top.setWindowTitle(QStringLiteral("Sonde"));
    auto* layout = new QHBoxLayout(&top);
    auto* menuBar = new QMenuBar(&top);
    menuBar->addMenu(QStringLiteral("&Datei"))->addAction(QStringLiteral("Beenden"));
    menuBar->addMenu(QStringLiteral("&Bearbeiten"));
    layout->setMenuBar(menuBar);
    auto* tools = new QToolBar(&top);
    // The action's data is reported as the button's cmd.
    tools->addAction(QStringLiteral("Neu"))->setData(57600);
    tools->addSeparator();
    QAction* bold = tools->addAction(QStringLiteral("Fett"));
    bold->setCheckable(true);
    bold->setChecked(true);
    layout->addWidget(tools);
    auto* status = new QStatusBar(&top);
    status->showMessage(QStringLiteral("Legt ein neues LV an."));
    layout->addWidget(status);
    // 200 rows, so that scrolling moves row 0 out of view.
    auto* table = new QTableWidget(200, 3, &top);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    table->setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Menge"), QStringLiteral("Text")});
    layout->addWidget(table);
    auto* tree = new QTreeWidget(&top);
    auto* project = new QTreeWidgetItem(tree, {QStringLiteral("Projekt")});
    auto* lot = new QTreeWidgetItem(project, {QStringLiteral("Los 1")});
    new QTreeWidgetItem(lot, {QStringLiteral("Gewerk 1.1")});
    new QTreeWidgetItem(project, {QStringLiteral("Los 2")});
    // All nodes are expanded, so the nested node "Gewerk 1.1" is on screen.
    tree->expandAll();
    layout->addWidget(tree);
    auto* tabs = new QTabBar(&top);
    tabs->addTab(QStringLiteral("&Langtext"));
    tabs->addTab(QStringLiteral("Bieter"));
    tabs->setCurrentIndex(1);
    layout->addWidget(tabs);
    // A button of which the scroll area shows only the left part.
    auto* scroll = new QScrollArea(&top);
    auto* wide = new QPushButton(QStringLiteral("Breit"));
    // The 400-pixel button sits inside a 120 by 80 scroll area, so only part of it shows.
    wide->setFixedSize(400, 30);
    scroll->setWidget(wide);
    scroll->setFixedSize(120, 80);
    layout->addWidget(scroll);
    top.resize(1100, 400);
    top.move(40, 30);
    top.show();
    testgui::Activate(&top);
    // With row 100 at the top, row 0 is out of view while row 101 is on screen.
    table->scrollToItem(table->item(100, 1), QAbstractItemView::PositionAtTop);

    const std::vector<Record> records = Answer();
    // Cells: only those on screen, each where the table has it.
    EXPECT_TRUE(Find(records, {{"kind", "cell"}, {"row", "0"}, {"col", "0"}}).empty()) << "scrolled out of view";
    const auto cell = Find(records, {{"kind", "cell"}, {"row", "101"}, {"col", "2"}});
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].at("item"), "r101c2");
    EXPECT_EQ(cell[0].at("class"), "QTableWidget");
    // The centre is mapped into the viewport because indexAt takes viewport coordinates.
    const QPoint inCell = table->viewport()->mapFromGlobal(Place(cell[0]).center());
    EXPECT_EQ(table->indexAt(inCell), table->model()->index(101, 2));
    const auto header = Find(records, {{"kind", "header"}, {"item", "Menge"}});
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].at("col"), "1");
    EXPECT_EQ(table->horizontalHeader()->logicalIndexAt(
                  table->horizontalHeader()->mapFromGlobal(Place(header[0]).center())),
              1);

    // Tree nodes by their path.
    const auto node = Find(records, {{"kind", "node"}, {"path", "Projekt/Los 1/Gewerk 1.1"}});
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(tree->itemAt(tree->viewport()->mapFromGlobal(Place(node[0]).center()))->text(0),
              QStringLiteral("Gewerk 1.1"));

    // Tabs, menus and tool bar buttons, with their state.
    const auto tab = Find(records, {{"kind", "tab"}, {"item", "Langtext"}});
    ASSERT_EQ(tab.size(), 1u);
    EXPECT_EQ(tabs->tabAt(tabs->mapFromGlobal(Place(tab[0]).center())), 0);
    EXPECT_EQ(Find(records, {{"kind", "tab"}, {"item", "Bieter"}}).at(0).at("current"), "1");
    const auto menu = Find(records, {{"kind", "menu"}, {"item", "Bearbeiten"}});
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menuBar->actionAt(menuBar->mapFromGlobal(Place(menu[0]).center()))->text(),
              QStringLiteral("&Bearbeiten"));
    const auto button = Find(records, {{"kind", "button"}, {"cmd", "57600"}});
    ASSERT_EQ(button.size(), 1u);
    EXPECT_EQ(button[0].at("item"), "Neu");
    // The reported centre of the tool button hits the widget that shows the first action.
    EXPECT_EQ(tools->childAt(tools->mapFromGlobal(Place(button[0]).center())),
              tools->widgetForAction(tools->actions().at(0)));
    EXPECT_EQ(Find(records, {{"kind", "button"}, {"item", "Fett"}}).at(0).at("checked"), "1");
    // A status bar's text is the message it shows.
    EXPECT_EQ(Find(records, {{"class", "QStatusBar"}, {"text", "Legt ein neues LV an."}}).size(), 1u);

    // A widget that a sibling in front of it covers whole is not on the screen; the one in front is, with the
    // children that fill it.
    auto* cover = new QWidget(&top);
    // The cover is 2 pixels larger than the tab bar on every side and fills its background. The
    // button inside fills the cover, and raise puts it in front of its siblings.
    cover->setGeometry(tabs->geometry().adjusted(-2, -2, 2, 2));
    cover->setAutoFillBackground(true);
    auto* front = new QPushButton(QStringLiteral("Vorne"), cover);
    front->setGeometry(cover->rect());
    front->setAutoFillBackground(true);
    cover->show();
    cover->raise();
    const std::vector<Record> covered = Answer();
    EXPECT_TRUE(Find(covered, {{"kind", "tab"}, {"item", "Langtext"}}).empty()) << "the tab bar is covered";
    // Widgets the cover does not reach, such as the tree, are still reported.
    EXPECT_FALSE(Find(covered, {{"kind", "node"}, {"path", "Projekt/Los 1/Gewerk 1.1"}}).empty());
    EXPECT_EQ(Find(covered, {{"k", "w"}, {"text", "Vorne"}}).size(), 1u) << "a widget its child fills is on the screen";
    delete cover;

    // A control cut off by its scroll area is reported with its visible part only.
    const auto cut = Find(records, {{"k", "w"}, {"text", "Breit"}});
    ASSERT_EQ(cut.size(), 1u);
    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    // The reported rectangle lies inside the viewport's rectangle on screen, not the button's full
    // 400-pixel width.
    EXPECT_TRUE(shown.contains(Place(cut[0]))) << "only the part the scroll area shows";
    // Its middle is still a point inside the button, so a click there would hit it.
    EXPECT_TRUE(wide->rect().contains(wide->mapFromGlobal(Place(cut[0]).center())));
}

} // namespace testprobe_test
