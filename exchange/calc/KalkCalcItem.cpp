// Pricing one LV position: material, labour and other costs with surcharges and margins, the position's
// calculation field and the readable calculation text.
#include "exchange/calc/Kalk.h"

#include "dao/CDaoRecordset.h"
#include "win32/PromptService.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/KalkState.h"
#include "exchange/model/ExchangeUtils.h"

namespace {

// Margin inputs, each -1 when not given: amount and percentage for material, labour, other costs and the whole.
enum MarginInput {
    kMatAmount,
    kMatPercent,
    kFeeAmount,
    kFeePercent,
    kOtherAmount,
    kOtherPercent,
    kAllAmount,
    kAllPercent,
    kMarginInputs
};
const char16_t* const kMarginTokens[kMarginInputs] = {u"MDB:", u"MDB%:", u"LDB:", u"LDB%:",
                                                      u"SDB:", u"SDB%:", u"GDB:", u"GDB%:"};

// The position's columns that the calculation reads.
struct PositionInputs
{
    CString calcType;
    CString calcField;
    CString action;
    CString itemNo;
    CString producer;
    CString unit;
    CString description;
    double quantity = 0.0;
    double listEP = 0.0;
    double ekRebate = 0.0;
    double rebate = 0.0;
    double materialAdditional = 0.0;
    double feeAdditional = 0.0;
    double time = 0.0;
    double otherAmount = 0.0;
    long feeType = 0;
    long otherType = 0;
    double storedFee = 0.0;
    double storedMaterial = 0.0;
    double storedOther = 0.0;
    double storedEP = 0.0;
};

CString T(const char16_t* text)
{
    return TravexTranslate(text);
}

CString Money(double value)
{
    return FormatNumber(value, 2);
}

PositionInputs ReadPosition(CDaoRecordset* pRS)
{
    using kalk::VarToDouble;
    using kalk::VarToLong;
    using kalk::VarToText;
    PositionInputs in;
    in.calcType = VarToText(pRS->GetFieldValue(u"POS_CalcType"));
    in.calcField = VarToText(pRS->GetFieldValue(u"POS_CalcField"));
    in.action = VarToText(pRS->GetFieldValue(u"POS_Action"));
    in.quantity = VarToDouble(pRS->GetFieldValue(u"POS_Quantity"));
    in.itemNo = VarToText(pRS->GetFieldValue(u"POS_ItemNo"));
    in.producer = VarToText(pRS->GetFieldValue(u"POS_Producer"));
    in.unit = VarToText(pRS->GetFieldValue(u"POS_Unit"));
    in.listEP = VarToDouble(pRS->GetFieldValue(u"POS_ListEP"));
    in.ekRebate = VarToDouble(pRS->GetFieldValue(u"POS_EkRebate"));
    in.rebate = VarToDouble(pRS->GetFieldValue(u"POS_Rebate"));
    in.materialAdditional = VarToDouble(pRS->GetFieldValue(u"POS_MaterialAdditional"));
    in.feeAdditional = VarToDouble(pRS->GetFieldValue(u"POS_FeeAdditional"));
    in.feeType = VarToLong(pRS->GetFieldValue(u"POS_FT_FeeType"));
    in.time = VarToDouble(pRS->GetFieldValue(u"POS_Time"));
    in.otherType = VarToLong(pRS->GetFieldValue(u"POS_OT_OtherType"));
    in.otherAmount = VarToDouble(pRS->GetFieldValue(u"POS_OtherAmount"));
    in.description = VarToText(pRS->GetFieldValue(u"POS_Description"));
    in.storedFee = VarToDouble(pRS->GetFieldValue(u"POS_Fee"));
    in.storedMaterial = VarToDouble(pRS->GetFieldValue(u"POS_Material"));
    in.storedOther = VarToDouble(pRS->GetFieldValue(u"POS_Other"));
    in.storedEP = VarToDouble(pRS->GetFieldValue(u"POS_EP"));
    return in;
}

// The values of a token of the field: its part after the first ":" split at "/". False when the token does
// not occur; a token without any value is an invalid argument.
bool TokenValues(const CString& field, const CString& token, CStringArray& values)
{
    values.RemoveAll();
    const CString part = CzanKalk::getTokenPart(field, token);
    if (part.IsEmpty())
        return false;
    const CString rest = part.Mid(part.Find(u':') + 1);
    if (SplitString(rest, u"/", values) == 0) {
        CString text;
        text.Format(T(u"Der Eintrag \"%s\" im Kalkulationsfeld hat keinen Wert."), part);
        AfxThrowInvalidArgException(text);
    }
    return true;
}

// The id of the fee or other-cost type with the short name, -1 when there is none.
long FindRateId(CDaoRecordset* pRates, const CString& prefix, const CString& shortName)
{
    CString criteria;
    criteria.Format(u"%sShortName = '%s'", prefix, SqlEscapeApostrophes(shortName));
    if (!pRates->FindFirst(criteria))
        return -1;
    return kalk::VarToLong(pRates->GetFieldValue(prefix + u"ID"));
}

// An "L:" or "S:" token with two values, or with the single value 0, sets the quantity and the type; a single
// other value leaves both alone. Returns true when it set them.
bool ReadQuantityToken(const CString& field, const CString& token, CDaoRecordset* pRates, const CString& prefix,
                       bool toMinutes, double& quantity, long& type)
{
    CStringArray values;
    if (!TokenValues(field, token, values))
        return false;
    double value = ParseNumber(values[0]);
    if (values.GetSize() < 2 && value != 0.0)
        return false;
    if (toMinutes)
        value = CzanKalk::toInternLohnEinheiten(value);
    quantity = value;
    type = value == 0.0 ? 0 : FindRateId(pRates, prefix, values.GetSize() >= 2 ? values[1] : CString());
    return true;
}

// Inputs from the calculation field of a frozen position (or of every position in mode 3): prices,
// rebate, time, other costs and the margins. Unless only the text is wanted they are written back.
void ReadFrozenInputs(CDaoRecordset* pRS, bool write, PositionInputs& in, double margins[kMarginInputs])
{
    const kalk::State& st = kalk::GetState();
    const CString field = in.calcField;
    if (write)
        pRS->Edit();
    CStringArray values;
    if (TokenValues(field, u"MR:", values)) {
        in.listEP = ParseNumber(values[0]);
        if (write)
            pRS->SetFieldValue(u"POS_ListEP", COleVariant(in.listEP));
        if (values.GetSize() >= 2) {
            in.ekRebate = CzanKalk::rebateToMulti(ParseNumber(values[1]));
            if (write)
                pRS->SetFieldValue(u"POS_EkRebate", COleVariant(in.ekRebate));
        }
    }
    if (ReadQuantityToken(field, u"L:", st.pFeeTypes, u"FT_", true, in.time, in.feeType) && write) {
        pRS->SetFieldValue(u"POS_Time", COleVariant(in.time));
        pRS->SetFieldValue(u"POS_FT_FeeType", COleVariant(in.feeType));
    }
    if (ReadQuantityToken(field, u"S:", st.pOtherTypes, u"OT_", false, in.otherAmount, in.otherType) && write) {
        pRS->SetFieldValue(u"POS_OtherAmount", COleVariant(in.otherAmount));
        pRS->SetFieldValue(u"POS_OT_OtherType", COleVariant(in.otherType));
    }
    for (int i = 0; i < kMarginInputs; ++i) {
        if (TokenValues(field, kMarginTokens[i], values))
            margins[i] = ParseNumber(values[0]);
    }
    if (write)
        pRS->Update();
}

void ShowMarginError()
{
    kalk::State& st = kalk::GetState();
    if (st.nRunDepth > 0) {
        if (st.bMarginMessageShown)
            return;
        st.bMarginMessageShown = true;
    }
    PromptMessageBox(T(u"Der auf den Endpreis bezogene Deckungsbeitrag muss unter 100% liegen."), MB_OK | MB_ICONERROR);
}

// A margin as an amount (above 0) gives cost + amount; else a margin in percent of the selling price
// (above 0, below 100) gives cost / ((100 - p) / 100). The token that took effect goes into the margin part.
double ApplyMargin(double cost, double price, double amount, double percent, int amountToken, CString& marginPart)
{
    if (amount > 0.0) {
        marginPart += kMarginTokens[amountToken] + FormatNumber(amount, 2) + u" ";
        return cost + amount;
    }
    if (percent > 0.0) {
        if (percent >= 100.0) {
            ShowMarginError();
            return price;
        }
        marginPart += kMarginTokens[amountToken + 1] + FormatNumber(percent, 3) + u" ";
        return cost / CzanKalk::rebateToMulti(percent);
    }
    return price;
}

// The margin in percent of the price is computed directly: a price without cost (a margin amount alone) has a
// margin of 100 %, which going through the rebate conversion would show as 0 %.
void AppendMarginLine(CString& text, const CString& currency, double price, double cost)
{
    CString line;
    line.Format(u"\r\n%s: %s %s", T(u"Deckungsbeitrag"), currency, Money(price - cost));
    if (price != 0.0)
        line.AppendFormat(u"\t%% %s", FormatNumber(100.0 * (price - cost) / price, 3));
    text += line;
}

void AppendSurchargeLine(CString& text, const CString& currency, double factor, double price)
{
    CString line;
    line.Format(T(u"Zuschläge: %% %s\tEnd-VK: %s %s"), FormatNumber(CzanKalk::multiToAdditional(factor), 1), currency,
                Money(price));
    text += u"\r\n" + line;
}

} // namespace

