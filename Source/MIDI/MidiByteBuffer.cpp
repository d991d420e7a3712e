/*
 * Holds a growable byte array with one position shared by reading and writing, plus the file path
 * and error text that go with it. Reads check the remaining bytes first and leave the position
 * alone on failure. Writes go through Reserve, which extends the size from the position when
 * needed, so writing in the middle overwrites and writing at the end appends. Multi-byte values
 * are big-endian, except in ReadU32LE. Loading replaces the contents and rewinds; saving writes
 * the whole buffer whatever the position.
 */
#include "MIDI/MidiByteBuffer.h"

#include "IO/File.h"
#include "IO/MirrorWrite.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace bv {

MidiByteBuffer::MidiByteBuffer(const CString& strPath) : m_strPath(strPath) {}

MidiByteBuffer::MidiByteBuffer(int nSize, const BYTE* pSource)
{
    if (nSize > 0 && pSource && SetSize(nSize))
        std::memcpy(m_pBytes, pSource, static_cast<size_t>(nSize));
}

// A vector longer than an int can count is cut to the largest int.
MidiByteBuffer::MidiByteBuffer(const MidiByteVector& bytes)
    : MidiByteBuffer(static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max())),
                     bytes.data())
{
}

MidiByteBuffer::~MidiByteBuffer()
{
    delete[] m_pBytes;
}

// Allocates before freeing, so a failed allocation leaves the old bytes and capacity intact. The
// size is left for SetSize to update.
bool MidiByteBuffer::Reallocate(int nCapacity)
{
    BYTE* pNew = new (std::nothrow) BYTE[static_cast<size_t>(nCapacity)];
    if (!pNew)
        return false;
    const int nKeep = std::min(m_nSize, nCapacity);
    if (nKeep > 0)
        std::memcpy(pNew, m_pBytes, static_cast<size_t>(nKeep));
    delete[] m_pBytes;
    m_pBytes = pNew;
    m_nCapacity = nCapacity;
    return true;
}

// Growth at least doubles the capacity, so single-byte appends give capacities 1, 2, 4, 8 and copy
// rarely. Shrinking reallocates only below half: with capacity 100, size 50 keeps the block and
// size 49 gets one of exactly 49. A size of zero or less frees everything and succeeds.
bool MidiByteBuffer::SetSize(int n)
{
    if (n <= 0) {
        delete[] m_pBytes;
        m_pBytes = nullptr;
        m_nCapacity = m_nSize = m_nPosition = 0;
        return true;
    }
    if (n > m_nCapacity) {
        // Doubling is capped at the largest int, since 2 * m_nCapacity would overflow above half
        // of it.
        const int nDouble = m_nCapacity > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                                               : 2 * m_nCapacity;
        if (!Reallocate(std::max(n, nDouble)))
            return false;
    } else if (n < m_nCapacity / 2) {
        if (!Reallocate(n))
            return false;
    }
    // Bytes gained by growing are zeroed, including those in a reused block that held data before
    // an earlier shrink.
    if (n > m_nSize)
        std::memset(m_pBytes + m_nSize, 0, static_cast<size_t>(n - m_nSize));
    m_nSize = n;
    // Keeps the position within the size, which the remaining-byte checks rely on.
    if (m_nPosition > n)
        m_nPosition = n;
    return true;
}

bool MidiByteBuffer::Reserve(int n)
{
    if (n < 0)
        return false;
    if (m_nSize - m_nPosition >= n)
        return true;
    // Tested by subtraction because the sum itself could overflow.
    if (m_nPosition > std::numeric_limits<int>::max() - n)
        return false;
    return SetSize(m_nPosition + n);
}

MidiByteVector MidiByteBuffer::ToVector() const
{
    if (m_nSize <= 0)
        return {};
    return MidiByteVector(m_pBytes, m_pBytes + m_nSize);
}

bool MidiByteBuffer::ReadBytes(int n, BYTE* pDestination)
{
    if (n < 0 || GetRemaining() < n)
        return false;
    if (n > 0) {
        if (!pDestination)
            return false;
        std::memcpy(pDestination, m_pBytes + m_nPosition, static_cast<size_t>(n));
    }
    m_nPosition += n;
    return true;
}

// Returns an empty string without moving when fewer than n bytes remain, so a short buffer never
// yields a partial string.
CString MidiByteBuffer::ReadString(int n)
{
    if (n <= 0 || GetRemaining() < n)
        return CString();
    CString str(reinterpret_cast<const char*>(m_pBytes + m_nPosition), n);
    m_nPosition += n;
    return str;
}

