// Opening a score file builds the same score as the recorded reading did:
// the file written again after opening and a dump of what the opened score
// holds in memory (grid, clefs and keys per measure, the elements with
// their positions and times, the long elements with their members) keep
// their recorded digests. The files opened: every MusicXML fixture after
// import, a long generated quartet, and generated grids of several parts,
// staves and bars with an ossia staff, clef, key and time changes,
// dynamics and a jump symbol, two of them with records that nothing owns
// added (which go: the score is the grid's own). Changes that only make reading faster must leave every digest
// alone.
#include "MusicXmlFileSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Model/System.h"
#include "support/SourceTree.h"

#include <QDir>

#include <cstdint>
#include <iterator>
#include <sstream>

namespace enfreading {

using namespace bv;
using scorefiletest::Bytes;
using scoretest::TestScoreDocument;

// 64-bit FNV-1a: xor the byte in, then multiply, wrapping modulo 2^64. The result depends on byte
// order, and empty input gives the start value. It takes a plain pointer so that it serves both
// file bytes and the dump text. Changing a constant or the order of the two steps would invalidate
// every recorded digest.
std::uint64_t Fnv1a(const void* data, std::size_t nSize)
{
    std::uint64_t nHash = 14695981039346656037ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < nSize; ++i) {
        nHash ^= p[i];
        nHash *= 1099511628211ull;
    }
    return nHash;
}

// Null becomes 0, so an absent anchor, clef, key, time signature or barline still takes its place
// in the dump line.
std::uint32_t IdOf(const CScoreObject* pObject)
{
    return pObject ? pObject->GetId() : 0;
}

