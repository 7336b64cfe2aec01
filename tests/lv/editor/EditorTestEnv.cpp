// Common ground of the LV editor's tests.
#include "EditorTestEnv.h"

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QTreeWidget>
#include <QWidget>
#ifdef QT_TESTLIB_LIB
#include <QTest>
#endif

#include "GuiHarness.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "LvFixture.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "afxui/CDialog.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridIds.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanStdOut.h"
#include "win32/QtString.h"

// Installs this typer as the prompt handler and keeps the one it replaced, so prompts it does not
// answer go there and the destructor can put it back. Typers that are nested must therefore end in
// the reverse order of their creation.
NodeNameTyper::NodeNameTyper(const CString& name) : m_strName(name)
{
    m_pPrevious = CPromptService::Instance().SetHandler(this);
}

NodeNameTyper::~NodeNameTyper()
{
    CPromptService::Instance().SetHandler(m_pPrevious);
}

// Answers only custom prompts while a modal dialog is up. Any other request goes to the previous
// handler, or gets the default answer when there was none.
CPromptAnswer NodeNameTyper::Prompt(const CPromptRequest& request)
{
    CDialog* dlg = CDialog::GetModalDialog();
    if (request.kind != PromptKind::Custom || dlg == nullptr)
        return m_pPrevious ? m_pPrevious->Prompt(request) : DefaultPromptAnswer(request);
    // Counts each dialog it fills, records the dialog's caption and takes a picture after typing
    // the name. It then closes the dialog with OK and reports IDOK as the dialog's result.
    ++m_nShown;
    dlg->GetWindowText(m_strCaption);
    dlg->SetDlgItemText(IDC_NODE_NAME, m_strName);
    testgui::Shot(dlg, "lveditor_newnode");
    dlg->SendMessage(WM_COMMAND, IDOK, 0);
    CPromptAnswer a;
    a.nResult = IDOK;
    return a;
}

void EditorTest::SetUp()
{
    AppTest::SetUp();
}

void EditorTest::TearDown()
{
    AppTest::TearDown();
}

// Builds the LV at the test's path with no additionals. The LV shell services are cleared while
// the fixture is created and put back before the check, so a failed creation still leaves them as
// they were.
CString EditorTest::MakeLv(const char* name, int lose, int trades, int titles, int positions, int tenderers)
{
    CString path = Path(name);
    LvPlainShell().SetProgramFolder(m_strProgram);
    CLvShellServices* previous = SetLvShell(nullptr);
    LvFixtureSpec spec;
    spec.lose = lose;
    spec.tradesPerLos = trades;
    spec.titlesPerTrade = titles;
    spec.positionsPerTitle = positions;
    spec.tenderers = tenderers;
    spec.additionals = 0;
    const bool ok = LvFixtureCreate(path, spec);
    SetLvShell(previous);
    EXPECT_TRUE(ok);
    return path;
}

// An empty path starts the program with no arguments. Success means the program started and the LV
// tree exists with a root item, after the frame is activated and pending events have run.
bool EditorTest::StartWith(const CString& path)
{
    std::vector<CString> args;
    if (!path.IsEmpty())
        args.push_back(path);
    if (!Start(args))
        return false;
    testgui::Activate(Frame());
    testgui::Pump();
    return Tree() != nullptr && Tree()->GetRootItem() != nullptr;
}

CLVGuiManager* EditorTest::Gui() const
{
    return dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
}

CLVDoc* EditorTest::Doc() const
{
    return CLVDoc::GetLVDoc();
}

CLVPersistanceManager* EditorTest::PM() const
{
    return Doc() ? Doc()->GetLVPM() : nullptr;
}

CLVTreeView* EditorTest::Tree() const
{
    return Gui() ? Gui()->GetLVTree() : nullptr;
}

// A null parent gives the root without any search. Otherwise the parent is expanded so its
// children exist. The first child whose raw text equals the text, or whose formatted label
// contains it, wins; null when none does.
CzanTreeItem* EditorTest::Node(CzanTreeItem* parent, const CString& text)
{
    if (parent == nullptr)
        return Tree()->GetRootItem();
    Tree()->Expand(parent);
    for (CzanTreeItem* c : Tree()->GetChildItems(parent))
        if (c->m_strText == text || c->GetFormatItemText(Tree()).Find(text) >= 0)
            return c;
    return nullptr;
}

