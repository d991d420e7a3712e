// Properties mode: a click on an element opens the dialog of its kind and an
// accepted dialog becomes one undo group; the range dialogs of tempo
// ranges, crescendos, hairpins and dynamics keep their defaults in the
// application's settings. Also the paste at a click.
#include "ScoreEditingContext.h"

#include "PaletteCustomDlgs.h"
#include "PaletteToolManager.h"
#include "ScoreEditDialogs.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "MIDI/MidiMeasure.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include "WinApi/WindowFunctions.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace editingprops_detail {

constexpr int kUndoPaste = 44093;
constexpr int kUndoTempoProperties = 44111;
constexpr int kUndoArpeggioProperties = 44163;
constexpr int kUndoProperties = 44164;

constexpr UINT kPropSettingSlur = 1027;
constexpr UINT kSettingArpeggioStyle = 1062;
constexpr UINT kSettingTempoWordFirst = 1052; // + word kind 1-8
// Word kind 9 lies outside the run of the other kinds: adding 9 to the first id would give 1061,
// so it needs its own constant.
constexpr UINT kSettingTempoWordNine = 1067;
// The ids do not follow the order of the parameters. The table in EditNoteProperties pairs each of
// them with its parameter by index.
constexpr UINT kSettingStemParam4 = 1066;
constexpr UINT kSettingStemParam6 = 1068;
constexpr UINT kSettingStemParam7 = 1064;
constexpr UINT kSettingStemParam8 = 1065;

// Edit modes that decide whether an element takes a properties click.
constexpr DWORD kPropExclusiveModes = 0x30BF58;

// Can yield null. The helpers below test for that, so reads then give the default and writes do
// nothing.
IPropertiesOwner* app()
{
    return GetGlobalApp();
}

// Settings and options not registered read as the default.
int appSetting(UINT nId, int nDefault)
{
    // Just a negative reading is replaced by the default. A stored 0 is a real value, which the
    // tempo words rely on to mean the score's own tempo.
    IPropertiesOwner* pApp = app();
    const int n = pApp ? pApp->GetSettingInt(nId) : -1;
    return n >= 0 ? n : nDefault;
}

void setAppSetting(UINT nId, int nValue)
{
    if (IPropertiesOwner* pApp = app())
        pApp->SetSettingInt(nId, nValue);
}

// The same rule as appSetting, but over the application's options, which are read and written
// through separate calls and so have ids of their own.
int appOption(UINT nId, int nDefault)
{
    IPropertiesOwner* pApp = app();
    const int n = pApp ? pApp->GetOptionInt(nId) : -1;
    return n >= 0 ? n : nDefault;
}

void setAppOption(UINT nId, int nValue)
{
    if (IPropertiesOwner* pApp = app())
        pApp->SetOptionInt(nId, nValue);
}

// Without a score or document properties the answer is false, and the range and symbol dialogs
// then look for a grand staff partner to change along.
bool dynamicsOnOneStaff(CScore* pScore)
{
    IPropertiesOwner* pDoc = pScore ? pScore->GetDocumentProperties() : nullptr;
    return pDoc && pDoc->GetOptionBool(kOptionDynamicsOnOneStaff);
}

// Document option 8321 = 1: the score plays as written.
bool playsAsWritten(CScore* pScore)
{
    // A missing score or missing document properties count as not playing as written, so the
    // barline dialog then still offers its playback choice.
    IPropertiesOwner* pDoc = pScore ? pScore->GetDocumentProperties() : nullptr;
    return pDoc && pDoc->GetOptionInt(kPropLockToTimeSignature) == 1;
}

// Factory volume of a dynamic kind.
int factoryVolume(int nKind)
{
    // The kind is the index: kind 3 gives 40 and kind 8 gives 90. Kinds outside 0 to 15 give 85
    // without touching the table.
    static constexpr int kVolumes[16] = {0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110, 30, 120, 75};
    return nKind >= 0 && nKind < 16 ? kVolumes[nKind] : 85;
}

// The tempo-range dialog by line kind: title, range, factory end, settings.
struct TempoRangeKind
{
    int nKind;
    int nTitleId;
    int nMin;
    int nMax;
    int nFactoryEnd;
    // Id of the setting for the begin value. The end value is kept under the next id, so kind 3
    // uses 1047 and 1048, and a new entry must leave both free.
    UINT nBeginSetting;
};
// A line kind without an entry here opens no dialog, because EditTempoRangeProperties returns when
// its search finds nothing.
constexpr TempoRangeKind kTempoRangeKinds[] = {
    {3, 61463, 100, 400, 150, 1047},
    {4, 61464, 15, 100, 35, 1049},
    {9, 63009, 15, 100, 50, 1051},
};

// One shared object, built on first use. SetScoreClipboardPaster replaces its contents, and the
// paste methods read its hooks through this reference.
ScoreClipboardPaster& paster()
{
    static ScoreClipboardPaster s_paster;
    return s_paster;
}

} // namespace editingprops_detail

using namespace editingprops_detail;

// Hands back the hooks that were installed before, so that a caller can put them back later. The
// copy has to be taken before the new ones are moved in.
ScoreClipboardPaster SetScoreClipboardPaster(ScoreClipboardPaster newPaster)
{
    ScoreClipboardPaster previous = paster();
    paster() = std::move(newPaster);
    return previous;
}

// ---------------------------------------------------------------------------
// The decision table

