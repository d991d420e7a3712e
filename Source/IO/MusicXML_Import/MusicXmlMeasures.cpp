// The measure level of the MusicXML import: the measure loop with its time
// position, attributes, backup and forward, barlines, print and directions.
#include "IO/MusicXML_Import/MusicXmlImporter.h"

#include "IO/MusicXML_Import/XmlTree.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

namespace bv {

namespace musicxml {

// Time positions stay far inside 64 bits, whatever the durations say.
constexpr std::int64_t kMaxTime = std::int64_t{1} << 40;
// Bounds the "fifths" value both ways, so a key carries at most seven sharps or seven flats.
constexpr int kMaxFifths = 7;
// Longer bars (in divisions) are all scaled as this one.
constexpr std::int64_t kMaxBarDivisions = std::int64_t{1} << 62;
// Bounds a transposition in semitones either way; 48 is four octaves.
constexpr int kMaxTransposition = 48;
// Bounds both the number of lines of a staff and the line numbers a tuning may name, so a tuning
// vector never grows past 16 entries through ImportStaffDetails.
constexpr int kMaxStaffLines = 16;
constexpr int kMaxRepeatCount = 255;
// Bounds the two numbers of the written time signature. RecomputeUnits works on the values as
// read, not on these bounded ones.
constexpr int kMaxSignatureValue = 128;
// Tempo marks are held within this range: a per-minute of 208 is stored as 200, one of 20 as 30.
constexpr int kTempoMin = 30;
constexpr int kTempoMax = 200;
// Used when a metronome element gives no per-minute number that ParseWholeNumber accepts.
constexpr int kDefaultTempo = 120;
constexpr int kMaxTempoDots = 3;
// A gap in a voice is filled up to this many quarters, with this many
// hidden rests at most.
constexpr std::int64_t kMaxGapQuarters = 64;
// Ends the fill loop of FillVoiceGap even where the pieces are short. 64 quarters need only 8
// rests of the longest kind, which lasts 8 quarters.
constexpr int kMaxGapRests = 32;

// Brings a running time back into 0 to 2^40. A backup that goes past the start of the bar
// therefore lands on 0, and later sums such as time plus a 32-bit duration cannot overflow.
std::int64_t ClampTime(std::int64_t nTime)
{
    return std::clamp<std::int64_t>(nTime, 0, kMaxTime);
}

// Looks at direct children only and returns the first match in file order, or null. The element
// stays owned by the tree.
const CBVXmlElement* FindChild(const CBVXmlElement& element, const char* pszName)
{
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetName() == pszName)
            return pChild;
    }
    return nullptr;
}

// The value of the named child, or the fallback without one.
std::int32_t ChildValue(const CBVXmlElement& element, const char* pszName, std::int32_t nFallback)
{
    const CBVXmlElement* pChild = FindChild(element, pszName);
    // The fallback covers a missing child only. A child that is there but holds no number still
    // goes through MusicXmlInteger.
    return pChild ? MusicXmlInteger(pChild->GetText()) : nFallback;
}

int ClefKind(const CString& strSign, int nLine)
{
    if (strSign == "G")
        return nLine == 2 ? 1 : 0;
    if (strSign == "F")
        return nLine == 4 ? 2 : 0;
    if (strSign == "C") {
        switch (nLine) {
        case 1:
            return 12;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 5;
        default:
            return 0;
        }
    }
    if (strSign == "TAB")
        return 11;
    if (strSign == "percussion")
        return 10;
    return 0;
}

// Maps the name of a child of "dynamics" to a symbol kind. Several names share one kind: four or
// more p give 13, four or more f give 14. A name outside the table gives 0, which ImportDynamics
// skips.
int DynamicKind(const CString& strName)
{
    static const struct
    {
        const char* name;
        int kind;
    } kinds[] = {{"pppppp", 13}, {"ppppp", 13}, {"pppp", 13}, {"ppp", 3},    {"pp", 4},     {"p", 5},
                 {"mp", 6},      {"mf", 7},     {"f", 8},     {"ff", 9},     {"fff", 10},   {"ffff", 14},
                 {"fffff", 14},  {"ffffff", 14}, {"fp", 15}};
    for (const auto& entry : kinds) {
        if (strName == entry.name)
            return entry.kind;
    }
    return 0;
}

// Gives the 1-based place of the text in the table, so "Lento" is 1 and "a tempo" is 9, and 0 for
// no match. The whole text has to match: "Allegro moderato" gives 0. The order of the words is the
// numbering, and the loop bound has to follow the table's length.
int TempoWordKind(const CString& strText)
{
    static const char* const words[] = {"Lento",  "Largo",  "Adagio",      "Andante", "Allegro",
                                        "Allegretto", "Presto", "Prestissimo", "a tempo"};
    for (int i = 0; i < 9; ++i) {
        if (strText == words[i])
            return i + 1;
    }
    return 0;
}

// A whole decimal number with optional surrounding whitespace; false for
// anything else and for values beyond 100,000.
bool ParseWholeNumber(const CString& strText, int& nValue)
{
    const char* p = strText.GetString();
    if (!p)
        return false;
    // Only these four characters count as whitespace, whatever the locale.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (isSpace(*p))
        ++p;
    std::int64_t n = 0;
    int nDigits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        // The limit counts digits, leading zeros included, so "0000120" is refused although its
        // value is small. It also keeps the sum far from overflow on a long run of digits.
        if (++nDigits > 6)
            return false;
    }
    while (isSpace(*p))
        ++p;
    // Reaching the end of the text is required, so "120.5" and "c. 120" fail while " 120 " gives
    // 120. The output is written only on success, and callers can keep a default in it.
    if (nDigits == 0 || *p != '\0' || n > 100000)
        return false;
    nValue = static_cast<int>(n);
    return true;
}

// The staves a "staff-details" describes: the numbered one, else all.
std::vector<MusicXmlStaffEntry*> TargetsOf(MusicXmlPartInfo& info, MusicXmlStaffEntry* pEntry)
{
    std::vector<MusicXmlStaffEntry*> targets;
    // The returned pointers are borrowed from the part info and hold only as long as its staff
    // entries do.
    if (pEntry) {
        targets.push_back(pEntry);
        return targets;
    }
    for (const auto& pOther : info.staves) {
        if (pOther)
            targets.push_back(pOther.get());
    }
    return targets;
}

