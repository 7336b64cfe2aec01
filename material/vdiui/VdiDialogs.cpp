// The VDI main-group and variants dialogs, and the tree window class they use.
#include "material/vdiui/VdiDialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CComboBox.h"
#include "afxui/DialogTemplate.h"
#include "material/store/MatLibrary.h"
#include "material/vdiui/VdiUiIds.h"
#include "win32/QtString.h"

// Builds two modal dialogs from templates made in code, plus a "VdiTree" window class that wraps a
// Qt tree and reports its selection changes to the parent as VDI_TREE_SELCHANGED. The main-group
// dialog fills a manufacturer combo and then a two-level tree of main groups and items for that
// manufacturer. Selecting a product item sets the chosen record and enables OK and "Optionen",
// which opens the variants dialog on that product. The variants dialog groups the product's
// options by type and lists accessories with check boxes; OK writes the checked ones back into the
// caller's list. Each tree item carries its record or tag pointer, and CQuietTree mutes
// notifications while the dialogs change the tree themselves.
IMPLEMENT_DYNAMIC(CGetVdiHauptgruppe, CDialogExt)
IMPLEMENT_DYNAMIC(CVdiProdVarianten, CDialogExt)

namespace {

// Both dialogs store a pointer as a quintptr under kRecordRole: a record in the main-group dialog
// and a tag in the variants dialog. RecordOf and TagOf therefore only make sense in their own
// dialog; kProductRole is set only by the main-group dialog.
constexpr int kRecordRole = Qt::UserRole;
constexpr int kProductRole = Qt::UserRole + 1;

// True while any CQuietTree is alive for the widget, or when the widget has no window state; in
// both cases selection changes are not passed on.
bool Quiet(QWidget* w)
{
    AfxWndState* s = AfxGetWndState(w);
    return s == nullptr || s->nQuiet != 0;
}

// "VdiTree": a tree of items with images whose selection change is told to the parent.
QWidget* MakeTree(const CREATESTRUCT&, QWidget* parent)
{
    auto* tree = new CAfxWidget<QTreeWidget>(parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every current-item change, whether it comes from the user or from code, arrives here; only
    // the quiet counter tells the two apart.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem*, QTreeWidgetItem*) {
        if (!Quiet(tree))
            AfxNotifyParent(tree, VDI_TREE_SELCHANGED);
    });
    return tree;
}

// Registers the class during static initialisation, so any template naming "VdiTree" can create
// the tree before a dialog is constructed.
const bool g_treeClass = [] {
    AfxRegisterWndClass({u"VdiTree", MakeTree, nullptr, nullptr});
    return true;
}();

// The images of the trees: main group, product, option, chosen option.
QIcon Image(int index)
{
    QStyle* style = QApplication::style();
    switch (index) {
    case 0:
        return style->standardIcon(QStyle::SP_DirIcon);
    case 1:
        return style->standardIcon(QStyle::SP_FileIcon);
    // Indices 2, 3 and any other value draw a radio indicator into a 16x16 pixmap. Only index 3
    // draws it switched on, so 3 marks a default option and 2 the others.
    default: {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QStyleOptionButton opt;
        opt.rect = QRect(1, 1, 14, 14);
        opt.state = QStyle::State_Enabled | (index == 3 ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &p);
        return QIcon(pm);
    }
    }
}

QTreeWidget* TreeOf(const CWnd* dlg)
{
    CWnd* w = dlg->GetDlgItem(IDC_VDI_TREE);
    // The dialog item is a wrapper, and the QTreeWidget is reached through its window handle. Null
    // is returned when the control is absent or is not a tree.
    return w ? qobject_cast<QTreeWidget*>(AfxWidgetFromHwnd(w->GetSafeHwnd())) : nullptr;
}

// Changes to the tree made by the dialog itself are not selections of the user.
class CQuietTree
{
public:
    // A counter rather than a flag lets scopes nest: two live CQuietTree objects leave nQuiet at
    // 2, and notifications resume only when both are gone.
    explicit CQuietTree(QTreeWidget* tree) : m_state(tree ? AfxGetWndState(tree) : nullptr)
    {
        if (m_state)
            ++m_state->nQuiet;
    }
    ~CQuietTree()
    {
        if (m_state)
            --m_state->nQuiet;
    }

private:
    AfxWndState* m_state;
};

