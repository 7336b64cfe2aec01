// The report list with icon columns: a "Bild<n>" cell shows image n in the middle of its column, other texts
// nothing; a click into a further column selects nothing and tells the parent.
#include <QImage>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "uiext/zanMultiIconList.h"

namespace {

class Parent : public CWnd
{
public:
    int clicks = 0;
    UINT_PTR from = 0;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == NM_CLICK) {
            ++clicks;
            from = hdr->idFrom;
        }
        return CWnd::OnNotify(wParam, lParam, pResult);
    }
};

} // namespace

TEST(MultiIconList, IconCellsShowTheirImageAndClicksBesideTheFirstColumnSelectNothing)
{
    Parent parent;
    parent.CreateEx(0, nullptr, u"Liste", WS_OVERLAPPED, CRect(0, 0, 360, 160), nullptr, 0);
    CzanMultiIconListCtrl list;
    list.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 360, 160), &parent, 77);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.AddSmallImage(CString()), i);
    list.InsertColumn(0, u"Bieter", 160);
    list.InsertColumn(1, u"Druck", 60);
    list.InsertColumn(2, u"Kreis", 60);
    list.InsertItem(0, u"Nord GmbH", 0);
    list.InsertItem(1, u"Süd KG", 1);
    list.SetItemText(0, 2, u"Bild3");
    list.SetItemText(1, 2, u"kein Bild");
    list.SetSelectedItem(0);
    testgui::Activate(&parent);

    EXPECT_EQ(CzanMultiIconListCtrl::CellImage(u"Bild3"), 3);
    EXPECT_EQ(CzanMultiIconListCtrl::CellImage(u"Bild"), -1);
    EXPECT_EQ(CzanMultiIconListCtrl::CellImage(u"Text"), -1);
    EXPECT_EQ(list.ColumnAt(10), 0);
    EXPECT_EQ(list.ColumnAt(200), 1);
    EXPECT_EQ(list.ColumnAt(250), 2);
    EXPECT_EQ(list.ColumnAt(300), -1);

    // Row 0's column 2 has an icon in its middle; row 1's column 2 (another text) is plain background.
    QImage shot = list.List()->viewport()->grab().toImage();
    QRect cell0 = list.List()->visualRect(list.List()->model()->index(0, 2));
    QRect cell1 = list.List()->visualRect(list.List()->model()->index(1, 2));
    const QColor base = list.List()->palette().base().color();
    EXPECT_NE(shot.pixelColor(cell0.center()), base);
    EXPECT_EQ(shot.pixelColor(cell1.center()), base);
    testgui::Shot(&parent, "uiext_multiiconlist");

    // A click into column 2 of row 1: the parent hears of it, the selection stays on row 0.
    list.ClickAt(cell1.center().x(), cell1.center().y());
    EXPECT_EQ(parent.clicks, 1);
    EXPECT_EQ(parent.from, 77u);
    EXPECT_EQ(list.GetSelectedItem(), 0);
    // In the first column a click selects.
    list.ClickAt(20, cell1.center().y());
    EXPECT_EQ(list.GetSelectedItem(), 1);
    EXPECT_EQ(parent.clicks, 1);
    parent.DestroyWindow();
}
