// The setup's pages on screen.
#include "setup/ui/SetupPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "hollix/LocalizedNames.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegUtil.h"
#include "hollix/StringFormat.h"
#include "setup/ProductChoice.h"
#include "setup/ui/BusyMessageWnd.h"
#include "setup/SetupData.h"
#include "setup/SetupRun.h"
#include "win32/Module.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"
#include "win32/ShellOpen.h"

namespace {

// The page on screen: set in showEvent and cleared in hideEvent and the destructor, but only while
// it still points at that page; PrepareAndRun shows the busy window over it.
CSetupCommonDialog* g_currentPage = nullptr;
// Tree items keep an id under Qt::UserRole: a product's index below this base, or this base plus
// the index of a feature for the children; product indices must stay below it for the split to
// hold.
constexpr int kFeatureBase = 1024;

// The item images: 0 not chosen, 1 chosen, 2 present (14 by 14 pixels).
QIcon ChoiceIcon(int choice)
{
    static QIcon icons[3];
    // Zero and below give image 0, 1 gives image 1 and anything above 1 gives image 2; each image
    // is drawn on its first request and kept in the static array.
    int i = choice <= 0 ? 0 : choice == 1 ? 1 : 2;
    if (icons[i].isNull()) {
        QPixmap pm(14, 14);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x30, 0x50, 0x6e), 1));
        p.setBrush(i == 2 ? QColor(0xdd, 0xdd, 0xdd) : Qt::white);
        // The half-pixel offset puts the one-pixel pen on whole pixels, so the frame stays sharp.
        p.drawRect(QRectF(0.5, 0.5, 13, 13));
        if (i > 0) {
            p.setPen(QPen(i == 1 ? QColor(0x10, 0x80, 0x20) : QColor(0x70, 0x70, 0x70), 2));
            p.drawLine(QPointF(3, 7), QPointF(6, 10));
            p.drawLine(QPointF(6, 10), QPointF(11, 3));
        }
        icons[i] = QIcon(pm);
    }
    return icons[i];
}

QString Q(const CString& s)
{
    return ToQString(s);
}

} // namespace

// ---- page base ----

CSetupCommonDialog::CSetupCommonDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    SetupData& data = SetupData::Get();
    // Every page window has the setup's caption as its title; the title argument names the object
    // and fills the bold heading.
    setWindowTitle(Q(data.caption));
    setObjectName(title);
    const QString icon = Q(data.setupFolder + u"Setup.ico");
    // The icon is set only when Setup.ico is present in the setup folder.
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
    auto* outer = new QHBoxLayout(this);
    m_pLogo = new QLabel(this);
    m_pLogo->setObjectName(QStringLiteral("1226"));
    m_pLogo->setPixmap(Logo());
    m_pLogo->setAlignment(Qt::AlignTop);
    outer->addWidget(m_pLogo);
    auto* right = new QVBoxLayout;
    // The right column takes all extra width, so the logo keeps its own size.
    outer->addLayout(right, 1);
    auto* heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);
    right->addWidget(heading);
    m_pBody = new QVBoxLayout;
    right->addLayout(m_pBody, 1);
    m_pButtons = new QHBoxLayout;
    // The stretch ahead of the buttons pushes every button AddButton adds to the right edge.
    m_pButtons->addStretch(1);
    right->addLayout(m_pButtons);
    // Only a starting size: showEvent replaces it with the saved geometry when one was stored.
    resize(720, 480);
}

CSetupCommonDialog::~CSetupCommonDialog()
{
    // The shared pointer must not outlive the page it names.
    if (g_currentPage == this)
        g_currentPage = nullptr;
}

CSetupCommonDialog* CSetupCommonDialog::GetCurrentPage()
{
    return g_currentPage;
}

QPixmap& CSetupCommonDialog::Logo()
{
    // Loaded once per run; a missing file leaves the picture empty.
    static QPixmap logo;
    static bool loaded = false;
    // The flag is set before the load, so a file that fails to load is not tried again.
    if (!loaded) {
        loaded = true;
        logo.load(Q(SetupData::Get().logoFile));
    }
    return logo;
}

