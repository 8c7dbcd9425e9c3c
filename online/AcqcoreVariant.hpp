#pragma once

#include "utils/Hook.hpp"

#include <vector>

// What acqcore sets up at start where it differs from vibdesk: every line of a forwarding logger
// also goes to the log buffer (while [LOG] "use sending logs" is on), and a reading stop never
// sends the channel set-up to the measuring device again. Dropping the registrations undoes both.
[[nodiscard]] std::vector<utils::HookRegistration> SetUpAcqcoreVariant();
