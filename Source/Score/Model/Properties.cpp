/*
 * Holds typed property items in sets and moves their values between memory, the application
 * profile and a versioned binary stream. An item has a current value, which the getters, the
 * stream and the profile writes use, and a pending value, which reaches the current one through
 * Commit; a default stands in when the profile has no entry. PropertySet owns items by id and
 * checks an item's type code before it hands out a value. IPropertiesOwner keeps one option set
 * and one setting set. A set has to be created before properties are registered, since the
 * registrar adds to the set created last. On the stream the options come before the settings.
 */
#include "Score/Model/Properties.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/PropertiesPages.h"

#include "WinApp.h"

#include <cstring>

namespace bv {

namespace propimpl {

// Profile access through the application object; without one, reads give
// the fallback and writes are dropped.
int ProfileInt(const CString& entry, int nDefault)
{
    CWinApp* pApp = AfxGetApp();
    // GetProfileInt returns an unsigned number; the cast brings a stored negative back, so
    // 0xFFFFFFFF reads as -1.
    return pApp ? static_cast<int>(pApp->GetProfileInt(kPropertyProfileSection, entry, nDefault)) : nDefault;
}

void WriteProfileInt(const CString& entry, int nValue)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileInt(kPropertyProfileSection, entry, nValue);
}

CString ProfileString(const CString& entry, const CString& strDefault)
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetProfileString(kPropertyProfileSection, entry, strDefault) : strDefault;
}

void WriteProfileString(const CString& entry, const CString& strValue)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileString(kPropertyProfileSection, entry, strValue);
}

bool ProfileBinary(const CString& entry, std::vector<std::uint8_t>& out)
{
    CWinApp* pApp = AfxGetApp();
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    if (!pApp || !pApp->GetProfileBinary(kPropertyProfileSection, entry, &pData, &nBytes))
        return false;
    // GetProfileBinary hands over a buffer from new[] that the caller owns, so the bytes are
    // copied out before the delete[]. On the false return above, out has not been touched.
    out.assign(pData, pData + nBytes);
    delete[] pData;
    return true;
}

void WriteProfileBinary(const CString& entry, const void* pData, size_t nBytes)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileBinary(kPropertyProfileSection, entry, static_cast<const BYTE*>(pData),
                                 static_cast<UINT>(nBytes));
}

// Hundredths, truncated toward zero.
std::int32_t Hundredths(double d)
{
    // 2.5 gives 250 and 1.239 gives 123, so digits after the second decimal are lost in the
    // profile and in the stream.
    return static_cast<std::int32_t>(d * 100.0);
}

const std::vector<std::uint8_t>& EmptyBytes()
{
    // Static, so that the getters can return a reference that stays valid after the call when
    // there is no item or no set.
    static const std::vector<std::uint8_t> empty;
    return empty;
}

// The font record in memory order, integers little-endian.
void FontToBytes(const PropertyFontRecord& font, std::uint8_t (&bytes)[284])
{
    // Layout of the 284 bytes: five ints at 0 to 19, eight single bytes at 20 to 27, and the face
    // name from 28, which leaves it at most 256 bytes. BytesToFont relies on the same offsets.
    std::int32_t ints[5] = {font.height, font.width, font.escapement, font.orientation, font.weight};
    // The shift works on the unsigned form, so negative numbers keep their two's complement bytes:
    // a height of -12 is 0xFFFFFFF4 and is stored as F4 FF FF FF.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ints[i]) >> (8 * b));
    const std::uint8_t small[8] = {font.italic,  font.underline,    font.strikeOut, font.charSet,
                                   font.outPrecision, font.clipPrecision, font.quality,   font.pitchAndFamily};
    std::memcpy(bytes + 20, small, 8);
    std::memcpy(bytes + 28, font.faceName, sizeof(font.faceName));
}