BOOL ScoreEditingContext::EditElementProperties(const ClickPoint& click)
{
    // The members read below, such as the hot object, line and row, are used after this check has
    // succeeded.
    if (!EnsureCursor())
        return FALSE;
    const ScoreEditDialogs& dialogs = GetScoreEditDialogs();
    ChunkHitRect* pHot = m_pHotObject;
    CChunk* pChunk = pHot ? pHot->chunk : nullptr;
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    // Reduced to the modes that matter for a properties click. Without a tool manager both mode
    // and tool are 0, and the element is asked with those.
    const DWORD nMode = pTools ? pTools->GetMode() & kPropExclusiveModes : 0;
    const int nTool = pTools ? static_cast<int>(pTools->GetCurrentTool()) : 0;

    // A click on a staff's label marker before the current line opens the
    // staff's properties.
    if (!pHot && m_pLine) {
        // Tried when no element was hit, and with the click's x and y, not the score x that the
        // measure search further down uses.
        if (StaffSnapshot* pEntry = m_pLine->FindStaffAtPoint(CPoint(click.x, click.y))) {
            EditStaffProperties(*pEntry, false);
            return TRUE;
        }
    }
    // The element itself decides whether it takes the click. If it refuses, control goes to the
    // multi-measure rest branch below, just as when nothing was hit. An accepted element whose tag
    // is not listed drops through to the tail.
    if (pChunk && pChunk->CanApplyTool(pHot, nMode, nTool, false)) {
        const std::uint32_t tag = pChunk->GetTag();
        if (tag == EnfTag("acc~")) {
            EditTempoRangeProperties();
            return TRUE;
        }
        if (tag == EnfTag("arpg")) {
            auto* pArpeggio = dynamic_cast<CArpeggioChunk*>(pChunk);
            // The click counts as handled even when the chunk is not of the class its tag
            // suggests.
            if (!pArpeggio)
                return TRUE;
            ArpeggioDialogValues values;
            values.nStyle = pArpeggio->GetSpread();
            if (dialogs.arpeggio(values) != IDCANCEL) {
                // The function passed here captures locals such as the dialog values by reference,
                // so it must run before this method returns. The same holds for the other RunEdit
                // calls with such captures.
                RunEdit(kUndoArpeggioProperties, [&](EditTransaction& t) {
                    if (values.bApplyAll)
                        m_pScore->ChangeArpeggios(&t, values.nStyle);
                    else
                        pArpeggio->ChangeProperty(&t, values.nStyle);
                    // The setting is written without the transaction, so the undo group holds no
                    // record of it.
                    if (values.bMakeDefault)
                        setAppSetting(kSettingArpeggioStyle, values.nStyle);
                });
            }
            return TRUE;
        }
        if (tag == EnfTag("brln")) {
            EditBarlineProperties();
            return TRUE;
        }
        if (tag == EnfTag("cre~") || tag == EnfTag("dyn~")) {
            // Both tags share one path and differ in their text ids. Subtype 1 rises from 70 to
            // 130 by default, subtype 2 falls from 130 to 70, and another subtype gives a warning
            // and no dialog.
            const bool bHairpin = tag == EnfTag("dyn~");
            auto* pLine = dynamic_cast<CDynamicCommonChunk*>(pChunk);
            CDynamicCommonChunkData* pData = pLine ? pLine->GetDynamicData() : nullptr;
            const int nSubtype = pData ? pData->GetKind() : 0;
            if (nSubtype == 1 || nSubtype == 2) {
                VelocityRangeRequest request;
                if (nSubtype == 1)
                    request = {1028, 1029, 70, 130, bHairpin ? 61447 : 61451, bHairpin ? 61450 : 61453};
                else
                    request = {1024, 1023, 130, 70, bHairpin ? 61447 : 61452, bHairpin ? 61450 : 61454};
                EditDynamicRangeProperties(request);
            } else {
                qWarning(bHairpin ? "Wrong hairpin subtype" : "Wrong crescendo subtype");
            }
            return TRUE;
        }
        if (tag == EnfTag("dyns")) {
            EditDynamicProperties();
            return TRUE;
        }
        if (tag == EnfTag("expr")) {
            // There is no return after this call, so an expression edit continues to the tail,
            // where tempos are carried on, and the method answers FALSE.
            EditExpression(click.scoreX, pChunk);
        } else if (tag == EnfTag("kysg")) {
            auto* pKey = dynamic_cast<CKeySignatureChunk*>(pChunk);
            if (!pKey)
                return TRUE;
            // Index 0-6: seven to one flat, 7: none, 8-14: one to seven sharps.
            KeySignatureDialogValues values;
            // Three flats give 7 - 3 = 4, two sharps give 2 + 7 = 9, and a count of 0 gives 7 in
            // either family.
            values.nIndex = pKey->GetFamily() == kKeyFlats ? 7 - pKey->GetCount() : pKey->GetCount() + 7;
            // The box is the opposite of the courtesy value, so it is inverted here and again when
            // the key is written back.
            values.bBox = !pKey->GetCourtesy();
            if (dialogs.keySignature(values) != IDCANCEL) {
                // The reverse of the index above: 4 gives |4 - 7| = 3 flats and 9 gives 2 sharps.
                // The clamp keeps the count within 0 to 7, and index 7 is written as zero sharps.
                const int k = std::clamp(values.nIndex, 0, 14);
                RunEdit(kUndoProperties, [&](EditTransaction& t) {
                    pKey->ChangeKey(&t, std::abs(k - 7), k < 7 ? kKeyFlats : kKeySharps, !values.bBox);
                });
                // Runs after the edit has been made, because it lays out and paginates again with
                // the new signature.
                FinishSignatureEdit();
            }
            return TRUE;
        } else if (tag == EnfTag("note") || tag == EnfTag("rest")) {
            EditNoteProperties();
            return TRUE;
        } else if (tag == EnfTag("pchg")) {
            auto* pProgram = dynamic_cast<CProgramChangeChunk*>(pChunk);
            if (!m_pTransaction)
                return TRUE;
            // Opened by hand instead of through RunEdit, since the group is closed elsewhere. Each
            // way out before the dialog is called must therefore cancel it, or it would stay open.
            m_pTransaction->Begin(kUndoProperties);
            // The MIDI event the element stands for carries its id.
            CMidiMeasure* pMidiMeasure = pProgram && pProgram->GetMeasure() ? pProgram->GetMeasure()->GetMidiMeasure()
                                                                             : nullptr;
            // A measure found here implies that pProgram is not null, so its id can be read
            // without a further test.
            CMidiTrackEvent* pEvent =
                pMidiMeasure ? pMidiMeasure->FindEventById(static_cast<int>(pProgram->GetId())) : nullptr;
            if (!pEvent) {
                m_pTransaction->Cancel();
                return TRUE;
            }
            // The dialog closes the group.
            const auto& editEvent = GetEditingDialogHooks().editMidiEvent;
            // With no hook installed nobody would close the group, so it is cancelled and the
            // click still counts as handled.
            if (!editEvent) {
                m_pTransaction->Cancel();
                return TRUE;
            }
            if (editEvent(pEvent, m_pTransaction, true) != IDCANCEL)
                SyncWithScore();
            return TRUE;
        } else if (tag == EnfTag("slu~")) {
            EditSlurProperties();
            return TRUE;
        } else if (tag == EnfTag("temk")) {
            auto* pMark = dynamic_cast<CTempoMarkChunk*>(pChunk);
            // A mark without its shown tempo has nothing to edit.
            if (!pMark || !pMark->IsShown())
                return TRUE;
            // These three are filled by GetData, handed to the tempo dialog for editing, and
            // written back if it is accepted.
            int nBeatUnit = 0;
            int nDots = 0;
            int nTempo = 0;
            pMark->GetData(nBeatUnit, nDots, nTempo);
            // The dialog works with a flag, so a nonzero dot count is shown as dotted and written
            // back as 1.
            bool bDotted = nDots != 0;
            if (GetEditingDialogHooks().tempo(nBeatUnit, bDotted, nTempo)) {
                RunEdit(kUndoTempoMarkProperties,
                        [&](EditTransaction& t) { pMark->ChangeData(&t, nBeatUnit, bDotted ? 1 : 0, nTempo); });
            }
            return TRUE;
        } else if (tag == EnfTag("temp")) {
            EditTempoWordProperties();
            return TRUE;
        } else if (tag == EnfTag("tmsg")) {
            auto* pTime = dynamic_cast<CTimeSignatureChunk*>(pChunk);
            if (!pTime)
                return TRUE;
            TimeSignatureDialogValues values;
            values.nNumerator = pTime->GetNumerator();
            values.nDenominator = pTime->GetDenominator();
            // Inverted in the same way as for key signatures: the dialog's box stands for no
            // courtesy, and the edit below turns it round again.
            values.bBox = !pTime->GetCourtesy();
            if (dialogs.timeSignature(values) != IDCANCEL) {
                RunEdit(kUndoProperties, [&](EditTransaction& t) {
                    ChangeTimeSignature(&t, pTime, values.nNumerator, values.nDenominator, !values.bBox);
                });
                FinishSignatureEdit();
            }
            return TRUE;
        } else if (tag == EnfTag("tri~")) {
            auto* pTrill = dynamic_cast<CLongChunk*>(pChunk);
            auto* pData = pTrill ? dynamic_cast<CTrillChunkData*>(pTrill->GetData()) : nullptr;
            if (!pData)
                return TRUE;
            TrillDialogValues values;
            values.nValue = pData->GetRawValue();
            if (dialogs.trill(values) != IDCANCEL) {
                // For the whole score just the low six bits of the value are passed on, so 0x45
                // would arrive as 0x05. The single trill gets the value unmasked.
                if (values.bApplyAll)
                    RunEdit(kUndoTrillProperties,
                            [&](EditTransaction& t) { m_pScore->ChangeTrills(&t, values.nValue & 0x3F); });
                else
                    RunEdit(kUndoTrillProperties, [&](EditTransaction& t) { pData->ChangeValue(&t, values.nValue); });
            }
            return TRUE;
        } else if (tag == EnfTag("tup~")) {
            EditTupletProperties();
            return TRUE;
        }
    } else if (m_pRow) {
        // Nothing that takes the click: a multi-measure rest bar under it.
        m_drawContext.SetCurrentObject(m_pRow);
        // Reduced to the low 16 bits, so that the position can be compared with the range built
        // from the measure's first line and line count.
        const int p = m_drawContext.YToStaffPosition(click.y, false, 0x80000) & 0xFFFF;
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow->FindMeasureAtX(click.scoreX, nOffset, false);
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        if (pBar && pBar->GetMultiRest() != 0) {
            const int f = pMeasure->GetParam(MEASUREPARAM_FIRST_LINE);
            const int n = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
            // Lines lie two positions apart, so the range reaches one position beyond the outer
            // lines. With five lines and first line f, positions f - 1 to f + 9 are accepted.
            if (f - 1 <= p && p < f + 2 * n) {
                CPalCustomRestDlg dialog;
                // The dialog starts from the bar's present count, and the new one is written in a
                // single undo group when it closes with OK.
                dialog.m_nCount = pBar->GetMultiRest();
                if (dialog.DoModal() == IDOK) {
                    const int nCount = dialog.m_nCount;
                    RunEdit(kUndoProperties, [&](EditTransaction& t) { pBar->MakeMultiRest(&t, nCount); });
                }
            }
        }
    }
    // The tail: tempos carried from bar to bar, the line's rows again while
    // the tempo curves are edited.
    if (EnsureCursor() && m_pPart) {
        // Reached by clicks that no branch has returned from: expressions, multi-measure rests,
        // elements without a listed tag and clicks that hit nothing editable.
        m_pPart->GetManager()->PropagateTempo();
        if (EditsTempoControllers() && m_pLine)
            m_pLine->LayoutRows(false);
    }
    // FALSE is also the answer after an expression or a multi-measure rest has been edited, so it
    // does not mean that nothing has changed.
    return FALSE;
}

