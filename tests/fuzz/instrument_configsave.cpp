// The configuration file "KM7.cfg" loaded as at start (instrument_config) and saved whole by
// crash-safe replace, beside a backup that holds good settings: a file that did not read comes
// back from the backup, and that run's saves never touch the backup.
#include "support/FuzzSupport.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"

#include <cstdlib>

namespace {

std::vector<std::uint8_t> ReadBytes(const std::wstring& path)
{
    // In one read: a character at a time through a stream iterator cost a tenth of a run.
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, 1u << 20)) {
        bytes.clear();
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::ClearScratch();
    const std::vector<std::uint8_t> backup =
        platform::WideToUtf16LeBytes(L"[globals]\r\nlanguage=FUZ\r\n[sensor1]\r\nsensitivity=55.5\r\n", true);
    const std::wstring backupPath = km7fuzz::WriteScratchFile(L"KM7.cfg.backup", backup);
    const std::wstring path = km7fuzz::WriteScratchFile(L"KM7.cfg", {data, size});
    const bool damaged = !ConfigFileDamage({data, size}).empty();
    globals = InstrumentGlobals();
    {
        InstrumentConfig config;
        if (config.Init(path, km7fuzz::ScratchFolder())) {
            config.Load(damaged);
            config.Save();
        }
        if (damaged && (globals.language != L"FUZ" || config.GetNotices().size() != 1 ||
                        ReadBytes(path + L".damaged") != std::vector<std::uint8_t>(data, data + size))) {
            std::abort();
        }
    }
    if (damaged && ReadBytes(backupPath) != backup) {
        std::abort();
    }
    globals = InstrumentGlobals();
    return 0;
}
