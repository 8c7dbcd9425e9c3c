#pragma once

#include "utils/Hook.hpp"

// The speed-choice dialog's spectrum (widgets' SpeedSpectrumView) made as a spectrum graph that
// shows the curve only: no header texts, no cursor.
namespace k6120 {

[[nodiscard]] utils::HookRegistration RegisterSpeedSpectrumView();

}  // namespace k6120