// What the opened score holds, one line per part, staff, bar and measure.
std::string Dump(CScore& score)
{
    // The text is only ever hashed, so every space, separator and field order is part of the
    // recorded digests. Any change to the format means recording the dump column anew.
    std::ostringstream out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        CSystemManager* pManager = pPart->GetManager();
        out << "part " << pPart->GetId() << ' ' << pManager->GetStaffCount() << ' ' << pManager->GetSystemCount()
            << '\n';
        for (CStaff* pStaff : pManager->GetStaves()) {
            out << " staff " << pStaff->GetId() << ' ' << pStaff->IsOssia() << ':';
            // Written in the order the staff keeps them, so a reader that builds the same objects
            // in another order changes the digest.
            for (const CLongChunkData* pData : pStaff->GetLongChunks()) {
                // A long element with id 12, anchors 5 and 9, the same two as members and two
                // pieces comes out as its tag followed by 12[5,9;5,9,2].
                out << ' ' << EnfTagToString(pData->GetTag()) << pData->GetId() << '[' << IdOf(pData->GetBeginAnchor())
                    << ',' << IdOf(pData->GetEndAnchor()) << ';';
                for (const CChunk* pMember : pData->GetMembers())
                    out << IdOf(pMember) << ',';
                // Of the pieces only the number is recorded, not what they hold.
                out << pData->GetPieces().size() << ']';
            }
            out << '\n';
        }
        for (CSystem* pBar : pManager->GetSystems()) {
            out << " bar " << pBar->GetId() << ' ' << pBar->GetNominalWidth() << ' ' << pBar->GetStartTempo() << ' '
                << IdOf(pBar->GetTimeSignature()) << ' ' << IdOf(pBar->GetBeginBarline()) << ' '
                << IdOf(pBar->GetEndBarline()) << '\n';
            for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
                CMeasure* pMeasure = pBar->GetMeasure(s);
                out << "  meas " << pMeasure->GetId() << ' ' << IdOf(pMeasure->GetClefChunk()) << ' '
                    << IdOf(pMeasure->GetEndClefChunk()) << ' ' << IdOf(pMeasure->GetKeySignatureChunk()) << ' '
                    << IdOf(pMeasure->GetTimeSignature()) << ' ' << pMeasure->GetLengthTicks() << ':';
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    out << ' ' << EnfTagToString(pChunk->GetTag()) << pChunk->GetId() << '@' << pChunk->GetPosition();
                    // The list mixes kinds of elements; only vertical events have a time offset,
                    // so the others end after their position.
                    if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
                        out << 't' << pEvent->GetTimeOffset();
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

// The result of one opening. It starts as a failure with both digests 0, and ok turns true only
// when the bytes loaded and the score saved to a non-empty file.
struct Reading
{
    std::uint64_t written = 0;
    std::uint64_t dump = 0;
    bool ok = false;
};

// Opens the bytes in a fresh document: the digests of the file written
// again and of the dump.
Reading Read(const Bytes& bytes)
{
    TestScoreDocument doc;
    Reading reading;
    if (!scorefiletest::LoadScoreBytes(doc, bytes))
        return reading;
    // Saving comes before the dump, so the dump shows the score as it stands after a save. The
    // recorded digests belong to this order.
    const Bytes again = scorefiletest::SaveScore(doc.Score());
    const std::string dump = Dump(doc.Score());
    reading.written = Fnv1a(again.data(), again.size());
    reading.dump = Fnv1a(dump.data(), dump.size());
    reading.ok = !again.empty();
    return reading;
}

// Walks up the scale from C3 and wraps after 21 notes: n = 16 gives step 2 and octave 3 + 2, so
// E5, and n = 21 is C3 again. n must not be negative, or the index falls before the table.
std::string Pitch(int n)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return "<pitch><step>" + std::string(steps[n % 7]) + "</step><octave>" + std::to_string(3 + (n / 7) % 3) +
           "</octave></pitch>";
}

// Four parts of beamed sixteenths, a triplet, a two-voice bar with a chord
// and rests, ties and slurs over barlines, hairpins, dynamics, a key change
// and a clef change.
std::string Quartet(int nMeasures)
{
    // Both strings grow in the same loop because the part list has to stand complete before the
    // first part in the finished score.
    std::string parts;
    std::string partList;
    for (int p = 1; p <= 4; ++p) {
        const std::string id = "P" + std::to_string(p);
        partList += musicxmltest::ScorePart(id);
        parts += "<part id=\"" + id + "\">\n";
        for (int m = 1; m <= nMeasures; ++m) {
            parts += "<measure number=\"" + std::to_string(m) + "\">";
            // Twelve divisions to a quarter make a 4/4 bar 48 units long: a sixteenth is 3, a
            // triplet eighth 4, a quarter 12 and a half 24. All durations below count on this.
            if (m == 1)
                parts += "<attributes><divisions>12</divisions><key><fifths>2</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
            // The value stays between -2 and 2. In forty bars, bars 9, 18, 27 and 36 give 2, 1, 0
            // and -1, so the first one repeats the opening key.
            if (m % 9 == 0)
                parts += "<attributes><key><fifths>" + std::to_string(m % 5 - 2) + "</fifths></key></attributes>";
            // Only the fourth part changes clef: bass in bars 7, 21 and 35, back to treble in bars
            // 14 and 28.
            if (p == 4 && m % 7 == 0)
                parts += std::string("<attributes><clef><sign>") + (m % 14 == 0 ? "G</sign><line>2" : "F</sign><line>4") +
                         "</line></clef></attributes>";
            // The hairpin opens at the head of bars 1, 5, 9 and so on and is closed at the head of
            // the bar after, so it covers one bar.
            if (m % 4 == 1)
                parts += "<direction><direction-type><dynamics><mf/></dynamics></direction-type></direction>"
                         "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>";
            if (m % 4 == 2)
                parts += "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>";
            if (m % 3 == 0) {
                // Voice 1: half-note chord and a quarter; voice 2: rests and quarters.
                parts += "<note>" + Pitch(m + p + 7) + "<duration>24</duration><voice>1</voice><type>half</type></note>";
                // A chord note starts with the note before it and takes no time of its own, so the
                // pair counts 24 units, not 48.
                parts += "<note><chord/>" + Pitch(m + p + 9) +
                         "<duration>24</duration><voice>1</voice><type>half</type></note>";
                // This half note fills voice 1 up to 48 units, which the backup below then goes
                // back over.
                parts += "<note>" + Pitch(m + p + 8) + "<duration>24</duration><voice>1</voice><type>half</type></note>";
                // Returns to the start of the bar. Without it voice 2 would begin where voice 1
                // ended. Its rest and three quarters fill the same 48 units.
                parts += "<backup><duration>48</duration></backup>";
                parts += "<note><rest/><duration>12</duration><voice>2</voice><type>quarter</type></note>";
                for (int i = 0; i < 3; ++i)
                    parts += "<note>" + Pitch(m + i) + "<duration>12</duration><voice>2</voice><type>quarter</type>"
                             "<stem>down</stem></note>";
            } else {
                // Eight sixteenths, a triplet and a quarter fill the bar: 24 + 12 + 12 = 48.
                for (int i = 0; i < 8; ++i) {
                    // Bars with m % 3 == 2 follow the bars whose last quarter starts a tie and a
                    // slur, so their first note ends both.
                    const bool bTied = i == 0 && m % 3 == 2;
                    // A tie needs the same pitch on both sides. The quarter before it used (m - 1)
                    // + 8 + p, which is m + 7 + p here: in part 1, bar 4 ends on 13 and bar 5
                    // starts on 13.
                    parts += "<note>" + Pitch(bTied ? m + 7 + p : m + i + p) +
                             "<duration>3</duration><voice>1</voice><type>16th</type>";
                    if (bTied)
                        parts += "<tie type=\"stop\"/>";
                    const char* beam = i == 0 ? "begin" : i == 7 ? "end" : "continue";
                    // Sixteenths need two beam levels. Both begin on the first note and end on the
                    // eighth, so all eight form one group.
                    parts += std::string("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam +
                             "</beam>";
                    if (bTied)
                        parts += "<notations><tied type=\"stop\"/><slur type=\"stop\"/></notations>";
                    parts += "</note>";
                }
                for (int i = 0; i < 3; ++i) {
                    // The part number is left out, so the triplets are in unison across the parts.
                    // Three in the time of two shortens an eighth of 6 units to 4.
                    parts += "<note>" + Pitch(m * 3 + i) +
                             "<duration>4</duration><voice>1</voice><type>eighth</type><time-modification>"
                             "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
                    parts += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") +
                             "</beam>";
                    if (i == 0)
                        parts += "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>";
                    if (i == 2)
                        parts += "<notations><tuplet type=\"stop\"/></notations>";
                    parts += "</note>";
                }
                // The last bar has no note to tie to. With forty bars this matters, as 40 % 3 is 1
                // and the tie would stay open.
                const bool bTie = m % 3 == 1 && m < nMeasures;
                parts += "<note>" + Pitch(m + 8 + p) + "<duration>12</duration>" +
                         (bTie ? "<tie type=\"start\"/>" : "") + "<voice>1</voice><type>quarter</type><notations>" +
                         (bTie ? "<tied type=\"start\"/><slur type=\"start\"/>" : "") + "</notations></note>";
            }
            parts += "</measure>\n";
        }
        parts += "</part>\n";
    }
    return musicxmltest::Score(partList, parts);
}

// Parts of several staves (the first with an ossia staff above), with a
// time change, clefs at the start and inside bars, key changes, dynamics
// in every measure, measure settings, bar widths and a jump symbol.
Bytes GridFile(int nParts, int nBars)
{
    // A reference, so each increment below moves the document's own counter on. Ids follow the
    // order of creation and are written to the file, so reordering the calls changes the input
    // digest.
    TestScoreDocument doc;
    UINT& counter = doc.Counter();
    for (int p = 0; p < nParts; ++p) {
        // Parts get two and three staves in turn: 2, 3, 2 for three parts.
        CPart* pPart = scoretest::MakePart(doc, 2 + p % 2, nBars);
        CSystemManager* pManager = pPart->GetManager();
        if (p == 0)
            pManager->InsertStaffUndoable(nullptr, OSSIA_ABOVE, 0);
        AddNewTimeSignature(pManager->GetSystem(0), ++counter)->SetSignature(3, 4, false);
        // The change to 6/8 falls on bar index 6 of 12 or 20 of 40.
        AddNewTimeSignature(pManager->GetSystem(nBars / 2), ++counter)->SetSignature(6, 8, false);
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            CStaff* pStaff = pManager->GetStaff(s);
            // The count includes the ossia staff inserted above, which gets no clef, key or
            // dynamics here.
            if (pStaff->IsOssia())
                continue;
            AddNewClef(pStaff->GetMeasure(0), 0, ++counter)->ApplyKind(s % 2 ? kClefBass : kClefTreble);
            AddNewKeySignature(pStaff->GetMeasure(0), ++counter)->ApplyKey(2, kKeySharps, false);
            // Three flats replace the two sharps at bar index 4 of 12 or 13 of 40.
            AddNewKeySignature(pStaff->GetMeasure(nBars / 3), ++counter)->ApplyKey(3, kKeyFlats, true);
            // The step of 7 is odd, so the clefs alternate: bass at bar index 3, treble at 10,
            // bass at 17. The position 16384 puts them inside the bar, not at its start.
            for (int b = 3; b < nBars; b += 7)
                AddNewClef(pStaff->GetMeasure(b), 16384, ++counter)->ApplyKind(b % 2 ? kClefBass : kClefTreble);
            for (int b = 0; b < nBars; ++b) {
                for (int k = 0; k < 2; ++k) {
                    // The kind runs from 1 to 5 and differs between the two symbols of a measure:
                    // bar index 4 gets 5 and then 1. They stand at positions 1000 and 13000.
                    auto* pSymbol = new CDynaSymbolChunk(++counter, 1 + (b + k) % 5);
                    pSymbol->StorePosition(1000 + 12000 * k);
                    pSymbol->SetMeasure(pStaff->GetMeasure(b));
                }
            }
            // The value differs from staff to staff, so settings that end up on the wrong staff
            // show in the digest.
            pStaff->GetMeasure(nBars - 1)->SetParam(MEASUREPARAM_SPACE_ABOVE, 2000 + s);
            pStaff->UpdateNameEvent(nullptr);
        }
        // Every fifth bar gets its own width: 12000, 12500 and 13000 for bar indexes 0, 5 and 10.
        for (int b = 0; b < nBars; b += 5)
            pManager->GetSystem(b)->SetWidth(12000 + 100 * b);
        auto* pJump = new CJumpChunk(++counter, 3);
        // Bar index 1 must exist, so the grid needs at least two bars.
        pJump->AttachToBarline(pManager->GetSystem(1)->GetEndBarline());
        pPart->ApplyName(CString(("Part " + std::to_string(p)).c_str()));
    }
    doc.Score().SetTitle("Grid");
    return scorefiletest::SaveScore(doc.Score());
}

// Overwrites four bytes in place, highest byte first: 0x7FFFFF01 is stored as 7F FF FF 01. The
// caller makes sure that nAt + 4 does not pass the end.
void PutU32(Bytes& bytes, std::size_t nAt, std::uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
        bytes[nAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(nValue >> (24 - 8 * i));
}

// The file with records that nothing owns added at its end: dynamic
// symbols naming no measure and a record of an unknown type.
Bytes WithStrays(Bytes file, int nStrays)
{
    const auto records = scorefiletest::Records(file);
    // Looks from the end for the last dynamic symbol and uses it as the pattern for the strays. A
    // file without one only gets the unknown record.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->tag != EnfTag("dyns"))
            continue;
        const auto nAt = static_cast<std::size_t>(it->offset);
        // A copy of its own is needed: the inserts below may reallocate the file, and a vector
        // cannot insert a range of itself.
        Bytes stray(file.begin() + static_cast<std::ptrdiff_t>(nAt),
                    file.begin() + static_cast<std::ptrdiff_t>(nAt + static_cast<std::size_t>(it->length)));
        for (int i = 0; i < nStrays; ++i) {
            // The id at offset 6 takes odd numbers and the measure reference at offset 10 even
            // ones, both counting down by 2: 0x7FFFFF01 with 0x7FFFFF02, then 0x7FFFFEFF with
            // 0x7FFFFF00. So no stray refers to another stray, and the numbers stay far above the
            // counted ids of the grid.
            PutU32(stray, 6, 0x7FFFFF01u - 2u * static_cast<std::uint32_t>(i));
            PutU32(stray, 10, 0x7FFFFF02u - 2u * static_cast<std::uint32_t>(i));
            file.insert(file.end(), stray.begin(), stray.end());
        }
        break;
    }
    // Laid out as tag, two-byte length, id and four bytes of content. The length of 14 counts the
    // whole record, and the id 0x7FFFFF03 is not used by a stray.
    const Bytes unknown = {'z', 'z', 'z', 'z', 0, 14, 0x7F, 0xFF, 0xFF, 0x03, 1, 2, 3, 4};
    file.insert(file.end(), unknown.begin(), unknown.end());
    return file;
}

} // namespace enfreading