void RegisterTemplates()
{
    // Both constructors call this; the static flag keeps the two templates from being registered
    // more than once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate main(MatTr(u"Wählen Sie eine Produkt-Hauptgruppe"), 260, 230);
    main.Static(MatTr(u"Hersteller:"), IDC_STATIC, 5, 7, 45, 9)
        .Combo(IDC_VDI_MANUFACTURER, 52, 5, 203, 12)
        .Control(u"VdiTree", CString(), IDC_VDI_TREE, WS_BORDER | WS_TABSTOP | WS_DISABLED, 5, 22, 250, 184)
        .Button(MatTr(u"Optionen"), IDC_VDI_OPTIONS, 5, 211, 60, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(MatTr(u"OK"), IDOK, 150, 211, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED)
        .Button(MatTr(u"Abbrechen"), IDCANCEL, 205, 211, 50, 14);
    AfxRegisterDialogTemplate(IDD_VDI_MAIN_GROUP, main);

    CDialogTemplate variants(MatTr(u"Produkt Varianten und Zubehör"), 360, 210);
    variants.Control(u"VdiTree", CString(), IDC_VDI_TREE, WS_BORDER | WS_TABSTOP, 5, 5, 180, 180)
        .Static(MatTr(u"Zubehör"), IDC_STATIC, 190, 5, 100, 9)
        .Control(u"ListBox", CString(), IDC_VDI_ACCESSORIES, WS_BORDER | WS_VSCROLL | WS_TABSTOP, 190, 15, 165, 170)
        .Button(MatTr(u"OK"), IDOK, 250, 191, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(MatTr(u"Abbrechen"), IDCANCEL, 305, 191, 50, 14);
    AfxRegisterDialogTemplate(IDD_VDI_VARIANTS, variants);
}

MMDTABLE RecordOf(const QTreeWidgetItem* item)
{
    // An item without data yields 0, which converts to a null record.
    return item ? reinterpret_cast<MMDTABLE>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

Cvdi3805Tag* TagOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<Cvdi3805Tag*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Main-group dialog

BEGIN_MESSAGE_MAP(CGetVdiHauptgruppe, CDialogExt)
ON_CBN_SELCHANGE(IDC_VDI_MANUFACTURER, &CGetVdiHauptgruppe::OnManufacturerChange)
ON_CONTROL(VDI_TREE_SELCHANGED, IDC_VDI_TREE, &CGetVdiHauptgruppe::OnTreeSelChange)
ON_BN_CLICKED(IDC_VDI_OPTIONS, &CGetVdiHauptgruppe::OnOptions)
END_MESSAGE_MAP()

CGetVdiHauptgruppe::CGetVdiHauptgruppe(const CString& partTable, MMDTABLE preset, CWnd* parent)
    : CDialogExt(IDD_VDI_MAIN_GROUP, parent), m_strPartTable(partTable), m_pPreset(preset)
{
    RegisterTemplates();
}

CGetVdiHauptgruppe::~CGetVdiHauptgruppe() = default;

QTreeWidget* CGetVdiHauptgruppe::Tree() const
{
    return TreeOf(this);
}

BOOL CGetVdiHauptgruppe::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VDI_MANUFACTURER));
    // Each combo entry stores its index into m_entries as item data, so FillTree's lookup does not
    // depend on the entry's position in the combo.
    m_entries = VdiManufacturers(m_strPartTable);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const int at = combo->AddString(m_entries[i].strName);
        combo->SetItemData(at, static_cast<DWORD_PTR>(i));
    }
    // With a preset, its manufacturer is matched by exact name. When no entry matches, the dialog
    // opens with nothing selected and the tree stays disabled.
    if (m_pPreset) {
        const int at = combo->FindStringExact(-1, VdiManufacturerOf(m_pPreset));
        if (at >= 0) {
            combo->SetCurSel(at);
            FillTree();
            SelectRecord(m_pPreset);
        }
    }
    return TRUE;
}

void CGetVdiHauptgruppe::OnManufacturerChange()
{
    FillTree();
}

