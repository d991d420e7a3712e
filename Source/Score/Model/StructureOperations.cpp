#include "Score/Model/StructureOperations.h"

#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

namespace bv {

namespace structops {

void CopyIds(ScoreOpPath& target, const ScoreOpPath& source)
{
    for (int i = 0; i < SCOREPATH_LEVELS; ++i) {
        target.m_ids[i] = source.m_ids[i];
        target.m_objects[i] = nullptr;
    }
    target.m_bResolved = false;
}

template <class T> T* At(const ScoreOpPath& path, int nLevel)
{
    return dynamic_cast<T*>(path.m_objects[nLevel]);
}

} // namespace structops

// --- COpMeasureCreate / COpMeasureDel --------------------------------------------------

COpMeasureCreate::COpMeasureCreate(CStaff* pStaff, CSystem* pBar, std::uint32_t nMeasureId) : m_nMeasureId(nMeasureId)
{
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, false);
}

COpMeasureCreate::COpMeasureCreate(UINT nPartId, UINT nSystemId, UINT nStaffId, std::uint32_t nMeasureId)
    : m_nMeasureId(nMeasureId)
{
    m_path.SetIds(nPartId, nSystemId, nStaffId);
}

COperation* COpMeasureCreate::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse =
        new COpMeasureDel(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF], m_nMeasureId);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureCreate::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    auto* pBar = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    if (!pStaff || !pBar || pBar->GetMeasure(pStaff->GetIndex()))
        return false;
    (new CMeasure(m_nMeasureId))->Attach(pBar, pStaff);
    return true;
}

COpMeasureDel::COpMeasureDel(CMeasure* pMeasure)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
}

COpMeasureDel::COpMeasureDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId)
{
    m_path.SetIds(nPartId, nSystemId, nStaffId, nMeasureId);
}

COperation* COpMeasureDel::CreateInverse()
{
    const UINT* ids = m_path.m_ids;
    auto* pInverse = new COpMeasureCreate(ids[SCOREPATH_PART], ids[SCOREPATH_SYSTEM], ids[SCOREPATH_STAFF],
                                          ids[SCOREPATH_MEASURE]);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureDel::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pMeasure = structops::At<CMeasure>(m_path, SCOREPATH_MEASURE);
    if (!pMeasure)
        return false;
    m_path.m_bResolved = false;
    pMeasure->Unlink(nullptr);
    return true;
}