void CSetupCommonDialog::showEvent(QShowEvent* event)
{
    g_currentPage = this;
    // Every page opens where the last one was left ("WndPos" under the setup key: left,top,width,height).
    CString pos;
    if (CRegistry::ReadString(HKEY_CURRENT_USER, SetupData::Get().setupKey, u"WndPos", pos)) {
        // Example: "100,50,720,480" becomes a 720 by 480 window at (100, 50); a value with more or
        // fewer than four parts is ignored.
        const QStringList parts = Q(pos).split(u',');
        if (parts.size() == 4) {
            const QRect r(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            // A part that is not a number reads as 0, and a width or height outside 200 to 4000 or
            // 150 to 3000 leaves the default geometry; only the size is checked, not the position.
            if (r.width() >= 200 && r.height() >= 150 && r.width() <= 4000 && r.height() <= 3000)
                setGeometry(r);
        }
    }
    QDialog::showEvent(event);
}

void CSetupCommonDialog::hideEvent(QHideEvent* event)
{
    // Stored in the same "left,top,width,height" form that showEvent reads back, so the next page
    // opens here.
    const QRect r = geometry();
    const CString key = SetupData::Get().setupKey;
    // Without a setup key nothing is written.
    if (!key.IsEmpty()) {
        CRegistry::CreateKey(HKEY_CURRENT_USER, key);
        CRegistry::WriteString(HKEY_CURRENT_USER, key, u"WndPos",
                               FromQString(QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }
    if (g_currentPage == this)
        g_currentPage = nullptr;
    QDialog::hideEvent(event);
}

void CSetupCommonDialog::reject()
{
    // Escape and closing the window end the page with SETUP_CANCEL instead of QDialog::Rejected,
    // so the steps see the same result as for the Beenden button.
    done(SETUP_CANCEL);
}

QPushButton* CSetupCommonDialog::AddButton(const QString& text, int id, int result)
{
    auto* button = new QPushButton(text, this);
    // A button is named by its id, so tests can find it.
    button->setObjectName(QString::number(id));
    // Auto-default is off so that Enter goes only to the button a page makes the default.
    button->setAutoDefault(false);
    m_pButtons->addWidget(button);
    // A negative result connects nothing: the page wires its own handler and calls done itself.
    if (result >= 0)
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

int CSetupCommonDialog::Run()
{
    // Tests may capture each page: TENVARO_SETUP_SHOTS names a folder for a picture of every page shown.
    if (const char* shots = getenv("TENVARO_SETUP_SHOTS"); shots && *shots) {
        // The timer fires inside exec's event loop, 200 ms after the page starts, when it is on
        // screen.
        QTimer::singleShot(200, this, [this, shots] {
            // Counts across all pages of the run, so each picture gets its own number, as in
            // page3_Region.png.
            static int n = 0;
            grab().save(QStringLiteral("%1/page%2_%3.png").arg(QString::fromLocal8Bit(shots)).arg(++n).arg(objectName()));
        });
    }
    // Blocks until a button or reject calls done and returns that result code.
    return exec();
}

// ---- installations page ----

CDlgInstallations::CDlgInstallations(QWidget* parent) : CSetupCommonDialog(QStringLiteral("Installationen"), parent)
{
    SetupData& data = SetupData::Get();
    auto* intro = new QLabel(QStringLiteral("Wählen Sie die Produkte, die installiert werden sollen. Leertaste oder "
                                            "ein Klick auf das Kästchen wählt ein Produkt an oder ab."),
                             this);
    intro->setObjectName(QStringLiteral("1231"));
    intro->setWordWrap(true);
    m_pBody->addWidget(intro);
    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(QStringLiteral("&Sprache:"), this);
    m_pLanguage = new QComboBox(this);
    m_pLanguage->setObjectName(QStringLiteral("1208"));
    languageLabel->setBuddy(m_pLanguage);
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(m_pLanguage, 1);
    m_pBody->addLayout(languageRow);
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("products"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(14, 14));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->installEventFilter(this);
    m_pTree->viewport()->installEventFilter(this);
    // When no "::ShowFeatures" entry is in the parameters, products show no expand arrows.
    if (data.params.Find(u"::ShowFeatures") < 0)
        m_pTree->setRootIsDecorated(false);
    m_pBody->addWidget(m_pTree, 2);
    m_pDescription = new QTextEdit(this);
    m_pDescription->setObjectName(QStringLiteral("1224"));
    m_pDescription->setReadOnly(true);
    // Reached by click only, not by Tab, so keyboard focus stays on the tree.
    m_pDescription->setFocusPolicy(Qt::ClickFocus);
    m_pBody->addWidget(m_pDescription, 1);
    m_pDocuments = new QListWidget(this);
    m_pDocuments->setObjectName(QStringLiteral("1235"));
    m_pBody->addWidget(m_pDocuments, 1);
    // The documents are PDF files: the link gets a viewer for them from the distribution.
    m_pViewerLink = new QLabel(QStringLiteral("<a href=\"pdf\">PDF-Betrachter installieren</a>"), this);
    m_pViewerLink->setObjectName(QStringLiteral("1255"));
    m_pViewerLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link appears only while a document is selected; ShowDescription hides it again.
    m_pViewerLink->hide();
    m_pBody->addWidget(m_pViewerLink);
    connect(m_pViewerLink, &QLabel::linkActivated, this, [this] { OnViewerLink(); });

    auto* back = AddButton(QStringLiteral("< &Zurück"), 1200, SETUP_BACK);
    // Back is offered only in packages mode.
    back->setEnabled(data.packagesMode);
    m_pInstall = AddButton(QStringLiteral("&Installieren"), 1203, SETUP_NEXT);
    m_pCancel = AddButton(QStringLiteral("&Beenden"), 2, SETUP_CANCEL);

    // Languages by name, the interface language selected; one language: the box is off.
    std::vector<CString> languages = data.languages;
    // Sorted by language code with a case-sensitive compare; each entry shows the localized name
    // and keeps the code as its data.
    std::sort(languages.begin(), languages.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    for (const CString& code : languages)
        m_pLanguage->addItem(Q(LocalizedNames::GetLanguageName(code)), Q(code));
    int current = m_pLanguage->findData(Q(data.LanguageCode()));
    // When the interface language is not in the list, the first entry is selected.
    m_pLanguage->setCurrentIndex(current >= 0 ? current : 0);
    m_pLanguage->setEnabled(languages.size() > 1);
    // Connected after the initial selection, so only the user's choice reaches it.
    connect(m_pLanguage, &QComboBox::currentIndexChanged, this, [this, &data](int index) {
        const CString code = FromQString(m_pLanguage->itemData(index).toString());
        // Picking the language already in use, in any case, changes nothing.
        if (code.CompareNoCase(data.LanguageCode()) == 0)
            return;
        CRegistry::CreateKey(HKEY_CURRENT_USER, data.setupKey);
        // The choice is stored under the setup key; the page then closes with SETUP_CANCEL and
        // ShowInstallationsPage turns the languageChanged property into a restart.
        CRegistry::WriteString(HKEY_CURRENT_USER, data.setupKey, u"SelectedLanguage", code);
        setProperty("languageChanged", true);
        done(SETUP_CANCEL);
    });

    for (const CString& doc : data.documents)
        m_pDocuments->addItem(QFileInfo(Q(doc)).fileName());
    if (data.documents.empty())
        m_pDocuments->hide();
    connect(m_pDocuments, &QListWidget::currentRowChanged, this, [this](int) {
        // The description box gives the hint for the selected document, and the viewer link is
        // offered.
        m_pDescription->setPlainText(QStringLiteral("Zum Anschauen bitte doppelklicken."));
        m_pViewerLink->show();
    });
    connect(m_pDocuments, &QListWidget::itemActivated, this, [this, &data](QListWidgetItem* item) {
        int row = m_pDocuments->row(item);
        // Only a row inside data.documents is opened, with the system's handler for the file.
        if (row >= 0 && row < static_cast<int>(data.documents.size()))
            QDesktopServices::openUrl(QUrl::fromLocalFile(Q(data.documents[row])));
    });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { ShowDescription(); });
    connect(m_pTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        // Both menu entries go through SelectAll, which walks the top-level products only.
        menu.addAction(QStringLiteral("Alle Produkte auswählen"), this, [this] { SelectAll(true); });
        menu.addAction(QStringLiteral("Alle Produkte abwählen"), this, [this] { SelectAll(false); });
        menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    });
    Fill();
    if (m_pTree->topLevelItemCount() > 0)
        m_pTree->setCurrentItem(m_pTree->topLevelItem(0));
    m_pTree->setFocus();
    // The button state must match the choices already held in SetupData before the user acts.
    UpdateInstallButton();
}

void CDlgInstallations::Fill()
{
    SetupData& data = SetupData::Get();
    m_pTree->clear();
    // One repair flag per product, all false at first, indexed like data.products and the
    // top-level ids.
    m_repair.assign(data.products.size(), false);
    for (int i = 0; i < static_cast<int>(data.products.size()); ++i) {
        const tProductInfo& p = data.products[i];
        auto* item = new QTreeWidgetItem(m_pTree);
        item->setData(0, Qt::UserRole, i);
        UpdateItem(item);
        // Features are listed for a product only when it has a feature list and the parameters
        // hold its folder name followed by "::ShowFeatures".
        if (p.features && data.params.Find(p.folderName + u"::ShowFeatures") >= 0) {
            for (int f = 0; f < static_cast<int>(p.features->size()); ++f) {
                auto* child = new QTreeWidgetItem(item);
                // Example: the third feature of a product gets id 1026.
                child->setData(0, Qt::UserRole, kFeatureBase + f);
                UpdateItem(child);
            }
            item->setExpanded(true);
        }
    }
}

void CDlgInstallations::UpdateItem(QTreeWidgetItem* item)
{
    SetupData& data = SetupData::Get();
    const int id = item->data(0, Qt::UserRole).toInt();
    // Example: a child with id 1026 under the item with id 3 shows feature 2 of product 3; a
    // product's label also depends on its repair flag.
    if (id < kFeatureBase) {
        const tProductInfo& p = data.products[id];
        item->setText(0, Q(ProductLabel(p, m_repair[id])));
        item->setIcon(0, ChoiceIcon(p.choice));
    } else {
        const int product = item->parent()->data(0, Qt::UserRole).toInt();
        const tFeatureInfo& f = (*data.products[product].features)[id - kFeatureBase];
        item->setText(0, Q(FeatureLabel(f)));
        item->setIcon(0, ChoiceIcon(f.choice));
    }
}

void CDlgInstallations::ToggleItem(QTreeWidgetItem* item, int fixed)
{
    if (!item)
        return;
    SetupData& data = SetupData::Get();
    const int id = item->data(0, Qt::UserRole).toInt();
    if (id < kFeatureBase) {
        // ToggleProduct gives the repair flag, which is kept for the product's label.
        m_repair[id] = ToggleProduct(data.products[id], fixed);
        UpdateItem(item);
        // The features are redrawn as well, since a product toggle may change their choices too.
        for (int c = 0; c < item->childCount(); ++c)
            UpdateItem(item->child(c));
    } else {
        const int product = item->parent()->data(0, Qt::UserRole).toInt();
        // ToggleFeature gets the whole product, so the parent's label and image are redrawn as
        // well.
        ToggleFeature(data.products[product], id - kFeatureBase, fixed);
        UpdateItem(item);
        UpdateItem(item->parent());
    }
    // Each toggle checks the Install button again.
    UpdateInstallButton();
}

void CDlgInstallations::SelectAll(bool on)
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        ToggleItem(m_pTree->topLevelItem(i), on ? 1 : 0);
}

void CDlgInstallations::UpdateInstallButton()
{
    const bool any = AnythingChosen(SetupData::Get());
    // Install works only with something chosen; the default moves to Beenden otherwise, so Enter
    // always reaches a button that can act.
    m_pInstall->setEnabled(any);
    m_pInstall->setDefault(any);
    m_pCancel->setDefault(!any);
}

void CDlgInstallations::OnViewerLink()
{
    // The distribution's own viewer, through its software management: nothing is fetched from elsewhere.
    CString why;
    // When no program can be offered, the reason from OfferProgramFor is shown with advice to use
    // the distribution's package manager.
    if (!ShellOpen::OfferProgramFor(u"application/pdf", &why))
        PromptMessageBox(why + u"\nInstallieren Sie einen PDF-Betrachter Ihrer Distribution mit deren "
                                u"Paketverwaltung, um die Dokumente anzuschauen.",
                         MB_ICONINFORMATION);
}

void CDlgInstallations::ShowDescription()
{
    SetupData& data = SetupData::Get();
    // Hidden first, so the viewer link never stays beside a product's description.
    m_pViewerLink->hide();
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item)
        return;
    const int id = item->data(0, Qt::UserRole).toInt();
    if (id < kFeatureBase) {
        // Product ids index data.products directly; feature ids first find their product through
        // the parent item.
        m_pDescription->setPlainText(Q(data.products[id].description));
    } else {
        const int product = item->parent()->data(0, Qt::UserRole).toInt();
        m_pDescription->setPlainText(Q((*data.products[product].features)[id - kFeatureBase].description));
    }
}

bool CDlgInstallations::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pTree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Space toggles the current item and is consumed, so the tree's own Space handling does
        // not run.
        ToggleItem(m_pTree->currentItem());
        return true;
    }
    if (watched == m_pTree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = m_pTree->itemAt(mouse->position().toPoint());
        if (item && mouse->button() == Qt::LeftButton) {
            const QRect rect = m_pTree->visualItemRect(item);
            // Only a click on the box toggles: with the item's left edge at 20 and a 14-pixel
            // icon, x below 40 counts; a click on the text only selects.
            if (mouse->position().x() < rect.left() + m_pTree->iconSize().width() + 6) {
                m_pTree->setCurrentItem(item);
                ToggleItem(item);
                // Consumed, so the press does not also go on to the tree.
                return true;
            }
        }
    }
    return CSetupCommonDialog::eventFilter(watched, event);
}