// A 1-based number of the file (staff, wedge) as a 0-based index; numbers
// below 1 give -1.
int ZeroBasedIndex(std::int32_t nNumber)
{
    // Testing before subtracting keeps the smallest 32-bit value from overflowing.
    return nNumber >= 1 ? nNumber - 1 : -1;
}

} // namespace musicxml

using namespace musicxml;

// --- conversions -----------------------------------------------------------------------------

void MusicXmlImporter::RecomputeUnits()
{
    // Sets the scale from divisions to position units, in which a full bar spans about 32768.
    // Exactly one of two modes is in force afterwards: whole units per division, or, when this
    // field is above 0, a scaling by the bar length. Run it after each change of divisions, beats
    // or beat type, since TimePosition and ClefPosition read only its results.
    m_nExactBarDivisions = 0;
    // Zero here would divide by zero below, so a fixed scale of 8 units per division is used
    // instead.
    if (m_nBeatType == 0) {
        m_nUnitsPerDivision = 8;
        return;
    }
    // Beats x divisions x 4 of two 32-bit values passes 64 bits: the
    // product is taken in 128 bits and the bar length bounded.
    __extension__ typedef __int128 Wide;
    // The factor 4 turns quarters into whole notes. For 4/4 with 24 divisions this is 4 * 24 * 4 /
    // 4 = 96 divisions in the bar; for 3/8 it is 3 * 24 * 4 / 8 = 36.
    const Wide nProduct = static_cast<Wide>(m_nBeats) * m_nDivisions * 4 / m_nBeatType;
    const std::int64_t nBarDivisions =
        static_cast<std::int64_t>(std::clamp<Wide>(nProduct, -kMaxBarDivisions, kMaxBarDivisions));
    // A negative beat count or beat type also ends up here, so the scale below is never negative.
    if (nBarDivisions <= 0) {
        // A bar of zero divisions: as before any time signature.
        m_nUnitsPerDivision = 8;
        return;
    }
    // Rounds down: 96 divisions give 341 units each, and the bar then ends at 32736 rather than
    // 32768. Positions stay in order and inside the bar.
    m_nUnitsPerDivision = static_cast<std::int32_t>(32768 / nBarDivisions);
    // A bar of more than 32768 divisions has less than one unit per division, and a factor of 0
    // would put all its events at one position. Its length is kept so that each time is scaled as
    // a fraction of the bar instead.
    if (m_nUnitsPerDivision == 0)
        m_nExactBarDivisions = nBarDivisions;
}

// Converts a time in divisions to a position in the bar and adds an offset in units. The offset
// orders things that share a time, so it must stay smaller than one division's units to keep
// neighbours apart.
std::int32_t MusicXmlImporter::TimePosition(std::int64_t nTime, std::int64_t nOffset) const
{
    // The extra 1 leaves room for EventPosition, which asks for the end of a division. At most
    // 2^40 + 1 times 32768 is about 2^55, which fits 64 bits in either mode.
    const std::int64_t t = std::clamp<std::int64_t>(nTime, 0, kMaxTime + 1);
    // With a bar of 65536 divisions, time 16384 becomes 16384 * 32768 / 65536 = 8192, a quarter of
    // the bar. Multiplying first keeps the precision that dividing first would lose.
    const std::int64_t nScaled =
        m_nExactBarDivisions > 0 ? t * 32768 / m_nExactBarDivisions : t * m_nUnitsPerDivision;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nScaled + nOffset, 0, INT_MAX));
}

// Places an event at the end of its division, which leaves the units before it free for what has
// to come first. With 341 units, time 24 and offset -1 give 25 * 341 - 1 = 8524. Callers pass -1
// for rests, pedals and tempo marks and -2 for dynamics, so a dynamic sits one unit ahead of a
// rest of the same time.
std::int32_t MusicXmlImporter::EventPosition(std::int64_t nTime, int nOffset) const
{
    return TimePosition(ClampTime(nTime) + 1, nOffset);
}

std::int32_t MusicXmlImporter::ClefPosition(std::int64_t nTime) const
{
    // With 341 units, time 24 gives 24 * 341 = 8184. The event of time 23 lies at 8183 and that of
    // time 24 at 8524, so the clef falls between them. EventPosition would put it too late for the
    // event it governs.
    const std::int64_t t = ClampTime(nTime);
    // At the start of division t: after the event of division t - 1 (at
    // its last unit), ahead of the grace notes and the event of division t.
    const std::int64_t nScaled =
        m_nExactBarDivisions > 0 ? t * 32768 / m_nExactBarDivisions : t * m_nUnitsPerDivision;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nScaled, 0, INT_MAX));
}

// Picks a duration kind and dots from a length in quarters. The first row not longer than the
// length wins, so a length between rows is rounded down. With 24 divisions, 36 is 1.5 quarters and
// gives kind 4 with one dot; 60 is 2.5 quarters and gives kind 3 without dots.
void MusicXmlImporter::DurationFromDivisions(std::int64_t nDuration, int& nKind, int& nDots) const
{
    const double q = static_cast<double>(nDuration) / static_cast<double>(m_nDivisions > 0 ? m_nDivisions : 1);
    // The rows must stay in falling order of length, because the search stops at the first that
    // fits. Each kind lasts half as long as the one before it: kind 1 is 8 quarters, kind 4 is
    // one.
    static const struct
    {
        double atLeast;
        int kind;
        int dots;
    } rows[] = {{8, 1, 0},   {6, 2, 1},    {4, 2, 0},     {3.5, 3, 2},     {3, 3, 1},  {2, 3, 0},
                {1.5, 4, 1}, {1, 4, 0},    {0.5, 5, 0},   {0.25, 6, 0},    {0.125, 7, 0}, {0.0625, 8, 0}};
    for (const auto& row : rows) {
        if (q >= row.atLeast) {
            nKind = row.kind;
            nDots = row.dots;
            return;
        }
    }
    // Anything shorter than the last row, a zero duration included, becomes the shortest kind.
    nKind = 9;
    nDots = 0;
}

