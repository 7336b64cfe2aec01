// The catalogue manager's side of its views: cursor, tree rows, detail and list rows, combo lists, field
// commits and the navigator's events.
#include <algorithm>

#include "catalogue/KatText.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#include "material/store/MmdInterface.h"

namespace {

// Opens a table by its full path with no parent table, and gives null whenever the store answers
// anything but MMD_OK, so every caller checks the result before use.
MMDTABLE OpenPath(const CString& path)
{
    MMDTABLE t = nullptr;
    return MmdOpenTable(t, nullptr, path) == MMD_OK ? t : nullptr;
}

// The handle's name text; handle 0 or a handle without a name gives an empty string. It serves
// both as an article's number (the "lep" commit) and as the name of a goods group's sub-table.
CString NameOf(DWORD h)
{
    LPCTSTR name = h ? MmdGetHandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

// Text is read as a German-style number: dots are dropped as thousands separators and the comma
// becomes the decimal point, so "1.234,5" becomes "1234.5" and yields 1234.5. Other variant types
// are converted to a double, and a copy that does not end up as VT_R8 gives 0.
double VarDouble(const COleVariant& v)
{
    COleVariant copy(v);
    if (copy.vt == VT_BSTR) {
        CString t = copy.bstrVal;
        t.Remove(u'.');
        t.Replace(u',', u'.');
        // With no end pointer, text that is not a number gives 0 and any trailing text is ignored.
        return std::strtod(t.ToUtf8().c_str(), nullptr);
    }
    copy.ChangeType(VT_R8);
    return copy.vt == VT_R8 ? copy.dblVal : 0.0;
}

// Any variant as text; when the conversion does not give a BSTR, the result is an empty string.
CString VarText(const COleVariant& v)
{
    COleVariant copy(v);
    copy.ChangeType(VT_BSTR);
    return copy.vt == VT_BSTR ? CString(copy.bstrVal) : CString();
}

// Any variant as a long; 0 when the converted copy is not VT_I4, so an empty combo value reads as
// group 0.
long VarLong(const COleVariant& v)
{
    COleVariant copy(v);
    copy.ChangeType(VT_I4);
    return copy.vt == VT_I4 ? copy.lVal : 0;
}

} // namespace

// Every cursor move goes through here, so the GUI manager is told of the article under the new
// row.
void CMmdPM::SetRow(long row)
{
    m_lRow = row;
    EnterRow();
}

// Enters an "A" level whose id is the current article's handle; off the list the bookmark, and so
// the id, is -1.
void CMmdPM::EnterRow()
{
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->CtxEnter(u"A", CString::Formatted(u"%ld", ListDataGetBookmark()), this, 1);
}

long CMmdPM::ListDataGetRowCount()
{
    return static_cast<long>(m_List.size());
}

long CMmdPM::ListDataGetCurrentRow()
{
    return m_lRow;
}

// The bookmark is the article handle, not the row index; -1 when no row is current.
long CMmdPM::ListDataGetBookmark()
{
    CItemWork* a = CurrentArticle();
    return a ? static_cast<long>(a->ArticleHandle) : -1;
}

// Cursor convention used by all moves: -1 lies before the first row (or the list is empty), -2
// lies past the last row.
void CMmdPM::ListDataMoveFirst()
{
    SetRow(m_List.empty() ? -1 : 0);
}

// Off the list (-1 or -2) nothing happens; only First, Last or Move bring the cursor back. With 3
// rows, Next from row 2 gives -2.
void CMmdPM::ListDataMoveNext()
{
    if (m_lRow < 0)
        return;
    SetRow(m_lRow + 1 >= static_cast<long>(m_List.size()) ? -2 : m_lRow + 1);
}

// Prev from row 0 gives -1, the before-first position.
void CMmdPM::ListDataMovePrev()
{
    if (m_lRow < 0)
        return;
    SetRow(m_lRow - 1 < 0 ? -1 : m_lRow - 1);
}

// On an empty list the cursor goes to -2 here, while MoveFirst gives -1.
void CMmdPM::ListDataMoveLast()
{
    SetRow(m_List.empty() ? -2 : static_cast<long>(m_List.size()) - 1);
}

// Out-of-range rows are clamped to the off-list markers: with 3 rows, row 5 becomes -2 and row -7
// becomes -1.
void CMmdPM::ListDataMove(long row)
{
    if (row >= static_cast<long>(m_List.size()))
        row = -2;
    else if (row < 0)
        row = -1;
    SetRow(row);
}

// Valid only with a manufacturer level whose id is not "-1", and a top level that is either an
// article or a goods group with an id other than "-1"; a top "T" level gives 0.
int CMmdPM::IsCtxValid()
{
    const int h = m_Ctx.GetLvlFromCtx(u"H", 1);
    if (h < 0 || m_Ctx.GetIDFromCtx(u"H", 1) == u"-1")
        return 0;
    const CString top = m_Ctx.GetTopCtxName(1);
    if (top == u"A")
        return 1;
    if (top == u"W")
        return m_Ctx.GetTopCtxID(1) != u"-1" ? 1 : 0;
    return 0;
}

// Only root, level and refresh changes matter. The changed level is the id level when set, else
// the name level. A change at level 0 or 1 in a context deeper than one level selects the
// manufacturer named at "H" before the list is reloaded.
void CMmdPM::OnCtxChange()
{
    const int type = m_Ctx.m_nChangeType;
    if (type != CGpContext::ctRoot && type != CGpContext::ctLevels && type != CGpContext::ctRefresh)
        return;
    const int changed = m_Ctx.m_nChangedIDLevel >= 0 ? m_Ctx.m_nChangedIDLevel : m_Ctx.m_nChangedNameLevel;
    if ((changed == 0 || changed == 1) && m_Ctx.GetDepth(1) > 1)
        SelectHersteller(m_Ctx.GetIDFromCtx(u"H", 1));
    const CString top = m_Ctx.GetTopCtxName(1);
    // The list is rebuilt at the root, at a manufacturer, or at a goods group when the change lies
    // at level 2 or above it.
    if (top == u"T" || top == u"H" || (top == u"W" && changed <= 2))
        LoadArticleList(m_Ctx);
}

// Without an "H" level, or with id "-1" or empty, the list is emptied and the cursor set to -1.
// The full set is rebuilt only when none is built or it belongs to another manufacturer (compared
// without case); if building fails, the list stays as it was. The cursor is set directly, so no
// context is entered here.
void CMmdPM::LoadArticleList(const CGpContext& ctx)
{
    const CString id = ctx.GetIDFromCtx(u"H", 1);
    if (ctx.GetLvlFromCtx(u"H", 1) < 0 || id == u"-1" || id.IsEmpty()) {
        m_List.clear();
        m_lRow = -1;
        return;
    }
    if (!m_bSetBuilt || m_strSetId.CompareNoCase(id) != 0)
        if (!BuildSearchSet(id, false))
            return;
    // Both group conditions are reset first, so a filter from an earlier group never carries over
    // to a manufacturer or another group.
    m_NavFilter.Group.Empty();
    m_NavFilter.NoGroup = false;
    if (ctx.GetLvlFromCtx(u"W", 1) >= 0 && ctx.GetIDFromCtx(u"W", 1) == kNoGroupId) {
        m_NavFilter.NoGroup = true;
    } else if (ctx.GetLvlFromCtx(u"W", 1) >= 0) {
        const CString w = ctx.GetIDFromCtx(u"W", 1);
        // The group id is read as a decimal key; non-numeric text gives key 0.
        const DWORD key = static_cast<DWORD>(std::strtoul(w.ToUtf8().c_str(), nullptr, 10));
        // The group's articles carry its shown name.
        m_NavFilter.Group = MmdGetGoodsGroupText(key);
    }
    // Filter, then a forced sort by order 1, then the cursor goes to the first row.
    ApplyFilter(m_NavFilter);
    Sort(1, true);
    m_lRow = m_List.empty() ? -1 : 0;
}

// One variant per requested field, in the fields' order; an unknown name still adds an empty
// variant, so positions stay aligned with the caller's columns. "kart" gives -1 for no calculation
// type, 1 for the blanket type (matched without case) and 0 otherwise, the same ids ComboLoadList
// offers.
void CMmdPM::ArticleRow(const CItemWork& a, const CStringArray& fields, CArray<COleVariant>& values)
{
    values.RemoveAll();
    for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
        const CString& f = fields[i];
        COleVariant v;
        if (f == u"art")
            v = COleVariant(static_cast<long>(a.ArticleHandle));
        else if (f == u"artno")
            v = COleVariant(a.ItemNo);
        else if (f == u"hst")
            v = COleVariant(a.Producer);
        else if (f == u"wrgrp")
            v = COleVariant(static_cast<long>(a.ProductGroupId));
        else if (f == u"ktxt")
            v = COleVariant(a.Description);
        else if (f == u"ltxt")
            v = COleVariant(a.LongText);
        else if (f == u"suchb")
            v = COleVariant(a.SearchTerm);
        else if (f == u"lep")
            v = COleVariant(a.ListEP);
        else if (f == u"rgrp")
            v = COleVariant(static_cast<long>(a.RebateGroupId));
        else if (f == u"eht")
            v = COleVariant(a.Unit);
        else if (f == u"kgrp")
            v = COleVariant(a.CostType);
        else if (f == u"mzeit")
            v = COleVariant(a.Time);
        else if (f == u"lart")
            v = COleVariant(static_cast<long>(a.FeeType));
        else if (f == u"rsatz")
            v = COleVariant(CzanKalk::multiToRebate(a.EkRebate));
        else if (f == u"ek")
            v = COleVariant(a.Material);
        else if (f == u"smenge")
            v = COleVariant(a.OtherAmount);
        else if (f == u"sart")
            v = COleVariant(static_cast<long>(a.OtherType));
        else if (f == u"kart")
            v = COleVariant(a.CalcType.IsEmpty() ? -1L : (a.CalcType.CompareNoCase(KatTr(u"@Blanket@P")) == 0 ? 1L : 0L));
        values.Add(v);
    }
}

