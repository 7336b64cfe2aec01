/*
 * Translates German texts, falling back to the original text when no translation is found, and
 * shows such texts in message boxes.
 */
#include "catalogue/KatText.h"

#include "hollix/Translation.h"
#include "win32/PromptService.h"

CString KatTr(const char16_t* text)
{
    LPCTSTR t = TranslateText(text);
    return CString(t ? t : text);
}

int KatMessage(const char16_t* text, unsigned int type)
{
    return PromptMessageBox(KatTr(text), type);
}

int KatMessage(const CString& text, unsigned int type)
{
    return PromptMessageBox(text, type);
}
