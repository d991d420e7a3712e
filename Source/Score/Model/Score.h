// CScore: the score of one document, an ordered list of parts with what
// belongs to the score as a whole. Its MIDI counterpart is the document's
// CMidi.
#pragma once

#include "AfxString.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiEventLinks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/ScoreMidiSides.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <vector>

namespace bv {

class CDocument;
class CMidi;
class CPart;
class EditTransaction;
class IPropertiesOwner;
struct TupletPatternSearch;
class PageLayout;
class ScoreDrawContext;
class ScoreContext;
// Score files, templates, cloning and recognition (ScoreFile.cpp, ScoreBuild.cpp).
class CBitmap;
class CETextStyleMgr;
class EnfStreamReader;
class EnfStreamWriter;
class IScoreProgress;
class ISystemTemplateLibrary;
class InstrumentTemplateTable;
class PageFormat;
class PageFormatList;
struct NewScoreChoices;
struct SystemTemplate;
struct SystemTemplateStaff;
struct UnifyOptions;

// The score's instrument templates as the staves read them. The template
// table of the score document fills it; a score without one has no entries.
class IInstrumentTemplateTable
{
public:
    virtual ~IInstrumentTemplateTable() = default;
    virtual std::unique_ptr<IInstrumentTemplateTable> Clone() const = 0;
    virtual int GetEntryCount() const = 0;
    virtual CString GetName(int nIndex) const = 0;
    virtual CString GetShortName(int nIndex) const = 0;
    virtual int GetProgram(int nIndex) const = 0;
    virtual int GetTransposition(int nIndex) const = 0;
};

// The score's text-style list, kept and exchanged whole; the text-style
// list fills it.
class IScoreTextStyles
{
public:
    virtual ~IScoreTextStyles() = default;
    virtual std::unique_ptr<IScoreTextStyles> Clone() const = 0;
};

// A tempo: beat unit (4 quarter, 3 half, 5 eighth ...), dotted, beats per minute.
struct ScoreTempo
{
    std::int32_t beatUnit = 4;
    std::int32_t dotted = 0;
    std::int32_t bpm = 100;

    bool operator==(const ScoreTempo&) const = default;
};

constexpr int kScorePortCount = 32;
constexpr std::int32_t kUnsetPortVolume = 0xFFFF;

class CScore : public CScoreObject, public CScoreMidiSide, public IMidiScoreDefaultTempo
{
public:
    CScore();
    // Deletes every part.
    ~CScore() override;

    // Every part in order, never the score.
    void Gather(EnfObjectList& list) override;

    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* pDoc) { m_pDocument = pDoc; }
    // The document's properties and object-id counter; null without document.
    IPropertiesOwner* GetDocumentProperties() const;
    UINT* GetIdCounter() const;
    // A score of one worker (a recognised page) takes its ids from a counter
    // of its own, so that no two threads bump the document's counter; its
    // objects are renumbered when they join the document's score.
    void UseOwnIdCounter(UINT nStart);
    CMidi* GetMidi() const;

    // --- parts ---
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CPart* GetPart(int nIndex) const;
    // Appends, binds and renumbers; a MIDI counterpart joins the CMidi.
    void AddPart(CPart* pPart);
    CPart* InsertPartWithIds(int nIndex, std::uint32_t nPartId, std::uint32_t nStaffId, std::uint32_t nBarId,
                             std::uint32_t nMeasureId, std::uint32_t nBeginId, std::uint32_t nEndId);
    // Removes, unlinks from the CMidi, deletes and renumbers.
    void DeletePartAt(int nIndex);
    CPart* FindPart(std::uint32_t nId) const;
    int IndexOfPart(const CPart* pPart) const;
    CPart* GetCurrentPart() const { return m_pCurrentPart; }
    void SetCurrentPart(CPart* pPart) { m_pCurrentPart = pPart; }

