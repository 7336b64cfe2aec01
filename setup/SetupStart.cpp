// Start-up of the setup program.
#include "setup/SetupStart.h"

#include <cstdio>

#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "setup/SetupData.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {
// Empty stays empty, with no lone "/" added. "a" becomes "a/", and "a/" is returned unchanged.
CString WithSlash(const CString& folder)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/')
        return folder;
    return folder + u"/";
}
} // namespace

bool InitSetup(const std::vector<CString>& args, const CString& programFolder)
{
    SetupData& data = SetupData::Get();
    data.setupKey = u"Software\\Zanvik GmbH\\Ambrel\\";
    // Without "Source" the setup runs from the medium's "Setup" folder and the products lie beside it.
    data.setupFolder = WithSlash(programFolder);
    // The trailing "/" is dropped so that PathFolderOf gives the folder holding the "Setup"
    // folder: "/m/Setup/" becomes "/m/Setup", whose folder is the medium root.
    CString parent = data.setupFolder.Left(data.setupFolder.GetLength() - 1);
    data.mediumRoot = PathFolderOf(parent);
    CString source;
    if (GetArgumentFromCmdLine(args, u"Source", source) && !source.IsEmpty()) {
        // Backslashes become "/", and the setup folder is then taken as "Setup/" below the given
        // source.
        source.Replace(u'\\', u'/');
        data.mediumRoot = WithSlash(source);
        data.setupFolder = data.mediumRoot + u"Setup/";
    }
    CString target;
    // An empty TargetDir is ignored, so any earlier override stays.
    if (GetArgumentFromCmdLine(args, u"TargetDir", target) && !target.IsEmpty())
        data.targetOverride = target;
    CPromptService::Instance().SetAppTitle(u"Setup");

    CString languages;
    data.ReadSetupKey(u"Languages", languages);
    data.languages.clear();
    // The list is split at commas, and each code is trimmed. Empty codes are dropped, so "de, ,en"
    // gives "de" and "en".
    for (CString code : SplitText(languages, u",", true)) {
        code.Trim();
        if (!code.IsEmpty())
            data.languages.push_back(code);
    }
    CTranslationManager* tm = CTranslationManager::GetInstance();
    if (data.languages.empty())
        tm->EnumLanguages(data.languages);
    // With several languages, the user's saved choice is matched, falling back to the first. With
    // exactly one, it is set directly. With none, the language is left as it is.
    if (data.languages.size() > 1) {
        CString selected = data.languages.front();
        CRegistry::ReadString(HKEY_CURRENT_USER, data.setupKey, u"SelectedLanguage", selected);
        tm->SetLanguage(tm->FindBestLanguage(selected).GetString());
    } else if (data.languages.size() == 1) {
        tm->SetLanguage(data.languages.front().GetString());
    }
    data.debug = CheckSwitchInCmdLine(args, u"D") || CheckSwitchInCmdLine(args, u"debug");
    data.silent = CheckSwitchInCmdLine(args, u"S") || CheckSwitchInCmdLine(args, u"silent");
    return true;
}

CPromptAnswer CSilentSetupPrompts::Prompt(const CPromptRequest& request)
{
    CString line = u"Setup: ";
    // The caption is shown only when it differs from the app title, so the line never reads
    // "Setup: Setup: ...".
    if (!request.strCaption.IsEmpty() && request.strCaption != CPromptService::Instance().GetAppTitle())
        line += request.strCaption + u": ";
    line += PromptTextOnOneLine(request.strText);
    // Only information message boxes go to the standard output; every other request goes to the
    // error output.
    const bool result = request.kind == PromptKind::MessageBox && (request.nStyle & MB_ICONMASK) == MB_ICONINFORMATION;
    std::FILE* to = result ? stdout : stderr;
    std::fprintf(to, "%s\n", line.ToUtf8().c_str());
    // Flushed at once, so each line appears immediately and in order, even when the output is a
    // pipe.
    std::fflush(to);
    return DefaultPromptAnswer(request);
}
