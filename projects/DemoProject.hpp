#pragma once

#include <cstdint>
#include <string>

namespace k6120 {

// The name of the analyser project a desktop without a front-end starts with.
inline constexpr const wchar_t* DEMO_PROJECT_NAME = L"Demo";

// The demo spectrum: 0 to 200 Hz in 200 lines, 1 Hz a line from one second of signal, so that the
// demo machine's tones near 25, 50 and 89 Hz stand apart on the first picture.
inline constexpr std::int32_t DEMO_SPECTRUM_LINES = 200;
inline constexpr float DEMO_SPECTRUM_RANGE_HZ = 200.0f;

// Writes the demo project into an analyser folder that holds no project yet: a machine "Demo
// machine" with a point "Bearing" whose set measures a 4-average velocity spectrum and a velocity
// time waveform on channel 1. 0 when written or when the folder already holds a project (nothing is
// touched then), else the save's error code.
int EnsureDemoProject(const std::wstring& analyserFolder);

}  // namespace k6120
