// Mark edits of a chord stem, their performance groups and the atoms that
// record the marks and the stem length.
#include "Score/Chunks/StemMarks.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"

#include <algorithm>

namespace bv {

namespace stemmarks {

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

MidiArticulationFactory& Factory()
{
    static MidiArticulationFactory factory;
    return factory;
}

// Top bit of a percentage byte. A byte with it set means "leave the value alone", so usable
// percentages run from 0 to 127.
constexpr int kPercentOff = 0x80;

std::int8_t& Byte(StemMarks& marks, int nIndex)
{
    return marks.bytes[static_cast<std::size_t>(nIndex)];
}

// Read as unsigned, so a stored -1 comes out as 255 and has kPercentOff set.
int Percent(const StemMarks& marks, int nIndex)
{
    return static_cast<std::uint8_t>(marks.bytes[static_cast<std::size_t>(nIndex)]);
}

// The product is formed in 64 bits so that a large value cannot overflow before the division. The
// result is cut toward zero: 64 at 30 percent is 1920 / 100 = 19.
int Scaled(int nValue, int nPercent)
{
    return static_cast<int>(static_cast<std::int64_t>(nValue) * nPercent / 100);
}

} // namespace stemmarks

// Works on a copy and touches only the bytes of the given kind, so the other marks survive. For
// example, a mordent set above on a chord that has a turn clears bytes 3, 6, 13 and 14 and sets
// byte 5 to -1.
StemMarks ApplyArticulationKind(const StemMarks& marks, int nKind, bool bAbove)
{
    StemMarks result = marks;
    const std::int8_t s = bAbove ? -1 : 1;
    // Turn, mordent and inverted mordent (bytes 3, 5 and 6) exclude one another. Bytes 13 and 14
    // are reset even when the same ornament is set again.
    auto clearOrnaments = [&result](int nKeep) {
        for (int i : {3, 5, 6}) {
            if (i != nKeep)
                stemmarks::Byte(result, i) = 0;
        }
        stemmarks::Byte(result, 13) = 0;
        stemmarks::Byte(result, 14) = 0;
    };
    switch (nKind) {
    case kArticulationStaccato:
        stemmarks::Byte(result, 0) = s;
        break;
    case kArticulationTenuto:
        stemmarks::Byte(result, 4) = s;
        break;
    case kArticulationAccent:
        stemmarks::Byte(result, 1) = s;
        break;
    case kArticulationSoftAccent:
        stemmarks::Byte(result, 2) = s;
        break;
    case kArticulationDownBow:
        // Both bows share byte 8, so one replaces the other. The value tells them apart and bAbove
        // plays no part.
        stemmarks::Byte(result, 8) = static_cast<std::int8_t>(-1);
        break;
    case kArticulationUpBow:
        stemmarks::Byte(result, 8) = static_cast<std::int8_t>(-2);
        break;
    case kArticulationSforzando:
        // Sforzando and sforzato share byte 9 in the same way, again without a side.
        stemmarks::Byte(result, 9) = 2;
        break;
    case kArticulationSforzato:
        stemmarks::Byte(result, 9) = 1;
        break;
    case kArticulationTurn:
        clearOrnaments(3);
        stemmarks::Byte(result, 3) = s;
        break;
    case kArticulationMordent:
        clearOrnaments(5);
        stemmarks::Byte(result, 5) = s;
        break;
    case kArticulationInvertedMordent:
        clearOrnaments(6);
        stemmarks::Byte(result, 6) = s;
        break;
    default:
        // The kinds between the first and last tremolo are consecutive, so the stroke count
        // follows from the distance: kind 6 gives 6 - 5 + 1 = 2 strokes.
        if (nKind >= kArticulationTremolo1 && nKind <= kArticulationTremolo4)
            stemmarks::Byte(result, 7) = static_cast<std::int8_t>(nKind - kArticulationTremolo1 + 1);
        break;
    }
    return result;
}

// Only presence counts here: a mark above (-1) and one below (1) ask for the same group. The
// bowing in byte 8 makes no request.
std::vector<ArticulationGroupRequest> ArticulationGroupsFor(const StemMarks& marks)
{
    std::vector<ArticulationGroupRequest> requests;
    const auto& b = marks.bytes;
    if (b[1] != 0)
        requests.push_back({ArticulationGroupClass::kAccent, kAccentPlain});
    if (b[2] != 0)
        requests.push_back({ArticulationGroupClass::kAccent, kAccentSoft});
    // 1 is sforzato and 2 or more sforzando; a negative byte matches neither branch and makes no
    // group.
    if (b[9] == 1)
        requests.push_back({ArticulationGroupClass::kAccent, kAccentSforzato});
    else if (b[9] >= 2)
        requests.push_back({ArticulationGroupClass::kAccent, kAccentSforzando});
    if (b[0] != 0)
        requests.push_back({ArticulationGroupClass::kStaccatoTenuto, 0});
    if (b[4] != 0)
        requests.push_back({ArticulationGroupClass::kStaccatoTenuto, 1});
    if (b[5] != 0)
        requests.push_back({ArticulationGroupClass::kMordent, 0});
    if (b[6] != 0)
        requests.push_back({ArticulationGroupClass::kMordent, 1});
    if (b[7] != 0)
        requests.push_back({ArticulationGroupClass::kTremolo, b[7]});
    if (b[3] != 0)
        requests.push_back({ArticulationGroupClass::kTurn, 0});
    return requests;
}

// Swapping the factory does not touch groups that stems already have; a stem uses the new one at
// its next RebuildArticulationGroups. A caller can pass the returned factory back in to restore
// it.
MidiArticulationFactory SetMidiArticulationFactory(MidiArticulationFactory factory)
{
    MidiArticulationFactory previous = std::move(stemmarks::Factory());
    stemmarks::Factory() = std::move(factory);
    return previous;
}

// The staccato percentage is the share of the length that remains, the tenuto percentage an
// addition to it. With 50 percent, a length of 480 becomes 240 as staccato and 720 as tenuto.
int ArticulatedLength(int nLength, const StemMarks& marks, bool bTenuto)
{
    const int nPercent = stemmarks::Percent(marks, bTenuto ? 11 : 10);
    if (nPercent & stemmarks::kPercentOff)
        return nLength;
    const int nResult = bTenuto ? nLength + stemmarks::Scaled(nLength, nPercent) : stemmarks::Scaled(nLength, nPercent);
    // A staccato of 0 percent, or a very short note, would come out as 0 ticks, so 1 is the floor.
    return std::max(1, nResult);
}

// The sforzando kinds return before byte 12 is read. A velocity of 80 becomes 80 + 24 = 104 with
// them. No upper limit is applied to the result.
int AccentedVelocity(int nVelocity, const StemMarks& marks, int nAccentKind)
{
    if (nAccentKind == kAccentSforzato || nAccentKind == kAccentSforzando)
        return nVelocity + stemmarks::Scaled(nVelocity, 30);
    const int nPercent = stemmarks::Percent(marks, 12);
    if (nPercent & stemmarks::kPercentOff)
        return nVelocity;
    return nVelocity + stemmarks::Scaled(nVelocity, nPercent);
}

// --- CStemChunk: marks ----------------------------------------------------------------------------

void CStemChunk::ClearMarksAbove(StemMarks& marks)
{
    // A negative byte is a mark above the chord. Byte 7, the tremolo, has no side and is kept.
    for (int i = 0; i <= 6; ++i) {
        if (stemmarks::Byte(marks, i) < 0)
            stemmarks::Byte(marks, i) = 0;
    }
    // Bytes 8 and 9 carry no side in their values, so they are cleared whatever they hold: bowing
    // and sforzando go with the marks above.
    stemmarks::Byte(marks, 8) = 0;
    stemmarks::Byte(marks, 9) = 0;
}

// Counterpart of ClearMarksAbove for positive bytes. It leaves bytes 8 and 9 alone because they
// count as above.
void CStemChunk::ClearMarksBelow(StemMarks& marks)
{
    for (int i = 0; i <= 6; ++i) {
        if (stemmarks::Byte(marks, i) > 0)
            stemmarks::Byte(marks, i) = 0;
    }
}

// The new record is worked out from the current marks and passed on whole, so one undo step
// replaces all 15 bytes.
void CStemChunk::SetArticulation(EditTransaction* pTransaction, int nKind, bool bAbove)
{
    ScopedEditGroup group(pTransaction, kUndoChangeArticulation);
    ChangeArticulations(pTransaction, ApplyArticulationKind(m_marks, nKind, bAbove));
}

// Both branches lead to SetArticulations: directly, or through Execute of the atom. The atom
// copies the old marks when it is built, so it must be made before the stem changes.
void CStemChunk::ChangeArticulations(EditTransaction* pTransaction, const StemMarks& marks)
{
    if (stemmarks::IsRecording(pTransaction))
        pTransaction->Perform(new COpStemArticulationChg(this, marks));
    else
        SetArticulations(marks);
}

// Changes the stem without recording anything. The marks are stored first because the rebuild
// reads m_marks.
void CStemChunk::SetArticulations(const StemMarks& marks)
{
    m_marks = marks;
    RebuildArticulationGroups();
}

void CStemChunk::RebuildArticulationGroups()
{
    // The old groups go first, even if no MIDI measure is found, so that no group outlives its
    // mark and none is doubled.
    RemoveAllArticulationGroups();
    CMeasure* pMeasure = GetMeasure();
    CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
    if (!pMidiMeasure)
        return;
    // An empty factory tests false; the stem then has no groups, but the update below still runs
    // so that the removal takes effect.
    if (const MidiArticulationFactory& factory = stemmarks::Factory()) {
        for (const ArticulationGroupRequest& request : ArticulationGroupsFor(m_marks))
            AddArticulationGroup(factory(this, request));
    }
    QueueMidiUpdate();
    // The new groups play at once.
    pMidiMeasure->FlushPendingUpdates(true);
}

void CStemChunk::ToggleHalfBeamSide(EditTransaction* pTransaction)
{
    // Any side other than 0 goes back to 0, so repeated calls alternate between 0 and 1.
    ChangeParameter(pTransaction, kParamHalfBeamSide, m_nHalfBeamSide ? 0 : 1);
}

// --- COpStemArticulationChg -------------------------------------------------------------------

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* pStem, const StemMarks& marks)
    : m_new(marks), m_old(pStem ? pStem->GetMarks() : StemMarks{})
{
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
}

