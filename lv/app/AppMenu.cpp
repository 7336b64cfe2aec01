// Menu and toolbars of the main window.
#include "lv/app/AppMenu.h"

#include "afxui/CControlBar.h"
#include "afxui/CMenu.h"
#include "lv/app/LVAppText.h"
#include "lv/app/Resource.h"

// The table is a function-local static, built on the first call and shared after it, so the
// reference returned stays valid.
const std::vector<AppAccelerator>& MainAccelerators()
{
    // Several keys reach one command: Ctrl+C and Ctrl+Ins copy, Ctrl+X and Shift+Del cut, Ctrl+V
    // and Shift+Ins paste. F2 to F12 take consecutive ids from ID_FKEY_FIRST, with F2 at offset 0
    // and F12 at offset 10, so 11 ids are used.
    static const std::vector<AppAccelerator> table = {
        {"Ctrl+N", ID_FILE_NEW},      {"Ctrl+O", ID_FILE_OPEN},      {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+P", ID_FILE_PRINT},    {"Ctrl+C", ID_EDIT_COPY},      {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+V", ID_EDIT_PASTE},    {"Ctrl+Ins", ID_EDIT_COPY},    {"Shift+Ins", ID_EDIT_PASTE},
        {"Shift+Del", ID_EDIT_CUT},   {"F1", ID_HELP},               {"F2", ID_FKEY_FIRST},
        {"F3", ID_FKEY_FIRST + 1},    {"F4", ID_FKEY_FIRST + 2},     {"F5", ID_FKEY_FIRST + 3},
        {"F6", ID_FKEY_FIRST + 4},    {"F7", ID_FKEY_FIRST + 5},     {"F8", ID_FKEY_FIRST + 6},
        {"F9", ID_FKEY_FIRST + 7},    {"F10", ID_FKEY_FIRST + 8},    {"F11", ID_FKEY_FIRST + 9},
        {"F12", ID_FKEY_FIRST + 10},
    };
    return table;
}

