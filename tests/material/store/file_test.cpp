// Data-set file: the byte layout (hand-assembled golden files), round trips, lazy reading, the save path with
// its failures, the lock between processes and change detection.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MatTestSupport.h"
#include "afx/AfxFileSafe.h"
#include "material/store/MmdRegistry.h"
#include "win32/CodePage.h"
#include "win32/PromptService.h"


namespace fs = std::filesystem;

namespace {

using MmdFile = MatStoreTest;

// Reads the whole file as raw bytes. A path that cannot be opened yields an empty string, because
// the stream iterator then equals the end iterator at once.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of this statement, which flushes and closes it. The
// bytes are therefore on disk before the caller reads or opens the file again. An existing file is
// truncated first.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Any stat failure counts as absent, not only a missing file. A path that exists but cannot be
// stat'ed also reads as false.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// Assembles a file by hand, word by word, as the layout describes it.
struct Layout
{
    // Chooses the text encoding in s(): UTF-8 when true, code page 1252 when false.
    bool mmd3;
    // The file bytes assembled so far, in the order the calls were made.
    std::string b;
    // Running checksum fed only by s(): words written with w() or tag() never count. It wraps
    // modulo 2^32 because it is unsigned.
    uint32_t sum = 0;
    // Appends v as four little-endian bytes, low byte first: w(2) adds 02 00 00 00.
    Layout& w(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    // Copies exactly four characters with no terminator, so the argument must have at least four.
    Layout& tag(const char* t)
    {
        b.append(t, 4);
        return *this;
    }
    // Writes a two-byte little-endian length of the encoded bytes, not of the characters. Then it
    // writes the bytes, each XORed with 0xA7. An empty text writes just 00 00 and adds nothing to
    // sum.
    Layout& s(const char16_t* text)
    {
        std::string bytes = mmd3 ? CString(text).ToUtf8() : StringToCodePage(1252, CString(text));
        // The length is taken before scrambling, and only its low 16 bits fit the two bytes.
        b.push_back(static_cast<char>(bytes.size()));
        b.push_back(static_cast<char>(bytes.size() >> 8));
        // XOR in place: the same scrambled bytes go both into the file and into the checksum
        // below.
        for (char& c : bytes)
            c = static_cast<char>(c ^ 0xA7);
        b += bytes;
        // The zero padding is applied only to the local copy used for summing; b already holds the
        // unpadded bytes. A 5-byte text is padded to 8 and adds two words to sum.
        bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
        for (size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
            sum += v;
        }
        return *this;
    }
};

// The small data set both golden files hold: a float price, a short text and a text table.
void BuildSmallSet()
{
    // Creation order sets the serial numbers listed in the name block of SmallGolden: Preis 2,
    // KurzText 3, A1 4, Info 5. Moving the handle creation between tables changes the expected
    // bytes.
    MMDTABLE price = MmdCreateTable(nullptr, u"Preis", MK_FLOAT, 1);
    MMDTABLE text = MmdCreateTable(nullptr, u"KurzText", MK_STRING, 1);
    MMDHANDLE a1 = MmdCreateHandle(u"A1");
    MMDTABLE info = MmdCreateTable(nullptr, u"Info", MK_STRLINE, 1);
    MmdSetFloat(2.5, price, a1, 0, 0);
    MmdSetString(u"Röhre", text, a1, 0, 0);
    // A text table takes key 0 and stores a single text with no per-key entries.
    MmdSetString(u"Hi", info, 0, 0, 0);
}

std::string SmallGolden(bool mmd3)
{
    // sum starts at 0 through its default member initializer.
    Layout l{mmd3, {}};
    // The magic differs by format. It is followed by the four-character ID and two fixed words,
    // which none of the other calls produce.
    l.tag(mmd3 ? "MMD3" : "MMD2").tag("TEST").w(2).w(0x01000005);
    // Only the MMD3 layout carries this extra text in the head; the MMD2 head has none.
    if (mmd3)
        l.s(u"");
    // The name block: a count of 4, then serial and name pairs in the creation order of
    // BuildSmallSet.
    l.w(4).w(2).s(u"Preis").w(3).s(u"KurzText").w(4).s(u"A1").w(5).s(u"Info");
    // The count after the tag equals the three table blocks that follow: two MMtb and one MMtm.
    l.tag("MMta").w(3);
    // Preis: Float, one value per key; one entry of key serial and float bits.
    l.tag("MMtb").w(2).w(0).w(3).w(1).w(0).w(0).s(u"").s(u"").s(u"");
    if (mmd3)
        l.s(u"");
    // The entry block: count 1, byte size 12, key serial 4 (A1) and 0x40200000, the IEEE
    // single-precision bits of 2.5. The size 12 covers the count, key and value words, as the
    // formula on the KurzText line does.
    l.s(u"").w(0).w(0).w(1).w(12).w(4).w(0x40200000);
    // KurzText: String; the entry is the key serial and a string.
    l.tag("MMtb").w(3).w(0).w(1).w(1).w(0).w(0).s(u"").s(u"").s(u"");
    if (mmd3)
        l.s(u"");
    // The ö takes two bytes in UTF-8 and one in code page 1252, so the text is 6 or 5 bytes long.
    size_t textBytes = mmd3 ? 6 : 5; // "Röhre"
    // The size is count + key + length prefix + text: 4+4+2+5 = 15 for MMD2 and 16 for MMD3.
    l.s(u"").w(0).w(0).w(1).w(static_cast<uint32_t>(4 + 4 + 2 + textBytes)).w(4).s(u"Röhre");
    // Info: a text table.
    l.tag("MMtm");
    if (mmd3) {
        // The size 20 matches, in order, the size word itself, w(5), w(0), a two-byte length, two
        // text bytes and the last w(0).
        l.w(4 + 4 + 4 + 2 + 2 + 4).w(5).w(0).s(u"Hi").w(0);
    } else {
        l.w(4 + 4 + 4 + 2 + 2 + 4).w(5).w(0);
        // In MMD2 the text table's text is written raw, neither scrambled nor summed. Unlike s(),
        // it adds nothing to the checksum.
        l.b += std::string("\x02\x00Hi", 4);
        l.w(0);
    }
    l.tag("chks");
    // The checksum word follows its tag. It is taken before w() is called, although w() never
    // changes sum.
    uint32_t sum = l.sum;
    l.w(sum);
    return l.b;
}

TEST_F(MmdFile, SmallFilesMatchTheLayoutByteForByteAndReadBack)
{
    // Both formats go through the same steps. The unload at the start of each round drops what the
    // previous round loaded.
    for (bool mmd3 : {false, true}) {
        SCOPED_TRACE(mmd3 ? "MMD3" : "MMD2");
        MmdUnloadAllDataSets();
        std::string dir = Dir();
        CMatDatenSatz* set = NewSet();
        // The format is set before the set is filled. "Röhre" fits code page 1252, so filling does
        // not switch an MMD2 set to MMD3.
        set->m_bMMD3 = mmd3;
        BuildSmallSet();
        std::string path = dir + "/small.mmd";
        ASSERT_TRUE(set->SaveFile(CString(path))) << set->m_strError.ToUtf8();
        // The saved bytes must equal the hand-assembled layout exactly, including the checksum.
        EXPECT_EQ(ReadBytes(path), SmallGolden(mmd3));

        // The same bytes written by someone else read here.
        std::string foreign = dir + "/foreign.mmd";
        WriteBytes(foreign, SmallGolden(mmd3));
        MmdUnloadAllDataSets();
        ASSERT_TRUE(MmdAddDataSetFile(CString(foreign)));
        MMDTABLE t = nullptr;
        // The qualified name carries the file's ID before the backslash; Preis is then opened
        // without it.
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"TEST\\KurzText"), MMD_OK);
        CString text;
        EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
        EXPECT_EQ(text, u"Röhre");
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"Preis"), MMD_OK);
        double price = 0;
        EXPECT_EQ(MmdGetFloat(price, t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
        EXPECT_EQ(price, 2.5);
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"Info"), MMD_OK);
        EXPECT_EQ(MmdGetString(text, t, 0, 0, 0), MMD_OK);
        EXPECT_EQ(text, u"Hi");
        // A handle created now belongs to the loaded set, whose version must follow the file's
        // magic.
        EXPECT_EQ(MmdGetFormatVersion(MmdCreateHandle(u"x")), mmd3 ? 3 : 2);
    }
}

