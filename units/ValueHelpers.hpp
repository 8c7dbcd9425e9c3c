#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small value helpers beside the unit table: the older text-keyed unit table of the calibration
// code, texts of test-page readings, averaging and window factors, millisecond and sample
// conversions, paired work arrays, byte appending, and text files as lists of UTF-8 lines.
namespace k6120 {

// One row of the older unit table: unit text, base text, factor to the base, and the
// integration order relative to acceleration.
struct OldUnitRow {
    const wchar_t* unit;
    const wchar_t* base;
    double factor;
    int order;
};

std::span<const OldUnitRow> GetOldUnitTable();
// Exact text comparison; null when the text is not in the table.
const OldUnitRow* FindOldUnit(std::wstring_view text);
// Between two rows of one base text: value in `to` = scale × value in `from`, after
// `integrations` time integrations (negative: derivations). False for unknown texts or
// different bases.
bool GetOldUnitConversion(std::wstring_view from, std::wstring_view to, double& scale, int& integrations);

struct VoltageReading {
    std::uint16_t code = 0;
    double value = 0.0;  // volts
};

struct TemperatureReading {
    std::uint16_t errorCode = 0;
    double value = 0.0;  // °C
    std::uint8_t errorFlag = 0;
    std::uint8_t busErrorFlag = 0;
};

std::wstring FormatVoltage(const VoltageReading& reading);
std::wstring FormatTemperature(const TemperatureReading& reading);

// The weight that decays to 5 % after n steps; n ≤ 0 counts as 1.
double ExponentialAveragingFactor(int n);
double GetWindowBandwidthFactor(int kind);
double SamplesToMs(std::int64_t index, double period, std::int64_t start);
std::int64_t ShiftToSamples(double shiftMs, double period, std::int64_t start);

// Two work arrays that grow on demand; contents are not kept when they grow.
template <class Second = double>
class WorkArrayPair {
public:
    void Resize(std::size_t n)
    {
        m_count = n;
        if (n > m_capacity) {
            m_first = std::make_unique<double[]>(n);
            m_second = std::make_unique<Second[]>(n);
            m_capacity = n;
        }
    }
    void Free() { *this = WorkArrayPair(); }
    std::size_t GetCount() const { return m_count; }
    std::size_t GetCapacity() const { return m_capacity; }
    double* First() { return m_first.get(); }
    Second* SecondArray() { return m_second.get(); }

private:
    std::size_t m_count = 0;
    std::size_t m_capacity = 0;
    std::unique_ptr<double[]> m_first;
    std::unique_ptr<Second[]> m_second;
};

void AppendBytes(const void* data, std::size_t length, std::vector<std::uint8_t>& bytes);

// File error codes of the line files.
inline constexpr int TEXT_LINES_OK = 0;
inline constexpr int TEXT_LINES_WRITE_FAILED = 24;
inline constexpr int TEXT_LINES_READ_FAILED = 25;
inline constexpr int TEXT_LINES_OPEN_FAILED = 26;

// Lines end at "\n" (a "\r" before it stays in the line); a last line without "\n" counts.
int ReadTextLines(const std::filesystem::path& path, std::vector<std::wstring>& lines, bool mustExist);
// Each line in UTF-8 followed by "\n"; the file is replaced crash-safely (old content kept as
// "path.backup"), so a failure never leaves a half-written file.
int WriteTextLines(const std::filesystem::path& path, const std::vector<std::wstring>& lines);

}  // namespace k6120