// --- measure values ----------------------------------------------------------------------

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* pMeasure, bool bFlag)
    : m_nNew(bFlag ? 1 : 0), m_nOld(pMeasure && pMeasure->IsRepeatLast() ? 1 : 0)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(const ScoreOpPath& path, std::uint8_t nNew, std::uint8_t nOld)
    : m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpMeasureMakeRepeatLast::CreateInverse()
{
    auto* pInverse = new COpMeasureMakeRepeatLast(m_path, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureMakeRepeatLast::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pMeasure = structops::At<CMeasure>(m_path, SCOREPATH_MEASURE);
    if (!pMeasure)
        return false;
    pMeasure->SetRepeatLast(m_nNew != 0);
    return true;
}

COpMeasureParam::COpMeasureParam(CMeasure* pMeasure, int nKind, std::int32_t nValue)
    : m_nKind(nKind), m_nNew(nValue), m_nOld(pMeasure ? pMeasure->GetParam(nKind) : 0)
{
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
}

COpMeasureParam::COpMeasureParam(const ScoreOpPath& path, int nKind, std::int32_t nNew, std::int32_t nOld)
    : m_nKind(nKind), m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpMeasureParam::CreateInverse()
{
    auto* pInverse = new COpMeasureParam(m_path, m_nKind, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureParam::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pMeasure = structops::At<CMeasure>(m_path, SCOREPATH_MEASURE);
    if (!pMeasure)
        return false;
    pMeasure->SetParam(m_nKind, m_nNew);
    return true;
}

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* pMeasure, const RecogRect& rect) : m_new(rect)
{
    if (pMeasure)
        m_old = pMeasure->GetRecogRect();
    SetPathFromMeasure(pMeasure, m_path.m_ids, m_path.m_objects);
}

COpMeasureRecogRect::COpMeasureRecogRect(const ScoreOpPath& path, const RecogRect& newRect,
                                         const RecogRect& oldRect)
    : m_old(oldRect), m_new(newRect)
{
    structops::CopyIds(m_path, path);
}

COperation* COpMeasureRecogRect::CreateInverse()
{
    auto* pInverse = new COpMeasureRecogRect(m_path, m_old, m_new);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpMeasureRecogRect::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pMeasure = structops::At<CMeasure>(m_path, SCOREPATH_MEASURE);
    if (!pMeasure)
        return false;
    pMeasure->SetRecogRect(m_new);
    return true;
}

// --- parts --------------------------------------------------------------------------------

PartSkeletonIds PartSkeletonIds::Of(const CPart* pPart)
{
    PartSkeletonIds ids;
    if (!pPart)
        return ids;
    const CSystemManager* pManager = pPart->GetManager();
    const CSystem* pBar = pManager ? pManager->GetFirstSystem() : nullptr;
    const CStaff* pStaff = pManager ? pManager->GetStaff(0) : nullptr;
    const CMeasure* pMeasure = pBar ? pBar->GetMeasure(0) : nullptr;
    ids.index = pPart->GetScore() ? pPart->GetScore()->IndexOfPart(pPart) : pPart->GetIndex();
    ids.part = pPart->GetId();
    ids.staff = pStaff ? pStaff->GetId() : 0;
    ids.bar = pBar ? pBar->GetId() : 0;
    ids.measure = pMeasure ? pMeasure->GetId() : 0;
    ids.beginBarline = pBar && pBar->GetBeginBarline() ? pBar->GetBeginBarline()->GetId() : 0;
    ids.endBarline = pBar && pBar->GetEndBarline() ? pBar->GetEndBarline()->GetId() : 0;
    return ids;
}

COpPartIns::COpPartIns(const PartSkeletonIds& ids) : m_ids(ids) {}

COpPartIns::COpPartIns(const CPart* pPart) : m_ids(PartSkeletonIds::Of(pPart))
{
    if (pPart)
        SetRoot(pPart->GetScore());
}

COperation* COpPartIns::CreateInverse()
{
    auto* pInverse = new COpPartDel(m_ids);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpPartIns::Execute()
{
    if (!m_pRoot || m_pRoot->FindPart(m_ids.part))
        return false;
    return m_pRoot->InsertPartWithIds(m_ids.index, m_ids.part, m_ids.staff, m_ids.bar, m_ids.measure,
                                      m_ids.beginBarline, m_ids.endBarline)
        != nullptr;
}

COpPartDel::COpPartDel(const PartSkeletonIds& ids) : m_ids(ids) {}

COpPartDel::COpPartDel(const CPart* pPart) : m_ids(PartSkeletonIds::Of(pPart))
{
    if (pPart)
        SetRoot(pPart->GetScore());
}

COperation* COpPartDel::CreateInverse()
{
    auto* pInverse = new COpPartIns(m_ids);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpPartDel::Execute()
{
    if (!m_pRoot)
        return false;
    // The part recorded is the one removed, wherever it stands now.
    int nIndex = m_ids.index;
    CPart* pPart = m_pRoot->GetPart(nIndex);
    if (!pPart || pPart->GetId() != m_ids.part)
        nIndex = m_pRoot->IndexOfPart(m_pRoot->FindPart(m_ids.part));
    if (nIndex < 0)
        return false;
    m_pRoot->DeletePartAt(nIndex);
    return true;
}

COpPartName::COpPartName(CPart* pPart, const CString& strName) : m_strNew(strName)
{
    if (pPart)
        m_strOld = pPart->GetOwnName();
    SetPathFromPart(pPart, m_path.m_ids, m_path.m_objects);
}

COpPartName::COpPartName(const ScoreOpPath& path, const CString& strNew, const CString& strOld)
    : m_strNew(strNew), m_strOld(strOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpPartName::CreateInverse()
{
    auto* pInverse = new COpPartName(m_path, m_strOld, m_strNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpPartName::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    if (!pPart)
        return false;
    pPart->ApplyName(m_strNew);
    return true;
}

COpPartPageTemplates::COpPartPageTemplates(CPart* pPart, const PageFormatList* pFormats)
    : m_pOld(pPart && pPart->GetPageFormatList() ? pPart->GetPageFormatList()->Clone() : nullptr),
      m_pNew(pFormats ? pFormats->Clone() : nullptr)
{
    SetPathFromPart(pPart, m_path.m_ids, m_path.m_objects);
}

COpPartPageTemplates::COpPartPageTemplates(const ScoreOpPath& path, std::unique_ptr<PageFormatList> pNew,
                                           std::unique_ptr<PageFormatList> pOld)
    : m_pOld(std::move(pOld)), m_pNew(std::move(pNew))
{
    structops::CopyIds(m_path, path);
}

COpPartPageTemplates::~COpPartPageTemplates() = default;

COperation* COpPartPageTemplates::CreateInverse()
{
    auto* pInverse = new COpPartPageTemplates(m_path, m_pOld ? m_pOld->Clone() : nullptr,
                                              m_pNew ? m_pNew->Clone() : nullptr);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpPartPageTemplates::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    if (!pPart)
        return false;
    pPart->SetPageFormats(m_pNew ? m_pNew->Clone() : nullptr);
    return true;
}

COpPartParam::COpPartParam(CPart* pPart, int nKind, int nValue)
    : m_nKind(nKind), m_nNew(nValue), m_nOld(pPart ? pPart->GetParam(nKind) : 0)
{
    SetPathFromPart(pPart, m_path.m_ids, m_path.m_objects);
}

COpPartParam::COpPartParam(const ScoreOpPath& path, int nKind, int nNew, int nOld)
    : m_nKind(nKind), m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpPartParam::CreateInverse()
{
    auto* pInverse = new COpPartParam(m_path, m_nKind, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpPartParam::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    if (!pPart)
        return false;
    pPart->ApplyParam(m_nKind, m_nNew);
    return true;
}

// --- the score ----------------------------------------------------------------------------------

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* pScore, const ScoreTempo& tempo)
    : m_pScore(pScore), m_new(tempo), m_old(pScore ? pScore->GetDefaultTempo() : ScoreTempo())
{
}

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* pScore, const ScoreTempo& newTempo, const ScoreTempo& oldTempo)
    : m_pScore(pScore), m_new(newTempo), m_old(oldTempo)
{
}

COperation* COpScoreDefaultTempo::CreateInverse()
{
    return new COpScoreDefaultTempo(m_pScore, m_old, m_pScore ? m_pScore->GetDefaultTempo() : m_new);
}

bool COpScoreDefaultTempo::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->ApplyDefaultTempo(m_new);
    return true;
}

COpScoreParam::COpScoreParam(CScore* pScore, int nKind, int nValue)
    : m_pScore(pScore), m_nKind(nKind), m_nNew(nValue), m_nOld(pScore ? pScore->GetParam(nKind) : 0)
{
}

COpScoreParam::COpScoreParam(CScore* pScore, int nKind, int nNew, int nOld)
    : m_pScore(pScore), m_nKind(nKind), m_nNew(nNew), m_nOld(nOld)
{
}

COperation* COpScoreParam::CreateInverse()
{
    return new COpScoreParam(m_pScore, m_nKind, m_nOld, m_pScore ? m_pScore->GetParam(m_nKind) : m_nNew);
}

bool COpScoreParam::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->ApplyParam(m_nKind, m_nNew);
    return true;
}

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* pScore, const IScoreTextStyles* pNew)
    : m_pScore(pScore), m_pOld(pScore && pScore->GetTextStyles() ? pScore->GetTextStyles()->Clone() : nullptr),
      m_pNew(pNew ? pNew->Clone() : nullptr)
{
}

COpScoreTextStylesChange::COpScoreTextStylesChange(CScore* pScore, std::unique_ptr<IScoreTextStyles> pNew,
                                                   std::unique_ptr<IScoreTextStyles> pOld)
    : m_pScore(pScore), m_pOld(std::move(pOld)), m_pNew(std::move(pNew))
{
}

COpScoreTextStylesChange::~COpScoreTextStylesChange() = default;

COperation* COpScoreTextStylesChange::CreateInverse()
{
    std::unique_ptr<IScoreTextStyles> pCurrent;
    if (m_pScore && m_pScore->GetTextStyles())
        pCurrent = m_pScore->GetTextStyles()->Clone();
    return new COpScoreTextStylesChange(m_pScore, m_pOld ? m_pOld->Clone() : nullptr, std::move(pCurrent));
}

bool COpScoreTextStylesChange::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->SetTextStyles(m_pNew ? m_pNew->Clone() : nullptr);
    return true;
}

