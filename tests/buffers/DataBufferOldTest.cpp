/*
 * Checks the objects that hold one block's payload in the old file layout. Create turns a type
 * number into an object of the matching class, Resize fixes its line count and its byte array, and
 * ReadPayload fills that array from a stream. The tests look at the raw bytes through Data, so the
 * expected sizes and offsets pin down the packed layout that old files rely on.
 */
#include "buffers/DataBufferOld.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <string>
#include <typeinfo>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Copies the bytes instead of casting the pointer, because packed offsets such as 19 or 70 are not
// aligned for a double.
double DoubleAt(const DataBufferOld& object, std::size_t offset)
{
    double value = 0.0;
    std::memcpy(&value, object.Data() + offset, sizeof value);
    return value;
}

}  // namespace

TEST(DataBufferOldTest, FactoryPicksTheLayoutByType)
{
    struct Case {
        std::uint32_t type;
        // Matters for type 35, which takes the class of this second type: 35 with 13 gives the
        // Spec class. With 0 or with 35 itself there is nothing to resolve to, and no object comes
        // back.
        std::uint32_t underlying;
        const std::type_info* kind;  // null: no object
        // Size after Resize(1). A Time line is one flag byte and an 8-byte sample, 9 in all; an
        // Orbit line has that for two signals, 18. Kinds with a fixed size keep it: Orda stays at
        // 176.
        std::int32_t bytesAtOneLine;
    };
    const Case cases[] = {
        {1, 0, &typeid(DataBufferOldStatic), 8},      {53, 0, &typeid(DataBufferOldStatic), 8},
        {2, 0, &typeid(DataBufferOldTime), 9},        {4, 0, &typeid(DataBufferOldTime), 9},
        {48, 0, &typeid(DataBufferOldTime), 9},       {54, 0, &typeid(DataBufferOldTime), 9},
        {3, 0, &typeid(DataBufferOldOrbit), 18},      {9, 0, &typeid(DataBufferOldOrda), 176},
        {33, 0, &typeid(DataBufferOldAps), 16},       {11, 0, &typeid(DataBufferOldFresp), 24},
        {49, 0, &typeid(DataBufferOldSpec), 8},       {16, 0, &typeid(DataBufferOldGaps), 16},
        {18, 0, &typeid(DataBufferOldBinary), 1},     {19, 0, &typeid(DataBufferOldOctave), 32},
        {22, 0, &typeid(DataBufferOldCeps), 8},       {23, 0, &typeid(DataBufferOldVerdix), 79},
        {24, 0, &typeid(DataBufferOldPhaseShift), 24}, {27, 0, &typeid(DataBufferOldStatic2), 16},
        {28, 0, &typeid(DataBufferOldFOrbit), 352},   {32, 0, &typeid(DataBufferOldMca), 56},
        {34, 0, &typeid(DataBufferOldBytes), 0},      {35, 13, &typeid(DataBufferOldSpec), 8},
        {35, 0, nullptr, 0},                           {35, 35, nullptr, 0},
        {26, 0, nullptr, 0},                           {0, 0, nullptr, 0},
        {36, 0, nullptr, 0},                           {55, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + "/" + std::to_string(c.underlying));
        auto object = DataBufferOld::Create(c.type, c.underlying);
        if (c.kind == nullptr) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        // Dereferencing gives the class of the object itself; the pointer's own type would be the
        // base class for every row.
        EXPECT_EQ(typeid(*object), *c.kind);
        object->Resize(1);
        EXPECT_EQ(object->ByteSize(), c.bytesAtOneLine);
    }
}

TEST(DataBufferOldTest, ArrayGrowsButNeverShrinks)
{
    DataBufferOldSpec spec;
    EXPECT_EQ(spec.Data(), nullptr);
    spec.Resize(400);
    for (int i = 0; i < 400; ++i) {
        const double v = i * 0.5;
        std::memcpy(spec.Data() + i * 8, &v, 8);
    }
    const std::uint8_t* first = spec.Data();
    // A smaller count keeps the same memory and its contents. ByteSize follows the count, 200 * 8
    // = 1600, and not the capacity, which stays 400.
    spec.Resize(200);
    EXPECT_EQ(spec.Data(), first);
    EXPECT_EQ(spec.GetCount(), 200);
    EXPECT_EQ(spec.GetCapacity(), 400);
    EXPECT_EQ(spec.ByteSize(), 1600);
    EXPECT_EQ(DoubleAt(spec, 199 * 8), 99.5);

    spec.Resize(800);
    EXPECT_EQ(spec.GetCapacity(), 800);
    EXPECT_EQ(spec.ByteSize(), 6400);

    spec.Free();
    EXPECT_EQ(spec.GetCapacity(), 0);
    EXPECT_EQ(spec.GetCount(), 0);
    EXPECT_EQ(spec.Data(), nullptr);
}