bool CzanKalk::calcItem(int mode, CDaoRecordset* pRS, bool calculate, CString& text, CString currency)
{
    kalk::State& st = kalk::GetState();
    const bool textMode = mode != 0;
    if (!st.bOpen) {
        if (textMode)
            text = T(u"- Kalkulationsmodul ist nicht initialisiert. -");
        return false;
    }
    if (!calculate) {
        if (textMode)
            text = T(u"- nicht kalkuliert -");
        return true;
    }

    try {
        PositionInputs in = ReadPosition(pRS);
        double margins[kMarginInputs];
        for (double& m : margins)
            m = -1.0;
        const bool frozen = in.calcType == T(u"@F=Frieren@F");
        if (mode == 3 || frozen)
            ReadFrozenInputs(pRS, mode != 1, in, margins);
        const CString sapPart = getTokenPart(in.calcField, u"SAP:");

        if (textMode) {
            text.Format(T(u"Artikel: %s / %s\t\tMenge: %s %s"), in.producer, in.itemNo, FormatNumber(in.quantity, 2),
                        in.unit);
            text += u"\r\n" + LimitLines(in.description, 2);
        }
        if (in.action == u"X" || in.calcType == T(u"@Blanket@P")) {
            if (textMode)
                text += T(u"\r\n\r\n- nicht kalkuliert -");
            return true;
        }
        if (in.quantity <= 0.0) {
            if (textMode)
                text += T(u"\r\n\r\n- keine Mengenangabe -");
            return true;
        }
        if (textMode && frozen)
            text += T(u"\r\n- Kalkulation eingefroren -");

        // Surcharge factors are 1 when none is set: a 0 or an empty column must not price the part at 0.
        double materialAdditional = in.materialAdditional != 0.0 ? in.materialAdditional : 1.0;
        double feeAdditional = in.feeAdditional != 0.0 ? in.feeAdditional : 1.0;
        double listEP = in.listEP;
        double ekRebate = in.ekRebate;
        double rebate = in.rebate;
        double ek = 0.0;
        // Set when a position without list price took its purchase price from its unit price: that price then
        // stays as its list price (without purchase rebate), so that the next calculation starts from it and
        // not from the unit price this one writes.
        bool baseFromUnitPrice = false;
        if (listEP != 0.0) {
            ek = listEP * ekRebate;
        } else {
            if (rebate == 0.0)
                rebate = 1.0;
            if (ekRebate == 0.0)
                ekRebate = 1.0;
            // Only a unit price that did not come from here is a purchase base: a position priced before (its
            // field has an "MR:" part) holds this calculation's own result in POS_EP, labour, other costs and
            // rebate included, and reading that back would grow the price with every recalculation.
            if (getTokenPart(in.calcField, u"MR:").IsEmpty()) {
                ek = in.storedEP * rebate;
                if (ek != 0.0 && mode != 1) {
                    baseFromUnitPrice = true;
                    listEP = ek;
                    ekRebate = 1.0;
                }
            } else if (in.storedMaterial != 0.0) {
                // Priced before without a list price ("MR:0,00/..."): the stored material price is this
                // calculation's purchase base times the material surcharge. The base is taken back from it once
                // and kept as the list price, so the position keeps its price instead of dropping to 0.
                ek = in.storedMaterial / materialAdditional;
                if (mode != 1) {
                    baseFromUnitPrice = true;
                    listEP = ek;
                    ekRebate = 1.0;
                }
            }
        }
        double material = mode == 1 ? in.storedMaterial : ek * materialAdditional;
        double totalCost = ek;

        CString costPart;
        CString marginPart;
        costPart = u"MR:" + FormatNumber(listEP, 2) + u"/" + FormatNumber(multiToRebate(ekRebate), 2) + u" ";
        if (!sapPart.IsEmpty())
            costPart += sapPart + u" ";

        // Material.
        material = ApplyMargin(ek, material, margins[kMatAmount], margins[kMatPercent], kMatAmount, marginPart);
        if (textMode) {
            CString line;
            text += T(u"\r\n\r\nMaterial:");
            line.Format(T(u"Listenpreis: %s %s\tEK-Rabatt: %% %s\tEK: %s %s"), currency, Money(listEP),
                        Money(multiToRebate(ekRebate)), currency, Money(ek));
            text += u"\r\n" + line;
            AppendSurchargeLine(text, currency, materialAdditional, material);
            AppendMarginLine(text, currency, material, ek);
        }

        // Labour.
        double fee = 0.0;
        if (textMode)
            text += T(u"\r\n\r\nLohn:");
        if (in.feeType != 0 && in.time != 0.0) {
            // Fee rates are per unit of the user's wage unit, the unit the settings show beside them.
            const double units = toExternLohnEinheiten(in.time);
            CString criteria;
            criteria.Format(u"FT_ID = %ld", in.feeType);
            if (st.pFeeTypes->FindFirst(criteria)) {
                const double cost = kalk::VarToDouble(st.pFeeTypes->GetFieldValue(u"FT_EK")) * units;
                const double base = kalk::VarToDouble(st.pFeeTypes->GetFieldValue(u"FT_VK")) * units;
                const CString shortName = kalk::VarToText(st.pFeeTypes->GetFieldValue(u"FT_ShortName"));
                const CString longName = kalk::VarToText(st.pFeeTypes->GetFieldValue(u"FT_LongName"));
                fee = mode == 1 ? in.storedFee : base * feeAdditional;
                totalCost += cost;
                fee = ApplyMargin(cost, fee, margins[kFeeAmount], margins[kFeePercent], kFeeAmount, marginPart);
                // As for material, "End-VK" is the labour price after its margin, the price the margin line
                // below is computed on.
                if (textMode) {
                    CString line;
                    line.Format(T(u"Typ: %s\tEinheiten: %s %s\tEK: %s %s\tVK: %s %s"), longName, st.strWageUnitName,
                                Money(units), currency, Money(cost), currency, Money(base));
                    text += u"\r\n" + line;
                    AppendSurchargeLine(text, currency, feeAdditional, fee);
                    AppendMarginLine(text, currency, fee, cost);
                }
                costPart += u"L:" + formatTokenNumber(units) + u"/" + shortName + u" ";
            } else {
                if (textMode)
                    text += u"\r\n" + T(u"- Lohntyp in Stammdaten nicht gefunden -");
                costPart += u"L:" + formatTokenNumber(units) + u"/?" + u" ";
            }
        } else if (textMode) {
            text += u"\r\n" + T(u"- Kein Lohn eingetragen -");
        }

        // Other costs.
        double other = 0.0;
        if (textMode)
            text += T(u"\r\n\r\nSonstiges:");
        if (in.otherType != 0 && in.otherAmount != 0.0) {
            CString criteria;
            criteria.Format(u"OT_ID = %ld", in.otherType);
            if (st.pOtherTypes->FindFirst(criteria)) {
                const double cost = kalk::VarToDouble(st.pOtherTypes->GetFieldValue(u"OT_EK")) * in.otherAmount;
                const CString shortName = kalk::VarToText(st.pOtherTypes->GetFieldValue(u"OT_ShortName"));
                const CString longName = kalk::VarToText(st.pOtherTypes->GetFieldValue(u"OT_LongName"));
                other = mode == 1 ? in.storedOther
                                  : kalk::VarToDouble(st.pOtherTypes->GetFieldValue(u"OT_VK")) * in.otherAmount;
                totalCost += cost;
                other =
                    ApplyMargin(cost, other, margins[kOtherAmount], margins[kOtherPercent], kOtherAmount, marginPart);
                if (textMode) {
                    CString line;
                    line.Format(T(u"Typ: %s\tEinheiten: %s\tEK: %s %s\tVK: %s %s"), longName, Money(in.otherAmount),
                                currency, Money(cost), currency, Money(other));
                    text += u"\r\n" + line;
                    AppendMarginLine(text, currency, other, cost);
                }
                costPart += u"S:" + formatTokenNumber(in.otherAmount) + u"/" + shortName + u" ";
            } else {
                if (textMode)
                    text += u"\r\n" + T(u"- Sonstiges-Typ in Stammdaten nicht gefunden -");
                costPart += u"S:" + formatTokenNumber(in.otherAmount) + u"/?" + u" ";
            }
        } else if (textMode) {
            text += u"\r\n" + T(u"- Kein Sonstiges eingetragen -");
        }

        // Unit and total price.
        const double gross = material + fee + other;
        double ep = mode == 1 ? in.storedEP : gross * rebate;
        ep = ApplyMargin(totalCost, ep, margins[kAllAmount], margins[kAllPercent], kAllAmount, marginPart);
        const double gp = ep * in.quantity;

        if (textMode) {
            CString block;
            text += T(u"\r\n\r\nGesamtsummen:");
            block.Format(u"\r\n%s:\t\t%s %s\t", T(u"EP"), currency, Money(gross));
            block.AppendFormat(u"%s %% %s\r\n", T(u"Rabatt"), Money(multiToRebate(rebate)));
            block.AppendFormat(u"%s:\t%s %s\t", T(u"Netto"), currency, Money(ep));
            block.AppendFormat(u"%s: %s %s\t", T(u"Deckungsbeitrag"), currency, Money(ep - totalCost));
            if (ep != 0.0)
                block.AppendFormat(u"%% %s", FormatNumber(100.0 * (ep - totalCost) / ep, 3));
            const double totalCostAll = totalCost * in.quantity;
            block.AppendFormat(u"\r\n%s:\t\t%s %s\t", T(u"GP"), currency, Money(gp));
            block.AppendFormat(u"%s: %s %s", T(u"Deckungsbeitrag"), currency, Money(gp - totalCostAll));
            if (gp != 0.0)
                block.AppendFormat(u"\t%% %s", FormatNumber(100.0 * (gp - totalCostAll) / gp, 3));
            text += block;
        }

        costPart.Trim();
        marginPart.Trim();
        CString field = costPart;
        if (!marginPart.IsEmpty())
            field += u"\r\n" + marginPart;

        if (mode != 1) {
            pRS->Edit();
            pRS->SetFieldValue(u"POS_Fee", COleVariant(fee));
            pRS->SetFieldValue(u"POS_Material", COleVariant(material));
            pRS->SetFieldValue(u"POS_Other", COleVariant(other));
            pRS->SetFieldValue(u"POS_CalcField", COleVariant(field));
            pRS->SetFieldValue(u"POS_EP", COleVariant(ep));
            pRS->SetFieldValue(u"POS_GP", COleVariant(gp));
            if (baseFromUnitPrice) {
                pRS->SetFieldValue(u"POS_ListEP", COleVariant(listEP));
                pRS->SetFieldValue(u"POS_EkRebate", COleVariant(ekRebate));
                pRS->SetFieldValue(u"POS_Rebate", COleVariant(rebate));
            }
            pRS->Update();
        }
        return true;
    } catch (CDaoException* e) {
        kalk::CancelPendingEdit(pRS);
        kalk::ReportDaoError(__LINE__, e);
    } catch (CException* e) {
        kalk::CancelPendingEdit(pRS);
        kalk::ReportOtherError(__LINE__, e);
    }
    if (textMode)
        text = T(u"- Fehler beim Lesen der Artikeldaten -");
    return false;
}
