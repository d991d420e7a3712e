#include "DrumSetDlg.h"

#include "DialogForms.h"

#include "BVQtEvents.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "IO/InstrumentNames.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include "ui_CDrumSetDlg.h"

#include <QEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace drumset_detail {

constexpr COLORREF kStripFill = 0xDDDDDD;
constexpr COLORREF kStripFrame = 0xAAAAAA;
constexpr int kCentreY = 200;
constexpr int kTabNotify = -551; // TCN_SELCHANGE
constexpr int kRightColumnNotes = 25;

// The preview instrument all grids share.
CMidiInstrument* g_pPreviewInstrument = nullptr;
int g_nGridCount = 0;

bool ValidAnchor(CPoint point)
{
    return point.x >= 0 && point.y >= 0;
}

} // namespace drumset_detail

// ---------------------------------------------------------------------------
// The grid

BEGIN_MESSAGE_MAP(CDrumStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CDrumStatic::CDrumStatic()
{
    using namespace drumset_detail;
    if (g_nGridCount++ == 0) {
        g_pPreviewInstrument = new CMidiInstrument();
        g_pPreviewInstrument->SetPercussion(true);
        g_pPreviewInstrument->SetProgram(0);
        g_pPreviewInstrument->SetTransposition(0);
    }
}

CDrumStatic::~CDrumStatic()
{
    using namespace drumset_detail;
    StopSound();
    if (--g_nGridCount == 0) {
        delete g_pPreviewInstrument;
        g_pPreviewInstrument = nullptr;
    }
}

CMidiInstrument* CDrumStatic::GetPreviewInstrument()
{
    return drumset_detail::g_pPreviewInstrument;
}

BOOL CDrumStatic::Setup(DrumSetTable* pTable, int nLines)
{
    m_pTable = pTable;
    m_nLines = nLines;
    for (int i = 0; i < kInstrumentCount; ++i)
        m_names[static_cast<std::size_t>(i)] =
            instnames::GetInstrumentListEntry(kFirstNote + i, instnames::kDrumKindGm);
    m_staffArea = CRect(162, 12, 297, 388);
    m_background = 0xFFFFFF;
    m_foreground = 0x000000;
    m_highlight = 0xFF0000;
    m_bPicked = false;
    m_bTargetSet = false;
    m_nSoundingNote = 0;
    BuildFields();
    return TRUE;
}

void CDrumStatic::BuildFields()
{
    m_instruments.clear();
    m_positions.clear();
    m_noteMap.clear();
    const int nLines = std::clamp(m_nLines, 1, DrumSetTable::kSetCount);
    for (int c = 0; c < kCellCount; ++c)
        m_cells[static_cast<std::size_t>(c)] =
            m_pTable ? static_cast<std::uint8_t>(m_pTable->GetNote(nLines, DrumSetTable::kFirstPosition + c)) : 0;
    Invalidate();
    const int m = nLines == 2 ? 3 : nLines;
    for (int i = 0; i < drumset_detail::kRightColumnNotes; ++i) {
        CDrumField field;
        field.rect = CRect(358, 373 - 15 * i, 458, 386 - 15 * i);
        field.nNote = kFirstNote + i;
        field.nIndex = i;
        field.nKind = 0;
        field.anchor1 = CPoint(358, 379 - 15 * i);
        m_noteMap[field.nNote] = i;
        m_instruments.push_back(field);
    }
    for (int c = 0; c < kCellCount; ++c) {
        const bool bStaffCell = c >= 13 - m && c <= 11 + m;
        CDrumField field;
        field.rect = CRect(bStaffCell ? 168 : 208, 373 - 15 * c, 291, 387 - 15 * c);
        field.nNote = m_cells[static_cast<std::size_t>(c)];
        field.nIndex = c;
        field.nKind = 1;
        field.anchor1 = CPoint(field.rect.left, 380 - 15 * c);
        field.anchor2 = CPoint(291, 380 - 15 * c);
        m_positions.push_back(field);
    }
    for (int j = 0; j < kInstrumentCount - drumset_detail::kRightColumnNotes; ++j) {
        CDrumField field;
        field.rect = CRect(2, 351 - 15 * j, 102, 364 - 15 * j);
        field.nNote = kFirstNote + drumset_detail::kRightColumnNotes + j;
        field.nIndex = drumset_detail::kRightColumnNotes + j;
        field.nKind = 0;
        field.anchor1 = CPoint(102, 357 - 15 * j);
        m_noteMap[field.nNote] = field.nIndex;
        m_instruments.push_back(field);
    }
}

void CDrumStatic::CopyWorkingSetTo(DrumSetTable& table, int nLines) const
{
    for (int c = 0; c < kCellCount; ++c)
        table.SetNote(nLines, DrumSetTable::kFirstPosition + c, m_cells[static_cast<std::size_t>(c)]);
}

BOOL CDrumStatic::HitTest(CPoint point, CDrumField& field) const
{
    const auto contains = [&point](const CRect& rect) {
        return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
    };
    for (auto it = m_instruments.rbegin(); it != m_instruments.rend(); ++it)
        if (contains(it->rect)) {
            field = *it;
            return TRUE;
        }
    for (auto it = m_positions.rbegin(); it != m_positions.rend(); ++it)
        if (contains(it->rect)) {
            field = *it;
            return TRUE;
        }
    return FALSE;
}

bool CDrumStatic::NearestAnchors(const CDrumField& a, const CDrumField& b, CPoint& from, CPoint& to)
{
    bool bFound = false;
    int nBest = 0;
    for (const CPoint& pa : {a.anchor1, a.anchor2}) {
        if (!drumset_detail::ValidAnchor(pa))
            continue;
        for (const CPoint& pb : {b.anchor1, b.anchor2}) {
            if (!drumset_detail::ValidAnchor(pb))
                continue;
            const int nDistance = std::abs(pa.x - pb.x);
            if (!bFound || nDistance < nBest) {
                bFound = true;
                nBest = nDistance;
                from = pa;
                to = pb;
            }
        }
    }
    return bFound;
}

const CDrumField* CDrumStatic::FindInstrument(int nNote) const
{
    const auto it = m_noteMap.find(nNote);
    if (it == m_noteMap.end())
        return nullptr;
    for (const CDrumField& field : m_instruments)
        if (field.nIndex == it->second)
            return &field;
    return nullptr;
}

void CDrumStatic::DrawBar(CDC* pDC, int x1, int x2, int y)
{
    pDC->FillSolidRect(x1, y - 3, x2 - x1, 6, m_foreground);
}

void CDrumStatic::DrawHighlight(CDC* pDC, const CDrumField& field)
{
    if (field.nKind == 0) {
        const auto it = m_noteMap.find(field.nNote);
        if (it == m_noteMap.end())
            return;
        CRect rect = field.rect;
        pDC->SetTextColor(m_highlight);
        const UINT nAlign = field.anchor1.x < (rect.left + rect.right) / 2 ? DT_LEFT : DT_RIGHT;
        pDC->DrawText(m_names[static_cast<std::size_t>(it->second)], &rect,
                      nAlign | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        pDC->SetTextColor(m_foreground);
    } else {
        CBrush brush(m_highlight);
        pDC->FrameRect(&field.rect, &brush);
    }
}

void CDrumStatic::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    if (!m_pFont) {
        m_pFont = std::make_unique<CFont>();
        m_pFont->CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        m_pLinkPen = std::make_unique<CPen>(PS_SOLID, 1, m_foreground);
        m_pDragPen = std::make_unique<CPen>(PS_SOLID, 1, m_highlight);
    }
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, m_background);

    using drumset_detail::kCentreY;
    const int m = m_nLines == 2 ? 3 : std::clamp(m_nLines, 1, DrumSetTable::kSetCount);
    const int d = (m % 2 == 1) ? 0 : 15;
    const int h = 30 * (m / 2) - d;
    // Clef.
    {
        CBrush white(0xFFFFFF);
        CBrush black(m_foreground);
        const CRect clef(193, 153, 205, 247);
        pDC->FillRect(&clef, &white);
        pDC->FrameRect(&clef, &black);
    }
    // Link strips.
    {
        CBrush frame(drumset_detail::kStripFrame);
        const auto strip = [&](int x1, int y1, int x2, int y2) {
            const CRect rect(x1, y1, x2, y2);
            pDC->FillSolidRect(&rect, drumset_detail::kStripFill);
            pDC->FrameRect(&rect, &frame);
        };
        strip(168, kCentreY - h, 181, kCentreY + h);
        strip(208, 20 - d, 221, kCentreY - h);
        strip(208, kCentreY + h, 221, 380 + d);
        strip(279, 20 - d, 292, 380 + d);
    }
    // Staff and ledger lines: 7 lines each side of the centre.
    for (int k = 0; k <= 6; ++k) {
        const int nOffset = (m % 2 == 1) ? 30 * k : 15 + 30 * k;
        const bool bStaffLine = (m % 2 == 1) ? k <= (m - 1) / 2 : k <= m / 2 - 1;
        if (m_nLines == 2 && k == 0)
            continue;
        const int x1 = bStaffLine ? 168 : 208;
        DrawBar(pDC, x1, 292, kCentreY - nOffset);
        if (nOffset != 0)
            DrawBar(pDC, x1, 292, kCentreY + nOffset);
    }
    // Instrument names.
    CFont* pOldFont = pDC->SelectObject(m_pFont.get());
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_foreground);
    for (auto it = m_instruments.rbegin(); it != m_instruments.rend(); ++it) {
        if (m_bPicked && (*it == m_source || (m_bTargetSet && *it == m_target)))
            continue;
        CRect rect = it->rect;
        const UINT nAlign = it->anchor1.x < (rect.left + rect.right) / 2 ? DT_LEFT : DT_RIGHT;
        pDC->DrawText(m_names[static_cast<std::size_t>(it->nIndex)], &rect,
                      nAlign | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    // Links.
    CPen* pOldPen = pDC->SelectObject(m_pLinkPen.get());
    const auto inDrag = [this](const CDrumField& field) {
        return m_bPicked && (field == m_source || (m_bTargetSet && field == m_target));
    };
    for (int c = kCellCount - 1; c >= 0; --c) {
        const CDrumField& position = m_positions[static_cast<std::size_t>(c)];
        const CDrumField* pInstrument = position.nNote != 0 ? FindInstrument(position.nNote) : nullptr;
        if (!pInstrument || (inDrag(position) && inDrag(*pInstrument)))
            continue;
        CPoint from;
        CPoint to;
        if (NearestAnchors(*pInstrument, position, from, to)) {
            pDC->MoveTo(from);
            pDC->LineTo(to);
        }
    }
    // The drag.
    if (m_bPicked) {
        DrawHighlight(pDC, m_source);
        if (m_bTargetSet) {
            DrawHighlight(pDC, m_target);
            CPoint from;
            CPoint to;
            pDC->SelectObject(m_pDragPen.get());
            if (NearestAnchors(m_source, m_target, from, to)) {
                pDC->MoveTo(from);
                pDC->LineTo(to);
            }
        }
    }
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldFont);
}