// ---- region page ----

CDlgRegions::CDlgRegions(QWidget* parent) : CSetupCommonDialog(QStringLiteral("Region"), parent)
{
    SetupData& data = SetupData::Get();
    const std::vector<tRegionInfo> offered = OfferedRegions(data);
    auto* intro = new QLabel(QStringLiteral("In welcher Region werden die Produkte eingesetzt?"), this);
    m_pBody->addWidget(intro);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("regions"));
    auto* label = new QLabel(QStringLiteral("&Region:"), this);
    label->setBuddy(combo);
    m_pBody->addWidget(label);
    m_pBody->addWidget(combo);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("1223"));
    m_pBody->addWidget(text);
    m_pBody->addStretch(1);
    // The region already in data.region is preselected, case-insensitively; otherwise the first
    // one.
    int selected = 0;
    for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
        combo->addItem(Q(offered[i].name), Q(offered[i].code));
        // The display text rides in the tooltip role, which the label below the box shows.
        combo->setItemData(i, Q(offered[i].displayText), Qt::ToolTipRole);
        if (offered[i].code.CompareNoCase(data.region) == 0)
            selected = i;
    }
    auto show = [combo, text, &data](int index) {
        // An empty box reports index -1; nothing is changed then.
        if (index < 0)
            return;
        text->setText(combo->itemData(index, Qt::ToolTipRole).toString());
        // data.region follows every change at once, so Back and Weiter both keep the choice.
        data.region = FromQString(combo->itemData(index).toString());
    };
    connect(combo, &QComboBox::currentIndexChanged, this, show);
    combo->setCurrentIndex(selected);
    // The box already stands at index 0 after the first addItem, so setCurrentIndex(0) emits
    // nothing; the direct call fills the label and data.region for that case.
    show(selected);
    AddButton(QStringLiteral("< &Zurück"), 1200, SETUP_BACK);
    AddButton(QStringLiteral("&Weiter >"), 1204, SETUP_NEXT)->setDefault(true);
    AddButton(QStringLiteral("&Beenden"), 2, SETUP_CANCEL);
    combo->setFocus();
}

