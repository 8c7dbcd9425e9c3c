#include "widgets/KeyboardPanel.hpp"
#include "widgets/TextConversions.hpp"
#include "widgets/TextLines.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

TEST(TextLinesTest, BlockCentredInTheRectangle)
{
    TextLines lines;
    lines.Resize(3);
    lines.Layout({0, 0, 50, 100}, 20);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[0].rect, (gui::Rect{0, 20, 50, 40}));
    EXPECT_EQ(lines[1].rect, (gui::Rect{0, 40, 50, 60}));
    EXPECT_EQ(lines[2].rect, (gui::Rect{0, 60, 50, 80}));
    lines[1].text = L"x";
    lines.Resize(2);
    EXPECT_TRUE(lines[1].text.empty());
}

TEST(KeyboardPanelTest, SeparatorsBetweenInnerKeysOnly)
{
    KeyboardPanel panel;
    panel.side = KeyboardPanel::BOTTOM;
    panel.positions = {0, 60, 120, 180};
    const auto lines = panel.Separators({240, 50}, 4);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].from, (gui::Point{62, 50}));
    EXPECT_EQ(lines[0].to, (gui::Point{62, 16}));
    EXPECT_EQ(lines[1].from.x, 122);
    EXPECT_EQ(panel.Frame({240, 50}, 4), (gui::Rect{2, 2, 238, 60}));
    panel.side = KeyboardPanel::LEFT;
    EXPECT_EQ(panel.Frame({100, 300}, 4), (gui::Rect{-10, 2, 98, 298}));
    EXPECT_EQ(panel.Separators({100, 300}, 4)[0].to, (gui::Point{84, 62}));
}

TEST(TextConversionsTest, Bytes)
{
    struct Case {
        const wchar_t* text;
        std::uint8_t value;
    };
    for (const Case c : {Case{L"300", 44}, Case{L"  12", 12}, Case{L"letters", 0}, Case{L"", 0}, Case{L"-1", 255},
                         Case{L"7x", 7}}) {
        std::uint8_t signedForm = 99;
        char unsignedForm = 99;
        TextToByte(c.text, signedForm);
        TextToByte(c.text, unsignedForm);
        EXPECT_EQ(signedForm, c.value) << c.text;
        EXPECT_EQ(static_cast<std::uint8_t>(unsignedForm), c.value) << c.text;
    }
    std::wstring text;
    ByteToText(200, text);
    EXPECT_EQ(text, L"200");
    CharToText(L'Z', text);
    EXPECT_EQ(text, L"Z");
}

TEST(TextConversionsTest, Encodings)
{
    std::string bytes = "x";
    TextToUtf8(L"", bytes);
    EXPECT_TRUE(bytes.empty());
    TextToUtf8(L"\u00e9", bytes);
    EXPECT_EQ(bytes, "\xc3\xa9");
    std::wstring text;
    Utf8ToText(bytes, text);
    EXPECT_EQ(text, L"\u00e9");
    TextToAnsi(L"\u00e9a", bytes);
    std::wstring back;
    AnsiToText(bytes, back);
    EXPECT_EQ(back, L"\u00e9a");
}

}  // namespace
