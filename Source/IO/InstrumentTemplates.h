// The instrument-template table of a score: up to 256 named instrument
// settings (name, abbreviation, program, transposition, colour) that staves
// refer to by row, with the name kinds for programs and percussion keys.
// Kept in the score header of ENF files and as the text file "instemp.def".
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;

inline constexpr int kInstrumentTemplateRows = 256;
inline constexpr int kTemplateNameSize = 26;       // at most 25 bytes of text
inline constexpr int kTemplateShortNameSize = 12;  // at most 11 bytes of text
inline constexpr int kDefaultTemplateNameId = 24737;
// Below this ENF version every row holds four more bytes after the program.
inline constexpr int kEnfTemplatePaddedBelowVersion = 276;
inline constexpr const char* kInstrumentTemplateFileName = "instemp.def";

struct InstrumentTemplate
{
    std::int16_t index = 0;
    char name[kTemplateNameSize] = {};
    char shortName[kTemplateShortNameSize] = {};
    std::int16_t program = 0;
    std::int16_t transposition = 0;
    std::int32_t colour = 0;
    std::uint8_t flag = 0;

    // Store UTF-8 text cut to the field at a character boundary.
    void SetName(std::string_view text);
    void SetShortName(std::string_view text);
    // The index does not count.
    bool IsEqual(const InstrumentTemplate& other) const;
};

class InstrumentTemplateTable
{
public:
    // The built-in table of the interface language.
    InstrumentTemplateTable();

    // Parses the built-in text into this table.
    bool ResetToBuiltIn();
    // Replaces the table from the text form; false when the text does not
    // follow it (rows parsed so far keep their new values, the kinds their
    // old ones). The whole device is read (at most 4 MiB).
    bool Parse(QIODevice& device);
    bool ParseText(std::string_view text);
    // False when the file cannot be opened, else the result of Parse.
    bool LoadFile(const CString& path);
    // The text form; false when the file cannot be written.
    bool Save(const CString& path) const;
    std::string SaveText() const;

    void ReadEnf(EnfStreamReader& reader);
    void WriteEnf(EnfStreamWriter& writer) const;

    // The new row's index, or -1 when the table holds 256 rows.
    int AddDefaultRow();
    // Index of a row equal to the other table's row, else of a copy appended
    // here; -1 when there is none and the table is full (or the row does not
    // exist in the other table).
    int FindOrAdd(const InstrumentTemplateTable& other, int nRow);
    // FindOrAdd for every row of the other table; mapping[i] receives the
    // result for row i. Returns 0.
    int Merge(const InstrumentTemplateTable& other, std::vector<int>& mapping);

    int GetCount() const { return m_nCount; }
    int GetInstrumentNameKind() const { return m_nInstrumentKind; }
    int GetDrumNameKind() const { return m_nDrumKind; }
    void SetInstrumentNameKind(int nKind) { m_nInstrumentKind = static_cast<std::int16_t>(nKind); }
    void SetDrumNameKind(int nKind) { m_nDrumKind = static_cast<std::int16_t>(nKind); }
    // Row slots 0 to 255 (rows at or past the count are not in use); null
    // outside that range.
    const InstrumentTemplate* GetRow(int nRow) const;
    InstrumentTemplate* GetRow(int nRow);
    CString GetName(int nRow) const;
    CString GetShortName(int nRow) const;

private:
    // A table of the default members, before the built-in text.
    struct Unparsed
    {
    };
    explicit InstrumentTemplateTable(Unparsed) {}

    static void ParseRow(std::string_view line, InstrumentTemplate& row);

    std::int16_t m_nCount = 0;
    std::int16_t m_nInstrumentKind = 0;
    std::int16_t m_nDrumKind = 7;
    InstrumentTemplate m_rows[kInstrumentTemplateRows];
};

// The built-in template text: German when the interface language is German,
// else English.
CString BuiltInTemplateText();
CString BuiltInTemplateTextFor(bool bGerman);

// Names of the built-in rows of the interface language, in table order.
std::vector<CString> BuiltInTemplateNames();

} // namespace bv
