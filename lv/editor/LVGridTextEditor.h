// CLVGridTextEditor: the rich-text editor in which the positions grid edits a position's text. The grid shows it
// over the text cell while the cell is edited; the format bar and the ruler bar of the main frame work on it as
// on the long-text editors of the forms. The grid's view keeps it and is told when its window goes.
#pragma once

#include "lv/editor/WordPadView.h"

class CLVGridList;

class CLVGridTextEditor : public CWordPadView
{
public:
    CLVGridTextEditor() = default;
    ~CLVGridTextEditor() override;

    void SetOwner(CLVGridList* pOwner) { m_pOwner = pOwner; }
    CLVGridList* GetOwner() const { return m_pOwner; }
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnDestroy() override;
    // Undo with nothing typed here to take back is the grid's (the catalogue's text the editor shows).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    CLVGridList* m_pOwner = nullptr;
};
