// What the image editor asks of the application above it: numbered settings,
// PDF conversion, opening files, view activation, recognition, the task
// window and the main window's line-width button. The application registers
// the real services at start-up; until it does, each call answers as noted.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <QRect>

#include <functional>

namespace bv {

struct ImageEditorHost
{
    // Numbered settings; without a hook a read gives the default passed in
    // and a write is dropped.
    std::function<int(UINT nID, int nDefault)> getSettingInt;
    std::function<void(UINT nID, int nValue)> setSettingInt;
    std::function<DWORD(UINT nID, DWORD dwDefault)> getSettingDword;
    std::function<void(UINT nID, DWORD dwValue)> setSettingDword;
    std::function<CString(UINT nID)> getSettingString;
    std::function<void(UINT nID, const CString& value)> setSettingString;
    // Converts a PDF file; true with the TIFF path it wrote (in and out:
    // the path proposed beside the PDF). Without a hook: false.
    std::function<bool(const CString& pdfPath, CString& tiffPath)> convertPdfToTiff;
    // The path a converted PDF goes to (beside it, or the data folder).
    std::function<CString(const CString& pdfPath)> convertedPdfTiffPath;
    // Opens a file as a document of the best template; null without a hook.
    std::function<void*(const CString& path)> openDocumentFile;
    // Kind 32: an image view became active.
    std::function<void(int nKind, BYTE bFlag)> notifyViewActivated;
    // Runs the recognition command with the recognition image path set to
    // the file (cleared afterwards).
    std::function<void(const CString& path)> beginRecognition;
    // Closes the task window when it is open.
    std::function<void()> closeTaskWindow;
    // The main window's line-width tool button: its screen rectangle (empty
    // when there is none) and showing it pressed.
    std::function<QRect()> lineWidthButtonRect;
    std::function<void(bool bPressed)> pressLineWidthButton;
};

// Returns the hooks it replaces.
ImageEditorHost SetImageEditorHost(ImageEditorHost host);
const ImageEditorHost& GetImageEditorHost();

namespace imagehost {
int SettingInt(UINT nID, int nDefault);
void SetSettingInt(UINT nID, int nValue);
DWORD SettingDword(UINT nID, DWORD dwDefault);
void SetSettingDword(UINT nID, DWORD dwValue);
CString SettingString(UINT nID);
void SetSettingString(UINT nID, const CString& value);
} // namespace imagehost

} // namespace bv
