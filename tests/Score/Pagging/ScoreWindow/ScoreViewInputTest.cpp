// Mouse, keys and wheel of the score view through the real event path (Qt
// event, the framework's filter, the view, the editing context), and the
// range tools a rubber band applies.
#include "Score/Pagging/ScoreWindow/ScoreWindowFixture.h"

#include "CheckedMessageBox.h"
#include "Dialog.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiSeams.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "IO/DocumentProperties.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Staff.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "Score/Pagging/SelectionList.h"
#include "Score/Pagging/TextEditor.h"
#include "WinApi/Cursors.h"

#include <QAbstractScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <map>

using namespace bv;

namespace {

// A play engine that answers what the test sets and records the steps.
class StandInEngine : public IMidiPlayEngine
{
public:
    bool IsCurrent() override { return true; }
    bool IsPlaying() override { return s_bPlaying; }
    bool IsAtResetPosition() override { return !s_bPlaying; }
    bool IsStartResumed() override { return false; }
    void EnsureFeeder() override {}
    void EnsureRecorder() override {}
    void MakeCurrent() override {}
    void Start(bool) override {}
    void Stop() override {}
    void RecomputePlayRange() override {}
    void OnTrackInserted(CMidiTrack*) override {}
    void OnTrackRemoved(CMidiTrack*) override {}
    void ForgetEvent(CMidiTrackEvent*) override {}
    // The sequence lets go of its engine for good, as the real engine does.
    void DetachSequence() override { delete this; }
    void StepPosition(int nDirection) override { s_steps.push_back(nDirection); }

    static IMidiPlayEngine* Make(CMidi*) { return new StandInEngine; }
    static inline bool s_bPlaying = false;
    static inline std::vector<int> s_steps;
};

class ScoreViewInputTest : public scoreviewtest::ScoreWindowTest
{
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        if (!Started())
            return;
        PaletteToolManager::Instance()->ResetState();
        m_oldFactory = SetMidiPlayEngineFactory(&StandInEngine::Make);
        StandInEngine::s_bPlaying = false;
        StandInEngine::s_steps.clear();
    }
    void TearDown() override
    {
        if (Started()) {
            if (m_w.pFrame)
                m_w.pFrame->DestroyWindow();
            m_w = Window{};
            PaletteToolManager::Instance()->ResetState();
            SetMidiPlayEngineFactory(m_oldFactory);
        }
        ScoreWindowTest::TearDown();
    }

    bool OpenPiano(bool bWithNotes = true)
    {
        m_w = OpenNew("IDR_ST_SYSTEM_PIANO", bWithNotes);
        if (!m_w.IsOpen())
            return false;
        Score()->RedrawChanged();
        QCoreApplication::processEvents();
        return true;
    }

    CBrevisto4View* Score() const { return m_w.pScore; }
    ScoreEditingContext& Context() const { return *m_w.pScore->GetContext(); }
    static QWidget* Viewport(CBrevisto4View* pView) { return qobject_cast<QAbstractScrollArea*>(pView->m_hWnd)->viewport(); }
    QWidget* Area() const { return m_w.pScore->m_hWnd; }

    // The client point of a fine staff position on a row at a score x.
    QPoint ClientAt(StaffRowLayout* pRow, int nScoreX, int nPosition) const
    {
        ScoreDrawContext& context = Context().GetDrawContext();
        context.SetCurrentObject(pRow);
        const CPoint scroll = Score()->GetScrollPosition();
        const double z = context.GetScale();
        const int x = static_cast<int>(nScoreX * z / 100.0) + Score()->GetLeftBand() - scroll.x;
        const int y = context.PositionToY(nPosition) + Score()->GetTopBand() - scroll.y;
        return QPoint(x, y);
    }
    // The client point of the middle of a laid-out note.
    QPoint NotePoint(CNoteChunk* pNote) const
    {
        ChunkHitRect* pHit = Context().FindHitRectOf(pNote);
        if (!pHit)
            return QPoint(-1, -1);
        const int x = pHit->row->GetExtent().left + (pHit->left + pHit->right) / 2;
        return ClientAt(pHit->row, x, static_cast<int>(pNote->GetPosition()));
    }
    StaffRowLayout* FirstRow() const { return Context().FindHitRectOf(Notes()[0])->row; }
    // The last display item the row lists for the chunk; null when none.
    static DisplayItem* ItemOf(StaffRowLayout* pRow, const CChunk* pChunk)
    {
        DisplayItem* pItem = nullptr;
        for (std::int32_t nIndex : pRow->GetDisplayList()) {
            DisplayItem* pEach = pRow->GetPools().displayItems->Get(nIndex);
            if (pEach && pEach->chunk == pChunk)
                pItem = pEach;
        }
        return pItem;
    }
    // The client point of a point of the drawn score, as a drawn handle's.
    QPoint ClientOfDevice(CPoint pt) const
    {
        const CPoint scroll = Score()->GetScrollPosition();
        return QPoint(pt.x + Score()->GetLeftBand() - scroll.x, pt.y + Score()->GetTopBand() - scroll.y);
    }
    QPoint HandlePoint(const DisplayItem& item) const { return ClientOfDevice(CPoint(item.deviceX, item.deviceY)); }
    std::vector<CNoteChunk*> Notes() const { return scoreviewtest::NoteChunks(*m_w.pDoc->GetScore()); }
    std::vector<CVerticalEventChunk*> Events() const
    {
        std::vector<CVerticalEventChunk*> events;
        for (CNoteChunk* pNote : Notes())
            events.push_back(pNote->GetVerticalEvent());
        return events;
    }

