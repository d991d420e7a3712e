/*
 * Implements a pointer-keyed hash map and two growable arrays on raw storage, and supplies runtime
 * class definitions and destructors for the list and image list classes. The map carves its nodes
 * out of chained CPlex blocks and recycles removed ones through a free list, so blocks go back to
 * the heap only when the whole map is emptied. Both arrays route every growth through SetSize,
 * which alone allocates, and the insert and set methods build on it. The string array also has to
 * track which slots hold live strings, while the pointer array copies plain values and never frees
 * what they point to.
 */
#include "AfxCollections.h"

#include <climits>
#include <cstdlib>

namespace bv {

// --- CPlex -----------------------------------------------------------------

CPlex* CPlex::Create(CPlex*& pHead, UINT_PTR nMax, UINT_PTR cbElement)
{
    // Dividing instead of multiplying keeps the check itself from overflowing: past this limit,
    // header plus elements would wrap and yield a block that is too small.
    if (nMax == 0 || cbElement == 0 || nMax > (SIZE_MAX - sizeof(CPlex)) / cbElement)
        throw std::bad_alloc();
    auto* p = static_cast<CPlex*>(::operator new(sizeof(CPlex) + nMax * cbElement));
    // The new block becomes the head of the caller's chain. Its element area is raw memory, so the
    // caller sets up the contents.
    p->pNext = pHead;
    pHead = p;
    return p;
}

// Frees this block and those after it in the chain, without running element destructors. The
// caller must drop its head pointer afterwards.
void CPlex::FreeDataChain()
{
    CPlex* p = this;
    while (p) {
        // Read before the delete, since the link lives inside the block being freed.
        CPlex* pNext = p->pNext;
        ::operator delete(static_cast<void*>(p));
        p = pNext;
    }
}

// An explicit positive step wins; otherwise growth is an eighth of the size, held between 4 and
// 1024. 10 elements give 4, 100 give 12, 10000 give 1024.
int AfxArrayGrowStep(int nSize, int nGrowBy)
{
    if (nGrowBy > 0)
        return nGrowBy;
    return std::clamp(nSize / 8, 4, 1024);
}

namespace collections_impl {

// Size of a new array allocation; fails instead of overflowing.
template <class T>
T* AllocateSlots(int nCount)
{
    if (nCount <= 0 || static_cast<std::size_t>(nCount) > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    return static_cast<T*>(::operator new(sizeof(T) * static_cast<std::size_t>(nCount)));
}

// Negative sizes become 0, which empties the array. The INT_MAX / 2 ceiling, with the step capped
// at INT_MAX / 4 in SetSize, keeps capacity plus step within int.
int CheckedNewSize(INT_PTR nNewSize)
{
    if (nNewSize > INT_MAX / 2)
        throw std::bad_alloc();
    return nNewSize < 0 ? 0 : static_cast<int>(nNewSize);
}

} // namespace collections_impl

// --- CMapPtrToPtr ----------------------------------------------------------

IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)

CMapPtrToPtr::CMapPtrToPtr(INT_PTR nBlockSize)
    : m_nBlockSize(nBlockSize > 0 && nBlockSize < INT_MAX ? static_cast<std::int32_t>(nBlockSize) : 10)
{
}

CMapPtrToPtr::~CMapPtrToPtr()
{
    RemoveAll();
}

UINT CMapPtrToPtr::HashKey(void* key) const
{
    // Dropping the low four bits puts keys from the same 16-byte span in one bucket. With 17
    // buckets, key 0x1230 becomes 0x123 = 291, and 291 % 17 selects bucket 2.
    const auto shifted = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key) >> 4);
    return shifted % (m_nHashTableSize ? m_nHashTableSize : 17u);
}

// Replaces only the bucket array; existing nodes are neither freed nor rehashed, so the map should
// be empty. Without bAllocNow just the size is recorded, and the first insertion allocates the
// buckets.
void CMapPtrToPtr::InitHashTable(UINT hashSize, BOOL bAllocNow)
{
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    if (hashSize == 0)
        hashSize = 17;
    if (bAllocNow) {
        m_pHashTable = new CAssoc*[hashSize];
        std::fill(m_pHashTable, m_pHashTable + hashSize, nullptr);
    }
    m_nHashTableSize = hashSize;
}

