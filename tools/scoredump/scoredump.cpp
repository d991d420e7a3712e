// scoredump <file>: opens a score file through the readers of the score
// document (ENF of every version, MusicXML, Standard MIDI Files), without a
// window, and prints one JSON object:
//
// {"file": path,
//  "parts": [{"name", "staves": [{"index", "clefs": [{"measure", "position", "clef"}],
//                                  "keys": [{"measure", "fifths"}], "times": [{"measure", "time"}]}]}],
//  "measures": [{"part", "number", "time": "3/4", "key": fifths,
//                "events": [{"staff", "voice", "onset", "duration", "rest", "pitches", "tie", "grace"}],
//                "tempo": [{"staff", "position", "type", "quarters", ...}],
//                "dynamics": [{"staff", "position", "name"}],
//                "lyrics": [{"staff", "position", "line", "text", "syllable"}],
//                "marks": [{"staff", "position", "name"}]}]}
//
// Tempo entries by type: "metronome" with "unit" (the beat unit code: 3
// half, 4 quarter, 5 eighth), "dots" and "bpm" as written; "word" with its
// "kind" (1-9) and "text" (empty for the standard word); "rubato" with
// "permille". "quarters" is the tempo in quarter notes per minute from the
// mark on. Lyric lines count from 0; "syllable" says how the syllable
// continues: "end", "hyphen" or "extender".
//
// Onsets and durations are quarter notes as reduced fractions ("0", "3/2",
// "1/3"), an onset being the time the score plays the event at (a breve,
// whole or half rest lasts at most its bar, as the bar plays it); pitches are
// spelled as step, alteration and octave ("C4" is middle C, "F#4", "Bb3",
// "Cx5", "Dbb2"): the pitch a note sounds on its written step (a note tied
// from an earlier one sounds the first of its tie chain), a tablature note
// by the pitch it sounds and a percussion
// note by its staff position; hidden rests are left out; positions are bar
// positions (0 to 32768 across the bar); events are sorted by staff, voice
// and onset. A file that
// cannot be read ends the program with status 1 and the reader's message on
// standard error. The format is a contract: keep it stable.
//
// scoredump --recognize [--workers N] <image>...: recognises the page images
// (TIFF or BMP files, in order, as one list of queued files) with the
// program's recognition and its options at their defaults, no dialog, and
// prints the recognised score in the same form. The job runs one worker per
// hardware thread, or N. A file that is no readable image ends the program with
// status 1.
//
// A MIDI file has no score: "parts" and "measures" are empty and an added
// "midi" object holds {"division", "format", "tracks": [{"part", "index",
// "name", "notes": [{"time", "duration", "key", "velocity", "channel"}]}],
// "tempo": [{"part", "time", "microseconds"}], "times": [{"part", "time",
// "numerator", "denominator"}]}, times in ticks.
#include "Dialog.h"
#include "IO/Document/MidiFileServices.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "ImageEditor/ImageFiles.h"
#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "ResourceStrings.h"
#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "View.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace bv;

constexpr long kMostWorkers = 256;

class DumpApp : public CWinApp, public bv::IPropertiesOwner
{
public:
    DumpApp(int& argc, char** argv) : CWinApp("scoredump", argc, argv) {}
    ~DumpApp() override
    {
        if (bv::GetGlobalApp() == this)
            bv::GetGlobalApp() = nullptr;
    }

    // Recognition reads the program's options at their defaults.
    void UseRecognitionSettings()
    {
        CreateSettingSet(true);
        bv::RegisterRecognitionSettings(*this);
        bv::GetGlobalApp() = this;
        bv::RegisterPropertiesWithFramework();
    }
};

// The view a recognised document needs.
class DumpView : public CView
{
public:
    void OnDraw(CDC*) override {}
};

QString Fraction(long long nNumerator, long long nDenominator)
{
    if (nDenominator <= 0)
        return QStringLiteral("0");
    const long long nGcd = std::gcd(nNumerator < 0 ? -nNumerator : nNumerator, nDenominator);
    if (nGcd > 1) {
        nNumerator /= nGcd;
        nDenominator /= nGcd;
    }
    if (nNumerator == 0)
        return QStringLiteral("0");
    if (nDenominator == 1)
        return QString::number(nNumerator);
    return QString::number(nNumerator) + QLatin1Char('/') + QString::number(nDenominator);
}

