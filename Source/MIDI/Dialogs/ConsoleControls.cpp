/*
 * Turns the state of the console's buttons into Qt style sheets and passes fader calls on to a
 * scroll bar owned elsewhere. The image setters store picture ids and then reapply the current
 * state, so pictures and state may be set in either order once there is a widget. Check boxes
 * share that storage and its guard and replace only the step that builds the sheet. A fader needs
 * Attach first; until then its setters move nothing and its position reads 0.
 */
#include "ConsoleControls.h"

#include "StyleSheets.h"

#include <QAbstractButton>
#include <QWidget>

namespace bv {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;
// Colours whose weighted brightness R + 2G + B stays at or below this get
// white text.
constexpr int kDarkLimit = 384;

// The three helpers split a colour by bytes: 0x336699 gives red 0x99 = 153, green 0x66 = 102 and
// blue 0x33 = 51.
int Red(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
int Green(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

} // namespace

QString FormatCssRgb(COLORREF color)
{
    return QStringLiteral("rgb(%1, %2, %3);").arg(Red(color)).arg(Green(color)).arg(Blue(color));
}

// ---------------------------------------------------------------------------
// Voice box

IMPLEMENT_DYNAMIC(CChanBox, CButton)

CChanBox::~CChanBox() = default;

void CChanBox::SetNumber(int nNumber)
{
    m_nNumber = nNumber;
    // The cast gives null for a missing widget or one that is no button; the number is stored all
    // the same. 0 shows as " 1" and 9 as "10".
    if (auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd))
        pButton->setText(nNumber >= 0 ? QString::asprintf("%2d", nNumber + 1) : QString());
}

void CChanBox::SetColor(COLORREF color)
{
    // Green counts double, so the sum runs from 0 to 1020. Grey 96 gives exactly 384 and still
    // gets white text, grey 97 gives 388 and gets black.
    m_textColor = Red(color) + 2 * Green(color) + Blue(color) <= kDarkLimit ? kWhite : kBlack;
    if (m_hWnd)
        m_hWnd->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; color: %2; width: 30}\n")
                                  .arg(FormatCssRgb(color), FormatCssRgb(m_textColor)));
}

int CChanBox::SetNumberAndColor(int nNumber, COLORREF color)
{
    SetNumber(nNumber);
    SetColor(color);
    return 0;
}

// ---------------------------------------------------------------------------
// Image buttons and check boxes

IMPLEMENT_DYNAMIC(CMCButton, CButton)

BEGIN_MESSAGE_MAP(CMCButton, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSELEAVE()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CMCButton::~CMCButton() = default;

BOOL CMCButton::SetImages(int nPlain0, int nPressed0, int nPlain1, int nPressed1, int nPlain2, int nPressed2)
{
    m_plain[0] = nPlain0;
    m_pressed[0] = nPressed0;
    m_plain[1] = nPlain1;
    m_pressed[1] = nPressed1;
    m_plain[2] = nPlain2;
    m_pressed[2] = nPressed2;
    // Applied once, after all six ids are in place, so no sheet mixes old and new pictures.
    ApplyState(m_nState);
    return TRUE;
}

BOOL CMCButton::SetHoverImages(int nHover0, int nHover1, int nHover2)
{
    return StoreImages(m_hover, nHover0, nHover1, nHover2);
}

// The array reference fixes the group's size at compile time. ApplyState is virtual, so a check
// box calling this gets its own kind of sheet.
BOOL CMCButton::StoreImages(int (&group)[kStates], int nImage0, int nImage1, int nImage2)
{
    group[0] = nImage0;
    group[1] = nImage1;
    group[2] = nImage2;
    ApplyState(m_nState);
    return TRUE;
}

bool CMCButton::CanShowState(int nState) const
{
    // The range test comes first because it protects the array index after it.
    return nState >= 0 && nState < kStates && m_plain[nState] && m_hWnd;
}

void CMCButton::SetState(int nState)
{
    if (nState < 0 || nState >= kStates || nState == m_nState)
        return;
    // Recorded even when the state cannot be shown yet; a later image setter then shows it.
    m_nState = nState;
    ApplyState(nState);
}

void CMCButton::ApplyState(int nState)
{
    if (!CanShowState(nState))
        return;
    m_hWnd->setStyleSheet(
        res::ToolButtonImageStyleSheet(m_plain[nState], m_pressed[nState], m_hover[nState], m_disabled[nState]));
}

BOOL CMCButton::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!CWnd::SubclassDlgItem(nID, pParent))
        return FALSE;
    // Follows the attach because it changes the style of the attached control; the other style
    // bits are kept.
    SetButtonStyle(GetButtonStyle() | BS_OWNERDRAW, FALSE);
    return TRUE;
}

