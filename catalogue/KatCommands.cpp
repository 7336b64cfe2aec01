// The commands that change the shape of the catalogue: properties, new element, deletion.
#include "catalogue/KatText.h"
#include "catalogue/KatWindows.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "comm/Utils/TreeVar.h"
#include "framework/GuiManager.h"
#include "material/store/MmdInterface.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// Returns an empty string for handle 0, and also when the store gives no name. MmdGetHandleName is
// asked only for a nonzero handle.
CString NameOf(DWORD h)
{
    LPCTSTR name = h ? MmdGetHandleName(h) : nullptr;
    return name ? CString(name) : CString();
}

// The context arrives by value, so setting the change type never alters the caller's context. This
// file sends 8 after a properties change, 7 after a new element and 6 after a deletion.
void Update(CGpContext ctx, int type)
{
    ctx.m_nChangeType = type;
    KatSendUpdate(ctx);
}

// The navigator's row of a new element (a manufacturer's node can always be opened: it offers a new goods group).
CzanTreeVar KatNewTreeRow(const char16_t* kind, const COleVariant& id, const CString& text, int image, int flags)
{
    CzanTreeVar row;
    row.m_strKind = kind;
    row.m_varID = id;
    row.m_strText = text;
    // "H" rows get 1 and every other kind gets 0. The same image number goes into both image
    // slots.
    row.m_nData[0] = row.m_strKind == u"H" ? 1 : 0;
    row.m_nData[1] = image;
    row.m_nData[2] = image;
    row.m_nData[3] = flags;
    row.m_nData[4] = -1; // no number: placed by its text
    row.m_nData[6] = -1;
    return row;
}

// Parses the id as a decimal number, so "1234" gives 1234. Text with no leading digits gives 0.
DWORD KeyOf(const CString& id)
{
    return static_cast<DWORD>(std::strtoul(id.ToUtf8().c_str(), nullptr, 10));
}

} // namespace

// Acts only when the innermost context level is a manufacturer with a real id (not "-1") that the
// manager's list contains. Otherwise it returns without a dialog.
void CzanKatalog::ShowProperties(CGpContext& context)
{
    CMmdPM* pm = GetManager();
    if (!pm || context.GetTopCtxName(1) != u"H" || context.GetTopCtxID(1) == u"-1")
        return;
    const CString id = context.GetTopCtxID(1);
    const int index = pm->FindHersteller(id);
    if (index < 0)
        return;
    const CString file = pm->GetDataSetPath(id);
    // The check ignores case, so a path ending in "MMD" counts. Such a file, a missing file or
    // read-only mode leaves the checkbox disabled.
    const bool mmd = file.GetLength() >= 3 && file.Right(3).CompareNoCase(u"mmd") == 0;
    int isProtected = pm->GetHerstellerList()[index].m_bProtected;
    const bool canChange = !IsReadOnly() && !mmd && PathExists(file);
    const CKatWindows* windows = KatWindows();
    // A cancelled dialog, an absent window service or read-only mode ends the command with nothing
    // stored.
    if (windows == nullptr || windows->RunProperties(file, id, pm->NameOfId(id), isProtected, canChange) != IDOK ||
        IsReadOnly())
        return;
    // Without canChange, SetProtected is skipped by short-circuit but the view is still refreshed.
    // With canChange, the refresh, and the save before it, happen only if SetProtected succeeds.
    if (!canChange || pm->SetProtected(id, isProtected)) {
        if (canChange)
            MmdSaveAndUnlockDataSets(1);
        // The update goes to a copy with the innermost level removed, so it addresses the parent.
        // The original context is then entered again.
        CGpContext up(context);
        up.Rem();
        Update(up, 8);
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->CtxEnter(context, 1);
    }
}

