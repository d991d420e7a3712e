#include "OperationStandIns.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using opstandin::ScopedStandIns;
using opstandin::StandInModel;
using opstandin::ValueAtom;

// One part with a system, a staff, a measure in both and a chunk with a
// child and a grandchild.
class OperationPathTest : public ::testing::Test
{
protected:
    // Parents come first because each Add needs the parent's pointer. The ids rise by ten per path
    // level, so a full path reads 10, 20, 30, 40, 50, 60, 70.
    void SetUp() override
    {
        StandInModel& m = Model();
        m_pPart = m.Add(StandInModel::Part, 10);
        m_pSystem = m.Add(StandInModel::System, 20, m_pPart);
        m_pStaff = m.Add(StandInModel::Staff, 30, m_pPart);
        m_pMeasure = m.Add(StandInModel::Measure, 40, m_pStaff, m_pSystem);
        m_pChunk = m.Add(StandInModel::Chunk, 50, m_pMeasure);
        m_pStem = m.Add(StandInModel::Chunk, 60, m_pChunk);
        m_pNote = m.Add(StandInModel::Chunk, 70, m_pStem);
    }

    StandInModel& Model() { return m_standIns.m_model; }

    // An atom on the measure's chunk levels, its path set from live objects.
    ValueAtom* NewChunkAtom(const char* name, int nOld, int nNew, int nKey = 0, int nDepth = 1)
    {
        // The caller owns the result: a test either holds it in a unique_ptr or passes it to a
        // group.
        auto* pAtom = new ValueAtom(&Model(), name, nOld, nNew, nKey);
        // The atom's own arrays are passed in on purpose, as filling these is what marks the path
        // resolved; other arrays leave the flag alone. GetPath is const, hence the casts.
        pAtom->SetPathFromMeasure(m_pMeasure, const_cast<UINT*>(pAtom->GetPath().m_ids),
                                  const_cast<CScoreObject**>(pAtom->GetPath().m_objects));
        // The measure supplies the levels from part to measure only, so the chunk levels are set
        // one by one, and nDepth has to agree with how many are filled.
        pAtom->SetObjectAt(SCOREPATH_CHUNK1, m_pChunk);
        if (nDepth >= 2)
            pAtom->SetObjectAt(SCOREPATH_CHUNK2, m_pStem);
        if (nDepth >= 3)
            pAtom->SetObjectAt(SCOREPATH_CHUNK3, m_pNote);
        pAtom->SetChunkDepth(nDepth);
        pAtom->SetRoot(Model().Root());
        return pAtom;
    }

    ScopedStandIns m_standIns;
    CScoreObject* m_pPart = nullptr;
    CScoreObject* m_pSystem = nullptr;
    CScoreObject* m_pStaff = nullptr;
    CScoreObject* m_pMeasure = nullptr;
    CScoreObject* m_pChunk = nullptr;
    CScoreObject* m_pStem = nullptr;
    CScoreObject* m_pNote = nullptr;
};

TEST_F(OperationPathTest, PathSettersRecordIdsByLevelAndMarkTheOwnPathResolved)
{
    std::unique_ptr<ValueAtom> atom(NewChunkAtom("a", 0, 1, 0, 3));
    const ScoreOpPath& path = atom->GetPath();
    const UINT expected[SCOREPATH_LEVELS] = {10, 20, 30, 40, 50, 60, 70};
    for (int i = 0; i < SCOREPATH_LEVELS; ++i)
        EXPECT_EQ(path.m_ids[i], expected[i]) << "level " << i;
    EXPECT_TRUE(atom->IsResolved());

    // Into a second path: the atom's own flag stays as it is.
    atom->ResetResolved();
    // Separate arrays, cleared beforehand, so that a level the setter leaves out still reads 0.
    UINT ids[SCOREPATH_LEVELS] = {};
    CScoreObject* objects[SCOREPATH_LEVELS] = {};
    atom->SetPathFromStaff(m_pStaff, ids, objects);
    EXPECT_EQ(ids[SCOREPATH_STAFF], 30u);
    EXPECT_EQ(ids[SCOREPATH_PART], 10u);
    EXPECT_EQ(objects[SCOREPATH_PART], m_pPart);
    EXPECT_FALSE(atom->IsResolved());

    // A system path names its part only when asked to.
    UINT sysIds[SCOREPATH_LEVELS] = {};
    CScoreObject* sysObjects[SCOREPATH_LEVELS] = {};
    atom->SetPathFromSystem(m_pSystem, sysIds, sysObjects, false);
    EXPECT_EQ(sysIds[SCOREPATH_SYSTEM], 20u);
    EXPECT_EQ(sysIds[SCOREPATH_PART], 0u);
    atom->SetPathFromSystem(m_pSystem, sysIds, sysObjects, true);
    EXPECT_EQ(sysIds[SCOREPATH_PART], 10u);
}

