// A note tied from an earlier one sounds that note's pitch and carries no
// sign of its own, whether a MusicXML file or the editor made the tie: the
// summary program spells it by that pitch, the MIDI mirror plays it, and a
// later untied note of the same step reads the bar as it stands (a D after
// a D# tied over the bar line is a D, a D# there gets its sign again).
#include "ScoreDocumentTestSupport.h"
#include "ScoreMidiConversionScope.h"

#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "MIDI/MidiNote.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cctype>
#include <map>

using namespace bv;
using scoredoctest::ScoreDocumentTest;

namespace {

// One quarter note: "D#5" is D sharp in octave 5 ("b" flat, "x" double
// sharp, "n" natural); "!" prints its sign, ">" starts a tie, "<" ends one.
struct Token
{
    int step = 0;
    int alter = 0;
    int octave = 4;
    bool printed = false;
    bool tieStart = false;
    bool tieStop = false;
};

Token Parse(const std::string& text)
{
    Token token;
    token.step = static_cast<int>(std::string("CDEFGAB").find(text[0]));
    std::size_t i = 1;
    for (; i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (text[i] == '#')
            token.alter = 1;
        else if (text[i] == 'b')
            token.alter = -1;
        else if (text[i] == 'x')
            token.alter = 2;
    }
    token.octave = text[i] - '0';
    token.printed = text.find('!') != std::string::npos;
    token.tieStart = text.find('>') != std::string::npos;
    token.tieStop = text.find('<') != std::string::npos;
    return token;
}

int KeyOf(const Token& token)
{
    static const int kNatural[] = {0, 2, 4, 5, 7, 9, 11};
    return 12 * (token.octave + 1) + kNatural[token.step] + token.alter;
}

int SignOf(const Token& token)
{
    switch (token.alter) {
    case 1: return 128;
    case -1: return 32;
    case 2: return 192;
    default: return 8;
    }
}

// What one note must show: its bar and place in the bar (from 0), the
// spelling the summary prints, its stored sign and its MIDI key.
struct Check
{
    int bar;
    int index;
    const char* spelled;
    int sign;
    int key;
};

struct TieCase
{
    const char* name;
    int fifths;
    std::vector<std::vector<std::string>> bars;
    std::vector<Check> checks;
};

// Each case ties a note into a later bar (or within one) and writes after
// the continuation an untied note of the same step as the bar reads it and
// one with the tied note's alteration, without a printed sign.
const std::vector<TieCase>& Cases()
{
    static const std::vector<TieCase> cases = {
        {"sharp", 0, {{"C5", "D#5!>"}, {"D#5<", "D5", "D#5"}},
         {{1, 0, "D#5", 0, 75}, {1, 1, "D5", 0, 74}, {1, 2, "D#5", 128, 75}}},
        {"flat", 0, {{"Bb4!>"}, {"Bb4<", "B4", "Bb4"}},
         {{1, 0, "Bb4", 0, 70}, {1, 1, "B4", 0, 71}, {1, 2, "Bb4", 32, 70}}},
        {"natural against the key", 1, {{"Fn6!>"}, {"Fn6<", "F#6", "Fn6"}},
         {{1, 0, "F6", 0, 89}, {1, 1, "F#6", 0, 90}, {1, 2, "F6", 8, 89}}},
        {"double sharp", 0, {{"Cx5!>"}, {"Cx5<", "C5", "Cx5!"}},
         {{1, 0, "Cx5", 0, 74}, {1, 1, "C5", 0, 72}, {1, 2, "Cx5", 192, 74}}},
        {"across two bar lines", 0, {{"G#4!>"}, {"G#4<>"}, {"G#4<", "G4", "G#4"}},
         {{1, 0, "G#4", 0, 68}, {2, 0, "G#4", 0, 68}, {2, 1, "G4", 0, 67}, {2, 2, "G#4", 128, 68}}},
        {"within a bar after another sign", 0, {{"Eb5", "En5!>", "En5<", "Eb5"}},
         {{0, 1, "E5", 8, 76}, {0, 2, "E5", 0, 76}, {0, 3, "Eb5", 32, 75}}},
    };
    return cases;
}

std::string MusicXml(const TieCase& c)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
                       "<score-part id=\"P1\"><part-name>Voice</part-name></score-part></part-list><part id=\"P1\">";
    static const char* const kSigns[] = {"flat-flat", "flat", "natural", "sharp", "double-sharp"};
    for (std::size_t b = 0; b < c.bars.size(); ++b) {
        text += "<measure number=\"" + std::to_string(b + 1) + "\">";
        if (b == 0)
            text += "<attributes><divisions>1</divisions><key><fifths>" + std::to_string(c.fifths) +
                    "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                    "<line>2</line></clef></attributes>";
        for (const std::string& written : c.bars[b]) {
            const Token t = Parse(written);
            text += std::string("<note><pitch><step>") + "CDEFGAB"[t.step] + "</step><alter>" +
                    std::to_string(t.alter) + "</alter><octave>" + std::to_string(t.octave) +
                    "</octave></pitch><duration>1</duration>";
            if (t.tieStop)
                text += "<tie type=\"stop\"/>";
            if (t.tieStart)
                text += "<tie type=\"start\"/>";
            text += "<voice>1</voice><type>quarter</type>";
            if (t.printed)
                text += std::string("<accidental>") + kSigns[t.alter + 2] + "</accidental>";
            text += "</note>";
        }
        text += "</measure>";
    }
    return text + "</part></score-partwise>\n";
}

