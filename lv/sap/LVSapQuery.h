// CLVSapQuery: the SAP connection of an LV document: login and logout, the connection's log, and the queries of
// prices and rebate levels (Z_SD_ZANVIK_PREISINFO) and of the customer master's addresses
// (Z_SD_ZANVIK_ADRESSINFO), written into the document's LV.
//
// The logged-in flag and the logon values are the process's; the connection handle is the document's. The login
// dialog is the program's (SetLoginPrompt); without one, nobody can log in. Passwords stay in memory only.
#pragma once

#include <functional>

#include "afx/CArray.h"
#include "afx/CString.h"
#include "lv/data/LvServices.h"
#include "rfc/RfcLibrary.h"

class CLVPersistanceManager;

// The values of the login dialog.
struct CSapLogonValues
{
    CString strLogonId;
    CString strUser;
    CString strPassword;
    CString strLanguage;
};

class CLVSapQuery : public ILvSapConnection
{
public:
    CLVSapQuery();
    ~CLVSapQuery() override;
    CLVSapQuery(const CLVSapQuery&) = delete;
    CLVSapQuery& operator=(const CLVSapQuery&) = delete;

    void Attach(CLVPersistanceManager* pm) override { m_pPM = pm; }
    bool IsConnected() const override { return IsLoggedIn() != 0; }
    int EnsureLogin() override;
    void Logout() override;
    int Connect();
    static int IsLoggedIn();
    void SetCustomer(const CString& customer, const CString& priceDate);

    CString& GetLog() { return m_strLog; }

    // Prices and rebate levels of one position into the level string (the conditions dialog); 1 when they were
    // (re)built or a general error was logged.
    int QueryPrice(long positionId, CString& levels);
    // Prices every position with a producer and an item number; 1 when all were processed, 0 when the run
    // stopped (what was written before stays written, and its parents are summed). The step, where given, hears
    // before each position how many of how many are done.
    int SyncPriceData(const std::function<void(int done, int total)>& step = {});
    // Refreshes one project address ("PL", "BH", "AT", "AN", "FH") from the customer master.
    int QueryAddress(const CString& key);
    void SyncAddressData();
    // The addresses the last SyncAddressData refreshed.
    int GetRefreshedAddressCount() const { return m_nAddressesRefreshed; }
    // Why the last SyncPriceData did not do all its work, in a German sentence; empty when it did.
    const CString& GetLastCause() const { return m_strLastCause; }

    // The login dialog: fills the values and answers IDOK or IDCANCEL. It is shown again after a failed connect.
    using LoginPrompt = std::function<int(CSapLogonValues& values)>;
    static void SetLoginPrompt(LoginPrompt prompt);
    // The article key of an item number: the manufacturer prefix (setting "SAPHerstellerPraefix", 7 digits), "0"
    // characters, the item number, cut to 13 characters.
    static CString ArticleKey(const CString& itemNo);
    static CString ManufacturerPrefix();

private:
    // One call of the price module for the current row of a position recordset.
    int CallPrice(const CString& itemNo, double quantity, CString& articleKey, CString& rebateGroup,
                  CString& conditions, CString& exception);
    void CloseAll();

    CString m_strLog;
    CString m_strLastCause;
    CString m_strCustomer;
    CString m_strPriceDate;
    RfcHandle m_hRfc = kRfcHandleNull;
    RfcEnv m_env;
    CLVPersistanceManager* m_pPM = nullptr;
    int m_nAddressesRefreshed = 0;
};

// The SAP connection of a persistence manager, or null when it has none of ours.
CLVSapQuery* LvSapQueryOf(CLVPersistanceManager* pm);
// Makes every new LV document's persistence manager own a CLVSapQuery and fills the process's table of the SAP
// rebate kinds. Called once by the program (and tools) at start.
void LvSapInstall();

// Removes the trailing blanks SAP pads character fields with.
void TrimRfcText(char* buffer);
// Fills one parameter entry and clears the next, so the list so far always ends in an entry without a name.
void SetRfcParameter(RfcParameter* entry, const char* name, unsigned type, void* address, unsigned length);
void SetRfcTable(RfcTable* entry, const char* name, unsigned type, unsigned lineLength);

// The customer number ("%.10d" of ADR_CustNo of the address "FH") and the price date (PRJ_DeliveryDate as
// YYYYMMDD) of the LV; false after showing the message (error icon) when either is missing or invalid.
bool LvSapCustomerAndDate(CLVPersistanceManager& pm, CString& customer, CString& priceDate, const CString& message);
// The text the project data view refuses an update with.
CString LvSapProjectRefusal();
// The SAP update of the project data view without its windows: login, customer and date, addresses, prices,
// the document marked modified, PRJ_SAPFlags = 1; the log goes to the SAP output. 1 when all positions were
// processed, 0 when the run stopped (what was written stays), -1 when it did not start (no login, invalid data).
// The progress, where given, hears how far the download is in percent: 0 when it starts (after the login and the
// check), then as the addresses and the positions are done, 100 at its end.
int LvSapUpdateProject(CLVPersistanceManager& pm, const std::function<void(int percent)>& progress = {});