    void Press(QPoint pt, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(Viewport(Score()), Qt::LeftButton, modifiers, pt);
    }
    void Release(QPoint pt) { QTest::mouseRelease(Viewport(Score()), Qt::LeftButton, Qt::NoModifier, pt); }
    static void Move(QWidget* pViewport, QPoint pt, Qt::MouseButtons buttons)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pViewport, &event);
    }
    void Move(QPoint pt, Qt::MouseButtons buttons = Qt::NoButton) { Move(Viewport(Score()), pt, buttons); }
    void Drag(QPoint from, QPoint to)
    {
        Move(from);
        Press(from);
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), Qt::LeftButton);
        Move(to, Qt::LeftButton);
        Release(to);
    }
    // A key and the character it types (posted by the filter, delivered
    // here).
    void Type(int nKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Area(), static_cast<Qt::Key>(nKey), modifiers);
        QCoreApplication::processEvents();
    }
    void TypeText(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClick(Area(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    // The modifier as the keyboard state reads it.
    void HoldModifier(Qt::Key key, Qt::KeyboardModifier modifier, bool bDown)
    {
        QWindow* pWindow = Area()->window()->windowHandle();
        if (bDown)
            QTest::keyPress(pWindow, key, modifier);
        else
            QTest::keyRelease(pWindow, key, Qt::NoModifier);
    }
    int UndoCount() const { return m_w.pDoc->GetHistory().UndoCount(); }
    std::string Bytes() const
    {
        EnfStreamWriter writer;
        EXPECT_TRUE(m_w.pDoc->GetScore()->WriteEnf(writer));
        return std::string(reinterpret_cast<const char*>(writer.GetData()), static_cast<std::size_t>(writer.GetSize()));
    }
    void SetMode(DWORD nBits, UINT nTool = 0)
    {
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        pTools->ClearToolSelection(true);
        pTools->SetMode(kExclusiveModes | kModeHiddenSymbols, nBits);
        if (nTool)
            pTools->SelectTool(nTool);
    }
    CMidi* Midi() const { return m_w.pDoc->GetMidi(); }
    void SetPlaying(bool bPlaying)
    {
        StandInEngine::s_bPlaying = bPlaying;
        if (CMidi* pMidi = Midi())
            pMidi->GetPlayEngine(false);
    }

    Window m_w;
    MidiPlayEngineFactory m_oldFactory = nullptr;
};

} // namespace

// --- press, drag and release ----------------------------------------------------------------

// Only insert, erase, shape grabbing and paste test playback: a select
// press while playing starts the band and the release commits it.
TEST_F(ScoreViewInputTest, ASelectBandWhilePlayingCommitsTheSelectionOnRelease)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    ASSERT_NE(Midi(), nullptr);
    SetPlaying(true);
    ASSERT_TRUE(Midi()->IsPlaying());
    SetMode(kModeSelect);
    const std::vector<CNoteChunk*> notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    const QPoint first = NotePoint(notes[0]);
    const QPoint last = NotePoint(notes[3]);
    Move(first - QPoint(12, 40));
    Press(first - QPoint(12, 40));
    EXPECT_EQ(Context().GetDragState(), 2);
    Move(last + QPoint(12, 40), Qt::LeftButton);
    EXPECT_NE(Context().GetPendingSelection(), nullptr);
    Release(last + QPoint(12, 40));
    EXPECT_EQ(Context().GetDragState(), 0);
    ASSERT_NE(Context().GetSelection(), nullptr);
    int nSelected = 0;
    for (CNoteChunk* pNote : notes)
        nSelected += pNote->IsSelected() || (pNote->GetStem() && pNote->GetStem()->IsSelected()) ? 1 : 0;
    EXPECT_EQ(nSelected, 4);
}

// A press on the first row with the tempo overlay 8 half-spaces above the
// top line inserts nothing, yet opens "Edit tempo"; the release closes it
// as an empty group that leaves no undo step.
TEST_F(ScoreViewInputTest, ATempoPressAboveItsBandOpensEditTempoAndLeavesNoUndoStep)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    StaffRowLayout* pRow = FirstRow();
    Context().ShowTempoControllers();
    const int nUndo = UndoCount();
    const std::string before = Bytes();
    const QPoint pt = ClientAt(pRow, pRow->GetExtent().left + 100, 0x88010);
    Press(pt);
    EXPECT_EQ(Context().GetDragState(), 11);
    EXPECT_EQ(Context().GetTransaction()->GetDepth(), 1);
    Release(pt);
    EXPECT_EQ(Context().GetTransaction()->GetDepth(), 0);
    EXPECT_EQ(UndoCount(), nUndo);
    EXPECT_EQ(Bytes(), before);
}

// Leaving the pane drops the hot object's highlight and moves to (-1, -1).
TEST_F(ScoreViewInputTest, LeavingThePaneClearsTheHighlightAndMovesToMinusOne)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    SetMode(kModeSelect);
    CNoteChunk* pNote = Notes()[1];
    Move(NotePoint(pNote));
    ASSERT_NE(Context().GetHotObject(), nullptr);
    EXPECT_TRUE(Context().GetHotObject()->chunk->IsMarked());
    CChunk* pHot = Context().GetHotObject()->chunk;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Viewport(Score()), &leave);
    EXPECT_EQ(Context().GetHotObject(), nullptr);
    EXPECT_FALSE(pHot->IsMarked());
    EXPECT_EQ(Context().GetDragPoint().x, -1);
    EXPECT_EQ(Context().GetDragPoint().y, -1);
}

