/*
 * Reads the record-based layout of legacy ENF streams and builds the score model from it. Run
 * takes the header tables in stream order and then the parts, with their staves, pages and lines.
 * On a line, BuildBars reads the first row's records ahead to create bars, barlines and measures
 * and moves the reader back; ConvertRow then reads the rows one by one and links their elements to
 * those measures. Conversion depends on record order, because the latest event and stem are kept
 * as members for the records that follow. Failures are remembered, and the loops end when Failed
 * reports one.
 */
#include "IO/LegacyEnf/LegacyEnfImporter.h"

#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bv {

namespace {

// Stands in where a page or a caller gives a resolution of 0.
constexpr int kDefaultResolution = 300;
constexpr UINT kStringDefaultStyle = 24580;
constexpr UINT kStringLyricStyle = 24581;
constexpr int kOldStyleRecordSize = 132;
// Entries 2 to 4 of the new style table have no record in streams below version 298; see
// ReadTextStyles.
constexpr int kInsertedStyles = 3;
constexpr std::int32_t kTopLineValue = 8390656;
constexpr std::int32_t kPitchFlag = 0x80000;
// Positions in a measure run from 0 at the end of its leading part to this value at its right
// edge.
constexpr std::int32_t kPositionSpan = 32768;

// Linked-id rows of the classes the conversion fills.
constexpr int kEventVoiceRow = 1;
// An index within the event's voice row, not a row of its own.
constexpr int kEventArpeggioIndex = 4;
constexpr int kStemNoteRow = 2;
constexpr int kBarlineJumpRow = 2;

// Puts the value together from bytes, so neither the host's byte order nor the alignment of p
// matters. The bytes 2C 01 00 00 give 300. The shifts are done unsigned, so a set top bit is no
// overflow.
std::int32_t LittleEndian32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
                                     | (std::uint32_t(p[3]) << 24));
}

// The record is 64 bytes of name, five 32-bit font values (20), eight single bytes, 32 bytes of
// face name, and colour and frame of 4 each, 132 in all. It is taken apart field by field, so the
// layout of the structures in memory does not matter. After a read error the style stays
// untouched.
void ReadOldTextStyle(EnfStreamReader& reader, tagETextStyle& style)
{
    std::uint8_t record[kOldStyleRecordSize] = {};
    reader.ReadRaw(record, kOldStyleRecordSize);
    if (reader.HasError())
        return;
    std::memcpy(style.name, record, sizeof style.name);
    // A stored name may fill its whole field, so the closing zero is set here, and likewise for
    // the face name.
    style.name[sizeof style.name - 1] = 0;
    const std::uint8_t* p = record + 64;
    style.font.lfHeight = LittleEndian32(p);
    style.font.lfWidth = LittleEndian32(p + 4);
    style.font.lfEscapement = LittleEndian32(p + 8);
    style.font.lfOrientation = LittleEndian32(p + 12);
    style.font.lfWeight = LittleEndian32(p + 16);
    p += 20;
    style.font.lfItalic = p[0];
    style.font.lfUnderline = p[1];
    style.font.lfStrikeOut = p[2];
    style.font.lfCharSet = p[3];
    style.font.lfOutPrecision = p[4];
    style.font.lfClipPrecision = p[5];
    style.font.lfQuality = p[6];
    style.font.lfPitchAndFamily = p[7];
    p += 8;
    std::memcpy(style.font.lfFaceName, p, 32);
    style.font.lfFaceName[31] = 0;
    p += 32;
    style.colour = static_cast<COLORREF>(LittleEndian32(p));
    style.frame = static_cast<DWORD>(LittleEndian32(p + 4));
}

void SetStyleName(tagETextStyle& style, UINT nStringId)
{
    CString strName;
    strName.LoadString(nStringId);
    // strncpy adds no zero to a text that fills its limit; the cleared last byte supplies it.
    std::memset(style.name, 0, sizeof style.name);
    std::strncpy(style.name, strName.GetString(), sizeof style.name - 1);
}

// Some callers ignore the result and use the call only to move past a text field.
CString FixedString(EnfStreamReader& reader, int nSize)
{
    std::vector<char> buffer(static_cast<std::size_t>(nSize), 0);
    reader.ReadFixedString(buffer.data(), nSize);
    return CString(buffer.data());
}

} // namespace

LegacyEnfImporter::LegacyEnfImporter(EnfStreamReader& reader, CScore& score, EnfObjectList& objects,
                                     std::vector<std::uint32_t>& partIds)
    : m_reader(reader), m_score(score), m_objects(objects), m_partIds(partIds), m_nVersion(reader.GetVersion())
{
}

LegacyEnfImporter::~LegacyEnfImporter() = default;

// Takes ids from the score's counter if it has one, else from a counter of this import. The
// counter is raised before use, so one that starts at 0 never hands out 0, which marks an empty
// entry in the link rows.
std::uint32_t LegacyEnfImporter::NextId()
{
    if (UINT* pCounter = m_score.GetIdCounter())
        return ++*pCounter;
    return ++m_nLocalCounter;
}

// Marks the reader as well, so that code which sees only the reader learns of the failure.
void LegacyEnfImporter::Fail()
{
    m_bFailed = true;
    m_reader.SetError();
}

bool LegacyEnfImporter::Failed() const
{
    return m_bFailed || m_reader.HasError();
}

