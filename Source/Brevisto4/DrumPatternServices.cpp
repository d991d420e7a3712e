/*
 * Runs the drum-track dialogs and opens piano-roll documents for drum patterns. The score editing
 * side calls two hooks: the first shows the dialog and returns its answer with the changed values,
 * the second takes that answer and those values to OpenDrumPatternDocument. The pattern reaches
 * the new document through the application's drum data and its pending flags, not as an argument.
 */
#include "DrumPatternServices.h"

#include "Brevisto4App.h"
#include "Document/DocTemplate.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/Conversion/DrumTrackDialogs.h"
#include "MIDI/DrumData.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Pagging/ScoreEditDialogs.h"

namespace bv {

bool RunDrumTrackCreateDialog(CMidi* pMidi, DrumTrackRequest& request)
{
    CDrumTrackCreateDialog dialog(pMidi, AfxGetMainWnd());
    dialog.m_strName = request.name;
    dialog.m_nCategory = request.option;
    // A measure count of 0 keeps the dialog's own length. The length is not written back after OK,
    // and any other answer leaves the request untouched.
    if (request.measureCount != 0)
        dialog.m_nLength = request.measureCount;
    if (dialog.DoModal() != IDOK)
        return false;
    request.name = dialog.m_strName;
    request.option = static_cast<BYTE>(dialog.m_nCategory);
    return true;
}

void OpenDrumPatternDocument(INT_PTR nAnswer, const CDrumData& pattern)
{
    CBrevisto4App* pApp = GetBrevistoApp();
    if (!pApp || !pApp->GetDrumData() || !pApp->m_pPianoRollTemplate)
        return;
    // A reference, so the assignments below overwrite the application's own drum data.
    CDrumData& style = *pApp->GetDrumData();
    if (nAnswer == kDrumAnswerModify) {
        style = pattern;
    } else if (nAnswer == kDrumAnswerNewPattern) {
        // A new pattern: one empty measure of four beats.
        style = CDrumData();
        // Set after the reset, which would otherwise replace the beats as well.
        style.SetBeats(4);
        pApp->PendingActionFlags |= kPendingNewScoreWithDrums;
    } else {
        return;
    }
    // The flags are added to those already pending, and before the document is opened, since the
    // open call takes no pattern. Modify sets this one alone, New Pattern both.
    pApp->PendingActionFlags |= kPendingNewPianoRollWithDrums;
    pApp->m_pPianoRollTemplate->OpenDocumentFile(nullptr, TRUE);
}

void InstallDrumPatternServices()
{
    ScoreEditDialogs dialogs;
    dialogs.drumTrack = [](DrumTrackDialogValues& values) -> INT_PTR {
        CSelectAutoDrumPtrn dialog(values.pScore, AfxGetMainWnd());
        dialog.m_list = values.definition;
        // An unknown style id leaves the dialog's own target part in place.
        if (CPart* pPart = COpScoreDrumTrack::FindStyle(values.pScore, values.nStyleId))
            dialog.m_pTargetPart = pPart;
        const INT_PTR nAnswer = dialog.DoModal();
        // OK returns the definition and style id, Modify only the pattern; other answers leave the
        // values as they were.
        if (nAnswer == IDOK) {
            values.definition = dialog.m_list;
            values.nStyleId = COpScoreDrumTrack::StyleId(dialog.m_pTargetPart);
        }
        if (nAnswer == kDrumAnswerModify)
            values.pattern = dialog.m_pattern;
        return nAnswer;
    };
    dialogs.drumPatternDocument = [](INT_PTR nAnswer, const DrumTrackDialogValues& values) {
        OpenDrumPatternDocument(nAnswer, values.pattern);
    };
    SetScoreEditDialogs(std::move(dialogs));
}

} // namespace bv
