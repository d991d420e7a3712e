/*
 * Compares recognised music with its truth. TruthMeasures and DumpMeasures bring two JSON layouts
 * into the same list of measures holding items (a note or a rest with staff, onset, duration and
 * pitch). ScorePage then aligns the two lists, calling ScoreMeasure for each possible pair of
 * measures, and adds up the counts along the cheapest alignment. Symbols such as trills and
 * dynamics are only counted on both sides, not matched to each other.
 */
#include "EvalScore.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace bv::evalset {

// ScorePage builds its totals through this, so a count added to the struct but not here would be
// lost for paired measures.
Counts& Counts::operator+=(const Counts& other)
{
    truthItems += other.truthItems;
    correct += other.correct;
    wrongPitch += other.wrongPitch;
    wrongDuration += other.wrongDuration;
    wrongOnset += other.wrongOnset;
    missing += other.missing;
    extra += other.extra;
    measuresPrinted += other.measuresPrinted;
    measuresFound += other.measuresFound;
    measuresPaired += other.measuresPaired;
    return *this;
}

namespace {

// The written length of a grace note is not held against the recognition.
bool SameDuration(const Item& a, const Item& b)
{
    return a.grace || b.grace || a.duration == b.duration;
}

} // namespace

// Pairs items in passes from the strictest test to the loosest, each pass seeing only what earlier
// ones left open. A truth item therefore ends in exactly one of correct, wrongPitch,
// wrongDuration, wrongOnset or missing, and a found item is used at most once. Changing the order
// of the passes changes the scores.
Counts ScoreMeasure(const Measure& truth, const Measure& found)
{
    Counts counts;
    counts.truthItems = static_cast<int>(truth.items.size());
    std::vector<bool> usedTruth(truth.items.size()), usedFound(found.items.size());
    // One pass pairs every still open truth item with the first open found
    // item the test accepts (for the onset pass: the nearest onset).
    auto pass = [&](auto accepts, int Counts::*bucket, bool nearest) {
        for (size_t t = 0; t < truth.items.size(); ++t) {
            if (usedTruth[t])
                continue;
            const Item& a = truth.items[t];
            size_t best = found.items.size();
            std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
            for (size_t f = 0; f < found.items.size(); ++f) {
                const Item& b = found.items[f];
                // Staff and grace must agree in each pass, so a note found on the wrong staff
                // counts as one missing and one extra item.
                if (usedFound[f] || b.staff != a.staff || b.grace != a.grace || !accepts(a, b))
                    continue;
                const std::int64_t distance = std::llabs(a.onset - b.onset);
                // The first accepted item beats the starting maximum. Without `nearest` the search
                // ends there; with it, a later item has to be strictly closer, so a tie goes to
                // the earlier one.
                if (distance < bestDistance) {
                    best = f;
                    bestDistance = distance;
                    if (!nearest)
                        break;
                }
            }
            if (best < found.items.size()) {
                usedTruth[t] = usedFound[best] = true;
                ++(counts.*bucket);
            }
        }
    };
    pass([](const Item& a, const Item& b) { return a.onset == b.onset && a.pitch == b.pitch && SameDuration(a, b); },
         &Counts::correct, false);
    pass([](const Item& a, const Item& b) { return a.onset == b.onset && a.pitch == b.pitch; }, &Counts::wrongDuration,
         false);
    // Comes before the pitch passes, so swapped notes count as misplaced. With truth C at 0 and D
    // at 1, and found D at 0 and C at 1, this gives two wrong onsets and leaves nothing for
    // wrongPitch.
    pass([](const Item& a, const Item& b) { return a.pitch == b.pitch; }, &Counts::wrongOnset, true);
    // Two passes feed wrongPitch: an item of equal duration is taken first, then one that merely
    // starts at the same time. A rest has the pitch "rest", so a note read as a rest can land here
    // as well.
    pass([](const Item& a, const Item& b) { return a.onset == b.onset && SameDuration(a, b); }, &Counts::wrongPitch,
         false);
    pass([](const Item& a, const Item& b) { return a.onset == b.onset; }, &Counts::wrongPitch, false);
    counts.missing = static_cast<int>(std::count(usedTruth.begin(), usedTruth.end(), false));
    counts.extra = static_cast<int>(std::count(usedFound.begin(), usedFound.end(), false));
    return counts;
}

