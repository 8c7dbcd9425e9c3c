/*
 * Checks the concrete buffer kinds against real data files in a temporary directory. A writer
 * buffer is filled through its store, SetBlockHeader puts each block into the file, and a second
 * buffer reopens the file, scans its history and selects blocks by index or by time. Other tests
 * cover the factory, sub-buffers, summaries, clearing and the exchange with legacy objects. The
 * writer must be closed or destroyed before another buffer reads its file, and the arrays must be
 * filled before the header is set.
 */
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"

#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

using namespace k6120;

namespace {

// The point id is part of the data file name. Two tests below open Data_00012.bin by name, so a
// change here must be made there too.
constexpr std::uint32_t POINT = 12;
constexpr std::uint64_t T0 = 133500000000000000ULL;
// Block times count in steps of 100 ns, so one second is ten million.
constexpr std::uint64_t SECOND = 10000000ULL;

// Both types are set before LoadKindDefaults, which takes no argument and has only this object to
// go by. The second type defaults to one that has a kind, for types that refer to another
// measurement.
DataCellTypeParam SettingsOf(std::int32_t type, std::int32_t second = DATA_TYPE_WIDEBAND)
{
    DataCellTypeParam settings;
    settings.dataType = static_cast<DataType>(type);
    settings.baseDataType = static_cast<DataType>(second);
    settings.LoadKindDefaults();
    return settings;
}

// Opens the point's data file in `dir` for new blocks (created when missing).
bool StartDataFile(DataBuffer& buffer, const km7test::TempDir& dir)
{
    // OpenDataFile alone is enough to read blocks back; BeginDataFile is what allows new ones, and
    // it is not tried when opening fails.
    return buffer.OpenDataFile(dir.Wide(), dir.Wide()) && buffer.BeginDataFile(dir.Wide());
}

// Serialises the current block into memory so that two buffers can be compared byte for byte, and
// checks that Save reports as many bytes as it added. The checks are EXPECT and not ASSERT because
// ASSERT can only be used in functions returning void.
std::vector<std::uint8_t> SavedBytes(DataBuffer& buffer)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    std::uint32_t written = 0;
    EXPECT_TRUE(buffer.Save(stream, written));
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

// Puts recognisable values into whatever arrays the buffer's kind has, for block `seed`.
void FillBlock(DataBufferKind& buffer, std::int32_t n, int seed)
{
    // The arrays need their size before they are filled: the spectrum branch writes n elements
    // without checking.
    buffer.Resize(n);
    const double base = 100.0 * seed;
    // The concrete type of the store decides what is filled. A store type without a branch here
    // keeps what Resize left, so its blocks would all look alike and a mix-up between them would
    // go unseen.
    KindBlockStore& store = buffer.Store();
    if (auto* v = dynamic_cast<ValueKindStore*>(&store)) {
        for (std::size_t i = 0; i < v->values.size(); ++i)
            v->values[i] = base + static_cast<double>(i);
    } else if (auto* b = dynamic_cast<BinaryStore*>(&store)) {
        // Seeds 1, 2 and 3 give the states 1, 0 and 1, so neighbouring blocks differ.
        b->state = static_cast<std::uint8_t>(seed & 1);
    } else if (auto* l = dynamic_cast<LineArraysStore*>(&store)) {
        for (std::size_t a = 0; a < l->arrays.size(); ++a)
            for (std::int32_t i = 0; i < n && static_cast<std::size_t>(i) < l->arrays[a].size(); ++i)
                l->arrays[a][i] = base + i + 0.5 * static_cast<double>(a);
        for (std::int32_t i = 0; i < n && static_cast<std::size_t>(i) < l->flags.size(); ++i)
            l->flags[i] = static_cast<std::uint8_t>(i + seed);
    } else if (auto* o = dynamic_cast<OctaveStore*>(&store)) {
        for (std::size_t i = 0; i < o->block.size(); ++i)
            o->block[i] = base + static_cast<double>(i);
    } else if (auto* s = dynamic_cast<SpecStore*>(&store)) {
        for (std::int32_t i = 0; i < n; ++i) {
            s->values[i] = base + i;
            s->second[i] = base - i;
        }
        s->optionalA.assign(n, base);
    } else if (auto* d = dynamic_cast<OrdaStore*>(&store)) {
        d->amplitudes.fill(base);
        d->phases.fill(-base);
    } else if (auto* f = dynamic_cast<FOrbitStore*>(&store)) {
        for (auto& array : f->arrays)
            array.fill(base + 1.0);
    } else if (auto* r = dynamic_cast<VerdixStore*>(&store)) {
        // One byte in each of the two records marks the block.
        r->verdix[0] = static_cast<std::uint8_t>(seed);
        r->tarvel[1000] = static_cast<std::uint8_t>(seed + 1);
    } else if (auto* m = dynamic_cast<McaStore*>(&store)) {
        m->record.fill(static_cast<std::uint32_t>(seed * 7));
    } else if (auto* h = dynamic_cast<DensityStore*>(&store)) {
        // Adds seed + 1 different values, so seed 3 adds 1, 2, 3 and 4 and each later block has a
        // fuller histogram.
        for (int i = 0; i <= seed; ++i)
            h->histogram.Add(1.0 + i);
    }
}

// One row of the round trip. The line count goes into Resize and into the header, so it has to
// suit the kind, such as 11 for type 9, whose arrays have 11 elements.
struct KindRow {
    std::int32_t type;
    std::int32_t lines;
};

// GoogleTest finds this function through the namespace of KindRow, so the two must stay together.
// Without it, a failure would show the row as raw bytes.
void PrintTo(const KindRow& row, std::ostream* out) { *out << "type " << row.type; }

// GoogleTest makes a new fixture object for each row, so each kind gets its own directory and
// finds no blocks left by another one.
class BufferRoundTripTest : public ::testing::TestWithParam<KindRow> {
protected:
    km7test::TempDir m_dir;
};

// Each kind measures three blocks into its data file; a fresh buffer reopens the file and shows
// each of them again, byte for byte.
TEST_P(BufferRoundTripTest, StoredBlocksComeBackExactly)
{
    const KindRow row = GetParam();
    const DataCellTypeParam settings = SettingsOf(row.type);
    std::vector<std::vector<std::uint8_t>> stored;
    {
        // The writer has its own scope so that it is gone before the reader opens the same file.
        auto buffer = MakeDataBuffer(settings, POINT);
        ASSERT_TRUE(buffer);
        auto& kind = dynamic_cast<DataBufferKind&>(*buffer);
        // Declared after the buffer, so the mutex is released before the buffer that owns it is
        // destroyed.
        std::lock_guard guard(buffer->Mutex());
        ASSERT_TRUE(StartDataFile(*buffer, m_dir));
        for (int block = 0; block < 3; ++block) {
            FillBlock(kind, row.lines, block + 1);
            BlockHeader header;
            header.Init();
            header.pointId = POINT;
            header.timeStamp = T0 + static_cast<std::uint64_t>(block) * SECOND;
            header.lineCount = row.lines;
            // The sample form stays as in a fresh header: a kind that stores its samples in
            // plain form marks the header itself.
            buffer->GetLiveHeader().lineCount = row.lines;
            // The bytes are taken before the block is stored, so the later comparison is with what
            // went in and not with what the file code made of it.
            stored.push_back(SavedBytes(*buffer));
            // This call appends the block to the open file with the arrays as they are now, so it
            // must follow FillBlock.
            ASSERT_TRUE(buffer->SetBlockHeader(header, true, true)) << block;
        }
        buffer->CloseDataFile();
    }
    auto reader = MakeDataBuffer(settings, POINT);
    std::lock_guard guard(reader->Mutex());
    ASSERT_TRUE(reader->OpenDataFile(m_dir.Wide(), m_dir.Wide()));
    ASSERT_EQ(reader->GetHistory().Count(), 3U);
    // The order differs from that in the file, so each selection has to load its own block and
    // cannot pass by simply reading on.
    for (std::size_t block : {2U, 0U, 1U}) {
        ASSERT_TRUE(reader->SelectBlock(block)) << block;
        EXPECT_TRUE(reader->IsFilled());
        EXPECT_FALSE(reader->ShowsLiveBlock());
        EXPECT_EQ(SavedBytes(*reader), stored[block]) << block;
    }
}

// One row for each kind, except frequency response, record and image, which have their own tests.
// The lambda builds the test name from the type id, and names must be unique, so a type can appear
// only once.
INSTANTIATE_TEST_SUITE_P(Kinds, BufferRoundTripTest,
    ::testing::Values(KindRow{1, 1}, KindRow{2, 256}, KindRow{3, 128}, KindRow{4, 400}, KindRow{7, 64},
        KindRow{9, 11}, KindRow{10, 1}, KindRow{16, 1}, KindRow{18, 1}, KindRow{19, 30}, KindRow{22, 100},
        KindRow{23, 1}, KindRow{24, 1}, KindRow{27, 1}, KindRow{28, 11}, KindRow{32, 1}, KindRow{33, 1},
        KindRow{34, 1}, KindRow{52, 1}),
    [](const ::testing::TestParamInfo<KindRow>& info) { return "Type" + std::to_string(info.param.type); });

TEST(BufferKindsTest, FactoryMakesTheKindOfEveryTypeId)
{
    // The map holds type_index because a type_info cannot be copied.
    const std::map<std::int32_t, std::type_index> expected{
        {1, typeid(DataBufferStatic)}, {2, typeid(DataBufferTime)}, {3, typeid(DataBufferOrbit)},
        {4, typeid(DataBufferSpec)}, {6, typeid(DataBufferStatic)}, {7, typeid(DataBufferTolvekNew)},
        {9, typeid(DataBufferOrda)}, {10, typeid(DataBufferAps)}, {12, typeid(DataBufferStatic)},
        {13, typeid(DataBufferSpec)}, {14, typeid(DataBufferTime)}, {15, typeid(DataBufferStatic)},
        {16, typeid(DataBufferGaps)}, {17, typeid(DataBufferStatic)}, {18, typeid(DataBufferBinary)},
        {19, typeid(DataBufferOctave)}, {20, typeid(DataBufferStatic)}, {21, typeid(DataBufferStatic)},
        {22, typeid(DataBufferCeps)}, {23, typeid(DataBufferVerdix)}, {24, typeid(DataBufferPhaseShift)},
        {25, typeid(DataBufferRecord)}, {26, typeid(DataBufferStatic)}, {27, typeid(DataBufferUltrasound)},
        {28, typeid(DataBufferFOrbit)}, {29, typeid(DataBufferSpec)}, {30, typeid(DataBufferImage)},
        {31, typeid(DataBufferImage)}, {32, typeid(DataBufferMca)}, {33, typeid(DataBufferSmax)},
        {34, typeid(DataBufferDensity)}, {47, typeid(DataBufferTime)}, {48, typeid(DataBufferSpec)},
        {49, typeid(DataBufferSpec)}, {50, typeid(DataBufferStatic)}, {51, typeid(DataBufferStatic)},
        {52, typeid(DataBufferTarvel)}, {53, typeid(DataBufferStatic)}, {54, typeid(DataBufferSpec)}};
    for (std::int32_t t = -1; t <= 56; ++t) {
        // A frequency response needs a registered maker, and min/max would refer to itself here
        // because t is passed as both types. Both are tested separately.
        if (t == DATA_TYPE_FRESP || t == DATA_TYPE_MIN_MAX)
            continue;
        const auto buffer = DataBuffer::CreateByType(t, t, DataCellTypeParam::Default());
        const auto it = expected.find(t);
        if (it == expected.end()) {
            EXPECT_FALSE(buffer) << t;
            continue;
        }
        ASSERT_TRUE(buffer) << t;
        // For a polymorphic object, typeid gives the class really made and not DataBuffer. The
        // ASSERT above keeps a null pointer from being dereferenced here.
        EXPECT_EQ(std::type_index(typeid(*buffer)), it->second) << t;
    }
    const auto minMax = DataBuffer::CreateByType(DATA_TYPE_MIN_MAX, DATA_TYPE_SPEC, DataCellTypeParam::Default());
    ASSERT_TRUE(minMax);
    EXPECT_EQ(std::type_index(typeid(*minMax)), std::type_index(typeid(DataBufferSpec)));
    EXPECT_FALSE(DataBuffer::CreateByType(DATA_TYPE_MIN_MAX, DATA_TYPE_MIN_MAX, DataCellTypeParam::Default()));
    EXPECT_FALSE(DataBuffer::CreateByType(DATA_TYPE_MIN_MAX, 0, DataCellTypeParam::Default()));
}

TEST(BufferKindsTest, FrequencyResponseKindsComeFromTheirMaker)
{
    // Before a maker is registered, this type gives no buffer.
    EXPECT_FALSE(DataBuffer::CreateByType(DATA_TYPE_FRESP, 0, SettingsOf(DATA_TYPE_FRESP)));
    bool askedForPas = false;
    // The flag is declared before the registration, so the lambda's reference stays valid for as
    // long as the registration object lives. The maker may return any buffer, since the test only
    // looks at whether one came back and what was asked for.
    const auto registration = MakeFrespBuffer.Register([&](bool pas) -> std::unique_ptr<DataBuffer> {
        askedForPas = pas;
        return std::make_unique<DataBufferStatic>();
    });
    DataCellTypeParam settings = SettingsOf(DATA_TYPE_FRESP);
    // Result 3 is the mode that must reach the maker as pas = true.
    settings.block.fresp.frespResult = 3;
    EXPECT_TRUE(DataBuffer::CreateByType(DATA_TYPE_FRESP, 0, settings));
    EXPECT_TRUE(askedForPas);
}

TEST(BufferKindsTest, CreateNeedsAMeasurementNode)
{
    MeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.content.settings.definition = SettingsOf(DATA_TYPE_SPEC);
    definition.id = POINT;
    auto buffer = DataBuffer::Create(&definition, nullptr);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetPointId(), POINT);
    // A new buffer has no data but already counts as changed, and its live header has the line
    // count from the settings before anything is measured.
    EXPECT_FALSE(buffer->IsFilled());
    EXPECT_TRUE(buffer->IsChanged());
    EXPECT_EQ(buffer->GetLiveHeader().lineCount, SettingsLineCount(definition.content.settings.definition));
    // The same definition is refused once its item is no longer a measurement, and so is a null
    // definition. Callers must therefore be ready for a null buffer.
    definition.content.itemKind = ItemContent::MEASURING_PLACE;
    EXPECT_FALSE(DataBuffer::Create(&definition, nullptr));
    EXPECT_FALSE(DataBuffer::Create(nullptr, nullptr));
}

