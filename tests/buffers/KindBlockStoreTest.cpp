/*
 * Fills a store of each block kind with known values, saves it, carries the bytes through a data
 * file and a history scan, and requires the loaded store to save the same bytes again. A table of
 * KindCase rows drives this round trip and the one through the legacy payload. The separate tests
 * fix the details behind it: which arrays a stored size implies, what a failed or short read
 * leaves behind, reset images, decibel conversion and derived scales. Some kinds take their values
 * from the history entry instead of the file's data part.
 */
#include "buffers/KindBlockStore.hpp"

#include "buffers/DataFile.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace k6120;

namespace {

constexpr std::uint32_t KIND_BLOCK_STORE_POINT = 7;
constexpr std::uint64_t KIND_BLOCK_STORE_T0 = 133500000000000000ULL;

DataCellTypeParam SettingsOf(std::int32_t type)
{
    DataCellTypeParam settings;
    settings.dataType = static_cast<DataType>(type);
    settings.LoadKindDefaults();
    return settings;
}

// Saves into memory and also checks that the reported count equals the bytes that arrived, even
// when the save fails. Without ok, the caller learns nothing of a failed save.
std::vector<std::uint8_t> SaveToBytes(KindBlockStore& store, std::int32_t n, bool* ok = nullptr)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    std::uint32_t written = 0;
    const bool saved = store.Save(stream, n, written);
    if (ok != nullptr)
        *ok = saved;
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

// Multiples of 0.25 are exact in a double, so values can be compared bit for bit. Arrays start
// 1000 apart, and 1600 lines span only 400, so arrays swapped by mistake cannot look alike.
double Pattern(std::size_t i, std::size_t array) { return 0.25 * static_cast<double>(i) + 1000.0 * static_cast<double>(array) - 3.5; }

// One kind: the type id its blocks are stored under, a line count, a fresh store and a filler.
struct KindCase {
    const char* name;
    // Not a one-to-one match with the store: the Aps and Smax rows use the same store under
    // different type ids.
    std::int32_t type;
    std::int32_t lines;
    std::function<std::unique_ptr<KindBlockStore>()> make;
    // Receives the line count for kinds that size themselves by it; fillers of fixed-size kinds
    // ignore it.
    std::function<void(KindBlockStore&, std::int32_t)> fill;
};

// GoogleTest finds this by overload and prints the name in messages; otherwise it would dump the
// bytes of the struct.
void PrintTo(const KindCase& kind, std::ostream* out) { *out << kind.name; }

void FillLineArrays(KindBlockStore& store, std::int32_t n)
{
    // Casting to a reference throws if the row pairs this filler with another store, so a wrong
    // table entry cannot pass unnoticed.
    auto& s = dynamic_cast<LineArraysStore&>(store);
    ASSERT_TRUE(s.Resize(n));
    for (std::size_t a = 0; a < s.arrays.size(); ++a)
        for (std::size_t i = 0; i < s.arrays[a].size(); ++i)
            s.arrays[a][i] = Pattern(i, a);
    // Wraps past 255: index 86 gives 258, stored as 2.
    for (std::size_t i = 0; i < s.flags.size(); ++i)
        s.flags[i] = static_cast<std::uint8_t>(i * 3);
}

void FillValues(KindBlockStore& store, std::int32_t)
{
    auto& s = dynamic_cast<ValueKindStore&>(store);
    for (std::size_t i = 0; i < s.values.size(); ++i)
        s.values[i] = Pattern(i, 9);
}

// Adding a kind here puts it through both round-trip tests. The name also becomes part of the test
// name, so it has to be unique and made of letters and digits.
std::vector<KindCase> AllKinds()
{
    using L = LineArraysStore::Kind;
    using V = ValueKindStore::Kind;
    return {
        {"Static", DATA_TYPE_WIDEBAND, 1, [] { return std::make_unique<ValueKindStore>(V::Static); }, FillValues},
        {"Aps", DATA_TYPE_APS, 1, [] { return std::make_unique<ValueKindStore>(V::Aps); }, FillValues},
        {"Smax", DATA_TYPE_COMPLEX_SMAX, 1, [] { return std::make_unique<ValueKindStore>(V::Aps); }, FillValues},
        {"Gaps", DATA_TYPE_CENTER_LINE, 1, [] { return std::make_unique<ValueKindStore>(V::Gaps); }, FillValues},
        {"PhaseShift", DATA_TYPE_PHASE_SHIFT, 1, [] { return std::make_unique<ValueKindStore>(V::PhaseShift); }, FillValues},
        {"Ultrasound", DATA_TYPE_ULTRASOUND, 1, [] { return std::make_unique<ValueKindStore>(V::Ultrasound); }, FillValues},
        {"Binary", DATA_TYPE_BINARY_INPUT, 1, [] { return std::make_unique<BinaryStore>(); },
            [](KindBlockStore& s, std::int32_t) { dynamic_cast<BinaryStore&>(s).state = 1; }},
        {"Time", DATA_TYPE_TIME, 1024, [] { return std::make_unique<LineArraysStore>(L::Time); }, FillLineArrays},
        {"TolvekNew", DATA_TYPE_TOLVEK_TIME, 512, [] { return std::make_unique<LineArraysStore>(L::TolvekNew); }, FillLineArrays},
        {"Orbit", DATA_TYPE_ORBIT, 300, [] { return std::make_unique<LineArraysStore>(L::Orbit); }, FillLineArrays},
        {"Ceps", DATA_TYPE_CEPSTRUM, 400, [] { return std::make_unique<LineArraysStore>(L::Ceps); }, FillLineArrays},
        {"Octave", DATA_TYPE_OCTAVE_SPECTRUM, 30, [] { return std::make_unique<OctaveStore>(); },
            [](KindBlockStore& store, std::int32_t n) {
                auto& s = dynamic_cast<OctaveStore&>(store);
                ASSERT_TRUE(s.Resize(n));
                // Runs over the whole block, which holds three leading values besides the bands:
                // 33 values for 30 bands.
                for (std::size_t i = 0; i < s.block.size(); ++i)
                    s.block[i] = Pattern(i, 1);
            }},
        {"Spec", DATA_TYPE_SPEC, 1600, [] { return std::make_unique<SpecStore>(); },
            [](KindBlockStore& store, std::int32_t n) {
                auto& s = dynamic_cast<SpecStore&>(store);
                ASSERT_TRUE(s.Resize(n));
                for (std::int32_t i = 0; i < n; ++i) {
                    s.values[i] = Pattern(i, 0);
                    s.second[i] = Pattern(i, 1);
                }
                // With both optional arrays present the block has its largest form, four arrays of
                // 1600 doubles or 51200 bytes.
                s.optionalA.assign(n, 0.5);
                s.optionalB.assign(n, -0.5);
            }},
        {"Orda", DATA_TYPE_ORDERS, 11, [] { return std::make_unique<OrdaStore>(); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<OrdaStore&>(store);
                for (std::size_t i = 0; i < 11; ++i) {
                    s.amplitudes[i] = Pattern(i, 0);
                    s.phases[i] = Pattern(i, 1);
                }
                // Only the first optional array is set, so this row covers the middle size of 264
                // bytes.
                s.optionalA.assign(11, 2.0);
            }},
        {"FOrbit", DATA_TYPE_FILTERED_ORBIT, 11, [] { return std::make_unique<FOrbitStore>(); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<FOrbitStore&>(store);
                for (std::size_t a = 0; a < 4; ++a)
                    for (std::size_t i = 0; i < 11; ++i)
                        s.arrays[a][i] = Pattern(i, a);
            }},
        {"Verdix", DATA_TYPE_VERDIX, 1, [] { return std::make_unique<VerdixStore>(false); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<VerdixStore&>(store);
                for (std::size_t i = 0; i < VERDIX_RECORD_SIZE; ++i)
                    s.verdix[i] = static_cast<std::uint8_t>(i + 1);
            }},
        {"Tarvel", DATA_TYPE_TARVEL_POINT, 1, [] { return std::make_unique<VerdixStore>(true); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<VerdixStore&>(store);
                s.verdix[3] = 9;
                s.tarvel[200] = 0x5a;
                // The last byte of the 2244-byte record, so a load that stops short of the end is
                // noticed.
                s.tarvel[2243] = 0xa5;
            }},
        {"Mca", DATA_TYPE_MCSA, 1, [] { return std::make_unique<McaStore>(); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<McaStore&>(store);
                // The product is formed in 64 bits and cut back to 32. The four bytes of the first
                // word differ, so a wrong byte order would show.
                for (std::size_t i = 0; i < s.record.size(); ++i)
                    s.record[i] = static_cast<std::uint32_t>(0x01020304U * (i + 1));
            }},
        {"Density", DATA_TYPE_DENSITY, 1, [] { return std::make_unique<DensityStore>(); },
            [](KindBlockStore& store, std::int32_t) {
                auto& s = dynamic_cast<DensityStore&>(store);
                // Covers both signs, zero, and values below and above 1.
                for (double x : {0.001, 0.5, 1.0, 7.0, -3.0, 0.0, 100.0})
                    s.histogram.Add(x);
            }},
    };
}

class KindRoundTripTest : public ::testing::TestWithParam<KindCase> {
protected:
    km7test::TempDir m_dir;
};

// Every kind's block goes into a data file, comes back through a rescan, and saves again to the
// same bytes.
TEST_P(KindRoundTripTest, SavesAndLoadsByteExact)
{
    const KindCase& kind = GetParam();
    auto original = kind.make();
    kind.fill(*original, kind.lines);
    bool saved = false;
    const auto bytes = SaveToBytes(*original, kind.lines, &saved);
    ASSERT_TRUE(saved);
    // The size a store announces has to match what it really writes.
    ASSERT_EQ(static_cast<std::int32_t>(bytes.size()), original->DataSize(kind.lines));

    DataCellTypeParam settings = SettingsOf(kind.type);
    // A density block also names the type its values were taken from, so this row sets one.
    if (kind.type == DATA_TYPE_DENSITY)
        settings.baseDataType = DATA_TYPE_WIDEBAND;
    ChannelSetup channels;
    // The history must know binary inputs to keep their state byte.
    const utils::HookRegistration describe = DescribeHistoryKind.Register(
        [](const DataCellTypeParam& s, HistoryKind& k) { k.binaryInput = s.dataType == DATA_TYPE_BINARY_INPUT; });
    {
        DataFile file;
        ASSERT_TRUE(file.Create(m_dir.Wide(), KIND_BLOCK_STORE_POINT));
        for (int block = 0; block < 3; ++block) {
            BlockHeader header;
            header.Init();
            header.pointId = KIND_BLOCK_STORE_POINT;
            header.timeStamp = KIND_BLOCK_STORE_T0 + static_cast<std::uint64_t>(block) * 10000000ULL;
            header.lineCount = kind.lines;
            header.sampleForm = 1;  // Tolvek samples stored as one array
            // No predecessor is passed, so each of the three blocks stores its own records.
            ASSERT_TRUE(file.AppendBlock(header, settings, channels, nullptr, bytes));
        }
    }

    DataFile file;
    DataBufferHistory history;
    ASSERT_TRUE(file.Open(m_dir.Wide(), KIND_BLOCK_STORE_POINT, settings, channels, history));
    ASSERT_EQ(history.Count(), 3U);
    // The middle block has neighbours on both sides, so a wrong offset or length reads foreign
    // bytes.
    const BlockEntry& entry = history.At(1);
    BlockReader reader;
    ASSERT_TRUE(file.ReadBlock(entry, reader));
    ASSERT_EQ(reader.Size(), bytes.size());

    auto loaded = kind.make();
    // The arrays are sized from the stored header before the load, as the line count is not taken
    // from the test's table here.
    ASSERT_TRUE(loaded->Resize(entry.header.lineCount));
    // The entry pointer is what lets kinds with values in the history find them; the tests that
    // load only from a data part leave it out.
    const KindBlockSource source{entry.header, entry.settings, entry.channels, &entry};
    if (loaded->ValuesInHistory()) {
        // These kinds never read the file: their values come from the history scan.
        ASSERT_TRUE(loaded->Load(source, {}));
    } else {
        ASSERT_TRUE(loaded->Load(source, std::span(reader.Data().data(), reader.Size())));
    }
    // Comparing saved bytes covers whatever the kind stores, without a separate comparison for
    // each store.
    EXPECT_EQ(SaveToBytes(*loaded, kind.lines), bytes);
}

// The legacy objects' payload form carries the same block back and forth.
TEST_P(KindRoundTripTest, LegacyPayloadCarriesTheBlock)
{
    const KindCase& kind = GetParam();
    auto original = kind.make();
    kind.fill(*original, kind.lines);
    const auto payload = original->LegacyImage(kind.lines);
    // An empty payload would make the comparison below succeed without proving anything.
    ASSERT_FALSE(payload.empty());
    auto copy = kind.make();
    ASSERT_TRUE(copy->FromLegacyImage(kind.lines, payload));
    EXPECT_EQ(copy->LegacyImage(kind.lines), payload);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, KindRoundTripTest, ::testing::ValuesIn(AllKinds()),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Stands in for a header read from a file. Both sizes are set by hand, so a test can make them
// disagree with the bytes it passes.
BlockHeader HeaderWith(std::int32_t lines, std::int32_t dataBytes)
{
    BlockHeader header;
    header.Init();
    header.lineCount = lines;
    header.dataBytes = dataBytes;
    return header;
}

// A data part shorter than the kind reads is a failed read: false, and nothing of the block
// shown before remains in the arrays.
TEST(KindBlockStoreTest, FailedReadZeroesArraysInsteadOfKeepingTheOldBlock)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_TIME);
    const ChannelSetup channels;
    LineArraysStore store(LineArraysStore::Kind::Time);
    ASSERT_TRUE(store.Resize(4));
    store.arrays[0] = {1, 2, 3, 4};
    // Four lines need 4 * (8 + 1) = 36 bytes; these 32 hold the samples but none of the flag
    // bytes.
    std::vector<std::uint8_t> shortPart(4 * 8);  // the samples without their flags
    const BlockHeader header = HeaderWith(4, 36);
    EXPECT_FALSE(store.Load({header, settings, channels}, shortPart));
    EXPECT_EQ(store.arrays[0], (std::vector<double>{0, 0, 0, 0}));

