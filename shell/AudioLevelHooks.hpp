#pragma once

#include "utils/Hook.hpp"

#include <vector>

// Connects the volume keys of the screens and of the record preview to the listening level of
// the audio outputs, and the mute keys to the speakers' mute switch. Dropping the registrations disconnects them (the keys are disabled again).
[[nodiscard]] std::vector<utils::HookRegistration> RegisterAudioLevelHooks();
