// The in-place text editor's keys, selection and clipboard; opening it on
// new and existing texts; the commit as one undo step; and picking up the
// palette tool of a clicked object.
#include "ScoreEditingTestSupport.h"

#include "TextEditor.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Operation.h"
#include "WinApi/TextEncoding.h"

using namespace bv;
using namespace editingtest;

namespace {

constexpr UINT kBackspace = 8;
constexpr UINT kLeft = 37;
constexpr UINT kRight = 39;

std::vector<std::string> Lines(const CTextEditor& editor)
{
    std::vector<std::string> lines;
    for (const std::u32string& line : editor.GetText().GetLines())
        lines.push_back(TextData::ToUtf8(line));
    return lines;
}

class TextEditorTest : public ::testing::Test
{
protected:
    // Lines "abcdef" and "ghij", style 0.
    void SetUp() override
    {
        TextData text;
        text.SetLines({U"abcdef", U"ghij"});
        editor.SetText(text);
    }

    bvtest::ScopedGuiApp app;
    NullView view;
    CTextEditor editor{10, 20, 100.0, &view, nullptr};
};

class TextEntryTest : public EditingFixture
{
protected:
    CMeasure* MeasureOf(int nBar) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(0); }

    template <class T>
    std::vector<T*> ChunksOf(int nBar)
    {
        std::vector<T*> found;
        for (CMeasureChunk* pChunk : MeasureOf(nBar)->GetChunks())
            if (auto* p = dynamic_cast<T*>(pChunk))
                found.push_back(p);
        return found;
    }

    int LastUndoName()
    {
        const OperationHistory& history = m_doc.History();
        return history.UndoCount() > 0 ? history.GetGroup(history.UndoCount() - 1)->GetNameId() : 0;
    }
};

} // namespace

TEST_F(TextEditorTest, BackspaceJoinsLinesOnlyAfterTheFirst)
{
    editor.SetCaret(0, 0);
    editor.OnKey(kBackspace, false);
    EXPECT_EQ(Lines(editor), (std::vector<std::string>{"abcdef", "ghij"}));
    editor.SetCaret(0, 1);
    editor.OnKey(kBackspace, false);
    EXPECT_EQ(Lines(editor), (std::vector<std::string>{"abcdefghij"}));
    EXPECT_EQ(editor.GetCaretLine(), 0);
    EXPECT_EQ(editor.GetCaretColumn(), 6);
    EXPECT_TRUE(editor.IsModified());
}

TEST_F(TextEditorTest, ShiftRightSelectsAndAPlainLeftClearsTheSelection)
{
    editor.SetCaret(2, 0);
    for (int i = 0; i < 3; ++i)
        editor.OnKey(kRight, true);
    EXPECT_EQ(std::string(editor.GetSelectedText().GetString()), "cde");
    editor.OnKey(kLeft, false);
    EXPECT_FALSE(editor.HasSelection());
    EXPECT_EQ(editor.GetCaretColumn(), 4);
    // Left at the start of a later line goes to the end of the one before.
    editor.SetCaret(0, 1);
    editor.OnKey(kLeft, false);
    EXPECT_EQ(editor.GetCaretLine(), 0);
    EXPECT_EQ(editor.GetCaretColumn(), 6);
    // Right at the end of a line goes to the start of the next.
    editor.OnKey(kRight, false);
    EXPECT_EQ(editor.GetCaretLine(), 1);
    EXPECT_EQ(editor.GetCaretColumn(), 0);
}

TEST_F(TextEditorTest, CopyJoinsLinesWithCarriageReturnAndLineFeed)
{
    editor.SetSelection(2, 0, 1, 1);
    editor.Copy();
    EXPECT_EQ(std::string(GetClipboardText().GetString()), "cdef\r\ng");
    editor.Cut();
    EXPECT_EQ(Lines(editor), (std::vector<std::string>{"abhij"}));
}

TEST_F(TextEditorTest, PasteSplitsAtLineFeedsAndDropsControlCharacters)
{
    editor.SetText(TextData());
    SetClipboardText(CString("a\r\nb\tc"));
    editor.Paste();
    EXPECT_EQ(Lines(editor), (std::vector<std::string>{"a", "bc"}));
}

TEST_F(TextEditorTest, TypedControlCharactersAreRefused)
{
    editor.SetCaret(1, 0);
    EXPECT_FALSE(editor.InsertChar(U'\x1F', false));
    EXPECT_FALSE(editor.InsertChar(U'\x7F', false));
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(Lines(editor), (std::vector<std::string>{"abcdef", "ghij"}));
    EXPECT_TRUE(editor.InsertChar(U'X', false));
    EXPECT_EQ(Lines(editor)[0], "aXbcdef");
}

TEST_F(TextEditorTest, TheCaretTimerRunsWhileTheEditorLives)
{
    ASSERT_FALSE(view.timers.empty());
    EXPECT_EQ(view.timers.back(), kTimerCaret);
    {
        CTextEditor other(0, 0, 100.0, &view, nullptr);
    }
    ASSERT_FALSE(view.stopped.empty());
    EXPECT_EQ(view.stopped.back(), kTimerCaret);
}

TEST_F(TextEntryTest, ANewTextIsCommittedAsOneStep)
{
    MakeScore(1, 4);
    m_pContext->BeginNewText(ClickAt(0, 1, 0.5, 0x800C), 1);
    ASSERT_NE(m_pContext->GetTextEditor(), nullptr);
    EXPECT_EQ(m_pContext->GetTextEditor()->GetText().GetStyle(), 0);
    for (char32_t ch : {U'H', U'i'})
        m_pContext->GetTextEditor()->InsertChar(ch, false);
    m_pContext->CommitTextEntry(true);
    EXPECT_FALSE(m_pContext->HasTextEditor());
    const std::vector<CTextChunk*> texts = ChunksOf<CTextChunk>(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(TextData::ToUtf8(texts.front()->GetTextData().GetLine(0)), "Hi");
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), 44125);
}

