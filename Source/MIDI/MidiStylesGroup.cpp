/*
 * Keeps a list of shared styles and passes each render call for a measure on to them in list
 * order. The list holds one reference per entry, taken in AddStyle or CopyStylesFrom and given
 * back in RemoveStyle or Clear. A style that sits in several groups is therefore deleted when the
 * last holder lets it go.
 */
#include "MIDI/MidiStylesGroup.h"

namespace bv {

void CMidiStyle::Release()
{
    if (--m_nReferences < 1)
        delete this;
}

CMidiStylesGroup::CMidiStylesGroup() : CMidiNoteGroup(MIDIGROUP_STYLES, 0)
{
}

CMidiStylesGroup::~CMidiStylesGroup()
{
    Clear();
}

void CMidiStylesGroup::Render(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->Render(pMeasure);
}

void CMidiStylesGroup::RenderBefore(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->RenderBefore(pMeasure);
}

void CMidiStylesGroup::RenderAfter(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->RenderAfter(pMeasure);
}

void CMidiStylesGroup::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    pStyle->AddReference();
    if (pStyle->GetKind() == MIDIGROUP_STYLE_RANDOM)
        m_styles.push_back(pStyle);
    else
        m_styles.push_front(pStyle);
}

void CMidiStylesGroup::RemoveStyle(int nKind)
{
    for (auto it = m_styles.begin(); it != m_styles.end(); ++it) {
        if ((*it)->GetKind() == nKind) {
            CMidiStyle* pStyle = *it;
            m_styles.erase(it);
            pStyle->Release();
            return;
        }
    }
}

CMidiStyle* CMidiStylesGroup::FindStyle(int nKind) const
{
    for (CMidiStyle* pStyle : m_styles) {
        if (pStyle->GetKind() == nKind)
            return pStyle;
    }
    return nullptr;
}

void CMidiStylesGroup::Clear()
{
    std::list<CMidiStyle*> styles;
    // The member list is already empty when the first style is released.
    styles.swap(m_styles);
    for (CMidiStyle* pStyle : styles)
        pStyle->Release();
}

void CMidiStylesGroup::CopyStylesFrom(const CMidiStylesGroup& other)
{
    if (&other == this)
        return;
    Clear();
    // Appending keeps the order of the source; AddStyle would push each non-random style to the
    // front and so reverse them.
    for (CMidiStyle* pStyle : other.m_styles) {
        if (!pStyle)
            continue;
        pStyle->AddReference();
        m_styles.push_back(pStyle);
    }
}

} // namespace bv