// A set with every kind, sub-tables, several values per key, structures and a text table with a sub-table.
void BuildRichSet()
{
    MMDHANDLE k1 = MmdCreateHandle(u"K1"), k2 = MmdCreateHandle(u"K2");
    MMDTABLE h = MmdCreateTable(nullptr, u"Hdl", MK_HANDLE, 1);
    // A handle table stores another key (K2) as the value for K1.
    MmdSetValue(k2, h, k1, 0, 0);
    MMDTABLE s = MmdCreateTable(nullptr, u"Str", MK_STRING, 2);
    MmdSetString(u"eins", s, k1, 0, 0);
    MmdSetString(u"zwei", s, k1, 1, 0);
    // DE is a sub-table of Str. It alone holds K2, which the reading test later expects Str to
    // answer.
    MMDTABLE de = MmdCreateTable(s, u"DE", MK_STRING, 1);
    MmdSetString(u"Sprache", de, k2, 0, 0);
    MMDTABLE st = MmdCreateTable(nullptr, u"Struct", MK_STRUCT, 1);
    const DWORD def[] = {3, MSF_STRING, MSF_HANDLE, 2};
    // The definition array is passed as it stands; its values are not spelled out here.
    MmdSetTableStruct(st, def);
    MmdSetString(u"r0", st, k1, 0, 0);
    MmdSetValue(k1, st, k1, 1, 1);
    MmdSetValue(77, st, k1, 1, 2);
    MmdSetTableComment(st, u"[0] Text\r\n[1] Handle");
    // Int allows three values per key, but only index 2 of K2 is set, leaving earlier indexes
    // empty.
    MMDTABLE i = MmdCreateTable(st, u"Int", MK_INTEGER, 3);
    MmdSetInt(-1, i, k2, 2, 0);
    MmdSetTableFlags(i, MTF_LISTFORM | MTF_DEFAULT, 0);
    MMDTABLE v = MmdCreateTable(nullptr, u"Void", MK_VOID, 1);
    // A void table holds keys only, with no values.
    MmdAddKey(v, k1);
    MmdAddKey(v, k2);
    MMDTABLE sa = MmdCreateTable(nullptr, u"SA", MK_STRINGARRAY, 1);
    MmdSetString(u"a", sa, 0, 0, 0);
    // Index 1 is left empty, so the array has a gap that must survive the round trip.
    MmdSetString(u"c", sa, 0, 2, 0);
    MMDTABLE dw = MmdCreateTable(nullptr, u"DW", MK_DWORDARRAY, 1);
    MmdSetValue(5, dw, 0, 1, 0);
    MMDTABLE line = MmdCreateTable(nullptr, u"Line", MK_STRLINE, 1);
    MmdSetString(u"Zeile", line, 0, 0, 0);
    // A sub-table below a text table, reached later as "Line.Below".
    MMDTABLE below = MmdCreateTable(line, u"Below", MK_UNISTRING, 1);
    MmdSetString(u"uni", below, k1, 0, 0);
}

