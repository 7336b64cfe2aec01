// A button's mnemonic in a dialog: a bare letter typed into a control that takes text (an edit, a combo box, a
// list, a grid) is claimed by the control before any shortcut is looked for, so "&Neu" fires with Alt there; on a
// control that takes no text (a button, a check box) the bare letter is left to the button's mnemonic, as in the
// system's own dialogs. Keys with Ctrl or Alt, and keys without text, stay shortcuts everywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "GuiHarness.h"
#include "afxui/CDialog.h"
#include "afxui/DialogTemplate.h"
#include "afxui/GridCtrl.h"

namespace {

constexpr UINT IDD_MNEMONICS = 9121;
constexpr UINT IDC_MN_NEW = 1201;
constexpr UINT IDC_MN_EDIT = 1202;
constexpr UINT IDC_MN_READONLY = 1203;
constexpr UINT IDC_MN_MULTI = 1204;
constexpr UINT IDC_MN_COMBO = 1205;
constexpr UINT IDC_MN_LIST = 1206;
constexpr UINT IDC_MN_DROPLIST = 1207;
constexpr UINT IDC_MN_CHECK = 1208;
constexpr UINT IDC_MN_GRID = 1209;

class CMnemonicDialog : public CDialog
{
public:
    CMnemonicDialog() : CDialog(IDD_MNEMONICS) {}
    CGridCtrl m_grid;
};

// Whether the focused control claims the key before the shortcuts are asked (as the toolkit asks it first).
bool Claims(Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr)
        return false;
    QKeyEvent e(QEvent::ShortcutOverride, key, mods, text);
    e.ignore();
    QApplication::sendEvent(focus, &e);
    return e.isAccepted();
}

} // namespace

TEST(DialogMnemonics, ABareLetterIsTheControlsWhereTheFocusTakesText)
{
    CDialogTemplate tpl(u"Kürzel", 260, 200);
    tpl.Button(u"&Neu", IDC_MN_NEW, 200, 5, 50, 14)
        .Edit(IDC_MN_EDIT, 5, 5, 100, 12)
        .Edit(IDC_MN_READONLY, 5, 20, 100, 12, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP)
        .Edit(IDC_MN_MULTI, 5, 35, 100, 30, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP)
        .Combo(IDC_MN_COMBO, 5, 70, 100, 60, CBS_DROPDOWN | WS_TABSTOP)
        .Combo(IDC_MN_DROPLIST, 5, 85, 100, 60, CBS_DROPDOWNLIST | WS_TABSTOP)
        .Control(u"ListBox", CString(), IDC_MN_LIST, LBS_NOTIFY | WS_TABSTOP | WS_VSCROLL, 5, 100, 100, 40)
        .CheckBox(u"Prüfen", IDC_MN_CHECK, 120, 40, 60, 12);
    AfxRegisterDialogTemplate(IDD_MNEMONICS, tpl);
    CMnemonicDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_MNEMONICS));
    ASSERT_TRUE(dlg.m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 250, 300, 330), &dlg, IDC_MN_GRID));
    dlg.m_grid.AddColumn(GCK_TEXT, u"Name", 20, GCO_EDITABLE);
    dlg.m_grid.FinishColumns();
    dlg.m_grid.SetRowCount(2);
    testgui::Activate(&dlg);

    struct Case
    {
        UINT id;
        bool claims; // the bare letter
    };
    const Case cases[] = {{IDC_MN_EDIT, true},     {IDC_MN_READONLY, true}, {IDC_MN_MULTI, true},
                          {IDC_MN_COMBO, true},    {IDC_MN_DROPLIST, true}, {IDC_MN_LIST, true},
                          {IDC_MN_GRID, true},     {IDC_MN_CHECK, false},   {IDC_MN_NEW, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(testgui::Focus(dlg.GetDlgItem(static_cast<int>(c.id))));
        EXPECT_EQ(Claims(Qt::Key_N, Qt::NoModifier, QStringLiteral("n")), c.claims);
        EXPECT_EQ(Claims(Qt::Key_N, Qt::ShiftModifier, QStringLiteral("N")), c.claims);
        EXPECT_FALSE(Claims(Qt::Key_N, Qt::AltModifier, QStringLiteral("n"))) << "Alt+N is the button's";
        EXPECT_FALSE(Claims(Qt::Key_F5, Qt::NoModifier, QString())) << "a key without text stays a shortcut";
    }
    dlg.DestroyWindow();
}
