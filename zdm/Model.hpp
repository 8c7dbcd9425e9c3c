#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The machine model on which measured vibration is shown: named points (metres), lines between
// them, measuring directions at points (radians) and an optional stored camera, kept as a JSON
// document with lengths and angles in several units. Also the 4×4 view transforms of the views.
namespace zdm {

struct Vertex {
    std::string id;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vertex&) const = default;
};

// The ids of two vertices; nothing checks that they exist.
struct Edge {
    std::string a;
    std::string b;
    bool operator==(const Edge&) const = default;
};

// A measuring direction: its number keys the measured records of a project.
struct Direction {
    std::int32_t id = 0;
    std::string vert_id;
    double azim = 0.0;
    double elev = 0.0;
    bool operator==(const Direction&) const = default;
};

struct Model {
    // Vertices, edges and directions equal (the camera is not compared).
    bool SameGeometry(const Model& other) const;
    bool operator==(const Model& other) const;
    bool operator!=(const Model& other) const { return !(*this == other); }
    bool IsEmpty() const { return vertices.empty(); }

    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    std::vector<Direction> dirs;
    bool hasCamera = false;
    double azimuth = 0.0;
    double elevation = 0.0;
    double scale = 0.0;
    double shift_x = 0.0;
    double shift_y = 0.0;
};

// A bare number is metres; {"u": unit, "v": number} converts "m", "mm", "um", "yd", "ft", "in"
// and "mils" (exact spelling); any other unit leaves the number as it is.
double ReadLength(const Json::Value& value);
// A bare number is radians; units "rad", "deg", "grad".
double ReadAngle(const Json::Value& value);
Json::Value LengthToJson(double metres);
Json::Value AngleToJson(double radians);
// A string by the C rule (blanks, sign, digits; none gives 0), anything else as a JSON integer.
std::int32_t ReadDirectionId(const Json::Value& value);

// From a parsed document; a member of the wrong JSON type raises the JSON layer's error.
Model ReadModel(const Json::Value& document);
// Lists that are empty give no member: the empty model without camera is JSON null.
Json::Value WriteModel(const Model& model);
// Any failure to read or parse gives the empty model.
Model LoadModel(const std::wstring& path);
// Failures raise utils::UtilsError "Error while loading model <path>" around the cause (the
// parser's text for a document that is not JSON); a user abort passes unchanged.
Model LoadModelChecked(const std::wstring& path);

// Row-major; points are row vectors (x, y, z, 1) multiplied from the left.
using Matrix4 = std::array<std::array<double, 4>, 4>;
Matrix4 IdentityMatrix();
Matrix4 RotateX(double a);
Matrix4 RotateY(double a);
Matrix4 RotateZ(double a);
Matrix4 ScaleMatrix(double k);
Matrix4 TranslateMatrix(double x, double y, double z);
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// (x, y, z, 1) · m, the first three coordinates.
std::array<double, 3> Transform(const Matrix4& m, double x, double y, double z);

}  // namespace zdm
