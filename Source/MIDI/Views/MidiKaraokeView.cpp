/*
 * Lays out the lyrics of a MIDI document as text lines by track and draws them with a ball
 * bouncing above. Refresh reads options and theme, sets the font and rebuilds the lines, giving
 * syllables a start tick, a duration and an x range. Play-time hints only store the tick and
 * repaint; OnDraw then asks PositionAt for a line's x at that tick, which also updates its current
 * index. Either the ball travels over pages of aligned text, or it stands still while the lines
 * scroll. Commands store their option before refreshing, because Refresh reads it back.
 */
#include "MIDI/Views/MidiKaraokeView.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "ColorDialog.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "Score/Model/Properties.h"
#include "Themes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

namespace karaoke_detail {

constexpr int kBallSize = 32;
constexpr int kEmptyBarWidth = 100;
constexpr int kKaraokeBitmap = 267;
constexpr int kKindBackground = 0;
constexpr int kKindCurrentLyric = 1;
constexpr int kKindLyricText = 2;
constexpr int kMaxFontSize = 1000;

IPropertiesOwner* Options()
{
    return GetGlobalApp();
}

// nDefault applies only when there is no application object. With one, the result is whatever
// GetOptionInt returns.
int OptionInt(UINT nId, int nDefault)
{
    IPropertiesOwner* pOwner = Options();
    return pOwner ? pOwner->GetOptionInt(nId) : nDefault;
}

bool OptionBool(UINT nId, bool bDefault)
{
    IPropertiesOwner* pOwner = Options();
    return pOwner ? pOwner->GetOptionBool(nId) != FALSE : bDefault;
}

void SetOptionInt(UINT nId, int nValue)
{
    if (IPropertiesOwner* pOwner = Options())
        pOwner->SetOptionInt(nId, nValue);
}

void SetOptionBool(UINT nId, bool bValue)
{
    if (IPropertiesOwner* pOwner = Options())
        pOwner->SetOptionBool(nId, bValue ? TRUE : FALSE);
}

// Callers pass their present colour as the default, so without a theme it stays.
COLORREF KaraokeColor(int nKind, COLORREF crDefault)
{
    res::CTheme* pTheme = res::GetCurrentTheme();
    return pTheme ? static_cast<COLORREF>(pTheme->GetKaraokeColor(nKind)) : crDefault;
}

// The x of the greatest key not after t (0 when none).
int AtOrBefore(const std::map<int, int>& m, int t)
{
    // upper_bound lies strictly after t, so the entry before it may have the key t itself. With
    // keys 0 and 480, t = 480 gives the x of 480 and t = 479 that of 0.
    auto it = m.upper_bound(t);
    return it == m.begin() ? 0 : std::prev(it)->second;
}

// The x of the smallest key not before t; when none, that of the greatest
// key (0 for an empty map).
int AtOrAfter(const std::map<int, int>& m, int t)
{
    auto it = m.lower_bound(t);
    if (it != m.end())
        return it->second;
    return m.empty() ? 0 : m.rbegin()->second;
}

// Moves the entry at t and the later ones by the same amount, which keeps the distances between
// them.
void ShiftFrom(std::map<int, int>& m, int t, int nBy)
{
    for (auto it = m.lower_bound(t); it != m.end(); ++it)
        it->second += nBy;
}

// a / b rounded up, for b > 0 and a >= 0.
long long CeilDiv(long long a, long long b)
{
    return (a + b - 1) / b;
}

} // namespace karaoke_detail

using namespace karaoke_detail;

// ---- KaraokeLine ----------------------------------------------------------------

