// Extras › Materialdaten: the material library's goods basket, article-set choice and DATANORM import opened as
// a calling program opens them, over the data sets the user registered; what they return is written to the
// output view, and the basket's articles go into the title in the positions grid.
#include <vector>

#include "afxui/CCmdTarget.h"
#include "afxui/CWinApp.h"
#include "exchange/model/ItemExchange.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVGridList.h"
#include "material/store/ArtikelSet.h"
#include "material/store/MmdInterface.h"
#include "material/ui/BasketDlg.h"
#include "material/ui/ChooseSetDlg.h"
#include "material/ui/DnImportDlg.h"
#include "uiext/zanStdOut.h"

namespace {

// A group of article sets: a table with a sub-table whose handle is one of its keys (each such sub-table is a set).
MMDTABLE FindSetGroup(MMDTABLE parent, int depth)
{
    MMDPOSITION pos = MmdGetFirstTablePosition(parent);
    while (pos != nullptr) {
        MMDTABLE t = MmdGetNextTable(pos, parent);
        if (t == nullptr)
            continue;
        if (parent != nullptr && MmdFindKey(parent, MmdGetTableHandle(t)) == MMD_OK)
            return parent;
        if (depth < 4)
            if (MMDTABLE group = FindSetGroup(t, depth + 1))
                return group;
    }
    return nullptr;
}

// The first set group of the registered data sets, its data set selected.
MMDTABLE FirstSetGroup()
{
    MmdActivateDataSets(nullptr);
    for (int n = 0;; ++n) {
        const MMDHANDLE set = MmdGetDataSet(n);
        if (set == 0)
            return nullptr;
        MMDHANDLE current = 0;
        MmdSelectDataSet(current, set);
        if (MMDTABLE group = FindSetGroup(nullptr, 0))
            return group;
    }
}

CString ArticleName(MMDHANDLE article)
{
    CString text;
    MmdGetShortText(text, article);
    text.Trim();
    const CString number(MmdGetHandleName(article));
    return text.IsEmpty() ? number : number + u" " + text;
}

// The positions grid of the title shown, when articles can go into it (an LV open for changes).
CLVGridList* TitleGrid()
{
    CLVGridList* grid = CLVGuiManager::ShownTitleGrid();
    if (grid == nullptr)
        return nullptr;
    CLVPersistanceManager* pm = grid->PM();
    return pm != nullptr && !pm->IsLvLocked() ? grid : nullptr;
}

// The article as a position: from the catalogue where it has the data set, else with its number and short text.
CItemWork BasketArticle(MMDHANDLE article, float quantity)
{
    CString id;
    MmdGetDataSetId(id, MmdGetDataSetOfHandle(article));
    id.Trim();
    LPCTSTR name = MmdGetHandleName(article);
    const CString number = name != nullptr ? CString(name) : CString();
    CItemWork item;
    if (!LvOutside().GetArticle(item, id, number)) {
        item.Reset(1);
        item.Producer = id;
        item.ItemNo = number;
        MmdGetShortText(item.Description, article);
    }
    item.Quantity = quantity;
    item.TextChoice = CItemWork::TT_SHORT;
    item.TextType = GetTextTypeAbbr(CItemWork::TT_SHORT);
    return item;
}

} // namespace

CArtikelSetList& CLVGuiManager::Basket()
{
    if (m_pBasket == nullptr)
        m_pBasket = std::make_shared<CArtikelSetList>();
    return *m_pBasket;
}

void CLVGuiManager::OnMatBasket(UINT nID)
{
    MmdActivateDataSets(nullptr);
    CArtikelSetList& basket = Basket();
    const CString title = AppText(u"Warenkorb");
    // The dialog works on a copy and writes it back on OK: the basket keeps what is put into it.
    const int r = nID == ID_MAT_BASKET_EX ? MmdEditBasketEx(&basket, title) : MmdEditBasket(&basket, title);
    if (r != IDOK)
        return;
    const int count = static_cast<int>(basket.GetCount());
    CString line = CString::Formatted(AppText(u"Warenkorb: %d Artikel"), count);
    if (count > 0)
        line += u"\n" + AppText(u"Extras › Materialdaten › Warenkorb in Titel übernehmen stellt sie in den Titel, "
                                  u"der in der Positionsliste steht.");
    CzanStdOut::StdOut(line);
}