COpScoreTitleComposer::COpScoreTitleComposer(CScore* pScore, const CString& strTitle, const CString& strComposer)
    : m_strNewTitle(strTitle), m_strNewComposer(strComposer), m_pScore(pScore)
{
    if (pScore) {
        m_strOldTitle = pScore->GetTitle();
        m_strOldComposer = pScore->GetSubtitle();
    }
}

COpScoreTitleComposer::COpScoreTitleComposer(CScore* pScore, const CString& strNewTitle, const CString& strOldTitle,
                                             const CString& strNewComposer, const CString& strOldComposer)
    : m_strNewTitle(strNewTitle), m_strOldTitle(strOldTitle), m_strNewComposer(strNewComposer),
      m_strOldComposer(strOldComposer), m_pScore(pScore)
{
}

COperation* COpScoreTitleComposer::CreateInverse()
{
    return new COpScoreTitleComposer(m_pScore, m_strOldTitle, m_strNewTitle, m_strOldComposer, m_strNewComposer);
}

bool COpScoreTitleComposer::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->SetTitle(m_strNewTitle);
    m_pScore->SetSubtitle(m_strNewComposer);
    return true;
}

COpScoreDrumTrack::COpScoreDrumTrack(CScore* pScore, const DrumTrackStyleList& newDefinition, CPart* pNewStyle)
    : m_newDefinition(newDefinition), m_nNewStyleId(StyleId(pNewStyle)), m_pScore(pScore)
{
    if (pScore) {
        m_oldDefinition = pScore->GetDrumTrackStyles();
        m_nOldStyleId = StyleId(pScore->GetCurrentPart());
    }
}

