/*
 * Keeps one process-wide set of application callbacks and routes the editor's setting reads and
 * writes through it. Each forwarder looks the hook up at call time, so replaced hooks count from
 * the next call on.
 */
#include "ImageEditor/ImageEditorHost.h"

#include <utility>

namespace bv {

namespace {
// A function-local static is built on first use, so hooks can be registered even during static
// initialisation elsewhere.
ImageEditorHost& host()
{
    static ImageEditorHost s_host;
    return s_host;
}
} // namespace

ImageEditorHost SetImageEditorHost(ImageEditorHost hooks)
{
    // Handing back the old hooks lets a caller restore them later.
    return std::exchange(host(), std::move(hooks));
}

const ImageEditorHost& GetImageEditorHost()
{
    return host();
}

namespace imagehost {

int SettingInt(UINT nID, int nDefault)
{
    return host().getSettingInt ? host().getSettingInt(nID, nDefault) : nDefault;
}

void SetSettingInt(UINT nID, int nValue)
{
    if (host().setSettingInt)
        host().setSettingInt(nID, nValue);
}

DWORD SettingDword(UINT nID, DWORD dwDefault)
{
    return host().getSettingDword ? host().getSettingDword(nID, dwDefault) : dwDefault;
}

void SetSettingDword(UINT nID, DWORD dwValue)
{
    if (host().setSettingDword)
        host().setSettingDword(nID, dwValue);
}

CString SettingString(UINT nID)
{
    return host().getSettingString ? host().getSettingString(nID) : CString();
}

void SetSettingString(UINT nID, const CString& value)
{
    if (host().setSettingString)
        host().setSettingString(nID, value);
}

} // namespace imagehost

} // namespace bv