// Staff and bar are 0-based. Null comes back when the part has no such entry or the entry has no
// staff yet, and callers in this file test for it before they insert.
CMeasure* MusicXmlImporter::GetMeasure(int nPart, int nStaff, int nBar)
{
    MusicXmlStaffEntry* pEntry = GetStaffEntry(nPart, nStaff);
    if (!pEntry || !pEntry->staff)
        return nullptr;
    return pEntry->staff->GetMeasure(nBar);
}

// --- the measure loop ------------------------------------------------------------------------

bool MusicXmlImporter::EnsureBar(int nBar)
{
    // Appends bars to the current part until the 0-based index exists. A bar that is already
    // there, as when another staff group reached it first, is left as it is.
    if (!m_pPart || nBar < 0)
        return false;
    CSystemManager* pManager = m_pPart->GetManager();
    // The budget is asked for the whole final number of bars before any is inserted, so a refused
    // request adds nothing. The sum is taken in 64 bits because the largest index plus 1 would
    // overflow an int.
    if (pManager->GetSystemCount() <= nBar && !FitsBudget(pManager->GetStaffCount(), std::int64_t{nBar} + 1))
        return false;
    while (pManager->GetSystemCount() <= nBar) {
        // Each bar takes two fresh ids, one for the system and one for its barline.
        const std::uint32_t nBarId = m_pTransaction->NewObjectId();
        const std::uint32_t nBarlineId = m_pTransaction->NewObjectId();
        CSystem* pBar = pManager->InsertSystem(nBarId, nBarlineId, pManager->GetSystemCount(), false);
        if (!pBar)
            return false;
        pBar->FillMissingMeasures();
    }
    return pManager->GetSystem(nBar) != nullptr;
}

// Gives the bar the line count of each staff. An entry with -1 follows the count shared by the
// part, while 0 is a real count of its own. ImportMeasure calls it at the start and again after
// each "attributes", which may have changed either number.
void MusicXmlImporter::ApplyStaffLines(int nBar, int nPart)
{
    MusicXmlPartInfo* pInfo = GetPartInfo(nPart);
    if (!pInfo)
        return;
    for (const auto& pEntry : pInfo->staves) {
        if (pEntry && pEntry->staff) {
            if (CMeasure* pMeasure = pEntry->staff->GetMeasure(nBar))
                pMeasure->SetStaffLines(pEntry->lines >= 0 ? pEntry->lines : m_nStaffLines);
        }
    }
}

// Collects the measures of all staves in the bar, and gives an empty list when there is no part or
// no such bar. ImportMeasure relies on that for the bar before the first.
std::vector<CMeasure*> MusicXmlImporter::BarMeasures(int nBar) const
{
    std::vector<CMeasure*> measures;
    if (CSystem* pBar = m_pPart ? m_pPart->GetManager()->GetSystem(nBar) : nullptr) {
        for (int i = 0; i < pBar->GetMeasureCount(); ++i)
            measures.push_back(pBar->GetMeasure(i));
    }
    return measures;
}

// Reads one bar in file order. A running time in divisions starts at 0, is advanced or set back by
// the elements, and is passed to the handlers, which turn it into positions. The return value
// tells whether the bar could be made, not whether each element was understood.
bool MusicXmlImporter::ImportMeasure(const CBVXmlElement& element, int nBar, int nPart)
{
    if (!EnsureBar(nBar))
        return false;
    // These lists are members, so what the bar before left in them has to go before the first note
    // is read. The rest of the bar's state is a fresh local object.
    m_tuplets.clear();
    m_pendingPitches.clear();
    MusicXmlMeasureState state;
    state.bar = nBar;
    state.part = nPart;
    // An empty measure still keeps its bar, so the following ones stay at their index.
    if (element.GetChildCount() == 0)
        return true;

    ApplyStaffLines(nBar, nPart);
    // A new bar starts under the clef the bar before ends with (a clef
    // changed inside that bar included), which the notes read.
    if (MusicXmlPartInfo* pInfo = GetPartInfo(nPart)) {
        // Only staves whose clef differs are updated. This has to come before the element loop,
        // and before the timing hold, so that notes are read under the right clef.
        for (const auto& pEntry : pInfo->staves) {
            CMeasure* pMeasure = pEntry && pEntry->staff ? pEntry->staff->GetMeasure(nBar) : nullptr;
            CMeasure* pPrevious = pMeasure ? pMeasure->GetPreviousMeasure() : nullptr;
            if (pPrevious && pPrevious->GetEndClefChunk() && pMeasure->GetClefChunk() != pPrevious->GetEndClefChunk())
                pMeasure->UpdateClefs(pPrevious->GetEndClefChunk());
        }
    }
    // The bar (and the bar before, which ties reach back into) is timed once
    // when its elements are in, not on each insertion.
    std::vector<CMeasure*> held = BarMeasures(nBar - 1);
    const std::vector<CMeasure*> bar = BarMeasures(nBar);
    held.insert(held.end(), bar.begin(), bar.end());
    std::optional<CMeasure::TimingHold> timing;
    // The hold has to cover both bars before the first element is read, and is released by hand
    // below.
    timing.emplace(std::move(held));
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "attributes") {
            ImportAttributes(*pChild, nPart, nBar, state.time);
            // Repeated here because the attributes may have changed the line count or brought in
            // staves that the call above did not reach.
            ApplyStaffLines(nBar, nPart);
        } else if (strName == "note") {
            ImportNote(*pChild, state);
            state.time = ClampTime(state.time);
        } else if (strName == "backup") {
            // Setting the time back leaves voiceEnds as it is. That difference lets SlotFreeAt see
            // that a slot is already filled past the new time.
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                // A negative duration (invalid) never moves the time on.
                if (p->GetName() == "duration")
                    state.time = ClampTime(state.time - std::max(0, MusicXmlInteger(p->GetText())));
            }
        } else if (strName == "forward") {
            ImportForward(*pChild, state);
        } else if (strName == "direction") {
            // Staff numbers below 1 count as staff 1.
            const int nStaff = std::max(0, ZeroBasedIndex(ChildValue(*pChild, "staff", 1)));
            // -1 stands for a direction without a voice. It is only handed on to the wedge code.
            int nVoice = -1;
            // Voices fold onto four slots: voice 5 gives 0, like voice 1. The subtraction is done
            // in 64 bits because the smallest 32-bit value minus 1 would overflow.
            if (const CBVXmlElement* pVoice = FindChild(*pChild, "voice"))
                nVoice = static_cast<int>((static_cast<std::int64_t>(MusicXmlInteger(pVoice->GetText())) - 1) % 4);
            // One direction can hold several "direction-type" elements; they all share the same
            // time, staff and voice.
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                if (p->GetName() == "direction-type")
                    ImportDirectionType(*p, nPart, nBar, state.time, nStaff, nVoice);
            }
        } else if (strName == "barline") {
            ImportBarline(*pChild, nPart, nBar);
        } else if (strName == "print") {
            ImportPrint(*pChild, nBar);
        }
    }

    // The order from here matters: beams and pending pitches are finished while the timing is
    // still held, then the hold ends, and only then is the layout done, on timed events.
    ReleaseBeams(false);
    SettlePitches();
    timing.reset();
    if (MusicXmlPartInfo* pInfo = GetPartInfo(nPart)) {
        for (const auto& pEntry : pInfo->staves) {
            if (!pEntry || !pEntry->staff)
                continue;
            if (CMeasure* pMeasure = pEntry->staff->GetMeasure(nBar)) {
                // Visibility is applied after all elements are in, so a "print-object" counts for
                // the bar wherever in it the attributes stand.
                pMeasure->ApplyHidden(!m_bStaffShown);
                // The measures after this one are laid out when their own
                // turn comes (they hold nothing yet), so the ripple through
                // them is left out: it made the import quadratic in the bar
                // count. The grace events of the measure before still see
                // this one's events.
                pMeasure->Relayout(m_pTransaction, false, true);
                if (CMeasure* pPrevious = pMeasure->GetPreviousMeasure())
                    pPrevious->Relayout(m_pTransaction, true, true);
            }
        }
    }
    return true;
}

