/*
 * Keeps string tunings in a map keyed by display name, filled from text records of a name, a
 * string count and that many notes. Load reads the built-in records before the user's, and both go
 * through LoadText into the same map, so a later record takes the place of an earlier one with the
 * same display name. SaveText turns the entries not marked built in back into such records, which
 * Save writes to the user file.
 */
#include "IO/TabTemplateStore.h"

#include "WinApi/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper stands outside bv.
static void TabTemplatesInitResources()
{
    Q_INIT_RESOURCE(ScoreIO);
}

namespace bv {

namespace tabtemplate_detail {

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Splits text on white space.
class Tokens
{
public:
    // The tokens handed out are views into this text, which must outlive them.
    explicit Tokens(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& token)
    {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]))
            ++m_pos;
        token = m_text.substr(start, m_pos - start);
        return true;
    }
    // Peeks whether the next token is a whole decimal integer.
    bool NextIsNumber()
    {
        // Restoring the position leaves the token for the following call of Next.
        const std::size_t keep = m_pos;
        std::string_view token;
        std::int32_t value = 0;
        const bool bNumber = Next(token) && ParseInt(token, value);
        m_pos = keep;
        return bNumber;
    }
    static bool ParseInt(std::string_view token, std::int32_t& value)
    {
        // std::from_chars accepts a minus sign but no plus sign.
        if (!token.empty() && token.front() == '+')
            token.remove_prefix(1);
        const char* end = token.data() + token.size();
        const auto result = std::from_chars(token.data(), end, value);
        // The whole token must be used up: "12a" fails, and so does a number too large for 32
        // bits.
        return !token.empty() && result.ec == std::errc() && result.ptr == end;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::string Replace(std::string text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

} // namespace tabtemplate_detail

bool ReadFileBounded(const CString& path, std::int64_t nMaxBytes, std::string& bytes)
{
    bytes.clear();
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A longer file is cut at the limit and still counts as read.
    const QByteArray data = file.read(nMaxBytes);
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

bool WriteFileSafely(const CString& path, const std::string& bytes)
{
    CreateDirectoryPath(GetFolderPath(path));
    QSaveFile file(path.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::string TabTemplateStore::DisplayName(const std::string& storedName)
{
    return tabtemplate_detail::Replace(storedName, '_', ' ');
}

// A space inside a name would split it into two tokens on reading. An underscore already in the
// display name comes back as a space.
std::string TabTemplateStore::StoredName(const std::string& displayName)
{
    return tabtemplate_detail::Replace(displayName, ' ', '_');
}

CString TabTemplateStore::UserFilePath()
{
    return GetAppDataPath("tab_templates.dat");
}

void TabTemplateStore::Load()
{
    TabTemplatesInitResources();
    m_templates.clear();
    LoadFile(kBuiltInPath, true);
    LoadFile(UserFilePath(), false);
}

void TabTemplateStore::LoadFile(const CString& path, bool bBuiltIn)
{
    std::string bytes;
    if (ReadFileBounded(path, kMaxFileBytes, bytes))
        LoadText(bytes, bBuiltIn);
}

void TabTemplateStore::LoadText(const std::string& text, bool bBuiltIn)
{
    using tabtemplate_detail::Tokens;
    // Without a zero byte find returns npos, and the minimum is then the full size.
    Tokens tokens(std::string_view(text.data(), std::min(text.size(), text.find('\0'))));
    std::string_view name;
    while (tokens.Next(name)) {
        std::string_view token;
        std::int32_t nCount = 0;
        if (!tokens.Next(token) || !Tokens::ParseInt(token, nCount))
            break;
        // In "X 25 40 45 Y 1 50" the count 25 is above 20, so 40 and 45 are passed over and
        // reading goes on with the name Y.
        if (nCount < kMinStrings || nCount > kMaxStrings) {
            // A damaged count: its numbers are passed over, never counted.
            while (tokens.NextIsNumber())
                tokens.Next(token);
            continue;
        }
        std::vector<std::int32_t> notes;
        bool bComplete = true;
        for (int i = 0; i < nCount && bComplete; ++i) {
            std::int32_t nNote = 0;
            bComplete = tokens.Next(token) && Tokens::ParseInt(token, nNote);
            notes.push_back(nNote);
        }
        // A missing or malformed note ends the reading of this text; records stored before it
        // stay.
        if (!bComplete)
            break;
        // The map is touched only after every note was read, so a broken record leaves no
        // half-filled entry. A user record with a built-in name also clears the built-in mark, and
        // SaveText then writes it.
        TabTemplate& entry = FindOrAdd(DisplayName(std::string(name)));
        entry.storedName = std::string(name);
        entry.nStringCount = nCount;
        entry.notes = std::move(notes);
        entry.bBuiltIn = bBuiltIn;
    }
}

std::string TabTemplateStore::SaveText() const
{
    std::string text;
    for (const auto& [key, entry] : m_templates) {
        if (entry.bBuiltIn)
            continue;
        // One record per line, such as "My_Tuning 2 50 45"; LoadText treats the line end like any
        // other blank.
        text += entry.storedName;
        text += ' ';
        text += std::to_string(entry.nStringCount);
        for (int i = 0; i < entry.nStringCount && i < static_cast<int>(entry.notes.size()); ++i) {
            text += ' ';
            text += std::to_string(entry.notes[static_cast<std::size_t>(i)]);
        }
        text += '\n';
    }
    return text;
}

bool TabTemplateStore::Save() const
{
    return WriteFileSafely(UserFilePath(), SaveText());
}

TabTemplate& TabTemplateStore::FindOrAdd(const std::string& displayName)
{
    return m_templates[displayName];
}

const TabTemplate* TabTemplateStore::Find(const std::string& displayName) const
{
    const auto it = m_templates.find(displayName);
    return it == m_templates.end() ? nullptr : &it->second;
}

std::string TabTemplateStore::FindMatch(int nStringCount, const std::int32_t* pNotes) const
{
    for (const auto& [key, entry] : m_templates) {
        // The size check keeps std::equal inside the stored notes; pNotes must hold at least
        // nStringCount values.
        if (entry.nStringCount != nStringCount || static_cast<int>(entry.notes.size()) < nStringCount)
            continue;
        if (std::equal(entry.notes.begin(), entry.notes.begin() + nStringCount, pNotes))
            return key;
    }
    return std::string();
}

} // namespace bv