// Each popup is created, filled in order and then appended to the bar under its title. The bar
// ends up with six popups in this order: Datei, Bearbeiten, Ansicht, Projekt, Extras, Hilfe.
void BuildMainMenu(CMenu& menu)
{
    // The bar must exist before any popup is appended to it.
    menu.CreateMenu();
    // A menu text shows its key after the tab; the key itself is the frame's accelerator.
    CMenu file;
    file.CreatePopupMenu();
    // Every text passes through AppText, and the letter after the ampersand is the entry's
    // mnemonic.
    file.AppendMenu(MF_STRING, ID_FILE_NEW, AppText(u"&Neu\tStrg+N"));
    file.AppendMenu(MF_STRING, ID_FILE_OPEN, AppText(u"Ö&ffnen...\tStrg+O"));
    file.AppendMenu(MF_STRING, ID_FILE_SAVE, AppText(u"&Speichern\tStrg+S"));
    file.AppendMenu(MF_STRING, ID_FILE_SAVE_AS, AppText(u"Speichern &unter..."));
    file.AppendMenu(MF_STRING, ID_FILE_CLOSE, AppText(u"S&chließen"));
    // Separators split this popup into groups: document commands, import and export, preview and
    // printing, the project manager, and exit.
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, ID_LV_IMPORT, AppText(u"&Import..."));
    file.AppendMenu(MF_STRING, ID_LV_EXPORT, AppText(u"E&xport..."));
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, ID_FILE_PRINT_PREVIEW, AppText(u"Sei&tenansicht..."));
    file.AppendMenu(MF_STRING, ID_FILE_PRINT, AppText(u"&Drucken...\tStrg+P"));
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, ID_PROJECT_MANAGER, AppText(u"Projekt-&Manager..."));
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, ID_APP_EXIT, AppText(u"&Beenden"));
    // The popup goes into the id argument together with MF_POPUP, which is the form AppendMenu
    // takes for a submenu.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), AppText(u"&Datei"));

    CMenu edit;
    edit.CreatePopupMenu();
    // This popup groups undo, the clipboard, rename, the ID_NEW_LOT, ID_NEW_TRADE and ID_NEW_TITLE
    // entries, and the two title operations, each group behind a separator.
    edit.AppendMenu(MF_STRING, ID_EDIT_UNDO, AppText(u"&Rückgängig\tStrg+Z"));
    edit.AppendMenu(MF_SEPARATOR);
    edit.AppendMenu(MF_STRING, ID_EDIT_CUT, AppText(u"&Ausschneiden\tStrg+X"));
    edit.AppendMenu(MF_STRING, ID_EDIT_COPY, AppText(u"&Kopieren\tStrg+C"));
    edit.AppendMenu(MF_STRING, ID_EDIT_PASTE, AppText(u"&Einfügen\tStrg+V"));
    edit.AppendMenu(MF_SEPARATOR);
    edit.AppendMenu(MF_STRING, ID_TREE_EDIT_LABEL, AppText(u"&Umbenennen"));
    edit.AppendMenu(MF_SEPARATOR);
    edit.AppendMenu(MF_STRING, ID_NEW_LOT, AppText(u"Neues &Los..."));
    edit.AppendMenu(MF_STRING, ID_NEW_TRADE, AppText(u"Neues &Gewerk..."));
    edit.AppendMenu(MF_STRING, ID_NEW_TITLE, AppText(u"Neuer &Titel..."));
    edit.AppendMenu(MF_SEPARATOR);
    edit.AppendMenu(MF_STRING, ID_MERGE_TITLES, AppText(u"Titel &konsolidieren"));
    edit.AppendMenu(MF_STRING, ID_PACKING_UNITS, AppText(u"In Verpackungseinheiten umrechnen"));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&edit), AppText(u"&Bearbeiten"));

    CMenu view;
    view.CreatePopupMenu();
    // The four ID_VIEW_* entries form one group, kept apart by a separator from the format bar and
    // the standard size.
    view.AppendMenu(MF_STRING, ID_VIEW_WYSIWYG, AppText(u"WYSIWIG Darstellung"));
    view.AppendMenu(MF_STRING, ID_VIEW_SHORTTEXT, AppText(u"Kurztext LV"));
    view.AppendMenu(MF_STRING, ID_VIEW_TABLE, AppText(u"Tabellarisches LV"));
    view.AppendMenu(MF_STRING, ID_VIEW_CALC, AppText(u"Kalkulation LV"));
    view.AppendMenu(MF_SEPARATOR);
    view.AppendMenu(MF_STRING, ID_VIEW_FORMATBAR, AppText(u"Formatleiste"));
    view.AppendMenu(MF_STRING, ID_STANDARD_SIZE, AppText(u"Standardgröße"));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&view), AppText(u"&Ansicht"));

    CMenu project;
    project.CreatePopupMenu();
    // The project entries fall into four groups: lists and evaluation, the text-book pair, project
    // administration and data import, and the login with its rebate defaults.
    project.AppendMenu(MF_STRING, ID_TENDERER_LIST, AppText(u"&Bieterkreis"));
    project.AppendMenu(MF_STRING, ID_DIN276, AppText(u"&Kostenschätzung nach DIN 276"));
    project.AppendMenu(MF_STRING, ID_OFFER_EVALUATION, AppText(u"An&gebotsauswertung..."));
    project.AppendMenu(MF_SEPARATOR);
    project.AppendMenu(MF_STRING, ID_UPDATE_FROM_THB, AppText(u"&Aus Texthandbuch aktualisieren"));
    project.AppendMenu(MF_STRING, ID_SAVE_THB, AppText(u"&Texthandbuch speichern"));
    project.AppendMenu(MF_SEPARATOR);
    project.AppendMenu(MF_STRING, ID_PROJECT_ADMIN, AppText(u"&Projektverwaltung starten"));
    project.AppendMenu(MF_STRING, ID_PROJECT_DATA_IMPORT, AppText(u"Projektdaten &importieren"));
    project.AppendMenu(MF_SEPARATOR);
    project.AppendMenu(MF_STRING, ID_SAP_LOGIN, AppText(u"An&meldung"));
    project.AppendMenu(MF_STRING, ID_SAP_REBATES, AppText(u"&Vorgabewerte für Rabatte"));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&project), AppText(u"&Projekt"));

    CMenu extras;
    extras.CreatePopupMenu();
    extras.AppendMenu(MF_STRING, ID_ADDRESS_BOOK, AppText(u"&Adressbuch"));
    extras.AppendMenu(MF_STRING, ID_USER_STANDARDS, AppText(u"&Benutzerstandards..."));
    extras.AppendMenu(MF_STRING, ID_OPTIONS, AppText(u"&Konfiguration..."));
    extras.AppendMenu(MF_SEPARATOR);
    // The vdi popup is filled and appended to extras before extras goes onto the bar, which gives
    // a second menu level. The material popup below is built the same way.
    CMenu vdi;
    vdi.CreatePopupMenu();
    vdi.AppendMenu(MF_STRING, ID_VDI_HEAT_GENERATORS, AppText(u"&Wärmeerzeuger..."));
    vdi.AppendMenu(MF_STRING, ID_VDI_PUMPS, AppText(u"&Pumpen..."));
    vdi.AppendMenu(MF_STRING, ID_VDI_AIR_OUTLETS, AppText(u"&Luftdurchlässe..."));
    vdi.AppendMenu(MF_STRING, ID_VDI_RADIATORS, AppText(u"&Heizkörper..."));
    vdi.AppendMenu(MF_SEPARATOR);
    vdi.AppendMenu(MF_STRING, ID_VDI_DEBUG_MODE, AppText(u"Funktionen &schrittweise ausführen"));
    extras.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&vdi), AppText(u"&VDI 3805-Produkte"));
    CMenu material;
    material.CreatePopupMenu();
    material.AppendMenu(MF_STRING, ID_MAT_BASKET, AppText(u"&Warenkorb..."));
    material.AppendMenu(MF_STRING, ID_MAT_BASKET_EX, AppText(u"Warenkorb mit &Katalog..."));
    material.AppendMenu(MF_STRING, ID_MAT_BASKET_TAKE, AppText(u"Warenkorb in &Titel übernehmen"));
    material.AppendMenu(MF_STRING, ID_MAT_CHOOSE_SET, AppText(u"Artikel&set wählen..."));
    material.AppendMenu(MF_SEPARATOR);
    material.AppendMenu(MF_STRING, ID_MAT_DATANORM, AppText(u"&DATANORM einlesen..."));
    extras.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&material), AppText(u"&Materialdaten"));
    extras.AppendMenu(MF_SEPARATOR);
    extras.AppendMenu(MF_STRING, ID_ONLINE_UPDATE, AppText(u"&Online-Update"));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&extras), AppText(u"E&xtras"));

    CMenu help;
    help.CreatePopupMenu();
    // The help popup lists its topics and manuals first, with the about entry last behind a
    // separator.
    help.AppendMenu(MF_STRING, ID_HELP_FINDER, AppText(u"&Hilfethemen\tF1"));
    help.AppendMenu(MF_STRING, ID_MANUALS, AppText(u"Handbücher..."));
    help.AppendMenu(MF_SEPARATOR);
    help.AppendMenu(MF_STRING, ID_APP_ABOUT, AppText(u"&Info..."));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&help), AppText(u"&Hilfe"));
}