    SpecStore spec;
    ASSERT_TRUE(spec.Resize(2));
    spec.values = {5, 6};
    spec.optionalA = {1, 1};
    // Two lines of two arrays take 32 bytes, so 24 leaves the second array incomplete.
    std::vector<std::uint8_t> specPart(24);
    EXPECT_FALSE(spec.Load({HeaderWith(2, 32), settings, channels}, specPart));
    EXPECT_EQ(spec.values, (std::vector<double>{0, 0}));
    // Optional arrays are emptied rather than zeroed, since their presence alone changes the size
    // and the array list.
    EXPECT_TRUE(spec.optionalA.empty());

    VerdixStore tarvel(true);
    tarvel.tarvel[10] = 0x77;
    std::vector<std::uint8_t> tarvelPart(79 + 100);
    // Here header and data part agree on 179 bytes, but the record needs more. The failure brings
    // back the reset image, which is not all zeros.
    EXPECT_FALSE(tarvel.Load({HeaderWith(1, 179), settings, channels}, tarvelPart));
    EXPECT_EQ(tarvel.tarvel, TarvelRecordReset());
}

// The stored size decides which of the spectrum's arrays a block holds.
TEST(KindBlockStoreTest, SpectrumOptionalArraysFollowTheStoredSize)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_SPEC);
    const ChannelSetup channels;
    const std::int32_t n = 3;
    // Four arrays of three values numbered 1 to 12, so the second array starts with 4.
    std::vector<double> doubles(4 * n);
    for (std::size_t i = 0; i < doubles.size(); ++i)
        doubles[i] = static_cast<double>(i + 1);
    std::vector<std::uint8_t> dataPart(doubles.size() * 8);
    std::memcpy(dataPart.data(), doubles.data(), dataPart.size());

    // Expected lengths of the optional arrays, the number of arrays listed, and the first value of
    // the second array.
    struct Row {
        std::int32_t dataBytes;
        std::size_t aSize, bSize, listed;
        double second0;
    };
    for (const Row& row : {Row{8 * n, 0, 0, 2, 0.0}, Row{16 * n, 0, 0, 2, 4.0}, Row{24 * n, 3, 0, 3, 4.0},
             Row{32 * n, 3, 3, 4, 4.0}}) {
        SpecStore spec;
        ASSERT_TRUE(spec.Resize(n));
        // A leftover 99 would show that the load skipped the second array. With only 8 * n bytes
        // stored it must become 0.
        spec.second.assign(n, 99.0);
        const BlockHeader header = HeaderWith(n, row.dataBytes);
        ASSERT_TRUE(spec.Load({header, settings, channels}, std::span(dataPart.data(), static_cast<std::size_t>(row.dataBytes))))
            << row.dataBytes;
        EXPECT_EQ(spec.values[0], 1.0);
        EXPECT_EQ(spec.second[0], row.second0) << row.dataBytes;
        EXPECT_EQ(spec.optionalA.size(), row.aSize) << row.dataBytes;
        EXPECT_EQ(spec.optionalB.size(), row.bSize) << row.dataBytes;
        KindArrayLists lists;
        spec.ListArrays(lists);
        EXPECT_EQ(lists.values.size(), row.listed) << row.dataBytes;
        // Saving always writes the two basic arrays, so a block that came with 8 * n bytes grows
        // to 16 * n when stored again.
        EXPECT_EQ(spec.DataSize(n), row.dataBytes < 16 * n ? 16 * n : row.dataBytes);
    }
}