// An edit distance over measures, so that one lost or invented measure does not shift all the
// following ones out of step. Either list may be empty; its counterpart's items then all count as
// missing or extra.
Counts ScorePage(const std::vector<Measure>& truth, const std::vector<Measure>& found)
{
    const size_t n = truth.size(), m = found.size();
    // cost[i][j]: the errors of the best alignment of the first i truth and
    // the first j found measures; step 0 pairs, 1 leaves a truth measure
    // out, 2 a found one.
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
    std::vector<std::vector<int>> step(n + 1, std::vector<int>(m + 1, 0));
    std::vector<std::vector<Counts>> pair(n, std::vector<Counts>(m));
    // The borders have one way to go: with no found measures left each truth measure is skipped,
    // and the other way round. This also keeps the walk back below from stepping under index 0.
    for (size_t i = 1; i <= n; ++i) {
        cost[i][0] = cost[i - 1][0] + static_cast<int>(truth[i - 1].items.size());
        step[i][0] = 1;
    }
    for (size_t j = 1; j <= m; ++j) {
        cost[0][j] = cost[0][j - 1] + static_cast<int>(found[j - 1].items.size());
        step[0][j] = 2;
    }
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            pair[i - 1][j - 1] = ScoreMeasure(truth[i - 1], found[j - 1]);
            // Pairing wins ties, because the two skips must be strictly cheaper. If truth has two
            // measures of 4 items and only the second was found without errors, cost[1][0] is 4
            // and pairing adds 0, so cost[2][1] is 4.
            int best = cost[i - 1][j - 1] + pair[i - 1][j - 1].Errors();
            int how = 0;
            const int skipTruth = cost[i - 1][j] + static_cast<int>(truth[i - 1].items.size());
            const int skipFound = cost[i][j - 1] + static_cast<int>(found[j - 1].items.size());
            if (skipTruth < best) {
                best = skipTruth;
                how = 1;
            }
            if (skipFound < best) {
                best = skipFound;
                how = 2;
            }
            cost[i][j] = best;
            step[i][j] = how;
        }
    Counts total;
    total.measuresPrinted = static_cast<int>(n);
    total.measuresFound = static_cast<int>(m);
    size_t i = n, j = m;
    // Walks back from the full lists to the start along the recorded steps. Paired measures bring
    // their own counts; skipped ones add their items as missing or extra, so truthItems covers all
    // truth measures whichever way was taken.
    while (i > 0 || j > 0) {
        if (step[i][j] == 0) {
            total += pair[i - 1][j - 1];
            ++total.measuresPaired;
            --i;
            --j;
        } else if (step[i][j] == 1) {
            total.truthItems += static_cast<int>(truth[i - 1].items.size());
            total.missing += static_cast<int>(truth[i - 1].items.size());
            --i;
        } else {
            total.extra += static_cast<int>(found[j - 1].items.size());
            --j;
        }
    }
    return total;
}

// Reads a length in quarters, "3" or "3/2", into ticks; "3/2" gives 3 * kTicksPerQuarter / 2,
// rounded down when it does not divide evenly. Empty text, negative values and a zero denominator
// are refused, and ticks is then unchanged.
bool ParseQuarters(const QString& text, std::int64_t& ticks)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok = parts.size() <= 2;
    const qlonglong numerator = ok ? parts[0].toLongLong(&ok) : 0;
    qlonglong denominator = 1;
    if (ok && parts.size() == 2)
        denominator = parts[1].toLongLong(&ok);
    // The cap of 2^40 leaves room in 64 bits for the multiplication below.
    if (!ok || denominator <= 0 || numerator < 0 || numerator > (1LL << 40))
        return false;
    ticks = numerator * kTicksPerQuarter / denominator;
    return true;
}

namespace {

// The items of one event object ({"staff", "onset", "duration", "rest",
// "pitches", "grace"}), its staff moved by staffOffset.
bool AddEvent(const QJsonObject& event, int staffOffset, Measure& measure, std::string& error)
{
    Item item;
    item.staff = event.value("staff").toInt(-1);
    item.grace = event.value("grace").toBool();
    // The staff is tested before the offset is added; otherwise a missing staff, read as -1, could
    // turn into a valid staff of the part before.
    if (item.staff < 0 || !ParseQuarters(event.value("onset").toString(), item.onset) ||
        !ParseQuarters(event.value("duration").toString(), item.duration)) {
        error = "an event without a staff, onset or duration";
        return false;
    }
    item.staff += staffOffset;
    const QJsonArray pitches = event.value("pitches").toArray();
    // An event without pitches is taken as a rest. A chord becomes one item per pitch, all with
    // the same onset and duration, so its notes are scored separately.
    if (event.value("rest").toBool() || pitches.isEmpty()) {
        item.pitch = "rest";
        measure.items.push_back(item);
        return true;
    }
    for (const QJsonValue& pitch : pitches) {
        item.pitch = pitch.toString().toStdString();
        measure.items.push_back(item);
    }
    return true;
}

} // namespace

