// Arrays, lists and maps: element lifetimes, growth, bad indexes, search, walking order, archives.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ArchiveTestUtil.h"
#include "afx/AfxColl.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"

namespace {

using namespace afxtest;

// Counts live instances, so that a leak or a double destruction shows.
struct Tracked
{
    static int live;
    int v;
    Tracked() : v(0) { ++live; }
    Tracked(int x) : v(x) { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return v == o.v; }
};
int Tracked::live = 0;

// A record that archives itself, as the exchange records do.
struct Rec
{
    LONG id = 0;
    CString name;
    void Serialize(CArchive& ar)
    {
        if (ar.IsStoring())
            ar << id << name;
        else
            ar >> id >> name;
    }
};

template <class F>
bool ThrowsInvalidArg(F f)
{
    try {
        f();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}

template <class T>
Bytes StoreObject(T& obj)
{
    return Store([&](CArchive& ar) { obj.Serialize(ar); });
}

template <class T>
void LoadObject(const Bytes& bytes, T& obj)
{
    Load(bytes, [&](CArchive& ar) { obj.Serialize(ar); });
}

template <class A>
std::vector<int> Values(const A& a)
{
    std::vector<int> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(a[i].v);
    return out;
}

TEST(CArrayTest, EditsMatchAModelAndLeaveNoElementBehind)
{
    // Tracked::live is shared by every test in the binary, so it is reset here and each later
    // count starts from zero.
    Tracked::live = 0;
    {
        CArray<Tracked> arr;
        std::vector<int> model;
        // The fixed seed makes the 2000 edits the same on every run, so the step number printed by
        // a failing assert can be replayed.
        std::mt19937 rng(7);
        for (int step = 0; step < 2000; ++step) {
            const int size = static_cast<int>(model.size());
            // There are seven cases and cases 0 and 1 both append, so appends are twice as likely
            // as any other edit and the array tends to grow.
            switch (rng() % 7) {
            case 0:
            case 1:
                arr.Add(Tracked(step));
                model.push_back(step);
                break;
            case 2: {
                // An index of up to size + 2 can land past the end, and the gap is expected to
                // fill with default elements (v 0). For example, size 4, at 6 and n 2 give four
                // old values, two zeros and then two copies of step, eight in all.
                const int at = static_cast<int>(rng() % (size + 3));  // also past the end
                const int n = 1 + static_cast<int>(rng() % 3);
                arr.InsertAt(at, Tracked(step), n);
                if (at > size)
                    model.resize(at, 0);
                model.insert(model.begin() + at, n, step);
                break;
            }
            case 3:
                if (size > 0) {
                    const int at = static_cast<int>(rng() % size);
                    // n runs from 1 to size - at, so the removed range never passes the end. For
                    // example, size 5 and at 3 allow n of 1 or 2 only.
                    const int n = 1 + static_cast<int>(rng() % (size - at));
                    arr.RemoveAt(at, n);
                    model.erase(model.begin() + at, model.begin() + at + n);
                }
                break;
            case 4: {
                // SetAtGrow may land up to three past the end. For example, size 2 and at 4 pad
                // the model to five values and then set [4] to -step, with zeros at 2 and 3.
                const int at = static_cast<int>(rng() % (size + 4));
                arr.SetAtGrow(at, Tracked(-step));
                if (at >= size)
                    model.resize(at + 1, 0);
                model[at] = -step;
                break;
            }
            case 5:
                // Only one in ten hits of this case resizes, because sizes below 20 would
                // otherwise keep the array small. The second argument of SetSize is the grow-by
                // step, here 0 or 5.
                if (rng() % 10 == 0) {
                    arr.SetSize(static_cast<INT_PTR>(rng() % 20), rng() % 2 ? 0 : 5);
                    // The model follows whatever size the array reports: growing pads with zeros,
                    // like a default Tracked, and shrinking drops the tail.
                    model.resize(static_cast<std::size_t>(arr.GetSize()), 0);
                }
                break;
            case 6:
                // arr[0] is a reference into the block that Add may replace, so the value must be
                // copied before the old block is freed.
                if (size > 0)
                    arr.Add(arr[0]);  // refers into the array that may move
                if (size > 0)
                    model.push_back(model[0]);
                break;
            }
            ASSERT_EQ(Values(arr), model) << "step " << step;
            // Any element constructed but never destroyed, or destroyed twice, makes live drift
            // from the element count at once.
            ASSERT_EQ(Tracked::live, static_cast<int>(model.size()));
        }
        // FreeExtra moves the contents into a block of exactly the current size, and the values
        // must survive that move.
        arr.FreeExtra();
        EXPECT_EQ(Values(arr), model);
        CArray<Tracked> copy(arr);
        // Source and destination are the same array here, so the expected doubling shows that the
        // source count is taken before the array grows.
        copy.Append(copy);
        EXPECT_EQ(copy.GetSize(), 2 * arr.GetSize());
        // Inserting the whole array into itself at index 1 doubles it again, to four times the
        // original.
        copy.InsertAt(1, &copy);
        EXPECT_EQ(copy.GetSize(), 4 * arr.GetSize());
    }
    // All arrays have left scope, so zero live objects proves each element was destroyed exactly
    // once.
    EXPECT_EQ(Tracked::live, 0);
}

TEST(CArrayTest, BadIndexesAndCountsThrow)
{
    CArray<int, int> arr;
    arr.SetSize(3);
    // SetSize value-initialises the new ints, and GetUpperBound is size - 1.
    EXPECT_EQ(arr[2], 0);  // new elements are zero
    EXPECT_EQ(arr.GetUpperBound(), 2);
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.GetAt(3); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr[-1] = 1; }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.SetAt(3, 1); }));
    // Removing 2 elements from index 2 would reach index 3 of a three-element array.
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.RemoveAt(2, 2); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.RemoveAt(-1); }));
    // Only a negative index is refused. An insert past the end is allowed, as the random test
    // above shows.
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.InsertAt(-1, 5); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.SetSize(-1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { arr.SetAtGrow(-1, 1); }));
    // No refused call changed the array before it threw.
    EXPECT_EQ(arr.GetSize(), 3);
}

