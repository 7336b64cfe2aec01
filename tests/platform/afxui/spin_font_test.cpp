// The up-down control asks its parent before every step and keeps to its range; the font dialog hands the chosen
// face and size back through the prompt service.
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "afxui/CFontDialog.h"
#include "afxui/CSpinButtonCtrl.h"
#include "win32/PromptService.h"

namespace spin_font_test {

// The parent records the iDelta of each UDN_DELTAPOS it gets. It answers with refuse, and a
// non-zero answer cancels the step.
class CSpinWatcher : public CWnd
{
public:
    std::vector<int> deltas;
    BOOL refuse = FALSE;
    void OnDelta(NMHDR* pNMHDR, LRESULT* pResult)
    {
        deltas.push_back(reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta);
        *pResult = refuse;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// The notification is mapped for child ID 30, the ID the spin control is created with below.
BEGIN_MESSAGE_MAP(CSpinWatcher, CWnd)
ON_NOTIFY(UDN_DELTAPOS, 30, &CSpinWatcher::OnDelta)
END_MESSAGE_MAP()

TEST(SpinButton, StepsAreAskedForAndStayInTheRange)
{
    CSpinWatcher parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"spin", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 26, 40), &parent, 30));
    // The default range runs from 100 down to 0: the up arrow asks for -1.
    AfxClickSpin(spin.m_hWnd, TRUE);
    AfxClickSpin(spin.m_hWnd, FALSE);
    EXPECT_EQ(parent.deltas, (std::vector<int>{-1, 1}));
    // From position 3 in the range 2 to 4, the first up click reaches 4 and the second one must
    // stay there.
    spin.SetRange32(2, 4);
    spin.SetPos32(3);
    AfxClickSpin(spin.m_hWnd, TRUE);
    AfxClickSpin(spin.m_hWnd, TRUE);
    EXPECT_EQ(spin.GetPos32(), 4) << "stops at the top of the range";
    parent.refuse = TRUE;
    AfxClickSpin(spin.m_hWnd, FALSE);
    EXPECT_EQ(spin.GetPos32(), 4) << "a parent that answers non-zero keeps the position";
    spin.EnableWindow(FALSE);
    // The count before the disabled click, so any notification sent while disabled would show up.
    const size_t asked = parent.deltas.size();
    AfxClickSpin(spin.m_hWnd, TRUE);
    EXPECT_EQ(parent.deltas.size(), asked) << "a disabled control does nothing";
    parent.DestroyWindow();
}

TEST(FontDialog, ChosenFaceAndSizeComeBackAndCancelKeepsThem)
{
    LOGFONT lf;
    const CString face = u"Courier New";
    for (int i = 0; i < face.GetLength(); ++i)
        lf.lfFaceName[i] = face[i];
    // A negative lfHeight is the character height in pixels for 10 points: at 96 dots per inch it
    // is -(10 * 96 / 72) = -13, which the dialog reports as 100 tenths of a point.
    lf.lfHeight = -(10 * AfxDisplayLogPixelsY() / 72);
    CPromptScript script;
    CPromptAnswer chosen;
    chosen.nResult = IDOK;
    // The answer is the face, a tab, then the size in tenths of a point: "120" is 12 points.
    chosen.strPath = u"DejaVu Sans Mono\t120";
    script.AnswerWith(PromptKind::Custom, chosen, u"CFontDialog");
    // The second scripted answer is left at its defaults, which DoModal takes as IDCANCEL.
    script.AnswerWith(PromptKind::Custom, CPromptAnswer{}, u"CFontDialog");

    CFontDialog dlg(&lf, CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_EFFECTS);
    EXPECT_EQ(dlg.GetSize(), 100);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The prompt is shown the current face and size in the same face-tab-tenths form.
    EXPECT_EQ(script.Shown()[0].strText, CString(u"Courier New\t100"));
    EXPECT_EQ(dlg.GetFaceName(), CString(u"DejaVu Sans Mono"));
    EXPECT_EQ(dlg.GetSize(), 120);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetFaceName(), CString(u"DejaVu Sans Mono"));
    EXPECT_TRUE(script.Unexpected().empty());
}

} // namespace spin_font_test
