// Skin configuration files: any bytes as "skin.cfg" are read into the skin's values for either
// interface style (first byte), then written back and read again; the values written read back
// as they were. The pictures are looked up by fixed names, whatever the file holds: the first run
// loads the whole skin, the others only its file.
#include "support/FuzzSupport.hpp"

#include "widgets/Skin.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int style = (cursor.Byte() & 1) ? 2 : 1;
    widgets::Skin::InterfaceStyleSource() = [style] { return style; };
    widgets::Skin::BrandNameSource() = [] { return std::wstring(); };
    km7fuzz::ClearScratch();
    const std::span<const std::uint8_t> rest = cursor.Rest();
    km7fuzz::WriteScratchFile(L"skin.cfg", rest);
    const std::wstring& folder = km7fuzz::ScratchFolder();
    static bool loadedWhole = false;
    widgets::Skin skin;
    if (!loadedWhole) {
        loadedWhole = true;
        skin.Load(folder, folder);
    } else {
        skin.LoadConfig(folder);
    }
    if (!skin.SaveConfig(folder)) {
        return 0;
    }
    widgets::Skin again;
    again.LoadConfig(folder);
    if (again.mainScreenColour != skin.mainScreenColour || again.iconTop != skin.iconTop ||
        again.iconTextHorizontalAlignment != skin.iconTextHorizontalAlignment ||
        again.iconPictureRight != skin.iconPictureRight) {
        std::abort();
    }
    return 0;
}
