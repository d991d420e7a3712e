// CStaff: one row of a part's grid. It lists the part's measures of its row
// (the bars own them), owns the list of its long elements, and keeps its
// names, instrument template, grouping flags, the MIDI instruments of its
// four voices and its drum sets.
#pragma once

#include "AfxString.h"
#include "MIDI/MidiSeams.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class CDocument;
class CLongChunkData;
class CDurationChunk;
class CMeasure;
class CMetaEvChunk;
class CMidiInstrument;
class CMidiPart;
class CMidiTrack;
class CPart;
class CPasteAssociationsMap;
class CScore;
class CSystemManager;
class EditTransaction;
namespace staffimpl {
struct LinkIndex;
}
class IInstrumentTemplateTable;
class IScoreProgress;
struct ChordRecord;
struct PasteOptions;

// Grouping flags: barline group, bracket and brace, each member/first/last.
enum StaffGroupingFlags : std::uint32_t {
    STAFFGROUP_BARLINE = 0x1,
    STAFFGROUP_BARLINE_FIRST = 0x2,
    STAFFGROUP_BARLINE_LAST = 0x4,
    STAFFGROUP_BRACKET = 0x10,
    STAFFGROUP_BRACKET_FIRST = 0x20,
    STAFFGROUP_BRACKET_LAST = 0x40,
    STAFFGROUP_BRACE = 0x100,
    STAFFGROUP_BRACE_FIRST = 0x200,
    STAFFGROUP_BRACE_LAST = 0x400,
};

// Ossia kinds.
enum StaffOssiaKind : int {
    OSSIA_NONE = 0,
    OSSIA_ABOVE = 1,
    OSSIA_BELOW = 2,
};

constexpr int kStaffVoiceCount = 4;

// Undo group and string ids used by staves.
constexpr int kUndoDeleteStaff = 44004;
constexpr int kUndoChangeDrumSet = 44160;
constexpr UINT kStringOssiaTop = 63065;
constexpr UINT kStringOssiaBottom = 63066;

// What a search for a rhythm pattern turns into tuplets: the pattern (two
// rhythm-code characters per note or rest), the beam test (0 one beam
// exactly over the run, 1 one beam not exactly over it, 2 some member
// beamed, 3 none beamed, other any), the tuplet's two numbers and text.
struct TupletPatternSearch
{
    CString pattern;
    int mode = 0;
    EditTransaction* transaction = nullptr;
    int actual = 3;
    int normal = 2;
    CString text;
};

// Every run of the voice's chunks in the measure whose rhythm codes match
// the pattern and pass the beam test becomes a tuplet, unless its first
// chunk already stands in a long element of the voice.
void ApplyTupletPatternToMeasure(const TupletPatternSearch& search, CMeasure* pMeasure, int nVoice);

class CStaff : public CScoreObject, public IMidiScoreStaff
{
public:
    explicit CStaff(std::uint32_t id);
    // Unlinks the long elements, releases the measures' staff links and the
    // voice instruments.
    ~CStaff() override;

    void SetChanged(bool bValue) override;
    bool UpdateChanged() override;
    // The "staf" record (CStaff::ReadEnf).
    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    // Links as the base does, finding the rows' slots once instead of per id.
    void ResolveIds(const EnfIdMap& map) override;
    void AfterLoad() override;
    void Gather(EnfObjectList& list) override;

    // The record, then every listed long element's record; with
    // bChangedOnly only the long elements whose changed flag is set.
    void WriteEnf(EnfStreamWriter& writer, bool bChangedOnly);
    void ReadEnf(EnfStreamReader& reader) { Read(reader); }
    // Row 0 with one entry (part id), row 1 measure ids, row 2 long elements.
    void EnsureLinkRows();

