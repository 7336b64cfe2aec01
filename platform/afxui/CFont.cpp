// CFont over QFont.
#include "afxui/CFont.h"

#include <QFont>

#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CFont::CFont() = default;
CFont::~CFont() = default;

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    LOGFONT lf;
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    if (lpszFacename) {
        // The name is cut to LF_FACESIZE - 1 characters. lf starts zeroed, so the name always ends
        // with a 0.
        for (int i = 0; i < LF_FACESIZE - 1 && lpszFacename[i]; ++i)
            lf.lfFaceName[i] = lpszFacename[i];
    }
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    // A CFont holds one font. Once one is made, a second creation fails until DeleteObject.
    if (lpLogFont == nullptr || m_pFont)
        return FALSE;
    m_logFont = *lpLogFont;
    auto f = std::make_unique<QFont>();
    CString face(lpLogFont->lfFaceName);
    if (!face.IsEmpty())
        f->setFamily(ToQString(face));
    if (lpLogFont->lfHeight != 0)
        f->setPixelSize(lpLogFont->lfHeight < 0 ? -lpLogFont->lfHeight : lpLogFont->lfHeight);
    if (lpLogFont->lfWeight > 0) {
        int w = static_cast<int>(lpLogFont->lfWeight);
        // Weights are clamped to 100..900. 50 becomes 100 and 1000 becomes 900. A weight of 0
        // keeps the default weight.
        f->setWeight(static_cast<QFont::Weight>(w < 100 ? 100 : (w > 900 ? 900 : w)));
    }
    f->setItalic(lpLogFont->lfItalic != 0);
    f->setUnderline(lpLogFont->lfUnderline != 0);
    f->setStrikeOut(lpLogFont->lfStrikeOut != 0);
    m_pFont = std::move(f);
    return TRUE;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName)
{
    if (m_pFont)
        return FALSE;
    auto f = std::make_unique<QFont>();
    if (lpszFaceName && lpszFaceName[0])
        f->setFamily(ToQString(CString(lpszFaceName)));
    // The size is in tenths of a point. 120 gives a 12.0 pt QFont.
    if (nPointSize > 0)
        f->setPointSizeF(nPointSize / 10.0);
    m_logFont = LOGFONT{};
    // The stored height assumes 96 dpi. 120 gives 120*96/720 = 16, stored as -16.
    m_logFont.lfHeight = -(nPointSize * 96 / 720);
    m_logFont.lfWeight = FW_NORMAL;
    if (lpszFaceName) {
        for (int i = 0; i < LF_FACESIZE - 1 && lpszFaceName[i]; ++i)
            m_logFont.lfFaceName[i] = lpszFaceName[i];
    }
    m_pFont = std::move(f);
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* pLogFont) const
{
    // A font that was never made, or was deleted, reports 0 bytes.
    if (!m_pFont || pLogFont == nullptr)
        return 0;
    *pLogFont = m_logFont;
    return static_cast<int>(sizeof(LOGFONT));
}

BOOL CFont::DeleteObject()
{
    if (!m_pFont)
        return FALSE;
    m_pFont.reset();
    return TRUE;
}

void* CFont::GetSafeHandle() const { return m_pFont.get(); }

const QFont& CFont::GetQFont() const
{
    // Without a font, callers get a default QFont that lives as long as the program.
    static const QFont empty;
    return m_pFont ? *m_pFont : empty;
}

void CFont::SetQFont(const QFont& font)
{
    m_pFont = std::make_unique<QFont>(font);
    m_logFont = LOGFONT{};
    // A negative height marks a character height, as CreateFontIndirect reads it.
    m_logFont.lfHeight = -font.pixelSize();
    m_logFont.lfWeight = font.weight();
}
