// Hollow heads along a stem found with the stem-note nets: every staff
// position of a five-line stave that the stem spans and the ledger-line
// positions seen above and below the stave are tested beside the stem with
// the note-head test, and the nets for heads on a line or in a space
// decide. At most 16 results.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageStructure/StaveList.h"

#include <vector>

namespace bv {

class CLocStem;
class CStaveParams;
struct NoteTry;
struct StemNote;

class StemNoteFinder
{
public:
    static constexpr int kMaxResults = 16;

    struct Result
    {
        CRect rect{0, 0, 0, 0};
        // 1: right of the stem.
        int side = 0;
        int position = 0;
    };

    struct Context
    {
        // Median try width and height.
        int w = 0;
        int h = 0;
        // Beam bands of the top and the bottom end, grown by half a spacing.
        RectXYWH beamBand[2];
        // The stem grown by half a spacing above and below.
        RectXYWH extent;
    };

    StemNoteFinder(CLocStem& stem, CStaveParams& params, const NoteTry* pFirst, const NoteTry* pEnd);

    void Run(std::vector<Result>& results);

    // Steps, open for the tests. Positions j count half spaces down from
    // the top line.
    Context Measure() const;
    void ScanStave(const Context& ctx, std::vector<Result>& results);
    void ScanLedgers(const Context& ctx, std::vector<Result>& results);
    void ScanLedgerGroup(const std::vector<RectXYWH>& group, const LinesAtX& lines, const Context& ctx,
                         std::vector<Result>& results);
    void TestPosition(int j, int y, const Context& ctx, std::vector<Result>& results);
    // True when decided (a head answered by the net or refused by it).
    bool TestCandidate(const CRect& box, int side, int position, StemNote& note, std::vector<Result>& results);

private:
    CLocStem& m_stem;
    CStaveParams& m_params;
    const NoteTry* m_pFirst;
    const NoteTry* m_pEnd;
    int S = 0;
};

} // namespace bv
