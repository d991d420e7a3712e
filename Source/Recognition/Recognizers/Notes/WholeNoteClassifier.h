// Whole notes, which have no stem: a candidate box is cut into note-high
// slices, each fitted to a note outline and tested for the hollow oval of
// a whole note (size, crossings, the hole, two moment invariants, its
// staff position and its ledger lines), extended to chord neighbours and
// confirmed by the whole-notes net. The ledger-line counter of the note
// search is here too.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/StaveList.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
class CRleImage;
class CStaveParams;

// The net window of a note: the square of side 2 x (3a / 2) centred on
// the rectangle's centre.
RectXYWH NoteNetWindow(const RectXYWH& rect, int a);

// The ys of the stave and ledger lines crossing a window (right and bottom
// exclusive), at most nMax, top first, with the position code of the first
// in firstPosition. Answers the number of ledger lines seen; those outside
// the beam band (top >= bottom: none) widen the ledger rectangle.
int FindLinePositions(const CPageRecognizer& rec, const CRect& window, const LinesAtX& lines, int* pList, int nMax,
                      int& nCount, int& nFirstPosition, CRect& ledgerRect, int nBeamTop, int nBeamBottom);

class CWholeNoteClassifier
{
public:
    static constexpr int kMaxFound = 20;

    struct Found
    {
        CRect rect{0, 0, 0, 0};
        int code = 0;
    };

    // pProfile holds nProfileRoom 16-bit counts.
    CWholeNoteClassifier(const CRleImage* pPage, const StaveList* pStaves, std::int16_t* pProfile, int nProfileRoom,
                         CPageRecognizer* pRecognizer);

    bool ClassifyCandidate(const CRect& rect, int nStave, int& nOut, const CStaveParams* pParams);
    int FoundCount() const { return m_nFound; }
    const Found& FoundAt(int i) const { return m_found[i]; }
    void ClearFound() { m_nFound = 0; }
    void AddFound(const CRect& rect, int code);

    // Steps, in the order used; they work on the current stave (SetStave).
    bool SetStave(int nStave);
    bool TryNote(CRect& r);
    void TrimRows(CRect& r) const;
    void FitSides(CRect& r) const;
    void ExtendRows(CRect& r) const;
    int TestWholeNote(const CRect& r);
    void FindStaffLine(const CRect& r);
    void MeasureInterior(CRect r);
    int HoleWidth(const CRect& r);
    int HoleHeight(const CRect& r, double& dRatio) const;
    int PositionCode(const CRect& r) const;
    int CountCrossings(const CRect& r) const;
    int CheckLedgerLines(const CRect& r) const;
    void TryNeighbours(const CRect& n);

    const CRleImage* m_pPage = nullptr;
    const StaveList* m_pStaves = nullptr;
    std::int16_t* m_pProfile = nullptr;
    std::int32_t m_nProfileRoom = 0;
    CPageRecognizer* m_pRecognizer = nullptr;
    StaveRecord m_stave{};
    std::int32_t a = 0; // line spacing
    std::int32_t T = 0; // summed line thickness
    std::int32_t m_nSlices = 0;
    Found m_found[kMaxFound];
    std::int16_t m_nFound = 0;

    // The slice at hand.
    std::int16_t m_nCode = 0;
    std::int16_t m_nCrossings = 0;
    std::int16_t m_nWidth = 0;
    std::int16_t m_nHeight = 0;
    std::int16_t m_nHoleWidth = 0;
    std::int16_t m_nHoleHeight = 0;
    std::uint8_t m_bOnLine = 0;
    std::int16_t m_nLineY = 0;
    std::int16_t m_nLedgerSeen = 0;
    std::int16_t m_nLedgerExpected = 0;
    std::int16_t m_nResult = 0;
    double m_dHoleRatio = 0.0;
    std::int32_t m_nMeanHoleWidth = 0;
    double m_dInvariant1 = 0.0;
    double m_dInvariant2 = 0.0;

    // For the page.
    std::int16_t m_nAccepted = 0;
    double m_dMeanHeight = 0.0;
    double m_dMeanWidth = 0.0;

private:
    // The black column run through (x, y): its height, 0 when white.
    int ColumnHeight(int x, int y) const;
    bool RowWhiteAcross(int y, int left, int right) const;
    bool RowBlackAcross(int y, int left, int right) const;
    LinesAtX LinesAt(int x) const;
};

} // namespace bv
