// The GAEB exchange object: files written beside the target and renamed, the log, messages, the facade.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

using namespace gaebtest;
namespace fs = std::filesystem;

namespace {

// Builds a project whose root (level 0) holds one title at level 3 with a single item of quantity
// 1 and unit "St", so each export test varies only the position number and the description; the
// caller owns the returned project.
std::unique_ptr<CLvProject> OneItem(const char16_t* position, const char16_t* text = u"Rohr")
{
    auto p = std::make_unique<CLvProject>();
    p->Root.Level = 0;
    p->Name = u"LV";
    CLvStructure title;
    title.Level = 3;
    title.Name = u"Titel";
    CItemExchange item;
    item.Position = position;
    item.Quantity = 1;
    item.Unit = u"St";
    item.Description = text;
    title.Items.Add(item);
    p->Root.Children.Add(title);
    return p;
}

// Lists the file names in the folder in sorted order, so the expected vector does not depend on
// the order of the directory, and any file left behind next to the target shows up as an extra
// entry.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class GaebIO : public GaebTest
{
};

// The target already holds a known text. A refused write must leave it byte for byte and must
// leave nothing else in the folder. A later good write must then replace it.
TEST_F(GaebIO, ExportWritesBesideTheTargetAndReplacesItOnlyWhenComplete)
{
    const std::string folder = testsupport::MakeTempDir("export");
    const std::string target = folder + "/lv.d81";
    WriteFile(target, "the file as it was\r\n");

    CGaebExportDlg page;
    page.FilePath = CString::FromUtf8(target);
    page.Phase = 81;
    CGaebIO io;
    {
        CPromptScript script;
        // The position "123456" is refused for being wider than 4 places; the script answers that
        // one box, and Count() of 1 shows that no second box came up.
        script.Answer(IDOK, u"Positionsnummer '123456' ist breiter als 4 Stellen");
        const std::unique_ptr<CLvProject> tooWide = OneItem(u"123456");
        EXPECT_EQ(io.WriteGaebFile(&page, tooWide.get(), 0), 0);
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(script.Count(), 1u);
    }
    // The refused write left the old content in place, and no partly written file remains beside
    // the target.
    EXPECT_EQ(ReadFile(target), "the file as it was\r\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"lv.d81"});
    // The reason is in the log as well.
    EXPECT_GE(io.m_strLog.Find(u"Fehler: "), 0);
    // The log file on disk names the refused position too, not only the in-memory m_strLog.
    EXPECT_GE(CString::FromUtf8(ReadFile(CGaebIO::GetLogPath().ToUtf8())).Find(u"123456"), 0);

    const std::unique_ptr<CLvProject> good = OneItem(u"1");
    // A return of 1 is a completed write, as opposed to 0 for the refused one above.
    EXPECT_EQ(io.WriteGaebFile(&page, good.get(), 1), 1);
    const std::string written = ReadFile(target);
    // The first 12 characters are record type "00", eight blanks and the phase, so "81" stands in
    // columns 11 and 12.
    EXPECT_EQ(written.substr(0, 12), "00        81");
    // Still only lv.d81: whatever was written beside it has taken the target's name.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"lv.d81"});
}

// Two refusals, each with one box: an empty project is refused first, then a folder that does not
// exist. Pending() of 0 shows both scripted answers were used.
TEST_F(GaebIO, ExportRefusesEmptyLvAndMissingFolder)
{
    CGaebExportDlg page;
    page.FilePath = CString::FromUtf8(testsupport::MakeTempDir("x") + "/no/such/folder/lv.d83");
    CGaebIO io;
    CPromptScript script;
    script.Answer(IDOK, u"Das LV hat noch keine Daten zum exportieren.");
    script.Answer(IDOK, u"Der gewünschte Pfad ist schreibgeschützt.");
    CLvProject empty;
    EXPECT_EQ(io.WriteGaebFile(&page, &empty, 0), 0);
    const std::unique_ptr<CLvProject> p = OneItem(u"1");
    EXPECT_EQ(io.WriteGaebFile(&page, p.get(), 0), 0);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
    // Neither refusal created the target or any of its folders.
    EXPECT_FALSE(fs::exists(page.FilePath.ToUtf8()));
}

// Flag 1 is the DOS set, as the charset test below notes. The log must name the written file and
// add a note that names 'EUR' for the euro sign in the description.
TEST_F(GaebIO, ExportNotesSubstitutedCharactersInTheLog)
{
    const std::string target = testsupport::MakeTempDir("euro") + "/lv.d83";
    CGaebExportDlg page;
    page.FilePath = CString::FromUtf8(target);
    page.Phase = 83;
    page.Flag = 1;
    const std::unique_ptr<CLvProject> p = OneItem(u"1", u"Zuschlag 5 €");
    CGaebIO io;
    ASSERT_EQ(io.WriteGaebFile(&page, p.get(), 1), 1);
    const CString log = CString::FromUtf8(ReadFile(CGaebIO::GetLogPath().ToUtf8()));
    EXPECT_GE(log.Find(CString(u"Datei: ") + page.FilePath), 0);
    EXPECT_GE(log.Find(u"Notiz: "), 0);
    EXPECT_GE(log.Find(u"'EUR'"), 0);
}

// A fixture with two top-level children is read, and the project is handed to the caller through
// the out-parameter.
TEST_F(GaebIO, ImportReadsTheFileWritesTheLogAndHandsOverTheProject)
{
    CGaebImportDlg page;
    page.FilePath = CString::FromUtf8(Fixture("titles.d83"));
    page.Choice = 1;
    page.Flag = 1;
    CGaebIO io;
    CLvProject* project = nullptr;
    // On failure the in-memory log is printed to show why the read failed.
    ASSERT_EQ(io.ReadGaebFile(&page, &project, 1), 1) << io.m_strLog.ToUtf8();
    // The caller owns the project. It is wrapped at once so that it is freed whichever assertion
    // stops the test.
    std::unique_ptr<CLvProject> owned(project);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Root.Children.GetSize(), 2);
    const CString log = CString::FromUtf8(ReadFile(CGaebIO::GetLogPath().ToUtf8()));
    EXPECT_EQ(log.Left(7), CString(u"Datei: "));
    // The log file equals this read's log exactly, starting with "Datei: ", so a read writes a
    // fresh log rather than appending to an old one.
    EXPECT_EQ(log, io.m_strLog);

    // The header read fills the object's own fields; this fixture has phase 83 and a level count
    // of 0.
    EXPECT_EQ(io.ReadHeaderTexts(&page), 1);
    EXPECT_EQ(io.m_strLv, CString(u"Sanitärinstallation Grundschule Süd"));
    EXPECT_EQ(io.m_strClient, CString(u"Stadt Köln  Gebäudewirtschaft"));
    EXPECT_EQ(io.m_nPhase, 83);
    EXPECT_EQ(io.m_nLevels, 0);
}

// A missing file returns 0 yet still hands over a non-null project, which the caller must free.
TEST_F(GaebIO, ImportOfAMissingFileSaysSoAndStillGivesAProject)
{
    CGaebImportDlg page;
    page.FilePath = u"/no/such/file.d83";
    CGaebIO io;
    CLvProject* project = nullptr;
    CPromptScript script;
    script.Answer(IDOK, u"konnte nicht geöffnet werden");
    EXPECT_EQ(io.ReadGaebFile(&page, &project, 0), 0);
    std::unique_ptr<CLvProject> owned(project);
    EXPECT_NE(project, nullptr);
    EXPECT_TRUE(script.Unexpected().empty());
    ASSERT_EQ(script.Texts().size(), 1u);
    // The one box must not contain the internal name "GaebRead".
    EXPECT_EQ(script.Texts()[0].Find(u"GaebRead"), -1) << "no place in the program reaches the user";
}

// The import says why a file is not read: a device is no file, and a file above the limit of the setting (in
// megabytes) is named with that limit; nothing of either is read.
TEST_F(GaebIO, ImportOfADeviceOrAFileAboveTheLimitSaysWhy)
{
    // The limit is set to 1 megabyte, and the file is 1024 * 1024 + 1 bytes, one byte above it.
    const std::string folder = testsupport::MakeTempDir("gaeblimit");
    const std::string big = folder + "/big.d83";
    WriteFile(big, std::string(1024 * 1024 + 1, ' '));
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, CGaebIO::kLimitKey, CGaebIO::kLimitValue, 1));
    const struct
    {
        std::string path;
        const char16_t* cause;
    } cases[] = {{"/dev/zero", u"keine gewöhnliche Datei"}, {big, u"größer als 1 MB"}};
    for (const auto& c : cases) {
        CGaebImportDlg page;
        page.FilePath = CString::FromUtf8(c.path);
        CGaebIO io;
        CLvProject* project = nullptr;
        CPromptScript script;
        script.Answer(IDOK, c.cause);
        EXPECT_EQ(io.ReadGaebFile(&page, &project, 0), 0) << c.path;
        std::unique_ptr<CLvProject> owned(project);
        EXPECT_TRUE(script.Unexpected().empty()) << c.path;
        // The header read refuses the same path as well, returning 0.
        EXPECT_EQ(io.ReadHeaderTexts(&page), 0);
        // Exactly one message holds the cause, the same text the box showed.
        ASSERT_EQ(io.m_messages.size(), 1u);
        EXPECT_NE(io.m_messages[0].Find(c.cause), -1) << io.m_messages[0].ToUtf8();
    }
    // Removes the limit so that later tests read with the default setting.
    CRegistry::DeleteValue(HKEY_CURRENT_USER, CGaebIO::kLimitKey, CGaebIO::kLimitValue);
}

