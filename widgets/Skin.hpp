#pragma once

#include "platform/gui/GuiTypes.hpp"
#include "widgets/Picture.hpp"

#include <array>
#include <functional>
#include <string>

// The exchangeable image set of the user interface and the values of its "skin.cfg": where every
// picture file of the home screen, the key bars and the arrows is (skin folder first, the
// program's folder as the fallback) and the colours and icon layout. The windows load the
// pictures themselves. One global skin, user-interface thread.
namespace widgets {

struct AppPicturePair {
    PictureFile selected;
    PictureFile normal;
};

class Skin {
public:
    static constexpr int APP_COUNT = 18;
    static constexpr int KEY_COUNT = 11;
    static constexpr int BUTTON_COUNT = 9;
    static constexpr int ARROW_COUNT = 8;
    static const wchar_t* const APP_NAMES[APP_COUNT];
    static const wchar_t* const KEY_NAMES[KEY_COUNT];
    static const wchar_t* const BUTTON_NAMES[BUTTON_COUNT];
    static const wchar_t* const ARROW_NAMES[ARROW_COUNT];

    gui::COLORREF transparentColour = 0;
    gui::COLORREF mainScreenColour = 0;
    gui::COLORREF mainScreenTextColour = 0;
    gui::COLORREF keyboardColour = 0;
    gui::COLORREF keyboardTextColour = 0;
    gui::COLORREF keyboardBorderColour = 0;
    // Home-screen icon grid (pixels).
    int iconTop = 0;
    int iconWidth = 0;
    int iconHeight = 0;
    int iconSpacingX = 0;
    int iconSpacingY = 0;
    // Icon labels: font height in points, position in pixels, alignments 0..2.
    gui::COLORREF iconTextSelectedColour = 0;
    gui::COLORREF iconTextColour = 0;
    int iconTextFontHeight = 0;
    int iconTextX = 0;
    int iconTextY = 0;
    int iconTextVerticalAlignment = 0;
    int iconTextHorizontalAlignment = 0;
    // Picture margins inside an icon (pixels).
    int iconPictureTop = 0;
    int iconPictureLeft = 0;
    int iconPictureBottom = 0;
    int iconPictureRight = 0;

    PictureFile background;
    PictureFile iconSelected;
    PictureFile iconNotSelected;
    PictureFile logo;
    std::array<AppPicturePair, APP_COUNT> apps{};
    std::array<PictureFile, KEY_COUNT> keys{};
    std::array<PictureFile, BUTTON_COUNT> buttons{};
    std::array<PictureFile, ARROW_COUNT> arrows{};

    std::wstring serialNumberPrefix;
    bool routeModificationEnabled = true;
    bool structuredAnalyzerEnabled = true;
    std::wstring fallbackFolder;
    std::wstring skinFolder;

    // Defaults for the current interface style and layout; the picture files stay.
    void Reset();
    // The folder's "skin.cfg" over the defaults, then every picture from the folder or the fallback.
    void Load(const std::wstring& folder, const std::wstring& fallback);
    // The defaults and the folder's "skin.cfg" alone; the pictures stay as they are.
    void LoadConfig(const std::wstring& folder);
    void LoadAppIcons();
    // Writes the colours, icon layout, icon text and picture values into the folder's "skin.cfg"
    // (made UTF-16 with byte-order mark first). False when a write failed.
    bool SaveConfig(const std::wstring& folder) const;
    void FindPicturePair(AppPicturePair& pair, const std::wstring& folder, const std::wstring& fallback,
                         const std::wstring& name) const;
    bool FindBrandPicture(PictureFile& picture, const std::wstring& folder, const std::wstring& name) const;

    // The interface style (below 2: old) and the instrument's brand name; the program's by default.
    static std::function<int()>& InterfaceStyleSource();
    static std::function<std::wstring()>& BrandNameSource();

private:
    bool IsNewStyle() const;
    int m_style = 0;
};

Skin& GetSkin();

}  // namespace widgets
