// Printing and page preview of views: the job's steps, the printer or PDF file, and the preview in the main
// window's client area.
#include "afxui/CPrintInfo.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "afx/AfxFileSafe.h"
#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "win32/PromptService.h"

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialogRange>()) {}

// Defined here, where QPrinter is a complete type: the header only declares QPrinter, and the
// unique_ptr member needs the full type to delete the printer.
CPrintInfo::~CPrintInfo() = default;

namespace {

// Builds the QString from the CString's UTF-16 units with an explicit count, so no terminator is
// needed.
QString ToQ(const CString& s)
{
    return QString::fromUtf16(s.str().data(), static_cast<qsizetype>(s.str().size()));
}

// Every job starts on a high-resolution A4 sheet with no margins. The page rectangle taken in
// RunPrintJob and the origin the view draws from are therefore the whole sheet, from the paper's
// corner.
std::unique_ptr<QPrinter> NewPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return printer;
}

// Prints the pages of the range onto the job's printer. FALSE when the printer could not be opened.
BOOL RunPrintJob(CView* pView, CPrintInfo* pInfo)
{
    QPrinter* printer = pInfo->m_pPrinter.get();
    CDC dc;
    dc.AttachPrinting(nullptr);
    // OnBeginPrinting runs before the orientation is set, because that is where the view chooses
    // m_bLandscape. While it runs, the DC has no painter attached.
    pView->OnBeginPrinting(&dc, pInfo);
    printer->setPageOrientation(pInfo->m_bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The dialog's from/to range is cut to the view's min/max. For example, from 1 and to 0xFFFF
    // with min 1 and max 3 prints pages 1 to 3. From 5 and to 7 with max 3 gives first 5 and last
    // 3, which is nothing.
    const UINT first = std::max(pInfo->GetFromPage(), pInfo->GetMinPage());
    const UINT last = std::min(pInfo->GetToPage(), pInfo->GetMaxPage());
    // A PDF file is written beside the one it replaces and renamed into place when every page is there. It gets
    // the mode of the file it replaces, a new one that of any new file (the temporary is made private); the
    // temporary stays open, and so marked as in use, until it has taken the target's place.
    std::string temp;
    int tempFd = -1;
    const std::string target = pInfo->m_strPdfPath.ToUtf8();
    if (!target.empty()) {
        tempFd = AfxMakeTempBeside(target, temp);
        // Every way out after OnBeginPrinting passes through OnEndPrinting, so the view's begin
        // and end calls stay paired.
        if (tempFd < 0) {
            pView->OnEndPrinting(&dc, pInfo);
            return FALSE;
        }
        AfxTakeModeOf(tempFd, target);
        // The printer writes to the temporary name. The target is only replaced by the rename
        // below.
        printer->setOutputFileName(QString::fromStdString(temp));
    }
    QPainter painter;
    if (first > last || !painter.begin(printer)) {
        pView->OnEndPrinting(&dc, pInfo);
        if (!temp.empty())
            AfxAbandonTemp(tempFd, temp);
        // An empty range is not a failure: nothing is printed and TRUE comes back. Only a painter
        // that cannot begin yields FALSE. Either way the temporary file is abandoned.
        return first > last;
    }
    dc.AttachPrinting(&painter);
    // The draw rectangle is in device pixels at the printer's resolution. Because the page is
    // full, it covers the whole sheet.
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    pInfo->m_rectDraw = CRect(0, 0, page.width(), page.height());
    // The view can stop the job between pages by clearing m_bContinuePrinting, for instance in
    // OnPrepareDC.
    for (UINT n = first; n <= last && pInfo->m_bContinuePrinting; ++n) {
        // begin() has already opened the first page, so a new page is started only between pages.
        if (n > first)
            printer->newPage();
        // The page number is set before OnPrepareDC and OnPrint, so both know which page they
        // handle.
        pInfo->m_nCurPage = n;
        pView->OnPrepareDC(&dc, pInfo);
        pView->OnPrint(&dc, pInfo);
    }
    // The result of end() is kept because a PDF is complete only once the painter has ended. A
    // failed end must not replace the target.
    const bool ended = painter.end();
    // The painter is detached before OnEndPrinting because it is no longer active.
    dc.AttachPrinting(nullptr);
    pView->OnEndPrinting(&dc, pInfo);
    if (!temp.empty()) {
        if (!ended || !AfxSync(tempFd) || !AfxRename(temp, target)) {
            AfxAbandonTemp(tempFd, temp);
            return FALSE;
        }
        ::close(tempFd);
        AfxSyncFolderOf(target);
    }
    return TRUE;
}

// The single preview on screen. It is set at the end of a successful Start and cleared by Close
// and by the destructor.
CPreviewView* g_pActivePreview = nullptr;

// The printer or PDF file chosen in a preview for its view's print (CPreviewView::Print): the view's OnFilePrint
// takes it instead of asking again.
CView* g_pPreparedView = nullptr;
// Belongs with g_pPreparedView. OnFilePrint takes it only when that pointer is the view being
// printed.
std::unique_ptr<CPrintInfo> g_pPreparedPrint;

// Keeps the preview as large as the client area it stands in.
class CPreviewResizer : public QObject
{
public:
    // Parented to the client area, so the resizer is part of the client's object tree. The host is
    // held by QPointer, so the pointer turns null once the host is deleted.
    CPreviewResizer(QWidget* client, QWidget* host) : QObject(client), m_host(host) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the client area, so watched is the client. Returning false
        // lets the client handle its own resize as well.
        if (event->type() == QEvent::Resize && m_host)
            m_host->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_host;
};

// A click into the page zooms in, one step a click; the click at the largest step shows the whole page again.
class CPreviewClicks : public QObject
{
public:
    // Parented to the preview's host widget, so the filter goes away together with the host.
    CPreviewClicks(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_fn();
            // A left press is consumed, so the viewport never receives it. Other buttons pass
            // through.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Each zoom step beyond the page's width enlarges by this factor.
constexpr double kPreviewZoomStep = 1.5;

} // namespace

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // A view that overrides this can set the page range with SetMinPage and SetMaxPage before
    // calling DoPreparePrinting. That range bounds both the dialog's choice and the pages printed
    // or previewed.
    return DoPreparePrinting(pInfo);
}

void CView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    (void)pDC;
    (void)pInfo;
}

