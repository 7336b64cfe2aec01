// Import and export from the program's menus: the formats offered, the file name proposed, the LV written as
// GAEB and read back into a new LV, and the outcome in the output view.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "LvFixture.h"
#include "afxui/CDialog.h"
#include "comm/Utils/DaoUtils.h"
#include "exchange/ui/ExchangeChoiceWnd.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "lv/app/StatusProgress.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "uiext/zanStdOut.h"

namespace {

std::vector<long> Ids(const CArray<long, const long&>& a)
{
    std::vector<long> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

CString OutputText()
{
    CString text;
    CzanStdOut* out = CzanStdOut::GetStdOut();
    if (out == nullptr)
        return text;
    CStringList* list = out->CurList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        text += list->GetNext(pos);
        text += u"\n";
    }
    return text;
}

// Answers the choice window as a person would: picks the type and fills the page, then OK or Cancel; message
// boxes and file dialogs go to the script.
class CChoiceAnswer : public IPromptHandler
{
public:
    CChoiceAnswer(int result, const CString& text = CString()) : m_result(result), m_text(text)
    {
        m_previous = CPromptService::Instance().SetHandler(this);
    }
    ~CChoiceAnswer() override { CPromptService::Instance().SetHandler(m_previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        if (r.kind != PromptKind::Custom)
            return script.Prompt(r);
        CPromptAnswer a;
        a.nResult = IDCANCEL;
        auto* wnd = dynamic_cast<CExchangeChoiceWnd*>(CDialog::GetModalDialog());
        if (wnd == nullptr)
            return a;
        ids.push_back(r.strId);
        states.push_back(wnd->DescribeState());
        wnd->ApplyText(m_text);
        a.nResult = m_result;
        return a;
    }
    CPromptScript script;
    std::vector<CString> ids;
    std::vector<CString> states;

private:
    int m_result;
    CString m_text;
    IPromptHandler* m_previous = nullptr;
};

// The status bar's progress as the program shows it, with Escape typed at the window after some steps; records
// what the status bar said.
class CEscapeAfter : public ITravexProgress
{
public:
    explicit CEscapeAfter(int after) : m_after(after)
    {
        CStatusBarProgress::Instance().SetPollInterval(0);
        m_previous = SetTravexProgress(this);
    }
    ~CEscapeAfter() override
    {
        SetTravexProgress(m_previous);
        CStatusBarProgress::Instance().SetPollInterval(100);
    }
    void Start(const CString& caption, int lower, int upper, int step) override
    {
        CStatusBarProgress::Instance().Start(caption, lower, upper, step);
        texts.push_back(CStatusBarProgress::Instance().GetText());
    }
    void Step() override
    {
        if (++steps == m_after && m_after > 0)
            QCoreApplication::postEvent(testgui::Widget(AfxGetMainWnd()),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        CStatusBarProgress::Instance().Step();
        if (texts.back() != CStatusBarProgress::Instance().GetText())
            texts.push_back(CStatusBarProgress::Instance().GetText());
    }
    void End() override { CStatusBarProgress::Instance().End(); }
    bool Cancelled() override { return CStatusBarProgress::Instance().Cancelled(); }
    int steps = 0;
    std::vector<CString> texts;

private:
    int m_after;
    ITravexProgress* m_previous = nullptr;
};

std::string FileBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExchangeMenuTest : public AppTest
{
protected:
    // An LV of one lot, trade and title with a few positions, saved at path.
    CString MakeLv(const char* name, int tenderers, int titles = 1, int positions = 4)
    {
        const CString path = Path(name);
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = titles;
        spec.positionsPerTitle = positions;
        spec.tenderers = tenderers;
        spec.additionals = 0;
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        SetLvShell(previous);
        return path;
    }
};

} // namespace

TEST(ExchangeMenu, OfferedFormatsAndProposedFileName)
{
    CArray<long, const long&> ids;
    CLVGuiManager::ExportTypeIds(false, ids);
    EXPECT_EQ(Ids(ids), (std::vector<long>{1, 6, 3, 9, 11, 12, 14}));
    CLVGuiManager::ExportTypeIds(true, ids);
    EXPECT_EQ(Ids(ids), (std::vector<long>{1, 6, 3, 9, 11, 12, 14, 7}));

    struct ImportCase
    {
        const char16_t* edition;
        bool bidder;
        std::vector<long> ids;
    };
    const ImportCase cases[] = {
        {u"", false, {1, 8, 10, 15}},
        {u"Standard", true, {1, 8, 10, 15, 7}},
        {u"TormakViaLV", false, {1, 8, 10, 15, 13}},
        {u"QuarnelVorev", true, {1, 8, 10, 15, 13, 7}},
    };
    for (const ImportCase& c : cases) {
        CLVGuiManager::ImportTypeIds(c.edition, c.bidder, ids);
        EXPECT_EQ(Ids(ids), c.ids) << CString(c.edition).ToUtf8() << " " << c.bidder;
    }

    EXPECT_EQ(CLVGuiManager::ExportFileName(u"/home/a/Schule Süd.zlv"), CString(u"/home/a/Schule Süd"));
    EXPECT_EQ(CLVGuiManager::ExportFileName(u"/home/a/LV.ZLV"), CString(u"/home/a/LV"));
    EXPECT_EQ(CLVGuiManager::ExportFileName(u"/home/a/LV.mdb"), CString(u"/home/a/LV.mdb"));
    EXPECT_EQ(CLVGuiManager::ExportFileName(u""), CString());
}

TEST_F(ExchangeMenuTest, ExportAsD83ThenImportIntoANewLV)
{
    const CString lv = MakeLv("export.zlv", 0);
    const CString d83 = Path("export.D83");
    ASSERT_TRUE(Start({lv}));
    CzanStdOut::StdOut(u"vorher");
    {
        // Cancel writes nothing, and nothing to the output view.
        CChoiceAnswer choice(IDCANCEL);
        Menu(ID_LV_EXPORT);
        ASSERT_EQ(choice.ids, (std::vector<CString>{u"CExportDlg"}));
        // The choice offers the host's formats and proposes the LV's path without its extension.
        const CString state = choice.states[0];
        EXPECT_GE(state.Find(u"Radio0=GAEB|GAEB|1"), 0) << state.ToUtf8();
        EXPECT_GE(state.Find(u"Radio2=UGS||0"), 0) << state.ToUtf8();
        EXPECT_GE(state.Find(CString(u"Text1=") + Path("export")), 0) << state.ToUtf8();
    }
    EXPECT_EQ(OutputText(), CString(u"vorher\n"));
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_EXPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    EXPECT_EQ(OutputText(), CString(u"Export erfolgreich.\n"));
    ASSERT_TRUE(std::filesystem::exists(d83.ToUtf8()));
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    const long positions = DaoCount(pm->GetDatabase(), u"*", u"Position", u"");
    EXPECT_GT(positions, 0);
    Stop();

    // A new LV takes the file in.
    ASSERT_TRUE(Start());
    pm = CLVDoc::GetLVDoc()->GetLVPM();
    ASSERT_TRUE(pm->IsStructureEmpty());
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_IMPORT);
    }
    EXPECT_EQ(OutputText(), CString(u"Import erfolgreich.\n"));
    EXPECT_FALSE(pm->IsStructureEmpty());
    // Every position comes in (a parent position of the file may bring its own sub-position row along).
    const long imported = DaoCount(pm->GetDatabase(), u"*", u"Position", u"");
    EXPECT_GE(imported, positions);
    EXPECT_TRUE(CLVDoc::GetLVDoc()->IsModified());
    testgui::Shot(Frame(), "lvapp_import_d83");

