#pragma once

#include <string>

namespace k6120 {

// The name of the analyser project a desktop without a front-end starts with.
inline constexpr const wchar_t* DEMO_PROJECT_NAME = L"Demo";

// Writes the demo project into an analyser folder that holds no project yet: a machine "Demo
// machine" with a point "Bearing" whose set measures a 4-average velocity spectrum and a velocity
// time waveform on channel 1. Spectra take the module's line spacing, so the range is the
// module's whole band. 0 when written or when the folder already holds a project (nothing is
// touched then), else the save's error code.
int EnsureDemoProject(const std::wstring& analyserFolder);

}  // namespace k6120
