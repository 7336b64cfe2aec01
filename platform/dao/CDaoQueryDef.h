// CDaoQueryDef: a temporary query definition with parameters. Its SQL may start with a PARAMETERS clause
// ("PARAMETERS pQty IEEEDouble, pText Text(255); UPDATE ..."); each parameter's value is bound to the
// statement when it runs, so values never become part of the SQL text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx/CObject.h"
#include "afx/COleVariant.h"
#include "dao/CDaoException.h"
#include "dao/DaoDefs.h"

class CDaoDatabase;
struct sqlite3_stmt;

class CDaoQueryDef : public CObject
{
    DECLARE_DYNAMIC(CDaoQueryDef)

public:
    explicit CDaoQueryDef(CDaoDatabase* pDatabase);
    ~CDaoQueryDef() override;
    CDaoQueryDef(const CDaoQueryDef&) = delete;
    CDaoQueryDef& operator=(const CDaoQueryDef&) = delete;

    // Only temporary query definitions are kept (a name is refused with error 3251): they live as long as
    // this object. A PARAMETERS clause that cannot be read is error 3075.
    virtual void Create(LPCTSTR lpszName = nullptr, LPCTSTR lpszSQL = nullptr);
    virtual void Close();
    BOOL IsOpen() const { return m_bOpen; }
    void SetSQL(LPCTSTR lpszSQL);
    CString GetSQL() const { return m_strSQL; }

    short GetParameterCount() const { return static_cast<short>(m_params.size()); }
    // The name and the value of a parameter; an unknown name or index is error 3265. A value is converted
    // to the declared type when it is bound (a text that is no number for a number parameter is 3421).
    CString GetParamName(int nIndex) const;
    void SetParamValue(LPCTSTR lpszName, const COleVariant& varValue);
    void SetParamValue(int nIndex, const COleVariant& varValue);
    COleVariant GetParamValue(LPCTSTR lpszName) const;
    COleVariant GetParamValue(int nIndex) const;

    // Runs an action query (a SELECT is error 3065). A parameter without a value is error 3061.
    virtual void Execute(int nOptions = dbFailOnError);
    long GetRecordsAffected() const { return m_lRecordsAffected; }

    CDaoDatabase* m_pDatabase = nullptr;

    // Inside of the layer (CDaoRecordset::Open on a query definition): the Jet text to translate, a rewrite
    // of the translated SQL that puts the placeholders in, and a binder of the values as they are now.
    struct Bound
    {
        std::string jetSql;
        std::function<std::string(const std::string&)> rewrite;
        std::function<void(sqlite3_stmt*)> bind;
    };
    Bound Prepare() const;

    // What reading a text gives (its parameters and the statement with their tokens), kept per thread by the text,
    // with what Execute made of it on a connection last.
    struct ParsedText
    {
        std::vector<std::pair<CString, int>> params;
        std::string body;
        struct Run
        {
            std::uint64_t connection = 0;   // the connection's serial
            std::uint64_t translations = 0; // its translation epoch then
            std::string sql;                // with the placeholders
            std::vector<int> places;        // of the values in the prepared statement
        } run;
    };

private:
    struct Param
    {
        CString name;
        int type = 0; // DAO field type; 0 when declared as Value (bound as given)
        COleVariant value;
        bool set = false;
    };
    int ParamIndex(LPCTSTR lpszName) const;
    void Parse();
    void CheckReady() const;

    bool m_bOpen = false;
    CString m_strSQL;
    std::string m_body; // the statement with each parameter reference replaced by its token
    std::vector<Param> m_params;
    long m_lRecordsAffected = 0;
    // What Execute made of the text last: the translated text it came from, the text with the placeholders,
    // the placeholders' places in the prepared statement.
    struct RunText
    {
        std::string translated;
        std::string sql;
        std::vector<int> places;
    };
    RunText m_run;
    std::shared_ptr<ParsedText> m_text; // as kept for the text; null when it could not be read
};
