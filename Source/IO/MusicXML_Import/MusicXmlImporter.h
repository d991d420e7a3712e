// MusicXmlImporter: reads a partwise MusicXML document into a new score.
// One CPart is created; every MusicXML part becomes a run of its staves and
// measure k of every part lands in bar k. All edits go through a transaction
// without undo history. The importer touches no widget: it runs as the job
// of the progress dialog.
#pragma once

#include "AfxString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace bv {

class CBVXmlElement;
class CDocument;
class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CMidiInstrument;
class CNoteChunk;
class CPart;
class CScore;
class CStaff;
class CStemChunk;
class CTabulatureStemChunk;
class CTupletChunkData;
class CVerticalEventChunk;
class CSlurChunkData;
class EditTransaction;
class IScoreProgress;
class MusicXmlImporter;

// One "score-instrument" with the values of its "midi-instrument".
struct MusicXmlInstrument
{
    CString name;
    std::int32_t channel = 0; // 0-based
    std::int32_t program = 0; // 0-based
    std::int32_t volume = 100;
    std::int32_t pan = 64;
};

// A staff of a MusicXML part: the score staff and, per voice, whether a
// note's "instrument" has given it its MIDI instrument.
struct MusicXmlStaffEntry
{
    CStaff* staff = nullptr;
    std::array<bool, 4> voiceHasInstrument{};
    // Lines of this staff alone (a numbered "staff-details"), -1: the part's.
    std::int32_t lines = -1;
    // Open MIDI pitch of each string of a tablature staff, lowest string
    // (bottom line) first; -1 where neither the file's "staff-tuning" nor a
    // note's pitch has given one yet.
    std::vector<int> tuning;
};

// One "score-part".
struct MusicXmlPartInfo
{
    CString id;
    CString name;
    std::map<CString, std::int32_t> drumKeys; // 1-based MIDI keys of "midi-unpitched"
    std::map<CString, MusicXmlInstrument> instruments;
    std::vector<std::unique_ptr<MusicXmlStaffEntry>> staves; // index = staff number - 1
};

// The running state of one "measure" element.
struct MusicXmlMeasureState
{
    int bar = 0;
    int part = 0;
    std::int64_t time = 0;              // in divisions, never below 0
    CDurationChunk* lastStem = nullptr; // for chord members
    // Where the chord of lastStem starts, and its stem in each staff (a
    // chord member of another staff gets a stem of its own there).
    std::int64_t chordTime = 0;
    std::map<const CStaff*, CDurationChunk*> chordStems;
    // Per staff and voice slot, the time the voice has reached: a voice
    // that goes on later gets hidden rests across the gap, so that the
    // score plays its notes at their own times.
    std::map<std::pair<const CStaff*, int>, std::int64_t> voiceEnds;
};

// What a note's "notations" elements say (several accumulate).
struct MusicXmlNotations
{
    static constexpr int kSlurSlots = 6;
    struct Slur
    {
        std::int32_t placement = 0; // 0 none, 1 above, 2 below
        std::int32_t type = 0;      // 0 none, 1 start, 2 stop, 3 continue
    };

    // One "tuplet" element.
    struct Tuplet
    {
        std::int32_t number = 0;
        bool start = false;
        bool stop = false;
        // The tuplet's own ratio from "tuplet-actual" / "tuplet-normal"
        // ("tuplet-number"), 0 without them.
        std::int32_t actual = 0;
        std::int32_t normal = 0;
    };

    bool tuplet = false;
    std::int32_t actualNotes = 1; // from "time-modification"
    std::int32_t normalNotes = 1;
    // "normal-type" of "time-modification" as a duration kind (0 without)
    // and its "normal-dot" count.
    int normalKind = 0;
    int normalDots = 0;
    std::int32_t tupletNumber = 0;
    bool tupletStop = false;
    std::vector<Tuplet> tuplets; // every "tuplet" element, in order
    std::int32_t string = 0;
    std::int32_t fret = 0;
    // 0 none, 1 present, 2 present below.
    std::int32_t accent = 0;
    std::int32_t strongAccent = 0;
    std::int32_t staccato = 0;
    std::int32_t tenuto = 0;
    std::array<Slur, kSlurSlots> slurs{};
    std::vector<const CBVXmlElement*> dynamics;
    // The notated tie ("tied"), taken when the note has no "tie" of its own.
    bool tiedStart = false;
    bool tiedStop = false;
};

// Where the importer's error lines go (the application's log).
using MusicXmlLogSink = std::function<void(const CString& strLine)>;

// Makes CScore::ImportMusicXml use this importer; the sink receives its
// error lines. Called once by the application and by the tests.
void RegisterMusicXmlImporter(MusicXmlLogSink sink = {});

