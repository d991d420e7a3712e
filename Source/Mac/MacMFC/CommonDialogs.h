// Common dialogs: colour and font choosers over Qt's standard dialogs, and
// the print dialog shell (it never opens). Modal runs go through an
// answering hook when one is set, so that nothing blocks without a user.
#pragma once

#include "AfxTypes.h"
#include "Dialog.h"
#include "GDI/GdiObjects.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace bv {

class CDC;
class CWnd;

// ---------------------------------------------------------------------------
// Answering hook of the colour and font dialogs. It gets the live dialog
// (before it is shown), may change its current value, and answers
// QDialog::Accepted or QDialog::Rejected in place of exec(). While set, no
// dialog is shown; an empty hook restores the real dialog.
using CommonDialogAnswerHook = std::function<int(QDialog& dialog)>;
// Returns the hook it replaces.
CommonDialogAnswerHook SetCommonDialogAnswerHook(CommonDialogAnswerHook hook);
// Runs a common dialog modally (the print dialog of views): the answering
// hook when one is set, else exec().
int RunCommonDialog(QDialog& dialog);

// Closes the dialog marked as the current common dialog (the font dialog
// while it runs) and clears the mark. TRUE.
BOOL CloseCurrentCommonDialog();

// ---------------------------------------------------------------------------
// Colour dialog

class CColorDialog : public QColorDialog
{
public:
    explicit CColorDialog(COLORREF clrInit = 0);
    ~CColorDialog() override = default;

    // 1 when accepted, otherwise 2. A cancelled run keeps the colour the
    // dialog had before it ran.
    virtual int DoModal();
    COLORREF GetColor() const;
};

// ---------------------------------------------------------------------------
// Font dialog

// Flags of the font-chooser record.
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_ENABLEHOOK = 0x00000008;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;

using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONT
{
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LPLOGFONT lpLogFont = nullptr;
    int iPointSize = 0;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    LPARAM lCustData = 0;
    LPCFHOOKPROC lpfnHook = nullptr;
    LPCSTR lpTemplateName = nullptr;
    void* hInstance = nullptr;
    LPSTR lpszStyle = nullptr;
    WORD nFontType = 0;
    int nSizeMin = 0;
    int nSizeMax = 0;
};

class CFontDialog : public QFontDialog
{
public:
    // With a description the dialog starts on it and an accepted run writes
    // the chosen font back into it; without one the result stays in m_lf.
    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = 0x1, CDC* pdcPrinter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFontDialog() override;

    // 1 when accepted (the target description filled), otherwise 2.
    virtual int DoModal();

    CHOOSEFONT m_cf;
    LOGFONT m_lf;
    char m_szStyleName[64];
    CWnd* m_pParentWnd = nullptr;
};

// ---------------------------------------------------------------------------
// Common dialog base and print dialog

class CCommonDialog : public CDialog
{
    DECLARE_DYNAMIC(CCommonDialog)
    DECLARE_MESSAGE_MAP()

public:
    CCommonDialog(UINT nIDTemplate, CWnd* pParentWnd);
    ~CCommonDialog() override = default;

    // Save exchange; when it succeeds, default processing.
    void OnOK() override;
    // Default processing only.
    void OnCancel() override;
    // Help request (WM_HELP): default processing; TRUE.
    virtual BOOL OnHelpInfo(void* pHelpInfo);

protected:
    void OnPaint() override;
};

// Flags of the print-dialog record.
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNIC = 0x00000200;
constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLG
{
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    void* hDevMode = nullptr;
    void* hDevNames = nullptr;
    HDC hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 0;
    void* hInstance = nullptr;
    LPARAM lCustData = 0;
    LPPRINTHOOKPROC lpfnPrintHook = nullptr;
    LPPRINTHOOKPROC lpfnSetupHook = nullptr;
    LPCSTR lpPrintTemplateName = nullptr;
    LPCSTR lpSetupTemplateName = nullptr;
    void* hPrintTemplate = nullptr;
    void* hSetupTemplate = nullptr;
};

class CPrintDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CPrintDialog)
    DECLARE_MESSAGE_MAP()

public:
    // Factory keys of the print and the print set-up dialog.
    static constexpr UINT kPrintKey = 28680;
    static constexpr UINT kPrintSetupKey = 28681;

    explicit CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override = default;

    // No print dialog is shown: 0 at once.
    INT_PTR DoModal() override;

    // A set-up companion sharing this dialog's record (caller owns it).
    virtual CPrintDialog* AttachOnSetup();
    virtual void OnPrintSetup();

    PRINTDLG* m_pd = nullptr;
    PRINTDLG m_pdActual;

private:
    // The companion constructor: shares the given record.
    CPrintDialog(PRINTDLG& pdShared, CWnd* pParentWnd);
};

// ---------------------------------------------------------------------------
// File dialogs over the file-type filter table (bits: 2 score files, 4 MIDI
// files, 8 image files, 1024 / 2048 / 4096 TIFF kinds, 0x4000 bitmap ...,
// 1 all files, which always comes last).

// The filter texts of the bits in the mask, in table order, joined by ";;".
QString BuildFileDialogFilter(DWORD dwMask);
// The bit of the first table entry whose text is exactly the given one; 1
// when none is.
DWORD FileDialogFilterBit(const QString& strFilter);

// What a file dialog is asked and what it answers; the answering hook gets
// the request in place of the dialog.
struct FileDialogRequest
{
    enum Kind { OpenOne, OpenMany, SaveAs };
    Kind kind = OpenOne;
    QString caption;
    QString startPath;
    QString filters;
    QString selectedFilter;
    // Answer: the chosen paths (none when cancelled) and the filter left
    // selected.
    QStringList chosen;
    QString chosenFilter;
};
using FileDialogAnswerHook = std::function<void(FileDialogRequest& request)>;
// Returns the hook it replaces. While set, no file dialog is shown.
FileDialogAnswerHook SetFileDialogAnswerHook(FileDialogAnswerHook hook);

// "Open": one existing file, empty when cancelled.
QString ShowOpenFileDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strFolder);
// "Select one or more files to open": the chosen paths in the dialog's
// order, none when cancelled.
QStringList ShowOpenFilesDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strFolder);
// "Save as": the chosen path, empty when cancelled. pSelectedBit (may be
// null) receives the bit of the filter left selected, 1 for none of the
// table's.
QString ShowSaveAsDialog(DWORD dwFilterMask, DWORD dwSelectedMask, const QString& strStartPath,
                         DWORD* pSelectedBit);

} // namespace bv
