// The note level of the MusicXML import: one "note" element becomes a rest,
// a stem with its head, a head joining the last stem (a chord member) or a
// grace note, with its beam, ties, slurs, tuplet, articulations, tablature
// string and fret, percussion line and notation dynamics.
#include "IO/MusicXML_Import/MusicXmlImporter.h"

#include "IO/MusicXML_Import/XmlTree.h"
#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/DrumSetTable.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

namespace bv {

namespace musicxmlnotes {

constexpr std::uint32_t kOwnStaff = 0x80000;
constexpr std::uint32_t kStaffAbove = 0x200000;
constexpr std::uint32_t kStaffBelow = 0x10000;
constexpr std::uint32_t kNoClefPosition = 0x88000;
constexpr int kGraceVoiceKey = 100;
constexpr int kPercussionBase = 32740;
// Octaves and counts a file may give; beyond them the values are clamped
// (octaves, dots) or the element is left out (tuplet ratios).
constexpr int kMinOctave = 0;
constexpr int kMaxOctave = 9;
constexpr int kMaxTupletCount = 100;
constexpr int kMaxVoice = 1000;
constexpr std::int64_t kMaxDuration = std::int64_t{1} << 32;
// Open strings of a six-string guitar in standard tuning, lowest first.
constexpr int kGuitarTuning[6] = {40, 45, 50, 55, 59, 64};
// A walk from staff to staff gives up after this many steps.
constexpr int kMaxStaffSteps = 4096;

enum class Side { Own, Above, Below };

bool HasAttribute(const CBVXmlElement& element, const char* pszName, const char* pszValue)
{
    CString strValue;
    return element.GetAttribute(pszName, strValue) && strValue == pszValue;
}

void ReadStepAndOctave(const CBVXmlElement& element, const char* pszStep, const char* pszOctave, int& nStep,
                       int& nOctave)
{
    nStep = 0;
    nOctave = 4;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetName() == pszStep) {
            const int n = MusicXmlStep(pChild->GetText());
            if (n >= 0)
                nStep = n;
        } else if (pChild->GetName() == pszOctave) {
            nOctave = std::clamp<std::int32_t>(MusicXmlInteger(pChild->GetText()), kMinOctave, kMaxOctave);
        }
    }
}

// 1 present, 2 present with placement "below".
int MarkCode(const CBVXmlElement& element)
{
    return HasAttribute(element, "placement", "below") ? 2 : 1;
}

// The mark byte of a coded articulation: 1 below, 255 (-1) above, 0 none.
std::int8_t MarkByte(int nCode)
{
    return nCode == 2 ? std::int8_t{1} : nCode == 1 ? std::int8_t{-1} : std::int8_t{0};
}

// A note lists this many "tuplet" elements at most.
constexpr std::size_t kMaxTupletElements = 8;
// Tuplets open in one voice at most.
constexpr std::size_t kMaxTupletDepth = 8;
constexpr std::uint32_t kTagClef = EnfTag("clef");

// The "alter" of a pitch: true for a whole number from -2 to 2 ("-1",
// "1.0", also without "alter": 0); false for anything else (microtones),
// which leaves the pitch to the printed accidental.
bool ReadAlter(const CBVXmlElement& pitch, int& nAlter)
{
    nAlter = 0;
    const CBVXmlElement* pAlter = nullptr;
    for (const CBVXmlElement* pChild = pitch.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetName() == "alter")
            pAlter = pChild;
    }
    if (!pAlter)
        return true;
    const char* p = pAlter->GetText().GetString();
    if (!p)
        return false;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (isSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    int nValue = 0;
    int nDigits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++nDigits) {
        if (nValue > 2)
            return false;
        nValue = nValue * 10 + (*p - '0');
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++nDigits) {
            if (*p != '0')
                return false;
        }
    }
    while (isSpace(*p))
        ++p;
    if (nDigits == 0 || *p != '\0' || nValue > 2)
        return false;
    nAlter = bNegative ? -nValue : nValue;
    return true;
}

// The accidental code that puts the alteration in force.
int AccidentalCodeOf(int nAlter)
{
    switch (nAlter) {
    case -2:
        return kAccidentalDoubleFlat;
    case -1:
        return kAccidentalFlat;
    case 1:
        return kAccidentalSharp;
    case 2:
        return kAccidentalDoubleSharp;
    default:
        return kAccidentalNatural;
    }
}

// The clef the measure's pass gives a chunk at this position: the last
// clef at or before it.
CClefChunk* ClefInForce(const CMeasure& measure, std::int32_t nPosition)
{
    CClefChunk* pClef = measure.GetClefChunk();
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetPosition() > nPosition)
            break;
        if (pChunk->GetTag() == kTagClef)
            pClef = static_cast<CClefChunk*>(pChunk);
    }
    return pClef;
}

// The position just after an event's, kept inside 32 bits.
std::int32_t AfterPosition(std::int32_t nPosition)
{
    return nPosition < INT32_MAX ? nPosition + 1 : nPosition;
}

std::int64_t Gcd(std::int64_t a, std::int64_t b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const std::int64_t t = a % b;
        a = b;
        b = t;
    }
    return a == 0 ? 1 : a;
}

// The first event lies before the second in the same staff's bars.
bool IsEarlier(const CVerticalEventChunk* pFirst, const CVerticalEventChunk* pSecond)
{
    const CMeasure* pA = pFirst ? pFirst->GetMeasure() : nullptr;
    const CMeasure* pB = pSecond ? pSecond->GetMeasure() : nullptr;
    if (!pA || !pB || pA->GetStaff() != pB->GetStaff())
        return false;
    const int nA = pA->GetIndex();
    const int nB = pB->GetIndex();
    return nA < nB || (nA == nB && pFirst->GetPosition() < pSecond->GetPosition());
}

} // namespace musicxmlnotes

using namespace musicxmlnotes;

// --- reading the children --------------------------------------------------------------------

void MusicXmlImporter::ReadPitch(const CBVXmlElement& element, int& nStep, int& nOctave)
{
    ReadStepAndOctave(element, "step", "octave", nStep, nOctave);
}

void MusicXmlImporter::ReadUnpitched(const CBVXmlElement& element, int& nStep, int& nOctave)
{
    ReadStepAndOctave(element, "display-step", "display-octave", nStep, nOctave);
}