TEST(KindBlockStoreTest, OptionalArrayListsOfSpectrumAndOrderAnalysisDiffer)
{
    SpecStore spec;
    ASSERT_TRUE(spec.Resize(4));
    spec.optionalB.assign(4, 1.0);
    KindArrayLists lists;
    spec.ListArrays(lists);
    ASSERT_EQ(lists.values.size(), 3U);
    // The spectrum lists its second optional array even when the first is absent, so position 2
    // does not tell which of the two it is.
    EXPECT_EQ(lists.values[2], spec.optionalB.data());

    OrdaStore orda;
    orda.optionalB.assign(11, 1.0);
    // The same lists object still holds three entries from the spectrum; the count of 2 below
    // shows that it is refilled, not extended. Order analysis does not list the second optional
    // array without the first.
    orda.ListArrays(lists);
    EXPECT_EQ(lists.values.size(), 2U);
}

TEST(KindBlockStoreTest, OrderAnalysisSizeCountsOnlyWholeOptionalArrays)
{
    OrdaStore orda;
    // Two arrays of 11 doubles make 176 bytes even for a line count of 0, so the argument does not
    // matter here. Each complete optional array adds 88.
    EXPECT_EQ(orda.DataSize(0), 176);
    orda.optionalA.assign(11, 1.0);
    EXPECT_EQ(orda.DataSize(0), 264);
    orda.optionalB.assign(11, 1.0);
    EXPECT_EQ(orda.DataSize(0), 352);
    // Ten values are one short of a full array, so the size drops back to 264.
    orda.optionalB.assign(10, 1.0);
    EXPECT_EQ(orda.DataSize(0), 264);
}