// ---- licence page ----

CDlgLicense::CDlgLicense(QWidget* parent) : CSetupCommonDialog(QStringLiteral("Lizenzvereinbarung"), parent)
{
    SetupData& data = SetupData::Get();
    auto* intro = new QLabel(QStringLiteral("Bitte lesen Sie die Lizenzvereinbarung. Nehmen Sie sie an?"), this);
    m_pBody->addWidget(intro);
    auto* text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("1214"));
    text->setReadOnly(true);
    const CString file = LicenseFilePath(data);
    // Without a licence file the text stays empty; the file is read as Windows-1252 text.
    text->setPlainText(file.IsEmpty() ? QString() : Q(ReadCp1252TextFile(file)));
    // Starts at the top of the text instead of at its end.
    text->moveCursor(QTextCursor::Start);
    m_pBody->addWidget(text, 1);
    AddButton(QStringLiteral("< &Zurück"), 1200, SETUP_BACK);
    auto* yes = AddButton(QStringLiteral("&Ja"), 1204, SETUP_NEXT);
    yes->setDefault(true);
    AddButton(QStringLiteral("&Nein"), 2, SETUP_CANCEL);
    yes->setFocus();
}

// ---- target folder page ----

CDlgTargetDirs::CDlgTargetDirs(QWidget* parent) : CSetupCommonDialog(QStringLiteral("Zielverzeichnisse"), parent)
{
    SetupData& data = SetupData::Get();
    auto* baseLabel = new QLabel(QStringLiteral("&Zielverzeichnis für Programme:"), this);
    m_pBase = new QLineEdit(Q(data.baseFolder), this);
    m_pBase->setObjectName(QStringLiteral("1212"));
    baseLabel->setBuddy(m_pBase);
    auto* baseBrowse = new QPushButton(QStringLiteral("..."), this);
    baseBrowse->setToolTip(QStringLiteral("Zielverzeichnis suchen"));
    baseBrowse->setAutoDefault(false);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(m_pBase, 1);
    baseRow->addWidget(baseBrowse);
    m_pBody->addWidget(baseLabel);
    m_pBody->addLayout(baseRow);
    QString installs;
    // Only products in the install order with their own installer and a relative target are
    // listed, with backslashes turned into slashes: "Prog\Bin" shows as
    // "<Zielverzeichnis>/Prog/Bin".
    for (int i : data.installOrder) {
        const tProductInfo& p = data.products[i];
        if (p.ownInstaller && !p.relativeTarget.IsEmpty())
            installs += QStringLiteral("%1: <Zielverzeichnis>/%2\n").arg(Q(p.displayName), Q(p.relativeTarget).replace(u'\\', u'/'));
    }
    auto* note = new QLabel(installs.trimmed(), this);
    auto* detailed = new QPushButton(QStringLiteral("de&tailliert..."), this);
    detailed->setObjectName(QStringLiteral("1201"));
    detailed->setToolTip(QStringLiteral("Installations-Pfade editieren"));
    detailed->setAutoDefault(false);
    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(note, 1);
    noteRow->addWidget(detailed);
    m_pBody->addLayout(noteRow);
    connect(detailed, &QPushButton::clicked, this, [this, note, &data] {
        // The edited base is stored first, so the detailed page's model starts from it.
        data.baseFolder = FromQString(m_pBase->text().trimmed());
        CDlgTargetDirsExtended page(this);
        // After OK the base may have changed and each product has a full folder, which replaces
        // the relative list in the note.
        if (page.exec() == QDialog::Accepted) {
            m_pBase->setText(Q(data.baseFolder));
            QString text;
            for (int i : data.installOrder) {
                const tProductInfo& p = data.products[i];
                if (p.ownInstaller && !p.targetDir.IsEmpty())
                    text += QStringLiteral("%1: %2\n").arg(Q(p.displayName), Q(p.targetDir));
            }
            note->setText(text.trimmed());
        }
    });

    m_pCustom = new QCheckBox(QStringLiteral("Benutzer&definiert"), this);
    m_pCustom->setObjectName(QStringLiteral("1246"));
    m_pBody->addWidget(m_pCustom);
    auto* libLabel = new QLabel(QStringLiteral("Zielverzeichnis für Ben&utzerdaten (erfordert Schreibzugriff):"), this);
    m_pCommonLib = new QLineEdit(Q(data.commonLib), this);
    m_pCommonLib->setObjectName(QStringLiteral("1213"));
    libLabel->setBuddy(m_pCommonLib);
    m_pBrowseLib = new QPushButton(QStringLiteral("..."), this);
    m_pBrowseLib->setObjectName(QStringLiteral("1202"));
    m_pBrowseLib->setToolTip(QStringLiteral("Zielverzeichnis suchen"));
    m_pBrowseLib->setAutoDefault(false);
    auto* libRow = new QHBoxLayout;
    libRow->addWidget(m_pCommonLib, 1);
    libRow->addWidget(m_pBrowseLib);
    m_pBody->addWidget(libLabel);
    m_pBody->addLayout(libRow);
    auto* plusLabel = new QLabel(QStringLiteral("Zielverzeichnis für &Herstellerdaten:"), this);
    m_pLibPlus = new QComboBox(this);
    m_pLibPlus->setObjectName(QStringLiteral("1247"));
    m_pLibPlus->setEditable(true);
    for (const CString& f : data.commonLibPlus)
        m_pLibPlus->addItem(Q(f));
    m_pLibPlus->setEditText(Q(data.lastCommonLibPlus));
    plusLabel->setBuddy(m_pLibPlus);
    m_pBrowsePlus = new QPushButton(QStringLiteral("..."), this);
    m_pBrowsePlus->setObjectName(QStringLiteral("1248"));
    m_pBrowsePlus->setToolTip(QStringLiteral("Zielverzeichnis suchen"));
    m_pBrowsePlus->setAutoDefault(false);
    auto* plusRow = new QHBoxLayout;
    plusRow->addWidget(m_pLibPlus, 1);
    plusRow->addWidget(m_pBrowsePlus);
    m_pBody->addWidget(plusLabel);
    m_pBody->addLayout(plusRow);
    m_pBody->addStretch(1);

    auto enable = [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(m_pCommonLib), static_cast<QWidget*>(m_pLibPlus),
                           static_cast<QWidget*>(m_pBrowseLib), static_cast<QWidget*>(m_pBrowsePlus)})
            w->setEnabled(on);
    };
    // The user-data fields stay off until Benutzerdefiniert is checked.
    enable(false);
    connect(m_pCustom, &QCheckBox::toggled, this, [this, enable, &data](bool on) {
        enable(on);
        // Warned once per run, and only when the environment key under HKEY_LOCAL_MACHINE already
        // holds CommonLib.
        static bool warned = false;
        CString existing;
        if (on && !warned &&
            CRegistry::ReadString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonLib", existing)) {
            warned = true;
            PromptMessageBox(u"Änderungen der Pfadangaben können dazu führen, dass bereits\ninstallierte Datensätze "
                             u"nicht mehr berücksichtigt werden.\n\nPrüfen Sie ggf. vorhandene Daten-Verzeichnisse.",
                             MB_ICONINFORMATION);
        }
        if (on)
            m_pCommonLib->setFocus();
        (void)data;
    });
    // Each chooser is titled by the folder it chooses.
    auto choose = [](QLineEdit* edit, const char16_t* title) {
        CString chosen = CPromptService::Instance().FolderDialog(title, FromQString(edit->text()));
        // Cancelling the chooser returns an empty string and leaves the field as it was.
        if (!chosen.IsEmpty())
            edit->setText(Q(chosen));
    };
    connect(baseBrowse, &QPushButton::clicked, this,
            [this, choose] { choose(m_pBase, u"Zielverzeichnis für Programme"); });
    connect(m_pBrowseLib, &QPushButton::clicked, this,
            [this, choose] { choose(m_pCommonLib, u"Zielverzeichnis für Benutzerdaten"); });
    connect(m_pBrowsePlus, &QPushButton::clicked, this,
            [this, choose] { choose(m_pLibPlus->lineEdit(), u"Zielverzeichnis für Herstellerdaten"); });

    // Back and Weiter get no fixed result, so Store writes the fields before the page closes.
    auto* back = AddButton(QStringLiteral("< &Zurück"), 1200, -1);
    auto* next = AddButton(QStringLiteral("&Weiter >"), 1204, -1);
    AddButton(QStringLiteral("&Beenden"), 2, SETUP_CANCEL);
    next->setDefault(true);
    connect(back, &QPushButton::clicked, this, [this] { Store(); done(SETUP_BACK); });
    connect(next, &QPushButton::clicked, this, [this] { Store(); done(SETUP_NEXT); });
    m_pBase->setFocus();
}

