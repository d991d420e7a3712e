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

COLORREF CScore::GetStaffColour(IMidiScoreStaff* pStaff)
{
    const auto it = m_staffColours.find(pStaff);
    return it != m_staffColours.end() ? it->second : 0;
}

void CScore::SetStaffColour(IMidiScoreStaff* pStaff, COLORREF clr)
{
    // Only a staff of this score keeps a colour here.
    if (pStaff && pStaff->GetScore() == static_cast<IMidiScore*>(this))
        m_staffColours[pStaff] = clr;
}

void CScore::ForgetStaffColour(const IMidiScoreStaff* pStaff)
{
    m_staffColours.erase(pStaff);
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
