#include "Score/Model/PropertiesPages.h"

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "Controls/SliderCtrl.h"
#include "Controls/SpinButtonCtrl.h"
#include "AfxExceptions.h"
#include "DataExchange.h"
#include "Wnd.h"
#include "WinApi/TextEncoding.h"
#include "WinApi/WindowFunctions.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>

#include <cstdlib>

namespace bv {

namespace proppages {

constexpr const char* kPageHiddenProperty = "bvPageHidden";

PropertiesManagerDialogFactory& DialogFactory()
{
    static PropertiesManagerDialogFactory s_factory;
    return s_factory;
}

PropertyColorSwatchPainter& SwatchPainter()
{
    static PropertyColorSwatchPainter s_painter;
    return s_painter;
}

CString LoadText(int nId)
{
    CString s;
    if (nId != 0)
        s.LoadString(static_cast<UINT>(nId));
    return s;
}

// The value format of a slider: "%d" (or "%i") takes the value, "%%" a
// percent sign; no other conversion is interpreted.
CString FormatSliderValue(const CString& format, int nValue)
{
    std::string out;
    std::string f = format.ToStdString();
    bool bValueUsed = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            char next = f[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((next == 'd' || next == 'i') && !bValueUsed) {
                out += std::to_string(nValue);
                bValueUsed = true;
                ++i;
                continue;
            }
        }
        out += f[i];
    }
    return CString(out);
}

} // namespace proppages

void HidePageWidget(QWidget* pWidget)
{
    if (!pWidget)
        return;
    pWidget->setProperty(proppages::kPageHiddenProperty, true);
    pWidget->hide();
}

bool IsHiddenPageWidget(const QWidget* pWidget)
{
    return pWidget && pWidget->property(proppages::kPageHiddenProperty).toBool();
}

PropertiesManagerDialogFactory SetPropertiesManagerDialogFactory(PropertiesManagerDialogFactory factory)
{
    PropertiesManagerDialogFactory old = std::move(proppages::DialogFactory());
    proppages::DialogFactory() = std::move(factory);
    return old;
}

PropertyColorSwatchPainter SetPropertyColorSwatchPainter(PropertyColorSwatchPainter painter)
{
    PropertyColorSwatchPainter old = std::move(proppages::SwatchPainter());
    proppages::SwatchPainter() = std::move(painter);
    return old;
}

// --- groups and pages ------------------------------------------------------

PropertyGroup::~PropertyGroup()
{
    ReleaseWindows();
}

void PropertyGroup::AddItem(CPropertyItem* pItem)
{
    if (pItem && !m_items.count(pItem->GetId()))
        m_items[pItem->GetId()] = pItem;
}

void PropertyGroup::ReleaseWindows()
{
    for (CWnd* pWnd : m_windows)
        delete pWnd;
    m_windows.clear();
}

void PropertyPage::AddGroup(int nSequence, std::unique_ptr<PropertyGroup> group)
{
    if (!m_groups.count(nSequence))
        m_groups[nSequence] = std::move(group);
}

// --- registration ----------------------------------------------------------

void PropertyRegistrar::AddControl(std::unique_ptr<PropertyControl> control, int nBinding)
{
    if (!m_pLastItem)
        return;
    int nItemId = static_cast<int>(m_pLastItem->GetId());
    if (nBinding == 1) {
        control->m_nControlId = nItemId + (control->m_nKind == PROPCTRL_RADIO ? control->m_nChoiceIndex : 0);
        m_pLastItem->SetBoundKind(control->m_nKind);
    } else if (nBinding == 2 && control->m_nKind != PROPCTRL_RADIO) {
        control->m_nControlId = nItemId + kPropertyCompanionOffset;
    } else {
        control->m_nControlId = control->m_nKind == PROPCTRL_PUSHBUTTON && nBinding != 2 ? 0 : kPropertyFreeControlId;
    }
    control->m_nSequence = m_nSequence - 1;
    m_pLastItem->AddControl(std::move(control));
}

namespace proppages {

std::unique_ptr<PropertyControl> NewControl(int nKind, const CRect& rect)
{
    auto control = std::make_unique<PropertyControl>();
    control->m_nKind = nKind;
    control->m_rect = rect;
    return control;
}

} // namespace proppages

