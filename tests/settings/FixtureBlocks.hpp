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

// The golden settings blocks made by tests/settings/data/make_fixtures.py from the documented
// layouts, and the checks every block reader gets: byte equality with the first differing
// index, and clean failure at every truncation point.
namespace km7test {

using Bytes = std::vector<std::uint8_t>;

inline std::map<std::string, Bytes> LoadFixtureBlocks()
{
    std::map<std::string, Bytes> blocks;
    std::ifstream file(std::string(KM7_SOURCE_DIR) + "/tests/settings/data/defaults.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string hex;
        fields >> name >> hex;
        Bytes bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        }
        blocks[name] = bytes;
    }
    return blocks;
}

inline const Bytes& FixtureBlock(const std::string& name)
{
    static const std::map<std::string, Bytes> blocks = LoadFixtureBlocks();
    static const Bytes empty;
    const auto it = blocks.find(name);
    EXPECT_NE(it, blocks.end()) << "no fixture " << name;
    return it != blocks.end() ? it->second : empty;
}

inline ::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected)
{
    const std::size_t n = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure() << "first difference at byte " << i << ": "
                                                 << int(actual[i]) << " != " << int(expected[i]);
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

// Writes a record through a growing memory stream.
template <class R>
Bytes WriteToBytes(R& record, bool* ok = nullptr)
{
    Bytes bytes;
    // An empty vector without storage is no block for the memory stream: give it some.
    bytes.reserve(256);
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    const bool written = record.Write(stream);
    if (ok != nullptr) {
        *ok = written;
    }
    return bytes;
}

// Reads a record from a copy of the bytes; the stream holds exactly these bytes.
template <class R>
bool ReadFromBytes(R& record, Bytes bytes, int* error = nullptr, std::int64_t* position = nullptr)
{
    k6120::StreamMem stream;
    if (bytes.empty()) {
        bytes.push_back(0);
        stream.Attach(bytes.data(), 0);
    } else {
        stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    const bool ok = record.Read(stream);
    if (error != nullptr) {
        *error = stream.error;
    }
    if (position != nullptr) {
        *position = stream.Position();
    }
    return ok;
}

// Every cut of the stream before its end fails (the memory stream cannot be read past), and
// every shorter announced length either reads (and leaves the stream at the block end) or
// fails with 20; a block never reads beyond the bytes it announces.
template <class R>
void ExpectTruncationsHandled(const Bytes& block, const std::string& name)
{
    SCOPED_TRACE(name);
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        R record;
        int error = 0;
        const Bytes shorter(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ReadFromBytes(record, shorter, &error)) << "stream cut at " << cut;
    }
    for (std::uint32_t length = 4; length < block.size(); ++length) {
        Bytes patched = block;
        std::memcpy(patched.data(), &length, 4);
        R record;
        int error = 0;
        std::int64_t position = 0;
        if (ReadFromBytes(record, patched, &error, &position)) {
            EXPECT_EQ(position, static_cast<std::int64_t>(length)) << "announced length " << length;
        } else {
            EXPECT_EQ(error, 20) << "announced length " << length;
        }
    }
}

}  // namespace km7test
