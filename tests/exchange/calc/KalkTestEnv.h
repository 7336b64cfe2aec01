// Test environment of the item calculation: a calculation folder under a private installation base, the open
// calculation database, a small LV database with the Position columns the calculation reads and writes, and a
// script that answers and records every message box.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "win32/PromptService.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "comm/Utils/ValueUtils.h"

// Texts in test messages.
inline std::string U8(const CString& text)
{
    return text.ToUtf8();
}

// One position row; the defaults are an ordinary calculated position without prices.
struct TestPosition
{
    CString calcType = u"K";
    CString calcField;
    CString action;
    double quantity = 1.0;
    CString itemNo = u"4711";
    CString producer = u"ACME";
    CString unit = u"St";
    CString description = u"Kugelhahn DN 20";
    double listEP = 0.0;
    double ekRebate = 1.0;
    double rebate = 1.0;
    double materialAdditional = 1.0;
    double feeAdditional = 1.0;
    long feeType = 0;
    double time = 0.0;
    long otherType = 0;
    double otherAmount = 0.0;
    double fee = 0.0;
    double material = 0.0;
    double other = 0.0;
    double ep = 0.0;
    double gp = 0.0;
};

// The stored row as numbers and texts, for comparisons.
struct StoredPosition
{
    CString calcField;
    double listEP, ekRebate, time, otherAmount, fee, material, other, ep, gp;
    long feeType, otherType;
};

// Points the installation base at a fresh folder and makes sure no per-user calculation folder is found.
// Returns the calculation folder "<base>/Common Files/Kalkulation" (not created).
std::string PrepareKalkFolder();

class KalkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a fee or other-cost type through the open recordsets, as the settings page does; returns its id.
    long AddFeeType(const CString& shortName, const CString& longName, double ek, double vk);
    long AddOtherType(const CString& shortName, const CString& longName, double ek, double vk);
    // Sets the wage unit and re-reads it.
    void SetWageUnit(const CString& name, const CString& numerator, const CString& denominator);

    // Adds a position to the LV database and returns its POS_ID.
    long AddPosition(const TestPosition& pos);
    // Opens a dynaset on the position (owned by the fixture) for calcItem.
    CDaoRecordset* OpenPosition(long id);
    StoredPosition ReadPosition(long id);
    // Runs calcItem on a position and returns its result.
    bool Calc(long id, int mode, CString* text = nullptr, bool calculate = true);

    std::string m_folder;
    std::unique_ptr<CPromptScript> m_prompts;
    std::unique_ptr<CDaoDatabase> m_lv;
    std::unique_ptr<CDaoRecordset> m_position;
};
