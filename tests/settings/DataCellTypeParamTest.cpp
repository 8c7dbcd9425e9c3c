/*
 * Tests how measurement settings are stored, loaded, sized, compared and named, kind by kind.
 * Default records are written to bytes and held against fixture blocks, then read back. Other
 * tests change, shorten or damage the stored bytes and check which values survive or which error
 * is reported. A record starts with a 12-byte header, whose first word is the total size and
 * second the kind. The kind block follows with a length word of its own, so a test that changes
 * the size has to correct both words. Writing also updates some fields of the record in memory,
 * which matters when a written record is compared with one that was read.
 */
#include "settings/DataCellTypeParam.hpp"

#include "settings/FixtureBlocks.hpp"
#include "storage/FileErrorCode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using km7test::Bytes;
using km7test::FixtureBlock;
using km7test::ReadFromBytes;
using km7test::SameBytes;
using km7test::WriteToBytes;

namespace {

// Pairs a fixture block's name with the kind, and the base kind, whose default record it holds.
// The name is a bare pointer, so its text has to outlive the list.
struct KindCase {
    const char* fixture;
    DataType kind;
    DataType base;
};

const std::vector<KindCase>& KindCases()
{
    static const std::vector<KindCase> cases = [] {
        std::vector<KindCase> list;
        static std::vector<std::string> names;
        // The list keeps c_str() pointers into these strings, and growing the vector could move
        // the strings and leave the pointers dangling. The 41 kind numbers below fit in the 64
        // reserved places. Reserve more before adding kinds beyond that. The vector is static for
        // the same reason: it has to live as long as the cases.
        names.reserve(64);
        for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                         26, 27, 28, 29, 30, 31, 32, 33, 47, 48, 49, 50, 51, 52, 53, 54}) {
            char name[16];
            std::snprintf(name, sizeof(name), "kind_%02d", kind);
            names.emplace_back(name);
            list.push_back({names.back().c_str(), static_cast<DataType>(kind), DATA_TYPE_WIDEBAND});
        }
        // Derived kinds wrap a base kind. The numbered cases all use the overall base, so this one
        // adds a density over a spectrum.
        list.push_back({"density_of_spectrum", DATA_TYPE_DENSITY, DATA_TYPE_SPEC});
        list.push_back({"minmax_of_overall", DATA_TYPE_MIN_MAX, DATA_TYPE_WIDEBAND});
        return list;
    }();
    return cases;
}

DataCellTypeParam DefaultOfKind(DataType kind, DataType base = DATA_TYPE_WIDEBAND)
{
    DataCellTypeParam p;
    p.dataType = kind;
    p.baseDataType = base;
    p.LoadKindDefaults();
    // The two derived kinds need their density part set to what the fixtures hold: a fresh
    // DensityParam for density, and a duration of 3600 for min/max. Changing either value breaks
    // the byte comparison with the fixtures.
    if (kind == DATA_TYPE_DENSITY) {
        p.density = DensityParam{};
    } else if (kind == DATA_TYPE_MIN_MAX) {
        p.density.duration = 3600;
    }
    return p;
}

// Writes an overall record and lets `edit` change the stored bytes of its kind block (offset 0
// = the kind block's length word).
DataCellTypeParam ReadEditedOverall(const std::function<void(Bytes&)>& edit, bool* ok = nullptr)
{
    DataCellTypeParam p;
    Bytes bytes = WriteToBytes(p);
    // The first 12 bytes are the record header and are kept apart, so offsets in `edit` count from
    // the kind block. Offset 21 there is byte 33 of the record.
    Bytes kindBlock(bytes.begin() + 12, bytes.end());
    edit(kindBlock);
    Bytes record(bytes.begin(), bytes.begin() + 12);
    record.insert(record.end(), kindBlock.begin(), kindBlock.end());
    const auto total = static_cast<std::uint32_t>(record.size());
    const auto length = static_cast<std::uint32_t>(kindBlock.size());
    // Both lengths are rewritten after the edit, because `edit` may resize the block. A default
    // overall record has 91 bytes, 79 of them in the kind block. Cut to 67, the block gets length
    // 67 and the record 79, so the reader meets a shorter but consistent record and not a
    // truncated one.
    std::memcpy(record.data(), &total, 4);
    std::memcpy(record.data() + 12, &length, 4);
    DataCellTypeParam read;
    const bool result = ReadFromBytes(read, record);
    if (ok != nullptr) {
        *ok = result;
    }
    return read;
}

