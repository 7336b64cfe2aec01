// CGridCtrl: a virtual grid over Qt's table view; every cell comes from the owner on request.
#include "afxui/GridCtrl.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>

#include "afx/AfxGermanNumber.h"
#include "afxui/AfxWidget.h"
#include "afxui/CMenu.h"
#include "afxui/CWinApp.h"
#include "afxui/ItemViewPaint.h"
#include "afxui/DialogTemplate.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CGridCtrl, CWnd)

namespace {

// Moves the per-row settings at and below nFrom by nBy rows; rows in [nFrom, nFrom - nBy) go when nBy < 0.
// A row setting is keyed by its row, a cell setting by its row and column.
long RowOf(long row)
{
    return row;
}

long RowOf(const std::pair<long, int>& cell)
{
    return cell.first;
}

long MovedBy(long row, long nBy)
{
    return row + nBy;
}

std::pair<long, int> MovedBy(const std::pair<long, int>& cell, long nBy)
{
    return {cell.first + nBy, cell.second};
}

// Settings of the rows from nFrom on move nBy rows with their rows; those of deleted rows (nBy < 0) go.
template <class Map> void ShiftRows(Map& map, long nFrom, long nBy)
{
    Map moved;
    for (const auto& [key, value] : map) {
        const long row = RowOf(key);
        if (row < nFrom)
            moved[key] = value;
        else if (nBy >= 0 || row >= nFrom - nBy)
            moved[MovedBy(key, nBy)] = value;
    }
    map.swap(moved);
}

// The clipboard and drag format of row texts: a list of texts (each may hold line ends) and the grid it came from.
const char* const kRowsMime = "application/x-tenvaro-grid-rows";

bool IsNumberKind(int kind)
{
    return kind == GCK_NUMBER || kind == GCK_INTEGER || kind == GCK_DECIMAL || kind == GCK_AMOUNT;
}

// Number text as the user sees it: German style; whole numbers without decimals, amounts with two (rounded as
// every surface shows them).
QString NumberText(const COleVariant& v, int kind)
{
    double d = 0;
    if (v.vt == VT_BSTR || !AfxVariantToDouble(v, d))
        return ToQString(AfxVariantToText(v));
    if (kind == GCK_AMOUNT)
        return ToQString(AfxShownNumber(d, 2));
    if (kind == GCK_DECIMAL)
        return ToQString(AfxFormatGermanNumberTrimmed(d, 3));
    return QString::number(static_cast<long long>(std::llround(d)));
}

// What the user typed into a cell: a number for number cells and numeric columns when it reads as a German
// number, else the text (the owner decides what to do with a text it cannot take).
COleVariant EditedValue(const QString& text, const CGridCtrl::Column& col)
{
    if (IsNumberKind(col.nKind) || (col.dwOptions & GCO_NUMERIC)) {
        double d = 0;
        if (AfxParseGermanNumber(FromQString(text), d)) {
            if (col.nKind == GCK_NUMBER || col.nKind == GCK_INTEGER)
                return COleVariant(static_cast<long>(std::llround(d)));
            return COleVariant(d);
        }
        if (text.trimmed().isEmpty() && IsNumberKind(col.nKind))
            return COleVariant(0.0);
    }
    return COleVariant(FromQString(text));
}

// Line ends as the grid's owner keeps them (CR LF) and as Qt shows them ("\n").
QString ToDisplayLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The table view with its editing state opened up to the grid.
class GridView : public QTableView
{
public:
    using QTableView::QTableView;
    bool Editing() const { return state() == EditingState; }
    // Whether the cell holds more than its one line shows (a long text): a key typed on it adds to its text.
    std::function<bool(const QModelIndex&)> m_keepsText;
    // Whether the editor is the one the grid has open.
    std::function<bool(QWidget*)> m_holdsEditor;
    // Commits and closes the open editor.
    void EndEdit()
    {
        QWidget* editor = indexWidget(currentIndex());
        if (editor == nullptr)
            editor = QApplication::focusWidget();
        if (editor == nullptr || !viewport()->isAncestorOf(editor))
            return;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    // A commit whose value made the owner load its rows anew has released the editor with them: closing it once more
    // (as Qt does after every commit) would only make Qt complain on the console that it is none of the view's.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (m_holdsEditor && !m_holdsEditor(editor))
            return;
        QTableView::closeEditor(editor, hint);
    }
    // A key typed on a cell replaces its text, as in a table of figures, except where the cell holds more than its
    // one line shows: replaced, a long text would be lost to one key. Its editor opens on the whole text with the
    // caret at the end, and the key goes there.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (trigger != AnyKeyPressed || event == nullptr || event->type() != QEvent::KeyPress || !m_keepsText ||
            !m_keepsText(index))
            return QTableView::edit(index, trigger, event);
        const QPersistentModelIndex cell(index);
        if (!QTableView::edit(index, trigger, nullptr) || !cell.isValid())
            return false;
        QWidget* editor = indexWidget(cell);
        if (editor == nullptr)
            return true;
        QWidget* target = editor->focusProxy() != nullptr ? editor->focusProxy() : editor;
        if (auto* line = qobject_cast<QLineEdit*>(target))
            line->end(false);
        else if (auto* rich = qobject_cast<QTextEdit*>(target))
            rich->moveCursor(QTextCursor::End);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
            plain->moveCursor(QTextCursor::End);
        QCoreApplication::sendEvent(target, event);
        return true;
    }
    // The grid lines are filled in here, where the table view would stroke them with its pen (the view's pen is
    // none: set so when the grid is made): the same pixels, without the pen's pixel-by-pixel stroke of each line.
    // They go in before the cells, which paint only inside their rectangles (a rectangle leaves its line pixel
    // out), so that what the view draws over the cells (the drop indicator) stays on top as before.
    void paintEvent(QPaintEvent* event) override
    {
        if (showGrid() && gridStyle() == Qt::NoPen)
            FillGridLines(event->region());
        QTableView::paintEvent(event);
    }

private:
    // The table view's own grid, line for line: per dirty rectangle, a line under each row and right of each
    // column it meets, across the rectangle (left of each column from right to left).
    void FillGridLines(const QRegion& region)
    {
        const QHeaderView* vh = verticalHeader();
        const QHeaderView* hh = horizontalHeader();
        if (hh->count() == 0 || vh->count() == 0 || itemDelegate() == nullptr)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QColor color =
            QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        const bool leftTop = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this) != 0;
        const bool rtl = isRightToLeft();
        const int x = hh->length() - hh->offset() - (rtl ? 0 : 1);
        const int y = vh->length() - vh->offset() - 1;
        QPainter painter(viewport());
        for (QRect area : region) {
            area.setBottom(std::min(area.bottom(), y));
            if (rtl)
                area.setLeft(std::max(area.left(), viewport()->width() - x));
            else
                area.setRight(std::min(area.right(), x));
            if (!area.isValid())
                continue;
            int left = hh->visualIndexAt(area.left());
            int right = hh->visualIndexAt(area.right());
            if (rtl)
                std::swap(left, right);
            if (left == -1)
                left = 0;
            if (right == -1)
                right = hh->count() - 1;
            int bottom = vh->visualIndexAt(area.bottom());
            if (bottom == -1)
                bottom = vh->count() - 1;
            const int top = vh->visualIndexAt(area.top());
            if (top == -1 || top > bottom)
                continue;
            while (bottom > top && vh->isSectionHidden(vh->logicalIndex(bottom)))
                --bottom;
            for (int v = top; v <= bottom; ++v) {
                const int row = vh->logicalIndex(v);
                if (vh->isSectionHidden(row))
                    continue;
                painter.fillRect(QRect(area.left(), rowViewportPosition(row) + rowHeight(row) - 1, area.width(), 1),
                                 color);
            }
            for (int h = left; h <= right; ++h) {
                const int col = hh->logicalIndex(h);
                if (hh->isSectionHidden(col))
                    continue;
                const int colp = columnViewportPosition(col) + (rtl ? 0 : columnWidth(col) - 1);
                painter.fillRect(QRect(colp, area.top(), 1, area.height()), color);
            }
            if (leftTop && hh->isHidden()) {
                const int row = vh->logicalIndex(top);
                if (!vh->isSectionHidden(row) && rowViewportPosition(row) == area.top())
                    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), color);
            }
            if (leftTop && vh->isHidden()) {
                const int col = hh->logicalIndex(left);
                if (!hh->isSectionHidden(col)) {
                    const int colX = columnViewportPosition(col) + (rtl ? columnWidth(left) - 1 : 0);
                    if (colX == (rtl ? area.right() : area.left()))
                        painter.fillRect(QRect(colX, area.top(), 1, area.height()), color);
                }
            }
        }
    }
};

} // namespace

