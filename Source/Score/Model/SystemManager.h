// CSystemManager: a part's grid of staves (rows) and bars (columns). Each
// cell is one measure, held by the bar and listed by the staff. The manager
// keeps cells, the shared barline chain, bar numbers, shared time
// signatures and row indexes consistent through its primitives; the
// undoable structure operations end in those primitives.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Score/Model/StaffVoiceTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace bv {

class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CPart;
class CPasteAssociationsMap;
class CScoreObject;
class CStaff;
class CSystem;
class EditTransaction;
class EnfObjectList;
class EnfStreamWriter;
class IPropertiesOwner;
class IScoreProgress;
struct PasteOptions;
struct TupletPatternSearch;
class PageFormatList;
class PageLayout;
class ScoreDrawContext;

// Index answer of the lookups when nothing matches.
constexpr int kNoGridIndex = 0x7FFFFFFF;
// Document option: the number of the first bar.
constexpr UINT kOptionFirstBarNumber = 8242;

class CSystemManager
{
public:
    explicit CSystemManager(UINT* pIdCounter);
    // Deletes every staff, then every bar.
    virtual ~CSystemManager();
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;

    virtual void SetChangedAll(bool bValue);
    // Asks every bar and every staff, all of them.
    virtual bool AnyChanged();
    virtual void Gather(EnfObjectList& list);

    // --- construction and reading ---
    void SetOwnerAndSize(CPart* pPart, int nStaffCount, int nBarCount);
    void PlaceStaff(int nIndex, CStaff* pStaff);
    void PlaceSystem(int nIndex, CSystem* pBar);
    void InitDefault(CPart* pPart);
    void InitWithIds(CPart* pPart, std::uint32_t nStaffId, std::uint32_t nBarId, std::uint32_t nMeasureId,
                     std::uint32_t nBeginId, std::uint32_t nEndId);
    CSystem* CreateFirstSystem(std::uint32_t nBarId, std::uint32_t nMeasureId, std::uint32_t nBeginId,
                               std::uint32_t nEndId);

    // --- queries ---
    CPart* GetPart() const { return m_pPart; }
    UINT* GetIdCounter() const { return m_pIdCounter; }
    // A part moved into another score takes that score's counter.
    void SetIdCounter(UINT* pIdCounter) { m_pIdCounter = pIdCounter; }
    // Counter + 1, stored back.
    std::uint32_t NewId();
    int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
    int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
    CStaff* GetStaff(int nIndex) const;
    CSystem* GetSystem(int nIndex) const;
    CSystem* GetFirstSystem() const;
    CSystem* GetLastSystem() const;
    int IndexOfStaff(const CStaff* pStaff) const;
    // Constant time while the grid is unchanged: each bar keeps its slot,
    // and a stale slot notes every bar's slot again in one pass.
    int IndexOfSystem(const CSystem* pBar) const;
    // Bar records looked at by IndexOfSystem since the start (for tests).
    static long long IndexVisitCount();
    int CountRegularStaves() const;
    CStaff* GetRegularStaff(int n) const;
    int GetRegularStaffIndex(const CStaff* pStaff) const;
    CMeasure* GetFirstMeasure(bool bShownOnly) const;
    int GetFirstBarNumber() const;
    int GetLastBarNumber() const;
    bool HasPercussionStaff() const;
    bool HasFewerThanFourStaves() const;
    bool HasSeveralStaves() const;
    CLongChunkData* FindLongChunkData(std::uint32_t nId) const;
    IPropertiesOwner* GetDocumentProperties() const;
    const std::vector<CStaff*>& GetStaves() const { return m_staves; }
    const std::vector<CSystem*>& GetSystems() const { return m_bars; }