    // --- life cycle ---
    void InitForManager(CSystemManager* pManager, int nIndex, int nBarCount);
    void SetManager(CSystemManager* pManager) { m_pManager = pManager; }
    CSystemManager* GetManager() const { return m_pManager; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    int GetStoredIndex() const { return m_nIndex; }

    // --- measures ---
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int nIndex) const;
    CMeasure* GetFirstMeasure() const { return GetMeasure(0); }
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    CMeasure* GetNextMeasure(const CMeasure* pMeasure) const;
    CMeasure* GetPreviousMeasure(const CMeasure* pMeasure) const;
    // The voice goes from the measures from the first (null: the first slot)
    // to the last (null: the last slot); nothing when either is not here.
    void ForMeasureRange(EditTransaction* pTransaction, CMeasure* pFirst, CMeasure* pLast, int nVoice);
    // Every measure takes the space above and below and the line distance.
    void SetSpacingAll(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow, std::int32_t nSpace);
    // The first shown measure gives its three layout values to every
    // measure before it.
    void FillLeadingMeasureLayout(EditTransaction* pTransaction);
    void InsertMeasure(int nIndex, CMeasure* pMeasure);
    void SetMeasureSlot(int nIndex, CMeasure* pMeasure);
    CMeasure* TakeMeasure(int nIndex, bool bKeepSlot);
    void ResizeMeasureSlots();
    void FillMissingMeasures();
    void CreateMissingMeasures(EditTransaction* pTransaction, UINT* pIdCounter);
    CMeasureChunk* FindNextChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const;
    CMeasureChunk* FindPreviousChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const;
    // The next or previous vertical event across measures; a null event
    // starts in the first measure (MeasureLookups.cpp).
    CMeasureChunk* FindNextVerticalEvent(const CMeasureChunk* pEvent) const;
    CMeasureChunk* FindPreviousVerticalEvent(const CMeasureChunk* pEvent) const;
    // The voice's element after (before) the element, measure by measure;
    // a null element starts at the first (last) measure.
    CDurationChunk* FindChunkForward(const CDurationChunk* pChunk, int nVoice) const;
    CDurationChunk* FindChunkBackward(const CDurationChunk* pChunk, int nVoice) const;
    void SetMeasureLayout(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow,
                          std::int32_t nStaffSpace);

    // --- part, manager, neighbours ---
    CPart* GetPart() const;
    // The part's score (GetScore answers the MIDI model's view of it).
    CScore* GetPartScore() const;
    int GetIndex() const;
    // -1 for an ossia staff.
    int GetRegularIndex() const;
    CStaff* GetNextStaff() const;
    CStaff* GetPreviousStaff() const;
    UINT* GetIdCounter() const;
    CMidiTrack* GetMidiTrack() const;
    bool IsPercussion() override;
    bool IsTablature() const;

    // --- long elements ---
    bool AddLongChunkData(CLongChunkData* pData);
    void RemoveLongChunkData(CLongChunkData* pData);
    CLongChunkData* FindLongChunkData(std::uint32_t nId) const;
    const std::vector<CLongChunkData*>& GetLongChunks() const { return m_longChunks; }
    void AppendStaff(CStaff* pOther);
    void TakeLongChunksAndContents(CStaff* pOther);
    // Every long element updates itself from its chunks.
    void RelinkLongChunks();
    // Layout of every long element.
    void LayoutLongChunks();
    // Every long element that is not valid deletes itself (Delete with 0).
    void DeleteInvalidLongChunks(EditTransaction* pTransaction);
    // Every long element deletes itself undoably; the part is laid out again.
    void DeleteLongChunks(EditTransaction* pTransaction);

    // --- ossia staves ---
    int GetOssiaKind() const { return m_nOssiaKind; }
    void SetOssiaKind(int nKind) { m_nOssiaKind = nKind; }
    bool IsOssia() const { return m_nOssiaKind != OSSIA_NONE; }
    int CountOssiasBelow() const;
    int CountOssiasAbove() const;
    CStaff* GetOssiaBelow(int n) const;
    // n = 0 is the topmost ossia above.
    CStaff* GetOssiaAbove(int n) const;
    CStaff* GetOrCreateOssiaBelow(EditTransaction* pTransaction, int n, CStaff* pModel);
    CStaff* GetOrCreateOssiaAbove(EditTransaction* pTransaction, int n, CStaff* pModel);

    // --- grouping ---
    std::uint32_t GetGroupingFlags() const { return m_nGroupingFlags; }
    // Direct form of COpStaffBracketing.
    void ApplyBracketing(std::uint32_t nFlags) { m_nGroupingFlags = nFlags; }
    void SetBracketing(EditTransaction* pTransaction, std::uint32_t nFlags);
    bool IsGroupedWith(const CStaff* pOther) const;

