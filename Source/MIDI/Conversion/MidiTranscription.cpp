/*
 * Rewrites score measures from the notes of their MIDI measures, then rebuilds the MIDI measures
 * from the notation just written. TranscribeMeasures drives the work: it saves the old look of
 * each note, unlinks the two sides, clears the old notation, and has a MeasureWriter write each
 * voice as notes, rests and tuplets. The writing goes to a scratch copy of the staff when one can
 * be had, and CopyScratchBack then brings the result into the real score. In between, each
 * CMidiNote carries pointers to its first and last written chunk, which the tie step reads. Score
 * and MIDI synchronisation is off from the unlinking until the old MIDI events are deleted, so the
 * order of the steps matters.
 */
#include "MIDI/Conversion/MidiTranscription.h"

#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/Conversion/TranscriptionScratch.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTranscriber.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace bv {

namespace transcription {

// Lengths here are counted in units of 128 to the quarter note, so a whole note is 512. Rests
// start from this cell, and a measure's own cell is this value divided by the denominator.
constexpr int kWholeCell = 512;
// A note's first staff position before it takes its pitch: the middle line.
constexpr std::uint32_t kStartPosition = 0x80000u | 0x8004u;
// The two kinds of chunk that ClearNotation removes; of these, CopyScratchBack pastes the vertical
// events and makes the tuplets anew.
const std::uint32_t kTagTranscribedVert = EnfTag("vert");
const std::uint32_t kTagTupletPiece = EnfTag("tup~");

// So many actual notes stand in the time of so many normal ones: {2, 3} is the common triplet.
struct TupletRatio
{
    int normal;
    int actual;
};
// FindTupletRatio tries these in order and takes the first that fits, so moving an entry changes
// which tuplet a length becomes.
constexpr TupletRatio kRatios[] = {{2, 3}, {3, 4}, {4, 5}, {4, 6}, {4, 7}};

int HighestBit(int v)
{
    int n = -1;
    while (v > 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The highest set bit among bits 10 to 2 has a clear bit right below it.
bool IsPlainAmongBits(int v)
{
    // The scan stops at the first set bit it meets. 128 has bit 7 set and bit 6 clear and passes;
    // 192 has both set and fails. With no bit set from 10 down to 2 the answer is false.
    for (int b = 10; b >= 2; --b) {
        if (v & (1 << b))
            return (v & (1 << (b - 1))) == 0;
    }
    return false;
}

// The look of the notation a MIDI note had before: handed to its new notes.
struct OldLook
{
    bool bStem = false;
    StemMarks marks;
    int nFermata = 0;
    std::int32_t nHeight = 0;
    int nDisplayVoice = 0;
    int nFermataTempo = 0;
    bool bHead = false;
    int nHeadShape = 0;
};

// A new stem's length when the old stem had none: flat for the kinds
// without a stem, else the plain upward stem.
constexpr std::int32_t kPlainStemLength = 1792;

// Must run while the old chunk still exists, that is before ClearNotation. The values are copied
// out, so the result outlives the chunk. A stem that is not a CStemChunk, or a head that is not a
// CNoteChunk, leaves its flag false, and the copy step then skips that half.
OldLook ReadOldLook(CNoteBaseChunk* pChunk)
{
    OldLook look;
    if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk->GetStem())) {
        look.bStem = true;
        look.marks = pStem->GetMarks();
        look.nFermata = pStem->GetFermataValue();
        look.nHeight = pStem->GetStemLength();
        look.nDisplayVoice = pStem->GetParam(kParamDisplayVoice);
        look.nFermataTempo = pStem->GetParam(kParamFermataTempo);
    }
    if (auto* pHead = dynamic_cast<CNoteChunk*>(pChunk)) {
        look.bHead = true;
        look.nHeadShape = pHead->GetParam(kNoteParamHeadShape);
    }
    return look;
}

using TiePair = std::pair<CMidiNote*, CMidiNote*>;

// Writes the voices of one measure. Times come in as ticks and are turned into units; long or
// awkward lengths are broken at cell lines and at the voice's other note edges, and the pieces are
// tied. One writer serves the voices of its measure in turn, with m_nVoice and m_splits set again
// for each.
class MeasureWriter
{
public:
    MeasureWriter(EditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, CMeasure* pMeasure,
                  std::map<CMidiNote*, OldLook>& looks)
        : m_pTransaction(pTransaction), m_pMidiMeasure(pMidiMeasure), m_pMeasure(pMeasure), m_looks(looks)
    {
        // The division is kept at 1 or more because Units divides by it.
        CMidi* pMidi = pMidiMeasure->GetMidi();
        m_nDivision = std::max(1, pMidi ? pMidi->GetDivision() : kMidiDefaultDivision);
        m_nLengthTicks = pMidiMeasure->GetLength();
        m_nLengthUnits = Units(m_nLengthTicks);
        MidiTimeSignatureRecord record;
        pMidiMeasure->GetTimeSignature(record);
        // A missing denominator counts as 4. The clamp to 512 keeps the cell at 1 or more: a
        // denominator of 4 gives a cell of 128, 8 gives 64.
        const int nDenominator = record.denominator > 0 ? record.denominator : 4;
        m_nCell = kWholeCell / std::max(1, std::min(nDenominator, kWholeCell));
        m_bTablature = pMeasure->IsTablatureStaff();
    }

    // The product is taken in 64 bits and the quotient is cut, not rounded. At a division of 480,
    // 480 ticks give 128 and 160 ticks give 42. Since fractions are lost, a difference of two
    // converted times can differ from the converted difference.
    int Units(int nTicks) const { return static_cast<int>(std::int64_t(nTicks) * 128 / m_nDivision); }

