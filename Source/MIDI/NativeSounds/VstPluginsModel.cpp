/*
 * Keeps the lists of VST instruments as text settings and lets the user edit them.
 * CVstPluginsModel turns the text into entries and back, and takes in a new library only after
 * loading it once to read its name and category. The default lists come from registry folders
 * whose candidates pass through that same probe. The manager widget works on two such models,
 * while the playback dialog edits the pieces of setting 1824 directly in a list box and stores
 * them when it is confirmed.
 */
#include "MIDI/NativeSounds/VstPluginsModel.h"

#include "ui_CNativePluginsManagerWidget.h"
#include "ui_CVstPlaybackSetupDialog.h"

#include "MIDI/NativeSounds/Vst/VstHost.h"
#include "Score/Model/Properties.h"

#include "AfxGlobals.h"
#include "CommonDialogs.h"
#include "WinApi/Profile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QPushButton>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bv {

namespace vstplugins {

constexpr DWORD kVstFilter = 0x8000;
constexpr REGSAM kKeyQueryValue = 0x0001;
constexpr REGSAM kKeyWow64_64 = 0x0100;
constexpr DWORD kRegSz = 1;
constexpr std::size_t kRegistryTextLimit = 16383;

// Returns at least one piece: empty text gives a single empty string, and neighbouring separators
// give empty pieces between them, so "a;;b" becomes "a", "" and "b". Callers have to deal with
// empty pieces themselves.
std::vector<std::string> Split(const std::string& strText, char cSeparator)
{
    std::vector<std::string> parts;
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nAt = strText.find(cSeparator, nStart);
        parts.push_back(strText.substr(nStart, nAt == std::string::npos ? std::string::npos : nAt - nStart));
        if (nAt == std::string::npos)
            return parts;
        nStart = nAt + 1;
    }
}

// The decimal number at the start of the text, within 0-255.
bool ParseType(const std::string& strField, std::uint8_t& nType)
{
    // strtoul would accept leading blanks and a sign, so the first character has to be a digit.
    // Characters after the number are ignored: "12x" gives 12.
    if (strField.empty() || strField[0] < '0' || strField[0] > '9')
        return false;
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long n = std::strtoul(strField.c_str(), &pEnd, 10);
    // The range test comes before the narrowing; without it 256 would be stored as 0.
    if (errno == ERANGE || n > 255)
        return false;
    nType = std::uint8_t(n);
    return true;
}

// Removes one backslash at most, so that folders stored with or without it can be joined to
// "\\VST\\..." alike: "C:\\Foo\\" and "C:\\Foo" both give "C:\\Foo".
std::string DropTrailingBackslash(std::string strPath)
{
    if (!strPath.empty() && strPath.back() == '\\')
        strPath.pop_back();
    return strPath;
}

} // namespace vstplugins

std::unique_ptr<CNativePluginsModel::Plugin> CVstPluginsModel::VstPlugin::Clone() const
{
    auto pCopy = std::make_unique<VstPlugin>();
    pCopy->name = name;
    pCopy->path = path;
    pCopy->type = type;
    return pCopy;
}

CVstPluginsModel::CVstPluginsModel(int nPropertyId) : CNativePluginsModel(nPropertyId) {}

// Replaces the current entries. A piece that doesn't have exactly three fields, or whose type
// doesn't parse, is skipped without stopping the load; this also covers the single empty piece
// that Split gives for empty text.
void CVstPluginsModel::LoadFromString(const CString& strText)
{
    Clear();
    for (const std::string& strPiece : vstplugins::Split(strText.GetString(), ';')) {
        const std::vector<std::string> fields = vstplugins::Split(strPiece, '|');
        std::uint8_t nType = 0;
        if (fields.size() != 3 || !vstplugins::ParseType(fields[2], nType))
            continue;
        auto pPlugin = std::make_unique<VstPlugin>();
        pPlugin->name = CString(fields[0]);
        pPlugin->path = CString(fields[1]);
        pPlugin->type = nType;
        Add(std::move(pPlugin));
    }
}

CString CVstPluginsModel::SaveToString() const
{
    std::string strText;
    for (int i = 0; i < rowCount(); ++i) {
        const auto* pPlugin = static_cast<const VstPlugin*>(At(i));
        // The separator goes before every entry but the first, so no empty piece follows the last
        // one and an empty model gives empty text.
        if (i > 0)
            strText += ';';
        strText += std::string(pPlugin->name.GetString()) + '|' + pPlugin->path.GetString() + '|' +
                   std::to_string(unsigned(pPlugin->type));
    }
    // The limit is only reported: the text is still returned in full.
    if (strText.size() >= vstplugins::kRegistryTextLimit)
        NativeSoundsLog(1, __FILE__, __LINE__, "Registry property value size greater than 16383");
    return CString(strText);
}

QString CVstPluginsModel::GetToolTip(int nRow) const
{
    const auto* pPlugin = static_cast<const VstPlugin*>(At(nRow));
    return pPlugin ? pPlugin->path.ToQString() : QString();
}

