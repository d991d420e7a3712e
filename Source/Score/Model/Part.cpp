/*
 * Keeps one part's grid of staves and bars and its laid-out pages in step, handing nearly all grid
 * work to the manager and adding null guards, undo wrapping and page ownership. A part read from a
 * stream first collects staff and bar ids, then gets a manager sized from them, then has its
 * objects dropped into their slots, and finally is renumbered; a new part gets its manager
 * directly. Edits run as operations while a transaction records and otherwise change the part at
 * once. Layout refills the page list, so page and line pointers do not outlive it. Without a
 * manager, lookups give null and edits of the grid do nothing.
 */
#include "Score/Model/Part.h"

#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/BracketSnapshot.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/PlayOrder.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

CPart::CPart(std::uint32_t id) : CScoreObject(EnfTag("part"), id), m_pPageFormats(std::make_unique<PageFormatList>())
{
}

// The order is spelled out because the pages are raw pointers that no member destructor deletes,
// and because implicit destruction would free the page set-up before the manager, as it is
// declared later.
CPart::~CPart()
{
    // The rows of the pages let go of the elements' rectangles first.
    DeletePages();
    m_pManager.reset();
    m_pPageFormats.reset();
}

void CPart::SetChanged(bool bValue)
{
    // The part's own flag is set even without a manager; with one, the value is pushed down
    // through the whole grid, so clearing the part clears its contents too.
    CScoreObject::SetChanged(bValue);
    if (m_pManager)
        m_pManager->SetChangedAll(bValue);
}

bool CPart::UpdateChanged()
{
    // The flag is recomputed from nothing: only the manager's answer can set it again, so a value
    // set earlier on the part alone does not survive this call.
    m_bChanged = 0;
    if (m_pManager && m_pManager->AnyChanged())
        m_bChanged = 1;
    return IsChanged();
}

// The position of the object's id in its id row is its slot in the grid. With staff ids 12, 15,
// 19, a staff with id 15 goes to index 1. Objects of another tag, or with an id not listed, are
// ignored, and a repeated id resolves to its first position.
void CPart::Link(CScoreObject* pObject)
{
    if (!pObject || !m_pManager)
        return;
    const std::uint32_t tag = pObject->GetTag();
    const int nRow = tag == EnfTag("staf") ? 0 : tag == EnfTag("syst") ? 1 : -1;
    // The size check matters because the id rows exist only once something has asked for them.
    if (nRow < 0 || static_cast<int>(m_linkedIds.size()) <= nRow)
        return;
    const IdRow& ids = m_linkedIds[static_cast<std::size_t>(nRow)];
    const auto it = std::find(ids.begin(), ids.end(), pObject->GetId());
    if (it == ids.end())
        return;
    const int nIndex = static_cast<int>(it - ids.begin());
    if (nRow == 0)
        m_pManager->PlaceStaff(nIndex, static_cast<CStaff*>(pObject));
    else
        m_pManager->PlaceSystem(nIndex, static_cast<CSystem*>(pObject));
}

// Runs once the staves and bars have been linked into their slots, since both steps work on the
// grid as a whole.
void CPart::AfterLoad()
{
    if (!m_pManager)
        return;
    m_pManager->Renumber();
    m_pManager->PropagateTimeSignatures();
}

void CPart::Gather(EnfObjectList& list)
{
    if (m_pManager)
        m_pManager->Gather(list);
    CScoreObject::Gather(list);
}

// --- life cycle ---------------------------------------------------------------------------------

void CPart::AttachToScore(CScore* pScore)
{
    m_pScore = pScore;
    // A part that already has a grid only changes its score pointer; its contents stay as they
    // are.
    if (m_pManager)
        return;
    // Called for its effect: it makes sure that rows 0 and 1 exist before both are indexed below,
    // so a part without ids gets an empty grid of 0 by 0.
    LinkedIdRow(1);
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->SetOwnerAndSize(this, static_cast<int>(m_linkedIds[0].size()),
                                static_cast<int>(m_linkedIds[1].size()));
}

