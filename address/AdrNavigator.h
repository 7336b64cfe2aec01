// CAdrNavigator: the address book's navigator: the book and its branches as a tree, with an entry for a new
// branch and, under each branch, one for a new address of it. It fills itself from the manager's tree rows and
// announces selection, the new-item entries and the delete key through its observer source.
#pragma once

#include "afxui/CView.h"
#include "framework/Observer.h"

class QTreeWidget;

class CAdrNavigator : public CView
{
    DECLARE_DYNCREATE(CAdrNavigator)
protected:
    CAdrNavigator();

public:
    ~CAdrNavigator() override;

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDestroy() override;

    int IsLoaded() const { return m_nLoaded; }
    void ReloadAll();
    // Selects the book (-1) or a branch; the selection is announced as the user's would be.
    BOOL SelectBranch(long id);
    // Announces the navigator's current item (the book when none is current) as a choice of the user's would,
    // so that the views show that place again (a visit of the navigator's tab).
    void AnnounceCurrent();
    // Gives the branch a new name, as an edit of its label does.
    void RenameBranch(long id, const CString& name);
    // The texts of the items, depth-first, two blanks in front per level ("Adressen", "  Elektro",
    // "    <neue Adresse>", ...).
    CStringArray GetItemTexts() const;
    QTreeWidget* Tree() const { return m_pTree; }

    CObserverSource m_Events;

protected:
    DECLARE_MESSAGE_MAP()
    // The context of the book, a branch or the new-branch entry; with newAddress that of the branch's
    // new-address entry.
    void Announce(unsigned long type, long branch, int itemKind, bool newAddress = false);

    QTreeWidget* m_pTree = nullptr;
    int m_nLoaded = 0;
    int m_nFilling = 0;
};
