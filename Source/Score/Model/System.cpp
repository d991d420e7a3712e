#include "Score/Model/System.h"

#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

CSystem::CSystem(std::uint32_t id, int nStaffCount, CSystemManager* pManager, int nIndex)
    : CScoreObject(EnfTag("syst"), id), m_nIndex(nIndex), m_pManager(pManager),
      m_measures(static_cast<std::size_t>(std::max(nStaffCount, 0)), nullptr)
{
}

CSystem::~CSystem()
{
    if (CTimeSignatureChunk* pSignature = m_pTimeSignature)
        pSignature->RemoveSystem(this, true);
    if (CBarlineChunk* pBegin = m_pBeginBarline)
        pBegin->DetachFromSystem(this, nullptr);
    if (CBarlineChunk* pEnd = m_pEndBarline)
        pEnd->DetachFromSystem(this, nullptr);
    std::vector<CMeasure*> measures;
    measures.swap(m_measures);
    for (CMeasure* pMeasure : measures) {
        // A staff that stays (it goes after the bar) forgets the measure.
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        const int nSlot = pStaff ? pStaff->IndexOfMeasure(pMeasure) : -1;
        delete pMeasure;
        if (nSlot >= 0)
            pStaff->TakeMeasure(nSlot, true);
    }
}

// --- records -------------------------------------------------------------------------------

void CSystem::EnsureLinkRows()
{
    if (m_linkedIds.size() < 4)
        m_linkedIds.resize(4);
    if (m_linkedIds[1].empty())
        m_linkedIds[1].resize(1);
    if (m_linkedIds[2].size() < 2)
        m_linkedIds[2].resize(2);
    if (m_linkedIds[3].empty())
        m_linkedIds[3].resize(1);
}

bool CSystem::HasTimeSignatureId() const
{
    return m_linkedIds.size() > 3 && !m_linkedIds[3].empty() && m_linkedIds[3][0] != 0;
}

void CSystem::Read(EnfStreamReader& reader)
{
    EnsureLinkRows();
    m_linkedIds[1][0] = reader.ReadU32();
    m_linkedIds[2][0] = reader.ReadU32();
    m_linkedIds[2][1] = reader.ReadU32();
    m_linkedIds[3][0] = reader.ReadU32();
    m_nMultiRest = reader.ReadI32();
    reader.ReadIdList(m_linkedIds[0]);
    m_measures.assign(m_linkedIds[0].size(), nullptr);
    m_nNominalWidth = reader.ReadI32();
    m_nJustifiedWidth = m_nNominalWidth;
    m_nParam0 = reader.ReadI16();
    m_nParam1 = reader.ReadI32();
    m_nParam2 = reader.ReadI32();
    m_nParam3 = reader.ReadI32();
    m_nParam4 = reader.ReadI32();
    m_bLocked = reader.ReadU8() != 0;
}

void CSystem::WriteEnf(EnfStreamWriter& writer, bool bChangedOnly)
{
    CPart* pPart = GetPart();
    writer.BeginObject(GetTag(), GetId());
    writer.WriteU32(pPart ? pPart->GetId() : 0);
    writer.WriteU32(m_pBeginBarline ? m_pBeginBarline->GetId() : 0);
    writer.WriteU32(m_pEndBarline ? m_pEndBarline->GetId() : 0);
    writer.WriteU32(m_pTimeSignature ? m_pTimeSignature->GetId() : 0);
    writer.WriteI32(m_nMultiRest);
    std::vector<std::uint32_t> ids;
    for (const CMeasure* pMeasure : m_measures)
        ids.push_back(pMeasure ? pMeasure->GetId() : 0);
    writer.WriteIdList(ids);
    writer.WriteI32(m_nNominalWidth);
    writer.WriteI16(static_cast<std::int16_t>(static_cast<std::uint16_t>(m_nParam0 & 0xFFFF)));
    writer.WriteI32(m_nParam1);
    writer.WriteI32(m_nParam2);
    writer.WriteI32(m_nParam3);
    writer.WriteI32(m_nParam4);
    writer.WriteU8(m_bLocked ? 1 : 0);
    writer.EndObject();
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->WriteEnf(writer, bChangedOnly);
    }
    if (OwnsTimeSignature() && (!bChangedOnly || m_pTimeSignature->IsChanged()))
        m_pTimeSignature->WriteChunk(writer, bChangedOnly);
}

