// Small stand-ins for the score model, used by the tests of the undo engine
// only: a tree of plain CScoreObjects with an id lookup, an int value per
// object and an atom that changes one value.
#pragma once

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/ScoreObject.h"

#include "Document/Document.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace opstandin {

using bv::CScoreObject;
using bv::UINT;

// Objects by kind with their parents; the model answers the path lookups.
class StandInModel : public bv::IScoreOpPathLookup
{
public:
    // Chunk stands for all three chunk levels; a chunk, its child and its grandchild differ only
    // in the parent they were added with.
    enum Kind { Part, System, Staff, Measure, Chunk };

    // Ids are not checked for duplicates. A measure is the kind that needs both parents: its staff
    // as pParent and its system as pSecondParent, because the measure lookup goes by the second
    // one.
    CScoreObject* Add(Kind kind, UINT id, CScoreObject* pParent = nullptr, CScoreObject* pSecondParent = nullptr)
    {
        auto obj = std::make_unique<CScoreObject>(0x74657374u, id);
        CScoreObject* p = obj.get();
        // Moving the unique_ptr leaves the object where it is, so p stays valid for as long as the
        // model lives.
        m_objects.push_back(std::move(obj));
        m_kind[p] = kind;
        m_parent[p] = pParent;
        m_secondParent[p] = pSecondParent;
        return p;
    }
    // Takes the object out of the model (it stays allocated, as a deleted
    // object's address would not be followed).
    void Remove(CScoreObject* p) { m_removed[p] = true; }
    void Restore(CScoreObject* p) { m_removed[p] = false; }

    // The address of an int serves as a unique non-null score. It may be compared but must not be
    // dereferenced, as no CScore lies behind it.
    bv::CScore* Root() { return reinterpret_cast<bv::CScore*>(&m_rootTag); }

    // Only the model's own root gives a result. Parts are searched with a null parent, so a part
    // added under some parent would not be found.
    CScoreObject* FindPart(bv::CScore* pScore, UINT nId) override
    {
        ++m_nLookups;
        return pScore == Root() ? Find(Part, nId, nullptr) : nullptr;
    }
    CScoreObject* FindStaffById(CScoreObject* pPart, UINT nId) override { return Find(Staff, nId, pPart); }
    CScoreObject* FindSystemById(CScoreObject* pPart, UINT nId) override { return Find(System, nId, pPart); }
    // Matches by system and id alone; the staff is not compared.
    CScoreObject* FindMeasureById(CScoreObject* pSystem, UINT nId) override
    {
        // Reading m_removed with [] adds a false entry for an object never removed. That is
        // harmless to the loop, which walks m_kind.
        for (auto& [p, kind] : m_kind)
            if (kind == Measure && !m_removed[p] && p->GetId() == nId && m_secondParent[p] == pSystem)
                return p;
        return nullptr;
    }
    CScoreObject* FindChunkById(CScoreObject* pMeasure, UINT nId) override { return Find(Chunk, nId, pMeasure); }
    CScoreObject* FindChildById(CScoreObject* pChunk, UINT nId) override { return Find(Chunk, nId, pChunk); }
    CScoreObject* GetStaffPart(CScoreObject* pStaff) override { return m_parent[pStaff]; }
    CScoreObject* GetSystemPart(CScoreObject* pSystem) override { return m_parent[pSystem]; }
    CScoreObject* GetMeasureStaff(CScoreObject* pMeasure) override { return m_parent[pMeasure]; }
    CScoreObject* GetMeasureSystem(CScoreObject* pMeasure) override { return m_secondParent[pMeasure]; }

    // Keyed by address and not by id, so an object re-created under an old id starts without a
    // value.
    std::map<CScoreObject*, int> m_values;
    // Atom names in the order of execution, with "miss " in front when the path did not resolve.
    std::vector<std::string> m_log;
    int m_nLookups = 0;

private:
    CScoreObject* Find(Kind kind, UINT nId, CScoreObject* pParent)
    {
        for (auto& [p, k] : m_kind)
            if (k == kind && !m_removed[p] && p->GetId() == nId && m_parent[p] == pParent)
                return p;
        return nullptr;
    }

    int m_rootTag = 0;
    std::vector<std::unique_ptr<CScoreObject>> m_objects;
    std::map<CScoreObject*, Kind> m_kind;
    std::map<CScoreObject*, CScoreObject*> m_parent;
    std::map<CScoreObject*, CScoreObject*> m_secondParent;
    std::map<CScoreObject*, bool> m_removed;
};

