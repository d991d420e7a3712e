// CDrumData: a drum-pattern style, a named rhythm of one or more measures of
// percussion notes kept in a ".bvd" file of its own, and the measure range a
// score's style list applies it to.
#pragma once

#include "AfxString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv {

// One percussion note of a pattern; times in thousandths of a beat.
struct DrumPatternEvent
{
    std::uint16_t measure = 0;
    std::uint8_t beat = 0;
    std::uint16_t position = 0;
    std::uint8_t key = 0;
    std::uint16_t duration = 0;
    std::uint8_t velocity = 0;

    // From a time and a duration in ticks after the measure start, with the
    // measure length in ticks and the beats per measure.
    void SetFromTicks(int nTime, int nDuration, int nMeasureLength, int nBeats);
    int GetStartTicks(int nMeasureLength, int nBeats) const;
    // At least one tick.
    int GetDurationTicks(int nMeasureLength, int nBeats) const;

    bool operator==(const DrumPatternEvent& other) const = default;
};

class CDrumData
{
public:
    static constexpr std::int32_t kOpenEnd = 0x7FFFFFFF;
    static constexpr std::uint16_t kFileVersion = 1;
    static constexpr int kHeaderSize = 15;
    static constexpr int kEventSize = 9;

    // Thrown inside Load for a file that is no style file; caught there.
    class LoadError
    {
    };

    CDrumData() = default;

    // The style's file name without folder and extension; empty for none.
    CString name;
    // 0-based score measures the style applies to.
    std::int32_t firstMeasure = 0;
    std::int32_t lastMeasure = kOpenEnd;

    const CString& GetName() const { return name; }
    void SetName(const CString& strName) { name = strName; }
    // The name is the file name up to its first '.'.
    void SetNameFromFileName(const CString& strFileName);

    // Reads the header and, when asked, the events of the named style from
    // the first folder that holds it. True also when no folder does.
    bool Load(bool bWithEvents);
    // Writes the style into the user folder; a failed save keeps the file
    // that was there.
    bool Save() const;
    void Clear();

    // A file of that name in the user folder or the program's style folder.
    bool StyleFileExists() const;
    // The path in the user folder, else in the program's style folder.
    CString BuildStylePath(bool bCreateFolder, bool bUserFolder) const;

    void AddPatternEvent(const DrumPatternEvent& event);
    void RaiseMeasureCount(int nMeasures);
    bool HasEvents() const { return !m_events.empty(); }
    const std::vector<DrumPatternEvent>& GetEvents() const { return m_events; }

    // The pattern measure of a score measure; NextPatternEvent walks its
    // events (every event for -1).
    void SelectPatternMeasure(int nScoreMeasure);
    const DrumPatternEvent* NextPatternEvent();

    // "  1 - 4  \tName", or "  1 - ...\tName" for the open end.
    CString FormatLabel() const;

    std::uint8_t GetCategory() const { return m_nCategory; }
    void SetCategory(int nCategory) { m_nCategory = static_cast<std::uint8_t>(nCategory); }
    int GetBeats() const { return m_nBeats; }
    void SetBeats(int nBeats);
    int GetMeasures() const { return m_nMeasures; }

    // Names are file names: no folder separators, "." or "..", control
    // characters or empty names.
    static bool IsValidStyleName(const CString& strName);

    // Name, range, header and events.
    bool operator==(const CDrumData& other) const;

private:
    void ReadFile(class QIODevice& file, bool bWithEvents);

    // Matches no event.
    static constexpr std::int32_t kNoPatternMeasure = -2;

    std::size_t m_nCursor = 0;
    std::int32_t m_nPatternMeasure = -1;
    std::vector<DrumPatternEvent> m_events;
    std::uint8_t m_nCategory = 0;
    std::uint16_t m_nMeasures = 1;
    std::uint16_t m_nBeats = 1;
};

// The folders in search order: 0 the built-in styles, 1 the user's "Style"
// folder, 2 the program's "Style" folder.
CString GetDrumStyleFolder(int nKind);
// "Rock" ... "Waltz"; "Unknown" above 23.
CString GetDrumStyleCategoryName(int nIndex);
inline constexpr int kDrumStyleCategoryCount = 24;

} // namespace bv
