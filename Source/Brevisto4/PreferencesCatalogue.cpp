/*
 * Builds the preferences option set page by page on the IPropertiesOwner it is given.
 * RegisterPreferences creates and titles the set, registers the options that have no page, runs
 * the page functions in order and ends with the score document's catalogue, if a hook supplies
 * one. A page function opens a page, registers an option and then adds its controls. The control
 * calls carry no option id, so a bound control belongs to the option registered last before it,
 * and the order of calls is what ties the two together. The two hooks are shared state and have to
 * be set before the registration runs.
 */
#include "PreferencesCatalogue.h"

#include "CheckedFormat.h"
#include "Score/Model/Properties.h"

#include <QCoreApplication>

#include <utility>

namespace bv {

namespace prefcat {

// The hook is a local static, constructed on the first call, so it can be set during static
// initialisation elsewhere without depending on the order of translation units. The reference lets
// the setter swap the stored value in place.
InstrumentTemplateNamesHook& InstrumentNamesHook()
{
    static InstrumentTemplateNamesHook s_hook;
    return s_hook;
}

// Kept in the same way as the instrument names hook. An empty function means that no document
// catalogue is registered.
DocumentPropertiesHook& DocumentHook()
{
    static DocumentPropertiesHook s_hook;
    return s_hook;
}

// Control bindings.
constexpr int kFree = 0;
// A bound control shows and edits the value of the option registered last; free controls, such as
// captions, have no part in that.
constexpr int kBound = 1;
// A companion goes with the same option next to its bound control: the swatch beside a colour's
// button, or the line to measure above the edit box of the units page.
constexpr int kCompanion = 2;

// The context "QObject" has to match the one in the QT_TRANSLATE_NOOP marks below. With another
// context the lookup finds nothing and Qt hands back the English source text.
CString Translated(const char* pszText)
{
    return CString(QCoreApplication::translate("QObject", pszText));
}

// Keeps the order of the texts, one entry for each, so the position of an entry in the combo box
// is its position in the list at the call.
std::vector<CString> TranslatedList(std::initializer_list<const char*> texts)
{
    std::vector<CString> out;
    for (const char* psz : texts)
        out.push_back(Translated(psz));
    return out;
}

// Rows of one group, top to bottom.
class Rows
{
public:
    // The pitch is the distance from one row top to the next, not the gap between rows. With a
    // pitch of 26 and the usual height of 20 the rows lie at 0 to 20, 26 to 46 and so on, with 6
    // units between them.
    explicit Rows(int nPitch = 26) : m_nPitch(nPitch) {}
    // The next row, from left to right.
    CRect Next(int nLeft = 0, int nRight = 300, int nHeight = 20)
    {
        CRect rect(nLeft, m_nTop, nRight, m_nTop + nHeight);
        // The top advances by one pitch whatever the height, so after a row taller than the pitch
        // the caller has to take an extra row to skip the overlap.
        m_nTop += m_nPitch;
        return rect;
    }
    // A control beside the last row.
    CRect Beside(int nLeft, int nRight, int nHeight = 20) const
    {
        // Next has already moved the top on, so one pitch back is the row it returned last. Before
        // the first Next this would give a negative top.
        const int nTop = m_nTop - m_nPitch;
        return CRect(nLeft, nTop, nRight, nTop + nHeight);
    }
    // Tells where the next row will start without taking it.
    int Top() const { return m_nTop; }

private:
    int m_nPitch;
    int m_nTop = 0;
};

// One check box on a row of its own. The option is registered before the box is added, because the
// box binds to the latest option. A caption id of 0 still takes up a row.
void AddCheckOption(IPropertiesOwner& owner, Rows& rows, UINT nId, bool bDefault, int nCaptionId)
{
    owner.RegisterBool(nId, true, bDefault);
    owner.AddCheckBox(nCaptionId, rows.Next(), kBound);
}

// A combo box of string ids with its caption to the left.
void AddComboOption(IPropertiesOwner& owner, Rows& rows, UINT nId, int nDefault, const std::vector<int>& entries,
                    int nLabelId)
{
    owner.RegisterInt(nId, true, nDefault);
    // The combo box takes the row and the label then goes beside it, so the two calls cannot
    // change places. For the first option the box lies at 200 to 400 with top 0, the row counter
    // moves to 26, and Beside steps back to 0 for the label at 0 to 195.
    owner.AddComboBox(entries, rows.Next(200, 400), kBound, 0);
    owner.AddPushButton(nLabelId, rows.Beside(0, 195), kFree, 0, 0);
}

// One line of the colour tables: the option id, the colour used until the user picks another, and
// the string id of the caption.
struct ColorRow
{
    UINT nId;
    DWORD dwDefault;
    int nCaptionId;
};

// Label, "Change" button and swatch of one colour option.
void AddColorControls(IPropertiesOwner& owner, const CString& strCaption, int nTop, bool bRightColumn)
{
    // The caller registers the colour option just before this call, since both the button and the
    // swatch attach to the latest option. The two branches differ only in their horizontal
    // positions, the right column starting at 242.
    const int nBottom = nTop + 20;
    if (!bRightColumn) {
        owner.AddPushButtonText(strCaption, CRect(0, nTop, 130, nBottom), kFree, 0, 0);
        owner.AddStaticText(52004, CRect(130, nTop, 200, nBottom), kBound);
        owner.AddPushButton(0, CRect(206, nTop, 233, nBottom), kCompanion, 0, 0);
    } else {
        owner.AddPushButtonText(strCaption, CRect(242, nTop, 375, nBottom), kFree, 0, 0);
        owner.AddStaticText(52004, CRect(378, nTop, 448, nBottom), kBound);
        owner.AddPushButton(0, CRect(453, nTop, 480, nBottom), kCompanion, 0, 0);
    }
}

// AddColorControls takes finished text because the channel captions of the MIDI page are formatted
// with a number; the colour tables hold string ids and go through here first.
CString LoadText(int nId)
{
    CString s;
    s.LoadString(static_cast<UINT>(nId));
    return s;
}

// Captions come from string ids, but the entries of the two view combo boxes are source texts
// translated through Qt.
void RegisterUserInterfacePage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50002);
    Rows rows;
    owner.BeginPropertyGroup(53017, CRect(0, 0, 420, 70));
    AddCheckOption(owner, rows, 83, false, 64219);
    AddCheckOption(owner, rows, 8366, false, 0);

