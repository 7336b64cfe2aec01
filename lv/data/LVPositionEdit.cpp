// Editing one field of a position in the open list: the value is normalised by field, the user is asked where an
// edit changes the nature of the position (before anything is written), the value is written and everything that
// depends on the row follows: units, kind, calculation, sums of the parent and the title, numbering, surcharge
// references and the bidders' offers. Also the switches of the offer input columns.
#include <cctype>
#include <cmath>

#include "afx/AfxDecimalRound.h"
#include "afx/AfxGermanNumber.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GuiManager.h"
#include "lv/data/LvKalk.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/SapRebates.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

// Fields that hold money: their values are rounded to cents. Quantities, factors and times keep every digit.
bool IsMoneyField(const CString& field)
{
    static const char16_t* const kMoney[] = {u"POS_EP",       u"POS_GP",      u"POS_ListEP", u"POS_Fee",
                                             u"POS_Material", u"POS_Other",   u"OF_EP",      u"OF_GP",
                                             u"OF_Fee",       u"OF_Material", u"OF_Other"};
    for (const char16_t* name : kMoney)
        if (field == name)
            return true;
    return false;
}

bool IsOfferField(const CString& field)
{
    return field.Left(3) == u"OF_";
}

// The SAP rebate levels of a position (its calculation field's "SAP:" token) computed again for its quantity and
// rebate group; the new token is written back, with the list price and rebate ("MR:") the levels give. A position without SAP levels, or levels that
// cannot be computed, keeps its calculation field as it is: the levels are the position's only copy of what SAP
// gave, and are never cleared here.
void ReapplySapRebates(CDaoRecordset& rs)
{
    CString field = LvVarText(rs.GetFieldValue(u"POS_CalcField"));
    const CString levels = GetSapCalcToken(field, 0);
    if (levels.IsEmpty())
        return;
    CArray<double> results;
    if (!ApplySapRebates(levels, LvVarDouble(rs.GetFieldValue(u"POS_Quantity")),
                         LvVarText(rs.GetFieldValue(u"POS_RebateGroup")), results, field))
        return;
    rs.Edit();
    rs.SetFieldValue(u"POS_CalcField", COleVariant(field));
    rs.Update();
}

// The text type typed into a position (K short text, L long text) fetches the text of that type of the article
// that the position's producer and item number name in the manufacturer catalogue into the description; where
// that cannot be, the text type goes back to empty and the user is told why (a type emptied on purpose needs no
// word). An article without a text of that type leaves the description as it is rather than empty.
void FetchArticleText(CDaoRecordset& rs, const CString& typed)
{
    const int type = typed.IsEmpty() ? -1 : ConvTextType(typed);
    const CString producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
    const CString itemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
    CString text, why;
    if (typed.IsEmpty()) {
    } else if (type != CItemWork::TT_SHORT && type != CItemWork::TT_LONG) {
        why.Format(LvTranslate(u"Den Texttyp \"%s\" gibt es nicht: K holt den Kurztext, L den Langtext des "
                               u"Artikels."),
                   typed.GetString());
    } else if (producer.IsEmpty() || itemNo.IsEmpty()) {
        why = LvTranslate(u"Der Texttyp holt den Text eines Artikels aus dem Texthandbuch: die Position braucht "
                          u"dafür einen Hersteller und eine Artikelnummer.");
    } else if (!LvOutside().IsCatalogueAvailable()) {
        why = LvTranslate(u"Es ist kein Texthandbuch vorhanden, aus dem der Artikeltext kommen könnte.");
    } else {
        CItemWork article;
        if (!LvOutside().GetArticle(article, producer, itemNo)) {
            why.Format(LvTranslate(u"Das Texthandbuch hat keinen Artikel %s des Herstellers %s."), itemNo.GetString(),
                       producer.GetString());
        } else {
            text = type == CItemWork::TT_LONG ? article.LongText : article.Description;
            if (text.IsEmpty())
                why.Format(LvTranslate(type == CItemWork::TT_LONG ? u"Der Artikel %s des Herstellers %s hat keinen "
                                                                    u"Langtext."
                                                                  : u"Der Artikel %s des Herstellers %s hat keinen "
                                                                    u"Kurztext."),
                           itemNo.GetString(), producer.GetString());
        }
    }
    rs.Edit();
    if (why.IsEmpty() && !text.IsEmpty()) {
        rs.SetFieldValue(u"POS_Description", COleVariant(text));
        rs.SetFieldValue(u"POS_TextType", COleVariant(GetTextTypeAbbr(type)));
        // The article's text: its short text is its first lines.
        rs.SetFieldValue(u"POS_ShortLength", COleVariant(0L));
    } else {
        rs.SetFieldValue(u"POS_TextType", COleVariant(CString()));
    }
    rs.Update();
    if (!why.IsEmpty()) {
        // While the box is open the list may be read elsewhere (a grid repainting): the row is found again.
        const COleVariant mark = rs.GetBookmark();
        PromptMessageBox(why, MB_OK | MB_ICONINFORMATION);
        rs.SetBookmark(mark);
    }
}

