// Numbered properties: typed items with current, pending and default values,
// grouped in property sets held by an IPropertiesOwner (the application and
// every score document). The application's items live in the profile
// (section "Settings", value name = the id in hexadecimal), a document's in
// its ENF data.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "SettingsServices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace bv {

class CDataExchange;
class CView;
class CWnd;
class EnfStreamReader;
class EnfStreamWriter;
class PropertyControl;
class PropertyGroup;
class PropertyPage;
class PropertySet;

// Profile section of the numbered settings.
inline constexpr const char* kPropertyProfileSection = "Settings";

// The 284-byte font record.
struct PropertyFontRecord
{
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    char faceName[256] = {};
};
static_assert(sizeof(PropertyFontRecord) == 284, "font record is 284 bytes");

class CPropertyItem
{
public:
    CPropertyItem(UINT nId, int nTypeCode) : m_nId(nId), m_nTypeCode(nTypeCode) {}
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    virtual void SaveToRegistry() = 0;
    // true: pending -> current; false: current -> pending.
    virtual void Commit(bool bPendingToCurrent) = 0;
    virtual void ResetPendingToDefault() = 0;
    // Profile value (default as fallback) into pending (true) or current.
    virtual void LoadFromRegistry(bool bIntoPending) = 0;
    virtual void Read(EnfStreamReader& reader);
    virtual void Write(EnfStreamWriter& writer);

    UINT GetId() const { return m_nId; }
    int GetTypeCode() const { return m_nTypeCode; }
    PropertyGroup* GetGroup() const { return m_pGroup; }
    void SetGroup(PropertyGroup* pGroup) { m_pGroup = pGroup; }
    int GetBoundKind() const { return m_nBoundKind; }
    void SetBoundKind(int nKind) { m_nBoundKind = nKind; }
    // The value name of the item in the profile ("%x" of the id).
    CString ProfileEntry() const;

    // Dialog side (controls registered for the item, windows of a running dialog).
    void AddControl(std::unique_ptr<PropertyControl> control);
    const std::vector<std::unique_ptr<PropertyControl>>& GetControls() const { return m_controls; }
    const std::vector<CWnd*>& GetControlWindows() const { return m_controlWindows; }
    void SetupControls(CWnd* pDialog);
    void SetRadioChecks(int nValue);
    int GetCheckedRadioIndex() const;
    void UpdateColorSwatches(CWnd* pDialog);
    void ReleaseControlWindows() { m_controlWindows.clear(); }

protected:
    PropertyGroup* m_pGroup = nullptr;
    UINT m_nId;
    int m_nTypeCode;
    int m_nBoundKind = 0;
    std::vector<std::unique_ptr<PropertyControl>> m_controls;
    std::vector<CWnd*> m_controlWindows;
};

class CPropertyItem_bool : public CPropertyItem
{
public:
    explicit CPropertyItem_bool(UINT nId) : CPropertyItem(nId, 'b') {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_nPending = m_bDefault ? 1 : 0; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Read(EnfStreamReader& reader) override;
    void Write(EnfStreamWriter& writer) override;

    bool m_bCurrent = false;
    bool m_bDefault = false;
    int m_nPending = 0; // the dialog's check state
};

class CPropertyItem_int : public CPropertyItem
{
public:
    explicit CPropertyItem_int(UINT nId, int nTypeCode = 'i') : CPropertyItem(nId, nTypeCode) {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_nPending = m_nDefault; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Read(EnfStreamReader& reader) override;
    void Write(EnfStreamWriter& writer) override;

    std::int32_t m_nCurrent = 0;
    std::int32_t m_nPending = 0;
    std::int32_t m_nDefault = 0;
};

// Shares the int item's storage and operations; reads a u32 in every version.
class CPropertyItem_dword : public CPropertyItem_int
{
public:
    explicit CPropertyItem_dword(UINT nId) : CPropertyItem_int(nId, '2') {}
    void Read(EnfStreamReader& reader) override;
    DWORD Current() const { return static_cast<DWORD>(m_nCurrent); }
};

class CPropertyItem_double : public CPropertyItem
{
public:
    explicit CPropertyItem_double(UINT nId) : CPropertyItem(nId, 'd') {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_dPending = m_dDefault; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Read(EnfStreamReader& reader) override;
    void Write(EnfStreamWriter& writer) override;

    double m_dCurrent = 0.0;
    double m_dPending = 0.0;
    double m_dDefault = 0.0;
};

class CPropertyItem_string : public CPropertyItem
{
public:
    explicit CPropertyItem_string(UINT nId, int nTypeCode = 's') : CPropertyItem(nId, nTypeCode) {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_strPending = m_strDefault; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Read(EnfStreamReader& reader) override;
    void Write(EnfStreamWriter& writer) override;

    CString m_strCurrent;
    CString m_strPending;
    CString m_strDefault;
    bool m_bEmptyMeansDefault = false;
};

class CPropertyItem_filepath : public CPropertyItem_string
{
public:
    explicit CPropertyItem_filepath(UINT nId) : CPropertyItem_string(nId, 'p') {}
};

class CPropertyItem_font : public CPropertyItem
{
public:
    explicit CPropertyItem_font(UINT nId) : CPropertyItem(nId, 'f') {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_pending = m_default; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Read(EnfStreamReader& reader) override;
    void Write(EnfStreamWriter& writer) override;

    PropertyFontRecord m_current;
    PropertyFontRecord m_pending;
    PropertyFontRecord m_default;
};

class CPropertyItem_binary : public CPropertyItem
{
public:
    explicit CPropertyItem_binary(UINT nId) : CPropertyItem(nId, 'a') {}
    void SaveToRegistry() override;
    void Commit(bool bPendingToCurrent) override;
    void ResetPendingToDefault() override { m_pending = m_default; }
    void LoadFromRegistry(bool bIntoPending) override;
    void Write(EnfStreamWriter& writer) override;