TEST_F(MmdFile, EveryKindRoundTripsByteForByteThroughLazyReading)
{
    for (bool mmd3 : {false, true}) {
        SCOPED_TRACE(mmd3 ? "MMD3" : "MMD2");
        MmdUnloadAllDataSets();
        std::string dir = Dir();
        CMatDatenSatz* set = NewSet();
        set->m_bMMD3 = mmd3;
        // The header text survives only in MMD3; the check further down expects it empty after an
        // MMD2 round.
        set->m_strHeaderText = u"Kopf";
        BuildRichSet();
        ASSERT_TRUE(set->SaveFile(CString(dir + "/a.mmd"))) << set->m_strError.ToUtf8();
        MmdUnloadAllDataSets();

        ASSERT_TRUE(OpenFile(dir + "/a.mmd"));
        CMatDatenSatz* loaded = MmdCurrentSet();
        ASSERT_NE(loaded, nullptr);
        // Only heads are read: the entries wait in the file until they are needed.
        MMDTABLE st = nullptr;
        ASSERT_EQ(MmdOpenTable(st, nullptr, u"Struct"), MMD_OK);
        // A nonzero file position means the table's entries have not been read yet.
        EXPECT_NE(st->m_filePos, 0u);
        CString text;
        EXPECT_EQ(MmdGetString(text, st, MmdFindHandle(u"K1"), 0, 0), MMD_OK);
        EXPECT_EQ(text, u"r0");
        // Reading one value loads the whole table, which clears its file position.
        EXPECT_EQ(st->m_filePos, 0u);
        DWORD w = 0;
        EXPECT_EQ(MmdGetValue(w, st, MmdFindHandle(u"K1"), 1, 1), MMD_OK);
        EXPECT_EQ(w, MmdFindHandle(u"K1"));
        MMDTABLE t = nullptr;
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"Line.Below"), MMD_OK);
        EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"K1"), 0, 0), MMD_OK);
        EXPECT_EQ(text, u"uni");
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"Str"), MMD_OK);
        EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"K1"), 1, 0), MMD_OK);
        EXPECT_EQ(text, u"zwei");
        EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"K2"), 0, 0), MMD_OK) << "the language sub-table answers";
        EXPECT_EQ(text, u"Sprache");
        EXPECT_EQ(loaded->m_strHeaderText, mmd3 ? u"Kopf" : u"");

        // Saving again reads everything in first and writes the same bytes.
        ASSERT_TRUE(loaded->SaveFile(CString(dir + "/b.mmd"))) << loaded->m_strError.ToUtf8();
        EXPECT_EQ(ReadBytes(dir + "/a.mmd"), ReadBytes(dir + "/b.mmd"));
    }
}

TEST_F(MmdFile, TablesOf129KeysAreHashedUnlessFlaggedAsList)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    // A table is kept as a list up to 128 keys and hashed from 129, unless MTF_LISTFORM forces the
    // list.
    for (auto [name, keys, flags] : {std::tuple{u"L128", 128, 0u}, {u"H129", 129, 0u}, {u"F129", 129, MTF_LISTFORM}}) {
        MMDTABLE t = MmdCreateTable(nullptr, name, MK_INTEGER, 1);
        MmdSetTableFlags(t, flags, 0);
        for (int i = 0; i < keys; ++i) {
            CString name = CString::Formatted(u"k%d", i);
            // Later tables reuse the keys k0.. that earlier tables created, so each name gets one
            // handle.
            MMDHANDLE k = MmdFindHandle(name);
            MmdSetInt(i, t, k ? k : MmdCreateHandle(name), 0, 0);
        }
    }
    ASSERT_TRUE(set->SaveFile(CString(dir + "/k.mmd")));
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(dir + "/k.mmd"));
    for (auto [name, list] : {std::pair{u"L128", true}, {u"H129", false}, {u"F129", true}}) {
        MMDTABLE t = nullptr;
        ASSERT_EQ(MmdOpenTable(t, nullptr, name), MMD_OK);
        // The counts come back from the file: 128 for L128 and 129 for both others.
        EXPECT_EQ(MmdGetCount(t, 0), CString(name) == u"L128" ? 128 : 129);
        EXPECT_EQ(MmdKeyed(t)->IsListForm(), list) << CString(name).ToUtf8();
        int v = -1;
        // k100 exists in all three tables, so every form must find its value.
        EXPECT_EQ(MmdGetInt(v, t, MmdFindHandle(u"k100"), 0, 0), MMD_OK);
        EXPECT_EQ(v, 100);
    }
}

