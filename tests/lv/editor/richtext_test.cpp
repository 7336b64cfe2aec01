// The long-text field and its bars: stored values shown and given back (RTF only when formatted, null kept),
// the format bar acting on the selection, the size box's rules, the colour menu, the ruler bar dragging an
// indent and its tab marks, the column ruler above an editor following the caret.
#include <functional>

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CDC.h"
#include "framework/GpContext.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVRtfEdit.h"
#include "lv/editor/RulerBar.h"
#include "lv/editor/WordPadView.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

namespace {

// A frame with the two bars and one long-text editor in it, as the main window holds them.
struct EditorHost
{
    CFrameWnd* pFrame = nullptr;
    CLVEditor* pEditor = nullptr;
    EditorHost()
    {
        pFrame = new CFrameWnd;
        pFrame->Create(nullptr, u"Langtext", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 520));
        CFormatBar::GetBar(pFrame);
        CRulerBar::GetBar(pFrame);
        pEditor = new CLVEditor;
        CCreateContext ctx;
        pEditor->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 880, 380), pFrame, AFX_IDW_PANE_FIRST,
                        &ctx);
        CStringArray names;
        names.Add(u"P");
        pEditor->Bind(u"ST_PreText", names, 1);
        pFrame->SetActiveView(pEditor);
        pFrame->RecalcLayout();
        testgui::Activate(pFrame);
        testgui::Focus(View());
        testgui::Pump();
    }
    ~EditorHost()
    {
        pFrame->DestroyWindow();
        testgui::Pump();
    }
    CLVRtfEdit* Field() const { return pEditor->GetRtfEdit(); }
    CWordPadView* View() const { return Field()->GetView(); }
    QTextEdit* Edit() const { return View()->GetTextEdit(); }
    void Select(int from, int to)
    {
        View()->SendMessage(EM_SETSEL, static_cast<WPARAM>(from), to);
    }
};

std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

std::u16string RunsWhere(const CString& rtf, bool (*pred)(const CRtfCharFormat&))
{
    std::u16string out;
    for (const auto& p : RtfRead(Utf8(rtf)).Paragraphs)
        for (const auto& r : p.Runs)
            if (pred(r.Format))
                out += r.Text;
    return out;
}

TEST(RichTextField, StoredValuesAreShownAndGivenBack)
{
    EditorHost host;
    CLVRtfEdit* f = host.Field();

    // Plain text stays plain, in the formatted-text face, and an unchanged field gives it back as it was.
    f->SetData(COleVariant(CString(u"Vortext für Heizung\r\nzweite Zeile")));
    EXPECT_EQ(host.View()->GetText(TRUE), CString(u"Vortext für Heizung\r\nzweite Zeile"));
    EXPECT_EQ(host.Edit()->currentCharFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));

    // RTF is shown formatted and comes back as RTF with the same formats.
    const CString rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Gr\\'fc\\'dfe \\b fett\\b0  Ende}";
    f->SetData(COleVariant(rtf));
    EXPECT_EQ(host.Edit()->toPlainText(), QStringLiteral("Grüße fett Ende"));
    const CString back = host.View()->GetText(TRUE);
    EXPECT_TRUE(IsRtfText(back));
    EXPECT_EQ(RunsWhere(back, [](const CRtfCharFormat& c) { return c.Bold; }), u"fett");

    // An empty editor gives back the stored null, so an untouched empty field stays null.
    f->SetData(COleVariant());
    COleVariant null;
    null.vt = VT_NULL;
    f->SetData(null);
    EXPECT_EQ(f->GetData().vt, VT_NULL);
    f->SetData(COleVariant(CString(u"etwas")));
    host.Edit()->clear();
    EXPECT_EQ(f->GetData().vt, VT_BSTR) << "a text that was there and is deleted is stored empty";
}

