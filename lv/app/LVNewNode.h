// CLVNewNode: asks for the name of a new lot, trade or title and offers the names used before for that kind of
// node (and, for titles, that trade).
#pragma once

#include <memory>

#include "hollix/ui/DialogExt.h"
#include "lv/app/RecentStructureNames.h"

class CLVNewNode : public CDialogExt
{
    DECLARE_DYNAMIC(CLVNewNode)
public:
    explicit CLVNewNode(CWnd* pParent = nullptr);
    ~CLVNewNode() override;

    // The section tag for a node kind (1 lot, 2 trade, 3 title) and trade name; empty for other kinds.
    static CString SectionTag(int nodeKind, const CString& tradeName);

    CString m_strCaption;
    CString m_strTradeName;
    CString m_strFile;
    CString m_strName;
    int m_nNodeKind = -1;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CRecentStructureNames* GetRecentNames() const { return m_pRecent.get(); }

protected:
    DECLARE_MESSAGE_MAP()
    void OnSelChange();
    void OnDblClk();
    void OnRemove();
    CString SelectedText();

    std::unique_ptr<CRecentStructureNames> m_pRecent;
};
