#include "OperationStandIns.h"

#include "Controls/ListBox.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <set>

namespace {

using namespace bv;
using opstandin::ScopedStandIns;
using opstandin::StandInDoc;
using opstandin::StandInModel;
using opstandin::ValueAtom;

// Builds the smallest score an atom's path can run through: one part, a system and a staff in it,
// and a measure with ten chunks that belongs to both.
class UndoEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandInModel& m = Model();
        m_pPart = m.Add(StandInModel::Part, 1);
        m_pSystem = m.Add(StandInModel::System, 2, m_pPart);
        m_pStaff = m.Add(StandInModel::Staff, 3, m_pPart);
        m_pMeasure = m.Add(StandInModel::Measure, 4, m_pStaff, m_pSystem);
        for (UINT id = 100; id < 110; ++id)
            m_chunks.push_back(m.Add(StandInModel::Chunk, id, m_pMeasure));
        m_history.SetDocument(&m_doc);
    }

    StandInModel& Model() { return m_standIns.m_model; }
    // A chunk that no atom has set yet reads as 0, which is why the first edits in the tests start
    // from 0.
    int Value(int nChunk) { return Model().m_values[m_chunks[static_cast<size_t>(nChunk)]]; }

    ValueAtom* NewAtom(const char* name, int nChunk, int nOld, int nNew, int nKey = 0)
    {
        auto* pAtom = new ValueAtom(&Model(), name, nOld, nNew, nKey);
        // GetPath gives only const access, so the casts let the call fill the atom's own id and
        // object arrays in place.
        pAtom->SetPathFromMeasure(m_pMeasure, const_cast<UINT*>(pAtom->GetPath().m_ids),
                                  const_cast<CScoreObject**>(pAtom->GetPath().m_objects));
        pAtom->SetObjectAt(SCOREPATH_CHUNK1, m_chunks[static_cast<size_t>(nChunk)]);
        // A depth of 1 means that the target is a chunk directly in the measure, held in the first
        // chunk slot.
        pAtom->SetChunkDepth(1);
        return pAtom;
    }

    // One recorded edit named nNameId setting chunk nChunk to nValue.
    void Edit(EditTransaction& tx, int nNameId, int nChunk, int nValue)
    {
        tx.Begin(nNameId);
        // The old value is read from the model just before the change, so undoing the edit returns
        // to whatever the chunk held. A failed assertion leaves this helper only, not the test
        // that called it.
        ASSERT_TRUE(tx.Perform(NewAtom("set", nChunk, Value(nChunk), nValue)));
        tx.End();
    }

    ScopedStandIns m_standIns;
    StandInDoc m_doc;
    OperationHistory m_history;
    UINT m_counter = 0;
    CScoreObject* m_pPart = nullptr;
    CScoreObject* m_pSystem = nullptr;
    CScoreObject* m_pStaff = nullptr;
    CScoreObject* m_pMeasure = nullptr;
    std::vector<CScoreObject*> m_chunks;
};

TEST_F(UndoEngineTest, NestedLevelsMakeOneGroupNamedByTheOuterLevel)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    tx.Begin(44001);
    tx.Begin(44009);
    EXPECT_TRUE(tx.Perform(NewAtom("a", 0, 0, 1)));
    EXPECT_EQ(Value(0), 1) << "performed at once";
    tx.End();
    // The inner End only lowers the depth; the group stays open, so nothing has reached the
    // history or the document yet.
    EXPECT_EQ(m_doc.m_nModifiedCalls, 0);
    EXPECT_EQ(m_history.Count(), 0);
    tx.End();
    EXPECT_EQ(m_doc.m_nModifiedCalls, 1);
    ASSERT_EQ(m_history.Count(), 1);
    // The name given to the inner Begin, 44009, is dropped.
    EXPECT_EQ(m_history.GetGroup(0)->GetNameId(), 44001);
    EXPECT_EQ(tx.GetDepth(), 0);
    EXPECT_EQ(tx.GetOpenGroup(), nullptr);
}