// A double keeps fifteen digits of any decimal number: a field holds its values to its last decimal (the cent for a
// price, the thousandth for a quantity or a time) below this bound, and a total of a price and a quantity likewise.
constexpr double kMoneyBound = 1e13;
constexpr double kMeasureBound = 1e12;
// The decimals of a quantity or a time: a GAEB file, the grid and the print carry no more.
constexpr int kMeasureDecimals = 3;

} // namespace

CString CLVPersistanceManager::TypedNumberRefusal(const CString& field, double number, double quantity,
                                                  double unitPrice, bool decimals)
{
    const bool money = IsMoneyField(field);
    const double bound = money ? kMoneyBound : kMeasureBound;
    if (!(std::fabs(number) < bound))
        return CString::Formatted(
            LvTranslate(u"Die Zahl ist zu groß für dieses Feld: höchstens %s."),
            AfxFormatGermanNumber(money ? bound - 0.01 : bound - 0.001, money ? 2 : 3).GetString());
    const bool measure = field == u"POS_Quantity" || field == u"OF_Quantity" || field == u"POS_Time";
    if (decimals && measure && AfxRoundDecimal(number, kMeasureDecimals, AfxTie::AwayFromZero) != number)
        return CString::Formatted(
            LvTranslate(u"Die Zahl hat mehr Nachkommastellen, als dieses Feld hält: höchstens %d."), kMeasureDecimals);
    double total = 0.0;
    if (field == u"POS_Quantity" || field == u"OF_Quantity")
        total = number * unitPrice;
    else if (field == u"POS_EP" || field == u"OF_EP")
        total = number * quantity;
    if (!(std::fabs(total) < kMoneyBound))
        return CString::Formatted(LvTranslate(u"Der Gesamtpreis wäre zu groß: höchstens %s."),
                                  AfxFormatGermanNumber(kMoneyBound - 0.01, 2).GetString());
    return CString();
}

int CLVPersistanceManager::RecalcRow(int mode)
{
    CString text;
    LvKalkEnsure();
    CzanKalkRun run;
    return CzanKalk::calcItem(mode, m_pListSet, m_bProjectCalculated, text, m_strCurrency) ? 1 : 0;
}

