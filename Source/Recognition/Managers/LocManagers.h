// The page recognizer's locator managers, with the emission each kind
// does (the dynamic and pedal-mark symbols are in Symbols.h, the barline
// manager in LocMgrBarline.h, the beam manager's passes in BeamManager.cpp). Managers whose own operations
// belong to later recognisers (time signatures, rests, grace notes, long pedals) keep the base behaviour here
// until those recognisers complete them; the key-signature manager's pass
// is in KeySignaturePass.cpp.
#pragma once

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/Managers/LocMgrBarline.h"
#include "Recognition/Recognizers/Marks/Symbols.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bv {

class CLocMgrTrash : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

class CLocMgrGuitar : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

class CLocMgrText : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

// Its items reach no score: the page result has no guitar-chord element.
class CLocMgrGuitarChord : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

// The beams of the page (BeamManager.cpp): the stems' end strokes joined
// into beams, kept in ascending order of their left x; the base item array
// stays empty.
class CLocMgrBeam : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;

    // Frees the beams with the items.
    void Clear() override;
    // Writes each beam with its stems; a beam left with one stem is dropped.
    void EmitAll(CRecogPageResult& result, int nSlot) override;
    // The band between each pair of neighbouring stems of a beam, grown by
    // a third of the stave's beam thickness.
    void EraseItems(PageEraser& eraser) override;

    // The page's beams from the stems' end strokes, once per page after the
    // stem and note passes.
    void BuildBeams();
    // The end strokes of stem k of stave j joined into the beams.
    void AddStemBeams(CLocStem& stem, CStaveParams& params, int j, int k);
    // Of two stems of a beam whose heads stand in one column, the one
    // whose end and stave fewer of the other stems share leaves the beam.
    void DropSameColumnStems();
    void ExtendStems();
    // The stem's box grown to the farthest solid head found beyond it
    // (mode 0 upwards, 1 downwards); empty when none counts.
    RectXYWH StemExtension(int j, int k, int nMode);
    // Stem k of stave j takes the box and the stems lying under it; true
    // when some were merged (and removed).
    bool MergeStemsUnder(int j, int k, RectXYWH box, int nEnd);
    // At most 15 stems of stave j whose widened rectangle overlaps the
    // box's x-span; their count.
    int StemsOverlapping(const RectXYWH& box, int j, int* pStems) const;
    void MergeBeams();
    bool BeamsTouch(const CLocBeamPage& a, const CLocBeamPage& b) const;
    void TrimToStems();
    void FilterBeams();
    // The index of the beam removed, or -1.
    int MergeSharedStems(int q, int p);
    void UnifyBeamThickness();
    void VerifyStems();
    void RefitSides();

    // Entries of stave s renumbered after stem k left it / after a stem
    // was inserted at index nFrom.
    void RemoveStem(int s, int k);
    void ShiftStemIndexes(int s, int nFrom, bool bBottomOnly);

    int BeamCount() const { return m_beams.GetSize(); }
    // A new beam, kept in order of left x.
    void AddBeam(const CLocBeamPage& beam);
    // Throws CLocExc_BadNum outside the beams.
    CLocBeamPage& Beam(int i);
    // -1 for a bad index, else 0.
    int GetBeamLeft(int i, CPoint& pt) const;
    int GetBeamRight(int i, CPoint& pt) const;
    // The stave parameters of the stave of beam i's first stem (stave 0's
    // when that fails).
    CStaveParams& ParamsOfBeam(int i) const;
    // Keeps beam i in order of left x.
    void Resort(int i);

    // The recognizer's occupancy queries of beam boxes and beam lines.
    bool BoxHits(CRect& rect, int nMinWidth) const;
    bool JoinsRect(const CRect& rect, int nMinLength) const;

private:
    void RemoveBeamAt(int i) { m_beams.RemoveAt(i); }

    CArray<CLocBeamPage, const CLocBeamPage&> m_beams;
};

// The beam pass of the symbol driver.
void BuildPageBeams(CPageRecognizer& rec);

// Value: clef code (0x80 a clef inside the measure; low four bits 1 a
// clef drawn taller than its box).
class CLocMgrClef : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void EraseItems(PageEraser& eraser) override;
};

struct KeySignatureCandidate;

class CLocMgrKeySign : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;

    // rect: the union of every accidental and natural; value unused.
    struct TKeySignData : TLocMgrData
    {
        std::int32_t isFlat = 0;
        std::int32_t accidentalCount = 0;
        CRect accidentals[8];
        std::int32_t fromGlobalPass = 0;
        CRect naturals[8];
        std::int32_t naturalCount = 0;
    };
    // An item of the stave from the first min(count, 8) boxes (16-bit
    // left, top, right, bottom).
    void AddKeySignature(int nStave, int nFlat, int nCount, const ShortRect* pBoxes);
    const TKeySignData& KeyItem(int i) const { return static_cast<const TKeySignData&>(GetItem(i)); }

    // The global pass: every key-signature recogniser over every stave,
    // overlaps resolved, the candidates merged into the items.
    void RecognizeKeySignatures();
    // Whether the candidate became an item (replacing overlapping ones).
    bool MergeAccidentalCandidate(int nStave, int nFlat, int nCount, const CRect* pRects);
    // Whether the naturals were stored: with the item right of them, or as
    // an item of their own.
    bool AttachNaturals(const KeySignatureCandidate& candidate);
    // Stems crossing an accidental or natural of an item go.
    void RemoveStemsInKeySignatures();
    // Items of the global pass with fewer than three signs that a stem
    // (with its heads) reaches, or reaches within a space right of them, go.
    void RemoveKeySignaturesOnStems();
    // The left edge moves right of the first natural; kind 32 flats, 128
    // sharps.
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void EraseItems(PageEraser& eraser) override;
};

