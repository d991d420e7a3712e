// Small measures from a compact text, for the timing, voice-order and
// bar-spacing tests. A text is a list of tokens separated by blanks:
//
//   [g1|g2] v<slot> : <value> [.]* [r] [^<top>[/<bottom>]] [d] [p<voice>] @<position>
//
// value: b breve, w whole, h half, q quarter, e eighth, s sixteenth;
// dots follow the value; r makes a rest (else a stem); ^ gives the top and
// bottom note positions; d a stem pointing down; p a permanent voice;
// g1/g2 the grace kind of the event. Tokens with the same position (and the
// same grace kind) share one vertical event. "v0:q^40@0 v1:h.@0" is a
// quarter (top 40) in slot 0 and a dotted half in slot 1 at position 0.
#pragma once

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace measuretext {

// A stem whose pitch span, direction, spacing needs and beam a test sets;
// its note heads are plain chunks.
class TestStem : public bv::CStemChunk
{
public:
    TestStem(std::uint32_t id, int nKind, int nDots) : bv::CStemChunk(id, nKind, nDots) {}
    ~TestStem() override
    {
        for (bv::CChunk* pNote : notes)
            delete pNote;
    }

    std::int32_t GetLeftSpace() const override { return leftSpace; }
    std::int32_t GetRightSpace() const override { return rightSpace; }
    std::int32_t GetTopPosition() const override { return top; }
    std::int32_t GetBottomPosition() const override { return bottom; }
    bool IsStemDown() const override { return down; }
    bv::CLongChunkData* GetBeam() const override { return beam; }
    void Relayout() override {}

    std::int32_t top = 0;
    std::int32_t bottom = 0;
    bool down = false;
    std::int32_t leftSpace = 0;
    std::int32_t rightSpace = 0;
    bv::CLongChunkData* beam = nullptr;
    std::vector<bv::CChunk*> notes;
};

// A beam (or tremolo) record that only keeps its members and a voice.
class TestBeam : public bv::CLongChunkData
{
public:
    explicit TestBeam(std::uint32_t id) : bv::CLongChunkData(bv::EnfTag("bea-"), id) {}
    void RebuildPieces() override {}
    void Layout() override {}
    bool IsComplete() const override { return true; }
    void AttachEnd(bv::CLongChunkEnd*) override {}
    bool Delete(bv::EditTransaction*, int) override { return false; }
    void CollectPieces(std::vector<bv::CMeasureChunk*>&) override {}
    int GetVoice() const override { return voice; }

    // Adds the stems as members; they report the beam.
    void Join(std::initializer_list<TestStem*> stems)
    {
        for (TestStem* pStem : stems) {
            InsertMember(pStem);
            pStem->beam = this;
        }
    }

    int voice = -1;
};

// Stem services of the tests: test stems and plain note chunks.
class TestStemServices : public bv::IMeasureStemServices
{
public:
    explicit TestStemServices(bv::UINT& counter) : m_counter(counter) { m_pOld = bv::SetMeasureStemServices(this); }
    ~TestStemServices() override { bv::SetMeasureStemServices(m_pOld); }
    TestStemServices(const TestStemServices&) = delete;
    TestStemServices& operator=(const TestStemServices&) = delete;

    bv::CDurationChunk* EnsureStem(bv::EditTransaction*, bv::CVerticalEventChunk* pEvent, int nVoice, int nKind,
                                   bool) override
    {
        bv::CDurationChunk* pHeld = pEvent->GetVoiceChunk(nVoice);
        if (pHeld && pHeld->GetTag() == bv::EnfTag("stem"))
            return pHeld;
        if (pHeld)
            pHeld->Detach(true);
        auto* pStem = new TestStem(++m_counter, nKind, 0);
        pStem->SetVoice(nVoice);
        if (!pStem->SetVerticalEvent(pEvent)) {
            delete pStem;
            return nullptr;
        }
        return pStem;
    }
    bv::CChunk* InsertNote(bv::EditTransaction*, bv::CDurationChunk* pStem, std::int32_t nPitch, bool) override
    {
        auto* pTest = dynamic_cast<TestStem*>(pStem);
        if (!pTest)
            return nullptr;
        auto* pNote = new bv::CChunk(bv::EnfTag("note"), ++m_counter);
        pTest->notes.push_back(pNote);
        pitches.push_back(nPitch);
        return pNote;
    }
    const bv::CLongChunkData* GetTremolo(const bv::CDurationChunk& stem) const override
    {
        auto it = tremolos.find(&stem);
        return it == tremolos.end() ? nullptr : it->second;
    }
    bool IsFirstInTremolo(const bv::CDurationChunk& stem) const override
    {
        const bv::CLongChunkData* pTremolo = GetTremolo(stem);
        return pTremolo && pTremolo->GetFirstMember() == &stem;
    }
    const bv::CDurationChunk* GetTiedFrom(const bv::CDurationChunk& stem, bool& bTieGoesOn) const override
    {
        auto it = tiedFrom.find(&stem);
        bTieGoesOn = it != tiedFrom.end();
        return bTieGoesOn ? it->second : nullptr;
    }
    void RefreshMidiVelocity(bv::CDurationChunk&) override { ++velocityRefreshes; }

    std::map<const bv::CDurationChunk*, const bv::CLongChunkData*> tremolos;
    std::map<const bv::CDurationChunk*, const bv::CDurationChunk*> tiedFrom;
    std::vector<std::int32_t> pitches;
    int velocityRefreshes = 0;

private:
    bv::UINT& m_counter;
    bv::IMeasureStemServices* m_pOld = nullptr;
};

struct Built
{
    // In order of their first token.
    std::vector<bv::CVerticalEventChunk*> events;
    // Every duration chunk in token order.
    std::vector<bv::CDurationChunk*> chunks;
};

inline int KindOfLetter(char c)
{
    switch (c) {
    case 'b': return 1;
    case 'w': return 2;
    case 'h': return 3;
    case 'q': return 4;
    case 'e': return 5;
    case 's': return 6;
    default: return 0;
    }
}

// Builds the tokens into the measure without undo and lays it out once.
inline Built BuildMeasure(bv::CMeasure* pMeasure, const std::string& text, bv::UINT& counter)
{
    Built built;
    std::map<std::pair<int, int>, bv::CVerticalEventChunk*> byPlace;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        std::size_t i = 0;
        int nGrace = 0;
        if (token[i] == 'g') {
            nGrace = token[i + 1] - '0';
            i += 2;
        }
        EXPECT_EQ(token[i], 'v') << token;
        const int nSlot = token[i + 1] - '0';
        i += 3;
        const int nKind = KindOfLetter(token[i++]);
        EXPECT_NE(nKind, 0) << token;
        int nDots = 0;
        while (token[i] == '.') {
            ++nDots;
            ++i;
        }
        bool bRest = false, bDown = false;
        int nPermanent = -1;
        std::int32_t nTop = 0, nBottom = 0;
        bool bSpan = false;
        while (token[i] != '@') {
            const char c = token[i++];
            if (c == 'r') {
                bRest = true;
            } else if (c == 'd') {
                bDown = true;
            } else if (c == 'p') {
                nPermanent = token[i++] - '0';
            } else if (c == '^') {
                std::size_t n = 0;
                nTop = std::stoi(token.substr(i), &n);
                nBottom = nTop;
                i += n;
                if (token[i] == '/') {
                    nBottom = std::stoi(token.substr(i + 1), &n);
                    i += 1 + n;
                }
                bSpan = true;
            } else {
                ADD_FAILURE() << "bad token " << token;
                return built;
            }
        }
        const int nPosition = std::stoi(token.substr(i + 1));
        bv::CVerticalEventChunk*& pEvent = byPlace[{nPosition, nGrace}];
        if (!pEvent) {
            pEvent = bv::InsertVerticalEvent(nullptr, pMeasure, nPosition);
            pEvent->SetGraceKind(nGrace);
            built.events.push_back(pEvent);
        }
        bv::CDurationChunk* pChunk = nullptr;
        if (bRest) {
            pChunk = bv::InsertRest(nullptr, pEvent, nSlot, nKind);
        } else {
            auto* pStem = new TestStem(++counter, nKind, 0);
            pStem->down = bDown;
            if (bSpan) {
                pStem->top = nTop;
                pStem->bottom = nBottom;
            }
            pStem->SetVoice(nSlot);
            if (!pStem->SetVerticalEvent(pEvent)) {
                delete pStem;
                pStem = nullptr;
            }
            pChunk = pStem;
        }
        EXPECT_NE(pChunk, nullptr) << token;
        if (!pChunk)
            continue;
        if (nDots)
            pChunk->SetDotCount(nDots);
        pChunk->SetPermanentVoice(nPermanent);
        built.chunks.push_back(pChunk);
    }
    pMeasure->UpdateLayout(false);
    return built;
}

inline std::vector<std::int32_t> TimesOf(const std::vector<bv::CVerticalEventChunk*>& events)
{
    std::vector<std::int32_t> times;
    for (const bv::CVerticalEventChunk* pEvent : events)
        times.push_back(pEvent->GetTimeOffset());
    return times;
}

inline std::vector<std::int32_t> PositionsOf(const std::vector<bv::CVerticalEventChunk*>& events)
{
    std::vector<std::int32_t> positions;
    for (const bv::CVerticalEventChunk* pEvent : events)
        positions.push_back(pEvent->GetPosition());
    return positions;
}

// The occupied voice count of each vertical event, in list order.
inline std::vector<int> VoiceCounts(const bv::CMeasure* pMeasure)
{
    std::vector<int> counts;
    for (bv::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == bv::EnfTag("vert"))
            counts.push_back(static_cast<bv::CVerticalEventChunk*>(pChunk)->CountVoices(false));
    }
    return counts;
}

} // namespace measuretext
