// The VST host: loading the active list, the entry points and their
// failures, the host callback's answers, bypass automation, effect
// initialisation and the channel tables, through the test instrument.
#include "VstTestSupport.h"

#include "MIDI/NativeSounds/Vst/VstAbi.h"

using namespace bv;
using namespace vsttest;

namespace {

class VstHostTest : public VstTest
{
};

TEST_F(VstHostTest, StartLoadsTheFirstActivePluginOrReportsWhyNot)
{
    struct Case
    {
        std::vector<const char*> active;
        bool started;
        int loaded;
        std::string line;
        int held; // libraries still open after the start
    };
    const std::string strNoEntry = PluginPath("TestNoEntry");
    const std::vector<Case> cases = {
        {{"TestSine", "TestBypassable", "TestOneOutput"},
         true,
         1,
         "1 Only one plugin is available at the same time",
         1},
        {{"TestSineMainOnly"}, true, 1, "", 1},
        {{"TestNoEntry"}, true, 0, "1 Plugin " + strNoEntry + " was not loaded", 0},
        {{"TestBadMagic"}, false, 0, "2 1st plugin is not a valid plugin", 0},
        {{}, true, 0, "", 0},
    };
    for (const Case& c : cases) {
        const std::string strList = ActiveList(c.active);
        SetString(1824, strList);
        m_log.clear();
        CountingLibraries libraries;
        CVstHost host;
        EXPECT_EQ(host.Start(), c.started) << strList;
        EXPECT_EQ(host.GetPluginCount(), c.loaded) << strList;
        EXPECT_EQ(libraries.Held(), c.held) << strList << ": a library that fails is freed at once";
        if (!c.line.empty()) {
            EXPECT_TRUE(Logged(c.line)) << strList;
        }
        if (!c.started) {
            EXPECT_EQ(host.GetPluginCount(), 0) << "Stop ran: nothing stays loaded";
        }
        EXPECT_TRUE(host.Stop());
        EXPECT_EQ(host.GetPluginCount(), 0);
        EXPECT_EQ(libraries.Held(), 0) << strList << ": the stop frees every library";
    }
}

TEST_F(VstHostTest, CallbackAnswersVersionCanDoAndStrings)
{
    EXPECT_EQ(VstHostCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0), 0) << "no host";
    EXPECT_EQ(VstProbeCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(VstProbeCallback(nullptr, vst::audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);

    InstrumentState state("TestSine");
    ASSERT_TRUE(state);
    SetActive({"TestSine"});
    CVstHost host;
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(state->versionInEntry, 2400) << "asked from inside the entry point, with no effect registered";
    vst::AEffect* pRecord = host.GetPlugin(0)->GetEffect().GetRecord();

    struct Ask
    {
        int opcode;
        const char* what;
        std::intptr_t answer;
    };
    for (const Ask& a : std::vector<Ask>{{vst::audioMasterCanDo, "sizeWindow", 1},
                                         {vst::audioMasterCanDo, "acceptIOChanges", 0},
                                         {vst::audioMasterCanDo, "sendVstEvents", 1},
                                         {vst::audioMasterCanDo, "SendVstEvents", 0},
                                         {vst::audioMasterCanDo, "offline", 0},
                                         {vst::audioMasterCanDo, "openFileSelector", 1},
                                         {45, nullptr, 0},
                                         {vst::audioMasterGetSampleRate, nullptr, 44100},
                                         {vst::audioMasterGetBlockSize, nullptr, 4410},
                                         {vst::audioMasterSizeWindow, nullptr, 0},
                                         {5, nullptr, 1},
                                         {50, nullptr, 1},
                                         {-3, nullptr, 1}}) {
        char buffer[64] = {};
        if (a.what)
            std::strcpy(buffer, a.what);
        EXPECT_EQ(VstHostCallback(pRecord, a.opcode, 0, 0, a.what ? buffer : nullptr, 0), a.answer)
            << a.opcode << " " << (a.what ? a.what : "");
    }
    EXPECT_EQ(VstHostCallback(pRecord, vst::audioMasterGetTime, 0, 0, nullptr, 0),
              reinterpret_cast<std::intptr_t>(host.GetEngine().GetTimeInfo()));

    char vendor[65];
    std::memset(vendor, 'x', sizeof vendor);
    EXPECT_EQ(VstHostCallback(pRecord, vst::audioMasterGetVendorString, 0, 0, vendor, 0), 1);
    EXPECT_STREQ(vendor, "Velkari Corporation");
    char product[65];
    std::memset(product, 'x', sizeof product);
    EXPECT_EQ(VstHostCallback(pRecord, vst::audioMasterGetProductString, 0, 0, product, 0), 1);
    EXPECT_LT(std::strlen(product), 64u) << "bounded to the interface's size";
    EXPECT_GT(std::strlen(product), 0u);
}

TEST_F(VstHostTest, BypassAutomationSetsTheFlagOrAsksThePlugin)
{
    {
        SetActive({"TestSine"});
        CVstHost host;
        ASSERT_TRUE(host.Start());
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        vst::AEffect* pRecord = effect.GetRecord();
        VstHostCallback(pRecord, vst::audioMasterAutomate, 4, 0, nullptr, 1.0f);
        EXPECT_FALSE(effect.bypassed) << "parameter 4 is not named bypass";
        EXPECT_EQ(effect.bypassParameter, -1);
        VstHostCallback(pRecord, vst::audioMasterAutomate, 3, 0, nullptr, 1.0f);
        EXPECT_TRUE(effect.bypassed) << "ByPass";
        EXPECT_EQ(effect.bypassParameter, 3);
        VstHostCallback(pRecord, vst::audioMasterAutomate, 3, 0, nullptr, 0.999f);
        EXPECT_FALSE(effect.bypassed);
        VstHostCallback(pRecord, vst::audioMasterAutomate, 3, 0, nullptr, 1.0f);
        VstHostCallback(pRecord, vst::audioMasterAutomate, 4, 0, nullptr, 0.0f);
        EXPECT_TRUE(effect.bypassed) << "another parameter changes nothing";
        VstHostCallback(nullptr, vst::audioMasterAutomate, 3, 0, nullptr, 0.0f);
        EXPECT_TRUE(effect.bypassed) << "no current effect";
    }
    InstrumentState state("TestBypassable");
    ASSERT_TRUE(state);
    SetActive({"TestBypassable"});
    CVstHost host;
    ASSERT_TRUE(host.Start());
    CVstEffect& effect = host.GetPlugin(0)->GetEffect();
    VstHostCallback(effect.GetRecord(), vst::audioMasterAutomate, 3, 0, nullptr, 1.0f);
    VstHostCallback(effect.GetRecord(), vst::audioMasterAutomate, 3, 0, nullptr, 0.5f);
    EXPECT_FALSE(effect.bypassed);
    ASSERT_EQ(state->bypassCount, 2);
    EXPECT_EQ(state->bypassRequests[0], 1);
    EXPECT_EQ(state->bypassRequests[1], 0);
}

TEST_F(VstHostTest, InitialisationOrderAndChannelTables)
{
    InstrumentState state("TestSine");
    ASSERT_TRUE(state);
    SetActive({"TestSine"});
    {
        CVstHost host;
        ASSERT_TRUE(host.Start());
        EXPECT_EQ(state.Calls({vst::effOpen, vst::effSetSampleRate, vst::effSetBlockSize, vst::effMainsChanged}),
                  (std::vector<std::string>{"0:0", "10:0", "11:11025", "12:1", "12:0", "11:4410", "12:1"}));
        EXPECT_FLOAT_EQ(state->calls[1].option, 44100.0f);
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        EXPECT_EQ(effect.GetOutputTableSize(), 2u);
        EXPECT_NE(effect.GetOutputTable()[0], effect.GetOutputTable()[1]);
        EXPECT_EQ(effect.GetInputCount(), 0u);
        state->callCount = 0;
        EXPECT_TRUE(host.Stop());
        EXPECT_EQ(state.Calls({vst::effMainsChanged, vst::effClose}), (std::vector<std::string>{"12:0", "1:0"}));
    }
    struct Tables
    {
        const char* name;
        UINT size;
        bool shared;
    };
    for (const Tables& t : std::vector<Tables>{{"TestOneOutput", 2, true}, {"TestNoOutputs", 0, false}}) {
        SetActive({t.name});
        CVstHost host;
        ASSERT_TRUE(host.Start()) << t.name;
        CVstEffect& effect = host.GetPlugin(0)->GetEffect();
        EXPECT_EQ(effect.GetOutputTableSize(), t.size) << t.name;
        if (t.shared) {
            EXPECT_EQ(effect.GetOutputTable()[0], effect.GetOutputTable()[1]) << t.name;
        } else {
            EXPECT_EQ(effect.GetOutputTable(), nullptr) << t.name;
        }
    }
}

} // namespace

namespace {

TEST_F(VstHostTest, OnlyALoadedPluginLetsTheDeviceRenderASong)
{
    for (const bool bWithPlugin : {false, true}) {
        SetActive(bWithPlugin ? std::vector<const char*>{"TestSine"} : std::vector<const char*>{});
        CVstDevice device;
        EXPECT_FALSE(device.CanRenderToFile()) << "not started";
        ASSERT_TRUE(device.GetHost().Start());
        EXPECT_EQ(device.CanRenderToFile(), bWithPlugin);
        EXPECT_TRUE(device.GetHost().Stop());
        EXPECT_FALSE(device.CanRenderToFile());
    }
}

} // namespace
