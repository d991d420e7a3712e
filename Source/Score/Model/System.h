// CSystem: one bar of a part across all its staves. It owns one measure per
// staff in staff order, shares its begin and end barlines with its
// neighbours, points to the time signature in force, and carries its widths,
// the line parameters, the multi-measure-rest count and the
// lock-to-time-signature flag.
#pragma once

#include "MIDI/MidiSeams.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ScoreObject.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace bv {

class CBarlineChunk;
class CMeasure;
class CMidiPart;
class CMidiSystem;
class CPasteAssociationsMap;
class CPart;
class CScore;
class CStaff;
class CSystemManager;
class CTimeSignatureChunk;
class EditTransaction;
class IPropertiesOwner;
class ScoreDrawContext;
struct PasteOptions;

// Line parameter kinds of GetParam and SetParam.
enum SystemParamKind : int {
    SYSPARAM_LINE_MARGIN = 0,
    SYSPARAM_LEFT_INDENT = 1,
    SYSPARAM_RIGHT_INDENT = 2,
    SYSPARAM_NAMES_OFFSET = 3,
    SYSPARAM_SPACE_ABOVE = 4,
    SYSPARAM_LOCKED = 5,
};

constexpr std::int32_t kDefaultBarWidth = 10668;
// Document property: 1 makes every MIDI bar take its length from its contents.
constexpr UINT kPropLockToTimeSignature = 8321;
constexpr int kUndoInsertMultiRest = 44088;

class CSystem : public CScoreObject, public IMidiScoreSystem
{
public:
    CSystem(std::uint32_t id, int nStaffCount, CSystemManager* pManager, int nIndex);
    // Leaves its time signature, detaches from both barlines and deletes
    // every measure.
    ~CSystem() override;

    void SetChanged(bool bValue) override;
    bool UpdateChanged() override;
    // The "syst" record (CSystem::ReadEnf).
    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    // Every measure, the time signature when the bar owns it, then the bar.
    void Gather(EnfObjectList& list) override;

    // The record, then every measure's record and the owned time signature's
    // (with bChangedOnly only when its changed flag is set).
    void WriteEnf(EnfStreamWriter& writer, bool bChangedOnly);
    void ReadEnf(EnfStreamReader& reader) { Read(reader); }
    // Row 0 measure ids, row 1 the part id, row 2 begin and end barline ids,
    // row 3 the time signature id.
    void EnsureLinkRows();
    bool HasTimeSignatureId() const;

    // --- life cycle ---
    // One new measure per staff (ids from the manager's counter), inserted
    // into each staff at the index.
    void InitForInsert(CSystemManager* pManager, const std::vector<CStaff*>& staves, int nIndex,
                       std::int32_t nWidth);
    // One measure of the given id, for the first staff only.
    void InitForInsert(CSystemManager* pManager, CStaff* pStaff, int nIndex, std::int32_t nWidth,
                       std::uint32_t nMeasureId);
    void FillMissingMeasures();
    void SetManager(CSystemManager* pManager) { m_pManager = pManager; }
    CSystemManager* GetManager() const { return m_pManager; }
    // The manager removes the bar (handing a barline to the neighbour as the
    // mode says: 1 the begin barline goes, 0 the end barline), then the bar
    // deletes itself; with a list the bar and its contents are appended.
    void RemoveFromPart(int nMode, ReleasedList* pReleased);
    // Creates and links the bar's MIDI system at the bar's index.
    CMidiSystem* CreateMidiSystem(CMidiPart* pMidiPart);
    // The MIDI system takes the fraction of the time signature in force.
    void SyncMidiSystem();