// Time units to quarter notes.
QString Quarters(long long nUnits)
{
    return Fraction(nUnits, kQuarterDuration);
}

// Diatonic step (35 = middle C) and MIDI key to "C4", "F#4", "Bb3" ...
QString SpellPitch(int nStep, int nKey)
{
    static const char kLetters[] = "CDEFGAB";
    static const int kNatural[] = {0, 2, 4, 5, 7, 9, 11};
    if (nStep < 0)
        nStep = 0;
    const int nOctave = nStep / 7 - 1;
    const int nDegree = nStep % 7;
    const int nAlter = nKey - (12 * (nStep / 7) + kNatural[nDegree]);
    QString text{QLatin1Char(kLetters[nDegree])};
    switch (nAlter) {
    case 1: text += QLatin1Char('#'); break;
    case 2: text += QLatin1Char('x'); break;
    case -1: text += QLatin1Char('b'); break;
    case -2: text += QStringLiteral("bb"); break;
    default:
        if (nAlter != 0)
            text += QStringLiteral("?%1").arg(nAlter);
        break;
    }
    return text + QString::number(nOctave);
}

QString ClefName(int nKind)
{
    switch (nKind) {
    case kClefTreble: return QStringLiteral("treble");
    case kClefBass: return QStringLiteral("bass");
    case kClefPercussion: return QStringLiteral("percussion");
    case kClefTablature: return QStringLiteral("tablature");
    case kClefSoprano: return QStringLiteral("soprano");
    default: return QStringLiteral("clef%1").arg(nKind);
    }
}

// The text a dynamic prints: its own when it has one, else its kind's letters.
QString DynamicName(const CDynaSymbolChunk& dynamic)
{
    const CString strName = dynamic.GetUncommonName();
    return strName.IsEmpty() ? QString::fromLatin1(DynamicKindWord(dynamic.GetKind()))
                             : strName.ToQString();
}

QString TimeText(const CTimeSignatureChunk* pTime)
{
    if (!pTime)
        return QStringLiteral("4/4");
    int nNumerator = 4;
    int nDenominator = 4;
    pTime->GetValues(nNumerator, nDenominator);
    return QStringLiteral("%1/%2").arg(nNumerator).arg(nDenominator);
}

struct Event
{
    int staff = 0;
    int voice = 0;
    long long onset = 0;
    QJsonObject json;
};

// A MIDI key spelled with sharps, or with flats under a flat key: the
// sounding pitch of a tablature note, which has no written step.
QString SpellKey(int nKey, bool bFlats)
{
    static const char* const kSharps[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* const kFlats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    const int nClass = ((nKey % 12) + 12) % 12;
    const int nOctave = (nKey - nClass) / 12 - 1;
    return QLatin1String((bFlats ? kFlats : kSharps)[nClass]) + QString::number(nOctave);
}

// A note on a percussion staff: the step and octave its staff position
// stands for (the display step and octave of an imported unpitched note),
// never an alteration.
QString SpellPercussion(std::uint32_t nPosition, int nLines)
{
    static const char kLetters[] = "CDEFGAB";
    // The line-count offsets of the unpitched-note placement.
    int nAdjust = 0;
    switch (nLines) {
    case 1:
    case 3: nAdjust = 2; break;
    case 2: nAdjust = 4; break;
    case 4: nAdjust = -1; break;
    case 5: nAdjust = -2; break;
    default: break;
    }
    const int nSteps = std::max(0, static_cast<int>(nPosition & 0xFFFF) - 32740 - nAdjust);
    return QString(QLatin1Char(kLetters[nSteps % 7])) + QString::number(nSteps / 7);
}

// A written step and its sounding key; a key no alteration of two at most
// reaches from the step (no written pitch behind it) by its sound alone.
QString SpellNote(int nStep, int nKey, bool bFlats)
{
    static const int kNatural[] = {0, 2, 4, 5, 7, 9, 11};
    const int nBase = nStep < 0 ? 0 : 12 * (nStep / 7) + kNatural[nStep % 7];
    if (nKey - nBase < -2 || nKey - nBase > 2)
        return SpellKey(nKey, bFlats);
    return SpellPitch(nStep, nKey);
}

// The time (units from the bar's start) at which an event's notes are
// written: its played time without the lead-in of the grace notes before it.
long long WrittenTime(const CVerticalEventChunk* pEvent)
{
    return static_cast<long long>(pEvent->GetTimeOffset()) - pEvent->GetGraceLeadIn();
}

// The events of one staff's measure, each voice at the time the program
// plays it; hidden rests (time fillers, neither drawn nor played) are left
// out.
// The vertical events of a measure by position.
std::vector<CVerticalEventChunk*> SortedVerticalEvents(CMeasure* pMeasure)
{
    std::vector<CMeasureChunk*> chunks;
    pMeasure->CollectVerticalEvents(chunks);
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](CMeasureChunk* a, CMeasureChunk* b) { return a->GetPosition() < b->GetPosition(); });
    std::vector<CVerticalEventChunk*> list;
    for (CMeasureChunk* pChunk : chunks) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            list.push_back(pEvent);
    }
    return list;
}