void CDlgTargetDirs::Store()
{
    SetupData& data = SetupData::Get();
    const CString base = FromQString(m_pBase->text().trimmed());
    // When the base changed and products have their own folders, those folders move with the base
    // through the same model the detailed page uses; no shared folder is given.
    if (base.Compare(data.baseFolder) != 0 && !data.useBaseFolder) {
        // Folders chosen one by one follow a new base as the detailed page would move them.
        CTargetDirsModel model;
        model.Init(data);
        model.ChangeBase(base);
        model.Apply(data, CString());
    }
    data.baseFolder = base;
    // The user-data folders are taken only while Benutzerdefiniert is checked; otherwise SetupData
    // keeps its own.
    if (m_pCustom->isChecked()) {
        data.commonLib = FromQString(m_pCommonLib->text().trimmed());
        data.lastCommonLibPlus = FromQString(m_pLibPlus->currentText().trimmed());
    }
}

// ---- detailed target folders ----

CDlgTargetDirsExtended::CDlgTargetDirsExtended(QWidget* parent) : QDialog(parent)
{
    SetupData& data = SetupData::Get();
    setWindowTitle(QStringLiteral("Zielverzeichnisse"));
    // The model holds a copy; SetupData changes only in accept, so Cancel drops every edit made
    // here.
    m_model.Init(data);
    auto* layout = new QVBoxLayout(this);
    auto* baseLabel = new QLabel(QStringLiteral("&Basis-Pfad:"), this);
    m_pBase = new QLineEdit(Q(m_model.base), this);
    m_pBase->setObjectName(QStringLiteral("1212"));
    baseLabel->setBuddy(m_pBase);
    auto* baseBrowse = new QPushButton(QStringLiteral("..."), this);
    baseBrowse->setObjectName(QStringLiteral("1243"));
    baseBrowse->setToolTip(QStringLiteral("Zielverzeichnis suchen"));
    baseBrowse->setAutoDefault(false);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(m_pBase, 1);
    baseRow->addWidget(baseBrowse);
    layout->addWidget(baseLabel);
    layout->addLayout(baseRow);
    m_pUseBase = new QCheckBox(QStringLiteral("Basis-&Pfad verwenden"), this);
    m_pUseBase->setObjectName(QStringLiteral("1242"));
    m_pUseBase->setChecked(m_model.useBase);
    layout->addWidget(m_pUseBase);
    m_pGrid = new QTableWidget(this);
    m_pGrid->setObjectName(QStringLiteral("1305"));
    m_pGrid->setColumnCount(2);
    m_pGrid->setHorizontalHeaderLabels({QStringLiteral("Produkt"), QStringLiteral("Zielverzeichnis")});
    m_pGrid->horizontalHeader()->setStretchLastSection(true);
    m_pGrid->setColumnWidth(0, 160);
    m_pGrid->verticalHeader()->hide();
    layout->addWidget(m_pGrid, 1);
    auto* sharedLabel = new QLabel(QStringLiteral("Zielverzeichnis für &gemeinsam genutzte Dateien:"), this);
    m_pShared = new QLineEdit(this);
    m_pShared->setObjectName(QStringLiteral("1213"));
    sharedLabel->setBuddy(m_pShared);
    auto* sharedBrowse = new QPushButton(QStringLiteral("..."), this);
    sharedBrowse->setObjectName(QStringLiteral("1202"));
    sharedBrowse->setToolTip(QStringLiteral("Zielverzeichnis suchen"));
    sharedBrowse->setAutoDefault(false);
    auto* sharedRow = new QHBoxLayout;
    sharedRow->addWidget(m_pShared, 1);
    sharedRow->addWidget(sharedBrowse);
    layout->addWidget(sharedLabel);
    layout->addLayout(sharedRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pUseBase, &QCheckBox::toggled, this, [this](bool on) {
        // The grid is read before the model changes and is refilled after it, so folders typed
        // into the grid are not lost.
        ReadGrid();
        m_model.SetUseBase(on);
        FillGrid();
    });
    auto takeBase = [this] {
        ReadGrid();
        m_model.ChangeBase(FromQString(m_pBase->text().trimmed()));
        FillGrid();
    };
    // The base is taken when the field loses focus or Enter is pressed, not on each key.
    connect(m_pBase, &QLineEdit::editingFinished, this, takeBase);
    connect(baseBrowse, &QPushButton::clicked, this, [this, takeBase] {
        CString chosen = CPromptService::Instance().FolderDialog(u"Zielverzeichnis für Installationen",
                                                                 FromQString(m_pBase->text()));
        if (!chosen.IsEmpty()) {
            m_pBase->setText(Q(chosen));
            takeBase();
        }
    });
    connect(sharedBrowse, &QPushButton::clicked, this, [this] {
        CString chosen = CPromptService::Instance().FolderDialog(u"Zielverzeichnis für gemeinsam genutzte Dateien",
                                                                 FromQString(m_pShared->text()));
        if (!chosen.IsEmpty())
            m_pShared->setText(Q(chosen));
    });
    FillGrid();
    resize(640, 360);
}

