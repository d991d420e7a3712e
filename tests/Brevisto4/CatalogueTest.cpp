#include "support/SourceTree.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "PreferencesCatalogue.h"
#include "SettingsCatalogue.h"

#include "ResourceStrings.h"
#include "Score/Model/Properties.h"
#include "WinApi/Profile.h"
#include "WinApi/TextEncoding.h"
#include "WinApp.h"

#include <gtest/gtest.h>
#include "support/ProfileAppFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace bv;

// One row of the defaults table.
struct CatalogueDefault
{
    bool bOption = false;
    UINT nId = 0;
    std::string kind;
    bool bLoaded = false;
    std::string value;
};

std::vector<CatalogueDefault> LoadCatalogueDefaults()
{
    std::vector<CatalogueDefault> rows;
    QFile file(bv::test::SourcePath("tests/Brevisto4/data/catalogue_defaults.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cells = line.split('\t');
        if (cells.size() < 4)
            continue;
        CatalogueDefault row;
        row.bOption = cells[0] == "options";
        row.nId = cells[1].toUInt();
        row.kind = cells[2].toStdString();
        row.bLoaded = cells[3] == "1";
        row.value = cells.size() > 4 ? cells[4].toStdString() : std::string();
        rows.push_back(row);
    }
    return rows;
}

int CatalogueTypeCode(const std::string& kind)
{
    if (kind == "bool")
        return 'b';
    if (kind == "int")
        return 'i';
    if (kind == "dword")
        return '2';
    if (kind == "double")
        return 'd';
    if (kind == "string")
        return 's';
    return 'a';
}

CString CatalogueHex(UINT nId)
{
    CString s;
    s.Format("%x", nId);
    return s;
}

class CatalogueApp : public CWinApp
{
public:
    CatalogueApp(int& argc, char** argv) : CWinApp("Catalogue Test", argc, argv) {}
};

class CatalogueTest : public bvtest::ProfileAppFixture<CatalogueApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        m_rows = LoadCatalogueDefaults();
        ASSERT_GT(m_rows.size(), 200u) << "defaults table missing";
    }
    CMacPreferences Store() { return ProfileStore(); }

    static void RegisterBoth(IPropertiesOwner& owner)
    {
        RegisterPreferences(owner);
        RegisterSettings(owner);
    }

    CString ExpectedText(const std::string& value) const
    {
        if (value == "docs")
            return GetStandardFolder(0);
        if (value == "samples") {
            CString strName;
            strName.LoadString(63539);
            return GetStandardFolderPath(strName, 0);
        }
        return CString(value.c_str());
    }

    // The current value of the row's item, compared with the expected text.
    void ExpectValue(IPropertiesOwner& owner, const CatalogueDefault& row, const std::string& value)
    {
        SCOPED_TRACE(std::string(row.bOption ? "option " : "setting ") + std::to_string(row.nId));
        PropertySet* pSet = row.bOption ? owner.GetOptionSet() : owner.GetSettingSet();
        ASSERT_NE(pSet, nullptr);
        CPropertyItem* pItem = pSet->Find(row.nId);
        ASSERT_NE(pItem, nullptr);
        ASSERT_EQ(pItem->GetTypeCode(), CatalogueTypeCode(row.kind));
        if (row.kind == "bool")
            EXPECT_EQ(pSet->GetBool(row.nId) ? 1 : 0, std::stoi(value));
        else if (row.kind == "int")
            EXPECT_EQ(pSet->GetInt(row.nId), std::stoi(value));
        else if (row.kind == "dword")
            EXPECT_EQ(pSet->GetDword(row.nId), static_cast<DWORD>(std::stoul(value)));
        else if (row.kind == "double")
            EXPECT_NEAR(pSet->GetDouble(row.nId), std::stod(value), 1e-9);
        else if (row.kind == "string")
            EXPECT_STREQ(pSet->GetString(row.nId), ExpectedText(value));
        else
            EXPECT_EQ(pSet->GetBinary(row.nId).size(), value.size());
    }

    // A stored value different from the default, and its expected reading.
    std::string StoreOtherValue(const CatalogueDefault& row)
    {
        const CString entry = CatalogueHex(row.nId);
        if (row.kind == "bool") {
            const int n = std::stoi(row.value) ? 0 : 1;
            Store().SetInt("Settings", entry, n);
            return std::to_string(n);
        }
        if (row.kind == "int" || row.kind == "dword") {
            const long long n = std::stoll(row.value) + 7;
            Store().SetInt("Settings", entry, static_cast<int>(n));
            return std::to_string(n);
        }
        if (row.kind == "double") {
            Store().SetInt("Settings", entry, 123);
            return "1.23";
        }
        if (row.kind == "string") {
            Store().SetString("Settings", entry, "stored/path");
            return "stored/path";
        }
        const BYTE bytes[] = {1, 2, 3};
        Store().SetBinary("Settings", entry, bytes, sizeof(bytes));
        return "xyz";
    }

    std::vector<CatalogueDefault> m_rows;
};