TEST(CArrayTest, ArrayExGrowsInStepsOfEight)
{
    CArrayEx<long, long> arr;
    arr.Add(1);
    // The first Add allocates the first block. Its address is only compared afterwards and never
    // read through.
    const long* block = arr.GetData();
    for (int i = 1; i < 8; ++i)
        arr.Add(i);
    EXPECT_EQ(arr.GetData(), block);  // eight elements fit the first block
    arr.Add(8);
    // The ninth element no longer fits, so the data moves to a new block.
    EXPECT_NE(arr.GetData(), block);
}

// Counts copies and moves, so that a regrowth that copies shows.
struct Counted
{
    static int copies;
    static int moves;
    int v = 0;
    Counted() = default;
    Counted(int x) : v(x) {}
    Counted(const Counted& o) : v(o.v) { ++copies; }
    Counted(Counted&& o) noexcept : v(o.v) { ++moves; }
    Counted& operator=(const Counted& o)
    {
        v = o.v;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&& o) noexcept
    {
        v = o.v;
        ++moves;
        return *this;
    }
};
int Counted::copies = 0;
int Counted::moves = 0;

// arr must come in empty, because the final loop expects arr[i].v == i from index 0.
template <class A> void AppendAndCount(A& arr, const char* name)
{
    SCOPED_TRACE(name);
    // With a fixed step s, regrowth alone would move about n * n / (2 * s) elements. For s = 8
    // that is about 6e8, far above the 5 * n = 500000 bound checked below.
    constexpr int n = 100000;
    Counted::copies = 0;
    Counted::moves = 0;
    for (int i = 0; i < n; ++i)
        arr.Add(Counted(i));
    // A temporary is moved in, and regrowth moves the elements: no copy at all, and each element
    // moves a bounded number of times (a fixed step would move them n / step times each).
    EXPECT_EQ(Counted::copies, 0);
    EXPECT_LT(Counted::moves, 5 * n);
    // A named element is copied once, into its place.
    const Counted named(n);
    // named is a const lvalue, so Add must copy it, and exactly once, even if this Add grows the
    // block.
    arr.Add(named);
    EXPECT_EQ(Counted::copies, 1);
    // Appending an element of the array itself when the block is full copies the element before
    // the old block goes.
    for (;;) {
        const Counted* block = arr.GetData();
        arr.Add(arr[0]);
        ASSERT_EQ(arr[arr.GetSize() - 1].v, 0);
        if (arr.GetData() != block)
            break;
    }
    // The original values 0..n must be untouched. The elements after them are the copies of
    // arr[0].
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(arr[i].v, i);
}