// Insert mode with hidden symbols and no tool: one click inverts the
// clicked element's hidden flag once, a second click back.
TEST_F(ScoreViewInputTest, AToolLessHiddenSymbolsClickTogglesTheFlagOnce)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    SetMode(kModeInsert | kModeHiddenSymbols);
    ASSERT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), 0u);
    CNoteChunk* pNote = Notes()[2];
    CDurationChunk* pStem = pNote->GetStem();
    ASSERT_FALSE(pStem->IsHidden());
    const int nUndo = UndoCount();
    for (bool bExpected : {true, false}) {
        Score()->RedrawChanged();
        const QPoint pt = NotePoint(pNote);
        Move(pt);
        ASSERT_NE(Context().GetHotObject(), nullptr);
        Press(pt);
        Release(pt);
        EXPECT_EQ(pStem->IsHidden(), bExpected);
    }
    EXPECT_EQ(UndoCount(), nUndo + 2);
}

// Moving across the middle line in insert mode flips edit-mode bit 0x2
// and the pane shows the quarter note's cursor with the stem the other way
// (16403 + 2048 with the bit); with bit 0x1 set the flip goes the other way.
TEST_F(ScoreViewInputTest, TheStemHintFollowsTheMiddleLineAndBitOneReversesIt)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    StaffRowLayout* pRow = FirstRow();
    const int x = pRow->GetExtent().left + pRow->GetExtent().Width() / 2;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // After a crossing the pane shows the cursor of the new direction.
    const auto expectHint = [&](bool bBit, bool bCrossed) {
        EXPECT_EQ((pTools->GetMode() & kModeStemCursor) != 0, bBit);
        if (!bCrossed)
            return;
        const int nId = bBit ? kToolNote4 + 2048 : kToolNote4;
        EXPECT_EQ(pTools->GetCursorId(), nId);
        CCursor* pExpected = LoadCursorA(nullptr, nId);
        ASSERT_NE(pExpected, nullptr);
        EXPECT_EQ(Viewport(Score())->cursor().pixmap().toImage(), pExpected->GetCursor().pixmap().toImage());
    };
    // The two pictures differ, or the checks below could not tell them apart.
    ASSERT_NE(LoadCursorA(nullptr, kToolNote4)->GetCursor().pixmap().toImage(),
              LoadCursorA(nullptr, kToolNote4 + 2048)->GetCursor().pixmap().toImage());
    for (bool bReversed : {false, true}) {
        SCOPED_TRACE(bReversed);
        SetMode(kModeInsert | (bReversed ? kModeStemReverse : 0), kToolNote4);
        Move(ClientAt(pRow, x, 0x88007));
        expectHint(!bReversed, false);
        Move(ClientAt(pRow, x, 0x88001));
        expectHint(bReversed, true);
        Move(ClientAt(pRow, x, 0x88005));
        expectHint(!bReversed, true);
    }
}

// In properties mode the current line draws a marker before each of its
// staves; a click on one opens that staff's properties. A staff the line
// does not show keeps its marker, so it can be shown there again; a click
// beside the markers opens nothing.
TEST_F(ScoreViewInputTest, APropertiesClickOnAStaffMarkerOpensThatStaffsProperties)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    Context().SetCursorToHit(Context().FindHitRectOf(Notes()[0]));
    SystemLayout* pLine = Context().GetCurrentLine();
    ASSERT_NE(pLine, nullptr);
    ASSERT_EQ(pLine->GetRowCount(), 2);
    CStaff* pUpper = pLine->GetRows()[0]->GetStaff();
    CStaff* pLower = pLine->GetRows()[1]->GetStaff();
    pUpper->SetName("Upper");
    pLower->SetName("Lower");
    std::vector<CString> seen;
    StaffDialogValues answer;
    ScoreEditDialogs dialogs;
    dialogs.staff = [&](StaffDialogValues& values) {
        seen.push_back(values.strName);
        const CString strName = values.strName;
        values = answer;
        values.strName = strName;
        return static_cast<INT_PTR>(answer.nScope >= 0 ? IDOK : IDCANCEL);
    };
    const ScoreEditDialogs previous = SetScoreEditDialogs(dialogs);
    SetMode(kModeProperties);
    const auto markerOf = [&](CStaff* pStaff) {
        Score()->RedrawChanged();
        QCoreApplication::processEvents();
        SystemLayout* pCurrent = Context().GetCurrentLine();
        StaffSnapshot* pEntry = pCurrent ? pCurrent->FindStaffSnapshot(pStaff) : nullptr;
        if (!pEntry || pEntry->drawnRect.IsRectEmpty())
            return QPoint(-1, -1);
        return ClientOfDevice(pEntry->drawnRect.CenterPoint());
    };
    const auto click = [&](QPoint pt) {
        Move(pt);
        Press(pt);
        Release(pt);
    };

    // Cancel: the lower staff's marker names the lower staff.
    answer.nScope = -1;
    const QPoint lower = markerOf(pLower);
    ASSERT_NE(lower, QPoint(-1, -1));
    click(lower);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], CString("Lower"));
    // Beside the markers nothing opens.
    click(lower - QPoint(40, 0));
    EXPECT_EQ(seen.size(), 1u);

    // Hidden on this line through its marker, shown again through it.
    answer = StaffDialogValues();
    answer.nScope = 3;
    answer.bVisibility = true;
    click(lower);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(Context().EnsureCursor());
    ASSERT_EQ(Context().GetCurrentLine()->GetRowCount(), 1);
    answer.bShow = true;
    const QPoint hidden = markerOf(pLower);
    ASSERT_NE(hidden, QPoint(-1, -1));
    click(hidden);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], CString("Lower"));
    ASSERT_TRUE(Context().EnsureCursor());
    EXPECT_EQ(Context().GetCurrentLine()->GetRowCount(), 2);
    SetScoreEditDialogs(previous);
}

// --- keys -----------------------------------------------------------------------------------