TEST_F(UndoEngineTest, TransactionWithoutAtomsOrTargetsLeavesNoTrace)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    tx.Begin(44001);
    tx.End();
    // An atom whose target is gone is not recorded.
    tx.Begin(44002);
    ValueAtom* pMissing = NewAtom("gone", 0, 0, 1);
    pMissing->SetObjectAt(SCOREPATH_CHUNK1, nullptr);
    // The path now has no chunk and leads to a measure without a system, so Perform finds no
    // target and returns false. The group stays empty and End discards it.
    pMissing->SetObjectAt(SCOREPATH_MEASURE, Model().Add(StandInModel::Measure, 999, m_pStaff, nullptr));
    pMissing->ResetResolved();
    EXPECT_FALSE(tx.Perform(pMissing));
    tx.End();
    EXPECT_EQ(m_history.Count(), 0);
    EXPECT_EQ(m_doc.m_nModifiedCalls, 0);
    // Performing outside a transaction does nothing.
    EXPECT_FALSE(tx.Perform(NewAtom("late", 0, 0, 5)));
    EXPECT_EQ(Value(0), 0);
    // End at depth 0 keeps the depth at 0.
    tx.End();
    EXPECT_EQ(tx.GetDepth(), 0);
}

TEST_F(UndoEngineTest, PerformMergesInsideTheOpenGroup)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    tx.Begin(44010);
    EXPECT_TRUE(tx.Perform(NewAtom("p", 0, 3, 5, OPMERGE_BASE_PITCH)));
    // This atom starts at 5, where the one before ended, and has the same key and target, so the
    // two become one atom from 3 to 7.
    EXPECT_TRUE(tx.Perform(NewAtom("p", 0, 5, 7, OPMERGE_BASE_PITCH)));
    // This one starts at 4, not at 7, so it cannot continue the merged atom and stays a second
    // entry.
    EXPECT_TRUE(tx.Perform(NewAtom("p", 0, 4, 9, OPMERGE_BASE_PITCH)));
    ASSERT_EQ(tx.GetOpenGroup()->GetCount(), 2);
    auto* pFirst = static_cast<ValueAtom*>(tx.GetOpenGroup()->GetAt(0));
    EXPECT_EQ(pFirst->m_nOld, 3);
    EXPECT_EQ(pFirst->m_nNew, 7);
    tx.End();
}

TEST_F(UndoEngineTest, CancelInANestedLevelRevertsTheWholeGroup)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    tx.Begin(44001);
    ASSERT_TRUE(tx.Perform(NewAtom("a", 0, 0, 1)));
    tx.Begin(44009);
    ASSERT_TRUE(tx.Perform(NewAtom("b", 1, 0, 2)));
    // Clearing the log leaves only the calls made by Cancel in it.
    Model().m_log.clear();
    tx.Cancel();
    // The atoms are reverted from last to first, including the one from the outer level, and the
    // depth drops from 2 straight to 0.
    EXPECT_EQ(Model().m_log, (std::vector<std::string>{"inv(b)", "inv(a)"}));
    EXPECT_EQ(Value(0), 0);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(tx.GetDepth(), 0);
    // The outer level's End finds nothing open.
    tx.End();
    EXPECT_EQ(tx.GetDepth(), 0);
    EXPECT_EQ(m_history.Count(), 0);
    EXPECT_EQ(m_doc.m_nModifiedCalls, 0);
    // Cancel with nothing open changes nothing; the next Begin opens anew.
    tx.Cancel();
    Edit(tx, 44003, 0, 4);
    EXPECT_EQ(m_history.Count(), 1);
}

