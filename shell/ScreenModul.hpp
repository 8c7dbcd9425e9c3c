#pragma once

#include "shell/Screen.hpp"

#include <string>

// The screen of a measuring app as the main window sees it: it takes the argument text of the
// app before its window is created and hears of the end of a measurement that an engine thread
// posted to the main window.
class ScreenModul : public Screen {
public:
    virtual void OnMeasurementEnd() {}

    void SetArgument(std::wstring argument) { m_argument = std::move(argument); }
    const std::wstring& Argument() const { return m_argument; }

private:
    std::wstring m_argument;
};
