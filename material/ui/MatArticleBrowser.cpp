// Browsing a data set's articles by main goods group and the article search over them.
#include <QChar>

#include "afxui/AfxBeep.h"
#include "afxui/CButton.h"
#include "afxui/CWaitCursor.h"
#include "material/store/MatLibrary.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"

// Drives the article browser that the dialogs attach to: one tab per main goods group of a data
// set, a list of each group's articles, the search options, and a find that walks the articles.
// Attach binds the dialog's controls and options. SetDataSet builds the tabs, and FillTab builds
// the list while keeping every key of the tab in m_keys. Search walks m_keys from the selected
// article, moving across tabs when all groups are searched, and tests each key with Matches. The
// options live in one static object returned by MatSearchOptions, so they persist between dialogs.
CMatSearchOptions& MatSearchOptions()
{
    static CMatSearchOptions options;
    return options;
}

CString MatShowArticlePicture(CzanImageWnd& wnd, MMDHANDLE article, const CString& lastFile)
{
    CString path, second;
    MmdGetArticlePicture(path, second, article);
    // Reloading only on a new path or an empty window avoids reading the same picture again. The
    // returned path is what the caller passes in next time.
    if (path != lastFile || !wnd.HasPicture())
        wnd.Load(path);
    return path;
}

void CMatArticleBrowser::Attach(CWnd* pDlg, CMatSearchOptions* pOptions)
{
    m_pDlg = pDlg;
    m_pOptions = pOptions;
    m_Tabs.CreateOver(pDlg, IDC_MAT_TABS);
    m_List.SubclassDlgItem(IDC_MAT_LIST, pDlg);
    // The rows are taller when EntryText adds the article number line.
    m_List.SetFixedHight(m_bListNumbers ? 3 : 2);
    ShowOptions();
}

void CMatArticleBrowser::ShowOptions()
{
    auto check = [this](UINT id, BOOL on) {
        if (auto* b = static_cast<CButton*>(m_pDlg->GetDlgItem(static_cast<int>(id))))
            b->SetCheck(on ? 1 : 0);
    };
    check(IDC_MAT_WHOLEWORD, m_pOptions->bWholeWord);
    check(IDC_MAT_MATCHCASE, m_pOptions->bMatchCase);
    // Up and Down are both set from bDown, as a pair.
    check(IDC_MAT_UP, !m_pOptions->bDown);
    check(IDC_MAT_DOWN, m_pOptions->bDown);
    check(IDC_MAT_ALLGROUPS, m_pOptions->bAllGroups);
}

void CMatArticleBrowser::ReadOptions()
{
    auto checked = [this](UINT id) {
        auto* b = static_cast<CButton*>(m_pDlg->GetDlgItem(static_cast<int>(id)));
        return b != nullptr && b->GetCheck() == 1;
    };
    m_pOptions->bWholeWord = checked(IDC_MAT_WHOLEWORD);
    m_pOptions->bMatchCase = checked(IDC_MAT_MATCHCASE);
    // bDown is read as "not Up", so with neither button checked the search goes down.
    m_pOptions->bDown = !checked(IDC_MAT_UP);
    m_pOptions->bAllGroups = checked(IDC_MAT_ALLGROUPS);
}

void CMatArticleBrowser::SetDataSet(MMDHANDLE dataSet, MMDHANDLE goodsGroup)
{
    m_hDataSet = dataSet;
    m_tabTables.clear();
    m_Tabs.DeleteAllItems();
    MMDHANDLE current = 0;
    MMDTABLE groups = nullptr;
    // When the set cannot be selected or has no "HauptWarenGruppen" table, there are no tabs and
    // the list is emptied.
    if (dataSet != 0 && MmdSelectDataSet(current, dataSet) == MMD_OK)
        MmdOpenTable(groups, nullptr, u"HauptWarenGruppen");
    int selected = 0;
    if (groups != nullptr) {
        MMDPOSITION pos = MmdGetTableListHead(groups);
        while (pos != nullptr) {
            MMDTABLE sub = MmdGetNextTableAt(groups, pos);
            if (sub == nullptr)
                continue;
            const MMDHANDLE name = MmdGetTableHandle(sub);
            // The given goods group's tab is selected; without a match, the first one is.
            if (goodsGroup != 0 && name == goodsGroup)
                selected = static_cast<int>(m_tabTables.size());
            m_Tabs.InsertItem(static_cast<int>(m_tabTables.size()), MmdGetGoodsGroupText(name));
            m_tabTables.push_back(sub);
        }
    }
    if (!m_tabTables.empty())
        m_Tabs.SetCurSel(selected);
    FillTab(m_tabTables.empty() ? -1 : selected);
}