    owner.BeginPropertyGroup(52029, CRect(0, 80, 420, 280));
    owner.RegisterInt(8372, true, 1);
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves it unchanged; the
    // lookup happens in TranslatedList when the page is registered.
    owner.AddComboBoxText(TranslatedList({QT_TRANSLATE_NOOP("QObject", "Horizontal"),
                                          QT_TRANSLATE_NOOP("QObject", "Vertical"),
                                          QT_TRANSLATE_NOOP("QObject", "Facing"),
                                          QT_TRANSLATE_NOOP("QObject", "Long View")}),
                          rows.Next(), kBound, 0);
    owner.RegisterInt(8373, true, 0);
    owner.AddComboBoxText(TranslatedList({QT_TRANSLATE_NOOP("QObject", "View TIFF and ENF"),
                                          QT_TRANSLATE_NOOP("QObject", "View TIFF only"),
                                          QT_TRANSLATE_NOOP("QObject", "View ENF only")}),
                          rows.Next(), kBound, 0);
    AddCheckOption(owner, rows, 65, false, 52030);
    AddCheckOption(owner, rows, 66, false, 52032);
    AddCheckOption(owner, rows, 73, true, 22503);
    AddCheckOption(owner, rows, 8377, false, 0);

    owner.BeginPropertyGroup(52035, CRect(0, 290, 420, 330));
    AddCheckOption(owner, rows, kOptionShowTaskWindow, true, 52036);