int KaraokeLine::PositionAt(int t, bool bUpdate)
{
    // Finds the syllable at t, searching from the last one used, and interpolates between its x
    // and the next one's. The index is -1 before the first syllable and n once the last has ended;
    // OnDraw relies on both. Syllables have to be in time order.
    const int n = static_cast<int>(syllables.size());
    if (n < 1)
        return 0;
    int i = std::clamp(current, 0, n - 1);
    // Covers a jump back in time, the loop after it a move forward. In steady playback neither
    // goes far.
    while (i >= 0 && t < syllables[static_cast<size_t>(i)].time)
        --i;
    while (i + 1 < n && syllables[static_cast<size_t>(i + 1)].time <= t)
        ++i;
    long long x = 0;
    if (i < 0) {
        const KaraokeSyllable& first = syllables.front();
        // Ahead of the first syllable x moves one pixel per tick: x1 = 0 and time = 480 give -480
        // at tick 0.
        x = static_cast<long long>(first.x1) + (static_cast<long long>(t) - first.time);
    } else {
        const KaraokeSyllable& last = syllables.back();
        // A last syllable without a duration never counts as ended.
        if (i == n - 1 && last.duration > 0 && static_cast<long long>(t) >= static_cast<long long>(last.time) + last.duration)
            i = n;
        const int k = std::min(i, n - 1);
        const KaraokeSyllable& s = syllables[static_cast<size_t>(k)];
        long long nextX = 0;
        long long nextT = 0;
        if (i + 1 < n) {
            nextX = syllables[static_cast<size_t>(i + 1)].x1;
            nextT = syllables[static_cast<size_t>(i + 1)].time;
        } else {
            // The last syllable has no successor, so it runs to its own x2 over its duration. Past
            // that end x goes on at the same slope.
            nextX = last.x2;
            nextT = static_cast<long long>(s.time) + s.duration;
        }
        x = s.x1;
        // From x1 = 100 at tick 480 to 160 at tick 960, tick 720 gives 100 + 60 * 240 / 480 = 130.
        // The times are equal for a last syllable of duration 0; x then stays at x1 instead of
        // dividing by zero.
        if (nextT != s.time)
            x += (nextX - s.x1) * (static_cast<long long>(t) - s.time) / (nextT - s.time);
    }
    if (bUpdate)
        current = i;
    // Half the int range lets callers subtract an equally limited offset without overflow.
    return static_cast<int>(std::clamp<long long>(x, INT_MIN / 2, INT_MAX / 2));
}

// ---- CMidiKaraokeView ---------------------------------------------------------------

CMidiKaraokeView::CMidiKaraokeView()
{
    // Options and colours get their values here, while the font waits for the first Refresh.
    SetBands(0, 0);
    m_bmpBall.LoadBitmap(kKaraokeBitmap);
    m_bScrollBall = OptionInt(kOptionKaraokeScrolling, 1) != 0;
    m_bShowDashes = OptionBool(kOptionKaraokeDashes, true);
    m_crBackground = KaraokeColor(kKindBackground, m_crBackground);
    m_crCurrentLyric = KaraokeColor(kKindCurrentLyric, m_crCurrentLyric);
    m_crLyricText = KaraokeColor(kKindLyricText, m_crLyricText);
}

CMidiKaraokeView::~CMidiKaraokeView()
{
    delete m_pFont;
}

// Options 0 to 2 stand for the divisors 1, 2 and 4. Another value is taken as the divisor itself,
// even one below 1, which BallLift then raises to 1.
int CMidiKaraokeView::DivisorFromOption(int nValue)
{
    switch (nValue) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return nValue;
    }
}

// Options 0 to 4 give 20, 30, 40, 50 and 60. Another value is a size in itself, so 25 stays 25.
int CMidiKaraokeView::SizeFromOption(int nValue)
{
    return nValue >= 0 && nValue <= 4 ? 20 + 10 * nValue : nValue;
}

// The lift is an absolute sine: 0 at t = 0 and t = 2h, highest at h. Division 480 and divisor 2
// make h 240, so the ball touches down every 480 ticks. A client height of 300 gives a peak of 100
// - 32 = 68 pixels.
int CMidiKaraokeView::BallLift(int t, int nDivision, int nDivisor, int nClientHeight)
{
    // A divisor or half-period below 1 would divide by zero or run backwards.
    const int h = std::max(1, nDivision / std::max(1, nDivisor));
    const int A = nClientHeight / 3;
    const double dPhase = static_cast<double>(t) * std::numbers::pi / 2.0 / h;
    return static_cast<int>(std::fabs(std::sin(dPhase)) * (A - kBallSize));
}