TEST(RichTextField, TheSameValueShownAgainShowsItAsStoredWhateverWasDoneSince)
{
    // A form shows the same long texts again and again; whatever was done to the field in between (typed,
    // formatted, the caret's typing format or place changed, the field's default format switched), showing
    // the stored value again gives the view exactly as the first showing did.
    EditorHost host;
    CLVRtfEdit* f = host.Field();
    struct Shown
    {
        QString html;
        int position = -1;
        int anchor = -1;
        bool bold = false;
        QString family;
        bool operator==(const Shown&) const = default;
    };
    auto print = [](const Shown& s) {
        return s.html.toStdString() + " caret " + std::to_string(s.anchor) + "-" + std::to_string(s.position) +
               (s.bold ? " bold " : " ") + s.family.toStdString();
    };
    auto shown = [&] {
        const QTextCursor c = host.Edit()->textCursor();
        return Shown{host.Edit()->document()->toHtml(), c.position(), c.anchor(),
                     host.Edit()->currentCharFormat().fontWeight() >= QFont::Bold,
                     host.Edit()->currentCharFormat().fontFamilies().toStringList().value(0)};
    };
    const struct
    {
        const char* what;
        const char16_t* value;
        std::function<void()> act;
    } cases[] = {
        {"nothing", u"Vortext", [] {}},
        {"typed", u"Vortext", [&] { QTest::keyClicks(host.Edit(), QStringLiteral("xy")); }},
        {"a selection made bold", u"Vortext",
         [&] {
             host.Select(0, 4);
             QTest::keyClick(host.Edit(), Qt::Key_B, Qt::ControlModifier);
         }},
        {"the caret moved", u"Vortext", [&] { host.Select(2, 5); }},
        {"an empty field's typing format bold", u"",
         [&] { QTest::keyClick(host.Edit(), Qt::Key_B, Qt::ControlModifier); }},
        {"the field switched to plain text", u"Vortext", [&] { host.View()->SetDefaultFormat(TRUE); }},
        {"a paragraph centred", u"", [&] { host.View()->OnParaCenter(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgui::Focus(host.View());
        f->SetData(COleVariant(CString(u"anderes")));
        f->SetData(COleVariant(CString(c.value)));
        const Shown first = shown();
        c.act();
        testgui::Pump();
        f->SetData(COleVariant(CString(c.value)));
        const Shown again = shown();
        EXPECT_TRUE(again == first) << print(again) << "\nbefore:\n" << print(first);
        EXPECT_FALSE(host.View()->GetModify());
        EXPECT_FALSE(host.Edit()->document()->isUndoAvailable());
        EXPECT_EQ(host.View()->GetText(TRUE), CString(c.value));
    }
}

TEST(RichTextField, FormatBarActsOnTheSelection)
{
    EditorHost host;
    CPromptScript prompts;
    host.Field()->SetData(COleVariant(CString(u"Kessel und Speicher")));
    CFormatBar* bar = CFormatBar::GetExisting();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(CWordPadView::GetActive(), host.View());

    host.Select(0, 6); // "Kessel"
    testgui::Pump();
    EXPECT_FALSE(bar->GetButton(ID_CHAR_BOLD)->isChecked());
    QTest::mouseClick(bar->GetButton(ID_CHAR_BOLD), Qt::LeftButton);
    host.Select(11, 19); // "Speicher"
    QTest::mouseClick(bar->GetButton(ID_CHAR_ITALIC), Qt::LeftButton);
    // The size box: a typed size applies to the selection, in twips.
    bar->GetSizeBox()->setEditText(QStringLiteral("11"));
    bar->OnSizeEntered(u"11");
    host.Select(0, 6);
    testgui::Pump();
    EXPECT_TRUE(bar->GetButton(ID_CHAR_BOLD)->isChecked()) << "the bar shows the selection's format";
    testgui::Shot(host.pFrame, "richtext_formatbar");

    const CString rtf = host.View()->GetText(TRUE);
    ASSERT_TRUE(IsRtfText(rtf));
    EXPECT_EQ(RunsWhere(rtf, [](const CRtfCharFormat& c) { return c.Bold; }), u"Kessel");
    EXPECT_EQ(RunsWhere(rtf, [](const CRtfCharFormat& c) { return c.Italic; }), u"Speicher");
    EXPECT_EQ(RunsWhere(rtf, [](const CRtfCharFormat& c) { return c.HalfPoints == 22; }), u"Speicher");
    EXPECT_TRUE(prompts.Texts().empty());

    // Ctrl+B on the keyboard takes bold away again.
    host.Select(0, 6);
    testgui::Focus(host.View());
    QTest::keyClick(host.Edit(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(RunsWhere(host.View()->GetText(TRUE), [](const CRtfCharFormat& c) { return c.Bold; }), u"");
}

// The format bar speaks German as the rest of the program: every tool tip of its boxes and buttons.
TEST(RichTextField, TheFormatBarsToolTipsAreGerman)
{
    EditorHost host;
    CFormatBar* bar = CFormatBar::GetExisting();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFontBox()->toolTip(), QStringLiteral("Schriftart der Markierung ändern"));
    EXPECT_EQ(bar->GetSizeBox()->toolTip(), QStringLiteral("Schriftgröße der Markierung ändern"));
    const struct
    {
        UINT id;
        const char* tip;
    } buttons[] = {{ID_CHAR_BOLD, "Fett"},          {ID_CHAR_ITALIC, "Kursiv"},     {ID_CHAR_UNDERLINE, "Unterstrichen"},
                   {ID_CHAR_COLOR, "Farbe"},        {ID_PARA_LEFT, "Linksbündig"}, {ID_PARA_CENTER, "Zentriert"},
                   {ID_PARA_RIGHT, "Rechtsbündig"}, {ID_PARA_BULLET, "Aufzählung"}};
    for (const auto& b : buttons) {
        ASSERT_NE(bar->GetButton(b.id), nullptr) << b.tip;
        EXPECT_EQ(bar->GetButton(b.id)->toolTip(), QString::fromUtf8(b.tip));
    }
}

TEST(RichTextField, SizeBoxRulesAndColourMenu)
{
    struct Case
    {
        const char16_t* typed;
        int result;
        int twips;
    };
    const Case cases[] = {{u"11", 1, 220},  {u" 10,5\t", 1, 210}, {u"1638", 1, 32760}, {u"1", 1, 20},
                          {u"0", -2, 0},    {u"1639", -2, 0},     {u"-3", -2, 0},      {u"elf", -1, 0},
                          {u"", 0, 0},      {u"  ", 0, 0}};
    for (const Case& c : cases) {
        int twips = 0;
        EXPECT_EQ(CSizeComboBox::TextToTwips(c.typed, twips), c.result) << Utf8(c.typed);
        if (c.result == 1) {
            EXPECT_EQ(twips, c.twips) << Utf8(c.typed);
        }
    }
    EXPECT_EQ(CSizeComboBox::TwipsToText(210), CString(u"10.5"));
    EXPECT_EQ(CSizeComboBox::TwipsToText(200), CString(u"10"));
    EXPECT_EQ(CSizeComboBox::TwipsToText(215), CString(u"11"));

    EditorHost host;
    CPromptScript prompts;
    prompts.Answer(IDOK, u"The number must be between 1 and 1638.").Answer(IDOK, u"This is not a valid number.");
    host.Field()->SetData(COleVariant(CString(u"Text")));
    host.Select(0, 4);
    CFormatBar* bar = CFormatBar::GetExisting();
    bar->OnSizeEntered(u"0");
    bar->OnSizeEntered(u"abc");
    EXPECT_TRUE(prompts.Unexpected().empty());
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_FALSE(IsRtfText(host.View()->GetText(TRUE))) << "a refused size changes nothing";

    // Colours: a palette colour and "Automatic", the window-text colour of the system.
    EXPECT_EQ(CColorMenu::GetColor(ID_COLOR_FIRST + 9), RGB(255, 0, 0));
    EXPECT_EQ(CColorMenu::GetName(ID_COLOR_FIRST + 7), CString(u"Gray"));
    EXPECT_EQ(CColorMenu::GetColor(ID_COLOR_FIRST + 7), RGB(128, 128, 128));
    EXPECT_EQ(CColorMenu::GetColor(ID_COLOR_AUTO), GetSysColor(COLOR_WINDOWTEXT));
    bar->SendCommand(ID_COLOR_FIRST + 9);
    EXPECT_EQ(RunsWhere(host.View()->GetText(TRUE), [](const CRtfCharFormat& c) { return c.Color == 0x0000FF; }),
              u"Text");
    bar->SendCommand(ID_COLOR_AUTO);
    EXPECT_FALSE(IsRtfText(host.View()->GetText(TRUE))) << "automatic colour is no formatting";
}

TEST(RichTextField, RulerDragsTheIndentAndShowsTabMarks)
{
    EditorHost host;
    host.Field()->SetData(COleVariant(CString(u"Absatz mit Einzug\r\nzweiter Absatz")));
    host.Select(2, 2);
    CRulerBar* ruler = CRulerBar::GetExisting();
    ASSERT_NE(ruler, nullptr);
    ruler->SyncToView(host.View());
    testgui::Pump();

    // Without tab stops the default marks start at 720 twips and repeat every 720.
    const std::vector<int> marks = ruler->DefaultTabMarks();
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0], 720);
    EXPECT_EQ(marks[1], 1440);

    // Drag the left indent's box (both indents) one centimetre to the right.
    QWidget* scale = ruler->GetScaleWidget();
    const int x0 = ruler->TwipsToX(0);
    const int y = scale->height() - 2;
    QTest::mousePress(scale, Qt::LeftButton, {}, QPoint(x0, y));
    QTest::mouseMove(scale, QPoint(ruler->TwipsToX(568), y));
    QTest::mouseRelease(scale, Qt::LeftButton, {}, QPoint(ruler->TwipsToX(568), y));
    testgui::Pump();
    PARAFORMAT pf;
    host.View()->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 568);
    EXPECT_EQ(pf.dxOffset, 0);
    testgui::Shot(host.pFrame, "richtext_ruler_indent");

    // The first-line triangle alone: a hanging indent.
    const int yTop = 3;
    QTest::mousePress(scale, Qt::LeftButton, {}, QPoint(ruler->TwipsToX(568), yTop));
    QTest::mouseRelease(scale, Qt::LeftButton, {}, QPoint(ruler->TwipsToX(0), yTop));
    host.View()->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 0);
    EXPECT_EQ(pf.dxOffset, 568);
    // Stored as RTF with the indents, and only the caret's paragraph has them.
    const CRtfText t = RtfRead(Utf8(host.View()->GetText(TRUE)));
    ASSERT_EQ(t.Paragraphs.size(), 2u);
    EXPECT_EQ(t.Paragraphs[0].LeftIndent, 568);
    EXPECT_EQ(t.Paragraphs[0].FirstIndent, -568);
    EXPECT_EQ(t.Paragraphs[1].LeftIndent, 0);

    // A click on the free scale sets a tab stop; the same paragraph again does not repaint the bar.
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(ruler->TwipsToX(2840), y - 6));
    host.View()->GetParaFormat(pf);
    ASSERT_EQ(pf.cTabCount, 1);
    EXPECT_EQ(pf.rgxTabs[0], 2840);
    EXPECT_EQ(ruler->DefaultTabMarks().front(), 2880) << "default marks go on after the last tab stop";
    const int paints = ruler->GetRepaintCount();
    ruler->SyncToView(host.View());
    EXPECT_EQ(ruler->GetRepaintCount(), paints);

    // With 32 tab stops no further one is added.
    PARAFORMAT full;
    full.dwMask = PFM_TABSTOPS;
    full.cTabCount = MAX_TAB_STOPS;
    for (int i = 0; i < MAX_TAB_STOPS; ++i)
        full.rgxTabs[i] = 284 * (i + 1);
    host.View()->SetParaFormat(full);
    ruler->SyncToView(host.View());
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(ruler->TwipsToX(300), y - 6));
    host.View()->GetParaFormat(pf);
    EXPECT_EQ(pf.cTabCount, MAX_TAB_STOPS);
}

