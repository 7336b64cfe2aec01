// Compact texts of a data set: the name index against plain maps of the same rules, pool texts of one byte or
// two per character, rewritten in place or moved under the same number, and texts longer than a block.
#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include "MatTestSupport.h"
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
