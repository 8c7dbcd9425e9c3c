// The sensor's sensitivity table file: any bytes give a table or one of its error texts; a
// loaded table always resolves to one of its own entries.
#include "calibration/KpEngine.hpp"
#include "platform/WideText.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("km7_fuzz_sensitivity_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    KpSensitivity sensitivity;
    KpSensor sensor;
    sensor.file = platform::Utf8ToWide(file.string());
    sensitivity.Resolve(sensor, L"mV", 0.0, 0.0);
    if (sensitivity.errorText.empty() != sensitivity.fromTable) {
        __builtin_trap();
    }
    std::filesystem::remove(file);
    return 0;
}
