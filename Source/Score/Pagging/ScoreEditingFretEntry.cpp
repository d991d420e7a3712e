// The fret entry of a tablature note in the score view: which note takes
// the typed digits and the timer that ends the entry.
#include "ScoreEditingContext.h"

#include "Score/Chunks/TabNoteChunk.h"
#include "SettingsServices.h"

namespace bv {

namespace fretentry {
// Seconds after which a fret entry ends.
constexpr UINT kSettingEntryTimeout = 70;
} // namespace fretentry

void ScoreEditingContext::SetEditedTabNote(CTabulatureNoteChunk* pNote, bool bFresh)
{
    CTabulatureNoteChunk::SetEditedNote(pNote, bFresh);
    if (!m_pView)
        return;
    m_pView->StopViewTimer(kTimerEndNumberEntry);
    const int nSeconds = pNote ? GetAppSettingInt(fretentry::kSettingEntryTimeout) : 0;
    if (nSeconds > 0)
        m_pView->StartViewTimer(kTimerEndNumberEntry, static_cast<UINT>(nSeconds) * 1000);
    if (!pNote)
        m_pView->RepaintView();
}

} // namespace bv
