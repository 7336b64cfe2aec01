// Item records: archive form, text form, identity test and the catalogue's working form.
#include "exchange/model/ItemExchange.h"

#include <type_traits>

#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/ShortText.h"

IMPLEMENT_DYNAMIC(CItemExchange, CzanExchangeData)
IMPLEMENT_DYNAMIC(CItemWork, CItemExchange)

// ---------------------------------------------------------------------------------------------------------------
// CItemExchange

CItemExchange::CItemExchange()
    : CzanExchangeData(ZAN_RT_ITEM), OverPositionId(0), Order(0), Quantity(0), EP(0), GP(0), EkRebate(1.0), Fee(0),
      Material(0), Time(0), Other(0), OtherAmount(0), FeeType(0), OtherType(0), ListEP(0), Rebate(1.0),
      MaterialAdditional(1.0), FeeAdditional(1.0), Parent(nullptr), Offered(0)
{
    // Calls this class's Reset explicitly, since a virtual call during construction cannot reach a
    // derived Reset anyway.
    CItemExchange::Reset(1);
}

// The base part comes first, then the fields in the order of the header table; load must read
// exactly what store writes, so a new field goes at the end of both branches.
void CItemExchange::Serialize(CArchive& ar)
{
    CzanExchangeData::Serialize(ar);
    if (ar.IsStoring()) {
        ar << Quantity << Fee << Material << EP << GP << EkRebate << Time;
        ar << Unit << ItemGroup << Description << Producer << ItemNo << CostType << SearchTerm << RebateGroup
           << CalcField << TextType;
        ar << Action << Position;
        ar << static_cast<LONG>(Order) << static_cast<LONG>(Offered);
        ar << Other << FeeTypeName << OtherTypeName << OtherAmount << CalcType;
        ar << static_cast<LONG>(FeeType) << static_cast<LONG>(OtherType);
        ar << ListEP << Rebate << MaterialAdditional << FeeAdditional;
        ar << static_cast<LONG>(OverPositionId);
    } else {
        ar >> Quantity >> Fee >> Material >> EP >> GP >> EkRebate >> Time;
        ar >> Unit >> ItemGroup >> Description >> Producer >> ItemNo >> CostType >> SearchTerm >> RebateGroup >>
            CalcField >> TextType;
        ar >> Action >> Position;
        ar >> Order >> Offered;
        ar >> Other >> FeeTypeName >> OtherTypeName >> OtherAmount >> CalcType;
        ar >> FeeType >> OtherType;
        ar >> ListEP >> Rebate >> MaterialAdditional >> FeeAdditional;
        ar >> OverPositionId;
    }
}

void CItemExchange::Reset(int full)
{
    CzanExchangeData::Reset(full);
    // Offers are reset in place, not removed, so their count survives both kinds of reset.
    for (INT_PTR i = 0; i < Offers.GetSize(); ++i)
        Offers[i].Reset(full);
    // With PartialFlag set only the common part and the offers were reset; the item's own fields
    // keep their values.
    if (PartialFlag)
        return;
    // Producer and ItemNo identify the article and survive a full reset.
    Quantity = 0;
    Fee = 0;
    Material = 0;
    EP = 0;
    GP = 0;
    // EkRebate, Rebate, MaterialAdditional and FeeAdditional go back to 1.0, the same defaults the
    // constructor gives.
    EkRebate = 1.0;
    Time = 0;
    Unit.Empty();
    ItemGroup.Empty();
    Description.Empty();
    CostType.Empty();
    SearchTerm.Empty();
    RebateGroup.Empty();
    CalcField.Empty();
    TextType.Empty();
    Other = 0;
    FeeTypeName.Empty();
    OtherTypeName.Empty();
    OtherAmount = 0;
    CalcType.Empty();
    FeeType = 0;
    OtherType = 0;
    ListEP = 0;
    Rebate = 1.0;
    MaterialAdditional = 1.0;
    FeeAdditional = 1.0;
    OverPositionId = 0;
    Action.Empty();
    Position.Empty();
    Order = 0;
    // LongText is cleared here although it is neither archived nor part of the text form.
    LongText.Empty();
    Offered = 0;
}

int CItemExchange::IsSameItem(const CItemExchange& other) const
{
    // Any difference in Producer, ItemNo or Action gives 0 before a price field is looked at.
    if (Producer != other.Producer || ItemNo != other.ItemNo || Action != other.Action)
        return 0;
    // EP is compared through RoundToCents while EkRebate must match exactly; Quantity, GP, Fee and
    // the other prices take no part in the test.
    return RoundToCents(EP) == RoundToCents(other.EP) && EkRebate == other.EkRebate && Unit == other.Unit &&
                   CostType == other.CostType && Description == other.Description && ItemGroup == other.ItemGroup
               ? 1
               : 0;
}

