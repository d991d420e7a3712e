/*
 * Moves bytes between a caller and a CFile through one buffer, in a direction fixed at
 * construction, and builds numbers, strings, counts and object references on top. While loading,
 * m_lpBufCur to m_lpBufMax is data read from the file but not yet consumed; while storing,
 * m_lpBufStart to m_lpBufCur is data still to be written. The fixed-size operators first make sure
 * that the whole value fits, while Read and Write take blocks of any size. Table entries are
 * numbered from 1, so that a later reference can be a number alone. The file has to stay open
 * until Close or destruction, which does the last flush.
 */
#include "IO/Archive.h"

#include "AfxCollections.h"
#include "IO/File.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace bv {

namespace bv_archive_detail {

// The constructor raises smaller buffers to this size, which also guarantees that a 4-byte value
// fits once the buffer is empty.
constexpr UINT kMinBufSize = 128;
// Keeps object numbers clear of the top bit, which marks a class in a 32-bit tag.
constexpr UINT kMapLimit = 0x3FFFFFFE;
constexpr WORD kNullTag = 0;
// A word tag holds object numbers up to 0x7FFE; this value announces that the number follows as a
// DWORD.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr WORD kNewClassTag = 0xFFFF;
// Set in a word tag that refers to a class. With every other bit set too, the word is
// kNewClassTag, so ReadClass tests for that value before it takes out an index.
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr WORD kBigCount = 0xFFFF;

} // namespace bv_archive_detail

using namespace bv_archive_detail;

// The archive does not take over pFile or a buffer passed in: only a buffer allocated here is
// deleted by the destructor.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_nMode(nMode), m_nBufSize(nBufSize), m_pFile(pFile), m_nGrowSize((nMode & load) ? 64 : 16)
{
    if (m_pFile)
        m_strFileName = m_pFile->GetFilePath();
    // Bits of the file's answer choose the reading style; CFile's own GetBufferPtr answers 0,
    // which leaves both flags off.
    m_bBlocking = m_pFile && (m_pFile->GetBufferPtr(3) & 2) ? TRUE : FALSE;
    if (m_nBufSize < static_cast<int>(kMinBufSize)) {
        m_nBufSize = kMinBufSize;
        // A caller's buffer that is too small is dropped, so the block below allocates one of the
        // raised size.
        lpBuf = nullptr;
    }
    if (!lpBuf) {
        m_bDirectBuffer = m_pFile && (m_pFile->GetBufferPtr(3) & 1) ? TRUE : FALSE;
        lpBuf = new BYTE[static_cast<std::size_t>(m_nBufSize)];
        m_bUserBuf = FALSE;
    }
    m_lpBufStart = static_cast<BYTE*>(lpBuf);
    m_lpBufMax = m_lpBufStart + m_nBufSize;
    // Empty means something different in each direction: nothing left to consume when loading,
    // nothing collected when storing.
    m_lpBufCur = IsLoading() ? m_lpBufMax : m_lpBufStart;
}

// An exception must not leave a destructor, so a failed flush is dropped here. Code that has to
// know whether its data arrived calls Close first; once that succeeds, m_pFile is null and no
// second flush takes place.
CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Flush();
        } catch (CException* e) {
            e->Delete();
        }
    }
    m_pFile = nullptr;
    if (!m_bUserBuf)
        delete[] m_lpBufStart;
    // Only the tables are deleted, not the objects they point to.
    delete m_pLoadArray;
    delete m_pStoreMap;
    delete m_pSchemaMap;
}

// Ends the archive's use of the file but leaves the file open for its owner. If Flush throws,
// m_pFile stays set and the destructor tries once more.
void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
}