    // --- grid edits (GridEdits.cpp, GridPaste.cpp) ---
    // Every measure lays itself out, then the bar spacer spaces the bar,
    // widening it unless document option 8352 is set.
    void AutoSpace(EditTransaction* pTransaction);
    // Pastes this clipboard bar into the target grid at the bar index with
    // the paste options and advances the index; answers the target bar
    // (BarEdits.cpp).
    virtual CSystem* CopyInto(CSystemManager* pTarget, int& nBarIndex, EditTransaction* pTransaction,
                              CPasteAssociationsMap& associations, const PasteOptions* pOptions);
    // The bar goes (its own time signature, key signatures and leading
    // clefs handed to the next bar, its values recorded for undo); false
    // when it is in no grid.
    bool Delete(EditTransaction* pTransaction);
    // Records width and barline kinds, deletes the owned time signature and
    // empties every measure without hiding it.
    void ClearForDelete(EditTransaction* pTransaction);
    // A signature the bar owns is set again to its own values.
    void RefreshTimeSignature(EditTransaction* pTransaction);

    // --- bar edits (BarEdits.cpp) ---
    // Adds a bar after this one and moves what lies beyond the width into
    // it; answers the new bar.
    CSystem* SplitAt(std::int32_t nWidth, EditTransaction* pTransaction);
    // This bar takes over the contents of the next bar (whose barline goes).
    void MergeInto(CSystem* pNext, EditTransaction* pTransaction, bool bKeepPositions);
    // The shown staves go into hidden staves of the target bar (staves are
    // added to the target part up to four), then this bar is deleted; false
    // when the target part would need a fifth staff.
    bool MoveContentsTo(CSystem* pTarget, EditTransaction* pTransaction);
    void HandTimeSignatureTo(EditTransaction* pTransaction, CSystem* pOther);
    // Measure settings and line parameters 0-3 (and 4 unless bFirst).
    void CopyBarSettingsTo(CSystem* pOther, EditTransaction* pTransaction, bool bFirst, bool bSecond);
    // pOrder: the target regular positions of the shown regular staves in
    // increasing order; mode 8 carries the order to the following bars.
    void PermuteStaves(const int* pOrder, int nCount, EditTransaction* pTransaction, int nMode);
    static void SwapOssiaMeasures(EditTransaction* pTransaction, CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB,
                                  CSystem* pBarB);
    void Scale(EditTransaction* pTransaction, int nPercent);
    // An empty bar hands a clef change at the end of a measure to the next
    // measure.
    void CarryClefChangesToNext(UINT* pIdCounter);
    void UnifyKeySignatures(EditTransaction* pTransaction);
    // An empty bar leaves the part (with bEndsOnly only at either end of
    // the part's contents).
    void RemoveIfEmpty(ReleasedList* pReleased, bool bEndsOnly);
    void CleanUpMeasures(EditTransaction* pTransaction);
    // Every measure's spacing pass (merging close events).
    void ApplySpacingPass(EditTransaction* pTransaction);
    void ReplaceTextStyles(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styles);
    // CMeasure::ChangeTexts / ChangeSelectedTexts of every measure.
    void ChangeTexts(EditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle);

