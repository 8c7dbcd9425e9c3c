#include "buffers/BufferError.hpp"

#include "text/TextCatalogue.hpp"

namespace k6120 {

const std::array<const wchar_t*, BUFFER_ERROR_COUNT> BufferErrorNames = {
    L"BUFFER_ERROR_OK",
    L"BUFFER_ERROR_UNKNOWN_DATA_TYPE",
    L"BUFFER_ERROR_MEAS_SETTINGS",
    L"BUFFER_ERROR_CHANNELS_SETTINGS",
    L"BUFFER_ERROR_SENSOR_SETTINGS",
    L"BUFFER_ERROR_SENSOR_ANGLES",
    L"BUFFER_ERROR_TRIGGER_SETTINGS",
    L"BUFFER_ERROR_IMPROPER_FREQ_RANGES",
    L"BUFFER_ERROR_MORE_CHANNELS_OR_IMPROPER_FREQ_RANGES",
    L"BUFFER_ERROR_SIGNAL_SOURCE",
    L"BUFFER_ERROR_SENSOR_SN",
    L"BUFFER_ERROR_SENSOR_TYPE",
    L"BUFFER_ERROR_UNKNOWN",
};

void BufferErrorTextInto(std::wstring& out, const std::int32_t* code)
{
    if (code == nullptr) {
        out.clear();
        return;
    }
    // The section's entries are registered in code order ("E1" is code 0); the unsigned
    // comparison sends negative codes to the last entry as well.
    const auto& entries = texts::BufferError.Entries();
    std::uint32_t index = static_cast<std::uint32_t>(*code);
    if (index >= BUFFER_ERROR_COUNT)
        index = BUFFER_ERROR_UNKNOWN;
    out = *entries.at(index).target;
}

std::wstring BufferErrorText(const std::int32_t* code)
{
    std::wstring text;
    BufferErrorTextInto(text, code);
    return text;
}

}  // namespace k6120
