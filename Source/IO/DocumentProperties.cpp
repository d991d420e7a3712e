/*
 * Registers the numbered properties of a score document together with the dialog controls that
 * edit them. The control calls take no property id, so each bound control follows the Register
 * call of its property, and that order is what pairs them. Small helpers issue such pairs for a
 * combo, check box, spin edit or font list, while Rows hands out the positions.
 * RegisterDocumentOptions opens an option set, adds the text-symbol page, the shared pages and the
 * playback page, and then opens the settings set. RegisterDocumentProperties opens no set itself,
 * so its caller must have one current.
 */
#include "IO/DocumentProperties.h"

#include "Score/Model/Properties.h"

#include <QCoreApplication>

#include <tuple>
#include <vector>

namespace bv {

namespace {

// Control bindings of the registrar.
constexpr int kFree = 0;
// Passed for controls that edit the property registered just before them; labels pass kFree, so
// they can stand between two such pairs.
constexpr int kBound = 1;

constexpr const char kDefaultFace[] = "Times New Roman";

// Rows of one group, top to bottom.
class Rows
{
public:
    // Rows are 26 apart whatever the height, which leaves a gap of 6 at the default height of 20.
    // The first row spans 20 to 40, the second 46 to 66.
    CRect Next(int nLeft, int nRight, int nHeight = 20)
    {
        CRect rect(nLeft, m_nTop, nRight, m_nTop + nHeight);
        m_nTop += 26;
        return rect;
    }
    // Beside the last row.
    CRect Beside(int nLeft, int nRight, int nHeight = 20) const
    {
        // Next has already moved on, so one step is taken back: after the first Next m_nTop is 46
        // and this gives 20. It needs an earlier Next; without one the top would be -6.
        const int nTop = m_nTop - 26;
        return CRect(nLeft, nTop, nRight, nTop + nHeight);
    }

private:
    int m_nTop = 20;
};

// The combo takes the new row and the label then goes beside it, so Next must run before Beside.
// In the calls below the default is always less than the number of entries.
void AddCombo(IPropertiesOwner& owner, Rows& rows, UINT nId, bool bProfile, int nDefault,
              const std::vector<int>& entries, int nLabelId)
{
    owner.RegisterInt(nId, bProfile, nDefault);
    owner.AddComboBox(entries, rows.Next(210, 420), kBound, 0);
    owner.AddStaticText(nLabelId, rows.Beside(10, 205), kFree);
}

void AddCheck(IPropertiesOwner& owner, Rows& rows, UINT nId, bool bProfile, bool bDefault, int nCaptionId)
{
    owner.RegisterBool(nId, bProfile, bDefault);
    owner.AddCheckBox(nCaptionId, rows.Next(10, 420), kBound);
}

void AddSpinEdit(IPropertiesOwner& owner, Rows& rows, UINT nId, bool bProfile, int nDefault, int nMin, int nMax,
                 int nLabelId)
{
    owner.RegisterInt(nId, bProfile, nDefault);
    // Here the label takes the new row and the edit goes beside it, because the label's rectangle
    // is handed over with the edit. It is a local, so the pointer is valid only until this
    // function returns.
    const CRect label = rows.Next(10, 205);
    owner.AddEdit(rows.Beside(210, 290), kBound, PROPCTRL_SPIN, nMin, nMax, &label, nLabelId);
}

// Adds no label; callers place their own. The entry list is empty because the flag asks for the
// installed font families.
void AddFontCombo(IPropertiesOwner& owner, const CRect& rect, UINT nId, bool bProfile, const char* pszDefault)
{
    owner.RegisterString(nId, bProfile, CString(pszDefault), false);
    owner.AddComboBoxText({}, rect, kBound, docprop::kFontComboFlag);
}

struct FontRow
{
    int nLabelId;
    // A row occupies five consecutive ids: 8256 is the font, 8257 bold, 8258 italic, 8259
    // underline and 8260 size. A new row needs five ids that nothing else uses.
    UINT nFontId; // bold, italic, underline and size follow
    const char* pszFace;
    bool bBold;
    bool bItalic;
};

void RegisterTextSymbolsPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(54005);
    owner.BeginPropertyGroup(54005, CRect(0, 0, 560, 250));
    static const FontRow s_rows[] = {
        {54006, docprop::kMultimeasureRestFont, kDefaultFace, true, true},
        {54007, docprop::kTupletFont, kDefaultFace, true, true},
        {54008, docprop::kDynamicsFont, kDefaultFace, true, true},
        {54009, docprop::kCodaFont, kDefaultFace, true, true},
        {54010, docprop::kTempoFont, kDefaultFace, true, true},
        {54018, docprop::kExpressionFont, kDefaultFace, false, true},
        {53010, docprop::kMeasureNumberFont, "Arial", false, false},
    };
    int nTop = 40;
    bool bFirst = true;
    for (const FontRow& row : s_rows) {
        // False for the profile argument, here and for the rest of this page, unlike the shared
        // properties.
        AddFontCombo(owner, CRect(130, nTop, 300, nTop + 20), row.nFontId, false, row.pszFace);
        if (bFirst) {
            // Column labels above the first row.
            static const int s_columns[] = {54011, 54012, 54013, 54014, 54015};
            // Left edges of the column captions; the check boxes below start 10 further right, at
            // 320, 370 and 420.
            static const int s_left[] = {130, 310, 360, 410, 470};
            for (int i = 0; i < 5; ++i)
                owner.AddStaticText(s_columns[i], CRect(s_left[i], 15, s_left[i] + 80, 35), kFree);
            bFirst = false;
        }
        owner.AddStaticText(row.nLabelId, CRect(10, nTop, 125, nTop + 20), kFree);
        owner.RegisterBool(row.nFontId + 1, false, row.bBold);
        owner.AddCheckBoxText(CString(), CRect(320, nTop, 340, nTop + 20), kBound);
        owner.RegisterBool(row.nFontId + 2, false, row.bItalic);
        owner.AddCheckBoxText(CString(), CRect(370, nTop, 390, nTop + 20), kBound);
        // Underline starts off in every row, so FontRow has no field for it.
        owner.RegisterBool(row.nFontId + 3, false, false);
        owner.AddCheckBoxText(CString(), CRect(420, nTop, 440, nTop + 20), kBound);
        owner.RegisterInt(row.nFontId + 4, false, 100);
        owner.AddEdit(CRect(470, nTop, 540, nTop + 20), kBound, PROPCTRL_SPIN, 10, 300, nullptr, 0);
        nTop += 26;
    }
    // After seven rows nTop is 40 + 7 * 26 = 222, so the button starts at 232 and moves down with
    // each row added to the table.
    owner.RegisterCommand(docprop::kTextStylesCommandItem, docprop::kTextStylesCommand);
    owner.AddPushButton(46033, CRect(10, nTop + 10, 160, nTop + 34), kBound, 0, 0);
}

void RegisterPlaybackPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(53017);
    Rows rows;
    owner.BeginPropertyGroup(61607, CRect(0, 0, 440, 60));
    AddCombo(owner, rows, docprop::kLockToTimeSignature, false, 0, {61605, 61606}, 61604);
    owner.BeginPropertyGroup(61610, CRect(0, 70, 440, 110));
    AddCheck(owner, rows, docprop::kSwingPairs, false, false, 61611);
    owner.BeginPropertyGroup(61612, CRect(0, 120, 440, 260));
    AddCheck(owner, rows, docprop::kRandomize, false, false, 61613);
    // Both sliders run from 1 to 50, and their defaults of 5 and 15 must stay in that range. The
    // format shows the value with a percent sign, as in "15%".
    for (const auto& [nId, nDefault, nLabelId] :
         {std::tuple{docprop::kRandomStartTime, 5, 61614}, std::tuple{docprop::kRandomVelocity, 15, 61615}}) {
        owner.RegisterInt(nId, false, nDefault);
        const CRect slider = rows.Next(210, 380);
        const CRect value = rows.Beside(385, 430);
        owner.AddSlider(slider, 1, 50, kBound, 1, &value, "%d%%");
        owner.AddStaticText(nLabelId, rows.Beside(10, 205), kFree);
    }
    // Has its own property and an empty caption, so AddCheck, which needs a caption id, does not
    // fit.
    owner.RegisterBool(docprop::kRandomizeContext, false, false);
    owner.AddCheckBoxText(CString(), rows.Next(10, 40), kBound);
}

} // namespace

