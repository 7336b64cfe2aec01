// Import and export from the program's menus: the formats offered, the file name proposed, the LV written as
// GAEB and read back into a new LV, and the outcome in the output view; long work shows its progress in the status
// bar and ends at Escape, leaving files and the LV as they were.
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <iterator>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "TestHome.h"
#include "LvFixture.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "SheetReaders.h"
#include "afxui/CDialog.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/ui/ExchangeChoiceWnd.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "uiext/zanTabWnd.h"
#include "lv/app/LVTextBookImport.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "lv/app/StatusProgress.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/DnImportDlg.h"
#include "uiext/zanStdOut.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptFileFlags.h"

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
        if (wnd == nullptr) {
            // A page with a window of its own (the spreadsheet's): OK as it stands, where asked to.
            if (okPageWindows)
                a.nResult = IDOK;
            return a;
        }
        ids.push_back(r.strId);
        states.push_back(wnd->DescribeState());
        wnd->ApplyText(m_text);
        a.nResult = m_result;
        return a;
    }
    CPromptScript script;
    std::vector<CString> ids;
    std::vector<CString> states;
    bool okPageWindows = false;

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

    Stop();
}

// A D81 or D83 becomes a new LV also while another LV is open: a saved LV is left as it is without a question, a
// changed one is offered for saving first (Cancel ends the import and the LV stays); a file the LV refuses names
// its cause in a message, in the output view and at the end of the GAEB log.
TEST_F(ExchangeMenuTest, AD83ImportedWhileAnLvIsOpenBecomesANewLv)
{
    const CString lv = MakeLv("offen.zlv", 0);
    const CString d83 = Path("offen.D83");
    ASSERT_TRUE(Start({lv}));
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_EXPORT);
    }
    ASSERT_TRUE(std::filesystem::exists(d83.ToUtf8()));
    CLVDoc* doc = CLVDoc::GetLVDoc();
    ASSERT_FALSE(doc->IsModified());
    const long positions = DaoCount(doc->GetLVPM()->GetDatabase(), u"*", u"Position", u"");
    const std::string saved = FileBytes(lv);
    const auto positionsNow = [] {
        return DaoCount(CLVDoc::GetLVDoc()->GetLVPM()->GetDatabase(), u"*", u"Position", u"");
    };

    // The saved LV open: the file comes in as a new LV, without a question; the saved LV is as it was.
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Shown().empty()) << choice.script.Shown()[0].strText.ToUtf8();
    }
    EXPECT_EQ(OutputText(), CString(u"Import erfolgreich.\n"));
    doc = CLVDoc::GetLVDoc();
    EXPECT_TRUE(doc->GetPathName().IsEmpty()) << doc->GetPathName().ToUtf8();
    EXPECT_TRUE(doc->GetLVPM()->IsTemporary());
    EXPECT_GE(positionsNow(), positions);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(FileBytes(lv), saved);
    testgui::Shot(Frame(), "lvapp_import_d83_over_saved_lv");

    // The new LV is changed: Cancel at the question to save it ends the import, and the LV stays.
    const long imported = positionsNow();
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        choice.script.Answer(IDCANCEL, u"speichern?");
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
        EXPECT_EQ(choice.script.Shown().size(), 1u);
    }
    EXPECT_EQ(OutputText().Find(u"Import"), -1) << OutputText().ToUtf8();
    EXPECT_TRUE(CLVDoc::GetLVDoc()->IsModified());
    EXPECT_EQ(positionsNow(), imported);
    // Not saved: the file comes in as a new LV again.
    CLVDoc::GetLVDoc()->GetLVPM()->GetDatabase()->Execute(u"DELETE FROM Position WHERE POS_ID IN (SELECT MAX(POS_ID) FROM Position)",
                                                            dbFailOnError);
    ASSERT_EQ(positionsNow(), imported - 1);
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        choice.script.Answer(IDNO, u"speichern?");
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
        EXPECT_EQ(choice.script.Shown().size(), 1u);
    }
    EXPECT_EQ(OutputText(), CString(u"Import erfolgreich.\n"));
    EXPECT_EQ(positionsNow(), imported);
    EXPECT_EQ(FileBytes(lv), saved);

    // A D83 without a title or position is refused by the reader: its cause in a message and in the log; the LV
    // at hand is kept for it.
    const CString empty = Path("leer.D83");
    {
        std::string bytes;
        int line = 0;
        for (std::string record : {std::string("00        83L") + std::string(49, ' ') + "11PPPPI0090",
                                   std::string("01Leeres LV"), std::string("08EUR   Euro"), std::string("99")}) {
            record.resize(74, ' ');
            char number[8];
            std::snprintf(number, sizeof number, "%06d", ++line);
            bytes += record + number + "\r\n";
        }
        std::ofstream(empty.ToUtf8(), std::ios::binary) << bytes;
    }
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + empty);
        choice.script.Answer(IDOK, u"keine Positionen");
        Menu(ID_LV_IMPORT);
        for (const CPromptRequest& r : choice.script.Unexpected())
            ADD_FAILURE() << r.strText.ToUtf8();
    }
    EXPECT_EQ(OutputText(), CString(u"Import fehlgeschlagen.\n"));
    EXPECT_EQ(positionsNow(), imported);
    EXPECT_TRUE(CLVDoc::GetLVDoc()->IsModified());
    const std::string log = FileBytes(CGaebIO::GetLogPath());
    EXPECT_NE(log.find("leer.D83"), std::string::npos) << log;
    EXPECT_NE(log.find("Fehler: 0\tDie zu importierende Datei enthält keine Positionen (gelesen wurden 4 Zeilen); "
                       "es wird kein LV angelegt.\r\n"),
              std::string::npos)
        << log;
    Stop();
}