// The notated duration, except that a breve, whole or half rest lasts at
// most its bar when the bar has a time signature, as the measure's timing
// plays it (a whole rest fills a bar of 3/8 too). A grace note's is its
// written value (an eighth grace lasts an eighth), as its score prints it.
long long PlayedDuration(const CMeasure& measure, const CDurationChunk& duration, bool bGrace)
{
    if (bGrace)
        return duration.GetWrittenDuration();
    const long long nNotated = duration.GetDuration(true);
    if (duration.IsStem() || duration.GetDurationKind() > 3 || !measure.GetTimeSignature())
        return nNotated;
    return std::min<long long>(nNotated, measure.GetLengthTicks());
}

void CollectEvents(CMeasure* pMeasure, int nStaff, std::vector<Event>& events)
{
    const std::vector<CVerticalEventChunk*> list = SortedVerticalEvents(pMeasure);
    const CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
    const bool bFlats = pKey && pKey->GetMidiKey() < 0;
    // Grace notes stand at the time of the note they lead to.
    long long nFollowing = pMeasure->GetLengthTicks();
    std::vector<long long> onsets(list.size(), 0);
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i]->GetGraceKind() == 0)
            nFollowing = WrittenTime(list[i]);
        onsets[i] = nFollowing;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        CVerticalEventChunk* pEvent = list[i];
        for (int nSlot = 0; nSlot < 4; ++nSlot) {
            CDurationChunk* pDuration = pEvent->GetVoiceChunk(nSlot);
            if (!pDuration || (!pDuration->IsStem() && pDuration->IsHidden()))
                continue;
            const int nVoice = pDuration->GetVoice();
            const bool bGrace = pEvent->GetGraceKind() != 0 || pDuration->GetGraceKind() != 0;
            // The heads of a stem by the staff they are drawn in (a head
            // written in the staff above or below shows there).
            std::map<int, QJsonArray> pitches{{nStaff, QJsonArray()}};
            std::map<int, bool> ties;
            if (auto* pStem = dynamic_cast<CStemChunk*>(pDuration)) {
                for (CNoteChunk* pNote : pStem->GetNotes()) {
                    if (!pNote)
                        continue;
                    const std::int32_t nCode = static_cast<std::int32_t>(pNote->GetPosition()) & kStaffCodeMask;
                    const int nDrawn = nCode == kStaffCodeAbove   ? nStaff - 1
                                       : nCode == kStaffCodeBelow ? nStaff + 1
                                                                  : nStaff;
                    const CClefChunk* pClef =
                        nDrawn == nStaff ? pEvent->GetClef() : pEvent->GetClefForStaff(nCode);
                    const bool bPercussion = pClef && pClef->GetKind() == kClefPercussion;
                    pitches[nDrawn].append(
                        bPercussion ? SpellPercussion(pNote->GetPosition(), pMeasure->GetVisibleLineCount())
                                    : SpellNote(pNote->UpdateStep(), pNote->GetPitch(false), bFlats));
                    if (pNote->GetTie(kTieOutgoing))
                        ties[nDrawn] = true;
                }
            } else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pDuration)) {
                for (CTabulatureNoteChunk* pNote : pTabStem->GetNotes()) {
                    if (pNote)
                        pitches[nStaff].append(SpellKey(pNote->GetPitch(true), bFlats));
                }
            }
            for (const auto& [nDrawn, heads] : pitches) {
                // A stem all of whose heads are drawn elsewhere shows there only.
                if (heads.isEmpty() && (nDrawn != nStaff || pitches.size() > 1))
                    continue;
                Event event;
                event.staff = nDrawn;
                event.voice = nVoice;
                event.onset = onsets[i];
                event.json = QJsonObject{
                    {"staff", nDrawn},
                    {"voice", nVoice},
                    {"onset", Quarters(event.onset)},
                    {"duration", Quarters(PlayedDuration(*pMeasure, *pDuration, bGrace))},
                    {"rest", !pDuration->IsStem()},
                    {"pitches", heads},
                    {"tie", ties[nDrawn]},
                    {"grace", bGrace},
                };
                events.push_back(std::move(event));
            }
        }
    }
}

