// Localizer and language filter of the common runtime.
#include "hollix/Localizer.h"

#include <mutex>

#include "hollix/StrUtil.h"
#include "win32/PathUtil.h"

namespace {
std::mutex g_mutex;
CLocalizer* g_pLocalizer = nullptr;
CString g_strEdition;
CString g_strVersion;

CString Variant(const CString& folder, const CString& lang, const CString& name)
{
    CString p = PathJoin(PathJoin(folder, lang), name);
    return PathExists(p) ? p : CString();
}
} // namespace

CLocalizer* CLocalizer::instance()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pLocalizer == nullptr)
        g_pLocalizer = new CLocalizer;
    return g_pLocalizer;
}

void CLocalizer::destroy()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_pLocalizer;
    g_pLocalizer = nullptr;
}

void CLocalizer::SetEditionData(const CString& editionName, const CString& versionName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strEdition = editionName;
    g_strVersion = versionName;
}

CString CLocalizer::GetEditionName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_strEdition;
}

CString CLocalizer::GetVersionName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_strVersion;
}

int CLocalizer::init(const CString& programPath)
{
    m_strProgramPath = programPath;
    return 1;
}

CString CLocalizer::GetLocalizedFile(const CString& fileOrFolder, int flags)
{
    (void)flags;
    CString mapped = MapWindowsPath(fileOrFolder);
    if (mapped.Right(1) == u"/") {
        CString lang = PathJoin(mapped, m_strLanguage) + u"/";
        return PathIsFolder(lang) ? lang : fileOrFolder;
    }
    CString v = Variant(PathFolderOf(mapped), m_strLanguage, PathFileNameOf(mapped));
    return v.IsEmpty() ? fileOrFolder : v;
}

CString CLocalizer::GetLocalizedFileEx(const CString& file, int a, int b, int c, int useEdition,
                                       const CString& editionName)
{
    (void)a;
    (void)b;
    (void)c;
    CString mapped = MapWindowsPath(file);
    CString folder = PathFolderOf(mapped);
    CString name = PathFileNameOf(mapped);
    CString lang = instance()->GetLanguage();
    if (useEdition && !editionName.IsEmpty()) {
        CString ext = PathExtensionOf(name);
        CString own = name.Left(name.GetLength() - ext.GetLength()) + u"_" + editionName + ext;
        CString v = Variant(folder, lang, own);
        if (!v.IsEmpty())
            return v;
        if (PathExists(PathJoin(folder, own)))
            return PathJoin(folder, own);
    }
    CString v = Variant(folder, lang, name);
    return v.IsEmpty() ? file : v;
}

CLangFilter* CLangFilter::GetInstance()
{
    static CLangFilter filter;
    return &filter;
}

int CLangFilter::Init(const CString& filterFile, const CString& editionName)
{
    m_strLanguages.Empty();
    if (!PathExists(MapWindowsPath(filterFile)))
        return 1;
    CStringArray lines;
    if (!zanStrUtil::readStringlistFromFile(filterFile, lines, 1252))
        return 0;
    // Lines "<edition>=<LANG>;<LANG>..." (see docs/edition-data.md).
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        CString line = lines[i];
        line.Trim();
        int eq = line.Find(u'=');
        if (eq <= 0)
            continue;
        CString name = line.Left(eq);
        name.Trim();
        if (name != editionName)
            continue;
        CString langs = line.Mid(eq + 1);
        langs.Remove(u' ');
        m_strLanguages = u";" + langs.MakeUpper() + u";";
    }
    return 1;
}

int CLangFilter::CheckLanguage(const CString& language, int flags) const
{
    (void)flags;
    if (m_strLanguages.IsEmpty())
        return 1;
    CString upper = language;
    return m_strLanguages.Find(u";" + upper.MakeUpper() + u";") >= 0 ? 1 : 0;
}