// Nodes and free list both live inside the blocks, so all pointers into them are cleared together.
// The bucket count survives, and the map can be filled again.
void CMapPtrToPtr::RemoveAll()
{
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    m_nCount = 0;
    m_pFreeList = nullptr;
    if (m_pBlocks)
        m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
}

CMapPtrToPtr::CAssoc* CMapPtrToPtr::NewAssoc()
{
    if (!m_pFreeList) {
        CPlex* pBlock = CPlex::Create(m_pBlocks, static_cast<UINT_PTR>(m_nBlockSize), sizeof(CAssoc));
        // Threaded so that the nodes are handed out in block order.
        CAssoc* pAssoc = static_cast<CAssoc*>(pBlock->data()) + (m_nBlockSize - 1);
        // Pushing from the last node down leaves node 0 at the head of the free list.
        for (int i = m_nBlockSize - 1; i >= 0; --i, --pAssoc) {
            pAssoc->pNext = m_pFreeList;
            m_pFreeList = pAssoc;
        }
    }
    CAssoc* pAssoc = m_pFreeList;
    m_pFreeList = m_pFreeList->pNext;
    // Counted only after a block could be obtained, so a failed allocation leaves the count
    // unchanged. pNext still points into the free list until the caller links the node.
    ++m_nCount;
    pAssoc->key = nullptr;
    pAssoc->value = nullptr;
    return pAssoc;
}

CMapPtrToPtr::CAssoc* CMapPtrToPtr::GetAssocAt(void* key, UINT& nHash) const
{
    // Set even when there is no table or no match, because operator[] uses it to place the new
    // node.
    nHash = HashKey(key);
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* pAssoc = m_pHashTable[nHash]; pAssoc; pAssoc = pAssoc->pNext) {
        if (pAssoc->key == key)
            return pAssoc;
    }
    return nullptr;
}

// On a miss rValue is left untouched.
BOOL CMapPtrToPtr::Lookup(void* key, void*& rValue) const
{
    UINT nHash;
    CAssoc* pAssoc = GetAssocAt(key, nHash);
    if (!pAssoc)
        return FALSE;
    rValue = pAssoc->value;
    return TRUE;
}

// Inserts a missing key with a null value, so reading through it can grow the map. Nodes never
// move; the reference holds until the key is removed or the map emptied.
void*& CMapPtrToPtr::operator[](void* key)
{
    UINT nHash;
    if (CAssoc* pAssoc = GetAssocAt(key, nHash))
        return pAssoc->value;
    // nHash was computed before the table existed, yet stays valid: HashKey falls back to 17
    // buckets, the same default InitHashTable applies to size 0.
    if (!m_pHashTable)
        InitHashTable(m_nHashTableSize, TRUE);
    CAssoc* pAssoc = NewAssoc();
    pAssoc->key = key;
    pAssoc->pNext = m_pHashTable[nHash];
    m_pHashTable[nHash] = pAssoc;
    return pAssoc->value;
}

BOOL CMapPtrToPtr::RemoveKey(void* key)
{
    if (!m_pHashTable)
        return FALSE;
    // Tracks the link that leads to the current node, so unlinking works alike for the bucket head
    // and for later nodes.
    CAssoc** ppAssocPrev = &m_pHashTable[HashKey(key)];
    for (CAssoc* pAssoc = *ppAssocPrev; pAssoc; pAssoc = pAssoc->pNext) {
        if (pAssoc->key == key) {
            *ppAssocPrev = pAssoc->pNext;
            pAssoc->pNext = m_pFreeList;
            m_pFreeList = pAssoc;
            // Removing the last key frees the blocks too, including the node just unlinked, so it
            // must not be touched after this.
            if (--m_nCount == 0)
                RemoveAll();
            return TRUE;
        }
        ppAssocPrev = &pAssoc->pNext;
    }
    return FALSE;
}

POSITION CMapPtrToPtr::GetStartPosition() const
{
    if (m_nCount == 0 || !m_pHashTable)
        return nullptr;
    for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
        if (m_pHashTable[nBucket])
            return reinterpret_cast<POSITION>(m_pHashTable[nBucket]);
    }
    return nullptr;
}

