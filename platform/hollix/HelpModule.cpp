// Alias files of the help.
#include "hollix/HelpModule.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "afx/AfxFileSafe.h"

#include "win32/PathUtil.h"

namespace {

// An alias file names a few hundred topics.
constexpr size_t kHelpAliasMaxBytes = size_t(16) << 20;


// Strips blanks, tabs, CR and LF from both ends, so "  a b \r" becomes "a b"; a string of nothing
// but those characters gives an empty string.
std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// std::stoul with base 0 accepts decimal, "0x" hex and leading-zero octal. The whole text must be
// used, so "12abc" fails. Non-numbers and out-of-range values throw, and the catch turns that into
// false. On failure, value is left unchanged.
bool ParseNumber(const std::string& text, DWORD& value)
{
    if (text.empty())
        return false;
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFFFFFFul)
            return false;
        value = static_cast<DWORD>(v);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

BOOL CHelpModule::LoadModule(const CString& aliasPath)
{
    // Clearing comes first, so a failed load leaves an empty module while GetPath already reports
    // the new path.
    m_topics.clear();
    m_strPath = aliasPath;
    std::string bytes;
    if (AfxReadRegularFile(MapWindowsPath(aliasPath).ToUtf8(), bytes, kHelpAliasMaxBytes) != 0)
        return FALSE;
    std::istringstream in(bytes);
    std::map<std::string, DWORD> symbols;
    std::vector<std::pair<std::string, std::string>> aliases;
    std::string line;
    // First pass collects symbols and raw aliases; ids are resolved after the whole file is read,
    // so an alias may use a #define that appears later.
    while (std::getline(in, line)) {
        line = Trim(line);
        // A known three-byte prefix at the start of a line is dropped before the line is
        // classified.
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line = Trim(line.substr(3));
        if (line.empty() || line[0] == ';')
            continue;
        // Tested before the general '#' skip below; every other '#' line is ignored.
        if (line.rfind("#define", 0) == 0) {
            // "#define NAME number": the number of a symbolic id.
            const std::string rest = Trim(line.substr(7));
            const size_t gap = rest.find_first_of(" \t");
            DWORD value = 0;
            // A #define without a value, or with a non-number value, is dropped; a repeated name
            // keeps the last value.
            if (gap != std::string::npos && ParseNumber(Trim(rest.substr(gap)), value))
                symbols[rest.substr(0, gap)] = value;
            continue;
        }
        if (line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        aliases.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    for (const auto& [id, target] : aliases) {
        DWORD value = 0;
        // A numeric id is used as is; otherwise the id must be a defined symbol, or the alias is
        // skipped.
        if (!ParseNumber(id, value)) {
            const auto s = symbols.find(id);
            if (s == symbols.end())
                continue;
            value = s->second;
        }
        CString file;
        CString page = CString::FromUtf8(target);
        // "file::page" splits into its two parts, so "a.chm::/x.htm" gives file "a.chm" and page
        // "x.htm" once leading slashes are trimmed. Without "::", file stays empty.
        const int sep = page.Find(u"::");
        if (sep >= 0) {
            file = page.Left(sep);
            page = page.Mid(sep + 2);
        }
        page.TrimLeft(u'/');
        // Aliases with an empty page are skipped; a later alias for the same id overwrites an
        // earlier one.
        if (!page.IsEmpty())
            m_topics[value] = {file, page};
    }
    return m_topics.empty() ? FALSE : TRUE;
}

bool CHelpModule::FindTopic(DWORD helpId, CString& file, CString& page) const
{
    // When the id is not found, file and page keep whatever the caller passed in.
    const auto it = m_topics.find(helpId);
    if (it == m_topics.end())
        return false;
    file = it->second.first;
    page = it->second.second;
    return true;
}
