// Compact texts of a data set: the name index against plain maps of the same rules, pool texts of one byte or
// two per character, rewritten in place or moved under the same number, and texts longer than a block.
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "MatTestSupport.h"
#include "material/store/MatArena.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatMemory.h"
#include "material/store/MatStrings.h"

namespace {

using Strings = MatStoreTest;

// The rules the name index keeps, written with two plain maps: a text finds the serial it was set for last; a
// serial keeps its last name; a name found by another serial is left alone when one serial is renamed or dropped.
struct NameModel
{
    std::unordered_map<std::u16string, uint32_t> byText;
    std::map<uint32_t, std::u16string> bySerial;
    void Set(uint32_t s, const std::u16string& t)
    {
        byText[t] = s;
        bySerial[s] = t;
    }
    void Unfind(const std::u16string& t, uint32_t s)
    {
        auto it = byText.find(t);
        if (it != byText.end() && it->second == s)
            byText.erase(it);
    }
    void Drop(uint32_t s)
    {
        auto it = bySerial.find(s);
        if (it == bySerial.end())
            return;
        Unfind(it->second, s);
        bySerial.erase(it);
    }
};

TEST_F(Strings, NameIndexKeepsTheRulesOfPlainMapsThroughGrowthAndRemoval)
{
    CMatNameIndex index;
    NameModel model;
    std::mt19937 rng(31);
    auto name = [&](int n) { return u"N" + std::u16string(1, char16_t(u'a' + n % 26)) + std::u16string(n % 7, u'x') +
                                    CString::Formatted(u"%d", n).str(); };
    for (int step = 0; step < 60000; ++step) {
        const uint32_t serial = rng() % 5000;
        const std::u16string text = name(static_cast<int>(rng() % 6000));
        switch (rng() % 6) {
        case 0:
        case 1:
        case 2: // a new name, a name given twice, a serial named twice
            index.Set(serial, text);
            model.Set(serial, text);
            break;
        case 3: // a rename: the old name stops finding the serial when it found it
            if (const char16_t* old = index.Name(serial)) {
                index.Unfind(old, serial);
                model.Unfind(model.bySerial[serial], serial);
            }
            index.Set(serial, text);
            model.Set(serial, text);
            break;
        default:
            index.Drop(serial);
            model.Drop(serial);
            break;
        }
        if (step == 20000)
            index.Reserve(20000);
    }
    EXPECT_EQ(index.Count(), model.bySerial.size());
    for (int n = 0; n < 6000; ++n) {
        uint32_t found = 0;
        auto it = model.byText.find(name(n));
        ASSERT_EQ(index.Find(name(n), found), it != model.byText.end()) << n;
        if (it != model.byText.end()) {
            EXPECT_EQ(found, it->second);
        }
    }
    std::map<uint32_t, std::u16string> listed;
    index.ForEach([&](uint32_t s, std::u16string_view t) { listed.emplace(s, std::u16string(t)); });
    EXPECT_TRUE(listed == model.bySerial);
    for (const auto& [s, t] : model.bySerial)
        EXPECT_EQ(std::u16string(index.Name(s)), t);
}

TEST_F(Strings, PoolTextsKeepTheirNumberWhateverTheirCharacters)
{
    CMatStringPool pool;
    const std::u16string latin = u"Kupferrohr M\u00fcller", wide = u"\u20ac 5", longText(100000, u'z');
    const uint32_t a = pool.Add(latin), b = pool.Add(u"\u20ac-Preis"), c = pool.Add(longText);
    EXPECT_TRUE(pool.Text(a) == latin);
    EXPECT_EQ(pool.Text(b).str(), u"\u20ac-Preis");
    EXPECT_EQ(pool.Text(c).str(), longText) << "a text longer than a block";
    EXPECT_FALSE(pool.Text(0));
    EXPECT_FALSE(pool.Text(4));

    // A shorter text that one byte per character cannot hold still goes under the same number.
    ASSERT_TRUE(pool.Rewrite(a, wide));
    EXPECT_EQ(pool.Text(a).str(), wide);
    EXPECT_EQ(pool.Size(), 3u);
    EXPECT_FALSE(pool.Rewrite(a, u"longer than before")) << "only the length written last counts";
    ASSERT_TRUE(pool.Rewrite(b, u"abc"));
    EXPECT_EQ(pool.Text(b).str(), u"abc");

    // A pointer to a text stays valid while other texts are added.
    const char16_t* p = pool.Wide(c);
    const uint32_t d = pool.Add(u"d");
    for (int i = 0; i < 20000; ++i)
        pool.Add(u"filler text");
    EXPECT_EQ(std::u16string(p), longText);
    EXPECT_EQ(std::u16string(pool.Wide(d)), u"d");
}

TEST_F(Strings, TextPointerOfAOneByteTextThroughTheNumberedInterface)
{
    NewSet();
    MMDHANDLE k = MmdCreateHandle(u"K");
    MMDTABLE t = MmdCreateTable(nullptr, u"Str", MK_STRING, 1);
    ASSERT_EQ(MmdSetString(u"Gr\u00f6\u00dfe 12", t, k, 0, 0), MMD_OK);
    LPCTSTR text = nullptr;
    ASSERT_EQ(MmdGetTextPointer(text, t, k, 0, 0), MMD_OK);
    EXPECT_EQ(std::u16string(text), u"Gr\u00f6\u00dfe 12");
    CString s;
    ASSERT_EQ(MmdGetString(s, t, k, 0, 0), MMD_OK);
    EXPECT_EQ(s, u"Gr\u00f6\u00dfe 12");
}

} // namespace

