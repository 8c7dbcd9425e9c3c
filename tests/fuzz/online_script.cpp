// The online installation's measuring script as the supervisor loads it from the data folder:
// the input holds its three files joined by the separator, "script.k20" (the script proper),
// "script.tarvel" (the Tarvel points merged into it) and "scriptEx.cfg" (configuration keys read
// over the configuration while the script is used). The first byte chooses whether the module
// setups go to a three-slot instrument; a loaded script then checks its measurements' channels.
#include "support/FuzzSupport.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "online/OnlineScript.hpp"
#include "utils/Logger.hpp"

#include <memory>

namespace {

Instrument& TheInstrument()
{
    static Instrument instrument;
    return instrument;
}

InstrumentConfig& TheConfig()
{
    static InstrumentConfig config;
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    TheInstrument().InitCnt(1, 3);
    TheConfig().SetRecords(std::make_shared<InstrumentRecordStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const bool apply = (cursor.Byte() & 1) != 0;
    const auto files = km7fuzz::SplitFiles(cursor.Rest(), 3);
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"data/script.k20", files[0]);
    km7fuzz::WriteScratchFile(L"data/script.tarvel", files[1]);
    km7fuzz::WriteScratchFile(L"data/scriptEx.cfg", files[2]);
    const std::wstring folder = km7fuzz::ScratchFolder() + L"/data";
    globals = InstrumentGlobals();
    InstrumentConfig& config = TheConfig();
    config.Init(km7fuzz::ScratchFolder() + L"/KM7.cfg", km7fuzz::ScratchFolder());
    k6120::OnlineScript script(folder, TheInstrument(), [&config](const std::wstring& path) { config.LoadFile(path, false); });
    std::vector<std::wstring> errors;
    if (script.Load(&errors, apply)) {
        for (auto& entry : script.Script().definitions) {
            script.ChannelsEnabled(entry.definition.content.settings);
            script.CheckMeasChannels(entry.definition);
        }
        if (script.PointNames() != nullptr) {
            script.PointNames()->size();
        }
    }
    globals = InstrumentGlobals();
    return 0;
}
