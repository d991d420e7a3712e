// Test support for the notation elements: a small score (one part, two
// staves, three bars of known widths), a drawing context that records what
// the elements hand to the drawing primitives, a recorder of the calls into
// the score-to-MIDI conversion, a vertical event with a time offset, and
// record helpers (write one element, read records of a format version).
#pragma once

#include "Score/Model/ScoreTestSupport.h"

#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/ExpressionChunk.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/SymbolOperations.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chunktest {

// Every bar: justified width 9,600, left inset 300, right inset 300, so the
// usable width is 9,000.
constexpr std::int32_t kBarWidth = 9600;
constexpr std::int32_t kInset = 300;
constexpr std::int32_t kUsable = 9000;

// A vertical event with a time offset, as the time interpolation sees it.
class TimedEvent : public bv::CMeasureChunk, public bv::IEventTimeOffset
{
public:
    TimedEvent(std::uint32_t id, std::int32_t nTime) : CMeasureChunk(id, bv::EnfTag("vert")), m_nTime(nTime) {}
    std::int32_t GetTimeOffset() const override { return m_nTime; }

private:
    std::int32_t m_nTime;
};

// The score: one part of two staves and three bars.
class ChunkScore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bv::RegisterScoreModelClasses();
        m_pPart = scoretest::MakePart(m_doc, 2, 3);
        for (int b = 0; b < 3; ++b) {
            bv::CSystem* pBar = m_pPart->GetManager()->GetSystem(b);
            pBar->SetWidth(kBarWidth);
            pBar->SetStartReserve(kInset);
            pBar->SetEndReserve(kBarWidth - kInset - kUsable);
        }
        m_doc.Properties().RegisterInt(bv::kOptionChordDisplayMode, false, 0);
        m_doc.Properties().RegisterBool(bv::kOptionChordLongNames, false, false);
        m_doc.Properties().RegisterInt(bv::kOptionChordFontSize, false, 1000);
        m_doc.Properties().RegisterInt(bv::kOptionChordScale, false, 100);
        m_doc.Properties().RegisterInt(bv::kOptionChordRowColour, false, 0x0000FF);
    }

    bv::CMeasure* Measure(int nBar, int nStaff = 0) const
    {
        return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff);
    }
    bv::EditTransaction& T() { return m_doc.Transaction(); }
    bv::OperationHistory& History() { return m_doc.History(); }

    // Places an element without undo.
    template <class Chunk>
    Chunk* Place(Chunk* pChunk, bv::CMeasure* pMeasure, std::int32_t nPosition)
    {
        pChunk->StorePosition(nPosition);
        pChunk->SetMeasure(pMeasure);
        return pChunk;
    }
    std::uint32_t NewId() { return ++m_doc.Counter(); }

    scoretest::TestScoreDocument m_doc;
    bv::CPart* m_pPart = nullptr;
};

// What the elements hand to the drawing primitives.
class RecordingDrawContext : public bv::ScoreDrawContext
{
public:
    struct Call
    {
        std::string what;
        int x = 0;
        int pitch = 0;
        std::string text;
        int style = 0;
    };

    void DrawBreathMark(int x, int finePosition) override { calls.push_back({"breath", x, finePosition, {}, 0}); }
    void DrawExpression(int x, int finePosition, const bv::CString& text) override
    {
        calls.push_back({"expression", x, finePosition, text.GetString(), 0});
    }
    void DrawTextBlock(int x, int finePosition, const std::vector<std::u32string>& lines, int style) override
    {
        std::string joined;
        for (const auto& line : lines)
            joined += bv::TextData::ToUtf8(line) + "|";
        calls.push_back({"text", x, finePosition, joined, style});
    }
    bv::CSize MeasureTextBlock(const std::vector<std::u32string>& lines, int style, int scale) override
    {
        measuredScale = scale;
        return bv::CSize(blockWidth, blockHeight * static_cast<int>(lines.size()));
    }
    void DrawGuitarChord(int x, int finePosition, const bv::GuitarChordDrawing& chord) override
    {
        calls.push_back({"chord", x, finePosition, chord.name.GetString(), chord.mode});
        lastChord = chord;
    }

    std::vector<Call> calls;
    bv::GuitarChordDrawing lastChord;
    int blockWidth = 0;
    int blockHeight = 0;
    int measuredScale = 0;
};

// Records the calls into the score-to-MIDI conversion while installed.
class RecordingMidiConversion : public bv::IScoreToMidiConversion
{
public:
    RecordingMidiConversion() { m_pPrevious = bv::SetScoreToMidiConversion(this); }
    ~RecordingMidiConversion() override { bv::SetScoreToMidiConversion(m_pPrevious); }
    void CreateMidiPartner(bv::CScoreObject* pElement, bv::CMidiMeasure* pMidiMeasure,
                           bv::CMidiSyncObject*) override
    {
        created.push_back({pElement, pMidiMeasure});
    }
    void DetachControlEvents(bv::CScoreObject* pElement, bool bDestroy) override
    {
        detached.push_back({pElement, bDestroy});
    }

    std::vector<std::pair<bv::CScoreObject*, bv::CMidiMeasure*>> created;
    std::vector<std::pair<bv::CScoreObject*, bool>> detached;

private:
    bv::IScoreToMidiConversion* m_pPrevious = nullptr;
};

using Bytes = std::vector<std::uint8_t>;

// The element's complete record as written.
inline Bytes RecordOf(bv::CChunk& chunk)
{
    bv::EnfStreamWriter writer;
    chunk.WriteChunk(writer, false);
    return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

// The objects read from records of a format version; the caller owns them.
inline std::vector<std::unique_ptr<bv::CScoreObject>> ReadRecords(const Bytes& bytes, int nVersion)
{
    auto reader = bv::EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    bv::EnfObjectList list;
    EXPECT_TRUE(bv::EnfObjectFactory::ReadObjects(list, *reader));
    std::vector<std::unique_ptr<bv::CScoreObject>> objects;
    for (bv::CScoreObject* pObject : list)
        objects.emplace_back(pObject);
    return objects;
}

// One record: the body is written by the callback between the frame.
template <class Body>
Bytes MakeRecord(const char* tag, std::uint32_t nId, Body body)
{
    bv::EnfStreamWriter writer;
    writer.BeginObject(bv::EnfTag(tag), nId);
    body(writer);
    writer.EndObject();
    return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

inline std::u32string U32(const char* utf8)
{
    return bv::TextData::FromUtf8(utf8);
}

} // namespace chunktest