// Only for an article at the top level. The id is parsed as a decimal handle and the article is
// read afresh through FillItem rather than taken from the list, so it also works for articles
// outside the current list; a non-numeric or non-positive id gives 0.
int CMmdPM::DetailDataGet(CArray<COleVariant>& values, const CStringArray& fields)
{
    if (m_Ctx.GetTopCtxName(1) != u"A")
        return 0;
    CItemWork item;
    item.ArticleHandle = static_cast<LONG>(std::strtol(m_Ctx.GetTopCtxID(1).ToUtf8().c_str(), nullptr, 10));
    if (item.ArticleHandle <= 0 || !FillItem(item, false))
        return 0;
    ArticleRow(item, fields, values);
    return 1;
}

// Uses the cursor row; an off-list cursor (-1 or -2) gives 0.
int CMmdPM::ListDataGetRow(CArray<COleVariant>& values, const CStringArray& fields)
{
    return ListDataGetRow(values, m_lRow, fields);
}

int CMmdPM::ListDataGetRow(CArray<COleVariant>& values, long row, const CStringArray& fields)
{
    if (row < 0 || row >= static_cast<long>(m_List.size()))
        return 0;
    ArticleRow(*m_List[static_cast<size_t>(row)], fields, values);
    return 1;
}

// The range is ignored: only the current article is deleted, and only when the data set is
// writable.
int CMmdPM::ListDataDelete(long /*first*/, long /*count*/)
{
    CItemWork* a = CurrentArticle();
    if (!IsWritable() || !a)
        return 0;
    const DWORD key = static_cast<DWORD>(a->ArticleHandle);
    // The context is built before the deletion, while the article still exists in the store.
    CGpContext ctx = ArticleContext(key);
    if (!DeleteArticle(key))
        return 0;
    if (m_pDocument != nullptr) {
        ctx.m_nChangeType = 6;
        m_pDocument->NotifyViews(&ctx);
    }
    // When the list now ends before the cursor, the cursor moves to the last row, or to -1 when
    // the list is empty.
    if (m_lRow >= static_cast<long>(m_List.size()))
        m_lRow = static_cast<long>(m_List.size()) - 1;
    return 1;
}

