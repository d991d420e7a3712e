// CObject, the runtime-class records and the macros that declare them.
#pragma once

#include "AfxTypes.h"

#include <cstddef>
#include <new>

namespace bv {

class CObject;
class CArchive;

// One static record per class; never copied, never freed.
struct CRuntimeClass
{
    const char* m_lpszClassName;
    std::int32_t m_nObjectSize;
    std::uint32_t m_wSchema; // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass; // link of the chain of serialisable classes

    // A new object from the factory, or null (no factory, or a framework
    // exception thrown by the factory).
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // Reads a class reference from a loading archive. The name is never
    // looked up, so the result is always null.
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Process-wide chain of serialisable classes, filled at start-up.
struct AfxClassChain
{
    void* m_pHead = nullptr;
    std::size_t m_nNextOffset = offsetof(CRuntimeClass, m_pNextClass);

    void AddHead(CRuntimeClass* pClass);
    CRuntimeClass* GetHead() const { return static_cast<CRuntimeClass*>(m_pHead); }
};

AfxClassChain& AfxGetClassChain();

// Puts a record at the head of the chain; one static instance per
// serialisable class.
struct AFX_CLASSINIT
{
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject
{
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = 0;
    virtual void Serialize(CArchive& ar);
    // TRUE for views only.
    virtual BOOL IsView() const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// The object when it is not null and a kind of the class, else null.
CObject* AfxDynamicDownCast(const CRuntimeClass* pClass, CObject* pObject);

// Diagnostic sink: accepts a printf-style format and writes nothing.
void AfxTrace(const char* lpszFormat, ...);

} // namespace bv

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                \
public:                                                                            \
    static ::bv::CRuntimeClass class##class_name;                                  \
    const ::bv::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                              \
    DECLARE_DYNAMIC(class_name)                                                    \
    static ::bv::CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define BV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)    \
    ::bv::CRuntimeClass class_name::class##class_name = {                          \
        #class_name, static_cast<std::int32_t>(sizeof(class_name)), (wSchema),     \
        (pfnNew), RUNTIME_CLASS(base_class_name), nullptr};                        \
    const ::bv::CRuntimeClass* class_name::GetRuntimeClass() const                 \
    {                                                                              \
        return RUNTIME_CLASS(class_name);                                          \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                             \
    BV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                           \
    ::bv::CObject* class_name::CreateObject() { return new (std::nothrow) class_name; }           \
    BV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF,                 \
                              class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                     \
    ::bv::CObject* class_name::CreateObject() { return new (std::nothrow) class_name; }           \
    BV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema,                \
                              class_name::CreateObject)                            \
    static const ::bv::AFX_CLASSINIT bvClassInit_##class_name(RUNTIME_CLASS(class_name));