    // Writes one voice's notes (in notated order) with their rests.
    void WriteVoice(const std::vector<CMidiNote*>& notes, int nVoice)
    {
        // Collects the start and end of every note of the voice as split points, so that a note
        // sounding across another's edge is cut there. Just neighbouring repeats are dropped here;
        // CutPoints sorts and removes the rest.
        m_nVoice = nVoice;
        m_splits.clear();
        for (CMidiNote* pNote : notes) {
            for (int nPoint : {Units(pNote->GetNotatedOffset()),
                               Units(pNote->GetNotatedOffset() + pNote->GetNotatedDuration())}) {
                if (m_splits.empty() || m_splits.back() != nPoint)
                    m_splits.push_back(nPoint);
            }
        }
        // The tick up to which the voice is filled. It stays in ticks so that the rounding of
        // Units does not add up from note to note.
        int t = 0;
        std::vector<CMidiNote*> group;
        TupletFit groupFit;
        // Writes a tuplet group that did not fill up as ordinary notes. It has to run before a
        // note of another kind is written and once more after the loop, or the waiting notes would
        // be lost.
        auto flush = [&] {
            for (CMidiNote* pNote : group)
                WriteNote(pNote);
            group.clear();
        };
        for (CMidiNote* pNote : notes) {
            const int nOffset = pNote->GetNotatedOffset();
            if (t < nOffset) {
                // The length is the difference of the two converted ends, so the rest finishes
                // exactly where the next note starts. From tick 160 to 480 at a division of 480
                // this is 128 - 42 = 86, where converting the 320 ticks directly would give 85.
                FillRests(Units(t), Units(nOffset) - Units(t), kWholeCell);
                t = nOffset;
            }
            TupletFit fit;
            if (FindTupletRatio(m_nDivision, pNote->GetNotatedDuration(), fit)) {
                // A group takes notes of one ratio and one written value; a note that differs in
                // either starts a new group.
                const bool bSame = !group.empty() && fit.normal == groupFit.normal && fit.actual == groupFit.actual &&
                                   fit.written == groupFit.written;
                if (!bSame) {
                    flush();
                    groupFit = fit;
                }
                group.push_back(pNote);
                // A full group, three notes for a triplet, becomes a tuplet at once, so a run of
                // six triplet notes gives two tuplets.
                if (static_cast<int>(group.size()) == groupFit.actual) {
                    WriteTuplet(group, groupFit);
                    group.clear();
                }
            } else {
                flush();
                WriteNote(pNote);
            }
            // The maximum keeps the position from moving back when a note ends before an earlier,
            // longer one does.
            t = std::max(t, nOffset + pNote->GetNotatedDuration());
        }
        flush();
        // Fills the voice up to the barline. A list without notes has no split points and leaves t
        // at 0, so it gets no rests here.
        if ((t > 0 || !m_splits.empty()) && t < m_nLengthTicks)
            FillRests(Units(t), m_nLengthUnits - Units(t), kWholeCell);
    }

private:
    // The ends of the chain of tied notes written for one MIDI note. Both are null when nothing
    // was written, and both are the same chunk when one note was enough.
    struct Written
    {
        CNoteBaseChunk* first = nullptr;
        CNoteBaseChunk* last = nullptr;
    };

    // The links are cleared first and then set to what was written, so a note whose length comes
    // to 0 units ends with null links and no notation.
    void WriteNote(CMidiNote* pNote)
    {
        pNote->SetTranscribedChunk(nullptr);
        pNote->SetTranscribedObject(nullptr);
        const int nPosition = Units(pNote->GetNotatedOffset());
        const int nDuration = Units(pNote->GetNotatedDuration());
        Written written;
        if (nDuration > 0 && m_nCell > 0) {
            // A simple length need not be broken at cell lines, but InsertNoteValues may still cut
            // it at split points. A compound length is divided at the cell lines first.
            if (IsSimpleNoteValue(nDuration))
                written = InsertNoteValues(pNote->GetKey(), nPosition, nDuration, m_nCell, true);
            else
                written = SplitNoteValue(pNote->GetKey(), nPosition, nDuration, m_nCell, true);
        }
        pNote->SetTranscribedChunk(written.first);
        pNote->SetTranscribedObject(written.last);
        CopyLookToNoteChunks(pNote, written.first, written.last);
    }

    void WriteTuplet(const std::vector<CMidiNote*>& group, const TupletFit& fit)
    {
        // The position is taken from ticks, not units, so the second note of a triplet at tick 160
        // of 1920 lands on 160/1920 rather than on the cut value 42/512.
        auto fractionOf = [this](const CMidiNote* pNote) {
            return double(pNote->GetNotatedOffset()) / double(std::max(1, m_nLengthTicks));
        };
        auto positionOf = [](double dFraction) {
            return static_cast<std::int32_t>(std::clamp(dFraction, 0.0, 1.0) * kMeasureFullPosition);
        };
        // The element comes first, so that its begin anchor stands before
        // the notes' events even at the start of the bar.
        const std::int32_t nBegin = std::max(0, positionOf(fractionOf(group.front())) - 1);
        // The end anchor stands just behind the start of the last note, not at the end of its
        // sound, which is enough to enclose the group's note events.
        const std::int32_t nEnd = positionOf(fractionOf(group.back())) + 1;
        CTupletChunkData* pTuplet = CreateLongChunk(m_pTransaction, m_pMeasure, nBegin, m_pMeasure, nEnd);
        bool bAll = pTuplet != nullptr;
        for (CMidiNote* pNote : group) {
            // The chunk gets the written value, not the sounding one: a triplet note of 42 units
            // is inserted as 64, and the ratio set below accounts for the difference.
            CNoteBaseChunk* pChunk = InsertOne(pNote->GetKey(), fractionOf(pNote), fit.written);
            pNote->SetTranscribedChunk(pChunk);
            // Left null on purpose of the lookup: LastChunkOf then starts at the first chunk and
            // follows its ties.
            pNote->SetTranscribedObject(nullptr);
            CopyLookToNoteChunks(pNote, pChunk, pChunk);
            bAll = bAll && pChunk;
        }
        if (!pTuplet)
            return;
        // A tuplet missing one of its notes would have a wrong count, so the element is removed.
        // The notes that were inserted stay.
        if (!bAll) {
            pTuplet->Delete(m_pTransaction, 0);
            return;
        }
        // Voice and ratio are set after the notes stand, since the element has to find them
        // between its anchors.
        pTuplet->ChangeVoice(m_pTransaction, m_nVoice);
        CString strText;
        strText.Format("%d", fit.actual);
        pTuplet->ChangeRatio(m_pTransaction, fit.actual, fit.normal, strText);
        if (CStaff* pStaff = m_pMeasure->GetStaff())
            pStaff->Refresh();
        m_pMeasure->RemoveDegenerateBeams(m_pTransaction);
        m_pMeasure->UpdateLayout(false);
    }

