#include "dialogs/ParamsNewDlg.hpp"

#include "instrument/Instrument.hpp"
#include "params/ParamDstChannel.hpp"
#include "params/ParamDstDataType.hpp"
#include "settings/MeasParamSet.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The parameter context of the measurement dialog: which input module measures the definition,
// that module's trigger description, the opener flags, and the settings hand-over of the screens.

namespace {

k6120::MeasSettings OfKind(std::int32_t kind, std::uint8_t channel)
{
    k6120::MeasSettings settings;
    settings.definition.dataType = static_cast<k6120::DataType>(kind);
    settings.definition.LoadKindDefaults();
    if (std::uint8_t* field = settings.definition.GetChannel()) {
        *field = channel;
    }
    return settings;
}

template <class P>
bool Lists(const k6120::ParamList& params)
{
    for (const auto& param : params) {
        if (dynamic_cast<const P*>(param.get()) != nullptr) {
            return true;
        }
    }
    return false;
}

class MeasParamsContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetInstrumentForTest();
        texts::BindCatalogueParamNames();
        // One column of two modules: AC 0..7, module 1 from AC 4; its trigger differs from module 0's.
        GetInstrument().InitCnt(1, 2);
        k6120::ChannelGroupSettings second = *GetInstrument().GetModuleSetup(1);
        second.trigger.trig = 3;
        second.trigger.trigMode = 1;
        GetInstrument().SetModuleSetup(1, second);
        k6120::ChannelGroupSettings first = *GetInstrument().GetModuleSetup(0);
        first.trigger.trig = 0;
        first.trigger.trigMode = 0;
        GetInstrument().SetModuleSetup(0, first);
    }
    void TearDown() override { ResetInstrumentForTest(); }
};

TEST_F(MeasParamsContextTest, ListingStoresTheMeasuringModuleAndItsTriggerText)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::uint8_t channel;
        std::int32_t module;
        std::wstring triggerText;
    };
    const Case cases[] = {
        {"AC channel of the first module", k6120::DATA_TYPE_SPEC, 0, 0, L"freerun, single"},
        {"AC channel of the second module", k6120::DATA_TYPE_SPEC, 5, 1, L"amplitude, retrig"},
        {"last AC channel", k6120::DATA_TYPE_SPEC, 7, 1, L"amplitude, retrig"},
        {"AC channel beyond the instrument", k6120::DATA_TYPE_SPEC, 8, -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasParamsDlg dlg;
        dlg.SetMeasSettings(OfKind(c.kind, c.channel), 0, 0, 0);
        k6120::ParamList params;
        dlg.ListParams(params);
        ASSERT_TRUE(dlg.GetChannelList());
        EXPECT_EQ(dlg.GetChannelList()->module, c.module);
        EXPECT_EQ(dlg.GetChannelList()->triggerText, c.triggerText);
        EXPECT_FALSE(params.empty());
    }
}

TEST_F(MeasParamsContextTest, RelistingAfterAChannelChangeLeavesNoStaleModule)
{
    MeasParamsDlg dlg;
    dlg.SetMeasSettings(OfKind(k6120::DATA_TYPE_SPEC, 5), 0, 0, 0);
    k6120::ParamList params;
    dlg.ListParams(params);
    ASSERT_EQ(dlg.GetChannelList()->module, 1);

    *dlg.GetSettings().definition.GetChannel() = 200;
    params.clear();
    dlg.ListParams(params);
    EXPECT_EQ(dlg.GetChannelList()->module, -1);
    EXPECT_TRUE(dlg.GetChannelList()->triggerText.empty());

    *dlg.GetSettings().definition.GetChannel() = 1;
    params.clear();
    dlg.ListParams(params);
    EXPECT_EQ(dlg.GetChannelList()->module, 0);
    EXPECT_EQ(dlg.GetChannelList()->triggerText, L"freerun, single");
}

TEST_F(MeasParamsContextTest, InstrumentFindsTheModuleOfDcAndSpeedKinds)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::uint8_t channel;
        bool found;
        std::uint32_t module;
    };
    const Case cases[] = {
        {"speed input of the first group", k6120::DATA_TYPE_SPEED, 0, true, 0},
        {"speed input beyond the groups", k6120::DATA_TYPE_SPEED, 3, false, 0},
        {"DC input of the first group", k6120::DATA_TYPE_DC, 2, true, 0},
        {"DC input beyond the inputs", k6120::DATA_TYPE_DC, 40, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const k6120::MeasSettings settings = OfKind(c.kind, c.channel);
        const auto module = GetInstrument().GetModuleIndexFor(settings.definition);
        ASSERT_EQ(module.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*module, c.module);
            EXPECT_EQ(GetInstrument().GetModuleFor(settings.definition), GetInstrument().GetModule(c.module));
        } else {
            EXPECT_EQ(GetInstrument().GetModuleFor(settings.definition), nullptr);
        }
    }
}

