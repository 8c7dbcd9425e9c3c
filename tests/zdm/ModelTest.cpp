/*
 * Checks the reading and writing of a zdm model and the matrices that turn it for viewing. JSON
 * text passes through ModelParse into the unit readers and ReadModel, which yield metres and
 * radians, and WriteModel turns a model back into a document that ReadModel must accept. Files in
 * a temporary folder go through two loaders: one gives an empty model on failure, the other
 * throws. Where python can be run, it reads a written document too, so the units are checked apart
 * from the reader.
 */
#include "zdm/Model.hpp"

#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace {

// A parse failure is recorded without stopping the test, so the caller goes on with whatever value
// the reader left.
Json::Value ModelParse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

TEST(ZdmModelTest, LengthsAndAnglesConvertByTheirExactUnit)
{
    struct Case {
        const char* json;
        double length;
    };
    // Units are matched by exact case: 1500 with "mm" gives 1.5, but 5 with "MM" stays 5.0, as an
    // unknown unit brings no factor. A bare number and an object without "u" count as metres, and
    // null as 0. 1000 mils make one inch, 0.0254, and 2 yd make 2 * 0.9144 = 1.8288.
    const Case lengths[] = {
        {R"({"u":"mm","v":1500})", 1.5}, {"2", 2.0},  {R"({"u":"in","v":1})", 0.0254}, {R"({"u":"mils","v":1000})", 0.0254},
        {R"({"u":"MM","v":5})", 5.0},    {"null", 0.0}, {R"({"u":"yd","v":2})", 1.8288}, {R"({"u":"ft","v":1})", 0.3048},
        {R"({"u":"um","v":7})", 7e-6},   {R"({"v":3})", 3.0},
    };
    for (const Case& c : lengths) {
        SCOPED_TRACE(c.json);
        EXPECT_NEAR(zdm::ReadLength(ModelParse(c.json)), c.length, 1e-15);
    }
    EXPECT_DOUBLE_EQ(zdm::ReadAngle(ModelParse(R"({"u":"deg","v":90})")), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(zdm::ReadAngle(ModelParse(R"({"u":"grad","v":200})")), std::numbers::pi);
    EXPECT_EQ(zdm::ReadAngle(ModelParse("1.25")), 1.25);
    EXPECT_EQ(zdm::ReadAngle(ModelParse(R"({"u":"DEG","v":90})")), 90.0);
    EXPECT_EQ(zdm::ReadDirectionId(ModelParse(R"("12")")), 12);
    EXPECT_EQ(zdm::ReadDirectionId(ModelParse("12")), 12);
    // A text id is read as a leading whole number: blanks before it are skipped and reading ends
    // at the first other character, so "  -3a" gives -3, while text that starts with a letter
    // gives 0.
    EXPECT_EQ(zdm::ReadDirectionId(ModelParse(R"("x7")")), 0);
    EXPECT_EQ(zdm::ReadDirectionId(ModelParse(R"("  -3a")")), -3);
    EXPECT_EQ(zdm::ReadDirectionId(ModelParse("null")), 0);
}

TEST(ZdmModelTest, ADocumentReadsIntoTheModelAndWrongTypesAreJsonErrors)
{
    // Mixes what the reader has to accept: plain and unit coordinates, a numeric vertex id that
    // becomes the text "7", absent coordinates that become 0, an edge to a vertex that does not
    // exist, a direction id given as text, and a member the model does not know.
    const zdm::Model model = zdm::ReadModel(ModelParse(R"({
        "vertices": [{"id": "A", "x": {"u": "mm", "v": 1500}, "y": 2, "z": {"u": "in", "v": 1}}, {"id": 7}],
        "edges": [{"a": "A", "b": "missing"}],
        "dirs": [{"id": "12", "vert_id": "A", "azim": {"u": "deg", "v": 90}, "elev": 0.5}],
        "camera": {"azimuth": 1, "elevation": 2, "scale": 3, "shift_x": 4},
        "other": [1, 2]})"));
    ASSERT_EQ(model.vertices.size(), 2U);
    EXPECT_EQ(model.vertices[0].id, "A");
    EXPECT_DOUBLE_EQ(model.vertices[0].x, 1.5);
    EXPECT_EQ(model.vertices[0].y, 2.0);
    EXPECT_DOUBLE_EQ(model.vertices[0].z, 0.0254);
    EXPECT_EQ(model.vertices[1].id, "7");
    EXPECT_EQ(model.vertices[1].x, 0.0);
    ASSERT_EQ(model.edges.size(), 1U);
    EXPECT_EQ(model.edges[0].b, "missing");
    ASSERT_EQ(model.dirs.size(), 1U);
    EXPECT_EQ(model.dirs[0].id, 12);
    EXPECT_DOUBLE_EQ(model.dirs[0].azim, std::numbers::pi / 2);
    EXPECT_TRUE(model.hasCamera);
    EXPECT_EQ(model.shift_x, 4.0);
    EXPECT_EQ(model.shift_y, 0.0);

    EXPECT_FALSE(zdm::ReadModel(ModelParse(R"({"camera": null})")).hasCamera);
    // Camera fields are plain numbers, so the unit object that a direction's azim accepts is an
    // error here.
    EXPECT_THROW(zdm::ReadModel(ModelParse(R"({"camera": {"azimuth": {"u": "deg", "v": 1}}})")), Json::Exception);
    EXPECT_THROW(zdm::ReadModel(ModelParse(R"({"vertices": [{"id": "A", "x": "1"}]})")), Json::Exception);
    EXPECT_THROW(zdm::ReadModel(ModelParse(R"({"vertices": [3]})")), Json::Exception);
    EXPECT_TRUE(zdm::ReadModel(ModelParse("null")).IsEmpty());
    // An empty model is written as null and null reads as an empty model, so writing and reading
    // stay inverse in this case too.
    EXPECT_TRUE(zdm::WriteModel(zdm::Model{}).isNull());
    EXPECT_EQ(zdm::ReadModel(Json::Value()), zdm::Model{});
}

// Written documents read back equal, also by python's json from the file alone.
TEST(ZdmModelTest, AWrittenModelReadsBackAndPythonSeesItsUnits)
{
    zdm::Model model;
    model.vertices = {{"A", 1.5, -2.0, 0.0254}, {"B", 0.0, 0.0, 3.0}};
    model.edges = {{"A", "B"}};
    model.dirs = {{5, "A", std::numbers::pi / 2, -std::numbers::pi / 4}};
    model.hasCamera = true;
    model.azimuth = 0.3;
    model.scale = 2.0;
    const Json::Value document = zdm::WriteModel(model);
    const zdm::Model back = zdm::ReadModel(document);
    // Lengths are written in metres and compare exactly. Angles go through degrees, where the two
    // conversions may round, hence the tolerance below.
    EXPECT_EQ(back.vertices, model.vertices);
    EXPECT_EQ(back.edges, model.edges);
    EXPECT_NEAR(back.dirs[0].azim, model.dirs[0].azim, 1e-15);
    EXPECT_NEAR(back.dirs[0].elev, model.dirs[0].elev, 1e-15);
    EXPECT_EQ(back.azimuth, 0.3);
    EXPECT_TRUE(back.hasCamera);

    // The skip comes after the round trip, which needs no python.
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    km7test::TempDir dir;
    // The temporary stream closes at the end of its statement, so the file is complete before
    // python opens it.
    std::ofstream(dir / "mesh") << Json::writeString(Json::StreamWriterBuilder(), document);
    std::ofstream(dir / "check.py") << "import json, sys\n"
                                       "d = json.load(open(sys.argv[1]))\n"
                                       "assert d['vertices'][0] == {'id': 'A', 'x': {'u': 'm', 'v': 1.5}, 'y': {'u': 'm', 'v': -2.0}, 'z': {'u': 'm', 'v': 0.0254}}, d['vertices'][0]\n"
                                       "assert d['dirs'][0]['azim'] == {'u': 'deg', 'v': 90.0}, d['dirs'][0]\n"
                                       "assert abs(d['dirs'][0]['elev']['v'] + 45.0) < 1e-12\n"
                                       "assert d['dirs'][0]['id'] == 5 and d['dirs'][0]['vert_id'] == 'A'\n"
                                       "assert d['edges'] == [{'a': 'A', 'b': 'B'}]\n"
                                       "assert d['camera']['azimuth'] == 0.3 and d['camera']['shift_y'] == 0\n"
                                       "print('ok')\n";
    std::string out;
    const std::string command = km7test::Python3() + " '" + (dir / "check.py").string() + "' '" + (dir / "mesh").string() + "' 2>&1";
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    EXPECT_EQ(out, "ok\n");
}

TEST(ZdmModelTest, LoadingGivesEmptyModelsOrErrorsNamingThePath)
{
    km7test::TempDir dir;
    std::ofstream(dir / "bad.json") << "{\"vertices\": [";
    std::ofstream(dir / "typed.json") << R"({"vertices": [{"id": "A", "x": "1"}]})";
    std::ofstream(dir / "good.json") << R"({"vertices": [{"id": "A", "x": 1}]})";
    const std::wstring bad = km7test::WidePath(dir / "bad.json");
    EXPECT_TRUE(zdm::LoadModel(bad).IsEmpty());
    EXPECT_TRUE(zdm::LoadModel(km7test::WidePath(dir / "missing.json")).IsEmpty());
    EXPECT_EQ(zdm::LoadModel(km7test::WidePath(dir / "good.json")).vertices.size(), 1U);
    struct Case {
        const char* name;
        std::wstring path;
    };
    for (const Case& c : {Case{"syntax", bad}, Case{"missing", km7test::WidePath(dir / "missing.json")},
                          Case{"type", km7test::WidePath(dir / "typed.json")}}) {
        SCOPED_TRACE(c.name);
        try {
            zdm::LoadModelChecked(c.path);
            ADD_FAILURE() << "no error";
        } catch (const utils::UtilsError& e) {
            // Stops the test before a missing text is indexed. The first text names the path; the
            // second has to say something, but its wording is left open.
            ASSERT_GE(e.GetTexts().size(), 2U);
            EXPECT_EQ(e.GetTexts()[0], L"Error while loading model " + c.path);
            EXPECT_FALSE(e.GetTexts()[1].empty());
        }
    }
}

TEST(ZdmModelTest, ViewMatricesTurnAxesAsTheViewsExpect)
{
    const double a = std::numbers::pi / 2;
    const auto x = zdm::Transform(zdm::RotateZ(a), 1, 0, 0);
    EXPECT_NEAR(x[0], 0.0, 1e-15);
    EXPECT_NEAR(x[1], -1.0, 1e-15) << "RotateZ turns x toward -y";
    const auto y = zdm::Transform(zdm::RotateX(a), 0, 1, 0);
    EXPECT_NEAR(y[2], 1.0, 1e-15) << "RotateX turns y toward z";
    const auto z = zdm::Transform(zdm::RotateY(a), 1, 0, 0);
    EXPECT_NEAR(z[2], 1.0, 1e-15) << "RotateY turns x toward z";
    // Multiply applies its first argument first: (1, 1, 1) doubles to (2, 2, 2) and then moves to
    // (3, 4, 5). The other order would give (4, 6, 8).
    const auto moved = zdm::Transform(zdm::Multiply(zdm::ScaleMatrix(2), zdm::TranslateMatrix(1, 2, 3)), 1, 1, 1);
    EXPECT_EQ(moved, (std::array<double, 3>{3, 4, 5}));
}

}  // namespace
