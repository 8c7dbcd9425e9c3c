// Skin configuration files: any bytes as "skin.cfg" are read into the skin's values for either
// interface style (first byte); an alignment read is one of 0, 1 and 2. The pictures are looked
// up by fixed names, whatever the file holds: the first run loads the whole skin, the others only
// its file. Writing the values back is widgets_skinsave's.
#include "support/FuzzSupport.hpp"

#include "utils/ProfileTable.hpp"
#include "widgets/Skin.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int style = (cursor.Byte() & 1) ? 2 : 1;
    widgets::Skin::InterfaceStyleSource() = [style] { return style; };
    widgets::Skin::BrandNameSource() = [] { return std::wstring(); };
    km7fuzz::WriteScratchFile(L"skin.cfg", cursor.Rest());
    const std::wstring& folder = km7fuzz::ScratchFolder();
    static bool loadedWhole = false;
    widgets::Skin skin;
    if (!loadedWhole) {
        loadedWhole = true;
        skin.Load(folder, folder);
    } else {
        skin.LoadConfig(folder);
    }
    for (const int alignment : {skin.iconTextVerticalAlignment, skin.iconTextHorizontalAlignment}) {
        if (alignment < 0 || alignment > 2) {
            std::abort();
        }
    }
    // The table of the file is kept for the process otherwise: each run starts without it, as
    // the program does, and leaves nothing behind that would look like a leak.
    ForgetIniTables();
    return 0;
}