template <class T>
void Put(Bytes& bytes, std::size_t offset, T value)
{
    // The copy works at unaligned offsets such as 71, where a cast pointer would not be allowed.
    // The type of `value` decides how many bytes are replaced, so callers spell out the width.
    // Nothing checks the range: offset plus size has to lie within `bytes`.
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace

TEST(DataCellTypeParamTest, DefaultRecordOfEveryKindMatchesIndependentLayout)
{
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.fixture);
        DataCellTypeParam p = DefaultOfKind(c.kind, c.base);
        bool ok = false;
        const Bytes written = WriteToBytes(p, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(SameBytes(written, FixtureBlock(c.fixture)));
        // The computed size has to agree with the bytes really written, since the two could drift
        // apart when a field is added to a kind.
        EXPECT_EQ(p.GetStoredSize(), FixtureBlock(c.fixture).size());
    }
}

TEST(DataCellTypeParamTest, EveryFixtureRoundTrips)
{
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.fixture);
        DataCellTypeParam read;
        ASSERT_TRUE(ReadFromBytes(read, FixtureBlock(c.fixture)));
        EXPECT_EQ(read.dataType, c.kind);
        // The default as written: the writer refreshes the legacy copies first.
        DataCellTypeParam written = DefaultOfKind(c.kind, c.base);
        // The returned bytes are not needed here, only the side effect on `written`. Without it
        // the legacy fields could differ from those that were read, and for the overall kind
        // numAvgLegacy is part of the comparison.
        WriteToBytes(written);
        EXPECT_TRUE(read.IsSameDefinition(written));
        EXPECT_TRUE(SameBytes(WriteToBytes(read), FixtureBlock(c.fixture)));
    }
}

TEST(DataCellTypeParamTest, EveryTruncationFailsCleanly)
{
    for (const KindCase& c : KindCases()) {
        km7test::ExpectTruncationsHandled<DataCellTypeParam>(FixtureBlock(c.fixture), c.fixture);
    }
}

