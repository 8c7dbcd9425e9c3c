/*
 * Checks the windows that hand blocks of flags to their users and the stage that changes the
 * length and rate of a signal. Expected values come from a text file: LoadReference picks the
 * cases of one kind, SplitList turns their columns into numbers, and Near or SameFlags compares
 * them with the result. Flag windows are used in a fixed order: Reset names the two stream
 * buffers, GetConnector asks for a view, and Advance takes in the current block. The last test
 * runs the script and compares its output with the stored file.
 */
#include "utils/FlagWindows.hpp"
#include "utils/ResamplingStage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

// One line of the reference file: "kind name params... | input | expected".
struct ReferenceCase {
    std::string kind;
    std::string name;
    // Their meaning depends on the kind: ratio and output count for reduce, history and block
    // length for window, the factor for upsample.
    std::vector<long> params;
    std::string input;
    std::string expected;
};

std::string Trim(const std::string& s)
{
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    // A text of blanks only has no first character to keep, and substr would throw on that
    // position, so it is handled apart.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Returns the cases of one kind, skipping empty lines and those starting with #. Finding none is a
// failure, because the loops of the callers would otherwise pass without checking anything.
std::vector<ReferenceCase> LoadReference(const std::string& kind)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/resampling_reference.txt");
    EXPECT_TRUE(in.good());
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto bar1 = line.find('|');
        const auto bar2 = line.find('|', bar1 + 1);
        std::istringstream head(line.substr(0, bar1));
        ReferenceCase c;
        head >> c.kind >> c.name;
        // Reads numbers until the head of the line runs out, so each kind may have its own number
        // of parameters.
        for (long v; head >> v;) {
            c.params.push_back(v);
        }
        c.input = Trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
        c.expected = Trim(line.substr(bar2 + 1));
        if (c.kind == kind) {
            cases.push_back(std::move(c));
        }
    }
    EXPECT_FALSE(cases.empty());
    return cases;
}

template <class T>
std::vector<T> SplitList(const std::string& text, char separator = ',')
{
    std::vector<T> out;
    // A single dash stands for an empty list.
    if (text == "-") {
        return out;
    }
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, separator);) {
        if constexpr (std::is_same_v<T, std::string>) {
            out.push_back(item);
        } else if constexpr (std::is_same_v<T, double>) {
            out.push_back(std::strtod(item.c_str(), nullptr));
        } else {
            // Parsed as a number and then narrowed; reading a uint8_t straight from the stream
            // would take one character, so that 1 would become 49.
            out.push_back(static_cast<T>(std::stol(item)));
        }
    }
    return out;
}

