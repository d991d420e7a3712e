// Inserting the palette's current tool where the score pane was clicked:
// notes, rests, chord heads, marks on stems, signatures, clefs, barlines,
// positioned symbols, texts; range tools only start the band here.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditingTools.h"
#include "SelectionList.h"

#include "AfxGlobals.h"
#include "CheckedMessageBox.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiChannelEvents.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/ExpressionChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TremoloChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "WinApi/WindowFunctions.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <array>

namespace bv {

namespace editinginsert_detail {

constexpr int kInsUndoAddNotehead = 44007;
constexpr int kInsUndoInsertNoteClick = 44009;
constexpr int kInsUndoInsertNote = 44010;
constexpr int kInsUndoInsertBarline = 44012;
constexpr int kInsUndoInsertRestClick = 44013;
constexpr int kInsUndoInsertRest = 44014;
constexpr int kInsUndoChangeArticulation = 44041;
constexpr int kInsUndoInsertAccidental = 44046;
constexpr int kInsUndoInsertMultipleTie = 44051;
constexpr int kInsUndoChangeTimeSignature = 44068;
constexpr int kInsUndoChangeKeySignature = 44069;
constexpr int kInsUndoInsertClef = 44070;
constexpr int kInsUndoInsertJump = 44083;
constexpr int kInsUndoInsertTempoMark = 44096;
constexpr int kInsUndoChangeBarline = 44117;
constexpr int kInsUndoInsertAltRepeat = 44122;
constexpr int kInsUndoInsertPedal = 44131;
constexpr int kInsUndoInsertFermata = 44162;
constexpr int kInsUndoChangeExpression = 44190;
constexpr int kInsUndoInsertTremolo = 44192;
constexpr int kInsUndoInsertMidiEvent = 44181;
constexpr int kInsOwnStaff = 0x80000;
constexpr int kInsMiddleLine = 0x8004;
// Half-spaces a note may lie outside an ordinary staff.
constexpr int kInsRowReach = 11;
constexpr int kInsDragRange = 5;




bool insIsTablature(const StaffRowLayout* pRow)
{
    return pRow && pRow->GetStaff() && pRow->GetStaff()->IsTablature();
}

// Whether the whole position lies within the row's reach.
bool insOnRow(const StaffRowLayout* pRow, int nPosition)
{
    if (!pRow)
        return false;
    const int m = insIsTablature(pRow) ? 0 : kInsRowReach;
    const int p = nPosition & 0xFFFF;
    return p >= pRow->GetBottomLine() - m && p <= pRow->GetTopLine() + m;
}

int insArticulationCode(UINT nTool)
{
    switch (nTool) {
    case 16434: return 1;
    case 16435: return 2;
    case 16437: return 3;
    case 16438: return 4;
    case 16441: return 14;
    case 16442: return 15;
    case 16443: return 5;
    case 16444: return 6;
    case 16445: return 7;
    case 16446: return 8;
    case 16516: return 12;
    case 16517: return 11;
    case 16548: return 13;
    case 16549: return 9;
    case 16550: return 10;
    default: return 0;
    }
}

struct PositionedSymbol
{
    std::uint32_t tag;
    int subtype;
    int undo;
};

bool insPositionedSymbol(UINT nTool, PositionedSymbol& symbol)
{
    const std::uint32_t dyns = EnfTag("dyns");
    const std::uint32_t temp = EnfTag("temp");
    if (nTool >= 16508 && nTool <= 16511) {
        symbol = {dyns, static_cast<int>(nTool) - 16505, static_cast<int>(nTool) - 16508 + 44018};
        return true;
    }
    if (nTool >= 16512 && nTool <= 16515) {
        symbol = {dyns, static_cast<int>(nTool) - 16505, static_cast<int>(nTool) - 16512 + 44023};
        return true;
    }
    switch (nTool) {
    case 16554: symbol = {dyns, 13, 44017}; return true;
    case 16555: symbol = {dyns, 14, 44027}; return true;
    case 16558: symbol = {dyns, 15, 44022}; return true;
    case 16562: symbol = {temp, 9, 44185}; return true;
    case 16532: symbol = {EnfTag("pedl"), 1, 44036}; return true;
    case 16533: symbol = {EnfTag("pedl"), 0, 44037}; return true;
    case 16551: symbol = {EnfTag("brth"), 0, 44038}; return true;
    default: break;
    }
    if (nTool >= 16518 && nTool <= 16525) {
        symbol = {temp, static_cast<int>(nTool) - 16517, static_cast<int>(nTool) - 16518 + 44028};
        return true;
    }
    if (nTool >= 16536 && nTool <= 16545) {
        symbol = {EnfTag("fing"), static_cast<int>(nTool) - 16536, 44039};
        return true;
    }
    return false;
}

int insJumpKind(UINT nTool)
{
    switch (nTool) {
    case 16462: return 1;
    case 16464: return 2;
    case 16463: return 3;
    case 16465: return 4;
    case 16466: return 5;
    case 16467: return 6;
    case 16470: return 7;
    case 16471: return 8;
    case 16472: return 9;
    case 16559: return 11;
    case 16560: return 12;
    default: return 0;
    }
}

bool insIsRangeTool()
{
    return editingtools::Active(16436) || editingtools::Active(16556) || editingtools::RangeSelected(16504, 16507) || editingtools::Active(16526) || editingtools::Active(16527) ||
           editingtools::Active(16552) || editingtools::RangeSelected(16546, 16547) || editingtools::Active(16440) || editingtools::RangeSelected(16498, 16503) || editingtools::Active(16561) ||
           editingtools::Active(16535);
}

void insLogCancel(const char* pWhat)
{
    qInfo("%s: no dialog registered, answered Cancel", pWhat);
}

EditingDialogHooks& insertHooks()
{
    static EditingDialogHooks s_hooks = [] {
        EditingDialogHooks h;
        h.expression = [](CString&) {
            insLogCancel("Expression dialog");
            return static_cast<INT_PTR>(IDCANCEL);
        };
        h.repeats = [](int&) {
            insLogCancel("Repeats dialog");
            return static_cast<INT_PTR>(IDCANCEL);
        };
        h.tempo = [](int&, bool&, int&) {
            insLogCancel("Tempo dialog");
            return false;
        };
        h.pianoDynamicsNotice = [] {
            const QByteArray title =
                QCoreApplication::translate("ScoreEditingContext", "Dynamic Markings for Piano").toUtf8();
            const QByteArray text = QCoreApplication::translate(
                "ScoreEditingContext",
                "For scores with two parts joined by a Grand Staff (e.g. piano), any inserted dynamic marking "
                "will be applied to both parts.\nIf you only want one part to respond to the dynamic, go to "
                "Hidden Mode (push the eye button) and delete either of the duplicated marks.\n(The button is "
                "found in the tool palette inside the TOOLS tab.) Remember to exit Hidden Mode afterwards.")
                                        .toUtf8();
            const QByteArray check =
                QCoreApplication::translate("ScoreEditingContext", "Don't show this message again.").toUtf8();
            CCheckedMessageBox box(AfxGetMainWnd());
            box.Show(title.constData(), text.constData(), check.constData(), CMB_OK | CMB_ICONINFORMATION, 0);
            return box.m_nCheck != 0;
        };
        return h;
    }();
    return s_hooks;
}

} // namespace editinginsert_detail

using namespace editinginsert_detail;

EditingDialogHooks SetEditingDialogHooks(EditingDialogHooks newHooks)
{
    EditingDialogHooks previous = insertHooks();
    if (newHooks.editMidiEvent)
        insertHooks().editMidiEvent = std::move(newHooks.editMidiEvent);
    if (newHooks.expression)
        insertHooks().expression = std::move(newHooks.expression);
    if (newHooks.repeats)
        insertHooks().repeats = std::move(newHooks.repeats);
    if (newHooks.tempo)
        insertHooks().tempo = std::move(newHooks.tempo);
    if (newHooks.pianoDynamicsNotice)
        insertHooks().pianoDynamicsNotice = std::move(newHooks.pianoDynamicsNotice);
    return previous;
}

const EditingDialogHooks& GetEditingDialogHooks()
{
    return insertHooks();
}

void ShowPianoDynamicsNotice()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pApp || !pApp->GetSettingBool(kSettingPianoDynamicsNotice) || !insertHooks().pianoDynamicsNotice)
        return;
    if (insertHooks().pianoDynamicsNotice())
        pApp->SetSettingBool(kSettingPianoDynamicsNotice, false);
}