// A GAEB export of an LV holding positions without numbers names them all and offers to give them the next free
// numbers of their titles: No leaves them, and the file is not written (the writer names them again); Yes numbers
// them and writes the file with them.
TEST_F(ExchangeMenuTest, AGaebExportOffersTheNextFreeNumbersToPositionsWithoutOne)
{
    const CString lv = MakeLv("ohne.zlv", 0, 1, 4);
    const CString d83 = Path("ohne.D83");
    ASSERT_TRUE(Start({lv}));
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    // The plain position and the parent (its two sub-positions carry no number of their own).
    pm->GetDatabase()->Execute(u"UPDATE Position SET POS_Position = '' WHERE POS_Order IN (1, 2)", dbFailOnError);
    const CString unnumbered = u"POS_Position = '' AND POS_OverPosition_ID <= 0";
    ASSERT_EQ(DaoCount(pm->GetDatabase(), u"*", u"Position", unnumbered), 2);
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        choice.script.Answer(IDNO, u"2 Positionen haben keine Positionsnummer");
        choice.script.Answer(IDOK, u"Die GAEB-Datei wurde nicht geschrieben");
        Menu(ID_LV_EXPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
        const std::vector<CString> texts = choice.script.Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_GE(texts[0].Find(u"nächsten freien Nummern ihrer Titel"), 0) << texts[0].ToUtf8();
        EXPECT_GE(texts[1].Find(u"2 Positionen haben keine Positionsnummer"), 0) << texts[1].ToUtf8();
    }
    EXPECT_EQ(OutputText(), CString(u"Export fehlgeschlagen.\n"));
    EXPECT_FALSE(std::filesystem::exists(d83.ToUtf8()));
    EXPECT_EQ(DaoCount(pm->GetDatabase(), u"*", u"Position", unnumbered), 2);
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=1\nFilePath=" + d83);
        choice.script.Answer(IDYES, u"keine Positionsnummer");
        Menu(ID_LV_EXPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    EXPECT_GE(OutputText().Find(u"Export erfolgreich."), 0) << OutputText().ToUtf8();
    EXPECT_EQ(DaoCount(pm->GetDatabase(), u"*", u"Position", unnumbered), 0);
    EXPECT_TRUE(CLVDoc::GetLVDoc()->IsModified());
    // Every position of the file has its own OZ.
    std::istringstream lines(FileBytes(d83));
    std::set<std::string> oz;
    int positions = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 2, "21") == 0) {
            ++positions;
            oz.insert(line.substr(2, 9));
        }
    EXPECT_EQ(positions, 2);
    EXPECT_EQ(oz.size(), 2u);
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

namespace {

// A text book of many articles, as an SQLite file with the table of the real ones.
CString MakeBigThb(const CString& path, int articles)
{
    CDaoDatabase db;
    db.Create(path);
    db.Execute(u"CREATE TABLE TextHB (Hersteller TEXT(50), TextHbName TEXT(50), Lohn DOUBLE, Material DOUBLE, "
               u"EP DOUBLE, Zeit DOUBLE, Einheit TEXT(10), Warengruppe TEXT(50), KurzText TEXT(255), "
               u"LangText MEMO, ArtikelNr TEXT(30), Kostengruppe TEXT(10), Suchbegriff TEXT(50))");
    for (int i = 1; i <= articles; ++i)
        db.Execute(CString::Formatted(u"INSERT INTO TextHB VALUES ('Sanitaer', 'Sanitär GmbH', 1, 2, %d.5, 0.5, 'm', "
                                      u"'Rohre', 'Rohr %d', 'Rohr %d mm', 'R-%d', '410', 'ROHR')",
                                      i, i, i, i));
    db.Close();
    return path;
}

} // namespace

