// The multi-plane balancer's "script": read from memory or loaded from a project folder (with
// the copy of a damaged file and the crash-safe save after it), then checked, converted into
// other units and written again.
#include "support/FuzzSupport.hpp"

#include "balancing/AdvBalancerModel.hpp"

#include <cstdlib>
#include <vector>

namespace {

void Exercise(k6120::AdvBalancerModel& model, std::uint8_t choice)
{
    model.CheckRuns(model.GetLastRun());
    std::uint32_t first = 0;
    std::uint32_t position = 0;
    for (int i = 0; i < 20 && model.StepBatch(first, position); ++i) {
    }
    model.GetReadingForDisplay(0, 0, 2);
    model.GetTolerancesForDisplay(model.GetLastRun(), 0, 1);

    k6120::AdvBalancerSettings settings = model.GetSettings();
    settings.planes = std::min<std::uint32_t>(settings.planes, 8);
    settings.points = std::min<std::uint32_t>(settings.points, 8);
    settings.vibrationUnit = (choice & 4) != 0 ? k6120::UNIT_UM : k6120::UNIT_IPS;
    settings.frequencyUnit = k6120::UNIT_RPM;
    settings.massUnit = k6120::UNIT_KG;
    bool vib = false;
    bool freq = false;
    bool mass = false;
    bool values = false;
    model.ApplySettings(settings, vib, freq, mass, values);

    std::vector<std::uint8_t> bytes;
    k6120::StreamMem out;
    out.AttachVector(&bytes);
    if (model.WriteTo(out) == 0) {
        k6120::StreamMem in;
        in.AttachVector(&bytes);
        k6120::AdvBalancerModel again;
        // What the model writes it must read back completely.
        if (again.ReadFrom(in) != 0 || again.WasCutShort()) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();

    if ((choice & 1) != 0) {
        km7fuzz::InputStream input(rest.data(), rest.size());
        k6120::AdvBalancerModel model;
        if (model.ReadFrom(input.Stream()) == 0) {
            Exercise(model, choice);
        }
        return 0;
    }

    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"script", rest);
    k6120::AdvBalancerModel model;
    if (model.Load(km7fuzz::ScratchFolder()) == 0) {
        model.Save();
        Exercise(model, choice);
    }
    return 0;
}
