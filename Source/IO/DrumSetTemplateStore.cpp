/*
 * Keeps named drum-set tables in a map and converts them to and from a byte file. Load clears the
 * map and reads the file through ReadFile and ReadBytes; an unreadable file or a bad header puts
 * the single fallback template in its place. The map key is the display name, while storedName is
 * the form written to the file, so both must be set when a template is added. SaveBytes writes the
 * layout that ReadBytes expects, and the two must be changed together.
 */
#include "IO/DrumSetTemplateStore.h"

#include "IO/TabTemplateStore.h"

#include "WinApi/TextEncoding.h"

namespace bv {

namespace drumtemplate_detail {

bool IsBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the file the way a text stream does: numbers and tokens after white
// space, and single bytes.
class ByteReader
{
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}

    void SkipBlanks()
    {
        while (m_pos < m_bytes.size() && IsBlank(static_cast<unsigned char>(m_bytes[m_pos])))
            ++m_pos;
    }
    bool ReadNumber(std::uint64_t& value)
    {
        SkipBlanks();
        const std::size_t start = m_pos;
        value = 0;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '9') {
            // Stops adding digits once the value reaches 32-bit range, so it cannot overflow 64
            // bits, but still consumes the rest of the number. False means there was no digit at
            // all.
            if (value < 0xFFFFFFFFull)
                value = value * 10 + static_cast<std::uint64_t>(m_bytes[m_pos] - '0');
            ++m_pos;
        }
        return m_pos > start;
    }
    bool ReadToken(std::string& token)
    {
        SkipBlanks();
        const std::size_t start = m_pos;
        while (m_pos < m_bytes.size() && !IsBlank(static_cast<unsigned char>(m_bytes[m_pos])))
            ++m_pos;
        token.assign(m_bytes, start, m_pos - start);
        return !token.empty();
    }
    // Takes the raw byte, not a number: the character "7" gives 55.
    bool ReadByte(std::uint8_t& value)
    {
        SkipBlanks();
        if (m_pos >= m_bytes.size())
            return false;
        value = static_cast<std::uint8_t>(m_bytes[m_pos++]);
        return true;
    }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

} // namespace drumtemplate_detail

std::string DrumSetTemplateStore::FallbackName()
{
    CString name;
    name.LoadString(kFallbackNameId);
    return std::string(name.GetString());
}

CString DrumSetTemplateStore::FilePath()
{
    return GetAppDataPath("drumset_templates.dat");
}

void DrumSetTemplateStore::Load()
{
    m_templates.clear();
    ReadFile(FilePath());
}

void DrumSetTemplateStore::SetFallback()
{
    m_templates.clear();
    const std::string name = FallbackName();
    DrumSetTemplate& entry = m_templates[name];
    entry.storedName = name;
    entry.table = DrumSetTable();
}

void DrumSetTemplateStore::ReadFile(const CString& path)
{
    std::string bytes;
    if (!ReadFileBounded(path, kMaxFileBytes, bytes)) {
        SetFallback();
        return;
    }
    ReadBytes(bytes);
}

void DrumSetTemplateStore::ReadBytes(const std::string& bytes)
{
    drumtemplate_detail::ByteReader reader(bytes);
    std::uint64_t nFirst = 0;
    std::uint64_t nSets = 0;
    std::uint64_t nCells = 0;
    // The first number must be present, but its value is not checked. The other two must match the
    // table's dimensions.
    if (!reader.ReadNumber(nFirst) || !reader.ReadNumber(nSets) || !reader.ReadNumber(nCells) ||
        nSets != DrumSetTable::kSetCount || nCells != DrumSetTable::kPositionCount) {
        SetFallback();
        return;
    }
    std::string token;
    while (reader.ReadToken(token)) {
        // A record cut short keeps the default cells it did not reach.
        DrumSetTable table;
        for (int set = 1; set <= DrumSetTable::kSetCount; ++set) {
            for (int j = 0; j < DrumSetTable::kPositionCount; ++j) {
                std::uint8_t cell = 0;
                // Leaves only the inner loop; the remaining sets then fail at their first read,
                // since the input is used up.
                if (!reader.ReadByte(cell))
                    break;
                table.SetNote(set, DrumSetTable::kFirstPosition + j, cell);
            }
        }
        std::string display = token;
        for (char& c : display)
            if (c == '_')
                c = ' ';
        // "Rock_Kit" is stored under the key "Rock Kit". A later record with the same display name
        // replaces the earlier one, and templates already in the map stay.
        DrumSetTemplate& entry = FindOrAdd(display);
        entry.storedName = token;
        entry.table = table;
    }
}

std::string DrumSetTemplateStore::SaveBytes() const
{
    // The 5 and 25 must equal kSetCount and kPositionCount, or ReadBytes would refuse the file and
    // load the fallback.
    std::string bytes = "0\n5\n25";
    for (const auto& [key, entry] : m_templates) {
        bytes += '\n';
        // Written as it stands: a blank inside storedName would end the token early on reading,
        // and the rest would be taken as cells.
        bytes += entry.storedName;
        for (std::uint8_t cell : entry.table.GetBytes()) {
            bytes += ' ';
            bytes += static_cast<char>(cell);
        }
    }
    return bytes;
}

bool DrumSetTemplateStore::Save() const
{
    return WriteFileSafely(FilePath(), SaveBytes());
}

std::string DrumSetTemplateStore::FindNameOf(const DrumSetTable& table) const
{
    for (const auto& [key, entry] : m_templates)
        if (entry.table == table)
            return key;
    return std::string();
}

// A new entry has an empty storedName, which the caller must fill before saving. The reference
// survives later insertions but not a Load.
DrumSetTemplate& DrumSetTemplateStore::FindOrAdd(const std::string& displayName)
{
    return m_templates[displayName];
}

const DrumSetTemplate* DrumSetTemplateStore::Find(const std::string& displayName) const
{
    const auto it = m_templates.find(displayName);
    return it == m_templates.end() ? nullptr : &it->second;
}

} // namespace bv