TEST_F(ExchangeMenuTest, ThePriceComparisonWorkbookLeavesTheLvUnchanged)
{
    const CString lv = MakeLv("vergleich.zlv", 2, 2, 3);
    const CString xlsx = Path("vergleich.xlsx");
    const std::filesystem::path layouts = std::filesystem::path(m_strProgram.ToUtf8()) / "PrintLayouts";
    std::filesystem::create_directories(layouts);
    std::filesystem::copy_file(testsupport::SourceDir() + "/data/PrintLayouts/Preisspiegel.xlt",
                               layouts / "Preisspiegel.xlt", std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Start({lv}));
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    ASSERT_FALSE(pm->IsModified());
    {
        CChoiceAnswer choice(IDOK, u"Typ=Excel\nChoice=1\nFilePath=" + xlsx);
        choice.okPageWindows = true;
        Menu(ID_LV_EXPORT);
    }
    EXPECT_EQ(OutputText(), CString(u"Export erfolgreich.\n")) << OutputText().ToUtf8();
    EXPECT_EQ(FileBytes(xlsx).substr(0, 2), "PK");
    // Evaluating the offers changed nothing the user would have to save.
    EXPECT_FALSE(pm->IsModified());
    EXPECT_FALSE(CLVDoc::GetLVDoc()->IsModified());
}

#ifdef LVTOOL_PROGRAM
// A D84 exported from the bidder view (tab "PS", a bidder chosen) is that bidder's bid: his name in record 04 and
// his prices and totals in every record 23, as lvtool export --phase 84 --bidder writes them.
TEST_F(ExchangeMenuTest, ABiddersD84FromTheBidderViewIsTheToolsBid)
{
    const CString lv = MakeLv("bieter.zlv", 2, 2, 3);
    // A total of half a cent: 0,5 × 162,45 is 81,23 in the LV.
    {
        CDaoDatabase db;
        db.Open(lv);
        db.Execute(u"UPDATE Offer SET OF_Quantity = 0.5, OF_EP = 162.45, OF_GP = 81.23, OF_Offered = True WHERE "
                   u"OF_TD_ID = 2 AND OF_POS_ID = (SELECT MIN(POS_ID) FROM Position)");
        db.Execute(u"UPDATE Position SET POS_Quantity = 0.5 WHERE POS_ID = (SELECT MIN(POS_ID) FROM Position)");
        db.Close();
    }
    const CString fromProgram = Path("programm.d84");
    ASSERT_TRUE(Start({lv}));
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ASSERT_NE(gui, nullptr);
    auto* pm = CLVDoc::GetLVDoc()->GetLVPM();
    pm->SetCurrentTenderer(2);
    gui->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=2\nFilePath=" + fromProgram);
        Menu(ID_LV_EXPORT);
    }
    EXPECT_NE(OutputText().Find(u"Export erfolgreich."), -1) << OutputText().ToUtf8();
    std::string out;
    const std::string fromTool = Path("tool.d84").ToUtf8();
    ASSERT_EQ(0, testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " export '" + lv.ToUtf8() + "' '" + fromTool +
                                             "' --phase 84 --bidder 'Bieter B GmbH' 2>&1",
                                         out))
        << out;
    const auto records = [](const std::string& bytes, const char* kind) {
        std::string lines;
        std::istringstream in(bytes);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kind, 0) == 0)
                lines += line.substr(0, 72) + "\n";
        return lines;
    };
    const std::string program = FileBytes(fromProgram);
    const std::string tool = FileBytes(CString::FromUtf8(fromTool));
    ASSERT_FALSE(records(tool, "23").empty()) << tool;
    EXPECT_EQ(records(program, "23"), records(tool, "23"));
    EXPECT_EQ(records(program, "04"), records(tool, "04"));
    EXPECT_NE(records(program, "04").find("Bieter B GmbH"), std::string::npos) << program;
    // The half-cent total as the LV holds it, and the bidder's unit price.
    EXPECT_NE(records(program, "23").find("0000016245  000000008123"), std::string::npos) << records(program, "23");
}