COpScoreDrumTrack::COpScoreDrumTrack(CScore* pScore, const DrumTrackStyleList& newDefinition,
                                     const DrumTrackStyleList& oldDefinition, std::int32_t nNewStyleId,
                                     std::int32_t nOldStyleId)
    : m_oldDefinition(oldDefinition), m_newDefinition(newDefinition), m_nOldStyleId(nOldStyleId),
      m_nNewStyleId(nNewStyleId), m_pScore(pScore)
{
}

CPart* COpScoreDrumTrack::FindStyle(CScore* pScore, std::int32_t nId)
{
    if (!pScore || nId < 0)
        return nullptr;
    for (int i = 0; i < pScore->GetPartCount(); ++i) {
        CPart* pPart = pScore->GetPart(i);
        if (pPart && static_cast<std::int32_t>(pPart->GetId()) == nId)
            return pPart;
    }
    return nullptr;
}

std::int32_t COpScoreDrumTrack::StyleId(const CPart* pPart)
{
    return pPart ? static_cast<std::int32_t>(pPart->GetId()) : -1;
}

COperation* COpScoreDrumTrack::CreateInverse()
{
    // Back to the old definition from what the score holds now; the style
    // is found again by its id when the inverse runs.
    DrumTrackStyleList present;
    std::int32_t nPresent = -1;
    if (m_pScore) {
        present = m_pScore->GetDrumTrackStyles();
        nPresent = StyleId(m_pScore->GetCurrentPart());
    }
    return new COpScoreDrumTrack(m_pScore, m_oldDefinition, present, StyleId(FindStyle(m_pScore, m_nOldStyleId)),
                                 nPresent);
}