TEST_F(MmdFile, SavingKeepsABackupAndAFailedStepLeavesTheOldFile)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    BuildSmallSet();
    std::string path = dir + "/set.mmd";
    // The first save has no earlier file, so no .bak may appear.
    ASSERT_TRUE(set->SaveFile(CString(path)));
    std::string first = ReadBytes(path);
    EXPECT_FALSE(set->m_bModified);
    EXPECT_FALSE(Exists(dir + "/set.bak")) << "nothing to back up the first time";

    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"KurzText");
    MmdSetString(u"Rohrbogen", t, MmdFindHandle(u"A1"), 0, 0);
    // Every open, write, sync and rename of the save fails in turn: the old file stays, the error is told,
    // nothing is left beside it, and the changes still wait to be saved.
    int round = 0;
    for (AfxFileStep step : {AfxFileStep::Open, AfxFileStep::Write, AfxFileStep::Sync, AfxFileStep::Rename}) {
        const std::string before = ReadBytes(path);
        MmdSetString(CString::Formatted(u"Rohrbogen %d", ++round), t, MmdFindHandle(u"A1"), 0, 0);
        // n selects which call of the step fails: the first, then the second, and so on. Once the
        // save makes fewer than n such calls, no failure was injected, the save succeeds and the
        // loop ends. Thus each call of each kind fails once.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " call " << n);
            // A failed write reports a full disk (ENOSPC); the other steps report EIO. The check
            // below expects each error's own text in m_strError.
            AfxFailFileStep(step, n, step == AfxFileStep::Write ? ENOSPC : EIO);
            const bool saved = set->SaveFile();
            const int calls = AfxFileStepCount(step);
            AfxResetFileSteps();
            if (calls < n) {
                ASSERT_TRUE(saved) << "the save made no such call, so nothing failed";
                break;
            }
            ASSERT_FALSE(saved);
            EXPECT_NE(set->m_strError.Find(step == AfxFileStep::Write ? u"voll" : u"Ein- oder Ausgabefehler"), -1)
                << set->m_strError.ToUtf8();
            EXPECT_TRUE(set->m_bModified) << "the changes still wait to be saved";
            EXPECT_EQ(ReadBytes(path), before);
            // The backup is removed from the listing because whether it exists depends on earlier
            // rounds. What remains must be exactly the data file and its lock file.
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir))
                names.insert(entry.path().filename().string());
            names.erase("set.bak");
            EXPECT_EQ(names, (std::set<std::string>{"set.mmd", "set.$$mmd"})) << "no temporary is left";
        }
        // The save that ended the loop first moved the old content into the backup.
        EXPECT_EQ(ReadBytes(dir + "/set.bak"), before);
        EXPECT_NE(ReadBytes(path), before);
    }
    // Saving into a folder that cannot take the new file fails cleanly too, and closing tells the user.
    EXPECT_FALSE(set->SaveFile(CString(dir + "/missing/folder/x.mmd")));
    EXPECT_EQ(set->m_strPath, CString(path)) << "a failed save under another name keeps the old name";
    MmdSetString(u"Bogen", t, MmdFindHandle(u"A1"), 0, 0);
    // The path is pointed at the missing folder so that the save on closing fails.
    set->m_strPath = CString(dir + "/missing/folder/x.mmd");
    CPromptScript script;
    MmdSaveAndUnlockDataSets(1);
    // The failed save on closing must be told exactly once, and the set keeps its unsaved changes.
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_NE(script.Texts()[0].Find(u"nicht gespeichert"), -1);
    EXPECT_TRUE(set->m_bModified);
}

TEST_F(MmdFile, SideFilesTakeTheExtensionsPlaceAndNeverTheDataSetsName)
{
    // Name, backup after a second save, and what may never appear beside it.
    const struct
    {
        const char* name;
        const char* backup;
        const char* lock;
    } cases[] = {{"set.mmd", "set.bak", "set.$$mmd"},
                 {"plain", "plain.bak", "plain.$$mmd"},
                 {"preise.bak", "preise.bak.bak", "preise.$$mmd"},
                 {"v1.2/set", "v1.2/set.bak", "v1.2/set.$$mmd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        const std::string dir = Dir();
        // Created in every round, since only the last case saves into it.
        fs::create_directories(dir + "/v1.2");
        const std::string path = dir + "/" + c.name;
        // The lock path is checked before anything is saved, straight from SideFilePath.
        EXPECT_EQ(CMatDatenSatz::SideFilePath(CString(path), u".$$mmd"), CString(dir + "/" + c.lock));
        CMatDatenSatz* set = NewSet();
        BuildSmallSet();
        ASSERT_TRUE(set->SaveFile(CString(path)));
        const std::string first = ReadBytes(path);
        MMDTABLE t = nullptr;
        MmdOpenTable(t, nullptr, u"KurzText");
        MmdSetString(u"Rohrbogen", t, MmdFindHandle(u"A1"), 0, 0);
        // The second save writes the backup, which must hold the first save's bytes.
        ASSERT_TRUE(set->SaveFile());
        EXPECT_EQ(ReadBytes(dir + "/" + c.backup), first);
        EXPECT_NE(ReadBytes(path), first);
        size_t files = 0;
        // Counts only regular files in the folder that holds the set, so the subfolder itself is
        // not counted.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_LE(files, 3u) << "the set, its backup and at most its lock";
    }
}

TEST_F(MmdFile, ADeletedTableSurvivesASaveAndComesBackWhole)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    BuildSmallSet();
    ASSERT_TRUE(set->SaveFile(CString(dir + "/d.mmd")));
    set->ReleaseLock(true);
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(dir + "/d.mmd"));
    set = MmdCurrentSet();
    MMDTABLE t = nullptr;
    ASSERT_EQ(MmdOpenTable(t, nullptr, u"KurzText"), MMD_OK);
    // The entries are still in the file when the table is deleted, and the save then replaces that
    // file.
    ASSERT_NE(t->m_filePos, 0u) << "still in the file";
    ASSERT_EQ(MmdDeleteTable(t), MMD_OK);
    ASSERT_TRUE(set->SaveFile());
    // Restoring after the save must give the full entries back, although the file they came from
    // was rewritten.
    ASSERT_EQ(MmdRestoreTable(t), MMD_OK);
    CString text;
    EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
    EXPECT_EQ(text, u"Röhre");
}

