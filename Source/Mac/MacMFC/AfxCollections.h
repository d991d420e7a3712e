// The framework's containers: pointer map, string and pointer arrays,
// pointer and object lists, the array template and a placeholder image list.
#pragma once

#include "AfxObject.h"
#include "AfxString.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace bv {

// A block of nodes allocated and freed together; the chain of a container's
// blocks is freed as a whole.
struct CPlex
{
    CPlex* pNext;

    // The elements start right behind the header, so callers cast this to their own node type. The
    // header is a single pointer, so the elements must not need stricter alignment than a pointer
    // does.
    void* data() { return this + 1; }
    // Allocates a block of nMax elements of cbElement bytes and puts it at
    // the head of the chain.
    static CPlex* Create(CPlex*& pHead, UINT_PTR nMax, UINT_PTR cbElement);
    // Frees this block and every block after it.
    void FreeDataChain();
};

// Growth step of the arrays when no grow-by is set: size / 8, 4 ... 1024.
int AfxArrayGrowStep(int nSize, int nGrowBy);

class CMapPtrToPtr : public CObject
{
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    struct CAssoc
    {
        CAssoc* pNext;
        void* key;
        void* value;
    };

    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10);
    ~CMapPtrToPtr() override;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Being const, this cannot add the key, so use it rather than operator[] when a test for
    // presence must not grow the map.
    BOOL Lookup(void* key, void*& rValue) const;
    // The value slot of the key, inserted with null when absent.
    void*& operator[](void* key);
    // Goes through operator[], so an absent key is inserted first and a present one has its value
    // replaced.
    void SetAt(void* key, void* newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(void* key);
    void RemoveAll();

    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& rNextPosition, void*& rKey, void*& rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);
    UINT HashKey(void* key) const;

private:
    CAssoc* NewAssoc();
    CAssoc* GetAssocAt(void* key, UINT& nHash) const;

    // Null by default while the size below already defaults to 17, so a non-zero size does not
    // prove that a table has been allocated.
    CAssoc** m_pHashTable = nullptr;
    std::uint32_t m_nHashTableSize = 17;
    std::int32_t m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    CPlex* m_pBlocks = nullptr;
    std::int32_t m_nBlockSize;
};

