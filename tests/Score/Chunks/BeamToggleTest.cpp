// The beam toggle of the selected stems: beaming per voice and grace flag,
// unbeaming stems that stand in one beam, single-stem beams going, and undo.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace beamtoggletest {

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// Builds small scores on staff 0, runs the beam toggle or the single-stem cleanup on them, and
// reads the outcome back from the beam that each stem points to. Build turns StemSpec rows into
// stems in the same order, so index i in a later vector means row i. BeamGroups reduces the beam
// pointers to small numbers that can be compared with a literal list. The table test makes a new
// Scene per case because a toggle changes the score. The undo tests wrap only the toggle in Begin
// and End, so one Undo takes back exactly that step.
constexpr int kQuarter = 4;
constexpr int kEighth = 5;

// Rows are filled by position, so the field order is part of the tables below: {4000, kEighth, 1,
// false, true} is a selected eighth in voice 1 at 4000 that is not a grace note. Swapping the two
// bools would still compile and silently change the cases.
struct StemSpec
{
    std::int32_t at;
    int kind;
    int voice;
    bool grace;
    bool selected;
};

class BeamToggleTest : public StemScore
{
public:
    CStaff* Staff() const { return m_pPart->GetManager()->GetStaff(0); }

    std::vector<CStemChunk*> Build(const std::vector<StemSpec>& specs)
    {
        std::vector<CStemChunk*> stems;
        for (const StemSpec& s : specs) {
            CVerticalEventChunk* pEvent = Event(0, 0, s.at);
            // The grace flag belongs to the event, not to the stem, so it is set on the event that
            // the stem is then built on.
            if (s.grace)
                pEvent->SetGraceKind(1);
            CStemChunk* pStem = Stem(pEvent, s.kind, s.voice);
            Note(pStem, Own(4));
            if (s.selected)
                pStem->Select();
            stems.push_back(pStem);
        }
        return stems;
    }

    // Groups of stem indices sharing a beam; -1 entries for unbeamed stems.
    static std::vector<int> BeamGroups(const std::vector<CStemChunk*>& stems)
    {
        // Beams are numbered in the order in which the stems first reach them. Stems with beams A,
        // B, A give 0, 1, 0, and a stem without a beam gives -1 and uses up no number, so A, none,
        // A gives 0, -1, 0.
        std::vector<const CLongChunkData*> beams;
        std::vector<int> groups;
        for (CStemChunk* pStem : stems) {
            const CLongChunkData* pBeam = pStem->GetBeam();
            if (!pBeam) {
                groups.push_back(-1);
                continue;
            }
            auto it = std::find(beams.begin(), beams.end(), pBeam);
            if (it == beams.end()) {
                beams.push_back(pBeam);
                // push_back may move the vector's storage, so the iterator is taken anew before
                // the index is computed from it.
                it = beams.end() - 1;
            }
            groups.push_back(static_cast<int>(it - beams.begin()));
        }
        return groups;
    }
};

// One fresh score per table case.
class Scene : public BeamToggleTest
{
public:
    // Scene objects are created inside a test body, where the framework does not call SetUp and
    // TearDown for them, so constructor and destructor do it.
    Scene() { SetUp(); }
    ~Scene() override { TearDown(); }
    // TestBody is pure virtual in the test base class; without this empty body a Scene could not
    // be created.
    void TestBody() override {}
    using BeamToggleTest::BeamGroups;
    using BeamToggleTest::Build;
    using BeamToggleTest::Staff;
    CPart* Part() const { return m_pPart; }
};

} // namespace

TEST(BeamToggleTableTest, SelectedStemsAreBeamedPerVoiceAndGraceFlag)
{
    struct Case
    {
        const char* name;
        std::vector<StemSpec> stems;
        std::vector<int> groups;
    };
    // Each row ends with the list that BeamGroups must return for its stems. In the grace row the
    // four stems share voice 0, yet the two grace stems form beam 0 and the other two beam 1.
    const Case cases[] = {
        {"four eighths", {{0, kEighth, 0, false, true}, {4000, kEighth, 0, false, true},
                          {8000, kEighth, 0, false, true}, {12000, kEighth, 0, false, true}},
         {0, 0, 0, 0}},
        {"a quarter stays out", {{0, kEighth, 0, false, true}, {4000, kQuarter, 0, false, true},
                                 {8000, kEighth, 0, false, true}},
         {0, -1, 0}},
        {"unselected stem stays out", {{0, kEighth, 0, false, true}, {4000, kEighth, 0, false, false},
                                       {8000, kEighth, 0, false, true}},
         {0, -1, 0}},
        {"voices apart", {{0, kEighth, 0, false, true}, {0, kEighth, 1, false, true},
                          {4000, kEighth, 0, false, true}, {4000, kEighth, 1, false, true}},
         {0, 1, 0, 1}},
        {"grace apart", {{0, kEighth, 0, true, true}, {2000, kEighth, 0, true, true},
                         {4000, kEighth, 0, false, true}, {8000, kEighth, 0, false, true}},
         {0, 0, 1, 1}},
        {"a lone stem gets no beam", {{0, kEighth, 0, false, true}, {4000, kEighth, 1, false, true}},
         {-1, -1}},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::vector<CStemChunk*> stems = scene.Build(c.stems);
        // This goes through the part and without a transaction; the part also clears the
        // selection, which is checked below. The undo tests call the manager instead.
        scene.Part()->ToggleBeamSelection(nullptr);
        EXPECT_EQ(Scene::BeamGroups(stems), c.groups) << c.name;
        for (CStemChunk* pStem : stems)
            EXPECT_FALSE(pStem->IsSelected()) << c.name << ": the part clears the selection";
        for (CLongChunkData* pData : scene.Staff()->GetLongChunks())
            EXPECT_GT(pData->GetMembers().size(), 1u) << c.name << ": no empty or single-stem beam is left";
    }
}

