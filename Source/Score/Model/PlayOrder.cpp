/*
 * Turns the written order of a part's bars into the order in which they are played, unfolding
 * repeats, alternative endings and jumps. Build resets the state, lets PreScan gather what the
 * walk must know beforehand, and starts PlaySystems over the whole part. PlaySystems hands
 * repeated sections to PlayRepeatSection, and both follow jumps by calling PlaySystems again for
 * another range. What keeps this recursion finite is m_taken, which lets a kind of jump be
 * followed once per Build. The stop flags tell a repeat section inside a replay where to break
 * off, and m_visits counts how often a bar has been played.
 */
#include "Score/Model/PlayOrder.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <bit>

namespace bv {

namespace playorder {

bool BeginsRepeat(const CBarlineChunk* pBarline)
{
    if (!pBarline)
        return false;
    const int nKind = pBarline->GetKind();
    return nKind == BARLINE_BEGIN_REPEAT || nKind == BARLINE_END_BEGIN_REPEAT || nKind == BARLINE_DOUBLE_BEGIN_REPEAT
        || nKind == BARLINE_FINAL_BEGIN_REPEAT;
}

// A barline that ends one repeat and begins the next answers true here and in BeginsRepeat, so the
// order in which callers ask the two matters.
bool EndsRepeat(const CBarlineChunk* pBarline)
{
    if (!pBarline)
        return false;
    const int nKind = pBarline->GetKind();
    return nKind == BARLINE_END_REPEAT || nKind == BARLINE_END_BEGIN_REPEAT;
}

bool Carries(const CBarlineChunk* pBarline, int nKind)
{
    return pBarline && pBarline->HasJumpSymbol(nKind);
}

// A left shift that drops what passes the 32 bits.
std::uint32_t ShiftLeft(std::uint32_t nValue, int nBits)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the explicit zero.
    return nBits >= 32 ? 0u : (nValue << nBits);
}

std::uint32_t PassBit(int nPass)
{
    // A pass outside 0 to 31 gives no bit, so a mask test against it fails.
    return nPass >= 0 && nPass < 32 ? (1u << nPass) : 0u;
}

// Low nBits bits set.
std::uint32_t LowBits(int nBits)
{
    return nBits >= 32 ? RepeatMask::kAll : (nBits <= 0 ? 0u : ((1u << nBits) - 1u));
}

int ClampPasses(int nPasses)
{
    return std::clamp(nPasses, 0, RepeatMask::kMaxPasses);
}

} // namespace playorder

// ---------------------------------------------------------------------------
// SystemPlayOrder: the bar lookup that steps through the bars' neighbours

int SystemPlayOrder::FindSystem(const CSystem* pBar, bool bNext, bool bPrevious) const
{
    // Finds the first entry of the bar, so a bar that is played several times answers with its
    // first playing.
    auto first = [this](const CSystem* p) {
        for (int i = 0; i < GetCount(); ++i) {
            if (m_entries[static_cast<size_t>(i)].pBar == p)
                return i;
        }
        return -1;
    };
    if (!pBar)
        return -1;
    int nIndex = first(pBar);
    const CSystem* pAfter = pBar;
    const CSystem* pBefore = pBar;
    // Moves one neighbour outwards per round in the directions allowed. At equal distance the
    // following bar is tried before the preceding one. When both chains run out, the answer stays
    // -1.
    while (nIndex < 0) {
        pAfter = (bNext && pAfter) ? pAfter->GetNext() : nullptr;
        pBefore = (bPrevious && pBefore) ? pBefore->GetPrevious() : nullptr;
        if (!pAfter && !pBefore)
            break;
        if (pAfter)
            nIndex = first(pAfter);
        if (nIndex < 0 && pBefore)
            nIndex = first(pBefore);
    }
    return nIndex;
}

// ---------------------------------------------------------------------------
// RepeatMask

