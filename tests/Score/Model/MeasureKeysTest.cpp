/*
 * Checks how a measure's key signature is set, inherited, undone and handed to another measure,
 * and that a key change made through the MIDI measure arrives in the score measure. The tests
 * compare snapshots taken by KeyOf, which tell a key that starts in a measure from one carried
 * over from an earlier bar even when the values agree. The fixture's tests start from two sharps
 * owned by bar 0 and in force in bars 1 and 2.
 */
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameOperations.h"

#include <gtest/gtest.h>

namespace measurekeys_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// The key of a measure as (count, kind, starts here); (-1, -1, false) without one.
struct Key
{
    int count = -1;
    int kind = -1;
    bool own = false;
    bool operator==(const Key&) const = default;
};

Key KeyOf(CMeasure* pMeasure)
{
    CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
    // A measure that inherits its key answers the earlier bar's chunk here, so StartsIn is what
    // separates (2, sharps, own) in bar 0 from the same key in bar 2.
    return pKey ? Key{pKey->GetCount(), pKey->GetFamily(), pKey->StartsIn(pMeasure)} : Key{};
}

// Defined in Key's own namespace so that argument-dependent lookup finds it and a failed
// comparison prints the triple instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Key& key)
{
    return out << "(" << key.count << ", " << key.kind << (key.own ? ", own)" : ")");
}

// One staff of three bars whose first bar starts with two sharps.
class MeasureKeysTest : public ::testing::Test
{
protected:
    MeasureKeysTest()
    {
        m_pPart = MakePart(m_doc, 1, 3);
        m_pStaff = m_pPart->GetManager()->GetStaff(0);
        M(0)->SetKeySignature(nullptr, 2, kKeySharps, false);
    }

    CMeasure* M(int n) const { return m_pStaff->GetMeasure(n); }

    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
    CStaff* m_pStaff = nullptr;
};

TEST_F(MeasureKeysTest, SettingAKeyInsertsItWhereItMustBeginAndCanKeepTheNextMeasuresKey)
{
    const Key twoSharps{2, kKeySharps, false};
    ASSERT_EQ(KeyOf(M(0)), (Key{2, kKeySharps, true}));
    ASSERT_EQ(KeyOf(M(2)), twoSharps);
    // The values the measure has already change nothing, also when its key
    // signature begins earlier.
    EXPECT_EQ(M(2)->SetKeySignature(nullptr, 2, kKeySharps, true), M(0)->GetKeySignatureChunk());
    EXPECT_EQ(KeyOf(M(2)), twoSharps);

    // Bar 1 owns no key yet, so this has to insert one; bar 2 owns none either and turns from two
    // sharps to three flats.
    M(1)->SetKeySignature(nullptr, 3, kKeyFlats, false);
    EXPECT_EQ(KeyOf(M(0)), (Key{2, kKeySharps, true}));
    EXPECT_EQ(KeyOf(M(1)), (Key{3, kKeyFlats, true}));
    EXPECT_EQ(KeyOf(M(2)), (Key{3, kKeyFlats, false})) << "the next measure follows the change";

    // Keeping the next measure's key gives it a key signature of its own.
    M(1)->SetKeySignature(nullptr, 4, kKeySharps, true);
    EXPECT_EQ(KeyOf(M(1)), (Key{4, kKeySharps, true}));
    EXPECT_EQ(KeyOf(M(2)), (Key{3, kKeyFlats, true}));

}

TEST_F(MeasureKeysTest, SettingAKeyIsUndoneAsAWhole)
{
    EditTransaction& t = m_doc.Transaction();
    t.Begin(0);
    // Passing true makes bar 2 keep its two sharps, which takes a second key signature there; the
    // one Undo below has to remove both.
    M(1)->SetKeySignature(&t, 3, kKeyFlats, true);
    t.End();
    ASSERT_EQ(KeyOf(M(1)), (Key{3, kKeyFlats, true}));
    ASSERT_EQ(KeyOf(M(2)), (Key{2, kKeySharps, true}));
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(KeyOf(M(1)), (Key{2, kKeySharps, false}));
    EXPECT_EQ(KeyOf(M(2)), (Key{2, kKeySharps, false}));
    // Comparing pointers shows that bar 2 shares bar 0's chunk again, not merely one with equal
    // values.
    EXPECT_EQ(M(2)->GetKeySignatureChunk(), M(0)->GetKeySignatureChunk());
    ASSERT_TRUE(m_doc.History().Redo());
    EXPECT_EQ(KeyOf(M(1)), (Key{3, kKeyFlats, true}));
    EXPECT_EQ(KeyOf(M(2)), (Key{2, kKeySharps, true}));
}

TEST_F(MeasureKeysTest, AMeasureHandsItsOwnKeyAndClefToAMeasureWithoutThem)
{
    CSystemManager* pManager = m_pPart->GetManager();
    M(1)->SetKeySignature(nullptr, 3, kKeyFlats, false);
    CClefChunk* pClef = InsertClef(nullptr, M(1), 0, pManager->NewId());
    pClef->ChangeClef(nullptr, kClefBass);
    // Passing true hides the clef, a state that must survive the move along with the bass kind.
    pClef->ChangeVisibility(nullptr, true);
    m_pStaff->UpdateClefs();

    M(1)->CarryKeyAndClefTo(nullptr, M(2));
    // After giving up its three flats bar 1 falls back to the two sharps in force from bar 0.
    EXPECT_EQ(KeyOf(M(1)), (Key{2, kKeySharps, false}));
    EXPECT_EQ(KeyOf(M(2)), (Key{3, kKeyFlats, true}));
    EXPECT_EQ(M(1)->FindLeadingClef(), nullptr);
    CClefChunk* pMoved = M(2)->FindLeadingClef();
    ASSERT_NE(pMoved, nullptr);
    EXPECT_EQ(pMoved->GetKind(), kClefBass);
    EXPECT_TRUE(pMoved->IsHidden());

    // A measure with its own key and clef takes nothing.
    InsertClef(nullptr, M(0), 0, pManager->NewId());
    m_pStaff->UpdateClefs();
    M(0)->CarryKeyAndClefTo(nullptr, M(2));
    EXPECT_EQ(KeyOf(M(0)), (Key{2, kKeySharps, true}));
    EXPECT_NE(M(0)->FindLeadingClef(), nullptr);
    EXPECT_EQ(KeyOf(M(2)), (Key{3, kKeyFlats, true}));
    EXPECT_EQ(M(2)->FindLeadingClef(), pMoved);
}

TEST(MeasureMidiSideTest, TheMidiSideSetsTheScoreMeasuresKey)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 2);
    CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(1);
    CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure();
    ASSERT_NE(pMidiMeasure, nullptr);
    ASSERT_EQ(pMidiMeasure->GetScoreMeasure(), static_cast<IMidiScoreMeasure*>(pMeasure));
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    // The sign chooses the kind: -3 arrives as count 3 with flats.
    pMidiMeasure->ChangeKeySignature(&t, -3, 0);
    t.End();
    EXPECT_EQ(KeyOf(pMeasure), (Key{3, kKeyFlats, true}));
    EXPECT_EQ(pMidiMeasure->GetScoreMeasure()->GetNoteColumns().size(), 0u);
}

} // namespace measurekeys_test