    // --- names, template and instruments ---
    CString GetName() override;
    CString GetShortName();
    const CString& GetOwnName() const { return m_strName; }
    const CString& GetOwnShortName() const { return m_strShortName; }
    void SetName(const CString& strName) override;
    void SetShortName(const CString& strName) { m_strShortName = strName; }
    void SetNames(EditTransaction* pTransaction, const CString& strName, const CString& strShortName) override;
    void ApplyTemplate(EditTransaction* pTransaction, int nIndex);
    void SetInstrumentTemplate(int nIndex);
    // The same against a given table, for a staff not yet in its score.
    void SetInstrumentTemplate(int nIndex, const IInstrumentTemplateTable* pTable);
    int GetTemplateIndex() const { return m_nTemplateIndex; }
    IInstrumentTemplateTable* GetInstrumentTable() const;
    // The percussion instrument of the document on a percussion staff, else
    // the voice's instrument, created when missing.
    CMidiInstrument* GetInstrument(int nVoice, CDocument* pDoc);
    CMidiInstrument* CreateVoiceInstrument(CDocument* pDoc);
    // The instrument in the voice's slot, as it is.
    CMidiInstrument* GetVoiceInstrument(int nVoice) const;
    void SetInstrument(CMidiInstrument* pInstrument, int nVoice) override;
    void ChangeVoiceInstrument(EditTransaction* pTransaction, int nVoice, int nProgram) override;
    void SetVoiceProgram(int nVoice, int nProgram);
    int GetVoiceProgram(int nVoice);
    bool VoiceFollowsStaff(int nVoice);
    // The staff's track-name event, created, renamed or (on an ossia staff)
    // removed as needed.
    CMetaEvChunk* UpdateNameEvent(EditTransaction* pTransaction);

    // --- drum sets ---
    const DrumSetTable& GetDrumSets() const { return m_drumSets; }
    // Direct form of COpStaffDrumSet.
    void SetDrumSets(const DrumSetTable& sets) { m_drumSets = sets; }
    void ChangeDrumSet(EditTransaction* pTransaction, const DrumSetTable& sets);

    // --- clefs, keys and dynamics in force ---
    void UpdateKeySignatures();
    void UpdateClefs();
    // UpdateKeySignatures and UpdateClefs, one after the other.
    void UpdateKeySignaturesAndClefs();
    void CarryClefs();
    void UpdateDynamics();
    bool AreClefUpdatesOn() const { return m_bClefUpdates; }
    void SetClefUpdates(bool bOn) { m_bClefUpdates = bOn; }
    // Position-0 clefs that repeat the clef in force go (clef updates off
    // meanwhile), then the staff carries its clefs once.
    void SuspendClefUpdates(EditTransaction* pTransaction);
    // Rebuilds the long elements and flushes the MIDI track.
    void Refresh();
    // Refresh holds the timing of the bars while it rebuilds (on by
    // default); off, every piece placed re-times its bar at once. The two
    // give the same times: tests compare them.
    static void HoldTimingInRefresh(bool bHold);