int HighestPassCount(std::uint32_t nMask)
{
    // The number of passes needed to reach the highest set bit: mask 5 (binary 101) has 29 leading
    // zeros and gives 3.
    return nMask == 0 ? 0 : 32 - std::countl_zero(nMask);
}

// Renumbers the passes so that an outer pass holding a nested repeat takes up several. Take 2
// passes, nUnion 2 and a nested count of 2. A bar with both masks 2 becomes 6 and plays in passes
// 1 and 2; a bar in both outer passes without a nested mask goes from 3 to 3, sounding in the
// first of the nested passes but not in the second.
void RepeatMask::ExpandNested(std::uint32_t nUnion, int nPasses)
{
    nPasses = playorder::ClampPasses(nPasses);
    std::uint32_t nNew = 0;
    // The result is built by shifting left, so the highest pass goes in first and pass 0 ends up
    // in the lowest bits.
    for (int n = nPasses - 1; n >= 0; --n) {
        const std::uint32_t d = playorder::PassBit(n);
        if (nUnion & d) {
            const int k = std::clamp<int>(nNestedCount, 2, kMaxPasses);
            nNew = playorder::ShiftLeft(nNew, k);
            if (nMask & d)
                nNew |= 1u;
            if (nNestedMask & d)
                nNew |= playorder::LowBits(k) & ~1u;
        } else {
            nNew = playorder::ShiftLeft(nNew, 1);
            if (nMask & d)
                nNew |= 1u;
        }
    }
    nMask = nNew;
}

// ---------------------------------------------------------------------------
// PlayOrderBuilder

PlayOrderBuilder::PlayOrderBuilder(CPart* pPart)
    : m_pPart(pPart), m_pManager(pPart ? pPart->GetManager() : nullptr)
{
    m_nBars = m_pManager ? m_pManager->GetSystemCount() : 0;
}

// Answers null outside the part, so the barline lookups built on it can be asked for bar -1 or one
// past the end.
CSystem* PlayOrderBuilder::Bar(int nIndex) const
{
    return (m_pManager && nIndex >= 0 && nIndex < m_nBars) ? m_pManager->GetSystem(nIndex) : nullptr;
}

CBarlineChunk* PlayOrderBuilder::BeginBarline(int nIndex) const
{
    CSystem* pBar = Bar(nIndex);
    return pBar ? pBar->GetBeginBarline() : nullptr;
}

CBarlineChunk* PlayOrderBuilder::EndBarline(int nIndex) const
{
    CSystem* pBar = Bar(nIndex);
    return pBar ? pBar->GetEndBarline() : nullptr;
}

bool PlayOrderBuilder::EndCarries(int nIndex, int nKind) const
{
    return playorder::Carries(EndBarline(nIndex), nKind);
}

// Gives the bar at which playing resumes, hence the search through begin barlines. A mark on the
// last bar's end barline answers m_nBars; PlaySystems from there plays nothing. Without a mark the
// answer is -1.
int PlayOrderBuilder::FindMarkTarget(int nKind) const
{
    for (int i = 0; i < m_nBars; ++i) {
        if (playorder::Carries(BeginBarline(i), nKind))
            return i;
    }
    return m_nBars > 0 && EndCarries(m_nBars - 1, nKind) ? m_nBars : -1;
}

// Gives the last bar to play before stopping at a mark, hence the search through end barlines.
int PlayOrderBuilder::FindEndMark(int nKind) const
{
    for (int i = 0; i < m_nBars; ++i) {
        if (EndCarries(i, nKind))
            return i;
    }
    return -1;
}

// True for the first request of a flag and false from then on, until Build clears the flags.
bool PlayOrderBuilder::Take(Taken nFlag)
{
    bool& bTaken = m_taken[static_cast<size_t>(nFlag)];
    if (bTaken)
        return false;
    bTaken = true;
    return true;
}