TEST(KindBlockStoreTest, ArraysGrowAndNeverShrink)
{
    LineArraysStore time(LineArraysStore::Kind::Time);
    ASSERT_TRUE(time.Resize(1024));
    const double* samples = time.arrays[0].data();
    ASSERT_TRUE(time.Resize(512));
    EXPECT_EQ(time.Capacity(), 1024);
    // The buffer has not moved, so pointers taken before a smaller Resize stay usable.
    EXPECT_EQ(time.arrays[0].data(), samples);

    OctaveStore octave;
    ASSERT_TRUE(octave.Resize(30));
    EXPECT_EQ(octave.block.size(), 33U);
    KindArrayLists lists;
    octave.ListArrays(lists);
    EXPECT_EQ(lists.leadingValues, 3);
    // The bands start behind the three leading values, so code working on bands must not start
    // from the block itself.
    EXPECT_EQ(octave.Bands(), octave.block.data() + 3);

    // A request whose byte size does not fit in 32 bits fails like an exhausted heap.
    LineArraysStore huge(LineArraysStore::Kind::Ceps);
    EXPECT_FALSE(huge.Resize(std::numeric_limits<std::int32_t>::max()));
}

TEST(KindBlockStoreTest, SpectrumExtraArrayFollowsTheLineSetting)
{
    DataCellTypeParam settings = SettingsOf(DATA_TYPE_SPEC);
    std::int32_t lines = 1600;
    settings.SetLines(&lines);
    // The result fits a factor of 2.56: 1600 * 2.56 = 4096. The second request lies one above
    // 3276800, whose product is 8388608, and the result stays at that number.
    EXPECT_EQ(SpecStore::ExtraCountOf(settings), 4096);
    lines = 3276801;
    settings.SetLines(&lines);
    EXPECT_EQ(SpecStore::ExtraCountOf(settings), 8388608);
    EXPECT_EQ(SpecStore::ExtraCountOf(SettingsOf(DATA_TYPE_TIME)), 0);
}

