/*
 * Turns the whitespace-separated text of the template list into fixed-size records and hands their
 * staves out per variant. Parse loads the bytes and passes them to ParseText, which walks one
 * token stream in strict order, so a single missing token shifts everything after it. The records
 * in use fill m_records from index 0 up to m_nCount, and the lookups by index rely on GetRecord
 * for their bounds check. FillStaffSetup narrows a record into a StaffSetup, and GetStaff builds
 * on that to fill the caller's score template.
 */
#include "IO/Document/SystemTemplates.h"

#include "Score/Chunks/FrameChunks.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace bv {

namespace systemtemplates_detail {

// The whole resource never exceeds this; a larger input is refused.
constexpr qint64 kMaxFileSize = 1 << 20;

// Whitespace-separated tokens of the text.
class Tokens
{
public:
    explicit Tokens(const QByteArray& text)
    {
        // simplified() turns each run of white space, line breaks included, into one blank, so the
        // line structure means nothing to the parser. Splitting an empty text still yields one
        // empty piece, which the check drops.
        for (const QByteArray& piece : text.simplified().split(' ')) {
            if (!piece.isEmpty())
                m_tokens.append(piece);
        }
    }
    bool AtEnd() const { return m_nNext >= m_tokens.size(); }
    // False when the tokens ran out.
    bool Next(QByteArray& token)
    {
        if (AtEnd())
            return false;
        token = m_tokens[m_nNext++];
        return true;
    }
    // A decimal number; text that is no number reads as 0, values are clamped
    // to 32 bits.
    bool NextInt(std::int32_t& nValue)
    {
        QByteArray token;
        if (!Next(token))
            return false;
        // strtoll stops at the first character that does not fit a number, so "12x" reads as 12.
        // Going through 64 bits lets 3000000000 be clamped to 2147483647 instead of wrapping.
        const long long n = std::strtoll(token.constData(), nullptr, 10);
        nValue = static_cast<std::int32_t>(std::clamp<long long>(n, std::numeric_limits<std::int32_t>::min(),
                                                                 std::numeric_limits<std::int32_t>::max()));
        return true;
    }

private:
    QList<QByteArray> m_tokens;
    qsizetype m_nNext = 0;
};

// "0x" and four hexadecimal digits; another length gives 0, a character that
// is no digit counts as 0.
std::int32_t BracketFlags(const QByteArray& token)
{
    // Only the length is checked, not the "0x" itself. For "0x0113" the value grows 0, 1, 17, 275.
    if (token.size() != 6)
        return 0;
    std::int32_t nValue = 0;
    for (int i = 2; i < 6; ++i) {
        const char c = token[i];
        int nDigit = 0;
        if (c >= '0' && c <= '9')
            nDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
            nDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nDigit = c - 'A' + 10;
        nValue = nValue * 16 + nDigit;
    }
    return nValue;
}

// One staff line; false when the tokens ran out.
bool ReadStaff(Tokens& tokens, SystemTemplateStaffEntry& entry)
{
    QByteArray bracket;
    // The && chain fixes the token order and stops at the first shortage. The comma expression
    // yields true whatever the flags are; without it, flags of 0 would end the chain and look like
    // the end of the text.
    return tokens.NextInt(entry.size[0]) && tokens.NextInt(entry.size[1]) && tokens.NextInt(entry.instrument) &&
           tokens.NextInt(entry.distance[0]) && tokens.NextInt(entry.distance[1]) && tokens.Next(bracket) &&
           (entry.bracketFlags = BracketFlags(bracket), true) && tokens.NextInt(entry.clef) &&
           tokens.NextInt(entry.transposition);
}

// Must equal the number of tokens ReadStaff takes: two sizes, instrument, two distances, bracket,
// clef and transposition. Skipping in ParseText needs it to land on the next template's name.
constexpr int kTokensPerStaff = 8;

} // namespace systemtemplates_detail

// Sets just these two fields; systemsPerPage and the entries keep what they held.
void StaffSetup::Reset(StaffSetup& setup)
{
    setup.staffCount = 1;
    setup.layoutValue = 3;
}

SystemTemplateLibrary::SystemTemplateLibrary() = default;
SystemTemplateLibrary::~SystemTemplateLibrary() = default;

bool SystemTemplateLibrary::Load()
{
    return Parse(CString(kSystemTemplateResource));
}

bool SystemTemplateLibrary::Parse(const CString& strPath)
{
    // Cleared before the file is opened, so a failed load leaves an empty library and not the
    // previous one.
    m_records = {};
    m_nCount = 0;
    QFile file(strPath.ToQString());
    if (!file.open(QIODevice::ReadOnly) || file.size() > systemtemplates_detail::kMaxFileSize)
        return false;
    const QByteArray text = file.read(systemtemplates_detail::kMaxFileSize);
    // The result is true once the file was read, even if its text held no usable template;
    // GetCount tells the difference.
    ParseText(text);
    return true;
}

