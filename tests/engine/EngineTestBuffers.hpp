#pragma once

#include "buffers/DataBuffer.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DataType.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>

namespace enginetest {

// A 400-line spectrum to 1600 Hz of one AC channel in `unit`, averaging `averages` blocks, as the
// measurement with definition id `id`.
inline std::unique_ptr<k6120::DataBuffer> MakeSpectrumBuffer(std::uint32_t id, std::uint8_t channel,
                                                            const k6120::Unit& unit, std::uint32_t averages)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.range = 1600.0f;
    settings.block.spectrum.numAvg = averages;
    settings.block.spectrum.channel = channel;
    settings.block.spectrum.unit = unit;
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = id;
    return buffer;
}

}  // namespace enginetest
