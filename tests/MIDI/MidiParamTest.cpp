// Event parameters: number, percent, time, duration, hex and text reading
// and showing, the in-place editors and applying a change to the event with
// undo.
#include "MIDI/MidiParams.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTestSupport.h"

#include "GDI/GdiObjects.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <climits>
#include <memory>
#include <vector>

using namespace bv;

namespace midi_param_test {

// The application's settings the parameters read, for one test.
class SettingsScope
{
public:
    // GetGlobalApp() hands back the pointer itself by reference, so the scope can swap its own
    // owner in and put the old one back later. Time display starts at 0 (system, beat and tick
    // form) and velocity display at 1 (plain values); tests switch them with Set.
    SettingsScope()
    {
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(kMidiSettingTimeDisplay, false, 0);
        m_owner.RegisterInt(kMidiSettingVelocityDisplay, false, 1);
        // Each channel gets a colour of its own, so a list that looks up the wrong index fails.
        // Channel 3 gives 0x010000 * 3 + 1 = 0x030001, the number the channel list test expects.
        for (UINT n = 0; n < 16; ++n)
            m_owner.RegisterDword(kMidiSettingChannelColor + n, false, 0x010000 * n + 1);
        // Voice colours end differently from the channel colours (2, 0xCE, 0x19A, 0x266), so a
        // list that takes them from the wrong table is noticed.
        for (UINT n = 0; n < 4; ++n)
            m_owner.RegisterDword(kMidiSettingVoiceColor + n, false, 0x0000CC * n + 2);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // The destructor body runs before m_owner is destroyed, so the global pointer never refers to
    // a dead owner. Nested scopes must end in reverse order for the right pointer to come back.
    ~SettingsScope() { GetGlobalApp() = m_pOld; }
    // A copy would hold the same saved pointer and put it back a second time, possibly while the
    // first scope is still in use.
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    void Set(UINT nId, int nValue) { m_owner.SetSettingInt(nId, nValue); }

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

std::vector<BYTE> Bytes(std::initializer_list<int> values)
{
    std::vector<BYTE> out;
    for (int v : values)
        out.push_back(static_cast<BYTE>(v));
    return out;
}

// ---------------------------------------------------------------------------
// Reading numbers

TEST(MidiParamNumbers, ParseAndValidateTable)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool taken;
        int plain;   // value of a plain parameter afterwards (start 7)
        int bounded; // value of a 0-127 parameter afterwards (start 7)
    };
    // Leading digits are enough ("12abc" gives 12), but text that starts with no number is refused
    // and leaves the 7. A zero counts only when nothing follows it: "0abc" is refused, while empty
    // text reads as 0. Numbers too large for an int stop at INT_MAX or INT_MIN, and the bounded
    // parameter then clamps to 0-127, so "+300" becomes 127.
    const Case cases[] = {
        {"12abc", true, true, 12, 12},
        {"abc", false, false, 7, 7},
        {"", true, true, 0, 0},
        {"-40", true, true, -40, 0},
        {"  9", true, true, 9, 9},
        {"+300", true, true, 300, 127},
        {"0abc", false, false, 7, 7},
        {"-", false, false, 7, 7},
        {"99999999999", true, true, INT_MAX, 127},
        {"-99999999999", true, true, INT_MIN, 0},
    };
    // Both parameters are built anew for each row, so a refused text must show the starting 7 and
    // not a value left by the row before.
    for (const Case& c : cases) {
        CMidiNumericParam plain(7, nullptr, 5, "");
        CMidiNumericBoundParam bounded(7, 0, 127, nullptr, 5, "");
        EXPECT_EQ(plain.Validate(c.text), c.valid) << c.text;
        EXPECT_EQ(plain.Parse(c.text), c.taken) << c.text;
        EXPECT_EQ(plain.GetValue(), c.plain) << c.text;
        EXPECT_EQ(bounded.Parse(c.text), c.taken) << c.text;
        EXPECT_EQ(bounded.GetValue(), c.bounded) << c.text;
        // IsChanged compares with the starting value, so a refused text leaves the parameter
        // unchanged.
        EXPECT_EQ(plain.IsChanged(), c.plain != 7) << c.text;
    }
}

TEST(MidiParamNumbers, BoundsAndAllowedCharacters)
{
    // Both ends belong to the range: -8192 is inside and 8192 is the first value outside. SetValue
    // doesn't refuse 9000 but pulls it to the nearer end, 8191.
    CMidiNumericBoundParam p(0, -8192, 8191, nullptr, 5, "");
    EXPECT_TRUE(p.IsInBounds(-8192));
    EXPECT_FALSE(p.IsInBounds(8192));
    p.SetValue(9000);
    EXPECT_EQ(p.GetValue(), 8191);
    EXPECT_EQ(p.GetText(), "8191");
    EXPECT_EQ(p.GetAllowedChars(), "+-0123456789");
    // The last argument is the number base. Base 16 adds the letters in both cases to the allowed
    // characters, and "1f" reads as 1 * 16 + 15 = 31.
    CMidiNumericParam hex(0, nullptr, 5, "", 16);
    EXPECT_EQ(hex.GetAllowedChars(), "+-0123456789aAbBcCdDeEfF");
    EXPECT_TRUE(hex.Parse("1f"));
    EXPECT_EQ(hex.GetValue(), 31);
    EXPECT_TRUE(CMidiNumericParam(0, nullptr, 5, "").IsInBounds(INT_MIN));
}

TEST(MidiParamNumbers, PercentModeFollowsTheSetting)
{
    SettingsScope settings;
    CMidiNumericBoundParam velocity(64, 0, 127, nullptr, 5, "", 10, kMidiSettingVelocityDisplay);
    EXPECT_EQ(velocity.GetText(), "64"); // 1283 = 1: plain values
    // The parameter looks the setting up when asked, so one that already exists switches to
    // percent without being rebuilt. 64 of 127 is 50.4 percent, shown as 50.
    settings.Set(kMidiSettingVelocityDisplay, 0);
    ASSERT_TRUE(velocity.IsPercentMode());
    EXPECT_EQ(velocity.GetText(), "50 %");

    struct Case
    {
        const char* text;
        int value;
        const char* shown;
    };
    // Reading cuts the fraction off while showing rounds to the nearest: 50 percent of 127 is 63.5
    // and becomes 63, and 63 is 49.6 percent and shows as 50 again. Values above 100 percent clamp
    // to 127. Unlike plain mode, "abc" is taken here and gives 0.
    const Case cases[] = {
        {"50 %", 63, "50 %"}, {"100", 127, "100 %"}, {"0", 0, "0 %"},
        {"150", 127, "100 %"}, {"abc", 0, "0 %"}, {"1", 1, "1 %"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(velocity.Parse(c.text)) << c.text;
        EXPECT_EQ(velocity.GetValue(), c.value) << c.text;
        EXPECT_EQ(velocity.GetText(), c.shown) << c.text;
    }

    // A parameter without a percent setting, or with an empty range, stays
    // plain.
    CMidiNumericBoundParam plain(64, 0, 127, nullptr, 5, "");
    EXPECT_EQ(plain.GetText(), "64");
    // A range from 5 to 5 has no width to take a percentage of, so percent mode stays off even
    // though the setting asks for it.
    CMidiNumericBoundParam single(5, 5, 5, nullptr, 5, "", 10, kMidiSettingVelocityDisplay);
    EXPECT_FALSE(single.IsPercentMode());
    EXPECT_EQ(single.GetText(), "5");
}

TEST(MidiParamNumbers, PercentModeNeedsTheSettingsSet)
{
    // The pointer is saved and put back by hand because SettingsScope would install an owner, and
    // this test needs none. Without an owner the velocity falls back to plain values.
    IPropertiesOwner* pOld = GetGlobalApp();
    GetGlobalApp() = nullptr;
    CMidiNumericBoundParam velocity(64, 0, 127, nullptr, 5, "", 10, kMidiSettingVelocityDisplay);
    EXPECT_FALSE(velocity.IsPercentMode());
    EXPECT_EQ(velocity.GetText(), "64");
    // The pointer is global, so leaving it null would carry over into the tests that run
    // afterwards in the same process.
    GetGlobalApp() = pOld;
}

TEST(MidiParamTexts, KeySignatureAndTonality)
{
    res::RegisterResourceStringTable();
    // The sign picks the accidental and the size gives the count: -3 is three flats, 2 is two
    // sharps, and 0 shows the key name C instead of a count.
    const std::pair<int, const char*> keys[] = {{-7, "7 b"}, {-3, "3 b"}, {0, "C"}, {2, "2 #"}, {7, "7 #"}};
    for (const auto& [key, text] : keys)
        EXPECT_EQ(CMidiKeySignatureParam(key, nullptr, 5, "").GetText(), text);
    CMidiKeySignatureParam clamped(0, nullptr, 5, "");
    clamped.SetValue(-9);
    EXPECT_EQ(clamped.GetValue(), -7);
    EXPECT_EQ(CMidiTonalityParam(0, nullptr, 6, "").GetText(), "major");
    EXPECT_EQ(CMidiTonalityParam(1, nullptr, 6, "").GetText(), "minor");
}

// ---------------------------------------------------------------------------
// Hex data and text

TEST(MidiParamData, HexDataTable)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool taken;
        std::vector<BYTE> bytes; // afterwards; the start is 01 02
    };
    // Validate looks only at the characters, which must be upper-case hex digits or spaces, while
    // Parse also checks the groups. That is why "F07" passes the first and fails the second. One
    // digit makes a whole byte ("7" is 0x07), extra spaces are skipped, and a failed Parse keeps
    // the old bytes 01 02.
    const Case cases[] = {
        {"F0 7E 7F", true, true, Bytes({0xF0, 0x7E, 0x7F})},
        {"f0", false, false, Bytes({1, 2})},
        {"F0 7G", false, false, Bytes({1, 2})},
        {"F07", true, false, Bytes({1, 2})},   // three digits are no byte
        {"F0 123 7F", true, false, Bytes({1, 2})},
        {"  7  A ", true, true, Bytes({0x07, 0x0A})},
        {"", true, true, Bytes({})},
    };
    const BYTE start[] = {1, 2};
    for (const Case& c : cases) {
        CMidiHexDataParam p(2, start, nullptr, 5, "");
        EXPECT_EQ(p.Validate(c.text), c.valid) << c.text;
        EXPECT_EQ(p.Parse(c.text), c.taken) << c.text;
        EXPECT_EQ(p.GetBytes(), c.bytes) << c.text;
        EXPECT_EQ(p.IsChanged(), c.bytes != Bytes({1, 2})) << c.text;
    }
    const BYTE sysex[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    CMidiHexDataParam p(5, sysex, nullptr, 5, "");
    // Every byte is written as two digits and a space, so the text ends in a space and Parse has
    // to accept one there.
    EXPECT_EQ(p.GetText(), "7E 7F 09 01 F7 ");
    EXPECT_EQ(p.GetAllowedChars(), "0123456789ABCDEF ");
    // With a count of 0 the data pointer may be null.
    EXPECT_EQ(CMidiHexDataParam(0, nullptr, nullptr, 5, "").GetText(), "");
}

TEST(MidiParamData, StringIsCutToItsMaximum)
{
    // The last argument is the longest text kept. Validate doesn't look at the length; Parse does
    // the cutting, so "abcdef" is taken and becomes "abcd".
    CMidiStringParam limited("abc", nullptr, 5, "", 4);
    EXPECT_FALSE(limited.IsChanged());
    EXPECT_TRUE(limited.Validate("anything at all"));
    EXPECT_TRUE(limited.Parse("abcdef"));
    EXPECT_EQ(limited.GetText(), "abcd");
    EXPECT_TRUE(limited.IsChanged());
    CMidiStringParam open("", nullptr, 5, "");
    EXPECT_TRUE(open.Parse("a rather long text"));
    EXPECT_EQ(open.GetText(), "a rather long text");
    // An empty list of allowed characters means no restriction, not that nothing may be typed; the
    // edit box test below relies on this.
    EXPECT_EQ(open.GetAllowedChars(), "");
}

// ---------------------------------------------------------------------------
// Times and durations of events in a sequence: one part of four 4/4 systems
// (480 ticks each at division 120) with two tracks.

class MidiParamEventFixture : public ::testing::Test
{
protected:
    // Members are built in order and destroyed in reverse, so the settings are in place before the
    // document is made and until after it is gone.
    SettingsScope settings;
    miditest::MidiModelFixtureDoc doc{1, 4, 2};

