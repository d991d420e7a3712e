/*
 * Checks how property sets are kept in a byte stream and in the application profile, and how the
 * window layer reads them. In the stream a set is a run of entries, each starting with a four-byte
 * id, closed by id 0; the reader's version decides how wide the values are. Registration goes to
 * the set created last unless the registrar is reset to another. Sets created with true save to
 * the profile through their setters.
 */
#include "Score/Model/EnfStream.h"
#include "Score/Model/Properties.h"

#include "WinApi/Profile.h"
#include "WinApp.h"

#include <gtest/gtest.h>
#include "support/ProfileAppFixture.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using namespace bv;

std::vector<std::uint8_t> PropStreamBytes(const EnfStreamWriter& writer)
{
    return std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
}

// The version has to be set before the first read, as it decides the layout of the values.
std::unique_ptr<EnfStreamReader> PropStreamReader(const std::vector<std::uint8_t>& bytes, int nVersion)
{
    auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    return reader;
}

TEST(PropertyStreamTest, BoolAndIntWriteTheExactBytes)
{
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    owner.RegisterInt(0x20B4, false, 1);
    owner.RegisterBool(0x53, false, true);
    EnfStreamWriter writer;
    owner.GetSettingSet()->Write(writer);
    // Big-endian: id 0x53, code 'b' and one byte for the bool, then id 0x20B4, code 'i' and four
    // bytes for the int, then four zero bytes as the end. The bool was registered second but comes
    // first, since entries are written in order of id.
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x00, 0x53, 0x62, 0x01, 0x00, 0x00, 0x20, 0xB4,
                                                0x69, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(PropStreamBytes(writer), expected);
}

TEST(PropertyStreamTest, EveryTypeRoundTripsAndCommandIdsStandAlone)
{
    IPropertiesOwner source;
    source.CreateOptionSet(false);
    source.RegisterCommand(5, 33000);
    source.RegisterDouble(6, false, 4.3);
    // The literal is split before the e because a hex escape takes in all hex digits that follow
    // it, and e is one.
    source.RegisterString(7, false, CString("Gr\xC3\xBC\xC3\x9F" "e"), false);
    source.RegisterDword(8, false, 0xFFEEDDCCu);
    source.RegisterInt(9, false, -12);
    source.CreateSettingSet(false);
    source.RegisterBool(3, false, true);

    EnfStreamWriter writer;
    source.WriteProperties(writer);
    std::vector<std::uint8_t> bytes = PropStreamBytes(writer);
    // The double as hundredths: 00 00 01 AE after id 6 and its code.
    const std::uint8_t dbl[] = {0, 0, 0, 6, 'd', 0x00, 0x00, 0x01, 0xAE};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(dbl), std::end(dbl)), bytes.end());

    IPropertiesOwner target;
    target.CreateOptionSet(false);
    target.RegisterCommand(5, 33000);
    target.RegisterDouble(6, false, 0.0);
    target.RegisterString(7, false, CString(), false);
    target.RegisterDword(8, false, 0);
    target.RegisterInt(9, false, 0);
    target.CreateSettingSet(false);
    target.RegisterBool(3, false, false);
    auto reader = PropStreamReader(bytes, 586);
    EXPECT_TRUE(target.ReadProperties(*reader));
    EXPECT_FALSE(reader->HasError());
    EXPECT_EQ(reader->GetRemaining(), 0);
    EXPECT_DOUBLE_EQ(target.GetOptionDouble(6), 4.3);
    EXPECT_STREQ(target.GetOptionString(7), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(target.GetOptionDword(8), 0xFFEEDDCCu);
    EXPECT_EQ(target.GetOptionInt(9), -12);
    EXPECT_TRUE(target.GetSettingBool(3));
}

