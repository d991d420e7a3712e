#include "MIDI/Conversion/DrumTrackBuilder.h"

#include "MIDI/DrumTrackStyleList.h"
#include "Score/Model/Score.h"

namespace bv {

void CDrumTrackBuilder::Refresh(CMidiTrack* pTrack, CMidiSystem* pSystem, IMidiScore* pScore)
{
    auto* pScoreObject = dynamic_cast<CScore*>(pScore);
    if (!pScoreObject)
        return;
    // The walk moves the list's cursor and the styles' pattern cursors.
    DrumTrackStyleList list = pScoreObject->GetDrumTrackStyles();
    FillDrumTrackFromList(pTrack, pSystem, list);
}

void RegisterDrumTrackBuilder()
{
    static CDrumTrackBuilder builder;
    SetMidiDrumTrackBuilder(&builder);
}

} // namespace bv