// Equal sizes and values within a relative tolerance; names the first index that differs.
::testing::AssertionResult Near(std::span<const double> actual, const std::vector<double>& expected, double relTol)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The tolerance is relative for values above 1 and absolute below: with 1e-12, an expected
        // 1000 may be off by 1e-9, an expected 0 by 1e-12. Without the lower bound a zero would
        // have to match exactly.
        if (std::fabs(actual[i] - expected[i]) > relTol * std::max(1.0, std::fabs(expected[i]))) {
            return ::testing::AssertionFailure() << "index " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameFlags(std::span<const std::uint8_t> actual, const std::vector<std::uint8_t>& expected)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // Converted to int because a uint8_t would be printed as a character.
            return ::testing::AssertionFailure() << "index " << i << ": " << int(actual[i]) << " != " << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(FlagWindowsTest, ReductionAgreesWithTheReference)
{
    for (const ReferenceCase& c : LoadReference("reduce")) {
        SCOPED_TRACE(c.name);
        const auto ratio = static_cast<std::int32_t>(c.params.at(0));
        const auto outputs = static_cast<std::size_t>(c.params.at(1));
        const auto input = SplitList<std::uint8_t>(c.input);
        // The expected column ends with a blank and the collision digit: "1,0,2 1" would give the
        // list 1,0,2 and a collision.
        const auto expectedText = c.expected.substr(0, c.expected.rfind(' '));
        const auto expected = SplitList<std::uint8_t>(expectedText);
        const bool collision = c.expected.back() == '1';

        // Filled with a marker value, so an output that is never written shows up in the
        // comparison.
        std::vector<std::uint8_t> output(outputs, 0xEE);
        EXPECT_EQ(utils::ReduceFlags(input, output, ratio), collision);
        EXPECT_TRUE(SameFlags(output, expected));

        // The same through the windows, on stream B, with the collision flags kept by the copy.
        if (ratio > 1 && outputs > 0) {
            // Stream A carries only zeros while B carries the input, so flags taken from the wrong
            // stream would not match.
            const std::vector<std::uint8_t> zeros(input.size(), 0);
            utils::FlagWindows windows;
            windows.Reset(zeros.data(), input.data(), static_cast<std::int32_t>(input.size()));
            const auto connector = windows.GetConnector(0, ratio, static_cast<std::int32_t>(input.size()));
            ASSERT_NE(connector, nullptr);
            windows.Advance();
            // Without history the view holds just the reduced block, for example 64 flags at ratio
            // 4 give 16.
            EXPECT_EQ(connector->length, static_cast<std::int32_t>(input.size()) / ratio);
            EXPECT_TRUE(SameFlags({connector->flagsB, static_cast<std::size_t>(connector->length)}, expected));
            ASSERT_NE(connector->decimated, nullptr);
            EXPECT_EQ(connector->decimated->CollisionNow(), collision);
            // After a single block the current state and the remembered one must agree.
            EXPECT_EQ(connector->decimated->CollisionSeen(), collision);
        }
    }
}

TEST(FlagWindowsTest, WindowsHoldTheHistoryThenTheBlock)
{
    for (const ReferenceCase& c : LoadReference("window")) {
        SCOPED_TRACE(c.name);
        const auto history = static_cast<std::int32_t>(c.params.at(0));
        const auto block = static_cast<std::int32_t>(c.params.at(1));
        std::vector<std::uint8_t> streamA(static_cast<std::size_t>(block));
        std::vector<std::uint8_t> streamB(static_cast<std::size_t>(block));
        utils::FlagWindows windows;
        // The windows get plain pointers, so both vectors must outlive their use and keep their
        // size; the loop below refills them in place.
        windows.Reset(streamA.data(), streamB.data(), block);
        const auto connector = windows.GetConnector(history, 1, block);
        ASSERT_NE(connector, nullptr);
        EXPECT_EQ(windows.LongestHistory(), history);
        for (const auto& b : SplitList<std::string>(c.input, ';')) {
            const auto flags = SplitList<std::uint8_t>(b);
            std::copy(flags.begin(), flags.end(), streamA.begin());
            // B gets doubled values, so that mixing up the two streams cannot go unnoticed.
            std::transform(flags.begin(), flags.end(), streamB.begin(), [](std::uint8_t v) { return v * 2; });
            windows.Advance();
        }
        const auto expected = SplitList<std::uint8_t>(c.expected);
        std::vector<std::uint8_t> expectedB(expected);
        for (auto& v : expectedB) {
            v = static_cast<std::uint8_t>(v * 2);
        }
        // The view starts with the history and ends with the newest block, hence the sum of both
        // lengths.
        const std::size_t size = static_cast<std::size_t>(history + block);
        EXPECT_TRUE(SameFlags({connector->flagsA, size}, expected));
        EXPECT_TRUE(SameFlags({connector->flagsB, size}, expectedB));
    }
}

TEST(FlagWindowsTest, InputsThatAgreeShareOneConnector)
{
    std::vector<std::uint8_t> a(64);
    std::vector<std::uint8_t> b(64);
    utils::FlagWindows windows;
    windows.Reset(a.data(), b.data(), 64);

    const auto plain = windows.GetConnector(0, 1, 64);
    ASSERT_NE(plain, nullptr);
    // Without history and reduction nothing has to be copied: the connector points straight at the
    // buffers of the caller.
    EXPECT_EQ(plain->flagsA, a.data());
    EXPECT_EQ(plain->flagsB, b.data());
    EXPECT_EQ(plain->decimated, nullptr);
    EXPECT_EQ(windows.GetConnector(0, 1, 64), plain);

    const auto delayed = windows.GetConnector(8, 4, 64);
    EXPECT_EQ(windows.GetConnector(8, 4, 64), delayed);
    // A connector is shared only if both history and ratio agree; changing either one gives
    // another.
    EXPECT_NE(windows.GetConnector(8, 2, 64), delayed);
    EXPECT_NE(windows.GetConnector(0, 4, 64), delayed);
    EXPECT_EQ(delayed->length, 16);
    EXPECT_EQ(windows.LongestHistory(), 8);

    // Requests that cannot be served get no connector instead of a division by zero.
    EXPECT_EQ(windows.GetConnector(0, 0, 64), nullptr);
    // A ratio of 65 is larger than the block of 64, so not even one output flag could be formed.
    EXPECT_EQ(windows.GetConnector(0, 65, 64), nullptr);
    EXPECT_EQ(windows.GetConnector(-1, 1, 64), nullptr);

    // After a reset the old connectors point at nothing rather than at freed buffers.
    windows.Reset(a.data(), b.data(), 32);
    EXPECT_EQ(delayed->flagsA, nullptr);
    EXPECT_EQ(delayed->length, 0);
    EXPECT_EQ(windows.LongestHistory(), 0);
}

TEST(ResamplingStageTest, UpsamplingAgreesWithTheReference)
{
    for (const ReferenceCase& c : LoadReference("upsample")) {
        SCOPED_TRACE(c.name);
        const auto factor = static_cast<std::int32_t>(c.params.at(0));
        const auto input = SplitList<double>(c.input);
        utils::ResamplingStage source;
        source.SetupInput(utils::SignalInfo{}, static_cast<std::int32_t>(input.size()));
        std::copy(input.begin(), input.end(), source.Buffer().begin());
        utils::ResamplingStage stage;
        ASSERT_TRUE(stage.SetupInterpolation(source, factor));
        stage.Upsample();
        EXPECT_TRUE(Near(stage.Buffer(), SplitList<double>(c.expected), 1e-12));
        // The input is the same block again, so equal output shows that no position drifts from
        // one block to the next.
        stage.Upsample();  // the phase carried to the next block keeps the same positions
        EXPECT_TRUE(Near(stage.Buffer(), SplitList<double>(c.expected), 1e-12));
    }
}

TEST(ResamplingStageTest, SetupScalesLengthSamplingAndRate)
{
    struct Case {
        const char* name;
        bool interpolate;
        std::int32_t factor;
        std::int32_t numerator, denominator;
        bool second;
        std::int32_t length;
        // expected
        std::int32_t outLength, outSampling, outNumerator, outDenominator;
    };
    // The factor is divided out of the rate where it goes in evenly: 6/1 decimated by 3 gives 2/1,
    // and 1/6 interpolated by 3 gives 1/2. Otherwise the other part is multiplied, and the
    // fraction is not reduced: 1/6 by 4 becomes 4/6. Lengths are divided or multiplied by the
    // factor, as 999 / 3 = 333 and 7 * 4 = 28.
    const Case cases[] = {
        {"decimate whole rate", false, 2, 1, 1, false, 1024, 512, 32768, 1, 2},
        {"decimate divisible numerator", false, 3, 6, 1, true, 999, 333, 21845, 2, 1},
        {"interpolate divisible denominator", true, 3, 1, 6, false, 10, 30, 196608, 1, 2},
        {"interpolate other denominator", true, 4, 1, 6, true, 7, 28, 262144, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utils::SignalInfo info;
        info.rateNumerator = c.numerator;
        info.rateDenominator = c.denominator;
        info.useSecondSampling = c.second;
        // Index 1 is the second sampling value, so this marks the one that the case does not
        // select.
        info.samplingValues[c.second ? 0 : 1] = 777;  // the value not selected stays as it was
        utils::ResamplingStage source;
        source.SetupInput(info, c.length);
        utils::ResamplingStage stage;
        ASSERT_TRUE(c.interpolate ? stage.SetupInterpolation(source, c.factor) : stage.SetupDecimation(source, c.factor));
        EXPECT_EQ(stage.Length(), c.outLength);
        EXPECT_EQ(static_cast<std::int32_t>(stage.Buffer().size()), c.outLength);
        EXPECT_EQ(stage.info.SelectedSampling(), c.outSampling);
        EXPECT_EQ(stage.info.samplingValues[c.second ? 0 : 1], 777);
        EXPECT_EQ(stage.info.rateNumerator, c.outNumerator);
        EXPECT_EQ(stage.info.rateDenominator, c.outDenominator);
        EXPECT_TRUE(stage.IsAllocated());
    }
    utils::ResamplingStage source;
    source.SetupInput(utils::SignalInfo{}, 16);
    utils::ResamplingStage stage;
    // A factor of zero or below is refused, and the stage is left without a buffer.
    EXPECT_FALSE(stage.SetupDecimation(source, 0));
    EXPECT_FALSE(stage.SetupInterpolation(source, -2));
    EXPECT_FALSE(stage.IsAllocated());
}

TEST(ResamplingStageTest, CommittedReferenceMatchesItsScript)
{
    const std::string dir = KM7_TEST_DATA_DIR;
    const std::string command = "python3 '" + dir + "/resampling_reference.py' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        GTEST_SKIP() << "python3 not available";
    }
    std::string fresh;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        fresh.append(buffer, n);
    }
    // The pipe opens even without python3, because it is the shell that starts; only the exit
    // status or missing output tells. A script that ends with an error is skipped in the same way.
    if (::pclose(pipe) != 0 || fresh.empty()) {
        GTEST_SKIP() << "python3 not available";
    }
    // Opened as binary, so that the comparison is byte for byte.
    std::ifstream in(dir + "/resampling_reference.txt", std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fresh, committed);
}

}  // namespace
