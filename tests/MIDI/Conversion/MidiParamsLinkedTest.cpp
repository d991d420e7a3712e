// Event parameters applied to a note of a score-linked sequence: the MIDI
// change goes in unrecorded and the notation is transcribed again in one
// recorded "Move note pitch/time" step, whose undo restores the notation.
#include "ConversionTestSupport.h"

#include "MIDI/MidiParams.h"

#include <memory>
#include <sstream>
#include <string>

using namespace bv;
using namespace convtest;

namespace {

class MidiParamsLinkedTest : public ConversionTest
{
protected:
    // The vertical events of voice 0 of a bar as "start/length" in ticks of
    // the score, notes marked with their pitch.
    std::string Shape(int nBar)
    {
        std::ostringstream out;
        for (CMeasureChunk* pChunk : Measure(nBar)->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            CDurationChunk* pVoice = pEvent ? pEvent->GetVoiceChunk(0) : nullptr;
            if (!pVoice)
                continue;
            auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
            const bool bNote = pStem && !pStem->GetNotes().empty();
            out << (bNote ? "n" + std::to_string(pStem->GetNotes().front()->GetPitch(true)) : std::string("r")) << "@"
                << pEvent->GetTimeOffset() << "/" << pVoice->GetDuration(true) << " ";
        }
        return out.str();
    }
};

} // namespace

TEST_F(MidiParamsLinkedTest, ADurationChangeIsOneStepWhoseUndoRestoresTheNotation)
{
    Note(0, 0.0, 128, 60);
    CMidi& midi = Attach();
    ASSERT_NE(midi.GetScore(), nullptr);
    const std::vector<CMidiNote*> notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 1u);
    CMidiNote* pNote = notes[0];
    const std::string before = Shape(0);
    const int nDuration = pNote->GetTotalDuration(MIDI_MODE_NOTATED);
    ASSERT_GT(nDuration, 0);

    std::unique_ptr<CMidiParam> pParam(pNote->CreateParam(MIDIPARAM_DURATION));
    auto* pDuration = dynamic_cast<CMidiNumericParam*>(pParam.get());
    ASSERT_NE(pDuration, nullptr);
    pDuration->SetValue(nDuration * 2);
    std::vector<CMidiParam*> params(static_cast<size_t>(pNote->GetParamCount()), nullptr);
    params[MIDIPARAM_DURATION] = pParam.get();

    const int nSteps = m_doc.History().UndoCount();
    EXPECT_TRUE(ApplyMidiEventParams(pNote, params, {}));
    ASSERT_EQ(m_doc.History().UndoCount(), nSteps + 1);
    EXPECT_EQ(m_doc.History().GetGroup(nSteps)->GetNameId(), MIDIUNDO_MOVE_NOTE_PITCH_TIME);
    EXPECT_EQ(T().GetDepth(), 0);
    const std::string after = Shape(0);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("n60@0/"), std::string::npos) << after;

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Shape(0), before);
}
