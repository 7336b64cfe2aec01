// The test hook of the window layer for real-X runs: when TENVARO_XPROBE names a folder, every process of ours with
// windows answers the test driver's requests with the on-screen places of its visible controls, so that a test step
// can find a control by what it is (control id, text, tool tip, accessible name, place in its dialog's template, the
// window it is in) instead of by a pixel that fonts, theme or window size move. Without the variable nothing is
// started: one look at the environment when the application object is made.
//
// The exchange (tests/support/xdrive.md tells the driver's side):
//   the driver writes a number into FOLDER/ask; each process looks at it every 50 ms and, when it changed, writes
//   FOLDER/PID.txt (through the safe replace, so that the driver never reads half an answer):
//     pid=PID <TAB> prog=NAME <TAB> seq=NUMBER
//   then one line per visible widget ("k=w") and per visible item of a grid, list, tree, header, tab bar, menu or
//   tool bar ("k=i"), each a tab-separated list of key=value (values escaped: \\ \t \n \r). Places are screen
//   pixels of the visible part (x, y, w, h), of a check box or radio button the part that takes clicks. The window
//   that takes the user's input (an open popup, then the active window) comes first. Processes that the program
//   starts inherit the variable and answer under their own pid.
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>

#include "afx/AfxFileSafe.h"
#include "afx/CObject.h"
#include "afxui/AfxTestProbe.h"
#include "afxui/AfxWidget.h"
#include "afxui/CWnd.h"

namespace afxtestprobe {

// The items a widget that draws them itself names (a child object of the widget, gone with it).
class ItemSource : public QObject
{
public:
    ItemSource(QWidget* widget, std::function<std::vector<AfxProbeItem>()> items)
        : QObject(widget), m_items(std::move(items))
    {
        setObjectName(QStringLiteral("AfxTestProbeItems"));
    }
    std::vector<AfxProbeItem> Items() const { return m_items(); }

private:
    std::function<std::vector<AfxProbeItem>()> m_items;
};

// Longest text reported of a control (an editor may hold pages).
constexpr int kMaxText = 400;
// Most items reported of one view (only what is on screen is looked at anyway).
constexpr int kMaxItems = 4000;

QString Escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value.left(kMaxText)) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case 0x2029: out += QStringLiteral("\\n"); break; // paragraph separator of QTextEdit selections
        default: out += c;
        }
    }
    return out;
}

// "&Datei" as the user reads it: a single & marks the mnemonic, && stands for one &.
QString WithoutMnemonic(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

class Record
{
public:
    explicit Record(const char* kind) { m_line = QStringLiteral("k=") + QLatin1String(kind); }
    Record& Add(const char* key, const QString& value)
    {
        if (!value.isEmpty())
            m_line += QLatin1Char('\t') + QLatin1String(key) + QLatin1Char('=') + Escaped(value);
        return *this;
    }
    Record& Add(const char* key, long long value) { return Add(key, QString::number(value)); }
    Record& Flag(const char* key, bool value) { return Add(key, value ? QStringLiteral("1") : QStringLiteral("0")); }
    Record& Place(const QRect& r)
    {
        return Add("x", r.x()).Add("y", r.y()).Add("w", r.width()).Add("h", r.height());
    }
    const QString& Line() const { return m_line; }

private:
    QString m_line;
};

// Screen pixels of a rectangle given in w's coordinates (device pixels where Qt scales).
QRect OnScreen(const QWidget* w, const QRect& r)
{
    const qreal ratio = w->devicePixelRatioF();
    const QPoint at = w->mapToGlobal(r.topLeft());
    return QRect(qRound(at.x() * ratio), qRound(at.y() * ratio), qRound(r.width() * ratio),
                 qRound(r.height() * ratio));
}

// The part of w not cut off by its parents, in w's coordinates.
QRect VisiblePart(const QWidget* w)
{
    QRect r = w->rect();
    QPoint offset(0, 0); // w's origin in the coordinates of p
    for (const QWidget* c = w; !c->isWindow() && c->parentWidget() != nullptr; c = c->parentWidget()) {
        offset += c->pos();
        r &= c->parentWidget()->rect().translated(-offset);
    }
    return r;
}

// The part of w (in w's coordinates) lies whole under one widget stacked in front of it or of one of its parents that
// paints all its area (a view standing over another, the print preview over the tree). Qt's own visibleRegion()
// would also take away the widget's own children, so that a parent filled by its children counted as covered.
bool CoveredWhole(const QWidget* w, const QRect& part)
{
    const QWidget* window = w->window();
    const QRect target(w->mapTo(window, part.topLeft()), part.size());
    for (const QWidget* c = w; !c->isWindow() && c->parentWidget() != nullptr; c = c->parentWidget()) {
        const QObjectList& siblings = c->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(c)) + 1; i > 0 && i < siblings.size(); ++i) {
            auto* s = qobject_cast<QWidget*>(siblings.at(i));
            if (s == nullptr || s->isWindow() || !s->isVisible())
                continue;
            const bool opaque = s->autoFillBackground() || s->testAttribute(Qt::WA_OpaquePaintEvent) ||
                                s->testAttribute(Qt::WA_StyledBackground);
            if (opaque && QRect(s->mapTo(window, QPoint(0, 0)), s->size()).contains(target))
                return true;
        }
    }
    return false;
}

