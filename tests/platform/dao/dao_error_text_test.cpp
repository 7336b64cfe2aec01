// The DAO layer's error texts are what users read: a German sentence for every error number the layer raises (the
// number stays Jet's), with the object it concerns put in, and no English of the engine. The SQL translator's
// refusals likewise.
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "dao/AfxDao.h"
#include "dao/DaoCore.h"

namespace {

// Returns true at the first listed fragment found in the text and stores it in word for the
// failure message; the spaces around " the ", " is " and " not " limit those to separate words,
// and the search is case-sensitive.
bool DaoTextLooksEnglish(const std::string& text, std::string& word)
{
    for (const char* english : {" the ", "The ", " is ", " not ", "cannot", "Could", "Invalid", "expected", "error",
                                "isn't", "Unrecognized", "supported", "field", "Reserved"}) {
        if (text.find(english) != std::string::npos) {
            word = english;
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DaoErrorTextTest, EveryErrorNumberOfTheLayerHasAGermanSentenceWithItsObject)
{
    using namespace dao_detail;
    for (const long code : {3001L, 3010L, 3011L, 3020L, 3021L, 3022L, 3024L, 3026L, 3027L, 3034L, 3043L, 3044L, 3045L,
                            3051L, 3061L, 3065L, 3070L, 3075L, 3078L, 3079L, 3085L, 3159L, 3163L, 3164L, 3167L, 3191L,
                            3204L, 3218L, 3219L, 3251L, 3264L, 3265L, 3280L, 3283L, 3284L, 3314L, 3315L, 3343L, 3349L,
                            3420L, 3421L, 9999L}) {
        SCOPED_TRACE(code);
        // Every number gets the same path as its object, so the "%s" check below fails if a
        // placeholder was left in the text instead of the path.
        const std::string text = ErrorText(code, "/daten/Projekt.zlv").ToUtf8();
        std::string word;
        EXPECT_FALSE(DaoTextLooksEnglish(text, word)) << word << ": " << text;
        EXPECT_NE(text.find_first_of("."), std::string::npos) << "a sentence: " << text;
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;
    }
    // The cause, with the file: the ones a user meets first.
    EXPECT_EQ(ErrorText(kErrUnrecognizedFormat, "/daten/x.zlv").ToUtf8(),
              "Die Datei '/daten/x.zlv' ist keine Datenbank dieses Programms oder ist beschädigt.");
    EXPECT_EQ(ErrorText(kErrInvalidPath, "/weg/x.klk").ToUtf8(),
              "Die Datei '/weg/x.klk' kann dort nicht angelegt oder geöffnet werden: Ihr Ordner existiert nicht oder "
              "ist nicht zugänglich.");
    EXPECT_EQ(ErrorText(kErrFileNotFound, "/weg/x.zlv").ToUtf8(), "Die Datei '/weg/x.zlv' wurde nicht gefunden.");
}

TEST(DaoErrorTextTest, TheTranslatorsRefusalsAreGermanAndKeepTheirNumber)
{
    CDaoDatabase db;
    // A fresh file in its own temporary folder; the table gives the statements real columns, so
    // each refusal comes from the statement's form and not from a missing table.
    db.Create(CString::FromUtf8(testsupport::MakeTempDir("daotexts") + "/t.mdb"), dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE T (N LONG, S TEXT(10))", dbFailOnError);
    for (const char* sql : {"SELECT N Mod 2 FROM T", "--bogus", "SELECT FROM", "UPDATE T SET", "SELECT 'offen FROM T",
                            "SELECT Format(N, '0') FROM T", "SELECT TOP 5 PERCENT N FROM T"}) {
        SCOPED_TRACE(sql);
        long code = 0;
        std::string text;
        try {
            // A prefix test: texts starting with SELECT are opened as a snapshot recordset, all
            // others (for example "--bogus" or "UPDATE T SET") go through Execute with
            // dbFailOnError, so that their refusal is thrown.
            if (std::string(sql).rfind("SELECT", 0) == 0) {
                CDaoRecordset rs(&db);
                rs.Open(dbOpenSnapshot, CString::FromUtf8(sql));
            } else {
                db.Execute(CString::FromUtf8(sql), dbFailOnError);
            }
        } catch (CDaoException* e) {
            // Without error info, or if nothing was thrown, code stays 0 and text empty, so the
            // checks below fail instead of reading through a null pointer.
            code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
            text = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.ToUtf8() : std::string();
            // Caught by pointer, so the exception is released here by its own Delete.
            e->Delete();
        }
        // A refusal counts with either number, 3075 or 3085.
        EXPECT_TRUE(code == 3075 || code == 3085) << code << ": " << text;
        std::string word;
        EXPECT_FALSE(DaoTextLooksEnglish(text, word)) << word << ": " << text;
        EXPECT_FALSE(text.empty());
    }
    db.Close();
}