    // One note at the fraction with the duration code, spelled from the key
    // (on a tablature staff: on the first string where its fret fits).
    CNoteBaseChunk* InsertOne(int nKey, double dFraction, int nCode)
    {
        // The note is inserted at a fixed place, the middle line or string 0, and moves to its
        // pitch in the next step. The result is null when the measure inserts nothing or something
        // that is no note.
        CChunk* pChunk = m_bTablature
                             ? m_pMeasure->InsertTabNoteAt(m_pTransaction, 0, dFraction, nCode, m_nVoice)
                             : m_pMeasure->InsertNoteAt(m_pTransaction, kStartPosition, dFraction, nCode, m_nVoice);
        auto* pNote = dynamic_cast<CNoteBaseChunk*>(pChunk);
        if (auto* pHead = dynamic_cast<CNoteChunk*>(pNote))
            pHead->SetToMidiPitch(nKey, m_pTransaction);
        else if (auto* pTab = dynamic_cast<CTabulatureNoteChunk*>(pNote))
            pTab->ChangePitch(nKey, m_pTransaction);
        return pNote;
    }

    void Tie(CNoteBaseChunk* pFirst, CNoteBaseChunk* pSecond)
    {
        // Tolerates null on either side, so callers need not check whether an insertion worked.
        // Pieces on a tablature staff stay untied.
        if (pFirst && pSecond && pFirst != pSecond && !m_bTablature)
            pFirst->TieToNote(m_pTransaction, pSecond, false);
    }

    // The next piece of a note joins the pieces written before, tied.
    void Append(Written& result, const Written& piece)
    {
        // The tie must be made before result.last moves on, as it joins the old last note to the
        // first of the new piece. A piece that wrote nothing leaves result.last as it was, and the
        // following piece ties to that note.
        if (!result.first)
            result.first = piece.first;
        Tie(result.last, piece.first);
        if (piece.last)
            result.last = piece.last;
    }

    // A part of a split note: compound parts split again with half the
    // cell and no split points.
    Written WritePart(int nKey, int b, int c, int d)
    {
        // Halving the cell is what ends the recursion: a part that stays compound meets finer
        // lines each time, 64 and then 32 after 128, until its pieces are simple values.
        return IsSimpleNoteValue(c) ? InsertNoteValues(nKey, b, c, d, true) : SplitNoteValue(nKey, b, c, d / 2, false);
    }

    // Divides a length c at position b along the lines of a cell d: up to the first line, the
    // whole cells, and what is left after the last line. With d = 128, a note from 64 to 384
    // becomes 64 units up to the line at 128 and 256 from there, an eighth tied to a half.
    Written SplitNoteValue(int nKey, int b, int c, int d, bool bSplits)
    {
        Written result;
        if (d <= 0 || c <= 0)
            return result;
        // h is the end; l and m are the cell lines at or before the start and the end. An end
        // exactly on a line counts as that line, so nothing is left over behind it.
        const int h = b + c;
        const int l = b / d * d;
        const int m = h / d * d;
        // Start and end lie in the same cell, so there is no line to cut at and a compound length
        // tries a finer cell. 80 units from 0 in a cell of 128 are cut with 64 into 64 and 16.
        if (l == m) {
            if (!IsSimpleNoteValue(c))
                return d > 1 ? SplitNoteValue(nKey, b, c, d / 2, false) : result;
            return InsertNoteValues(nKey, b, c, d, bSplits);
        }
        std::vector<std::pair<int, int>> parts;
        // Just one cell line lies after the start's own, so the note is cut there: from 64 to 224
        // with d = 128 it becomes 64 and 96. The tests leave out empty parts.
        if (l + d == m) {
            if (b != m)
                parts.push_back({b, m - b});
            if (h != m)
                parts.push_back({m, h - m});
        } else {
            // Several lines are crossed. The whole cells between the first and the last of them
            // stay one part, which WritePart divides again if it is compound.
            const int t = RoundUpToCell(b, d);
            if (b != t)
                parts.push_back({b, t - b});
            if (t != m)
                parts.push_back({t, m - t});
            if (h != m)
                parts.push_back({m, h - m});
        }
        for (const auto& [nStart, nLength] : parts) {
            Append(result, WritePart(nKey, nStart, nLength, d));
        }
        return result;
    }

    // Writes a length as one note for each stretch between cut points, tied in order. A half note
    // from 0 to 256 with a split point at 128 becomes two tied quarters. A stretch that is no
    // simple value goes back to SplitNoteValue without its split points.
    Written InsertNoteValues(int nKey, int b, int c, int d, bool bSplits)
    {
        Written result;
        const std::vector<int> cuts = CutPoints(b, c, bSplits);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int nStart = cuts[i];
            const int nLength = cuts[i + 1] - nStart;
            Written piece;
            if (!IsSimpleNoteValue(nLength)) {
                piece = SplitNoteValue(nKey, nStart, nLength, d, false);
            } else {
                // The measure wants a fraction of its length: 128 units into a bar of 512 is 0.25.
                // The maximum guards against a bar of no length.
                const double dFraction = double(nStart) / double(std::max(1, m_nLengthUnits));
                CNoteBaseChunk* pNote = InsertOne(nKey, dFraction, nLength);
                piece = {pNote, pNote};
            }
            Append(result, piece);
        }
        return result;
    }

    // The start, the split points strictly inside [b, b + c) in order, and
    // the end.
    std::vector<int> CutPoints(int b, int c, bool bSplits) const
    {
        // The comparison is strict at both ends, so the start and the end occur once each and no
        // stretch is empty.
        std::vector<int> cuts{b};
        if (bSplits) {
            for (int p : m_splits) {
                if (p > b && p < b + c)
                    cuts.push_back(p);
            }
        }
        // Sorting is needed because overlapping notes add their ends out of order: a long note's
        // end is stored before the start of the next note.
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        cuts.push_back(b + c);
        return cuts;
    }