TEST(KindBlockStoreTest, LevelsStoredInDecibelsLoadAsLinearValues)
{
    DataCellTypeParam settings = SettingsOf(DATA_TYPE_OCTAVE_SPECTRUM);
    const double r = GetDbReference(settings.GetUnitOrNone());
    const ChannelSetup channels;
    OctaveStore octave;
    // One band plus the three leading values, which matches the 32 bytes in the header.
    std::vector<double> stored{20.0, 0.0, 40.0, 20.0};
    std::vector<std::uint8_t> part(stored.size() * 8);
    std::memcpy(part.data(), stored.data(), part.size());
    BlockHeader header = HeaderWith(1, 32);
    header.linearValues = 0;
    ASSERT_TRUE(octave.Load({header, settings, channels}, part));
    // The conversion is reference * 10^(level / 20): 20 dB gives 10 * r and 40 dB gives 100 * r.
    // The leading values are converted too.
    EXPECT_DOUBLE_EQ(octave.block[0], 10.0 * r);
    EXPECT_DOUBLE_EQ(octave.block[2], 100.0 * r);
    // With the flag set the numbers are already linear and load unchanged.
    header.linearValues = 1;
    ASSERT_TRUE(octave.Load({header, settings, channels}, part));
    EXPECT_EQ(octave.block[0], 20.0);

    // Sound levels only: an overall value in dB form stays as stored.
    BlockEntry entry;
    entry.values = {20.0};
    ValueKindStore level(ValueKindStore::Kind::Static);
    DataCellTypeParam sound = SettingsOf(DATA_TYPE_SOUND_LEVEL);
    header.linearValues = 0;
    // The data part is empty because this kind takes its value from the history entry.
    ASSERT_TRUE(level.Load({header, sound, channels, &entry}, {}));
    EXPECT_DOUBLE_EQ(level.values[0], 10.0 * GetDbReference(sound.GetUnitOrNone()));
    ValueKindStore overall(ValueKindStore::Kind::Static);
    ASSERT_TRUE(overall.Load({header, SettingsOf(DATA_TYPE_WIDEBAND), channels, &entry}, {}));
    // The same entry and the same flag as above, yet no conversion: the data type decides.
    EXPECT_EQ(overall.values[0], 20.0);
}

