// The note search on a stem: tries along the stem from the stave and ledger
// lines, the head passes (note-head test, solid-head net, stem-note nets),
// the chord clean-up, the head-width means, the direction check and the
// flag count. The operations are CLocStem's (LocStave.h); this header
// holds the settings they read and the head test they call.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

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

// The head finder's test of a window beside a stem (FindHeadBesideStem)
// with side and position stored in the note and found cleared first.
int TestNoteHead(StemNote& note, int nHeadLeft, int nPosition, const CRect& window, CStaveParams& params);

// Settles an accidental claimed by two stems of a stave (earlier, later
// in stem order): the earlier stem's overlapping accidentals go. 1 when
// one was taken away.
int ShareAccidentals(CLocStem& earlier, CLocStem& later, CStaveParams& params);

// Settles accidentals of a stem lying on key-signature item i: 1 with
// bRemoveItem set when the item is to go, 1 when accidentals of the stem
// were cleared, else 0.
int CheckAccidentalsAgainstKeySignature(CLocStem& stem, const CLocMgrKeySign& keys, int nItem, int& bRemoveItem);

} // namespace bv
