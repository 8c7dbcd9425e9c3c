/*
 * Turns a text file of filter designs into a running five-section biquad cascade, and also sets up
 * a one-section DC blocker. A setup call on IirIntegrator frees the old state, converts the
 * cut-off to the 65536 Hz design rate, copies one block into the coefficients and scales, then
 * builds the cascade. Filter works only after that, and its delay line carries over from block to
 * block. A failed setup therefore leaves Filter returning false. DcBlocker reads no file, because
 * its pole is fixed per range of sample rates.
 */
#include "analysis/IirIntegrator.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

namespace SignalAnalysis {

namespace {

// Lines are read in pieces of at most this many characters, as a 512-byte line buffer would.
constexpr std::size_t LINE_PIECE = 511;
// A block: the frequency line, five coefficient lines, one unused line, input and output scale.
constexpr std::size_t BLOCK_LINES = 9;

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }
bool InNumber(char c) { return StartsNumber(c) || c == '.'; }

double ToNumber(std::string_view token)
{
    // std::from_chars takes a leading minus but no plus, so "+1.5" would otherwise fail and read
    // as 0.
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
    }
    double value = 0.0;
    // A token such as "1-3" reads as its leading number; one that does not read is 0.
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::fixed);
    return result.ec == std::errc() ? value : 0.0;
}

// Every line that takes part: lines split into pieces of at most 511 characters, and pieces
// whose first character is white space (empty lines too) dropped.
std::optional<std::vector<std::string>> ReadCoefficientLines(const std::wstring& path)
{
    // Binary mode may leave a carriage return at the end of a line; it separates numbers like any
    // other character, and a line holding nothing else counts as empty.
    std::ifstream file(std::filesystem::path(platform::WideToUtf8(path)), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        // Putting the newline back means an empty line still has a first character, and that
        // character is white space, so the line is dropped. A line of 600 characters becomes 601
        // and splits into pieces of 511 and 90.
        line.push_back('\n');
        for (std::size_t at = 0; at < line.size(); at += LINE_PIECE) {
            std::string piece = line.substr(at, LINE_PIECE);
            // std::isspace is undefined for negative values, which a plain char above 127 can be.
            const unsigned char first = static_cast<unsigned char>(piece.front());
            if (!std::isspace(first)) {
                lines.push_back(std::move(piece));
            }
        }
    }
    return lines;
}

std::optional<double> ReadSingleNumber(const std::string& line)
{
    const std::vector<double> numbers = ParseCoefficientNumbers(line, 1);
    if (numbers.empty()) {
        return std::nullopt;
    }
    return numbers.front();
}

}  // namespace