TEST(BufferKindsTest, KindsWithSubBuffersMakeThemFromTheirSettings)
{
    DataBufferUltrasound ultrasound;
    // The sub-buffers exist as soon as the object is constructed, before any settings are passed
    // in.
    ASSERT_TRUE(ultrasound.SubBuffer(0) && ultrasound.SubBuffer(1));
    DetectTypes detection = 0;
    ASSERT_TRUE(ultrasound.SubBuffer(1)->GetLiveSettings().CopyDetectType(detection));
    EXPECT_EQ(detection, 3);
    EXPECT_TRUE(ultrasound.SubBuffer(0)->HasSpeedOverride());

    DataBufferVerdix verdix;
    // By the factory table these are two Static buffers, a Spec and an Aps, and other tests rely
    // on this order when they cast a sub-buffer by its index.
    const std::int32_t types[] = {1, 1, 4, 10};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(verdix.SubBuffer(i)) << i;
        EXPECT_EQ(verdix.SubBuffer(i)->GetLiveSettings().dataType, types[i]) << i;
    }
    std::int32_t lines = 0;
    ASSERT_TRUE(verdix.SubBuffer(2)->GetLiveSettings().CopyLines(lines));
    EXPECT_EQ(lines, 800);
    EXPECT_EQ(*verdix.GetUnit(1), UNIT_MM_S);
    EXPECT_EQ(*verdix.GetUnit(0), UNIT_G);

    DataBufferMca mca;
    for (std::size_t i = 0; i < 7; ++i)
        ASSERT_TRUE(mca.SubBuffer(i)) << i;
    EXPECT_EQ(mca.SubBuffer(6)->GetLiveSettings().dataType, DATA_TYPE_PHASE_SHIFT);
    EXPECT_EQ(*mca.GetUnit(5), UNIT_A);
    // GetUnit returns null where there is no unit, so a caller that does not know the kind must
    // check before dereferencing.
    EXPECT_EQ(mca.GetUnit(2), nullptr);
}

