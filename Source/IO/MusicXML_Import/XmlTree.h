// A read-only in-memory tree of an XML file: elements with their attributes,
// children in document order and the character data that stood directly
// inside them. The document owns every node.
#pragma once

#include "AfxString.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace bv {

class CBVXmlDocument;
class CBVXmlElement;

class CBVXmlBase
{
public:
    // Appends the node to the document's node list.
    CBVXmlBase(CBVXmlDocument* pDocument, const CString& strName);
    virtual ~CBVXmlBase();
    CBVXmlBase(const CBVXmlBase&) = delete;
    CBVXmlBase& operator=(const CBVXmlBase&) = delete;

    CBVXmlDocument* GetDocument() const { return m_pDocument; }
    const CString& GetName() const { return m_strName; }

protected:
    CBVXmlDocument* m_pDocument;
    CString m_strName;

private:
    friend class CBVXmlDocument;
    // Made in the document's node blocks (destroyed there, not deleted).
    bool m_bPlaced = false;
};

class CBVXmlAttribute : public CBVXmlBase
{
public:
    // Appends itself to the element's attribute chain.
    CBVXmlAttribute(CBVXmlDocument* pDocument, CBVXmlElement* pElement, const CString& strName,
                    const CString& strValue);
    ~CBVXmlAttribute() override;

    const CString& GetValue() const { return m_strValue; }
    CBVXmlElement* GetElement() const { return m_pElement; }
    CBVXmlAttribute* GetNextAttribute() const { return m_pNext; }
    CBVXmlAttribute* GetPreviousAttribute() const { return m_pPrevious; }

private:
    friend class CBVXmlElement;
    CString m_strValue;
    CBVXmlElement* m_pElement;
    CBVXmlAttribute* m_pNext = nullptr;
    CBVXmlAttribute* m_pPrevious = nullptr;
};

class CBVXmlElement : public CBVXmlBase
{
public:
    // With a parent the element becomes its last child.
    CBVXmlElement(CBVXmlDocument* pDocument, CBVXmlElement* pParent, const CString& strName);
    ~CBVXmlElement() override;

    // The first attribute of that name (case-sensitive); false leaves the
    // value as it was.
    bool GetAttribute(const char* pszName, CString& strValue) const;

    CBVXmlElement* GetParent() const { return m_pParent; }
    CBVXmlElement* GetNextSibling() const { return m_pNextSibling; }
    CBVXmlElement* GetPreviousSibling() const { return m_pPreviousSibling; }
    CBVXmlElement* GetFirstChild() const { return m_pFirstChild; }
    CBVXmlElement* GetLastChild() const { return m_pLastChild; }
    CBVXmlAttribute* GetFirstAttribute() const { return m_pFirstAttribute; }
    CBVXmlAttribute* GetLastAttribute() const { return m_pLastAttribute; }
    int GetChildCount() const { return m_nChildCount; }
    // All character data directly inside the element, untrimmed.
    const CString& GetText() const { return m_strText; }
    void AppendText(const char* pText, int nLength);
    void AppendText(const CString& strText);

private:
    friend class CBVXmlAttribute;
    CBVXmlElement* m_pParent;
    CBVXmlElement* m_pNextSibling = nullptr;
    CBVXmlElement* m_pPreviousSibling = nullptr;
    CBVXmlElement* m_pFirstChild = nullptr;
    CBVXmlElement* m_pLastChild = nullptr;
    CBVXmlAttribute* m_pFirstAttribute = nullptr;
    CBVXmlAttribute* m_pLastAttribute = nullptr;
    int m_nChildCount = 0;
    CString m_strText;
};

class CBVXmlDocument
{
public:
    CBVXmlDocument() = default;
    // Deletes every node in creation order.
    ~CBVXmlDocument();
    CBVXmlDocument(const CBVXmlDocument&) = delete;
    CBVXmlDocument& operator=(const CBVXmlDocument&) = delete;

    // Larger files are refused.
    static constexpr long long kMaxFileBytes = 256LL << 20;
    // A file up to this size goes to the parser in one block: the parser
    // counts lines and columns after every block but the last, so a single
    // final block skips that walk over every byte. Larger files are read in
    // 64 KB blocks (a whole-file buffer would cost its size again in memory).
    static constexpr long long kWholeFileBytes = 32LL << 20;

    // Parses the whole file; true when the parser accepted the end of a
    // well-formed document. What was built before a failure stays (and is
    // freed with the document).
    bool Load(const CString& strPath);

    CBVXmlElement* GetRoot() const { return m_pRoot; }
    void SetRoot(CBVXmlElement* pRoot) { m_pRoot = pRoot; }
    int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
    void AddNode(CBVXmlBase* pNode) { m_nodes.push_back(pNode); }
    // A node made in the document's own blocks, freed with the document (a
    // file holds many thousand small nodes: one allocation per node cost
    // more than the parse).
    template <class Node, class... Args>
    Node* NewNode(Args&&... args)
    {
        static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        auto* pNode = new (PlaceNode(sizeof(Node), alignof(Node))) Node(this, std::forward<Args>(args)...);
        pNode->m_bPlaced = true;
        return pNode;
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    void* PlaceNode(std::size_t nSize, std::size_t nAlign);

    CBVXmlElement* m_pRoot = nullptr;
    std::vector<CBVXmlBase*> m_nodes;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::size_t m_nBlockUsed = 0;
};

} // namespace bv
