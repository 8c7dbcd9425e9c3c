#pragma once

#include "zdm/ZdmProject.hpp"

#include <memory>

namespace km7fuzz {

// An empty record of the kind and size the project's measurement definition gives.
inline std::unique_ptr<zdm::Record> NewRecordFor(const zdm::ZdmProject& project)
{
    const k6120::DataCellTypeParam& definition = project.GetMeasDefinition().content.settings.definition;
    const int n = zdm::RecordValueCount(definition);
    std::unique_ptr<zdm::Record> record;
    if (definition.GetEffectiveKind() == k6120::DATA_TYPE_FRESP) {
        record = std::make_unique<zdm::RecordFresp>(n);
    } else {
        record = std::make_unique<zdm::RecordOrda>(n);
    }
    record->definition = definition;
    return record;
}

}  // namespace km7fuzz