// Typed digits replace a fresh fret entry, then append (two digits at
// most); Backspace drops the last digit.
TEST_F(ScoreViewInputTest, FretDigitsAreTypedAndBackspaceDropsTheLast)
{
    if (!Started())
        return;
    m_w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(m_w.IsOpen());
    CScore* pScore = m_w.pDoc->GetScore();
    CMeasure* pMeasure = pScore->GetPart(0)->GetManager()->GetSystem(0)->GetMeasure(0);
    CClefChunk model(0);
    model.ApplyKind(kClefTablature);
    if (CClefChunk* pClef = pMeasure->GetClefChunk())
        pClef->ApplyKind(kClefTablature);
    else
        pMeasure->InsertClef(&model, ++*pScore->GetIdCounter());
    pMeasure->ApplyClefs();
    pMeasure->SetStaffLines(6);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 8000);
    ASSERT_NE(pEvent, nullptr);
    int nSlot = -1;
    const std::uint32_t nStem = ++*pScore->GetIdCounter();
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("tstm"), 4, nStem));
    auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->FindChildById(nStem));
    ASSERT_NE(pStem, nullptr);
    CTabulatureNoteChunk* pNote = InsertTabNote(nullptr, pStem, 2);
    ASSERT_NE(pNote, nullptr);
    pScore->UpdateAllLayouts();
    Score()->RedrawChanged();

    struct Step
    {
        int nKey;
        int nFret;
    };
    const Step steps[] = {{Qt::Key_1, 1}, {Qt::Key_2, 12}, {Qt::Key_3, 23}};
    Context().BeginNumberEntry(pNote, true);
    for (const Step& step : steps) {
        Type(step.nKey);
        EXPECT_EQ(pNote->GetFret(), step.nFret) << step.nKey;
    }
    Context().BeginNumberEntry(pNote, true);
    Type(Qt::Key_7);
    ASSERT_EQ(pNote->GetFret(), 7);
    Type(Qt::Key_Backspace);
    EXPECT_EQ(pNote->GetFret(), 0);
    // Enter ends the entry.
    Type(Qt::Key_Return);
    EXPECT_EQ(Context().GetNumberTarget(), nullptr);
}

// The lyric editor: '-' into an empty syllable is kept and the editor goes
// on; '_' after a syllable writes "_" into the next event and goes one
// further; Up on the first line and Down on the tenth keep the editor.
TEST_F(ScoreViewInputTest, LyricKeysMoveBetweenSyllablesAndLines)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CVerticalEventChunk*> events = Events();
    ASSERT_EQ(events.size(), 4u);
    auto open = [&](CVerticalEventChunk* pEvent, int nKind) {
        ChunkHitRect* pHit = Context().FindHitRectOf(pEvent);
        ASSERT_NE(pHit, nullptr);
        Context().SetCursorToHit(pHit);
        Context().BeginLyricEdit(pHit, nKind);
        ASSERT_TRUE(Context().HasTextEditor());
    };
    auto editedEvent = [&]() -> CChunk* {
        return Context().GetHotObject() ? Context().GetHotObject()->chunk : nullptr;
    };

    open(events[0], 3);
    TypeText("-");
    EXPECT_EQ(std::string(events[0]->GetLyric(0).m_strText.GetString()), "-");
    ASSERT_TRUE(Context().HasTextEditor());
    EXPECT_EQ(editedEvent(), events[1]);

    TypeText("la_");
    EXPECT_EQ(std::string(events[1]->GetLyric(0).m_strText.GetString()), "la");
    EXPECT_EQ(std::string(events[2]->GetLyric(0).m_strText.GetString()), "_");
    EXPECT_EQ(events[2]->GetLyric(0).m_chKind, '_');
    ASSERT_TRUE(Context().HasTextEditor());
    EXPECT_EQ(editedEvent(), events[3]);
    EXPECT_EQ(Context().GetTextEntryKind(), 3);

    Type(Qt::Key_Up);
    EXPECT_TRUE(Context().HasTextEditor());
    EXPECT_EQ(Context().GetTextEntryKind(), 3);
    Type(Qt::Key_Down);
    EXPECT_EQ(Context().GetTextEntryKind(), 4);
    Type(Qt::Key_Escape);
    EXPECT_FALSE(Context().HasTextEditor());

    open(events[3], 12);
    Type(Qt::Key_Down);
    EXPECT_TRUE(Context().HasTextEditor());
    EXPECT_EQ(Context().GetTextEntryKind(), 12);
    Type(Qt::Key_Escape);
}

// Shift+Enter adds a lyric line to the row, but not to a row that has ten.
TEST_F(ScoreViewInputTest, ShiftEnterAddsNoEleventhLyricLine)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CVerticalEventChunk*> events = Events();
    for (int nLine = 0; nLine < 10; ++nLine) {
        LyricEntry entry;
        entry.m_strText = "x";
        entry.m_chKind = ' ';
        ASSERT_TRUE(events[0]->SetLyric(entry, nLine));
    }
    m_w.pDoc->GetScore()->UpdateAllLayouts();
    ASSERT_EQ(events[0]->GetLyricCount(), 10);
    ChunkHitRect* pHit = Context().FindHitRectOf(events[0]);
    ASSERT_NE(pHit, nullptr);
    Context().SetCursorToHit(pHit);
    Context().BeginLyricEdit(pHit, 5);
    HoldModifier(Qt::Key_Shift, Qt::ShiftModifier, true);
    Type(Qt::Key_Return, Qt::ShiftModifier);
    HoldModifier(Qt::Key_Shift, Qt::ShiftModifier, false);
    EXPECT_EQ(events[0]->GetLyricCount(), 10);
    EXPECT_TRUE(Context().HasTextEditor());
    Type(Qt::Key_Escape);
}

