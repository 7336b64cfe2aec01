// Positions grouped under a parent (sub-positions) and back, renumbering from a row, row texts taken in at a row
// (paste and drop), and the catalogue and offer-file commands of the positions grid.
#include "lv/editor/LVGridList.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "uiext/zanStdOut.h"
#include "win32/PromptService.h"

namespace {

void Inform(LPCTSTR text)
{
    PromptMessageBox(LvTranslate(text), MB_OK | MB_ICONINFORMATION);
}

long ItemId(const CItemWork& item)
{
    COleVariant id;
    return item.NamedValues.Lookup(u"POS_ID", id) ? LvVarLong(id) : 0;
}

} // namespace

int CLVGridList::ConvertToSubPosition(long nRow)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return 0;
    CString refusal;
    if (!pm->ConvertRowToSubPosition(nRow, refusal)) {
        if (!refusal.IsEmpty())
            PromptMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    m_bReread = TRUE;
    m_Grid.Redraw(nRow - 1);
    m_Grid.Redraw(nRow);
    return 1;
}

int CLVGridList::ConvertToNormalPosition(long nRow)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || !pm->ConvertRowToNormalPosition(nRow))
        return 0;
    m_bReread = TRUE;
    RedrawAll();
    return 1;
}

void CLVGridList::OfferNumbering(long firstRow, long count)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_LV || m_nRenumbering > 0 || pm->IsAutoRenumber() || pm->IsLvLocked())
        return;
    for (long row = firstRow; row < firstRow + count; ++row) {
        CString before, after;
        if (!pm->MissingNumberPlace(row, before, after))
            continue;
        // A new main position whose neighbours leave no number between them stays without one until the user
        // decides: its title's numbers from here on may be given anew, or he types one himself.
        CString text;
        if (before.IsEmpty() && !after.IsEmpty())
            text.Format(LvTranslate(u"Vor der Position %s ist keine Positionsnummer frei."), after.GetString());
        else if (after.IsEmpty())
            text.Format(LvTranslate(u"Nach der Position %s ist keine Positionsnummer frei."), before.GetString());
        else
            text.Format(LvTranslate(u"Zwischen den Positionen %s und %s ist keine Positionsnummer frei."),
                        before.GetString(), after.GetString());
        text += u"\n" + LvTranslate(u"Sollen die Positionen ab dieser Stelle neu nummeriert werden?");
        if (PromptMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            pm->RenumberPositionsFrom(row);
            m_bReread = TRUE;
            RedrawAll();
        }
        return;
    }
}