TEST_F(OperationPathTest, ResolutionFollowsTheLevelsAndFailsOnMissingObjects)
{
    std::unique_ptr<ValueAtom> atom(NewChunkAtom("a", 0, 1, 0, 3));
    CScore* root = Model().Root();
    struct Case
    {
        const char* what;
        UINT ids[SCOREPATH_LEVELS];
        int depth;
        bool resolves;
    };
    // Ids stand in level order: part, system, staff, measure, then three chunk levels. An id of 0
    // names nothing at its level, and depth says how many chunk levels count. A measure is looked
    // up through its system, so {10, 0, 30, 40} fails although the staff exists. In {.., 50, 0,
    // 99} the walk stops at the 0 and the bogus 99 is never reached.
    const Case cases[] = {
        {"empty path", {0, 0, 0, 0, 0, 0, 0}, 0, true},
        {"part only", {10, 0, 0, 0, 0, 0, 0}, 0, true},
        {"unknown part", {11, 0, 0, 0, 0, 0, 0}, 0, false},
        {"staff", {10, 0, 30, 0, 0, 0, 0}, 0, true},
        {"unknown staff", {10, 0, 31, 0, 0, 0, 0}, 0, false},
        {"unknown system", {10, 21, 30, 0, 0, 0, 0}, 0, false},
        {"measure without system", {10, 0, 30, 40, 0, 0, 0}, 0, false},
        {"measure", {10, 20, 30, 40, 0, 0, 0}, 0, true},
        {"unknown measure", {10, 20, 30, 41, 0, 0, 0}, 0, false},
        {"chunk ignored at depth 0", {10, 20, 30, 40, 99, 0, 0}, 0, true},
        {"unknown chunk at depth 1", {10, 20, 30, 40, 99, 0, 0}, 1, false},
        {"chunk", {10, 20, 30, 40, 50, 0, 0}, 1, true},
        {"child beyond depth ignored", {10, 20, 30, 40, 50, 99, 0}, 1, true},
        {"unknown child at depth 2", {10, 20, 30, 40, 50, 99, 0}, 2, false},
        {"note", {10, 20, 30, 40, 50, 60, 70}, 3, true},
        {"child id 0 ends the walk", {10, 20, 30, 40, 50, 0, 99}, 3, true},
        {"unknown note", {10, 20, 30, 40, 50, 60, 99}, 3, false},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy with null object pointers, so nothing found for one case
        // can help the next.
        UINT ids[SCOREPATH_LEVELS];
        std::copy(std::begin(c.ids), std::end(c.ids), ids);
        CScoreObject* objects[SCOREPATH_LEVELS] = {};
        atom->SetChunkDepth(c.depth);
        EXPECT_EQ(atom->ResolvePath(root, ids, objects), c.resolves) << c.what;
        // One full-depth case is enough to show that the found objects are written back, down to
        // the last level.
        if (std::string(c.what) == "note") {
            EXPECT_EQ(objects[SCOREPATH_CHUNK3], m_pNote) << c.what;
        }
    }
    // No root: even the empty path fails.
    UINT ids[SCOREPATH_LEVELS] = {};
    CScoreObject* objects[SCOREPATH_LEVELS] = {};
    EXPECT_FALSE(atom->ResolvePath(nullptr, ids, objects));
}