// A jump to the coda has to wait while the part contains an al-coda jump that has not been
// followed yet.
bool PlayOrderBuilder::NoPendingAlCoda() const
{
    if (m_kindsPresent[JUMP_DC_AL_CODA] && !m_taken[TAKEN_DC_AL_CODA])
        return false;
    if (m_kindsPresent[JUMP_DS_AL_CODA] && !m_taken[TAKEN_DS_AL_CODA])
        return false;
    return true;
}

// Can be run repeatedly, since it resets the walk's state. The bar count comes from the
// constructor, so a change in the number of bars calls for a new builder.
void PlayOrderBuilder::Build(SystemPlayOrder& order)
{
    order.Clear();
    m_pOrder = &order;
    m_taken.fill(false);
    m_bStopAtCoda = false;
    m_bStopAtFine = false;
    m_bStopAtDaCapo = false;
    m_bJumpInsideRepeat = false;
    m_kindsPresent.fill(false);
    PreScan();
    m_visits.assign(static_cast<size_t>(m_nBars), 0);
    PlaySystems(0, m_nBars - 1);
    m_pOrder = nullptr;
}

void PlayOrderBuilder::PreScan()
{
    bool bInside = false;
    // Going backwards, an end repeat is met before the bars it encloses and a begin repeat after
    // them. This way a section without a begin repeat, at the start of the part, counts as inside
    // too.
    for (int i = m_nBars - 1; i >= 0; --i) {
        const CBarlineChunk* pBarline = BeginBarline(i);
        if (!pBarline)
            continue;
        const bool bEnds = playorder::EndsRepeat(pBarline);
        if (bEnds)
            bInside = true;
        else if (playorder::BeginsRepeat(pBarline))
            bInside = false;
        if (bEnds || bInside) {
            for (int nKind : {JUMP_DC_AL_CODA, JUMP_DS_AL_CODA, JUMP_DC_AL_FINE, JUMP_DC_AL_SEGNO, JUMP_DS_AL_FINE}) {
                if (pBarline->HasJumpSymbol(nKind)) {
                    m_bJumpInsideRepeat = true;
                    break;
                }
            }
            if (m_bJumpInsideRepeat)
                break;
        }
    }
    bool flags[13] = {};
    // Looks at the begin barline of each bar, and at the end barline of the last one, which no
    // following bar would cover.
    for (int i = 0; i < m_nBars; ++i) {
        if (const CBarlineChunk* pBarline = BeginBarline(i))
            pBarline->MarkJumpKinds(flags, 13);
    }
    if (const CBarlineChunk* pLast = EndBarline(m_nBars - 1))
        pLast->MarkJumpKinds(flags, 13);
    for (int k = 0; k < 13; ++k)
        m_kindsPresent[static_cast<size_t>(k)] = flags[k];
}

// Stores the visit number before raising it, so the first playing of a bar is 0. The bar must lie
// within the part, as it indexes m_visits.
void PlayOrderBuilder::Append(int nBar)
{
    CSystem* pBar = Bar(nBar);
    int& nVisits = m_visits[static_cast<size_t>(nBar)];
    m_pOrder->Append(PlayOrderEntry{nBar, pBar, nVisits, pBar ? pBar->GetMidiSystem() : nullptr});
    ++nVisits;
}