TEST_F(CatalogueTest, FreshProfileGivesEveryDefault)
{
    IPropertiesOwner owner;
    // The program's own table only: a start-up earlier in this process may
    // have connected the score document's catalogue.
    const DocumentPropertiesHook oldDocument = SetDocumentPropertiesHook(nullptr);
    // The sound devices' settings, as the program registers them.
    const SettingsRegistrationHook oldSynth = SetSynthesizerSettingsHook(&RegisterSynthesizerSettings);
    RegisterBoth(owner);
    SetSynthesizerSettingsHook(oldSynth);
    SetDocumentPropertiesHook(oldDocument);
    for (const CatalogueDefault& row : m_rows)
        ExpectValue(owner, row, row.value);

    // Nothing beyond the table, but the modules' own registrations.
    const std::set<UINT> extraSettings = {8349, 8363, 8379, 8381, 8383, 8392, 8364, 8380, 8382, 8384, 1824, 8374};
    std::set<UINT> tableSettings;
    std::set<UINT> tableOptions = {217};
    for (const CatalogueDefault& row : m_rows)
        (row.bOption ? tableOptions : tableSettings).insert(row.nId);
    for (const auto& [nId, item] : owner.GetSettingSet()->GetItems())
        EXPECT_TRUE(tableSettings.count(nId) || extraSettings.count(nId)) << "setting " << nId;
    for (const auto& [nId, item] : owner.GetOptionSet()->GetItems())
        EXPECT_TRUE(tableOptions.count(nId)) << "option " << nId;
    EXPECT_EQ(owner.GetSettingSet()->GetItems().size(), tableSettings.size() + extraSettings.size());
    EXPECT_EQ(owner.GetOptionSet()->GetItems().size(), tableOptions.size());

    EXPECT_TRUE(owner.GetSettingSet()->IsWriteThrough());
    EXPECT_TRUE(owner.GetOptionSet()->IsWriteThrough());
    EXPECT_STREQ(owner.GetOptionSet()->GetTitle(), "Program Preferences");
    // Metronome Mark, Legato, Acciaccatura, Appoggiatura, Crescendo,
    // Decrescendo, each as tool, beam, dot and grace.
    const std::vector<std::uint8_t> lastUsed = {
        0x90, 0x40, 0, 0, 0, 0, 0, 0, 0x34, 0x40, 0, 0, 0, 0, 0, 0, 0xBE, 0x40, 0, 0, 0, 0, 0, 0,
        0xBF, 0x40, 0, 0, 0, 0, 0, 0, 0x78, 0x40, 0, 0, 0, 0, 0, 0, 0x79, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(owner.GetSettingBinary(8349), lastUsed);
    EXPECT_STREQ(owner.GetSettingString(1824), "");
}

TEST_F(CatalogueTest, LoadedItemsTakeTheStoredValueOthersTheirDefault)
{
    std::vector<std::string> stored;
    for (const CatalogueDefault& row : m_rows)
        stored.push_back(StoreOtherValue(row));

    IPropertiesOwner owner;
    RegisterBoth(owner);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CatalogueDefault& row = m_rows[i];
        ExpectValue(owner, row, row.bLoaded ? stored[i] : row.value);
    }
}

TEST_F(CatalogueTest, ChangesAreWrittenUnderTheHexIdButRecognitionOptionsStartAtDefault)
{
    {
        IPropertiesOwner owner;
        RegisterBoth(owner);
        owner.SetSettingBool(515, TRUE);
        owner.SetSettingInt(146, 3);
        owner.SetOptionBool(8366, TRUE);
        owner.SetOptionInt(kOptionAutosaveRule, 3);
        EXPECT_TRUE(owner.GetSettingBool(515));
    }
    EXPECT_EQ(Store().GetInt("Settings", "203", -1), 1);
    EXPECT_EQ(Store().GetInt("Settings", "92", -1), 3);
    EXPECT_EQ(Store().GetInt("Settings", "20ae", -1), 1);
    EXPECT_EQ(Store().GetInt("Settings", "70", -1), 3);
    EXPECT_EQ(Store().GetInt("Settings", "515", -1), -1) << "the value name is not decimal";

    IPropertiesOwner next;
    RegisterBoth(next);
    EXPECT_FALSE(next.GetSettingBool(515));
    EXPECT_EQ(next.GetSettingInt(146), 3);
    EXPECT_TRUE(next.GetOptionBool(8366));
    EXPECT_EQ(next.GetOptionInt(kOptionAutosaveRule), 3);
}