// Duration kinds: 1 breve, 2 whole ... 9 128th; 0 for an unknown type.
int NoteTypeToDurationKind(const CString& strType);

// Decimal integer of an element text or attribute value: leading
// whitespace and one sign, up to the first other character; 0 without
// digits; saturated to the 32-bit range.
std::int32_t MusicXmlInteger(const CString& strText);

// Diatonic step of a step letter ("C" 0 ... "B" 6); -1 for anything else.
int MusicXmlStep(const CString& strText);
// MIDI key of a step, octave (4 holds middle C) and alteration.
int MusicXmlMidiKey(int nStep, int nOctave, int nAlter);

class MusicXmlImporter
{
public:
    // A part's staves stop here; a larger staff number is ignored.
    static constexpr int kMaxStavesPerPart = 32;
    // Staves x bars the import may build; a larger score is refused.
    static constexpr std::int64_t kMaxMeasures = 500000;
    static constexpr int kWedgeSlots = 6;

    MusicXmlImporter(CScore& score, CDocument* pDoc, IScoreProgress* pProgress);
    ~MusicXmlImporter();
    MusicXmlImporter(const MusicXmlImporter&) = delete;
    MusicXmlImporter& operator=(const MusicXmlImporter&) = delete;

    // The whole import: true only for a "score-partwise" root with children.
    bool Import(EditTransaction& transaction, const CString& strPath);

    // --- document, parts and instruments ---
    bool ImportScorePart(const CBVXmlElement& element);
    bool ImportScoreInstrument(const CBVXmlElement& element, MusicXmlPartInfo& info);
    bool ImportMidiInstrument(const CBVXmlElement& element, MusicXmlPartInfo& info);
    bool ImportPart(const CBVXmlElement& element);
    // Created on demand, top to bottom; null for an index outside
    // 0 .. kMaxStavesPerPart - 1.
    MusicXmlStaffEntry* GetStaffEntry(MusicXmlPartInfo& info, int nIndex);
    MusicXmlStaffEntry* GetStaffEntry(int nPart, int nIndex);
    void ApplyInstrument(CStaff* pStaff, int nVoice, const MusicXmlInstrument& instrument);
    void Finish();

    // --- measures, attributes, barlines and directions ---
    bool ImportMeasure(const CBVXmlElement& element, int nBar, int nPart);
    void ApplyStaffLines(int nBar, int nPart);
    bool ImportAttributes(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime);
    void ImportClef(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime);
    void ImportStaves(const CBVXmlElement& element, int nPart, int nBar);
    void ImportTime(const CBVXmlElement& element, int nPart, int nBar);
    void ImportBarline(const CBVXmlElement& element, int nPart, int nBar);
    void ImportDirectionType(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime, int nStaff,
                             int nVoice);
    void ImportDynamics(const CBVXmlElement& element, CMeasure* pMeasure, std::int32_t nPosition);
    void ImportMetronome(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime, int nStaff);
    void ImportWords(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime, int nStaff);
    void ImportWedge(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime, int nStaff, int nVoice);
    void ImportForward(const CBVXmlElement& element, MusicXmlMeasureState& state);
    // Hidden rests in the slot of the measure from the time the voice has
    // reached up to nTime (as far as the slot is free).
    void FillVoiceGap(MusicXmlMeasureState& state, CMeasure* pMeasure, int nSlot, std::int64_t nTime);
    // The slot for a voice going on at nTime: the wished one unless it
    // still sounds then (another voice of the file shares it), else the
    // first slot that is quiet by then.
    static int SlotFreeAt(const MusicXmlMeasureState& state, const CMeasure* pMeasure, int nWished,
                          std::int64_t nTime);
    // The voice slot has reached nTime.
    static void ReachVoiceTime(MusicXmlMeasureState& state, const CMeasure* pMeasure, int nSlot, std::int64_t nTime);
    // Voice number 1, 2 ... to slot 0 to 3 (voices 5 to 8, the second
    // staff's voices of many files, share slots 0 to 3); -1 (the first free
    // slot) for numbers below 1.
    static int VoiceSlot(std::int64_t nVoice);
    void ImportPrint(const CBVXmlElement& element, int nBar);