void CView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    (void)pDC;
    (void)pInfo;
}

void CView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    (void)pInfo;
    // By default every page shows the same screen drawing, unless OnPrepareDC moves the DC for
    // each page.
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    (void)pDC;
    (void)pInfo;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView)
{
    (void)point;
    (void)pView;
    // Close calls this, which pairs the OnBeginPrinting made in Start with an OnEndPrinting.
    OnEndPrinting(pDC, pInfo);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    // A fresh printer is made on each call. A preview needs only this printer, so it returns
    // before any dialog.
    pInfo->m_pPrinter = NewPrinter();
    if (pInfo->m_bPreview)
        return TRUE;
    // A machine without a printer prints into a PDF file.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        CString path = CPromptService::Instance().FileDialog(false, u"Drucken in eine PDF-Datei", u"Ausdruck.pdf",
                                                              u"PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*||",
                                                              u"pdf");
        if (path.IsEmpty())
            return FALSE;
        // The extension is compared without regard to case. "Bericht" becomes "Bericht.pdf", while
        // "Liste.PDF" stays as it is.
        if (path.Right(4).CompareNoCase(u".pdf") != 0)
            path += u".pdf";
        pInfo->m_strPdfPath = path;
        pInfo->m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
        pInfo->m_pPrinter->setOutputFileName(ToQ(path));
        return TRUE;
    }
    // The dialog is parented to the top-level window of the view's widget when the view has a
    // window.
    QPrintDialog dialog(pInfo->m_pPrinter.get(), m_hWnd ? AfxWidgetFromHwnd(m_hWnd)->window() : nullptr);
    // The maximum is capped at 9999 for the dialog, so the default maximum of 0xFFFF shows as
    // 9999.
    dialog.setMinMax(static_cast<int>(pInfo->GetMinPage()), static_cast<int>(std::min<UINT>(pInfo->GetMaxPage(), 9999)));
    if (dialog.exec() != QDialog::Accepted)
        return FALSE;
    // Only an explicit page range replaces from/to. Otherwise they stay at 1 and 0xFFFF, and
    // RunPrintJob prints min to max.
    if (pInfo->m_pPrinter->printRange() == QPrinter::PageRange) {
        // Printer page numbers below 1 are raised to 1.
        pInfo->m_pPD->nFromPage = static_cast<UINT>(std::max(1, pInfo->m_pPrinter->fromPage()));
        pInfo->m_pPD->nToPage = static_cast<UINT>(std::max(1, pInfo->m_pPrinter->toPage()));
    }
    return TRUE;
}

