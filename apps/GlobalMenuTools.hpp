#pragma once

#include "utils/Hook.hpp"

#include <vector>

// The tools the global menu opens over any screen: the calculators (command 28) and the
// stethoscope as a modal screen over the current one (command 30). Held for the program's life.
std::vector<utils::HookRegistration> RegisterGlobalMenuTools();