BOOL CDrumStatic::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CDrumStatic::PreSubclassWidget()
{
    CStatic::PreSubclassWidget();
    InstallEventFilter({static_cast<int>(QEvent::MouseButtonPress), static_cast<int>(QEvent::MouseButtonRelease),
                        static_cast<int>(QEvent::MouseButtonDblClick), static_cast<int>(QEvent::MouseMove)});
}

void CDrumStatic::OnDestroy()
{
    m_pFont.reset();
    m_pLinkPen.reset();
    m_pDragPen.reset();
    CStatic::OnDestroy();
}

void CDrumStatic::CancelDrag()
{
    m_bPicked = false;
    m_bTargetSet = false;
    Invalidate();
}

void CDrumStatic::StopSound()
{
    if (m_nSoundingNote != 0) {
        StopPreviewNote();
        m_nSoundingNote = 0;
    }
}

void CDrumStatic::NotifyChanged()
{
    CWnd* pParent = GetParent();
    if (!pParent)
        return;
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = kChangedCode;
    pParent->WindowProc(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CDrumStatic::SoundFieldAt(CPoint point)
{
    CDrumField field;
    if (HitTest(point, field) && field.nNote != 0) {
        if (field.nNote != m_nSoundingNote) {
            m_nSoundingNote = field.nNote;
            PlayPreviewNote(field.nNote, 0, GetPreviewInstrument(), true);
        }
    } else {
        StopSound();
    }
}

void CDrumStatic::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetCapture();
    SetFocus();
    if (nFlags & MK_SHIFT)
        SoundFieldAt(point);
    if (m_bPicked)
        CancelDrag();
    m_bTargetSet = false;
    CDrumField field;
    if (HitTest(point, field)) {
        m_source = field;
        m_bPicked = true;
        Invalidate();
    }
}

void CDrumStatic::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPicked) {
        CDrumField field;
        if (HitTest(point, field) && field.nKind != m_source.nKind) {
            if (!m_bTargetSet || !(field == m_target)) {
                m_target = field;
                m_bTargetSet = true;
                Invalidate();
            }
        } else if (m_bTargetSet) {
            m_bTargetSet = false;
            Invalidate();
        }
    }
    if ((nFlags & MK_LBUTTON) && (nFlags & MK_SHIFT))
        SoundFieldAt(point);
}