void CView::OnFilePrint()
{
    std::unique_ptr<CPrintInfo> prepared;
    if (g_pPreparedView == this)
        prepared = std::move(g_pPreparedPrint);
    g_pPreparedView = nullptr;
    g_pPreparedPrint.reset();
    CPrintInfo own;
    CPrintInfo& info = prepared ? *prepared : own;
    // Without a prepared choice, this view's own OnPreparePrinting asks for the printer.
    // Cancelling ends the command silently.
    if (!prepared && !OnPreparePrinting(&info))
        return;
    if (!RunPrintJob(this, &info)) {
        CString text = u"Der Drucker kann nicht geöffnet werden.";
        // The message names the PDF file when the job went to one; otherwise it speaks of the
        // printer.
        if (!info.m_strPdfPath.IsEmpty())
            text = CString::Formatted(u"Die Datei %s kann nicht geschrieben werden.", info.m_strPdfPath);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
}

BOOL CView::DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                           CPrintPreviewState* pState)
{
    (void)nIDResource;
    (void)pPreviewViewClass;
    // Only one preview is shown at a time, so an open one is closed first.
    if (CPreviewView* active = CPreviewView::GetActive())
        active->Close();
    auto* preview = new CPreviewView();
    // Start has already taken ownership of pState, so deleting the failed preview also frees the
    // state.
    if (!preview->Start(pPrintView ? pPrintView : this, pState)) {
        delete preview;
        return FALSE;
    }
    return TRUE;
}

IMPLEMENT_DYNAMIC(CPreviewView, CObject)

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView()
{
    // The pointers are already null after Close, so these deletes only matter for a preview that
    // never got that far.
    if (g_pActivePreview == this)
        g_pActivePreview = nullptr;
    delete m_pResizer;
    delete m_pHost;
}

CPreviewView* CPreviewView::GetActive()
{
    return g_pActivePreview;
}

