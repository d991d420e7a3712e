/*
 * Classifies a glyph's features by walking a binary tree of linear two-class machines down to a
 * leaf label. SvmModelSet validates the model bytes and keeps pointers into them, the node
 * constructors bind those pointers and build the tree, and ClassifyGlyph runs the whole path:
 * features, tree, class envelope, then text and italic vote. The model bytes must therefore
 * outlive the set, and the set the recognizer. Nodes write to their own scratch buffer and the
 * recognizer reuses one result record, so two threads must not share a recognizer.
 */
#include "SvmTree.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

static_assert(std::endian::native == std::endian::little, "the model file is little-endian");

// Declared as arrays so that the names yield the addresses of the two assembler labels; their
// difference is the size of the data.
extern "C" const unsigned char bv_svm_models_begin[];
extern "C" const unsigned char bv_svm_models_end[];

namespace bv {

namespace {

// In an inner row a and b are the child classes, and + 4 skips the "CSVM" of the name, so CSVM66
// becomes "66". In a leaf row they are already label strings.
const SvmNodeRow kRows[kSvmNodeCount] = {
#define BV_SVM_NODE(node, a, b, labelA, first, second) {#node, #a + 4, #b + 4, false, labelA, {first, second}},
#define BV_SVM_LEAF(node, a, b, labelA, first, second) {#node, a, b, true, labelA, {first, second}},
#include "SvmTreeTable.def"
#undef BV_SVM_NODE
#undef BV_SVM_LEAF
};

constexpr char kMagic[8] = {'B', 'V', 'S', 'V', 'M', 'T', 'R', '1'};
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kBlockHeaderSize = 32; // six ints, rho
constexpr std::size_t kEnvelopeBytes = std::size_t(kSvmEnvelopeRows) * kGlyphFeatureCount * 4;
// 133 x 183 x 4 is 97356 bytes, which is not a multiple of 8; rounding up to 97360 keeps the
// italic doubles behind the table aligned.
constexpr std::size_t kEnvelopePadded = (kEnvelopeBytes + 7) / 8 * 8;
constexpr std::size_t kItalicBytes = (3 * kItalicFeatureCount + 1) * 8;

std::int32_t ReadInt(const unsigned char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw SvmModelError("glyph classifier models: " + what);
}

bool AllFinite(const double* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

} // namespace

const SvmNodeRow& SvmTableRow(int nNode)
{
    return kRows[nNode];
}

// The checks run from front to back, so that a size is proven before the bytes it covers are read.
// A throw leaves no half-checked set behind.
SvmModelSet::SvmModelSet(const unsigned char* pData, std::size_t nSize)
    : m_pData(pData), m_nSize(nSize)
{
    // The blocks are later read through double pointers straight into this memory, so a misaligned
    // start would misalign each of them.
    if (!pData || reinterpret_cast<std::uintptr_t>(pData) % alignof(double) != 0)
        Fail("the data is missing or not aligned");
    if (nSize > kMaxFileSize)
        Fail("the file is too large (" + std::to_string(nSize) + " bytes)");
    if (nSize < kHeaderSize || std::memcmp(pData, kMagic, 8) != 0)
        Fail("not a model file (bad header)");
    if (ReadInt(pData + 8) != kSvmNodeCount || ReadInt(pData + 12) != kGlyphFeatureCount ||
        ReadInt(pData + 16) != kSvmEnvelopeRows || ReadInt(pData + 20) != kItalicFeatureCount)
        Fail("the header's counts do not match the tree");
    std::uint64_t nDeclared;
    std::memcpy(&nDeclared, pData + 24, 8);
    if (nDeclared != nSize)
        Fail("the file is " + std::to_string(nSize) + " bytes, its header says " + std::to_string(nDeclared));

    m_blocks.resize(kSvmNodeCount);
    std::size_t pos = kHeaderSize;
    for (int n = 0; n < kSvmNodeCount; ++n) {
        const std::string node = kRows[n].name;
        // pos never passes nSize, because each block is checked before pos moves over it; the
        // unsigned subtraction therefore cannot wrap.
        if (nSize - pos < kBlockHeaderSize)
            Fail("the block of " + node + " is cut short");
        const unsigned char* p = pData + pos;
        const std::int32_t count = ReadInt(p);
        const std::int32_t label0 = ReadInt(p + 4), label1 = ReadInt(p + 8);
        const std::int32_t per0 = ReadInt(p + 12), per1 = ReadInt(p + 16);
        if (count < 1 || count > kMaxVectorsPerNode)
            Fail(node + " has " + std::to_string(count) + " support vectors");
        // The stored labels must agree with the compiled table, since the walk compares the voted
        // label with the table's labelA to pick a side.
        if (label0 != kRows[n].labels[0] || label1 != kRows[n].labels[1])
            Fail(node + " stores the labels " + std::to_string(label0) + ", " + std::to_string(label1) +
                 " instead of " + std::to_string(kRows[n].labels[0]) + ", " + std::to_string(kRows[n].labels[1]));
        if (per0 < 0 || per1 < 0 || per0 + per1 != count)
            Fail(node + ": the support vectors per label do not add up to their count");
        // Each support vector brings 183 features and one coefficient, so 10 vectors need 1840
        // doubles. The limit on count keeps this product small.
        const std::size_t nDoubles = std::size_t(count) * (kGlyphFeatureCount + 1);
        if ((nSize - pos - kBlockHeaderSize) / 8 < nDoubles)
            Fail("the block of " + node + " is cut short");
        SvmModelBlock& block = m_blocks[std::size_t(n)];
        block.count = reinterpret_cast<const std::int32_t*>(p);
        block.labels = block.count + 1;
        block.perLabel = block.count + 3;
        // Five ints take 20 bytes and the pad 4 more, which puts rho at offset 24, on an 8-byte
        // boundary.
        block.rho = reinterpret_cast<const double*>(p + 24);
        block.vectors = block.rho + 1;
        block.coefficients = block.vectors + std::size_t(count) * kGlyphFeatureCount;
        // rho, the vectors and the coefficients lie back to back, so one scan from rho covers
        // them; the extra 1 is rho itself.
        if (!AllFinite(block.rho, nDoubles + 1))
            Fail(node + " holds a value that is not a finite number");
        pos += kBlockHeaderSize + nDoubles * 8;
    }
    // An exact match is required: leftover bytes are refused just like missing ones.
    if (nSize - pos != kEnvelopePadded + kItalicBytes)
        Fail("the envelope and italic tables do not fill the rest of the file");
    m_pEnvelopes = reinterpret_cast<const std::int32_t*>(pData + pos);
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        if (Envelope(kSvmBoundRow, i) != GlyphFeatureBound(i))
            Fail("the bound row of the envelopes is not the features' bounds");
    // Rows 2c and 2c + 1 are the lower and upper limits of class c, for c from 0 to 65.
    // CheckClassEnvelope relies on 0 <= lower <= upper <= bound, which keeps its denominator from
    // going negative.
    for (int c = 0; c < kSvmBoundRow / 2; ++c)
        for (int i = 0; i < kGlyphFeatureCount; ++i)
            if (Envelope(2 * c, i) < 0 || Envelope(2 * c, i) > Envelope(2 * c + 1, i) ||
                Envelope(2 * c + 1, i) > GlyphFeatureBound(i))
                Fail("envelope " + std::to_string(c) + " is not a range inside the bounds of feature " +
                     std::to_string(i));
    m_pItalic = reinterpret_cast<const double*>(pData + pos + kEnvelopePadded);
    if (!AllFinite(m_pItalic, 3 * kItalicFeatureCount + 1))
        Fail("the italic test holds a value that is not a finite number");
}

const SvmModelSet& SvmModelSet::BuiltIn()
{
    // Built and checked on the first call and shared afterwards. If the check throws, the static
    // stays unbuilt and the next call tries again.
    static const SvmModelSet models(bv_svm_models_begin, std::size_t(bv_svm_models_end - bv_svm_models_begin));
    return models;
}

SvmModelFile::SvmModelFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SvmModelError("cannot open the glyph classifier models " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff nSize = in.tellg();
    if (nSize < 0 || std::uint64_t(nSize) > SvmModelSet::kMaxFileSize)
        throw SvmModelError(path + ": not a model file of a plausible size");
    in.seekg(0);
    // A vector of doubles gives the alignment the model set demands; the size is rounded up so
    // that a last partial double still fits.
    m_storage.resize((std::size_t(nSize) + 7) / 8);
    if (nSize > 0 && !in.read(reinterpret_cast<char*>(m_storage.data()), nSize))
        throw SvmModelError("cannot read the glyph classifier models " + path);
    try {
        m_models = std::make_unique<SvmModelSet>(reinterpret_cast<const unsigned char*>(m_storage.data()),
                                                 std::size_t(nSize));
    } catch (const SvmModelError& e) {
        // The inner message does not know the path, so it is added here.
        throw SvmModelError(path + ": " + e.what());
    }
}

SvmModelFile::SvmModelFile(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() > SvmModelSet::kMaxFileSize)
        throw SvmModelError("glyph classifier models: the data is too large");
    // The spare element keeps the storage non-empty, so empty input has a valid pointer and is
    // refused for its header.
    m_storage.resize((bytes.size() + 7) / 8 + 1);
    if (!bytes.empty())
        std::memcpy(m_storage.data(), bytes.data(), bytes.size());
    m_models = std::make_unique<SvmModelSet>(reinterpret_cast<const unsigned char*>(m_storage.data()), bytes.size());
}

// Binds the node to its block without copying; only the scratch buffer, one value per support
// vector, belongs to the node.
CSVM::CSVM(const SvmModelSet& models, int nNode, const char* pName, const char* pSideA, const char* pSideB,
           int nLabelA)
    : sideA(pSideA), sideB(pSideB), labelA(nLabelA), m_pName(pName)
{
    const SvmModelBlock& block = models.Block(nNode);
    coefficients = block.coefficients;
    vectors = block.vectors;
    rho = block.rho;
    perLabel = block.perLabel;
    labels = block.labels;
    l = *block.count;
    kernelValues = std::make_unique<double[]>(std::size_t(l));
}

CSVM::~CSVM() = default;

// Here a and b serve as class names: each constructor builds its two children, so constructing the
// root builds everything below it. Leaves, defined next, leave both children null, which is how
// the walk knows where to stop.
#define BV_SVM_NODE(node, a, b, labelA, first, second)                                                                 \
    node::node(const SvmModelSet& models)                                                                              \
        : CSVM(models, kSvmIndex_##node, #node, #a + 4, #b + 4, labelA)                                                \
    {                                                                                                                  \
        left = std::make_unique<a>(models);                                                                            \
        right = std::make_unique<b>(models);                                                                           \
    }
#define BV_SVM_LEAF(node, a, b, labelA, first, second)                                                                 \
    node::node(const SvmModelSet& models) : CSVM(models, kSvmIndex_##node, #node, a, b, labelA) {}
#include "SvmTreeTable.def"
#undef BV_SVM_NODE
#undef BV_SVM_LEAF

// The kernel is a plain dot product. The weighted sum minus rho gives f: above 0 votes for the
// first stored label, while exactly 0 falls to the second.
int SvmDecision(CSVM& node, const double* pFeatures)
{
    for (int i = 0; i < node.l; ++i) {
        const double* v = node.vectors + std::size_t(i) * kGlyphFeatureCount;
        double k = 0;
        for (int j = 0; j < kGlyphFeatureCount; ++j)
            k += v[j] * pFeatures[j];
        node.kernelValues[std::size_t(i)] = k;
    }
    double sum = 0;
    // The first label's vectors come first, the second's follow directly; the model check made the
    // two counts add up to l, so both loops together use every kernel value once.
    for (int i = 0; i < node.perLabel[0]; ++i)
        sum += node.coefficients[i] * node.kernelValues[std::size_t(i)];
    for (int i = node.perLabel[0]; i < node.perLabel[0] + node.perLabel[1]; ++i)
        sum += node.coefficients[i] * node.kernelValues[std::size_t(i)];
    const double f = sum - *node.rho;
    return f > 0 ? node.labels[0] : node.labels[1];
}

int SvmPredictLabel(CSVM& node, const CVector& features)
{
    double x[kGlyphFeatureCount];
    for (int j = 0; j < kGlyphFeatureCount; ++j)
        x[j] = features[j];
    return SvmDecision(node, x);
}

CString SvmClassify(CSVM& node, const CVector& features, bool bRejectMarking)
{
    CSVM* pNode = &node;
    for (;;) {
        // The vote is compared with labelA because side A need not be the first stored label.
        const bool bSideA = SvmPredictLabel(*pNode, features) == pNode->labelA;
        CSVM* pChild = bSideA ? pNode->left.get() : pNode->right.get();
        if (pChild) {
            pNode = pChild;
            continue;
        }
        const CString& chosen = bSideA ? pNode->sideA : pNode->sideB;
        const CString& other = bSideA ? pNode->sideB : pNode->sideA;
        // "*" marks the reject side of a leaf. With sides "*" and "_A", a reject vote returns
        // "*_A" when marking is on and "_A" when it is off.
        if (chosen.Compare("*") != 0)
            return chosen;
        return bRejectMarking ? "*" + other : other;
    }
}

CString LabelToText(const CString& label)
{
    if (label.GetLength() >= 1 && label[0] == '_')
        return label.Mid(1);
    // A lone "s" is the letter and is too short for this branch; a second character without a row
    // leaves the label unchanged.
    if (label.GetLength() >= 2 && label[0] == 's') {
        static const char* const kPunctuation[][2] = {
            {"a", "'"}, {"c", ","}, {"d", "."}, {"e", "!"}, {"f", "%"}, {"h", "#"}, {"i", ":"}, {"j", ";"},
            {"l", "("}, {"m", "-"}, {"n", "&"}, {"q", "?"}, {"r", ")"}, {"s", "/"}, {"t", "="}};
        for (const auto& row : kPunctuation)
            if (label[1] == row[0][0])
                return row[1];
    }
    return label;
}

int ItalicVote(const CVector& features, const SvmModelSet& models)
{
    const double* scale = models.ItalicScale();
    const double* offset = models.ItalicOffset();
    const double* weight = models.ItalicWeight();
    double v = 0;
    for (int k = 0; k < kItalicFeatureCount; ++k) {
        // Steps over feature 146: k = 145 reads feature 145, k = 146 reads 147, and the last k,
        // 181, reads 182.
        const double y = features[k < kItalicSkippedFeature ? k : k + 1];
        v += weight[k] * (scale[k] * y + offset[k]);
    }
    v -= models.ItalicBias();
    return v >= 0 ? 1 : 0;
}

// Numbers run 0-8 for "1" to "9", 9-34 for small letters, 35-51 for "_" labels and 52-65 for "s"
// labels. So "c" gives 11, "_D" gives 37 and "sd" gives 53. The order of both strings must match
// the envelope rows.
int SvmEnvelopeNumber(char first, char second)
{
    static const char kCapitals[] = "ABDEFGHIJKLMNQRTY";
    static const char kPunctuation[] = "adefhijlmnqrst";
    if (first == 0) {
        if (second >= '1' && second <= '9')
            return second - '1';
        if (second >= 'a' && second <= 'z')
            return 9 + (second - 'a');
        return -1;
    }
    const char* set = first == '_' ? kCapitals : first == 's' ? kPunctuation : nullptr;
    // strchr would find the terminator for a zero character and return a number past the set, so
    // zero is turned away first.
    if (!set || second == 0)
        return -1;
    const char* p = std::strchr(set, second);
    if (!p)
        return -1;
    return (first == '_' ? 35 : 52) + int(p - set);
}

// The models pointer must be set before the tree is built, because CreateSvmTree reads it.
CharacterRecognizer::CharacterRecognizer(const SvmModelSet& modelSet) : models(&modelSet)
{
    CreateSvmTree(*this);
}

void CreateSvmTree(CharacterRecognizer& recognizer)
{
    recognizer.svmRoot.emplace(*recognizer.models);
    recognizer.rejectMarking = 1;
}

CString ClassifyFeatures(CharacterRecognizer& recognizer, const CVector& features)
{
    CString label = SvmClassify(*recognizer.svmRoot, features, recognizer.rejectMarking != 0);
    // The length test keeps a single "g" a letter. A marked reject starts with "*" and so is not
    // converted.
    if (label.GetLength() > 1 && (label[0] == 'G' || label[0] == 'g'))
        label = CString(char(0xA7));
    return label;
}

bool CheckClassEnvelope(const CharacterRecognizer& recognizer, const CVector& features, char first, char second)
{
    const int c = SvmEnvelopeNumber(first, second);
    // A label without an envelope cannot be rejected here.
    if (c < 0)
        return false;
    const SvmModelSet& m = *recognizer.models;
    double sum = 0;
    for (int i = 0; i < kGlyphFeatureCount; ++i) {
        const double x = features[i];
        const int lower = m.Envelope(2 * c, i), upper = m.Envelope(2 * c + 1, i);
        const double above = x >= upper ? x - upper : 0;
        const double below = lower >= x ? lower - x : 0;
        const double e = above + below;
        // The excess is scaled by the room outside the range. With limits 10 and 20, bound 100 and
        // x = 38, it is 18 / 90 = 0.2; if the other features fit, the mean is 0.2 / 183, about
        // 0.0011, and the glyph is rejected.
        const int denominator = m.Envelope(kSvmBoundRow, i) - upper + lower;
        if (e > 0 && denominator > 0) // 0 only for a full-range envelope, which nothing exceeds
            sum += e / double(denominator);
    }
    return sum / kGlyphFeatureCount >= 0.001;
}

CharacterResult& ClassifyGlyph(CharacterRecognizer& recognizer, GlyphFeatureExtractor& extractor, const CRect& rect)
{
    CharacterResult& result = recognizer.result;
    int nRawWidth = 0, nRawHeight = 0;
    extractor.ComputeGlyphFeatures(kGlyphFeatureCount, recognizer.features, nRawWidth, nRawHeight);
    result.Recognized = ClassifyFeatures(recognizer, recognizer.features);
    // This label was already replaced by its final character, so it skips the envelope and the
    // text conversion.
    if (result.Recognized.GetLength() == 1 && static_cast<unsigned char>(result.Recognized[0]) == 0xA7) {
        result.rect = rect;
        result.Group = 1;
        result.Alternative = "";
        return result;
    }
    // Group tells the outcomes apart: 1 is accepted, -1 rejected by the tree, -2 rejected by the
    // envelope.
    if (result.Recognized[0] == '*') {
        result.Group = -1;
    } else {
        const CString label = result.Recognized;
        const int n = label.GetLength();
        const char first = n == 1 ? 0 : label[0];
        // Splits the label the way SvmEnvelopeNumber expects: "a" becomes 0 and 'a', "_A" becomes
        // '_' and 'A'. This has to happen before LabelToText drops the prefix.
        const char second = n == 1 ? label[0] : label[1];
        if (CheckClassEnvelope(recognizer, recognizer.features, first, second)) {
            result.Recognized = "*" + label;
            result.Group = -2;
        }
    }
    // Both kinds of reject meet here. Alternative keeps the label behind the star in its raw form,
    // such as "_A", and Recognized shrinks to "*".
    if (result.Recognized[0] == '*') {
        result.Alternative = result.Recognized.Mid(1);
        result.Recognized = "*";
        result.rect = rect;
    } else {
        result.Recognized = LabelToText(result.Recognized);
        result.rect = rect;
        result.Group = 1;
        result.Alternative = "";
        result.iItalic = ItalicVote(recognizer.features, *recognizer.models);
    }
    return result;
}

} // namespace bv