// A label's text shows whole: each of its lines on one line within the label, none cut off below.
bool Whole(QLabel* label)
{
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    const QFontMetrics metrics(label->font());
    const QStringList lines = WithoutMnemonic(label->text()).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > room.width())
            return false;
    return metrics.height() * lines.size() <= room.height() + 1;
}

// Where a click takes: a check box or radio button takes clicks only on its box and label, not in the free space
// beside them.
QRect ClickPart(QWidget* w, const QRect& part)
{
    const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
    if (!check && qobject_cast<QRadioButton*>(w) == nullptr)
        return part;
    auto* b = static_cast<QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    const QRect hit = b->style()->subElementRect(check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect,
                                                 &option, b) &
                      part;
    return hit.isEmpty() ? part : hit;
}

class Dump
{
public:
    QString text;

    void Window(QWidget* top)
    {
        m_win = top->windowTitle();
        m_active = top == QApplication::activeWindow() || top == QApplication::activePopupWidget();
        Widget(top);
    }

private:
    QString m_win;
    bool m_active = false;
    int m_items = 0;

    void Line(const Record& r) { text += r.Line() + QLatin1Char('\n'); }

    // What every record of a widget's items repeats of the widget.
    Record Owner(const char* kind, QWidget* w) const
    {
        Record r(kind);
        r.Add("win", m_win).Flag("active", m_active).Add("class", QString::fromLatin1(w->metaObject()->className()));
        if (AfxWndState* s = AfxGetWndState(w)) {
            if (s->nID != 0)
                r.Add("id", static_cast<long long>(s->nID));
            if (s->nTemplateItem >= 0)
                r.Add("tpl", s->nTemplateItem);
            if (s->pPermanent != nullptr)
                r.Add("cwnd", QString::fromLatin1(s->pPermanent->GetRuntimeClass()->m_lpszClassName));
        }
        r.Add("obj", w->objectName());
        return r;
    }

    static QString TextOf(QWidget* w)
    {
        if (w->isWindow())
            return w->windowTitle();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return WithoutMnemonic(b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            return WithoutMnemonic(l->text());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return WithoutMnemonic(g->title());
        if (auto* t = qobject_cast<QTextEdit*>(w))
            return t->toPlainText();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            return p->toPlainText();
        // The message a status bar shows over its panes (a toolbar button's status text while the mouse is on it).
        if (auto* s = qobject_cast<QStatusBar*>(w))
            return s->currentMessage();
        return {};
    }

    void Widget(QWidget* w)
    {
        if (!w->isVisible())
            return;
        // What a widget in front covers whole (a view that stands over another) is not on the screen.
        const QRect part = VisiblePart(w);
        if (part.isEmpty() || CoveredWhole(w, part))
            return;
        Record r = Owner("w", w);
        r.Add("text", TextOf(w)).Add("tip", w->toolTip()).Add("name", w->accessibleName());
        r.Flag("enabled", w->isEnabled());
        if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isCheckable())
            r.Flag("checked", b->isChecked());
        if (w == QApplication::focusWidget())
            r.Flag("focus", true);
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->text().isEmpty() && label->pixmap().isNull())
            r.Flag("whole", Whole(label));
        Line(r.Place(OnScreen(w, ClickPart(w, part))));

