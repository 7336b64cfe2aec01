// The data-set build script runner and the MMTB table block reader.
#include "material/store/MatScript.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "afx/AfxFileName.h"
#include "afx/AfxFileSafe.h"
#include "hollix/NumString.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatTextReader.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmtbText.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// Runs a line-based build script against the current data set of the material library and reads
// its table blocks. Each script line starts with a command word: includes, macro definitions,
// conditional blocks, imports, table deletion or an [MMTB] table block. Run and Include push the
// innermost reader, its folder, its canonical path and the depth, and pop them in reverse order;
// each reader's m_pOuter links back to the reader that was current before it. Table blocks pass
// from ReadTableBlock through ReadTableStatement to ReadKeyLine and ReadStructValue, which write
// through the Mmd* functions. Messages from every level collect in m_messages and are shown once
// the outermost Run ends, and m_bAbort stops every level.
constexpr int kMaxIncludeDepth = 32;
// Files that include others twice would otherwise double the work with each level.
constexpr int kMaxIncludes = 10000;
// Cap on the text brought in by #include during one outermost run; Include adds each opened file's
// size to m_nIncludedBytes before comparing against it.
constexpr size_t kMaxIncludedBytes = size_t(1) << 30;
// Largest row count one struct key may give in ReadStructValue; a larger or negative count is
// reported and the key's value is not read.
constexpr int kMaxStructRows = 100000;
// Largest element number ReadKeyLine accepts for array tables.
constexpr int kMaxArrayIndex = 1000000;

// Folder part up to the last '/' or '\\', used to resolve relative file arguments; for example
// "a/b\\c.txt" gives "a/b", and a bare name gives ".".
CString FolderOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return slash >= 0 ? path.Left(slash) : CString(u".");
}

// Key for include-cycle detection; when weakly_canonical reports an error, the path is used as
// given.
CString Canonical(const CString& path)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path.ToUtf8()), ec);
    return ec ? path : AfxFileNameToString(p.string());
}

// Text after the last separator, used to keep include chains short in messages.
CString FileNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// An empty name gives handle 0, which callers treat as no key; otherwise a handle already known
// for the name is reused before a new one is made.
MMDHANDLE FindOrCreate(const CString& name)
{
    if (name.IsEmpty())
        return 0;
    MMDHANDLE h = MmdFindHandle(name);
    return h ? h : MmdCreateHandle(name);
}

// The text of a String cell as stored (no language table, no translation).
CString RawText(CMatTableBody* table, MMDHANDLE key)
{
    // Gives an empty string when the table is not keyed, the key is 0, the lookup fails or the
    // stored value is 0; otherwise the row 0, field 0 value is resolved through the set's string
    // pool.
    CMatTable* t = MmdKeyed(table);
    uintptr_t v = 0;
    if (!t || !key || t->GetValue(key, 0, 0, v) != MMD_OK || !v)
        return CString();
    CMatText s = t->m_pSet->PoolString(v);
    return s ? s.String() : CString();
}

} // namespace

CMatScriptRun::CMatScriptRun() = default;
CMatScriptRun::~CMatScriptRun() = default;

void CMatScriptRun::Report(const CString& text)
{
    m_messages.push_back(text);
}

// Appends a finished reader's messages after the runner's own, so nested reports keep their
// reading order.
void CMatScriptRun::TakeReaderMessages(CMatTextReader& reader)
{
    for (const CString& m : reader.Messages())
        m_messages.push_back(m);
}

// An open failure is shown at once only at the top level with messages on, because Run, which
// shows messages, is never reached. The canonical path stays on the include chain for the whole
// run, so a script that includes itself is caught.
bool CMatScriptRun::RunFile(const CString& path)
{
    CMatTextReader reader;
    if (!reader.Open(path)) {
        CString msg;
        msg.Format(MatTr(u"Die Datei %s kann nicht gelesen werden: %s"), path,
                   AfxFileErrorText(errno, AfxFileAccess::Read));
        Report(msg);
        if (m_nDepth == 0 && m_bShowMessages)
            MatMessage(msg);
        return false;
    }
    m_includeChain.push_back(Canonical(path));
    const bool ok = Run(reader, FolderOf(path));
    m_includeChain.pop_back();
    return ok;
}

// Runs text held in memory; folder resolves relative file arguments. Nothing is put on the include
// chain.
bool CMatScriptRun::RunText(const CString& text, const CString& name, const CString& folder)
{
    CMatTextReader reader;
    reader.OpenText(text, name);
    return Run(reader, folder);
}