void IPropertiesOwner::BeginPropertyPage(int nCaptionId)
{
    PropertyRegistrar& r = *m_pRegistrar;
    auto page = std::make_unique<PropertyPage>(r.m_pSet, nCaptionId);
    PropertyPage* pPage = page.get();
    if (r.m_pSet) {
        r.m_pSet->AddPage(r.m_nSequence, std::move(page));
        ++r.m_nSequence;
        r.m_pPage = pPage;
    } else {
        // No set to own it: nothing can be registered on it.
        r.m_pPage = nullptr;
    }
}

void IPropertiesOwner::BeginPropertyGroup(int nCaptionId, const CRect& rect)
{
    PropertyRegistrar& r = *m_pRegistrar;
    auto group = std::make_unique<PropertyGroup>(r.m_pPage, proppages::LoadText(nCaptionId), nCaptionId, rect);
    PropertyGroup* pGroup = group.get();
    if (r.m_pPage) {
        r.m_pPage->AddGroup(r.m_nSequence, std::move(group));
        ++r.m_nSequence;
        r.m_pGroup = pGroup;
    } else {
        r.m_pGroup = nullptr;
    }
}

void IPropertiesOwner::BeginPropertyGroupText(const CString& strCaption, const CRect& rect)
{
    PropertyRegistrar& r = *m_pRegistrar;
    auto group = std::make_unique<PropertyGroup>(r.m_pPage, strCaption, 0, rect);
    PropertyGroup* pGroup = group.get();
    if (r.m_pPage) {
        r.m_pPage->AddGroup(r.m_nSequence, std::move(group));
        ++r.m_nSequence;
        r.m_pGroup = pGroup;
    } else {
        r.m_pGroup = nullptr;
    }
}

void IPropertiesOwner::AddPushButton(int nCaptionId, const CRect& rect, int nBinding, int nParam1, int nParam2)
{
    AddPushButtonText(proppages::LoadText(nCaptionId), rect, nBinding, nParam1, nParam2);
}

