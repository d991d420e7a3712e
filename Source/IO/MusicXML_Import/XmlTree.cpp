// The XML element tree and its loading through Expat.
#include "IO/MusicXML_Import/XmlTree.h"

#include <QFile>

#include <expat.h>

#include <string_view>
#include <unordered_map>

namespace bv {

CBVXmlBase::CBVXmlBase(CBVXmlDocument* pDocument, const CString& strName) : m_pDocument(pDocument), m_strName(strName)
{
    if (m_pDocument)
        m_pDocument->AddNode(this);
}

CBVXmlBase::~CBVXmlBase() = default;

CBVXmlAttribute::CBVXmlAttribute(CBVXmlDocument* pDocument, CBVXmlElement* pElement, const CString& strName,
                                 const CString& strValue)
    : CBVXmlBase(pDocument, strName), m_strValue(strValue), m_pElement(pElement)
{
    if (!pElement)
        return;
    m_pPrevious = pElement->m_pLastAttribute;
    if (m_pPrevious)
        m_pPrevious->m_pNext = this;
    else
        pElement->m_pFirstAttribute = this;
    pElement->m_pLastAttribute = this;
}

CBVXmlAttribute::~CBVXmlAttribute() = default;

CBVXmlElement::CBVXmlElement(CBVXmlDocument* pDocument, CBVXmlElement* pParent, const CString& strName)
    : CBVXmlBase(pDocument, strName), m_pParent(pParent)
{
    if (!pParent)
        return;
    m_pPreviousSibling = pParent->m_pLastChild;
    if (m_pPreviousSibling)
        m_pPreviousSibling->m_pNextSibling = this;
    else
        pParent->m_pFirstChild = this;
    pParent->m_pLastChild = this;
    ++pParent->m_nChildCount;
}

CBVXmlElement::~CBVXmlElement() = default;

bool CBVXmlElement::GetAttribute(const char* pszName, CString& strValue) const
{
    if (!pszName)
        return false;
    for (const CBVXmlAttribute* pAttribute = m_pFirstAttribute; pAttribute; pAttribute = pAttribute->GetNextAttribute()) {
        if (pAttribute->GetName() == pszName) {
            strValue = pAttribute->GetValue();
            return true;
        }
    }
    return false;
}

void CBVXmlElement::AppendText(const char* pText, int nLength)
{
    if (pText && nLength > 0)
        m_strText += CString(pText, nLength);
}

CBVXmlDocument::~CBVXmlDocument()
{
    for (CBVXmlBase* pNode : m_nodes)
        delete pNode;
}

namespace xmltree {

constexpr qint64 kBlockSize = 1024;

struct ParseState
{
    CBVXmlDocument* document;
    std::vector<CBVXmlElement*> open;
    // Element and attribute names, one shared string each: a file repeats
    // a few dozen names many thousand times.
    std::unordered_map<std::string_view, CString> names;

    const CString& Name(const char* pszName)
    {
        const std::string_view key(pszName);
        auto it = names.find(key);
        if (it == names.end()) {
            CString strName(pszName);
            // The key views the shared string's own buffer.
            const std::string_view stored(strName.GetString(), key.size());
            it = names.emplace(stored, strName).first;
        }
        return it->second;
    }
};

void XMLCALL StartElement(void* pUserData, const XML_Char* pszName, const XML_Char** ppAttributes)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    CBVXmlElement* pParent = pState->open.empty() ? nullptr : pState->open.back();
    auto* pElement = new CBVXmlElement(pState->document, pParent, pState->Name(pszName));
    if (!pParent)
        pState->document->SetRoot(pElement);
    pState->open.push_back(pElement);
    for (int i = 0; ppAttributes && ppAttributes[i] && ppAttributes[i + 1]; i += 2)
        new CBVXmlAttribute(pState->document, pElement, pState->Name(ppAttributes[i]), CString(ppAttributes[i + 1]));
}

void XMLCALL EndElement(void* pUserData, const XML_Char*)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    if (!pState->open.empty())
        pState->open.pop_back();
}

void XMLCALL CharacterData(void* pUserData, const XML_Char* pText, int nLength)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    if (!pState->open.empty())
        pState->open.back()->AppendText(pText, nLength);
}

} // namespace xmltree

bool CBVXmlDocument::Load(const CString& strPath)
{
    // Raw bytes: Expat detects the encoding (UTF-8, UTF-16 with its byte
    // order mark, ISO-8859-1, US-ASCII) and normalises the line ends itself.
    QFile file(strPath.ToQString());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    xmltree::ParseState state{this, {}};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, xmltree::StartElement, xmltree::EndElement);
    XML_SetCharacterDataHandler(parser, xmltree::CharacterData);
    bool bResult = false;
    char buffer[xmltree::kBlockSize];
    for (;;) {
        const qint64 nRead = file.read(buffer, xmltree::kBlockSize);
        if (nRead < 0)
            break;
        const bool bFinal = file.atEnd();
        if (XML_Parse(parser, buffer, static_cast<int>(nRead), bFinal ? 1 : 0) == XML_STATUS_ERROR)
            break;
        if (bFinal) {
            bResult = true;
            break;
        }
    }
    XML_ParserFree(parser);
    return bResult;
}

} // namespace bv