// The price comparison's workbook from the program ("mit Idealbieter", "mit Mittelbieter") is the tool's, cell for
// cell: one function builds both.
TEST_F(ExchangeMenuTest, TheProgramsComparisonWorkbookIsTheToolsCellForCell)
{
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const CString lv = MakeLv("vergleich.zlv", 3, 2, 3);
    const CString fromProgram = Path("programm.xlsx");
    const std::filesystem::path layouts = std::filesystem::path(m_strProgram.ToUtf8()) / "PrintLayouts";
    std::filesystem::create_directories(layouts);
    std::filesystem::copy_file(testsupport::SourceDir() + "/data/PrintLayouts/Preisspiegel.xlt",
                               layouts / "Preisspiegel.xlt", std::filesystem::copy_options::overwrite_existing);
    std::string out;
    const std::string fromTool = Path("tool.xlsx").ToUtf8();
    ASSERT_EQ(0, testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " export '" + lv.ToUtf8() + "' '" + fromTool +
                                             "' --format xlsx-comparison --page MitIdealbieter=1 --page "
                                             "MitMittelbieter=1 2>&1",
                                         out))
        << out;
    ASSERT_TRUE(Start({lv}));
    {
        CChoiceAnswer choice(IDOK, u"Typ=Excel\nChoice=1\nMitIdealbieter=1\nMitMittelbieter=1\nFilePath=" +
                                       fromProgram);
        choice.okPageWindows = true;
        Menu(ID_LV_EXPORT);
    }
    EXPECT_NE(OutputText().Find(u"Export erfolgreich."), -1) << OutputText().ToUtf8();
    testsupport::SheetDump program, tool;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromProgram.ToUtf8(), program)) << program.activeSheet;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromTool, tool)) << tool.activeSheet;
    EXPECT_EQ(program.sheetNames, tool.sheetNames);
    for (const auto& [sheet, cells] : tool.cells) {
        const auto& mine = program.cells[sheet];
        EXPECT_EQ(mine.size(), cells.size()) << sheet;
        for (const auto& [name, cell] : cells) {
            const auto it = mine.find(name);
            ASSERT_TRUE(it != mine.end()) << sheet << "!" << name << " " << cell.value;
            EXPECT_EQ(it->second.value, cell.value) << sheet << "!" << name;
            EXPECT_EQ(it->second.type, cell.type) << sheet << "!" << name;
        }
    }
}

// As a planner does it in the program: a third bid read in as a new bidder, the workbook exported at once, then the
// LV saved: the tool's workbook of the saved LV is the program's, cell for cell.
TEST_F(ExchangeMenuTest, AComparisonWorkbookRightAfterABidIsReadInIsTheToolsOfTheSavedLv)
{
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const CString lv = MakeLv("runde.zlv", 2, 2, 3);
    const std::filesystem::path layouts = std::filesystem::path(m_strProgram.ToUtf8()) / "PrintLayouts";
    std::filesystem::create_directories(layouts);
    std::filesystem::copy_file(testsupport::SourceDir() + "/data/PrintLayouts/Preisspiegel.xlt",
                               layouts / "Preisspiegel.xlt", std::filesystem::copy_options::overwrite_existing);
    std::string out;
    const std::string bidA = Path("a.d84").ToUtf8();
    ASSERT_EQ(0, testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " export '" + lv.ToUtf8() + "' '" + bidA +
                                             "' --phase 84 --bidder 'Bieter A GmbH' 2>&1",
                                         out))
        << out;
    const CString bidC = Path("c.d84");
    {
        std::ofstream file(bidC.ToUtf8(), std::ios::binary);
        file << testsupport::RepriceGaebBid(FileBytes(CString::FromUtf8(bidA)),
                                            {{1625, 812}, {1700, -1}, {900, 2701}, {2000, -1}});
    }
    ASSERT_TRUE(Start({lv}));
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=2\nOption=1\nBidderRadio=0\nValues4=1\nContractor=Bieter C "
                                   u"GmbH\nFilePath=" +
                                       bidC);
        Menu(ID_LV_IMPORT);
    }
    ASSERT_NE(OutputText().Find(u"Import erfolgreich."), -1) << OutputText().ToUtf8();
    const CString fromProgram = Path("programm.xlsx");
    {
        CChoiceAnswer choice(IDOK, u"Typ=Excel\nChoice=1\nMitIdealbieter=1\nMitMittelbieter=1\nFilePath=" +
                                       fromProgram);
        choice.okPageWindows = true;
        Menu(ID_LV_EXPORT);
    }
    ASSERT_NE(OutputText().Find(u"Export erfolgreich."), -1) << OutputText().ToUtf8();
    {
        CChoiceAnswer answers(IDOK);
        Menu(ID_FILE_SAVE);
    }
    Stop();
    const std::string fromTool = Path("tool.xlsx").ToUtf8();
    ASSERT_EQ(0, testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " export '" + lv.ToUtf8() + "' '" + fromTool +
                                             "' --format xlsx-comparison 2>&1",
                                         out))
        << out;
    testsupport::SheetDump program, tool;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromProgram.ToUtf8(), program)) << program.activeSheet;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromTool, tool)) << tool.activeSheet;
    ASSERT_NE(tool.cells.begin()->second.size(), 0u);
    for (const auto& [sheet, cells] : tool.cells) {
        const auto& mine = program.cells[sheet];
        EXPECT_EQ(mine.size(), cells.size()) << sheet;
        for (const auto& [name, cell] : cells) {
            const auto it = mine.find(name);
            if (it == mine.end()) {
                ADD_FAILURE() << sheet << "!" << name << " " << cell.value << " is not in the program's";
                continue;
            }
            EXPECT_EQ(it->second.value, cell.value) << sheet << "!" << name;
        }
    }
}
#endif

