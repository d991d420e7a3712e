// The application's side of the score view's commands: the score's pages as
// pairings of the Associate Image Files dialog, and the hooks it registers.
#include "ScoreViewCommandHooks.h"

#include "AssociateImagesDlg.h"
#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"

#include "Dialog.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

class ScoreViewCommandHooksTest : public scoredoctest::ScoreDocumentTest
{
};

struct Item
{
    std::string file;
    int imagePage;
    int part;
    int page;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const CImgList& list)
{
    std::vector<Item> items;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CImgItem* pItem = list.GetNext(pos);
        items.push_back({pItem->m_strImageFile.GetString(), pItem->m_nImagePage, pItem->m_nPart, pItem->m_nScorePage});
    }
    return items;
}

TEST_F(ScoreViewCommandHooksTest, TheScoresPagesArePairingsAndTheDialogsOkStoresThem)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    CScore& score = *pDoc->GetScore();
    ASSERT_GE(score.GetPart(0)->GetPageCount(), 1);
    const QString tiff = TempPath("pages.tif");
    ASSERT_TRUE(scorefiletest::WriteTiff(tiff, 3, 16, 16, 300, [](int, int, int) { return false; }));
    score.SetPageImage(0, 0, CString(tiff), 2);
    ScoreImageAssociation target(score);
    CImgList list;
    target.CollectImageAssociations(list);
    ASSERT_EQ(static_cast<int>(list.GetCount()), score.GetPart(0)->GetPageCount());
    EXPECT_EQ(Items(list).front(), (Item{tiff.toStdString(), 2, 0, 0}));
    EXPECT_EQ(list.GetHead()->m_nPageCount, 3);

    // A pairing with a page above 0 goes into the part's page.
    CImgList chosen;
    chosen.AddItem(CString(tiff), 3, 3, 0, 0);
    EXPECT_EQ(ApplyImageAssociations(chosen, target), 1);
    CString strPath;
    int nPage = -1;
    ASSERT_TRUE(score.GetPart(0)->GetPageImage(0, strPath, nPage));
    EXPECT_EQ(std::string(strPath.GetString()), tiff.toStdString());
    EXPECT_EQ(nPage, 2);

    // Through the dialog: Disassociate and OK remove the image.
    SetDoModalAnswerHook([](CDialog& dialog) {
        auto& dlg = static_cast<CAssociateDlg&>(dialog);
        dlg.OnDisassociate();
        dlg.OnOK();
    });
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.associateImages);
    EXPECT_EQ(hooks.associateImages(pDoc.get()), IDOK);
    SetDoModalAnswerHook({});
    EXPECT_FALSE(score.GetPart(0)->GetPageImage(0, strPath, nPage));
    EXPECT_TRUE(hooks.showImageInfo && hooks.createDocumentFromPart && hooks.updateVoiceButtons &&
                hooks.showUndoRedoList && hooks.setTabButtonIcon && hooks.armClipboardPaste);
}

} // namespace