void CSystem::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    EnsureLinkRows();
    const std::uint32_t tag = pObject->GetTag();
    const std::uint32_t id = pObject->GetId();
    if (tag == EnfTag("brln")) {
        auto* pBarline = static_cast<CBarlineChunk*>(pObject);
        if (m_linkedIds[2][0] == id)
            pBarline->AttachToSystem(this, true);
        if (m_linkedIds[2][1] == id)
            pBarline->AttachToSystem(this, false);
    } else if (tag == EnfTag("meas")) {
        const IdRow& ids = m_linkedIds[0];
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) {
            const auto nSlot = static_cast<std::size_t>(it - ids.begin());
            if (nSlot >= m_measures.size())
                m_measures.resize(nSlot + 1, nullptr);
            auto* pMeasure = static_cast<CMeasure*>(pObject);
            m_measures[nSlot] = pMeasure;
            pMeasure->SetSystem(this);
        }
    } else if (tag == EnfTag("part")) {
        if (m_linkedIds[1][0] == id)
            m_pManager = static_cast<CPart*>(pObject)->GetManager();
    } else if (tag == EnfTag("tmsg")) {
        if (m_linkedIds[3][0] == id)
            static_cast<CTimeSignatureChunk*>(pObject)->AddSystem(this, false);
    }
}

void CSystem::Gather(EnfObjectList& list)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->Gather(list);
    }
    if (OwnsTimeSignature())
        m_pTimeSignature->Gather(list);
    CScoreObject::Gather(list);
}

void CSystem::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetChanged(bValue);
    }
    if (m_pTimeSignature)
        m_pTimeSignature->SetChanged(bValue);
}

bool CSystem::UpdateChanged()
{
    bool bChanged = false;
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->UpdateChanged())
            bChanged = true;
    }
    if (m_pTimeSignature && m_pTimeSignature->UpdateChanged())
        bChanged = true;
    m_bChanged = bChanged ? 1 : 0;
    return bChanged;
}

// --- life cycle ---------------------------------------------------------------------------------

void CSystem::InitForInsert(CSystemManager* pManager, const std::vector<CStaff*>& staves, int nIndex,
                            std::int32_t nWidth)
{
    m_pManager = pManager;
    m_nIndex = nIndex;
    m_nNominalWidth = nWidth;
    m_nJustifiedWidth = nWidth;
    m_measures.clear();
    for (CStaff* pStaff : staves) {
        auto* pMeasure = new CMeasure(pManager ? pManager->NewId() : 0);
        m_measures.push_back(pMeasure);
        pMeasure->SetSystem(this);
        pStaff->InsertMeasure(nIndex, pMeasure);
    }
}

void CSystem::InitForInsert(CSystemManager* pManager, CStaff* pStaff, int nIndex, std::int32_t nWidth,
                            std::uint32_t nMeasureId)
{
    m_pManager = pManager;
    m_nIndex = nIndex;
    m_nNominalWidth = nWidth;
    m_nJustifiedWidth = nWidth;
    const std::vector<CStaff*> staves = pManager ? pManager->GetStaves() : std::vector<CStaff*>{pStaff};
    m_measures.assign(std::max<std::size_t>(staves.size(), 1), nullptr);
    auto* pMeasure = new CMeasure(nMeasureId);
    m_measures[0] = pMeasure;
    pMeasure->SetSystem(this);
    // The other staves keep an empty slot in step with the bar.
    for (CStaff* pOther : staves)
        pOther->InsertMeasure(nIndex, pOther == pStaff ? pMeasure : nullptr);
}

void CSystem::FillMissingMeasures()
{
    if (!m_pManager)
        return;
    for (int i = 0; i < m_pManager->GetStaffCount(); ++i) {
        if (GetMeasure(i))
            continue;
        auto* pMeasure = new CMeasure(m_pManager->NewId());
        pMeasure->Attach(this, m_pManager->GetStaff(i));
    }
}

void CSystem::RemoveFromPart(int nMode, ReleasedList* pReleased)
{
    if (m_pManager)
        m_pManager->RemoveSystem(this, nMode != 0, pReleased);
    if (pReleased) {
        pReleased->push_back(this);
        for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
            if (!pMeasure)
                continue;
            std::vector<CScoreObject*> objects;
            pMeasure->CollectObjects(objects);
            pReleased->insert(pReleased->end(), objects.begin(), objects.end());
            pMeasure->ReleaseFromBar(pReleased);
        }
        if (m_pTimeSignature)
            pReleased->push_back(m_pTimeSignature);
    }
    delete this;
}

