// The numbered properties of a score document: text-symbol fonts, system and
// page-number appearance, triplet and octave signs, editing switches and
// playback styles. The shared part is also registered by the application
// into its own option set, so that its values are the defaults of new
// documents.
#pragma once

#include "AfxTypes.h"

namespace bv {

class IPropertiesOwner;

namespace docprop {

// Shared properties (also program options).
inline constexpr UINT kTripletAngle = 8208;
inline constexpr UINT kTripletInsideBracket = 8209;
inline constexpr UINT kOctavaFont = 8213;
inline constexpr UINT kOctavaSize = 8214;
inline constexpr UINT kOverlapNotes = 8225;
inline constexpr UINT kPartNames = 8240;
inline constexpr UINT kNumberFirstMeasure = 8241;
inline constexpr UINT kFirstMeasureNumber = 8242;
inline constexpr UINT kMeasureNumbers = 8243;
inline constexpr UINT kPageNumbersShow = 8244;
inline constexpr UINT kPageNumbersHorizontal = 8245;
inline constexpr UINT kPageNumbersVertical = 8246;
inline constexpr UINT kLyricAppearance = 8247;
inline constexpr UINT kCrossStaffLineStyle = 8248;
inline constexpr UINT kMinimizeReformatting = 8251;
inline constexpr UINT kDisplayRhythmicErrors = 8252;
inline constexpr UINT kSuggestAutoTuplets = 8253;
inline constexpr UINT kShowClefs = 8254;
inline constexpr UINT kFirstPageNumber = 8300;
inline constexpr UINT kConstrainMeasureWidths = 8352;

// Text-symbol fonts: per row the font name, bold, italic, underline and size
// ids follow one another.
inline constexpr UINT kMultimeasureRestFont = 8256;
inline constexpr UINT kTupletFont = 8262;
inline constexpr UINT kDynamicsFont = 8268;
inline constexpr UINT kCodaFont = 8274;
inline constexpr UINT kTempoFont = 8280;
inline constexpr UINT kExpressionFont = 8286;
inline constexpr UINT kMeasureNumberFont = 8293;
inline constexpr UINT kTextStylesCommandItem = 8292;
inline constexpr int kTextStylesCommand = 33212;

// Playback.
inline constexpr UINT kLockToTimeSignature = 8321;
inline constexpr UINT kSwingPairs = 8322;
inline constexpr UINT kRandomize = 8323;
inline constexpr UINT kRandomStartTime = 8324;
inline constexpr UINT kRandomVelocity = 8326;
inline constexpr UINT kRandomizeContext = 8388;

// Settings set: the measure-number appearance remembered by the toggle.
inline constexpr UINT kRememberedMeasureNumbers = 8299;

inline constexpr int kDocumentPreferencesTitleId = 54016;
// Flag of a combo box that lists the installed font families.
inline constexpr int kFontComboFlag = 1;

} // namespace docprop

// Registers the shared catalogue into the owner's current option set, every
// item taking its initial value from the profile.
void RegisterDocumentProperties(IPropertiesOwner& owner);

// Builds the property sets of a new document: the option set "Document
// Preferences" (no profile writes) with the text-symbol page, the shared
// catalogue and the playback page, then the settings set.
void RegisterDocumentOptions(IPropertiesOwner& owner);

} // namespace bv
