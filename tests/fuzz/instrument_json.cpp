// The device information file "info" and the speed-source texts of "KM7.cfg": any bytes are
// either read or reported as a bad document.
#include "support/FuzzSupport.hpp"

#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/DeviceInfo.hpp"
#include "platform/WideText.hpp"

#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = km7fuzz::WriteScratchFile(L"info", {data, size});
    DeviceInfo info;
    info.Load(path);

    const std::wstring text = platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<k6120::SpeedSourceParam> source;
    Tools::ReadSpeedSourceText(text, 1, source);
    return 0;
}
