// CPart: one independently laid-out body of music of a score. It owns the
// grid of its staves and bars (CSystemManager) and adds what is per part:
// name, heading, page set-up and the laid-out pages.
#pragma once

#include "AfxString.h"
#include "MIDI/MidiSeams.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageImages.h"
#include "Score/Model/ScoreObject.h"
#include "Score/Model/StaffVoiceTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CBarlineChunk;
class CDurationChunk;
class ISelectionRect;
class CMeasure;
class CLongChunkData;
class CMidiPart;
class CPasteAssociationsMap;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;
class EditTransaction;
class IPropertiesOwner;
class ScoreContext;
class ScoreDrawContext;
class PageLayout;
class IScoreProgress;
struct TupletPatternSearch;
class SystemLayout;
struct PasteOptions;
struct SystemTemplate;
struct SystemTemplateStaff;
struct UnifyOptions;

// Part parameters.
enum PartParamKind : int {
    PARTPARAM_HEADING0 = 0,
    PARTPARAM_HEADING1 = 1,
    PARTPARAM_HEADING_POS0 = 2,
    PARTPARAM_HEADING_POS1 = 3,
};

constexpr int kUndoCreateStaff = 44112;

class CPart : public CScoreObject, public IMidiScorePart
{
public:
    explicit CPart(std::uint32_t id);
    // Deletes the manager (every staff, bar, measure and barline).
    ~CPart() override;

    void SetChanged(bool bValue) override;
    bool UpdateChanged() override;
    // Drops a staff or bar read from a stream into its slot.
    void Link(CScoreObject* pObject) override;
    // Numbers the bars and shares the time signatures.
    void AfterLoad() override;
    // The grid, then the part itself.
    void Gather(EnfObjectList& list) override;

    // --- life cycle ---
    // Makes the manager sized from id rows 0 and 1 when there is none.
    void AttachToScore(CScore* pScore);
    void InitDefault(CScore* pScore);
    void InitWithIds(CScore* pScore, std::uint32_t nStaffId, std::uint32_t nBarId, std::uint32_t nMeasureId,
                     std::uint32_t nBeginId, std::uint32_t nEndId);
    void AddStaffId(std::uint32_t nId);
    void AddSystemId(std::uint32_t nId);

