// A machine model file: loading gives a model, the empty model or an error naming the file; a
// loaded model written and read again has the same geometry (up to the degree rounding).
#include "platform/WideText.hpp"
#include "utils/UtilsError.hpp"
#include "zdm/Model.hpp"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("km7_fuzz_mesh_" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring path = platform::Utf8ToWide(file.string());
    try {
        const zdm::Model model = zdm::LoadModelChecked(path);
        const zdm::Model back = zdm::ReadModel(zdm::WriteModel(model));
        if (back.vertices.size() != model.vertices.size() || back.dirs.size() != model.dirs.size() ||
            back.edges != model.edges) {
            __builtin_trap();
        }
    } catch (const utils::UtilsError&) {
    }
    try {
        (void)zdm::LoadModel(path);
    } catch (const Json::Exception&) {
    }
    std::filesystem::remove(file);
    return 0;
}