TEST(DataBufferOldTest, FixedKindsIgnoreOtherLineCounts)
{
    DataBufferOldStatic single;
    // A request for two lines is ignored: this kind holds a single 8-byte value.
    single.Resize(2);
    EXPECT_EQ(single.GetCount(), 1);
    EXPECT_EQ(single.ByteSize(), 8);

    DataBufferOldOrda orda;
    // Orda has 11 lines of 16 bytes whatever is asked for, 176 in all.
    orda.Resize(1);
    EXPECT_EQ(orda.GetCount(), 11);
    EXPECT_EQ(orda.ByteSize(), 176);

    DataBufferOldOctave octave;
    // Octave has a fixed part of 24 bytes before its lines of 8 bytes, so even zero lines need an
    // array.
    octave.Resize(0);
    EXPECT_EQ(octave.ByteSize(), 24);
    ASSERT_NE(octave.Data(), nullptr);
}

TEST(DataBufferOldTest, VerdixStartsWithTheNoValueMarker)
{
    DataBufferOldVerdix verdix;
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(verdix.Data()[i], 0) << i;
    }
    // The 79 bytes are 70 zero bytes, the double DBL_MAX as marker at offset 70, and one zero byte
    // at 78.
    EXPECT_EQ(DoubleAt(verdix, 70), DBL_MAX);
    EXPECT_EQ(verdix.Data()[78], 0);
}

TEST(DataBufferOldTest, PayloadBeyond32BitsFailsAsAnAllocation)
{
    DataBufferOldFresp fresp;
    // At 24 bytes a line this asks for about 51.5 billion bytes, more than 32 bits can count. It
    // must throw rather than wrap to a small size, and leave the object empty.
    EXPECT_THROW(fresp.Resize(0x7FFFFFFFU), std::bad_alloc);
    EXPECT_EQ(fresp.GetCount(), 0);
    EXPECT_EQ(fresp.Data(), nullptr);
}

// The payloads of a hand-made old data file (tests/buffers/data/make_legacy_blocks.py) read one
// after another into the objects that the factory gives for their types.
TEST(DataBufferOldTest, ReadsHandMadeLegacyPayloads)
{
    // The payloads follow each other without a gap, so each read must take exactly its object's
    // ByteSize. One wrong size would shift the values of all later objects.
    StreamFile file;
    ASSERT_TRUE(file.OpenRead(km7test::WidePath(std::filesystem::path(KM7_TEST_DATA_DIR) / "legacy_blocks.bin")));

    auto spec = DataBufferOld::Create(13, 0);
    spec->Resize(4);
    ASSERT_TRUE(spec->ReadPayload(file));
    EXPECT_EQ(DoubleAt(*spec, 0), 1.5);
    EXPECT_EQ(DoubleAt(*spec, 16), -3.0);
    EXPECT_EQ(DoubleAt(*spec, 24), 1e-3);

    auto time = DataBufferOld::Create(2, 0);
    time->Resize(3);
    ASSERT_TRUE(time->ReadPayload(file));
    const auto& lines = dynamic_cast<const DataBufferOldTime&>(*time);
    EXPECT_EQ(lines.GetFlag(0), 0);
    EXPECT_EQ(lines.GetSample(0), 0.25);
    EXPECT_EQ(lines.GetFlag(1), 1);
    EXPECT_EQ(lines.GetSample(1), -7.0);
    EXPECT_EQ(lines.GetSample(2), 1e6);

    auto fresp = DataBufferOld::Create(11, 0);
    fresp->Resize(2);
    ASSERT_TRUE(fresp->ReadPayload(file));
    EXPECT_EQ(DoubleAt(*fresp, 16), 0.9);
    EXPECT_EQ(DoubleAt(*fresp, 32), 0.5);

    auto octave = DataBufferOld::Create(19, 0);
    octave->Resize(2);
    ASSERT_TRUE(octave->ReadPayload(file));
    EXPECT_EQ(DoubleAt(*octave, 16), 30.0);
    // Offset 32 is the second line's value: 24 bytes of fixed part and 8 for the first line.
    EXPECT_EQ(DoubleAt(*octave, 32), 0.2);

    auto single = DataBufferOld::Create(1, 0);
    // No Resize is needed before this read, since the single value has its room from the start.
    ASSERT_TRUE(single->ReadPayload(file));
    EXPECT_EQ(DoubleAt(*single, 0), 4.75);

    auto orbit = DataBufferOld::Create(3, 0);
    orbit->Resize(2);
    ASSERT_TRUE(orbit->ReadPayload(file));
    // The signals are stored one after the other and not line by line: signal 1 takes 2 lines * 9
    // bytes, so signal 2 begins at byte 18.
    EXPECT_EQ(orbit->Data()[18], 1);          // signal 2, line 0: flag
    EXPECT_EQ(DoubleAt(*orbit, 19), -1.0);    // signal 2, line 0: sample

    // The file ends here: a further payload fails with the stream's end-of-file code.
    auto more = DataBufferOld::Create(1, 0);
    EXPECT_FALSE(more->ReadPayload(file));
    EXPECT_NE(file.error, 0);
}