    CScore* GetScore() const { return m_pScore; }
    void SetScore(CScore* pScore) { m_pScore = pScore; }
    CSystemManager* GetManager() const { return m_pManager.get(); }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }

    // --- layout ---
    // Lays the part out into pages (CSystemManager::LayoutPages).
    void Layout(bool bContinuous);
    // Every laid-out page, in page order; rebuilt by every layout.
    const std::vector<PageLayout*>& GetPages() const { return m_pages; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    // Null outside the pages.
    PageLayout* GetPage(int nIndex) const;
    PageLayout* GetFirstPage() const { return GetPage(0); }
    PageLayout* GetLastPage() const { return GetPage(GetPageCount() - 1); }
    // The page after (before) a page of the part; null for the last (first)
    // page and for a page the part does not have.
    PageLayout* GetNextPage(const PageLayout* pPage) const;
    PageLayout* GetPreviousPage(const PageLayout* pPage) const;
    // Appends every page.
    void GetPages(std::vector<PageLayout*>& pages) const { pages.insert(pages.end(), m_pages.begin(), m_pages.end()); }
    void DeletePages();
    // Calls fn with every line of every page, pages and lines in order.
    void ForEachLine(const std::function<void(SystemLayout*)>& fn) const;
    void Repaginate() override;
    // After a layout: the measures of the first bar on every shown staff
    // (and, rippling, the rest of their staves) are laid out again.
    void FinishLayout(EditTransaction* pTransaction);
    void AdvanceLayoutCounter();

    // --- parameters and name ---
    int GetParam(int nKind) const;
    void ApplyParam(int nKind, int nValue);
    void SetParam(EditTransaction* pTransaction, int nKind, int nValue);
    const CString& GetOwnName() const { return m_strName; }
    // Direct form of COpPartName.
    void ApplyName(const CString& strName) { m_strName = strName; }
    void SetName(EditTransaction* pTransaction, const CString& strName);
    // The page set-up; null only after SetPageFormats(nullptr).
    PageFormatList* GetPageFormatList() const { return m_pPageFormats.get(); }
    void SetPageFormats(std::unique_ptr<PageFormatList> pFormats) { m_pPageFormats = std::move(pFormats); }

    // --- editing ---
    // Undo group "Create staff": the staff, its measures (not shown) and its
    // bracket groups.
    CStaff* CreateStaff(EditTransaction* pTransaction, int nIndex, int nOssiaKind, CStaff* pModel);
    // The manager's primitive, without undo.
    CStaff* InsertStaff(int nIndex, std::uint32_t nId, int nOssiaKind);
    // Recomputes the first and last bits of every group from the members.
    void RelinkBracketGroups(EditTransaction* pTransaction);
    // Every selected stem, rest and tablature stem of every vertical event
    // changes its parameter to the value (CDurationChunk::ChangeParameter).
    void SetSelectedDurations(EditTransaction* pTransaction, int nParameter, int nValue);
    // The clipboard's paste of this part's bars and staves into the target
    // grid (CSystemManager::CopyInto).
    virtual void CopyInto(CSystemManager* pTarget, int nFirstBarIndex, EditTransaction* pTransaction,
                          CPasteAssociationsMap& associations, const PasteOptions* pOptions);

    // --- lookups ---
    CMidiPart* GetMidiPart() const;
    IPropertiesOwner* GetDocumentProperties() const;
    CBarlineChunk* FindBarlineById(std::uint32_t nId) const;
    CStaff* FindStaffById(std::uint32_t nId) const;
    CSystem* FindSystemById(std::uint32_t nId) const;
    CLongChunkData* FindLongChunkData(std::uint32_t nId) const;

    // --- the "part" record and cloning (PartRecords.cpp) ---
    // Name, heading, page set-up, the staff and bar ids (link rows 0 and 1)
    // and the page images.
    void Read(EnfStreamReader& reader) override;
    void ReadEnf(EnfStreamReader& reader) { Read(reader); }
    // The record, then every staff's records, the first begin barline and
    // every bar's records with its end barline.
    void WriteEnf(EnfStreamWriter& writer, bool bChangedOnly);
    // A deep copy, detached (no score, no pages), whose objects have new
    // ids from the target score's document counter.
    CPart* Clone(CScore* pTargetScore);
    // Moves the other part's bars, page images and recognised page formats
    // behind this part's; the caller deletes the emptied other part.
    void AppendPart(CPart* pOther, bool bMatchFromBottom);

    // --- page images (PartRecords.cpp) ---
    PageImageList& GetPageImages() { return m_pageImages; }
    const PageImageList& GetPageImages() const { return m_pageImages; }
    // 1-based page number in the file; an empty folder resolves the entry
    // as stored.
    bool SetPageImage(int nPageIndex, const CString& strPath, int nPageNumber, const CString& strFolder);
    // The 0-based page number in the file.
    bool GetPageImage(int nPageIndex, CString& strPath, int& nPageNumber) const;
    bool HasPageImages() const { return !m_pageImages.IsEmpty(); }
    bool AllPageImagesFound() const { return m_pageImages.AllFound(); }
    // One entry per image slot, then an empty one per laid-out page beyond.
    void ListPageImages(const PageImageList::Receiver& receiver) const;
    void PreparePageImageCache(PageImageList::BitmapCache& cache) const { m_pageImages.PrepareCache(cache); }

    // --- view (PartDrawing.cpp) ---
    // Every page registers itself and its lines with the drawing context.
    void PlaceInView(ScoreDrawContext& context);
    // Every page collects the measures (nothing without a selection or
    // without its rectangle) and the chunks the selection's rectangle meets.
    void CollectMeasuresInRect(ISelectionRect* pSelection, ScoreDrawContext& context);
    void CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c);
    // The pages whose rectangle in the view meets the region (all for null).
    void DrawPages(ScoreDrawContext& context, const RECT* pRegion, ScoreContext* pEditing);
    // Each such page's paper with its page image, rendered at the view's
    // zoom into the cache slot of the same index on first use; a page
    // beyond the cache gets its paper only, a missing image its message.
    void DrawPageImages(ScoreDrawContext& context, const RECT* pRegion, PageImageList::BitmapCache& cache);

    // --- whole-part edits (PartEdits.cpp) ---
    // Closes the "Delete part" group that CScore::DeletePart opened.
    void Delete(EditTransaction* pTransaction);
    void ApplySystemTemplate(CScore* pScore, EditTransaction* pTransaction, const PageFormat& format,
                             const SystemTemplate& systemTemplate, const std::vector<SystemTemplateStaff>& staves,
                             const PageFormatList& setup);
    void ApplyTemplateClefsAndKeys(EditTransaction* pTransaction, const SystemTemplate& systemTemplate);
    void ApplyPageTemplates(EditTransaction* pTransaction, const PageFormatList& setup, bool bKeepLines,
                            IScoreProgress* pProgress);
    void SetBarsPerLine(EditTransaction* pTransaction, int nFirst, int nLast, int nCount);
    // Adds lines of bars at the end, each of full-line width split into the
    // bars per line, with the settings of the last bar before them.
    void AppendLines(EditTransaction* pTransaction, int nLineCount, int nBarsPerLine);
    void SetFirstIndent(EditTransaction* pTransaction, std::int32_t nValue);
    void SetBarLayout(EditTransaction* pTransaction, std::int32_t nValue, std::int32_t nAbove, std::int32_t nBelow);
    void SetMeasureLayout(EditTransaction* pTransaction, std::int32_t nStaffSpace);
    // Group "Unify Score", six progress steps.
    void Unify(EditTransaction* pTransaction, IScoreProgress* pProgress, const UnifyOptions& options,
               CSystem* pModelBar);
    // The clean-up of a recognised part, in a private transaction.
    void CompleteRecognition(IScoreProgress* pProgress);
    void PairPianoStaves(EditTransaction* pTransaction);
    // The manager's whole-part operations of the same names
    // (WholePartOperations.cpp). These three then clear the selection:
    void DeleteSelection(EditTransaction* pTransaction);
    void ForEachSelectedChunk(EditTransaction* pTransaction);
    void MergeOrSpreadEvents(EditTransaction* pTransaction);
    // This one then repaginates.
    void ApplyVoiceFlags(EditTransaction* pTransaction, const StaffVoiceTable& table);
    bool DeleteRubatos(EditTransaction* pTransaction);
    bool SmoothTempoMarks(EditTransaction* pTransaction, double dFraction);
    bool SmoothVelocities(EditTransaction* pTransaction, double dFraction);
    bool ResetVelocities(EditTransaction* pTransaction);
    void ApplyTupletPattern(const TupletPatternSearch& search);
    void ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd);
    void ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond);
    void ChangeTrills(EditTransaction* pTransaction, int nValue);
    // Then clears the selection.
    void ToggleBeamSelection(EditTransaction* pTransaction);
    // The manager's rows of the same names (PartRoutingRows.cpp); the
    // stem and voice operations then clear the selection, the flip only
    // when a stem flipped.
    void ClearSelection();
    void ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind);
    void ChangeTempoWords(EditTransaction* pTransaction, int nTempo, int nKind);
    void ApplyArticulations(EditTransaction* pTransaction);
    void SelectMeasures(std::vector<CScoreObject*>& selection, int nFirst, int nLast, int nStaffIndex) const;
    void ListMeasures(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nStaffIndex) const;
    void SelectContents(std::vector<CScoreObject*>& selection) const;
    bool FlipSelectedStems(EditTransaction* pTransaction);
    // Clears the selection afterwards.
    void ForEachSelectedStem(EditTransaction* pTransaction);
    void ApplyToSelectedStems(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&)>& operation);
    void SetSelectedStems(EditTransaction* pTransaction, int nFirst, int nSecond,
                          const std::function<void(EditTransaction*, CDurationChunk&, int, int)>& setter);
    void ApplyVoiceOperation(EditTransaction* pTransaction, const std::function<void(EditTransaction*, CDurationChunk&)>& operation);
    void RelinkLongChunks();
    void MeasureTextExtents(ScoreDrawContext& context);
    void RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress);
    void RefreshBarlinesAndUnmark();
    // Bar parameters 0-4, nominal widths and measure layouts x percent /
    // 100; the page set-up scales only when the transaction records.
    void Scale(EditTransaction* pTransaction, int nPercent);
    void AutoSpaceAll(EditTransaction* pTransaction);
    // Every line of every page gives its inner bars the line parameters of
    // the bar after the line.
    void ResetInnerBarParams(EditTransaction* pTransaction);
    // Every line from the bar index on clears its row of the staff.
    void DeleteStaffFrom(EditTransaction* pTransaction, CStaff* pStaff, int nBarIndex);
    // The first line (pages, then lines in order) that holds the bar, or
    // whose bar numbers enclose the number.
    SystemLayout* FindLineOfSystem(const CSystem* pBar) const;
    SystemLayout* FindLineByBarNumber(int nNumber) const;

    // --- IMidiScorePart ---
    int GetIndexInScore() override { return m_nIndex; }
    CString GetName() override { return m_strName; }
    int CountRegularStaves() override;
    CMidiTrack* CreateStaffAfter(EditTransaction* pTransaction, CMidiTrack* pAfter, const CString& strName) override;
    CMidiSystem* AddSystem(EditTransaction* pTransaction, int nIndex) override;
    // A new order filled by GetPlayOrder; the caller owns it.
    SystemPlayOrder* BuildPlayOrder() override;
    // Empties the order and fills it with the part's bars in performance
    // order (PlayOrderBuilder).
    void GetPlayOrder(SystemPlayOrder& order);

private:
    CScore* m_pScore = nullptr;
    std::unique_ptr<CSystemManager> m_pManager;
    std::int32_t m_nIndex = 0;
    CString m_strName;
    bool m_bHeading0 = false;
    bool m_bHeading1 = false;
    std::int32_t m_nHeadingPos0 = 0;
    std::int32_t m_nHeadingPos1 = 0;
    std::unique_ptr<PageFormatList> m_pPageFormats;
    std::vector<PageLayout*> m_pages;
    PageImageList m_pageImages;
};

} // namespace bv
