// The pages of the preferences dialog. A page holds no values: its widgets
// carry the control ids of the setting items they show, and the dialog
// exchanges them. Each page owns its Designer form.
#pragma once

#include "AfxString.h"

#include <QWidget>

namespace Ui {
class PropertiesAutosavePage;
class PropertiesChordSymbolsPage;
class PropertiesColorPage;
class PropertiesDisplayPage;
class PropertiesDynamicsPage;
class PropertiesMP3ExportPage;
class PropertiesMidiPage;
class PropertiesNotificationsPage;
class PropertiesPageNumPage;
class PropertiesPageTypePage;
class PropertiesPlaybackPage;
class PropertiesScanningPage;
class PropertiesScorePage;
class PropertiesSystemPage;
class PropertiesTextSymbolsPage;
class PropertiesUIPage;
} // namespace Ui

class QLineEdit;
class QSpinBox;

namespace bv {

class BVQtSpinBox;
class CDialogPropertiesManager;

// Page ids: the resource string ids of the page titles.
inline constexpr int kPageUnitsZoom = 50000;
inline constexpr int kPageColors = 50001;
inline constexpr int kPageUserInterface = 50002;
inline constexpr int kPageNotifications = 50004;
inline constexpr int kPageMidi = 50005;
inline constexpr int kPageAutosave = 50020;
inline constexpr int kPagePageType = 50028;
inline constexpr int kPageScanning = 50037;
inline constexpr int kPageChordSymbols = 53000;
inline constexpr int kPageScoreSymbols = 53001;
inline constexpr int kPageSystems = 53002;
inline constexpr int kPagePlayback = 53017;
inline constexpr int kPageTextSymbols = 54005;
inline constexpr int kPageDynamics = 54008;
inline constexpr int kPagePageNumbers = 54019;
inline constexpr int kPageMp3Export = 64778;

// A page widget with its form, set up and translated on construction and
// deleted with the page.
template <class Form>
class PreferencePage : public QWidget
{
public:
    PreferencePage(const PreferencePage&) = delete;
    PreferencePage& operator=(const PreferencePage&) = delete;
    ~PreferencePage() override;
    Form* GetForm() const { return m_pUi; }

protected:
    explicit PreferencePage(QWidget* pParent);
    Form* m_pUi;
};

// Control ids for the widgets of a form (the kind tag from the widget's class).
void RegisterPageControl(QWidget* pWidget, int nId);
// A spin box that edits an int item: its own line edit is the item's edit
// at the id, the spin box the edit's spin button at id + 1.
void RegisterPageSpinBox(BVQtSpinBox* pSpin, int nId);
// A spin box beside a line edit that carries its text for the exchange.
void MirrorSpinBoxText(QSpinBox* pSpin, QLineEdit* pCarrier);

// Units & zoom (50000): page unit and zoom calibration.
class BVQtPropertiesDisplayPage : public PreferencePage<Ui::PropertiesDisplayPage>
{
public:
    BVQtPropertiesDisplayPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Color settings (50001): the score colours and colour printing.
class BVQtPropertiesColorPage : public PreferencePage<Ui::PropertiesColorPage>
{
public:
    BVQtPropertiesColorPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// User Interface (50002): interface language, consoles, score editing,
// start-up and what follows a recognition run. The language is no setting:
// the dialog stores it through the language manager.
class BVQtPropertiesUIPage : public PreferencePage<Ui::PropertiesUIPage>
{
public:
    explicit BVQtPropertiesUIPage(QWidget* pParent = nullptr);
    // Selects the entry of the name; any other name changes nothing.
    void SelectLanguage(const CString& strName);
    // The selected entry's text.
    CString GetLanguage() const;
};

// Notifications (50004): questions and warnings, and their standing answers.
class BVQtPropertiesNotificationsPage : public PreferencePage<Ui::PropertiesNotificationsPage>
{
public:
    explicit BVQtPropertiesNotificationsPage(QWidget* pParent = nullptr);
};

// Midi (50005): instruments of recognised parts and MIDI channel colours.
class BVQtPropertiesMidiPage : public PreferencePage<Ui::PropertiesMidiPage>
{
public:
    BVQtPropertiesMidiPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Autosave (50020): the autosave rule and its counts.
class BVQtPropertiesAutosavePage : public PreferencePage<Ui::PropertiesAutosavePage>
{
public:
    BVQtPropertiesAutosavePage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Page Type & Printing (50028): default paper and orientation.
class BVQtPropertiesPageTypePage : public PreferencePage<Ui::PropertiesPageTypePage>
{
public:
    explicit BVQtPropertiesPageTypePage(QWidget* pParent = nullptr);
};

// Scanning (50037): runs the scanner selection command.
class BVQtPropertiesScanningPage : public PreferencePage<Ui::PropertiesScanningPage>
{
public:
    BVQtPropertiesScanningPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Chord symbols (53000): built with every dialog; no set lists it.
class BVQtPropertiesChordSymbolsPage : public PreferencePage<Ui::PropertiesChordSymbolsPage>
{
public:
    BVQtPropertiesChordSymbolsPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Score symbols (53001): tuplet brackets, octave-sign text, overlapping notes.
class BVQtPropertiesScorePage : public PreferencePage<Ui::PropertiesScorePage>
{
public:
    explicit BVQtPropertiesScorePage(QWidget* pParent = nullptr);
};

// Systems (53002): part names, measure numbers, clefs, lyrics, editing.
class BVQtPropertiesSystemPage : public PreferencePage<Ui::PropertiesSystemPage>
{
public:
    explicit BVQtPropertiesSystemPage(QWidget* pParent = nullptr);
};

// Playback (53017): measure lengths, swing and the randomiser of a document.
class BVQtPropertiesPlaybackPage : public PreferencePage<Ui::PropertiesPlaybackPage>
{
public:
    BVQtPropertiesPlaybackPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Text symbols (54005): the fonts of a document's seven text roles.
class BVQtPropertiesTextSymbolsPage : public PreferencePage<Ui::PropertiesTextSymbolsPage>
{
public:
    BVQtPropertiesTextSymbolsPage(CDialogPropertiesManager* pDialog, QWidget* pParent = nullptr);
};

// Dynamics (54008): volumes of new dynamic marks and levels of new hairpins.
class BVQtPropertiesDynamicsPage : public PreferencePage<Ui::PropertiesDynamicsPage>
{
public:
    explicit BVQtPropertiesDynamicsPage(QWidget* pParent = nullptr);
};

// Page numbers (54019): where and from which number pages are numbered.
class BVQtPropertiesPageNumPage : public PreferencePage<Ui::PropertiesPageNumPage>
{
public:
    explicit BVQtPropertiesPageNumPage(QWidget* pParent = nullptr);
};

// MP3 Export (64778): the encoder's channels, bit rate, quality and volume.
class BVQtPropertiesMP3ExportPage : public PreferencePage<Ui::PropertiesMP3ExportPage>
{
public:
    explicit BVQtPropertiesMP3ExportPage(QWidget* pParent = nullptr);
};

} // namespace bv
