#pragma once

#include <array>
#include <cstdint>
#include <string>

// Why a measurement cannot get a working buffer and processor, with the code's text, and the
// short names of the components and axes of a signal.
namespace k6120 {

enum BufferErrorCode : std::int32_t {
    BUFFER_ERROR_OK = 0,
    BUFFER_ERROR_UNKNOWN_DATA_TYPE = 1,
    BUFFER_ERROR_MEAS_SETTINGS = 2,
    BUFFER_ERROR_CHANNELS_SETTINGS = 3,
    BUFFER_ERROR_SENSOR_SETTINGS = 4,
    BUFFER_ERROR_SENSOR_ANGLES = 5,
    BUFFER_ERROR_TRIGGER_SETTINGS = 6,
    BUFFER_ERROR_IMPROPER_FREQ_RANGES = 7,
    BUFFER_ERROR_MORE_CHANNELS_OR_IMPROPER_FREQ_RANGES = 8,
    BUFFER_ERROR_SIGNAL_SOURCE = 9,
    BUFFER_ERROR_SENSOR_SN = 10,
    BUFFER_ERROR_SENSOR_TYPE = 11,
    BUFFER_ERROR_UNKNOWN = 12,
};

inline constexpr std::size_t BUFFER_ERROR_COUNT = 13;

// The code names in code order.
extern const std::array<const wchar_t*, BUFFER_ERROR_COUNT> BufferErrorNames;

// The text of the BufferError section for the code; any code outside 0..12 (negative ones too)
// gives the text of BUFFER_ERROR_UNKNOWN; no code gives an empty text.
std::wstring BufferErrorText(const std::int32_t* code);
void BufferErrorTextInto(std::wstring& out, const std::int32_t* code);

// Signal component symbols.
inline constexpr const wchar_t* SYMBOL_AMPLITUDE = L"A";
inline constexpr const wchar_t* SYMBOL_PHASE = L"P";
inline constexpr const wchar_t* SYMBOL_REAL = L"Re";
inline constexpr const wchar_t* SYMBOL_IMAGINARY = L"Im";
inline constexpr const wchar_t* SYMBOL_COHERENCE = L"Coh";
inline constexpr const wchar_t* SYMBOL_TIME_IN = L"Tin";
inline constexpr const wchar_t* SYMBOL_TIME_OUT = L"Tout";
inline constexpr const wchar_t* SYMBOL_AMPLITUDE_IN = L"Ain";
inline constexpr const wchar_t* SYMBOL_AMPLITUDE_OUT = L"Aout";
inline constexpr const wchar_t* SYMBOL_FREQUENCY_AXIS = L"f";
inline constexpr const wchar_t* SYMBOL_TIME_AXIS = L"t";

}  // namespace k6120
