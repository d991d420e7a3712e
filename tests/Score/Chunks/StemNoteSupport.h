// Shared pieces of the chord-stem and note-head tests: a score with events,
// stems and notes placed without undo, long-element data that stand in for
// beams and ottavas (they clear the links they made when they go), and real
// ties joined directly.
#pragma once

#include "Score/Chunks/ChunkTestSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/VisitingEventChunk.h"

#include <initializer_list>
#include <vector>

namespace stemtest {

// A position on the own staff, n half-spaces above the bottom line.
constexpr std::uint32_t Own(int n)
{
    return 0x80000u | static_cast<std::uint32_t>(0x8000 + n);
}
constexpr std::uint32_t Below(int n)
{
    return 0x10000u | static_cast<std::uint32_t>(0x8000 + n);
}
constexpr std::uint32_t Above(int n)
{
    return 0x200000u | static_cast<std::uint32_t>(0x8000 + n);
}

// Long-element data with no pieces of their own.
class TestLongData : public bv::CLongChunkData
{
public:
    TestLongData(const char* tag, std::uint32_t id, int nKind = 0) : CLongChunkData(bv::EnfTag(tag), id), m_nKind(nKind)
    {
    }
    void RebuildPieces() override {}
    void Layout() override { ++layouts; }
    bool IsComplete() const override { return true; }
    void AttachEnd(bv::CLongChunkEnd*) override {}
    bool Delete(bv::EditTransaction*, int) override { return false; }
    void CollectPieces(std::vector<bv::CMeasureChunk*>&) override {}
    int GetKind() const override { return m_nKind; }

    int layouts = 0;

private:
    int m_nKind;
};

// A beam: its first member decides the direction the others compare with.
class TestBeam : public TestLongData
{
public:
    explicit TestBeam(std::uint32_t id) : TestLongData("bea-", id) {}
    ~TestBeam() override
    {
        for (bv::CChunk* pMember : std::vector<bv::CChunk*>(GetMembers())) {
            if (auto* pStem = dynamic_cast<bv::CStemChunk*>(pMember))
                pStem->SetBeamLink(nullptr);
        }
    }
    void Add(bv::CStemChunk* pStem)
    {
        InsertMember(pStem);
        pStem->SetBeamLink(this);
    }
};

// An ottava line of a kind (5 sounds an octave higher).
class TestOttava : public TestLongData
{
public:
    TestOttava(std::uint32_t id, int nKind) : TestLongData("al8-", id, nKind) {}
    ~TestOttava() override
    {
        for (bv::CChunk* pMember : std::vector<bv::CChunk*>(GetMembers())) {
            if (auto* pStem = dynamic_cast<bv::CStemChunk*>(pMember))
                pStem->RemoveOttava(this);
        }
    }
};

// A real tie joined directly, without staff or pieces: the first note's
// outgoing and the second note's incoming tie.
inline void Join(bv::CTieChunkData& tie, bv::CNoteChunk* pFirst, bv::CNoteChunk* pSecond)
{
    tie.SetNote(0, pFirst);
    tie.SetNote(1, pSecond);
}

class StemScore : public chunktest::ChunkScore
{
protected:
    // A laid-out beam of the first staff over the stems, in order.
    bv::CBeamChunkData* Beam(std::initializer_list<bv::CStemChunk*> stems)
    {
        bv::CBeamChunkData* pBeam = bv::CBeamChunkData::Create(nullptr, m_pPart->GetManager()->GetStaff(0));
        EXPECT_NE(pBeam, nullptr);
        for (bv::CStemChunk* pStem : stems)
            pBeam->AddStem(pStem);
        pBeam->Layout();
        return pBeam;
    }

    bv::CVerticalEventChunk* Event(int nBar, int nStaff, std::int32_t nPosition)
    {
        return bv::InsertVerticalEvent(nullptr, Measure(nBar, nStaff), nPosition);
    }

    bv::CStemChunk* Stem(bv::CVerticalEventChunk* pEvent, int nKind = 4, int nSlot = -1)
    {
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, bv::EnfTag("stem"), nKind, nId));
        return dynamic_cast<bv::CStemChunk*>(pEvent->FindChildById(nId));
    }

    bv::CNoteChunk* Note(bv::CStemChunk* pStem, std::uint32_t nPosition, int nAccidental = 0)
    {
        bv::CNoteChunk* pNote = pStem->CreateNote(NewId());
        pNote->SetParam(bv::kNoteParamPosition, static_cast<int>(nPosition));
        if (nAccidental)
            pNote->SetParam(bv::kNoteParamAccidental, nAccidental);
        return pNote;
    }

    // A chord of the positions in a new event of the first bar.
    bv::CStemChunk* Chord(std::int32_t nAt, std::initializer_list<std::uint32_t> positions, int nKind = 4)
    {
        bv::CStemChunk* pStem = Stem(Event(0, 0, nAt), nKind);
        for (std::uint32_t p : positions)
            Note(pStem, p);
        return pStem;
    }

    // The chord gives back the rectangles and handles it holds (before the
    // test's pools go).
    static void ReleaseLayout(bv::CStemChunk* pStem)
    {
        for (bv::CNoteChunk* pNote : pStem->GetNotes()) {
            pNote->ReleaseDisplayItems();
            pNote->ReleaseHitRects();
        }
        pStem->ReleaseDisplayItems();
        pStem->ReleaseHitRects();
    }

    // Every bar of the staff starts with a clef of the kind.
    void SetClefKind(int nStaff, int nKind)
    {
        bv::CClefChunk model(0);
        model.ApplyKind(nKind);
        for (int b = 0; b < 3; ++b) {
            bv::CMeasure* pMeasure = Measure(b, nStaff);
            if (bv::CClefChunk* pClef = pMeasure->GetClefChunk())
                pClef->ApplyKind(nKind);
            else
                pMeasure->InsertClef(&model, NewId());
            pMeasure->ApplyClefs();
        }
    }
};

} // namespace stemtest
