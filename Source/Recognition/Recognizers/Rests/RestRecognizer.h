// Rests: a candidate component is fitted to its ink, cut free of staff-line
// stubs and tried as a whole or half rest by its place on the staff and its
// solid shape, then as an eighth, sixteenth, thirty-second and quarter rest
// by fuzzy templates over shape measurements. A second way classifies a
// page region with the rests net.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/StaveList.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>

namespace noveral {
struct SymbolData;
}

namespace bv {

class CPageRecognizer;
class CRleImage;
class CLocStave;

// One template row: a value inside (lower, upper) contributes
// 1 - |value - centre|; an unbounded row always contributes.
struct RestTemplateRow
{
    double lower;
    double upper;
    double centre;
    bool bounded = true;
};

// The mean contribution of the rows.
double RestTemplateScore(const RestTemplateRow* pRows, const double* pValues, int n);

// The quarter rest's verdict on a score: accept above 0.835, refuse below
// 0.7, else try again on the untrimmed rectangle.
enum class QuarterVerdict
{
    Accept,
    Refuse,
    Retry
};
QuarterVerdict QuarterVerdictOf(double dScore);

// Rest values.
enum RestValue : int
{
    kRestWhole = 2,
    kRestHalf = 3,
    kRestQuarter = 4,
    kRestEighth = 5,
    kRestSixteenth = 6,
    kRestThirtySecond = 7,
    kRestNone = 15
};

class CRestRecognizer
{
public:
    // pProfile holds nProfileRoom 16-bit counts; a profile longer than that
    // reads as empty.
    CRestRecognizer(CPageRecognizer* pContext, const CRleImage* pPage, void* pSecondPage, void* pOwner,
                    const StaveList* pStaves, std::int16_t* pProfile, int nProfileRoom);

    // True when r is a rest of value 2-7; for quarter to thirty-second
    // rests r becomes the measured rectangle. Right and bottom exclusive.
    bool IsRest(CRect& r, int nStave, int& nValue, int& nConfidence);
    // False for a stave above 35 or one the page does not have.
    bool SetStave(const CRect& r, int nStave);
    bool IsWholeOrHalfRest(CRect& q);

    // The typed tests on a prepared rectangle; r becomes the rectangle
    // measured when they accept.
    bool IsEighthRest(CRect& q);
    bool IsSixteenthRest(CRect& q);
    bool IsThirtySecondRest(CRect& q);
    bool IsQuarterRest(CRect& q);

    // --- measurements ---
    void FitRowsToInk(CRect& q, int a, int b);
    void WidenBetweenRows(CRect& q, int y0, int y1);
    void WidenToBands(CRect& q);
    void TrimLineStubs(CRect& q);
    double FullColumnShare(const CRect& q);
    double FullRowShare(const CRect& q);
    bool IsJagged(const CRect& q);
    void MeasureStem(const CRect& q);
    void MeasureSixteenthHook1(const CRect& q);
    void MeasureSixteenthHook2(const CRect& q);
    void MeasureThirtySecondHook1(const CRect& q);
    void MeasureThirtySecondHook2(const CRect& q);
    void MeasureThirtySecondHook3(const CRect& q);
    void MeasureEighthFlag(const CRect& q);
    // The traced rectangle of a quarter rest; false when its first checks
    // refuse it.
    bool TraceQuarter(CRect& q);
    double StraightRun(const CRect& q);
    void MeasureZigzag(const CRect& q);

    // --- the rests net (rectangles as x, y, width, height) ---
    noveral::SymbolData ClassifyWithNet(const RectXYWH& r, CLocStave& stave, int& nValue);
    int ClassifyNetLabel(const RectXYWH& c, const RectXYWH& square, noveral::SymbolData& out, CLocStave& stave);
    RectXYWH ExtendRight(const RectXYWH& r, CLocStave& stave, const LinesAtX& lines);
    int LineGapInk(const RectXYWH& c, bool bAbove, const LinesAtX& lines, CLocStave& stave);

    // A hook's or flag's measures.
    struct HookMeasure
    {
        double height = 0.0;
        double width = 0.0;
        double fill = 0.0;
    };