// Called after the undo group of a key or time signature change. The systems are updated before
// the pages are built from them, and the cursor is ensured last, against the finished pagination.
void ScoreEditingContext::FinishSignatureEdit()
{
    if (!m_pPart)
        return;
    m_pPart->GetManager()->UpdateAllSystems();
    m_pPart->Repaginate();
    EnsureCursor();
}

// ---------------------------------------------------------------------------
// Range dialogs

void ScoreEditingContext::EditTempoRangeProperties()
{
    // Each cast may fail, and a missing hot object, a chunk of another class or other data all end
    // the method before a dialog opens.
    auto* pLine = m_pHotObject ? dynamic_cast<CLongChunk*>(m_pHotObject->chunk) : nullptr;
    auto* pData = pLine ? dynamic_cast<CAccelerandoChunkData*>(pLine->GetData()) : nullptr;
    if (!pData)
        return;
    const TempoRangeKind* pKind = nullptr;
    for (const TempoRangeKind& kind : kTempoRangeKinds)
        if (kind.nKind == pData->GetKind())
            pKind = &kind;
    if (!pKind)
        return;
    RangeDialogValues values;
    values.nBeginLabelId = 61466;
    values.nEndLabelId = 61465;
    values.nApplyAllTextId = 61462;
    values.bPercent = true;
    values.nTitleId = pKind->nTitleId;
    values.nMin = pKind->nMin;
    values.nMax = pKind->nMax;
    values.nFactoryBegin = 100;
    values.nFactoryEnd = pKind->nFactoryEnd;
    values.nDefaultBegin = appSetting(pKind->nBeginSetting, 100);
    // The end value's setting follows the begin value's directly: kind 4 reads 1049 and 1050 and
    // falls back on 100 and 35.
    values.nDefaultEnd = appSetting(pKind->nBeginSetting + 1, pKind->nFactoryEnd);
    values.nBegin = pData->GetBeginValue();
    values.nEnd = pData->GetEndValue();
    values.bHasName = true;
    values.strName = pData->GetUncommonName();
    if (GetScoreEditDialogs().range(values) != IDOK)
        return;
    if (values.bStoreDefault) {
        values.nDefaultBegin = values.nBegin;
        values.nDefaultEnd = values.nEnd;
    }
    // Reset is written before store, so with both chosen the stored values win. For kind 3 with an
    // end of 180, setting 1048 first gets 150 and then 180.
    if (values.bReset) {
        setAppSetting(pKind->nBeginSetting, 100);
        setAppSetting(pKind->nBeginSetting + 1, pKind->nFactoryEnd);
    }
    if (values.bStoreDefault) {
        setAppSetting(pKind->nBeginSetting, values.nDefaultBegin);
        setAppSetting(pKind->nBeginSetting + 1, values.nDefaultEnd);
    }
    // The name belongs to this one line and is changed in either case. With apply to all, the
    // values go to the accelerandos of the same kind in the score instead of to this line's data
    // directly.
    RunEdit(kUndoAccelerandoProperties, [&](EditTransaction& t) {
        pData->ChangeUncommonName(&t, values.strName);
        if (values.bApplyAll)
            m_pScore->ChangeAccelerandos(&t, pData->GetKind(), values.nBegin, values.nEnd);
        else
            pData->ChangeBeginEndValues(&t, values.nBegin, values.nEnd);
    });
}