    owner.BeginPropertyGroup(54050, CRect(0, 340, 420, 460));
    AddCheckOption(owner, rows, 8249, true, 54052);
    AddCheckOption(owner, rows, 8250, true, 54051);
    AddCheckOption(owner, rows, 530, true, 54067);
    AddCheckOption(owner, rows, 8393, false, 0);
}

void RegisterPageTypePage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50028);
    Rows rows;
    owner.BeginPropertyGroup(50029, CRect(0, 0, 420, 80));
    AddComboOption(owner, rows, 50, 0, {46008, 46007, 46009}, 52040);
    AddComboOption(owner, rows, 51, 0, {46005, 46006}, 52041);
}

void RegisterUnitsPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50000);
    Rows rows;
    owner.BeginPropertyGroup(51000, CRect(0, 0, 460, 50));
    AddComboOption(owner, rows, 48, 0, {52000, 52001}, 52002);

    owner.BeginPropertyGroup(51001, CRect(0, 60, 460, 200));
    owner.RegisterDouble(49, true, 4.3);
    // The line to measure: the option's label, without text.
    const int nTop = rows.Top();
    // The line is 3 units high and starts at the top of the row that the following Next takes, so
    // the row counter passes it as a full row.
    owner.AddPushButton(0, CRect(0, nTop, 440, nTop + 3), kCompanion, 0, 0);
    rows.Next();
    // The text is 40 units high but Next moves on by 26, so the row after it is skipped. Here the
    // line lies at 26 to 29, the text at 52 to 92 and the edit box at 104 to 124.
    owner.AddPushButton(52003, rows.Next(0, 440, 40), kFree, 0, 0);
    rows.Next();
    // Option 49 is still the latest one registered, so the edit box binds to it despite the line
    // and the text added in between.
    owner.AddEdit(rows.Next(0, 80), kBound, 0, 0, 100, nullptr, 0);
}

void RegisterColorPage(IPropertiesOwner& owner)
{
    // Table order is the order on the screen, from top to bottom. The ids are out of sequence for
    // that reason and must not be renumbered to match the rows.
    static const ColorRow s_left[] = {
        {1552, 0x000000, 52005}, {1553, 0xCCFFFF, 52006}, {1554, 0x000000, 52007},
        {1555, 0x0000CC, 52008}, {1556, 0x00CC00, 52009}, {1557, 0xCC0000, 52010},
        {1558, 0x999999, 52011}, {1569, 0x86C888, 52033}, {1570, 0xA44142, 64224},
    };
    static const ColorRow s_right[] = {
        {1559, 0x999999, 52012}, {1560, 0x9999FF, 52013}, {1562, 0x99FF99, 52014}, {1563, 0xFF9999, 52015},
        {1564, 0x0BADBF, 52016}, {1568, 0xF9EDD7, 52031}, {1565, 0x6DA4F4, 52017}, {1567, 0x0AD500, 52027},
        {1566, 0xFFFFFF, 52018}, {1561, 0xC0FFFF, 52028},
    };

    owner.BeginPropertyPage(50001);
    owner.BeginPropertyGroup(51002, CRect(0, 0, 490, 300));
    int nTop = 0;
    for (const ColorRow& row : s_left) {
        owner.RegisterDword(row.nId, true, row.dwDefault);
        AddColorControls(owner, LoadText(row.nCaptionId), nTop, false);
        nTop += 28;
    }
    // The right column starts again at the top. Its ten rows, 28 units apart, end at 9 * 28 + 20 =
    // 272, within the group's height of 300.
    nTop = 0;
    for (const ColorRow& row : s_right) {
        owner.RegisterDword(row.nId, true, row.dwDefault);
        AddColorControls(owner, LoadText(row.nCaptionId), nTop, true);
        nTop += 28;
    }

    owner.BeginPropertyGroup(52042, CRect(0, 310, 490, 350));
    owner.RegisterBool(1539, true, false);
    owner.AddCheckBox(52043, CRect(0, 0, 300, 20), kBound);
}

void RegisterMidiPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50005);
    owner.BeginPropertyGroup(12001, CRect(0, 0, 560, 150));

    // A grid: header row of staves, header column of parts per system.
    constexpr int kCellWidth = 110;
    constexpr int kCellPitch = 26;
    // Maps a grid position to a rectangle, leaving 6 units between neighbours. Row 2, column 1
    // gives left 110, top 52, right 214, bottom 72.
    auto cell = [](int nRow, int nColumn) {
        return CRect(nColumn * kCellWidth, nRow * kCellPitch, (nColumn + 1) * kCellWidth - 6,
                     nRow * kCellPitch + 20);
    };
    // The header labels that follow are free controls, so 1872 is still the latest option when the
    // first combo box is added.
    owner.RegisterInt(1872, true, 9);
    // The caption ids run on without a gap: 12002 to 12006 across the top row and 12007 to 12010
    // down the first column.
    for (int i = 0; i < 5; ++i)
        owner.AddPushButton(12002 + i, cell(0, i), kFree, 0, 0);
    for (int i = 0; i < 4; ++i)
        owner.AddPushButton(12007 + i, cell(i + 1, 0), kFree, 0, 0);

    // The hook is asked once and its list serves every combo box of the grid. Without a hook the
    // list is empty, and the options are still registered.
    const std::vector<CString> names = InstrumentNamesHook() ? InstrumentNamesHook()() : std::vector<CString>();
    // nParts is the number of parts in the system and also the grid row; nStaff counts from 0, and
    // column 0 holds the headers, so the box goes into column nStaff + 1.
    struct InstrumentCell
    {
        UINT nId;
        int nDefault;
        int nParts;
        int nStaff;
    };
    // The cells form a triangle, as a system of n parts has n staves to set: 1 + 2 + 3 + 4 = 10
    // options. The entry {1879, 67, 4, 1} lands in row 4, column 2, at left 220 and top 104.
    static const InstrumentCell s_cells[] = {
        {1872, 9, 1, 0},  {1873, 0, 2, 0},  {1874, 1, 2, 1}, {1875, 24, 3, 0}, {1876, 0, 3, 1},
        {1877, 1, 3, 2},  {1878, 66, 4, 0}, {1879, 67, 4, 1}, {1880, 0, 4, 2}, {1881, 1, 4, 3},
    };
    for (const InstrumentCell& c : s_cells) {
        // 1872 is already registered, ahead of the labels.
        if (c.nId != 1872)
            owner.RegisterInt(c.nId, true, c.nDefault);
        owner.AddComboBoxText(names, cell(c.nParts, c.nStaff + 1), kBound, 0);
    }

    owner.BeginPropertyGroup(51005, CRect(0, 160, 490, 380));
    static const DWORD s_channelColors[16] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF,
                                              0x00FFFF, 0x0080FF, 0x808080, 0x000080, 0x008000, 0x800000,
                                              0x808000, 0x800080, 0x008080, 0xC0C0C0};
    // Two columns of eight channels. For i = 10 the option is 1294, the caption counts from 1 and
    // shows channel 11, and the controls go to the right column at top (10 % 8) * 26 = 52.
    for (int i = 0; i < 16; ++i) {
        owner.RegisterDword(static_cast<UINT>(1284 + i), true, s_channelColors[i]);
        AddColorControls(owner, FormatIntegers(51006, "Channel %2u", {i + 1}), (i % 8) * 26, i >= 8);
    }
}

