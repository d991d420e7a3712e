/*
 * Keeps the links between a controller element and its MIDI events consistent from both ends.
 * AddLink and RemoveLink start at the element and tell the event, while the register and
 * unregister calls come from the event and touch only the list. Edits arriving from an event are
 * passed to the element's virtual methods.
 */
#include "Score/Chunks/ControlChangeSource.h"

#include "MIDI/MidiChannelEvents.h"

#include <algorithm>

namespace bv {

CControlChangeSource::~CControlChangeSource()
{
    // RemoveLink shortens the list on each pass, which ends the loop.
    while (!m_links.empty())
        RemoveLink(m_links.back());
}

void CControlChangeSource::AddLink(CMidiControlEvent* pEvent, int nIndex)
{
    if (!pEvent || std::find(m_links.begin(), m_links.end(), pEvent) != m_links.end())
        return;
    pEvent->LinkControlChunk(this, nIndex);
    // An event that was already ours under another index registers nothing.
    if (std::find(m_links.begin(), m_links.end(), pEvent) == m_links.end())
        m_links.push_back(pEvent);
}

void CControlChangeSource::RemoveLink(CMidiControlEvent* pEvent)
{
    auto it = std::find(m_links.begin(), m_links.end(), pEvent);
    if (it == m_links.end())
        return;
    // Erased before the event is told, so an unregister call coming back finds nothing to remove.
    m_links.erase(it);
    // An event that meanwhile belongs to another source keeps that link.
    if (pEvent->GetSource() == this)
        pEvent->LinkControlChunk(nullptr, -1);
}

void CControlChangeSource::RegisterControlEvent(CMidiControlEvent* pEvent)
{
    if (pEvent && std::find(m_links.begin(), m_links.end(), pEvent) == m_links.end())
        m_links.push_back(pEvent);
}

void CControlChangeSource::UnregisterControlEvent(CMidiControlEvent* pEvent)
{
    auto it = std::find(m_links.begin(), m_links.end(), pEvent);
    if (it != m_links.end())
        m_links.erase(it);
}

void CControlChangeSource::ChangeEntryValue(EditTransaction* pTransaction, int nIndex, int nValue)
{
    // An index outside the table is ignored.
    if (nIndex >= 0 && nIndex < GetEventCount())
        ChangeValue(pTransaction, nIndex, nValue);
}

void CControlChangeSource::MoveEntry(EditTransaction* pTransaction, int nIndex, CMidiSystem* pSystem, int nScoreTime)
{
    if (nIndex >= 0 && nIndex < GetEventCount())
        MoveToTime(pTransaction, pSystem, nIndex, nScoreTime);
}

int CControlChangeSource::GetEntryChannel(int nIndex)
{
    return GetEventVoice(nIndex);
}

} // namespace bv