void IPropertiesOwner::AddPushButtonText(const CString& strCaption, const CRect& rect, int nBinding, int nParam1,
                                         int nParam2)
{
    auto c = proppages::NewControl(PROPCTRL_PUSHBUTTON, rect);
    c->m_texts.push_back(strCaption);
    c->m_nParam1 = nParam1;
    c->m_nParam2 = nParam2;
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddStaticText(int nCaptionId, const CRect& rect, int nBinding)
{
    auto c = proppages::NewControl(PROPCTRL_STATIC, rect);
    c->m_texts.push_back(proppages::LoadText(nCaptionId));
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddCheckBox(int nCaptionId, const CRect& rect, int nBinding)
{
    AddCheckBoxText(proppages::LoadText(nCaptionId), rect, nBinding);
}

void IPropertiesOwner::AddCheckBoxText(const CString& strCaption, const CRect& rect, int nBinding)
{
    auto c = proppages::NewControl(PROPCTRL_CHECKBOX, rect);
    c->m_texts.push_back(strCaption);
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddRadioButton(int nCaptionId, const CRect& rect, int nBinding, int nChoiceIndex)
{
    auto c = proppages::NewControl(PROPCTRL_RADIO, rect);
    c->m_texts.push_back(proppages::LoadText(nCaptionId));
    c->m_nChoiceIndex = nChoiceIndex;
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddEdit(const CRect& rect, int nBinding, int nAttachedKind, int nMin, int nMax,
                               const CRect* pSecondRect, int nCaptionId)
{
    auto c = proppages::NewControl(PROPCTRL_EDIT, rect);
    c->m_nExtra = nAttachedKind;
    c->m_nMin = nMin;
    c->m_nMax = nMax;
    if (pSecondRect) {
        c->m_rect2 = *pSecondRect;
        c->m_texts.push_back(proppages::LoadText(nCaptionId));
    }
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddSpin(const CRect& rect, int nBinding, int nMin, int nMax)
{
    auto c = proppages::NewControl(PROPCTRL_SPIN, rect);
    c->m_nMin = nMin;
    c->m_nMax = nMax;
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddDoubleSpin(const CRect& rect, int nBinding, double dMin, double dMax)
{
    auto c = proppages::NewControl(PROPCTRL_DOUBLESPIN, rect);
    c->m_dMin = dMin;
    c->m_dMax = dMax;
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddComboBox(const std::vector<int>& stringIds, const CRect& rect, int nBinding, int)
{
    auto c = proppages::NewControl(PROPCTRL_COMBOBOX, rect);
    for (int nId : stringIds)
        c->m_texts.push_back(proppages::LoadText(nId));
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddComboBoxText(const std::vector<CString>& texts, const CRect& rect, int nBinding, int nFlag)
{
    auto c = proppages::NewControl(PROPCTRL_COMBOBOX, rect);
    c->m_texts = texts;
    c->m_nComboFlag = static_cast<std::uint8_t>(nFlag);
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

void IPropertiesOwner::AddSlider(const CRect& rect, int nMin, int nMax, int nBinding, int nShowValue,
                                 const CRect* pLabelRect, const char* pszFormat)
{
    auto c = proppages::NewControl(PROPCTRL_SLIDER, rect);
    c->m_nMin = nMin;
    c->m_nMax = nMax;
    c->m_nExtra = nShowValue;
    if (pLabelRect)
        c->m_rect2 = *pLabelRect;
    c->m_texts.push_back(CString(pszFormat ? pszFormat : ""));
    m_pRegistrar->AddControl(std::move(c), nBinding);
}

int IPropertiesOwner::ShowPropertiesManager(CView* pView, bool bDefaultsFromProfile, int nFirstPageCaptionId)
{
    return m_pOptionSet ? m_pOptionSet->RunManagerDialog(pView, bDefaultsFromProfile, nFirstPageCaptionId) : 2;
}

// --- the dialog side of items and sets -------------------------------------

void CPropertyItem::AddControl(std::unique_ptr<PropertyControl> control)
{
    m_controls.push_back(std::move(control));
}

void CPropertyItem::SetupControls(CWnd* pDialog)
{
    if (!pDialog)
        return;
    for (const auto& c : m_controls) {
        CWnd* pWnd = pDialog->GetDlgItem(c->m_nControlId);
        CWnd* pSpin = nullptr;
        switch (c->m_nKind) {
        case PROPCTRL_EDIT:
            if (c->m_nExtra == PROPCTRL_SPIN) {
                pSpin = pDialog->GetDlgItem(c->m_nControlId + 1);
                if (auto* p = dynamic_cast<CSpinButtonCtrl*>(pSpin)) {
                    p->SetRange32(c->m_nMin, c->m_nMax);
                    p->SetBuddy(pWnd);
                }
            }
            break;
        case PROPCTRL_SPIN:
            if (auto* p = dynamic_cast<CSpinButtonCtrl*>(pWnd))
                p->SetRange(c->m_nMin, c->m_nMax);
            break;
        case PROPCTRL_DOUBLESPIN:
            if (auto* p = dynamic_cast<CDoubleSpinButtonCtrl*>(pWnd))
                p->SetRange(c->m_dMin, c->m_dMax);
            break;
        case PROPCTRL_COMBOBOX:
            if (auto* p = dynamic_cast<CComboBox*>(pWnd)) {
                if (c->m_nComboFlag == kPropertyFontComboFlag) {
                    FontFamilyList families;
                    families.Load();
                    for (const CString& family : families.Families())
                        p->AddString(family);
                }
                for (const CString& text : c->m_texts)
                    p->AddString(text);
            }
            break;
        case PROPCTRL_SLIDER:
            if (auto* p = dynamic_cast<CSliderCtrl*>(pWnd))
                p->SetRange(c->m_nMin, c->m_nMax, FALSE);
            break;
        default:
            break;
        }
        if (pWnd)
            m_controlWindows.push_back(pWnd);
        if (pSpin)
            m_controlWindows.push_back(pSpin);
    }
}

void CPropertyItem::SetRadioChecks(int nValue)
{
    int nCount = 0;
    for (CWnd* pWnd : m_controlWindows) {
        if (pWnd->m_nKind != ControlKind::RBut)
            continue;
        if (auto* p = dynamic_cast<CButton*>(pWnd))
            p->SetCheck(nCount == nValue ? 1 : 0);
        ++nCount;
    }
}

int CPropertyItem::GetCheckedRadioIndex() const
{
    int nCount = 0;
    for (CWnd* pWnd : m_controlWindows) {
        if (pWnd->m_nKind != ControlKind::RBut)
            continue;
        auto* p = dynamic_cast<CButton*>(pWnd);
        if (p && p->GetCheck())
            return nCount;
        ++nCount;
    }
    return nCount;
}

void CPropertyItem::UpdateColorSwatches(CWnd* pDialog)
{
    const PropertyColorSwatchPainter& painter = proppages::SwatchPainter();
    if (!painter || m_nTypeCode != '2')
        return;
    for (const auto& c : m_controls) {
        if ((c->m_nControlId & kPropertyCompanionOffset) && c->m_nKind == kPropertyKindStaticText)
            painter(pDialog, this, c.get());
    }
}

void PropertySet::UpdateColorSwatches(CWnd* pDialog)
{
    for (auto& [id, item] : m_items)
        item->UpdateColorSwatches(pDialog);
}

void PropertySet::ReleaseControlWindows()
{
    for (auto& [seq, page] : m_pages) {
        for (auto& [gseq, group] : page->GetGroups()) {
            for (auto& [id, pItem] : group->GetItems())
                pItem->ReleaseControlWindows();
            group->ReleaseWindows();
        }
    }
    // Items outside any group hold windows too.
    for (auto& [id, item] : m_items)
        item->ReleaseControlWindows();
}

int PropertySet::RunManagerDialog(CView* pView, bool bDefaultsFromProfile, int nFirstPageCaptionId)
{
    const PropertiesManagerDialogFactory& factory = proppages::DialogFactory();
    std::unique_ptr<IPropertiesManagerDialog> dialog =
        factory ? factory(bDefaultsFromProfile, nFirstPageCaptionId) : nullptr;
    if (!dialog)
        return 2;
    dialog->SetPropertySet(this);
    dialog->SetView(pView);
    CommitAll(false);
    dialog->SetCaption(m_strTitle);
    return dialog->DoModal();
}

namespace proppages {

// A font combo box shows a stored face that is not installed as an extra
// first entry, selected, so that saving without a choice keeps it.
void SelectFontFace(CComboBox* pCombo, const CString& strFace)
{
    QComboBox* pWidget = qobject_cast<QComboBox*>(pCombo->m_hWnd);
    if (!pWidget)
        return;
    const bool bHasExtra = pWidget->count() > 0 && pWidget->itemData(0).toBool();
    for (int i = bHasExtra ? 1 : 0; i < pCombo->GetCount(); ++i) {
        CString entry;
        pCombo->GetLBText(i, entry);
        if (entry == strFace) {
            pCombo->SetCurSel(i);
            return;
        }
    }
    const QSignalBlocker blocker(pWidget);
    const QString face = QString::fromUtf8(strFace.GetString(), strFace.GetLength());
    if (bHasExtra)
        pWidget->setItemText(0, face);
    else
        pWidget->insertItem(0, face, QVariant(true));
    pWidget->setCurrentIndex(0);
}

bool IsFontCombo(const CPropertyItem& item)
{
    for (const auto& c : item.GetControls())
        if (c->m_nKind == PROPCTRL_COMBOBOX && c->m_nComboFlag == kPropertyFontComboFlag)
            return true;
    return false;
}

void ExchangeCombo(CDataExchange* pDX, CPropertyItem& item, CComboBox* pCombo)
{
    const bool bSave = pDX->m_bSaveAndValidate != FALSE;
    pDX->m_idLastControl = static_cast<int>(item.GetId());
    if (item.GetTypeCode() == 'i') {
        auto& p = static_cast<CPropertyItem_int&>(item);
        if (bSave)
            p.m_nPending = pCombo->GetCurSel();
        else
            pCombo->SetCurSel(p.m_nPending); // out of range: the selection stays
    } else if (item.GetTypeCode() == 's') {
        auto& p = static_cast<CPropertyItem_string&>(item);
        if (bSave) {
            const int nSel = pCombo->GetCurSel();
            if (nSel >= 0)
                pCombo->GetLBText(nSel, p.m_strPending);
        } else if (IsFontCombo(item)) {
            SelectFontFace(pCombo, p.m_strPending);
        } else {
            for (int i = 0; i < pCombo->GetCount(); ++i) {
                CString entry;
                pCombo->GetLBText(i, entry);
                if (entry == p.m_strPending) {
                    pCombo->SetCurSel(i);
                    break;
                }
            }
        }
    }
}

void ExchangeEdit(CDataExchange* pDX, CPropertyItem& item)
{
    const int nId = static_cast<int>(item.GetId());
    switch (item.GetTypeCode()) {
    case 'd':
        DDX_Text(pDX, nId, static_cast<CPropertyItem_double&>(item).m_dPending);
        break;
    case 'i': {
        auto& p = static_cast<CPropertyItem_int&>(item);
        int nValue = p.m_nPending;
        DDX_Text(pDX, nId, nValue);
        p.m_nPending = nValue;
        if (!pDX->m_bSaveAndValidate) {
            auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(pDX->m_pDlgWnd->GetDlgItem(nId + 1));
            if (pSpin && pSpin->GetPos() != p.m_nPending)
                pSpin->SetPos(p.m_nPending);
        }
        break;
    }
    case 's':
    case 'p':
        DDX_Text(pDX, nId, static_cast<CPropertyItem_string&>(item).m_strPending);
        break;
    default:
        break;
    }
}

void ExchangeSlider(CDataExchange* pDX, CPropertyItem& item)
{
    const int nId = static_cast<int>(item.GetId());
    auto& p = static_cast<CPropertyItem_int&>(item);
    int nValue = p.m_nPending;
    DDX_Slider(pDX, nId, nValue);
    p.m_nPending = nValue;
    if (pDX->m_bSaveAndValidate)
        return;
    for (const auto& c : item.GetControls()) {
        if (c->m_nKind != PROPCTRL_SLIDER || c->m_nExtra != 1 || c->m_texts.empty())
            continue;
        if (CWnd* pLabel = pDX->m_pDlgWnd->GetDlgItem(c->m_nControlId + 1))
            pLabel->SetWindowText(FormatSliderValue(c->m_texts.front(), p.m_nPending));
    }
}

} // namespace proppages

void PropertySet::ExchangeControls(CDataExchange* pDX)
{
    CWnd* pDialog = pDX ? pDX->m_pDlgWnd : nullptr;
    if (!pDialog)
        return;
    const bool bSave = pDX->m_bSaveAndValidate != FALSE;
    for (auto& [id, item] : m_items) {
        const int nId = static_cast<int>(id);
        CWnd* pWnd = pDialog->GetDlgItem(nId);
        if (!pWnd || IsHiddenPageWidget(pWnd->m_hWnd))
            continue;
        const int nCode = item->GetTypeCode();
        switch (item->GetBoundKind()) {
        case PROPCTRL_CHECKBOX:
            if (nCode == 'b')
                DDX_Check(pDX, nId, static_cast<CPropertyItem_bool*>(item.get())->m_nPending);
            else if (nCode == 'i')
                DDX_Check(pDX, nId, static_cast<CPropertyItem_int*>(item.get())->m_nPending);
            break;
        case PROPCTRL_RADIO:
            if (nCode == 'i') {
                auto* p = static_cast<CPropertyItem_int*>(item.get());
                if (bSave)
                    p->m_nPending = item->GetCheckedRadioIndex();
                else
                    item->SetRadioChecks(p->m_nPending);
            }
            break;
        case PROPCTRL_EDIT:
            proppages::ExchangeEdit(pDX, *item);
            break;
        case PROPCTRL_SPIN:
            if (auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(pWnd); pSpin && nCode == 'i') {
                auto* p = static_cast<CPropertyItem_int*>(item.get());
                if (bSave)
                    p->m_nPending = pSpin->GetPos();
                else
                    pSpin->SetPos(p->m_nPending);
            }
            break;
        case PROPCTRL_DOUBLESPIN:
            if (auto* pSpin = dynamic_cast<CDoubleSpinButtonCtrl*>(pWnd); pSpin && nCode == 'd') {
                auto* p = static_cast<CPropertyItem_double*>(item.get());
                if (bSave)
                    p->m_dPending = pSpin->GetValue();
                else
                    pSpin->SetValue(p->m_dPending);
            }
            break;
        case PROPCTRL_COMBOBOX:
            if (auto* pCombo = dynamic_cast<CComboBox*>(pWnd))
                proppages::ExchangeCombo(pDX, *item, pCombo);
            break;
        case PROPCTRL_SLIDER:
            if (nCode == 'i')
                proppages::ExchangeSlider(pDX, *item);
            break;
        default:
            break;
        }
    }
}

bool PropertySet::ExchangeControls(CWnd* pDialog, bool bSaveAndValidate)
{
    if (!pDialog)
        return true;
    CDataExchange dx(pDialog, bSaveAndValidate ? TRUE : FALSE);
    bool bOK = true;
    TRY
    {
        ExchangeControls(&dx);
    }
    CATCH(CUserException, e)
    {
        // Already reported by the failing exchange.
        (void)e;
        bOK = false;
    }
    END_CATCH
    return bOK;
}

void FillManagerPages(const PropertySet& set, CListBox* pList, QStackedWidget* pStack,
                      const std::map<int, QWidget*>& forms)
{
    if (!pList || !pStack)
        return;
    for (const auto& [seq, page] : set.GetPages()) {
        pList->InsertString(-1, proppages::LoadText(page->GetCaptionId()));
        auto it = forms.find(page->GetCaptionId());
        QWidget* pForm = it != forms.end() && it->second ? it->second : new QWidget;
        pStack->insertWidget(pList->GetCount(), pForm);
    }
}

} // namespace bv
