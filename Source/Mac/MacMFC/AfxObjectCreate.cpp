// The parts of the runtime-class record that need exceptions and archives.
#include "AfxObject.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "IO/Archive.h"

namespace bv {

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject) {
        AfxTrace("Error: Trying to create object which is not DECLARE_DYNCREATE \nor DECLARE_SERIAL: %hs.\n",
                 m_lpszClassName);
        return nullptr;
    }
    CObject* pObject = nullptr;
    TRY
    {
        pObject = (*m_pfnCreateObject)();
    }
    CATCH_ALL(e)
    {
        // Kept in the link and deleted when the block closes.
        (void)e;
        pObject = nullptr;
    }
    END_CATCH_ALL
    return pObject;
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    if (!ar.IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    WORD wSchema = 0;
    ar >> wSchema;
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;

    if (!ar.IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    WORD nLen = 0;
    ar >> nLen;

    // The name is read but never looked up, so a stored class reference
    // does not resolve.
    char szClassName[64];
    if (nLen < sizeof(szClassName)) {
        if (ar.Read(szClassName, nLen) == nLen)
            szClassName[nLen] = '\0';
    }
    return nullptr;
}

} // namespace bv