void SystemTemplateLibrary::ParseText(const QByteArray& text)
{
    using namespace systemtemplates_detail;
    m_records = {};
    m_nCount = 0;
    Tokens tokens(text);
    std::int32_t nAnnounced = 0;
    if (!tokens.NextInt(nAnnounced) || nAnnounced <= 0)
        return;
    // Bounds the loop, and with it m_nCount, by the size of m_records. Templates beyond the
    // capacity are left unread.
    nAnnounced = std::min(nAnnounced, kSystemTemplateCapacity);

    for (int t = 0; t < nAnnounced; ++t) {
        SystemTemplateRecord record;
        QByteArray name, fileName, tab, perc;
        if (!tokens.Next(name) || !tokens.Next(fileName) || !tokens.NextInt(record.systemsPerPage[0]) ||
            !tokens.NextInt(record.systemsPerPage[1]) || !tokens.NextInt(record.staffCount) ||
            !tokens.NextInt(record.layoutValue) || !tokens.Next(tab) || !tokens.Next(perc))
            return; // the template being read is dropped; the library ends here
        record.name = name.toStdString();
        record.file = fileName.toStdString();
        record.tablature = tab == "T";
        record.percussion = perc == "P";
        // A negative count becomes 0: the template is kept but has no staves.
        record.staffCount = std::max(record.staffCount, 0);

        if (record.staffCount > kSystemTemplateStaffCapacity) {
            // More staves than a record holds: skip them, drop the template.
            QByteArray skipped;
            // Computed in 64 bits because a count near 2147483647 times 8 does not fit in 32. The
            // loop still ends early, as it returns once the tokens run out.
            const long long nSkip = static_cast<long long>(record.staffCount) * kTokensPerStaff;
            for (long long i = 0; i < nSkip; ++i) {
                if (!tokens.Next(skipped))
                    return;
            }
            // The dropped template uses up one announced turn but no index, so the kept records
            // stay contiguous.
            continue;
        }
        for (int s = 0; s < record.staffCount; ++s) {
            if (!ReadStaff(tokens, record.staves[static_cast<std::size_t>(s)]))
                return;
        }
        // Stored only after its last staff was read, so GetRecord never hands out a half-filled
        // record.
        m_records[static_cast<std::size_t>(m_nCount++)] = std::move(record);
    }
}

const SystemTemplateRecord* SystemTemplateLibrary::GetRecord(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nCount ? &m_records[static_cast<std::size_t>(nIndex)] : nullptr;
}

int SystemTemplateLibrary::FindByName(const CString& strName) const
{
    const std::string name(strName.GetString());
    // The first of several equal names wins. Names are single tokens, so a search text with a
    // blank in it matches nothing.
    for (int i = 0; i < m_nCount; ++i) {
        if (m_records[static_cast<std::size_t>(i)].name == name)
            return i;
    }
    return -1;
}

int SystemTemplateLibrary::FillStaffSetup(StaffSetup& setup, int nIndex, int nVariant) const
{
    const int v = nVariant == 1 ? 1 : 0;
    setup.systemsPerPage = 0;
    setup.staffCount = 0;
    setup.layoutValue = 0;
    // Everything is reset before the index is checked, so an unused index leaves no staves from an
    // earlier call.
    setup.entries.fill(StaffSetupEntry{});
    const SystemTemplateRecord* pRecord = GetRecord(nIndex);
    if (!pRecord)
        return 1;
    setup.systemsPerPage = static_cast<std::uint16_t>(pRecord->systemsPerPage[v]);
    setup.staffCount = static_cast<std::uint16_t>(pRecord->staffCount);
    setup.layoutValue = static_cast<std::uint16_t>(pRecord->layoutValue);
    for (int s = 0; s < pRecord->staffCount; ++s) {
        const SystemTemplateStaffEntry& staff = pRecord->staves[static_cast<std::size_t>(s)];
        StaffSetupEntry& entry = setup.entries[static_cast<std::size_t>(s)];
        // The narrowing casts keep only the low bits: a size of 300 in the file arrives here as
        // 44.
        entry.size = static_cast<std::uint8_t>(staff.size[v]);
        entry.instrument = static_cast<std::uint8_t>(staff.instrument);
        entry.distance = static_cast<std::uint16_t>(staff.distance[v]);
        entry.bracketFlags = static_cast<std::uint16_t>(staff.bracketFlags);
        entry.clef = staff.clef;
        entry.transposition = staff.transposition;
    }
    return 1;
}

CString SystemTemplateLibrary::GetTemplatePath(int nIndex) const
{
    const SystemTemplateRecord* pRecord = GetRecord(nIndex);
    return pRecord ? TemplateResourcePath(CString(pRecord->file.c_str())) : CString();
}

void SystemTemplateLibrary::GetStaff(SystemTemplate& record, std::vector<SystemTemplateStaff>& staves, int nIndex,
                                     int nVariant) const
{
    const SystemTemplateRecord* pRecord = GetRecord(nIndex);
    StaffSetup setup;
    // With an unused index this gives a staff count of 0, so the loop below does not run and the
    // null pRecord does no harm.
    FillStaffSetup(setup, nIndex, nVariant);
    record.staffCount = setup.staffCount;
    record.lineCount = setup.systemsPerPage;
    // Runs after the counts are set and before the loop writes clefs and keys.
    record.InitStaves();
    staves.clear();
    for (int s = 0; s < setup.staffCount; ++s) {
        const StaffSetupEntry& entry = setup.entries[static_cast<std::size_t>(s)];
        // The staff's own clef holds only if neither flag is set; with both set, tablature wins.
        int nClef = entry.clef;
        if (pRecord && pRecord->tablature)
            nClef = kClefTablature;
        else if (pRecord && pRecord->percussion)
            nClef = kClefPercussion;
        record.clefs[static_cast<std::size_t>(s)] = nClef;
        record.keys[static_cast<std::size_t>(s)] = entry.transposition;
        staves.push_back(SystemTemplateStaff{entry.instrument, entry.bracketFlags});
    }
}

} // namespace bv
