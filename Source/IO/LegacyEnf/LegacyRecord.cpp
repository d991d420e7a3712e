/*
 * Decodes one binary record of an old score file into plain fields and translates its raw codes
 * for the importer. ReadHeader takes the tag, count and rectangle, then calls ReadBody, which
 * picks the layout by tag and format version and leaves curves to ReadCurve. The reader's position
 * is the shared state: nothing here realigns it, so each branch has to consume exactly the bytes
 * its version stores, including those it ignores. Coordinates are scaled to score units while
 * being read. The query methods work on the stored fields afterwards and do not touch the stream.
 */
#include "IO/LegacyEnf/LegacyRecord.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EnfStream.h"

#include <cmath>
#include <cstdio>

namespace bv {

namespace {

constexpr int kRecordDefaultResolution = 300;
// From this version on the header has a flags byte and a scaled 16-bit dx.
constexpr int kRectangleVersion285 = 285;

std::int32_t Scaled(EnfStreamReader& reader, int nResolution, bool bSigned)
{
    const std::int32_t v = bSigned ? std::int32_t(reader.ReadI16()) : std::int32_t(reader.ReadU16());
    return LegacyToScoreUnits(v, nResolution);
}

bool TagIs(std::uint32_t tag, const char* text)
{
    return tag == EnfTag(text);
}

bool TagIn(std::uint32_t tag, std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        if (tag == EnfTag(text))
            return true;
    }
    return false;
}

// Rounds half away from the truncated value upward, as the curve rule does.
double RoundCurve(double f)
{
    // 2.5 gives 3 and 2.4 gives 2. For a negative value f - t is never positive, so the fraction
    // is just cut off: -2.7 gives -2.
    const double t = std::trunc(f);
    return (t + 1 - f) <= (f - t) ? t + 1 : t;
}

// The value a mark takes from two bits: 1 when both are set, else 255 when
// the higher one is.
void MarkFromBits(std::int8_t& mark, int nByte, int nHighBit)
{
    // With nHighBit 7 the masks are 128 and 64: a byte of 0xC0 gives 1 and 0x80 gives -1, which is
    // 255 as an unsigned byte. The lower bit alone leaves the mark at its initial value. nHighBit
    // must be at least 1.
    const int nHigh = 1 << nHighBit;
    const int nLow = 1 << (nHighBit - 1);
    if ((nByte & nHigh) && (nByte & nLow))
        mark = 1;
    else if (nByte & nHigh)
        mark = static_cast<std::int8_t>(-1);
}

} // namespace

// Multiplies by 9144 and divides by the resolution, cutting off the fraction: at 300, a value of
// 300 gives 9144 and a value of 1 gives 30.
std::int32_t LegacyToScoreUnits(std::int32_t nValue, int nResolution)
{
    // A resolution of 0 cannot come from a scanner; the default keeps the
    // division defined.
    if (nResolution <= 0)
        nResolution = kRecordDefaultResolution;
    // The unsigned product avoids signed overflow, and the cast back before the division restores
    // the sign, so -300 at 300 gives -9144.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(nValue) * 9144u) / nResolution;
}

// Finds the two inner points by moving each end a fraction u of the way towards a peak, which lies
// beside the midpoint at 0.4 of the chord's length. For a slur from (0,0) to (1000,0) the peak is
// (500,-400) and u is 0.13, giving (65,-52) and (935,-52). Swapping a and b puts the peak on the
// other side, so the order of the arguments matters.
std::optional<std::pair<LegacyPoint, LegacyPoint>> LegacySlurControlPoints(LegacyPoint a, LegacyPoint b, bool bTie)
{
    // Equal points have length 0, which must not reach the divisions below.
    if (a == b)
        return std::nullopt;
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double h = RoundCurve(dy * 0.8 * 0.5) + (std::int64_t(a.x) + b.x) / 2;
    const double o = (std::int64_t(a.y) + b.y) / 2 - RoundCurve(dx * 0.8 * 0.5);
    const double length = std::sqrt(dx * dx + dy * dy);
    double u = 0;
    double limit = 0;
    if (bTie) {
        // Fractions between 0.1 and 1 are compressed into 0.1 to 0.5: a tie of length 280 starts
        // with 0.5 and ends with about 0.278. A tie of length 140 or less skips this and is capped
        // at 0.6.
        u = 140.0 / length;
        if (u > 0.1 && u < 1)
            u = (u - 0.1) * 0.4 / 0.9 + 0.1;
        limit = 0.6;
    } else {
        u = 130.0 / length;
        limit = 0.5;
    }
    if (!(u < limit))
        u = limit;
    auto inner = [&](LegacyPoint p) {
        return LegacyPoint{static_cast<std::int32_t>(std::trunc((h - p.x) * u + p.x)),
                           static_cast<std::int32_t>(std::trunc((o - p.y) * u + p.y))};
    };
    return std::make_pair(inner(a), inner(b));
}