// Only the outermost call resets the abort flag and the include counters, so limits and aborts
// span all nested levels.
bool CMatScriptRun::Run(CMatTextReader& reader, const CString& folder)
{
    const bool outermost = m_nDepth == 0;
    if (outermost) {
        m_bAbort = false;
        m_nIncludes = 0;
        m_nIncludedBytes = 0;
    }
    // Remembering the previous reader lets the restore below return to it, whatever the script
    // did.
    reader.m_pOuter = CMatTextReader::Current();
    CMatTextReader::SetCurrent(&reader);
    m_folders.push_back(folder);
    ++m_nDepth;
    const bool ok = RunScript(reader);
    --m_nDepth;
    m_folders.pop_back();
    CMatTextReader::SetCurrent(reader.m_pOuter);
    TakeReaderMessages(reader);
    // Only the outermost call clears all macros and shows the messages, at most 20 of them; with
    // 25 messages, 20 are listed and a line notes 5 more.
    if (outermost) {
        CNumString::deleteContents();
        if (m_bShowMessages && !m_messages.empty()) {
            CString text = MatTr(u"Beim Einlesen der Scriptdatei:");
            const size_t shown = std::min<size_t>(m_messages.size(), 20);
            for (size_t i = 0; i < shown; ++i)
                text += CString(u"\n") + m_messages[i];
            if (m_messages.size() > shown)
                text.AppendFormat(MatTr(u"\n... und %d weitere Meldungen."), static_cast<int>(m_messages.size() - shown));
            MatMessage(text);
        }
    }
    // False when the script failed or any nested level set the abort flag.
    return ok && !m_bAbort;
}

// When no set is current, a new slot is made current and named after the reader. A write-protected
// set or a first line without the [MMD1] marker aborts the whole run.
bool CMatScriptRun::RunScript(CMatTextReader& reader)
{
    CMatLibrary& lib = CMatLibrary::Instance();
    CMatDatenSatz* set = lib.Current();
    if (!set) {
        set = lib.AddSlot();
        if (!set) {
            Report(MatTr(u"Es kann kein weiterer Datensatz angelegt werden."));
            return false;
        }
        lib.MakeCurrent(set);
        set->m_strName = reader.Name();
    }
    if (!set->CheckWriteProtect(true)) {
        Report(MatTr(u"Aktueller Datensatz ist Schreibgeschützt"));
        m_bAbort = true;
        return false;
    }
    // A Unicode script marks the set with m_bMMD3.
    if (reader.IsUnicode())
        set->m_bMMD3 = true;
    if (reader.RestOfLine().Left(6) != CString(u"[MMD1]")) {
        CString msg;
        msg.Format(MatTr(u"In der Datei %s\r\nfehlt in der ersten Zeile... '[MMD1]', laden wird abgebrochen"),
                   reader.Name());
        Report(msg);
        m_bAbort = true;
        return false;
    }
    // The set counts as modified as soon as the marker is accepted, before any command runs.
    set->SetModified();
    reader.NextLine();
    bool ended = false;
    // A command returning false ends the loop without moving on, so the ending line is not skipped
    // past.
    while (!reader.AtEnd() && !m_bAbort && !ended) {
        if (reader.AtEmptyOrComment()) {
            reader.NextLine();
            continue;
        }
        CString word;
        reader.LoadWord(word);
        // A line giving no word is passed over without a message.
        if (!word.IsEmpty() && !RunScriptCommand(reader, word))
            ended = true;
        if (!ended)
            reader.NextLine();
    }
    // Runs after each script level ends, also after [Ende] or an abort; Run folds the abort flag
    // into its own result.
    StampDate();
    return true;
}

// A leading '/' or '\\', or a ':' as second character, makes the path absolute; other paths are
// joined to the innermost folder. For example "sub\\x.txt" read in folder "/data" gives
// "/data/sub/x.txt", while "C:\\x.txt" keeps its backslashes.
CString CMatScriptRun::FileArgument(CMatTextReader& reader)
{
    CString file;
    reader.LoadWord(file);
    file.Trim();
    if (file.IsEmpty())
        return file;
    const bool absolute = file[0] == u'/' || file[0] == u'\\' || (file.GetLength() > 1 && file[1] == u':');
    if (!absolute)
        file = m_folders.back() + CString(u"/") + file;
    if (!(file.GetLength() > 1 && file[1] == u':'))
        file.Replace(u'\\', u'/');
    return file;
}

// Table-level calls pass upperCase, and RunConditional uppercases the tested name in table mode,
// so the two match. The value is the trimmed rest of the line; a line without a name is ignored.
bool CMatScriptRun::Define(CMatTextReader& reader, bool upperCase)
{
    CString name, value;
    reader.LoadWord(name);
    if (upperCase)
        name.MakeUpper();
    reader.SkipBlanks();
    value = reader.RestOfLine();
    value.Trim();
    if (name.IsEmpty())
        return true;
    CNumString::DefineMacro(name, value);
    // A macro that refers back to itself is undefined again and the run aborts, so no cycle stays
    // defined.
    const CString circle = CNumString::MacroCircle(name);
    if (!circle.IsEmpty()) {
        CString msg;
        msg.Format(MatTr(u"Zeile %d in <%s>: das Makro <%s> verweist auf sich selbst (%s). Das Laden wird nicht "
                         u"fortgesetzt."),
                   reader.LineNumber(), reader.Name(), name, circle);
        Report(msg);
        CNumString::unDefineMacro(name);
        m_bAbort = true;
        return false;
    }
    return true;
}