// A position is the node's own address and must not be null here. The following node is found
// before returning, so the caller may remove the key just returned and continue; null marks the
// end.
void CMapPtrToPtr::GetNextAssoc(POSITION& rNextPosition, void*& rKey, void*& rValue) const
{
    CAssoc* pAssocRet = reinterpret_cast<CAssoc*>(rNextPosition);
    CAssoc* pAssocNext = pAssocRet->pNext;
    if (!pAssocNext) {
        // The chain is exhausted, so the search resumes in the bucket after the one this key
        // hashes to.
        for (UINT nBucket = HashKey(pAssocRet->key) + 1; nBucket < m_nHashTableSize; ++nBucket) {
            if ((pAssocNext = m_pHashTable[nBucket]) != nullptr)
                break;
        }
    }
    rNextPosition = reinterpret_cast<POSITION>(pAssocNext);
    rKey = pAssocRet->key;
    rValue = pAssocRet->value;
}

// --- CStringArray ----------------------------------------------------------

IMPLEMENT_SERIAL(CStringArray, CObject, 0)

CStringArray::~CStringArray()
{
    SetSize(0);
}

// Keeps slots below m_nSize constructed and those from there to m_nMaxSize raw. A negative nGrowBy
// keeps the earlier step, and shrinking to a nonzero size keeps the allocation.
void CStringArray::SetSize(INT_PTR nNewSizeArg, INT_PTR nGrowBy)
{
    if (nGrowBy >= 0)
        m_nGrowBy = static_cast<std::int32_t>(std::min<INT_PTR>(nGrowBy, INT_MAX / 4));
    const int nNewSize = collections_impl::CheckedNewSize(nNewSizeArg);
    if (nNewSize == 0) {
        for (int i = 0; i < m_nSize; ++i)
            m_pData[i].~CString();
        ::operator delete(static_cast<void*>(m_pData));
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (!m_pData) {
        m_pData = collections_impl::AllocateSlots<CString>(nNewSize);
        for (int i = 0; i < nNewSize; ++i)
            ::new (static_cast<void*>(m_pData + i)) CString();
        m_nMaxSize = nNewSize;
    } else if (nNewSize <= m_nMaxSize) {
        for (int i = m_nSize; i < nNewSize; ++i)
            ::new (static_cast<void*>(m_pData + i)) CString();
        for (int i = nNewSize; i < m_nSize; ++i)
            m_pData[i].~CString();
    } else {
        // With size and capacity 8 and no step set, asking for 9 gives max(9, 8 + 4) = 12 slots.
        const int nNewMax = std::max(nNewSize, m_nMaxSize + AfxArrayGrowStep(m_nSize, m_nGrowBy));
        CString* pNewData = collections_impl::AllocateSlots<CString>(nNewMax);
        // A string is one pointer: its elements move as they are.
        std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                    sizeof(CString) * static_cast<std::size_t>(m_nSize));
        for (int i = m_nSize; i < nNewSize; ++i)
            ::new (static_cast<void*>(pNewData + i)) CString();
        ::operator delete(static_cast<void*>(m_pData));
        // The old block was released without destroying its strings, because the copied bytes now
        // own them.
        m_pData = pNewData;
        m_nMaxSize = nNewMax;
    }
    m_nSize = nNewSize;
}

void CStringArray::SetAtGrow(int nIndex, const CString& newElement)
{
    if (nIndex < 0)
        return;
    if (nIndex >= m_nSize) {
        const CString copy(newElement); // the argument may live in this array
        SetSize(nIndex + 1);
        m_pData[nIndex] = copy;
        return;
    }
    m_pData[nIndex] = newElement;
}

int CStringArray::Add(const CString& newElement)
{
    const int nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

void CStringArray::InsertAt(int nIndex, const CString& newElement, int nCount)
{
    if (nIndex < 0 || nCount <= 0)
        return;
    // Taken before any resize or shift, as newElement may refer to a string in this array.
    const CString copy(newElement);
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount);
    } else {
        const int nOldSize = m_nSize;
        SetSize(m_nSize + nCount);
        // Drop the fresh empty strings at the end, then shift bitwise.
        for (int i = nOldSize; i < m_nSize; ++i)
            m_pData[i].~CString();
        // Inserting 2 at index 1 of 5 moves four strings from slot 1 to slot 3. Slots 1 and 2 then
        // hold stale bytes of moved strings, so they are constructed anew, not destroyed or
        // assigned.
        std::memmove(static_cast<void*>(m_pData + nIndex + nCount), static_cast<const void*>(m_pData + nIndex),
                     sizeof(CString) * static_cast<std::size_t>(nOldSize - nIndex));
        for (int i = nIndex; i < nIndex + nCount; ++i)
            ::new (static_cast<void*>(m_pData + i)) CString();
    }
    for (int i = nIndex; i < nIndex + nCount; ++i)
        m_pData[i] = copy;
}

