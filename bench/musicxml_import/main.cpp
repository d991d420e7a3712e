// MusicXML import speed as the file grows: the same generated quartet music
// (four parts, long beamed sixteenth runs, triplets, ties over barlines) at
// 1x, 2x and 4x its length; prints MB/s of each and the time per MB against
// the 1x file. "--base N" sets the measures of the 1x file (default 120).
// Not a test.
#include "../BenchDocument.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kParts = 4;

std::string Pitch(int n)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return "<pitch><step>" + std::string(steps[n % 7]) + "</step><octave>" + std::to_string(4 + (n / 7) % 2) +
           "</octave></pitch>";
}

// One 4/4 measure at 12 divisions: sixteen beamed sixteenths over two
// beats, a triplet of eighths, and a quarter tied into the next measure.
std::string Measure(int nMeasure, bool bTieIn)
{
    std::string text = "<measure number=\"" + std::to_string(nMeasure) + "\">";
    if (nMeasure == 1)
        text += "<attributes><divisions>12</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
    for (int i = 0; i < 8; ++i) {
        text += "<note>" + Pitch(nMeasure + i) + "<duration>3</duration><voice>1</voice><type>16th</type>";
        if (i == 0 && bTieIn)
            text += "<tie type=\"stop\"/>";
        const int nInGroup = i % 8;
        const char* beam = nInGroup == 0 ? "begin" : nInGroup == 7 ? "end" : "continue";
        text += std::string("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam + "</beam>";
        if (i == 0 && bTieIn)
            text += "<notations><tied type=\"stop\"/></notations>";
        text += "</note>";
    }
    for (int i = 0; i < 3; ++i) {
        text += "<note>" + Pitch(nMeasure * 3 + i) +
                "<duration>4</duration><voice>1</voice><type>eighth</type><time-modification>"
                "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
        text += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") + "</beam>";
        if (i == 0)
            text += "<notations><tuplet type=\"start\"/></notations>";
        if (i == 2)
            text += "<notations><tuplet type=\"stop\"/></notations>";
        text += "</note>";
    }
    text += "<note>" + Pitch(nMeasure + 8) +
            "<duration>12</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
            "<notations><tied type=\"start\"/></notations></note>";
    return text + "</measure>\n";
}

std::string GenerateScore(int nMeasures)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n";
    for (int p = 1; p <= kParts; ++p)
        text += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
                "</part-name></score-part>\n";
    text += "</part-list>\n";
    for (int p = 1; p <= kParts; ++p) {
        text += "<part id=\"P" + std::to_string(p) + "\">\n";
        for (int m = 1; m <= nMeasures; ++m)
            text += Measure(m, m > 1);
        text += "</part>\n";
    }
    return text + "</score-partwise>\n";
}

// Seconds of one import of the text, or a negative value when it failed.
double ImportSeconds(const std::string& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xml");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    benchsupport::BenchDocument doc;
    MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    const Clock::time_point start = Clock::now();
    const bool bImported = importer.Import(transaction, CString(path.toUtf8().constData()));
    const double nSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return bImported ? nSeconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    int nBase = 120;
    if (argc > 2 && std::string(argv[1]) == "--base")
        nBase = std::max(1, std::atoi(argv[2]));
    double nFirstPerMb = 0;
    for (int nScale : {1, 2, 4}) {
        const std::string text = GenerateScore(nBase * nScale);
        const double nSeconds = ImportSeconds(text);
        if (nSeconds < 0) {
            std::printf("%dx: import failed\n", nScale);
            return 1;
        }
        const double nMb = double(text.size()) / (1024.0 * 1024.0);
        const double nPerMb = nSeconds / nMb;
        if (nScale == 1)
            nFirstPerMb = nPerMb;
        std::printf("%dx: %d parts x %d measures, %.2f MB, %.3f s, %.2f MB/s, time per MB %.2fx of 1x\n", nScale,
                    kParts, nBase * nScale, nMb, nSeconds, nMb / nSeconds, nPerMb / nFirstPerMb);
    }
    return 0;
}
