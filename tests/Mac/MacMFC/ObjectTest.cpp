/*
 * Checks the run-time class records behind CObject: kind tests, checked downcasts, creation
 * through a factory, the start-up chain of serialisable classes and the reading of a class
 * reference from an archive. The small classes at the top supply the records that the framework's
 * own classes do not offer, such as one whose constructor throws. Records are compared by address
 * through RUNTIME_CLASS, so the tests rely on one record per class. Both exception tests also look
 * at the shared exception context, which has to be empty again once CreateObject is left.
 */
#include "AfxCollections.h"
#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "AfxObject.h"
#include "IO/Archive.h"
#include "IO/File.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace bv {

// Small class tree for the kind tests.
class CObjTestBase : public CObject
{
    // The DYNCREATE pair gives the record a factory, which CreateObject needs; the DYNAMIC pair
    // used by the derived class gives kind information only.
    DECLARE_DYNCREATE(CObjTestBase)
public:
    // The non-zero start value lets the factory test see that the constructor ran.
    int m_value = 7;
};
IMPLEMENT_DYNCREATE(CObjTestBase, CObject)

class CObjTestDerived : public CObjTestBase
{
    DECLARE_DYNAMIC(CObjTestDerived)
};
IMPLEMENT_DYNAMIC(CObjTestDerived, CObjTestBase)

// A second class whose name text equals the first one's.
class CObjTestTwin : public CObject
{
    DECLARE_DYNAMIC(CObjTestTwin)
};
// Schema 0xFFFF and the null factory match the record built by hand in
// RecordsAreComparedByAddressNotName, so name, base, schema and factory agree there and cannot
// tell the two apart.
BV_IMPLEMENT_RUNTIMECLASS(CObjTestTwin, CObject, 0xFFFF, nullptr)

class CObjTestException : public CException
{
public:
    // Shared by all instances, so a test has to set it to zero first. It is the only thing left to
    // look at once the exception object has been deleted.
    static int s_destroyed;
    ~CObjTestException() override { ++s_destroyed; }
};
int CObjTestException::s_destroyed = 0;

class CObjTestThrowing : public CObject
{
    DECLARE_DYNCREATE(CObjTestThrowing)
public:
    // Throws a pointer to a heap object, as MFC code does, so whoever catches it must also delete
    // it.
    CObjTestThrowing() { throw new CObjTestException; }
};
IMPLEMENT_DYNCREATE(CObjTestThrowing, CObject)

class CObjTestThrowsInt : public CObject
{
    DECLARE_DYNCREATE(CObjTestThrowsInt)
public:
    // An int does not match a handler for CException pointers, so this one has to travel on to the
    // caller.
    CObjTestThrowsInt() { throw 5; }
};
IMPLEMENT_DYNCREATE(CObjTestThrowsInt, CObject)

} // namespace bv

using namespace bv;

TEST(CObjectKindTest, ObjectIsKindOfItselfItsBasesAndCObject)
{
    CObjTestDerived derived;
    CObjTestBase base;
    struct Case
    {
        const CObject* object;
        const CRuntimeClass* cls;
        BOOL expected;
    };
    // The derived object is found after zero, one and two steps up the base chain. A base object
    // is not of the derived kind, a null class gives FALSE, and CPtrList is a sibling branch that
    // the walk never meets.
    const std::vector<Case> cases = {
        {&derived, RUNTIME_CLASS(CObjTestDerived), TRUE},
        {&derived, RUNTIME_CLASS(CObjTestBase), TRUE},
        {&derived, RUNTIME_CLASS(CObject), TRUE},
        {&base, RUNTIME_CLASS(CObjTestDerived), FALSE},
        {&base, RUNTIME_CLASS(CObjTestBase), TRUE},
        {&base, nullptr, FALSE},
        {&derived, RUNTIME_CLASS(CPtrList), FALSE},
    };
    for (const Case& c : cases) {
        // The row with the null class has no record to take a name from.
        SCOPED_TRACE(c.cls ? c.cls->m_lpszClassName : "null");
        EXPECT_EQ(c.object->IsKindOf(c.cls), c.expected);
    }
    EXPECT_EQ(derived.GetRuntimeClass(), RUNTIME_CLASS(CObjTestDerived));
    EXPECT_EQ(derived.IsView(), FALSE);
}

TEST(CObjectKindTest, RecordsAreComparedByAddressNotName)
{
    ASSERT_STREQ(RUNTIME_CLASS(CObjTestTwin)->m_lpszClassName, "CObjTestTwin");
    // The fields are name, object size, schema, factory, base class and next record. A test by
    // name would take this record for the real one.
    static CRuntimeClass sameName = {"CObjTestTwin", 1, 0xFFFF, nullptr, RUNTIME_CLASS(CObject), nullptr};
    CObjTestTwin twin;
    EXPECT_FALSE(twin.IsKindOf(&sameName));
    EXPECT_TRUE(twin.IsKindOf(RUNTIME_CLASS(CObjTestTwin)));
}

TEST(CObjectKindTest, DynamicDownCast)
{
    CObjTestDerived derived;
    CObjTestBase base;
    EXPECT_EQ(AfxDynamicDownCast(RUNTIME_CLASS(CObjTestBase), &derived), &derived);
    EXPECT_EQ(AfxDynamicDownCast(RUNTIME_CLASS(CObjTestDerived), &base), nullptr);
    // A null object gives null, even for CObject, which fits any object.
    EXPECT_EQ(AfxDynamicDownCast(RUNTIME_CLASS(CObject), nullptr), nullptr);
}