bool COpScoreDrumTrack::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->SetDrumTrackStyles(&m_newDefinition, FindStyle(m_pScore, m_nNewStyleId));
    return true;
}

COpScoreVoicesChange::COpScoreVoicesChange(CScore* pScore, const IInstrumentTemplateTable* pNew)
    : m_pScore(pScore),
      m_pOld(pScore && pScore->GetInstrumentTemplates() ? pScore->GetInstrumentTemplates()->Clone() : nullptr),
      m_pNew(pNew ? pNew->Clone() : nullptr)
{
}

COpScoreVoicesChange::COpScoreVoicesChange(CScore* pScore, std::unique_ptr<IInstrumentTemplateTable> pNew,
                                           std::unique_ptr<IInstrumentTemplateTable> pOld)
    : m_pScore(pScore), m_pOld(std::move(pOld)), m_pNew(std::move(pNew))
{
}

COpScoreVoicesChange::~COpScoreVoicesChange() = default;

COperation* COpScoreVoicesChange::CreateInverse()
{
    std::unique_ptr<IInstrumentTemplateTable> pCurrent;
    if (m_pScore && m_pScore->GetInstrumentTemplates())
        pCurrent = m_pScore->GetInstrumentTemplates()->Clone();
    return new COpScoreVoicesChange(m_pScore, m_pOld ? m_pOld->Clone() : nullptr, std::move(pCurrent));
}

bool COpScoreVoicesChange::Execute()
{
    if (!m_pScore)
        return false;
    m_pScore->SetInstrumentTemplates(m_pNew ? m_pNew->Clone() : nullptr);
    return true;
}

// --- staves ----------------------------------------------------------------------------------------