// Stores the break wish in parameter 2 of the bar's begin barline: 1 for a new page, 2 for staying
// on the line, 0 for neither. A new page wins when both are given. Without a wish the 0 is still
// written and replaces an earlier value.
void MusicXmlImporter::ImportPrint(const CBVXmlElement& element, int nBar)
{
    bool bNewPage = false;
    bool bKeepLine = false;
    for (const CBVXmlAttribute* p = element.GetFirstAttribute(); p; p = p->GetNextAttribute()) {
        // Any value but "no" asks for the page, while for "new-system" only an explicit "no" has a
        // meaning here.
        if (p->GetName() == "new-page" && !(p->GetValue() == "no"))
            bNewPage = true;
        else if (p->GetName() == "new-system" && p->GetValue() == "no")
            bKeepLine = true;
    }
    CSystem* pBar = m_pPart ? m_pPart->GetManager()->GetSystem(nBar) : nullptr;
    if (CBarlineChunk* pBarline = pBar ? pBar->GetBeginBarline() : nullptr)
        pBarline->ChangeParameters(m_pTransaction, 2, bNewPage ? 1 : bKeepLine ? 2 : 0);
}

// --- attributes ------------------------------------------------------------------------------

void MusicXmlImporter::StartKey(CMeasure* pMeasure, int nCount, int nFamily)
{
    // A key that already starts here (a second "key", or one copied by
    // "staves") takes the values; a new one would orphan it.
    CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
    // A measure may also report a key that began in an earlier bar. Changing that one would alter
    // the earlier bars too, so a new key is inserted unless the key starts right here.
    if (!pKey || !pKey->StartsIn(pMeasure))
        pKey = InsertKeySignature(m_pTransaction, m_pTransaction->NewObjectId(), pMeasure);
    if (pKey)
        pKey->SetKey(nCount, nFamily, true);
}

// Handles the children in file order, which matters: new divisions set the scale for a clef after
// them, and "staves" can copy a key read before it. Tuning is left to the end.
bool MusicXmlImporter::ImportAttributes(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime)
{
    MusicXmlPartInfo* pInfo = GetPartInfo(nPart);
    if (!pInfo)
        return false;
    bool bTuning = false;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "divisions") {
            const std::int32_t nValue = MusicXmlInteger(pChild->GetText());
            // Divisions below 1 cannot scale anything. The rest of the element is then skipped,
            // while what was read before it stays.
            if (nValue < 1)
                return false;
            m_nDivisions = nValue;
            RecomputeUnits();
        } else if (strName == "key") {
            // The sign picks the family and the size the count: -3 becomes three flats, 2 becomes
            // two sharps. 0 gives a count of 0 in the flat family.
            const int nFifths = std::clamp(ChildValue(*pChild, "fifths", 0), -kMaxFifths, kMaxFifths);
            std::vector<CMeasure*> measures;
            for (const auto& pEntry : pInfo->staves) {
                if (pEntry && pEntry->staff) {
                    if (CMeasure* pMeasure = pEntry->staff->GetMeasure(nBar))
                        measures.push_back(pMeasure);
                }
            }
            for (CMeasure* pMeasure : measures)
                StartKey(pMeasure, std::abs(nFifths), nFifths > 0 ? kKeySharps : kKeyFlats);
        } else if (strName == "time") {
            ImportTime(*pChild, nPart, nBar);
        } else if (strName == "staves") {
            ImportStaves(*pChild, nPart, nBar);
        } else if (strName == "clef") {
            ImportClef(*pChild, nPart, nBar, nTime);
        } else if (strName == "staff-details") {
            ImportStaffDetails(*pChild, *pInfo);
            bTuning = true;
        } else if (strName == "transpose") {
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                if (p->GetName() != "chromatic" || p->GetText().IsEmpty())
                    continue;
                const int nSemitones =
                    std::clamp<std::int32_t>(MusicXmlInteger(p->GetText()), -kMaxTransposition, kMaxTransposition);
                // The transposition goes to the instruments of the part's first staff, one for
                // each of the four voices. The first "chromatic" with text decides, and the loop
                // ends there.
                if (MusicXmlStaffEntry* pEntry = GetStaffEntry(*pInfo, 0)) {
                    for (int nVoice = 0; nVoice < 4; ++nVoice) {
                        if (CMidiInstrument* pInstrument = pEntry->staff->GetInstrument(nVoice, m_pDoc))
                            pInstrument->SetTransposition(nSemitones);
                    }
                }
                break;
            }
        }
    }
    // Lines and tuning reach the tablature clefs the attributes name.
    if (bTuning) {
        ApplyStaffLines(nBar, nPart);
        for (const auto& pEntry : pInfo->staves) {
            if (pEntry && pEntry->staff)
                ApplyTuning(*pEntry, pEntry->staff->GetMeasure(nBar));
        }
    }
    return true;
}