void CArchive::Flush()
{
    if (!m_pFile)
        return;
    // The buffer reads ahead of the caller, so the file position is moved back over what was not
    // consumed. With 4096 bytes buffered and 100 used, the file goes back 3996, and its next
    // reader continues at the right byte.
    if (IsLoading()) {
        if (m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax;
    } else {
        if (m_lpBufCur != m_lpBufStart)
            m_pFile->Write(m_lpBufStart, static_cast<UINT>(m_lpBufCur - m_lpBufStart));
        // Reset only after Write has returned, so a Write that throws leaves the data in the
        // buffer.
        m_lpBufCur = m_lpBufStart;
    }
}

void CArchive::CheckLoading(int cause) const
{
    if (!IsLoading())
        AfxThrowArchiveException(cause, m_strFileName.GetString());
}

void CArchive::CheckStoring(int cause) const
{
    if (!IsStoring())
        AfxThrowArchiveException(cause, m_strFileName.GetString());
}

// Keeps the unread bytes by moving them to the front and reads behind them. With 1 byte unread in
// a 4096-byte buffer and 3 more needed, that byte goes to index 0, up to 4095 bytes are read after
// it, and at least 4 must be there at the end. Unread and needed bytes together have to fit in the
// buffer.
void CArchive::FillBuffer(UINT nAdditionalBytesNeeded)
{
    CheckLoading(CArchiveException::writeOnly);
    const std::size_t unread = static_cast<std::size_t>(m_lpBufMax - m_lpBufCur);
    const std::size_t needed = unread + nAdditionalBytesNeeded;

    if (m_lpBufStart < m_lpBufCur) {
        if (unread > 0)
            std::memmove(m_lpBufStart, m_lpBufCur, unread);
        const std::size_t room = static_cast<std::size_t>(m_nBufSize) - unread;
        std::size_t total = 0;
        if (m_pFile) {
            // A blocking file is asked just for what is needed, since a request for a full buffer
            // could wait for data that has not been sent yet.
            const std::size_t ask = m_bBlocking ? std::min<std::size_t>(room, nAdditionalBytesNeeded) : room;
            while (total < ask) {
                const UINT asked = static_cast<UINT>(ask - total);
                const UINT got = m_pFile->Read(m_lpBufStart + unread + total, asked);
                total += got;
                // A short read is followed by another only while needed bytes are missing; a read
                // of nothing means the end.
                if (got == 0 || got == asked || unread + total >= needed)
                    break;
            }
        }
        m_lpBufCur = m_lpBufStart;
        m_lpBufMax = m_lpBufStart + unread + total;
    }
    // The pointers are already valid here, so the bytes that did arrive remain readable after the
    // exception.
    if (static_cast<std::size_t>(m_lpBufMax - m_lpBufCur) < needed)
        AfxThrowArchiveException(CArchiveException::endOfFile, nullptr);
}

// Called before code that reads at m_lpBufCur directly: afterwards nBytes lie there in one piece,
// or an exception has been thrown.
void CArchive::EnsureBuffered(UINT nBytes)
{
    CheckLoading(CArchiveException::writeOnly);
    const std::size_t available = static_cast<std::size_t>(m_lpBufMax - m_lpBufCur);
    if (available < nBytes)
        FillBuffer(static_cast<UINT>(nBytes - available));
}

// Flushes early so that a small value is not split between two buffer loads.
void CArchive::EnsureRoom(UINT nBytes)
{
    CheckStoring(CArchiveException::readOnly);
    if (static_cast<std::size_t>(m_lpBufMax - m_lpBufCur) < nBytes)
        Flush();
}

// Takes bytes in three steps: what is buffered, then whole buffer sizes directly from the file,
// then the rest through the buffer. For 10000 bytes and an empty 4096-byte buffer, 8192 go
// directly and 1808 come out of a fresh load. Running out of data is reported by a smaller result,
// not by an exception.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (nMax == 0 || !lpBuf)
        return 0;
    CheckLoading(CArchiveException::writeOnly);

    auto* out = static_cast<BYTE*>(lpBuf);
    UINT remaining = nMax;

    const UINT buffered = std::min<UINT>(remaining, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
    std::memcpy(out, m_lpBufCur, buffered);
    m_lpBufCur += buffered;
    out += buffered;
    remaining -= buffered;
    if (remaining == 0 || !m_pFile)
        return nMax - remaining;

    // Whole buffers go straight to the caller.
    const UINT bufSize = static_cast<UINT>(m_nBufSize);
    UINT direct = remaining - remaining % bufSize;
    bool shortRead = false;
    while (direct > 0) {
        const UINT got = m_pFile->Read(out, direct);
        out += got;
        remaining -= got;
        direct -= got;
        // A short direct read is taken as the end of the data, so the buffered step below is
        // skipped.
        if (got == 0 || direct > 0) {
            shortRead = direct > 0;
            break;
        }
    }
    if (remaining == 0 || shortRead)
        return nMax - remaining;

    // The rest through the buffer.
    const UINT ask = m_bBlocking ? remaining : bufSize;
    UINT total = 0;
    while (total < remaining) {
        const UINT asked = ask - total;
        const UINT got = m_pFile->Read(m_lpBufStart + total, asked);
        total += got;
        if (got < asked)
            break;
    }
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + total;
    // The file may deliver less than was asked for or, with read-ahead, more than this request
    // needs; the surplus stays buffered for the next call.
    const UINT copied = std::min(remaining, total);
    std::memcpy(out, m_lpBufCur, copied);
    m_lpBufCur += copied;
    remaining -= copied;
    return nMax - remaining;
}

// Flushes only when more bytes are waiting and there is no room, so a buffer filled exactly to its
// end stays until the next write or flush.
void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (nMax == 0 || !lpBuf)
        return;
    CheckStoring(CArchiveException::readOnly);
    const auto* in = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        if (m_lpBufCur == m_lpBufMax) {
            if (!m_pFile)
                AfxThrowArchiveException(CArchiveException::genericException, m_strFileName.GetString());
            Flush();
        }
        const UINT chunk = std::min<UINT>(nMax, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
        std::memcpy(m_lpBufCur, in, chunk);
        m_lpBufCur += chunk;
        in += chunk;
        nMax -= chunk;
    }
}

