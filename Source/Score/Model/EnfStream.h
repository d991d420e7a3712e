// ENF byte streams: big-endian data read from a memory copy of a file or
// resource, and written into a growable buffer saved in one write.
#pragma once

#include "AfxString.h"
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/EnfIdRow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bv {

class CBrevisto4Doc;
class EnfStreamWriter;

// Four-character type tag, first character in the most significant byte;
// text holds at least four characters.
constexpr std::uint32_t EnfTag(const char* text)
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
        | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}
std::string EnfTagToString(std::uint32_t tag);

constexpr std::uint32_t kEnfMagic = EnfTag("ENF ");
constexpr std::uint32_t kEnfMagicAlt = EnfTag("EMNF");
constexpr std::uint16_t kEnfCurrentVersion = 586;
constexpr std::uint16_t kEnfFirstVersion = 512;        // older data goes to the legacy importer
constexpr std::uint16_t kEnfEncodingByteVersion = 583; // strings carry an encoding byte from here on
constexpr int kEnfRecordHeadSize = 10;                 // u32 tag, u16 length, u32 id
constexpr int kEnfMaxItemLength = 0xFFFF;              // u16 length fields
constexpr int kEnfWriterInitialCapacity = 102400;

// Encoding codes of stored strings.
constexpr int kEnfEncodingLatin1 = 1;
constexpr int kEnfEncodingUtf8 = 3;

// Resource string shown when data cannot be read.
constexpr int kEnfFileCorruptedStringId = 162;
constexpr int kEnfIncorrectVersionStringId = 35;

// Encoding conversions; every string held in memory is UTF-8.
void Utf8ToEncoding(const std::string& text, int code, std::string& result);
void EncodingToUtf8(const std::string& text, int code, std::string& result);
void ConvertEncoding(const std::string& text, int fromCode, std::string& result, int toCode);
void ConvertEncoding(const CString& text, int fromCode, CString& result, int toCode);

class EnfStreamReader
{
public:
    EnfStreamReader(const CString& path, CBrevisto4Doc* document = nullptr);
    ~EnfStreamReader();
    EnfStreamReader(const EnfStreamReader&) = delete;
    EnfStreamReader& operator=(const EnfStreamReader&) = delete;

    // A reader over a copy of what the writer holds; version 586, no header read.
    static std::unique_ptr<EnfStreamReader> FromWriter(const EnfStreamWriter& writer,
                                                       CBrevisto4Doc* document = nullptr);
    // A reader over the given bytes (version 586 until a header is read).
    static std::unique_ptr<EnfStreamReader> FromBytes(const void* data, int size,
                                                      CBrevisto4Doc* document = nullptr);

    // Loads the whole file or ':' resource; false (nothing loaded) when it cannot be read.
    bool LoadFile();
    void ReadFileHeader();
    // Magic "ENF " or "EMNF".
    bool HasEnfMagic() const;

    // Big-endian integer of n bytes into host order.
    void ReadBytes(void* destination, int n);
    void ReadRaw(void* destination, int n);
    void ReadRawOrSkip(void* destination, int n);
    void Skip(int n);