TEST_F(CatalogueTest, StartUpClearsTheScannersOwnInterfaceBit)
{
    Store().SetInt("Settings", "d0", 0x196 | 0x8);
    IPropertiesOwner owner;
    RegisterBoth(owner);
    EXPECT_EQ(owner.GetSettingDword(kSettingScanOptions), 0x19Eu);
    ClearScannerOwnInterfaceBit(owner);
    EXPECT_EQ(owner.GetSettingDword(kSettingScanOptions), 0x196u);
    EXPECT_EQ(Store().GetInt("Settings", "d0", -1), 0x196);

    // The other bits stay as the user left them.
    owner.SetSettingDword(kSettingScanOptions, 0x2);
    ClearScannerOwnInterfaceBit(owner);
    EXPECT_EQ(owner.GetSettingDword(kSettingScanOptions), 0x2u);
}

TEST_F(CatalogueTest, ClearedProfileBringsEveryDefaultBack)
{
    for (const CatalogueDefault& row : m_rows)
        StoreOtherValue(row);
    Store().ClearAll();
    IPropertiesOwner owner;
    RegisterBoth(owner);
    for (const CatalogueDefault& row : m_rows)
        ExpectValue(owner, row, row.value);
}

TEST_F(CatalogueTest, ModuleHooksRegisterAtTheirPlace)
{
    std::vector<std::string> seen;
    auto oldPalette = SetPaletteSettingsHook([&](IPropertiesOwner& owner) {
        seen.push_back(owner.GetSettingSet()->Find(8348) && !owner.GetSettingSet()->Find(8350) ? "palette" : "bad");
        owner.RegisterBinary(8349, true, {4, 5});
    });
    auto oldSynth = SetSynthesizerSettingsHook([&](IPropertiesOwner& owner) {
        seen.push_back(owner.GetSettingSet()->Find(8362) && !owner.GetSettingSet()->Find(8365) ? "synth" : "bad");
    });
    auto oldVst = SetVstSettingsDefaultsHook([](CString& strActive, CString& strLibrary) {
        strActive = "Piano|/vst/Piano.so|3";
        strLibrary = "Organ|/vst/Organ.so|2;Piano|/vst/Piano.so|2";
    });
    Store().SetString("Settings", "720", "");  // 1824
    Store().SetString("Settings", "93", "");   // 147

    IPropertiesOwner owner;
    RegisterSettings(owner);
    EXPECT_EQ(seen, (std::vector<std::string>{"palette", "synth"}));
    EXPECT_EQ(owner.GetSettingBinary(8349), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_STREQ(owner.GetSettingString(kSettingVstActivePlugins), "Piano|/vst/Piano.so|3")
        << "empty text means the default";
    EXPECT_STREQ(owner.GetSettingString(kSettingVstLibrary), "Organ|/vst/Organ.so|2;Piano|/vst/Piano.so|2");
    EXPECT_STREQ(owner.GetSettingString(147), "") << "an empty path stays empty";
    EXPECT_EQ(owner.GetSettingSet()->Find(8363), nullptr) << "the hook alone registers them";

    SetPaletteSettingsHook(oldPalette);
    SetSynthesizerSettingsHook(oldSynth);
    SetVstSettingsDefaultsHook(oldVst);
}

// --- the preferences' pages and controls -----------------------------------

const PropertyControl* CatalogueControl(const CPropertyItem* pItem, int nKind, int nIndex = 0)
{
    for (const auto& c : pItem->GetControls())
        if (c->m_nKind == nKind && nIndex-- == 0)
            return c.get();
    return nullptr;
}

TEST_F(CatalogueTest, PreferencePagesAndControlsFollowTheLayout)
{
    std::vector<CString> names = {"Piano", "Organ"};
    auto oldNames = SetInstrumentTemplateNamesHook([&] { return names; });
    bool bDocumentAfterDynamics = false;
    auto oldDoc = SetDocumentPropertiesHook([&](IPropertiesOwner& owner) {
        bDocumentAfterDynamics = owner.GetOptionSet()->Find(1024) != nullptr;
    });
    IPropertiesOwner owner;
    RegisterPreferences(owner);
    SetInstrumentTemplateNamesHook(oldNames);
    SetDocumentPropertiesHook(oldDoc);
    EXPECT_TRUE(bDocumentAfterDynamics);

    PropertySet* pSet = owner.GetOptionSet();
    std::vector<int> pages;
    for (const auto& [nSeq, page] : pSet->GetPages())
        pages.push_back(page->GetCaptionId());
    EXPECT_EQ(pages, (std::vector<int>{50002, 50028, 50000, 50001, 50005, 50020, 50004, 50037, 64778, 54008}));

    // Autosave rule: four radio buttons at ids 112 to 115.
    CPropertyItem* pRule = pSet->Find(kOptionAutosaveRule);
    ASSERT_NE(pRule, nullptr);
    EXPECT_EQ(pRule->GetBoundKind(), PROPCTRL_RADIO);
    for (int i = 0; i < 4; ++i) {
        const PropertyControl* pRadio = CatalogueControl(pRule, PROPCTRL_RADIO, i);
        ASSERT_NE(pRadio, nullptr);
        EXPECT_EQ(pRadio->m_nControlId, 112 + i);
    }

    // A colour row of the right column: label, "Change" bound, swatch at id + 0x4000.
    CPropertyItem* pSelected = pSet->Find(1564);
    ASSERT_NE(pSelected, nullptr);
    ASSERT_EQ(pSelected->GetControls().size(), 3u);
    const PropertyControl* pLabel = pSelected->GetControls()[0].get();
    const PropertyControl* pChange = pSelected->GetControls()[1].get();
    const PropertyControl* pSwatch = pSelected->GetControls()[2].get();
    EXPECT_EQ(pLabel->m_nControlId, 0);
    EXPECT_STREQ(pLabel->m_texts.at(0), "Selected");
    EXPECT_EQ(pLabel->m_rect, CRect(242, 112, 375, 132));
    EXPECT_EQ(pChange->m_nKind, PROPCTRL_STATIC);
    EXPECT_EQ(pChange->m_nControlId, 1564);
    EXPECT_EQ(pChange->m_rect, CRect(378, 112, 448, 132));
    EXPECT_EQ(pSwatch->m_nControlId, 1564 + 0x4000);
    EXPECT_EQ(pSwatch->m_rect, CRect(453, 112, 480, 132));
    const CPropertyItem* pSlurs = pSet->Find(1570);
    ASSERT_NE(pSlurs, nullptr);
    EXPECT_EQ(pSlurs->GetControls()[0]->m_rect, CRect(0, 224, 130, 244));

    // Channel labels: "%2u" of the channel, channels 9 to 16 on the right.
    EXPECT_STREQ(pSet->Find(1284)->GetControls()[0]->m_texts.at(0), "Channel  1");
    EXPECT_STREQ(pSet->Find(1299)->GetControls()[0]->m_texts.at(0), "Channel 16");
    EXPECT_EQ(pSet->Find(1292)->GetControls()[0]->m_rect.top, 0);
    EXPECT_EQ(pSet->Find(1292)->GetControls()[0]->m_rect.left, 242);

    // Every instrument option has one combo of the template names; 1872 also carries the nine grid labels.
    for (UINT nId = 1872; nId <= 1881; ++nId) {
        const CPropertyItem* pItem = pSet->Find(nId);
        ASSERT_NE(pItem, nullptr);
        const PropertyControl* pCombo = CatalogueControl(pItem, PROPCTRL_COMBOBOX);
        ASSERT_NE(pCombo, nullptr) << nId;
        EXPECT_EQ(pCombo->m_texts, names);
        EXPECT_EQ(CatalogueControl(pItem, PROPCTRL_COMBOBOX, 1), nullptr) << nId;
    }
    EXPECT_EQ(pSet->Find(1872)->GetControls().size(), 10u);

    // Select-scanner command behind its button.
    auto* pCommand = dynamic_cast<CPropertyItem_command*>(pSet->Find(217));
    ASSERT_NE(pCommand, nullptr);
    EXPECT_EQ(pCommand->m_nCommandId, kSelectScannerCommand);
    EXPECT_EQ(pCommand->GetBoundKind(), PROPCTRL_STATIC);

    // Dynamics spin range 10 to 200, although types 0 to 2 default below it.
    const PropertyControl* pSpin = CatalogueControl(pSet->Find(1031), PROPCTRL_SPIN);
    ASSERT_NE(pSpin, nullptr);
    EXPECT_EQ(pSpin->m_nMin, 10);
    EXPECT_EQ(pSpin->m_nMax, 200);
    EXPECT_EQ(owner.GetOptionInt(1031), 0);

    // Page-type combo of resource ids.
    const PropertyControl* pPageType = CatalogueControl(pSet->Find(50), PROPCTRL_COMBOBOX);
    ASSERT_NE(pPageType, nullptr);
    ASSERT_EQ(pPageType->m_texts.size(), 3u);
    EXPECT_STREQ(pPageType->m_texts[0], "Letter (8.5 x 11 in.)");
}

TEST(CatalogueDynamicsTest, DefaultVolumePerType)
{
    const struct
    {
        int nType;
        int nVolume;
    } cases[] = {{0, 0}, {2, 0}, {3, 40}, {9, 100}, {10, 110}, {12, 110}, {13, 30}, {14, 120}, {15, 75}, {16, 85}, {255, 85}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultDynamicVolume(static_cast<BYTE>(c.nType)), c.nVolume) << c.nType;
}

} // namespace