    // --- settings ---
    ScoreTempo GetDefaultTempo() const { return m_defaultTempo; }
    // Stores the tempo; with a CMidi its tempo event takes the quarter-note
    // equivalent.
    void ApplyDefaultTempo(const ScoreTempo& tempo);
    void SetDefaultTempo(EditTransaction* pTransaction, const ScoreTempo& tempo);
    // Kind 0: the score flag; other kinds 0.
    int GetParam(int nKind) const;
    void ApplyParam(int nKind, int nValue);
    void SetParam(EditTransaction* pTransaction, int nKind, int nValue);
    IInstrumentTemplateTable* GetInstrumentTemplates() const { return m_pTemplates.get(); }
    void SetInstrumentTemplates(std::unique_ptr<IInstrumentTemplateTable> pTable) { m_pTemplates = std::move(pTable); }
    IScoreTextStyles* GetTextStyles() const { return m_pTextStyles.get(); }
    void SetTextStyles(std::unique_ptr<IScoreTextStyles> pStyles) { m_pTextStyles = std::move(pStyles); }
    // The other score's text styles are merged into a copy of this score's
    // (indexMap: other index -> merged index), which replaces the list
    // undoably when the merge added styles; true then.
    bool ReplaceTextStyles(const CScore* pOther, EditTransaction* pTransaction,
                           std::map<std::int32_t, std::int32_t>& indexMap);
    // The same for the instrument-template table (mapping: other row ->
    // merged row, -1 for none).
    bool ChangeVoices(const CScore* pOther, EditTransaction* pTransaction, std::vector<int>& mapping);
    int GetPortLeftVolume(int nPort) const;
    int GetPortRightVolume(int nPort) const;

    // --- layout ---
    std::int32_t GetLayoutCounter() const { return m_nLayoutCounter; }
    void SetLayoutCounter(std::int32_t nValue) { m_nLayoutCounter = nValue; }
    // +1, skipping 0.
    void AdvanceLayoutCounter();
    // Lays out the part (every part for null), then advances the counter once.
    void Repaginate(CPart* pPart);
    // Every bar of every part measures its texts on the context.
    void MeasureTextExtents(ScoreDrawContext& context);
    // The texts measured, then every part laid out and the counter advanced,
    // twice: the second pass sees the first one's line breaks.
    void MeasureAndRelayout(ScoreDrawContext& context);
    // MeasureAndRelayout on the context of the document's view (see
    // SetScoreMeasuringContextSource); used when a file has been opened.
    void MeasureAndRelayoutForView();
    int GetViewMode() const { return m_nViewMode; }
    // Rebuilds the list of every part's pages, numbers them and advances
    // the counter.
    void CollectPages();
    const std::vector<PageLayout*>& GetPages() const { return m_pages; }
    int IndexOfPage(const PageLayout* pPage) const;
    // The record pools of the page layout.
    ScoreLayoutPools& GetLayoutPools() { return m_pools; }

    // --- headings ---
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetSubtitle() const { return m_strSubtitle; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }
    void SetSubtitle(const CString& strSubtitle) { m_strSubtitle = strSubtitle; }

    // --- score file (ScoreFile.cpp) ---
    // Checks the header and reads the score behind a progress: false at
    // once for an unknown magic, after message 35 for a version from 587 on
    // (or below 512 without an importer of old files), after message 162
    // for damaged data.
    bool OpenEnf(CDocument* pDoc, EnfStreamReader& reader);
    // Reads the score record and every record after it; the parts read
    // replace the score's. False for damaged data: no object read stays.
    bool ReadEnf(EnfStreamReader& reader, IScoreProgress* pProgress);
    void ReadHeader(EnfStreamReader& reader);
    void WriteHeader(EnfStreamWriter& writer);
    // The whole file. A score without a document writes nothing and
    // answers false: its header would lack what the reader expects.
    bool WriteEnf(EnfStreamWriter& writer);
    // A new score from the library's template (index 13: an empty score
    // built from the system template).
    bool CreateFromTemplate(CDocument* pDoc, const PageFormat& format, NewScoreChoices& choices,
                            SystemTemplate& systemTemplate, const PageFormatList& formats,
                            const ISystemTemplateLibrary& library);
    bool ImportMusicXml(CDocument* pDoc, const CString& strPath);

    // --- tables and styles ---
    // The score's own tables; null when they were replaced by another kind.
    InstrumentTemplateTable* GetTemplateTable() const;
    CETextStyleMgr* GetTextStyleMgr() const;
    // Parses the built-in template text of the interface language again.
    bool ResetInstrumentTemplates();
    void CopyStylesFrom(const CScore& other);
    // Text styles from index 6 on get size x percent / 100 (one undo
    // operation), then every part is scaled.
    void ScaleTextStyles(EditTransaction* pTransaction, int nPercent);
    const DrumTrackStyleList& GetDrumTrackStyles() const { return m_drumTrackStyles; }
    // Copies the list (null clears it) and sets the current part; a CMidi
    // gets the part's MIDI counterpart as its drum-track part when the list
    // names a style.
    void SetDrumTrackStyles(const DrumTrackStyleList* pList, CPart* pCurrentPart);
    void SetPortVolumes(int nPort, int nLeft, int nRight);
    void ApplyPortVolumes(CMidi* pMidi);
    // The default tempo as quarter notes per minute (beat unit 4, not dotted).
    ScoreTempo GetDefaultTempoInQuarters() const;
    // IMidiScoreDefaultTempo: the beat unit and dot stay, the tempo is
    // converted from quarters (undoable through SetDefaultTempo).
    void SetDefaultTempoInQuarters(EditTransaction* pTransaction, int nQuarterBpm) override;
    // Half note = 60 when the first bar is in 2/2 (group "Set default tempo").
    void SetDefaultTempoFromTimeSignature(EditTransaction* pTransaction);