void CDlgTargetDirsExtended::FillGrid()
{
    SetupData& data = SetupData::Get();
    // One row per product in the model; m_model.products holds indices into data.products.
    m_pGrid->setRowCount(static_cast<int>(m_model.products.size()));
    for (int row = 0; row < static_cast<int>(m_model.products.size()); ++row) {
        auto* name = new QTableWidgetItem(Q(data.products[m_model.products[row]].displayName));
        // The product name is read-only and painted in the button colour to set it apart from the
        // editable column.
        name->setFlags(Qt::ItemIsEnabled);
        name->setBackground(palette().button());
        m_pGrid->setItem(row, 0, name);
        auto* entry = new QTableWidgetItem(Q(m_model.entries[row]));
        // Folders one by one only while the base is not used.
        entry->setFlags(m_model.useBase ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable);
        m_pGrid->setItem(row, 1, entry);
    }
}

void CDlgTargetDirsExtended::ReadGrid()
{
    // The loop stops at the shorter of the grid and the model; a cell with no item is skipped.
    for (int row = 0; row < m_pGrid->rowCount() && row < static_cast<int>(m_model.entries.size()); ++row) {
        if (QTableWidgetItem* item = m_pGrid->item(row, 1))
            m_model.entries[row] = FromQString(item->text().trimmed());
    }
}

