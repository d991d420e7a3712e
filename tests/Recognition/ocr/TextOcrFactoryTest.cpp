/*
 * Checks that CreateTextOcr picks the engine from integer setting 8359, or from an installed
 * factory while there is one, and that the engines it makes keep their results apart. Each test
 * first puts an EngineSetting in force, because the setting is looked up through the global
 * application pointer; Set then decides what the next CreateTextOcr call makes. Pages are drawn in
 * memory and handed over as images, so the expected words and positions follow from the drawing
 * calls. Nets and page result are passed as null where a test does not need them.
 */
#include "DrawnPage.h"
#include "RecordingPageResult.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/ocr/BVOcr.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

using namespace bv;
using ocrtest::DrawnPage;
using ocrtest::LineTexts;
using ocrtest::LogCapture;

namespace {

// Owns a private set of settings and stands in as the global application for its lifetime, so a
// test can change setting 8359 without touching the settings of the application it displaces. It
// must be alive when an engine is created.
class EngineSetting
{
public:
    EngineSetting()
    {
        ocrtest::EnsureApp();
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(8359, false, 0);
        // Saved after EnsureApp has run, so the destructor puts back the pointer as EnsureApp left
        // it.
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~EngineSetting() { GetGlobalApp() = m_pOld; }
    // A copy would restore the global pointer a second time, and its own m_owner would not be the
    // one installed.
    EngineSetting(const EngineSetting&) = delete;
    EngineSetting& operator=(const EngineSetting&) = delete;

    void Set(int nValue) { m_owner.SetSettingInt(8359, nValue); }

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

enum class Kind
{
    BuiltIn,
    Tesseract,
    Dummy
};

// Tells the engines apart by dynamic type. What is neither of the first two has to be a DummyOcr:
// another class or a null pointer fails the expectation, yet Dummy is still returned so that the
// caller can go on.
Kind KindOf(CTextOcr* p)
{
    if (dynamic_cast<CBVOcr*>(p))
        return Kind::BuiltIn;
    if (dynamic_cast<CTesseractOcr*>(p))
        return Kind::Tesseract;
    EXPECT_NE(dynamic_cast<DummyOcr*>(p), nullptr);
    return Kind::Dummy;
}

} // namespace

TEST(TextOcrFactoryTest, TheSettingChoosesTheEngine)
{
    EngineSetting setting;
    noveral::Noveral nets;
    // Values 0, 2 and 3 choose an engine without a log line. Value 1 also gives Tesseract, but in
    // mode 3 and with a warning about mode 0; the unknown values 4 and -1 end at the built-in
    // engine with a warning. A tesseractMode of -1 marks rows whose mode is not compared.
    const struct
    {
        int value;
        Kind kind;
        int tesseractMode;
        // The log line expected, if any.
        const char* logged;
    } cases[] = {
        {0, Kind::BuiltIn, -1, nullptr},
        {1, Kind::Tesseract, 3, "engine mode 0 cannot start"},
        {2, Kind::Tesseract, 3, nullptr},
        {3, Kind::Dummy, -1, nullptr},
        {4, Kind::BuiltIn, -1, "unknown OCR engine option: 4"},
        {-1, Kind::BuiltIn, -1, "unknown OCR engine option: -1"},
    };
    for (const auto& c : cases) {
        setting.Set(c.value);
        // The capture has to start before the engine is made, since the warnings are written
        // during creation.
        LogCapture log;
        std::unique_ptr<CTextOcr> engine = CreateTextOcr(&nets, nullptr);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(KindOf(engine.get()), c.kind) << c.value;
        if (c.kind == Kind::Tesseract)
            EXPECT_EQ(static_cast<CTesseractOcr*>(engine.get())->Api().GetEngineMode(), c.tesseractMode);
        if (c.logged) {
            // Fatal, because the checks below index the first line.
            ASSERT_EQ(log.Lines().size(), 1u) << c.value;
            // The unknown-option message is compared whole, with its newline; for Tesseract the
            // expected words need only occur somewhere in the line.
            if (c.kind == Kind::BuiltIn)
                EXPECT_EQ(log.Lines()[0].message, std::string(c.logged) + "\n");
            EXPECT_NE(log.Lines()[0].message.find(c.logged), std::string::npos);
            EXPECT_EQ(log.Lines()[0].severity, logging::kLogWarning);
            // rfind with position 0 can match only at the start, so this asks whether the file
            // name begins with the prefix.
            if (c.kind == Kind::BuiltIn)
                EXPECT_EQ(log.Lines()[0].file.rfind("Source/Recognition/ocr/TextOcr", 0), 0u) << log.Lines()[0].file;
        } else {
            EXPECT_TRUE(log.Lines().empty()) << c.value;
        }
    }
}

// Two engines of the same kind are made side by side and only the first one reads. Results kept in
// shared or static storage would show up in the second.
TEST(TextOcrFactoryTest, EnginesShareNoResults)
{
    EngineSetting setting;
    DrawnPage page(800, 300);
    page.Text(100, 150, "Presto", 56);
    for (const int value : {0, 2, 3}) {
        setting.Set(value);
        std::unique_ptr<CTextOcr> first = CreateTextOcr(nullptr, nullptr);
        std::unique_ptr<CTextOcr> second = CreateTextOcr(nullptr, nullptr);
        first->RecognizeRegion(page.Images(), CRect(50, 50, 750, 250));
        EXPECT_TRUE(second->GetSymbolResults().empty()) << value;
        EXPECT_TRUE(second->GetLineResults().empty()) << value;
        // The dummy has nothing to show even after a read, and answers -1 for a number; the two
        // real engines must have found symbols, or the emptiness of the second engine would prove
        // nothing.
        if (value == 3) {
            EXPECT_TRUE(first->GetSymbolResults().empty());
            EXPECT_EQ(first->ReadNumber(page.Images(), CRect(50, 50, 750, 250)), -1);
        } else {
            EXPECT_FALSE(first->GetSymbolResults().empty()) << value;
        }
    }
    // A fresh Tesseract engine gives exactly one line, so nothing from the engines of the loop is
    // carried into it.
    setting.Set(2);
    std::unique_ptr<CTextOcr> reader = CreateTextOcr(nullptr, nullptr);
    reader->RecognizeRegion(page.Images(), CRect(50, 50, 750, 250));
    EXPECT_EQ(LineTexts(reader->GetLineResults()), (std::vector<std::string>{"Presto"}));
}

// The engines the factory makes hand their own line results to their
// interpreter: Tesseract's lines hold words, the built-in engine's lines the
// characters its assembler filed.
TEST(TextOcrFactoryTest, EachEngineInterpretsItsOwnLines)
{
    EngineSetting setting;
    const struct
    {
        int value;
        const char* text;
        std::vector<std::string> added;
    } cases[] = {
        {2, "Allegro   mf   cresc.", {"tempo 5", "dynamic 7", "crescendo 1"}},
        {0, "p", {"dynamic 5"}},
    };
    for (const auto& c : cases) {
        DrawnPage page(900, 300);
        page.Text(100, 150, c.text, 56, "Nimbus Roman");
        setting.Set(c.value);
        // The engine is given the address of this object and reports its findings there, so it is
        // declared before the engine and outlives it.
        ocrtest::RecordingPageResult result;
        ocrtest::StubRecognizer recognizer;
        std::unique_ptr<CTextOcr> engine = CreateTextOcr(nullptr, &result);
        engine->RecognizeRegion(page.Images(), CRect(50, 50, 850, 250));
        engine->Interpret(&recognizer);
        std::vector<std::string> added;
        // Other kinds of log line are passed over; the order of the kept ones counts, because the
        // vectors are compared element by element.
        for (const std::string& line : result.log) {
            // "kind slot [rect] value" -> "kind value"
            const std::string kind = line.substr(0, line.find(' '));
            // The last blank is kept as the separator: a line that starts with "tempo" and ends in
            // " 5" becomes "tempo 5".
            if (kind == "tempo" || kind == "dynamic" || kind == "crescendo")
                added.push_back(kind + line.substr(line.rfind(' ')));
        }
        EXPECT_EQ(added, c.added) << c.value;
        if (c.value == 2) {
            ASSERT_EQ(result.crescendos.size(), 1u);
            EXPECT_STREQ(result.crescendos[0]->GetUncommonName().GetString(), "cresc.");
        }
    }
}

// The stave list staff detection builds is the view the engines read: a
// drawn page's title and tempo word are read, its staff lines are not.
TEST(TextOcrFactoryTest, TheBuiltInEngineReadsAroundDetectedStaves)
{
    EngineSetting setting;
    DrawnPage page(1400, 1300);
    page.Text(500, 110, "Sonata", 64);
    page.Text(150, 230, "Allegro", 44);
    for (int k = 0; k < 3; ++k)
        page.Staff(100, 1300, 320 + k * 300, 20);
    const OcrPageImages images = page.Images();
    const BITMAPINFOHEADER* header = images.bilevel;
    // The pixels of this bilevel bitmap follow the header and its two palette entries of four
    // bytes each.
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + header->biSize + 2 * 4;
    CPageRecognizer rec;
    rec.SetPage(1400, 1300, 300);
    ASSERT_EQ(FindStaves(rec, bits), 1);

    const StaveListView view(rec.m_ppStaveList);
    ASSERT_EQ(view.GetStaveCount(), 3) << StaveListText(*rec.Staves());
    for (int i = 0; i < 3; ++i) {
        const StaveRecord& st = rec.Staves()->records[i];
        // A raw sample record holds x at index 0, the number of lines at index 1 and the line
        // heights from index 2 on. The view must give the same values for both ends of the stave.
        for (const auto& [sample, record] : {std::pair{view.GetFirstSample(i), st.FirstSample()},
                                             std::pair{view.GetLastSample(i), st.LastSample()}}) {
            EXPECT_EQ(sample.x, record[0]);
            ASSERT_EQ(sample.GetLineCount(), record[1]);
            for (int l = 0; l < record[1]; ++l)
                EXPECT_EQ(sample.lineYs[std::size_t(l)], record[2 + l]);
        }
        // The staves were drawn with their top lines at 320, 620 and 920; detection may be off by
        // one pixel.
        EXPECT_NEAR(view.GetFirstSample(i).lineYs[0], 320 + i * 300, 1);
    }
    EXPECT_LT(view.GetFirstSample(0).lineYs[0], view.GetFirstSample(1).lineYs[0]);
    EXPECT_LT(view.GetFirstSample(1).lineYs[0], view.GetFirstSample(2).lineYs[0]);

    setting.Set(0);
    std::unique_ptr<CTextOcr> engine = CreateTextOcr(nullptr, nullptr);
    ASSERT_NE(dynamic_cast<CBVOcr*>(engine.get()), nullptr);
    engine->RecognizePage(page.Request(), view, nullptr);
    // One line for the title and one for the tempo word; staff lines taken for text would add
    // more.
    EXPECT_EQ(engine->GetLineResults().size(), 2u) << engine->Dump();
    // "Sonata" and "Allegro" have 13 letters together; the bound of 10 leaves room for a few that
    // are joined or missed.
    ASSERT_GE(engine->GetSymbolResults().size(), 10u);
    // The first staff starts at 320, so a symbol reaching down to 300 or beyond would come from
    // the staves.
    for (const CharacterResult& r : engine->GetSymbolResults())
        EXPECT_LT(r.rect.bottom, 300) << r.ToText(0, false);
}

// An engine factory put in place of the setting makes every engine until it
// is taken away again; setting it answers the one it replaces.
TEST(TextOcrFactoryTest, AnInstalledFactoryMakesTheEngines)
{
    EngineSetting setting;
    setting.Set(0);
    int nMade = 0;
    noveral::Noveral* pAskedNets = nullptr;
    // The lambda refers to locals of this test, so it must be uninstalled before the test returns.
    // Only non-fatal checks stand between installing and removing it, so a failed one cannot skip
    // the removal.
    TextOcrFactory first = [&](noveral::Noveral* pNets, IOcrPageResult*) {
        ++nMade;
        pAskedNets = pNets;
        return std::unique_ptr<CTextOcr>(std::make_unique<DummyOcr>());
    };
    EXPECT_FALSE(SetTextOcrFactory(first)) << "none was installed";
    noveral::Noveral nets;
    std::unique_ptr<CTextOcr> engine = CreateTextOcr(&nets, nullptr);
    EXPECT_EQ(KindOf(engine.get()), Kind::Dummy) << "the setting asks for the built-in engine";
    EXPECT_EQ(nMade, 1);
    EXPECT_EQ(pAskedNets, &nets);

    TextOcrFactory replaced = SetTextOcrFactory(nullptr);
    ASSERT_TRUE(replaced);
    // Calling the returned factory directly raises the count from 1 to 2, which shows that it is
    // the same lambda.
    replaced(nullptr, nullptr);
    EXPECT_EQ(nMade, 2) << "the one answered is the one installed";
    // With no factory installed the setting decides again, and the count stays at 2.
    EXPECT_EQ(KindOf(CreateTextOcr(&nets, nullptr).get()), Kind::BuiltIn);
    EXPECT_EQ(nMade, 2);
}
