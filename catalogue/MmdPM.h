// The catalogue's document and persistence manager: the manufacturers' data sets of the material store shown as
// text books (a tree of manufacturers and goods groups, the articles of the current manufacturer with a cursor,
// the current article's fields), the search set and its filters, and the writing of articles.
#pragma once

#include <memory>
#include <vector>

#include "afx/CArray.h"
#include "catalogue/Hersteller.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GpDocument.h"
#include "framework/Observer.h"
#include "framework/PersistanceManager.h"

// The five texts of a filter: prefixes of article number, short text, goods group and calculation group, and a
// free text looked for anywhere in the short text, the full text or the goods group.
struct CMmdFilter
{
    CString ArtNo;
    CString ShortText;
    CString Group;
    CString CalcGroup;
    CString Free;
    // Only the articles that belong to no goods group (the navigator's node for them).
    bool NoGroup = false;
    void Clear() { *this = CMmdFilter(); }
};

class CMmdPM : public CPersistanceManager, public CObserverTarget
{
    DECLARE_DYNCREATE(CMmdPM)
public:
    // The navigator's goods-group id of the node that holds the articles of no goods group, and its text.
    static constexpr const char16_t* kNoGroupId = u"0";
    static CString NoGroupText();

    CMmdPM();
    ~CMmdPM() override;

    // --- the framework's operations
    int Init(CGpDocument* doc) override;
    void OnCtxChange() override;
    int IsCtxValid() override;
    void TinyChange(CObject* ctx) override;
    int TinyCommit(CObject* ctx) override;
    int ComboMustLoadList(CGpGuiObject* combo) override;
    int ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field) override;
    int DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields) override;
    int TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx) override;
    int ListDataGetRow(CArray<COleVariant>& values, const CStringArray& fields) override;
    int ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& fields) override;
    int ListDataDelete(long first, long count) override;
    long ListDataGetRowCount() override;
    long ListDataGetCurrentRow() override;
    long ListDataGetBookmark() override;
    void ListDataMoveFirst() override;
    void ListDataMoveNext() override;
    void ListDataMovePrev() override;
    void ListDataMoveLast() override;
    void ListDataMove(long row) override;
    int SaveWorkspace(LPCTSTR path) override;
    virtual void LoadArticleList(const CGpContext& ctx);
    int HandleEvent(CObserverSource* source, CObserverEvent* event) override;
    // The document whose views show this manager (null: none), without starting the manager again as Init does.
    void SetDocument(CGpDocument* doc) { m_pDocument = doc; }

    // --- manufacturers (one per active data set)
    int LoadHerstellerList(int writeTest);
    // Whether the data sets switched on differ from those the list was loaded from (one switched off or on in the
    // settings, one registered since).
    bool DataSetsChanged() const;
    const CArray<CHersteller>& GetHerstellerList() const { return m_Hersteller; }
    int GetCurrentIndex() const { return m_nCurrent; }
    const CHersteller* Current() const;
    CString CurrentId() const;
    int IsWritable() const;
    // 1 when selected (its "HauptWarenGruppen" opens); an unknown one keeps the current one.
    int SelectHersteller(const CString& id);
    int SelectHerstellerByName(const CString& name);
    // ID first, then display name; the text becomes the ID.
    int SelectHerstellerEither(CString& text);
    CString IdOfName(const CString& name) const;
    CString NameOfId(const CString& id) const;
    int FindHersteller(const CString& id) const;
    CString GetDataSetPath(const CString& id) const;
    // TYPE = "SYSTEM" (protected) or "USER"; nothing is written when unchanged. 1 when stored or unchanged.
    int SetProtected(const CString& id, int bProtected);
    // Lowers the count of manufacturers after a deletion.
    void DropHersteller(int index);

    // --- rebate groups
    int GetRabattGruppen(const CString& id, CArray<CRabGruppe>& out, int sorted);
    // The price factor of a rebate group of the current data set (0 when there is no group table).
    double GetRabattFactor(DWORD key);

    // --- the search set and the current list
    // Builds the full article set of a manufacturer (empty or unknown ID: the first one); false when it cannot.
    bool BuildSearchSet(const CString& id, bool force);
    void ApplyFilter(const CMmdFilter& filter);
    void Sort(int order, bool force);
    CMmdFilter& NavFilter() { return m_NavFilter; }
    CMmdFilter& SearchFilter() { return m_SearchFilter; }
    std::vector<CItemWork*>& CurrentList() { return m_List; }
    std::vector<std::unique_ptr<CItemWork>>& FullSet() { return m_All; }
    std::vector<std::unique_ptr<CItemWork>>& ImportList() { return m_Import; }
    CItemWork* CurrentArticle();
    void SetSearchTarget(CArray<CItemExchange>* target, int textKind)
    {
        m_pTarget = target;
        m_nTextKind = textKind;
    }
    CArray<CItemExchange>* GetSearchTarget() const { return m_pTarget; }
    int GetDefaultTextKind() const { return m_nTextKind; }
    void SetChosenArticle(long key) { m_lChosen = key; }
    // Hands the dialog's choice to the search target (mode 0 search, 1 select, 2 import).
    void DeliverResult(int mode);

    // --- articles
    // Fills the item from its article (key, or number and manufacturer); 1 when found, 0 with the item reset.
    int FillItem(CItemWork& item, bool reread);
    // Fills an LV item from the catalogue keeping what it holds of its own.
    void FillKeepingOwn(CItemWork& item);
    // Writes the article of the item (number, manufacturer ID and goods-group key needed); 1 when made.
    int CreateArticle(const CItemWork& item);
    // A new goods group of the current data set; its key, 0 on failure.
    DWORD CreateGoodsGroup(const CString& text);
    int DeleteGoodsGroup(DWORD key);
    int DeleteArticle(DWORD key);
    // Writes the list price of the manufacturer's article; 1 when written.
    int WritePrice(const CString& id, const CString& articleNumber, double price);
    CGpContext ArticleContext(DWORD key);
    // The goods groups (key, text) of the current data set, sorted by text.
    void GoodsGroups(CArray<DWORD>& ids, CStringArray& texts);

    void SetExtensionFilter(const CString& ext) { m_strExtFilter = ext; }
    void SetRebateComboReload() { m_bReloadRgrp = true; }
    // Reads the fee and other-cost types of the calculation again.
    void ReloadFeeData();