    // --- structure primitives without undo ---
    CStaff* CreateStaff(std::uint32_t nId, int nOssiaKind, int nIndex);
    CSystem* InsertSystem(std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex, bool bNewBarlineFirst);
    CSystem* InsertSystemWithWidth(int nIndex, std::int32_t nWidth, int nBarlineKind);
    // The last step of CStaff::Detach: the slot goes, the MIDI track is
    // removed and the staff deleted.
    void RemoveStaff(CStaff* pStaff);
    // Takes the bar out of the grid; the caller deletes the bar.
    void RemoveSystem(CSystem* pBar, bool bKeepEndBarline, std::vector<const void*>* pReleased);
    void SwapMeasures(CStaff* pStaff1, int nBar1, CStaff* pStaff2, int nBar2);
    void Renumber();
    void PropagateTimeSignatures();
    void AppendManager(CSystemManager* pOther, bool bMatchFromBottom);

    // --- structure operations with undo ---
    CSystem* AddSystem(EditTransaction* pTransaction, int nIndex, bool bNewBarlineFirst);
    CStaff* InsertStaffUndoable(EditTransaction* pTransaction, int nOssiaKind, int nIndex);
    CStaff* AddMeasuresForStaff(EditTransaction* pTransaction, std::uint32_t nStaffId, CStaff* pModel);
    void CreateMissingMeasures(int nStaffIndex, EditTransaction* pTransaction, UINT* pIdCounter);
    // Empties the part down to one staff and one bar (GridEdits.cpp).
    void DeleteAllButOne(EditTransaction* pTransaction);

    // --- paste (GridPaste.cpp) ---
    // Pastes this clipboard grid into the target grid from the bar index on.
    virtual void CopyInto(CSystemManager* pTarget, int nFirstBarIndex, EditTransaction* pTransaction,
                          CPasteAssociationsMap& associations, const PasteOptions* pOptions);
    // Around the pasted bars F to L of this grid: a start clef of F that
    // repeats the clef in force goes, and the bar after L gets back the
    // clef that was in force before F when the paste changed it.
    void RepairClefsAroundPaste(EditTransaction* pTransaction, CSystem* pFirst, CSystem* pLast);

    // --- ENF writing ---
    void WriteStaffIds(EnfStreamWriter& writer) const;
    void WriteSystemIds(EnfStreamWriter& writer) const;
    void WriteStaves(EnfStreamWriter& writer, bool bChangedOnly);
    void WriteSystems(EnfStreamWriter& writer, bool bChangedOnly);

    // --- page layout ---
    // Deletes the pages and builds them anew from the bars: lines by width,
    // pages by height, or one continuous line on one page.
    void LayoutPages(std::vector<PageLayout*>& pages, PageFormatList& formats, bool bContinuous);