// Control+Up and Control+Down nudge the selected notes one step as one
// undo step each; Up and Down alone scroll one line.
TEST_F(ScoreViewInputTest, ControlArrowsNudgeTheSelectionAndArrowsAloneScroll)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    CNoteChunk* pNote = Notes()[1];
    pNote->GetStem()->Select();
    const std::uint32_t nPosition = pNote->GetPosition();
    const int nUndo = UndoCount();
    HoldModifier(Qt::Key_Control, Qt::ControlModifier, true);
    Type(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(pNote->GetPosition(), nPosition + 1);
    Type(Qt::Key_Down, Qt::ControlModifier);
    HoldModifier(Qt::Key_Control, Qt::ControlModifier, false);
    EXPECT_EQ(pNote->GetPosition(), nPosition);
    EXPECT_EQ(UndoCount(), nUndo + 2);

    Score()->SetZoom(Score()->GetZoom() * 4);
    QCoreApplication::processEvents();
    Type(Qt::Key_Down);
    const int y = Score()->GetScrollPosition().y;
    ASSERT_GT(y, 0);
    Type(Qt::Key_Up);
    EXPECT_LT(Score()->GetScrollPosition().y, y);
    EXPECT_EQ(pNote->GetPosition(), nPosition);
}

// --- view input -------------------------------------------------------------------------------

// One wheel turn scrolls each pane once: the echo from the other pane is
// ignored.
TEST_F(ScoreViewInputTest, OneWheelTurnScrollsEachPaneOnce)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano(false));
    Score()->SetZoom(Score()->GetZoom() * 4);
    m_w.pImage->SetZoom(Score()->GetZoom());
    QCoreApplication::processEvents();
    const int yScore = Score()->GetScrollPosition().y;
    const int yImage = m_w.pImage->GetScrollPosition().y;
    QWidget* pViewport = Viewport(Score());
    const QPoint pt(60, 60);
    QWheelEvent wheel(QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pViewport, &wheel);
    const int nStep = Score()->GetScrollPosition().y - yScore;
    EXPECT_GT(nStep, 0);
    EXPECT_EQ(m_w.pImage->GetScrollPosition().y - yImage, nStep);
    // The same turn once more moves by the same step, not by two.
    QCoreApplication::sendEvent(pViewport, &wheel);
    EXPECT_EQ(Score()->GetScrollPosition().y - yScore, 2 * nStep);
}

// Left and Right step playback while it runs and queue a scroll otherwise.
TEST_F(ScoreViewInputTest, LeftAndRightStepPlaybackWhilePlayingAndScrollOtherwise)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano(false));
    Score()->SetZoom(Score()->GetZoom() * 4);
    QCoreApplication::processEvents();
    SetPlaying(true);
    const int x = Score()->GetScrollPosition().x;
    Type(Qt::Key_Right);
    Type(Qt::Key_Left);
    EXPECT_EQ(StandInEngine::s_steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(Score()->GetScrollPosition().x, x);

    SetPlaying(false);
    QTest::keyClick(Area(), Qt::Key_Right);
    // Queued: nothing scrolled before the deferred call runs.
    EXPECT_EQ(Score()->GetScrollPosition().x, x);
    QCoreApplication::processEvents();
    EXPECT_GT(Score()->GetScrollPosition().x, x);
    EXPECT_EQ(StandInEngine::s_steps.size(), 2u);
}