        if (auto* view = qobject_cast<QAbstractItemView*>(w); view != nullptr && !qobject_cast<QHeaderView*>(w))
            Items(view);
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            Tabs(bar);
        else if (auto* menuBar = qobject_cast<QMenuBar*>(w))
            Actions(w, menuBar->actions(), [menuBar](QAction* a) { return menuBar->actionGeometry(a); }, "menu");
        else if (auto* menu = qobject_cast<QMenu*>(w))
            Actions(w, menu->actions(), [menu](QAction* a) { return menu->actionGeometry(a); }, "menu");
        else if (auto* source = dynamic_cast<ItemSource*>(
                     w->findChild<QObject*>(QStringLiteral("AfxTestProbeItems"), Qt::FindDirectChildrenOnly)))
            OwnItems(w, source->Items());
        else if (auto* tools = qobject_cast<QToolBar*>(w))
            Actions(w, tools->actions(),
                    [tools](QAction* a) {
                        QWidget* b = tools->widgetForAction(a);
                        return b != nullptr && b->isVisible() ? b->geometry() : QRect();
                    },
                    "button");

        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child); c != nullptr && !c->isWindow())
                Widget(c);
    }

    // The entry a menu has highlighted (the keys move it).
    template <class Geometry>
    void Actions(QWidget* w, const QList<QAction*>& actions, Geometry geometry, const char* kind)
    {
        QAction* active = nullptr;
        if (auto* menu = qobject_cast<QMenu*>(w))
            active = menu->activeAction();
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            active = bar->activeAction();
        const QRect part = VisiblePart(w);
        int row = 0;
        for (QAction* a : actions) {
            // A tool bar's own widgets (boxes, buttons of their own) are reported as widgets.
            if (a->isSeparator() || !a->isVisible() || qobject_cast<QWidgetAction*>(a) != nullptr)
                continue;
            const QRect r = geometry(a) & part;
            const int index = row++;
            if (r.isEmpty())
                continue;
            Record rec = Owner("i", w);
            rec.Add("kind", QString::fromLatin1(kind)).Add("row", index).Add("item", WithoutMnemonic(a->text()));
            bool ok = false;
            const int cmd = a->data().toInt(&ok);
            if (ok && cmd != 0)
                rec.Add("cmd", cmd);
            rec.Add("tip", a->toolTip()).Flag("enabled", a->isEnabled());
            if (a->isCheckable())
                rec.Flag("checked", a->isChecked());
            if (a == active)
                rec.Flag("current", true);
            Line(rec.Place(OnScreen(w, r)));
        }
    }

    void OwnItems(QWidget* w, const std::vector<AfxProbeItem>& items)
    {
        const QRect part = VisiblePart(w);
        for (const AfxProbeItem& item : items) {
            const QRect r = item.place & part;
            if (r.isEmpty() || ++m_items > kMaxItems)
                continue;
            Record rec = Owner("i", w);
            rec.Add("kind", QString::fromLatin1(item.kind)).Add("row", item.row).Add("col", item.col);
            rec.Add("item", item.text).Flag("enabled", item.enabled);
            if (item.checked >= 0)
                rec.Add("checked", item.checked);
            if (item.selected)
                rec.Flag("selected", true);
            Line(rec.Place(OnScreen(w, r)));
        }
    }

    void Tabs(QTabBar* bar)
    {
        const QRect part = VisiblePart(bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->tabRect(i) & part;
            if (r.isEmpty() || !bar->isTabVisible(i))
                continue;
            Record rec = Owner("i", bar);
            rec.Add("kind", QStringLiteral("tab")).Add("row", i).Add("item", WithoutMnemonic(bar->tabText(i)));
            rec.Add("tip", bar->tabToolTip(i)).Flag("enabled", bar->isTabEnabled(i));
            if (i == bar->currentIndex())
                rec.Flag("current", true);
            Line(rec.Place(OnScreen(bar, r)));
        }
    }

    void Index(QAbstractItemView* view, const QModelIndex& index, const char* kind, const QRect& area)
    {
        const QRect r = view->visualRect(index) & area;
        if (r.isEmpty() || ++m_items > kMaxItems)
            return;
        Record rec = Owner("i", view);
        rec.Add("kind", QString::fromLatin1(kind)).Add("row", index.row()).Add("col", index.column());
        rec.Add("item", index.data(Qt::DisplayRole).toString());
        if (qobject_cast<QTreeView*>(view) != nullptr) {
            QString path;
            for (QModelIndex p = index.sibling(index.row(), 0); p.isValid(); p = p.parent())
                path = p.data(Qt::DisplayRole).toString() + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
            rec.Add("path", path);
        }
        rec.Add("tip", index.data(Qt::ToolTipRole).toString());
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid())
            rec.Add("checked", check.toInt() == Qt::Checked ? 1 : check.toInt() == Qt::Unchecked ? 0 : 2);
        if (view->selectionModel() != nullptr && view->selectionModel()->isSelected(index))
            rec.Flag("selected", true);
        if (index == view->currentIndex())
            rec.Flag("current", true);
        rec.Flag("enabled", (index.flags() & Qt::ItemIsEnabled) != 0);
        Line(rec.Place(OnScreen(view->viewport(), r)));
    }

    void Header(QAbstractItemView* view, QHeaderView* header)
    {
        if (header == nullptr || !header->isVisible() || header->model() == nullptr)
            return;
        const QRect part = VisiblePart(header);
        const bool across = header->orientation() == Qt::Horizontal;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const int at = header->sectionViewportPosition(i);
            const int size = header->sectionSize(i);
            const QRect r = (across ? QRect(at, 0, size, header->height()) : QRect(0, at, header->width(), size)) &
                            part;
            if (r.isEmpty())
                continue;
            Record rec = Owner("i", view);
            rec.Add("kind", QString::fromLatin1(across ? "header" : "rowheader")).Add(across ? "col" : "row", i);
            rec.Add("item", header->model()->headerData(i, header->orientation(), Qt::DisplayRole).toString());
            Line(rec.Place(OnScreen(header->viewport(), r)));
        }
    }

    void Items(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (model == nullptr)
            return;
        const QRect area = VisiblePart(view->viewport());
        if (area.isEmpty())
            return;
        const QModelIndex root = view->rootIndex();
        if (auto* table = qobject_cast<QTableView*>(view)) {
            Header(view, table->horizontalHeader());
            Header(view, table->verticalHeader());
            int top = table->rowAt(area.top()), bottom = table->rowAt(area.bottom());
            int left = table->columnAt(area.left()), right = table->columnAt(area.right());
            if (top < 0)
                return;
            if (bottom < 0)
                bottom = model->rowCount(root) - 1;
            if (left < 0)
                left = 0;
            if (right < 0)
                right = model->columnCount(root) - 1;
            for (int row = top; row <= bottom; ++row)
                for (int col = left; col <= right; ++col)
                    if (!table->isRowHidden(row) && !table->isColumnHidden(col))
                        Index(view, model->index(row, col, root), "cell", area);
            return;
        }
        if (auto* tree = qobject_cast<QTreeView*>(view)) {
            Header(view, tree->header());
            const int columns = model->columnCount(root);
            for (QModelIndex at = tree->indexAt(QPoint(area.left() + 1, area.top() + 1)).siblingAtColumn(0);
                 at.isValid() && m_items <= kMaxItems; at = tree->indexBelow(at)) {
                if (tree->visualRect(at).top() > area.bottom())
                    break;
                for (int col = 0; col < columns; ++col)
                    if (!tree->isColumnHidden(col))
                        Index(view, at.siblingAtColumn(col), "node", area);
            }
            return;
        }
        auto* list = qobject_cast<QListView*>(view);
        const int column = list != nullptr ? list->modelColumn() : 0;
        const int rows = model->rowCount(root);
        for (int row = 0; row < rows && row < kMaxItems && m_items <= kMaxItems; ++row)
            Index(view, model->index(row, column, root), "item", area);
    }
};

} // namespace afxtestprobe

