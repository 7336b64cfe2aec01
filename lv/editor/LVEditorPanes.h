// The editor pane of the main window and the views that stand in it. The GUI manager creates one view per pane
// slot at start (the class registered for the slot, or a placeholder naming what will stand there) and puts the
// slot's view into the editor pane when the context calls for it. A view class is registered once, in
// RegisterLVEditorViews (LVEditorViews.cpp), before the main window is built.
#pragma once

#include "afx/CObject.h"
#include "afx/CString.h"

class CFont;
class CRuntimeClass;
class CView;
class CGpContext;

// The slots of the editor pane.
enum LVEditorPane : int {
    LVPANE_PROJECT = 0,           // project data (context "P" at its top)
    LVPANE_EDIT = 1,              // lots, trades, titles and their positions ("L", "G", "T" with an id, "I")
    LVPANE_TENDERER_PROJECT = 2,  // a bidder's project data ("O" at the top)
    LVPANE_TENDERER_EDIT = 3,     // lots, trades, titles and positions in the bidder context
    LVPANE_COUNT = 4
};

// What the LV GUI manager hands the positions grid: its settings that the grid follows.
class CLVGridSettings : public CObject
{
public:
    int m_nShortTextLines = 2; // row height in view mode 1
    int m_nCatalogueSearch = 0; // 0: the master-data search runs in its first mode
};

// What the GUI manager asks of a view in the editor pane beyond CView. A view class implements it where it has
// something to do; every method has a default that does nothing.
class ILVPaneView
{
public:
    virtual ~ILVPaneView() = default;
    // The slot the view was made for (the LV edit view and the bidder edit view are one class in two slots).
    virtual void SetPaneSlot(int slot) { (void)slot; }
    // A project was entered: the structure depth (0 titles only, 1 trades and titles, 2 lots, trades and titles)
    // and whether the LV is locked against structure edits. The view resets what it bound to the old project.
    virtual void OnProjectEntered(int structureDepth, int locked) { (void)structureDepth; (void)locked; }
    virtual void SetReadOnlyPane(int readOnly) { (void)readOnly; }
    // Ends a pending cell input (before the context changes, before saving and closing).
    virtual void EndPendingInput() {}
    // Commits what is typed but not stored yet (before saving).
    virtual void CommitPendingText() {}
    // The positions grid's display mode (0 WYSIWYG, 1 short text, 2 table, 3 calculation); -1 when the view has
    // no grid. SetViewMode switches it.
    virtual int GetViewMode() const { return -1; }
    virtual void SetViewMode(int mode) { (void)mode; }
    // The GUI manager's settings for the positions grid; handed again when they change (the grid re-measures).
    virtual void SetGridSettings(CLVGridSettings* pSettings) { (void)pSettings; }
    // The text the view's structure number field holds while it has the focus ("" otherwise): the tree shows
    // the number being typed.
    virtual CString GetEditedStructureNumber() const { return CString(); }
    // The two signal columns of the column rulers over the view's text fields and its grid.
    virtual void SetEditSignals(int first, int second) { (void)first; (void)second; }
    // The GUI manager's text font for the view's text fields (pre- and post-texts); handed again when it changes.
    virtual void SetTextFont(CFont* pFont) { (void)pFont; }
    // The height the view needs to show ten rows of its positions grid as it is laid out now; 0 when it shows no
    // grid. The GUI manager keeps the editor pane at least that high while the user has not moved its splitter.
    virtual int GetLeastHeight() { return 0; }
};

class CLVEditorPanes
{
public:
    CLVEditorPanes() = delete;

    // The class of a slot's view: a CView (usually also an ILVPaneView), dynamically creatable. A later call for
    // the same slot replaces the earlier one.
    static void RegisterViewClass(int slot, CRuntimeClass* pClass);
    // The registered class, or CLVPlaceholderView when none is registered.
    static CRuntimeClass* GetViewClass(int slot);
    static int IsRegistered(int slot);
    // The views made for the slots (the GUI manager records them when it creates them).
    static void SetView(int slot, CView* pView);
    static CView* GetView(int slot);
    static ILVPaneView* GetPaneView(int slot);
    // The slot of a view that the GUI manager made, -1 for any other.
    static int SlotOf(const CView* pView);
    // What will stand in a slot, for the placeholder.
    static CString SlotCaption(int slot);
    // Forgets the views (the main window goes); the registered classes stay.
    static void ForgetViews();
};

// Registers the editor views of the program (called by the GUI manager before it builds the panes).
void RegisterLVEditorViews();
