#include "buffers/DataBuffer.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <string>

using k6120::DataCellTypeParam;

namespace {

DataCellTypeParam Settings(std::int32_t id, std::int32_t second = k6120::DATA_TYPE_WIDEBAND)
{
    DataCellTypeParam settings;
    settings.dataType = static_cast<k6120::DataType>(id);
    settings.baseDataType = static_cast<k6120::DataType>(second);
    settings.LoadKindDefaults();
    return settings;
}

}  // namespace

TEST(ProcessorFactoryTest, IdsSelectTheirKindByTheSettingsTests)
{
    struct Case {
        const char* name;
        std::int32_t id;
        std::int32_t second;
        bool full;
        bool zoom;
        bool speedControlled;
        const char* kind;
    };
    const Case cases[] = {
        {"spectrum", 4, 1, false, false, false, "DataProcessorSpec"},
        {"full and zoom: full wins", 4, 1, true, true, false, "DataProcessorFullSpec"},
        {"zoom", 4, 1, false, true, false, "DataProcessorSpecZoom"},
        {"g-demod spectrum ignores the flags", 13, 1, true, true, false, "DataProcessorSpec"},
        {"Tolvek spectrum ignores the flags", 48, 1, true, true, false, "DataProcessorSpec"},
        {"speed-controlled overall", 1, 1, false, false, true, "DataProcessorWidebandSpeedControled"},
        {"overall", 1, 1, false, false, false, "DataProcessorWideband"},
        {"g-demod overall ignores speed control", 12, 1, false, false, true, "DataProcessorWideband"},
        {"Tolvek overall", 50, 1, false, false, true, "DataProcessorWideband"},
        {"min/max looks through to a zoom spectrum", 35, 4, false, true, false, "DataProcessorSpecZoom"},
        {"min/max over itself builds nothing", 35, 35, false, false, false, ""},
        {"density", 34, 4, false, false, false, "DataProcessorDensity"},
        {"undefined", 0, 1, false, false, false, ""},
        {"two-channel spectrum", 5, 1, false, false, false, ""},
        {"two-channel Tolvek", 8, 1, false, false, false, ""},
        {"binary input", 18, 1, false, false, false, ""},
        {"IR temperature", 26, 1, false, false, false, ""},
        {"gap in the table", 40, 1, false, false, false, ""},
        {"past the table", 55, 1, false, false, false, ""},
        {"negative", -1, 1, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam settings = Settings(c.id, c.second);
        if (settings.GetEffectiveKind() == k6120::DATA_TYPE_SPEC) {
            settings.block.spectrum.fullSpectrum = c.full;
            settings.block.spectrum.zoomSpectrum = c.zoom;
        }
        if (settings.GetEffectiveKind() == k6120::DATA_TYPE_WIDEBAND) {
            settings.block.wideband.trigControl = c.speedControlled;
        }
        if (c.id == 50) {
            bool on = true;
            settings.SetTrigControl(&on);
        }
        EXPECT_EQ(std::string(SelectProcessorKind(settings, false)), c.kind);
    }
}

TEST(ProcessorFactoryTest, ARegisteredCreatorReplacesAKindOnlyWhileItIsKept)
{
    const DataCellTypeParam spectrum = Settings(4);
    auto buffer = k6120::DataBuffer::CreateByType(4, 1, spectrum);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = spectrum;
    auto processor = CreateDataProcessor(*buffer, false);
    EXPECT_NE(dynamic_cast<DataProcessorSpec*>(processor.get()), nullptr);

    // The record kind built in, a stand-in while registered, the built-in one again after.
    const DataCellTypeParam settings = Settings(25);
    auto record = k6120::DataBuffer::CreateByType(25, 1, settings);
    ASSERT_NE(record, nullptr);
    record->GetLiveSettings() = settings;
    auto builtIn = CreateDataProcessor(*record, false);
    EXPECT_NE(dynamic_cast<DataProcessorRecord*>(builtIn.get()), nullptr);
    {
        auto registration = RegisterProcessorKind(SelectProcessorKind(settings, false),
                                                  [] { return std::unique_ptr<DataProcessor>(std::make_unique<DataProcessorSpec>()); });
        auto standIn = CreateDataProcessor(*record, false);
        EXPECT_NE(dynamic_cast<DataProcessorSpec*>(standIn.get()), nullptr);
    }
    auto again = CreateDataProcessor(*record, false);
    EXPECT_NE(dynamic_cast<DataProcessorRecord*>(again.get()), nullptr);

    // An id without any processor kind (ir temperature) gives none.
    const DataCellTypeParam temperature = Settings(26);
    EXPECT_TRUE(SelectProcessorKind(temperature, false).empty());
}
