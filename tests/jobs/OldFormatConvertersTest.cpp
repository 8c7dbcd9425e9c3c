/*
 * Tests the conversion of old record and balancer files in place, along with the rename step and
 * the pulse speed meter. A Python script writes the old files into a temporary folder; a converter
 * then writes its result under a temporary name, moves the old file to a backup name and puts the
 * result in its place. The tests open the result with the project classes or read it raw, and
 * compare the backup byte for byte. Failed, cancelled and killed runs are covered too, where the
 * old data must survive.
 */
#include "jobs/BalancerConverter.hpp"
#include "jobs/CopySwap.hpp"
#include "jobs/RecConverter.hpp"

#include "analysis/PulseSpeedMeter.hpp"
#include "projects/ProjectBalancer.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPaths.hpp"

using namespace k6120;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t START_TIME = 133500000000000000ull;  // the fixture writer's start time

// Takes the system Python only if it can import numpy, which the probe command shows by exit
// status 0. Otherwise the result of Python3() is used; when that is empty, SetUp skips the test.
std::string FixturePython()
{
    if (fs::exists("/usr/bin/python3") && std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0) {
        return "/usr/bin/python3";
    }
    return km7test::Python3();
}

// Runs the old-format writer (or checker) with the arguments; true on exit status 0.
bool Fixture(const std::string& arguments)
{
    // The arguments go to the shell as they are, so callers must pass paths through Quoted.
    const std::string command = FixturePython() + " '" + KM7_TEST_DATA_DIR + "/old_formats.py' " + arguments;
    return std::system(command.c_str()) == 0;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must not
// contain a single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Cancels from inside the progress callback, at the call whose number equals cancelAt. Counting
// starts at 1, so the default of -1 never cancels.
struct Listener : ILongProcessListener {
    int cancelAt = -1;
    int calls = 0;
    void OnProgress() override
    {
        if (++calls == cancelAt) {
            Cancel();
        }
    }
};

class OldRecordTest : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    void SetUp() override
    {
        if (FixturePython().empty()) {
            GTEST_SKIP() << "no python";
        }
    }
    // Writes an old record of the given version and returns its path. The conversion later puts a
    // folder at this same path, so a test that needs the old bytes must read them before Run.
    fs::path Old(const std::string& name, int version, const std::string& options = "")
    {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(Fixture("record " + std::to_string(version) + " " + Quoted(path) + " " + options));
        return path;
    }

    km7test::TempDir m_dir;
};

}  // namespace

// Version, writer options, blocks that must come over.
struct OldRecordCase {
    int version;
    const char* options;
    std::uint64_t blocks;
};