// A change made at a goods-group level marks the goods-group combo for reloading before the base
// class handles the change.
void CMmdPM::TinyChange(CObject* obj)
{
    auto* ctx = dynamic_cast<CGpContext*>(obj);
    if (ctx && ctx->GetTopCtxName(1) == u"W")
        m_bReloadWrgrp = true;
    CPersistanceManager::TinyChange(obj);
}

// Reports a reload when any flag is pending or the context is deeper than one level, and clears
// all flags on every call, so a pending reload is reported only once.
int CMmdPM::ComboMustLoadList(CGpGuiObject* combo)
{
    (void)combo;
    const bool deep = m_Ctx.GetDepth(1) > 1;
    const bool any = m_bReloadRgrp || m_bReloadWrgrp || m_bReloadLart || m_bReloadSart || m_bReloadKart || deep;
    m_bReloadLart = m_bReloadSart = m_bReloadKart = false;
    m_bReloadRgrp = m_bReloadWrgrp = false;
    return any ? 1 : 0;
}

// Unknown fields give 0 with both arrays empty. Rebate groups begin with an empty entry of id 0,
// fee and other-cost types with an empty entry of id -1 (all bits set as a DWORD).
int CMmdPM::ComboLoadList(CArray<DWORD>& ids, CStringArray& texts, const CString& field)
{
    ids.RemoveAll();
    texts.RemoveAll();
    if (field == u"wrgrp") {
        GoodsGroups(ids, texts);
        return 1;
    }
    if (field == u"rgrp") {
        ids.Add(0);
        texts.Add(CString());
        CArray<CRabGruppe> groups;
        GetRabattGruppen(CurrentId(), groups, 1);
        for (INT_PTR i = 0; i < groups.GetSize(); ++i) {
            ids.Add(static_cast<DWORD>(groups[i].m_nKey));
            texts.Add(groups[i].m_strName);
        }
        return 1;
    }
    if (field == u"lart" || field == u"sart") {
        ids.Add(static_cast<DWORD>(-1));
        texts.Add(CString());
        const CzanFeeDataArray& data = field == u"lart" ? m_Fee : m_Other;
        for (INT_PTR i = 0; i < data.GetSize(); ++i) {
            ids.Add(static_cast<DWORD>(data[i].m_lID));
            texts.Add(data[i].m_strShortName);
        }
        return 1;
    }
    // Fixed entries -1, 0 and 1, matching the values ArticleRow gives for "kart".
    if (field == u"kart") {
        ids.Add(static_cast<DWORD>(-1));
        texts.Add(CString());
        ids.Add(0);
        texts.Add(KatTr(u"@K=Kalkulation@K"));
        ids.Add(1);
        texts.Add(KatTr(u"@Blanket@P"));
        return 1;
    }
    return 0;
}