// Copies up to 284 bytes over the record from its start.
void BytesToFont(const std::uint8_t* pData, size_t nBytes, PropertyFontRecord& font)
{
    std::uint8_t bytes[284];
    // Starting from the font's present bytes makes short data an overlay: 20 bytes of input
    // replace the five ints and leave the style bytes and the face name as they were.
    FontToBytes(font, bytes);
    // An empty record (no data at all) leaves the font as it is.
    if (nBytes > 0)
        std::memcpy(bytes, pData, nBytes < sizeof(bytes) ? nBytes : sizeof(bytes));
    std::int32_t* ints[5] = {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight};
    for (int i = 0; i < 5; ++i) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        *ints[i] = static_cast<std::int32_t>(v);
    }
    std::uint8_t* small[8] = {&font.italic,      &font.underline,     &font.strikeOut, &font.charSet,
                              &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
    for (int i = 0; i < 8; ++i)
        *small[i] = bytes[20 + i];
    std::memcpy(font.faceName, bytes + 28, sizeof(font.faceName));
    // The data may fill the whole name without a zero, so the last byte is forced to end the
    // string.
    font.faceName[sizeof(font.faceName) - 1] = 0;
}

} // namespace propimpl

// --- CPropertyItem ---------------------------------------------------------

CPropertyItem::~CPropertyItem() = default;

// An item type that overrides neither this nor Write puts only its id on the set's stream, and
// reading takes nothing more after that id, so the two sides agree.
void CPropertyItem::Read(EnfStreamReader&) {}

void CPropertyItem::Write(EnfStreamWriter&) {}

CString CPropertyItem::ProfileEntry() const
{
    CString entry;
    // The entry name is the bare id in lowercase hex, so id 1234 is stored under "4d2". All items
    // share one profile section, which means that the same id in the option set and in the setting
    // set would name the same entry.
    entry.Format("%x", m_nId);
    return entry;
}

// --- bool ------------------------------------------------------------------

void CPropertyItem_bool::SaveToRegistry()
{
    propimpl::WriteProfileInt(ProfileEntry(), m_bCurrent ? 1 : 0);
}

void CPropertyItem_bool::Commit(bool bPendingToCurrent)
{
    // The pending side is a number: any nonzero value commits as true, while the other direction
    // writes exactly 1 or 0.
    if (bPendingToCurrent)
        m_bCurrent = m_nPending != 0;
    else
        m_nPending = m_bCurrent ? 1 : 0;
}

void CPropertyItem_bool::LoadFromRegistry(bool bIntoPending)
{
    // The fallback is the default and not the current value, so loading without a stored entry
    // puts the target back to the default.
    bool b = propimpl::ProfileInt(ProfileEntry(), m_bDefault ? 1 : 0) != 0;
    if (bIntoPending)
        m_nPending = b ? 1 : 0;
    else
        m_bCurrent = b;
}

void CPropertyItem_bool::Read(EnfStreamReader& reader)
{
    // Steps over the type code that Write puts in front of the value. The item has already been
    // found by its id; the code matters to PropertySet::Read when the id is unknown.
    reader.ReadU8();
    m_bCurrent = reader.ReadU8() != 0;
}

void CPropertyItem_bool::Write(EnfStreamWriter& writer)
{
    writer.WriteU8('b');
    writer.WriteU8(m_bCurrent ? 1 : 0);
}

// --- int and dword ---------------------------------------------------------

void CPropertyItem_int::SaveToRegistry()
{
    propimpl::WriteProfileInt(ProfileEntry(), m_nCurrent);
}

void CPropertyItem_int::Commit(bool bPendingToCurrent)
{
    if (bPendingToCurrent)
        m_nCurrent = m_nPending;
    else
        m_nPending = m_nCurrent;
}

void CPropertyItem_int::LoadFromRegistry(bool bIntoPending)
{
    int n = propimpl::ProfileInt(ProfileEntry(), m_nDefault);
    (bIntoPending ? m_nPending : m_nCurrent) = n;
}

void CPropertyItem_int::Read(EnfStreamReader& reader)
{
    reader.ReadU8();
    // Streams before version 528 hold the number in one byte, so only 0 to 255 can come from them.
    // Reading the wrong width would shift everything that follows in the stream.
    if (reader.GetVersion() < 528)
        m_nCurrent = reader.ReadU8();
    else
        m_nCurrent = reader.ReadI32();
}

void CPropertyItem_int::Write(EnfStreamWriter& writer)
{
    // The code is taken from the item's field and not written as a literal, so a derived type can
    // use this method and still be marked as its own type.
    writer.WriteU8(static_cast<std::uint8_t>(m_nTypeCode));
    writer.WriteI32(m_nCurrent);
}

void CPropertyItem_dword::Read(EnfStreamReader& reader)
{
    reader.ReadU8();
    // Four bytes are read whatever the stream version, unlike the int item. The bits are kept in a
    // signed field, so 0xFFFFFFFF is held as -1.
    m_nCurrent = static_cast<std::int32_t>(reader.ReadU32());
}