TEST_F(UndoEngineTest, UndoAndRedoMoveTheCursorAndRerunAtoms)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    Edit(tx, 44001, 0, 1);
    Edit(tx, 44002, 0, 2);
    Edit(tx, 44003, 0, 3);
    EXPECT_EQ(m_standIns.m_services.m_nEdits, 3) << "autosave hook on every push";

    EXPECT_TRUE(m_history.Undo());
    EXPECT_EQ(Value(0), 2);
    EXPECT_TRUE(m_history.Undo());
    EXPECT_TRUE(m_history.Undo());
    EXPECT_EQ(Value(0), 0);
    // With the cursor at the start, Undo returns false and changes nothing.
    EXPECT_FALSE(m_history.Undo());
    EXPECT_FALSE(m_history.CanUndo());
    EXPECT_EQ(m_history.UndoCount(), 0);
    EXPECT_TRUE(m_history.CanRedo());
    EXPECT_EQ(m_history.RedoCount(), 3);
    EXPECT_EQ(m_history.Count(), 3) << "undone groups stay in the list";

    EXPECT_TRUE(m_history.Redo());
    EXPECT_TRUE(m_history.Redo());
    EXPECT_EQ(Value(0), 2);
    EXPECT_EQ(m_history.UndoCount(), 2);
    // Three pushes, three undos and two redos each count as an edit; the Undo that found nothing
    // to do does not.
    EXPECT_EQ(m_standIns.m_services.m_nEdits, 3 + 3 + 2);

    // A target removed since: the step still counts, the atom changes nothing.
    Model().Remove(m_chunks[0]);
    EXPECT_TRUE(m_history.Redo());
    EXPECT_EQ(Value(0), 2);
    EXPECT_FALSE(m_history.Redo());
    EXPECT_EQ(m_history.RedoCount(), 0);
}

TEST_F(UndoEngineTest, PushDropsTheRedoTail)
{
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    Edit(tx, 44001, 0, 1);
    Edit(tx, 44002, 1, 1);
    Edit(tx, 44003, 2, 1);
    m_history.Undo();
    m_history.Undo();
    // Two undone groups lie behind the cursor. The push removes both and adds its own, so 3 - 2 +
    // 1 = 2 groups remain and the new one has index 1.
    Edit(tx, 44004, 3, 1);
    EXPECT_EQ(m_history.Count(), 2);
    EXPECT_FALSE(m_history.CanRedo());
    EXPECT_EQ(m_history.GetGroup(1)->GetNameId(), 44004);
}

TEST_F(UndoEngineTest, TransactionWithoutHistoryKeepsChangesButRecordsNothing)
{
    // Without a history the atoms still run, but there is no way back, and the document is not
    // told of a change.
    EditTransaction tx(&m_doc, nullptr, &m_counter);
    EXPECT_FALSE(tx.IsRecording());
    tx.Begin(44001);
    EXPECT_TRUE(tx.Perform(NewAtom("a", 0, 0, 8)));
    tx.End();
    EXPECT_EQ(Value(0), 8);
    EXPECT_EQ(m_doc.m_nModifiedCalls, 0);
    EXPECT_FALSE(m_history.CanUndo());
}

TEST_F(UndoEngineTest, TransactionScoreOverridesTheDocumentsScore)
{
    // The document has no score; the transaction's own score is addressed.
    EditTransaction tx(nullptr, nullptr, &m_counter);
    tx.SetScore(Model().Root());
    tx.Begin(44001);
    EXPECT_TRUE(tx.Perform(NewAtom("a", 0, 0, 6)));
    tx.End();
    EXPECT_EQ(Value(0), 6);
}

TEST_F(UndoEngineTest, IdCountersCountUpAndAreShared)
{
    // Given no counter, a transaction counts for itself, and its first id is 1.
    EditTransaction own(nullptr, nullptr, nullptr);
    EXPECT_EQ(own.NewObjectId(), 1u);
    EXPECT_EQ(own.NewObjectId(), 2u);
    EXPECT_EQ(own.NewObjectId(), 3u);

    EditTransaction a(&m_doc, &m_history, &m_counter);
    // This transaction has neither document nor history, yet it draws from the same counter, so 50
    // rounds of two ids bring it to 100.
    EditTransaction b(nullptr, nullptr, &m_counter);
    std::set<UINT> seen;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(seen.insert(a.NewObjectId()).second);
        EXPECT_TRUE(seen.insert(b.NewObjectId()).second);
    }
    EXPECT_EQ(m_counter, 100u);
}