void CGetVdiHauptgruppe::FillTree()
{
    QTreeWidget* tree = Tree();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_VDI_MANUFACTURER));
    if (!tree || !combo)
        return;
    const int sel = combo->GetCurSel();
    // Keeps the selected item's text so that, after a switch of manufacturer, an item with the
    // same text can be selected again.
    if (QTreeWidgetItem* current = tree->currentItem())
        m_strPrevText = FromQString(current->text(0));
    QTreeWidgetItem* reselect = nullptr;
    {
        // Clearing and refilling would fire currentItemChanged for half-built items. The inner
        // braces end the quiet scope before the reselection below, so that reselection is notified
        // normally.
        CQuietTree quiet(tree);
        tree->clear();
        m_pChosen = nullptr;
        // When nothing valid is selected, the function returns with the tree left empty and
        // m_pChosen already null.
        if (sel < 0 || static_cast<std::size_t>(combo->GetItemData(sel)) >= m_entries.size())
            return;
        const VdiManufacturerEntry& entry = m_entries[combo->GetItemData(sel)];
        for (const VdiMainGroup& group : VdiMainGroups(entry.partTable)) {
            auto* top = new QTreeWidgetItem(tree, QStringList(ToQString(group.group.strText)));
            top->setIcon(0, Image(0));
            top->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(group.group.rec)));
            for (const VdiTreeEntry& item : group.items) {
                auto* sub = new QTreeWidgetItem(top, QStringList(ToQString(item.strText)));
                sub->setIcon(0, Image(1));
                sub->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.rec)));
                sub->setData(0, kProductRole, item.bProduct);
                // Only the first sub-item with the same text is taken; top-level group items are
                // never reselected.
                if (!reselect && !m_strPrevText.IsEmpty() && item.strText == m_strPrevText)
                    reselect = sub;
            }
            top->setExpanded(true);
        }
    }
    // setCurrentItem notifies through the tree, which runs OnTreeSelChange. Without a match it is
    // called directly, so OK and "Optionen" follow the new selection.
    GetDlgItem(IDC_VDI_TREE)->EnableWindow(TRUE);
    if (reselect)
        tree->setCurrentItem(reselect);
    else
        OnTreeSelChange();
}

bool CGetVdiHauptgruppe::SelectRecord(MMDTABLE rec)
{
    QTreeWidget* tree = Tree();
    if (!tree || !rec)
        return false;
    // The walk visits groups and sub-items in depth order, and the first matching record wins.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (RecordOf(*it) == rec) {
            tree->setCurrentItem(*it);
            // Qt emits no change signal when the item is already current, so the direct call keeps
            // m_pChosen and the buttons up to date.
            OnTreeSelChange();
            return true;
        }
    return false;
}

void CGetVdiHauptgruppe::OnTreeSelChange()
{
    QTreeWidget* tree = Tree();
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    // Only items flagged as products can be chosen. Groups and other items clear m_pChosen and
    // disable both buttons.
    const bool product = item && item->data(0, kProductRole).toBool();
    m_pChosen = product ? RecordOf(item) : nullptr;
    GetDlgItem(IDOK)->EnableWindow(product);
    GetDlgItem(IDC_VDI_OPTIONS)->EnableWindow(product);
}

void CGetVdiHauptgruppe::OnOptions()
{
    if (!m_pChosen)
        return;
    // The variants dialog edits m_accessories in place, and only its OnOK writes to it, so
    // cancelling leaves earlier choices unchanged.
    if (Cvdi3805Tag* tag = MmdGetVdiProduct(nullptr, m_pChosen))
        RunVdiVariantsDialog(tag, m_accessories);
}

// ---------------------------------------------------------------------------------------------------------------
// Variants dialog

BEGIN_MESSAGE_MAP(CVdiProdVarianten, CDialogExt)
ON_CONTROL(VDI_TREE_SELCHANGED, IDC_VDI_TREE, &CVdiProdVarianten::OnTreeSelChange)
END_MESSAGE_MAP()

CVdiProdVarianten::CVdiProdVarianten(Cvdi3805Tag* product, CStringList& accessories, CWnd* parent)
    : CDialogExt(IDD_VDI_VARIANTS, parent), m_pProduct(product), m_list(accessories)
{
    RegisterTemplates();
}

CVdiProdVarianten::~CVdiProdVarianten() = default;

QTreeWidget* CVdiProdVarianten::Tree() const
{
    return TreeOf(this);
}

QListWidget* CVdiProdVarianten::AccessoryList() const
{
    CWnd* w = GetDlgItem(IDC_VDI_ACCESSORIES);
    return w ? qobject_cast<QListWidget*>(AfxWidgetFromHwnd(w->GetSafeHwnd())) : nullptr;
}

BOOL CVdiProdVarianten::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    m_accessoryEntries = VdiAccessories(m_pProduct);
    if (QListWidget* list = AccessoryList()) {
        for (const VdiAccessory& a : m_accessoryEntries) {
            auto* item = new QListWidgetItem(ToQString(a.strText), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An accessory starts checked when its number is already in the caller's list.
            item->setCheckState(m_list.Find(a.strNumber) ? Qt::Checked : Qt::Unchecked);
        }
    }
    BuildTree();
    return TRUE;
}