TEST_F(BeamToggleTest, StemsInOneBeamLeaveItAndUndoBringsTheBeamBack)
{
    std::vector<CStemChunk*> stems = Build({{0, kEighth, 0, false, false}, {4000, kEighth, 0, false, false},
                                            {8000, kEighth, 0, false, false}});
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
    ASSERT_NE(pBeam, nullptr);
    for (CStemChunk* pStem : stems)
        pBeam->AddStem(pStem);
    // The id is kept because the toggle removes the beam: from then on pBeam must not be used, and
    // after Undo the beam is looked up by this id.
    const std::uint32_t nId = pBeam->GetId();
    // Two of three selected: they leave, the third is left alone in the beam
    // and leaves it too.
    stems[0]->Select();
    stems[1]->Select();

    T().Begin(0);
    m_pPart->GetManager()->ToggleBeamSelection(&T());
    T().End();
    EXPECT_EQ(BeamGroups(stems), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr) << "the emptied beam goes";

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CBeamChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    // The comparison is ordered, so Undo has to restore the sequence of the stems as well as their
    // membership.
    EXPECT_EQ(pBack->GetMembers(), (std::vector<CChunk*>{stems[0], stems[1], stems[2]}));
    for (CStemChunk* pStem : stems)
        EXPECT_EQ(pStem->GetBeam(), pBack);
}

TEST_F(BeamToggleTest, BeamingSelectedStemsIsUndoneAsOneGroup)
{
    std::vector<CStemChunk*> stems = Build({{0, kEighth, 0, false, true}, {4000, kEighth, 0, false, true},
                                            {8000, kEighth, 0, false, false}});
    // Comparing the count after Undo shows that the new beam itself is gone, not just emptied of
    // its stems.
    const std::size_t nBefore = Staff()->GetLongChunks().size();
    T().Begin(0);
    m_pPart->GetManager()->ToggleBeamSelection(&T());
    T().End();
    EXPECT_EQ(BeamGroups(stems), (std::vector<int>{0, 0, -1}));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(BeamGroups(stems), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore);
}

TEST_F(BeamToggleTest, SingleStemBeamsGoWhetherSelectedOrNot)
{
    std::vector<CStemChunk*> stems = Build({{0, kEighth, 0, false, false}, {4000, kEighth, 0, false, false},
                                            {8000, kEighth, 0, false, false}});
    CBeamChunkData* pPair = CBeamChunkData::Create(nullptr, Staff());
    pPair->AddStem(stems[0]);
    pPair->AddStem(stems[1]);
    CBeamChunkData* pSingle = CBeamChunkData::Create(nullptr, Staff());
    pSingle->AddStem(stems[2]);
    // The call takes no selection, and no stem is selected here. The pair keeps its beam and only
    // the beam with one member is dissolved.
    Staff()->RemoveSingleStemBeams(nullptr);
    EXPECT_EQ(stems[0]->GetBeam(), pPair);
    EXPECT_EQ(stems[1]->GetBeam(), pPair);
    EXPECT_EQ(stems[2]->GetBeam(), nullptr);
}

TEST_F(BeamToggleTest, ALoneStemStaysInABeamThatStillHoldsTheRiseOfSeveral)
{
    std::vector<CStemChunk*> stems = Build({{0, kEighth, 0, false, false}, {4000, kEighth, 0, false, false}});
    // The second stem is longer, so the beam rises from the first to it.
    stems[1]->ApplyHeight(2 * CStemChunk::kDefaultStemLength);
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
    ASSERT_NE(pBeam, nullptr);
    EXPECT_EQ(pBeam->GetEndRise(), 0) << "a new beam";
    pBeam->AddStem(stems[0]);
    pBeam->AddStem(stems[1]);
    pBeam->Layout();
    ASSERT_NE(pBeam->GetEndRise(), 0);

    // The second stem leaves without a new layout: the rise stays.
    pBeam->RemoveMember(stems[1]);
    // Having one member is not enough for the cleanup to act: the end rise must be 0 too. The two
    // calls below differ only in the Layout between them.
    ASSERT_EQ(pBeam->GetMembers().size(), 1u);
    Staff()->RemoveSingleStemBeams(nullptr);
    EXPECT_EQ(stems[0]->GetBeam(), pBeam) << "kept while the rise is set";

    // Laid out over its one stem the rise is 0, and the stem leaves.
    pBeam->Layout();
    ASSERT_EQ(pBeam->GetEndRise(), 0);
    Staff()->RemoveSingleStemBeams(nullptr);
    EXPECT_EQ(stems[0]->GetBeam(), nullptr);
}

} // namespace beamtoggletest