int MusicXmlImporter::ReadAccidental(const CBVXmlElement& element)
{
    static const struct
    {
        const char* text;
        int code;
    } codes[] = {{"sharp", 128},        {"natural-sharp", 128}, {"flat", 32},     {"natural-flat", 32},
                 {"natural", 8},        {"double-sharp", 192},  {"sharp-sharp", 192}, {"flat-flat", 48}};
    for (const auto& entry : codes) {
        if (element.GetText() == entry.text)
            return entry.code;
    }
    return 0;
}

void MusicXmlImporter::ReadBeam(const CBVXmlElement& element, std::int32_t nVoiceKey, CStaff* pStaff,
                                CLongChunkData*& pBeam, int& nHook)
{
    CString strNumber;
    const std::int32_t nNumber = element.GetAttribute("number", strNumber) ? MusicXmlInteger(strNumber) : 1;
    const CString& strText = element.GetText();
    if (nNumber != 1) {
        if (strText == "forward hook")
            nHook = 1;
        else if (strText == "backward hook")
            nHook = -1;
        return;
    }
    auto it = m_openBeams.find(nVoiceKey);
    if (strText == "begin") {
        if (it != m_openBeams.end()) {
            pBeam = it->second;
        } else if (pStaff) {
            CBeamChunkData* pNew = CBeamChunkData::Create(m_pTransaction, pStaff);
            if (pNew) {
                // Laid out once when its stems are in, not at each stem.
                pNew->HoldLayout();
                m_heldBeams.emplace_back(pStaff, pNew->GetId());
                m_openBeams[nVoiceKey] = pNew;
            }
            pBeam = pNew;
        }
    } else if (strText == "continue") {
        pBeam = it != m_openBeams.end() ? it->second : nullptr;
    } else if (strText == "end") {
        pBeam = it != m_openBeams.end() ? it->second : nullptr;
        if (it != m_openBeams.end())
            m_openBeams.erase(it);
    }
}

void MusicXmlImporter::ReadArticulations(const CBVXmlElement& element, MusicXmlNotations& notations)
{
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "accent")
            notations.accent = MarkCode(*pChild);
        else if (strName == "strong-accent")
            notations.strongAccent = MarkCode(*pChild);
        else if (strName == "staccato")
            notations.staccato = MarkCode(*pChild);
        else if (strName == "tenuto")
            notations.tenuto = MarkCode(*pChild);
    }
}

void MusicXmlImporter::ReadSlur(const CBVXmlElement& element, MusicXmlNotations& notations)
{
    CString strValue;
    const std::int32_t nNumber = element.GetAttribute("number", strValue) ? MusicXmlInteger(strValue) : 1;
    if (nNumber < 1 || nNumber > MusicXmlNotations::kSlurSlots)
        return;
    MusicXmlNotations::Slur& slur = notations.slurs[static_cast<std::size_t>(nNumber - 1)];
    if (element.GetAttribute("type", strValue)) {
        if (strValue == "start")
            slur.type = 1;
        else if (strValue == "stop")
            slur.type = 2;
        else if (strValue == "continue")
            slur.type = 3;
    }
    if (element.GetAttribute("placement", strValue)) {
        if (strValue == "above")
            slur.placement = 1;
        else if (strValue == "below")
            slur.placement = 2;
    }
}

void MusicXmlImporter::ReadNotations(const CBVXmlElement& element, MusicXmlNotations& notations)
{
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "tuplet") {
            notations.tuplet = true;
            MusicXmlNotations::Tuplet tuplet;
            CString strValue;
            if (pChild->GetAttribute("number", strValue))
                tuplet.number = MusicXmlInteger(strValue);
            notations.tupletNumber = tuplet.number;
            tuplet.start = HasAttribute(*pChild, "type", "start");
            tuplet.stop = HasAttribute(*pChild, "type", "stop");
            if (tuplet.stop)
                notations.tupletStop = true;
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                const bool bActual = p->GetName() == "tuplet-actual";
                if (!bActual && p->GetName() != "tuplet-normal")
                    continue;
                for (const CBVXmlElement* q = p->GetFirstChild(); q; q = q->GetNextSibling()) {
                    if (q->GetName() == "tuplet-number")
                        (bActual ? tuplet.actual : tuplet.normal) = MusicXmlInteger(q->GetText());
                }
            }
            if (notations.tuplets.size() < kMaxTupletElements)
                notations.tuplets.push_back(tuplet);
        } else if (strName == "slur") {
            ReadSlur(*pChild, notations);
        } else if (strName == "tied") {
            if (HasAttribute(*pChild, "type", "start"))
                notations.tiedStart = true;
            else if (HasAttribute(*pChild, "type", "stop"))
                notations.tiedStop = true;
        } else if (strName == "dynamics") {
            notations.dynamics.push_back(pChild);
        } else if (strName == "technical") {
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                if (p->GetName() == "string")
                    notations.string = MusicXmlInteger(p->GetText());
                else if (p->GetName() == "fret")
                    notations.fret = MusicXmlInteger(p->GetText());
            }
        } else if (strName == "articulations") {
            ReadArticulations(*pChild, notations);
        }
    }
}

// --- slurs -----------------------------------------------------------------------------------