class CGridCtrl::Model : public QAbstractTableModel
{
public:
    explicit Model(CGridCtrl* grid) : m_grid(grid) {}
    CGridCtrl* Grid() const { return m_grid; }
    ~Model() override
    {
        if (m_grid)
            m_grid->m_pModel = nullptr;
    }
    // The grid is going: from now on the model is empty and the widget's signals reach nobody.
    void Detach()
    {
        m_grid = nullptr;
        m_nViewRows = m_nViewColumns = 0;
    }

    // The view knows the rows and columns it was told of (a reset, rows inserted or removed); the grid may have
    // more or fewer for a moment (columns added before FinishColumns, a row count set before the view is told).
    // A cell is asked for only when both have it, so the owner is never asked for a row or column it has not
    // given, nor the view answered for one it does not know.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() || !m_grid ? 0 : m_nViewRows;
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() || !m_grid ? 0 : m_nViewColumns;
    }
    bool Holds(const QModelIndex& index) const
    {
        return index.isValid() && m_grid != nullptr && index.row() < m_nViewRows && index.column() < m_nViewColumns &&
               index.row() < m_grid->m_nRows && index.column() < static_cast<int>(m_grid->m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!Holds(index))
            return {};
        const Column& col = m_grid->m_columns[static_cast<size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            if (col.nKind == GCK_CHECK)
                return {};
            COleVariant v = m_grid->GetCellValue(index.row(), index.column());
            if (v.IsEmptyOrNull())
                return QString();
            if (col.nKind == GCK_TEXT) {
                const QString text = ToQString(v.vt == VT_BSTR ? v.GetString() : AfxVariantToText(v));
                return role == Qt::EditRole ? text : ToDisplayLines(text);
            }
            return NumberText(v, col.nKind);
        }
        case Qt::FontRole:
            if (index.column() == m_grid->m_nRowKindColumn) {
                // Made again only when the view's font changed.
                const QFont& font = m_grid->View()->font();
                if (!m_boldMade || !(m_boldOf == font) || m_boldOf.resolveMask() != font.resolveMask()) {
                    m_boldOf = font;
                    m_bold = font;
                    m_bold.setBold(true);
                    m_boldMade = true;
                }
                return m_bold;
            }
            return {};
        case Qt::CheckStateRole: {
            if (col.nKind != GCK_CHECK)
                return {};
            COleVariant v = m_grid->GetCellValue(index.row(), index.column());
            double d = 0;
            return AfxVariantToDouble(v, d) && d != 0 ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole: {
            // Rows of several lines read from the top; one-line rows are centred.
            const Qt::Alignment v = m_grid->GetRowLines(index.row()) > 1 ? Qt::AlignTop : Qt::AlignVCenter;
            if (index.column() == m_grid->m_nRowKindColumn)
                return QVariant(Qt::AlignHCenter | v);
            const bool right = col.nKind != GCK_TEXT || (col.dwOptions & GCO_NUMERIC);
            return right ? QVariant(Qt::AlignRight | v) : QVariant(Qt::AlignLeft | v);
        }
        case Qt::BackgroundRole:
            if (m_grid->GetCellState(index.row(), index.column()) == GCS_MARKED)
                return QColor(255, 220, 220);
            if (m_grid->GetRowFlags(index.row()) & GRF_SUBROW)
                return QColor(238, 242, 248);
            return {};
        default:
            return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!Holds(index))
            return false;
        const Column& col = m_grid->m_columns[static_cast<size_t>(index.column())];
        COleVariant v;
        if (role == Qt::CheckStateRole && col.nKind == GCK_CHECK)
            v = COleVariant(static_cast<short>(value.toInt() == Qt::Checked ? -1 : 0), VT_BOOL);
        else if (role == Qt::EditRole)
            v = EditedValue(value.toString(), col);
        else
            return false;
        NMGRID nm = m_grid->Notify(GN_SETCELL, index.row(), index.column(), &v);
        if (!nm.bAccepted)
            return false;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!m_grid)
            return Qt::NoItemFlags;
        if (!index.isValid())
            return Qt::ItemIsDropEnabled; // below the last row: dropped rows go to the end
        if (!Holds(index))
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        // Rows are dragged by their kind cell (the first cell when there is no kind column), so that a drag
        // anywhere else still selects cells.
        const int handle = m_grid->m_nRowKindColumn >= 0 ? m_grid->m_nRowKindColumn : 0;
        if (index.column() == handle)
            f |= Qt::ItemIsDragEnabled;
        // A check box is changed by a click or Space, never typed into: a text editor opened over it (Tab, Return, a
        // letter) would hand its text to the owner as the box's value when it closes.
        if (m_grid->IsCellEditable(index.row(), index.column()))
            f |= m_grid->m_columns[static_cast<size_t>(index.column())].nKind == GCK_CHECK ? Qt::ItemIsUserCheckable
                                                                                         : Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (m_grid && orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_grid->m_columns.size()))
            return ToQString(m_grid->m_columns[static_cast<size_t>(section)].strHeader);
        return {};
    }

    // Drag and drop of rows: the texts come from the owner, a drop takes them in as new rows.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kRowsMime), QStringLiteral("text/plain")}; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (!m_grid || indexes.isEmpty())
            return nullptr;
        long first = indexes.first().row();
        long last = first;
        for (const QModelIndex& i : indexes) {
            first = std::min<long>(first, i.row());
            last = std::max<long>(last, i.row());
        }
        NMGRID nm = m_grid->Notify(GN_QUERYDRAG, first, -1, nullptr, last - first + 1);
        if (!nm.bAccepted)
            return nullptr;
        return MakeRowsMime(m_grid->GetRowTexts(first, last), m_grid, first, last);
    }
    static QMimeData* MakeRowsMime(const std::vector<CString>& texts, const CGridCtrl* source, long first, long last)
    {
        QStringList list;
        for (const CString& t : texts)
            list << ToQString(t);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << static_cast<quint64>(reinterpret_cast<quintptr>(source)) << static_cast<qint64>(first)
            << static_cast<qint64>(last) << list;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kRowsMime), bytes);
        mime->setText(list.join(u'\n'));
        return mime;
    }
    static bool ReadRowsMime(const QMimeData* mime, std::vector<CString>& texts, quint64& source, qint64& first,
                             qint64& last)
    {
        if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(kRowsMime)))
            return false;
        QByteArray bytes = mime->data(QString::fromLatin1(kRowsMime));
        QDataStream in(&bytes, QIODevice::ReadOnly);
        QStringList list;
        in >> source >> first >> last >> list;
        if (in.status() != QDataStream::Ok)
            return false;
        texts.clear();
        for (const QString& t : list)
            texts.push_back(FromQString(t));
        return true;
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override
    {
        return m_grid && data && data->hasFormat(QString::fromLatin1(kRowsMime));
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override
    {
        std::vector<CString> texts;
        quint64 source = 0;
        qint64 first = 0;
        qint64 last = 0;
        if (!m_grid || !ReadRowsMime(data, texts, source, first, last) || texts.empty())
            return false;
        CGridCtrl* grid = m_grid;
        long target = row >= 0 ? row : (parent.isValid() ? parent.row() : grid->m_nRows);
        const bool move = action == Qt::MoveAction && source == reinterpret_cast<quintptr>(grid);
        if (move && target > first && target <= last + 1)
            return false; // onto itself
        NMGRID nm = grid->Notify(GN_QUERYDROP, target, -1);
        if (!nm.bAccepted)
            return false;
        const long added = grid->DropRowTexts(target, texts);
        if (move) {
            // The grid moves rows itself (copy in, then take the originals out) and tells the view that nothing is
            // left for it to remove.
            const long from = target <= first ? static_cast<long>(first) + added : static_cast<long>(first);
            grid->DeleteRows(from, static_cast<long>(last - first + 1));
            return false;
        }
        return added > 0;
    }

    // The view learns the grid's rows and columns as they are now.
    void Reset()
    {
        beginResetModel();
        m_nViewRows = m_grid ? static_cast<int>(m_grid->m_nRows) : 0;
        m_nViewColumns = m_grid ? static_cast<int>(m_grid->m_columns.size()) : 0;
        endResetModel();
    }
    void RowsRemoved(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_nViewRows -= last - first + 1;
        endRemoveRows();
    }
    void RowsInserted(int first, int last)
    {
        beginInsertRows(QModelIndex(), first, last);
        m_nViewRows += last - first + 1;
        endInsertRows();
    }
    void Changed(const QModelIndex& a, const QModelIndex& b) { emit dataChanged(a, b); }

private:
    CGridCtrl* m_grid;
    int m_nViewRows = 0;
    int m_nViewColumns = 0;
    // The bold font of the row-kind column and the view's font it was made from.
    mutable QFont m_bold;
    mutable QFont m_boldOf;
    mutable bool m_boldMade = false;
};

