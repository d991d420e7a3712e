/*
 * Looks beside a stem for solid ink blocks one spacing square at the requested heights and scores
 * each by its ink density. Callers queue heights with AddRequest and then call Run, which drops
 * repeated positions, lets FindHead settle on one window per request and stores the hits as
 * answers. ResolveOverlaps then splits the answers into clusters of overlapping windows and keeps
 * the set ChooseSubset prefers from each. Ink is measured through Profile, whose column counts are
 * summed over sliding windows and compared as integer shares per mille.
 */
#include "Recognition/Recognizers/Notes/NoteHeadCandidates.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace {

RectXYWH NhXYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int NhArea(const RectXYWH& r)
{
    return r.width > 0 && r.height > 0 ? r.width * r.height : 0;
}

} // namespace

CNoteHeadCandidateFinder::CNoteHeadCandidateFinder(const CRect& stemRect, CPageRecognizer* pRecognizer,
                                                   CStaveParams* pParams)
    : m_stem(NhXYWH(stemRect)), m_pParams(pParams), m_pRecognizer(pRecognizer),
      m_answers(std::size_t(kMaxAnswers), StemNote(pRecognizer))
{
    if (pParams && pParams->m_pStave)
        a = pParams->m_pStave->w[kSwSpacing];
}

bool CNoteHeadCandidateFinder::AddRequest(int nPosition, int y)
{
    // Repeats count towards the limit, since they are removed only in Run.
    if (m_nRequests >= kMaxRequests)
        return false;
    m_requests[m_nRequests].position = nPosition;
    m_requests[m_nRequests].y = y;
    ++m_nRequests;
    return true;
}

std::vector<std::int16_t> CNoteHeadCandidateFinder::Profile(const RectXYWH& rect) const
{
    // An empty result means the rectangle could not be measured, and each caller decides what that
    // implies: SideIsDense then keeps the side, while BestWindow and FindDip report failure with
    // -1.
    std::vector<std::int16_t> counts;
    if (!m_pRecognizer || rect.width <= 0 || rect.height <= 0 ||
        !m_pRecognizer->IsRectInPage(rect.left, rect.top, rect.width, rect.height))
        return counts;
    counts.assign(std::size_t(rect.width), 0);
    m_pRecognizer->m_runPage.ColumnProfileInRect(rect, counts.data());
    return counts;
}

void CNoteHeadCandidateFinder::Run()
{
    // 1. Each position once.
    int n = 0;
    // Of several requests for one position the first wins, along with its y. Compacting in place
    // works because n never passes i.
    for (int i = 0; i < m_nRequests; ++i) {
        bool bSeen = false;
        for (int k = 0; k < n && !bSeen; ++k)
            bSeen = m_requests[k].position == m_requests[i].position;
        if (!bSeen)
            m_requests[n++] = m_requests[i];
    }
    m_nRequests = n;

    // 2. A head window per request.
    m_nAnswers = 0;
    const int nStemCentre = (2 * m_stem.left + m_stem.width - 1) / 2;
    for (int i = 0; i < m_nRequests && m_nAnswers < kMaxAnswers; ++i) {
        int nSum = 0;
        const RectXYWH r = FindHead(m_requests[i].y, nSum);
        if (r.width <= 0 || r.height <= 0)
            continue;
        StemNote& answer = m_answers[std::size_t(m_nAnswers++)];
        answer.Reset();
        // Ink per mille of the window, cut to a whole number: 300 black pixels in 20 by 20 give
        // 750.
        answer.score = double(std::int64_t(nSum) * 1000 / (std::int64_t(r.width) * r.height));
        answer.headRect = r.ToCRect();
        answer.headLeft = nStemCentre >= (2 * r.left + r.width - 1) / 2 ? 1 : 0;
        answer.position = m_requests[i].position;
    }

    // 3. The best set of every group of overlapping answers.
    ResolveOverlaps();
}