// The order of the reads is the order of the stream. The version tests decide whether a field is
// present at all; a wrong one would shift everything read after it.
bool LegacyEnfImporter::Run()
{
    ReadTextStyles();
    ReadStaffSizeTable();
    if (InstrumentTemplateTable* pTable = m_score.GetTemplateTable())
        pTable->ReadEnf(m_reader);
    else
        Fail(); // the table's length is known only to its reader
    if (m_nVersion >= 292) {
        DrumTrackStyleList styles;
        styles.ReadEnf(m_reader);
        // The styles reach the score only if the whole list could be read.
        if (!Failed())
            m_score.SetDrumTrackStyles(&styles, nullptr);
    }
    m_reader.Skip(22);
    SkipObsoleteTable();
    m_nPartCount = m_reader.ReadU16();
    m_score.SetTitle(FixedString(m_reader, 48));
    // The score model keeps no composer field; the string is read past.
    FixedString(m_reader, 48);
    if (m_nVersion >= 286)
        m_reader.Skip(2);
    m_reader.Skip(2);
    if (m_nVersion >= 265)
        m_reader.Skip(2);
    // This block starts with its own length, which is read first and then skipped.
    if (m_nVersion >= 271)
        m_reader.Skip(m_reader.ReadU16());
    if (m_nVersion >= 276)
        m_reader.Skip(518);
    if (m_nVersion >= 287)
        m_reader.Skip(33);
    for (int i = 0; i < m_nPartCount && !Failed(); ++i)
        ReadPart();
    return !Failed();
}

// Stands once in the header and once in each part, in streams up to version 275. After 4 bytes
// comes a count of entries, 15 bytes each up to version 272 and 11 from 273 on: ten entries in
// version 270 skip 150 bytes after the count.
void LegacyEnfImporter::SkipObsoleteTable()
{
    if (m_nVersion > 275)
        return;
    m_reader.Skip(4);
    const int n = m_reader.ReadU16();
    m_reader.Skip(n * (m_nVersion <= 272 ? 15 : 11));
}

// Streams below version 267 have no style table. Below 298 the first two records stay in place and
// the others move up by three: with a count of 5, records 0 and 1 go to entries 0 and 1, records 2
// to 4 to entries 5 to 7, and the table has 8 entries.
void LegacyEnfImporter::ReadTextStyles()
{
    if (m_nVersion < 267)
        return;
    CETextStyleMgr* pStyles = m_score.GetTextStyleMgr();
    const int nCount = m_reader.ReadU16();
    // Before 298 the first two records are there whatever the count says.
    const int nRecords = m_nVersion >= 298 ? nCount : std::max(nCount, 2);
    // Compares the count with the bytes left before the table is sized, so a damaged count fails
    // at once.
    if (!pStyles || static_cast<std::int64_t>(nRecords) * kOldStyleRecordSize > m_reader.GetRemaining()) {
        Fail();
        return;
    }
    const int nSize = m_nVersion >= 298 ? nCount : nCount + kInsertedStyles;
    pStyles->SetSize(nSize, -1);
    for (int i = 0; i < nRecords && !Failed(); ++i) {
        int nEntry = i;
        if (m_nVersion < 298 && i >= 2)
            nEntry = i + kInsertedStyles;
        tagETextStyle style{};
        ReadOldTextStyle(m_reader, style);
        if (nEntry < pStyles->GetSize())
            pStyles->SetAt(nEntry, style);
    }
    // The first two styles get their names from the string resources in place of the stored ones.
    if (m_nVersion < 298 && pStyles->GetSize() >= 2) {
        SetStyleName(pStyles->ElementAt(0), kStringDefaultStyle);
        SetStyleName(pStyles->ElementAt(1), kStringLyricStyle);
    }
    // Covers the inserted entries too. In a Windows font description a negative height means the
    // character height instead of the cell height, and a width of 0 leaves the width to the font's
    // own proportions.
    for (int i = 0; i < pStyles->GetSize(); ++i) {
        tagETextStyle& style = pStyles->ElementAt(i);
        style.font.lfHeight = -std::abs(style.font.lfHeight);
        style.font.lfWidth = 0;
    }
}

// The count is signed, and a negative one reads no entries. Of the two values in an entry, the
// spacing calculations use the second.
void LegacyEnfImporter::ReadStaffSizeTable()
{
    m_staffSizes.clear();
    const int nCount = m_reader.ReadI16();
    for (int i = 0; i < nCount && !Failed(); ++i) {
        const std::int16_t a = m_reader.ReadI16();
        const std::int16_t b = m_reader.ReadI16();
        // The table holds 16 entries; more are read and dropped.
        if (i < kMaxStaffSizes)
            m_staffSizes.push_back({a, b});
    }
}

// The result is used as a divisor, so an unknown size, a height below 4 or a quotient of 0 falls
// back to the default. For b = 40 at resolution 300, 40 * 9144 / 300 is 1219 and a quarter of that
// is 304.
std::int32_t LegacyEnfImporter::LineSpacing(int nSizeIndex, int nResolution) const
{
    if (nResolution <= 0)
        nResolution = kDefaultResolution;
    if (nSizeIndex < 0 || nSizeIndex >= static_cast<int>(m_staffSizes.size()))
        return kDefaultLineSpacing;
    const std::int32_t b = m_staffSizes[static_cast<std::size_t>(nSizeIndex)][1];
    if (b < 4)
        return kDefaultLineSpacing;
    const std::int32_t nSpacing = (b * 9144 / nResolution) / 4;
    return nSpacing > 0 ? nSpacing : kDefaultLineSpacing;
}

// Runs at the start of each part. With m_pBarline null, the part's first line makes a barline of
// its own instead of continuing from the part before.
void LegacyEnfImporter::ClearConversionState()
{
    m_pBarline = nullptr;
    m_pEvent = nullptr;
    m_pEventBar = nullptr;
    m_pEventMeasure = nullptr;
    m_nEventStaff = -1;
    m_pStem = nullptr;
    m_pNote = nullptr;
    // A link id never reaches an object of another part.
    m_arpeggios.clear();
    m_beams.clear();
    m_ties.clear();
    m_tupletEnds.clear();
    m_pedals.clear();
    m_lineBars.clear();
    m_lineMeasures.clear();
}

