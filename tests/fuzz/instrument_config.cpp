// The configuration file "KM7.cfg": opened (converted when needed) and every section loaded
// into the settings, as at start.
#include "support/FuzzSupport.hpp"

#include "instrument/InstrumentConfig.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = km7fuzz::WriteScratchFile(L"KM7.cfg", {data, size});
    InstrumentConfig config;
    if (config.Init(path, km7fuzz::ScratchFolder())) {
        config.Load(false);
    }
    return 0;
}
