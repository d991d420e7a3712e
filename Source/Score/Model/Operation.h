// Undoable operations. An atom applies one change and builds its own
// inverse; it addresses its target by an id path that is resolved again in
// the live model before every execution, never by pointers kept across undo
// steps. A CMultiOperation is a named, ordered group of atoms.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

class CDocument;
class CScore;
class CMidi;
class CScoreObject;
class CMidiObject;

// Lookups in the score model by object id, as the path resolution needs them.
// The score model registers the real one; without one nothing is found.
class IScoreOpPathLookup
{
public:
    virtual ~IScoreOpPathLookup() = default;
    virtual CScoreObject* FindPart(CScore* pScore, UINT nId) = 0;
    virtual CScoreObject* FindStaffById(CScoreObject* pPart, UINT nId) = 0;
    virtual CScoreObject* FindSystemById(CScoreObject* pPart, UINT nId) = 0;
    virtual CScoreObject* FindMeasureById(CScoreObject* pSystem, UINT nId) = 0;
    virtual CScoreObject* FindChunkById(CScoreObject* pMeasure, UINT nId) = 0;
    virtual CScoreObject* FindChildById(CScoreObject* pChunk, UINT nId) = 0;
    // Objects above a given one, for the path setters.
    virtual CScoreObject* GetStaffPart(CScoreObject* pStaff) = 0;
    virtual CScoreObject* GetSystemPart(CScoreObject* pSystem) = 0;
    virtual CScoreObject* GetMeasureStaff(CScoreObject* pMeasure) = 0;
    virtual CScoreObject* GetMeasureSystem(CScoreObject* pMeasure) = 0;
};

// Lookups in the MIDI model by object id. The MIDI model registers the real
// one; without one nothing is found and every id reads 0.
class IMidiOpPathLookup
{
public:
    virtual ~IMidiOpPathLookup() = default;
    virtual UINT GetObjectId(CMidiObject* pObject) = 0;
    virtual CMidiObject* FindPart(CMidi* pMidi, UINT nId) = 0;
    virtual CMidiObject* FindSystem(CMidiObject* pPart, UINT nId) = 0;
    virtual CMidiObject* FindTrack(CMidiObject* pPart, UINT nId) = 0;
    virtual CMidiObject* FindSystemMeasure(CMidiObject* pSystem, UINT nId) = 0;
    virtual CMidiObject* FindTrackMeasure(CMidiObject* pTrack, UINT nId) = 0;
    virtual CMidiObject* FindEvent(CMidiObject* pMeasure, UINT nId) = 0;
    virtual CMidiObject* GetTrackPart(CMidiObject* pTrack) = 0;
    virtual CMidiObject* GetSystemPart(CMidiObject* pSystem) = 0;
    virtual CMidiObject* GetMeasureTrack(CMidiObject* pMeasure) = 0;
    virtual CMidiObject* GetMeasureSystem(CMidiObject* pMeasure) = 0;
};

// What operations and the undo history need of the score document: its
// score, its MIDI model and the autosave hook. The document registers the
// real one; without one a document has neither score nor MIDI model.
class IOperationDocumentServices
{
public:
    virtual ~IOperationDocumentServices() = default;
    virtual CScore* GetScore(CDocument* pDoc) = 0;
    virtual CMidi* GetMidi(CDocument* pDoc) = 0;
    // Called before every push, undo and redo of a document with a score.
    virtual void OnEdit(CDocument* pDoc) = 0;
};

// Each setter returns the one it replaces (null to remove).
IScoreOpPathLookup* SetScoreOpPathLookup(IScoreOpPathLookup* pLookup);
IScoreOpPathLookup* GetScoreOpPathLookup();
IMidiOpPathLookup* SetMidiOpPathLookup(IMidiOpPathLookup* pLookup);
IMidiOpPathLookup* GetMidiOpPathLookup();
IOperationDocumentServices* SetOperationDocumentServices(IOperationDocumentServices* pServices);
IOperationDocumentServices* GetOperationDocumentServices();

// Merge keys of the atom classes that fold repeated edits of one value.
enum OperationMergeKey : int {
    OPMERGE_NONE = 0,
    OPMERGE_CHUNK_MOVE = 1,
    OPMERGE_SYSTEM_RESIZE = 2,
    OPMERGE_STEM_HEIGHT = 4,
    OPMERGE_BASE_PITCH = 5,
    OPMERGE_POINT = 6,
    OPMERGE_LONG_PROPERTY = 7,
    OPMERGE_NOTE_PARAM = 8,
};

class COperation
{
public:
    COperation() = default;
    explicit COperation(int nMergeKey) : m_nMergeKey(nMergeKey) {}
    virtual ~COperation() = default;
    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;

    // A new operation reversing this one; the caller owns it.
    virtual COperation* CreateInverse() = 0;
    // False when the target is gone; nothing is changed then.
    virtual bool Execute() = 0;
    virtual bool CanMerge(COperation* pLater);
    // Folds the later atom into this one and deletes it.
    virtual bool Merge(COperation* pLater);
    virtual void ResetResolved() {}

    const CString& GetNameText() const { return m_strName; }
    int GetNameId() const { return m_nNameId; }
    int GetMergeKey() const { return m_nMergeKey; }

protected:
    CString m_strName;
    int m_nNameId = 0;
    int m_nMergeKey = 0;
};

class CAtomOperation : public COperation
{
public:
    using COperation::COperation;
    virtual void SetContext(CDocument* pDoc) = 0;
    virtual bool SameTarget(CAtomOperation* pOther);
};