// The stream keeps a staff's data in two places: first the programs and brackets of all staves,
// then the template numbers and names of all staves. Hence the two loops over the staves, with
// m_staves holding the order between them.
void LegacyEnfImporter::ReadPart()
{
    m_pPart = Make<CPart>();
    ClearConversionState();
    m_partIds.push_back(m_pPart->GetId());
    m_staves.clear();

    m_reader.Skip(4 + 22);
    SkipObsoleteTable();
    m_reader.Skip(4);

    CDocument* pDoc = m_score.GetDocument();
    const int nStaves = m_reader.ReadU16();
    for (int i = 0; i < nStaves && !Failed(); ++i) {
        CStaff* pStaff = Make<CStaff>();
        pStaff->SetIndex(i);
        pStaff->SetPartId(m_pPart->GetId());
        m_pPart->AddStaffId(pStaff->GetId());
        m_staves.push_back(pStaff);
        m_reader.Skip(3);
        for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
            const int nProgram = m_reader.ReadU8();
            CMidiInstrument* pInstrument = pStaff->CreateVoiceInstrument(pDoc);
            pStaff->SetInstrument(pInstrument, nVoice);
            // The program is set on the instrument the staff returns after binding, which is
            // looked up again instead of relying on pInstrument.
            if (CMidiInstrument* pBound = pStaff->GetVoiceInstrument(nVoice))
                pBound->SetProgram(nProgram);
        }
        if (m_nVersion < 273)
            m_reader.Skip(4);
        m_reader.Skip(2);
        pStaff->ApplyBracketing(m_reader.ReadU16());
    }
    for (CStaff* pStaff : m_staves) {
        if (Failed())
            break;
        // Streams below version 276 have no template number. They get -1 here, the same value that
        // says a staff has none, and both cases use the names stored with the staff.
        const int nTemplate = m_nVersion >= 276 ? m_reader.ReadI16() : -1;
        // Both names are read even if a template replaces them, because the next staff's data
        // follows them.
        const CString strName = FixedString(m_reader, 128);
        const CString strShort = FixedString(m_reader, 16);
        if (nTemplate != -1) {
            // Checked against the score's table: the staff joins its grid
            // only when the score links the file.
            pStaff->SetInstrumentTemplate(nTemplate, m_score.GetInstrumentTemplates());
        } else {
            pStaff->SetName(strName);
            pStaff->SetShortName(strShort);
        }
    }
    if (m_nVersion >= 276)
        m_reader.Skip((m_nVersion >= 288 ? 36 : 32) * 40);
    if (m_nVersion >= 282)
        m_reader.Skip(3);
    if (m_nVersion >= 283)
        m_reader.Skip(1);
    m_pPart->ApplyName(FixedString(m_reader, 128));
    FixedString(m_reader, 16);

    const int nPages = m_reader.ReadU16();
    const CString& strPath = m_reader.GetPath();
    const int nSlash = strPath.ReverseFind('/');
    // The folder keeps its final slash; it is empty if the stream's path has none.
    const CString strFolder = nSlash >= 0 ? strPath.Left(nSlash + 1) : CString();
    for (int p = 0; p < nPages && !Failed(); ++p) {
        m_reader.Skip(2);
        // Of these eleven words, 1 is the orientation, 3 the resolution and 5 to 10 are the page
        // lengths; the others are read past.
        std::uint16_t values[11] = {};
        for (std::uint16_t& value : values)
            value = m_reader.ReadU16();
        const int nResolution = values[3] != 0 ? values[3] : kDefaultResolution;
        PageFormat format;
        format.orientation = values[1];
        // The order of the pointers is the order of words 5 to 10 in the stream and must not be
        // changed alone.
        std::int32_t* const lengths[] = {&format.width,        &format.height,     &format.topMargin,
                                         &format.bottomMargin, &format.leftMargin, &format.rightMargin};
        for (int i = 0; i < 6; ++i)
            *lengths[i] = LegacyToScoreUnits(values[5 + i], nResolution);
        if (PageFormatList* pFormats = m_pPart->GetPageFormatList())
            pFormats->AddRecognizedPage(format);
        const CString strImage = FixedString(m_reader, 256);
        const int nPageInFile = m_reader.ReadU16();
        // An image name without a slash is not set on the part; its bytes have been read all the
        // same.
        if (strImage.Find('/') >= 0)
            m_pPart->SetPageImage(p, strImage, nPageInFile, strFolder);
        const int nLines = m_reader.ReadU16();
        for (int l = 0; l < nLines && !Failed(); ++l)
            ReadLine(nResolution);
    }
}

// A line gives short descriptions of all its rows first and then one batch of records for each row
// in the same order. The descriptions are therefore collected before anything is converted.
void LegacyEnfImporter::ReadLine(int nResolution)
{
    m_reader.Skip(2 + 4);
    const int nRows = m_reader.ReadU16();
    std::vector<Row> rows;
    for (int i = 0; i < nRows && !Failed(); ++i) {
        Row row;
        row.staffIndex = m_reader.ReadU8();
        m_reader.Skip(1);
        row.sizeIndex = m_reader.ReadU8();
        m_reader.Skip(m_nVersion < 273 ? 8 : 4);
        row.y = LegacyToScoreUnits(m_reader.ReadU16(), nResolution);
        m_reader.Skip(2);
        rows.push_back(row);
    }
    m_reader.Skip(8 + 2);
    // Without rows no batch follows, so there is nothing to build bars from.
    if (rows.empty() || Failed())
        return;

    // Needs the reader at the first row's batch and leaves it there again for ConvertRow.
    BuildBars(nResolution);
    std::int32_t nPreviousY = 0;
    for (const Row& row : rows) {
        if (Failed())
            return;
        if (row.staffIndex < static_cast<int>(m_lineMeasures.size())) {
            // A size outside the table or too small for a staff gets the
            // model's default spacing.
            std::int32_t nStaffSpace = kDefaultLineSpacing;
            if (row.sizeIndex < static_cast<int>(m_staffSizes.size())) {
                const std::int32_t b = m_staffSizes[static_cast<std::size_t>(row.sizeIndex)][1];
                if (b >= 4)
                    nStaffSpace = LegacyToScoreUnits(b / 4, nResolution);
            }
            for (MeasureSlot& slot : m_lineMeasures[static_cast<std::size_t>(row.staffIndex)]) {
                // BuildBars creates the measures of all staves hidden; those of a staff that has a
                // row on this line become visible here.
                slot.measure->ApplyHidden(false);
                slot.measure->SetParam(MEASUREPARAM_STAFF_SPACE, nStaffSpace);
                slot.measure->SetParam(MEASUREPARAM_SPACE_ABOVE, nPreviousY / 2);
                slot.measure->SetParam(MEASUREPARAM_SPACE_BELOW, row.y / 2);
                nPreviousY = row.y;
            }
        }
        // Also called for a row whose staff does not exist, because its batch has to be read to
        // reach the next row.
        ConvertRow(row, LineSpacing(row.sizeIndex, nResolution), nResolution);
    }
}

