// Words on a page through the recognition job: a title, a composer line, a
// staff name, a tempo word and a line of lyrics give no symbol; a cut time
// reaches the score. Nothing of the recognizer is set by the test; text
// recognition is on, as the user sets it in the dialog.
#include "DrawnJob.h"

#include "../ScopedRecogSettings.h"
#include "NotationDraw.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textonpagetest {

using namespace bv;
using notationdraw::Anchor;
using omrkit::GlyphSpec;
using omrkit::InkSpec;
using omrkit::TextSpec;

constexpr double kSpace = 22;
constexpr double kStem = 3.5;
constexpr UINT kSettingRecogniseText = 515;

double Y(double p)
{
    return p * kSpace / 2;
}

// Two measures of half notes under a treble clef and a cut time; the first
// measure's notes carry the fingerings 3 and 1 above the stave. With
// bWords the page also carries a title, a composer line, a staff name, a
// tempo word and a line of lyrics.
omrkit::PageSpec CutTimePage(bool bWords)
{
    omrkit::PageSpec page;
    page.name = bWords ? "words" : "nowords";
    page.height = 1400;
    omrkit::SystemSpec s;
    s.top = 600;
    s.space = kSpace;
    s.left = 420;
    s.right = 2350;
    s.glyphs.push_back(GlyphSpec{0x6F, 1, 0, 440, 6, Anchor::Origin});
    s.glyphs.push_back(GlyphSpec{0x6B, 126, 0, 560, 4, Anchor::Centre});
    const double heads[] = {700, 1000, 1450, 1750, 2000};
    const double pos[] = {7, 5, 6, 4, 5};
    for (int i = 0; i < 5; ++i) {
        s.glyphs.push_back(GlyphSpec{0x4F, 0, 0, heads[i], pos[i], Anchor::Centre});
        const double w = notationdraw::GlyphPath(0x4F).boundingRect().width() * kSpace / 75.0;
        s.ink.push_back(InkSpec{0, heads[i] + w - kStem, Y(pos[i] - 7), kStem, Y(7) - 4, false});
    }
    s.texts.push_back(TextSpec{0, 693, -74, "3", 34});
    s.texts.push_back(TextSpec{0, 993, -74, "1", 34});
    s.barlines = {{1300, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Final}};
    if (bWords) {
        s.texts.push_back(TextSpec{0, 900, -420, "Sonata in G", 72, "DejaVu Serif", "Bold"});
        s.texts.push_back(TextSpec{0, 1900, -300, "Johann Weber", 34});
        s.texts.push_back(TextSpec{0, 440, -140, "Allegro moderato", 36, "DejaVu Serif", "Bold"});
        s.texts.push_back(TextSpec{0, 140, 56, "Violin", 34});
        // A tempo word just over the stave, in the ledger lines' rows.
        s.texts.push_back(TextSpec{0, 1530, -24, "Adagio", 48, "TeX Gyre Schola", "Bold"});
        const char* syllables[] = {"Glo-", "ri-", "a", "in", "ex-"};
        for (int i = 0; i < 5; ++i)
            s.texts.push_back(TextSpec{0, heads[i] - 20, 190, syllables[i], 34});
    }
    page.systems.push_back(s);
    return page;
}

struct Chunk
{
    int bar = 0;
    std::string tag;
    int position = 0;
};

class TextOnPage : public drawnjob::DrawnJobTest
{
protected:
    void SetUp() override
    {
        DrawnJobTest::SetUp();
        m_settings.Values().values[kSettingRecogniseText] = 1;
        m_settings.Values().values[8359] = 0;
    }

    recogtest::ScopedSettings m_settings;
};

// Every chunk of the part's measures, bar by bar.
std::vector<Chunk> Chunks(const CScore& score)
{
    std::vector<Chunk> out;
    const CSystemManager* pManager = score.GetPart(0) ? score.GetPart(0)->GetManager() : nullptr;
    for (int b = 0; pManager && b < pManager->GetSystemCount(); ++b) {
        const CSystem* pBar = pManager->GetSystem(b);
        for (int m = 0; m < pBar->GetMeasureCount(); ++m)
            if (const CMeasure* pMeasure = pBar->GetMeasure(m))
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
                    if (pChunk)
                        out.push_back({b, pChunk->GetTagText().GetString(), int(pChunk->GetPosition())});
    }
    return out;
}

std::string Text(const std::vector<Chunk>& chunks)
{
    std::string text;
    for (const Chunk& c : chunks)
        text += std::to_string(c.bar) + ":" + c.tag + "@" + std::to_string(c.position) + " ";
    return text;
}

TEST_F(TextOnPage, WordsGiveNoSymbolAndCutTimeReachesTheScore)
{
    CScore plain, words;
    Recognize(CutTimePage(false), plain);
    Recognize(CutTimePage(true), words);
    const std::vector<Chunk> without = Chunks(plain), with = Chunks(words);
    EXPECT_EQ(Text(with), Text(without));

    const CSystemManager* pManager = words.GetPart(0)->GetManager();
    ASSERT_EQ(pManager->GetSystemCount(), 2) << PageScoreText(words);
    const CTimeSignatureChunk* pTime = pManager->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pTime, nullptr) << PageScoreText(words);
    int nNumerator = 0, nDenominator = 0;
    pTime->GetValues(nNumerator, nDenominator);
    EXPECT_EQ(nNumerator, 2);
    EXPECT_EQ(nDenominator, 2);
}

// The measures the summary program prints for a page file.
QByteArray DumpedMeasures(const std::string& path, const QStringList& options)
{
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"),
               QStringList{"--recognize"} + options + QStringList{QString::fromStdString(path)});
    if (!dump.waitForFinished(120000) || dump.exitCode() != 0)
        return {};
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    return QJsonDocument(root["measures"].toArray()).toJson(QJsonDocument::Compact);
}

// The summary program recognises with text recognition off, as the program
// starts; --text turns it on, and the words' letters then give no note.
TEST_F(TextOnPage, TheSummaryProgramReadsTextOnlyWhenAsked)
{
    const std::string plain = Save(CutTimePage(false)), words = Save(CutTimePage(true));
    const QByteArray expected = DumpedMeasures(plain, {"--text"});
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(DumpedMeasures(words, {"--text"}).toStdString(), expected.toStdString());
    EXPECT_NE(DumpedMeasures(words, {}).toStdString(), expected.toStdString());
}

} // namespace textonpagetest
