/*
 * Answers runtime type questions by following base-class pointers between static class records,
 * and links serialisable classes into one chain. Records are compared by address, so each class
 * needs exactly one.
 */
#include "AfxObject.h"

namespace bv {

CRuntimeClass CObject::classCObject = {
    "CObject", static_cast<std::int32_t>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &CObject::classCObject;
}

CObject::~CObject() = default;

void CObject::Serialize(CArchive&)
{
}

BOOL CObject::IsView() const
{
    return FALSE;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    for (const CRuntimeClass* pClass = this; pClass; pClass = pClass->m_pBaseClass) {
        if (pClass == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CObject* AfxDynamicDownCast(const CRuntimeClass* pClass, CObject* pObject)
{
    if (pObject && pObject->IsKindOf(pClass))
        return pObject;
    return nullptr;
}

void AfxTrace(const char*, ...)
{
}

AfxClassChain& AfxGetClassChain()
{
    // Built on the first call, so static AFX_CLASSINIT objects in other source files can register
    // whatever order they are initialised in.
    static AfxClassChain chain;
    return chain;
}

void AfxClassChain::AddHead(CRuntimeClass* pClass)
{
    // The old head goes into the new record first; adding one record twice would break the chain.
    auto* pNextField = reinterpret_cast<void**>(reinterpret_cast<char*>(pClass) + m_nNextOffset);
    *pNextField = m_pHead;
    m_pHead = pClass;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    AfxGetClassChain().AddHead(pNewClass);
}

} // namespace bv