TEST(BufferKindsTest, KindQueriesAnswerPerKind)
{
    DataBufferOctave octave;
    octave.GetLiveHeader().lineCount = 30;
    octave.Resize(30);
    // The lines of an octave start three elements into its block, so the main array must not be
    // taken for the start of the block.
    EXPECT_EQ(octave.GetMainArray(), octave.Arrays().block.data() + 3);
    EXPECT_EQ(octave.GetValueArray(0), octave.GetMainArray());
    // GetLineCount gives 0 although the header says 30. Code that walks the main array must take
    // its size from GetMainArrayLength.
    EXPECT_EQ(octave.GetLineCount(), 0);
    EXPECT_EQ(octave.GetMainArrayLength(), 30);
    EXPECT_TRUE(octave.HasLines());

    DataBufferBinary binary;
    EXPECT_TRUE(binary.IsBinary());
    DataBufferRecord record;
    EXPECT_FALSE(record.HasBlockData());
    DataBufferDensity density;
    EXPECT_TRUE(density.HasDistribution());
    DataBufferAps aps;
    EXPECT_TRUE(aps.HasExtraSeries());
    EXPECT_TRUE(aps.IsValueKind());
    EXPECT_FALSE(DataBufferTime().IsValueKind());

    DataBufferOrda orda;
    EXPECT_EQ(orda.GetExportedArrays()[0].count, 11);
    // The exported pointer leads straight into the store and is no copy, so it must not outlive
    // the buffer.
    EXPECT_EQ(orda.GetExportedArrays()[1].data, orda.Arrays().phases.data());
}

