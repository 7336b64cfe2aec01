// The item calculation: the process-wide calculation database "kalkulation.klk" with its fee types, other-cost
// types, article purchase data and base values, the pricing of LV positions, and the factor conversions.
#pragma once

#include "exchange/model/TravexAfx.h"

class CDaoWorkspace;
class CDaoDatabase;
class CDaoRecordset;
class CItemExchange;

// One fee type (labour rate) or other-cost type of the calculation database.
class CzanFeeData
{
public:
    CzanFeeData();

    long m_lID; // FT_ID or OT_ID; -1 for a new one
    CString m_strShortName;
    CString m_strLongName;
    double m_dEK; // cost rate
    double m_dVK; // selling rate
    int m_nFlag;  // 0 when read; for the caller's own use
};

using CzanFeeDataArray = CArrayEx<CzanFeeData>;

// All state lives in the process: one workspace "zanKalk", one open database and four open recordsets.
//
//   closed --Initialize--> open (recordsets open, base data complete) --Close--> closed
//
// Operations that need the database do nothing and return false (or an empty text) while it is closed.
// Setup mode is the only transaction on the workspace: everything edited between startSetupMode and
// commitSetupMode / cancelSetupMode belongs to it.
class CzanKalk
{
public:
    CzanKalk() = delete;

    // --- database ---------------------------------------------------------------------------------------
    // Locates (and, in an existing folder, creates) "kalkulation.klk" and opens it; true when open. Where the
    // settings name no folder, the user's own data below TENVARO_HOME is opened, started from the installation's.
    static bool Initialize(bool flag);
    // Makes a new calculation database with its base values at path, which must not exist (the one an installation
    // ships); the process's own is closed first. False when it could not be made (the user was told why).
    static bool CreateDatabase(const CString& path);
    // Completes missing base values and re-reads the wage unit; opens the database first when closed.
    static void ReInit();
    static void Close();
    static bool IsInitialized();
    static void startSetupMode();
    static void commitSetupMode();
    static void cancelSetupMode();
    // The open recordsets of FeeTypes and OtherTypes (owned here); null when closed.
    static CDaoRecordset* getFeeRec();
    static CDaoRecordset* getOtherRec();
    // Full path of the open calculation database; empty when closed.
    static CString getKalkFilePath();

    // --- pricing ----------------------------------------------------------------------------------------
    // Prices the current row of an open Position recordset.
    //   mode 0: compute and write, no text        mode 1: text only from the stored prices, nothing written
    //   mode 3: as 0, inputs from the calculation field    other modes: as 0 and the text too
    // currency is written before every amount of the text. False when the database is closed or a
    // database error occurred.
    static bool calcItem(int mode, CDaoRecordset* pRS, bool calculate, CString& text, CString currency);

    // --- factors ----------------------------------------------------------------------------------------
    // A rebate r % is the price factor (100 - r) / 100, a surcharge a % the factor (a + 100) / 100; a factor
    // of 0 stands for "none" and converts back to 0 %.
    static double rebateToMulti(double rebate);
    static double multiToRebate(double factor);
    static double additionalToMulti(double additional);
    static double multiToAdditional(double factor);
    // Wage times: internal minutes <-> the user's wage unit (factor FEE_TZ * 60 / FEE_TN).
    static double toInternLohnEinheiten(double time);
    static double toExternLohnEinheiten(double minutes);
    // Name of the user's wage unit (FEE_DIM) and minutes per unit.
    static CString getWageUnitName();
    static double getWageUnitFactor();

    // --- base data, fee and other-cost types ------------------------------------------------------------
    static CString getBaseData(const CString& key);
    static bool setBaseData(const CString& key, const CString& value);
    // A base value that is a price factor (ADD_MAT, ADD_FEE): its number, with 0, an empty or an
    // unreadable value counted as 1 (no surcharge).
    static double getBaseFactor(const CString& key);
    static bool getFeeData(CzanFeeDataArray& data);
    static bool getOtherData(CzanFeeDataArray& data);

    // --- article purchase data --------------------------------------------------------------------------
    // The item's purchase price is its Material member, its purchase factor EkRebate, its list price ListEP.
    static bool getItemData(CItemExchange& item);
    static bool setItemData(CItemExchange& item, const CString& field, const COleVariant& value);
    static bool setItemRebate(CItemExchange& item, double factor);
    static bool setItemEK(CItemExchange& item, double price);
    static bool setItemListEP(CItemExchange& item, double price);
    static bool removeRebateGroup(const CString& producer, long groupId);
    static bool updateRebateGroup(const CString& producer, long groupId, double factor);
    // Sets both surcharge factors of every calculated position of an LV database.
    static bool resetAdditionals(CDaoDatabase* pLvDatabase, double materialFactor, double feeFactor);

    // --- calculation field ------------------------------------------------------------------------------
    // The field with the token set to the value: replaced where it stands (other copies removed), or
    // appended after a blank; trimmed.
    static CString setTokenInCalcField(const CString& field, const CString& token, const CString& value);
    // The token's part of the field: from its first occurrence up to the next line break or blank; empty
    // when the token does not occur.
    static CString getTokenPart(const CString& field, const CString& token);
    // Numbers of the "L:" and "S:" tokens: German style with at least one decimal and as many more as the
    // value needs to read back unchanged.
    static CString formatTokenNumber(double value);
};

// A recalculation run over many positions: while one lives, the margin error that calcItem would show for
// every position is shown once. Runs nest; the outermost one starts afresh.
class CzanKalkRun
{
public:
    CzanKalkRun();
    ~CzanKalkRun();
    CzanKalkRun(const CzanKalkRun&) = delete;
    CzanKalkRun& operator=(const CzanKalkRun&) = delete;
};