    CMidiPart* Part() { return doc.Midi().GetPart(0); }
    CMidiTrack* Track() { return Part()->GetTrack(1); }
    CMidiMeasure* Measure(int nSystem) { return Part()->GetSystem(nSystem)->GetMeasureForTrack(Track()); }
    template <class Event>
    Event* Attach(Event* pEvent, int nSystem, int nOffset)
    {
        // The offset counts from the start of the system, and both the played and the notated
        // offset get it. An event at offset 100 in system 1 therefore lies at 480 + 100 = 580.
        pEvent->SetTimes(nOffset, nOffset);
        Measure(nSystem)->AddEvent(pEvent);
        return pEvent;
    }
    CMidiChannelPressure* Pressure(int nSystem, int nOffset)
    {
        return Attach(new CMidiChannelPressure(doc.Midi().NextObjectId()), nSystem, nOffset);
    }
};

TEST_F(MidiParamEventFixture, TimeInMeasureBeatTickForm)
{
    CMidiTimeParam time(Pressure(1, 100), 2, "");
    EXPECT_EQ(time.GetValue(), 580);
    EXPECT_EQ(time.GetText(), doc.Midi().FormatTime(580));
    EXPECT_EQ(time.GetAllowedChars(), "0123456789:");
    struct Case
    {
        const char* text;
        bool taken;
        int value; // afterwards; starts at 580
    };
    // Systems and beats count from 1 and ticks from 0, so "4:4:119" is 3 * 480 + 3 * 120 + 119 =
    // 1919, the last tick of the sequence. Parts left out mean the start: "3" is 960 and "1:2" is
    // 120. A system or beat of 0 or a negative tick is refused.
    const Case cases[] = {
        {"2:1:0", true, 480},  {"0:1:0", false, 580}, {"1:0:5", false, 580}, {"1:1:-1", false, 580},
        {"3", true, 960},      {"1:2", true, 120},    {"4:4:119", true, 1919}, {"", true, 0},
    };
    for (const Case& c : cases) {
        // All rows share one parameter, so it goes back to 580 first; otherwise a refused row
        // would show the value of the row before.
        time.SetValue(580);
        EXPECT_EQ(time.Validate(c.text), c.taken) << c.text;
        EXPECT_EQ(time.Parse(c.text), c.taken) << c.text;
        EXPECT_EQ(time.GetValue(), c.value) << c.text;
    }
}

TEST_F(MidiParamEventFixture, TimeAsPlainTicks)
{
    settings.Set(kMidiSettingTimeDisplay, 1);
    CMidiTimeParam time(Pressure(0, 30), 2, "");
    EXPECT_EQ(time.GetAllowedChars(), "0123456789");
    EXPECT_EQ(time.GetText(), doc.Midi().FormatTime(30));
    EXPECT_TRUE(time.Parse("480"));
    EXPECT_EQ(time.GetValue(), 480);
    EXPECT_FALSE(time.Parse("abc"));
    EXPECT_FALSE(time.Validate("x1"));
    // A minus sign can't be typed here, since it isn't among the allowed characters, but Parse
    // still takes it and raises the value to 0.
    EXPECT_TRUE(time.Parse("-5"));
    EXPECT_EQ(time.GetValue(), 0); // times are never negative
}

TEST(MidiParamTime, NeedsTheEventsSequence)
{
    SettingsScope settings;
    // This event sits in no measure, so there is no sequence to turn ticks into systems and beats.
    // Showing gives empty text and Parse refuses, while Validate checks only the form of the text
    // and still says yes.
    CMidiChannelPressure detached(1);
    CMidiTimeParam time(&detached, 2, "");
    EXPECT_EQ(time.GetText(), "");
    EXPECT_TRUE(time.Validate("2:1:0"));
    EXPECT_FALSE(time.Parse("2:1:0"));
    CMidiDurationParam duration(&detached, 3, "");
    EXPECT_EQ(duration.GetText(), "");
    EXPECT_FALSE(duration.Parse("0:1:0"));
}

TEST_F(MidiParamEventFixture, DurationCoversTheWholeNoteChain)
{
    // Three quarters from beat 4 of system 0: cut at the barline, 120 + 240 ticks.
    auto* pNote = Attach(new CMidiNote(doc.Midi().NextObjectId(), 60, 64, 360, 0), 0, 360);
    ASSERT_TRUE(Track()->SetNoteDuration(pNote, 360));
    // The second parameter below is built from the next piece, so the test must stop here if the
    // note wasn't split.
    ASSERT_NE(pNote->GetNextPiece(), nullptr);

    CMidiDurationParam first(pNote, 3, "");
    // Starting from the later piece gives the same 360, the length of the whole chain and not the
    // 240 ticks of that piece alone.
    CMidiDurationParam second(pNote->GetNextPiece(), 3, "");
    EXPECT_EQ(first.GetValue(), 360);
    EXPECT_EQ(second.GetValue(), 360);
    EXPECT_EQ(first.GetText(), "0:3:0000");

    struct Case
    {
        const char* text;
        bool taken;
        int value; // afterwards; starts at 360
    };
    // Durations count from 0, unlike times: "1:1:10" is 480 + 120 + 10 = 610. A beat left out
    // counts as 1, so a lone "2" gives 2 * 480 + 120 = 1080. A negative number in any part is
    // refused and the 360 stays.
    const Case cases[] = {
        {"0:0:0", true, 0}, {"1:1:10", true, 610}, {"2", true, 1080}, {"-1:0:0", false, 360}, {"0:2:-3", false, 360},
    };
    for (const Case& c : cases) {
        first.SetValue(360);
        EXPECT_EQ(first.Validate(c.text), c.taken) << c.text;
        EXPECT_EQ(first.Parse(c.text), c.taken) << c.text;
        EXPECT_EQ(first.GetValue(), c.value) << c.text;
    }
    first.SetValue(610);
    // 610 ticks hold one system of 480, then one beat of 120, with 10 ticks left, which are padded
    // to four digits.
    EXPECT_EQ(first.GetText(), "1:1:0010");
    settings.Set(kMidiSettingTimeDisplay, 1);
    EXPECT_EQ(first.GetText(), "610");
}

// ---------------------------------------------------------------------------
// Applying to the event

TEST_F(MidiParamEventFixture, VelocityInPercentAppliesAndUndoes)
{
    settings.Set(kMidiSettingVelocityDisplay, 0);
    auto* pNote = Attach(new CMidiNote(doc.Midi().NextObjectId(), 60, 64, 0, 120), 0, 0);
    // The caller owns the parameter that CreateParam returns.
    std::unique_ptr<CMidiParam> param(pNote->CreateParam(MIDIPARAM_P1));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->GetText(), "50 %");
    EXPECT_FALSE(param->Apply(&doc.Transaction())); // unchanged: nothing to do
    EXPECT_EQ(doc.History().Count(), 0);

