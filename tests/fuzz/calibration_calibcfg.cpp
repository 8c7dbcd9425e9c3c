// "calib.cfg" in any encoding and shape: loading reads what it can and keeps the rest; saving
// what was loaded and loading it again gives the same record.
#include "support/FuzzSupport.hpp"

#include "calibration/KpSettings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The scratch folder of the process; each run replaces the file in it.
    const std::wstring path = km7fuzz::WriteScratchFile(L"calib.cfg", {data, size});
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
    return 0;
}