// In the image pane only the hand and zoom modes reach the editing
// context; a press in the top band goes to the horizontal ruler even where
// the left band is too.
TEST_F(ScoreViewInputTest, ImagePaneClicksReachTheContextOnlyInHandOrZoomMode)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano(false));
    CBrevisto4View* pImage = m_w.pImage;
    ScoreEditingContext* pContext = pImage->GetContext();
    ASSERT_NE(pContext, nullptr);
    QWidget* pViewport = Viewport(pImage);
    const QPoint pt(80, 80);
    struct Case
    {
        DWORD nMode;
        int nDragState;
    };
    const Case cases[] = {{kModeSelect, 0}, {kModeInsert, 0}, {kModeDelete, 0}, {kModeZoom, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMode);
        SetMode(c.nMode);
        QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, pt);
        EXPECT_EQ(pContext->GetDragState(), c.nDragState);
        EXPECT_EQ(pContext->GetRubberBand() != nullptr, c.nDragState != 0);
        QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, pt);
        EXPECT_EQ(pContext->GetDragState(), 0);
    }

    // The corner where both bands meet belongs to the horizontal ruler.
    SetMode(kModeSelect);
    ViewRuler& hRuler = Score()->GetHorizontalRuler();
    ViewRuler& vRuler = Score()->GetVerticalRuler();
    // A first press activates the view, which places the markers anew.
    QTest::mouseClick(Viewport(Score()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    hRuler.RemoveAllMarkers();
    vRuler.RemoveAllMarkers();
    // A marker under the corner on each ruler, scrolled so that both lie
    // on the page.
    Score()->SetZoom(Score()->GetZoom() * 4);
    Score()->ScrollToPixel(CPoint(400, 400));
    const CPoint scroll = Score()->GetScrollPosition();
    const CPoint origin = Score()->GetPageOrigin(1);
    const double z = Score()->GetZoom();
    auto at = [z](int nScroll, int nOrigin) {
        return static_cast<int>(std::trunc((nScroll + 5.0 - nOrigin - CBrevisto4View::kBandSize) * 100.0 / z));
    };
    hRuler.AddMarker(at(scroll.x, origin.x), 700, 1, 0);
    vRuler.AddMarker(at(scroll.y, origin.y), 900, 1, 0);
    const CPoint before = Score()->GetLastPressPoint();
    QTest::mousePress(Viewport(Score()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(hRuler.GetDraggedId(), 700);
    EXPECT_EQ(vRuler.GetDraggedId(), 0);
    EXPECT_EQ(Context().GetDragState(), 0);
    EXPECT_EQ(Score()->GetLastPressPoint(), before);
    hRuler.RemoveAllMarkers();
    vRuler.RemoveAllMarkers();
    QTest::mouseRelease(Viewport(Score()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// --- range inserts ------------------------------------------------------------------------------

namespace {

// A selection of the stems of the notes, with a band dragged up or down.
struct BandSelection
{
    CSelectionRect band;
    SelectionList list;
    BandSelection(const std::vector<CNoteChunk*>& notes, bool bUpward)
    {
        ClickPoint a;
        a.y = bUpward ? 200 : 100;
        ClickPoint b;
        b.y = bUpward ? 100 : 200;
        band.Start(a);
        band.MoveTo(b);
        list.SetSelectionRect(&band);
        for (CNoteChunk* pNote : notes)
            list.Add(pNote->GetStem());
    }
};

template <typename T>
int CountLongElements(CScore& score)
{
    int n = 0;
    CPart* pPart = score.GetPart(0);
    for (int i = 0; i < pPart->GetManager()->GetStaffCount(); ++i) {
        for (CLongChunkData* pData : pPart->GetManager()->GetStaff(i)->GetLongChunks())
            n += dynamic_cast<T*>(pData) ? 1 : 0;
    }
    return n;
}

} // namespace

// A hairpin needs two stems, a trill one; each made range is one undo step
// that gives the bytes back.
TEST_F(ScoreViewInputTest, AHairpinNeedsTwoStemsATrillOneAndEachIsOneUndoStep)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CNoteChunk*> notes = Notes();
    CScore& score = *m_w.pDoc->GetScore();
    Context().SetCursorToHit(Context().FindHitRectOf(notes[0]));
    const int nUndo = UndoCount();
    const std::string before = Bytes();

    BandSelection one({notes[1]}, false);
    Context().InsertHairpin(one.list, 16506, false);
    EXPECT_EQ(UndoCount(), nUndo);
    EXPECT_EQ(CountLongElements<CHairpinChunkData>(score), 0);

    Context().InsertTrillOverSelection(one.list, false);
    EXPECT_EQ(UndoCount(), nUndo + 1);
    EXPECT_EQ(CountLongElements<CTrillChunkData>(score), 1);
    ASSERT_TRUE(m_w.pDoc->GetHistory().Undo());
    score.UpdateAllLayouts();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(CountLongElements<CTrillChunkData>(score), 0);
}

// A band dragged upwards puts the hairpin below the notes, never higher
// than six half-spaces below the bottom line; downwards above them.
TEST_F(ScoreViewInputTest, TheBandsDirectionPutsTheHairpinBelowOrAbove)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CNoteChunk*> notes = Notes();
    Context().SetCursorToHit(Context().FindHitRectOf(notes[0]));
    for (bool bUpward : {true, false}) {
        SCOPED_TRACE(bUpward);
        BandSelection sel(notes, bUpward);
        Context().InsertHairpin(sel.list, bUpward ? 16506 : 16507, false);
        CHairpinChunkData* pFound = nullptr;
        for (CLongChunkData* pData : m_w.pDoc->GetScore()->GetPart(0)->GetManager()->GetStaff(0)->GetLongChunks()) {
            auto* pHairpin = dynamic_cast<CHairpinChunkData*>(pData);
            if (pHairpin && pHairpin->GetKind() == (bUpward ? 1 : 2))
                pFound = pHairpin;
        }
        ASSERT_NE(pFound, nullptr);
        if (bUpward)
            EXPECT_LE(pFound->GetBasePitch(), 0x87FFA00);
        else
            EXPECT_GE(pFound->GetBasePitch(), 0x8800E00);
    }
}

// The real path: a band dragged over the notes with the crescendo tool makes
// one hairpin as one undo step.
TEST_F(ScoreViewInputTest, ABandDraggedWithTheHairpinToolMakesOneHairpin)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CNoteChunk*> notes = Notes();
    SetMode(kModeInsert, 16506);
    const int nUndo = UndoCount();
    Drag(NotePoint(notes[0]) + QPoint(-12, 30), NotePoint(notes[3]) + QPoint(12, -30));
    EXPECT_EQ(Context().GetDragState(), 0);
    // The hairpin and its hidden copy on the other staff of the grand staff.
    EXPECT_EQ(CountLongElements<CHairpinChunkData>(*m_w.pDoc->GetScore()), 2);
    const std::vector<CLongChunkData*>& upper =
        m_w.pDoc->GetScore()->GetPart(0)->GetManager()->GetStaff(0)->GetLongChunks();
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_FALSE(upper.front()->IsHidden());
    EXPECT_EQ(UndoCount(), nUndo + 1);
    EXPECT_EQ(Context().GetSelection(), nullptr);
}

// A tuplet over a barline is refused; the same triplet twice in voice 0
// makes the automatic tuplet offer, a different one in between resets it.
TEST_F(ScoreViewInputTest, TupletsStayInOneBarAndTheSecondEqualTripletMakesTheOffer)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    CScore& score = *m_w.pDoc->GetScore();
    CMeasure* pNext = score.GetPart(0)->GetManager()->GetSystem(1)->GetMeasure(0);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pNext, 4000);
    int nSlot = -1;
    const std::uint32_t nStem = ++*score.GetIdCounter();
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStem));
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStem));
    CNoteChunk* pNextBar = pStem->CreateNote(++*score.GetIdCounter());
    pNextBar->SetParam(kNoteParamPosition, 0x88003);
    score.UpdateAllLayouts();
    std::vector<CNoteChunk*> notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    notes.push_back(pNextBar);
    Context().SetCursorToHit(Context().FindHitRectOf(notes[0]));
    m_w.pDoc->SetOptionBool(docprop::kSuggestAutoTuplets, TRUE);
    ASSERT_TRUE(m_w.pDoc->GetOptionBool(docprop::kSuggestAutoTuplets));
    int nAsked = 0;
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        if (dynamic_cast<CCheckedMessageBox*>(&dialog))
            ++nAsked;
        dialog.EndDialog(IDNO);
    });
    const int nUndo = UndoCount();
    BandSelection across({notes[3], notes[4]}, false);
    Context().InsertTuplet(across.list, 16499, 0, 0, false);
    EXPECT_EQ(UndoCount(), nUndo);

    // Triplet, quadruplet, triplet: each differs from the one before; the
    // fourth repeats the third.
    const UINT tools[] = {16499, 16500, 16499, 16499};
    const int asked[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        BandSelection one({notes[static_cast<std::size_t>(i)]}, false);
        const int nBefore = UndoCount();
        Context().InsertTuplet(one.list, tools[i], 0, 0, false);
        EXPECT_EQ(nAsked, asked[i]);
        EXPECT_EQ(UndoCount(), nBefore + 1);
    }
    EXPECT_EQ(UndoCount(), nUndo + 4);
    SetDoModalAnswerHook(previous);
}