class CLocMgrTimeSign : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;

    struct TTimeSignPart
    {
        CRect rect;
        std::uint8_t fromStaveStart = 0;
    };
    // key: the first stave; rect: the union of the parts; value unused.
    struct TTimeSignData : TLocMgrData
    {
        std::int32_t numerator = 0;   // 0 for a symbol
        std::int32_t denominator = 0; // for a symbol 4 (common) or 2 (cut)
        std::vector<TTimeSignPart> parts;
    };
    // From the stave starts: a later stave of a system joins the last item
    // when its numbers are the same (else nothing happens); otherwise a new
    // item is made.
    void AddTimeSignature(bool bFirstOfSystem, int nStave, const CRect& rect, int nNumerator, int nDenominator);
    const TTimeSignData& TimeItem(int i) const { return static_cast<const TTimeSignData&>(GetItem(i)); }
    TTimeSignData& TimeItem(int i) { return static_cast<TTimeSignData&>(GetItem(i)); }

    // Written unless it is a courtesy signature at the end of its line.
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Every part rectangle.
    void EraseItems(PageEraser& eraser) override;
    // Removes every stem candidate overlapping a part (strictly, both axes).
    void RemoveStemsInTimeSignatures(CPageRecognizer& rec);
    // The right-most item of its system overlapping the square at the right
    // end of its stave.
    bool IsCourtesySignature(int i, const CRecogPageResult& result) const;
    // Appends a copy of the item (the page pass hands its items over).
    void AppendTimeItem(const TTimeSignData& item);
    // Takes item i out and deletes it.
    void DeleteItemAt(int i);
};

class CStaveParams;

// Value: the rest value (2 whole .. 9).
class CLocMgrRest : public CLocMgr
{
public:
    struct TRestData : TLocMgrData
    {
        // 0 from the rest classifier, else the net's label.
        std::int32_t label = 0;
        // The net's pieces merged into it (1 for a rest found whole).
        std::int32_t pieces = 1;
        // Set by emission when a single fermata was found.
        CRect fermata{0, 0, 0, 0};
    };

    using CLocMgr::CLocMgr;
    // Merges the candidate into an item, drops it, or appends it.
    void AddRest(int nKey, const CRect& rect, int nValue, int nLabel);
    bool IsNearFermata(const CRect& rect) const;
    // Some item's rectangle intersects r (shared edges do not count).
    bool HitsRect(const CRect& r) const;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Item i as a rest record; null for an item added by the base adders.
    TRestData* Rest(int i) const { return dynamic_cast<TRestData*>(&GetItem(i)); }
};

// Value: the byte 'S' (segno) or 'C' (coda).
class CLocMgrJumps : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

// Value: the number of measures.
class CLocMgrMultiMeasureRests : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

class CLocStem;

class CLocMgrGraceNotes : public CLocMgr
{
public:
    // The item owns the stem record its recogniser stores in it.
    struct TGraceData : TLocMgrData
    {
        TGraceData() = default;
        TGraceData(const TGraceData&) = delete;
        TGraceData& operator=(const TGraceData&) = delete;
        ~TGraceData() override;
        CLocStem* pStem = nullptr;
        std::intptr_t words[2] = {0, 0};
    };

    using CLocMgr::CLocMgr;
    // Null (nothing added) when the box covers half of an item or an item
    // half of it (of the smaller area).
    TGraceData* AddGraceNote(int nKey, const CRect& rect);
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Item i as a grace-note record; null for an item added by the base adders.
    TGraceData* Grace(int i) const { return dynamic_cast<TGraceData*>(&GetItem(i)); }
};

class CLocMgrOssia : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

// Value: the measure-repeat flag byte.
class CLocMgrMeasureRepeat : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void Sort() override {}
};

class CLocMgrTrill : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void AddTrill(int nKey, const CRect& rect) { AddItem(nKey, rect, 0); }
    // Overlap on both axes with strict span comparisons.
    bool IntersectsAny(const CRect& rect) const;
};

// Value: the digit 0-9. Nothing reaches the score.
class CLocMgrFingering : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Keeps the items only when three of the digits 1-5 occur three times
    // or more; sorts nothing.
    void Sort() override { CheckDigits(); }
    void CheckDigits();
    // Some item lies at least 600 per mille of its area inside rect.
    bool CoversItem(const CRect& rect) const;
};

class CLocMgrLongPedal : public CLocMgr
{
public:
    struct TPedalData : TLocMgrData
    {
        // Page x of every pedal step.
        std::vector<int> steps;
    };

    using CLocMgr::CLocMgr;
    void AddLongPedal(int nKey, const CRect& rect, const std::vector<int>& steps);
    // A traced line: the first item meeting rect is replaced by one with
    // the union of both and its steps followed by the new steps it lacks;
    // without such an item a new one is added.
    void MergeLongPedal(int nKey, const CRect& rect, const std::vector<int>& steps);
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

} // namespace bv
