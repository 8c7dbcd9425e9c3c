#pragma once

#include "platform/BmpCanvas.hpp"

#include <array>
#include <string>

// The seven pictures of the Verdix result window ("motor.bmp", "bearing.bmp", "iso.bmp",
// "unbalance.bmp", "looseness.bmp", "misalignment.bmp", "other.bmp" of the Verdix picture
// folder). All are loaded at the first request; a picture that cannot be loaded stays absent
// (null). Loaded pictures show their background in the window's background colour.
namespace SignalAnalysis {

class VerdixImages {
public:
    // An empty folder means the "verdix" folder of the program's pictures.
    explicit VerdixImages(platform::COLORREF background, std::wstring folder = {});

    const platform::BmpCanvas* Motor() { return Get(MOTOR); }
    const platform::BmpCanvas* Bearing() { return Get(BEARING); }
    const platform::BmpCanvas* Iso() { return Get(ISO); }
    const platform::BmpCanvas* Unbalance() { return Get(UNBALANCE); }
    const platform::BmpCanvas* Looseness() { return Get(LOOSENESS); }
    const platform::BmpCanvas* Misalignment() { return Get(MISALIGNMENT); }
    const platform::BmpCanvas* Other() { return Get(OTHER); }

    // A colour other than the stored one recolours the background of every loaded picture.
    void SetBackground(platform::COLORREF colour);
    platform::COLORREF Background() const { return m_background; }
    bool IsLoaded() const { return m_loaded; }

private:
    enum Picture { MOTOR, BEARING, ISO, UNBALANCE, LOOSENESS, MISALIGNMENT, OTHER, PICTURE_COUNT };
    const platform::BmpCanvas* Get(Picture picture);
    void LoadAll();

    std::wstring m_folder;
    platform::COLORREF m_background;
    std::array<platform::BmpCanvas, PICTURE_COUNT> m_images;
    bool m_loaded = false;
};

}  // namespace SignalAnalysis
