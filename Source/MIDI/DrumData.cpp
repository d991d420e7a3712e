/*
 * Holds one drum pattern with its notes timed in fractions of a beat, and moves it between memory
 * and a small little-endian binary file. Load validates the name, tries the style folders in turn
 * and lets ReadFile parse the first file that opens; Save writes the same byte layout into the
 * user folder. To walk the notes, call SelectPatternMeasure, which picks the pattern measure and
 * rewinds m_nCursor, then NextPatternEvent until it returns null. The cursor lives in the object,
 * so only one walk can run at a time.
 */
#include "MIDI/DrumData.h"

#include "IO/File.h"
#include "IO/MirrorWrite.h"
#include "WinApi/TextEncoding.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <array>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace;
// this helper therefore sits at file scope.
static void InitDrumPatternResources()
{
    Q_INIT_RESOURCE(DrumPatterns);
}

namespace bv {

namespace drumdata {

constexpr char kMagic[4] = {'B', 'V', 'D', 'P'};
constexpr const char* kBuiltInFolder = ":/drum_patterns";
constexpr const char* kStyleFolder = "Style";
constexpr const char* kExtension = ".bvd";
constexpr UINT kWriteFlags = CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary;

// The category byte of a style file indexes this table, so changing the order would relabel
// existing files.
constexpr std::array<const char*, kDrumStyleCategoryCount> kCategoryNames = {
    "Rock",        "Pop",          "Rock & Roll",       "Rhytm & Blues",  "Blues",          "Dance",
    "Disco",       "Triad Jazz",   "Contemp Jazz",      "Latin",          "Caribbean",      "Country & Western",
    "World Music", "Ballroom Standard", "Ballroom Latin", "Classic",      "Swing",          "Easy Jazz",
    "Rap",         "House",        "Trance",            "AfroCuban",      "New Country",    "Waltz"};

void EnsureResources()
{
    static const bool bDone = [] {
        InitDrumPatternResources();
        return true;
    }();
    (void)bDone;
}

void ReadExact(QIODevice& file, void* pData, qint64 nSize)
{
    if (file.read(static_cast<char*>(pData), nSize) != nSize)
        throw CDrumData::LoadError();
}

std::uint8_t ReadU8(QIODevice& file)
{
    std::uint8_t b = 0;
    ReadExact(file, &b, 1);
    return b;
}

std::uint16_t ReadU16(QIODevice& file)
{
    std::uint8_t b[2];
    ReadExact(file, b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ReadU32(QIODevice& file)
{
    std::uint8_t b[4];
    ReadExact(file, b, 4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t n)
{
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
}

CString StylePath(const CString& folder, const CString& name)
{
    return folder + "/" + name + kExtension;
}

} // namespace drumdata

// ---------------------------------------------------------------------------

void DrumPatternEvent::SetFromTicks(int nTime, int nDuration, int nMeasureLength, int nBeats)
{
    // With 1920 ticks and 4 beats a beat is 480 ticks, so a note at 600 lasting 240 becomes beat
    // 1, position 250, duration 500. With no beats, or fewer ticks than beats, the event stays as
    // it was. The measure field is left to the caller.
    const int nBeatLength = nBeats > 0 ? nMeasureLength / nBeats : 0;
    if (nBeatLength <= 0)
        return;
    beat = static_cast<std::uint8_t>(nTime / nBeatLength);
    position = static_cast<std::uint16_t>(static_cast<std::int64_t>(nTime % nBeatLength) * 1000 / nBeatLength);
    duration = static_cast<std::uint16_t>(static_cast<std::int64_t>(nDuration) * 1000 / nBeatLength);
}

int DrumPatternEvent::GetStartTicks(int nMeasureLength, int nBeats) const
{
    // Both conversions round down, so a round trip can land early: with 480 ticks per beat an
    // offset of 1 is stored as 2 thousandths and comes back as 0.
    const int nBeatLength = nBeats > 0 ? nMeasureLength / nBeats : 0;
    return nBeatLength * beat + static_cast<int>(static_cast<std::int64_t>(nBeatLength) * position / 1000);
}

int DrumPatternEvent::GetDurationTicks(int nMeasureLength, int nBeats) const
{
    const int nBeatLength = nBeats > 0 ? nMeasureLength / nBeats : 0;
    return std::max(1, static_cast<int>(static_cast<std::int64_t>(nBeatLength) * duration / 1000));
}

// ---------------------------------------------------------------------------

CString GetDrumStyleFolder(int nKind)
{
    switch (nKind) {
    case 0:
        return drumdata::kBuiltInFolder;
    case 1:
        return GetAppDataPath(drumdata::kStyleFolder);
    default:
        return GetProgramFilePath(drumdata::kStyleFolder);
    }
}

CString GetDrumStyleCategoryName(int nIndex)
{
    if (nIndex < 0 || nIndex >= kDrumStyleCategoryCount)
        return "Unknown";
    return drumdata::kCategoryNames[static_cast<std::size_t>(nIndex)];
}

bool CDrumData::IsValidStyleName(const CString& strName)
{
    if (strName.IsEmpty() || strName == "." || strName == "..")
        return false;
    for (int i = 0; i < strName.GetLength(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and names with non-ASCII letters would fail the control character test.
        const auto c = static_cast<unsigned char>(strName.GetString()[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

void CDrumData::SetNameFromFileName(const CString& strFileName)
{
    const int nDot = strFileName.Find('.');
    name = nDot >= 0 ? strFileName.Left(nDot) : strFileName;
}

void CDrumData::Clear()
{
    // The measure range, category and counts stay; DrumTrackStyleList::RemoveCurrentStyle relies
    // on the range surviving.
    name.Empty();
    m_events.clear();
    m_nCursor = 0;
}

void CDrumData::SetBeats(int nBeats)
{
    m_nBeats = static_cast<std::uint16_t>(std::clamp(nBeats, 1, 0xFFFF));
}

void CDrumData::AddPatternEvent(const DrumPatternEvent& event)
{
    m_events.push_back(event);
    // The counts only grow here, so they cover the new event: one in measure 3 on beat 4 makes for
    // at least 4 measures and 5 beats.
    RaiseMeasureCount(event.measure + 1);
    if (m_nBeats < event.beat + 1)
        m_nBeats = static_cast<std::uint16_t>(event.beat + 1);
}

void CDrumData::RaiseMeasureCount(int nMeasures)
{
    if (m_nMeasures < nMeasures)
        m_nMeasures = static_cast<std::uint16_t>(std::min(nMeasures, 0xFFFF));
}

void CDrumData::SelectPatternMeasure(int nScoreMeasure)
{
    // A file may store 0 measures, which would divide by zero below. A two-measure pattern applied
    // from measure 4 repeats, so score measure 7 gives (7 - 4) % 2 = 1.
    const int nMeasures = std::max<int>(1, m_nMeasures);
    const auto nPattern = static_cast<std::int32_t>((std::int64_t(nScoreMeasure) - firstMeasure) % nMeasures);
    // Before the first measure nothing plays (a remainder of -1 would read
    // as every measure, one of 0 as the first pattern measure).
    m_nPatternMeasure = nScoreMeasure < firstMeasure ? kNoPatternMeasure : nPattern;
    m_nCursor = 0;
}

const DrumPatternEvent* CDrumData::NextPatternEvent()
{
    while (m_nCursor < m_events.size()) {
        // The cursor moves on before the test, so the next call resumes behind the returned event.
        // The returned pointer goes into m_events and holds only until that vector changes.
        const DrumPatternEvent& event = m_events[m_nCursor++];
        if (m_nPatternMeasure == -1 || event.measure == m_nPatternMeasure)
            return &event;
    }
    return nullptr;
}

CString CDrumData::FormatLabel() const
{
    CString label;
    // Labels count measures from 1. The open end needs its own branch, as adding 1 to it would
    // overflow.
    if (lastMeasure == kOpenEnd)
        label.Format("%3i - ...\t%s", firstMeasure + 1, name.GetString());
    else
        label.Format("%3i - %-3i\t%s", firstMeasure + 1, lastMeasure + 1, name.GetString());
    return label;
}

bool CDrumData::operator==(const CDrumData& other) const
{
    return name == other.name && firstMeasure == other.firstMeasure && lastMeasure == other.lastMeasure &&
           m_events == other.m_events && m_nCategory == other.m_nCategory && m_nMeasures == other.m_nMeasures &&
           m_nBeats == other.m_nBeats;
}

CString CDrumData::BuildStylePath(bool bCreateFolder, bool bUserFolder) const
{
    const CString folder = GetDrumStyleFolder(bUserFolder ? 1 : 2);
    if (bCreateFolder)
        CreateDirectoryPath(folder);
    return drumdata::StylePath(folder, name);
}

bool CDrumData::StyleFileExists() const
{
    if (!IsValidStyleName(name))
        return false;
    // Kind 0, the built-in folder, is not searched, so a name found only there gives false.
    for (int nKind = 1; nKind <= 2; ++nKind) {
        if (QFileInfo::exists(drumdata::StylePath(GetDrumStyleFolder(nKind), name).ToQString()))
            return true;
    }
    return false;
}

void CDrumData::ReadFile(QIODevice& file, bool bWithEvents)
{
    char magic[4];
    drumdata::ReadExact(file, magic, 4);
    if (!std::equal(magic, magic + 4, drumdata::kMagic))
        throw LoadError();
    // Files of a newer version are refused, older ones are read with this same layout.
    if (drumdata::ReadU16(file) > kFileVersion)
        throw LoadError();
    m_nCategory = drumdata::ReadU8(file);
    m_nBeats = drumdata::ReadU16(file);
    m_nMeasures = drumdata::ReadU16(file);
    if (!bWithEvents)
        return;
    const std::uint32_t nCount = drumdata::ReadU32(file);
    // No more room than the remaining bytes can fill.
    const qint64 nRoom = std::max<qint64>(0, file.size() - file.pos()) / kEventSize;
    m_events.reserve(static_cast<std::size_t>(std::min<qint64>(nCount, nRoom)));
    for (std::uint32_t i = 0; i < nCount; ++i) {
        std::uint8_t b[kEventSize];
        drumdata::ReadExact(file, b, kEventSize);
        DrumPatternEvent event;
        // These offsets must match the order in which Save writes an event. AddPatternEvent then
        // raises the header's counts if the event lies beyond them.
        event.measure = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        event.beat = b[2];
        event.position = static_cast<std::uint16_t>(b[3] | (b[4] << 8));
        event.key = b[5];
        event.duration = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
        event.velocity = b[8];
        AddPatternEvent(event);
    }
}

bool CDrumData::Load(bool bWithEvents)
{
    // An unnamed entry returns before anything is cleared and keeps its events, while a refused
    // name further down loses them.
    if (name.IsEmpty())
        return true;
    m_events.clear();
    m_nCursor = 0;
    // Names come from score files too: never a path outside the folders.
    if (!IsValidStyleName(name))
        return true;
    // Has to come before the loop, since the built-in folder is a resource path that opens only
    // once the resources are registered.
    drumdata::EnsureResources();
    // Built-in styles come first and hide a user style of the same name. The first file that opens
    // decides: a damaged one returns false and later folders are not tried.
    for (int nKind = 0; nKind <= 2; ++nKind) {
        QFile file(drumdata::StylePath(GetDrumStyleFolder(nKind), name).ToQString());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            ReadFile(file, bWithEvents);
        } catch (const LoadError&) {
            return false;
        }
        return true;
    }
    return true;
}

bool CDrumData::Save() const
{
    if (!IsValidStyleName(name))
        return false;
    std::vector<std::uint8_t> bytes(drumdata::kMagic, drumdata::kMagic + 4);
    drumdata::PutU16(bytes, kFileVersion);
    bytes.push_back(m_nCategory);
    drumdata::PutU16(bytes, m_nBeats);
    drumdata::PutU16(bytes, m_nMeasures);
    const auto nCount = static_cast<std::uint32_t>(m_events.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(nCount >> (8 * i)));
    for (const DrumPatternEvent& event : m_events) {
        drumdata::PutU16(bytes, event.measure);
        bytes.push_back(event.beat);
        drumdata::PutU16(bytes, event.position);
        bytes.push_back(event.key);
        drumdata::PutU16(bytes, event.duration);
        bytes.push_back(event.velocity);
    }

    const CString path = BuildStylePath(true, true);
    CMirrorFile file;
    if (!file.Open(path, drumdata::kWriteFlags))
        return false;
    // An empty mirror name is taken to mean that the path held no file before, which decides the
    // cleanup after a failed write.
    const bool bNewFile = file.GetMirrorName().IsEmpty();
    const auto write = [&bytes](CFile& out) { out.Write(bytes.data(), static_cast<UINT>(bytes.size())); };
    if (WriteAndCloseMirror(file, write))
        return true;
    // A mirror went and the old style stays; a new file is removed.
    if (bNewFile)
        QFile::remove(path.ToQString());
    return false;
}

} // namespace bv