void ScoreEditingContext::EditDynamicRangeProperties(const VelocityRangeRequest& request)
{
    auto* pLine = m_pHotObject ? dynamic_cast<CDynamicCommonChunk*>(m_pHotObject->chunk) : nullptr;
    auto* pData = pLine ? dynamic_cast<CRelativeDynamicChunkData*>(pLine->GetDynamicData()) : nullptr;
    if (!pData)
        return;
    // Only the textual form has a name. The flag also decides below whether apply to all reaches
    // crescendos or hairpins.
    const bool bTextual = pData->GetTag() == EnfTag("-erc");
    RangeDialogValues values;
    values.nBeginLabelId = 61448;
    values.nEndLabelId = 61449;
    values.bPercent = true;
    values.nTitleId = request.nTitleId;
    values.nApplyAllTextId = request.nQuestionId;
    values.nMin = 10;
    values.nMax = 200;
    values.nFactoryBegin = request.nBeginDefault;
    values.nFactoryEnd = request.nEndDefault;
    values.nDefaultBegin = appOption(request.nBeginOption, request.nBeginDefault);
    values.nDefaultEnd = appOption(request.nEndOption, request.nEndDefault);
    // The data holds permill while the dialog shows percent, so 700 appears as 70. A remainder
    // below 10 is dropped by the integer division.
    values.nBegin = pData->GetBeginPermill() / 10;
    values.nEnd = pData->GetEndPermill() / 10;
    values.bHasName = bTextual;
    if (bTextual)
        values.strName = pData->GetUncommonName();
    if (GetScoreEditDialogs().range(values) != IDOK)
        return;
    if (values.bReset) {
        setAppOption(request.nBeginOption, request.nBeginDefault);
        setAppOption(request.nEndOption, request.nEndDefault);
    }
    if (values.bStoreDefault) {
        setAppOption(request.nBeginOption, values.nBegin * 10);
        setAppOption(request.nEndOption, values.nEnd * 10);
    }
    // Back from percent to permill for the edit: 130 becomes 1300. These are the values that the
    // line, its partner and the score-wide calls receive.
    const int nBegin = values.nBegin * 10;
    const int nEnd = values.nEnd * 10;
    // The partner still matches the values from before the change.
    auto* pPartner =
        dynamicsOnOneStaff(m_pScore) ? nullptr : dynamic_cast<CDynamicCommonChunk*>(FindGrandStaffPartner(pLine));
    RunEdit(kUndoDynamicsProperties, [&](EditTransaction& t) {
        if (bTextual)
            pData->ChangeUncommonName(&t, values.strName);
        if (!values.bApplyAll) {
            pData->ChangeBeginEndPermill(&t, nBegin, nEnd);
            // The partner gets the same range within the same undo group, so one undo restores
            // both. Its name is left alone.
            if (CDynamicCommonChunkData* pOther = pPartner ? pPartner->GetDynamicData() : nullptr)
                pOther->ChangeBeginEndPermill(&t, nBegin, nEnd);
        } else if (pData->GetKind() == 1 || pData->GetKind() == 2) {
            // Kind and form are both passed on or selected here, so a change for all rising
            // hairpins touches neither the falling ones nor the textual crescendos.
            if (bTextual)
                m_pScore->ChangeCrescendos(&t, pData->GetKind(), nBegin, nEnd);
            else
                m_pScore->ChangeHairpins(&t, pData->GetKind(), nBegin, nEnd);
        }
    });
}