TEST(KindBlockStoreTest, MissingHistoryValuesLoadAsZero)
{
    BlockEntry entry;
    // Only one value, while the store holds four.
    entry.values = {3.0};
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_APS);
    const ChannelSetup channels;
    const BlockHeader header = HeaderWith(1, 8);
    ValueKindStore aps(ValueKindStore::Kind::Aps);
    ASSERT_TRUE(aps.Load({header, settings, channels, &entry}, {}));
    EXPECT_EQ(aps.values[0], 3.0);
    EXPECT_EQ(aps.values[1], 0.0);
    // The first two slots come from the history, and a missing one reads 0. The other two are not
    // filled from it and stay without a value.
    EXPECT_TRUE(IsNoValue(aps.values[2]));
    EXPECT_TRUE(IsNoValue(aps.values[3]));
}

TEST(KindBlockStoreTest, ShortVerdixBlockKeepsTheResetTail)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_VERDIX);
    const ChannelSetup channels;
    VerdixStore verdix(false);
    std::vector<std::uint8_t> part(40, 0xee);
    // A short block is accepted here, unlike a short Tarvel record: the stored bytes are laid over
    // the reset image.
    ASSERT_TRUE(verdix.Load({HeaderWith(1, 40), settings, channels}, part));
    EXPECT_EQ(verdix.verdix[39], 0xee);
    EXPECT_EQ(verdix.verdix[40], 0);
    double overall = 0;
    // Offset 70 is not aligned for a double, so the value is copied out rather than read through a
    // cast pointer.
    std::memcpy(&overall, &verdix.verdix[70], 8);
    EXPECT_EQ(overall, DBL_MAX);
}

