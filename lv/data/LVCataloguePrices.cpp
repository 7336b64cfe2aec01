// Positions brought in line with the manufacturer catalogue: the catalogue's texts and prices for every position
// that names an article, and quantities rounded up to whole packing units of the article.
#include "lv/data/LVPersistanceManager.h"

#include <cmath>
#include <map>
#include <set>

#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GuiManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

namespace {

void ShowModified()
{
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->ShowModifiedStatus();
}

void RefreshViews(CObject* sender)
{
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        gui->ShowModifiedStatus();
        gui->Refresh(sender, 0);
    }
}

// The article's short or long text, whichever is closer in length to the position's text (a tie takes the short).
CString CloserText(const CString& current, const CItemWork& article)
{
    const int n = current.GetLength();
    const int toShort = std::abs(article.Description.GetLength() - n);
    const int toLong = std::abs(article.LongText.GetLength() - n);
    return toLong < toShort ? article.LongText : article.Description;
}

} // namespace

int CLVPersistanceManager::UpdateCataloguePrices()
{
    if (m_pDatabase == nullptr)
        return 0;
    CLvOutsideServices& catalogue = LvOutside();
    if (!catalogue.IsCatalogueAvailable()) {
        PromptMessageBox(LvTranslate(u"Der Herstellerkatalog ist nicht verfügbar.\nDie Preise des LV bleiben "
                                     u"unverändert."),
                         MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    long missing = 0;
    bool marksChanged = false;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        const COleVariant yes(static_cast<short>(-1), VT_BOOL);
        const COleVariant no(static_cast<short>(0), VT_BOOL);
        std::set<long> markedTitles;
        CDaoRecordset rs(m_pDatabase);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position", 0);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const char16_t kind = GetPositionKind(&rs);
            const CString itemNo = LvVarText(rs.GetFieldValue(u"POS_ItemNo"));
            const CString producer = LvVarText(rs.GetFieldValue(u"POS_Producer"));
            if (!CPMStructure::TakesCataloguePrice(kind == 0 ? u' ' : kind) || itemNo.IsEmpty() || producer.IsEmpty()) {
                // A position that names no article any more has none that is missing.
                if (LvVarBool(rs.GetFieldValue(u"POS_Error"))) {
                    rs.Edit();
                    rs.SetFieldValue(u"POS_Error", no);
                    rs.Update();
                }
                continue;
            }
            CItemWork article;
            rs.Edit();
            if (!catalogue.GetArticle(article, producer, itemNo)) {
                // The position keeps its text and prices: a missing article is marked and reported, not priced 0.
                rs.SetFieldValue(u"POS_Error", yes);
                markedTitles.insert(LvVarLong(rs.GetFieldValue(u"POS_ST_ID")));
                ++missing;
            } else {
                rs.SetFieldValue(u"POS_Description",
                                 COleVariant(CloserText(LvVarText(rs.GetFieldValue(u"POS_Description")), article)));
                rs.SetFieldValue(u"POS_CalcType", COleVariant(article.CalcType));
                rs.SetFieldValue(u"POS_ListEP", COleVariant(article.ListEP));
                rs.SetFieldValue(u"POS_EP", COleVariant(article.EP));
                rs.SetFieldValue(u"POS_Error", no);
                // Priced from the catalogue, the position is offered at that price.
                if (article.Offered)
                    rs.SetFieldValue(u"POS_Offered", yes);
            }
            rs.Update();
        }
        rs.Close();
        marksChanged = MarkStructureOfTitles(markedTitles);
        return 1;
    });
    if (!done)
        return 0;
    // The surcharges and the totals follow the new prices.
    ApplyAdditionals(1, 1);
    m_pCalculator->CalcStructureSums(m_pDatabase, 0, u"P", 1, 1);
    SetModified(1);
    RefreshViews(this);
    if (marksChanged)
        LvShell().RefreshTrees();
    if (missing > 0) {
        CString text;
        text.Format(LvTranslate(u"%ld Artikel wurden im Katalog nicht gefunden.\nDie Positionen sind markiert und "
                                u"behalten ihre Texte und Preise."),
                    missing);
        PromptMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return 1;
}