// The range dialog is used with its end value switched off, so the begin fields carry the single
// volume, limited to 10 to 127. Apply to all is preset here, unlike in the tempo and dynamic range
// dialogs.
void ScoreEditingContext::EditDynamicProperties()
{
    auto* pDynamic = m_pHotObject ? dynamic_cast<CDynaSymbolChunk*>(m_pHotObject->chunk) : nullptr;
    if (!pDynamic)
        return;
    const int nKind = pDynamic->GetKind();
    // A kind outside the known range has no option of its own. It shows 85 as its default, and the
    // write further down is skipped for it.
    const bool bStored = nKind >= 0 && nKind < CDynaSymbolChunk::kKindCount;
    const UINT nOption = CDynaSymbolChunk::kFirstVolumeOption + static_cast<UINT>(nKind);
    RangeDialogValues values;
    values.nTitleId = 61459;
    values.nBeginLabelId = 61461;
    values.nApplyAllTextId = 61460;
    values.bApplyAll = true;
    values.bHasEnd = false;
    values.nMin = 10;
    values.nMax = 127;
    values.nBegin = pDynamic->GetVolume();
    values.nDefaultBegin = bStored ? appOption(nOption, factoryVolume(nKind)) : 85;
    values.nFactoryBegin = factoryVolume(nKind);
    values.bHasName = true;
    values.strName = pDynamic->GetUncommonName();
    if (GetScoreEditDialogs().range(values) != IDOK)
        return;
    const int v = values.nBegin;
    // Store takes precedence over reset, and one write follows. If 95 is entered for kind 8, store
    // saves 95 with or without reset, while reset alone saves the factory value 90. The volume
    // applied to the score is v in each case.
    if (values.bStoreDefault)
        values.nDefaultBegin = v;
    if (values.bReset && !values.bStoreDefault)
        values.nDefaultBegin = values.nFactoryBegin;
    if ((values.bStoreDefault || values.bReset) && bStored)
        setAppOption(nOption, values.nDefaultBegin);
    // The partner still matches the volume from before the change.
    auto* pPartner =
        dynamicsOnOneStaff(m_pScore) ? nullptr : dynamic_cast<CDynaSymbolChunk*>(FindGrandStaffPartner(pDynamic));
    RunEdit(kUndoDynamicSymbolProperties, [&](EditTransaction& t) {
        pDynamic->ChangeUncommonName(&t, values.strName);
        if (values.bApplyAll) {
            // The change goes by kind and starts at the score, so the partner found above is not
            // used on this path.
            m_pScore->ChangeDynamicSymbols(&t, nKind, v);
        } else {
            // Only this symbol and its partner, if there is one, take the volume. Both changes lie
            // in one undo group, and the partner keeps its name.
            pDynamic->ChangeVolume(&t, v);
            if (pPartner)
                pPartner->ChangeVolume(&t, v);
        }
    });
}

// ---------------------------------------------------------------------------
// Barline, slur, tempo word, tuplet

void ScoreEditingContext::EditBarlineProperties()
{
    ChunkHitRect* pHot = m_pHotObject;
    auto* pBarline = pHot ? dynamic_cast<CBarlineChunk*>(pHot->chunk) : nullptr;
    if (!pBarline)
        return;
    // Can be null when no system follows the barline. The playback box is then off, and the edit
    // leaves out the lock parameter.
    CSystem* pNext = pBarline->GetSystemAfter();
    // The line and the item value are taken from the hot rectangle before the dialog, so the edit
    // does not have to read it again.
    SystemLayout* pLine = pHot->row ? pHot->row->GetLine() : nullptr;
    const std::int32_t nItem = pHot->value;
    const bool bAsWritten = playsAsWritten(m_pScore);
    MeasureDialogValues values;
    values.nPageLayout = pBarline->GetParameter(2);
    values.bInvisible = pBarline->GetParameter(1) != 0;
    // The parameter is stored with an offset of 2: a stored 2 appears as 0 in the dialog, and the
    // edit adds the 2 again.
    values.nRepeat = pBarline->GetParameter(3) - 2;
    values.bPlayback = !bAsWritten && pNext && pNext->GetParam(SYSPARAM_LOCKED) != 0;
    const int nKind = pBarline->GetKind();
    values.bKindFlag = nKind == 4 || (nKind >= 6 && nKind <= 8);
    // Either of the bits 4 and 8 in the rectangle's flags is enough to clear this value.
    values.bNotLineEnd = (pHot->listFlags & 0xC) == 0;
    values.bPlaybackFlag = !bAsWritten;
    if (GetScoreEditDialogs().measure(values) != IDOK)
        return;
    RunEdit(kUndoProperties, [&](EditTransaction& t) {
        // The playback choice is not offered while the score plays as written.
        if (values.bPlaybackFlag && !bAsWritten && pNext)
            t.Perform(new COpSystemFavSysParam(pNext, SYSPARAM_LOCKED, values.bPlayback ? 1 : 0));
        // Limited to the values 0 to 2, whatever the dialog returns. The other two parameters are
        // written without such a limit.
        pBarline->ChangeParameters(&t, 2, std::clamp(values.nPageLayout, 0, 2));
        pBarline->ChangeParameters(&t, 1, values.bInvisible ? 1 : 0);
        pBarline->ChangeParameters(&t, 3, values.nRepeat + 2);
        // The split comes last in the group, after the barline has its new parameters, and is left
        // out when the hit rectangle had no row or line.
        if (values.bSplitSystems && pLine)
            pLine->SplitAtBarline(&t, pBarline, nItem);
    });
    // The layout is renewed after the group has ended, systems first and then pages, with the
    // cursor ensured at the very end.
    if (m_pPart) {
        m_pPart->GetManager()->UpdateAllSystems();
        m_pPart->Repaginate();
    }
    EnsureCursor();
}

