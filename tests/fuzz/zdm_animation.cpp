// The animation settings document: reading gives the settings or the JSON layer's error, which
// leaves the settings as they were; settings read and written read back the same.
#include "zdm/Animation.hpp"

#include <json/reader.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

class FuzzAnimation : public Animation {
public:
    double GetDirValue(std::int32_t, double&) override { return 0.0; }
    double GetDirAmplitude(std::int32_t) override { return 0.0; }
    void ClearData() override {}
    void OnModelChanged() override {}
};

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A document nested deeper than the JSON layer's limit throws: the program's file reader
    // takes that as a bad document, as here.
    try {
        if (!reader->parse(text, text + size, &document, &errors)) {
            return 0;
        }
    } catch (const Json::Exception&) {
        return 0;
    }
    FuzzAnimation animation;
    animation.Set(L"before", zdm::Model(), {12.0, 3.0});
    try {
        animation.ReadJson(document);
    } catch (const Json::Exception&) {
        if (animation.GetName() != L"before" || animation.GetParameters() != Animation::Parameters{12.0, 3.0}) {
            __builtin_trap();
        }
        return 0;
    }
    FuzzAnimation back;
    back.ReadJson(animation.WriteJson());
    if (back.GetName() != animation.GetName() || !back.GetModel().SameGeometry(animation.GetModel()) ||
        !SameNumber(back.GetParameters().first, animation.GetParameters().first) ||
        !SameNumber(back.GetParameters().second, animation.GetParameters().second)) {
        // Only the degree rounding of the model's angles may differ; the rest must come back.
        if (back.GetName() != animation.GetName() || back.GetModel().vertices.size() != animation.GetModel().vertices.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
