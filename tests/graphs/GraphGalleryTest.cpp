#include "GraphTestKind.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include "TestPaths.hpp"

// Draws each graph kind over fixture buffers into pictures in the build tree
// (tests/graphs/pictures/gallery_*.png) for a look by eye, and checks the parts every graph shares.
namespace k6120::graphtest {
namespace {

using gui::Bitmap;
using gui::COLORREF;
using gui::Rect;

std::string GalleryPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

// Pixels of the colour inside the rectangle.
int GalleryCountColour(const Bitmap& picture, const Rect& r, COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

class GraphGalleryTest : public GraphFixture {};

TEST_F(GraphGalleryTest, BaseGraphShowsHeaderFrameAndNote)
{
    const auto& m = widgets::GetGuiMetrics();
    struct Entry {
        const char* name;
        std::function<void(DataBuffer&, TestGraph&)> prepare;
        COLORREF noteColour;  // colour of the centre text; 0: curves instead
    };
    const Entry entries[] = {
        {"base_no_data",
         [](DataBuffer&, TestGraph& g) { g.noDataDetail = L"waiting for trigger"; },
         m.Colour(SchemeColour::TextSelected)},
        {"base_status_message", [](DataBuffer& b, TestGraph&) { Fill(b, 0x80, 0.0, 0); },
         m.Colour(SchemeColour::TextError)},
        {"base_curves",
         [](DataBuffer& b, TestGraph& g) {
             Fill(b, 0, 25.0, 2);
             g.SetShown(true, true);
         },
         0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 5);
        TestGraph graph;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.ShowAt({0, 0, 480, 260}, 0);
        e.prepare(*buffer, graph);
        graph.Refresh();
        const Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng(GalleryPath(e.name)));

        // Header: title text at the left in the header colour.
        const Rect header = graph.headerRect;
        ASSERT_GT(header.Height(), 0);
        EXPECT_GT(GalleryCountColour(picture, {header.left, header.top, header.left + 120, header.bottom}, graph.headerTextColour), 5);
        // Frame: all around, 3 pixels.
        const COLORREF frame = graph.active ? m.Colour(SchemeColour::GraphSelected) : m.Colour(SchemeColour::GraphNotSelected);
        EXPECT_EQ(GalleryCountColour(picture, {0, 0, 480, 3}, frame), 480 * 3);
        EXPECT_EQ(GalleryCountColour(picture, {0, 257, 480, 260}, frame), 480 * 3);
        // The middle band: the note text, or the curves.
        const Rect middle{100, 110, 380, 150};
        if (e.noteColour != 0) {
            EXPECT_EQ(graph.curvesDrawn, 0);
            EXPECT_GT(GalleryCountColour(picture, middle, e.noteColour), 20);
        } else {
            EXPECT_GE(graph.curvesDrawn, 1);
            EXPECT_EQ(GalleryCountColour(picture, middle, graph.curveColours.front()->colour), middle.Width() * middle.Height());
            // "2/5;" and the speed stand at the right of the header.
            EXPECT_GT(GalleryCountColour(picture, {header.right - 80, header.top, header.right, header.bottom}, graph.headerTextColour), 5);
        }
    }
}

TEST_F(GraphGalleryTest, NoDataDetailWidensTheNote)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    TestGraph plain;
    TestGraph detailed;
    detailed.noDataDetail = L"no trigger";
    for (TestGraph* g : {&plain, &detailed}) {
        ASSERT_TRUE(g->Create(&graphWnd, buffer.get()));
        g->ShowAt({0, 0, 480, 260}, 0);
        g->Refresh();
    }
    // The text " - no trigger" follows "No Data": more text pixels in the note row.
    const Rect band{4, 100, 476, 160};
    const COLORREF text = plain.headerTextColour;
    const int plainPixels = GalleryCountColour(plain.Picture(), band, text);
    EXPECT_GT(plainPixels, 20);
    EXPECT_GT(GalleryCountColour(detailed.Picture(), band, text), plainPixels + 20);
}

}  // namespace
}  // namespace k6120::graphtest
