// The font choice through the prompt service.
#include "afxui/CFontDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "win32/PromptService.h"

int AfxDisplayLogPixelsY()
{
    if (QGuiApplication::primaryScreen() != nullptr)
        return static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    return 96;
}

CFontDialog::CFontDialog(const LOGFONT* lplfInitial, DWORD dwFlags, CDC* /*pdcPrinter*/, CWnd* /*pParentWnd*/)
    : m_dwFlags(dwFlags)
{
    if (lplfInitial != nullptr)
        m_lf = *lplfInitial;
    const int dpi = AfxDisplayLogPixelsY();
    // Whole points, as the height was made from a size in points.
    m_nSize = m_lf.lfHeight != 0 ? static_cast<int>(std::lround(std::abs(m_lf.lfHeight) * 72.0 / dpi)) * 10 : 90;
}

CString CFontDialog::GetFaceName() const
{
    return CString(m_lf.lfFaceName);
}

void CFontDialog::GetCurrentFont(LOGFONT* lplf) const
{
    if (lplf != nullptr)
        *lplf = m_lf;
}

INT_PTR CFontDialog::DoModal()
{
    CPromptRequest request;
    request.kind = PromptKind::Custom;
    request.strId = u"CFontDialog";
    request.strCaption = u"Schriftart";
    // Requests look like "Mono\t120". The answer is read back in the same form.
    request.strText = GetFaceName() + u"\t" + CString::Formatted(u"%d", m_nSize);
    request.nStyle = m_dwFlags;
    const CPromptAnswer answer = CPromptService::Instance().Ask(request);
    if (answer.nResult != IDOK)
        return IDCANCEL;
    const int tab = answer.strPath.Find(u'\t');
    const CString face = tab < 0 ? answer.strPath : answer.strPath.Left(tab);
    // An answer without a tab keeps the old size. A size that does not read as a number becomes 0
    // and cancels the choice.
    const int size = tab < 0 ? m_nSize : std::atoi(answer.strPath.Mid(tab + 1).ToUtf8().c_str());
    // A rejected answer leaves m_lf and m_nSize unchanged.
    if (face.IsEmpty() || size <= 0)
        return IDCANCEL;
    m_nSize = size;
    int n = 0;
    // The face is cut to 31 characters and ended with a 0.
    for (; n < face.GetLength() && n < LF_FACESIZE - 1; ++n)
        m_lf.lfFaceName[n] = face[n];
    m_lf.lfFaceName[n] = 0;
    // 120 tenths at 96 dpi gives 12*96/72 = 16, so -16.
    m_lf.lfHeight = -static_cast<LONG>(std::lround(size / 10.0 * AfxDisplayLogPixelsY() / 72.0));
    return IDOK;
}