BOOL CPreviewView::Start(CView* pPrintView, CPrintPreviewState* pState)
{
    // Ownership of the state is taken first, so every early return still frees it together with
    // the preview.
    m_pState.reset(pState);
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    m_pClient = frame ? frame->GetClientWidget() : nullptr;
    if (!m_pClient || !pPrintView)
        return FALSE;
    m_pPrintView = pPrintView;
    m_pInfo = std::make_unique<CPrintInfo>();
    // With m_bPreview set, DoPreparePrinting only makes the printer and shows no dialog.
    m_pInfo->m_bPreview = TRUE;
    if (!pPrintView->OnPreparePrinting(m_pInfo.get()))
        return FALSE;
    CDC dc;
    dc.AttachPrinting(nullptr);
    pPrintView->OnBeginPrinting(&dc, m_pInfo.get());
    QPrinter* printer = m_pInfo->m_pPrinter.get();
    printer->setPageOrientation(m_pInfo->m_bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    // The host is a child of the client area and is laid over it. It covers the view until Close
    // hides it.
    m_pHost = new QWidget(m_pClient);
    m_pHost->setObjectName(QStringLiteral("PrintPreview"));
    m_pHost->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_pHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(m_pHost);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    auto* print = new QPushButton(QStringLiteral("&Drucken..."), bar);
    m_pNextButton = new QPushButton(QStringLiteral("&Nächste Seite"), bar);
    m_pPrevButton = new QPushButton(QStringLiteral("&Vorherige Seite"), bar);
    m_pTwoButton = new QPushButton(QStringLiteral("&Zwei Seiten"), bar);
    m_pZoomInButton = new QPushButton(QStringLiteral("Ver&größern"), bar);
    m_pZoomOutButton = new QPushButton(QStringLiteral("Ver&kleinern"), bar);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), bar);
    m_pPageLabel = new QLabel(bar);
    for (QPushButton* b : {print, m_pNextButton, m_pPrevButton, m_pTwoButton, m_pZoomInButton, m_pZoomOutButton, close}) {
        // The buttons take focus only by Tab. A click leaves the focus on the pages.
        b->setFocusPolicy(Qt::TabFocus);
        barLayout->addWidget(b);
    }
    barLayout->addSpacing(12);
    barLayout->addWidget(m_pPageLabel);
    barLayout->addStretch(1);
    layout->addWidget(bar);
    m_pPreview = new QPrintPreviewWidget(printer, m_pHost);
    m_pPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_pPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    layout->addWidget(m_pPreview, 1);
    // The preview widget asks for pages through paintRequested whenever it redraws. Using the
    // widget as context ends these connections when the widget is deleted.
    QObject::connect(m_pPreview, &QPrintPreviewWidget::paintRequested, m_pPreview,
                     [this](QPrinter* p) { PaintPages(p); });
    QObject::connect(m_pPreview, &QPrintPreviewWidget::previewChanged, m_pPreview, [this] { UpdatePageLabel(); });
    QObject::connect(print, &QPushButton::clicked, m_pHost, [this] { Print(); });
    QObject::connect(close, &QPushButton::clicked, m_pHost, [this] { Close(); });
    QObject::connect(m_pPrevButton, &QPushButton::clicked, m_pHost, [this] { TurnPages(-1); });
    QObject::connect(m_pNextButton, &QPushButton::clicked, m_pHost, [this] { TurnPages(1); });
    QObject::connect(m_pTwoButton, &QPushButton::clicked, m_pHost, [this] { SetTwoPages(!IsTwoPages()); });
    QObject::connect(m_pZoomInButton, &QPushButton::clicked, m_pHost, [this] { ZoomIn(); });
    QObject::connect(m_pZoomOutButton, &QPushButton::clicked, m_pHost, [this] { ZoomOut(); });
    const auto key = [this](QKeySequence seq, auto fn) {
        auto* shortcut = new QShortcut(seq, m_pHost);
        // The shortcuts are children of the host and fire anywhere in its window while the host
        // lives.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, m_pHost, fn);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { TurnPages(1); });
    key(QKeySequence(Qt::Key_PageUp), [this] { TurnPages(-1); });
    key(QKeySequence(Qt::Key_Home), [this] { SetCurrentPage(1); });
    key(QKeySequence(Qt::Key_End), [this] { SetCurrentPage(GetPageCount()); });
    key(QKeySequence(Qt::Key_Plus), [this] { ZoomIn(); });
    key(QKeySequence(Qt::Key_Minus), [this] { ZoomOut(); });
    key(QKeySequence(Qt::Key_Escape), [this] { Close(); });
    // The click filter goes on the viewport of the graphics view found among the preview's
    // children. If none is found, clicks do not zoom.
    if (auto* view = m_pPreview->findChild<QGraphicsView*>())
        view->viewport()->installEventFilter(new CPreviewClicks(m_pHost, [this] { ZoomByClick(); }));

    m_pResizer = new CPreviewResizer(m_pClient, m_pHost);
    m_pClient->installEventFilter(m_pResizer);
    // The host gets its first geometry here, because the resizer only reacts to later resizes.
    m_pHost->setGeometry(m_pClient->rect());
    m_pHost->show();
    m_pHost->raise();
    // The pages are rendered now, so the page count is known for the label below.
    m_pPreview->updatePreview();
    m_pPreview->setFocus();
    // The preview becomes the active one only once it is fully set up.
    g_pActivePreview = this;
    UpdatePageLabel();
    return TRUE;
}