TEST_F(GaebIO, FacadeKnowsTheReaderAndWriter)
{
    CGaebImportDlg importPage;
    CGaebExportDlg exportPage;
    // The facade reports a handler for both the import page and the export page.
    EXPECT_TRUE(CTravex::IsAvailable(&importPage));
    EXPECT_TRUE(CTravex::IsAvailable(&exportPage));
}

namespace {

// The log lives at TestHome()/gaeb.log. A refused export is used only for its side effect of
// writing the log.
TEST_F(GaebIO, TheLogIsTheUsersOwnAndALinkAtItsNameIsNeverFollowed)
{
    // Beside the settings, whatever the temporary folder is.
    EXPECT_EQ(CGaebIO::GetLogPath(), CString::FromUtf8(testsupport::TestHome() + "/gaeb.log"));
    const std::string log = CGaebIO::GetLogPath().ToUtf8();
    const std::string folder = testsupport::MakeTempDir("log");
    const std::string target = folder + "/lv.d81";
    CGaebExportDlg page;
    page.FilePath = CString::FromUtf8(target);
    page.Phase = 81;
    const std::unique_ptr<CLvProject> tooWide = OneItem(u"123456");
    auto writeLog = [&] {
        CPromptScript script;
        script.Answer(IDOK, u"Positionsnummer '123456' ist breiter als 4 Stellen");
        CGaebIO io;
        EXPECT_EQ(io.WriteGaebFile(&page, tooWide.get(), 0), 0);
    };

    // A log left readable by everybody is closed to others on the next write.
    WriteFile(log, "old\r\n");
    // A log left readable by everybody, mode 0644, must come out at 0600 after the next write,
    // with the new content in it.
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    writeLog();
    struct stat st
    {
    };
    // lstat looks at the name itself, so a link placed there would not report its target's mode.
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_GE(CString::FromUtf8(ReadFile(log)).Find(u"123456"), 0);

    // A link planted at its name: the file it points to stays as it was.
    const std::string victim = folder + "/victim.txt";
    WriteFile(victim, "keep me\n");
    std::filesystem::remove(log);
    // The log's name is replaced by a symbolic link to another file. After the write, that file
    // must keep "keep me\n".
    std::filesystem::create_symlink(victim, log);
    writeLog();
    EXPECT_EQ(ReadFile(victim), "keep me\n");
    // Removes the link so that no later test writes its log through it.
    std::filesystem::remove(log);
}

} // namespace

