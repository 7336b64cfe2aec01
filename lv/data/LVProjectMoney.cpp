// Project-wide money operations of the LV manager: the sums per DIN 276 cost group and the change of currency.
#include "lv/data/LVPersistanceManager.h"

#include <cmath>

#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// A cost-group key as a LIKE pattern: every 0 stands for any run of characters, so 300 takes every group of 3.
// Only digits can come from a key; anything else is left out so that a key cannot change the statement.
CString CostGroupPattern(const CString& key)
{
    CString pattern;
    for (int i = 0; i < key.GetLength(); ++i) {
        const char16_t c = key[i];
        if (c == u'0')
            pattern += u'*';
        else if (c >= u'1' && c <= u'9')
            pattern += c;
    }
    return pattern;
}

// The list price in a calculation field's "MR:" part times the factor; the rebate after the "/" stays.
CString ScaleCalcFieldListPrice(const CString& field, double factor)
{
    const CString part = CzanKalk::getTokenPart(field, u"MR:");
    if (part.IsEmpty())
        return field;
    CString rest = part.Mid(3);
    const int slash = rest.Find(u'/');
    const CString price = slash < 0 ? rest : rest.Left(slash);
    const CString tail = slash < 0 ? CString() : rest.Mid(slash);
    // Enough decimals that a conversion there and back gives the price it started from.
    CString scaled = FormatNumber(ParseNumber(price) * factor, 10);
    if (scaled.Find(u',') >= 0) {
        scaled.TrimRight(u'0');
        scaled.TrimRight(u',');
    }
    return CzanKalk::setTokenInCalcField(field, u"MR:", scaled + tail);
}

} // namespace

int CLVPersistanceManager::CalcDin276Costs(CDin276::C276Data& data, int tenderer)
{
    int withVat = 0;
    ReadSettingsInt(u"DIN276incl", withVat, u"0");
    data.m_nFlag = withVat;
    long tendererId = tenderer ? GetCurrentTendererID() : 0;
    data.m_arSums.SetSize(data.m_arNumbers.GetSize());
    LvReported(LV_SRC_PM, __LINE__, [&] {
        for (INT_PTR i = 0; i < data.m_arNumbers.GetSize(); ++i) {
            const CString pattern = CostGroupPattern(data.m_arNumbers[i]);
            double sum = 0.0;
            if (!pattern.IsEmpty()) {
                CString condition;
                if (tenderer) {
                    condition.Format(u"POS_CostType like '%s' AND OF_TD_ID = %ld", pattern, tendererId);
                    sum = LvVarDouble(DaoSum(m_pDatabase, u"OF_GP",
                                             u"Position INNER JOIN Offer ON Position.POS_ID = Offer.OF_POS_ID",
                                             condition));
                } else {
                    condition.Format(u"POS_CostType like '%s'", pattern);
                    sum = LvVarDouble(DaoSum(m_pDatabase, u"POS_GP", u"Position", condition));
                }
            }
            if (withVat)
                sum += RoundMoney(m_dProjectVAT * sum);
            data.m_arSums[i] = sum;
        }
    });
    data.CalcFullSum();
    return 1;
}

int CLVPersistanceManager::ChangeCurrency(const CString& code, int convert)
{
    if (m_pDatabase == nullptr)
        return 0;
    double factor = 1.0;
    if (convert) {
        int from = -1, to = -1;
        for (INT_PTR i = 0; i < m_astrCurrencies.GetSize(); ++i) {
            if (m_astrCurrencies[i] == m_strCurrency)
                from = static_cast<int>(i);
            if (m_astrCurrencies[i] == code)
                to = static_cast<int>(i);
        }
        const double rateFrom = from >= 0 && from < m_adRates.GetSize() ? m_adRates[from] : 0.0;
        const double rateTo = to >= 0 && to < m_adRates.GetSize() ? m_adRates[to] : 0.0;
        // Multiplying by a factor of 0 (or by one made from a missing rate) would wipe out every price.
        if (!(rateFrom > 0.0) || !(rateTo > 0.0) || !std::isfinite(rateTo / rateFrom)) {
            CString text;
            text.Format(LvTranslate(u"Das LV kann nicht von '%s' nach '%s' umgerechnet werden: für eine der "
                                    u"Währungen ist kein Kurs eingetragen.\nDas LV bleibt unverändert."),
                        m_strCurrency, code);
            PromptMessageBox(text, MB_OK | MB_ICONERROR);
            return 0;
        }
        factor = rateTo / rateFrom;
    }

    BeginTrans();
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        // The label is the user's text: written through the recordset, never into the statement.
        CDaoRecordset project(m_pDatabase);
        project.Open(dbOpenDynaset, u"SELECT PRJ_Currency FROM Project", 0);
        if (!project.IsEOF()) {
            project.Edit();
            project.SetFieldValue(u"PRJ_Currency", COleVariant(code.Left(5)));
            project.Update();
        }
        project.Close();
        if (!convert)
            return 1;
        const CString f = LvSqlNumber(factor);
        const auto scale = [&](const char16_t* table, std::initializer_list<const char16_t*> columns) {
            CString sql = CString(u"UPDATE ") + table + u" SET ";
            bool first = true;
            for (const char16_t* column : columns) {
                if (!first)
                    sql += u", ";
                first = false;
                sql += CString(column) + u" = " + column + u" * " + f;
            }
            ExecuteSql(sql);
        };
        scale(u"Position", {u"POS_Fee", u"POS_Material", u"POS_EP", u"POS_GP", u"POS_ListEP", u"POS_Other"});
        scale(u"Offer", {u"OF_Fee", u"OF_Material", u"OF_EP", u"OF_GP"});
        scale(u"Structure", {u"ST_Net", u"ST_Gross"});
        scale(u"TendererStructure", {u"TS_Net", u"TS_Gross"});
        scale(u"Project", {u"PRJ_Net", u"PRJ_Gross"});
        scale(u"Tenderer", {u"TD_Net", u"TD_Gross", u"TD_PlusLess", u"TD_NetPlusLess", u"TD_GrossPlusLess"});
        scale(u"Rebate", {u"RB_EP", u"RB_GP"});
        // Frozen positions take their list price back from the calculation field: it moves with the columns.
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, u"SELECT POS_ID, POS_CalcField FROM Position WHERE POS_CalcField like '*MR:*'", 0);
        while (!rs.IsEOF()) {
            const CString field = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
            const CString scaled = ScaleCalcFieldListPrice(field, factor);
            if (scaled != field) {
                rs.Edit();
                rs.SetFieldValue(u"POS_CalcField", COleVariant(scaled));
                rs.Update();
            }
            rs.MoveNext();
        }
        rs.Close();
        return 1;
    });
    if (!done) {
        RollbackTrans();
        return 0;
    }
    if (!CommitTrans())
        return 0;
    m_strCurrency = code.Left(5);
    SetModified(1);
    return 1;
}
