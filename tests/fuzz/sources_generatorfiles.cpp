// Generator files that refer to each other: the input holds a generator document and three
// templates "a.json", "b.json", "c.json" of the templates folder, joined by the separator.
// Documents reach the templates by "from template" (by name) and by "from file" (by path; "@/"
// in the input stands for the work root, so "@/data/generator.json" is the document itself),
// so chains, cycles through one or more files and nesting past the depth limit all come from
// the input. The tree built
// from the document runs a few hundred samples and is written back.
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "sources/Generator.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <string>
#include <vector>

namespace {

// The part with every "@/" replaced by the work root's path and "/".
std::vector<std::uint8_t> WithRoot(std::span<const std::uint8_t> part)
{
    static const std::string root = platform::WideToUtf8(km7fuzz::ScratchFolder()) + "/";
    std::vector<std::uint8_t> out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '@' && i + 1 < part.size() && part[i + 1] == '/') {
            out.insert(out.end(), root.begin(), root.end());
            ++i;
        } else {
            out.push_back(part[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    InitPaths(km7fuzz::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = km7fuzz::SplitFiles({data, size}, 4);
    const std::wstring path = km7fuzz::WriteScratchFile(L"data/generator.json", WithRoot(files[0]));
    km7fuzz::WriteScratchFile(L"data/GeneratorTemplates/a.json", WithRoot(files[1]));
    km7fuzz::WriteScratchFile(L"data/GeneratorTemplates/b.json", WithRoot(files[2]));
    km7fuzz::WriteScratchFile(L"data/GeneratorTemplates/c.json", WithRoot(files[3]));
    try {
        const Json::Value document = k6120::LoadGeneratorDocument(path);
        const k6120::GeneratorPtr generator = k6120::CreateGenerator(document);
        generator->Init(8192.0, nullptr);
        volatile double sum = 0.0;
        for (int i = 0; i < 256; ++i) {
            sum = sum + generator->Next();
        }
        Json::Value written;
        generator->WriteJson(written);
    } catch (const utils::UtilsError&) {
        // Not JSON, a template that cannot be loaded, a cycle of templates, a tree too deep.
    }
    return 0;
}
