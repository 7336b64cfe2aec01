// Edition data files and the "Edition" argument.
#include "hollix/Edition.h"

#include <mutex>

#include "hollix/StrUtil.h"
#include "win32/Registry.h"

namespace {

// The chosen edition and the last error, shared by every function below; each reader and writer
// takes the mutex before touching the strings.
struct State
{
    std::mutex mutex;
    CString strName;
    CString strVersion;
    CString strError;
};

// A function-local static is built on its first call, so no caller depends on the order in which
// other files' statics are initialized.
State& S()
{
    static State s;
    return s;
}

// Where the last chosen edition is kept for each value name.
constexpr const char16_t* kSelectionKey = u"Software\\Zanvik GmbH\\Common\\Editions";

// Only ASCII is accepted: a letter first, then letters, digits or "_". So "A1_b" passes, while
// "1A", "_A", "" and any non-ASCII letter fail.
bool IsIdentifier(const CString& t)
{
    if (t.IsEmpty())
        return false;
    for (int i = 0; i < t.GetLength(); ++i) {
        char16_t c = t[i];
        bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (i > 0 && (digit || c == u'_'))))
            return false;
    }
    return true;
}

// Clearing the error means a successful choice after a failure reports no error any more.
void Choose(const CString& name, const CString& version)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().strName = name;
    S().strVersion = version;
    S().strError.Empty();
}

// A failure leaves the edition chosen before in place; only the error text changes.
void Fail(const CString& error)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().strError = error;
}

} // namespace

namespace Edition {

// The outputs are cleared first; on a false return, entries may still hold the sections read
// before the bad line.
bool ParseData(const CString& text, std::vector<Entry>& entries, CString& defaultName, CString& error)
{
    entries.clear();
    defaultName.Empty();
    error.Empty();
    Entry* current = nullptr;
    int lineNo = 0;
    int start = 0;
    // The <= also reads a last line that has no '\n'. For "a\nb" (length 3): "a" is read, start
    // becomes 2, Find gives -1, "b" is read, start becomes 4 and the loop ends.
    while (start <= text.GetLength()) {
        int end = text.Find(u'\n', start);
        if (end < 0)
            end = text.GetLength();
        CString line = text.Mid(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so the line numbers in messages match the file.
        ++lineNo;
        line.Trim();
        if (line.IsEmpty() || line[0] == u'#' || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            // The prefix is 9 characters, space included. For "[Edition Pro]" (length 13), Mid(9,
            // 3) gives "Pro". "[Edition]" fails the prefix test.
            if (line.Right(1) != u"]" || line.Left(9).CompareNoCase(u"[Edition ") != 0) {
                error = CString::Formatted(u"Zeile %d: unbekannter Abschnitt %s", lineNo, line);
                return false;
            }
            CString name = line.Mid(9, line.GetLength() - 10);
            name.Trim();
            if (!IsIdentifier(name)) {
                error = CString::Formatted(u"Zeile %d: ungültiger Editionsname '%s'", lineNo, name);
                return false;
            }
            entries.push_back(Entry{name, CString(), CString()});
            // current points into the vector; it is reset after every push_back, so a reallocation
            // never leaves it stale.
            current = &entries.back();
            continue;
        }
        int eq = line.Find(u'=');
        // eq <= 0 rejects both a missing '=' and an empty key such as "=x".
        if (eq <= 0) {
            error = CString::Formatted(u"Zeile %d: '=' fehlt", lineNo);
            return false;
        }
        CString key = line.Left(eq);
        CString value = line.Mid(eq + 1);
        key.Trim();
        value.Trim();
        // Default is allowed only before the first section, Version and Title only inside one; a
        // repeated key overwrites the earlier value.
        if (current == nullptr && key.CompareNoCase(u"Default") == 0) {
            defaultName = value;
        } else if (current != nullptr && key.CompareNoCase(u"Version") == 0) {
            if (!IsIdentifier(value)) {
                error = CString::Formatted(u"Zeile %d: ungültiger Versionsschlüssel '%s'", lineNo, value);
                return false;
            }
            current->strVersion = value;
        } else if (current != nullptr && key.CompareNoCase(u"Title") == 0) {
            current->strTitle = value;
        } else {
            error = CString::Formatted(u"Zeile %d: unbekannter Eintrag '%s'", lineNo, key);
            return false;
        }
    }
    // Title is optional, Version is required. Default is not checked against the names here;
    // LoadData simply ignores one that names no entry.
    for (const Entry& e : entries) {
        if (e.strVersion.IsEmpty()) {
            error = CString::Formatted(u"Edition '%s' hat keinen Versionsschlüssel", e.strName);
            return false;
        }
    }
    if (entries.empty()) {
        error = u"keine Edition eingetragen";
        return false;
    }
    return true;
}

bool LoadData(const CString& path, const CString& lastSelValue)
{
    CString text;
    if (!zanStrUtil::readStringBufferFromFile(path, text, 1252)) {
        Fail(CString::Formatted(u"Die Editionsdatei '%s' kann nicht gelesen werden.", path));
        return false;
    }
    std::vector<Entry> entries;
    CString defaultName;
    CString error;
    if (!ParseData(text, entries, defaultName, error)) {
        Fail(CString::Formatted(u"Die Editionsdatei '%s' ist fehlerhaft: %s.", path, error));
        return false;
    }
    CString last;
    // With an empty lastSelValue no setting is read or written, so the choice falls to the default
    // or the first entry.
    if (!lastSelValue.IsEmpty())
        CRegistry::ReadString(HKEY_CURRENT_USER, kSelectionKey, lastSelValue, last);
    // Each loop below overrides the one before: first entry, then default, then last choice. With
    // duplicate names, the last matching entry wins.
    const Entry* chosen = &entries.front();
    for (const Entry& e : entries) {
        if (!defaultName.IsEmpty() && e.strName == defaultName)
            chosen = &e;
    }
    for (const Entry& e : entries) {
        if (!last.IsEmpty() && e.strName == last)
            chosen = &e;
    }
    Choose(chosen->strName, chosen->strVersion);
    // Writing the choice back replaces a last choice the file no longer offers.
    if (!lastSelValue.IsEmpty())
        CRegistry::WriteString(HKEY_CURRENT_USER, kSelectionKey, lastSelValue, chosen->strName);
    return true;
}

bool ReadFromString(const CString& value)
{
    CString v = value;
    v.Trim();
    int colon = v.Find(u':');
    CString version = colon < 0 ? v : v.Left(colon);
    // Only the first colon splits. "LV:Pro14" gives version "LV" and name "Pro14"; "LV" alone
    // gives "LV" for both; "A:B:C" fails because "B:C" is no identifier.
    CString name = colon < 0 ? v : v.Mid(colon + 1);
    if (!IsIdentifier(version) || !IsIdentifier(name)) {
        Fail(CString::Formatted(u"Ungültige Edition '%s'.", value));
        return false;
    }
    Choose(name, version);
    return true;
}

CString GetEditionName()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().strName;
}

CString GetVersionName()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().strVersion;
}

CString GetLastError()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().strError;
}

// The error is cleared along with the choice.
void Reset()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().strName.Empty();
    S().strVersion.Empty();
    S().strError.Empty();
}

} // namespace Edition