void CStringArray::RemoveAt(int nIndex, int nCount)
{
    if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize)
        return;
    // A count reaching past the end is cut to the remaining elements.
    if (nCount > m_nSize - nIndex)
        nCount = m_nSize - nIndex;
    for (int i = nIndex; i < nIndex + nCount; ++i)
        m_pData[i].~CString();
    std::memmove(static_cast<void*>(m_pData + nIndex), static_cast<const void*>(m_pData + nIndex + nCount),
                 sizeof(CString) * static_cast<std::size_t>(m_nSize - nIndex - nCount));
    // Capacity stays as it was, even when nothing is left; SetSize(0) is what releases the
    // storage.
    m_nSize -= nCount;
}

// --- CPtrArray -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPtrArray, CObject)

CPtrArray::~CPtrArray()
{
    ::operator delete(static_cast<void*>(m_pData));
}

void CPtrArray::SetSize(INT_PTR nNewSizeArg, INT_PTR nGrowBy)
{
    if (nGrowBy >= 0)
        m_nGrowBy = static_cast<std::int32_t>(std::min<INT_PTR>(nGrowBy, INT_MAX / 4));
    const int nNewSize = collections_impl::CheckedNewSize(nNewSizeArg);
    if (nNewSize == 0) {
        ::operator delete(static_cast<void*>(m_pData));
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (!m_pData) {
        m_pData = collections_impl::AllocateSlots<void*>(nNewSize);
        std::fill(m_pData, m_pData + nNewSize, nullptr);
        m_nMaxSize = nNewSize;
    } else if (nNewSize <= m_nMaxSize) {
        // Slots above the size may still hold pointers from before a shrink, so they are nulled
        // when they come back into use.
        if (nNewSize > m_nSize)
            std::fill(m_pData + m_nSize, m_pData + nNewSize, nullptr);
    } else {
        const int nNewMax = std::max(nNewSize, m_nMaxSize + AfxArrayGrowStep(m_nSize, m_nGrowBy));
        void** pNewData = collections_impl::AllocateSlots<void*>(nNewMax);
        std::copy(m_pData, m_pData + m_nSize, pNewData);
        std::fill(pNewData + m_nSize, pNewData + nNewSize, nullptr);
        ::operator delete(static_cast<void*>(m_pData));
        m_pData = pNewData;
        m_nMaxSize = nNewMax;
    }
    m_nSize = nNewSize;
}

// Negative indexes are ignored, and a gap up to nIndex is filled with nulls by SetSize.
void CPtrArray::SetAtGrow(int nIndex, void* newElement)
{
    if (nIndex < 0)
        return;
    if (nIndex >= m_nSize)
        SetSize(nIndex + 1);
    m_pData[nIndex] = newElement;
}

int CPtrArray::Add(void* newElement)
{
    const int nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

void CPtrArray::InsertAt(int nIndex, void* newElement, int nCount)
{
    if (nIndex < 0 || nCount <= 0)
        return;
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount);
    } else {
        const int nOldSize = m_nSize;
        SetSize(m_nSize + nCount);
        // The ranges can overlap, hence memmove. The old pointers left in the gap are simply
        // overwritten by the fill below.
        std::memmove(m_pData + nIndex + nCount, m_pData + nIndex,
                     sizeof(void*) * static_cast<std::size_t>(nOldSize - nIndex));
    }
    std::fill(m_pData + nIndex, m_pData + nIndex + nCount, newElement);
}

void CPtrArray::RemoveAt(int nIndex, int nCount)
{
    if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize)
        return;
    if (nCount > m_nSize - nIndex)
        nCount = m_nSize - nIndex;
    std::memmove(m_pData + nIndex, m_pData + nIndex + nCount,
                 sizeof(void*) * static_cast<std::size_t>(m_nSize - nIndex - nCount));
    m_nSize -= nCount;
}

// --- lists -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPtrList, CObject)

CPtrList::~CPtrList() = default;

IMPLEMENT_SERIAL(CObList, CObject, 0)

CObList::~CObList() = default;

// --- CImageList ------------------------------------------------------------

IMPLEMENT_DYNCREATE(CImageList, CObject)

CImageList::~CImageList() = default;

} // namespace bv
