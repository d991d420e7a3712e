// What the score view's commands reach above the view: the image library's
// information dialog, Associate Image Files, new documents from a part, the
// main window's voice buttons, undo and redo lists and tab-bar icons, and the
// score clipboard's paste flag.
#pragma once

#include "App/AssociateSeams.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"

namespace bv {

// The score's pages as pairings of the Associate Image Files dialog: one
// item per page of every part (an empty file for a page without image).
class ScoreImageAssociation : public IImageAssociationTarget
{
public:
    explicit ScoreImageAssociation(CScore& score) : m_score(score) {}
    void CollectImageAssociations(CImgList& list) override;
    void SetPageImage(int nPart, int nPage, const CString& strImageFile, int nImagePage) override;

private:
    CScore& m_score;
};

// Fills the command entries of the hooks.
void InstallScoreViewCommandHooks(ScoreViewHooks& hooks);

} // namespace bv
