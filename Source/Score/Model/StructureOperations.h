// Undoable operations on the score structure: parts, staves, bars, measures
// and the score-wide settings. Each has a constructor from live objects and
// one from recorded values (used by CreateInverse).
#pragma once

#include "AfxString.h"
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <memory>

namespace bv {

// Declares the atoms from which undoable edits of the score's structure are built. An atom starts
// from a live object and the wanted change, Execute applies it, and CreateInverse returns a
// further COperation for the opposite change. Atoms that alter a value keep it both new and old,
// so the inverse is the same kind of atom with the two exchanged. Insertions and deletions form
// pairs that instead share the ids and positions needed to rebuild what was removed. Operations on
// parts, staves, bars and measures can be built from ids or a ScoreOpPath, while the score-wide
// ones hold a CScore pointer.
class CMeasure;
class CPart;
class CStaff;
class CSystem;
class PageFormatList;

// --- measures ------------------------------------------------------------------

class COpMeasureCreate : public CScoreAtomOperation
{
public:
    COpMeasureCreate(CStaff* pStaff, CSystem* pBar, std::uint32_t nMeasureId);
    // The ids run part, bar, staff, whereas the other constructor takes the staff before the bar.
    // All four are plain integers, so exchanged arguments compile without an error.
    COpMeasureCreate(UINT nPartId, UINT nSystemId, UINT nStaffId, std::uint32_t nMeasureId);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Kept as a field because the measure does not exist yet when the atom is built, so no live
    // object can supply its id.
    std::uint32_t m_nMeasureId;
};

class COpMeasureDel : public CScoreAtomOperation
{
public:
    explicit COpMeasureDel(CMeasure* pMeasure);
    // Takes the same ids in the same order as the second constructor of COpMeasureCreate, so
    // either atom can be built from the other's values. The class declares no field of its own for
    // the measure's contents.
    COpMeasureDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId);
    COperation* CreateInverse() override;
    bool Execute() override;
};

class COpMeasureMakeRepeatLast : public CScoreAtomOperation
{
public:
    COpMeasureMakeRepeatLast(CMeasure* pMeasure, bool bFlag);
    // New comes before old here. An atom recorded with new 1 and old 0 is undone by one built with
    // new 0 and old 1.
    COpMeasureMakeRepeatLast(const ScoreOpPath& path, std::uint8_t nNew, std::uint8_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint8_t m_nNew;
    std::uint8_t m_nOld;
};

class COpMeasureParam : public CScoreAtomOperation
{
public:
    // The old value is not an argument, so it has to come from the measure as it stands; build the
    // atom before the value is altered by other means.
    COpMeasureParam(CMeasure* pMeasure, int nKind, std::int32_t nValue);
    COpMeasureParam(const ScoreOpPath& path, int nKind, std::int32_t nNew, std::int32_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Selects which parameter the two values belong to, so the inverse must carry it over
    // unchanged. With kind 2, a change from 5 to 7 is undone by kind 2 from 7 to 5.
    int m_nKind;
    std::int32_t m_nNew;
    std::int32_t m_nOld;
};

class COpMeasureRecogRect : public CScoreAtomOperation
{
public:
    COpMeasureRecogRect(CMeasure* pMeasure, const RecogRect& rect);
    COpMeasureRecogRect(const ScoreOpPath& path, const RecogRect& newRect, const RecogRect& oldRect);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Declared old before new, the reverse of the recorded constructor's arguments. Members are
    // initialised in declaration order, whatever order an initialiser list uses.
    RecogRect m_old;
    RecogRect m_new;
};

// --- parts ---------------------------------------------------------------------

// The ids of a part's one-staff, one-bar skeleton.
struct PartSkeletonIds
{
    // The default 0 is also the index of a first part, so unlike the ids below it cannot signal
    // that something is missing.
    int index = 0;
    std::uint32_t part = 0;
    std::uint32_t staff = 0;
    std::uint32_t bar = 0;
    std::uint32_t measure = 0;
    std::uint32_t beginBarline = 0;
    std::uint32_t endBarline = 0;

