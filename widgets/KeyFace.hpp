#pragma once

#include "platform/gui/Dc.hpp"

#include <string>

// The appearance and state of one instrument key, as the key maps hold it and a key button shows
// it. Icons, label references and fonts point to objects that live elsewhere for the run.
namespace widgets {

class BitmapDC;

struct KeyFace {
    // The key's handler may run again while the key is held.
    bool repeat = true;
    // 1 enabled, 0 disabled.
    int enabled = 0;
    // Drawn instead of the key's background while enabled.
    const BitmapDC* icon = nullptr;
    std::wstring label;
    // Shown instead of the label when set (a translated text, so a language change shows at once).
    const std::wstring* labelRef = nullptr;
    // Small text under the label (the characters of a multi-tap key).
    std::wstring secondText;
    const gui::Font* font = nullptr;
    const gui::Font* secondFont = nullptr;

    const std::wstring& ShownLabel() const { return labelRef ? *labelRef : label; }

    // Texts compare as strings, the other fields as values.
    friend bool operator==(const KeyFace&, const KeyFace&) = default;
};

}  // namespace widgets