// Blends from the background at the left edge to the text colour at the ball, so past text fades
// as it moves out. With x = 50 and xBall = 100, a channel going from 255 to 0 gives 255 - 127 =
// 128. At or left of 0 the result is plain background, which also rules out a zero divisor.
COLORREF CMidiKaraokeView::FadeColor(COLORREF crBackground, COLORREF crText, int x, int xBall)
{
    if (x <= 0 || xBall <= 0)
        return crBackground;
    // The ball's x can be an average left of a syllable's centre: at most
    // the whole way to the text colour.
    const int c = std::min(x, xBall);
    auto channel = [&](int nShift) {
        // Signed values are needed, since f - b is negative where the text is darker than the
        // background.
        const int b = static_cast<int>((crBackground >> nShift) & 0xFF);
        const int f = static_cast<int>((crText >> nShift) & 0xFF);
        return static_cast<COLORREF>(b + static_cast<long long>(c) * (f - b) / xBall) << nShift;
    };
    return channel(0) | channel(8) | channel(16);
}

// A text of just an underscore shows as nothing, and an underscore separator is not appended.
// Other separators follow the text only while dashes are on.
CString CMidiKaraokeView::GetDisplayText(const CString& strText, char chSeparator) const
{
    CString strDisplay = strText == CString("_") ? CString() : strText;
    if (m_bShowDashes && chSeparator != '_') {
        const char separator[2] = {chSeparator, 0};
        strDisplay += separator;
    }
    return strDisplay;
}

// Changing the font needs a full update because text widths depend on it. That update re-enters
// Refresh, which reads the size option, so the option has to hold the new size already or the
// stored one comes back. m_nFontSize is set first; the nested Refresh then finds the size
// unchanged and the recursion ends.
void CMidiKaraokeView::SetFontSize(int nSize)
{
    if (nSize == m_nFontSize && m_pFont)
        return;
    m_nFontSize = nSize;
    delete m_pFont;
    m_pFont = new CFont;
    // A size from the profile is used as it is, within what a font can be.
    m_pFont->CreateFont(std::clamp(nSize, 1, kMaxFontSize), 0, 0, 0, 400, 0, 0, 0, 1, 4, 0, 0, 0, "Times New Roman");
    OnUpdate(nullptr, 0, nullptr);
}

void CMidiKaraokeView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

// Hint 0 rebuilds the layout. A play-time hint keeps it and repaints only for a new tick that is
// not negative.
void CMidiKaraokeView::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    if (lHint == 0) {
        Refresh();
    } else if (lHint == MIDIHINT_PLAY_TIME) {
        auto* pTime = dynamic_cast<CPlayTimeHint*>(pHint);
        if (pTime && pTime->playTime >= 0 && pTime->playTime != m_nCurrentTime) {
            m_nCurrentTime = pTime->playTime;
            Invalidate(FALSE);
        }
    }
}

void CMidiKaraokeView::Refresh()
{
    m_bScrollBall = OptionInt(kOptionKaraokeScrolling, 1) != 0;
    m_bShowDashes = OptionBool(kOptionKaraokeDashes, true);
    m_crBackground = KaraokeColor(kKindBackground, m_crBackground);
    m_crCurrentLyric = KaraokeColor(kKindCurrentLyric, m_crCurrentLyric);
    m_crLyricText = KaraokeColor(kKindLyricText, m_crLyricText);
    m_nBallDivisor = DivisorFromOption(OptionInt(kOptionKaraokeBallFrequency, 0));
    const int nSize = SizeFromOption(OptionInt(kOptionKaraokeTextSize, 2));
    if (nSize != m_nFontSize || !m_pFont) {
        // SetFontSize refreshes again with the new font.
        SetFontSize(nSize);
        return;
    }
    // The travelling ball uses one page offset for all lines, so equal ticks need equal x. Lines
    // that scroll separately can keep their natural spacing.
    if (m_bScrollBall)
        AlignLines();
    else
        LayoutLines();
    if (m_hWnd)
        Invalidate(FALSE);
}