CMidiSystem* CSystem::CreateMidiSystem(CMidiPart* pMidiPart)
{
    if (!pMidiPart)
        return nullptr;
    CMidiSystem* pMidiSystem = pMidiPart->InsertNewSystem(static_cast<int>(GetId()), GetIndex(), false);
    if (!pMidiSystem)
        return nullptr;
    SetMidiPartner(pMidiSystem);
    SyncMidiSystem();
    pMidiSystem->SetMeasureCount(std::max(1, m_nMultiRest));
    pMidiSystem->SetLengthFromTimeSignature(IsLockedToTimeSignature());
    // Measures that already stand in the bar get their MIDI measures.
    for (CMeasure* pMeasure : m_measures) {
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (pStaff && !pStaff->IsOssia() && pStaff->GetMidiTrack() && !pMeasure->GetMidiMeasure())
            pMeasure->CreateMidiMeasure(pMidiSystem);
    }
    return pMidiSystem;
}

void CSystem::SyncMidiSystem()
{
    CMidiSystem* pMidiSystem = GetMidiSystem();
    if (!pMidiSystem)
        return;
    MidiTimeSignatureRecord record = pMidiSystem->GetTimeSignatureRecord();
    int nNumerator = 4;
    int nDenominator = 4;
    if (m_pTimeSignature)
        m_pTimeSignature->GetValues(nNumerator, nDenominator);
    if (nDenominator < 1)
        nDenominator = nNumerator;
    // A numerator the MIDI system refuses is mirrored as 4/4.
    if (nNumerator < 1 || nDenominator < 1) {
        nNumerator = 4;
        nDenominator = 4;
    }
    record.numerator = nNumerator;
    record.denominator = nDenominator;
    if (!(record == pMidiSystem->GetTimeSignatureRecord()))
        pMidiSystem->SetTimeSignatureFrom(record);
    pMidiSystem->SetMeasureCount(std::max(1, m_nMultiRest));
    pMidiSystem->SetLengthFromTimeSignature(IsLockedToTimeSignature());
    if (CMidiPart* pMidiPart = pMidiSystem->GetPart()) {
        for (int i = 0; i < pMidiPart->GetTrackCount(); ++i)
            pMidiPart->GetTrack(i)->UpdateEndOfTrack();
    }
    pMidiSystem->ReapplyGroups();
}

// --- structure and navigation ------------------------------------------------------------------

CMeasure* CSystem::GetMeasure(int nStaffIndex) const
{
    return nStaffIndex >= 0 && nStaffIndex < GetMeasureCount() ? m_measures[static_cast<std::size_t>(nStaffIndex)]
                                                               : nullptr;
}

int CSystem::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CSystem::FindMeasureById(std::uint32_t nId) const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetId() == nId)
            return pMeasure;
    }
    return nullptr;
}

CStaff* CSystem::GetStaffOfMeasure(int nIndex) const
{
    CMeasure* pMeasure = GetMeasure(nIndex);
    return pMeasure ? pMeasure->GetStaff() : nullptr;
}