    // Covers b units of silence from position a with rests aligned to a cell c. It works with
    // SplitRestValue, which halves the cell for a compound length. From 64 to 384, starting with
    // 512, no line is crossed; at 256 the silence is cut into 64 to 256 and 256 to 384, rests of
    // 192 and 128.
    void FillRests(int a, int b, int c)
    {
        if (b <= 0 || c <= 0)
            return;
        // e is the last cell line at or before the end, f the one at or before the start. When
        // they are equal, the silence crosses no line of this cell.
        const int e = (a + b) / c * c;
        const int f = a / c * c;
        if (e == f) {
            SplitRestValue(a, b, c);
            return;
        }
        int g = a;
        // With more than one line crossed, the stretch up to the first line is split off, so the
        // middle part begins on a line. With just one, the part from a to e needs no such cut.
        if (e != f + c) {
            g = RoundUpToCell(a, c);
            SplitRestValue(a, g - a, c);
        }
        SplitRestValue(g, e - g, c);
        SplitRestValue(e, a + b - e, c);
    }

    void SplitRestValue(int nPosition, int nDuration, int nCell)
    {
        // Empty stretches are expected: FillRests passes one when the silence begins or ends
        // exactly on a line.
        if (nDuration <= 0 || nCell <= 0)
            return;
        if (!IsSimpleNoteValue(nDuration)) {
            // The limit of 1 ends the mutual calls with FillRests.
            if (nCell > 1)
                FillRests(nPosition, nDuration, nCell / 2);
            return;
        }
        InsertRestValues(nPosition, nDuration, nCell);
    }

    // Rests are cut at the voice's split points as notes are, but the pieces are independent and
    // nothing ties them. A piece that is no simple value is divided again by FillRests.
    void InsertRestValues(int nPosition, int nDuration, int nCell)
    {
        const std::vector<int> cuts = CutPoints(nPosition, nDuration, true);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int nStart = cuts[i];
            const int nLength = cuts[i + 1] - nStart;
            if (!IsSimpleNoteValue(nLength)) {
                FillRests(nStart, nLength, nCell);
                continue;
            }
            const double dFraction = double(nStart) / double(std::max(1, m_nLengthUnits));
            m_pMeasure->InsertRestAt(m_pTransaction, dFraction, nLength, m_nVoice);
        }
    }

    // The old stem's height, marks, display voice and fermata, the old
    // head's shape and the MIDI note's velocity go to every new note of the
    // tie chain in one nested step (only for a note that had notation).
    void CopyLookToNoteChunks(CMidiNote* pNote, CNoteBaseChunk* pFirst, CNoteBaseChunk* pLast)
    {
        // A note without an entry had no notation before, so its new chunks keep the values they
        // were inserted with, velocity included.
        const auto it = m_looks.find(pNote);
        if (it == m_looks.end() || !pFirst)
            return;
        const OldLook& look = it->second;
        m_pTransaction->Begin(0);
        // Walks the ties from the first chunk and stops behind pLast, so a chain that runs on into
        // another note's notation is not touched.
        for (CNoteBaseChunk* pChunk = pFirst; pChunk; pChunk = pChunk->GetTiedNext()) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk->GetStem()); pStem && look.bStem) {
                std::int32_t nHeight = look.nHeight;
                // A stored height of 0 gets a default by the new stem's kind, as the new note may
                // need a stem where the old one had none.
                if (nHeight == 0)
                    nHeight = pStem->GetDurationKind() < 3 ? 0 : kPlainStemLength;
                if (pStem->GetStemLength() != nHeight)
                    pStem->ChangeHeight(m_pTransaction, nHeight);
                pStem->ChangeArticulations(m_pTransaction, look.marks);
                if (pStem->GetParam(kParamDisplayVoice) != look.nDisplayVoice)
                    pStem->ChangeParameter(m_pTransaction, kParamDisplayVoice, look.nDisplayVoice);
                // The old fermata is written when there was one; a value of 0 leaves the new
                // stem's parameter alone.
                if (look.nFermata != 0)
                    pStem->ChangeParameter(m_pTransaction, kParamFermata, look.nFermata);
                if (pStem->GetParam(kParamFermataTempo) != look.nFermataTempo)
                    pStem->ChangeParameter(m_pTransaction, kParamFermataTempo, look.nFermataTempo);
            }
            auto* pHead = dynamic_cast<CNoteChunk*>(pChunk);
            if (pHead && look.bHead && pHead->GetParam(kNoteParamHeadShape) != look.nHeadShape)
                pHead->ChangeParameter(m_pTransaction, kNoteParamHeadShape, look.nHeadShape);
            pChunk->SetPlayedVelocity(m_pTransaction, pNote->GetOnVelocity());
            if (pChunk == pLast)
                break;
        }
        m_pTransaction->End();
    }

    EditTransaction* m_pTransaction;
    CMidiMeasure* m_pMidiMeasure;
    CMeasure* m_pMeasure;
    // Owned by TranscribeMeasures, which fills it before the first writer is made and keeps it
    // until the writing is over.
    std::map<CMidiNote*, OldLook>& m_looks;
    int m_nDivision = kMidiDefaultDivision;
    int m_nLengthTicks = 0;
    // The bar length in units, the divisor for note and rest fractions; tuplet notes use the
    // length in ticks.
    int m_nLengthUnits = 0;
    int m_nCell = 128;
    int m_nVoice = 0;
    bool m_bTablature = false;
    // Note edges of the voice being written, in units, possibly unsorted and with repeats.
    std::vector<int> m_splits;
};

// Null when the partner is missing or no score measure. TranscribeMeasures clears the partner link
// while it works, so this has to be asked before that.
CMeasure* ScoreMeasureOf(const CMidiMeasure* pMidiMeasure)
{
    return pMidiMeasure ? dynamic_cast<CMeasure*>(pMidiMeasure->GetScorePartner()) : nullptr;
}

// The notation of a note: its first written chunk (or, for a note not
// transcribed now, the score note it is linked to) and its last.
CNoteBaseChunk* FirstChunkOf(CMidiNote* pNote)
{
    // The written chunk has precedence. The partner serves for a note in a neighbouring measure
    // outside the current call, whose notation still stands.
    if (auto* p = dynamic_cast<CNoteBaseChunk*>(pNote->GetTranscribedChunk()))
        return p;
    return dynamic_cast<CNoteBaseChunk*>(pNote->GetScorePartner());
}

