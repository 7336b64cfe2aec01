// The address book as the main window takes it: its navigator on a tab, its editor and list in the right column,
// and its search. The program installs it at start-up; window tests install the same.
#pragma once

#include "address/zanAdress.h"
#include "lv/app/LVGuiManager.h"

inline LVAddressModule AddressBookModule()
{
    LVAddressModule addresses;
    addresses.Initialize = &CzanAdress::Initialize;
    addresses.GetNavigator = &CzanAdress::GetNavigator;
    addresses.GetList = &CzanAdress::GetList;
    addresses.GetEditor = &CzanAdress::GetEditor;
    addresses.FillNavigator = &CzanAdress::FillNavigator;
    addresses.EnterNavigator = &CzanAdress::EnterNavigator;
    addresses.MoveFirst = &CzanAdress::MoveFirst;
    addresses.EndCellInput = &CzanAdress::EndCellInput;
    addresses.Search = &CzanAdress::Search;
    return addresses;
}
