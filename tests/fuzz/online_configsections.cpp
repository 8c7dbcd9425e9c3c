// The sections of the configuration file ("KM7.cfg") that readers outside the configuration
// object take key by key: the online boards' ports and outputs, the multiplexer's port, the
// reset unit, the temperature logger, and the typed single-key readers over every key the file
// holds. Each key comes from the table kept for the file, which must give what a fresh reading
// of the whole file gives.
#include "support/FuzzSupport.hpp"

#include "engine/OnlineDevice.hpp"
#include "instrument/Config.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "online/Resetator.hpp"
#include "sources/SerialCom.hpp"
#include "sources/TemperatureBoard.hpp"
#include "utils/Logger.hpp"
#include "utils/ProfileTable.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A configuration file is a few tens of kilobytes.
    if (size > 65536) {
        return 0;
    }
    const std::wstring file = km7fuzz::WriteScratchFile(L"KM7.cfg", {data, size});
    for (const wchar_t* section : {L"ONLINE BOARD", L"ONLINE BOARD 2", L"MULTIPLEXER"}) {
        SerialComSettings port;
        port.Load(file, section);
        OnlineBoardIoCfg io;
        io.Load(file, section);
        io.ToText();
    }
    TemperatureLoggerSettings temperature;
    temperature.Load(file, TemperatureBoard::SECTION);
    const Resetator resetator(L"FUZZ", file);
    resetator.IsConfigured();

    // Every key the file holds, up to a number that keeps the run short: each typed reader reads
    // the file again, as it does in the program; the first sixteen keys are where an input puts
    // what it tries. Each key is read as text and by one typed reader, the next key by the next.
    const Tools::Config document(file);
    int budget = 16;
    int reader = 0;
    for (const auto& [section, keys] : document.Sections()) {
        for (const auto& [key, value] : keys.Entries()) {
            if (--budget < 0) {
                break;
            }
            if (ReadProfileText(section, key, L"", file) != value) {
                std::abort();
            }
            switch (reader++ % 6) {
            case 0: ReadProfileBool(section, key, false, file); break;
            case 1: ReadProfileHex(section, key, 0, file); break;
            case 2: ReadProfileIndex(section, key, 0, 4, file); break;
            case 3: ReadProfileDouble(section, key, 0.0, file); break;
            case 4: ReadProfileColor(section, key, 0, file); break;
            default: ReadProfileUtf8(section, key, 64, "", file); break;
            }
        }
    }
    // The table kept for the file goes with the run, so that no run looks like a leak.
    ForgetIniTables();
    return 0;
}
