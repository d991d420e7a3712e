// The primary screen's work area and the id-addressed profile values.
#include "ScreenUtilities.h"

#include "WinApp.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <cstring>

namespace bv {

void GetPrimaryScreenWorkArea(LPRECT lpRect)
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    // The screen list needs a GUI application object; with none, or with a plain QCoreApplication,
    // the rectangle stays all zero.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() || !screens.first())
        return;
    const QRect area = screens.first()->availableGeometry();
    lpRect->left = area.x();
    lpRect->top = area.y();
    // Computed from the width because QRect::right() is one less, while a RECT's right and bottom
    // lie just outside the area: x 0 and width 1440 give 1440, not 1439.
    lpRect->right = area.x() + area.width();
    lpRect->bottom = area.y() + area.height();
}

// "View\nZoom\n100" gives section View, key Zoom and default 100. Missing parts repeat the last
// one: "View\nZoom" has default Zoom, and "View" alone fills all three fields.
ProfileAddress SplitProfileAddress(const CString& strText)
{
    // One step: the text up to the next line feed, and what follows it (the
    // whole text again when there is no line feed).
    auto split = [](const CString& text, CString& head, CString& rest) {
        const int nBreak = text.Find('\n');
        if (nBreak < 0) {
            head = text;
            rest = text;
        } else {
            head = text.Left(nBreak);
            rest = text.Mid(nBreak + 1);
        }
    };
    ProfileAddress address;
    CString rest;
    split(strText, address.strSection, rest);
    CString tail;
    split(rest, address.strKey, tail);
    address.strDefault = tail;
    return address;
}

ProfileAddress LoadProfileAddress(UINT nID)
{
    CString text; // stays empty for a missing string
    text.LoadString(nID);
    return SplitProfileAddress(text);
}

// Reads from the last character to the first, with place growing tenfold. For "-25" the sum goes
// 5, then 25, and the minus sign negates it and ends the loop, so anything left of the sign is
// ignored. Empty text gives 0. Other characters are not rejected but add their code minus that of
// '0'.
int ParseProfileDefault(const CString& strDefault)
{
    // Unsigned arithmetic: long or odd defaults wrap instead of overflowing.
    std::uint32_t sum = 0;
    std::uint32_t place = 1;
    const char* p = strDefault.GetString();
    for (int i = strDefault.GetLength() - 1; i >= 0; --i) {
        const char ch = p[i];
        if (ch == '-') {
            sum = 0u - sum;
            break;
        }
        sum += static_cast<std::uint32_t>(static_cast<int>(ch) - '0') * place;
        place *= 10u;
    }
    return static_cast<int>(sum);
}

int GetProfileIntById(UINT nID)
{
    const ProfileAddress address = LoadProfileAddress(nID);
    // Parsed before the application is looked up, so the default is answered even without one.
    const int nDefault = ParseProfileDefault(address.strDefault);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return nDefault;
    return static_cast<int>(pApp->GetProfileInt(address.strSection, address.strKey, nDefault));
}

BOOL WriteProfileIntById(UINT nID, int nValue)
{
    const ProfileAddress address = LoadProfileAddress(nID);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return FALSE;
    return pApp->WriteProfileInt(address.strSection, address.strKey, nValue) ? TRUE : FALSE;
}

BOOL GetProfileRectById(UINT nID, LPRECT lpRect)
{
    const ProfileAddress address = LoadProfileAddress(nID);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return FALSE;
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    if (!pApp->GetProfileBinary(address.strSection, address.strKey, &pData, &nBytes)) {
        // The buffer belongs to this function and is freed on both paths; deleting null does
        // nothing.
        delete[] pData;
        return FALSE;
    }
    // Coordinates the value does not cover stay 0.
    std::int16_t coords[4] = {0, 0, 0, 0};
    // Shorter values fill only the leading coordinates and longer ones are cut at 8 bytes.
    const UINT nCopy = nBytes < sizeof(coords) ? nBytes : static_cast<UINT>(sizeof(coords));
    if (pData && nCopy > 0)
        std::memcpy(coords, pData, nCopy);
    delete[] pData;
    // With a null lpRect the call still tells whether the value exists.
    if (lpRect) {
        lpRect->left = coords[0];
        lpRect->top = coords[1];
        lpRect->right = coords[2];
        lpRect->bottom = coords[3];
    }
    return TRUE;
}

BOOL WriteProfileRectById(UINT nID, const RECT& rect)
{
    const ProfileAddress address = LoadProfileAddress(nID);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return FALSE;
    // Keeps the low 16 bits of each coordinate, the format GetProfileRectById reads. Values from
    // -32768 to 32767 come back unchanged; 70000 comes back as 70000 - 65536 = 4464.
    const std::int16_t coords[4] = {
        static_cast<std::int16_t>(static_cast<std::uint16_t>(rect.left & 0xFFFF)),
        static_cast<std::int16_t>(static_cast<std::uint16_t>(rect.top & 0xFFFF)),
        static_cast<std::int16_t>(static_cast<std::uint16_t>(rect.right & 0xFFFF)),
        static_cast<std::int16_t>(static_cast<std::uint16_t>(rect.bottom & 0xFFFF)),
    };
    BYTE bytes[sizeof(coords)];
    std::memcpy(bytes, coords, sizeof(coords));
    return pApp->WriteProfileBinary(address.strSection, address.strKey, bytes, sizeof(bytes)) ? TRUE : FALSE;
}

} // namespace bv