void CPart::InitDefault(CScore* pScore)
{
    m_pScore = pScore;
    // Unlike AttachToScore, this replaces a manager that is already there, and with it the whole
    // grid.
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->InitDefault(this);
}

// Takes the ids of the first objects from the caller instead of drawing new ones, so the same
// objects can be made again under known ids.
void CPart::InitWithIds(CScore* pScore, std::uint32_t nStaffId, std::uint32_t nBarId, std::uint32_t nMeasureId,
                        std::uint32_t nBeginId, std::uint32_t nEndId)
{
    m_pScore = pScore;
    m_pManager = std::make_unique<CSystemManager>(pScore ? pScore->GetIdCounter() : nullptr);
    m_pManager->InitWithIds(this, nStaffId, nBarId, nMeasureId, nBeginId, nEndId);
}

void CPart::AddStaffId(std::uint32_t nId)
{
    // Asking for row 1 also brings row 0 into being, which the next line indexes directly.
    LinkedIdRow(1);
    m_linkedIds[0].push_back(nId);
}

void CPart::AddSystemId(std::uint32_t nId)
{
    LinkedIdRow(1).push_back(nId);
}

// --- layout ----------------------------------------------------------------------------------

void CPart::Layout(bool bContinuous)
{
    if (!m_pManager) {
        // Without a grid there is nothing to lay out, but the score's layout counter still moves
        // on; the page list is left untouched.
        AdvanceLayoutCounter();
        return;
    }
    // Stands in when the page set-up was set to null. It may be a local because each page keeps
    // its own copy of its format.
    PageFormatList fallback;
    PageFormatList* pFormats = GetPageFormatList();
    m_pManager->LayoutPages(m_pages, pFormats ? *pFormats : fallback, bContinuous);
}

void CPart::DeletePages()
{
    std::vector<PageLayout*> pages;
    // The list is emptied before the first page is deleted, so code reached from a page's
    // destructor finds no pages in the part rather than pointers to deleted ones.
    pages.swap(m_pages);
    for (PageLayout* pPage : pages)
        delete pPage;
}

// Walks the live page list, so fn must not lay the part out again or add or delete lines.
void CPart::ForEachLine(const std::function<void(SystemLayout*)>& fn) const
{
    if (!fn)
        return;
    for (PageLayout* pPage : m_pages) {
        if (!pPage)
            continue;
        for (SystemLayout* pLine : pPage->GetLines()) {
            if (pLine)
                fn(pLine);
        }
    }
}

void CPart::Repaginate()
{
    // The score decides how to repaginate when there is one; a detached part lays itself out, not
    // continuous.
    if (m_pScore)
        m_pScore->Repaginate(this);
    else
        Layout(false);
}

void CPart::AdvanceLayoutCounter()
{
    if (m_pScore)
        m_pScore->AdvanceLayoutCounter();
}

// --- parameters and name --------------------------------------------------------------------------

int CPart::GetParam(int nKind) const
{
    switch (nKind) {
    case PARTPARAM_HEADING0:
        return m_bHeading0 ? 1 : 0;
    case PARTPARAM_HEADING1:
        return m_bHeading1 ? 1 : 0;
    case PARTPARAM_HEADING_POS0:
        return m_nHeadingPos0;
    case PARTPARAM_HEADING_POS1:
        return m_nHeadingPos1;
    default:
        return 0;
    }
}

void CPart::ApplyParam(int nKind, int nValue)
{
    switch (nKind) {
    case PARTPARAM_HEADING0:
        m_bHeading0 = nValue != 0;
        break;
    case PARTPARAM_HEADING1:
        m_bHeading1 = nValue != 0;
        break;
    case PARTPARAM_HEADING_POS0:
        m_nHeadingPos0 = nValue;
        break;
    case PARTPARAM_HEADING_POS1:
        m_nHeadingPos1 = nValue;
        break;
    default:
        break;
    }
}