// --- double ----------------------------------------------------------------

void CPropertyItem_double::SaveToRegistry()
{
    propimpl::WriteProfileInt(ProfileEntry(), propimpl::Hundredths(m_dCurrent));
}

void CPropertyItem_double::Commit(bool bPendingToCurrent)
{
    if (bPendingToCurrent)
        m_dCurrent = m_dPending;
    else
        m_dPending = m_dCurrent;
}

void CPropertyItem_double::LoadFromRegistry(bool bIntoPending)
{
    // The default goes through the same scaling as a stored value, because the division below
    // applies to both. A default of 0.125 becomes 12 and loads as 0.12.
    int n = propimpl::ProfileInt(ProfileEntry(), propimpl::Hundredths(m_dDefault));
    double d = static_cast<double>(static_cast<std::uint32_t>(n)) / 100.0;
    (bIntoPending ? m_dPending : m_dCurrent) = d;
}

void CPropertyItem_double::Read(EnfStreamReader& reader)
{
    reader.ReadU8();
    // Both forms count hundredths; the one-byte form before version 528 can express only 0 to
    // 2.55.
    if (reader.GetVersion() < 528)
        m_dCurrent = reader.ReadU8() / 100.0;
    else
        m_dCurrent = reader.ReadU32() / 100.0;
}

void CPropertyItem_double::Write(EnfStreamWriter& writer)
{
    writer.WriteU8('d');
    writer.WriteI32(propimpl::Hundredths(m_dCurrent));
}

// --- string and file path --------------------------------------------------

void CPropertyItem_string::SaveToRegistry()
{
    propimpl::WriteProfileString(ProfileEntry(), m_strCurrent);
}

void CPropertyItem_string::Commit(bool bPendingToCurrent)
{
    if (bPendingToCurrent)
        m_strCurrent = m_strPending;
    else
        m_strPending = m_strCurrent;
}

void CPropertyItem_string::LoadFromRegistry(bool bIntoPending)
{
    CString s = propimpl::ProfileString(ProfileEntry(), m_strDefault);
    // An entry that exists but is empty comes back as an empty string and not as the fallback, so
    // the default has to be put in here for items that do not accept an empty value.
    if (m_bEmptyMeansDefault && s.IsEmpty())
        s = m_strDefault;
    (bIntoPending ? m_strPending : m_strCurrent) = s;
}

void CPropertyItem_string::Read(EnfStreamReader& reader)
{
    reader.ReadU8();
    if (reader.GetVersion() >= kEnfEncodingByteVersion) {
        reader.ReadString(m_strCurrent);
        return;
    }
    // Before the encoding byte: u16 length and Latin-1 bytes.
    int n = reader.ReadU16();
    // The length comes from 16 bits, so the buffer is at most 65535 bytes.
    std::string bytes(static_cast<size_t>(n), '\0');
    reader.ReadRaw(bytes.data(), n);
    // The bytes go to a local first, so a failed read leaves the current string unchanged.
    if (reader.HasError())
        return;
    std::string utf8;
    // Bytes above 0x7F differ between the two encodings: Latin-1 E9 becomes C3 A9 in UTF-8, so the
    // string can grow here.
    EncodingToUtf8(bytes, kEnfEncodingLatin1, utf8);
    m_strCurrent = CString(utf8);
}

void CPropertyItem_string::Write(EnfStreamWriter& writer)
{
    writer.WriteU8(static_cast<std::uint8_t>(m_nTypeCode));
    writer.WriteString(m_strCurrent);
}

// --- font ------------------------------------------------------------------

void CPropertyItem_font::SaveToRegistry()
{
    std::uint8_t bytes[284];
    propimpl::FontToBytes(m_current, bytes);
    propimpl::WriteProfileBinary(ProfileEntry(), bytes, sizeof(bytes));
}

void CPropertyItem_font::Commit(bool bPendingToCurrent)
{
    if (bPendingToCurrent)
        m_current = m_pending;
    else
        m_pending = m_current;
}

void CPropertyItem_font::LoadFromRegistry(bool bIntoPending)
{
    std::vector<std::uint8_t> bytes;
    // Without a stored entry the target font keeps what it has; there is no fall back to a default
    // here as in the other item types. A stored record shorter than 284 bytes replaces only its
    // leading part.
    if (propimpl::ProfileBinary(ProfileEntry(), bytes))
        propimpl::BytesToFont(bytes.data(), bytes.size(), bIntoPending ? m_pending : m_current);
}

