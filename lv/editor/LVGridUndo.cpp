// Undo of a catalogue text in the positions grid: a text fetched from the catalogue (an article by its number, the
// kind letters "K" and "L", the text type, the tender texts) replaces what the user wrote, and with an article the
// price and the unit too. What the position held before is kept, and one Undo (Ctrl+Z in the grid, in the text
// editor the keyboard was left in, Bearbeiten › Rückgängig) writes it back whole.
#include "lv/editor/LVGridList.h"

#include "exchange/model/ItemExchange.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVGridTextEditor.h"

namespace {

// A position as the undo compares it: a value it no longer holds means that something else changed the position
// since, and then the undo would write over that.
bool SameCatalogueState(const CItemWork& a, const CItemWork& b)
{
    auto plain = [](CString text) {
        text.Remove(u'\r');
        return text;
    };
    return plain(a.Description) == plain(b.Description) && a.Unit == b.Unit && a.EP == b.EP && a.ListEP == b.ListEP &&
           a.Offered == b.Offered && a.TextType == b.TextType && a.ItemNo == b.ItemNo && a.Producer == b.Producer &&
           a.Quantity == b.Quantity && a.Action == b.Action && a.CalcType == b.CalcType &&
           a.OverPositionId == b.OverPositionId;
}

// The position of the row with its short-text length, which the catalogue's texts set and a write puts back.
bool ReadUndoPosition(CLVPersistanceManager* pm, long row, CItemWork& item)
{
    if (pm == nullptr || !pm->GetPositionValues(row, item))
        return false;
    COleVariant length;
    if (pm->ListDataGetFieldValue(length, row, CString(u"POS_ShortLength")))
        SetShortTextLength(item, static_cast<LONG>(LvVarLong(length)));
    return true;
}

long UndoPositionId(const CItemWork& item)
{
    COleVariant id;
    return item.NamedValues.Lookup(u"POS_ID", id) ? LvVarLong(id) : 0;
}

} // namespace

long CLVGridList::FindPositionRow(long nPositionId)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || nPositionId <= 0)
        return -1;
    const long rows = m_Grid.GetRowCount();
    for (long row = 0; row < rows; ++row) {
        COleVariant id;
        if (pm->ListDataGetFieldValue(id, row, CString(u"POS_ID")) && LvVarLong(id) == nPositionId)
            return row;
    }
    return -1;
}

void CLVGridList::RememberBeforeCatalogue(long nRow)
{
    CLVPersistanceManager* pm = PM();
    auto before = std::make_unique<CItemWork>();
    if (!ReadUndoPosition(pm, nRow, *before)) {
        ForgetCatalogueUndo();
        return;
    }
    // The catalogue writing again into what it wrote (an article by its number, then its long text): one Undo
    // takes the position back to what the user had.
    if (m_pUndoBefore != nullptr && m_pUndoAfter != nullptr && m_nUndoPositionId == UndoPositionId(*before) &&
        SameCatalogueState(*m_pUndoAfter, *before))
        return;
    m_nUndoPositionId = UndoPositionId(*before);
    m_pUndoBefore = std::move(before);
    m_pUndoAfter.reset();
}

void CLVGridList::RememberAfterCatalogue(long nRow)
{
    if (m_pUndoBefore == nullptr)
        return;
    auto after = std::make_unique<CItemWork>();
    if (!ReadUndoPosition(PM(), nRow, *after) || UndoPositionId(*after) != m_nUndoPositionId) {
        ForgetCatalogueUndo();
        return;
    }
    // Nothing came (no such article, no text of that type): nothing to take back either.
    if (SameCatalogueState(*after, *m_pUndoBefore)) {
        ForgetCatalogueUndo();
        return;
    }
    m_pUndoAfter = std::move(after);
}

void CLVGridList::ForgetCatalogueUndo()
{
    m_nUndoPositionId = 0;
    m_pUndoBefore.reset();
    m_pUndoAfter.reset();
}

BOOL CLVGridList::CanUndoCatalogueText()
{
    CLVPersistanceManager* pm = PM();
    if (m_pUndoBefore == nullptr || m_pUndoAfter == nullptr || pm == nullptr || pm->IsLvLocked() ||
        m_nGridKind != GRID_LV)
        return FALSE;
    const long row = FindPositionRow(m_nUndoPositionId);
    CItemWork now;
    return row >= 0 && ReadUndoPosition(pm, row, now) && SameCatalogueState(now, *m_pUndoAfter) ? TRUE : FALSE;
}

BOOL CLVGridList::UndoCatalogueText()
{
    if (!CanUndoCatalogueText())
        return FALSE;
    CLVPersistanceManager* pm = PM();
    const long row = FindPositionRow(m_nUndoPositionId);
    // An editor open on the position shows what the catalogue wrote: it goes without writing it back.
    if (m_Grid.IsEditing())
        m_Grid.CancelCellInput();
    const std::unique_ptr<CItemWork> before = std::move(m_pUndoBefore);
    ForgetCatalogueUndo();
    pm->SetPositionValues(row, *before);
    // The form views and the output's sums follow as after a typed text; every cell of the row changed.
    AfterWrite(row, u"POS_Description", COleVariant(before->Description), 2);
    // The keyboard stays where the user was: in the grid, on the position.
    if (m_Grid.GetCurrentRow() != row)
        m_Grid.SetCurrentRow(row);
    m_Grid.SetFocus();
    return TRUE;
}

// The grid's text editor is open and has typing of its own to take back.
static bool GridTextEditorCanUndo(CGridCtrl& grid, CLVGridTextEditor* editor)
{
    CWnd* open = grid.IsEditing() ? grid.GetCellEditor() : nullptr;
    return editor != nullptr && open != nullptr && open->m_hWnd == editor->m_hWnd &&
           editor->SendMessage(EM_CANUNDO) != 0;
}

void CLVGridList::OnEditUndo()
{
    // An editor with typing of its own takes that back first (a cell's line edit answers Ctrl+Z itself).
    if (GridTextEditorCanUndo(m_Grid, m_pTextEditor)) {
        m_pTextEditor->SendMessage(EM_UNDO);
        return;
    }
    if (UndoCatalogueText())
        return;
    CzanFormView::OnEditUndo();
}

void CLVGridList::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    if (GridTextEditorCanUndo(m_Grid, m_pTextEditor)) {
        pCmdUI->Enable(TRUE);
        return;
    }
    if (CanUndoCatalogueText()) {
        pCmdUI->Enable(TRUE);
        return;
    }
    CzanFormView::OnUpdateEditUndo(pCmdUI);
}
