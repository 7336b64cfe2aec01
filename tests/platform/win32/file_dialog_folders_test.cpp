// Where file and folder dialogs start: the folder last used for their kind of file, else the user's documents
// folder, never a folder of the program's own; what the user chose is kept per kind in the settings.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "win32/FileDialogFolders.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"

namespace {

namespace fs = std::filesystem;

// A folder of the user's below the documents (the test's home is the program's own folder).
CString UserFolder(const char16_t* name)
{
    const CString folder = GetUserDocumentsFolder() + u"/" + name;
    fs::create_directories(folder.ToUtf8());
    return folder;
}

// Shows one file dialog through the service (answered by the script) and returns the request as shown.
CPromptRequest ShowFile(CPromptScript& script, bool open, const CString& name, const CString& filter,
                        const CString& folder = CString(), const CString& answer = CString(),
                        const CString& kind = CString())
{
    script.AnswerPath(answer);
    CPromptService::Instance().FileDialog(open, u"Datei", name, filter, CString(), folder, kind);
    return script.Shown().back();
}

// The folders kept for some kinds, emptied for one test and given back after it: another test of the same process
// may have chosen a file of such a kind before.
class KeptFolders
{
public:
    explicit KeptFolders(std::initializer_list<const char16_t*> kinds)
    {
        for (const char16_t* kind : kinds) {
            m_kept.emplace_back(kind, GetProfileString(u"Dateidialoge", kind, u""));
            WriteProfileString(u"Dateidialoge", kind, u"");
        }
    }
    ~KeptFolders()
    {
        for (const auto& [kind, folder] : m_kept)
            WriteProfileString(u"Dateidialoge", kind, folder);
    }
    KeptFolders(const KeptFolders&) = delete;
    KeptFolders& operator=(const KeptFolders&) = delete;

private:
    std::vector<std::pair<CString, CString>> m_kept;
};

const char16_t* const kD83 = u"GAEB KE83 (*.d83)|*.D83|Alle Dateien (*.*)|*.*|";
const char16_t* const kD84 = u"GAEB KE84 (*.d84)|*.D84|Alle Dateien (*.*)|*.*|";

} // namespace

TEST(FileDialogFolders, TheKindOfAFileDialog)
{
    struct Case
    {
        PromptKind kind;
        const char16_t* id;
        const char16_t* filter;
        const char16_t* defExt;
        const char16_t* name;
        const char16_t* caption;
        const char16_t* expected;
    } cases[] = {
        {PromptKind::FileOpen, u"", kD83, u"", u"*.D83", u"", u"d83"},
        {PromptKind::FileSave, u"", u"GAEB KE81 (*.d81)|*.D81|GAEB KE84 (*.d84)|*.D84|Alle Dateien (*.*)|*.*||", u"D81",
         u"", u"", u"d81;d84"},
        {PromptKind::FileOpen, u"", u"DATANORM (*.001)|*.001;*.DN4|Alle Dateien (*.*)|*.*||", u"", u"", u"",
         u"001;dn4"},
        {PromptKind::FileOpen, u"", u"BDH 2 Datensatz|HK.DAT||", u"*.DAT", u"HK.DAT", u"", u"dat"},
        {PromptKind::FileSave, u"d84", kD83, u"", u"", u"", u"d84"}, // the caller's name wins
        {PromptKind::FileSave, u"", u"", u"pdf", u"Ausdruck.pdf", u"", u"pdf"},
        {PromptKind::FileSave, u"", u"", u"", u"Ausdruck.TXT", u"", u"txt"},
        {PromptKind::FileOpen, u"", u"Alle Dateien (*.*)|*.*||", u"", u"*.*", u"", u""},
        {PromptKind::Folder, u"", u"", u"", u"", u"Ordner wählen", u"Ordner: Ordner wählen"},
    };
    for (const Case& c : cases) {
        CPromptRequest r;
        r.kind = c.kind;
        r.strId = c.id;
        r.strFilter = c.filter;
        r.strDefExt = c.defExt;
        r.strFileName = c.name;
        r.strCaption = c.caption;
        EXPECT_EQ(FileDialogKind(r), CString(c.expected)) << CString(c.filter).ToUtf8();
    }
    EXPECT_EQ(FileDialogKindOfExtension(u".D83"), CString(u"d83"));
    EXPECT_EQ(FileDialogKindOfExtension(u"*.Zlv"), CString(u"zlv"));
}

