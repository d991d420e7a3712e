// "Auto tuplets": after a tuplet was inserted the editing context offers to
// apply it to every similar beamed grouping of the score.
#include "ScoreEditingContext.h"

#include "CheckedMessageBox.h"

#include "IO/DocumentProperties.h"
#include "IO/RhythmCodes.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "WinApi/WindowFunctions.h"

#include <QString>

namespace bv {

namespace editingtuplets_detail {

constexpr UINT kQuestionAutoTuplets = 25100;
// A tuplet number of 3 selects string 25116. The accepted numbers 2 to 15 reach 25128 at most and
// stay clear of the title's id.
constexpr UINT kFirstPluralName = 25113; // + the tuplet number
constexpr UINT kTitleAutoTuplets = 25130;
constexpr UINT kCheckStopAsking = 25131;
constexpr int kUndoInsertTuplet = 44081;

} // namespace editingtuplets_detail

// Asks whether the tuplet just entered should be applied to matching groups and, on yes, does so
// as one undo step. Nothing is asked without a document, a transaction or the document's option.
void ScoreEditingContext::OfferAutoTuplets(const CString& t, int n, int m, int k, const CString& s, int p)
{
    using namespace editingtuplets_detail;
    (void)k;
    IPropertiesOwner* pDoc = m_pScore ? m_pScore->GetDocumentProperties() : nullptr;
    if (!pDoc || !pDoc->GetOptionBool(docprop::kSuggestAutoTuplets) || !m_pTransaction)
        return;
    CString strPlural;
    // Other numbers leave the name empty, and its field in the question is then replaced by
    // nothing.
    if (n >= 2 && n <= 15)
        strPlural.LoadString(kFirstPluralName + static_cast<UINT>(n));
    CString strFormat;
    strFormat.LoadString(kQuestionAutoTuplets);
    // The question's fields in order: the tuplets' name, the group size and
    // the group's description.
    QString question = QString::fromUtf8(strFormat.GetString());
    // Each field is replaced by hand, and a missing one is skipped. The order matters: once this
    // first %s is gone, the same search further down finds the description's field.
    if (const qsizetype nAt = question.indexOf(QStringLiteral("%s")); nAt >= 0)
        question.replace(nAt, 2, QString::fromUtf8(strPlural.GetString()));
    // The pattern holds two characters for each member of the group, so a text of 6 characters is
    // shown as 3.
    if (const qsizetype nAt = question.indexOf(QStringLiteral("%i")); nAt >= 0)
        question.replace(nAt, 2, QString::number(t.GetLength() / 2));
    if (const qsizetype nAt = question.indexOf(QStringLiteral("%s")); nAt >= 0)
        question.replace(nAt, 2, QString::fromUtf8(DescribeRhythmGroup(t).GetString()));
    const CString strQuestion(question.toUtf8().constData());
    CString strTitle;
    strTitle.LoadString(kTitleAutoTuplets);
    CString strCheck;
    strCheck.LoadString(kCheckStopAsking);
    CCheckedMessageBox box(AfxGetMainWnd());
    const INT_PTR nAnswer = box.Show(strTitle, strQuestion, strCheck, CMB_YESNO | CMB_ICONQUESTION, 0);
    if (nAnswer == IDYES) {
        m_pTransaction->Begin(kUndoInsertTuplet);
        TupletPatternSearch search;
        search.pattern = t;
        search.mode = p;
        search.transaction = m_pTransaction;
        search.actual = n;
        search.normal = m;
        search.text = s;
        m_pScore->ApplyTupletPattern(search);
        m_pTransaction->End();
        // The layouts are updated after the undo step has been closed.
        m_pScore->UpdateAllLayouts();
    }
    // The tick box counts with either answer: a user can accept this time and still stop further
    // questions.
    if (box.m_nCheck)
        pDoc->SetOptionBool(docprop::kSuggestAutoTuplets, FALSE);
    if (m_pPart)
        m_pPart->Repaginate();
    if (!EnsureCursor())
        EnsureCursor();
}

} // namespace bv