void CPropertyItem_font::Read(EnfStreamReader& reader)
{
    reader.ReadU8();
    if (reader.GetVersion() < 526) {
        // u16 count, raw bytes over the record; any surplus is consumed.
        int n = reader.ReadU16();
        std::vector<std::uint8_t> bytes(static_cast<size_t>(n));
        reader.ReadRaw(bytes.data(), n);
        // On a failed read the buffer may be incomplete, so it is not laid over the font.
        if (!reader.HasError())
            propimpl::BytesToFont(bytes.data(), bytes.size(), m_current);
        return;
    }
    // From version 526 the fields are stored one by one, with no length in front. The order and
    // widths must stay in step with Write, or every later field and item would be misread.
    m_current.height = reader.ReadI32();
    m_current.width = reader.ReadI32();
    m_current.escapement = reader.ReadI32();
    m_current.orientation = reader.ReadI32();
    m_current.weight = reader.ReadI32();
    m_current.italic = reader.ReadU8();
    m_current.underline = reader.ReadU8();
    m_current.strikeOut = reader.ReadU8();
    m_current.charSet = reader.ReadU8();
    m_current.outPrecision = reader.ReadU8();
    m_current.clipPrecision = reader.ReadU8();
    m_current.quality = reader.ReadU8();
    m_current.pitchAndFamily = reader.ReadU8();
    reader.ReadFixedString(m_current.faceName, static_cast<int>(sizeof(m_current.faceName)));
}

void CPropertyItem_font::Write(EnfStreamWriter& writer)
{
    writer.WriteU8('f');
    writer.WriteI32(m_current.height);
    writer.WriteI32(m_current.width);
    writer.WriteI32(m_current.escapement);
    writer.WriteI32(m_current.orientation);
    writer.WriteI32(m_current.weight);
    for (std::uint8_t b : {m_current.italic, m_current.underline, m_current.strikeOut, m_current.charSet,
                           m_current.outPrecision, m_current.clipPrecision, m_current.quality,
                           m_current.pitchAndFamily})
        writer.WriteU8(b);
    // One byte longer than the name and zeroed, so the copy ends in a zero even if the name fills
    // its whole array.
    char face[sizeof(m_current.faceName) + 1] = {};
    std::memcpy(face, m_current.faceName, sizeof(m_current.faceName));
    writer.WriteString(CString(face));
}

// --- byte vector -----------------------------------------------------------

void CPropertyItem_binary::SaveToRegistry()
{
    propimpl::WriteProfileBinary(ProfileEntry(), m_current.data(), m_current.size());
}

void CPropertyItem_binary::Commit(bool bPendingToCurrent)
{
    if (bPendingToCurrent)
        m_current = m_pending;
    else
        m_pending = m_current;
}

void CPropertyItem_binary::LoadFromRegistry(bool bIntoPending)
{
    // A missing entry gives the target the default; a stored one replaces it whole, and the local
    // buffer is moved since it is not needed again.
    std::vector<std::uint8_t>& target = bIntoPending ? m_pending : m_current;
    std::vector<std::uint8_t> bytes;
    if (propimpl::ProfileBinary(ProfileEntry(), bytes))
        target = std::move(bytes);
    else
        target = m_default;
}

void CPropertyItem_binary::Write(EnfStreamWriter& writer)
{
    // Only the type code goes out; the bytes themselves are not put on the stream. SaveToRegistry
    // is what stores them.
    writer.WriteU8('a');
}

// --- PropertySet -----------------------------------------------------------

PropertySet::~PropertySet()
{
    // Pages and groups hold pointers to items; drop them first.
    m_pages.clear();
    m_items.clear();
}

bool PropertySet::AddItem(CPropertyItem* pItem)
{
    // The first item of an id wins. On false the set has not taken the pointer and the caller
    // still owns it; on true the set deletes it.
    if (!pItem || m_items.count(pItem->GetId()))
        return false;
    m_items[pItem->GetId()].reset(pItem);
    return true;
}

CPropertyItem* PropertySet::Find(UINT nId) const
{
    auto it = m_items.find(nId);
    return it == m_items.end() ? nullptr : it->second.get();
}

