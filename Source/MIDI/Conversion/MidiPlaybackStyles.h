// The playback styles the score document switches on: swing of beamed
// eighth pairs and the randomizer of note starts and velocities. The
// styles groups of the sequence, its parts and tracks hold them; a track's
// group calls them before the measure's performance groups render.
#pragma once

#include "MIDI/MidiAddingGroups.h"
#include "MIDI/MidiStylesGroup.h"

namespace bv {

class CMeasure;
class CStemChunk;

// A style that owns the note pieces its length changes create.
class CMidiPieceStyle : public CMidiStyle, public CMidiEventAddingGroup
{
public:
    CMidiPieceStyle(int nKind) : CMidiStyle(nKind, 0) {}
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;

protected:
    ~CMidiPieceStyle() override;
};

// Kind 20: the first eighth of a beamed pair plays four thirds, the second
// two thirds of its length, starting late by a third of the first.
class CStyleSwing : public CMidiPieceStyle
{
public:
    CStyleSwing() : CMidiPieceStyle(MIDIGROUP_STYLE_SWING) {}
    void RenderBefore(CMidiMeasure* pMeasure) override;
    // The measure, and a neighbour whose beamed eighths pair with its own.
    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override;

    // A beamed eighth outside any tuplet.
    static bool IsEligible(const CStemChunk* pStem);

private:
    void SwingPair(CStemChunk* pFirst, CStemChunk* pSecond, int nSystemStart);
};

// Kind 21: note starts move by up to the time amount in ticks and
// velocities by up to 1.27 x the velocity amount, at random. Every new
// style seeds the runtime's generator from the clock.
class CMidiRandomStyle : public CMidiPieceStyle, public IMidiRandomStyle
{
public:
    CMidiRandomStyle(int nTimeAmount, int nVelocityAmount);
    void SetPercentages(int nStartTime, int nVelocity) override;
    void RenderBefore(CMidiMeasure* pMeasure) override;
    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override;

    int GetTimeAmount() const { return m_nTimeAmount; }
    int GetVelocityAmount() const { return m_nVelocityAmount; }

private:
    int m_nTimeAmount;
    int m_nVelocityAmount;
};

} // namespace bv