CNoteBaseChunk* LastChunkOf(CMidiNote* pNote)
{
    if (auto* p = dynamic_cast<CNoteBaseChunk*>(pNote->GetTranscribedObject()))
        return p;
    // Tuplet notes and notes not written in this call have no stored last chunk, so the end is
    // found by following the ties.
    CNoteBaseChunk* pChunk = FirstChunkOf(pNote);
    while (pChunk && pChunk->GetTiedNext())
        pChunk = pChunk->GetTiedNext();
    return pChunk;
}

// Rewrites one score measure from its MIDI measure; tie pairs across the
// barline are collected. The notation is written into the target (the
// scratch copy of the measure, or the measure itself) through its
// transaction; key signature and visibility go to the real measure through
// the caller's.
void TranscribeMeasure(CMidiMeasure* pMidiMeasure, CMeasure* pMeasure, EditTransaction* pTransaction,
                       std::vector<TiePair>& pairs, std::map<CMidiNote*, OldLook>& looks, CMeasure* pTarget,
                       EditTransaction* pWrite)
{
    // WriteVoice moves forward through the bar and needs notated order; SortEvents at the end puts
    // the events back into their usual order.
    pMidiMeasure->SortByNotatedTime();
    if (CMidiMetaKeySignature* pKey = pMidiMeasure->GetKeySignature(true)) {
        // The score takes a count and a kind in place of a sign: -3 becomes 3 with kind 32, and 3
        // becomes 3 with kind 128.
        int s = pKey->GetKey();
        if (s > 7 || s < -7)
            s %= 8;
        const int nKind = s > 0 ? 128 : (s < 0 ? 32 : 0);
        pMeasure->SetKeySignature(pTransaction, std::abs(s), nKind, false);
        // The scratch measure gets the same key, so that the notes written there are set under the
        // signature they will have in the real one.
        if (pTarget != pMeasure)
            pTarget->SetKeySignature(pWrite, std::abs(s), nKind, false);
    }
    std::vector<CMidiNote*> voices[4];
    for (CMidiTrackEvent* pEvent : pMidiMeasure->GetEvents()) {
        // Events made by a performance group are left out: they come from notation and are not
        // notes to be written.
        if (pEvent->GetStatus() != MIDI_STATUS_NOTE_ON || pEvent->GetGeneratingGroup())
            continue;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        const int nVoice = pNote ? pNote->GetVoice() : -1;
        // A note in no voice from 0 to 3 is skipped and gets no notation.
        if (nVoice < 0 || nVoice > 3)
            continue;
        voices[nVoice].push_back(pNote);
        // A note that ends exactly at the barline continues in a note of
        // its key at the start of the next measure.
        if (!pNote->GetNextPiece() && !pNote->GetOwnEndEvent() &&
            pNote->GetPlayedOffset() + pNote->GetPlayedDuration() == pMidiMeasure->GetLength()) {
            if (CMidiMeasure* pNext = pMidiMeasure->GetNext()) {
                for (CMidiTrackEvent* pOther : pNext->GetEvents()) {
                    auto* pFollow = dynamic_cast<CMidiNote*>(pOther);
                    if (pFollow && pOther->GetStatus() == MIDI_STATUS_NOTE_ON && pFollow->GetKey() == pNote->GetKey() &&
                        pFollow->GetPlayedOffset() == 0) {
                        // The follower takes this note's voice so that both halves of the tie
                        // stand in one voice. If its measure comes later in the same call, the
                        // voice is set before that measure sorts its notes into voices.
                        pFollow->SetVoice(nVoice);
                        pairs.push_back({pNote, pFollow});
                        break;
                    }
                }
            }
        }
    }
    MeasureWriter writer(pWrite, pMidiMeasure, pTarget, looks);
    bool bNotes = false;
    for (int v = 0; v < 4; ++v) {
        if (voices[v].empty())
            continue;
        bNotes = true;
        writer.WriteVoice(voices[v], v);
    }
    // A measure in which no voice had notes gets a measure rest in place of rests for each voice.
    if (!bNotes)
        pTarget->InsertMeasureRest(pWrite);
    // A measure without notes is marked as not shown. This goes to the real measure, as the
    // scratch copy brings back notation alone.
    pMeasure->SetShown(pTransaction, bNotes);
    pMidiMeasure->SortEvents();
}

// The measure's vertical events and tuplets go: tuplets first.
void ClearNotation(CMeasure* pMeasure, EditTransaction* pTransaction)
{
    // The chunks are gathered first and deleted afterwards, because a deletion changes the list
    // being read.
    std::vector<CLongChunkData*> tuplets;
    std::vector<CMeasureChunk*> events;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == kTagTupletPiece) {
            auto* pPiece = dynamic_cast<CLongChunk*>(pChunk);
            CLongChunkData* pData = pPiece ? pPiece->GetData() : nullptr;
            // A tuplet can have several pieces in one measure, its begin and its end for instance,
            // but its data must be deleted once.
            if (pData && std::find(tuplets.begin(), tuplets.end(), pData) == tuplets.end())
                tuplets.push_back(pData);
        } else if (pChunk->GetTag() == kTagTranscribedVert) {
            events.push_back(pChunk);
        }
    }
    for (CLongChunkData* pData : tuplets)
        pData->Delete(pTransaction, 0);
    // Deleting one event may take others with it, so each pointer is looked up in the current list
    // before it is used. The search compares addresses and does not touch a chunk that is gone.
    for (CMeasureChunk* pChunk : events) {
        const auto& now = pMeasure->GetChunks();
        if (std::find(now.begin(), now.end(), pChunk) != now.end())
            pChunk->Delete(pTransaction);
    }
}

