// The global key-signature pass: the six candidate groups its recognisers
// fill, the overlap resolution across them, and the entry points the page
// driver calls (the pass and the two stem clean-ups of the key manager).
#pragma once

#include "Recognition/Recognizers/ClefsKeysTimes/KeySignatureRecognizers.h"

namespace bv {

class CPageRecognizer;

constexpr int kKeySigGroups = 6;

// Groups: 0 treble sharps, 1 treble flats, 2 bass sharps, 3 flats of the
// bass, tenor, alto and soprano clefs, 4 C-clef sharps, 5 naturals.
struct KeySignatureCandidateGroups
{
    KeySignatureCandidate candidates[kKeySigGroups][kKeySigGroupCandidates];
    int counts[kKeySigGroups] = {};
    // Scratch of one recogniser of group 3.
    KeySignatureCandidate scratch[kKeySigGroupCandidates];

    void Clear();
    // Appends up to the group's room; the number taken.
    int Append(int nGroup, const KeySignatureCandidate* pCandidates, int n);
};

// Removes, of two candidates of one stave overlapping by 150 per mille of
// the narrower, the one with fewer rectangles (on a tie the one not
// further left), in group and candidate order.
void ResolveOverlappingCandidates(KeySignatureCandidateGroups& groups);

// The driver's entry points.
void RecognizeKeySignatures(CPageRecognizer& rec);
void RemoveStemsInKeySignatures(CPageRecognizer& rec);
void RemoveKeySignaturesOnStems(CPageRecognizer& rec);

} // namespace bv
