#include "MIDI/NativeSounds/PlaybackSetupWidgets.h"

#include "ui_CFluidSynthPlaybackSetupWidget.h"
#include "ui_CFluidSynthSoundfontsLibraryDlg.h"

#include "CommonDialogs.h"
#include "WinApi/TextEncoding.h"

#include <fluidsynth.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace bv {

namespace setupwidgets {

std::string FormatFloat(double dValue)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", dValue);
    return buffer;
}

void SetNumRange(fluid_settings_t* pSettings, const char* pszKey, QDoubleSpinBox* pBox)
{
    double dMin = 0, dMax = 1;
    if (fluid_settings_getnum_range(pSettings, pszKey, &dMin, &dMax) != FLUID_OK) {
        dMin = 0;
        dMax = 1;
    }
    pBox->setRange(dMin, dMax);
}

void AddOption(void* pData, const char*, const char* pszOption)
{
    static_cast<QComboBox*>(pData)->addItem(QString::fromUtf8(pszOption));
}

} // namespace setupwidgets

// ---------------------------------------------------------------------------

CFluidSynthPlaybackSetupWidget::CFluidSynthPlaybackSetupWidget(QWidget* pParent)
    : BVQtFormWidget(new BVQtDialogUIImpl<Ui::CFluidSynthPlaybackSetupWidget>(), pParent), library(8392),
      settings(8364), soundfonts(8363)
{
    QObject::connect(GetForm()->btnSoundfontLibrary, &QPushButton::clicked, this, [this]() { OpenLibrary(); });
}

Ui::CFluidSynthPlaybackSetupWidget* CFluidSynthPlaybackSetupWidget::GetForm() const
{
    return static_cast<Ui::CFluidSynthPlaybackSetupWidget*>(const_cast<BVQtUI*>(GetUI())->GetUi());
}

void CFluidSynthPlaybackSetupWidget::Load()
{
    LoadControls();
    library.FillList(GetForm()->listWidgetSoundfonts);
    SelectCurrentSoundfont();
}

void CFluidSynthPlaybackSetupWidget::SetDevice(int nSettingsId, int nSoundfontsId)
{
    settings = CFluidSynthSettingsManager(nSettingsId);
    soundfonts = CFluidSynthSoundfontsManager(nSoundfontsId);
    Load();
}

void CFluidSynthPlaybackSetupWidget::LoadControls()
{
    using namespace setupwidgets;
    Ui::CFluidSynthPlaybackSetupWidget* ui = GetForm();
    fluid_settings_t* pRanges = new_fluid_settings();
    if (pRanges) {
        SetNumRange(pRanges, "synth.gain", ui->spinBoxSynthGain);
        SetNumRange(pRanges, "synth.chorus.depth", ui->spinBoxChorusDepth);
        SetNumRange(pRanges, "synth.chorus.level", ui->spinBoxChorusLevel);
        SetNumRange(pRanges, "synth.chorus.speed", ui->spinBoxChorusSpeed);
        int nMin = 0, nMax = 1;
        if (fluid_settings_getint_range(pRanges, "synth.chorus.nr", &nMin, &nMax) != FLUID_OK) {
            nMin = 0;
            nMax = 1;
        }
        ui->spinBoxChorusVoices->setRange(nMin, nMax);
        const std::pair<const char*, QWidget*> chorus[] = {{"synth.chorus.depth", ui->spinBoxChorusDepth},
                                                           {"synth.chorus.level", ui->spinBoxChorusLevel},
                                                           {"synth.chorus.nr", ui->spinBoxChorusVoices},
                                                           {"synth.chorus.speed", ui->spinBoxChorusSpeed}};
        for (const auto& [pszKey, pControl] : chorus)
            pControl->setEnabled(fluid_settings_get_type(pRanges, pszKey) != FLUID_NO_TYPE);
        ui->comboBoxMidiBank->clear();
        fluid_settings_foreach_option(pRanges, "synth.midi-bank-select", ui->comboBoxMidiBank, &AddOption);
    }
    settings.Load();
    ui->spinBoxSynthGain->setValue(std::atof(settings.Get("synth.gain").c_str()));
    ui->comboBoxMidiBank->setCurrentText(QString::fromStdString(settings.Get("synth.midi-bank-select")));
    ui->checkChorusEnable->setChecked(std::atoi(settings.Get("synth.chorus.active").c_str()) > 0);
    ui->spinBoxChorusDepth->setValue(std::atof(settings.Get("synth.chorus.depth").c_str()));
    ui->spinBoxChorusLevel->setValue(std::atof(settings.Get("synth.chorus.level").c_str()));
    ui->spinBoxChorusSpeed->setValue(std::atof(settings.Get("synth.chorus.speed").c_str()));
    ui->spinBoxChorusVoices->setValue(std::atoi(settings.Get("synth.chorus.nr").c_str()));
    if (pRanges)
        delete_fluid_settings(pRanges);
}

