// A small horizontal slider drawn from the theme's tool-box pictures: a
// stretched background and a thumb in four states. Bound to a command id
// that picks its pictures and, when registered, is triggered on changes.
#pragma once

#include "AfxGeometry.h"
#include "GDI/Bitmap.h"
#include "Wnd.h"

#include <QPointer>
#include <QWidget>

class QAction;

namespace bv {

class CBVToolBoxSlider : public QWidget, public CWnd
{
    Q_OBJECT

public:
    explicit CBVToolBoxSlider(QWidget* pParent = nullptr);
    ~CBVToolBoxSlider() override;

    // Once after construction: command, thumb size, fixed widget size.
    BOOL Init(UINT nCommandID, CSize thumbSize, CSize widgetSize);
    // Clamps to the bounds; a change emits ValueChanged unless silent,
    // triggers the bound action and repaints.
    void SetValue(int nValue, bool bSilent);
    int GetValue() const { return m_nValue; }
    virtual UINT GetCommandId() const { return m_nCommandID; }

    // The thumb's left edge for the current value (0 when the bounds or the
    // width leave no room to move).
    int ThumbLeft() const;
    bool IsPressed() const { return m_bPressed; }
    bool IsHover() const { return m_bHover; }

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

    // Owners may write the bounds directly; nothing is clamped or repainted.
    int m_nMinimum = 0;
    int m_nMaximum = 100;

signals:
    void ValueChanged(int oldValue, int newValue);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // Clamp, store, signal and trigger; false when nothing changed.
    bool ApplyValue(int nValue, bool bSilent);
    void TriggerAction();

    CSize m_thumbSize{29, 20};
    CBitmap m_thumb[4];
    CBitmap m_background[2];
    bool m_bGuard = false;
    UINT m_nCommandID = 0;
    bool m_bPressed = false;
    bool m_bHover = false;
    int m_nValue = 50;
    QPointer<QAction> m_pAction;
};

} // namespace bv