// The notes of staff 0, bar by bar, in event order.
std::vector<std::vector<CNoteChunk*>> NotesOf(CScore* pScore)
{
    std::vector<std::vector<CNoteChunk*>> bars;
    CStaff* pStaff = pScore && pScore->GetPart(0) ? pScore->GetPart(0)->GetManager()->GetStaff(0) : nullptr;
    for (int b = 0; pStaff && b < pStaff->GetMeasureCount(); ++b) {
        bars.emplace_back();
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
            if (pStem && pStem->GetFirstNote())
                bars.back().push_back(pStem->GetFirstNote());
        }
    }
    return bars;
}

class TiedPitchTest : public ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        RegisterMusicXmlImporter();
        m_pConversion = std::make_unique<scoredoctest::ScoreMidiConversionScope>();
    }
    void TearDown() override
    {
        m_pConversion.reset();
        ScoreDocumentTest::TearDown();
    }

    // Sign and played key of each checked note of the score. A note the
    // editor entered by its pitch is spelled as the editor chooses: it
    // must carry some sign where the case wants one.
    static void ExpectNotes(CScore* pScore, const TieCase& c, const char* pszWhere, bool bEntered)
    {
        const auto bars = NotesOf(pScore);
        for (const Check& check : c.checks) {
            SCOPED_TRACE(std::string(c.name) + ", " + pszWhere + ", bar " + std::to_string(check.bar + 1) +
                         " note " + std::to_string(check.index + 1));
            ASSERT_LT(static_cast<std::size_t>(check.bar), bars.size());
            ASSERT_LT(static_cast<std::size_t>(check.index), bars[check.bar].size());
            CNoteChunk* pNote = bars[check.bar][check.index];
            const Token written = Parse(c.bars[check.bar][check.index]);
            if (bEntered && !written.printed && !written.tieStop && check.sign != 0)
                EXPECT_NE(pNote->GetAccidental(), 0);
            else
                EXPECT_EQ(pNote->GetAccidental(), check.sign);
            EXPECT_EQ(pNote->GetPitch(false), check.key);
            ASSERT_NE(pNote->GetMidiNote(), nullptr);
            EXPECT_EQ(pNote->GetMidiNote()->GetKey(), check.key);
        }
    }

    std::unique_ptr<scoredoctest::ScoreMidiConversionScope> m_pConversion;
};

