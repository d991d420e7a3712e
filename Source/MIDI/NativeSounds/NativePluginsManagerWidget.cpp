#include "MIDI/NativeSounds/NativePluginsManagerWidget.h"

#include "ui_CNativePluginsManagerWidget.h"

#include "Score/Model/Properties.h"

#include <QPushButton>

#include <cstring>

namespace bv {

namespace pluginsmodel {

// Byte order of unsigned bytes, a shorter name first on a common prefix.
bool NameGreater(const CString& a, const CString& b)
{
    const size_t na = std::strlen(a.GetString());
    const size_t nb = std::strlen(b.GetString());
    const int n = std::memcmp(a.GetString(), b.GetString(), std::min(na, nb));
    return n > 0 || (n == 0 && na > nb);
}

} // namespace pluginsmodel

CNativePluginsModel::CNativePluginsModel(int nPropertyId) : propertyId(nPropertyId) {}

int CNativePluginsModel::rowCount(const QModelIndex&) const
{
    return int(entries.size());
}

QVariant CNativePluginsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return entries[size_t(index.row())]->name.ToQString();
    if (role == Qt::ToolTipRole)
        return GetToolTip(index.row());
    return QVariant();
}

void CNativePluginsModel::Load()
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    LoadFromString(pOwner ? pOwner->GetSettingString(UINT(propertyId)) : CString());
}

void CNativePluginsModel::Save() const
{
    if (IPropertiesOwner* pOwner = GetGlobalApp())
        pOwner->SetSettingString(UINT(propertyId), SaveToString());
}

int CNativePluginsModel::IndexOf(const CString& strName) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (std::strcmp(entries[i]->name.GetString(), strName.GetString()) == 0)
            return int(i);
    return -1;
}

QModelIndex CNativePluginsModel::IndexFor(const CString& strName) const
{
    const int nRow = IndexOf(strName);
    return nRow < 0 ? QModelIndex() : index(nRow, 0);
}

bool CNativePluginsModel::Insert(std::unique_ptr<Plugin> pPlugin, int nRow)
{
    nRow = std::clamp(nRow, 0, rowCount());
    beginInsertRows(QModelIndex(), nRow, nRow);
    entries.insert(entries.begin() + nRow, std::move(pPlugin));
    endInsertRows();
    return true;
}

bool CNativePluginsModel::Add(std::unique_ptr<Plugin> pPlugin)
{
    if (!pPlugin || IndexOf(pPlugin->name) >= 0)
        return false;
    const bool bActiveAtTop = !entries.empty() && (entries.front()->type & kActiveInstrument);
    if (pPlugin->type & kActiveInstrument) {
        if (bActiveAtTop) {
            beginRemoveRows(QModelIndex(), 0, 0);
            entries.erase(entries.begin());
            endRemoveRows();
        }
        return Insert(std::move(pPlugin), 0);
    }
    int nRow = bActiveAtTop ? 1 : 0;
    while (nRow < rowCount() && !pluginsmodel::NameGreater(entries[size_t(nRow)]->name, pPlugin->name))
        ++nRow;
    return Insert(std::move(pPlugin), nRow);
}

void CNativePluginsModel::Remove(const CString& strName)
{
    const int nRow = IndexOf(strName);
    if (nRow < 0)
        return;
    beginRemoveRows(QModelIndex(), nRow, nRow);
    entries.erase(entries.begin() + nRow);
    endRemoveRows();
}

void CNativePluginsModel::RemoveAt(const QModelIndex& index)
{
    if (index.isValid())
        Remove(CString(index.data(Qt::DisplayRole).toString()));
}

void CNativePluginsModel::Clear()
{
    beginResetModel();
    entries.clear();
    endResetModel();
}

const CNativePluginsModel::Plugin* CNativePluginsModel::At(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() ? entries[size_t(nRow)].get() : nullptr;
}

// ---------------------------------------------------------------------------

CNativePluginsManagerWidget::CNativePluginsManagerWidget(QWidget* pParent)
    : BVQtFormWidget(new BVQtDialogUIImpl<Ui::CNativePluginsManagerWidget>(), pParent)
{
    Ui::CNativePluginsManagerWidget* ui = GetForm();
    QObject::connect(ui->btnAdd, &QPushButton::clicked, this, [this]() { AddPlugin(); });
    QObject::connect(ui->btnRemove, &QPushButton::clicked, this, [this]() {
        if (libraryModel)
            libraryModel->RemoveAt(GetForm()->listViewLibrary->currentIndex());
    });
    QObject::connect(ui->btnReset, &QPushButton::clicked, this, [this]() {
        ResetPlugins();
        SelectActiveInstrument();
    });
}

Ui::CNativePluginsManagerWidget* CNativePluginsManagerWidget::GetForm() const
{
    return static_cast<Ui::CNativePluginsManagerWidget*>(const_cast<BVQtUI*>(GetUI())->GetUi());
}

void CNativePluginsManagerWidget::Load()
{
    AttachModels();
    if (libraryModel)
        libraryModel->Load();
    if (activeModel)
        activeModel->Load();
    SelectActiveInstrument();
}

void CNativePluginsManagerWidget::Apply()
{
    const QModelIndex current = GetForm()->listViewLibrary->currentIndex();
    const CNativePluginsModel::Plugin* pChosen =
        libraryModel && current.isValid() && current.model() == libraryModel ? libraryModel->At(current.row()) : nullptr;
    if (pChosen && activeModel) {
        std::unique_ptr<CNativePluginsModel::Plugin> pCopy = pChosen->Clone();
        if (pCopy && (pCopy->type & CNativePluginsModel::kInstrument)) {
            pCopy->type |= CNativePluginsModel::kActiveInstrument;
            activeModel->Add(std::move(pCopy));
        } else {
            NativeSoundsLog(1, __FILE__, __LINE__, "Adding plugin of type effect is not allowed");
        }
    }
    if (activeModel)
        activeModel->Save();
    if (libraryModel)
        libraryModel->Save();
}

void CNativePluginsManagerWidget::SelectActiveInstrument()
{
    if (!activeModel || !libraryModel)
        return;
    const CNativePluginsModel::Plugin* pTop = activeModel->At(0);
    if (pTop && (pTop->type & CNativePluginsModel::kActiveInstrument))
        GetForm()->listViewLibrary->setCurrentIndex(libraryModel->IndexFor(pTop->name));
}

} // namespace bv
