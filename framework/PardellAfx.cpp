// Pardell's library entry: it registers with the translation manager when it is loaded.
#include "framework/PardellAfx.h"

#include "framework/FwReport.h"
#include "comm/Utils/DaoUtils.h"
#include "hollix/Translation.h"
#include "win32/WinUser.h"
#include "win32/Module.h"

namespace {

CTranslationModule* Module()
{
    // This library's handle: any address inside it names it.
    static CTranslationModule* pModule = CTranslationManager::GetInstance()->AddModule(
        GetModuleHandleFromAddress(reinterpret_cast<const void*>(&PardellTranslate)));
    return pModule;
}

struct LoadRegistration
{
    LoadRegistration() { Module(); }
} g_registration;

}  // namespace

CString PardellTranslate(LPCTSTR text)
{
    CTranslationModule* pModule = Module();
    return pModule ? CString(pModule->TranslateText(text)) : CString(text);
}

void FwReportError(LPCTSTR source, long line, const CString& text)
{
    ReportError(source, line, text, MB_ICONERROR);
}

void FwReportException(LPCTSTR source, long line, CException* e)
{
    ReportException(source, line, e, MB_ICONERROR);
}