TEST_F(TextEntryTest, ANewRehearsalMarkStartsInItsStyleAndAnEmptyOneMakesNothing)
{
    MakeScore(1, 4);
    m_pContext->BeginNewText(ClickAt(0, 1, 0.5, 0x800C), 14);
    ASSERT_NE(m_pContext->GetTextEditor(), nullptr);
    EXPECT_EQ(m_pContext->GetTextEditor()->GetText().GetStyle(), kRehearsalTextStyle);
    m_pContext->CloseTextEditor();
    EXPECT_TRUE(ChunksOf<CTextChunk>(1).empty());
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(TextEntryTest, AnEmptiedRehearsalMarkIsDeletedOnCommit)
{
    MakeScore(1, 4);
    CRehearsalChunk* pMark = InsertRehearsalMark(nullptr, MeasureOf(1), 0x4000);
    ASSERT_NE(pMark, nullptr);
    pMark->SetTextData(TextData(U"A", kRehearsalTextStyle));
    m_pPart->Repaginate();
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x800C);
    ASSERT_TRUE(Hover(pMark));
    m_pContext->BeginTextEdit(click, m_pContext->GetHotObject(), 15);
    ASSERT_NE(m_pContext->GetTextEditor(), nullptr);
    EXPECT_EQ(Lines(*m_pContext->GetTextEditor()), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(pMark->IsBeingEdited());
    m_pContext->GetTextEditor()->SetText(TextData(U"", kRehearsalTextStyle));
    m_pContext->CommitTextEntry(true);
    EXPECT_TRUE(ChunksOf<CTextChunk>(1).empty());
    EXPECT_EQ(m_pContext->GetHotObject(), nullptr);
}

TEST_F(TextEntryTest, AnUntouchedLyricEditorLeavesTheLyricsATypedOneSetsThatLine)
{
    MakeScore(1, 4);
    UseTool(kToolNote4);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8004), true);
    std::vector<CVerticalEventChunk*> events = ChunksOf<CVerticalEventChunk>(1);
    ASSERT_EQ(events.size(), 1u);
    CVerticalEventChunk* pEvent = events.front();
    pEvent->SetLyric(MakeLyric(CString("la"), '-', 0), 0);
    ClickAt(0, 1, 0.5, 0x8004);
    ASSERT_TRUE(Hover(pEvent));
    m_pContext->BeginLyricEdit(m_pContext->GetHotObject(), 3);
    ASSERT_NE(m_pContext->GetTextEditor(), nullptr);
    EXPECT_EQ(pEvent->GetEditedLyricLine(), 0);
    EXPECT_EQ(m_pContext->GetTextEditor()->GetSeparator(), '-');
    const int nSteps = m_doc.History().UndoCount();
    m_pContext->CommitTextEntry(false);
    EXPECT_EQ(std::string(pEvent->GetLyric(0).m_strText.GetString()), "la");
    EXPECT_EQ(pEvent->GetEditedLyricLine(), -1);
    EXPECT_EQ(m_doc.History().UndoCount(), nSteps);

    m_pContext->EnsureCursor();
    ASSERT_TRUE(Hover(pEvent));
    m_pContext->BeginLyricEdit(m_pContext->GetHotObject(), 3);
    m_pContext->GetTextEditor()->InsertChar(U'h', false);
    m_pContext->CommitTextEntry(false);
    EXPECT_EQ(std::string(pEvent->GetLyric(0).m_strText.GetString()), "lah");
}

TEST_F(TextEntryTest, PickingADottedEighthSelectsTheEighthAndTheDot)
{
    MakeScore(1, 4);
    UseTool(kToolNote8);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8003), true);
    std::vector<CVerticalEventChunk*> events = ChunksOf<CVerticalEventChunk>(1);
    ASSERT_EQ(events.size(), 1u);
    auto* pStem = dynamic_cast<CStemChunk*>(events.front()->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    pStem->SetDots(nullptr, 1, false);
    UseTool(kToolRest1);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8003);
    ASSERT_TRUE(Hover(pStem));
    m_pContext->PickToolFromObject(click);
    EXPECT_EQ(m_view.triggered, (std::vector<UINT>{kToolNote8}));
    // The modifiers the note names: its dot (and its head shape).
    ASSERT_FALSE(m_view.posted.empty());
    EXPECT_EQ(m_view.posted.front(), kToolDot);
    EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), kToolNote8);
    EXPECT_EQ(PaletteToolManager::Instance()->GetMode() & 0x4000, 0u);
}

TEST_F(TextEntryTest, PickingAFiveFourTimeSignatureSetsTheCustomValues)
{
    MakeScore(1, 4);
    CSystem* pBar = m_pPart->GetManager()->GetSystem(1);
    CTimeSignatureChunk* pSignature = InsertTimeSignature(nullptr, pBar, ++m_doc.Counter());
    ASSERT_NE(pSignature, nullptr);
    ChangeTimeSignature(nullptr, pSignature, 5, 4, true);
    m_pPart->Repaginate();
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8004);
    ASSERT_TRUE(Hover(pSignature));
    m_pContext->PickToolFromObject(click);
    EXPECT_EQ(GetPaletteCustomValues().nNumerator, 5);
    EXPECT_EQ(GetPaletteCustomValues().nDenominator, 4);
    EXPECT_EQ(m_view.triggered, (std::vector<UINT>{kToolCustomTime}));
}