// Loads the library for a moment to question it. Name and category are copied out before the
// effect is released, so the new entry holds no reference to the loaded plug-in.
bool CVstPluginsModel::AddPluginFile(const CString& strPath)
{
    auto pImpl = std::make_unique<CVstPluginImpl>();
    if (!pImpl->Load(strPath) || !pImpl->CreateEffect(false))
        return false;
    std::string strName;
    pImpl->GetEffect().GetEffectName(strName);
    const std::intptr_t nCategory = pImpl->GetEffect().GetCategory();
    pImpl.reset();
    if (nCategory != vst::kPlugCategSynth) {
        NativeSoundsLog(1, __FILE__, __LINE__, "Only adding plugin of type Music Device is allowed");
        return false;
    }
    auto pPlugin = std::make_unique<VstPlugin>();
    pPlugin->name = CString(strName);
    pPlugin->path = strPath;
    pPlugin->type = kInstrument;
    return Add(std::move(pPlugin));
}

// The pointers refer to entries the model owns, so they must not be used after the model is
// cleared or destroyed.
std::vector<const CVstPluginsModel::VstPlugin*> CVstPluginsModel::FindByType(std::uint8_t nMask) const
{
    std::vector<const VstPlugin*> found;
    for (int i = 0; i < rowCount(); ++i) {
        const auto* pPlugin = static_cast<const VstPlugin*>(At(i));
        if (nMask == 0 || (pPlugin->type & nMask))
            found.push_back(pPlugin);
    }
    return found;
}

// Asks for type and size first, then reads the data. strText is assigned only on success, so a
// caller's earlier value survives a failure.
bool ReadRegistryString(const char* pszKey, const char* pszValue, CString& strText)
{
    // No predefined root keys exist here; null stands for HKEY_LOCAL_MACHINE.
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(nullptr, pszKey, 0, vstplugins::kKeyQueryValue | vstplugins::kKeyWow64_64, &hKey) !=
        LONG(ERROR_SUCCESS))
        return false;
    DWORD nType = 0;
    DWORD nSize = 0;
    bool bOk = RegQueryValueExA(hKey, pszValue, nullptr, &nType, nullptr, &nSize) == LONG(ERROR_SUCCESS) &&
               nType == vstplugins::kRegSz;
    if (bOk) {
        // One byte more than the reported size leaves room for a terminator, since registry
        // strings can be stored without one.
        std::vector<char> buffer(std::size_t(nSize) + 1, '\0');
        DWORD nRead = nSize;
        bOk = RegQueryValueExA(hKey, pszValue, nullptr, &nType, reinterpret_cast<LPBYTE>(buffer.data()), &nRead) ==
              LONG(ERROR_SUCCESS);
        if (bOk) {
            // The smaller of the two sizes keeps the index inside the buffer.
            buffer[std::min<std::size_t>(nRead, nSize)] = '\0';
            strText = CString(buffer.data());
        }
    }
    RegCloseKey(hKey);
    return bOk;
}

// Builds candidate paths without looking whether the files exist; AddPluginFile drops those that
// don't load. The order counts, because the first instrument accepted becomes the active one.
std::vector<CString> FindDefaultVstInstruments()
{
    std::vector<CString> paths;
    CString strBase;
    if (ReadRegistryString("SOFTWARE\\Garritan\\ARIA Player", "base_dir", strBase)) {
        const std::string base = vstplugins::DropTrailingBackslash(strBase.GetString());
        paths.emplace_back(base + "\\VST\\ARIA Player VST_x64.dll");
        paths.emplace_back(base + "\\VST\\ARIA Player Multi VST_x64.dll");
    }
    CString strFolder;
    if (ReadRegistryString("Software\\Native Instruments\\GARRITAN PERSONAL ORCHESTRA", "InstallVSTDIR", strFolder))
        paths.emplace_back(vstplugins::DropTrailingBackslash(strFolder.GetString()) + "\\PersonalOrchestraVST.dll");
    return paths;
}

VstPluginLists BuildDefaultVstPluginLists()
{
    // A host is made here only when none exists yet. It is declared before the models and stays
    // alive while the candidates are probed.
    std::unique_ptr<CVstHost> pOwnHost;
    if (!CVstHost::Instance())
        pOwnHost = std::make_unique<CVstHost>();
    CVstPluginsModel library(8374);
    for (const CString& strPath : FindDefaultVstInstruments())
        library.AddPluginFile(strPath);
    CVstPluginsModel active(1824);
    const std::vector<const CVstPluginsModel::VstPlugin*> instruments =
        library.FindByType(CNativePluginsModel::kInstrument);
    if (!instruments.empty()) {
        // The active bit is set on a copy, so the entry in the library list keeps its plain
        // instrument type.
        std::unique_ptr<CNativePluginsModel::Plugin> pFirst = instruments.front()->Clone();
        pFirst->type |= CNativePluginsModel::kActiveInstrument;
        active.Add(std::move(pFirst));
    }
    return {library.SaveToString(), active.SaveToString()};
}

// ---------------------------------------------------------------------------

CVstPluginsManageWidget::CVstPluginsManageWidget(QWidget* pParent) : CNativePluginsManagerWidget(pParent) {}

