// Language files: any bytes are decoded and read into the registered text sections.
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "text/TextSections.hpp"
#include "utils/Logger.hpp"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Each translation refused is logged; the log's own writer is not what is fuzzed here.
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TextSections* sections = [] {
        auto* made = new TextSections();
        made->RegisterAll();
        return made;
    }();
    const std::wstring path = km7fuzz::WriteScratchFile(L"Čeština.lng", {data, size});
    sections->LoadFile(std::filesystem::path(platform::WideToUtf8(path)));
    sections->HasUntranslated();
    return 0;
}
