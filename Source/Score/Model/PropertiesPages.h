// The pages, groups and controls registered for an option set, which the
// properties-manager dialog presents, and the exchange of values between the
// dialog's controls and the items' pending values.
#pragma once

#include "Score/Model/Properties.h"

#include <functional>
#include <list>

class QListWidget;
class QStackedWidget;
class QWidget;

namespace bv {

class CDataExchange;
class CListBox;

// Hides a widget of a page for good: the data exchange leaves it and its
// item alone, so a value the page does not show is never rewritten.
void HidePageWidget(QWidget* pWidget);
// True for a widget hidden with HidePageWidget.
bool IsHiddenPageWidget(const QWidget* pWidget);

// Kinds of registered controls. Kinds 1 and 2 are named the other way round
// from what they hold: the catalogue files free labels and colour swatches
// as kind 1 (a static text) and the clickable controls of colour and command
// items as kind 2 (a push button); the binding goes by the numbers, under the
// two names that follow the enum.
enum PropertyControlKind : int {
    PROPCTRL_PUSHBUTTON = 1,
    PROPCTRL_STATIC = 2,
    PROPCTRL_CHECKBOX = 3,
    PROPCTRL_RADIO = 4,
    PROPCTRL_EDIT = 6,
    PROPCTRL_SPIN = 7,
    PROPCTRL_DOUBLESPIN = 8,
    PROPCTRL_COMBOBOX = 9,
    PROPCTRL_SLIDER = 10,
};

inline constexpr int kPropertyKindStaticText = 1;
inline constexpr int kPropertyKindButton = 2;

// The combo flag of a combo box that lists the installed font families (its
// record holds no entries; they are read when the dialog attaches it).
inline constexpr int kPropertyFontComboFlag = 1;

// Control id offset of an item's companion (binding 2).
constexpr int kPropertyCompanionOffset = 0x4000;
constexpr int kPropertyFreeControlId = 0xffff;

class PropertyControl
{
public:
    int m_nKind = 0;
    int m_nExtra = 0;
    std::uint8_t m_nComboFlag = 0;
    int m_nChoiceIndex = 0;
    int m_nMin = 0;
    int m_nMax = 0;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    std::vector<CString> m_texts;
    CRect m_rect;
    CRect m_rect2;
    int m_nControlId = 0;
    int m_nParam1 = 0;
    int m_nParam2 = 0;
    int m_nSequence = 0;
};

class PropertyGroup
{
public:
    PropertyGroup(PropertyPage* pPage, const CString& strCaption, int nCaptionId, const CRect& rect)
        : m_pPage(pPage), m_strCaption(strCaption), m_nCaptionId(nCaptionId), m_rect(rect)
    {
    }
    ~PropertyGroup();

    // Keeps the first item of an id.
    void AddItem(CPropertyItem* pItem);
    const std::map<UINT, CPropertyItem*>& GetItems() const { return m_items; }
    // The group's own windows while a dialog runs; owned.
    void AddWindow(CWnd* pWnd) { m_windows.push_back(pWnd); }
    void ReleaseWindows();

    PropertyPage* GetPage() const { return m_pPage; }
    const CString& GetCaption() const { return m_strCaption; }
    int GetCaptionId() const { return m_nCaptionId; }
    const CRect& GetRect() const { return m_rect; }

private:
    PropertyPage* m_pPage;
    CString m_strCaption;
    int m_nCaptionId;
    CRect m_rect;
    std::map<UINT, CPropertyItem*> m_items;
    std::vector<CWnd*> m_windows;
};

class PropertyPage
{
public:
    PropertyPage(PropertySet* pSet, int nCaptionId) : m_pSet(pSet), m_nCaptionId(nCaptionId) {}

    void AddGroup(int nSequence, std::unique_ptr<PropertyGroup> group);
    const std::map<int, std::unique_ptr<PropertyGroup>>& GetGroups() const { return m_groups; }
    PropertySet* GetSet() const { return m_pSet; }
    int GetCaptionId() const { return m_nCaptionId; }

private:
    PropertySet* m_pSet;
    int m_nCaptionId;
    std::map<int, std::unique_ptr<PropertyGroup>> m_groups;
};

namespace proppages {
// A slider's value label: "%d" (or "%i") takes the value, "%%" a percent
// sign; no other conversion is interpreted.
CString FormatSliderValue(const CString& format, int nValue);
} // namespace proppages

// Appends one list entry and one stacked page per registered page of the
// set, in sequence order; a page without a form gets an empty widget.
void FillManagerPages(const PropertySet& set, CListBox* pList, QStackedWidget* pStack,
                      const std::map<int, QWidget*>& forms);

// The properties-manager dialog of the preference dialogs. They register
// the factory at start-up; until they do, RunManagerDialog shows nothing and
// answers Cancel (2) with every value unchanged.
class IPropertiesManagerDialog
{
public:
    virtual ~IPropertiesManagerDialog() = default;
    virtual void SetPropertySet(PropertySet* pSet) = 0;
    virtual void SetView(CView* pView) = 0;
    virtual void SetCaption(const CString& strCaption) = 0;
    virtual int DoModal() = 0;
};
using PropertiesManagerDialogFactory =
    std::function<std::unique_ptr<IPropertiesManagerDialog>(bool bDefaultsFromProfile, int nFirstPageCaptionId)>;
// Returns the factory it replaces (an empty function removes it).
PropertiesManagerDialogFactory SetPropertiesManagerDialogFactory(PropertiesManagerDialogFactory factory);

// Paints a dword item's colour swatch; registered by the dialog.
using PropertyColorSwatchPainter = std::function<void(CWnd* pDialog, CPropertyItem* pItem, PropertyControl* pControl)>;
PropertyColorSwatchPainter SetPropertyColorSwatchPainter(PropertyColorSwatchPainter painter);

} // namespace bv
