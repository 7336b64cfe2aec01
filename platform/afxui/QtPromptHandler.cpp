// Message boxes and file dialogs over Qt's dialogs.
#include "afxui/QtPromptHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>
#include <QTreeView>

#include <vector>

#include "afx/COleDateTime.h"
#include "afxui/CWinThread.h"
#include "win32/PromptFileFlags.h"
#include "win32/QtString.h"

namespace {

// "Name (*.x)|*.x|All (*.*)|*.*||" -> "Name (*.x);;All (*.*)"
QString QtFilter(const CString& filter)
{
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

// Gives the keyboard back where a dialog took it from when the dialog ends (without a window manager nobody else
// does), so that the window's shortcuts work on at once.
class CKeyboardReturn
{
public:
    CKeyboardReturn() : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}
    ~CKeyboardReturn()
    {
        if (m_window != nullptr)
            m_window->activateWindow();
        if (m_focus != nullptr && m_focus->isVisible())
            m_focus->setFocus();
    }
    CKeyboardReturn(const CKeyboardReturn&) = delete;
    CKeyboardReturn& operator=(const CKeyboardReturn&) = delete;

private:
    const QPointer<QWidget> m_window;
    const QPointer<QWidget> m_focus;
};

int ShowBox(const CPromptRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ToQString(r.strCaption));
    box.setText(ToQString(r.strText));
    switch (r.nStyle & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { const char* text; int id; };
    std::vector<B> buttons;
    switch (r.nStyle & MB_TYPEMASK) {
    // The German mnemonics: J and N answer a question by themselves (a message box takes a button's letter without
    // Alt). Escape answers every question: "Abbrechen" where the box has it, else "Nein".
    case MB_OKCANCEL: buttons = {{"OK", IDOK}, {"Abbrechen", IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{"&Abbrechen", IDABORT}, {"&Wiederholen", IDRETRY}, {"&Ignorieren", IDIGNORE}}; break;
    case MB_YESNOCANCEL: buttons = {{"&Ja", IDYES}, {"&Nein", IDNO}, {"Abbrechen", IDCANCEL}}; break;
    case MB_YESNO: buttons = {{"&Ja", IDYES}, {"&Nein", IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{"&Wiederholen", IDRETRY}, {"Abbrechen", IDCANCEL}}; break;
    default: buttons = {{"OK", IDOK}}; break;
    }
    int escape = buttons.size() == 1 ? buttons[0].id : 0;
    for (const B& b : buttons)
        if (b.id == IDCANCEL || (b.id == IDNO && escape != IDCANCEL))
            escape = b.id;
    std::vector<std::pair<QAbstractButton*, int>> made;
    size_t def = (r.nStyle & MB_DEFMASK) >> 8;
    for (size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(QString::fromUtf8(buttons[i].text), QMessageBox::ActionRole);
        made.emplace_back(b, buttons[i].id);
        if (i == def)
            box.setDefaultButton(b);
        if (buttons[i].id == escape)
            box.setEscapeButton(b);
    }
    // Ctrl+C copies the box as the system's own message boxes do: caption, text and buttons between dashed lines,
    // so that a user can pass on what the program said word for word.
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, &box, [&box]() {
        const QString line = QStringLiteral("---------------------------\n");
        QString buttons;
        for (QAbstractButton* b : box.buttons())
            buttons += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
        QGuiApplication::clipboard()->setText(line + box.windowTitle() + QLatin1Char('\n') + line + box.text() +
                                              QLatin1Char('\n') + line + buttons + QLatin1Char('\n') + line);
    });
    {
        const CKeyboardReturn back;
        box.exec();
    }
    for (auto& m : made) {
        if (box.clickedButton() == m.first)
            return m.second;
    }
    return escape != 0 ? escape : IDCANCEL;
}

}  // namespace

QString CQtPromptHandler::FileDialogStart(const CPromptRequest& r)
{
    const QString folder = ToQString(r.strInitialDir);
    const QString name = ToQString(r.strFileName);
    if (name.isEmpty())
        return folder;
    // Callers that name the last folder used often hand it in both places; joined twice it is no folder at all,
    // and the dialog would open somewhere else.
    if (folder.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

namespace {

// The file dialog's list with the size and date of an entry by the program's locale: Qt's file model writes them by
// the session's ("524.00 KiB", "16 Dec 2026" where the session is not German), the type by the program's.
class CFileListInProgramLocale : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        const QDateTime changed = files->lastModified(source);
        if (!changed.isValid())
            return QString();
        return ToQString(COleDateTime(changed.date().year(), changed.date().month(), changed.date().day(),
                                      changed.time().hour(), changed.time().minute(), changed.time().second())
                             .Format());
    }
};

// Runs Qt's file dialog (as its static functions do) with the columns of its detail view as wide as their texts:
// left as Qt makes them, the size, type and date of a folder's entries stand cut ("556…KiB", "Ver…nis" for
// "Verzeichnis"). The chosen files, none when the dialog was cancelled.
QStringList RunFileDialog(QWidget* parent, const CPromptRequest& r, const QString& start, QFileDialog::FileMode mode,
                          QFileDialog::AcceptMode accept, QFileDialog::Options options)
{
    QFileDialog dialog(parent, ToQString(r.strCaption), start,
                       r.kind == PromptKind::Folder ? QString() : QtFilter(r.strFilter));
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    dialog.setOptions(options);
    dialog.setProxyModel(new CFileListInProgramLocale(&dialog));
    // Qt sizes them to their contents once, before the folder's entries have come in: each time a folder is read
    // they are sized again.
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (details != nullptr && files != nullptr)
        QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details]() {
            for (int column = 1; column < details->header()->count(); ++column)
                details->resizeColumnToContents(column);
        });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

CPromptAnswer CQtPromptHandler::Prompt(const CPromptRequest& r)
{
    if (!AfxIsUserInterfaceThread()) {
        // Dialogs live on the user-interface thread; a worker told to stop gets the answer nobody gave.
        CPromptAnswer answer = DefaultPromptAnswer(r);
        AfxCallOnUserInterfaceThread([&]() -> LRESULT {
            answer = Prompt(r);
            return 1;
        });
        return answer;
    }
    CPromptAnswer a;
    QWidget* parent = QApplication::activeWindow();
    switch (r.kind) {
    case PromptKind::MessageBox:
        a.nResult = ShowBox(r);
        return a;
    case PromptKind::FileOpen:
    case PromptKind::FileSave: {
        const CKeyboardReturn back;
        const QString start = FileDialogStart(r);
        if (r.kind == PromptKind::FileOpen && r.bMultiSelect) {
            const QStringList files = RunFileDialog(parent, r, start, QFileDialog::ExistingFiles,
                                                    QFileDialog::AcceptOpen, QFileDialog::Options());
            for (const QString& f : files)
                a.paths.push_back(FromQString(f));
            if (!a.paths.empty()) {
                a.strPath = a.paths.front();
                a.nResult = IDOK;
            }
            return a;
        }
        const QStringList chosen =
            r.kind == PromptKind::FileOpen
                ? RunFileDialog(parent, r, start, QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
                                QFileDialog::Options())
                : RunFileDialog(parent, r, start, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                                (r.nStyle & PROMPT_FILE_KEEP_EXISTING) != 0 ? QFileDialog::DontConfirmOverwrite
                                                                            : QFileDialog::Options());
        QString f = chosen.isEmpty() ? QString() : chosen.front();
        if (!f.isEmpty()) {
            if (r.kind == PromptKind::FileSave && !r.strDefExt.IsEmpty() && !f.contains(QLatin1Char('.')))
                f += QLatin1Char('.') + ToQString(r.strDefExt);
            a.strPath = FromQString(f);
            a.paths.push_back(a.strPath);
            a.nResult = IDOK;
        }
        return a;
    }
    case PromptKind::Folder: {
        const CKeyboardReturn back;
        const QStringList chosen = RunFileDialog(parent, r, ToQString(r.strInitialDir), QFileDialog::Directory,
                                                 QFileDialog::AcceptOpen, QFileDialog::ShowDirsOnly);
        const QString f = chosen.isEmpty() ? QString() : chosen.front();
        if (!f.isEmpty()) {
            a.strPath = FromQString(f);
            a.nResult = IDOK;
        }
        return a;
    }
    case PromptKind::Custom:
        if (r.strId == u"advMessageBox") {
            // A message box with the caller's own buttons (captions separated by ";"): the answer is the index
            // of the pressed button.
            QMessageBox box(parent);
            box.setWindowTitle(ToQString(r.strCaption));
            box.setText(ToQString(r.strText));
            const QStringList captions = ToQString(r.strFilter).split(QLatin1Char(';'));
            std::vector<QAbstractButton*> buttons;
            for (const QString& c : captions)
                buttons.push_back(box.addButton(c, QMessageBox::ActionRole));
            box.exec();
            a.nResult = static_cast<int>(buttons.size()) - 1;
            for (size_t i = 0; i < buttons.size(); ++i)
                if (box.clickedButton() == buttons[i])
                    a.nResult = static_cast<int>(i);
            return a;
        }
        if (r.strId == u"CFontDialog") {
            // "face<TAB>tenths of a point" in and out.
            const QString text = ToQString(r.strText);
            const int tab = text.indexOf(QLatin1Char('\t'));
            QFont initial(tab < 0 ? text : text.left(tab));
            if (tab >= 0 && text.mid(tab + 1).toInt() > 0)
                initial.setPointSizeF(text.mid(tab + 1).toInt() / 10.0);
            QFontDialog::FontDialogOptions options;
            if (r.nStyle & 0x00004000) // fixed pitch only
                options |= QFontDialog::MonospacedFonts;
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, initial, parent, ToQString(r.strCaption), options);
            if (ok) {
                a.nResult = IDOK;
                a.strPath = FromQString(chosen.family() + QLatin1Char('\t') +
                                        QString::number(qRound(chosen.pointSizeF() * 10)));
            }
            return a;
        }
        return DefaultPromptAnswer(r);
    default:
        return DefaultPromptAnswer(r);
    }
}
