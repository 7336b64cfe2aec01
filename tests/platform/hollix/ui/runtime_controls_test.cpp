// The runtime's windows: message box with own buttons, modeless pane, folder dialog and the enabling of several
// controls.
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/DialogTemplate.h"
#include "hollix/ui/RuntimeControls.h"
#include "win32/PromptService.h"

TEST(RuntimeControls, MessageBoxWithOwnButtonsAnswersTheIndex)
{
    // Each AnswerWith queues one answer for a custom prompt named advMessageBox, and the two
    // advMessageBox calls below are expected to take the two answers in turn.
    CPromptScript script;
    CPromptAnswer second;
    second.nResult = 1;
    script.AnswerWith(PromptKind::Custom, second, u"advMessageBox");
    CPromptAnswer closed; // closed without a button: IDCANCEL (2) names no button of two
    closed.nResult = IDCANCEL;
    script.AnswerWith(PromptKind::Custom, closed, u"advMessageBox");
    // The answer's index comes back as is: 1 picks the second of the semicolon-separated buttons,
    // counted from 0.
    EXPECT_EQ(advMessageBox(nullptr, u"Währung umstellen?", u"Währung", u"Umbenennen;Umrechnen;Abbrechen"), 1);
    // With two buttons, an answer that names no button is expected to come back as 1, the last of
    // the two.
    EXPECT_EQ(advMessageBox(nullptr, u"Weiter?", u"Frage", u"Ja;Nein"), 1);
    ASSERT_EQ(script.Shown().size(), 2u);
    // strFilter of each shown prompt carries the button list exactly as it was passed in.
    EXPECT_EQ(script.Shown()[0].strFilter, CString(u"Umbenennen;Umrechnen;Abbrechen"));
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST(RuntimeControls, EmbeddedPaneControlsAndFolder)
{
    constexpr UINT kTpl = 0x7F10;
    CDialogTemplate tpl(u"Bild", 200, 120);
    // WS_CHILD makes the pane a child window, which the parent check below relies on to find it
    // embedded in its owner.
    tpl.m_dwStyle = WS_CHILD;
    // The two buttons, 1057 and 1058, are the controls disabled below; the static 1029 is left
    // alone.
    tpl.Static(CString(), 1029, 4, 4, 80, 60).Button(u"Hinzufügen", 1057, 4, 80, 50, 14).Button(u"Löschen", 1058, 60, 80, 50, 14);
    // The template is registered under kTpl so that CModelessDialog can be built from that ID
    // alone.
    AfxRegisterDialogTemplate(kTpl, tpl);

    CDialog owner;
    CDialogTemplate ownerTpl(u"Besitzer", 240, 160);
    // The owner must exist before the pane is created, because the pane becomes its child widget.
    ASSERT_TRUE(owner.CreateIndirect(ownerTpl, nullptr));
    CModelessDialog pane(kTpl, &owner);
    ASSERT_TRUE(pane.Create(&owner));
    EXPECT_EQ(testgui::Widget(&pane)->parentWidget(), testgui::Widget(&owner)) << "embedded in its owner";

    // A real folder is used, so the dialog's answer can be compared with a path that exists.
    const std::string dir = testsupport::MakeTempDir("pane");

    // 4711 is no control of this template, so the call must go past an ID it cannot find and still
    // disable the two buttons.
    EnableWindows(&pane, {1057, 1058, 4711}, FALSE);
    EXPECT_FALSE(pane.GetDlgItem(1057)->IsWindowEnabled());
    EXPECT_FALSE(pane.GetDlgItem(1058)->IsWindowEnabled());

    // Paths are answered in queue order: the first folder dialog gets dir, and the second gets an
    // empty path, which it is expected to treat as a cancel.
    CPromptScript script;
    script.AnswerPath(CString::FromUtf8(dir));
    script.AnswerPath(CString());
    CFolderDialog chosen(u"Projektverzeichnis", u"/tmp");
    EXPECT_EQ(chosen.DoModal(), IDOK);
    EXPECT_EQ(chosen.GetFolderPath(), CString::FromUtf8(dir));
    CFolderDialog cancelled(u"Projektverzeichnis", u"/tmp");
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // A cancelled dialog keeps its start folder as its path.
    EXPECT_EQ(cancelled.GetFolderPath(), CString(u"/tmp"));
    testgui::Shot(&pane, "hollix_modeless_pane");
    pane.DestroyWindow();
    owner.DestroyWindow();
}

// The progress window: its text over a bar of the given range, in front while it lives, gone with its object.
TEST(RuntimeControls, AProgressWindowShowsItsTextAndBarUntilItEnds)
{
    CDialog owner;
    CDialogTemplate ownerTpl(u"Besitzer", 240, 160);
    ASSERT_TRUE(owner.CreateIndirect(ownerTpl, nullptr));
    // Collects the bars of visible top-level windows, counting a bar only where its own window is
    // that top-level window, so a hidden window or a bar in a nested window adds nothing.
    auto shownBars = []() {
        std::vector<QProgressBar*> bars;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QProgressBar* bar : top->findChildren<QProgressBar*>())
                    if (bar->window() == top)
                        bars.push_back(bar);
        return bars;
    };
    {
        // The third argument gives the bar its range, with 100 as its maximum.
        CWaitMessage progress(u"Daten werden geladen...", &owner, 100);
        const std::vector<QProgressBar*> bars = shownBars();
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->maximum(), 100);
        // The label is searched in the bar's own window, so text and bar are checked as parts of
        // one window.
        QLabel* label = bars[0]->window()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Daten werden geladen..."));
        progress.SetPos(40);
        EXPECT_EQ(bars[0]->value(), 40);
        // 250 lies beyond the range of 100, so the position is expected to be clamped to 100.
        progress.SetPos(250);
        EXPECT_EQ(progress.GetPos(), 100) << "the bar stays within its range";
    }
    // Leaving the block destroys the object, and its window must go with it.
    EXPECT_TRUE(shownBars().empty());
    // Without a range argument there is no bar, and SetPos leaves the position at 0.
    CWaitMessage plain(u"Bitte warten...", &owner);
    plain.SetPos(5);
    EXPECT_EQ(plain.GetPos(), 0);
    EXPECT_TRUE(shownBars().empty()) << "a wait message without a range has no bar";
    owner.DestroyWindow();
}