std::string AfxTestProbeAnswer(const std::string& request)
{
    afxtestprobe::Dump dump;
    QList<QWidget*> tops;
    if (QWidget* popup = QApplication::activePopupWidget())
        tops.append(popup);
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && !tops.contains(active))
        tops.append(active);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!tops.contains(top) && top->isVisible() && top->windowType() != Qt::Desktop)
            tops.append(top);
    for (QWidget* top : tops)
        dump.Window(top);
    const QString head = QStringLiteral("pid=%1\tprog=%2\tseq=%3\n")
                             .arg(::getpid())
                             .arg(afxtestprobe::Escaped(QCoreApplication::applicationName()),
                                  afxtestprobe::Escaped(QString::fromStdString(request)));
    return (head + dump.text).toStdString();
}

namespace {

class AfxTestProbe : public QObject
{
public:
    AfxTestProbe(const std::string& folder, QObject* parent) : QObject(parent), m_folder(folder)
    {
        m_answer = m_folder + "/" + std::to_string(::getpid()) + ".txt";
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { Poll(); });
        m_timer.start();
    }

private:
    std::string m_folder;
    std::string m_answer;
    std::string m_asked; // the request last answered
    QTimer m_timer;

    void Poll()
    {
        std::string ask;
        if (AfxReadRegularFile(m_folder + "/ask", ask, 64) != 0 || ask.empty() || ask == m_asked)
            return;
        m_asked = ask;
        while (!ask.empty() && (ask.back() == '\n' || ask.back() == '\r'))
            ask.pop_back();
        AfxReplaceFile(m_answer, AfxTestProbeAnswer(ask));
    }
};

bool g_active = false;

void AfxStartTestProbe()
{
    const char* folder = std::getenv("TENVARO_XPROBE");
    if (folder == nullptr || *folder == '\0' || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    g_active = true;
    new AfxTestProbe(folder, QCoreApplication::instance());
}

} // namespace

bool AfxTestProbeActive() { return g_active; }

void AfxSetTestProbeItems(QWidget* widget, std::function<std::vector<AfxProbeItem>()> items)
{
    if (!g_active || widget == nullptr)
        return;
    delete widget->findChild<QObject*>(QStringLiteral("AfxTestProbeItems"), Qt::FindDirectChildrenOnly);
    new afxtestprobe::ItemSource(widget, std::move(items));
}

Q_COREAPP_STARTUP_FUNCTION(AfxStartTestProbe)