    // A second D83 into the LV that now has content is refused: the LV stays as it is.
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_IMPORT);
    }
    EXPECT_EQ(OutputText(), CString(u"Import fehlgeschlagen.\n"));
    EXPECT_EQ(DaoCount(pm->GetDatabase(), u"*", u"Position", u""), imported);
    Stop();
}

TEST_F(ExchangeMenuTest, AFormatOfAnotherWriterIsReachedFromTheMenu)
{
    // The UniPlus page has no window: the choice hands its values to the facade, whose writer makes the file.
    const CString lv = MakeLv("other.zlv", 0);
    ASSERT_TRUE(Start({lv}));
    {
        CChoiceAnswer choice(IDOK, u"Typ=UniPlus\nFilePath=" + Path("x.txt"));
        Menu(ID_LV_EXPORT);
    }
    EXPECT_EQ(OutputText(), CString(u"Export erfolgreich.\n"));
    EXPECT_TRUE(std::filesystem::exists(Path("x.txt").ToUtf8()));
    Stop();
}

TEST_F(ExchangeMenuTest, LongImportAndExportShowProgressAndEndOnEscapeChangingNothing)
{
    const CString lv = MakeLv("gross.zlv", 0, 40, 25);
    const CString d83 = Path("gross.D83");
    ASSERT_TRUE(Start({lv}));
    {
        // Written whole, with the progress in the status bar going up to 100 %.
        CEscapeAfter progress(0);
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_EXPORT);
        ASSERT_GE(progress.texts.size(), 3u);
        EXPECT_EQ(progress.texts.front().Find(u"GAEB-Datei schreiben 0%"), 0) << progress.texts.front().ToUtf8();
        EXPECT_GE(progress.texts.back().Find(u" 100%"), 0) << progress.texts.back().ToUtf8();
        EXPECT_GE(progress.texts.back().Find(u"Esc"), 0);
    }
    EXPECT_EQ(OutputText(), CString(u"Export erfolgreich.\n"));
    const std::string written = FileBytes(d83);
    ASSERT_FALSE(written.empty());
    {
        // Escape in the middle of writing: the file stays as it was, the output view says so.
        CEscapeAfter progress(5);
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        choice.script.Answer(IDYES, u"existiert bereits");
        Menu(ID_LV_EXPORT);
        EXPECT_GE(progress.steps, 5);
        EXPECT_LT(progress.steps, 20) << "the writer stopped soon after Escape";
    }
    EXPECT_GE(OutputText().Find(u"Export abgebrochen."), 0) << OutputText().ToUtf8();
    EXPECT_EQ(FileBytes(d83), written);
    Stop();

    ASSERT_TRUE(Start());
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    {
        // Escape while reading: nothing reaches the LV, which stays unchanged.
        CEscapeAfter progress(200);
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_IMPORT);
        EXPECT_LT(progress.steps, 400);
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.front().Find(u"GAEB-Datei lesen"), 0);
    }
    EXPECT_EQ(OutputText(), CString(u"Import abgebrochen.\n"));
    EXPECT_TRUE(pm->IsStructureEmpty());
    EXPECT_FALSE(CLVDoc::GetLVDoc()->IsModified());
    EXPECT_TRUE(CStatusBarProgress::Instance().GetText().IsEmpty()) << "the status bar is free again";
    {
        // The same file read to its end.
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_IMPORT);
    }
    EXPECT_GE(OutputText().Find(u"Import erfolgreich."), 0) << OutputText().ToUtf8();
    EXPECT_GE(DaoCount(pm->GetDatabase(), u"*", u"Position", u""), 1000);
    Stop();
}