// A new line goes in at the track's global index, with a null track or a negative index counting
// as 0. The reference lasts only until a later call adds a line, since inserting can move the
// elements.
KaraokeLine& CMidiKaraokeView::GetLine(CMidiTrack* pTrack)
{
    for (KaraokeLine& line : m_lines) {
        if (line.track == pTrack)
            return line;
    }
    const size_t i = static_cast<size_t>(std::max(0, pTrack ? pTrack->GetGlobalIndex() : 0));
    m_lines.resize(i + 1);
    KaraokeLine line;
    line.track = pTrack;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(i), line);
    return m_lines[i];
}

void CMidiKaraokeView::LayoutLines()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    for (int p = 0; p < pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = pMidi->GetPart(p);
        if (!pPart)
            continue;
        // The play order is owned here and shared by the tracks of the part, so it is built once
        // per part.
        std::unique_ptr<SystemPlayOrder> pOrder(pPart->BuildPlayOrder());
        for (int i = 0; i < pPart->GetTrackCount(); ++i) {
            if (CMidiTrack* pTrack = pPart->GetTrack(i))
                LayoutLine(GetLine(pTrack), pOrder.get());
        }
    }
}

// Places syllables left to right, each starting where the one before ends. With a play order, a
// repeated system is laid out again for each pass; without one, the systems follow once at their
// own start times. Without a window there is no device context and widths are estimated.
void CMidiKaraokeView::LayoutLine(KaraokeLine& line, SystemPlayOrder* pOrder)
{
    line.syllables.clear();
    CMidiTrack* pTrack = line.track;
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    CDC* pDC = m_hWnd ? GetDC() : nullptr;
    CFont* pOldFont = pDC && m_pFont ? pDC->SelectFont(m_pFont) : nullptr;
    int x = 0;
    int nHeight = 0;
    auto layoutSystem = [&](CMidiSystem* pSystem, int nBase, int nPass) {
        CMidiMeasure* pMeasure = pSystem ? pSystem->GetMeasureForTrack(pTrack) : nullptr;
        // A measure that repeats the one before it takes its lyrics from the nearest earlier
        // measure that is not such a repeat.
        while (pMeasure && pMeasure->IsRepeatLast())
            pMeasure = pMeasure->GetPrevious();
        if (!pMeasure)
            return;
        std::vector<MidiLyricEntry> groups;
        pMeasure->CollectLyrics(groups);
        // A measure without lyrics becomes a blank stretch of 100 pixels lasting its full length,
        // so the position keeps moving through it.
        if (groups.empty()) {
            KaraokeSyllable empty;
            empty.time = nBase;
            empty.duration = pMeasure->GetLength();
            empty.x1 = x;
            empty.x2 = x + kEmptyBarWidth;
            line.syllables.push_back(empty);
            x += kEmptyBarWidth;
            return;
        }
        int v = nPass;
        for (const MidiLyricEntry& group : groups) {
            // v only goes down within a measure: nPass 2 with groups of 3, 2 and 3 entries picks
            // the entries 2, 1 and 1.
            v = std::min(v, static_cast<int>(group.size()) - 1);
            if (v < 0)
                continue;
            const TimedLyric& lyric = group[static_cast<size_t>(v)];
            KaraokeSyllable s;
            s.separator = lyric.m_syllable.m_chKind;
            s.text = GetDisplayText(lyric.m_syllable.m_strText, s.separator);
            // A hyphen ties the syllable to the next one. Other syllables end in a space, added
            // before measuring so that the gap counts in the width.
            if (s.separator != '-')
                s.text += " ";
            int nWidth = 0;
            if (pDC) {
                const CSize extent = pDC->GetTextExtent(s.text);
                nWidth = extent.cx;
                nHeight = std::max(nHeight, static_cast<int>(extent.cy));
            } else {
                // Assumes half the font size per character: 4 characters at size 40 give 80.
                nWidth = s.text.GetLength() * m_nFontSize / 2;
                nHeight = std::max(nHeight, m_nFontSize);
            }
            // Lyric times count from the start of the measure; nBase turns them into play time.
            s.time = nBase + lyric.m_nTime;
            s.duration = lyric.m_nDuration;
            s.x1 = x;
            s.x2 = x + nWidth;
            line.syllables.push_back(s);
            x += nWidth;
        }
    };
    if (pOrder) {
        for (int i = 0; i < pOrder->GetCount(); ++i)
            layoutSystem(pOrder->GetMidiSystem(i), pOrder->TicksBefore(i), pOrder->GetEntry(i).nPass);
    } else if (pPart) {
        for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
            layoutSystem(pSystem, pSystem->GetStartTime(), 0);
    }
    line.width = x;
    line.height = nHeight;
    if (pDC) {
        // The old font goes back before the release, because SetFontSize may later delete m_pFont.
        if (pOldFont)
            pDC->SelectFont(pOldFont);
        ReleaseDC(pDC);
    }
}

