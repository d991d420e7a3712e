// The generic plug-in page of the MIDI device dialog and the list model of
// plug-ins kept in a string setting. The VST forms fill in how a list is
// read and written, how a plug-in is added and what the defaults are.
#pragma once

#include "MIDI/NativeSounds/PlaybackSetupWidgets.h"

#include "AfxString.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace Ui {
class CNativePluginsManagerWidget;
} // namespace Ui

namespace bv {

class CNativePluginsModel : public QAbstractListModel
{
public:
    class Plugin
    {
    public:
        virtual ~Plugin() = default;
        virtual std::unique_ptr<Plugin> Clone() const = 0;

        CString name;
        // 0x01 the active instrument, 0x02 an instrument (else an effect).
        std::uint8_t type = 0;
    };
    static constexpr std::uint8_t kActiveInstrument = 0x01;
    static constexpr std::uint8_t kInstrument = 0x02;

    explicit CNativePluginsModel(int nPropertyId);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    virtual void LoadFromString(const CString& strText) = 0;
    virtual CString SaveToString() const = 0;
    virtual QString GetToolTip(int nRow) const = 0;

    void Load();
    void Save() const;
    int IndexOf(const CString& strName) const;
    QModelIndex IndexFor(const CString& strName) const;
    bool Insert(std::unique_ptr<Plugin> pPlugin, int nRow);
    // Keeps the names unique, the active instrument at row 0 and the rest
    // in byte order of their names; false (the plug-in dropped) for a name
    // already listed.
    bool Add(std::unique_ptr<Plugin> pPlugin);
    void Remove(const CString& strName);
    void RemoveAt(const QModelIndex& index);
    void Clear();
    const Plugin* At(int nRow) const;
    int GetPropertyId() const { return propertyId; }

private:
    int propertyId;
    std::vector<std::unique_ptr<Plugin>> entries;
};

class CNativePluginsManagerWidget : public BVQtFormWidget, public IPlaybackSetupWidget
{
public:
    explicit CNativePluginsManagerWidget(QWidget* pParent = nullptr);

    void Apply() override;
    void Load() override;
    void SelectActiveInstrument();

    // Sets both models and gives the list view its model.
    virtual void AttachModels() = 0;
    // Lets the user add a plug-in to the library.
    virtual void AddPlugin() = 0;
    // Restores the default lists.
    virtual void ResetPlugins() = 0;

    Ui::CNativePluginsManagerWidget* GetForm() const;

protected:
    CNativePluginsModel* libraryModel = nullptr;
    CNativePluginsModel* activeModel = nullptr;
};

} // namespace bv
