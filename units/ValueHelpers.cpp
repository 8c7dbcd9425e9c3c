/*
 * Looks up text-keyed units, formats voltage and temperature readings, computes averaging, window
 * and sample-time numbers, and reads and writes text files line by line. A unit conversion passes
 * through one constant table: both texts are looked up there and the factors and orders of their
 * rows are combined. No state is kept between calls, and the line-file functions report their
 * outcome as TEXT_LINES codes.
 */
#include "units/ValueHelpers.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "units/NumberText.hpp"
#include "utils/Logger.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace k6120 {
namespace {

// Rows with the same base text convert into each other. `factor` scales to the metre-based or
// volt-based size, and `order` goes one down per integration, so "mm/s" has -1 and "um" -2. Both
// spellings of the micrometre need the same numbers.
constexpr OldUnitRow OLD_UNIT_TABLE[] = {
    {L"V", L"V", 1.0, 0},
    {L"mV", L"V", 0.001, 0},
    {L"g", L"m/s2", 9.81, 0},
    {L"m/s2", L"m/s2", 1.0, 0},
    {L"mm/s", L"m/s2", 0.001, -1},
    {L"um", L"m/s2", 1e-6, -2},
    {L"\u00B5m", L"m/s2", 1e-6, -2},
    {L"in/s", L"m/s2", 0.0254, -1},
    {L"mil", L"m/s2", 0.0000254, -2},
    {L"???", L"???", 1.0, 0},
};

std::wstring Hex(unsigned value)
{
    static constexpr wchar_t DIGITS[] = L"0123456789abcdef";
    std::wstring text;
    // Testing after the first pass makes 0 come out as "0" and not as an empty text. Digits are
    // put in front, lowest first: 0x1A3 grows as "3", "a3", "1a3".
    do {
        text.insert(text.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

}  // namespace

std::span<const OldUnitRow> GetOldUnitTable() { return OLD_UNIT_TABLE; }

const OldUnitRow* FindOldUnit(std::wstring_view text)
{
    for (const OldUnitRow& row : OLD_UNIT_TABLE) {
        if (text == row.unit) {
            return &row;
        }
    }
    return nullptr;
}

// From "g" to "mm/s" gives scale 9.81 / 0.001 = 9810 and integrations 0 - (-1) = 1. On false both
// outputs keep their former values.
bool GetOldUnitConversion(std::wstring_view from, std::wstring_view to, double& scale, int& integrations)
{
    const OldUnitRow* a = FindOldUnit(from);
    const OldUnitRow* b = FindOldUnit(to);
    // The string_view makes this a comparison of characters; comparing the two pointers would
    // depend on how equal literals are stored.
    if (a == nullptr || b == nullptr || std::wstring_view(a->base) != b->base) {
        return false;
    }
    scale = a->factor / b->factor;
    integrations = a->order - b->order;
    return true;
}

std::wstring FormatVoltage(const VoltageReading& reading)
{
    std::wstring text;
    AppendFixed(text, reading.value, 2);
    return text + L" V";
}

std::wstring FormatTemperature(const TemperatureReading& reading)
{
    // The bus error wins when both flags are set, and in either case the reading's value is not
    // shown.
    if (reading.busErrorFlag != 0) {
        return L"error I2C (0x" + Hex(reading.errorCode) + L")";
    }
    if (reading.errorFlag != 0) {
        return L"error (0x" + Hex(reading.errorCode) + L")";
    }
    std::wstring text;
    AppendFixed(text, reading.value, 1);
    return text + L" \u00B0C";
}

double ExponentialAveragingFactor(int n)
{
    return std::exp(std::log(0.05) / (n <= 0 ? 1 : n));
}

double GetWindowBandwidthFactor(int kind)
{
    switch (kind) {
    case 0: return 1.5;
    case 4: return 3.7693699432470793;
    default: return 1.0;
    }
}

// The period is in seconds: index 1500, start 500 and period 0.001 give 1000 ms.
double SamplesToMs(std::int64_t index, double period, std::int64_t start)
{
    return static_cast<double>(index - start) * period * 1000.0;
}

// Truncation drops a partial sample towards `start` on both sides: with period 0.001, 2.7 ms moves
// by 2 samples and -2.7 ms by -2. The period must not be 0.
std::int64_t ShiftToSamples(double shiftMs, double period, std::int64_t start)
{
    return start + static_cast<std::int64_t>(std::trunc(shiftMs / (1000.0 * period)));
}

// `data` must not point into `bytes`, since the insertion may move the vector's storage.
void AppendBytes(const void* data, std::size_t length, std::vector<std::uint8_t>& bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
}

// Lines are appended after those already in `lines`. The file is read completely before splitting,
// so a failure adds none.
int ReadTextLines(const std::filesystem::path& path, std::vector<std::wstring>& lines, bool mustExist)
{
    std::error_code ec;
    if (!mustExist && !std::filesystem::exists(path, ec)) {
        return TEXT_LINES_OK;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return TEXT_LINES_OPEN_FAILED;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return TEXT_LINES_READ_FAILED;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const std::size_t stop = end == std::string::npos ? bytes.size() : end;
        lines.push_back(platform::Utf8ToWide(std::string_view(bytes).substr(start, stop - start)));
        // Skips the "\n" itself. "a\n" therefore gives one line and no empty second one, while
        // "a\n\n" gives "a" and an empty line.
        start = stop + 1;
    }
    return TEXT_LINES_OK;
}

int WriteTextLines(const std::filesystem::path& path, const std::vector<std::wstring>& lines)
{
    std::string bytes;
    for (const auto& line : lines) {
        bytes += platform::WideToUtf8(line);
        bytes += '\n';
    }
    const std::error_code ec = platform::ReplaceFileContents(path, bytes);
    if (!ec) {
        return TEXT_LINES_OK;
    }
    appLog.WriteFormatted(0, L"k6120::WriteTextLines: %hs: %hs", path.string(), ec.message());
    // Errors of the path or of access rights count as a failed open, the remaining ones as a
    // failed write.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::permission_denied ||
        ec == std::errc::not_a_directory || ec == std::errc::is_a_directory) {
        return TEXT_LINES_OPEN_FAILED;
    }
    return TEXT_LINES_WRITE_FAILED;
}

}  // namespace k6120
