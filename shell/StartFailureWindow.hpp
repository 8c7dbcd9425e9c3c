#pragma once

#include <string>

namespace platform {
class TerminationSignals;
}

// The window of a desktop start that cannot go on (its work root is unusable): an empty main
// window holding the program's own message box with the reason, so that a person who started the
// program from a menu sees why it ends. Needs a running gui::Ui; returns once the box is answered,
// or closes it as its cancel answer when a termination request comes. False when no window could
// be opened.
bool ShowStartFailureWindow(const std::wstring& heading, const std::wstring& message,
                            platform::TerminationSignals* terminationSignals);
