// Common ground of the LV data tests.
#include "LvTestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LvDump.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/Registry.h"

// Every test gets a fresh temporary folder holding its program folder. Any earlier settings of the
// three editions are wiped, and the test starts on the first edition with a new prompt script.
void LvTest::SetUp()
{
    m_strDir = CString::FromUtf8(testsupport::MakeTempDir("lv"));
    // The item calculation makes its database in this folder when it is there.
    std::filesystem::create_directories(testsupport::TestHome() + "/Kalkulation");
    LvPlainShell().SetProgramFolder(m_strDir + u"/program");
    // Settings of every edition start empty.
    for (const char16_t* edition : {u"ZanvikKestrane14", u"TormakViaLV", u"QuarnelVorev"}) {
        LvPlainShell().SetEdition(edition);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, LvShell().GetRegistryKey());
    }
    // TearDown selects this edition again, so an edition switched by one test does not carry over
    // into the next.
    LvPlainShell().SetEdition(u"ZanvikKestrane14");
    m_prompts = std::make_unique<CPromptScript>();
}

void LvTest::TearDown()
{
    m_prompts.reset();
    LvPlainShell().SetEdition(u"ZanvikKestrane14");
}

LvRecordingShell::LvRecordingShell()
{
    // The folder and edition are copied from the plain services before this object takes their
    // place, so the data layer sees the same settings.
    SetProgramFolder(LvPlainShell().GetProgramFolder());
    SetEdition(LvPlainShell().GetEdition().EditionName);
    m_previous = SetLvShell(this);
}

LvRecordingShell::~LvRecordingShell()
{
    // Each instance restores the services it replaced, so instances that overlap must be destroyed
    // in reverse order of creation.
    SetLvShell(m_previous);
}

CString LvTest::PathOf(const char* name) const
{
    return m_strDir + u"/" + CString::FromUtf8(name);
}

void LvTest::SetEdition(const char16_t* name)
{
    ASSERT_TRUE(LvPlainShell().SetEdition(name));
}

std::string LvTest::Messages() const
{
    std::string all;
    // Texts are joined with no leading separator: "A" and "B" give "A|B", and no texts give "".
    for (const CString& text : m_prompts->Texts())
        all += (all.empty() ? "" : "|") + text.ToUtf8();
    return all;
}

namespace {

// Opens the file in a workspace of its own, not exclusive and read-only (the second and third
// arguments), and closes the database before its workspace.
template <class F> CString WithDatabase(const CString& path, F f)
{
    CDaoWorkspace ws;
    ws.Create(u"lvtestread", u"", u"");
    CDaoDatabase db(&ws);
    db.Open(path, FALSE, TRUE);
    CString result = f(db);
    db.Close();
    ws.Close();
    return result;
}

} // namespace

CString LvTest::DumpSchema(const CString& path)
{
    return WithDatabase(path, [](CDaoDatabase& db) { return LvDumpSchema(db); });
}

CString LvTest::DumpAll(const CString& path)
{
    return WithDatabase(path, [](CDaoDatabase& db) { return LvDumpSchema(db) + LvDumpRows(db); });
}

// All statements run in one transaction. With dbFailOnError a failing statement throws, and the
// commit is reached only when every statement has run.
void LvTest::ExecuteOn(const CString& path, std::initializer_list<const char16_t*> statements)
{
    CDaoWorkspace ws;
    ws.Create(u"lvtestwrite", u"", u"");
    CDaoDatabase db(&ws);
    db.Open(path);
    ws.BeginTrans();
    for (const char16_t* sql : statements)
        db.Execute(sql, dbFailOnError);
    ws.CommitTrans();
    db.Close();
    ws.Close();
}

CString LvTest::ReadText(const CString& path, const CString& field, const CString& table, const CString& where)
{
    // The WHERE part is added only when where is non-empty. For example, field "Name", table
    // "Project" and where "ID=1" give "SELECT Name FROM Project WHERE ID=1".
    return WithDatabase(path, [&](CDaoDatabase& db) {
        CString sql = u"SELECT " + field + u" FROM " + table;
        if (!where.IsEmpty())
            sql += u" WHERE " + where;
        return LvTestRow(db, sql);
    });
}

CString LvTestText(const tagVARIANT& v)
{
    // VT_EMPTY and VT_NULL both read "<null>", and any non-zero VT_BOOL reads "True". Types not
    // listed fall through to AfxVariantToText.
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return u"<null>";
    case VT_BOOL:
        return v.boolVal ? u"True" : u"False";
    case VT_I2:
        return CString::Formatted(u"%d", static_cast<int>(v.iVal));
    case VT_I4:
        return CString::Formatted(u"%ld", static_cast<long>(v.lVal));
    case VT_UI1:
        return CString::Formatted(u"%u", static_cast<unsigned>(v.bVal));
    case VT_R4:
        // The float is widened before formatting, so its binary rounding can show: 0.1f gives
        // "0.1000000015", and 12.5 gives "12.5".
        return CString::Formatted(u"%.10g", static_cast<double>(v.fltVal));
    case VT_R8:
        return CString::Formatted(u"%.10g", v.dblVal);
    case VT_BSTR:
        return COleVariant(v).GetString();
    default:
        return AfxVariantToText(v);
    }
}

CString LvTestRow(CDaoDatabase& db, const CString& sql)
{
    try {
        CDaoRecordset rs(&db);
        // Only the first row is read, so a forward-only snapshot is enough.
        rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
        CString row;
        // An empty result is told apart from a row whose fields are null.
        if (rs.IsEOF()) {
            row = u"<no row>";
        } else {
            const short n = rs.GetFieldCount();
            for (short i = 0; i < n; ++i) {
                if (i)
                    row += u"|";
                row += LvTestText(rs.GetFieldValue(static_cast<int>(i)));
            }
        }
        rs.Close();
        return row;
    } catch (CException* e) {
        const CString text = e->GetErrorText();
        e->Delete();
        ADD_FAILURE() << sql.ToUtf8() << ": " << text.ToUtf8();
        return CString(u"<error>");
    }
}

CString LvTestColumn(CDaoDatabase& db, const CString& sql)
{
    CDaoRecordset rs(&db);
    // Unlike LvTestRow, errors are not caught here, and an empty result gives an empty string.
    rs.Open(dbOpenSnapshot, sql, 0);
    CString all;
    for (; !rs.IsEOF(); rs.MoveNext())
        all += (all.IsEmpty() ? u"" : u",") + LvTestText(rs.GetFieldValue(0));
    rs.Close();
    return all;
}

std::string LvReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the range is empty and the result
    // is "".
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int LvRunProgram(const std::string& commandLine, std::string& out)
{
    out.clear();
    // The command runs through the shell, and its standard error is redirected away.
    FILE* pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // A process ended by a signal also yields -1, the same as a popen that failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectGolden(const char* name, const CString& actual)
{
    // Checked in beside these tests, wherever they run from (the compiler's file name may be relative).
    const std::string file = testsupport::SourceDir() + "/tests/lv/data/fixtures/" + name;
    // With the variable set, the golden file is overwritten with the actual text and nothing is
    // compared.
    if (std::getenv("TENVARO_REGENERATE_GOLDEN")) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << actual.ToUtf8();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // ASSERT_TRUE leaves the function here, so the comparison below never runs on a missing file.
    ASSERT_TRUE(in) << "golden file missing: " << file << " (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, actual.ToUtf8()) << "golden file " << file
                                         << " differs (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
}