// --- lists of the undo and redo buttons ------------------------------------

class UndoListTest : public UndoEngineTest
{
protected:
    void SetUp() override
    {
        UndoEngineTest::SetUp();
        // Group names are string resource ids; this provider turns an id such as 44001 into "name
        // 44001", so the tests need no real resources.
        SetResourceStringProvider([](UINT nID) {
            CString s;
            s.Format("name %u", nID);
            return s;
        });
    }
    // The provider is set outside the fixture, so it is taken away again before other tests run.
    void TearDown() override { SetResourceStringProvider(nullptr); }

    static std::vector<std::string> Entries(const CListBox& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i) {
            CString s;
            list.GetText(i, s);
            out.emplace_back(s.GetString());
        }
        return out;
    }
};

TEST_F(UndoListTest, ListsShowNamesInUndoAndRedoOrder)
{
    // Qt needs its application object before any widget exists, so this comes first and is
    // destroyed last.
    bvtest::ScopedGuiApp app;
    QListWidget widget;
    CListBox list;
    list.Attach(&widget);
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    Edit(tx, 44001, 0, 1);
    Edit(tx, 44002, 0, 2);
    Edit(tx, 44003, 0, 3);
    m_history.Undo();

    // One group is undone, so the undo list runs back from the second group and the redo list runs
    // forward from the third.
    m_history.FillUndoRedoList(&list, BV_ID_EDIT_UNDO);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"name 44002", "name 44001"}));
    m_history.FillUndoRedoList(&list, BV_ID_EDIT_REDO);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"name 44003"}));
    // A command that is neither undo nor redo still empties the list, removing the entry of the
    // previous fill.
    m_history.FillUndoRedoList(&list, 1234);
    EXPECT_EQ(list.GetCount(), 0);

    m_history.Undo();
    m_history.Undo();
    m_history.FillUndoRedoList(&list, BV_ID_EDIT_UNDO);
    EXPECT_EQ(list.GetCount(), 0);
    m_history.FillUndoRedoList(&list, BV_ID_EDIT_REDO);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"name 44001", "name 44002", "name 44003"}));

    // The window layer's view of the same history.
    IOperationHistory* pSide = m_history.GetFrameworkHistory();
    EXPECT_EQ(pSide->GetGroupCount(BV_ID_EDIT_REDO), 3);
    // The redo goes through the same cursor: the first edit runs again and the chunk holds 1.
    pSide->Redo();
    EXPECT_EQ(pSide->GetGroupCount(BV_ID_EDIT_UNDO), 1);
    EXPECT_EQ(Value(0), 1);
    // The widget is a local of the test, so the list lets go of it before both are destroyed.
    list.Detach();
}

TEST_F(UndoListTest, UndoListStopsAtAThousandMostRecentFirst)
{
    bvtest::ScopedGuiApp app;
    QListWidget widget;
    CListBox list;
    list.Attach(&widget);
    EditTransaction tx(&m_doc, &m_history, &m_counter);
    for (int i = 0; i < 1500; ++i)
        Edit(tx, 40000 + i, 0, i + 1);
    m_history.FillUndoRedoList(&list, BV_ID_EDIT_UNDO);
    ASSERT_EQ(list.GetCount(), 1000);
    std::vector<std::string> names = Entries(list);
    // The ids run from 40000 to 41499. The newest comes first, and the thousandth entry is 41499 -
    // 999 = 40500.
    EXPECT_EQ(names.front(), "name 41499");
    EXPECT_EQ(names.back(), "name 40500");
    list.Detach();
}

} // namespace