void CLVGuiManager::OnMatBasketTake()
{
    CArtikelSetList& basket = Basket();
    if (basket.GetCount() == 0) {
        CzanStdOut::StdOut(AppText(u"Der Warenkorb ist leer."));
        return;
    }
    CLVGridList* grid = TitleGrid();
    if (grid == nullptr) {
        AfxMessageBox(AppText(u"Die Artikel des Warenkorbs gehen in einen Titel: bitte zuerst einen Titel wählen, "
                              u"dessen Positionen in der Positionsliste stehen."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::vector<CItemWork> records;
    for (CArtikelSetItem* item : basket.Items())
        if (item != nullptr && item->m_hArtikel != 0 && item->m_fAnzahl != 0)
            records.push_back(BasketArticle(item->m_hArtikel, item->m_fAnzahl));
    const long written = records.empty() ? 0 : grid->InsertArticleRecords(records, TRUE);
    if (written <= 0) {
        CzanStdOut::StdOut(AppText(u"Es wurde kein Artikel des Warenkorbs übernommen."));
        return;
    }
    // Taken: the basket is empty again.
    basket.Reset();
    basket.m_bValid = 1;
    ShowModifiedStatus();
    CzanStdOut::StdOut(CString::Formatted(AppText(u"%d Artikel des Warenkorbs in den Titel übernommen."),
                                          static_cast<int>(written)));
}

void CLVGuiManager::OnUpdateMatBasketTake(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pBasket != nullptr && m_pBasket->GetCount() > 0 && TitleGrid() != nullptr);
}

void CLVGuiManager::OnMatChooseSet()
{
    MMDTABLE group = FirstSetGroup();
    if (group == nullptr) {
        AfxMessageBox(AppText(u"Kein Materialdatensatz enthält Artikelsets."), MB_OK | MB_ICONINFORMATION);
        return;
    }
    CArtikelSetList list;
    list.m_pTable = group;
    if (MmdChooseArticleSetOf(&list, AppText(u"Artikelset wählen"), 0, 0, FALSE) != IDOK || list.m_hSetArticle == 0)
        return;
    CString line = CString::Formatted(AppText(u"Artikelset: %s"), CString(MmdGetHandleName(list.m_hSetArticle)));
    for (CArtikelSetItem* item : list.Items())
        line += CString::Formatted(u"\n  %g × %s", static_cast<double>(item->m_fAnzahl), ArticleName(item->m_hArtikel));
    CzanStdOut::StdOut(line);
}

void CLVGuiManager::OnMatDatanorm()
{
    MmdActivateDataSets(nullptr);
    if (MmdGetDataSet(0) == 0) {
        AfxMessageBox(AppText(u"Es ist noch kein Materialdatensatz eingetragen, in den eine DATANORM-Datei eingelesen "
                              u"werden kann.\n\nDen ersten Datensatz legt Datei › Import › Datanorm an: Datei wählen, "
                              u"Herstellerkürzel und Namen eingeben, mit OK einen Ziel-Datensatz (.mmd) wählen. "
                              u"Danach liest Extras › Materialdaten › DATANORM einlesen weitere Lieferungen in ihn ein."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    CMatDatanormOutcome outcome;
    if (MatShowDatanormImport(0, nullptr, &outcome) != IDOK)
        return;
    // The imported records are written into the data set's file at once.
    MmdSaveAndUnlockDataSets(1);
    const CDnImportReader::Counts& c = outcome.counts;
    if (!c.FiledAnything()) {
        CzanStdOut::StdOut(MatDatanormNothingFiled(outcome.file, c));
        return;
    }
    CString name;
    MmdGetManufacturerName(name, outcome.dataSet);
    CString line = CString::Formatted(AppText(u"DATANORM-Datei %s in den Datensatz %s eingelesen: %d Artikel, "
                                              u"%d Preise, %d Texte abgelegt."),
                                      outcome.file, name, c.articles, c.prices, c.texts);
    if (c.skippedChanges > 0)
        line += CString::Formatted(AppText(u" %d Änderungs- oder Löschsätze nicht übernommen."), c.skippedChanges);
    CzanStdOut::StdOut(line);
}