    // --- IMidiScoreSystem ---
    // The bar's time signature becomes numerator over denominator: one is
    // inserted when the bar owns none (COpTimeSignatureIns), then set
    // (COpTimeSignatureChg); nothing when the signature in force has these
    // values. The signature is GetTimeSignature afterwards.
    void SetTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator) override;
    // The filled length: what the bar's contents last.
    std::uint32_t GetDuration() override { return m_nFilledLength; }
    bool IsLengthFromTimeSignature() override { return IsLockedToTimeSignature(); }
    bool IsMultiRest() override { return m_nMultiRest > 0; }

    // --- structure and navigation ---
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int nStaffIndex) const;
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    CMeasure* FindMeasureById(std::uint32_t nId) const;
    CStaff* GetStaffOfMeasure(int nIndex) const;
    CMeasure* GetNthRegularMeasure(int n) const;
    CMeasure* GetMeasureBelow(const CMeasure* pMeasure, bool bSkip) const;
    CMeasure* GetMeasureAbove(const CMeasure* pMeasure, bool bSkip) const;
    CSystem* GetNext() const;
    CSystem* GetPrevious() const;
    int GetIndex() const;
    int GetStoredIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    // Where the grid last saw this bar; only a hint, the grid checks it.
    int GetGridSlot() const { return m_nGridSlot.load(std::memory_order_relaxed); }
    void SetGridSlot(int nSlot) const { m_nGridSlot.store(nSlot, std::memory_order_relaxed); }
    CPart* GetPart() const;
    CScore* GetScore() const;
    IPropertiesOwner* GetProperties() const;
    bool IsFirst() const;
    CMidiSystem* GetMidiSystem() const;
    void SetMeasureSlot(int nIndex, CMeasure* pMeasure);
    CMeasure* TakeMeasure(int nIndex);
    // The slots follow the new staff order; a measure whose staff is gone
    // leaves the vector without being deleted.
    void ReorderMeasures(const std::vector<CStaff*>& staves);

    // --- barlines ---
    CBarlineChunk* GetBeginBarline() const { return m_pBeginBarline; }
    CBarlineChunk* GetEndBarline() const { return m_pEndBarline; }
    // Detaches the bar from the barline it replaces, then stores the new one.
    void SetBarline(bool bBegin, CBarlineChunk* pBarline, ReleasedList* pReleased);
    void ClearBarline(bool bBegin, ReleasedList* pReleased);
    bool BeginsWithForcedBreak() const;
    bool EndForbidsBreak() const;

    // --- widths and parameters ---
    std::int32_t GetNominalWidth() const { return m_nNominalWidth; }
    std::int32_t GetJustifiedWidth() const { return m_nJustifiedWidth; }
    // Values of 0 or less become 1; sets both widths.
    std::int32_t SetWidth(std::int32_t nWidth);
    void SetWidthUndoable(EditTransaction* pTransaction, std::int32_t nWidth);
    void SetJustifiedWidth(double dFactor);
    std::int32_t GetUnbreakableWidth() const;
    std::int32_t GetStartReserve() const { return m_nStartReserve; }
    std::int32_t GetEndReserve() const { return m_nEndReserve; }
    // Written by the line layout.
    void SetStartReserve(std::int32_t nReserve) { m_nStartReserve = nReserve; }
    void SetEndReserve(std::int32_t nReserve) { m_nEndReserve = nReserve; }
    // The tempo in force where the bar starts (quarter notes per minute);
    // kept at run time only, set by CSystemManager::PropagateTempo.
    int GetStartTempo() const { return m_nStartTempo; }
    void SetStartTempo(int nTempo) { m_nStartTempo = nTempo; }
    std::int32_t GetParam(int nKind) const;
    void SetParam(int nKind, std::int32_t nValue);
    void ChangeParam(EditTransaction* pTransaction, int nKind, std::int32_t nValue);
    bool IsLockedToTimeSignature() const;
    void SyncLockToMidi();
    std::int32_t GetTimeSignatureSpace(std::int32_t nUnit) const;

    // --- time signature ---
    CTimeSignatureChunk* GetTimeSignature() const { return m_pTimeSignature; }
    // The bar is the signature's first bar.
    bool OwnsTimeSignature() const;
    // A bar that had another signature leaves it; null clears. Then every
    // measure checks its voices against it.
    void AttachTimeSignature(CTimeSignatureChunk* pSignature);

    // --- multi-measure rests ---
    std::int32_t GetMultiRest() const { return m_nMultiRest; }
    // Stores the count, renumbers the bars and sets the MIDI bar's count.
    void SetMultiRest(std::int32_t nCount);
    void MakeMultiRest(EditTransaction* pTransaction, std::int32_t nCount) override;

    // --- queries over the measures ---
    bool IsEmpty() const;
    bool HasRepeatLastMeasure() const;
    bool AnyMeasureSelected() const;
    bool NoStaffRowShown() const;
    CMeasure* GetFirstShownMeasure() const;
    CMeasure* GetLastShownMeasure() const;
    bool AnyDurationErrorAmongFirst(int n) const;
    // The vertical events that hold a selected element, over all measures
    // (GridEdits.cpp).
    int CountSelectedEvents() const;
    void CountChunkKinds(std::map<std::uint32_t, int>& counts) const;
    std::uint32_t GetFilledLength() const { return m_nFilledLength; }
    void UpdateFilledLength();

    // --- per-measure forms ---
    void UpdateLayout() override;
    void RelayoutMeasures(EditTransaction* pTransaction, bool bFlag);
    void ShowRegularMeasures(EditTransaction* pTransaction);
    // The measures of regular staves remove their beams of at most one
    // member: only those selected as a whole, or all of them
    // (MeasureBeams.cpp). True when a beam went.
    bool RemoveDegenerateBeams(EditTransaction* pTransaction);
    void RemoveAllDegenerateBeams(EditTransaction* pTransaction);
    void FlagDurationErrors();
    // Every measure deletes its selected contents (CMeasure::DeleteSelected).
    void DeleteSelection(EditTransaction* pTransaction);
    void ClearMeasureSelection();
    void DeselectContents();
    void ListMeasures(std::vector<CMeasure*>& measures, int nStaffIndex) const;
    // CMeasure::CollectAll of the staff's measure (every one for -1).
    void SelectMeasures(std::vector<CScoreObject*>& selection, int nStaffIndex) const;
    // CMeasure::CollectSelected of every measure.
    void SelectContents(std::vector<CScoreObject*>& selection) const;
    // Every measure measures its texts and lyric lines on the context.
    void MeasureTextExtents(ScoreDrawContext& context);
    void ShiftRecognitionPages(int nOffset);
    void RefreshBarlines();
    // A key signature that begins in a measure is set again to its values.
    void RefreshKeySignatures(EditTransaction* pTransaction);
    // Bit i (32 bits per word) is set when measure i is shown; set bits stay.
    void GetShownRowBits(std::vector<std::uint32_t>& bits) const;

    // --- old-file import ---
    void AddMeasureId(std::uint32_t nId);
    void SetPartId(std::uint32_t nId);
    void SetBeginBarlineId(std::uint32_t nId);
    void SetEndBarlineId(std::uint32_t nId);
    void SetTimeSignatureId(std::uint32_t nId);