    // --- building, cloning and recognition (ScoreBuild.cpp) ---
    // Group "Insert part": a part at the index built from the system
    // template; the transaction is required.
    CPart* InsertPartFromTemplate(int nIndex, EditTransaction* pTransaction, const PageFormat& format,
                                  const NewScoreChoices& choices, const SystemTemplate& systemTemplate,
                                  const PageFormatList& formats);
    // Group "Delete part"; the part keeps one staff and one bar until its
    // deletion operation removes it.
    void DeletePart(CPart* pPart, EditTransaction* pTransaction);
    // A new score of the document with a copy of the part (every part for
    // null), its styles, tables, tempo and titles.
    CScore* CloneScore(CDocument* pDoc, CPart* pPart) const;
    // Takes the first part of a recognised page's score: as a new part, or
    // appended to the last part.
    void MergeRecognizedPart(CScore* pPageScore, bool bAsNewPart, bool bMatchFromBottom);
    void FinishRecognition(IScoreProgress* pProgress);
    CPart* GetPartWithChanges() const;
    int CountPartsWithChanges() const;
    void RenumberAll();
    // Every bar hands its time signature and lock to its MIDI system again
    // (the document's measure-length rule may have changed).
    void RefreshMidiSystemLengths();
    void UpdateAllLayouts();
    void SetViewMode(int nMode);

    // Every part takes the page type, default paper, orientation and the
    // four templates of the set-up (its recognised formats stay); one
    // progress step per part.
    void ApplyPageTemplates(EditTransaction* pTransaction, const PageFormatList& setup, bool bKeepLines,
                            IScoreProgress* pProgress);
    // Every bar with a selected measure is spaced again; true when any was.
    bool AutoSpaceSelectedBars(EditTransaction* pTransaction);
    void SyncLocksToMidi();
    // Staff- and part-wide operations over every part (ScoreRouting.cpp).
    // Group "Dynamic symbol properties": symbols of the kind take the volume.
    void ChangeDynamicSymbols(EditTransaction* pTransaction, int nKind, int nVolume);
    // Group "Tempo properties": marks of the kind take the tempo.
    void ChangeTempoMarks(EditTransaction* pTransaction, int nKind, int nTempo);
    // Group "Edit tempo"; true when any rubato mark went.
    bool DeleteRubatos(EditTransaction* pTransaction);
    void ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems, bool bRests);
    // Every arpeggio takes the style (the caller's group).
    void ChangeArpeggios(EditTransaction* pTransaction, int nStyle);
    // Every vertical event arranges its voices again.
    void RefreshVerticalEvents();
    // Group "Edit tempo" (tempo marks) or "Change velocity" (velocities):
    // values move towards their middle by the factor; true when any did.
    bool CompressTempoMarks(EditTransaction* pTransaction, double dFactor);
    bool CompressEventValues(EditTransaction* pTransaction, double dFactor);
    // Group "Change velocity": events whose mean velocity is not 85 take 85.
    bool ResetNoteVelocities(EditTransaction* pTransaction);
    // The rhythm-pattern tuplet search on every staff (its transaction).
    void ApplyTupletPattern(const TupletPatternSearch& search);
    // Long elements of a kind take a property change, each in its group.
    void ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond);
    void ChangeTrills(EditTransaction* pTransaction, int nValue);
    void ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText);
    // Ossia staves keep the measures of their ranges; one without any goes.
    void TidyOssiaStaves(EditTransaction* pTransaction);
    // Every bar of every part: CSystem::RemoveDegenerateBeams,
    // CSystem::ChangeTexts, CSystem::ChangeSelectedTexts; the beams' answer
    // is true when any part removed one.
    bool RemoveDegenerateBeams(EditTransaction* pTransaction);
    void ChangeTexts(EditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle);
    // Every part deletes its selection (the caller's group), then clears it.
    void DeleteSelection(EditTransaction* pTransaction);
    void RefreshBarlinesAndUnmark();
    // Per part, every chunk of the tag takes the smallest value among the
    // selected ones of that part; true when any part had one.
    bool EqualizeChunkProperty(EditTransaction* pTransaction, std::uint32_t tag);

    // --- page images (ScoreBuild.cpp) ---
    bool HasPageImages() const;
    bool AllPageImagesFound() const;
    // Part at the index; beyond the parts nothing happens.
    void SetPageImage(int nPartIndex, int nPageIndex, const CString& strPath, int nPageNumber);
    // Every part's list of page images (and its pages without one).
    void ListPageImages(const std::function<void(const CString& strPath, int nPageNumber, int nPageCount,
                                                 int nPartIndex, int nSlot)>& receiver) const;
    // One bitmap cache per part, each sized to the part's images.
    void PreparePageImageCaches(std::vector<std::vector<std::unique_ptr<CBitmap>>>& caches) const;

    // --- the score in a view (PartDrawing.cpp) ---
    // Every page of every part, in order, registers itself in the view's page
    // table (the caller resets the table first).
    void PlaceInView(ScoreDrawContext& context);
    // Every part draws its pages that meet the region (null: all).
    void DrawPages(ScoreDrawContext& context, const RECT* pRegion, ScoreContext* pEditing);
    // Every part draws the page images behind its pages that meet the
    // region, from its own cache (a part beyond the caches draws the pages'
    // backgrounds only).
    void DrawPageImages(ScoreDrawContext& context, const RECT* pRegion,
                        std::vector<std::vector<std::unique_ptr<CBitmap>>>& caches);
    // Every page rebuilds the element lists of its rows.
    void RelayoutAllRows();

    // --- IMidiScore (ScoreMidiSides.cpp) ---
    IMidiDocument* GetMidiDocument() override;
    // Links the score to the sequence unless it is its counterpart already.
    void LinkMidi(CMidi* pMidi) override;
    // The score keeps no table selector of its own: programs are named as
    // without a score.
    int GetInstrumentNameKind() override;
    // Staff colours live as long as the staff and are not saved; a staff
    // without one answers black.
    COLORREF GetStaffColour(IMidiScoreStaff* pStaff) override;
    void SetStaffColour(IMidiScoreStaff* pStaff, COLORREF clr) override;
    // Called when a staff of this score is deleted.
    void ForgetStaffColour(const IMidiScoreStaff* pStaff);

