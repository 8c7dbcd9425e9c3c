#pragma once

#include "buffers/BlockHeader.hpp"
#include "zdm/Record.hpp"
#include "zdm/ZdmProject.hpp"

#include <cstdint>
#include <memory>

namespace zdmtest {

// A binder made with the project's definition, its header that of a valid reading of the
// project's point at the time (4 averages, 24.5 Hz); its values are the caller's to fill.
inline std::unique_ptr<zdm::Binder> ReadingBinder(const zdm::ZdmProject& project, std::uint64_t timeStamp)
{
    std::unique_ptr<zdm::Binder> binder = zdm::MakeBinder(project.GetMeasDefinition());
    k6120::BlockHeader& header = binder->Header();
    header.pointId = project.GetMeasDefinition().id;
    header.lineCount = binder->ValueCount();
    header.status = 0;
    header.averages = 4;
    header.timeStamp = timeStamp;
    header.speed = 24.5;
    return binder;
}

}  // namespace zdmtest