TEST_F(ExchangeMenuTest, EscapeEndsOfferTextBookAndSpreadsheetWorkLeavingTheLvByteForByte)
{
    const CString lv = MakeLv("bieter.zlv", 1, 40, 25);
    const CString d84 = Path("angebot.D84");
    const CString xlsx = Path("lv.xlsx");
    const CString thb = MakeBigThb(Path("gross.thb"), 400);
    // The spreadsheet's template where the program keeps its layouts.
    const std::filesystem::path layouts = std::filesystem::path(m_strProgram.ToUtf8()) / "PrintLayouts";
    std::filesystem::create_directories(layouts);
    std::filesystem::copy_file(testsupport::SourceDir() + "/data/PrintLayouts/LV.xlt", layouts / "LV.xlt",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Start({lv}));
    {
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=2\nFilePath=" + d84);
        Menu(ID_LV_EXPORT);
    }
    {
        CChoiceAnswer choice(IDOK, u"Typ=Excel\nChoice=0\nFilePath=" + xlsx);
        choice.okPageWindows = true;
        Menu(ID_LV_EXPORT);
    }
    EXPECT_EQ(OutputText(), CString(u"Export erfolgreich.\n")) << OutputText().ToUtf8();
    const std::string workbook = FileBytes(xlsx);
    ASSERT_EQ(workbook.substr(0, 2), "PK");
    {
        // The spreadsheet written again, ended with Escape: the file stays as it was.
        CEscapeAfter progress(10);
        CChoiceAnswer choice(IDOK, u"Typ=Excel\nChoice=0\nFilePath=" + xlsx);
        choice.okPageWindows = true;
        choice.script.Answer(IDYES, u"existiert bereits");
        Menu(ID_LV_EXPORT);
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.front().Find(u"Excel-Datei schreiben"), 0) << progress.texts.front().ToUtf8();
        EXPECT_LT(progress.steps, 20) << "the writer stopped soon after Escape";
    }
    EXPECT_EQ(OutputText(), CString(u"Export abgebrochen.\n"));
    EXPECT_EQ(FileBytes(xlsx), workbook);
    Stop();
    ASSERT_TRUE(std::filesystem::exists(d84.ToUtf8()));
    const std::string before = FileBytes(lv);

    ASSERT_TRUE(Start({lv}));
    {
        // The offer into the current bidder, ended while the file is read.
        CEscapeAfter progress(200);
        CChoiceAnswer choice(IDOK, u"Typ=GAEB\nChoice=2\nBidderRadio=1\nFilePath=" + d84);
        Menu(ID_LV_IMPORT);
        EXPECT_LT(progress.steps, 400);
    }
    EXPECT_EQ(OutputText(), CString(u"Import abgebrochen.\n"));
    const std::vector<CString> sets = MmdReadDataSetList();
    {
        // A text book, ended while it is read: no data set is asked for, none is made.
        CEscapeAfter progress(50);
        CChoiceAnswer choice(IDOK, u"Typ=THB 1.5\nFilePath=" + thb + u"\nManufacturerId=sani\nManufacturerName=Sanitär GmbH");
        Menu(ID_LV_IMPORT);
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.front().Find(u"THB-Datei lesen"), 0) << progress.texts.front().ToUtf8();
        EXPECT_LT(progress.steps, 100);
        EXPECT_TRUE(choice.script.Shown().empty()) << "no target dialog";
    }
    EXPECT_EQ(OutputText(), CString(u"Import abgebrochen.\n"));
    EXPECT_EQ(MmdReadDataSetList(), sets);
    EXPECT_FALSE(CLVDoc::GetLVDoc()->IsModified());
    EXPECT_TRUE(CStatusBarProgress::Instance().GetText().IsEmpty());
    Stop();
    EXPECT_TRUE(FileBytes(lv) == before) << "the LV file is byte for byte as before";
}