// Writes `count` overall values one second apart through a buffer and reopens them in a fresh one.
std::unique_ptr<DataBuffer> HistoryOf(const km7test::TempDir& dir, int count)
{
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_WIDEBAND);
    {
        // The writer is not closed explicitly; the end of this scope destroys it before the reader
        // opens the file.
        auto writer = MakeDataBuffer(settings, POINT);
        auto& kind = dynamic_cast<DataBufferStatic&>(*writer);
        EXPECT_TRUE(StartDataFile(*writer, dir));
        for (int i = 0; i < count; ++i) {
            // Multiples of 0.5 are exact in a double, so the tests can compare them with
            // EXPECT_EQ.
            kind.Value() = 0.5 * i;
            BlockHeader header;
            header.Init();
            header.pointId = POINT;
            header.timeStamp = T0 + static_cast<std::uint64_t>(i) * SECOND;
            header.lineCount = 1;
            EXPECT_TRUE(writer->SetBlockHeader(header, true, true));
        }
    }
    auto reader = MakeDataBuffer(settings, POINT);
    EXPECT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    return reader;
}

TEST(BufferKindsTest, NavigationWalksHundredsOfBlocksBothWays)
{
    km7test::TempDir dir;
    constexpr int COUNT = 300;
    auto buffer = HistoryOf(dir, COUNT);
    std::lock_guard guard(buffer->Mutex());
    ASSERT_EQ(buffer->GetHistory().Count(), static_cast<std::size_t>(COUNT));
    auto& kind = dynamic_cast<DataBufferStatic&>(*buffer);

    // First and last: the history's time range, then a selection by time.
    std::uint64_t first = UINT64_MAX;
    std::uint64_t last = 0;
    // With 300 blocks one second apart, the last one lies 299 seconds after T0.
    buffer->TimeRange(first, last);
    EXPECT_EQ(first, T0);
    EXPECT_EQ(last, T0 + (COUNT - 1) * SECOND);
    buffer->SelectTime(last);
    EXPECT_EQ(kind.Value(), 0.5 * (COUNT - 1));
    buffer->SelectTime(first);
    EXPECT_EQ(kind.Value(), 0.0);

    // Forward from before the first block: each step finds the next block and selects it.
    std::uint64_t time = T0 - SECOND;
    for (int i = 0; i < COUNT; ++i) {
        // Reset on each turn because NextBlockTime leaves it alone when no block follows, as the
        // check after the loop shows. A kept value would look like a found block.
        std::uint64_t candidate = UINT64_MAX;
        buffer->NextBlockTime(time, candidate);
        ASSERT_EQ(candidate, T0 + static_cast<std::uint64_t>(i) * SECOND) << i;
        buffer->SelectTime(candidate);
        ASSERT_TRUE(buffer->IsFilled()) << i;
        ASSERT_EQ(kind.Value(), 0.5 * i) << i;
        time = candidate;
    }
    std::uint64_t candidate = UINT64_MAX;
    buffer->NextBlockTime(time, candidate);
    EXPECT_EQ(candidate, UINT64_MAX);  // nothing after the last block

    // Backward from the last block.
    for (int i = COUNT - 2; i >= 0; --i) {
        // Going back, 0 takes the part that UINT64_MAX has on the way forward, since no block has
        // that time.
        std::uint64_t previous = 0;
        buffer->PrevBlockTime(time, previous);
        ASSERT_EQ(previous, T0 + static_cast<std::uint64_t>(i) * SECOND) << i;
        buffer->SelectTime(previous);
        ASSERT_EQ(kind.Value(), 0.5 * i) << i;
        std::int32_t index = -1, lower = 0, upper = 0;
        // The history index has to follow a selection made by time, not only one made by index.
        ASSERT_TRUE(buffer->GetHistoryPosition(index, lower, upper));
        ASSERT_EQ(index, i);
        time = previous;
    }
}