bool LegacyRecord::Is(const char* text) const
{
    return TagIs(tag, text);
}

std::string LegacyRecord::GetTagText() const
{
    return EnfTagToString(tag);
}

// Reads one whole record and returns its count byte. The rectangle has to be read before the body,
// because ReadCurve compares y1 with the end points of older curves.
int LegacyRecord::ReadHeader(EnfStreamReader& reader, int nResolution)
{
    const int nVersion = reader.GetVersion();
    tag = reader.ReadU32();
    if (nVersion >= kRectangleVersion285) {
        count = reader.ReadU8();
        flags = reader.ReadU8();
        dx = Scaled(reader, nResolution, true);
    } else {
        // Older files give the count only seven bits, and their dx is a single unsigned byte that
        // is not scaled.
        count = reader.ReadU8() & 0x7F;
        flags = 0;
        dx = reader.ReadU8();
    }
    // The tag's last character sits in its low byte. Continuation records ending in ^ or ~ store
    // no rectangle, so x1 to y2 are left untouched for them.
    const char last = static_cast<char>(tag & 0xFF);
    if (last != '^' && last != '~') {
        x1 = Scaled(reader, nResolution, true);
        y1 = Scaled(reader, nResolution, true);
        x2 = Scaled(reader, nResolution, true);
        y2 = Scaled(reader, nResolution, true);
    }
    ReadBody(reader, nResolution);
    return count;
}

void LegacyRecord::ReadCurve(EnfStreamReader& reader, int nResolution, bool bTie)
{
    const int nVersion = reader.GetVersion();
    linkId = reader.ReadU16();
    reader.Skip(1);
    for (LegacyPoint& point : points) {
        point.x = Scaled(reader, nResolution, true);
        point.y = Scaled(reader, nResolution, true);
    }
    reader.Skip(4);
    voice = -1;
    // Slurs store a voice from version 291 and ties from 294; before that it stays -1.
    if ((!bTie && nVersion >= 291) || (bTie && nVersion >= 294))
        voice = reader.ReadI16();
    if (!bTie && nVersion >= 295)
        reader.Skip(1);
    if (nVersion >= 266)
        return;

    // The file stores only the two end points, in P2 and P3.
    const LegacyPoint q2 = points[2];
    const LegacyPoint q3 = points[3];
    // Whether an end point lies at the rectangle's y1 decides on which side the curve bulges. If
    // so, the construction runs from the right end to the left, which gives inner points with a
    // larger y; otherwise it runs left to right and they get a smaller y.
    const bool bEnd = q3.y == y1 || q2.y == y1;
    bool bFromQ2 = false;
    if (bEnd)
        bFromQ2 = !(q2.x < q3.x);
    else
        bFromQ2 = q2.x <= q3.x;
    const LegacyPoint from = bFromQ2 ? q2 : q3;
    const LegacyPoint to = bFromQ2 ? q3 : q2;
    // Coinciding end points: the curve keeps them as its inner points.
    LegacyPoint k2 = q2;
    LegacyPoint k3 = q3;
    if (const auto inner = LegacySlurControlPoints(from, to, bTie)) {
        // The first inner point belongs to the end the construction started from, so it is handed
        // back to whichever of q2 and q3 that was.
        k2 = bFromQ2 ? inner->first : inner->second;
        k3 = bFromQ2 ? inner->second : inner->first;
    }
    // With y1 at 50, q2 (0,50) and q3 (1000,50), a slur becomes (0,50), (65,102), (935,102),
    // (1000,50). In the other case the points are listed from q3 to q2.
    if (bEnd)
        points = {q2, k2, k3, q3};
    else
        points = {q3, k3, k2, q2};
}