// Moves syllables to the right so that equal start ticks share an x across the lines, which lets
// one averaged ball position suit them. The first pass collects starts and ends in m, from tick to
// x; the second moves the syllables to those values. The first syllable of a line is left in place
// by both.
void CMidiKaraokeView::AlignLines()
{
    LayoutLines();
    std::map<int, int> m;
    for (KaraokeLine& line : m_lines) {
        for (size_t i = 1; i < line.syllables.size(); ++i) {
            const KaraokeSyllable& s = line.syllables[i];
            int a = s.x1;
            const int b = s.time;
            const int d = AtOrBefore(m, b);
            const int e = AtOrAfter(m, b);
            // x must not fall as ticks rise, so a start is raised to the entry before it and
            // pushes later entries along if it passes them. If tick 480 has x 60 from one line and
            // 90 from the next, d and e are both 60, the entry shifts by 30 and ends at 90.
            a = std::max(a, d);
            if (a > e)
                ShiftFrom(m, b, a - e);
            m[b] = a;
            const int u = s.duration;
            if (u > 0) {
                // The end tick moves along with the start and then follows the same rule.
                int h = s.x2 + (a - s.x1);
                h = std::max(h, AtOrBefore(m, b + u));
                const int nAfter = AtOrAfter(m, b + u);
                if (h > nAfter)
                    ShiftFrom(m, b + u, h - nAfter);
                m[b + u] = h;
            }
        }
    }
    if (m.empty())
        return;
    for (KaraokeLine& line : m_lines) {
        for (size_t i = 1; i < line.syllables.size(); ++i) {
            KaraokeSyllable& s = line.syllables[i];
            // Measured before x1 moves, so the text keeps its width. x2 may still stretch to the x
            // of the end tick where another line needs more room.
            const int nWidth = s.x2 - s.x1;
            auto it = m.find(s.time);
            if (it != m.end())
                s.x1 = std::max(s.x1, it->second);
            s.x2 = s.x1 + nWidth;
            if (s.duration > 0)
                s.x2 = std::max(s.x2, AtOrBefore(m, s.time + s.duration));
        }
    }
}

// ---- drawing -------------------------------------------------------------------------------

BOOL CMidiKaraokeView::OnEraseBkgnd(CDC* pDC)
{
    // TRUE reports the background as painted, so no default erase follows.
    CRect client;
    GetClientRect(&client);
    if (pDC)
        pDC->FillSolidRect(&client, m_crBackground);
    return TRUE;
}

// Turns the page in steps of nine tenths of the width when the position nears an edge. With width
// 1000 and offset -100, g = 801 lies at 901, past the limit of 900, so the offset rises by 900 to
// 800 and the ball lands at x 1.
int CMidiKaraokeView::AdjustPageOffset(int g, int nWidth)
{
    const int m = nWidth / 10;
    // A client too narrow for a page still moves by a pixel.
    const long long nStep = std::max(1, nWidth - m);
    long long P = m_nPageOffset;
    // Backward turns stop at -m, which leaves the start of the text a tenth in from the left. The
    // forward test works on this result and so has the last word when both apply.
    if (P > -m && g - P < m) {
        P -= CeilDiv(m - (g - P), nStep) * nStep;
        P = std::max<long long>(P, -m);
    }
    if (g - P > nWidth - m)
        P += CeilDiv(g - P - (nWidth - m), nStep) * nStep;
    m_nPageOffset = static_cast<int>(std::clamp<long long>(P, INT_MIN / 2, INT_MAX / 2));
    return m_nPageOffset;
}