void CPreviewView::PaintPages(QPrinter* pPrinter)
{
    // A preview always shows the whole min to max range. The from/to range is chosen only when
    // printing.
    const UINT first = m_pInfo->GetMinPage();
    const UINT last = m_pInfo->GetMaxPage();
    QPainter painter;
    if (first > last || !painter.begin(pPrinter))
        return;
    CDC dc;
    dc.AttachPrinting(&painter);
    for (UINT n = first; n <= last; ++n) {
        if (n > first)
            pPrinter->newPage();
        m_pInfo->m_nCurPage = n;
        m_pPrintView->OnPrepareDC(&dc, m_pInfo.get());
        m_pPrintView->OnPrint(&dc, m_pInfo.get());
    }
    painter.end();
}

int CPreviewView::GetPageCount() const
{
    return m_pPreview ? m_pPreview->pageCount() : 0;
}

int CPreviewView::GetCurrentPage() const
{
    return m_pPreview ? m_pPreview->currentPage() : 0;
}

void CPreviewView::SetCurrentPage(int nPage)
{
    if (!m_pPreview)
        return;
    // The page is kept inside 1 to the page count. With five pages, 7 becomes 5; with no pages, 1
    // is used.
    m_pPreview->setCurrentPage(std::clamp(nPage, 1, std::max(1, GetPageCount())));
    UpdatePageLabel();
}

void CPreviewView::TurnPages(int nDirection)
{
    // Two pages side by side turn two at a time.
    SetCurrentPage(GetCurrentPage() + nDirection * (IsTwoPages() ? 2 : 1));
}

bool CPreviewView::IsTwoPages() const
{
    return m_pPreview && m_pPreview->viewMode() == QPrintPreviewWidget::FacingPagesView;
}

void CPreviewView::SetTwoPages(bool bTwo)
{
    if (!m_pPreview)
        return;
    const int page = GetCurrentPage();
    m_pPreview->setViewMode(bTwo ? QPrintPreviewWidget::FacingPagesView : QPrintPreviewWidget::SinglePageView);
    // Two pages are seen whole; one page comes back at the step of zoom it had.
    ApplyZoom(bTwo ? 0 : m_nZoom);
    // The page seen before the mode change is kept. Two-page mode drops the zoom to step 0, and
    // one-page mode returns to the stored step.
    m_pPreview->setCurrentPage(std::clamp(page, 1, std::max(1, GetPageCount())));
    UpdatePageLabel();
}

void CPreviewView::ZoomIn()
{
    if (m_pPreview && m_nZoom < kMaxZoom)
        ApplyZoom(m_nZoom + 1);
}

void CPreviewView::ZoomOut()
{
    if (m_pPreview && m_nZoom > 0)
        ApplyZoom(m_nZoom - 1);
}

void CPreviewView::ZoomByClick()
{
    if (m_pPreview)
        ApplyZoom(m_nZoom < kMaxZoom ? m_nZoom + 1 : 0);
}

double CPreviewView::GetZoomFactor() const
{
    return m_pPreview ? m_pPreview->zoomFactor() : 0.0;
}

