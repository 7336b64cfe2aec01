// The report list with icon columns.
#include "uiext/zanMultiIconList.h"

#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "afxui/AfxWidget.h"
#include "win32/QtString.h"

IMPLEMENT_DYNCREATE(CzanMultiIconListCtrl, CWnd)

BEGIN_MESSAGE_MAP(CzanMultiIconListCtrl, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// Tries the name as a file first, then as a theme icon. Otherwise it paints a 16x16 disc with the
// index in white. The colour repeats every six indices, so index 7 gets the second colour and the
// label 7.
QIcon ImageOf(const CString& source, int index)
{
    const QString name = ToQString(source);
    if (!name.isEmpty() && QFile::exists(name))
        return QIcon(name);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // A numbered symbol in a colour of its own.
    static const QColor colours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28), QColor(0xef, 0x6c, 0x00),
                                     QColor(0x15, 0x65, 0xc0), QColor(0x6a, 0x1b, 0x9a), QColor(0x55, 0x55, 0x55)};
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colours[static_cast<size_t>(index) % 6]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(index));
    return QIcon(pix);
}

// Draws a further column's "Bild<n>" cell as its image, centred; other texts of further columns are not drawn.
class IconColumnDelegate : public QStyledItemDelegate
{
public:
    IconColumnDelegate(CzanMultiIconListCtrl* list, QObject* parent) : QStyledItemDelegate(parent), m_pList(list) {}
    // Column 0 keeps the default icon and text. Further columns are filled with the base colour,
    // so their text is never shown. Only a cell whose text names an image below the current image
    // count gets an icon, the one SetItemText stored under Qt::UserRole + 7, centred in a 16x16
    // square.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, option.palette.base());
        const int image = CzanMultiIconListCtrl::CellImage(FromQString(index.data().toString()));
        if (image < 0 || image >= m_pList->GetSmallImageCount())
            return;
        const QIcon icon = index.data(Qt::UserRole + 7).value<QIcon>();
        const QRect r(option.rect.center().x() - 8, option.rect.center().y() - 8, 16, 16);
        icon.paint(painter, r);
    }

private:
    CzanMultiIconListCtrl* m_pList;
};

} // namespace

class CzanMultiIconWidget : public QTreeWidget
{
public:
    CzanMultiIconWidget(CzanMultiIconListCtrl* owner, QWidget* parent) : QTreeWidget(parent), m_pOwner(owner)
    {
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setAllColumnsShowFocus(true);
        header()->setStretchLastSection(false);
    }

protected:
    // A left press outside column 0, including ColumnAt's -1 right of the last column, notifies
    // the parent and is not passed on, so the selection and current item stay as they were.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_pOwner->ColumnAt(e->position().toPoint().x()) != 0) {
            m_pOwner->NotifyClick();
            return;
        }
        QTreeWidget::mousePressEvent(e);
    }
    // The matching release outside column 0 is swallowed too, so the base class never sees half of
    // a click.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_pOwner->ColumnAt(e->position().toPoint().x()) != 0)
            return;
        QTreeWidget::mouseReleaseEvent(e);
    }
    // Double clicks outside column 0 are swallowed without a further notification; their first
    // press has already notified.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (m_pOwner->ColumnAt(e->position().toPoint().x()) != 0)
            return;
        QTreeWidget::mouseDoubleClickEvent(e);
    }

private:
    CzanMultiIconListCtrl* m_pOwner;
};

CzanMultiIconListCtrl::CzanMultiIconListCtrl() = default;
CzanMultiIconListCtrl::~CzanMultiIconListCtrl() = default;

int CzanMultiIconListCtrl::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The tree widget lives inside this window's widget and OnSize fits it to the client area. The
    // delegate is parented to the tree widget and goes with it.
    m_pList = new CzanMultiIconWidget(this, AfxWidgetFromHwnd(m_hWnd));
    m_pList->setItemDelegate(new IconColumnDelegate(this, m_pList));
    // The list starts without columns; InsertColumn adds each one.
    m_pList->setColumnCount(0);
    m_pList->show();
    return 0;
}

void CzanMultiIconListCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_pList != nullptr)
        m_pList->setGeometry(0, 0, cx, cy);
}

