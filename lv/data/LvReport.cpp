// Error reports and translation of the LV data layer.
#include "lv/data/LvReport.h"

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoException.h"
#include "framework/GuiManager.h"
#include "hollix/Translation.h"
#include "win32/PromptService.h"
#include "win32/Module.h"
#include "win32/WinUser.h"

CString LvTranslate(LPCTSTR text)
{
    // The translation module of the program part that holds this layer.
    static CTranslationModule* module = CTranslationManager::GetInstance()->AddModule(
        GetModuleHandleFromAddress(reinterpret_cast<const void*>(&LvTranslate)));
    return CString(module->TranslateText(text));
}

CString LvDaoText(CDaoException* e)
{
    return e && e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString();
}

long LvDaoCode(CDaoException* e)
{
    return e && e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
}

void LvReportDao(LPCTSTR source, long line, CDaoException* e)
{
    // A file another process holds is no fault of the program: the user reads which file and who holds it, and a
    // value he typed stays where he typed it.
    if (LvDaoCode(e) == kDaoErrLocked) {
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->KeepRefusedInput();
        PromptMessageBox(LvDaoText(e), MB_OK | MB_ICONEXCLAMATION);
    } else
        ReportError(source, line, LvDaoText(e), MB_ICONERROR);
    if (e)
        e->Delete();
}

void LvReportException(LPCTSTR source, long line, CException* e)
{
    ReportException(source, line, e);
    if (e)
        e->Delete();
}

void LvReportText(LPCTSTR source, long line, const CString& text)
{
    ReportError(source, line, text, MB_ICONERROR);
}