// Plays the bars nFrom to nLast, both included and cut to the part. A jump that plays the rest
// itself ends this walk; the al-segno and al-coda jumps return here, and the walk goes on after
// the bar that carried them.
void PlayOrderBuilder::PlaySystems(int nFrom, int nLast)
{
    nLast = std::min(nLast, m_nBars - 1);
    int i = std::max(nFrom, 0);
    while (i <= nLast) {
        bool bSection = false;
        if (i == 0) {
            // A part that begins with a repeated section has no begin repeat.
            for (int b = 0; b < m_nBars; ++b) {
                const CBarlineChunk* pEnd = EndBarline(b);
                if (!pEnd)
                    break;
                // The end is tested before the begin, so a barline that does both still marks the
                // opening bars as a repeated section.
                if (pEnd->GetAltEndings() != 0 || playorder::EndsRepeat(pEnd)) {
                    bSection = true;
                    break;
                }
                if (playorder::BeginsRepeat(pEnd))
                    break;
            }
        }
        if (bSection || playorder::BeginsRepeat(BeginBarline(i))) {
            // The answer is the last bar dealt with, or kEndAll when a jump has already played
            // what follows.
            const int r = PlayRepeatSection(i, nLast);
            if (r > nLast || r >= kEndAll)
                return;
            i = r + 1;
            continue;
        }

        Append(i);
        const CBarlineChunk* e = EndBarline(i);
        if (e) {
            if (e->HasJumpSymbol(JUMP_DC_AL_FINE) && !m_taken[TAKEN_DC_AL_FINE]) {
                DaCapoAlFine();
                return;
            }
            if (e->HasJumpSymbol(JUMP_DS_AL_FINE) && !m_taken[TAKEN_DS_AL_FINE]) {
                DalSegnoAlFine();
                return;
            }
            // Append has already counted this playing, so a count above 1 means at least the
            // second one. When some jump stands inside a repeat, the jumps below wait for that.
            if (m_visits[static_cast<size_t>(i)] > 1 || !m_bJumpInsideRepeat) {
                if (e->HasJumpSymbol(JUMP_DC_AL_SEGNO))
                    DaCapoAlSegno();
                if (e->HasJumpSymbol(JUMP_DC_AL_CODA))
                    DaCapoAlCoda();
                if (e->HasJumpSymbol(JUMP_DS_AL_CODA))
                    DalSegnoAlCoda();
                if (e->HasJumpSymbol(JUMP_DS) && !m_taken[TAKEN_DS]) {
                    DalSegno();
                    return;
                }
                if (e->HasJumpSymbol(JUMP_TO_CODA) && !m_taken[TAKEN_TO_CODA] && NoPendingAlCoda()) {
                    ToCoda();
                    return;
                }
                if (e->HasJumpSymbol(JUMP_DC) && !m_taken[TAKEN_DC]) {
                    // Starts over from bar 0 and ends with the bar that has the jump. With the
                    // jump at bar 7 of 12, bars 0 to 7 play twice and bars 8 to 11 not at all. The
                    // flag stops the second arrival from starting over again.
                    m_taken[TAKEN_DC] = true;
                    nLast = i;
                    i = 0;
                    continue;
                }
            }
        }
        ++i;
    }
}

