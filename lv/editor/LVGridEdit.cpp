// Cell editing in the positions grid: a finished cell edit or a unit or kind chosen from a menu is turned into a
// field value, checked against the rules of position kinds and sub-positions, written through the persistence
// manager, and the form views are told. Some letters typed into the kind column are commands.
#include "lv/editor/LVGridList.h"

#include <cmath>

#include "afx/AfxGermanNumber.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/Travex.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVGridIds.h"
#include "win32/PromptService.h"

namespace {

// The fields whose typed value is read as a figure and checked against TypedNumberRefusal before
// it is written.
bool IsNumberField(const CString& f)
{
    for (const char16_t* name : {u"POS_Quantity", u"POS_EP", u"POS_Time", u"OF_Material", u"OF_Fee", u"OF_EP",
                                 u"OF_Quantity"})
        if (f == name)
            return true;
    return false;
}

// Fields written as plain text. OF_GP is also here, but OnSetCellInfo checks it as a figure when
// the grid hands a number.
bool IsTextField(const CString& f)
{
    for (const char16_t* name : {u"POS_Unit", u"POS_Description", u"POS_Producer", u"POS_CalcField", u"OF_Remark",
                                 u"OF_GP", u"POS_CostType"})
        if (f == name)
            return true;
    return false;
}


} // namespace

// Returns what PrepareKindChange allows (0 refuses the letter) and shows its refusal text, if any,
// as an information box. The row is reread and the whole grid redrawn even on refusal, since the
// preparation may already have converted rows.
int CLVGridList::CheckKindLetter(long nRow, char16_t letter, bool commands)
{
    (void)commands;
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return 0;
    CString refusal;
    const int allowed = pm->PrepareKindChange(nRow, letter, refusal);
    if (!refusal.IsEmpty())
        PromptMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
    // A conversion changed the row and maybe the one above it.
    m_bReread = TRUE;
    ReadRow(nRow);
    RedrawAll();
    return allowed;
}

// Returns what ListDataSetFieldValue reports. 0 means nothing changed: no modified flag, no
// context message, no redraw.
long CLVGridList::WriteField(long nRow, const CString& field, COleVariant& value)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return 0;
    const long changed = pm->ListDataSetFieldValue(value, nRow, field);
    if (changed != 0)
        AfterWrite(nRow, field, value, changed);
    return changed;
}

// Called only after a change. It marks the data modified, tells the context, and picks the
// narrowest redraw that stays correct.
void CLVGridList::AfterWrite(long nRow, const CString& field, const COleVariant& value, long changed)
{
    m_bReread = TRUE;
    if (CLVPersistanceManager* pm = PM())
        pm->SetModified(1);
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        // Enters the position context with the row as its id (row 12 gives "12"), then the field
        // and its new value, so the form views follow the edit.
        gui->CtxEnter(u"I", CString::Formatted(u"%i", static_cast<int>(nRow)), this, 1);
        gui->CtxEnterFld(field, value, m_Target, -1);
    }
    // A sub-position changes its parent's sums, other results change other rows: those redraw everything.
    bool sub = false;
    COleVariant over;
    // A row with a POS_OverPosition_ID above 0 is a sub-position. For it, or for any result other
    // than 1, the whole grid is redrawn; only a top-level row reported as 1 redraws alone.
    if (CLVPersistanceManager* pm = PM())
        sub = pm->ListDataGetFieldValue(over, nRow, CString(u"POS_OverPosition_ID")) && LvVarLong(over) > 0;
    if (changed == 1 && !sub)
        m_Grid.Redraw(nRow);
    else
        RedrawAll();
}

// Runs only in quick input. It moves the current cell along Position, Quantity, item number, then
// the next row.
void CLVGridList::MoveOnAfterInput(long nRow, const CString& field)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || !pm->GetQuickInput())
        return;
    long row = nRow;
    int col = -1;
    if (field == u"POS_Position") {
        col = FindColumn(u"POS_Quantity");
    } else if (field == u"POS_Quantity") {
        col = FindColumn(u"POS_ItemNo");
    } else if (field == u"POS_ItemNo") {
        row = nRow + 1;
        // With auto-renumbering the next row's position number is not typed, so input starts at
        // its quantity.
        col = FindColumn(pm->IsAutoRenumber() ? u"POS_Quantity" : u"POS_Position");
    }
    // A field outside the three, or a column FindColumn does not find, leaves col at -1 and the
    // cell stays. The row bound stops the move at the last row.
    if (col >= 0 && row < m_Grid.GetRowCount())
        m_Grid.SetCurrentCell(row, col);
}