void CLVGridList::OnRenumber()
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_LV || !pm->IsAutoRenumber() || pm->IsLvLocked())
        return;
    const long row = m_Grid.GetCurrentRow();
    if (row < 0)
        return;
    if (PromptMessageBox(LvTranslate(u"Wollen Sie wirklich die Positionen ab dieser Stelle neu nummerieren?"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // An empty row in and out again: the manager renumbers from here on both times.
    ++m_nRenumbering;
    m_Grid.InsertRow(row);
    m_Grid.SetCurrentCell(row, std::max(0, m_Grid.GetCurrentColumn()));
    m_Grid.SendMessage(WM_KEYDOWN, VK_F6);
    --m_nRenumbering;
    RedrawAll();
}

void CLVGridList::OnDropRowText(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_LV || pm->IsLvLocked() || nm->pValue == nullptr)
        return;
    CString text = LvVarText(*nm->pValue);
    CItemWork record;
    if (!record.FromString(text))
        return;
    // Behind the record stands the id of the position it was copied from.
    const long sourceId = LvTextToLong(text);
    const long row = nm->nRow;
    long parent = 0;
    if (row > 0) {
        CItemWork above;
        if (pm->GetPositionValues(row - 1, above)) {
            const long aboveId = ItemId(above);
            if (above.OverPositionId == -1) {
                parent = aboveId;
            } else if (above.OverPositionId > 0) {
                COleVariant order;
                pm->ListDataGetFieldValue(order, row - 1, CString(u"POS_Order"));
                const double highest = LvVarDouble(DaoLookup(pm->GetDatabase(), u"max(POS_Order)", u"Position",
                                                             CString::Formatted(u"POS_OverPosition_ID = %ld",
                                                                                above.OverPositionId)));
                if (LvVarDouble(order) < highest)
                    parent = above.OverPositionId;
            }
        }
    }
    if (parent > 0) {
        record.OverPositionId = parent;
        if (record.Action != u"A")
            record.Action = u"U";
    } else {
        if (record.Action == u"U")
            record.Action.Empty();
        record.OverPositionId = 0;
    }
    const bool sourceIsParent = record.OverPositionId == 0 && sourceId > 0 &&
                                DaoCount(pm->GetDatabase(), u"POS_ID", u"Position",
                                         CString::Formatted(u"POS_OverPosition_ID = %ld", sourceId)) > 0;
    if (sourceIsParent)
        record.OverPositionId = -1;
    pm->SetPositionValues(row, record);
    long added = 0;
    if (sourceIsParent) {
        CItemWork written;
        pm->GetPositionValues(row, written);
        const long newParent = ItemId(written);
        std::vector<long> subs;
        try {
            CDaoRecordset rs(pm->GetDatabase());
            rs.Open(dbOpenSnapshot,
                    CString::Formatted(u"SELECT POS_ID FROM [Position] WHERE POS_OverPosition_ID = %ld ORDER BY "
                                       u"POS_Order",
                                       sourceId),
                    dbForwardOnly);
            for (; !rs.IsEOF(); rs.MoveNext())
                subs.push_back(LvVarLong(rs.GetFieldValue(0)));
            rs.Close();
            ++m_nDropping;
            for (long sub : subs) {
                const long at = row + 1 + added;
                if (!pm->ListDataInsert(at))
                    break;
                ++added;
                COleVariant id;
                pm->ListDataGetFieldValue(id, at, CString(u"POS_ID"));
                pm->CopyPositionContents(sub, LvVarLong(id));
                COleVariant over(newParent);
                pm->ListDataSetFieldValue(over, at, CString(u"POS_OverPosition_ID"));
                if (pm->IsAutoRenumber()) {
                    COleVariant empty{CString()};
                    pm->ListDataSetFieldValue(empty, at, CString(u"POS_Position"));
                }
            }
            --m_nDropping;
        } catch (CDaoException* e) {
            --m_nDropping;
            LvReportDao(u"LVGridList", __LINE__, e);
        }
    }
    nm->nCount = added;
    pm->SetModified(1);
    m_bReread = TRUE;
    m_Grid.Redraw(-1, -1);
}

void CLVGridList::InsertCatalogueArticles(int bNewRows, int nSearchMode, CString strProducer,
                                          const CString& strItemNo)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || pm->IsLvLocked() || m_nGridKind != GRID_LV)
        return;
    if (strProducer.IsEmpty())
        strProducer = pm->GetThbShort();
    std::vector<CItemWork> records;
    const int chosen = LvOutside().SearchArticles(records, strProducer, nSearchMode, strItemNo);
    if (chosen < 0) {
        Inform(u"Der Herstellerkatalog ist nicht verfügbar.");
        return;
    }
    if (chosen == 0 || records.empty())
        return;
    for (CItemWork& record : records)
        AppendBrandText(record);
    InsertArticleRecords(records, bNewRows);
}

void CLVGridList::AppendBrandText(CItemWork& article)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || !IsBrandEdition())
        return;
    const CString brand = pm->HasTormakCatalogue();
    if (brand.IsEmpty() || brand.CompareNoCase(article.Producer) != 0)
        return;
    // The article text mostly begins with the short text: only what follows it is the second text. A short text
    // that is the article text already (a search for long texts) gets nothing more.
    CString second = article.LongText;
    if (second.Left(article.Description.GetLength()) == article.Description)
        second = second.Mid(article.Description.GetLength());
    second.TrimLeft(u"\r\n");
    if (!second.IsEmpty())
        article.Description += u"\r\n" + second;
}

