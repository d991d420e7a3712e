// A page result that logs every call with its slot, rectangle and value,
// and a page recognizer with scripted overlap answers: the two interfaces
// the OCR interpreter reaches the page through.
#pragma once

#include "Recognition/ocr/TextOcr.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TempoLineChunk.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ocrtest {

using namespace bv;

// Inline, so that several test sources can include this header without defining the function
// twice. The log's rectangles all pass through here, so expected strings can be built with the
// same call.
inline std::string R(const CRect& r)
{
    return RectText(r);
}

// Logs every call with its slot, rectangle and value; the data adders hand
// back real chunk data records.
class RecordingPageResult : public IOcrPageResult
{
public:
    // Only the call is noted; no cursor is kept, so a pop without a push goes unnoticed except in
    // the log.
    void PushCursor() override { log.push_back("push"); }
    void PopCursor() override { log.push_back("pop"); }
    // Reports success for any slot and height, so the interpreter is not told that a measure is
    // lacking. A call with slot 0 and y 500 logs "near 0 500".
    bool SeekMeasureNearY(int nSlot, int y) override
    {
        Log("near", nSlot, y);
        return true;
    }
    bool SeekMeasureBelowY(int nSlot, int y) override
    {
        Log("below", nSlot, y);
        return true;
    }
    // Returns null, so a caller gets no chunk to change and the log entry is the whole result.
    CDynaSymbolChunk* AddDynamic(int nSlot, const CRect& rect, int nType) override
    {
        Log("dynamic", nSlot, rect, nType);
        return nullptr;
    }
    // The caller gets a plain pointer while the vector owns the record. Since each record is held
    // by its own unique_ptr, the pointer stays valid when the vector grows, until this object is
    // destroyed.
    CCrescendoChunkData* AddCrescendo(int nSlot, const CRect& rect, int nType) override
    {
        Log("crescendo", nSlot, rect, nType);
        crescendos.push_back(std::make_unique<CCrescendoChunkData>(1, nType));
        return crescendos.back().get();
    }
    CAccelerandoChunkData* AddAccelerando(int nSlot, const CRect& rect, int nType) override
    {
        Log("accelerando", nSlot, rect, nType);
        accelerandos.push_back(std::make_unique<CAccelerandoChunkData>(2, nType));
        return accelerandos.back().get();
    }
    CTempoSymbolChunk* AddTempo(int nSlot, const CRect& rect, int nKind) override
    {
        Log("tempo", nSlot, rect, nKind);
        return nullptr;
    }
    CJumpChunk* AddJump(int nSlot, const CRect& rect, int nKind) override
    {
        Log("jump", nSlot, rect, nKind);
        return nullptr;
    }
    // The interface passes no value for a trill, so 0 fills the last column and the entry keeps
    // the shape of the others.
    CTrillChunkData* AddTrill(int nSlot, const CRect& rect) override
    {
        Log("trill", nSlot, rect, 0);
        return nullptr;
    }
    // Logs 0 for the missing value as a trill does, but returns a real record owned by the octaves
    // list.
    CAll8ChunkData* AddOctaveLine(int nSlot, const CRect& rect) override
    {
        Log("octave", nSlot, rect, 0);
        octaves.push_back(std::make_unique<CAll8ChunkData>(3, 0));
        return octaves.back().get();
    }
    // The text stands in quotes so that leading or trailing blanks show in a comparison; quotes
    // inside it are not escaped. The result is 0 for any text.
    int AddText(int nSlot, const CRect& rect, const CString& strText, int nHeight, bool bItalic) override
    {
        std::ostringstream s;
        s << "text " << nSlot << ' ' << R(rect) << " \"" << strText.GetString() << "\" " << nHeight << ' '
          << (bItalic ? "italic" : "upright");
        log.push_back(s.str());
        return 0;
    }

    // Cursor moves and added symbols share one list, so a test can check their order as well as
    // their contents.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<CCrescendoChunkData>> crescendos;
    std::vector<std::unique_ptr<CAccelerandoChunkData>> accelerandos;
    std::vector<std::unique_ptr<CAll8ChunkData>> octaves;

private:
    void Log(const char* pszName, int nSlot, int y)
    {
        log.push_back(std::string(pszName) + ' ' + std::to_string(nSlot) + ' ' + std::to_string(y));
    }
    void Log(const char* pszName, int nSlot, const CRect& rect, int nValue)
    {
        log.push_back(std::string(pszName) + ' ' + std::to_string(nSlot) + ' ' + R(rect) + ' ' +
                      std::to_string(nValue));
    }
};

// Three of the answers are plain switches that hold for any rectangle. Fingering depends on the
// rectangle's left edge, so a test can make a single word of a line overlap.
struct StubRecognizer : IOcrPageRecognizer
{
    bool OverlapsDynamicOrPedal(const CRect&) const override { return dynamicOrPedal; }
    bool OverlapsOctaveLine(const CRect&) const override { return octaveLine; }
    bool OverlapsFingering(const CRect& rect) const override { return rect.left == fingeringLeft; }
    bool OverlapsTrill(const CRect&) const override { return trill; }
    bool dynamicOrPedal = false, octaveLine = false, trill = false;
    // A left edge outside the page, so that by default no word on it counts as fingering.
    int fingeringLeft = -1000;
};

} // namespace ocrtest