// Three tree levels: the root, whose child count is the number of manufacturers; one "H" row per
// manufacturer under the root; and, under a manufacturer, its goods groups with their article
// counts plus a node for articles of no group.
int CMmdPM::TreeDataGet(CArray<CzanTreeVar>& rows, CGpContext& ctx)
{
    rows.RemoveAll();
    auto row = [](const char16_t* kind, const COleVariant& id, const CString& text, int children, int image,
                  int flags) {
        CzanTreeVar r;
        r.m_strKind = kind;
        r.m_varID = id;
        r.m_strText = text;
        r.m_nData[0] = children;
        r.m_nData[1] = image;
        r.m_nData[2] = image;
        r.m_nData[3] = flags;
        // No number: the navigator keeps the nodes of a level in the order of their texts.
        r.m_nData[4] = -1;
        r.m_nData[6] = -1;
        return r;
    };
    const int depth = ctx.GetDepth(1);
    // The root is asked for with no level or with the root level alone and no id.
    if (depth == 0 || (depth == 1 && ctx.GetTopCtxName(1) == u"T" && ctx.GetTopCtxID(1).IsEmpty())) {
        rows.Add(row(u"T", COleVariant(0L), KatTr(u"Texthandbuch"), static_cast<int>(m_Hersteller.GetSize()), 11, 105));
        return 1;
    }
    const CString top = ctx.GetTopCtxName(1);
    if (top == u"T") {
        for (INT_PTR i = 0; i < m_Hersteller.GetSize(); ++i) {
            const CHersteller& h = m_Hersteller[i];
            rows.Add(row(u"H", COleVariant(h.m_strID), h.m_strName, 1, h.m_bProtected ? 13 : 7, h.m_bProtected ? 9 : 73));
        }
        return 1;
    }
    if (top == u"H") {
        // An unknown manufacturer yields no rows and 0.
        if (!SelectHersteller(ctx.GetTopCtxID(1)))
            return 0;
        CArray<DWORD> ids;
        CStringArray texts;
        GoodsGroups(ids, texts);
        MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            MMDTABLE sub = nullptr;
            int count = 0;
            // The count stays 0 when the main table or the group's sub-table, named by the group
            // handle's name, cannot be opened.
            if (main && MmdOpenTable(sub, main, NameOf(ids[i])) == MMD_OK && sub)
                count = MmdGetCount(sub, 0);
            rows.Add(row(u"W", COleVariant(static_cast<long>(ids[i])), texts[i], count, IsWritable() ? 7 : 13,
                         IsWritable() ? 235 : 169));
        }
        // The articles of no goods group under a node of their own (nothing is filed into it: shown as a
        // protected group).
        MMDTABLE info1 = OpenPath(TablePath(u"ArtikelInfo1"));
        // Every key of ArtikelInfo1 is counted as groupless when ArtikelInfo2 is missing, holds no
        // readable group for it, or holds group 0.
        MMDTABLE info2 = OpenPath(TablePath(u"ArtikelInfo2"));
        int count = 0;
        MMDPOSITION pos = info1 ? MmdGetFirstKeyPosition(info1) : nullptr;
        while (pos) {
            const MMDHANDLE key = MmdGetNextKey(info1, pos);
            DWORD group = 0;
            if (key && (!info2 || MmdGetValue(group, info2, key, 0, 1) != MMD_OK || group == 0))
                ++count;
        }
        // The node is added only when such articles exist; its id 0 matches kNoGroupId.
        if (count > 0)
            rows.Add(row(u"W", COleVariant(0L), NoGroupText(), count, 13, 169));
        return 1;
    }
    return 0;
}

