// MusicXML import speed as the file grows: the same generated quartet music
// (four parts, beamed runs over two beats, triplets, ties over barlines) at
// 1x, 2x and 4x its length; prints MB/s of each and the time per MB against
// the 1x file. "--base N" sets the measures of the 1x file (default 120),
// "--beam N" the stems of each beamed run (4, 8 (default), 16 or 32: eighths
// to 64ths). "--sizes" compares a score of about 5 MB with runs of 4 stems
// and one of about 9 MB with runs of 32, per MB. Not a test.
#include "../BenchDocument.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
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

// The written run: stems per two beats, their type and beam levels.
struct Run
{
    int stems;
    const char* type;
    int levels;
};

Run RunOf(int nStems)
{
    switch (nStems) {
    case 4: return {4, "eighth", 1};
    case 16: return {16, "32nd", 3};
    case 32: return {32, "64th", 4};
    default: return {8, "16th", 2};
    }
}

// One 4/4 measure: a beamed run over two beats, a triplet of eighths, and a
// quarter tied into the next measure (12 divisions a quarter for runs of 8).
std::string Measure(int nMeasure, bool bTieIn, const Run& run)
{
    const int nDivisions = 12 * run.stems / 8;
    std::string text = "<measure number=\"" + std::to_string(nMeasure) + "\">";
    if (nMeasure == 1)
        text += "<attributes><divisions>" + std::to_string(nDivisions) +
                "</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
    const std::string duration = std::to_string(2 * nDivisions / run.stems);
    for (int i = 0; i < run.stems; ++i) {
        text += "<note>" + Pitch(nMeasure + i) + "<duration>" + duration + "</duration><voice>1</voice><type>" +
                run.type + "</type>";
        if (i == 0 && bTieIn)
            text += "<tie type=\"stop\"/>";
        const char* beam = i == 0 ? "begin" : i == run.stems - 1 ? "end" : "continue";
        for (int nLevel = 1; nLevel <= run.levels; ++nLevel)
            text += "<beam number=\"" + std::to_string(nLevel) + "\">" + beam + "</beam>";
        if (i == 0 && bTieIn)
            text += "<notations><tied type=\"stop\"/></notations>";
        text += "</note>";
    }
    for (int i = 0; i < 3; ++i) {
        text += "<note>" + Pitch(nMeasure * 3 + i) + "<duration>" + std::to_string(nDivisions / 3) +
                "</duration><voice>1</voice><type>eighth</type><time-modification>"
                "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
        text += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") + "</beam>";
        if (i == 0)
            text += "<notations><tuplet type=\"start\"/></notations>";
        if (i == 2)
            text += "<notations><tuplet type=\"stop\"/></notations>";
        text += "</note>";
    }
    text += "<note>" + Pitch(nMeasure + 8) + "<duration>" + std::to_string(nDivisions) +
            "</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
            "<notations><tied type=\"start\"/></notations></note>";
    return text + "</measure>\n";
}

std::string GenerateScore(int nMeasures, const Run& run)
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
            text += Measure(m, m > 1, run);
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
        // A short write (a full disk) would time a truncated score.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !file.flush())
            return -1;
    }
    benchsupport::BenchDocument doc;
    MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    const Clock::time_point start = Clock::now();
    const bool bImported = importer.Import(transaction, CString(path.toUtf8().constData()));
    const double nSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return bImported ? nSeconds : -1;
}

// Measures of the run that make about nMb megabytes.
int MeasuresFor(double nMb, const Run& run)
{
    const double nPerMeasure = double(GenerateScore(10, run).size()) / 10.0;
    return std::max(1, int(nMb * 1024.0 * 1024.0 / nPerMeasure));
}

// One import: its size, seconds and time per MB; false when it failed.
bool Report(const char* pszLabel, int nMeasures, const Run& run, double& nPerMb)
{
    const std::string text = GenerateScore(nMeasures, run);
    const double nSeconds = ImportSeconds(text);
    if (nSeconds < 0) {
        std::printf("%s: import failed\n", pszLabel);
        return false;
    }
    const double nMb = double(text.size()) / (1024.0 * 1024.0);
    nPerMb = nSeconds / nMb;
    std::printf("%s: runs of %d stems, %d parts x %d measures, %.2f MB, %.3f s, %.2f MB/s, %.3f s per MB", pszLabel,
                run.stems, kParts, nMeasures, nMb, nSeconds, nMb / nSeconds, nPerMb);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int nBase = 120;
    int nStems = 8;
    bool bSizes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--base" && i + 1 < argc)
            nBase = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--beam" && i + 1 < argc)
            nStems = std::atoi(argv[++i]);
        else if (arg == "--sizes")
            bSizes = true;
    }
    if (bSizes) {
        double nShort = 0;
        double nLong = 0;
        const Run shortRun = RunOf(4);
        const Run longRun = RunOf(32);
        if (!Report("5 MB", MeasuresFor(5.0, shortRun), shortRun, nShort))
            return 1;
        std::printf("\n");
        if (!Report("9 MB", MeasuresFor(9.0, longRun), longRun, nLong))
            return 1;
        std::printf(", time per MB %.2fx of 5 MB\n", nLong / nShort);
        return 0;
    }
    const Run run = RunOf(nStems);
    double nFirstPerMb = 0;
    for (int nScale : {1, 2, 4}) {
        double nPerMb = 0;
        const std::string label = std::to_string(nScale) + "x";
        if (!Report(label.c_str(), nBase * nScale, run, nPerMb))
            return 1;
        if (nScale == 1)
            nFirstPerMb = nPerMb;
        std::printf(", time per MB %.2fx of 1x\n", nPerMb / nFirstPerMb);
    }
    return 0;
}