CMeasure* CSystem::GetNthRegularMeasure(int n) const
{
    if (!m_pManager || n < 0)
        return nullptr;
    int nRegular = 0;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CStaff* pStaff = m_pManager->GetStaff(i);
        if (!pStaff || pStaff->IsOssia())
            continue;
        if (nRegular++ == n)
            return GetMeasure(i);
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureBelow(const CMeasure* pMeasure, bool bSkip) const
{
    const int nIndex = IndexOfMeasure(pMeasure);
    if (nIndex < 0)
        return nullptr;
    for (int i = nIndex + 1; i < GetMeasureCount(); ++i) {
        CMeasure* pBelow = GetMeasure(i);
        if (!bSkip)
            return pBelow;
        if (pBelow && pBelow->IsRowShown())
            return pBelow;
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureAbove(const CMeasure* pMeasure, bool bSkip) const
{
    const int nIndex = IndexOfMeasure(pMeasure);
    if (nIndex < 0)
        return nullptr;
    for (int i = nIndex - 1; i >= 0; --i) {
        CMeasure* pAbove = GetMeasure(i);
        if (!bSkip)
            return pAbove;
        if (pAbove && pAbove->IsRowShown())
            return pAbove;
    }
    return nullptr;
}

CSystem* CSystem::GetNext() const
{
    if (m_pEndBarline && m_pEndBarline->GetSystemAfter())
        return m_pEndBarline->GetSystemAfter();
    if (!m_pManager)
        return nullptr;
    const int nIndex = GetIndex();
    return nIndex == kNoGridIndex ? nullptr : m_pManager->GetSystem(nIndex + 1);
}

CSystem* CSystem::GetPrevious() const
{
    if (m_pBeginBarline && m_pBeginBarline->GetSystemBefore())
        return m_pBeginBarline->GetSystemBefore();
    if (!m_pManager)
        return nullptr;
    const int nIndex = GetIndex();
    return nIndex == kNoGridIndex ? nullptr : m_pManager->GetSystem(nIndex - 1);
}

int CSystem::GetIndex() const
{
    return m_pManager ? m_pManager->IndexOfSystem(this) : m_nIndex;
}

CPart* CSystem::GetPart() const
{
    return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CSystem::GetScore() const
{
    CPart* pPart = GetPart();
    return pPart ? pPart->GetScore() : nullptr;
}

IPropertiesOwner* CSystem::GetProperties() const
{
    return m_pManager ? m_pManager->GetDocumentProperties() : nullptr;
}

bool CSystem::IsFirst() const
{
    return m_pManager && m_pManager->GetFirstSystem() == this;
}

CMidiSystem* CSystem::GetMidiSystem() const
{
    return dynamic_cast<CMidiSystem*>(GetMidiPartner());
}

void CSystem::SetMeasureSlot(int nIndex, CMeasure* pMeasure)
{
    if (nIndex < 0 || nIndex >= GetMeasureCount())
        return;
    m_measures[static_cast<std::size_t>(nIndex)] = pMeasure;
    if (pMeasure)
        pMeasure->SetSystem(this);
}

CMeasure* CSystem::TakeMeasure(int nIndex)
{
    CMeasure* pMeasure = GetMeasure(nIndex);
    if (pMeasure)
        m_measures[static_cast<std::size_t>(nIndex)] = nullptr;
    return pMeasure;
}

void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves)
{
    std::vector<CMeasure*> ordered(staves.size(), nullptr);
    for (CMeasure* pMeasure : m_measures) {
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff)
            continue;
        for (std::size_t i = 0; i < staves.size(); ++i) {
            if (staves[i] && staves[i]->GetId() == pStaff->GetId()) {
                ordered[i] = pMeasure;
                break;
            }
        }
    }
    m_measures.swap(ordered);
}

// --- barlines -------------------------------------------------------------------------------

void CSystem::StoreBarline(bool bBegin, CBarlineChunk* pBarline)
{
    (bBegin ? m_pBeginBarline : m_pEndBarline) = pBarline;
}

void CSystem::SetBarline(bool bBegin, CBarlineChunk* pBarline, ReleasedList* pReleased)
{
    CBarlineChunk* pOld = bBegin ? m_pBeginBarline : m_pEndBarline;
    if (pOld && pOld != pBarline)
        pOld->DetachFromSystem(this, pReleased);
    if (pBarline)
        pBarline->AttachToSystem(this, bBegin);
}

void CSystem::ClearBarline(bool bBegin, ReleasedList* pReleased)
{
    if (CBarlineChunk* pOld = bBegin ? m_pBeginBarline : m_pEndBarline)
        pOld->DetachFromSystem(this, pReleased);
}

bool CSystem::BeginsWithForcedBreak() const
{
    return m_pBeginBarline && m_pBeginBarline->GetParameter(2) == 1;
}

bool CSystem::EndForbidsBreak() const
{
    return m_pEndBarline && m_pEndBarline->GetParameter(2) == 2;
}

// --- widths and parameters --------------------------------------------------------------------

std::int32_t CSystem::SetWidth(std::int32_t nWidth)
{
    if (nWidth <= 0)
        nWidth = 1;
    m_nNominalWidth = nWidth;
    m_nJustifiedWidth = nWidth;
    return nWidth;
}

void CSystem::SetWidthUndoable(EditTransaction* pTransaction, std::int32_t nWidth)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpSystemResize(this, nWidth));
    else
        SetWidth(nWidth);
}

void CSystem::SetJustifiedWidth(double dFactor)
{
    m_nJustifiedWidth = static_cast<std::int32_t>(m_nNominalWidth * dFactor);
}

std::int32_t CSystem::GetUnbreakableWidth() const
{
    std::int64_t nWidth = m_nNominalWidth;
    for (const CSystem* pBar = this; pBar->EndForbidsBreak();) {
        pBar = pBar->GetNext();
        if (!pBar)
            break;
        nWidth += pBar->m_nNominalWidth;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(nWidth, 0x7FFFFFFF));
}