CString CItemExchange::ToString() const
{
    const CString sep(TextSeparator);
    // The text starts with a separator and each value is followed by one, so the 30 values give 31
    // separators; FromString checks the leading one.
    CString s(sep);
    auto f = [&](double v) {
        // %f writes six decimals, e.g. 2.5 becomes 2.500000, so precision beyond the sixth decimal
        // is lost in the text form.
        s.AppendFormat(u"%f", v);
        s += sep;
    };
    auto d = [&](LONG v) {
        s.AppendFormat(u"%d", static_cast<int>(v));
        s += sep;
    };
    auto t = [&](const CString& v) {
        s += v;
        s += sep;
    };
    // The order here differs from Serialize (Action after CostType, Offered before Other), and GP,
    // Position, Order and LongText are not written; FromString must read exactly this order.
    f(Quantity);
    f(Fee);
    f(Material);
    f(EP);
    f(EkRebate);
    f(Time);
    t(Unit);
    t(ItemGroup);
    t(Description);
    t(Producer);
    t(ItemNo);
    t(CostType);
    t(Action);
    t(SearchTerm);
    t(RebateGroup);
    t(CalcField);
    t(TextType);
    d(Offered);
    f(Other);
    t(FeeTypeName);
    t(OtherTypeName);
    f(OtherAmount);
    t(CalcType);
    d(FeeType);
    d(OtherType);
    f(ListEP);
    f(Rebate);
    f(MaterialAdditional);
    f(FeeAdditional);
    d(OverPositionId);
    return s;
}

int CItemExchange::FromString(CString& text)
{
    // Without the leading separator nothing is consumed, text stays unchanged and 0 is returned.
    if (text.IsEmpty() || text[0] != TextSeparator)
        return 0;
    // From here on text is consumed, even if a later value fails.
    text = text.Mid(1);

    // Takes the next value off the front of text; FALSE when no separator follows.
    auto next = [&text](CString& value) -> bool {
        // Each value is cut at the first separator, so no text field may itself contain U+0002.
        const int pos = text.Find(TextSeparator);
        if (pos < 0)
            return false;
        value = text.Left(pos);
        text = text.Mid(pos + 1);
        return true;
    };
    CString v;
    auto f = [&](double& target) {
        if (!next(v))
            return false;
        target = TravexTextToDouble(v);
        return true;
    };
    auto d = [&](LONG& target) {
        if (!next(v))
            return false;
        target = TravexTextToInt(v);
        return true;
    };
    auto t = [&](CString& target) {
        if (!next(v))
            return false;
        target = v;
        return true;
    };

    // The && chain stops at the first value without a separator: fields read before it keep their
    // new values, the rest keep their old ones, and text has lost what was read. On success text
    // starts at the next item, so items can be read one after another.
    const bool ok = f(Quantity) && f(Fee) && f(Material) && f(EP) && f(EkRebate) && f(Time) && t(Unit) &&
                    t(ItemGroup) && t(Description) && t(Producer) && t(ItemNo) && t(CostType) && t(Action) &&
                    t(SearchTerm) && t(RebateGroup) && t(CalcField) && t(TextType) && d(Offered) && f(Other) &&
                    t(FeeTypeName) && t(OtherTypeName) && f(OtherAmount) && t(CalcType) && d(FeeType) && d(OtherType) &&
                    f(ListEP) && f(Rebate) && f(MaterialAdditional) && f(FeeAdditional) && d(OverPositionId);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// CItemWork

CItemWork::CItemWork()
    : ArticleHandle(0), TextChoice(TT_NONE), Selected(0), ProductGroupId(0), RebateGroupId(0), Factor1(1.0),
      Factor2(1.0), WorkFlag(0)
{
    // The base constructor already reset the item part; this call sets the work fields and resets
    // the item part once more.
    CItemWork::Reset(1);
}

// Delegating to the default constructor gives the work fields their defaults before the item part
// is assigned.
CItemWork::CItemWork(const CItemExchange& other) : CItemWork()
{
    *this = other;
}

CItemWork& CItemWork::operator=(const CItemExchange& other)
{
    // Without this check, assigning itself through a base reference would Reset this object and
    // then copy its own emptied fields.
    if (this == &other)
        return *this;
    // The base assignment leaves the work fields untouched, so resetting first returns them to
    // their defaults; the copy then overwrites Producer and ItemNo too.
    Reset(1);
    CItemExchange::operator=(other);
    // Falls back to Description when the source had no long text; if both are empty it stays
    // empty.
    if (LongText.IsEmpty())
        LongText = Description;
    return *this;
}

void CItemWork::Reset(int full)
{
    CItemExchange::Reset(full);
    // As in the base, a partial reset leaves the work fields alone.
    if (PartialFlag)
        return;
    ArticleHandle = 0;
    TextChoice = TT_NONE;
    Selected = 0;
    ProductGroupId = 0;
    RebateGroupId = 0;
    Factor1 = 1.0;
    Factor2 = 1.0;
    WorkFlag = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Text types

CString GetTextTypeAbbr(int textType)
{
    // Only TT_SHORT and TT_LONG have a name; TT_NONE and any other value give an empty string.
    switch (textType) {
    case CItemWork::TT_SHORT:
        return TravexTranslate(u"@K=Kurztext@K");
    case CItemWork::TT_LONG:
        return TravexTranslate(u"@L=Langtext@L");
    default:
        return CString();
    }
}

int ConvTextType(LPCTSTR text)
{
    // Null or empty input gives -1, the same as no match.
    if (!text || !*text)
        return -1;
    // Only ASCII A-Z are folded, so a name starting with any other letter matches only in its
    // exact case.
    auto lower = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    // Only first characters are compared: if the short name begins with K, then "k", "Kurz" and
    // "Kx" all give 0.
    const char16_t first = lower(text[0]);
    const CString shortName = GetTextTypeAbbr(CItemWork::TT_SHORT);
    // The short name is tested first, so when both names share a first letter the result is 0.
    if (!shortName.IsEmpty() && lower(shortName[0]) == first)
        return 0;
    const CString longName = GetTextTypeAbbr(CItemWork::TT_LONG);
    if (!longName.IsEmpty() && lower(longName[0]) == first)
        return 1;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// The short text of a position

LONG GetShortTextLength(const CItemExchange& item)
{
    // Writers ask for it at every position: the key is hashed once, and the stored number is taken without a copy
    // or a conversion.
    if (item.NamedValues.IsEmpty())
        return 0;
    // The static hash is computed on the first call only; the key literal must stay identical
    // here, in the lookup below and in SetShortTextLength.
    static const UINT hash = HashKey<LPCTSTR>(u"POS_ShortLength");
    const auto* pair = item.NamedValues.PLookup(u"POS_ShortLength", hash);
    // A stored empty or null variant reads as 0, like no value at all.
    if (!pair || pair->value.IsEmptyOrNull())
        return 0;
    const COleVariant& value = pair->value;
    // SetShortTextLength stores VT_I4, so the usual case returns the number directly.
    if (value.vt == VT_I4)
        return value.lVal;
    COleVariant number;
    // Other variant types are converted to VT_I4; one that cannot be converted counts as 0.
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)))
        return 0;
    return number.lVal;
}