RectXYWH CNoteHeadCandidateFinder::FindHead(int y, int& nSum)
{
    nSum = 0;
    const RectXYWH none(0, 0, 0, 0);
    if (!m_pRecognizer || a <= 0)
        return none;
    // 1. The window one spacing either side of the stem.
    RectXYWH R(m_stem.left - a - 1, y - a / 2, m_stem.width + 2 * a + 2, a);
    // With a at 20, a stem at column 100 that is 3 wide and y at 200, R covers columns 79 to 123
    // and rows 190 to 209. A window partly off the page is refused whole.
    if (!m_pRecognizer->IsRectInPage(R.left, R.top, R.width, R.height))
        return none;

    // 2. A side that is not dense next to the stem is cut off.
    int left = R.left, right = R.left + R.width;
    const bool bLeftDense = SideIsDense(R, 0);
    const bool bRightDense = SideIsDense(R, 1);
    // A light side keeps no more than one stem width beyond the stem. In the example, cutting the
    // left moves the edge to 97 and leaves 27 columns; cutting both sides leaves 9, too few for a
    // head.
    if (!bLeftDense)
        left = std::max(left, m_stem.left - m_stem.width);
    if (!bRightDense)
        right = std::min(m_stem.left + 2 * m_stem.width, right);
    R.left = left;
    R.width = right - left;

    // 3. Narrower than a spacing: no head.
    if (R.width < a)
        return none;

    // 4. The densest spacing-wide window.
    int nBest = 0;
    RectXYWH B = BestWindow(R, a, nBest);
    if (nBest < 0)
        return none;

    // 5. A dip between two blocks cuts the window at the dip.
    const int d = FindDip(B);
    if (d >= 0) {
        // The part holding the stem is kept, and a dip on the stem itself changes nothing. If the
        // rest is narrower than a or cannot be measured, the first window stands.
        RectXYWH R2 = R;
        if (d < m_stem.left) {
            R2.width = R.left + R.width - d;
            R2.left = d;
        } else if (d > m_stem.left + m_stem.width - 1) {
            R2.width = d - R.left;
        }
        if ((R2.left != R.left || R2.width != R.width) && R2.width >= a) {
            int nSum2 = 0;
            const RectXYWH B2 = BestWindow(R2, a, nSum2);
            if (nSum2 >= 0) {
                B = B2;
                nBest = nSum2;
            }
        }
    }

    // 6. The window's centre must be more than 699 per mille ink.
    const int cw = 2 * ((B.width + 2) / 4), ch = 2 * ((B.height + 2) / 4);
    // About half the window each way: 20 by 20 gives a centre of 10 by 10, which needs 70 black
    // pixels. A shape dark at its rim but light inside fails here even if its window sum is high.
    const RectXYWH C(B.left + (B.width - cw) / 2, B.top + (B.height - ch) / 2, cw, ch);
    if (NhArea(C) == 0)
        return none;
    const std::vector<std::int16_t> centre = Profile(C);
    if (centre.empty())
        return none;
    std::int64_t nInk = 0;
    for (const std::int16_t c : centre)
        nInk += c;
    if (nInk * 1000 / NhArea(C) <= 699)
        return none;
    nSum = nBest;
    return B;
}

// Tests the columns beside the stem, a third of the height wide, and demands 334 per mille from
// every run a seventh of the height wide. With h at 20 that is 7 columns and runs of 3, each
// needing 21 of 60 pixels, so one light gap fails the side. When nothing can be measured the
// answer is true and the side is not cut.
bool CNoteHeadCandidateFinder::SideIsDense(const RectXYWH& R, int nSide)
{
    const int h = R.height;
    const int d = (2 * h + 3) / 6;
    int from = 0, to = 0;
    if (nSide == 0) {
        from = std::max(R.left, m_stem.left - d);
        to = m_stem.left;
    } else {
        from = m_stem.left + m_stem.width;
        to = std::min(from + d, R.left + R.width);
    }
    if (to <= from || h == 0)
        return true;
    const int n = (2 * h + 7) / 14;
    if (to - from < n || n <= 0)
        return true;
    const std::vector<std::int16_t> counts = Profile(RectXYWH(from, R.top, to - from, h));
    if (counts.empty())
        return true;
    int nSum = 0;
    for (int i = 0; i < n; ++i)
        nSum += counts[std::size_t(i)];
    for (int i = 0;; ++i) {
        if (std::int64_t(nSum) * 1000 / (std::int64_t(n) * h) < 334)
            return false;
        if (i + n >= int(counts.size()))
            break;
        nSum += counts[std::size_t(i + n)] - counts[std::size_t(i)];
    }
    return true;
}