TEST_F(OldRecordTest, OldRecordsOfEveryVersionConvertInPlaceIntoWhatTheReadersOpen)
{
    // The writer makes three blocks unless told otherwise, so --cut leaves 2. Bad blocks count
    // from 0: with --bad-block 1 only block 0 comes before the end of the data.
    const OldRecordCase cases[] = {
        {2, "", 3},
        {2, "--junk 500 --ac 0,1,0,0", 3},  // bytes before the first block are skipped by the sync search
        {3, "--ppr 2 --period 256", 3},     // the pulse averager of two pulses per revolution
        {3, "--ac 1,1,1,1 --blocks 2", 2},
        {4, "--cut", 2},                    // a block cut short is left out
        {4, "--bad-block 1 --blocks 3", 1},  // a block without status ends the data
        {4, "--sens 0,1,0.5,1", 3},         // a sensitivity of 0 counts as 1
    };
    int n = 0;
    for (const OldRecordCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.options);
        // The cases share one temporary folder, so each needs its own name; a reused one would
        // also change the expected _tmp01 and _back01.
        const std::string name = "rec" + std::to_string(n++);
        const fs::path old = Old(name, c.version, c.options);
        const auto bytes = km7test::ReadAllBytes(old);
        Listener listener;
        RecConverter converter(m_dir.Wide(), km7test::WidePath(name), &listener);
        ASSERT_EQ(converter.Run(), 0);
        EXPECT_EQ(km7test::PathOf(converter.GetTemporaryPath()), m_dir / (name + "_tmp01"));
        // After success the temporary folder is gone because it now carries the record's name. The
        // missing error.km7 shows that the result is not marked as unfinished.
        EXPECT_FALSE(fs::exists(m_dir / (name + "_tmp01")));
        ASSERT_TRUE(fs::is_directory(m_dir / name));
        EXPECT_FALSE(fs::exists(m_dir / name / "error.km7"));
        // The old file is kept unchanged under the backup name.
        EXPECT_EQ(km7test::ReadAllBytes(m_dir / (name + "_back01")), bytes);
        // The total is the size of the old file. The done count only has to lie above 0 and not
        // exceed the total, so it need not reach the end.
        EXPECT_EQ(listener.TotalBytes(), bytes.size());
        EXPECT_GT(listener.DoneBytes(), 0u);
        EXPECT_LE(listener.DoneBytes(), listener.TotalBytes());

        ProjectRecorder recorder;
        ASSERT_EQ(recorder.Open(m_dir.Wide(), km7test::WidePath(name)), 0);
        EXPECT_EQ(recorder.GetBlockCount(), c.blocks);
        EXPECT_EQ(recorder.GetPreviewCount(), c.blocks);
        EXPECT_EQ(recorder.GetHeader().info.formatValue2, 9u);
        // The writer's start time is expected back from version 3 on; for version 2 any start time
        // other than 0 passes.
        if (c.version >= 3) {
            EXPECT_EQ(recorder.GetStartTime(), START_TIME);
        } else {
            EXPECT_NE(recorder.GetStartTime(), 0u);
        }
        RecordReader reader;
        ASSERT_TRUE(reader.Open(m_dir.Wide(), km7test::WidePath(name), true));
        EXPECT_TRUE(reader.IsStatusFirst());
        EXPECT_EQ(reader.GetBlockCount(), c.blocks);
        // "data" holds the whole blocks; the preview matches a numpy decode of them.
        EXPECT_TRUE(Fixture("check-record " + Quoted(m_dir / name) + " " + Quoted(fs::path(old.string() + ".json"))));
    }
}

// A folder takes the temporary name and a plain file the backup name; either kind makes the
// converter move on from 01 to 02. Both older items must remain, and the 12 bytes checked at the
// end are the length of "older backup".
TEST_F(OldRecordTest, TakenNamesGiveTheNextFreeTemporaryAndBackupNames)
{
    const fs::path old = Old("rec1", 3);
    fs::create_directories(m_dir / "rec1_tmp01");
    km7test::WriteAllText(m_dir / "rec1_back01", "older backup");
    RecConverter converter(m_dir.Wide(), L"rec1", nullptr);
    ASSERT_EQ(converter.Run(), 0);
    EXPECT_EQ(km7test::PathOf(converter.GetTemporaryPath()), m_dir / "rec1_tmp02");
    EXPECT_EQ(km7test::PathOf(converter.GetBackupPath()), m_dir / "rec1_back02");
    EXPECT_TRUE(fs::is_directory(m_dir / "rec1"));
    EXPECT_TRUE(fs::is_directory(m_dir / "rec1_tmp01"));
    EXPECT_EQ(km7test::ReadAllBytes(m_dir / "rec1_back01").size(), 12u);
}

