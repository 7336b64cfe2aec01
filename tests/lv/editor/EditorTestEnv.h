// Common ground of the LV editor's tests: the program started with a generated LV, the panes and trees at hand,
// keys pressed as the keyboard does (through the shortcut map and the focused widget).
#pragma once

#include <map>
#include <string>

#include "AppTestEnv.h"
#include "TestHome.h"
#include "afx/CString.h"
#include "win32/PromptService.h"

class CLVGridList;
class CLVGuiManager;
class CLVPersistanceManager;
class CLVTreeView;
class CzanTreeItem;
class CLVDoc;

// Fills the new-node dialog when it asks (as a user types the name and presses OK), and records its caption.
class NodeNameTyper : public IPromptHandler
{
public:
    explicit NodeNameTyper(const CString& name);
    ~NodeNameTyper() override;
    CPromptAnswer Prompt(const CPromptRequest& request) override;
    CString m_strName;
    CString m_strCaption;
    int m_nShown = 0;
    IPromptHandler* m_pPrevious = nullptr;
};

class EditorTest : public AppTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A generated LV: lots x trades x titles x positions per title, no bidders unless asked.
    CString MakeLv(const char* name, int lose, int trades, int titles, int positions, int tenderers = 0);
    // Starts the program on the file (or a new LV) and waits for the tree.
    bool StartWith(const CString& path = CString());

    CLVGuiManager* Gui() const;
    CLVDoc* Doc() const;
    CLVPersistanceManager* PM() const;
    CLVTreeView* Tree() const;
    // The node below the parent (null: the root) whose label contains the text; expands the parent first.
    CzanTreeItem* Node(CzanTreeItem* parent, const CString& text);
    // The node at the path of child indices from the root (expanding on the way).
    CzanTreeItem* NodeAt(std::initializer_list<int> path);
    // Selects a node as a click does and lets the queued context change run.
    void Select(CzanTreeItem* item);
    // Gives the LV tree's control the keyboard focus, as a click does.
    bool FocusTree();
    // Presses a key with modifiers on the widget that has the focus, as the keyboard does.
    void Key(int qtKey, int modifiers = 0);
    // Types the text into the widget that has the focus, a key stroke per character.
    void TypeText(const CString& text);
    // The positions grid of an edit pane (LVPANE_EDIT the LV's, LVPANE_TENDERER_EDIT the bidder's); null when the
    // pane shows none.
    static CLVGridList* PaneGrid(int slot);
    // Types into a cell of that grid and confirms with Return, as the user does.
    void TypeIntoGrid(int slot, long row, const char16_t* field, const CString& text);
    CString OutputText() const;
    std::string Shot(const std::string& name);
    // The LV's structure as "lvtool tree" prints it (empty when the tool is not built).
    std::string LvToolTree(const CString& path);
};

// Controls of the program as real-X steps name them (tests/support/xdrive.md): "click " + xc::GridCell(0, 4).
namespace xc {
// The positions grid as a whole (a click into it where it has no rows gives it the keyboard).
std::string Grid();
// A cell of the positions grid (row and column of the grid: column 4 the text, 6 the unit price).
std::string GridCell(int row, int col);
// Any cell of a row of the positions grid ("waitfor " + GridRow(3) + " current=1").
std::string GridRow(int row);
// A tab of the edit view or of any other tab bar of the main window, by its text ("Vortext", "Positionen", "PS").
std::string Tab(const std::string& text);
// The steps that click that tab and wait until it is the current one.
std::string ToTab(const std::string& text);
// The steps that make a structure node through the menu: Bearbeiten › "Neues Los...", "Neues Gewerk..." or
// "Neuer Titel..." (the entry named by the start of its text).
std::string NewNode(const std::string& entry);
// The rich-text editor of the edit view's text tabs (pre-text, post-text, long text).
extern const char* const kTextEditor;
// The catalogue's article search ("Texthandbuch"): any cell of a row of its article grid, a cell, its short-text
// filter, its OK.
std::string SearchRow(int row);
std::string SearchCell(int row, int col);
extern const char* const kSearchTextFilter;
extern const char* const kSearchOk;
// The choice dialog of Datei › Import or Export (its title "Import" or "Export"): a type by its text ("UGL",
// "Excel"), a control of the type's page by its id (exchange/ui/ExchangeUiIds.h), OK.
std::string ExchangeType(const std::string& dialog, const std::string& text);
std::string ExchangeControl(const std::string& dialog, unsigned id);
std::string ExchangeOk(const std::string& dialog);
// The text book's pane (tab "TB"): any cell of a row of its article list, the list's short-text filter, the
// article editor's short text.
std::string CatalogueListRow(int row);
extern const char* const kCatalogueTextFilter;
extern const char* const kCatalogueShortText;
} // namespace xc

// A run of the real program on the X server of the project's X driver, on the LV m_lv; the driver's output is kept
// in m_log.
class XProgramTest : public EditorTest
{
protected:
    // Runs the program with the steps, pictures into out; the tool's exit status (2: it could not run here).
    int Run(const std::string& steps, const std::string& out);
    // The text in the first row the query selects, as the program stored it (empty when there is none).
    CString FirstText(const char16_t* sql) const;
    // lvtool's exit status, its output in output (-1 where the suite was built without it).
    int LvTool(const std::string& args, std::string& output)
    {
#ifdef LVTOOL_PROGRAM
        return testsupport::RunCommand(std::string("'") + LVTOOL_PROGRAM + "' " + args + " 2>&1", output);
#else
        (void)args;
        output = "lvtool not built";
        return -1;
#endif
    }

    CString m_lv;
    std::string m_log;
};

// The total of the output view's sums ("Gesamtsumme:", 1.234,56), -1 without one.
double OutputTotal(const CString& text);
// lvtool tree: the net of each node by its number path, and the LV's total under "".
std::map<std::string, double> LvToolNets(const std::string& tree);
