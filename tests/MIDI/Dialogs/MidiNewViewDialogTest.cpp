// "MIDI Views" on the real controls: the tracks or parts each kind offers,
// the preselection, the choice OK returns, and how a new view takes the
// chosen part and track.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiNewViewDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

using namespace bv;

namespace miditesteditor {

namespace {

std::vector<std::string> Rows(CDialog& d)
{
    std::vector<std::string> rows;
    auto* pList = FormChild<QListWidget>(d, "listWidget");
    for (int i = 0; i < pList->count(); ++i)
        rows.push_back(pList->item(i)->text().toStdString());
    return rows;
}

QComboBox* Kinds(CDialog& d)
{
    return FormChild<QComboBox>(d, "comboBox");
}

// A view that is both per part and per track.
class TestPartTrackView : public CMidiView, public CMidiPerPartView, public CMidiPerTrackView
{
public:
    CMidi* GetMidi() override { return m_pMidi; }
    void Update(CView*, LPARAM lHint, CObject* pHint) override
    {
        if (lHint == 0 && !pHint)
            ++m_nRebuilds;
    }
    void SetPart(CMidiPart* pPart) override { m_pPart = pPart; }
    void SetTrack(CMidiTrack* pTrack) override { m_pTrack = pTrack; }

    CMidi* m_pMidi = nullptr;
    int m_nRebuilds = 0;
};

class TestPartView : public CMidiView, public CMidiPerPartView
{
public:
    CMidi* GetMidi() override { return m_pMidi; }
    void Update(CView*, LPARAM, CObject*) override {}
    void SetPart(CMidiPart* pPart) override { m_pPart = pPart; }

    CMidi* m_pMidi = nullptr;
};

} // namespace

// Two parts: part 0 with its conductor track and "Melody", part 1 with its
// conductor track and "Bass"; a third part has no track at all.
class MidiNewViewDialogTest : public MidiDialogTest
{
protected:
    void SetUp() override
    {
        MidiDialogTest::SetUp();
        if (!Started())
            return;
        Track()->SetName(CString("Melody"));
        m_pPart1 = Midi()->InsertNewPart(1);
        m_pBass = new CMidiTrack(Midi()->NextObjectId(), m_pPart1, false);
        ASSERT_TRUE(m_pPart1->AppendTrack(m_pBass));
        m_pBass->SetName(CString("Bass"));
        CMidiPart* pEmpty = Midi()->InsertNewPart(2);
        pEmpty->RemoveTrack(pEmpty->GetTrack(0), true);
        ASSERT_EQ(pEmpty->GetTrackCount(), 0);
        Midi()->SetFileFormat(1);
    }

    CMidiTrack* Conductor(int nPart) const { return Midi()->GetPart(nPart)->GetTrack(0); }