// ---------------------------------------------------------------------------
// Helpers

std::uint32_t ScoreEditingContext::NewObjectId()
{
    if (m_pTransaction)
        return m_pTransaction->NewObjectId();
    return m_pIdCounter ? ++*m_pIdCounter : 0;
}

CMeasure* ScoreEditingContext::MeasureAndTimeAt(int x, bool bClamp, std::int32_t& nTime)
{
    nTime = 0;
    if (!m_pRow)
        return nullptr;
    int nOffset = 0;
    CMeasure* pMeasure = m_pRow->FindMeasureAtX(x, nOffset, bClamp);
    // The exact search wants x strictly inside the measure: a click on the
    // boundary of two measures finds none.
    if (!pMeasure || (!bClamp && nOffset <= 0))
        return nullptr;
    // A bar without usable width takes nothing.
    const std::int64_t nUsable = pMeasure->GetSystemUsableWidth();
    if (nUsable <= 0)
        return nullptr;
    const std::int64_t t = (std::int64_t(nOffset) - pMeasure->GetSystemLeftPadding()) * kMeasureFullPosition / nUsable;
    nTime = static_cast<std::int32_t>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX));
    return pMeasure;
}

CVerticalEventChunk* ScoreEditingContext::OpenEventAt(EditTransaction& transaction, int x)
{
    std::int32_t nTime = 0;
    CMeasure* pMeasure = MeasureAndTimeAt(x, false, nTime);
    if (!pMeasure)
        return nullptr;
    if (!pMeasure->IsShown())
        pMeasure->SetShown(&transaction, true);
    if (pMeasure->IsRepeatLast())
        pMeasure->MakeRepeatLast(&transaction, false);
    if (CSystem* pBar = pMeasure->GetSystem(); pBar && pBar->GetMultiRest() != 0)
        pBar->MakeMultiRest(&transaction, 0);
    return InsertVerticalEvent(&transaction, pMeasure, std::max<std::int32_t>(1, nTime));
}

void ScoreEditingContext::RunAutoPasses(EditTransaction& transaction, CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    const DWORD nMode = editingtools::EditMode();
    if (nMode & kModeAutoBeaming)
        pMeasure->RemoveDegenerateBeams(&transaction);
    if ((nMode & kModeAutoSpacing) && pMeasure->GetSystem())
        pMeasure->GetSystem()->AutoSpace(&transaction);
}

void ScoreEditingContext::ApplyBeamTool(EditTransaction& transaction, CStemChunk* pStem)
{
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!pStem || !pTools)
        return;
    if (editingtools::Active(kToolLeftBeam)) {
        pStem->BeamRight(&transaction);
        pTools->SelectTool(kToolRightBeam);
    } else if (editingtools::Active(kToolRightBeam)) {
        pStem->BeamLeft(&transaction);
        pTools->SelectTool(kToolLeftBeam);
    } else if (editingtools::Active(kToolMiddleBeam)) {
        pStem->BeamBoth(&transaction);
    }
}

// ---------------------------------------------------------------------------
// Element steps

CChunk* ScoreEditingContext::AddNoteHead(CStemChunk* pStem, int nPosition)
{
    if (!pStem || !m_pTransaction)
        return nullptr;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoAddNotehead);
    CNoteBaseChunk* pBase = InsertNote(&transaction, pStem, static_cast<std::uint32_t>((nPosition & 0xFFFF) | kInsOwnStaff));
    auto* pNote = dynamic_cast<CNoteChunk*>(pBase);
    if (pNote && pStem->IsBeamed()) {
        const std::int32_t p = static_cast<std::int32_t>(pNote->GetPosition());
        if (p == pStem->GetTopNotePosition() || p == pStem->GetBottomNotePosition()) {
            if (auto* pBeam = dynamic_cast<CBeamChunkData*>(pStem->GetBeam()))
                pBeam->UpdateBeamEnds(&transaction);
        }
    }
    if (pNote) {
        static constexpr std::array<std::pair<UINT, int>, 5> kHeads{
            {{16569, 1}, {16571, 3}, {16572, 4}, {16570, 2}, {16573, 5}}};
        for (const auto& [nTool, nShape] : kHeads) {
            if (editingtools::Active(nTool))
                pNote->ChangeParameter(&transaction, 4, nShape);
        }
    }
    if ((editingtools::EditMode() & kModeAutoSpacing) && pStem->GetMeasure() && pStem->GetMeasure()->GetSystem())
        pStem->GetMeasure()->GetSystem()->AutoSpace(&transaction);
    transaction.End();
    if (pNote)
        pNote->PreviewSound();
    return pBase;
}