void ScoreEditingContext::EditSlurProperties()
{
    auto* pSlur = m_pHotObject ? dynamic_cast<CSlurChunk*>(m_pHotObject->chunk) : nullptr;
    auto* pData = pSlur ? dynamic_cast<CSlurChunkData*>(pSlur->GetData()) : nullptr;
    if (!pData)
        return;
    // One setting holds two things: the percentage in the low bits and the box state in bit 0x80.
    // The range ends at 50, so the two cannot overlap. A value of 25 with the box ticked is stored
    // as 153.
    const int nStored = appSetting(kPropSettingSlur, 25);
    RangeDialogValues values;
    values.nTitleId = 61480;
    values.nBeginLabelId = 61479;
    values.nApplyAllTextId = 61481;
    values.bHasFlag = true;
    values.bPercent = true;
    values.bApplyAll = true;
    values.bHasEnd = false;
    values.nMin = 10;
    values.nMax = 50;
    values.nFactoryBegin = 25;
    values.nDefaultBegin = nStored & ~0x80;
    values.bDefaultFlag = (nStored & 0x80) != 0;
    values.nBegin = pData->GetExtendValue();
    // The box shows the inverse of the slur's flag and is written back so.
    values.bFlag = pData->GetExtendFlag() == 0;
    if (GetScoreEditDialogs().range(values) == IDCANCEL)
        return;
    // The sign is dropped, so an entry of -20 is used as 20 both for the setting and for the
    // slurs.
    const int nValue = std::abs(values.nBegin);
    if (values.bReset)
        setAppSetting(kPropSettingSlur, 25);
    // Comes after the reset, so a stored default replaces the factory 25 when both are chosen. The
    // bit keeps the state of the box, not the inverted flag that the slurs receive.
    if (values.bStoreDefault)
        setAppSetting(kPropSettingSlur, nValue | (values.bFlag ? 0x80 : 0));
    const bool bOn = !values.bFlag;
    if (values.bApplyAll)
        RunEdit(kUndoSlurProperties, [&](EditTransaction& t) { m_pScore->ChangeSlurs(&t, nValue, bOn ? 1 : 0); });
    else
        RunEdit(kUndoSlurProperties, [&](EditTransaction& t) { pData->ChangeExtension(&t, nValue, bOn); });
}

void ScoreEditingContext::EditTempoWordProperties()
{
    auto* pWord = m_pHotObject ? dynamic_cast<CTempoSymbolChunk*>(m_pHotObject->chunk) : nullptr;
    if (!pWord)
        return;
    const int nType = pWord->GetKind();
    // A tempo value of 0 on a word means that it follows this score tempo, so it serves as the
    // shown number wherever 0 is stored.
    const int nScoreDefault = m_pScore->GetDefaultTempoInQuarters().bpm;
    UINT nSetting = 0;
    int nFactory = 120;
    // Kinds 1 to 8 compute both values: kind 4 uses setting 1056 and the factory tempo 4 * 30 =
    // 120. Kind 9 takes the score's tempo as its factory value. Other kinds keep setting 0, which
    // means that nothing is stored for them.
    if (nType >= 1 && nType <= 8) {
        nSetting = kSettingTempoWordFirst + static_cast<UINT>(nType);
        nFactory = nType * 30;
    } else if (nType == 9) {
        nSetting = kSettingTempoWordNine;
        nFactory = nScoreDefault;
    }
    RangeDialogValues values;
    values.nTitleId = 61456;
    values.nBeginLabelId = 61455;
    values.nApplyAllTextId = 61458;
    values.nResetLabelId = 63508;
    values.bApplyAll = true;
    values.bHasEnd = false;
    values.bHasName = true;
    values.bHasScoreDefault = true;
    values.nMin = 20;
    values.nMax = 400;
    values.strName = pWord->GetUncommonName();
    // A word without a tempo of its own shows the score's number, and the separate flag below
    // records that it was 0. Without that flag the shown number would be taken for an explicit
    // tempo.
    values.nBegin = pWord->GetTempoValue() ? pWord->GetTempoValue() : nScoreDefault;
    values.bUseScoreDefault = pWord->GetTempoValue() == 0;
    values.nFactoryBegin = nFactory;
    const int nStored = nSetting ? appSetting(nSetting, nFactory) : nFactory;
    // A stored 0 is shown as the score's tempo, with the default flag set to tell it from a word
    // that has the same number stored.
    values.nDefaultBegin = nStored ? nStored : nScoreDefault;
    values.bDefaultFlag = nStored == 0;
    if (GetScoreEditDialogs().range(values) == IDCANCEL)
        return;
    // Turns the flag back into the 0 that stands for the score's tempo. The edit below passes this
    // value on, be it to one word or to all words of the kind.
    const int t = values.bUseScoreDefault ? 0 : values.nBegin;
    if (values.bReset)
        values.nDefaultBegin = t;
    if ((values.bReset || values.bStoreDefault) && nSetting)
        setAppSetting(nSetting, values.nDefaultBegin);
    RunEdit(kUndoTempoProperties, [&](EditTransaction& tr) {
        pWord->ChangeUncommonName(&tr, values.strName);
        if (values.bApplyAll)
            m_pScore->ChangeTempoMarks(&tr, nType, t);
        else
            pWord->ChangeTempo(&tr, t);
    });
}

