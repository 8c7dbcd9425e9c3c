// The "script" of an analyser project from older versions (fixed 1024-byte records) as the
// converter reads it: the input becomes the old script and is converted into a sibling folder.
#include "support/FuzzSupport.hpp"

#include "projects/ScriptConverter.hpp"
#include "storage/FileSystem.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring& folder = km7fuzz::ScratchFolder();
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"script", std::span<const std::uint8_t>(data, size));
    const std::wstring target = k6120::JoinPath(folder, L"converted");
    k6120::FsError error;
    k6120::create_dir_inoexist(&error, target);
    k6120::ScriptConverter converter(k6120::ParentDir(folder), k6120::FileNameOf(folder), nullptr);
    converter.ConvertFolder(folder, target);
    return 0;
}
