// Item records: one position of an LV or one catalogue article, with its archive form and its one-line text form.
#pragma once

#include "exchange/model/Offer.h"

class CLvStructure;

// Archive form after the common part (LongText, Offers and Parent are not archived):
//   1-7    Quantity, Fee, Material, EP, GP, EkRebate, Time          double each
//   8-17   Unit, ItemGroup, Description, Producer, ItemNo, CostType,
//          SearchTerm, RebateGroup, CalcField, TextType             text each
//   18     Action                                                   text
//   19     Position                                                 text
//   20     Order                                                    int32
//   21     Offered                                                  int32
//   22     Other                                                    double
//   23     FeeTypeName                                              text
//   24     OtherTypeName                                            text
//   25     OtherAmount                                              double
//   26     CalcType                                                 text
//   27     FeeType                                                  int32
//   28     OtherType                                                int32
//   29-32  ListEP, Rebate, MaterialAdditional, FeeAdditional        double each
//   33     OverPositionId                                           int32
//
// Text form (ToString/FromString): U+0002, then 30 values each followed by U+0002; doubles as "%f"
// (C locale), integers as "%d", texts as they are, in the order Quantity, Fee, Material, EP, EkRebate,
// Time, Unit, ItemGroup, Description, Producer, ItemNo, CostType, Action, SearchTerm, RebateGroup,
// CalcField, TextType, Offered, Other, FeeTypeName, OtherTypeName, OtherAmount, CalcType, FeeType,
// OtherType, ListEP, Rebate, MaterialAdditional, FeeAdditional, OverPositionId.
class CItemExchange : public CzanExchangeData
{
    DECLARE_DYNAMIC(CItemExchange)

public:
    // Separator of the text form.
    static constexpr char16_t TextSeparator = u'\x02';

    // Copies and moves take every member, GP, LongText, Parent and the offers included (the named values of
    // the common part are merged, see CzanExchangeData).
    CItemExchange();

    void Serialize(CArchive& ar) override;
    // Full reset: defaults of every member except Producer and ItemNo; offers are kept but reset.
    void Reset(int full) override;

    // 1 when both stand for the same article at the same price (Producer, ItemNo, Action, EP in cents,
    // EkRebate, Unit, CostType, Description, ItemGroup).
    virtual int IsSameItem(const CItemExchange& other) const;

    CString ToString() const;
    // Reads one item of the text form from the front of text and removes what it read; 1 on success.
    int FromString(CString& text);

    // What the exporters read of every item comes first, together on few cache lines; the rest after it.
    LONG OverPositionId; // 0 ordinary, -1 has sub-positions, > 0 POS_ID of the parent position
    LONG Order;
    double Quantity;
    double EP;
    double GP;
    double EkRebate;
    CString Action;   // position kind letter
    CString Position; // position number as displayed
    CString Unit;
    CString Description;
    CString Producer;
    CString ItemNo;
    CString CostType;
    CString ItemGroup;
    double Fee;
    double Material;
    double Time;
    CString SearchTerm;
    CString RebateGroup;
    CString CalcField;
    CString TextType;
    double Other;
    CString FeeTypeName;
    CString OtherTypeName;
    double OtherAmount;
    CString CalcType;
    LONG FeeType;
    LONG OtherType;
    double ListEP;
    double Rebate;
    double MaterialAdditional;
    double FeeAdditional;
    CLvStructure* Parent; // not owned
    CString LongText;
    CArrayEx<COffer> Offers;
    LONG Offered;
};

// The catalogue's working form of an article; the additional members are not archived.
class CItemWork : public CItemExchange
{
    DECLARE_DYNAMIC(CItemWork)

public:
    enum ETextType { TT_NONE = -1, TT_SHORT = 0, TT_LONG = 1 };

    CItemWork();
    // Takes the item part; an empty long text takes the short text.
    explicit CItemWork(const CItemExchange& other);
    CItemWork(const CItemWork& other) = default;
    CItemWork(CItemWork&& other) noexcept = default;
    CItemWork& operator=(const CItemWork& other) = default;
    CItemWork& operator=(CItemWork&& other) = default;
    CItemWork& operator=(const CItemExchange& other);

    void Reset(int full) override;

    LONG ArticleHandle;
    ETextType TextChoice;
    LONG Selected;
    LONG ProductGroupId;
    LONG RebateGroupId;
    double Factor1; // price unit of the article
    double Factor2; // packing unit of the article
    LONG WorkFlag;
};

using ETextType = CItemWork::ETextType;

// The short text a position came with, kept as the length of the front of its text that it fills (named value
// "POS_ShortLength"): positive when the long text repeated it, negative when the long text followed it, 0 (or no
// value) when the position has none of its own; writers then take the text's first lines.
LONG GetShortTextLength(const CItemExchange& item);
void SetShortTextLength(CItemExchange& item, LONG length);
// The short text and the long text of an item's plain text by its short-text length; false when it has none that
// fits the text (the writer then builds one from the first lines).
bool SplitShortText(const CItemExchange& item, const CString& text, CString& shortText, CString& longText);

// Display text of a text type ("Kurztext", "Langtext", translated); empty for any other value.
CString GetTextTypeAbbr(int textType);
// 0 when the first character matches that of the short-text name (ignoring case), 1 for the long text, else -1.
int ConvTextType(LPCTSTR text);
