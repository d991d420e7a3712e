// Times writing a whole score file and reading it back (on the calling
// thread): 4 parts of 500 bars and 8 staves, each measure with a couple of
// dynamic symbols, the staves with clefs, key signatures and name events;
// prints MB/s of both (the read is the best of three). Then reads the file
// of imported music (4 parts of 300 bars of beamed sixteenths, a triplet
// and a tied quarter with a slur) the same way.
#include "../BenchDocument.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/EditTransaction.h"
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

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// Together these make 4 x 500 x 8 = 16000 staff measures and 32000 dynamic symbols. The same
// constants are printed in the report, so changing one keeps the text right but makes the figures
// incomparable with earlier runs.
constexpr int kParts = 4;
constexpr int kBars = 500;
constexpr int kStaves = 8;
constexpr int kSymbolsPerMeasure = 2;

using benchsupport::BenchDocument;

// Builds the score directly through the model, without an importer. Each id comes from
// incrementing the document's own counter first, so no id is handed out twice here and the counter
// is left at the last one used.
void Generate(BenchDocument& doc)
{
    UINT& counter = doc.Counter();
    for (int p = 0; p < kParts; ++p) {
        UINT ids[6];
        for (UINT& nId : ids)
            nId = ++counter;
        CPart* pPart = doc.Score().InsertPartWithIds(p, ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]);
        CSystemManager* pManager = pPart->GetManager();
        // Loops up to a total rather than adding a fixed number, so staves the new part may
        // already have are counted in. The systems below are filled up the same way.
        while (pManager->GetStaffCount() < kStaves)
            pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
        while (pManager->GetSystemCount() < kBars)
            pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
        // The time signature is set once per part, on its first system, while clef and key
        // signature are set on the first measure of each staff.
        AddNewTimeSignature(pManager->GetSystem(0), ++counter)->SetSignature(3, 4, false);
        for (CStaff* pStaff : pManager->GetStaves()) {
            AddNewClef(pStaff->GetMeasure(0), 0, ++counter);
            AddNewKeySignature(pStaff->GetMeasure(0), ++counter)->ApplyKey(2, kKeySharps, false);
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                for (int k = 0; k < kSymbolsPerMeasure; ++k) {
                    // The symbol is not deleted here; SetMeasure ties it to its measure once its
                    // position is stored. The two symbols of a measure differ in both values: 1 at
                    // position 1000 and 2 at position 13000.
                    auto* pSymbol = new CDynaSymbolChunk(++counter, 1 + k);
                    pSymbol->StorePosition(1000 + 12000 * k);
                    pSymbol->SetMeasure(pStaff->GetMeasure(b));
                }
            }
            pStaff->UpdateNameEvent(nullptr);
        }
    }
}

// Reads the clock when called, so it must come straight after the timed work, before any check or
// output.
double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Maps a number to a scale step in octave 4 or 5, repeating after 14. For example 9 gives step 9 %
// 7 = 2, E, and octave 4 + 1 = 5. The number must not be negative, as it indexes the table.
std::string Pitch(int n)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return "<pitch><step>" + std::string(steps[n % 7]) + "</step><octave>" + std::to_string(4 + (n / 7) % 2) +
           "</octave></pitch>";
}

// 4/4 at 12 divisions: eight beamed sixteenths, a bracketed triplet of
// eighths and a quarter tied into the next bar under a slur.
std::string Music(int nParts, int nMeasures)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n";
    for (int p = 1; p <= nParts; ++p)
        text += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
                "</part-name></score-part>\n";
    text += "</part-list>\n";
    for (int p = 1; p <= nParts; ++p) {
        text += "<part id=\"P" + std::to_string(p) + "\">\n";
        for (int m = 1; m <= nMeasures; ++m) {
            text += "<measure number=\"" + std::to_string(m) + "\">";
            // Written in the first measure only; divisions, key, time and clef stay in force for
            // the rest of the part.
            if (m == 1)
                text += "<attributes><divisions>12</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                        "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
            // The bar must add up to 48 divisions: 8 x 3 for the sixteenths, 3 x 4 for the triplet
            // and 12 for the quarter.
            for (int i = 0; i < 8; ++i) {
                // A tie needs equal pitches on both sides, so the first note of a later bar
                // repeats the quarter before it. In part 1, bar 1 ends on Pitch(1 + 8 + 1) and bar
                // 2 starts on Pitch(2 + 7 + 1), both 10, which is F5.
                const bool bTieIn = i == 0 && m > 1;
                text += "<note>" + Pitch(bTieIn ? m + 7 + p : m + i + p) +
                        "<duration>3</duration><voice>1</voice><type>16th</type>";
                if (bTieIn)
                    text += "<tie type=\"stop\"/>";
                // Sixteenths carry two beams, and both run unbroken over all eight notes, so one
                // word serves both levels.
                const char* beam = i == 0 ? "begin" : i == 7 ? "end" : "continue";
                text += std::string("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam + "</beam>";
                if (bTieIn)
                    text += "<notations><tied type=\"stop\"/><slur type=\"stop\"/></notations>";
                text += "</note>";
            }
            // A plain eighth is 6 divisions; three in the time of two makes each 4.
            for (int i = 0; i < 3; ++i) {
                text += "<note>" + Pitch(m * 3 + i) +
                        "<duration>4</duration><voice>1</voice><type>eighth</type><time-modification>"
                        "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
                text += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") +
                        "</beam>";
                if (i == 0)
                    text += "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>";
                if (i == 2)
                    text += "<notations><tuplet type=\"stop\"/></notations>";
                text += "</note>";
            }
            // The last bar has no following note to end on, so it starts neither tie nor slur.
            // This mirrors bTieIn, which is false in the first bar; the two conditions must stay
            // matched.
            const bool bTieOut = m < nMeasures;
            text += "<note>" + Pitch(m + 8 + p) + "<duration>12</duration>" +
                    (bTieOut ? "<tie type=\"start\"/>" : "") + "<voice>1</voice><type>quarter</type><notations>" +
                    (bTieOut ? "<tied type=\"start\"/><slur type=\"start\"/>" : "") + "</notations></note>";
            text += "</measure>\n";
        }
        text += "</part>\n";
    }
    return text + "</score-partwise>\n";
}

