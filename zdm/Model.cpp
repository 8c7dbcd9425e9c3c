/*
 * Converts the machine model between JSON and memory and supplies the matrices that views use to
 * place it. On reading, lengths become metres and angles radians whatever unit the document uses;
 * on writing, lengths go out in metres and angles in degrees. LoadModel answers an unreadable file
 * with the empty model, while LoadModelChecked raises an error that names the path. The matrices
 * share one convention, row vectors multiplied from the left, which fixes both the order of
 * products and the place of the translation.
 */
#include "zdm/Model.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/JsonFile.hpp"
#include "utils/UtilsError.hpp"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace zdm {

namespace {

// The factor multiplies a number in this unit to give metres or radians: 25 mm times 0.001 is
// 0.025 m.
struct UnitFactor {
    const char* unit;
    double factor;
};

constexpr UnitFactor LENGTH_UNITS[] = {
    {"m", 1.0}, {"mm", 0.001}, {"um", 0.000001}, {"yd", 0.9144}, {"ft", 0.3048}, {"in", 0.0254}, {"mils", 0.0000254},
};
// The factors are pi/180 for degrees and pi/200 for grads, so 90 deg and 100 grad both give about
// 1.5708.
constexpr UnitFactor ANGLE_UNITS[] = {
    {"rad", 1.0},
    {"deg", 0.017453292519943295},
    {"grad", 0.015707963267948967},
};

// A missing member arrives as JSON null, whose unit reads as an empty text and whose number as 0,
// so a vertex without "z" lies at z = 0.
template <std::size_t N>
double ReadWithUnit(const Json::Value& value, const UnitFactor (&units)[N])
{
    if (value.isNumeric()) {
        return value.asDouble();
    }
    const std::string unit = value["u"].asString();
    const double number = value["v"].asDouble();
    for (const UnitFactor& u : units) {
        if (unit == u.unit) {
            return number * u.factor;
        }
    }
    return number;
}

Json::Value WithUnit(const char* unit, double number)
{
    Json::Value value(Json::objectValue);
    value["u"] = unit;
    value["v"] = number;
    return value;
}

// Exact comparison without tolerance: a value that has been converted to another unit and back may
// differ in its last bits and then counts as changed. NaN is unequal even to itself.
bool SameNumbers(double a, double b) { return a == b; }

}  // namespace

double ReadLength(const Json::Value& value) { return ReadWithUnit(value, LENGTH_UNITS); }

double ReadAngle(const Json::Value& value) { return ReadWithUnit(value, ANGLE_UNITS); }

// The unit of the source document is not kept: a length read as 25 mm is written as 0.025 with
// unit "m".
Json::Value LengthToJson(double metres) { return WithUnit("m", metres); }

Json::Value AngleToJson(double radians) { return WithUnit("deg", radians * 180.0 / std::numbers::pi); }

// Documents may hold the number as text or as an integer: "12" and 12 give the same id.
std::int32_t ReadDirectionId(const Json::Value& value)
{
    if (value.isString()) {
        return static_cast<std::int32_t>(std::atoi(value.asCString()));
    }
    return value.asInt();
}

// The lists are compared element by element, so the same vertices in another order count as
// different geometry.
bool Model::SameGeometry(const Model& other) const
{
    return vertices == other.vertices && edges == other.edges && dirs == other.dirs;
}

bool Model::operator==(const Model& other) const
{
    return SameGeometry(other) && hasCamera == other.hasCamera && SameNumbers(azimuth, other.azimuth) &&
           SameNumbers(elevation, other.elevation) && SameNumbers(scale, other.scale) && SameNumbers(shift_x, other.shift_x) &&
           SameNumbers(shift_y, other.shift_y);
}

Model ReadModel(const Json::Value& document)
{
    Model model;
    // Reading through a const document matters: looking up an absent member yields null and does
    // not insert it. Null is not an array, so the list stays empty.
    const Json::Value& vertices = document["vertices"];
    if (vertices.isArray()) {
        for (const Json::Value& v : vertices) {
            model.vertices.push_back({v["id"].asString(), ReadLength(v["x"]), ReadLength(v["y"]), ReadLength(v["z"])});
        }
    }
    const Json::Value& edges = document["edges"];
    if (edges.isArray()) {
        for (const Json::Value& e : edges) {
            model.edges.push_back({e["a"].asString(), e["b"].asString()});
        }
    }
    const Json::Value& dirs = document["dirs"];
    if (dirs.isArray()) {
        for (const Json::Value& d : dirs) {
            Direction direction;
            direction.vert_id = d["vert_id"].asString();
            direction.id = ReadDirectionId(d["id"]);
            direction.azim = ReadAngle(d["azim"]);
            direction.elev = ReadAngle(d["elev"]);
            model.dirs.push_back(std::move(direction));
        }
    }
    // Camera members are plain numbers without the unit form used for the geometry, and absent
    // ones read as 0.
    const Json::Value& camera = document["camera"];
    if (!camera.isNull()) {
        model.hasCamera = true;
        model.azimuth = camera["azimuth"].asDouble();
        model.elevation = camera["elevation"].asDouble();
        model.scale = camera["scale"].asDouble();
        model.shift_x = camera["shift_x"].asDouble();
        model.shift_y = camera["shift_y"].asDouble();
    }
    return model;
}

