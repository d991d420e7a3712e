/*
 * Checks the items that RegisterDocumentOptions gives to a property owner. The tests share one
 * path: make an IPropertiesOwner, register the items, then look them up by numeric id through the
 * option set, the setting set or the typed getters. One table of ids, types and defaults is held
 * against a new document; the other tests cover the controls bound to the items, the start values
 * taken from the program's stored options, and a stream that holds fewer items than the document.
 * Registration comes first in each case, since lookups and ReadProperties work on what has been
 * registered.
 */
#include "IO/DocumentProperties.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/Properties.h"
#include "ScoreIOTestSupport.h"
#include "WinApp.h"

namespace bv {
namespace {

// Fixes the application title here, so that the constructor takes nothing but argc and argv.
class DocumentPropertiesApp : public CWinApp
{
public:
    DocumentPropertiesApp(int& argc, char** argv) : CWinApp("Document Properties Test", argc, argv) {}
};

using DocumentPropertiesTest = bvtest::ResourceStringsAppFixture<DocumentPropertiesApp>;

// The type decides which value counts: 'b' and 'i' are compared with nDefault, 's' with text, and
// 'c' has no value, so both fields are placeholders there.
struct Expected
{
    UINT nId;
    char type; // b, i, s, c
    int nDefault;
    const char* text;
};

// Every item of a new document with its type and default.
const Expected kCatalogue[] = {
    {8256, 's', 0, "Times New Roman"}, {8257, 'b', 1, nullptr}, {8258, 'b', 1, nullptr}, {8259, 'b', 0, nullptr},
    {8260, 'i', 100, nullptr},         {8262, 's', 0, "Times New Roman"}, {8263, 'b', 1, nullptr},
    {8264, 'b', 1, nullptr},           {8265, 'b', 0, nullptr},   {8266, 'i', 100, nullptr},
    {8268, 's', 0, "Times New Roman"}, {8269, 'b', 1, nullptr},   {8270, 'b', 1, nullptr},
    {8271, 'b', 0, nullptr},           {8272, 'i', 100, nullptr}, {8274, 's', 0, "Times New Roman"},
    {8275, 'b', 1, nullptr},           {8276, 'b', 1, nullptr},   {8277, 'b', 0, nullptr},
    {8278, 'i', 100, nullptr},         {8280, 's', 0, "Times New Roman"}, {8281, 'b', 1, nullptr},
    {8282, 'b', 1, nullptr},           {8283, 'b', 0, nullptr},   {8284, 'i', 100, nullptr},
    {8286, 's', 0, "Times New Roman"}, {8287, 'b', 0, nullptr},   {8288, 'b', 1, nullptr},
    {8289, 'b', 0, nullptr},           {8290, 'i', 100, nullptr}, {8293, 's', 0, "Arial"},
    {8294, 'b', 0, nullptr},           {8295, 'b', 0, nullptr},   {8296, 'b', 0, nullptr},
    {8297, 'i', 100, nullptr},         {8292, 'c', 0, nullptr},   {8240, 'i', 5, nullptr},
    {8241, 'b', 1, nullptr},           {8242, 'i', 1, nullptr},   {8243, 'i', 2, nullptr},
    {8254, 'i', 0, nullptr},           {8247, 'i', 0, nullptr},   {8248, 'i', 0, nullptr},
    {8352, 'b', 1, nullptr},           {8251, 'b', 1, nullptr},   {8252, 'b', 1, nullptr},
    {8253, 'b', 1, nullptr},           {8208, 'i', 0, nullptr},   {8209, 'b', 0, nullptr},
    {8213, 's', 0, "Times New Roman"}, {8214, 'i', 100, nullptr}, {8225, 'b', 1, nullptr},
    {8244, 'i', 2, nullptr},           {8245, 'i', 2, nullptr},   {8246, 'i', 1, nullptr},
    {8300, 'i', 1, nullptr},           {8321, 'i', 0, nullptr},   {8322, 'b', 0, nullptr},
    {8323, 'b', 0, nullptr},           {8324, 'i', 5, nullptr},   {8326, 'i', 15, nullptr},
    {8388, 'b', 0, nullptr},
};

// A failed ASSERT leaves this helper but not the calling test, as Google Test implements it by a
// plain return.
void ExpectCatalogue(IPropertiesOwner& doc)
{
    PropertySet* pSet = doc.GetOptionSet();
    ASSERT_NE(pSet, nullptr);
    // The ids in the table are distinct, so an equal size together with a successful Find for each
    // id means that the set holds no item beyond the table.
    EXPECT_EQ(pSet->GetItems().size(), std::size(kCatalogue));
    for (const Expected& e : kCatalogue) {
        SCOPED_TRACE(e.nId);
        const CPropertyItem* pItem = pSet->Find(e.nId);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->GetTypeCode(), e.type);
        switch (e.type) {
        case 'b': EXPECT_EQ(doc.GetOptionBool(e.nId), e.nDefault); break;
        case 'i': EXPECT_EQ(doc.GetOptionInt(e.nId), e.nDefault); break;
        case 's': EXPECT_STREQ(doc.GetOptionString(e.nId), e.text); break;
        default: break;
        }
    }
}

TEST_F(DocumentPropertiesTest, NewDocumentRegistersTheCatalogue)
{
    IPropertiesOwner doc;
    RegisterDocumentOptions(doc);
    ExpectCatalogue(doc);
    EXPECT_STREQ(doc.GetOptionSet()->GetTitle(), "Document Preferences");
    EXPECT_FALSE(doc.GetOptionSet()->IsWriteThrough());

    // The expected caption ids are neither ascending nor descending, so the comparison fixes the
    // order of the pages and not just which pages exist.
    std::vector<int> pages;
    for (const auto& [nSeq, page] : doc.GetOptionSet()->GetPages())
        pages.push_back(page->GetCaptionId());
    EXPECT_EQ(pages, (std::vector<int>{54005, 53002, 53001, 54019, 53017}));

    // Ids the catalogue does not list are not there.
    for (UINT nId : {8193u, 8203u, 8299u, 8325u})
        EXPECT_EQ(doc.GetOptionSet()->Find(nId), nullptr) << nId;

    // Id 8299 was just shown to be absent from the option set; it is the single item of the
    // setting set, so an id has to be looked up in the right set.
    ASSERT_NE(doc.GetSettingSet(), nullptr);
    EXPECT_EQ(doc.GetSettingSet()->GetItems().size(), 1u);
    EXPECT_EQ(doc.GetSettingInt(8299), 2);

    // Find returns the base item and the cast is unchecked. It relies on 8292 being registered as
    // a command, which ExpectCatalogue tests through type code 'c'.
    const auto* pCommand = static_cast<const CPropertyItem_command*>(doc.GetOptionSet()->Find(8292));
    EXPECT_EQ(pCommand->m_nCommandId, 33212);
}

TEST_F(DocumentPropertiesTest, ControlsBindInListOrder)
{
    IPropertiesOwner doc;
    RegisterDocumentOptions(doc);
    struct Case
    {
        UINT nId;
        int nKind;
        std::vector<std::string> texts;
    };
    // The texts are compared in order and in number. A slider's text is a printf pattern: with the
    // value 5, "%d%%" gives "5%". The empty list for 8213 means a combo box is bound but carries
    // no texts of its own.
    const Case cases[] = {
        {8245, PROPCTRL_COMBOBOX, {"Left", "Right", "Middle", "Inside", "Outside"}},
        {8240,
         PROPCTRL_COMBOBOX,
         {"Names and abbreviations", "Names only", "Abbreviations only", "Abbreviate only 1st system", "Part numbers",
          "Don't show"}},
        {8248, PROPCTRL_COMBOBOX, {"Solid", "Dotted"}},
        {8253, PROPCTRL_CHECKBOX, {"Suggest Auto-tuplets"}},
        {8352, PROPCTRL_CHECKBOX, {"Constrain measure widths"}},
        {8324, PROPCTRL_SLIDER, {"%d%%"}},
        {8292, PROPCTRL_PUSHBUTTON, {"Text styles"}},
        {8213, PROPCTRL_COMBOBOX, {}},
        {8300, PROPCTRL_EDIT, {"Set beginning page number:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nId);
        const CPropertyItem* pItem = doc.GetOptionSet()->Find(c.nId);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->GetBoundKind(), c.nKind);
        // An item can have several controls. The one wanted carries the item's own id as control
        // id; without a match the pointer stays null and the ASSERT below ends the test before it
        // is used.
        const PropertyControl* pBound = nullptr;
        for (const auto& control : pItem->GetControls())
            if (control->m_nControlId == static_cast<int>(c.nId))
                pBound = control.get();
        ASSERT_NE(pBound, nullptr);
        std::vector<std::string> texts;
        for (const CString& text : pBound->m_texts)
            texts.push_back(bvtest::Str(text));
        EXPECT_EQ(texts, c.texts);
    }
    // front() needs at least one bound control. The range of 1 to 50 includes the registered
    // default of 15.
    const auto* pSlider = doc.GetOptionSet()->Find(8326)->GetControls().front().get();
    EXPECT_EQ(pSlider->m_nMin, 1);
    EXPECT_EQ(pSlider->m_nMax, 50);
    const auto* pPageEdit = doc.GetOptionSet()->Find(8300)->GetControls().front().get();
    EXPECT_EQ(pPageEdit->m_nMax, 10000);
    EXPECT_EQ(doc.GetOptionSet()->Find(8214)->GetGroup()->GetCaptionId(), 54070);
    EXPECT_EQ(doc.GetOptionSet()->Find(8352)->GetGroup()->GetCaption(), CString("Auto-spacing"));
}

TEST_F(DocumentPropertiesTest, SharedItemsStartFromTheProgramOptions)
{
    // The program's stored options: 8253 off, 8243 "None"; 8257 is not shared.
    ProfileStore().SetInt("Settings", "203d", 0);
    // The keys are the item ids in lower-case hexadecimal: 0x203d is 8253, 0x2033 is 8243 and
    // 0x2041 is 8257.
    ProfileStore().SetInt("Settings", "2033", 0);
    // The stored 0 is the opposite of the default 1 of 8257, so the document would show FALSE
    // below if it took this value over.
    ProfileStore().SetInt("Settings", "2041", 0);

    IPropertiesOwner app;
    app.CreateOptionSet(true);
    RegisterDocumentProperties(app);
    // The default of 8253 is 1, so FALSE proves that registration picked up the stored value.
    EXPECT_FALSE(app.GetOptionBool(8253));

    IPropertiesOwner doc;
    RegisterDocumentOptions(doc);
    EXPECT_FALSE(doc.GetOptionBool(8253));
    EXPECT_EQ(doc.GetOptionInt(8243), 0);
    EXPECT_TRUE(doc.GetOptionBool(8257));

    // After creation the two are independent.
    doc.SetOptionBool(8253, TRUE);
    EXPECT_FALSE(app.GetOptionBool(8253));
    // The fallback of -1 tells a missing key from a stored 0, so this shows that the document's
    // change did not reach the store.
    EXPECT_EQ(ProfileStore().GetInt("Settings", "203d", -1), 0);
    // The two owners are now set in opposite directions, so a shared value would show up in the
    // check that follows.
    app.SetOptionBool(8253, TRUE);
    doc.SetOptionBool(8253, FALSE);
    EXPECT_TRUE(app.GetOptionBool(8253));
}

TEST_F(DocumentPropertiesTest, ItemsMissingFromAFileKeepTheirRegisteredValues)
{
    // A file written by a document that knew only two of the items.
    IPropertiesOwner older;
    older.CreateOptionSet(false);
    // The three values written differ from the document's own defaults: 0 against 2 for 8244, true
    // against false for 8322, and 1 against 2 for 8299. A value that was not read therefore cannot
    // pass for one that was.
    older.RegisterInt(8244, false, 0);
    older.RegisterBool(8322, false, true);
    older.CreateSettingSet(false);
    older.RegisterInt(8299, false, 1);
    EnfStreamWriter writer;
    older.WriteProperties(writer);

    IPropertiesOwner doc;
    // The defaults must be in place before the read: it replaces the three items found in the
    // stream, while 8245, 8326 and 8293 keep 2, 15 and "Arial".
    RegisterDocumentOptions(doc);
    auto reader = EnfStreamReader::FromWriter(writer);
    EXPECT_TRUE(doc.ReadProperties(*reader));
    EXPECT_EQ(doc.GetOptionInt(8244), 0);
    EXPECT_TRUE(doc.GetOptionBool(8322));
    EXPECT_EQ(doc.GetSettingInt(8299), 1);
    EXPECT_EQ(doc.GetOptionInt(8245), 2);
    EXPECT_EQ(doc.GetOptionInt(8326), 15);
    EXPECT_STREQ(doc.GetOptionString(8293), "Arial");
}

} // namespace
} // namespace bv