    // The text is the one already shown, yet the value changes, because 50 percent reads back as
    // 63 and not 64. That makes the parameter changed, so Apply now has something to do.
    ASSERT_TRUE(param->Parse("50 %"));
    // Apply runs between Begin and End so that the new velocity can be taken back with one Undo.
    doc.Transaction().Begin(0);
    EXPECT_TRUE(param->Apply(&doc.Transaction()));
    doc.Transaction().End();
    EXPECT_EQ(pNote->GetOnVelocity(), 63);
    EXPECT_FALSE(param->IsChanged()); // reloaded from the event
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(pNote->GetOnVelocity(), 64);
}

TEST_F(MidiParamEventFixture, TempoParameterZeroChangesNothingAndSixtyOneApplies)
{
    auto* pTempo = Attach(new CMidiTempo(doc.Midi().NextObjectId()), 0, 0);
    std::unique_ptr<CMidiParam> param(pTempo->CreateParam(MIDIPARAM_P1));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->GetText(), "120");

    // This parameter is built directly on the same event with a value of 0, for which no length of
    // a quarter exists. Apply returns false, the event keeps its tempo, and a transaction in which
    // nothing happened adds no entry to the history.
    CMidiNumericParam zero(120, pTempo, MIDIPARAM_P1, "");
    zero.SetValue(0);
    doc.Transaction().Begin(0);
    EXPECT_FALSE(zero.Apply(&doc.Transaction()));
    doc.Transaction().End();
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
    EXPECT_EQ(doc.History().Count(), 0);

    ASSERT_TRUE(param->Parse("61"));
    doc.Transaction().Begin(0);
    // The event keeps microseconds per quarter, not the number shown: 120 is 60000000 / 120 =
    // 500000, and 61 gives 983606.56, cut to 983606. Reading that back still gives 61, so the
    // parameter counts as unchanged afterwards.
    param->Apply(&doc.Transaction()); // the answer is the event's
    doc.Transaction().End();
    EXPECT_FALSE(param->IsChanged());
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 983606);
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
}