// Field widths and extra bytes depend on the version, and the skips are as binding as the reads:
// one byte too few would shift every record that follows. The order of the reads is the order in
// the file.
void LegacyRecord::ReadBody(EnfStreamReader& reader, int nResolution)
{
    const int nVersion = reader.GetVersion();
    if (TagIn(tag, {"acc^", "all^", "cre^", "rit^"})) {
        reader.Skip(6);
        if (nVersion < 278)
            reader.Skip(1);
        if (nVersion >= 284)
            reader.Skip(2);
        if (TagIn(tag, {"cre^", "acc^"}) && nVersion >= 290)
            reader.Skip(2);
        if (TagIs(tag, "rit^") && nVersion >= 297)
            reader.Skip(2);
        voice = -1;
        if (TagIn(tag, {"cre^", "all^"}) && nVersion >= 291)
            voice = reader.ReadI16();
    } else if (TagIn(tag, {"acct", "all8", "cres", "ritt"})) {
        linkId = reader.ReadU16();
        second = reader.ReadU16();
        // The field grew from one byte to two at version 278, so the width must follow the
        // version.
        kind = nVersion >= 278 ? reader.ReadU16() : reader.ReadU8();
        if (TagIn(tag, {"cres", "acct"}) && nVersion >= 290)
            reader.Skip(2);
        if (TagIs(tag, "ritt") && nVersion >= 297)
            reader.Skip(2);
        voice = -1;
        if (TagIn(tag, {"cres", "all8"}) && nVersion >= 291)
            voice = reader.ReadI16();
    } else if (TagIs(tag, "arpg")) {
        linkId = reader.ReadU16();
        for (std::int32_t& value : arpeggio)
            value = reader.ReadU8();
        // Older files have no style byte, and the field keeps the value it had.
        if (nVersion >= 299)
            style = reader.ReadU8();
    } else if (TagIs(tag, "barl")) {
        reader.Skip(4);
        kind = reader.ReadU8();
        reader.Skip(1);
        endingByte = reader.ReadU8();
        endingCount = reader.ReadU8();
    } else if (TagIs(tag, "beam")) {
        linkId = reader.ReadU16();
        reader.Skip(2);
        if (nVersion >= 280)
            reader.Skip(4);
    } else if (TagIs(tag, "bea~")) {
        linkId = reader.ReadU16();
        reader.Skip(2);
    } else if (TagIn(tag, {"bowg", "brth", "fing", "pedl"})) {
        kind = reader.ReadU8();
    } else if (TagIn(tag, {"clef", "dyns", "repe"})) {
        kind = reader.ReadU8();
        reader.Skip(1);
    } else if (TagIs(tag, "dyn-")) {
        reader.Skip(3);
        if (nVersion >= 290)
            reader.Skip(1);
        voice = nVersion >= 291 ? reader.ReadI16() : -1;
    } else if (TagIs(tag, "dyna")) {
        linkId = reader.ReadU16();
        kind = reader.ReadU8();
        if (nVersion >= 290)
            reader.Skip(1);
        voice = nVersion >= 291 ? reader.ReadI16() : -1;
    } else if (TagIn(tag, {"grcn", "vrte"})) {
        reader.Skip(6);
        if (nVersion >= 266)
            textOffset = reader.ReadU16();
    } else if (TagIs(tag, "guch")) {
        chord.Clear();
        chord.root = reader.ReadU8();
        chord.bass = reader.ReadU8();
        reader.ReadFixedString(chord.quality, sizeof chord.quality);
        reader.ReadFixedString(chord.extension1, sizeof chord.extension1);
        reader.ReadFixedString(chord.extension2, sizeof chord.extension2);
        chord.stringsAndFrets = reader.ReadU8();
        chord.startFret = reader.ReadU8();
        for (int i = 0; i < chord.GetStoredStringCount(); ++i)
            chord.strings[static_cast<std::size_t>(i)] = reader.ReadU16();
    } else if (TagIs(tag, "kysg")) {
        reader.Skip(4);
        // Only the value 16 means sharps; any other value is taken as flats.
        accidental = reader.ReadU8() == 16 ? kKeySharps : kKeyFlats;
        a = reader.ReadU8();
        reader.Skip(1);
    } else if (TagIs(tag, "not~")) {
        reader.Skip(1);
        notePosition = reader.ReadU8();
        reader.Skip(2);
        accidental = reader.ReadU8();
        reader.Skip(nVersion >= 290 ? 2 : 1);
        if (nVersion >= 274)
            reader.Skip(2);
    } else if (TagIn(tag, {"ped^", "ped~"})) {
        // The two layouts hold the same fields in a different order, and the step index is a
        // single byte in the older one.
        if (nVersion >= 275) {
            stepDx = Scaled(reader, nResolution, true);
            linkId = reader.ReadU16();
            stepIndex = reader.ReadU16();
            kind = reader.ReadU8();
        } else {
            // Before version 275 both tags are treated as one, so a later test for ped^ matches
            // either of them.
            tag = EnfTag("ped^");
            linkId = reader.ReadU16();
            stepIndex = reader.ReadU8();
            kind = reader.ReadU8();
            stepDx = Scaled(reader, nResolution, true);
        }
    } else if (TagIs(tag, "pedd")) {
        linkId = reader.ReadU16();
        second = nVersion >= 275 ? reader.ReadU16() : reader.ReadU8(); // step count
        kind = reader.ReadU8();
    } else if (TagIn(tag, {"rep-", "rept"})) {
        reader.Skip(3);
    } else if (TagIn(tag, {"slur", "slu-"})) {
        ReadCurve(reader, nResolution, false);
    } else if (TagIn(tag, {"tieb", "tie-"})) {
        ReadCurve(reader, nResolution, true);
    } else if (TagIs(tag, "stem")) {
        durationKind = reader.ReadU8();
        dots = reader.ReadU8();
        stemFlags = reader.ReadU8();
        voice = reader.ReadU8();
        reader.Skip(1);
        articulation[0] = reader.ReadU8();
        // Files before version 273 store only the first articulation byte; the remaining ones and
        // the tremolo keep their earlier values.
        if (nVersion < 273) {
            reader.Skip(3);
        } else {
            for (std::size_t i = 1; i < articulation.size(); ++i)
                articulation[i] = reader.ReadU8();
            tremolo = reader.ReadU8();
            if (nVersion >= 289)
                reader.Skip(3);
            reader.Skip(1);
        }
        if (nVersion >= 293)
            reader.Skip(1);
        if (nVersion >= 296)
            reader.Skip(4);
    } else if (TagIs(tag, "temk")) {
        // One 16-bit word holds two values: 0x0104 gives a beat unit of 4 and dotted 1.
        const int nBeat = reader.ReadU16();
        beatUnit = nBeat & 0xFF;
        dotted = (nBeat >> 8) & 0xFF;
        beatsPerMinute = reader.ReadU16();
    } else if (TagIs(tag, "temp")) {
        kind = reader.ReadU8();
        reader.Skip(1);
        if (nVersion >= 290)
            reader.Skip(4);
    } else if (TagIs(tag, "text")) {
        textOffset = reader.ReadU16();
        reader.Skip(2);
    } else if (TagIs(tag, "tmsg")) {
        reader.Skip(2);
        a = reader.ReadU8();
        b = reader.ReadU8();
    } else if (TagIs(tag, "tri-")) {
        reader.Skip(3);
        voice = nVersion >= 291 ? reader.ReadI16() : -1;
    } else if (TagIs(tag, "tril")) {
        linkId = reader.ReadU16();
        kind = reader.ReadU8();
        if (nVersion >= 292)
            reader.Skip(1);
        voice = nVersion >= 291 ? reader.ReadI16() : -1;
    } else if (TagIs(tag, "tupl")) {
        linkId = reader.ReadU16();
        reader.Skip(2);
        if (nVersion >= 280)
            reader.Skip(4);
        a = reader.ReadU8();
        b = reader.ReadU8();
        reader.Skip(4);
    } else if (TagIs(tag, "tup~")) {
        linkId = reader.ReadU16();
        reader.Skip(6);
    }
    // "sbeg", "send" and unknown tags have no body.
}