void RegisterAutosavePage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50020);
    owner.BeginPropertyGroup(50021, CRect(0, 0, 420, 140));
    Rows rows(30);
    // One integer option stands behind all four radio buttons, and the last argument of each is
    // the value it represents, 0 to 3. They have to be added before option 116 is registered, or
    // they would bind to that one.
    owner.RegisterInt(kOptionAutosaveRule, true, 0);
    owner.AddRadioButton(50022, rows.Next(0, 100), kBound, 0);
    owner.AddRadioButton(50022, rows.Next(0, 100), kBound, 1);
    owner.AddRadioButton(50025, rows.Next(0, 200), kBound, 2);
    owner.AddRadioButton(50026, rows.Next(0, 200), kBound, 3);

    owner.RegisterInt(116, true, 5);
    // Placed by fixed coordinates beside the first two radio buttons. Tops 0 and 30 repeat the row
    // pitch of 30 set above, so a change of the pitch has to be made here too.
    owner.AddEdit(CRect(110, 0, 170, 20), kBound, PROPCTRL_SPIN, 1, 100, nullptr, 0);
    owner.AddPushButton(50023, CRect(180, 0, 260, 20), kFree, 0, 0);
    owner.RegisterInt(118, true, 30);
    owner.AddEdit(CRect(110, 30, 170, 50), kBound, PROPCTRL_SPIN, 1, 100, nullptr, 0);
    owner.AddPushButton(50024, CRect(180, 30, 260, 50), kFree, 0, 0);
}

void RegisterNotificationsPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50004);
    Rows rows;
    owner.BeginPropertyGroup(51004, CRect(0, 0, 460, 100));
    AddComboOption(owner, rows, 769, 0, {52020, 52021, 52022}, 52023);
    AddCheckOption(owner, rows, 770, true, 52024);
    // Registered without a control, so the option has a default and a value but nothing on this
    // page to edit it.
    owner.RegisterBool(539, true, true);

    owner.BeginPropertyGroup(50003, CRect(0, 110, 460, 200));
    AddCheckOption(owner, rows, 80, true, 52025);
    AddCheckOption(owner, rows, 1061, true, 52026);
    AddCheckOption(owner, rows, 1063, true, 50006);

    owner.BeginPropertyGroup(50007, CRect(0, 210, 460, 280));
    AddComboOption(owner, rows, 1442, 1, {50010, 50011}, 50008);
    AddCheckOption(owner, rows, 1443, true, 50009);

    owner.BeginPropertyGroup(50027, CRect(0, 290, 460, 330));
    AddCheckOption(owner, rows, 81, true, 52034);
}

void RegisterScanningPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(50037);
    owner.BeginPropertyGroup(50037, CRect(0, 0, 420, 60));
    // The option here is a command in place of a value, and the bound text below is the control
    // that belongs to it.
    owner.RegisterCommand(217, kSelectScannerCommand);
    owner.AddStaticText(50068, CRect(0, 0, 200, 24), kBound);
}

void RegisterMp3Page(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(64778);
    Rows rows;
    owner.RegisterInt(8368, true, 2);
    owner.AddComboBoxText(TranslatedList({QT_TRANSLATE_NOOP("QObject", "Mono"),
                                          QT_TRANSLATE_NOOP("QObject", "Stereo"),
                                          QT_TRANSLATE_NOOP("QObject", "Joint Stereo")}),
                          rows.Next(), kBound, 0);
    owner.RegisterInt(8369, true, 1);
    owner.AddComboBoxText(TranslatedList({QT_TRANSLATE_NOOP("QObject", "192 kbit/s (Common, high quality)"),
                                          QT_TRANSLATE_NOOP("QObject", "224 kbit/s (High quality)"),
                                          QT_TRANSLATE_NOOP("QObject", "256 kbit/s (Highest)")}),
                          rows.Next(), kBound, 0);
    owner.RegisterInt(8370, true, 1);
    owner.AddComboBoxText(TranslatedList({QT_TRANSLATE_NOOP("QObject", "OK quality, really fast"),
                                          QT_TRANSLATE_NOOP("QObject", "Good quality, fast"),
                                          QT_TRANSLATE_NOOP("QObject", "Near-best quality, not too slow")}),
                          rows.Next(), kBound, 0);
    owner.RegisterDouble(8371, true, 0.4);
    owner.AddDoubleSpin(rows.Next(0, 100), kBound, 0.0, 10.0);
}