void CFluidSynthPlaybackSetupWidget::SelectCurrentSoundfont()
{
    soundfonts.Load();
    const QString path = QString::fromStdString(soundfonts.GetPath(0));
    QListWidget* pList = GetForm()->listWidgetSoundfonts;
    for (int i = 0; i < pList->count(); ++i) {
        if (pList->item(i)->data(Qt::UserRole).toString() == path) {
            pList->setCurrentRow(i);
            return;
        }
    }
    if (pList->count() > 0)
        pList->setCurrentRow(0);
}

void CFluidSynthPlaybackSetupWidget::Apply()
{
    using namespace setupwidgets;
    Ui::CFluidSynthPlaybackSetupWidget* ui = GetForm();
    settings.Set("synth.gain", FormatFloat(ui->spinBoxSynthGain->value()));
    settings.Set("synth.midi-bank-select", ui->comboBoxMidiBank->currentText().toStdString());
    settings.SetInt("synth.chorus.active", ui->checkChorusEnable->isChecked() ? 1 : 0);
    settings.Set("synth.chorus.depth", FormatFloat(ui->spinBoxChorusDepth->value()));
    settings.Set("synth.chorus.level", FormatFloat(ui->spinBoxChorusLevel->value()));
    settings.Set("synth.chorus.nr", std::to_string(ui->spinBoxChorusVoices->value()));
    settings.Set("synth.chorus.speed", FormatFloat(ui->spinBoxChorusSpeed->value()));
    settings.Save();
    const QList<QListWidgetItem*> selected = ui->listWidgetSoundfonts->selectedItems();
    if (!selected.isEmpty()) {
        soundfonts.Clear();
        soundfonts.Add(selected.front()->data(Qt::UserRole).toString().toStdString());
        soundfonts.Save();
    }
}

void CFluidSynthPlaybackSetupWidget::OpenLibrary()
{
    CFluidSynthSoundfontsLibraryDlg dialog;
    if (dialog.DoModal() != 1)
        return;
    library.FillList(GetForm()->listWidgetSoundfonts);
    SelectCurrentSoundfont();
}

// ---------------------------------------------------------------------------

CFluidSynthSoundfontsLibraryDlg::CFluidSynthSoundfontsLibraryDlg(CWnd* pParent) : CDialog(pParent), library(8392)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

BVQtDialog* CFluidSynthSoundfontsLibraryDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CFluidSynthSoundfontsLibraryDlg>(this);
    auto* ui = static_cast<Ui::CFluidSynthSoundfontsLibraryDlg*>(pWidget->GetUI()->GetUi());
    QObject::connect(ui->btnAddSoundfont, &QPushButton::clicked, pWidget, [this]() { OnAdd(); });
    QObject::connect(ui->btnRemoveSoundfont, &QPushButton::clicked, pWidget, [this]() { OnRemove(); });
    QObject::connect(ui->btnDefault, &QPushButton::clicked, pWidget, [this]() { OnReset(); });
    return pWidget;
}

Ui::CFluidSynthSoundfontsLibraryDlg* CFluidSynthSoundfontsLibraryDlg::GetForm() const
{
    BVQtDialog* pWidget = GetDialogWidget();
    return pWidget ? static_cast<Ui::CFluidSynthSoundfontsLibraryDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

BOOL CFluidSynthSoundfontsLibraryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (Ui::CFluidSynthSoundfontsLibraryDlg* ui = GetForm())
        library.FillList(ui->listWidgetSoundfonts);
    return TRUE;
}

void CFluidSynthSoundfontsLibraryDlg::OnAdd()
{
    Ui::CFluidSynthSoundfontsLibraryDlg* ui = GetForm();
    if (!ui)
        return;
    const QString path = ShowOpenFileDialog(0x80000, 0x80000, QString());
    if (path.isEmpty())
        return;
    auto* pItem = new QListWidgetItem(GetFileName(CString(path)).ToQString(), ui->listWidgetSoundfonts);
    pItem->setData(Qt::UserRole, path);
    pItem->setToolTip(path);
}

void CFluidSynthSoundfontsLibraryDlg::OnRemove()
{
    Ui::CFluidSynthSoundfontsLibraryDlg* ui = GetForm();
    if (ui && ui->listWidgetSoundfonts->currentItem())
        delete ui->listWidgetSoundfonts->takeItem(ui->listWidgetSoundfonts->currentRow());
}

void CFluidSynthSoundfontsLibraryDlg::OnReset()
{
    library.ResetToDefaults();
    library.Save();
    if (Ui::CFluidSynthSoundfontsLibraryDlg* ui = GetForm())
        library.FillList(ui->listWidgetSoundfonts);
}

void CFluidSynthSoundfontsLibraryDlg::OnOK()
{
    if (Ui::CFluidSynthSoundfontsLibraryDlg* ui = GetForm()) {
        library.Clear();
        for (int i = 0; i < ui->listWidgetSoundfonts->count(); ++i)
            library.Add(ui->listWidgetSoundfonts->item(i)->data(Qt::UserRole).toString().toStdString());
        library.Save();
    }
    CDialog::OnOK();
}

} // namespace bv