namespace {

TEST_F(Strings, FindOrSetFindsAsFindAndEntersAsSetWould)
{
    // Interleaved with renames and drops, through the growth of the slots: one search must give what a search and
    // then an entry give.
    CMatNameIndex index;
    NameModel model;
    std::mt19937 rng(57);
    uint32_t next = 1;
    for (int step = 0; step < 40000; ++step) {
        const std::u16string text = u"K" + CString::Formatted(u"%d", static_cast<int>(rng() % 9000)).str();
        if (rng() % 5 == 0) {
            const uint32_t serial = 1 + rng() % next;
            index.Drop(serial);
            model.Drop(serial);
            continue;
        }
        bool added = false;
        const uint32_t serial = index.FindOrSet(text, next, added);
        auto it = model.byText.find(text);
        ASSERT_EQ(added, it == model.byText.end()) << step;
        if (added) {
            EXPECT_EQ(serial, next);
            model.Set(next++, text);
        } else {
            EXPECT_EQ(serial, it->second);
        }
    }
    EXPECT_EQ(index.Count(), model.bySerial.size());
    for (const auto& [s, t] : model.bySerial) {
        uint32_t found = 0;
        ASSERT_TRUE(index.Find(t, found));
        EXPECT_EQ(found, s);
    }
}

TEST_F(Strings, DataSetNamesGiveOneHandleWhicheverWayTheyAreAsked)
{
    CMatDatenSatz set(3);
    const MMDHANDLE a = set.FindOrCreateHandle(CString(u"ART1"));
    ASSERT_NE(a, 0u);
    const MMDHANDLE b = set.FindOrCreateHandle(std::u16string_view(u"ART2"));
    EXPECT_EQ(MmdSerialOfHandle(b), MmdSerialOfHandle(a) + 1);
    for (const char16_t* name : {u"ART1", u"ART2"}) {
        const MMDHANDLE h = name == std::u16string_view(u"ART1") ? a : b;
        EXPECT_EQ(set.FindOrCreateHandle(CString(name)), h);
        EXPECT_EQ(set.FindOrCreateHandle(std::u16string_view(name)), h);
        EXPECT_EQ(set.FindHandle(CString(name)), h);
        EXPECT_EQ(CString(set.HandleName(h)), CString(name));
    }
    // Leading blanks are not part of a new name; an empty name has no handle.
    const MMDHANDLE c = set.FindOrCreateHandle(CString(u"  ART3"));
    EXPECT_EQ(CString(set.HandleName(c)), CString(u"ART3"));
    EXPECT_EQ(set.FindOrCreateHandle(CString(u"ART3")), c);
    EXPECT_EQ(set.FindOrCreateHandle(CString()), 0u);
    // A renamed handle keeps its new name; its old one makes another handle.
    ASSERT_TRUE(set.RenameHandle(a, CString(u"ART9")));
    EXPECT_EQ(set.FindOrCreateHandle(CString(u"ART9")), a);
    const MMDHANDLE d = set.FindOrCreateHandle(CString(u"ART1"));
    EXPECT_NE(d, a);
    EXPECT_EQ(set.FindHandle(CString(u"ART1")), d);
}

TEST_F(Strings, ALargeDataSetKeepsItsTextsAndRecordsThroughRunsAndTheirReleasedRest)
{
    // Past the size from which blocks come in runs of large pages; the rest of a run given back in between, as an
    // import does at its end, and written again after.
    // Once as a data set grows into runs, once told ahead that much will come (runs from the first block on, until
    // the first release).
    for (const bool expect : {false, true}) {
        SCOPED_TRACE(expect ? "runs at once" : "runs once grown");
        CMatStringPool pool;
        CMatArena arena;
        if (expect) {
            pool.Expect(size_t(32) << 20);
            arena.Expect(size_t(32) << 20);
        }
        auto text = [](int n) {
            return std::u16string(150 + n % 50, char16_t(u'a' + n % 26)) + CString::Formatted(u"%d", n).str();
        };
        std::vector<uint32_t> numbers, records;
        for (int n = 0; n < 120000; ++n) {
            numbers.push_back(pool.Add(text(n)));
            const uint32_t ref = arena.AllocRef(200);
            for (int w = 0; w < 50; ++w)
                ASSERT_EQ(arena.Words(ref)[w], 0u) << "a record starts as zeros";
            arena.Words(ref)[0] = static_cast<DWORD>(n);
            records.push_back(ref);
            if (n == 100000 || n == 110000) {
                pool.ReleaseSpare();
                arena.ReleaseSpare();
            }
        }
        for (int n = 0; n < 120000; ++n) {
            ASSERT_TRUE(pool.Text(numbers[n]) == text(n)) << n;
            ASSERT_EQ(arena.Words(records[n])[0], static_cast<DWORD>(n)) << n;
        }
    }
}

TEST_F(Strings, LargeArraysStartOnALargePageAndKeepTheirContentsAsTheyGrow)
{
    constexpr size_t kLarge = size_t(2) << 20;
    // Below a large page, one large page, a little more and nearly two: every byte can be written and read back.
    for (const size_t bytes : {size_t(4096), kLarge, kLarge + 4, 2 * kLarge - kLarge / 16, 2 * kLarge - kLarge / 4}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(MatLargeAlloc(bytes));
        ASSERT_NE(p, nullptr);
        if (bytes >= kLarge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kLarge, 0u);
        }
        for (size_t i = 0; i < bytes; i += 1024)
            p[i] = static_cast<unsigned char>(i >> 10);
        p[bytes - 1] = 0xA5;
        for (size_t i = 0; i < bytes; i += 1024)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i >> 10)) << i;
        EXPECT_EQ(p[bytes - 1], 0xA5);
        MatLargeFree(p, bytes);
    }
    // A growing array moves from the heap to mappings of its own and between them with its contents.
    MatLargeVector<uint32_t> v;
    for (uint32_t i = 0; i < 3 * kLarge / 4; ++i)
        v.push_back(i * 2654435761u);
    for (uint32_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], i * 2654435761u) << i;
    MatAssignLarge(v, kLarge, 7u);
    EXPECT_EQ(v.size(), kLarge);
    EXPECT_EQ(v.front(), 7u);
    EXPECT_EQ(v.back(), 7u);
}

} // namespace