void ScoreEditingContext::InsertNoteIntoEvent(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots,
                                              bool bReversed, bool bHidden)
{
    if (!pEvent || !m_pTransaction)
        return;
    const int nSlot = pEvent->FindFreeVoice();
    if (nSlot < 0)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoInsertNote);
    CStemChunk* pStem = EnsureStem(&transaction, pEvent, nSlot, nDuration);
    if (!pStem) {
        transaction.End();
        return;
    }
    if (pStem->IsHidden() != bHidden)
        pStem->ChangeDurationVisibility(&transaction, bHidden);
    AddNoteHead(pStem, nPosition);
    if (pStem->GetDots() != nDots)
        pStem->SetDots(&transaction, nDots, false);
    const bool bAboveMiddle = (nPosition & 0xFFFF) > kInsMiddleLine - 1;
    const bool bDown = bReversed != ((editingtools::EditMode() & kModeStemReverse) != 0) ? !bAboveMiddle : bAboveMiddle;
    if (pEvent->GetGraceKind() != 0)
        pStem->ChangeHeight(&transaction, pStem->GetStemLength() / 2);
    if (pStem->IsStemDown() != bDown)
        pStem->FlipStem(&transaction, true);
    const int nVoice = pStem->GetVoice() + (pStem->IsStemDown() ? 0 : 4);
    if (pStem->GetParam(kParamDisplayVoice) != nVoice)
        pStem->ChangeParameter(&transaction, kParamDisplayVoice, nVoice);
    CMeasure* pMeasure = pStem->GetMeasure();
    if (pMeasure)
        pMeasure->Relayout(&transaction);
    ApplyBeamTool(transaction, pStem);
    RunAutoPasses(transaction, pMeasure);
    transaction.End();
    if (pMeasure && pMeasure->GetStaff())
        pMeasure->GetStaff()->Refresh();
}

void ScoreEditingContext::InsertRestIntoEvent(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots,
                                              bool bHidden, int nSlot)
{
    if (!pEvent || !m_pTransaction)
        return;
    CMeasure* pMeasure = pEvent->GetMeasure();
    const bool bTab = pMeasure && pMeasure->IsTablatureStaff();
    int nUse = pEvent->FindFreeVoice();
    if (bTab)
        nUse = (nSlot >= 0 && nSlot < kVoiceSlots && pEvent->IsVoiceFree(nSlot)) ? nSlot : -1;
    if (nUse < 0)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoInsertRest);
    CRestChunk* pRest = InsertRest(&transaction, pEvent, nUse, nDuration);
    if (pRest) {
        if (pRest->GetDots() != nDots)
            pRest->SetDots(&transaction, nDots, false);
        if (pRest->IsHidden() != bHidden)
            pRest->ChangeDurationVisibility(&transaction, bHidden);
        if (pEvent->CountVoices(false) > 1)
            transaction.Perform(new COpRestBasePitch(pRest, (nPosition & 0xFFFF) | kInsOwnStaff));
        if (!bTab && pMeasure) {
            pMeasure->Relayout(&transaction);
            RunAutoPasses(transaction, pMeasure);
        }
    }
    transaction.End();
}

void ScoreEditingContext::AddTabFret(CTabulatureStemChunk* pStem, int nPosition)
{
    if (!pStem || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoAddNotehead);
    CTabulatureNoteChunk* pNote = InsertTabNoteAtPosition(&transaction, pStem, nPosition & 0xFFFF);
    if ((editingtools::EditMode() & kModeAutoSpacing) && pStem->GetMeasure() && pStem->GetMeasure()->GetSystem())
        pStem->GetMeasure()->GetSystem()->AutoSpace(&transaction);
    transaction.End();
    if (pNote)
        BeginNumberEntry(pNote, true);
}

void ScoreEditingContext::InsertTabNote(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots,
                                        int nSlot)
{
    if (!pEvent || !m_pTransaction || nSlot < 0 || nSlot >= kVoiceSlots)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoInsertNote);
    if (auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoiceChunk(nSlot))) {
        AddTabFret(pStem, nPosition);
    } else {
        if (CDurationChunk* pOld = pEvent->GetVoiceChunk(nSlot))
            pOld->Delete(&transaction);
        auto* pNew = dynamic_cast<CTabulatureStemChunk*>(EnsureTabStem(&transaction, pEvent, nSlot, nDuration));
        if (pNew) {
            AddTabFret(pNew, nPosition);
            if (pNew->GetDots() != nDots)
                pNew->SetDots(&transaction, nDots, false);
        }
    }
    CMeasure* pMeasure = pEvent->GetMeasure();
    RunAutoPasses(transaction, pMeasure);
    transaction.End();
    if (pMeasure && pMeasure->GetStaff())
        pMeasure->GetStaff()->Refresh();
}

void ScoreEditingContext::InsertKeySignature(int x, UINT nTool, bool bHidden)
{
    if (!m_pRow || !m_pRow->GetStaff() || !m_pTransaction)
        return;
    CStaff* pStaff = m_pRow->GetStaff();
    if (pStaff->IsPercussion() || pStaff->IsTablature())
        return;
    std::int32_t nTime = 0;
    CMeasure* pMeasure = MeasureAndTimeAt(x, false, nTime);
    if (pMeasure) {
        EditTransaction& transaction = *m_pTransaction;
        transaction.Begin(kInsUndoChangeKeySignature);
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (!pKey || !pKey->StartsIn(pMeasure))
            pKey = bv::InsertKeySignature(&transaction, NewObjectId(), pMeasure);
        if (pKey) {
            if (pKey->IsHidden() != bHidden)
                pKey->ChangeVisibility(&transaction, bHidden);
            int nCount = 0;
            int nKind = 0;
            if (nTool >= 16483 && nTool <= 16489) {
                nCount = static_cast<int>(nTool) - 16482;
                nKind = 128;
            } else if (nTool >= 16490 && nTool <= 16496) {
                nCount = static_cast<int>(nTool) - 16489;
                nKind = 32;
            }
            pKey->ChangeKey(&transaction, nCount, nKind, true);
        }
        transaction.End();
    }
    pStaff->UpdateKeySignatures();
    if (m_pPart)
        m_pPart->Repaginate();
}

