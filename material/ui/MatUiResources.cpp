/*
 * Builds the material dialogs' templates in code and registers each one under its IDD_MAT_ id, so
 * a dialog constructed with that id can be created from it. MatRegisterDialogTemplates does this
 * once per process, guarded by a static flag; a dialog's constructor calls it before the template
 * is needed, as CWarenSearchDlg's does. Each template is laid out in dialog units by chained calls
 * that each add one control and return the template. The global search and the extended basket
 * both use the ListBox and SearchControls helpers, so their find controls have the same ids and
 * the same relative layout.
 */
#include "material/ui/MatUiResources.h"

#include "afxui/CListBox.h"
#include "afxui/CListCtrl.h"
#include "afxui/DialogTemplate.h"
#include "afxui/WinMsg.h"

namespace {

// Style of every list box added through ListBox. LBS_NOTIFY makes the box send the LBN_SELCHANGE
// the dialogs handle. There is no sort style, so entries keep the order in which they are added.
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// Adds a list box with the style above and no text, and returns the template so calls can chain.
CDialogTemplate& ListBox(CDialogTemplate& t, UINT id, int x, int y, int cx, int cy)
{
    return t.Control(u"ListBox", CString(), id, kList, x, y, cx, cy);
}

// The search controls shared by the global search and the basket's catalogue pane, from x on.
void SearchControls(CDialogTemplate& t, int x, int y)
{
    // All positions are offsets from (x, y), and every row ends at x + 242 (192 + 50, 118 + 124,
    // 144 + 98). The label sits 2 units lower than the edit and the button 1 unit higher, which
    // centres them on the edit's row. The two radio buttons form one group that starts at "nach
    // oben" (WS_GROUP). The result static right of the last check box starts empty.
    t.Static(u"Suchen nach:", IDC_MAT_FINDLABEL, x, y + 2, 56, 10)
        .Edit(IDC_MAT_FINDTEXT, x + 58, y, 132, 12)
        .Button(u"Suchen", IDC_MAT_SEARCH, x + 192, y - 1, 50, 14)
        .CheckBox(u"Nur ganzes Wort suchen", IDC_MAT_WHOLEWORD, x, y + 17, 112, 10)
        .CheckBox(u"Groß-/Kleinschreibung", IDC_MAT_MATCHCASE, x, y + 29, 112, 10)
        .Control(u"Button", u"Suchrichtung: nach oben", IDC_MAT_UP, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
                 x + 118, y + 17, 124, 10)
        .Control(u"Button", u"Suchrichtung: nach unten", IDC_MAT_DOWN, BS_AUTORADIOBUTTON, x + 118, y + 29, 124, 10)
        .CheckBox(u"In allen Warengruppen suchen", IDC_MAT_ALLGROUPS, x, y + 41, 140, 10)
        .Static(CString(), IDC_MAT_FINDRESULT, x + 144, y + 42, 98, 10);
}

} // namespace

