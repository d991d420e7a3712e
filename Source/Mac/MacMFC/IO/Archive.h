// Buffered one-way binary stream over a CFile, with element counts and
// object references. Multi-byte values are little-endian.
#pragma once

#include "AfxExceptions.h"
#include "AfxObject.h"
#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

class CFile;
class CDocument;
class CPtrArray;
class CMapPtrToPtr;

class CArchive
{
public:
    enum Mode : UINT
    {
        store = 0,
        load = 1,
        bNoFlushOnDelete = 2
    };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    void Close();
    void Flush();
    // Makes sure nAdditionalBytesNeeded more bytes are buffered; end of file
    // otherwise.
    void FillBuffer(UINT nAdditionalBytesNeeded);

    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);

    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

    void MapObject(const CObject* pOb);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteObject(const CObject* pOb);

    // Fixed-size values; reads throw end of file when the data runs out.
    CArchive& operator<<(BYTE value);
    CArchive& operator<<(WORD value);
    CArchive& operator<<(DWORD value);
    CArchive& operator<<(LONG value);
    CArchive& operator<<(const CString& value);   // count, then the bytes
    CArchive& operator>>(BYTE& value);
    CArchive& operator>>(WORD& value);
    CArchive& operator>>(DWORD& value);
    CArchive& operator>>(LONG& value);
    CArchive& operator>>(CString& value);

    CDocument* m_pDocument = nullptr;
    BOOL m_bForceFlat = TRUE;
    BOOL m_bDirectBuffer = FALSE;
    BOOL m_bBlocking = FALSE;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    CString m_strFileName;

protected:
    void EnsureBuffered(UINT nBytes);
    void EnsureRoom(UINT nBytes);
    void CheckLoading(int cause) const;
    void CheckStoring(int cause) const;
    void CheckMapLimit() const;
    void RecordLoaded(void* pEntry, bool isClass);

    UINT m_nMode;
    BOOL m_bUserBuf = TRUE;
    int m_nBufSize;
    CFile* m_pFile;
    BYTE* m_lpBufCur = nullptr;
    BYTE* m_lpBufMax = nullptr;
    BYTE* m_lpBufStart = nullptr;
    UINT m_nMapCount = 0;
    CPtrArray* m_pLoadArray = nullptr;
    CMapPtrToPtr* m_pStoreMap = nullptr;
    CMapPtrToPtr* m_pSchemaMap = nullptr;
    // Per loading-table entry: true for a class, false for an object, so an
    // index read from the file can never be taken for the wrong kind.
    std::vector<bool> m_loadEntryIsClass;
    int m_nGrowSize;
    int m_nHashSize = 137;
};

} // namespace bv