// Cell editors are edit controls of the window layer, so that the owner can treat the open editor as a window
// (selection, text, caret) while the user types; long-text columns get a multi-line one.
class CGridCtrl::Delegate : public QStyledItemDelegate
{
public:
    Delegate(Model* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        CGridCtrl* grid = m_model->Grid();
        if (grid == nullptr || !m_model->Holds(index))
            return nullptr;
        // The owner may edit the cell with a window of its own (kept by it and used again each time).
        const NMGRID asked = grid->NotifyEditor(GN_GETEDITOR, index.row(), index.column(), AfxHwndFromWidget(parent));
        if (asked.pEdit != nullptr && asked.pEdit->m_hWnd != nullptr && asked.pEdit->m_hWnd != AfxHwndFromWidget(parent)) {
            HWND h = asked.pEdit->m_hWnd;
            QWidget* w = AfxWidgetFromHwnd(h);
            if (w != nullptr) {
                if (w->parentWidget() != parent)
                    w->setParent(parent);
                w->setProperty(kOwnerEditor, true);
                if (!w->property(kOwnerEditorConnected).toBool()) {
                    w->setProperty(kOwnerEditorConnected, true);
                    Model* model = m_model;
                    auto changed = [model, h]() {
                        if (CGridCtrl* g = model->Grid())
                            g->EditorChanged(h, g->GetCurrentRow(), g->GetCurrentColumn());
                    };
                    if (auto* rich = qobject_cast<QTextEdit*>(w))
                        QObject::connect(rich, &QTextEdit::textChanged, w, changed);
                    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
                        QObject::connect(plain, &QPlainTextEdit::textChanged, w, changed);
                }
                return w;
            }
        }
        const Column& col = grid->GetColumn(index.column());
        const bool multi = (col.dwOptions & GCO_LONGTEXT) != 0;
        const DWORD style = WS_CHILD | WS_VISIBLE | (multi ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : ES_AUTOHSCROLL) |
                            (col.nKind == GCK_TEXT ? ES_LEFT : ES_RIGHT);
        HWND h = AfxCreateControl(u"Edit", CString(), style, CRect(0, 0, 0, 0), AfxHwndFromWidget(parent), 0);
        QWidget* w = AfxWidgetFromHwnd(h);
        if (w == nullptr)
            return nullptr;
        w->setAutoFillBackground(true);
        const long row = index.row();
        const int column = index.column();
        Model* model = m_model;
        auto changed = [model, h, row, column]() {
            if (CGridCtrl* g = model->Grid())
                g->EditorChanged(h, row, column);
        };
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->setTabChangesFocus(true);
            // A long text is read and edited whole: its lines wrap at the editor's width and the view follows the
            // caret.
            plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            QObject::connect(plain, &QPlainTextEdit::textChanged, w, changed);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setFrame(false);
            QObject::connect(line, &QLineEdit::textEdited, w, changed);
        }
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        CGridCtrl* grid = m_model->Grid();
        if (grid == nullptr || grid->m_hEditor == AfxHwndFromWidget(editor))
            return; // a redraw while the user types keeps what was typed
        HWND h = AfxHwndFromWidget(editor);
        if (IsOwnerEditor(editor)) {
            // The owner loads its editor when it learns that it opened.
            grid->EditorOpened(h, index.row(), index.column());
            return;
        }
        const QString text = index.data(Qt::EditRole).toString();
        const CString value = FromQString(text);
        // A cell of one line opens with its text selected, to be typed over; a cell that holds more than its one
        // line shows (a long text) never does, however it was reached (Tab, Return, F2, a click): one key would
        // replace all of it. Its caret stands at the end, as for a key typed on it.
        auto* view = dynamic_cast<GridView*>(parent());
        const bool keep = view != nullptr && view->m_keepsText && view->m_keepsText(index);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
            const QSignalBlocker block(plain);
            ::SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.GetString()));
            // The text loaded is where the editor's undo starts: Ctrl+Z takes back what is typed, not the load.
            plain->document()->clearUndoRedoStacks();
            // Nothing typed yet: a commit now passes the cell through (NMGRID::bTextKept).
            plain->document()->setModified(false);
            if (keep)
                plain->moveCursor(QTextCursor::End);
            else
                plain->selectAll();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            if (keep)
                line->end(false);
            else
                line->selectAll();
        }
        grid->EditorOpened(h, index.row(), index.column());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        CGridCtrl* grid = m_model->Grid();
        // The owner may ask the user while it takes the value (a message box runs its own loop): the editor then
        // loses the focus, which must not commit it a second time nor close it under the first commit.
        if (grid == nullptr || grid->m_nCommitting > 0)
            return;
        CWnd* pEdit = CWnd::FromHandle(AfxHwndFromWidget(editor));
        CString text;
        if (IsOwnerEditor(editor)) {
            COleVariant value;
            grid->NotifyEditor(GN_GETEDITVALUE, index.row(), index.column(), pEdit->m_hWnd, &value);
            if (value.vt == VT_BSTR)
                text = CString(value.bstrVal);
        } else {
            pEdit->GetWindowText(text);
        }
        // Loading an editor leaves it unmodified; only the user's keys (or a paste) modify it.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            grid->m_bCommitKeepsText = !line->isModified();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            grid->m_bCommitKeepsText = !plain->document()->isModified();
        ++grid->m_nCommitting;
        model->setData(index, ToQString(text), Qt::EditRole);
        if (CGridCtrl* still = m_model->Grid())
            still->m_bCommitKeepsText = false;
        if (CGridCtrl* still = m_model->Grid()) {
            // After a question of the owner the focus is wherever its box left it: it goes back to the grid.
            if (QApplication::focusWidget() != editor && still->m_hWnd != nullptr) {
                still->View()->activateWindow();
                still->View()->setFocus();
            }
            --still->m_nCommitting;
        }
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QRect r = option.rect;
        if (qobject_cast<QPlainTextEdit*>(editor) || IsOwnerEditor(editor)) {
            // A long text gets room for ten lines even in a one-line row, and at least 40 characters' width, as far
            // as the grid's window reaches.
            const int spacing = editor->fontMetrics().lineSpacing();
            r.setHeight(std::max(r.height(), spacing * 10 + 8));
            // An editor of the owner's (a rich text with its margins and faces) gets some more.
            const int chars = IsOwnerEditor(editor) ? 50 : 40;
            r.setWidth(std::max(r.width(), editor->fontMetrics().averageCharWidth() * chars + (IsOwnerEditor(editor) ? 40 : 12)));
            if (const QWidget* area = editor->parentWidget()) {
                if (r.bottom() > area->height())
                    r.moveBottom(std::max(r.height() - 1, area->height() - 1));
                if (r.top() < 0)
                    r.setTop(0);
                if (r.right() > area->width())
                    r.moveRight(std::max(r.width() - 1, area->width() - 1));
            }
        }
        editor->setGeometry(r);
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (CGridCtrl* grid = m_model->Grid())
            if (grid->m_hEditor == AfxHwndFromWidget(editor))
                grid->EditorClosed();
        // The owner's editor is the owner's: it is only hidden (the view hid it already).
        if (IsOwnerEditor(editor)) {
            editor->hide();
            return;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        CGridCtrl* grid = m_model->Grid();
        if (grid != nullptr && grid->m_nCommitting > 0 &&
            (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide ||
             event->type() == QEvent::KeyPress))
            return false; // see setModelData: the first commit is still running
        // Tab and Shift+Tab confirm the cell and open the next (previous) editable cell, in every kind of editor.
        if (grid != nullptr && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor != nullptr && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (CGridCtrl* still = m_model->Grid())
                    still->MoveToEditableCell(forward ? TRUE : FALSE, TRUE);
                return true;
            }
        }
        // Return confirms a long text too; Shift+Return or Ctrl+Return starts a new line in it.
        auto* plain = qobject_cast<QPlainTextEdit*>(object);
        auto* rich = qobject_cast<QTextEdit*>(object);
        if ((plain != nullptr || rich != nullptr) && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = static_cast<QWidget*>(object);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (plain != nullptr)
                    plain->textCursor().insertText(QStringLiteral("\n"));
                else
                    rich->textCursor().insertText(QStringLiteral("\n"));
                return true;
            }
        }
        // The owner's editor stays open while the focus is in a tool that works on it (a popup menu, a bar of the
        // owner's choice).
        if (grid != nullptr && event->type() == QEvent::FocusOut && IsOwnerEditor(object)) {
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
                return false;
            auto* editor = static_cast<QWidget*>(object);
            const NMGRID nm = grid->NotifyEditor(GN_EDITFOCUSOUT, grid->GetCurrentRow(), grid->GetCurrentColumn(),
                                                 AfxHwndFromWidget(editor));
            if (nm.bDone)
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CGridCtrl* grid = m_model->Grid();
        if (grid == nullptr || !m_model->Holds(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        const Column& col = grid->GetColumn(index.column());
        if (col.dwOptions & GCO_FULLTEXT)
            opt.features |= QStyleOptionViewItem::WrapText;
        // A sub-row is indented in its long texts and in the column after the kind column, below its parent.
        const bool indented = (col.dwOptions & GCO_LONGTEXT) ||
                              (grid->m_nRowKindColumn >= 0 && index.column() == grid->m_nRowKindColumn + 1);
        if ((grid->GetRowFlags(index.row()) & GRF_SUBROW) && col.nKind == GCK_TEXT && indented &&
            index.column() > grid->m_nRowKindColumn) {
            const QVariant bg = index.data(Qt::BackgroundRole);
            if (bg.canConvert<QColor>() && !(option.state & QStyle::State_Selected))
                painter->fillRect(option.rect, bg.value<QColor>());
            opt.rect.adjust(kSubRowIndent, 0, 0, 0);
        }
        initStyleOption(&opt, index);
        // Most cells are one line of text: drawn with one text layout instead of the style's three.
        if (!AfxDrawPlainViewItem(painter, opt)) {
            const QWidget* widget = opt.widget;
            QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
        // The current cell is framed inside its highlighted row, so that Left, Right and Tab show where typing goes.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (view != nullptr && view->currentIndex() == index) {
            painter->save();
            painter->setPen(QPen(QColor(20, 20, 20), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index);
    }

    static constexpr int kSubRowIndent = 14;
    static constexpr const char* kOwnerEditor = "tenvaroGridOwnerEditor";
    static constexpr const char* kOwnerEditorConnected = "tenvaroGridOwnerEditorConnected";
    static bool IsOwnerEditor(const QObject* editor) { return editor != nullptr && editor->property(kOwnerEditor).toBool(); }

private:
    Model* m_model;
};

CGridCtrl::CGridCtrl() = default;

CGridCtrl::~CGridCtrl()
{
    // The widget may outlive this object for a moment (a parent window being torn down): its model must not
    // ask a grid that is gone.
    if (m_pModel)
        m_pModel->Detach();
    m_pModel = nullptr;
    if (m_hWnd != nullptr)
        DestroyWindow();
}

HWND CGridCtrl::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    QWidget* parent =
        pParentWnd && pParentWnd->m_hWnd ? AfxChildContainer(AfxWidgetFromHwnd(pParentWnd->m_hWnd)) : nullptr;
    auto* view = new CAfxWidget<GridView>(parent);
    view->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    m_pModel = new Model(this);
    m_pModel->setParent(view);
    view->setModel(m_pModel);
    view->setItemDelegate(new Delegate(m_pModel, view));
    view->m_keepsText = [model = m_pModel](const QModelIndex& index) {
        CGridCtrl* grid = model->Grid();
        if (grid == nullptr || !model->Holds(index))
            return false;
        if (grid->GetColumn(index.column()).dwOptions & (GCO_LONGTEXT | GCO_FULLTEXT))
            return true;
        const QString text = index.data(Qt::EditRole).toString();
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    view->m_holdsEditor = [model = m_pModel](QWidget* editor) {
        const CGridCtrl* grid = model->Grid();
        return grid != nullptr && editor != nullptr && grid->m_hEditor == AfxHwndFromWidget(editor);
    };
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setDropIndicatorShown(true);
    view->setDragDropOverwriteMode(false);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setWordWrap(false);
    view->setGridStyle(Qt::NoPen); // the view fills its grid lines in itself (GridView::paintEvent)
    view->setTabKeyNavigation(false);
    view->setFocusPolicy(Qt::StrongFocus);
    QHeaderView* vh = view->verticalHeader();
    vh->setVisible(false);
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView* hh = view->horizontalHeader();
    hh->setSectionsClickable(true);
    hh->setHighlightSections(false);
    hh->setStretchLastSection(false);
    hh->setSectionResizeMode(QHeaderView::Interactive);
    // The connections ask the model for the grid: once the grid is gone they do nothing.
    Model* model = m_pModel;
    QObject::connect(hh, &QHeaderView::sectionClicked, view, [model](int section) {
        if (CGridCtrl* grid = model->Grid())
            grid->Notify(GN_HEADERCLICK, grid->GetCurrentRow(), section);
    });
    QObject::connect(view, &QTableView::clicked, view, [model](const QModelIndex& index) {
        if (CGridCtrl* grid = model->Grid())
            grid->Notify(GN_CLICK, index.row(), index.column());
    });
    QObject::connect(view, &QTableView::doubleClicked, view, [model](const QModelIndex& index) {
        if (CGridCtrl* grid = model->Grid())
            grid->Notify(GN_DBLCLICK, index.row(), index.column());
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model](const QModelIndex& current, const QModelIndex&) {
                         CGridCtrl* grid = model->Grid();
                         if (grid && !grid->m_nSettingCurrent && current.isValid())
                             grid->Notify(GN_ROWCHANGED, current.row(), current.column());
                     });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [model, view](const QPoint& pos) {
        CGridCtrl* grid = model->Grid();
        if (grid == nullptr)
            return;
        const QModelIndex index = view->indexAt(pos);
        // The clicked cell becomes the current one; a popup menu opens where the mouse is.
        const QPoint global = view->viewport()->mapToGlobal(pos);
        grid->m_nMenuX = global.x();
        grid->m_nMenuY = global.y();
        if (index.isValid())
            grid->MoveTo(index.row(), index.column(), index.row() != grid->GetCurrentRow());
        grid->Notify(GN_RCLICK, index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        grid->m_nMenuX = grid->m_nMenuY = -1;
    });
    AfxRegisterWidget(view, true);
    return AfxHwndFromWidget(view);
}

BOOL CGridCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(u"TvGrid", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CGridCtrl::CreateOver(CWnd* pParentWnd, UINT nID)
{
    CRect rect(0, 0, 100, 100);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
    if (CWnd* placeholder = pParentWnd->GetDlgItem(static_cast<int>(nID))) {
        placeholder->GetWindowRect(&rect);
        pParentWnd->ScreenToClient(&rect);
        placeholder->DestroyWindow();
    }
    return Create(style, rect, pParentWnd, nID);
}

QTableView* CGridCtrl::View() const
{
    return static_cast<QTableView*>(AfxWidgetFromHwnd(m_hWnd));
}

void CGridCtrl::RemoveAllColumns()
{
    m_columns.clear();
    m_editable.clear();
    m_states.clear();
    if (m_pModel)
        m_pModel->Reset();
}

int CGridCtrl::AddColumn(int nKind, const CString& strHeader, int nWidthChars, DWORD dwOptions)
{
    Column c;
    c.nKind = nKind;
    c.strHeader = strHeader;
    c.nWidthChars = nWidthChars;
    c.dwOptions = dwOptions;
    m_columns.push_back(c);
    return static_cast<int>(m_columns.size()) - 1;
}

void CGridCtrl::FinishColumns()
{
    if (!m_pModel)
        return;
    m_pModel->Reset();
    QTableView* view = View();
    // Digits are the widest common characters; a column of n characters holds an n-digit number.
    const int charWidth = std::max(view->fontMetrics().averageCharWidth(), view->fontMetrics().horizontalAdvance(u'0'));
    // A shown column is never narrower than its heading ("Gesamt Netto" stood cut in a column of its amounts).
    QHeaderView* header = view->horizontalHeader();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int column = static_cast<int>(i);
        int width = m_columns[i].nWidthChars * charWidth + 10;
        if (m_columns[i].nWidthChars > 0 && header != nullptr)
            width = std::max(width, header->sectionSizeHint(column));
        view->setColumnWidth(column, width);
    }
    view->setTextElideMode(Qt::ElideNone);
    for (const Column& c : m_columns) {
        if (c.dwOptions & GCO_ELIDE)
            view->setTextElideMode(Qt::ElideRight);
    }
}

CString CGridCtrl::GetColumnHeader(int nCol) const
{
    return nCol >= 0 && nCol < GetColumnCount() ? m_columns[static_cast<size_t>(nCol)].strHeader : CString();
}

int CGridCtrl::GetColumnWidth(int nCol) const
{
    return m_hWnd ? View()->columnWidth(nCol) : 0;
}

void CGridCtrl::SetColumnWidth(int nCol, int nPixels)
{
    if (m_hWnd)
        View()->setColumnWidth(nCol, nPixels);
}

void CGridCtrl::FitColumnsByNarrowing(int nCol, int nLeastChars)
{
    if (m_hWnd == nullptr || nCol < 0 || nCol >= GetColumnCount())
        return;
    QTableView* view = View();
    int room = view->width() - 2 * view->frameWidth() - view->verticalScrollBar()->sizeHint().width();
    if (view->verticalHeader()->isVisible())
        room -= view->verticalHeader()->width();
    int total = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        total += view->isColumnHidden(c) ? 0 : view->columnWidth(c);
    const int least = nLeastChars * view->fontMetrics().horizontalAdvance(u'0') + 10;
    if (total > room)
        view->setColumnWidth(nCol, std::max(least, view->columnWidth(nCol) - (total - room)));
}

int CGridCtrl::GetColumnLeft(int nCol) const
{
    if (!m_hWnd)
        return 0;
    QTableView* view = View();
    return view->viewport()->x() + view->columnViewportPosition(nCol);
}

int CGridCtrl::GetHeaderHeight() const
{
    return m_hWnd ? View()->horizontalHeader()->height() : 0;
}

int CGridCtrl::GetHeightForRows(int nRows, int nLines) const
{
    if (!m_hWnd)
        return 0;
    QTableView* view = View();
    // A row as SetRowLines makes it.
    const int row = view->verticalHeader()->defaultSectionSize() +
                    view->fontMetrics().lineSpacing() * (std::max(1, nLines) - 1);
    int height = 2 * view->frameWidth() + std::max(0, nRows) * row;
    if (!view->horizontalHeader()->isHidden())
        height += std::max(view->horizontalHeader()->height(), view->horizontalHeader()->sizeHint().height());
    if (view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += view->horizontalScrollBar()->sizeHint().height();
    return height;
}

void CGridCtrl::SetRowCount(long nRows)
{
    if (nRows < 0)
        nRows = 0;
    m_nRows = nRows;
    // A new row count is a new set of rows: their heights, flags and cells' settings are the owner's to set again.
    m_rowLines.clear();
    m_rowFlags.clear();
    m_editable.clear();
    m_states.clear();
    if (m_pModel) {
        m_nSettingCurrent++;
        m_pModel->Reset();
        m_nSettingCurrent--;
    }
}

long CGridCtrl::GetCurrentRow() const
{
    if (!m_hWnd)
        return -1;
    QModelIndex cur = View()->selectionModel()->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

int CGridCtrl::GetCurrentColumn() const
{
    if (!m_hWnd)
        return -1;
    QModelIndex cur = View()->selectionModel()->currentIndex();
    return cur.isValid() ? cur.column() : -1;
}

void CGridCtrl::MoveTo(long nRow, int nCol, BOOL bNotify)
{
    if (!m_hWnd || nRow < 0 || nRow >= m_nRows || m_columns.empty())
        return;
    if (nCol < 0 || nCol >= GetColumnCount())
        nCol = 0;
    QTableView* view = View();
    QModelIndex index = m_pModel->index(static_cast<int>(nRow), nCol);
    if (!bNotify)
        m_nSettingCurrent++;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
    m_nAnchorRow = nRow;
    if (!bNotify)
        m_nSettingCurrent--;
}

void CGridCtrl::ExtendTo(long nRow)
{
    if (!m_hWnd || nRow < 0 || nRow >= m_nRows || m_columns.empty())
        return;
    const long anchor = m_nAnchorRow >= 0 && m_nAnchorRow < m_nRows ? m_nAnchorRow : nRow;
    const int col = std::max(0, GetCurrentColumn());
    QTableView* view = View();
    m_nSettingCurrent++;
    view->selectionModel()->setCurrentIndex(m_pModel->index(static_cast<int>(nRow), col),
                                            QItemSelectionModel::NoUpdate);
    m_nSettingCurrent--;
    SelectRows(anchor, nRow);
    m_nAnchorRow = anchor;
    view->scrollTo(m_pModel->index(static_cast<int>(nRow), col));
}

BOOL CGridCtrl::GetSelectedRows(long& nFirst, long& nLast) const
{
    nFirst = nLast = -1;
    if (!m_hWnd)
        return FALSE;
    const QModelIndexList rows = View()->selectionModel()->selectedRows();
    for (const QModelIndex& i : rows) {
        nFirst = nFirst < 0 ? i.row() : std::min<long>(nFirst, i.row());
        nLast = std::max<long>(nLast, i.row());
    }
    if (nFirst < 0) {
        nFirst = nLast = GetCurrentRow();
    }
    return nFirst >= 0;
}

void CGridCtrl::SelectRows(long nFirst, long nLast)
{
    if (!m_hWnd || m_columns.empty() || m_nRows == 0)
        return;
    if (nFirst > nLast)
        std::swap(nFirst, nLast);
    nFirst = std::clamp(nFirst, 0L, m_nRows - 1);
    nLast = std::clamp(nLast, 0L, m_nRows - 1);
    QItemSelection sel(m_pModel->index(static_cast<int>(nFirst), 0),
                       m_pModel->index(static_cast<int>(nLast), GetColumnCount() - 1));
    m_nSettingCurrent++;
    View()->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_nSettingCurrent--;
}

void CGridCtrl::SetCurrentRow(long nRow, BOOL bNotify)
{
    int col = GetCurrentColumn();
    MoveTo(nRow, col < 0 ? 0 : col, bNotify);
}

void CGridCtrl::SetCurrentCell(long nRow, int nCol)
{
    MoveTo(nRow, nCol, FALSE);
}

void CGridCtrl::ClearSelection()
{
    if (!m_hWnd)
        return;
    m_nSettingCurrent++;
    View()->selectionModel()->clear();
    m_nSettingCurrent--;
}

void CGridCtrl::ScrollToTop()
{
    if (m_hWnd)
        View()->scrollToTop();
}

void CGridCtrl::EnsureVisible(long nRow)
{
    if (m_hWnd && nRow >= 0 && nRow < m_nRows && !m_columns.empty())
        View()->scrollTo(m_pModel->index(static_cast<int>(nRow), 0));
}

long CGridCtrl::GetTopRow() const
{
    if (!m_hWnd || m_nRows == 0)
        return -1;
    return View()->rowAt(0);
}

long CGridCtrl::GetBottomRow() const
{
    if (!m_hWnd || m_nRows == 0)
        return -1;
    QTableView* view = View();
    int row = view->rowAt(view->viewport()->height() - 1);
    return row < 0 ? m_nRows - 1 : row;
}

void CGridCtrl::SetCellEditable(long nRow, int nCol, BOOL bEditable)
{
    m_editable[{nRow, nCol}] = bEditable;
}

BOOL CGridCtrl::IsCellEditable(long nRow, int nCol) const
{
    auto it = m_editable.find({nRow, nCol});
    if (it != m_editable.end())
        return it->second;
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    DWORD o = m_columns[static_cast<size_t>(nCol)].dwOptions;
    return (o & GCO_EDITABLE) && !(o & GCO_READONLY);
}

void CGridCtrl::SetCellState(long nRow, int nCol, int nState)
{
    if (nState == GCS_NORMAL)
        m_states.erase({nRow, nCol});
    else
        m_states[{nRow, nCol}] = nState;
    Redraw(nRow, nCol);
}

int CGridCtrl::GetCellState(long nRow, int nCol) const
{
    auto it = m_states.find({nRow, nCol});
    return it == m_states.end() ? GCS_NORMAL : it->second;
}

void CGridCtrl::RedrawRange(long nFirstRow, int nFirstCol, long nLastRow, int nLastCol)
{
    if (!m_pModel || m_nRows == 0 || m_columns.empty())
        return;
    nFirstRow = std::clamp(nFirstRow, 0L, m_nRows - 1);
    nLastRow = std::clamp(nLastRow, nFirstRow, m_nRows - 1);
    const int lastCol = GetColumnCount() - 1;
    nFirstCol = std::clamp(nFirstCol, 0, lastCol);
    nLastCol = std::clamp(nLastCol, nFirstCol, lastCol);
    m_pModel->Changed(m_pModel->index(static_cast<int>(nFirstRow), nFirstCol),
                      m_pModel->index(static_cast<int>(nLastRow), nLastCol));
    View()->viewport()->update();
}

void CGridCtrl::Redraw(long nRow, int nCol)
{
    if (!m_pModel || m_nRows == 0 || m_columns.empty())
        return;
    const int lastCol = GetColumnCount() - 1;
    if (nRow < 0) {
        m_pModel->Changed(m_pModel->index(0, 0), m_pModel->index(static_cast<int>(m_nRows) - 1, lastCol));
    } else if (nRow < m_nRows) {
        int first = nCol < 0 ? 0 : nCol;
        int last = nCol < 0 ? lastCol : nCol;
        m_pModel->Changed(m_pModel->index(static_cast<int>(nRow), first),
                          m_pModel->index(static_cast<int>(nRow), last));
    }
    View()->viewport()->update();
}

BOOL CGridCtrl::EditCurrentCell()
{
    if (!m_hWnd)
        return FALSE;
    QModelIndex cur = View()->selectionModel()->currentIndex();
    // A check box has no editor (see the model's flags).
    if (!cur.isValid() || !IsCellEditable(cur.row(), cur.column()) || !(cur.flags() & Qt::ItemIsEditable))
        return FALSE;
    View()->edit(cur);
    return IsEditing();
}

BOOL CGridCtrl::MoveToEditableCell(BOOL bForward, BOOL bEdit)
{
    const long row = GetCurrentRow();
    const int n = GetColumnCount();
    if (!m_hWnd || row < 0 || n == 0)
        return FALSE;
    const int step = bForward ? 1 : -1;
    for (long r = row; r >= 0 && r < m_nRows && std::abs(r - row) <= 1; r += step) {
        // The owner decides a row's editable cells when it answers the row's first cell.
        if (r != row)
            GetCellValue(r, 0);
        for (int c = r == row ? GetCurrentColumn() + step : (bForward ? 0 : n - 1); c >= 0 && c < n; c += step) {
            if (!IsCellEditable(r, c))
                continue;
            MoveTo(r, c, r != row);
            if (bEdit)
                EditCurrentCell();
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CGridCtrl::IsEditing() const
{
    return m_hWnd && static_cast<GridView*>(View())->Editing();
}

void CGridCtrl::EndCellInput()
{
    if (IsEditing())
        static_cast<GridView*>(View())->EndEdit();
}

void CGridCtrl::CancelCellInput()
{
    if (!IsEditing() || m_hEditor == nullptr)
        return;
    QWidget* editor = AfxWidgetFromHwnd(m_hEditor);
    QAbstractItemDelegate* delegate = View()->itemDelegate();
    emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

CWnd* CGridCtrl::GetCellEditor() const
{
    return m_hEditor ? CWnd::FromHandle(m_hEditor) : nullptr;
}

void CGridCtrl::EditorOpened(HWND hEdit, long nRow, int nCol)
{
    m_hEditor = hEdit;
    NMGRID nm;
    nm.nRow = nRow;
    nm.nCol = nCol;
    nm.pEdit = CWnd::FromHandle(hEdit);
    nm.nCount = 1;
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, GN_EDITSTART);
}

void CGridCtrl::EditorChanged(HWND hEdit, long nRow, int nCol)
{
    if (hEdit != m_hEditor)
        return;
    NMGRID nm;
    nm.nRow = nRow;
    nm.nCol = nCol;
    nm.pEdit = CWnd::FromHandle(hEdit);
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, GN_EDITCHANGE);
}

NMGRID CGridCtrl::NotifyEditor(UINT nCode, long nRow, int nCol, HWND hEdit, COleVariant* pValue)
{
    NMGRID nm;
    nm.nRow = nRow;
    nm.nCol = nCol;
    nm.pEdit = hEdit != nullptr ? CWnd::FromHandle(hEdit) : nullptr;
    nm.pValue = pValue;
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, nCode);
    return nm;
}

void CGridCtrl::EditorClosed()
{
    m_hEditor = nullptr;
    NMGRID nm;
    nm.nRow = GetCurrentRow();
    nm.nCol = GetCurrentColumn();
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, GN_EDITSTART);
}

BOOL CGridCtrl::ShowPopupMenu(UINT nIDMenu, int nSubMenu)
{
    CMenu menu;
    if (!menu.LoadMenu(nIDMenu))
        return FALSE;
    CMenu* popup = nSubMenu >= 0 ? menu.GetSubMenu(nSubMenu) : &menu;
    if (popup == nullptr)
        return FALSE;
    const long row = GetCurrentRow();
    const int col = GetCurrentColumn();
    NMGRID nm;
    nm.nRow = row;
    nm.nCol = col;
    nm.pMenu = popup;
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, GN_MENUPREPARE);
    if (!nm.bAccepted || popup->GetMenuItemCount() == 0)
        return FALSE;
    int x = m_nMenuX;
    int y = m_nMenuY;
    if (x < 0 && m_hWnd) {
        // From the keyboard: below the current cell.
        QTableView* view = View();
        QRect r = row >= 0 && col >= 0 ? view->visualRect(m_pModel->index(static_cast<int>(row), col)) : QRect();
        const QPoint at = view->viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(0, 0));
        x = at.x();
        y = at.y();
    }
    CWnd* owner = GetParent();
    return popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner ? owner : this);
}

std::vector<CString> CGridCtrl::GetRowTexts(long nFirst, long nLast)
{
    std::vector<CString> texts;
    for (long r = std::max(0L, nFirst); r <= nLast && r < m_nRows; ++r) {
        COleVariant v;
        Notify(GN_GETROWTEXT, r, -1, &v);
        if (!v.IsEmptyOrNull())
            texts.push_back(AfxVariantToText(v));
    }
    return texts;
}

long CGridCtrl::DropRowTexts(long nRow, const std::vector<CString>& texts)
{
    if (nRow < 0 || nRow > m_nRows)
        nRow = m_nRows;
    long at = nRow;
    for (const CString& text : texts) {
        InsertRow(at);
        COleVariant v(text);
        NMGRID nm = Notify(GN_DROPROWTEXT, at, -1, &v);
        // The owner may have added rows below the one taken in (the parts of a row, say).
        const long extra = std::max(0L, nm.nCount);
        if (extra > 0) {
            m_nRows += extra;
            ShiftRows(m_rowLines, at + 1, extra);
            ShiftRows(m_rowFlags, at + 1, extra);
            ShiftRows(m_editable, at + 1, extra);
            ShiftRows(m_states, at + 1, extra);
            if (m_pModel)
                m_pModel->RowsInserted(static_cast<int>(at + 1), static_cast<int>(at + extra));
        }
        at += 1 + extra;
    }
    Redraw();
    return at - nRow;
}

BOOL CGridCtrl::CopyRows()
{
    long first = 0;
    long last = 0;
    if (!GetSelectedRows(first, last))
        return FALSE;
    const std::vector<CString> texts = GetRowTexts(first, last);
    if (texts.empty())
        return FALSE;
    QGuiApplication::clipboard()->setMimeData(Model::MakeRowsMime(texts, this, first, last));
    return TRUE;
}

BOOL CGridCtrl::CutRows()
{
    long first = 0;
    long last = 0;
    if (!GetSelectedRows(first, last) || !CopyRows())
        return FALSE;
    DeleteRows(first, last - first + 1);
    return TRUE;
}

BOOL CGridCtrl::PasteRows()
{
    std::vector<CString> texts;
    quint64 source = 0;
    qint64 first = 0;
    qint64 last = 0;
    if (!Model::ReadRowsMime(QGuiApplication::clipboard()->mimeData(), texts, source, first, last) || texts.empty())
        return FALSE;
    long row = GetCurrentRow();
    if (row < 0)
        row = m_nRows;
    NMGRID nm = Notify(GN_QUERYDROP, row, -1);
    if (!nm.bAccepted)
        return FALSE;
    return DropRowTexts(row, texts) > 0;
}

void CGridCtrl::InsertRow(long nRow)
{
    if (nRow < 0 || nRow > m_nRows)
        nRow = m_nRows;
    ++m_nRows;
    ShiftRows(m_rowLines, nRow, 1);
    ShiftRows(m_rowFlags, nRow, 1);
    ShiftRows(m_editable, nRow, 1);
    ShiftRows(m_states, nRow, 1);
    if (m_pModel)
        m_pModel->RowsInserted(static_cast<int>(nRow), static_cast<int>(nRow));
    Notify(GN_ROWINSERTED, nRow, -1);
}

void CGridCtrl::DeleteRows(long nFirst, long nCount)
{
    if (nFirst < 0 || nCount <= 0 || nFirst >= m_nRows)
        return;
    nCount = std::min(nCount, m_nRows - nFirst);
    m_nRows -= nCount;
    // Row settings below the deleted rows move up with their rows.
    ShiftRows(m_rowLines, nFirst, -nCount);
    ShiftRows(m_rowFlags, nFirst, -nCount);
    ShiftRows(m_editable, nFirst, -nCount);
    ShiftRows(m_states, nFirst, -nCount);
    if (m_pModel)
        m_pModel->RowsRemoved(static_cast<int>(nFirst), static_cast<int>(nFirst + nCount - 1));
    Notify(GN_ROWSDELETED, nFirst, -1, nullptr, nCount);
}

void CGridCtrl::SetRowLines(long nRow, int nLines)
{
    if (nRow < 0 || nRow >= m_nRows)
        return;
    nLines = std::max(1, nLines);
    if (nLines == 1)
        m_rowLines.erase(nRow);
    else
        m_rowLines[nRow] = nLines;
    if (m_hWnd) {
        QHeaderView* vh = View()->verticalHeader();
        // One line's height with its margins, and a line's spacing for each further line: n lines show n lines.
        const int spacing = View()->fontMetrics().lineSpacing();
        vh->resizeSection(static_cast<int>(nRow), vh->defaultSectionSize() + spacing * (nLines - 1));
    }
}

void CGridCtrl::ResetRowLines()
{
    m_rowLines.clear();
    if (m_hWnd) {
        QHeaderView* vh = View()->verticalHeader();
        // Setting the default size again gives every section that size.
        vh->setDefaultSectionSize(vh->defaultSectionSize());
    }
}

int CGridCtrl::GetRowLines(long nRow) const
{
    auto it = m_rowLines.find(nRow);
    return it == m_rowLines.end() ? 1 : it->second;
}

void CGridCtrl::SetRowFlags(long nRow, DWORD dwFlags)
{
    if (dwFlags == 0)
        m_rowFlags.erase(nRow);
    else
        m_rowFlags[nRow] = dwFlags;
    Redraw(nRow);
}

DWORD CGridCtrl::GetRowFlags(long nRow) const
{
    auto it = m_rowFlags.find(nRow);
    return it == m_rowFlags.end() ? 0 : it->second;
}

BOOL CGridCtrl::StoreLayout(const CString& strName) const
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !m_hWnd)
        return FALSE;
    CString widths;
    for (int i = 0; i < GetColumnCount(); ++i) {
        CString w;
        w.Format(u"%d", GetColumnWidth(i));
        if (i > 0)
            widths += u";";
        widths += w;
    }
    return app->WriteProfileString(CString(u"GridLayouts") + strName, u"Widths", widths);
}