void ScoreEditingContext::InsertTimeSignature(int x, UINT, int nNumerator, int nDenominator, bool bHidden)
{
    if (!m_pTransaction || !m_pPart)
        return;
    std::int32_t nTime = 0;
    CMeasure* pMeasure = MeasureAndTimeAt(x, false, nTime);
    CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pBar)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoChangeTimeSignature);
    CTimeSignatureChunk* pSignature = pBar->GetTimeSignature();
    if (!pSignature || pSignature->GetFirstSystem() != pBar)
        pSignature = bv::InsertTimeSignature(&transaction, pBar, NewObjectId());
    if (pSignature) {
        ChangeTimeSignature(&transaction, pSignature, nNumerator, nDenominator, true);
        if (pSignature->IsHidden() != bHidden)
            pSignature->ChangeVisibility(&transaction, bHidden);
        if (pBar->GetIndex() == 0 && m_pScore)
            m_pScore->SetDefaultTempoFromTimeSignature(&transaction);
    }
    transaction.End();
    if (m_pPart->GetManager())
        m_pPart->GetManager()->UpdateAllSystems();
    m_pPart->Repaginate();
}

void ScoreEditingContext::InsertPositionedSymbol(UINT nTool, int x, int nFine, bool bHidden, ChunkHitRect* pHot)
{
    PositionedSymbol symbol{};
    if (!insPositionedSymbol(nTool, symbol) || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(symbol.undo);
    const bool bDynamic = symbol.tag == EnfTag("dyns");
    if (bDynamic)
        QTimer::singleShot(0, [] { ShowPianoDynamicsNotice(); });
    CSimpleMeasureChunk* pNew = nullptr;
    auto* pOld = pHot ? dynamic_cast<CSimpleMeasureChunk*>(pHot->chunk) : nullptr;
    if (pOld && pOld->GetMeasure()) {
        // Replaced in place, keeping its vertical position.
        CMeasure* pMeasure = pOld->GetMeasure();
        const std::int32_t nTime = pOld->GetPosition();
        const std::int32_t nPitch = pOld->GetPitch();
        if (m_pHotObject == pHot)
            m_pHotObject = nullptr;
        pOld->Delete(&transaction);
        pNew = InsertSimpleMeasureChunk(&transaction, pMeasure, symbol.tag, symbol.subtype, nTime);
        if (pNew) {
            if (pNew->IsHidden() != bHidden)
                pNew->ChangeVisibility(&transaction, bHidden);
            pNew->ChangePitch(&transaction, nPitch);
        }
    } else {
        std::int32_t nTime = 0;
        CMeasure* pMeasure = MeasureAndTimeAt(x, true, nTime);
        if (pMeasure) {
            if (!pMeasure->IsShown())
                pMeasure->SetShown(&transaction, true);
            pNew = InsertSimpleMeasureChunk(&transaction, pMeasure, symbol.tag, symbol.subtype, nTime);
            if (pNew) {
                if (pNew->IsHidden() != bHidden)
                    pNew->ChangeVisibility(&transaction, bHidden);
                pNew->ChangePitch(&transaction, nFine);
            }
        }
    }
    IPropertiesOwner* pOptions = m_pScore ? m_pScore->GetDocumentProperties() : nullptr;
    if (bDynamic && pNew && !(pOptions && pOptions->GetOptionBool(kOptionDynamicsOnOneStaff)))
        MirrorDynamicToGrandStaff(transaction, pNew);
    transaction.End();
}

void ScoreEditingContext::MirrorDynamicToGrandStaff(EditTransaction& transaction, CSimpleMeasureChunk* pDynamic)
{
    CMeasure* pOwn = pDynamic ? pDynamic->GetMeasure() : nullptr;
    CSystem* pBar = pOwn ? pOwn->GetSystem() : nullptr;
    const CStaff* pOwnStaff = pOwn ? pOwn->GetStaff() : nullptr;
    if (!pBar || !pOwnStaff || (pOwnStaff->GetGroupingFlags() & STAFFGROUP_BRACE) == 0)
        return;
    for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
        CMeasure* pMeasure = pBar->GetMeasure(s);
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff || pMeasure == pOwn || (pStaff->GetGroupingFlags() & STAFFGROUP_BRACE) == 0)
            continue;
        // Hidden on the partner staff, so that playback of that staff
        // follows the same marking.
        CSimpleMeasureChunk* pCopy = InsertSimpleMeasureChunk(&transaction, pMeasure, pDynamic->GetTag(),
                                                              pDynamic->GetKind(), pDynamic->GetPosition());
        if (pCopy) {
            pCopy->ChangeVisibility(&transaction, true);
            pCopy->ChangePitch(&transaction, pDynamic->GetPitch());
        }
    }
}

void ScoreEditingContext::EditExpression(int x, CChunk* pExpression)
{
    if (!m_pTransaction)
        return;
    auto* pOld = dynamic_cast<CSimpleMeasureChunk*>(pExpression);
    CString strText = pOld ? pOld->GetUncommonName() : CString();
    if (insertHooks().expression(strText) != IDOK || strText.IsEmpty())
        return;
    EditTransaction& transaction = *m_pTransaction;
    if (pOld) {
        transaction.Begin(kInsUndoChangeExpression);
        if (pOld->GetMeasure() && !pOld->GetMeasure()->IsShown())
            pOld->GetMeasure()->SetShown(&transaction, true);
        pOld->ChangeUncommonName(&transaction, strText);
        pOld->UpdateWidth();
        transaction.End();
        return;
    }
    std::int32_t nTime = 0;
    CMeasure* pMeasure = MeasureAndTimeAt(x, true, nTime);
    if (!pMeasure)
        return;
    transaction.Begin(kUndoInsertExpression);
    if (!pMeasure->IsShown())
        pMeasure->SetShown(&transaction, true);
    if (CExpressionChunk* pNew = InsertExpression(&transaction, pMeasure, nTime)) {
        pNew->ChangeUncommonName(&transaction, strText);
        pNew->UpdateWidth();
    }
    transaction.End();
}

