/*
 * Stores, names, draws, hit-tests and edits a chord symbol that sits at a position in a measure.
 * One fixed record holds the name parts and the fretboard, and reading and writing walk it in the
 * same order. Drawing and the hit rectangle both start from that record plus the score options
 * found through the document, so a change to the name or the display mode affects both. Edits run
 * as operations when the transaction is recording and change the objects directly otherwise.
 * Pasting builds on insertion: the new chord must exist before its record and pitch are copied in.
 */
#include "Score/Chunks/GuitarChordChunk.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/SymbolOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreModelDocument.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv {

namespace guitarchord {

constexpr double kUnitsPerPoint = 28.346456692913385;
constexpr double kStringSpacingPoints = 14.4;
// The display mode byte is stored from this format on.
constexpr int kDisplayModeVersion = 515;

// The text of a fixed field, never past its end.
CString FieldText(const char* field, std::size_t nSize)
{
    // A field filled to its last byte has no terminator; then all nSize characters are taken.
    const void* zero = std::memchr(field, 0, nSize);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : nSize;
    return CString(field, static_cast<int>(n));
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Truncates toward zero and limits to half the int range, so that the sum or difference of two
// results still fits an int.
int ClampInt(double d)
{
    // Only NaN differs from itself. It would pass through the clamp, and converting it to int is
    // undefined.
    if (!(d == d))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(d), double(INT32_MIN / 2), double(INT32_MAX / 2)));
}

} // namespace guitarchord

// --- GuitarChordData ---------------------------------------------------------------------------

void GuitarChordData::Clear()
{
    *this = GuitarChordData();
}

int GuitarChordData::GetStringCount() const
{
    // The count sits in the high nibble: 0x65 gives 6 strings, and its low nibble 5 frets. An
    // empty nibble falls back to the usual size, so a cleared record can still be drawn.
    const int n = stringsAndFrets >> 4;
    return n == 0 ? 6 : n;
}

int GuitarChordData::GetFretCount() const
{
    const int n = stringsAndFrets & 0x0F;
    return n == 0 ? 5 : n;
}

CString ChordQualityText(const CString& strQuality, bool bLongNames)
{
    // The comparison is case-sensitive, since "M" and "m" differ in nothing but case and mean
    // opposite qualities.
    if (strQuality == "maj" || strQuality == "ma" || strQuality == "M")
        return bLongNames ? CString("maj") : CString("M");
    if (strQuality == "min" || strQuality == "mi" || strQuality == "m")
        return bLongNames ? CString("min") : CString("m");
    return strQuality;
}

CString FormatChordName(const GuitarChordData& chord, bool bLongNames)
{
    CString name;
    if (chord.root != 0)
        name += CString(reinterpret_cast<const char*>(&chord.root), 1);
    name += ChordQualityText(guitarchord::FieldText(chord.quality, sizeof chord.quality), bLongNames);
    name += guitarchord::FieldText(chord.extension1, sizeof chord.extension1);
    name += guitarchord::FieldText(chord.extension2, sizeof chord.extension2);
    if (chord.bass != 0) {
        name += "/";
        name += CString(reinterpret_cast<const char*>(&chord.bass), 1);
    }
    return name;
}

// --- CGuitarChordChunk ----------------------------------------------------------------------------

CGuitarChordChunk::CGuitarChordChunk(std::uint32_t id) : CMeasureSimplePosChunk(id, EnfTag("guch"), kDefaultPitch)
{
    // The base size is set explicitly because the stored string count, unlike the drawn one, has
    // no fallback: with a zero byte no string codes would be written.
    m_chord.stringsAndFrets = GuitarChordData::kNewStringsAndFrets;
}

void CGuitarChordChunk::Read(EnfStreamReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    // Codes past the stored count are not in the stream, so they must be zeroed here, or a second
    // read would keep old ones.
    m_chord.Clear();
    m_chord.root = reader.ReadU8();
    m_chord.bass = reader.ReadU8();
    // Each text ends inside its field: the stored text is cut one byte early.
    reader.ReadFixedString(m_chord.quality, sizeof m_chord.quality);
    reader.ReadFixedString(m_chord.extension1, sizeof m_chord.extension1);
    reader.ReadFixedString(m_chord.extension2, sizeof m_chord.extension2);
    m_chord.stringsAndFrets = reader.ReadU8();
    m_chord.startFret = reader.ReadU8();
    // The count comes from the byte just read, so that byte must precede the codes. A nibble is at
    // most 15, which stays inside the 16 entries.
    const int nCodes = m_chord.GetStoredStringCount();
    for (int i = 0; i < nCodes; ++i)
        m_chord.strings[i] = reader.ReadU16();
    // Older streams have no such byte; reading one would consume data that follows the chord.
    // Their chords get 0 and follow the score option.
    m_nDisplayMode = reader.GetVersion() >= guitarchord::kDisplayModeVersion ? reader.ReadU8() : 0;
}

void CGuitarChordChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    // The order and field sizes must match Read exactly, as nothing in the stream marks the single
    // fields.
    CMeasureSimplePosChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(m_chord.root);
    writer.WriteU8(m_chord.bass);
    writer.WriteFixedString(m_chord.quality, sizeof m_chord.quality);
    writer.WriteFixedString(m_chord.extension1, sizeof m_chord.extension1);
    writer.WriteFixedString(m_chord.extension2, sizeof m_chord.extension2);
    writer.WriteU8(m_chord.stringsAndFrets);
    writer.WriteU8(m_chord.startFret);
    const int nCodes = m_chord.GetStoredStringCount();
    for (int i = 0; i < nCodes; ++i)
        writer.WriteU16(m_chord.strings[i]);
    // One byte is stored, so just the low 8 bits of the mode survive saving.
    writer.WriteU8(static_cast<std::uint8_t>(m_nDisplayMode));
}

void CGuitarChordChunk::SetChordData(const GuitarChordData& chord, int nDisplayMode)
{
    m_chord = chord;
    m_nDisplayMode = nDisplayMode;
}

void CGuitarChordChunk::ChangeChord(EditTransaction* pTransaction, const GuitarChordData& chord, int nDisplayMode)
{
    if (!guitarchord::IsRecording(pTransaction)) {
        SetChordData(chord, nDisplayMode);
        return;
    }
    pTransaction->Begin(kUndoChangeGuitarChord);
    pTransaction->Perform(new COpGuitarChordChunkChange(this, chord, nDisplayMode));
    pTransaction->End();
}

CDocument* CGuitarChordChunk::GetDocument() const
{
    return m_pMeasure ? CMeasureSimplePosChunk::GetDocument() : m_pDocument;
}

int CGuitarChordChunk::OptionInt(UINT nId, int nDefault) const
{
    CDocument* pDoc = GetDocument();
    IPropertiesOwner* pOptions = pDoc ? GetDocumentPropertiesOf(pDoc) : nullptr;
    // The default stands in for unreachable options only; a value the options return is passed on
    // as it is.
    return pOptions ? pOptions->GetOptionInt(nId) : nDefault;
}

int CGuitarChordChunk::GetDisplayModeInForce() const
{
    // The chord's own mode is stored one higher so that 0 can mean "not set": a stored 1 gives
    // mode 0, a stored 3 gives mode 2.
    if (m_nDisplayMode != 0)
        return m_nDisplayMode - 1;
    return std::max(0, OptionInt(kOptionChordDisplayMode, 0));
}

CString CGuitarChordChunk::GetChordName() const
{
    CDocument* pDoc = GetDocument();
    IPropertiesOwner* pOptions = pDoc ? GetDocumentPropertiesOf(pDoc) : nullptr;
    return FormatChordName(m_chord, pOptions && pOptions->GetOptionBool(kOptionChordLongNames));
}

void CGuitarChordChunk::FillDrawing(GuitarChordDrawing& drawing) const
{
    CDocument* pDoc = GetDocument();
    IPropertiesOwner* pOptions = pDoc ? GetDocumentPropertiesOf(pDoc) : nullptr;
    drawing.strings = m_chord.GetStringCount();
    drawing.frets = m_chord.GetFretCount();
    drawing.startFret = m_chord.GetStartFret();
    for (std::size_t i = 0; i < drawing.codes.size(); ++i)
        drawing.codes[i] = m_chord.strings[i];
    drawing.name = GetChordName();
    const int nSize = pOptions ? pOptions->GetOptionInt(kOptionChordFontSize) : 0;
    const bool bNameOnly = pOptions && pOptions->GetOptionInt(kOptionChordDisplayMode) == 2;
    // Integer arithmetic: a font size of 1200 gives -96, or -120 when the score option is 2.
    drawing.fontHeight = nSize * (bNameOnly ? -10 : -8) / 100;
    drawing.fontFace = pOptions ? pOptions->GetOptionString(kOptionChordFontFace) : CString();
    drawing.italic = pOptions && pOptions->GetOptionBool(kOptionChordItalic);
    drawing.fontWeight = pOptions && pOptions->GetOptionBool(kOptionChordBold) ? 700 : 400;
    drawing.scale = pOptions ? pOptions->GetOptionInt(kOptionChordScale) : 100;
    drawing.mode = GetDisplayModeInForce();
}

void CGuitarChordChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    item.Assign(rect.value, m_nPitch, 3, this, 7);
    const int nScale = OptionInt(kOptionChordScale, 100);
    // Six strings at scale 100 give 6 * 14.4 = 86.4, cut to 86.
    item.extent = guitarchord::ClampInt(m_chord.GetStringCount() * guitarchord::kStringSpacingPoints * nScale / 100.0);
    list.push_back(nIndex);
}

void CGuitarChordChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    // Selection must be merged in before the state is copied to the flags and used to pick
    // colours.
    if (IsSelected())
        nState |= kDrawSelected;
    GuitarChordDrawing drawing;
    FillDrawing(drawing);
    drawing.flags = nState;
    context.PushObjectColors(nState, GetVoice(), 0);
    // The order sets the priority: selection or highlight wins over black, and black over the
    // score's row colour.
    if (nState & (kDrawSelected | kDrawHighlighted))
        drawing.colour = context.GetStateColor(GetVoice(), nState, 0);
    else if (nState & kDrawBlack)
        drawing.colour = 0;
    else if (nState & kDrawFullColour)
        drawing.colour = static_cast<COLORREF>(OptionInt(kOptionChordRowColour, 0));
    else
        drawing.colour = context.GetStateColor(GetVoice(), nState, 0);
    context.DrawGuitarChord(rect.value, m_nPitch, drawing);
    context.PopColors(1);
}

bool CGuitarChordChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return false;
    if (!guitarchord::IsRecording(pTransaction))
        return DetachMeasure(m_pMeasure, true, nullptr);
    // Record, mode and pitch are reset by operations of their own while the chord is still in its
    // measure, which lets undo restore them along with the chord. The result is that of the
    // removal alone.
    GuitarChordData cleared;
    cleared.stringsAndFrets = GuitarChordData::kNewStringsAndFrets;
    pTransaction->Begin(kUndoDeleteGuitarChord);
    pTransaction->Perform(new COpGuitarChordChunkChange(this, cleared, 0));
    ChangePitch(pTransaction, 0);
    const bool bDone = pTransaction->Perform(new COpGuitarChordChunkDel(this));
    pTransaction->End();
    return bDone;
}

bool CGuitarChordChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolGuitarChord))
        return true;
    if ((nEditFlags & kToolModeInsert) && nToolId == kToolGuitarChord)
        return true;
    // Without a chosen tool, insert mode accepts the chord only if the hidden-shown flag is set
    // too.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CGuitarChordChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolGuitarChord;
}

void CGuitarChordChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    IPropertiesOwner* pOptions = nullptr;
    if (CDocument* pDoc = GetDocument())
        pOptions = GetDocumentPropertiesOf(pDoc);
    const double k = pOptions ? pOptions->GetOptionInt(kOptionChordScale) : 100;
    const int nFontSize = pOptions ? pOptions->GetOptionInt(kOptionChordFontSize) : 0;
    const double f = nFontSize * -8.0 / 100.0;
    const double fAbs = std::ceil(std::fabs(f));
    const int n = GetChordName().GetLength();
    const int S = m_chord.GetStringCount();
    const int F = m_chord.GetFretCount();
    const int B = m_chord.GetStartFret();
    // At least 1, because the heights below are divided by it and a spacing under 2 would give 0.
    const int nHalfSize = std::max(1, nSpacing / 2);
    const int m = GetDisplayModeInForce();

    std::int64_t nX = x;
    // The product of width and position is formed in 64 bits, as it can exceed 32.
    if (m_pMeasure)
        nX += m_pMeasure->GetSystemLeftPadding() +
              std::int64_t(m_pMeasure->GetSystemUsableWidth()) * m_nPosition / kMeasureFullPosition;
    const double c = k * guitarchord::kUnitsPerPoint / 100;
    const double W = (S - 1) * guitarchord::kStringSpacingPoints * c;
    const double T = c * S * guitarchord::kStringSpacingPoints;
    double t = T;
    // Distances from the first string, which lies W / 2 left of the centre: u reaches right, v
    // reaches left, and w is the height in half spaces. A mode above 2 leaves them 0, so the
    // rectangle has no width.
    double u = 0;
    double v = 0;
    double w = 0;
    if (m <= 1) {
        // The margin depends on the start fret: 0 or 1 adds 0 - 40 - 20 + 60 = 0, 5 adds 40, and
        // 12 adds 60.
        t = T + (B > 1 ? 0 : -40) - (B <= 9 ? 20 : 0) + 60;
        const double N = m == 0 ? n * static_cast<int>(fAbs * 1.9) : 0;
        u = std::max(N / 2 + t / 2, t);
        v = std::max(N / 2 - W / 2, c * guitarchord::kStringSpacingPoints);
        // With 5 frets, scale 100 and a half space of 100 units, 2267.7 / 100 is cut to 22, giving
        // 23. In mode 0 a font size of 1200 adds 355.2 / 100, cut to 3, for the name.
        w = 1 + guitarchord::ClampInt(F * 16 * c / nHalfSize);
        if (m == 0)
            w += guitarchord::ClampInt(fAbs * 3.7 / nHalfSize);
    } else if (m == 2) {
        u = guitarchord::ClampInt(fAbs * 1.9 * guitarchord::kUnitsPerPoint * n) / 2;
        w = guitarchord::ClampInt(fAbs * 2.7 / nHalfSize);
        // v must be taken before u is widened. The left edge then lies half the name plus 20 units
        // from the centre, and the right edge half the name plus half a string spacing.
        v = u - W / 2 + 20;
        u = u + t / 2;
    }
    const double dX = static_cast<double>(nX);
    const int nIndex = pool.Allocate();
    // A half space is 256 pitch units, so w = 26 with the upper extent of 2 puts the top 7168
    // above the chord's pitch.
    pool[nIndex].Set(this, guitarchord::ClampInt(dX - W / 2 - v), m_nPitch - GetLowerExtent() * 256,
                     guitarchord::ClampInt(dX - W / 2 + u),
                     guitarchord::ClampInt(m_nPitch + (w + GetUpperExtent()) * 256.0), guitarchord::ClampInt(dX));
    list.push_back(nIndex);
}

void CGuitarChordChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                  CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    // Added in 64 bits and clamped on use, so a large offset cannot wrap around.
    const std::int64_t nPosition = std::int64_t(m_nPosition) + nOffset;
    CGuitarChordChunk* pCopy = InsertGuitarChord(
        pTransaction, pTarget, static_cast<std::int32_t>(std::clamp<std::int64_t>(nPosition, INT32_MIN, INT32_MAX)));
    if (!pCopy)
        return;
    // Insertion sets just the id and position, so the record and mode follow separately. No undo
    // group is opened here; a recording caller must have one open.
    if (guitarchord::IsRecording(pTransaction))
        pTransaction->Perform(new COpGuitarChordChunkChange(pCopy, m_chord, m_nDisplayMode));
    else
        pCopy->SetChordData(m_chord, m_nDisplayMode);
    pCopy->ChangePitch(pTransaction, m_nPitch);
    // Maps the original's id to its copy; a failed insertion returns earlier and registers
    // nothing.
    associations.Register(GetId(), pCopy);
}

// --- insertion -------------------------------------------------------------------------------------

CGuitarChordChunk* InsertGuitarChord(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    if (!pMeasure)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
    if (guitarchord::IsRecording(pTransaction))
        pTransaction->Perform(new COpGuitarChordChunkIns(pMeasure, nId, nPosition));
    else
        AddNewGuitarChord(pMeasure, nId, nPosition);
    // Both paths find the chord by its new id, since the operation does not hand it back. The
    // result is null if the measure holds no guitar chord under that id.
    return dynamic_cast<CGuitarChordChunk*>(pMeasure->FindChunkById(nId));
}

} // namespace bv
