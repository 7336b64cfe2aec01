// Templates, menus and the keyboard table of the positions grid and its calculation dialog.
#include "lv/editor/LVGridResources.h"

#include "afxui/CMenu.h"
#include "afxui/DialogTemplate.h"
#include "lv/data/LvReport.h"
#include "lv/editor/LVGridIds.h"

namespace {

// One entry of a popup built in code: a command id and the German text that is translated when the
// menu is built.
struct MenuItem
{
    UINT id; // 0: a separator
    const char16_t* text;
};

// Builds one popup from the given entries and appends it to the menu as an untitled popup; an
// entry with id 0 becomes a separator, and every other entry gets its translated text.
void AddPopup(CMenu& menu, std::initializer_list<MenuItem> items)
{
    CMenu popup;
    popup.CreatePopupMenu();
    for (const MenuItem& item : items) {
        if (item.id == 0)
            popup.AppendMenu(MF_SEPARATOR);
        else
            popup.AppendMenu(MF_STRING, item.id, LvTranslate(item.text));
    }
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"");
}

// Shared by the kind menu and the row menu, so both offer the same two row commands in the same
// order.
const MenuItem kRowItems[] = {{ID_GRID_INSERT_ROW, u"Zwischenfügen"}, {ID_GRID_IMPORT_ASD, u"ASD importieren..."}};

// Builds the kind menu: the two row commands and renumbering, a separator, then the nine position
// kinds; with brand, the kinds B and U follow.
void KindMenu(CMenu& menu, bool brand)
{
    CMenu popup;
    popup.CreatePopupMenu();
    for (const MenuItem& item : kRowItems)
        popup.AppendMenu(MF_STRING, item.id, LvTranslate(item.text));
    popup.AppendMenu(MF_STRING, ID_GRID_RENUMBER, LvTranslate(u"Neu nummerieren"));
    popup.AppendMenu(MF_SEPARATOR);
    const MenuItem kinds[] = {
        {ID_KIND_NORMAL, u"' ' - Normale Position"},      {ID_KIND_TEXT, u"X - Textposition"},
        {ID_KIND_ALTERNATIVE, u"A - Alternativposition"}, {ID_KIND_EVENTUAL, u"E - Eventualposition"},
        {ID_KIND_NEED_NO_GP, u"D - Bedarfsposition ohne GP"}, {ID_KIND_NEED_GP, u"C - Bedarfsposition mit GP"},
        {ID_KIND_SURCHARGE, u"% - Zu-/Abschlagsposition"}, {ID_KIND_HOURS, u"H - Stundenposition"},
        {ID_KIND_MATERIAL, u"M - Materialposition"},
    };
    for (const MenuItem& item : kinds)
        popup.AppendMenu(MF_STRING, item.id, LvTranslate(item.text));
    // Only the menu registered as IDR_LV_KIND_MENU_BRAND passes true, so only it offers the kinds
    // B and U.
    if (brand) {
        popup.AppendMenu(MF_STRING, ID_KIND_BAUSEITS, LvTranslate(u"B - Bauseits"));
        popup.AppendMenu(MF_STRING, ID_KIND_SUB, LvTranslate(u"U - Unterposition"));
    }
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"");
}

} // namespace

