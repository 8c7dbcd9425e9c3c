#include "analysis/IppSpec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

using namespace SignalAnalysis;
namespace fs = std::filesystem;

namespace {

class FftwWisdomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("km7_wisdom_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void Write(const fs::path& file, const std::string& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    std::string Read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path m_folder;
};

// The r2c transform of a plan of this size against the DFT sum: the plan made after a wisdom
// load (good or refused) must compute the right thing.
double WorstBinError(int n)
{
    fftw_plan plan = GetFftwPlan(FftwPlanKind::RealForward, n);
    EXPECT_NE(plan, nullptr);
    if (plan == nullptr) {
        return 1e300;
    }
    FftwBuffer inBuffer;
    FftwBuffer outBuffer;
    inBuffer.Reset(sizeof(double) * static_cast<std::size_t>(n));
    outBuffer.Reset(sizeof(double) * static_cast<std::size_t>(n + 2));
    double* in = inBuffer.Doubles();
    double* out = outBuffer.Doubles();
    for (int i = 0; i < n; ++i) {
        in[i] = std::sin(2.0 * std::numbers::pi * 7.0 * i / n) + 0.25 * std::cos(2.0 * std::numbers::pi * 31.0 * i / n) + 0.1;
    }
    fftw_execute_dft_r2c(plan, in, reinterpret_cast<fftw_complex*>(out));
    double worst = 0.0;
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i) {
            sum += in[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
        }
        const std::complex<double> got(out[2 * k], out[2 * k + 1]);
        worst = std::max(worst, std::abs(got - sum));
    }
    return worst;
}

TEST_F(FftwWisdomTest, AMeasuredPlanIsSavedAndTheFileLoadsAgain)
{
    // A size no other test plans: the run gains a measurement.
    ASSERT_NE(GetFftwPlan(FftwPlanKind::RealForward, 1536), nullptr);
    const fs::path file = m_folder / "fftw.wisdom";
    std::string error;
    ASSERT_TRUE(SaveFftwWisdom(file, &error)) << error;
    const std::string text = Read(file);
    EXPECT_EQ(text.rfind("(fftw-3", 0), 0U) << text.substr(0, 40);
    EXPECT_NE(text.find("(fftw_"), std::string::npos) << "no measurement in the file";
    EXPECT_FALSE(fs::exists(m_folder / "fftw.wisdom.tmp"));
    EXPECT_TRUE(LoadFftwWisdom(file));
    // Nothing new since the save: the file is left as it is.
    fs::remove(file);
    EXPECT_TRUE(SaveFftwWisdom(file));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FftwWisdomTest, ADamagedOrMissingFileImportsNothingAndPlansStayRight)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"text", "not wisdom at all\n"},
        {"cut", "(fftw-3.3.10 fftw_wisdom #x3c273e4a #x11f5b2d5 #x2e68b5e9 #xe5d1a2d9\n  (fftw_rdft"},
        {"binary", std::string("\0\xff(fftw-3", 9)},
        {"foreign", "(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0\n)\n"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / c.name;
        Write(file, c.bytes);
        EXPECT_FALSE(LoadFftwWisdom(file)) << c.name;
    }
    EXPECT_FALSE(LoadFftwWisdom(m_folder / "missing"));
    // A file beyond the size limit is not read.
    Write(m_folder / "huge", std::string(static_cast<std::size_t>(MAX_WISDOM_BYTES) + 1, '('));
    EXPECT_FALSE(LoadFftwWisdom(m_folder / "huge"));
    EXPECT_LT(WorstBinError(1800), 1e-9);
}

TEST_F(FftwWisdomTest, AnUnwritableFolderFailsWithAReasonAndKeepsTheGainForLater)
{
    ASSERT_NE(GetFftwPlan(FftwPlanKind::RealForward, 1544), nullptr);
    std::string error;
    EXPECT_FALSE(SaveFftwWisdom(m_folder / "no such folder" / "fftw.wisdom", &error));
    EXPECT_FALSE(error.empty());
    // The measurement is still to be saved: the next save writes it.
    const fs::path file = m_folder / "fftw.wisdom";
    ASSERT_TRUE(SaveFftwWisdom(file, &error)) << error;
    EXPECT_EQ(Read(file).rfind("(fftw-3", 0), 0U);
}

}  // namespace

namespace {

// Sizes no other test of the folder plans: the cache is the process's.
constexpr int AHEAD_REAL = 1552;
constexpr int AHEAD_COMPLEX = 1560;

TEST(FftwPlanAheadTest, MakesTheRequestedPlansOnItsWorkerAndTheSameTwiceOnce)
{
    ASSERT_FALSE(HasFftwPlan(FftwPlanKind::RealForward, AHEAD_REAL));
    ASSERT_FALSE(HasFftwPlan(FftwPlanKind::ComplexInPlace, AHEAD_COMPLEX));
    FftwPlanAhead ahead;
    EXPECT_TRUE(ahead.WaitDone(0)) << "nothing asked, nothing to wait for";
    ahead.Request(FftwPlanKind::RealForward, AHEAD_REAL);
    ahead.Request(FftwPlanKind::ComplexInPlace, AHEAD_COMPLEX);
    ahead.Request(FftwPlanKind::RealForward, AHEAD_REAL);
    ahead.Request(FftwPlanKind::RealForward, 0);
    ASSERT_TRUE(ahead.WaitDone(60'000));
    EXPECT_TRUE(HasFftwPlan(FftwPlanKind::RealForward, AHEAD_REAL));
    EXPECT_TRUE(HasFftwPlan(FftwPlanKind::ComplexInPlace, AHEAD_COMPLEX));
    EXPECT_FALSE(HasFftwPlan(FftwPlanKind::ComplexInPlace, AHEAD_REAL)) << "only the kind asked for";
    // The plan a user of the size asks for is the one made ahead.
    const fftw_plan made = GetFftwPlan(FftwPlanKind::RealForward, AHEAD_REAL);
    ahead.Request(FftwPlanKind::RealForward, AHEAD_REAL);
    EXPECT_TRUE(ahead.WaitDone(0)) << "a plan already made is not asked again";
    EXPECT_EQ(GetFftwPlan(FftwPlanKind::RealForward, AHEAD_REAL), made);
}

// An owner that goes while plans wait ends at once after the plan in progress; a later user
// plans what was left.
TEST(FftwPlanAheadTest, AnOwnerThatGoesDropsTheWaitingPlans)
{
    {
        FftwPlanAhead ahead;
        for (int n = 1568; n < 1568 + 8 * 8; n += 8) {
            ahead.Request(FftwPlanKind::RealForward, n);
        }
    }
    EXPECT_NE(GetFftwPlan(FftwPlanKind::RealForward, 1568 + 7 * 8), nullptr);
}

}  // namespace
