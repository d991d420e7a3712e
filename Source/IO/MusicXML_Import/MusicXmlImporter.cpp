// The document level of the MusicXML import: the one CPart, the part list
// with its instruments, the per-part loop and the finishing pass.
#include "IO/MusicXML_Import/MusicXmlImporter.h"

#include "IO/MusicXML_Import/XmlTree.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace bv {

namespace musicxml {

// Finish combines these bits per staff: a run of three staves gets 0x300, 0x100 and 0x500 from top
// to bottom, on top of the flags a staff already has.
constexpr std::uint32_t kBracketAll = 0x100;
constexpr std::uint32_t kBracketFirst = 0x200;
constexpr std::uint32_t kBracketLast = 0x400;
constexpr int kFirstBarParam1 = 9144;
constexpr int kFirstBarParam3 = -2286;

} // namespace musicxml

// Each import runs on an importer of its own that lives for that one call, so open beams, ties,
// part infos and the budget flag start fresh. The sink is captured by value and handed to each of
// them.
void RegisterMusicXmlImporter(MusicXmlLogSink sink)
{
    SetMusicXmlImporter(
        [sink](CDocument* pDoc, CScore& score, EditTransaction& transaction, const CString& strPath,
               IScoreProgress* pProgress) {
            MusicXmlImporter importer(score, pDoc, pProgress);
            importer.SetLogSink(sink);
            return importer.Import(transaction, strPath);
        });
}

std::int32_t MusicXmlInteger(const CString& strText)
{
    const char* p = strText.GetString();
    if (!p)
        return 0;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    std::int64_t nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        nValue = nValue * 10 + (*p - '0');
        // Holding the value at INT_MAX + 1 keeps any number of digits from overflowing the 64-bit
        // sum, and still lets "-2147483648" come out exactly. The positive case is cut to INT_MAX
        // after the sign is applied.
        if (nValue > static_cast<std::int64_t>(INT_MAX) + 1)
            nValue = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (bNegative)
        nValue = -nValue;
    if (nValue > INT_MAX)
        nValue = INT_MAX;
    return static_cast<std::int32_t>(nValue);
}

// The match is exact: a lower-case letter or a letter with spaces around it gives -1.
int MusicXmlStep(const CString& strText)
{
    static const char* const letters[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int i = 0; i < 7; ++i) {
        if (strText == letters[i])
            return i;
    }
    return -1;
}

int MusicXmlMidiKey(int nStep, int nOctave, int nAlter)
{
    static const int naturals[] = {0, 2, 4, 5, 7, 9, 11};
    // C in octave 4 gives 12 * 5 + 0 = 60, and B flat in octave 3 gives 12 * 4 + 11 - 1 = 58. The
    // double modulo maps a negative step into the table (-1 reads entry 6) but does not change the
    // octave.
    return 12 * (nOctave + 1) + naturals[((nStep % 7) + 7) % 7] + nAlter;
}

// Two names share the kind of a neighbour: "long" is stored as a breve and "256th" as a 128th.
int NoteTypeToDurationKind(const CString& strType)
{
    static const struct
    {
        const char* name;
        int kind;
    } kinds[] = {{"long", 1},    {"breve", 1}, {"whole", 2}, {"half", 3},   {"quarter", 4}, {"eighth", 5},
                 {"16th", 6},    {"32nd", 7},  {"64th", 8},  {"128th", 9}, {"256th", 9}};
    for (const auto& entry : kinds) {
        if (strType == entry.name)
            return entry.kind;
    }
    return 0;
}

// --- construction ----------------------------------------------------------------------------

MusicXmlImporter::MusicXmlImporter(CScore& score, CDocument* pDoc, IScoreProgress* pProgress)
    : m_score(score), m_pDoc(pDoc), m_pProgress(pProgress)
{
}

MusicXmlImporter::~MusicXmlImporter() = default;

MusicXmlPartInfo* MusicXmlImporter::GetPartInfo(int nPart) const
{
    return nPart >= 0 && nPart < GetPartInfoCount() ? m_partInfos[static_cast<std::size_t>(nPart)].get() : nullptr;
}