TEST_F(MmdFile, TextsTheFileCannotHoldAreReportedAndBitValuesNeverDropped)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    MMDTABLE t = MmdCreateTable(nullptr, u"T", MK_STRING, 1);
    // 70000 code units need more than the two-byte length prefix can hold (at most 65535). The
    // save fails, names the length and creates no file.
    MmdSetString(CString(std::u16string(70000, u'x')), t, MmdCreateHandle(u"k"), 0, 0);
    EXPECT_FALSE(set->SaveFile(CString(dir + "/long.mmd")));
    EXPECT_NE(set->m_strError.Find(u"70000"), -1) << set->m_strError.ToUtf8();
    EXPECT_FALSE(Exists(dir + "/long.mmd"));

    MmdUnloadAllDataSets();
    set = NewSet();
    MMDTABLE bits = MmdCreateTable(nullptr, u"Bits", MK_BIT, 1);
    MmdSetValue(0x5, bits, MmdCreateHandle(u"b"), 0, 0);
    // The same set saves once MMD3 is switched on, and the value 5 reads back whole.
    EXPECT_FALSE(set->SaveFile(CString(dir + "/bits2.mmd"))) << "MMD2 has no room for bit values";
    EXPECT_NE(set->m_strError.Find(u"Bits"), -1);
    set->m_bMMD3 = true;
    ASSERT_TRUE(set->SaveFile(CString(dir + "/bits3.mmd")));
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(dir + "/bits3.mmd"));
    MmdOpenTable(bits, nullptr, u"Bits");
    DWORD v = 0;
    EXPECT_EQ(MmdGetValue(v, bits, MmdFindHandle(u"b"), 0, 0), MMD_OK);
    EXPECT_EQ(v, 5u);
}

TEST_F(MmdFile, TextsOutsideTheAnsiCodePageSwitchTheSetToMmd3)
{
    struct Case
    {
        const char16_t* text;
        bool mmd3;
    } cases[] = {{u"Größe 1/2\" €", false}, {u"Ω-Profil", true}, {u"Łódź", true}};
    for (const Case& c : cases) {
        MmdUnloadAllDataSets();
        CMatDatenSatz* set = NewSet();
        MMDTABLE t = MmdCreateTable(nullptr, u"T", MK_STRING, 1);
        MmdSetString(c.text, t, MmdCreateHandle(u"k"), 0, 0);
        EXPECT_EQ(set->m_bMMD3, c.mmd3) << CString(c.text).ToUtf8();
    }
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = NewSet();
    MmdCreateHandle(u"Ω");
    // Only a handle name with Ω is created, yet the format switches.
    EXPECT_TRUE(set->m_bMMD3) << "a name counts as well";
}

TEST_F(MmdFile, BrokenFilesAreRefusedWithAClearError)
{
    std::string dir = Dir();
    std::string good = SmallGolden(false);
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 30)},
        {"junk-after-magic", std::string("MMD2TEST") + std::string(64, '\xFF')},
    };
    for (const Case& c : cases) {
        MmdUnloadAllDataSets();
        CPromptScript script;
        std::string path = dir + "/" + c.name + ".mmd";
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(MmdAddDataSetFile(CString(path))) << c.name;
        // Each refused file is reported in exactly one prompt.
        ASSERT_EQ(script.Texts().size(), 1u) << c.name;
        EXPECT_NE(script.Texts()[0].Find(u"kann nicht gelesen werden"), -1);
    }
    WriteBytes(dir + "/text.mmd", "not a data set");
    // A file without the magic is refused too; only the return value is checked.
    EXPECT_FALSE(MmdAddDataSetFile(CString(dir + "/text.mmd")));
}

TEST_F(MmdFile, ATableThatCannotBeReadKeepsTheFileFromBeingReplaced)
{
    std::string dir = Dir();
    std::string bytes = SmallGolden(false);
    size_t at = bytes.find(std::string("\x05\x00\xF5\x51", 4)); // the length of "Röhre"
    ASSERT_NE(at, std::string::npos);
    // Both bytes set to 0xFF make the claimed length 65535, far past the end of the file.
    bytes[at] = bytes[at + 1] = '\xFF';
    WriteBytes(dir + "/bad.mmd", bytes);
    // Opening reads only the heads, so the damage shows only once KurzText's entries are read.
    ASSERT_TRUE(OpenFile(dir + "/bad.mmd")) << "the heads are sound";
    CMatDatenSatz* set = MmdCurrentSet();
    CPromptScript script;
    MMDTABLE t = nullptr;
    ASSERT_EQ(MmdOpenTable(t, nullptr, u"KurzText"), MMD_OK);
    CString text;
    // The unreadable table answers as if the key were absent, and the failure is reported in one
    // prompt.
    EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0), MMD_E_NOKEY);
    EXPECT_EQ(script.Texts().size(), 1u);
    MMDTABLE price = nullptr;
    MmdOpenTable(price, nullptr, u"Preis");
    // Changing Preis marks the set modified, so the save below has something to write.
    MmdSetFloat(3, price, MmdFindHandle(u"A1"), 0, 0);
    // Two tries show the refusal lasts: the damaged file is never replaced while a table in it
    // could not be read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(set->SaveFile()) << attempt;
        EXPECT_EQ(ReadBytes(dir + "/bad.mmd"), bytes);
    }
}

