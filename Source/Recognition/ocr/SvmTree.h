// The glyph classifier: a fixed tree of 133 linear two-class support-vector
// machines over the 183 glyph features, the class envelopes that can reject
// its answer, and the italic test. The trained values live in one model file
// bound into the program; every node reads its block in place.
#pragma once

#include "AfxString.h"
#include "GlyphFeatures.h"
#include "GlyphPicture.h"
#include "TextOcr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bv {

constexpr int kSvmNodeCount = 133;
constexpr int kSvmEnvelopeRows = 133;
constexpr int kSvmBoundRow = 132;
constexpr int kItalicFeatureCount = 182;
constexpr int kItalicSkippedFeature = 146;

// A model file that does not hold what the tree needs.
class SvmModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One node's model block, viewed in place:
//   count, labels[2], perLabel[2] (32-bit ints), a 32-bit pad that keeps
//   the doubles aligned, rho, count x 183 support vectors (the first
//   label's rows first), count coefficients.
struct SvmModelBlock
{
    const std::int32_t* count = nullptr;
    const std::int32_t* labels = nullptr;
    const std::int32_t* perLabel = nullptr;
    const double* rho = nullptr;
    const double* vectors = nullptr;
    const double* coefficients = nullptr;
};

// The trained constants over one model file in memory (not copied: the
// bytes must outlive the set and every node bound to it). The file:
//   "BVSVMTR1", node count 133, feature count 183, envelope rows 133,
//   italic count 182 (32-bit ints), total size (64-bit), then the 133 node
//   blocks in the order of SvmTreeTable.def, the 133 x 183 envelope table
//   (32-bit ints, padded to 8 bytes), 182 italic scales, 182 offsets,
//   182 weights and the bias (doubles). Little-endian.
class SvmModelSet
{
public:
    // Checks every size, label and value; throws SvmModelError.
    SvmModelSet(const unsigned char* pData, std::size_t nSize);

    // The models bound into the program.
    static const SvmModelSet& BuiltIn();

    const SvmModelBlock& Block(int nNode) const { return m_blocks[std::size_t(nNode)]; }
    // Row r, feature i.
    std::int32_t Envelope(int nRow, int nFeature) const { return m_pEnvelopes[nRow * kGlyphFeatureCount + nFeature]; }
    const double* ItalicScale() const { return m_pItalic; }
    const double* ItalicOffset() const { return m_pItalic + kItalicFeatureCount; }
    const double* ItalicWeight() const { return m_pItalic + 2 * kItalicFeatureCount; }
    double ItalicBias() const { return m_pItalic[3 * kItalicFeatureCount]; }
    const unsigned char* Data() const { return m_pData; }
    std::size_t Size() const { return m_nSize; }

    static constexpr std::size_t kMaxFileSize = 256u << 20;
    static constexpr int kMaxVectorsPerNode = 20000;

private:
    const unsigned char* m_pData;
    std::size_t m_nSize;
    std::vector<SvmModelBlock> m_blocks;
    const std::int32_t* m_pEnvelopes = nullptr;
    const double* m_pItalic = nullptr;
};

// A model file read from disk: bounded read, checked like the built-in one.
class SvmModelFile
{
public:
    // Throws SvmModelError naming the file and the fault.
    explicit SvmModelFile(const std::string& path);
    // Checks bytes already in memory (copied into aligned storage).
    explicit SvmModelFile(const std::vector<unsigned char>& bytes);
    const SvmModelSet& Models() const { return *m_models; }

private:
    std::vector<double> m_storage;
    std::unique_ptr<SvmModelSet> m_models;
};

// One node of the tree. Built only through its generated subclass, which
// binds its block, sets its sides and builds its children.
class CSVM
{
public:
    virtual ~CSVM();
    CSVM(const CSVM&) = delete;
    CSVM& operator=(const CSVM&) = delete;

    std::unique_ptr<CSVM> left;  // side A child, null at a leaf
    std::unique_ptr<CSVM> right; // side B child
    CString sideA;
    CString sideB;
    std::int32_t labelA = 0;
    const double* coefficients = nullptr;
    const double* vectors = nullptr;
    const double* rho = nullptr;
    std::unique_ptr<double[]> kernelValues;
    const std::int32_t* perLabel = nullptr;
    const std::int32_t* labels = nullptr;
    std::int32_t l = 0;

    // The node's class name ("CSVM66").
    const char* Name() const { return m_pName; }
    bool IsLeaf() const { return !left; }

protected:
    CSVM(const SvmModelSet& models, int nNode, const char* pName, const char* pSideA, const char* pSideB,
         int nLabelA);

private:
    const char* m_pName;
};