void MusicXmlImporter::LogError(const CString& strLine)
{
    m_log.push_back(strLine);
    if (m_logSink)
        m_logSink(strLine);
}

// The refusal is sticky: after the first failure every later call answers false, and the error
// line is logged once. A product equal to the budget still passes, so with 500000 allowed, 10
// staves by 50000 bars fit and 10 by 50001 do not.
bool MusicXmlImporter::FitsBudget(std::int64_t nStaves, std::int64_t nBars)
{
    if (!m_bOverBudget && nStaves * nBars > m_nMeasureBudget) {
        m_bOverBudget = true;
        LogError(CString("MusicXML import: the score has too many measures"));
    }
    return !m_bOverBudget;
}

void MusicXmlImporter::Step()
{
    if (m_pProgress)
        m_pProgress->Step(1);
}

void MusicXmlImporter::BeginSubRange(int nParts)
{
    // A range is opened with at least one part, even for an empty list such as a score without
    // slurs.
    if (m_pProgress)
        m_pProgress->BeginSubRange(nParts > 0 ? nParts : 1);
}

void MusicXmlImporter::EndSubRange()
{
    if (m_pProgress)
        m_pProgress->EndSubRange();
}

// --- the whole import ------------------------------------------------------------------------

bool MusicXmlImporter::Import(EditTransaction& transaction, const CString& strPath)
{
    m_pTransaction = &transaction;
    transaction.Begin(0);
    // The two parts of this range are the two Step calls near the end. Each early return below has
    // to close both this range and the transaction itself.
    BeginSubRange(2);

    CBVXmlDocument document;
    if (!document.Load(strPath) || !document.GetRoot()) {
        EndSubRange();
        transaction.End();
        return false;
    }
    const CBVXmlElement* pRoot = document.GetRoot();
    // Every "score-part" makes a staff and every "measure" a bar with a
    // measure per staff: a score past the budget is refused before anything
    // is built.
    if (pRoot->GetName() == "score-partwise") {
        std::int64_t nStaves = 0;
        std::int64_t nBars = 0;
        for (const CBVXmlElement* pChild = pRoot->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
            if (pChild->GetName() == "part-list") {
                // An entry without children is not counted, because ImportScorePart rejects it and
                // makes no staff for it.
                for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling())
                    nStaves += p->GetName() == "score-part" && p->GetChildCount() > 0 ? 1 : 0;
            } else if (pChild->GetName() == "part") {
                std::int64_t nMeasures = 0;
                for (const CBVXmlElement* p = pChild->GetFirstChild(); p; p = p->GetNextSibling())
                    nMeasures += p->GetName() == "measure" ? 1 : 0;
                // Parts share their bars, so the longest part decides the count: parts of 30 and
                // 32 measures need 32 bars, not 62.
                nBars = std::max(nBars, nMeasures);
            }
        }
        // At least one staff is counted, since the inserted CPart brings one even when the part
        // list is empty.
        if (!FitsBudget(std::max<std::int64_t>(nStaves, 1), nBars)) {
            EndSubRange();
            transaction.End();
            return false;
        }
    }

    // The CPart with its first staff and bar.
    const std::uint32_t nPartId = transaction.NewObjectId();
    const std::uint32_t nStaffId = transaction.NewObjectId();
    const std::uint32_t nBarId = transaction.NewObjectId();
    const std::uint32_t nMeasureId = transaction.NewObjectId();
    const std::uint32_t nBeginId = transaction.NewObjectId();
    const std::uint32_t nEndId = transaction.NewObjectId();
    m_pPart = m_score.InsertPartWithIds(m_score.GetPartCount(), nPartId, nStaffId, nBarId, nMeasureId, nBeginId,
                                        nEndId);
    if (m_pPart) {
        if (CSystem* pFirst = m_pPart->GetManager()->GetFirstSystem()) {
            pFirst->SetParam(1, musicxml::kFirstBarParam1);
            pFirst->SetParam(3, musicxml::kFirstBarParam3);
        }
    }
    // The staff that came with the CPart goes to the first entry GetStaffEntry creates; without
    // this flag it would stay as an extra empty staff above the imported ones.
    m_bUseExistingFirstStaff = true;

    bool bResult = false;
    // With any other root, or one without children, the CPart stays inserted and Finish still runs
    // on it, but the result is false.
    if (m_pPart && pRoot->GetName() == "score-partwise" && pRoot->GetChildCount() > 0) {
        BeginSubRange(pRoot->GetChildCount());
        // Children are taken in document order. ImportPart looks its id up among the infos that
        // ImportScorePart stored, so a "part" placed before the part list is dropped.
        for (const CBVXmlElement* pChild = pRoot->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
            if (pChild->GetName() == "part-list") {
                for (const CBVXmlElement* pEntry = pChild->GetFirstChild(); pEntry;
                     pEntry = pEntry->GetNextSibling()) {
                    if (pEntry->GetName() == "score-part")
                        ImportScorePart(*pEntry);
                }
            } else if (pChild->GetName() == "part") {
                ImportPart(*pChild);
            }
            Step();
            // GetStaffEntry can also run past the budget while the measures are read, as parts
            // gain staves; the loop then stops and the import reports failure.
            if (m_bOverBudget)
                break;
        }
        EndSubRange();
        bResult = !m_bOverBudget;
    }

    Step();
    // This also runs after a stop for the budget, on whatever has been built so far.
    if (m_pPart)
        Finish();
    Step();
    EndSubRange();
    transaction.End();
    return bResult;
}

