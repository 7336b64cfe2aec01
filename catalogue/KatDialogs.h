// The catalogue's modal windows as the static interface runs them.
#pragma once

#include "afx/CString.h"

class CItemWork;
class CMmdPM;
class CGpContext;

// The article search (mode 0 search, 1 select, 2 import): IDOK or IDCANCEL.
int RunKatSearchDialog(CMmdPM& pm, int mode, const CString& title);
// "Artikel in THB speichern" on the item: IDOK (the item edited) or IDCANCEL.
int RunKatInsertDialog(CItemWork& item);
// The new-element dialog for the context's kind of element; IDOK with the texts filled.
struct CNewElementInput
{
    int Copy = 0;
    CString ArticleNumber;
    CString GroupName;
    CString ManufacturerName;
    CString ManufacturerId;
    unsigned long GroupKey = 0;
};
int RunNewElementDialog(CGpContext& context, CNewElementInput& input);
// The properties of a catalogue; IDOK with the protected state chosen.
int RunPropertiesDialog(const CString& file, const CString& id, const CString& name, int& isProtected, bool canChange);
// The rebate groups of the current manufacturer.
void RunRebateDialog(CMmdPM& pm);