    CPageRecognizer* m_pContext = nullptr;
    const CRleImage* m_pPage = nullptr;
    void* m_pSecondPage = nullptr;
    void* m_pOwner = nullptr;
    const StaveList* m_pStaves = nullptr;
    std::int16_t* m_pProfile = nullptr;
    std::int32_t m_nProfileRoom = 0;

    // The rectangle given to SetStave and the stave's limits.
    std::int32_t m_nHeight = 0;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nFifth = 0; // H / 5
    std::int32_t m_nLimit = 0; // S = H + 4m

    double m_quarter[13] = {};
    double m_eighth[9] = {};
    double m_sixteenth[12] = {};
    double m_thirtySecond[15] = {};
    double m_dQuarterScore = 0.0;
    double m_dEighthScore = 0.0;
    double m_dSixteenthScore = 0.0;
    double m_dThirtySecondScore = 0.0;

    // Whole/half: A hangs from a line, B sits on one.
    std::uint8_t m_bHangs = 0;
    std::uint8_t m_bSits = 0;
    double m_wholeHalf[3] = {};

    LinesAtX m_lines[9] = {};
    StaveRecord m_stave{};
    std::int32_t m_nStave = -1;
    std::int32_t m = 0; // line spacing
    std::int32_t H = 0; // stave height

    // Measurement boxes: the stem, hook 1, hook 2 of three, and the box the
    // eighth's flag, the sixteenth's hook 2 and the thirty-second's hook 3
    // share.
    CRect m_stemBox;
    CRect m_hook1Box;
    CRect m_hook2Box;
    CRect m_flagBox;
    HookMeasure m_hook1;
    HookMeasure m_hook2;
    HookMeasure m_hook3;
    HookMeasure m_flag;
    double m_dStemLength = 0.0;
    double m_dStemWidth = 0.0;
    // The quarter rest's zigzag and peak-column measures: lower bend,
    // waist, upper bend (position, count) and peak (position, count).
    double m_zigzag[6] = {};
    double m_peak[2] = {};

    // --- run lookups (0 black, 1 white); outside the page everything is
    // one white gap ---
    int RowRun(int y, int x, int& nStart, int& nEnd) const;
    int ColumnRun(int x, int y, int& nStart, int& nEnd) const;
    bool RowWhiteAcross(int y, int a, int b) const;
    bool RowBlackAcross(int y, int a, int b) const;
    bool ColumnWhiteAcross(int x, int y0, int y1) const;
    // The first black run of row y starting at or after x and before
    // nLimit.
    bool NextBlackRun(int y, int x, int nLimit, int& nStart, int& nEnd) const;
    // Profiles of the rectangle into the buffer: the entry count (0 when
    // empty or too long for the buffer); rows and columns off the page
    // count 0.
    int RowProfile(const CRect& r);
    int ColumnProfile(const CRect& r);

private:
    // The five lines at column x (scratch record k).
    const LinesAtX& LinesAt(int x, int k = 0);
    int Line(const LinesAtX& lines, int k) const;
    int LineDist(const LinesAtX& lines, int y) const;
    bool InStaffBand(const CRect& q, const LinesAtX& lines, int e) const;
    void ClearBoxes();
    void ShareMeasures(const CRect& q, double& dColumns, double& dRows);
    double HeightRatio(const CRect& q, int k) const;
    double WidthRatio(const CRect& q) const;
    // The opening of the eighth, sixteenth and thirty-second tests.
    void CutLineBelow(CRect& q);
    // Hook measurement with the member's choices.
    struct HookPlan
    {
        int windowSteps;      // window top = top + steps x m
        double windowHeight;  // in m
        const CRect* pMoveOn; // moved on when the fitted top equals its top
        bool columnStart;
        bool growUp;
        bool fillRestarts;
        bool averaging;
        bool jumpRule;
        bool firstEmpty;      // first empty row from the top
        bool emptyFrom10;
        bool growDown;
        bool liftedBottom;
    };
    void MeasureHook(const CRect& q, const HookPlan& plan, CRect& box, HookMeasure& out);
    // The ball's right edge from x0 over the window rows (step 4 of the
    // hook measurement, without its retry).
    int BallRight(int x0, int top, int bottom) const;
    double Fill(const CRect& box);
    bool QuarterMeasures(const CRect& r);
    double ScoreQuarter() const;
};

} // namespace bv