TEST(CArrayTest, AppendingMovesAndNeverCopiesOnRegrowth)
{
    CArray<Counted> plain;
    AppendAndCount(plain, "no grow-by");
    CArrayEx<Counted> stepped;
    AppendAndCount(stepped, "grow-by 8");
    CArray<Counted> large;
    // Size 0 with a grow-by of 50000 makes the block grow in very large steps.
    large.SetSize(0, 50000);
    AppendAndCount(large, "grow-by 50000");

    // SetAtGrow past the end and SetSize grow by moving as well.
    Counted::copies = 0;
    CArray<Counted> sparse;
    for (int i = 0; i < 1000; ++i)
        sparse.SetAtGrow(i * 3, Counted(i));
    EXPECT_EQ(sparse.GetSize(), 2998);
    EXPECT_EQ(sparse[2997].v, 999);
    // Each of the 1000 calls copies its argument once into place. Growing the array adds no copies
    // beyond those.
    EXPECT_EQ(Counted::copies, 1000); // each argument once
}

// Integer division groups values by tens: 17 and 19 both give 1, while 20 and 23 both give 2.
BOOL SameTens(const long& element, const long& value) { return element / 10 == value / 10; }

TEST(CArrayTest, ArrayExFindForwardsAndBackwards)
{
    CArrayEx<long, const long&> arr;
    for (long v : {5L, 17L, 23L, 17L, 5L, 42L})
        arr.Add(v);
    struct Case
    {
        long value;
        CArrayEx<long, const long&>::CompareFunc compare;
        int start;
        BOOL backwards;
        int want;
    };
    // Find(value, compare, start, backwards) returns an index or -1 in the array 5, 17, 23, 17, 5,
    // 42. For example, 19 with SameTens going back from 5 passes 42 (tens 4) and 5 (tens 0) and
    // stops at 17 (tens 1) at index 3.
    const Case cases[] = {
        {17, nullptr, 0, FALSE, 1},     // first match
        {17, nullptr, 2, FALSE, 3},     // from the start index on
        {17, nullptr, 3, FALSE, 3},     // the start index itself counts
        {17, nullptr, 5, TRUE, 3},      // backwards from the start
        {17, nullptr, 2, TRUE, 1},      //
        {5, nullptr, 0, TRUE, 0},       // backwards from 0
        {99, nullptr, 0, FALSE, -1},    // none
        {99, nullptr, 5, TRUE, -1},     //
        {20, SameTens, 0, FALSE, 2},    // comparison function
        {19, SameTens, 5, TRUE, 3},     //
        {42, nullptr, 100, TRUE, 5},    // start past the end: from the last element
        {42, nullptr, 100, FALSE, -1},  //
        {5, nullptr, -3, FALSE, 0},     // negative start: from the first
        {5, nullptr, -1, TRUE, -1},     //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " from " << c.start << (c.backwards ? " back" : ""));
        EXPECT_EQ(arr.Find(c.value, c.compare, c.start, c.backwards), c.want);
    }
    // An empty array with default arguments finds nothing.
    EXPECT_EQ(CArrayEx<long>().Find(1), -1);
}

