// Price factors, wage units and the token text of a position's calculation field.
#include "exchange/calc/Kalk.h"

#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/KalkState.h"

CzanFeeData::CzanFeeData() : m_lID(-1), m_dEK(0.0), m_dVK(0.0), m_nFlag(0) {}

double CzanKalk::rebateToMulti(double rebate)
{
    return (100.0 - rebate) / 100.0;
}

double CzanKalk::multiToRebate(double factor)
{
    return factor == 0.0 ? 0.0 : 100.0 - 100.0 * factor;
}

double CzanKalk::additionalToMulti(double additional)
{
    return (additional + 100.0) / 100.0;
}

double CzanKalk::multiToAdditional(double factor)
{
    return factor == 0.0 ? 0.0 : 100.0 * factor - 100.0;
}

double CzanKalk::toInternLohnEinheiten(double time)
{
    return time * kalk::GetState().dWageUnitFactor;
}

double CzanKalk::toExternLohnEinheiten(double minutes)
{
    // The factor is never 0: ReInit refuses a wage unit that would make it so.
    return minutes / kalk::GetState().dWageUnitFactor;
}

CString CzanKalk::getWageUnitName()
{
    return kalk::GetState().strWageUnitName;
}

double CzanKalk::getWageUnitFactor()
{
    return kalk::GetState().dWageUnitFactor;
}

CString CzanKalk::getTokenPart(const CString& field, const CString& token)
{
    if (token.IsEmpty())
        return CString();
    const int pos = field.Find(token);
    if (pos < 0)
        return CString();
    CString part = field.Mid(pos);
    // Parts end at a line break or a blank; a lone CR or LF (a field typed on another system) ends one too.
    const int end = part.FindOneOf(u" \r\n\t");
    if (end >= 0)
        part = part.Left(end);
    return part;
}

CString CzanKalk::setTokenInCalcField(const CString& field, const CString& token, const CString& value)
{
    CString result = field;
    const CString part = getTokenPart(result, token);
    if (part.IsEmpty()) {
        result += u" ";
        result += token + value;
    } else {
        const int pos = result.Find(part);
        result.Replace(part, CString());
        result.Insert(pos, token + value);
    }
    result.Trim();
    return result;
}

CString CzanKalk::formatTokenNumber(double value)
{
    // One decimal is the usual form; a value that one decimal would change (7.25 minutes, 0.75 hours)
    // keeps as many as it takes to read back the same number when a frozen calculation re-reads it.
    for (int decimals = 1; decimals <= 17; ++decimals) {
        CString text = FormatNumber(value, decimals);
        if (ParseNumber(text) == value)
            return text;
    }
    return FormatNumber(value, 17);
}

CzanKalkRun::CzanKalkRun()
{
    kalk::State& st = kalk::GetState();
    if (st.nRunDepth++ == 0)
        st.bMarginMessageShown = false;
}

CzanKalkRun::~CzanKalkRun()
{
    --kalk::GetState().nRunDepth;
}