// Reads one row's batch: its rectangle, the records up to and including "send", trailing records,
// and the text pool. Members from the previous batch are replaced, so records and text offsets are
// valid only until the next call.
void LegacyEnfImporter::ReadRecordBatch(int nResolution)
{
    m_reader.Skip(2);
    m_rowX1 = LegacyToScoreUnits(m_reader.ReadU16(), nResolution);
    m_rowY1 = LegacyToScoreUnits(m_reader.ReadU16(), nResolution);
    m_rowX2 = LegacyToScoreUnits(m_reader.ReadU16(), nResolution);
    m_rowY2 = LegacyToScoreUnits(m_reader.ReadU16(), nResolution);
    if (m_nVersion >= 279)
        m_reader.Skip(2);
    m_reader.Skip(4 + 6);
    const int nTotal = m_reader.ReadU16();
    // Streams below version 266 store no pool size, and the pool is loaded with size 0.
    const int nPoolSize = m_nVersion >= 266 ? m_reader.ReadU16() : 0;

    m_records.clear();
    std::int64_t nSum = 0;
    while (!Failed()) {
        LegacyRecord record;
        // ReadHeader returns the bytes the record counts for; the sum decides below how many
        // records follow "send".
        nSum += record.ReadHeader(m_reader, nResolution);
        if (Failed())
            break;
        const bool bEnd = record.Is("send");
        m_records.push_back(record);
        if (bEnd)
            break;
    }
    // Each trailing record takes bytes, so a count byte of 0 cannot loop
    // past the end of the data.
    while (nSum <= nTotal && !Failed()) {
        LegacyRecord record;
        // Records behind "send" are read only to get past them and are not kept.
        nSum += record.ReadHeader(m_reader, nResolution);
    }
    // The pool lies behind all records, so it can be loaded only now, although the records hold
    // offsets into it.
    m_textPool.Load(m_reader, nPoolSize);
}

