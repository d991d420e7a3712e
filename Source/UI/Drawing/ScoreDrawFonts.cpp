// The font roles: 21 fonts made lazily for the device context being drawn on.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"
#include "UI/Fonts/NotationFont.h"

#include "GDI/DC.h"
#include "Score/Model/Properties.h"

#include <cstdlib>
#include <cstring>

namespace bv {

namespace {

constexpr const char* kTimes = "Times New Roman";
constexpr const char* kArial = "Arial";

// The text-style settings of one role: face, bold, italic, underline, size.
struct StyleSettings
{
    UINT face;
    UINT bold;
    UINT italic;
    UINT underline;
    UINT size;
    const char* defaultFace;
};

constexpr StyleSettings kMeasureNumbers{8293, 8294, 8295, 8296, 8297, kArial};
constexpr StyleSettings kTempo{8280, 8281, 8282, 8283, 8284, kTimes};
constexpr StyleSettings kMultiRests{8256, 8257, 8258, 8259, 8260, kTimes};
constexpr StyleSettings kTuplets{8262, 8263, 8264, 8265, 8266, kTimes};
constexpr StyleSettings kDynamics{8268, 8269, 8270, 8271, 8272, kTimes};
constexpr StyleSettings kCodaMarks{8274, 8275, 8276, 8277, 8278, kTimes};
constexpr StyleSettings kExpressions{8286, 8287, 8288, 8289, 8290, kTimes};
constexpr UINT kOttavaFace = 8213;
constexpr UINT kOttavaSize = 8214;
constexpr UINT kChordFace = 8197;
constexpr UINT kChordItalic = 8198;
constexpr UINT kChordBold = 8200;
constexpr UINT kChordSize = 8201;

// The owner's settings; without an owner every value is its default (size
// 100 %, the default face, styles off).
class RoleSettings
{
public:
    explicit RoleSettings(IPropertiesOwner* pOwner) : m_pOwner(pOwner) {}