// The tempo marks of one staff's measure; nothing for other elements.
void CollectTempo(CMeasureChunk* pChunk, int nStaff, QJsonArray& tempo)
{
    QJsonObject entry{{"staff", nStaff}, {"position", static_cast<int>(pChunk->GetPosition())}};
    if (auto* pMark = dynamic_cast<CTempoMarkChunk*>(pChunk)) {
        int nUnit = 4;
        int nDots = 0;
        int nBpm = 0;
        pMark->GetData(nUnit, nDots, nBpm);
        entry.insert("type", "metronome");
        entry.insert("unit", nUnit);
        entry.insert("dots", nDots);
        entry.insert("bpm", nBpm);
        entry.insert("quarters", pMark->GetTempo());
    } else if (auto* pWord = dynamic_cast<CTempoSymbolChunk*>(pChunk)) {
        entry.insert("type", "word");
        entry.insert("kind", pWord->GetKind());
        entry.insert("text", pWord->GetUncommonName().ToQString());
        entry.insert("quarters", pWord->GetTempo());
    } else if (auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pChunk)) {
        entry.insert("type", "rubato");
        entry.insert("permille", pRubato->GetValue());
        entry.insert("quarters", pRubato->GetTempo());
    } else {
        return;
    }
    tempo.append(entry);
}

QString SyllableEnd(char chKind)
{
    switch (chKind) {
    case '-': return QStringLiteral("hyphen");
    case '_': return QStringLiteral("extender");
    default: return QStringLiteral("end");
    }
}

// The filled lyric lines of the measure's vertical events, by position.
void CollectLyrics(CMeasure* pMeasure, int nStaff, QJsonArray& lyrics)
{
    for (CVerticalEventChunk* pEvent : SortedVerticalEvents(pMeasure)) {
        const std::vector<LyricEntry>& entries = pEvent->GetLyricLines().GetEntries();
        for (std::size_t nLine = 0; nLine < entries.size(); ++nLine) {
            const LyricEntry& entry = entries[nLine];
            if (entry.m_bEmpty || entry.m_strText.IsEmpty())
                continue;
            lyrics.append(QJsonObject{{"staff", nStaff},
                                      {"position", static_cast<int>(pEvent->GetPosition())},
                                      {"line", static_cast<int>(nLine)},
                                      {"text", entry.m_strText.ToQString()},
                                      {"syllable", SyllableEnd(entry.m_chKind)}});
        }
    }
}