class CStringArray : public CObject
{
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;
    ~CStringArray() override;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    // Gives -1 for an empty array, so a loop running while i <= GetUpperBound() does nothing.
    int GetUpperBound() const { return m_nSize - 1; }
    int GetAllocSize() const { return m_nMaxSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void RemoveAll() { SetSize(0); }

    // None of these accessors checks the index: it must lie in 0 to GetSize() - 1, and an array
    // without a buffer has no valid index.
    const CString& GetAt(int nIndex) const { return m_pData[nIndex]; }
    void SetAt(int nIndex, const CString& newElement) { m_pData[nIndex] = newElement; }
    CString& ElementAt(int nIndex) { return m_pData[nIndex]; }
    const CString* GetData() const { return m_pData; }
    CString* GetData() { return m_pData; }
    const CString& operator[](int nIndex) const { return m_pData[nIndex]; }
    CString& operator[](int nIndex) { return m_pData[nIndex]; }

    void SetAtGrow(int nIndex, const CString& newElement);
    int Add(const CString& newElement);
    void InsertAt(int nIndex, const CString& newElement, int nCount = 1);
    void RemoveAt(int nIndex, int nCount = 1);

    void Serialize(CArchive& ar) override;

private:
    CString* m_pData = nullptr;
    std::int32_t m_nSize = 0;
    std::int32_t m_nMaxSize = 0;
    std::int32_t m_nGrowBy = 0;
};

class CPtrArray : public CObject
{
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
    ~CPtrArray() override;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetAllocSize() const { return m_nMaxSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void RemoveAll() { SetSize(0); }

    // The index is unchecked here and in the accessors below. SetAt replaces only the pointer and
    // does nothing to what the old one pointed to.
    void* GetAt(int nIndex) const { return m_pData[nIndex]; }
    void SetAt(int nIndex, void* newElement) { m_pData[nIndex] = newElement; }
    void*& ElementAt(int nIndex) { return m_pData[nIndex]; }
    void** GetData() { return m_pData; }
    const void* const* GetData() const { return m_pData; }
    void* operator[](int nIndex) const { return m_pData[nIndex]; }
    void*& operator[](int nIndex) { return m_pData[nIndex]; }

    void SetAtGrow(int nIndex, void* newElement);
    int Add(void* newElement);
    // Inserts nCount copies at the index; an index at or past the end grows
    // the array to index + nCount.
    void InsertAt(int nIndex, void* newElement, int nCount = 1);
    void RemoveAt(int nIndex, int nCount = 1);

private:
    void** m_pData = nullptr;
    std::int32_t m_nSize = 0;
    std::int32_t m_nMaxSize = 0;
    std::int32_t m_nGrowBy = 0;
};

namespace collections_detail {

// The doubly linked list shared by CPtrList and CObList. Nodes come from
// blocks of block-size nodes; the blocks are freed when the list empties.
template <class TYPE>
class ListCore
{
public:
    // A node is either in the list or on the free list. On the free list only pNext is maintained;
    // pPrev and data keep stale values until NewNode hands the node out again.
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    // A block size of zero or less becomes 10, because NewNode needs at least one fresh node per
    // block: with none, the free list would still be null when it takes its first entry.
    explicit ListCore(INT_PTR nBlockSize) : m_nBlockSize(static_cast<std::int32_t>(nBlockSize > 0 ? nBlockSize : 10)) {}
    ~ListCore() { RemoveAll(); }
    // A copy would share the node blocks, and both destructors would free them.
    ListCore(const ListCore&) = delete;
    ListCore& operator=(const ListCore&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The end accessors dereference the head or tail directly, so the list must not be empty.
    TYPE& GetHead() { return m_pNodeHead->data; }
    TYPE GetHead() const { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    TYPE GetTail() const { return m_pNodeTail->data; }

    // The list must not be empty.
    TYPE RemoveHead()
    {
        CNode* pOld = m_pNodeHead;
        // The value is copied out first, because FreeNode releases the block holding this node
        // when the list becomes empty.
        TYPE value = pOld->data;
        m_pNodeHead = pOld->pNext;
        // Without a new head the removed node was the only one, so the tail must be cleared as
        // well.
        if (m_pNodeHead)
            m_pNodeHead->pPrev = nullptr;
        else
            m_pNodeTail = nullptr;
        FreeNode(pOld);
        return value;
    }

    TYPE RemoveTail()
    {
        // Mirror of RemoveHead, with the same demand that the list is not empty and the same need
        // to copy the value before the node is freed.
        CNode* pOld = m_pNodeTail;
        TYPE value = pOld->data;
        m_pNodeTail = pOld->pPrev;
        if (m_pNodeTail)
            m_pNodeTail->pNext = nullptr;
        else
            m_pNodeHead = nullptr;
        FreeNode(pOld);
        return value;
    }

    POSITION AddHead(TYPE newElement)
    {
        // NewNode sets the links inside the new node only; the old head's back link and the list
        // ends are updated here.
        CNode* pNew = NewNode(nullptr, m_pNodeHead);
        pNew->data = newElement;
        // In an empty list the new node becomes the tail as well as the head.
        if (m_pNodeHead)
            m_pNodeHead->pPrev = pNew;
        else
            m_pNodeTail = pNew;
        m_pNodeHead = pNew;
        return ToPos(pNew);
    }

    POSITION AddTail(TYPE newElement)
    {
        CNode* pNew = NewNode(m_pNodeTail, nullptr);
        pNew->data = newElement;
        if (m_pNodeTail)
            m_pNodeTail->pNext = pNew;
        else
            m_pNodeHead = pNew;
        m_pNodeTail = pNew;
        return ToPos(pNew);
    }

    // Empties the list and frees every node block.
    void RemoveAll()
    {
        // Values are dropped without running destructors, and objects they point to are not
        // deleted: the list owns its nodes, not what they refer to. Every POSITION handed out
        // before becomes invalid.
        m_nCount = 0;
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        if (m_pBlocks)
            m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }

    // Returns the element at the position and moves the position on, leaving null after the tail.
    // Since the position has already left the returned node, a caller that kept the old position
    // may remove that node and continue. The position must not be null on entry.
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* pNode = ToNode(rPosition);
        rPosition = ToPos(pNode->pNext);
        return pNode->data;
    }
    TYPE GetNext(POSITION& rPosition) const
    {
        CNode* pNode = ToNode(rPosition);
        rPosition = ToPos(pNode->pNext);
        return pNode->data;
    }
    // Walks toward the head in the same way as GetNext; the position becomes null after the head.
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* pNode = ToNode(rPosition);
        rPosition = ToPos(pNode->pPrev);
        return pNode->data;
    }
    TYPE GetPrev(POSITION& rPosition) const
    {
        CNode* pNode = ToNode(rPosition);
        rPosition = ToPos(pNode->pPrev);
        return pNode->data;
    }