void SetShortTextLength(CItemExchange& item, LONG length)
{
    // 0 removes the key, so "no short text" is a single state whether it was never set or was
    // cleared.
    if (length == 0)
        item.NamedValues.RemoveKey(u"POS_ShortLength");
    else
        item.NamedValues.SetAt(u"POS_ShortLength", COleVariant(length));
}

bool SplitShortTextView(const CItemExchange& item, std::u16string_view text, std::u16string_view& shortText,
                        std::u16string_view& longText)
{
    const LONG stored = GetShortTextLength(item);
    // The sign holds the layout and the magnitude the length; widening before negating keeps the
    // most negative LONG from overflowing.
    const long long length = stored < 0 ? -static_cast<long long>(stored) : stored;
    // A text shorter than its short text has been changed since and lost it.
    if (length == 0 || length > static_cast<long long>(text.size()))
        return false;
    shortText = text.substr(0, static_cast<size_t>(length));
    // Positive: the long text repeated the short text, so the long text is the whole text, front
    // included.
    if (stored > 0) {
        longText = text;
        return true;
    }
    // Negative: one CR, LF or CR LF after the short text is skipped. E.g. stored -5 on
    // "Doors\r\nOak": short text "Doors", rest goes 5 to 6 to 7, long text "Oak".
    size_t rest = static_cast<size_t>(length);
    if (rest < text.size() && text[rest] == u'\r')
        ++rest;
    if (rest < text.size() && text[rest] == u'\n')
        ++rest;
    // Only one line break is skipped; a blank line after the short text stays at the start of the
    // long text.
    longText = text.substr(rest);
    return true;
}

bool SplitShortText(const CItemExchange& item, const CString& text, CString& shortText, CString& longText)
{
    std::u16string_view shortView;
    std::u16string_view longView;
    // The views point into text, so both results are built from them before anything changes text.
    if (!SplitShortTextView(item, text.View(), shortView, longView))
        return false;
    shortText = CString(shortView);
    // When the long view spans the whole text (positive length), text itself is assigned instead
    // of a new string built from the view.
    longText = longView.size() == text.View().size() ? text : CString(longView);
    return true;
}

// The arrays of an LV tree move their records when they grow; a record that could only be copied would make every
// growth copy each text of every record before it.
static_assert(std::is_nothrow_move_constructible_v<CItemExchange>);
static_assert(std::is_nothrow_move_constructible_v<CItemWork>);
// COffer is checked too because each item carries its offers in an array of them.
static_assert(std::is_nothrow_move_constructible_v<COffer>);