// Works in passes: number the records by bar, create the bars, create and link the barlines, and
// finally create a measure for each staff and bar. It uses only the first row's records, since the
// bars are common to all rows of the line.
void LegacyEnfImporter::BuildBars(int nResolution)
{
    const std::int32_t nStart = m_reader.GetPosition();
    ReadRecordBatch(nResolution);
    if (Failed())
        return;
    // Moves back to the start of the batch, which ConvertRow reads again for the elements of the
    // first row.
    m_reader.SetPosition(std::min(nStart, m_reader.GetSize()));

    // Bar indexes of the records.
    int c = -1;
    bool bAfterBarline = false;
    for (LegacyRecord& record : m_records) {
        // A barline opens the next index, and "send" does so only if no barline stands directly
        // before it. The sequence sbeg, clef, barl, stem, barl, send gets 0, 0, 1, 1, 2, -1:
        // barlines 0 to 2 around two bars.
        if (record.Is("barl") || (record.Is("send") && !bAfterBarline)) {
            record.barIndex = ++c;
            bAfterBarline = true;
        } else if (record.Is("send")) {
            record.barIndex = -1;
            break;
        } else if (record.Is("sbeg")) {
            c = -1;
            bAfterBarline = false;
            record.barIndex = -1;
        } else {
            bAfterBarline = false;
            if (c == -1) {
                c = 0;
                // Elements before the first barline make the line's first record its left edge, so
                // a leading "sbeg" counts as barline 0.
                m_records.front().barIndex = 0;
            }
            record.barIndex = c;
        }
    }
    const int nBars = std::max(c, 0);

    // Tested before any object of the line is made. The product is formed in 64 bits so that it
    // cannot overflow.
    if (m_nMeasures + static_cast<std::int64_t>(nBars) * static_cast<std::int64_t>(m_staves.size()) > kMaxMeasures) {
        Fail();
        return;
    }

    m_lineBars.assign(static_cast<std::size_t>(nBars), BarSlot{});
    for (BarSlot& slot : m_lineBars) {
        // One CSystem object is made for each bar, not for the line as a whole.
        slot.bar = Make<CSystem>(0, nullptr, -1);
        slot.bar->SetPartId(m_pPart->GetId());
        m_pPart->AddSystemId(slot.bar->GetId());
    }

    // Kept from before the loop, which may replace m_pBarline, for a line that turns out to have
    // no barline at its start.
    CBarlineChunk* const pPrevious = m_pBarline;
    // Every line is laid out from 0, also one without a begin barline record.
    m_runningX = 0;
    for (const LegacyRecord& record : m_records) {
        if (!(record.Is("sbeg") || record.Is("barl") || record.Is("send")) || record.barIndex < 0)
            continue;
        const int k = record.barIndex;
        // At index 0 the barline that ended the line before is used again, and a new one is made
        // only if the part has none yet.
        if (!m_pBarline || k > 0) {
            m_pBarline = Make<CBarlineChunk>(nullptr, record.GetBarlineKind());
            m_pBarline->SetAltEndings(record.GetAltEndings());
            m_pBarline->SetAltEnd(record.IsAltEnd());
            m_pBarline->SetLinkIds(m_pPart->GetId(), 0, 0);
        }
        std::uint32_t nBefore = 0;
        std::uint32_t nAfter = 0;
        if (k == 0) {
            m_runningX = 0;
        } else if (k - 1 < nBars) {
            // The end record takes the width of the row's rectangle as its position. With barlines
            // at 0, 1000 and 2500, the bars become 1000 and 1500 wide.
            const std::int32_t x = record.Is("send") ? m_rowX2 - m_rowX1 : record.x1 + record.dx;
            BarSlot& previous = m_lineBars[static_cast<std::size_t>(k - 1)];
            previous.start = m_runningX;
            // The slot keeps the width that SetWidth returns, which need not be the one asked for.
            // The starts are summed again from these widths further down.
            previous.width = previous.bar->SetWidth(x - m_runningX);
            m_runningX = x;
            previous.bar->SetEndBarlineId(m_pBarline->GetId());
            previous.end = m_pBarline;
            nBefore = previous.bar->GetId();
        }
        if (k < nBars) {
            BarSlot& slot = m_lineBars[static_cast<std::size_t>(k)];
            slot.bar->SetBeginBarlineId(m_pBarline->GetId());
            slot.begin = m_pBarline;
            nAfter = slot.bar->GetId();
        }
        // The links are set a second time because the bars on both sides are known only now; 0
        // stands for a side without a bar.
        m_pBarline->SetLinkIds(m_pPart->GetId(), nBefore, nAfter);
    }
    // A line that does not start with a barline record continues from the
    // barline before it (a new one on the part's first line), so that every
    // bar has both barlines.
    if (!m_lineBars.empty() && !m_lineBars.front().begin) {
        CBarlineChunk* pBegin = pPrevious;
        if (!pBegin) {
            pBegin = Make<CBarlineChunk>(nullptr, 1);
            pBegin->SetLinkIds(m_pPart->GetId(), 0, 0);
        }
        BarSlot& first = m_lineBars.front();
        first.bar->SetBeginBarlineId(pBegin->GetId());
        first.begin = pBegin;
        pBegin->SetLinkIds(m_pPart->GetId(), 0, first.bar->GetId());
    }
    // Bars start where the previous one ends.
    std::int32_t x = 0;
    for (BarSlot& slot : m_lineBars) {
        slot.start = x;
        x += slot.width;
    }

    m_lineMeasures.assign(m_staves.size(), {});
    for (std::size_t s = 0; s < m_staves.size(); ++s) {
        CStaff* pStaff = m_staves[s];
        // Measures are added in bar order, so one bar index serves for m_lineBars and for the
        // staff's list in m_lineMeasures.
        for (BarSlot& slot : m_lineBars) {
            CMeasure* pMeasure = Make<CMeasure>();
            pMeasure->ApplyHidden(true);
            // Ties the measure to its bar and its staff, and the calls after it record the
            // opposite direction in both.
            pMeasure->SetLinkedIds(0, slot.bar->GetId());
            pMeasure->LinkedIdRow(1)[0] = pStaff->GetId();
            pStaff->AddMeasureId(pMeasure->GetId());
            slot.bar->AddMeasureId(pMeasure->GetId());
            m_lineMeasures[s].push_back(MeasureSlot{pMeasure, 0});
            ++m_nMeasures;
        }
    }
    m_records.clear();
}

// --- geometry ---

int LegacyEnfImporter::BarOf(std::int32_t x) const
{
    // The first bar whose right edge lies beyond x. With widths 1000 and 1500, x = 999 is in bar
    // 0, while 1000 and also 3000 are in bar 1; a negative x falls into bar 0. A line without bars
    // gives -1, which MeasureFor rejects.
    const int n = static_cast<int>(m_lineBars.size());
    for (int i = 0; i < n; ++i) {
        const BarSlot& slot = m_lineBars[static_cast<std::size_t>(i)];
        if (x < slot.start + slot.width)
            return i;
    }
    return n - 1;
}

// BarOf takes an x past the line's end into the last bar, so such an x is
// measured from the last bar's start.
std::int32_t LegacyEnfImporter::BarStart(int nBar) const
{
    return nBar >= 0 && nBar < static_cast<int>(m_lineBars.size()) ? m_lineBars[static_cast<std::size_t>(nBar)].start
                                                                   : 0;
}

// Null for a staff or bar that does not exist, in which case callers drop the record. The pointer
// leads into m_lineMeasures and is good until the next line is built.
LegacyEnfImporter::MeasureSlot* LegacyEnfImporter::MeasureFor(const Row& row, int nBar)
{
    if (row.staffIndex >= static_cast<int>(m_lineMeasures.size()) || nBar < 0)
        return nullptr;
    auto& measures = m_lineMeasures[static_cast<std::size_t>(row.staffIndex)];
    return nBar < static_cast<int>(measures.size()) ? &measures[static_cast<std::size_t>(nBar)] : nullptr;
}

// Scales the distance from the end of the leading part to the usable width. In a bar that starts
// at 1000 and is 1500 wide with 300 leading, x = 1900 gives 600 * 32768 / 1200 = 16384, the
// middle. An x inside the leading part gives a negative value. The bar index must be valid, as it
// is not tested here.
std::int32_t LegacyEnfImporter::PositionIn(std::int32_t x, int nBar, const MeasureSlot& slot) const
{
    const BarSlot& bar = m_lineBars[static_cast<std::size_t>(nBar)];
    const std::int64_t nUsable = std::int64_t(bar.width) - slot.leading;
    if (nUsable <= 0)
        return 0;
    const double dPosition = (double(x) - BarStart(nBar) - slot.leading) * kPositionSpan / double(nUsable);
    // Converting a double outside the 32-bit range is undefined in C++, so it is limited first.
    return static_cast<std::int32_t>(std::clamp(dPosition, -2147483648.0, 2147483647.0));
}