TEST(PropertyStreamTest, OldVersionsReadNarrowValues)
{
    struct Case
    {
        int version;
        std::vector<std::uint8_t> bytes;
        int expected;
    };
    // Before version 528 an int is one unsigned byte, so 200 stays 200 rather than turning into
    // -56. From 528 it is four bytes, and 0, 0, 1, 0 gives 256.
    const Case cases[] = {
        {527, {0, 0, 0, 9, 'i', 200, 0, 0, 0, 0}, 200},
        {528, {0, 0, 0, 9, 'i', 0, 0, 1, 0, 0, 0, 0, 0}, 256},
    };
    for (const Case& c : cases) {
        IPropertiesOwner owner;
        owner.CreateSettingSet(false);
        owner.RegisterInt(9, false, -5);
        auto reader = PropStreamReader(c.bytes, c.version);
        EXPECT_TRUE(owner.GetSettingSet()->Read(*reader)) << c.version;
        EXPECT_EQ(owner.GetSettingInt(9), c.expected) << c.version;
        EXPECT_EQ(reader->GetRemaining(), 0) << c.version;
    }
}

TEST(PropertyStreamTest, UnknownEntriesAreSkippedByTheirTypeCode)
{
    struct Case
    {
        const char* what;
        int version;
        std::vector<std::uint8_t> unknown;
    };
    // Id 77 is not registered, so the code and version alone tell how many bytes to pass over. A
    // string has a two-byte length, with an encoding byte before it in version 586 but not in 582;
    // a double is one byte in 527; an old font has a two-byte length and that many bytes.
    const Case cases[] = {
        {"string with encoding byte", 586, {0, 0, 0, 77, 's', 3, 0, 2, 'h', 'i'}},
        {"string before encoding bytes", 582, {0, 0, 0, 77, 's', 0, 2, 'h', 'i'}},
        {"file path", 586, {0, 0, 0, 77, 'p', 3, 0, 1, 'x'}},
        {"bool", 586, {0, 0, 0, 77, 'b', 1}},
        {"dword", 586, {0, 0, 0, 77, '2', 1, 2, 3, 4}},
        {"double", 527, {0, 0, 0, 77, 'd', 40}},
        {"old font of no bytes", 525, {0, 0, 0, 77, 'f', 0, 0}},
        {"old font of two bytes", 525, {0, 0, 0, 77, 'f', 0, 2, 12, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = c.unknown;
        for (std::uint8_t b : std::vector<std::uint8_t>{0, 0, 0, 9, 'i', 0, 0, 0, 42, 0, 0, 0, 0})
            bytes.push_back(b);
        // The known entry has to fit the version too: below 528 its value is the single byte 42,
        // so the bytes are built again. Reading 42 shows that the skip ended exactly at this
        // entry.
        if (c.version < 528) {
            bytes = c.unknown;
            for (std::uint8_t b : std::vector<std::uint8_t>{0, 0, 0, 9, 'i', 42, 0, 0, 0, 0})
                bytes.push_back(b);
        }
        IPropertiesOwner owner;
        owner.CreateSettingSet(false);
        owner.RegisterInt(9, false, -1);
        auto reader = PropStreamReader(bytes, c.version);
        EXPECT_TRUE(owner.GetSettingSet()->Read(*reader)) << c.what;
        EXPECT_EQ(owner.GetSettingInt(9), 42) << c.what;
        EXPECT_EQ(reader->GetRemaining(), 0) << c.what;
    }
}

TEST(PropertyStreamTest, AnEntryThatCannotBeSkippedStopsTheSetAndKeepsTheRest)
{
    // An unknown bare command id (no code) followed by a known item: the set
    // stops, the item keeps its value, and the next set is not misread.
    const std::vector<std::uint8_t> bytes = {0, 0, 0, 77, 0, 0, 0, 9, 'i', 0, 0, 0, 42, 0, 0, 0, 0,
                                             0, 0, 0, 3,  'b', 1, 0, 0, 0, 0};
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.RegisterInt(9, false, 7);
    owner.CreateSettingSet(false);
    owner.RegisterBool(3, false, false);
    // Id 77 is followed by 0, the top byte of the next id, where a type code would stand, so the
    // entry's length cannot be known. Neither the 42 for item 9 nor the 1 for item 3 arrives.
    auto reader = PropStreamReader(bytes, 586);
    EXPECT_FALSE(owner.ReadProperties(*reader));
    EXPECT_EQ(owner.GetOptionInt(9), 7);
    EXPECT_FALSE(owner.GetSettingBool(3));

    // Truncated streams end without reading past the data.
    const std::vector<std::uint8_t> full = {0, 0, 0, 9, 'i', 0, 0, 0, 42, 0, 0, 0, 7, 's', 3, 0, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 0};
    // Tries each shorter prefix, from no bytes to 24 of the 25. Even the longest fails, as it
    // lacks one byte of the closing id: a set counts as read only with its end mark complete.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<long>(n));
        IPropertiesOwner o;
        o.CreateSettingSet(false);
        o.RegisterInt(9, false, 1);
        auto r = PropStreamReader(part, 586);
        EXPECT_FALSE(o.GetSettingSet()->Read(*r)) << n;
        EXPECT_LE(r->GetPosition(), r->GetSize());
    }
}

TEST(PropertyLookupTest, MissingSetsIdsAndTypesAnswerTheFallbacks)
{
    // The fallbacks differ by case. With no set the getters return 0 or empty; with a set but no
    // such id, -1, -1.0 or the text "error"; with an item of another type, -1 for an int but 0 for
    // a dword.
    IPropertiesOwner owner;
    EXPECT_EQ(owner.GetOptionInt(1), 0);
    EXPECT_EQ(owner.GetOptionDouble(1), 0.0);
    EXPECT_STREQ(owner.GetSettingString(1), "");
    EXPECT_TRUE(owner.GetSettingBinary(1).empty());

    owner.CreateOptionSet(false);
    owner.CreateSettingSet(false);
    owner.RegisterInt(2, false, 5);
    // Points registration back at the option set, as CreateSettingSet had moved it on. Ids need to
    // be unique only within a set, so 2 can be used again.
    owner.GetRegistrar().Reset(owner.GetOptionSet());
    owner.RegisterBool(2, false, true); // another set, same id
    EXPECT_EQ(owner.GetOptionInt(1), -1);
    EXPECT_EQ(owner.GetOptionDouble(1), -1.0);
    EXPECT_STREQ(owner.GetSettingString(1), "error");
    EXPECT_EQ(owner.GetSettingInt(2), 5);
    EXPECT_EQ(owner.GetOptionInt(2), -1) << "a bool item is not an int";
    EXPECT_EQ(owner.GetOptionDword(2), 0u);
    owner.SetOptionInt(2, 9); // wrong type: nothing happens
    EXPECT_TRUE(owner.GetOptionBool(2));

    // A later registration of a taken id leaves the first item in place.
    owner.GetRegistrar().Reset(owner.GetSettingSet());
    owner.RegisterInt(2, false, 99);
    EXPECT_EQ(owner.GetSettingInt(2), 5);
}

// --- profile ---------------------------------------------------------------

class PropertyProfileApp : public CWinApp
{
public:
    PropertyProfileApp(int& argc, char** argv) : CWinApp("Property Profile Test", argc, argv) {}
};

class PropertyProfileTest : public bvtest::ProfileAppFixture<PropertyProfileApp>
{
protected:
    CMacPreferences Store() { return ProfileStore(); }
};

TEST_F(PropertyProfileTest, WriteThroughSettersSaveAtOnceUnderTheHexId)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(true);
    owner.RegisterBool(0x53, true, false);
    // The profile key is the id in lower-case hex without a prefix: 8366 is 0x20AE, hence "20ae"
    // below. Passing false here does not keep the item from being saved.
    owner.RegisterDouble(8366, false, 1.0);
    EXPECT_FALSE(owner.GetOptionBool(0x53));
    owner.SetOptionBool(0x53, TRUE);
    EXPECT_EQ(Store().GetInt("Settings", "53", -1), 1);

    // Doubles are stored as hundredths; 4.3 is 430.
    auto* pDouble = static_cast<CPropertyItem_double*>(owner.GetOptionSet()->Find(8366));
    // Assigning the field goes round the setter, so nothing is saved until SaveToRegistry is
    // called.
    pDouble->m_dCurrent = 4.3;
    pDouble->SaveToRegistry();
    EXPECT_EQ(Store().GetInt("Settings", "20ae", -1), 430);
    pDouble->m_dCurrent = 0.4;
    pDouble->SaveToRegistry();
    EXPECT_EQ(Store().GetInt("Settings", "20ae", -1), 40);
    pDouble->LoadFromRegistry(true);
    EXPECT_DOUBLE_EQ(pDouble->m_dPending, 0.4);

    // A set without write-through saves nothing.
    IPropertiesOwner doc;
    doc.CreateOptionSet(false);
    doc.RegisterInt(0x60, false, 1);
    doc.SetOptionInt(0x60, 5);
    doc.GetOptionSet()->SaveAllToRegistry();
    EXPECT_EQ(Store().GetInt("Settings", "60", -1), -1);
}