TEST(CArrayTest, ArchivedArraysRoundTripAndRefuseBadCounts)
{
    CArray<double, double> numbers;
    for (double d : {0.5, -1.25, 1e300})
        numbers.Add(d);
    CStringArray texts;
    texts.Add(u"eins");
    texts.Add(CString());
    texts.Add(u"dr\u00EBi");
    CArrayEx<Rec> recs;
    recs.SetSize(2);
    recs[0].id = 7;
    recs[1].name = u"zwei";

    const Bytes n = StoreObject(numbers);
    // The count takes two bytes here, followed by three doubles of eight bytes each.
    EXPECT_EQ(n.size(), 2u + 3 * 8);
    const Bytes t = StoreObject(texts);
    const Bytes r = StoreObject(recs);

    CArray<double, double> numbers2;
    // The 99 must be gone after loading, because loading replaces the contents rather than
    // appending.
    numbers2.Add(99);
    LoadObject(n, numbers2);
    ASSERT_EQ(numbers2.GetSize(), 3);
    EXPECT_EQ(numbers2[2], 1e300);
    CStringArray texts2;
    LoadObject(t, texts2);
    ASSERT_EQ(texts2.GetSize(), 3);
    EXPECT_EQ(texts2[2], u"dr\u00EBi");
    EXPECT_TRUE(texts2[1].IsEmpty());
    CArrayEx<Rec> recs2;
    LoadObject(r, recs2);
    ASSERT_EQ(recs2.GetSize(), 2);
    EXPECT_EQ(recs2[0].id, 7);
    EXPECT_EQ(recs2[1].name, u"zwei");

    // A count of 0x10000 doubles with a few bytes behind it, and a cut text array.
    const Bytes bigCount = {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The declared count is more than the bytes that follow can hold, so loading must stop with
    // endOfFile.
    EXPECT_EQ(ArchiveCause([&] { LoadObject(bigCount, numbers2); }), CArchiveException::endOfFile);
    // Dropping the last byte leaves the final string short of its stored length.
    const Bytes cut(t.begin(), t.end() - 1);
    EXPECT_EQ(ArchiveCause([&] { LoadObject(cut, texts2); }), CArchiveException::endOfFile);
}

TEST(CListTest, PositionsWalkInsertAndRemove)
{
    CStringList list;
    // An empty list has no head and no tail, so both calls must throw.
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.GetHead(); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveTail(); }));
    list.AddTail(u"b");
    list.AddHead(u"a");
    POSITION posD = list.AddTail(u"d");
    // After the first three adds the list is a b d. c goes before d and e after it, giving a b c d
    // e.
    list.InsertBefore(posD, u"c");
    list.InsertAfter(posD, u"e");
    ASSERT_EQ(list.GetCount(), 5);

    auto forwards = [&] {
        CString all;
        // GetNext returns the element at pos and advances pos, which becomes null past the tail.
        for (POSITION pos = list.GetHeadPosition(); pos;)
            all += list.GetNext(pos);
        return all;
    };
    EXPECT_EQ(forwards(), u"abcde");
    CString back;
    for (POSITION pos = list.GetTailPosition(); pos;)
        back += list.GetPrev(pos);
    EXPECT_EQ(back, u"edcba");

    EXPECT_EQ(list.Find(u"d"), posD);
    // A start position is itself skipped, so d is not found again from posD.
    EXPECT_EQ(list.Find(u"d", posD), nullptr);
    EXPECT_EQ(list.Find(u"D"), nullptr);
    // FindIndex counts from 0, so index 3 is d and index 5, equal to the count, gives null.
    EXPECT_EQ(list.FindIndex(3), posD);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    list.RemoveAt(posD);
    EXPECT_EQ(list.RemoveHead(), u"a");
    EXPECT_EQ(list.RemoveTail(), u"e");
    EXPECT_EQ(forwards(), u"bc");

    list.AddTail(&list);  // a list appended to itself doubles once
    EXPECT_EQ(forwards(), u"bcbc");

    CStringList loaded;
    LoadObject(StoreObject(list), loaded);
    CString all;
    for (POSITION pos = loaded.GetHeadPosition(); pos;)
        all += loaded.GetNext(pos);
    EXPECT_EQ(all, u"bcbc");
}