// An index below 0 or above the column count appends: with 2 columns, nCol 5 becomes 2. The header
// labels are rebuilt as a whole with the new heading at nCol, since setHeaderLabels replaces them
// all.
int CzanMultiIconListCtrl::InsertColumn(int nCol, const CString& heading, int nWidth)
{
    const int count = m_pList->columnCount();
    if (nCol < 0 || nCol > count)
        nCol = count;
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << m_pList->headerItem()->text(i);
    labels.insert(nCol, ToQString(heading));
    m_pList->setColumnCount(count + 1);
    m_pList->setHeaderLabels(labels);
    m_pList->setColumnWidth(nCol, nWidth);
    return nCol;
}

// Clamped as in InsertColumn. The item gets an icon in column 0 only when nImage indexes an added
// image.
int CzanMultiIconListCtrl::InsertItem(int nItem, const CString& text, int nImage)
{
    const int count = m_pList->topLevelItemCount();
    if (nItem < 0 || nItem > count)
        nItem = count;
    auto* item = new QTreeWidgetItem(QStringList(ToQString(text)));
    if (nImage >= 0 && nImage < GetSmallImageCount())
        item->setIcon(0, ImageOf(m_Images[static_cast<size_t>(nImage)], nImage));
    m_pList->insertTopLevelItem(nItem, item);
    return nItem;
}

BOOL CzanMultiIconListCtrl::SetItemText(int nItem, int nSubItem, const CString& text)
{
    QTreeWidgetItem* item = m_pList->topLevelItem(nItem);
    if (item == nullptr || nSubItem < 0 || nSubItem >= m_pList->columnCount())
        return FALSE;
    item->setText(nSubItem, ToQString(text));
    // Only further columns are read as image names. A matching image's icon is stored under
    // Qt::UserRole + 7 for the delegate, and text in column 0 never picks an image.
    const int image = nSubItem > 0 ? CellImage(text) : -1;
    if (image >= 0 && image < GetSmallImageCount())
        item->setData(nSubItem, Qt::UserRole + 7, ImageOf(m_Images[static_cast<size_t>(image)], image));
    return TRUE;
}

CString CzanMultiIconListCtrl::GetItemText(int nItem, int nSubItem) const
{
    QTreeWidgetItem* item = m_pList->topLevelItem(nItem);
    return item ? FromQString(item->text(nSubItem)) : CString();
}

int CzanMultiIconListCtrl::GetItemCount() const
{
    return m_pList->topLevelItemCount();
}

BOOL CzanMultiIconListCtrl::DeleteAllItems()
{
    m_pList->clear();
    return TRUE;
}

int CzanMultiIconListCtrl::GetSelectedItem() const
{
    // The current item counts only while it is also selected; otherwise the result is -1.
    QTreeWidgetItem* item = m_pList->currentItem();
    return item && item->isSelected() ? m_pList->indexOfTopLevelItem(item) : -1;
}

void CzanMultiIconListCtrl::SetSelectedItem(int nItem)
{
    if (QTreeWidgetItem* item = m_pList->topLevelItem(nItem))
        m_pList->setCurrentItem(item);
}

// Returns the new image's index, counting from 0 in the order of adding.
int CzanMultiIconListCtrl::AddSmallImage(const CString& fileOrIconName)
{
    m_Images.push_back(fileOrIconName);
    return static_cast<int>(m_Images.size()) - 1;
}

int CzanMultiIconListCtrl::CellImage(const CString& text)
{
    // The text needs at least five characters starting with Bild, and only the last character is
    // read. Bild3 gives 3, Bild12 gives 2, Bild gives -1 (too short) and Bildx gives -1.
    if (text.GetLength() < 5 || text.Left(4) != u"Bild")
        return -1;
    const char16_t digit = text[text.GetLength() - 1];
    return digit >= u'0' && digit <= u'9' ? digit - u'0' : -1;
}

int CzanMultiIconListCtrl::ColumnAt(int x) const
{
    // The columns are added up from the client area's left edge, as drawn (scrolled by the header's offset).
    int right = -m_pList->header()->offset();
    // With offset 0 and widths 100 and 40, x = 120 gives column 1 and x = 150 gives -1.
    for (int c = 0; c < m_pList->columnCount(); ++c) {
        right += m_pList->columnWidth(c);
        if (x < right)
            return c;
    }
    return -1;
}

void CzanMultiIconListCtrl::ClickAt(int x, int y)
{
    // Press and release are sent straight to the viewport, so the widget's own mouse handling
    // runs, including the parent notification for further columns.
    QWidget* viewport = m_pList->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

void CzanMultiIconListCtrl::NotifyClick()
{
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    // The header can live on the stack because SendMessage returns only after the parent has
    // handled the notification. Without a parent nothing is sent.
    NMHDR hdr{};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hdr.code = NM_CLICK;
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&hdr));
}
