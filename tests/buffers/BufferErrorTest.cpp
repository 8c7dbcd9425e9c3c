/*
 * Checks how an error code becomes a text, by way of a shared catalogue whose entries can be
 * replaced. That catalogue is global, so the tests that use it first reset it to its defaults, and
 * the one that changes an entry resets it again at its end.
 */
#include "buffers/BufferError.hpp"

#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace k6120;

TEST(BufferErrorTest, TextsFollowCodesAndOutOfRangeIsUnknown)
{
    texts::BufferError.ResetToDefaults();
    struct Case {
        std::int32_t code;
        const wchar_t* text;
    } cases[] = {
        {0, L"No Error"},
        {5, L"Invalid sensor position"},
        {8, L"More than one channel used or improper frequency ranges"},
        {12, L"Unknown Error"},
        {13, L"Unknown Error"},
        {-1, L"Unknown Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BufferErrorText(&c.code), c.text);
    }
    // A null code gives an empty text, not the unknown one, and the Into form overwrites the old
    // string.
    EXPECT_EQ(BufferErrorText(nullptr), L"");
    std::wstring into = L"old";
    BufferErrorTextInto(into, nullptr);
    EXPECT_EQ(into, L"");
}

TEST(BufferErrorTest, KeyOneAboveItsCodeNamesTheText)
{
    texts::BufferError.ResetToDefaults();
    // A language file's E6 changes code 5, not code 6.
    texts::BufferError.E6 = L"Sensorposition";
    const std::int32_t five = 5;
    const std::int32_t six = 6;
    EXPECT_EQ(BufferErrorText(&five), L"Sensorposition");
    EXPECT_EQ(BufferErrorText(&six), L"Invalid trigger setting");
    texts::BufferError.ResetToDefaults();
}

TEST(BufferErrorTest, NamesAreInCodeOrder)
{
    // The constants index the array directly, so both must keep the same order.
    EXPECT_STREQ(BufferErrorNames[BUFFER_ERROR_OK], L"BUFFER_ERROR_OK");
    EXPECT_STREQ(BufferErrorNames[BUFFER_ERROR_SENSOR_ANGLES], L"BUFFER_ERROR_SENSOR_ANGLES");
    EXPECT_STREQ(BufferErrorNames[BUFFER_ERROR_UNKNOWN], L"BUFFER_ERROR_UNKNOWN");
}
