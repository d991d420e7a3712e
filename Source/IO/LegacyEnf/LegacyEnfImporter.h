// Reads a score file of a format version below 512 (an old ENF file) after
// its header and builds the objects a current file's records build: parts,
// staves, bars, barlines, measures and the notation elements, with the same
// linked-id lists, appended to the reader's object list. The score reader
// then links them as it links a current file's objects.
#pragma once

#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "IO/LegacyEnf/LegacyRecord.h"
#include "IO/LegacyEnf/LegacyTextPool.h"
#include "Score/Model/EnfObjectFactory.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace bv {

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CLongChunkData;
class CLongChunkEnd;
class CLongPedalChunkData;
class CTieChunkData;
class CMeasure;
class CPart;
class CScore;
class CScoreObject;
class CStaff;
class CStemChunk;
class CNoteChunk;
class CSystem;
class CVerticalEventChunk;
class EnfObjectList;
class EnfStreamReader;

class LegacyEnfImporter
{
public:
    static constexpr int kMaxStaffSizes = 16;
    static constexpr std::int32_t kDefaultLineSpacing = 609;
    // Measures (staves x bars) of the whole file beyond which it is taken
    // as damaged rather than allocated.
    static constexpr std::int64_t kMaxMeasures = 500000;

    LegacyEnfImporter(EnfStreamReader& reader, CScore& score, EnfObjectList& objects,
                      std::vector<std::uint32_t>& partIds);
    ~LegacyEnfImporter();
    LegacyEnfImporter(const LegacyEnfImporter&) = delete;
    LegacyEnfImporter& operator=(const LegacyEnfImporter&) = delete;

    // Reads the remainder of the file. False when the data ended early or
    // was impossible: the objects made so far stay in the list for the
    // caller to delete.
    bool Run();

    void ReadTextStyles();
    void ReadStaffSizeTable();
    void ReadPart();
    void ReadLine(int nResolution);
    void ReadRecordBatch(int nResolution);

    struct Row
    {
        int staffIndex = 0;
        int sizeIndex = 0;
        std::int32_t y = 0;
    };
    void BuildBars(int nResolution);
    void ConvertRow(const Row& row, std::int32_t nSpacing, int nResolution);
    // The two end anchors of a long element at xs and xe of the row, each
    // in the row's measure of the bar of its x; the data records both.
    void CreateLongAnchors(const Row& row, CLongChunkData* pData, std::int32_t xs, std::int32_t xe,
                           const char* startTag, const char* endTag);

    // The line spacing of a staff-size index at the resolution.
    std::int32_t LineSpacing(int nSizeIndex, int nResolution) const;
    const std::vector<LegacyRecord>& GetRecords() const { return m_records; }
    const LegacyTextPool& GetTextPool() const { return m_textPool; }
    const std::vector<std::array<std::int16_t, 2>>& GetStaffSizes() const { return m_staffSizes; }

private:
    struct MeasureSlot
    {
        CMeasure* measure = nullptr;
        std::int32_t leading = 0; // room for leading clef, key and time signature
    };
    struct BarSlot
    {
        CSystem* bar = nullptr;
        std::int32_t start = 0;
        std::int32_t width = 0;
        bool hasTimeSignature = false;
        CBarlineChunk* begin = nullptr;
        CBarlineChunk* end = nullptr;
    };

    std::uint32_t NextId();
    template <class T, class... Args> T* Make(Args&&... args)
    {
        T* pObject = new T(NextId(), std::forward<Args>(args)...);
        m_objects.Add(pObject);
        return pObject;
    }
    void SkipObsoleteTable();
    void ClearConversionState();
    void Fail();
    bool Failed() const;

    // --- geometry of the line ---
    int BarOf(std::int32_t x) const;
    std::int32_t BarStart(int nBar) const;
    MeasureSlot* MeasureFor(const Row& row, int nBar);
    std::int32_t PositionIn(std::int32_t x, int nBar, const MeasureSlot& slot) const;
    static std::int32_t Vertical(std::int32_t y, std::int32_t nSpacing);
    static std::int32_t ArpeggioPitch(std::int32_t y, std::int32_t nSpacing);

