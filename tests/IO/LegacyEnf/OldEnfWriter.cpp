/*
 * Builds a complete old ENF file in memory, mostly as big-endian bytes. The body helpers produce
 * the bytes that a caller stores in Record::body; Write then walks parts, staves, pages, lines and
 * rows, and hands each row's batch to WriteBatch, which calls WriteRecord. Bodies are appended as
 * they are and without a length, so they must be built for the same version as the file, or
 * everything behind them is read at the wrong place. Each version threshold mirrors a layout
 * change that the reader has to follow.
 */
#include "OldEnfWriter.h"

namespace oldenf {

namespace {

// Keeps the low 16 bits in two's complement, so -3 is written as FF FD.
void S16(Out& out, int v)
{
    out.U16(v & 0xFFFF);
}

// Used for the numbers in a style record, which run opposite to the rest of the file: 0x112233 is
// written as 33 22 11 00. The unsigned copy keeps the shifts well defined for negative values.
void LittleEndian32(Out& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.U8(static_cast<int>((u >> (8 * i)) & 0xFF));
}

// A style takes 132 bytes whatever its strings hold. The name is cut at 63 characters so that its
// 64-byte field ends in a zero, while a face name may fill all 32 bytes and then has no
// terminator.
void WriteStyle(Out& out, const StyleRecord& style)
{
    Bytes name(64, 0);
    for (std::size_t i = 0; i < style.name.size() && i < 63; ++i)
        name[i] = static_cast<std::uint8_t>(style.name[i]);
    out.Append(name);
    LittleEndian32(out, style.height);
    LittleEndian32(out, style.width);
    LittleEndian32(out, 0);
    LittleEndian32(out, 0);
    LittleEndian32(out, 400);
    out.Zeros(8);
    Bytes face(32, 0);
    for (std::size_t i = 0; i < style.face.size() && i < 32; ++i)
        face[i] = static_cast<std::uint8_t>(style.face[i]);
    out.Append(face);
    LittleEndian32(out, 0x112233);
    LittleEndian32(out, 1);
}

// Six zero bytes up to version 275 and nothing later. Write needs it both in the file header and
// once in each part.
void ObsoleteTable(Out& out, int nVersion)
{
    if (nVersion > 275)
        return;
    out.Zeros(4);
    out.U16(0);
}

} // namespace

Bytes BarlineBody(int nKind, int nEndingByte, int nEndingCount)
{
    return {0, 0, 0, 0, static_cast<std::uint8_t>(nKind), 0, static_cast<std::uint8_t>(nEndingByte),
            static_cast<std::uint8_t>(nEndingCount)};
}

Bytes KindBody(int nKind)
{
    return {static_cast<std::uint8_t>(nKind), 0};
}

Bytes ByteBody(int nKind)
{
    return {static_cast<std::uint8_t>(nKind)};
}

Bytes KeyBody(int nFamily, int nCount)
{
    return {0, 0, 0, 0, static_cast<std::uint8_t>(nFamily), static_cast<std::uint8_t>(nCount), 0};
}

Bytes TimeBody(int a, int b)
{
    return {0, 0, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
}

Bytes EventBody(int nVersion, int nTextOffset)
{
    Out out;
    out.Zeros(6);
    // Below 266 a batch has no text pool, so there is no offset to store and nTextOffset is
    // ignored.
    if (nVersion >= 266)
        out.U16(nTextOffset);
    return out.bytes;
}

// The body grows with the version: 9 bytes below 273, then 12, 15 from 289, 16 from 293 and 20
// from 296. Below 273 there is no room for nE, so it is dropped and a test cannot set its marks
// there.
Bytes StemBody(int nVersion, int nKind, int nDots, int nFlags, int nVoice, int nA, int nE)
{
    Out out;
    out.U8(nKind);
    out.U8(nDots);
    out.U8(nFlags);
    out.U8(nVoice);
    out.U8(0);
    out.U8(nA);
    if (nVersion < 273) {
        out.Zeros(3);
    } else {
        out.U8(0);  // B
        out.U8(0);  // C
        out.U8(0);  // D
        out.U8(nE); // E
        out.U8(0);  // tremolo
        if (nVersion >= 289)
            out.Zeros(3);
        out.Zeros(1);
    }
    if (nVersion >= 293)
        out.Zeros(1);
    if (nVersion >= 296)
        out.Zeros(4);
    return out.bytes;
}

// nPosition is the stored byte with its bias of 128, so staff position 2 is passed as 130. The
// body has 6 bytes below 274, 8 from 274 and 9 from 290.
Bytes NoteBody(int nVersion, int nPosition, int nAccidental)
{
    Out out;
    out.U8(0);
    out.U8(nPosition);
    out.Zeros(2);
    out.U8(nAccidental);
    out.Zeros(nVersion >= 290 ? 2 : 1);
    if (nVersion >= 274)
        out.Zeros(2);
    return out.bytes;
}

// The offset counts back from the end of the batch's pool: in a pool of 18 bytes, offset 4 means
// the entry at byte 14.
Bytes TextBody(int nOffset)
{
    Out out;
    out.U16(nOffset);
    out.U16(0);
    return out.bytes;
}

Bytes TempoMarkBody(int nBeatUnit, int nDotted, int nBpm)
{
    Out out;
    // Both values share one 16-bit field, the dot in the high byte: dotted 1 with unit 4 gives 01
    // 04.
    out.U16((nDotted << 8) | nBeatUnit);
    out.U16(nBpm);
    return out.bytes;
}

Bytes TempoWordBody(int nVersion, int nKind)
{
    Out out;
    out.U8(nKind);
    out.U8(0);
    if (nVersion >= 290)
        out.Zeros(4);
    return out.bytes;
}

Bytes ChordBody(char root, const std::string& quality)
{
    Out out;
    out.U8(root);
    out.U8(0);
    out.Fixed(quality);
    out.Fixed("");
    out.Fixed("");
    // The high half of this byte is the number of string codes, so it has to agree with the two
    // 16-bit values written at the end.
    out.U8(0x25); // two string codes, five frets
    out.U8(1);
    out.U16(3);
    out.U16(0);
    return out.bytes;
}

Bytes ArpeggioBody(int nVersion, int nLinkId, int nByte3, int nStyle)
{
    Out out;
    out.U16(nLinkId);
    out.U8(0);
    out.U8(0);
    out.U8(nByte3);
    if (nVersion >= 299)
        out.U8(nStyle);
    return out.bytes;
}

Bytes TupletBody(int nVersion, int nLinkId, int a, int b)
{
    Out out;
    out.U16(nLinkId);
    out.Zeros(2);
    if (nVersion >= 280)
        out.Zeros(4);
    out.U8(a);
    out.U8(b);
    out.Zeros(4);
    return out.bytes;
}

// Has the same 8 bytes in each version, unlike the tuplet's opening record, which gains four at
// 280.
Bytes TupletEndBody(int nLinkId)
{
    Out out;
    out.U16(nLinkId);
    out.Zeros(6);
    return out.bytes;
}

Bytes BeamBody(int nVersion, int nLinkId)
{
    Out out;
    out.U16(nLinkId);
    out.Zeros(2);
    if (nVersion >= 280)
        out.Zeros(4);
    return out.bytes;
}

Bytes BeamMemberBody(int nLinkId)
{
    Out out;
    out.U16(nLinkId);
    out.Zeros(2);
    return out.bytes;
}

// The step count is a single byte below 275, so a larger number wraps there: 300 would be stored
// as 44.
Bytes PedalBody(int nVersion, int nLinkId, int nSteps, int nKind)
{
    Out out;
    out.U16(nLinkId);
    if (nVersion >= 275)
        out.U16(nSteps);
    else
        out.U8(nSteps);
    out.U8(nKind);
    return out.bytes;
}

Bytes PedalStepBody(int nVersion, int nLinkId, int nIndex, int nKind, int nDx)
{
    Out out;
    // At 275 dx moved from the end to the front and the index grew to 16 bits, which makes the
    // body 7 bytes instead of 6.
    if (nVersion >= 275) {
        S16(out, nDx);
        out.U16(nLinkId);
        out.U16(nIndex);
        out.U8(nKind);
    } else {
        out.U16(nLinkId);
        out.U8(nIndex);
        out.U8(nKind);
        S16(out, nDx);
    }
    return out.bytes;
}

Bytes LineBody(int nVersion, const std::string& tag, int nLinkId, int nKind, int nVoice)
{
    Out out;
    out.U16(nLinkId);
    // This tag has a shorter form, with the kind straight after the link id and always one byte
    // wide, so it returns before the layout shared by the other lines.
    if (tag == "dyna") {
        out.U8(nKind);
        if (nVersion >= 290)
            out.U8(0);
        if (nVersion >= 291)
            S16(out, nVoice);
        return out.bytes;
    }
    out.U16(0);
    if (nVersion >= 278)
        out.U16(nKind);
    else
        out.U8(nKind);
    if ((tag == "cres" || tag == "acct") && nVersion >= 290)
        out.U16(0);
    if (tag == "ritt" && nVersion >= 297)
        out.U16(0);
    // The voice comes last, behind the filler added at 290. For "acct" and "ritt" nVoice is
    // ignored.
    if ((tag == "cres" || tag == "all8") && nVersion >= 291)
        S16(out, nVoice);
    return out.bytes;
}

Bytes TrillBody(int nVersion, int nLinkId, int nKind, int nVoice)
{
    Out out;
    out.U16(nLinkId);
    out.U8(nKind);
    // The filler byte arrived one version after the voice, so the voice starts at byte 3 in
    // version 291 and at byte 4 from 292.
    if (nVersion >= 292)
        out.U8(0);
    if (nVersion >= 291)
        S16(out, nVoice);
    return out.bytes;
}

// points holds x and y of P0 to P3 in turn. Slurs have a voice from 291 and ties only from 294, so
// bTie must match the record's tag. At 299 a slur body is 26 bytes long and a tie body 25.
Bytes CurveBody(int nVersion, bool bTie, int nLinkId, const int (&points)[8], int nVoice)
{
    Out out;
    out.U16(nLinkId);
    out.U8(0);
    for (int v : points)
        S16(out, v);
    out.Zeros(4);
    if ((!bTie && nVersion >= 291) || (bTie && nVersion >= 294))
        S16(out, nVoice);
    if (!bTie && nVersion >= 295)
        out.U8(0);
    return out.bytes;
}

// The tag needs four characters: four bytes are copied, and the last one decides whether a
// rectangle is written. Below 285 the flags are dropped and dx shrinks to one byte.
void WriteRecord(Out& out, int nVersion, const Record& record)
{
    out.Tag(record.tag.c_str());
    if (nVersion >= 285) {
        out.U8(record.count);
        out.U8(record.flags);
        S16(out, record.dx);
    } else {
        out.U8(record.count);
        out.U8(record.dx);
    }
    const char last = record.tag[3];
    if (last != '^' && last != '~') {
        S16(out, record.x1);
        S16(out, record.y1);
        S16(out, record.x2);
        S16(out, record.y2);
    }
    out.Append(record.body);
}

void WriteBatch(Out& out, int nVersion, const Batch& batch)
{
    out.Zeros(2);
    out.U16(batch.x1);
    out.U16(batch.y1);
    out.U16(batch.x2);
    out.U16(batch.y2);
    if (nVersion >= 279)
        out.Zeros(2);
    out.Zeros(4);
    int nTotal = batch.total;
    // A total of 0 or more is written as given, which lets a test state its own. Otherwise the
    // counts of both lists are added up, below 285 without bit 7, as the reader drops it. Counts
    // 1, 2 and 1 give 4 - 1 = 3, so the reader still takes the last record.
    if (nTotal < 0) {
        nTotal = 0;
        for (const auto* pList : {&batch.records, &batch.trailing}) {
            for (const Record& record : *pList)
                nTotal += nVersion >= 285 ? record.count : (record.count & 0x7F);
        }
        // The reader goes on while the sum is at most the total.
        nTotal -= 1;
    }
    out.Zeros(6);
    out.U16(nTotal);
    // The pool's size stands ahead of the records, but its bytes follow the trailing ones, so both
    // version checks must stay alike.
    if (nVersion >= 266)
        out.U16(static_cast<int>(batch.pool.size()));
    for (const Record& record : batch.records)
        WriteRecord(out, nVersion, record);
    for (const Record& record : batch.trailing)
        WriteRecord(out, nVersion, record);
    if (nVersion >= 266)
        out.Append(batch.pool);
}

Bytes Write(const File& file)
{
    const int v = file.version;
    Out out;
    out.Tag("ENF ");
    out.U16(v);
    if (v >= 267) {
        out.U16(static_cast<int>(file.styles.size()));
        for (const StyleRecord& style : file.styles)
            WriteStyle(out, style);
    }
    S16(out, static_cast<int>(file.staffSizes.size()));
    for (const auto& [a, b] : file.staffSizes) {
        S16(out, a);
        S16(out, b);
    }
    // Instrument templates: count, kind, rows (4 padding bytes below 276).
    out.U16(static_cast<int>(file.templates.size()));
    out.U16(0);
    for (std::size_t i = 0; i < file.templates.size(); ++i) {
        out.U16(static_cast<int>(i));
        out.Fixed(file.templates[i]);
        out.Fixed(file.templates[i].substr(0, 3));
        out.U16(0);
        if (v < 276)
            out.Zeros(4);
        out.U16(0);
        out.U32(0);
    }
    if (v >= 292)
        out.U16(0); // drum-track styles: none
    out.Zeros(22);
    ObsoleteTable(out, v);
    out.U16(static_cast<int>(file.parts.size()));
    out.Fixed(file.title);
    out.Fixed("Composer");
    if (v >= 286)
        out.U16(0);
    out.U16(0);
    if (v >= 265)
        out.U16(0);
    if (v >= 271) {
        out.U16(3);
        out.Zeros(3);
    }
    if (v >= 276)
        out.Zeros(518);
    if (v >= 287)
        out.Zeros(33);

    for (const Part& part : file.parts) {
        out.Zeros(4 + 22);
        ObsoleteTable(out, v);
        out.Zeros(4);
        out.U16(static_cast<int>(part.staves.size()));
        for (const Staff& staff : part.staves) {
            out.Zeros(3);
            for (int p : staff.programs)
                out.U8(p);
            if (v < 273)
                out.Zeros(4);
            out.U16(0);
            out.U16(staff.bracket);
        }
        // The staves need two passes: first the fixed-size data of all staves, then all their
        // names. Merging the loops would interleave the two blocks.
        for (const Staff& staff : part.staves) {
            if (v >= 276)
                S16(out, staff.templateIndex);
            out.Fixed(staff.name);
            out.Fixed(staff.abbreviation);
        }
        if (v >= 276)
            out.Zeros((v >= 288 ? 36 : 32) * 40);
        if (v >= 282)
            out.Zeros(3);
        if (v >= 283)
            out.Zeros(1);
        out.Fixed(part.name);
        out.Fixed("");
        out.U16(static_cast<int>(part.pages.size()));
        for (const Page& page : part.pages) {
            out.Zeros(2);
            const int values[11] = {0,           page.orientation, 0,   page.resolution, 0,  page.width,
                                    page.height, 150,              150, 150,             150};
            for (int value : values)
                out.U16(value);
            out.Fixed(page.image);
            out.U16(page.pageInFile);
            out.U16(static_cast<int>(page.lines.size()));
            for (const Line& line : page.lines) {
                out.Zeros(2);
                out.U16(0);
                out.U16(0);
                out.U16(static_cast<int>(line.rows.size()));
                // Rows follow the same pattern: every row's description comes first, then the
                // batches in the same order.
                for (const Row& row : line.rows) {
                    out.U8(row.staff);
                    out.U8(0);
                    out.U8(row.sizeIndex);
                    out.Zeros(4);
                    if (v < 273)
                        out.Zeros(4);
                    out.U16(row.y);
                    out.U16(0);
                }
                out.Zeros(8);
                out.U16(0);
                for (const Row& row : line.rows)
                    WriteBatch(out, v, row.batch);
            }
        }
    }
    return out.bytes;
}

} // namespace oldenf