// Position of each node's block in the model file.
enum SvmNodeIndex {
#define BV_SVM_NODE(node, a, b, labelA, first, second) kSvmIndex_##node,
#define BV_SVM_LEAF(node, a, b, labelA, first, second) kSvmIndex_##node,
#include "SvmTreeTable.def"
#undef BV_SVM_NODE
#undef BV_SVM_LEAF
};

#define BV_SVM_NODE(node, a, b, labelA, first, second)                                                                 \
    class node final : public CSVM                                                                                     \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit node(const SvmModelSet& models = SvmModelSet::BuiltIn());                                             \
    };
#define BV_SVM_LEAF BV_SVM_NODE
#include "SvmTreeTable.def"
#undef BV_SVM_NODE
#undef BV_SVM_LEAF

// One row of the node table.
struct SvmNodeRow
{
    const char* name;
    const char* sideA;
    const char* sideB;
    bool leaf;
    int labelA;
    int labels[2];
};
const SvmNodeRow& SvmTableRow(int nNode);

// The voted stored label of the node for 183 features.
int SvmDecision(CSVM& node, const double* pFeatures);
int SvmPredictLabel(CSVM& node, const CVector& features);
// The leaf label reached from the node; with reject marking a reject is
// "*" followed by the leaf's class, without it the class alone.
CString SvmClassify(CSVM& node, const CVector& features, bool bRejectMarking);
// The character text of a label ("_A" -> "A", "sd" -> ".").
CString LabelToText(const CString& label);
// 1 when the glyph looks italic; feature 146 is not read.
int ItalicVote(const CVector& features, const SvmModelSet& models = SvmModelSet::BuiltIn());
// Envelope number of a label (first 0 for a one-character label), -1 when
// the label has none.
int SvmEnvelopeNumber(char first, char second);

// The classifier part of the character recognizer: the tree, its reject
// marking, the feature vector and the result record each glyph overwrites.
class CharacterRecognizer
{
public:
    explicit CharacterRecognizer(const SvmModelSet& models = SvmModelSet::BuiltIn());
    CharacterRecognizer(const CharacterRecognizer&) = delete;
    CharacterRecognizer& operator=(const CharacterRecognizer&) = delete;

    // The page picture of the text area (ink as 1 bits, not owned) and the
    // offset that turns its coordinates into page coordinates.
    void SetPageImage(const CImage* pImage, int dx, int dy);
    // Reads one component (its own picture, its box in page-picture
    // coordinates) and files the characters; -1 for merged umlaut dots.
    double AddGlyph(const CImage* pPicture, const CRect& box, CharacterResult& glyph, bool bMaySplit);
    // Files the box as one rejected character without reading it.
    void AddUnreadGlyph(const CRect& box, CharacterResult& glyph);
    // (nOriginX, nOriginY): where the box's top-left lies in the picture.
    double RecognizeGlyph(const CImage* pPicture, const CRect& box, CharacterResult& glyph, bool bMaySplit,
                          bool bRecord, int& nPieces, int nOriginX, int nOriginY);
    void FlushGlyphs(bool bKeepPieces, CharacterResult& glyph);
    // Ink bits in the box's width x height from column x, row y.
    static int CountInk(const CImage* pPicture, const CRect& box, int x, int y);

    std::optional<CSVM66> svmRoot; // built in place by CreateSvmTree
    std::uint8_t rejectMarking = 0;
    const SvmModelSet* models;
    CVector features{kGlyphFeatureCount};
    CharacterResult result;

    GlyphFeatureExtractor extractor;
    CNormalizedPictureInterface picture;
    CharacterResultList glyphs; // the pieces of the glyph being read
    const CImage* pageImage = nullptr;
    int pageDx = 0;
    int pageDy = 0;
    OcrResults results;

private:
    double SplitGlyph(const CImage* pPicture, const CRect& work, CharacterResult& glyph, int& nPieces,
                      int nOriginX, int nFirstRow);
};

// Builds the whole tree from the root and turns reject marking on.
void CreateSvmTree(CharacterRecognizer& recognizer);
// The tree's answer with the "gs" rule (a "g"/"G" label of two or more
// characters becomes the byte 0xA7).
CString ClassifyFeatures(CharacterRecognizer& recognizer, const CVector& features);
// True to reject: the features' mean normalised excess over the label's
// envelope reaches 0.001.
bool CheckClassEnvelope(const CharacterRecognizer& recognizer, const CVector& features, char first, char second);
// Classifies the glyph held by the prepared extractor into the
// recognizer's result record and returns it.
CharacterResult& ClassifyGlyph(CharacterRecognizer& recognizer, GlyphFeatureExtractor& extractor, const CRect& rect);

} // namespace bv