    // --- notes ---
    // One "note" element; advances state.time unless it is a chord member
    // or a grace note. False only when staff entry 0 cannot be created.
    bool ImportNote(const CBVXmlElement& element, MusicXmlMeasureState& state);
    // Step 0 (C) .. 6 (B) and the octave; both start at 0 and 4.
    static void ReadPitch(const CBVXmlElement& element, int& nStep, int& nOctave);
    static void ReadUnpitched(const CBVXmlElement& element, int& nStep, int& nOctave);
    // The note's accidental code, 0 for an unknown text.
    static int ReadAccidental(const CBVXmlElement& element);
    // Beam number 1 opens, continues or ends the voice key's beam; other
    // numbers only give the hook side.
    void ReadBeam(const CBVXmlElement& element, std::int32_t nVoiceKey, CStaff* pStaff, CLongChunkData*& pBeam,
                  int& nHook);
    static void ReadNotations(const CBVXmlElement& element, MusicXmlNotations& notations);
    static void ReadArticulations(const CBVXmlElement& element, MusicXmlNotations& notations);
    static void ReadSlur(const CBVXmlElement& element, MusicXmlNotations& notations);
    // Slur starts, continuations and stops at the stem.
    void ApplySlurs(const MusicXmlNotations& notations, CStemChunk* pStem);
    const std::vector<CSlurChunkData*>& GetCreatedSlurs() const { return m_createdSlurs; }

    // --- conversions ---
    // (kind, dots) of a duration in divisions at the current divisions.
    void DurationFromDivisions(std::int64_t nDuration, int& nKind, int& nDots) const;
    // Bar position of time t plus the offset: (t + 1) x units + offset,
    // 64-bit and clamped to 0 .. INT32_MAX.
    std::int32_t EventPosition(std::int64_t nTime, int nOffset) const;
    // t x units + offset, clamped the same way.
    std::int32_t TimePosition(std::int64_t nTime, std::int64_t nOffset) const;
    // Position of a clef change at time t: t x units, between the events of
    // times t - 1 and t.
    std::int32_t ClefPosition(std::int64_t nTime) const;
    // The staff's measure in bar k, or null.
    CMeasure* GetMeasure(int nPart, int nStaff, int nBar);

    // --- state the notes importer shares ---
    CScore& GetScore() const { return m_score; }
    CDocument* GetDocument() const { return m_pDoc; }
    CPart* GetPart() const { return m_pPart; }
    EditTransaction* GetTransaction() const { return m_pTransaction; }
    MusicXmlPartInfo* GetPartInfo(int nPart) const;
    int GetPartInfoCount() const { return static_cast<int>(m_partInfos.size()); }
    std::int32_t GetDivisions() const { return m_nDivisions; }
    std::int32_t GetUnitsPerDivision() const { return m_nUnitsPerDivision; }
    std::int32_t GetBeats() const { return m_nBeats; }
    std::int32_t GetBeatType() const { return m_nBeatType; }
    bool IsStaffShown() const { return m_bStaffShown; }
    std::int32_t GetStaffLines() const { return m_nStaffLines; }
    std::map<std::int32_t, CLongChunkData*>& OpenBeams() { return m_openBeams; }
    // Open ties waiting for their stop.
    int GetOpenTieCount() const;

    // The score would pass the measure budget: the import stops.
    bool IsOverBudget() const { return m_bOverBudget; }
    // kMaxMeasures unless lowered (the tests do).
    void SetMeasureBudget(std::int64_t nMeasures) { m_nMeasureBudget = nMeasures; }

    // The error lines written during the import.
    const std::vector<CString>& GetLog() const { return m_log; }
    void SetLogSink(MusicXmlLogSink sink) { m_logSink = std::move(sink); }

private:
    struct SlurSlot
    {
        CMeasure* measure = nullptr; // none: the slot is free
        std::int32_t position = 0;
        int voice = -1;
        std::int32_t placement = 0;
    };
    struct WedgeSlot
    {
        int kind = 0; // 0 free, 1 crescendo, 2 diminuendo
        CMeasure* measure = nullptr;
        std::int32_t position = 0;
    };

    // A tuplet open in a voice: its own ratio (inside the ones below it),
    // and for one the file leaves without a "tuplet" element the time it
    // lasts and the time its members have filled, in divisions.
    struct TupletLevel
    {
        CTupletChunkData* data = nullptr;
        std::int64_t actual = 1;
        std::int64_t normal = 1;
        bool implicit = false;
        std::int32_t number = 0;
        double length = 0;
        double filled = 0;
    };
    // A note whose alteration the file gives.
    struct PendingPitch
    {
        CNoteChunk* note = nullptr;
        int alter = 0;
    };
    // Key of the open-tie index: the note's position value with its staff
    // bits and the staff the head is drawn in.
    using TieKey = std::pair<std::uint32_t, const CStaff*>;