// Each line spacing downwards takes 512 off the value of the top line, so one staff step is 256.
// The spacing must not be 0; LineSpacing sees to the fallback.
std::int32_t LegacyEnfImporter::Vertical(std::int32_t y, std::int32_t nSpacing)
{
    return static_cast<std::int32_t>(kTopLineValue - (std::int64_t(y) * 512) / nSpacing);
}

// The same scale in whole staff steps: 32776 is kTopLineValue / 256, and a spacing counts 2. Three
// spacings below the top line give 32770, before the flag is added.
std::int32_t LegacyEnfImporter::ArpeggioPitch(std::int32_t y, std::int32_t nSpacing)
{
    return static_cast<std::int32_t>((32776 - (std::int64_t(y) * 2) / nSpacing)) | kPitchFlag;
}

// --- conversion ---

void LegacyEnfImporter::ConvertRow(const Row& row, std::int32_t nSpacing, int nResolution)
{
    // Comes before the tests, since the reader has to pass this batch even if nothing in it can be
    // placed.
    ReadRecordBatch(nResolution);
    // A line without bars has no measure for its elements.
    if (!Failed() && !m_lineBars.empty() && row.staffIndex < static_cast<int>(m_lineMeasures.size())) {
        for (const LegacyRecord& record : m_records)
            ConvertRecord(record, row, nSpacing);
    }
    m_records.clear();
}

// Links in both directions. The cast is unchecked, so the object passed must really be a CChunk.
void LegacyEnfImporter::PlaceInMeasure(CScoreObject* pChunk, MeasureSlot& slot)
{
    static_cast<CChunk*>(pChunk)->SetLinkedOwnerId(slot.measure->GetId());
    slot.measure->AddLinkedChunkId(pChunk->GetId());
}

// Shared by the elements that hang on a measure and not on an event. On false the chunk has
// neither an owner nor a position, and callers leave its pitch and data unset.
bool LegacyEnfImporter::AttachMeasureChunk(CMeasureChunk* pChunk, const Row& row, std::int32_t x,
                                           const LegacyRecord& record)
{
    const int nBar = BarOf(x);
    MeasureSlot* pSlot = MeasureFor(row, nBar);
    if (!pSlot)
        return false;
    PlaceInMeasure(pChunk, *pSlot);
    pChunk->StorePosition(PositionIn(x, nBar, *pSlot));
    // Bit 2 of the flags marks a hidden element, here and in the other conversions.
    if (record.flags & 2)
        pChunk->SetHidden(true);
    return true;
}

void LegacyEnfImporter::WidenLeading(const Row& row, std::int32_t x, std::int32_t xRight)
{
    const int nBar = BarOf(x);
    if (MeasureSlot* pSlot = MeasureFor(row, nBar)) {
        const int nRightBar = BarOf(xRight);
        // The leading part only grows: a key signature that ends 200 into the bar and a time
        // signature that ends at 320 leave 320. Elements converted later are positioned from
        // there.
        pSlot->leading = std::max(pSlot->leading, xRight - BarStart(nRightBar));
    }
}

// Adds a rest or a stem to the current event. It also decides what happens to the note records
// that follow: they join m_pStem, which is null after a rest or a dropped record.
void LegacyEnfImporter::ConvertDuration(const LegacyRecord& record, std::int32_t nSpacing)
{
    if (!m_pEvent)
        return;
    if (record.IsRest() && record.durationKind > 9) {
        // Rest kinds above 9 are rests over several bars. The low seven bits are the number of
        // bars, so 132 gives 4, and it goes to the event's bar instead of a chunk.
        if (m_pEventBar)
            m_pEventBar->SetMultiRest(record.durationKind & 127);
        return;
    }
    const int nVoice = record.GetVoice();
    std::size_t nSlot = static_cast<std::size_t>(std::clamp(nVoice, 0, kVoiceSlots - 1));
    // A slot the event has filled already: the first free one, else the
    // record is dropped (two chunks in one slot left one of them out of the
    // event but in its beam).
    CScoreObject::IdRow& voices = m_pEvent->LinkedIdRow(kEventVoiceRow);
    // The row needs the voice slots and one entry more. The search for a free slot below leaves
    // that last entry out.
    if (voices.size() < kVoiceSlots + 1)
        voices.resize(kVoiceSlots + 1, 0);
    if (voices[nSlot] != 0) {
        const auto free = std::find(voices.begin(), voices.begin() + kVoiceSlots, 0u);
        // Cleared before the return, or the notes of the dropped record would join the stem before
        // it.
        m_pStem = nullptr;
        if (free == voices.begin() + kVoiceSlots)
            return;
        nSlot = static_cast<std::size_t>(free - voices.begin());
    }
    CDurationChunk* pDuration = nullptr;
    if (record.IsRest()) {
        auto* pRest = Make<CRestChunk>(record.durationKind, record.dots);
        // Kinds up to 3 are placed by their lower coordinate y2, the others by the middle of their
        // height.
        const std::int32_t y = record.durationKind <= 3 ? record.y2 : (record.y1 + record.y2) / 2;
        // Changes to whole staff steps. Two spacings below the top line give 8389632, and with 119
        // added and shifted by 8 that is 32772. One step above or below is drawn to this same
        // position by the next test.
        std::int32_t p = (Vertical(y, nSpacing) + 119) >> 8;
        if (p >= 32771 && p <= 32773)
            p = 32772;
        pRest->SetPosition(p | kPitchFlag);
        pDuration = pRest;
        m_pStem = nullptr;
    } else {
        auto* pStem = Make<CStemChunk>(record.durationKind, record.dots);
        pDuration = pStem;
        m_pStem = pStem;
        m_bStemDown = record.IsStemDown();
        m_nStemY1 = record.y1;
        m_nStemY2 = record.y2;
    }
    // The link rows have to exist before LinkedIdRow is used on them.
    pDuration->SizeLinkLists();
    pDuration->LinkedIdRow(0).assign(1, m_pEvent->GetId());
    voices[nSlot] = pDuration->GetId();
    pDuration->SetVoice(nVoice);
    if (m_pStem) {
        m_pStem->SetMarks(record.GetArticulations());
        // Stems of a grace event get three quarters of their length, which is why the event's
        // grace kind must be set before its stems are read.
        if (m_pEvent->GetGraceKind() != 0)
            m_pStem->ApplyHeight(m_pStem->GetEffectiveStemLength() * 3 / 4);
    }
    pDuration->SetFermata(record.GetFermata());
    // Stems that point up take the length as a negative height.
    if (m_pStem && !record.IsStemDown())
        m_pStem->ApplyHeight(-m_pStem->GetStemLength());
    if (record.flags & 2)
        pDuration->SetHidden(true);
}