// A path already on the include chain, or reaching the depth limit, aborts. A file that cannot be
// opened is only reported and loading goes on, since true is returned.
bool CMatScriptRun::Include(const CString& path, bool tableLevel, MMDTABLE table)
{
    const CString canonical = Canonical(path);
    auto it = std::find(m_includeChain.begin(), m_includeChain.end(), canonical);
    if (it != m_includeChain.end() || m_nDepth >= kMaxIncludeDepth) {
        CString chain;
        // The chain shown starts at the repeated file when there is one, otherwise at the first
        // entry; for example "a.txt -> b.txt -> a.txt".
        for (auto c = it == m_includeChain.end() ? m_includeChain.begin() : it; c != m_includeChain.end(); ++c)
            chain += FileNameOf(*c) + CString(u" -> ");
        chain += FileNameOf(canonical);
        CString msg;
        if (it != m_includeChain.end())
            msg.Format(MatTr(u"#include: die Datei %s bindet sich selbst ein (%s). Das Laden wird nicht fortgesetzt."),
                       path, chain);
        else
            msg.Format(MatTr(u"#include: mehr als %d Dateien ineinander eingebunden (%s). Das Laden wird nicht "
                             u"fortgesetzt."),
                       kMaxIncludeDepth, chain);
        Report(msg);
        m_bAbort = true;
        return false;
    }
    CMatTextReader reader;
    if (!reader.Open(path)) {
        // errno is saved at once, before formatting can change it; EFBIG is reported through the
        // reader's size limit in megabytes.
        const int err = errno;
        CString msg;
        msg.Format(MatTr(u"Die Datei %s kann nicht geöffnet werden: %s"), path,
                   err == EFBIG ? CString::Formatted(MatTr(u"Sie ist größer als %d MB."),
                                                     static_cast<int>(CMatTextReader::MaxFileBytes >> 20))
                                : AfxFileErrorText(err, AfxFileAccess::Read));
        Report(msg);
        return true;
    }
    // The opened file is counted before the check, so the file that crosses a limit is itself
    // refused.
    m_nIncludedBytes += reader.Bytes();
    if (++m_nIncludes > kMaxIncludes || m_nIncludedBytes > kMaxIncludedBytes) {
        CString msg;
        if (m_nIncludes > kMaxIncludes)
            msg.Format(MatTr(u"#include %s: mehr als %d eingebundene Dateien insgesamt. Das Laden wird nicht "
                             u"fortgesetzt."),
                       path, kMaxIncludes);
        else
            msg.Format(MatTr(u"#include %s: mehr als %d MB eingebundener Text insgesamt. Das Laden wird nicht "
                             u"fortgesetzt."),
                       path, static_cast<int>(kMaxIncludedBytes >> 20));
        Report(msg);
        m_bAbort = true;
        return false;
    }
    // Same push order as in Run, undone in reverse below.
    m_includeChain.push_back(canonical);
    reader.m_pOuter = CMatTextReader::Current();
    CMatTextReader::SetCurrent(&reader);
    m_folders.push_back(FolderOf(path));
    ++m_nDepth;
    // At table level the included text continues the current block without an [MMD1] line; at
    // script level it runs through RunScript with its marker check. Only the abort flag decides
    // the result.
    if (tableLevel)
        ReadTableBlock(reader, table);
    else
        RunScript(reader);
    --m_nDepth;
    m_folders.pop_back();
    CMatTextReader::SetCurrent(reader.m_pOuter);
    m_includeChain.pop_back();
    TakeReaderMessages(reader);
    return !m_bAbort;
}