CString CMatArticleBrowser::EntryText(MMDHANDLE key) const
{
    CString text;
    // An article without a short text gives empty text, which FillTab leaves out of the list.
    if (MmdGetShortText(text, key) != MMD_OK || text.IsEmpty())
        return CString();
    if (!m_bListNumbers)
        return text;
    LPCTSTR number = MmdGetHandleName(key);
    // With numbers shown, an entry has two lines: "Art-Nr." with the handle name, then the short
    // text.
    return CString::Formatted(u"%s %s\n%s", MatTr(u"Art-Nr."), CString(number ? number : u""), text);
}

void CMatArticleBrowser::FillTab(int nTab)
{
    m_keys.clear();
    m_List.ResetContent();
    m_pTabTable = nTab >= 0 && nTab < static_cast<int>(m_tabTables.size()) ? m_tabTables[static_cast<size_t>(nTab)]
                                                                             : nullptr;
    if (m_pTabTable == nullptr)
        return;
    MMDPOSITION pos = MmdGetFirstKeyPosition(m_pTabTable);
    while (pos != nullptr) {
        const MMDHANDLE key = MmdGetNextKey(m_pTabTable, pos);
        // Every key goes into m_keys, also 0 and those without text, so Search walks the tab's
        // keys rather than the listed rows.
        m_keys.push_back(key);
        const CString text = EntryText(key);
        if (key == 0 || text.IsEmpty())
            continue;
        const int i = m_List.AddString(text);
        m_List.SetItemData(i, key);
        // The current article is reselected when this tab lists it.
        if (key == m_hArticle)
            m_List.SetCurSel(i);
    }
}

MMDHANDLE CMatArticleBrowser::GetSelectedArticle() const
{
    const int sel = m_List.GetCurSel();
    // 0 when nothing is selected.
    return sel < 0 ? 0 : static_cast<MMDHANDLE>(m_List.GetItemData(sel));
}

void CMatArticleBrowser::SelectArticle(MMDHANDLE article)
{
    // An article not listed in this tab leaves the selection and m_hArticle unchanged.
    for (int i = 0; i < m_List.GetCount(); ++i) {
        if (static_cast<MMDHANDLE>(m_List.GetItemData(i)) == article) {
            m_List.SetCurSel(i);
            m_hArticle = article;
            return;
        }
    }
}