// --- arpeggios ------------------------------------------------------------------------------

// A chord selected on the grand staff and a third staff gives three
// joined arpeggios; without the middle staff the chain ends after the
// first.
TEST_F(ScoreViewInputTest, ArpeggiosJoinOverSelectedNeighbouringStavesOnly)
{
    if (!Started())
        return;
    m_w = OpenNew("IDR_ST_SYSTEM_ORGAN");
    ASSERT_TRUE(m_w.IsOpen());
    CScore& score = *m_w.pDoc->GetScore();
    CSystemManager* pManager = score.GetPart(0)->GetManager();
    ASSERT_GE(pManager->GetStaffCount(), 3);
    std::vector<CNoteChunk*> chord;
    for (int s = 0; s < 3; ++s) {
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pManager->GetSystem(0)->GetMeasure(s), 8000);
        ASSERT_NE(pEvent, nullptr);
        int nSlot = -1;
        const std::uint32_t nStem = ++*score.GetIdCounter();
        ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStem));
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStem));
        CNoteChunk* pLow = pStem->CreateNote(++*score.GetIdCounter());
        pLow->SetParam(kNoteParamPosition, 0x88002);
        CNoteChunk* pHigh = pStem->CreateNote(++*score.GetIdCounter());
        pHigh->SetParam(kNoteParamPosition, 0x88006);
        chord.push_back(pLow);
        chord.push_back(pHigh);
    }
    score.UpdateAllLayouts();
    ASSERT_TRUE(Context().EnsureCursor());

    SelectionList all;
    for (CNoteChunk* pNote : chord)
        all.Add(pNote);
    Context().InsertArpeggiosOverSelection(all);
    std::vector<CArpeggioChunk*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(chord[2 * i]->GetVerticalEvent()->GetArpeggio());
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    ASSERT_NE(made[2], nullptr);
    EXPECT_EQ(made[0]->GetLower(), made[1]);
    EXPECT_EQ(made[1]->GetLower(), made[2]);
    EXPECT_EQ(made[0]->GetTop(), 0x88006);
    EXPECT_EQ(made[0]->GetBottom(), 0x88002);
    ASSERT_TRUE(m_w.pDoc->GetHistory().Undo());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chord[2 * i]->GetVerticalEvent()->GetArpeggio(), nullptr);

    SelectionList gap;
    for (int i : {0, 1, 4, 5})
        gap.Add(chord[static_cast<std::size_t>(i)]);
    Context().InsertArpeggiosOverSelection(gap);
    EXPECT_NE(chord[0]->GetVerticalEvent()->GetArpeggio(), nullptr);
    EXPECT_EQ(chord[0]->GetVerticalEvent()->GetArpeggio()->GetLower(), nullptr);
    EXPECT_EQ(chord[4]->GetVerticalEvent()->GetArpeggio(), nullptr);
}

// Shape mode: the handle of a pedal line's middle change (kind 2) dragged
// past the line's last step makes that step the last one, whose handles are
// of another kind: the drag ends and commits at that move, before the
// button is released.
TEST_F(ScoreViewInputTest, AShapeDragEndsWhenTheHandleLosesItsIdentity)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    CNoteChunk* pNote = Notes()[0];
    CMeasure* pMeasure = pNote->GetStem()->GetMeasure();
    ASSERT_NE(pMeasure, nullptr);
    CLongPedalChunkData* pPedal = InsertLongPedal(nullptr, kLongPedalKindBracket, pMeasure, 4096, pMeasure, 16384);
    ASSERT_NE(pPedal, nullptr);
    CLongPedalStepChunk* pChange = InsertPedalStep(nullptr, pMeasure, 8192, pPedal);
    ASSERT_NE(pChange, nullptr);
    ASSERT_EQ(pChange->GetRole(), PedalStepRole::Middle);
    // Laid out again, as an edit does: the rows take the line's pieces.
    m_w.pDoc->GetScore()->GetPart(0)->Repaginate();
    Score()->RedrawChanged();
    QCoreApplication::processEvents();
    ASSERT_NE(Context().FindHitRectOf(pNote), nullptr);
    Context().SetCursorToHit(Context().FindHitRectOf(pNote));
    SetMode(kModeNudge);
    Score()->RedrawChanged();
    QCoreApplication::processEvents();
    StaffRowLayout* pRow = FirstRow();
    DisplayItem* pItem = ItemOf(pRow, pChange);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->kind, 2);
    ASSERT_TRUE(pItem->deviceX != 0 || pItem->deviceY != 0);
    const QPoint pt = HandlePoint(*pItem);
    const int nUndo = UndoCount();
    Move(pt);
    Press(pt);
    ASSERT_EQ(Context().GetDragState(), 8);
    // A little to the right: still the middle step, the drag goes on.
    Move(pt + QPoint(4, 0), Qt::LeftButton);
    EXPECT_EQ(Context().GetDragState(), 8);
    EXPECT_EQ(pChange->GetRole(), PedalStepRole::Middle);
    // Past the last step: the drag ends at this move.
    const QPoint end = ClientAt(pRow, pRow->GetExtent().left + pMeasure->GetLeftX() + pMeasure->GetSystemWidth() * 3 / 4,
                                0x88004);
    Move(QPoint(end.x(), pt.y()), Qt::LeftButton);
    EXPECT_EQ(pChange->GetRole(), PedalStepRole::Last);
    EXPECT_EQ(Context().GetDragState(), 0);
    EXPECT_EQ(Context().GetTransaction()->GetDepth(), 0);
    EXPECT_EQ(UndoCount(), nUndo + 1);
    // Further moves with the button down drag nothing.
    const std::string after = Bytes();
    Move(QPoint(pt.x(), pt.y()), Qt::LeftButton);
    Release(pt);
    EXPECT_EQ(Bytes(), after);
    EXPECT_EQ(UndoCount(), nUndo + 1);
}