namespace {

TEST(EnfReading, EveryFileOpensIntoTheRecordedScore)
{
    // One file to open: the digest of the bytes fed in, then the two that reading them must give.
    struct Row
    {
        const char* name;
        std::uint64_t input;
        std::uint64_t written;
        std::uint64_t dump;
    };
    // The rows of the 1x12 grid differ in input but share the other two digests, which is how the
    // test proves that strays leave no trace. For the fixtures, input and written equal the two
    // digests in MusicXmlEnfBytesTest.cpp, so a new recording has to go into both tables.
    const Row rows[] = {
        {"grid 1x12", 0x0b06edce450d3e52ull, 0x6925bfe4a4d2c5d4ull, 0x17fea339eae42740ull},
        {"grid 3x40", 0x145dc64acf958506ull, 0x8eb43e66d80b6351ull, 0xc9d3911d38a8bd1aull},
        {"grid 1x12 with strays", 0xab0f81c3b496b2c3ull, 0x6925bfe4a4d2c5d4ull, 0x17fea339eae42740ull},
        {"grid 1x12 with 20000 strays", 0x17f920d9f316af0dull, 0x6925bfe4a4d2c5d4ull, 0x17fea339eae42740ull},
        {"quartet", 0x5d47a340472a7136ull, 0xf20a528bda35baaeull, 0x9d405eefdc5ab6c6ull},
        {"alter_against_key.xml", 0xb2dbbdf689d7a2ccull, 0x723960d708a6b62dull, 0x8605de7af6ff6ceaull},
        {"alter_other_voice.xml", 0x18081c32d98a6875ull, 0x6602516c7134d318ull, 0xa42a636bbd80f453ull},
        {"alter_without_accidental.xml", 0x4b0fcf19b564ce26ull, 0x039aa12992795529ull, 0x8841599286e89ef5ull},
        {"attributes.xml", 0x4582eac537b470acull, 0x80d1ef5581e4440full, 0xa974a76aad3e5348ull},
        {"barlines.xml", 0xab10d9bcebeee291ull, 0x89192b3b2177535aull, 0xf8aee99efa136bf0ull},
        {"beams.xml", 0x424fda834c44c6f1ull, 0x8660d18ec6466e09ull, 0x5cf920bc5a91039full},
        {"chord_across_staves.xml", 0xe06f123ec3a84ae1ull, 0x71ac694592c0aa5eull, 0xbdfa3167fe16a337ull},
        {"chords.xml", 0x6eb4049f1acef6feull, 0xb3ef84c1f95c16c2ull, 0x28a858e95dcce462ull},
        {"clef_mid_measure.xml", 0x936a24f574045456ull, 0xa0f420b3ff66d5f7ull, 0xbf532c80a342f8d4ull},
        {"cross_staff.xml", 0x9e907b6475822717ull, 0xd2c915ac7f174900ull, 0x4fc929ef11908193ull},
        {"directions.xml", 0xe60e5f08a96ce05dull, 0xf7200f8234ff2ea8ull, 0xd8a2c5d1fbe4ccf1ull},
        {"forward_voice_two.xml", 0x9514b4f5f4cc0a48ull, 0x72cdd03d4facce4aull, 0x5788c6f702daecd2ull},
        {"grace.xml", 0x1131b96fedc817d9ull, 0xea0af8c14ce79287ull, 0x0ec3245e66d6d36eull},
        {"huge_values.xml", 0xc5be5e56321c2a7aull, 0xe71afd1f0fa963adull, 0x1c18839bcaeec6f8ull},
        {"no_clef.xml", 0xeb32dfdc67cc3225ull, 0xb7227ef4f641981full, 0x4684372c71ec4a28ull},
        {"parts_instruments.xml", 0xf7a610f88002ac3eull, 0xd98ca9e461bc090aull, 0x8d7f0520d48b9d50ull},
        {"percussion.xml", 0xd05495b1137fc1c3ull, 0xf832a9055ae6e75aull, 0x99a3fb905c4697b0ull},
        {"percussion_kit.xml", 0xd80d1c9477bcecb0ull, 0xc723d922ab57b146ull, 0x23339c0f0ca7c83eull},
        {"slurs.xml", 0xca0047d6f6762b98ull, 0x9329e3f12a8b1521ull, 0x446e3355473b672aull},
        {"tablature.xml", 0x67e775621254ab15ull, 0x26849356e9429fe0ull, 0x91dca6c35b83d5d7ull},
        {"tablature_tuning.xml", 0x821660e1b590fee5ull, 0x7656969f610374d7ull, 0xe0b4b5f6abe83e36ull},
        {"ties.xml", 0x9812c655b934429cull, 0x9583533589fe50deull, 0xc44c779b87668493ull},
        {"triplets_without_bracket.xml", 0xface9545a99d81e5ull, 0x9a0428f36087ddbcull, 0x4da559fc7e8b8858ull},
        {"tuplets.xml", 0xe1e54f0f5c7504ecull, 0xf95317b74afd62d8ull, 0x6d2d376f67acf162ull},
        {"tuplets_nested.xml", 0xec626413fede7643ull, 0xe5ad6b2c1851feeaull, 0x9e681ced37525f5bull},
        {"two_voices.xml", 0xb113f23c683074a1ull, 0xf0c4eaf21909a8f9ull, 0x3e2d885a277d8059ull},
        {"voice_visits_other_staff.xml", 0x6f7516d0da427854ull, 0xef7c855929b2e566ull, 0x77138839398439b4ull},
    };
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    for (const Row& row : rows) {
        const std::string name = row.name;
        scorefiletest::Bytes input;
        // A name that matches no generator is taken as a fixture file, so a new generated row
        // needs a branch here.
        if (name == "grid 1x12")
            input = enfreading::GridFile(1, 12);
        else if (name == "grid 1x12 with strays")
            input = enfreading::WithStrays(enfreading::GridFile(1, 12), 1);
        else if (name == "grid 1x12 with 20000 strays")
            input = enfreading::WithStrays(enfreading::GridFile(1, 12), 20000);
        else if (name == "grid 3x40")
            input = enfreading::GridFile(3, 40);
        else if (name == "quartet")
            input = musicxmltest::ImportedFile(enfreading::Quartet(40));
        else
            input = musicxmltest::ImportedFile(musicxmltest::FileText(fixtures.filePath(row.name)));
        ASSERT_FALSE(input.empty()) << name;
        // A changed input is no fault of the reader: record it anew.
        const std::uint64_t nInput = enfreading::Fnv1a(input.data(), input.size());
        const enfreading::Reading reading = enfreading::Read(input);
        // With another input the other two digests would differ as well and say nothing about the
        // reader. The row fails once, prints the new input digest in hex for the table, and is
        // left.
        if (nInput != row.input) {
            ADD_FAILURE() << name << ": the file to open changed (0x" << std::hex << nInput << std::dec << ")";
            continue;
        }
        ASSERT_TRUE(reading.ok) << name;
        // These checks do not stop the test, so one run reports every row that changed.
        EXPECT_EQ(reading.written, row.written) << name << ": the file written after opening";
        EXPECT_EQ(reading.dump, row.dump) << name << ": the opened score";
    }
}

} // namespace