// Returns false to end the current script, and true to go on; problems that do not abort are only
// reported.
bool CMatScriptRun::RunScriptCommand(CMatTextReader& reader, const CString& word)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (word == u"HerstellerID=") {
        CString id = reader.RestOfLine();
        id.TrimLeft();
        if (set->m_szID[0] == 0) {
            // A data set made for this script has no ID yet: it takes the script's.
            for (int i = 0; i < 4 && i < id.GetLength(); ++i)
                set->m_szID[i] = id[i] < 0x100 ? static_cast<char>(id[i]) : '?';
            return true;
        }
        // An ID already present must match the script's, or the run aborts.
        if (!set->IdMatches(id)) {
            CString msg;
            msg.Format(MatTr(u"Hersteller ID [%s] aus der Textdatei passt nicht mit aktuellen Satz.\nDas Laden "
                             u"wird nicht forgesetzt"),
                       set->IdText());
            Report(msg);
            m_bAbort = true;
            return false;
        }
        return true;
    }
    // The header on the next line opens or creates a top-level table, and the block starts on the
    // line after it. A null table still has its block read so its lines are passed over.
    if (word == u"[MMTB]") {
        reader.NextLine();
        MMDTABLE table = OpenTableFromHeader(reader, nullptr);
        reader.NextLine();
        ReadTableBlock(reader, table);
        return !m_bAbort;
    }
    if (word == u"#delalltabs") {
        DeleteAllTables();
        return true;
    }
    if (word == u"#deltabelle") {
        CString name;
        reader.LoadWord(name);
        // An unknown table name is ignored.
        MMDTABLE table = set->FindTopTable(name);
        if (table)
            MmdDeleteTable(table);
        return true;
    }
    // Import problems are reported with line and file but never end the script. Only the DATANORM
    // branch checks write protection here.
    if (word == u"#importxls" || word == u"#importvdi" || word == u"#importdn") {
        const CString file = FileArgument(reader);
        CString problem;
        // The workbook and VDI imports are bound by number, as other callers bind them; both give 1 when done.
        using ImportFile = int (*)(LPCTSTR);
        if (word == u"#importxls") {
            auto fn = reinterpret_cast<ImportFile>(MmdGetProcByOrdinal(219));
            // A missing function and a result of 0 both count as failure.
            if (!fn || fn(file) == 0)
                problem.Format(MatTr(u"Die Arbeitsmappe %s konnte nicht eingelesen werden."), file);
        } else if (word == u"#importvdi") {
            auto fn = reinterpret_cast<ImportFile>(MmdGetProcByOrdinal(155));
            if (!fn || fn(file) == 0)
                problem.Format(MatTr(u"Die VDI-3805-Datei %s konnte nicht eingelesen werden."), file);
        } else if (!set->CheckWriteProtect(true)) {
            problem = set->WriteProtectText();
        } else {
            // A fresh import of its own, without dialog; what it reports goes with the script's messages.
            CDnImportReader import;
            if (!import.ImportDelivery(file, CDnImportReader::ECodePage::Auto))
                problem.Format(MatTr(u"Die DATANORM-Datei %s konnte nicht eingelesen werden."), file);
            for (const CDnImportReader::Message& m : import.FileMessages())
                Report(m.path + CString(u": ") + m.text);
        }
        CMatLibrary::Instance().MakeCurrent(set); // the imports may have made another set current
        if (!problem.IsEmpty()) {
            CString msg;
            msg.Format(MatTr(u"Zeile %d in <%s>: %s"), reader.LineNumber(), reader.Name(), problem);
            Report(msg);
        }
        return true;
    }
    // Only an abort ends the script here; an unopenable file lets it go on.
    if (word == u"#include") {
        const CString file = FileArgument(reader);
        return Include(file, false, nullptr);
    }
    if (word == u"#define")
        return Define(reader, false);
    // Reports the word read after the command as a message.
    if (word == u"#message") {
        CString text;
        reader.LoadWord(text);
        Report(text);
        return true;
    }
    // A missing #endif or a second #else aborts the run. Otherwise m_bEnd, set when a command
    // ended the script inside a branch taken, ends it here too.
    if (word == u"#ifdef") {
        if (!RunConditional(reader, true, nullptr)) {
            m_bAbort = true;
            return false;
        }
        return !m_bEnd;
    }
    // At script level the name is used as written; the table-level #undef uppercases it.
    if (word == u"#undef") {
        CString name;
        reader.LoadWord(name);
        CNumString::unDefineMacro(name);
        return true;
    }
    // Ends the script without abort.
    if (word == u"[Ende]")
        return false;
    // An unknown word is reported and the script goes on.
    CString msg;
    msg.Format(MatTr(u"Unbekannter Scriptbefehl <%s> in Zeile %d"), word, reader.LineNumber());
    Report(msg);
    return true;
}

// cond is true only when the enclosing branch is active and the macro is known. A nested #ifdef
// gets cond as its active flag, so a branch not taken disables everything inside it. Lines outside
// the branch taken are only scanned for #ifdef, #else, #endif and [Ende].
bool CMatScriptRun::RunConditional(CMatTextReader& reader, bool active, MMDTABLE table)
{
    CString name;
    reader.LoadWord(name);
    if (table)
        name.MakeUpper();
    bool cond = active && CNumString::knownMacro(name);
    const int ifLine = reader.LineNumber();
    int elseLine = 0;
    reader.NextLine();
    // The caller turns this false into an abort.
    auto noEndif = [&]() {
        CString msg;
        msg.Format(MatTr(u"Kein <#endif> gefunden für <#ifdef> aus Zeile %d in der Datei <%s>"), ifLine, reader.Name());
        Report(msg);
        return false;
    };
    // Every pass, also after continue, moves to the next line first.
    for (;; reader.NextLine()) {
        if (m_bAbort)
            return false;
        if (reader.AtEnd())
            return noEndif();
        if (reader.AtEmptyOrComment())
            continue;
        CString word;
        reader.LoadWord(word);
        if (word == u"#ifdef") {
            if (!RunConditional(reader, cond, table))
                return false;
        } else if (word == u"#else") {
            if (elseLine) {
                CString msg;
                msg.Format(MatTr(u"<#else> schon in Zeile %d gefunden  in der Datei <%s>"), elseLine, reader.Name());
                Report(msg);
                return false;
            }
            elseLine = reader.LineNumber();
            // With active true and the macro unknown, cond goes from false to true at #else; with
            // active false it stays false in both branches.
            cond = active && !cond;
        } else if (word == u"#endif") {
            return true;
        } else if (word == u"[Ende]") {
            return noEndif();
        } else if (cond && !m_bEnd) {
            // A command that ends the script inside an active branch ends it after this block as well.
            const bool go = table ? ReadTableStatement(reader, table, word) : RunScriptCommand(reader, word);
            // At table level a false result is not acted on, so an [Ende_MMTB] inside a
            // conditional does not close the block.
            if (!go && !table)
                m_bEnd = true;
            if (m_bAbort)
                return false;
        }
    }
}