void CDrumStatic::Connect()
{
    const CDrumField& instrument = m_source.nKind == 0 ? m_source : m_target;
    const CDrumField& position = m_source.nKind == 1 ? m_source : m_target;
    const int nNote = instrument.nNote;
    const int nCell = position.nIndex;
    if (nCell < 0 || nCell >= kCellCount)
        return;
    // An instrument sits on one position at most.
    for (int c = 0; c < kCellCount; ++c)
        if (m_cells[static_cast<std::size_t>(c)] == nNote) {
            m_cells[static_cast<std::size_t>(c)] = 0;
            m_positions[static_cast<std::size_t>(c)].nNote = 0;
        }
    m_cells[static_cast<std::size_t>(nCell)] = static_cast<std::uint8_t>(nNote);
    m_positions[static_cast<std::size_t>(nCell)].nNote = nNote;
    NotifyChanged();
}

void CDrumStatic::OnLButtonUp(UINT, CPoint)
{
    if (m_bPicked && m_bTargetSet)
        Connect();
    m_bPicked = false;
    m_bTargetSet = false;
    Invalidate();
    StopSound();
    ReleaseCapture();
}

void CDrumStatic::OnRButtonDown(UINT, CPoint point)
{
    if (m_bPicked) {
        CancelDrag();
        return;
    }
    CDrumField field;
    if (HitTest(point, field) && field.nKind == 1) {
        m_cells[static_cast<std::size_t>(field.nIndex)] = 0;
        m_positions[static_cast<std::size_t>(field.nIndex)].nNote = 0;
        NotifyChanged();
        Invalidate();
    }
}

