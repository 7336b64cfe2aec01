// Extras › Materialdaten: the material library's goods basket, article-set choice and DATANORM import opened as
// a calling program opens them, over the data sets the user registered; what they return is written to the
// output view.
#include "afxui/CCmdTarget.h"
#include "afxui/CWinApp.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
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

} // namespace

void CLVGuiManager::OnMatBasket(UINT nID)
{
    CArtikelSetList basket;
    MmdActivateDataSets(nullptr);
    const CString title = AppText(u"Warenkorb");
    const int r = nID == ID_MAT_BASKET_EX ? MmdEditBasketEx(&basket, title) : MmdEditBasket(&basket, title);
    if (r == IDOK)
        CzanStdOut::StdOut(CString::Formatted(AppText(u"Warenkorb: %d Artikel"), static_cast<int>(basket.GetCount())));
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
        AfxMessageBox(AppText(u"Es ist kein Materialdatensatz eingetragen."), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The imported records are written into the data set's file at once.
    if (MmdShowDatanormImport(0, nullptr) == IDOK)
        MmdSaveAndUnlockDataSets(1);
}
