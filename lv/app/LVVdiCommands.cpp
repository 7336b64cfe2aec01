// Extras › VDI 3805-Produkte: a product of the registered material data sets chosen by product part in the
// main-group dialog (its options and accessories through "Optionen"), shown in the output view with its variant
// and TGA number; the TGA function runs in the step debugger while step-wise runs are switched on.
#include "afxui/CCmdTarget.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
#include "material/store/MmdInterface.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiWindows.h"
#include "uiext/zanStdOut.h"

void CLVGuiManager::OnVdiChooseProduct(UINT nID)
{
    const int part = static_cast<int>(nID - ID_VDI_HEAT_GENERATORS) + 3;
    // The data sets the user registered, loaded once.
    MmdActivateDataSets(nullptr);
    if (VdiManufacturers(VdiChoosablePartTable(part)).empty())
        CzanStdOut::StdOut(CString::Formatted(AppText(u"Kein Materialdatensatz enthält die Tabelle '%s'."),
                                              VdiChoosablePartTable(part)));
    const MMDTABLE product = VdiChooseProductOfPart(part);
    if (product == nullptr)
        return;
    Cvdi3805Tag* tag = MmdGetVdiProduct(nullptr, product);
    const CString variant = VdiCompleteVariant(u"", tag, 0);
    CString tga;
    const int found = VdiTgaNumber(tga, variant, product);
    CString line = CString::Formatted(AppText(u"VDI-Produkt: %s, %s (%s), Variante %s"), VdiManufacturerOf(product),
                                      VdiRecordText(product), CString(MmdGetTableName(product)), variant);
    if (found > 0 && !tga.IsEmpty())
        line += CString::Formatted(AppText(u", TGA-Nummer %s"), tga);
    else if (VdiErrorFlag())
        line += CString::Formatted(AppText(u", keine TGA-Nummer: %s"), CVdiErrors::Instance().FirstMessage());
    CzanStdOut::StdOut(line);
}

void CLVGuiManager::OnVdiDebugMode()
{
    VdiSetDebugMode(VdiDebugMode() ? 0 : 1);
}

void CLVGuiManager::OnUpdateVdiDebugMode(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(VdiDebugMode() ? 1 : 0);
}
