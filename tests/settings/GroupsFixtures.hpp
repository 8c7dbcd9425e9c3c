#pragma once

#include "storage/Stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// Byte images made by data/groups_fixtures.py (python struct, from the documented layouts) and
// small stream helpers for the record tests.
namespace groupstest {

using Bytes = std::vector<std::uint8_t>;

inline const std::map<std::string, Bytes>& Fixtures()
{
    static const std::map<std::string, Bytes> fixtures = [] {
        std::map<std::string, Bytes> map;
        std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/groups_fixtures.txt");
        std::string name, hex;
        while (file >> name >> hex) {
            Bytes bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            map[name] = bytes;
        }
        return map;
    }();
    return fixtures;
}

inline Bytes Fixture(const std::string& name)
{
    const auto& map = Fixtures();
    const auto it = map.find(name);
    EXPECT_NE(it, map.end()) << "fixture " << name << " missing";
    return it != map.end() ? it->second : Bytes{};
}

template <class Write>
Bytes WriteBytes(Write&& write, int* error = nullptr)
{
    Bytes bytes;
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    const bool ok = write(stream);
    if (error != nullptr) {
        *error = ok ? 0 : stream.error;
    } else {
        EXPECT_TRUE(ok) << "write failed with " << stream.error;
    }
    return bytes;
}

// Reads `record` from `bytes`; answers the stream error (0 on success) and the position after.
template <class Record>
int ReadBytes(Record& record, Bytes bytes, std::int64_t* position = nullptr)
{
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    const bool ok = record.Read(stream);
    if (position != nullptr) {
        *position = stream.Position();
    }
    return ok ? 0 : (stream.error == 0 ? -1 : stream.error);
}

inline void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }
inline void PutU64(Bytes& bytes, std::size_t offset, std::uint64_t value) { std::memcpy(&bytes[offset], &value, 8); }

// Every prefix of the image, with the outer length left as stored and with it set to the cut
// length: a reader either succeeds (missing fields keep defaults) or fails with 20. `other`: one
// more code an embedded record's own reader reports (0: none).
template <class Record>
void ExpectCutsFailCleanly(const Bytes& image, int other = 0)
{
    for (std::size_t cut = 0; cut < image.size(); ++cut) {
        Bytes prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
        Record a;
        const int error = ReadBytes(a, prefix);
        EXPECT_TRUE(error == 0 || error == 20 || (other != 0 && error == other)) << "stream cut at " << cut << " gave " << error;
        if (cut >= 4) {
            PutU32(prefix, 0, static_cast<std::uint32_t>(cut));
            Record b;
            const int shortened = ReadBytes(b, prefix);
            EXPECT_TRUE(shortened == 0 || shortened == 20 || (other != 0 && shortened == other)) << "block cut at " << cut << " gave " << shortened;
        }
    }
}

}  // namespace groupstest
