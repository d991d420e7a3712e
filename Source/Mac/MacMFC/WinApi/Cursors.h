// Cursor objects: standard shapes and the program's cursor images, loaded
// by id once and cached to the end of the application.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

#include <QCursor>

class QWidget;

namespace bv {

// Standard cursor ids.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZE = 32640;
constexpr int IDC_ICON = 32641;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;

class CCursor
{
public:
    explicit CCursor(const QCursor& cursor) : m_cursor(cursor) {}
    virtual ~CCursor() = default;
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // Puts the cursor on the widget.
    virtual bool Apply(QWidget* pWidget) = 0;

    const QCursor& GetCursor() const { return m_cursor; }

protected:
    QCursor m_cursor;
};

// A cursor made from one of the program's cursor images.
class CNamedPixMapCursor : public CCursor
{
public:
    using CCursor::CCursor;
    bool Apply(QWidget* pWidget) override;
};

// A standard cursor shape.
class CThemeCursor : public CCursor
{
public:
    explicit CThemeCursor(Qt::CursorShape shape) : CCursor(QCursor(shape)), m_shape(shape) {}
    bool Apply(QWidget* pWidget) override;

    Qt::CursorShape GetShape() const { return m_shape; }

private:
    Qt::CursorShape m_shape;
};

using HCURSOR = CCursor*;

// The cached cursor of the id (taken modulo 65536), loading it on first
// use; null when the id names no cursor. Callers never delete it.
HCURSOR LoadCursorA(void* hInstance, int nID);
// The cached cursor of the id, or null.
CCursor* FindCachedCursor(int nID);
// New cached cursor of a standard id, or null.
CCursor* LoadThemeCursor(int nID);
// New cached cursor read from the cursor image of the id, or null (nothing
// is cached then, so a later call tries again).
CCursor* LoadNamedPixmapCursor(int nID);
// Puts the cursor on the widget (nothing for a null cursor); returns null.
HCURSOR SetCursor(HCURSOR hCursor, QWidget* pWidget);
BOOL GetCursorPos(LPPOINT lpPoint);
// Deletes every cached cursor and the cache.
void FreeCursorCache();

} // namespace bv