BOOL CMatArticleBrowser::Matches(MMDHANDLE key, const CString& text) const
{
    CString candidates[2];
    LPCTSTR number = MmdGetHandleName(key);
    // Both the article number (the handle name) and the short text are tried.
    candidates[0] = number ? CString(number) : CString();
    MmdGetShortText(candidates[1], key);
    for (CString& candidate : candidates) {
        if (!m_pOptions->bMatchCase)
            candidate.MakeUpper();
        // Each later occurrence is tried from one past the last one, so a whole word further on is
        // still found. For example, "ROHR" in "ROHRE ROHR" fails at 0, where 'E' follows, and
        // matches at 6.
        for (int at = candidate.Find(text); at >= 0; at = candidate.Find(text, at + 1)) {
            if (!m_pOptions->bWholeWord)
                return TRUE;
            // A whole word: no letter or digit right before or right after the match.
            const int end = at + text.GetLength();
            const bool before = at > 0 && QChar(candidate[at - 1]).isLetterOrNumber();
            const bool after = end < candidate.GetLength() && QChar(candidate[end]).isLetterOrNumber();
            if (!before && !after)
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CMatArticleBrowser::IsReturnInFindText(const MSG* pMsg) const
{
    // Only a Return key press while this dialog's find text has the focus counts.
    if (pMsg == nullptr || pMsg->message != WM_KEYDOWN || (pMsg->wParam != VK_RETURN) || m_pDlg == nullptr)
        return FALSE;
    CWnd* focus = CWnd::GetFocus();
    return focus != nullptr && m_pDlg->IsChild(focus) &&
           focus->GetDlgCtrlID() == static_cast<int>(IDC_MAT_FINDTEXT);
}

void CMatArticleBrowser::SayResult(const CString& text)
{
    // Said in the dialog beside the options: the beep alone leaves the user guessing.
    m_pDlg->SetDlgItemText(static_cast<int>(IDC_MAT_FINDRESULT), text);
    // An empty text only clears the line; any message also beeps.
    if (!text.IsEmpty())
        MessageBeep(MB_ICONHAND);
}

BOOL CMatArticleBrowser::Search()
{
    CWaitCursor wait;
    ReadOptions();
    // The previous result line is cleared first.
    SayResult(CString());
    CString text;
    m_pDlg->GetDlgItemText(static_cast<int>(IDC_MAT_FINDTEXT), text);
    if (text.IsEmpty()) {
        SayResult(MatTr(u"Suchbegriff fehlt."));
        return FALSE;
    }
    if (!m_pOptions->bMatchCase)
        text.MakeUpper();
    const int tabs = static_cast<int>(m_tabTables.size());
    // Down steps by +1 through the keys and tabs, up by -1.
    const int step = m_pOptions->bDown ? 1 : -1;
    const int startTab = m_Tabs.GetCurSel();
    if (tabs == 0 || startTab < 0) {
        SayResult(MatTr(u"Kein Artikel gefunden."));
        return FALSE;
    }
    // The walk starts at the selected entry's place in the key array (entries without a short text are not
    // listed, so the list's position would point elsewhere); without a selection it starts before the first key
    // (or after the last one going up), so that every key is tried once.
    int start = -1;
    if (const MMDHANDLE selected = GetSelectedArticle(); selected != 0) {
        // The last position of the selected key is taken, as the loop does not stop at the first
        // one.
        for (size_t k = 0; k < m_keys.size(); ++k)
            if (m_keys[k] == selected)
                start = static_cast<int>(k);
    }
    const bool fromEdge = start < 0;
    if (fromEdge)
        start = m_pOptions->bDown ? -1 : static_cast<int>(m_keys.size());
    int tab = startTab;
    int i = start;
    bool blankSeen = false;
    for (;;) {
        i += step;
        if (i < 0 || i >= static_cast<int>(m_keys.size())) {
            // Past the tab's end: on to the next (or previous) group, or round within this one.
            if (m_pOptions->bAllGroups && tabs > 1) {
                // The modulo wraps the tab index both ways: down from tab 2 of 3 gives (2+1+3)%3 =
                // 0, and up from tab 0 gives (0-1+3)%3 = 2. FillTab replaces m_keys with the new
                // tab's keys.
                tab = (tab + step + tabs) % tabs;
                m_Tabs.SetCurSel(tab);
                FillTab(tab);
            }
            // Starting from an edge, the search ends on the return to the start tab. With one tab,
            // or without all groups, the tab never changes, so the search ends after one pass.
            if (fromEdge && tab == startTab)
                break; // every key was tried
            // Otherwise the walk starts again at the edge of the tab it is now in.
            i = m_pOptions->bDown ? -1 : static_cast<int>(m_keys.size());
            continue;
        }
        // Starting from a selected article, the walk ends when it comes back to it, so that
        // article itself is never tested.
        if (tab == startTab && i == start)
            break;
        const MMDHANDLE key = m_keys[static_cast<size_t>(i)];
        // Zero keys are skipped, and the walk ends at the second one it meets.
        if (key == 0) {
            if (blankSeen)
                break;
            blankSeen = true;
            continue;
        }
        // Keys without a short text are skipped, as they are not listed and could not be selected.
        if (!MmdHasShortText(key) || !Matches(key, text))
            continue;
        SelectArticle(key);
        return TRUE;
    }
    SayResult(MatTr(u"Kein Artikel gefunden."));
    // A failed walk may have refilled other tabs, so the start tab and its list are restored;
    // FillTab reselects m_hArticle if that tab lists it.
    if (tab != startTab) {
        m_Tabs.SetCurSel(startTab);
        FillTab(startTab);
    }
    return FALSE;
}
