/*
 * Describes the program's five menu bars as nested value trees and turns one of them into CMenu
 * objects on request. Small helpers make items, separators and sub-menus, a function for each bar
 * assembles them, and BuildMenuTable files the results under their menu ids. The table is built on
 * first use and then shared, while LoadMenuTable makes new CMenu objects from it on each call.
 * Texts are translated during that one build, so translators must be installed before it.
 * Sub-menus given just by id are filled from the popup table, which has to be registered before
 * the menus are built.
 */
#include "MenuTable.h"

#include "AfxString.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "PopupMenus.h"

#include <QObject>

#include <utility>

namespace bv {

// 0 stands for "no id": separators, sub-menus with their own items and entries that hold a
// callback all give it. LoadMenuTable relies on this to tell a popup reference from a menu written
// out here.
UINT MenuItemDef::CommandId() const
{
    if (const UINT* pID = std::get_if<UINT>(&command))
        return *pID;
    return 0;
}

bool MenuItemDef::HasCallback() const
{
    const Callback* pFn = std::get_if<Callback>(&command);
    // An entry can hold the callback alternative and still have an empty function in it, so both
    // the alternative and its content are tested.
    return pFn && *pFn;
}

// Copies the entry and, by recursion, everything below it into the form CMenu::BuildFromResource
// takes. The Tile menu, for example, becomes a Popup node with id 0 and three Command children.
// The recursion ends at entries whose items are empty.
MenuResourceNode MenuItemDef::ToResourceNode() const
{
    MenuResourceNode node;
    // A kind outside the three known ones is treated as a plain command.
    switch (kind) {
    case MenuItemKind::Separator:
        node.nKind = MenuResourceNode::Separator;
        break;
    case MenuItemKind::Popup:
        node.nKind = MenuResourceNode::Popup;
        break;
    case MenuItemKind::Item:
    default:
        node.nKind = MenuResourceNode::Command;
        break;
    }
    // Set for popups too: a Popup node with an id and no children is how an MtRef sub-menu appears
    // in the result, as with "&Zoom" and 63577. Dropping the id here would leave such a sub-menu
    // with nothing to identify its contents.
    node.nID = CommandId();
    // The command holds either an id or a callback, so a node that gets fnRun here has nID 0.
    if (const Callback* pFn = std::get_if<Callback>(&command))
        node.fnRun = *pFn;
    node.strText = text;
    node.children.reserve(items.size());
    // Children keep the order of the table, which is the order the menu shows them in.
    for (const MenuItemDef& item : items)
        node.children.push_back(item.ToResourceNode());
    return node;
}

namespace menutable_detail {

// Looks the text up in the QObject translation context at the moment of the call. The English text
// is the key, so changing even an ampersand or a tab in a menu text detaches it from its
// translation.
QString MtTr(const char* text)
{
    return QObject::tr(text);
}

// In the text, an ampersand marks the access key and whatever follows a tab is the shortcut shown
// beside the entry: "&Stop" has access key S, and "&Rewind\t," shows a comma. The nID parameter is
// a UINT, so the assignment picks the alternative that CommandId looks for.
MenuItemDef MtItem(UINT nID, const char* text)
{
    MenuItemDef def;
    def.kind = MenuItemKind::Item;
    def.command = nID;
    def.text = MtTr(text);
    return def;
}

// Text and command keep their defaults, so the resulting node has id 0.
MenuItemDef MtSep()
{
    MenuItemDef def;
    def.kind = MenuItemKind::Separator;
    return def;
}

// Leaves the command unset, which makes CommandId return 0 and has the menu built from these
// items. An id set here would make LoadMenuTable load a top-level menu by that id and pass over
// the items.
MenuItemDef MtSub(const char* text, std::vector<MenuItemDef> items)
{
    MenuItemDef def;
    def.kind = MenuItemKind::Popup;
    def.text = MtTr(text);
    def.items = std::move(items);
    return def;
}

// A sub-menu supplied whole by the popup table.
MenuItemDef MtRef(const char* text, UINT nIDPopup)
{
    MenuItemDef def;
    def.kind = MenuItemKind::Popup;
    def.command = nIDPopup;
    def.text = MtTr(text);
    return def;
}

// The bars share this menu but word the reset entry differently: "Reset to" in the main bar,
// "Revert to" in the others. The command is 64526 in each case.
MenuItemDef MtHelpMenu(const char* resetText)
{
    // Assembled by hand because MtItem takes an untranslated C string, while the About text is a
    // finished QString with the program title already in it.
    MenuItemDef about;
    about.kind = MenuItemKind::Item;
    // The cast makes the value a UINT, the type CommandId asks the variant for; a bare literal
    // would be an int.
    about.command = UINT(57664);
    about.text = GetAboutMenuText();
    return MtSub("&Help", {
        MtSub("Brevisto Online Help", {
            MtItem(648007, "Table of Contents"),
            MtItem(648008, "Search by keyword"),
            MtItem(648009, "Index"),
            MtItem(648010, "Keyboard shortcuts"),
            MtItem(648011, "Getting started"),
        }),
        MtItem(336, "Check for &Updates..."),
        MtSep(),
        MtItem(64526, resetText),
        about,
    });
}

// Shared by MtWindowMenu and the score bar's own Window menu, so a change here reaches both.
MenuItemDef MtTileMenu()
{
    return MtSub("&Tile", {MtItem(57651, "&Horizontally"), MtItem(57652, "&Vertically"), MtItem(57649, "&Smart")});
}

// Used by the image, MIDI and karaoke bars. The score bar writes its Window menu out because it
// puts view and split entries in the middle, so a change here must be repeated there.
MenuItemDef MtWindowMenu()
{
    return MtSub("&Window", {
        MtItem(32899, "Task Window..."),
        MtSep(),
        MtItem(57650, "&Cascade"),
        MtTileMenu(),
        MtItem(64309, "Tabbed View"),
    });
}

// For the main and image bars, which offer set-up, panic and jukebox but no play, stop or rewind.
// The ids are those of the longer playback lists, so the commands are the same ones.
MenuItemDef MtShortPlaybackMenu()
{
    return MtSub("Playback", {
        MtItem(22433, "Playback &Setup..."),
        MtItem(22444, "MIDI Panic"),
        MtSep(),
        MtItem(22445, "Jukebox..."),
    });
}

// Used by all five bars, each of which has it first in its File menu.
MenuItemDef MtNewMenu()
{
    return MtSub("&New", {MtItem(57600, "New E&NF..."), MtItem(32923, "New &MIDI")});
}

// Used by the main, score and image bars; the MIDI and karaoke File menus have no scanning or
// recognition entries.
MenuItemDef MtScanMenu()
{
    return MtSub("&Scan Music", {MtItem(32867, "&Acquire..."), MtItem(32868, "&Select Scanner...")});
}

// Entries of the MIDI menu bar's "&Playback"; the karaoke bar repeats them.
std::vector<MenuItemDef> MtMidiPlaybackEntries()
{
    return {
        MtItem(32881, "Set Play &Range..."),
        MtSep(),
        MtItem(32869, "&Play\tSpace"),
        MtItem(32870, "&Stop"),
        MtItem(32871, "&Rewind\t,"),
        MtSep(),
        MtItem(32872, "&Playback console..."),
        MtItem(32935, "Floating &Mini-Console..."),
        MtItem(22433, "Playback &Setup..."),
        MtItem(22474, "Metronome Settings..."),
        MtItem(22444, "MIDI Panic"),
        MtSep(),
        MtItem(22445, "Jukebox..."),
    };
}

// The smallest bar: File has no Close, Save or Print, and Edit holds nothing but the program
// preferences, without Undo or clipboard commands. Like the other bars, it lists its menus from
// left to right.
std::vector<MenuItemDef> MtMainBar()
{
    return {
        MtSub("&File", {
            MtNewMenu(),
            MtItem(57601, "&Open..."),
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtScanMenu(),
            MtItem(32863, "&Recognize..."),
            MtSep(),
            MtItem(57616, "Recent ENF Files"),
            MtSep(),
            MtItem(57665, "Quit Brevisto 64"),
        }),
        MtSub("&Edit", {MtItem(35023, "Program Preferences...")}),
        MtShortPlaybackMenu(),
        MtHelpMenu("Reset to Factory Settings..."),
    };
}

// Two sub-menus, "&Zoom" (63577) and "Scan View Window" (380), are references whose contents come
// from the popup table, so their entries have to be changed there. An id is not unique within a
// bar: 32899 stands in both File and Window here, so a search by id can meet it twice. The
// playback list is separate from MtMidiPlaybackEntries and words some shared commands differently:
// 32869 is "Play-Pause" here and "&Play" there.
std::vector<MenuItemDef> MtScoreBar()
{
    return {
        MtSub("&File", {
            MtNewMenu(),
            MtItem(57601, "&Open..."),
            MtItem(57602, "&Close"),
            MtItem(57603, "&Save"),
            MtItem(57604, "Save &As..."),
            MtItem(64719, "Save as MP3..."),
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtScanMenu(),
            MtItem(32863, "&Recognize..."),
            MtSep(),
            MtItem(57607, "&Print..."),
            MtSep(),
            MtItem(57616, "Recent ENF Files"),
            MtSep(),
            MtItem(57665, "Quit Brevisto 64"),
        }),
        MtSub("&Edit", {
            MtItem(57643, "&Undo"),
            MtItem(57644, "&Redo"),
            MtSep(),
            MtItem(57635, "Cu&t"),
            MtItem(57634, "&Copy"),
            MtItem(57637, "&Paste"),
            MtItem(57639, "Paste &Replace"),
            MtItem(57632, "&Delete"),
            MtItem(57642, "Select &All"),
            MtSep(),
            MtItem(32821, "Score Properties..."),
            MtItem(32947, "&Format Score..."),
            MtItem(32946, "System Manager..."),
            MtItem(35025, "Staff Spacing..."),
            MtItem(32939, "Part &Linking..."),
            MtSep(),
            MtSub("&Bracketing", {MtItem(32951, "&None"), MtItem(32952, "&Brace"), MtItem(32953, "&Grand Staff")}),
            MtItem(906, "Add empty pages..."),
            MtItem(32853, "&Unify Signatures...\tU"),
            MtSep(),
            MtItem(32892, "Restore Defa&ult Voices"),
            MtItem(32888, "Score &Header..."),
            MtItem(32889, "Default &Tempo..."),
            MtItem(33174, "Automatic Drum Track..."),
            MtSep(),
            MtSub("Edit &Mode", {
                MtItem(375, "&Zoom"),
                MtItem(32855, "S&elect\tO"),
                MtItem(32834, "&Insert\tC"),
                MtItem(32836, "Delete by &Group\tX"),
                MtItem(33186, "&Properties\tEsc"),
                MtItem(33207, "&Hand\tShift+H"),
                MtItem(32957, "Nudge mode\tShift"),
                MtSep(),
                MtItem(63505, "Auto-Spacing"),
                MtItem(63506, "Auto-Beaming"),
            }),
            MtSub("&Special", {
                MtItem(63545, "Apply Auto-Spacing\tShift+A"),
                MtItem(63546, "Apply Auto-Beaming"),
                MtSep(),
                MtItem(32776, "&Beam Notes\tB"),
                MtItem(63547, "Change Half-beam Direction\tF"),
                MtItem(32901, "&Vertical Alignment\tY"),
                MtItem(32936, "Split Voices\tH"),
                MtItem(32837, "&Flip Stem\tS"),
                MtItem(32900, "&Delete Selected Articulations\tG"),
                MtItem(63502, "&Swap Stems\tL"),
            }),
            MtSep(),
            MtItem(35024, "Document Preferences..."),
            MtItem(35023, "Program Preferences..."),
        }),
        MtSub("&View", {
            MtSub("Show", {
                MtItem(32918, "Active Staff"),
                MtItem(32960, "Error Measures"),
                MtSub("Part Names", {
                    MtItem(63585, "1st System Abbreviations"),
                    MtItem(63580, "Part Names and Abbreviations"),
                    MtItem(63581, "Part Names Only"),
                    MtItem(63582, "Part Abbreviations Only"),
                    MtItem(63583, "Part Numbers"),
                    MtItem(63584, "Do Not Show"),
                }),
                MtItem(63591, "Measure Numbers"),
                MtItem(64310, "Margins"),
            }),
            MtSep(),
            MtItem(32814, "&Associate Image Files..."),
            MtItem(32815, "Image &Information..."),
            MtSub("View Mode", {
                MtItem(904, "Horizontal"),
                MtItem(905, "Vertical"),
                MtItem(903, "Facing"),
                MtItem(902, "Long View"),
            }),
            MtSep(),
            MtItem(32808, "&Next Page"),
            MtItem(32807, "&Previous Page"),
            MtItem(32876, "&Go To..."),
            MtSep(),
            MtRef("&Zoom", 63577),
            MtSep(),
            MtItem(33133, "&Overview"),
            MtItem(33131, "&Piano Roll"),
            MtItem(33132, "&Event List"),
        }),
        MtSub("&Playback", {
            MtItem(32881, "Set Play &Range..."),
            MtSep(),
            MtItem(32869, "Play-Pause\tSpace"),
            MtItem(32870, "Stop"),
            MtItem(32871, "Rewind\t,"),
            MtSep(),
            MtItem(32872, "Playback Console..."),
            MtItem(32935, "Floating &Mini-Console..."),
            MtSep(),
            MtItem(22433, "Playback &Setup..."),
            MtItem(22474, "Metronome Settings..."),
            MtItem(22446, "Percussion Map..."),
            MtItem(22444, "MIDI Panic"),
            MtSep(),
            MtItem(22445, "Jukebox..."),
            MtSep(),
            MtItem(32800, "Ra&ndomizer"),
            MtItem(32794, "S&wing"),
            MtItem(32770, "Play as written"),
            MtSep(),
            MtItem(32988, "&Velocity"),
            MtItem(32991, "&Reset Velocity"),
            MtSub("&Normalize Velocity", {
                MtItem(33140, "&20%"),
                MtItem(33141, "&40%"),
                MtItem(33142, "&60%"),
                MtItem(33143, "&80%"),
            }),
            MtItem(32989, "Ru&bato"),
            MtItem(32992, "R&eset Rubato"),
        }),
        MtSub("&Window", {
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtRef("Scan View Window", 380),
            MtSub("View Panes", {
                MtItem(33218, "View TIFF and ENF"),
                MtItem(33219, "View ENF only"),
                MtItem(33220, "View TIFF only"),
            }),
            MtSub("Split screen", {MtItem(852, "Horizontal"), MtItem(853, "Vertical")}),
            MtSep(),
            MtItem(57650, "&Cascade"),
            MtTileMenu(),
            MtItem(64309, "Tabbed View"),
        }),
        MtHelpMenu("Revert to Factory Settings..."),
    };
}

// Zoom is written out here with twelve fixed steps, 40270 for 8% up to 40281 for 400%, whereas the
// score bar refers to a popup for its own. The two Zoom menus therefore have to be maintained
// separately.
std::vector<MenuItemDef> MtImageBar()
{
    // "Save as PDF..." (34106) is left out: no module handles it.
    return {
        MtSub("&File", {
            MtNewMenu(),
            MtItem(57601, "&Open..."),
            MtItem(57602, "&Close"),
            MtItem(57603, "&Save"),
            MtItem(57604, "Save &As..."),
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtScanMenu(),
            MtItem(32863, "&Recognize..."),
            MtSep(),
            MtItem(57607, "&Print..."),
            MtSep(),
            MtItem(57616, "Recent ENF Files"),
            MtSep(),
            MtItem(57665, "Quit Brevisto 64"),
        }),
        MtSub("&Edit", {
            MtItem(57643, "&Undo"),
            MtItem(57644, "&Redo"),
            MtSep(),
            MtItem(57635, "Cu&t"),
            MtItem(57634, "&Copy"),
            MtItem(57637, "&Paste"),
            MtItem(57632, "&Delete"),
            MtItem(57642, "Select &All"),
            MtSep(),
            MtItem(32805, "&Crop"),
            MtItem(32771, "&Invert"),
            MtSub("&Rotate", {MtItem(142, "&Left"), MtItem(143, "&Right"), MtItem(141, "&Any...")}),
            MtItem(365, "Delete Pa&ge"),
            MtSep(),
            MtItem(371, "&Selection"),
            MtItem(372, "&Line"),
            MtItem(373, "&Brush"),
            MtItem(374, "&Deskew"),
            MtSep(),
            MtSub("Selection &Mode", {MtItem(32801, "&Opaque"), MtItem(32797, "&Transparent")}),
            MtSub("&Pen Color", {MtItem(32798, "&Black"), MtItem(32802, "&White")}),
            MtSep(),
            MtItem(34107, "Convert To B/W"),
        }),
        MtSub("&View", {
            MtItem(32815, "Image &Information..."),
            MtSep(),
            MtItem(32808, "&Next Page"),
            MtItem(32807, "&Previous Page"),
            MtSep(),
            MtSub("&Zoom", {
                MtItem(40270, "8%"),  MtItem(40271, "10%"),  MtItem(40272, "12%"),  MtItem(40273, "14%"),
                MtItem(40274, "16%"), MtItem(40275, "20%"),  MtItem(40276, "25%"),  MtItem(40277, "33%"),
                MtItem(40278, "50%"), MtItem(40279, "100%"), MtItem(40280, "200%"), MtItem(40281, "400%"),
            }),
        }),
        MtWindowMenu(),
        MtShortPlaybackMenu(),
        MtHelpMenu("Revert to Factory Settings..."),
    };
}

// The "&Snap to" ids do not follow the order shown: Quarter, the fourth entry, is 22406, while
// 22404 is Eighth. Counting on from 22401 by position would give the wrong note value, so take the
// id itself.
std::vector<MenuItemDef> MtMidiBar()
{
    return {
        MtSub("&File", {
            MtNewMenu(),
            MtItem(57601, "&Open..."),
            MtItem(57602, "&Close"),
            MtItem(57603, "&Save"),
            MtItem(57604, "Save &As..."),
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtItem(57616, "Recent ENF Files"),
            MtSep(),
            MtItem(57665, "Quit Brevisto 64"),
        }),
        MtSub("&Edit", {
            MtItem(57643, "&Undo"),
            MtItem(57644, "&Redo"),
            MtSep(),
            MtItem(22458, "S&elect..."),
            MtItem(57642, "Select A&ll"),
            MtItem(57635, "Cu&t"),
            MtItem(57634, "&Copy"),
            MtItem(57637, "&Paste"),
            MtItem(22457, "Paste &Special..."),
            MtItem(57632, "&Delete"),
            MtItem(22460, "Delete &Track"),
            MtSep(),
            MtItem(22465, "&Velocity/Duration..."),
            MtSub("Durations", {MtItem(22416, "Tick Number"), MtItem(22417, "Measure:Beat:Tick")}),
            MtSub("Velocities", {MtItem(22414, "Value 0-127"), MtItem(22415, "Percent")}),
            MtSep(),
            MtItem(22464, "Pro&gram Change..."),
            MtItem(22466, "Create &Automatic Drum Track Pattern"),
        }),
        MtSub("&View", {
            MtItem(32940, "Show &Track 0"),
            MtItem(22400, "Sync&hronize"),
            MtItem(33216, "Show Actual Playback"),
        }),
        MtSub("&Options", {
            MtSub("&Snap to", {
                MtItem(22401, "Nothing"),
                MtItem(22402, "Whole"),
                MtItem(22403, "Half"),
                MtItem(22406, "Quarter"),
                MtItem(22404, "Eighth"),
                MtItem(22405, "Eighth Triplet"),
                MtItem(22407, "Sixteenth"),
                MtItem(22408, "Sixteenth Triplet"),
                MtItem(22409, "32nd"),
                MtItem(22410, "32nd Triplet"),
            }),
            MtItem(22418, "&File Settings..."),
            MtItem(32924, "S&huttle on"),
        }),
        MtSub("&Playback", MtMidiPlaybackEntries()),
        MtWindowMenu(),
        MtHelpMenu("Revert to Factory Settings..."),
    };
}

// Has no Edit menu. Overview, Piano Roll and Event List carry the score bar's ids, and
// "Sync&hronize" (22400) is shared with the MIDI bar. The playback entries are the MIDI bar's, but
// under the title "Playback" without an access key, which is also a different translation key from
// "&Playback".
std::vector<MenuItemDef> MtKaraokeBar()
{
    return {
        MtSub("&File", {
            MtNewMenu(),
            MtItem(57601, "&Open..."),
            MtItem(57602, "&Close"),
            MtItem(57603, "&Save"),
            MtItem(57604, "Save &As..."),
            MtItem(64719, "Save as MP3..."),
            MtItem(32899, "Task Window..."),
            MtSep(),
            MtItem(57616, "Recent ENF Files"),
            MtSep(),
            MtItem(57665, "Quit Brevisto 64"),
        }),
        MtSub("&View", {
            MtItem(22400, "Sync&hronize"),
            MtSep(),
            MtItem(33133, "&Overview"),
            MtItem(33131, "&Piano Roll"),
            MtItem(33132, "&Event List"),
        }),
        MtSub("&Options", {
            MtSub("&Colors", {
                MtItem(57406, "&Background..."),
                MtItem(57407, "&Current lyric..."),
                MtItem(57408, "&Lyric text..."),
            }),
            MtSub("&Text size", {
                MtItem(57394, "Lar&gest"),
                MtItem(57395, "&Larger"),
                MtItem(57396, "&Medium"),
                MtItem(57397, "&Smaller"),
                MtItem(57398, "Sm&allest"),
            }),
            MtSub("&Ball frequency", {
                MtItem(57399, "Quarter"),
                MtItem(57400, "Eighth"),
                MtItem(57401, "Sixteenth"),
            }),
            MtSub("&Scrolling", {MtItem(57403, "&Lyrics..."), MtItem(57404, "&Ball")}),
            MtItem(57402, "Show &dashes"),
        }),
        MtSub("Playback", MtMidiPlaybackEntries()),
        MtWindowMenu(),
        MtHelpMenu("Revert to Factory Settings..."),
    };
}

// Runs while GetMenuTable initialises its static, so nothing called from here may call
// GetMenuTable: entering that initialisation again on the same thread is undefined behaviour.
MenuTable BuildMenuTable()
{
    // The About text first: every Help menu copies it.
    (void)GetAboutMenuText();
    // The keys are the ids callers pass to LoadMenuTable. A new bar needs a line here, or its id
    // yields an empty list. Key 271, for example, gives the karaoke bar's six menus: File, View,
    // Options, Playback, Window and Help.
    MenuTable table;
    table[128] = MtMainBar();
    table[129] = MtScoreBar();
    table[130] = MtImageBar();
    table[20753] = MtMidiBar();
    table[271] = MtKaraokeBar();
    return table;
}

} // namespace menutable_detail

// Composed once and kept, so a later change of language or title does not show.
const QString& GetAboutMenuText()
{
    static const QString s_text = [] {
        CString title;
        // This 128 is a string id and has nothing to do with the menu key 128 in BuildMenuTable.
        title.LoadString(128);
        // For a title "Abc" the untranslated result is "&About Abc ...". The blank after "About"
        // belongs to the translated text, so a translation has to keep it or the title runs into
        // the word before it.
        return menutable_detail::MtTr("&About ") + title.ToQString() + QStringLiteral(" ...");
    }();
    return s_text;
}

// The reference stays valid until the program's statics are destroyed. Initialisation of a local
// static is thread-safe in C++, and the table is const afterwards.
const MenuTable& GetMenuTable()
{
    static const MenuTable s_table = menutable_detail::BuildMenuTable();
    return s_table;
}

// Gives one CMenu for each top-level entry of the bar, or an empty list for an unknown id. No
// pointer is kept here, so the new objects are left to the caller, and calling again for the same
// id makes a second set. Code that needs the same objects again has to hold on to the first
// result.
QList<CMenu*> LoadMenuTable(UINT nIDMenu)
{
    QList<CMenu*> menus;
    // Table keys are signed 32-bit numbers. An id above the limit would turn negative in the cast
    // below, 0xFFFFFFFF becoming -1, so it is turned away before the lookup.
    if (nIDMenu > 0x7FFFFFFFu)
        return menus;
    const MenuTable& table = GetMenuTable();
    const auto it = table.find(static_cast<std::int32_t>(nIDMenu));
    // An unknown id leaves before the popup table is registered. For a known one the registration
    // is requested on each call, so it has to tolerate being repeated.
    if (it == table.end())
        return menus;

    // Sub-menus that name a popup id are resolved through the popup table.
    RegisterPopupMenuTable();

    // The list follows the table's order, so its index 0 is the leftmost menu, File in all five
    // bars.
    for (const MenuItemDef& entry : it->second) {
        auto* pMenu = new CMenu(nullptr);
        const UINT nIDPopup = entry.CommandId();
        // An id means the whole menu is a popup to be loaded by that id; 0 means the entry brings
        // its own items. References further down, such as "&Zoom" inside "&View", do not come
        // through this test: they travel as nodes with an id inside the tree given to
        // BuildFromResource.
        if (nIDPopup != 0)
            pMenu->LoadMenu(nIDPopup);
        else
            pMenu->BuildFromResource(entry.ToResourceNode());
        // Appended in both cases, so positions in the list match those of the bar's entries.
        menus.append(pMenu);
    }
    return menus;
}

} // namespace bv
