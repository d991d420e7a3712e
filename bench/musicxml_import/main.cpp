// Times the MusicXML import of a generated file of 16 parts and 300
// measures: loading the XML tree alone, then the import with its parts
// loop and its finishing pass (taken from the importer's progress steps).
#include "../BenchDocument.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "IO/MusicXML_Import/XmlTree.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/ScoreServices.h"

#include "Document/Document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kParts = 16;
constexpr int kMeasures = 300;


using benchsupport::BenchDocument;

// Notes the time of every step of the outermost range: the first after the
// parts loop, the second after the finishing pass.
class StepClock : public IScoreProgress
{
public:
    void BeginSubRange(int) override { ++m_nDepth; }
    void Step(int) override
    {
        if (m_nDepth == 1)
            steps.push_back(Clock::now());
    }
    void EndSubRange() override { --m_nDepth; }
    bool IsCancelled() const override { return false; }

    std::vector<Clock::time_point> steps;

private:
    int m_nDepth = 0;
};

// Without dynamics ("--no-dynamics") the times leave out the dynamic symbols.
std::string GenerateScore(bool bWithDynamics)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n";
    for (int p = 1; p <= kParts; ++p) {
        const std::string id = "P" + std::to_string(p);
        text += "<score-part id=\"" + id + "\"><part-name>Part " + std::to_string(p) +
                "</part-name><score-instrument id=\"" + id + "-I1\"><instrument-name>Instrument</instrument-name>"
                "</score-instrument><midi-instrument id=\"" + id + "-I1\"><midi-channel>" +
                std::to_string(p % 16 + 1) + "</midi-channel><midi-program>" + std::to_string(p) +
                "</midi-program></midi-instrument></score-part>\n";
    }
    text += "</part-list>\n";
    for (int p = 1; p <= kParts; ++p) {
        text += "<part id=\"P" + std::to_string(p) + "\">\n";
        for (int m = 1; m <= kMeasures; ++m) {
            text += "<measure number=\"" + std::to_string(m) + "\">";
            if (m == 1)
                text += "<attributes><divisions>4</divisions><key><fifths>2</fifths></key><time><beats>4</beats>"
                        "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign>"
                        "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
            if (m % 8 == 1 && bWithDynamics)
                text += "<direction><direction-type><dynamics><mf/></dynamics></direction-type></direction>";
            for (int n = 0; n < 4; ++n)
                text += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice>"
                        "<type>quarter</type></note>";
            text += "<backup><duration>16</duration></backup>";
            text += "<forward><duration>16</duration><voice>2</voice><staff>2</staff></forward>";
            if (m % 16 == 0)
                text += "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                        "<repeat direction=\"backward\"/></barline>";
            text += "</measure>\n";
        }
        text += "</part>\n";
    }
    text += "</score-partwise>\n";
    return text;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    const bool bWithDynamics = !(argc > 1 && std::string(argv[1]) == "--no-dynamics");
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xml");
    const std::string text = GenerateScore(bWithDynamics);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    const CString strPath(path.toUtf8().constData());

    const Clock::time_point loadStart = Clock::now();
    CBVXmlDocument document;
    const bool bLoaded = document.Load(strPath);
    const Clock::time_point loadEnd = Clock::now();

    BenchDocument doc;
    StepClock clock;
    MusicXmlImporter importer(doc.Score(), doc.Document(), &clock);
    EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    const Clock::time_point importStart = Clock::now();
    const bool bImported = importer.Import(transaction, strPath);
    const Clock::time_point importEnd = Clock::now();

    std::printf("file: %d parts x %d measures, %zu bytes\n", kParts, kMeasures, text.size());
    std::printf("load XML tree: %.3f s (%s)\n", Seconds(loadStart, loadEnd), bLoaded ? "ok" : "failed");
    if (clock.steps.size() >= 2) {
        std::printf("import (with its own load): %.3f s\n", Seconds(importStart, clock.steps[0]));
        std::printf("finish: %.3f s\n", Seconds(clock.steps[0], clock.steps[1]));
    }
    std::printf("total: %.3f s (%s)\n", Seconds(importStart, importEnd), bImported ? "ok" : "failed");
    return bImported ? 0 : 1;
}