// Keeps the measures in the order of the array, with staff numbers as they stand. After false the
// list may be partly filled.
bool TruthMeasures(const QJsonObject& truth, std::vector<Measure>& measures, std::string& error)
{
    measures.clear();
    const QJsonValue list = truth.value("measures");
    if (!list.isArray()) {
        error = "the truth has no measures";
        return false;
    }
    for (const QJsonValue& value : list.toArray()) {
        Measure measure;
        for (const QJsonValue& event : value.toObject().value("events").toArray())
            if (!AddEvent(event.toObject(), 0, measure, error))
                return false;
        measures.push_back(std::move(measure));
    }
    return true;
}

// The dump lists measures per part with staves numbered within the part, whereas the truth has one
// measure for all staves. Offsets and merging by number bring it to the same form. The result is
// filled at the very end, so it is empty after false.
bool DumpMeasures(const QJsonObject& dump, std::vector<Measure>& measures, std::string& error)
{
    measures.clear();
    if (!dump.value("parts").isArray() || !dump.value("measures").isArray()) {
        error = "the dump has no parts or measures";
        return false;
    }
    std::vector<int> offsets;
    int staves = 0;
    // Each part's offset is the number of staves before it. Parts of 1 and 2 staves get offsets 0
    // and 1, so staff 1 of the second part becomes staff 2.
    for (const QJsonValue& part : dump.value("parts").toArray()) {
        offsets.push_back(staves);
        staves += static_cast<int>(part.toObject().value("staves").toArray().size());
    }
    std::map<int, Measure> byNumber;
    for (const QJsonValue& value : dump.value("measures").toArray()) {
        const QJsonObject object = value.toObject();
        const int part = object.value("part").toInt(-1);
        if (part < 0 || part >= static_cast<int>(offsets.size())) {
            error = "a measure of an unknown part";
            return false;
        }
        // Measures with the same number share one entry, whichever part they come from. The map
        // also puts them in ascending order, which the alignment in ScorePage relies on.
        Measure& measure = byNumber[object.value("number").toInt()];
        for (const QJsonValue& event : object.value("events").toArray())
            if (!AddEvent(event.toObject(), offsets[static_cast<size_t>(part)], measure, error))
                return false;
    }
    for (auto& [number, measure] : byNumber)
        measures.push_back(std::move(measure));
    return true;
}

// Indexed by the kind's value, so the keys must stand in the order of the enum. A kind added
// without a key here would yield a null pointer.
const char* SymbolKey(SymbolKind kind)
{
    static constexpr const char* kKeys[kSymbolKinds] = {"dynamics", "trills", "articulations", "fermatas", "mordents"};
    return kKeys[kind];
}

// A kind the truth does not mention counts as 0.
SymbolCounts TruthSymbols(const QJsonObject& truth)
{
    SymbolCounts counts{};
    const QJsonObject symbols = truth.value("symbols").toObject();
    for (int k = 0; k < kSymbolKinds; ++k)
        counts[k] = symbols.value(SymbolKey(static_cast<SymbolKind>(k))).toInt();
    return counts;
}

SymbolCounts DumpSymbols(const QJsonObject& dump)
{
    SymbolCounts counts{};
    for (const QJsonValue& value : dump.value("measures").toArray()) {
        const QJsonObject measure = value.toObject();
        counts[kDynamics] += static_cast<int>(measure.value("dynamics").toArray().size());
        for (const QJsonValue& mark : measure.value("marks").toArray()) {
            const QString name = mark.toObject().value("name").toString();
            // Marks with any other name, even an empty one, count as articulations, so a new kind
            // of mark needs its own case here to stay out of that sum.
            const SymbolKind kind = name == "trill"                                   ? kTrills
                                    : name == "fermata"                               ? kFermatas
                                    : name == "mordent" || name == "inverted mordent" ? kMordents
                                                                                      : kArticulations;
            ++counts[kind];
        }
    }
    return counts;
}

} // namespace bv::evalset