void MatRegisterDialogTemplates()
{
    // A static flag, so every call after the first returns at once.
    static bool done = false;
    if (done)
        return;
    done = true;

    // The choice dialog is 300 by 190 units. The list spans x 7 to 177, and the picture and both
    // buttons span 184 to 293, leaving a 7-unit margin on each side.
    CDialogTemplate choose(u"Artikel", 300, 190);
    ListBox(choose, IDC_MAT_LIST, 7, 7, 170, 156);
    choose.Static(CString(), IDC_MAT_PICTURE, 184, 7, 109, 156)
        .Button(u"OK", IDOK, 184, 169, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 243, 169, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_CHOOSEMAT, choose);

    // The catalogue row is at the top and the search controls start at y 24. Their lowest row ends
    // at 24 + 41 + 10 = 75, just above the tab strip at 80.
    CDialogTemplate search(u"Artikelauswahl", 340, 262);
    search.Static(u"Katalog:", IDC_MAT_CATALOGUE_LABEL, 7, 8, 40, 10)
        .Combo(IDC_MAT_CATALOGUE, 55, 6, 188, 12);
    SearchControls(search, 7, 24);
    // This is only a placeholder: CMatArticleBrowser::Attach creates the tab control over this
    // static.
    search.Static(CString(), IDC_MAT_TABS, 7, 80, 326, 14);
    ListBox(search, IDC_MAT_LIST, 7, 96, 206, 140);
    search.Static(CString(), IDC_MAT_PICTURE2, 218, 96, 115, 140)
        .Button(u"OK", IDOK, 229, 241, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 283, 241, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_GBLARTSRCH, search);

    // The article list dialog. CWarenSearchDlg creates its picture window over IDC_MAT_PICTURE2.
    CDialogTemplate goods(u"Artikelauswahl", 300, 200);
    ListBox(goods, IDC_MAT_LIST, 7, 7, 180, 166);
    goods.Static(CString(), IDC_MAT_PICTURE2, 193, 7, 100, 166)
        .Button(u"OK", IDOK, 189, 179, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 243, 179, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_WARENSEARCH, goods);

    CDialogTemplate basket(u"Warenkorb", 400, 200);
    // IDC_MAT_GRID is a placeholder static for the basket's grid. "Löschen" starts disabled.
    basket.Static(CString(), IDC_MAT_GRID, 7, 7, 280, 166)
        .Static(CString(), IDC_MAT_PICTURE, 294, 7, 99, 120)
        .Button(u"Hinzufügen", IDC_MAT_ADD, 294, 135, 99, 14)
        .Button(u"Löschen", IDC_MAT_DELETE, 294, 153, 99, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(u"OK", IDOK, 289, 179, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 343, 179, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_WARENKORB, basket);

    // The extended basket: the basket on the left (closed: only it), the catalogue pane on the right with the data
    // sets to browse when the basket names none.
    CDialogTemplate ex(u"Warenkorb", 590, 236);
    // The basket's controls all end at x 323 at most, and the pane's controls start at x 333.
    ex.Static(CString(), IDC_MAT_GRID, 7, 7, 250, 202)
        .Button(u"<<", IDC_MAT_ADD, 263, 7, 60, 14)
        .Button(u"Löschen", IDC_MAT_DELETE, 263, 25, 60, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(u"Katalog\r\nöffnen", IDC_MAT_PANE_TOGGLE, 263, 45, 60, 24)
        .Button(u"OK", IDOK, 213, 215, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 273, 215, 50, 14)
        .Static(u"Katalog:", IDC_MAT_CATALOGUE_LABEL, 333, 9, 40, 10)
        .Combo(IDC_MAT_CATALOGUE, 381, 7, 188, 12);
    // The search controls here span 333 to 575, inside the 590-unit width less the 7-unit margin.
    SearchControls(ex, 333, 24);
    ex.Static(CString(), IDC_MAT_TABS, 333, 80, 250, 14);
    ListBox(ex, IDC_MAT_LIST, 333, 96, 160, 133);
    ex.Static(CString(), IDC_MAT_PICTURE2, 498, 96, 85, 133);
    AfxRegisterDialogTemplate(IDD_MAT_WARENKORBEX, ex);

    // The set choice: the sets on the left, the chosen set's lines in the grid, its picture and buttons on the
    // right.
    CDialogTemplate sets(u"Artikelset", 510, 210);
    // The set list is on the left, and the grid placeholder fills the middle up to x 433.
    // "Löschen" and "Zurücksetzen" start disabled.
    ListBox(sets, IDC_MAT_LIST, 7, 7, 130, 176);
    sets.Static(CString(), IDC_MAT_GRID, 143, 7, 290, 176)
        .Static(CString(), IDC_MAT_PICTURE, 439, 7, 64, 64)
        .Button(u"Hinzufügen", IDC_MAT_ADD, 439, 79, 64, 14)
        .Button(u"Löschen", IDC_MAT_DELETE, 439, 97, 64, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(u"Zurücksetzen", IDC_MAT_RESET, 439, 115, 64, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(u"OK", IDOK, 399, 189, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 453, 189, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_CHOOSESET, sets);

    // The DATANORM import: the file with its header's date and info, the data set, the character set.
    // The labels' column is as wide as "Hersteller:" shows whole.
    CDialogTemplate dn(u"DATANORM Datensatz einlesen", 316, 112);
    // Labels are 52 units wide from x 7, and their fields start at x 61. The date and info statics
    // start empty.
    dn.Static(u"Datei:", IDC_STATIC, 7, 9, 52, 10)
        .Edit(IDC_MAT_DN_FILE, 61, 7, 176, 12)
        .Button(u"Durchsuchen...", IDC_MAT_DN_BROWSE, 243, 6, 66, 14)
        .Static(u"Datum:", IDC_STATIC, 7, 27, 52, 10)
        .Static(CString(), IDC_MAT_DN_DATE, 61, 27, 80, 10)
        .Static(CString(), IDC_MAT_DN_INFO, 61, 40, 248, 20)
        .Static(u"Hersteller:", IDC_MAT_DN_DATASETS_LABEL, 7, 66, 52, 10)
        .Combo(IDC_MAT_DN_DATASETS, 61, 64, 176, 12)
        .CheckBox(u"DOS Zeichensatz", IDC_MAT_DN_DOS, 61, 80, 120, 10)
        .Button(u"OK", IDOK, 205, 93, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 259, 93, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_DNIMPORT, dn);

    // The BDH-2 import: a file is picked with "Durchsuchen..."; its header proposes the short name and the date.
    CDialogTemplate bdh(u"BDH-2 Datensatz einlesen", 310, 92);
    // The file edit is read-only, so the file comes only through "Durchsuchen...". The short name
    // edit and "Speichern" start disabled.
    bdh.Static(u"Datei:", IDC_STATIC, 7, 9, 45, 10)
        .Edit(IDC_MAT_BDH_FILE, 55, 7, 176, 12, ES_AUTOHSCROLL | ES_READONLY)
        .Button(u"&Durchsuchen...", IDC_MAT_BDH_BROWSE, 237, 6, 66, 14, BS_PUSHBUTTON | WS_TABSTOP)
        .Static(u"&Kurzbez.:", IDC_STATIC, 7, 29, 45, 10)
        .Edit(IDC_MAT_BDH_SHORTNAME, 55, 27, 120, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED)
        .Static(u"Datum:", IDC_STATIC, 7, 47, 45, 10)
        .Edit(IDC_MAT_BDH_DATE, 55, 45, 60, 12, ES_READONLY)
        .Button(u"&Speichern", IDC_MAT_BDH_SAVE, 181, 26, 60, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(u"Einlesen", IDOK, 199, 71, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 253, 71, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_BDHIMPORT, bdh);

    // The configuration page: the data sets on the left, the selected one's contents and path on the right.
    constexpr DWORD kListView = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
    // Both lists are report-style list views created by their window class name. Each allows one
    // selection and shows it while unfocused.
    CDialogTemplate konfig(u"Materialverwaltung", 360, 190);
    konfig.Control(u"SysListView32", CString(), IDC_MAT_KONFIG_SETS, kListView, 7, 7, 170, 152)
        .Control(u"SysListView32", CString(), IDC_MAT_KONFIG_CONTENTS, kListView, 183, 7, 170, 152)
        .Static(CString(), IDC_MAT_KONFIG_PATH, 7, 165, 276, 20, SS_LEFT)
        .Button(u"Aktivieren", IDC_MAT_KONFIG_ACTIVATE, 289, 165, 64, 14);
    // Of the templates registered here, only this one sets WS_CHILD as its style, so its dialog is
    // made as a child window inside another window.
    konfig.m_dwStyle = WS_CHILD;
    AfxRegisterDialogTemplate(IDD_MAT_KONFIG, konfig);
}
