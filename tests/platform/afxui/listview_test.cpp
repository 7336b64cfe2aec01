// The list view in report form with an image list: rows with texts, images and data, the states of rows and
// what the parent hears about them, and the selection mark.
#include <gtest/gtest.h>

#include <vector>

#include <QImage>
#include <QTreeWidget>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"

namespace {

class CListWatcher : public CWnd
{
public:
    struct Change
    {
        int item;
        UINT oldState;
        UINT newState;
        LPARAM data;
    };
    std::vector<Change> m_changes;
    void OnChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        m_changes.push_back({nm->iItem, nm->uOldState, nm->uNewState, nm->lParam});
        *pResult = 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListWatcher, CWnd)
ON_NOTIFY(LVN_ITEMCHANGED, 30, &CListWatcher::OnChanged)
END_MESSAGE_MAP()

// Three images 4 wide in one strip: red, green, blue; the top left pixel of each is white (the mask colour).
QImage Strip()
{
    QImage strip(12, 4, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                strip.setPixel(i * 4 + x, y, x == 0 && y == 0 ? qRgb(255, 255, 255) : colours[i]);
    return strip;
}

} // namespace

TEST(ImageList, AStripIsCutIntoImagesWithTheMaskColourTransparent)
{
    CImageList images;
    EXPECT_EQ(images.Add(Strip(), RGB(255, 255, 255)), -1) << "not created yet";
    ASSERT_TRUE(images.Create(Strip(), 4, 0, RGB(255, 255, 255)));
    ASSERT_EQ(images.GetImageCount(), 3);
    const QImage green = images.GetImage(1).toImage();
    EXPECT_EQ(green.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(green.pixel(0, 0)), 0) << "the mask colour is transparent";
    EXPECT_EQ(green.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_TRUE(images.GetImage(3).isNull());
    EXPECT_FALSE(images.Create(Strip(), 0, 0, 0));
}

TEST(ListView, RowsCarryTextsImagesAndDataAndTellTheirStates)
{
    CListWatcher parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(
        list.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, CRect(5, 5, 280, 150), &parent, 30));
    CImageList images;
    ASSERT_TRUE(images.Create(Strip(), 4, 0, RGB(255, 255, 255)));
    EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
    EXPECT_EQ(list.InsertColumn(0, u"Hersteller", 0, 200), 0);
    EXPECT_EQ(list.InsertColumn(1, u"Datei", 0, 60), 1);
    EXPECT_EQ(list.GetColumnWidth(0), 200);

    const char16_t* names[] = {u"Rohrwerk", u"Armaturen Süd", u"Kessel Nord"};
    for (int i = 0; i < 3; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.pszText = names[i];
        item.iImage = i;
        item.lParam = 100 + i;
        EXPECT_EQ(list.InsertItem(&item), i);
    }
    EXPECT_EQ(list.InsertItem(0, u"Erster", 1), 0) << "inserted before the others";
    EXPECT_TRUE(list.SetItemText(2, 1, u"b.mmd"));
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetItemText(1, 0), u"Rohrwerk");
    EXPECT_EQ(list.GetItemText(2, 1), u"b.mmd");
    EXPECT_EQ(list.GetItemText(7, 0), u"");
    EXPECT_EQ(list.GetItemData(3), 102u);
    EXPECT_EQ(list.GetItemImage(3), 2);
    EXPECT_TRUE(list.SetItemData(0, 7));
    EXPECT_EQ(list.GetItemData(0), 7u);
    auto* tree = qobject_cast<QTreeWidget*>(testgui::Widget(&list));
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->topLevelItem(3)->icon(0).isNull()) << "the row shows its image";
    EXPECT_EQ(tree->headerItem()->text(0), "Hersteller");
    EXPECT_TRUE(parent.m_changes.empty()) << "inserting changes no state";

    // The program's own selection is told to the parent (as on Windows), but sets no selection mark.
    EXPECT_TRUE(list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    ASSERT_EQ(parent.m_changes.size(), 1u);
    EXPECT_EQ(parent.m_changes[0].item, 2);
    EXPECT_EQ(parent.m_changes[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(parent.m_changes[0].data, 101);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectionMark(), -1);
    EXPECT_EQ(list.SetSelectionMark(2), -1);
    EXPECT_EQ(list.GetSelectionMark(), 2);

    // The user's choice (as the view takes a click): the former row is told first that it lost its states,
    // then the new one.
    parent.m_changes.clear();
    tree->setCurrentItem(tree->topLevelItem(3));
    ASSERT_EQ(parent.m_changes.size(), 2u);
    EXPECT_EQ(parent.m_changes[0].item, 2);
    EXPECT_EQ(parent.m_changes[0].newState, 0u);
    EXPECT_EQ(parent.m_changes[1].item, 3);
    EXPECT_EQ(parent.m_changes[1].newState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectionMark(), 3);
    EXPECT_EQ(list.GetSelectedCount(), 1);

    // Clearing the selection keeps the mark; deleting every row drops it.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), 3);
    EXPECT_TRUE(list.EnsureVisible(3, FALSE));
    EXPECT_FALSE(list.EnsureVisible(9, FALSE));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemText(0, 0), u"Rohrwerk");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), -1);
    EXPECT_FALSE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
}