// Each button holds an id, a text and an icon name, and the separator is a button with id 0 and
// empty texts. The buttons are plain values, so one definition can appear in several toolbars.
void RegisterToolBarResources()
{
    const AFX_TOOLBUTTON sep{0, CString(), CString()};
    // The third field is a theme icon name, not a resource id.
    const AFX_TOOLBUTTON newLv{ID_FILE_NEW, AppText(u"Neues LV"), u"document-new"};
    const AFX_TOOLBUTTON open{ID_FILE_OPEN, AppText(u"LV öffnen"), u"document-open"};
    const AFX_TOOLBUTTON save{ID_FILE_SAVE, AppText(u"LV speichern"), u"document-save"};
    const AFX_TOOLBUTTON address{ID_ADDRESS_BOOK, AppText(u"Adressbuch"), u"x-office-address-book"};
    const AFX_TOOLBUTTON title{ID_NEW_TITLE, AppText(u"Neuer Titel"), u"list-add"};
    const AFX_TOOLBUTTON help{ID_HELP_FINDER, AppText(u"Hilfe"), u"help-contents"};
    const AFX_TOOLBUTTON about{ID_APP_ABOUT, AppText(u"Info"), u"help-about"};
    const AFX_TOOLBUTTON standards{ID_USER_STANDARDS, AppText(u"Benutzerstandards"), u"preferences-system"};
    // The SAP login toggles: pressed while the connection is open.
    const AFX_TOOLBUTTON sapLogin{ID_SAP_LOGIN, AppText(u"In das SAP-System einloggen.\nAnmeldung"),
                                  u"network-server"};
    // The editions differ in what their users reach at once: the brand editions lead with the address book,
    // the text-book edition with the structure; the edition with the SAP connection has its login.
    AfxRegisterToolBar(IDR_TOOLBAR_DEFAULT, {newLv, open, save, sep, title, sep, help, about});
    // This is the longest toolbar, with 11 entries, 3 of which are separators.
    AfxRegisterToolBar(IDR_TOOLBAR_KESTRANE,
                       {newLv, open, save, sep, title, address, sep, standards, sep, help, about});
    // This is the only toolbar that carries sapLogin, and it has no title button.
    AfxRegisterToolBar(IDR_TOOLBAR_TORMAK, {newLv, open, save, sep, address, sep, sapLogin, sep, help});
    // Here the address book and title buttons share one group, with help alone at the end.
    AfxRegisterToolBar(IDR_TOOLBAR_QUARNEL, {newLv, open, save, sep, address, title, sep, help});
    // This is the only toolbar without newLv, and the only one that places about before help.
    AfxRegisterToolBar(IDR_TOOLBAR_KESMAR, {open, save, sep, title, sep, about, help});
}
