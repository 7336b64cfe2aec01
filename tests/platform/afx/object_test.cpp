// Run-time classes: kind tests, casts, creation by class name, and objects in archives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ArchiveTestUtil.h"
#include "afx/AfxColl.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"

// Test classes live outside the anonymous namespace, as the system's classes do.
class CTestShape : public CObject
{
    // Supports kind tests only: CreateObject by name returns null for this class.
    DECLARE_DYNAMIC(CTestShape)
};
IMPLEMENT_DYNAMIC(CTestShape, CObject)

class CTestCircle : public CTestShape
{
    // Can be built by name; the new object has the default radius 3.
    DECLARE_DYNCREATE(CTestCircle)

public:
    int m_nRadius = 3;
};
IMPLEMENT_DYNCREATE(CTestCircle, CTestShape)

// A serialisable node that may point at another node (also at itself or in a cycle).
class CTestNode : public CObject
{
    // Schema 1 is stored with the class name, as the 0x01, 0x00 after FF FF in the expected bytes
    // shows.
    DECLARE_SERIAL(CTestNode)

public:
    LONG m_nValue = 0;
    CString m_strName;
    CTestNode* m_pOther = nullptr;

    // Storing and loading must use the same order: value, name, link. The link is written through
    // the archive's object map, so an object seen before is stored as its index, and self links
    // and cycles end.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_nValue << m_strName;
            ar << m_pOther;
        } else {
            ar >> m_nValue >> m_strName;
            ar >> m_pOther;
        }
    }
};
IMPLEMENT_SERIAL(CTestNode, CObject, 1)

// Same name on disk as CTestNode would have, different schema: used to fake an old file.
class CTestVersioned : public CObject
{
    DECLARE_SERIAL(CTestVersioned)

public:
    UINT m_nSeenSchema = 0;
    void Serialize(CArchive& ar) override
    {
        // GetObjectSchema gives the number stored in the stream, which is only meaningful while
        // loading.
        if (ar.IsLoading())
            m_nSeenSchema = ar.GetObjectSchema();
    }
};
// VERSIONABLE_SCHEMA lets a stream with another schema load and hands that number to Serialize. A
// different schema for CTestNode is refused as badSchema.
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 3)

namespace {

using namespace afxtest;

TEST(CObjectTest, KindTestsAndCasts)
{
    CTestCircle circle;
    CObject* p = &circle;
    EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CTestCircle));
    EXPECT_EQ(CTestCircle::GetThisClass(), RUNTIME_CLASS(CTestCircle));
    EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CTestShape)));
    EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(p->IsKindOf(RUNTIME_CLASS(CTestNode)));
    // A null class is never matched.
    EXPECT_FALSE(p->IsKindOf(nullptr));
    EXPECT_STREQ(RUNTIME_CLASS(CTestCircle)->m_lpszClassName, "CTestCircle");
    EXPECT_EQ(RUNTIME_CLASS(CTestCircle)->m_nObjectSize, static_cast<int>(sizeof(CTestCircle)));

    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestShape, p), &circle);
    // DYNAMIC_DOWNCAST gives null for the wrong kind and for null input. STATIC_DOWNCAST is used
    // only where the kind is known.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestNode, p), nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestNode, static_cast<CObject*>(nullptr)), nullptr);
    EXPECT_EQ(STATIC_DOWNCAST(CTestCircle, p)->m_nRadius, 3);
}

TEST(CObjectTest, CreationByClassName)
{
    // A class of this program, a class of the shared library, and classes that cannot be made.
    std::unique_ptr<CObject> circle(CRuntimeClass::CreateObject("CTestCircle"));
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->IsKindOf(RUNTIME_CLASS(CTestCircle)));
    EXPECT_EQ(static_cast<CTestCircle*>(circle.get())->m_nRadius, 3);

    // Names may also be given as char16_t text, and library classes such as CStringArray are found
    // too.
    std::unique_ptr<CObject> strings(CRuntimeClass::CreateObject(u"CStringArray"));
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetRuntimeClass(), RUNTIME_CLASS(CStringArray));

    EXPECT_EQ(CRuntimeClass::FromName(CString(u"CTestShape")), RUNTIME_CLASS(CTestShape));
    // FromName finds CTestShape, but it has no creation support, so CreateObject gives null.
    EXPECT_EQ(CRuntimeClass::CreateObject("CTestShape"), nullptr);  // dynamic only
    EXPECT_EQ(CRuntimeClass::CreateObject("ctestcircle"), nullptr);  // names are exact
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
    // Only SERIAL classes are serializable; DYNCREATE alone is not.
    EXPECT_TRUE(RUNTIME_CLASS(CTestNode)->IsSerializable());
    EXPECT_FALSE(RUNTIME_CLASS(CTestCircle)->IsSerializable());
}