// --- the part list ---------------------------------------------------------------------------

bool MusicXmlImporter::ImportScorePart(const CBVXmlElement& element)
{
    if (element.GetChildCount() == 0)
        return false;
    auto pInfo = std::make_unique<MusicXmlPartInfo>();
    element.GetAttribute("id", pInfo->id);
    // The first staff is made at once, so the names below have a staff to go to and the parts
    // stand in the order of the part list. The info is not in m_partInfos yet, hence the overload
    // that takes it directly. The result can be null, for instance when the budget is used up.
    MusicXmlStaffEntry* pFirst = GetStaffEntry(*pInfo, 0);
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        const CString& strName = pChild->GetName();
        if (strName == "part-name") {
            pInfo->name = pChild->GetText();
            if (pFirst && pFirst->staff)
                pFirst->staff->SetName(pChild->GetText());
        } else if (strName == "part-abbreviation") {
            if (pFirst && pFirst->staff)
                pFirst->staff->SetShortName(pChild->GetText());
        } else if (strName == "score-instrument") {
            ImportScoreInstrument(*pChild, *pInfo);
        } else if (strName == "midi-instrument") {
            ImportMidiInstrument(*pChild, *pInfo);
        }
    }
    m_partInfos.push_back(std::move(pInfo));
    return true;
}

// The name is the text of the first child, whatever its tag. A repeated id keeps the first
// instrument, and one whose first child has no text is not stored.
bool MusicXmlImporter::ImportScoreInstrument(const CBVXmlElement& element, MusicXmlPartInfo& info)
{
    CString strId;
    if (!element.GetAttribute("id", strId) || info.instruments.count(strId) != 0)
        return false;
    const CBVXmlElement* pFirst = element.GetFirstChild();
    if (!pFirst || pFirst->GetText().IsEmpty())
        return false;
    MusicXmlInstrument instrument;
    instrument.name = pFirst->GetText();
    info.instruments.emplace(strId, instrument);
    return true;
}