    // The position must be non-null and belong to a node still in this list; nothing here verifies
    // that.
    TYPE& GetAt(POSITION position) { return ToNode(position)->data; }
    TYPE GetAt(POSITION position) const { return ToNode(position)->data; }
    void SetAt(POSITION pos, TYPE newElement) { ToNode(pos)->data = newElement; }

    // Unlinks the node and returns it to the free list.
    void RemoveAt(POSITION position)
    {
        CNode* pOld = ToNode(position);
        // Each side is repaired on its own. Removing B from A-B-C links A to C and C back to A;
        // removing the only node takes both end branches and leaves head and tail null.
        if (pOld == m_pNodeHead)
            m_pNodeHead = pOld->pNext;
        else
            pOld->pPrev->pNext = pOld->pNext;
        if (pOld == m_pNodeTail)
            m_pNodeTail = pOld->pPrev;
        else
            pOld->pNext->pPrev = pOld->pPrev;
        FreeNode(pOld);
    }

    // A null position means the front of the list, so the element becomes the new head.
    POSITION InsertBefore(POSITION position, TYPE newElement)
    {
        if (!position)
            return AddHead(newElement);
        CNode* pOld = ToNode(position);
        CNode* pNew = NewNode(pOld->pPrev, pOld);
        pNew->data = newElement;
        if (pOld->pPrev)
            pOld->pPrev->pNext = pNew;
        else
            m_pNodeHead = pNew;
        // Overwritten last, because the test above still needs the old predecessor to decide
        // whether the head changes.
        pOld->pPrev = pNew;
        return ToPos(pNew);
    }

    // A null position means the end of the list, so the element becomes the new tail.
    POSITION InsertAfter(POSITION position, TYPE newElement)
    {
        if (!position)
            return AddTail(newElement);
        CNode* pOld = ToNode(position);
        CNode* pNew = NewNode(pOld, pOld->pNext);
        pNew->data = newElement;
        if (pOld->pNext)
            pOld->pNext->pPrev = pNew;
        else
            m_pNodeTail = pNew;
        // Changed last, since the steps above still read the old successor through it.
        pOld->pNext = pNew;
        return ToPos(pNew);
    }

    // The first node after startAfter (from the head when null) holding the
    // value; null when none.
    POSITION Find(TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // The start node itself is skipped, so passing the previous result back in finds
        // duplicates one after another.
        CNode* pNode = startAfter ? ToNode(startAfter)->pNext : m_pNodeHead;
        for (; pNode; pNode = pNode->pNext)
            if (pNode->data == searchValue)
                return ToPos(pNode);
        return nullptr;
    }

    POSITION FindIndex(INT_PTR nIndex) const
    {
        // A negative index, or one equal to the count or above, gives null instead of walking off
        // the list.
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* pNode = m_pNodeHead;
        // Follows one link per index step, so index 2 takes two links from the head and the cost
        // grows with the index.
        while (nIndex--)
            pNode = pNode->pNext;
        return ToPos(pNode);
    }

protected:
    // Takes a node from the free list (a new block when it is empty), links
    // the neighbours into it, clears its value and counts it.
    CNode* NewNode(CNode* pPrev, CNode* pNext)
    {
        if (!m_pNodeFree) {
            CPlex* pBlock = CPlex::Create(m_pBlocks, static_cast<UINT_PTR>(m_nBlockSize), sizeof(CNode));
            CNode* pNode = static_cast<CNode*>(pBlock->data()) + (m_nBlockSize - 1);
            // The block is threaded from its last node to its first, so nodes are later handed out
            // in ascending address order. With a block size of 10, node 9 is pushed first and node
            // 0 ends up on top.
            for (int i = m_nBlockSize - 1; i >= 0; --i, --pNode) {
                pNode->pNext = m_pNodeFree;
                m_pNodeFree = pNode;
            }
        }
        CNode* pNode = m_pNodeFree;
        m_pNodeFree = m_pNodeFree->pNext;
        // A recycled node still carries its old links and value, so all three fields are
        // overwritten before use.
        pNode->pPrev = pPrev;
        pNode->pNext = pNext;
        pNode->data = TYPE();
        ++m_nCount;
        return pNode;
    }