TEST_F(OperationPathTest, AtomFindsARecreatedObjectByItsIdAfterReset)
{
    std::unique_ptr<ValueAtom> atom(NewChunkAtom("a", 0, 5));
    // NewChunkAtom leaves the path resolved. Without the reset, Execute would go on using the
    // stored pointer to the chunk removed next.
    atom->ResetResolved();
    Model().Remove(m_pChunk);
    EXPECT_FALSE(atom->Execute());
    EXPECT_TRUE(Model().m_values.empty());

    // Re-created under the same id: a new object is found by the path.
    CScoreObject* pAgain = Model().Add(StandInModel::Chunk, 50, m_pMeasure);
    // No reset is needed after the failed run: a failure leaves the path unresolved, so the ids
    // are looked up again.
    EXPECT_TRUE(atom->Execute());
    // The removed chunk has the id 50 as well; looking up the value by address proves that the new
    // object received it.
    EXPECT_EQ(Model().m_values[pAgain], 5);
}

TEST_F(OperationPathTest, InverseGroupRunsTheInversesInReverseOrderUnderTheInvertedName)
{
    CMultiOperation group(44001);
    for (const char* name : {"A", "B", "C"}) {
        ValueAtom* pAtom = NewChunkAtom(name, 0, 1);
        // The atoms are executed before they are added, as a group collects edits that have
        // already been made.
        ASSERT_TRUE(pAtom->Execute());
        group.Add(pAtom);
    }
    // Emptied so that anything CreateInverse might execute would show up in the log.
    Model().m_log.clear();
    std::unique_ptr<COperation> inverse(group.CreateInverse());
    // This group has a name id but no text, so the suffix stands alone, and the inverse carries no
    // id of its own.
    EXPECT_STREQ(inverse->GetNameText(), " - inverted");
    EXPECT_EQ(inverse->GetNameId(), 0);
    EXPECT_EQ(group.GetCount(), 3);
    EXPECT_TRUE(Model().m_log.empty()) << "the inverse is returned unexecuted";
    EXPECT_TRUE(inverse->Execute());
    // Undoing must start with the last edit, since a later atom may build on the result of an
    // earlier one.
    EXPECT_EQ(Model().m_log, (std::vector<std::string>{"inv(C)", "inv(B)", "inv(A)"}));

    CMultiOperation named(CString("Move"));
    std::unique_ptr<COperation> namedInverse(named.CreateInverse());
    EXPECT_STREQ(namedInverse->GetNameText(), "Move - inverted");
}

TEST_F(OperationPathTest, MergeFoldsAChainOfOneValueAndKeepsOthersApart)
{
    CMultiOperation group(44009);
    group.Add(NewChunkAtom("a", 3, 5, OPMERGE_BASE_PITCH));
    group.Add(NewChunkAtom("b", 5, 7, OPMERGE_BASE_PITCH));
    // The second atom was merged into the first and deleted, so from here on only the atom at
    // index 0 may be read.
    ASSERT_EQ(group.GetCount(), 1);
    auto* pFirst = static_cast<ValueAtom*>(group.GetAt(0));
    EXPECT_EQ(pFirst->m_nOld, 3);
    EXPECT_EQ(pFirst->m_nNew, 7);

    group.Add(NewChunkAtom("c", 4, 9, OPMERGE_BASE_PITCH));
    EXPECT_EQ(group.GetCount(), 2) << "old value 4 does not continue 7";

    // Same key and values, another target: never merged.
    ValueAtom* pOther = NewChunkAtom("d", 9, 11, OPMERGE_BASE_PITCH);
    // The atom goes from 9 to 11 and so continues "c", which ended at 9, under the same key. Only
    // the different chunk can keep the two apart.
    pOther->SetObjectAt(SCOREPATH_CHUNK1, Model().Add(StandInModel::Chunk, 51, m_pMeasure));
    group.Add(pOther);
    EXPECT_EQ(group.GetCount(), 3);

    // Key 0 is never merged, even on the same target with chained values.
    group.Add(NewChunkAtom("e", 0, 1));
    // This continues "e" from 1 to 2 on the same chunk, so ValueAtom's own checks would pass; key
    // 0 alone keeps the count growing from 3 to 5.
    group.Add(NewChunkAtom("f", 1, 2));
    EXPECT_EQ(group.GetCount(), 5);
}