RectXYWH CNoteHeadCandidateFinder::BestWindow(const RectXYWH& rect, int n, int& nSum)
{
    nSum = -1;
    if (n <= 0 || rect.width < n)
        return RectXYWH(rect.left, rect.top, n, rect.height);
    const std::vector<std::int16_t> counts = Profile(rect);
    if (counts.empty())
        return RectXYWH(rect.left, rect.top, n, rect.height);
    int nRun = 0;
    for (int i = 0; i < n; ++i)
        nRun += counts[std::size_t(i)];
    int nBest = nRun, nAt = 0;
    for (int i = 1; i + n <= rect.width; ++i) {
        nRun += counts[std::size_t(i + n - 1)] - counts[std::size_t(i - 1)];
        if (nRun > nBest) {
            nBest = nRun;
            nAt = i;
        }
    }
    nSum = nBest;
    return RectXYWH(rect.left + nAt, rect.top, n, rect.height);
}

// Looks for a light gap between two dark blocks in the window and returns the middle column of the
// lightest run, or -1. Runs are a seventh of the width: 20 columns give runs of 3.
int CNoteHeadCandidateFinder::FindDip(const RectXYWH& B)
{
    const int len = B.width;
    const int n = (2 * len + 7) / 14;
    if (n <= 0 || len < n || B.height <= 0)
        return -1;
    const std::vector<std::int16_t> counts = Profile(B);
    if (counts.empty())
        return -1;
    // Sums of every n-column run.
    std::vector<int> runs(std::size_t(len - n + 1), 0);
    int nRun = 0;
    for (int i = 0; i < n; ++i)
        nRun += counts[std::size_t(i)];
    runs[0] = nRun;
    for (int i = 1; i + n <= len; ++i) {
        nRun += counts[std::size_t(i + n - 1)] - counts[std::size_t(i - 1)];
        runs[std::size_t(i)] = nRun;
    }
    int k = 0;
    for (int i = 1; i < int(runs.size()); ++i)
        if (runs[std::size_t(i)] < runs[std::size_t(k)])
            k = i;
    const std::int64_t nFull = std::int64_t(n) * B.height;
    auto density = [&](int sum) { return int(std::int64_t(sum) * 1000 / nFull); };
    // The densest n-column run of columns [from, to).
    auto densest = [&](int from, int to) {
        int best = -1;
        for (int i = from; i + n <= to; ++i)
            best = std::max(best, density(runs[std::size_t(i)]));
        return best;
    };
    if (k < n || len - (k + n) < n)
        return -1;
    const int nLeft = densest(0, k), nRight = densest(k + n, len);
    if (nLeft < 500 || nRight < 500)
        return -1;
    const int nDip = density(runs[std::size_t(k)]);
    // The drop is measured against the block on the stem's side, as this is the part FindHead
    // keeps when it cuts.
    const bool bTowardRight = (2 * B.left + B.width - 1) / 2 < (2 * m_stem.left + m_stem.width - 1) / 2;
    const int nToward = bTowardRight ? nRight : nLeft;
    if (nToward - nDip < 250)
        return -1;
    return B.left + k + n / 2;
}

void CNoteHeadCandidateFinder::Remove(int i)
{
    for (int k = i; k + 1 < m_nAnswers; ++k)
        m_answers[std::size_t(k)] = m_answers[std::size_t(k + 1)];
    --m_nAnswers;
}

void CNoteHeadCandidateFinder::ResolveOverlaps()
{
    // Answers before nHandled are final. Each pass takes one cluster from there on and replaces it
    // by its chosen members.
    int nHandled = 0;
    while (nHandled < m_nAnswers) {
        // 1. The group of the first unhandled answer.
        std::vector<int> group{nHandled};
        bool bGrew = true;
        while (bGrew) {
            bGrew = false;
            // After each addition the scan starts over, because the new member may reach answers
            // that touched none before. Two heads that are apart thus share a cluster when both
            // overlap a third.
            for (int j = nHandled + 1; j < m_nAnswers && !bGrew; ++j) {
                if (std::find(group.begin(), group.end(), j) != group.end())
                    continue;
                const RectXYWH rj = NhXYWH(m_answers[std::size_t(j)].headRect);
                for (const int m : group) {
                    const RectXYWH rm = NhXYWH(m_answers[std::size_t(m)].headRect);
                    // With 20 by 20 windows the limit is 60 of 400 shared pixels, and ChooseSubset
                    // rejects pairs from the same count.
                    if (std::int64_t(IntersectionArea(rm, rj)) * 1000 >= std::int64_t(150) * NhArea(rm) &&
                        NhArea(rm) > 0) {
                        group.push_back(j);
                        bGrew = true;
                        break;
                    }
                }
            }
        }
        // 2. The chosen members go to the front of the unhandled part.
        const std::vector<int> chosen = ChooseSubset(group);
        // Copied before Remove shifts the records and makes the chosen indices stale; for the same
        // reason the removal goes from the highest index down.
        std::vector<StemNote> kept;
        for (const int c : chosen)
            kept.push_back(m_answers[std::size_t(c)]);
        std::vector<int> gone = group;
        std::sort(gone.begin(), gone.end());
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            Remove(*it);
        // Insert the kept ones at nHandled.
        const int nKept = int(kept.size());
        // Runs backwards so that no answer is overwritten before it has moved. No more are put
        // back than were removed, so the slots suffice.
        for (int k = m_nAnswers - 1; k >= nHandled; --k)
            m_answers[std::size_t(k + nKept)] = m_answers[std::size_t(k)];
        for (int k = 0; k < nKept; ++k)
            m_answers[std::size_t(nHandled + k)] = kept[std::size_t(k)];
        m_nAnswers += nKept;
        nHandled += std::max(nKept, 1);
        if (nKept == 0)
            --nHandled;
    }
}