// Reduces the stored number to a voice within its group of four, so 6 gives 2.
int LegacyRecord::GetVoice() const
{
    // The remainder keeps the sign of the value (-1 stays -1).
    return voice % 4;
}

// Folds the file's many barline codes into six kinds. An unlisted code gives 1, as does a record
// that is not a barline.
int LegacyRecord::GetBarlineKind() const
{
    if (!Is("barl"))
        return 1;
    switch (kind) {
    case 131:
    case 146:
        return 2;
    case 132:
    case 133:
    case 142:
        return 3;
    case 134:
    case 136:
    case 143:
        return 4;
    case 135:
    case 137:
    case 144:
        return 5;
    case 138:
    case 139:
    case 140:
    case 145:
        return 6;
    default:
        return 1;
    }
}

// Returns one bit per ending, with bit 0 for ending 1. The low four bits of endingByte name the
// first ending and endingCount says how many follow on from it: 2 and 2 set bits 1 and 2, which is
// 6. Either one being 0 means no endings.
std::uint32_t LegacyRecord::GetAltEndings() const
{
    const int nFirst = endingByte & 0x0F;
    if (nFirst == 0 || endingCount == 0)
        return 0;
    std::uint32_t nBits = 0;
    // At most 32 endings are taken, and the bit number wraps round, so the shift stays within the
    // 32-bit word.
    for (int i = 0; i < endingCount && i < 32; ++i)
        nBits |= 1u << ((nFirst - 1 + i) % 32);
    return nBits;
}