TEST(RichTextField, ColumnRulerFollowsTheCaretAndReadOnlyStopsEdits)
{
    EditorHost host;
    host.Field()->SetData(COleVariant(CString(u"")));
    testgui::Focus(host.View());
    testgui::Type(u"Grüße");
    EXPECT_EQ(host.pEditor->GetLineal().GetCaretPos(), 6);
    testgui::PressKey(VK_RETURN);
    testgui::Type(u"ab");
    EXPECT_EQ(host.pEditor->GetLineal().GetCaretPos(), 3);

    host.pEditor->SetReadOnly(TRUE);
    EXPECT_TRUE(host.View()->IsReadOnly());
    const QString before = host.Edit()->toPlainText();
    testgui::Type(u"x");
    EXPECT_EQ(host.Edit()->toPlainText(), before);
    EXPECT_FALSE(CFormatBar::GetExisting()->GetButton(ID_CHAR_BOLD)->isEnabled());
}

// The form view of a single long-text field (the project's texts use it): the view fills the form, position
// hints leave it alone, and its plain text is the text without formats.
TEST(RichTextField, EditorFormHoldsOneFieldAndSizesItsView)
{
    CFrameWnd* frame = new CFrameWnd;
    frame->Create(nullptr, u"Formular", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400));
    auto* form = new CLVRtfEditor;
    CCreateContext ctx;
    form->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), frame, AFX_IDW_PANE_FIRST, &ctx);
    CStringArray names;
    names.Add(u"P");
    form->Init(u"PRJ_PreText", names, 0);
    testgui::Activate(frame);
    ASSERT_NE(form->GetRtfEdit(), nullptr);
    EXPECT_EQ(form->GetFieldName(), CString(u"PRJ_PreText"));
    EXPECT_FALSE(form->GetDlgItem(IDC_LONGTEXT)->IsWindowVisible()) << "the placeholder is hidden";
    form->MoveWindow(0, 0, 420, 260);
    testgui::Pump();
    CRect rc;
    form->GetRtfEdit()->GetView()->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 420);
    EXPECT_EQ(rc.Height(), 260);

    form->GetRtfEdit()->SetData(COleVariant(CString(u"{\\rtf1 Anschreiben \\b fett\\b0\\par Gru\\'df}")));
    EXPECT_EQ(form->GetPlainText(), CString(u"Anschreiben fett\r\nGruß"));
    CGpContext position;
    position.Add(u"P", u"1");
    position.Add(u"I", u"7");
    position.m_nChangeType = CGpContext::ctLevels;
    form->OnUpdate(nullptr, 0, &position);
    EXPECT_EQ(form->GetPlainText(), CString(u"Anschreiben fett\r\nGruß"));
    frame->DestroyWindow();
    testgui::Pump();
}

} // namespace