std::vector<int> CNoteHeadCandidateFinder::ChooseSubset(const std::vector<int>& group) const
{
    const int k = int(group.size());
    std::vector<int> best;
    if (k == 0)
        return best;
    int nSucceeded = 0;
    // A linked cluster of two or more holds an overlapping pair, so the whole of it need not be
    // tried; at most four answers survive.
    for (int n = std::max(1, std::min(k - 1, 4)); n >= 1; --n) {
        // Every combination of n members, as index vectors.
        std::vector<int> pick(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            pick[std::size_t(i)] = i;
        for (;;) {
            std::vector<int> set;
            for (const int p : pick)
                set.push_back(group[std::size_t(p)]);
            bool bOverlap = false;
            for (std::size_t i = 0; i < set.size() && !bOverlap; ++i) {
                const RectXYWH ri = NhXYWH(m_answers[std::size_t(set[i])].headRect);
                for (std::size_t j = i + 1; j < set.size() && !bOverlap; ++j) {
                    const RectXYWH rj = NhXYWH(m_answers[std::size_t(set[j])].headRect);
                    bOverlap = std::int64_t(IntersectionArea(ri, rj)) * 1000 > std::int64_t(149) * NhArea(ri);
                }
            }
            if (!bOverlap) {
                if (nSucceeded == 0)
                    nSucceeded = n;
                if (IsBetterSet(best, set))
                    best = set;
            }
            // Next combination.
            int i = n - 1;
            // Finds the rightmost index that can still grow; those after it are then reset: for
            // two of four, 0 3 is followed by 1 2.
            while (i >= 0 && pick[std::size_t(i)] == k - n + i)
                --i;
            if (i < 0)
                break;
            ++pick[std::size_t(i)];
            for (int j = i + 1; j < n; ++j)
                pick[std::size_t(j)] = pick[std::size_t(j - 1)] + 1;
        }
        // Stops one size below the largest that worked: if 3 is the first size to fit, sets of 2
        // still compete but single answers do not.
        if (nSucceeded != 0 && n <= nSucceeded - 1)
            break;
    }
    return best;
}

// A top score more than 100 ahead decides at once. Otherwise the larger set wins if its own scores
// lie within 100 of each other, and failing that the higher mean. So 880 and 820 beat a lone 900,
// while 850 and 700 lose to it with a mean of 775.
bool CNoteHeadCandidateFinder::IsBetterSet(const std::vector<int>& best, const std::vector<int>& candidate) const
{
    if (candidate.empty())
        return false;
    if (best.empty())
        return true;
    auto range = [&](const std::vector<int>& set, int& lo, int& hi) {
        lo = INT_MAX;
        hi = INT_MIN;
        for (const int i : set) {
            const int s = int(m_answers[std::size_t(i)].score);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    };
    int bLo = 0, bHi = 0, cLo = 0, cHi = 0;
    range(best, bLo, bHi);
    range(candidate, cLo, cHi);
    if (cHi > bHi + 100)
        return true;
    if (bHi > cHi + 100)
        return false;
    if (candidate.size() < best.size() && bHi - bLo <= 100)
        return false;
    if (candidate.size() > best.size() && cHi - cLo <= 100)
        return true;
    return MeanScore(candidate) > MeanScore(best);
}

int CNoteHeadCandidateFinder::MeanScore(const std::vector<int>& set) const
{
    if (set.empty())
        return 0;
    int nSum = 0;
    for (const int i : set)
        nSum += int(m_answers[std::size_t(i)].score);
    return nSum / int(set.size());
}

} // namespace bv
