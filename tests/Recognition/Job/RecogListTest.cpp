// The list of pages of a recognition run and the reading of page-image
// headers: groups, page counting, the first real page, the largest page
// size, and TIFF and BMP headers read from files (hostile ones included).
#include "Recognition/Job/RecogJob.h"
#include "Recognition/Job/RecogList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bv::CRecogList;
using bv::CRecogPage;
using bv::CString;
using bv::RecogImageHeader;

// GetCount sees the four direct entries, whether page or group. CountPages goes into the nested
// lists and leaves the group entries out, so "/dummy" adds two, "/second" with its empty list adds
// none, and the two plain files make four. FindFirstRealPage goes down the same way, which is why
// it answers with inner.tif and not a.tif.
TEST(RecogList, GroupsNestListsAndOnlyRealEntriesCountAsPages)
{
    CRecogList list;
    auto* pNested = new CRecogList;
    pNested->Append("/scans/inner.tif", 1);
    pNested->Append("/scans/inner.tif", 2);
    list.Append("/dummy", 0, pNested);
    list.Append("/scans/a.tif", 1);
    list.Append("/scans/b.tif", 3);
    list.Append("/second", 0, new CRecogList);

    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.CountPages(), 4) << "two nested pages and two of the list";
    ASSERT_NE(list.FindFirstRealPage(), nullptr);
    EXPECT_STREQ(list.FindFirstRealPage()->GetPath().GetString(), "/scans/inner.tif");

    std::vector<std::string> order;
    // The cursor stays on the top level: groups come up as entries of their own and the nested
    // pages do not appear. A null page ends the walk.
    for (CRecogPage* p = list.GetFirstPage(); p; p = list.GetNextPage())
        order.push_back(std::string(p->GetPath().GetString()) + "#" + std::to_string(p->GetPageNumber()));
    EXPECT_EQ(order, (std::vector<std::string>{"/dummy#0", "/scans/a.tif#1", "/scans/b.tif#3", "/second#0"}));
    EXPECT_EQ(list.GetFirstPage()->GetPath(), CString("/dummy")) << "the cursor starts again";
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(RecogList, AListOfGroupsOnlyHasNoRealPage)
{
    CRecogList list;
    list.Append("/dummy", 0, new CRecogList);
    EXPECT_EQ(list.CountPages(), 0);
    EXPECT_EQ(list.FindFirstRealPage(), nullptr);
}

// Width and height keep separate maxima, so 8.5 x 11 followed by 11 x 8.5 gives 11 x 11, a size
// that neither page had. The 7 x 7 page changes nothing.
TEST(RecogList, TheLargestSizeOnlyGrowsInEachDirection)
{
    CRecogList list;
    EXPECT_EQ(list.GetLargestWidth(), 0.0);
    list.NotePageSize(8.5, 11.0);
    list.NotePageSize(11.0, 8.5);
    list.NotePageSize(7.0, 7.0);
    EXPECT_DOUBLE_EQ(list.GetLargestWidth(), 11.0);
    EXPECT_DOUBLE_EQ(list.GetLargestHeight(), 11.0);
}

TEST(RecogList, AGroupEntryLoadsNoImage)
{
    CRecogPage group("/dummy", 0, new CRecogList);
    EXPECT_FALSE(group.LoadImages(1));
    EXPECT_FALSE(group.HasHeader());
}

// A metre is 39.37 inches, so 11811 pixels per metre are 299.9994 dots per inch and 7874 are
// 199.9996. Cutting off the fraction would give 299 and 199.
TEST(RecogList, DotsPerInchAreRoundedFromPixelsPerMetre)
{
    EXPECT_EQ(bv::PixelsPerMetreToDpi(11811), 300);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(5906), 150);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(7874), 200);
    EXPECT_EQ(bv::PixelsPerMetreToDpi(0), 0);
}

TEST(RecogJob, WithoutTheDriverNothingRunsAndTheDialogCancels)
{
    // Both setters hand back the previous hook. The hooks outlive this test, so they are put back
    // at the end, and the checks in between are EXPECTs so that a failure still reaches those
    // lines.
    const bv::RecogJobEngineFactory oldFactory = bv::SetRecogJobEngineFactory({});
    const bv::RecognitionDialog oldDialog = bv::SetRecognitionDialog({});
    EXPECT_FALSE(bv::IsRecognitionAvailable());
    CRecogList list;
    bv::CRecogJob job(nullptr, &list, 4);
    EXPECT_FALSE(job.Run(nullptr));
    bv::RecogSummary summary;
    job.AttachResults(summary);
    EXPECT_EQ(summary.nSmallestParts, INT_MAX);
    EXPECT_FALSE(bv::RunRecognitionDialog(list));
    bv::SetRecogJobEngineFactory(oldFactory);
    bv::SetRecognitionDialog(oldDialog);
}

} // namespace