void CDrumStatic::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CStatic::OnLButtonDblClk(nFlags, point);
}

void CDrumStatic::OnKillFocus(CWnd* pNewWnd)
{
    if (GetCapture() == this)
        ReleaseCapture();
    if (m_bPicked)
        CancelDrag();
    StopSound();
    CStatic::OnKillFocus(pNewWnd);
}

// ---------------------------------------------------------------------------
// Template dialogs

BOOL CDrumSetLoadTemplateDlg::OnInitDialog()
{
    CLoadTemplateDlg::OnInitDialog();
    m_store.Load();
    elementdialogs::FillTemplateNames(m_comboTemplates, m_store.GetTemplates(), true);
    return TRUE;
}

BOOL CDrumSetSaveTemplateDlg::OnInitDialog()
{
    CSaveTemplateDlg::OnInitDialog();
    DrumSetTemplateStore store;
    store.Load();
    elementdialogs::FillTemplateNames(m_comboName, store.GetTemplates(), false);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The dialog

IMPLEMENT_DYNAMIC(CDrumSetDlg, CDialog)

BEGIN_MESSAGE_MAP(CDrumSetDlg, CDialog)
    ON_COMMAND(IDC_DEFAULT, OnDefault)
    ON_COMMAND(IDC_LOAD, OnLoadTemplate)
    ON_COMMAND(IDC_SAVE, OnSaveTemplate)
    ON_NOTIFY(drumset_detail::kTabNotify, IDC_TABS, OnTabChanged)
    ON_NOTIFY(CDrumStatic::kChangedCode, IDC_GRID, OnGridChanged)
END_MESSAGE_MAP()

CDrumSetDlg::CDrumSetDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_grid.m_nKind = ControlKind::STTC;
    elementdialogs::EnsureControlMap("CDrumSetDlg", {
                                                        {"tab1", IDC_TABS, ControlKind::Tabs},
                                                        {"drumStatic", IDC_GRID, ControlKind::STTC},
                                                        {"label3", IDC_HINT, ControlKind::STTC},
                                                        {"static0", -1, ControlKind::GBox},
                                                        {"templateName", IDC_TEMPLATE_NAME, ControlKind::STTC},
                                                        {"pushButton2", IDC_LOAD, ControlKind::Bton},
                                                        {"pushButton3", IDC_SAVE, ControlKind::Bton},
                                                        {"pushButton1", IDC_DEFAULT, ControlKind::Bton},
                                                    });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CDrumSetDlg::~CDrumSetDlg() = default;

BVQtDialog* CDrumSetDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CDrumSetDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CDrumSetDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    QObject::connect(pUI->pushButton1, &QPushButton::clicked, pWidget, [this]() { OnDefault(); });
    QObject::connect(pUI->pushButton2, &QPushButton::clicked, pWidget, [this]() { OnLoadTemplate(); });
    QObject::connect(pUI->pushButton3, &QPushButton::clicked, pWidget, [this]() { OnSaveTemplate(); });
    return pWidget;
}