// While the transaction records, the change goes through an operation so that it can be undone;
// otherwise it is applied directly. An unknown kind is ignored by ApplyParam and read as 0 by
// GetParam.
void CPart::SetParam(EditTransaction* pTransaction, int nKind, int nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpPartParam(this, nKind, nValue));
    else
        ApplyParam(nKind, nValue);
}

void CPart::SetName(EditTransaction* pTransaction, const CString& strName)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpPartName(this, strName));
    else
        ApplyName(strName);
}

// --- editing ----------------------------------------------------------------------------------------

CStaff* CPart::CreateStaff(EditTransaction* pTransaction, int nIndex, int nOssiaKind, CStaff* pModel)
{
    // Checked before the undo group opens, so this early return cannot leave a group without its
    // End.
    if (!m_pManager)
        return nullptr;
    if (pTransaction)
        pTransaction->Begin(kUndoCreateStaff);
    // Taken before the staff is inserted, so it holds the bracket groups of the old staves; the
    // new staff is then entered into it and the result written back.
    StaffBracketSnapshot snapshot(this);
    // The id is drawn here, not inside the operation, because the measures are added below to the
    // staff found by this same id.
    const std::uint32_t nId = m_pManager->NewId();
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffIns(this, nIndex, nId, nOssiaKind));
    else
        InsertStaff(nIndex, nId, nOssiaKind);
    CStaff* pStaff = m_pManager->AddMeasuresForStaff(pTransaction, nId, pModel);
    if (pStaff) {
        for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
            if (CMeasure* pMeasure = pStaff->GetMeasure(i))
                pMeasure->SetShown(pTransaction, false);
        }
        // Uses the index the staff really has in the grid rather than the requested one. The model
        // may be null.
        snapshot.InsertStaff(pStaff->GetIndex(), pStaff, pModel);
        snapshot.Apply(pTransaction);
    }
    // Reached also when no staff came back, which keeps Begin and End paired.
    if (pTransaction)
        pTransaction->End();
    return pStaff;
}

CStaff* CPart::InsertStaff(int nIndex, std::uint32_t nId, int nOssiaKind)
{
    return m_pManager ? m_pManager->CreateStaff(nId, nOssiaKind, nIndex) : nullptr;
}

PageLayout* CPart::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPageCount() ? m_pages[static_cast<std::size_t>(nIndex)] : nullptr;
}

PageLayout* CPart::GetNextPage(const PageLayout* pPage) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    // The bounds check in GetPage gives the null at the end: with 3 pages, the page at index 2
    // asks for index 3 and gets null. GetPreviousPage does the same with index -1.
    return it == m_pages.end() ? nullptr : GetPage(static_cast<int>(it - m_pages.begin()) + 1);
}

PageLayout* CPart::GetPreviousPage(const PageLayout* pPage) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? nullptr : GetPage(static_cast<int>(it - m_pages.begin()) - 1);
}

void CPart::SetSelectedDurations(EditTransaction* pTransaction, int nParameter, int nValue)
{
    if (!m_pManager)
        return;
    // Gathered first: a change may lay an event out again and move its voices.
    const std::uint32_t tagVert = EnfTag("vert");
    std::vector<CDurationChunk*> selected;
    for (CStaff* pStaff : m_pManager->GetStaves()) {
        for (int m = 0; pStaff && m < pStaff->GetMeasureCount(); ++m) {
            const CMeasure* pMeasure = pStaff->GetMeasure(m);
            if (!pMeasure)
                continue;
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                // The tag is compared first, so the costlier dynamic_cast is tried only on chunks
                // that claim to be vertical events.
                auto* pEvent = pChunk->GetTag() == tagVert ? dynamic_cast<CVerticalEventChunk*>(pChunk) : nullptr;
                for (int nSlot = 0; pEvent && nSlot < kVoiceSlots; ++nSlot) {
                    CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
                    if (pVoice && pVoice->IsSelected())
                        selected.push_back(pVoice);
                }
            }
        }
    }
    // Only voices selected at the time of gathering are changed, in order of staff, measure, event
    // and voice slot.
    for (CDurationChunk* pVoice : selected)
        pVoice->ChangeParameter(pTransaction, nParameter, nValue);
}