// Each index counts only the record children (TIK_RECORD) of the current item, skipping other
// kinds. For example, {1, 0} is the first record under the second record under the root. An empty
// path gives the root; an index past the end gives null, and so does each later step.
CzanTreeItem* EditorTest::NodeAt(std::initializer_list<int> path)
{
    CzanTreeItem* item = Tree()->GetRootItem();
    for (int index : path) {
        if (item == nullptr)
            return nullptr;
        Tree()->Expand(item);
        CArray<CzanTreeItem*> records;
        for (CzanTreeItem* c : Tree()->GetChildItems(item))
            if (c->m_nKind == TIK_RECORD)
                records.Add(c);
        item = index < records.GetSize() ? records[index] : nullptr;
    }
    return item;
}

void EditorTest::Select(CzanTreeItem* item)
{
    Tree()->SelectItem(item);
    testgui::Pump();
}

// True only when Qt reports the tree control as the focus widget after events have been pumped.
bool EditorTest::FocusTree()
{
    testgui::Activate(Frame());
    QTreeWidget* control = Tree()->Tree();
    control->setFocus(Qt::MouseFocusReason);
    testgui::Pump();
    return QApplication::focusWidget() == control;
}

// When no widget has the focus, the key goes to the frame's widget. Without QtTest the call
// records a test failure instead of pressing anything.
void EditorTest::Key(int qtKey, int modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr)
        target = testgui::Widget(Frame());
#ifdef QT_TESTLIB_LIB
    QTest::keyClick(target, static_cast<Qt::Key>(qtKey), static_cast<Qt::KeyboardModifiers>(modifiers));
#else
    (void)qtKey;
    (void)modifiers;
    ADD_FAILURE() << "QtTest is needed for key events";
#endif
    testgui::Pump();
}

CLVGridList* EditorTest::PaneGrid(int slot)
{
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(slot));
    return edit ? dynamic_cast<CLVGridList*>(edit->GetGrid()) : nullptr;
}

// A failed ASSERT returns from this method at once, so the later steps of typing are skipped. The
// column is looked up by field name, and the cell must enter edit mode before any text is typed.
void EditorTest::TypeIntoGrid(int slot, long row, const char16_t* field, const CString& text)
{
    CLVGridList* grid = PaneGrid(slot);
    ASSERT_NE(grid, nullptr);
    const int col = grid->FindColumn(field);
    ASSERT_GE(col, 0) << CString(field).ToUtf8();
    ASSERT_TRUE(testgui::Focus(&grid->GetGrid()));
    grid->GetGrid().SetCurrentCell(row, col);
    testgui::Pump();
    ASSERT_TRUE(grid->GetGrid().EditCurrentCell());
    testgui::Type(text);
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
}

void EditorTest::TypeText(const CString& text)
{
#ifdef QT_TESTLIB_LIB
    QTest::keyClicks(QApplication::focusWidget(), ToQString(text));
#else
    (void)text;
    ADD_FAILURE() << "QtTest is needed for key events";
#endif
    testgui::Pump();
}

// Joins the output view's current lines, each followed by a newline. The result is empty when
// there is no output view.
CString EditorTest::OutputText() const
{
    CzanStdOut* out = CzanStdOut::GetStdOut();
    CString text;
    if (out == nullptr)
        return text;
    CStringList* list = out->CurList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        text += list->GetNext(pos);
        text += u"\n";
    }
    return text;
}

std::string EditorTest::Shot(const std::string& name)
{
    testgui::Pump();
    return testgui::Shot(Frame(), name);
}

// Runs the tool's "tree" command through a shell with the path in single quotes and its error
// output thrown away. The output is read in 4096-byte pieces until the end. The result is empty
// when the pipe cannot be opened or the tool is not built.
std::string EditorTest::LvToolTree(const CString& path)
{
#ifdef LVTOOL_PROGRAM
    std::string cmd = std::string(LVTOOL_PROGRAM) + " tree '" + path.ToUtf8() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    if (!pipe)
        return out;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0)
        out.append(buf.data(), n);
    return out;
#else
    (void)path;
    return std::string();
#endif
}

