/*
 * Holds the content of an animation and derives its drawing scale from the model's size and the
 * amplitudes the subclass reports. Content read from JSON or set by a caller goes through
 * TakeOver, which replaces it between the subclass's ClearData and OnModelChanged and then resets
 * and refits the window. The window is optional, so it is tested for null before each use.
 */
#include "zdm/Animation.hpp"

#include "platform/WideText.hpp"
#include "utils/JsonNumbers.hpp"
#include "zdm/AnimationWnd.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Caps the increase steps of both parameters only; TakeOver and SetNameAndParameters store what
// they are given. A larger stored scale therefore drops to the cap at the next increase.
constexpr double PARAMETER_LIMIT = 1000.0;

}  // namespace

Animation::Animation() = default;

Animation::~Animation() = default;

Animation::Parameters Animation::ReadParameters(const Json::Value& parameters)
{
    Parameters pair{DEFAULT_VIBRATION_SCALE, DEFAULT_PLAYBACK_SPEED};
    if (parameters.isNull()) {
        return pair;
    }
    // A "parameters" member that is no object raises the JSON layer's error here.
    utils::ReadJsonDouble(parameters["vibration scale"], pair.first);
    utils::ReadJsonDouble(parameters["playback speed"], pair.second);
    return pair;
}

void Animation::WriteParameters(Json::Value& parameters, const Parameters& pair)
{
    utils::WriteJsonDouble(parameters, "vibration scale", pair.first);
    utils::WriteJsonDouble(parameters, "playback speed", pair.second);
}

void Animation::ReadJson(const Json::Value& object)
{
    const Json::Value& name = object["model name"];
    std::wstring text = name.isNull() ? std::wstring() : platform::Utf8ToWide(name.asString());
    zdm::Model model = zdm::ReadModel(object["model"]);
    const Parameters pair = ReadParameters(object["parameters"]);
    TakeOver(std::move(text), std::move(model), pair);
}

Json::Value Animation::WriteJson() const
{
    Json::Value object;
    object["model name"] = platform::WideToUtf8(m_name);
    object["model"] = zdm::WriteModel(m_model);
    Json::Value parameters(Json::objectValue);
    WriteParameters(parameters, m_parameters);
    object["parameters"] = parameters;
    return object;
}

void Animation::Set(const std::wstring& name, const zdm::Model& model, const Parameters& pair)
{
    TakeOver(name, model, pair);
}

// Name and model arrive by value, so they survive even when the caller passes this animation's own
// members. Play stops before the data it draws from is dropped, and OnModelChanged runs after all
// three assignments so that the subclass binds to the new model.
void Animation::TakeOver(std::wstring name, zdm::Model model, const Parameters& pair)
{
    if (m_window != nullptr) {
        m_window->StopTimer();
    }
    ClearData();
    m_name = std::move(name);
    m_model = std::move(model);
    m_parameters = pair;
    OnModelChanged();
    if (m_window != nullptr) {
        m_window->Reset();
        m_window->FitToWindow();
    }
}

void Animation::SetNameAndParameters(const std::wstring& name, const Parameters& pair)
{
    // Compared before the old pair is overwritten. A new name or speed alone leaves the window
    // untouched.
    const bool refit = pair.first != m_parameters.first;
    m_name = name;
    m_parameters = pair;
    if (refit && m_window != nullptr) {
        m_window->FitToWindow();
    }
}

std::array<double, 3> Animation::GetCentroid() const
{
    std::array<double, 3> c{0.0, 0.0, 0.0};
    if (m_model.vertices.empty()) {
        return c;
    }
    for (const zdm::Vertex& v : m_model.vertices) {
        c[0] += v.x;
        c[1] += v.y;
        c[2] += v.z;
    }
    // The plain mean of the vertices; the early return above avoids dividing by zero.
    const double n = static_cast<double>(m_model.vertices.size());
    return {c[0] / n, c[1] / n, c[2] / n};
}

double Animation::GetModelRadius(const std::array<double, 3>& point) const
{
    double radius = 0.0;
    for (const zdm::Vertex& v : m_model.vertices) {
        const double d = std::sqrt((v.x - point[0]) * (v.x - point[0]) + (v.y - point[1]) * (v.y - point[1]) +
                                   (v.z - point[2]) * (v.z - point[2]));
        // A vertex at an infinite or undefined place gives no radius.
        if (std::isfinite(d)) {
            radius = std::max(radius, d);
        }
    }
    // The fallback also covers a centroid made infinite by a bad vertex, since no distance to it
    // is finite.
    return radius > 0.0 ? radius : 1.0;
}

double Animation::GetMaxAmplitude()
{
    double largest = 0.0;
    for (const zdm::Direction& d : m_model.dirs) {
        const double a = GetDirAmplitude(d.id);
        if (a > largest) {
            largest = a;
        }
    }
    return largest;
}

double Animation::GetAmplitudeScale()
{
    const double amplitude = GetMaxAmplitude();
    // Without displacement there is nothing to scale, and the division below would fail.
    if (amplitude == 0.0) {
        return 0.0;
    }
    // With a scale of 50 percent, radius 2 and amplitude 0.01 this is 0.5 * 2 / 0.01 = 100, so the
    // largest displacement is drawn as 1, half the radius.
    return GetVibrationFactor() * GetModelRadius(GetCentroid()) / amplitude;
}

void Animation::IncreaseVibrationScale()
{
    double& v = m_parameters.first;
    // A step is a tenth of the value but at least 1: 50 becomes 55, 5 becomes 6. The window is not
    // refitted here.
    v = std::min(v + std::max(1.0, std::fabs(v) / 10.0), PARAMETER_LIMIT);
}

void Animation::DecreaseVibrationScale()
{
    double& v = m_parameters.first;
    v = std::max(v - std::max(1.0, std::fabs(v) / 10.0), 0.0);
}

void Animation::IncreasePlaybackSpeed()
{
    double& s = m_parameters.second;
    // The step works on the magnitude and the sign is put back, so -10 becomes -11. The least step
    // of 0.001 lets the speed leave zero.
    const double m = std::min(std::fabs(s) + std::max(0.001, std::fabs(s) / 10.0), PARAMETER_LIMIT);
    s = std::copysign(m, s);
}

void Animation::DecreasePlaybackSpeed()
{
    double& s = m_parameters.second;
    const double m = std::max(std::fabs(s) - std::max(0.001, std::fabs(s) / 10.0), 0.0);
    // A negative speed that reaches zero stays a negative zero, so the next increase resumes in
    // the same direction.
    s = std::copysign(m, s);
}

// For a model changed in place through GetModel; unlike TakeOver it calls neither StopTimer nor
// ClearData itself.
void Animation::NotifyModelChanged()
{
    OnModelChanged();
    if (m_window != nullptr) {
        m_window->Reset();
        m_window->FitToWindow();
    }
}

void Animation::ClearAll()
{
    if (m_window != nullptr) {
        m_window->StopTimer();
    }
    // Drops the subclass's data only; name, model and parameters stay.
    ClearData();
}
