// The built-in drum-pattern styles against their text descriptions.
#include "MIDI/DrumData.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace drumpatternstylestest {

using namespace bv;

// The defaults hold for a field that a section of the text file leaves out.
struct Description
{
    int beats = 1;
    int measures = 1;
    int grid = 1;
    int category = 0;
};

// Parses sections that open with [name] and go on with lines such as "beats: 4". If the file can't
// be opened the map comes back empty, and the count of 104 in the first test fails.
std::map<QString, Description> ReadDescriptions()
{
    std::map<QString, Description> descriptions;
    QFile file(bv::test::SourcePath("tools/drumpatterngen/styles.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return descriptions;
    // Points into the map, which is sound because std::map keeps its elements in place while
    // others are inserted. It is null until the first section, so fields before that are ignored.
    Description* pCurrent = nullptr;
    // Anchored at the start only, so text may follow the number.
    const QRegularExpression field("^(beats|measures|grid|category):\\s*(\\d+)");
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            // "[Swing]" has 7 characters, so mid(1, 5) gives "Swing". A repeated name returns the
            // existing entry and would leave the map short of the expected count.
            pCurrent = &descriptions[line.mid(1, line.size() - 2)];
            continue;
        }
        const QRegularExpressionMatch match = field.match(line);
        if (pCurrent && match.hasMatch()) {
            const int n = match.captured(2).toInt();
            // The pattern admits four names, so the last branch of the chain below can only be
            // category.
            const QString name = match.captured(1);
            (name == "beats" ? pCurrent->beats
                             : name == "measures" ? pCurrent->measures
                                                  : name == "grid" ? pCurrent->grid : pCurrent->category) = n;
        }
    }
    return descriptions;
}

CDrumData LoadBuiltIn(const QString& name)
{
    // Load is given no name, so the style must be named first. The result isn't looked at here;
    // callers check the loaded contents instead.
    CDrumData style;
    style.SetName(CString(name.toUtf8().constData()));
    style.Load(true);
    return style;
}

TEST(DrumPatternStylesTest, All104BuiltInStylesLoadAsDescribedAndDiffer)
{
    const std::map<QString, Description> descriptions = ReadDescriptions();
    ASSERT_EQ(descriptions.size(), 104u);
    CDrumData probe;
    probe.SetName("Swing");
    ASSERT_TRUE(probe.Load(false));
    const QStringList files = QDir(":/drum_patterns").entryList({"*.bvd"}, QDir::Files);
    EXPECT_EQ(files.size(), 104);
    // Orders styles by their event lists. Two styles are equal when neither sorts before the
    // other, that is, when all six fields match event by event in stored order. The lambda
    // captures nothing, so it converts to the function pointer the set keeps as its comparator.
    std::set<std::vector<DrumPatternEvent>, bool (*)(const std::vector<DrumPatternEvent>&,
                                                     const std::vector<DrumPatternEvent>&)>
        seen([](const std::vector<DrumPatternEvent>& a, const std::vector<DrumPatternEvent>& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](const DrumPatternEvent& x, const DrumPatternEvent& y) {
                                                    return std::tie(x.measure, x.beat, x.position, x.key,
                                                                    x.duration, x.velocity) <
                                                           std::tie(y.measure, y.beat, y.position, y.key,
                                                                    y.duration, y.velocity);
                                                });
        });
    for (const auto& [name, description] : descriptions) {
        const CDrumData style = LoadBuiltIn(name);
        EXPECT_TRUE(style.HasEvents()) << name.toStdString();
        EXPECT_EQ(style.GetBeats(), description.beats) << name.toStdString();
        EXPECT_EQ(style.GetMeasures(), description.measures) << name.toStdString();
        EXPECT_EQ(style.GetCategory(), description.category) << name.toStdString();
        // insert reports false when an equal list is already in the set; the name printed is then
        // the later of the two in map order.
        EXPECT_TRUE(seen.insert(style.GetEvents()).second) << name.toStdString() << " repeats another style";
        // Swing and triplet feels sit on thirds of a beat.
        if (name.contains("Shuffle") || name.contains("Triple") || name.contains("Swing"))
            EXPECT_EQ(description.grid, 3) << name.toStdString();
        if (name.startsWith("12 Bar"))
            EXPECT_EQ(style.GetMeasures(), 12) << name.toStdString();
    }
}

TEST(DrumPatternStylesTest, ClickAndWaltzStylesHaveTheirMeter)
{
    struct Case
    {
        const char* name;
        int beats;
        // Beats, counted from 0, on which key 76 is expected. An empty list means that the accents
        // aren't checked, not that there must be none.
        std::vector<int> accentBeats;
    };
    const Case cases[] = {
        {"Click 3_4", 3, {0}},
        {"Click 6_8 (in 2)", 6, {0, 3}},
        {"Jazz Waltz", 3, {}},
        {"Walzin'", 3, {}},
        {"Click 4_4 with downbeat", 4, {0}},
    };
    for (const Case& c : cases) {
        const CDrumData style = LoadBuiltIn(c.name);
        EXPECT_EQ(style.GetBeats(), c.beats) << c.name;
        // Keeps event order and repeats, so a doubled or displaced accent fails. Six beats counted
        // in two give {0, 3}.
        std::vector<int> accents;
        for (const DrumPatternEvent& event : style.GetEvents()) {
            if (event.key == 76)
                accents.push_back(event.beat);
        }
        if (!c.accentBeats.empty())
            EXPECT_EQ(accents, c.accentBeats) << c.name;
    }
}

} // namespace drumpatternstylestest