void CDrumSetDlg::PreSubclassWidget()
{
    if (auto* pUI = elementdialogs::FormOf<Ui::CDrumSetDlg>(*this); pUI && pUI->drumStatic)
        pUI->drumStatic->SetOwner(&m_grid);
    CDialog::PreSubclassWidget();
}

void CDrumSetDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TEMPLATE_NAME, m_strTemplateName);
    DDX_Control(pDX, IDC_GRID, m_grid);
    DDX_Control(pDX, IDC_TABS, m_tabs);
}

BOOL CDrumSetDlg::OnInitDialog()
{
    m_store.Load();
    m_strTemplateName = CString(m_store.FindNameOf(m_drumSets));
    CDialog::OnInitDialog();
    m_nLines = std::clamp(m_nLines, 1, DrumSetTable::kSetCount);
    m_grid.Setup(&m_drumSets, m_nLines);
    if (QTabWidget* pTabs = m_tabs.GetTabWidget())
        pTabs->setCurrentIndex(m_nLines - 1);
    return TRUE;
}

void CDrumSetDlg::MoveGridToCurrentPage()
{
    QTabWidget* pTabs = m_tabs.GetTabWidget();
    QWidget* pGrid = m_grid.m_hWnd;
    QWidget* pPage = pTabs ? pTabs->currentWidget() : nullptr;
    if (!pGrid || !pPage || pGrid->parentWidget() == pPage)
        return;
    if (!pPage->layout())
        new QVBoxLayout(pPage);
    pPage->layout()->addWidget(pGrid);
    pPage->layout()->setAlignment(pGrid, Qt::AlignHCenter);
    pGrid->show();
}