void CLVGridList::LookUpArticle(long nRow, const CString& itemNo)
{
    CLVPersistanceManager* pm = PM();
    CString producer;
    // Catalogue look-up happens only when the grid shows a producer column. Without one, the item
    // number is simply written.
    const bool thb = FindColumn(u"POS_Producer") >= 0;
    if (thb) {
        producer = Text(F_PRODUCER);
        // An empty producer cell falls back to the producer used last, kept by the persistence
        // manager.
        if (producer.IsEmpty())
            producer = pm->GetThbShort();
    }
    CItemWork article;
    if (thb && LvOutside().IsCatalogueAvailable() && LvOutside().GetArticle(article, producer, itemNo)) {
        // The article's producer is the one the next look-up and search start with.
        pm->SetThbShort(article.Producer.IsEmpty() ? producer : article.Producer);
        AppendBrandText(article);
        // The article takes the row's own quantity, kind and parent, so a catalogue hit replaces
        // text and prices but does not move or resize the position.
        article.Quantity = Number(F_QUANTITY);
        article.Action = Text(F_ACTION);
        article.OverPositionId = static_cast<LONG>(LvVarLong(Value(F_OVERPOSITION)));
        if (!AskOfferedForArticle(nRow, article))
            return;
        // The row's state before and after the catalogue write is recorded around
        // SetPositionValues; the write bypasses WriteField and does its own modified flag and
        // redraw.
        RememberBeforeCatalogue(nRow);
        pm->SetPositionValues(nRow, article);
        RememberAfterCatalogue(nRow);
        pm->SetModified(1);
        m_bReread = TRUE;
        m_Grid.Redraw(nRow);
        return;
    }
    // No catalogue, no match or no producer column: the number goes through the normal write, with
    // its context message.
    COleVariant value(itemNo);
    WriteField(nRow, u"POS_ItemNo", value);
}

// Returns FALSE only when the position's current values cannot be read, which makes LookUpArticle
// drop the article.
BOOL CLVGridList::AskOfferedForArticle(long nRow, CItemWork& article)
{
    CLVPersistanceManager* pm = PM();
    CItemWork now;
    if (pm == nullptr || !pm->GetPositionValues(nRow, now))
        return FALSE;
    // The question is asked only for a row not yet offered, an offered article, and an article
    // with a price. For example, now.Offered 0, article.Offered 1 and EP 12.5 ask; EP and ListEP
    // both 0 do not.
    if (now.Offered != 0 || article.Offered == 0 || (article.EP == 0.0 && article.ListEP == 0.0))
        return TRUE;
    if (PromptMessageBox(LvTranslate(u"Soll diese Position jetzt angeboten werden?"), MB_YESNO | MB_ICONQUESTION) ==
        IDYES)
        return TRUE;
    // Not now: the article's text and data, the position's own price, still not offered.
    article.Offered = 0;
    article.EP = now.EP;
    article.ListEP = now.ListEP;
    article.CalcType = now.CalcType;
    return TRUE;
}