TEST(BufferKindsTest, TimesBetweenBlocksSelectNothingAndReturnToTheLiveBlock)
{
    km7test::TempDir dir;
    auto buffer = HistoryOf(dir, 5);
    std::lock_guard guard(buffer->Mutex());
    buffer->SelectTime(T0 + 2 * SECOND);
    ASSERT_TRUE(buffer->IsFilled());
    // A single tick past block 2 is enough to miss it: SelectTime wants the exact time and does
    // not take the nearest block. The buffer then shows its live block, which has no value here.
    buffer->SelectTime(T0 + 2 * SECOND + 1);
    EXPECT_FALSE(buffer->IsFilled());
    EXPECT_TRUE(buffer->ShowsLiveBlock());
    EXPECT_TRUE(IsNoValue(dynamic_cast<DataBufferStatic&>(*buffer).Value()));
    std::int32_t index = 0, lower = 0, upper = 0;
    EXPECT_FALSE(buffer->GetHistoryPosition(index, lower, upper));
    // The index says that no block is selected, while lower and upper name the neighbours, here
    // blocks 2 and 3.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(upper, 3);

    // An index past the end selects nothing and keeps the current block where it was.
    buffer->SelectBlock(1);
    // Five blocks have the indexes 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(buffer->SelectBlock(5));
    // This differs from a missed time, after which the buffer goes back to the live block: here it
    // is neither filled nor live.
    EXPECT_FALSE(buffer->IsFilled());
    EXPECT_FALSE(buffer->ShowsLiveBlock());

    // This buffer has no file and so no history. The 77 must survive, which shows that the call
    // writes only when it finds a block.
    std::uint64_t candidate = 77;
    auto empty = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), POINT + 1);
    empty->NextBlockTime(T0, candidate);
    EXPECT_EQ(candidate, 77U);
}

// A stored block that can no longer be read is reported and never shown with the values of the
// block shown before it.
TEST(BufferKindsTest, UnreadableBlockIsNotShownAsData)
{
    km7test::TempDir dir;
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_TIME);
    {
        auto writer = MakeDataBuffer(settings, POINT);
        auto& kind = dynamic_cast<DataBufferKind&>(*writer);
        ASSERT_TRUE(StartDataFile(*writer, dir));
        for (int block = 0; block < 3; ++block) {
            FillBlock(kind, 512, block + 1);
            BlockHeader header;
            header.Init();
            header.pointId = POINT;
            header.timeStamp = T0 + static_cast<std::uint64_t>(block) * SECOND;
            header.lineCount = 512;
            ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
        }
    }
    auto reader = MakeDataBuffer(settings, POINT);
    std::lock_guard guard(reader->Mutex());
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    ASSERT_EQ(reader->GetHistory().Count(), 3U);
    auto& time = dynamic_cast<DataBufferTime&>(*reader);
    ASSERT_TRUE(reader->SelectBlock(1));
    EXPECT_EQ(time.GetMainArray()[10], 210.0);

    // The file loses its last block's data after it was scanned (a removed disc, another writer).
    const auto path = dir / "Data_00012.bin";
    // The reader scanned the file earlier and still lists three blocks, so the loss shows only
    // when the last one is loaded.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
    EXPECT_FALSE(reader->SelectBlock(2));
    EXPECT_FALSE(reader->IsFilled());
    // Zero and not 210: the values of block 1 must be gone, or they could be taken for those of
    // block 2.
    EXPECT_EQ(time.GetMainArray()[10], 0.0);
    // A failed load must not stick, and the blocks before the cut can still be shown.
    EXPECT_TRUE(reader->SelectBlock(0));
    EXPECT_EQ(time.GetMainArray()[10], 110.0);
}

TEST(BufferKindsTest, BeginDataFileAppendsAfterTheBlocksAlreadyThere)
{
    km7test::TempDir dir;
    auto buffer = HistoryOf(dir, 4);
    std::lock_guard guard(buffer->Mutex());
    // The buffer from HistoryOf has only opened the file for reading. This call lets it write, and
    // must keep the four blocks it finds.
    ASSERT_TRUE(buffer->BeginDataFile(dir.Wide()));
    BlockHeader header;
    header.Init();
    header.pointId = POINT;
    // Later than the last stored block, at T0 + 3 seconds, so the times in the file still rise.
    header.timeStamp = T0 + 10 * SECOND;
    header.lineCount = 1;
    dynamic_cast<DataBufferStatic&>(*buffer).Value() = 9.0;
    ASSERT_TRUE(buffer->SetBlockHeader(header, true, true));
    // The buffer lives until the end of the test, so its file has to be closed here before the
    // reader opens it.
    buffer->CloseDataFile();

    auto reader = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), POINT);
    std::lock_guard readerGuard(reader->Mutex());
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    ASSERT_EQ(reader->GetHistory().Count(), 5U);
    // The new block comes after the indexes 0 to 3, so it must be number 4.
    ASSERT_TRUE(reader->SelectBlock(4));
    EXPECT_EQ(dynamic_cast<DataBufferStatic&>(*reader).Value(), 9.0);
}