void CVstPluginsManageWidget::AttachModels()
{
    libraryModel = &library;
    activeModel = &active;
    GetForm()->listViewLibrary->setModel(&library);
}

void CVstPluginsManageWidget::AddPlugin()
{
    const QString strPath = ShowOpenFileDialog(vstplugins::kVstFilter, vstplugins::kVstFilter, QString());
    if (strPath.isEmpty())
        return;
    // The override cursor needs a QApplication, not just a QCoreApplication. The answer is kept so
    // that setting and restoring stay paired.
    const bool bCursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (bCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // One message serves each reason for a refusal: the library didn't load, it is no instrument,
    // or the model didn't take the entry.
    if (!library.AddPluginFile(CString(strPath))) {
        const QString text = QCoreApplication::translate(
            "CVstPluginsManageWidget",
            "Your selection wasn\u2019t added. Only valid VST instrument plug-ins are accepted.");
        AfxMessageBox(text.toUtf8().constData());
    }
    if (bCursor)
        QApplication::restoreOverrideCursor();
}

void CVstPluginsManageWidget::ResetPlugins()
{
    const VstPluginLists lists = BuildDefaultVstPluginLists();
    library.LoadFromString(lists.library);
    active.LoadFromString(lists.active);
}

// ---------------------------------------------------------------------------

CVstPlaybackSetupDialog::CVstPlaybackSetupDialog(CWnd* pParent) : CDialog(pParent)
{
    // The factory runs when the widget is built, not here, so its connections capture the dialog,
    // which must outlive the widget. The three row buttons act on the list box alone; nothing
    // reaches the setting before OnOK.
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CVstPlaybackSetupDialog>(this);
        auto* ui = static_cast<Ui::CVstPlaybackSetupDialog*>(pWidget->GetUI()->GetUi());
        const ListRowButtons rows = MakeListRowButtons(ui->listWidget);
        QObject::connect(ui->btnAdd, &QPushButton::clicked, pWidget, [this]() { OnAdd(); });
        QObject::connect(ui->btnChange, &QPushButton::clicked, pWidget, [this]() { OnChange(); });
        QObject::connect(ui->btnMoveUp, &QPushButton::clicked, pWidget, rows.moveUp);
        QObject::connect(ui->btnMoveDown, &QPushButton::clicked, pWidget, rows.moveDown);
        QObject::connect(ui->btnRemove, &QPushButton::clicked, pWidget, rows.remove);
        return pWidget;
    });
}

// Null while there is no widget, which is why the handlers test the result.
Ui::CVstPlaybackSetupDialog* CVstPlaybackSetupDialog::GetForm() const
{
    BVQtDialog* pWidget = GetDialogWidget();
    return pWidget ? static_cast<Ui::CVstPlaybackSetupDialog*>(pWidget->GetUI()->GetUi()) : nullptr;
}

BOOL CVstPlaybackSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CVstPlaybackSetupDialog* ui = GetForm();
    if (!ui)
        return TRUE;
    ui->listWidget->clear();
    IPropertiesOwner* pOwner = GetGlobalApp();
    const std::string strList = pOwner ? pOwner->GetSettingString(1824).GetString() : std::string();
    // Split would turn an empty setting into one empty piece and so into a blank row.
    if (!strList.empty())
        for (const std::string& strPiece : vstplugins::Split(strList, ';'))
            ui->listWidget->addItem(QString::fromStdString(strPiece));
    return TRUE;
}

void CVstPlaybackSetupDialog::OnAdd()
{
    Ui::CVstPlaybackSetupDialog* ui = GetForm();
    const QString strPath = ShowOpenFileDialog(vstplugins::kVstFilter, vstplugins::kVstFilter, QString());
    if (ui && !strPath.isEmpty())
        ui->listWidget->addItem(strPath);
}

void CVstPlaybackSetupDialog::OnChange()
{
    Ui::CVstPlaybackSetupDialog* ui = GetForm();
    // The row is picked before the file dialog opens; cancelling that dialog leaves its text as it
    // was.
    QListWidgetItem* pItem = ui ? ui->listWidget->currentItem() : nullptr;
    if (!pItem)
        return;
    const QString strPath = ShowOpenFileDialog(vstplugins::kVstFilter, vstplugins::kVstFilter, QString());
    if (!strPath.isEmpty())
        pItem->setText(strPath);
}

// Writes the rows in their displayed order, joined with ';'. An emptied list stores empty text.
// The setting is written before the base class ends the dialog.
void CVstPlaybackSetupDialog::OnOK()
{
    if (Ui::CVstPlaybackSetupDialog* ui = GetForm()) {
        QStringList items;
        for (int i = 0; i < ui->listWidget->count(); ++i)
            items << ui->listWidget->item(i)->text();
        if (IPropertiesOwner* pOwner = GetGlobalApp())
            pOwner->SetSettingString(1824, CString(items.join(';')));
    }
    CDialog::OnOK();
}

INT_PTR RunVstPlaybackSetupDialog()
{
    CVstPlaybackSetupDialog dialog;
    return dialog.DoModal();
}

} // namespace bv
