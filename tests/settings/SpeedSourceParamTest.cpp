/*
 * Sends speed source objects out and back through the binary block, JSON and Clone, and compares
 * the results with Equals. WriteBlock and ReadBlock attach a memory stream to a byte vector, Put
 * builds blocks by hand, and LineFreqWithNested supplies a source that owns another one. Further
 * tests cover absent sources, shortened payloads, unknown types and nesting beyond the cap.
 */
#include "settings/SpeedSourceParam.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace k6120;

namespace {

std::vector<std::uint8_t> WriteBlock(const SpeedSourceParam* source)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(64);  // an attached vector needs storage before it can grow
    StreamMem stream;
    EXPECT_TRUE(stream.AttachVector(&bytes));
    EXPECT_TRUE(WriteSpeedSourceBlock(stream, source));
    return bytes;
}

// The bytes are taken by value because the stream attaches to a modifiable vector; callers can
// then pass constants and temporaries. The error code is copied out before the stream is
// destroyed. ASSERT macros would not compile here, as they need a function returning void.
bool ReadBlock(std::vector<std::uint8_t> bytes, std::unique_ptr<SpeedSourceParam>& source, int* error = nullptr)
{
    StreamMem stream;
    EXPECT_TRUE(stream.AttachVector(&bytes));
    const bool ok = ReadSpeedSourceBlock(stream, source);
    if (error != nullptr) {
        *error = stream.error;
    }
    return ok;
}

// Appends the value in host byte order. Callers name T explicitly, since it fixes how many bytes
// are written.
template <class T>
void Put(std::vector<std::uint8_t>& bytes, T value)
{
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

std::unique_ptr<SpeedSourceParam> LineFreqWithNested()
{
    auto source = std::make_unique<SpeedSourceSpectrumWithLineFreqParam>();
    source->channel = 3;
    source->minimumPeakRms = 0.25;
    auto nested = std::make_unique<SpeedSourceValueParam>();
    nested->value = 50.0;
    source->lineFreqSpeedSource = std::move(nested);
    source->lineFreqCoef = 2.0;
    return source;
}

}  // namespace

TEST(SpeedSourceParamTest, EveryKindRoundTripsThroughBlockJsonAndClone)
{
    for (std::uint32_t type = 0; type < SPEED_SOURCE_TYPE_COUNT; ++type) {
        SCOPED_TRACE(type);
        // The line-frequency kind gets a nested source here, since a default-constructed one has
        // none and would leave the recursion untested.
        std::unique_ptr<SpeedSourceParam> source = type == SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ
                                                       ? LineFreqWithNested()
                                                       : SpeedSourceParam::CreateByType(type);
        EXPECT_EQ(source->GetType(), type);
        const std::vector<std::uint8_t> bytes = WriteBlock(source.get());
        // The 8 extra bytes are a 4-byte length, which counts itself, and a 4-byte type.
        EXPECT_EQ(bytes.size(), 8u + source->GetPayloadSize());
        std::unique_ptr<SpeedSourceParam> back;
        ASSERT_TRUE(ReadBlock(bytes, back));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->Equals(*source));

        const Json::Value json = WriteSpeedSourceJson(source.get());
        EXPECT_EQ(json["type"].asString(), GetSpeedSourceTypeName(type));
        std::unique_ptr<SpeedSourceParam> fromJson;
        ReadSpeedSourceJson(json, fromJson);
        ASSERT_NE(fromJson, nullptr);
        EXPECT_TRUE(fromJson->Equals(*source));

        auto clone = source->Clone();
        EXPECT_TRUE(clone->Equals(*source));
    }
    // The source's own fields take 20 bytes. An empty nested block adds just its 4-byte length,
    // giving 24; a nested value source adds 4 + 4 + 8 = 16, giving 36.
    EXPECT_EQ(LineFreqWithNested()->GetPayloadSize(), 28u + 8u);
    EXPECT_EQ(SpeedSourceSpectrumWithLineFreqParam().GetPayloadSize(), 24u);
}