TEST(BufferKindsTest, PicturesAreStoredWithTheirBlockAndFoundAgain)
{
    km7test::TempDir dir;
    // Four bytes of text will do, since the test looks only at the picture's name and whether the
    // file exists.
    km7test::WriteAllText(dir / "photo.jpg", "jpeg");
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_IMAGE);
    {
        auto buffer = MakeDataBuffer(settings, POINT);
        ASSERT_TRUE(StartDataFile(*buffer, dir));
        // AddPicture stores a block by itself: no header is set here, yet the reader finds one
        // block in the history.
        dynamic_cast<DataBufferImage&>(*buffer).AddPicture(km7test::WidePath(dir / "photo.jpg"));
        EXPECT_TRUE(buffer->IsFilled());
    }
    auto reader = MakeDataBuffer(settings, POINT);
    std::lock_guard guard(reader->Mutex());
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    ASSERT_EQ(reader->GetHistory().Count(), 1U);
    ASSERT_TRUE(reader->SelectBlock(0));
    const auto& pictures = dynamic_cast<DataBufferImage&>(*reader).Pictures();
    ASSERT_EQ(pictures.size(), 1U);
    EXPECT_EQ(km7test::PathOf(pictures[0]).filename(), "photo.jpg");
    EXPECT_TRUE(std::filesystem::exists(km7test::PathOf(pictures[0])));
}

TEST(BufferKindsTest, RecordBlocksAreStoredWithoutData)
{
    km7test::TempDir dir;
    auto buffer = MakeDataBuffer(SettingsOf(DATA_TYPE_RECORD), POINT);
    ASSERT_TRUE(StartDataFile(*buffer, dir));
    BlockHeader header;
    header.Init();
    header.pointId = POINT;
    header.timeStamp = T0;
    // This kind has no block data, so nothing is filled first. The header alone must be enough for
    // the scan to count a block.
    EXPECT_TRUE(buffer->SetBlockHeader(header, true, true));
    buffer->CloseDataFile();
    auto reader = MakeDataBuffer(SettingsOf(DATA_TYPE_RECORD), POINT);
    ASSERT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
    EXPECT_EQ(reader->GetHistory().Count(), 1U);

    auto& record = dynamic_cast<DataBufferRecord&>(*reader);
    // The first byte of a description is its enabled flag, which ClearChannelFlags must reset.
    record.Record().descriptions[2][0] = 1;
    record.ClearChannelFlags();
    EXPECT_EQ(record.Record().descriptions[2][0], 0);
    EXPECT_FALSE(record.IsFilled());
}

TEST(BufferKindsTest, ClearForgetsTheValuesOfTheKind)
{
    DataBufferAps aps;
    aps.Amplitude() = 3.0;
    aps.GetLiveHeader().averages = 4;
    aps.Clear();
    EXPECT_TRUE(IsNoValue(aps.Amplitude()));
    // Clear also resets the live header, so a new average starts from zero.
    EXPECT_EQ(aps.GetLiveHeader().averages, 0);

    DataBufferSpec spec;
    spec.GetLiveHeader().lineCount = 4;
    spec.Resize(4);
    // The optional array has to be emptied by Clear, after which the spectrum lists just two value
    // arrays.
    spec.Arrays().optionalA.assign(4, 1.0);
    spec.Clear();
    EXPECT_TRUE(spec.Arrays().optionalA.empty());
    EXPECT_EQ(spec.GetValueArrays().size(), 2U);
}

}  // namespace

