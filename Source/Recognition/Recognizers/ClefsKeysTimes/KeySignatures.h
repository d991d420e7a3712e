// Key signatures at the stave starts and at key changes: the key position
// tables of the clefs, the scan for the accidentals of one kind, the
// reading of a key (sharps against flats), the naturals cancelling a
// previous key, and the time-signature probe that keeps a time signature
// from being read as an accidental. Key result word: low byte the number
// of accidentals, 0x100 sharps, 0x200 flats, 0 none.
#pragma once

#include "Recognition/Passes/MeasureWork.h"
#include "Recognition/PageRecognizer/ShapeCounts.h"

#include <cstdint>

namespace bv {

constexpr int kKeyWordSharps = 0x100;
constexpr int kKeyWordFlats = 0x200;
constexpr int kKeyScanEntries = 8;

// The seven position codes of a clef kind's sharps (F C G D A E B) or flats
// (B E A D G C F); null for kinds without tables. pRetry (may be null)
// receives whether the first accidental is retried an octave away.
const std::uint8_t* KeyPositionTable(int nClefKind, bool bFlats, bool* pRetry = nullptr);

// 0, 2, 4 or numerator x 256 + denominator; box's top and bottom become
// the stave's top line + 1 and bottom line - 1.
int ProbeTimeSignature(const CPageRecognizer& rec, ShortRect& box, std::int16_t* pBuffer, const StaveRecord& stave);

// Up to seven accidentals of one kind (16 sharps, 1 flats); entry 0 holds
// the start x as its left and right. Returns their number.
int ScanKeySignature(const CPageRecognizer& rec, ShortRect* pScan, int nKind, const std::uint8_t* pTable,
                     bool bRetry, std::int16_t* pBuffer, const StaveRecord& stave, bool bWideStart);

// The key right of pBoxes[0] (the clef box); on a key the eight boxes of the
// winning scan are copied over pBoxes[0..7].
int ReadKeySignature(const CPageRecognizer& rec, int nAfterClef, int nClefKind, ShortRect* pBoxes,
                     const StaveRecord& stave, KeyWorkRecord& work);

// The number of accidentals of the previous key cancelled by naturals right
// of the box, 0 when none; the box moves onto the naturals.
int ReadCancellingNaturals(const CPageRecognizer& rec, int nClefKind, int nPreviousKey, ShortRect& box,
                           const StaveRecord& stave, KeyWorkRecord& work);

} // namespace bv