template <typename T>
T At(const std::uint8_t* bytes, std::size_t offset)
{
    T value;
    // Copying works at any offset; the record places fields at odd positions such as 5 and 237,
    // where a direct read would be undefined.
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

TEST(KindBlockStoreTest, TarvelRecordHasItsExactResetImage)
{
    const auto record = TarvelRecordReset();
    const std::uint8_t* r = record.data();
    // The record begins with its own size: 116 bytes of head, six parts of 354 and a closing 4 add
    // up to 2244.
    EXPECT_EQ(At<std::int32_t>(r, 0), 2244);
    // Four entries of 28 bytes follow the size field and end at 116, where the six large parts
    // begin.
    for (std::size_t at : {4U, 32U, 60U, 88U}) {
        EXPECT_EQ(At<std::int32_t>(r, at), 28);
        EXPECT_EQ(At<double>(r, at + 4), DBL_MAX);
        EXPECT_EQ(At<std::int32_t>(r, at + 12), 8192);
        EXPECT_EQ(At<std::int32_t>(r, at + 16), 0);
        EXPECT_EQ(At<std::int64_t>(r, at + 20), 0);
    }
    for (std::size_t b = 0; b < 6; ++b) {
        const std::uint8_t* v = r + 116 + b * 354;
        EXPECT_EQ(At<std::int32_t>(v, 0), 354);
        EXPECT_EQ(v[4], 0);
        // Four entries of 57 bytes start at offset 5 and end at 233, where the 45-byte entry
        // follows.
        for (std::size_t at : {5U, 62U, 119U, 176U}) {
            EXPECT_EQ(At<std::int32_t>(v, at), 57);
            for (std::size_t z = 4; z < 25; ++z)
                EXPECT_EQ(v[at + z], 0);
            EXPECT_EQ(At<double>(v, at + 25), DBL_MAX);
            EXPECT_EQ(At<double>(v, at + 33), std::numeric_limits<double>::infinity());
            EXPECT_EQ(At<double>(v, at + 41), -std::numeric_limits<double>::infinity());
            EXPECT_EQ(At<float>(v, at + 49), 0.0f);
            EXPECT_EQ(At<float>(v, at + 53), 0.0f);
        }
        EXPECT_EQ(At<std::int32_t>(v, 233), 45);
        EXPECT_EQ(At<double>(v, 237), 0.0);
        EXPECT_EQ(At<std::int32_t>(v, 245), 8192);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(At<double>(v, 249 + 8 * i), DBL_MAX);
        EXPECT_EQ(At<std::int32_t>(v, 273), 0);
        EXPECT_EQ(v[277], 0);
        // This entry starts where the previous one ends, 233 + 45 = 278, and its 32 bytes reach to
        // 310. The remaining 44 bytes up to 354 are zero.
        EXPECT_EQ(At<std::int32_t>(v, 278), 32);
        EXPECT_EQ(At<double>(v, 282), 0.0);
        EXPECT_EQ(At<double>(v, 290), 2.0);
        EXPECT_EQ(At<double>(v, 298), 4.0);
        EXPECT_EQ(At<std::int32_t>(v, 306), 0);
        for (std::size_t z = 310; z < 354; ++z)
            EXPECT_EQ(v[z], 0);
    }
    EXPECT_EQ(At<std::int32_t>(r, 2240), 0);
}

TEST(KindBlockStoreTest, TolvekNewPicksTheLargerCandidateOnEvenLines)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_TOLVEK_TIME);
    const ChannelSetup channels;
    // A = 5, 1, 5, 1; B = 2, 8, 2, 8; |A[0]| > |B[0]|: even lines from A, odd ones from B.
    std::vector<double> doubles{5, 1, 5, 1, 2, 8, 2, 8};
    // Two arrays of four doubles and four flag bytes, 68 bytes in all.
    std::vector<std::uint8_t> part(doubles.size() * 8 + 4);
    std::memcpy(part.data(), doubles.data(), doubles.size() * 8);
    BlockHeader header = HeaderWith(4, 36);
    // Form 0 means two candidate arrays to merge; form 1, used below, means a single array taken
    // as it is.
    header.sampleForm = 0;
    LineArraysStore store(LineArraysStore::Kind::TolvekNew);
    ASSERT_TRUE(store.Load({header, settings, channels}, part));
    EXPECT_EQ(store.arrays[0], (std::vector<double>{5, 8, 5, 8}));
    header.sampleForm = 1;
    // One array and its flags: 4 * (8 + 1) = 36 bytes.
    std::vector<std::uint8_t> plain(4 * 9);
    std::memcpy(plain.data(), doubles.data(), 32);
    ASSERT_TRUE(store.Load({header, settings, channels}, plain));
    EXPECT_EQ(store.arrays[0], (std::vector<double>{5, 1, 5, 1}));
}

TEST(KindBlockStoreTest, ProbeSignalsTurnIntoXAndY)
{
    double x = 0, y = 0;
    // Probes at 0 and 90 degrees.
    ProbeToXY(0.0f, 90.0f, 2.0, 3.0, x, y);
    // With these angles the expression comes to (1 * 3 - 0 * 2) / -1 = -3 for x and (1 * 2 - 0 *
    // 3) / -1 = -2 for y. The divisor is the sine of the angle difference, which nears 0 as the
    // probes become parallel.
    EXPECT_NEAR(x, (std::cos(0.0) * 3.0 - std::cos(M_PI / 2) * 2.0) / std::sin(-M_PI / 2), 1e-12);
    EXPECT_NEAR(y, (std::sin(M_PI / 2) * 2.0 - std::sin(0.0) * 3.0) / std::sin(-M_PI / 2), 1e-12);
    // Nearly parallel probes and missing inputs give no position.
    ProbeToXY(0.0f, 20.0f, 2.0, 3.0, x, y);
    EXPECT_TRUE(IsNoValue(x) && IsNoValue(y));
    ProbeToXY(0.0f, 90.0f, DBL_MAX, 3.0, x, y);
    EXPECT_TRUE(IsNoValue(x) && IsNoValue(y));

    ValueKindStore gaps(ValueKindStore::Kind::Gaps);
    // The first two values are the probe signals; the last two are places for the computed x and
    // y.
    gaps.values = {2.0, 3.0, 0.0, 0.0};
    ChannelSetup channels;
    channels.dcChannels.resize(2);
    channels.dcChannels[0].angle = 0.0f;
    channels.dcChannels[1].angle = 90.0f;
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_CENTER_LINE);
    const BlockHeader header = HeaderWith(1, 16);
    // Takes the angles from the DC channels, so both must be present for a position to come out.
    gaps.Recompute({header, settings, channels});
    EXPECT_NEAR(gaps.values[2], -3.0, 1e-12);
    EXPECT_NEAR(gaps.values[3], -2.0, 1e-12);
}

