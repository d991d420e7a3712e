// Times writing a whole score file and reading it back (on the calling
// thread): 4 parts of 500 bars and 8 staves, each measure with a couple of
// dynamic symbols, the staves with clefs, key signatures and name events;
// prints MB/s of both (the read is the best of three).
#include "../BenchDocument.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include "Document/Document.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kParts = 4;
constexpr int kBars = 500;
constexpr int kStaves = 8;
constexpr int kSymbolsPerMeasure = 2;

using benchsupport::BenchDocument;

void Generate(BenchDocument& doc)
{
    UINT& counter = doc.Counter();
    for (int p = 0; p < kParts; ++p) {
        UINT ids[6];
        for (UINT& nId : ids)
            nId = ++counter;
        CPart* pPart = doc.Score().InsertPartWithIds(p, ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]);
        CSystemManager* pManager = pPart->GetManager();
        while (pManager->GetStaffCount() < kStaves)
            pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
        while (pManager->GetSystemCount() < kBars)
            pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
        AddNewTimeSignature(pManager->GetSystem(0), ++counter)->SetSignature(3, 4, false);
        for (CStaff* pStaff : pManager->GetStaves()) {
            AddNewClef(pStaff->GetMeasure(0), 0, ++counter);
            AddNewKeySignature(pStaff->GetMeasure(0), ++counter)->ApplyKey(2, kKeySharps, false);
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                for (int k = 0; k < kSymbolsPerMeasure; ++k) {
                    auto* pSymbol = new CDynaSymbolChunk(++counter, 1 + k);
                    pSymbol->StorePosition(1000 + 12000 * k);
                    pSymbol->SetMeasure(pStaff->GetMeasure(b));
                }
            }
            pStaff->UpdateNameEvent(nullptr);
        }
    }
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    BenchDocument source;
    Generate(source);
    EnfStreamWriter writer;
    const auto writeStart = Clock::now();
    const bool bWritten = source.Score().WriteEnf(writer);
    const double dWrite = Seconds(writeStart);
    if (!bWritten) {
        std::fprintf(stderr, "the score could not be written (a record over 65535 bytes?)\n");
        return 1;
    }

    // Best of three reads, each into a fresh document.
    double dRead = 1e9;
    for (int run = 0; run < 3; ++run) {
        BenchDocument target;
        auto pReader = EnfStreamReader::FromWriter(writer);
        pReader->ReadFileHeader();
        const auto readStart = Clock::now();
        const bool bRead = target.Score().ReadEnf(*pReader, nullptr);
        dRead = std::min(dRead, Seconds(readStart));
        if (!bRead) {
            std::fprintf(stderr, "the score could not be read back\n");
            return 1;
        }
    }
    const double mb = writer.GetSize() / (1024.0 * 1024.0);
    std::printf("score file: %d parts x %d bars x %d staves, %d symbols per measure\n", kParts, kBars, kStaves,
                kSymbolsPerMeasure);
    std::printf("bytes: %d\nwrite: %.3f s, %.1f MB/s\nread:  %.3f s, %.1f MB/s (goal: at least 50)\n",
                writer.GetSize(), dWrite, mb / dWrite, dRead, mb / dRead);
    return 0;
}
