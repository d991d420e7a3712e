/*
 * Supplies the display names of the 128 program and drum numbers for each name kind. A name comes
 * from string resources addressed through s_kinds, from the translatable program list, or from two
 * user tables shared by the whole process. LoadUserInstrumentNames fills the user tables from the
 * file named in the settings, or from the General Midi names if that fails. GetInstrumentName,
 * GetInstrumentListEntry and FillNoteNameCombo read them, so custom names are blank until
 * something has loaded them.
 */
#include "IO/InstrumentNames.h"

#include "IO/TextLines.h"
#include "MIDI/MidiNote.h"
#include "Controls/ComboBox.h"
#include "Score/Model/Properties.h"

#include <QCoreApplication>
#include <QFile>

#include <string>

namespace bv::instnames {

namespace {

// Size of the program list and of both user tables; valid numbers are 0 to 127.
constexpr int kTableSize = 128;

// Rows of the kinds 0 to 12. A first string id of 0 means the names do not
// come from resource strings.
const NameKind s_kinds[kNameKindCount] = {
    {20756, 22001, 0, 128}, // General Midi
    {20757, 22129, 0, 128}, // MT32
    {20758, 22001, 0, 128}, // Roland GS
    {20759, 22001, 0, 128}, // Yamaha XG
    {20760, 0, 0, 0},       // Numeric
    {64752, 0, 0, 128},     // the translatable program names
    {20761, 0, 0, 128},     // the user instrument names
    {20762, 0, 0, 0},       // No Drums
    {20763, 22301, 35, 47}, // General Midi Drums
    {20764, 22301, 35, 47}, // Roland GS Drums
    {20765, 22301, 35, 47}, // Yamaha XG Drums
    {20766, 0, 0, 0},       // Numeric
    {20767, 0, 0, 128},     // the user drum names
};

// The position is the program number, so entries must not be moved, and a shorter list would leave
// null pointers at the end. QT_TRANSLATE_NOOP only marks the text; the English string is also the
// translation key, so even a changed space, as in "FM Electric  Piano", would lose its
// translation.
const char* const s_gmProgramNames[kTableSize] = {
    QT_TRANSLATE_NOOP("QObject", "Stereo Grand"), QT_TRANSLATE_NOOP("QObject", "Bright Grand"),
    QT_TRANSLATE_NOOP("QObject", "Electric Grand"), QT_TRANSLATE_NOOP("QObject", "Honky-Tonk"),
    QT_TRANSLATE_NOOP("QObject", "Tine Electric Piano"), QT_TRANSLATE_NOOP("QObject", "FM Electric  Piano"),
    QT_TRANSLATE_NOOP("QObject", "Harpsichord"), QT_TRANSLATE_NOOP("QObject", "Clavinet"),
    QT_TRANSLATE_NOOP("QObject", "Celeste"), QT_TRANSLATE_NOOP("QObject", "Glockenspiel"),
    QT_TRANSLATE_NOOP("QObject", "Music Box"), QT_TRANSLATE_NOOP("QObject", "Vibraphone"),
    QT_TRANSLATE_NOOP("QObject", "Marimba"), QT_TRANSLATE_NOOP("QObject", "Xylophone"),
    QT_TRANSLATE_NOOP("QObject", "Tubular Bells"), QT_TRANSLATE_NOOP("QObject", "Dulcimer"),
    QT_TRANSLATE_NOOP("QObject", "Tonewheel Organ"), QT_TRANSLATE_NOOP("QObject", "Percussive Organ"),
    QT_TRANSLATE_NOOP("QObject", "Rock Organ"), QT_TRANSLATE_NOOP("QObject", "Pipe Organ"),
    QT_TRANSLATE_NOOP("QObject", "Reed Organ"), QT_TRANSLATE_NOOP("QObject", "Accordion"),
    QT_TRANSLATE_NOOP("QObject", "Harmonica"), QT_TRANSLATE_NOOP("QObject", "Bandoneon"),
    QT_TRANSLATE_NOOP("QObject", "Nylon Guitar"), QT_TRANSLATE_NOOP("QObject", "Steel Guitar"),
    QT_TRANSLATE_NOOP("QObject", "Jazz Guitar"), QT_TRANSLATE_NOOP("QObject", "Clean Guitar"),
    QT_TRANSLATE_NOOP("QObject", "Muted Guitar"), QT_TRANSLATE_NOOP("QObject", "Overdrive Guitar"),
    QT_TRANSLATE_NOOP("QObject", "Distortion Guitar"), QT_TRANSLATE_NOOP("QObject", "Guitar Harmonics"),
    QT_TRANSLATE_NOOP("QObject", "Acoustic Bass"), QT_TRANSLATE_NOOP("QObject", "Finger Bass"),
    QT_TRANSLATE_NOOP("QObject", "Pick Bass"), QT_TRANSLATE_NOOP("QObject", "Fretless Bass"),
    QT_TRANSLATE_NOOP("QObject", "Slap Bass 1"), QT_TRANSLATE_NOOP("QObject", "Slap Bass 2"),
    QT_TRANSLATE_NOOP("QObject", "Synth Bass 1"), QT_TRANSLATE_NOOP("QObject", "Synth Bass 2"),
    QT_TRANSLATE_NOOP("QObject", "Violin"), QT_TRANSLATE_NOOP("QObject", "Viola"),
    QT_TRANSLATE_NOOP("QObject", "Cello"), QT_TRANSLATE_NOOP("QObject", "Double Bass"),
    QT_TRANSLATE_NOOP("QObject", "St. Trem. Strings"), QT_TRANSLATE_NOOP("QObject", "Pizzicato Strings"),
    QT_TRANSLATE_NOOP("QObject", "Orchestral Harp"), QT_TRANSLATE_NOOP("QObject", "Timpani"),
    QT_TRANSLATE_NOOP("QObject", "St. Strings Fast"), QT_TRANSLATE_NOOP("QObject", "St. Strings Slow"),
    QT_TRANSLATE_NOOP("QObject", "Synth Strings 1"), QT_TRANSLATE_NOOP("QObject", "Synth Strings 2"),
    QT_TRANSLATE_NOOP("QObject", "Concert Choir"), QT_TRANSLATE_NOOP("QObject", "Voice Oohs"),
    QT_TRANSLATE_NOOP("QObject", "Synth Voice"), QT_TRANSLATE_NOOP("QObject", "Orchestra Hit"),
    QT_TRANSLATE_NOOP("QObject", "Trumpet"), QT_TRANSLATE_NOOP("QObject", "Trombone"),
    QT_TRANSLATE_NOOP("QObject", "Tuba"), QT_TRANSLATE_NOOP("QObject", "Muted Trumpet"),
    QT_TRANSLATE_NOOP("QObject", "French Horns"), QT_TRANSLATE_NOOP("QObject", "Brass Section"),
    QT_TRANSLATE_NOOP("QObject", "Synth Brass 1"), QT_TRANSLATE_NOOP("QObject", "Synth Brass 2"),
    QT_TRANSLATE_NOOP("QObject", "Soprano Sax"), QT_TRANSLATE_NOOP("QObject", "Alto Sax"),
    QT_TRANSLATE_NOOP("QObject", "Tenor Sax"), QT_TRANSLATE_NOOP("QObject", "Baritone Sax"),
    QT_TRANSLATE_NOOP("QObject", "Oboe"), QT_TRANSLATE_NOOP("QObject", "English Horn"),
    QT_TRANSLATE_NOOP("QObject", "Bassoon"), QT_TRANSLATE_NOOP("QObject", "Clarinet"),
    QT_TRANSLATE_NOOP("QObject", "Piccolo"), QT_TRANSLATE_NOOP("QObject", "Flute"),
    QT_TRANSLATE_NOOP("QObject", "Recorder"), QT_TRANSLATE_NOOP("QObject", "Pan Flute"),
    QT_TRANSLATE_NOOP("QObject", "Bottle Blow"), QT_TRANSLATE_NOOP("QObject", "Shakuhachi"),
    QT_TRANSLATE_NOOP("QObject", "Irish Tin Whistle"), QT_TRANSLATE_NOOP("QObject", "Ocarina"),
    QT_TRANSLATE_NOOP("QObject", "Square Lead"), QT_TRANSLATE_NOOP("QObject", "Saw Lead"),
    QT_TRANSLATE_NOOP("QObject", "Synth Calliope"), QT_TRANSLATE_NOOP("QObject", "Chiffer Lead"),
    QT_TRANSLATE_NOOP("QObject", "Charang"), QT_TRANSLATE_NOOP("QObject", "Solo Vox"),
    QT_TRANSLATE_NOOP("QObject", "5th Saw Wave"), QT_TRANSLATE_NOOP("QObject", "Bass & Lead"),
    QT_TRANSLATE_NOOP("QObject", "Fantasia"), QT_TRANSLATE_NOOP("QObject", "Warm Pad"),
    QT_TRANSLATE_NOOP("QObject", "Polysynth"), QT_TRANSLATE_NOOP("QObject", "Space Voice"),
    QT_TRANSLATE_NOOP("QObject", "Bowed Glass"), QT_TRANSLATE_NOOP("QObject", "Metal Pad"),
    QT_TRANSLATE_NOOP("QObject", "Halo Pad"), QT_TRANSLATE_NOOP("QObject", "Sweep Pad"),
    QT_TRANSLATE_NOOP("QObject", "Ice Rain"), QT_TRANSLATE_NOOP("QObject", "Soundtrack"),
    QT_TRANSLATE_NOOP("QObject", "Crystal"), QT_TRANSLATE_NOOP("QObject", "Atmosphere"),
    QT_TRANSLATE_NOOP("QObject", "Brightness"), QT_TRANSLATE_NOOP("QObject", "Goblin"),
    QT_TRANSLATE_NOOP("QObject", "Echo Drops"), QT_TRANSLATE_NOOP("QObject", "Star Theme"),
    QT_TRANSLATE_NOOP("QObject", "Sitar"), QT_TRANSLATE_NOOP("QObject", "Banjo"),
    QT_TRANSLATE_NOOP("QObject", "Shamisen"), QT_TRANSLATE_NOOP("QObject", "Koto"),
    QT_TRANSLATE_NOOP("QObject", "Kalimba"), QT_TRANSLATE_NOOP("QObject", "Bagpipes"),
    QT_TRANSLATE_NOOP("QObject", "Fiddle"), QT_TRANSLATE_NOOP("QObject", "Shenai"),
    QT_TRANSLATE_NOOP("QObject", "Tinker Bell"), QT_TRANSLATE_NOOP("QObject", "Agogo"),
    QT_TRANSLATE_NOOP("QObject", "Steel Drums"), QT_TRANSLATE_NOOP("QObject", "Wood Block"),
    QT_TRANSLATE_NOOP("QObject", "Taiko Drum"), QT_TRANSLATE_NOOP("QObject", "Melodic Tom"),
    QT_TRANSLATE_NOOP("QObject", "Synth Drum"), QT_TRANSLATE_NOOP("QObject", "Reverse Cymbal"),
    QT_TRANSLATE_NOOP("QObject", "Fret Noise"), QT_TRANSLATE_NOOP("QObject", "Breath Noise"),
    QT_TRANSLATE_NOOP("QObject", "Seashore"), QT_TRANSLATE_NOOP("QObject", "Birds"),
    QT_TRANSLATE_NOOP("QObject", "Telephone 1"), QT_TRANSLATE_NOOP("QObject", "Helicopter"),
    QT_TRANSLATE_NOOP("QObject", "Applause"), QT_TRANSLATE_NOOP("QObject", "Gun Shot"),
};

struct UserTables
{
    CString instruments[kTableSize];
    CString drums[kTableSize];
};

// Created on the first call and kept until the program ends, so the tables need no set-up order
// between source files.
UserTables& User()
{
    static UserTables s_tables;
    return s_tables;
}

bool InTable(int n)
{
    return n >= 0 && n < kTableSize;
}

// Numbers count from 0 inside but from 1 on screen: 0 gives " - 1 - " and 127 gives " - 128 - ".
CString Placeholder(int n)
{
    CString text;
    text.Format(" - %u - ", static_cast<unsigned>(n + 1));
    return text;
}

} // namespace

const NameKind& GetNameKind(int nKind)
{
    // An unknown kind gets a row of zeros, which leads to an empty caption and placeholder names,
    // so callers need no range check. Both rows are static, so the reference stays valid.
    static const NameKind s_none = {0, 0, 0, 0};
    return nKind >= 0 && nKind < kNameKindCount ? s_kinds[nKind] : s_none;
}

const std::vector<CString>& GetGmProgramNames()
{
    // Translated once, on the first call. The translator must be installed by then, because a
    // later change of language does not reach this list.
    static const std::vector<CString> s_names = [] {
        std::vector<CString> names;
        names.reserve(kTableSize);
        for (const char* pszName : s_gmProgramNames)
            names.emplace_back(QCoreApplication::translate("QObject", pszName));
        return names;
    }();
    return s_names;
}

CString GetInstrumentName(int n, int nKind)
{
    // User names are returned as they are: an empty one stays empty and gets no placeholder. The
    // user drum table is not consulted in this function; GetInstrumentListEntry covers that kind.
    if (nKind == kProgramKindCustom)
        return InTable(n) ? User().instruments[n] : CString();
    CString name;
    if (nKind == kProgramKindGmTranslatable) {
        if (InTable(n))
            name = GetGmProgramNames()[static_cast<std::size_t>(n)];
    } else {
        const NameKind& kind = GetNameKind(nKind);
        // For the General Midi drums the range is 35 to 81. Number 36 loads string 22301 + 36 - 35
        // = 22302, while 34 is outside and ends up as " - 35 - ".
        if (kind.nFirstStringId != 0 && n >= kind.nFirstN && n < kind.nFirstN + kind.nCount)
            name.LoadString(static_cast<UINT>(kind.nFirstStringId + n - kind.nFirstN));
    }
    // Catches every case that found no text: numeric kinds, numbers out of range and strings that
    // did not load.
    return name.IsEmpty() ? Placeholder(n) : name;
}

CString GetInstrumentListEntry(int n, int nKind)
{
    // Handled before the call below, which would answer this kind from its table row, and that row
    // has no string ids.
    if (nKind == kDrumKindCustom)
        return InTable(n) ? User().drums[n] : CString();
    return GetInstrumentName(n, nKind);
}

CString GetInstrumentKindName(int nKind)
{
    CString caption;
    const NameKind& kind = GetNameKind(nKind);
    // An id of 0 marks the row for unknown kinds, whose caption stays empty.
    if (kind.nCaptionId != 0)
        caption.LoadString(static_cast<UINT>(kind.nCaptionId));
    return caption;
}

void LoadUserInstrumentNames()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    const CString path = pApp ? pApp->GetSettingString(kSettingUserNamesFile) : CString();
    // On success the defaults below are skipped, so numbers the file does not mention keep what
    // the tables already held.
    if (!path.IsEmpty() && ReadUserNamesFile(path))
        return;
    UserTables& user = User();
    for (int n = 0; n < kTableSize; ++n) {
        // Kind 0 has a string for each of the 128 programs. The drum names cover only 35 to 81, so
        // the other drum entries receive placeholders such as " - 1 - ".
        user.instruments[n] = GetInstrumentName(n, 0);
        user.drums[n] = GetInstrumentName(n, kDrumKindGm);
    }
}