// Plays the section that begins at nStart pass by pass, after working out for each bar a mask of
// the passes it belongs to. Answers the section's last bar, nLast when a stop mark was reached, or
// kEndAll when a jump ended the walk.
int PlayOrderBuilder::PlayRepeatSection(int nStart, int nLast)
{
    nLast = std::min(nLast, m_nBars - 1);
    int E = nLast;
    for (int b = nStart; b <= nLast; ++b) {
        const CBarlineChunk* pEnd = EndBarline(b);
        // An end repeat that also carries an ending's mask leads into another ending, so the
        // section goes on past it. If no bar qualifies, the section runs to nLast.
        if (!pEnd || (pEnd->GetAltEndings() == 0 && (pEnd->IsAltEnd() || playorder::EndsRepeat(pEnd)))) {
            E = b;
            break;
        }
    }
    if (E < nStart)
        return nStart;

    const CBarlineChunk* pStartBarline = BeginBarline(nStart);
    int P = playorder::ClampPasses(pStartBarline ? pStartBarline->GetParameter(3) : 2);
    std::vector<RepeatMask> masks(static_cast<size_t>(E - nStart + 1));
    RepeatMask current;
    std::uint32_t U = 0;
    // An ending's mask is written just where it begins; current carries it on to the following
    // bars until the ending closes or another mask replaces it.
    for (int b = nStart; b <= E; ++b) {
        if (const CBarlineChunk* g = BeginBarline(b)) {
            if (g->IsAltEnd())
                current = RepeatMask{};
            if (const std::uint32_t m = g->GetAltEndings()) {
                current.nMask = m;
                // A begin repeat within an ending opens a nested repeat. The section's own begin
                // repeat at nStart is not one.
                if (playorder::BeginsRepeat(g) && b != nStart) {
                    current.nNestedMask = m;
                    current.nNestedCount = g->GetParameter(3);
                    P = std::max(P, HighestPassCount(m));
                }
            }
        }
        masks[static_cast<size_t>(b - nStart)] = current;
        U |= current.nNestedMask;
    }
    // The masks must all be expanded with the same union and pass count, or their bits would no
    // longer mean the same pass. Only then is P raised: two passes, the second holding a nested
    // repeat of two, give mask 6 and so 3 passes.
    for (RepeatMask& mask : masks)
        mask.ExpandNested(U, P);
    for (const RepeatMask& mask : masks)
        P = std::max(P, HighestPassCount(mask.nMask));
    P = playorder::ClampPasses(P);

    // Whether pass p is the last that plays bar b; false outside the section.
    auto lastPassOf = [&](int b, int p) {
        if (b < nStart || b > E)
            return false;
        // For mask 3 the highest pass count is 2, so pass 1 is the last.
        return HighestPassCount(masks[static_cast<size_t>(b - nStart)].nMask) == p + 1;
    };

    for (int p = 0; p < P; ++p) {
        const std::uint32_t nBit = playorder::PassBit(p);
        int b = nStart;
        while (b >= nStart && b <= E) {
            if (!(masks[static_cast<size_t>(b - nStart)].nMask & nBit)) {
                ++b;
                continue;
            }
            Append(b);
            const CBarlineChunk* e = EndBarline(b);
            if (e) {
                // Returning nLast makes the calling PlaySystems finish its range, which ends the
                // replay at the mark.
                if ((m_bStopAtFine && e->HasJumpSymbol(JUMP_FINE)) || (m_bStopAtDaCapo && e->HasJumpSymbol(JUMP_DC))
                    || (m_bStopAtCoda && e->HasJumpSymbol(JUMP_CODA)))
                    return nLast;

                if (e->HasJumpSymbol(JUMP_TO_CODA) && !m_taken[TAKEN_TO_CODA] && NoPendingAlCoda()) {
                    const int c = FindMarkTarget(JUMP_CODA);
                    m_taken[TAKEN_TO_CODA] = true;
                    // A coda inside the section is reached by moving the cursor to the bar before
                    // it, as the loop steps on afterwards: for bar 5, b becomes 4. The flag is set
                    // first, so neither this pass nor a nested walk jumps again.
                    if (nStart <= c && c < E) {
                        b = c - 1;
                    } else {
                        if (!m_bStopAtCoda && c != -1)
                            PlaySystems(c, m_nBars - 1);
                        return kEndAll;
                    }
                }

                // The jumps below are obeyed only in the last pass that plays the bar, so the
                // repeats are finished first.
                if (lastPassOf(b, p)) {
                    if (e->HasJumpSymbol(JUMP_DC_AL_SEGNO))
                        DaCapoAlSegno();
                    if (e->HasJumpSymbol(JUMP_DC_AL_CODA)) {
                        const int c = DaCapoAlCoda();
                        if (c >= 0)
                            b = c;
                    }
                    if (e->HasJumpSymbol(JUMP_DS_AL_CODA)) {
                        const int c = DalSegnoAlCoda();
                        if (c >= 0)
                            b = c;
                    }
                    if (e->HasJumpSymbol(JUMP_DC_AL_FINE) && !m_taken[TAKEN_DC_AL_FINE]) {
                        DaCapoAlFine();
                        return kEndAll;
                    }
                    if (e->HasJumpSymbol(JUMP_DS_AL_FINE) && !m_taken[TAKEN_DS_AL_FINE]) {
                        DalSegnoAlFine();
                        return kEndAll;
                    }
                    if (e->HasJumpSymbol(JUMP_DS) && !m_taken[TAKEN_DS]) {
                        const int s = FindMarkTarget(JUMP_SEGNO);
                        m_taken[TAKEN_DS] = true;
                        if (nStart <= s && s < E) {
                            b = s - 1;
                        } else {
                            if (s != -1)
                                PlaySystems(s, m_nBars - 1);
                            return kEndAll;
                        }
                    }
                    if (e->HasJumpSymbol(JUMP_DC) && !m_taken[TAKEN_DC]) {
                        m_taken[TAKEN_DC] = true;
                        // Without this flag, a section met again in the replay would go through
                        // its passes once more instead of stopping at the bar with the jump.
                        m_bStopAtDaCapo = true;
                        PlaySystems(0, b);
                        m_bStopAtDaCapo = false;
                    }
                }
            }
            // A jump that moved the cursor out of the section ends the pass.
            if (b == nLast)
                break;
            ++b;
        }
    }
    return E;
}