// Levels of a score path.
enum ScoreOpPathLevel : int {
    SCOREPATH_PART = 0,
    SCOREPATH_SYSTEM = 1,
    SCOREPATH_STAFF = 2,
    SCOREPATH_MEASURE = 3,
    SCOREPATH_CHUNK1 = 4,
    SCOREPATH_CHUNK2 = 5,
    SCOREPATH_CHUNK3 = 6,
    SCOREPATH_LEVELS = 7,
};

struct ScoreOpPath
{
    UINT m_ids[SCOREPATH_LEVELS] = {};
    CScoreObject* m_objects[SCOREPATH_LEVELS] = {};
    bool m_bResolved = false;

    // Ids from the part down; 0 leaves a level unset.
    void SetIds(UINT nPart, UINT nSystem = 0, UINT nStaff = 0, UINT nMeasure = 0, UINT nChunk1 = 0)
    {
        m_ids[SCOREPATH_PART] = nPart;
        m_ids[SCOREPATH_SYSTEM] = nSystem;
        m_ids[SCOREPATH_STAFF] = nStaff;
        m_ids[SCOREPATH_MEASURE] = nMeasure;
        m_ids[SCOREPATH_CHUNK1] = nChunk1;
    }
};

class CScoreAtomOperation : public CAtomOperation
{
public:
    using CAtomOperation::CAtomOperation;

    void ResetResolved() override { m_path.m_bResolved = false; }
    void SetContext(CDocument* pDoc) override;
    bool SameTarget(CAtomOperation* pOther) override;

    // Path setters: each writes into the given arrays; the first three set
    // the resolved flag when they fill the atom's own path.
    void SetPathFromMeasure(CScoreObject* pMeasure, UINT* pIds, CScoreObject** ppObjects);
    void SetPathFromStaff(CScoreObject* pStaff, UINT* pIds, CScoreObject** ppObjects);
    void SetPathFromPart(CScoreObject* pPart, UINT* pIds, CScoreObject** ppObjects);
    void SetPathFromSystem(CScoreObject* pSystem, UINT* pIds, CScoreObject** ppObjects, bool bWithPart);
    void SetObjectAt(int nLevel, CScoreObject* pObject);
    // Finds the objects of a path in the model under pRoot.
    bool ResolvePath(CScore* pRoot, UINT* pIds, CScoreObject** ppObjects) const;

    const ScoreOpPath& GetPath() const { return m_path; }
    CScore* GetRoot() const { return m_pRoot; }
    void SetRoot(CScore* pRoot) { m_pRoot = pRoot; }
    int GetChunkDepth() const { return m_nChunkDepth; }
    void SetChunkDepth(int nDepth) { m_nChunkDepth = nDepth; }

protected:
    // Resolves the own path when it is not resolved; false when it fails.
    bool EnsureResolved();
    // Copies path ids, chunk depth and root into an inverse (not resolved).
    void CopyPathTo(CScoreAtomOperation* pOther) const;
    bool IsOwnPath(const UINT* pIds) const { return pIds == m_path.m_ids; }

    ScoreOpPath m_path;
    CScore* m_pRoot = nullptr;
    int m_nChunkDepth = 0;
};

enum MidiOpPathLevel : int {
    MIDIPATH_PART = 0,
    MIDIPATH_SYSTEM = 1,
    MIDIPATH_TRACK = 2,
    MIDIPATH_MEASURE = 3,
    MIDIPATH_EVENT = 4,
    MIDIPATH_LEVELS = 5,
};

struct MidiOpPath
{
    UINT m_ids[MIDIPATH_LEVELS] = {};
    CMidiObject* m_objects[MIDIPATH_LEVELS] = {};
};

class CMidiAtomOperation : public CAtomOperation
{
public:
    using CAtomOperation::CAtomOperation;

    void SetContext(CDocument* pDoc) override;
    bool SameTarget(CAtomOperation* pOther) override;

    void SetPathFromMeasure(CMidiObject* pMeasure, UINT* pIds);
    void SetPathFromTrack(CMidiObject* pTrack, UINT* pIds);
    void SetPathFromSystem(CMidiObject* pSystem, UINT* pIds, bool bWithPart);
    void SetPathFromPart(CMidiObject* pPart, UINT* pIds);
    // Bounded by the atom's depth.
    bool ResolvePath(CMidi* pRoot, UINT* pIds, CMidiObject** ppObjects) const;

    const MidiOpPath& GetPath() const { return m_path; }
    CMidi* GetRoot() const { return m_pRoot; }
    void SetRoot(CMidi* pRoot) { m_pRoot = pRoot; }
    int GetDepth() const { return m_nDepth; }
    void SetDepth(int nDepth) { m_nDepth = nDepth; }

protected:
    void CopyPathTo(CMidiAtomOperation* pOther) const;

    MidiOpPath m_path;
    CMidi* m_pRoot = nullptr;
    int m_nDepth = MIDIPATH_EVENT;
};

class CMultiOperation : public COperation
{
public:
    // A group named by a resource string id (empty name text).
    explicit CMultiOperation(int nNameId);
    // A group with a name text and no name id (inverse groups).
    explicit CMultiOperation(const CString& strName);
    ~CMultiOperation() override;

    // Takes an atom that has just been executed; merges it into an earlier
    // atom when one accepts it.
    void Add(CAtomOperation* pAtom);
    COperation* CreateInverse() override;
    bool Execute() override;

    int GetCount() const { return static_cast<int>(m_atoms.size()); }
    CAtomOperation* GetAt(int nIndex) const { return m_atoms[static_cast<size_t>(nIndex)]; }

private:
    std::vector<CAtomOperation*> m_atoms;
};

} // namespace bv