void MusicXmlImporter::ApplySlurs(const MusicXmlNotations& notations, CStemChunk* pStem)
{
    CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure)
        return;
    const std::int32_t nPosition = pEvent->GetPosition();
    const int nVoice = pStem->GetVoice();
    for (std::size_t i = 0; i < m_slurs.size(); ++i) {
        SlurSlot& slot = m_slurs[i];
        const MusicXmlNotations::Slur& slur = notations.slurs[i];
        if (slur.type == 1) {
            slot.measure = pMeasure;
            slot.position = std::max(0, nPosition - 1);
            slot.voice = nVoice;
            slot.placement = slur.placement;
        } else if (slur.type == 3) {
            if (slot.measure && slot.voice != nVoice)
                slot.voice = -1;
        } else if (slur.type == 2 && slot.measure) {
            // To the start's staff, one measure of the bar at a time.
            CStaff* pStartStaff = slot.measure->GetStaff();
            CMeasure* pEnd = pMeasure;
            int nSteps = 0;
            while (pEnd && pStartStaff && pEnd->GetStaff() != pStartStaff) {
                CStaff* pStaff = pEnd->GetStaff();
                if (!pStaff || ++nSteps > kMaxStaffSteps)
                    pEnd = nullptr;
                else
                    pEnd = pStaff->GetIndex() < pStartStaff->GetIndex() ? pEnd->GetMeasureBelow(false)
                                                                          : pEnd->GetMeasureAbove(false);
            }
            // A stop that lies before its start (slots outlive the part)
            // makes no slur either.
            const std::int32_t nEnd = AfterPosition(nPosition);
            if (pEnd && pStartStaff) {
                const int nStartBar = slot.measure->GetIndex();
                const int nEndBar = pEnd->GetIndex();
                if (nEndBar > nStartBar || (nEndBar == nStartBar && nEnd > slot.position)) {
                    if (CSlurChunkData* pSlur =
                            CreateSlur(m_pTransaction, slot.measure, slot.position, pEnd, nEnd)) {
                        pSlur->SetVoice(slot.voice);
                        pSlur->PlaceAboveOrBelow(m_pTransaction, slot.placement == 2);
                        m_createdSlurs.push_back(pSlur);
                    }
                }
            }
            slot = SlurSlot{};
        }
    }
}

// --- one note --------------------------------------------------------------------------------

