// Menu and toolbars of the main window.
#include "lv/app/AppMenu.h"

#include "afxui/CControlBar.h"
#include "afxui/CMenu.h"
#include "lv/app/LVAppText.h"
#include "lv/app/Resource.h"

void BuildMainMenu(CMenu& menu)
{
    menu.CreateMenu();
    CMenu file;
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, ID_FILE_NEW, AppText(u"&Neu"));
    file.AppendMenu(MF_STRING, ID_FILE_OPEN, AppText(u"Ö&ffnen..."));
    file.AppendMenu(MF_STRING, ID_FILE_SAVE, AppText(u"&Speichern"));
    file.AppendMenu(MF_STRING, ID_FILE_SAVE_AS, AppText(u"Speichern &unter..."));
    file.AppendMenu(MF_STRING, ID_FILE_CLOSE, AppText(u"S&chließen"));
    file.AppendMenu(MF_SEPARATOR);
    file.AppendMenu(MF_STRING, ID_APP_EXIT, AppText(u"&Beenden"));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), AppText(u"&Datei"));

    CMenu edit;
    edit.CreatePopupMenu();
    edit.AppendMenu(MF_STRING, ID_NEW_LOT, AppText(u"Neues &Los..."));
    edit.AppendMenu(MF_STRING, ID_NEW_TRADE, AppText(u"Neues &Gewerk..."));
    edit.AppendMenu(MF_STRING, ID_NEW_TITLE, AppText(u"Neuer &Titel..."));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&edit), AppText(u"&Bearbeiten"));

    CMenu extras;
    extras.CreatePopupMenu();
    extras.AppendMenu(MF_STRING, ID_ADDRESS_BOOK, AppText(u"&Adressbuch"));
    extras.AppendMenu(MF_STRING, ID_USER_STANDARDS, AppText(u"&Benutzerstandards..."));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&extras), AppText(u"E&xtras"));

    CMenu help;
    help.CreatePopupMenu();
    help.AppendMenu(MF_STRING, ID_HELP_FINDER, AppText(u"&Hilfethemen"));
    help.AppendMenu(MF_SEPARATOR);
    help.AppendMenu(MF_STRING, ID_APP_ABOUT, AppText(u"&Info..."));
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&help), AppText(u"&Hilfe"));
}

void RegisterToolBarResources()
{
    const AFX_TOOLBUTTON sep{0, CString(), CString()};
    const AFX_TOOLBUTTON newLv{ID_FILE_NEW, AppText(u"Neues LV"), u"document-new"};
    const AFX_TOOLBUTTON open{ID_FILE_OPEN, AppText(u"LV öffnen"), u"document-open"};
    const AFX_TOOLBUTTON save{ID_FILE_SAVE, AppText(u"LV speichern"), u"document-save"};
    const AFX_TOOLBUTTON address{ID_ADDRESS_BOOK, AppText(u"Adressbuch"), u"x-office-address-book"};
    const AFX_TOOLBUTTON title{ID_NEW_TITLE, AppText(u"Neuer Titel"), u"list-add"};
    const AFX_TOOLBUTTON help{ID_HELP_FINDER, AppText(u"Hilfe"), u"help-contents"};
    const AFX_TOOLBUTTON about{ID_APP_ABOUT, AppText(u"Info"), u"help-about"};
    const AFX_TOOLBUTTON standards{ID_USER_STANDARDS, AppText(u"Benutzerstandards"), u"preferences-system"};
    // The editions differ in what their users reach at once: the brand editions lead with the address book,
    // the text-book edition with the structure.
    AfxRegisterToolBar(IDR_TOOLBAR_DEFAULT, {newLv, open, save, sep, title, sep, help, about});
    AfxRegisterToolBar(IDR_TOOLBAR_KESTRANE,
                       {newLv, open, save, sep, title, address, sep, standards, sep, help, about});
    AfxRegisterToolBar(IDR_TOOLBAR_TORMAK, {newLv, open, save, sep, address, sep, help});
    AfxRegisterToolBar(IDR_TOOLBAR_QUARNEL, {newLv, open, save, sep, address, title, sep, help});
    AfxRegisterToolBar(IDR_TOOLBAR_KESMAR, {open, save, sep, title, sep, about, help});
}