void ScoreEditingContext::InsertProgramChange(int x)
{
    if (!m_pRow || !m_pTransaction || !m_pScore || !m_pScore->GetMidi() || m_pRow->StaffIndex() < 0)
        return;
    int nOffset = 0;
    CMeasure* pMeasure = m_pRow->FindMeasureAtX(x, nOffset, true);
    CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
    if (!pMidiMeasure)
        return;
    const std::int64_t nWidth = pMeasure->GetSystemWidth();
    const std::int64_t nTick =
        (nWidth > 0 ? std::int64_t(std::max(nOffset, 0)) * pMidiMeasure->GetLength() / nWidth : 0) +
        pMidiMeasure->GetStartTime();
    CMidiTrack* pTrack = pMidiMeasure->GetTrack();
    CMidiInstrument* pInstrument = pTrack ? pTrack->GetInstrumentAt(static_cast<int>(nTick)) : nullptr;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kInsUndoInsertMidiEvent);
    CMidiProgramChange* pEvent = MidiInsertProgramChange(&transaction, pMidiMeasure, pInstrument,
                                                         static_cast<int>(nTick), false, 0);
    const auto& editEvent = insertHooks().editMidiEvent;
    if (!pEvent || !editEvent) {
        if (!editEvent)
            insLogCancel("MIDI event dialog");
        transaction.Cancel();
        return;
    }
    // The dialog closes the insertion's group.
    if (editEvent(pEvent, &transaction, true) == IDCANCEL)
        return;
    SyncWithScore();
}

void ScoreEditingContext::InsertBarline(EditTransaction& transaction, const ClickPoint& click, ChunkHitRect* pHot)
{
    int nKind = 1;
    for (UINT nId = 16456; nId <= 16461; ++nId) {
        if (editingtools::Active(nId)) {
            nKind = static_cast<int>(nId) - 16455;
            break;
        }
    }
    auto* pBarline = pHot ? dynamic_cast<CBarlineChunk*>(pHot->chunk) : nullptr;
    if (pBarline) {
        transaction.Begin(kInsUndoChangeBarline);
        const int nPresent = pBarline->GetParameter(0);
        if ((pHot->listFlags & 8) && (nPresent == 4 || nPresent == 7 || nPresent == 8)) {
            if (nKind == 1)
                nKind = 4;
            else if (nKind == 2)
                nKind = 7;
            else if (nKind == 3)
                nKind = 8;
        }
        if (nPresent != nKind)
            pBarline->ChangeParameters(&transaction, 0, nKind);
        transaction.End();
    } else {
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow ? m_pRow->FindMeasureAtX(click.scoreX, nOffset, false) : nullptr;
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        if (!pBar)
            return;
        transaction.Begin(kInsUndoInsertBarline);
        if (m_pLine)
            m_pLine->ApplyJustifiedWidths(&transaction);
        CSystem* pNew = pBar->SplitAt(nOffset, &transaction);
        CBarlineChunk* pBetween = pNew ? pNew->GetBeginBarline() : nullptr;
        if (!pBetween)
            pBetween = pBar->GetEndBarline();
        if (pBetween && pBetween->GetParameter(0) != nKind)
            pBetween->ChangeParameters(&transaction, 0, nKind);
        if (m_pPart)
            m_pPart->Repaginate();
        for (CSystem* pSide : {pBar, pNew}) {
            if (!pSide)
                continue;
            for (int s = 0; s < pSide->GetMeasureCount(); ++s) {
                CMeasure* pEach = pSide->GetMeasure(s);
                if (pEach && (editingtools::EditMode() & kModeAutoBeaming))
                    pEach->RemoveDegenerateBeams(&transaction);
            }
            if (editingtools::EditMode() & kModeAutoSpacing)
                pSide->AutoSpace(&transaction);
        }
        if (m_pPart && m_pPart->GetManager())
            m_pPart->GetManager()->RefreshStaves();
        transaction.End();
    }
    RebuildSelectionFromBand(true, true);
    EnsureCursor();
}

// ---------------------------------------------------------------------------
// The click

