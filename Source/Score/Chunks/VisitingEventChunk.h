// Visiting events: where a vertical event's notes are written on the staff
// above or below, a visiting event stands at the same position in the
// measure of that staff. It keeps that staff's clef and accidentals for the
// home event and is never written or undone; notes make it again on demand.
#pragma once

#include "Score/Chunks/VerticalEventChunk.h"

namespace bv {

class CVisitingVe : public CVeBaseChunk
{
public:
    // nStaffCode: 0x200000 on the staff above the home, 0x10000 below it.
    CVisitingVe(std::uint32_t id, CVerticalEventChunk* pHome, std::int32_t nStaffCode);
    // The home forgets it.
    ~CVisitingVe() override;

    void ApplyAccidentals(AccidentalState& state) override;
    void DrawLedgerLines(ScoreDrawContext& context, int nSide) override;
    void CollectNotePitches(NotePitchList& list) override;
    // Leaves its measure (and is deleted); records nothing.
    bool Delete(EditTransaction* pTransaction) override;
    // Stores, sorts and applies the clefs of its measure; records nothing.
    bool SetPosition(EditTransaction* pTransaction, std::int32_t nPosition) override;
    // Joins the measure's list; a visiting event has no MIDI partner.
    bool SetMeasure(CMeasure* pMeasure) override;
    // Never part of a file.
    void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly) override;

    CVerticalEventChunk* GetHome() const { return m_pHome; }
    // Used by the home event when it goes away.
    void ClearHome() { m_pHome = nullptr; }
    std::int32_t GetStaffCode() const { return m_nStaffCode; }

protected:
    CVisitingVe* VisitingSelf() override { return this; }

private:
    CVerticalEventChunk* m_pHome;
    std::int32_t m_nStaffCode;
};

} // namespace bv