long CLVGridList::InsertArticleRecords(std::vector<CItemWork>& records, int bNewRows)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || pm->IsLvLocked() || m_nGridKind != GRID_LV || records.empty())
        return 0;
    pm->SetThbShort(records.back().Producer);
    const long current = m_Grid.GetCurrentRow();
    const long row = current < 0 ? 0 : current;
    const int column = m_Grid.GetCurrentColumn();
    long written = 0;
    // New rows go in through the grid, which counts them and has the list insert each one.
    ++m_nDropping;
    for (size_t i = 0; i < records.size(); ++i) {
        const long at = row + static_cast<long>(i);
        if (i > 0 || bNewRows) {
            const long rows = m_Grid.GetRowCount();
            m_Grid.InsertRow(at);
            if (m_Grid.GetRowCount() <= rows)
                break;
        }
        // The record keeps the kind and the parent of the place it goes to.
        CItemWork& record = records[i];
        COleVariant kind, over;
        pm->ListDataGetFieldValue(kind, at, CString(u"POS_Action"));
        pm->ListDataGetFieldValue(over, at, CString(u"POS_OverPosition_ID"));
        record.Action = LvVarText(kind);
        record.OverPositionId = static_cast<LONG>(LvVarLong(over));
        // The row written over (kind letters "K" and "L") holds the user's text and price: asked as for a typed
        // price, and kept for Undo. Its quantity is the tender's, not the catalogue's: the article takes it over,
        // as an article found by its number does.
        const bool over1 = i == 0 && !bNewRows;
        if (over1) {
            COleVariant quantity;
            pm->ListDataGetFieldValue(quantity, at, CString(u"POS_Quantity"));
            record.Quantity = LvVarDouble(quantity);
            AskOfferedForArticle(at, record);
            RememberBeforeCatalogue(at);
        }
        pm->SetPositionValues(at, record);
        // An inserted row got its number as it was inserted; the row written over (kind letters "K" and "L")
        // gets the next free number of its title here when it had none, so that no article stands in the LV (and
        // in its exports) without a number.
        if (!pm->IsAutoRenumber())
            pm->NumberNewPosition(at);
        if (over1)
            RememberAfterCatalogue(at);
        ++written;
    }
    --m_nDropping;
    if (written == 0)
        return 0;
    pm->SetModified(1);
    m_bReread = TRUE;
    m_Grid.Redraw(-1, -1);
    OfferNumbering(row, written);
    if (bNewRows && row + written < m_Grid.GetRowCount())
        m_Grid.SetCurrentCell(row + written, column < 0 ? 0 : column);
    if (IsVersion(u"ZanvikLV"))
        pm->ApplyAdditionals(1, 0);
    return written;
}

void CLVGridList::OnGridSearch(NMHDR* pNMHDR, LRESULT* pResult)
{
    reinterpret_cast<NMGRID*>(pNMHDR)->bDone = TRUE;
    *pResult = 0;
    OnSearchMaster();
}

void CLVGridList::OnSearchMaster()
{
    InsertCatalogueArticles(TRUE, m_pSettings->m_nCatalogueSearch == 0 ? 1 : 0, CString(), CString());
}

void CLVGridList::OnFileCurrentPosition()
{
    if (m_nGridKind != GRID_LV)
        return;
    FilePosition(m_Grid.GetCurrentRow());
}

void CLVGridList::FilePosition(long nRow)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_LV || nRow < 0)
        return;
    CItemWork item;
    if (!pm->GetPositionValues(nRow, item))
        return;
    if (item.Producer.IsEmpty())
        item.Producer = pm->GetThbShort();
    item.ListEP = item.EP;
    if (LvOutside().FileArticle(item) < 0)
        Inform(u"Der Herstellerkatalog ist nicht verfügbar.");
}