    std::vector<std::uint8_t> m_current;
    std::vector<std::uint8_t> m_pending;
    std::vector<std::uint8_t> m_default;
};

class CPropertyItem_command : public CPropertyItem
{
public:
    CPropertyItem_command(UINT nId, int nCommandId) : CPropertyItem(nId, 'c'), m_nCommandId(nCommandId) {}
    void SaveToRegistry() override {}
    void Commit(bool) override {}
    void ResetPendingToDefault() override {}
    void LoadFromRegistry(bool) override {}

    int m_nCommandId;
};

class PropertySet
{
public:
    explicit PropertySet(bool bWriteThrough) : m_bWriteThrough(bWriteThrough) {}
    ~PropertySet();
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    bool IsWriteThrough() const { return m_bWriteThrough; }
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }

    // Adds the item unless the id is taken; false (item not taken) then.
    bool AddItem(CPropertyItem* pItem);
    CPropertyItem* Find(UINT nId) const;
    const std::map<UINT, std::unique_ptr<CPropertyItem>>& GetItems() const { return m_items; }
    void AddPage(int nSequence, std::unique_ptr<PropertyPage> page);
    const std::map<int, std::unique_ptr<PropertyPage>>& GetPages() const { return m_pages; }

    BOOL GetBool(UINT nId) const;
    int GetInt(UINT nId) const;
    DWORD GetDword(UINT nId) const;
    double GetDouble(UINT nId) const;
    CString GetString(UINT nId) const;
    const std::vector<std::uint8_t>& GetBinary(UINT nId) const;
    void SetBool(UINT nId, BOOL bValue);
    void SetInt(UINT nId, int nValue);
    void SetDword(UINT nId, DWORD dwValue);
    void SetString(UINT nId, const CString& strValue);
    void SetBinary(UINT nId, const std::vector<std::uint8_t>& value);

    // The property stream: (id, stream form) in ascending id order, then u32 0.
    // False when the stream ended early or held an entry that cannot be read
    // past (the rest of the set keeps its values).
    bool Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer);

    void SaveAllToRegistry();
    void ResetAllToDefault();
    void LoadAllFromRegistry(bool bIntoPending);
    void CommitAll(bool bPendingToCurrent);

    // Dialog side (see PropertiesPages.h).
    int RunManagerDialog(CView* pView, bool bDefaultsFromProfile, int nFirstPageCaptionId);
    void UpdateColorSwatches(CWnd* pDialog);
    void ReleaseControlWindows();
    // Moves values between the bound controls of the exchange's dialog and
    // the pending values, item by item in id order, through the dialog data
    // exchange: a number that does not parse reports its message and throws
    // the exchange's user exception (the items before it are exchanged).
    void ExchangeControls(CDataExchange* pDX);
    // The same in an exchange of its own; false when a value did not parse.
    bool ExchangeControls(CWnd* pDialog, bool bSaveAndValidate);

private:
    template <class T> T* FindTyped(UINT nId, int nTypeCode) const;

    bool m_bWriteThrough;
    CString m_strTitle;
    std::map<int, std::unique_ptr<PropertyPage>> m_pages;
    std::map<UINT, std::unique_ptr<CPropertyItem>> m_items;
};

// The registration cursor of one owner.
struct PropertyRegistrar
{
    PropertySet* m_pSet = nullptr;
    PropertyPage* m_pPage = nullptr;
    int m_nSequence = 0;
    PropertyGroup* m_pGroup = nullptr;
    CPropertyItem* m_pLastItem = nullptr;

    void Reset(PropertySet* pSet);
    // Files the item in the current group and the set; it becomes the last item.
    void AddItem(CPropertyItem* pItem);
    // Stores the control for the last item (nothing when there is none).
    void AddControl(std::unique_ptr<PropertyControl> control, int nBinding);

