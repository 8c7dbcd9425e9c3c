#include "apps/AnalyserCommands.hpp"

#include "support/GuiDriver.hpp"
#include "platform/gui/Window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using gui::test::Driver;

// A screen with a graph window, as the analyser has while it measures; the steps of the end of
// a run delete the graph window.
class DeferredRunEndTest : public ::testing::Test {
protected:
    Driver driver;
    gui::TopWindow top;
    gui::Window screen;
    std::unique_ptr<gui::Window> graph = std::make_unique<gui::Window>();
    DeferredRunEnd end;
    int stepsRun = 0;

    void SetUp() override
    {
        ASSERT_TRUE(top.CreateTop({0, 0, 400, 300}, gui::WS_VISIBLE, L"test"));
        ASSERT_TRUE(screen.Create(&top, {0, 0, 400, 300}, gui::WS_CHILD | gui::WS_VISIBLE, 1));
        ASSERT_TRUE(graph->Create(&screen, {0, 20, 400, 300}, gui::WS_CHILD | gui::WS_VISIBLE, 2));
    }

    std::function<void()> DeleteGraph()
    {
        return [this] {
            ++stepsRun;
            graph.reset();
        };
    }

    // Runs the idle steps one per idle pass.
    void Script(std::vector<std::function<void()>> steps)
    {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<std::size_t>(0);
        driver.OnIdle([shared, next] {
            if (*next >= shared->size())
                return false;
            (*shared)[(*next)++]();
            return true;
        });
    }
};

TEST_F(DeferredRunEndTest, RunsAtOnceWithoutADialog)
{
    end.MarkRunStart();
    EXPECT_TRUE(end.RunOrDefer(DeleteGraph()));
    EXPECT_EQ(stepsRun, 1);
    EXPECT_EQ(graph, nullptr);
    EXPECT_FALSE(end.IsPending());
    EXPECT_FALSE(end.Poll());
}

TEST_F(DeferredRunEndTest, EndInsideAMessageBoxWaitsUntilItCloses)
{
    end.MarkRunStart();
    gui::Window box;
    ASSERT_TRUE(box.Create(&top, {50, 50, 200, 150}, gui::WS_CHILD | gui::WS_VISIBLE, 3));
    bool ranInside = true;
    bool graphAliveInside = false;
    Script({
        // The engine's end message comes while the box runs its loop.
        [&] { ranInside = end.RunOrDefer(DeleteGraph()); },
        // Ticks inside the box keep waiting.
        [&] {
            end.Poll();
            graphAliveInside = graph != nullptr && graph->IsLive();
        },
        [&] { box.EndModalLoop(1); },
    });
    EXPECT_EQ(box.RunModalLoop(), 1);
    EXPECT_FALSE(ranInside);
    EXPECT_TRUE(graphAliveInside);
    EXPECT_EQ(stepsRun, 0);
    EXPECT_TRUE(end.IsPending());
    // The next tick after the box closed ends the run.
    EXPECT_TRUE(end.Poll());
    EXPECT_EQ(stepsRun, 1);
    EXPECT_EQ(graph, nullptr);
    EXPECT_TRUE(driver.StarvedReports().empty());
}

TEST_F(DeferredRunEndTest, TheScreensOwnLoopIsNoDialog)
{
    // The screen runs modally over the home screen; the run starts inside that loop.
    gui::Window dialog;
    bool ranAtOnce = false;
    bool ranNested = true;
    int stepsAfterDialog = -1;
    Script({
        [&] {
            end.MarkRunStart();
            ranAtOnce = end.RunOrDefer(DeleteGraph());
            graph = std::make_unique<gui::Window>();
            graph->Create(&screen, {0, 20, 400, 300}, gui::WS_CHILD | gui::WS_VISIBLE, 2);
            end.MarkRunStart();
        },
        [&] {
            // A graph properties dialog over the screen; the second run ends inside it (the
            // next two steps run in the dialog's loop).
            dialog.Create(&top, {50, 50, 200, 150}, gui::WS_CHILD | gui::WS_VISIBLE, 4);
            dialog.RunModalLoop();
            stepsAfterDialog = stepsRun;
            end.Poll();
            screen.EndModalLoop(5);
        },
        [&] { ranNested = end.RunOrDefer(DeleteGraph()); },
        [&] { dialog.EndModalLoop(1); },
    });
    EXPECT_EQ(screen.RunModalLoop(), 5);
    EXPECT_TRUE(ranAtOnce);
    EXPECT_FALSE(ranNested);
    EXPECT_EQ(stepsAfterDialog, 1);
    EXPECT_EQ(stepsRun, 2);
    EXPECT_EQ(graph, nullptr);
}

TEST_F(DeferredRunEndTest, StepsMayStartTheNextRunWhichEndsAgain)
{
    end.MarkRunStart();
    int runs = 0;
    std::function<void()> steps = [&] {
        if (++runs < 3)
            end.RunOrDefer(steps);
    };
    EXPECT_TRUE(end.RunOrDefer(steps));
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(end.IsPending());
}

}  // namespace
