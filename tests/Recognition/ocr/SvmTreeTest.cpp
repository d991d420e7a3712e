// The glyph classifier tree: its shape against the committed node table, the
// decisions on hand-made models, the envelope test, label texts, the italic
// test, the model file's checks and the in-place binding of the built-in
// models.
#include "Recognition/ocr/SvmTree.h"

#include "OcrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace bv;

namespace {

// One hand-made node: a single support vector.
struct HandNode
{
    // Written as many times as count says, so a node with several support vectors repeats this
    // one.
    std::vector<double> vector = std::vector<double>(kGlyphFeatureCount, 0.0);
    // With 0 the kernel sum vanishes and the decision value is just -rho, whatever the features
    // are. That lets a test steer the tree without making fitting glyphs.
    double coefficient = 0;
    double rho = 1; // f = -1: the second stored label
    int count = 1;
};

// Builds a complete model file in memory. A test sets votes, envelopes and italic values, then
// calls Bytes, which writes a default node for each table row not set here. The bytes are a
// snapshot: a later change needs another call and a newly built tree.
struct HandModels
{
    // Keyed by the full node name. Bytes looks up table names only, so an entry under an unknown
    // name would have no effect.
    std::map<std::string, HandNode> nodes;
    // Envelope rows 0 .. 131; every range [0, bound] unless set.
    std::map<int, std::pair<int, int>> envelopeOf; // label envelope -> one range for all features
    // With these defaults the italic value is 0 for any glyph, and 0 votes 1, italic.
    std::vector<double> italicScale = std::vector<double>(kItalicFeatureCount, 1.0);
    std::vector<double> italicOffset = std::vector<double>(kItalicFeatureCount, 0.0);
    std::vector<double> italicWeight = std::vector<double>(kItalicFeatureCount, 0.0);
    double italicBias = 0;

    // Makes the node vote for the side (true: side A).
    void Vote(const std::string& name, bool bSideA)
    {
        for (int n = 0; n < kSvmNodeCount; ++n) {
            const SvmNodeRow& row = SvmTableRow(n);
            if (name != row.name)
                continue;
            // A positive decision picks the first stored label, and side A may be either one. For
            // CSVM66 side A has label 33 and the stored pair is 32, 33, so a vote for side A means
            // the second label: rho 1, decision -1.
            const bool bFirst = bSideA == (row.labelA == row.labels[0]);
            nodes[name].rho = bFirst ? -1 : 1;
            return;
        }
        ADD_FAILURE() << "no node " << name;
    }

    // Every node from the root down to the named one votes towards it.
    void RouteTo(const std::string& target)
    {
        // Searches depth first and sets votes on the way back from the target, so only nodes on
        // the path are touched. It is a std::function because the lambda has to call itself.
        std::function<bool(const std::string&)> walk = [&](const std::string& name) -> bool {
            if (name == target)
                return true;
            for (int n = 0; n < kSvmNodeCount; ++n) {
                const SvmNodeRow& row = SvmTableRow(n);
                // The sides of a leaf hold a label or "*", not the number of a child, so there is
                // nothing to descend into.
                if (name != row.name || row.leaf)
                    continue;
                if (walk(std::string("CSVM") + row.sideA)) {
                    Vote(name, true);
                    return true;
                }
                if (walk(std::string("CSVM") + row.sideB)) {
                    Vote(name, false);
                    return true;
                }
            }
            return false;
        };
        // The target's own vote is left as it was. A test that needs a certain outcome at the leaf
        // calls Vote for it as well.
        ASSERT_TRUE(walk("CSVM66")) << target;
    }