TEST_F(OldRecordTest, DamagedOrForeignOldFilesFailWithTheOldFileUntouched)
{
    struct Bad {
        const char* what;
        int version;
        std::size_t offset;  // a header byte to overwrite (0: none)
        std::vector<unsigned char> value;
    };
    // The values are little-endian and replace bytes of a valid file. At offset 0 they change the
    // version itself. The others include floats: 0x7fc00000 is a NaN and 0x4e6e6b28 is 1e9.
    const Bad cases[] = {
        {"version 1", 3, 0, {1, 0, 0, 0}},
        {"version 5", 3, 0, {5, 0, 0, 0}},
        {"AC flag 7", 3, 9, {7}},
        {"trigger channel 9", 4, 161, {9}},
        {"start mode 3", 4, 153, {3, 0, 0, 0}},
        {"pulses per revolution 0", 2, 141, {0, 0, 0, 0}},
        {"pulses per revolution 1e9", 3, 141, {0x28, 0x6b, 0x6e, 0x4e}},
        {"slowest speed NaN", 3, 145, {0, 0, 0xc0, 0x7f}},
        {"a NaN gain", 4, 113, {0, 0, 0xc0, 0x7f}},
    };
    int n = 0;
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "bad" + std::to_string(n++);
        const fs::path old = Old(name, c.version);
        auto bytes = km7test::ReadAllBytes(old);
        // Overwrites in place, so the file keeps its length and only the field under test can
        // cause the failure. From here on `bytes` holds the damaged content, which is what must
        // still be there after Run.
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        km7test::WriteAllBytes(old, bytes);
        RecConverter converter(m_dir.Wide(), km7test::WidePath(name), nullptr);
        EXPECT_EQ(converter.Run(), FileErrorCode::Conversion);
        EXPECT_EQ(km7test::ReadAllBytes(old), bytes);
        EXPECT_FALSE(fs::exists(m_dir / (name + "_back01")));
        // The failed folder stays, marked unfinished.
        EXPECT_TRUE(fs::exists(m_dir / (name + "_tmp01") / "error.km7"));
    }
}

TEST_F(OldRecordTest, AFileWithoutAnyBlockBecomesAnEmptyRecord)
{
    // The only block is the bad one, so no data is left. This counts as success with 0 blocks,
    // unlike a damaged header, which fails.
    const fs::path old = Old("junk", 4, "--blocks 1 --bad-block 0");
    RecConverter converter(m_dir.Wide(), L"junk", nullptr);
    ASSERT_EQ(converter.Run(), 0);
    ProjectRecorder recorder;
    ASSERT_EQ(recorder.Open(m_dir.Wide(), L"junk"), 0);
    EXPECT_EQ(recorder.GetBlockCount(), 0u);
}

TEST_F(OldRecordTest, CancellingRemovesTheTemporaryFolderAndKeepsTheOldFile)
{
    const fs::path old = Old("rec1", 4);
    const auto bytes = km7test::ReadAllBytes(old);
    Listener listener;
    listener.cancelAt = 3;
    RecConverter converter(m_dir.Wide(), L"rec1", &listener);
    // Run returns 0 for a cancelled conversion as well, so a caller has to ask WasCancelled to
    // tell it from a finished one.
    EXPECT_EQ(converter.Run(), 0);
    EXPECT_TRUE(converter.WasCancelled());
    EXPECT_EQ(km7test::ReadAllBytes(old), bytes);
    EXPECT_FALSE(fs::exists(m_dir / "rec1_tmp01"));
    // No backup name means the old file was never moved.
    EXPECT_FALSE(fs::exists(m_dir / "rec1_back01"));
}