TEST(CRuntimeClassTest, FrameworkRecordsCarryNameBaseSchemaAndFactory)
{
    struct Case
    {
        const CRuntimeClass* cls;
        const char* name;
        const CRuntimeClass* base;
        unsigned schema;
        bool factory;
    };
    // Schema and factory are independent: 0xFFFF marks a class that cannot be serialised, yet
    // CImageList still has a factory.
    const std::vector<Case> cases = {
        {RUNTIME_CLASS(CObject), "CObject", nullptr, 0xFFFF, false},
        {RUNTIME_CLASS(CMapPtrToPtr), "CMapPtrToPtr", RUNTIME_CLASS(CObject), 0xFFFF, false},
        {RUNTIME_CLASS(CStringArray), "CStringArray", RUNTIME_CLASS(CObject), 0, true},
        {RUNTIME_CLASS(CImageList), "CImageList", RUNTIME_CLASS(CObject), 0xFFFF, true},
        {RUNTIME_CLASS(CObList), "CObList", RUNTIME_CLASS(CObject), 0, true},
        {RUNTIME_CLASS(CPtrArray), "CPtrArray", RUNTIME_CLASS(CObject), 0xFFFF, false},
        {RUNTIME_CLASS(CPtrList), "CPtrList", RUNTIME_CLASS(CObject), 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_pBaseClass, c.base);
        EXPECT_EQ(c.cls->m_wSchema, c.schema);
        EXPECT_EQ(c.cls->m_pfnCreateObject != nullptr, c.factory);
        EXPECT_GT(c.cls->m_nObjectSize, 0);
    }
    EXPECT_EQ(RUNTIME_CLASS(CStringArray)->m_nObjectSize, static_cast<int>(sizeof(CStringArray)));
}

TEST(CRuntimeClassTest, SerialisableClassesAreChainedAtStartUp)
{
    int posObList = -1;
    int posStringArray = -1;
    int i = 0;
    // The limit of 1000 steps ends the loop should the records ever be linked in a circle.
    for (CRuntimeClass* p = AfxGetClassChain().GetHead(); p && i < 1000; p = p->m_pNextClass, ++i) {
        if (p == RUNTIME_CLASS(CObList))
            posObList = i;
        if (p == RUNTIME_CLASS(CStringArray))
            posStringArray = i;
        // A class without serialisation has no business in this chain, because its schema is
        // 0xFFFF.
        EXPECT_NE(p->m_wSchema, 0xFFFFu) << p->m_lpszClassName;
    }
    ASSERT_GE(posObList, 0);
    ASSERT_GE(posStringArray, 0);
    // The two asserts above are needed first: a missing CObList would leave -1 here and pass as
    // the smaller position.
    EXPECT_LT(posObList, posStringArray);
}

TEST(CRuntimeClassTest, CreateObjectUsesTheFactory)
{
    CObject* p = RUNTIME_CLASS(CObjTestBase)->CreateObject();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CObjTestBase));
    EXPECT_EQ(static_cast<CObjTestBase*>(p)->m_value, 7);
    // CreateObject hands over ownership, so the caller deletes the object.
    delete p;

    CObject* list = RUNTIME_CLASS(CObList)->CreateObject();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsKindOf(RUNTIME_CLASS(CObList)));
    delete list;
}

TEST(CRuntimeClassTest, CreateObjectWithoutFactoryGivesNull)
{
    // Both streams are captured because a missing factory must give null without printing
    // anything.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RUNTIME_CLASS(CPtrList)->CreateObject(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CRuntimeClassTest, FrameworkExceptionInFactoryIsSwallowedAndDeleted)
{
    CObjTestException::s_destroyed = 0;
    EXPECT_EQ(RUNTIME_CLASS(CObjTestThrowing)->CreateObject(), nullptr);
    // Exactly one: zero would mean a leaked exception, two a double deletion.
    EXPECT_EQ(CObjTestException::s_destroyed, 1);
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(CRuntimeClassTest, OtherExceptionsPassThroughAndLeaveNoLink)
{
    EXPECT_THROW(RUNTIME_CLASS(CObjTestThrowsInt)->CreateObject(), int);
    // The handler link set up around the factory call must be taken off during unwinding too, or
    // the context would point into a dead stack frame.
    EXPECT_EQ(*AfxGetExceptionContext(), nullptr);
}

TEST(CRuntimeClassTest, LoadReadsSchemaAndNameButNeverResolves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = (dir.path() + "/classref.bin").toUtf8();
    {
        CFile file(path.constData(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // The reference is the schema, the name length and then the name without a terminator: 2 +
        // 2 + 3 = 7 bytes. The 0x5A that follows is a marker for the read position.
        ar << WORD(1) << WORD(3);
        ar.Write("CAb", 3);
        ar << BYTE(0x5A);
        ar.Close();
        file.Close();
    }
    CFile file(path.constData(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    // Starts at a value not in the file, so the 1 checked below must come from Load.
    UINT schema = 99;
    EXPECT_EQ(CRuntimeClass::Load(ar, &schema), nullptr);
    EXPECT_EQ(schema, 1u);
    BYTE after = 0;
    // Reading the marker shows that Load took exactly its 7 bytes, although it returned null.
    ar >> after;
    EXPECT_EQ(after, 0x5A);
    ar.Close();
}

TEST(CRuntimeClassTest, LoadOnAStoringArchiveThrowsWriteOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = (dir.path() + "/store.bin").toUtf8();
    CFile file(path.constData(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    UINT schema = 0;
    // Stays -1 if nothing is thrown, which then fails the comparison below.
    int cause = -1;
    try {
        CRuntimeClass::Load(ar, &schema);
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::writeOnly);
    ar.Close();
}