// The scan always advances: a character that starts a number is also one that continues it, so
// each token takes at least one.
std::vector<double> ParseCoefficientNumbers(std::string_view line, std::size_t maxCount)
{
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i < line.size() && numbers.size() < maxCount) {
        if (!StartsNumber(line[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && InNumber(line[i])) {
            ++i;
        }
        numbers.push_back(ToNumber(line.substr(start, i - start)));
    }
    return numbers;
}

// ---- IirIntegrator ---------------------------------------------------------------------------

bool IirIntegrator::LoadCoefficients(const std::wstring& path, double f, bool nearestAllowed)
{
    const auto lines = ReadCoefficientLines(path);
    if (!lines) {
        appLog.WriteFormatted(0, L"IirIntegrator::LoadCoefficients cannot open %s", path);
        return false;
    }
    std::optional<std::size_t> chosen;    // first line of the chosen block
    std::optional<std::size_t> previous;  // first line of the last complete block passed
    double before = 0.0;
    for (std::size_t at = 0; at < lines->size(); at += BLOCK_LINES) {
        const auto e = ReadSingleNumber((*lines)[at]);
        if (!e) {
            appLog.WriteFormatted(0, L"IirIntegrator::LoadCoefficients no frequency in line \"%hs\" of %s",
                                  (*lines)[at], path);
            return false;
        }
        // With 20 lines the blocks at 0 and 9 are complete, while the one at 18 would need 27.
        const bool complete = at + BLOCK_LINES <= lines->size();
        if (*e == f) {
            chosen = at;
        } else if (nearestAllowed && before <= f && f <= *e) {
            // This relies on the blocks standing in ascending frequency. Between blocks at 10 and
            // 20, f = 14 takes the earlier one (6 > 4) and f = 15 the later (5 > 5 fails). While
            // `before` is still 0 there is no earlier block to prefer, so the current one is
            // taken.
            chosen = (before != 0.0 && *e - f > f - before) ? previous : std::optional<std::size_t>(at);
        }
        if (chosen) {
            // A cut-off last block matters only when it is the one wanted; the complete block
            // before it can still be used.
            if (*chosen == at && !complete) {
                appLog.WriteFormatted(0, L"IirIntegrator::LoadCoefficients %s ends inside a block", path);
                return false;
            }
            break;
        }
        if (!complete) {
            break;
        }
        previous = at;
        before = *e;
    }
    // Reached when f lies above the complete blocks, so the last of them serves.
    if (!chosen && nearestAllowed) {
        chosen = previous;
    }
    if (!chosen) {
        appLog.WriteFormatted(0, L"IirIntegrator::LoadCoefficients no block for %g in %s", f, path);
        return false;
    }
    const std::size_t at = *chosen;
    // Both scales are checked before any member is written, so a failed load keeps the earlier
    // coefficients and scales.
    const auto inputScale = ReadSingleNumber((*lines)[at + 7]);
    const auto outputScale = ReadSingleNumber((*lines)[at + 8]);
    if (!inputScale || !outputScale) {
        appLog.WriteFormatted(0, L"IirIntegrator::LoadCoefficients no scale in the block at %g in %s", f, path);
        return false;
    }
    // The numbers of lines 2 to 6 fill the coefficients in turn; a short line continues on the next.
    m_coefficients.fill(0.0);
    std::size_t filled = 0;
    for (std::size_t line = 1; line <= 5 && filled < m_coefficients.size(); ++line) {
        for (double value : ParseCoefficientNumbers((*lines)[at + line])) {
            if (filled < m_coefficients.size()) {
                m_coefficients[filled++] = value;
            }
        }
    }
    m_inputScale = *inputScale;
    m_outputScale = *outputScale;
    m_loadedFrequency = *ReadSingleNumber((*lines)[at]);
    return true;
}

// SetBiquads divides each section by its a0 and refuses 0. A section the file left all zero gets
// b0 = a0 = 1 and passes its input through unchanged.
bool IirIntegrator::InitState()
{
    for (int s = 0; s < SECTIONS; ++s) {
        for (int k : {0, 3}) {
            double& value = m_coefficients[6 * s + k];
            if (value == 0.0) {
                value = 1.0;
            }
        }
    }
    if (!m_state.SetBiquads(m_coefficients, SECTIONS)) {
        appLog.WriteFormatted(0, L"IirIntegrator::InitState the coefficients do not make a filter");
        return false;
    }
    return true;
}

bool IirIntegrator::SetupIntegration(double fs, double fc, std::int32_t kind, double gain1, double gain2)
{
    m_state.Free();
    m_kind = kind;
    m_gainFactor = 1.0;
    const ProgramPaths& paths = GetPaths();
    const std::wstring& file = kind == 1   ? paths.integrationHighPassFile
                               : kind == 2 ? paths.doubleIntegrationHighPassFile
                                           : paths.highPassFile;
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(fs > 0.0)) {
        appLog.WriteFormatted(0, L"IirIntegrator::SetupIntegration invalid sample rate %g", fs);
        return false;
    }
    const bool loaded = LoadCoefficients(file, DESIGN_RATE * fc / fs, true);
    if (loaded) {
        InitState();
    }
    // Must follow the load, which overwrites m_outputScale with the file's value. At fs = 32768
    // the factor is 2, so a single integration is scaled by 2 × gain1 and a double one by 4 ×
    // gain2.
    const double rateFactor = DESIGN_RATE / fs;
    if (kind == 1) {
        m_gainFactor = gain1;
        m_outputScale = gain1 * rateFactor * m_outputScale;
    } else if (kind == 2) {
        m_gainFactor = gain2;
        m_outputScale = gain2 * rateFactor * rateFactor * m_outputScale;
    }
    return loaded;
}

bool IirIntegrator::SetupLowPass(double fs, double fc)
{
    m_state.Free();
    m_gainFactor = 1.0;
    m_kind = 0;
    // The limit itself is refused: at fs = 1000, fc = 400 gives exactly 2.5 and fails.
    if (!(fc > 0.0) || !(fs / fc > 2.5)) {
        return false;
    }
    if (!LoadCoefficients(GetPaths().lowPassFile, DESIGN_RATE * fc / fs, true)) {
        return false;
    }
    return InitState();
}

bool IirIntegrator::SetupFromFile(const std::wstring& path, double normalisedFrequency)
{
    m_state.Free();
    return LoadCoefficients(path, normalisedFrequency, false) && InitState();
}

// Each sample is read before its place is written, so src and dst may be the same array. The delay
// line holds values that already carry the input scale.
bool IirIntegrator::Filter(const double* src, double* dst, int n)
{
    if (!m_state.HasState() || n < 0) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        dst[i] = src[i] * m_inputScale;
    }
    if (!m_state.FilterInPlace(dst, n)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        dst[i] *= m_outputScale;
    }
    return true;
}

// ---- DcBlocker -------------------------------------------------------------------------------

double DcBlocker::PoleFor(double sampleRate)
{
    // exp(−2π × 0.1 / F) for the design rates F = 32768, 65536 and 196608 Hz.
    if (sampleRate <= 32768.0) {
        return 0.9999808254239848;
    }
    // Rates between the design rates use the next higher design's pole, which shifts the corner:
    // at 48000 Hz it lies near 0.1 × 48000 / 65536 = 0.073 Hz.
    if (sampleRate <= 65536.0) {
        return 0.9999904126660344;
    }
    return 0.9999968042117985;
}

// The taps are b0, b1, b2, a0, a1, a2, giving y[n] = x[n] − x[n−1] + a·y[n−1]. A constant input
// cancels in the difference, and what remains of its first step decays by a per sample.
void DcBlocker::Setup(double sampleRate)
{
    const double a = PoleFor(sampleRate);
    const double taps[6] = {1.0, -1.0, 0.0, 1.0, -a, 0.0};
    m_state.SetBiquads(taps, 1);
}

// Keeps the pointer without owning the buffer, which must stay valid for as long as FilterBound is
// called. Binding again also restarts the filter from a zero delay line.
void DcBlocker::Bind(int length, double* buffer, double sampleRate)
{
    m_length = length;
    m_buffer = buffer;
    Setup(sampleRate);
}

}  // namespace SignalAnalysis