// The swap takes two renames: old item to backup, then converted item to the final name. If the
// second fails, the first must be undone, or nothing would be left under the name "p".
TEST(CopySwapTest, AFailedRenameIsAnErrorAndPutsTheOldItemBack)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "p", "old");
    FsError failure;
    const char* step = nullptr;
    std::wstring backup;
    // The converted item is missing: the second rename fails after the first one.
    EXPECT_EQ(SwapConverted(dir.Wide(), L"p", km7test::WidePath(dir / "p_tmp01"), backup, failure, step),
              FileErrorCode::Conversion);
    // On failure `step` points to a text, so the caller can tell which part went wrong.
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "p"), std::vector<unsigned char>({'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(dir / "p_back01"));
    // The old item is missing: nothing is renamed.
    km7test::WriteAllText(dir / "q_tmp01", "new");
    EXPECT_EQ(SwapConverted(dir.Wide(), L"q", km7test::WidePath(dir / "q_tmp01"), backup, failure, step),
              FileErrorCode::Conversion);
    EXPECT_TRUE(fs::exists(dir / "q_tmp01"));
    EXPECT_FALSE(fs::exists(dir / "q"));
}

TEST(PulseSpeedMeterTest, PulsesGiveTheRateOverTheirSpacingAndStopGivesZero)
{
    PulseSpeedMeter meter;
    // With one pulse per revolution and a slowest speed of 0.5, the limit is 65536 / 0.5 = 131072
    // samples without a pulse.
    ASSERT_TRUE(meter.Setup(65536, 1, 0.5, 8, 10));
    EXPECT_EQ(meter.GetNoPulseLimit(), 131072u);
    EXPECT_FALSE(meter.HasPulseAverager());
    // Pulses come at 0, 512, 1024, 1536 and 2048, giving 65536 / 512 = 128 revolutions per second.
    // The loop includes 2048 so that the last pulse closes the fourth spacing.
    for (int n = 0; n <= 2048; ++n) {
        meter.Next(n % 512 == 0);
    }
    EXPECT_DOUBLE_EQ(meter.GetSpeed(), 128.0);
    // A held bit is one pulse, not one per sample.
    for (int n = 0; n < 1024; ++n) {
        meter.Next(n % 1024 < 4);
    }
    EXPECT_GT(meter.GetSpeed(), 0.0);
    // As many clear samples as the limit allows: the meter now has to report a standstill instead
    // of keeping the last speed.
    for (int n = 0; n < 131072; ++n) {
        meter.Next(false);
    }
    EXPECT_EQ(meter.GetSpeed(), 0.0);

    // Two marks per revolution spaced 100 and 300 samples: the averager gives the revolution.
    ASSERT_TRUE(meter.Setup(1000, 2, 0.1, 8, 10));
    EXPECT_TRUE(meter.HasPulseAverager());
    // One revolution is 100 + 300 = 400 samples, so the speed is 1000 / 400 = 2.5. Single spacings
    // would swing between 1000 / 100 / 2 = 5 and 1000 / 300 / 2 = 1.67.
    for (int n = 0; n < 4000; ++n) {
        meter.Next(n % 400 == 0 || n % 400 == 100);
    }
    EXPECT_DOUBLE_EQ(meter.GetSpeed(), 2.5);
    // Zero pulses per revolution and a slowest speed of zero are refused. After a refused Setup
    // the meter must stay at 0 even when a pulse arrives, not go on with the earlier setup.
    EXPECT_FALSE(meter.Setup(1000, 0, 0.1, 8, 10));
    EXPECT_FALSE(meter.Setup(1000, 2, 0.0, 8, 10));
    meter.Next(true);
    EXPECT_EQ(meter.GetSpeed(), 0.0);
}

namespace {

// Derives from the record fixture for its temporary folder and the skip without Python.
class OldBalancerTest : public OldRecordTest {
protected:
    fs::path OldBalancer(const std::string& name, int version, const std::string& options = "")
    {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(Fixture("balancer " + std::to_string(version) + " " + Quoted(path) + " " + options));
        return path;
    }
};

}  // namespace

TEST_F(OldBalancerTest, OldVersionsConvertIntoVersionFourThatTheBalancerOpens)
{
    struct Case {
        int version;
        int kind;
        const char* options;
        int planes;
        int records;
    };
    // The kinds 0 and 1 have one plane, 2 and 3 have two. In the last case five runs are written
    // and the cut one is dropped, which leaves 4.
    const Case cases[] = {
        {0, 0, "--runs 3", 1, 3},
        {1, 1, "--runs 2", 1, 2},
        {2, 2, "--runs 4", 2, 4},
        {2, 3, "--runs 5 --cut", 2, 4},  // a cut run record is left out
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.kind));
        const std::string name = "rotor" + std::to_string(n++);
        const fs::path old =
            OldBalancer(name, c.version, "--kind " + std::to_string(c.kind) + " " + c.options);
        const auto bytes = km7test::ReadAllBytes(old);
        Listener listener;
        BalancerConverter converter(m_dir.Wide(), km7test::WidePath(name), &listener);
        ASSERT_EQ(converter.Run(), 0);
        // The balancer converter writes a single file, so its temporary name ends in .err instead
        // of holding a marker file as a record folder does.
        EXPECT_EQ(km7test::PathOf(converter.GetTemporaryPath()), m_dir / (name + "_tmp01.err"));
        EXPECT_FALSE(fs::exists(m_dir / (name + "_tmp01.err")));
        EXPECT_EQ(km7test::ReadAllBytes(m_dir / (name + "_back01")), bytes);
        EXPECT_EQ(listener.TotalBytes(), bytes.size());

        ProjectBalancer project;
        ASSERT_EQ(project.Open(m_dir.Wide(), km7test::WidePath(name)), 0);
        EXPECT_EQ(project.GetPlaneCount(), c.planes);
        // The stored records themselves (the balancer renumbers and evaluates runs when it opens).
        StreamFile file;
        // Read strictly in file order: 4 bytes of version, the settings, 5 bytes for each plane,
        // then run records up to the end. A change in the size of an earlier part shifts all that
        // follows.
        ASSERT_TRUE(file.OpenRead(km7test::WidePath(m_dir / name)));
        std::int32_t version = 0;
        ASSERT_TRUE(file.Read(&version, 4));
        EXPECT_EQ(version, BALANCER_VERSION);
        BalancerSettings s;
        ASSERT_TRUE(s.Read(file));
        EXPECT_EQ(s.balancingMode, static_cast<std::uint32_t>(c.kind));
        EXPECT_EQ(s.optionB, 1u);
        EXPECT_EQ(s.optionC, 1u);
        EXPECT_EQ(s.optionD, 1u);
        // Old unit codes come out one lower: 2 becomes 1 here, and 3 becomes 2 in the run records.
        EXPECT_EQ(s.optionE, 1u);  // old unit code 2
        EXPECT_TRUE(s.vibrationUnit.Is(UNIT_ID_METER_PER_SECOND, PREFIX_MILLI));
        EXPECT_TRUE(s.speedUnit.Is(UNIT_ID_RPM, PREFIX_NONE));
        EXPECT_TRUE(s.trialMassUnit.Is(UNIT_ID_GRAM, PREFIX_NONE));
        EXPECT_EQ(s.count, 6u);
        EXPECT_EQ(s.balancingSpeed, 1500.0);
        EXPECT_EQ(s.bladesPlane1, 9);
        ASSERT_TRUE(file.SeekCurrent(5 * c.planes));  // the plane entries (length and point)
        std::vector<BalancingRunRecord> runs;
        // A record that cannot be read in full ends the test through ASSERT_TRUE, so trailing
        // bytes cannot keep the loop going.
        while (file.Position() < file.Size()) {
            runs.emplace_back();
            ASSERT_TRUE(runs.back().Read(file));
        }
        ASSERT_EQ(static_cast<int>(runs.size()), c.records);
        // The expected values follow from the run's index: run 3 has the start time plus 3,
        // values[0] = 4.5, values[1] = 90 and values[4] = 0.75. values[5] must equal the default
        // of a new record.
        for (int r = 0; r < c.records; ++r) {
            const BalancingRunRecord& run = runs[static_cast<std::size_t>(r)];
            EXPECT_EQ(run.time, START_TIME + static_cast<std::uint64_t>(r));
            EXPECT_EQ(run.wordA, static_cast<std::uint32_t>(r));
            EXPECT_EQ(run.wordB, static_cast<std::uint32_t>(2 * r));
            EXPECT_EQ(run.wordC, 2u);  // old unit code 3
            EXPECT_EQ(run.byteA, 3);
            EXPECT_EQ(run.byteB, 4);
            EXPECT_TRUE(run.switchA);
            EXPECT_TRUE(run.speedUnit.Is(UNIT_ID_RPM, PREFIX_NONE));
            EXPECT_EQ(run.values[0], 1.5 + r);
            EXPECT_EQ(run.values[1], 30.0 * r);
            EXPECT_EQ(run.values[4], 0.25 * r);
            EXPECT_EQ(run.values[5], BalancingRunRecord::Default().values[5]);
        }
    }
}

