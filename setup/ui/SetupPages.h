// The setup's pages: installations, region, licence agreement, target folders and the finish page, all on one
// page base with the logo, the caption and the row of buttons; and the steps that show them in sequence.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "setup/SetupSequence.h"
#include "setup/TargetDirs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QHBoxLayout;
class QCheckBox;
class QTimer;

// The page base: the logo on the left (control 1226), the page's own controls, the buttons at the bottom. The
// page ends with 2 (cancel), 1200 (back) or 1204 (next).
class CSetupCommonDialog : public QDialog
{
public:
    CSetupCommonDialog(const QString& title, QWidget* parent = nullptr);
    ~CSetupCommonDialog() override;
    // The page that is shown (the owner of the run's message boxes), or null.
    static CSetupCommonDialog* GetCurrentPage();
    // A button of the bottom row; its id is its object name ("1200", "1204", ...).
    QPushButton* AddButton(const QString& text, int id, int result);
    int Run();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;
    QVBoxLayout* m_pBody = nullptr;
    QHBoxLayout* m_pButtons = nullptr;
    QLabel* m_pLogo = nullptr;

private:
    static QPixmap& Logo();
};

class CDlgInstallations : public CSetupCommonDialog
{
public:
    explicit CDlgInstallations(QWidget* parent = nullptr);
    // Toggles the selected item (the space key) or a given one.
    void ToggleItem(QTreeWidgetItem* item, int fixed = -1);
    void SelectAll(bool on);
    QTreeWidget* Tree() const { return m_pTree; }
    // The link to a PDF viewer (control 1255), shown while a document is chosen.
    QLabel* ViewerLink() const { return m_pViewerLink; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnViewerLink();
    void Fill();
    void UpdateItem(QTreeWidgetItem* item);
    void UpdateInstallButton();
    void ShowDescription();
    QTreeWidget* m_pTree = nullptr;
    QTextEdit* m_pDescription = nullptr;
    QListWidget* m_pDocuments = nullptr;
    QLabel* m_pViewerLink = nullptr;
    QComboBox* m_pLanguage = nullptr;
    QPushButton* m_pInstall = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::vector<bool> m_repair;
};

class CDlgRegions : public CSetupCommonDialog
{
public:
    explicit CDlgRegions(QWidget* parent = nullptr);
};

class CDlgLicense : public CSetupCommonDialog
{
public:
    explicit CDlgLicense(QWidget* parent = nullptr);
};

class CDlgTargetDirs : public CSetupCommonDialog
{
public:
    explicit CDlgTargetDirs(QWidget* parent = nullptr);
    // Takes the fields into the model.
    void Store();

private:
    QLineEdit* m_pBase = nullptr;
    QCheckBox* m_pCustom = nullptr;
    QLineEdit* m_pCommonLib = nullptr;
    QComboBox* m_pLibPlus = nullptr;
    QPushButton* m_pBrowseLib = nullptr;
    QPushButton* m_pBrowsePlus = nullptr;
};

// The detailed target folders (OK and cancel; opened from the target folder page).
class CDlgTargetDirsExtended : public QDialog
{
public:
    explicit CDlgTargetDirsExtended(QWidget* parent = nullptr);
    void accept() override;

private:
    void FillGrid();
    void ReadGrid();
    QLineEdit* m_pBase = nullptr;
    QCheckBox* m_pUseBase = nullptr;
    QLineEdit* m_pShared = nullptr;
    class QTableWidget* m_pGrid = nullptr;
    CTargetDirsModel m_model;
};

class CDlgFinish : public CSetupCommonDialog
{
public:
    explicit CDlgFinish(QWidget* parent = nullptr);
    bool IsCancelling() const { return m_bCancelling; }
    // "&Beenden": asks the worker to stop; the page ends once it has.
    void reject() override;

private:
    void OnProgressTimer();
    QLabel* m_pStatus = nullptr;
    QProgressBar* m_pProducts = nullptr;
    QProgressBar* m_pActivity = nullptr;
    QLabel* m_pRestartText = nullptr;
    QRadioButton* m_pRestartNow = nullptr;
    QRadioButton* m_pRestartLater = nullptr;
    QPushButton* m_pBack = nullptr;
    QPushButton* m_pFinish = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer* m_pProgressTimer = nullptr;
    QTimer* m_pActivityTimer = nullptr;
    bool m_bCancelling = false;
};

// The steps of the sequence with the pages on screen.
class CSetupSteps : public ISetupSteps
{
public:
    int ShowInstallationsPage() override;
    int AfterInstallationsPage(int pageResult) override;
    int ChooseRegion(int previousResult) override;
    int ShowLicensePage() override;
    int ShowTargetDirsPage() override;
    int PrepareAndRun() override;
    // Set when the installations page changed the language: the setup starts again.
    bool restart = false;
};
