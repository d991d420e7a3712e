// The preferences dialog: one property set (the program's or a score
// document's) edited page by page, with OK, Cancel, Apply and Restore
// Defaults, and the title strip above the shown page.
#pragma once

#include "AfxString.h"
#include "Controls/Static.h"
#include "Dialog.h"
#include "GDI/GdiObjects.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QStackedWidget;

namespace bv {

class BVQtPropertiesUIPage;
class CBrevisto4View;
class CDialogPropertiesManager;
class CListBox;
class CPropertyItem;
class CSliderCtrl;
class CView;
class LanguageManager;
class PropertyControl;
class PropertySet;

// The title strip: the label above the page, white on dark blue.
class CPropertiesManagerCtrl : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CPropertiesManagerCtrl();
    ~CPropertiesManagerCtrl() override;

    void SetList(CListBox* pList) { m_pList = pList; }
    CListBox* GetList() const { return m_pList; }
    // The strip with the list's selected title, when the list is known.
    void OnDraw(CDC* pDC) override;

private:
    CListBox* m_pList = nullptr;
};

// The rules between controls of two pages: the calibration length follows
// the page unit, and the autosave rule enables its counts.
class CDPMExceptionalBehavior
{
public:
    explicit CDPMExceptionalBehavior(CDialogPropertiesManager* pDialog) : m_pDialog(pDialog) {}
    virtual ~CDPMExceptionalBehavior() = default;

    void Update(bool bInitial);
    void SaveState();

    int GetRememberedUnit() const { return m_nUnit; }
    int GetRememberedMode() const { return m_nMode; }

private:
    CDialogPropertiesManager* m_pDialog;
    int m_nUnit = -1;
    int m_nMode = -1;
};

class CDialogPropertiesManager : public CDialog
{
public:
    static constexpr UINT IDD = 305;
    static constexpr int IDC_PAGE_LIST = 2039;
    static constexpr int IDC_TITLE_STRIP = 2040;

    CDialogPropertiesManager(bool bDocument, int nInitialPageId, CWnd* pParent = nullptr);
    ~CDialogPropertiesManager() override;

    void SetPropertySet(PropertySet* pSet);
    void SetView(CView* pView) { m_pView = pView; }
    void SetTitle(const CString& strTitle) { m_strTitle = strTitle; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void OnSelectPage();
    virtual void OnPropertyCommand(int nId);
    virtual void OnUnitsChanged();
    virtual void OnPropertyChanged(int nId);

    void ShowSelectedPage();
    void ApplyChanges();
    void OnApply();
    void OnRestoreDefaults();
    // Rewrites the value label of the slider; false when it has none.
    bool UpdateSliderText(CSliderCtrl* pSlider);
    // Fills the swatch of the control record with the item's pending colour.
    void UpdateColorSwatch(CPropertyItem* pItem, PropertyControl* pControl);

    bool IsDocumentDialog() const { return m_bDocument != 0; }
    PropertySet* GetPropertySet() const { return m_pSet; }
    // The page built for the page id (listed or not), or null.
    QWidget* GetPage(int nPageId) const;
    BVQtPropertiesUIPage* GetUIPage() const;
    CDPMExceptionalBehavior& GetBehavior() { return m_behavior; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

private:
    BVQtDialog* CreateDialogUI();
    void BuildPages();

    BYTE m_bDocument;
    int m_nInitialPageId;
    PropertySet* m_pSet = nullptr;
    CView* m_pView = nullptr;
    const std::map<UINT, std::unique_ptr<CPropertyItem>>* m_pItems = nullptr;
    CDPMExceptionalBehavior m_behavior;
    CString m_strCaption;
    CString m_strTitle;
    CFont m_titleFont;
    CFont m_unusedFont;
    CPropertiesManagerCtrl m_titleStrip;
    // Page id -> page; a page placed in the dialog goes with its widget.
    std::map<int, QPointer<QWidget>> m_pages;
    QPointer<QStackedWidget> m_pStack;
};

// What the dialog asks of the application: its language manager, and the
// score view whose document is refreshed after applying. Until the
// application registers them a language manager of the dialog's own serves
// (the choice lives in the profile either way) and the active view is the
// one of the main window's active child frame.
struct PropertiesManagerServices
{
    std::function<LanguageManager*()> languageManager;
    std::function<CBrevisto4View*()> activeScoreView;
};
// Returns the services it replaces.
PropertiesManagerServices SetPropertiesManagerServices(PropertiesManagerServices services);

// Makes the preferences dialog the one that property sets run, and its
// swatch painter the one that fills colour swatches.
void InstallPropertiesManagerDialog();

} // namespace bv
