// The mask print engine: lays out the pages of a mask over a data tree (calling the program back for every
// section it places), then draws single pages onto a device context or writes all of them into a text file.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "hollix/print/PrintMask.h"

class CDC;
class CDataTree;
class CDataNode;
class CTranslationModule;
class QFont;
class QImage;
class QPainter;

// One field or text of a section as the callbacks see it: its name, the text that will be printed, bold.
struct PRINTOBJ
{
    CString strName;
    CString strText;
    BYTE bBold = 0;
    int nItem = -1; // the mask item it comes from
};

// A section about to be placed. nFlag1 is set when the section opens a sheet that began because the section
// before did not fit (a page wrap); nFlag2 is 1 while the section holds an object named "PAGE_WRAP".
struct PRINTSECTION
{
    CString strName;
    int nFlag1 = 0;
    int nFlag2 = 0;
    std::vector<std::unique_ptr<PRINTOBJ>> objects;
};

// Callbacks: two integers (the page number being laid out, 0) and the section (or null for the page callback).
using PrintNotifyFn = void (*)(int, int, void*);

// What a laid-out sheet holds: texts, rules and pictures in mm from the sheet's top left corner.
struct CPrintOp
{
    enum Kind { Text, Line, Picture };
    Kind kind = Text;
    double x = 0, y = 0, w = 0, h = 0;
    int nFont = 0;
    bool bBold = false;
    PrintAlign align = PrintAlign::Left;
    bool bPageNumber = false; // the text holds $(SEITE) or $(SEITEN), put in when the sheet is output
    double dScaleX = 1.0;     // below 1: a number wider than its field, drawn this much narrower
    CString strText;          // Picture: its file, read when the layout placed it
};

struct CPrintSheet
{
    bool bLandscape = false;
    std::vector<CPrintOp> ops;
};

class CPrintEngine
{
public:
    static CPrintEngine* newInstance(CTranslationModule* pModule);
    ~CPrintEngine();
    CPrintEngine(const CPrintEngine&) = delete;
    CPrintEngine& operator=(const CPrintEngine&) = delete;

    void SetSectionNotifyPtr(PrintNotifyFn fn) { m_pfnSection = fn; }
    void SetPreSectionNotifyPtr(PrintNotifyFn fn) { m_pfnPreSection = fn; }
    void SetPageNotifyPtr(PrintNotifyFn fn) { m_pfnPage = fn; }

    void SetMaskFilePath(const CString& path) { m_strMaskPath = path; }
    const CString& GetMaskFilePath() const { return m_strMaskPath; }
    // Sections marked keep need this many lines of the mask's first font free below them.
    void SetMinLines(int n) { m_nMinLines = n < 0 ? 0 : n; }
    void SetDataPtr(CDataTree* pTree) { m_pTree = pTree; }

    // Whether the mask file holds a page of that name (false when it cannot be read).
    static BOOL ContainsPage(const CString& maskFile, const CString& pageName);

    // Lays out every page of the mask over the data (the argument is -1: all pages). Non-zero when done; else
    // GetErrorText says why and no sheet is kept. The tree is not needed any more when it returns.
    int WriteTempFile(int nPages);
    const CString& GetErrorText() const { return m_strError; }

    // The laid-out sheets as text (UTF-8, sheets divided by a form feed), written beside the file and renamed
    // into place; page numbers count from 1 + the offset. Non-zero when written.
    BOOL OutputToTextFile(const CString& path, int nPageOffset);
    // The same text, for tests and the text-file print.
    std::string GetText(int nPageOffset) const;

    void SetEngineDC(CDC* pDC);
    int GetPageCount() const { return static_cast<int>(m_sheets.size()); }
    void SetCurPage(int nPage) { m_nCurPage = nPage; }
    int GetCurPage() const { return m_nCurPage; }
    // Draws the current sheet onto the device context given with SetEngineDC, its page number counted from 1 + the
    // offset. Nothing happens without a device context or sheet.
    void RenderPage(int nFlags, int nPageOffset);
    // Draws a sheet onto a painter whose device is the sheet in its size (a printer page, a PDF page, an image).
    void RenderPage(QPainter* pPainter, int nSheet, int nPageOffset) const;

    const CPrintSheet* GetSheet(int i) const;
    // What the last layout has to tell beside its sheets: each picture file that could not be read, once, with why.
    const std::vector<CString>& GetNotes() const { return m_notes; }
    // Reads a picture for a print: a BMP, PNG or JPEG file within the reader's limits. False with why.
    static bool ReadPicture(const CString& path, QImage& image, CString& why);
    // Whether the first sheet lies on its side (the preview shows every sheet this way).
    bool IsFirstSheetLandscape() const { return !m_sheets.empty() && m_sheets.front().bLandscape; }
    const CPrintMask& GetMask() const { return m_mask; }

private:
    CPrintEngine();
    friend class CPrintLayout;
    // The picture of a file, read at its first use in a layout; null when it cannot be read (then noted once).
    const QImage* Picture(const CString& path);

    CString m_strMaskPath;
    CString m_strError;
    int m_nMinLines = 0;
    CDataTree* m_pTree = nullptr;
    CDC* m_pDC = nullptr;
    int m_nCurPage = 0;
    PrintNotifyFn m_pfnSection = nullptr;
    PrintNotifyFn m_pfnPreSection = nullptr;
    PrintNotifyFn m_pfnPage = nullptr;
    CPrintMask m_mask;
    std::vector<CPrintSheet> m_sheets;
    std::vector<CString> m_notes;
    // The pictures of the last layout by file ("" for a file that could not be read); what the sheets draw.
    std::unordered_map<CString, std::unique_ptr<QImage>> m_pictures;
    // The mask's fonts for drawing (plain and bold of each), made at the first sheet drawn after a layout.
    mutable std::vector<QFont> m_renderFonts;
};