TEST_F(MidiParamEventFixture, ReloadTakesTheEventsValues)
{
    auto* pNote = Attach(new CMidiNote(doc.Midi().NextObjectId(), 60, 64, 0, 120), 1, 0);
    CMidiPitchParam pitch(pNote, 4, "");
    CMidiTimeParam time(pNote, 2, "");
    EXPECT_EQ(pitch.GetValue(), 60);
    pitch.SetValue(200);
    EXPECT_EQ(pitch.GetValue(), 127);
    EXPECT_TRUE(pitch.IsChanged());
    // The key is changed behind the parameter's back, which keeps its own copy until Reload
    // fetches 72 and makes it the new starting value.
    pNote->SetKey(72);
    pitch.Reload();
    EXPECT_EQ(pitch.GetValue(), 72);
    EXPECT_FALSE(pitch.IsChanged());

    // An event of another kind keeps the event value.
    CMidiPitchParam other(55, Pressure(0, 0), 4, "");
    // A pressure event has no key to read, so Reload drops the 3 and returns to the 55 given to
    // the constructor.
    other.SetValue(3);
    other.Reload();
    EXPECT_EQ(other.GetValue(), 55);

    EXPECT_EQ(time.GetValue(), 480);
    // The note moves to offset 10 in system 1, so Reload gives 480 + 10 = 490.
    pNote->SetTimes(10, 10);
    time.Reload();
    EXPECT_EQ(time.GetValue(), 490);
    EXPECT_FALSE(time.IsChanged());
}

