// What the catalogue's interface (Sembra) asks of its windows (SembraUi): the document its views show, the views
// themselves and the modal dialogs. The window library hands them over when it is loaded; a program without it (the
// command-line tools) has no document and no views, and a dialog asked for there is cancelled.
#pragma once

#include "afx/CString.h"
#include "catalogue/KatDialogs.h"

class CGpDocument;
class CItemWork;
class CMmdPM;

struct CKatWindows
{
    // The document of the views over the library's manager (it does not own the manager).
    CGpDocument* (*NewDocument)(CMmdPM& pm);
    void (*ForgetViews)();
    void (*ShowLabourUnit)();
    int (*RunSearch)(CMmdPM& pm, int mode, const CString& title);
    int (*RunInsert)(CItemWork& item);
    int (*RunNewElement)(CGpContext& context, CNewElementInput& input);
    int (*RunProperties)(const CString& file, const CString& id, const CString& name, int& isProtected, bool canChange);
};

void KatSetWindows(const CKatWindows* windows);
// Null in a program without the window library.
const CKatWindows* KatWindows();
// The views are sent a context update (nothing without a document).
void KatSendUpdate(const CGpContext& ctx);