void CDlgTargetDirsExtended::accept()
{
    // The grid and the base are read once more, so the last edits count, before the model and the
    // shared folder are written to SetupData.
    ReadGrid();
    m_model.ChangeBase(FromQString(m_pBase->text().trimmed()));
    m_model.Apply(SetupData::Get(), FromQString(m_pShared->text().trimmed()));
    QDialog::accept();
}

// ---- finish page ----

CDlgFinish::CDlgFinish(QWidget* parent) : CSetupCommonDialog(QStringLiteral("Fortschritt"), parent)
{
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("1231"));
    m_pStatus->setWordWrap(true);
    m_pBody->addWidget(m_pStatus);
    m_pProducts = new QProgressBar(this);
    m_pProducts->setObjectName(QStringLiteral("1238"));
    m_pActivity = new QProgressBar(this);
    m_pActivity->setObjectName(QStringLiteral("1239"));
    m_pActivity->setTextVisible(false);
    m_pProducts->setValue(0);
    m_pActivity->setValue(0);
    m_pBody->addWidget(m_pProducts);
    m_pBody->addWidget(m_pActivity);
    m_pRestartText = new QLabel(QStringLiteral("Der Computer muss neugestartet werden."), this);
    m_pRestartText->setObjectName(QStringLiteral("1230"));
    m_pRestartNow = new QRadioButton(QStringLiteral("Computer jetzt neustarten."), this);
    m_pRestartLater = new QRadioButton(QStringLiteral("Ich werde den Computer später neustarten."), this);
    m_pRestartNow->setObjectName(QStringLiteral("1205"));
    m_pRestartNow->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(m_pRestartText), static_cast<QWidget*>(m_pRestartNow),
                       static_cast<QWidget*>(m_pRestartLater)}) {
        m_pBody->addWidget(w);
        w->hide();
    }
    m_pBody->addStretch(1);
    m_pBack = AddButton(QStringLiteral("< &Zurück"), 1200, SETUP_BACK);
    m_pBack->setEnabled(false);
    // Fertigstellen and Beenden get no fixed result; their own handlers below decide.
    m_pFinish = AddButton(QStringLiteral("&Fertigstellen"), 1, -1);
    m_pFinish->setEnabled(false);
    m_pCancel = AddButton(QStringLiteral("&Beenden"), 2, -1);
    m_pCancel->setDefault(true);
    // Beenden goes through reject, which either cancels the worker or closes the page.
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pFinish, &QPushButton::clicked, this, [this] {
        // The suite never restarts the computer; the choice only tells the user what to do.
        if (m_pRestartNow->isVisible() && m_pRestartNow->isChecked())
            RebootWindows();
        done(QDialog::Accepted);
    });
    m_pProgressTimer = new QTimer(this);
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] { OnProgressTimer(); });
    // Status every second; the activity bar counts 0 to 99 every 100 ms and starts again, as after
    // 99 comes 0.
    m_pProgressTimer->start(1000);
    m_pActivityTimer = new QTimer(this);
    connect(m_pActivityTimer, &QTimer::timeout, this,
            [this] { m_pActivity->setValue((m_pActivity->value() + 1) % 100); });
    m_pActivityTimer->start(100);
    // The first status shows at once instead of after a second.
    QTimer::singleShot(0, this, [this] { OnProgressTimer(); });
    // The end of the desktop session while the products install: the worker stops, and an installation that has
    // begun is taken up again at the next log-on. The session is not held up.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager&) { SetupRun::Get().SessionEnding(GetModulePath(nullptr)); });
}