void CLVGridList::OnSetCellInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The notification is always marked handled, so the grid does not store the cell text itself.
    nm->bDone = TRUE;
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    const long row = nm->nRow;
    const int col = nm->nCol;
    // The grid shows what the list holds after the edit: the cell's own text is never kept.
    nm->bAccepted = FALSE;
    // ReadRow must succeed before Text, Number and Value can read the row's fields below.
    if (pm == nullptr || nm->pValue == nullptr || row < 0 || col < 0 || col >= m_Grid.GetColumnCount() || !ReadRow(row))
        return;
    const int f = FieldIndex(col);
    // The mark column has no field: its check is kept in m_marks, which grows on demand. Row 5
    // with 3 entries grows the vector to 6, filling with 0.
    if (f == -1 && col == m_nMarkColumn) {
        if (row >= static_cast<long>(m_marks.size()))
            m_marks.resize(static_cast<size_t>(row) + 1, 0);
        m_marks[static_cast<size_t>(row)] = LvVarBool(*nm->pValue) ? 1 : 0;
        nm->bAccepted = TRUE;
        return;
    }
    if (f < 0)
        return;
    const CString field = GetColumnField(col);
    const COleVariant typed = *nm->pValue;
    // A text left as it was (an editor passed through by Tab, Return or a click) is not written again: writing it
    // would drop its text type and its short text, and with them what Undo could take back.
    if (field == u"POS_Description" && typed.vt == VT_BSTR) {
        // Carriage returns are dropped on both sides before comparing, so "a\r\nb" in the list
        // equals "a\nb" from the editor.
        CString now = Text(F_DESCRIPTION);
        CString kept = typed.GetString();
        now.Remove(u'\r');
        kept.Remove(u'\r');
        if (now == kept) {
            nm->bAccepted = TRUE;
            return;
        }
    }
    // A figure passed through the same way is not written again either: its editor opened on it as the column
    // shows it, rounded, and writing that back would turn a price below the cent (0,015 from a bid) into 0,02.
    if (nm->bTextKept && (IsNumberField(field) || field == u"OF_GP" || field == u"POS_Rebate")) {
        nm->bAccepted = TRUE;
        return;
    }
    // Whatever else the user writes into the list is his: the catalogue's text is no longer the last change.
    if (field != u"POS_Action" && field != u"POS_TextType" && field != u"POS_ItemNo")
        ForgetCatalogueUndo();
    COleVariant value;
    if (field == u"POS_Action") {
        CString text = LvVarText(typed);
        text.Trim();
        text.MakeUpper();
        // Only the first character of the trimmed, upper-cased text counts: " s" and "Sx" both
        // give 'S'.
        const char16_t letter = text.IsEmpty() ? 0 : text[0];
        switch (letter) {
        case u'K':
        case u'L':
            // The kind letters K, L, S and Z are commands, not kinds. The cell is redrawn so it
            // shows the stored kind again, not the typed letter.
            m_Grid.Redraw(row, col);
            // K inserts catalogue articles in mode 0 and L in mode 1, both starting from the row's
            // producer and item number.
            InsertCatalogueArticles(FALSE, letter == u'K' ? 0 : 1, Text(F_PRODUCER), Text(F_ITEMNO));
            return;
        case u'S':
            m_Grid.Redraw(row, col);
            FilePosition(row);
            return;
        case u'T': {
            const CItemExchange item = CTravex::ReadStLb(pm->GetStLbFolder());
            // The long text is preferred over the description, and the unit is written only when
            // the read item has one. An item with neither text changes nothing.
            if (!item.LongText.IsEmpty() || !item.Description.IsEmpty()) {
                RememberBeforeCatalogue(row);
                COleVariant text(item.LongText.IsEmpty() ? item.Description : item.LongText);
                pm->ListDataSetFieldValue(text, row, CString(u"POS_Description"));
                if (!item.Unit.IsEmpty()) {
                    COleVariant unit(item.Unit);
                    pm->ListDataSetFieldValue(unit, row, CString(u"POS_Unit"));
                }
                RememberAfterCatalogue(row);
                pm->SetModified(1);
                m_bReread = TRUE;
                m_Grid.Redraw(row);
            }
            return;
        }
        case u'Z':
            m_Grid.Redraw(row, col);
            if (!pm->IsLvLocked())
                m_Grid.InsertRow(row);
            return;
        default:
            break;
        }
        ForgetCatalogueUndo();
        if (!CheckKindLetter(row, letter, true))
            return;
        // Any other letter becomes the kind only after CheckKindLetter allows it. An empty cell or
        // a space clears the kind.
        value = COleVariant(letter == 0 || letter == u' ' ? CString() : CString(letter));
    } else if (field == u"POS_Position") {
        const CString text = LvVarText(typed);
        // Outside the TormakViaLV version, a position number with a dash or white space is refused
        // without a message.
        if (!IsVersion(u"TormakViaLV") && text.FindOneOf(u"- \t\r\n") >= 0)
            return;
        value = COleVariant(text);
    } else if (IsNumberField(field)) {
        double number = 0;
        // Offer fields are bounded by the offer quantity and price of the row, the others by the
        // position's own.
        const bool offer = field.Left(3) == u"OF_";
        if (typed.vt == VT_BSTR) {
            // A text the grid could not read as a number; one with more digits than the field keeps is refused
            // naming the bound, beyond the field's size first.
            CString why;
            // A text value means the grid could not convert it. A parse failure is reported with
            // the size bound if ParseNumber's value exceeds it, else with the parser's reason. A
            // text that parses is still refused, with the invalid-number message.
            AfxParseGermanNumber(typed.GetString(), number, &why);
            if (!why.IsEmpty()) {
                const CString beyond =
                    CLVPersistanceManager::TypedNumberRefusal(field, ParseNumber(typed.GetString()), 0.0, 0.0, false);
                ShowStatus(beyond.IsEmpty() ? why : beyond);
                return;
            }
            ShowStatus(CString::Formatted(LvTranslate(u"\"%s\" ist keine gültige Zahl."), typed.GetString().GetString()));
            return;
        }
        AfxVariantToDouble(typed, number);
        const CString beyond = CLVPersistanceManager::TypedNumberRefusal(
            field, number, Number(offer ? F_OF_QUANTITY : F_QUANTITY), Number(offer ? F_OF_EP : F_EP));
        if (!beyond.IsEmpty()) {
            ShowStatus(beyond);
            return;
        }
        value = COleVariant(number);
    } else if (IsTextField(field)) {
        // A figure handed for OF_GP is bounded like a number field before being written as a
        // number; typed text is written as it is.
        if (field == u"OF_GP" && typed.vt != VT_BSTR) {
            double number = 0;
            AfxVariantToDouble(typed, number);
            const CString beyond = CLVPersistanceManager::TypedNumberRefusal(field, number, 0.0, 0.0);
            if (!beyond.IsEmpty()) {
                ShowStatus(beyond);
                return;
            }
            value = COleVariant(number);
        } else {
            value = COleVariant(LvVarText(typed));
        }
    } else if (field == u"POS_ItemNo") {
        LookUpArticle(row, LvVarText(typed));
        MoveOnAfterInput(row, field);
        return;
    } else if (field == u"POS_CalcType") {
        const CString text = LvVarText(typed);
        // Only the first character of a calculation type is kept ("Pauschal" gives "P"); an empty
        // cell becomes the translated default.
        value = COleVariant(text.IsEmpty() ? LvTranslate(u"@K=Kalkulation@K") : text.Left(1));
    } else if (field == u"POS_Rebate") {
        double percent = 0;
        // A text that does not parse as a German number is refused silently. The percentage is
        // stored as the multiplier rebateToMulti returns.
        if (typed.vt == VT_BSTR && !AfxParseGermanNumber(typed.GetString(), percent))
            return;
        AfxVariantToDouble(typed, percent);
        value = COleVariant(CzanKalk::rebateToMulti(percent));
    } else if (field == u"POS_TextType") {
        // Whatever was typed goes to the data layer, which fetches the article's text or says why it cannot.
        value = COleVariant(LvVarText(typed));
        RememberBeforeCatalogue(row);
        // The text type write is recorded before and after like a catalogue change, and does not
        // move the cursor.
        const long changed = WriteField(row, field, value);
        RememberAfterCatalogue(row);
        nm->bAccepted = changed != 0;
        return;
    } else if (field == u"POS_FT_FeeType") {
        long id = 0;
        CDaoRecordset* fees = CzanKalk::getFeeRec();
        try {
            // The typed short name is escaped for the recordset filter. A closed recordset, no
            // match or an exception leaves the fee type id 0.
            if (fees != nullptr && fees->IsOpen() &&
                fees->FindFirst(CString::Formatted(u"FT_ShortName = '%s'",
                                                   SqlEscapeApostrophes(LvVarText(typed)).GetString())))
                id = LvVarLong(fees->GetFieldValue(u"FT_ID"));
        } catch (CException* e) {
            e->Delete();
        }
        value = COleVariant(id);
    } else {
        return;
    }
    // The cell counts as accepted only when the list reports a change, and only then does quick
    // input move on.
    const long changed = WriteField(row, field, value);
    nm->bAccepted = changed != 0;
    if (changed != 0)
        MoveOnAfterInput(row, field);
}

