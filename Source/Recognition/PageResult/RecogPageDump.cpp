// A stable text of a recognised page's score, for checks and diagnostics.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <sstream>

namespace bv {

namespace {

// Gives a tag as four characters, highest byte first, so 0x41424344 becomes "ABCD". A byte outside
// 32 to 126 becomes '?', which keeps the result at four characters and the dump free of control
// characters.
std::string TagText(std::uint32_t tag)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((tag >> shift) & 0xFF);
        // Where char is signed, a byte of 0x80 or more is negative here and fails the first test;
        // where it is unsigned, it fails the second. Both give '?'.
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

} // namespace

std::string PageScoreText(const CScore& score)
{
    std::ostringstream out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* pPart = score.GetPart(p);
        const CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
        // A skipped part still uses up its index, so the printed numbers stay those of GetPart.
        if (!pManager)
            continue;
        out << "part " << p << " staves " << pManager->GetStaffCount() << " bars " << pManager->GetSystemCount()
            << "\n";
        for (int i = 0; i < pManager->GetStaffCount(); ++i) {
            const CStaff* pStaff = pManager->GetStaff(i);
            // std::hex stays in force on the stream, so std::dec must follow the flags or the
            // chunk count and all later numbers would come out in hexadecimal.
            out << " staff " << i << " ossia " << pStaff->GetOssiaKind() << " flags 0x" << std::hex
                << pStaff->GetGroupingFlags() << std::dec << " long " << pStaff->GetLongChunks().size() << "\n";
        }
        for (int b = 0; b < pManager->GetSystemCount(); ++b) {
            const CSystem* pBar = pManager->GetSystem(b);
            out << " bar " << b << " width " << pBar->GetNominalWidth() << " params";
            for (int k = 1; k <= 4; ++k)
                out << ' ' << pBar->GetParam(k);
            out << " rest " << pBar->GetMultiRest() << "\n";
            for (int m = 0; m < pBar->GetMeasureCount(); ++m) {
                const CMeasure* pMeasure = pBar->GetMeasure(m);
                // A staff without a measure in this bar leaves a gap in the printed numbers, so a
                // number still names its staff.
                if (!pMeasure)
                    continue;
                const RecogRect& r = pMeasure->GetRecogRect();
                out << "  measure " << m << " shown " << pMeasure->IsShown() << " rect " << r.rect.left << ','
                    << r.rect.top << ',' << r.rect.right << ',' << r.rect.bottom << " page " << r.page << " lines "
                    << pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) << " space "
                    << pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE) << " above "
                    << pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE) << " below "
                    << pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW) << " lead " << pMeasure->GetLeadingWidth()
                    << "\n";
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    // Empty entries in the chunk list are passed over without a trace in the text.
                    if (pChunk)
                        out << "   " << TagText(pChunk->GetTag()) << " at " << pChunk->GetPosition() << "\n";
                }
            }
        }
    }
    return out.str();
}

} // namespace bv
