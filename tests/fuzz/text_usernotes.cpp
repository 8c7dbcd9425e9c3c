// User notes lists: any bytes as the UTF-8 notes of the disc and as a notices file in the code
// pages the language files name.
#include "support/FuzzSupport.hpp"

#include "text/UserNotes.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const int codePage : {0, 1250, 1252, 65001}) {
        texts::ParseUserNotes(bytes, codePage);
    }
    const std::wstring path = km7fuzz::WriteScratchFile(L"user_notices.txt", {data, size});
    texts::ReadUserNotesFile(path, 1250);
    return 0;
}