// Replays from the start up to the coda mark and answers that bar, from which a repeat section
// moves its cursor on. The answer is -1 when the jump was already followed or there is no mark.
// The jump counts as taken even without a mark, so it no longer holds back a jump to the coda.
int PlayOrderBuilder::DaCapoAlCoda()
{
    if (!Take(TAKEN_DC_AL_CODA))
        return -1;
    const int c = FindEndMark(JUMP_CODA);
    if (c < 0)
        return -1;
    m_bStopAtCoda = true;
    PlaySystems(0, c);
    m_bStopAtCoda = false;
    return c;
}

int PlayOrderBuilder::DalSegnoAlCoda()
{
    if (!Take(TAKEN_DS_AL_CODA))
        return -1;
    const int c = FindEndMark(JUMP_CODA);
    const int s = FindMarkTarget(JUMP_SEGNO);
    // Both marks are looked up before anything plays, so a missing one leaves the order unchanged.
    if (c < 0 || s < 0)
        return -1;
    m_bStopAtCoda = true;
    PlaySystems(s, c);
    m_bStopAtCoda = false;
    return c;
}

void PlayOrderBuilder::DaCapoAlFine()
{
    if (!Take(TAKEN_DC_AL_FINE))
        return;
    const int f = FindEndMark(JUMP_FINE);
    if (f < 0)
        return;
    // Stays set until the next Build, as the callers end their walk after this jump.
    m_bStopAtFine = true;
    PlaySystems(0, f);
}

void PlayOrderBuilder::DaCapoAlSegno()
{
    if (!Take(TAKEN_DC_AL_SEGNO))
        return;
    const int g = FindEndMark(JUMP_SEGNO);
    if (g >= 0)
        PlaySystems(0, g);
}

void PlayOrderBuilder::DalSegnoAlFine()
{
    if (!Take(TAKEN_DS_AL_FINE))
        return;
    const int s = FindMarkTarget(JUMP_SEGNO);
    const int f = FindEndMark(JUMP_FINE);
    if (s < 0 || f < 0)
        return;
    m_bStopAtFine = true;
    PlaySystems(s, f);
}

// Plays through to the end of the part, so the caller must not go on with its own bars afterwards.
void PlayOrderBuilder::DalSegno()
{
    if (!Take(TAKEN_DS))
        return;
    const int s = FindMarkTarget(JUMP_SEGNO);
    if (s >= 0)
        PlaySystems(s, m_nBars - 1);
}

void PlayOrderBuilder::ToCoda()
{
    // The pending test comes first, so a jump that still has to wait does not use up its flag.
    if (!NoPendingAlCoda() || !Take(TAKEN_TO_CODA))
        return;
    const int c = FindMarkTarget(JUMP_CODA);
    // During an al-coda replay the coda is not played from here; the walk that started the replay
    // goes on after it.
    if (c >= 0 && !m_bStopAtCoda)
        PlaySystems(c, m_nBars - 1);
}

} // namespace bv