namespace {

// A text book of two articles, as an SQLite file with the table of the real ones.
CString MakeThb(const CString& path)
{
    CDaoDatabase db;
    db.Create(path);
    db.Execute(u"CREATE TABLE TextHB (Hersteller TEXT(50), TextHbName TEXT(50), Lohn DOUBLE, Material DOUBLE, "
               u"EP DOUBLE, Zeit DOUBLE, Einheit TEXT(10), Warengruppe TEXT(50), KurzText TEXT(255), "
               u"LangText MEMO, ArtikelNr TEXT(30), Kostengruppe TEXT(10), Suchbegriff TEXT(50))");
    db.Execute(u"INSERT INTO TextHB VALUES ('Sanitaer', 'Sanitär GmbH', 1, 2, 19.5, 0.5, 'm', 'Rohre', "
               u"'Kupferrohr 15', 'Kupferrohr 15 mm', 'R-15', '410', 'KUPFER')");
    db.Execute(u"INSERT INTO TextHB VALUES ('Sanitaer', 'Sanitär GmbH', 1, 2, 7.25, 0.2, 'St', 'Fittings', "
               u"'Bogen 15', 'Bogen 15 mm', 'B-15', '410', 'BOGEN')");
    db.Close();
    return path;
}

// The short text of an article in a data-set file, read as the program's material library reads it.
CString ShortTextIn(const CString& path, const CString& article)
{
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    set->m_strPath = path;
    set->m_bLoaded = false;
    CString text;
    if (set->EnsureLoaded()) {
        CMatLibrary::Instance().MakeCurrent(set);
        MmdGetShortText(text, MmdFindHandle(article));
    }
    MmdUnloadAllDataSets();
    return text;
}

} // namespace

