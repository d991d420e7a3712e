/*
 * Checks the nets' label tables and file names, the way Noveral loads and queries them, and the
 * image helpers that prepare a page. Weights come from random streams that ScopedStreams puts in
 * place for a scope, so the expected answers are never fixed numbers: the tests ask the same net
 * directly and compare. Noveral needs a page from AddImage and weights from LoadNets before its
 * answers mean anything, unless an answer provider replies first. The data folder is shared state,
 * which its test puts back at the end.
 */
#include "NetTestSupport.h"

#include "ImageEditor/DibImage.h"
#include "Recognition/Neural/EmbeddedStreams.h"
#include "Recognition/Neural/Noveral.h"

#include <gtest/gtest.h>

#include <set>

namespace noveral {
namespace {

using test::Share;
using test::ScopedStreams;

TEST(NetTableTest, LabelTablesAndClassCounts)
{
    FlagNet flag;
    ASSERT_EQ(flag.ClassCount(), 6);
    const std::int32_t flagLabels[] = {202, 203, 204, 205, 206, 171};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flag.LabelOf(i), flagLabels[i]);
    EXPECT_EQ(RestsNet().ClassCount(), 11);

    MusicalSymbolsNet musical;
    ASSERT_EQ(musical.ClassCount(), 70);
    // A set exposes duplicate labels. The range 96 to 166 holds 71 values, so 70 distinct codes
    // with 113 absent means that each other value in it occurs exactly once.
    std::set<std::int32_t> codes;
    for (int i = 0; i < 70; ++i)
        codes.insert(musical.LabelOf(i));
    EXPECT_EQ(codes.size(), 70u);
    EXPECT_EQ(codes.count(113), 0u);
    EXPECT_EQ(*codes.begin(), 96);
    EXPECT_EQ(*codes.rbegin(), 166);

    TimeSignNumbersNet numbers;
    std::set<std::int32_t> numberCodes;
    for (int i = 0; i < numbers.ClassCount(); ++i)
        numberCodes.insert(numbers.LabelOf(i));
    EXPECT_EQ(numberCodes.count(183), 1u);
    EXPECT_EQ(numberCodes.count(181), 0u);
    EXPECT_EQ(numberCodes.count(182), 0u);

    AllNet all;
    // A label is the character's ASCII code minus 31: 'A' is 65 - 31 = 34 and '~' is 126 - 31 =
    // 95. The range '!' to '~' would give 94 codes, and leaving out the apostrophe (39 - 31 = 8)
    // brings it to 93.
    ASSERT_EQ(all.ClassCount(), 93);
    EXPECT_EQ(all.LabelOf(0), 34);  // A
    EXPECT_EQ(all.LabelOf(26), 66); // a
    EXPECT_EQ(all.LabelOf(52), 17); // 0
    EXPECT_EQ(all.LabelOf(62), 2);  // !
    EXPECT_EQ(all.LabelOf(68), 13); // the comma before the parentheses
    EXPECT_EQ(all.LabelOf(69), 9);
    EXPECT_EQ(all.LabelOf(92), 95); // ~
    std::set<std::int32_t> allCodes;
    for (int i = 0; i < 93; ++i)
        allCodes.insert(all.LabelOf(i));
    EXPECT_EQ(allCodes.size(), 93u);
    EXPECT_EQ(allCodes.count(8), 0u);
    EXPECT_EQ(allCodes.count(1), 0u);
    EXPECT_EQ(allCodes.count(171), 0u);