BOOL CGridCtrl::LoadLayout(const CString& strName)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !m_hWnd)
        return FALSE;
    CString widths = app->GetProfileString(CString(u"GridLayouts") + strName, u"Widths", u"");
    if (widths.IsEmpty())
        return FALSE;
    const QStringList parts = ToQString(widths).split(u';');
    for (int i = 0; i < parts.size() && i < GetColumnCount(); ++i) {
        bool ok = false;
        int w = parts[i].toInt(&ok);
        // A stored width of nothing would hide the column for good.
        if (ok && w >= 8 && w < 4000)
            SetColumnWidth(i, w);
    }
    return TRUE;
}

COleVariant CGridCtrl::GetCellValue(long nRow, int nCol)
{
    COleVariant v;
    // Only cells of rows and columns the owner has given are asked for.
    if (nRow < 0 || nRow >= m_nRows || nCol < 0 || nCol >= GetColumnCount())
        return v;
    ++m_nCellRequests;
    Notify(GN_GETCELL, nRow, nCol, &v);
    return v;
}

CString CGridCtrl::GetCellText(long nRow, int nCol)
{
    if (!m_pModel || nRow < 0 || nRow >= m_nRows || nCol < 0 || nCol >= GetColumnCount())
        return CString();
    return FromQString(m_pModel->data(m_pModel->index(static_cast<int>(nRow), nCol), Qt::DisplayRole).toString());
}