bool MusicXmlImporter::ImportNote(const CBVXmlElement& element, MusicXmlMeasureState& state)
{
    MusicXmlPartInfo* pInfo = GetPartInfo(state.part);
    MusicXmlStaffEntry* pEntry = pInfo ? GetStaffEntry(*pInfo, 0) : nullptr;
    if (!pEntry || !pEntry->staff)
        return false;

    bool bChord = false;
    bool bRest = false;
    bool bMeasureRest = false;
    bool bGrace = false;
    int nGraceKind = 2;
    std::int64_t nDuration = 1;
    std::int32_t nVoice = 1;
    int nKind = 0;
    int nDots = 0;
    int nStep = 0;
    int nOctave = 3;
    int nStemDirection = 0;
    int nAccidental = 0;
    bool bAlter = false;
    int nAlter = 0;
    bool bPitched = false;
    CLongChunkData* pBeam = nullptr;
    int nHook = 0;
    bool bTieStart = false;
    bool bTieStop = false;
    bool bTieElement = false;
    CString strInstrument;
    MusicXmlNotations notations;

    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        // Names come from C strings (no zero inside): equal views are
        // equal strings, and most names differ in length at once.
        const std::string_view strName(pChild->GetName().GetString(),
                                       static_cast<std::size_t>(pChild->GetName().GetLength()));
        if (strName == "chord") {
            bChord = true;
        } else if (strName == "rest") {
            bRest = true;
            bMeasureRest = HasAttribute(*pChild, "measure", "yes");
        } else if (strName == "duration") {
            nDuration = std::clamp<std::int64_t>(MusicXmlInteger(pChild->GetText()), 0, kMaxDuration);
        } else if (strName == "voice") {
            nVoice = std::clamp<std::int32_t>(MusicXmlInteger(pChild->GetText()), -kMaxVoice, kMaxVoice);
        } else if (strName == "staff") {
            // Numbers below 1 count as staff 1; an absurd one keeps the staff.
            const std::int32_t nNumber = MusicXmlInteger(pChild->GetText());
            const int nIndex = nNumber >= 1 ? nNumber - 1 : 0;
            if (MusicXmlStaffEntry* pOther = GetStaffEntry(*pInfo, nIndex))
                pEntry = pOther;
        } else if (strName == "type") {
            nKind = NoteTypeToDurationKind(pChild->GetText());
        } else if (strName == "dot") {
            ++nDots;
        } else if (strName == "pitch") {
            ReadPitch(*pChild, nStep, nOctave);
            bAlter = ReadAlter(*pChild, nAlter);
            bPitched = true;
        } else if (strName == "unpitched") {
            // A staff position only: no alteration, no sounding pitch.
            ReadUnpitched(*pChild, nStep, nOctave);
            bAlter = false;
            nAlter = 0;
            bPitched = false;
        } else if (strName == "grace") {
            bGrace = true;
            nGraceKind = HasAttribute(*pChild, "slash", "yes") ? 1 : 2;
        } else if (strName == "stem") {
            nStemDirection = pChild->GetText() == "up" ? -1 : pChild->GetText() == "down" ? 1 : 0;
        } else if (strName == "accidental") {
            nAccidental = ReadAccidental(*pChild);
        } else if (strName == "beam") {
            ReadBeam(*pChild, (bGrace ? kGraceVoiceKey : 0) + nVoice, pEntry->staff, pBeam, nHook);
        } else if (strName == "tie") {
            bTieElement = true;
            if (HasAttribute(*pChild, "type", "start"))
                bTieStart = true;
            else if (HasAttribute(*pChild, "type", "stop"))
                bTieStop = true;
        } else if (strName == "instrument") {
            pChild->GetAttribute("id", strInstrument);
        } else if (strName == "time-modification") {
            for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling()) {
                if (p->GetName() == "actual-notes")
                    notations.actualNotes = MusicXmlInteger(p->GetText());
                else if (p->GetName() == "normal-notes")
                    notations.normalNotes = MusicXmlInteger(p->GetText());
                else if (p->GetName() == "normal-type")
                    notations.normalKind = NoteTypeToDurationKind(p->GetText());
                else if (p->GetName() == "normal-dot")
                    notations.normalDots = std::min(notations.normalDots + 1, kMaxDots);
            }
        } else if (strName == "notations") {
            ReadNotations(*pChild, notations);
        }
    }
    nDots = std::min(nDots, kMaxDots);
    // A file that notates its ties only ("tied") still ties the notes.
    if (!bTieElement) {
        bTieStart = notations.tiedStart;
        bTieStop = notations.tiedStop;
    }
    // The pitch is step, alter and octave; "accidental" only says what is
    // printed. A printed sign that contradicts the alter gives way to it.
    std::int32_t nPrinted = 0;
    if (bAlter && AccidentalCodeAlteration(nAccidental, nPrinted) && nPrinted != nAlter)
        nAccidental = AccidentalCodeOf(nAlter);

    // 1. The kind: "type" wins, its dots only from "dot"; else the duration.
    if (nKind == 0)
        DurationFromDivisions(nDuration, nKind, nDots);
    // A chord member sounds with its chord, whatever staff it names.
    const bool bInChord = bChord && state.lastStem;
    const std::int64_t nTime = bInChord ? state.chordTime : state.time;
    if (!bChord) {
        state.chordTime = state.time;
        state.chordStems.clear();
    }
    const std::int32_t p = EventPosition(nTime, -1);

    // 3.-5. A chord member joins its chord's stem in its own staff, in the
    // stem's own event (in another staff it starts a stem of its own at the
    // chord's time); a note of a beam in another staff goes into the beam's
    // staff.
    CDurationChunk* pStem = nullptr;
    CMeasure* pMeasure = nullptr;
    CVerticalEventChunk* pEvent = nullptr;
    CStaff* pOwnStaff = pEntry->staff;
    if (bInChord) {
        auto it = state.chordStems.find(pOwnStaff);
        if (it == state.chordStems.end() && state.lastStem->GetBeam() &&
            state.lastStem->GetBeam()->GetStaff() != pOwnStaff)
            it = state.chordStems.find(state.lastStem->GetBeam()->GetStaff());
        if (it != state.chordStems.end())
            pStem = it->second;
        pBeam = pStem ? pStem->GetBeam() : nullptr;
    }
    if (pStem) {
        pEvent = pStem->GetVerticalEvent();
        pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    } else {
        CStaff* pChosen = pBeam && pBeam->GetStaff() ? pBeam->GetStaff() : pOwnStaff;
        pMeasure = pChosen->GetMeasure(state.bar);
    }
    if (!pMeasure) {
        if (!bChord && !bGrace)
            state.time += nDuration;
        return true;
    }
    CStaff* pStemStaff = pMeasure->GetStaff();
    Side side = Side::Own;
    if (pStemStaff && pStemStaff != pOwnStaff)
        side = pOwnStaff->GetIndex() < pStemStaff->GetIndex() ? Side::Above : Side::Below;

    // 6. The vertical event; a voice that went on later than it had
    // reached is filled up to here.
    int nWishedSlot = VoiceSlot(nVoice);
    if (!pEvent && !bGrace) {
        nWishedSlot = SlotFreeAt(state, pMeasure, nWishedSlot, nTime);
        FillVoiceGap(state, pMeasure, nWishedSlot, nTime);
    }
    if (!pEvent) {
        if (!bGrace) {
            m_nGraceCounter = 0;
            pEvent = pMeasure->FindVerticalEventAtPosition(p, true, false);
            if (!pEvent)
                pEvent = InsertVerticalEvent(m_pTransaction, pMeasure, p);
        } else {
            const std::int32_t nGrace =
                std::min(TimePosition(nTime, std::int64_t{1} + m_nGraceCounter), kMeasureFullPosition);
            if (m_nGraceCounter < INT32_MAX)
                ++m_nGraceCounter;
            pEvent = InsertVerticalEvent(m_pTransaction, pMeasure, nGrace);
            if (pEvent)
                pEvent->SetGraceKind(nGraceKind);
        }
    }
    if (!pEvent) {
        if (!bChord && !bGrace)
            state.time += nDuration;
        return true;
    }

    // 7. The voice slot.
    int nSlot = nWishedSlot;
    // A note or rest this note starts in its own time.
    CDurationChunk* pPlaced = nullptr;
    if (!pEvent->IsVoiceFree(nSlot))
        nSlot = pEvent->FindFreeVoice();

    if (bRest) {
        // 8. A rest.
        if (nSlot >= 0 && nKind != 0) {
            if (CRestChunk* pRest = InsertRest(m_pTransaction, pEvent, nSlot, nKind)) {
                pRest->SetDotCount(nDots);
                // The file's voice stays the voice, whatever the layout
                // would choose.
                pRest->SetPermanentVoice(nSlot);
                if (!bGrace)
                    ReachVoiceTime(state, pMeasure, nSlot, nTime + nDuration);
                // A bar's rest fills whatever the bar holds.
                if (!bMeasureRest && nKind > 2)
                    pPlaced = pRest;
            }
        }
        pStem = nullptr;
    } else if (!pStem && nSlot >= 0 && nKind != 0) {
        // 9. A new stem.
        if (pStemStaff && pStemStaff->IsTablature()) {
            pStem = EnsureTabStem(m_pTransaction, pEvent, nSlot, nKind);
        } else if (CStemChunk* pNew = EnsureStem(m_pTransaction, pEvent, nSlot, nKind)) {
            pStem = pNew;
            if (nStemDirection != 0) {
                std::int32_t nLength = std::abs(pNew->GetEffectiveStemLength());
                if (bGrace)
                    nLength /= 2;
                pNew->ChangeHeight(m_pTransaction, nStemDirection < 0 ? nLength : -nLength);
                pNew->ArrangeNoteHeads();
            }
            if (notations.staccato || notations.accent || notations.strongAccent || notations.tenuto) {
                StemMarks marks = pNew->GetMarks();
                marks.bytes[0] = MarkByte(notations.staccato);
                marks.bytes[1] = MarkByte(notations.accent);
                marks.bytes[2] = MarkByte(notations.strongAccent);
                marks.bytes[4] = MarkByte(notations.tenuto);
                pNew->ChangeArticulations(m_pTransaction, marks);
            }
        }
        if (pStem) {
            pStem->SetDotCount(nDots);
            pStem->SetPermanentVoice(nSlot);
            if (nHook != 0)
                pStem->SetParam(kParamHalfBeamSide, nHook > 0 ? 1 : 0, 0);
            if (pBeam) {
                pBeam->AddMember(m_pTransaction, pStem);
                if (CBeamChunkData* pBeamData = BeamDataOf(pBeam))
                    pBeamData->UpdateBeamEnds(m_pTransaction);
            }
            if (!bInChord) {
                state.lastStem = pStem;
                pPlaced = pStem;
            }
            state.chordStems.emplace(pMeasure->GetStaff(), pStem);
            if (!bGrace)
                ReachVoiceTime(state, pMeasure, nSlot, nTime + nDuration);
        }
    }

    CStemChunk* pChordStemForHead = ChunkCast<CStemChunk>(pStem);
    if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pStem)) {
        // 10. A tablature head on its string, tuned as the staff is.
        MusicXmlStaffEntry* pTabEntry = pEntry;
        for (const auto& pOther : pInfo->staves) {
            if (pOther && pOther->staff == pMeasure->GetStaff())
                pTabEntry = pOther.get();
        }
        const int nString = pMeasure->GetVisibleLineCount() - notations.string;
        PlaceTabNote(*pTabEntry, pTabStem, pMeasure, nString, notations.fret,
                     bPitched ? MusicXmlMidiKey(nStep, nOctave, bAlter ? nAlter : 0) : -1);
    }

    if (pChordStemForHead) {
        // 11a. The measure in which the head is drawn, for its clef.
        CMeasure* pTarget = pMeasure;
        if (side == Side::Above)
            pTarget = pMeasure->GetMeasureAbove(false);
        else if (side == Side::Below)
            pTarget = pMeasure->GetMeasureBelow(false);
        if (!pTarget) {
            side = Side::Own;
            pTarget = pMeasure;
        }
        // 11b. The head's position under the clef (a staff the file gives
        // no clef reads as treble).
        EnsureStartClef(pTarget->GetStaff());
        const std::uint32_t nSideFlag =
            side == Side::Above ? kStaffAbove : side == Side::Below ? kStaffBelow : kOwnStaff;
        std::uint32_t nPosition = kNoClefPosition;
        bool bPercussion = false;
        if (CClefChunk* pClef = ClefInForce(*pTarget, pEvent->GetPosition())) {
            if (pClef->GetKind() == kClefPercussion) {
                bPercussion = true;
                int nAdjust = 0;
                switch (pMeasure->GetVisibleLineCount()) {
                case 1:
                case 3:
                    nAdjust = 2;
                    break;
                case 2:
                    nAdjust = 4;
                    break;
                case 4:
                    nAdjust = -1;
                    break;
                case 5:
                    nAdjust = -2;
                    break;
                default:
                    break;
                }
                nPosition = static_cast<std::uint32_t>(nStep + 7 * nOctave + kPercussionBase + nAdjust) | kOwnStaff;
                if (!strInstrument.IsEmpty() && pStemStaff) {
                    auto it = pInfo->drumKeys.find(strInstrument);
                    std::int64_t nKey = it != pInfo->drumKeys.end() ? std::int64_t{it->second} - 1 : -1;
                    if (nKey < -1 || nKey > 127)
                        nKey = -1;
                    DrumSetTable sets = pStemStaff->GetDrumSets();
                    sets.SetNote(pMeasure->GetVisibleLineCount(), static_cast<int>(nPosition), static_cast<int>(nKey));
                    pStemStaff->SetDrumSets(sets);
                }
            } else {
                nPosition = static_cast<std::uint32_t>(pClef->StepToPosition(nStep, nOctave + 1)) | nSideFlag;
            }
        }
        // 11c. The voice's instrument, once per staff voice.
        if (!bPercussion && !strInstrument.IsEmpty() && pStemStaff) {
            auto it = pInfo->instruments.find(strInstrument);
            const int nStemSlot = pChordStemForHead->GetVoice();
            if (it != pInfo->instruments.end() && nStemSlot >= 0 && nStemSlot < 4 &&
                !pEntry->voiceHasInstrument[static_cast<std::size_t>(nStemSlot)]) {
                ApplyInstrument(pStemStaff, nStemSlot, it->second);
                pEntry->voiceHasInstrument[static_cast<std::size_t>(nStemSlot)] = true;
            }
        }
        // 11d. The head.
        auto* pNote = dynamic_cast<CNoteChunk*>(InsertNote(m_pTransaction, pChordStemForHead, nPosition));
        if (pNote) {
            pNote->StoreAccidental(nAccidental);
            if (bAlter && !bPercussion)
                m_pendingPitches.push_back({pNote, nAlter});
            // 11e. A stop ties the last open note of the same line and staff.
            if (bTieStop) {
                if (CNoteChunk* pOpen = TakeOpenTie(pNote, pEvent))
                    pOpen->TieToNote(m_pTransaction, pNote, false);
            }
            // 11f.
            if (bTieStart)
                AddOpenTie(pNote);
        }
        // 11g, h.
        ApplySlurs(notations, pChordStemForHead);
        if (CBeamChunkData* pBeamData = BeamDataOf(pChordStemForHead->GetBeam()))
            pBeamData->UpdateBeamEnds(m_pTransaction);
    }

    // 12. The tuplets, for notes and rests; then the file's length.
    if (!bChord && !bGrace) {
        const std::int64_t nWritten = pPlaced && !pPlaced->GetTuplet(0) ? pPlaced->GetDuration(true) : 0;
        ApplyTuplets(notations, nVoice, nDuration, pMeasure, pEvent, nSlot);
        if (nWritten > 0)
            FitToDuration(notations, nWritten, nDuration, pMeasure, pEvent, nSlot);
    }

    // 13. Dynamics written in the notations.
    if (CMeasure* pEventMeasure = pEvent->GetMeasure()) {
        for (const CBVXmlElement* pDynamics : notations.dynamics)
            ImportDynamics(*pDynamics, pEventMeasure, std::max(0, pEvent->GetPosition() - 1));
    }

    // 14.
    if (!bChord && !bGrace)
        state.time += nDuration;
    return true;
}