void CMidiKaraokeView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    pDC->SetViewportOrg(0, 0);
    pDC->FillSolidRect(CRect(0, 0, W, H), m_crBackground);
    CFont* pOldFont = m_pFont ? pDC->SelectFont(m_pFont) : nullptr;
    pDC->SetBkColor(m_crBackground);
    const COLORREF crOldText = pDC->SetTextColor(m_crLyricText);
    CMidi* pMidi = GetMidi();
    if (!pMidi) {
        if (pOldFont)
            pDC->SelectFont(pOldFont);
        pDC->SetTextColor(crOldText);
        return;
    }
    const int t = m_nCurrentTime;
    const int m = W / 10;
    int xBall = m;
    if (m_bScrollBall) {
        // The ball follows the average position of the shown lines. PositionAt also sets each
        // line's current index, which the drawing loop reads, so this has to run first.
        long long nSum = 0;
        int nCount = 0;
        for (KaraokeLine& line : m_lines) {
            if (!line.IsShown())
                continue;
            nSum += line.PositionAt(t, true);
            ++nCount;
        }
        const int g = nCount > 0 ? static_cast<int>(nSum / nCount) : -1;
        xBall = g - AdjustPageOffset(g, W);
    }
    // The ball's lower edge is at A - o and the first text line begins at A, so with a lift of 0
    // it rests on the text.
    const int A = H / 3;
    const int o = BallLift(t, pMidi->GetDivision(), m_nBallDivisor, H);
    m_ptBall = CPoint(xBall, A - o - kBallSize);
    if (m_bmpBall.GetPixmap()) {
        const CRect dest(xBall, A - o - kBallSize, xBall + kBallSize, A - o);
        pDC->DrawBitmap(&dest, &m_bmpBall, nullptr);
    }
    int y = A;
    for (KaraokeLine& line : m_lines) {
        if (!line.IsShown())
            continue;
        // With a fixed ball, each line gets the offset that puts its own position at m, where the
        // ball stands.
        const int f = m_bScrollBall ? m_nPageOffset : line.PositionAt(t, true) - m;
        line.offset = f;
        const int n = static_cast<int>(line.syllables.size());
        auto drawAt = [&](int i, COLORREF cr) {
            const KaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
            CRect rect(s.x1 - f, y, s.x2 - f, y + line.height);
            pDC->SetTextColor(cr);
            pDC->DrawText(s.text, &rect, 0);
        };
        // c can be -1 or n. Then no syllable is drawn as current and one of the two loops below
        // covers the whole line.
        const int c = line.current;
        if (c >= 0 && c < n)
            drawAt(c, m_crCurrentLyric);
        // Runs leftwards and stops at the first syllable wholly off screen, since those before it
        // lie further left. The next loop does the same to the right.
        for (int i = std::min(c, n) - 1; i >= 0; --i) {
            const KaraokeSyllable& s = line.syllables[static_cast<size_t>(i)];
            if (s.x2 - f < 0)
                break;
            drawAt(i, FadeColor(m_crBackground, m_crLyricText, (s.x1 + s.x2) / 2 - f, xBall));
        }
        for (int i = std::max(c, -1) + 1; i < n; ++i) {
            if (line.syllables[static_cast<size_t>(i)].x1 - f > W)
                break;
            drawAt(i, m_crLyricText);
        }
        y += line.height;
    }
    pDC->SetTextColor(crOldText);
    if (pOldFont)
        pDC->SelectFont(pOldFont);
}

// ---- commands ----------------------------------------------------------------------------------

void CMidiKaraokeView::OnShowDashes()
{
    m_bShowDashes = !m_bShowDashes;
    SetOptionBool(kOptionKaraokeDashes, m_bShowDashes);
    Refresh();
}

void CMidiKaraokeView::OnUpdateShowDashes(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bShowDashes ? 1 : 0);
}