void RegisterDocumentProperties(IPropertiesOwner& owner)
{
    // Passed with each property of the shared catalogue. Each page below has its own block, so its
    // Rows starts at the top again.
    constexpr bool kProfile = true;
    {
        owner.BeginPropertyPage(53002);
        Rows rows;
        owner.BeginPropertyGroup(53003, CRect(0, 0, 440, 50));
        AddCombo(owner, rows, docprop::kPartNames, kProfile, 5, {53005, 53006, 53009, 53026, 53007, 53008}, 53004);
        owner.BeginPropertyGroup(53010, CRect(0, 60, 440, 150));
        AddCheck(owner, rows, docprop::kNumberFirstMeasure, kProfile, true, 53011);
        AddSpinEdit(owner, rows, docprop::kFirstMeasureNumber, kProfile, 1, 0, 100, 53012);
        AddCombo(owner, rows, docprop::kMeasureNumbers, kProfile, 2, {53013, 53014, 53015}, 53016);
        owner.BeginPropertyGroup(53022, CRect(0, 160, 440, 200));
        AddCombo(owner, rows, docprop::kShowClefs, kProfile, 0, {53024, 53025}, 53023);
        owner.BeginPropertyGroup(54033, CRect(0, 210, 440, 250));
        AddCombo(owner, rows, docprop::kLyricAppearance, kProfile, 0, {54035, 54036}, 54034);
        owner.BeginPropertyGroup(54037, CRect(0, 260, 440, 300));
        AddCombo(owner, rows, docprop::kCrossStaffLineStyle, kProfile, 0, {54039, 54049}, 54038);
        owner.BeginPropertyGroupText(CString(QCoreApplication::translate("QObject", "Auto-spacing")),
                                     CRect(0, 310, 440, 350));
        // AddCheck takes a string id, but this caption comes from Qt's translation, so the
        // register and add pair is written out here.
        owner.RegisterBool(docprop::kConstrainMeasureWidths, kProfile, true);
        owner.AddCheckBoxText(CString(QCoreApplication::translate("QObject", "Constrain measure widths")),
                              rows.Next(10, 420), kBound);
        owner.BeginPropertyGroup(54053, CRect(0, 360, 440, 460));
        AddCheck(owner, rows, docprop::kMinimizeReformatting, kProfile, true, 54054);
        AddCheck(owner, rows, docprop::kDisplayRhythmicErrors, kProfile, true, 54066);
        AddCheck(owner, rows, docprop::kSuggestAutoTuplets, kProfile, true, 54068);
    }
    {
        owner.BeginPropertyPage(53001);
        Rows rows;
        owner.BeginPropertyGroup(54001, CRect(0, 0, 440, 80));
        AddCombo(owner, rows, docprop::kTripletAngle, kProfile, 0, {55008, 55009, 55010, 55011}, 55012);
        AddCheck(owner, rows, docprop::kTripletInsideBracket, kProfile, false, 55024);
        owner.BeginPropertyGroup(54070, CRect(0, 90, 440, 170));
        AddFontCombo(owner, rows.Next(210, 420), docprop::kOctavaFont, kProfile, kDefaultFace);
        owner.AddStaticText(54011, rows.Beside(10, 205), kFree);
        AddSpinEdit(owner, rows, docprop::kOctavaSize, kProfile, 100, 10, 300, 54015);
        owner.BeginPropertyGroup(54003, CRect(0, 180, 440, 220));
        AddCheck(owner, rows, docprop::kOverlapNotes, kProfile, true, 54004);
    }
    {
        owner.BeginPropertyPage(54019);
        Rows rows;
        owner.BeginPropertyGroup(54019, CRect(0, 0, 440, 140));
        AddCombo(owner, rows, docprop::kPageNumbersShow, kProfile, 2, {54020, 54021, 54022}, 54032);
        // The caption ids are not in ascending order; sorting them would reorder the combo.
        AddCombo(owner, rows, docprop::kPageNumbersHorizontal, kProfile, 2, {54024, 54025, 54023, 54026, 54027},
                 54029);
        AddCombo(owner, rows, docprop::kPageNumbersVertical, kProfile, 1, {54030, 54031}, 54028);
        AddSpinEdit(owner, rows, docprop::kFirstPageNumber, kProfile, 1, 1, 10000, 55025);
    }
}

void RegisterDocumentOptions(IPropertiesOwner& owner)
{
    // Must come first, as the three page functions register into the set that is current.
    owner.CreateOptionSet(false);
    CString strTitle;
    strTitle.LoadString(docprop::kDocumentPreferencesTitleId);
    owner.SetOptionSetTitle(strTitle);
    RegisterTextSymbolsPage(owner);
    RegisterDocumentProperties(owner);
    RegisterPlaybackPage(owner);

    // From here on registrations go to the settings set. The remembered value has no control, and
    // its default of 2 matches that of kMeasureNumbers.
    owner.CreateSettingSet(false);
    owner.RegisterInt(docprop::kRememberedMeasureNumbers, false, 2);
}

} // namespace bv