// The header gives the name, a second string, a kind ('L' for string lines, otherwise a type code)
// and a count of values per key. A table of that name already there is reused and the header's
// kind and count are not applied. Null is returned for an empty name, an unknown kind or a failed
// create, and callers then pass over the block.
MMDTABLE CMatScriptRun::OpenTableFromHeader(CMatTextReader& reader, MMDTABLE parent)
{
    while (!reader.AtEnd() && reader.AtEmptyOrComment())
        reader.NextLine();
    CString name, second;
    reader.LoadString(name, false);
    reader.LoadString(second, false);
    reader.SkipBlanks();
    int kind;
    // The 'L' and the comma after it are consumed, so the count is read next.
    if (reader.Pos() == u'L' || reader.Pos() == u'l') {
        reader.Accept(reader.Pos());
        reader.Accept(u',');
        kind = MK_STRLINE;
    } else {
        kind = reader.LoadType();
    }
    const int n = reader.LoadInt();
    // A '.' in the name is only reported; the table is still opened or created.
    if (name.Find(u'.') >= 0) {
        CString msg;
        msg.Format(MatTr(u"Tabelle <%s> enthält das '.' Zeichen. Das ist Bei TabellenNamen nicht erlaubt"), name);
        Report(msg);
    }
    if (name.IsEmpty()) {
        CString msg;
        msg.Format(MatTr(u"Zeile %d in <%s>: Tabelle ohne Namen, ihr Block wird übergangen."), reader.LineNumber(),
                   reader.Name());
        Report(msg);
        return nullptr;
    }
    CMatDatenSatz* set = MmdCurrentSet();
    MMDTABLE table = parent ? parent->FindSubTable(name, false) : set->FindTopTable(name, false);
    if (!table) {
        if (kind < 0 || kind > MK_LAST) {
            CString msg;
            msg.Format(MatTr(u"Zeile %d in <%s>: Tabelle <%s> hat die unbekannte Art %d, ihr Block wird übergangen."),
                       reader.LineNumber(), reader.Name(), name, kind);
            Report(msg);
            return nullptr;
        }
        // Counts below 2 become 1; for example 0 or -3 give one value per key.
        table = MmdCreateTable(parent, name, kind, n > 1 ? n : 1);
        if (!table) {
            CString msg;
            msg.Format(MatTr(u"Tabelle <%s> kann nicht angelegt werden."), name);
            Report(msg);
        }
    }
    return table;
}

// Each block, nested blocks and table-level include files included, gets its own set of seen keys,
// pushed here and popped when the block ends. The block ends on abort, end of text, a zero
// character, a statement returning false, or either end word.
bool CMatScriptRun::ReadTableBlock(CMatTextReader& reader, MMDTABLE table)
{
    m_seenKeys.emplace_back();
    for (;;) {
        if (m_bAbort)
            break;
        reader.SkipBlanks();
        if (reader.Pos() == 0 || reader.AtEnd())
            break;
        if (reader.AtEmptyOrComment()) {
            reader.NextLine();
            continue;
        }
        CString word;
        reader.LoadWord(word);
        if (!ReadTableStatement(reader, table, word) || word == u"[Ende]" || word == u"[Ende_MMTB]")
            break;
        reader.NextLine();
    }
    m_seenKeys.pop_back();
    return !m_bAbort;
}