    // Writes the layout in order: 8 bytes of magic, four counts, the total size, the node blocks,
    // the envelope table, padding, then the italic values. Numbers are copied in the machine's own
    // byte order.
    std::vector<unsigned char> Bytes() const
    {
        std::string b("BVSVMTR1");
        auto put32 = [&](std::int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
        auto putD = [&](double v) { b.append(reinterpret_cast<const char*>(&v), 8); };
        put32(kSvmNodeCount);
        put32(kGlyphFeatureCount);
        put32(kSvmEnvelopeRows);
        put32(kItalicFeatureCount);
        // Holds the place of the total size, which is known only when everything has been
        // appended.
        b.append(8, '\0');
        for (int n = 0; n < kSvmNodeCount; ++n) {
            const SvmNodeRow& row = SvmTableRow(n);
            const auto it = nodes.find(row.name);
            const HandNode node = it == nodes.end() ? HandNode() : it->second;
            // A block starts with six 32-bit values, 24 bytes, so rho and the doubles after it
            // stay on multiples of 8. With one vector of 183 features a block takes 24 + 8 + 1464
            // + 8 = 1504 bytes.
            put32(node.count);
            put32(row.labels[0]);
            put32(row.labels[1]);
            // All vectors are credited to the first label and none to the second, so the two
            // counts add up to the vector count, as the loader demands.
            put32(node.count);
            put32(0);
            put32(0);
            putD(node.rho);
            for (int k = 0; k < node.count; ++k)
                for (double v : node.vector)
                    putD(v);
            for (int k = 0; k < node.count; ++k)
                putD(node.coefficient);
        }
        for (int r = 0; r < kSvmEnvelopeRows; ++r)
            for (int i = 0; i < kGlyphFeatureCount; ++i) {
                // Each envelope takes two rows, the lower limits in the even one and the upper
                // limits in the odd one. Label "e" has envelope 13 and so rows 26 and 27.
                int v = r % 2 == 0 ? 0 : GlyphFeatureBound(i);
                const auto it = envelopeOf.find(r / 2);
                if (r < kSvmBoundRow && it != envelopeOf.end())
                    v = r % 2 == 0 ? it->second.first : it->second.second;
                // The last row is no envelope but repeats the bound of each feature; without this
                // line it would get the zeros of an even row.
                if (r == kSvmBoundRow)
                    v = GlyphFeatureBound(i);
                put32(v);
            }
        // The table is 133 * 183 * 4 = 97356 bytes, 4 short of a multiple of 8, so four zero bytes
        // bring the italic doubles back into alignment.
        while (b.size() % 8)
            b.push_back('\0');
        for (double v : italicScale)
            putD(v);
        for (double v : italicOffset)
            putD(v);
        for (double v : italicWeight)
            putD(v);
        putD(italicBias);
        // The size covers the whole file, header included, so it is taken after the last value and
        // copied into the gap at byte 24.
        const std::uint64_t size = b.size();
        std::memcpy(&b[24], &size, 8);
        return std::vector<unsigned char>(b.begin(), b.end());
    }
};

// A vector with the same value in each feature; tests change single entries to see the effect of
// one feature.
CVector Features(double value = 10)
{
    CVector v(kGlyphFeatureCount);
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        v[i] = value;
    return v;
}

// A solid glyph picture prepared in the extractor, as the recognizer hands it.
struct PreparedGlyph
{
    // The picture is attached to this image and the extractor points at the picture member, so the
    // object has to stay where it was built. Members are destroyed in reverse order, which removes
    // the extractor first and the image last.
    std::unique_ptr<CImage> ink = ocrtest::BlankPage(12, 20);
    CNormalizedPictureInterface picture;
    GlyphFeatureExtractor extractor;
    PreparedGlyph()
    {
        ocrtest::FillBox(*ink, 2, 2, 8, 16);
        picture.Attach(ink.get(), CRect(0, 0, 12, 20), 0, 0);
        extractor.picture = &picture;
        extractor.PrepareGlyphFeatures();
    }
};

// Counts steps, not nodes: a leaf has depth 0. Inner nodes must have both children, as both are
// dereferenced.
int Depth(const CSVM& node)
{
    return node.IsLeaf() ? 0 : 1 + std::max(Depth(*node.left), Depth(*node.right));
}

// Lists a node before its children, left side first. The pointers are borrowed from the tree and
// are good only while its recognizer lives.
void Collect(const CSVM& node, std::vector<const CSVM*>& out)
{
    out.push_back(&node);
    if (!node.IsLeaf()) {
        Collect(*node.left, out);
        Collect(*node.right, out);
    }
}

} // namespace

TEST(SvmTree, ShapeFollowsTheNodeTable)
{
    CharacterRecognizer recognizer;
    ASSERT_TRUE(recognizer.svmRoot.has_value());
    EXPECT_EQ(recognizer.rejectMarking, 1);
    const CSVM& root = *recognizer.svmRoot;
    EXPECT_STREQ(root.Name(), "CSVM66");
    EXPECT_EQ(Depth(root), 34);
    std::vector<const CSVM*> nodes;
    Collect(root, nodes);
    // In a tree where each inner node has two children, 67 leaves go with 66 inner nodes, 133 in
    // all.
    ASSERT_EQ(nodes.size(), 133u);
    std::set<std::string> names, leafLabels;
    int nLeaves = 0;
    for (const CSVM* node : nodes) {
        names.insert(node->Name());
        if (node->IsLeaf()) {
            ++nLeaves;
            EXPECT_FALSE(node->right) << node->Name();
            // The two comparisons add up to 1 only if exactly one side is the reject mark; the
            // other side is then the leaf's label.
            EXPECT_EQ((node->sideA == "*") + (node->sideB == "*"), 1) << node->Name();
            leafLabels.insert((node->sideA == "*" ? node->sideB : node->sideA).ToStdString());
        } else {
            ASSERT_TRUE(node->right) << node->Name();
            // An inner node's side text is the rest of its child's name: side A of CSVM66 is "64",
            // so its left child must be CSVM64.
            EXPECT_EQ(std::string("CSVM") + node->sideA.GetString(), node->left->Name());
            EXPECT_EQ(std::string("CSVM") + node->sideB.GetString(), node->right->Name());
        }
    }
    // Sets drop duplicates, so a full count here proves that no name occurs twice; the label count
    // below does the same for the leaves.
    EXPECT_EQ(names.size(), 133u);
    EXPECT_EQ(nLeaves, 67);
    EXPECT_EQ(leafLabels.size(), 67u);
    // The numbering has a gap at 40, while its neighbours 39 and 41 exist.
    EXPECT_EQ(names.count("CSVM40"), 0u);
    EXPECT_EQ(names.count("CSVM39") + names.count("CSVM41") + names.count("CSVM67"), 3u);
    for (const char* label : {"1", "9", "a", "z", "_A", "_Y", "sa", "st", "gs"})
        EXPECT_EQ(leafLabels.count(label), 1u) << label;
    for (const char* missing : {"0", "_C", "_O", "_P", "_S", "_U", "_V", "_W", "_X", "_Z", "sc"})
        EXPECT_EQ(leafLabels.count(missing), 0u) << missing;
}

TEST(SvmTree, NodeRowsKeepTheirSidesAndStoredLabels)
{
    // The expected sides and label numbers of one node. The number of side A can be the first or
    // the second of the stored pair, and the rows contain both kinds: 51 is first for CSVM_A, 102
    // is second for nothing but the side opposite "t" in CSVMt's pair.
    struct Row
    {
        const char* name;
        const char* sideA;
        const char* sideB;
        int labelA, first, second;
    };
    // Rows picked across both tables, as the tree must have them.
    const Row rows[] = {
        {"CSVM66", "64", "65", 33, 32, 33}, {"CSVM01", "1", "_I", 1, 1, 2},     {"CSVM39", "d", "q", 78, 78, 79},
        {"CSVM41", "31", "37", 80, 80, 81}, {"CSVM67", "33", "gs", 1, 1, 2},    {"CSVMgs", "*", "gs", 116, 50, 116},
        {"CSVM_A", "_A", "*", 51, 51, 69},  {"CSVMsd", "*", "sd", 8, 7, 8},     {"CSVMe", "e", "*", 1, 1, 2},
        {"CSVMl", "l", "*", 2, 2, 4},       {"CSVMsr", "*", "sr", 107, 41, 107}, {"CSVM_Y", "_Y", "*", 68, 68, 133},
        {"CSVMt", "*", "t", 102, 101, 102},
    };
    CharacterRecognizer recognizer;
    std::vector<const CSVM*> nodes;
    Collect(*recognizer.svmRoot, nodes);
    for (const Row& row : rows) {
        const auto it = std::find_if(nodes.begin(), nodes.end(),
                                     [&](const CSVM* n) { return std::string(n->Name()) == row.name; });
        // Ends the test if the name is not in the tree, since the iterator is dereferenced right
        // after.
        ASSERT_NE(it, nodes.end()) << row.name;
        EXPECT_EQ((*it)->sideA, row.sideA) << row.name;
        EXPECT_EQ((*it)->sideB, row.sideB) << row.name;
        EXPECT_EQ((*it)->labelA, row.labelA) << row.name;
        EXPECT_EQ((*it)->labels[0], row.first) << row.name;
        EXPECT_EQ((*it)->labels[1], row.second) << row.name;
        EXPECT_EQ((*it)->perLabel[0] + (*it)->perLabel[1], (*it)->l) << row.name;
    }
}

TEST(SvmTree, BuiltInModelsAreBoundInPlace)
{
    const SvmModelSet& models = SvmModelSet::BuiltIn();
    // The three pointers and sizes below delimit the built-in bytes; a node bound in place must
    // point into that range.
    const auto* begin = models.Data();
    const auto* end = begin + models.Size();
    auto inside = [&](const void* p, std::size_t n) {
        const auto* q = static_cast<const unsigned char*>(p);
        // Checks the last byte as well as the first: a range that ends exactly at the end pointer
        // is still inside.
        return q >= begin && q + n <= end;
    };
    CharacterRecognizer recognizer;
    std::vector<const CSVM*> nodes;
    Collect(*recognizer.svmRoot, nodes);
    std::set<const double*> blocks;
    for (const CSVM* node : nodes) {
        ASSERT_GT(node->l, 0) << node->Name();
        EXPECT_TRUE(inside(node->rho, 8)) << node->Name();
        EXPECT_TRUE(inside(node->vectors, std::size_t(node->l) * kGlyphFeatureCount * 8)) << node->Name();
        EXPECT_TRUE(inside(node->coefficients, std::size_t(node->l) * 8)) << node->Name();
        EXPECT_TRUE(inside(node->labels, 8) && inside(node->perLabel, 8)) << node->Name();
        // The kernel values are written during a prediction, so they need memory of their own
        // outside the shared, read-only models.
        EXPECT_FALSE(inside(node->kernelValues.get(), 8)) << node->Name();
        // The address of rho stands for its node's block, so 133 different addresses show that no
        // two nodes share one.
        blocks.insert(node->rho);
    }
    EXPECT_EQ(blocks.size(), 133u);
    // A second tree reads the same blocks.
    CharacterRecognizer other;
    EXPECT_EQ(other.svmRoot->vectors, recognizer.svmRoot->vectors);
    // Both trees read the same vectors, but each has its own buffer, so a prediction in one does
    // not overwrite the other's values.
    EXPECT_NE(other.svmRoot->kernelValues.get(), recognizer.svmRoot->kernelValues.get());
}

TEST(SvmTree, DecisionValueZeroVotesTheSecondLabel)
{
    HandModels hand;
    HandNode& root = hand.nodes["CSVM66"];
    // With this single vector the decision is feature 0 minus 5. A value of 6 gives 1 and the
    // first label, 32; 4 gives -1 and the second, 33; exactly 5 gives 0, which also falls to 33.
    root.vector[0] = 1;
    root.coefficient = 1;
    root.rho = 5;
    // Declared before the node, so it is destroyed after it; the node reads the model data through
    // it.
    const SvmModelFile file(hand.Bytes());
    CSVM66 node(file.Models());
    struct Case
    {
        double feature0;
        int vote;
    };
    for (const Case& c : {Case{5, 33}, Case{6, 32}, Case{4, 33}, Case{5.000001, 32}}) {
        CVector v = Features(0);
        v[0] = c.feature0;
        EXPECT_EQ(SvmPredictLabel(node, v), c.vote) << c.feature0;
        // The kernel value is the dot product with the vector, so with a 1 in the first place and
        // 0 elsewhere it equals feature 0.
        EXPECT_DOUBLE_EQ(node.kernelValues[0], c.feature0);
    }
}

TEST(SvmTree, WalkAndRejectMarking)
{
    HandModels hand;
    hand.RouteTo("CSVM_A");
    hand.Vote("CSVM_A", false); // "*"
    const SvmModelFile file(hand.Bytes());
    CSVM66 root(file.Models());
    // With marking on, a reject keeps the label it came from behind the star; with marking off the
    // same walk yields the plain label.
    EXPECT_EQ(SvmClassify(root, Features(), true), "*_A");
    EXPECT_EQ(SvmClassify(root, Features(), false), "_A");
    // Changes only the hand-made values. The file above was made from earlier bytes, so a second
    // file and tree are needed to see the new vote.
    hand.Vote("CSVM_A", true);
    const SvmModelFile accepting(hand.Bytes());
    CSVM66 root2(accepting.Models());
    EXPECT_EQ(SvmClassify(root2, Features(), true), "_A");
}

TEST(SvmTree, ClassifyGlyphTable)
{
    // One walk to a leaf and what must come out of it. Group 1 is a read glyph, -1 a reject by the
    // leaf itself and -2 a reject by the envelope; for a reject the label moves to the
    // alternative.
    struct Case
    {
        const char* leaf;
        bool sideA;
        bool emptyEnvelope; // the leaf label's envelope admits nothing
        const char* recognized;
        const char* alternative;
        int group;
    };
    const Case cases[] = {
        // "gs" becomes 0xA7 and never meets an envelope.
        {"CSVMgs", false, false, "\xA7", "", 1},
        {"CSVMgs", true, false, "*", "gs", -1},
        {"CSVM_A", false, false, "*", "_A", -1},
        {"CSVM_A", true, false, "A", "", 1},
        {"CSVM_A", true, true, "*", "_A", -2},
        {"CSVMsd", false, false, ".", "", 1},
        {"CSVMsd", false, true, "*", "sd", -2},
        {"CSVMe", true, false, "e", "", 1},
    };
    // One glyph serves all cases, because the hand-made nodes vote without regard to the features.
    PreparedGlyph glyph;
    for (const Case& c : cases) {
        HandModels hand;
        hand.RouteTo(c.leaf);
        hand.Vote(c.leaf, c.sideA);
        if (c.emptyEnvelope) {
            // Cuts off "CSVM" to get the label. A single character such as "e" is looked up with 0
            // in front, while "_A" is split into '_' and 'A'.
            const std::string leaf = std::string(c.leaf).substr(4);
            const int e = SvmEnvelopeNumber(leaf.size() == 1 ? 0 : leaf[0], leaf.back());
            hand.envelopeOf[e] = {0, 0};
        }
        hand.envelopeOf[SvmEnvelopeNumber(0, 'g')] = {0, 0}; // "gs" must not read "g"'s envelope
        const SvmModelFile file(hand.Bytes());
        CharacterRecognizer recognizer(file.Models());
        // A value the test would not produce itself, so that a 7 afterwards proves the italic
        // field was left alone.
        recognizer.result.iItalic = 7;
        const CharacterResult& r = ClassifyGlyph(recognizer, glyph.extractor, CRect(3, 4, 15, 24));
        // The result is a member of the recognizer, handed back by reference and not as a copy.
        EXPECT_EQ(&r, &recognizer.result);
        EXPECT_EQ(r.Recognized, c.recognized) << c.leaf << " " << c.sideA;
        EXPECT_EQ(r.Alternative, c.alternative) << c.leaf << " " << c.sideA;
        EXPECT_EQ(r.Group, c.group) << c.leaf << " " << c.sideA;
        EXPECT_EQ(r.rect, CRect(3, 4, 15, 24));
        // The italic test runs for read glyphs only (weights 0, bias 0: v = 0 votes 1).
        EXPECT_EQ(r.iItalic, c.group == 1 && r.Recognized != "\xA7" ? 1 : 7) << c.leaf;
    }
}

TEST(SvmTree, EnvelopeExcessAveragesOverAllFeatures)
{
    HandModels hand;
    const int e = SvmEnvelopeNumber(0, 'e');
    hand.envelopeOf[e] = {10, 20};
    const SvmModelFile file(hand.Bytes());
    CharacterRecognizer recognizer(file.Models());
    // Feature 1 has the bound 64: its normalised excess is excess / (64 - 20 + 10).
    struct Case
    {
        const char* what;
        int feature;
        double value;
        bool reject;
    };
    // The limit on the summed excess lies between 0.1 and 0.2. For feature 1, an excess of 0.2 is
    // 0.2 * 54 = 10.8, so 30.8 is refused; for feature 117 the divisor is 2048 - 20 + 10 = 2038,
    // and the same share takes 407.6.
    const Case cases[] = {
        {"inside", 1, 15, false},
        {"on the upper bound", 1, 20, false},
        {"excess 0.2 above", 1, 20 + 0.2 * 54, true},
        {"excess 0.1 above", 1, 20 + 0.1 * 54, false},
        {"excess 0.2 below", 1, 10 - 0.2 * 54, true},
        {"feature 117: bound 2048", 117, 20 + 0.2 * (2048 - 10), true},
        {"feature 117, excess 0.1", 117, 20 + 0.1 * (2048 - 10), false},
    };
    for (const Case& c : cases) {
        // The other features sit at 15, inside the range of 10 to 20, and add nothing, so the
        // outcome depends on the one that is changed.
        CVector v = Features(15);
        v[c.feature] = c.value;
        EXPECT_EQ(CheckClassEnvelope(recognizer, v, 0, 'e'), c.reject) << c.what;
    }
    // Two features of 0.1 each add up to a reject.
    CVector v = Features(15);
    v[1] = 20 + 0.1 * 54;
    v[2] = 20 + 0.1 * 54;
    EXPECT_TRUE(CheckClassEnvelope(recognizer, v, 0, 'e'));
    // Another label's envelope (the whole range) accepts the same vector.
    EXPECT_FALSE(CheckClassEnvelope(recognizer, v, 0, 'a'));
}

TEST(SvmTree, EnvelopeNumbersAndLabelTexts)
{
    // Numbers run through the digits 1 to 9, the letters a to z, the capitals that have a leaf,
    // then the "s" labels, ending at 65. That makes 66 envelopes and 132 rows. A label without an
    // envelope gives -1.
    struct Env
    {
        char first, second;
        int number;
    };
    for (const Env& c : {Env{0, '1', 0}, Env{0, '9', 8}, Env{0, 'a', 9}, Env{0, 'z', 34}, Env{'_', 'A', 35},
                         Env{'_', 'B', 36}, Env{'_', 'Y', 51}, Env{'s', 'a', 52}, Env{'s', 'd', 53}, Env{'s', 't', 65},
                         Env{'g', 's', -1}, Env{'s', 'c', -1}, Env{'_', 'C', -1}, Env{0, '0', -1}})
        EXPECT_EQ(SvmEnvelopeNumber(c.first, c.second), c.number) << c.first << c.second;
    const std::pair<const char*, const char*> texts[] = {
        {"sd", "."}, {"_Q", "Q"}, {"s", "s"},  {"sa", "'"}, {"sc", ","}, {"se", "!"}, {"sf", "%"}, {"sh", "#"},
        {"si", ":"}, {"sj", ";"}, {"sl", "("}, {"sm", "-"}, {"sn", "&"}, {"sq", "?"}, {"sr", ")"}, {"ss", "/"},
        {"st", "="}, {"sz", "sz"}, {"5", "5"}, {"_A", "A"}, {"q", "q"}};
    // Capitals lose their underscore and most "s" pairs turn into a mark. "sz" has no mark and
    // comes back unchanged.
    for (const auto& [label, text] : texts)
        EXPECT_EQ(LabelToText(label), text) << label;
}

TEST(SvmTree, ItalicTestSkipsFeature146)
{
    HandModels hand;
    // Each of the 182 inputs is scaled by 0.5, shifted by -0.25 and weighted 1, so a feature of 10
    // contributes 4.75.
    for (int k = 0; k < kItalicFeatureCount; ++k) {
        hand.italicWeight[std::size_t(k)] = 1.0;
        hand.italicScale[std::size_t(k)] = 0.5;
        hand.italicOffset[std::size_t(k)] = -0.25;
    }
    // v = sum over 182 features of (0.5 y - 0.25) - bias.
    hand.italicBias = 182 * (0.5 * 10 - 0.25);
    const SvmModelFile file(hand.Bytes());
    CVector v = Features(10);
    EXPECT_EQ(ItalicVote(v, file.Models()), 1); // exactly 0
    // Values this large would swamp the sum if feature 146 were read, so the unchanged vote shows
    // that it is skipped.
    for (double wild : {-1e9, 0.0, 1e9}) {
        v[146] = wild;
        EXPECT_EQ(ItalicVote(v, file.Models()), 1) << wild;
    }
    // Lowering one feature from 10 to 9 takes 0.5 off the sum, which turns the exact 0 negative
    // and the vote to 0.
    v[147] = 9; // read as the 147th input
    EXPECT_EQ(ItalicVote(v, file.Models()), 0);
    // Restored so that the next check depends on feature 182 alone, the last one, which would be
    // missed if the inputs were not shifted past 146.
    v[147] = 10;
    v[182] = 9;
    EXPECT_EQ(ItalicVote(v, file.Models()), 0);
}

TEST(SvmTree, BadModelFilesAreRefused)
{
    const std::vector<unsigned char> good = HandModels().Bytes();
    // The undamaged file has to load first; otherwise the refusals below would say nothing about
    // the damage.
    ASSERT_NO_THROW(SvmModelFile{good});
    // The function damages a copy of the good file in place, and the message is a piece of the
    // error text that names the check expected to fail.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* message;
    };
    auto set32 = [](std::vector<unsigned char>& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); };
    // The header takes 8 + 16 + 8 = 32 bytes. Within the block, the vector count is at 0, the
    // first label at 4, the count per label at 12 and rho at 24.
    const std::size_t firstBlock = 32;
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "bad header"},
        {"magic", [](auto& b) { b[0] = 'X'; }, "bad header"},
        {"node count", [&](auto& b) { set32(b, 8, 132); }, "counts do not match"},
        {"cut short", [](auto& b) { b.resize(b.size() - 8); }, "header says"},
        {"declared size", [](auto& b) { b[24] ^= 1; }, "header says"},
        {"vector count 0", [&](auto& b) { set32(b, firstBlock, 0); }, "support vectors"},
        {"huge vector count", [&](auto& b) { set32(b, firstBlock, 1 << 30); }, "support vectors"},
        {"stored labels", [&](auto& b) { set32(b, firstBlock + 4, 2); }, "stores the labels"},
        {"per label sum", [&](auto& b) { set32(b, firstBlock + 12, 3); }, "do not add up"},
        {"not a number",
         [&](auto& b) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[firstBlock + 24], &nan, 8);
         },
         "not a finite number"},
        {"envelope lower above upper",
         [&](auto& b) {
             // Counts back from the end over the italic values, (3 * 182 + 1) * 8 = 4376 bytes,
             // the 4 padding bytes and the full table, which lands on the first lower limit. The
             // matching upper limit is one row, 183 * 4 bytes, further on.
             const std::size_t env = b.size() - (3 * 182 + 1) * 8 - 4 - 133 * 183 * 4;
             set32(b, env, 50);
             set32(b, env + 183 * 4, 10);
         },
         "envelope 0"},
        {"bound row",
         [&](auto& b) {
             // Steps back over one row only, so it hits the first entry of the last row, the
             // feature bounds.
             const std::size_t bound = b.size() - (3 * 182 + 1) * 8 - 4 - 183 * 4;
             set32(b, bound, 98);
         },
         "bound row"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not pile up.
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        try {
            SvmModelFile file(bytes);
            // Reached only if the constructor did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const SvmModelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // Files: a missing one and one of the wrong size name the path.
    try {
        SvmModelFile file("/nonexistent/svm_models.bin");
        ADD_FAILURE() << "missing file accepted";
    } catch (const SvmModelError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/svm_models.bin"), std::string::npos);
    }
    const std::string path = testing::TempDir() + "svm_models_short.bin";
    {
        // The stream closes at the end of this block, so the data is on disk before the file is
        // opened for reading.
        std::ofstream out(path, std::ios::binary);
        // Half of the bytes keep a valid header, but its declared size no longer fits the length.
        out.write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size() / 2));
    }
    try {
        SvmModelFile file(path);
        ADD_FAILURE() << "short file accepted";
    } catch (const SvmModelError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
}