long CLVPersistanceManager::ListDataSetFieldValue(COleVariant& value, long row, const CString& field)
{
    if (!ListRowValid(row))
        return 0;
    return LvReported(LV_SRC_PM, __LINE__, [&]() -> long {
        CDaoRecordset& rs = *m_pListSet;
        if (rs.GetAbsolutePosition() != row)
            rs.SetAbsolutePosition(row);
        const char16_t kind = GetPositionKind(&rs);

        // Stage 1: normalise; the questions of a unit price come before anything is written.
        if (field == u"POS_Action") {
            const CString text = LvVarText(value);
            const bool valid = !text.IsEmpty() && CPMStructure::IsValidPositionAction(text[0]);
            value = COleVariant(valid ? text : CString());
        } else if (field == u"POS_Producer") {
            CString text = LvVarText(value);
            text.MakeUpper();
            value = COleVariant(text);
            if (!text.IsEmpty() && (kind == u'%' || kind == u'X')) {
                rs.Edit();
                rs.SetFieldValueNull(u"POS_Action");
                rs.Update();
            }
        } else if (field == u"POS_TextType") {
            // Only the first letter counts ("Langtext" is L), upper-cased.
            CString text = LvVarText(value).Trim();
            text = text.Left(1);
            text.MakeUpper();
            value = COleVariant(text);
        } else if (field == u"POS_Unit") {
            if (kind == u'%')
                value = COleVariant(LvTranslate(u"%"));
        } else if (field == u"OF_GP") {
            double number = 0.0;
            AfxParseUserNumber(LvVarText(value), number);
            value = COleVariant(number);
        } else if (field == u"POS_EP") {
            if (kind == u'%' &&
                PromptMessageBox(
                    LvTranslate(u"Wollen Sie die automatische Berechnung der Zu-/Abschlagsposition ausschalten?"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
                return 1;
            const bool offered = LvVarBool(rs.GetFieldValue(u"POS_Offered"));
            if (!offered && PromptMessageBox(LvTranslate(u"Soll diese Position jetzt angeboten werden?"),
                                             MB_YESNO | MB_ICONQUESTION) != IDYES)
                return 1;
            double price = 0.0;
            AfxVariantToDouble(value, price);
            // While a question is open the list may be read elsewhere (a grid repainting its rows): the write goes
            // to the row it was asked for.
            if (rs.GetAbsolutePosition() != row)
                rs.SetAbsolutePosition(row);
            rs.Edit();
            rs.SetFieldValue(u"POS_CalcType", COleVariant(LvTranslate(u"@Blanket@P")));
            if (kind == u'%') {
                rs.SetFieldValueNull(u"POS_Action");
                rs.SetFieldValue(u"POS_DepError", COleVariant(static_cast<short>(0), VT_BOOL));
            }
            if (!offered)
                rs.SetFieldValue(u"POS_Offered", COleVariant(static_cast<short>(-1), VT_BOOL));
            if (LvVarDouble(rs.GetFieldValue(u"POS_ListEP")) == 0.0 &&
                LvVarText(rs.GetFieldValue(u"POS_ItemNo")).IsEmpty()) {
                rs.SetFieldValue(u"POS_ListEP", COleVariant(RoundMoney(price)));
                for (const char16_t* factor :
                     {u"POS_MaterialAdditional", u"POS_Rebate", u"POS_FeeAdditional", u"POS_EkRebate"})
                    if (LvVarDouble(rs.GetFieldValue(factor)) == 0.0)
                        rs.SetFieldValue(factor, COleVariant(1.0));
            }
            rs.Update();
            if (kind == u'%') // no longer a surcharge position: its Dependency rows go
                m_pStructure->UpdateDependencies(m_pDatabase, rs, 1);
        }

        // Stage 2: write.
        if (rs.GetAbsolutePosition() != row)
            rs.SetAbsolutePosition(row);
        if ((value.vt == VT_R8 || value.vt == VT_R4) && IsMoneyField(field)) {
            double number = 0.0;
            AfxVariantToDouble(value, number);
            value = COleVariant(RoundMoney(number));
        }
        rs.Edit();
        rs.SetFieldValue(field, value);
        rs.Update();

        // Stages 3 and 4.
        return EditFollowUp(value, field);
    });
}

int CLVPersistanceManager::EditFollowUp(COleVariant& value, const CString& field)
{
    CDaoRecordset& rs = *m_pListSet;
    const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
    const char16_t kind = GetPositionKind(&rs);
    const bool tendererContext = m_PositionCtx.m_Names.GetSize() > 0 && m_PositionCtx.m_Names[0] != u"P";
    const long currentTenderer = GetCurrentTendererID();
    int changed = 1;
    int zero = 0;
    auto quantityFollowUp = [&] {
        m_pCalculator->CalcPositionSums(&rs, zero, 1);
        if (currentTenderer > 0 && kind != u'%') {
            CarryQuantityToOffers(id, LvVarDouble(rs.GetFieldValue(u"POS_Quantity")));
            CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
            EvaluatePositionOffers(id);
        }
        if (IsVersion(u"TormakViaLV"))
            ReapplySapRebates(rs);
    };

    if (field == u"POS_Action") {
        if (kind == u'%' || kind == u'H' || kind == u'M') {
            rs.Edit();
            if (kind == u'M')
                rs.SetFieldValueNull(u"POS_Unit");
            else
                rs.SetFieldValue(u"POS_Unit", COleVariant(LvTranslate(kind == u'%' ? u"%" : u"@Stunde@h")));
            rs.Update();
        }
        if (IsAutoRenumber()) {
            const COleVariant mark = rs.GetBookmark();
            rs.MoveFirst();
            changed += m_pStructure->RenumberPositions(&rs, GetPositionStep());
            rs.SetBookmark(mark);
        }
        CheckSurchargePosition(&rs, 0);
        m_pCalculator->CalcPositionSums(&rs, zero, 1);
        if (currentTenderer > 0) {
            CPMStructure::SetTendererStructureFlag(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
            EvaluatePositionOffers(id);
        }
    } else if (field == u"POS_EP") {
        m_pCalculator->CalcPositionSums(&rs, zero, 1);
    } else if (field == u"POS_Description") {
        CheckSurchargePosition(&rs, 0);
        rs.Edit();
        rs.SetFieldValue(u"POS_TextType", COleVariant(CString()));
        // A text written over is the user's: its short text is its first lines again.
        rs.SetFieldValue(u"POS_ShortLength", COleVariant(0L));
        rs.Update();
        if (kind != u'%')
            return 1;
        quantityFollowUp();
    } else if (field == u"POS_Quantity") {
        quantityFollowUp();
    } else if (IsOfferField(field)) {
        if (!tendererContext)
            return changed;
        const long tenderer = std::atol(m_PositionCtx.m_IDs[0].ToUtf8().c_str());
        CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_MustCalcSum", 1);
        changed += EvaluateEditedOffer(rs, m_PositionCtx, tenderer, field == u"OF_Offered" && !LvVarBool(value));
        if (field == u"OF_Offered" && kind != u'A' && kind != u'E' && kind != u'B') {
            const long title = ListTitleId();
            if (!LvVarBool(value)) {
                CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_NotOffered", 1);
                ExecuteSql(CString::Formatted(u"UPDATE Tenderer SET TD_NotOffered = True WHERE TD_ID = %ld", tenderer));
            } else {
                if (DaoCount(m_pDatabase, u"OF_ID", u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID",
                             CString::Formatted(u"Position.POS_ST_ID = %ld AND Offer.OF_Offered = False AND "
                                                u"+Offer.OF_TD_ID = %ld",
                                                title, tenderer)) == 0)
                    CPMStructure::SetTendererStructureFlagOf(m_PositionCtx, m_pDatabase, u"TS_NotOffered", 0);
                const bool open = DaoCount(m_pDatabase, u"OF_ID", u"Offer",
                                           CString::Formatted(u"OF_Offered = False AND OF_TD_ID = %ld", tenderer)) > 0;
                ExecuteSql(CString::Formatted(u"UPDATE Tenderer SET TD_NotOffered = %s WHERE TD_ID = %ld",
                                              open ? u"True" : u"False", tenderer));
            }
        }
    } else if (field == u"POS_Time" || field == u"POS_FT_FeeType") {
        RecalcRow(0);
        CheckSurchargePosition(&rs, 1);
        m_pCalculator->CalcPositionSums(&rs, zero, 1);
    } else if (field == u"POS_TextType") {
        FetchArticleText(rs, LvVarText(value));
    }

    // Stage 4: the calculation, then the parent of a sub-position.
    if (field == u"POS_CalcField" || IsCalculationView()) {
        if (!LvVarBool(rs.GetFieldValue(u"POS_Offered"))) {
            const COleVariant asked = rs.GetBookmark();
            if (PromptMessageBox(LvTranslate(u"Soll diese Position jetzt angeboten werden?"),
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
                return 1;
            rs.SetBookmark(asked); // the list may have been read elsewhere while the question was open
            rs.Edit();
            rs.SetFieldValue(u"POS_Offered", COleVariant(static_cast<short>(-1), VT_BOOL));
            rs.Update();
        }
        int mode = 2;
        if (field == u"POS_CalcField") {
            mode = 3;
        } else if (field == u"POS_CalcType") {
            mode = 1;
            if (LvVarText(rs.GetFieldValue(u"POS_CalcType")) == LvTranslate(u"@K=Kalkulation@K")) {
                const COleVariant mark = rs.GetBookmark();
                ApplyAdditionals(1, 1);
                rs.SetBookmark(mark);
            }
        }
        RecalcRow(mode);
        CPMStructure::SetStructureFlag(CPMStructure::GetPositionCtxPath(m_pDatabase, id), m_pDatabase,
                                       u"ST_MustCalcSum", 1);
    }
    const long parent = LvVarLong(rs.GetFieldValue(u"POS_OverPosition_ID"));
    if (parent > 0) {
        const COleVariant mark = rs.GetBookmark();
        const bool subOffered = LvVarBool(rs.GetFieldValue(u"POS_Offered"));
        rs.MovePrev();
        while (!rs.IsBOF() && LvVarLong(rs.GetFieldValue(u"POS_ID")) != parent)
            rs.MovePrev();
        if (!rs.IsBOF() && IsOfferField(field) && tendererContext) {
            EvaluateParentOffer(rs);
            ++changed;
        } else if (!rs.IsBOF() && !IsOfferField(field)) {
            m_pCalculator->CalcPositionSums(&rs, zero, 1);
            if (subOffered && !LvVarBool(rs.GetFieldValue(u"POS_Offered"))) {
                rs.Edit();
                rs.SetFieldValue(u"POS_Offered", COleVariant(static_cast<short>(-1), VT_BOOL));
                rs.Update();
            }
            ++changed;
        }
        rs.SetBookmark(mark);
    }
    return changed;
}

void CLVPersistanceManager::EvaluateParentOffer(CDaoRecordset& parent)
{
    // The parent's offer per unit is the sum of this bidder's offers of its sub-positions, its total that times
    // its quantity: the evaluation writes both. It is open only where one of those sub-positions is, as the
    // import and the whole-bidder evaluation have it.
    int out = 0;
    m_pCalculator->EvaluateOffer(&parent, 0, out, 1);
    const bool open = DaoCount(m_pDatabase, u"OF_ID", u"Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID",
                               CString::Formatted(u"Position.POS_OverPosition_ID = %ld AND Offer.OF_TD_ID = %ld AND "
                                                  u"Offer.OF_Offered = False AND ",
                                                  LvVarLong(parent.GetFieldValue(u"OF_POS_ID")),
                                                  LvVarLong(parent.GetFieldValue(u"OF_TD_ID"))) +
                                   CPMStructure::CountingCondition()) > 0;
    if (open && LvVarBool(parent.GetFieldValue(u"OF_Offered")))
        m_pCalculator->EvaluateOffer(&parent, 1, out, 1);
}

void CLVPersistanceManager::EvaluatePositionOffers(long positionId)
{
    // A position edit in the project's list changes what every bidder offers for it (its quantity, its kind):
    // each bidder's offer row is evaluated as if typed into that bidder's list, with the marks of that bidder's
    // structure, and a sub-position's change carries on to the bidder's offer of the parent.
    LvReported(LV_SRC_PM, __LINE__, [&] {
        const long parent = LvVarLong(DaoLookup(m_pDatabase, u"POS_OverPosition_ID", u"Position",
                                                CString::Formatted(u"POS_ID = %ld", positionId)));
        CDaoRecordset offers(m_pDatabase);
        offers.Open(dbOpenDynaset,
                    CString::Formatted(u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID "
                                       u"WHERE OF_POS_ID = %ld",
                                       positionId));
        for (; !offers.IsEOF(); offers.MoveNext()) {
            const long tenderer = LvVarLong(offers.GetFieldValue(u"OF_TD_ID"));
            const CGpContext path =
                CPMStructure::GetOfferCtxPath(m_pDatabase, LvVarLong(offers.GetFieldValue(u"OF_ID")));
            EvaluateEditedOffer(offers, path, tenderer, false);
            if (parent <= 0)
                continue;
            CDaoRecordset parentOffer(m_pDatabase);
            parentOffer.Open(dbOpenDynaset,
                             CString::Formatted(u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = "
                                                u"Position.POS_ID WHERE OF_POS_ID = %ld AND OF_TD_ID = %ld",
                                                parent, tenderer));
            if (!parentOffer.IsEOF())
                EvaluateParentOffer(parentOffer);
            parentOffer.Close();
        }
        offers.Close();
        return 1;
    });
}

int CLVPersistanceManager::EvaluateEditedOffer(CDaoRecordset& rs, const CGpContext& path, long tenderer,
                                               bool notOffered)
{
    // The edited offer row is evaluated at once rather than at the next price comparison: its unit price by the
    // offer-input columns (or the disagreement with material plus wage), its total and offered state with the
    // bidder's flags and marks and the bidder's surcharge offers on this position, then its error flags.
    int epError = 0;
    int out = 0;
    if (!m_pCalculator->CalcOfferUnitPrice(&rs, epError))
        return 0;
    const int evaluated = m_pCalculator->EvaluateOffer(&rs, notOffered ? 1 : 0, out, 1);
    // The bidder's and the title's flags follow the second call, which reads the row with both flags set.
    m_pCalculator->SetOfferErrorFlag(tenderer, &rs, u"OF_EpError", epError, 0);
    // The row is the user's now, no longer what the bid's file said: a recalculation does not mark it again.
    if (LvVarBool(rs.GetFieldValue(u"OF_FileError"))) {
        rs.Edit();
        rs.SetFieldValue(u"OF_FileError", COleVariant(static_cast<short>(0), VT_BOOL));
        rs.Update();
    }
    // A total is never refused once the row is evaluated: the check clears what an earlier state left.
    const int titleClean = m_pCalculator->SetOfferErrorFlag(tenderer, &rs, u"OF_GpError", 0);
    if (LvVarBool(rs.GetFieldValue(u"OF_Error")))
        CPMStructure::SetTendererStructureFlagOf(path, m_pDatabase, u"TS_Error", 1);
    else if (titleClean)
        CPMStructure::SetTendererStructureFlagOf(path, m_pDatabase, u"TS_Error", 0);
    if (tenderer == GetCurrentTendererID())
        ShowTendererErrorMarks(path, tenderer);
    return evaluated > 1 ? evaluated - 1 : 0;
}

void CLVPersistanceManager::ShowTendererErrorMarks(const CGpContext& path, long tenderer)
{
    CGuiManager* gui = CGuiManager::IsActiv() ? CGuiManager::GetInstance() : nullptr;
    int title = static_cast<int>(path.m_Names.GetSize()) - 1;
    if (title >= 0 && path.m_Names[title] == u"I")
        --title;
    if (gui == nullptr || title < 1 || title >= path.m_IDs.GetSize())
        return;
    // The bidder tree shows the marks as they stand now. A mark goes up from the title to the top and comes down
    // only as far as no sibling holds one: the deepest node of the path still marked tells how far.
    int marked = 0;
    for (int level = title; level >= 1 && marked == 0; --level)
        if (LvVarBool(DaoLookup(
                m_pDatabase, u"TS_Error", u"TendererStructure",
                CString::Formatted(u"TS_ST_ID = %ld AND TS_TD_ID = %ld", LvTextToLong(path.m_IDs[level]), tenderer))))
            marked = level;
    if (marked == title)
        gui->ShowErrorStatus(1, 0);
    else
        gui->ShowErrorStatus(0, marked);
}

void CLVPersistanceManager::SetOfferInputField(long bit)
{
    long& flags = m_lPsInputFlags;
    if ((bit == 8 || bit == 16) && (flags & 32) && (flags & 64))
        flags &= ~32L;
    if (bit == 32 && (flags & 8) && (flags & 64)) {
        PromptMessageBox(LvTranslate(u"Für die Berechnung des Einzelpreises muß entweder\nder Gesamtpreis oder "
                                     u"Material/Lohn eingegeben werden.\nSchalten Sie vorher eine dieser Spalten ein."),
                         MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (bit == 64 && (flags & 8) && (flags & 32))
        flags &= ~32L;
    flags |= bit;
    if (bit != 16 && bit != 128)
        OfferInputColumnsChanged();
}

void CLVPersistanceManager::ClearOfferInputField(long bits)
{
    m_lPsInputFlags &= ~bits;
    if (bits != 16 && bits != 128)
        OfferInputColumnsChanged();
}

void CLVPersistanceManager::OfferInputColumnsChanged()
{
    // Every offer of the bidder is checked again by the columns he now enters: the bidder tree reads all its
    // marks anew.
    if (m_PositionCtx.m_IDs.GetSize() > 0 && m_PositionCtx.m_Names[0] != u"P")
        m_pCalculator->CalcTenderer(m_pDatabase, std::atol(m_PositionCtx.m_IDs[0].ToUtf8().c_str()), 1, 1);
    if (CGuiManager* gui = CGuiManager::IsActiv() ? CGuiManager::GetInstance() : nullptr)
        gui->ShowErrorStatus(-1, -1);
    SetModified(1);
}