// Directives are handled even when table is null; t is null when the table is not keyed. Returns
// false to end the block.
bool CMatScriptRun::ReadTableStatement(CMatTextReader& reader, MMDTABLE table, const CString& word)
{
    CMatTable* t = MmdKeyed(table);
    const CString tableName = table ? table->GetName() : CString();
    if (word == u"[Ende]") {
        CString msg;
        msg.Format(MatTr(u"Tabelle <%s> ist nicht mit [Ende_MMTB] abgeschlossen"), tableName);
        Report(msg);
        return false;
    }
    if (word == u"[Ende_MMTB]") {
        // The default item named earlier must be one of the table's keys by the time the block
        // ends; a missing one is only reported.
        if (t && t->m_hLink && !t->HasKey(t->m_hLink)) {
            CString msg;
            msg.Format(MatTr(u"Tabelle <%s> hat den defaultitem %s nicht"), tableName,
                       CString(MmdGetHandleName(t->m_hLink)));
            Report(msg);
        }
        return false;
    }
    // A nested header opens a subtable of this table. Under a null table the header is still
    // consumed and sub stays null, so the nested block is passed over too.
    if (word == u"[MMTB]") {
        reader.NextLine();
        MMDTABLE sub = table ? OpenTableFromHeader(reader, table) : nullptr;
        if (!table)
            OpenTableFromHeader(reader, nullptr); // read past the header of a block that is skipped
        reader.NextLine();
        ReadTableBlock(reader, sub);
        return !m_bAbort;
    }
    if (word == u"#include")
        return Include(FileArgument(reader), true, table);
    if (word == u"#define")
        return Define(reader, true);
    if (word == u"#message") {
        CString text;
        reader.LoadWord(text);
        Report(text);
        return true;
    }
    if (word == u"#ifdef") {
        if (!RunConditional(reader, true, table)) {
            m_bAbort = true;
            return false;
        }
        return true;
    }
    if (word == u"#undef") {
        CString name;
        reader.LoadWord(name);
        name.MakeUpper();
        CNumString::unDefineMacro(name);
        return true;
    }
    if (!table)
        return true; // a block without a table: its lines are passed over
    // Reads three strings into the table; m_bTextPresent follows whether the first one is empty.
    if (word == u"RegStr") {
        if (t) {
            reader.LoadString(t->m_strRegStr, false);
            reader.LoadString(t->m_strText2, false);
            reader.LoadString(t->m_strText3, false);
            t->m_bTextPresent = !t->m_strRegStr.IsEmpty();
        }
        return true;
    }
    if (word == u"Comment") {
        CString text;
        reader.LoadString(text, true);
        MmdSetTableComment(table, text);
        return true;
    }
    // Only struct tables take it. Type codes are read until the line ends, a ';' comes or no
    // progress is made; the first code is the field count, capped at 64. For example "3 a b" gives
    // a count of 3 with codes a, b and a padding MK_INTEGER; extra codes beyond the count are
    // dropped.
    if (word == u"StrucDef=") {
        if (!t || t->m_nKind != MK_STRUCT)
            return true;
        std::vector<DWORD> codes;
        for (;;) {
            reader.SkipBlanks();
            const char16_t c = reader.Pos();
            if (c == u'\r' || c == u'\n' || c == 0 || reader.AtEnd() || c == u';')
                break;
            // Remaining length before the read, compared after it to detect a read that consumed
            // nothing.
            const int before = reader.RestOfLine().GetLength();
            codes.push_back(static_cast<DWORD>(reader.LoadType()));
            if (reader.RestOfLine().GetLength() == before)
                break; // nothing a type can be read from
        }
        if (codes.empty())
            return true;
        const DWORD count = std::min<DWORD>(codes[0], 64);
        codes.resize(1 + count, MK_INTEGER);
        codes[0] = count;
        // A table that already has a structure keeps it; each position that differs gives its own
        // message.
        if (t->FieldCount() > 0) {
            const std::vector<DWORD>& have = t->Struct();
            for (size_t i = 0; i < codes.size(); ++i)
                if (i >= have.size() || have[i] != codes[i]) {
                    CString msg;
                    msg.Format(MatTr(u"%s: Zeile:%d Tabelle mit dem Typ Strukt. Unterschiedliche strukturdefinition"),
                               reader.Name(), reader.LineNumber());
                    Report(msg);
                }
        } else {
            MmdSetTableStruct(table, codes.data());
        }
        return true;
    }
    // The count is read before t is checked, so the line is consumed either way. Only an empty
    // table takes it: 1 selects list form, larger values size it up to 1 << 20, and the table is
    // remembered so a later repeat once rows exist stays silent.
    if (word == u"HashTableSize=") {
        const int n = reader.LoadInt();
        if (!t)
            return true;
        if (t->PairCount() == 0) {
            if (n == 1)
                t->m_dwFlags |= MTF_LISTFORM;
            else
                t->m_dwFlags &= ~MTF_LISTFORM;
            m_hashSizeGiven.push_back(t);
            t->ChooseFormFor(n > 1 ? static_cast<size_t>(std::min(n, 1 << 20)) : 0);
        } else if (std::find(m_hashSizeGiven.begin(), m_hashSizeGiven.end(), t) == m_hashSizeGiven.end()) {
            CString msg;
            msg.Format(MatTr(u"Tabelle <%s> HashTableSize=n, Wird ignoriert da Tabelle nicht leer ist"), tableName);
            Report(msg);
        }
        return true;
    }
    // The handle is kept for the check at [Ende_MMTB]; an empty name gives 0.
    if (word == u"Defaultitem") {
        CString name;
        reader.LoadString(name, false);
        if (t)
            t->m_hLink = FindOrCreate(name);
        return true;
    }
    ReadKeyLine(reader, table);
    return true;
}