TEST_F(OperationPathTest, GroupExecuteResetsEveryAtomAndGoesOnPastMissingTargets)
{
    CMultiOperation group(44001);
    group.Add(NewChunkAtom("A", 0, 1));
    ValueAtom* pB = NewChunkAtom("B", 0, 2);
    CScoreObject* pOtherChunk = Model().Add(StandInModel::Chunk, 52, m_pMeasure);
    // Replaces the chunk set by NewChunkAtom, so that B alone points at the object removed later.
    pB->SetObjectAt(SCOREPATH_CHUNK1, pOtherChunk);
    group.Add(pB);
    group.Add(NewChunkAtom("C", 0, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(static_cast<ValueAtom*>(group.GetAt(i))->IsResolved()) << "Add resets";

    // Removed only after the atoms are in the group, so the loss can be noticed only when the path
    // is resolved during Execute.
    Model().Remove(pOtherChunk);
    Model().m_log.clear();
    // The group reports success although B fails, and C still runs after it.
    EXPECT_TRUE(group.Execute());
    EXPECT_EQ(Model().m_log, (std::vector<std::string>{"A", "miss B", "C"}));
    // The atoms are unresolved again after the run, so a later undo or redo does not rely on
    // pointers from this one.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(static_cast<ValueAtom*>(group.GetAt(i))->IsResolved());
}

TEST_F(OperationPathTest, ContextBindsTheDocumentsScoreAndNoDocumentMeansNoRoot)
{
    std::unique_ptr<ValueAtom> atom(NewChunkAtom("a", 0, 1));
    opstandin::StandInDoc doc;
    atom->SetContext(&doc);
    EXPECT_EQ(atom->GetRoot(), Model().Root());
    atom->SetContext(nullptr);
    EXPECT_EQ(atom->GetRoot(), nullptr);
    // The reset drops the pointers set by NewChunkAtom, so Execute has to start at the root, which
    // is null by now.
    atom->ResetResolved();
    EXPECT_FALSE(atom->Execute());
}

// --- MIDI paths ---------------------------------------------------------

struct MidiStandIn
{
    UINT id;
    MidiStandIn* parent;
    MidiStandIn* system; // measures: their MIDI system
    int kind;            // 0 part, 1 system, 2 track, 3 measure, 4 event
};

class MidiStandInLookup : public IMidiOpPathLookup
{
public:
    // The pointers are only relabelled. A CMidiObject passed to this lookup must have come from
    // Obj, because In reads it as a MidiStandIn.
    static CMidiObject* Obj(MidiStandIn* p) { return reinterpret_cast<CMidiObject*>(p); }
    static MidiStandIn* In(CMidiObject* p) { return reinterpret_cast<MidiStandIn*>(p); }

    UINT GetObjectId(CMidiObject* p) override { return In(p)->id; }
    // The root is ignored here, so rejecting a null one is up to ResolvePath.
    CMidiObject* FindPart(CMidi*, UINT nId) override { return Find(0, nId, nullptr, "part"); }
    CMidiObject* FindSystem(CMidiObject* p, UINT nId) override { return Find(1, nId, In(p), "system"); }
    CMidiObject* FindTrack(CMidiObject* p, UINT nId) override { return Find(2, nId, In(p), "track"); }
    // Matches the system link instead of the parent, which for a measure is its track. Both
    // measure searches log the same word.
    CMidiObject* FindSystemMeasure(CMidiObject* p, UINT nId) override
    {
        m_asked.push_back("measure");
        for (MidiStandIn* o : m_objects)
            if (o->kind == 3 && o->id == nId && o->system == In(p))
                return Obj(o);
        return nullptr;
    }
    CMidiObject* FindTrackMeasure(CMidiObject* p, UINT nId) override { return Find(3, nId, In(p), "measure"); }
    CMidiObject* FindEvent(CMidiObject* p, UINT nId) override { return Find(4, nId, In(p), "event"); }
    CMidiObject* GetTrackPart(CMidiObject* p) override { return Obj(In(p)->parent); }
    CMidiObject* GetSystemPart(CMidiObject* p) override { return Obj(In(p)->parent); }
    CMidiObject* GetMeasureTrack(CMidiObject* p) override { return Obj(In(p)->parent); }
    CMidiObject* GetMeasureSystem(CMidiObject* p) override { return Obj(In(p)->system); }

    // Not owned; the test's local objects must outlive their use here.
    std::vector<MidiStandIn*> m_objects;
    std::vector<std::string> m_asked;

private:
    CMidiObject* Find(int kind, UINT nId, MidiStandIn* pParent, const char* what)
    {
        // Logged before the search, so a level that finds nothing is recorded too.
        m_asked.push_back(what);
        for (MidiStandIn* o : m_objects)
            if (o->kind == kind && o->id == nId && o->parent == pParent)
                return Obj(o);
        return nullptr;
    }
};

class TestMidiAtom : public CMidiAtomOperation
{
public:
    COperation* CreateInverse() override
    {
        auto* p = new TestMidiAtom;
        CopyPathTo(p);
        return p;
    }
    // Resolves on each call without asking whether the path is resolved already, so ids changed
    // between two calls take effect at once.
    bool Execute() override
    {
        return ResolvePath(m_pRoot, m_path.m_ids, m_path.m_objects);
    }
    UINT* Ids() { return m_path.m_ids; }
};

TEST(OperationMidiPathTest, TrackDepthResolvesPartAndTrackOnly)
{
    MidiStandIn part{1, nullptr, nullptr, 0};
    MidiStandIn system{2, &part, nullptr, 1};
    MidiStandIn track{3, &part, nullptr, 2};
    MidiStandIn measure{4, &track, &system, 3};
    MidiStandIn event{5, &measure, nullptr, 4};
    MidiStandInLookup lookup;
    lookup.m_objects = {&part, &system, &track, &measure, &event};
    // The lookup is global and points to a local object, so the old one has to be put back before
    // the test returns.
    IMidiOpPathLookup* pOld = SetMidiOpPathLookup(&lookup);
    int rootTag = 0;
    CMidi* root = reinterpret_cast<CMidi*>(&rootTag);

    TestMidiAtom atom;
    atom.SetRoot(root);
    atom.SetPathFromMeasure(MidiStandInLookup::Obj(&measure), atom.Ids());
    // A measure's path ends at the measure; the event id is added by hand.
    atom.Ids()[MIDIPATH_EVENT] = 5;
    EXPECT_EQ(atom.GetPath().m_ids[MIDIPATH_PART], 1u);
    EXPECT_EQ(atom.GetPath().m_ids[MIDIPATH_SYSTEM], 2u);
    EXPECT_EQ(atom.GetPath().m_ids[MIDIPATH_TRACK], 3u);
    EXPECT_EQ(atom.GetPath().m_ids[MIDIPATH_MEASURE], 4u);
    EXPECT_TRUE(atom.Execute());
    EXPECT_EQ(atom.GetPath().m_objects[MIDIPATH_EVENT], MidiStandInLookup::Obj(&event));

    // Depth 2, bogus measure and event ids: never looked at.
    atom.Ids()[MIDIPATH_MEASURE] = 99;
    atom.Ids()[MIDIPATH_EVENT] = 98;
    atom.SetDepth(MIDIPATH_TRACK);
    lookup.m_asked.clear();
    EXPECT_TRUE(atom.Execute());
    // The system is asked for as well, and after the track, although the depth ends at the track.
    EXPECT_EQ(lookup.m_asked, (std::vector<std::string>{"part", "track", "system"}));

    // Depth 4 with the bogus measure fails; a missing track fails at depth 2.
    atom.SetDepth(MIDIPATH_EVENT);
    EXPECT_FALSE(atom.Execute());
    atom.Ids()[MIDIPATH_TRACK] = 77;
    // Back to the track depth, so that the missing track causes the failure and not the bogus
    // measure id still in the path.
    atom.SetDepth(MIDIPATH_TRACK);
    EXPECT_FALSE(atom.Execute());
    // No MIDI model: nothing resolves.
    atom.SetRoot(nullptr);
    // At depth 0 the bogus ids left in the path are out of play, so the failure comes from the
    // null root.
    atom.SetDepth(0);
    EXPECT_FALSE(atom.Execute());

    // The checks above are all EXPECTs, which do not leave the test, so this line is reached even
    // when one of them fails.
    SetMidiOpPathLookup(pOld);
}

} // namespace