    // The note's tuplets: closes, opens (bracketed, then the ones the ratio
    // alone asks for) and extends them, so that the note's duration in the
    // score is its written value times its "time-modification".
    void ApplyTuplets(const MusicXmlNotations& notations, int nVoiceKey, std::int64_t nDuration, CMeasure* pMeasure,
                      CVerticalEventChunk* pEvent, int nSlot);
    CTupletChunkData* CreateTuplet(CMeasure* pMeasure, CVerticalEventChunk* pEvent, int nSlot, std::int64_t nActual,
                                   std::int64_t nNormal, bool bHidden);
    // A note or rest whose duration in the file differs from its written
    // value (nWritten units, its ratio not yet applied) by a division or more
    // takes the file's length through a hidden tuplet of its own event.
    void FitToDuration(const MusicXmlNotations& notations, std::int64_t nWritten, std::int64_t nDuration,
                       CMeasure* pMeasure, CVerticalEventChunk* pEvent, int nSlot);
    // Those tuplets around their note again once the bars are spaced.
    void SettleFitTuplets();
    // Gives every note of the measure whose alteration in the score differs
    // from the file's the accidental that makes them equal.
    void SettlePitches();
    void AddOpenTie(CNoteChunk* pNote);
    // Lays out the held beams that no longer take stems (all with bAll),
    // each once.
    void ReleaseBeams(bool bAll);
    // "staff-details": lines, visibility and the strings' tuning.
    void ImportStaffDetails(const CBVXmlElement& element, MusicXmlPartInfo& info);
    // The staff's tuning on the tablature clef the measure starts under.
    static void ApplyTuning(const MusicXmlStaffEntry& entry, CMeasure* pMeasure);
    // The tablature head of a string and fret; a pitch the file gives (MIDI
    // key, -1 without) is the one that sounds.
    void PlaceTabNote(MusicXmlStaffEntry& entry, CTabulatureStemChunk* pStem, CMeasure* pMeasure, int nString,
                      int nFret, int nPitch);
    CNoteChunk* TakeOpenTie(CNoteChunk* pNote, CVerticalEventChunk* pEvent);
    // A staff without a clef at the start of its first measure gets the
    // treble clef there.
    void EnsureStartClef(CStaff* pStaff);
    void LogError(const CString& strLine);
    // False (and the import refused) when one more bar, or one more staff,
    // would pass the measure budget.
    bool FitsBudget(std::int64_t nStaves, std::int64_t nBars);
    void RecomputeUnits();
    // Bar k: the existing one, else a new bar at k (with measures for all staves).
    bool EnsureBar(int nBar);
    // The measures of bar k, top to bottom.
    std::vector<CMeasure*> BarMeasures(int nBar) const;
    // The measure starts a key signature of these values.
    void StartKey(CMeasure* pMeasure, int nCount, int nFamily);
    void Step();
    void BeginSubRange(int nParts);
    void EndSubRange();

    CScore& m_score;
    CDocument* m_pDoc = nullptr;
    IScoreProgress* m_pProgress = nullptr;
    EditTransaction* m_pTransaction = nullptr;
    CPart* m_pPart = nullptr;
    std::vector<std::unique_ptr<MusicXmlPartInfo>> m_partInfos;
    bool m_bUseExistingFirstStaff = false;
    std::int32_t m_nDivisions = 4;
    std::int32_t m_nUnitsPerDivision = 8;
    std::int32_t m_nBeats = 0;
    std::int32_t m_nBeatType = 0;
    // Divisions of one bar when units per division would be 0 (a bar of
    // more than 32,768 divisions): positions are then scaled exactly.
    std::int64_t m_nExactBarDivisions = 0;
    bool m_bStaffShown = true;
    std::int32_t m_nStaffLines = 5;
    std::array<WedgeSlot, kWedgeSlots> m_wedges{};
    std::map<std::int32_t, CLongChunkData*> m_openBeams;
    // Beams made by this import whose layout waits for their last stem:
    // staff and id.
    std::vector<std::pair<CStaff*, std::uint32_t>> m_heldBeams;
    // The tuplets FitToDuration made: staff and id.
    std::vector<std::pair<CStaff*, std::uint32_t>> m_fitTuplets;
    // Per voice key, outermost first; emptied at every measure.
    std::map<std::int32_t, std::vector<TupletLevel>> m_tuplets;
    // Notes with a tie start, by key, each list in the order they came.
    std::map<TieKey, std::vector<CNoteChunk*>> m_openTies;
    std::vector<PendingPitch> m_pendingPitches;
    int m_nCurrentPart = -1;
    std::int32_t m_nGraceCounter = 0;
    std::array<SlurSlot, MusicXmlNotations::kSlurSlots> m_slurs{};
    std::vector<CSlurChunkData*> m_createdSlurs;
    bool m_bOverBudget = false;
    std::int64_t m_nMeasureBudget = kMaxMeasures;
    std::vector<CString> m_log;
    MusicXmlLogSink m_logSink;
};

} // namespace bv
