// A project's settings file "zdm" as opening reads it (version, settings chunk, two sensor slots);
// whatever it reads is written again and must read back the same.
#include "support/FuzzSupport.hpp"

#include "storage/FileSystem.hpp"
#include "zdm/ZdmProject.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"zdm", {data, size});
    zdm::ZdmProject project;
    project.SetPath(km7fuzz::ScratchFolder());
    try {
        project.ReadSettings();
    } catch (const zdm::Exception&) {
        return 0;
    }
    // The data folder is missing: GetSensors would forget the sensors, so they are kept by the
    // written file only.
    const zdm::ZdmSettings read = project.GetSettings();
    project.WriteSettings();
    zdm::ZdmProject again;
    again.SetPath(km7fuzz::ScratchFolder());
    again.ReadSettings();
    if (!(again.GetSettings() == read)) {
        __builtin_trap();
    }
    return 0;
}
