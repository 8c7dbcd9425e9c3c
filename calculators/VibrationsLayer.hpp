#pragma once

#include "calculators/CalculatorLayer.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The vibration converter: one amplitude shown as acceleration, velocity and displacement in
// metric and imperial units at one frequency, given as a speed or as a frequency (the two follow
// each other). The amplitude typed last is the source of all others, so a new frequency
// recomputes every field from it.
namespace k6120 {

class VibrationsLayer : public CalculatorLayer {
public:
    static constexpr int AMPLITUDE_COUNT = 14;
    // Significant digits of the amplitudes (0.0159155 mm, 62.8319 mm/s²).
    static constexpr int AMPLITUDE_DIGITS = 6;

    VibrationsLayer();
    ~VibrationsLayer() override;

    std::wstring ClassName() const override { return L"VibrationsLayer"; }

    // The initial unit of each amplitude field.
    static const std::array<Unit, AMPLITUDE_COUNT>& AmplitudeUnits();

    smart::ValueEntry<double>& Speed() { return m_speed; }
    smart::ValueEntry<double>& Frequency() { return m_frequency; }
    smart::ValueEntry<double>& Amplitude(int i) { return *m_amplitudes[static_cast<std::size_t>(i)]; }
    int GetFrequencySource() const { return m_frequencySource; }
    int GetSourceAmplitude() const { return m_sourceAmplitude; }

    // Every amplitude field but the source from the source at the present frequency.
    void RecomputeAmplitudes();

protected:
    int OnCreate() override;

private:
    void SpeedChanged();
    void FrequencyChanged();
    void AmplitudeChanged(int i);

    smart::Display m_title;
    smart::Display m_speedCaption;
    smart::Display m_or;
    std::array<smart::Display, 3> m_rowCaptions;
    std::array<smart::Display, 2> m_columnCaptions;
    smart::ValueEntry<double> m_speed;
    smart::ValueEntry<double> m_frequency;
    std::array<std::unique_ptr<smart::ValueEntry<double>>, AMPLITUDE_COUNT> m_amplitudes;
    int m_frequencySource = -1;
    int m_sourceAmplitude = -1;

    std::vector<std::unique_ptr<widgets::Ftion>> m_callbacks;
    std::vector<std::unique_ptr<ChangeCall>> m_listeners;
    ChangeCall* Listener(std::function<void()> call);
};

}  // namespace k6120