// Records visibility, line count and string tuning in the part's entries. The measures are not
// touched here; ImportAttributes applies lines and tuning once all its children are read.
void MusicXmlImporter::ImportStaffDetails(const CBVXmlElement& element, MusicXmlPartInfo& info)
{
    for (const CBVXmlAttribute* p = element.GetFirstAttribute(); p; p = p->GetNextAttribute()) {
        if (p->GetName() != "print-object")
            continue;
        if (p->GetValue() == "no")
            m_bStaffShown = false;
        else if (p->GetValue() == "yes")
            m_bStaffShown = true;
    }
    // A numbered one describes that staff alone (the tablature staff of a
    // part that also has a staff of notes); without a number, every staff.
    MusicXmlStaffEntry* pEntry = nullptr;
    CString strNumber;
    if (element.GetAttribute("number", strNumber)) {
        const std::int32_t nNumber = MusicXmlInteger(strNumber);
        // A number below 1 counts as the first staff.
        pEntry = GetStaffEntry(info, nNumber >= 1 ? nNumber - 1 : 0);
    }
    if (const CBVXmlElement* pLines = FindChild(element, "staff-lines")) {
        const std::int32_t nLines = std::clamp<std::int32_t>(MusicXmlInteger(pLines->GetText()), 0, kMaxStaffLines);
        if (pEntry) {
            pEntry->lines = nLines;
        } else {
            // A count for all staves replaces the single ones: resetting each entry to -1 makes
            // ApplyStaffLines fall back to this shared value.
            m_nStaffLines = nLines;
            for (const auto& pOther : info.staves) {
                if (pOther)
                    pOther->lines = -1;
            }
        }
    }
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetName() != "staff-tuning")
            continue;
        CString strLine;
        const std::int32_t nLine = pChild->GetAttribute("line", strLine) ? MusicXmlInteger(strLine) : 0;
        // Rejecting the line here keeps the index below from going negative or making the vector
        // huge. A missing "line" attribute counts as 0 and is skipped as well.
        if (nLine < 1 || nLine > kMaxStaffLines)
            continue;
        int nStep = -1;
        int nOctave = -1;
        std::int32_t nAlter = 0;
        for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
            if (p->GetName() == "tuning-step")
                nStep = MusicXmlStep(p->GetText());
            else if (p->GetName() == "tuning-octave")
                nOctave = MusicXmlInteger(p->GetText());
            else if (p->GetName() == "tuning-alter")
                nAlter = std::clamp<std::int32_t>(MusicXmlInteger(p->GetText()), -2, 2);
        }
        // Step and octave must both be present; -1 marks either as missing. The octave is bounded
        // before the key is computed, so a huge number cannot overflow there.
        const int nKey = nStep >= 0 && nOctave >= 0 && nOctave <= 9 ? MusicXmlMidiKey(nStep, nOctave, nAlter) : -1;
        if (nKey < 0 || nKey > 127)
            continue;
        const std::size_t nIndex = static_cast<std::size_t>(nLine - 1);
        for (MusicXmlStaffEntry* pTarget : TargetsOf(info, pEntry)) {
            if (pTarget->tuning.size() <= nIndex)
                pTarget->tuning.resize(nIndex + 1, -1);
            pTarget->tuning[nIndex] = nKey;
        }
    }
}

// Does two separate things: it writes the signature into the bar and sets the beats that scale
// positions. The second happens even when the bar already has its signature.
void MusicXmlImporter::ImportTime(const CBVXmlElement& element, int /*nPart*/, int nBar)
{
    const std::int32_t nBeats = ChildValue(element, "beats", 4);
    const std::int32_t nBeatType = ChildValue(element, "beat-type", 4);
    CSystem* pBar = m_pPart ? m_pPart->GetManager()->GetSystem(nBar) : nullptr;
    if (pBar) {
        CTimeSignatureChunk* pSignature = pBar->GetTimeSignature();
        // A signature carried over from an earlier bar does not start here, so a new one is
        // inserted. One that does start here is kept, and a second "time" in the same bar adds no
        // duplicate.
        if (!pSignature || !pSignature->IsFirstSystem(pBar)) {
            pSignature = InsertTimeSignature(m_pTransaction, pBar, m_pTransaction->NewObjectId());
            if (pSignature)
                pSignature->SetSignature(std::clamp(nBeats, 1, kMaxSignatureValue),
                                         std::clamp(nBeatType, 1, kMaxSignatureValue), true);
        }
    }
    // The values are kept unbounded so that positions follow the real bar length; RecomputeUnits
    // deals with zero, negative and very large ones.
    m_nBeats = nBeats;
    m_nBeatType = nBeatType;
    RecomputeUnits();
}

// Shows the bar on the first n staves of the part, then gives the other staves the key of the
// first. A "key" ahead of "staves" reached only the staves known at that moment, so it has to be
// copied.
void MusicXmlImporter::ImportStaves(const CBVXmlElement& element, int nPart, int nBar)
{
    MusicXmlPartInfo* pInfo = GetPartInfo(nPart);
    if (!pInfo)
        return;
    const int n = std::clamp<std::int32_t>(MusicXmlInteger(element.GetText()), 1, kMaxStavesPerPart);
    for (int i = 0; i < n; ++i) {
        MusicXmlStaffEntry* pEntry = GetStaffEntry(*pInfo, i);
        if (!pEntry)
            return;
        if (CMeasure* pMeasure = pEntry->staff->GetMeasure(nBar))
            pMeasure->ApplyHidden(false);
    }
    CMeasure* pFirst = GetMeasure(nPart, 0, nBar);
    CKeySignatureChunk* pKey = pFirst ? pFirst->GetKeySignatureChunk() : nullptr;
    // Only a key that begins in this bar is copied; one carried over from before is no change to
    // write down here.
    if (!pKey || !pKey->StartsIn(pFirst))
        return;
    const int nCount = pKey->GetCount();
    const int nFamily = pKey->GetFamily();
    for (int i = 1; i < n; ++i) {
        if (CMeasure* pMeasure = GetMeasure(nPart, i, nBar))
            StartKey(pMeasure, nCount, nFamily);
    }
}