std::int32_t CSystem::GetParam(int nKind) const
{
    switch (nKind) {
    case SYSPARAM_LINE_MARGIN:
        return m_nParam0;
    case SYSPARAM_LEFT_INDENT:
        return m_nParam1;
    case SYSPARAM_RIGHT_INDENT:
        return m_nParam2;
    case SYSPARAM_NAMES_OFFSET:
        return m_nParam3;
    case SYSPARAM_SPACE_ABOVE:
        return m_nParam4;
    case SYSPARAM_LOCKED:
        return m_bLocked ? 1 : 0;
    default:
        return 0;
    }
}

void CSystem::SetParam(int nKind, std::int32_t nValue)
{
    switch (nKind) {
    case SYSPARAM_LINE_MARGIN:
        m_nParam0 = nValue;
        break;
    case SYSPARAM_LEFT_INDENT:
        m_nParam1 = nValue;
        break;
    case SYSPARAM_RIGHT_INDENT:
        m_nParam2 = nValue;
        break;
    case SYSPARAM_NAMES_OFFSET:
        m_nParam3 = nValue;
        break;
    case SYSPARAM_SPACE_ABOVE:
        m_nParam4 = nValue;
        break;
    case SYSPARAM_LOCKED:
        m_bLocked = nValue != 0;
        SyncLockToMidi();
        break;
    default:
        break;
    }
}

void CSystem::ChangeParam(EditTransaction* pTransaction, int nKind, std::int32_t nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpSystemFavSysParam(this, nKind, nValue));
    else
        SetParam(nKind, nValue);
}

bool CSystem::IsLockedToTimeSignature() const
{
    IPropertiesOwner* pProperties = GetProperties();
    if (pProperties && pProperties->GetOptionInt(kPropLockToTimeSignature) == 1)
        return false;
    return m_bLocked;
}

void CSystem::SyncLockToMidi()
{
    if (CMidiSystem* pMidiSystem = GetMidiSystem())
        pMidiSystem->SetLengthFromTimeSignature(IsLockedToTimeSignature());
}

std::int32_t CSystem::GetTimeSignatureSpace(std::int32_t nUnit) const
{
    return OwnsTimeSignature() ? 2 * nUnit : 0;
}

// --- time signature ------------------------------------------------------------------------------

bool CSystem::OwnsTimeSignature() const
{
    return m_pTimeSignature && m_pTimeSignature->IsFirstSystem(this);
}

void CSystem::AttachTimeSignature(CTimeSignatureChunk* pSignature)
{
    CTimeSignatureChunk* pOld = m_pTimeSignature;
    if (pOld && pOld != pSignature)
        pOld->RemoveSystem(this, true);
    m_pTimeSignature = pSignature;
    bool bFlagBar = false;
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        bool bBarFlag = false;
        pMeasure->SetDurationError(pMeasure->CheckVoiceDurations(bBarFlag));
        bFlagBar = bFlagBar || bBarFlag;
    }
    if (bFlagBar)
        FlagDurationErrors();
}

// --- multi-measure rests -------------------------------------------------------------------------

void CSystem::SetMultiRest(std::int32_t nCount)
{
    m_nMultiRest = nCount;
    if (m_pManager)
        m_pManager->Renumber();
    if (CMidiSystem* pMidiSystem = GetMidiSystem())
        pMidiSystem->SetMeasureCount(std::max(1, nCount));
}

void CSystem::MakeMultiRest(EditTransaction* pTransaction, std::int32_t nCount)
{
    if (pTransaction)
        pTransaction->Begin(kUndoInsertMultiRest);
    if (nCount != 0) {
        for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
            if (pMeasure)
                pMeasure->DeleteVerticalEvents(pTransaction);
        }
    }
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpSystemSetMultiRest(this, nCount));
    else
        SetMultiRest(nCount);
    if (pTransaction)
        pTransaction->End();
}

// --- queries over the measures -------------------------------------------------------------------

bool CSystem::IsEmpty() const
{
    if (OwnsTimeSignature())
        return false;
    return std::all_of(m_measures.begin(), m_measures.end(), [](const CMeasure* p) { return !p || p->IsEmpty(); });
}

bool CSystem::HasRepeatLastMeasure() const
{
    return std::any_of(m_measures.begin(), m_measures.end(), [](const CMeasure* p) { return p && p->IsRepeatLast(); });
}

bool CSystem::AnyMeasureSelected() const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* p) { return p && p->IsWholeSelected(); });
}

bool CSystem::NoStaffRowShown() const
{
    return std::none_of(m_measures.begin(), m_measures.end(), [](const CMeasure* p) { return p && p->IsShown(); });
}

