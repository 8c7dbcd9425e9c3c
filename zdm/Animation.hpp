#pragma once

#include "zdm/Model.hpp"

#include <json/value.h>

#include <array>
#include <string>
#include <utility>

namespace zdm {
class AnimationWnd;
}

// The settings of an animated machine model: the model with its camera, the name it was chosen
// under, and two display parameters in percent, the vibration scale (largest displacement as a
// share of the model radius) and the playback speed (model time per real time). A subclass
// supplies the displacement of each direction over time. The one window that shows the
// animation binds itself; every change of model or settings stops its play, resets and refits it.
// Stored as a JSON object to which a subclass adds its own keys. User-interface thread only.
class Animation {
public:
    // (vibration scale, playback speed) in percent.
    using Parameters = std::pair<double, double>;
    static constexpr double DEFAULT_VIBRATION_SCALE = 50.0;
    static constexpr double DEFAULT_PLAYBACK_SPEED = 10.0;

    Animation();
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // The displacement along the direction at the time, in the unit of the data; the subclass
    // may move the time (onto its sample grid), and the caller keeps the moved time.
    virtual double GetDirValue(std::int32_t direction, double& time) = 0;
    // The largest displacement of the direction.
    virtual double GetDirAmplitude(std::int32_t direction) = 0;
    // Drops the data bound to the old model's directions.
    virtual void ClearData() = 0;
    // After a new model or new settings were taken over: binds the data again.
    virtual void OnModelChanged() = 0;

    // Every value is read before anything changes: a member of a wrong JSON type raises the JSON
    // layer's error and leaves the animation as it was.
    void ReadJson(const Json::Value& object);
    Json::Value WriteJson() const;
    static Parameters ReadParameters(const Json::Value& parameters);
    static void WriteParameters(Json::Value& parameters, const Parameters& pair);

    void Set(const std::wstring& name, const zdm::Model& model, const Parameters& pair);
    void SetNameAndParameters(const std::wstring& name, const Parameters& pair);
    void SetWindow(zdm::AnimationWnd* window) { m_window = window; }
    zdm::AnimationWnd* GetWindow() const { return m_window; }

    zdm::Model& GetModel() { return m_model; }
    const zdm::Model& GetModel() const { return m_model; }
    const std::wstring& GetName() const { return m_name; }
    const Parameters& GetParameters() const { return m_parameters; }

    std::array<double, 3> GetCentroid() const;
    // 1 without vertices or when every vertex lies on the point.
    double GetModelRadius(const std::array<double, 3>& point) const;
    double GetSpeedFactor() const { return m_parameters.second / 100.0; }
    double GetVibrationFactor() const { return m_parameters.first / 100.0; }
    double GetMaxAmplitude();
    double GetAmplitudeScale();

    void IncreaseVibrationScale();
    void DecreaseVibrationScale();
    void IncreasePlaybackSpeed();
    void DecreasePlaybackSpeed();

    void NotifyModelChanged();
    void ClearAll();

private:
    void TakeOver(std::wstring name, zdm::Model model, const Parameters& pair);

    zdm::AnimationWnd* m_window = nullptr;
    std::wstring m_name;
    zdm::Model m_model;
    Parameters m_parameters{DEFAULT_VIBRATION_SCALE, DEFAULT_PLAYBACK_SPEED};
};