TEST_F(MmdFile, AnEntryCountTheFileCannotHoldIsRefusedBeforeAnythingIsReserved)
{
    // The price table's one entry claims half a billion: reserving for them would take gigabytes.
    for (bool mmd3 : {false, true}) {
        SCOPED_TRACE(mmd3 ? "MMD3" : "MMD2");
        MmdUnloadAllDataSets();
        std::string dir = Dir();
        std::string bytes = SmallGolden(mmd3);
        const std::string entries("\x01\x00\x00\x00\x0C\x00\x00\x00\x04\x00\x00\x00", 12); // count, bytes, key
        size_t at = bytes.find(entries);
        ASSERT_NE(at, std::string::npos);
        // Byte 3 is the high byte of the little-endian count. With 0x20 there the count becomes
        // 0x20000001 = 536870913 entries.
        bytes[at + 3] = '\x20';
        WriteBytes(dir + "/count.mmd", bytes);
        ASSERT_TRUE(OpenFile(dir + "/count.mmd")) << "the heads are sound";
        CPromptScript script;
        MMDTABLE price = nullptr;
        ASSERT_EQ(MmdOpenTable(price, nullptr, u"Preis"), MMD_OK);
        double value = 0;
        // The bad count fails the read of Preis alone, with one prompt that names the file.
        EXPECT_NE(MmdGetFloat(value, price, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
        ASSERT_EQ(script.Texts().size(), 1u);
        EXPECT_NE(script.Texts()[0].Find(u"count.mmd"), -1) << script.Texts()[0].ToUtf8();
        CString text;
        MMDTABLE shortText = nullptr;
        ASSERT_EQ(MmdOpenTable(shortText, nullptr, u"KurzText"), MMD_OK);
        EXPECT_EQ(MmdGetString(text, shortText, MmdFindHandle(u"A1"), 0, 0), MMD_OK) << "the other tables read";
        EXPECT_EQ(text, u"Röhre");
    }
}

TEST_F(MmdFile, TheLockKeepsASecondProcessOutAndNamesItsHolder)
{
    std::string dir = Dir();
    std::string path = dir + "/shared.mmd";
    CMatDatenSatz* set = NewSet();
    BuildSmallSet();
    ASSERT_TRUE(set->SaveFile(CString(path)));
    MmdUnloadAllDataSets();

    // ready carries the child's result to the parent. done keeps the child, and so its lock, alive
    // until the parent is finished.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        MmdUnloadAllDataSets();
        // Opening and locking must succeed in the child, where MmdLockDataSet returns zero.
        bool ok = OpenFile(path) && !MmdLockDataSet(1);
        char c = ok ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // _exit ends the child without running atexit handlers or flushing stdio, so the test
        // framework does not go on running in the copy.
        _exit(0);
    }
    // The parent closes the ends it does not use. If the child exits without writing, the read
    // returns 0 and fails the assertion.
    close(ready[1]);
    close(done[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child could not open the file";
    ASSERT_EQ(c, '1');

    CPromptScript script;
    ASSERT_TRUE(OpenFile(path));
    // The parent can still open the file, but only read-only while the child holds the lock.
    EXPECT_TRUE(MmdIsReadOnly());
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"KurzText");
    EXPECT_EQ(MmdSetString(u"x", t, MmdFindHandle(u"A1"), 0, 0), MMD_E_READONLY);
    EXPECT_NE(MmdCurrentSet()->LockHolder().Find(CString::Formatted(u"Prozess %d", static_cast<int>(child))), -1)
        << MmdCurrentSet()->LockHolder().ToUtf8();
    // Locking fails here with a nonzero result, and the prompt must name the child's process
    // number.
    EXPECT_TRUE(MmdLockDataSet(1));
    ASSERT_FALSE(script.Texts().empty());
    EXPECT_NE(script.Texts().back().Find(CString::Formatted(u"%d", static_cast<int>(child))), -1);
    // Nobody deletes a data set that someone else is working on.
    EXPECT_EQ(MmdDeleteDataSetFile(MmdCurrentSet()->DataSetHandle()), 0);
    EXPECT_TRUE(Exists(path));

    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The lock file is left behind, but nobody holds it: it is taken over.
    EXPECT_TRUE(Exists(dir + "/shared.$$mmd"));
    // After the holder's exit the set becomes writable without being opened again.
    EXPECT_FALSE(MmdIsReadOnly());
    EXPECT_EQ(MmdSetString(u"x", t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
    MmdSaveAndUnlockDataSets(1);
    EXPECT_FALSE(Exists(dir + "/shared.$$mmd")) << "a saved set releases and removes its lock";
}

TEST_F(MmdFile, ChangesOfAnotherProcessAreTakenButNeverOverUnsavedWork)
{
    std::string dir = Dir();
    std::string path = dir + "/c.mmd";
    CMatDatenSatz* writer = NewSet();
    BuildSmallSet();
    ASSERT_TRUE(writer->SaveFile(CString(path)));
    writer->ReleaseLock(true);
    MmdUnloadAllDataSets();

    ASSERT_TRUE(OpenFile(path));
    CMatDatenSatz* reader = MmdCurrentSet();
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"KurzText");
    MMDHANDLE a1 = MmdFindHandle(u"A1");
    CString text;
    MmdGetString(text, t, a1, 0, 0);
    EXPECT_EQ(text, u"Röhre");

    // Another program saves a new version.
    std::string changed = SmallGolden(false);
    // The existing bytes are located by search, then the first scrambled character is replaced by
    // 'B' XOR 0xA7, the same scrambling Layout uses. The length stays as it was.
    size_t at = changed.find(std::string("\xF5\x51\xCF\xD5\xC2", 5)); // "Röhre" scrambled
    ASSERT_NE(at, std::string::npos);
    changed[at] = static_cast<char>('B' ^ 0xA7);
    WriteBytes(path, changed);
    // The rewrite keeps the file's size, yet it is taken and the new text is read.
    ASSERT_TRUE(reader->CheckFileChange(true));
    MmdGetString(text, t, a1, 0, 0);
    EXPECT_EQ(text, u"Böhre");

    // With unsaved changes here, the new file is not loaded over them: the conflict is reported.
    MmdSetString(u"mine", t, a1, 0, 0);
    reader->ReleaseLock(false);
    changed[at] = static_cast<char>('C' ^ 0xA7);
    // Four bytes appended make this version differ in size from the one before.
    changed += "    "; // another size
    WriteBytes(path, changed);
    CPromptScript script;
    // The unsaved "mine" wins: the change is refused and reported, and the set stays modified.
    EXPECT_FALSE(reader->CheckFileChange(true));
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_NE(script.Texts()[0].Find(u"ungespeicherten"), -1);
    MmdGetString(text, t, a1, 0, 0);
    EXPECT_EQ(text, u"mine");
    EXPECT_TRUE(reader->m_bModified);
}

TEST_F(MmdFile, UnreachableRegisteredFilesStayRegistered)
{
    std::string dir = Dir();
    CMatDatenSatz* set = NewSet();
    BuildSmallSet();
    ASSERT_TRUE(set->SaveFile(CString(dir + "/here.mmd")));
    MmdUnloadAllDataSets();
    // The list holds one file that exists and one path that cannot be reached.
    MmdWriteDataSetList({CString(dir + "/here.mmd"), CString("/mnt/share/away.mmd")});
    // Only the reachable file is activated. The other stays in the list and is reported as
    // unavailable.
    EXPECT_EQ(MmdActivateDataSets(nullptr), 1);
    std::vector<CString> list = MmdReadDataSetList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], u"/mnt/share/away.mmd");
    std::vector<CString> away = MmdUnavailablePaths();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0], u"/mnt/share/away.mmd");
}

} // namespace