    // The part's index in its score and the ids of its first staff, its
    // first bar, that bar's first measure and barlines (0 where missing).
    static PartSkeletonIds Of(const CPart* pPart);
};

class COpPartIns : public CScoreAtomOperation
{
public:
    explicit COpPartIns(const PartSkeletonIds& ids);
    // Records a live part's skeleton; the root is the part's score.
    explicit COpPartIns(const CPart* pPart);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    PartSkeletonIds m_ids;
};

class COpPartDel : public CScoreAtomOperation
{
public:
    explicit COpPartDel(const PartSkeletonIds& ids);
    // Records a live part's skeleton; the root is the part's score.
    explicit COpPartDel(const CPart* pPart);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Finding the part takes only its id; the rest is kept so that the inverse insertion can
    // recreate the staff, bar, measure and barlines under the ids they had, which other recorded
    // operations may name.
    PartSkeletonIds m_ids;
};

class COpPartName : public CScoreAtomOperation
{
public:
    COpPartName(CPart* pPart, const CString& strName);
    COpPartName(const ScoreOpPath& path, const CString& strNew, const CString& strOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CString m_strNew;
    CString m_strOld;
};

class COpPartPageTemplates : public CScoreAtomOperation
{
public:
    // The list arrives as a plain const pointer and ownership does not pass with it, so the atom
    // needs lists of its own for the two members.
    COpPartPageTemplates(CPart* pPart, const PageFormatList* pFormats);
    // Takes ownership of both lists. The caller has to move its pointers in and finds them null
    // afterwards.
    COpPartPageTemplates(const ScoreOpPath& path, std::unique_ptr<PageFormatList> pNew,
                         std::unique_ptr<PageFormatList> pOld);
    // Declared here and defined where PageFormatList is complete. The class is only forward
    // declared above, and a unique_ptr cannot delete an incomplete type, so a destructor generated
    // in this header would not compile for users who lack the full definition.
    ~COpPartPageTemplates() override;
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::unique_ptr<PageFormatList> m_pOld;
    std::unique_ptr<PageFormatList> m_pNew;
};

class COpPartParam : public CScoreAtomOperation
{
public:
    COpPartParam(CPart* pPart, int nKind, int nValue);
    COpPartParam(const ScoreOpPath& path, int nKind, int nNew, int nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    int m_nKind;
    int m_nNew;
    int m_nOld;
};

// --- the score -----------------------------------------------------------------

class COpScoreDefaultTempo : public CScoreAtomOperation
{
public:
    COpScoreDefaultTempo(CScore* pScore, const ScoreTempo& tempo);
    COpScoreDefaultTempo(CScore* pScore, const ScoreTempo& newTempo, const ScoreTempo& oldTempo);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Not owned. The pointer is used directly instead of being looked up by id, so the score must
    // outlive the atom and its inverse.
    CScore* m_pScore;
    ScoreTempo m_new;
    ScoreTempo m_old;
};

class COpScoreParam : public CScoreAtomOperation
{
public:
    COpScoreParam(CScore* pScore, int nKind, int nValue);
    COpScoreParam(CScore* pScore, int nKind, int nNew, int nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CScore* m_pScore;
    int m_nKind;
    int m_nNew;
    int m_nOld;
};

class COpScoreTextStylesChange : public CScoreAtomOperation
{
public:
    // Copies both lists.
    COpScoreTextStylesChange(CScore* pScore, const IScoreTextStyles* pNew);
    // Takes ownership of both lists. Since a unique_ptr cannot be shared, an inverse needs its own
    // copies if this atom is to stay usable.
    COpScoreTextStylesChange(CScore* pScore, std::unique_ptr<IScoreTextStyles> pNew,
                             std::unique_ptr<IScoreTextStyles> pOld);
    ~COpScoreTextStylesChange() override;
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CScore* m_pScore;
    std::unique_ptr<IScoreTextStyles> m_pOld;
    std::unique_ptr<IScoreTextStyles> m_pNew;
};

// The score's title and composer (the subtitle).
class COpScoreTitleComposer : public CScoreAtomOperation
{
public:
    // Reads the old texts from the score.
    COpScoreTitleComposer(CScore* pScore, const CString& strTitle, const CString& strComposer);
    // The texts alternate: new title, old title, new composer, old composer. COpStaffNameAbbr
    // instead takes both new texts before both old ones. All are CString, so a mix-up between the
    // two orders goes unnoticed by the compiler.
    COpScoreTitleComposer(CScore* pScore, const CString& strNewTitle, const CString& strOldTitle,
                          const CString& strNewComposer, const CString& strOldComposer);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CString m_strNewTitle;
    CString m_strOldTitle;
    CString m_strNewComposer;
    CString m_strOldComposer;
    CScore* m_pScore;
};

// The automatic drum track: its style list and its current style, a part
// named by its object id (-1 none).
class COpScoreDrumTrack : public CScoreAtomOperation
{
public:
    // Reads the old definition and style from the score.
    COpScoreDrumTrack(CScore* pScore, const DrumTrackStyleList& newDefinition, CPart* pNewStyle);
    // Each pair is new before old, and the inverse must exchange both pairs together, since a
    // style id belongs with the definition it was recorded with.
    COpScoreDrumTrack(CScore* pScore, const DrumTrackStyleList& newDefinition, const DrumTrackStyleList& oldDefinition,
                      std::int32_t nNewStyleId, std::int32_t nOldStyleId);
    COperation* CreateInverse() override;
    bool Execute() override;

