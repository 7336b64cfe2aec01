// Common ground of the LV data tests.
#include "LvTestEnv.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LvDump.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/Registry.h"

void LvTest::SetUp()
{
    m_strDir = CString::FromUtf8(testsupport::MakeTempDir("lv"));
    LvPlainShell().SetProgramFolder(m_strDir + u"/program");
    // Settings of every edition start empty.
    for (const char16_t* edition : {u"ZanvikKestrane14", u"TormakViaLV", u"QuarnelVorev"}) {
        LvPlainShell().SetEdition(edition);
        CRegistry::DeleteTree(HKEY_CURRENT_USER, LvShell().GetRegistryKey());
    }
    LvPlainShell().SetEdition(u"ZanvikKestrane14");
    m_prompts = std::make_unique<CPromptScript>();
}

void LvTest::TearDown()
{
    m_prompts.reset();
    LvPlainShell().SetEdition(u"ZanvikKestrane14");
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
    for (const CString& text : m_prompts->Texts())
        all += (all.empty() ? "" : "|") + text.ToUtf8();
    return all;
}

namespace {

template <class F>
CString WithDatabase(const CString& path, F f)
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

}  // namespace

CString LvTest::DumpSchema(const CString& path)
{
    return WithDatabase(path, [](CDaoDatabase& db) { return LvDumpSchema(db); });
}

CString LvTest::DumpAll(const CString& path)
{
    return WithDatabase(path, [](CDaoDatabase& db) { return LvDumpSchema(db) + LvDumpRows(db); });
}

CString LvTest::ReadText(const CString& path, const CString& field, const CString& table, const CString& where)
{
    return WithDatabase(path, [&](CDaoDatabase& db) {
        CString sql = u"SELECT " + field + u" FROM " + table;
        if (!where.IsEmpty())
            sql += u" WHERE " + where;
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, sql, dbForwardOnly);
        CString value = rs.IsEOF() ? CString(u"<no row>") : LvVarText(rs.GetFieldValue(0));
        if (!rs.IsEOF() && LvVarIsNull(rs.GetFieldValue(0)))
            value = u"<null>";
        rs.Close();
        return value;
    });
}

void ExpectGolden(const char* name, const CString& actual)
{
    // Beside this source file, wherever the tests run from.
    std::string here = __FILE__;
    here = here.substr(0, here.find_last_of('/') + 1);
    const std::string file = here + "fixtures/" + name;
    if (std::getenv("TENVARO_REGENERATE_GOLDEN")) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << actual.ToUtf8();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "golden file missing: " << file << " (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, actual.ToUtf8()) << "golden file " << file
                                         << " differs (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
}
