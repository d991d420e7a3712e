// The symbol driver's pass table and the small helpers its stave loops
// share with the ossia pass: the head factors of a stave, the closing
// barline entry of a stave without barlines, the stave list's neighbour
// walk and the barline block of a stave.
//
// Passes whose recognisers live elsewhere are reached through the table:
// each entry names one pass; the program registers the real function with
// the recogniser that owns it. An entry left unset skips its pass (the
// driver logs the skipped passes once per page).
#pragma once

#include "AfxGeometry.h"
#include "Recognition/ColumnRuns.h"
#include "Recognition/StaveList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace noveral {
class Image;
class Noveral;
}

namespace bv {

class CPageRecognizer;
class CRecogPageResult;
class CLocStave;
class CLocStem;
class CStaveParams;
class CTextOcr;
class DigitCandidateList;
class IScoreProgress;
struct BarlineEntry;
struct RecogPageRequest;

struct SignPassHooks
{
    // --- set-up ---
    // Called once the page's nets are loaded (answer scripting).
    void (*netsReady)(noveral::Noveral& nets) = nullptr;

    // --- measures and system starts ---
    // The system-start analyses from column x of a system's first stave
    // (AnalyseSystemStart, AnalyseStartColumns); block 6 and block 7 of
    // the driver's work blocks as 16-bit lists.
    void (*analyseSystemStart)(CPageRecognizer& rec, int nStave, int x, std::int16_t* pBlock6,
                               std::int16_t* pBlock7) = nullptr;
    // The candidate dispatcher over the page (RunPageCandidateDispatch).
    void (*pageCandidateDispatch)(CPageRecognizer& rec, IScoreProgress* pProgress) = nullptr;
    // The two vertical-stroke finders over one measure region of a stave
    // (thin with its default width, wide with nWideWidth).
    void (*findVerticalStrokes)(CPageRecognizer& rec, int nStave, const ZoneRecord& region, int nWideWidth) = nullptr;
    // The strokes the two finders kept for a stave, after each finder's own
    // clean-up: (x, y, width, height).
    void (*takeFinderStrokes)(CPageRecognizer& rec, int nStave, std::vector<RectXYWH>& thin,
                              std::vector<RectXYWH>& wide) = nullptr;

