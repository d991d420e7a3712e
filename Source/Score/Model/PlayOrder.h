// The play order of a part: its bars unfolded through repeat barlines,
// alternative endings and jump marks into the order they are performed in.
#pragma once

#include "MIDI/MidiIterators.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bv {

class CBarlineChunk;
class CPart;
class CSystem;
class CSystemManager;

// Jump mark kinds as the play order reads them.
enum JumpKind : int {
    JUMP_DC_AL_CODA = 1,
    JUMP_DS_AL_CODA = 2,
    JUMP_DC_AL_FINE = 3,
    JUMP_DC_AL_SEGNO = 4,
    JUMP_FINE = 5,
    JUMP_SEGNO = 6,
    JUMP_DS_AL_FINE = 7,
    JUMP_CODA = 8,
    JUMP_TO_CODA = 9,
    JUMP_DC = 11,
    JUMP_DS = 12,
};

// Which passes of a repeated section play a bar.
struct RepeatMask
{
    static constexpr std::uint32_t kAll = 0xFFFFFFFFu;
    // Passes are bounded by the bits of a mask.
    static constexpr int kMaxPasses = 32;

    // Bit n: the bar plays in pass n.
    std::uint32_t nMask = kAll;
    // The endings (as pass bits) in which a repeat begins inside the ending
    // and this bar belongs to it.
    std::uint32_t nNestedMask = 0;
    std::int32_t nNestedCount = 0;

    // Rebuilds the mask for nPasses outer passes of which those in nUnion
    // hold a nested repeat: each such pass becomes max(nested count, 2)
    // passes, the first playing what the outer pass played and the others
    // only the bars of the nested repeat. Bits beyond 32 are dropped.
    void ExpandNested(std::uint32_t nUnion, int nPasses);
};

// Bit index + 1 of the highest set bit; 0 for no bit.
int HighestPassCount(std::uint32_t nMask);

class PlayOrderBuilder
{
public:
    explicit PlayOrderBuilder(CPart* pPart);

    void Build(SystemPlayOrder& order);

    // The first bar whose begin barline carries the mark; N when none does
    // but the last bar's end barline does; else -1.
    int FindMarkTarget(int nKind) const;

private:
    // Ends every caller.
    static constexpr int kEndAll = 2147483647;

    // The one-shot flags.
    enum Taken : int {
        TAKEN_DC_AL_CODA,
        TAKEN_DS_AL_CODA,
        TAKEN_DC_AL_FINE,
        TAKEN_DC_AL_SEGNO,
        TAKEN_DS_AL_FINE,
        TAKEN_DS,
        TAKEN_TO_CODA,
        TAKEN_DC,
        TAKEN_COUNT
    };

    void PreScan();
    void PlaySystems(int nFrom, int nLast);
    int PlayRepeatSection(int nStart, int nLast);
    void Append(int nBar);

    int DaCapoAlCoda();
    int DalSegnoAlCoda();
    void DaCapoAlFine();
    void DaCapoAlSegno();
    void DalSegnoAlFine();
    void DalSegno();
    void ToCoda();
    bool NoPendingAlCoda() const;
    // Marks the flag; false when it was already set.
    bool Take(Taken nFlag);

    CSystem* Bar(int nIndex) const;
    CBarlineChunk* BeginBarline(int nIndex) const;
    CBarlineChunk* EndBarline(int nIndex) const;
    bool EndCarries(int nIndex, int nKind) const;
    // The first bar whose end barline carries the mark, or -1.
    int FindEndMark(int nKind) const;

    CPart* m_pPart;
    CSystemManager* m_pManager;
    int m_nBars = 0;
    std::vector<int> m_visits;
    std::array<bool, TAKEN_COUNT> m_taken{};
    bool m_bStopAtCoda = false;
    bool m_bStopAtFine = false;
    bool m_bStopAtDaCapo = false;
    bool m_bJumpInsideRepeat = false;
    std::array<bool, 13> m_kindsPresent{};
    SystemPlayOrder* m_pOrder = nullptr;
};

} // namespace bv