    // Inline: a file is mostly these.
    std::uint8_t ReadU8()
    {
        if (!m_bError && m_position < m_size)
            return m_data[static_cast<std::size_t>(m_position++)];
        return static_cast<std::uint8_t>(Fail(1));
    }
    std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
    std::uint16_t ReadU16()
    {
        if (m_bError || m_size - m_position < 2)
            return static_cast<std::uint16_t>(Fail(2));
        const std::uint8_t* b = m_data.data() + m_position;
        m_position += 2;
        return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32()
    {
        if (m_bError || m_size - m_position < 4)
            return Fail(4);
        const std::uint8_t* b = m_data.data() + m_position;
        m_position += 4;
        return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

    // u16 n, then n bytes; at most destinationSize bytes are stored, the rest skipped.
    int ReadBlock(void* destination, int destinationSize);
    std::vector<std::uint8_t>& ReadByteVector(std::vector<std::uint8_t>& vector);
    std::vector<std::uint32_t>& ReadIdList(std::vector<std::uint32_t>& ids);
    EnfIdRow& ReadIdList(EnfIdRow& ids);
    CString& ReadString(CString& out, int wantedEncoding = kEnfEncodingUtf8);
    std::string& ReadStdString(std::string& out, int wantedEncoding = kEnfEncodingUtf8);
    // Always leaves the buffer zero-terminated.
    void ReadFixedString(char* buffer, int bufferSize, int wantedEncoding = kEnfEncodingUtf8);
    // The optional block of the score header that nothing uses.
    void SkipOptionalHeaderBlock();

    // Set once a read ran past the data or met an impossible length; every
    // later read yields zeros. Callers report it as a corrupt file.
    bool HasError() const { return m_bError; }
    void SetError() { m_bError = true; }
    bool AtEnd() const { return m_position >= m_size; }

    const CString& GetPath() const { return m_path; }
    std::int32_t GetSize() const { return m_size; }
    std::int32_t GetPosition() const { return m_position; }
    // Positions outside 0..size are clamped and flag the error.
    void SetPosition(std::int32_t position);
    std::int32_t GetRemaining() const { return m_size - m_position; }
    const std::uint8_t* GetData() const { return m_data.data(); }
    CBrevisto4Doc* GetDocument() const { return m_document; }
    void SetDocument(CBrevisto4Doc* document) { m_document = document; }
    std::uint32_t GetMagic() const { return m_magic; }
    std::uint16_t GetVersion() const { return m_version; }
    void SetVersion(std::uint16_t version) { m_version = version; }
    DrumSetTable& GetDrumSets() { return m_drumSets; }
    const DrumSetTable& GetDrumSets() const { return m_drumSets; }

private:
    // False (error set, position at the end) when n bytes are not there.
    bool Take(int n);
    // An id list's count and its stored ids, passed over; null (the error
    // set) when the data ends first.
    const std::uint8_t* TakeIdList(int& count);
    // ReadIdList into either kind of list.
    template <class Ids>
    Ids& ReadIdsInto(Ids& ids);
    // A read of n bytes that are not there: the error is set and 0 answered.
    std::uint32_t Fail(int n);
    int ReadStoredString(std::string& bytes);
    // The stored text in place (up to a zero byte), its encoding in code;
    // null when the data ends first.
    const char* TakeStoredString(int& code, std::size_t& length);

    std::vector<std::uint8_t> m_data;
    CString m_path;
    std::int32_t m_size = 0;
    std::int32_t m_position = 0;
    CBrevisto4Doc* m_document = nullptr;
    std::uint32_t m_magic = 0;
    std::uint16_t m_version = kEnfCurrentVersion;
    DrumSetTable m_drumSets;
    bool m_bError = false;
};

class EnfStreamWriter
{
public:
    explicit EnfStreamWriter(const CString& path = CString());
    ~EnfStreamWriter();
    EnfStreamWriter(const EnfStreamWriter&) = delete;
    EnfStreamWriter& operator=(const EnfStreamWriter&) = delete;

    void WriteFileHeader();

    // Host integer of n bytes, stored most significant byte first.
    int WriteBytes(const void* source, int n);
    void WriteU8(std::uint8_t value);
    void WriteI8(std::int8_t value);
    void WriteU16(std::uint16_t value);
    void WriteI16(std::int16_t value);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value);

    // Bytes as they are, no length.
    void WriteRaw(const void* source, int n);
    // u16 n, then the bytes; more than 65,535 bytes are refused (error set).
    void WriteBlock(const void* source, int n);
    void WriteByteVector(const std::vector<std::uint8_t>& bytes);
    void WriteIdList(const std::vector<std::uint32_t>& ids);
    // Encoding byte, u16 n, the n bytes; more than 65,535 bytes are refused.
    void WriteRawString(const char* bytes, int n, int encoding);
    // The whole buffer, bytes after the terminator written as zeros.
    void WriteFixedString(const char* buffer, int bufferSize);
    // Stored as UTF-8; a text longer than 65,535 bytes is cut at a character boundary.
    void WriteString(const CString& text, int encoding = kEnfEncodingUtf8);
    void WriteStdString(const std::string& text, int encoding = kEnfEncodingUtf8);

    void BeginObject(std::uint32_t tag, std::uint32_t id);
    // A record longer than 65,535 bytes is refused (error set, length left 0).
    void EndObject();

    // Writes a temporary file beside the target and renames it over the
    // target once complete; false leaves the old file as it was.
    bool SaveToFile();

    // A refused item or record; the data must not be saved.
    bool HasError() const { return m_bError; }

    const CString& GetPath() const { return m_path; }
    void SetPath(const CString& path) { m_path = path; }
    std::int32_t GetSize() const { return m_size; }
    std::int32_t GetCapacity() const { return m_capacity; }
    std::int32_t GetOpenRecord() const { return m_openRecord; }
    const std::uint8_t* GetData() const { return m_data.get(); }

private:
    // Grows the buffer (doubling) when size + n reaches the capacity.
    bool Reserve(int n);
    void Append(const void* source, int n);

    std::unique_ptr<std::uint8_t[]> m_data;
    std::int32_t m_capacity = 0;
    std::int32_t m_size = 0;
    std::int32_t m_openRecord = -1;
    CString m_path;
    bool m_bError = false;
};

} // namespace bv
