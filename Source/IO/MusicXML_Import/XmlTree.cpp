// The XML element tree and its loading through Expat.
#include "IO/MusicXML_Import/XmlTree.h"

#include <QFile>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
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
    if (!pText || nLength <= 0)
        return;
    if (m_strText.IsEmpty())
        m_strText = CString(pText, nLength);
    else
        m_strText += CString(pText, nLength);
}

void CBVXmlElement::AppendText(const CString& strText)
{
    if (strText.IsEmpty())
        return;
    if (m_strText.IsEmpty())
        m_strText = strText;
    else
        m_strText += strText;
}

CBVXmlDocument::~CBVXmlDocument()
{
    for (CBVXmlBase* pNode : m_nodes) {
        if (pNode->m_bPlaced)
            pNode->~CBVXmlBase();
        else
            delete pNode;
    }
}

void* CBVXmlDocument::PlaceNode(std::size_t nSize, std::size_t nAlign)
{
    std::size_t nStart = (m_nBlockUsed + nAlign - 1) / nAlign * nAlign;
    if (m_blocks.empty() || nStart + nSize > kBlockBytes) {
        m_blocks.emplace_back(new std::byte[std::max(kBlockBytes, nSize)]);
        nStart = 0;
    }
    m_nBlockUsed = nStart + nSize;
    return m_blocks.back().get() + nStart;
}

namespace xmltree {

constexpr int kBlockSize = 64 * 1024;

struct ParseState
{
    CBVXmlDocument* document;
    std::vector<CBVXmlElement*> open;
    // The character data of each open element, handed over when it closes;
    // the strings keep their capacity for the next element at that depth.
    std::vector<std::string> texts;
    // Element and attribute names, one shared string each: a file repeats
    // a few dozen names many thousand times.
    std::unordered_map<std::string_view, CString> names;
    // The shared strings last met, by length and end letters: most names
    // are found here without hashing (the map's entries never move).
    std::array<const CString*, 64> recent{};
    // Short texts and attribute values, one shared string each: the same
    // indents and values come back all through a file. Bounded, so a file
    // of distinct values only costs the strings it needs anyway.
    std::unordered_map<std::string_view, CString> values;
    std::array<const CString*, 64> recentValues{};
    static constexpr std::size_t kMaxSharedLength = 48;
    static constexpr std::size_t kMaxSharedValues = 4096;

    static std::size_t Slot(std::string_view key, std::size_t nSlots)
    {
        return key.empty() ? 0
                           : (key.size() * 31 + static_cast<unsigned char>(key.front()) * 7 +
                              static_cast<unsigned char>(key.back())) % nSlots;
    }

    static bool Holds(const CString* pRecent, std::string_view key)
    {
        return pRecent && static_cast<std::size_t>(pRecent->GetLength()) == key.size() &&
               std::memcmp(pRecent->GetString(), key.data(), key.size()) == 0;
    }

    const CString& Name(const char* pszName)
    {
        const std::string_view key(pszName);
        const std::size_t nSlot = Slot(key, recent.size());
        if (const CString* pRecent = recent[nSlot]; Holds(pRecent, key))
            return *pRecent;
        auto it = names.find(key);
        if (it == names.end()) {
            CString strName(pszName);
            // The key views the shared string's own buffer.
            const std::string_view stored(strName.GetString(), key.size());
            it = names.emplace(stored, strName).first;
        }
        recent[nSlot] = &it->second;
        return it->second;
    }

    // The shared string of a short value, else null.
    const CString* SharedValue(std::string_view value)
    {
        if (value.empty() || value.size() > kMaxSharedLength)
            return nullptr;
        const std::size_t nSlot = Slot(value, recentValues.size());
        if (const CString* pRecent = recentValues[nSlot]; Holds(pRecent, value))
            return pRecent;
        auto it = values.find(value);
        if (it == values.end()) {
            if (values.size() >= kMaxSharedValues)
                return nullptr;
            CString strValue(value.data(), static_cast<int>(value.size()));
            it = values.emplace(std::string_view(strValue.GetString(), value.size()), strValue).first;
        }
        recentValues[nSlot] = &it->second;
        return &it->second;
    }

    CString AttributeValue(const char* pszValue)
    {
        const std::size_t nLength = ::strnlen(pszValue, kMaxSharedLength + 1);
        if (const CString* pShared = SharedValue(std::string_view(pszValue, nLength)))
            return *pShared;
        return CString(pszValue);
    }

    void Close()
    {
        std::string& strText = texts[open.size() - 1];
        if (const CString* pShared = SharedValue(strText))
            open.back()->AppendText(*pShared);
        else if (!strText.empty())
            open.back()->AppendText(strText.data(), static_cast<int>(strText.size()));
        open.pop_back();
    }
};

void XMLCALL StartElement(void* pUserData, const XML_Char* pszName, const XML_Char** ppAttributes)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    CBVXmlElement* pParent = pState->open.empty() ? nullptr : pState->open.back();
    auto* pElement = pState->document->NewNode<CBVXmlElement>(pParent, pState->Name(pszName));
    if (!pParent)
        pState->document->SetRoot(pElement);
    pState->open.push_back(pElement);
    if (pState->texts.size() < pState->open.size())
        pState->texts.emplace_back();
    pState->texts[pState->open.size() - 1].clear();
    for (int i = 0; ppAttributes && ppAttributes[i] && ppAttributes[i + 1]; i += 2)
        pState->document->NewNode<CBVXmlAttribute>(pElement, pState->Name(ppAttributes[i]),
                                                   pState->AttributeValue(ppAttributes[i + 1]));
}

void XMLCALL EndElement(void* pUserData, const XML_Char*)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    if (!pState->open.empty())
        pState->Close();
}

void XMLCALL CharacterData(void* pUserData, const XML_Char* pText, int nLength)
{
    auto* pState = static_cast<ParseState*>(pUserData);
    if (!pState->open.empty() && nLength > 0)
        pState->texts[pState->open.size() - 1].append(pText, static_cast<std::size_t>(nLength));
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
    xmltree::ParseState state{};
    state.document = this;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, xmltree::StartElement, xmltree::EndElement);
    XML_SetCharacterDataHandler(parser, xmltree::CharacterData);
    bool bResult = false;
    // A smaller file fits one block of the usual size.
    const qint64 nFileBytes = file.size();
    const int nBlock = nFileBytes > xmltree::kBlockSize && nFileBytes <= kWholeFileBytes
                           ? static_cast<int>(nFileBytes)
                           : xmltree::kBlockSize;
    // Read straight into the parser's own buffer: no copy per block.
    for (;;) {
        void* pBuffer = XML_GetBuffer(parser, nBlock);
        if (!pBuffer)
            break;
        const qint64 nRead = file.read(static_cast<char*>(pBuffer), nBlock);
        if (nRead < 0)
            break;
        const bool bFinal = file.atEnd();
        if (nRead == 0 && !bFinal)
            break;
        if (XML_ParseBuffer(parser, static_cast<int>(nRead), bFinal ? 1 : 0) == XML_STATUS_ERROR)
            break;
        if (bFinal) {
            bResult = true;
            break;
        }
    }
    XML_ParserFree(parser);
    // Elements left open by a failure keep the text read so far.
    while (!state.open.empty())
        state.Close();
    return bResult;
}

} // namespace bv