// Writes menu text into the current cell through the same WriteField path. A locked LV, an
// unreadable row or a column without a field changes nothing.
void CLVGridList::SetCurrentCellValue(const CString& strText)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || pm->IsLvLocked())
        return;
    const long row = m_Grid.GetCurrentRow();
    const int col = m_Grid.GetCurrentColumn();
    if (row < 0 || !ReadRow(row))
        return;
    const CString field = GetColumnField(col);
    if (field.IsEmpty())
        return;
    ForgetCatalogueUndo();
    COleVariant value(strText);
    if (field == u"POS_Action") {
        CString text = strText;
        text.Trim();
        text.MakeUpper();
        const char16_t letter = text.IsEmpty() ? 0 : text[0];
        if (!CheckKindLetter(row, letter, false))
            return;
        // Unlike typing, an empty letter is the only way to clear the kind here, as the "normal"
        // kind command sends.
        value = COleVariant(letter == 0 ? CString() : CString(letter));
    }
    WriteField(row, field, value);
}

void CLVGridList::OnUnitCommand(UINT nID)
{
    const char16_t* text = nullptr;
    switch (nID) {
    case ID_UNIT_STCK:
        text = u"Stck";
        break;
    case ID_UNIT_M:
        text = u"@Meter@m";
        break;
    case ID_UNIT_M2:
        text = u"@Meter@m²";
        break;
    case ID_UNIT_M3:
        text = u"@Meter@m³";
        break;
    case ID_UNIT_L:
        text = u"@Liter@l";
        break;
    case ID_UNIT_LFDM:
        text = u"@Laufende Meter@lfdm";
        break;
    case ID_UNIT_H:
        text = u"@Stunden@h";
        break;
    // The percent unit goes in as it is; the other unit texts first pass through LvTranslate.
    case ID_UNIT_PERCENT:
        SetCurrentCellValue(u"%");
        return;
    default:
        return;
    }
    SetCurrentCellValue(LvTranslate(text));
}