// Imports the music into the document; false when that fails.
bool ImportMusic(BenchDocument& doc, const std::string& text)
{
    // The folder is removed when this function returns, so the import has to finish before then.
    QTemporaryDir dir;
    const QString path = dir.filePath("music.xml");
    {
        // The inner block closes the file, which flushes its buffer, before the importer opens it
        // by path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    return importer.Import(transaction, CString(path.toUtf8().constData()));
}

// The best of three reads of the writer's file, each into a fresh
// document; negative when a read fails.
double BestRead(const EnfStreamWriter& writer)
{
    // Larger than any real time, so the first read replaces it. Taking the least of the runs sheds
    // delays from other work on the machine.
    double dRead = 1e9;
    for (int run = 0; run < 3; ++run) {
        // A fresh document and a fresh reader each time, so no run reads into a score already
        // filled or from a position already advanced.
        BenchDocument target;
        auto pReader = EnfStreamReader::FromWriter(writer);
        // The header has to be consumed before ReadEnf can start on the score itself; it is left
        // out of the time.
        pReader->ReadFileHeader();
        const auto readStart = Clock::now();
        const bool bRead = target.Score().ReadEnf(*pReader, nullptr);
        dRead = std::min(dRead, Seconds(readStart));
        // A time cannot be negative, so callers test for a value below zero. The first failure
        // ends the series.
        if (!bRead)
            return -1;
    }
    return dRead;
}

// Writes and reads the generated grid; false when that fails.
bool BenchGrid()
{
    BenchDocument source;
    Generate(source);
    EnfStreamWriter writer;
    const auto writeStart = Clock::now();
    const bool bWritten = source.Score().WriteEnf(writer);
    // Taken before the result is checked, so the figure covers WriteEnf alone. The write is timed
    // once, unlike the read.
    const double dWrite = Seconds(writeStart);
    if (!bWritten) {
        std::fprintf(stderr, "the score could not be written (a record over 65535 bytes?)\n");
        return false;
    }

    const double dRead = BestRead(writer);
    if (dRead < 0) {
        std::fprintf(stderr, "the score could not be read back\n");
        return false;
    }
    // Megabytes here are units of 1024 x 1024 bytes, in both reports.
    const double mb = writer.GetSize() / (1024.0 * 1024.0);
    std::printf("score file: %d parts x %d bars x %d staves, %d symbols per measure\n", kParts, kBars, kStaves,
                kSymbolsPerMeasure);
    std::printf("bytes: %d\nwrite: %.3f s, %.1f MB/s\nread:  %.3f s, %.1f MB/s (goal: at least 50)\n",
                writer.GetSize(), dWrite, mb / dWrite, dRead, mb / dRead);
    // Success means written and read back; the speed goal is only printed and does not affect the
    // result.
    return true;
}

} // namespace

// The exit status is 1 as soon as a step fails and 0 otherwise, whatever the speeds were.
int main(int argc, char** argv)
{
    // "music" reads only the file of imported music (for profiling).
    if (!(argc > 1 && std::string(argv[1]) == "music") && !BenchGrid())
        return 1;

    // With 8 + 3 + 1 = 12 notes to a bar, this makes 4 x 300 x 12 = 14400 notes.
    constexpr int kMusicParts = 4;
    constexpr int kMusicBars = 300;
    BenchDocument music;
    if (!ImportMusic(music, Music(kMusicParts, kMusicBars))) {
        std::fprintf(stderr, "the music could not be imported\n");
        return 1;
    }
    // This write only supplies the bytes for the read test, so it is not timed; nor is the import
    // above.
    EnfStreamWriter musicWriter;
    if (!music.Score().WriteEnf(musicWriter)) {
        std::fprintf(stderr, "the music could not be written\n");
        return 1;
    }
    const double dMusicRead = BestRead(musicWriter);
    if (dMusicRead < 0) {
        std::fprintf(stderr, "the music could not be read back\n");
        return 1;
    }
    const double musicMb = musicWriter.GetSize() / (1024.0 * 1024.0);
    std::printf("music file: %d parts x %d bars of beamed notes, triplets, ties and slurs\nbytes: %d\n"
                "read:  %.3f s, %.1f MB/s (goal: at least 50)\n",
                kMusicParts, kMusicBars, musicWriter.GetSize(), dMusicRead, musicMb / dMusicRead);
    return 0;
}