    // --- whole-part operations used by reading, unifying and recognition
    // (WholePartCalls.cpp) ---
    // Every staff carries its key signatures, then its clefs again.
    void RefreshStaves();
    // Every bar updates its layout.
    void UpdateAllSystems();
    // Each bar's start tempo passes to the next bar, changed by the bar's
    // last tempo mark, rubato mark or tempo word.
    void PropagateTempo();
    // Every bar measures its texts on the context.
    void MeasureTextExtents(ScoreDrawContext& context);
    // Every staff drops the clefs that repeat the clef in force, then
    // carries its clefs once; one progress step per staff.
    void RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // The clean-up after recognition: staff kinds from the line counts,
    // spurious barlines, ending numbers, keys, time signatures, clefs and
    // the staves' long elements (WholePartOperations.cpp).
    void CleanRecognizedGrid(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // Bars holding only a clef before a repeat start, or only a key or time
    // signature, join their neighbour; the last bar stays.
    void TidyBarlines(EditTransaction* pTransaction);
    // Ending numbers that were recognised without their number (255) are
    // counted on from the previous ending.
    void RepairEndingNumbers(EditTransaction* pTransaction);
    // Two ossia staves in a row: the upper hands its contents to the lower.
    void MergeOssiaPairs();
    // Every ossia staff without an ossia start goes.
    void DeleteUnusedOssias(EditTransaction* pTransaction);
    void RemoveRepeatedKeys(EditTransaction* pTransaction, IScoreProgress* pProgress);
    void ResetStaffKeys(EditTransaction* pTransaction);
    void UnifyBarKeys(EditTransaction* pTransaction);
    // Only the first bar's time signature stays; (4, 0, 1) when none.
    void UnifyTimeSignatures(EditTransaction* pTransaction);
    void ResetClefs(EditTransaction* pTransaction, bool bFlag);
    // Every other bar takes the model bar's line margin, and the measures of
    // the staves whose row the model shows take its four layout values.
    void CopyBarSettings(EditTransaction* pTransaction, CSystem* pModelBar);
    // Pan 114 on A, 14 on B.
    void SetPianoPan(EditTransaction* pTransaction, CStaff* pStaffA, CStaff* pStaffB);
    // With exactly two regular staves: a brace over both, an ossia between
    // them in it.
    void SetPianoBrackets(EditTransaction* pTransaction);
    // The shown rows of the first bar lay out again.
    void RelayoutFromFirstVisible(EditTransaction* pTransaction);
    // A dynamic symbol on one staff of a piano brace gets a hidden copy on
    // the other.
    void RebuildGrandStaffDynamics(EditTransaction* pTransaction);
    void CopyFirstShownLayout(EditTransaction* pTransaction);
    void RemapTexts(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styleMap);
    // Every bar: CSystem::ChangeTexts / ChangeSelectedTexts.
    void ChangeTexts(EditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle);
    // Every bar: CSystem::RemoveDegenerateBeams; true when a beam went.
    bool RemoveDegenerateBeams(EditTransaction* pTransaction);
    // Every chunk of the tag (only the selected ones with bSelectedOnly)
    // takes the smallest value among them (IChunkValueServices); false when
    // there is none.
    bool AlignChunks(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly);
    // The smallest value among the selected chunks of the tag goes to every
    // chunk of the tag.
    bool AlignToSelected(EditTransaction* pTransaction, std::uint32_t tag);
    // One entry per staff: [s][v] is 1 when staff s uses voice v.
    void GetVoiceFlags(StaffVoiceTable& table) const;
    // The voices whose entry is 0 go from the staves the table holds.
    void ApplyVoiceFlags(EditTransaction* pTransaction, const StaffVoiceTable& table);
    // One selected event is spread into one event per voice; several are
    // merged.
    void MergeOrSpreadEvents(EditTransaction* pTransaction);
    // The selected contents go; bars left without a shown row go too.
    void DeleteSelection(EditTransaction* pTransaction);
    // Every dynamic symbol of the kind takes the volume.
    void ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind);
    // The parameter of every stem (with bStems) and rest (with bRests).
    void ChangeDurationParameter(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems,
                                 bool bRests);
    // Every arpeggio takes the style.
    void ChangeArpeggios(EditTransaction* pTransaction, int nStyle);
    // Every tempo word of the kind takes the tempo.
    void ChangeTempoWords(EditTransaction* pTransaction, int nTempo, int nKind);
    // Every rubato mark goes; true when one did.
    bool DeleteRubatos(EditTransaction* pTransaction);
    // Every bar cleans up its measures, then every staff drops the long
    // elements that cannot stand.
    void CleanUpContents(EditTransaction* pTransaction);
    void SetLineMargins(EditTransaction* pTransaction, std::int32_t nValue);
    // Nominal widths x percent / 100, without undo.
    void ScaleWidths(int nPercent);
    void ShiftRecognitionPages(int nOffset);
    // The measures of the bars first to last (-1: from the first, to the
    // last) of the staff (-1: every staff).
    void ListMeasures(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nStaffIndex) const;
    void RelinkLongChunks();
    // Every pedal mark and step lays itself out again.
    void RelayoutPedals();
    void ApplyTupletPattern(const TupletPatternSearch& search);
    // Every staff hands the change to its long elements of the kind
    // (StaffLongProperties.cpp).
    void ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond);
    void ChangeTrills(EditTransaction* pTransaction, int nValue);
    void ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText);
    // Staves with selected stems: when they do not all stand in one beam,
    // the selected stems are beamed per voice and grace flag, else they
    // leave their beams; then single-stem beams go.
    void ToggleBeamSelection(EditTransaction* pTransaction);
    // Every vertical event lays out its note and accidental columns again.
    void LayOutEventColumns();
    // A tablature staff below a notation staff whose chords match in more
    // than half of the measures takes that staff's rhythm (directly).
    void PairTablatureStaves();
    // Tempo marks (velocities) of every measure move towards their middle
    // by the fraction; true when one changed.
    bool SmoothTempoMarks(EditTransaction* pTransaction, double dFraction);
    bool SmoothVelocities(EditTransaction* pTransaction, double dFraction);
    // Events whose notes' mean velocity is not 85 take 85; true when any.
    bool ResetVelocities(EditTransaction* pTransaction);
    // Every bar refreshes its barlines, then every staff unmarks its long
    // elements.
    void RefreshBarlinesAndUnmark();
    // Every staff: every selected voice chunk gives up its permanent voice.
    void ForEachSelectedChunk(EditTransaction* pTransaction);
    // Staff i takes template table[i] when its own differs.
    void ApplyTemplateIndices(EditTransaction* pTransaction, const std::vector<int>& table);

    // --- routed rows without a home above (PartRoutingRows.cpp) ---
    // The operation a caller hands to the selected stems (or their voices).
    using StemOperation = std::function<void(EditTransaction*, CDurationChunk&)>;
    using StemSetter = std::function<void(EditTransaction*, CDurationChunk&, int, int)>;
    // The selected stems of every staff take the default articulations.
    void ApplyArticulations(EditTransaction* pTransaction);
    // Every staff moves its long elements to the staff they stand on.
    void RepairLongChunks(EditTransaction* pTransaction);
    // The measures of the bars first to last (-1: from the first, to the
    // last) of the staff (-1: every staff) join the selection.
    void SelectMeasures(std::vector<CScoreObject*>& selection, int nFirst, int nLast, int nStaffIndex) const;
    // The selected contents of every bar join the selection.
    void SelectContents(std::vector<CScoreObject*>& selection) const;
    // True when any staff flipped a stem.
    bool FlipSelectedStems(EditTransaction* pTransaction);
    void ForEachSelectedStem(EditTransaction* pTransaction);
    // Every selected stem of every measure takes the operation.
    void ApplyToSelectedStems(EditTransaction* pTransaction, const StemOperation& operation);
    // Every selected stem takes the two values (one) through the setter.
    void SetSelectedStems(EditTransaction* pTransaction, int nFirst, int nSecond, const StemSetter& setter);
    void SetStemsSelected(EditTransaction* pTransaction, int nValue, const StemSetter& setter);
    // Every selected event applies the voice operation to its selected stems.
    void ApplyVoiceOperation(EditTransaction* pTransaction, const StemOperation& operation);
    // Every bar locks its position to the MIDI side.
    void SyncLocksToMidi();
    // Every bar spaces itself; always true.
    bool AutoSpaceAll(EditTransaction* pTransaction);
    // Spaces the bars holding a measure whose changed flag is set; true when
    // any was spaced.
    bool AutoSpaceChanged(EditTransaction* pTransaction);

    // --- other ---
    void ClearSelection();
    // Renumbers every staff's row index to its position.
    void RenumberStaves();

private:
    // With n entries: i = index when it lies below n (as unsigned), else n.
    static int RoomIndex(int nIndex, int nCount);
    // A new measure attached into the bar and the staff, or the undoable
    // creation when the transaction records.
    void CreateMeasure(EditTransaction* pTransaction, CSystem* pBar, CStaff* pStaff, std::uint32_t nId);

    CPart* m_pPart = nullptr;
    std::vector<CSystem*> m_bars;
    std::vector<CStaff*> m_staves;
    UINT* m_pIdCounter;
    // The counter of a grid without a document.
    UINT m_nOwnCounter = 0;
};

} // namespace bv