    // --- staff-wide edits (StaffWideEdits.cpp) ---
    // Each conversion is one "Insert clef" group; stems, tablature stems and
    // rests go from every vertical event.
    void ConvertToStandard(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // Nothing on a percussion staff.
    void ConvertToPercussion(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // pTuning: nStrings MIDI pitches, highest string first, or null.
    void ConvertToTablature(EditTransaction* pTransaction, int nStrings, const int* pTuning, bool bFromTablature,
                            IScoreProgress* pProgress);
    // One clef of the type in force at the first shown measure at the start.
    void ResetClefs(EditTransaction* pTransaction, bool bAll);
    // One key signature, that of the first shown measure, at the start.
    void ResetKeySignatures(EditTransaction* pTransaction);
    // A key signature repeating the key in force goes.
    void RemoveRepeatedKeySignatures(EditTransaction* pTransaction);
    // A pan controller event (controller 10) per voice at the start of the
    // first measure, each in its own "Change controller value" group.
    void SetPan(EditTransaction* pTransaction, int nPan);
    // An ossia staff shows the measures holding an ossia start and empties
    // and hides the others; false when none holds one (true for a regular
    // staff).
    bool TidyOssiaStaff(EditTransaction* pTransaction);
    // After a score was built: every trill's tidy step (the registered
    // LongChunkTidyStep of "tri-") and every tuplet's alignment to its beams.
    void TidyTupletsAndTrills();
    void UpdateTupletsAndTrills() { TidyTupletsAndTrills(); }
    // Some vertical event of some measure has a chunk in the voice.
    bool UsesVoice(int nVoice) const;
    CMeasure* GetFirstShownMeasure() const;
    bool AnyRowShown() const;
    // A hidden first measure takes the first clef and the key signatures
    // that stand before the first shown measure.
    void MoveClefAndKeyToFirstMeasure(EditTransaction* pTransaction);
    // A shown first measure lacking a clef or key signature takes the ones
    // in force from the measures after it.
    void RestoreLeadingClefAndKey(EditTransaction* pTransaction);
    void HideAllMeasures(EditTransaction* pTransaction);
    void ShowAllMeasures(EditTransaction* pTransaction);
    // The hidden measures of the slots first to last are shown, each with a
    // whole-measure rest when bAddRest is set.
    void ShowMeasureRange(EditTransaction* pTransaction, int nFirst, int nLast, bool bAddRest);
    // True when a rubato mark went.
    bool DeleteRubatos(EditTransaction* pTransaction);
    // Every dynamic symbol of the kind takes the volume.
    void ChangeDynamicSymbols(EditTransaction* pTransaction, int nKind, int nVolume);
    // The parameter of every stem (with bStems) and rest (with bRests).
    void ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems, bool bRests);
    // Every tempo word of the kind takes the tempo.
    void ChangeTempoMarks(EditTransaction* pTransaction, int nKind, int nTempo);
    // Measure forms of the per-event operations (MeasureEventTable.cpp).
    void ChangeArpeggios(EditTransaction* pTransaction, int nStyle);
    void ForSelectedStems(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&)>& operation);
    void ForVoiceChunks(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&)>& operation);
    void ForStemsWith(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&)>& operation);
    void ForSelectedVoicePairs(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&, CDurationChunk&)>& operation);
    void SetChunkProperty(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly, std::int32_t nValue);
    // Every event of every measure arranges its voices again.
    void RefreshVerticalEvents();
    // One list per measure slot, each with the records of its events
    // (ChordRecords.cpp).
    void CollectVerticalEvents(std::vector<std::vector<ChordRecord>>& lists) const;
    // The measures merge (split) their selected events; then the first
    // measure lays out again.
    void MergeSelectedVoices(EditTransaction* pTransaction);
    void SplitSelectedVoices(EditTransaction* pTransaction);
    // Measure forms of the clean-up passes (StaffPasses.cpp); the boolean
    // ones are true when any measure changed.
    void RelayoutPedals();
    void ForStems(EditTransaction* pTransaction);
    bool CompressTempoMarks(EditTransaction* pTransaction, double dFactor);
    bool CompressEventValues(EditTransaction* pTransaction, double dFactor);
    bool ResetNoteVelocities(EditTransaction* pTransaction);
    // Forward from the first measure up to the first holding an event, the
    // leading markers; backward from the last, the trailing ones.
    void RepairLongMarkersAtEnds(EditTransaction* pTransaction, ReleasedList* pReleased);
    // The pattern search in every measure and voice; then the long
    // elements update and rebuild themselves.
    void ApplyTupletPattern(const TupletPatternSearch& search);
    // Every selected stem leaves its beam; true when they all stood in one
    // beam (or none was selected).
    bool UnbeamSelectedStems(EditTransaction* pTransaction);
    // A new beam takes every selected stem of the voice and grace flag
    // shorter than a quarter; then its ends are recomputed.
    void BeamSelectedStems(EditTransaction* pTransaction, int nVoice, bool bGrace);
    // Every stem whose beam holds at most itself leaves that beam.
    void RemoveSingleStemBeams(EditTransaction* pTransaction);
    // Long elements of a kind take a property change (StaffLongProperties.cpp).
    void ChangeAccelerandos(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeCrescendos(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeHairpins(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind);
    void ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond);
    void ChangeTrills(EditTransaction* pTransaction, int nValue);
    void ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText);
    // From the measure of the tuplet's start on, the tuplets of the two
    // numbers change visibility while each next start lies in the same or
    // the next measure as the last one changed (StaffTupletVisibility.cpp).
    void ChangeTupletVisibility(EditTransaction* pTransaction, int nActual, int nNormal,
                                const CLongChunkData* pTuplet, bool bVisible);
    // Every measure: CMeasure::ApplyArticulations.
    void ApplyArticulations(EditTransaction* pTransaction);
    // Every long element moves to the staff its anchors or members stand on.
    void RepairLongChunks(EditTransaction* pTransaction);
    // Every selected stem flips; when any did, the first measure lays out
    // again. True when any flipped.
    bool FlipSelectedStems(EditTransaction* pTransaction);
    // Every selected stem lays out its note heads again.
    void ForEachSelectedStem(EditTransaction* pTransaction);
    // Every long element updates its MIDI performance.
    void SyncLongChunksToMidi();
    // Every long element rebuilds itself and one left incomplete deletes
    // itself; then the MIDI track processes its pending updates.
    void RefreshLongChunks(EditTransaction* pTransaction);
    // Clears the mark of every long element.
    void UnmarkLongChunks();
    // Every selected voice chunk gives up its permanent voice.
    void ForEachSelectedChunk(EditTransaction* pTransaction);
    // A measure holds selected content of the tag (any for 0).
    bool HasSelectedChunk(std::uint32_t tag) const;
    // The staff space of the measures first to last (clamped to the staff).
    void SetStaffSpace(EditTransaction* pTransaction, std::int32_t nSpace, int nFirst, int nLast);
    // Line count, lowest line and hidden lines of the measures first to last.
    void SetStaffLines(EditTransaction* pTransaction, int nFirst, int nLast, int nLines, std::int32_t nLowestLine,
                       std::int32_t nHiddenLines);
    // Measure forms of the layout and value rows (StaffMeasureForms.cpp).
    // The smallest CMeasure::GetMinOfChunks over the measures; INT32_MAX
    // when there is none.
    std::int32_t GetMinimum(std::uint32_t tag, bool bSelectedOnly) const;
    // Every measure's timing pass.
    void UpdateLayout();
    // Space above, space below or staff space of every measure, stored
    // without undo.
    void SetMeasureParam0(std::int32_t nValue);
    void SetMeasureParam1(std::int32_t nValue);
    void SetMeasureParam2(std::int32_t nValue);
    // The staff space of the measures first to last (last clamped), undoable.
    void SetMeasureParam2Range(EditTransaction* pTransaction, std::int32_t nValue, int nFirst, int nLast);

    // --- deletion ---
    void Delete(EditTransaction* pTransaction) override;
    // Ossia staves first, then the long elements; every measure is emptied
    // and hidden.
    void Clear(EditTransaction* pTransaction);
    // Without undo: the measures' contents and the measures, the long
    // elements and the staff itself go into the list; the manager removes
    // the staff (deleting it).
    void Detach(ReleasedList* pReleased);
    void DetachIfEmpty(ReleasedList* pReleased);

    // --- paste (GridPaste.cpp) ---
    // Pastes this clipboard staff into the target from the bar index on:
    // bars the target lacks are added, the measures paste themselves, then
    // the long elements (shifted by nValue), the voice instruments, and,
    // unless bContentsOnly, barlines, grouping, template and names. The
    // associations record the target staff under this staff's id.
    virtual void CopyInto(CStaff* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                          const PasteOptions* pOptions, IScoreProgress* pProgress, int nBarIndex, std::int32_t nValue,
                          bool bContentsOnly);

    // --- MIDI ---
    // The staff's track (same id) in the MIDI part at its regular index + 1,
    // linked both ways.
    CMidiTrack* CreateMidiTrack(CMidiPart* pMidiPart);

    // --- old-file import ---
    void SetPartId(std::uint32_t nId);
    void AddMeasureId(std::uint32_t nId);
    void AddLongChunkId(std::uint32_t nId);

    // --- IMidiScoreStaff ---
    // The voice's slot as it is: never creates and never substitutes.
    CMidiInstrument* GetInstrument(int nVoice) override { return GetVoiceInstrument(nVoice); }
    int GetProgram() override;
    int GetTransposition() override;
    int GetPartIndex() override;
    int GetStaffIndex() override { return GetIndex(); }
    IMidiScore* GetScore() override;

