// Clefs: the pitch tables of the clef kinds, widths, hit rectangles,
// drawing, palette answers, moves and paste.
#include "Score/Chunks/FrameChunks.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv {

namespace clefchunk {

// Indexed by kind - 1.
constexpr int kMiddleC[12] = {-2, 10, 2, 4, 6, -9, 5, 3, 17, 0, 0, 0};
// Half-spaces above the bottom line at which Draw anchors each kind's symbol; kStaffPositionBias
// is added there.
constexpr int kAnchor[12] = {2, 6, 2, 4, 6, 2, 2, 6, 6, 4, 6, 0};
constexpr int kSymbol[12] = {1, 2, 4, 4, 4, 6, 7, 8, 9, 10, 11, 4};
// Kinds 1 and 11 share 16447, so a tool id does not always lead back to a single kind.
constexpr int kTool[12] = {16447, 16448, 16449, 16450, 16451, 16452, 16453, 16454, 16455, 16553, 16447, 16578};

// Indexed by row, then family, then place in the signature. Each family has seven entries, and the
// rows of kinds 10 and 11 are all zero.
constexpr int kLines[12][2][7] = {
    {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},    {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
    {{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}},    {{7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}},
    {{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}},    {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
    {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},    {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
    {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},   {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},    {{3, 0, 4, 1, 5, 2, 6}, {6, 2, 5, 1, 4, 0, 3}},
};

// MIDI keys from string 0 up; through MidiKeyLetter they read E, A, D, G, B, E.
constexpr int kSixStrings[6] = {52, 57, 62, 67, 71, 76};

// Table row of a kind; kinds outside 1-12 use kind 1's.
int Row(int nKind)
{
    return nKind >= 1 && nKind <= 12 ? nKind - 1 : 0;
}

// 16553, the kTool entry of kind 10, lies outside the range and is not accepted.
bool IsClefTool(int nTool)
{
    return (nTool >= 16447 && nTool <= 16455) || nTool == 16578;
}

// Saturates instead of wrapping, so callers can multiply and add in 64 bits and narrow only once
// at the end.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Hit-rectangle value of a staff position (half-spaces above the bottom line).
constexpr int FineOf(int nHalfSpaces)
{
    return (kStaffPositionBias + nHalfSpaces) * 256;
}

} // namespace clefchunk

int ClefMiddleC(int nKind)
{
    return clefchunk::kMiddleC[clefchunk::Row(nKind)];
}

// The pointer leads into a static table: seven entries may be read and nothing is to be freed. Any
// family other than 0 selects the second row.
const int* KeySignatureLines(int nKind, int nFamily)
{
    return clefchunk::kLines[clefchunk::Row(nKind)][nFamily == 0 ? 0 : 1];
}

// Any line count other than six lowers the string by an octave: string 0 gives 52 on six lines and
// 40 on four. A string outside 0-5 gives 0.
int DefaultTabStringPitch(int nLineCount, int nString)
{
    if (nString < 0 || nString >= 6)
        return 0;
    return clefchunk::kSixStrings[nString] - (nLineCount == 6 ? 0 : 12);
}

CString MidiKeyLetter(int nKey)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The second modulo brings negative keys into 0-11: -1 becomes 11, "B".
    const int n = ((nKey % 12) + 12) % 12;
    return CString(names[n]);
}

std::int32_t CClefChunk::GetWidth(std::int32_t nSpacing) const
{
    return GetWidth(nSpacing, false);
}

// Three and a half sizes wide, or half of that when small, rounded toward zero: size 10 gives 35
// and 17.
std::int32_t CClefChunk::GetWidth(std::int32_t nSize, bool bSmall) const
{
    return clefchunk::ClampToInt(std::int64_t(nSize) * 7 / (bSmall ? 4 : 2));
}

// The clef's middle C position always gives step 35, whatever the kind. For kind 1 that is two
// half-spaces below the bottom line.
int CClefChunk::PositionToStep(int nPosition) const
{
    return nPosition - (kStaffPositionBias + ClefMiddleC(m_nKind)) + 35;
}

// Inverse of PositionToStep, with the step split into degree and octave: degree 0 in octave 5 is
// 35 and lands on middle C. The degree wraps without carrying into the octave, so degree 7 equals
// degree 0 of the same octave.
int CClefChunk::StepToPosition(int nStep, int nOctave) const
{
    return kStaffPositionBias + ClefMiddleC(m_nKind) + ((nStep % 7) + 7) % 7 + 7 * nOctave - 35;
}

void CClefChunk::ChangeTabStringPitch(EditTransaction* pTransaction, int nString, int nPitch)
{
    // Without a recording transaction, or outside a measure, the pitch is stored at once and
    // leaves nothing to undo.
    if (pTransaction && pTransaction->IsRecording() && m_pMeasure)
        pTransaction->Perform(new COpClefTabStringPitch(this, nString, nPitch));
    else
        StoreTabStringPitch(nString, nPitch);
}

bool CClefChunk::UpdateChanged()
{
    const bool bSelected = CMeasureChunk::UpdateChanged();
    // Set whatever the base class answered; that answer is only passed on.
    m_bChanged = 1;
    return bSelected;
}

// Bit 1 of the flags marks the clef at the line start, which takes x as given and the full width.
// Otherwise the position is scaled to the usable width, so half of kMeasureFullPosition lands
// halfway across, and the small width applies. With bit 2, a clef at position 0 gets no rectangle.
void CClefChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags)
{
    const bool bLineStart = (nFlags & 1) != 0;
    std::int64_t nX = x;
    if (!bLineStart) {
        if ((nFlags & 2) && m_nPosition == 0)
            return;
        if (m_pMeasure)
            nX += m_pMeasure->GetSystemLeftPadding()
                  + std::int64_t(m_pMeasure->GetSystemUsableWidth()) * m_nPosition / kMeasureFullPosition;
    }
    const int nLeft = clefchunk::ClampToInt(nX);
    const int nRight = clefchunk::ClampToInt(nX + GetWidth(nSpacing, !bLineStart));
    const int nIndex = pool.Allocate();
    // The height reaches one half-space beyond both outer lines of a five-line staff, whose top
    // line is at 8.
    pool[nIndex].Set(this, nLeft, clefchunk::FineOf(-1), nRight, clefchunk::FineOf(9), nLeft);
    // BuildDisplayItems and Draw read the flags back from here, so the drawn size agrees with the
    // width chosen above.
    pool[nIndex].extra = static_cast<std::uint32_t>(nFlags);
    list.push_back(nIndex);
}

void CClefChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    // A line-start clef gets no display item.
    if (rect.extra & 1)
        return;
    const int nIndex = pool.Allocate();
    pool[nIndex].Assign(rect.value, clefchunk::FineOf(4), 2, this, 1);
    list.push_back(nIndex);
}

void CClefChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    context.PushObjectColors(nState, -1, 0);
    const bool bFull = (rect.extra & 1) != 0;
    // A tablature clef without stored pitches falls through to the ordinary symbol.
    if (m_nKind == kClefTablature && !m_stringPitches.empty()) {
        const int nLines = m_pMeasure ? m_pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) : 5;
        const int nBottom = m_pMeasure ? m_pMeasure->GetParam(MEASUREPARAM_FIRST_LINE) : kStaffPositionBias;
        // String 0 sits on the first line and each further string two half-spaces, one line gap,
        // higher.
        for (int i = 0; i < nLines && i < 255; ++i)
            context.DrawTabTuning(rect.value, nBottom + 2 * i, MidiKeyLetter(GetTabStringPitch(i)));
    } else {
        const int nRow = clefchunk::Row(m_nKind);
        context.DrawClef(clefchunk::kSymbol[nRow], rect.value, kStaffPositionBias + clefchunk::kAnchor[nRow], !bFull);
    }
    context.PopColors(1);
}

bool CClefChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    // Tested before bForce, so even a forced call cannot apply a tool to these two kinds.
    if (m_nKind == kClefPercussion || m_nKind == kClefTablature)
        return false;
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    if ((nEditFlags & kToolModeInsert) && clefchunk::IsClefTool(nToolId))
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || clefchunk::IsClefTool(nToolId)))
        return true;
    // In select mode any tool id is accepted.
    return (nEditFlags & kToolModeSelect) != 0;
}

