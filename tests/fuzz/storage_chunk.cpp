// Stream chunks and PCM samples: a chunk is read field by field in an order the input chooses
// (values, texts, raw bytes, nested and skipped chunks); the rest is decoded as samples of
// every width and full scale.
#include "support/FuzzSupport.hpp"

#include "storage/SampleEncoder.hpp"
#include "storage/StreamChunk.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace {

// Succeeds only when sixteen fields in a row can be read and End accepts what is left; the first
// failed read gives up at once, without calling End. Nested chunks draw from the same cursor, so
// the bytes they use up are gone for the outer chunk. Once the cursor is empty, Byte gives 0 and
// the remaining fields are read as single bytes.
bool ReadChunk(k6120::Stream& stream, km7fuzz::InputCursor& choices, int depth)
{
    k6120::StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    for (int field = 0; field < 16; ++field) {
        bool ok = true;
        switch (choices.Byte() % 9) {
        case 0: { std::uint8_t v = 0; ok = reader.ReadValue(v); break; }
        case 1: { std::uint32_t v = 0; ok = reader.ReadValue(v); break; }
        case 2: { double v = 0; ok = reader.ReadValue(v); break; }
        case 3: { std::wstring s; ok = reader.ReadString(s); break; }
        case 4: { std::string s; ok = reader.ReadNarrowString(s); break; }
        case 5: { std::array<std::wstring, 3> s; ok = reader.ReadStrings(s.data(), 3); break; }
        // The remainder is 0 to 64, so the length never exceeds the array.
        case 6: { std::array<std::uint8_t, 64> raw{}; ok = reader.ReadRaw(raw.data(), choices.Byte() % 65); break; }
        case 7:
            // The depth is tested first, so at depth 4 this choice fails the chunk and the
            // recursion ends there.
            ok = depth < 4 && reader.ReadNested([&](k6120::Stream& s) { return ReadChunk(s, choices, depth + 1); });
            break;
        default: ok = reader.SkipChunk(); break;
        }
        if (!ok) {
            return false;
        }
    }
    return reader.End();
}

void DecodeSamples(std::span<const std::uint8_t> bytes, int type, double fullScale)
{
    const auto encoder = k6120::MakeSampleEncoder(fullScale, type);
    if (!encoder) {
        return;
    }
    const auto width = static_cast<std::size_t>(encoder->BytesPerSample());
    // Whole samples only: with a width of 3, eight bytes give samples at 0 and 3, and the last two
    // bytes are left.
    for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
        double value = 0;
        float single = 0;
        std::uint8_t overload = 0;
        bool flag = false;
        encoder->DecodeDouble(bytes.data() + i, value, overload);
        encoder->DecodeFloat(bytes.data() + i, single, overload);
        encoder->DecodeBool(bytes.data() + i, flag);
        k6120::DecodePcmSample(bytes.data() + i, fullScale, static_cast<int>(width));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first 16 bytes choose the fields; the chunk follows.
    const std::size_t chosen = size < 16 ? size : 16;
    km7fuzz::InputCursor choices(data, chosen);
    // An input of 20 bytes gives 16 choices and a chunk of 4; one of 16 or fewer gives an empty
    // stream.
    km7fuzz::InputStream input(data + chosen, size - chosen);
    ReadChunk(input.Stream(), choices, 0);

    const std::span<const std::uint8_t> samples(data, size);
    for (int type = -1; type <= 4; ++type) {
        DecodeSamples(samples, type, 10.0);
        DecodeSamples(samples, type, k6120::RECORD_FULL_SCALE);
    }
    return 0;
}