namespace {

class MmdDataSets : public MatStoreTest
{
protected:
    // A saved data set of the ID at the path, unloaded again.
    void Saved(const std::string& path, const char* id)
    {
        CMatDatenSatz* set = NewSet(id);
        BuildSmallSet();
        ASSERT_TRUE(set->SaveFile(CString(path)));
        // The lock is released before unloading, so a later open in the same test can write.
        set->ReleaseLock(true);
        MmdUnloadAllDataSets();
    }
};

// An ID of two characters comes back from its file filled with blanks; the set is found by either form.
TEST_F(MmdDataSets, AShortIdIsFoundAfterItsFileFilledItWithBlanks)
{
    std::string dir = Dir();
    Saved(dir + "/tw.mmd", "TW");
    ASSERT_NE(MmdRegisterDataSetFile(CString(dir + "/tw.mmd"), 0), 0u);
    // The set in slot 0 is found by the bare ID and by its blank-filled form, but not by a shorter
    // or longer ID.
    EXPECT_EQ(MmdFindDataSetById(u"TW"), 0);
    EXPECT_EQ(MmdFindDataSetById(u"TW  "), 0);
    EXPECT_EQ(MmdFindDataSetById(u"T"), -1);
    EXPECT_EQ(MmdFindDataSetById(u"TWX"), -1);
}

TEST_F(MmdDataSets, RegisteringFindsSetsByIdAndReplacesOnRequest)
{
    std::string dir = Dir();
    Saved(dir + "/a.mmd", "HERA");
    Saved(dir + "/b.mmd", "HERA");
    Saved(dir + "/c.mmd", "OTHR");
    // The first registered set answers 0x1000000. The second file has the same ID and, without
    // replacement, gets that same value.
    EXPECT_EQ(MmdRegisterDataSetFile(CString(dir + "/a.mmd"), 0), 0x1000000u);
    EXPECT_EQ(MmdRegisterDataSetFile(CString(dir + "/b.mmd"), 0), 0x1000000u) << "the same ID answers the set it has";
    // With replacement the second file gets its own slot and 0x2000000, and slot 0 is switched
    // off.
    EXPECT_EQ(MmdRegisterDataSetFile(CString(dir + "/b.mmd"), 1), 0x2000000u);
    EXPECT_EQ(CMatLibrary::Instance().SetAt(0)->m_nActive, 0) << "the replaced set is switched off";
    EXPECT_EQ(MmdOpenDataSetId(CString(dir + "/c.mmd"), 0), u"OTHR");
    EXPECT_EQ(MmdRegisterDataSetFile(CString(dir + "/none.mmd"), 0), 0u);
    // 192 keeps a set with the same ID and path, and switches off one with another path.
    MmdOpenDataSet(CString(dir + "/c.mmd"));
    // a, b and c each hold one slot, and opening c again adds none.
    EXPECT_EQ(CMatLibrary::Instance().SlotCount(), 3);
    EXPECT_EQ(MmdFindDataSetById(u"OTHR"), 2);
    EXPECT_EQ(MmdFindDataSetById(u"NONE"), -1);
    // Names with an ID find their set, lazily loaded on first use.
    MMDHANDLE h = MmdFindHandle(u"OTHR\\A1");
    // The handle's top byte is the slot index plus one: 1 for slot 0, 2 for slot 1, and 3 here for
    // OTHR in slot 2.
    EXPECT_EQ(h >> 24, 3u);
    CString path;
    EXPECT_NE(MmdGetHandlePath(path, h), 0);
    EXPECT_EQ(path, u"OTHR\\A1");
}

// A data set added by a relative name is registered (and held) under its absolute path, so that the next start
// finds it from wherever it starts; one loaded for a look is not registered at all.
TEST_F(MmdDataSets, ARegisteredFileIsRegisteredUnderItsAbsolutePathAndALookRegistersNothing)
{
    const std::string dir = Dir();
    Saved(dir + "/rel.mmd", "HERA");
    MmdWriteDataSetList({});
    // The working folder is changed so that the relative names resolve inside dir; it is restored
    // before the list is compared.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    // Loading for a look must leave the registered list empty.
    EXPECT_TRUE(MmdLoadDataSetFile(u"rel.mmd"));
    EXPECT_TRUE(MmdReadDataSetList().empty()) << "a look registered the file";
    MmdUnloadAllDataSets();
    // Adding "./rel.mmd" registers, and keeps in the set's path, the absolute path under dir.
    EXPECT_TRUE(MmdAddDataSetFile(u"./rel.mmd"));
    fs::current_path(before);
    EXPECT_EQ(MmdReadDataSetList(), (std::vector<CString>{CString::FromUtf8(dir + "/rel.mmd")}));
    CMatLibrary& lib = CMatLibrary::Instance();
    ASSERT_GT(lib.SlotCount(), 0);
    EXPECT_EQ(lib.SetAt(lib.SlotCount() - 1)->m_strPath, CString::FromUtf8(dir + "/rel.mmd"));
    // A path that is already absolute is registered unchanged.
    MmdAddRegisteredPath(u"/abs/elsewhere.mmd");
    EXPECT_EQ(MmdReadDataSetList().back(), u"/abs/elsewhere.mmd") << "an absolute path stays as it is";
    // The list is emptied again so that later tests start with no registered files.
    MmdWriteDataSetList({});
}

TEST_F(MmdDataSets, ClosingAsksForChangedSetsAndANameForNewOnes)
{
    std::string dir = Dir();
    Saved(dir + "/asked.mmd", "HERA");
    ASSERT_TRUE(OpenFile(dir + "/asked.mmd"));
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"KurzText");
    MmdSetString(u"neu", t, MmdFindHandle(u"A1"), 0, 0);
    // A new set with an ID but no file yet, which the closing must name through the scripted path.
    CMatDatenSatz* fresh = NewSet("USER");
    MmdCreateTable(nullptr, u"Eigene", MK_VOID, 1);

