// Clefs of the page: the scans at a stave's left end (bass, treble, C clef,
// percussion) and their decision, the clef search inside measures, and the
// shape scores the scans rate their candidates with. Clef kinds: 1 treble,
// 2 bass, 3 to 5 the C clef on the second to fourth line, 10 percussion;
// 0x80 marks a change inside the stave.
#pragma once

#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPageRecognizer;

constexpr int kClefKindTreble = 1;
constexpr int kClefKindBass = 2;
constexpr int kClefKindPercussion = 10;
// Treble and bass clefs with an 8 above or below.
constexpr int kClefKindTrebleOctaveUp = 6;
constexpr int kClefKindTrebleOctaveDown = 7;
constexpr int kClefKindBassOctaveUp = 8;
constexpr int kClefKindBassOctaveDown = 9;
constexpr int kClefChange = 0x80;
// Inside the stave a candidate must score above this.
constexpr double kClefInsideAccept = 0.86;

// One rule's weight, support and plateau.
struct ClefRuleLimits
{
    double weight;
    double low;
    double high;
    double plateauLow;
    double plateauHigh;
};
constexpr int kTrebleRules = 9;
constexpr int kCClefRules = 10;
constexpr int kBassRules = 11;
// Rule 0 of the treble table is the inside form; kTrebleRule0AtStart the
// stave-start one.
extern const ClefRuleLimits kTrebleClefRules[kTrebleRules];
extern const ClefRuleLimits kTrebleRule0AtStart;
extern const ClefRuleLimits kCClefRuleTable[kCClefRules];
extern const ClefRuleLimits kBassClefRules[kBassRules];

// The rules of the last scoring (value and membership per rule) and the
// score; count 0 when the candidate was rejected before the rules.
struct ClefScoreTrace
{
    FuzzyRule rules[kBassRules + 1];
    int count = 0;
    double score = 0.0;
};

// Profile buffers of the scans and scores, grown on demand.
struct ClefWork
{
    std::vector<std::int16_t> profile;
    std::vector<std::int16_t> rows;
    std::vector<std::int16_t> rows2;
    std::vector<std::int16_t> columns;
    std::vector<std::int16_t> columns2;
};

// What the stave-start decision does with the three scan scores.
enum class ClefPick
{
    Percussion, // all three at or below their thresholds: the percussion test
    Treble,
    Bass,
    C,
    None,
};
ClefPick PickClef(double treble, double bass, double c);

// Shape scores; rect (left, top, right, bottom) in and out.
double TrebleClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, int atStart,
                       ClefScoreTrace* pTrace = nullptr);
double CClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, ClefScoreTrace* pTrace = nullptr);
double BassClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, int atStart,
                     ClefScoreTrace* pTrace = nullptr);

// The scans. At the stave start (atStart 1) they raise bestScore to their
// best candidate's and set bestRect; inside (0) they add the accepted
// candidates to the clef manager and the sorted list.
void ScanBassClefCandidates(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
                            const ShortRect& rightRect, const ShortRect& region, int staveHeight, ClefWork& work,
                            std::int16_t* pSortedList, ShortRect* pBestRect, double* pBestScore);
void TrebleClefScan(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
                    const ShortRect& rightRect, const ShortRect& region, int minCount, ClefWork& work,
                    std::int16_t* pSortedList, ShortRect* pBestRect, double* pBestScore);
void CClefScan(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
               const ShortRect& rightRect, const ShortRect& region, ClefWork& work, std::int16_t* pSortedList,
               ShortRect* pBestRect, double* pBestScore, int* pBestKind);
// outScore > 0: a percussion clef in outRect.
void PercussionClefTest(CPageRecognizer& rec, const ShortRect& region, ClefWork& work, ShortRect& outRect,
                        double& outScore);

// The kind of a treble or bass clef (lines topY to bottomY at the clef) with
// the octave a small 8 under or over it gives, the 8 told by its figure or
// read by the time-signature numbers net; the clef rectangle then takes the
// 8 in. Other kinds are returned as they are.
int OctaveClefKind(CPageRecognizer& rec, int kind, ShortRect& clef, int topY, int bottomY);

// Whether a measure's free interval from U to a is wide enough for the clef
// search of a stave of height H.
inline bool ClefSearchWanted(int U, int a, int H)
{
    return a - U > H / 4 + H / 2;
}

// A scored candidate inside the stave and the item value it would get.
struct ClefChange
{
    ShortRect rect;
    double score;
    int value;
};
// The items of one scan pass inside the stave, in the order the scan adds
// them: candidates above kClefInsideAccept, one per horizontally separate
// group, the best of a group (a later one on equal scores). In a first pass
// every accepted candidate is recorded in pAccepted (at most 40); in a
// second pass one overlapping a recorded rectangle is dropped.
std::vector<ClefChange> SelectClefChanges(const std::vector<ClefChange>& candidates, std::vector<ShortRect>* pAccepted,
                                          bool bSecondPass);

// The C-clef kind of a candidate from the stave's top U and bottom S and the
// shape's top and bottom.
int CClefKind(int U, int S, int top, int bottom);

// The candidate column spans of a profile for the threshold m, each run
// with its merges over up to nLookBack earlier runs (H the stave height).
struct ClefSpan
{
    int first;
    int last;
};
std::vector<ClefSpan> ClefCandidateSpans(const std::int16_t* pProfile, int nWidth, int m, int H, int nLookBack);

} // namespace bv