// --- tablature ------------------------------------------------------------------------------

void MusicXmlImporter::ApplyTuning(const MusicXmlStaffEntry& entry, CMeasure* pMeasure)
{
    // The clef the measure's strings sound from: every string at once (an
    // untuned one would read as 0), the standard guitar tuning where six
    // strings have no other.
    CClefChunk* pClef = pMeasure ? pMeasure->GetClefChunk() : nullptr;
    if (!pClef || pClef->GetKind() != kClefTablature)
        return;
    const int nLines = pMeasure->GetVisibleLineCount();
    std::vector<int> pitches;
    for (int i = 0; i < nLines; ++i) {
        const std::size_t nIndex = static_cast<std::size_t>(i);
        int nKey = nIndex < entry.tuning.size() ? entry.tuning[nIndex] : -1;
        if (nKey < 0)
            nKey = nLines == 6 ? kGuitarTuning[nIndex] : pClef->GetTabStringPitch(i);
        pitches.push_back(nKey);
    }
    for (int i = 0; i < nLines; ++i) {
        if (pClef->GetTabStringPitch(i) != pitches[static_cast<std::size_t>(i)])
            pClef->StoreTabStringPitch(i, pitches[static_cast<std::size_t>(i)]);
    }
}

void MusicXmlImporter::PlaceTabNote(MusicXmlStaffEntry& entry, CTabulatureStemChunk* pStem, CMeasure* pMeasure,
                                    int nString, int nFret, int nPitch)
{
    const int nLines = pMeasure->GetVisibleLineCount();
    const bool bOnString = nString >= 0 && nString < nLines;
    nFret = std::clamp(nFret, 0, kMaxFret);
    // A string the file leaves untuned sounds what its first note's pitch
    // says.
    if (bOnString && nPitch >= 0) {
        const std::size_t nIndex = static_cast<std::size_t>(nString);
        if (entry.tuning.size() <= nIndex)
            entry.tuning.resize(nIndex + 1, -1);
        if (entry.tuning[nIndex] < 0 && nPitch - nFret >= 0)
            entry.tuning[nIndex] = nPitch - nFret;
    }
    ApplyTuning(entry, pMeasure);
    CTabulatureNoteChunk* pNote = InsertTabNote(m_pTransaction, pStem, bOnString ? nString : 0);
    if (!pNote)
        return;
    pNote->SetParam(kNoteParamFret, nFret);
    // The file's pitch wins: the fret that sounds it on the same string,
    // else another string.
    if (nPitch >= 0 && pNote->GetPitch(true) != nPitch) {
        const int nOpen = pNote->GetPitch(true) - nFret;
        if (bOnString && nPitch - nOpen >= 0 && nPitch - nOpen <= kMaxFret)
            pNote->SetParam(kNoteParamFret, nPitch - nOpen);
        else
            pNote->ChangePitch(nPitch, m_pTransaction);
    }
}