private:
    friend class CBarlineChunk;
    friend class CTimeSignatureChunk;
    // The barline side keeps these links in step.
    void StoreBarline(bool bBegin, CBarlineChunk* pBarline);
    void StoreTimeSignature(CTimeSignatureChunk* pSignature) { m_pTimeSignature = pSignature; }

    std::int32_t m_nMultiRest = 0;
    std::int32_t m_nIndex;
    CSystemManager* m_pManager;
    mutable std::atomic<int> m_nGridSlot{-1};
    std::vector<CMeasure*> m_measures;
    std::int32_t m_nNominalWidth = kDefaultBarWidth;
    std::int32_t m_nJustifiedWidth = kDefaultBarWidth;
    std::int32_t m_nStartReserve = 0;
    std::int32_t m_nEndReserve = 0;
    int m_nStartTempo = 120;
    std::int32_t m_nParam0 = 0;
    std::int32_t m_nParam4 = 0;
    bool m_bLocked = true;
    std::int32_t m_nParam1 = 0;
    std::int32_t m_nParam2 = 0;
    std::int32_t m_nParam3 = 0;
    std::uint32_t m_nFilledLength = 0;
    CBarlineChunk* m_pBeginBarline = nullptr;
    CBarlineChunk* m_pEndBarline = nullptr;
    CTimeSignatureChunk* m_pTimeSignature = nullptr;
};

} // namespace bv
