// Texts and rehearsal marks: blocks of free text placed in a measure at a bar
// position and a staff position, drawn with a text style of the score. A
// rehearsal mark always uses the rehearsal-mark style.
#pragma once

#include "Score/Chunks/Chunk.h"
#include "Score/Model/EnfStream.h"

#include <string>
#include <vector>

namespace bv {

// Undo group names of texts.
constexpr int kUndoChangeText = 44126;
constexpr int kUndoDeleteText = 44127;

// Palette tools of texts and rehearsal marks.
constexpr int kToolText = 16529;
constexpr int kToolRehearsalMark = 16577;

// The text style rehearsal marks use.
constexpr int kRehearsalTextStyle = 5;

// Lines of 32-bit characters and the index of a text style of the score.
class TextData
{
public:
    // One empty line, style 0.
    TextData();
    // One line.
    TextData(const std::u32string& text, int nStyle);

    bool operator==(const TextData& other) const = default;

    // A copy of the line, of the last line past the end, empty without lines.
    std::u32string GetLine(int nIndex) const;
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    const std::vector<std::u32string>& GetLines() const { return m_lines; }
    void SetLines(std::vector<std::u32string> lines) { m_lines = std::move(lines); }
    int GetStyle() const { return m_nStyle; }
    void SetStyle(int nStyle) { m_nStyle = nStyle; }

    // The line operations of the in-place editor. A negative position counts
    // as 0. A position past the line's end, a line that does not exist, and
    // joining the last line change nothing and answer false (the editor's
    // "invalid string position").
    bool InsertChar(int nPosition, int nLine, char32_t character);
    // At the line's end nothing is removed (true).
    bool RemoveChar(int nPosition, int nLine);
    bool SplitLine(int nPosition, int nLine);
    bool JoinLines(int nLine);
    // Every line empty.
    bool IsEmpty() const;

    // The record form: style u16 (below format 586 an index above 4 reads
    // one higher), line count u16, one string per line.
    void Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;

    // UTF-8 both ways; a malformed byte reads as U+FFFD.
    static std::u32string FromUtf8(const std::string& text);
    static std::string ToUtf8(const std::u32string& text);

private:
    std::vector<std::u32string> m_lines;
    std::int32_t m_nStyle = 0;
};

class CTextChunk : public CMeasureSimplePosChunk
{
public:
    // 16 half spaces above the bottom line of the own staff.
    static constexpr std::int32_t kDefaultPitch = 0x8801000;

    explicit CTextChunk(std::uint32_t id, std::uint32_t tag = EnfTag("text"));

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Delete text": the text goes back to the re-created element.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // A copy of the same kind with the lines in the mapped style and the pitch.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;

    // Copies the lines and the style.
    virtual void SetTextData(const TextData& data);

    const TextData& GetTextData() const { return m_text; }
    // Undo group "Change text" with COpTextChangeData; directly without a
    // recording transaction.
    void ChangeText(EditTransaction* pTransaction, const TextData& data);
    // The same lines in another style, when it differs.
    void ChangeStyle(EditTransaction* pTransaction, int nStyle);
    // Style 0 when the text uses the style.
    void ResetStyle(EditTransaction* pTransaction, int nStyle);
    // The block's size from the context's text drawer at scale 100.
    void MeasureText(ScoreDrawContext& context);
    std::int32_t GetTextWidth() const { return m_nWidth; }
    std::int32_t GetTextHeight() const { return m_nHeight; }
    bool IsBeingEdited() const { return m_bBeingEdited != 0; }
    void SetBeingEdited(bool bEdited) { m_bBeingEdited = bEdited ? 1 : 0; }

protected:
    TextData m_text;
    std::int32_t m_nWidth = -1;
    std::int32_t m_nHeight = 0;
    std::int32_t m_bBeingEdited = 0;
};

class CRehearsalChunk : public CTextChunk
{
public:
    explicit CRehearsalChunk(std::uint32_t id);
    // The single character of code n + 49 (the digit 1 for 0).
    CRehearsalChunk(std::uint32_t id, int nNumber);

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The lines; the style stays the rehearsal-mark style.
    void SetTextData(const TextData& data) override;
};

// A new text or rehearsal mark under a new id (COpMeasureChunkIns with a
// recording transaction, inside its open group); the element, or null.
CTextChunk* InsertText(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);
CRehearsalChunk* InsertRehearsalMark(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);

// The measure's text-style passes: every text ("text", not rehearsal marks)
// of a removed style goes to style 0; every selected text takes a style.
void ResetTextStyleInMeasure(CMeasure* pMeasure, EditTransaction* pTransaction, int nStyle);
void ApplyTextStyleToSelection(CMeasure* pMeasure, EditTransaction* pTransaction, int nStyle);

} // namespace bv
