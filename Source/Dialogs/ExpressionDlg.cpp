#include "ExpressionDlg.h"

#include "DialogForms.h"

#include "DataExchange.h"

#include "ui_CExpressionDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>

// The glossary is a resource of this library.
static void InitElementDialogResources()
{
    Q_INIT_RESOURCE(ElementDialogs);
}

namespace bv {

namespace expressiondlg_detail {

// A line is read up to 1023 characters; the rest is read as the next line.
constexpr qint64 kLineLength = 1024;
// The glossary is small; a larger file is read no further.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// Combo-box notifications: selection and edit text changed.
constexpr UINT kSelChange = 1;
constexpr UINT kEditChange = 5;

CString FromLatin1(const QString& text)
{
    return CString(text.toUtf8().constData());
}

} // namespace expressiondlg_detail

bool LoadExpressionDefinitions(std::vector<ExpressionDefinition>& list, const CString& path)
{
    using namespace expressiondlg_detail;
    static const bool s_resources = (InitElementDialogResources(), true);
    (void)s_resources;
    QFile file(QString::fromUtf8(path.GetString()));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    int nLanguage = kExpressionItalian;
    while (!file.atEnd() && file.pos() < kMaxFileSize) {
        const QByteArray bytes = file.readLine(kLineLength);
        if (bytes.isEmpty())
            break;
        const QString line = QString::fromLatin1(bytes).trimmed();
        if (line.size() <= 3)
            continue;
        if (line.startsWith(QLatin1Char('@'))) {
            const QString section = line.toLower();
            if (section == QLatin1String("@english"))
                nLanguage = kExpressionEnglish;
            else if (section == QLatin1String("@french"))
                nLanguage = kExpressionFrench;
            else if (section == QLatin1String("@german"))
                nLanguage = kExpressionGerman;
            else if (section == QLatin1String("@italian"))
                nLanguage = kExpressionItalian;
            continue;
        }
        ExpressionDefinition entry;
        entry.language = nLanguage;
        const int nBar = static_cast<int>(line.indexOf(QLatin1Char('|')));
        if (nBar < 0) {
            entry.definition = FromLatin1(line);
        } else {
            entry.term = FromLatin1(line.left(nBar));
            entry.definition = FromLatin1(line.mid(nBar + 1));
        }
        list.push_back(std::move(entry));
    }
    return true;
}

int CExpressionDlg::s_nLanguage = kExpressionItalian;

IMPLEMENT_DYNAMIC(CExpressionDlg, CDialog)

BEGIN_MESSAGE_MAP(CExpressionDlg, CDialog)
    ON_COMMAND(IDC_ITALIAN, OnLanguage)
    ON_COMMAND(IDC_GERMAN, OnLanguage)
    ON_COMMAND(IDC_FRENCH, OnLanguage)
    ON_COMMAND(IDC_ENGLISH, OnLanguage)
    ON_CONTROL(expressiondlg_detail::kSelChange, IDC_EXPRESSION, OnExpressionSelected)
    ON_CONTROL(expressiondlg_detail::kEditChange, IDC_EXPRESSION, OnExpressionChanged)
END_MESSAGE_MAP()

CExpressionDlg::CExpressionDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    // An editable combo box for the data exchange.
    m_combo.m_nKind = ControlKind::ComE;
    m_staticDefinition.m_nKind = ControlKind::STTC;
    elementdialogs::EnsureControlMap("CExpressionDlg", {
                                                           {"combo1", IDC_EXPRESSION, ControlKind::ComE},
                                                           {"radio1", IDC_ITALIAN, ControlKind::GBut},
                                                           {"radio2", IDC_GERMAN, ControlKind::RBut},
                                                           {"radio3", IDC_FRENCH, ControlKind::RBut},
                                                           {"radio4", IDC_ENGLISH, ControlKind::RBut},
                                                           {"definition", IDC_DEFINITION, ControlKind::STTC},
                                                       });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CExpressionDlg::~CExpressionDlg() = default;

BVQtDialog* CExpressionDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CExpressionDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CExpressionDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    for (QAbstractButton* pButton : {static_cast<QAbstractButton*>(pUI->radio1), static_cast<QAbstractButton*>(pUI->radio2),
                                     static_cast<QAbstractButton*>(pUI->radio3), static_cast<QAbstractButton*>(pUI->radio4)})
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [this]() { OnLanguage(); });
    QObject::connect(pUI->combo1, &QComboBox::editTextChanged, pWidget, [this]() { OnExpressionChanged(); });
    QObject::connect(pUI->combo1, &QComboBox::currentIndexChanged, pWidget, [this]() { OnExpressionSelected(); });
    return pWidget;
}

void CExpressionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EXPRESSION, m_combo);
    DDX_Control(pDX, IDC_DEFINITION, m_staticDefinition);
    auto* pUI = elementdialogs::FormOf<Ui::CExpressionDlg>(*this);
    SignalBlocker blocker(pUI ? pUI->combo1 : nullptr);
    DDX_CBString(pDX, IDC_EXPRESSION, m_strExpression);
    DDX_Text(pDX, IDC_DEFINITION, m_strDefinition);
    DDX_Radio(pDX, IDC_ITALIAN, s_nLanguage);
}

BOOL CExpressionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_definitions.clear();
    LoadExpressionDefinitions(m_definitions, ":/expressions.mdt");
    if (!m_strExpression.IsEmpty()) {
        s_nLanguage = FindLanguage(m_strExpression);
        SetDlgItemText(IDC_EXPRESSION, m_strExpression);
    }
    FillExpressionList(m_combo, s_nLanguage);
    UpdateData(FALSE);
    OnExpressionChanged();
    return TRUE;
}

const ExpressionDefinition* CExpressionDlg::FindEntry(const CString& term) const
{
    const QString wanted = QString::fromUtf8(term.GetString());
    for (const ExpressionDefinition& entry : m_definitions)
        if (QString::fromUtf8(entry.term.GetString()).compare(wanted, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

int CExpressionDlg::FindLanguage(const CString& term) const
{
    const ExpressionDefinition* pEntry = FindEntry(term);
    return pEntry ? pEntry->language : kExpressionItalian;
}

CString CExpressionDlg::FindDefinition(const CString& term) const
{
    const ExpressionDefinition* pEntry = FindEntry(term);
    return pEntry ? pEntry->definition : CString();
}

void CExpressionDlg::FillExpressionList(CComboBox& combo, int nLanguage)
{
    auto* pCombo = qobject_cast<QComboBox*>(combo.m_hWnd);
    if (!pCombo)
        return;
    SignalBlocker blocker(pCombo);
    pCombo->clear();
    for (const ExpressionDefinition& entry : m_definitions)
        if (entry.language == nLanguage)
            pCombo->addItem(QString::fromUtf8(entry.term.GetString()));
}

void CExpressionDlg::OnLanguage()
{
    UpdateData(TRUE);
    FillExpressionList(m_combo, s_nLanguage);
    UpdateData(FALSE);
}

void CExpressionDlg::OnExpressionSelected()
{
    OnExpressionChanged();
}

void CExpressionDlg::OnExpressionChanged()
{
    UpdateData(TRUE);
    m_strDefinition = FindDefinition(m_strExpression);
    SetDlgItemText(IDC_DEFINITION, m_strDefinition);
}

} // namespace bv