// ---------------------------------------------------------------------------
// Fixed-size values (little-endian)

CArchive& CArchive::operator<<(BYTE value)
{
    Write(&value, 1);
    return *this;
}

// Low byte first, whatever the machine's own order: 0x1234 is written as 34 12.
CArchive& CArchive::operator<<(WORD value)
{
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    EnsureRoom(2);
    Write(bytes, 2);
    return *this;
}

CArchive& CArchive::operator<<(DWORD value)
{
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    EnsureRoom(4);
    Write(bytes, 4);
    return *this;
}

// Goes out as its two's complement bit pattern: -2 is written as FE FF FF FF.
CArchive& CArchive::operator<<(LONG value)
{
    return *this << static_cast<DWORD>(value);
}

CArchive& CArchive::operator<<(const CString& value)
{
    WriteCount(static_cast<DWORD_PTR>(value.GetLength()));
    Write(value.GetString(), static_cast<UINT>(value.GetLength()));
    return *this;
}

CArchive& CArchive::operator>>(BYTE& value)
{
    EnsureBuffered(1);
    value = *m_lpBufCur++;
    return *this;
}

CArchive& CArchive::operator>>(WORD& value)
{
    EnsureBuffered(2);
    value = static_cast<WORD>(m_lpBufCur[0] | (m_lpBufCur[1] << 8));
    m_lpBufCur += 2;
    return *this;
}

CArchive& CArchive::operator>>(DWORD& value)
{
    EnsureBuffered(4);
    value = static_cast<DWORD>(m_lpBufCur[0]) | (static_cast<DWORD>(m_lpBufCur[1]) << 8) |
            (static_cast<DWORD>(m_lpBufCur[2]) << 16) | (static_cast<DWORD>(m_lpBufCur[3]) << 24);
    m_lpBufCur += 4;
    return *this;
}

CArchive& CArchive::operator>>(LONG& value)
{
    DWORD raw = 0;
    *this >> raw;
    value = static_cast<LONG>(raw);
    return *this;
}

