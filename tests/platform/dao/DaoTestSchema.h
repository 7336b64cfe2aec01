// Test schemas built through CDaoTableDef: the LV file (all tables, new-file form with the 3.00
// columns) and the item calculation database, plus small helpers for the DAO tests.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "dao/AfxDao.h"

namespace daotest {

// Creates the LV tables in db in the order a new LV file gets them.
void CreateLvSchema(CDaoDatabase& db);
// Creates the tables of the calculation database.
void CreateKalkSchema(CDaoDatabase& db);

// A new database file in a fresh folder below the test home.
std::string NewDbPath(const std::string& name = "test.db");

// The locks this process holds on a file, from the system's list (-1 when the file is not there).
int LocksOfThisProcessOn(const std::string& file);

// The DAO error number of a call, 0 when it throws nothing. Other exceptions fail the test.
template <class F>
long DaoError(F&& f)
{
    try {
        f();
    } catch (CDaoException* e) {
        const long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
        e->Delete();
        return code;
    }
    return 0;
}

// Text of a DAO error thrown by f ("" when none).
template <class F>
CString DaoErrorText(F&& f)
{
    try {
        f();
    } catch (CDaoException* e) {
        char16_t buf[512];
        e->GetErrorMessage(buf, 512);
        e->Delete();
        return CString(buf);
    }
    return CString();
}

// Runs f; a CDaoException becomes a std::runtime_error with its number and text, which the test
// framework shows.
template <class F>
void Checked(F&& f)
{
    try {
        f();
    } catch (CDaoException* e) {
        char16_t buf[512];
        e->GetErrorMessage(buf, 512);
        const long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
        e->Delete();
        throw std::runtime_error("DAO error " + std::to_string(code) + ": " + CString(buf).ToUtf8());
    }
}

// Runs a query and returns its first column of the first row as text ("<null>", "<none>").
CString Scalar(CDaoDatabase& db, const CString& sql);

}  // namespace daotest
