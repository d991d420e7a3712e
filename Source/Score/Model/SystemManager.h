// CSystemManager: a part's grid of staves (rows) and bars (columns). Each
// cell is one measure, held by the bar and listed by the staff. The manager
// keeps cells, the shared barline chain, bar numbers, shared time
// signatures and row indexes consistent through its primitives; the
// undoable structure operations end in those primitives.
#pragma once

#include "AfxTypes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bv {

class CLongChunkData;
class CMeasure;
class CPart;
class CPasteAssociationsMap;
class CStaff;
class CSystem;
class EditTransaction;
class EnfObjectList;
class EnfStreamWriter;
class IPropertiesOwner;
class IScoreProgress;
struct PasteOptions;
class PageFormatList;
class PageLayout;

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
    // Counter + 1, stored back.
    std::uint32_t NewId();
    int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
    int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
    CStaff* GetStaff(int nIndex) const;
    CSystem* GetSystem(int nIndex) const;
    CSystem* GetFirstSystem() const;
    CSystem* GetLastSystem() const;
    int IndexOfStaff(const CStaff* pStaff) const;
    int IndexOfSystem(const CSystem* pBar) const;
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
    // Every staff drops the clefs that repeat the clef in force, then
    // carries its clefs once; one progress step per staff.
    void RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up
    // after recognition"; until then each changes nothing.
    void CleanRecognizedGrid(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void MergeOssiaPairs();
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void RemoveRepeatedKeys(EditTransaction* pTransaction, IScoreProgress* pProgress);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void ResetStaffKeys(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void UnifyBarKeys(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void UnifyTimeSignatures(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void ResetClefs(EditTransaction* pTransaction, bool bFlag);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void CopyBarSettings(EditTransaction* pTransaction, CSystem* pModelBar);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void SetPianoPan(EditTransaction* pTransaction, CStaff* pStaffA, CStaff* pStaffB);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void SetPianoBrackets(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void RelayoutFromFirstVisible(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void RebuildGrandStaffDynamics(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void CopyFirstShownLayout(EditTransaction* pTransaction);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    void RemapTexts(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styleMap);
    // Filled by "Staff-wide edits, whole-part operations and the clean-up after recognition".
    bool AlignChunks(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly);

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