TEST(SpeedSourceParamTest, AbsentSourcesAndShortPayloads)
{
    // Starts with an object in place, so the null below proves that reading an absent block clears
    // it.
    std::unique_ptr<SpeedSourceParam> source = SpeedSourceParam::CreateByType(SPEED_SOURCE_DC);
    ASSERT_TRUE(ReadBlock({4, 0, 0, 0}, source));
    EXPECT_EQ(source, nullptr);
    EXPECT_TRUE(WriteSpeedSourceJson(nullptr).isNull());

    // A spectrum payload cut after the channel keeps the defaults of the rest.
    std::vector<std::uint8_t> bytes;
    // Length 12 is 4 for itself, 4 for the type and 4 for the channel.
    Put<std::uint32_t>(bytes, 12);
    Put<std::uint32_t>(bytes, SPEED_SOURCE_SPECTRUM);
    Put<std::uint32_t>(bytes, 6);
    ASSERT_TRUE(ReadBlock(bytes, source));
    const auto* spectrum = dynamic_cast<const SpeedSourceSpectrumParam*>(source.get());
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->channel, 6u);
    EXPECT_EQ(spectrum->minimumSpeed, 0.0);
    EXPECT_EQ(spectrum->maximumSpeed, 1.7976931348623157e308);

    // A line-frequency payload whose nested block has length 4 holds no nested source.
    SpeedSourceSpectrumWithLineFreqParam empty;
    // This read replaces the object in source, so spectrum must not be used from here on.
    ASSERT_TRUE(ReadBlock(WriteBlock(&empty), source));
    const auto* lineFreq = dynamic_cast<const SpeedSourceSpectrumWithLineFreqParam*>(source.get());
    ASSERT_NE(lineFreq, nullptr);
    EXPECT_EQ(lineFreq->lineFreqSpeedSource, nullptr);
}

TEST(SpeedSourceParamTest, TypesAndEquality)
{
    // An unknown type number falls back to the common kind, whereas an unknown JSON type name,
    // tested below, leaves null.
    EXPECT_EQ(SpeedSourceParam::CreateByType(9)->GetType(), SPEED_SOURCE_COMMON);
    EXPECT_TRUE(SpeedSourceParam::CreateByType(0)->Equals(*SpeedSourceParam::CreateByType(99)));
    SpeedSourceDcParam dc;
    SpeedSourceAcSignalParam ac;
    EXPECT_FALSE(dc.Equals(ac));
    SpeedSourceValueParam a, b;
    a.value = b.value = std::nan("");
    // Equals counts two NaN values as equal, which a plain == would not.
    EXPECT_TRUE(a.Equals(b));

    std::unique_ptr<SpeedSourceParam> source = SpeedSourceParam::CreateByType(SPEED_SOURCE_DC);
    Json::Value unknown(Json::objectValue);
    unknown["type"] = "warp drive";
    ReadSpeedSourceJson(unknown, source);
    EXPECT_EQ(source, nullptr);
}

TEST(SpeedSourceParamTest, DeepNestingIsRefused)
{
    // Blocks: line-frequency sources nested far past the cap.
    std::unique_ptr<SpeedSourceParam> chain = SpeedSourceParam::CreateByType(SPEED_SOURCE_VALUE);
    for (int i = 0; i < SPEED_SOURCE_MAX_DEPTH + 3; ++i) {
        // Each pass wraps the chain so far in a new outer source that takes ownership of it, so
        // the value source ends up innermost.
        auto outer = std::make_unique<SpeedSourceSpectrumWithLineFreqParam>();
        outer->lineFreqSpeedSource = std::move(chain);
        chain = std::move(outer);
    }
    std::unique_ptr<SpeedSourceParam> back;
    int error = 0;
    // Writing this chain is expected to succeed; the cap takes effect on reading, which fails as a
    // whole.
    EXPECT_FALSE(ReadBlock(WriteBlock(chain.get()), back, &error));
    EXPECT_EQ(error, FileErrorCode::StructSizeError);

    // Within the cap it reads.
    std::unique_ptr<SpeedSourceParam> shallow = LineFreqWithNested();
    ASSERT_TRUE(ReadBlock(WriteBlock(shallow.get()), back));
    EXPECT_TRUE(back->Equals(*shallow));

    // JSON: the part past the cap is left out.
    Json::Value json = WriteSpeedSourceJson(chain.get());
    std::unique_ptr<SpeedSourceParam> fromJson;
    ReadSpeedSourceJson(json, fromJson);
    ASSERT_NE(fromJson, nullptr);
    // Unlike the block reader, the JSON path still yields a source, so a non-null result does not
    // mean that the whole chain arrived.
    EXPECT_FALSE(fromJson->Equals(*chain));
}