    CPromptScript script;
    // No is given to the "changed" question about asked.mmd, so that change is dropped.
    script.Answer(IDNO, CString(u"wurde verändert"));
    script.AnswerPath(CString(dir + "/user.mmd"));
    MmdSaveAndUnlockDataSets(0);
    // No prompt arrived without a scripted answer, and every scripted answer was used.
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_TRUE(fs::exists(dir + "/user.mmd")) << "the user's own set is saved without asking";
    EXPECT_FALSE(fresh->m_bModified);
    std::vector<CString> registered = MmdReadDataSetList();
    // The list holds two entries, the second being the newly named file.
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[1], CString(dir + "/user.mmd")) << "a newly named file is registered";
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(dir + "/asked.mmd"));
    MmdOpenTable(t, nullptr, u"KurzText");
    CString text;
    MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0);
    EXPECT_EQ(text, u"Röhre") << "answered No: the file keeps its text";
}

TEST_F(MmdDataSets, DeletingAsksAndRemovesTheFileAndItsBackup)
{
    std::string dir = Dir();
    Saved(dir + "/gone.mmd", "HERA");
    ASSERT_TRUE(OpenFile(dir + "/gone.mmd"));
    // A second save of an existing file leaves the .bak checked below.
    ASSERT_TRUE(MmdCurrentSet()->SaveFile()); // leaves a backup
    ASSERT_TRUE(fs::exists(dir + "/gone.bak"));
    MMDHANDLE ds = MmdCurrentSet()->DataSetHandle();
    CPromptScript script;
    script.Answer(IDNO, CString(u"entgültig gelöscht"));
    // Answered No, the delete returns 0 and the file stays.
    EXPECT_EQ(MmdDeleteDataSetFile(ds), 0);
    EXPECT_TRUE(fs::exists(dir + "/gone.mmd"));
    // The question that gets Yes must name the file's path in angle brackets.
    script.Answer(IDYES, CString(u"<" + CString(dir + "/gone.mmd") + u">"));
    EXPECT_EQ(MmdDeleteDataSetFile(ds), 1);
    EXPECT_FALSE(fs::exists(dir + "/gone.mmd"));
    EXPECT_FALSE(fs::exists(dir + "/gone.bak"));
    EXPECT_FALSE(fs::exists(dir + "/gone.$$mmd"));
    // The deleted set's slot stays empty rather than being reused.
    EXPECT_EQ(CMatLibrary::Instance().SetAt(0), nullptr) << "the slot stays empty, never reused";
    EXPECT_TRUE(script.Unexpected().empty());
}

} // namespace