// The marks written at the notes and rests of the measure's vertical events:
// articulations, ornaments, bowings and fermatas by position, then the
// trills by where they begin.
void CollectMarks(CMeasure* pMeasure, int nStaff, QJsonArray& marks)
{
    // Bytes of the stem's mark record and the name of each.
    static constexpr std::pair<int, const char*> kMarkBytes[] = {
        {0, "staccato"}, {1, "accent"}, {2, "soft accent"}, {3, "turn"},
        {4, "tenuto"}, {5, "mordent"}, {6, "inverted mordent"}, {7, "tremolo"},
    };
    for (CVerticalEventChunk* pEvent : SortedVerticalEvents(pMeasure)) {
        const int nPosition = static_cast<int>(pEvent->GetPosition());
        auto add = [&](const char* name) {
            marks.append(QJsonObject{{"staff", nStaff}, {"position", nPosition}, {"name", QString::fromLatin1(name)}});
        };
        for (int nSlot = 0; nSlot < 4; ++nSlot) {
            CDurationChunk* pDuration = pEvent->GetVoiceChunk(nSlot);
            if (!pDuration || (!pDuration->IsStem() && pDuration->IsHidden()))
                continue;
            if (auto* pStem = dynamic_cast<CStemChunk*>(pDuration)) {
                const auto& bytes = pStem->GetMarks().bytes;
                for (const auto& [nByte, name] : kMarkBytes) {
                    if (bytes[nByte] != 0)
                        add(name);
                }
                const int nBowing = static_cast<std::uint8_t>(bytes[8]);
                if (nBowing == 255)
                    add("down bow");
                else if (nBowing == 254)
                    add("up bow");
                if (bytes[9] == 1)
                    add("sforzato");
                else if (bytes[9] >= 2)
                    add("sforzando");
            }
            if (pDuration->GetFermataValue() != 0)
                add("fermata");
        }
    }
    // A trill where its line begins.
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        auto* pAnchor = dynamic_cast<CLongChunkEnd*>(pChunk);
        if (pAnchor && dynamic_cast<CTrillChunkData*>(pAnchor->GetData()) && pAnchor->GetData()->GetBeginAnchor() == pAnchor)
            marks.append(QJsonObject{{"staff", nStaff}, {"position", static_cast<int>(pAnchor->GetPosition())}, {"name", "trill"}});
    }
}

QJsonObject DumpStaff(CStaff* pStaff, CSystemManager* pManager, int nIndex)
{
    QJsonArray clefs, keys, times;
    int nLastClef = -1;
    const CKeySignatureChunk* pLastKey = nullptr;
    const CTimeSignatureChunk* pLastTime = nullptr;
    for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
        CMeasure* pMeasure = pStaff->GetMeasure(m);
        if (!pMeasure)
            continue;
        if (CClefChunk* pClef = pMeasure->GetClefChunk()) {
            if (pClef->GetKind() != nLastClef) {
                clefs.append(QJsonObject{{"measure", m + 1}, {"position", 0}, {"clef", ClefName(pClef->GetKind())}});
                nLastClef = pClef->GetKind();
            }
        }
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pClef = dynamic_cast<CClefChunk*>(pChunk);
            if (!pClef || pClef == pMeasure->GetClefChunk() || pClef->GetKind() == nLastClef)
                continue;
            clefs.append(QJsonObject{
                {"measure", m + 1}, {"position", static_cast<int>(pClef->GetPosition())}, {"clef", ClefName(pClef->GetKind())}});
            nLastClef = pClef->GetKind();
        }
        const CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (pKey && pKey != pLastKey) {
            keys.append(QJsonObject{{"measure", m + 1}, {"fifths", pKey->GetMidiKey()}});
            pLastKey = pKey;
        }
        CSystem* pBar = pManager->GetSystem(m);
        const CTimeSignatureChunk* pTime = pBar ? pBar->GetTimeSignature() : nullptr;
        if (pTime && pTime != pLastTime) {
            times.append(QJsonObject{{"measure", m + 1}, {"time", TimeText(pTime)}});
            pLastTime = pTime;
        }
    }
    return QJsonObject{{"index", nIndex}, {"clefs", clefs}, {"keys", keys}, {"times", times}};
}