BOOL CMCButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CButton::Create(lpszCaption, dwStyle | BS_OWNERDRAW, rect, pParentWnd, nID);
}

IMPLEMENT_DYNAMIC(CMCCheckBox, CMCButton)

BOOL CMCCheckBox::SetDisabledImages(int nDisabled0, int nDisabled1, int nDisabled2)
{
    return StoreImages(m_disabled, nDisabled0, nDisabled1, nDisabled2);
}

void CMCCheckBox::ApplyState(int nState)
{
    if (!CanShowState(nState))
        return;
    m_hWnd->setStyleSheet(
        res::CheckBoxStyleSheet(m_plain[nState], m_pressed[nState], m_hover[nState], m_disabled[nState]));
}

// ---------------------------------------------------------------------------
// Faders

IMPLEMENT_DYNAMIC(CMCScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CMCScrollBar, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_ENABLE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

// The host belongs to its owner.
CMCScrollBar::~CMCScrollBar() = default;

BOOL CMCScrollBar::Attach(CScrollBar* pHost)
{
    if (!pHost)
        return FALSE;
    // Attach a host only once: id 1001 becomes 2002, and a second call would make it 4004.
    pHost->SetDlgCtrlID(2 * pHost->GetDlgCtrlID());
    m_pHost = pHost;
    m_bVertical = (pHost->GetStyle() & SBS_VERT) != 0;
    return TRUE;
}

BOOL CMCScrollBar::SetImages(int nImage0, int nImage1, int nImage2, int nImage3, int nImage4)
{
    // The casts only carry picture ids through colour-typed parameters.
    if (m_pHost)
        m_pHost->SetColors(static_cast<COLORREF>(nImage0), static_cast<COLORREF>(nImage1),
                           static_cast<COLORREF>(nImage2), static_cast<COLORREF>(nImage3),
                           static_cast<COLORREF>(nImage4));
    return TRUE;
}

int CMCScrollBar::GetPos() const
{
    return m_pHost ? m_pHost->GetScrollPos() : 0;
}

void CMCScrollBar::GetRange(int& nMin, int& nMax) const
{
    // Without a host both arguments keep their values, so callers should initialise them.
    if (m_pHost)
        m_pHost->GetScrollRange(&nMin, &nMax);
}

void CMCScrollBar::SetRange(int nMin, int nMax)
{
    if (m_pHost)
        m_pHost->SetScrollRange(nMin, nMax);
}

BOOL CMCScrollBar::SetPageSize(int nPage)
{
    return SetHostStep(SIF_PAGE, nPage);
}

BOOL CMCScrollBar::SetLineSize(int nLine)
{
    return SetHostStep(SIF_LINESTEP, nLine);
}

BOOL CMCScrollBar::SetHostStep(UINT nMask, int nStep)
{
    if (!m_pHost)
        return FALSE;
    // Only the field the mask names is read.
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = nMask;
    // The step goes into both fields and the mask picks one, which lets page and line steps share
    // this helper.
    info.nPage = static_cast<UINT>(nStep);
    info.nLineStep = nStep;
    return m_pHost->SetScrollInfo(&info);
}

int CMCScrollBar::SetPos(int nPos, BOOL bRedraw)
{
    // The 0 returned without a host looks the same as a real position 0.
    return m_pHost ? m_pHost->SetScrollPos(nPos, bRedraw) : 0;
}

IMPLEMENT_DYNAMIC(CLScroll, CMCScrollBar)

} // namespace bv
