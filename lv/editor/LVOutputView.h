// CLVOutputView: the output view of the main window. Commands write their messages here (CzanStdOut); when a
// project, a structure node or a bidder is selected it shows the node's cumulated values, a line per child with
// its net sum and the total.
#pragma once

#include <memory>

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "uiext/zanStdOut.h"

class CGpContext;
class CLVPersistanceManager;

class CLVOutputView : public CzanStdOut
{
    DECLARE_DYNCREATE(CLVOutputView)
public:
    CLVOutputView();
    ~CLVOutputView() override;

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // The text of the cumulated values: the heading with the title and the node's name, a line per child
    // (row 1 on) and the total (row 0).
    static CString FormatSums(const CString& title, const CStringArray& names, const CArray<COleVariant>& values,
                              const CString& currency);
    // The text an update with the context writes ("" empties the view); false when the update writes nothing.
    bool TextForContext(CLVPersistanceManager* pPM, const CGpContext& ctx, LPARAM lHint, CString& text);
    // The same as a text or, for the cumulated values, as lines made when shown (text stays empty then).
    bool ContentForContext(CLVPersistanceManager* pPM, const CGpContext& ctx, LPARAM lHint, CString& text,
                           std::unique_ptr<CzanStdOutLines>& lines);

protected:
    DECLARE_MESSAGE_MAP()
    CLVPersistanceManager* GetLVPM() const;

private:
    long m_nShownBidder = 0; // the bidder whose cumulated values (with its name as heading) are shown
};
