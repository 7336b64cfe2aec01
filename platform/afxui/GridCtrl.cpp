// CGridCtrl: a virtual grid over Qt's table view; every cell comes from the owner on request.
#include "afxui/GridCtrl.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include "afxui/AfxWidget.h"
#include "afxui/CWinApp.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CGridCtrl, CWnd)

namespace {

// Number text as the user sees it: decimal comma, whole numbers without decimals.
QString NumberText(const COleVariant& v, int kind)
{
    double d = 0;
    if (!AfxVariantToDouble(v, d))
        return ToQString(AfxVariantToText(v));
    if (kind == GCK_DECIMAL)
        return QString::number(d, 'f', 2).replace(u'.', u',');
    return QString::number(static_cast<long long>(std::llround(d)));
}

// Parses what the user typed into a number cell; the text stays a text when it is no number (the owner
// decides what to do with it).
COleVariant EditedValue(const QString& text, int kind)
{
    if (kind == GCK_NUMBER || kind == GCK_INTEGER || kind == GCK_DECIMAL) {
        QString t = text.trimmed();
        t.remove(u'.');
        t.replace(u',', u'.');
        bool ok = false;
        double d = t.toDouble(&ok);
        if (ok && !t.isEmpty())
            return kind == GCK_DECIMAL ? COleVariant(d) : COleVariant(static_cast<long>(std::llround(d)));
    }
    return COleVariant(FromQString(text));
}

// The table view with its editing state opened up to the grid.
class GridView : public QTableView
{
public:
    using QTableView::QTableView;
    bool Editing() const { return state() == EditingState; }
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
    void Detach() { m_grid = nullptr; }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() || !m_grid ? 0 : static_cast<int>(m_grid->m_nRows);
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() || !m_grid ? 0 : static_cast<int>(m_grid->m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !m_grid)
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
            if (col.nKind == GCK_TEXT && v.vt == VT_BSTR)
                return ToQString(v.GetString());
            if (col.nKind == GCK_TEXT)
                return ToQString(AfxVariantToText(v));
            return NumberText(v, col.nKind);
        }
        case Qt::CheckStateRole: {
            if (col.nKind != GCK_CHECK)
                return {};
            COleVariant v = m_grid->GetCellValue(index.row(), index.column());
            double d = 0;
            return AfxVariantToDouble(v, d) && d != 0 ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole:
            return col.nKind == GCK_TEXT ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignRight | Qt::AlignVCenter);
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
        if (!index.isValid() || !m_grid)
            return false;
        const Column& col = m_grid->m_columns[static_cast<size_t>(index.column())];
        COleVariant v;
        if (role == Qt::CheckStateRole && col.nKind == GCK_CHECK)
            v = COleVariant(static_cast<short>(value.toInt() == Qt::Checked ? -1 : 0), VT_BOOL);
        else if (role == Qt::EditRole)
            v = EditedValue(value.toString(), col.nKind);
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
        if (!index.isValid() || !m_grid)
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_grid->IsCellEditable(index.row(), index.column())) {
            f |= Qt::ItemIsEditable;
            if (m_grid->m_columns[static_cast<size_t>(index.column())].nKind == GCK_CHECK)
                f |= Qt::ItemIsUserCheckable;
        }
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (m_grid && orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_grid->m_columns.size()))
            return ToQString(m_grid->m_columns[static_cast<size_t>(section)].strHeader);
        return {};
    }

    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void RowsRemoved(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        endRemoveRows();
    }
    void RowsInserted(int first, int last)
    {
        beginInsertRows(QModelIndex(), first, last);
        endInsertRows();
    }
    void Changed(const QModelIndex& a, const QModelIndex& b) { emit dataChanged(a, b); }

private:
    CGridCtrl* m_grid;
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
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setWordWrap(false);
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
        grid->Notify(GN_RCLICK, index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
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
    for (size_t i = 0; i < m_columns.size(); ++i)
        view->setColumnWidth(static_cast<int>(i), m_columns[i].nWidthChars * charWidth + 10);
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

void CGridCtrl::SetRowCount(long nRows)
{
    if (nRows < 0)
        nRows = 0;
    m_nRows = nRows;
    // A new row count is a new set of rows: their heights and flags are the owner's to set again.
    m_rowLines.clear();
    m_rowFlags.clear();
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
    if (!bNotify)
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
    if (!cur.isValid() || !IsCellEditable(cur.row(), cur.column()))
        return FALSE;
    View()->edit(cur);
    return IsEditing();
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

namespace {

// Moves the per-row settings at and below nFrom by nBy rows; rows in [nFrom, nFrom - nBy) go when nBy < 0.
template <class Map> void ShiftRows(Map& map, long nFrom, long nBy)
{
    Map moved;
    for (const auto& [row, value] : map) {
        if (row < nFrom)
            moved[row] = value;
        else if (nBy >= 0 || row >= nFrom - nBy)
            moved[row + nBy] = value;
    }
    map.swap(moved);
}

} // namespace

void CGridCtrl::InsertRow(long nRow)
{
    if (nRow < 0 || nRow > m_nRows)
        nRow = m_nRows;
    ++m_nRows;
    ShiftRows(m_rowLines, nRow, 1);
    ShiftRows(m_rowFlags, nRow, 1);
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
        vh->resizeSection(static_cast<int>(nRow), vh->defaultSectionSize() * nLines);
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
    ++m_nCellRequests;
    Notify(GN_GETCELL, nRow, nCol, &v);
    return v;
}

NMGRID CGridCtrl::Notify(UINT nCode, long nRow, int nCol, COleVariant* pValue, long nCount)
{
    NMGRID nm;
    nm.nRow = nRow;
    nm.nCol = nCol;
    nm.pValue = pValue;
    nm.nCount = nCount;
    if (m_hWnd)
        AfxNotifyParent(AfxWidgetFromHwnd(m_hWnd), &nm.hdr, nCode);
    return nm;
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
    switch (nChar) {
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
    case VK_F6:
        if (row >= 0)
            Notify(GN_DELETEROW, row, col);
        return TRUE;
    case VK_F2:
        EditCurrentCell();
        return TRUE;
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
    if (message == WM_KEYDOWN && !IsEditing() && HandleKey(static_cast<UINT>(wParam)))
        return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}