// Step 0 is the whole page, step 1 the page's width, every further step kPreviewZoomStep times larger. Zooming in
// shows one page.
void CPreviewView::ApplyZoom(int nStep)
{
    // The current page is remembered because changing the view mode or zoom can move it.
    const int page = GetCurrentPage();
    m_nZoom = std::clamp(nStep, 0, static_cast<int>(kMaxZoom));
    if (m_nZoom > 0 && IsTwoPages())
        m_pPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    if (m_nZoom == 0) {
        m_pPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    } else {
        m_pPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
        if (m_nZoom > 1) {
            // The factor that fits the page's width is read first and then scaled. For example, a
            // width factor of 0.8 at step 3 gives 0.8 × 1.5² = 1.8.
            const double width = m_pPreview->zoomFactor();
            m_pPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
            m_pPreview->setZoomFactor(width * std::pow(kPreviewZoomStep, m_nZoom - 1));
        }
    }
    m_pPreview->setCurrentPage(std::clamp(page, 1, std::max(1, GetPageCount())));
    UpdatePageLabel();
}

void CPreviewView::UpdatePageLabel()
{
    // The label reads, for example, "Seite 2 von 5". Each widget is checked because Close nulls
    // these pointers.
    if (m_pPageLabel)
        m_pPageLabel->setText(QStringLiteral("Seite %1 von %2").arg(GetCurrentPage()).arg(GetPageCount()));
    const int page = GetCurrentPage();
    if (m_pPrevButton)
        m_pPrevButton->setEnabled(page > 1);
    if (m_pNextButton)
        m_pNextButton->setEnabled(page < GetPageCount());
    if (m_pTwoButton)
        m_pTwoButton->setText(IsTwoPages() ? QStringLiteral("&Eine Seite") : QStringLiteral("&Zwei Seiten"));
    if (m_pZoomInButton)
        m_pZoomInButton->setEnabled(m_nZoom < kMaxZoom);
    if (m_pZoomOutButton)
        m_pZoomOutButton->setEnabled(m_nZoom > 0);
}

void CPreviewView::Print()
{
    // The printer's dialog (or the PDF file's) comes first, over the preview: cancelled, only that dialog goes and
    // the preview stays as it was; chosen, the preview ends and the pages go there.
    if (m_bClosing || m_pPrintView == nullptr)
        return;
    // A new job rather than m_pInfo. With m_bPreview left FALSE, the view's OnPreparePrinting
    // shows the printer dialog or the PDF file dialog.
    auto info = std::make_unique<CPrintInfo>();
    if (!m_pPrintView->OnPreparePrinting(info.get()))
        return;
    g_pPreparedView = m_pPrintView;
    // The choice is handed over through the globals because OnFilePrint runs later, as a command.
    g_pPreparedPrint = std::move(info);
    Close(true);
}

void CPreviewView::Close(bool bThenPrint)
{
    // A second request, for example Escape while closing, is ignored.
    if (m_bClosing)
        return;
    m_bClosing = true;
    if (g_pActivePreview == this)
        g_pActivePreview = nullptr;
    // Hidden at once, even though the host itself is deleted later.
    if (m_pHost)
        m_pHost->hide();
    CView* view = m_pPrintView;
    CDC dc;
    dc.AttachPrinting(nullptr);
    view->OnEndPrintPreview(&dc, m_pInfo.get(), POINT{0, 0}, this);
    // The host widget holds the button whose click may be running now: it goes when the event loop is back.
    if (m_pResizer) {
        // The filter is removed from the client before it is deleted, so the client never calls it
        // again.
        m_pClient->removeEventFilter(m_pResizer);
        delete m_pResizer;
        m_pResizer = nullptr;
    }
    if (m_pHost) {
        m_pHost->deleteLater();
        m_pHost = nullptr;
    }
    // These widgets go with the host, so the pointers are nulled. The page and zoom methods check
    // them before use.
    m_pPreview = nullptr;
    m_pPageLabel = nullptr;
    m_pPrevButton = m_pNextButton = m_pTwoButton = m_pZoomInButton = m_pZoomOutButton = nullptr;
    if (bThenPrint)
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    // A choice the view's print command did not take is not kept for a later one.
    if (g_pPreparedView == view) {
        g_pPreparedView = nullptr;
        g_pPreparedPrint.reset();
    }
    // This is the last step, and nothing of the object is used after it. With the host pointer
    // already null, the destructor only frees the state and the print information.
    delete this;
}