QJsonObject Dump(CScore& score, const QString& path)
{
    QJsonArray parts, measures;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
        if (!pManager)
            continue;
        QJsonArray staves;
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            if (CStaff* pStaff = pManager->GetStaff(s))
                staves.append(DumpStaff(pStaff, pManager, s));
        }
        parts.append(QJsonObject{{"name", pPart->GetOwnName().ToQString()}, {"staves", staves}});

        for (int b = 0; b < pManager->GetSystemCount(); ++b) {
            CSystem* pBar = pManager->GetSystem(b);
            std::vector<Event> events;
            QJsonArray dynamics, tempo, lyrics, marks;
            int nFifths = 0;
            for (int s = 0; s < pManager->GetStaffCount(); ++s) {
                CStaff* pStaff = pManager->GetStaff(s);
                CMeasure* pMeasure = pStaff ? pStaff->GetMeasure(b) : nullptr;
                if (!pMeasure)
                    continue;
                if (s == 0 && pMeasure->GetKeySignatureChunk())
                    nFifths = pMeasure->GetKeySignatureChunk()->GetMidiKey();
                CollectEvents(pMeasure, s, events);
                CollectLyrics(pMeasure, s, lyrics);
                CollectMarks(pMeasure, s, marks);
                for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    CollectTempo(pChunk, s, tempo);
                    // A grand staff's hidden copy of a dynamic only plays.
                    auto* pDynamic = dynamic_cast<CDynaSymbolChunk*>(pChunk);
                    if (pDynamic && !pDynamic->IsHidden())
                        dynamics.append(QJsonObject{{"staff", s},
                                                    {"position", static_cast<int>(pDynamic->GetPosition())},
                                                    {"name", DynamicName(*pDynamic)}});
                }
            }
            std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& c) {
                return std::tie(a.staff, a.voice, a.onset) < std::tie(c.staff, c.voice, c.onset);
            });
            QJsonArray eventList;
            for (const Event& event : events)
                eventList.append(event.json);
            measures.append(QJsonObject{
                {"part", p},
                {"number", b + 1},
                {"time", TimeText(pBar ? pBar->GetTimeSignature() : nullptr)},
                {"key", nFifths},
                {"events", eventList},
                {"tempo", tempo},
                {"dynamics", dynamics},
                {"lyrics", lyrics},
                {"marks", marks},
            });
        }
    }
    return QJsonObject{{"file", path}, {"parts", parts}, {"measures", measures}};
}

