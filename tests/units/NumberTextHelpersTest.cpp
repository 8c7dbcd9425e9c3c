/*
 * Pins the conversion between numbers and wide text. Formatting gives bare digits with a minus
 * sign where needed; parsing behaves like reading from a stream, taking the longest usable start
 * of the text and throwing std::ios_base::failure when there is none or the value is too large.
 */
#include "units/NumberTextHelpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <limits>
#include <optional>

namespace {

using k6120::FormatInt;
using k6120::ParseDouble;
using k6120::ParseInt;

TEST(NumberTextHelpersTest, FormatIntWritesPlainDecimalDigits)
{
    EXPECT_EQ(FormatInt(0), L"0");
    EXPECT_EQ(FormatInt(-5), L"-5");
    EXPECT_EQ(FormatInt(1234567), L"1234567");
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::max()), L"2147483647");
    // The smallest value has no positive counterpart in 32 bits, so it cannot be formatted by
    // negating it first.
    EXPECT_EQ(FormatInt(std::numeric_limits<std::int32_t>::min()), L"-2147483648");
}

TEST(NumberTextHelpersTest, ParseIntFollowsStreamInput)
{
    // nullopt: the stream would fail, so the helper throws.
    const std::pair<const wchar_t*, std::optional<std::int32_t>> cases[] = {
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"abc", std::nullopt},
        {L" 42", 42},
        {L"\t+17", 17},
        {L"-7x", -7},
        {L"12abc", 12},
        {L"0x10", 0},
        {L"1,5", 1},
        {L"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {L"2147483647", std::numeric_limits<std::int32_t>::max()},
        {L"2147483648", std::nullopt},
        {L"4294967296", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
        {L"+", std::nullopt},
        {L"+-1", std::nullopt},
        {L"- 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Printed in quotes and with escapes, so empty and blank inputs can be told apart in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        if (expected) {
            EXPECT_EQ(ParseInt(text), *expected);
        } else {
            EXPECT_THROW(ParseInt(text), std::ios_base::failure);
        }
    }
}

TEST(NumberTextHelpersTest, ParseDoubleFollowsStreamInput)
{
    // Too large and too small differ: 1e400 throws, while 1e-400 becomes 0. A comma ends the
    // number, so "1,5" reads as 1.
    const std::pair<const wchar_t*, std::optional<double>> cases[] = {
        {L"", std::nullopt},
        {L"e5", std::nullopt},
        {L".", std::nullopt},
        {L"-", std::nullopt},
        {L"inf", std::nullopt},
        {L"nan", std::nullopt},
        {L"1e", std::nullopt},    // the exponent letter is taken, then the number cannot convert
        {L"1e+", std::nullopt},
        {L"1e400", std::nullopt},
        {L"1,5", 1.0},
        {L"2.5E-3", 0.0025},
        {L"1e3", 1000.0},
        {L"-0.5", -0.5},
        {L".5", 0.5},
        {L"+.5x", 0.5},
        {L"1.e3", 1000.0},
        {L"  7.25 m", 7.25},
        {L"0x10", 0.0},
        {L"1.5.3", 1.5},
        {L"1e-400", 0.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        if (expected) {
            // An exact comparison: the parsed value must be the same double as the literal.
            EXPECT_EQ(ParseDouble(text), *expected);
        } else {
            EXPECT_THROW(ParseDouble(text), std::ios_base::failure);
        }
    }
}

}  // namespace
