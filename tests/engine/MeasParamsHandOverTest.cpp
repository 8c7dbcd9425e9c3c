#include "engine/MeasParamsHandOver.hpp"
#include "instrument/Instrument.hpp"
#include "settings/MeasParamSet.hpp"
#include "settings/SpeedSourceParam.hpp"

#include <gtest/gtest.h>

namespace {

k6120::MeasSettings Edited()
{
    k6120::MeasSettings settings;
    settings.definition.dataType = k6120::DATA_TYPE_SPEC;
    settings.definition.LoadKindDefaults();
    settings.definition.block.spectrum.lines = 800;
    auto source = std::make_unique<k6120::SpeedSourceValueParam>();
    source->value = 24.0;
    settings.speedSource = std::move(source);
    settings.speedCoef = 2.0;
    return settings;
}

}  // namespace

TEST(MeasParamsHandOverTest, TheSettingsGoInAsACopyAndComeBackWhole)
{
    GetInstrument().InitCnt(1, 2);
    GetInstrument().GetModule(1)->channels.acSensors[2].sensitivity = 0.25f;
    k6120::MeasSettings caller = Edited();
    MeasParamsHandOver dialog;
    dialog.SetMeasSettings(caller, 1, 0, 0);
    EXPECT_EQ(dialog.GetMode(), 1);

    // The dialog edits its own copy, nested records included.
    dialog.GetSettings().definition.block.spectrum.lines = 1600;
    static_cast<k6120::SpeedSourceValueParam&>(*dialog.GetSettings().speedSource).value = 30.0;
    EXPECT_EQ(caller.definition.block.spectrum.lines, 800);
    EXPECT_EQ(static_cast<const k6120::SpeedSourceValueParam&>(*caller.speedSource).value, 24.0);

    // The rows offer every AC channel of the instrument, module by module.
    ASSERT_NE(dialog.GetChannelList(), nullptr);
    EXPECT_EQ(dialog.GetChannelList()->sensors.size(), 2u * GetInstrument().GetAcPerModule());
    EXPECT_EQ(dialog.GetChannelList()->sensors[GetInstrument().GetAcPerModule() + 2].sensitivity, 0.25f);
    EXPECT_EQ(dialog.GetChannelList()->allChannels, nullptr);

    // Without a flag destination only the settings come back.
    dialog.GetMeasSettings(caller, nullptr);
    EXPECT_EQ(caller.definition.block.spectrum.lines, 1600);
    EXPECT_EQ(static_cast<const k6120::SpeedSourceValueParam&>(*caller.speedSource).value, 30.0);
    EXPECT_EQ(caller.speedCoef, 2.0);
}

TEST(MeasParamsHandOverTest, TheOptionFlagIsWrittenThroughTheChannelListAndHandedBack)
{
    GetInstrument().InitCnt(1, 1);
    MeasParamsHandOver dialog;
    dialog.SetMeasSettings(Edited(), 0, 1, 1);
    const std::weak_ptr<MeasParamsHandOver::ChannelList> first = dialog.GetChannelList();
    ASSERT_NE(dialog.GetChannelList()->allChannels, nullptr);
    *dialog.GetChannelList()->allChannels = true;
    k6120::MeasSettings out;
    std::uint8_t flag = 0;
    dialog.GetMeasSettings(out, &flag);
    EXPECT_EQ(flag, 1);

    // A second hand-over releases the first list.
    dialog.SetMeasSettings(Edited(), 0, 1, 0);
    EXPECT_TRUE(first.expired());
}