namespace xc {

// Selector strings for the X driver's steps, built from resource ids and row and column numbers.
std::string Grid() { return "id=" + std::to_string(IDC_LV_GRID) + " class=QTableView"; }

std::string GridRow(int row) { return "id=" + std::to_string(IDC_LV_GRID) + " kind=cell row=" + std::to_string(row); }

std::string GridCell(int row, int col) { return GridRow(row) + " col=" + std::to_string(col); }

std::string Tab(const std::string& text) { return "kind=tab item=\"" + text + "\""; }

// Two steps, each ending in a newline. For example, ToTab("PS") gives a click on the tab "PS"
// followed by a wait until it reports current=1.
std::string ToTab(const std::string& text) { return "click " + Tab(text) + "\nwaitfor " + Tab(text) + " current=1\n"; }

std::string NewNode(const std::string& entry)
{
    // The entry follows "^" inside an "~=" match, which is why it names a menu entry by the start
    // of its text.
    return "click kind=menu item=Bearbeiten\nclick kind=menu item~='^" + entry + "'\n";
}

const char* const kTextEditor = "class=QTextEdit cwnd=CWordPadView";

// The search dialog's control ids: the article grid 9000, the short-text filter 9005, OK 1.
std::string SearchRow(int row) { return "win=Texthandbuch id=9000 kind=cell row=" + std::to_string(row); }

std::string SearchCell(int row, int col) { return SearchRow(row) + " col=" + std::to_string(col); }

const char* const kSearchTextFilter = "win=Texthandbuch id=9005";
const char* const kSearchOk = "win=Texthandbuch id=1";

std::string ExchangeType(const std::string& dialog, const std::string& text)
{
    return "win=" + dialog + " class=QRadioButton text=\"" + text + "\"";
}

std::string ExchangeControl(const std::string& dialog, unsigned id) { return "win=" + dialog + " id=" + std::to_string(id); }

std::string ExchangeOk(const std::string& dialog) { return ExchangeControl(dialog, IDOK); }

// The text book's list (CKatList) and editor (CKatEdit) in the main window: the list grid 9000, the short-text filter
// 9005, the short text 9009.
std::string CatalogueListRow(int row) { return "win~=Kestrane id=9000 kind=cell row=" + std::to_string(row); }
const char* const kCatalogueTextFilter = "win~=Kestrane id=9005";
const char* const kCatalogueShortText = "win~=Kestrane id=9009";

} // namespace xc

// The steps go to out/steps.txt, the program gets a home under the test home's xhome, and the
// driver's output is appended to m_log. The result is 2 when the program is not built.
int XProgramTest::Run(const std::string& steps, const std::string& out)
{
#ifdef TENVARO_PROGRAM
    std::string output;
    const int rc = testsupport::RunCommand(testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM),
                                                                        {m_lv.ToUtf8()}, steps,
                                                                        out + "/steps.txt", out,
                                                                        testsupport::TestHome() + "/xhome"),
                                           output);
    m_log += output;
    return rc;
#else
    (void)steps;
    (void)out;
    return 2;
#endif
}

// Reads a snapshot of the query and takes the first field of its first row. No rows, or a value
// that is not a string, gives an empty text.
CString XProgramTest::FirstText(const char16_t* sql) const
{
    CDaoDatabase db;
    db.Open(m_lv);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, sql);
    COleVariant v = rs.IsEOF() ? COleVariant() : rs.GetFieldValue(0);
    rs.Close();
    db.Close();
    return v.vt == VT_BSTR ? CString(v.bstrVal) : CString();
}

// "1.234,56" as a number.
static double German(const std::string& text)
{
    std::string s;
    for (char c : text)
        if (c != '.' && c != ' ')
            s += c == ',' ? '.' : c;
    return std::strtod(s.c_str(), nullptr);
}

// The total of the output view's sums ("Gesamtsumme:").
double OutputTotal(const CString& text)
{
    const std::string s = text.ToUtf8();
    const size_t at = s.find("Gesamtsumme:");
    if (at == std::string::npos)
        return -1;
    // 12 is the length of "Gesamtsumme:". The first whitespace-separated token after it is read,
    // so "Gesamtsumme: 1.234,56 EUR" gives 1234.56.
    std::istringstream in(s.substr(at + 12));
    std::string value;
    in >> value;
    return German(value);
}

// lvtool tree: the net of each node by its number path, and the LV's total under "".
std::map<std::string, double> LvToolNets(const std::string& tree)
{
    std::map<std::string, double> nets;
    std::istringstream in(tree);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        std::string f;
        while (std::getline(fields, f, '\t'))
            cols.push_back(f);
        if (cols.size() >= 6)
            nets[cols[0]] = std::strtod(cols[5].c_str(), nullptr);
        else if (!cols.empty() && cols.size() >= 2)
            nets[""] = std::strtod(cols.back().c_str(), nullptr);
    }
    return nets;
}