TEST_F(MeasParamsContextTest, OpenerFlagsNarrowTheListWhateverTheOrderOfSetUp)
{
    struct Case {
        const char* name;
        bool kindFixed;
        bool channelsFixed;
    };
    const Case cases[] = {
        {"neither", false, false},
        {"kind fixed", true, false},
        {"channels fixed", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasParamsDlg dlg;
        // The flags are set before the settings arrive: the new channel list must still get them.
        dlg.SetKindFixed(c.kindFixed);
        dlg.SetChannelsFixed(c.channelsFixed);
        dlg.SetMeasSettings(OfKind(k6120::DATA_TYPE_SPEC, 1), 0, 1, 0);
        k6120::ParamList params;
        dlg.ListParams(params);
        EXPECT_EQ(Lists<k6120::ParamDstDataType>(params), !c.kindFixed);
        EXPECT_EQ(Lists<k6120::ParamDstChannel>(params), !c.channelsFixed);
        EXPECT_EQ(dlg.GetChannelList()->kindFixed, c.kindFixed);
        EXPECT_EQ(dlg.GetChannelList()->channelsFixed, c.channelsFixed);
    }
}

TEST_F(MeasParamsContextTest, SnapshotStoreSetsViewModeAllChannelsAndListKind)
{
    struct Case {
        const char* name;
        bool viewMode;
        bool offerAllChannels;
        bool octaveMode;
        std::int32_t listKind;
    };
    const Case cases[] = {
        {"edit, plain channels", false, false, false, 4},
        {"edit with all channels, octave", false, true, true, 3},
        {"view", true, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasParamsDlg dlg;
        SettingsSnapshot::Store(dlg, OfKind(k6120::DATA_TYPE_SPEC, 0), c.viewMode, c.offerAllChannels, c.octaveMode,
                                true);
        EXPECT_EQ(dlg.IsViewMode(), c.viewMode);
        EXPECT_EQ(dlg.GetMode(), c.viewMode ? 1 : 0);
        ASSERT_TRUE(dlg.GetChannelList());
        EXPECT_EQ(dlg.GetChannelList()->listKind, c.listKind);
        EXPECT_EQ(dlg.GetChannelList()->allChannels != nullptr, c.offerAllChannels);
    }
}

TEST_F(MeasParamsContextTest, SnapshotGetReturnsTheWorkingCopyAndTheAllChannelsChoice)
{
    MeasParamsDlg dlg;
    SettingsSnapshot::Store(dlg, OfKind(k6120::DATA_TYPE_SPEC, 0), false, true, false, true);
    dlg.GetSettings().definition.block.spectrum.lines = 3200;
    *dlg.GetChannelList()->allChannels = true;

    k6120::MeasSettings out = OfKind(k6120::DATA_TYPE_SPEC, 0);
    std::uint8_t allChannels = 0;
    SettingsSnapshot::Get(dlg, out, &allChannels);
    EXPECT_EQ(out.definition.block.spectrum.lines, 3200);
    EXPECT_EQ(allChannels, 1);

    k6120::MeasSettings alone = OfKind(k6120::DATA_TYPE_SPEC, 0);
    SettingsSnapshot::Get(dlg, alone, nullptr);
    EXPECT_EQ(alone.definition.block.spectrum.lines, 3200);
}

TEST_F(MeasParamsContextTest, StoringTwiceReleasesTheFirstChannelList)
{
    MeasParamsDlg dlg;
    SettingsSnapshot::Store(dlg, OfKind(k6120::DATA_TYPE_SPEC, 0), false, false, false, true);
    const std::weak_ptr<MeasParamsHandOver::ChannelList> first = dlg.GetChannelList();
    SettingsSnapshot::Store(dlg, OfKind(k6120::DATA_TYPE_SPEC, 0), false, false, true, true);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(dlg.GetChannelList()->listKind, 3);
}

}  // namespace