private:
    void SetRow(long row);
    void EnterRow();
    bool Passes(CItemWork& item, const CMmdFilter& filter);
    CString TablePath(const char16_t* table) const;

public:
    // "<ID>\<table>" for the manufacturer's data set.
    CString PathOf(const CString& id, const char16_t* table) const;

private:
    void ArticleRow(const CItemWork& item, const CStringArray& fields, CArray<COleVariant>& values);
    int CommitField(const CGpContext& ctx);

    int m_nCurrent = -1;
    CArray<CHersteller> m_Hersteller;
    std::vector<DWORD> m_loadedFrom; // the data sets switched on when the list was loaded
    CString m_strExtFilter;
    CMmdFilter m_NavFilter;
    CMmdFilter m_SearchFilter;
    CArray<CItemExchange>* m_pTarget = nullptr;
    int m_nTextKind = 0;
    int m_nSort = 0;
    std::vector<std::unique_ptr<CItemWork>> m_All;
    std::vector<CItemWork*> m_List;
    long m_lChosen = 0;
    std::vector<std::unique_ptr<CItemWork>> m_Import;
    long m_lRow = -1;
    CString m_strSetId; // the manufacturer whose set m_All holds
    bool m_bSetBuilt = false;
    bool m_bReloadRgrp = true, m_bReloadWrgrp = true, m_bReloadKart = true, m_bReloadLart = true,
         m_bReloadSart = true;
    CzanFeeDataArray m_Fee;
    CzanFeeDataArray m_Other;
};

class CMmdDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CMmdDoc)
public:
    CMmdDoc();
    ~CMmdDoc() override;
    CMmdPM* PM() { return static_cast<CMmdPM*>(GetPM()); }
    // Shows the catalogue library's manager, which outlives the document.
    void UseManager(CMmdPM& pm);
    // Sends the views a context update (a copy of the context with its change type).
    void SendUpdate(const CGpContext& ctx);

protected:
    void CreatePM() override;

private:
    bool m_bBorrowedPM = false;
};
