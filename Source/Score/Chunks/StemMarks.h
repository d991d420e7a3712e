// The marks written at a chord as edits and as performance: the articulation
// kinds of the palette, the undoable changes of the marks and of the stem
// length, the MIDI performance groups a stem's marks make (behind a factory
// the MIDI performance groups register) and what the percentages do to a
// played note.
#pragma once

#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/StemChunk.h"

#include <functional>

namespace bv {

class CMidiNoteGroup;

constexpr int kUndoChangeArticulation = 44041;

// Kinds of CStemChunk::SetArticulation (1-15) and their palette tools.
enum ArticulationKind : int {
    kArticulationStaccato = 1,
    kArticulationTenuto = 2,
    kArticulationAccent = 3,
    kArticulationSoftAccent = 4,
    kArticulationTremolo1 = 5,
    kArticulationTremolo4 = 8,
    kArticulationDownBow = 9,
    kArticulationUpBow = 10,
    kArticulationSforzando = 11,
    kArticulationSforzato = 12,
    kArticulationTurn = 13,
    kArticulationMordent = 14,
    kArticulationInvertedMordent = 15,
};

constexpr int kToolStaccato = 16434;
constexpr int kToolTenuto = 16435;
constexpr int kToolAccent = 16437;
constexpr int kToolSoftAccent = 16438;
constexpr int kToolMordent = 16441;
constexpr int kToolInvertedMordent = 16442;
constexpr int kToolTremoloFirst = 16443;
constexpr int kToolTremoloLast = 16446;
constexpr int kToolSforzato = 16516;
constexpr int kToolSforzando = 16517;
constexpr int kToolTurn = 16548;
constexpr int kToolDownBow = 16549;
constexpr int kToolUpBow = 16550;

// The marks after an articulation of the kind is set (above: s = -1, else
// 1); a kind outside 1-15 leaves them as they are.
StemMarks ApplyArticulationKind(const StemMarks& marks, int nKind, bool bAbove);

// --- performance ------------------------------------------------------------------------------

// The MIDI performance groups of a stem's marks.
enum class ArticulationGroupClass : int {
    kAccent,          // CMidiAccent
    kStaccatoTenuto,  // CMidiStaccatoTenuto
    kMordent,         // CMidiMordent
    kTremolo,         // CMidiTremolo
    kTurn,            // CMidiTurn
};

// Accent kinds of the accent group.
constexpr int kAccentSforzato = 4;
constexpr int kAccentSforzando = 5;
constexpr int kAccentSoft = 6;
constexpr int kAccentPlain = 7;

struct ArticulationGroupRequest
{
    ArticulationGroupClass groupClass = ArticulationGroupClass::kAccent;
    // Accent: the accent kind (4-7); staccato/tenuto: 0 staccato, 1 tenuto;
    // mordent: 0 mordent, 1 inverted; tremolo: the strokes; turn: 0.
    int variant = 0;

    bool operator==(const ArticulationGroupRequest& other) const
    {
        return groupClass == other.groupClass && variant == other.variant;
    }
};

// One request per mark present, in the order accent, soft accent,
// sforzando, staccato, tenuto, mordent, inverted mordent, tremolo, turn.
std::vector<ArticulationGroupRequest> ArticulationGroupsFor(const StemMarks& marks);

// Makes the group of a request for a stem. The MIDI performance groups
// register it; without it a stem's marks make no groups.
using MidiArticulationFactory = std::function<CMidiNoteGroup*(CStemChunk* pStem, const ArticulationGroupRequest& request)>;
// Answers the factory it replaces; an empty factory removes it.
MidiArticulationFactory SetMidiArticulationFactory(MidiArticulationFactory factory);

// What the groups do with the stem's percentages when they render. A
// percentage byte with its top bit set leaves the value alone (for the
// sforzando accents the 30 percent always apply).
// Staccato: length x byte 10 / 100; tenuto: length + length x byte 11 /
// 100; both at least 1 tick.
int ArticulatedLength(int nLength, const StemMarks& marks, bool bTenuto);
// Accent kinds 6 and 7: velocity + velocity x byte 12 / 100; kinds 4 and 5:
// + 30 percent.
int AccentedVelocity(int nVelocity, const StemMarks& marks, int nAccentKind);

// --- undo atoms -------------------------------------------------------------------------------

// Replaces the whole 15-byte record of a stem.
class COpStemArticulationChg : public CVoiceChunkOperation
{
public:
    COpStemArticulationChg(CStemChunk* pStem, const StemMarks& marks);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpStemArticulationChg() = default;
    StemMarks m_new;
    StemMarks m_old;
};

// The stem length (merged with a later change of the same stem).
class COpStemHeight : public CVoiceChunkOperation
{
public:
    COpStemHeight(CStemChunk* pStem, std::int32_t nLength);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpStemHeight() : CVoiceChunkOperation(OPMERGE_STEM_HEIGHT) {}
    std::int32_t m_nNew = 0;
    std::int32_t m_nOld = 0;
};

} // namespace bv