private:
    // The links between the key signatures and the measures they cover.
    void LinkKeySignatures();
    // The document of the staff through manager, part and score.
    CDocument* GetDocument() const;
    bool HasFirstClefKind(int nKind) const;
    // The first measure takes the clef and key signature starting in a
    // later measure; with bHiddenOnly the search ends at a shown measure.
    void TakeLeadingClefAndKey(EditTransaction* pTransaction, bool bHiddenOnly);
    CStaff* CreateOssia(EditTransaction* pTransaction, int nIndex, int nKind, CStaff* pModel);

    bool m_bClefUpdates = true;
    // While ResolveIds runs: the rows' slots found once, for Link.
    staffimpl::LinkIndex* m_pLinkIndex = nullptr;
    CSystemManager* m_pManager = nullptr;
    std::int32_t m_nIndex = 0;
    std::vector<CMeasure*> m_measures;
    std::vector<CLongChunkData*> m_longChunks;
    std::int32_t m_nOssiaKind = OSSIA_NONE;
    std::int32_t m_nTemplateIndex = 0;
    CString m_strName;
    CString m_strShortName;
    std::uint32_t m_nGroupingFlags = 7;
    CMidiInstrument* m_voiceInstruments[kStaffVoiceCount] = {};
    DrumSetTable m_drumSets;
};

// The tidy step of a long-element kind that CStaff::TidyTupletsAndTrills
// runs; the trill element registers its own. Answers the one it replaces.
using LongChunkTidyStep = std::function<void(CLongChunkData* pData)>;
LongChunkTidyStep SetTrillTidyStep(LongChunkTidyStep step);

} // namespace bv