TEST(KindBlockStoreTest, ScalesIgnoreMissingValues)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_ORDERS);
    const ChannelSetup channels;
    const BlockHeader header = HeaderWith(11, 176);
    OrdaStore orda;  // all no value after reset
    orda.Recompute({header, settings, channels});
    // With no usable value the scale falls back to 1, so DBL_MAX never becomes a scale.
    EXPECT_EQ(orda.scale, 1.0);
    orda.amplitudes[4] = 7.0;
    orda.Recompute({header, settings, channels});
    EXPECT_EQ(orda.scale, 7.0);
    orda.optionalA.assign(11, 2.0);
    orda.Recompute({header, settings, channels});
    // Once the optional array is filled the scale follows it, although an amplitude of 7 is still
    // present.
    EXPECT_EQ(orda.scale, 2.0);

    FOrbitStore forbit;
    // A single value in the third array is enough, so the scale is not taken from the first array
    // alone.
    forbit.arrays[2][3] = 4.5;
    forbit.Recompute({header, settings, channels});
    EXPECT_EQ(forbit.scale, 4.5);
}

TEST(KindBlockStoreTest, ImagesAreCopiedIntoTheBlockFolderAndListedOnLoad)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "a.jpg", "A");
    km7test::WriteAllText(dir / "b.png", "B");
    ImageStore images;
    images.pictures = {km7test::WidePath(dir / "a.jpg"), km7test::WidePath(dir / "b.png")};
    // None of these folders exists yet; saving has to create the whole chain.
    images.folder = km7test::WidePath(dir / "images" / "Images_00007" / "stamp");
    bool ok = false;
    EXPECT_TRUE(SaveToBytes(images, 0, &ok).empty());
    EXPECT_TRUE(ok);  // success with no bytes written

    ImageStore loaded;
    loaded.folder = images.folder;
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_IMAGE);
    const ChannelSetup channels;
    // Nothing is stored in the data part, so the picture list is rebuilt from the files found in
    // the folder.
    ASSERT_TRUE(loaded.Load({HeaderWith(0, 0), settings, channels}, {}));
    ASSERT_EQ(loaded.pictures.size(), 2U);
    EXPECT_EQ(loaded.pictures[0], km7test::WidePath(dir / "images" / "Images_00007" / "stamp" / "a.jpg"));

    // A picture that cannot be copied is a failed save; the others are still copied.
    images.pictures.push_back(km7test::WidePath(dir / "missing.jpg"));
    images.folder = km7test::WidePath(dir / "second");
    SaveToBytes(images, 0, &ok);
    EXPECT_FALSE(ok);
    // The copies made before the failure stay in place, so a failed save can leave a partly filled
    // folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "second" / "a.jpg"));
}

TEST(KindBlockStoreTest, LegacyPayloadsInterleaveRecords)
{
    LineArraysStore time(LineArraysStore::Kind::Time);
    ASSERT_TRUE(time.Resize(2));
    time.arrays[0] = {1.5, 2.5};
    time.flags = {7, 8};
    const auto payload = time.LegacyImage(2);
    // Each line takes a flag byte followed by its double, so line i starts at 9 * i and its sample
    // at 9 * i + 1.
    ASSERT_EQ(payload.size(), 18U);
    EXPECT_EQ(payload[0], 7);
    EXPECT_EQ(At<double>(payload.data(), 1), 1.5);
    EXPECT_EQ(payload[9], 8);
    EXPECT_EQ(At<double>(payload.data(), 10), 2.5);
    // Three lines would need 27 bytes, and only 18 are there.
    EXPECT_FALSE(time.FromLegacyImage(3, payload));  // too short for 3 lines

    OrdaStore orda;
    orda.amplitudes[1] = 4.0;
    orda.phases[1] = 90.0;
    const auto pairs = orda.LegacyImage(11);
    ASSERT_EQ(pairs.size(), 176U);
    // Amplitude and phase alternate in pairs of 16 bytes, so order 1 has its amplitude at 16 and
    // its phase at 24.
    EXPECT_EQ(At<double>(pairs.data(), 16), 4.0);
    EXPECT_EQ(At<double>(pairs.data(), 24), 90.0);
}

TEST(KindBlockStoreTest, RecordBlocksSucceedWithoutData)
{
    RecordStore record;
    bool ok = false;
    EXPECT_TRUE(SaveToBytes(record, 0, &ok).empty());
    EXPECT_TRUE(ok);
    // The argument is the size per line: 34 * 2 = 68. This store can announce a size, but its save
    // reports failure.
    StubStore stub(34);
    EXPECT_EQ(stub.DataSize(2), 68);
    SaveToBytes(stub, 2, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
