// kill -9 while a frequency-response project saves its directions: data/zdm_save_kill_loop.py
// starts the driver below, kills it at a random moment and runs it again in check mode.
#include "zdm/ZdmProject.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "platform/WideText.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "utils/Hook.hpp"
#include "zdm/Record.hpp"

#include "ReadingBinder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

// Generation g of the save schedule: direction 2 + g mod 6 (direction 1 is the reference), its
// time stamp BASE + g and values that only that generation has.
constexpr std::uint64_t BASE = 133000000000000000ULL;
constexpr std::uint32_t DIRECTIONS = 6;

std::uint32_t DirectionOf(unsigned g) { return 2 + g % DIRECTIONS; }

double ValueOf(unsigned g, int array, int i)
{
    return array == 2 ? 0.25 + 0.5 * std::fabs(std::sin(g * 0.7 + i)) : g + 0.25 * array + 0.001 * i;
}

std::unique_ptr<zdm::Binder> Generation(const zdm::ZdmProject& project, unsigned g)
{
    std::unique_ptr<zdm::Binder> binder = zdmtest::ReadingBinder(project, BASE + g);
    for (int a = 0; a < binder->ArrayCount(); ++a) {
        double* values = binder->MutableValues(a);
        for (int i = 0; i < binder->ValueCount(); ++i) {
            values[i] = ValueOf(g, a, i);
        }
    }
    if (double* input = binder->MutableInputSpectrum()) {
        for (int i = 0; i < binder->ValueCount(); ++i) {
            input[i] = 1.0 + 0.01 * i;
        }
    }
    return binder;
}

// Checks the project as a kill left it: it opens with no file to repair, and every direction's
// record is one whole generation (its header and all its values of the same save). Prints
// "direction generation" per record and "ok".
void CheckProject(const std::wstring& folder)
{
    zdm::ZdmProject project;
    project.Open(folder);
    for (const auto& entry : fs::directory_iterator(platform::WideToUtf8(folder))) {
        ASSERT_EQ(entry.path().string().find(".damaged"), std::string::npos) << "repaired: " << entry.path();
    }
    const std::unique_ptr<zdm::Binder> target = zdm::MakeBinder(project.GetMeasDefinition());
    for (const std::uint32_t direction : project.MeasuredDirections()) {
        if (direction == project.GetSettings().referenceDirection) {
            const zdm::RecordFresp* reference = project.GetReference();
            ASSERT_NE(reference, nullptr);
            ASSERT_GE(reference->header.averages, 1);
            for (const double v : reference->arrays[0]) {
                ASSERT_TRUE(std::isfinite(v) && v > 0.0) << "reference amplitude " << v;
            }
            continue;
        }
        project.ReadRecord(direction, *target);
        const std::uint64_t stamp = target->Header().timeStamp;
        ASSERT_GT(stamp, BASE) << "direction " << direction;
        const auto g = static_cast<unsigned>(stamp - BASE);
        ASSERT_EQ(DirectionOf(g), direction) << "generation " << g;
        for (int a = 0; a < target->ArrayCount(); ++a) {
            for (int i = 0; i < target->ValueCount(); ++i) {
                ASSERT_EQ(target->Values(a)[i], ValueOf(g, a, i))
                    << "direction " << direction << " holds the header of generation " << g << " and other values at array "
                    << a << " line " << i;
            }
        }
        std::printf("record %u %u\n", direction, g);
    }
    std::printf("ok\n");
    std::fflush(stdout);
}

// With KM7_ZDM_KILL_DIR set: saves generation after generation (from KM7_ZDM_KILL_FIRST) into
// the project there, printing "done g" after each; with KM7_ZDM_KILL_CHECK it checks instead.
TEST(ZdmSaveKillDriver, SaveUntilKilled)
{
    const char* dir = std::getenv("KM7_ZDM_KILL_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "started by zdm_save_kill_loop.py only";
    }
    const utils::HookRegistration fresp = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
    const std::wstring folder = platform::Utf8ToWide((fs::path(dir) / "project").string());
    if (std::getenv("KM7_ZDM_KILL_CHECK") != nullptr) {
        CheckProject(folder);
        return;
    }
    zdm::ZdmProject project;
    if (fs::exists(fs::path(dir) / "project")) {
        project.Open(folder);
    } else {
        project.Create(folder);
    }
    const char* firstText = std::getenv("KM7_ZDM_KILL_FIRST");
    unsigned g = firstText != nullptr ? static_cast<unsigned>(std::strtoul(firstText, nullptr, 10)) : 1;
    // Bounded: the loop is killed long before.
    for (int round = 0; round < 100000; ++round, ++g) {
        const std::unique_ptr<zdm::Binder> binder = Generation(project, g);
        project.SaveRecord(DirectionOf(g), *binder, binder->InputSpectrum(), k6120::ChannelGroupSettings());
        std::printf("done %u\n", g);
        std::fflush(stdout);
    }
}

// Every kill leaves a project that opens, each record old or new, never a mix.
TEST(ZdmSaveKill, KilledSavesLeaveEveryRecordOldOrNewWhole)
{
    if (km7test::Python3().empty() || std::getenv("KM7_ZDM_KILL_DIR") != nullptr) {
        GTEST_SKIP() << "no python";
    }
    km7test::TempDir dir;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const char* rounds = std::getenv("KM7_ZDM_KILL_ROUNDS");
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/zdm_save_kill_loop.py' '" + self +
                                "' '" + dir.Path().string() + "' " + (rounds != nullptr ? rounds : "40");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