void PropertySet::AddPage(int nSequence, std::unique_ptr<PropertyPage> page)
{
    // A sequence number that is already in use keeps its page, and the page passed in is destroyed
    // on return.
    if (!m_pages.count(nSequence))
        m_pages[nSequence] = std::move(page);
}

template <class T> T* PropertySet::FindTyped(UINT nId, int nTypeCode) const
{
    CPropertyItem* pItem = Find(nId);
    // The type code is compared before the static_cast, so asking for an id with the wrong type
    // gives null and not a wrongly typed object. The caller must pass the code that belongs to T.
    return pItem && pItem->GetTypeCode() == nTypeCode ? static_cast<T*>(pItem) : nullptr;
}

BOOL PropertySet::GetBool(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_bool>(nId, 'b');
    return p && p->m_bCurrent ? TRUE : FALSE;
}

int PropertySet::GetInt(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_int>(nId, 'i');
    // -1 stands for an unknown id or an item of another type, and cannot be told apart from a
    // stored -1.
    return p ? p->m_nCurrent : -1;
}

DWORD PropertySet::GetDword(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_dword>(nId, '2');
    return p ? p->Current() : 0;
}

double PropertySet::GetDouble(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_double>(nId, 'd');
    return p ? p->m_dCurrent : -1.0;
}

CString PropertySet::GetString(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_string>(nId, 's');
    // A missing item gives the literal text "error", not an empty string, so callers cannot test
    // for absence with IsEmpty.
    return p ? p->m_strCurrent : CString("error");
}

const std::vector<std::uint8_t>& PropertySet::GetBinary(UINT nId) const
{
    auto* p = FindTyped<CPropertyItem_binary>(nId, 'a');
    return p ? p->m_current : propimpl::EmptyBytes();
}

void PropertySet::SetBool(UINT nId, BOOL bValue)
{
    if (auto* p = FindTyped<CPropertyItem_bool>(nId, 'b')) {
        // The setters change the current value and leave the pending one alone, so a later
        // Commit(true) without a Commit(false) or a reload in between would put the older pending
        // value back. An unknown id or a type mismatch is ignored without notice.
        p->m_bCurrent = bValue != 0;
        if (m_bWriteThrough)
            p->SaveToRegistry();
    }
}

void PropertySet::SetInt(UINT nId, int nValue)
{
    if (auto* p = FindTyped<CPropertyItem_int>(nId, 'i')) {
        p->m_nCurrent = nValue;
        if (m_bWriteThrough)
            p->SaveToRegistry();
    }
}

void PropertySet::SetDword(UINT nId, DWORD dwValue)
{
    if (auto* p = FindTyped<CPropertyItem_dword>(nId, '2')) {
        // Keeps all 32 bits in the signed field, so values above 0x7FFFFFFF are held as negative
        // numbers.
        p->m_nCurrent = static_cast<std::int32_t>(dwValue);
        if (m_bWriteThrough)
            p->SaveToRegistry();
    }
}

void PropertySet::SetString(UINT nId, const CString& strValue)
{
    if (auto* p = FindTyped<CPropertyItem_string>(nId, 's')) {
        p->m_strCurrent = strValue;
        if (m_bWriteThrough)
            p->SaveToRegistry();
    }
}

void PropertySet::SetBinary(UINT nId, const std::vector<std::uint8_t>& value)
{
    if (auto* p = FindTyped<CPropertyItem_binary>(nId, 'a')) {
        p->m_current = value;
        if (m_bWriteThrough)
            p->SaveToRegistry();
    }
}

void PropertySet::Write(EnfStreamWriter& writer)
{
    // Each record is the id followed by whatever the item writes, with no length, so a reader has
    // to know the type to find the next record.
    for (auto& [id, item] : m_items) {
        writer.WriteU32(id);
        item->Write(writer);
    }
    // Id 0 ends the set. No item may be registered under 0, since Read would take its id for the
    // end and leave the rest unread.
    writer.WriteU32(0);
}