void ScoreEditingContext::EditTupletProperties()
{
    auto* pTuplet = m_pHotObject ? dynamic_cast<CTupletChunk*>(m_pHotObject->chunk) : nullptr;
    CTupletChunkData* pData = pTuplet ? pTuplet->GetTupletData() : nullptr;
    if (!pData)
        return;
    TupletDialogValues values;
    values.nActual = pData->GetActualCount();
    values.nNormal = pData->GetNormalCount();
    // Whether the text shows one number or a ratio is read from the text itself: without a colon
    // it counts as a single number.
    values.bSingleNumber = pData->GetTupletText().Find(':') < 0;
    values.bVisible = !pData->IsHidden();
    if (GetScoreEditDialogs().tuplet(values) != IDOK)
        return;
    // Counts below 2, negative ones included, become 1, so the ratio and its text are built from
    // positive numbers.
    const int n = values.nActual < 2 ? 1 : values.nActual;
    const int m = values.nNormal < 2 ? 1 : values.nNormal;
    CString strText;
    // For 3 against 2 the text is "3" in the single form and "3:2" otherwise.
    if (values.bSingleNumber)
        strText.Format("%i", n);
    else
        strText.Format("%i:%i", n, m);
    CStaff* pStaff = m_pRow ? m_pRow->GetStaff() : nullptr;
    RunEdit(kUndoProperties, [&](EditTransaction& t) {
        pData->ChangeRatio(&t, n, m, strText);
        // Staff scope needs a row with a staff; without one, just this tuplet is treated. Since
        // one value says hidden and the other visible, equal values mean that they disagree, and
        // only then is an operation added.
        if (values.nStaffScope == 1 && pStaff)
            pStaff->ChangeTupletVisibility(&t, n, m, pData, values.bVisible);
        else if (pData->IsHidden() == values.bVisible)
            pData->ChangeVisibility(&t, !values.bVisible);
        // Independent of the staff scope above: the text for this ratio can go to the whole score
        // while the visibility stays with one tuplet.
        if (values.nScoreScope == 1)
            m_pScore->ChangeTupletTexts(&t, n, m, strText);
    });
}

// ---------------------------------------------------------------------------
// Note properties

void ScoreEditingContext::EditNoteProperties()
{
    CChunk* pChunk = m_pHotObject ? m_pHotObject->chunk : nullptr;
    auto* pNote = dynamic_cast<CNoteChunk*>(pChunk);
    auto* pRest = pNote ? nullptr : dynamic_cast<CRestChunk*>(pChunk);
    // For a note the duration belongs to its stem, so the stem is what gets edited. A note without
    // a stem leaves pDuration null, and the method returns.
    CStemChunk* pStem = pNote ? dynamic_cast<CStemChunk*>(pNote->GetStem()) : nullptr;
    // The cast gives both branches of the conditional a common base type, which the two unrelated
    // pointer types would not have.
    CDurationChunk* pDuration = pStem ? static_cast<CDurationChunk*>(pStem) : pRest;
    if (!pDuration)
        return;
    NoteDialogValues values;
    values.pDuration = pDuration;
    values.pStem = pStem;
    values.pNote = pNote;
    values.bHasNote = pNote != nullptr;
    values.bHasStem = pStem != nullptr;
    if (pNote)
        values.nHead = pNote->GetHeadShape();
    if (pStem)
        values.nStemFlag = pStem->GetParam(kParamHalfBeamSide);
    // The dialog counts durations from 0 while the kinds start at 1, so kind 3 is entry 2. The
    // edit adds the 1 back.
    values.nDuration = pDuration->GetDurationKind() - 1;
    values.nDots = pDuration->GetDots();
    // The position in this table is the index of the parameter in the dialog values, and kSettings
    // below has to keep the same order.
    static constexpr int kParams[4] = {4, 6, 7, 8};
    for (int i = 0; i < 4; ++i)
        values.params[static_cast<std::size_t>(i)].nValue = pDuration->GetParam(kParams[i]);
    if (GetScoreEditDialogs().note(values) == IDCANCEL)
        return;
    // Turns the dialog's entry into the mark's bit: 1, 2 and 3 give 128, 32 and 8, and another
    // entry gives 0.
    const auto ornament = [](int nEntry) { return nEntry == 1 ? 128 : nEntry == 2 ? 32 : nEntry == 3 ? 8 : 0; };
    RunEdit(kUndoProperties, [&](EditTransaction& t) {
        // The note head: only halves and shorter values show it.
        if (pNote && pDuration->GetDurationKind() >= 3) {
            // Heads are handled before the duration changes. ChangeSimilarNoteHeads compares other
            // stems with this one as it is now; after a change of kind or dots it would look for
            // stems like the new value instead.
            if (values.bHeadToAll)
                ChangeSimilarNoteHeads(t, pNote, values.nHead);
            else
                pNote->ChangeNoteParameter(&t, values.nHead);
            if (values.bHeadToPart)
                ChangeSelectedNoteHeads(t, pNote, values.nHead);
        }
        if (pStem)
            pStem->ChangeParameter(&t, kParamHalfBeamSide, values.nStemFlag);
        pDuration->ChangeDurationKind(&t, values.nDuration + 1);
        pDuration->SetDots(&t, values.nDots, false);
        // The mode is read inside the edit, so the removal of beams and the spacing land in the
        // same undo group as the duration. Beams come first, while each pass depends on its own
        // mode bit.
        const DWORD nMode = PaletteToolManager::Instance()->GetMode();
        CMeasure* pMeasure = pDuration->GetMeasure();
        if ((nMode & kModeAutoBeaming) && pMeasure)
            pMeasure->RemoveDegenerateBeams(&t);
        if ((nMode & kModeAutoSpacing) && pMeasure && pMeasure->GetSystem())
            pMeasure->GetSystem()->AutoSpace(&t);
        static constexpr UINT kSettings[4] = {kSettingStemParam4, kSettingStemParam6, kSettingStemParam7,
                                              kSettingStemParam8};
        // Parameter 4 for stems and rests, then 8, 6 and 7 for stems.
        static constexpr int kOrder[4] = {0, 3, 1, 2};
        // The entries are indices into kParams, so the parameters are visited as 4, 8, 6, 7. For a
        // rest, all but index 0 are skipped.
        for (int i : kOrder) {
            const NoteDialogValues::Param& param = values.params[static_cast<std::size_t>(i)];
            if (!param.bChanged || (i > 0 && !pStem))
                continue;
            // The two flags limit the score-wide change to the sort of element that was clicked,
            // stems for a note and rests for a rest.
            if (param.bApplyAll)
                m_pScore->ChangeVoiceChunks(&t, kParams[i], param.nValue, pStem != nullptr, pRest != nullptr);
            else
                pDuration->ChangeParameter(&t, kParams[i], param.nValue);
            // Remembering does not depend on apply to all: either path can also save the value as
            // a setting.
            if (param.bRemember)
                setAppSetting(kSettings[i], param.nValue);
        }
        if (pStem) {
            // Works on a copy of all the marks and replaces two bytes, so the other articulations
            // go back unchanged.
            StemMarks marks = pStem->GetMarks();
            // 128 does not fit into a signed byte and is held as -128, which is the bit pattern
            // 0x80 that is wanted.
            marks.bytes[13] = static_cast<std::int8_t>(ornament(values.nOrnamentUp));
            marks.bytes[14] = static_cast<std::int8_t>(ornament(values.nOrnamentDown));
            pStem->ChangeArticulations(&t, marks);
        }
    });
}

