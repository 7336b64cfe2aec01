// The positions grid's rich-text editor of a position's text.
#include "lv/editor/LVGridTextEditor.h"

#include <QKeyEvent>
#include <QTextEdit>

#include "lv/editor/LVGridList.h"

namespace {

// Ctrl+Z in the editor with nothing typed in it to take back: the grid takes back the catalogue's text that the
// editor shows (the keyboard was left here by Tab after "L" in the text type, say).
class CGridTextUndoKey : public QObject
{
public:
    CGridTextUndoKey(QTextEdit* edit, CLVGridTextEditor* editor) : QObject(edit), m_edit(edit), m_editor(editor) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && !m_edit->document()->isUndoAvailable()) {
            CLVGridList* owner = m_editor->GetOwner();
            if (owner != nullptr && owner->CanUndoCatalogueText()) {
                owner->UndoCatalogueText();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTextEdit* m_edit;
    CLVGridTextEditor* m_editor;
};

} // namespace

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
        e->installEventFilter(new CGridTextUndoKey(e, this));
    }
    return 0;
}

BOOL CLVGridTextEditor::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nID == ID_EDIT_UNDO && m_pOwner != nullptr && SendMessage(EM_CANUNDO) == 0)
        return m_pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CWordPadView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CLVGridTextEditor::OnDestroy()
{
    if (m_pOwner != nullptr)
        m_pOwner->OnTextEditorDestroyed(this);
    m_pOwner = nullptr;
    CWordPadView::OnDestroy();
}