    // Sizes are percentages, returned as 64-bit values so that multiplying them by a font height
    // does not overflow before the division by 100.
    long long Size(UINT id) const { return m_pOwner != nullptr ? m_pOwner->GetOptionInt(id) : 100; }
    bool Bool(UINT id) const { return m_pOwner != nullptr && m_pOwner->GetOptionBool(id); }
    CString Face(UINT id, const char* defaultFace) const
    {
        return m_pOwner != nullptr ? m_pOwner->GetOptionString(id) : CString(defaultFace);
    }

private:
    IPropertiesOwner* m_pOwner;
};

void SetFace(LOGFONT& lf, const char* face)
{
    // The whole name is cleared first and at most LF_FACESIZE - 1 characters are copied, so a name
    // that is too long is cut and still ends in a zero byte. A null face leaves the name empty,
    // and GDI then chooses a font by the other attributes.
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    if (face != nullptr)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
}

} // namespace

void ScoreDrawContext::InitFonts()
{
    for (int i = 0; i < kFontRoleCount; ++i) {
        m_fonts[i].DeleteObject();
        m_fontCreated[i] = false;
        m_fontHeights[i] = 0;
    }
    // These values match no normal request, so the next PrepareFonts for a real device context
    // takes its rebuilding branch and fills them in.
    m_fontSpacing = -1;
    m_fontTextSpacing = -1;
    m_chordTextSize = -1;
    m_wholeScale = -1;
    m_fontScale = -1.0;
    // The device context is simply forgotten here. Putting its former font back is the work of
    // DestroyFonts, which needs the pointers cleared in these lines.
    m_pFontDC = nullptr;
    m_pFontBeforeCache = nullptr;
    m_pStyleOwner = nullptr;
}

void ScoreDrawContext::DestroyFonts()
{
    if (m_pFontDC != nullptr) {
        const CFont* pCurrent = m_pFontDC->GetCurrentFont();
        // The former font is selected back only if one of the cached fonts is still current; a
        // font that someone else selected in the meantime is left alone. This must happen before
        // the deletion below, and while the device context still exists.
        if (pCurrent >= m_fonts.data() && pCurrent < m_fonts.data() + kFontRoleCount)
            m_pFontDC->SelectFont(m_pFontBeforeCache);
    }
    for (int i = 0; i < kFontRoleCount; ++i) {
        m_fonts[i].DeleteObject();
        m_fontCreated[i] = false;
    }
    m_pFontDC = nullptr;
    m_pFontBeforeCache = nullptr;
}

// Unlike DestroyFonts, this keeps the device context and the remembered font, so drawing can go on
// at a new size. Heights are kept too: until a role is selected again, GetFontRoleHeight reports
// its previous height.
void ScoreDrawContext::DropFonts()
{
    for (int i = 0; i < kFontRoleCount; ++i) {
        m_fonts[i].DeleteObject();
        m_fontCreated[i] = false;
    }
}

void ScoreDrawContext::PrepareFonts(CDC* pDC, int lineSpacing, int textSpacing, double scale)
{
    // The scale is compared as given: a fractional zoom keeps its fonts
    // while it stays the same.
    if (lineSpacing != m_fontSpacing || pDC != m_pFontDC || scale != m_fontScale ||
        textSpacing != m_fontTextSpacing) {
        DropFonts();
        m_fontSpacing = lineSpacing;
        m_fontTextSpacing = textSpacing;
        if (pDC != m_pFontDC) {
            m_pFontDC = pDC;
            CFont* pCurrent = pDC != nullptr ? pDC->GetCurrentFont() : nullptr;
            // A cached font found on the new device context must not be remembered as the caller's
            // font, because it will be deleted with the cache.
            const bool ours = pCurrent >= m_fonts.data() && pCurrent < m_fonts.data() + kFontRoleCount;
            m_pFontBeforeCache = ours ? nullptr : pCurrent;
        }
        m_wholeScale = TruncToInt(scale);
        m_fontScale = scale;
        // The chord size depends on the scale alone, not on the line spacing: a scale of 3.0 gives
        // 16.
        m_chordTextSize = TruncToInt(scale * 16.0 / 3.0);
    }
    if (pDC != nullptr) {
        // Mode and alignment are set on every call, even when the fonts are kept, because many
        // drawing operations change the alignment and leave it changed. Operations that set none
        // of their own rely on baseline left from here.
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextAlign(kAlignBaselineLeft);
    }
}

void ScoreDrawContext::SelectFontRole(int role)
{
    if (m_pFontDC == nullptr || role < 0 || role >= kFontRoleCount)
        return;
    // Without a style owner, roles that depend on settings fall back to two plain ones. The role
    // number itself is replaced, so it is the font, height and created flag of role 2 or 4 that
    // are filled in; IsFontRoleCreated(6), for example, stays false.
    if (m_pStyleOwner == nullptr) {
        switch (role) {
        case 6: case 9: case 10: case 11: case 15: case 16: case 18:
            role = 2;
            break;
        case 7: case 8:
            role = 4;
            break;
        default:
            break;
        }
    }
    // A font is made the first time its role is selected and then reused until DropFonts or
    // DestroyFonts clears the flag.
    if (!m_fontCreated[role]) {
        const RoleSettings settings(m_pStyleOwner);
        // S follows the staff, T the separate text spacing and C the chord size. They are 64-bit
        // so that the products below do not overflow before they are divided.
        const long long S = m_fontSpacing;
        const long long T = m_fontTextSpacing;
        const long long C = m_chordTextSize;
        LOGFONT lf;
        std::memset(&lf, 0, sizeof(lf));
        lf.lfCharSet = DEFAULT_CHARSET;
        long long height = 0;
        // Fills in face and style from the settings and returns the base height scaled by the size
        // percentage: a base of 16 at 150 % gives 24.
        auto styled = [&](const StyleSettings& style, long long base) {
            SetFace(lf, settings.Face(style.face, style.defaultFace));
            lf.lfWeight = settings.Bool(style.bold) ? FW_BOLD : 0;
            lf.lfItalic = settings.Bool(style.italic) ? 1 : 0;
            lf.lfUnderline = settings.Bool(style.underline) ? 1 : 0;
            return settings.Size(style.size) * base / 100;
        };
        auto fixed = [&](const char* face, int weight, bool italic) {
            SetFace(lf, face);
            lf.lfWeight = weight;
            lf.lfItalic = italic ? 1 : 0;
        };
        // Serves chord letters and chord accidentals alike. Given the notation face it switches to
        // the symbol character set; size, bold and italic come from the same settings, so both
        // parts of a chord name change together.
        auto chord = [&](const char* notationFace) {
            if (notationFace != nullptr) {
                SetFace(lf, notationFace);
                lf.lfCharSet = SYMBOL_CHARSET;
            } else {
                SetFace(lf, settings.Face(kChordFace, kTimes));
            }
            lf.lfWeight = settings.Bool(kChordBold) ? FW_BOLD : 0;
            lf.lfItalic = settings.Bool(kChordItalic) ? 1 : 0;
            return settings.Size(kChordSize);
        };
        switch (role) {
        case 0:
            fixed(kNotationFontFamily, 0, false);
            lf.lfCharSet = SYMBOL_CHARSET;
            // Heights are written in 75ths of the spacing and multiplied before dividing: spacing
            // 10 gives 4400 / 75 = 58.
            height = S * 440 / 75;
            break;
        case 1:
            fixed(kNotationFontFamily, 0, false);
            lf.lfCharSet = SYMBOL_CHARSET;
            height = settings.Size(kCodaMarks.size) * (S * 576 / 75) / 100;
            break;
        case 2:
            fixed(kTimes, FW_BOLD, true);
            height = S * 160 / 75;
            break;
        case 3:
            fixed(kTimes, FW_BOLD, true);
            height = S * 240 / 75;
            break;
        case 4:
            height = styled(kMeasureNumbers, T * 120 / 75);
            break;
        case 5:
            fixed(kArial, FW_BOLD, false);
            height = S * 168 / 75;
            break;
        case 6:
            height = styled(kTempo, T * 216 / 75);
            break;
        case 7:
            height = styled(kMultiRests, S * 308 / 75);
            break;
        case 8:
            height = styled(kTuplets, S * 160 / 75);
            break;
        case 9:
            height = styled(kDynamics, T * 200 / 75);
            break;
        case 10:
            height = styled(kCodaMarks, S * 208 / 75);
            break;
        case 11:
            height = styled(kExpressions, T * 192 / 75);
            break;
        case 12:
            fixed(kArial, 0, false);
            height = S * 160 / 75;
            break;
        case 13:
            fixed(kArial, FW_BOLD, false);
            height = S * 100 / 75;
            break;
        case 14:
            fixed(kArial, 0, false);
            height = S * 100 / 75;
            break;
        case 15:
            SetFace(lf, settings.Face(kOttavaFace, kTimes));
            lf.lfWeight = FW_BOLD;
            lf.lfItalic = 1;
            // Sixty per cent of the scaled height, with 50 added to round to the nearest pixel. At
            // spacing 10 and size 100 %, the inner value is 32, and (32 * 60 + 50) / 100 gives 19.
            height = (settings.Size(kOttavaSize) * (S * 240 / 75) / 100 * 60 + 50) / 100;
            break;
        case 16:
            height = chord(nullptr) * (C * 200 / 75) / 100;
            break;
        case 17:
            height = chord(kNotationFontFamily) * (C * 408 / 75) / 100;
            break;
        case 18:
            // Roles 18 and 19 are the small partners of 16 and 17, at three quarters of their
            // height: 2 against 200/75 and 306/75 against 408/75.
            height = chord(nullptr) * C * 2 / 100;
            break;
        case 19:
            height = chord(kNotationFontFamily) * (C * 306 / 75) / 100;
            break;
        case 20:
            fixed(kArial, FW_BOLD, true);
            height = S * 160 / 75;
            break;
        default:
            break;
        }
        lf.lfHeight = ClampToInt(height);
        const bool signedHeight = role == 0 || role == 1 || role == 17 || role == 19;
        // The height is recorded for callers that place text by it, such as TextTabNumber. The
        // notation-face roles listed above keep their sign, the others store the magnitude.
        m_fontHeights[role] = signedHeight ? lf.lfHeight : std::abs(lf.lfHeight);
        m_fonts[role].CreateFontIndirect(&lf);
        m_fontCreated[role] = true;
        ++m_fontsMade;
    }
    // Selecting happens on every call, also for a font that already exists, since another role may
    // have been current.
    m_pFontDC->SelectFont(&m_fonts[role]);
}

bool ScoreDrawContext::IsFontRoleCreated(int role) const
{
    return role >= 0 && role < kFontRoleCount && m_fontCreated[role];
}

int ScoreDrawContext::GetFontRoleHeight(int role) const
{
    return role >= 0 && role < kFontRoleCount ? m_fontHeights[role] : 0;
}

const CFont* ScoreDrawContext::GetFontRoleFont(int role) const
{
    // The pointer refers to the cache entry whether or not its font has been made;
    // IsFontRoleCreated tells the difference.
    return role >= 0 && role < kFontRoleCount ? &m_fonts[role] : nullptr;
}

} // namespace bv