namespace {

TEST(BufferKindsTest, SummariesShowTheValuesOfTheKind)
{
    DataBufferPhaseShift phase;
    phase.Values() = {1.0, 2.0, 3.0, 4.0};
    phase.GetLiveHeader().timeStamp = T0;
    phase.GetLiveHeader().speed = 25.0;
    ReadingSummary summary;
    phase.FillSummary(summary);
    EXPECT_TRUE(summary.IsUsable());
    EXPECT_EQ(summary.time, T0);
    // The first place is the speed and the other three take the values in order, so the fourth
    // value, 4.0, does not appear.
    EXPECT_EQ(summary.values, (std::array<double, 4>{25.0, 1.0, 2.0, 3.0}));

    DataBufferStatic overall;
    overall.Value() = 7.0;
    // The summary is used again on purpose: place 2 still holds 2.0 from the phase buffer, and
    // FillSummary must replace it with no value because this kind has only one.
    overall.FillSummary(summary);
    EXPECT_EQ(summary.values[1], 7.0);
    EXPECT_TRUE(IsNoValue(summary.values[2]));

    DataBufferSpec spec;
    spec.FillSummary(summary);
    // A spectrum has no single value to show, so the 7.0 from before must go.
    EXPECT_TRUE(IsNoValue(summary.values[1]));

    BlockEntry entry;
    entry.header.Init();
    entry.header.timeStamp = T0 + 5;
    entry.binaryValue = 1;
    DataBufferBinary binary;
    // FillSummaryFrom takes time and value from the stored entry and not from the buffer, whose
    // own block is never filled here.
    binary.FillSummaryFrom(summary, entry);
    EXPECT_EQ(summary.time, T0 + 5);
    EXPECT_EQ(summary.values[1], 1.0);

    // A stored block with fewer values than the kind has shows none for the missing ones.
    entry.values = {4.5};
    DataBufferAps aps;
    aps.FillSummaryFrom(summary, entry);
    EXPECT_EQ(summary.values[1], 4.5);
    EXPECT_TRUE(IsNoValue(summary.values[2]));
}

// A damaged header whose line count is far beyond its stored data neither sizes the arrays for
// it nor shows a block.
TEST(BufferKindsTest, DamagedLineCountDoesNotSizeTheArrays)
{
    km7test::TempDir dir;
    const DataCellTypeParam settings = SettingsOf(DATA_TYPE_CEPSTRUM);
    {
        auto writer = MakeDataBuffer(settings, POINT);
        ASSERT_TRUE(StartDataFile(*writer, dir));
        FillBlock(dynamic_cast<DataBufferKind&>(*writer), 4, 1);
        BlockHeader header;
        header.Init();
        header.pointId = POINT;
        header.timeStamp = T0;
        header.lineCount = 4;
        ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
    }
    // Line count field (offset 53) of the only header: 200 million lines.
    const auto path = dir / "Data_00012.bin";
    auto bytes = km7test::ReadAllBytes(path);
    const std::int32_t huge = 200000000;
    // The offset counts from the start of the file, so this works only while the block header is
    // the first thing in it.
    std::memcpy(bytes.data() + 53, &huge, 4);
    km7test::WriteAllBytes(path, bytes);

    auto reader = MakeDataBuffer(settings, POINT);
    std::lock_guard guard(reader->Mutex());
    // The result is ignored because two outcomes are allowed: the scan may drop the block, which
    // ends the test as skipped, or keep it, and then loading it must fail.
    reader->OpenDataFile(dir.Wide(), dir.Wide());
    if (reader->GetHistory().Count() == 0)
        GTEST_SKIP() << "the scan refused the damaged block";
    EXPECT_FALSE(reader->SelectBlock(0));
    EXPECT_FALSE(reader->IsFilled());
    // Four lines were stored. The bound leaves room for spare capacity but not for an array sized
    // from the 200 million in the header.
    EXPECT_LT(dynamic_cast<DataBufferCeps&>(*reader).Arrays().Capacity(), 1000);
}

}  // namespace

namespace {

TEST(BufferKindsTest, VerdixRepeatsItsSecondSettingForTheOtherThresholds)
{
    DataBufferVerdix verdix;
    // The number of thresholds sets the length of the result.
    verdix.GetThresholdValues().resize(3);
    const std::vector<double> list{5, 7, 9};
    // The first setting stands alone and the second serves every later threshold, so the 9 in the
    // list is not used.
    EXPECT_EQ(verdix.ExpandToThresholds(list), (std::vector<double>{5, 7, 7}));
    const std::vector<double> one{5};
    // With no second setting there is nothing to repeat, so a single value stays single although
    // there are three thresholds. An empty list stays empty.
    EXPECT_EQ(verdix.ExpandToThresholds(one), (std::vector<double>{5}));
    EXPECT_TRUE(verdix.ExpandToThresholds({}).empty());
}

TEST(BufferKindsTest, ClearingAKindClearsItsSubBuffers)
{
    DataBufferVerdix verdix;
    auto& spectrum = dynamic_cast<DataBufferSpec&>(*verdix.SubBuffer(2));
    // Marks the sub-buffer as filled without measuring, so that the check after Clear has
    // something to lose.
    spectrum.MarkNewBlock();
    verdix.Records().verdix[5] = 3;
    ASSERT_TRUE(spectrum.IsFilled());
    verdix.Clear();
    EXPECT_FALSE(spectrum.IsFilled());
    EXPECT_EQ(verdix.Records().verdix[5], 0);

    DataBufferUltrasound ultrasound;
    auto& second = dynamic_cast<DataBufferStatic&>(*ultrasound.SubBuffer(1));
    // Set on the sub-buffer alone, so only a Clear passed down by its owner can remove it.
    second.Value() = 1.0;
    ultrasound.Clear();
    EXPECT_TRUE(IsNoValue(second.Value()));
}

}  // namespace

#include "buffers/DataBufferOld.hpp"