// --- tuplets ---------------------------------------------------------------------------------

CTupletChunkData* MusicXmlImporter::CreateTuplet(CMeasure* pMeasure, CVerticalEventChunk* pEvent, int nSlot,
                                                 std::int64_t nActual, std::int64_t nNormal, bool bHidden)
{
    const std::int32_t nPosition = pEvent->GetPosition();
    CTupletChunkData* pTuplet =
        CreateLongChunk(m_pTransaction, pMeasure, std::max(0, nPosition - 1), pMeasure, AfterPosition(nPosition));
    if (!pTuplet)
        return nullptr;
    const int a = static_cast<int>(nActual);
    const int n = static_cast<int>(nNormal);
    pTuplet->SetRatio(a, n, FormatTupletText(a, n));
    // Only the notes of its own voice: another voice between its ends keeps
    // its durations.
    pTuplet->SetVoice(nSlot);
    if (bHidden)
        pTuplet->SetHidden(true);
    pTuplet->Relayout();
    return pTuplet;
}

void MusicXmlImporter::ApplyTuplets(const MusicXmlNotations& notations, int nVoiceKey, std::int64_t nDuration,
                                    CMeasure* pMeasure, CVerticalEventChunk* pEvent, int nSlot)
{
    auto valid = [](std::int64_t a, std::int64_t n) {
        return a >= 1 && a <= kMaxTupletCount && n >= 1 && n <= kMaxTupletCount;
    };
    // The note's ratio; "time-modification" is cumulative over nested
    // tuplets.
    const bool bRatio = valid(notations.actualNotes, notations.normalNotes);
    const std::int64_t a = bRatio ? notations.actualNotes : 1;
    const std::int64_t n = bRatio ? notations.normalNotes : 1;
    std::vector<TupletLevel>& stack = m_tuplets[nVoiceKey];
    // The product of the first k levels' ratios, (actual, normal).
    auto product = [&stack](std::size_t k) {
        std::int64_t pa = 1;
        std::int64_t pn = 1;
        for (std::size_t i = 0; i < k && i < stack.size(); ++i) {
            pa *= stack[i].actual;
            pn *= stack[i].normal;
            const std::int64_t g = Gcd(pa, pn);
            pa /= g;
            pn /= g;
        }
        return std::make_pair(pa, pn);
    };
    auto isNoteRatio = [a, n](const std::pair<std::int64_t, std::int64_t>& p) {
        return p.first * n == p.second * a;
    };
    // The note's ratio inside the open levels, reduced unless nothing is open.
    auto ownRatio = [&]() {
        const auto p = product(stack.size());
        std::int64_t oa = a * p.second;
        std::int64_t on = n * p.first;
        if (p.first != 1 || p.second != 1) {
            const std::int64_t g = Gcd(oa, on);
            oa /= g;
            on /= g;
        }
        return std::make_pair(oa, on);
    };
    const bool bPlaced = nSlot >= 0 && pEvent && pMeasure;

    // 1. Groups the file left without a bracket end where an outer level
    // has the note's ratio.
    if (!isNoteRatio(product(stack.size()))) {
        for (std::size_t k = stack.size(); k > 0 && stack[k - 1].implicit;) {
            --k;
            if (isNoteRatio(product(k))) {
                stack.resize(k);
                break;
            }
        }
    }

    // 2. Bracketed tuplets that start here.
    const std::size_t nFirstHere = stack.size();
    for (const MusicXmlNotations::Tuplet& tuplet : notations.tuplets) {
        if (!tuplet.start || !bRatio || !bPlaced || stack.size() >= kMaxTupletDepth)
            continue;
        const bool bOpen = std::any_of(stack.begin(), stack.end(), [&tuplet](const TupletLevel& level) {
            return !level.implicit && level.number == tuplet.number;
        });
        if (bOpen)
            continue;
        auto own = ownRatio();
        if (own.first == own.second) {
            // A second tuplet starting on the same note: its own numbers
            // split the ratio with the one opened just before.
            if (stack.size() <= nFirstHere || !valid(tuplet.actual, tuplet.normal) || tuplet.actual == tuplet.normal)
                continue;
            TupletLevel& outer = stack.back();
            std::int64_t oa = outer.actual * tuplet.normal;
            std::int64_t on = outer.normal * tuplet.actual;
            const std::int64_t g = Gcd(oa, on);
            oa /= g;
            on /= g;
            if (!valid(oa, on) || oa == on)
                continue;
            outer.actual = oa;
            outer.normal = on;
            outer.data->SetRatio(static_cast<int>(oa), static_cast<int>(on),
                                 FormatTupletText(static_cast<int>(oa), static_cast<int>(on)));
            own = {tuplet.actual, tuplet.normal};
        }
        if (!valid(own.first, own.second))
            continue;
        if (CTupletChunkData* pData = CreateTuplet(pMeasure, pEvent, nSlot, own.first, own.second, false)) {
            TupletLevel level;
            level.data = pData;
            level.actual = own.first;
            level.normal = own.second;
            level.number = tuplet.number;
            stack.push_back(level);
        }
    }

    // 3. The ratio alone: a hidden tuplet of `actual` notes' worth of time
    // (the written unit is "normal-type", else the note's own value).
    if (!isNoteRatio(product(stack.size())) && bPlaced && stack.size() < kMaxTupletDepth) {
        const auto outer = product(stack.size());
        const auto own = ownRatio();
        if (valid(own.first, own.second) && own.first != own.second) {
            if (CTupletChunkData* pData = CreateTuplet(pMeasure, pEvent, nSlot, own.first, own.second, true)) {
                double unit = static_cast<double>(nDuration) * static_cast<double>(a) / static_cast<double>(n);
                if (notations.normalKind > 0) {
                    unit = static_cast<double>(m_nDivisions) * 16.0 / static_cast<double>(1 << notations.normalKind) *
                           (2.0 - 1.0 / static_cast<double>(1 << notations.normalDots));
                }
                TupletLevel level;
                level.data = pData;
                level.actual = own.first;
                level.normal = own.second;
                level.implicit = true;
                level.length = static_cast<double>(own.second) * unit * static_cast<double>(outer.second) /
                               static_cast<double>(outer.first);
                stack.push_back(level);
            }
        }
    }

    // 4. Every open level reaches this note.
    if (bPlaced) {
        const std::int32_t nEnd = AfterPosition(pEvent->GetPosition());
        for (TupletLevel& level : stack) {
            CLongChunkEnd* pEnd = level.data->GetEndAnchor();
            if (pEnd && pEnd->GetMeasure() == pMeasure && nEnd > pEnd->GetPosition()) {
                pEnd->SetPosition(m_pTransaction, nEnd);
                level.data->Relayout();
            }
        }
    }

    // 5. Stops close their number (and the levels inside it); one whose
    // start was in another voice closes there.
    for (const MusicXmlNotations::Tuplet& tuplet : notations.tuplets) {
        if (!tuplet.stop)
            continue;
        auto closeIn = [&tuplet](std::vector<TupletLevel>& levels) {
            for (std::size_t k = levels.size(); k > 0; --k) {
                if (!levels[k - 1].implicit && levels[k - 1].number == tuplet.number) {
                    levels.resize(k - 1);
                    return true;
                }
            }
            return false;
        };
        if (!closeIn(stack)) {
            for (auto& entry : m_tuplets) {
                if (closeIn(entry.second))
                    break;
            }
        }
    }

    // 6. Unbracketed groups end once their time is filled.
    for (TupletLevel& level : stack) {
        if (level.implicit)
            level.filled += static_cast<double>(nDuration);
    }
    while (!stack.empty() && stack.back().implicit && stack.back().filled >= stack.back().length * (1.0 - 1e-9))
        stack.pop_back();
}

