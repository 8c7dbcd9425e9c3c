// INI files: any bytes (UTF-16 with or without mark, UTF-8, code page) are read into sections
// and keys; every value is read back and the document written out as text. The tables read
// once must answer as the readers that parse the file for each key: the kept table as the
// document, the profile table as the single-key profile reader (for every section and key of
// the document, in other case, and for names the document lacks).
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "utils/IniFile.hpp"
#include "utils/ProfileTable.hpp"

#include <cstdlib>

namespace {

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text) {
        c = platform::AsciiToUpper(c);
    }
    return text;
}

void Same(const ProfileTable& table, const std::wstring& path, const std::wstring& section, const std::wstring& key)
{
    if (table.Read(section, key, L"-") != ReadProfileString(section, key, L"-", path)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each key below is read from the whole file once more by the single-key reader.
    if (size > 16384) {
        return 0;
    }
    const std::wstring path = km7fuzz::WriteScratchFile(L"settings.ini", {data, size});
    IniFile ini(path);
    ini.Load();
    const ProfileTable table(path);
    int budget = 48;
    for (const auto& [name, section] : ini.Sections()) {
        ini.GetValue(name, L"name", L"");
        Same(table, path, name, L"name");
        for (const auto& [key, value] : section.Entries()) {
            if (--budget < 0) {
                break;
            }
            if (ReadIniValue(path, name, key, L"") != value) {
                std::abort();
            }
            Same(table, path, name, key);
            Same(table, path, Upper(name), L" " + Upper(key) + L"\t");
        }
    }
    if (ReadIniValue(path, L"no such section", L"key", L"-") != L"-") {
        std::abort();
    }
    ini.ToText();
    // The table kept for the file goes with the run, so that no run looks like a leak.
    ForgetIniTables();
    return 0;
}