// Swaps the two records and copies the path. The stem itself is not read, so the inverse does not
// depend on whether this operation has run yet.
COperation* COpStemArticulationChg::CreateInverse()
{
    auto* pInverse = new COpStemArticulationChg();
    CopyPathTo(pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

bool COpStemArticulationChg::Execute()
{
    // The cast gives null when the path leads to no chunk or to one of another class; the
    // operation then fails without changing anything.
    auto* pStem = dynamic_cast<CStemChunk*>(ResolvedChunk());
    if (!pStem)
        return false;
    pStem->SetArticulations(m_new);
    return true;
}

// --- COpStemHeight ----------------------------------------------------------------------------

COpStemHeight::COpStemHeight(CStemChunk* pStem, std::int32_t nLength)
    : CVoiceChunkOperation(OPMERGE_STEM_HEIGHT), m_nNew(nLength), m_nOld(pStem ? pStem->GetStemLength() : 0)
{
    SetTarget(pStem ? pStem->GetVerticalEvent() : nullptr, pStem);
}

COperation* COpStemHeight::CreateInverse()
{
    auto* pInverse = new COpStemHeight();
    CopyPathTo(pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpStemHeight::Execute()
{
    auto* pStem = dynamic_cast<CStemChunk*>(ResolvedChunk());
    if (!pStem)
        return false;
    pStem->ApplyHeight(m_nNew);
    return true;
}

// A later change joins only if it starts where this one ends on the same stem. 10 to 20 takes in
// 20 to 30, but not 25 to 30.
bool COpStemHeight::CanMerge(COperation* pLater)
{
    auto* pHeight = dynamic_cast<COpStemHeight*>(pLater);
    return pHeight && SameTarget(pHeight) && pHeight->m_nOld == m_nNew;
}

// The old length is kept, so 10 to 20 and 20 to 30 become 10 to 30 and one undo returns to 10. On
// success the later operation is deleted here and the caller must not use it again; on failure it
// is left untouched.
bool COpStemHeight::Merge(COperation* pLater)
{
    auto* pHeight = dynamic_cast<COpStemHeight*>(pLater);
    if (!pHeight)
        return false;
    m_nNew = pHeight->m_nNew;
    delete pHeight;
    return true;
}

} // namespace bv