void CLVGridList::OnKindCommand(UINT nID)
{
    // Maps kind menu commands to kind letters. The normal kind is the empty letter, which clears
    // the kind; an unknown id writes nothing.
    static const struct
    {
        UINT id;
        const char16_t* letter;
    } kinds[] = {{ID_KIND_NORMAL, u""},  {ID_KIND_TEXT, u"X"},     {ID_KIND_ALTERNATIVE, u"A"}, {ID_KIND_EVENTUAL, u"E"},
                 {ID_KIND_BAUSEITS, u"B"}, {ID_KIND_NEED_NO_GP, u"D"}, {ID_KIND_NEED_GP, u"C"},     {ID_KIND_SURCHARGE, u"%"},
                 {ID_KIND_HOURS, u"H"},  {ID_KIND_MATERIAL, u"M"}, {ID_KIND_SUB, u"U"}};
    for (const auto& k : kinds)
        if (k.id == nID)
            SetCurrentCellValue(k.letter);
}

void CLVGridList::OnToggleOffered()
{
    CLVPersistanceManager* pm = PM();
    const long row = m_Grid.GetCurrentRow();
    if (pm == nullptr || m_nGridKind != GRID_BIDDER || row < 0 || !ReadRow(row))
        return;
    // A VT_BOOL of -1 is true and 0 false, so the current offered state is flipped.
    COleVariant value(static_cast<short>(LvVarBool(Value(F_OF_OFFERED)) ? 0 : -1), VT_BOOL);
    const long changed = pm->ListDataSetFieldValue(value, row, CString(u"OF_Offered"));
    // The data is marked modified whatever the write reports. A result of 2 or more redraws every
    // row, a smaller one only this row.
    pm->SetModified(1);
    m_bReread = TRUE;
    if (changed >= 2)
        RedrawAll();
    else
        m_Grid.Redraw(row);
}

void CLVGridList::OnToggleOfferInput()
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_BIDDER)
        return;
    const long flags = pm->GetOfferInputFlags();
    const CString field = GetColumnField(m_Grid.GetCurrentColumn());
    if (field == u"OF_Material" || field == u"OF_Fee") {
        // Material and fee share bits 8 and 16. If either is set both are cleared, otherwise both
        // are set, so they always end up together.
        if (flags & (8 | 16)) {
            pm->ClearOfferInputField(8 | 16);
        } else {
            pm->SetOfferInputField(8);
            pm->SetOfferInputField(16);
        }
    } else {
        long bit = 0;
        if (field == u"OF_Remark")
            bit = 128;
        else if (field == u"OF_EP")
            bit = 32;
        else if (field == u"OF_GP")
            bit = 64;
        // A column outside these five has no input flag, and the toggle does nothing.
        if (bit == 0)
            return;
        if (flags & bit)
            pm->ClearOfferInputField(bit);
        else
            pm->SetOfferInputField(bit);
    }
    RedrawAll();
}

void CLVGridList::OnUpdateDynPrompt(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_BIDDER) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const long flags = pm->GetOfferInputFlags();
    const CString field = GetColumnField(m_Grid.GetCurrentColumn());
    int check = 0;
    // The check shows when the column's bit is clear. For material and fee, both bits must be
    // clear. Other columns stay enabled but unchecked.
    if (field == u"OF_Material" || field == u"OF_Fee")
        check = !(flags & 8) && !(flags & 16);
    else if (field == u"OF_Remark")
        check = !(flags & 128);
    else if (field == u"OF_EP")
        check = !(flags & 32);
    else if (field == u"OF_GP")
        check = !(flags & 64);
    pCmdUI->SetCheck(check);
}

void CLVGridList::OnUpdateOffered(CCmdUI* pCmdUI)
{
    const long row = m_Grid.GetCurrentRow();
    // Disabled outside the bidder grid or without a readable current row; otherwise the check
    // mirrors the row's OF_Offered.
    if (m_nGridKind != GRID_BIDDER || row < 0 || !ReadRow(row)) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->SetCheck(LvVarBool(Value(F_OF_OFFERED)) ? 1 : 0);
}