namespace {

// A block goes into the legacy object of its kind and comes back into a fresh buffer.
TEST(BufferKindsTest, LegacyObjectsCarryTheCurrentBlock)
{
    struct Row {
        std::int32_t type;
        std::int32_t lines;
    };
    for (const Row row : {Row{1, 1}, Row{2, 64}, Row{3, 16}, Row{4, 100}, Row{9, 11}, Row{10, 1}, Row{18, 1},
             Row{19, 30}, Row{22, 50}, Row{23, 1}, Row{24, 1}, Row{28, 11}, Row{32, 1}, Row{34, 1}, Row{52, 1}}) {
        SCOPED_TRACE(row.type);
        auto source = MakeDataBuffer(SettingsOf(row.type), POINT);
        ASSERT_TRUE(source);
        // CopyTo gets no line count, so the live header must have it before the copy. The same
        // goes for the target before CopyFrom.
        source->GetLiveHeader().lineCount = row.lines;
        FillBlock(dynamic_cast<DataBufferKind&>(*source), row.lines, 3);
        auto legacy = DataBufferOld::Create(static_cast<std::uint32_t>(row.type), 1);
        ASSERT_TRUE(legacy);
        source->CopyTo(*legacy);
        EXPECT_GT(legacy->ByteSize(), 0);

        auto target = MakeDataBuffer(SettingsOf(row.type), POINT);
        target->GetLiveHeader().lineCount = row.lines;
        target->CopyFrom(*legacy);
        auto& from = dynamic_cast<DataBufferKind&>(*source);
        auto& to = dynamic_cast<DataBufferKind&>(*target);
        // Both stores are compared through their legacy image, so anything that has no place in
        // that image would not be noticed here.
        EXPECT_EQ(to.Store().LegacyImage(row.lines), from.Store().LegacyImage(row.lines));
    }
}

}  // namespace

namespace {

TEST(BufferKindsTest, VerdixPassesItsChannelAndLowerFrequenciesToItsSubBuffers)
{
    DataBufferVerdix verdix;
    DataCellTypeParam& own = verdix.GetLiveSettings();
    // Defaults are loaded before the three setters below, so that they cannot overwrite the values
    // under test.
    own = DataCellTypeParam::Default();
    own.dataType = static_cast<DataType>(23);
    own.LoadKindDefaults();
    const std::uint8_t channel = 2;
    const float velocityFmin = 5.0f;
    const float accelerationFmin = 1000.0f;
    ASSERT_TRUE(own.SetChannel(&channel));
    ASSERT_TRUE(own.SetVelFmin(&velocityFmin));
    ASSERT_TRUE(own.SetAccFmin(&accelerationFmin));

    // The sub-buffers have settings of their own, so changes to the owner's settings reach them
    // only through this call.
    verdix.PropagateSettings();

    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t subChannel = 0;
        ASSERT_TRUE(verdix.SubBuffer(i)->GetLiveSettings().CopyChannel(subChannel)) << i;
        EXPECT_EQ(subChannel, 2) << i;
    }
    // Sub-buffers 0 and 2 take the velocity limit of 5 and sub-buffer 1 the acceleration limit of
    // 1000. The fourth is left out of this check.
    const float expectedFmin[] = {velocityFmin, accelerationFmin, velocityFmin};
    for (std::size_t i = 0; i < 3; ++i) {
        float fmin = 0.0f;
        ASSERT_TRUE(verdix.SubBuffer(i)->GetLiveSettings().CopyFmin(fmin)) << i;
        EXPECT_EQ(fmin, expectedFmin[i]) << i;
    }
    DataBuffer& phase = *verdix.SubBuffer(3);
    EXPECT_TRUE(phase.GetResetTrendOnClear());
    // The two queries must agree, whichever answer they give: a value record exists exactly when
    // HasValueRecord is above zero.
    EXPECT_EQ(phase.GetLiveValueRecord() != nullptr, phase.HasValueRecord() > 0);
}

}  // namespace

namespace {

// Old files keep spectra (types 4, 48, 54) as flag records: a flag byte and the value per line.
TEST(BufferKindsTest, SpectraTravelAsFlagRecordsOfOldFiles)
{
    for (const std::int32_t type : {4, 48, 54}) {
        SCOPED_TRACE(type);
        auto source = MakeDataBuffer(SettingsOf(type), POINT);
        ASSERT_TRUE(source);
        auto& spectrum = dynamic_cast<DataBufferKind&>(*source);
        source->GetLiveHeader().lineCount = 5;
        source->Resize(5);
        // This cast is not checked at run time, so the loop may list only types whose store is a
        // SpecStore.
        auto& values = static_cast<SpecStore&>(spectrum.Store()).values;
        for (std::size_t i = 0; i < 5; ++i)
            values[i] = 0.5 * static_cast<double>(i + 1);

        auto legacy = DataBufferOld::Create(static_cast<std::uint32_t>(type), 0);
        // The legacy object for a spectrum is the same class that keeps a flag and a sample per
        // line for time data.
        auto* records = dynamic_cast<DataBufferOldTime*>(legacy.get());
        ASSERT_NE(records, nullptr);
        source->CopyTo(*legacy);
        ASSERT_EQ(records->GetCount(), 5);
        for (std::int32_t i = 0; i < 5; ++i) {
            // A spectrum has no flags of its own, so each record must be written with flag 0.
            EXPECT_EQ(records->GetFlag(i), 0);
            EXPECT_EQ(records->GetSample(i), 0.5 * (i + 1));
        }

        // An old object with set flags loads its values only.
        records->SetLine(2, 1, -7.25);
        auto target = MakeDataBuffer(SettingsOf(type), POINT);
        target->GetLiveHeader().lineCount = 5;
        target->CopyFrom(*legacy);
        const auto& loaded = static_cast<SpecStore&>(dynamic_cast<DataBufferKind&>(*target).Store()).values;
        EXPECT_EQ(loaded[0], 0.5);
        // The value changed in the old object arrives in place of 1.5 in spite of its flag, while
        // its neighbours keep their 0.5 steps.
        EXPECT_EQ(loaded[2], -7.25);
        EXPECT_EQ(loaded[4], 2.5);
    }
}

}  // namespace