// The scratch measures that stand for the real ones (same bar indices);
// empty when the scratch staff lacks one.
std::vector<CMeasure*> ScratchMeasures(ITranscriptionScratchScore& scratch,
                                       const std::vector<std::pair<CMidiMeasure*, CMeasure*>>& pairs)
{
    // The result has the order of the pairs, so entry i stands for pair i; CopyScratchBack relies
    // on that. One missing measure empties the whole list, and the caller then writes directly
    // into the score.
    std::vector<CMeasure*> measures;
    CStaff* pStaff = scratch.GetStaff();
    if (!pStaff || !scratch.GetTransaction())
        return measures;
    for (const auto& pair : pairs) {
        CMeasure* pMeasure = pStaff->GetMeasure(pair.second->GetIndex());
        if (!pMeasure)
            return {};
        measures.push_back(pMeasure);
    }
    return measures;
}

// A tuplet of the real score made anew for one written in the scratch copy.
struct RemadeTuplet
{
    CTupletChunkData* pCopy;
    const CTupletChunkData* pWritten;
    // Set once voice and ratio are on the copy, so the closing pass in CopyScratchBack does not
    // set them again.
    bool bSet;
};

// The remade tuplet takes the written one's voice and ratio.
void SetTupletFrom(RemadeTuplet& remade, EditTransaction* pTransaction)
{
    remade.pCopy->ChangeVoice(pTransaction, remade.pWritten->GetVoice());
    remade.pCopy->ChangeRatio(pTransaction, remade.pWritten->GetActualCount(), remade.pWritten->GetNormalCount(),
                              remade.pWritten->GetTupletText());
    remade.bSet = true;
}

// The written notation of the scratch measures goes into the real ones
// through the caller's transaction: the tuplets made anew, the events, then
// the other long elements made while writing (ties, beams). The MIDI notes
// then point at the copies of their chunks.
void CopyScratchBack(const std::vector<CMeasure*>& scratch,
                     const std::vector<std::pair<CMidiMeasure*, CMeasure*>>& pairs,
                     const std::set<CLongChunkData*>& oldLongChunks, EditTransaction* pTransaction)
{
    CStaff* pScratchStaff = scratch.front()->GetStaff();
    CStaff* pTargetStaff = pairs.front().second->GetStaff();
    if (!pScratchStaff || !pTargetStaff)
        return;
    // Finds the real measure by position in the two parallel lists; null for a scratch measure
    // that stands for none of them.
    auto realOf = [&](const CMeasure* pMeasure) -> CMeasure* {
        const auto it = std::find(scratch.begin(), scratch.end(), pMeasure);
        return it == scratch.end() ? nullptr : pairs[static_cast<std::size_t>(it - scratch.begin())].second;
    };
    // Tuplets first, as when writing: their begin anchors stand before the
    // notes' events. The clipboard does not paste tuplets; they are made
    // anew and take the written ones' voice and ratio once their notes
    // stand, before the events after them (so that a redo gathers and
    // times the notes again, as it does for the direct write).
    std::vector<CLongChunkData*> others;
    std::vector<RemadeTuplet> tuplets;
    // Goes through a copy of the list. Elements already there before the writing are skipped, as
    // their counterparts still stand in the real score.
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(pScratchStaff->GetLongChunks())) {
        if (oldLongChunks.count(pData))
            continue;
        auto* pTuplet = dynamic_cast<CTupletChunkData*>(pData);
        if (!pTuplet) {
            others.push_back(pData);
            continue;
        }
        CLongChunkEnd* pBegin = pTuplet->GetBeginAnchor();
        CLongChunkEnd* pEnd = pTuplet->GetEndAnchor();
        CMeasure* pBeginMeasure = pBegin ? realOf(pBegin->GetMeasure()) : nullptr;
        CMeasure* pEndMeasure = pEnd ? realOf(pEnd->GetMeasure()) : nullptr;
        // Both anchors need a real measure to stand in; otherwise the tuplet is not made again.
        if (!pBeginMeasure || !pEndMeasure)
            continue;
        CTupletChunkData* pCopy =
            CreateLongChunk(pTransaction, pBeginMeasure, pBegin->GetPosition(), pEndMeasure, pEnd->GetPosition());
        if (pCopy)
            tuplets.push_back({pCopy, pTuplet, false});
    }
    // Maps ids of scratch objects to their copies. It is shared by all pastes below, so long
    // elements and MIDI notes can find the copied chunks afterwards.
    CPasteAssociationsMap associations;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        CMeasure* pTarget = pairs[i].second;
        associations.RegisterMeasure(scratch[i]->GetId(), 0, pTarget);
        if (scratch[i]->GetStaff() && pTarget->GetStaff())
            associations.AddIfAbsent(scratch[i]->GetStaff()->GetId(), pTarget->GetStaff());
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(scratch[i]->GetChunks())) {
            if (pChunk->GetTag() == kTagTranscribedVert)
                pChunk->PasteInto(pTarget, pTransaction, associations, nullptr, 0);
            // Reaching a tuplet's end anchor in chunk order means its notes have been pasted and
            // the events after it have not, which is the moment to set the ratio.
            for (RemadeTuplet& remade : tuplets) {
                if (pChunk != remade.pWritten->GetEndAnchor())
                    continue;
                SetTupletFrom(remade, pTransaction);
                pTargetStaff->Refresh();
                pTarget->RemoveDegenerateBeams(pTransaction);
                pTarget->UpdateLayout(false);
            }
        }
    }
    // Catches tuplets whose end anchor did not turn up among the chunks of the measures.
    for (RemadeTuplet& remade : tuplets) {
        if (!remade.bSet)
            SetTupletFrom(remade, pTransaction);
    }
    // Ties and beams come after the events of every measure, since they refer to notes that may
    // lie in different measures.
    for (CLongChunkData* pData : others)
        pData->PasteInto(pTargetStaff, pTransaction, associations, 0);
    pTargetStaff->Refresh();
    for (auto& [pMidiMeasure, pMeasure] : pairs) {
        pMeasure->RemoveDegenerateBeams(pTransaction);
        pMeasure->Relayout(pTransaction, false, false);
        for (CMidiTrackEvent* pEvent : pMidiMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote)
                continue;
            // Gives the copy of a scratch object by its id, or null when there is none. Without
            // this step the notes would point into the scratch score, which is destroyed right
            // after the copying.
            auto copyOf = [&associations](CScoreSyncObject* pObject) -> CScoreSyncObject* {
                auto* pScratchObject = dynamic_cast<CScoreObject*>(pObject);
                return pScratchObject ? dynamic_cast<CScoreSyncObject*>(associations.Find(pScratchObject->GetId()))
                                      : nullptr;
            };
            pNote->SetTranscribedChunk(copyOf(pNote->GetTranscribedChunk()));
            pNote->SetTranscribedObject(copyOf(pNote->GetTranscribedObject()));
        }
    }
}

} // namespace transcription

