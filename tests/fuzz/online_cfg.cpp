// Online configuration files: any bytes read as "online.cfg" ([Queue], [Regulator]), as a
// regulators file (id sections, each section's keys), as an online board's section and as the
// servers' [Server] section.
#include "support/FuzzSupport.hpp"

#include "utils/ProfileTable.hpp"

#include "online/OnlineInterface.hpp"
#include "online/OnlineQueueCfg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every section of a regulators file reads its keys from the whole file: keep the inputs
    // to the size of real files.
    if (size > 8192) {
        return 0;
    }
    const std::wstring path = km7fuzz::WriteScratchFile(L"regulators_fuzz.cfg", {data, size});
    OnlineQueueCfg cfg;
    cfg.SetDefaults(path);
    cfg.loadIds(path);
    // Each look-up walks every entry: a few ids show it, all of them only cost time.
    int lookups = 64;
    for (const auto& entry : cfg.entries) {
        for (const std::uint32_t id : entry.ids) {
            if (--lookups < 0) {
                break;
            }
            cfg.GetRegulatorCfg(id);
        }
    }
    OnlineBoardIoCfg board;
    board.Load(path, L"ONLINE BOARD");
    board.ToText();
    const OnlineInterface::ServerSettings server = OnlineInterface::ReadServerSettings(path);
    server.access.Allows("127.0.0.1");
    // The table kept for the file goes with the run, so that no run looks like a leak.
    ForgetIniTables();
    return 0;
}