void RegisterDynamicsPage(IPropertiesOwner& owner)
{
    owner.BeginPropertyPage(54008);
    Rows rows(24);
    // The option ids are consecutive, one for each dynamic type. For t = 7 the option is 1031 + 7
    // = 1038 with a default of 80 from the table in DefaultDynamicVolume.
    for (int t = 0; t < 16; ++t) {
        owner.RegisterInt(kOptionFirstDynamicVolume + t, true, DefaultDynamicVolume(static_cast<BYTE>(t)));
        owner.AddSpin(rows.Next(0, 80), kBound, 10, 200);
    }
    static const std::pair<UINT, int> s_ranges[] = {{1028, 70}, {1029, 130}, {1023, 70}, {1024, 130}};
    for (const auto& [nId, nDefault] : s_ranges) {
        owner.RegisterInt(nId, true, nDefault);
        owner.AddSpin(rows.Next(0, 80), kBound, 10, 200);
    }
}

} // namespace prefcat

// Returns the hook that was in place, so a caller can put it back later.
InstrumentTemplateNamesHook SetInstrumentTemplateNamesHook(InstrumentTemplateNamesHook hook)
{
    return std::exchange(prefcat::InstrumentNamesHook(), std::move(hook));
}

// The former hook is returned here as well. A hook set after RegisterPreferences has run has no
// effect on that option set.
DocumentPropertiesHook SetDocumentPropertiesHook(DocumentPropertiesHook hook)
{
    return std::exchange(prefcat::DocumentHook(), std::move(hook));
}

BYTE DefaultDynamicVolume(BYTE nType)
{
    static const BYTE s_volumes[16] = {0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110, 30, 120, 75};
    // The type is unsigned, so one comparison covers the range. A type of 16 or more gets 85; type
    // 13, for example, gets 30 from the table.
    return nType < 16 ? s_volumes[nType] : 85;
}

void RegisterPreferences(IPropertiesOwner& owner)
{
    // Comes first because everything below registers into this set.
    owner.CreateOptionSet(true);
    CString strTitle;
    strTitle.LoadString(kPreferencesTitleId);
    owner.SetOptionSetTitle(strTitle);

    // The karaoke view's options, on no page: colours of the light theme
    // (background, current lyric, lyric text), dashes, ball scrolling, a
    // ball each quarter, text size 40, and the colours of the dark theme.
    owner.RegisterDword(1445, true, RGB(255, 255, 240));
    owner.RegisterDword(1446, true, RGB(200, 0, 0));
    owner.RegisterDword(1447, true, RGB(0, 0, 128));
    owner.RegisterBool(1448, true, true);
    owner.RegisterInt(1449, true, 1);
    owner.RegisterInt(1451, true, 0);
    owner.RegisterInt(1452, true, 2);
    owner.RegisterDword(8385, true, RGB(30, 30, 40));
    owner.RegisterDword(8386, true, RGB(255, 200, 0));
    owner.RegisterDword(8387, true, RGB(220, 220, 220));

    prefcat::RegisterUserInterfacePage(owner);
    prefcat::RegisterPageTypePage(owner);
    prefcat::RegisterUnitsPage(owner);
    prefcat::RegisterColorPage(owner);
    prefcat::RegisterMidiPage(owner);
    prefcat::RegisterAutosavePage(owner);
    prefcat::RegisterNotificationsPage(owner);
    prefcat::RegisterScanningPage(owner);
    prefcat::RegisterMp3Page(owner);
    prefcat::RegisterDynamicsPage(owner);

    // Calling an empty std::function throws, so the hook is tested first.
    if (prefcat::DocumentHook())
        prefcat::DocumentHook()(owner);
}

} // namespace bv
