// The MIDI model's view of the score, its bars and its measures. Where a
// member of the MIDI interface shares its name and arguments with a score
// member of another result or constness, the interface member is final here
// and forwards to a differently named hook, so that the score classes keep
// their own members unchanged.
#pragma once

#include "MIDI/MidiSeams.h"

namespace bv {

class CScoreMidiSide : public IMidiScore
{
public:
    void Repaginate(CScoreSyncObject* pPart) final { RepaginateForMidi(pPart); }
    int GetPortLeftVolume(int nPort) final { return PortLeftVolumeForMidi(nPort); }
    int GetPortRightVolume(int nPort) final { return PortRightVolumeForMidi(nPort); }
    double GetDefaultTempoInQuarters() final { return QuarterTempoForMidi(); }

protected:
    virtual void RepaginateForMidi(CScoreSyncObject* pPart) = 0;
    virtual int PortLeftVolumeForMidi(int nPort) const = 0;
    virtual int PortRightVolumeForMidi(int nPort) const = 0;
    virtual double QuarterTempoForMidi() const = 0;
};

class CMeasureMidiSide : public IMidiScoreMeasure
{
public:
    // nFlag non-zero keeps the next measure's key signature.
    void SetKeySignature(EditTransaction* pTransaction, int nCount, int nKind, int nFlag) final
    {
        SetKeySignatureForMidi(pTransaction, nCount, nKind, nFlag != 0);
    }

protected:
    virtual void SetKeySignatureForMidi(EditTransaction* pTransaction, int nCount, int nKind, bool bKeepNext) = 0;
};

} // namespace bv