TEST(DataCellTypeParamTest, FixturesMatchTheirGeneratorScript)
{
    // The script needs python3 with its struct module, so a machine without them skips the test
    // and does not fail it.
    if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    const std::string data = KM7_TEST_DATA_DIR;
    // A shell pipeline returns the status of its last command, here cmp. Zero therefore means that
    // the script's output equals defaults.txt byte for byte. If the script stops early, its
    // shortened output shows up as a difference.
    const std::string cmd = "python3 '" + data + "/make_fixtures.py' | cmp -s - '" + data + "/defaults.txt'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(DataCellTypeParamTest, StoredSizes)
{
    struct Case {
        DataType kind;
        DataType base;
        std::uint32_t size;
    };
    // The sizes add up from parts. A density over a spectrum has 146 bytes, the 126 of the
    // spectrum plus 20, and over an overall 111, which is 91 plus the same 20. Min/max adds 12,
    // giving 138. Undefined, ultrasound and the unassigned kind 40 have just the 12-byte header.
    const Case cases[] = {
        {DATA_TYPE_UNDEF, DATA_TYPE_WIDEBAND, 12},      {DATA_TYPE_WIDEBAND, DATA_TYPE_WIDEBAND, 91},
        {DATA_TYPE_SPEC, DATA_TYPE_WIDEBAND, 126},      {DATA_TYPE_TARVEL_POINT, DATA_TYPE_WIDEBAND, 357},
        {DATA_TYPE_DENSITY, DATA_TYPE_SPEC, 146},       {DATA_TYPE_MIN_MAX, DATA_TYPE_SPEC, 138},
        {DATA_TYPE_DENSITY, DATA_TYPE_WIDEBAND, 111},   {DATA_TYPE_ULTRASOUND, DATA_TYPE_WIDEBAND, 12},
        {static_cast<DataType>(40), DATA_TYPE_WIDEBAND, 12},
    };
    for (const Case& c : cases) {
        DataCellTypeParam p;
        p.dataType = c.kind;
        p.baseDataType = c.base;
        EXPECT_EQ(p.GetStoredSize(), c.size) << c.kind << "/" << c.base;
    }
}

TEST(DataCellTypeParamTest, LegacyCopiesOfAveragesLowpassAndResolution)
{
    // 300 averages: the 8-bit copy is capped, the count itself survives.
    DataCellTypeParam many;
    many.block.wideband.numAvg = 300;
    const Bytes bytes = WriteToBytes(many);
    // The sum gives offset 33, which is byte 21 of the kind block, the same byte that the edits
    // below change through b[21].
    EXPECT_EQ(bytes[12 + 4 + 4 + 4 + 4 + 1 + 4], 255);
    DataCellTypeParam read;
    ASSERT_TRUE(ReadFromBytes(read, bytes));
    EXPECT_EQ(read.block.wideband.numAvg, 300U);

    // numAvg missing (block ends before it) or stored as 1: the legacy byte 8 wins.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        std::uint32_t numAvg;
        float lowpass;
    };
    // Newer fields win over their legacy copies when they are present and meaningful. A count of 1
    // does not outrank the legacy byte, so 8 is taken. The old lowpass of 2000 is used only when
    // the block ends after 16 bytes; in the full block the later lowpass of 1000 replaces it.
    const Case cases[] = {
        {"numAvg missing", [](Bytes& b) { b[21] = 8; b.resize(67); }, 8, 1000.0f},
        {"numAvg 1, legacy 8", [](Bytes& b) { b[21] = 8; }, 8, 1000.0f},
        {"stopped after lowpassLegacy", [](Bytes& b) { Put(b, 12, 2000.0f); b.resize(16); }, 1, 2000.0f},
        {"stored lowpass overrides", [](Bytes& b) { Put(b, 12, 2000.0f); }, 1, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const DataCellTypeParam p = ReadEditedOverall(c.edit, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(p.block.wideband.numAvg, c.numAvg);
        EXPECT_EQ(p.block.wideband.lowpass, c.lowpass);
    }

    // Resolution 32 is stored with exponent 3; a block without the resolution reads 4 << 3.
    DataCellTypeParam aps = DefaultOfKind(DATA_TYPE_APS);
    aps.block.aps.resolution = 32;
    Bytes apsBytes = WriteToBytes(aps);
    EXPECT_EQ(aps.block.aps.resolutionLegacy, 3);
    // The exponent lies at offset 58 and the resolution 13 bytes later, at 71. Cutting the record
    // there leaves 71 bytes in total and 59 in the kind block. Both length words are set to match,
    // so the reader sees an older, shorter block and falls back on the exponent.
    const std::size_t legacyOffset = 12 + 4 + 4 + 1 + 1 + 36;
    EXPECT_EQ(apsBytes[legacyOffset], 3);
    const std::size_t resolutionOffset = legacyOffset + 1 + 4 + 4 + 4;
    apsBytes.resize(resolutionOffset);
    const auto cutKind = static_cast<std::uint32_t>(resolutionOffset - 12);
    const auto cutTotal = static_cast<std::uint32_t>(resolutionOffset);
    Put(apsBytes, 0, cutTotal);
    Put(apsBytes, 12, cutKind);
    DataCellTypeParam apsRead;
    ASSERT_TRUE(ReadFromBytes(apsRead, apsBytes));
    EXPECT_EQ(apsRead.block.aps.resolution, 32U);
}

TEST(DataCellTypeParamTest, WriteRefreshesReservedWordsAndLegacyFieldsInTheRecord)
{
    DataCellTypeParam p;
    p.block.wideband.reserved = 77;
    p.block.wideband.numAvg = 12;
    p.block.wideband.fs = 4096.0f;  // the rate 1000 Hz maps to: the legacy copy is kept
    WriteToBytes(p);
    // The reserved word is stored as the length of an empty block. The length counts its own four
    // bytes, so 77 is replaced by 4, in the record in memory as well.
    EXPECT_EQ(p.block.wideband.reserved, 4U);
    EXPECT_EQ(p.block.wideband.numAvgLegacy, 12);
    EXPECT_EQ(p.block.wideband.lowpassLegacy, 1000.0f);
    p.block.wideband.fs = 8192.0f;  // a sampling frequency of its own: no legacy copy
    WriteToBytes(p);
    EXPECT_EQ(p.block.wideband.lowpassLegacy, 0.0f);
}

TEST(DataCellTypeParamTest, OctaveEnumerationsBeyondTheirCountAreStoredAndReadAsZero)
{
    DataCellTypeParam p = DefaultOfKind(DATA_TYPE_OCTAVE_SPECTRUM);
    p.block.octaveSpectrum.octRange = 12;
    const Bytes bytes = WriteToBytes(p);
    // Unlike the legacy fields, an enumeration out of range is not corrected in memory. Only the
    // stored value becomes 0, so the record in use and its stored form differ afterwards.
    EXPECT_EQ(p.block.octaveSpectrum.octRange, 12);
    const std::size_t rangeOffset = 12 + 4 + 1 + 4;
    EXPECT_EQ(bytes[rangeOffset], 0);
    Bytes stored = bytes;
    // Puts the 12 directly into the bytes, which the writer would not do, to show that the reader
    // applies the limit on its own. The explicit 32-bit type replaces the whole field at offset
    // 21.
    Put(stored, rangeOffset, std::int32_t{12});
    DataCellTypeParam read;
    ASSERT_TRUE(ReadFromBytes(read, stored));
    EXPECT_EQ(read.block.octaveSpectrum.octRange, 0);
}

TEST(DataCellTypeParamTest, KindsThatCannotBeStoredFailWithError7)
{
    // One number from the gap between the kinds, the undefined kind and one number past the last
    // kind. GetStoredSize still gives 12 for undefined and for 40, so a size is no proof that a
    // record can be written.
    for (const DataType kind : {static_cast<DataType>(40), DATA_TYPE_UNDEF, static_cast<DataType>(55)}) {
        SCOPED_TRACE(kind);
        DataCellTypeParam p;
        p.dataType = kind;
        Bytes bytes;
        bytes.reserve(64);
        StreamMem out;
        out.AttachVector(&bytes);
        EXPECT_FALSE(p.Write(out));
        EXPECT_EQ(out.error, FileErrorCode::UnknownDatacell);

        // The smallest complete record: its total size of 12, then the kind, then a word left at
        // zero. Since the length is right, the kind alone is the cause of the failure.
        Bytes stored(12);
        Put(stored, 0, std::uint32_t{12});
        Put(stored, 4, static_cast<std::int32_t>(kind));
        DataCellTypeParam read;
        int error = 0;
        EXPECT_FALSE(ReadFromBytes(read, stored, &error));
        EXPECT_EQ(error, FileErrorCode::UnknownDatacell);
    }
    // A derived kind whose base is derived again is not storable either.
    Bytes nested(16);
    // For a derived kind the base kind follows the header, at offset 12. This makes a density
    // whose base is min/max, in a record of 16 bytes.
    Put(nested, 0, std::uint32_t{16});
    Put(nested, 4, std::int32_t{DATA_TYPE_DENSITY});
    Put(nested, 12, std::int32_t{DATA_TYPE_MIN_MAX});
    DataCellTypeParam read;
    int error = 0;
    EXPECT_FALSE(ReadFromBytes(read, nested, &error));
    EXPECT_EQ(error, FileErrorCode::UnknownDatacell);
}

TEST(DataCellTypeParamTest, UltrasoundReadsBackWithTheDefaultSettings)
{
    DataCellTypeParam read;
    // The stored record is just the header, yet it loads, unlike kind 40 with the same length.
    // With no kind block to read, the settings keep the overall defaults of a new record.
    ASSERT_TRUE(ReadFromBytes(read, FixtureBlock("kind_27")));
    EXPECT_EQ(read.dataType, DATA_TYPE_ULTRASOUND);
    EXPECT_EQ(read.block.wideband.lowpass, 1000.0f);
    EXPECT_EQ(read.block.wideband.numSamples, 4096);
}

TEST(DataCellTypeParamTest, OuterBlockEndingAfterTheHeaderKeepsOverallSettings)
{
    // The total size of 12 ends the record before a kind block. That counts as a short record and
    // not as an error: the kind is taken over as spectrum, while the settings stay as the
    // constructor made them. A loaded kind therefore does not prove that its own fields were
    // stored.
    Bytes header(12);
    Put(header, 0, std::uint32_t{12});
    Put(header, 4, std::int32_t{DATA_TYPE_SPEC});
    DataCellTypeParam read;
    ASSERT_TRUE(ReadFromBytes(read, header));
    EXPECT_EQ(read.dataType, DATA_TYPE_SPEC);
    EXPECT_TRUE(read.block.wideband.Equals(WidebandParam{}));
}

TEST(DataCellTypeParamTest, ReservedWordStoredAsDamagedBlockFails)
{
    // The reserved word of the overall block sits at offset 4+4+4+4+1+4+1+36+1 of the kind block.
    const std::size_t reservedOffset = 59;
    struct Case {
        std::uint32_t length;
        bool ok;
        int error;
    };
    // The word is read as a block length that includes itself. 4 is an empty block and 0 is
    // accepted too. 2 is too short to hold its own word, and 1000 reaches far beyond the 91-byte
    // record; the two failures have different error codes.
    const Case cases[] = {{0, true, 0}, {4, true, 0}, {2, false, 25}, {1000, false, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        DataCellTypeParam p;
        Bytes bytes = WriteToBytes(p);
        Put(bytes, 12 + reservedOffset, c.length);
        DataCellTypeParam read;
        int error = 0;
        EXPECT_EQ(ReadFromBytes(read, bytes, &error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(DataCellTypeParamTest, SameDefinitionFollowsPerKindFieldLists)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        DataType kind;
        std::function<void(DataCellTypeParam&)> editA;
        std::function<void(DataCellTypeParam&)> editB;
        bool same;
    };
    // Each case changes one thing and states whether the two records still count as the same
    // measurement. Some fields count only under a condition: centerFreq needs zoom and channel2
    // needs the full spectrum, so both sides set the flag and just the field differs. The lists
    // differ by kind: numAvgLegacy counts for an overall but not for a spectrum, and two NaN
    // values are equal for the APS frequency but not for the time highpass.
    const Case cases[] = {
        {"size words differ", DATA_TYPE_WIDEBAND, [](auto& p) { p.size = 1; }, [](auto&) {}, true},
        {"spectrum numAvgLegacy", DATA_TYPE_SPEC, [](auto& p) { p.block.spectrum.numAvgLegacy = 9; }, [](auto&) {},
         true},
        {"overall numAvgLegacy", DATA_TYPE_WIDEBAND, [](auto& p) { p.block.wideband.numAvgLegacy = 9; },
         [](auto&) {}, false},
        {"overall lowpassLegacy", DATA_TYPE_WIDEBAND, [](auto& p) { p.block.wideband.lowpassLegacy = 9; },
         [](auto&) {}, true},
        {"centerFreq without zoom", DATA_TYPE_SPEC, [](auto& p) { p.block.spectrum.centerFreq = 1; }, [](auto&) {},
         true},
        {"centerFreq with zoom", DATA_TYPE_SPEC,
         [](auto& p) { p.block.spectrum.zoomSpectrum = true; p.block.spectrum.centerFreq = 1; },
         [](auto& p) { p.block.spectrum.zoomSpectrum = true; }, false},
        {"zoom flags differ", DATA_TYPE_SPEC, [](auto& p) { p.block.spectrum.zoomSpectrum = true; }, [](auto&) {},
         false},
        {"window2 without full", DATA_TYPE_VFD_BEARING_SPEC, [](auto& p) { p.block.spectrum.window2.SetType(3); },
         [](auto&) {}, true},
        {"channel2 with full", DATA_TYPE_SPEC,
         [](auto& p) { p.block.spectrum.fullSpectrum = true; p.block.spectrum.channel2 = 3; },
         [](auto& p) { p.block.spectrum.fullSpectrum = true; }, false},
        {"order spectrum channel2", DATA_TYPE_ORDER_SPECTRUM, [](auto& p) { p.block.orderSpectrum.channel2 = 3; },
         [](auto&) {}, false},
        {"sound level octRange", DATA_TYPE_SOUND_LEVEL, [](auto& p) { p.block.soundLevel.octRange = 3; },
         [](auto&) {}, true},
        {"octave spectrum octRange", DATA_TYPE_OCTAVE_SPECTRUM, [](auto& p) { p.block.octaveSpectrum.octRange = 3; },
         [](auto&) {}, false},
        {"aps NaN frequency", DATA_TYPE_APS, [nan](auto& p) { p.block.aps.frequency = nan; },
         [nan](auto& p) { p.block.aps.frequency = nan; }, true},
        {"aps spare", DATA_TYPE_APS, [](auto& p) { p.block.aps.spare = 1; }, [](auto&) {}, false},
        {"aps valueType", DATA_TYPE_APS, [](auto& p) { p.block.aps.valueType = 1; }, [](auto&) {}, true},
        {"time NaN highpass", DATA_TYPE_TIME, [](auto& p) { p.block.time.highpass = NAN; },
         [](auto& p) { p.block.time.highpass = NAN; }, false},
        {"Tarvel velSpec centerFreq", DATA_TYPE_TARVEL_POINT,
         [](auto& p) { p.block.tarvelPoint.velSpec.centerFreq = 1; }, [](auto&) {}, true},
        {"Tarvel severity", DATA_TYPE_TARVEL_POINT,
         [](auto& p) { p.block.tarvelPoint.bearingSeverity.danger = 7; }, [](auto&) {}, false},
        {"tolvek demod time detect", DATA_TYPE_TOLVEK_DEMOD_TIME,
         [](auto& p) { p.block.tolvekDemodTime.detectTypeTolvek = 2; }, [](auto&) {}, true},
        {"subtype", DATA_TYPE_WIDEBAND, [](auto& p) { p.subtype = SUBTYPE_MANUAL_ENTRY; }, [](auto&) {}, false},
        {"kind 40", static_cast<DataType>(40), [](auto& p) { p.block.wideband.channel = 2; }, [](auto&) {}, true},
        {"density interval", DATA_TYPE_DENSITY, [](auto& p) { p.density.densityInterval = 3; }, [](auto&) {}, false},
        {"min/max interval", DATA_TYPE_MIN_MAX, [](auto& p) { p.density.densityInterval = 3; }, [](auto&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam a = DefaultOfKind(c.kind);
        DataCellTypeParam b = DefaultOfKind(c.kind);
        c.editA(a);
        c.editB(b);
        EXPECT_EQ(a.IsSameDefinition(b), c.same);
    }
    EXPECT_FALSE(DefaultOfKind(DATA_TYPE_DENSITY).IsSameDefinition(DefaultOfKind(DATA_TYPE_MIN_MAX)));
}

TEST(DataCellTypeParamTest, KindNames)
{
    EXPECT_EQ(GetDataTypeName(1), L"overall");
    // Short names are not simply shorter copies. The overall kind has an empty one, the demod and
    // tolvek ones end in a space, and the Tarvel point has its full name in both tables. A number
    // without a kind, such as 99, gives "undef".
    EXPECT_EQ(GetDataTypeShortName(1), L"");
    EXPECT_EQ(GetDataTypeName(5), L"undef");
    EXPECT_EQ(GetDataTypeShortName(8), L"undef");
    EXPECT_EQ(GetDataTypeShortName(12), L"g-demod ");
    EXPECT_EQ(GetDataTypeShortName(50), L"tolvek ");
    EXPECT_EQ(GetDataTypeShortName(51), L"tolvek g-demod ");
    EXPECT_EQ(GetDataTypeName(52), L"Tarvel point");
    EXPECT_EQ(GetDataTypeShortName(52), L"Tarvel point");
    EXPECT_EQ(GetDataTypeName(53), L"vfd bearing");
    EXPECT_EQ(GetDataTypeName(26), L"ir temperature");
    EXPECT_EQ(GetDataTypeName(99), L"undef");
    EXPECT_EQ(DataTypeShortNames[40], DataTypeNames[40]);
}

// Records whose stored timing values would overflow the derived rates and result sizes (a
// sampling frequency beyond a 32-bit rate, a line count that overflows when doubled, a negative
// one) are refused at load with "corrupted data"; the values at the edges still load, and so does
// a range far beyond its rate, whose line count stays bounded (it overflowed to -2^31).
TEST(DataCellTypeParamTest, DamagedTimingValuesAreRefusedAtLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        DataType kind;
        std::function<void(DataCellTypeParam&)> damage;
        bool loads;
    };
    // 2147483520 is the largest float below 2^31, so the pair around it marks the exact limit for
    // a rate. For spectrum lines the limit is 3276800, and one more is refused. 1391460352 lines
    // fit in 32 bits, but doubled for a full spectrum they give 2782920704, which does not.
    const Case cases[] = {
        {"overall fs 196608", DATA_TYPE_WIDEBAND, [](DataCellTypeParam& p) { p.block.wideband.fs = 196608.0f; }, true},
        {"overall fs just below 2^31", DATA_TYPE_WIDEBAND, [](DataCellTypeParam& p) { p.block.wideband.fs = 2147483520.0f; }, true},
        {"overall fs 2^31", DATA_TYPE_WIDEBAND, [](DataCellTypeParam& p) { p.block.wideband.fs = 2147483648.0f; }, false},
        {"time fs 1e30", DATA_TYPE_TIME, [](DataCellTypeParam& p) { p.block.time.fs = 1e30f; }, false},
        {"time fs NaN", DATA_TYPE_TIME, [nan](DataCellTypeParam& p) { p.block.time.fs = nan; }, false},
        {"tolvek time fs -1e10", DATA_TYPE_TOLVEK_TIME, [](DataCellTypeParam& p) { p.block.tolvekTime.fs = -1e10f; }, false},
        {"tolvek spectrum fs infinite", DATA_TYPE_TOLVEK_SPEC,
         [](DataCellTypeParam& p) { p.block.tolvekSpec.fs = std::numeric_limits<float>::infinity(); }, false},
        {"full spectrum of the largest span", DATA_TYPE_SPEC,
         [](DataCellTypeParam& p) { p.block.spectrum.fullSpectrum = true; p.block.spectrum.lines = 3276800; }, true},
        {"full spectrum of -2^31 lines", DATA_TYPE_SPEC,
         [](DataCellTypeParam& p) { p.block.spectrum.fullSpectrum = true; p.block.spectrum.lines = INT32_MIN; }, false},
        {"spectrum beyond the largest span", DATA_TYPE_SPEC, [](DataCellTypeParam& p) { p.block.spectrum.lines = 3276801; }, false},
        {"order spectrum of 0 lines", DATA_TYPE_ORDER_SPECTRUM, [](DataCellTypeParam& p) { p.block.orderSpectrum.lines = 0; }, true},
        {"full order spectrum of 1,391,460,352 lines", DATA_TYPE_ORDER_SPECTRUM,
         [](DataCellTypeParam& p) { p.block.orderSpectrum.fullSpectrum = true; p.block.orderSpectrum.lines = 1391460352; }, false},
        {"order spectrum of -1 lines", DATA_TYPE_ORDER_SPECTRUM, [](DataCellTypeParam& p) { p.block.orderSpectrum.lines = -1; }, false},
        {"time of -5 samples", DATA_TYPE_TIME, [](DataCellTypeParam& p) { p.block.time.numSamples = -5; }, false},
        // The range is no rate: it loads, and its line count stays within the transform's half.
        {"frequency response to 1e30 Hz", DATA_TYPE_FRESP, [](DataCellTypeParam& p) { p.block.fresp.range = 1e30f; }, true},
        {"frequency response to 4e12 Hz over 6400 lines", DATA_TYPE_FRESP,
         [](DataCellTypeParam& p) { p.block.fresp.range = 4e12f; p.block.fresp.lines = 6400; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataCellTypeParam p = DefaultOfKind(c.kind);
        c.damage(p);
        bool written = false;
        const Bytes bytes = WriteToBytes(p, &written);
        // The writer stores damaged values without complaint. The limits are applied when reading,
        // so the write has to succeed for the case to test anything.
        ASSERT_TRUE(written);
        DataCellTypeParam read;
        int error = 0;
        EXPECT_EQ(ReadFromBytes(read, bytes, &error), c.loads);
        if (c.loads) {
            // A wrapped 32-bit result would typically show up as a negative number, so the signs
            // reveal an overflow. The point count has to be positive even for the order spectrum
            // of 0 lines.
            EXPECT_GT(read.GetPointCount(), 0);
            EXPECT_GE(read.GetSampleRate(), 0);
        } else {
            EXPECT_EQ(error, FileErrorCode::CorruptedData);
            EXPECT_EQ(FileErrorDefaultText(error), L"Corrupted Data");
        }
    }
}
