#include "Score/Model/Score.h"

#include "IO/TextStyles.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTempoEvents.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace scoreimpl {

constexpr UINT kOptionViewMode = 8372;
constexpr int kUndoSetDefaultTempo = 44098;

// The tempo in quarter notes per minute: a beat unit u lasts 2^(4 - u)
// quarters, a dot adds half of that.
int QuarterTempo(const ScoreTempo& tempo)
{
    double dQuarters = std::ldexp(1.0, 4 - std::clamp(tempo.beatUnit, -16, 16));
    if (tempo.dotted)
        dQuarters *= 1.5;
    return static_cast<int>(std::lround(tempo.bpm * dQuarters));
}

} // namespace scoreimpl

CScore::CScore() : CScoreObject(EnfTag("scor"), 0)
{
    EnsureScoreOpPathLookup();
    RegisterScoreModelClasses();
    std::fill(std::begin(m_portLeft), std::end(m_portLeft), kUnsetPortVolume);
    std::fill(std::begin(m_portRight), std::end(m_portRight), kUnsetPortVolume);
    m_pTemplates = std::make_unique<ScoreTemplateTable>();
    m_pTextStyles = std::make_unique<ScoreTextStyleList>();
    if (IPropertiesOwner* pApp = GetGlobalApp())
        m_nViewMode = pApp->GetOptionInt(scoreimpl::kOptionViewMode);
}

CScore::~CScore()
{
    std::vector<CPart*> parts;
    parts.swap(m_parts);
    m_pCurrentPart = nullptr;
    m_pages.clear();
    for (CPart* pPart : parts)
        delete pPart;
}

void CScore::Gather(EnfObjectList& list)
{
    for (CPart* pPart : m_parts)
        pPart->Gather(list);
}

IPropertiesOwner* CScore::GetDocumentProperties() const
{
    return GetDocumentPropertiesOf(m_pDocument);
}

UINT* CScore::GetIdCounter() const
{
    if (m_bOwnIdCounter)
        return const_cast<UINT*>(&m_nOwnIdCounter);
    return GetDocumentIdCounter(m_pDocument);
}

void CScore::UseOwnIdCounter(UINT nStart)
{
    m_nOwnIdCounter = nStart;
    m_bOwnIdCounter = true;
}

CMidi* CScore::GetMidi() const
{
    return dynamic_cast<CMidi*>(GetMidiPartner());
}

// --- parts -------------------------------------------------------------------------------------

CPart* CScore::GetPart(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPartCount() ? m_parts[static_cast<std::size_t>(nIndex)] : nullptr;
}

void CScore::RenumberParts()
{
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->SetIndex(static_cast<int>(i));
}

void CScore::AddPart(CPart* pPart)
{
    if (!pPart)
        return;
    m_parts.push_back(pPart);
    RenumberParts();
    pPart->SetScore(this);
    CMidi* pMidi = GetMidi();
    if (CMidiPart* pMidiPart = pPart->GetMidiPart(); pMidi && pMidiPart)
        pMidi->InsertPart(pPart->GetIndex(), pMidiPart);
}

CPart* CScore::InsertPartWithIds(int nIndex, std::uint32_t nPartId, std::uint32_t nStaffId, std::uint32_t nBarId,
                                 std::uint32_t nMeasureId, std::uint32_t nBeginId, std::uint32_t nEndId)
{
    auto* pPart = new CPart(nPartId);
    pPart->InitWithIds(this, nStaffId, nBarId, nMeasureId, nBeginId, nEndId);
    const int nAt = std::clamp(nIndex, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + nAt, pPart);
    RenumberParts();
    if (CMidi* pMidi = GetMidi()) {
        CMidiPart* pMidiPart = pMidi->InsertNewPart(pPart->GetIndex());
        pPart->SetMidiPartner(pMidiPart);
        // The grid made before the link gets its MIDI counterparts.
        CSystemManager* pManager = pPart->GetManager();
        for (CStaff* pStaff : pManager->GetStaves()) {
            if (!pStaff->IsOssia())
                pStaff->CreateMidiTrack(pMidiPart);
        }
        for (CSystem* pBar : pManager->GetSystems())
            pBar->CreateMidiSystem(pMidiPart);
    }
    Repaginate(nullptr);
    return pPart;
}

void CScore::DeletePartAt(int nIndex)
{
    CPart* pPart = GetPart(nIndex);
    if (!pPart)
        return;
    m_parts.erase(m_parts.begin() + nIndex);
    if (m_pCurrentPart == pPart)
        m_pCurrentPart = nullptr;
    if (CMidiPart* pMidiPart = pPart->GetMidiPart()) {
        if (CMidi* pMidi = GetMidi())
            pMidi->RemovePart(pMidiPart, true);
    }
    delete pPart;
    RenumberParts();
    // The page list held the deleted part's pages.
    CollectPages();
}