void CDlgFinish::OnProgressTimer()
{
    SetupData& data = SetupData::Get();
    SetupRunState& state = SetupRun::Get().state;
    if (!state.finished.load()) {
        // While the worker runs, the progress bar follows its progress value.
        m_pProducts->setValue(state.progress.load());
        const int index = state.currentIndex.load();
        // Skipped while cancelling, so the cancel message stays; example: index 0 of 3 products
        // shows "(1 von 3)".
        if (!m_bCancelling && index >= 0 && index < static_cast<int>(data.installOrder.size())) {
            const tProductInfo& p = data.products[data.installOrder[index]];
            m_pStatus->setText(Q(CStringFormat(u"'%s' wird installiert. (%i von %i)", p.displayName, index + 1,
                                               static_cast<int>(data.installOrder.size()))));
        }
        return;
    }
    // The worker is joined only once it reports finished, so this wait is short.
    SetupRun::Get().Join();
    m_pProgressTimer->stop();
    m_pActivityTimer->stop();
    if (m_bCancelling) {
        // A cancel ends the page as soon as the worker stops.
        done(SETUP_CANCEL);
        return;
    }
    m_pBack->setEnabled(true);
    // After an abort Back is on but Fertigstellen stays off.
    if (state.aborted.load()) {
        m_pStatus->setText(QStringLiteral("Die Installation wurde abgebrochen."));
        return;
    }
    m_pProducts->setValue(100);
    m_pActivity->setValue(100);
    m_pStatus->setText(QStringLiteral("Die Installation ist abgeschlossen."));
    m_pFinish->setEnabled(true);
    m_pFinish->setDefault(true);
    m_pFinish->setFocus();
    // After success Beenden is off, so reject and Escape do nothing; the page ends through
    // Fertigstellen or Back.
    m_pCancel->setEnabled(false);
    if (SetupRun::IsRestartPending()) {
        // Jetzt neustarten is selected again before the choices appear.
        m_pRestartNow->setChecked(true);
        m_pRestartText->show();
        m_pRestartNow->show();
        m_pRestartLater->show();
    }
}

void CDlgFinish::reject()
{
    SetupRunState& state = SetupRun::Get().state;
    if (state.finished.load()) {
        // Once finished, Beenden closes the page only when it is still enabled.
        if (m_pCancel->isEnabled())
            done(SETUP_CANCEL);
        return;
    }
    // Cancel: the worker is asked to stop and the page waits for it on its timer, so it keeps painting.
    m_bCancelling = true;
    state.stopRequest = true;
    m_pCancel->setEnabled(false);
    m_pStatus->setText(QStringLiteral("Die Installation wird abgebrochen ..."));
    // The check now runs every 100 ms, so the page closes soon after the worker stops.
    m_pProgressTimer->start(100);
}

// ---- the steps ----

int CSetupSteps::ShowInstallationsPage()
{
    CDlgInstallations page;
    int result = page.Run();
    // A language change closed the page with SETUP_CANCEL; the restart flag tells the caller to
    // begin again.
    if (page.property("languageChanged").toBool())
        restart = true;
    return result;
}

int CSetupSteps::AfterInstallationsPage(int pageResult)
{
    return GatherInstallOrder(SetupData::Get(), pageResult);
}

int CSetupSteps::ChooseRegion(int previousResult)
{
    SetupData& data = SetupData::Get();
    // Without an ordered product that has its own installer, no region is needed and the previous
    // result passes through.
    if (!data.AnyOrderedOwnInstaller())
        return previousResult;
    const std::vector<tRegionInfo> offered = OfferedRegions(data);
    // A default region is set even when the page is skipped below.
    data.region = DefaultRegion(data, offered, CString());
    // With no offered regions, or in silent mode, the default stays and no page is shown.
    if (offered.empty() || data.silent)
        return previousResult;
    CDlgRegions page;
    return page.Run();
}

int CSetupSteps::ShowLicensePage()
{
    CDlgLicense page;
    return page.Run();
}

int CSetupSteps::ShowTargetDirsPage()
{
    CDlgTargetDirs page;
    return page.Run();
}

int CSetupSteps::PrepareAndRun()
{
    SetupRun& run = SetupRun::Get();
    // The worker asks for the busy window; it is shown on the user-interface thread, over the current page.
    run.showBusy = [](const CString& text) {
        // Converted on the worker's thread and captured by value for the queued call.
        const QString message = Q(text);
        // Queued onto the application's thread, as the worker must not touch widgets itself.
        QMetaObject::invokeMethod(qApp, [message] {
            CBusyMessageWnd* busy = CBusyMessageWnd::GetInstance();
            busy->SetMessage(message);
            busy->ShowOver(CSetupCommonDialog::GetCurrentPage());
        }, Qt::QueuedConnection);
    };
    // Queued as well, so a hide comes after any show posted before it.
    run.hideBusy = [] { QMetaObject::invokeMethod(qApp, [] { CBusyMessageWnd::Hide(); }, Qt::QueuedConnection); };
    return run.PrepareAndRun([]() -> int {
        CDlgFinish page;
        int result = page.Run();
        // Fertigstellen ends the page as Accepted, which the run takes as SETUP_NEXT; other
        // results pass through unchanged.
        return result == QDialog::Accepted ? SETUP_NEXT : result;
    });
}