// The command's distance from the background command is the colour kind. The choice is stored in
// the theme, from which Refresh fetches it. Without a theme, or if the dialog is cancelled,
// nothing changes.
void CMidiKaraokeView::OnColor(UINT nID)
{
    const int nKind = static_cast<int>(nID - kCmdKaraokeBackground);
    res::CTheme* pTheme = res::GetCurrentTheme();
    if (!pTheme)
        return;
    CBVColorDlg dialog(static_cast<COLORREF>(pTheme->GetKaraokeColor(nKind)));
    if (dialog.DoModal() != IDOK)
        return;
    pTheme->SetKaraokeColor(nKind, dialog.GetColor());
    Refresh();
}

// Command IDs run against the sizes: the smallest size has the highest ID and gives option 0, size
// 20. The option is stored first because the Refresh inside SetFontSize reads it.
void CMidiKaraokeView::OnTextSize(UINT nID)
{
    const int nOption = static_cast<int>(kCmdKaraokeSizeSmallest - nID);
    SetOptionInt(kOptionKaraokeTextSize, nOption);
    SetFontSize(SizeFromOption(nOption));
}

// Compares sizes and not options, so a stored size of 40 marks the same entry as option 2, and 25
// marks none.
void CMidiKaraokeView::OnUpdateTextSize(CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->SetRadio(SizeFromOption(static_cast<int>(kCmdKaraokeSizeSmallest - nID)) == m_nFontSize ? TRUE : FALSE);
}

void CMidiKaraokeView::OnBallFrequency(UINT nID)
{
    const int nOption = static_cast<int>(nID - kCmdKaraokeBallQuarter);
    m_nBallDivisor = DivisorFromOption(nOption);
    SetOptionInt(kOptionKaraokeBallFrequency, nOption);
    Refresh();
}

// Compares divisors and not options, so a stored value of 4 marks the same entry as option 2.
void CMidiKaraokeView::OnUpdateBallFrequency(CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->SetRadio(DivisorFromOption(static_cast<int>(nID - kCmdKaraokeBallQuarter)) == m_nBallDivisor ? TRUE : FALSE);
}

// A repaint alone would not do: Refresh also lays the lines out again, aligned for the moving ball
// and unaligned otherwise.
void CMidiKaraokeView::OnScrolling(UINT nID)
{
    m_bScrollBall = nID == kCmdKaraokeScrollBall;
    SetOptionInt(kOptionKaraokeScrolling, m_bScrollBall ? 1 : 0);
    Refresh();
}

void CMidiKaraokeView::OnUpdateScrolling(CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->SetRadio((nID == kCmdKaraokeScrollBall) == m_bScrollBall ? TRUE : FALSE);
}

// Handlers of a range work out the choice from the command ID, so the IDs within a range have to
// stay consecutive. The size range starts with the largest because that has the lowest ID.
void CMidiKaraokeView::RegisterCommands()
{
    CommandRegistrationsOf<CMidiKaraokeView> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdKaraokeDashes), &CMidiKaraokeView::OnShowDashes,
            &CMidiKaraokeView::OnUpdateShowDashes);
    regs.OnRange(static_cast<int>(kCmdKaraokeBackground), static_cast<int>(kCmdKaraokeLyricText),
                 &CMidiKaraokeView::OnColor);
    regs.OnRange(static_cast<int>(kCmdKaraokeSizeLargest), static_cast<int>(kCmdKaraokeSizeSmallest),
                 &CMidiKaraokeView::OnTextSize, &CMidiKaraokeView::OnUpdateTextSize);
    regs.OnRange(static_cast<int>(kCmdKaraokeBallQuarter), static_cast<int>(kCmdKaraokeBallSixteenth),
                 &CMidiKaraokeView::OnBallFrequency, &CMidiKaraokeView::OnUpdateBallFrequency);
    regs.OnRange(static_cast<int>(kCmdKaraokeScrollLyrics), static_cast<int>(kCmdKaraokeScrollBall),
                 &CMidiKaraokeView::OnScrolling, &CMidiKaraokeView::OnUpdateScrolling);
}

} // namespace bv
