/*
 * Builds axis ticks over a row of marked samples and checks that the degree labels between two
 * marks get the right text, step and pixel. Waveform owns the marks, the line window and the axis.
 * Its Labels method hands the axis a creator pointing at the first two, builds the ticks and
 * flattens them to strings for the tables. The last test calls Forward without an axis.
 */
#include "graphs/AxeValuesCreatorDegrees.hpp"

#include "buffers/LineWindow.hpp"
#include "graphs/Axe.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

using namespace k6120;

namespace {

// 10 pixels a character: "8888" is 40 pixels, "0 " 20.
const TextMeasure tenWide = [](std::wstring_view text) { return gui::Size{static_cast<int>(text.size()) * 10, 12}; };

// The creator keeps raw pointers to marks and window. The axis is declared last and so destroyed
// first, before the data its ticks point at.
struct Waveform {
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(1000, 0);
    LineWindow window{0, 999, 0, 999, 1000, 1.0, 0.0, 0, -1};
    Axe axis;

    explicit Waveform(std::initializer_list<int> at)
    {
        // Positions index the 1000 samples directly, so each has to lie in 0 to 999.
        for (const int i : at) {
            marks[static_cast<std::size_t>(i)] = 1;
        }
        axis.SetRange(0, 1000);  // one pixel a sample
        axis.SetPixelExtent(0, 1000);
    }

    std::vector<std::wstring> Labels(bool opposite = false)
    {
        axis.Ticks().SetValuesCreator(
            std::make_unique<AxeValuesCreatorDegrees>(&marks, &window, [opposite] { return opposite; }));
        axis.BuildTicks(tenWide);
        std::vector<std::wstring> texts;
        for (const Tick& t : axis.Ticks().Ticks()) {
            // Joining text and pixel, as in "90@150", lets one comparison cover wording, place and
            // order.
            texts.push_back(t.text + L"@" + std::to_wstring(t.pixel));
        }
        return texts;
    }
};

}  // namespace

TEST(AxeValuesCreatorDegreesTest, StepFollowsTheMarkSpacing)
{
    struct Case {
        const char* name;
        std::initializer_list<int> marks;
        bool opposite;
        std::vector<std::wstring> labels;
    };
    const Case cases[] = {
        // 200 pixels, labels of 40: u = 5, ceil(360 / 5) = 72, step 90.
        {"200 pixels a turn", {100, 300, 500}, false,
         {L"0@100", L"90@150", L"180@200", L"270@250", L"0@300", L"90@350", L"180@400", L"270@450", L"0@500"}},
        {"opposite sense", {100, 300}, true, {L"0@100", L"-90@150", L"-180@200", L"-270@250", L"0@300"}},
        // 400 pixels: u = 10, ceil(36) → 45.
        {"400 pixels a turn", {0, 400}, false,
         {L"0@0", L"45@50", L"90@100", L"135@150", L"180@200", L"225@250", L"270@300", L"315@350", L"0@400"}},
        // Closer than a label: zeros only, each at least "0 " from the one before.
        {"marks 30 apart", {100, 130, 160}, false, {L"0@100", L"0@130", L"0@160"}},
        {"marks 10 apart", {100, 110, 120}, false, {L"0@100", L"0@120"}},
        {"no marks", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Waveform w(c.marks);
        EXPECT_EQ(w.Labels(c.opposite), c.labels);
    }
}

TEST(AxeValuesCreatorDegreesTest, ForwardGivesDegreesSinceTheMark)
{
    std::vector<std::uint8_t> marks(100, 0);
    marks[10] = 1;
    marks[50] = 1;
    LineWindow window{0, 99, 0, 99, 100, 1.0, 0.0, 0, -1};
    AxeValuesCreatorDegrees creator(&marks, &window);
    // The marks at 10 and 50 make a turn of 40 samples, 9 degrees each: (30 - 10) * 9 = 180.
    EXPECT_DOUBLE_EQ(creator.Forward(30.0), 180.0);
    EXPECT_DOUBLE_EQ(creator.Forward(5.0), -45.0);  // before the first mark: measured from it
    EXPECT_EQ(creator.Forward(60.0), DBL_MAX);      // no mark after 50
    EXPECT_EQ(creator.Forward(DBL_MAX), DBL_MAX);
    std::vector<std::uint8_t> none(100, 0);
    AxeValuesCreatorDegrees empty(&none, &window);
    // Without a mark there is no turn to measure, so the answer is DBL_MAX, the value for no
    // result.
    EXPECT_EQ(empty.Forward(30.0), DBL_MAX);
}