void LvRegisterGridResources()
{
    // Function-local flag: the first call registers everything, and every later call returns at
    // once.
    static bool done = false;
    if (done)
        return;
    done = true;

    // The grid's form is 300 by 200 dialog units: a ruler button 12 high across the top, and the
    // grid's static below it from y 12 with height 188, so 12 + 188 fills the 200.
    CDialogTemplate grid(u"", 300, 200);
    grid.m_dwStyle = WS_CHILD;
    grid.Button(u"", IDC_LV_RULER, 0, 0, 300, 12, BS_PUSHBUTTON);
    grid.Static(u"", IDC_LV_GRID, 0, 12, 300, 188);
    AfxRegisterDialogTemplate(IDD_LV_GRIDLIST, grid);

    // Each menu is registered with a function that fills it; the two kind menus differ only in the
    // brand flag.
    AfxRegisterMenu(IDR_LV_KIND_MENU, [](CMenu& m) { KindMenu(m, false); });
    AfxRegisterMenu(IDR_LV_KIND_MENU_BRAND, [](CMenu& m) { KindMenu(m, true); });
    AfxRegisterMenu(IDR_LV_UNIT_MENU, [](CMenu& m) {
        AddPopup(m, {{ID_UNIT_STCK, u"Stck"},
                     {ID_UNIT_M, u"m"},
                     {ID_UNIT_M2, u"m²"},
                     {ID_UNIT_M3, u"m³"},
                     {ID_UNIT_L, u"l"},
                     {ID_UNIT_LFDM, u"lfdm"},
                     {ID_UNIT_H, u"h"},
                     {ID_UNIT_PERCENT, u"%"}});
    });
    AfxRegisterMenu(IDR_LV_BIDDER_MENU, [](CMenu& m) {
        AddPopup(m, {{ID_BIDDER_DYNPROMPT, u"DynPrompt"}, {ID_BIDDER_OFFERED, u"angeboten"}});
    });
    // The row menu is the kind menu's first two entries alone, taken from the same table.
    AfxRegisterMenu(IDR_LV_ROW_MENU, [](CMenu& m) { AddPopup(m, {kRowItems[0], kRowItems[1]}); });

    // The calculation dialog is 214 by 170: group boxes Material (y 4 to 70), Lohn (74 to 112) and
    // Sonstiges (116 to 148) stack at x 6 with width 202, and the buttons at y 152, 14 high, end
    // at 166.
    CDialogTemplate kalk(LvTranslate(u"Kalkulation"), 214, 170);
    kalk.m_dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Labels and group boxes all share the id 0xFFFF; only the edits and combos carry ids of their
    // own.
    kalk.Control(u"Button", LvTranslate(u"Material"), 0xFFFF, BS_GROUPBOX, 6, 4, 202, 66);
    kalk.Static(LvTranslate(u"Listenpreis"), 0xFFFF, 12, 18, 60, 9);
    kalk.Edit(IDC_KALK_LISTPRICE, 80, 16, 70, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP);
    kalk.Static(LvTranslate(u"Rabattgr."), 0xFFFF, 12, 32, 60, 9);
    kalk.Combo(IDC_KALK_REBATEGROUP, 80, 30, 70, 12);
    kalk.Static(LvTranslate(u"Rabattsatz"), 0xFFFF, 12, 46, 60, 9);
    kalk.Edit(IDC_KALK_REBATE, 80, 44, 70, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP);
    kalk.Static(LvTranslate(u"EK-Preis"), 0xFFFF, 12, 58, 60, 9);
    kalk.Edit(IDC_KALK_PURCHASE, 80, 56, 70, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP);
    kalk.Control(u"Button", LvTranslate(u"Lohn"), 0xFFFF, BS_GROUPBOX, 6, 74, 202, 38);
    kalk.Static(LvTranslate(u"Lohneinheiten"), 0xFFFF, 12, 86, 60, 9);
    kalk.Edit(IDC_KALK_WAGEUNITS, 80, 84, 70, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP);
    kalk.Static(LvTranslate(u"Lohnart"), 0xFFFF, 12, 99, 60, 9);
    kalk.Combo(IDC_KALK_WAGETYPE, 80, 97, 70, 12);
    kalk.Control(u"Button", LvTranslate(u"Sonstiges"), 0xFFFF, BS_GROUPBOX, 6, 116, 202, 32);
    kalk.Static(LvTranslate(u"Einheiten"), 0xFFFF, 12, 128, 60, 9);
    // Narrower than the other edits (50), leaving room on its row for the Art label at x 136 and
    // its combo from 150 to 202.
    kalk.Edit(IDC_KALK_OTHERUNITS, 80, 126, 50, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP);
    kalk.Static(LvTranslate(u"Art"), 0xFFFF, 136, 128, 14, 9);
    kalk.Combo(IDC_KALK_OTHERKIND, 150, 126, 52, 12);
    // OK and Abbrechen sit right-aligned: 156 + 52 = 208, the group boxes' right edge (6 + 202).
    kalk.Button(LvTranslate(u"&OK"), IDOK, 98, 152, 52, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    kalk.Button(LvTranslate(u"A&bbrechen"), IDCANCEL, 156, 152, 52, 14);
    AfxRegisterDialogTemplate(IDD_LV_KALKINPUT, kalk);
}

const std::vector<GRIDKEY>& LvGridKeyboardTable()
{
    // Built on the first call and returned by reference after that; copy, cut, paste, undo and
    // cell editing each have two key combinations, and back-tab has one.
    static const std::vector<GRIDKEY> keys = {
        {GKF_CONTROL, 'C', static_cast<WORD>(ID_EDIT_COPY)},     {GKF_CONTROL, VK_INSERT, static_cast<WORD>(ID_EDIT_COPY)},
        {GKF_CONTROL, 'X', static_cast<WORD>(ID_EDIT_CUT)},      {GKF_SHIFT, VK_DELETE, static_cast<WORD>(ID_EDIT_CUT)},
        {GKF_CONTROL, 'V', static_cast<WORD>(ID_EDIT_PASTE)},    {GKF_SHIFT, VK_INSERT, static_cast<WORD>(ID_EDIT_PASTE)},
        {GKF_CONTROL, 'Z', static_cast<WORD>(ID_EDIT_UNDO)},     {GKF_ALT, VK_BACK, static_cast<WORD>(ID_EDIT_UNDO)},
        {GKF_CONTROL, 'E', static_cast<WORD>(ID_GRID_EDIT_CELL)}, {0, VK_F8, static_cast<WORD>(ID_GRID_EDIT_CELL)},
        {GKF_SHIFT, VK_TAB, static_cast<WORD>(ID_GRID_BACKTAB)},
    };
    return keys;
}
