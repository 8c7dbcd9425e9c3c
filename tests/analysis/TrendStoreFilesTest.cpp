/*
 * Tests how a trend store keeps its state in a backup file: the byte layout, reloading, damaged
 * input, the moments of saving, file names, purging of old files and a process killed while
 * saving. A store fills a value block that the test owns, loads an existing backup when it is
 * built and saves again when it is destroyed. The block is therefore declared before its store,
 * and the offsets in the tests follow the layout that the empty backup pins down.
 */
#include "analysis/TrendStore.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "storage/FileTimes.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "platform/WideText.hpp"
#include "units/NoValue.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::FileTime;
using SignalAnalysis::TrendStore;

// File times count in units of 100 ns, so one second is ten million ticks.
constexpr std::uint64_t SEC = 10'000'000ULL;
const FileTime T0{133'000'000'200'000'000ULL};  // a minute boundary in 2022

std::wstring TrendFilesWide(const std::filesystem::path& path) { return platform::Utf8ToWide(path.string()); }

// A negative number of seconds works too: the unsigned product wraps and the sum wraps back.
FileTime Plus(FileTime t, std::int64_t seconds) { return FileTime{t.ticks + static_cast<std::uint64_t>(seconds) * SEC}; }

// Copies the bytes because fields in a backup are not aligned; the chunk length at offset 9 is an
// example. The caller must make sure that 4 bytes are there.
std::uint32_t U32At(const std::vector<unsigned char>& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
double F64At(const std::vector<unsigned char>& bytes, std::size_t at)
{
    double v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// Gives each test its own folder and neutral averaging settings, and puts the global settings back
// afterwards. Without that, a test that turns trend creation on or has it cleared by a store would
// change the tests after it.
class TrendStoreFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = instrumentConfig.longTermAvg;
        instrumentConfig.longTermAvg.report = 0;
        instrumentConfig.longTermAvg.createTrend = false;
        fs::create_directories(m_folder);
    }
    void TearDown() override { instrumentConfig.longTermAvg = m_saved; }

    std::wstring Name(const char* name) const { return TrendFilesWide(m_folder / name); }
    fs::path PathOf(const char* name) const { return m_folder / name; }

    // Opens a store with one-minute intervals and windows of 3, 10 and 60 minutes. The default
    // save period is so long that closed intervals do not save during a test; the file then
    // changes through SaveBackup or the destructor. The store keeps working on the block, which
    // must outlive it.
    std::unique_ptr<TrendStore> Open(k6120::TarvelValueBlock& block, const char* name, std::uint32_t savePeriod = UINT32_MAX)
    {
        return std::make_unique<TrendStore>(&block, Name(name), false, savePeriod, 60 * SEC, 180 * SEC, 600 * SEC,
                                            3600 * SEC);
    }

    // Readings once a minute: the windows fill one result per minute.
    static void Feed(TrendStore& store, int minutes, double first = 1.0)
    {
        for (int m = 0; m < minutes; ++m) {
            // Each reading falls 10 s into its minute, so it closes the interval of the minute
            // before. The last interval stays open.
            store.AddValue(Plus(T0, 60 * m + 10), Plus(T0, 60 * m + 11), first + m, 0, true);
        }
    }

    // Returns what the store would save, without touching its file. Two stores with equal bytes
    // hold the same saved state, which the tests use as their comparison.
    static std::vector<std::uint8_t> BackupBytes(const TrendStore& store)
    {
        std::vector<std::uint8_t> bytes;
        k6120::StreamMem stream;
        stream.AttachVector(&bytes);
        EXPECT_TRUE(store.WriteBackup(stream));
        stream.Detach();
        return bytes;
    }

    km7test::TempDir m_dir;
    // Declared after m_dir because its initialiser uses it; members are built in order of
    // declaration.
    fs::path m_folder = m_dir / "Měření čerpadla";
    Tools::LongTermAvgSettings m_saved;
};

TEST_F(TrendStoreFilesTest, EmptyBackupHasTheFixedLayout)
{
    k6120::TarvelValueBlock block;
    auto store = Open(block, "empty.bck");
    const auto bytes = BackupBytes(*store);
    // The sum is 4 for the total length, 354 for the value block, 54 for the interval, 4 for the
    // window count and 3 · 25 for the empty windows. The parts thus start at 0, 4, 358, 412 and
    // 416.
    ASSERT_EQ(bytes.size(), 491u);
    EXPECT_EQ(U32At(bytes, 0), 491u);
    EXPECT_EQ(U32At(bytes, 4), 354u);
    EXPECT_EQ(bytes[8], 1u);  // used, set by the store
    EXPECT_EQ(U32At(bytes, 9), 57u);
    EXPECT_EQ(U32At(bytes, 358), 54u);
    // An interval chunk holds its length, begin and end (20 bytes), then the count at 20, the sum
    // at 24 and the first extreme at 32. An extreme of plus infinity lets the first reading
    // replace it.
    EXPECT_EQ(F64At(bytes, 358 + 24), k6120::NoValue());
    EXPECT_EQ(F64At(bytes, 358 + 32), std::numeric_limits<double>::infinity());
    EXPECT_EQ(U32At(bytes, 412), 3u);
    for (std::size_t w = 0; w < 3; ++w) {
        EXPECT_EQ(U32At(bytes, 416 + 25 * w), 25u);
        // The sample count sits 20 bytes into each window chunk.
        EXPECT_EQ(U32At(bytes, 416 + 25 * w + 20), 0u);
    }
}

TEST_F(TrendStoreFilesTest, BackupSizeFollowsTheWindowSamples)
{
    k6120::TarvelValueBlock block;
    auto store = Open(block, "size.bck");
    Feed(*store, 20);
    std::size_t expected = 416;
    std::size_t total = 0;
    for (const auto& w : store->Windows()) {
        // A stored sample takes 57 bytes on top of the 25 of its window.
        expected += 25 + 57 * w.Samples().size();
        total += w.Samples().size();
    }
    // Makes sure that the size formula is tried with samples present, not just on empty windows.
    EXPECT_GT(total, 3u);
    const auto bytes = BackupBytes(*store);
    EXPECT_EQ(bytes.size(), expected);
    EXPECT_EQ(U32At(bytes, 0), expected);
}

TEST_F(TrendStoreFilesTest, ReloadedStoreContinuesLikeTheOriginal)
{
    k6120::TarvelValueBlock blockA;
    auto a = Open(blockA, "a.bck");
    Feed(*a, 30);
    ASSERT_TRUE(a->SaveBackup());
    // The second store gets its own copy, since both stores save to their file when they are
    // destroyed.
    fs::copy_file(PathOf("a.bck"), PathOf("b.bck"));

    k6120::TarvelValueBlock blockB;
    auto b = Open(blockB, "b.bck");
    EXPECT_EQ(BackupBytes(*b), BackupBytes(*a));
    // Equal bytes after loading could still hide state that is not saved. Feeding both stores the
    // same 20 readings, the first of which closes the interval left open in the backup, would let
    // such a difference show.
    for (int m = 30; m < 50; ++m) {
        a->AddValue(Plus(T0, 60 * m + 5), Plus(T0, 60 * m + 6), m * 0.5, 0, true);
        b->AddValue(Plus(T0, 60 * m + 5), Plus(T0, 60 * m + 6), m * 0.5, 0, true);
    }
    EXPECT_EQ(blockA, blockB);
    EXPECT_EQ(BackupBytes(*b), BackupBytes(*a));
}

TEST_F(TrendStoreFilesTest, DestructionAndClosedIntervalsSaveTheBackup)
{
    k6120::TarvelValueBlock block;
    {
        // With a save period of 0 each closed interval saves. The reading at 10 s just opens the
        // first minute; the one at 70 s closes it and makes the file appear.
        auto store = Open(block, "save.bck", 0);
        store->AddValue(Plus(T0, 10), Plus(T0, 10), 1.0, 0, true);
        EXPECT_FALSE(fs::exists(PathOf("save.bck")));
        store->AddValue(Plus(T0, 70), Plus(T0, 70), 1.0, 0, true);
        EXPECT_TRUE(fs::exists(PathOf("save.bck")));
        // Removed while the store lives, so the file found after the block can only come from the
        // destructor.
        fs::remove(PathOf("save.bck"));
    }
    EXPECT_TRUE(fs::exists(PathOf("save.bck")));
    // Saving goes through a .tmp file, which must be gone once the save is complete.
    EXPECT_FALSE(fs::exists(PathOf("save.bck.tmp")));
}

// Damaged and foreign backups: the store loads what the chunks hold, or starts empty.
TEST_F(TrendStoreFilesTest, LoadsShorterAndLongerChunksAndResetsOnATruncatedFile)
{
    k6120::TarvelValueBlock source;
    auto original = Open(source, "src.bck");
    Feed(*original, 12);
    const auto good = BackupBytes(*original);
    const std::uint32_t windowsStart = 416;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loads;  // false: the store starts empty
    };
    std::vector<Case> cases;
    {
        // A fourth window chunk: announced in the count and the total length, then ignored.
        auto bytes = good;
        // A window chunk of length 25 with a sample count of 0 at offset 20; the bytes between are
        // filler.
        const std::vector<std::uint8_t> extra = {25, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 1};
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        const std::uint32_t total = U32At(bytes, 0) + 25;
        std::memcpy(bytes.data(), &total, 4);
        const std::uint32_t four = 4;
        std::memcpy(bytes.data() + 412, &four, 4);
        cases.push_back({"fourth window", bytes, true});
    }
    {
        auto bytes = good;
        // The total length at the start still names the full size, so the file ends before its own
        // data does.
        bytes.resize(bytes.size() - 30);
        cases.push_back({"truncated", bytes, false});
    }
    {
        auto bytes = good;
        // The lower three bytes give 16,777,215 samples. At 57 bytes each that is over 900 MB, so
        // the count has to be checked against the data present before it is used.
        bytes[windowsStart + 20] = 0xFF;  // sample count far beyond the chunk
        bytes[windowsStart + 21] = 0xFF;
        bytes[windowsStart + 22] = 0xFF;
        cases.push_back({"huge sample count", bytes, false});
    }
    cases.push_back({"empty file", {}, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store of the pass before has saved to this name in its destructor; writing the file
        // here replaces that.
        km7test::WriteAllBytes(PathOf("damaged.bck"), c.bytes);
        k6120::TarvelValueBlock block;
        auto store = Open(block, "damaged.bck");
        EXPECT_TRUE(block.used);
        if (c.loads) {
            EXPECT_EQ(block, source);
            // Saving again gives the three-window backup, so the fourth window leaves no trace.
            EXPECT_EQ(BackupBytes(*store), good);
        } else {
            EXPECT_EQ(block.avg[0].numSamples, 0u);
            // 491 bytes is the size of an empty backup: nothing of the damaged file was kept.
            EXPECT_EQ(BackupBytes(*store).size(), 491u);
        }
    }
}

// Random damage anywhere in a backup: reading ends with a whole store or a clear failure, and the
// store goes on taking readings either way.
TEST_F(TrendStoreFilesTest, DamagedBytesNeverBreakTheStore)
{
    k6120::TarvelValueBlock source;
    auto original = Open(source, "src.bck");
    Feed(*original, 40);
    const auto good = BackupBytes(*original);
    // A fixed seed makes the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(99);
    int failed = 0;
    k6120::TarvelValueBlock block;
    TrendStore store(&block, Name("fuzz.bck"), false, UINT32_MAX, 60 * SEC, 180 * SEC, 600 * SEC, 3600 * SEC);
    for (int i = 0; i < 3000; ++i) {
        auto bytes = good;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        }
        // About one backup in five is also cut short, possibly to no bytes.
        if (rng() % 5 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        store.Reset();
        k6120::StreamMem stream;
        stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (!store.ReadBackup(stream)) {
            ++failed;
            // After a failed read the store is emptied, so that the readings below do not build on
            // a partly loaded state.
            store.Reset();
        }
        // Both times lie past the 40 minutes in the backup, as new readings after a restart would.
        store.AddValue(Plus(T0, 5000), Plus(T0, 5001), 1.0, 0, true);
        store.AddValue(Plus(T0, 5100), Plus(T0, 5101), 2.0, 0, true);
        // A sample needs 57 bytes in the file, so even this loose bound catches a window that took
        // its size from a damaged count.
        EXPECT_LE(store.Windows()[2].Samples().size(), good.size() / 4);
    }
    // Without a single refusal the failure path would not have been tested.
    EXPECT_GT(failed, 0);
}

TEST_F(TrendStoreFilesTest, ShortIntervalChunkKeepsTheEmptyValuesOfTheMissingFields)
{
    k6120::TarvelValueBlock source;
    auto original = Open(source, "src.bck");
    original->AddValue(Plus(T0, 10), Plus(T0, 11), 2.0, 0, true);
    auto bytes = BackupBytes(*original);
    // Interval chunk cut to its begin and end (20 bytes): cnt, sum, extremes and flags go.
    const std::uint32_t shortLength = 20;
    std::memcpy(bytes.data() + 358, &shortLength, 4);
    // Takes out 54 − 20 = 34 bytes. The window count now follows at 358 + 20, so the reader has to
    // move on by the length in the chunk, not by the full size it knows.
    bytes.erase(bytes.begin() + 358 + 20, bytes.begin() + 358 + 54);
    const std::uint32_t total = U32At(bytes, 0) - 34;
    std::memcpy(bytes.data(), &total, 4);
    km7test::WriteAllBytes(PathOf("short.bck"), bytes);

    k6120::TarvelValueBlock block;
    auto store = Open(block, "short.bck");
    const auto& in = store->Interval();
    EXPECT_EQ(in.begin, T0);
    EXPECT_EQ(in.end, Plus(T0, 60));
    EXPECT_EQ(in.cnt, 0u);
    EXPECT_EQ(in.sum, k6120::NoValue());
    EXPECT_FALSE(in.started);
    // The live value comes from the value block chunk, which was left whole.
    EXPECT_EQ(block.live.live, 2.0);
}

TEST_F(TrendStoreFilesTest, FoundBackupClearsTheCreateTrendSettingForLaterStores)
{
    instrumentConfig.longTermAvg.createTrend = true;
    k6120::TarvelValueBlock block;
    auto first = Open(block, "new.bck");
    EXPECT_TRUE(first->CreateTrend());
    // A store that finds no file takes the setting over and leaves it on for the next one.
    EXPECT_TRUE(instrumentConfig.longTermAvg.createTrend);

    km7test::WriteAllBytes(PathOf("old.bck"), BackupBytes(*first));
    auto found = Open(block, "old.bck");
    EXPECT_FALSE(found->CreateTrend());
    // Finding a backup changes the global setting, not just this store, so the next store creates
    // no trend even though its own file is missing.
    EXPECT_FALSE(instrumentConfig.longTermAvg.createTrend);
    auto later = Open(block, "missing.bck");
    EXPECT_FALSE(later->CreateTrend());
}

TEST_F(TrendStoreFilesTest, BuildTrendFileNameMakesTheAveragingFolder)
{
    // The program paths are global; they point into the temporary directory until the reset at the
    // end of the test.
    ASSERT_TRUE(InitPaths(TrendFilesWide(m_dir.Path())));
    const std::wstring name = SignalAnalysis::BuildTrendFileName(L"tarvel", 7, 2, L"machine");
    const fs::path folder = fs::path(platform::WideToUtf8(GetAveragingPath()));
    // Nothing in the test creates this folder, so it has to come from the calls above.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::path(platform::WideToUtf8(name)), folder / "tarvel_id7_ch2_machine.bck");
    // Separators in the texts cannot lead out of the folder.
    EXPECT_EQ(fs::path(platform::WideToUtf8(SignalAnalysis::BuildTrendFileName(L"../x", 1, 1, L"a/b"))), folder / ".._x_id1_ch1_a_b.bck");
    ResetPathsForTest();
}

TEST_F(TrendStoreFilesTest, PurgeDeletesFilesOlderThan28DaysAndThenTheEmptyFolder)
{
    const fs::path folder = m_folder / "Averaging";
    fs::create_directories(folder);
    // A summer time with no clock change in the four weeks before it.
    const auto reference = std::chrono::sys_days(std::chrono::year(2026) / 7 / 30) + std::chrono::hours(12);
    const auto stamp = [&](const char* name, std::chrono::seconds age) {
        km7test::WriteAllText(folder / name, "x");
        fs::last_write_time(folder / name, std::chrono::file_clock::from_sys(reference - age));
    };
    const std::chrono::seconds days28(28LL * 24 * 3600);
    // The limit is strict: 28 days and one second is deleted, exactly 28 days stays. The keep text
    // protects a file of twice that age, and a name that does not end in .bck is still purged.
    stamp("old_id1_ch1_a.bck", days28 + std::chrono::seconds(1));
    stamp("edge_id1_ch1_a.bck", days28);
    stamp("old_keep.bck", days28 * 2);
    stamp("old.bck_(1).log", days28 * 3);
    // Now, as the store reads local file times.
    stamp("now", std::chrono::seconds(0));
    // Reading the time back from a file puts it through the same local-time conversion as the
    // files being judged, so the test does not depend on the time zone.
    FileTime now;
    Tools::GetFileLocalTime(TrendFilesWide(folder / "now"), now);
    // A file left here would keep the folder from ever becoming empty, and the last check needs it
    // gone.
    fs::remove(folder / "now");

    SignalAnalysis::PurgeTrendFolder(TrendFilesWide(folder), L"keep", now);
    EXPECT_FALSE(fs::exists(folder / "old_id1_ch1_a.bck"));
    EXPECT_FALSE(fs::exists(folder / "old.bck_(1).log"));
    EXPECT_TRUE(fs::exists(folder / "edge_id1_ch1_a.bck"));
    EXPECT_TRUE(fs::exists(folder / "old_keep.bck"));

    fs::remove(folder / "edge_id1_ch1_a.bck");
    SignalAnalysis::PurgeTrendFolder(TrendFilesWide(folder), L"", now);
    EXPECT_TRUE(fs::exists(folder / "old_keep.bck")) << "an empty keep text keeps everything";
    fs::remove(folder / "old_keep.bck");
    SignalAnalysis::PurgeTrendFolder(TrendFilesWide(folder), L"keep", now);
    EXPECT_FALSE(fs::exists(folder));
}

// A child saves the store in a loop (one backup per reading) and is killed at a random moment:
// the backup found afterwards is always a whole one.
TEST_F(TrendStoreFilesTest, BackupKilledDuringSaveIsOldOrNewNeverShort)
{
    const std::wstring name = Name("crash.bck");
    std::mt19937 rng(2718);
    int found = 0;
    int interrupted = 0;
    for (int iteration = 0; iteration < 40; ++iteration) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child keeps just the write end of the pipe and sends one byte per reading as a
            // sign of progress.
            close(fds[0]);
            k6120::TarvelValueBlock block;
            // One-second intervals, windows of a few minutes: every reading closes and saves.
            TrendStore store(&block, name, false, 0, SEC, 60 * SEC, 120 * SEC, 240 * SEC);
            for (int i = 0; i < 1'000'000; ++i) {
                // Each pass starts 100,000 s later than the one before, because the child loads
                // the backup left by the previous pass and its readings should follow on from it.
                store.AddValue(Plus(T0, iteration * 100'000 + i), Plus(T0, iteration * 100'000 + i + 1), 1.0 + i % 7, 0, true);
                const char c = 1;
                if (write(fds[1], &c, 1) != 1) {
                    _exit(1);
                }
            }
            // Leaves without running the exit handlers copied from the parent test process, or the
            // store's destructor.
            _exit(0);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        // The first byte shows that the store is built and has taken a reading, so the kill falls
        // among the saves and not in the start-up.
        ASSERT_EQ(poll(&p, 1, 20'000), 1) << "the child made no progress";
        // The random moment of the crash; not a wait for the child to reach a state.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        // The files are looked at only after the child has ended, so nothing can still be writing
        // to them.
        waitpid(pid, &status, 0);
        close(fds[0]);

        // A temporary file left behind means that the kill came before a save was finished.
        if (fs::exists(PathOf("crash.bck.tmp"))) {
            ++interrupted;
        }
        if (!fs::exists(PathOf("crash.bck"))) {
            continue;  // killed before its first save
        }
        ++found;
        auto bytes = km7test::ReadAllBytes(PathOf("crash.bck"));
        // A backup is never smaller than an empty one, and its stored total must equal the file
        // size; a file cut short would fail one of the two.
        ASSERT_GE(bytes.size(), 491u) << "iteration " << iteration;
        ASSERT_EQ(U32At(bytes, 0), bytes.size()) << "iteration " << iteration;
        k6120::TarvelValueBlock block;
        // Uses another name, so that this store neither loads nor overwrites the backup under
        // test.
        TrendStore store(&block, Name("check.bck"), false, UINT32_MAX, SEC, 60 * SEC, 120 * SEC, 240 * SEC);
        k6120::StreamMem stream;
        stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_TRUE(store.ReadBackup(stream)) << "iteration " << iteration;
        EXPECT_GT(block.avg[0].numSamples, 0u);
        fs::remove(PathOf("check.bck"));
    }
    RecordProperty("interrupted", interrupted);
    // Guards against a run that proves nothing: more than half of the 40 passes must leave a
    // backup to check, and at least one kill must hit a save in progress.
    EXPECT_GT(found, 20);
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
}

}  // namespace