protected:
    void RepaginateForMidi(CScoreSyncObject* pPart) override;
    int PortLeftVolumeForMidi(int nPort) const override { return GetPortLeftVolume(nPort); }
    int PortRightVolumeForMidi(int nPort) const override { return GetPortRightVolume(nPort); }
    double QuarterTempoForMidi() const override;

private:
    void RenumberParts();

    CDocument* m_pDocument = nullptr;
    UINT m_nOwnIdCounter = 0;
    bool m_bOwnIdCounter = false;
    std::unique_ptr<IInstrumentTemplateTable> m_pTemplates;
    std::unique_ptr<IScoreTextStyles> m_pTextStyles;
    std::int32_t m_portLeft[kScorePortCount];
    std::int32_t m_portRight[kScorePortCount];
    CPart* m_pCurrentPart = nullptr;
    std::vector<CPart*> m_parts;
    std::int32_t m_nLayoutCounter = 1;
    std::int32_t m_nViewMode = 0;
    ScoreTempo m_defaultTempo;
    CString m_strTitle;
    CString m_strSubtitle;
    bool m_bScoreFlag = false;
    DrumTrackStyleList m_drumTrackStyles;
    // The current part's id while a file is read.
    std::uint32_t m_nCurrentPartId = 0;
    std::vector<PageLayout*> m_pages;
    ScoreLayoutPools m_pools;
    std::map<const IMidiScoreStaff*, COLORREF> m_staffColours;
};

// The drawing context on which an opened score measures its texts: the
// score view registers one that measures on its document's view. Without a
// source, or when it answers null, the score measures on a context of its
// own text styles that draws on no device. Answers the source it replaces.
using ScoreMeasuringContextSource = std::function<ScoreDrawContext*(CDocument* pDoc)>;
ScoreMeasuringContextSource SetScoreMeasuringContextSource(ScoreMeasuringContextSource source);

// Registers the score model's id lookups for the undo operations unless one
// is registered; every score calls it when it is made.
void EnsureScoreOpPathLookup();

// Registers the record classes of the grid and the element core with the
// object factory (once; later calls change nothing).
void RegisterScoreModelClasses();

} // namespace bv