// The base class saves first, then the store saves and unlocks the data sets; the result is always
// 1.
int CMmdPM::SaveWorkspace(LPCTSTR path)
{
    CPersistanceManager::SaveWorkspace(path);
    MmdSaveAndUnlockDataSets(1);
    return 1;
}

// A context commits its field only when the data set is writable and the top level is not the
// root, otherwise it fails; objects that are not contexts pass. The base class commits in every
// case, and the two results are combined.
int CMmdPM::TinyCommit(CObject* obj)
{
    auto* ctx = dynamic_cast<CGpContext*>(obj);
    int ok = 1;
    if (ctx && IsWritable() && ctx->GetTopCtxName(1) != u"T")
        ok = CommitField(*ctx);
    else if (ctx)
        ok = 0;
    return CPersistanceManager::TinyCommit(obj) && ok;
}

// "wrgrptxt" renames the goods group given at "W" in the StringTable; empty text, a missing table
// or a non-positive key gives 0. All other fields need an article at the top level with a positive
// key.
int CMmdPM::CommitField(const CGpContext& ctx)
{
    const CString field = ctx.m_strFieldName;
    const COleVariant& value = ctx.m_varValue;
    if (field == u"wrgrptxt") {
        const CString text = VarText(value);
        const long key = std::strtol(ctx.GetIDFromCtx(u"W", 1).ToUtf8().c_str(), nullptr, 10);
        MMDTABLE strings = OpenPath(TablePath(u"StringTable"));
        if (text.IsEmpty() || !strings || key <= 0)
            return 0;
        m_bReloadWrgrp = true;
        return MmdSetString(text, strings, static_cast<DWORD>(key), 0, 0) == MMD_OK ? 1 : 0;
    }
    const long keyValue = std::strtol(ctx.GetTopCtxID(1).ToUtf8().c_str(), nullptr, 10);
    if (ctx.GetTopCtxName(1) != u"A" || keyValue <= 0)
        return 0;
    const DWORD key = static_cast<DWORD>(keyValue);
    // The entry of the current list with this key (the last one, if several), updated after a
    // successful write so the list shows the new value without being rebuilt.
    CItemWork* current = nullptr;
    for (CItemWork* a : m_List)
        if (static_cast<DWORD>(a->ArticleHandle) == key)
            current = a;
    MMDTABLE info1 = OpenPath(TablePath(u"ArtikelInfo1"));
    // Trimmed text becomes a handle, reusing an existing one or creating one; blank text gives 0.
    auto textKey = [](const CString& text) -> DWORD {
        CString t = text;
        t.Trim();
        if (t.IsEmpty())
            return 0;
        const MMDHANDLE known = MmdFindHandle(t);
        return known ? known : MmdCreateHandle(t);
    };
    if (field == u"ktxt") {
        const int r = MmdSetShortText(VarText(value), key) == MMD_OK ? 1 : 0;
        if (r && current)
            current->Description = VarText(value);
        return r;
    }
    // The full text is written only to the store; no list entry is updated.
    if (field == u"ltxt")
        return MmdSetTotalText(VarText(value), key) == MMD_OK ? 1 : 0;
    // Unit, search term and cost group are stored as text handles at value indexes 2, 6 and 7 of
    // ArtikelInfo1; only the cost group is mirrored into the list entry.
    if (field == u"eht" || field == u"suchb" || field == u"kgrp") {
        const int f = field == u"eht" ? 2 : (field == u"suchb" ? 6 : 7);
        const int r = info1 && MmdSetValue(textKey(VarText(value)), info1, key, 0, f) == MMD_OK ? 1 : 0;
        if (r && current && f == 7)
            current->CostType = VarText(value);
        return r;
    }
    if (field == u"mzeit") {
        // The mounting time is converted to internal wage units before it is stored.
        MMDTABLE times = OpenPath(TablePath(u"MontageZeit"));
        return times && MmdSetFloat(CzanKalk::toInternLohnEinheiten(VarDouble(value)), times, key, 0, 0) == MMD_OK
                   ? 1
                   : 0;
    }
    if (field == u"lep") {
        const double price = VarDouble(value);
        // The price goes through WritePrice with the current manufacturer and the article's
        // number, read as the handle's name.
        const int r = WritePrice(CurrentId(), NameOf(key), price);
        if (r && current)
            current->ListEP = price;
        return r;
    }
    if (field == u"rgrp") {
        // The rebate group key is stored at index 3 of ArtikelInfo1; no list entry is updated.
        const int r = info1 && MmdSetValue(static_cast<DWORD>(VarLong(value)), info1, key, 0, 3) == MMD_OK ? 1 : 0;
        return r;
    }
    if (field == u"artno") {
        const CString number = VarText(value);
        // An empty number is refused with a message.
        if (number.IsEmpty()) {
            KatMessage(u"Eine leere Artikelnummer ist nicht zulässig.", MB_OK);
            return 0;
        }
        const MMDHANDLE other = MmdFindHandle(number);
        // Another article already has the number: any answer but Yes cancels; Yes deletes that
        // article before the rename.
        if (other && other != key) {
            if (KatMessage(u"Ein Artikel mit der angegebenen Nummer ist bereits vorhanden.\nSoll dieser "
                           u"überschrieben werden?",
                           MB_YESNOCANCEL | MB_DEFBUTTON2) != IDYES)
                return 0;
            DeleteArticle(other);
        }
        const int r = MmdRenameHandle(key, number) == MMD_OK ? 1 : 0;
        // Every entry of the full set with this key takes the new number.
        if (r)
            for (auto& a : m_All)
                if (static_cast<DWORD>(a->ArticleHandle) == key)
                    a->ItemNo = number;
        return r;
    }
    // A new group of 0 is refused. The key leaves its old group's sub-table first and joins the
    // new one; when joining fails, 0 is returned before ArtikelInfo2 is written. Only on success
    // is the new group recorded at index 1.
    if (field == u"wrgrp") {
        MMDTABLE main = OpenPath(TablePath(u"HauptWarenGruppen"));
        MMDTABLE info2 = OpenPath(TablePath(u"ArtikelInfo2"));
        const DWORD newGroup = static_cast<DWORD>(VarLong(value));
        DWORD oldGroup = 0;
        if (!main || !info2 || !newGroup)
            return 0;
        MmdGetValue(oldGroup, info2, key, 0, 1);
        MMDTABLE oldSub = nullptr, newSub = nullptr;
        if (oldGroup && MmdOpenTable(oldSub, main, NameOf(oldGroup)) == MMD_OK && oldSub)
            MmdRemoveKey(oldSub, key);
        if (MmdOpenTable(newSub, main, NameOf(newGroup)) != MMD_OK || !newSub || MmdAddKey(newSub, key) != MMD_OK)
            return 0;
        MmdSetValue(newGroup, info2, key, 0, 1);
        if (current)
            current->ProductGroupId = static_cast<LONG>(newGroup);
        return 1;
    }
    // Calculation data of the article.
    CItemWork item;
    // The calculation fields are written through CzanKalk on an item filled from the catalogue; a
    // field none of the branches knows returns 1.
    item.ArticleHandle = static_cast<LONG>(key);
    FillItem(item, false);
    if (field == u"rsatz")
        return CzanKalk::setItemRebate(item, CzanKalk::rebateToMulti(VarDouble(value))) ? 1 : 0;
    if (field == u"ek")
        return CzanKalk::setItemEK(item, VarDouble(value)) ? 1 : 0;
    if (field == u"lart")
        return CzanKalk::setItemData(item, u"IT_FT_FeeType", value) ? 1 : 0;
    if (field == u"smenge")
        return CzanKalk::setItemData(item, u"IT_OtherAmount", value) ? 1 : 0;
    if (field == u"sart")
        return CzanKalk::setItemData(item, u"IT_OT_OtherType", value) ? 1 : 0;
    if (field == u"kart")
        return CzanKalk::setItemData(item, u"IT_CalcType", value) ? 1 : 0;
    return 1;
}