// Sets the int value of the deepest object of its path from old to new.
class ValueAtom : public bv::CScoreAtomOperation
{
public:
    ValueAtom(StandInModel* pModel, std::string name, int nOld, int nNew, int nMergeKey = 0)
        : CScoreAtomOperation(nMergeKey), m_pModel(pModel), m_name(std::move(name)), m_nOld(nOld), m_nNew(nNew)
    {
    }

    // Swaps the two values, so 3 to 5 becomes 5 to 3, and copies the path. Nothing is executed
    // here, and the caller owns the new atom.
    bv::COperation* CreateInverse() override
    {
        auto* pInv = new ValueAtom(m_pModel, "inv(" + m_name + ")", m_nNew, m_nOld, m_nMergeKey);
        CopyPathTo(pInv);
        return pInv;
    }

    // The current value is not compared with m_nOld; the new one is simply written.
    bool Execute() override
    {
        if (!EnsureResolved()) {
            m_pModel->m_log.push_back("miss " + m_name);
            return false;
        }
        CScoreObject* pTarget = nullptr;
        // The last level with a nonzero id wins: ids 10, 20, 30, 40, 50, 0, 0 make the first chunk
        // level the target. A path of zeros has no target and fails without a log entry.
        for (int i = 0; i < bv::SCOREPATH_LEVELS; ++i)
            if (m_path.m_ids[i] != 0)
                pTarget = m_path.m_objects[i];
        if (!pTarget)
            return false;
        m_pModel->m_values[pTarget] = m_nNew;
        m_pModel->m_log.push_back(m_name);
        return true;
    }

    // The later atom must start where this one ends: 3 to 5 accepts 5 to 7 but not 4 to 9. Key 0
    // gets no special treatment in this check.
    bool CanMerge(bv::COperation* pLater) override
    {
        auto* pAtom = dynamic_cast<ValueAtom*>(pLater);
        return pAtom && pAtom->GetMergeKey() == m_nMergeKey && SameTarget(pAtom) && pAtom->m_nOld == m_nNew;
    }

    // Call only after CanMerge has agreed, since the cast is unchecked. The old value stays, so 3
    // to 5 and 5 to 7 become 3 to 7; pLater is deleted and must not be used again.
    bool Merge(bv::COperation* pLater) override
    {
        auto* pAtom = static_cast<ValueAtom*>(pLater);
        m_nNew = pAtom->m_nNew;
        delete pAtom;
        return true;
    }

    void ResetResolved() override
    {
        ++m_nResets;
        CScoreAtomOperation::ResetResolved();
    }

    bool IsResolved() const { return m_path.m_bResolved; }

    StandInModel* m_pModel;
    std::string m_name;
    int m_nOld;
    int m_nNew;
    int m_nResets = 0;
};

// A document that counts the modified-flag calls and answers the stand-in
// score.
class StandInDoc : public bv::CDocument
{
public:
    ~StandInDoc() override = default;
    // Clearing the flag reaches the base class too but is not counted.
    void SetModifiedFlag(bv::BOOL bModified) override
    {
        if (bModified)
            ++m_nModifiedCalls;
        bv::CDocument::SetModifiedFlag(bModified);
    }
    int m_nModifiedCalls = 0;
};

// Any document leads to the model's root and a null document to no score, which is how a test
// takes the root away from an atom.
class StandInDocServices : public bv::IOperationDocumentServices
{
public:
    explicit StandInDocServices(StandInModel* pModel) : m_pModel(pModel) {}
    bv::CScore* GetScore(bv::CDocument* pDoc) override { return pDoc ? m_pModel->Root() : nullptr; }
    bv::CMidi* GetMidi(bv::CDocument*) override { return nullptr; }
    void OnEdit(bv::CDocument*) override { ++m_nEdits; }
    StandInModel* m_pModel;
    int m_nEdits = 0;
};

// Registers the stand-ins for one test and restores what was there before.
class ScopedStandIns
{
public:
    // Both setters hand back the previous registration, which is kept for the destructor. Nested
    // instances must therefore end in reverse order.
    ScopedStandIns() : m_services(&m_model)
    {
        m_pOldLookup = bv::SetScoreOpPathLookup(&m_model);
        m_pOldServices = bv::SetOperationDocumentServices(&m_services);
    }
    ~ScopedStandIns()
    {
        bv::SetScoreOpPathLookup(m_pOldLookup);
        bv::SetOperationDocumentServices(m_pOldServices);
    }

    // Declared before m_services, which holds a pointer to it, so it is built first and destroyed
    // last.
    StandInModel m_model;
    StandInDocServices m_services;

private:
    bv::IScoreOpPathLookup* m_pOldLookup = nullptr;
    bv::IOperationDocumentServices* m_pOldServices = nullptr;
};

} // namespace opstandin
