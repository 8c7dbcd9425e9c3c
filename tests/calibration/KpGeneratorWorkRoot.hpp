#pragma once

#include "TestPaths.hpp"
#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace kptest {

// One module of four channels on the generator source of a fresh work root, whose file puts a
// sine of 3 mV at 159.15… Hz (ω = 1000/s) on AC 3; the loop's waits are 1 ms steps.
class GeneratorWorkRoot {
public:
    static constexpr double AMPLITUDE_MV = 3.0;
    static constexpr double FREQUENCY_HZ = 159.15494309189535;

    GeneratorWorkRoot()
    {
        KM7Device::SetTimingForTest(60'000, 1);
        InitPaths(m_work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
        const auto folder = km7test::PathOf(GetGeneratorPath());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "kp.json") << R"({"AC3": {"type": "sine", "ampl": 3.0, "freq": 159.15494309189535, "phase": 0}})";
        GetInstrument().InitCnt(1, 1);
        ModuleSlot* slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Generator;
        slot->fileName = L"kp.json";
    }
    ~GeneratorWorkRoot()
    {
        ResetPathsForTest();
        KM7Device::SetTimingForTest(60'000, 100);
    }
    GeneratorWorkRoot(const GeneratorWorkRoot&) = delete;
    GeneratorWorkRoot& operator=(const GeneratorWorkRoot&) = delete;

private:
    km7test::TempDir m_work;
};

}  // namespace kptest