// The notes of every track (each note once, through its first piece), the
// tempo events and the time-signature changes of a sequence.
QJsonObject DumpMidi(CMidi& midi)
{
    QJsonArray tracks, tempo, times;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* pPart = midi.GetPart(p);
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            CMidiTrack* pTrack = pPart->GetTrack(t);
            QJsonArray notes;
            for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent)) {
                        tempo.append(QJsonObject{{"part", p},
                                                 {"time", pTempo->GetPlayTime()},
                                                 {"microseconds", pTempo->GetMicrosecondsPerQuarter()}});
                        continue;
                    }
                    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                    if (!pNote || pNote->GetPreviousPiece())
                        continue;
                    const CMidiInstrument* pInstrument = pNote->GetInstrument();
                    notes.append(QJsonObject{{"time", pNote->GetPlayTime()},
                                             {"duration", pNote->GetTotalDuration(0)},
                                             {"key", pNote->GetKey()},
                                             {"velocity", pNote->GetOnVelocity()},
                                             {"channel", pInstrument ? pInstrument->GetChannel() : -1}});
                }
            }
            tracks.append(QJsonObject{
                {"part", p}, {"index", t}, {"name", pTrack->GetName().ToQString()}, {"notes", notes}});
        }
        const CMidiSystem* pPrevious = nullptr;
        for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
            if (!pPrevious || pPrevious->GetTimeSignatureRecord() != pSystem->GetTimeSignatureRecord())
                times.append(QJsonObject{{"part", p},
                                         {"time", pSystem->GetStartTime()},
                                         {"numerator", pSystem->GetNumerator()},
                                         {"denominator", pSystem->GetDenominator()}});
            pPrevious = pSystem;
        }
    }
    return QJsonObject{{"division", midi.GetDivision()}, {"format", midi.GetFileFormat()}, {"tracks", tracks},
                       {"tempo", tempo}, {"times", times}};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool bRecognize = argc >= 3 && std::string(argv[1]) == "--recognize";
    // --workers N: that many recognition workers instead of one per hardware
    // thread; --text: text recognition on, as the dialog's check box sets it.
    int nFirstImage = 2;
    int nWorkers = 0;
    bool bText = false;
    if (bRecognize && std::string(argv[2]) == "--workers") {
        char* pEnd = nullptr;
        const long nValue = argc > 3 ? std::strtol(argv[3], &pEnd, 10) : 0;
        nWorkers = pEnd && *pEnd == '\0' && nValue >= 1 && nValue <= kMostWorkers ? static_cast<int>(nValue) : -1;
        nFirstImage = 4;
    }
    if (bRecognize && argc > nFirstImage && std::string(argv[nFirstImage]) == "--text") {
        bText = true;
        ++nFirstImage;
    }
    if ((argc != 2 && !bRecognize) || nWorkers < 0 || (bRecognize && argc <= nFirstImage)) {
        std::fprintf(stderr, "usage: scoredump <file>\n       scoredump --recognize [--workers N] [--text] <image>...\n");
        return 2;
    }
    // A profile of its own: no user setting reaches the dump, none is written.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    qputenv("TEMP", profile.path().toUtf8());
    DumpApp app(argc, argv);
    bv::res::RegisterResourceStringTable();
    bv::RegisterLegacyEnfImporter();
    bv::RegisterMusicXmlImporter();
    bv::RegisterMidiFileServices();

    std::string strMessages;
    bv::SetMessageBoxAnswerHook([&strMessages](QMessageBox& box) {
        strMessages += box.text().toStdString() + "\n";
        return static_cast<int>(QMessageBox::No);
    });
    bv::SetDoModalAnswerHook([](bv::CDialog&) {});

    const QString path = QString::fromLocal8Bit(argv[bRecognize ? nFirstImage : 1]);
    int nResult = 0;
    if (bRecognize) {
        std::vector<CString> files;
        for (int i = nFirstImage; i < argc; ++i)
            files.emplace_back(QString::fromLocal8Bit(argv[i]).toUtf8().constData());
        bv::RecognitionAppHooks hooks;
        hooks.queuedImageFiles = [files]() { return files; };
        hooks.countImageFilePages = [](const CString& strPath) {
            int nCount = 0;
            return bv::CountImageFilePages(strPath.GetString(), &nCount) == 0 ? nCount : -1;
        };
        // The job runs as in the program, one worker per hardware thread
        // unless told, without its dialog.
        hooks.runWorkers = [nWorkers](int nDefault, int, const std::function<bool(bv::IRecogWorkerProgress*)>& job) {
            return bv::RunUnattendedRecognition(nWorkers > 0 ? nWorkers : nDefault, job);
        };
        hooks.report = [&strMessages](const CString& strText) { strMessages += std::string(strText.GetString()) + "\n"; };
        bv::SetRecognitionAppHooks(hooks);
        app.UseRecognitionSettings();
        if (bText)
            app.SetSettingBool(bv::kSettingRecogniseText, TRUE);
        bv::InstallRecognitionEngine();
        DumpView view;
        bv::CBrevisto4Doc doc;
        doc.AddView(&view);
        if (doc.StartRecognition() == 0 || !doc.GetScore()) {
            std::fprintf(stderr, "%s", strMessages.empty() ? "The pages could not be recognised.\n" : strMessages.c_str());
            nResult = 1;
        } else {
            const QByteArray json = QJsonDocument(Dump(*doc.GetScore(), path)).toJson(QJsonDocument::Indented);
            std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
        }
        bv::SetRecogJobEngineFactory({});
        bv::SetRecognitionAppHooks({});
    } else {
        bv::CBrevisto4Doc doc;
        const bool bOpened = doc.OnOpenDocument(path.toUtf8().constData());
        if (!bOpened || (!doc.GetScore() && !doc.GetMidi())) {
            std::fprintf(stderr, "%s", strMessages.empty() ? "The file could not be read.\n" : strMessages.c_str());
            nResult = 1;
        } else {
            QJsonObject dump;
            if (doc.GetScore()) {
                dump = Dump(*doc.GetScore(), path);
            } else {
                dump = QJsonObject{{"file", path}, {"parts", QJsonArray()}, {"measures", QJsonArray()}};
                dump.insert("midi", DumpMidi(*doc.GetMidi()));
            }
            const QByteArray json = QJsonDocument(dump).toJson(QJsonDocument::Indented);
            std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
        }
    }
    bv::SetDoModalAnswerHook({});
    bv::SetMessageBoxAnswerHook({});
    return nResult;
}
