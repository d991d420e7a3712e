// The score clipboard. Copy writes the selected objects of one part into an
// in-memory ENF stream and reads them back as a private clipboard part of a
// private clipboard score, held by a hidden score document, so that the
// clipboard shares no object with the score it was copied from. Paste copies
// the clipboard part's bars, or its chunks, into a target part through the
// target's edit transaction in one undo group "Paste"; the clipboard's text
// styles (and, for bars, instrument templates) are merged into the target
// first, and only the merged entries the pasted objects use are kept.
#pragma once

#include "AfxTypes.h"
#include "Score/Model/PasteAssociations.h"

#include <cstdint>
#include <map>

namespace bv {

class CBrevisto4Doc;
class CMeasure;
class CPart;
class CScore;
class CStaff;
class CSystemManager;
class EditTransaction;
class EnfObjectList;
class InstrumentTemplateTable;

// Application option: show the paste options dialog before a bar paste.
inline constexpr UINT kOptionShowPasteOptions = 80;
// Undo group of both pastes.
inline constexpr int kUndoPaste = 44093;
// One whole bar in bar positions.
inline constexpr std::int32_t kClipboardBarLength = 0x8000;

class ScoreClipboard : public CPasteAssociationsMap
{
public:
    ScoreClipboard();
    // Clear, then the maps.
    ~ScoreClipboard() override;
    ScoreClipboard(const ScoreClipboard&) = delete;
    ScoreClipboard& operator=(const ScoreClipboard&) = delete;

    // The selected (changed) objects of the part replace the clipboard's
    // contents; long elements whose anchors lie outside the copied events
    // go, empty bars at either end go (trim empty bars), staves without
    // contents go (drop empty staves), incomplete objects go. A copy with
    // no staff or no bar left empties the clipboard.
    void Copy(CPart* pSource, bool bTrimEmptyBars, bool bDropEmptyStaves);
    // The same for one staff of the part (by index); bWhole copies all of
    // its contents, selected or not.
    void CopyStaff(CPart* pSource, bool bTrimEmptyBars, int nStaffIndex, bool bWhole = false);
    // Deletes the clipboard part, score and hidden document.
    void Clear();
    bool IsEmpty() const { return m_pPart == nullptr; }
    // The parts of the score that report a selection (their changed flags
    // are brought up to date on the way).
    static int CountPartsWithSelection(CScore* pScore);

    // Bar paste at the bar index of the target grid; a nonzero replace flag
    // chooses "replace existing bars" without inserting. The options dialog
    // runs first when show options and application option 80 are set; its
    // Cancel ends the paste without change.
    void Paste(CSystemManager* pTarget, int nBarIndex, EditTransaction* pTransaction, int nReplace);
    // Object paste: the clipboard's first chunk lands at the position of
    // the target measure.
    void PasteObjects(CMeasure* pTarget, std::int32_t nPosition, EditTransaction* pTransaction, int nReplace);

    void SetShowOptions(bool bShow) { m_bShowOptions = bShow; }
    bool GetShowOptions() const { return m_bShowOptions; }
    PasteOptions& GetPasteOptions() { return m_options; }
    const PasteOptions& GetPasteOptions() const { return m_options; }

    // The clipboard's contents (null while empty).
    CPart* GetPart() const { return m_pPart; }
    CScore* GetScore() const { return m_pScore; }
    CBrevisto4Doc* GetDocument() const { return m_pDocument; }

private:
    // Writes, reads back, links and renumbers the part's bars; false (with
    // the clipboard emptied) when nothing could be read.
    bool CopyIntoClipboard(CPart* pSource, EnfObjectList& objects, bool bChangedOnly = true);
    void EnsureClipboardScore();
    // The objects' common end of a copy: drop tests, then the renumbering,
    // or Clear when no staff or bar is left.
    void FinishCopy(EnfObjectList& objects);
    void PasteBars(CSystemManager* pTarget, int nBarIndex, EditTransaction* pTransaction);
    void PasteObjectsAt(CMeasure* pTarget, std::int32_t nPosition, EditTransaction* pTransaction);

    // Merges the clipboard's text styles into the target score; answers
    // the target's style count before the merge.
    int MergeTextStyles(CScore* pTarget, EditTransaction* pTransaction);
    // Keeps of the merged styles from the old count on those that pasted
    // objects use, and remaps the part's texts to their new indices.
    void KeepUsedTextStyles(CScore* pTarget, CPart* pTargetPart, EditTransaction* pTransaction, int nOldCount);
    // Merges the clipboard's instrument templates into the target score
    // and fills the voice map; the voice-used marks start cleared.
    void MergeInstrumentTemplates(CScore* pTarget, EditTransaction* pTransaction);
    // Back to the table before the merge plus the merged templates that
    // pasted staves use; staves follow their template's new index.
    void KeepUsedInstrumentTemplates(CScore* pTarget, CPart* pTargetPart, EditTransaction* pTransaction,
                                     const InstrumentTemplateTable& before);

    bool m_bShowOptions = true;
    PasteOptions m_options;
    CBrevisto4Doc* m_pDocument = nullptr;
    CScore* m_pScore = nullptr;
    CPart* m_pPart = nullptr;
    // Filled by a paste: clipboard style -> target style, and the target
    // styles the pasted texts use.
    std::map<std::int32_t, std::int32_t> m_textStyleMap;
    std::map<std::int32_t, std::int32_t> m_usedTextStyles;
};

} // namespace bv