NMGRID CGridCtrl::Notify(UINT nCode, long nRow, int nCol, COleVariant* pValue, long nCount)
{
    NMGRID nm;
    nm.nRow = nRow;
    nm.nCol = nCol;
    nm.pValue = pValue;
    nm.nCount = nCount;
    nm.bTextKept = nCode == GN_SETCELL && m_bCommitKeepsText ? TRUE : FALSE;
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, nCode);
    return nm;
}

BOOL CGridCtrl::HandleTableKey(UINT nChar)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    BYTE virt = 0;
    if (mods & Qt::ShiftModifier)
        virt |= GKF_SHIFT;
    if (mods & Qt::ControlModifier)
        virt |= GKF_CONTROL;
    if (mods & Qt::AltModifier)
        virt |= GKF_ALT;
    for (const GRIDKEY& k : m_keys) {
        if (k.key == nChar && (k.fVirt & (GKF_SHIFT | GKF_CONTROL | GKF_ALT)) == virt) {
            CWnd* owner = GetParent();
            if (owner != nullptr)
                owner->SendMessage(WM_COMMAND, MAKEWPARAM(k.cmd, 1), 0);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CGridCtrl::HandleKey(UINT nChar)
{
    if (m_nRows == 0 && nChar != VK_INSERT && nChar != VK_DOWN)
        return FALSE;
    long row = GetCurrentRow();
    int col = GetCurrentColumn();
    if (col < 0)
        col = 0;
    const long page = std::max(1L, GetBottomRow() - GetTopRow());
    const bool ctrl = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    const bool shift = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    if (shift && row >= 0 && (nChar == VK_UP || nChar == VK_DOWN)) {
        ExtendTo(nChar == VK_UP ? std::max(0L, row - 1) : std::min(m_nRows - 1, row + 1));
        return TRUE;
    }
    switch (nChar) {
    case 'F':
        if (!ctrl)
            return FALSE;
        Notify(GN_SEARCH, row, col);
        return TRUE;
    case VK_UP:
        MoveTo(row < 0 ? 0 : std::max(0L, row - 1), col, TRUE);
        return TRUE;
    case VK_DOWN:
        if (row >= 0 && row == m_nRows - 1) {
            NMGRID nm = Notify(GN_NEWROW, m_nRows, col);
            (void)nm;
            if (m_nRows - 1 > row)
                MoveTo(row + 1, col, TRUE);
            return TRUE;
        }
        if (m_nRows == 0) {
            Notify(GN_NEWROW, 0, col);
            if (m_nRows > 0)
                MoveTo(0, col, TRUE);
            return TRUE;
        }
        MoveTo(row < 0 ? 0 : row + 1, col, TRUE);
        return TRUE;
    case VK_PRIOR:
        MoveTo(std::max(0L, (row < 0 ? 0 : row) - page), col, TRUE);
        return TRUE;
    case VK_NEXT:
        MoveTo(std::min(m_nRows - 1, (row < 0 ? 0 : row) + page), col, TRUE);
        return TRUE;
    case VK_HOME:
        if (ctrl)
            MoveTo(0, col, TRUE);
        else
            MoveTo(row < 0 ? 0 : row, 0, TRUE);
        return TRUE;
    case VK_END:
        if (ctrl)
            MoveTo(m_nRows - 1, col, TRUE);
        else
            MoveTo(row < 0 ? 0 : row, GetColumnCount() - 1, TRUE);
        return TRUE;
    case VK_LEFT:
        MoveTo(row < 0 ? 0 : row, std::max(0, col - 1), FALSE);
        return TRUE;
    case VK_RIGHT:
        MoveTo(row < 0 ? 0 : row, std::min(GetColumnCount() - 1, col + 1), FALSE);
        return TRUE;
    case VK_INSERT:
        Notify(GN_NEWROW, m_nRows, col);
        return TRUE;
    case VK_DELETE:
        if (row >= 0)
            Notify(GN_DELETEROW, row, col);
        return TRUE;
    case VK_F6:
        // The grid's own delete: the owner may ask or refuse; unless it did, the row goes.
        if (row >= 0) {
            NMGRID nm = Notify(GN_DELETEROW, row, col);
            if (!nm.bDone && nm.bAccepted)
                DeleteRows(row, 1);
        }
        return TRUE;
    case VK_F2:
        EditCurrentCell();
        return TRUE;
    case VK_TAB:
        // Tab stays in the grid while there is an editable cell to go to; past the last one the focus moves on.
        if (ctrl)
            return FALSE;
        return MoveToEditableCell(!shift, FALSE);
    case VK_RETURN:
        if (row >= 0 && !IsCellEditable(row, col)) {
            Notify(GN_DBLCLICK, row, col);
            return TRUE;
        }
        if (row >= 0)
            return EditCurrentCell();
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The copy command sent to the grid itself (by a view that hands it to the window with the focus): the
    // selected rows go to the clipboard.
    if (message == WM_COMMAND && LOWORD(wParam) == ID_EDIT_COPY) {
        CopyRows();
        return 0;
    }
    if (message == WM_KEYDOWN && !IsEditing() &&
        (HandleTableKey(static_cast<UINT>(wParam)) || HandleKey(static_cast<UINT>(wParam))))
        return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}
