// The project values and options that the options sheet changes on the open LV.
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"

int CLVPersistanceManager::SetProjectVAT(double vat)
{
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        ExecuteSql(CString::Formatted(u"UPDATE Project SET PRJ_VAT=%f", vat));
        return 1;
    });
    // The member and the modified mark change only after the Project row was written, so a failed
    // write leaves the VAT in memory as it was.
    if (done != 1)
        return 0;
    m_dProjectVAT = vat;
    SetModified(1);
    return 1;
}

void CLVPersistanceManager::SetTextOptions(int wrap, int column, int wrap2, int column2, int quickInput,
                                           int createBackup)
{
    m_nWrapText = wrap;
    m_nWrapColumn = column;
    m_nWrapText2 = wrap2;
    m_nWrapColumn2 = column2;
    m_nQuickInput = quickInput;
    m_nCreateBackup = createBackup;
}

void CLVPersistanceManager::SetProjectDefaults(int structure, double vat, const CString& currency,
                                               const CArray<double>& rates, int renumber, int step)
{
    m_nStructureOption = structure;
    m_dVATOption = vat;
    // Empty currency text keeps the current default currency.
    if (!currency.IsEmpty())
        m_strDefaultCurrency = currency;
    // Only as many rates as both arrays hold are copied. Two given rates into an array of three
    // change the first two; rates beyond the array's size are dropped.
    for (INT_PTR i = 0; i < rates.GetSize() && i < m_adRates.GetSize(); ++i)
        m_adRates[i] = rates[i];
    m_nRenumber = renumber;
    m_nPositionStep = step;
}

void CLVPersistanceManager::SetOfferNumbering(int start, int step, int appendModelNr)
{
    m_nOfferNumber = start;
    m_nOfferNumberStep = step;
    m_nAppendModelNr = appendModelNr;
}
