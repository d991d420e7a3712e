// The note search on a stem: tries along the stem from the stave and ledger
// lines, the head passes (note-head test, solid-head net, stem-note nets),
// the chord clean-up, the head-width means, the direction check and the
// flag count. The operations are CLocStem's (LocStave.h); this header
// holds the settings they read and the seams of the neighbours they call.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/RecogGeometry.h"

#include <vector>

namespace bv {

class CPageRecognizer;
class CStaveParams;
class CLocStem;
class CLocMgrKeySign;
struct StemNote;

// Recognition options read each time: flags drawn as short beams, bowings.
constexpr unsigned kSettingHymnalFonts = 520;
constexpr unsigned kSettingBowings = 523;
bool RecogSettingOn(unsigned nId);

// Net labels of the note-head nets.
constexpr int kLabelHollowHead = 169;
constexpr int kLabelSolidHead = 170;
constexpr int kLabelNoHead = 171;

// The note-head test of a window beside a stem (the head finder's
// FindHeadBesideStem): nSide non-zero looks left of the stem; stores side
// and position in the note, and on a head sets found, the head rectangle,
// solid, score and testMark; with the note's firstSearch set a hollow head
// is checked with the NoteheadsNet. Answers found. Registered by the head
// finder; unset, no window holds a head.
using HeadTestFn = int (*)(StemNote& note, int nSide, int nPosition, const CRect& window, CStaveParams& params);
void SetHeadTest(HeadTestFn fn);
HeadTestFn GetHeadTest();
// Calls the registered test; 0 without one.
int TestNoteHead(StemNote& note, int nHeadLeft, int nPosition, const CRect& window, CStaveParams& params);

// The flag count of an unbeamed stem (bFlagsAtTop: the flags hang from
// the top end): the flag net's reader (CountStemFlags) and the hymnal
// reader of flags drawn as short beams (CountStemFlagBands). Registered by
// the flag readers; unset, no flags are counted.
using FlagCountFn = int (*)(CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                            const CStaveParams& params);
void SetFlagCounters(FlagCountFn fnNet, FlagCountFn fnHymnal);
FlagCountFn GetNetFlagCounter();
FlagCountFn GetHymnalFlagCounter();

// The ledger-line segments above (bAbove) or below a stave between x a
// and b (FindLedgerSegments of the ledger finder): groups of rectangles,
// each ordered away from the stave, appended to groups. Registered by the
// ledger finder; unset, no ledger lines are seen.
using LedgerSegmentsFn = void (*)(const CPageRecognizer& rec, int a, int b, bool bAbove, const CStaveParams& params,
                                  std::vector<std::vector<RectXYWH>>& groups);
void SetLedgerSegmentFinder(LedgerSegmentsFn fn);
LedgerSegmentsFn GetLedgerSegmentFinder();

// Settles an accidental claimed by two stems of a stave (earlier, later
// in stem order): the earlier stem's overlapping accidentals go. 1 when
// one was taken away.
int ShareAccidentals(CLocStem& earlier, CLocStem& later, CStaveParams& params);

// Settles accidentals of a stem lying on key-signature item i: 1 with
// bRemoveItem set when the item is to go, 1 when accidentals of the stem
// were cleared, else 0.
int CheckAccidentalsAgainstKeySignature(CLocStem& stem, const CLocMgrKeySign& keys, int nItem, int& bRemoveItem);

} // namespace bv