bool PropertySet::Read(EnfStreamReader& reader)
{
    // True is returned only when the closing 0 is reached. Items read before a failure keep their
    // new values; nothing is rolled back.
    while (!reader.HasError()) {
        UINT nId = reader.ReadU32();
        if (reader.HasError())
            return false;
        if (nId == 0)
            return true;
        if (CPropertyItem* pItem = Find(nId)) {
            pItem->Read(reader);
            continue;
        }
        // Unknown id: read past it by its type code when it has a length we
        // can follow; anything else cannot be skipped, so the set's reading
        // stops here and the remaining items keep their values.
        std::int32_t nPos = reader.GetPosition();
        int nCode = reader.ReadU8();
        if (reader.HasError())
            return false;
        // The code was only peeked at: each item's Read consumes the code byte itself, so the
        // position goes back in front of it.
        reader.SetPosition(nPos);
        // A throwaway item of the matching type does the skipping, so the length follows the same
        // version rules as a real read. An unknown 'i' record, for example, takes one byte after
        // its code before version 528 and four from then on.
        std::unique_ptr<CPropertyItem> temp;
        switch (nCode) {
        case 'b': temp = std::make_unique<CPropertyItem_bool>(nId); break;
        case 'i': temp = std::make_unique<CPropertyItem_int>(nId); break;
        case '2': temp = std::make_unique<CPropertyItem_dword>(nId); break;
        case 'd': temp = std::make_unique<CPropertyItem_double>(nId); break;
        case 's': temp = std::make_unique<CPropertyItem_string>(nId); break;
        case 'p': temp = std::make_unique<CPropertyItem_filepath>(nId); break;
        case 'f': temp = std::make_unique<CPropertyItem_font>(nId); break;
        default: return false;
        }
        temp->Read(reader);
    }
    // Reached when an item's own Read ran into a stream error, which ends the loop through its
    // condition.
    return false;
}

void PropertySet::SaveAllToRegistry()
{
    // A set created without write-through never saves its items to the profile from here, even
    // when asked to explicitly.
    if (!m_bWriteThrough)
        return;
    for (auto& [id, item] : m_items)
        item->SaveToRegistry();
}

void PropertySet::ResetAllToDefault()
{
    // Works on the pending values; the current ones follow only with CommitAll(true), as in
    // IPropertiesOwner::ResetAllToDefaults.
    for (auto& [id, item] : m_items)
        item->ResetPendingToDefault();
}

void PropertySet::LoadAllFromRegistry(bool bIntoPending)
{
    for (auto& [id, item] : m_items)
        item->LoadFromRegistry(bIntoPending);
}

void PropertySet::CommitAll(bool bPendingToCurrent)
{
    // True makes the pending values current; false refreshes the pending values from the current
    // ones, which discards uncommitted edits.
    for (auto& [id, item] : m_items)
        item->Commit(bPendingToCurrent);
}

// --- PropertyRegistrar -----------------------------------------------------

void PropertyRegistrar::Reset(PropertySet* pSet)
{
    // Page, group and last item belong to the set registered before, so all of them are forgotten
    // together. The orphans are left alone and live on with the registrar.
    m_pSet = pSet;
    m_pPage = nullptr;
    m_nSequence = 0;
    m_pGroup = nullptr;
    m_pLastItem = nullptr;
}

void PropertyRegistrar::AddItem(CPropertyItem* pItem)
{
    // Takes over the item, which must not be null. Group and last item are set before the set
    // decides, so a duplicate is also linked to its group.
    pItem->SetGroup(m_pGroup);
    if (m_pGroup)
        m_pGroup->AddItem(pItem);
    m_pLastItem = pItem;
    // With no set attached the item goes to the orphans as well, so an item passed in has an owner
    // on either path.
    if (!m_pSet || !m_pSet->AddItem(pItem)) {
        // The set keeps its first item of the id; the later one stays alive
        // here as the last item, so controls registered next have a home.
        m_orphans.emplace_back(pItem);
    }
}

// --- IPropertiesOwner ------------------------------------------------------

IPropertiesOwner::IPropertiesOwner() : m_pRegistrar(std::make_unique<PropertyRegistrar>())
{
    m_font.height = 10;
    std::strcpy(m_font.faceName, "Times New Roman");
}

IPropertiesOwner::~IPropertiesOwner()
{
    // The registrar goes last: it owns the orphans, and groups inside the sets may still point to
    // them while the sets are torn down.
    m_pOptionSet.reset();
    m_pSettingSet.reset();
    m_pRegistrar.reset();
}

void IPropertiesOwner::CreateSettingSet(bool bWriteThrough)
{
    // Detached first, because the assignment below destroys any earlier setting set, and the
    // registrar would otherwise hold pointers into it.
    m_pRegistrar->Reset(nullptr);
    m_pSettingSet = std::make_unique<PropertySet>(bWriteThrough);
    // From here on the Register calls add to this set, until another set is created.
    m_pRegistrar->Reset(m_pSettingSet.get());
}