bool ReadUserNamesFile(const CString& path)
{
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    UserTables& user = User();
    // Lines before the first section heading count as instrument names.
    CString* pTable = user.instruments;
    std::string line;
    while (textlines::ReadLine(file, line)) {
        const std::string text = textlines::Trimmed(line);
        // The heading must match exactly, including case. An unknown heading without an equals
        // sign is skipped below and leaves the current table in force.
        if (text == "[InstrumentNames]") {
            pTable = user.instruments;
            continue;
        }
        if (text == "[DrumNames]") {
            pTable = user.drums;
            continue;
        }
        // The first equals sign splits the line, so a name may contain further ones.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = textlines::Trimmed(std::string_view(text).substr(0, equals));
        const int n = textlines::Atoi(key);
        // The range test keeps n inside the table. Number 0 is accepted only as the exact key "0",
        // because a result of 0 can also come from a key that is no number.
        if (!(n >= 1 && n <= 127) && key != "0")
            continue;
        const std::string name = textlines::Trimmed(std::string_view(text).substr(equals + 1));
        // File keys count from 0, unlike the placeholders: "0=Piano" sets the first entry. A
        // repeated key overwrites the earlier name, and "5=" stores an empty one.
        pTable[n] = CString(name);
    }
    file.close();
    // The path is remembered only after the file could be opened, so LoadUserInstrumentNames reads
    // the same file next time. The result is true even if no line held a name.
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingString(kSettingUserNamesFile, path);
    return true;
}

