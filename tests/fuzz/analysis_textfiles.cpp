// The analysis text files: a filter coefficient file (its number lines and the block of a
// normalised frequency the first bytes pick, then a short run of the filter), a profile table at
// a picked rate with a few hundred ramp samples, and any text file read into lines.
#include "support/FuzzSupport.hpp"

#include "analysis/IirIntegrator.hpp"
#include "analysis/ProfileTable.hpp"
#include "analysis/TextLineFiles.hpp"

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const std::uint8_t frequency = cursor.Byte();
    const auto rest = cursor.Rest();
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

    SignalAnalysis::ParseCoefficientNumbers(text.substr(0, 512), 1 + choice % 8);
    const std::wstring path = km7fuzz::WriteScratchFile(L"coefficients.txt", rest);
    SignalAnalysis::IirIntegrator filter;
    if (filter.LoadCoefficients(path, frequency / 256.0, (choice & 0x10) != 0) && filter.InitState()) {
        std::array<double, 64> samples{};
        samples[0] = 1.0;
        filter.FilterInPlace(samples.data(), static_cast<int>(samples.size()));
    }

    static constexpr std::int32_t RATES[] = {1, 1000, 65536, 196608};
    SignalAnalysis::ProfileTable profile;
    std::istringstream stream{std::string(text)};
    try {
        profile.Load(RATES[(choice >> 5) & 3], stream);
    } catch (const std::runtime_error&) {
        // A line that is not a duration and two values.
    }
    for (int i = 0; i < 300; ++i) {
        profile.Next();
    }

    std::vector<std::wstring> lines;
    SignalAnalysis::ReadTextLines(path, lines);
    return 0;
}
