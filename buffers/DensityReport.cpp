/*
 * Builds the CSV text of an amplitude-density histogram in memory and hands it to a stream or a
 * file. DensityReportText alone lays out the lines; WriteDensityReport and WriteDensityReportFile
 * pass its result on, so both give the same text. The band edges are worked out from the band
 * number and the histogram's logarithmic width by Edge, and Real turns them into text.
 */
#include "buffers/DensityReport.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace k6120 {

namespace {

constexpr const char* EOL = "\r\n";

// The stream's default real form (6 significant digits, exponent form for very large or small
// magnitudes) in the "C" notation, whatever locale the caller's stream carries.
std::string Real(double value)
{
    std::ostringstream text;
    // Without this the stream would take the program's global locale, and a decimal comma or digit
    // grouping could get into the numbers.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// 10 ^ (edge × L); the upper edge of the last 32-bit band is computed without overflow.
double Edge(const LogBinWidth& width, std::int32_t band, double above)
{
    // `above` is 0 for the lower edge and 1 for the upper one. With a width of 0.1, band 10 runs
    // from 10^1.0 to 10^1.1, about 10 to 12.59.
    return std::pow(10.0, (static_cast<double>(band) + above) * width.Get());
}

}  // namespace

void WriteDensityReport(std::ostream& out, const DensityHistogram& histogram, std::int32_t elapsedSeconds)
{
    out << DensityReportText(histogram, elapsedSeconds);
}

std::string DensityReportText(const DensityHistogram& histogram, std::int32_t elapsedSeconds)
{
    const LogBinWidth width(histogram.base, histogram.bandsPerInterval);
    std::string text;
    text += "interval: " + std::to_string(histogram.base) + ";" + EOL;
    text += "bands per interval: " + std::to_string(histogram.bandsPerInterval) + ";" + EOL;
    text += "done [seconds]: " + std::to_string(elapsedSeconds) + ";" + EOL;
    text += "total: " + std::to_string(histogram.TotalCount()) + ";" + EOL;
    for (const auto& [band, count] : histogram.negative) {
        // Negative bands mirror the positive ones, so the edge farther from zero comes first and
        // the line still runs from the smaller to the larger value.
        text += std::to_string(band) + ";" + Real(-Edge(width, band, 1.0)) + ";" + Real(-Edge(width, band, 0.0)) + ";"
                + std::to_string(count) + ";" + EOL;
    }
    // Zero has no logarithm and so no band; its count gets a line of its own, left out when
    // nothing was counted.
    if (histogram.zeroCount != 0) {
        text += "0;0;" + std::to_string(histogram.zeroCount) + ";" + EOL;
    }
    for (const auto& [band, count] : histogram.positive) {
        text += std::to_string(band) + ";" + Real(Edge(width, band, 0.0)) + ";" + Real(Edge(width, band, 1.0)) + ";"
                + std::to_string(count) + ";" + EOL;
    }
    return text;
}

std::wstring DensityReportFileName(std::uint32_t pointId) { return L"density" + std::to_wstring(pointId) + L".csv"; }

bool WriteDensityReportFile(const std::wstring& folder, std::uint32_t pointId, const DensityHistogram& histogram,
                            std::int32_t elapsedSeconds)
{
    const std::wstring path = JoinPath(folder, DensityReportFileName(pointId));
    const std::error_code error = platform::ReplaceFileContents(platform::WideToUtf8(path),
                                                                DensityReportText(histogram, elapsedSeconds), false);
    if (error) {
        appLog.WriteFormatted(1, L"WriteDensityReportFile: cannot write %s: %hs", path, error.message());
        return false;
    }
    return true;
}

}  // namespace k6120
