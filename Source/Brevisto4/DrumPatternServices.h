// The drum-track dialogs in the program: "Automatic Drum Track" for the
// score editing context, "Generate Automatic Drumtrack Pattern" for the
// score document, and the drum-pattern documents "Modify" and "New Pattern"
// open.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CDrumData;
class CMidi;
struct DrumTrackRequest;

// CDrumTrackCreateDialog over the sequence, pre-filled from the request; on
// OK the request holds the dialog's name and category.
bool RunDrumTrackCreateDialog(CMidi* pMidi, DrumTrackRequest& request);

// Answer 2125: the application's style becomes the pattern and a new
// piano-roll document shows it. Answer 2126: the same for a new, empty
// pattern. Nothing without an application or for other answers.
void OpenDrumPatternDocument(INT_PTR nAnswer, const CDrumData& pattern);

// Registers the editing context's drum-track hooks.
void InstallDrumPatternServices();

} // namespace bv