void CVdiProdVarianten::BuildTree()
{
    QTreeWidget* tree = Tree();
    if (!tree || !m_pProduct)
        return;
    // The current tag is read before clearing, because clear deletes the items; its rebuilt item
    // is selected again afterwards.
    Cvdi3805Tag* current = TagOf(tree->currentItem());
    CQuietTree quiet(tree);
    tree->clear();
    QTreeWidgetItem* reselect = nullptr;
    // Each group takes the product's direct children whose type has this value in the high 16 bits
    // and zero in the low 16. For example, 0x02000000 falls under "Druckstufen", while 0x02000001
    // is skipped.
    static const std::pair<const char16_t*, uint32_t> kGroups[] = {
        {u"Druckstufen", 0x200}, {u"Oberflächen", 0x300}, {u"Anschlussarten", 0x400}, {u"Verfügbarkeiten", 0x500}};
    for (const auto& [title, type] : kGroups) {
        auto* top = new QTreeWidgetItem(tree, QStringList(ToQString(MatTr(title))));
        top->setIcon(0, Image(0));
        for (const auto& option : m_pProduct->children) {
            if ((option->nType >> 16) != type || (option->nType & 0xFFFF) != 0)
                continue;
            auto* item = new QTreeWidgetItem(top, QStringList(ToQString(option->strText)));
            item->setIcon(0, Image(option->bDefault ? 3 : 2));
            item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(option.get())));
            // Each tag keeps a pointer to its tree item, and it is replaced on every rebuild
            // because the old items are gone.
            option->pTreeItem = item;
            if (option.get() == current)
                reselect = item;
            // Only a default option is shown with its sub-options and expanded; the other options
            // appear without children.
            if (!option->bDefault)
                continue;
            for (const auto& sub : option->children) {
                auto* subItem = new QTreeWidgetItem(item, QStringList(ToQString(sub->strText)));
                subItem->setIcon(0, Image(sub->bDefault ? 3 : 2));
                subItem->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(sub.get())));
                sub->pTreeItem = subItem;
                if (sub.get() == current)
                    reselect = subItem;
            }
            item->setExpanded(true);
        }
        top->setExpanded(true);
    }
    // This runs while quiet is still alive, so the reselection sends no notification and cannot
    // trigger ChooseOption again.
    if (reselect)
        tree->setCurrentItem(reselect);
}

void CVdiProdVarianten::ChooseOption(Cvdi3805Tag* option)
{
    if (!option)
        return;
    VdiChooseOption(m_pProduct, option);
    // The type is shifted before the mask, so bits 16 to 23 are tested. The rebuild is queued
    // because the code is still inside the tree's currentItemChanged, and clearing the tree there
    // would delete the item being signalled. The QPointer skips the rebuild if the tree is
    // destroyed before the queued call runs.
    if (!option->children.empty() && (option->nType >> 16 & 0xFF) == 0) {
        // Its sub-options are shown beneath it: the tree is built anew once this selection is over.
        QPointer<QTreeWidget> tree = Tree();
        QMetaObject::invokeMethod(
            tree, [this, tree] {
                if (tree)
                    BuildTree();
            },
            Qt::QueuedConnection);
        return;
    }
    // Only the marks change.
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
        if (Cvdi3805Tag* tag = TagOf(*it); tag && (*it)->parent())
            (*it)->setIcon(0, Image(tag->bDefault ? 3 : 2));
}

void CVdiProdVarianten::OnTreeSelChange()
{
    QTreeWidget* tree = Tree();
    QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    // Top-level group items carry no tag; only their children are options.
    if (item && item->parent())
        ChooseOption(TagOf(item));
}

void CVdiProdVarianten::OnOK()
{
    // There is one flag per list row, in row order, which matches m_accessoryEntries because the
    // list was filled from it in that order.
    std::vector<bool> checked;
    if (QListWidget* list = AccessoryList())
        for (int i = 0; i < list->count(); ++i)
            checked.push_back(list->item(i)->checkState() == Qt::Checked);
    VdiTakeAccessories(m_list, m_accessoryEntries, checked);
    CDialogExt::OnOK();
}

// ---------------------------------------------------------------------------------------------------------------

MMDTABLE RunVdiMainGroupDialog(const CString& partTable, MMDTABLE preset)
{
    CGetVdiHauptgruppe dlg(partTable, preset);
    // The chosen record is returned only on OK; cancelling gives null even when a product was
    // selected.
    return dlg.DoModal() == IDOK ? dlg.GetChosen() : nullptr;
}

int RunVdiVariantsDialog(Cvdi3805Tag* product, CStringList& accessories)
{
    CVdiProdVarianten dlg(product, accessories);
    return static_cast<int>(dlg.DoModal());
}
