// Tuplet marks of a page: a number (2 to 10) over a beam, a bracket with a
// number in its gap, half brackets beside a number, or an arc with a
// number. The line-symbol locator keeps them in its tuplet array until the
// page is emitted; the searches below fill that array.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"
#include "AfxObject.h"

#include <cstdint>
#include <vector>

namespace bv {

class CArcheInfo;
class CLocBeamPage;
class CLocLineSymbols;
class CPageRecognizer;
class CRecogPageResult;
class CRleImage;
class CStaveParams;
struct LineSegment;

// Setting: tuplet recognition (triplets only is the page result's).
constexpr unsigned kSettingTupletRecognition = 517;


class CTuplet : public CObject
{
public:
    enum Kind : std::int32_t
    {
        kArc = 0,
        kBracket = 1,
        kBeam = 2,
        kUnconfirmed = 3,
    };

    // Unconfirmed, number 3, no parts, stave 0, side +1.
    CTuplet(CRleImage* pPage, CPageRecognizer* pRecognizer, CLocLineSymbols* pLocator = nullptr);
    // Copies every field; a number below 2 becomes 3.
    CTuplet(const CTuplet& other);
    CTuplet& operator=(const CTuplet& other);
    ~CTuplet() override;

    // The part becomes the rectangle; the bounding rectangle takes it in
    // (the smaller top, the larger bottom, and that part's outer edge).
    void SetLeftPart(const CRect& rect);
    void SetRightPart(const CRect& rect);
    // Clamped to the page's staves.
    void SetStave(int nStave);
    void SetSide(int nSide) { m_nSide = nSide; }
    // Values below 2 become 3.
    void SetNumber(int nNumber);

    // Both parts present.
    bool Complete() const;
    // The bounding rectangle meets the rectangle, bounds inclusive.
    bool Intersects(const CRect& rect) const;
    // Complete, and the rectangle lies inside the bounding rectangle
    // widened by 10 on every side.
    bool Covers(const CRect& rect) const;
    // Where the number is looked for: between the parts, or nWidth pixels
    // beside a lone part on its open side, at the rows within the bounding
    // height of its edge (bottom for side > 0, else top); empty otherwise.
    CRect NumberRegion(int nWidth) const;

    CRleImage* m_pPage = nullptr;
    std::int32_t m_nSide = 1;
    std::int32_t m_nStave = 0;
    CRect m_rect;
    CRect m_leftPart;
    CRect m_rightPart;
    CLocLineSymbols* m_pLocator = nullptr;
    CPageRecognizer* m_pRecognizer = nullptr;
    std::int32_t m_nNumber = 3;
    CRect m_numberRect;
    std::int32_t m_nKind = kUnconfirmed;
};

// The locator's tuplet array (owned pointers).
using CTupletArray = CArray<CTuplet*>;

// Whether a number rectangle covers the rectangle: intersection area x 1000
// over the rectangle's area above 649.
bool NumberRectCovers(const CRect& numberRect, const CRect& rect);

// --- line helpers (also used by the endings) ---
// Thin-line extension of a horizontal line through row y, columns nLeft..
// nRight inclusive: each end moves on along the ink while the vertical run
// at the end is thinner than T/5 + 2. A tolerance lets the walk jump a gap
// of that many columns. The rows the walk ended on go to pLeftRow and
// pRightRow when given.
void ExtendThinLine(const CRleImage& page, int& nLeft, int& nRight, int y, int nT, int nLeftGap = 0,
                    int nRightGap = 0, int* pLeftRow = nullptr, int* pRightRow = nullptr);
// The longest vertical reach from row y among the columns x0..x1, each
// column's run through y joined with the touching runs of its neighbours:
// its length and direction (+1 down, -1 up; 0 without ink).
struct HookReach
{
    int length = 0;
    int direction = 0;
};
HookReach MeasureHook(const CRleImage& page, int x0, int x1, int y);

// --- number reading ---
// Number reading runs only when the page's three images are there.
bool CanReadTupletNumber(const CPageRecognizer& rec);
// The number in the region (2..10), else -1; the region becomes the
// number's rectangle. nStave gives the measures; bTwoDigits allows the
// moved region and the tens digit.
int ReadTupletNumber(CPageRecognizer& rec, int nStave, CRect& region, bool bTwoDigits);
// One word read by the recognizer's word engine in a region between S and
// 3S high: the digit of its first word starting with one ('O', 'o' read as
// 0), else -1; the region becomes the word's rectangle.
int ReadWordDigit(CPageRecognizer& rec, int nStave, CRect& region);

// --- searches (the locator's steps) ---
// Before the staves: the number over each beam with more than one stem.
void FindBeamTuplets(CLocLineSymbols& loc);
void FindBeamTupletsOf(CLocLineSymbols& loc, const CLocBeamPage& beam);
// The number over one beam segment (regions A to D); true with the tuplet
// made a beam tuplet.
bool BeamTupletSearch(CLocLineSymbols& loc, const LineSegment& segment, const CLocBeamPage& beam, CTuplet& tuplet);
// A bracket (or half bracket) from a seed run above or below the current
// stave; true when something was added or paired.
bool TryTupletBracket(CLocLineSymbols& loc, const CRect& seed);
// Pairs a new half bracket with the array's ones, else appends a copy.
void PairHalfBracket(CLocLineSymbols& loc, const CTuplet& half);
// After the staves: half brackets beside the text areas and words 3, 5, 6.
void FindTextNumberBrackets(CLocLineSymbols& loc);
// The last chance of a tuplet with one part, with its own stave's measures.
void CompleteOneSided(CLocLineSymbols& loc, CTuplet& tuplet);
// An arc traced outside the staves with a number beside it becomes a
// tuplet: true drops the arc.
bool ArcIsTuplet(CLocLineSymbols& loc, const CArcheInfo& arc);
// Drops arcs lying under the parts of complete brackets.
void DropArcsUnderBrackets(CLocLineSymbols& loc);

// --- emission ---
bool IsTupletDuplicate(const CTupletArray& tuplets, int i);
bool IsTupletEmittable(CPageRecognizer& rec, const CTupletArray& tuplets, int i);
void EmitTuplet(CPageRecognizer& rec, const CTuplet& tuplet, CRecogPageResult& result, int nSlot);

} // namespace bv