void ScoreEditingContext::InsertToolSymbol(const ClickPoint& click, bool bPrimary)
{
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!pTools)
        return;
    EditTransaction& transaction = *m_pTransaction;
    const DWORD nMode = pTools->GetMode();
    const UINT nTool = pTools->GetCurrentTool();
    const bool bReversed = !bPrimary;
    const bool bHidden = (nMode & kModeHiddenSymbols) != 0;
    const int nDots = editingtools::Active(kToolDoubleDot) ? 2 : (editingtools::Active(kToolDot) ? 1 : 0);
    const int nGrace = editingtools::Active(kToolAcciaccatura) ? 1 : (editingtools::Active(kToolAppoggiatura) ? 2 : 0);
    const int x = click.scoreX;
    ChunkHitRect* pHot = m_pHotObject;
    CChunk* pHotChunk = pHot ? pHot->chunk : nullptr;
    const bool bAccepts =
        pHotChunk && pHotChunk->CanApplyTool(pHot, nMode & kExclusiveModes, static_cast<int>(nTool), false);
    const bool bTab = insIsTablature(m_pRow);
    m_drawContext.SetCurrentObject(m_pRow);
    const int nClickPosition = m_drawContext.YToStaffPosition(click.y, false, kInsOwnStaff);
    // Taken before any edit: an edit may lay the part out again and free the row.
    const bool bBetweenLines = (nClickPosition & 0xFFFF) >= m_pRow->GetBottomLine() &&
                               (nClickPosition & 0xFFFF) <= m_pRow->GetTopLine();
    const int nClickFine = m_drawContext.YToPosition(click.y, false, kInsOwnStaff << 8);
    bool bRangeStarted = false;

    // Barlines.
    if (editingtools::RangeSelected(16456, 16461))
        InsertBarline(transaction, click, bAccepts ? pHot : nullptr);

    // Alternative endings.
    if (bAccepts) {
        if (auto* pBarline = dynamic_cast<CBarlineChunk*>(pHotChunk)) {
            if (editingtools::Active(16468)) {
                int nEnding = static_cast<int>(pBarline->GetAltEndings());
                if (insertHooks().repeats(nEnding) == IDOK) {
                    transaction.Begin(kInsUndoInsertAltRepeat);
                    pBarline->ChangeAltRepeatNumber(&transaction, static_cast<std::uint32_t>(nEnding));
                    transaction.End();
                }
                pTools->SelectTool(16469);
            } else if (editingtools::Active(16469)) {
                transaction.Begin(kInsUndoInsertAltRepeat);
                pBarline->ChangeAltRepeatEnd(&transaction, true);
                transaction.End();
                pTools->SelectTool(16468);
            }
        }
    }

    // Notes.
    if (const UINT nNote = pTools->FindSelectedTool(16400, 16408)) {
        const int N = static_cast<int>(nNote) - 16399;
        const int P = m_noteCursor.visible ? m_noteCursor.position : nClickPosition;
        if (insOnRow(m_pRow, P)) {
            if (bAccepts) {
                if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pHotChunk)) {
                    if (bTab)
                        InsertTabNote(pEvent, N, P, nDots, bReversed ? 1 : 0);
                    else
                        InsertNoteIntoEvent(pEvent, N, P, nDots, bReversed, bHidden);
                } else if (auto* pStem = dynamic_cast<CStemChunk*>(pHotChunk)) {
                    if (pStem->IsSelected() && m_pPart && m_pPart->GetManager()) {
                        std::vector<CStemChunk*> stems;
                        m_pPart->GetManager()->ApplyToSelectedStems(nullptr, [&](EditTransaction*, CDurationChunk& c) {
                            if (auto* pEach = dynamic_cast<CStemChunk*>(&c))
                                stems.push_back(pEach);
                        });
                        for (CStemChunk* pEach : stems) {
                            const CNoteChunk* pFirst = pEach->GetFirstNote();
                            ChangeNoteOrAddHead(pEach, N, pFirst ? static_cast<int>(pFirst->GetPosition()) : P, nDots,
                                                bReversed, bHidden);
                        }
                    } else {
                        ChangeNoteOrAddHead(pStem, N, P, nDots, bReversed, bHidden);
                    }
                } else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pHotChunk)) {
                    ChangeNote(pTabStem, N, nDots);
                } else if (auto* pTabNote = dynamic_cast<CTabulatureNoteChunk*>(pHotChunk)) {
                    BeginNumberEntry(pTabNote, true);
                }
            } else {
                const std::int64_t nSpacing = m_pRow->GetSpacing();
                const std::int64_t nShift = (bTab || nGrace == 0) ? nSpacing * 9 / 8 : nSpacing * 9 / 16;
                transaction.Begin(kInsUndoInsertNoteClick);
                if (CVerticalEventChunk* pEvent = OpenEventAt(transaction, static_cast<int>(x - nShift))) {
                    if (bTab) {
                        InsertTabNote(pEvent, N, P, nDots, bReversed ? 1 : 0);
                    } else {
                        if (pEvent->GetGraceKind() != nGrace)
                            pEvent->ChangeGrace(&transaction, nGrace);
                        InsertNoteIntoEvent(pEvent, N, P, nDots, bReversed, bHidden);
                        if (pEvent->GetMeasure() && pEvent->GetMeasure()->GetStaff())
                            pEvent->GetMeasure()->GetStaff()->UpdateDynamics();
                    }
                }
                transaction.End();
            }
        }
    }

    // Rests.
    if (const UINT nRestTool = pTools->FindSelectedTool(16422, 16430)) {
        const int N = static_cast<int>(nRestTool) - 16421;
        const int P = nClickPosition;
        if (bAccepts) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pHotChunk)) {
                InsertRestIntoEvent(pEvent, N, P, nDots, bHidden, bReversed ? 1 : 0);
            } else if (auto* pRest = dynamic_cast<CRestChunk*>(pHotChunk)) {
                if (pRest->IsSelected() && m_pPart && m_pPart->GetManager()) {
                    std::vector<CRestChunk*> rests;
                    for (CSystem* pBar : m_pPart->GetManager()->GetSystems()) {
                        std::vector<CScoreObject*> objects;
                        if (pBar)
                            pBar->SelectContents(objects);
                        for (CScoreObject* pObject : objects) {
                            if (auto* pEach = dynamic_cast<CRestChunk*>(pObject))
                                rests.push_back(pEach);
                        }
                    }
                    for (CRestChunk* pEach : rests)
                        ChangeRest(pEach, N, nDots, bHidden);
                } else {
                    ChangeRest(pRest, N, nDots, bHidden);
                }
            }
        } else {
            transaction.Begin(kInsUndoInsertRestClick);
            if (CVerticalEventChunk* pEvent = OpenEventAt(transaction, x))
                InsertRestIntoEvent(pEvent, N, P, nDots, bHidden, bReversed ? 1 : 0);
            transaction.End();
        }
    }

    // Cluster.
    if (editingtools::Active(16409) && bAccepts) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pHotChunk))
            AddNoteHead(pStem, m_drawContext.YToStaffPosition(click.y, true, kInsOwnStaff));
    }

    // Articulations.
    if (const int nCode = insArticulationCode(nTool); nCode != 0 && bAccepts) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pHotChunk)) {
            const int nFine = m_drawContext.YToPosition(click.y, true, kInsOwnStaff << 8);
            const bool bAbove = nFine > (pHot->top + pHot->bottom) / 2;
            transaction.Begin(kInsUndoChangeArticulation);
            if (pStem->IsSelected() && m_pPart && m_pPart->GetManager()) {
                m_pPart->GetManager()->ApplyToSelectedStems(&transaction, [&](EditTransaction* pT, CDurationChunk& c) {
                    if (auto* pEach = dynamic_cast<CStemChunk*>(&c))
                        pEach->SetArticulation(pT, nCode, bAbove);
                });
            } else {
                pStem->SetArticulation(&transaction, nCode, bAbove);
            }
            transaction.End();
        }
    }

    // Two-note tremolos.
    if (nTool >= 16564 && nTool <= 16567 && bAccepts) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pHotChunk)) {
            const int k = static_cast<int>(nTool) - 16563;
            if (auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(pStem->GetTremolo())) {
                transaction.Begin(kInsUndoInsertTremolo);
                pTremolo->ChangePropertyAt(&transaction, 2, k);
                transaction.End();
            } else if (CStemChunk* pPartner = pStem->FindTremoloCandidate()) {
                transaction.Begin(kInsUndoInsertTremolo);
                if (CLongTremoloChunkData* pNew = CreateTremolo(&transaction, pPartner, pStem)) {
                    pNew->ChangePropertyAt(&transaction, 2, k);
                    if (pStem->GetMeasure())
                        pStem->GetMeasure()->UpdateLayout(false);
                    if ((editingtools::EditMode() & kModeAutoSpacing) && pStem->GetMeasure() && pStem->GetMeasure()->GetSystem())
                        pStem->GetMeasure()->GetSystem()->AutoSpace(&transaction);
                }
                transaction.End();
            }
        }
    }

    // Fermata.
    if (editingtools::Active(16439) && bAccepts) {
        if (auto* pDuration = dynamic_cast<CDurationChunk*>(pHotChunk)) {
            const int nFine = m_drawContext.YToPosition(click.y, true, kInsOwnStaff << 8);
            const int nValue = nFine > (pHot->top + pHot->bottom) / 2 ? 255 : 1;
            if (pDuration->GetParam(kParamFermata) != nValue) {
                transaction.Begin(kInsUndoInsertFermata);
                pDuration->ChangeFlagParameter(&transaction, nValue);
                transaction.End();
            }
        }
    }

    // Dots alone.
    if (nDots > 0 && !editingtools::RangeSelected(16400, 16408) && !editingtools::RangeSelected(16422, 16430) && bAccepts) {
        if (auto* pDuration = dynamic_cast<CDurationChunk*>(pHotChunk))
            ChangeDots(pDuration, nDots);
    }

    // Accidentals.
    if (editingtools::RangeSelected(16416, 16420) && bAccepts) {
        if (auto* pNote = dynamic_cast<CNoteChunk*>(pHotChunk)) {
            int nCode = 0;
            if (editingtools::Active(16416))
                nCode = 128;
            else if (editingtools::Active(16417))
                nCode = 192;
            else if (editingtools::Active(16418))
                nCode = 32;
            else if (editingtools::Active(16419))
                nCode = 48;
            else if (editingtools::Active(16420))
                nCode = 8;
            if (nCode != 0 && editingtools::Active(16421))
                nCode += 4;
            if (nCode != 0 && pNote->GetAccidental() != nCode) {
                transaction.Begin(kInsUndoInsertAccidental);
                pNote->SetAccidental(&transaction, nCode);
                CMeasure* pMeasure = pNote->GetStem() ? pNote->GetStem()->GetMeasure() : nullptr;
                if ((editingtools::EditMode() & kModeAutoSpacing) && pMeasure && pMeasure->GetSystem())
                    pMeasure->GetSystem()->AutoSpace(&transaction);
                transaction.End();
            }
        } else if (auto* pTrill = dynamic_cast<CTrillChunk*>(pHotChunk)) {
            const int nCode = editingtools::Active(16416) ? 128 : (editingtools::Active(16418) ? 32 : (editingtools::Active(16420) ? 8 : 0));
            if (nCode != 0)
                pTrill->ChangeAccidental(&transaction, nCode);
        }
    }

    // Expression and program change.
    if (editingtools::Active(16563))
        EditExpression(x, (bAccepts && pHotChunk && pHotChunk->GetTag() == EnfTag("expr")) ? pHotChunk : nullptr);
    if (editingtools::Active(16576))
        InsertProgramChange(x);

    // Texts, rehearsal marks and lyrics.
    if (editingtools::Active(kToolText) && bPrimary && !m_pRow->IsOssia()) {
        if (pHot && bAccepts) {
            BeginTextEdit(click, pHot, 2);
            return;
        }
        BeginNewText(click, 1);
    } else if (editingtools::Active(kToolRehearsalMark)) {
        if (pHot && bAccepts) {
            BeginTextEdit(click, pHot, 15);
            return;
        }
        BeginNewText(click, 14);
    } else if (editingtools::Active(kToolLyric)) {
        if (pHot && dynamic_cast<CVerticalEventChunk*>(pHotChunk)) {
            BeginLyricEdit(pHot, 3);
            return;
        }
    }

    // Positioned symbols.
    {
        PositionedSymbol symbol{};
        if (insPositionedSymbol(nTool, symbol)) {
            InsertPositionedSymbol(nTool, x, nClickFine,
                                   bHidden, (bAccepts && dynamic_cast<CSimpleMeasureChunk*>(pHotChunk)) ? pHot : nullptr);
            m_pHotObject = nullptr;
        }
    }

    // Metronome mark.
    if (editingtools::Active(16528)) {
        int nBeatUnit = 0;
        bool bDotted = false;
        int nTempo = 0;
        if (insertHooks().tempo(nBeatUnit, bDotted, nTempo)) {
            std::int32_t nTime = 0;
            if (CMeasure* pMeasure = MeasureAndTimeAt(x, true, nTime)) {
                transaction.Begin(kInsUndoInsertTempoMark);
                if (!pMeasure->IsShown())
                    pMeasure->SetShown(&transaction, true);
                if (CTempoMarkChunk* pMark = InsertTempoMark(&transaction, pMeasure, nTime, NewObjectId())) {
                    transaction.Perform(new COpTempoMarkData(pMark, nBeatUnit, bDotted ? 1 : 0, nTempo, true));
                    if (pMark->IsHidden() != bHidden)
                        pMark->ChangeVisibility(&transaction, bHidden);
                }
                transaction.End();
            }
        }
    }

    // Clefs.
    if ((nTool >= 16447 && nTool <= 16455) || nTool == 16578) {
        const int nKind = nTool == 16578 ? 12 : static_cast<int>(nTool) - 16446;
        CStaff* pStaff = m_pRow->GetStaff();
        const bool bPercussion = pStaff && pStaff->IsPercussion();
        auto* pClef = bAccepts ? dynamic_cast<CClefChunk*>(pHotChunk) : nullptr;
        if (pClef && !bPercussion && (pHot->listFlags & ~0x7F) != 0)
            pClef = nullptr;
        if (pClef || !bPercussion) {
            transaction.Begin(kInsUndoInsertClef);
            if (pClef) {
                if (pClef->IsHidden() != bHidden)
                    pClef->ChangeVisibility(&transaction, bHidden);
                pClef->ChangeClef(&transaction, nKind);
            } else {
                std::int32_t nTime = 0;
                if (CMeasure* pMeasure = MeasureAndTimeAt(x, false, nTime)) {
                    CClefChunk* pLeading = pMeasure->GetClefChunk();
                    if (nTime <= 0 && pLeading) {
                        pLeading->ChangeClef(&transaction, nKind);
                    } else if (CClefChunk* pNew =
                                   bv::InsertClef(&transaction, pMeasure, std::max(nTime, 0), NewObjectId())) {
                        pNew->ChangeClef(&transaction, nKind);
                    }
                }
            }
            transaction.End();
            if (m_pPart)
                m_pPart->Repaginate();
        }
    }

    // Range tools start the band.
    if (bPrimary && (insIsRangeTool() || (editingtools::Active(16534) && !pHot))) {
        m_nDragState = kInsDragRange;
        m_pSelection.reset();
        m_pPendingSelection.reset();
        m_pRubberBand = std::make_unique<CSelectionRect>();
        m_pRubberBand->Start(click);
        bRangeStarted = true;
    }

    // Pedal steps, ties and glissandi on the hot object.
    if (pHot) {
        if (editingtools::Active(16534)) {
            auto* pPedalChunk = dynamic_cast<CLongPedalChunk*>(pHotChunk);
            if (auto* pPedal = pPedalChunk ? dynamic_cast<CLongPedalChunkData*>(pPedalChunk->GetData()) : nullptr) {
                std::int32_t nTime = 0;
                if (CMeasure* pMeasure = MeasureAndTimeAt(x, true, nTime)) {
                    transaction.Begin(kInsUndoInsertPedal);
                    InsertPedalStep(&transaction, pMeasure, nTime, pPedal);
                    transaction.End();
                    if (m_pPart)
                        m_pPart->Repaginate();
                }
            }
        }
        if (editingtools::Active(16414) && bAccepts) {
            if (auto* pNote = dynamic_cast<CNoteChunk*>(pHotChunk)) {
                SetHighlight(pHot, false);
                const int p = static_cast<int>(pNote->GetPosition()) & 0xFFFF;
                const bool bSide = bPrimary ? p <= kInsMiddleLine : p > kInsMiddleLine;
                transaction.Begin(kUndoInsertTie);
                pNote->CreateTieToNext(&transaction, bHidden, bSide);
                transaction.End();
                if (m_pPart)
                    m_pPart->Repaginate();
            }
        }
        if (editingtools::Active(16415) && bAccepts) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pHotChunk)) {
                SetHighlight(pHot, false);
                transaction.Begin(kInsUndoInsertMultipleTie);
                pStem->InsertMultipleTie(&transaction, bReversed);
                transaction.End();
                if (m_pPart)
                    m_pPart->Repaginate();
            }
        }
        if (editingtools::Active(16557) && bAccepts) {
            if (auto* pNote = dynamic_cast<CNoteChunk*>(pHotChunk))
                pNote->InsertGlissando(&transaction);
        }
    }

    // Signatures.
    static constexpr std::array<std::pair<int, int>, 8> kTimes{
        {{4, 0}, {2, 0}, {2, 2}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}}};
    if (nTool >= 16474 && nTool <= 16481) {
        const auto& [nNumerator, nDenominator] = kTimes[nTool - 16474];
        InsertTimeSignature(x, nTool, nNumerator, nDenominator, bHidden);
    } else if (nTool == kToolCustomTime) {
        const PaletteCustomValues& values = GetPaletteCustomValues();
        InsertTimeSignature(x, nTool, values.nNumerator, values.nDenominator, bHidden);
    }
    if (nTool >= 16482 && nTool <= 16496)
        InsertKeySignature(x, nTool, bHidden);

    // Jump symbols.
    if (const int nJump = insJumpKind(nTool); nJump != 0 && bAccepts) {
        if (auto* pBarline = dynamic_cast<CBarlineChunk*>(pHotChunk)) {
            transaction.Begin(kInsUndoInsertJump);
            const std::uint32_t nId = NewObjectId();
            transaction.Perform(new COpJumpSymbolIns(pBarline, nId, nJump));
            // Through the transaction, so that a redo brings it back hidden.
            if (CJumpChunk* pJump = pBarline->FindJumpSymbol(nId); pJump && bHidden)
                pJump->ChangeVisibility(&transaction, true);
            transaction.End();
        }
    }

    // Measure symbols.
    if (editingtools::Active(16473) && bBetweenLines) {
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow->FindMeasureAtX(x, nOffset, false);
        if (pMeasure && !pMeasure->IsRepeatLast())
            pMeasure->InsertRepeatLastSymbol(&transaction);
    }
    if (editingtools::Active(16431) && bBetweenLines) {
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow->FindMeasureAtX(x, nOffset, false);
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        const int nCount = GetPaletteCustomValues().nMeasureCount;
        if (pBar && pBar->GetMultiRest() != nCount)
            pBar->MakeMultiRest(&transaction, nCount);
    }

    // Hidden-symbols mode without a tool toggles the hot object.
    bool bAnyActive = false;
    for (UINT nId = kFirstTool; nId <= kLastTool && !bAnyActive; ++nId)
        bAnyActive = editingtools::Active(nId);
    if (!bAnyActive && bHidden && pHotChunk) {
        if (auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pHotChunk))
            pMeasureChunk->ChangeVisibility(&transaction, !pMeasureChunk->IsHidden());
        else if (auto* pDuration = dynamic_cast<CDurationChunk*>(pHotChunk))
            pDuration->ChangeDurationVisibility(&transaction, !pDuration->IsHidden());
    }

    if (!bRangeStarted) {
        if (m_pPart)
            m_pPart->Repaginate();
        EnsureCursor();
    }
}

} // namespace bv