TEST_F(OldBalancerTest, OtherVersionsAndUnknownKindsFailWithTheOldFileUntouched)
{
    struct Case {
        const char* what;
        int version;
        const char* options;
    };
    // A version of -1 only marks the case that is patched below. In the last case there are no
    // runs, so the cut falls into the settings.
    const Case cases[] = {
        {"version 3", 3, ""},
        {"version 2^31", -1, ""},  // unsigned: not below 0
        {"kind 4", 2, "--kind 4"},
        {"settings cut", 1, "--runs 0 --cut"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "rotor" + std::to_string(n++);
        const fs::path old = OldBalancer(name, c.version == -1 ? 0 : c.version, c.options);
        auto bytes = km7test::ReadAllBytes(old);
        if (c.version == -1) {
            // The file was written as version 0. Setting the highest byte of the little-endian
            // number gives 0x80000000, which a signed comparison would take for a version below 0.
            bytes[3] = 0x80;
            km7test::WriteAllBytes(old, bytes);
        }
        BalancerConverter converter(m_dir.Wide(), km7test::WidePath(name), nullptr);
        EXPECT_EQ(converter.Run(), FileErrorCode::Conversion);
        EXPECT_EQ(km7test::ReadAllBytes(old), bytes);
        EXPECT_FALSE(fs::exists(m_dir / (name + "_back01")));
    }
    // A failed new file is kept, and the next run does not write over it.
    BalancerConverter again(m_dir.Wide(), L"rotor2", nullptr);
    EXPECT_EQ(again.Run(), FileErrorCode::Conversion);
    EXPECT_TRUE(fs::exists(m_dir / "rotor2_tmp01.err"));
    EXPECT_EQ(km7test::PathOf(again.GetTemporaryPath()), m_dir / "rotor2_tmp02.err");
}

// Run by convert_kill_loop.py: copies of "orig" placed as rec0, rec1, ... (each written aside
// and renamed, so a kill never leaves half an old file under a record's name) and converted.
TEST(ConvertWorker, Run)
{
    // Without the variable this is an ordinary test run, and the worker skips itself.
    const char* dir = std::getenv("KM7_CONVERT_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "run by the kill loop";
    }
    const fs::path root(dir);
    for (int i = 0; i < 500; ++i) {
        const std::string name = "rec" + std::to_string(i);
        fs::copy_file(root / "orig", root / (name + ".part"));
        fs::rename(root / (name + ".part"), root / name);
        if (i == 0) {
            // Printed once, when the first record is in place. The flush is needed because output
            // to a pipe is buffered, and a killed process would lose it.
            std::printf("ready\n");
            std::fflush(stdout);
        }
        RecConverter converter(km7test::WidePath(root), km7test::WidePath(name), nullptr);
        ASSERT_EQ(converter.Run(), 0);
    }
}

TEST_F(OldRecordTest, AKilledConversionNeverLosesTheOldRecord)
{
    // The script gets the path of this test program and the temporary folder. Only its exit status
    // is checked here; the command is printed on failure so that it can be repeated by hand.
    const std::string command = FixturePython() + " '" + KM7_TEST_DATA_DIR + "/convert_kill_loop.py' '" +
                                KM7_BINARY_DIR + "/bin/test_jobs' " + Quoted(m_dir.Path()) + " 12";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