// Returns 1 once an element is made and 0 on cancel or failure. Rejected input reopens the dialog
// through the loop, and the dialog is prefilled from input, which keeps what was typed.
int CzanKatalog::Insert(CGpContext& context, int copy)
{
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    // The innermost level chooses the kind: "A" makes an article, "W" a goods group, and anything
    // else a manufacturer.
    const CString top = context.GetTopCtxName(1);
    // An article or group needs its manufacturer selected and writable. A new manufacturer skips
    // this check.
    if (top != u"H") {
        pm->SelectHersteller(context.GetIDFromCtx(u"H", 1));
        if (!pm->IsWritable()) {
            KatMessage(u"Dieses Texthandbuch ist schreibgeschützt.", MB_OK | MB_ICONSTOP);
            return 0;
        }
    }
    CNewElementInput input;
    input.Copy = copy;
    for (;;) {
        const CKatWindows* windows = KatWindows();
        if (windows == nullptr || windows->RunNewElement(context, input) != IDOK)
            return 0;
        if (top == u"A") {
            CItemWork work;
            CItemWork* current = pm->CurrentArticle();
            // With Copy, the fields are filled from the current article first. The handle is then
            // cleared, and number, group and producer come from the dialog.
            if (input.Copy && current) {
                work.ArticleHandle = current->ArticleHandle;
                pm->FillItem(work, false);
            }
            work.ArticleHandle = 0;
            work.ItemNo = input.ArticleNumber;
            work.ProductGroupId = static_cast<LONG>(input.GroupKey);
            work.Producer = pm->CurrentId();
            MMDTABLE info1 = nullptr;
            MmdOpenTable(info1, nullptr, pm->PathOf(pm->CurrentId(), u"ArtikelInfo1"));
            const MMDHANDLE existing = MmdFindHandle(input.ArticleNumber);
            // A number counts as taken if its handle has a key in ArtikelInfo1 or has a short
            // text. Any answer but Yes, Cancel included, reopens the dialog.
            if (existing && info1 && (MmdFindKey(info1, existing) == MMD_OK || MmdHasShortText(existing))) {
                const CString q = CString::Formatted(
                    KatTr(u"Ein Artikel mit der Nummer \n%s\nexistiert bereits.\nSoll dieser überschrieben werden?"),
                    input.ArticleNumber);
                if (KatMessage(q, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                    continue;
                // An old article whose context ends in "A" goes through Delete without a question,
                // which also sends its update. Otherwise it is deleted directly.
                CGpContext old = pm->ArticleContext(existing);
                if (old.GetTopCtxName(1) == u"A")
                    Delete(old, 1);
                else
                    pm->DeleteArticle(existing);
            }
            if (!pm->CreateArticle(work))
                return 0;
            // The handle is looked up again by number once the article exists, to address the
            // update.
            const MMDHANDLE key = MmdFindHandle(input.ArticleNumber);
            Update(pm->ArticleContext(key), 7);
            if (CGuiManager* gui = CGuiManager::GetInstance())
                gui->CtxEnter(u"A", CString::Formatted(u"%ld", pm->ListDataGetBookmark()), pm, 1);
            return 1;
        }
        if (top == u"W") {
            const DWORD key = pm->CreateGoodsGroup(input.GroupName);
            if (!key)
                return 0;
            // The new group's context: the manufacturer's, with the group as its level (the entry it was made
            // from stands in that place with the id "-1").
            CGpContext up(context);
            if (up.GetTopCtxName(1) == u"W")
                up.Rem();
            up.Add(u"W", CString::Formatted(u"%ld", static_cast<long>(key)));
            // The navigator takes its node from the tree row the update carries.
            CzanTreeVar row = KatNewTreeRow(u"W", COleVariant(static_cast<long>(key)), input.GroupName, 7, 235);
            // row is a local, so this address is valid only until the branch returns.
            up.m_nAux = reinterpret_cast<INT_PTR>(&row);
            Update(up, 7);
            return 1;
        }
        // A new manufacturer.
        if (!pm->NameOfId(input.ManufacturerId).IsEmpty()) {
            KatMessage(u"Das angegebene Kürzel wird bereits verwendet.", MB_OK);
            continue;
        }
        if (!pm->IdOfName(input.ManufacturerName).IsEmpty()) {
            KatMessage(u"Ein Hersteller mit diesem Namen existiert bereits.", MB_OK);
            continue;
        }
        CString file;
        if (!MakeCatalogueFolder(input.ManufacturerId, input.ManufacturerName, file))
            return 0;
        MMDTABLE strings = nullptr;
        // In the new data set's string table, handle "TYPE" is created if needed and gets the
        // string "USER" at 0, 0.
        if (MmdOpenTable(strings, nullptr, pm->PathOf(input.ManufacturerId, u"StringTable")) == MMD_OK && strings) {
            MMDHANDLE key = MmdFindHandle(u"TYPE");
            if (!key)
                key = MmdCreateHandle(u"TYPE");
            MmdSetString(u"USER", strings, key, 0, 0);
        }
        // Data sets are saved and unlocked before KeepMadeCatalogue decides. If it fails, the
        // command returns 0.
        MmdSaveAndUnlockDataSets(1);
        if (!KeepMadeCatalogue())
            return 0;
        // The list is reloaded so the new id is known. The update context is built fresh as "T" 0
        // followed by the new "H" id.
        pm->LoadHerstellerList(0);
        CGpContext up;
        up.Add(u"T", u"0");
        up.Add(u"H", input.ManufacturerId);
        CzanTreeVar row = KatNewTreeRow(u"H", COleVariant(input.ManufacturerId), input.ManufacturerName, 7, 73);
        up.m_nAux = reinterpret_cast<INT_PTR>(&row);
        Update(up, 7);
        return 1;
    }
}

// noQuestion skips the confirmation. Returns 0 on refusal, an unknown kind or an unwritable
// manufacturer. An article or group returns 1 once confirmed, even if the store delete fails.
int CzanKatalog::Delete(CGpContext& context, int noQuestion)
{
    CMmdPM* pm = GetManager();
    if (!pm)
        return 0;
    const CString top = context.GetTopCtxName(1);
    if (top != u"H")
        pm->SelectHersteller(context.GetIDFromCtx(u"H", 1));
    if (!pm->IsWritable())
        return 0;
    if (top == u"A") {
        const DWORD key = KeyOf(context.GetTopCtxID(1));
        if (!noQuestion) {
            const CString q = CString::Formatted(KatTr(u"Wollen Sie den Artikel \n'%s'\n endgültig löschen?"),
                                                 NameOf(key));
            if (KatMessage(q, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return 0;
        }
        // The article's context is taken before it is deleted, to address the update.
        CGpContext ctx = pm->ArticleContext(key);
        if (pm->DeleteArticle(key))
            Update(ctx, 6);
        return 1;
    }
    if (top == u"W") {
        const DWORD key = KeyOf(context.GetTopCtxID(1));
        if (!noQuestion) {
            const CString text = MmdGetGoodsGroupText(key);
            const CString q = CString::Formatted(
                KatTr(u"Wollen Sie die Warengruppe \n'%s'\nmit allen Artikeln endgültig löschen?"), text);
            if (KatMessage(q, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return 0;
        }
        if (pm->DeleteGoodsGroup(key))
            Update(context, 6);
        return 1;
    }
    if (top == u"H") {
        const CString id = context.GetTopCtxID(1);
        const int index = pm->FindHersteller(id);
        MMDHANDLE set = 0;
        // Runs only if the manufacturer is in the list. It walks the data sets by index until a
        // null handle, comparing trimmed ids case-insensitively, because a file may pad them with
        // blanks.
        for (int n = 0; index >= 0; ++n) {
            const MMDHANDLE s = MmdGetDataSet(n);
            if (!s)
                break;
            CString sid;
            MmdGetDataSetId(sid, s);
            sid.Trim();
            if (sid.CompareNoCase(id) == 0) {
                set = s;
                break;
            }
        }
        // No matching set, or a failed file delete, leaves the list and view untouched.
        if (!set || MmdDeleteDataSetFile(set) != MMD_OK)
            return 0;
        // The entry is dropped and the update sent before the list is reloaded from the store.
        pm->DropHersteller(index);
        Update(context, 6);
        pm->LoadHerstellerList(0);
        return 1;
    }
    return 0;
}
