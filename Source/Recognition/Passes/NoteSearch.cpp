/*
 * Finds the note heads on one stem and settles which of them form its chord. PrepareNoteSearch
 * lists the boxes where a head could sit and adds candidates from a separate finder; SearchNotes
 * and SearchNotesAgain then test them through RunNoteSearch. Boxes, candidates, notes and beam
 * ends all live in the stem's own fields, so one step works on what the last one left. The extra
 * candidates are filled in by PrepareNoteSearch alone, so it has to run first for them to count.
 * CleanChord drops contradicting heads before accidentals, dots and flags are read.
 */
#include "Recognition/Passes/NoteSearch.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Notes/NoteHeadCandidates.h"
#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Notes/StemFlags.h"
#include "Recognition/Passes/StemNoteFinder.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace {

bool NsEmpty(const CRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RectXYWH NsXYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// An inverted rectangle counts as 0; without the check two negative sides would multiply to a
// positive area.
std::int64_t NsArea(const CRect& r)
{
    return NsEmpty(r) ? 0 : std::int64_t(r.right - r.left) * (r.bottom - r.top);
}

bool NsHasBeams(const StemBeamEnd& e)
{
    return e.countLeft > 0 || e.countRight > 0;
}

// Gives 0 without a stave, which the two ink tests above their callers take as "cannot tell".
int NsSpacing(const CStaveParams& params)
{
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

// Of two solid heads a step apart on one side of the stem, both filling
// their boxes, the one whose place on the stave (twice its y: a line's or
// a space's middle) lies nearer the middle of the ink through their middle
// column: a head between two lines that touches the ledger line beside it
// fills the boxes of both lines as well as its own. -1 for the first, 1
// for the second, 0 when the ink does not tell (it runs on more than a
// spacing and a half, more than one head and its lines, or lies as near to
// both).
int NsNearerInkCentre(const CRleImage& page, const StemNote& a, double a2, const StemNote& b, double b2, int nSpacing)
{
    // Only the columns that both boxes share are of use: the probe runs through the middle of that
    // overlap, at the middle row of the two boxes taken together.
    const int left = std::max(a.headRect.left, b.headRect.left);
    const int right = std::min(a.headRect.right, b.headRect.right);
    if (nSpacing <= 0 || right <= left)
        return 0;
    const int x = (left + right) / 2;
    const int y = (std::min(a.headRect.top, b.headRect.top) + std::max(a.headRect.bottom, b.headRect.bottom)) / 2;
    if (x < 0 || x >= page.Width() || y < 0 || y >= page.Height())
        return 0;
    // The run's start and end come back in top and bottom, with bottom one past the last row. Ink
    // is the return value 0, so a probe that lands on paper decides nothing.
    std::int16_t top = std::int16_t(y), bottom = 0;
    if (page.ColumnRunAt(x, &top, &bottom) != 0 || 2 * (bottom - top) > 3 * nSpacing)
        return 0;
    // Everything here is doubled to keep half rows exact: a run of rows 10 to 19 has top 10 and
    // bottom 20, so its doubled middle is 29, meaning row 14.5. The 1 added below asks for a lead
    // of more than half a row before either head wins.
    const double inkMiddle2 = top + bottom - 1;
    const double da = std::fabs(a2 - inkMiddle2);
    const double db = std::fabs(b2 - inkMiddle2);
    return da + 1 < db ? -1 : (db + 1 < da ? 1 : 0);
}

// True when the ink through the middle column of two heads' boxes, at the
// place between them, is one head: a run of half a spacing to a spacing
// and a half that holds the kept head's place (twice its y) and not the
// other's, but the middle of the other's box, which it filled.
bool NsOneHeadInk(const CRleImage& page, const StemNote& kept, double kept2, const StemNote& other, double other2,
                  int nSpacing)
{
    const int left = std::max(kept.headRect.left, other.headRect.left);
    const int right = std::min(kept.headRect.right, other.headRect.right);
    // Both places are already doubled, so their mean takes a division by 4: places 200 and 220
    // stand for rows 100 and 110 and give row 105.
    const int x = (left + right) / 2, y = int((kept2 + other2) / 4 + 0.5);
    if (nSpacing <= 0 || right <= left || x < 0 || x >= page.Width() || y < 0 || y >= page.Height())
        return false;
    std::int16_t top = std::int16_t(y), bottom = 0;
    if (page.ColumnRunAt(x, &top, &bottom) != 0 || 2 * (bottom - top) < nSpacing ||
        2 * (bottom - top) > 3 * nSpacing)
        return false;
    // Compares in doubled rows, both ends of the run included. The last test uses the other head's
    // box middle instead of its stave place, as the box may have been laid over ink that belongs
    // to the kept head.
    auto holds = [&](double y2) { return y2 >= 2 * top && y2 <= 2 * (bottom - 1); };
    return holds(kept2) && !holds(other2) && holds(other.headRect.top + other.headRect.bottom - 1);
}

} // namespace

// A setting reads as off when there is no settings owner.
bool RecogSettingOn(unsigned nId)
{
    ISettingsOwner* pSettings = GetAppSettings();
    return pSettings && pSettings->GetSettingBool(nId);
}

// Clears the found mark before the test, so a slot used for a second attempt cannot carry over the
// result of the first.
int TestNoteHead(StemNote& note, int nHeadLeft, int nPosition, const CRect& window, CStaveParams& params)
{
    note.headLeft = nHeadLeft;
    note.position = nPosition;
    note.found = 0;
    return FindHeadBesideStem(note, nHeadLeft, nPosition, window, params);
}

// --- first wave ---------------------------------------------------------------------

void CLocStem::PrepareNoteSearch(CStaveParams& params)
{
    // Both ends' beams come before the tries, because MakeNoteTries reads m_beamEnds to leave out
    // the part of the stem that the beams cover.
    FindSecondaryBeams(0, params);
    FindSecondaryBeams(1, params);
    MakeNoteTries(params);

    // Solid-head candidates at the tries' positions.
    CNoteHeadCandidateFinder finder(m_stemRect, m_pRecognizer, &params);
    // The tries left and right of the stem share their positions, so each position is handed over
    // once, with the middle row of its box. A refused request ends the loop, and the finder runs
    // with those it has.
    for (int i = 0; i < m_nTries; ++i) {
        const NoteTry& t = m_tries[i];
        bool bHanded = false;
        for (int k = 0; k < finder.m_nRequests && !bHanded; ++k)
            bHanded = finder.m_requests[k].position == t.position;
        if (bHanded)
            continue;
        if (!finder.AddRequest(t.position, (t.window.top + t.window.bottom) / 2))
            break;
    }
    finder.Run();
    for (int i = 0; i < finder.AnswerCount() && m_nExtraCandidates < kStemTries; ++i) {
        const StemNote& answer = finder.Answer(i);
        NoteTry& c = m_extraCandidates[m_nExtraCandidates++];
        c.window = answer.headRect;
        c.side = answer.headLeft ? 0 : 1;
        c.position = answer.position;
    }
}

// --- tries --------------------------------------------------------------------------

int CLocStem::MakeNoteTries(CStaveParams& params)
{
    // Tries are made once per stem: a later call returns the list as it stands, so FindNoteHeads
    // reuses the boxes from PrepareNoteSearch. A change to the stem's rectangle after that does
    // not move them.
    if (m_nTries > 0)
        return m_nTries;
    // Where the search looks for heads: the stem and every try's box.
    m_noteSearchRect = m_stemRect;
    if (!m_pRecognizer || !params.m_pStave)
        return 0;
    CPageRecognizer& rec = *m_pRecognizer;
    const int nPageW = rec.PageWidth(), nPageH = rec.PageHeight();

    // 2. Lines at the stem, box size.
    const int xc = (m_stemRect.left + m_stemRect.right) / 2;
    LinesAtX lines{};
    lines.w[0] = xc;
    GetStaveLinesAt(lines, *params.m_pStave);
    const int n = SampleLineCount(lines.w);
    // Boxes are an eighth wider than the stave's head width, so a width of 16 gives 18. K is the
    // mean distance of the lines at the stem: five lines from row 100 to row 140 give (40 + 2) / 4
    // = 10. With fewer than two lines the sample's last word serves instead.
    const int W = params.m_nHeadWidthA * 9 / 8;
    int K = 0;
    if (n >= 2)
        K = (lines.w[2 + n - 1] - lines.w[2] + 2) / (n - 1);
    else
        K = lines.w[kSampleWords - 1];
    const int B0 = K - 2;
    const int H = params.m_nHeight;
    const int h8 = (H + 4) / 8;
    if (W <= 0 || K <= 0)
        return 0;

    // 3. Vertical range.
    const int top0 = std::max<int>(m_stemRect.top - h8, 0);
    const int bottom0 = std::min<int>(m_stemRect.bottom + h8, nPageH - 1);

    // 4. The band the beams cover.
    int nBandTop = 0, nBandBottom = 0;
    bool bBand = false;
    for (const StemBeamEnd& e : m_beamEnds) {
        const int counts[2] = {e.countLeft, e.countRight};
        const int lasts[2] = {e.lastLeft, e.lastRight};
        for (int side = 0; side < 2; ++side) {
            if (counts[side] <= 0)
                continue;
            // The last beam may lie above or below y0 depending on the stem's end, so the two are
            // sorted first. The band is the union over both ends and both sides and stays 0 to 0
            // when there are no beams.
            const int lo = std::min(e.y0, lasts[side]), hi = std::max(e.y0, lasts[side]) + 1;
            nBandTop = bBand ? std::min(nBandTop, lo) : lo;
            nBandBottom = bBand ? std::max(nBandBottom, hi) : hi;
            bBand = true;
        }
    }

    // 5. Line positions seen from either side of the stem.
    const CRect leftWindow(std::max(0, xc - (5 * W + 2) / 4 + 1), top0, std::min(nPageW - 1, xc + (W + 2) / 4 - 2),
                           bottom0);
    // Each window reaches about five quarters of a box width to its own side and a quarter across
    // the stem. With W = 16 this one runs from xc - 4 to xc + 20.
    const CRect rightWindow(std::max(0, xc - (W + 2) / 4), top0, std::min(nPageW - 1, xc + (5 * W + 2) / 4), bottom0);
    int listL[32], listR[32];
    int nCountL = 0, nCountR = 0, nFirstL = 0, nFirstR = 0;
    CRect ledgerL(0, 0, 0, 0), ledgerR(0, 0, 0, 0);
    const int nSeenL =
        FindLinePositions(rec, leftWindow, lines, listL, 32, nCountL, nFirstL, ledgerL, nBandTop, nBandBottom);
    const int nSeenR =
        FindLinePositions(rec, rightWindow, lines, listR, 32, nCountR, nFirstR, ledgerR, nBandTop, nBandBottom);

    // 6. The window that saw more ledger lines.
    bool bRight = nSeenR > nSeenL || (nSeenR == nSeenL && nCountR < nCountL);
    // When both windows saw equally many ledger lines, the shorter line list wins, and the left
    // one if the lists are equally long too. The chosen list then serves both sides of the stem.
    const int* list = bRight ? listR : listL;
    const int nCount = bRight ? nCountR : nCountL;
    const int nFirst = bRight ? nFirstR : nFirstL;
    m_nLedgerCount = bRight ? nSeenR : nSeenL;
    m_ledgerRect = bRight ? ledgerR : ledgerL;
    if (nCount <= 0)
        return 0;

    // 7. Limits: not between the stem's end and its last beam.
    int top = top0, bottom = bottom0;
    {
        const StemBeamEnd& t = m_beamEnds[0];
        if (t.countLeft > 0)
            top = std::max(top, t.lastLeft + t.step / 2);
        if (t.countRight > 0)
            top = std::max(top, t.lastRight + t.step / 2);
        const StemBeamEnd& b = m_beamEnds[1];
        if (b.countLeft > 0)
            bottom = std::min(bottom, b.lastLeft + b.step / 2);
        if (b.countRight > 0)
            bottom = std::min(bottom, b.lastRight + b.step / 2);
    }

    // 8. The walk down the listed lines, left side then right side.
    auto addTry = [&](int l, int r, int t, int b, int side, int position) {
        // The exception leaves the walk for this side only; the boxes already stored stay in the
        // list. If the left side filled it, the right side fails at its first box.
        if (m_nTries >= kStemTries)
            throw CLocExc_NoEmptyNoteTry();
        NoteTry& nt = m_tries[m_nTries++];
        nt.window = CRect(l, t, r, b);
        nt.side = side;
        nt.position = position;
    };
    for (int side = 0; side < 2; ++side) {
        const int l = side == 0 ? std::max<int>(m_stemRect.left - W, 0) : m_stemRect.right;
        const int r = side == 0 ? m_stemRect.left : std::min(m_stemRect.right + W, nPageW);
        try {
            int idx = 0, pos = nFirst;
            // Positions count lines and spaces alike and fall going down the page, so passing over
            // one line above the limit lowers the position by 2.
            while (idx < nCount && list[idx] < top) {
                ++idx;
                pos -= 2;
            }
            if (idx >= nCount)
                continue;
            int M = list[idx];
            // The space above the first usable line gets a box only if more than three quarters of
            // a spacing is free there. With M = 100, K = 20 and top = 80, the limit is 85, so a
            // box from row 81 to 99 is added at pos + 1.
            int Kc = K, Bc = B0;
            // The space above the first line.
            if (top < M - 3 * Kc / 4) {
                int Kp = Kc, hp = Bc;
                if (idx > 0) {
                    Kp = M - list[idx - 1];
                    hp = Kp - 2;
                }
                const int t = M - Kp / 2 - hp / 2;
                addTry(l, r, t, t + hp, side, pos + 1);
            }
            bool bOnLine = true;
            // A line less than or just a quarter spacing below the limit has no room for a head on
            // it, so the walk starts in the space beneath. With M = 100, K = 20 and top = 97, it
            // starts at row 110, one position lower.
            if (top >= M - Kc / 4) {
                if (idx + 1 < nCount) {
                    Kc = list[idx + 1] - M;
                    Bc = (7 * Kc + 4) / 8;
                }
                --pos;
                M += Kc / 2;
                bOnLine = false;
            }
            // Each round adds one box and moves half a spacing down, from line to space to line.
            // Kc must stay above 0: two listed lines on one row would otherwise keep M from
            // moving, and the loop would only end with a full try list.
            while (Kc > 0 && M < bottom - Bc / 4) {
                const int t = M - Bc / 2, b = M + Bc - Bc / 2;
                if (b >= nPageH)
                    break;
                addTry(l, r, t, b, side, pos);
                if (bOnLine) {
                    M += Kc / 2;
                    --pos;
                    bOnLine = false;
                } else {
                    --pos;
                    const int nFrom = M;
                    ++idx;
                    // Past the last listed line the walk goes on with the last spacing, down to
                    // the lower limit. Kc - Kc / 2 makes up for the rounding of the first half: a
                    // spacing of 19 is taken as 9 and then 10, so no row is lost.
                    M = idx < nCount ? list[idx] : nFrom + Kc - Kc / 2;
                    if (idx + 1 < nCount) {
                        Kc = list[idx + 1] - list[idx];
                        // A box is seven eighths of the spacing high, rounded: 20 gives 18.
                        Bc = (7 * Kc + 4) / 8;
                    }
                    bOnLine = true;
                }
            }
        } catch (const CLocExc&) {
            // A full try list (or another failure) ends the walk.
        }
    }
    for (int i = 0; i < m_nTries; ++i)
        m_noteSearchRect = UniteRects(m_noteSearchRect, m_tries[i].window);
    return m_nTries;
}

// --- typical rectangle --------------------------------------------------------------

RectXYWH CLocStave::TypicalNoteRect(CPageRecognizer*, CStaveParams&) const
{
    // Returns the solid head whose width lies nearest the mean of all solid heads on the stave's
    // stems, and an empty rectangle when there are none. It gives a real head's box, not an
    // average one.
    std::vector<CRect> rects;
    for (int i = 0; i < m_nStems && i < kStaveStems; ++i) {
        const CLocStem& stem = m_stems[i];
        const int sc = stem.m_stemRect.left + stem.m_stemRect.right;
        for (int k = 0; k < stem.m_nNotes && k < kStemNotes; ++k) {
            const StemNote& note = stem.m_notes[k];
            if (!note.solid)
                continue;
            CRect r = note.headRect;
            // The head's box is carried on to the far edge of the stem, so the stem's width counts
            // in every box that lies to one side. Doubled centres are compared to avoid rounding;
            // a box centred on the stem is left as it is.
            const int hc = r.left + r.right;
            if (hc < sc)
                r.right = stem.m_stemRect.right;
            else if (hc > sc)
                r.left = stem.m_stemRect.left;
            rects.push_back(r);
        }
    }
    if (rects.empty())
        return RectXYWH(0, 0, 0, 0);
    std::int64_t nSum = 0;
    for (const CRect& r : rects)
        nSum += r.right - r.left;
    const int nMean = int(nSum / std::int64_t(rects.size()));
    // Starting from the mean itself means a box must differ from it by less than the whole mean to
    // be taken. Among equals the first one wins.
    int nBest = nMean;
    const CRect* pBest = nullptr;
    for (const CRect& r : rects) {
        const int d = std::abs((r.right - r.left) - nMean);
        if (d < nBest) {
            nBest = d;
            pBest = &r;
        }
    }
    return pBest ? NsXYWH(*pBest) : RectXYWH(0, 0, 0, 0);
}

// --- head passes --------------------------------------------------------------------

void CLocStem::TestNoteTries(CStaveParams& params)
{
    // The head finder's test measures each window on its own; the stave's
    // typical head rectangle (TypicalNoteRect) is not one of its inputs.
    const std::uint8_t bFirst = m_bFlag == 0 ? 1 : 0;
    for (int i = 0; i < m_nTries; ++i) {
        const NoteTry& t = m_tries[i];
        // The check comes before the slot is touched. The exception leaves FindNoteHeads' whole
        // run of passes, so with a full list the extra candidates and the StemNoteFinder are not
        // tried either.
        if (m_nNotes >= kStemSearchNotes)
            throw CLocExc_NoEmptyNote();
        StemNote& note = m_notes[m_nNotes];
        note.Reset();
        note.firstSearch = bFirst;
        note.unshifted = bFirst;
        const int nLeft = t.side == 0 ? 1 : 0;
        int nFound = TestNoteHead(note, nLeft, t.position, t.window, params);
        if (!nFound && m_pRecognizer && m_pRecognizer->m_bThinStems) {
            // On pages with thin stems a failed box is tried once more, three columns further away
            // from the stem. The note then carries unshifted = 0, to tell it from a head found at
            // its regular place.
            note.unshifted = 0;
            CRect moved = t.window;
            moved.OffsetRect(t.side == 0 ? -3 : 3, 0);
            nFound = TestNoteHead(note, nLeft, t.position, moved, params);
        }
        if (nFound && note.found) {
            note.headLeft = nLeft;
            ++m_nNotes;
            if (nLeft)
                ++m_nLeftHeads;
            else
                ++m_nRightHeads;
        } else {
            // The count has not gone up, so the next try uses this slot again and must find it
            // blank.
            note.Reset();
        }
    }
}

void CLocStem::TestExtraCandidates(CStaveParams& params)
{
    // 1. Candidates lying on a head already found go.
    int n = 0;
    for (int i = 0; i < m_nExtraCandidates; ++i) {
        const CRect& c = m_extraCandidates[i].window;
        bool bDrop = false;
        for (int k = 0; k < m_nNotes && !bDrop; ++k) {
            const CRect& h = m_notes[k].headRect;
            const std::int64_t nSmaller = std::min(NsArea(c), NsArea(h));
            // A candidate goes when a found head covers at least 60% of the smaller of the two
            // areas: with areas 100 and 150, an overlap of 60 is enough. An empty box on either
            // side gives nSmaller = 0 and drops nothing.
            bDrop = nSmaller > 0 && std::int64_t(IntersectionArea(NsXYWH(c), NsXYWH(h))) * 1000 >= 600 * nSmaller;
        }
        if (!bDrop)
            m_extraCandidates[n++] = m_extraCandidates[i];
    }
    // The shortened list is stored, so a second search sees only the candidates that the first one
    // left.
    m_nExtraCandidates = n;

    // 2. The solid-head net on a square around each.
    if (!m_pRecognizer)
        return;
    const int S = NsSpacing(params);
    // The square is three spacings and one pixel wide, so the net sees the head with its
    // surroundings: a spacing of 20 gives 61. It is centred on the candidate's middle pixel.
    const int side = 3 * S + 1;
    for (int i = 0; i < m_nExtraCandidates; ++i) {
        const NoteTry& c = m_extraCandidates[i];
        if (m_nNotes >= kStemSearchNotes)
            throw CLocExc_NoEmptyNote();
        const int w = c.window.right - c.window.left, h = c.window.bottom - c.window.top;
        const int cx = (2 * c.window.left + w - 1) / 2, cy = (2 * c.window.top + h - 1) / 2;
        noveral::SymbolData answer;
        if (m_pRecognizer->m_pNets)
            m_pRecognizer->m_pNets->ClassifySolidNotehead(noveral::Rect{cx - side / 2, cy - side / 2, side, side},
                                                           answer);
        // The net may call the head hollow as well as solid, and both are accepted; its answer
        // sets the solid mark. Any other label drops the candidate.
        if (answer.code != kLabelHollowHead && answer.code != kLabelSolidHead)
            continue;
        StemNote& note = m_notes[m_nNotes];
        note.Reset();
        note.fromSolidNet = 1;
        note.found = 1;
        note.headRect = c.window;
        note.headLeft = c.side == 0 ? 1 : 0;
        note.solid = answer.code == kLabelSolidHead ? 1 : 0;
        note.position = c.position;
        note.firstSearch = m_bFlag == 0 ? 1 : 0;
        note.unshifted = 1;
        ++m_nNotes;
        if (note.headLeft)
            ++m_nLeftHeads;
        else
            ++m_nRightHeads;
    }
}

int CLocStem::FindNoteHeads(CStaveParams& params)
{
    // 1. The note list starts empty.
    for (int k = 0; k < kStemNotes; ++k) {
        // Every slot and the ordered list are cleared before the tries are asked for, so the early
        // return leaves no notes of an earlier search behind.
        m_notes[k].Reset();
        m_pOrdered[k] = nullptr;
    }
    m_nNotes = m_nLeftHeads = m_nRightHeads = 0;

    // 2. Tries.
    if (MakeNoteTries(params) == 0)
        return 0;

    // 3. The note passes; 15 notes end them.
    const bool bFirst = m_bFlag == 0;
    try {
        TestNoteTries(params);
        TestExtraCandidates(params);
        if (bFirst) {
            // Only the first search runs this finder. Its heads are all entered as hollow, and
            // they may repeat heads found by the earlier passes; CleanChord sorts that out.
            StemNoteFinder finder(*this, params, m_tries, m_tries + m_nTries);
            std::vector<StemNoteFinder::Result> results;
            finder.Run(results);
            for (const StemNoteFinder::Result& r : results) {
                if (m_nNotes >= kStemSearchNotes)
                    throw CLocExc_NoEmptyNote();
                StemNote& note = m_notes[m_nNotes];
                note.Reset();
                note.SetFound(r.position, r.rect);
                note.headLeft = r.side == 0 ? 1 : 0;
                note.solid = 0;
                note.firstSearch = 1;
                note.unshifted = 1;
                ++m_nNotes;
                if (note.headLeft)
                    ++m_nLeftHeads;
                else
                    ++m_nRightHeads;
            }
        }
    } catch (const CLocExc&) {
        // A full note list or a failing pass: the notes found stay.
    }
    // The clean-up has its own try block: it also has to run when a full list cut the passes above
    // short, and if it fails itself the notes are still put in order.
    try {
        if (m_nNotes > 0) {
            CleanChord(params);
            UpdateNoteRects();
        }
    } catch (const CLocExc&) {
    }

    // 4. Staff order.
    OrderNotes();

    // 5. The stave's running head widths.
    const int H = params.m_nHeight;
    // Only the first search reports widths, so heads found again by a second one are not counted
    // twice. The stem must be at least three quarters of m_nHeight long, 30 rows for a height of
    // 40. Solid heads feed width A, hollow ones width B.
    if (bFirst && m_stemRect.bottom - m_stemRect.top >= (3 * H + 2) / 4) {
        for (int k = 0; k < m_nNotes; ++k) {
            const int w = m_notes[k].headRect.right - m_notes[k].headRect.left;
            if (m_notes[k].solid)
                params.AddHeadWidthA(w);
            else
                params.AddHeadWidthB(w);
        }
    }
    return m_nNotes;
}

// --- chord clean-up -----------------------------------------------------------------

void CLocStem::CleanChord(CStaveParams& params)
{
    // 1. Direction; the found word becomes the keep mark.
    UpdateDirection();
    for (int k = 0; k < m_nNotes; ++k)
        m_notes[k].found = 0;

    // 2. Duplicates at one position near a stem end.
    for (int k = 0; k < m_nNotes; ++k) {
        for (int l = k + 1; l < m_nNotes; ++l) {
            const StemNote& nk = m_notes[k];
            const StemNote& nl = m_notes[l];
            // Two notes at one position are looked at if one is solid and the other hollow, or if
            // they are the stem's only two notes.
            if (nk.position != nl.position || (nk.solid == nl.solid && m_nNotes != 2))
                continue;
            const int y = (nk.headRect.top + nk.headRect.bottom) / 2;
            const int c = nk.headRect.bottom - nk.headRect.top;
            int nGone = -1;
            // For heads on opposite sides, the one right of the stem stays near its top and the
            // one left of it stays near its bottom, as a stem going down starts at its head's left
            // edge and one going up at its right. A pair further than a head's height from both
            // ends is left to the scores.
            if (y < m_stemRect.top + c)
                nGone = nk.headLeft ? k : l;
            else if (y > m_stemRect.bottom - c)
                nGone = nk.headLeft ? l : k;
            if (nGone < 0)
                continue;
            // The removal moves later notes, so nk, nl and both indices no longer hold after it;
            // hence the restart. Each restart follows a removal, which keeps the loop finite.
            RemoveNote(nGone, true);
            // Start over on the closed-up slots.
            k = -1;
            break;
        }
    }

    // 3. A solid head between two hollow ones a step apart: no solid heads.
    int nHollow = 0;
    for (int k = 0; k < m_nNotes; ++k)
        nHollow += m_notes[k].solid ? 0 : 1;
    if (nHollow >= m_nNotes - nHollow && m_nNotes > 2) {
        for (int m = 2; m < m_nNotes; ++m) {
            const StemNote& a = m_notes[m - 2];
            const StemNote& b = m_notes[m - 1];
            const StemNote& c = m_notes[m];
            if (!a.solid && b.solid && !c.solid && a.headLeft == b.headLeft && b.headLeft == c.headLeft &&
                std::abs(a.position - b.position) == 1 && std::abs(b.position - c.position) == 1) {
                RemoveNotesOfKind(false);
                break;
            }
        }
    }

    // 4. Selection by score.
    // Twice the y of a note's place on the stave at the stem: its line's or
    // its space's middle, the lines' distance taken on past the stave.
    auto PlaceMiddle2 = [this, &params](const StemNote& n) {
        LinesAtX lines{};
        lines.w[0] = (m_stemRect.left + m_stemRect.right) / 2;
        if (params.m_pStave)
            GetStaveLinesAt(lines, *params.m_pStave);
        const int nLines = params.m_pStave ? SampleLineCount(lines.w) : 0;
        if (nLines < 2)
            return double(n.headRect.top + n.headRect.bottom - 1);
        // Position 128 is the bottom line, and each step up is half a line distance. With lines
        // from row 100 to row 140, half is 5, so position 130 lies on row 130 and the result is
        // 260.
        const double yBottom = lines.w[2 + nLines - 1], yTop = lines.w[2];
        const double half = (yBottom - yTop) / (2 * (nLines - 1));
        return 2 * (yBottom - (n.position - 128) * half);
    };
    const int H = params.m_nHeight;
    const bool bShort = m_stemRect.bottom - m_stemRect.top < (7 * H + 2) / 4;
    int nSolid = 0;
    for (int k = 0; k < m_nNotes; ++k)
        nSolid += m_notes[k].solid ? 1 : 0;
    const int nHollowNow = m_nNotes - nSolid;
    // Notes are picked from the best score down, and each is kept only if it agrees with those
    // already kept. With scores falling over positions 130, 131 and 132 on one side, 130 stays,
    // 131 goes, and 132 is measured against 130 alone. Slots do not move until step 5, so the
    // indices in both lists hold.
    std::vector<bool> picked(std::size_t(m_nNotes), false);
    std::vector<int> staying;
    for (int round = 0; round < m_nNotes; ++round) {
        int best = -1;
        for (int k = 0; k < m_nNotes; ++k) {
            if (picked[std::size_t(k)])
                continue;
            if (best < 0) {
                best = k;
                continue;
            }
            const StemNote& nk = m_notes[k];
            const StemNote& nb = m_notes[best];
            // Scores less than 0.001 apart count as equal, and the rules below then decide: the
            // ink or the stem's direction for two solid heads, the earlier slot for two hollow
            // ones, and the more frequent kind for a mixed pair, solid if both are equally
            // frequent.
            if (std::fabs(nk.score - nb.score) >= 0.001) {
                if (nk.score > nb.score)
                    best = k;
                continue;
            }
            if (nk.solid && nb.solid) {
                const int nInk = m_pRecognizer && nk.headLeft == nb.headLeft && std::abs(nk.position - nb.position) == 1
                                     ? NsNearerInkCentre(m_pRecognizer->m_runPage, nk, PlaceMiddle2(nk), nb,
                                                         PlaceMiddle2(nb), NsSpacing(params))
                                     : 0;
                if (nInk != 0) {
                    if (nInk < 0)
                        best = k;
                } else if (m_nDirection == 0 ? nk.position > nb.position : nk.position < nb.position)
                    best = k;
            } else if (!nk.solid && !nb.solid) {
                // The earlier slot wins; best is earlier.
            } else {
                const bool bSolidWins = nSolid >= nHollowNow;
                if ((nk.solid != 0) == bSolidWins)
                    best = k;
            }
        }
        if (best < 0)
            break;
        picked[std::size_t(best)] = true;
        const StemNote& nb = m_notes[best];
        bool bKeep = true;
        for (const int s : staying) {
            const StemNote& ns = m_notes[s];
            // Heads a step apart cannot share a side of the stem, so a chord's second survives
            // only with its heads on opposite sides. Two solid heads two steps apart are both kept
            // unless the ink shows a single head. The same position on both sides is allowed on a
            // long stem only.
            if (ns.headLeft == nb.headLeft && std::abs(ns.position - nb.position) < 2)
                bKeep = false;
            else if (ns.headLeft == nb.headLeft && ns.solid && nb.solid && std::abs(ns.position - nb.position) == 2 &&
                     m_pRecognizer &&
                     NsOneHeadInk(m_pRecognizer->m_runPage, ns, PlaceMiddle2(ns), nb, PlaceMiddle2(nb),
                                  NsSpacing(params)))
                bKeep = false;
            else if (ns.headLeft != nb.headLeft && ns.position == nb.position && bShort)
                bKeep = false;
            if (!bKeep)
                break;
        }
        if (bKeep) {
            m_notes[best].found = 1;
            staying.push_back(best);
        }
    }

    // 5. Notes not kept go.
    for (int k = m_nNotes - 1; k >= 0; --k)
        if (!m_notes[k].found)
            RemoveNote(k, true);

    // 6. Solid or not.
    m_nHasSolid = 0;
    for (int k = 0; k < m_nNotes; ++k)
        if (m_notes[k].solid)
            m_nHasSolid = 1;

    // 7. A hollow head low on a stem whose other heads are solid, right of it.
    if (m_nNotes >= 2) {
        int nHigh = 0, nLow = 0, nSolidLeft = 0;
        for (int k = 0; k < m_nNotes; ++k) {
            if (m_notes[k].position > m_notes[nHigh].position)
                nHigh = k;
            if (m_notes[k].position < m_notes[nLow].position)
                nLow = k;
            nSolidLeft += m_notes[k].solid ? 1 : 0;
        }
        const StemNote& hi = m_notes[nHigh];
        const StemNote& lo = m_notes[nLow];
        const int nLowHeight = lo.headRect.bottom - lo.headRect.top;
        // The low head must end close to the stem's foot: for a stem of 80 rows and a head of 12,
        // the gap must be under min(40, 24) = 24 rows. Only a hollow head goes here, so
        // m_nHasSolid still holds.
        if (nSolidLeft > 0 && nSolidLeft < m_nNotes && hi.solid && !lo.solid && !hi.headLeft && !lo.headLeft &&
            m_stemRect.bottom - lo.headRect.bottom <
                std::min<int>((m_stemRect.bottom - m_stemRect.top) / 2, 2 * nLowHeight))
            RemoveNote(nLow, true);
    }
}

// --- the search ---------------------------------------------------------------------

int CLocStem::SearchNotes(CStaveParams& params)
{
    // The flag marks the first search. It turns on the StemNoteFinder pass, the head-width
    // statistics and the search for dots, all of which a repeated search leaves out.
    m_bFlag = 0;
    return RunNoteSearch(params);
}

int CLocStem::SearchNotesAgain(CStaveParams& params)
{
    m_bFlag = 1;
    return RunNoteSearch(params);
}

int CLocStem::RunNoteSearch(CStaveParams& params)
{
    // 1. A stem without extent.
    if (NsEmpty(m_stemRect))
        throw CLocExc_BadRect(m_stemRect.left, m_stemRect.top, m_stemRect.right, m_stemRect.bottom);
    // 2. Secondary beams.
    m_nValid = 0;
    // The mark is cleared first, so each early return below leaves the stem invalid. The beams are
    // looked for again here, as step 8 needs to know whether the stem has one.
    FindSecondaryBeams(0, params);
    FindSecondaryBeams(1, params);
    // 3. Heads.
    if (FindNoteHeads(params) == 0)
        return 0;
    // 4-5. Accidentals; dots in the first search only.
    FindAccidentals(params, 0);
    if (m_bFlag == 0) {
        FindDots(params);
        FindLooseDots(params);
        UpdateDotSummary();
    }
    // 6.
    if (m_nNotes == 0)
        return 0;
    // 7. The heads must sit at the stem's head end.
    UpdateDirection();
    const bool bReachTop = m_headsRect.top <= m_stemRect.top, bGapBottom = m_stemRect.bottom > m_headsRect.bottom;
    const bool bGapTop = m_headsRect.top > m_stemRect.top, bReachBottom = m_headsRect.bottom >= m_stemRect.bottom;
    // Direction 0 is a stem going up, so its heads belong at the foot. With a stem from row 100 to
    // 180 and heads from 96 to 110, the heads sit at the top while the stem runs on below, and the
    // notes are thrown away; direction 1 is the mirror image.
    if ((m_nDirection == 0 && bReachTop && bGapBottom) || (m_nDirection == 1 && bGapTop && bReachBottom)) {
        for (int k = m_nNotes - 1; k >= 0; --k)
            RemoveNote(k, true);
        m_nNotes = 0;
        return 0;
    }
    // 8. Flags of an unbeamed stem with a solid head.
    if (m_nHasSolid && !NsHasBeams(m_beamEnds[0]) && !NsHasBeams(m_beamEnds[1]) && m_pRecognizer) {
        m_flagRect = CRect(0, 0, 0, 0);
        // Flags hang at the end away from the heads: the top for direction 0, the bottom
        // otherwise. The hymnal font setting chooses which of two counters looks for them.
        const int bFlagsAtTop = m_nDirection == 0 ? 1 : 0;
        const int nFlags = RecogSettingOn(kSettingHymnalFonts)
                               ? CountStemFlagBands(*m_pRecognizer, m_stemRect, bFlagsAtTop, m_flagRect, params)
                               : CountStemFlags(*m_pRecognizer, m_stemRect, bFlagsAtTop, m_flagRect, params);
        if (nFlags > 0) {
            m_nFlagCount = nFlags;
            m_nFlagMark = 1;
            // The rectangle is first carried to the stem's free end, so that the dot removal below
            // covers the flag's full length.
            if (m_nDirection == 0)
                m_flagRect.top = m_stemRect.top;
            else
                m_flagRect.bottom = m_stemRect.bottom;
            // The end of the flag's stroke beside the head is no dot.
            DropDotsIn(m_flagRect);
        }
    }
    // 9.
    UpdateBounds(true);
    m_nValid = 1;
    return 1;
}

} // namespace bv
