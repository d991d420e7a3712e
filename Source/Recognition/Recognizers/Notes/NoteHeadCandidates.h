// Solid note-head candidates beside one stem: for each requested staff
// position a dense, head-sized block of ink within one line spacing left
// or right of the stem; overlapping answers are reduced to the best set
// of answers that do not overlap.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPageRecognizer;
class CStaveParams;

class CNoteHeadCandidateFinder
{
public:
    static constexpr int kMaxRequests = 100;
    static constexpr int kMaxAnswers = 100;

    struct Request
    {
        std::int32_t position = 0;
        std::int32_t y = 0;
    };

    CNoteHeadCandidateFinder(const CRect& stemRect, CPageRecognizer* pRecognizer, CStaveParams* pParams);

    // False when the list is full.
    bool AddRequest(int nPosition, int y);
    int RequestCount() const { return m_nRequests; }
    void Run();

    // Answers: score (per mille), head rectangle, headLeft (1 when the stem
    // centre lies at or right of the head's centre) and position.
    int AnswerCount() const { return m_nAnswers; }
    const StemNote& Answer(int i) const { return m_answers[std::size_t(i)]; }

    // Steps, open for the tests.
    // The head window at y: its rectangle (empty when none) and ink sum.
    RectXYWH FindHead(int y, int& nSum);
    bool SideIsDense(const RectXYWH& R, int nSide);
    // The n-column window of rect with the largest ink (leftmost on ties);
    // sum -1 when rect is narrower than n.
    RectXYWH BestWindow(const RectXYWH& rect, int n, int& nSum);
    // The dip column inside B, -1 when none.
    int FindDip(const RectXYWH& B);
    void ResolveOverlaps();
    std::vector<int> ChooseSubset(const std::vector<int>& group) const;
    bool IsBetterSet(const std::vector<int>& best, const std::vector<int>& candidate) const;
    int MeanScore(const std::vector<int>& set) const;

    Request m_requests[kMaxRequests];
    std::int32_t m_nRequests = 0;
    RectXYWH m_stem;
    CStaveParams* m_pParams = nullptr;
    CPageRecognizer* m_pRecognizer = nullptr;
    // Line spacing.
    std::int32_t a = 0;
    std::vector<StemNote> m_answers;
    std::int32_t m_nAnswers = 0;

private:
    // Column counts of rect; empty when it leaves the page.
    std::vector<std::int16_t> Profile(const RectXYWH& rect) const;
    void Remove(int i);
};

} // namespace bv