// A text table takes the rest of the line as its whole text. Array tables read the name as an
// element number; other tables make it a key handle and read values by the table's kind.
void CMatScriptRun::ReadKeyLine(CMatTextReader& reader, MMDTABLE table)
{
    if (table->IsTextTable()) {
        CString text;
        reader.LoadString(text, true);
        table->SetText(std::u16string(text.View()));
        table->m_pSet->SetModified();
        return;
    }
    auto* t = static_cast<CMatTable*>(table);
    CString name;
    reader.LoadString(name, false);
    const int kind = t->m_nKind;
    if (kind == MK_STRINGARRAY || kind == MK_DWORDARRAY) {
        bool ok = !name.IsEmpty();
        int index = 0;
        // The bound is checked before each multiply, so index stays below about ten million and
        // cannot overflow; "12a" fails at 'a', and "2000000" fails at the check after the loop.
        for (int i = 0; ok && i < name.GetLength(); ++i) {
            ok = name[i] >= u'0' && name[i] <= u'9' && index <= kMaxArrayIndex;
            index = index * 10 + (name[i] - u'0');
        }
        if (!ok || index > kMaxArrayIndex) {
            CString msg;
            msg.Format(MatTr(u"Zeile %d in <%s>: <%s> ist keine Elementnummer der Tabelle <%s>."), reader.LineNumber(),
                       reader.Name(), name, t->GetName());
            Report(msg);
            return;
        }
        if (kind == MK_STRINGARRAY) {
            CString text;
            reader.LoadString(text, true);
            MmdSetString(text, table, 0, index, 0);
        } else {
            MmdSetValue(static_cast<DWORD>(reader.LoadInt()), table, 0, index, 0);
        }
        return;
    }
    const MMDHANDLE key = FindOrCreate(name);
    if (!key) {
        CString msg;
        msg.Format(MatTr(u"Zeile %d in <%s>: Schlüssel ohne Namen in der Tabelle <%s>."), reader.LineNumber(),
                   reader.Name(), t->GetName());
        Report(msg);
        return;
    }
    // A set, not a list: a block of many rows would otherwise be read in quadratic time.
    if (!m_seenKeys.back().insert(key).second) {
        CString msg;
        msg.Format(MatTr(u"In der Tabelle (*%s*) wird der Handle:(*%s*) mehrfach eingelesen (Zeile #%d)"), t->GetName(),
                   name, reader.LineNumber());
        Report(msg);
        return;
    }
    // At least one value per key is read.
    const int n = t->m_nValuesPerKey > 1 ? t->m_nValuesPerKey : 1;
    switch (kind) {
    case MK_HANDLE:
        // Handle values are names made into handles; an empty name stores 0.
        for (int k = 0; k < n; ++k) {
            CString value;
            reader.LoadString(value, false);
            MmdSetValue(FindOrCreate(value), table, key, k, 0);
        }
        break;
    case MK_STRING:
    case MK_UNISTRING:
        for (int k = 0; k < n; ++k) {
            CString value;
            reader.LoadString(value, true);
            MmdSetString(value, table, key, k, 0);
        }
        break;
    case MK_INTEGER:
    case MK_BIT:
        for (int k = 0; k < n; ++k)
            MmdSetValue(static_cast<DWORD>(reader.LoadInt()), table, key, k, 0);
        break;
    case MK_FLOAT:
        for (int k = 0; k < n; ++k)
            MmdSetFloat(reader.LoadFloat(), table, key, k, 0);
        break;
    case MK_STRUCT:
        ReadStructValue(reader, table, key);
        break;
    // A void table only registers the key.
    case MK_VOID:
        MmdAddKey(table, key);
        break;
    // Other kinds write nothing, though the key is already counted as seen.
    default:
        break;
    }
}

// The row count comes from "[n]", from a "{" block whose rows ReadBlock counts, or, with a
// warning, from a bare number. Fields follow the StrucDef kinds; "<br>" after a row keeps the next
// row on the same line, otherwise each row but the last is followed by a line change.
void CMatScriptRun::ReadStructValue(CMatTextReader& reader, MMDTABLE table, MMDHANDLE key)
{
    auto* t = static_cast<CMatTable*>(table);
    int rows = 0;
    bool braces = false;
    if (reader.Accept(u'[')) {
        rows = reader.LoadInt();
        reader.Accept(u']');
    } else if (reader.Accept(u'{')) {
        braces = true;
        reader.NextLine();
        rows = reader.ReadBlock();
    } else {
        CString msg;
        msg.Format(MatTr(u"Zeile:%d in <%s>\nTabelle mit dem Typ Strukt. Anzahl Zeilen '[x]' nicht vorhanden"),
                   reader.LineNumber(), t->GetName());
        Report(msg);
        rows = reader.LoadInt();
    }
    const int fields = t->FieldCount();
    if (fields == 0) {
        CString msg;
        msg.Format(MatTr(u"Zeile:%d Tabelle (%s) mit dem Typ Strukt. <StrucDef...> ist aber nicht angegeben."),
                   reader.LineNumber(), t->GetName());
        Report(msg);
        return;
    }
    if (rows < 0 || rows > kMaxStructRows) {
        CString msg;
        msg.Format(MatTr(u"Zeile:%d in <%s>: %d Zeilen für einen Schlüssel der Tabelle <%s> werden nicht gelesen."),
                   reader.LineNumber(), reader.Name(), rows, t->GetName());
        Report(msg);
        return;
    }
    // The value replaces an earlier one, rows and all.
    if (t->RecordCount(key) > rows) {
        // Removing only when the old value has more rows keeps no stale rows; fewer or equal rows
        // are overwritten by row index.
        MmdRemoveKey(table, key);
    }
    // Zero rows still leave the key present.
    if (rows == 0)
        MmdAddKey(table, key);
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) {
            switch (t->FieldKind(f)) {
            case MK_HANDLE: {
                CString name;
                reader.LoadString(name, false);
                MmdSetValue(FindOrCreate(name), table, key, r, f);
                break;
            }
            case MK_STRING:
            case MK_UNISTRING: {
                CString text;
                reader.LoadString(text, true);
                MmdSetString(text, table, key, r, f);
                break;
            }
            case MK_FLOAT:
                MmdSetFloat(reader.LoadFloat(), table, key, r, f);
                break;
            default:
                MmdSetValue(static_cast<DWORD>(reader.LoadInt()), table, key, r, f);
                break;
            }
        }
        reader.SkipBlanks();
        if (reader.Accept(std::u16string_view(u"<br>")))
            continue;
        if (r < rows - 1)
            reader.NextLine();
    }
    // After the rows the closing '}' is expected at the start of the next line; a mismatch is only
    // reported.
    if (braces) {
        if (rows > 0)
            reader.NextLine();
        reader.SkipBlanks();
        if (reader.Pos() != u'}') {
            CString msg;
            msg.Format(MatTr(u"Klammerung nicht richtig geschlossen in Zeile #%d"), reader.LineNumber());
            Report(msg);
        }
    }
}