    // The caller must already have unlinked the node, since its neighbours are not touched here.
    // The node must not be used afterwards: when the count reaches zero, RemoveAll frees all
    // blocks, including the free nodes in them.
    void FreeNode(CNode* pNode)
    {
        pNode->pNext = m_pNodeFree;
        m_pNodeFree = pNode;
        --m_nCount;
        if (m_nCount == 0)
            RemoveAll();
    }

    // A POSITION is simply the node's address, and null stands for no node. It stays valid while
    // other nodes come and go, until its own node is removed.
    static POSITION ToPos(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* ToNode(POSITION pos) { return reinterpret_cast<CNode*>(pos); }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    std::int32_t m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    CPlex* m_pBlocks = nullptr;
    std::int32_t m_nBlockSize;
};

} // namespace collections_detail

class CPtrList : public CObject, public collections_detail::ListCore<void*>
{
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : ListCore(nBlockSize) {}
    ~CPtrList() override;
};

// Holds object pointers without owning them: removing an entry or emptying the list deletes no
// object. NewNode is made public here, but a node it returns is already counted while its
// neighbours and the list ends do not yet point to it, so its caller must finish the linking.
class CObList : public CObject, public collections_detail::ListCore<CObject*>
{
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : ListCore(nBlockSize) {}
    ~CObList() override;

    using ListCore::NewNode;

