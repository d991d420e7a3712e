// Scoring of a recognised page against its truth: measures paired by an
// alignment over the two measure sequences, notes paired within a measure.
#pragma once

#include <QJsonObject>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bv::evalset {

// One note head (a chord gives one per pitch) or one rest.
struct Item
{
    int staff = 0;
    std::int64_t onset = 0;    // ticks of kTicksPerQuarter from the bar's start
    std::int64_t duration = 0; // ticks
    std::string pitch;         // "F#4", or "rest"
    bool grace = false;        // a grace note's duration is not compared
};

constexpr std::int64_t kTicksPerQuarter = 960;

struct Measure
{
    std::vector<Item> items;
};

// Error counts of one page or a sum of pages. A paired item with several
// wrong attributes counts once, as the first of pitch, duration, onset.
struct Counts
{
    int truthItems = 0;
    int correct = 0;
    int wrongPitch = 0;
    int wrongDuration = 0;
    int wrongOnset = 0;
    int missing = 0;
    int extra = 0;
    int measuresPrinted = 0;
    int measuresFound = 0;
    int measuresPaired = 0;

    int Errors() const { return wrongPitch + wrongDuration + wrongOnset + missing + extra; }
    // (wrong pitch + wrong duration + wrong onset + missing + extra) / truth items
    double ErrorRate() const { return truthItems ? static_cast<double>(Errors()) / truthItems : 0.0; }
    Counts& operator+=(const Counts& other);
};

// The items of one measure of each side paired, per staff: exact matches
// first, then same onset and pitch (wrong duration), same pitch at the
// nearest onset (wrong onset), same onset (wrong pitch; a rest read as a
// note is one); the rest are missing or extra.
Counts ScoreMeasure(const Measure& truth, const Measure& found);

// The measures paired by the cheapest alignment (a measure left out costs
// its items as missing or extra), then scored.
Counts ScorePage(const std::vector<Measure>& truth, const std::vector<Measure>& found);

// "3/2" -> ticks; false for a malformed fraction.
bool ParseQuarters(const QString& text, std::int64_t& ticks);

// The measures of a truth file (tools/evalset/musicgen.py) and of a dump
// (tools/scoredump): chords split into items, the parts of a dump laid one
// under another (staff numbers run on over the parts), measures of one
// number merged across parts. false and a message for a malformed file.
bool TruthMeasures(const QJsonObject& truth, std::vector<Measure>& measures, std::string& error);
bool DumpMeasures(const QJsonObject& dump, std::vector<Measure>& measures, std::string& error);

// Symbols that are not notes, by kind: what a page prints (the truth's
// "symbols") and what a dump holds.
enum SymbolKind { kDynamics, kTrills, kArticulations, kFermatas, kMordents, kSymbolKinds };
using SymbolCounts = std::array<int, kSymbolKinds>;
// The truth's key of each kind ("dynamics", "trills", ...).
const char* SymbolKey(SymbolKind kind);
SymbolCounts TruthSymbols(const QJsonObject& truth);
// A dump's dynamics, and its marks by kind: "trill", "fermata", "mordent"
// and "inverted mordent" (the truth counts both as mordents), and every
// other mark an articulation.
SymbolCounts DumpSymbols(const QJsonObject& dump);

} // namespace bv::evalset
