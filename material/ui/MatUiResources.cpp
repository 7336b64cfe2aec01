#include "material/ui/MatUiResources.h"

#include "afxui/CListBox.h"
#include "afxui/DialogTemplate.h"
#include "afxui/WinMsg.h"

namespace {

constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

CDialogTemplate& ListBox(CDialogTemplate& t, UINT id, int x, int y, int cx, int cy)
{
    return t.Control(u"ListBox", CString(), id, kList, x, y, cx, cy);
}

// The search controls shared by the global search and the basket's catalogue pane, from x on.
void SearchControls(CDialogTemplate& t, int x, int y)
{
    t.Static(u"Suchen nach:", 0, x, y + 2, 56, 10)
        .Edit(IDC_MAT_FINDTEXT, x + 58, y, 132, 12)
        .Button(u"Suchen", IDC_MAT_SEARCH, x + 192, y - 1, 50, 14)
        .CheckBox(u"Nur ganzes Wort suchen", IDC_MAT_WHOLEWORD, x, y + 17, 112, 10)
        .CheckBox(u"Groß-/Kleinschreibung", IDC_MAT_MATCHCASE, x, y + 29, 112, 10)
        .Control(u"Button", u"Suchrichung: nach oben", IDC_MAT_UP, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
                 x + 118, y + 17, 120, 10)
        .Control(u"Button", u"Suchrichung: nach unten", IDC_MAT_DOWN, BS_AUTORADIOBUTTON, x + 118, y + 29, 120, 10)
        .CheckBox(u"In allen Warengruppen suchen", IDC_MAT_ALLGROUPS, x, y + 41, 150, 10);
}

} // namespace

void MatRegisterDialogTemplates()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    CDialogTemplate choose(u"Artikel", 300, 190);
    ListBox(choose, IDC_MAT_LIST, 7, 7, 170, 156);
    choose.Static(CString(), IDC_MAT_PICTURE, 184, 7, 109, 156)
        .Button(u"OK", IDOK, 184, 169, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 243, 169, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_CHOOSEMAT, choose);

    CDialogTemplate search(u"Artikelauswahl", 340, 262);
    search.Static(u"Katalog:", IDC_MAT_CATALOGUE_LABEL, 7, 8, 40, 10)
        .Combo(IDC_MAT_CATALOGUE, 55, 6, 188, 12);
    SearchControls(search, 7, 24);
    search.Static(CString(), IDC_MAT_TABS, 7, 80, 326, 14);
    ListBox(search, IDC_MAT_LIST, 7, 96, 206, 140);
    search.Static(CString(), IDC_MAT_PICTURE2, 218, 96, 115, 140)
        .Button(u"OK", IDOK, 229, 241, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 283, 241, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_GBLARTSRCH, search);

    CDialogTemplate goods(u"Artikelauswahl", 300, 200);
    ListBox(goods, IDC_MAT_LIST, 7, 7, 180, 166);
    goods.Static(CString(), IDC_MAT_PICTURE2, 193, 7, 100, 166)
        .Button(u"OK", IDOK, 189, 179, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 243, 179, 50, 14);
    AfxRegisterDialogTemplate(IDD_MAT_WARENSEARCH, goods);
}