// Keeps the HERSTELLERNAME and HERSTELLERLOGO texts across the wipe: every other top table is
// deleted, StringTable is emptied key by key and deleted, the set is cleared, and a new
// StringTable gets the two texts, even when they are empty. Nothing happens when the set cannot be
// loaded.
void CMatScriptRun::DeleteAllTables()
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set || !set->EnsureLoaded())
        return;
    CMatTableBody* strings = set->FindTopTable(CString(u"StringTable"), false);
    const CString name = RawText(strings, set->FindHandle(CString(u"HERSTELLERNAME")));
    const CString logo = RawText(strings, set->FindHandle(CString(u"HERSTELLERLOGO")));
    // A copy, since deleting tables changes m_tables while it is walked.
    const std::vector<CMatTableBody*> tables = set->m_tables;
    for (CMatTableBody* t : tables)
        if (t != strings)
            MmdDeleteTable(t);
    if (strings) {
        if (CMatTable* keyed = MmdKeyed(strings)) {
            keyed->EnsureRead();
            // Removing entry 0 until none remain empties the table regardless of its order.
            while (keyed->PairCount() > 0)
                keyed->RemoveKey(keyed->At(0)->key);
        }
        MmdDeleteTable(strings);
    }
    set->Clear();
    set->SetModified();
    MMDTABLE fresh = MmdCreateTable(nullptr, u"StringTable", MK_STRING, 1);
    if (!fresh)
        return;
    MmdSetString(name, fresh, MmdCreateHandle(u"HERSTELLERNAME"), 0, 0);
    MmdSetString(logo, fresh, MmdCreateHandle(u"HERSTELLERLOGO"), 0, 0);
}

// Writes LASTUPDATE_DATUM as day, month and four-digit year, zero-padded without separators,
// creating StringTable when it is missing.
void CMatScriptRun::StampDate()
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set)
        return;
    MMDTABLE strings = set->FindTopTable(CString(u"StringTable"));
    if (!strings)
        strings = MmdCreateTable(nullptr, u"StringTable", MK_STRING, 1);
    if (!strings)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX, reentrant form of localtime.
    localtime_r(&now, &tm);
    CString date;
    date.Format(u"%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    MmdSetString(date, strings, FindOrCreate(CString(u"LASTUPDATE_DATUM")), 0, 0);
}

// After a file dialog, where cancelling returns at once, selects the given data set and runs the
// chosen script with a fresh runner. The current set is then marked modified and macros are
// cleared once more.
void MmdImportTextFile(MMDHANDLE dataSet)
{
    CMatDatenSatz* current = MmdCurrentSet();
    if (current && !current->CheckWriteProtect(false)) {
        MatMessage(MatTr(u"Aktueller Datensatz ist Schreibgeschützt"));
        return;
    }
    const CString path = CPromptService::Instance().FileDialog(
        true, CString(), CString(), MatTr(u"ASCII Orvandel Datei (*.txt)|*.txt|Alle Dateien (*.*)|*.*||"));
    if (path.IsEmpty())
        return;
    MMDHANDLE selected = 0;
    MmdSelectDataSet(selected, dataSet);
    CMatScriptRun run;
    run.RunFile(path);
    if (CMatDatenSatz* set = MmdCurrentSet())
        set->SetModified();
    CNumString::deleteContents();
}

// Makes the import reachable by number for callers that bind functions that way.
MMD_REGISTER_ORDINAL(66, MmdImportTextFile);