    CMidiPart* m_pPart1 = nullptr;
    CMidiTrack* m_pBass = nullptr;
};

TEST_F(MidiNewViewDialogTest, EachKindOffersItsRowsAndPreselectsItsDefault)
{
    struct Case
    {
        int format;
        int kind;
        std::vector<std::string> rows;
        int row;
    };
    const Case cases[] = {
        // The piano roll never offers a conductor track in format 1.
        {1, 0, {"Part  1, Track  1: Melody", "Part  2, Track  1: Bass"}, 0},
        // Format 0 lists part 0's conductor track, yet preselects the first other one.
        {0, 0, {"Part  1, Track  0", "Part  1, Track  1: Melody", "Part  2, Track  1: Bass"}, 1},
        // The event list offers part 0's conductor track and preselects it.
        {1, 1, {"Part  1, Track  0", "Part  1, Track  1: Melody", "Part  2, Track  1: Bass"}, 0},
        // The overview lists the parts with tracks.
        {1, 2, {"Score Part  1", "Score Part  2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", kind " << c.kind);
        Midi()->SetFileFormat(c.format);
        CMidiNewView dialog(m_pDoc.get(), nullptr);
        dialog.m_nKind = c.kind;
        EXPECT_EQ(RunDialog<CMidiNewView>(dialog, [&c](CMidiNewView& d) {
                      EXPECT_EQ(Rows(d), c.rows);
                      EXPECT_EQ(d.m_listTracks.GetCurSel(), c.row);
                      EXPECT_EQ(Kinds(d)->currentIndex(), c.kind);
                      EXPECT_TRUE(FormChild<QListWidget>(d, "listWidget")->isEnabled());
                  }),
                  IDOK);
        EXPECT_EQ(dialog.m_nKind, c.kind);
        CMidiTrack* const expected[] = {Track(), Track(), Conductor(0), Conductor(0)};
        EXPECT_EQ(dialog.m_pTrack, expected[&c - cases]);
    }
}

TEST_F(MidiNewViewDialogTest, OnlyThreeKindsAreOfferedInTheirLanguage)
{
    CMidiNewView dialog(m_pDoc.get(), nullptr);
    RunDialog<CMidiNewView>(dialog, [](CMidiNewView& d) {
        std::vector<std::string> texts;
        for (int i = 0; i < Kinds(d)->count(); ++i)
            texts.push_back(Kinds(d)->itemText(i).toStdString());
        EXPECT_EQ(texts, (std::vector<std::string>{"Piano roll", "Event list", "Over view"}));
        EXPECT_EQ(d.GetDialogWidget()->windowTitle().toStdString(), "MIDI Views");
    }, false);
}

TEST_F(MidiNewViewDialogTest, TheUsersChoiceIsReturnedAndAKindChangeResetsIt)
{
    // The user's row decides the track.
    CMidiNewView chosen(m_pDoc.get(), nullptr);
    chosen.m_nKind = 1;
    EXPECT_EQ(RunDialog<CMidiNewView>(chosen, [](CMidiNewView& d) {
                  FormChild<QListWidget>(d, "listWidget")->setCurrentRow(2);
              }),
              IDOK);
    EXPECT_EQ(chosen.m_nKind, 1);
    EXPECT_EQ(chosen.m_pTrack, m_pBass);

    // Back to the piano roll: the first track that is not a conductor track
    // again, whatever was selected.
    CMidiNewView switched(m_pDoc.get(), nullptr);
    switched.m_nKind = 1;
    RunDialog<CMidiNewView>(switched, [](CMidiNewView& d) {
        FormChild<QListWidget>(d, "listWidget")->setCurrentRow(2);
        Kinds(d)->setCurrentIndex(0);
        EXPECT_EQ(Rows(d).size(), 2u);
        EXPECT_EQ(d.m_listTracks.GetCurSel(), 0);
    });
    EXPECT_EQ(switched.m_nKind, 0);
    EXPECT_EQ(switched.m_pTrack, Track());

    // The overview returns the chosen part's first track.
    CMidiNewView overview(m_pDoc.get(), nullptr);
    RunDialog<CMidiNewView>(overview, [](CMidiNewView& d) {
        Kinds(d)->setCurrentIndex(2);
        FormChild<QListWidget>(d, "listWidget")->setCurrentRow(1);
    });
    EXPECT_EQ(overview.m_nKind, 2);
    EXPECT_EQ(overview.m_pTrack, Conductor(1));

    // Cancel returns nothing through the runner.
    SetDoModalAnswerHook([](CDialog& d) { PressButton(d, QDialogButtonBox::Cancel); });
    int nKind = -7;
    CMidiTrack* pTrack = nullptr;
    EXPECT_FALSE(RunMidiNewViewDialog(m_pDoc.get(), 1, nKind, pTrack));
    EXPECT_EQ(nKind, -7);
    EXPECT_EQ(pTrack, nullptr);
    // The general command's preset is the piano roll.
    SetDoModalAnswerHook([](CDialog& d) { PressButton(d, QDialogButtonBox::Ok); });
    EXPECT_TRUE(RunMidiNewViewDialog(m_pDoc.get(), -1, nKind, pTrack));
    EXPECT_EQ(nKind, 0);
    EXPECT_EQ(pTrack, Track());
    SetDoModalAnswerHook({});
}

TEST_F(MidiNewViewDialogTest, ASequenceWithoutTracksGivesAnEmptyListAndNoTrack)
{
    while (Midi()->GetPartCount() > 0)
        Midi()->RemovePart(Midi()->GetPart(0), true);
    CMidiNewView dialog(m_pDoc.get(), nullptr);
    EXPECT_EQ(RunDialog<CMidiNewView>(dialog, [](CMidiNewView& d) { EXPECT_TRUE(Rows(d).empty()); }), IDOK);
    EXPECT_EQ(dialog.m_nKind, 0);
    EXPECT_EQ(dialog.m_pTrack, nullptr);
}

TEST_F(MidiNewViewDialogTest, ANewViewTakesThePartAndTrack)
{
    struct Case
    {
        CMidiPart* part;
        CMidiTrack* track;
        CMidiPart* expectedPart;
        CMidiTrack* expectedTrack;
    };
    CMidiTrack* pOrphan = new CMidiTrack(Midi()->NextObjectId(), nullptr, false);
    const Case cases[] = {
        {m_pPart1, nullptr, m_pPart1, nullptr},
        {nullptr, m_pBass, m_pPart1, m_pBass},
        {nullptr, nullptr, Midi()->GetPart(0), nullptr},
        // A track without a part falls back to part 0.
        {nullptr, pOrphan, Midi()->GetPart(0), pOrphan},
    };
    for (const Case& c : cases) {
        TestPartTrackView view;
        view.m_pMidi = Midi();
        view.AttachPartAndTrack(c.part, c.track);
        EXPECT_EQ(view.GetPart(), c.expectedPart);
        EXPECT_EQ(view.GetTrack(), c.expectedTrack);
        EXPECT_EQ(view.m_nRebuilds, 1);
    }
    delete pOrphan;
    // A per-part view only; a per-track view keeps its track without one.
    TestPartView partView;
    partView.m_pMidi = Midi();
    partView.AttachPartAndTrack(nullptr, m_pBass);
    EXPECT_EQ(partView.GetPart(), m_pPart1);
    TestTrackView trackView;
    trackView.m_pMidi = Midi();
    trackView.SetTrack(Track());
    trackView.AttachPartAndTrack(m_pPart1, nullptr);
    EXPECT_EQ(trackView.GetTrack(), Track());
    EXPECT_EQ(trackView.m_nUpdates, 1);
}

} // namespace miditesteditor