    // Later items of an id the set already held.
    std::vector<std::unique_ptr<CPropertyItem>> m_orphans;
};

class IPropertiesOwner : public ISettingsOwner
{
public:
    IPropertiesOwner();
    ~IPropertiesOwner() override;
    IPropertiesOwner(const IPropertiesOwner&) = delete;
    IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;

    void CreateSettingSet(bool bWriteThrough);
    void CreateOptionSet(bool bWriteThrough);
    void SetOptionSetTitle(const CString& strTitle);
    PropertySet* GetOptionSet() const { return m_pOptionSet.get(); }
    PropertySet* GetSettingSet() const { return m_pSettingSet.get(); }
    PropertyRegistrar& GetRegistrar() { return *m_pRegistrar; }
    const PropertyFontRecord& GetFontRecord() const { return m_font; }

    void RegisterBool(UINT nId, bool bLoadFromProfile, bool bDefault);
    void RegisterInt(UINT nId, bool bLoadFromProfile, int nDefault);
    void RegisterDword(UINT nId, bool bLoadFromProfile, DWORD dwDefault);
    void RegisterDouble(UINT nId, bool bLoadFromProfile, double dDefault);
    void RegisterBinary(UINT nId, bool bLoadFromProfile, const std::vector<std::uint8_t>& defaultValue);
    void RegisterString(UINT nId, bool bLoadFromProfile, const CString& strDefault, bool bEmptyMeansDefault);
    void RegisterCommand(UINT nId, int nCommandId);

    int GetSettingInt(UINT nId) override;
    void SetSettingInt(UINT nId, int nValue) override;
    BOOL GetSettingBool(UINT nId) override;
    void SetSettingBool(UINT nId, BOOL bValue) override;
    DWORD GetSettingDword(UINT nId);
    CString GetSettingString(UINT nId);
    const std::vector<std::uint8_t>& GetSettingBinary(UINT nId);
    void SetSettingDword(UINT nId, DWORD dwValue);
    void SetSettingString(UINT nId, const CString& strValue);
    void SetSettingBinary(UINT nId, const std::vector<std::uint8_t>& value);

    BOOL GetOptionBool(UINT nId);
    int GetOptionInt(UINT nId);
    DWORD GetOptionDword(UINT nId);
    double GetOptionDouble(UINT nId);
    CString GetOptionString(UINT nId);
    void SetOptionBool(UINT nId, BOOL bValue);
    void SetOptionInt(UINT nId, int nValue);
    void SetOptionDword(UINT nId, DWORD dwValue);

    // False when a set's stream could not be read to its end.
    bool ReadProperties(EnfStreamReader& reader);
    void WriteProperties(EnfStreamWriter& writer);
    void ResetAllToDefaults();
    void LoadAllFromRegistry();

    // Registration of the option set's dialog pages (PropertiesPages.cpp).
    void BeginPropertyPage(int nCaptionId);
    void BeginPropertyGroup(int nCaptionId, const CRect& rect);
    void BeginPropertyGroupText(const CString& strCaption, const CRect& rect);
    void AddPushButton(int nCaptionId, const CRect& rect, int nBinding, int nParam1, int nParam2);
    void AddPushButtonText(const CString& strCaption, const CRect& rect, int nBinding, int nParam1, int nParam2);
    void AddStaticText(int nCaptionId, const CRect& rect, int nBinding);
    void AddCheckBox(int nCaptionId, const CRect& rect, int nBinding);
    void AddCheckBoxText(const CString& strCaption, const CRect& rect, int nBinding);
    void AddRadioButton(int nCaptionId, const CRect& rect, int nBinding, int nChoiceIndex);
    void AddEdit(const CRect& rect, int nBinding, int nAttachedKind, int nMin, int nMax, const CRect* pSecondRect,
                 int nCaptionId);
    void AddSpin(const CRect& rect, int nBinding, int nMin, int nMax);
    void AddDoubleSpin(const CRect& rect, int nBinding, double dMin, double dMax);
    void AddComboBox(const std::vector<int>& stringIds, const CRect& rect, int nBinding, int nFlag);
    void AddComboBoxText(const std::vector<CString>& texts, const CRect& rect, int nBinding, int nFlag);
    void AddSlider(const CRect& rect, int nMin, int nMax, int nBinding, int nShowValue, const CRect* pLabelRect,
                   const char* pszFormat);

    int ShowPropertiesManager(CView* pView, bool bDefaultsFromProfile, int nFirstPageCaptionId);

private:
    std::unique_ptr<PropertySet> m_pOptionSet;
    std::unique_ptr<PropertySet> m_pSettingSet;
    std::unique_ptr<PropertyRegistrar> m_pRegistrar;
    PropertyFontRecord m_font;
};

// The slot of the application's owner, for code without a document.
IPropertiesOwner*& GetGlobalApp();

// Lets the window layer read and write the application's settings through
// the owner in GetGlobalApp (called once at start-up).
void RegisterPropertiesWithFramework();

} // namespace bv

// Pages, groups and controls complete the types the sets own.
#include "Score/Model/PropertiesPages.h"
