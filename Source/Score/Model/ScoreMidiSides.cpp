// The score's answers to the MIDI model.
#include "Score/Model/Score.h"

#include "IO/InstrumentTemplates.h"
#include "MIDI/Midi.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreModelDocument.h"

namespace bv {

IMidiDocument* CScore::GetMidiDocument()
{
    return GetMidiDocumentOf(m_pDocument);
}

void CScore::LinkMidi(CMidi* pMidi)
{
    if (GetMidiPartner() != pMidi)
        SetMidiPartner(pMidi);
}

int CScore::GetInstrumentNameKind()
{
    const InstrumentTemplateTable* pTable = GetTemplateTable();
    return pTable ? pTable->GetInstrumentNameKind() : 0;
}

COLORREF CScore::GetStaffColour(IMidiScoreStaff*)
{
    return 0;
}

void CScore::RepaginateForMidi(CScoreSyncObject* pPart)
{
    // Another object than a part of this score lays out nothing.
    auto* pScorePart = dynamic_cast<CPart*>(pPart);
    if (pPart && (!pScorePart || IndexOfPart(pScorePart) < 0))
        return;
    Repaginate(pScorePart);
}

double CScore::QuarterTempoForMidi() const
{
    return GetDefaultTempoInQuarters().bpm;
}

} // namespace bv