    // The part with the object id; null for -1 or when none has it.
    static CPart* FindStyle(CScore* pScore, std::int32_t nId);
    // The counterpart of FindStyle: turns a part into the id that is recorded. Keeping ids instead
    // of pointers lets the atom survive the part being deleted and created again under the same id
    // between undo and redo.
    static std::int32_t StyleId(const CPart* pPart);

private:
    DrumTrackStyleList m_oldDefinition;
    DrumTrackStyleList m_newDefinition;
    // Signed, unlike the other object ids here, because -1 stands for no style.
    std::int32_t m_nOldStyleId = -1;
    std::int32_t m_nNewStyleId = -1;
    CScore* m_pScore;
};

class COpScoreVoicesChange : public CScoreAtomOperation
{
public:
    // Copies both tables.
    COpScoreVoicesChange(CScore* pScore, const IInstrumentTemplateTable* pNew);
    // Takes ownership of both tables, new before old, although the members are declared old first.
    COpScoreVoicesChange(CScore* pScore, std::unique_ptr<IInstrumentTemplateTable> pNew,
                         std::unique_ptr<IInstrumentTemplateTable> pOld);
    ~COpScoreVoicesChange() override;
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CScore* m_pScore;
    std::unique_ptr<IInstrumentTemplateTable> m_pOld;
    std::unique_ptr<IInstrumentTemplateTable> m_pNew;
};

// --- staves --------------------------------------------------------------------

class COpStaffBracketing : public CScoreAtomOperation
{
public:
    COpStaffBracketing(CStaff* pStaff, std::uint32_t nFlags);
    COpStaffBracketing(const ScoreOpPath& path, std::uint32_t nNew, std::uint32_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nNew;
    std::uint32_t m_nOld;
};

class COpStaffIns : public CScoreAtomOperation
{
public:
    COpStaffIns(CPart* pPart, int nIndex, std::uint32_t nStaffId, int nOssiaKind);
    // The staff id comes before the index here, but after it in the constructor above. Both are
    // integers and convert silently, so check the order when changing a call.
    COpStaffIns(UINT nPartId, std::uint32_t nStaffId, int nIndex, int nOssiaKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nStaffId;
    int m_nIndex;
    int m_nOssiaKind;
};

class COpStaffDel : public CScoreAtomOperation
{
public:
    explicit COpStaffDel(CStaff* pStaff);
    // Has the same argument list as the recorded constructor of COpStaffIns, which lets each serve
    // as the other's inverse.
    COpStaffDel(UINT nPartId, std::uint32_t nStaffId, int nIndex, int nOssiaKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // The index and the ossia kind are recorded for the way back: once the staff is gone, the
    // inverse insertion can no longer ask it for its place or kind.
    int m_nIndex;
    int m_nOssiaKind;
};

class COpStaffDrumSet : public CScoreAtomOperation
{
public:
    COpStaffDrumSet(CStaff* pStaff, const DrumSetTable& sets);
    COpStaffDrumSet(const ScoreOpPath& path, const DrumSetTable& newSets, const DrumSetTable& oldSets);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    DrumSetTable m_new;
    DrumSetTable m_old;
};

class COpStaffNameAbbr : public CScoreAtomOperation
{
public:
    COpStaffNameAbbr(CStaff* pStaff, const CString& strName, const CString& strShortName);
    // Both new texts come first, then both old ones; the inverse passes the old pair in front.
    COpStaffNameAbbr(const ScoreOpPath& path, const CString& strNewName, const CString& strNewShort,
                     const CString& strOldName, const CString& strOldShort);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    CString m_strNewName;
    CString m_strNewShort;
    CString m_strOldName;
    CString m_strOldShort;
};

class COpStaffTemplate : public CScoreAtomOperation
{
public:
    COpStaffTemplate(CStaff* pStaff, int nIndex);
    COpStaffTemplate(const ScoreOpPath& path, int nNew, int nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    int m_nNew;
    int m_nOld;
};

class COpStaffVoiceInstr : public CScoreAtomOperation
{
public:
    COpStaffVoiceInstr(CStaff* pStaff, int nVoice, int nProgram);
    // The program arrives as an int above but is held in eight bits, so it must lie within 0 to
    // 255. Converted without a check, 300 would be kept as 44.
    COpStaffVoiceInstr(const ScoreOpPath& path, int nVoice, std::uint8_t nNew, std::uint8_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Part of the target's address and not of the change, so it stays the same in the inverse
    // while new and old are exchanged.
    int m_nVoice;
    std::uint8_t m_nNew;
    std::uint8_t m_nOld;
};

// --- bars ------------------------------------------------------------------------

// Exchanges the measure of staff A in bar A with the measure of staff B in
// bar B; its own inverse.
class COpSwapMeasures : public CScoreAtomOperation
{
public:
    COpSwapMeasures(CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB, CSystem* pBarB);
    // An inverse can pass the same two paths again, because a second exchange puts both measures
    // back.
    COpSwapMeasures(const ScoreOpPath& pathA, const ScoreOpPath& pathB);
    COperation* CreateInverse() override;
    bool Execute() override;
    // Overridden because this atom has a second target, m_pathB, which the base class does not
    // know of. Whatever has been resolved for either path must be dropped together, or one side
    // could keep pointing at a replaced object.
    void ResetResolved() override;

private:
    ScoreOpPath m_pathB;
};

class COpSystemIns : public CScoreAtomOperation
{
public:
    // One barline id is enough because neighbouring bars share a barline: three bars have four,
    // and a fourth bar brings the total to five. The flag tells on which side of the new bar the
    // added barline stands.
    COpSystemIns(CPart* pPart, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex, bool bNewBarlineFirst);
    COpSystemIns(UINT nPartId, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex, bool bNewBarlineFirst);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nBarId;
    std::uint32_t m_nBarlineId;
    int m_nIndex;
    // Matches the flag of COpSystemDel and passes to the inverse as it is, not negated: a bar
    // inserted with its new barline first must be removed together with its begin barline.
    bool m_bFlag;
};

// The flag set: the bar's begin barline goes with it; clear: its end barline.
class COpSystemDel : public CScoreAtomOperation
{
public:
    COpSystemDel(CSystem* pBar, bool bBeginBarline);
    COpSystemDel(UINT nPartId, std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex, bool bBeginBarline);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    // Names the one barline that is removed with the bar, so that reinsertion can give it the same
    // id; the barline on the other side stays with the neighbouring bar.
    std::uint32_t m_nBarlineId;
    int m_nIndex;
    bool m_bFlag;
};

class COpSystemFavSysParam : public CScoreAtomOperation
{
public:
    COpSystemFavSysParam(CSystem* pBar, int nKind, std::int32_t nValue);
    COpSystemFavSysParam(const ScoreOpPath& path, int nKind, std::int32_t nNew, std::int32_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    int m_nKind;
    std::int32_t m_nNew;
    std::int32_t m_nOld;
};

// Successive resizes can be joined into one undo step. A change from 100 to 120 followed by one
// from 120 to 150 becomes 100 to 150, and undoing it returns to 100. A later change that starts
// from 130 does not fit the first and stays separate. Ask CanMerge before Merge, and do not use or
// delete the later atom after a merge.
class COpSystemResize : public CScoreAtomOperation
{
public:
    COpSystemResize(CSystem* pBar, std::int32_t nWidth);
    COpSystemResize(const ScoreOpPath& path, std::int32_t nNew, std::int32_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;
    // The later resize's old width equals this one's new width.
    bool CanMerge(COperation* pLater) override;
    // Keeps the first old and the last new width; deletes the later atom.
    bool Merge(COperation* pLater) override;

    std::int32_t GetOldWidth() const { return m_nOld; }
    std::int32_t GetNewWidth() const { return m_nNew; }

private:
    std::int32_t m_nOld;
    std::int32_t m_nNew;
};

class COpSystemSetMultiRest : public CScoreAtomOperation
{
public:
    COpSystemSetMultiRest(CSystem* pBar, std::int32_t nCount);
    // Takes the new count before the old one. Going from 1 to 4 is undone by an atom built with
    // new 1 and old 4.
    COpSystemSetMultiRest(const ScoreOpPath& path, std::int32_t nNew, std::int32_t nOld);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::int32_t m_nNew;
    std::int32_t m_nOld;
};

} // namespace bv