TEST_F(ExchangeMenuTest, TextBooksAndDatanormAreFiledIntoAChosenDataSet)
{
    const CString thb = MakeThb(Path("sani.thb"));
    const CString target = Path("Sanitaer.mmd");
    ASSERT_TRUE(Start());
    CLVDoc* doc = CLVDoc::GetLVDoc();
    ASSERT_NE(doc, nullptr);
    {
        // THB 1.5 into a new data set: the user names the file in the target dialog.
        CChoiceAnswer choice(IDOK, u"Typ=THB 1.5\nFilePath=" + thb + u"\nManufacturerId=sani\nManufacturerName=Sanitär GmbH");
        choice.script.AnswerPath(target);
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
        const std::vector<CPromptRequest> shown = choice.script.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, PromptKind::FileSave);
        EXPECT_EQ(shown[0].strFileName, u"SANI.mmd");
        EXPECT_EQ(shown[0].nStyle & PROMPT_FILE_KEEP_EXISTING, PROMPT_FILE_KEEP_EXISTING);
    }
    EXPECT_GE(OutputText().Find(u"2 Artikel unter SANI (Sanitär GmbH)"), 0) << OutputText().ToUtf8();
    EXPECT_GE(OutputText().Find(u"Import erfolgreich."), 0);
    EXPECT_EQ(ShortTextIn(target, u"R-15"), u"Kupferrohr 15");
    EXPECT_FALSE(doc->IsModified()) << "a text book goes into the data set, not into the LV";
    const std::vector<CString> registered = MmdReadDataSetList();
    EXPECT_NE(std::find(registered.begin(), registered.end(), target), registered.end());

    // The pages list the manufacturers of the registered data sets, abbreviation first; the next import of the
    // same manufacturer proposes its data set.
    {
        CThb15ImportDlg page;
        page.LoadExistingManufacturers();
        EXPECT_EQ(page.m_strExisting, u"SANI\t\tSanitär GmbH");
    }
    EXPECT_EQ(ProposeTextBookTarget(u"SANI"), target);
    const std::string before = FileBytes(target);

    // No target chosen: cancelled, not failed, and the data set stays as it was.
    CzanStdOut::GetStdOut()->CurList()->RemoveAll();
    {
        CChoiceAnswer choice(IDOK, u"Typ=THB 1.5\nFilePath=" + thb + u"\nManufacturerId=SANI\nManufacturerName=Sanitär GmbH");
        choice.script.AnswerPath(u"");
        Menu(ID_LV_IMPORT);
        const std::vector<CPromptRequest> shown = choice.script.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(PathJoin(shown[0].strInitialDir, shown[0].strFileName), target);
    }
    EXPECT_EQ(OutputText(), CString(u"Import abgebrochen: kein Ziel-Datensatz gewählt.\n"));
    EXPECT_EQ(FileBytes(target), before);

    // Another manufacturer's delivery into this data set is refused with the reason; the file is unchanged.
    const CString dn = Path("HEIZ.001");
    {
        // A version 4 header: date, information text, the version and currency at the end of the record.
        std::string header = "V 010125Heizung AG Liste";
        header.resize(123, ' ');
        std::ofstream(dn.ToUtf8(), std::ios::binary)
            << header << "04EUR\r\nA;N;K1;00;Kessel;Gas;1;0;PCE;100000;RG1;04;;\r\n";
    }
    CzanStdOut::GetStdOut()->CurList()->RemoveAll();
    {
        CChoiceAnswer choice(IDOK, u"Typ=Datanorm\nFilePath=" + dn + u"\nManufacturerId=HEIZ\nManufacturerName=Heizung AG");
        choice.script.AnswerPath(target);
        choice.script.Answer(IDOK, u"gehört zum Hersteller 'SANI'");
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    EXPECT_GE(OutputText().Find(u"Import fehlgeschlagen."), 0) << OutputText().ToUtf8();
    EXPECT_EQ(FileBytes(target), before);

    // DATANORM into a data set of its own.
    const CString heiz = Path("Heizung.mmd");
    {
        CChoiceAnswer choice(IDOK, u"Typ=Datanorm\nFilePath=" + dn + u"\nManufacturerId=HEIZ\nManufacturerName=Heizung AG");
        choice.script.AnswerPath(heiz);
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    EXPECT_GE(OutputText().Find(u"DATANORM-Datei unter HEIZ (Heizung AG)"), 0) << OutputText().ToUtf8();
    EXPECT_EQ(ShortTextIn(heiz, u"K1"), u"Kessel\r\nGas");
    Stop();
}

// A DATANORM delivery of change and delete records only files no article: no "Import erfolgreich.", no data set
// made or registered, the output view says so. A data set made through Datei › Import is offered by Extras ›
// Materialdaten › DATANORM einlesen at once, also where data sets were loaded before it was made.
TEST_F(ExchangeMenuTest, ADatanormDeliveryThatFilesNothingSaysSoAndAFiledOneIsOfferedAtOnce)
{
    // The user's pipe maker, registered; its data sets are loaded before the import.
    MmdUnloadAllDataSets();
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("dnmenu"));
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    ASSERT_TRUE(Start());
    {
        CDialogPlayer player;
        player.play = [](CDialog*) { return IDCANCEL; };
        Menu(ID_MAT_DATANORM);
        ASSERT_EQ(player.runs, 1);
    }
    const CString changes = Path("AEND.001");
    std::ofstream(changes.ToUtf8(), std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;HEIZ;\r\n"
           "A;A;K1;Kessel;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n"
           "A;L;K2;Brenner;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    const CString nothing = Path("Aenderung.mmd");
    CzanStdOut::GetStdOut()->CurList()->RemoveAll();
    {
        CChoiceAnswer choice(IDOK, u"Typ=Datanorm\nFilePath=" + changes + u"\nManufacturerId=HEIZ\nManufacturerName=Heizung AG");
        choice.script.AnswerPath(nothing);
        choice.script.Answer(IDOK, u"nicht übernommen");
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty()) << choice.script.Unexpected()[0].strText.ToUtf8();
    }
    EXPECT_EQ(OutputText().Find(u"Import erfolgreich."), -1) << OutputText().ToUtf8();
    EXPECT_GE(OutputText().Find(u"enthält keinen Artikel"), 0) << OutputText().ToUtf8();
    EXPECT_FALSE(std::filesystem::exists(nothing.ToUtf8()));
    const std::vector<CString> registered = MmdReadDataSetList();
    EXPECT_EQ(std::find(registered.begin(), registered.end(), nothing), registered.end());

    // A delivery with an article: filed, counted, and offered by the material menu without a restart.
    const CString dn = Path("HEIZ.001");
    std::ofstream(dn.ToUtf8(), std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;HEIZ;\r\n"
                                                    "A;N;K1;Kessel;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    const CString heiz = Path("Heizung.mmd");
    {
        CChoiceAnswer choice(IDOK, u"Typ=Datanorm\nFilePath=" + dn + u"\nManufacturerId=HEIZ\nManufacturerName=Heizung AG");
        choice.script.AnswerPath(heiz);
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    EXPECT_GE(OutputText().Find(u"1 Artikel der DATANORM-Datei unter HEIZ (Heizung AG)"), 0) << OutputText().ToUtf8();
    std::vector<CString> offered;
    {
        CDialogPlayer player;
        player.play = [&](CDialog* d) {
            if (auto* dlg = dynamic_cast<CDnImport*>(d))
                for (int i = 0; i < dlg->DataSets().GetCount(); ++i) {
                    CString name;
                    dlg->DataSets().GetLBText(i, name);
                    offered.push_back(name);
                }
            return IDCANCEL;
        };
        Menu(ID_MAT_DATANORM);
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), CString(u"Heizung AG")), offered.end())
        << "the data set made by the import is not offered";
    Stop();
    MmdUnloadAllDataSets();
}