// Zero is returned both for a stored zero and for too few bytes; only the unmoved position tells
// them apart.
DWORD MidiByteBuffer::ReadU32LE()
{
    if (GetRemaining() < 4)
        return 0;
    const BYTE* p = m_pBytes + m_nPosition;
    m_nPosition += 4;
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

bool MidiByteBuffer::ReadU16(WORD& value)
{
    if (GetRemaining() < 2)
        return false;
    const BYTE* p = m_pBytes + m_nPosition;
    value = static_cast<WORD>((p[0] << 8) | p[1]);
    m_nPosition += 2;
    return true;
}

bool MidiByteBuffer::ReadU32(DWORD& value)
{
    if (GetRemaining() < 4)
        return false;
    const BYTE* p = m_pBytes + m_nPosition;
    value = (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
    m_nPosition += 4;
    return true;
}

// Each byte carries seven bits, highest group first, and a set top bit means another follows.
// Bytes 0x81 0x48 give (1 << 7) | 0x48 = 200. At most four bytes are accepted, and the value and
// position are set only once the last one is found.
bool MidiByteBuffer::ReadVarLen(DWORD& value)
{
    DWORD nValue = 0;
    int nPos = m_nPosition;
    for (int i = 0; i < 4; ++i) {
        if (nPos >= m_nSize)
            return false;
        const BYTE b = m_pBytes[nPos++];
        nValue = (nValue << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            value = nValue;
            m_nPosition = nPos;
            return true;
        }
    }
    return false;
}

bool MidiByteBuffer::ReadChunkHeader(DWORD nExpectedId, DWORD& nLength)
{
    if (GetRemaining() < 8)
        return false;
    const int nStart = m_nPosition;
    DWORD nId = 0;
    ReadU32(nId);
    if (nId != nExpectedId) {
        // Rewinds past the id, so the caller can test the same chunk against another id.
        m_nPosition = nStart;
        return false;
    }
    return ReadU32(nLength);
}

bool MidiByteBuffer::WriteU8(BYTE value)
{
    if (!Reserve(1))
        return false;
    m_pBytes[m_nPosition++] = value;
    return true;
}

bool MidiByteBuffer::WriteU16(WORD value)
{
    if (!Reserve(2))
        return false;
    m_pBytes[m_nPosition++] = static_cast<BYTE>(value >> 8);
    m_pBytes[m_nPosition++] = static_cast<BYTE>(value);
    return true;
}

bool MidiByteBuffer::WriteU32(DWORD value)
{
    return WriteU16(static_cast<WORD>(value >> 16)) && WriteU16(static_cast<WORD>(value));
}

bool MidiByteBuffer::WriteBytes(int n, const BYTE* pSource)
{
    if (n < 0 || (n > 0 && !pSource))
        return false;
    // Must come before m_pBytes is used below, since growing may move the array.
    if (!Reserve(n))
        return false;
    if (n > 0)
        std::memcpy(m_pBytes + m_nPosition, pSource, static_cast<size_t>(n));
    m_nPosition += n;
    return true;
}

bool MidiByteBuffer::WriteString(const CString& str)
{
    return WriteBytes(str.GetLength(), reinterpret_cast<const BYTE*>(str.GetString()));
}

bool MidiByteBuffer::WriteVarLen(int value)
{
    if (value < 0)
        return WriteU8(static_cast<BYTE>(value & 0x7F));
    BYTE groups[5];
    int nCount = 0;
    DWORD v = static_cast<DWORD>(value);
    // Splits the value from the low end, so groups come out reversed: 200 gives 0x48, then 0x01.
    // The do loop makes sure zero still produces one byte.
    do {
        groups[nCount++] = static_cast<BYTE>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    if (!Reserve(nCount))
        return false;
    // Writes the highest group first and sets the top bit on all but the last, turning 200 into
    // 0x81 0x48.
    for (int i = nCount - 1; i >= 0; --i)
        m_pBytes[m_nPosition++] = static_cast<BYTE>(groups[i] | (i > 0 ? 0x80 : 0));
    return true;
}

bool MidiByteBuffer::LoadFromFile()
{
    CFile file;
    if (m_strPath.IsEmpty() || !file.Open(m_strPath.GetString(), CFile::modeRead | CFile::typeBinary))
        return false;
    bool bLoaded = false;
    try {
        const ULONGLONG nLength = file.GetLength();
        // The length is compared while still 64 bits wide, before the cast to int could truncate
        // it.
        if (nLength <= static_cast<ULONGLONG>(kMidiMaxFileSize) && SetSize(static_cast<int>(nLength))) {
            const UINT nWanted = static_cast<UINT>(nLength);
            // An empty file counts as loaded; otherwise a short read is a failure.
            bLoaded = nWanted == 0 || file.Read(m_pBytes, nWanted) == nWanted;
        }
        file.Close();
    } catch (CException* e) {
        e->Delete();
        bLoaded = false;
    }
    // A failed read leaves an empty buffer rather than partial data. When the file cannot be
    // opened, the function has already returned and the old contents remain.
    if (!bLoaded)
        SetSize(0);
    m_nPosition = 0;
    return bLoaded;
}

bool MidiByteBuffer::WriteToFile(bool bTruncate)
{
    if (m_strPath.IsEmpty())
        return false;
    // modeCreate alone would empty an existing file; modeNoTruncate keeps its contents for
    // appending.
    const UINT nFlags =
        CFile::modeWrite | CFile::modeCreate | CFile::typeBinary | (bTruncate ? 0u : UINT(CFile::modeNoTruncate));
    CMirrorFile file;
    if (!file.Open(m_strPath.GetString(), nFlags))
        return false;
    return WriteAndCloseMirror(file, [this, bTruncate](CFile& out) {
        // Opening without truncation leaves the file pointer at the start, so it is moved to the
        // end before the bytes are added.
        if (!bTruncate)
            out.Seek(0, CFile::end);
        if (m_nSize > 0)
            out.Write(m_pBytes, static_cast<UINT>(m_nSize));
    });
}

// The string resource is a template in which each "%1" is replaced by the buffer's path.
void MidiByteBuffer::SetError(UINT nStringId)
{
    CString strFormat;
    strFormat.LoadString(nStringId);
    strFormat.Replace("%1", m_strPath);
    m_strError = strFormat;
}

} // namespace bv