TEST(CMapTest, LookupSetRemoveAndCaseSensitiveKeys)
{
    CMapStringToString map;
    // value is preset so the test can show that a failed Lookup leaves it untouched.
    CString value = u"unchanged";
    EXPECT_FALSE(map.Lookup(u"EUR", value));
    EXPECT_EQ(value, u"unchanged");
    map.SetAt(u"EUR", u"\u20AC");
    map[u"USD"] = u"$";
    // SetAt on an existing key replaces the value, so the count stays 2.
    map.SetAt(u"EUR", u"Euro");
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_TRUE(map.Lookup(u"EUR", value));
    EXPECT_EQ(value, u"Euro");
    EXPECT_FALSE(map.Lookup(u"eur", value));
    // operator[] on a missing key inserts it with an empty value, which raises the count to 3.
    EXPECT_TRUE(map[u"GBP"].IsEmpty());  // [] adds an empty value
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_TRUE(map.RemoveKey(u"USD"));
    // A second removal of the same key reports that nothing was removed.
    EXPECT_FALSE(map.RemoveKey(u"USD"));
    EXPECT_EQ(map.GetCount(), 2);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMapTest, LookupByAHashComputedOnceFindsWhatTheKeyFinds)
{
    // The named values of an item: text keys passed as pointers, many keys in the same bucket.
    CMap<CString, LPCTSTR, int, int> map;
    // With 3 buckets, the 20 keys share chains, so the lookups must compare keys and not just
    // bucket positions.
    map.InitHashTable(3);
    const UINT missingHash = HashKey<LPCTSTR>(u"POS_ShortLength");
    EXPECT_EQ(map.PLookup(u"POS_ShortLength", missingHash), nullptr); // no table yet
    for (int i = 0; i < 20; ++i)
        map.SetAt(CString::Formatted(u"KEY_%d", i), i);
    for (int i = 0; i < 20; ++i) {
        const CString key = CString::Formatted(u"KEY_%d", i);
        // A lookup with a precomputed hash must return the same pair pointer as a lookup that
        // hashes the key itself.
        const auto* pair = map.PLookup(key, HashKey<LPCTSTR>(key));
        ASSERT_NE(pair, nullptr) << i;
        EXPECT_EQ(pair, map.PLookup(key));
        EXPECT_EQ(pair->value, i);
    }
    EXPECT_EQ(map.PLookup(u"POS_ShortLength", missingHash), nullptr);
    // An equal hash alone does not make a key: "Aa" and "B@" hash alike (33 * 65 + 97 == 33 * 66 + 64).
    map.SetAt(u"Aa", 1);
    ASSERT_EQ(HashKey<LPCTSTR>(u"Aa"), HashKey<LPCTSTR>(u"B@"));
    // Aa sits in the same bucket with an equal hash, yet B@ must still not be found.
    EXPECT_EQ(map.PLookup(u"B@", HashKey<LPCTSTR>(u"B@")), nullptr);
    map.SetAt(u"B@", 2);
    EXPECT_EQ(map.PLookup(u"B@", HashKey<LPCTSTR>(u"B@"))->value, 2);
    EXPECT_EQ(map.PLookup(u"Aa", HashKey<LPCTSTR>(u"Aa"))->value, 1);
}

