#pragma once

#include "utils/Hook.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ScreenModul;

// The apps by number as the main window opens them: 0 is the home screen, 1 to 20 the apps. The
// app screens live above the shell and register a factory for their numbers at start; a number
// without a factory shows the home screen.

struct AppEntry {
    int number = 0;
    // Logged before the screen is built ("opening analyzer").
    const wchar_t* logLine = nullptr;
    // The app's title (a text of section Moduls).
    const std::wstring* title = nullptr;
    // Whether the screen takes the argument text.
    bool takesArgument = false;
};

// The entry of an app number; none for 0, 15 to 17 and every number outside 1..20.
const AppEntry* FindAppEntry(int number);

// The app number of a name of the start setting ("analyzer", "route", ... "wav animation"):
// exact, case-sensitive comparison with numbers 0 to 20; 0 when none matches.
int FindAppNumber(std::string_view name);

// The app number and argument of a "[globals] open" text: the part before the first "/",
// lower-cased, is the name; the part up to the next "/" the argument.
struct OpenRequest {
    int app = 0;
    std::wstring argument;
};
OpenRequest ParseOpenSetting(const std::wstring& text);

using AppScreenFactory = std::function<std::unique_ptr<ScreenModul>()>;

// Registers the screen of an app number; the newest registration wins, dropping it restores the
// one before.
[[nodiscard]] utils::HookRegistration RegisterAppScreen(int number, AppScreenFactory factory);
// A new screen for the number; null when none is registered.
std::unique_ptr<ScreenModul> CreateAppScreen(int number);

// The number of the app open now (0: the home screen); set by the main window before it builds
// the app's screen.
int& CurrentAppNumber();