bool MusicXmlImporter::ImportMidiInstrument(const CBVXmlElement& element, MusicXmlPartInfo& info)
{
    CString strId;
    if (!element.GetAttribute("id", strId))
        return false;
    // The "score-instrument" of the same id must have come earlier in the "score-part"; otherwise
    // the MIDI values are dropped.
    auto it = info.instruments.find(strId);
    if (it == info.instruments.end() || element.GetChildCount() == 0)
        return false;
    MusicXmlInstrument& instrument = it->second;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->GetText().IsEmpty())
            continue;
        const CString& strName = pChild->GetName();
        const std::int32_t nValue = MusicXmlInteger(pChild->GetText());
        // Values outside the ranges MusicXML allows keep the defaults.
        if (strName == "midi-channel") {
            if (nValue >= 1 && nValue <= 16)
                instrument.channel = nValue - 1;
        } else if (strName == "midi-program") {
            if (nValue >= 1 && nValue <= 128)
                instrument.program = nValue - 1;
        } else if (strName == "volume") {
            // Maps 0 to 100 onto 0 to 127, rounding down: 80 becomes 10160 / 100 = 101.
            if (nValue >= 0 && nValue <= 100)
                instrument.volume = nValue * 127 / 100;
        } else if (strName == "pan") {
            // Maps -90 to 90 onto 0 to 127, truncated: -90 gives 0, 0 gives 63, 45 gives 95 and 90
            // gives 127.
            if (nValue >= -90 && nValue <= 90)
                instrument.pan = static_cast<std::int32_t>(nValue * 63.5 / 90.0 + 63.5);
        } else if (strName == "midi-unpitched") {
            info.drumKeys[strId] = nValue;
            // An unpitched instrument lives on only as its drum key; the channel, program and
            // other values read so far go with the entry. Erasing it invalidates both the iterator
            // and the instrument reference, so the method must return here, and later children are
            // not read.
            info.instruments.erase(it);
            return true;
        }
    }
    return true;
}

// --- staves ----------------------------------------------------------------------------------

MusicXmlStaffEntry* MusicXmlImporter::GetStaffEntry(int nPart, int nIndex)
{
    MusicXmlPartInfo* pInfo = GetPartInfo(nPart);
    return pInfo ? GetStaffEntry(*pInfo, nIndex) : nullptr;
}

// Answers the existing entry, or creates it together with the missing ones above it. Null means an
// index out of range, no CPart yet, a refused budget or a failed staff insertion. After a failure
// the list can hold null slots, which is why the loops over staves test each entry.
MusicXmlStaffEntry* MusicXmlImporter::GetStaffEntry(MusicXmlPartInfo& info, int nIndex)
{
    if (nIndex < 0 || nIndex >= kMaxStavesPerPart || !m_pPart)
        return nullptr;
    if (nIndex < static_cast<int>(info.staves.size()) && info.staves[static_cast<std::size_t>(nIndex)])
        return info.staves[static_cast<std::size_t>(nIndex)].get();
    if (static_cast<int>(info.staves.size()) <= nIndex)
        info.staves.resize(static_cast<std::size_t>(nIndex) + 1);
    CSystemManager* pManager = m_pPart->GetManager();
    // This is an upper estimate: it adds nIndex + 1 staves even if some entries already exist.
    // With one staff in the score and index 1 asked for, it checks three staves. A refusal here
    // marks the whole import as over budget.
    if (!FitsBudget(pManager->GetStaffCount() + nIndex + 1, pManager->GetSystemCount()))
        return nullptr;
    // The missing entries up to the index, top to bottom.
    for (int i = 0; i <= nIndex; ++i) {
        auto& pSlot = info.staves[static_cast<std::size_t>(i)];
        if (pSlot)
            continue;
        CStaff* pStaff = nullptr;
        if (m_bUseExistingFirstStaff) {
            pStaff = pManager->GetStaff(0);
            m_bUseExistingFirstStaff = false;
        } else {
            // A further staff goes directly below the previous one of its part, pushing the staves
            // of later parts down; a part's first staff goes to the bottom. The index is asked
            // from the staff each time because such insertions shift it. The entry above is always
            // filled, as the loop runs from the top.
            const int nAt = i > 0 && info.staves[static_cast<std::size_t>(i) - 1]->staff
                                ? info.staves[static_cast<std::size_t>(i) - 1]->staff->GetIndex() + 1
                                : pManager->GetStaffCount();
            pStaff = m_pPart->InsertStaff(nAt, m_pTransaction ? m_pTransaction->NewObjectId() : 0, OSSIA_NONE);
        }
        if (!pStaff)
            return nullptr;
        // Bars may already exist from earlier parts, and the new staff needs a measure in each of
        // them.
        pStaff->CreateMissingMeasures(m_pTransaction, m_pTransaction ? m_pTransaction->GetIdCounter() : nullptr);
        pSlot = std::make_unique<MusicXmlStaffEntry>();
        pSlot->staff = pStaff;
    }
    return info.staves[static_cast<std::size_t>(nIndex)].get();
}