int LegacyRecord::GetTrillAccidental() const
{
    switch (kind) {
    case 1:
        return 0;
    case 2:
        return 128;
    case 4:
        return 32;
    case 6:
        return 8;
    default:
        return accidental;
    }
}

// A rest is stored as a stem record with no flag bit set.
bool LegacyRecord::IsRest() const
{
    return Is("stem") && stemFlags == 0;
}

bool LegacyRecord::IsStemDown() const
{
    return Is("stem") && (stemFlags & 8) != 0;
}

int LegacyRecord::GetFermata() const
{
    // Uses the low two bits of the last articulation byte: 3 gives 1, 2 gives 255, and 1 or 0
    // gives no fermata.
    const int e = articulation[4];
    if ((e & 3) == 3)
        return 1;
    if (e & 2)
        return 255;
    return 0;
}

// Starts from the initial marks and changes only those whose bits are set. The source bytes do not
// follow the order of the marks, so each pairing of byte and bit must be kept as it is.
StemMarks LegacyRecord::GetArticulations() const
{
    StemMarks marks = InitStemArticulations();
    const int nA = articulation[0];
    const int nB = articulation[1];
    const int nC = articulation[2];
    const int nD = articulation[3];
    const int nE = articulation[4];
    MarkFromBits(marks.bytes[0], nA, 7);
    MarkFromBits(marks.bytes[1], nA, 3);
    MarkFromBits(marks.bytes[2], nA, 1);
    MarkFromBits(marks.bytes[3], nD, 7);
    MarkFromBits(marks.bytes[4], nA, 5);
    MarkFromBits(marks.bytes[5], nB, 7);
    MarkFromBits(marks.bytes[6], nC, 7);
    marks.bytes[7] = static_cast<std::int8_t>(tremolo & 7);
    // Here the higher bit wins outright: 0xC0 gives -1, not 1 as MarkFromBits would.
    if (nE & 0x80)
        marks.bytes[8] = static_cast<std::int8_t>(-1);
    else if (nE & 0x40)
        marks.bytes[8] = static_cast<std::int8_t>(-2);
    return marks;
}

// The listed ratios are shown by their first number alone, so 3 and 2 give "3". The pair must
// match exactly: 5 and 3 give "5:3".
std::string LegacyRecord::GetTupletText() const
{
    static const std::pair<int, int> kShort[] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
    for (const auto& [nA, nB] : kShort) {
        if (a == nA && b == nB)
            return std::to_string(a);
    }
    // ReadBody fills a and b from single bytes, so the longest text is "255:255", well within the
    // buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", a, b);
    return text;
}

} // namespace bv
