// Skin configuration files written back: any bytes as "skin.cfg" are read into the skin's values
// for either interface style (first byte), written into the file (made UTF-16 first) and read
// again; the values written read back as they were. Reading alone is widgets_skin's.
#include "support/FuzzSupport.hpp"

#include "utils/ProfileTable.hpp"
#include "widgets/Skin.hpp"

#include <cstdlib>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int style = (cursor.Byte() & 1) ? 2 : 1;
    widgets::Skin::InterfaceStyleSource() = [style] { return style; };
    widgets::Skin::BrandNameSource() = [] { return std::wstring(); };
    // The file is written whole each run; the save replaces it by a rename, leaving nothing beside.
    km7fuzz::WriteScratchFile(L"skin.cfg", cursor.Rest());
    const std::wstring& folder = km7fuzz::ScratchFolder();
    widgets::Skin skin;
    skin.LoadConfig(folder);
    // The tables of the file are kept for the process otherwise: each run starts without them, as
    // the program does, and leaves nothing behind that would look like a leak.
    struct Forget {
        ~Forget() { ForgetIniTables(); }
    } forget;
    if (!skin.SaveConfig(folder)) {
        return 0;
    }
    widgets::Skin again;
    again.LoadConfig(folder);
    // Every value the save writes.
    const auto written = [](const widgets::Skin& s) {
        return std::tuple(s.transparentColour, s.mainScreenColour, s.mainScreenTextColour, s.iconTop, s.iconWidth,
                          s.iconHeight, s.iconSpacingX, s.iconSpacingY, s.iconTextColour, s.iconTextSelectedColour,
                          s.iconTextFontHeight, s.iconTextX, s.iconTextY, s.iconTextVerticalAlignment,
                          s.iconTextHorizontalAlignment, s.iconPictureTop, s.iconPictureLeft, s.iconPictureBottom,
                          s.iconPictureRight);
    };
    if (written(again) != written(skin)) {
        std::abort();
    }
    return 0;
}
