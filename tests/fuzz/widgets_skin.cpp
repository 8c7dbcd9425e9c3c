// Skin configuration files: any bytes as "skin.cfg" are read into the skin's values for either
// interface style (first byte), then written back and read again.
#include "support/FuzzSupport.hpp"

#include "widgets/Skin.hpp"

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
    widgets::Skin skin;
    skin.Load(folder, folder);
    skin.SaveConfig(folder);
    widgets::Skin again;
    again.Load(folder, folder);
    return 0;
}