// ---------------------------------------------------------------------------
// Editors

class MidiParamEditorFixture : public ::testing::Test
{
protected:
    // The application comes first because Qt needs it before any widget is made, and as the first
    // member it is also destroyed last.
    bvtest::ScopedGuiApp app;
    SettingsScope settings;
    std::unique_ptr<QWidget> form;
    CWnd parent;
    const CRect rect{0, 0, 80, 20};

    void SetUp() override
    {
        RegisterEditControls();
        form = std::make_unique<QWidget>();
        ASSERT_TRUE(parent.Attach(form.get()));
    }
    // The editors are destroyed and the form is let go while it still exists. The form stays with
    // its unique_ptr, which deletes it once the fixture ends.
    void TearDown() override
    {
        parent.DestroyChildren();
        parent.Detach();
    }
    static void Type(QWidget* pWidget, char ch)
    {
        // The key code is 0 and only the text carries the character, so the filter has to work
        // from the text. sendEvent returns after the widget has handled the event, so the result
        // can be checked at once.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
        QCoreApplication::sendEvent(pWidget, &press);
    }
};

TEST_F(MidiParamEditorFixture, EditBoxShowsTheTextAndRefusesOtherCharacters)
{
    CMidiNumericBoundParam value(42, 0, 127, nullptr, 6, "");
    std::unique_ptr<CWnd> pWnd(value.CreateEditor(rect, &parent, 300));
    auto* pEdit = dynamic_cast<CMidiParamEdit*>(pWnd.get());
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->GetParam(), &value);
    const DWORD dwStyle = pEdit->GetStyle();
    // Comparing the masked value with the whole style requires every one of its bits and leaves
    // other bits free.
    EXPECT_EQ(dwStyle & kMidiParamEditStyle, kMidiParamEditStyle);
    auto* pLine = qobject_cast<QLineEdit*>(pEdit->m_hWnd);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->text(), "42");

    pLine->setText("");
    // The filter judges each character by itself and not its place, so the minus sign is kept even
    // after "12". The 'x', the space and the percent sign are dropped.
    for (char ch : {'1', 'x', '2', ' ', '%', '-'})
        Type(pLine, ch);
    EXPECT_EQ(pLine->text(), "12-");

    pLine->setText("99");
    EXPECT_TRUE(value.ReadEditor(pEdit));
    EXPECT_EQ(value.GetValue(), 99);
    // setText goes round the key filter, which is how letters get into the box. ReadEditor then
    // has to refuse them and keep the 99 read before.
    pLine->setText("abc");
    EXPECT_FALSE(value.ReadEditor(pEdit));
    EXPECT_EQ(value.GetValue(), 99);

    // A text parameter takes any character.
    CMidiStringParam text("", nullptr, 5, "");
    std::unique_ptr<CWnd> pTextWnd(text.CreateEditor(rect, &parent, 301));
    auto* pTextLine = qobject_cast<QLineEdit*>(pTextWnd->m_hWnd);
    ASSERT_NE(pTextLine, nullptr);
    for (char ch : {'a', '%', ':'})
        Type(pTextLine, ch);
    EXPECT_EQ(pTextLine->text(), "a%:");
    EXPECT_TRUE(text.ReadEditor(pTextWnd.get()));
    EXPECT_EQ(text.GetText(), "a%:");
    EXPECT_FALSE(text.ReadEditor(nullptr));
}