void MusicXmlImporter::FitToDuration(const MusicXmlNotations& notations, std::int64_t nWritten,
                                     std::int64_t nDuration, CMeasure* pMeasure, CVerticalEventChunk* pEvent,
                                     int nSlot)
{
    if (nDuration <= 0 || m_nDivisions < 1 || !pMeasure || !pEvent || nSlot < 0)
        return;
    const bool bRatio = notations.actualNotes >= 1 && notations.actualNotes <= kMaxTupletCount &&
                        notations.normalNotes >= 1 && notations.normalNotes <= kMaxTupletCount;
    const std::int64_t a = bRatio ? notations.actualNotes : 1;
    const std::int64_t n = bRatio ? notations.normalNotes : 1;
    // Both lengths times a x divisions: the written value with its ratio,
    // and the file's.
    const std::int64_t nValue = nWritten * n * m_nDivisions;
    const std::int64_t nLength = nDuration * kQuarterDuration * a;
    const std::int64_t nDivision = kQuarterDuration * a;
    if (nValue - nLength < nDivision && nLength - nValue < nDivision)
        return;
    const std::int64_t g = Gcd(nValue, nLength);
    const std::int64_t nActual = nValue / g;
    const std::int64_t nNormal = nLength / g;
    if (nActual > kMaxTupletCount || nNormal > kMaxTupletCount)
        return;
    // Its one member keeps it: held until the bars are spaced (moving an
    // event to the right leaves a one-member tuplet's start behind), then
    // put back around the member.
    if (CTupletChunkData* pTuplet = CreateTuplet(pMeasure, pEvent, nSlot, nActual, nNormal, true)) {
        pTuplet->SetRelayout(false);
        m_fitTuplets.emplace_back(pMeasure->GetStaff(), pTuplet->GetId());
    }
}