// Chooses the conversion by the record's tag. An event record becomes the current event for stems
// and arpeggios, and a stem becomes current for notes; records whose predecessor is absent are
// dropped. Other elements find their measure from their own x.
void LegacyEnfImporter::ConvertRecord(const LegacyRecord& record, const Row& row, std::int32_t nSpacing)
{
    // Most elements are placed by this x. Tempo marks and texts use x1 alone, and chord symbols
    // and repeats the middle between x1 and x2.
    const std::int32_t xAnchor = record.x1 + record.dx;
    if (record.Is("vrte") || record.Is("grcn")) {
        const int nBar = BarOf(xAnchor);
        MeasureSlot* pSlot = MeasureFor(row, nBar);
        if (!pSlot)
            return;
        auto* pEvent = Make<CVerticalEventChunk>();
        pEvent->SizeLinkLists();
        PlaceInMeasure(pEvent, *pSlot);
        pEvent->StorePosition(PositionIn(xAnchor, nBar, *pSlot));
        if (record.Is("grcn"))
            pEvent->SetGraceKind(2);
        // Offset 0 means that the event has no lyrics.
        if (record.textOffset != 0)
            ConvertLyrics(pEvent, record.textOffset);
        m_pEvent = pEvent;
        m_pEventBar = m_lineBars[static_cast<std::size_t>(nBar)].bar;
        m_pEventMeasure = pSlot->measure;
        m_nEventStaff = row.staffIndex;
    } else if (record.Is("stem")) {
        ConvertDuration(record, nSpacing);
    } else if (record.Is("not~")) {
        if (!m_pStem)
            return;
        auto* pNote = Make<CNoteChunk>(record.GetNotePosition() | kPitchFlag, record.accidental);
        pNote->SizeLinkLists();
        pNote->LinkedIdRow(0).assign(1, m_pStem->GetId());
        // Notes are appended, so a chord is one stem with several entries in this row.
        m_pStem->LinkedIdRow(kStemNoteRow).push_back(pNote->GetId());
        m_pNote = pNote;
    } else if (record.Is("brth")) {
        auto* pBreath = Make<CBreathChunk>();
        if (AttachMeasureChunk(pBreath, row, xAnchor, record))
            pBreath->StorePitch(Vertical(record.y2, nSpacing));
    } else if (record.Is("dyns")) {
        auto* pSymbol = Make<CDynaSymbolChunk>(record.kind);
        if (AttachMeasureChunk(pSymbol, row, xAnchor, record))
            pSymbol->StorePitch(Vertical(record.y2, nSpacing));
    } else if (record.Is("fing")) {
        auto* pMark = Make<CRehearsalChunk>(record.GetRehearsalKind());
        if (AttachMeasureChunk(pMark, row, xAnchor, record))
            pMark->StorePitch(Vertical(record.y2, nSpacing));
    } else if (record.Is("temp")) {
        auto* pTempo = Make<CTempoSymbolChunk>(record.kind);
        if (AttachMeasureChunk(pTempo, row, xAnchor, record))
            pTempo->StorePitch(Vertical(record.y2, nSpacing));
    } else if (record.Is("temk")) {
        auto* pMark = Make<CTempoMarkChunk>();
        pMark->SetData(record.beatUnit, record.dotted, record.beatsPerMinute, true);
        if (AttachMeasureChunk(pMark, row, record.x1, record))
            pMark->StorePitch(Vertical(record.y2, nSpacing));
    } else if (record.Is("text")) {
        auto* pText = Make<CTextChunk>();
        if (AttachMeasureChunk(pText, row, record.x1, record)) {
            pText->StorePitch(Vertical(record.y1, nSpacing));
            const LegacyTextPool::Text text = m_textPool.GetText(m_nVersion, record.textOffset);
            pText->SetTextData(TextData(TextData::FromUtf8(text.bytes), text.style));
        }
    } else if (record.Is("guch")) {
        auto* pChord = Make<CGuitarChordChunk>();
        if (AttachMeasureChunk(pChord, row, (record.x1 + record.x2) / 2, record)) {
            pChord->StorePitch(Vertical(record.y2, nSpacing));
            pChord->SetChordData(record.chord, 0);
        }
    } else if (record.Is("repe")) {
        const std::int32_t x = (record.x1 + record.x2) / 2;
        const int nBar = BarOf(x);
        MeasureSlot* pSlot = MeasureFor(row, nBar);
        if (!pSlot)
            return;
        // Kind 10 is a property of the measure and makes no jump object.
        if (record.kind == 10) {
            pSlot->measure->SetRepeatLast(true);
            return;
        }
        const BarSlot& bar = m_lineBars[static_cast<std::size_t>(nBar)];
        // 16384 is half of the position span: a sign in the left half of the bar belongs to its
        // first barline, one in the right half to its last.
        CBarlineChunk* pBarline = PositionIn(x, nBar, *pSlot) < 16384 ? bar.begin : bar.end;
        if (!pBarline)
            return;
        auto* pJump = Make<CJumpChunk>(record.kind);
        pJump->SetBarlineId(pBarline->GetId());
        pBarline->LinkedIdRow(kBarlineJumpRow).push_back(pJump->GetId());
        if (record.flags & 2)
            pJump->SetHidden(true);
    } else if (record.Is("clef")) {
        auto* pClef = Make<CClefChunk>();
        pClef->ApplyKind(record.GetClefKind());
        const int nBar = BarOf(xAnchor);
        MeasureSlot* pSlot = MeasureFor(row, nBar);
        if (!pSlot)
            return;
        PlaceInMeasure(pClef, *pSlot);
        // A clef with a position of its own stands inside the bar. Any other goes to position 0
        // and widens the leading part up to its right edge, so that the notes are measured from
        // behind it.
        if (record.IsClefPositioned()) {
            pClef->StorePosition(PositionIn(xAnchor, nBar, *pSlot));
        } else {
            pClef->StorePosition(0);
            pSlot->leading = std::max(pSlot->leading, record.x2 - BarStart(nBar));
        }
        if (record.flags & 2)
            pClef->SetHidden(true);
    } else if (record.Is("kysg")) {
        const int nBar = BarOf(xAnchor);
        MeasureSlot* pSlot = MeasureFor(row, nBar);
        if (!pSlot)
            return;
        WidenLeading(row, xAnchor, record.x2);
        auto* pKey = Make<CKeySignatureChunk>();
        pKey->SizeLinkLists();
        pSlot->measure->SetLinkedKeySignatureId(pKey->GetId());
        pKey->SetKey(record.a, record.accidental, true);
        if (record.flags & 2)
            pKey->SetHidden(true);
    } else if (record.Is("tmsg")) {
        const int nBar = BarOf(xAnchor);
        if (!MeasureFor(row, nBar))
            return;
        // Comes before the test for an existing signature, because the rows of the other staves
        // need their leading part widened too. The signature itself belongs to the bar and is made
        // from the first record that reaches it.
        WidenLeading(row, xAnchor, record.x2);
        BarSlot& bar = m_lineBars[static_cast<std::size_t>(nBar)];
        if (bar.hasTimeSignature)
            return;
        auto* pSignature = Make<CTimeSignatureChunk>();
        pSignature->SizeLinkLists();
        bar.bar->SetTimeSignatureId(pSignature->GetId());
        bar.hasTimeSignature = true;
        // With a = 0 the signature is given by b alone, passed as the first value with 0 as the
        // second.
        if (record.a == 0)
            pSignature->SetSignature(record.b, 0, false);
        else
            pSignature->SetSignature(record.a, record.b, false);
        if (record.flags & 2)
            pSignature->SetHidden(true);
    } else if (record.Is("arpg")) {
        if (!m_pEvent)
            return;
        auto* pArpeggio = Make<CArpeggioChunk>(record.arpeggio[2] != 0 ? 1 : 0);
        pArpeggio->SizeLinkLists();
        CScoreObject::IdRow& links = pArpeggio->LinkedIdRow(0);
        // Entry 0 is the event, 1 the arpeggio above and 2 the one below; 0 means none.
        links.resize(3, 0);
        links[0] = m_pEvent->GetId();
        CScoreObject::IdRow& voices = m_pEvent->LinkedIdRow(kEventVoiceRow);
        if (voices.size() < kVoiceSlots + 1)
            voices.resize(kVoiceSlots + 1, 0);
        voices[kEventArpeggioIndex] = pArpeggio->GetId();
        pArpeggio->SetPitchRange(ArpeggioPitch(record.y1, nSpacing), ArpeggioPitch(record.y2, nSpacing));
        const auto it = m_arpeggios.find(record.linkId);
        if (it != m_arpeggios.end()) {
            // The earlier arpeggio (the staff above) reaches down to this one.
            CScoreObject::IdRow& upper = it->second->LinkedIdRow(0);
            upper.resize(3, 0);
            upper[2] = pArpeggio->GetId();
            links[1] = it->second->GetId();
        }
        pArpeggio->SetStyle(record.style);
        // The map keeps the latest arpeggio of a link id. Three staves with the same id therefore
        // form a chain, first to second and second to third.
        m_arpeggios[record.linkId] = pArpeggio;
        if (record.flags & 2)
            pArpeggio->SetHidden(true);
    } else if (record.Is("pedl")) {
        auto* pPedal = Make<CPedalChunk>(record.kind);
        if (AttachMeasureChunk(pPedal, row, xAnchor, record))
            pPedal->StorePitch(Vertical(record.y2, nSpacing));
    } else {
        // Tags not handled above are passed on with the same row and spacing.
        ConvertLongRecord(record, row, nSpacing);
    }
}

void LegacyEnfImporter::ConvertLyrics(CVerticalEventChunk* pEvent, int nOffset)
{
    const LegacyTextPool::Lyrics lyrics = m_textPool.GetLyrics(nOffset);
    // A syllable needs its separator, so the shorter list sets the number. The index is also the
    // lyric line, and lines from kMaxLyricLines on are dropped.
    const std::size_t nCount = std::min(lyrics.syllables.size(), lyrics.separators.size());
    for (std::size_t n = 0; n < nCount && n < static_cast<std::size_t>(kMaxLyricLines); ++n) {
        const int nLine = static_cast<int>(n);
        pEvent->SetLyric(MakeLyric(CString(lyrics.syllables[n].c_str()), lyrics.separators[n], nLine), nLine);
    }
}

void RegisterLegacyEnfImporter()
{
    SetLegacyEnfImporter([](EnfStreamReader& reader, CScore& score, EnfObjectList& objects,
                            std::vector<std::uint32_t>& partIds) {
        // A new importer for each call, so no conversion state passes from one stream to the next.
        LegacyEnfImporter importer(reader, score, objects, partIds);
        return importer.Run();
    });
}

} // namespace bv
