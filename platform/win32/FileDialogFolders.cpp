// The start folders of the file and folder dialogs, kept per kind of file in the user's settings.
#include "win32/FileDialogFolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"

namespace {

// One key per kind of file under this section holds the folder last used for that kind.
const char16_t* const kFolderSection = u"Dateidialoge";

// Drops every trailing slash but keeps a lone "/", so "/a/b//" gives "/a/b" and "/" stays "/".
CString WithoutSlash(CString folder)
{
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CString WithTrailingSlash(const CString& folder)
{
    // An empty folder stays empty rather than becoming "/", so callers can still test it for
    // "none".
    return folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/' ? folder : folder + u"/";
}

bool IsAbsolute(const CString& path)
{
    // Only a leading "/" counts, so a Windows path must go through MapWindowsPath before this
    // test.
    return !path.IsEmpty() && path[0] == u'/';
}

// An existing folder the user may be shown.
bool IsUsableFolder(const CString& folder)
{
    // The absolute test comes first, so a relative name is turned down without a look at the disk.
    return IsAbsolute(folder) && PathIsFolder(folder) && !IsProgramOwnFolder(folder);
}

// The folder itself when it exists, else its nearest existing parent (never the root); empty when none.
CString ExistingFolderOf(CString folder)
{
    // Walks up one parent at a time: for "/home/u/gone/x/", where only "/home/u" exists, it tries
    // "/home/u/gone/x" and "/home/u/gone", then returns "/home/u"; reaching "/" or an empty parent
    // ends the walk.
    folder = WithoutSlash(folder);
    while (IsAbsolute(folder) && folder != u"/") {
        if (PathIsFolder(folder))
            return folder;
        folder = WithoutSlash(PathFolderOf(folder));
    }
    return CString();
}

} // namespace

CString FileDialogKindOfExtension(const CString& ext)
{
    CString kind = ext;
    kind.Trim();
    // Leading '*' and '.' go in any mix, so "*.D83" and ".d83" give "d83" and "*" or "*.*" give
    // "".
    while (!kind.IsEmpty() && (kind[0] == u'*' || kind[0] == u'.'))
        kind = kind.Mid(1);
    kind.MakeLower();
    return kind;
}

CString FileDialogKind(const CPromptRequest& request)
{
    // A name the caller gives wins over anything derived from the filter or the file names.
    if (!request.strId.IsEmpty())
        return request.strId;
    if (request.kind == PromptKind::Folder)
        return u"Ordner: " + request.strCaption;
    // "Name (*.x)|*.x;*.y|All (*.*)|*.*||": the patterns are every second part.
    std::vector<CString> exts;
    int start = 0;
    // Even parts are descriptions and odd parts patterns; after the last bar, start passes the
    // length and ends the loop. For "Daten (*.d83)|*.d83||" the parts are "Daten (*.d83)", "*.d83"
    // and an empty description that stops the walk.
    for (int part = 0; start <= request.strFilter.GetLength(); ++part) {
        int bar = request.strFilter.Find(u'|', start);
        const CString text = request.strFilter.Mid(start, bar < 0 ? request.strFilter.GetLength() - start : bar - start);
        start = bar < 0 ? request.strFilter.GetLength() + 1 : bar + 1;
        if (part % 2 == 0) {
            if (text.IsEmpty())
                break;
            continue;
        }
        int from = 0;
        while (from <= text.GetLength()) {
            int semi = text.Find(u';', from);
            CString pattern = text.Mid(from, semi < 0 ? text.GetLength() - from : semi - from);
            from = semi < 0 ? text.GetLength() + 1 : semi + 1;
            pattern.Trim();
            // The last dot decides, so "*.tar.gz" gives "gz"; a pattern without a dot adds
            // nothing.
            const int dot = pattern.ReverseFind(u'.');
            if (dot < 0)
                continue;
            const CString ext = FileDialogKindOfExtension(pattern.Mid(dot + 1));
            // Each extension is kept once, so "*.d83;*.D83" gives the single "d83".
            if (!ext.IsEmpty() && ext != u"*" && std::find(exts.begin(), exts.end(), ext) == exts.end())
                exts.push_back(ext);
        }
    }
    // The order in the filter cannot change the key: "*.dn4;*.001" and "*.001;*.dn4" both give
    // "001;dn4".
    std::sort(exts.begin(), exts.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    CString kind;
    for (const CString& ext : exts)
        kind += (kind.IsEmpty() ? CString() : CString(u";")) + ext;
    if (kind.IsEmpty())
        kind = FileDialogKindOfExtension(request.strDefExt);
    if (kind.IsEmpty()) {
        const CString ext = FileDialogKindOfExtension(PathExtensionOf(request.strFileName));
        // An extension with wildcards, such as "d?3", is no kind.
        if (ext.Find(u'*') < 0 && ext.Find(u'?') < 0)
            kind = ext;
    }
    return kind;
}

CString LastFileDialogFolder(const CString& kind)
{
    if (kind.IsEmpty())
        return CString();
    const CString folder = GetProfileString(kFolderSection, kind, u"");
    // The stored folder is checked on every read, so one that was deleted since gives empty.
    return IsUsableFolder(folder) ? WithTrailingSlash(folder) : CString();
}

CString FileDialogFolder(const CString& kind)
{
    const CString last = LastFileDialogFolder(kind);
    if (!last.IsEmpty())
        return last;
    const CString documents = GetUserDocumentsFolder();
    std::error_code ec;
    // A failure to make the folder is not reported; its path is returned all the same.
    std::filesystem::create_directories(documents.ToUtf8(), ec);
    return WithTrailingSlash(documents);
}

void RememberFileDialogFolder(const CString& kind, const CString& folder)
{
    const CString clean = WithoutSlash(folder);
    if (kind.IsEmpty() || !IsAbsolute(clean) || IsProgramOwnFolder(clean))
        return;
    // An unchanged folder is not written again.
    if (GetProfileString(kFolderSection, kind, u"") != clean)
        WriteProfileString(kFolderSection, kind, clean);
}

void PrepareFileDialogStart(CPromptRequest& request)
{
    if (request.kind != PromptKind::FileOpen && request.kind != PromptKind::FileSave &&
        request.kind != PromptKind::Folder)
        return;
    CString folder = MapWindowsPath(request.strInitialDir);
    CString name = request.strFileName;
    // A name with a folder part moves that part into the folder: an absolute name supplies its own
    // folder, and a relative one, such as "sub/x.d83", is joined to the initial folder, leaving
    // only "x.d83" as the name.
    if (request.kind != PromptKind::Folder && !PathFolderOf(name).IsEmpty()) {
        const CString mapped = MapWindowsPath(name);
        folder = IsAbsolute(mapped) ? PathFolderOf(mapped) : PathJoin(folder, PathFolderOf(mapped));
        name = PathFileNameOf(mapped);
    }
    CString start = ExistingFolderOf(folder);
    // A file the caller proposes that exists (a data set to add to) is shown where it lies, wherever that is.
    const bool existingFile = !name.IsEmpty() && name.FindOneOf(u"*?") < 0 && IsAbsolute(folder) &&
                              PathExists(PathJoin(folder, name)) && !PathIsFolder(PathJoin(folder, name));
    // An existing proposed file keeps its own folder even when that folder is one of the program's
    // own.
    if (!existingFile && !IsUsableFolder(start))
        start = FileDialogFolder(FileDialogKind(request));
    request.strInitialDir = WithTrailingSlash(start);
    request.strFileName = name;
}

void RememberFileDialogAnswer(const CPromptRequest& request, const CPromptAnswer& answer)
{
    // A cancelled dialog, or one without a path, leaves the kept folder as it is.
    if (answer.nResult != IDOK || answer.strPath.IsEmpty())
        return;
    // The kind is computed again from the request, so the kind read at the start and the kind
    // written here match only when the same request is passed.
    if (request.kind == PromptKind::Folder)
        RememberFileDialogFolder(FileDialogKind(request), answer.strPath);
    else if (request.kind == PromptKind::FileOpen || request.kind == PromptKind::FileSave)
        RememberFileDialogFolder(FileDialogKind(request), PathFolderOf(answer.strPath));
}
