// The karaoke view: the lyrics of the score during playback, one line per
// track with lyrics, the sung syllable in its own colour, earlier ones fading
// to the left, and a bouncing ball that keeps the beat above the lines.
#pragma once

#include "GDI/Bitmap.h"
#include "GDI/GdiObjects.h"
#include "MIDI/Views/MidiView.h"

#include <vector>

namespace bv {

class CMidiTrack;
class SystemPlayOrder;

// Commands of the karaoke view.
constexpr UINT kCmdKaraokeDashes = 57402;
constexpr UINT kCmdKaraokeBackground = 57406;
constexpr UINT kCmdKaraokeCurrentLyric = 57407;
constexpr UINT kCmdKaraokeLyricText = 57408;
constexpr UINT kCmdKaraokeSizeLargest = 57394;
constexpr UINT kCmdKaraokeSizeSmallest = 57398;
constexpr UINT kCmdKaraokeBallQuarter = 57399;
constexpr UINT kCmdKaraokeBallSixteenth = 57401;
constexpr UINT kCmdKaraokeScrollLyrics = 57403;
constexpr UINT kCmdKaraokeScrollBall = 57404;
// Options of the view.
constexpr UINT kOptionKaraokeDashes = 1448;
constexpr UINT kOptionKaraokeScrolling = 1449;
constexpr UINT kOptionKaraokeBallFrequency = 1451;
constexpr UINT kOptionKaraokeTextSize = 1452;

struct KaraokeSyllable
{
    CString text;
    char separator = ' ';
    int time = 0;
    int duration = 0;
    int x1 = 0;
    int x2 = 0;
};

struct KaraokeLine
{
    CMidiTrack* track = nullptr;
    std::vector<KaraokeSyllable> syllables;
    int width = 0;
    int height = 0;
    int current = 0;
    int offset = -1;

    // The line's x at time t (one pixel a tick before the first syllable,
    // on the straight line through the syllables' starts after); with
    // bUpdate the syllable sung at t becomes the current one (-1 before the
    // first, the count after the last).
    int PositionAt(int t, bool bUpdate);
    bool IsShown() const { return track && height > 0; }
};

class CMidiKaraokeView : public CMidiScrView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)

public:
    CMidiKaraokeView();
    ~CMidiKaraokeView() override;

    void OnDraw(CDC* pDC) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnInitialUpdate() override;

    void SetFontSize(int nSize);
    // Full refresh: options, font, layout, repaint.
    void Refresh();
    void LayoutLines();
    void AlignLines();
    KaraokeLine& GetLine(CMidiTrack* pTrack);
    void LayoutLine(KaraokeLine& line, SystemPlayOrder* pOrder);
    CString GetDisplayText(const CString& strText, char chSeparator) const;

    // The fading colour of an earlier syllable whose centre is at x, with the
    // ball at xBall.
    static COLORREF FadeColor(COLORREF crBackground, COLORREF crText, int x, int xBall);
    // The ball's height above the lines at time t, for a client height.
    static int BallLift(int t, int nDivision, int nDivisor, int nClientHeight);
    // The ball divisor and text size that the option values stand for.
    static int DivisorFromOption(int nValue);
    static int SizeFromOption(int nValue);

    // Commands.
    void OnShowDashes();
    void OnUpdateShowDashes(CCmdUI* pCmdUI);
    void OnColor(UINT nID);
    void OnTextSize(UINT nID);
    void OnUpdateTextSize(CCmdUI* pCmdUI, UINT nID);
    void OnBallFrequency(UINT nID);
    void OnUpdateBallFrequency(CCmdUI* pCmdUI, UINT nID);
    void OnScrolling(UINT nID);
    void OnUpdateScrolling(CCmdUI* pCmdUI, UINT nID);

    int GetCurrentTime() const { return m_nCurrentTime; }
    const std::vector<KaraokeLine>& GetLines() const { return m_lines; }
    int GetFontSize() const { return m_nFontSize; }
    int GetBallDivisor() const { return m_nBallDivisor; }
    bool IsScrollBall() const { return m_bScrollBall; }
    bool IsShowingDashes() const { return m_bShowDashes; }
    int GetPageOffset() const { return m_nPageOffset; }
    // Where the ball was drawn last (client pixels; x is its left edge).
    CPoint GetBallPosition() const { return m_ptBall; }

    static void RegisterCommands();

private:
    // The page offset of the ball mode for the lines' average x g.
    int AdjustPageOffset(int g, int nWidth);

    CBitmap m_bmpBall;
    int m_nCurrentTime = -1;
    std::vector<KaraokeLine> m_lines;
    int m_nFontSize = 40;
    CFont* m_pFont = nullptr;
    bool m_bScrollBall = true;
    bool m_bShowDashes = true;
    int m_nPageOffset = 0;
    COLORREF m_crBackground = RGB(255, 255, 255);
    COLORREF m_crLyricText = RGB(0, 0, 0);
    COLORREF m_crCurrentLyric = RGB(255, 0, 0);
    int m_nBallDivisor = 1;
    CPoint m_ptBall{-1, -1};
};

} // namespace bv