// Everything is collected in a local string, so value keeps its old content when the data ends
// early. A length of 150000 is read as 65536, 65536 and 18928 bytes.
CArchive& CArchive::operator>>(CString& value)
{
    DWORD_PTR length = ReadCount();
    // The length has to fit the int that CString takes.
    if (length > static_cast<DWORD_PTR>(0x7FFFFFFE))
        AfxThrowArchiveException(CArchiveException::endOfFile, nullptr);
    // Read in pieces so that a damaged length cannot demand a huge block
    // before the data is known to be there.
    std::string text;
    while (length > 0) {
        const UINT chunk = static_cast<UINT>(std::min<DWORD_PTR>(length, 65536));
        const std::size_t at = text.size();
        text.resize(at + chunk);
        if (Read(text.data() + at, chunk) != chunk)
            AfxThrowArchiveException(CArchiveException::endOfFile, nullptr);
        length -= chunk;
    }
    value = CString(text.data(), static_cast<int>(text.size()));
    return *this;
}

// ---------------------------------------------------------------------------
// Counts

DWORD_PTR CArchive::ReadCount()
{
    CheckLoading(CArchiveException::writeOnly);
    WORD small = 0;
    *this >> small;
    if (small != kBigCount)
        return small;
    DWORD big = 0;
    *this >> big;
    return big;
}

// Counts up to 65534 take one word, larger ones the mark 0xFFFF and a DWORD. 65535 itself needs
// the long form, because as a word it would be read as the mark: it is written as FF FF FF FF 00
// 00.
void CArchive::WriteCount(DWORD_PTR dwCount)
{
    CheckStoring(CArchiveException::readOnly);
    if (dwCount < kBigCount) {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    if (dwCount > 0xFFFFFFFFu)
        AfxThrowArchiveException(CArchiveException::genericException, m_strFileName.GetString());
    *this << kBigCount;
    *this << static_cast<DWORD>(dwCount);
}

// ---------------------------------------------------------------------------
// Object table

void CArchive::CheckMapLimit() const
{
    if (m_nMapCount >= kMapLimit)
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName.GetString());
}

// Gives pEntry the next number. The list of kinds grows together with the table, so an index valid
// in one is valid in the other. The table must exist already, which MapObject(nullptr) sees to.
void CArchive::RecordLoaded(void* pEntry, bool isClass)
{
    CheckMapLimit();
    m_pLoadArray->InsertAt(static_cast<int>(m_nMapCount), pEntry);
    if (m_loadEntryIsClass.size() <= m_nMapCount)
        m_loadEntryIsClass.resize(m_nMapCount + 1, false);
    m_loadEntryIsClass[m_nMapCount] = isClass;
    ++m_nMapCount;
}

// With null it only creates the table, which the reading and writing code does before using it.
// Entry 0 stands for the null object, so numbering starts at 1.
void CArchive::MapObject(const CObject* pOb)
{
    if (IsLoading()) {
        if (!m_pLoadArray) {
            m_pLoadArray = new CPtrArray();
            m_pLoadArray->SetSize(1, m_nGrowSize);
            m_pLoadArray->SetAt(0, nullptr);
            m_loadEntryIsClass.assign(1, false);
            m_nMapCount = 1;
        }
        if (pOb)
            RecordLoaded(const_cast<CObject*>(pOb), false);
    } else {
        if (!m_pStoreMap) {
            m_pStoreMap = new CMapPtrToPtr(m_nGrowSize);
            m_pStoreMap->InitHashTable(static_cast<UINT>(m_nHashSize));
            (*m_pStoreMap)[nullptr] = nullptr;
            m_nMapCount = 1;
        }
        // The map's value is the object's number kept in a pointer, not an address, and must not
        // be dereferenced.
        if (pOb) {
            CheckMapLimit();
            (*m_pStoreMap)[const_cast<CObject*>(pOb)] = reinterpret_cast<void*>(static_cast<UINT_PTR>(m_nMapCount));
            ++m_nMapCount;
        }
    }
}