CString ProgramName(int nKind, int nProgram)
{
    CString str;
    str.Format("program %d of %d", nProgram, nKind);
    return str;
}

TEST_F(MidiParamEditorFixture, ListsSelectTheValueAndReadTheChoice)
{
    // One row per kind of list: the number of entries, the first text (null when it isn't
    // checked), the entry selected for the starting value, and an entry to choose with the value
    // it must give.
    struct Case
    {
        std::unique_ptr<CMidiNumericParam> param;
        int count;
        const char* first;
        int selected;
        int choose;
        int chosenValue;
    };
    std::vector<Case> cases;
    // The entry is 127 minus the key, so key 60 is entry 67 and entry 0 is key 127.
    cases.push_back({std::make_unique<CMidiPitchParam>(60, nullptr, 4, ""), 128, nullptr, 67, 0, 127});
    // The entry is the key signature plus 7: -3 is entry 4, and entry 9 gives 2.
    cases.push_back({std::make_unique<CMidiKeySignatureParam>(-3, nullptr, 5, ""), 15, "7 b", 4, 9, 2});
    cases.push_back({std::make_unique<CMidiMetrumNumerator>(3, nullptr, 5, ""), 32, "1", 2, 31, 32});
    // Entries are powers of two: 8 is entry 3 and entry 6 is 64. The numerator list above simply
    // starts at 1, so its entry is the value minus 1.
    cases.push_back({std::make_unique<CMidiMetrumDenominator>(8, nullptr, 6, ""), 7, "1", 3, 6, 64});
    cases.push_back({std::make_unique<CMidiInstrumentParam>(5, nullptr, 5, ""), 128, nullptr, 5, 10, 10});
    for (Case& c : cases) {
        std::unique_ptr<CWnd> pWnd(c.param->CreateEditor(rect, &parent, 310));
        auto* pCombo = dynamic_cast<CMidiParamCombo*>(pWnd.get());
        ASSERT_NE(pCombo, nullptr);
        EXPECT_EQ(pCombo->GetStyle() & kMidiParamComboStyle, kMidiParamComboStyle);
        QComboBox* pWidget = pCombo->GetComboWidget();
        ASSERT_NE(pWidget, nullptr);
        EXPECT_EQ(pWidget->count(), c.count);
        if (c.first) {
            EXPECT_EQ(pWidget->itemText(0).toStdString(), c.first);
        }
        EXPECT_EQ(pCombo->GetCurSel(), c.selected);
        pCombo->SetCurSel(c.choose);
        EXPECT_TRUE(c.param->ReadEditor(pCombo));
        EXPECT_EQ(c.param->GetValue(), c.chosenValue);
        // With nothing selected there is no value to read, so ReadEditor fails and the earlier
        // choice stays.
        pCombo->SetCurSel(-1);
        EXPECT_FALSE(c.param->ReadEditor(pCombo));
        EXPECT_EQ(c.param->GetValue(), c.chosenValue);
    }
    // Program names come from the naming table.
    const MidiProgramNameFunction old = SetMidiProgramNameFunction(&ProgramName);
    CMidiInstrumentParam program(5, nullptr, 5, "");
    std::unique_ptr<CWnd> pProgramWnd(program.CreateEditor(rect, &parent, 312));
    QComboBox* pPrograms = dynamic_cast<CComboBox*>(pProgramWnd.get())->GetComboWidget();
    EXPECT_EQ(pPrograms->itemText(0).toStdString(), "program 0 of 0");
    EXPECT_EQ(pPrograms->itemText(127).toStdString(), "program 127 of 0");
    // The naming function is shared by the whole program, so the earlier one is put back for the
    // tests that follow.
    SetMidiProgramNameFunction(old);

    // The pitch list runs from the highest key down.
    CMidiPitchParam pitch(0, nullptr, 4, "");
    std::unique_ptr<CWnd> pWnd(pitch.CreateEditor(rect, &parent, 311));
    QComboBox* pWidget = dynamic_cast<CComboBox*>(pWnd.get())->GetComboWidget();
    EXPECT_EQ(pWidget->itemText(0).toStdString(), std::string(MidiKeyName(127)));
    EXPECT_EQ(pWidget->itemText(127).toStdString(), std::string(MidiKeyName(0)));
}