void CLVGridList::OnImportOfferFile()
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_nGridKind != GRID_LV || pm->IsLvLocked())
        return;
    const CString path = CPromptService::Instance().FileDialog(
        true, LvTranslate(u"Angebotsdatei importieren"), u"*.asd",
        LvTranslate(u"Angebotsdateien (*.asd)|*.asd|Alle Dateien (*.*)|*.*||"), u"asd", pm->GetAsdFolder());
    if (path.IsEmpty())
        return;
    std::vector<CItemWork> records;
    // The user chooses the file's articles in the catalogue's dialog; without a catalogue the file is taken whole.
    const int chosen = LvOutside().ChooseOfferArticles(records, path, pm->GetAsdFolder());
    if (chosen == LV_NO_CATALOGUE) {
        if (!ReadOfferFile(path, records))
            return;
    } else if (chosen <= 0) {
        return;
    }
    KeepOfferGrouping(records);
    if (records.empty())
        return;
    if (IsVersion(u"KesmarLV")) {
        // Articles of manufacturers the catalogue does not know are the wholesaler's own.
        const std::vector<CLvManufacturer> known = LvOutside().GetManufacturers();
        for (CItemWork& record : records) {
            const bool listed = std::any_of(known.begin(), known.end(), [&](const CLvManufacturer& m) {
                return m.Key.CompareNoCase(record.Producer) == 0 || m.Name.CompareNoCase(record.Producer) == 0;
            });
            if (!listed)
                record.Producer = u"SDRL";
        }
    }
    pm->SetThbShort(records.back().Producer);
    AppendOfferRecords(records);
}

int CLVGridList::ReadOfferFile(const CString& path, std::vector<CItemWork>& records)
{
    records.clear();
    CLvProject* read = nullptr;
    // The reader names a file it cannot open itself; lines it had to skip go to the output view.
    if (!AsdIO::ReadFromFile(path, read, 3, 1) || read == nullptr)
        return 0;
    const std::unique_ptr<CLvProject> project(read);
    for (const CString& problem : AsdIO::LastProblems())
        CzanStdOut::StdOut(problem);
    // The articles of every title in their order; a title begins a new group.
    for (INT_PTR t = 0; t < project->Root.Children.GetSize(); ++t) {
        const CLvStructure& title = project->Root.Children[t];
        for (INT_PTR i = 0; i < title.Items.GetSize(); ++i) {
            CItemWork record(title.Items[i]);
            record.Offered = 1;
            // A sub-article at the head of its title has no parent there.
            if (i == 0 && record.OverPositionId > 0) {
                record.OverPositionId = 0;
                if (record.Action == u"U")
                    record.Action.Empty();
            }
            records.push_back(record);
        }
    }
    return 1;
}

void CLVGridList::KeepOfferGrouping(std::vector<CItemWork>& records)
{
    // A sub-article belongs to the article before it; one that has none (first of its title, or its parent not
    // taken) becomes an ordinary article.
    bool parentBefore = false;
    for (CItemWork& record : records) {
        record.Offered = 1;
        if (record.OverPositionId > 0 && !parentBefore) {
            record.OverPositionId = 0;
            if (record.Action == u"U")
                record.Action.Empty();
        }
        if (record.OverPositionId <= 0)
            parentBefore = record.OverPositionId < 0;
    }
}

void CLVGridList::AppendOfferRecords(std::vector<CItemWork>& records)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return;
    long parentId = 0;
    long written = 0;
    ++m_nDropping;
    for (CItemWork& record : records) {
        const long row = pm->ListDataGetRowCount();
        if (!pm->ListDataInsert(row))
            break;
        COleVariant id;
        pm->ListDataGetFieldValue(id, row, CString(u"POS_ID"));
        // The file's grouping holds with the new ids.
        if (record.OverPositionId < 0)
            parentId = LvVarLong(id);
        else if (record.OverPositionId > 0)
            record.OverPositionId = parentId;
        else
            parentId = 0;
        pm->SetPositionValues(row, record);
        // The row was numbered as a new main position (by renumbering, or as the next free number of its
        // title) before it became a sub-position: sub-positions carry no number.
        if (record.OverPositionId > 0) {
            COleVariant empty{CString()};
            pm->ListDataSetFieldValue(empty, row, CString(u"POS_Position"));
        }
        ++written;
    }
    --m_nDropping;
    if (written == 0)
        return;
    pm->SetModified(1);
    m_bReread = TRUE;
    m_Grid.SetRowCount(pm->ListDataGetRowCount());
    RedrawAll();
    // The views were told of each new row before its article was written: the last one is told again, filled.
    if (CGuiManager::IsActiv() && CGuiManager::GetInstance())
        CGuiManager::GetInstance()->CtxEnter(
            u"I", CString::Formatted(u"%ld", pm->ListDataGetRowCount() - 1), this, 1);
}
