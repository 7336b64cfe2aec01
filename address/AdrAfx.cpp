// The address library's entry: it registers with the translation manager when it is loaded.
#include "address/AdrAfx.h"

#include "comm/Utils/DaoUtils.h"

#include "afxui/CWinApp.h"
#include "hollix/Translation.h"
#include "win32/Module.h"

namespace {

CTranslationModule* Module()
{
    // Runs once, on the first call; the address of DovrakTranslate yields the handle of the module
    // that contains this code, so the translation module added is this library's own.
    static CTranslationModule* pModule = CTranslationManager::GetInstance()->AddModule(
        GetModuleHandleFromAddress(reinterpret_cast<const void*>(&DovrakTranslate)));
    return pModule;
}

struct LoadRegistration
{
    // Constructed during static initialisation, so the library registers when it is loaded rather
    // than on its first translation.
    LoadRegistration() { Module(); }
} g_registration;

} // namespace

CString DovrakTranslate(LPCTSTR text)
{
    CTranslationModule* pModule = Module();
    return pModule ? CString(pModule->TranslateText(text)) : CString(text);
}

void AdrReportError(LPCTSTR source, long line, const CString& text)
{
    ReportError(source, line, text, MB_ICONERROR);
}

void AdrReportException(LPCTSTR source, long line, CException* e)
{
    ReportException(source, line, e, MB_ICONERROR);
    if (e != nullptr)
        e->Delete();
}