CMeasure* CSystem::GetFirstShownMeasure() const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsShown())
            return pMeasure;
    }
    return nullptr;
}

CMeasure* CSystem::GetLastShownMeasure() const
{
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        if (*it && (*it)->IsShown())
            return *it;
    }
    return nullptr;
}

bool CSystem::AnyDurationErrorAmongFirst(int n) const
{
    for (int i = 0; i < n && i < GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = GetMeasure(i);
        if (pMeasure && pMeasure->HasDurationError())
            return true;
    }
    return false;
}

void CSystem::CountChunkKinds(std::map<std::uint32_t, int>& counts) const
{
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsShown())
            pMeasure->CountChunkTags(counts);
    }
    if (OwnsTimeSignature())
        ++counts[EnfTag("tmsg")];
}

void CSystem::UpdateFilledLength()
{
    std::uint32_t nLength = 0;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            nLength = std::max(nLength, pMeasure->GetFilledLength());
    }
    m_nFilledLength = nLength;
}

// --- per-measure forms -----------------------------------------------------------------------------

void CSystem::UpdateLayout()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->UpdateLayout(false);
    }
}

void CSystem::RelayoutMeasures(EditTransaction* pTransaction, bool bFlag)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->Relayout(pTransaction, bFlag, 0);
    }
}

void CSystem::ShowRegularMeasures(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetStaff() && !pMeasure->GetStaff()->IsOssia())
            pMeasure->SetShown(pTransaction, true);
    }
}

void CSystem::FlagDurationErrors()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetDurationError(true);
    }
}

void CSystem::ClearMeasureSelection()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->DeselectWhole();
    }
}

void CSystem::DeselectContents()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->DeselectAll();
    }
    if (m_pTimeSignature)
        m_pTimeSignature->Deselect();
}

void CSystem::ListMeasures(std::vector<CMeasure*>& measures, int nStaffIndex) const
{
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        if (pMeasure && (nStaffIndex == -1 || nStaffIndex == i))
            measures.push_back(pMeasure);
    }
}

void CSystem::SelectMeasures(std::vector<CScoreObject*>& selection, int nStaffIndex) const
{
    std::vector<CMeasure*> measures;
    ListMeasures(measures, nStaffIndex);
    for (const CMeasure* pMeasure : measures)
        pMeasure->CollectAll(selection);
}

void CSystem::SelectContents(std::vector<CScoreObject*>& selection) const
{
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->CollectSelected(selection);
    }
}

void CSystem::MeasureTextExtents(ScoreDrawContext& context)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->MeasureTexts(context);
    }
}

void CSystem::ShiftRecognitionPages(int nOffset)
{
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure || pMeasure->GetRecogRect().page == -1)
            continue;
        RecogRect rect = pMeasure->GetRecogRect();
        rect.page += nOffset;
        pMeasure->SetRecogRect(rect);
    }
}

void CSystem::RefreshBarlines()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->UnmarkAll();
    }
    if (m_pBeginBarline && GetIndex() == 0)
        m_pBeginBarline->UnmarkAll();
    if (m_pEndBarline)
        m_pEndBarline->UnmarkAll();
    if (m_pTimeSignature)
        m_pTimeSignature->Unmark();
}

void CSystem::RefreshKeySignatures(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignatureChunk() : nullptr;
        if (pKey && pKey->StartsIn(pMeasure))
            pKey->ChangeKey(pTransaction, pKey->GetCount(), pKey->GetFamily(), true);
    }
}

void CSystem::GetShownRowBits(std::vector<std::uint32_t>& bits) const
{
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = GetMeasure(i);
        if (!pMeasure || !pMeasure->IsShown())
            continue;
        const auto nWord = static_cast<std::size_t>(i / 32);
        if (bits.size() <= nWord)
            bits.resize(nWord + 1, 0);
        bits[nWord] |= 1u << (i % 32);
    }
}

// --- old-file import ---------------------------------------------------------------------------------

void CSystem::AddMeasureId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[0].push_back(nId);
    m_measures.push_back(nullptr);
}

void CSystem::SetPartId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[1][0] = nId;
}

void CSystem::SetBeginBarlineId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[2][0] = nId;
}

void CSystem::SetEndBarlineId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[2][1] = nId;
}

void CSystem::SetTimeSignatureId(std::uint32_t nId)
{
    EnsureLinkRows();
    m_linkedIds[3][0] = nId;
}

} // namespace bv
