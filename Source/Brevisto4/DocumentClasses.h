// The frame and view classes of the six document templates; the score
// document is CBrevisto4Doc (IO/Document), the page-image document, frame and
// view are the image editor's (ImageEditor/ImageView.h).
#pragma once

#include "AfxTypes.h"
#include "Document/Document.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "MDIFrameWnd.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "UI/View/EMFFrame.h"
#include "ImageEditor/ImageView.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiKaraokeView.h"
#include "MIDI/Views/MidiOverView.h"
#include "MIDI/Views/MidiPianoRoll.h"
#include "MIDI/Views/MidiView.h"
#include "View.h"

#include <vector>

namespace bv {

// ---- Score document: IO/Document/ScoreDocument.h ----------------------------
// Its frame is CEMFFrame (UI/View/EMFFrame.h) and its view CBrevisto4View
// (Score/Pagging/ScoreWindow/Brevisto4View.h).

// Connects the score view's reports to the application (once).
void InstallScoreViewHooks();

// ---- MIDI windows -----------------------------------------------------------

// CMidiBaseFrame, CMidiFrame, CMidiKaraokeFrame: MIDI/Views/MidiFrames.h;
// CMidiPianoRoll: MIDI/Views/MidiPianoRoll.h; CMidiOverView: MIDI/Views/MidiOverView.h;
// CMidiKaraokeView: MIDI/Views/MidiKaraokeView.h; CMidiEventList: MIDI/Views/MidiEventList.h.

// View kinds the views report to the application.
inline constexpr int kViewKindNone = 0;
inline constexpr int kViewKindScore = 1;
inline constexpr int kViewKindMidi = 30;
inline constexpr int kViewKindPageImage = 32;

} // namespace bv
