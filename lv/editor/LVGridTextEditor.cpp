// The positions grid's rich-text editor of a position's text.
#include "lv/editor/LVGridTextEditor.h"

#include <QTextEdit>

#include "lv/editor/LVGridList.h"

CLVGridTextEditor::~CLVGridTextEditor()
{
    if (m_pOwner != nullptr)
        m_pOwner->OnTextEditorDestroyed(this);
}

int CLVGridTextEditor::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWordPadView::OnCreate(lpcs) == -1)
        return -1;
    if (QTextEdit* e = GetTextEdit()) {
        // It stands over the grid's cells: it paints its own background, and Tab belongs to the grid (it moves on
        // to the next cell), not to the text.
        e->setAutoFillBackground(true);
        e->setTabChangesFocus(true);
    }
    return 0;
}

void CLVGridTextEditor::OnDestroy()
{
    if (m_pOwner != nullptr)
        m_pOwner->OnTextEditorDestroyed(this);
    m_pOwner = nullptr;
    CWordPadView::OnDestroy();
}
