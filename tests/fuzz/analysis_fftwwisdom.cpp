// The transform measurements file of the work root: whatever it holds, loading it either imports
// FFTW's own wisdom or nothing, and a plan made afterwards still computes a transform.
#include "analysis/IppSpec.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("km7_fuzz_wisdom_" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SignalAnalysis::LoadFftwWisdom(file);
    fftw_plan plan = SignalAnalysis::GetFftwPlan(SignalAnalysis::FftwPlanKind::RealForward, 64);
    if (plan == nullptr) {
        __builtin_trap();
    }
    std::filesystem::remove(file);
    return 0;
}