using namespace transcription;

// True for a value whose set bits form one unbroken run, that is a plain or dotted length.
bool IsSimpleNoteValue(int nValue)
{
    if (nValue <= 0)
        return false;
    // Adding the lowest set bit carries through the run and leaves a power of two: 192 + 64 = 256
    // passes. 160 + 32 = 192 is none, so 160 has to be written as tied notes.
    const int nLow = nValue & -nValue;
    const int nSum = nValue + nLow;
    return (nSum & (nSum - 1)) == 0;
}

// The first cell line at or after the position: 130 with a cell of 128 gives 256, while 128 stays
// 128. A cell of 0 or less leaves the position as it is.
int RoundUpToCell(int nPosition, int nCell)
{
    if (nCell <= 0)
        return nPosition;
    const int nRest = nPosition % nCell;
    return nRest == 0 ? nPosition : nPosition + (nCell - nRest);
}

// Looks for a ratio that turns a sounding length into a written note value. At a division of 480,
// 160 ticks are 42 units, which is no simple value; times 3/2 they are 240 ticks or 64 units, so
// the fit is 3 in the time of 2, written as 64. The fit is left untouched when the result is
// false.
bool FindTupletRatio(int nDivision, int nTicks, TupletFit& fit)
{
    if (nDivision <= 0 || nTicks <= 0)
        return false;
    auto units = [nDivision](std::int64_t nTicks64) { return static_cast<int>(nTicks64 * 128 / nDivision); };
    const int v = units(nTicks);
    // An ordinary undotted length such as 128 is turned away before any ratio is tried.
    if (IsSimpleNoteValue(v) && IsPlainAmongBits(v))
        return false;
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (const TupletRatio& ratio : kRatios) {
            // The ratio is applied to the ticks and not to the units, so the fraction lost in the
            // conversion does not spoil the result: 42 * 3/2 would give 63 instead of 64.
            const int w = units(std::int64_t(nTicks) * ratio.actual / ratio.normal);
            const bool bFits = nPass == 0 ? IsPlainAmongBits(w) : IsSimpleNoteValue(w);
            if (bFits) {
                fit = {ratio.normal, ratio.actual, w};
                return true;
            }
        }
    }
    return false;
}

void CollectNoteChainMeasures(CMidiNote* pNote, std::vector<CMidiMeasure*>& measures)
{
    if (!pNote)
        return;
    // Starts at the first piece whatever piece was passed, so the whole chain is covered.
    for (CMidiNote* pPiece = pNote->GetFirstPiece(); pPiece; pPiece = pPiece->GetNextPiece()) {
        CMidiMeasure* pMeasure = pPiece->GetMeasure();
        if (!pMeasure || std::find(measures.begin(), measures.end(), pMeasure) != measures.end())
            continue;
        // Inserts in system order. The list is added to and not cleared, and it must already be in
        // that order for the search to find the right place.
        measures.insert(std::upper_bound(measures.begin(), measures.end(), pMeasure, CompareMeasuresBySystem),
                        pMeasure);
    }
}