TEST_F(PropertyProfileTest, RegistrationLoadsStoredValuesAndResetLeavesTheProfile)
{
    // These must be stored before the items are registered, because registering with true loads
    // the value then. Key 71 holds an empty string, which counts as no value here, so the default
    // text stands; 73 is not stored and keeps its default 4.
    Store().SetInt("Settings", "70", 12);
    Store().SetString("Settings", "71", "");
    const BYTE blob[] = {1, 2, 3};
    Store().SetBinary("Settings", "72", blob, sizeof(blob));

    IPropertiesOwner owner;
    owner.CreateOptionSet(true);
    owner.RegisterInt(0x70, true, 3);
    owner.RegisterString(0x71, true, CString("fallback"), true);
    owner.CreateSettingSet(true);
    owner.RegisterBinary(0x72, true, {9});
    owner.RegisterInt(0x73, true, 4);
    EXPECT_EQ(owner.GetOptionInt(0x70), 12);
    EXPECT_STREQ(owner.GetOptionString(0x71), "fallback");
    EXPECT_EQ(owner.GetSettingBinary(0x72), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(owner.GetSettingInt(0x73), 4);

    // The reset does not write through, so the stored 12 survives and the load further down brings
    // it back.
    owner.ResetAllToDefaults();
    EXPECT_EQ(owner.GetOptionInt(0x70), 3);
    EXPECT_EQ(owner.GetSettingBinary(0x72), (std::vector<std::uint8_t>{9}));
    EXPECT_EQ(Store().GetInt("Settings", "70", -1), 12) << "reset writes nothing";

    owner.LoadAllFromRegistry();
    EXPECT_EQ(owner.GetOptionInt(0x70), 12);
    EXPECT_EQ(owner.GetSettingBinary(0x72), (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace

namespace {

TEST(PropertyFrameworkTest, WindowLayerReadsTheGlobalOwnersSettings)
{
    bv::IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    owner.RegisterInt(bv::BV_SETTING_MDI_ARRANGEMENT, false, 2);
    // GetGlobalApp returns a reference, so assigning to the call replaces the global pointer. The
    // old one is kept because owner is a local and must not stay installed once the test ends.
    bv::IPropertiesOwner* pOld = bv::GetGlobalApp();
    bv::GetGlobalApp() = &owner;
    bv::RegisterPropertiesWithFramework();
    EXPECT_EQ(bv::GetAppSettingInt(bv::BV_SETTING_MDI_ARRANGEMENT), 2);
    bv::SetAppSettingInt(bv::BV_SETTING_MDI_ARRANGEMENT, 3);
    EXPECT_EQ(owner.GetSettingInt(bv::BV_SETTING_MDI_ARRANGEMENT), 3);
    // The settings calls follow the global pointer as it stands at the time, so clearing it takes
    // effect without registering again and the getter falls back to -1.
    bv::GetGlobalApp() = nullptr;
    EXPECT_EQ(bv::GetAppSettingInt(bv::BV_SETTING_MDI_ARRANGEMENT), -1);
    bv::SetSettingsOwnerProvider(nullptr);
    bv::GetGlobalApp() = pOld;
}

} // namespace