bool CLVPersistanceManager::MarkStructureOfTitles(const std::set<long>& titles)
{
    // The tree shows the nodes that hold a position whose article is missing: the titles and every node above them,
    // and no other.
    std::map<long, long> parents;
    CDaoRecordset rs(m_pDatabase);
    rs.Open(dbOpenDynaset, u"SELECT ST_ID, ST_Parent, ST_Error FROM Structure", 0);
    for (; !rs.IsEOF(); rs.MoveNext())
        parents[LvVarLong(rs.GetFieldValue(u"ST_ID"))] = LvVarLong(rs.GetFieldValue(u"ST_Parent"));
    std::set<long> marked;
    for (long node : titles)
        for (int depth = 0; node > 0 && depth < 64 && marked.insert(node).second; ++depth) {
            const auto parent = parents.find(node);
            node = parent != parents.end() ? parent->second : 0;
        }
    bool changed = false;
    if (!parents.empty())
        rs.MoveFirst();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const bool mark = marked.count(LvVarLong(rs.GetFieldValue(u"ST_ID"))) > 0;
        if (LvVarBool(rs.GetFieldValue(u"ST_Error")) != mark) {
            rs.Edit();
            rs.SetFieldValue(u"ST_Error", COleVariant(static_cast<short>(mark ? -1 : 0), VT_BOOL));
            rs.Update();
            changed = true;
        }
    }
    rs.Close();
    return changed;
}

int CLVPersistanceManager::RoundToPackingUnits()
{
    if (m_pDatabase == nullptr)
        return 0;
    CLvOutsideServices& catalogue = LvOutside();
    if (!catalogue.IsCatalogueAvailable()) {
        PromptMessageBox(LvTranslate(u"Der Herstellerkatalog ist nicht verfügbar.\nDie Mengen des LV bleiben "
                                     u"unverändert."),
                         MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const CString unit = LvTranslate(u"@Verpackungseinheit@VE");
    std::set<long> changed;
    const int done = LvReported(LV_SRC_PM, __LINE__, [&] {
        CDaoRecordset rs(m_pDatabase);
        // Compared in code: a position without a unit is rounded like any other.
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position", 0);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (LvSameText(LvVarText(rs.GetFieldValue(u"POS_Unit")), unit))
                continue;
            const double q = LvVarDouble(rs.GetFieldValue(u"POS_Quantity"));
            const double g = LvVarDouble(rs.GetFieldValue(u"POS_GP"));
            CItemWork article;
            if (!catalogue.GetArticle(article, LvVarText(rs.GetFieldValue(u"POS_Producer")),
                                      LvVarText(rs.GetFieldValue(u"POS_ItemNo"))))
                continue;
            const double p = article.Factor2;
            if (!(p > 1.0) || !(q > 0.0))
                continue;
            // Up to 1 % of a package above whole packages opens no further package.
            const double n = std::floor(q / p - 0.01) + 1.0;
            const double total = g * (n * p) / q;
            rs.Edit();
            rs.SetFieldValue(u"POS_Unit", COleVariant(unit));
            rs.SetFieldValue(u"POS_Quantity", COleVariant(n));
            rs.SetFieldValue(u"POS_EP", COleVariant(total / n));
            rs.SetFieldValue(u"POS_GP", COleVariant(total));
            rs.Update();
            const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            changed.insert(id);
            // The bidders' offers are for the same packages.
            CDaoRecordset offers(m_pDatabase);
            offers.Open(dbOpenDynaset,
                        CString::Formatted(u"SELECT OF_Quantity, OF_EP, OF_GP FROM Offer WHERE OF_POS_ID = %ld", id),
                        0);
            for (; !offers.IsEOF(); offers.MoveNext()) {
                const double qb = LvVarDouble(offers.GetFieldValue(u"OF_Quantity"));
                const double gb = LvVarDouble(offers.GetFieldValue(u"OF_GP"));
                offers.Edit();
                offers.SetFieldValue(u"OF_Quantity", COleVariant(n));
                if (qb > 0.0) {
                    const double totalB = gb * (n * p) / qb;
                    offers.SetFieldValue(u"OF_EP", COleVariant(totalB / n));
                    offers.SetFieldValue(u"OF_GP", COleVariant(totalB));
                }
                offers.Update();
            }
            offers.Close();
        }
        rs.Close();
        // Every title with a changed position, and the nodes above it, must sum again; for the bidders as well.
        for (long id : changed) {
            const CGpContext path = CPMStructure::GetPositionCtxPath(m_pDatabase, id);
            if (path.m_Names.GetSize() < 2)
                continue;
            CGpContext title = path;
            title.Rem(); // the position itself
            CPMStructure::SetStructureFlag(title, m_pDatabase, u"ST_MustCalcSum", 1);
            CPMStructure::SetTendererStructureFlag(title, m_pDatabase, u"TS_MustCalcSum", 1);
        }
        return 1;
    });
    if (!done)
        return 0;
    if (!changed.empty()) {
        SetModified(1);
        ShowModified();
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->CtxEnter(u"P", this, 1);
    }
    return 1;
}
