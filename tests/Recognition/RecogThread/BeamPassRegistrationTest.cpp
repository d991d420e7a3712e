// The program registers the beam manager behind the symbol driver's beam
// step and the recognizer's beam queries and stem bookkeeping.
#include "Recognition/LocManagers.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "Recognition/SignPasses.h"

#include <gtest/gtest.h>

namespace beampassregistrationtest {

// Checks that one install call fills both hook tables, then exercises the stem removal hook on a
// real recognizer. The hook tables are shared state outside the test, so it saves them, empties
// them, and puts them back at the end.
TEST(BeamPassRegistration, TheSymbolPassesInstallTheBeamManager)
{
    const bv::SignPassHooks savedPasses = bv::GetSignPassHooks();
    const bv::CPageRecognizer::Hooks savedHooks = bv::CPageRecognizer::GetHooks();
    // Emptied first, so a hook found set below can only come from the install call.
    bv::SetSignPassHooks(bv::SignPassHooks());
    bv::CPageRecognizer::SetHooks(bv::CPageRecognizer::Hooks());

    bv::InstallSymbolPasses();
    EXPECT_EQ(bv::GetSignPassHooks().buildBeams, &bv::BuildPageBeams);
    const bv::CPageRecognizer::Hooks hooks = bv::CPageRecognizer::GetHooks();
    EXPECT_NE(hooks.beamBoxHits, nullptr);
    EXPECT_NE(hooks.rectJoinsBeam, nullptr);
    EXPECT_NE(hooks.shiftBeamStems, nullptr);
    EXPECT_NE(hooks.removeBeamStem, nullptr);

    // A stem removed through the recognizer leaves the beams too.
    bv::CPageRecognizer rec;
    bv::CLocStave& stave = rec.GetStave(0);
    // Stems run right to left: index 0 at x 500, 1 at 400, 2 at 300. The stroke from 300 to 504
    // spans them.
    for (int k = 0; k < 3; ++k) {
        bv::CLocStem stem(&rec);
        stem.m_stemRect = bv::CRect(500 - 100 * k, 10, 504 - 100 * k, 60);
        stave.InsertStemAt(k, stem);
    }
    bv::CLocStem& first = stave.GetStem(0);
    bv::BeamLine& stroke = first.EndStroke(0);
    stroke = bv::BeamLine(&rec);
    stroke.valid = 1;
    stroke.start = bv::CPoint(300, 10);
    stroke.end = bv::CPoint(504, 10);
    stroke.thickness = 10;
    rec.SetPage(1000, 600, 300);
    rec.m_pBeams->AddStemBeams(first, stave.Params(), 0, 0);
    ASSERT_EQ(rec.m_pBeams->BeamCount(), 1);
    // Stem 2 joins but stem 1 stays out, leaving a gap in the indices for the removal to close.
    rec.m_pBeams->Beam(0).AddStem(0, 2, 0);
    rec.RemoveStem(0, 1);
    const bv::CLocBeamPage& b = rec.m_pBeams->Beam(0);
    // Removing stem 1 costs the beam no member, but its entry for stem 2 must now say 1.
    ASSERT_EQ(b.m_nStems, 2);
    EXPECT_EQ(b.m_stems[1].stem, 1);

    bv::SetSignPassHooks(savedPasses);
    bv::CPageRecognizer::SetHooks(savedHooks);
}

} // namespace beampassregistrationtest
