// "Expression": the text of an expression mark, typed or picked from a
// glossary of terms in four languages, with the meaning of the current term.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/Static.h"
#include "Dialog.h"

#include <vector>

namespace bv {

class CDataExchange;

// Languages of the glossary; also the indexes of the language buttons.
constexpr int kExpressionItalian = 0;
constexpr int kExpressionGerman = 1;
constexpr int kExpressionFrench = 2;
constexpr int kExpressionEnglish = 3;

struct ExpressionDefinition
{
    int language = kExpressionItalian;
    CString term;
    CString definition;
};

// Reads a glossary file (Latin-1 lines "term|definition" under "@Italian",
// "@German", "@French" and "@English") into the list, in file order. A
// missing file gives an empty list; false only when the file cannot be read
// as a stream.
bool LoadExpressionDefinitions(std::vector<ExpressionDefinition>& list, const CString& path);

class CExpressionDlg : public CDialog
{
    DECLARE_DYNAMIC(CExpressionDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 349;
    static constexpr int IDC_EXPRESSION = 2036;
    static constexpr int IDC_ITALIAN = 1179;
    static constexpr int IDC_GERMAN = 1180;
    static constexpr int IDC_FRENCH = 1181;
    static constexpr int IDC_ENGLISH = 1182;
    static constexpr int IDC_DEFINITION = 2092;

    explicit CExpressionDlg(CWnd* pParent = nullptr);
    ~CExpressionDlg() override;

    BOOL OnInitDialog() override;
    void OnLanguage();
    void OnExpressionChanged();
    // A term picked from the list.
    void OnExpressionSelected();

    // The language of the first entry with the term (any letter case); 0
    // when there is none.
    int FindLanguage(const CString& term) const;
    // The definition of the first entry with the term; empty when none.
    CString FindDefinition(const CString& term) const;
    void FillExpressionList(CComboBox& combo, int nLanguage);

    std::vector<ExpressionDefinition> m_definitions;
    CComboBox m_combo;
    CString m_strExpression;
    CString m_strDefinition;
    CStatic m_staticDefinition;

    // The language shown last, for the life of the process.
    static int s_nLanguage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    const ExpressionDefinition* FindEntry(const CString& term) const;
};

} // namespace bv