    // --- conversion ---
    void ConvertRecord(const LegacyRecord& record, const Row& row, std::int32_t nSpacing);
    void PlaceInMeasure(CScoreObject* pChunk, MeasureSlot& slot);
    bool AttachMeasureChunk(class CMeasureChunk* pChunk, const Row& row, std::int32_t x, const LegacyRecord& record);
    void WidenLeading(const Row& row, std::int32_t x, std::int32_t xRight);
    void ConvertDuration(const LegacyRecord& record, std::int32_t nSpacing);
    // The long elements (beams, ties, slurs, tuplets, trills, tempo,
    // ottava, crescendo and hairpin lines, pedal lines); false for any
    // other tag.
    bool ConvertLongRecord(const LegacyRecord& record, const Row& row, std::int32_t nSpacing);
    // A long element's data on the row's staff (each records the other),
    // hidden with the record.
    template <class T, class... Args> T* MakeLongData(const Row& row, const LegacyRecord& record, Args&&... args);
    CLongChunkEnd* MakeAnchor(const Row& row, CLongChunkData* pData, std::int32_t x, const char* tag);
    CLongChunkEnd* MakeAnchorIn(CMeasure* pMeasure, CLongChunkData* pData, std::int32_t nPosition, const char* tag);
    void ConvertBeamMember(const LegacyRecord& record, std::int32_t nSpacing);
    void ConvertTuplet(const LegacyRecord& record, const Row& row, std::int32_t nSpacing);
    void MoveTupletEnd(const LegacyRecord& record);
    // A step of a pedal line at x, a member of the line.
    void MakePedalStep(const Row& row, CLongPedalChunkData* pData, std::int32_t x, const LegacyRecord& record);
    void ConvertLyrics(CVerticalEventChunk* pEvent, int nOffset);

    EnfStreamReader& m_reader;
    CScore& m_score;
    EnfObjectList& m_objects;
    std::vector<std::uint32_t>& m_partIds;
    int m_nVersion = 0;
    std::uint32_t m_nLocalCounter = 0;
    bool m_bFailed = false;

    LegacyTextPool m_textPool;
    std::vector<LegacyRecord> m_records;
    std::int32_t m_rowX1 = 0;
    std::int32_t m_rowY1 = 0;
    std::int32_t m_rowX2 = 0;
    std::int32_t m_rowY2 = 0;
    std::int32_t m_runningX = 0;
    std::vector<std::array<std::int16_t, 2>> m_staffSizes;

    CPart* m_pPart = nullptr;
    std::vector<CStaff*> m_staves;
    std::vector<BarSlot> m_lineBars;
    std::vector<std::vector<MeasureSlot>> m_lineMeasures; // by staff index, one per bar
    std::int64_t m_nMeasures = 0;

    CBarlineChunk* m_pBarline = nullptr;
    CVerticalEventChunk* m_pEvent = nullptr;
    CSystem* m_pEventBar = nullptr;
    CMeasure* m_pEventMeasure = nullptr;
    int m_nEventStaff = -1;
    CStemChunk* m_pStem = nullptr;
    bool m_bStemDown = false;
    std::int32_t m_nStemY1 = 0;
    std::int32_t m_nStemY2 = 0;
    CNoteChunk* m_pNote = nullptr;
    // The link-id maps; a later record with the same id replaces the entry.
    struct TupletEnd
    {
        CLongChunkEnd* anchor = nullptr;
        CMeasure* measure = nullptr;
        int staffIndex = -1;
    };
    std::map<int, CArpeggioChunk*> m_arpeggios;
    std::map<int, CBeamChunkData*> m_beams;
    std::map<int, CTieChunkData*> m_ties;
    std::map<int, TupletEnd> m_tupletEnds;
    struct PedalLine
    {
        CLongPedalChunkData* data = nullptr;
        int steps = 0;
        std::int32_t x1 = 0;
    };
    std::map<int, PedalLine> m_pedals;
    int m_nPartCount = 0;
};

} // namespace bv
