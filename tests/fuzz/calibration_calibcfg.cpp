// "calib.cfg" in any encoding and shape: loading reads what it can and keeps the rest; saving
// what was loaded and loading it again gives the same record.
#include "calibration/KpSettings.hpp"
#include "platform/WideText.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("km7_fuzz_calibcfg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "calib.cfg";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring path = platform::Utf8ToWide(file.string());
    KpConnection connection;
    KpMeasSettings settings;
    KpLoadCalibFile(connection, settings, path);
    if (KpSaveCalibFile(connection, settings, path)) {
        KpConnection again;
        KpMeasSettings reloaded;
        KpLoadCalibFile(again, reloaded, path);
        if (again.baud != connection.baud || reloaded.meas.proc.measLen != settings.meas.proc.measLen ||
            reloaded.meas.board.channel != settings.meas.board.channel) {
            __builtin_trap();
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