void MusicXmlImporter::ImportClef(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime)
{
    int nStaff = 0;
    CString strNumber;
    if (element.GetAttribute("number", strNumber))
        nStaff = std::max(0, ZeroBasedIndex(MusicXmlInteger(strNumber)));
    CString strSign("G");
    if (const CBVXmlElement* pSign = FindChild(element, "sign"))
        strSign = pSign->GetText();
    const int nKind = ClefKind(strSign, ChildValue(element, "line", 2));
    if (nKind == 0)
        return;
    CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar);
    if (!pMeasure)
        return;
    if (CClefChunk* pClef = InsertClef(m_pTransaction, pMeasure, ClefPosition(nTime), m_pTransaction->NewObjectId()))
        pClef->ApplyKind(nKind);
}

// --- backup, forward and barlines ------------------------------------------------------------

int MusicXmlImporter::VoiceSlot(std::int64_t nVoice)
{
    // Folds file voices onto the four slots of a staff: voices 1 to 4 give 0 to 3 and voice 5
    // gives 0 again. Numbers below 1 give -1, no slot.
    return nVoice >= 1 ? static_cast<int>((nVoice - 1) % 4) : -1;
}

// Finds a slot that is not yet filled past the given time, preferring the wished one. Say slot 0
// is filled to 96 and a backup returns to 0: voice 5, which wishes for slot 0, then moves to the
// first slot that ends at or before 0. If all four are busy the wished slot comes back, so the
// caller must still check the event itself.
int MusicXmlImporter::SlotFreeAt(const MusicXmlMeasureState& state, const CMeasure* pMeasure, int nWished,
                                 std::int64_t nTime)
{
    if (!pMeasure)
        return nWished;
    // A slot without an entry has not been written in this bar and counts as ending at 0. Staves
    // are told apart, so the same slot may be busy on one staff and free on another.
    auto endOf = [&](int nSlot) {
        auto it = state.voiceEnds.find({pMeasure->GetStaff(), nSlot});
        return it != state.voiceEnds.end() ? it->second : 0;
    };
    if (nWished < 0 || endOf(nWished) <= nTime)
        return nWished;
    for (int nSlot = 0; nSlot < 4; ++nSlot) {
        if (endOf(nSlot) <= nTime)
            return nSlot;
    }
    return nWished;
}

void MusicXmlImporter::ReachVoiceTime(MusicXmlMeasureState& state, const CMeasure* pMeasure, int nSlot,
                                      std::int64_t nTime)
{
    if (!pMeasure || nSlot < 0)
        return;
    // The lookup creates an entry of 0 for a slot used for the first time. The end only ever
    // grows, so a shorter event written after a backup does not make the slot look free too early.
    std::int64_t& nEnd = state.voiceEnds[{pMeasure->GetStaff(), nSlot}];
    nEnd = std::max(nEnd, ClampTime(nTime));
}

// Fills the stretch between a voice's last event and the new time with hidden rests, since a voice
// may enter late or skip time. With 24 divisions, a gap from 0 to 36 is 48 32nds of a quarter: a
// rest of kind 4 (32) goes to time 0 and one of kind 5 (16) to time 24.
void MusicXmlImporter::FillVoiceGap(MusicXmlMeasureState& state, CMeasure* pMeasure, int nSlot, std::int64_t nTime)
{
    if (!pMeasure || nSlot < 0 || nSlot >= 4 || m_nDivisions < 1)
        return;
    const auto key = std::make_pair<const CStaff*, int>(pMeasure->GetStaff(), int{nSlot});
    auto it = state.voiceEnds.find(key);
    const std::int64_t nFrom = it != state.voiceEnds.end() ? it->second : 0;
    // No gap, or the voice is already past this time.
    if (nFrom >= nTime)
        return;
    // The gap in 32nds of a quarter (the shortest rest), at most a long bar.
    const std::int64_t nEnd32 = std::min<std::int64_t>(ClampTime(nTime), kMaxGapQuarters * m_nDivisions) * 32 /
                                m_nDivisions;
    std::int64_t t32 = nFrom * 32 / m_nDivisions;
    for (int nPieces = 0; t32 < nEnd32 && nPieces < kMaxGapRests; ++nPieces) {
        // The longest rest that fits: kind k lasts 2^(9 - k) 32nds.
        int nKind = 1;
        while (nKind < 9 && (std::int64_t{1} << (9 - nKind)) > nEnd32 - t32)
            ++nKind;
        const std::int64_t nLength = std::int64_t{1} << (9 - nKind);
        if (nLength > nEnd32 - t32)
            break;
        // Back to divisions, rounded down. Fine pieces can fall on the same division: with 3
        // divisions, a gap of 1 is 10 32nds, and its pieces of 8 and 2 both start at division 0.
        // The slot check below ends the filling when the first piece has taken the slot.
        const std::int64_t nDivision = t32 * m_nDivisions / 32;
        const std::int32_t nPosition = EventPosition(nDivision, -1);
        // An event already at this position is shared by the voices, so it is looked up before a
        // new one is made.
        CVerticalEventChunk* pEvent = pMeasure->FindVerticalEventAtPosition(nPosition, true, false);
        if (!pEvent)
            pEvent = InsertVerticalEvent(m_pTransaction, pMeasure, nPosition);
        if (!pEvent || !pEvent->IsVoiceFree(nSlot))
            break;
        CRestChunk* pRest = InsertRest(m_pTransaction, pEvent, nSlot, nKind);
        if (!pRest)
            break;
        // The rests only hold the voice's place in time; the flag keeps them from being drawn.
        pRest->ChangeDurationVisibility(m_pTransaction, true);
        pRest->SetPermanentVoice(nSlot);
        t32 += nLength;
    }
    // The slot counts as filled up to the new time even if the loop stopped early, so the same gap
    // is not tried again by the next event.
    state.voiceEnds[key] = std::max(nFrom, nTime);
}

