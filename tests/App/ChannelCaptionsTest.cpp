// A translated channel caption whose marker does not fit its value keeps
// the English caption.
#include "PreferencesCatalogue.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

class CheckedFormatApp : public CWinApp
{
public:
    CheckedFormatApp(int& argc, char** argv) : CWinApp("Checked Format Test", argc, argv) {}
};

class ChannelCaptionsTest : public bvtest::ProfileAppFixture<CheckedFormatApp>
{
protected:
    void TearDown() override
    {
        SetResourceStringProvider(nullptr);
        ProfileAppFixture::TearDown();
    }
};

TEST_F(ChannelCaptionsTest, WrongMarkerInTheTranslatedCaptionKeepsTheEnglishCaption)
{
    if (!Started())
        return;
    const struct
    {
        const char* translation;
        const char* first;
        const char* last;
    } cases[] = {
        {"Kanal %2u", "Kanal  1", "Kanal 16"},
        {"Kanal %s", "Channel  1", "Channel 16"},
        {"Kanal %2u %s", "Channel  1", "Channel 16"},
    };
    for (const auto& c : cases) {
        static const char* s_translation = nullptr;
        s_translation = c.translation;
        SetResourceStringProvider(
            [](UINT id) { return id == 51006 ? CString(s_translation) : res::ResourceStringTable(id); });
        IPropertiesOwner owner;
        RegisterPreferences(owner);
        PropertySet* pSet = owner.GetOptionSet();
        ASSERT_NE(pSet, nullptr);
        ASSERT_NE(pSet->Find(1284), nullptr);
        ASSERT_NE(pSet->Find(1299), nullptr);
        EXPECT_STREQ(pSet->Find(1284)->GetControls()[0]->m_texts.at(0), c.first) << c.translation;
        EXPECT_STREQ(pSet->Find(1299)->GetControls()[0]->m_texts.at(0), c.last) << c.translation;
    }
}

} // namespace