// Reads one tag and sorts it into three cases. An object number is handed back through pObTag with
// a null result; a new class is loaded and numbered; a class reference is looked up, so the word
// 0x8003 becomes 0x80000003 and leads to index 3.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    CheckLoading(CArchiveException::genericException);
    MapObject(nullptr);

    WORD tag = 0;
    *this >> tag;
    DWORD obTag = 0;
    if (tag == kBigObjectTag) {
        *this >> obTag;
    } else if (tag & kClassTag) {
        obTag = kBigClassTag | (tag & 0x7FFF);
    } else {
        obTag = tag;
    }

    if (!(obTag & kBigClassTag)) {
        // Without pObTag the caller can only take a class, so an object number is an error.
        if (!pObTag)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName.GetString());
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClass = nullptr;
    UINT schema = 0;
    if (tag == kNewClassTag) {
        pClass = CRuntimeClass::Load(*this, &schema);
        if (!pClass)
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName.GetString());
        RecordLoaded(pClass, true);
    } else {
        const DWORD index = obTag & ~kBigClassTag;
        // Index 0 is the null entry, so it cannot name a class.
        if (index == 0 || index >= static_cast<DWORD>(m_pLoadArray->GetSize()) || !m_loadEntryIsClass[index])
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName.GetString());
        pClass = static_cast<CRuntimeClass*>(m_pLoadArray->GetAt(static_cast<int>(index)));
        schema = 0;
    }

    if (pClassRefRequested && !pClass->IsDerivedFrom(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName.GetString());

    // The schema goes to one place only: the caller's variable or, if there is none, the archive's
    // current schema.
    if (pSchema)
        *pSchema = schema;
    else
        m_nObjectSchema = schema;
    if (pObTag)
        *pObTag = obTag;
    return pClass;
}

// Returns a new object filled by its own Serialize, or an earlier one when the tag holds its
// number; number 0 reaches entry 0 and gives null. The archive keeps the pointer for later
// references but does not delete an object it has returned.
CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    CheckLoading(CArchiveException::writeOnly);

    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClass = ReadClass(pClassRefRequested, &schema, &obTag);

    if (pClass) {
        // Tested before the object exists: if RecordLoaded were the first to throw, nothing would
        // free the new object.
        CheckMapLimit();
        CObject* pOb = pClass->CreateObject();
        if (!pOb)
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName.GetString());
        // Serialize may record further entries, so the object's own index is kept for the failure
        // case.
        const UINT index = m_nMapCount;
        // Recorded before its content is read, so that a reference back to it from inside that
        // content is found.
        RecordLoaded(pOb, false);
        // Nested objects set a schema of their own; the outer one is put back so that the rest of
        // an outer Serialize sees its own value.
        const UINT savedSchema = m_nObjectSchema;
        m_nObjectSchema = schema;
        try {
            pOb->Serialize(*this);
        } catch (...) {
            // The half-read object is not handed out; forget and free it.
            m_pLoadArray->SetAt(static_cast<int>(index), nullptr);
            m_nObjectSchema = savedSchema;
            delete pOb;
            throw;
        }
        m_nObjectSchema = savedSchema;
        return pOb;
    }

    if (obTag >= static_cast<DWORD>(m_pLoadArray->GetSize()) || m_loadEntryIsClass[obTag])
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName.GetString());
    auto* pOb = static_cast<CObject*>(m_pLoadArray->GetAt(static_cast<int>(obTag)));
    if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName.GetString());
    return pOb;
}

void CArchive::WriteObject(const CObject* pOb)
{
    CheckStoring(CArchiveException::readOnly);
    MapObject(nullptr);

    if (!pOb) {
        *this << kNullTag;
        return;
    }

    void* found = nullptr;
    if (m_pStoreMap->Lookup(const_cast<CObject*>(pOb), found) && found) {
        // Numbers below 0x7FFF fit in a word. 40000 takes the mark and a DWORD: FF 7F 40 9C 00 00.
        const auto index = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(found));
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(index);
        } else {
            *this << kBigObjectTag;
            *this << index;
        }
        return;
    }

    (void)pOb->GetRuntimeClass();
    if (m_nMapCount > kMapLimit - 1)
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName.GetString());
    // Numbered before its content is written: a reference to it from inside is then found in the
    // map instead of serializing it again without end.
    MapObject(pOb);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

} // namespace bv