void TranscribeMeasures(const std::vector<CMidiMeasure*>& measures, EditTransaction* pTransaction)
{
    if (measures.empty() || !pTransaction)
        return;
    // Encloses the whole transcription in one step; the early return below has to close it too.
    pTransaction->Begin(0);
    std::vector<std::pair<CMidiMeasure*, CMeasure*>> pairs;
    for (CMidiMeasure* pMidiMeasure : measures) {
        if (CMeasure* pMeasure = ScoreMeasureOf(pMidiMeasure))
            pairs.push_back({pMidiMeasure, pMeasure});
    }
    if (pairs.empty()) {
        pTransaction->End();
        return;
    }
    // While the two sides are taken apart and rewritten, score edits must not be carried over to
    // the MIDI measures, whose events are still being read.
    SetScoreMidiSyncEnabled(false);
    // The look of the old notation, then the MIDI side lets go of it.
    std::map<CMidiNote*, OldLook> looks;
    // The looks of all the measures are read before any notation is cleared, because a tie or
    // tuplet may reach from one measure into another.
    for (auto& [pMidiMeasure, pMeasure] : pairs) {
        for (CMidiTrackEvent* pEvent : pMidiMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            auto* pChunk = pNote ? dynamic_cast<CNoteBaseChunk*>(pNote->GetScorePartner()) : nullptr;
            if (!pChunk)
                continue;
            looks[pNote] = ReadOldLook(pChunk);
            pNote->SetTranscribedChunk(nullptr);
            pNote->SetTranscribedObject(nullptr);
        }
        pMidiMeasure->DetachEventsFromScore();
        pMidiMeasure->SetScorePartner(nullptr);
    }
    // The new notation is written into a private copy of the staff when
    // the document layer gives one, and copied back in one go. The copy
    // holds one staff: measures of several staves are written directly.
    std::unique_ptr<ITranscriptionScratchScore> pScratch;
    std::vector<CMeasure*> scratch;
    CStaff* pStaff = pairs.front().second->GetStaff();
    const bool bOneStaff = std::all_of(pairs.begin(), pairs.end(),
                                       [pStaff](const auto& pair) { return pair.second->GetStaff() == pStaff; });
    if (TranscriptionScratchMaker maker = GetTranscriptionScratchMaker(); maker && bOneStaff)
        pScratch = maker(pStaff);
    if (pScratch)
        scratch = ScratchMeasures(*pScratch, pairs);
    // An empty scratch list is the sign for direct writing: notation then goes through the
    // caller's transaction into the real measures.
    EditTransaction* pWrite = scratch.empty() ? pTransaction : pScratch->GetTransaction();
    std::set<CLongChunkData*> oldLongChunks;
    if (!scratch.empty()) {
        pWrite->Begin(0);
        for (CMeasure* pMeasure : scratch)
            ClearNotation(pMeasure, pWrite);
        // Taken after the scratch measures are cleared and before the first note is written, so
        // whatever is not in this set later was made by the writing.
        const auto& longChunks = scratch.front()->GetStaff()->GetLongChunks();
        oldLongChunks.insert(longChunks.begin(), longChunks.end());
    }
    // The old notation goes.
    for (auto& [pMidiMeasure, pMeasure] : pairs)
        ClearNotation(pMeasure, pTransaction);
    std::vector<TiePair> tiePairs;
    // Measures are taken in the order given; this lets a note at the barline set the voice of its
    // follower before the next measure is written.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        TranscribeMeasure(pairs[i].first, pairs[i].second, pTransaction, tiePairs, looks,
                          scratch.empty() ? pairs[i].second : scratch[i], pWrite);
    }
    // Notes chained across barlines are tied.
    for (auto& [pMidiMeasure, pMeasure] : pairs) {
        for (CMidiTrackEvent* pEvent : pMidiMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || pEvent->GetStatus() != MIDI_STATUS_NOTE_ON)
                continue;
            CMidiNote* pNext = pNote->GetNextPiece();
            // Both links must agree before a pair is made, so a half-linked chain is not tied.
            if (pNext && pNext->GetPreviousPiece() == pNote && pNote->GetTranscribedChunk())
                tiePairs.push_back({pNote, pNext});
            CMidiNote* pPrevious = pNote->GetPreviousPiece();
            // Covers a chain that enters from a measure outside this call. When the previous piece
            // was written here as well, its own turn makes the pair, and this test avoids a second
            // one.
            if (pPrevious && pPrevious->GetNextPiece() == pNote && pNote->GetTranscribedChunk() &&
                !pPrevious->GetTranscribedChunk())
                tiePairs.push_back({pPrevious, pNote});
        }
    }
    if (!scratch.empty()) {
        // The copying also redirects the notes to the real chunks, so it must come before the
        // scratch score is released.
        CopyScratchBack(scratch, pairs, oldLongChunks, pTransaction);
        pWrite->End();
        pScratch.reset();
    }
    for (auto& [pMidiMeasure, pMeasure] : pairs)
        pMidiMeasure->SetScorePartner(pMeasure);
    // The pairs hold MIDI notes, not chunks, so the chunks are looked up now that they are the
    // real ones. A first note that already has a tie onward is left alone, which also makes
    // repeated pairs harmless.
    for (const TiePair& pair : tiePairs) {
        CNoteBaseChunk* pFirst = LastChunkOf(pair.first);
        CNoteBaseChunk* pSecond = FirstChunkOf(pair.second);
        if (pFirst && pSecond && pFirst != pSecond && !pFirst->GetTiedNext())
            pFirst->TieToNote(pTransaction, pSecond, false);
    }
    // The links served the tie step and are cleared before the events go.
    for (auto& [pMidiMeasure, pMeasure] : pairs) {
        for (CMidiTrackEvent* pEvent : pMidiMeasure->GetEvents()) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
                pNote->SetTranscribedChunk(nullptr);
                pNote->SetTranscribedObject(nullptr);
            }
        }
    }
    // The MIDI measures are rebuilt from the new notation.
    for (auto& [pMidiMeasure, pMeasure] : pairs) {
        // Every measure is emptied before the first one is rebuilt. From here on the notes held in
        // looks and tiePairs must not be used.
        pMidiMeasure->DeleteAllEvents(true);
        if (CMidiTrack* pTrack = pMidiMeasure->GetTrack())
            pTrack->UpdateEndOfTrack();
    }
    // Synchronisation is on again before the measures are filled from their new notation.
    SetScoreMidiSyncEnabled(true);
    for (auto& [pMidiMeasure, pMeasure] : pairs)
        SyncMidiMeasure(pMeasure, pMidiMeasure);
    if (pStaff)
        pStaff->Refresh();
    pTransaction->End();
}

void TranscribeTrack(CMidiTrack* pTrack, EditTransaction* pTransaction)
{
    if (!pTrack || !dynamic_cast<CStaff*>(pTrack->GetScorePartner()))
        return;
    // Gathers the whole track for a single call, so its measures share one transaction step and
    // notes can be tied across its barlines.
    std::vector<CMidiMeasure*> measures;
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        if (CMidiMeasure* pMeasure = pTrack->GetMeasure(i))
            measures.push_back(pMeasure);
    }
    TranscribeMeasures(measures, pTransaction);
}

void TranscribePart(CMidiPart* pPart, EditTransaction* pTransaction)
{
    if (!pPart || !dynamic_cast<CPart*>(pPart->GetScorePartner()))
        return;
    // Each track is transcribed by a call of its own; tracks without a staff are passed over.
    for (int i = 0; i < pPart->GetTrackCount(); ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        if (pTrack && dynamic_cast<CStaff*>(pTrack->GetScorePartner()))
            TranscribeTrack(pTrack, pTransaction);
    }
}

namespace transcription {

// Lets code that knows just the IMidiTranscriber interface reach the free functions above; it
// holds no state.
class Transcriber : public IMidiTranscriber
{
public:
    void TranscribeMeasures(const std::vector<CMidiMeasure*>& measures, EditTransaction* pTransaction) override
    {
        // The bv:: is needed: the method has the name of the free function and hides it, so
        // without the qualifier it would call itself without end.
        bv::TranscribeMeasures(measures, pTransaction);
    }
    void TranscribeTrack(CMidiTrack* pTrack, EditTransaction* pTransaction) override
    {
        bv::TranscribeTrack(pTrack, pTransaction);
    }
    void TranscribePart(CMidiPart* pPart, EditTransaction* pTransaction) override
    {
        bv::TranscribePart(pPart, pTransaction);
    }
    void CollectNoteChainMeasures(CMidiNote* pNote, std::vector<CMidiMeasure*>& measures) override
    {
        bv::CollectNoteChainMeasures(pNote, measures);
    }
};

} // namespace transcription

void RegisterMidiTranscription()
{
    // Static, because its address is handed out and has to stay valid after this function returns.
    // A second call passes the same object again.
    static transcription::Transcriber transcriber;
    SetMidiTranscriber(&transcriber);
}

} // namespace bv
