/*
 * Reads and writes the big-endian ENF format through buffers in memory, and converts its text
 * between encodings. The reader loads a whole file or copies a byte range, and its reads here go
 * through Take, which checks the range and raises an error flag that makes later reads fail too.
 * For a file the order is LoadFile, ReadFileHeader, then the content, because the version read
 * from the header decides how strings are laid out. The writer appends to a growing buffer, fills
 * in each record's length when the record ends, and SaveToFile refuses the data once an error has
 * been flagged.
 */
#include "Score/Model/EnfStream.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>
#include <climits>
#include <cstring>

namespace bv {

namespace enfstream {

// Largest buffer the writer grows to; the u32 sizes of the format stay far below.
constexpr std::int64_t kMaxWriterCapacity = std::int64_t(1) << 30;

// Longest prefix of at most limit bytes that does not split a UTF-8 sequence.
std::size_t Utf8Prefix(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // The text is longer than limit here, so text[cut] exists. Continuation bytes have the form
    // 10xxxxxx; stepping back over them lands on the start of a character. With four ASCII
    // letters, a two-byte character and limit 5, byte 5 is a continuation, so the cut moves to 4
    // and the whole character is dropped.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace enfstream

// Undoes the packing of a tag, top byte first: 0x70617274 gives "part".
std::string EnfTagToString(std::uint32_t tag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
    return text;
}

// --- encodings ---------------------------------------------------------------

void Utf8ToEncoding(const std::string& text, int code, std::string& result)
{
    // UTF-8 is copied byte for byte, without a check or repair of malformed sequences.
    if (code == kEnfEncodingUtf8) {
        result = text;
        return;
    }
    const QString unicode = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A code other than Latin-1 is handled as UTF-8. Characters that Latin-1 cannot hold do not
    // survive the conversion.
    QStringEncoder encoder(code == kEnfEncodingLatin1 ? QStringConverter::Latin1 : QStringConverter::Utf8);
    const QByteArray bytes = encoder.encode(unicode);
    result.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void EncodingToUtf8(const std::string& text, int code, std::string& result)
{
    if (code == kEnfEncodingUtf8) {
        result = text;
        return;
    }
    QStringDecoder decoder(code == kEnfEncodingLatin1 ? QStringConverter::Latin1 : QStringConverter::Utf8);
    const QString unicode = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    const QByteArray bytes = unicode.toUtf8();
    result.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ConvertEncoding(const std::string& text, int fromCode, std::string& result, int toCode)
{
    // UTF-8 is the hub: a pair without it on either side takes two steps through a temporary. The
    // input is used up before result is assigned, so both may be the same string.
    if (fromCode == kEnfEncodingUtf8) {
        Utf8ToEncoding(text, toCode, result);
    } else if (toCode == kEnfEncodingUtf8) {
        EncodingToUtf8(text, fromCode, result);
    } else {
        std::string utf8;
        EncodingToUtf8(text, fromCode, utf8);
        Utf8ToEncoding(utf8, toCode, result);
    }
}

void ConvertEncoding(const CString& text, int fromCode, CString& result, int toCode)
{
    std::string converted;
    ConvertEncoding(std::string(text.GetString(), static_cast<std::size_t>(text.GetLength())), fromCode,
                    converted, toCode);
    result = CString(converted.data(), static_cast<int>(converted.size()));
}

// --- reader ------------------------------------------------------------------

EnfStreamReader::EnfStreamReader(const CString& path, CBrevisto4Doc* document)
    : m_path(path), m_document(document)
{
}

EnfStreamReader::~EnfStreamReader() = default;

std::unique_ptr<EnfStreamReader> EnfStreamReader::FromBytes(const void* data, int size,
                                                            CBrevisto4Doc* document)
{
    // The bytes are copied, so the caller's buffer may go away afterwards. Null data or a size of
    // zero or less gives an empty reader.
    auto reader = std::make_unique<EnfStreamReader>(CString(), document);
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        reader->m_data.assign(bytes, bytes + size);
        reader->m_size = size;
    }
    // Such bytes are taken to have no file header, so magic and version are set here; without the
    // version, strings would be decoded by the wrong layout.
    reader->m_magic = kEnfMagic;
    reader->m_version = kEnfCurrentVersion;
    return reader;
}

std::unique_ptr<EnfStreamReader> EnfStreamReader::FromWriter(const EnfStreamWriter& writer,
                                                             CBrevisto4Doc* document)
{
    return FromBytes(writer.GetData(), writer.GetSize(), document);
}

bool EnfStreamReader::LoadFile()
{
    // A ':' name is a Qt resource; QFile opens both kinds.
    QFile file(m_path.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    // Sizes and positions are 32-bit signed, so a longer file cannot be addressed.
    if (length < 0 || length > INT_MAX)
        return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    qint64 total = 0;
    // One read may deliver fewer bytes than asked for, so it repeats until the file is complete,
    // fails or ends early.
    while (total < length) {
        const qint64 got = file.read(reinterpret_cast<char*>(data.data()) + total, length - total);
        if (got <= 0)
            break;
        total += got;
    }
    if (total != length)
        return false;
    // Taken over only when complete, so a failed load leaves the earlier data as it was.
    m_data = std::move(data);
    m_size = static_cast<std::int32_t>(length);
    m_bError = false;
    return true;
}

void EnfStreamReader::ReadFileHeader()
{
    // Stores both values without judging them; the caller asks HasEnfMagic whether the file is of
    // this format.
    m_magic = ReadU32();
    m_version = ReadU16();
}

bool EnfStreamReader::HasEnfMagic() const
{
    return m_magic == kEnfMagic || m_magic == kEnfMagicAlt;
}

bool EnfStreamReader::Take(int n)
{
    // Comparing with the bytes left cannot overflow, as m_position + n could. Take does not move
    // the position on success: each caller copies first and then advances. On failure the position
    // goes to the end, which also stops loops that run until the data is used up.
    if (m_bError || n < 0 || n > m_size - m_position) {
        m_bError = true;
        m_position = m_size;
        return false;
    }
    return true;
}

void EnfStreamReader::SetPosition(std::int32_t position)
{
    // The end itself is a valid position. Anything outside is clamped and flagged, and moving back
    // into range does not clear an earlier error.
    if (position < 0 || position > m_size) {
        m_bError = true;
        position = position < 0 ? 0 : m_size;
    }
    m_position = position;
}

void EnfStreamReader::ReadBytes(void* destination, int n)
{
    if (n <= 0) {
        // Negative lengths only come from damaged data.
        if (n < 0)
            Take(n);
        return;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    if (!Take(n)) {
        // On failure the destination is zeroed, so the caller gets a defined value even if it
        // checks the error later.
        std::memset(out, 0, static_cast<std::size_t>(n));
        return;
    }
    const std::uint8_t* in = m_data.data() + m_position;
    // Reverses the bytes, which turns a big-endian number into the order of a little-endian host:
    // stored 12 34 lands as 34 12, read there as 0x1234. Use it for single numbers, and ReadRaw
    // for text or byte runs.
    for (int i = 0; i < n; ++i)
        out[i] = in[n - 1 - i];
    m_position += n;
}

void EnfStreamReader::ReadRaw(void* destination, int n)
{
    if (n <= 0) {
        if (n < 0)
            Take(n);
        return;
    }
    if (!Take(n)) {
        std::memset(destination, 0, static_cast<std::size_t>(n));
        return;
    }
    std::memcpy(destination, m_data.data() + m_position, static_cast<std::size_t>(n));
    m_position += n;
}

void EnfStreamReader::ReadRawOrSkip(void* destination, int n)
{
    ReadRaw(destination, n);
}

void EnfStreamReader::Skip(int n)
{
    if (Take(n))
        m_position += n;
}

std::uint32_t EnfStreamReader::Fail(int n)
{
    // Called for its effect on the error flag and position when n bytes do not fit; the zero
    // stands in for the value.
    Take(n);
    return 0;
}

int EnfStreamReader::ReadBlock(void* destination, int destinationSize)
{
    const int n = ReadU16();
    if (!Take(n))
        return 0;
    // Stores what fits but consumes the whole block, so the next read stays aligned. A block of 20
    // into 8 bytes stores 8, moves on 20 and returns 8. Destination bytes beyond the stored ones
    // are not touched.
    const int stored = std::min(n, std::max(destinationSize, 0));
    if (stored > 0)
        std::memcpy(destination, m_data.data() + m_position, static_cast<std::size_t>(stored));
    m_position += n;
    return stored;
}

std::vector<std::uint8_t>& EnfStreamReader::ReadByteVector(std::vector<std::uint8_t>& vector)
{
    const int n = ReadU16();
    // Cleared before the check, so a failed read gives an empty vector and not old content.
    vector.clear();
    if (!Take(n))
        return vector;
    vector.assign(m_data.begin() + m_position, m_data.begin() + m_position + n);
    m_position += n;
    return vector;
}

namespace enfstream {
// Big-endian ids into a list sized to them.
template <class Ids>
void DecodeIds(const std::uint8_t* b, Ids& ids)
{
    // Takes four bytes for each element and checks no bounds, so the caller must have made sure of
    // them: 00 00 01 02 becomes 258.
    for (auto& id : ids) {
        id = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
        b += 4;
    }
}
} // namespace enfstream

const std::uint8_t* EnfStreamReader::TakeIdList(int& count)
{
    // The count is of ids, not bytes; at most 65535 of them make 262140 bytes, which fits an int.
    // It keeps the stored value even on failure, so the caller must test the pointer and not the
    // count.
    count = ReadU16();
    // Check the whole list before sizing anything by the stored count.
    if (!Take(count * 4))
        return nullptr;
    // Points into the reader's own data and is good only while that data stays loaded.
    const std::uint8_t* b = m_data.data() + m_position;
    m_position += count * 4;
    return b;
}

template <class Ids>
Ids& EnfStreamReader::ReadIdsInto(Ids& ids)
{
    // The list stays empty when the stored count runs past the data.
    ids.clear();
    int count = 0;
    if (const std::uint8_t* b = TakeIdList(count)) {
        // Every id is written below: a row need not be filled first.
        if constexpr (requires { ids.resize_for_overwrite(std::size_t{}); })
            ids.resize_for_overwrite(static_cast<std::size_t>(count));
        else
            ids.resize(static_cast<std::size_t>(count));
        enfstream::DecodeIds(b, ids);
    }
    return ids;
}

std::vector<std::uint32_t>& EnfStreamReader::ReadIdList(std::vector<std::uint32_t>& ids)
{
    return ReadIdsInto(ids);
}

EnfIdRow& EnfStreamReader::ReadIdList(EnfIdRow& ids)
{
    return ReadIdsInto(ids);
}

const char* EnfStreamReader::TakeStoredString(int& code, std::size_t& length)
{
    // Data from before the encoding byte was introduced has no code in front of its text and is
    // taken as Latin-1.
    code = kEnfEncodingLatin1;
    if (m_version >= kEnfEncodingByteVersion)
        code = ReadU8();
    const int n = ReadU16();
    length = 0;
    if (!Take(n))
        return nullptr;
    const char* begin = reinterpret_cast<const char*>(m_data.data() + m_position);
    // A zero byte ends the text.
    const void* zero = std::memchr(begin, 0, static_cast<std::size_t>(n));
    length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : static_cast<std::size_t>(n);
    // Moves past all n stored bytes, even when the text ended sooner: eight bytes holding "abc"
    // and a zero give length 3, but the position advances 8. The text is not sure to be
    // terminated, so it has to be used with its length.
    m_position += n;
    return begin;
}

int EnfStreamReader::ReadStoredString(std::string& bytes)
{
    int code = 0;
    std::size_t length = 0;
    const char* begin = TakeStoredString(code, length);
    // Hands out the bytes unconverted, with their encoding as the result; a failed read gives an
    // empty string.
    bytes.clear();
    if (begin)
        bytes.assign(begin, length);
    return code;
}

std::string& EnfStreamReader::ReadStdString(std::string& out, int wantedEncoding)
{
    std::string stored;
    const int code = ReadStoredString(stored);
    if (code == wantedEncoding)
        out = std::move(stored);
    else
        ConvertEncoding(stored, code, out, wantedEncoding);
    return out;
}

CString& EnfStreamReader::ReadString(CString& out, int wantedEncoding)
{
    int code = 0;
    std::size_t length = 0;
    const char* begin = TakeStoredString(code, length);
    // Matching encodings skip the temporary strings and build the result straight from the
    // reader's data.
    if (code == wantedEncoding) {
        out = CString(begin, static_cast<int>(length));
        return out;
    }
    const std::string stored = begin ? std::string(begin, length) : std::string();
    std::string text;
    ConvertEncoding(stored, code, text, wantedEncoding);
    out = CString(text.data(), static_cast<int>(text.size()));
    return out;
}

void EnfStreamReader::ReadFixedString(char* buffer, int bufferSize, int wantedEncoding)
{
    int code = kEnfEncodingLatin1;
    if (m_version >= kEnfEncodingByteVersion)
        code = ReadU8();
    const int n = ReadU16();
    // With no room for even a terminator the stored bytes are still consumed, so that the next
    // field is read from its right place.
    if (bufferSize <= 0) {
        Skip(n);
        return;
    }
    if (!Take(n)) {
        buffer[0] = 0;
        return;
    }
    // With a buffer of 8, five stored bytes put the terminator at index 5; eight stored bytes are
    // all copied and the last is then overwritten, leaving seven.
    const int copied = std::min(n, bufferSize);
    std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(copied));
    m_position += n;
    // Terminated even when the stored bytes fill the buffer.
    buffer[copied < bufferSize ? copied : bufferSize - 1] = 0;

    if (code != wantedEncoding) {
        std::string converted;
        ConvertEncoding(std::string(buffer), code, converted, wantedEncoding);
        // Conversion can lengthen the text, as an accented Latin-1 letter takes two bytes in
        // UTF-8. The strict comparison keeps room for the terminator that is copied along.
        if (converted.size() < static_cast<std::size_t>(bufferSize))
            std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    }
}

void EnfStreamReader::SkipOptionalHeaderBlock()
{
    // A zero byte means that the block is absent and nothing else belongs to it.
    if (ReadU8() == 0)
        return;
    ReadU32();
    const std::uint32_t n = ReadU32();
    // A count too large for an int is passed as -1, which Take rejects as damage, instead of being
    // cast to some other length.
    Skip(n > static_cast<std::uint32_t>(INT_MAX) ? -1 : static_cast<int>(n));
    const std::uint32_t m = ReadU32();
    // This count is in units of two bytes, so the limit is halved to keep m * 2 within an int.
    Skip(m > static_cast<std::uint32_t>(INT_MAX / 2) ? -1 : static_cast<int>(m * 2));
    for (int pass = 0; pass < 2 && !m_bError; ++pass) {
        const std::uint32_t k = ReadU32();
        // The error test ends the loop soon after the data runs out; a damaged count could
        // otherwise keep it turning billions of times. Each entry is a flag byte, followed by
        // eight more bytes if it is not zero.
        for (std::uint32_t i = 0; i < k && !m_bError; ++i) {
            if (ReadU8() != 0)
                Skip(8);
        }
    }
}

// --- writer ------------------------------------------------------------------

EnfStreamWriter::EnfStreamWriter(const CString& path)
    : m_data(new std::uint8_t[kEnfWriterInitialCapacity]()), m_capacity(kEnfWriterInitialCapacity), m_path(path)
{
}

EnfStreamWriter::~EnfStreamWriter() = default;

bool EnfStreamWriter::Reserve(int n)
{
    if (n < 0)
        return false;
    // The sum is made in 64 bits so that it cannot overflow. An exact fit also grows the buffer:
    // 1000 bytes used of 1024 and 24 more lead to 2048.
    if (std::int64_t(m_size) + n < m_capacity)
        return true;
    std::int64_t capacity = std::int64_t(m_capacity) * 2;
    while (capacity <= std::int64_t(m_size) + n)
        capacity *= 2;
    // Flags the error and keeps the old buffer, so what was written stays readable but SaveToFile
    // will refuse it. The limit also keeps the capacity within 32 bits.
    if (capacity > enfstream::kMaxWriterCapacity) {
        m_bError = true;
        return false;
    }
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[static_cast<std::size_t>(capacity)]());
    std::memcpy(grown.get(), m_data.get(), static_cast<std::size_t>(m_size));
    // Frees the old buffer, so addresses into it end here; places in the data must be kept as
    // offsets, as m_openRecord is.
    m_data = std::move(grown);
    m_capacity = static_cast<std::int32_t>(capacity);
    return true;
}

void EnfStreamWriter::Append(const void* source, int n)
{
    // Nothing to write is not an error. The source must lie outside this writer's buffer, because
    // Reserve may free that before the copy.
    if (n <= 0 || !Reserve(n))
        return;
    std::memcpy(m_data.get() + m_size, source, static_cast<std::size_t>(n));
    m_size += n;
}

void EnfStreamWriter::WriteFileHeader()
{
    WriteU32(kEnfMagic);
    WriteU16(kEnfCurrentVersion);
}

int EnfStreamWriter::WriteBytes(const void* source, int n)
{
    if (n <= 0 || !Reserve(n))
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(source);
    // Mirrors ReadBytes: a number from a little-endian host goes out with its highest byte first.
    for (int i = 0; i < n; ++i)
        m_data[static_cast<std::size_t>(m_size + i)] = in[n - 1 - i];
    m_size += n;
    return n;
}

void EnfStreamWriter::WriteU8(std::uint8_t value)
{
    Append(&value, 1);
}

void EnfStreamWriter::WriteI8(std::int8_t value)
{
    WriteU8(static_cast<std::uint8_t>(value));
}

void EnfStreamWriter::WriteU16(std::uint16_t value)
{
    // Shifts give the big-endian order whatever the byte order of the host.
    const std::uint8_t b[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
    Append(b, 2);
}

void EnfStreamWriter::WriteI16(std::int16_t value)
{
    // The cast keeps the two's complement bits, so -2 goes out as FF FE.
    WriteU16(static_cast<std::uint16_t>(value));
}

void EnfStreamWriter::WriteU32(std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                               std::uint8_t(value)};
    Append(b, 4);
}

void EnfStreamWriter::WriteI32(std::int32_t value)
{
    WriteU32(static_cast<std::uint32_t>(value));
}

void EnfStreamWriter::WriteRaw(const void* source, int n)
{
    Append(source, n);
}

void EnfStreamWriter::WriteBlock(const void* source, int n)
{
    // Checked before the length goes out, so an oversized block leaves no half-written item
    // behind.
    if (n < 0 || n > kEnfMaxItemLength) {
        m_bError = true;
        return;
    }
    WriteU16(static_cast<std::uint16_t>(n));
    Append(source, n);
}

void EnfStreamWriter::WriteByteVector(const std::vector<std::uint8_t>& bytes)
{
    // Tested as size_t, before the cast to int could change a very large size.
    if (bytes.size() > static_cast<std::size_t>(kEnfMaxItemLength)) {
        m_bError = true;
        return;
    }
    WriteBlock(bytes.data(), static_cast<int>(bytes.size()));
}

void EnfStreamWriter::WriteIdList(const std::vector<std::uint32_t>& ids)
{
    if (ids.size() > static_cast<std::size_t>(kEnfMaxItemLength)) {
        m_bError = true;
        return;
    }
    // Stores the number of ids, which TakeIdList multiplies by four.
    WriteU16(static_cast<std::uint16_t>(ids.size()));
    for (std::uint32_t id : ids)
        WriteU32(id);
}

void EnfStreamWriter::WriteRawString(const char* bytes, int n, int encoding)
{
    if (n < 0 || n > kEnfMaxItemLength) {
        m_bError = true;
        return;
    }
    // The layout that TakeStoredString expects: encoding byte, length, bytes. The bytes are not
    // converted, so they must already be in the encoding named.
    WriteU8(static_cast<std::uint8_t>(encoding));
    WriteU16(static_cast<std::uint16_t>(n));
    Append(bytes, n);
}

void EnfStreamWriter::WriteFixedString(const char* buffer, int bufferSize)
{
    if (bufferSize < 0 || bufferSize > kEnfMaxItemLength) {
        m_bError = true;
        return;
    }
    // Bytes after the terminator go out as zeros, so equal texts give equal files.
    std::vector<char> clean(static_cast<std::size_t>(bufferSize), 0);
    // Stops at the terminator or the end of the buffer, so an unterminated buffer is not overrun.
    // The full width is written either way: "ab" in a buffer of 8 goes out as length 8, two
    // letters and six zeros.
    for (int i = 0; i < bufferSize && buffer[i] != 0; ++i)
        clean[static_cast<std::size_t>(i)] = buffer[i];
    WriteRawString(clean.data(), bufferSize, kEnfEncodingUtf8);
}

void EnfStreamWriter::WriteStdString(const std::string& text, int encoding)
{
    std::string utf8;
    if (encoding == kEnfEncodingUtf8)
        utf8 = text;
    else
        EncodingToUtf8(text, encoding, utf8);
    // Text that is too long is shortened at a character boundary and raises no error, unlike an
    // oversized block or id list.
    const std::size_t n = enfstream::Utf8Prefix(utf8, static_cast<std::size_t>(kEnfMaxItemLength));
    WriteRawString(utf8.data(), static_cast<int>(n), kEnfEncodingUtf8);
}

void EnfStreamWriter::WriteString(const CString& text, int encoding)
{
    WriteStdString(std::string(text.GetString(), static_cast<std::size_t>(text.GetLength())), encoding);
}

void EnfStreamWriter::BeginObject(std::uint32_t tag, std::uint32_t id)
{
    // Remembers where the record starts, since its length is known only in EndObject; the zero
    // holds the place until then. Just one start is kept, so records cannot be nested and each
    // needs its EndObject before the next begins.
    m_openRecord = m_size;
    WriteU32(tag);
    WriteU16(0);
    WriteU32(id);
}

void EnfStreamWriter::EndObject()
{
    // Without an open record, or with a head that was not fully written, there is no length field
    // to fill in.
    if (m_openRecord < 0 || m_openRecord + kEnfRecordHeadSize > m_size) {
        m_openRecord = -1;
        return;
    }
    const std::int32_t length = m_size - m_openRecord;
    if (length > kEnfMaxItemLength) {
        // The length field cannot hold it; the data must not be saved.
        m_bError = true;
    } else {
        // The length follows the four tag bytes and counts the head as well, as ReadObjects
        // expects. A record of 300 bytes is 0x012C, so 01 and 2C are stored.
        m_data[static_cast<std::size_t>(m_openRecord + 4)] = static_cast<std::uint8_t>(length >> 8);
        m_data[static_cast<std::size_t>(m_openRecord + 5)] = static_cast<std::uint8_t>(length);
    }
    m_openRecord = -1;
}

bool EnfStreamWriter::SaveToFile()
{
    if (m_bError || m_path.IsEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(m_path.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(reinterpret_cast<const char*>(m_data.get()), m_size) != m_size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace bv