// Events that are not CPardellEvent give 1. Type 64 shows the properties of the event's context;
// 0x40000 and 0x80000 pass it to insert and delete; these and unknown types give 0.
int CMmdPM::HandleEvent(CObserverSource* /*source*/, CObserverEvent* event)
{
    auto* e = dynamic_cast<CPardellEvent*>(event);
    if (!e)
        return 1;
    switch (e->m_nType) {
    case 64:
        CzanKatalog::ShowProperties(e->m_Ctx);
        return 0;
    // The event's context is entered as a level change, dropping a top "A" level with id "-1" and
    // using the document as sender when none is set.
    case 0x20000: {
        CGpContext ctx(e->m_Ctx);
        if (ctx.GetTopCtxName(1) == u"A" && ctx.GetTopCtxID(1) == u"-1")
            ctx.Rem();
        ctx.m_nChangeType = CGpContext::ctLevels;
        if (!ctx.m_pSender)
            ctx.m_pSender = m_pDocument;
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->CtxEnter(ctx, 1);
        return 1;
    }
    case 0x40000:
        CzanKatalog::Insert(e->m_Ctx, 0);
        return 0;
    case 0x80000:
        CzanKatalog::Delete(e->m_Ctx, 0);
        return 0;
    default:
        return 0;
    }
}