// --- parts -----------------------------------------------------------------------------------

bool MusicXmlImporter::ImportPart(const CBVXmlElement& element)
{
    CString strId;
    if (!element.GetAttribute("id", strId))
        return false;
    int nPart = -1;
    // If two part infos carry the same id, the first one takes the notes.
    for (int i = 0; i < GetPartInfoCount(); ++i) {
        if (m_partInfos[static_cast<std::size_t>(i)]->id == strId) {
            nPart = i;
            break;
        }
    }
    if (nPart < 0 || element.GetChildCount() == 0)
        return false;
    MusicXmlPartInfo& info = *m_partInfos[static_cast<std::size_t>(nPart)];
    m_nCurrentPart = nPart;
    m_bStaffShown = true;
    m_nStaffLines = 5;
    // Beams and ties still open from the previous part must not connect to notes of this one.
    m_openBeams.clear();
    m_openTies.clear();

    BeginSubRange(element.GetChildCount());
    int nBar = 0;
    for (const CBVXmlElement* pChild = element.GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        // Just the "measure" children advance the bar number, and it restarts at 0 for each part,
        // which is what lines the parts up bar by bar.
        if (pChild->GetName() == "measure")
            ImportMeasure(*pChild, nBar++, nPart);
        Step();
        if (m_bOverBudget)
            break;
    }
    // A beam left with fewer than two stems (a "begin" without partners,
    // or stems that found no slot) is not kept.
    ReleaseBeams(true);
    m_openBeams.clear();
    // The staves are walked after the measures because a part can gain staves while its measures
    // are read.
    for (const auto& pEntry : info.staves) {
        if (pEntry && pEntry->staff) {
            pEntry->staff->DeleteInvalidLongChunks(m_pTransaction);
            // A staff of rests only reads as treble too.
            EnsureStartClef(pEntry->staff);
        }
    }

    if (!info.instruments.empty()) {
        // The fallback instrument is the first in the map's key order, which need not be the first
        // in the file. A part whose instruments were all unpitched has an empty map and is left as
        // it is.
        const MusicXmlInstrument& instrument = info.instruments.begin()->second;
        for (const auto& pEntry : info.staves) {
            if (!pEntry || !pEntry->staff)
                continue;
            for (int nVoice = 0; nVoice < 4; ++nVoice) {
                // A voice keeps its instrument only if a note assigned it and the staff still
                // answers one; every other voice gets the part's fallback.
                if (!pEntry->voiceHasInstrument[static_cast<std::size_t>(nVoice)] ||
                    !pEntry->staff->GetInstrument(nVoice, m_pDoc))
                    ApplyInstrument(pEntry->staff, nVoice, instrument);
            }
        }
    }
    EndSubRange();
    return true;
}

// Gives the voice a new instrument with these values, then disposes of the ones it replaces,
// provided they belonged to this very voice. Each call creates a separate instrument, so voices do
// not share one.
void MusicXmlImporter::ApplyInstrument(CStaff* pStaff, int nVoice, const MusicXmlInstrument& instrument)
{
    if (!pStaff || nVoice < 0 || nVoice >= 4)
        return;
    MidiInstrumentList* pList = GetDocumentInstrumentList(m_pDoc);
    CMidiInstrument* pNew = pList ? pList->CreateInstrument() : new CMidiInstrument();
    if (!instrument.name.IsEmpty())
        pNew->SetName(instrument.name);
    pNew->SetChannel(instrument.channel);
    pNew->SetProgram(instrument.program);
    pNew->SetVolume(instrument.volume);
    pNew->SetPan(instrument.pan);

    CMidiInstrument* pOld = pStaff->GetInstrument(nVoice, m_pDoc);
    // A percussion staff answers the document's shared drum instrument; the
    // voice may still hold one of its own, which goes as well (left bound,
    // it would keep pointing at the staff after the staff is gone).
    CMidiInstrument* pBound = pStaff->GetVoiceInstrument(nVoice);
    // An instrument belongs to the voice when its own back link names this staff and this slot.
    // The shared drum instrument fails that test and so is not removed.
    auto owned = [pStaff, nVoice](CMidiInstrument* pInstrument) {
        int nSlot = -1;
        return pInstrument && pInstrument->GetStaff(&nSlot) == static_cast<IMidiScoreStaff*>(pStaff) &&
               nSlot == nVoice;
    };
    const bool bOldOwned = owned(pOld);
    // Leaving out the case where both pointers are the same keeps one instrument from being
    // disposed of twice. Both ownership tests are made before SetInstrument, on the links as they
    // stood.
    const bool bBoundOwned = pBound != pOld && owned(pBound);
    pStaff->SetInstrument(pNew, nVoice);
    for (CMidiInstrument* pGone : {bOldOwned ? pOld : nullptr, bBoundOwned ? pBound : nullptr}) {
        if (!pGone || pGone == pNew)
            continue;
        // An own transposition survives the exchange, but just from the instrument the staff
        // answered, not from one that was merely bound.
        if (pGone == pOld && pGone->GetOwnTransposition() != kMidiStaffTransposition)
            pNew->SetTransposition(pGone->GetOwnTransposition());
        // The link to the staff is cut first. An instrument in a list is then handed to that
        // list's Remove; one without a list is deleted here.
        pGone->SetStaff(nullptr, -1);
        if (pGone->GetList())
            pGone->GetList()->Remove(pGone);
        else
            delete pGone;
    }
}