void IPropertiesOwner::CreateOptionSet(bool bWriteThrough)
{
    // The same detach, assign and attach order as for the setting set; registrations after this
    // call go to the options.
    m_pRegistrar->Reset(nullptr);
    m_pOptionSet = std::make_unique<PropertySet>(bWriteThrough);
    m_pRegistrar->Reset(m_pOptionSet.get());
}

void IPropertiesOwner::SetOptionSetTitle(const CString& strTitle)
{
    if (m_pOptionSet)
        m_pOptionSet->SetTitle(strTitle);
}

void IPropertiesOwner::RegisterBool(UINT nId, bool bLoadFromProfile, bool bDefault)
{
    auto* p = new CPropertyItem_bool(nId);
    // Default and current are set before loading, since LoadFromRegistry uses the default as its
    // fallback. The pending value is not set here. The other value types are registered in the
    // same order.
    p->m_bDefault = bDefault;
    p->m_bCurrent = bDefault;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    // Last step, because it gives up ownership of the item: a duplicate id ends among the orphans,
    // and lookups in the set keep finding the first one.
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterInt(UINT nId, bool bLoadFromProfile, int nDefault)
{
    auto* p = new CPropertyItem_int(nId);
    p->m_nDefault = nDefault;
    p->m_nCurrent = nDefault;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterDword(UINT nId, bool bLoadFromProfile, DWORD dwDefault)
{
    auto* p = new CPropertyItem_dword(nId);
    // The default is stored as a signed number with the same bits, to match the field it is copied
    // to.
    p->m_nDefault = static_cast<std::int32_t>(dwDefault);
    p->m_nCurrent = p->m_nDefault;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterDouble(UINT nId, bool bLoadFromProfile, double dDefault)
{
    auto* p = new CPropertyItem_double(nId);
    p->m_dDefault = dDefault;
    p->m_dCurrent = dDefault;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterBinary(UINT nId, bool bLoadFromProfile, const std::vector<std::uint8_t>& defaultValue)
{
    auto* p = new CPropertyItem_binary(nId);
    p->m_default = defaultValue;
    p->m_current = defaultValue;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterString(UINT nId, bool bLoadFromProfile, const CString& strDefault,
                                      bool bEmptyMeansDefault)
{
    auto* p = new CPropertyItem_string(nId);
    p->m_strDefault = strDefault;
    p->m_strCurrent = strDefault;
    // Must be set before the load, which checks it to decide whether a stored empty string gives
    // way to the default.
    p->m_bEmptyMeansDefault = bEmptyMeansDefault;
    if (bLoadFromProfile)
        p->LoadFromRegistry(false);
    m_pRegistrar->AddItem(p);
}

void IPropertiesOwner::RegisterCommand(UINT nId, int nCommandId)
{
    m_pRegistrar->AddItem(new CPropertyItem_command(nId, nCommandId));
}

int IPropertiesOwner::GetSettingInt(UINT nId)
{
    // There are two different fallbacks: 0 when no setting set exists, and -1 from the set when
    // the id is unknown or not an int.
    return m_pSettingSet ? m_pSettingSet->GetInt(nId) : 0;
}

void IPropertiesOwner::SetSettingInt(UINT nId, int nValue)
{
    if (m_pSettingSet)
        m_pSettingSet->SetInt(nId, nValue);
}

BOOL IPropertiesOwner::GetSettingBool(UINT nId)
{
    return m_pSettingSet ? m_pSettingSet->GetBool(nId) : FALSE;
}

void IPropertiesOwner::SetSettingBool(UINT nId, BOOL bValue)
{
    if (m_pSettingSet)
        m_pSettingSet->SetBool(nId, bValue);
}

DWORD IPropertiesOwner::GetSettingDword(UINT nId)
{
    return m_pSettingSet ? m_pSettingSet->GetDword(nId) : 0;
}

CString IPropertiesOwner::GetSettingString(UINT nId)
{
    // Empty without a set, but "error" when the set exists and has no such string item.
    return m_pSettingSet ? m_pSettingSet->GetString(nId) : CString();
}

const std::vector<std::uint8_t>& IPropertiesOwner::GetSettingBinary(UINT nId)
{
    // The reference points into the item itself, so a later SetSettingBinary changes what it
    // shows, and it must not be kept after the set is gone.
    return m_pSettingSet ? m_pSettingSet->GetBinary(nId) : propimpl::EmptyBytes();
}

void IPropertiesOwner::SetSettingDword(UINT nId, DWORD dwValue)
{
    if (m_pSettingSet)
        m_pSettingSet->SetDword(nId, dwValue);
}

void IPropertiesOwner::SetSettingString(UINT nId, const CString& strValue)
{
    if (m_pSettingSet)
        m_pSettingSet->SetString(nId, strValue);
}

void IPropertiesOwner::SetSettingBinary(UINT nId, const std::vector<std::uint8_t>& value)
{
    if (m_pSettingSet)
        m_pSettingSet->SetBinary(nId, value);
}

BOOL IPropertiesOwner::GetOptionBool(UINT nId)
{
    return m_pOptionSet ? m_pOptionSet->GetBool(nId) : FALSE;
}

int IPropertiesOwner::GetOptionInt(UINT nId)
{
    return m_pOptionSet ? m_pOptionSet->GetInt(nId) : 0;
}

DWORD IPropertiesOwner::GetOptionDword(UINT nId)
{
    return m_pOptionSet ? m_pOptionSet->GetDword(nId) : 0;
}

double IPropertiesOwner::GetOptionDouble(UINT nId)
{
    // 0.0 without an option set, -1.0 when the set has no double item of this id.
    return m_pOptionSet ? m_pOptionSet->GetDouble(nId) : 0.0;
}

CString IPropertiesOwner::GetOptionString(UINT nId)
{
    return m_pOptionSet ? m_pOptionSet->GetString(nId) : CString();
}

void IPropertiesOwner::SetOptionBool(UINT nId, BOOL bValue)
{
    if (m_pOptionSet)
        m_pOptionSet->SetBool(nId, bValue);
}

void IPropertiesOwner::SetOptionInt(UINT nId, int nValue)
{
    if (m_pOptionSet)
        m_pOptionSet->SetInt(nId, nValue);
}

void IPropertiesOwner::SetOptionDword(UINT nId, DWORD dwValue)
{
    if (m_pOptionSet)
        m_pOptionSet->SetDword(nId, dwValue);
}

bool IPropertiesOwner::ReadProperties(EnfStreamReader& reader)
{
    // A set whose stream could not be followed to its end leaves the reader
    // misplaced: the next set keeps its values rather than misreading.
    if (m_pOptionSet && !m_pOptionSet->Read(reader))
        return false;
    if (m_pSettingSet && !m_pSettingSet->Read(reader))
        return false;
    return true;
}

void IPropertiesOwner::WriteProperties(EnfStreamWriter& writer)
{
    // A set that does not exist writes nothing, not even the closing 0. The reading side therefore
    // needs the same sets created, in this same order, for the data to line up.
    if (m_pOptionSet)
        m_pOptionSet->Write(writer);
    if (m_pSettingSet)
        m_pSettingSet->Write(writer);
}

void IPropertiesOwner::ResetAllToDefaults()
{
    for (PropertySet* pSet : {m_pOptionSet.get(), m_pSettingSet.get()}) {
        if (!pSet)
            continue;
        // Defaults go through pending and are then committed, so both values agree afterwards.
        // Neither CommitAll nor the item Commit methods write to the profile.
        pSet->ResetAllToDefault();
        pSet->CommitAll(true);
    }
}

void IPropertiesOwner::LoadAllFromRegistry()
{
    for (PropertySet* pSet : {m_pOptionSet.get(), m_pSettingSet.get()}) {
        if (!pSet)
            continue;
        // Loading into pending and committing leaves pending and current equal, where loading
        // straight into current would leave old pending values behind.
        pSet->LoadAllFromRegistry(true);
        pSet->CommitAll(true);
    }
}

IPropertiesOwner*& GetGlobalApp()
{
    // Returned by reference, so callers assign the application object through this function. It is
    // null until that has happened.
    static IPropertiesOwner* s_pApp = nullptr;
    return s_pApp;
}

void RegisterPropertiesWithFramework()
{
    // The lambda looks the pointer up on each call, so the application object may be set or
    // changed after this registration; before that the framework gets null.
    SetSettingsOwnerProvider([]() -> ISettingsOwner* { return GetGlobalApp(); });
}

} // namespace bv