// Every note of the note's staff whose stem has the same duration, dots and
// beaming takes the head.
void ScoreEditingContext::ChangeSimilarNoteHeads(EditTransaction& t, CNoteChunk* pNote, int nHead)
{
    const auto* pModel = dynamic_cast<const CStemChunk*>(pNote->GetStem());
    CStaff* pStaff = pNote->GetStaffOfNote();
    if (!pModel || !pStaff)
        return;
    // Beaming is compared as present or absent. Two stems in different beams are alike, a beamed
    // and an unbeamed one are not.
    const auto similar = [pModel](const CStemChunk& stem) {
        return stem.GetDurationKind() == pModel->GetDurationKind() && stem.GetDots() == pModel->GetDots() &&
               (stem.GetBeam() != nullptr) == (pModel->GetBeam() != nullptr);
    };
    for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
        CMeasure* pMeasure = pStaff->GetMeasure(m);
        if (!pMeasure)
            continue;
        // Goes over a copy of the list, so a change made on the way cannot invalidate the
        // iteration.
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            // The test for the event sits in the loop condition, so chunks that are not vertical
            // events run no pass. The four slots are the event's voices, and empty ones or rests
            // fail the cast below.
            for (int nSlot = 0; pEvent && nSlot < 4; ++nSlot) {
                auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(nSlot));
                if (!pStem || !similar(*pStem))
                    continue;
                for (CNoteChunk* pOther : std::vector<CNoteChunk*>(pStem->GetNotes()))
                    pOther->ChangeNoteParameter(&t, nHead);
            }
        }
    }
}

// Every note of every selected stem of the note's part takes the head.
void ScoreEditingContext::ChangeSelectedNoteHeads(EditTransaction& t, CNoteChunk* pNote, int nHead)
{
    // The part is reached through the note's staff; if either is missing, nothing changes.
    CStaff* pStaff = pNote->GetStaffOfNote();
    CPart* pPart = pStaff ? pStaff->GetPart() : nullptr;
    if (!pPart)
        return;
    // The visitor also accepts duration chunks that are not stems, so rests in the selection are
    // skipped by the cast. Changes go through the transaction handed to the visitor, and the notes
    // are again taken from a copy.
    pPart->ApplyToSelectedStems(&t, [nHead](EditTransaction* pTransaction, CDurationChunk& chunk) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(&chunk))
            for (CNoteChunk* pOther : std::vector<CNoteChunk*>(pStem->GetNotes()))
                pOther->ChangeNoteParameter(pTransaction, nHead);
    });
}

// ---------------------------------------------------------------------------
// Paste at a click

void ScoreEditingContext::PasteAtChunk(CChunk* pChunk, int nMode)
{
    // A barline receives whole bars and a vertical event receives objects at its position. Another
    // kind of chunk pastes nothing, but the view is still repainted and synchronised.
    if (!EnsureCursor() || !pChunk || !m_pTransaction)
        return;
    const ScoreClipboardPaster& clipboard = paster();
    if (auto* pBarline = dynamic_cast<CBarlineChunk*>(pChunk)) {
        CSystem* pAfter = pBarline->GetSystemAfter();
        CSystem* pBefore = pBarline->GetSystemBefore();
        // The system after the barline is preferred. The one before serves at the end, where
        // nothing follows.
        CSystem* pBar = pAfter ? pAfter : pBefore;
        CPart* pPart = pBar ? pBar->GetPart() : nullptr;
        if (pPart && pPart->GetManager() && clipboard.bars) {
            // The bars go in at the barline: before the following system, or after the last one. A
            // following system with index 4 gives 4, while a final barline whose preceding system
            // has index 9 gives 10.
            const int nIndex = pPart->GetManager()->IndexOfSystem(pBar);
            if (nIndex != kNoGridIndex)
                clipboard.bars(pPart, pAfter ? nIndex : nIndex + 1, *m_pTransaction, nMode);
        }
    } else if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
        CMeasure* pMeasure = pEvent->GetMeasure();
        if (pMeasure && clipboard.objects) {
            // Objects are pasted inside a group opened here, whereas the bars hook above receives
            // the transaction with no group begun by this method.
            m_pTransaction->Begin(kUndoPaste);
            clipboard.objects(pMeasure, pEvent->GetPosition(), *m_pTransaction, nMode);
            // Still inside the group, after the objects are in place, and left out when there is
            // no current part.
            if (m_pPart)
                m_pPart->RefreshBarlinesAndUnmark();
            m_pTransaction->End();
        }
    }
    if (m_pView)
        m_pView->RepaintView();
    SyncWithScore();
}

void ScoreEditingContext::PasteAtPoint(const ClickPoint& click, int nMode)
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    // Filled by MeasureAndTimeAt through its reference parameter, together with the measure it
    // returns.
    std::int32_t nTime = 0;
    CMeasure* pMeasure = MeasureAndTimeAt(click.scoreX, false, nTime);
    const ScoreClipboardPaster& clipboard = paster();
    // Checked before the group is begun, so a click outside the measures or a missing hook leaves
    // no empty undo step.
    if (!pMeasure || !clipboard.objects)
        return;
    m_pTransaction->Begin(kUndoPaste);
    // Times start at 1 here, so a click that works out as 0 or less is pasted at 1. The explicit
    // type lets the literal be compared with a 32-bit time.
    clipboard.objects(pMeasure, std::max<std::int32_t>(1, nTime), *m_pTransaction, nMode);
    m_pTransaction->End();
    if (m_pView)
        m_pView->RepaintView();
    // Comes after the group has ended, so the editing state is brought in line with the completed
    // paste.
    SyncWithScore();
}

} // namespace bv