std::vector<int> WalkOrder(const CMap<int, int, int, int>& map)
{
    std::vector<int> keys;
    int k, v;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, k, v);
        keys.push_back(k);
    }
    return keys;
}

TEST(CMapTest, WalkGoesByBucketThenNewestFirst)
{
    CMap<int, int, int, int> map;
    for (int k : {1, 2, 18, 35, 16})
        map[k] = k * 10;
    // 17 buckets: 1, 18 and 35 share bucket 1; the newest entry heads its chain.
    EXPECT_EQ(WalkOrder(map), (std::vector<int>{35, 18, 1, 2, 16}));
    // A copy that reinserted keys in walk order would reverse each chain (1, 18, 35), so an equal
    // walk shows the copy keeps chain order.
    CMap<int, int, int, int> copy(map);
    EXPECT_EQ(WalkOrder(copy), WalkOrder(map));

    // Removing the entry just returned does not disturb the walk.
    int k, v, seen = 0;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        // GetNextAssoc has already moved pos past the entry it returned, so removing that key
        // leaves pos valid.
        map.GetNextAssoc(pos, k, v);
        EXPECT_EQ(v, k * 10);
        map.RemoveKey(k);
        ++seen;
    }
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(map.IsEmpty());

    // A new table size with entries present keeps them all.
    copy.InitHashTable(5);
    EXPECT_EQ(copy.GetHashTableSize(), 5u);
    EXPECT_EQ(copy.GetCount(), 5);
    for (int key : {1, 2, 18, 35, 16})
        EXPECT_TRUE(copy.Lookup(key, v) && v == key * 10) << key;
}

TEST(CMapTest, ArchivedMapRoundTrips)
{
    CMapStringToString map;
    map[u"a"] = u"1";
    map[u"\u00E4"] = u"2";
    // An empty CString is a valid key and must survive storing and loading like any other.
    map[CString()] = u"leer";
    CMapStringToString back;
    LoadObject(StoreObject(map), back);
    EXPECT_EQ(back.GetCount(), 3);
    CString v;
    EXPECT_TRUE(back.Lookup(u"\u00E4", v) && v == u"2");
    EXPECT_TRUE(back.Lookup(CString(), v) && v == u"leer");
}

// Deriving from CObject lets the pointers go into the CObject-based collections below.
class CTestItem : public CObject
{
public:
    explicit CTestItem(int n) : m_n(n) {}
    int m_n;
};

TEST(CTypedPtrTest, TypedFacesOverObjectCollections)
{
    // The items live on the stack and outlive all three collections, which only hold pointers to
    // them.
    CTestItem one(1), two(2);
    CTypedPtrMap<CMapStringToOb, CString, CTestItem*> map;
    map[u"eins"] = &one;
    map.SetAt(u"zwei", &two);
    CTestItem* p = nullptr;
    EXPECT_TRUE(map.Lookup(u"zwei", p));
    EXPECT_EQ(p->m_n, 2);
    EXPECT_FALSE(map.Lookup(u"drei", p));
    EXPECT_EQ(p, &two);  // untouched when the key is missing
    int sum = 0;
    CString key;
    // Walk order is not checked here, only that both values are visited, giving a sum of 3.
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, p);
        sum += p->m_n;
    }
    EXPECT_EQ(sum, 3);

    CTypedPtrArray<CObArray, CTestItem*> arr;
    arr.Add(&one);
    arr.Add(&two);
    EXPECT_EQ(arr[1]->m_n, 2);
    arr[0] = &two;
    EXPECT_EQ(arr.GetAt(0), &two);

    CTypedPtrList<CPtrList, CTestItem*> list;
    list.AddTail(&one);
    // two is added at the head, so the tail is still one.
    list.AddHead(&two);
    EXPECT_EQ(list.GetHead()->m_n, 2);
    EXPECT_EQ(list.RemoveTail(), &one);
}

}  // namespace