void CDrumSetDlg::OnTabChanged(NMHDR*, LRESULT* pResult)
{
    MoveGridToCurrentPage();
    m_grid.CopyWorkingSetTo(m_drumSets, m_grid.GetLineCount());
    QTabWidget* pTabs = m_tabs.GetTabWidget();
    m_grid.SetLineCount(pTabs ? pTabs->currentIndex() + 1 : 1);
    m_grid.BuildFields();
    m_grid.Invalidate();
    m_grid.CopyWorkingSetTo(m_displaySets, m_grid.GetLineCount());
    if (pResult)
        *pResult = 0;
}

void CDrumSetDlg::OnGridChanged(NMHDR*, LRESULT* pResult)
{
    m_grid.CopyWorkingSetTo(m_displaySets, m_grid.GetLineCount());
    m_strTemplateName = CString(m_store.FindNameOf(m_displaySets));
    UpdateData(FALSE);
    if (pResult)
        *pResult = 0;
}

void CDrumSetDlg::OnDefault()
{
    m_displaySets.ResetDefaults();
    m_grid.Setup(&m_displaySets, m_grid.GetLineCount());
    m_strTemplateName = CString(m_store.FindNameOf(m_displaySets));
    UpdateData(FALSE);
}

void CDrumSetDlg::OnLoadTemplate()
{
    CDrumSetLoadTemplateDlg dialog(this);
    if (dialog.DoModal() != IDOK || dialog.m_strTemplate.IsEmpty())
        return;
    const DrumSetTemplate& entry = dialog.m_store.FindOrAdd(std::string(dialog.m_strTemplate.GetString()));
    m_displaySets = entry.table;
    m_grid.Setup(&m_displaySets, m_grid.GetLineCount());
    m_strTemplateName = CString(entry.storedName);
    UpdateData(FALSE);
}

void CDrumSetDlg::OnSaveTemplate()
{
    CDrumSetSaveTemplateDlg dialog(this);
    const bool bSave = dialog.DoModal() == IDOK;
    // The name without the blanks around it, so that no look-alike of a
    // template is made.
    dialog.m_strName.TrimLeft();
    dialog.m_strName.TrimRight();
    if (!bSave || dialog.m_strName.IsEmpty())
        return;
    DrumSetTable table = m_displaySets;
    m_grid.CopyWorkingSetTo(table, m_grid.GetLineCount());
    const std::string name(dialog.m_strName.GetString());
    DrumSetTemplateStore store;
    store.Load();
    DrumSetTemplate& entry = store.FindOrAdd(name);
    entry.storedName = name;
    std::replace(entry.storedName.begin(), entry.storedName.end(), ' ', '_');
    entry.table = table;
    store.Save();
    m_store.Load();
    m_strTemplateName = CString(m_store.FindNameOf(table));
    UpdateData(FALSE);
}

void CDrumSetDlg::OnOK()
{
    m_grid.CopyWorkingSetTo(m_drumSets, m_grid.GetLineCount());
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------
// Registration

INT_PTR RunDrumSetDialog(DrumSetDialogValues& values)
{
    CDrumSetDlg dialog(AfxGetMainWnd());
    dialog.m_drumSets = values.drums;
    dialog.m_nLines = values.nLines;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK)
        values.drums = dialog.m_drumSets;
    return nAnswer;
}

void InstallPercussionMapDialog()
{
    ScoreEditDialogs dialogs;
    dialogs.drumSet = &RunDrumSetDialog;
    SetScoreEditDialogs(std::move(dialogs));
}

} // namespace bv