TEST(CObjectTest, ObjectsKeepTheirIdentityThroughAnArchive)
{
    CTestNode a, b;
    a.m_nValue = 1;
    a.m_strName = u"a";
    a.m_pOther = &b;
    b.m_nValue = 2;
    b.m_pOther = &a;
    // a's link to b is stored inside a's record, so b is written in full there. b's link back to a
    // and the later b then need only their indices.
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << &a;
        ar << &b;  // seen before: only its index
        ar << static_cast<CObject*>(nullptr);
    });
    const Bytes want = {
        0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C', 'T', 'e', 's', 't', 'N', 'o', 'd', 'e',  // new class, index 1
        0x01, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x01, 'a', 0,                                     // a (index 2)
        0x01, 0x80,                                                                        // class 1 again
        0x02, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x00,                                             // b (index 3)
        0x02, 0x00,                                                                        // b's link: a
        0x03, 0x00,                                                                        // b again
        0x00, 0x00};                                                                       // null
    EXPECT_EQ(bytes, want);

    Load(bytes, [](CArchive& ar) {
        CTestNode* pA = nullptr;
        CTestNode* pB = nullptr;
        CTestShape placeholder;
        // pNull starts non-null, so the check below proves that loading writes nullptr.
        CObject* pNull = &placeholder;
        ar >> pA;
        ar >> pB;
        ar >> pNull;
        // Loaded objects belong to the caller. The links must point at the new objects, not at the
        // stored a and b.
        std::unique_ptr<CTestNode> ownA(pA), ownB(pB);
        ASSERT_NE(pA, nullptr);
        EXPECT_EQ(pA->m_nValue, 1);
        EXPECT_EQ(pA->m_strName, u"a");
        EXPECT_EQ(pA->m_pOther, pB);
        EXPECT_EQ(pB->m_pOther, pA);
        EXPECT_EQ(pNull, nullptr);
    });
}

TEST(CObjectTest, DamagedObjectStreamsAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // A class name with no registered class and a registered class of another kind are both
    // badClass. A stored schema 2 against CTestNode's 1 is badSchema. Indices never assigned, also
    // in the long form, are badIndex.
    const Case cases[] = {
        {"unknown class", {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'X', 'y'}, CArchiveException::badClass},
        {"class name cut", {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C', 'T'}, CArchiveException::endOfFile},
        {"class of another kind", {0xFF, 0xFF, 0x00, 0x00, 0x0C, 0x00, 'C', 'S', 't', 'r', 'i', 'n', 'g', 'A', 'r', 'r', 'a', 'y', 0, 0},
         CArchiveException::badClass},
        {"stored schema differs",
         {0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00, 'C', 'T', 'e', 's', 't', 'N', 'o', 'd', 'e'},
         CArchiveException::badSchema},
        {"reference to an object never read", {0x05, 0x00}, CArchiveException::badIndex},
        {"reference to a class never read", {0x03, 0x80}, CArchiveException::badIndex},
        {"big reference out of range", {0xFF, 0x7F, 0x10, 0x00, 0x00, 0x00}, CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArchiveCause([&] {
                      Load(c.bytes, [](CArchive& ar) {
                          CTestNode* p = nullptr;
                          // p is deleted in case a stream loads after all.
                          ar >> p;
                          delete p;
                      });
                  }),
                  c.cause);
    }
}

TEST(CObjectTest, VersionableSchemaHandsTheStoredNumberToSerialize)
{
    // The stored schema 2 differs from the class's 3, yet the object loads.
    const Bytes bytes = {0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x00, 'C', 'T', 'e', 's', 't',
                         'V',  'e',  'r',  's',  'i',  'o',  'n', 'e', 'd'};
    Load(bytes, [](CArchive& ar) {
        CTestVersioned* p = nullptr;
        ar >> p;
        std::unique_ptr<CTestVersioned> own(p);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nSeenSchema, 2u);
    });
}

TEST(CObjectTest, ObjectCollectionsSerialiseTheirObjects)
{
    CTestNode n;
    n.m_nValue = 9;
    // The array holds n twice, linked to itself, and a null. After loading, entries 0 and 1 are
    // one object, so it is owned once to avoid a double delete.
    n.m_pOther = &n;
    CObArray arr;
    arr.Add(&n);
    arr.Add(&n);
    arr.Add(nullptr);
    const Bytes bytes = Store([&](CArchive& ar) { arr.Serialize(ar); });
    Load(bytes, [](CArchive& ar) {
        CObArray back;
        back.Serialize(ar);
        ASSERT_EQ(back.GetSize(), 3);
        std::unique_ptr<CObject> own(back[0]);
        EXPECT_EQ(back[0], back[1]);
        EXPECT_EQ(back[2], nullptr);
        auto* node = DYNAMIC_DOWNCAST(CTestNode, back[0]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_nValue, 9);
        EXPECT_EQ(node->m_pOther, node);
    });
}

}  // namespace