// A refused file says why in the import's box, not only in the log: its first error with its line, in one line
// without a raw tab, and where the other messages are. A line of white space only is passed over as an empty one.
TEST_F(GaebIO, ARefusedImportSaysItsFirstErrorInTheBoxAndWhiteLinesArePassedOver)
{
    const std::string folder = testsupport::MakeTempDir("gaebrefused");
    auto lines = [](const std::string& name) {
        std::vector<std::string> out;
        std::istringstream in(ReadFile(Fixture(name)));
        for (std::string line; std::getline(in, line);)
            out.push_back(line + "\n");
        return out;
    };
    auto joined = [](const std::vector<std::string>& content) {
        std::string bytes;
        for (const std::string& line : content)
            bytes += line;
        return bytes;
    };
    std::vector<std::string> cut = lines("titles.d83");
    cut[14] = "26   Vorbe\r\n";
    std::vector<std::string> twice = cut;
    twice[19][0] = 'Z';
    twice[19][1] = 'Z';
    std::vector<std::string> bid = lines("bid.d84");
    bid[9] = bid[9].substr(0, 20) + "\r\n";
    const struct
    {
        const char* name;
        std::string bytes;
        int choice;
        const char16_t* why;
        const char16_t* more;
    } cases[] = {
        {"cut.d83", joined(cut), 1, u"Fehler in Zeile 15: Satz unvollständig: 10 statt 80 Zeichen",
         u"Alle Hinweise stehen in der Protokolldatei"},
        {"twice.d83", joined(twice), 1, u"Fehler in Zeile 15: Satz unvollständig: 10 statt 80 Zeichen",
         u"Der weitere Fehler und alle Hinweise stehen in der Protokolldatei"},
        {"cut.d84", joined(bid), 2, u"Fehler in Zeile 10: Satz unvollständig: 20 statt 80 Zeichen",
         u"Alle Hinweise stehen in der Protokolldatei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        WriteFile(path, c.bytes);
        CGaebImportDlg page;
        page.FilePath = CString::FromUtf8(path);
        page.Choice = c.choice;
        page.Flag = 1;
        CGaebIO io;
        CLvProject* project = nullptr;
        CPromptScript script;
        script.Answer(IDOK, u"wurde nicht importiert");
        EXPECT_EQ(io.ReadGaebFile(&page, &project, 0), 0);
        std::unique_ptr<CLvProject> owned(project);
        EXPECT_TRUE(script.Unexpected().empty());
        ASSERT_EQ(script.Texts().size(), 1u);
        const CString box = script.Texts()[0];
        // The box must begin with the path and the first error, each followed by a newline. It
        // must also contain the log path and no raw tab.
        EXPECT_EQ(box.Find(CString(u"Die Datei '") + page.FilePath + u"' wurde nicht importiert:\n" + c.why + u"\n"), 0)
            << box.ToUtf8();
        EXPECT_GE(box.Find(c.more), 0) << box.ToUtf8();
        EXPECT_GE(box.Find(CGaebIO::GetLogPath()), 0) << box.ToUtf8();
        EXPECT_EQ(box.Find(u"\t"), -1) << box.ToUtf8();
        // The last refusal can be read through a static accessor and equals the box's reason line.
        EXPECT_EQ(CGaebIO::GetLastReadRefusal(), CString(c.why));
    }

    // A refusal the reader already said in its own box is not said twice.
    {
        CGaebImportDlg page;
        // The bid fixture is read here with Choice 1, while the cut.d84 case above uses 2. The
        // reader shows its own "kann nur importiert werden" box, and only that one box appears.
        page.FilePath = CString::FromUtf8(Fixture("bid.d84"));
        page.Choice = 1;
        page.Flag = 1;
        CGaebIO io;
        CLvProject* project = nullptr;
        CPromptScript script;
        script.Answer(IDOK, u"kann nur importiert werden");
        EXPECT_EQ(io.ReadGaebFile(&page, &project, 0), 0);
        std::unique_ptr<CLvProject> owned(project);
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(script.Texts().size(), 1u);
    }

    // White lines: a tab, blanks and a tab, a form feed; the file reads as without them.
    std::vector<std::string> white = lines("titles.d83");
    white.insert(white.begin() + 20, "\t\r\n");
    white.insert(white.begin() + 12, "  \t \r\n");
    white.insert(white.begin() + 3, "\f\n");
    const std::string whitePath = folder + "/white.d83";
    WriteFile(whitePath, joined(white));
    CGaebImportDlg page;
    page.FilePath = CString::FromUtf8(whitePath);
    page.Choice = 1;
    page.Flag = 1;
    CGaebIO io;
    CLvProject* project = nullptr;
    ASSERT_EQ(io.ReadGaebFile(&page, &project, 1), 1) << io.m_strLog.ToUtf8();
    std::unique_ptr<CLvProject> owned(project);
    CGaebImportDlg plainPage;
    plainPage.FilePath = CString::FromUtf8(Fixture("titles.d83"));
    plainPage.Choice = 1;
    plainPage.Flag = 1;
    CLvProject* plain = nullptr;
    // The same object reads the untouched fixture. The two projects must agree in children, name,
    // contract, and every item's position and description.
    ASSERT_EQ(io.ReadGaebFile(&plainPage, &plain, 1), 1);
    std::unique_ptr<CLvProject> ownedPlain(plain);
    EXPECT_EQ(project->Root.Children.GetSize(), plain->Root.Children.GetSize());
    EXPECT_EQ(project->Name, plain->Name);
    EXPECT_EQ(project->Contract, plain->Contract);
    const auto items = AllItems(*project);
    const auto plainItems = AllItems(*plain);
    ASSERT_EQ(items.size(), plainItems.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->Position, plainItems[i]->Position);
        EXPECT_EQ(items[i]->Description, plainItems[i]->Description);
    }
}