// Moves the time on and, when a voice is named, writes a rest for the skipped stretch. The steps
// depend on each other: the slot is chosen first, then its gap filled up to the current time, then
// the rest placed, and only then the slot's end recorded.
void MusicXmlImporter::ImportForward(const CBVXmlElement& element, MusicXmlMeasureState& state)
{
    const std::int32_t nDuration = std::max(0, ChildValue(element, "duration", 0));
    const int nStaff = std::max(0, ZeroBasedIndex(ChildValue(element, "staff", 1)));
    if (const CBVXmlElement* pVoice = FindChild(element, "voice")) {
        int nSlot = VoiceSlot(MusicXmlInteger(pVoice->GetText()));
        int nKind = 0;
        int nDots = 0;
        DurationFromDivisions(nDuration, nKind, nDots);
        if (CMeasure* pMeasure = GetMeasure(state.part, nStaff, state.bar)) {
            nSlot = SlotFreeAt(state, pMeasure, nSlot, state.time);
            FillVoiceGap(state, pMeasure, nSlot, state.time);
            const std::int32_t nPosition = EventPosition(state.time, -1);
            CVerticalEventChunk* pEvent = pMeasure->FindVerticalEventAtPosition(nPosition, true, false);
            if (!pEvent)
                pEvent = InsertVerticalEvent(m_pTransaction, pMeasure, nPosition);
            if (pEvent) {
                // The slot may be taken in this event although voiceEnds called it free, or all
                // slots may have been busy. Any free voice of the event will do then; without one
                // no rest is written.
                if (!pEvent->IsVoiceFree(nSlot))
                    nSlot = pEvent->FindFreeVoice();
                if (nSlot >= 0) {
                    if (CRestChunk* pRest = InsertRest(m_pTransaction, pEvent, nSlot, nKind)) {
                        pRest->SetDotCount(nDots);
                        pRest->SetPermanentVoice(nSlot);
                        // Recorded only for a rest that was really inserted, and with the slot
                        // finally used. The exact duration counts, not the rounded one of the
                        // rest's kind.
                        ReachVoiceTime(state, pMeasure, nSlot, state.time + nDuration);
                    }
                }
            }
        }
    }
    // Every "forward" moves the time on, with or without a voice.
    state.time = ClampTime(state.time + nDuration);
}

// Combines the style and repeat of the element with the kind the barline already has. Repeats that
// meet at one barline merge this way: an end repeat that then gets a forward repeat becomes
// BARLINE_END_BEGIN_REPEAT. A combination without a rule leaves the kind alone.
void MusicXmlImporter::ImportBarline(const CBVXmlElement& element, int /*nPart*/, int nBar)
{
    bool bLeft = false;
    CString strLocation;
    // Without a location the barline is the right one. A location other than left or right is not
    // imported.
    if (element.GetAttribute("location", strLocation)) {
        if (strLocation == "left")
            bLeft = true;
        else if (!(strLocation == "right"))
            return;
    }
    int nStyle = 0;
    int nDirection = 0;
    int nTimes = 2;
    // The index in this table is the style number used in the switch below, so the order must not
    // change. An unknown style stays 0, like "regular".
    static const char* const styles[] = {"regular",     "dotted",      "dashed",      "heavy", "light-light",
                                         "light-heavy", "heavy-light", "heavy-heavy", "none"};
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetName() == "bar-style") {
            for (int i = 0; i < 9; ++i) {
                if (pChild->GetText() == styles[i])
                    nStyle = i;
            }
        } else if (pChild->GetName() == "repeat") {
            CString strValue;
            if (pChild->GetAttribute("direction", strValue)) {
                if (strValue == "backward")
                    nDirection = 1;
                else if (strValue == "forward")
                    nDirection = 2;
            }
            nTimes = 2;
            if (pChild->GetAttribute("times", strValue)) {
                const std::int32_t nValue = MusicXmlInteger(strValue);
                if (nValue >= 1)
                    nTimes = std::min(nValue, kMaxRepeatCount);
            }
        }
    }
    CSystem* pBar = m_pPart ? m_pPart->GetManager()->GetSystem(nBar) : nullptr;
    CBarlineChunk* pBarline = pBar ? (bLeft ? pBar->GetBeginBarline() : pBar->GetEndBarline()) : nullptr;
    if (!pBarline)
        return;
    const int nKind = pBarline->GetKind();
    int nNew = nKind;
    // Styles 4 and 7 are the two double lines, 5 is "light-heavy" and 6 "heavy-light". Style 5
    // closes a section, as a backward repeat or a final bar; style 6 matters only with a forward
    // repeat.
    switch (nStyle) {
    case 4:
    case 7:
        if (nKind == BARLINE_SINGLE)
            nNew = BARLINE_DOUBLE;
        break;
    case 5:
        if (nDirection == 1) {
            if (nKind == BARLINE_SINGLE)
                nNew = BARLINE_END_REPEAT;
            else if (nKind == BARLINE_BEGIN_REPEAT)
                nNew = BARLINE_END_BEGIN_REPEAT;
        } else if (nKind == BARLINE_SINGLE) {
            nNew = BARLINE_FINAL;
        }
        break;
    case 6:
        if (nDirection == 2) {
            if (nKind == BARLINE_SINGLE)
                nNew = BARLINE_BEGIN_REPEAT;
            else if (nKind == BARLINE_DOUBLE)
                nNew = BARLINE_DOUBLE_BEGIN_REPEAT;
            else if (nKind == BARLINE_FINAL)
                nNew = BARLINE_FINAL_BEGIN_REPEAT;
            else if (nKind == BARLINE_END_REPEAT)
                nNew = BARLINE_END_BEGIN_REPEAT;
            pBarline->ChangeParameters(m_pTransaction, 3, nTimes);
        }
        break;
    default:
        break;
    }
    // The barline is written only on a real change.
    if (nNew != nKind)
        pBarline->SetParameter(0, nNew);
}

// --- directions ------------------------------------------------------------------------------