int CClefChunk::GetKindTool(const ChunkHitRect*)
{
    return clefchunk::kTool[clefchunk::Row(m_nKind)];
}

bool CClefChunk::SetPosition(EditTransaction* pTransaction, std::int32_t nPosition)
{
    // A clef that has left position 0 cannot return to it: a move from 500 to -20 becomes 1. A
    // clef still at 0 is not restricted here.
    if (m_nPosition != 0 && nPosition <= 0)
        nPosition = 1;
    return CMeasureChunk::SetPosition(pTransaction, nPosition);
}

// Keeps a margin of one and a quarter element margins to the next "vert" and "clef" on the side of
// the move. With an element margin of 100 and a neighbour at 1000, a move right to 900 is refused
// and pNearest becomes 875. pNearest stays untouched when the move is allowed. The search relies
// on the measure's chunks being ordered by position.
bool CClefChunk::CanMoveTo(std::int32_t nPosition, std::int32_t* pNearest) const
{
    if (!m_pMeasure || nPosition == m_nPosition)
        return true;
    const std::int64_t u = GetElementMargin(m_pMeasure);
    const std::int64_t m = u + u / 4;
    const std::vector<CMeasureChunk*>& chunks = m_pMeasure->GetChunks();
    const auto self = std::find(chunks.begin(), chunks.end(), this);
    if (self == chunks.end())
        return true;
    const bool bRight = nPosition > m_nPosition;
    // The nearest neighbour of the tag on the side of the move.
    auto neighbour = [&](std::uint32_t tag) -> const CMeasureChunk* {
        if (bRight) {
            for (auto it = self + 1; it != chunks.end(); ++it)
                if ((*it)->GetTag() == tag)
                    return *it;
        } else {
            // The reverse iterator made from self starts at the element before it, so the clef
            // never finds itself.
            for (auto it = std::make_reverse_iterator(self); it != chunks.rend(); ++it)
                if ((*it)->GetTag() == tag)
                    return *it;
        }
        return nullptr;
    };
    for (std::uint32_t tag : {EnfTag("vert"), EnfTag("clef")}) {
        const CMeasureChunk* pOther = neighbour(tag);
        if (!pOther)
            continue;
        const std::int64_t nLimit = bRight ? std::int64_t(pOther->GetPosition()) - m
                                           : std::int64_t(pOther->GetPosition()) + m;
        const bool bBlocked = bRight ? nLimit < nPosition : nLimit > nPosition;
        if (bBlocked) {
            if (pNearest)
                *pNearest = clefchunk::ClampToInt(nLimit);
            return false;
        }
    }
    return true;
}

void CClefChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           const PasteOptions* pOptions, std::int32_t nOffset)
{
    if (!pTarget || (pOptions && !pOptions->Has(PasteOptions::INSERT_NEW_BARS)))
        return;
    std::int64_t nPosition = std::int64_t(nOffset) + m_nPosition;
    CMeasure* pMeasure = pTarget;
    // Carries the position into later bars. A position of exactly kMeasureFullPosition stays in
    // its bar, and running out of measures pastes nothing.
    while (nPosition > kMeasureFullPosition) {
        pMeasure = pMeasure->GetNextMeasure();
        if (!pMeasure)
            return;
        nPosition -= kMeasureFullPosition;
    }
    // The id comes from the transaction, else from the measure's counter, raised before use; with
    // neither it stays 0.
    std::uint32_t nId = 0;
    if (pTransaction)
        nId = pTransaction->NewObjectId();
    else if (UINT* pCounter = pMeasure->GetIdCounter())
        nId = ++*pCounter;
    CClefChunk* pCopy = InsertClef(pTransaction, pMeasure, clefchunk::ClampToInt(nPosition), nId);
    if (!pCopy)
        return;
    associations.Register(GetId(), pCopy);
    // Kind and string pitches follow as separate changes on the inserted copy, through the same
    // transaction.
    pCopy->ChangeClef(pTransaction, m_nKind);
    for (int i = 0; i < GetTabStringCount(); ++i)
        pCopy->ChangeTabStringPitch(pTransaction, i, m_stringPitches[static_cast<std::size_t>(i)]);
}

} // namespace bv