TEST_F(MidiParamEditorFixture, ChannelListUsesChannelColoursAndTheFontsItemHeight)
{
    struct FontCase
    {
        int height; // 0: no font
        int itemHeight;
    };
    // The height follows the size of the font whatever its sign: 16 still gives 15, 17 and 19 give
    // 17, and 20 or more gives 20.
    const FontCase fonts[] = {{0, 15}, {-16, 15}, {-17, 17}, {19, 17}, {-20, 20}, {-30, 20}};
    for (const FontCase& f : fonts) {
        CFont font;
        if (f.height != 0) {
            font.CreateFont(f.height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
            parent.m_pFont = &font;
        } else {
            parent.m_pFont = nullptr;
        }
        CMidiChannelParam channel(9, nullptr, 1, "");
        std::unique_ptr<CWnd> pWnd(channel.CreateEditor(rect, &parent, 320));
        auto* pCombo = dynamic_cast<CMidiColorParamCombo*>(pWnd.get());
        ASSERT_NE(pCombo, nullptr);
        EXPECT_EQ(pCombo->GetEntryHeight(), f.itemHeight) << f.height;
        ASSERT_EQ(pCombo->GetCount(), 16);
        CString str;
        pCombo->GetLBText(0, str);
        // Values count from 0 but the list shows them from 1, padded to three characters, so value
        // 9 is the entry that reads " 10".
        EXPECT_EQ(str, "  1");
        pCombo->GetLBText(15, str);
        EXPECT_EQ(str, " 16");
        EXPECT_EQ(pCombo->GetItemColor(3), 0x030001u);
        EXPECT_EQ(pCombo->GetCurSel(), 9);
        // The editor goes before the font, which is local to this pass of the loop, and the
        // parent's pointer to that font is cleared for the same reason.
        pWnd.reset();
        parent.m_pFont = nullptr;
    }
}

TEST_F(MidiParamEditorFixture, ChannelOfAStaffTrackOffersFourVoicesInVoiceColours)
{
    // A staff track shows voices instead of channels.
    miditest::FakeStaff staff;
    // The document is declared after the staff and so is destroyed first; the staff outlives the
    // track attached to it.
    miditest::MidiModelFixtureDoc doc(1, 1, 2);
    CMidiTrack* pTrack = doc.Midi().GetPart(0)->GetTrack(1);
    auto* pEvent = new CMidiChannelPressure(doc.Midi().NextObjectId());
    pTrack->GetFirstMeasure()->AddEvent(pEvent);

    CMidiChannelParam unbound(2, pEvent, 1, "");
    EXPECT_FALSE(unbound.IsVoiceMode());
    EXPECT_EQ(unbound.GetMaximum(), 15);

    pTrack->AttachScoreObject(&staff);
    CMidiChannelParam voice(2, pEvent, 1, "");
    EXPECT_TRUE(voice.IsVoiceMode());
    // Four voices leave the range 0-3, so 9 is pulled down to 3, where the channel form above
    // would have kept it.
    voice.SetValue(9);
    EXPECT_EQ(voice.GetValue(), 3);
    std::unique_ptr<CWnd> pWnd(voice.CreateEditor(rect, &parent, 330));
    auto* pCombo = dynamic_cast<CMidiColorParamCombo*>(pWnd.get());
    ASSERT_NE(pCombo, nullptr);
    ASSERT_EQ(pCombo->GetCount(), 4);
    CString str;
    pCombo->GetLBText(3, str);
    EXPECT_EQ(str, "  4");
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(pCombo->GetItemColor(n), 0x0000CCu * n + 2);
    EXPECT_EQ(pCombo->GetCurSel(), 3);
    pCombo->SetCurSel(1);
    EXPECT_TRUE(voice.ReadEditor(pCombo));
    EXPECT_EQ(voice.GetValue(), 1);
    // The editor window is closed and the staff's tie undone while the document, its track and the
    // staff all still exist.
    pWnd.reset();
    staff.DetachSync();
}

} // namespace midi_param_test