// The program's import of a file in the Windows set with "DOS" left on reads it in the Windows set and says so in
// a box and in the log; the page's preview reads its header in that set too. A file in the set chosen shows no box.
TEST_F(GaebIO, AFileInTheOtherCharacterSetIsReadInItAndTheBoxSaysSo)
{
    const std::string windows = testsupport::MakeTempDir("charset") + "/lv.d83";
    Lines l;
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
        .Rec("01", {{3, "Wärmedämmung Süd"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Dämmung"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, "m²/a"}})
        .Rec("25", {{3, "Dämmplatte"}})
        .Rec("31", {{3, " 1"}})
        .Rec("99", {{22, "1900"}, {70, "00001"}});
    // Bytes(0) writes the records in the Windows set and Bytes(1) in the DOS set, as the two
    // halves of this test treat them.
    WriteFile(windows, l.Bytes(0));
    CGaebImportDlg page;
    page.FilePath = CString::FromUtf8(windows);
    page.Choice = 1;
    // Flag 1 asks for DOS, so the first read must notice the Windows bytes, show one box and still
    // return 1.
    page.Flag = 1; // DOS, as the page starts
    CGaebIO io;
    CLvProject* project = nullptr;
    {
        CPromptScript script;
        script.Answer(IDOK, u"Die Datei ist im Windows-Zeichensatz (Codepage 1252) geschrieben");
        ASSERT_EQ(io.ReadGaebFile(&page, &project, 0), 1) << io.m_strLog.ToUtf8();
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(script.Pending(), 0u);
    }
    std::unique_ptr<CLvProject> owned(project);
    const auto items = AllItems(*project);
    ASSERT_EQ(items.size(), 1u);
    // "m²/a" survives only if the bytes were decoded in the set that was detected, not the one
    // chosen.
    EXPECT_EQ(items[0]->Unit, CString(u"m²/a"));
    EXPECT_GE(io.m_strLog.Find(u"Gelesen im Windows-Zeichensatz (Codepage 1252), erkannt"), 0) << io.m_strLog.ToUtf8();
    EXPECT_EQ(CGaebIO::GetLastReadCharset().Left(30), CString(u"Gelesen im Windows-Zeichensatz"));
    EXPECT_EQ(io.ReadHeaderTexts(&page), 1);
    EXPECT_EQ(io.m_strLv, CString(u"Wärmedämmung Süd"));
    EXPECT_NE(io.m_strCharsetWarning.Find(u"Windows-Zeichensatz"), -1);

    // The same file in the DOS set: read as chosen, without a box.
    WriteFile(windows, l.Bytes(1));
    // A script with no answers: Count() of 0 shows that reading DOS bytes with DOS chosen shows no
    // box.
    CPromptScript none;
    CLvProject* dos = nullptr;
    ASSERT_EQ(io.ReadGaebFile(&page, &dos, 0), 1);
    std::unique_ptr<CLvProject> ownedDos(dos);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(AllItems(*dos)[0]->Unit, CString(u"m²/a"));
    EXPECT_EQ(CGaebIO::GetLastReadCharset(), CString(u"Gelesen im DOS-Zeichensatz (Codepage 850), wie gewählt"));
}
