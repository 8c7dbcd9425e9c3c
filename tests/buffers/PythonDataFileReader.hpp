#pragma once

#include "support/TempDir.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// Runs the independent reader data/read_data_file.py on a data file and parses what it prints:
// the whole blocks it found and where they end.
namespace km7test {

struct PythonBlock {
    std::uint64_t point = 0, stamp = 0, start = 0, avgShort = 0, settings = 0, ch1 = 0, ch2 = 0;
    std::int64_t lineCount = 0, dataBytes = 0;
    std::uint64_t status = 0, averages = 0, linear = 0;
    std::int64_t firstByte = 0;
    double firstDouble = 0.0;
    std::int64_t offset = 0;
};

struct PythonReading {
    std::vector<PythonBlock> blocks;
    std::int64_t end = -1;   // after the last whole block
    std::int64_t size = -1;  // of the file
};

inline bool HasPython() { return std::system("python3 --version >/dev/null 2>&1") == 0; }

// False when the reader failed or printed something else than expected.
inline bool ReadWithPython(const std::filesystem::path& file, const std::filesystem::path& scratch,
    PythonReading& reading, const std::string& options = {})
{
    const auto out = scratch / "python-reader.txt";
    const std::string command = std::string("python3 ") + KM7_TEST_DATA_DIR + "/read_data_file.py '" + file.string() +
        "' " + options + " > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    const auto bytes = ReadAllBytes(out);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::size_t count = 0;
    if (!(lines >> count))
        return false;
    reading.blocks.assign(count, {});
    for (PythonBlock& b : reading.blocks) {
        lines >> b.point >> b.stamp >> b.start >> b.avgShort >> b.settings >> b.ch1 >> b.ch2 >> b.lineCount >>
            b.dataBytes >> b.status >> b.averages >> b.linear >> b.firstByte >> b.firstDouble >> b.offset;
    }
    std::string word;
    lines >> word >> reading.end >> reading.size;
    return static_cast<bool>(lines) && word == "end";
}

}  // namespace km7test