    // Storing: the count, then every object from head to tail; loading:
    // the count, then that many objects appended at the tail.
    void Serialize(CArchive& ar) override;
};

// A typed view of a pointer list.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS
{
public:
    // Only the reading and removing methods are retyped; AddHead, AddTail and Find are inherited
    // and take the base list's pointer type.
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    // The reference forms reinterpret the stored pointer slot itself, so TYPE must be a pointer of
    // the same size and representation. They do not adjust the address, whereas the by-value forms
    // use static_cast, so the stored address must suit both.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
};

// Growable array of TYPE; SetSize follows the same growth rule as the
// pointer and string arrays.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject
{
public:
    CArray() = default;
    ~CArray() override { SetSize(0); }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetAllocSize() const { return m_nMaxSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    void RemoveAll() { SetSize(0); }

    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        // The default of -1 keeps the current grow-by, so internal resizes do not disturb a value
        // set earlier.
        if (nGrowBy >= 0)
            m_nGrowBy = static_cast<std::int32_t>(nGrowBy);
        const int nNew = static_cast<int>(nNewSize);
        // Size zero or below also gives back the buffer and its capacity. On an array that never
        // had a buffer this is harmless: there is nothing to destroy, and deleting null does
        // nothing.
        if (nNew <= 0) {
            Destroy(m_pData, m_nSize);
            ::operator delete(m_pData);
            m_pData = nullptr;
            m_nSize = m_nMaxSize = 0;
            return;
        }
        // The first allocation is exact: SetSize(5) on an empty array gives a capacity of 5 with
        // no spare room.
        if (!m_pData) {
            m_pData = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<std::size_t>(nNew)));
            Construct(m_pData, nNew);
            m_nMaxSize = nNew;
        } else if (nNew <= m_nMaxSize) {
            // The buffer stays in place; elements are built or destroyed only at the tail.
            // Shrinking to a size above zero therefore keeps the capacity.
            if (nNew > m_nSize)
                Construct(m_pData + m_nSize, nNew - m_nSize);
            else
                Destroy(m_pData + nNew, m_nSize - nNew);
        } else {
            // Takes the larger of the request and one growth step. With 10 of 10 slots used and a
            // step of 4, asking for 11 allocates 14, while asking for 20 allocates exactly 20.
            const int nNewMax = std::max(nNew, m_nMaxSize + AfxArrayGrowStep(m_nSize, m_nGrowBy));
            TYPE* pNew = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<std::size_t>(nNewMax)));
            // Elements are moved through their constructors, not copied as bytes, so types that
            // own resources stay valid. Each old slot is destroyed at once, leaving raw memory to
            // free; pointers and references into the old buffer become invalid.
            for (int i = 0; i < m_nSize; ++i) {
                ::new (static_cast<void*>(pNew + i)) TYPE(std::move(m_pData[i]));
                m_pData[i].~TYPE();
            }
            // Only slots up to the new size are constructed; spare slots remain raw memory until a
            // later SetSize reaches them.
            Construct(pNew + m_nSize, nNew - m_nSize);
            ::operator delete(m_pData);
            m_pData = pNew;
            m_nMaxSize = nNewMax;
        }
        m_nSize = nNew;
    }

    const TYPE& GetAt(int nIndex) const { return m_pData[nIndex]; }
    void SetAt(int nIndex, ARG_TYPE newElement) { m_pData[nIndex] = newElement; }
    TYPE& ElementAt(int nIndex) { return m_pData[nIndex]; }
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }
    const TYPE& operator[](int nIndex) const { return m_pData[nIndex]; }
    TYPE& operator[](int nIndex) { return m_pData[nIndex]; }

    void SetAtGrow(int nIndex, ARG_TYPE newElement)
    {
        // An index past the end also creates the elements in between: with size 3, setting index 6
        // gives size 7, with 3 to 5 default-constructed. A negative index is not caught.
        if (nIndex >= m_nSize) {
            TYPE copy(newElement); // the argument may live in this array
            SetSize(nIndex + 1, -1);
            m_pData[nIndex] = std::move(copy);
            return;
        }
        m_pData[nIndex] = newElement;
    }

    int Add(ARG_TYPE newElement)
    {
        // The old size is the index of the new element, so it is saved before the array grows.
        const int nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }

    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1)
    {
        if (nCount <= 0 || nIndex < 0)
            return;
        // Copied before resizing and shifting, either of which could free or overwrite an element
        // the argument refers to.
        TYPE copy(newElement);
        if (nIndex >= m_nSize) {
            SetSize(nIndex + nCount, -1);
        } else {
            const int nOldSize = m_nSize;
            SetSize(m_nSize + nCount, -1);
            // Runs backward so that no element is overwritten before it has moved. Inserting 2 at
            // index 1 of A B C D moves D to 5, C to 4 and B to 3, leaving 1 and 2 for the copies.
            for (int i = nOldSize - 1; i >= nIndex; --i)
                m_pData[i + nCount] = std::move(m_pData[i]);
        }
        for (int i = 0; i < nCount; ++i)
            m_pData[nIndex + i] = copy;
    }

    void RemoveAt(int nIndex, int nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize)
            return;
        // The count is clipped by subtraction, which cannot overflow as nIndex + nCount could.
        // With size 5, removing 10 from index 3 removes 2.
        if (nCount > m_nSize - nIndex)
            nCount = m_nSize - nIndex;
        // Runs forward because elements move down. Removing 2 at index 1 of 5 moves 3 to 1 and 4
        // to 2; slots 3 and 4 are then destroyed, and the capacity stays.
        for (int i = nIndex + nCount; i < m_nSize; ++i)
            m_pData[i - nCount] = std::move(m_pData[i]);
        Destroy(m_pData + m_nSize - nCount, nCount);
        m_nSize -= nCount;
    }

private:
    // TYPE() value-initializes, so numbers and pointers in new slots start at zero or null.
    static void Construct(TYPE* p, int n)
    {
        for (int i = 0; i < n; ++i)
            ::new (static_cast<void*>(p + i)) TYPE();
    }
    static void Destroy(TYPE* p, int n)
    {
        for (int i = 0; i < n; ++i)
            p[i].~TYPE();
    }

    TYPE* m_pData = nullptr;
    // Slots below m_nSize hold live objects, and those from there up to m_nMaxSize are raw memory.
    // Assigning to a slot is valid only below m_nSize.
    std::int32_t m_nSize = 0;
    std::int32_t m_nMaxSize = 0;
    std::int32_t m_nGrowBy = 0;
};

// Placeholder: no behaviour beyond creation and destruction.
class CImageList : public CObject
{
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;

private:
    void* m_hImageList = nullptr;
};

} // namespace bv
