// CMidiStylesGroup: the playback styles (swing, random humanise) that apply
// to a sequence, a part or a track. One style object is shared by the groups
// of the sequence, its parts and their tracks and counts its references.
#pragma once

#include "MIDI/MidiNoteGroup.h"

#include <list>

namespace bv {

class CMidiMeasure;

// Base of the playback styles; a style is deleted when its last holder lets
// it go. The concrete styles render in the measure's before- and
// after-render calls.
class CMidiStyle : public CMidiNoteGroup
{
public:
    CMidiStyle(int nKind, int nId) : CMidiNoteGroup(nKind, nId) {}

    void Render(CMidiMeasure* pMeasure) override {}
    virtual void RenderBefore(CMidiMeasure* pMeasure) {}
    virtual void RenderAfter(CMidiMeasure* pMeasure) {}

    void AddReference() { ++m_nReferences; }
    // Deletes the style when its count falls below 1.
    void Release();
    int GetReferenceCount() const { return m_nReferences; }

protected:
    ~CMidiStyle() override = default;

private:
    int m_nReferences = 0;
};

// The random humanise style (kind 21) as the document sets it.
class IMidiRandomStyle
{
public:
    virtual ~IMidiRandomStyle() = default;
    virtual void SetPercentages(int nStartTime, int nVelocity) = 0;
};

class CMidiStylesGroup : public CMidiNoteGroup
{
public:
    CMidiStylesGroup();
    ~CMidiStylesGroup() override;
    CMidiStylesGroup(const CMidiStylesGroup&) = delete;
    CMidiStylesGroup& operator=(const CMidiStylesGroup&) = delete;

    void Render(CMidiMeasure* pMeasure) override;
    virtual void RenderBefore(CMidiMeasure* pMeasure);
    virtual void RenderAfter(CMidiMeasure* pMeasure);

    // Random humanise goes to the end, any other style to the front.
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    CMidiStyle* FindStyle(int nKind) const;
    void Clear();
    void CopyStylesFrom(const CMidiStylesGroup& other);

    int GetStyleCount() const { return static_cast<int>(m_styles.size()); }
    const std::list<CMidiStyle*>& GetStyles() const { return m_styles; }

private:
    std::list<CMidiStyle*> m_styles;
};

} // namespace bv