// The catalogue a DATANORM import through Datei › Import makes answers the text book's look-ups at once (the text
// type "L" of a position asks it for the article's long text), though the program started without any catalogue
// and the text book's tab was never shown.
TEST_F(ExchangeMenuTest, TheCatalogueADatanormImportMadeAnswersTheLookUpsAtOnce)
{
    MmdUnloadAllDataSets();
    ASSERT_TRUE(Start({MakeLv("ohnekatalog.zlv", 0)}));
    ASSERT_FALSE(LvOutside().IsCatalogueAvailable());
    const CString dn = Path("TW.001");
    std::ofstream(dn.ToUtf8(), std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;R100;Rohr DN 20;verzinkt;MTR;1;1;1250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    {
        CChoiceAnswer choice(IDOK, u"Typ=Datanorm\nFilePath=" + dn + u"\nManufacturerId=TW\nManufacturerName=Testwerk");
        choice.script.AnswerPath(Path("Testwerk.mmd"));
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty());
    }
    ASSERT_GE(OutputText().Find(u"Import erfolgreich."), 0) << OutputText().ToUtf8();
    EXPECT_TRUE(LvOutside().IsCatalogueAvailable());
    CItemWork article;
    ASSERT_TRUE(LvOutside().GetArticle(article, u"TW", u"R100"));
    EXPECT_EQ(article.Description, u"Rohr DN 20\r\nverzinkt");
    Stop();
    MmdUnloadAllDataSets();
}

// An offer file (ASD) becomes a new LV, as its page says, also while an LV with positions is open: it is not
// refused after the page said so.
TEST_F(ExchangeMenuTest, AnAsdFileImportedWhileAnLvIsOpenBecomesANewLv)
{
    const CString lv = MakeLv("asdoffen.zlv", 0);
    const CString asd = Path("angebot.asd");
    std::ofstream(asd.ToUtf8(), std::ios::binary) << "ASD\t1\r\n"
                                                     "H\t2\tAngebot\r\n"
                                                     "N\tLOS\r\nL\tName\tHaus\r\nN\tGEWERK\r\nL\tName\tHeizung\r\n"
                                                     "N\tTITEL\r\nL\tName\tRohre\r\nN\tPOSITIONEN\r\n"
                                                     "L\t\t1\t4\tTW\tR-100\t0\tRohr\tm\t\r\n"
                                                     "E\r\nE\r\nE\r\nE\r\n";
    ASSERT_TRUE(Start({lv}));
    const std::string saved = FileBytes(lv);
    CzanStdOut::GetStdOut()->CurList()->RemoveAll();
    {
        CChoiceAnswer choice(IDOK, u"Typ=ASD\nFilePath=" + asd);
        Menu(ID_LV_IMPORT);
        EXPECT_TRUE(choice.script.Unexpected().empty()) << choice.script.Unexpected()[0].strText.ToUtf8();
    }
    EXPECT_EQ(OutputText(), CString(u"Import erfolgreich.\n"));
    CLVDoc* doc = CLVDoc::GetLVDoc();
    EXPECT_TRUE(doc->GetLVPM()->IsTemporary()) << "the offer went into the LV that was open";
    EXPECT_EQ(DaoCount(doc->GetLVPM()->GetDatabase(), u"*", u"Position", u"POS_ItemNo = 'R-100'"), 1);
    EXPECT_EQ(FileBytes(lv), saved);
    Stop();
}

TEST(TextBookTarget, AnAbbreviationFromTheBookNeverLeadsIntoAnotherFolder)
{
    // The folder a text book was last put in is where the next goes; without one, the user's documents folder
    // (never the program's own). No book is registered here: a registered book of the same abbreviation (one an
    // earlier test of this process made) would rightly be proposed where it lies.
    WriteProfileString(u"Dateidialoge", u"mmd", nullptr);
    MmdWriteDataSetList({});
    for (const char16_t* id : {u"../X", u"A/B", u"..", u"", u"\\x"}) {
        const CString proposed = ProposeTextBookTarget(id);
        const CString name = PathFileNameOf(proposed);
        EXPECT_EQ(PathFolderOf(proposed), GetUserDocumentsFolder() + u"/")
            << proposed.ToUtf8();
        EXPECT_EQ(name.Find(u'/'), -1);
        EXPECT_NE(name, u"..mmd");
        EXPECT_EQ(name.Right(4), u".mmd");
    }
}