CPart* CScore::FindPart(std::uint32_t nId) const
{
    for (CPart* pPart : m_parts) {
        if (pPart->GetId() == nId)
            return pPart;
    }
    return nullptr;
}

int CScore::IndexOfPart(const CPart* pPart) const
{
    const auto it = std::find(m_parts.begin(), m_parts.end(), pPart);
    return pPart && it != m_parts.end() ? static_cast<int>(it - m_parts.begin()) : -1;
}

// --- settings ----------------------------------------------------------------------------------------

void CScore::ApplyDefaultTempo(const ScoreTempo& tempo)
{
    m_defaultTempo = tempo;
    if (CMidi* pMidi = GetMidi()) {
        if (CMidiTempo* pTempo = pMidi->GetTempo())
            pTempo->SetBpm(scoreimpl::QuarterTempo(tempo));
    }
}

void CScore::SetDefaultTempo(EditTransaction* pTransaction, const ScoreTempo& tempo)
{
    if (!pTransaction) {
        ApplyDefaultTempo(tempo);
        return;
    }
    pTransaction->Begin(scoreimpl::kUndoSetDefaultTempo);
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreDefaultTempo(this, tempo));
    else
        ApplyDefaultTempo(tempo);
    pTransaction->End();
}

int CScore::GetParam(int nKind) const
{
    return nKind == 0 ? (m_bScoreFlag ? 1 : 0) : 0;
}

void CScore::ApplyParam(int nKind, int nValue)
{
    if (nKind == 0)
        m_bScoreFlag = nValue != 0;
}

void CScore::SetParam(EditTransaction* pTransaction, int nKind, int nValue)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreParam(this, nKind, nValue));
    else
        ApplyParam(nKind, nValue);
}

int CScore::GetPortLeftVolume(int nPort) const
{
    return nPort >= 0 && nPort < kScorePortCount ? m_portLeft[nPort] : kUnsetPortVolume;
}

int CScore::GetPortRightVolume(int nPort) const
{
    return nPort >= 0 && nPort < kScorePortCount ? m_portRight[nPort] : kUnsetPortVolume;
}

// --- layout ---------------------------------------------------------------------------------------

void CScore::AdvanceLayoutCounter()
{
    m_nLayoutCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nLayoutCounter) + 1u);
    if (m_nLayoutCounter == 0)
        m_nLayoutCounter = 1;
}

void CScore::CollectPages()
{
    m_pages.clear();
    std::size_t nCount = 0;
    for (const CPart* pPart : m_parts)
        nCount += pPart->GetPages().size();
    m_pages.reserve(nCount);
    for (const CPart* pPart : m_parts) {
        for (PageLayout* pPage : pPart->GetPages()) {
            pPage->SetScorePageIndex(static_cast<int>(m_pages.size()));
            m_pages.push_back(pPage);
        }
    }
    AdvanceLayoutCounter();
}

int CScore::IndexOfPage(const PageLayout* pPage) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

void CScore::MeasureTextExtents(ScoreDrawContext& context)
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->MeasureTextExtents(context);
    }
}

void CScore::MeasureAndRelayout(ScoreDrawContext& context)
{
    MeasureTextExtents(context);
    for (int nPass = 0; nPass < 2; ++nPass)
        Repaginate(nullptr);
}

namespace scoremeasuring {

ScoreMeasuringContextSource& Source()
{
    static ScoreMeasuringContextSource source;
    return source;
}

} // namespace scoremeasuring

ScoreMeasuringContextSource SetScoreMeasuringContextSource(ScoreMeasuringContextSource source)
{
    ScoreMeasuringContextSource old = std::move(scoremeasuring::Source());
    scoremeasuring::Source() = std::move(source);
    return old;
}

void CScore::MeasureAndRelayoutForView()
{
    const ScoreMeasuringContextSource& source = scoremeasuring::Source();
    if (ScoreDrawContext* pContext = source ? source(m_pDocument) : nullptr) {
        MeasureAndRelayout(*pContext);
        return;
    }
    ScoreDrawContext context(GetTextStyleMgr());
    MeasureAndRelayout(context);
}

void CScore::Repaginate(CPart* pPart)
{
    const bool bContinuous = m_nViewMode == 3;
    if (pPart) {
        pPart->Layout(bContinuous);
    } else {
        for (CPart* pEach : m_parts)
            pEach->Layout(bContinuous);
    }
    AdvanceLayoutCounter();
}

} // namespace bv
