// Growable big-endian byte buffer shared by the MIDI file reader and writer
// and by the events, which write their file bytes into it and parse their
// data bytes from it. Every read is bounded by the logical size.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

using MidiByteVector = std::vector<BYTE>;

class MidiByteBuffer
{
public:
    // An empty buffer bound to a file path.
    explicit MidiByteBuffer(const CString& strPath = CString());
    // A buffer holding a copy of nSize bytes (an empty one for nSize <= 0).
    MidiByteBuffer(int nSize, const BYTE* pSource);
    explicit MidiByteBuffer(const MidiByteVector& bytes);
    ~MidiByteBuffer();
    MidiByteBuffer(const MidiByteBuffer&) = delete;
    MidiByteBuffer& operator=(const MidiByteBuffer&) = delete;

    // n <= 0 frees the bytes; growing doubles the capacity at least; false
    // only when the memory cannot be had.
    bool SetSize(int n);
    // Makes room for n bytes at the position; false when it cannot grow.
    bool Reserve(int n);

    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nCapacity; }
    int GetPosition() const { return m_nPosition; }
    // Clamped to 0 .. size.
    void SetPosition(int nPosition) { m_nPosition = nPosition < 0 ? 0 : (nPosition > m_nSize ? m_nSize : nPosition); }
    int GetRemaining() const { return m_nSize - m_nPosition; }
    const BYTE* GetData() const { return m_pBytes; }
    // The bytes from 0 to the size.
    MidiByteVector ToVector() const;

    const CString& GetPath() const { return m_strPath; }
    void SetPath(const CString& strPath) { m_strPath = strPath; }

    // The whole file at the path, position 0; false when it cannot be
    // opened or read, or is larger than kMidiMaxFileSize.
    bool LoadFromFile();
    // Writes the bytes up to the size to the path. Truncating goes through
    // a file beside the target that replaces it only when complete, so a
    // failed write leaves the old file; false when anything fails.
    bool WriteToFile(bool bTruncate);

    // Reads at the position; each advances only on success.
    bool ReadU8(BYTE& value)
    {
        if (m_nPosition >= m_nSize)
            return false;
        value = m_pBytes[m_nPosition++];
        return true;
    }
    bool ReadBytes(int n, BYTE* pDestination);
    // Empty, position unchanged, for n <= 0 or when fewer bytes remain.
    CString ReadString(int n);
    // 0, position unchanged, when fewer than 4 bytes remain.
    DWORD ReadU32LE();
    bool ReadU16(WORD& value);
    bool ReadU32(DWORD& value);
    // At most four bytes (28 bits); false, position unchanged, when the
    // quantity is cut off or longer than that.
    bool ReadVarLen(DWORD& value);
    // Needs 8 bytes; false with the position unchanged when the id differs.
    bool ReadChunkHeader(DWORD nExpectedId, DWORD& nLength);

    // Writes at the position, growing as needed; false when it cannot grow.
    bool WriteU8(BYTE value);
    bool WriteU16(WORD value);
    bool WriteU32(DWORD value);
    bool WriteBytes(int n, const BYTE* pSource);
    bool WriteString(const CString& str);
    // 7-bit groups, most significant first; a negative value gives the
    // single byte value & 0x7F.
    bool WriteVarLen(int value);

    // Error text from a resource string (formatted with the path).
    void SetError(UINT nStringId);
    void SetErrorText(const CString& strText) { m_strError = strText; }
    const CString& GetErrorText() const { return m_strError; }

private:
    bool Reallocate(int nCapacity);

    BYTE* m_pBytes = nullptr;
    int m_nCapacity = 0;
    int m_nSize = 0;
    int m_nPosition = 0;
    CString m_strPath;
    CString m_strError;
};

// Largest file LoadFromFile takes (bytes).
constexpr int kMidiMaxFileSize = 256 * 1024 * 1024;

// Big-endian id of a chunk name such as "MThd".
constexpr DWORD MidiChunkId(const char (&name)[5])
{
    return (DWORD(BYTE(name[0])) << 24) | (DWORD(BYTE(name[1])) << 16) | (DWORD(BYTE(name[2])) << 8)
        | DWORD(BYTE(name[3]));
}

} // namespace bv