void MusicXmlImporter::SettleFitTuplets()
{
    std::map<CStaff*, std::set<std::uint32_t>> ids;
    for (const auto& [pStaff, nId] : m_fitTuplets)
        ids[pStaff].insert(nId);
    m_fitTuplets.clear();
    for (const auto& [pStaff, staffIds] : ids) {
        for (CLongChunkData* pData : std::vector<CLongChunkData*>(pStaff->GetLongChunks())) {
            auto* pTuplet = staffIds.count(pData->GetId()) ? dynamic_cast<CTupletChunkData*>(pData) : nullptr;
            if (!pTuplet)
                continue;
            const auto* pMember = ChunkCast<const CDurationChunk>(pTuplet->GetFirstMember());
            CVerticalEventChunk* pEvent = pMember ? pMember->GetVerticalEvent() : nullptr;
            CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
            CLongChunkEnd* pBegin = pTuplet->GetBeginAnchor();
            CLongChunkEnd* pEnd = pTuplet->GetEndAnchor();
            if (pMeasure && pBegin && pEnd) {
                pBegin->MoveToMeasure(m_pTransaction, pMeasure, std::max(0, pEvent->GetPosition() - 1));
                pEnd->MoveToMeasure(m_pTransaction, pMeasure, AfterPosition(pEvent->GetPosition()));
            }
            pTuplet->SetRelayout(true);
        }
    }
}

// --- pitches, clefs and ties -----------------------------------------------------------------

void MusicXmlImporter::EnsureStartClef(CStaff* pStaff)
{
    CMeasure* pFirst = pStaff ? pStaff->GetMeasure(0) : nullptr;
    if (!pFirst || pFirst->GetClefChunk())
        return;
    for (CMeasureChunk* pChunk : pFirst->GetChunks()) {
        if (pChunk->GetPosition() > 0)
            break;
        if (pChunk->GetTag() == kTagClef)
            return;
    }
    if (CClefChunk* pClef = InsertClef(m_pTransaction, pFirst, 0, m_pTransaction->NewObjectId()))
        pClef->ApplyKind(kClefTreble);
}

void MusicXmlImporter::SettlePitches()
{
    if (m_pendingPitches.empty())
        return;
    // The measures whose accidental pass the notes read: their own and,
    // for a head drawn in the next staff, that staff's.
    std::vector<CMeasure*> measures;
    auto addMeasure = [&measures](CMeasure* pMeasure) {
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    };
    std::vector<PendingPitch> pending;
    for (const PendingPitch& entry : m_pendingPitches) {
        CVerticalEventChunk* pEvent = entry.note->GetVerticalEvent();
        CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
        if (!pMeasure)
            continue;
        pending.push_back(entry);
        addMeasure(pMeasure);
        const std::int32_t nCode = static_cast<std::int32_t>(entry.note->GetPosition()) & kStaffCodeMask;
        if (nCode == kStaffCodeAbove)
            addMeasure(pMeasure->GetMeasureAbove(false));
        else if (nCode == kStaffCodeBelow)
            addMeasure(pMeasure->GetMeasureBelow(false));
    }
    m_pendingPitches.clear();
    // In the order the pass reads them.
    std::stable_sort(pending.begin(), pending.end(), [](const PendingPitch& x, const PendingPitch& y) {
        return x.note->GetVerticalEvent()->GetPosition() < y.note->GetVerticalEvent()->GetPosition();
    });
    auto refresh = [&measures]() {
        for (CMeasure* pMeasure : measures)
            ApplyMeasureAccidentals(*pMeasure);
    };
    refresh();
    // A note given its accidental changes what the notes after it (and the
    // other notes of its event) read; each note is given one at most.
    // (A note under a clef that gives no pitch from its sign, one a later
    // percussion clef took over, stays as it is after its one change.)
    std::vector<bool> given(pending.size(), false);
    std::size_t i = 0;
    while (i < pending.size()) {
        CNoteChunk* pNote = pending[i].note;
        const int nNatural = pNote->PositionToPitch(pNote->GetPosition(), kAccidentalNatural);
        // A note tied from an earlier one sounds that note's pitch: when it
        // is right, the sign is not repeated.
        if (given[i] || pNote->GetPitch(true) - nNatural == pending[i].alter ||
            (pNote->GetTiedPrevious() != nullptr && pNote->GetPitch(false) - nNatural == pending[i].alter)) {
            ++i;
            continue;
        }
        given[i] = true;
        pNote->StoreAccidental(AccidentalCodeOf(pending[i].alter));
        refresh();
        const CVerticalEventChunk* pEvent = pNote->GetVerticalEvent();
        while (i > 0 && pending[i - 1].note->GetVerticalEvent()->GetPosition() == pEvent->GetPosition())
            --i;
    }
}

void MusicXmlImporter::ReleaseBeams(bool bAll)
{
    std::vector<std::pair<CStaff*, std::uint32_t>> kept;
    for (const auto& [pStaff, nId] : m_heldBeams) {
        // A held beam is among the staff's last long elements.
        const std::vector<CLongChunkData*>& elements = pStaff->GetLongChunks();
        const auto it = std::find_if(elements.rbegin(), elements.rend(),
                                     [nId = nId](const CLongChunkData* p) { return p->GetId() == nId; });
        auto* pBeam = it != elements.rend() ? dynamic_cast<CBeamChunkData*>(*it) : nullptr;
        if (!pBeam)
            continue;
        const bool bOpen = std::any_of(m_openBeams.begin(), m_openBeams.end(),
                                       [pBeam](const auto& entry) { return entry.second == pBeam; });
        if (bOpen && !bAll)
            kept.emplace_back(pStaff, nId);
        else
            pBeam->ReleaseLayout(m_pTransaction);
    }
    m_heldBeams.swap(kept);
}

void MusicXmlImporter::AddOpenTie(CNoteChunk* pNote)
{
    m_openTies[TieKey(pNote->GetPosition(), pNote->GetStaffOfNote())].push_back(pNote);
}

CNoteChunk* MusicXmlImporter::TakeOpenTie(CNoteChunk* pNote, CVerticalEventChunk* pEvent)
{
    auto it = m_openTies.find(TieKey(pNote->GetPosition(), pNote->GetStaffOfNote()));
    if (it == m_openTies.end() || it->second.empty())
        return nullptr;
    CNoteChunk* pOpen = it->second.back();
    // A tie only runs forward, from another chord.
    if (!IsEarlier(pOpen->GetVerticalEvent(), pEvent))
        return nullptr;
    it->second.pop_back();
    if (it->second.empty())
        m_openTies.erase(it);
    return pOpen;
}

int MusicXmlImporter::GetOpenTieCount() const
{
    std::size_t nCount = 0;
    for (const auto& entry : m_openTies)
        nCount += entry.second.size();
    return static_cast<int>(nCount);
}

} // namespace bv
