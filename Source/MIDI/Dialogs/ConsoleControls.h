// The small controls of the MIDI console and its channel strips: the
// coloured voice box, image buttons and check boxes whose pictures follow a
// state, and faders that drive a scroll bar owned by the console's form.
#pragma once

#include "Controls/Button.h"
#include "Controls/ScrollBar.h"
#include "Wnd.h"

#include <QString>

namespace bv {

// "rgb(r, g, b);" of a COLORREF (red in the low byte).
QString FormatCssRgb(COLORREF color);

// The voice box of a channel strip: the voice number on the voice colour.
class CChanBox : public CButton
{
    DECLARE_DYNAMIC(CChanBox)

public:
    CChanBox() = default;
    ~CChanBox() override;

    // Text "%2d" of n + 1; empty for a negative n.
    void SetNumber(int nNumber);
    // Background and a readable text colour (white on dark colours).
    void SetColor(COLORREF color);
    int SetNumberAndColor(int nNumber, COLORREF color);

    int GetNumber() const { return m_nNumber; }
    COLORREF GetTextColor() const { return m_textColor; }

private:
    int m_nNumber = 0;
    COLORREF m_textColor = 0;
};

// A tool button with up to three states, each with its own pictures (theme
// image ids; 0 = none).
class CMCButton : public CButton
{
    DECLARE_DYNAMIC(CMCButton)
    DECLARE_MESSAGE_MAP()

public:
    CMCButton() = default;
    ~CMCButton() override;

    BOOL SetImages(int nPlain0, int nPressed0, int nPlain1, int nPressed1, int nPlain2, int nPressed2);
    BOOL SetHoverImages(int nHover0, int nHover1, int nHover2);
    // Out-of-range states and the current one change nothing.
    void SetState(int nState);
    int GetState() const { return m_nState; }

    // Attaches to the parent's child of that id, as an owner-drawn button.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;

    // Puts the pictures of the state on the widget; a state without a plain
    // picture keeps the current looks.
    virtual void ApplyState(int nState);

protected:
    static constexpr int kStates = 3;
    // Stores one group of pictures and shows the current state again.
    BOOL StoreImages(int (&group)[kStates], int nImage0, int nImage1, int nImage2);
    // A valid state with a plain picture, on a widget.
    bool CanShowState(int nState) const;

    int m_plain[kStates] = {};
    int m_pressed[kStates] = {};
    int m_disabled[kStates] = {};
    int m_hover[kStates] = {};
    int m_nState = 0;
};

// A check box drawn from the same per-state pictures (pressed = checked).
class CMCCheckBox : public CMCButton
{
    DECLARE_DYNAMIC(CMCCheckBox)

public:
    BOOL SetDisabledImages(int nDisabled0, int nDisabled1, int nDisabled2);
    void ApplyState(int nState) override;
};

// Auto-repeat step of a held fader button.
class CMCRepetition
{
public:
    virtual ~CMCRepetition() = default;
    virtual void Repeat() = 0;
};

// A fader without a widget of its own: it drives a scroll bar of its owner
// (the host), whose id it doubles so the owner's scroll handler can tell
// faders from plain scroll bars.
class CMCScrollBar : public CWnd, public CMCRepetition
{
    DECLARE_DYNAMIC(CMCScrollBar)
    DECLARE_MESSAGE_MAP()

public:
    CMCScrollBar() = default;
    ~CMCScrollBar() override;

    BOOL Attach(CScrollBar* pHost);
    CScrollBar* GetHost() const { return m_pHost; }
    bool IsVertical() const { return m_bVertical; }

    // Groove, groove, handle, hover and pressed pictures for the host.
    BOOL SetImages(int nImage0, int nImage1, int nImage2, int nImage3, int nImage4);
    int GetPos() const;
    void GetRange(int& nMin, int& nMax) const;
    void SetRange(int nMin, int nMax);
    BOOL SetPageSize(int nPage);
    BOOL SetLineSize(int nLine);
    // Moves the host without reporting a scroll action.
    int SetPos(int nPos, BOOL bRedraw = TRUE);

    void Repeat() override {}

private:
    // The host's page step (SIF_PAGE) or single step (SIF_LINESTEP).
    BOOL SetHostStep(UINT nMask, int nStep);

    CScrollBar* m_pHost = nullptr;
    bool m_bVertical = false;
};

// The console's play-position fader.
class CLScroll : public CMCScrollBar
{
    DECLARE_DYNAMIC(CLScroll)
};

} // namespace bv