Json::Value WriteModel(const Model& model)
{
    // Starts as null; the first member assigned turns it into an object, and the first append
    // turns that member into an array. Empty lists therefore leave no trace, which ReadModel reads
    // back as empty lists.
    Json::Value document;
    for (const Vertex& v : model.vertices) {
        Json::Value item(Json::objectValue);
        item["id"] = v.id;
        item["x"] = LengthToJson(v.x);
        item["y"] = LengthToJson(v.y);
        item["z"] = LengthToJson(v.z);
        document["vertices"].append(item);
    }
    for (const Edge& e : model.edges) {
        Json::Value item(Json::objectValue);
        item["a"] = e.a;
        item["b"] = e.b;
        document["edges"].append(item);
    }
    for (const Direction& d : model.dirs) {
        Json::Value item(Json::objectValue);
        item["azim"] = AngleToJson(d.azim);
        item["elev"] = AngleToJson(d.elev);
        item["id"] = d.id;
        item["vert_id"] = d.vert_id;
        document["dirs"].append(item);
    }
    // Written just for a model that has a camera, because a non-null "camera" member is what makes
    // ReadModel set hasCamera.
    if (model.hasCamera) {
        Json::Value& camera = document["camera"];
        camera["azimuth"] = model.azimuth;
        camera["elevation"] = model.elevation;
        camera["scale"] = model.scale;
        camera["shift_x"] = model.shift_x;
        camera["shift_y"] = model.shift_y;
    }
    return document;
}

Model LoadModel(const std::wstring& path)
{
    Json::Value document;
    if (k6120::ReadJsonFile(path, document, true) != 0) {
        return {};
    }
    try {
        return ReadModel(document);
    } catch (const Json::RuntimeError&) {
        return {};
    }
}

Model LoadModelChecked(const std::wstring& path)
{
    try {
        Json::Value document;
        std::string parseError;
        const int code = k6120::ReadJsonFile(path, document, true, &parseError);
        // This code comes with the parser's own message, which says more than the number, so it is
        // raised as text. It is thrown inside the outer try on purpose: the last handler adds the
        // path around it.
        if (code == k6120::FileErrorCode::CompatibilityError) {
            throw utils::UtilsError(platform::Utf8ToWide(parseError), L"");
        }
        utils::ThrowIfFailed(code);
        try {
            return ReadModel(document);
        } catch (const Json::Exception& e) {
            // A member of the wrong type: the JSON layer's own text, as the cause.
            throw utils::UtilsError(platform::Utf8ToWide(e.what()), L"");
        }
    } catch (const utils::UtilsErrorUserAbort&) {
        // Stands ahead of the general handler so that an abort by the user is not wrapped as a
        // loading error.
        throw;
    } catch (const utils::UtilsError& cause) {
        throw utils::UtilsError(L"Error while loading model " + path, L"", cause);
    }
}

// ---- view transforms ------------------------------------------------------------------------

Matrix4 IdentityMatrix() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

// A quarter turn (a = pi/2) takes (0, 1, 0) to (0, 0, 1).
Matrix4 RotateX(double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}

// A quarter turn takes (1, 0, 0) to (0, 0, 1).
Matrix4 RotateY(double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}};
}

// A quarter turn takes (1, 0, 0) to (0, -1, 0), so a positive angle turns clockwise when seen from
// +z.
Matrix4 RotateZ(double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Matrix4 ScaleMatrix(double k) { return {{{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}, {0, 0, 0, 1}}}; }

// The offsets stand in the bottom row, where Transform adds them; in the last column they would
// have no effect.
Matrix4 TranslateMatrix(double x, double y, double z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

// With row vectors the left matrix acts first. Multiply(ScaleMatrix(2), TranslateMatrix(1, 0, 0))
// takes (1, 0, 0) to (3, 0, 0), the swapped product to (4, 0, 0).
Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * b[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
            }
            m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = sum;
        }
    }
    return m;
}

// The fourth column is ignored and nothing is divided by it. That suits the matrices built here,
// whose last column is (0, 0, 0, 1) and stays so in their products; a perspective matrix would not
// work.
std::array<double, 3> Transform(const Matrix4& m, double x, double y, double z)
{
    std::array<double, 3> out{};
    for (std::size_t j = 0; j < 3; ++j) {
        out[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
    }
    return out;
}

}  // namespace zdm