// Shape mode: the handle of a note head or of a rest dragged up two staff
// steps moves the element there, as one undo step.
TEST_F(ScoreViewInputTest, AShapeDragOfANoteOrRestHandleMovesIt)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    CNoteChunk* pNote = Notes()[0];
    CMeasure* pLower = m_w.pDoc->GetScore()->GetPart(0)->GetManager()->GetSystem(0)->GetMeasure(1);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pLower, 0x2000);
    ASSERT_NE(pEvent, nullptr);
    CRestChunk* pRest = InsertRest(nullptr, pEvent, 0, 4);
    ASSERT_NE(pRest, nullptr);
    m_w.pDoc->GetScore()->UpdateAllLayouts();
    m_w.pDoc->GetScore()->GetPart(0)->Repaginate();
    Score()->RedrawChanged();
    QCoreApplication::processEvents();
    struct Case
    {
        const char* name;
        CChunk* pChunk;
        std::function<std::int32_t()> position;
    };
    const Case cases[] = {
        {"note head", pNote, [pNote] { return static_cast<std::int32_t>(pNote->GetPosition()); }},
        {"rest", pRest, [pRest] { return pRest->GetPosition(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score()->RedrawChanged();
        QCoreApplication::processEvents();
        ChunkHitRect* pHit = Context().FindHitRectOf(c.pChunk);
        ASSERT_NE(pHit, nullptr);
        StaffRowLayout* pRow = pHit->row;
        Context().SetCursorToHit(pHit);
        SetMode(kModeNudge);
        Score()->RedrawChanged();
        QCoreApplication::processEvents();
        DisplayItem* pItem = ItemOf(pRow, c.pChunk);
        ASSERT_NE(pItem, nullptr);
        ASSERT_TRUE(pItem->deviceX != 0 || pItem->deviceY != 0);
        const std::int32_t nBefore = c.position();
        const QPoint pt = HandlePoint(*pItem);
        const QPoint target = ClientAt(pRow, pRow->GetExtent().left + pItem->anchorX, nBefore + 2);
        const int nUndo = UndoCount();
        Move(pt);
        Press(pt);
        ASSERT_EQ(Context().GetDragState(), 8);
        Move(QPoint(pt.x(), (pt.y() + target.y()) / 2), Qt::LeftButton);
        Move(QPoint(pt.x(), target.y()), Qt::LeftButton);
        Release(QPoint(pt.x(), target.y()));
        EXPECT_EQ(Context().GetDragState(), 0);
        EXPECT_EQ(c.position(), nBefore + 2);
        EXPECT_EQ(UndoCount(), nUndo + 1);
        ASSERT_TRUE(m_w.pDoc->GetHistory().Undo());
        EXPECT_EQ(c.position(), nBefore);
    }
}

// Shape mode: a press on a drawn handle of a slur opens "Edit object's
// shape and position" (drag state 8); the moves drag it inside that group
// and the release leaves one undo step.
TEST_F(ScoreViewInputTest, AShapeDragIsOneUndoStep)
{
    if (!Started())
        return;
    ASSERT_TRUE(OpenPiano());
    const std::vector<CNoteChunk*> notes = Notes();
    Context().SetCursorToHit(Context().FindHitRectOf(notes[0]));
    BandSelection sel(notes, false);
    Context().InsertSlurOverSelection(sel.list, false);
    SetMode(kModeNudge);
    Score()->RedrawChanged();
    StaffRowLayout* pRow = FirstRow();
    DisplayItem* pItem = nullptr;
    for (std::int32_t nIndex : pRow->GetDisplayList()) {
        DisplayItem* pEach = pRow->GetPools().displayItems->Get(nIndex);
        if (pEach && pEach->chunk && pEach->chunk->GetTag() != EnfTag("note") && pEach->chunk->GetTag() != EnfTag("stem") &&
            (pEach->deviceX != 0 || pEach->deviceY != 0) && !pItem)
            pItem = pEach;
    }
    ASSERT_NE(pItem, nullptr);
    const QPoint pt = HandlePoint(*pItem);
    const std::string before = Bytes();
    const int nUndo = UndoCount();
    Move(pt);
    Press(pt);
    ASSERT_EQ(Context().GetDragState(), 8);
    EXPECT_EQ(Context().GetTransaction()->GetDepth(), 1);
    Move(pt - QPoint(0, 12), Qt::LeftButton);
    Move(pt - QPoint(0, 24), Qt::LeftButton);
    Release(pt - QPoint(0, 24));
    EXPECT_EQ(Context().GetDragState(), 0);
    EXPECT_EQ(Context().GetTransaction()->GetDepth(), 0);
    EXPECT_NE(Bytes(), before);
    EXPECT_EQ(UndoCount(), nUndo + 1);
}
