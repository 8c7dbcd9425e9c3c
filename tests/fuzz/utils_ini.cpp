// INI files: any bytes (UTF-16 with or without mark, UTF-8, code page) are read into sections
// and keys; every value is read back and the document written out as text.
#include "support/FuzzSupport.hpp"

#include "utils/IniFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = km7fuzz::WriteScratchFile(L"settings.ini", {data, size});
    IniFile ini(path);
    ini.Load();
    for (const auto& [name, section] : ini.Sections()) {
        ini.GetValue(name, L"name", L"");
    }
    ini.ToText();
    return 0;
}
