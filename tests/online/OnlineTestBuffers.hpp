#pragma once

#include "buffers/DataBuffer.hpp"
#include "settings/MeasDefinition.hpp"

#include <memory>

// A measurement's data buffer of one kind with its defaults, as the online tests need one.
inline std::unique_ptr<k6120::DataBuffer> MakeMeasurementBuffer(k6120::DataType type, std::uint32_t id,
                                                                std::uint32_t cellId = 0)
{
    k6120::MeasDefinition definition;
    k6120::MeasDefinition::MakeMeasurement(definition);
    k6120::DataCellTypeParam settings = k6120::DataCellTypeParam::Default();
    settings.dataType = type;
    settings.baseDataType = type;
    settings.LoadKindDefaults();
    definition.content.settings.definition = settings;
    definition.id = id;
    definition.cellId = cellId;
    return k6120::DataBuffer::Create(&definition, nullptr);
}