TEST(FileDialogFolders, EachKindStartsWhereItWasLastUsedElseInTheDocuments)
{
    const KeptFolders kept({u"d83", u"d84", u"zlv", u"mmd"});
    const CString documents = GetUserDocumentsFolder() + u"/";
    const CString a = UserFolder(u"importe");
    const CString b = UserFolder(u"abgabe");
    CPromptScript script;

    // First use: the documents folder, with the caller's proposed name kept.
    CPromptRequest shown = ShowFile(script, true, u"*.D83", kD83, CString(), a + u"/los1.D83");
    EXPECT_EQ(shown.strInitialDir, documents);
    EXPECT_EQ(shown.strFileName, CString(u"*.D83"));
    // The folder of the chosen file is the next start of that kind, in this run and the next (the settings).
    EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83).strInitialDir, a + u"/");
    EXPECT_EQ(GetProfileString(u"Dateidialoge", u"d83", u""), a);
    // Another kind has its own folder: the export after the import starts in the documents, and then in its own.
    EXPECT_EQ(ShowFile(script, false, u"*.D84", kD84, CString(), b + u"/angebot.D84").strInitialDir, documents);
    EXPECT_EQ(ShowFile(script, false, u"*.D84", kD84).strInitialDir, b + u"/");
    EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83).strInitialDir, a + u"/");
    // A kind the caller names shares the folder of every dialog of that name.
    EXPECT_EQ(ShowFile(script, false, u"*.D84", kD83, CString(), CString(), u"d84").strInitialDir, b + u"/");

    // A folder the caller names is where the dialog starts, or its nearest existing parent (a typed name's).
    EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83, b).strInitialDir, b + u"/");
    shown = ShowFile(script, true, b + u"/neu/unter/los.d83", kD83);
    EXPECT_EQ(shown.strInitialDir, b + u"/");
    EXPECT_EQ(shown.strFileName, CString(u"los.d83"));

    // Never the program's own folders: its installation, its private temporary folders, its data folder.
    const CString temp = CString::FromUtf8(fs::temp_directory_path().string());
    const CString machinery[] = {GetInstallBase() + u"Exchange/", temp + u"/tenvaro-doc-Qx12ab/",
                                 GetTenvaroHomePath() + u"/Material", GetTenvaroHomePath()};
    for (const CString& own : machinery) {
        fs::create_directories(own.ToUtf8());
        EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83, own).strInitialDir, a + u"/") << own.ToUtf8();
        shown = ShowFile(script, false, own + u"/~4711.tmp", u"LV (*.zlv)|*.zlv|Alle Dateien (*.*)|*.*||");
        EXPECT_EQ(shown.strInitialDir, documents) << own.ToUtf8();
        EXPECT_EQ(shown.strFileName, CString(u"~4711.tmp"));
    }
    fs::remove(fs::path((temp + u"/tenvaro-doc-Qx12ab").ToUtf8()));
    // An existing file the caller proposes (a data set to add to) is shown where it lies.
    const CString dataSet = GetTenvaroHomePath() + u"/Material/SANI.mmd";
    { std::ofstream(dataSet.ToUtf8()) << "x"; }
    shown = ShowFile(script, false, dataSet, u"Materialdatensatz (*.mmd)|*.mmd||");
    EXPECT_EQ(PathJoin(shown.strInitialDir, shown.strFileName), dataSet);
    // ... nor is such a folder kept when a file there was chosen; a cancelled dialog keeps nothing either.
    ShowFile(script, true, u"*.D83", kD83, CString(), GetTenvaroHomePath() + u"/Material/x.d83");
    ShowFile(script, true, u"*.D83", kD83, b);
    EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83).strInitialDir, a + u"/");

    // A kept folder that is gone is not offered.
    fs::remove_all(a.ToUtf8());
    EXPECT_EQ(ShowFile(script, true, u"*.D83", kD83).strInitialDir, documents);
    EXPECT_EQ(LastFileDialogFolder(u"d83"), CString());

    // Folder dialogs: the folder named, else the one last chosen with the same title.
    script.AnswerPath(b);
    CPromptService::Instance().FolderDialog(u"Quellverzeichnis", GetTenvaroHomePath() + u"/Pivrel");
    EXPECT_EQ(script.Shown().back().strInitialDir, documents);
    script.AnswerPath(CString());
    CPromptService::Instance().FolderDialog(u"Quellverzeichnis");
    EXPECT_EQ(script.Shown().back().strInitialDir, b + u"/");
    EXPECT_TRUE(script.Unexpected().empty());
}