TEST_F(TiedPitchTest, AnImportedContinuationPrintsAndPlaysTheTiedPitch)
{
    if (!Started())
        GTEST_SKIP();
    for (const TieCase& c : Cases()) {
        const QString path = TempPath("tied.xml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(MusicXml(c)));
        file.close();

        QProcess dump;
        dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{path});
        ASSERT_TRUE(dump.waitForFinished(120000)) << c.name;
        ASSERT_EQ(dump.exitCode(), 0) << c.name;
        // Spellings by bar and onset (one quarter a note).
        std::map<std::pair<int, int>, QString> spelled;
        const QJsonObject summary = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
        for (const QJsonValue& measure : summary["measures"].toArray()) {
            for (const QJsonValue& event : measure["events"].toArray()) {
                const QJsonArray pitches = event["pitches"].toArray();
                if (!pitches.isEmpty())
                    spelled[{measure["number"].toInt() - 1, event["onset"].toString().toInt()}] =
                        pitches[0].toString();
            }
        }
        for (const Check& check : c.checks) {
            const std::pair<int, int> at{check.bar, check.index};
            EXPECT_EQ(spelled[at].toStdString(), check.spelled)
                << c.name << ", bar " << check.bar + 1 << " note " << check.index + 1;
        }

        CBrevisto4Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData())) << c.name;
        ExpectNotes(doc.GetScore(), c, "imported", false);
    }
}

// Entered as the editor does: a printed sign by the accidental tool on a
// note placed on its line, a continuation placed on the line of the note
// before and tied to it by the tie tool, any other note by its pitch.
TEST_F(TiedPitchTest, AContinuationTiedInTheEditorPlaysTheTiedPitchAndKeepsItThroughAFile)
{
    if (!Started())
        GTEST_SKIP();
    for (const TieCase& c : Cases()) {
        const QString path = TempPath("tied.enf");
        {
            std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
            ASSERT_NE(pDoc, nullptr);
            CSystemManager* pManager = pDoc->GetScore()->GetPart(0)->GetManager();
            EditTransaction* pTransaction = pDoc->GetTransaction();
            ASSERT_GE(pManager->GetSystemCount(), static_cast<int>(c.bars.size()));
            CStaff* pStaff = pManager->GetStaff(0);
            if (c.fifths != 0) {
                pTransaction->Begin(0);
                pStaff->GetMeasure(0)->SetKeySignature(pTransaction, std::abs(c.fifths),
                                                       c.fifths > 0 ? kKeySharps : kKeyFlats, false);
                pTransaction->End();
            }
            CNoteChunk* pPrevious = nullptr;
            for (std::size_t b = 0; b < c.bars.size(); ++b) {
                CMeasure* pMeasure = pStaff->GetMeasure(static_cast<int>(b));
                ASSERT_NE(pMeasure, nullptr);
                for (std::size_t i = 0; i < c.bars[b].size(); ++i) {
                    const Token t = Parse(c.bars[b][i]);
                    const CClefChunk* pClef = pMeasure->GetClefChunk();
                    ASSERT_NE(pClef, nullptr);
                    const std::int32_t nLine = pClef->StepToPosition(t.step, t.octave + 1) | kStaffCodeOwn;
                    pTransaction->Begin(0);
                    auto* pNote = dynamic_cast<CNoteChunk*>(
                        pMeasure->InsertNoteAt(pTransaction, nLine, 0.25 * static_cast<double>(i), 128, 0));
                    ASSERT_NE(pNote, nullptr) << c.name;
                    if (t.printed)
                        pNote->SetAccidental(pTransaction, SignOf(t));
                    else if (!t.tieStop)
                        pNote->SetToMidiPitch(KeyOf(t), pTransaction);
                    pTransaction->End();
                    if (t.tieStop) {
                        ASSERT_NE(pPrevious, nullptr);
                        pTransaction->Begin(0);
                        pPrevious->CreateTieToNext(pTransaction, false, false);
                        pTransaction->End();
                        ASSERT_EQ(pPrevious->GetTiedNext(), pNote) << c.name;
                    }
                    pPrevious = pNote;
                }
            }
            ExpectNotes(pDoc->GetScore(), c, "entered", true);
            ASSERT_TRUE(pDoc->WriteRecoveryFile(CString(path.toUtf8().constData())));
        }
        CBrevisto4Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData())) << c.name;
        ExpectNotes(doc.GetScore(), c, "reopened", true);
    }
}

} // namespace