void MusicXmlImporter::ImportDirectionType(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime,
                                           int nStaff, int nVoice)
{
    // Sends each child to its handler; the offsets passed along decide the order at one time.
    // Dynamics get -2 and so precede the rests, pedals and tempo marks at -1. Other child names
    // are passed over.
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "wedge") {
            ImportWedge(*pChild, nPart, nBar, nTime, nStaff, nVoice);
        } else if (strName == "dynamics") {
            if (CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar))
                ImportDynamics(*pChild, pMeasure, EventPosition(nTime, -2));
        } else if (strName == "pedal") {
            if (!pChild->GetFirstAttribute())
                continue;
            // 1 presses the pedal, 0 releases it.
            int nKind = 1;
            for (const CBVXmlAttribute* p = pChild->GetFirstAttribute(); p; p = p->GetNextAttribute()) {
                if (p->GetName() != "type")
                    continue;
                if (p->GetValue() == "start")
                    nKind = 1;
                else if (p->GetValue() == "stop")
                    nKind = 0;
            }
            if (CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar))
                InsertPedal(m_pTransaction, pMeasure, nKind, EventPosition(nTime, -1));
        } else if (strName == "metronome") {
            ImportMetronome(*pChild, nPart, nBar, nTime, nStaff);
        } else if (strName == "words") {
            ImportWords(*pChild, nPart, nBar, nTime, nStaff);
        }
    }
}

// Inserts one symbol for each child with a known name, all at the same position. Unknown ones are
// left out without a message.
void MusicXmlImporter::ImportDynamics(const CBVXmlElement& element, CMeasure* pMeasure, std::int32_t nPosition)
{
    if (!pMeasure)
        return;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (const int nKind = DynamicKind(pChild->GetName()))
            InsertDynamicSymbol(m_pTransaction, pMeasure, nKind, nPosition);
    }
}

// Gathers beat unit, dots and number from the children in whatever order they come, and inserts
// one mark at the end. An unreadable number is logged, and the mark is still made with the tempo
// held so far, 120 at first.
void MusicXmlImporter::ImportMetronome(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime,
                                       int nStaff)
{
    int nBeatUnit = 0;
    int nDots = 0;
    int nPerMinute = kDefaultTempo;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "beat-unit") {
            nBeatUnit = NoteTypeToDurationKind(pChild->GetText());
        } else if (strName == "beat-unit-dot") {
            ++nDots;
        } else if (strName == "per-minute") {
            int nValue = 0;
            if (ParseWholeNumber(pChild->GetText(), nValue)) {
                nPerMinute = nValue;
            } else {
                CString strLine("MusicXml import: cannot convert ");
                strLine += pChild->GetText();
                strLine += " to tempo value";
                LogError(strLine);
            }
        }
    }
    CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar);
    if (!pMeasure)
        return;
    CTempoMarkChunk* pMark =
        InsertTempoMark(m_pTransaction, pMeasure, EventPosition(nTime, -1), m_pTransaction->NewObjectId());
    // Kind 4, the quarter, stands in for a missing or unknown beat unit.
    if (pMark)
        pMark->ChangeData(m_pTransaction, nBeatUnit == 0 ? 4 : nBeatUnit, std::min(nDots, kMaxTempoDots),
                          std::clamp(nPerMinute, kTempoMin, kTempoMax));
}

// Imports words only as tempo symbols. Any text outside the table of TempoWordKind, such as
// "dolce", is logged and dropped.
void MusicXmlImporter::ImportWords(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime,
                                   int nStaff)
{
    const int nKind = TempoWordKind(element.GetText());
    if (nKind == 0) {
        CString strLine("MusicXML import: invalid Tempo Symbol word ");
        strLine += element.GetText();
        LogError(strLine);
        return;
    }
    CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar);
    if (!pMeasure)
        return;
    InsertTempoSymbol(m_pTransaction, pMeasure, nKind, EventPosition(nTime, -1), m_pTransaction->NewObjectId());
}

// A hairpin needs both ends, which come in separate directions and often in different bars. The
// start is therefore parked in m_wedges under its number, and the stop inserts the hairpin and
// empties the slot. A second start under the same number replaces the parked one.
void MusicXmlImporter::ImportWedge(const CBVXmlElement& element, int nPart, int nBar, std::int64_t nTime,
                                   int nStaff, int nVoice)
{
    CString strValue;
    int nType = 0;
    if (element.GetAttribute("type", strValue)) {
        if (strValue == "crescendo")
            nType = 1;
        else if (strValue == "diminuendo")
            nType = 2;
        else if (strValue == "stop")
            nType = 3;
    }
    // A wedge without a number uses the first slot. A number below 1 gives -1 and is refused
    // below, as is one past the last slot.
    int nSlot = 0;
    if (element.GetAttribute("number", strValue))
        nSlot = ZeroBasedIndex(MusicXmlInteger(strValue));
    if (nType == 0 || nSlot < 0 || nSlot >= kWedgeSlots)
        return;
    CMeasure* pMeasure = GetMeasure(nPart, nStaff, nBar);
    if (!pMeasure)
        return;
    const std::int32_t p = EventPosition(nTime, 0);
    WedgeSlot& slot = m_wedges[static_cast<std::size_t>(nSlot)];
    if (nType != 3) {
        slot.kind = nType;
        slot.measure = pMeasure;
        slot.position = p - 1;
        return;
    }
    // A stop without a start has nothing to close.
    if (!slot.measure)
        return;
    // Slots outlive the part: a stop on another staff, or before its start
    // (the wedge of an earlier part), closes the slot without a hairpin.
    const std::int32_t nStart = std::max(0, slot.position - 1);
    // Bars are compared first because positions start again in each bar; only within one bar does
    // the position decide.
    const int nStartBar = slot.measure->GetIndex();
    const int nEndBar = pMeasure->GetIndex();
    if (slot.measure->GetStaff() == pMeasure->GetStaff() &&
        (nEndBar > nStartBar || (nEndBar == nStartBar && p > nStart))) {
        // With 341 units, a start at time 0 has p = 341, is parked as 340 and begins at 339, where
        // a dynamic of that time also sits. A stop at time 24 ends at 25 * 341 = 8525, just past
        // the event at 8524. The voice is the one named with the stop.
        if (CHairpinChunkData* pHairpin = InsertHairpin(m_pTransaction, slot.measure, nStart, pMeasure, p,
                                                        slot.kind == 1 ? kDynamicKindCrescendo
                                                                       : kDynamicKindDecrescendo))
            pHairpin->SetVoice(nVoice);
    }
    slot = WedgeSlot{};
}

} // namespace bv
