// Signal generator documents: any bytes as a generator file, built into a tree that then runs a
// few hundred samples at a rate the first byte picks; the same bytes as a sines text.
#include "support/FuzzSupport.hpp"

#include "sources/Generator.hpp"
#include "utils/UtilsError.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    static constexpr double RATES[] = {1.0, 8192.0, 65536.0, 196608.0};
    const double rate = RATES[cursor.Byte() % 4];
    const auto rest = cursor.Rest();

    k6120::ParseSinesText(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));

    const std::wstring path = km7fuzz::WriteScratchFile(L"generator.json", rest);
    try {
        const Json::Value document = k6120::LoadGeneratorDocument(path);
        const k6120::GeneratorPtr generator = k6120::CreateGenerator(document);
        generator->Init(rate, nullptr);
        volatile double sum = 0.0;
        for (int i = 0; i < 256; ++i) {
            sum = sum + generator->Next();
        }
        Json::Value written;
        generator->WriteJson(written);
    } catch (const utils::UtilsError&) {
        // A document that is not JSON, or a tree too deep or built from a missing template.
    }
    return 0;
}
