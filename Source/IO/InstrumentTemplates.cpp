/*
 * Holds a score's table of instrument templates and moves it between the rows in memory, a
 * comma-separated text form and the block stored in an ENF stream. Text enters through ParseText,
 * which reads a header line with the row count and passes the numbered lines after it to ParseRow;
 * SaveText writes the same layout. The default constructor copies a parsed built-in table from a
 * cache shared under a mutex. FindOrAdd and Merge carry rows from one table to another by content,
 * so that rows referred to by number can be renumbered. The count says how many of the fixed row
 * slots are in use.
 */
#include "IO/InstrumentTemplates.h"

#include "IO/TextLines.h"
#include "LanguageManager.h"
#include "Score/Model/EnfStream.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function of the global namespace
// and cannot be used inside another one.
static void ScoreIOInitResources()
{
    Q_INIT_RESOURCE(ScoreIO);
}

namespace bv {

namespace {

// Parse asks for one byte more than this, which tells a text of exactly the limit from a longer
// one.
constexpr qint64 kMaxTemplateText = 4 * 1024 * 1024;
// The field sizes without the closing zero. The text form counts these as characters, the row
// fields as bytes.
constexpr int kNameChars = kTemplateNameSize - 1;
constexpr int kShortNameChars = kTemplateShortNameSize - 1;

// The text ends at its first zero byte and is then cut to nSize - 1 bytes: 30 ASCII letters for a
// 26-byte field keep 25. The copy is taken before the field is cleared, so the text may even point
// into the field itself.
void StoreText(char* field, int nSize, std::string_view text)
{
    std::string value(text.substr(0, std::min(text.size(), text.find('\0'))));
    textlines::CutUtf8(value, static_cast<std::size_t>(nSize - 1));
    // Clearing the whole field supplies the closing zero and removes the rest of a longer earlier
    // text.
    std::memset(field, 0, static_cast<std::size_t>(nSize));
    std::memcpy(field, value.data(), value.size());
}

// Stops at the first zero or at the field's end, so a field without a closing zero is not read
// past. The view points into the row and must not outlive it.
std::string_view FieldText(const char* field, int nSize)
{
    return std::string_view(field, strnlen(field, static_cast<std::size_t>(nSize)));
}

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t ClampToInt16(int nValue)
{
    return static_cast<std::int16_t>(std::clamp(nValue, -32768, 32767));
}

// The quoted field of the text form: the text (at most nChars characters),
// backslash and zero, and dots up to nChars characters.
std::string QuotedField(std::string_view text, int nChars)
{
    // Lengths are counted in code points, as ParseRow counts them, so accented letters do not
    // shift the field's end. With nChars 11, Flute gives its five letters, the backslash and zero,
    // and six dots.
    std::u32string chars = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
    if (chars.size() > static_cast<std::size_t>(nChars))
        chars.resize(static_cast<std::size_t>(nChars));
    const QByteArray bytes = QString::fromStdU32String(chars).toUtf8();
    std::string field = "\"";
    field.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    field += "\\0";
    field.append(static_cast<std::size_t>(nChars) - chars.size(), '.');
    field += '"';
    return field;
}

std::string ToUtf8(const std::u32string& chars)
{
    const QByteArray bytes = QString::fromStdU32String(chars).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int AtoiOf(const std::u32string& chars)
{
    return textlines::Atoi(ToUtf8(chars));
}

// Carriage returns with or without a line feed become line feeds.
std::string NormalisedLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A carriage return and line feed pair is one line end; without this step it would
            // leave an additional empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Without a comma, find gives npos and the whole line is returned.
std::string_view BeforeFirstComma(std::string_view line)
{
    return line.substr(0, line.find(','));
}

} // namespace

// --- rows --------------------------------------------------------------------

void InstrumentTemplate::SetName(std::string_view text)
{
    StoreText(name, kTemplateNameSize, text);
}

void InstrumentTemplate::SetShortName(std::string_view text)
{
    StoreText(shortName, kTemplateShortNameSize, text);
}

bool InstrumentTemplate::IsEqual(const InstrumentTemplate& other) const
{
    // Only the text before the first zero is compared, so leftover bytes behind it cannot make two
    // rows differ.
    return FieldText(name, kTemplateNameSize) == FieldText(other.name, kTemplateNameSize)
        && FieldText(shortName, kTemplateShortNameSize) == FieldText(other.shortName, kTemplateShortNameSize)
        && program == other.program && transposition == other.transposition && colour == other.colour
        && flag == other.flag;
}

// --- table -------------------------------------------------------------------

InstrumentTemplateTable::InstrumentTemplateTable()
{
    // Every new score starts from the built-in table: the text of each
    // interface language (and its default row name) is parsed once, and
    // the parsed table copied.
    const CString text = BuiltInTemplateText();
    CString strDefault;
    strDefault.LoadString(kDefaultTemplateNameId);
    struct Parsed
    {
        CString text, strDefault;
        // Held by pointer, so that growth of the list moves pointers and not tables of 256 rows.
        std::unique_ptr<const InstrumentTemplateTable> pTable;
    };
    static std::mutex s_mutex;
    static std::vector<Parsed> s_parsed;
    // The lock stays held while a text is parsed, so a second thread waits and then finds the
    // finished entry.
    const std::lock_guard<std::mutex> lock(s_mutex);
    for (const Parsed& parsed : s_parsed) {
        if (parsed.text == text && parsed.strDefault == strDefault) {
            *this = *parsed.pTable;
            return;
        }
    }
    // The default constructor would enter this code again and lock s_mutex a second time; the
    // private one leaves an empty table to parse into.
    auto pTable = std::unique_ptr<InstrumentTemplateTable>(new InstrumentTemplateTable(Unparsed{}));
    pTable->ParseText(std::string_view(text.GetString(), static_cast<std::size_t>(text.GetLength())));
    *this = *pTable;
    s_parsed.push_back({text, strDefault, std::move(pTable)});
}

bool InstrumentTemplateTable::ResetToBuiltIn()
{
    const CString text = BuiltInTemplateText();
    return ParseText(std::string_view(text.GetString(), static_cast<std::size_t>(text.GetLength())));
}

bool InstrumentTemplateTable::Parse(QIODevice& device)
{
    const QByteArray bytes = device.read(kMaxTemplateText + 1);
    if (bytes.size() > kMaxTemplateText)
        return false;
    return ParseText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Works in place. After the header, the lines must carry the numbers 0 to n - 1 in order; text
// behind the last of them is not looked at. The kinds and a lower count are stored only once the
// last row has been read, so a text that breaks off does not change them.
bool InstrumentTemplateTable::ParseText(std::string_view source)
{
    const std::string text = NormalisedLineEnds(source);
    std::size_t position = 0;
    std::string line;
    if (!textlines::NextLine(text, position, line))
        return false;

    const std::string_view header(line);
    const std::size_t first = header.find(',');
    // For the header "2, 0, 8," the commas stand at 1 and 4, so n is 2, k1 comes from the two
    // characters between them and k2 from what follows. Without a first comma, first + 1 would
    // wrap to 0, hence the test. Kinds whose comma is absent stay 0.
    const std::size_t second = first == std::string_view::npos ? first : header.find(',', first + 1);
    const int n = textlines::Atoi(BeforeFirstComma(header));
    int k1 = 0;
    int k2 = 0;
    if (first != std::string_view::npos) {
        k1 = textlines::Atoi(header.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
        if (second != std::string_view::npos) {
            std::string_view rest = header.substr(second + 1);
            // The last character goes unseen, so the header needs something after its final digit,
            // such as the comma SaveText writes.
            if (!rest.empty())
                rest.remove_suffix(1);
            k2 = textlines::Atoi(rest);
        }
    }
    if (n <= 0)
        return false;

    for (int i = 0;; ++i) {
        // A header count above 256 is not refused at the start; it ends here when row 256 is due,
        // before m_rows is indexed past its end.
        if (i >= m_nCount && m_nCount == kInstrumentTemplateRows)
            return false;
        if (!textlines::NextLine(text, position, line))
            return false;
        if (textlines::Atoi(BeforeFirstComma(line)) != i)
            return false;
        // The table grows one row at a time, so i is at most equal to the count here and the new
        // row is exactly row i.
        if (i >= m_nCount)
            AddDefaultRow();
        ParseRow(line, m_rows[i]);
        if (i + 1 == n) {
            // Only shrinking is left to do. A table of 40 rows that reads a text of 30 ends with a
            // count of 30.
            if (n < m_nCount)
                m_nCount = static_cast<std::int16_t>(n);
            m_nInstrumentKind = ClampToInt16(k1);
            m_nDrumKind = ClampToInt16(k2);
            return true;
        }
    }
}

// Walks the line from left to right with p as the cursor. The two names are taken by length and
// not up to the next quote or comma, so a name may contain either. The row's index and flag are
// not part of the text and stay as they are.
void InstrumentTemplateTable::ParseRow(std::string_view line, InstrumentTemplate& row)
{
    const std::u32string s =
        QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toStdU32String();
    // Keeps the cursor at most at s.size(), a start that substr still accepts, so a line that ends
    // early gives empty pieces instead of an exception.
    const auto past = [&](std::size_t found) { return found == std::u32string::npos ? s.size() : found + 1; };

    // A field: of the next nSpan characters, the part before the last
    // backslash; p moves past that backslash.
    const auto field = [&](std::size_t& p, std::size_t nSpan, std::size_t nChars) {
        // For a name the span is 27: up to 25 characters, the backslash and the zero. Searching
        // for the last backslash keeps one that belongs to the name. In Flute with its zero and
        // dots it is found at 5, so the text has five characters and p moves on by six.
        const std::u32string chunk = s.substr(p, nSpan);
        const std::size_t slash = chunk.rfind(U'\\');
        std::u32string text = slash == std::u32string::npos ? chunk : chunk.substr(0, slash);
        if (text.size() > nChars)
            text.resize(nChars);
        p = slash == std::u32string::npos ? p + chunk.size() : p + slash + 1;
        return ToUtf8(text);
    };
    const auto numberBeforeComma = [&](std::size_t& p) {
        const std::size_t comma = s.find(U',', p);
        const int value = AtoiOf(s.substr(p, comma == std::u32string::npos ? comma : comma - p));
        p = past(comma);
        return value;
    };

    std::size_t p = past(s.find(U'"'));
    const std::string name = field(p, kNameChars + 2, kNameChars);
    // Passes over the zero, the dots and the closing quote that remain of the name field.
    p = past(s.find(U',', p));
    p = past(s.find(U'"', p));
    const std::string shortName = field(p, kShortNameChars + 2, kShortNameChars);
    p = past(s.find(U',', p));
    const int program = numberBeforeComma(p);
    const int transposition = numberBeforeComma(p);
    // Skips the column between transposition and colour, which SaveText fills with 0.
    p = past(s.find(U',', p));
    const int colour = numberBeforeComma(p);

    // The fields are limited once more here, now in bytes: 25 letters of two bytes each pass the
    // character limit, but SetName keeps 12 of them.
    row.SetName(name);
    row.SetShortName(shortName);
    row.program = ClampToInt16(program);
    row.transposition = ClampToInt16(transposition);
    row.colour = colour;
}

bool InstrumentTemplateTable::LoadFile(const CString& path)
{
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return Parse(file);
}

std::string InstrumentTemplateTable::SaveText() const
{
    std::string text;
    // Long enough for the widest row, since both names are bounded by their fixed fields.
    char line[512];
    std::snprintf(line, sizeof(line), "%d, %d, %d,\n", m_nCount, m_nInstrumentKind, m_nDrumKind);
    text += line;
    for (int i = 0; i < m_nCount; ++i) {
        const InstrumentTemplate& row = m_rows[i];
        const std::string name = QuotedField(FieldText(row.name, kTemplateNameSize), kNameChars);
        const std::string shortName = QuotedField(FieldText(row.shortName, kTemplateShortNameSize), kShortNameChars);
        // The column order must match ParseRow, which stops after the colour; the constants behind
        // it are only written. Index and flag have no column.
        std::snprintf(line, sizeof(line), "        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\n", i,
                      name.c_str(), shortName.c_str(), row.program, row.transposition, row.colour);
        text += line;
    }
    return text;
}

bool InstrumentTemplateTable::Save(const CString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(path.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = SaveText();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The stream holds the program name kind but no drum kind, so m_nDrumKind keeps the value it had.
void InstrumentTemplateTable::ReadEnf(EnfStreamReader& reader)
{
    const int nStored = reader.ReadU16();
    const std::int16_t nKind = reader.ReadI16();
    InstrumentTemplate scratch;
    // Rows past the 256th are read and dropped, so the stream stays aligned.
    for (int i = 0; i < nStored && !reader.HasError(); ++i) {
        InstrumentTemplate& row = i < kInstrumentTemplateRows ? m_rows[i] : scratch;
        const std::uint16_t index = reader.ReadU16();
        // One word holds two values: 0x8003 is index 3 with the flag set, 0x0003 the same index
        // without it.
        row.index = static_cast<std::int16_t>(index & 0x7FFF);
        row.flag = (index & 0x8000) ? 1 : 0;
        reader.ReadFixedString(row.name, kTemplateNameSize);
        reader.ReadFixedString(row.shortName, kTemplateShortNameSize);
        row.program = reader.ReadI16();
        if (reader.GetVersion() < kEnfTemplatePaddedBelowVersion)
            reader.Skip(4);
        row.transposition = reader.ReadI16();
        row.colour = reader.ReadI32();
    }
    m_nCount = static_cast<std::int16_t>(std::min(nStored, kInstrumentTemplateRows));
    m_nInstrumentKind = nKind;
}

// Writes the row layout that ReadEnf expects from version 276 on, without the four bytes after the
// program. The drum kind is not written.
void InstrumentTemplateTable::WriteEnf(EnfStreamWriter& writer) const
{
    writer.WriteU16(static_cast<std::uint16_t>(m_nCount));
    writer.WriteI16(m_nInstrumentKind);
    for (int i = 0; i < m_nCount; ++i) {
        const InstrumentTemplate& row = m_rows[i];
        writer.WriteU16(static_cast<std::uint16_t>((row.index & 0x7FFF) | (row.flag ? 0x8000 : 0)));
        writer.WriteFixedString(row.name, kTemplateNameSize);
        writer.WriteFixedString(row.shortName, kTemplateShortNameSize);
        writer.WriteI16(row.program);
        writer.WriteI16(row.transposition);
        writer.WriteI32(row.colour);
    }
}

int InstrumentTemplateTable::AddDefaultRow()
{
    if (m_nCount >= kInstrumentTemplateRows)
        return -1;
    const int nIndex = m_nCount;
    InstrumentTemplate& row = m_rows[nIndex];
    CString strName;
    strName.LoadString(kDefaultTemplateNameId);
    const std::string_view text(strName.GetString(), static_cast<std::size_t>(strName.GetLength()));
    row.index = static_cast<std::int16_t>(nIndex);
    row.SetName(text);
    row.SetShortName(text);
    row.program = 0;
    row.transposition = 0;
    row.flag = 0;
    ++m_nCount;
    return nIndex;
}

// The search comes before the test for a full table, so a full table can still supply an equal
// row. The first equal row wins.
int InstrumentTemplateTable::FindOrAdd(const InstrumentTemplateTable& other, int nRow)
{
    if (nRow < 0 || nRow >= other.m_nCount)
        return -1;
    const InstrumentTemplate& wanted = other.m_rows[nRow];
    for (int i = 0; i < m_nCount; ++i)
        if (m_rows[i].IsEqual(wanted))
            return i;
    if (m_nCount >= kInstrumentTemplateRows)
        return -1;
    const int nIndex = m_nCount++;
    m_rows[nIndex] = wanted;
    // The copied row brings the other table's index along and has to be renumbered to its new
    // slot.
    m_rows[nIndex].index = static_cast<std::int16_t>(nIndex);
    return nIndex;
}

int InstrumentTemplateTable::Merge(const InstrumentTemplateTable& other, std::vector<int>& mapping)
{
    mapping.assign(static_cast<std::size_t>(other.m_nCount), -1);
    // Goes on after a -1, because a later row may still have an equal one in a full table. Equal
    // rows of the other table map to the same row here.
    for (int i = 0; i < other.m_nCount; ++i)
        mapping[static_cast<std::size_t>(i)] = FindOrAdd(other, i);
    return 0;
}

const InstrumentTemplate* InstrumentTemplateTable::GetRow(int nRow) const
{
    return nRow >= 0 && nRow < kInstrumentTemplateRows ? &m_rows[nRow] : nullptr;
}

InstrumentTemplate* InstrumentTemplateTable::GetRow(int nRow)
{
    return nRow >= 0 && nRow < kInstrumentTemplateRows ? &m_rows[nRow] : nullptr;
}

CString InstrumentTemplateTable::GetName(int nRow) const
{
    const InstrumentTemplate* pRow = GetRow(nRow);
    return pRow ? CString(std::string(FieldText(pRow->name, kTemplateNameSize))) : CString();
}

CString InstrumentTemplateTable::GetShortName(int nRow) const
{
    const InstrumentTemplate* pRow = GetRow(nRow);
    return pRow ? CString(std::string(FieldText(pRow->shortName, kTemplateShortNameSize))) : CString();
}

// --- built-in texts ----------------------------------------------------------

CString BuiltInTemplateTextFor(bool bGerman)
{
    // Has to come before the open: resources linked in from a static library may not be registered
    // without it, and the path would not be found.
    ScoreIOInitResources();
    QFile file(bGerman ? QStringLiteral(":/instemp/instemp_de.def") : QStringLiteral(":/instemp/instemp_en.def"));
    if (!file.open(QIODevice::ReadOnly))
        return CString();
    const QByteArray bytes = file.readAll();
    return CString(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

CString BuiltInTemplateText()
{
    const LanguageManager manager;
    return BuiltInTemplateTextFor(manager.GetCurrentLanguage() == QLocale::German);
}

std::vector<CString> BuiltInTemplateNames()
{
    const InstrumentTemplateTable table;
    std::vector<CString> names;
    names.reserve(static_cast<std::size_t>(table.GetCount()));
    for (int i = 0; i < table.GetCount(); ++i)
        names.push_back(table.GetName(i));
    return names;
}

} // namespace bv
