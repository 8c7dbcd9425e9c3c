#pragma once

#include "instrument/Instrument.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "zdm/Model.hpp"

#include <filesystem>
#include <fstream>

// What the ZDM screen tests measure: a square frame of four directions, and one module on the
// generator whose two channels give the same 100 Hz sine, the second a quarter turn late.
namespace zdmtest {

// A square frame with four directions: 1 and 2 at a, 3 at b, 4 at c.
inline zdm::Model FourDirectionModel()
{
    zdm::Model m;
    m.vertices = {{"a", 0.0, 0.0, 0.0}, {"b", 1.0, 0.0, 0.0}, {"c", 1.0, 1.0, 0.0}, {"d", 0.0, 1.0, 0.0}};
    m.edges = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}};
    m.dirs = {{1, "a", 0.0, 0.0}, {2, "a", 1.5707963, 0.0}, {3, "b", 0.0, 1.5707963}, {4, "c", 0.0, 0.0}};
    return m;
}

// The generator file "zdm.json" in the work root's generator folder, and one module playing it.
inline void UseQuarterTurnGenerator()
{
    const std::filesystem::path generator = km7test::PathOf(GetGeneratorPath());
    std::filesystem::create_directories(generator);
    std::ofstream(generator / "zdm.json")
        << R"({"AC1": {"type": "sine", "ampl": 2.0, "freq": 100.0, "phase": 0},)"
        << R"( "AC2": {"type": "sine", "ampl": 1.0, "freq": 100.0, "phase": 90}})";
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->kind = SourceKind::Generator;
    slot->fileName = L"zdm.json";
}

}  // namespace zdmtest