// --- finishing -------------------------------------------------------------------------------

void MusicXmlImporter::Finish()
{
    // The three parts are the Step calls after the first layout, after the spacing and after the
    // last pagination. The method needs a valid m_pPart, which Import checks before the call.
    BeginSubRange(3);
    for (const auto& pInfo : m_partInfos) {
        std::vector<CStaff*> staves;
        for (const auto& pEntry : pInfo->staves) {
            if (pEntry && pEntry->staff)
                staves.push_back(pEntry->staff);
        }
        // A part with a single staff gets no bracket and already has its names.
        if (staves.size() < 2)
            continue;
        for (std::size_t i = 0; i < staves.size(); ++i) {
            std::uint32_t nFlags = staves[i]->GetGroupingFlags() | musicxml::kBracketAll;
            if (i == 0)
                nFlags |= musicxml::kBracketFirst;
            if (i + 1 == staves.size())
                nFlags |= musicxml::kBracketLast;
            staves[i]->SetBracketing(m_pTransaction, nFlags);
        }
        // ImportScorePart named just the first staff, since the others did not exist then; they
        // take its names here.
        const CString strName = staves[0]->GetName();
        const CString strShortName = staves[0]->GetShortName();
        for (std::size_t i = 1; i < staves.size(); ++i) {
            staves[i]->SetName(strName);
            staves[i]->SetShortName(strShortName);
        }
    }

    m_score.Repaginate(nullptr);
    m_score.RelayoutAllRows();
    Step();

    // The loop runs over a copy of the list, so a change to the manager's own list during spacing
    // cannot invalidate the iteration.
    for (CSystem* pBar : std::vector<CSystem*>(m_pPart->GetManager()->GetSystems())) {
        if (!pBar)
            continue;
        pBar->AutoSpace(m_pTransaction);
        // The bar gets a quarter more than its nominal width: 8000 becomes 10000. The product is
        // formed in 64 bits so that a large width does not overflow before the division. Spacing
        // runs before the nominal width is read and again once the new width is set.
        pBar->SetWidth(static_cast<std::int32_t>(static_cast<std::int64_t>(pBar->GetNominalWidth()) * 125 / 100));
        pBar->AutoSpace(m_pTransaction);
    }
    // The hidden tuplets made by FitToDuration are placed around their notes, so this has to wait
    // until every bar has its final spacing.
    SettleFitTuplets();
    Step();

    // The slurs take their final shape on the spaced bars, each keeping its
    // side.
    BeginSubRange(static_cast<int>(m_createdSlurs.size()));
    for (CSlurChunkData* pSlur : m_createdSlurs) {
        pSlur->PlaceAboveOrBelow(m_pTransaction, pSlur->IsArcBelow());
        Step();
    }
    EndSubRange();

    // The bar widths have changed since the first pagination, so the bars are distributed again.
    m_score.Repaginate(nullptr);
    Step();
    EndSubRange();
}

} // namespace bv
