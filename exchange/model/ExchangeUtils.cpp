// Small routines the exchange records and formats share.
#include "exchange/model/ExchangeUtils.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "afx/AfxDecimalRound.h"
#include "afx/AfxFileSafe.h"
#include "hollix/Translation.h"
#include "win32/Module.h"
#include "exchange/model/Travex.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {
// Creates one "C" locale on the first call and hands the same one back every time, so that numbers
// parse the same whatever locale the user runs under (a decimal comma, for instance).
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
} // namespace

double RoundToCents(double value)
{
    return AfxRoundDecimal(value, 2, AfxTie::AwayFromZero);
}

int FileExists(const CString& path)
{
    return PathExists(path) ? 1 : 0;
}

char16_t GetFirstChar(const CString& text)
{
    return text.IsEmpty() ? u'\0' : text[0];
}

double TravexTextToDouble(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    // The end pointer is not asked for, so any text after the number is ignored: "1.5" gives 1.5
    // under every user locale, "1,5" gives 1, and "abc" gives 0.
    return strtod_l(utf8.c_str(), nullptr, CLocale());
}

int TravexTextToInt(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    errno = 0;
    const long long v = strtoll_l(utf8.c_str(), nullptr, 10, CLocale());
    // strtoll already stops at the 64-bit limits; this brings the result into int: "3000000000"
    // gives 2147483647, and "-3000000000" gives INT_MIN.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

CString TravexJoinPath(const CString& folder, const CString& name)
{
    return PathJoin(folder, name);
}

BOOL TravexCanReplaceFile(const CString& path)
{
    // The path is mapped to the local file system and to UTF-8 before the check; only a result of
    // 0 counts as replaceable.
    return AfxCheckReplaceable(MapWindowsPath(path).ToUtf8()) == 0 ? TRUE : FALSE;
}

CString TravexTranslate(const CString& text)
{
    // The library's own translation module, registered under the library's module handle.
    static CTranslationModule* module = CTranslationManager::GetInstance()->AddModule(
        GetModuleHandleFromAddress(reinterpret_cast<const void*>(&TravexTranslate)));
    return CString(module->TranslateText(text));
}

CString TravexChooseFile(bool open, const CString& title, const CString& filter, const CString& ext,
                         const CString& folder)
{
    // Without a folder of its own the dialog starts in the exchange pages' folder.
    const CString start = !folder.IsEmpty() && PathIsFolder(folder) ? folder : CString();
    // The proposed pattern keeps the dot ("*.xlsx"), but the default extension is passed without
    // it (".xlsx" gives "xlsx").
    const CString path = CPromptService::Instance().FileDialog(open, TravexTranslate(title), u"*" + ext, filter,
                                                               ext.Mid(1), start, CTravex::ExchangeDialogKind());
    if (!path.IsEmpty())
        CTravex::RememberFolder(PathFolderOf(path));
    return path;
}

CString TravexTypedPath(const CString& typed)
{
    // Only "~" alone or "~/..." is expanded; "~bob/x", "a~" and "" come back unchanged.
    if (typed.IsEmpty() || typed[0] != u'~' || (typed.GetLength() > 1 && typed[1] != u'/'))
        return typed;
    const char* home = std::getenv("HOME");
    // Without a HOME value, or with an empty one, the name stays as typed.
    if (home == nullptr || *home == 0)
        return typed;
    // The "~" is swapped for the home folder: HOME "/home/u" and "~/x" give "/home/u/x".
    return CString::FromUtf8(home) + typed.Mid(1);
}

int TravexCheckImportFile(CString& path)
{
    // The expanded name goes back into the caller's path even when the check fails, so the message
    // and the page show what was actually looked for.
    path = TravexTypedPath(path);
    if (path.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Geben Sie bitte einen Dateinamen ein."), MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (!FileExists(path)) {
        PromptMessageBox(TravexTranslate(u"Die angegebene Datei existiert nicht.") + u"\n'" + path + u"'",
                         MB_OK | MB_ICONSTOP);
        return 0;
    }
    return 1;
}

DWORD TravexReadPageDword(const CString& key, const char16_t* name, DWORD fallback)
{
    DWORD value = fallback;
    // The fallback is returned explicitly on failure, so nothing a failed read leaves in value can
    // leak out.
    if (key.IsEmpty() || !CRegistry::ReadDword(HKEY_CURRENT_USER, key, name, value))
        return fallback;
    return value;
}
