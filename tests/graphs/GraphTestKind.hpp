/*
 * Lets a test steer a graph and watch what happens to it: public switches decide what the graph
 * and its view allow, and counters and lists keep the calls that arrived. Input from Inject enters
 * through the driver's user interface, and window messages pass through Recorder before the base
 * class handles them. The fixture's SetUp has to run before a graph is created, because it
 * prepares the metrics and both windows; a derived fixture with its own SetUp must therefore call
 * it first.
 */
#pragma once

#include "buffers/DataBuffer.hpp"
#include "graphs/CGraph.hpp"
#include "support/GuiDriver.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A minimal graph kind over the window base, a view that records what the mouse asks of it, and
// a fixture with a main window and a graph window that record the graphs' messages.
namespace k6120::graphtest {

// Drag and Zoom store the call before they decide on the outcome, so a drag that throws is still
// found in the list.
class FakeView : public View {
public:
    struct ZoomCall {
        gui::Point point;
        double fx;
        double fy;
    };
    std::vector<gui::Point> downs;
    std::vector<std::pair<gui::Point, gui::Point>> drags;
    std::vector<ZoomCall> zooms;
    // Mutable because PointToCursor is const and still has to count its calls.
    mutable int cursorQueries = 0;
    int cursorLine = 0;
    // The answer that Drag and Zoom give to the graph; it does not alter what they record.
    bool changes = false;
    // Affects Drag alone; ButtonDown and Zoom do not look at it.
    bool throws = false;

    void ButtonDown(gui::Point point) override { downs.push_back(point); }
    bool Drag(gui::Point from, gui::Point to) override
    {
        drags.emplace_back(from, to);
        if (throws) {
            throw std::runtime_error("view failed");
        }
        return changes;
    }
    bool Zoom(gui::Point point, double factorX, double factorY) override
    {
        zooms.push_back({point, factorX, factorY});
        return changes;
    }
    bool PointToCursor(gui::Point point, int& line) const override
    {
        (void)point;
        ++cursorQueries;
        line = cursorLine;
        return true;
    }
};

// Fills its plot with the first curve colour when it may draw.
class TestGraph : public CGraph {
public:
    int recomputes = 0;
    int curvesDrawn = 0;
    bool canMove = false;
    bool canZoom = false;
    bool canCursor = false;
    gui::Rect plot;

    // The graph owns the view. The returned pointer is for looking at the records and is dead once
    // the graph is destroyed or another view is installed.
    FakeView* InstallView()
    {
        auto owned = std::make_unique<FakeView>();
        FakeView* raw = owned.get();
        view = std::move(owned);
        return raw;
    }

    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override
    {
        (void)lineHeight;
        // The arguments come as left, right, top, bottom, but the rectangle takes left, top,
        // right, bottom. An area of 640 by 480 at the origin gives a plot of {20, 20, 630, 460}.
        plot = {left + 20, top + 20, right - 10, bottom - 20};
    }
    void Recompute() override
    {
        ++recomputes;
        BuildAveragingText();
        BuildSpeedText();
    }
    void DrawCurves() override
    {
        // A refused drawing returns before the counter, so curvesDrawn counts only the calls in
        // which drawing was allowed.
        if (!CheckDrawable()) {
            return;
        }
        ++curvesDrawn;
        // With an empty plot or no curve colour the call has been counted but nothing is filled;
        // front() on an empty list would be undefined.
        if (!plot.IsEmpty() && !curveColours.empty()) {
            MemoryDc().FillRect(plot, curveColours.front()->brush);
        }
    }
    bool CanMoveLeftX() override { return canMove; }
    bool CanZoomInX() override { return canZoom; }
    bool CanCursorLeft() override { return canCursor; }
    bool CanCursorRight() override { return canCursor; }
};

// Records the private messages that reach it.
template <class Base>
class Recorder : public Base {
public:
    std::vector<gui::Msg> messages;

    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        // The message is stored before the base class sees it, so messages sent while it is being
        // handled come later in the list. Ids below WM_APP are passed on without a record.
        if (msg.id >= gui::WM_APP) {
            messages.push_back(msg);
        }
        return Base::WindowProc(msg);
    }
    int Count(gui::UINT id) const
    {
        int n = 0;
        for (const gui::Msg& m : messages) {
            n += m.id == id ? 1 : 0;
        }
        return n;
    }
    // Searches from the newest message back. Without a match it returns a default message, so a
    // test should check Count first when it matters that one arrived.
    gui::Msg Last(gui::UINT id) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->id == id) {
                return *it;
            }
        }
        return {};
    }
};

class GraphFixture : public testing::Test {
protected:
    void SetUp() override
    {
        widgets::GetGuiMetrics().Init(layoutGlobals, {800, 600});
        ASSERT_TRUE(main.CreateTop({0, 0, 800, 600}, gui::WS_VISIBLE, L"main"));
        ASSERT_TRUE(graphWnd.Create(&main, {0, 0, 800, 600}, gui::WS_CHILD | gui::WS_VISIBLE));
        // Works off what creating the windows has queued, so that the test starts from a quiet
        // state.
        driver.RunUntilIdle();
    }

    // A buffer of the kind with its channels and number of averages.
    static std::unique_ptr<DataBuffer> MakeBuffer(DataType type, std::uint8_t channel, std::uint8_t channel2,
                                                  std::uint32_t numAvg)
    {
        DataCellTypeParam settings;
        // The type goes in before LoadKindDefaults, which takes no argument and can read it only
        // from the settings. The channels and the average count follow, so the defaults cannot
        // overwrite them.
        settings.dataType = type;
        settings.baseDataType = type;
        settings.LoadKindDefaults();
        settings.SetChannel(&channel);
        settings.SetChannel2(&channel2);
        settings.SetNumAvg(&numAvg);
        auto buffer = DataBuffer::CreateByType(type, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 7;
        return buffer;
    }

    // A shown block with status flags, speed (Hz) and averaging progress.
    static void Fill(DataBuffer& buffer, std::uint32_t status, double speed, std::int32_t averages,
                     std::int32_t seconds = 0)
    {
        BlockHeader header;
        header.status = status;
        header.speed = speed;
        header.averages = averages;
        header.elapsedSeconds = seconds;
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(buffer.SetBlockHeader(header, false, false));
    }

    void Inject(gui::InputEvent::Kind kind, gui::Point surface)
    {
        gui::InputEvent e;
        e.kind = kind;
        e.pt = surface;
        driver.ui().InjectInput(e);
    }

    // Declared before the windows, so it is built first and destroyed after them.
    gui::test::Driver driver{{800, 600}};
    Recorder<gui::TopWindow> main;
    Recorder<gui::Window> graphWnd;
};

}  // namespace k6120::graphtest