    // Indexed by the numeric value of NetId, so the entries must follow the enum's order. A net
    // added without an entry is compared with 0, because missing initializers are zero.
    const int counts[kNetCount] = {93, 2, 6, 70, 3, 10, 10, 2, 11, 3, 3, 2, 6, 3, 2, 2, 2, 3, 2, 2, 2};
    for (int i = 0; i < kNetCount; ++i)
        EXPECT_EQ(CreateNet(NetId(i))->ClassCount(), counts[i]) << i;
}

TEST(NetTableTest, FileNamesFollowTheDataFolder)
{
    // The folder outlives this test, so it is saved here and restored at the end.
    const std::string saved = GetDataFolder();
    SetDataFolder("/opt/brevisto/noveral");
    EXPECT_EQ(WholeNotesOnLineNet().FileName(), "/opt/brevisto/noveral/wholeNotesOnLinesNet");
    EXPECT_EQ(DotNet().FileName(), "/opt/brevisto/noveral/dotNet");
    EXPECT_EQ(NetDigits().FileName(), "/opt/brevisto/noveral/digitRecognitionNet");
    // The separator is appended without looking at what is already there, hence the doubled slash
    // expected below.
    SetDataFolder("/opt/brevisto/noveral/");
    EXPECT_EQ(DotNet().FileName(), "/opt/brevisto/noveral//dotNet");
    // The stored folder already ends in the appended slash. Dropping the last character keeps the
    // setter from adding a second one.
    SetDataFolder(saved.substr(0, saved.empty() ? 0 : saved.size() - 1).c_str());
}

// Streams of random weights for every net.
std::map<std::string, std::shared_ptr<const std::vector<float>>> AllStreams()
{
    std::map<std::string, std::shared_ptr<const std::vector<float>>> streams;
    for (int i = 0; i < kNetCount; ++i) {
        const auto net = CreateNet(NetId(i));
        // Keyed by stream name, as the nets look their weights up. The number i + 1 differs per
        // net, so that nets with equal class counts are not given the same request for weights.
        streams[net->StreamName()] = Share(test::RandomStream(net->ClassCount(), std::uint32_t(i + 1)));
    }
    return streams;
}

// Loading does not roll back: nets loaded before the failure stay loaded, and the ones after it
// are not attempted.
TEST(NetOwnerTest, LoadNetsLoadsAllAndStopsAtTheFirstFailure)
{
    auto streams = AllStreams();
    {
        // The inner block ends the life of these streams before the shortened set is installed.
        ScopedStreams scoped(streams);
        Noveral owner;
        owner.LoadNets();
        for (int i = 0; i < kNetCount; ++i)
            EXPECT_TRUE(owner.Net(NetId(i)).IsLoaded()) << i;
        owner.LoadNets(); // loads nothing more
    }
    // NoteheadsNet is third in the loading order.
    auto shortened = std::make_shared<std::vector<float>>(*streams["noteheadsNet"]);
    // One float too few is enough to make the load fail. The vector is copied first because the
    // map holds its streams as const.
    shortened->pop_back();
    streams["noteheadsNet"] = shortened;
    ScopedStreams scoped(streams);
    Noveral owner;
    try {
        owner.LoadNets();
        ADD_FAILURE() << "no exception";
    } catch (const FileReadException& e) {
        EXPECT_EQ(e.Stream(), "noteheadsNet");
    }
    EXPECT_TRUE(owner.Net(NetId::AllNet).IsLoaded());
    EXPECT_TRUE(owner.Net(NetId::MusicalSymbolsNet).IsLoaded());
    // Loading order differs from NetId order, so the two loaded nets are excluded by name and not
    // by an index limit.
    for (int i = 0; i < kNetCount; ++i)
        if (NetId(i) != NetId::AllNet && NetId(i) != NetId::MusicalSymbolsNet) {
            EXPECT_FALSE(owner.Net(NetId(i)).IsLoaded()) << i;
        }
}

// An empty AllNet stream stands for a program built without its weights:
// the first net of the loading order stops it, and none is loaded.
TEST(NetOwnerTest, WithoutTheTrainedAllNetLoadNetsFailsAtOnce)
{
    auto streams = AllStreams();
    streams[AllNet().StreamName()] = std::make_shared<const std::vector<float>>();
    ScopedStreams scoped(streams);
    Noveral owner;
    try {
        owner.LoadNets();
        ADD_FAILURE() << "no exception";
    } catch (const FileReadException& e) {
        EXPECT_EQ(e.Stream(), AllNet().StreamName());
    }
    for (int i = 0; i < kNetCount; ++i)
        EXPECT_FALSE(owner.Net(NetId(i)).IsLoaded()) << i;
}

// With neither weights nor a provider, each operation must still overwrite its output record.
TEST(NetOwnerTest, UnloadedOperationsGiveZeroedRecords)
{
    Noveral owner;
    owner.AddImage(test::WhitePage(100, 100));
    using Op = void (Noveral::*)(const Rect&, SymbolData&);
    const Op ops[] = {&Noveral::ClassifyDot, &Noveral::ClassifyFlag, &Noveral::ClassifyNotehead,
                      &Noveral::ClassifyTimeSignNumber, &Noveral::ClassifyTrill, &Noveral::ClassifyRest,
                      &Noveral::ClassifySemicircleTimeSign, &Noveral::ClassifyShortTie, &Noveral::ClassifySimileMark,
                      &Noveral::ClassifySingleDigit, &Noveral::ClassifySolidNotehead, &Noveral::ClassifyStemMiddle,
                      &Noveral::ClassifyStemNoteOnLine, &Noveral::ClassifyStemNoteOnSpace, &Noveral::ClassifyPedal,
                      &Noveral::ClassifyWholeNoteOnLine, &Noveral::ClassifyWholeNoteOnSpace, &Noveral::ClassifyWholeNote};
    for (Op op : ops) {
        // The nines are markers: an operation that returned without touching the record would
        // leave them and fail the checks.
        SymbolData out{9, 9, 9, 9, 9, 9.0f};
        (owner.*op)({10, 10, 20, 20}, out);
        EXPECT_EQ(out.x, 0);
        EXPECT_EQ(out.y, 0);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(out.confidence, 0.0f);
    }
    const auto character = owner.ClassifyCharacter({10, 10, 20, 20});
    const auto again = owner.ClassifyCharacter({10, 10, 20, 20});
    // Compares the pointers, not the contents. Each call hands out its own record, so a later call
    // cannot change one that a caller still holds.
    EXPECT_NE(character, again);
    EXPECT_EQ(character->code, 0);
    EXPECT_EQ(owner.ClassifyMusicalSymbol({1, 1, 5, 5})->width, 0);
    SymbolList output;
    owner.RecognizeTextSymbols({0, 0, 100, 100}, output, 4);
    EXPECT_TRUE(output.empty());
}

TEST(NetOwnerTest, LoadedOperationsUseTheirNetOnThePage)
{
    ScopedStreams scoped(AllStreams());
    Noveral owner;
    auto page = test::WhitePage(80, 80);
    // The ink spans x 20 to 29 and y 20 to 49. The rectangle below covers 15 to 43 both ways, so
    // the net sees ink and background.
    FillImageRect(*page, 20, 20, 10, 30, 0);
    owner.AddImage(page);
    owner.LoadNets();
    const Rect rect{15, 15, 29, 29};
    SymbolData viaOwner;
    owner.ClassifyRest(rect, viaOwner);
    SymbolData direct;
    // Asking the net itself gives the reference value. Equal code and confidence show that the
    // owner passed on the right net, page and rectangle.
    owner.Net(NetId::RestsNet).ClassifyRect(*page, rect, direct);
    EXPECT_EQ(viaOwner.code, direct.code);
    EXPECT_EQ(viaOwner.confidence, direct.confidence);
    EXPECT_EQ(viaOwner.x, 15);
    const auto character = owner.ClassifyCharacter(rect);
    owner.Net(NetId::AllNet).ClassifyRect(*page, rect, direct);
    EXPECT_EQ(character->code, direct.code);
    // Zero is the code of an unanswered record and no AllNet label, so this rules out two empty
    // records comparing equal.
    EXPECT_NE(character->code, 0);
}

// Repeats one rectangle while changing first the net and then the page. An answer remembered by
// rectangle alone would fail both steps.
TEST(NetOwnerTest, AnswersAskedAgainAreEachNetsOwnOnTheCurrentPage)
{
    ScopedStreams scoped(AllStreams());
    Noveral owner;
    auto blank = test::WhitePage(80, 80);
    auto inked = test::WhitePage(80, 80);
    FillImageRect(*inked, 20, 20, 10, 30, 0);
    owner.AddImage(blank);
    owner.LoadNets();
    const Rect rect{15, 15, 29, 29};
    // The page must be the one the owner currently holds, since the reference is computed afresh
    // from it.
    auto expectNetSays = [&](NetId id, const Image& page, const SymbolData& out) {
        SymbolData direct;
        owner.Net(id).ClassifyRect(page, rect, direct);
        EXPECT_EQ(out.code, direct.code);
        EXPECT_EQ(out.confidence, direct.confidence);
        EXPECT_EQ(out.x, rect.x);
        EXPECT_EQ(out.height, rect.height);
    };
    SymbolData onBlank, out;
    owner.ClassifyRest(rect, onBlank);
    owner.ClassifyRest(rect, out);
    expectNetSays(NetId::RestsNet, *blank, out);
    // The same rectangle, another net.
    owner.ClassifyDot(rect, out);
    expectNetSays(NetId::DotNet, *blank, out);
    // A new page is asked afresh.
    owner.AddImage(inked);
    owner.ClassifyRest(rect, out);
    expectNetSays(NetId::RestsNet, *inked, out);
    // Without this difference the check above would also pass for an answer left over from the
    // blank page.
    EXPECT_NE(out.confidence, onBlank.confidence);
}

TEST(NetOwnerTest, AddImageKeepsOnlyTheLastImage)
{
    Noveral owner;
    auto first = test::WhitePage(10, 10);
    auto second = test::WhitePage(20, 20);
    owner.AddImage(first);
    owner.AddImage(second);
    EXPECT_EQ(owner.PageImage(), second);
    // A count of 1 leaves just the local pointer, so the owner has let go of the first page.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(NetOwnerTest, ScriptedAnswersComeBeforeTheNets)
{
    Noveral owner;
    owner.AddImage(test::WhitePage(100, 100));
    // An empty optional passes the question on to the net. No net is loaded here, so such
    // questions end in a zeroed record.
    owner.SetAnswerProvider([](NetId net, const Rect& rect) -> std::optional<ScriptedAnswer> {
        if (net == NetId::DotNet && rect.x == 10)
            return ScriptedAnswer{15, 0.8f, {}};
        if (net == NetId::MusicalSymbolsNet && rect.x == 10)
            return ScriptedAnswer{120, 0.7f, {}};
        return std::nullopt;
    });
    SymbolData out;
    owner.ClassifyDot({10, 20, 5, 6}, out);
    EXPECT_EQ(out.code, 15);
    EXPECT_EQ(out.confidence, 0.8f);
    // The script supplies only code and confidence; the position is taken from the rectangle asked
    // about.
    EXPECT_EQ(out.y, 20);
    EXPECT_EQ(out.height, 6);
    // The record still holds the previous answer, so the zeros also show that it was cleared.
    owner.ClassifyDot({11, 20, 5, 6}, out);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.x, 0);
    owner.ClassifyFlag({10, 20, 5, 6}, out);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(owner.ClassifyMusicalSymbol({10, 0, 3, 3})->code, 120);
}

TEST(PageImageTest, MostlyDarkPagesAreInverted)
{
    // Eight bytes, all bright at first. A byte is dark up to 127 and bright from 128, and the dark
    // ones must outnumber the bright: 4 of 8 is not enough, 5 of 8 is.
    Image page(4, 2, 1, 1, 200);
    page.At(0, 0) = 0;
    page.At(1, 0) = 127;
    page.At(2, 0) = 10;
    EXPECT_FALSE(ImageIsMostlyDark(page)); // 5 bright, 3 dark
    page.At(3, 0) = 127;
    EXPECT_FALSE(ImageIsMostlyDark(page)); // exactly half
    page.At(0, 1) = 1;
    EXPECT_TRUE(ImageIsMostlyDark(page));
    // Past the last whole word the bytes count one by one: the ninth decides.
    Image odd(3, 3, 1, 1, 0);
    for (int i = 0; i < 4; ++i)
        odd.At(i % 3, i / 3) = 128;
    EXPECT_TRUE(ImageIsMostlyDark(odd)); // 4 bright of 9
    odd.At(2, 2) = 255;
    EXPECT_FALSE(ImageIsMostlyDark(odd)); // 5 bright of 9
    // Each byte v becomes 255 - v: 127 turns into 128 and 200 into 55. The 5 dark bytes become
    // bright, so the page no longer counts as dark.
    InvertImageBytes(page);
    EXPECT_EQ(page.At(0, 0), 255);
    EXPECT_EQ(page.At(1, 0), 128);
    EXPECT_EQ(page.At(3, 1), 55);
    EXPECT_FALSE(ImageIsMostlyDark(page));
}

TEST(PageImageTest, ImageHelpers)
{
    // The third argument is a kind, not a channel count: 2 gives one channel. Kind 0 or a negative
    // size yields an empty image, while an oversized one throws.
    EXPECT_EQ(MakeImage(5, 4, 2)->Spectrum(), 1);
    EXPECT_EQ(MakeImage(5, 4, 3)->Spectrum(), 3);
    EXPECT_TRUE(MakeImage(5, 4, 0)->IsEmpty());
    EXPECT_EQ(MakeImage(2, 2, 7)->Spectrum(), 255);
    EXPECT_TRUE(MakeImage(-3, 4, 2)->IsEmpty());
    EXPECT_THROW(MakeImage(100000, 100000, 2), std::length_error);

    auto rgb = MakeImage(4, 4, 3);
    // The fill is clipped at the image edge, and the colour is split from its high byte down, 0x12
    // going to channel 0.
    FillImageRect(*rgb, 2, 2, 10, 10, 0x123456);
    EXPECT_EQ(rgb->At(3, 3, 0, 0), 0x12);
    EXPECT_EQ(rgb->At(3, 3, 0, 1), 0x34);
    EXPECT_EQ(rgb->At(3, 3, 0, 2), 0x56);
    EXPECT_EQ(rgb->At(1, 1, 0, 0), 0);
    auto gray = MakeImage(4, 4, 2);
    // Columns and rows -2 to 0 leave only pixel (0, 0) inside. With one channel just the low byte
    // of 0x1FF is stored.
    FillImageRect(*gray, -2, -2, 3, 3, 0x1FF);
    EXPECT_EQ(gray->At(0, 0), 0xFF);
    EXPECT_EQ(gray->At(1, 1), 0);
    const auto bounds = ImageBounds(*gray);
    EXPECT_EQ(bounds->width, 4);
    EXPECT_EQ(bounds->height, 4);

    // The crop keeps the requested size and pads with 0 outside the source, so source pixel (0, 0)
    // lands at (1, 1).
    const Image crop = CropImage(*gray, {-1, -1, 3, 3});
    EXPECT_EQ(crop.Width(), 3);
    EXPECT_EQ(crop.At(0, 0), 0);
    EXPECT_EQ(crop.At(1, 1), 0xFF);
}

TEST(PageImageTest, CopyImageToNetImageCopiesAnEightBitPageTopRowFirst)
{
    bv::DibImage* page = bv::NewDibImage();
    // Rows come before columns here: 3 is the height and 5 the width.
    ASSERT_EQ(bv::AllocDibHeader(page, 3, 5, bv::DIB_GRAY8), 0);
    // Each value encodes its place, so swapped axes or flipped rows would show: x 4 in row 2 holds
    // 2 * 10 + 4 = 24.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            bv::GetImageRow(page, y)[x] = std::uint8_t(y * 10 + x);
    const auto image = CopyImageToNetImage(page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 5);
    EXPECT_EQ(image->Height(), 3);
    EXPECT_EQ(image->At(0, 0), 0);
    EXPECT_EQ(image->At(4, 2), 24);
    bv::FreeDibImage(page);

    // A bilevel page is refused with a null result, as is a null page.
    bv::DibImage* bilevel = bv::NewBilevelImage(8, 40);
    ASSERT_TRUE(bilevel);
    EXPECT_EQ(CopyImageToNetImage(bilevel), nullptr);
    bv::FreeDibImage(bilevel);
    EXPECT_EQ(CopyImageToNetImage(nullptr), nullptr);
}

} // namespace
} // namespace noveral