COpStaffBracketing::COpStaffBracketing(CStaff* pStaff, std::uint32_t nFlags)
    : m_nNew(nFlags), m_nOld(pStaff ? pStaff->GetGroupingFlags() : 0)
{
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffBracketing::COpStaffBracketing(const ScoreOpPath& path, std::uint32_t nNew, std::uint32_t nOld)
    : m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpStaffBracketing::CreateInverse()
{
    auto* pInverse = new COpStaffBracketing(m_path, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffBracketing::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    pStaff->ApplyBracketing(m_nNew);
    return true;
}

COpStaffIns::COpStaffIns(CPart* pPart, int nIndex, std::uint32_t nStaffId, int nOssiaKind)
    : m_nStaffId(nStaffId), m_nIndex(nIndex), m_nOssiaKind(nOssiaKind)
{
    SetPathFromPart(pPart, m_path.m_ids, m_path.m_objects);
}

COpStaffIns::COpStaffIns(UINT nPartId, std::uint32_t nStaffId, int nIndex, int nOssiaKind)
    : m_nStaffId(nStaffId), m_nIndex(nIndex), m_nOssiaKind(nOssiaKind)
{
    m_path.SetIds(nPartId);
}

COperation* COpStaffIns::CreateInverse()
{
    auto* pInverse = new COpStaffDel(m_path.m_ids[SCOREPATH_PART], m_nStaffId, m_nIndex, m_nOssiaKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffIns::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    if (!pPart || !pPart->GetManager() || pPart->FindStaffById(m_nStaffId))
        return false;
    return pPart->InsertStaff(m_nIndex, m_nStaffId, m_nOssiaKind) != nullptr;
}

COpStaffDel::COpStaffDel(CStaff* pStaff)
    : m_nIndex(pStaff ? pStaff->GetIndex() : 0), m_nOssiaKind(pStaff ? pStaff->GetOssiaKind() : 0)
{
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffDel::COpStaffDel(UINT nPartId, std::uint32_t nStaffId, int nIndex, int nOssiaKind)
    : m_nIndex(nIndex), m_nOssiaKind(nOssiaKind)
{
    m_path.SetIds(nPartId, 0, nStaffId);
}

COperation* COpStaffDel::CreateInverse()
{
    auto* pInverse =
        new COpStaffIns(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_STAFF], m_nIndex, m_nOssiaKind);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffDel::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    m_path.m_bResolved = false;
    // Measures or long elements still on the staff leave with it.
    pStaff->Detach(nullptr);
    return true;
}

COpStaffDrumSet::COpStaffDrumSet(CStaff* pStaff, const DrumSetTable& sets) : m_new(sets)
{
    if (pStaff)
        m_old = pStaff->GetDrumSets();
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffDrumSet::COpStaffDrumSet(const ScoreOpPath& path, const DrumSetTable& newSets, const DrumSetTable& oldSets)
    : m_new(newSets), m_old(oldSets)
{
    structops::CopyIds(m_path, path);
}

COperation* COpStaffDrumSet::CreateInverse()
{
    auto* pInverse = new COpStaffDrumSet(m_path, m_old, m_new);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffDrumSet::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    pStaff->SetDrumSets(m_new);
    return true;
}

COpStaffNameAbbr::COpStaffNameAbbr(CStaff* pStaff, const CString& strName, const CString& strShortName)
    : m_strNewName(strName), m_strNewShort(strShortName)
{
    if (pStaff && (!pStaff->GetOwnName().IsEmpty() || !pStaff->GetOwnShortName().IsEmpty())) {
        m_strOldName = pStaff->GetName();
        m_strOldShort = pStaff->GetShortName();
    }
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffNameAbbr::COpStaffNameAbbr(const ScoreOpPath& path, const CString& strNewName, const CString& strNewShort,
                                   const CString& strOldName, const CString& strOldShort)
    : m_strNewName(strNewName), m_strNewShort(strNewShort), m_strOldName(strOldName), m_strOldShort(strOldShort)
{
    structops::CopyIds(m_path, path);
}

COperation* COpStaffNameAbbr::CreateInverse()
{
    auto* pInverse = new COpStaffNameAbbr(m_path, m_strOldName, m_strOldShort, m_strNewName, m_strNewShort);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffNameAbbr::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    pStaff->SetName(m_strNewName);
    pStaff->SetShortName(m_strNewShort);
    return true;
}

COpStaffTemplate::COpStaffTemplate(CStaff* pStaff, int nIndex)
    : m_nNew(nIndex), m_nOld(pStaff ? pStaff->GetTemplateIndex() : 0)
{
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffTemplate::COpStaffTemplate(const ScoreOpPath& path, int nNew, int nOld) : m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpStaffTemplate::CreateInverse()
{
    auto* pInverse = new COpStaffTemplate(m_path, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffTemplate::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    pStaff->SetInstrumentTemplate(m_nNew);
    return true;
}

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* pStaff, int nVoice, int nProgram)
    : m_nVoice(nVoice), m_nNew(static_cast<std::uint8_t>(nProgram)), m_nOld(kMidiStaffProgram)
{
    if (CMidiInstrument* pInstrument = pStaff ? pStaff->GetVoiceInstrument(nVoice) : nullptr)
        m_nOld = static_cast<std::uint8_t>(pInstrument->GetOwnProgram());
    SetPathFromStaff(pStaff, m_path.m_ids, m_path.m_objects);
}

COpStaffVoiceInstr::COpStaffVoiceInstr(const ScoreOpPath& path, int nVoice, std::uint8_t nNew, std::uint8_t nOld)
    : m_nVoice(nVoice), m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpStaffVoiceInstr::CreateInverse()
{
    auto* pInverse = new COpStaffVoiceInstr(m_path, m_nVoice, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpStaffVoiceInstr::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pStaff = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    if (!pStaff)
        return false;
    pStaff->SetVoiceProgram(m_nVoice, m_nNew);
    return true;
}

// --- bars -------------------------------------------------------------------------------------------

COpSwapMeasures::COpSwapMeasures(CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB, CSystem* pBarB)
{
    SetPathFromStaff(pStaffA, m_path.m_ids, m_path.m_objects);
    SetPathFromSystem(pBarA, m_path.m_ids, m_path.m_objects, false);
    SetPathFromStaff(pStaffB, m_pathB.m_ids, m_pathB.m_objects);
    SetPathFromSystem(pBarB, m_pathB.m_ids, m_pathB.m_objects, false);
}

COpSwapMeasures::COpSwapMeasures(const ScoreOpPath& pathA, const ScoreOpPath& pathB)
{
    structops::CopyIds(m_path, pathA);
    structops::CopyIds(m_pathB, pathB);
}

COperation* COpSwapMeasures::CreateInverse()
{
    auto* pInverse = new COpSwapMeasures(m_path, m_pathB);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

void COpSwapMeasures::ResetResolved()
{
    CScoreAtomOperation::ResetResolved();
    m_pathB.m_bResolved = false;
}

bool COpSwapMeasures::Execute()
{
    if (!EnsureResolved() || !ResolvePath(m_pRoot, m_pathB.m_ids, m_pathB.m_objects))
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    auto* pStaffA = structops::At<CStaff>(m_path, SCOREPATH_STAFF);
    auto* pBarA = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    auto* pStaffB = structops::At<CStaff>(m_pathB, SCOREPATH_STAFF);
    auto* pBarB = structops::At<CSystem>(m_pathB, SCOREPATH_SYSTEM);
    if (!pPart || !pPart->GetManager() || !pStaffA || !pBarA || !pStaffB || !pBarB)
        return false;
    pPart->GetManager()->SwapMeasures(pStaffA, pBarA->GetIndex(), pStaffB, pBarB->GetIndex());
    return true;
}

COpSystemIns::COpSystemIns(CPart* pPart, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex,
                           bool bNewBarlineFirst)
    : m_nBarId(nBarId), m_nBarlineId(nBarlineId), m_nIndex(nIndex), m_bFlag(bNewBarlineFirst)
{
    SetPathFromPart(pPart, m_path.m_ids, m_path.m_objects);
}

COpSystemIns::COpSystemIns(UINT nPartId, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex,
                           bool bNewBarlineFirst)
    : m_nBarId(nBarId), m_nBarlineId(nBarlineId), m_nIndex(nIndex), m_bFlag(bNewBarlineFirst)
{
    m_path.SetIds(nPartId);
}

COperation* COpSystemIns::CreateInverse()
{
    auto* pInverse = new COpSystemDel(m_path.m_ids[SCOREPATH_PART], m_nBarId, m_nBarlineId, m_nIndex, m_bFlag);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSystemIns::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pPart = structops::At<CPart>(m_path, SCOREPATH_PART);
    if (!pPart || !pPart->GetManager() || pPart->FindSystemById(m_nBarId))
        return false;
    return pPart->GetManager()->InsertSystem(m_nBarId, m_nBarlineId, m_nIndex, m_bFlag) != nullptr;
}

COpSystemDel::COpSystemDel(CSystem* pBar, bool bBeginBarline) : m_nBarlineId(0), m_nIndex(0), m_bFlag(bBeginBarline)
{
    if (pBar) {
        CChunk* pBarline = bBeginBarline ? static_cast<CChunk*>(pBar->GetBeginBarline())
                                         : static_cast<CChunk*>(pBar->GetEndBarline());
        m_nBarlineId = pBarline ? pBarline->GetId() : 0;
        m_nIndex = pBar->GetIndex();
    }
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, true);
}

COpSystemDel::COpSystemDel(UINT nPartId, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex,
                           bool bBeginBarline)
    : m_nBarlineId(nBarlineId), m_nIndex(nIndex), m_bFlag(bBeginBarline)
{
    m_path.SetIds(nPartId, nBarId);
}

COperation* COpSystemDel::CreateInverse()
{
    auto* pInverse = new COpSystemIns(m_path.m_ids[SCOREPATH_PART], m_path.m_ids[SCOREPATH_SYSTEM], m_nBarlineId,
                                      m_nIndex, m_bFlag);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSystemDel::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pBar = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    if (!pBar)
        return false;
    m_path.m_bResolved = false;
    pBar->RemoveFromPart(m_bFlag ? 1 : 0, nullptr);
    return true;
}

COpSystemFavSysParam::COpSystemFavSysParam(CSystem* pBar, int nKind, std::int32_t nValue)
    : m_nKind(nKind), m_nNew(nValue), m_nOld(pBar ? pBar->GetParam(nKind) : 0)
{
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, true);
}

COpSystemFavSysParam::COpSystemFavSysParam(const ScoreOpPath& path, int nKind, std::int32_t nNew, std::int32_t nOld)
    : m_nKind(nKind), m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpSystemFavSysParam::CreateInverse()
{
    auto* pInverse = new COpSystemFavSysParam(m_path, m_nKind, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSystemFavSysParam::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pBar = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    if (!pBar)
        return false;
    pBar->SetParam(m_nKind, m_nNew);
    return true;
}

COpSystemResize::COpSystemResize(CSystem* pBar, std::int32_t nWidth)
    : CScoreAtomOperation(OPMERGE_SYSTEM_RESIZE), m_nOld(pBar ? pBar->GetNominalWidth() : 0), m_nNew(nWidth)
{
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, true);
}

COpSystemResize::COpSystemResize(const ScoreOpPath& path, std::int32_t nNew, std::int32_t nOld)
    : CScoreAtomOperation(OPMERGE_SYSTEM_RESIZE), m_nOld(nOld), m_nNew(nNew)
{
    structops::CopyIds(m_path, path);
}

COperation* COpSystemResize::CreateInverse()
{
    auto* pInverse = new COpSystemResize(m_path, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSystemResize::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pBar = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    if (!pBar)
        return false;
    pBar->SetWidth(m_nNew);
    return true;
}

bool COpSystemResize::CanMerge(COperation* pLater)
{
    auto* pResize = dynamic_cast<COpSystemResize*>(pLater);
    return pResize && SameTarget(pResize) && pResize->m_nOld == m_nNew;
}

bool COpSystemResize::Merge(COperation* pLater)
{
    auto* pResize = dynamic_cast<COpSystemResize*>(pLater);
    if (!pResize)
        return false;
    m_nNew = pResize->m_nNew;
    delete pResize;
    return true;
}

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* pBar, std::int32_t nCount)
    : m_nNew(nCount), m_nOld(pBar ? pBar->GetMultiRest() : 0)
{
    SetPathFromSystem(pBar, m_path.m_ids, m_path.m_objects, true);
}

COpSystemSetMultiRest::COpSystemSetMultiRest(const ScoreOpPath& path, std::int32_t nNew, std::int32_t nOld)
    : m_nNew(nNew), m_nOld(nOld)
{
    structops::CopyIds(m_path, path);
}

COperation* COpSystemSetMultiRest::CreateInverse()
{
    auto* pInverse = new COpSystemSetMultiRest(m_path, m_nOld, m_nNew);
    pInverse->SetRoot(m_pRoot);
    return pInverse;
}

bool COpSystemSetMultiRest::Execute()
{
    if (!EnsureResolved())
        return false;
    auto* pBar = structops::At<CSystem>(m_path, SCOREPATH_SYSTEM);
    if (!pBar)
        return false;
    pBar->SetMultiRest(m_nNew);
    return true;
}

} // namespace bv