void CPart::RelinkBracketGroups(EditTransaction* pTransaction)
{
    StaffBracketSnapshot snapshot(this);
    snapshot.NormaliseAll();
    snapshot.Apply(pTransaction);
}

// --- lookups ---------------------------------------------------------------------------------------

CMidiPart* CPart::GetMidiPart() const
{
    return dynamic_cast<CMidiPart*>(GetMidiPartner());
}

IPropertiesOwner* CPart::GetDocumentProperties() const
{
    return m_pScore ? m_pScore->GetDocumentProperties() : nullptr;
}

// Searches bar by bar, the begin barline before the end one, and returns the first match; bars may
// lack either barline.
CBarlineChunk* CPart::FindBarlineById(std::uint32_t nId) const
{
    if (!m_pManager)
        return nullptr;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        if (!pBar)
            continue;
        if (pBar->GetBeginBarline() && pBar->GetBeginBarline()->GetId() == nId)
            return pBar->GetBeginBarline();
        if (pBar->GetEndBarline() && pBar->GetEndBarline()->GetId() == nId)
            return pBar->GetEndBarline();
    }
    return nullptr;
}

CStaff* CPart::FindStaffById(std::uint32_t nId) const
{
    if (!m_pManager)
        return nullptr;
    for (CStaff* pStaff : m_pManager->GetStaves()) {
        if (pStaff && pStaff->GetId() == nId)
            return pStaff;
    }
    return nullptr;
}

CSystem* CPart::FindSystemById(std::uint32_t nId) const
{
    if (!m_pManager)
        return nullptr;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        if (pBar && pBar->GetId() == nId)
            return pBar;
    }
    return nullptr;
}

CLongChunkData* CPart::FindLongChunkData(std::uint32_t nId) const
{
    return m_pManager ? m_pManager->FindLongChunkData(nId) : nullptr;
}

// --- IMidiScorePart ----------------------------------------------------------------------------------

int CPart::CountRegularStaves()
{
    return m_pManager ? m_pManager->CountRegularStaves() : 0;
}

CMidiTrack* CPart::CreateStaffAfter(EditTransaction* pTransaction, CMidiTrack* pAfter, const CString& strName)
{
    if (!m_pManager)
        return nullptr;
    // The default is to append. A given track whose staff sits at index 2 yields 3; no track, a
    // track without a staff of this kind, or a staff not placed in the grid keeps the append
    // position.
    int nIndex = m_pManager->GetStaffCount();
    if (auto* pStaff = dynamic_cast<CStaff*>(pAfter ? pAfter->GetStaff() : nullptr)) {
        const int nAfter = pStaff->GetIndex();
        if (nAfter != kNoGridIndex)
            nIndex = nAfter + 1;
    }
    CStaff* pNew = CreateStaff(pTransaction, nIndex, OSSIA_NONE, nullptr);
    if (!pNew)
        return nullptr;
    pNew->SetNames(pTransaction, strName, CString());
    return pNew->GetMidiTrack();
}

CMidiSystem* CPart::AddSystem(EditTransaction* pTransaction, int nIndex)
{
    // The new bar is handed out as its MIDI counterpart, since callers of this interface do not
    // know the score's own classes.
    CSystem* pBar = m_pManager ? m_pManager->AddSystem(pTransaction, nIndex, true) : nullptr;
    return pBar ? pBar->GetMidiSystem() : nullptr;
}

SystemPlayOrder* CPart::BuildPlayOrder()
{
    auto* pOrder = new SystemPlayOrder;
    GetPlayOrder(*pOrder);
    return pOrder;
}

void CPart::GetPlayOrder(SystemPlayOrder& order)
{
    PlayOrderBuilder builder(this);
    builder.Build(order);
}

} // namespace bv
