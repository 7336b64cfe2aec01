// The dialogs through which a user picks imported VDI 3805 products: the main-group dialog (manufacturer, main
// group, product) and the variants dialog (the product's options and its accessories).
#pragma once

#include <vector>

#include "afx/CList.h"
#include "hollix/ui/DialogExt.h"
#include "material/vdi/VdiWindows.h"

class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;

class CGetVdiHauptgruppe : public CDialogExt
{
    DECLARE_DYNAMIC(CGetVdiHauptgruppe)
public:
    // The product part table to offer; preset: a record whose data set's manufacturer is selected at once.
    CGetVdiHauptgruppe(const CString& partTable, MMDTABLE preset, CWnd* parent = nullptr);
    ~CGetVdiHauptgruppe() override;

    BOOL OnInitDialog() override;
    // Fills the tree for the manufacturer selected in the combo box.
    void FillTree();
    // Selects the tree item of the record (as a click does); false when it is not in the tree.
    bool SelectRecord(MMDTABLE rec);
    QTreeWidget* Tree() const;
    MMDTABLE GetChosen() const { return m_pChosen; }
    // The accessories chosen with "Optionen".
    CStringList m_accessories;

protected:
    DECLARE_MESSAGE_MAP()
    void OnManufacturerChange();
    void OnTreeSelChange();
    void OnOptions();

    CString m_strPartTable;
    MMDTABLE m_pPreset;
    CString m_strPrevText;
    MMDTABLE m_pChosen = nullptr;
    std::vector<VdiManufacturerEntry> m_entries;
};

class CVdiProdVarianten : public CDialogExt
{
    DECLARE_DYNAMIC(CVdiProdVarianten)
public:
    CVdiProdVarianten(Cvdi3805Tag* product, CStringList& accessories, CWnd* parent = nullptr);
    ~CVdiProdVarianten() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Builds the tree of the options; the chosen ones expanded with their sub-options.
    void BuildTree();
    // Makes the option the chosen one of its type, as selecting it in the tree does.
    void ChooseOption(Cvdi3805Tag* option);
    QTreeWidget* Tree() const;
    QListWidget* AccessoryList() const;
    const std::vector<VdiAccessory>& Accessories() const { return m_accessoryEntries; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnTreeSelChange();

    Cvdi3805Tag* m_pProduct;
    CStringList& m_list;
    std::vector<VdiAccessory> m_accessoryEntries;
    bool m_bBuilding = false;
};

// The dialogs as the library's windows (functions 166, 167 and 187).
MMDTABLE RunVdiMainGroupDialog(const CString& partTable, MMDTABLE preset);
int RunVdiVariantsDialog(Cvdi3805Tag* product, CStringList& accessories);