    // --- stems ---
    // The stem refinement of one stem with the flag.
    void (*refineStem)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nFlag) = nullptr;
    // The stem-middle net's answer for the window (label 191 = a stem).
    int (*stemMiddleLabel)(CPageRecognizer& rec, const RectXYWH& window) = nullptr;
    // The head test beside a stem in its net mode (FindHeadBesideStem):
    // true when it answered 1 with a filled note record.
    bool (*headAt)(CPageRecognizer& rec, CLocStave& stave, const CRect& window) = nullptr;
    // The note search of one stem, and the note completion after it.
    void (*stemNoteSearch)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem) = nullptr;
    void (*stemNoteCompletion)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem) = nullptr;
    // The beam-connection test of a head candidate against a stem's beam.
    bool (*beamConnects)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nBeam,
                         const RectXYWH& candidate) = nullptr;
    // The grace-note test of a copy of a stem: 1 when it added grace notes.
    int (*graceNoteTest)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem) = nullptr;

    // --- key and time signatures ---
    void (*recognizeKeySignatures)(CPageRecognizer& rec) = nullptr;
    // Systems are the page result's (null: the pass is skipped).
    void (*recognizeTimeSignatures)(CPageRecognizer& rec, const CRecogPageResult* pResult) = nullptr;
    void (*removeStemsInTimeSignatures)(CPageRecognizer& rec) = nullptr;
    void (*removeStemsInKeySignatures)(CPageRecognizer& rec) = nullptr;
    void (*checkStemsNearKeySignatures)(CPageRecognizer& rec) = nullptr;

    // --- beams, stem checks and the erase pass ---
    // The split test and split of a stem: true with the new record filled.
    bool (*splitStem)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, CLocStem& out) = nullptr;
    // The first nRules merge rules of two stems j, k (of the stave, or of
    // two neighbouring staves) in order: the one to drop (0 j, 1 k) or -1
    // when none applies.
    int (*stemMergeRule)(CPageRecognizer& rec, CLocStave& stave, CLocStem& j, CLocStem& k, int nRules) = nullptr;
    // CLocStem::CheckFlagBits: clears the bits 8 and 9 of stem a whose
    // attachments touch b's mark rectangle widened by a tenth of H.
    void (*checkFlagBits)(CPageRecognizer& rec, const CStaveParams& params, CLocStem& a, const CLocStem& b) = nullptr;
    // Takes the data of stem from into stem into (a stem kept by one stave).
    void (*mergeStemData)(CPageRecognizer& rec, CLocStem& into, const CLocStem& from) = nullptr;
    // The rest-attachment operation: hands the rectangle to the stem.
    void (*attachRest)(CPageRecognizer& rec, CLocStem& stem, const CRect& rect) = nullptr;
    // The key-signature stem test of a stem spanning a key item's right edge.
    bool (*keySignatureStem)(CPageRecognizer& rec, CLocStem& stem, const CRect& item) = nullptr;
    // Offers the item as a tuplet number to the line symbols.
    void (*offerTupletNumber)(CPageRecognizer& rec, const CRect& rect, int nValue) = nullptr;
    // The stem-merge operation on two stems whose search rectangles meet.
    void (*mergeStems)(CPageRecognizer& rec, CLocStave& stave, CLocStem& j, CLocStem& k) = nullptr;
    // The beam manager's beam building.
    void (*buildBeams)(CPageRecognizer& rec) = nullptr;
    bool (*falseStem)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem) = nullptr;
    // A stem's erase operation, and its note clean-up with the check.
    void (*eraseStem)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nFlag) = nullptr;
    int (*finishStemNotes)(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem) = nullptr;
    // After the beam pass: the staff positions of the heads of stems that
    // continue into a neighbouring stave (their stave link set).
    void (*crossStaffPositions)(CPageRecognizer& rec) = nullptr;

    // --- candidates and late passes ---
    // The provisional stem lists and the candidate dispatcher with their
    // commit, over the page (the first part of DispatchCandidates).
    void (*dispatchCandidates)(CPageRecognizer& rec, RecogPageRequest& request, IScoreProgress* pProgress) = nullptr;
    void (*refineBarlines)(CPageRecognizer& rec) = nullptr;
    void (*lineSymbolPass)(CPageRecognizer& rec, RecogPageRequest& request) = nullptr;
    // The line symbol claiming the rectangle: its kind, 0 when none.
    int (*lineSymbolKindAt)(CPageRecognizer& rec, const CRect& rect) = nullptr;
    void (*neuralTextAreaPass)(CPageRecognizer& rec, DigitCandidateList& digits) = nullptr;
    // The neural symbol pass and the marks pass over the erased page.
    // pBilevel: the page's byte image made by the driver (null without
    // it), from which the pass makes its page object.
    void (*neuralSymbolPass)(CPageRecognizer& rec, const noveral::Image* pBilevel, const BITMAPINFOHEADER* pErased,
                             CTextOcr* pOcr) = nullptr;
    void (*neuralMarksPass)(CPageRecognizer& rec) = nullptr;
};

// Setting: suppress fingerings.
constexpr unsigned kSettingSuppressFingerings = 8391;

// Stores the median stem width (index n / 2 of the sorted widths) in the
// stave parameters and answers it; 0 and nothing stored without stems.
int MedianStemWidth(CLocStave& stave);
// A stroke candidate a stem covers to 500 per mille of the smaller area.
bool StrokeCoveredByStem(const RectXYWH& candidate, const RectXYWH& stem);
// The stem-middle net's label for the window (kStemMiddleLabel: a stem's
// middle); 0 without nets or for a window that leaves the page.
constexpr int kStemMiddleLabel = 191;
int StemMiddleLabel(CPageRecognizer& rec, const RectXYWH& window);

// Returns the table it replaces.
SignPassHooks SetSignPassHooks(const SignPassHooks& hooks);
SignPassHooks GetSignPassHooks();
// The names of the unset entries, in table order.
std::vector<std::string> UnsetSignPasses(const SignPassHooks& hooks);

// The stave's two head factors (lo, hi), computed as one 16-bit value
// lo + 256 x hi so that a carry out of lo passes into hi.
std::uint16_t StaveHeadFactors(const StaveRecord& stave);
inline int HeadFactorLo(std::uint16_t v) { return v & 0xFF; }
inline int HeadFactorHi(std::uint16_t v) { return v >> 8; }

// A block without entries (header value 0 at most 1) gets a closing entry
// 2 small units wide at the stave's right end; the working count (header
// value 4) becomes the entry count. True when the entry was added.
bool SetClosingEntry(BarlineEntry* pBlock, const StaveRecord& stave, int nSmallUnit);

// The barline block of stave d: the count of staves without the ossia
// marker before it; -1 for an ossia stave.
int BarlineBlockOf(const StaveList& list, int d);

// Makes stave d current with its previous and next staves, passing over
// ossia staves and the hidden parts of split systems.
void SetCurrentStave(StaveList& list, int d);

// Whether the thin-stem flag is set for these counts.
bool ThinStemsWanted(int nStaves, int nThin, int nWide);

} // namespace bv