// Empties both tables but leaves the remembered path, so a later LoadUserInstrumentNames can bring
// the names back.
void ResetUserInstrumentNames()
{
    UserTables& user = User();
    for (int n = 0; n < kTableSize; ++n) {
        user.instruments[n].Empty();
        user.drums[n].Empty();
    }
}

void FillNoteNameCombo(CComboBox& combo, BOOL bNames, int nKind)
{
    // Counts down so that the highest number is added first. Existing items are not removed, so a
    // combo being refilled must be emptied by the caller.
    for (int n = kTableSize - 1; n >= 0; --n) {
        CString text;
        // Without names the kind is ignored and the entries are key names. User drum names are
        // read straight from the table, since n is always in range here.
        if (!bNames)
            text = MidiKeyName(n);
        else if (nKind == kDrumKindCustom)
            text = User().drums[n];
        else
            text = GetInstrumentName(n, nKind);
        const int nIndex = combo.AddString(text);
        // The number is kept as item data because the position differs from it: in an empty,
        // unsorted combo, number 127 is at index 0. A negative index means the item was not added.
        if (nIndex >= 0)
            combo.SetItemData(nIndex, static_cast<DWORD_PTR>(n));
    }
    // Selects the top item, which is number 127 if the combo was empty and does not sort.
    combo.SetCurSel(0);
}

} // namespace bv::instnames
