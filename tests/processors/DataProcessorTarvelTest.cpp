#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorTarvel.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "tests/processors/FakeTiming.hpp"

#include "ProgramPathsEnvironment.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>
#include "TestPaths.hpp"

using k6120::DataBuffer;

namespace {

constexpr double TARVEL_FS = 65536.0;
constexpr std::size_t BLOCK = 4096;

// The engine module as the Tarvel point sees it: a timing context that makes hidden
// measurements (a buffer and its bound processor each, kept here).
class FakeModule : public proctest::FakeTiming, public HiddenMeasurementMaker {
public:
    DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, std::vector<std::wstring>& errors,
                                  std::shared_ptr<DataProcessor::InitConditions> conditions) override
    {
        return GetInternalBufferWithThreshold(settings, 0.0, code, errors, std::move(conditions));
    }
    DataBuffer* GetInternalBufferWithThreshold(const k6120::DataCellTypeParam& settings, double level, int& code,
                                               std::vector<std::wstring>& errors,
                                               std::shared_ptr<DataProcessor::InitConditions> conditions) override
    {
        if (refuseKind == settings.dataType) {
            code = 1;
            return nullptr;
        }
        auto buffer = DataBuffer::CreateByType(settings.dataType, 100 + static_cast<std::uint32_t>(buffers.size()), settings);
        buffer->GetLiveSettings() = settings;
        if (level > 0.0) {
            buffer->GetMeasSettings().thresholdValue = level;
        }
        auto processor = CreateDataProcessor(*buffer, false);
        std::vector<std::wstring> warnings;
        if (!processor || !processor->Bind(*buffer, nullptr, code, errors, warnings, std::move(conditions)) ||
            !processor->Init(this, code, errors, false)) {
            return nullptr;
        }
        buffers.push_back(std::move(buffer));
        processors.push_back(std::move(processor));
        return buffers.back().get();
    }
    DataProcessor* FindProcessorByBuffer(const DataBuffer* buffer) const override
    {
        for (const auto& p : processors) {
            if (p->GetBuffer() == buffer) {
                return p.get();
            }
        }
        return nullptr;
    }

    // Feeds one channel through every hidden measurement, then lets the point combine.
    void Feed(DataProcessor& point, const std::vector<double>& x)
    {
        for (std::size_t start = 0; start < x.size(); start += BLOCK) {
            const auto count = static_cast<std::int32_t>(std::min(BLOCK, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, nullptr, count, 0.0);
            for (const auto& p : processors) {
                p->BeginReading(this);
            }
            do {
                for (const auto& p : processors) {
                    p->ProcessSample();
                }
            } while (router.Step());
            for (const auto& p : processors) {
                p->AfterBlock();
            }
            point.AfterBlock();
            time += static_cast<std::uint64_t>(count * 10'000'000.0 / TARVEL_FS);
        }
    }

    bool Prepare()
    {
        router.Setup(TARVEL_FS, true);
        for (const auto& p : processors) {
            if (!p->VisitInputs(this, router)) {
                return false;
            }
        }
        return true;
    }

    ChannelRouter router;
    std::int32_t refuseKind = -1;
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    std::vector<std::unique_ptr<DataProcessor>> processors;
};

std::vector<double> TarvelSine(std::size_t count, double amplitude, double f)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / TARVEL_FS + 0.3);
    }
    return x;
}

k6120::DataCellTypeParam TarvelPoint(std::uint32_t diagnosticType, float velTh)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_TARVEL_POINT;
    s.baseDataType = k6120::DATA_TYPE_TARVEL_POINT;
    s.LoadKindDefaults();
    auto& point = s.block.tarvelPoint;
    point.machineId = 3;
    point.channel = 0;
    point.diagnosticType = diagnosticType;
    point.velTh = velTh;
    point.machineSeverity.warning = 2.0;
    point.machineSeverity.danger = 4.0;
    point.machineSeverity.ref100 = 4.0;
    return s;
}

class DataProcessorTarvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_work = std::filesystem::path(m_temp.Path()) / "Měření čerpadla";
        std::filesystem::create_directories(m_work);
        InitPaths(platform::Utf8ToWide(m_work.string()), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
        GetInstrument().InitCnt(1, 1);
        auto& sensor = GetInstrument().GetModule(0)->channels.acSensors[0];
        m_unit = sensor.unit;
        sensor.unit = k6120::UNIT_MM_S;
    }
    void TearDown() override
    {
        GetInstrument().GetModule(0)->channels.acSensors[0].unit = m_unit;
        InitSharedPaths();
    }

    // Binds a new point processor of the factory and lets it make its hidden measurements.
    bool Start(const k6120::DataCellTypeParam& s, int& status, const std::function<void(k6120::MeasSettings&)>& adjust = {})
    {
        buffer = DataBuffer::CreateByType(s.dataType, 7, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 7;
        if (adjust) {
            adjust(buffer->GetMeasSettings());
        }
        point = CreateDataProcessor(*buffer, false);
        if (!point) {
            return false;
        }
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        point->Bind(*buffer, nullptr, status, errors, warnings, nullptr);
        return point->Init(&module(), status, errors, false);
    }

    DataProcessorTarvel& Tarvel() { return dynamic_cast<DataProcessorTarvel&>(*point); }
    k6120::TarvelValueRecord Stored()
    {
        auto& tarvel = dynamic_cast<k6120::DataBufferTarvel&>(*buffer);
        std::lock_guard guard(tarvel.Mutex());
        return tarvel.GetTarvelRecord();
    }

    km7test::TempDir m_temp;
    std::filesystem::path m_work;
    k6120::Unit m_unit{};
    std::unique_ptr<FakeModule> holder = std::make_unique<FakeModule>();
    FakeModule& module() { return *holder; }
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> point;
};

}  // namespace

TEST(TarvelFactorsTest, UnbalanceAndLoosenessWeights)
{
    struct Case {
        const char* name;
        double k, unbalance, looseness;
    };
    const Case cases[] = {
        {"none above 1x", 0.0, 1.0, 0.0},      {"just below 0.1", 0.099, 1.0, 0.0}, {"0.15", 0.15, 1.0, 0.5},
        {"0.2 switches", 0.2, 1.0, 1.0},       {"0.3", 0.3, 0.6, 1.0},              {"0.4 floor", 0.4, 0.2, 1.0},
        {"far above", 5.0, 0.2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(TarvelUnbalanceFactor(c.k), c.unbalance, 1e-12);
        EXPECT_NEAR(TarvelLoosenessFactor(c.k), c.looseness, 1e-12);
    }
}

TEST_F(DataProcessorTarvelTest, FactoryBuildsThePointAndItsHiddenMeasurements)
{
    int status = -1;
    ASSERT_TRUE(Start(TarvelPoint(0, 0.0f), status));
    EXPECT_EQ(status, 0);
    ASSERT_NE(Tarvel().GetVelSpecBuffer(), nullptr);
    ASSERT_NE(Tarvel().GetVelRmsBuffer(), nullptr);
    EXPECT_EQ(Tarvel().GetVelSpecBuffer()->GetLiveSettings().dataType, k6120::DATA_TYPE_SPEC);
    EXPECT_EQ(Tarvel().GetVelRmsBuffer()->GetLiveSettings().dataType, k6120::DATA_TYPE_WIDEBAND);
    EXPECT_NE(Tarvel().FindSpecVelProcessor(), nullptr);
    // The point follows its hidden measurements and never starts readings of its own.
    EXPECT_TRUE(point->IsBackground());
    EXPECT_FALSE(point->HasOwnInput());
    for (const auto& hidden : module().processors) {
        EXPECT_TRUE(point->IsDependentOn(*hidden));
    }
    // Before the first reading every value of the stored record says "no value yet".
    const auto record = Stored();
    EXPECT_EQ(record.speed.flags, k6120::TARVEL_FLAG_STOPPED);
    EXPECT_EQ(record.blocks[k6120::TARVEL_MACHINE].live.flags, k6120::TARVEL_FLAG_STOPPED);
    EXPECT_EQ(record.blocks[k6120::TARVEL_MACHINE].pointId, 7);
}

TEST_F(DataProcessorTarvelTest, TrendsFollowTheThresholdSource)
{
    struct Case {
        const char* name;
        std::uint32_t diagnosticType;
        std::uint32_t machineType;
        std::array<bool, 6> trends;  // machine, bearing, unbalance, looseness, misalignment, other
    };
    const Case cases[] = {
        {"velocity, unbalance and looseness", 0, 0, {true, true, true, true, false, true}},
        {"velocity, misalignment", 0, 1, {true, true, false, false, true, true}},
        {"acceleration threshold: bearing only", 1, 0, {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = TarvelPoint(c.diagnosticType, 0.0f);
        s.block.tarvelPoint.machineType = c.machineType;
        int status = -1;
        holder = std::make_unique<FakeModule>();
        ASSERT_TRUE(Start(s, status));
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(Tarvel().HasTrend(i), c.trends[i]) << i;
            EXPECT_EQ(Stored().blocks[i].used, c.trends[i]) << i;
        }
    }
}

// A sine of amplitude A in mm/s: the velocity RMS and the spectrum's total both give A/√2, and
// the point's record carries it as its velocity and as the machine indicator's live value.
TEST_F(DataProcessorTarvelTest, SineGivesItsRmsAsTheVelocityOfTheRecord)
{
    int status = -1;
    ASSERT_TRUE(Start(TarvelPoint(0, 0.0f), status));
    ASSERT_TRUE(module().Prepare());
    const double amplitude = 4.0;
    module().Feed(*point, TarvelSine(8 * 65536, amplitude, 80.0));
    ASSERT_GT(buffer->GetBlockCounter(), 0);

    const double rms = amplitude / std::sqrt(2.0);
    const auto record = Stored();
    EXPECT_NEAR(record.overall[0].value, rms, 0.03 * rms);
    EXPECT_EQ(record.overall[0].flags, 0U);
    EXPECT_EQ(record.overall[0].pointId, 7);
    // No speed is known: speed 0 with the "no speed" status, and the speed indicators wait.
    EXPECT_EQ(record.speed.value, 0.0);
    EXPECT_EQ(record.speed.flags, DataProcessorTarvel::SPEED_STATUS_NONE);
    EXPECT_NEAR(Tarvel().GetValueRecord().blocks[k6120::TARVEL_MACHINE].live.live, rms, 0.03 * rms);
    EXPECT_EQ(Tarvel().GetValueRecord().blocks[k6120::TARVEL_UNBALANCE].live.flags, DataProcessorTarvel::SPEED_STATUS_NONE);
    EXPECT_EQ(Tarvel().GetValueRecord().blocks[k6120::TARVEL_UNBALANCE].live.live, DBL_MAX);
    // The VFD bearing value in g cannot be had from this velocity sensor: no value, marked as such.
    EXPECT_EQ(record.overall[2].value, DBL_MAX);
    EXPECT_EQ(record.overall[2].flags, DataProcessorTarvel::STATUS_NO_VALUE);
    // The Verdix record of the buffer: velocity at offset 8, the VFD bearing value at 0 (no value
    // is stored as 0).
    auto& tarvel = dynamic_cast<k6120::DataBufferTarvel&>(*buffer);
    double velocity = 0.0;
    double bearing = -1.0;
    std::memcpy(&velocity, tarvel.Records().verdix.data() + 8, sizeof velocity);
    std::memcpy(&bearing, tarvel.Records().verdix.data(), sizeof bearing);
    EXPECT_NEAR(velocity, rms, 0.03 * rms);
    EXPECT_EQ(bearing, 0.0);
}

// The velocity RMS measurement judges itself against the point's level; below it the reading
// is kept, but the velocity is not taken and no speed is given.
TEST_F(DataProcessorTarvelTest, BelowTheThresholdNoVelocityIsTaken)
{
    struct Case {
        const char* name;
        float level;
        bool below;
    };
    // A sine of amplitude 4 mm/s has an RMS of 2.83 mm/s.
    for (const Case c : {Case{"level 10 mm/s", 10.0f, true}, Case{"level 1 mm/s", 1.0f, false}}) {
        SCOPED_TRACE(c.name);
        holder = std::make_unique<FakeModule>();
        int status = -1;
        ASSERT_TRUE(Start(TarvelPoint(0, c.level), status));
        EXPECT_EQ(Tarvel().GetVelRmsBuffer()->GetMeasSettings().thresholdValue, c.level);
        ASSERT_TRUE(module().Prepare());
        module().Feed(*point, TarvelSine(8 * 65536, 4.0, 80.0));
        ASSERT_GT(buffer->GetBlockCounter(), 0);
        EXPECT_EQ((Tarvel().GetVelRmsBuffer()->GetLiveHeader().status & 0x20000U) != 0, c.below);
        EXPECT_EQ((buffer->GetLiveHeader().status & 0x20000U) != 0, c.below);
        const auto& live = Tarvel().GetValueRecord().blocks[k6120::TARVEL_MACHINE].live;
        EXPECT_EQ((live.flags & 0x20000U) != 0, c.below);
        if (c.below) {
            EXPECT_EQ(buffer->GetLiveHeader().speed, 0.0);
            EXPECT_EQ(live.live, DBL_MAX);
            EXPECT_EQ(Stored().speed.flags, DataProcessorTarvel::SPEED_STATUS_NONE);
        } else {
            EXPECT_NEAR(live.live, 4.0 / std::sqrt(2.0), 0.03 * 4.0 / std::sqrt(2.0));
        }
    }
}

TEST_F(DataProcessorTarvelTest, MissingVelocityMeasurementFailsInitialisation)
{
    struct Case {
        const char* name;
        std::int32_t refused;
    };
    for (const Case c : {Case{"no velocity spectrum", k6120::DATA_TYPE_SPEC}, Case{"no velocity RMS", k6120::DATA_TYPE_WIDEBAND}}) {
        SCOPED_TRACE(c.name);
        holder = std::make_unique<FakeModule>();
        module().refuseKind = c.refused;
        int status = -1;
        EXPECT_FALSE(Start(TarvelPoint(0, 0.0f), status));
        EXPECT_NE(status, 0);
        // The point keeps a record that says its values are not available.
        EXPECT_EQ(Stored().speed.flags, k6120::TARVEL_FLAG_NOT_STARTED);
        EXPECT_EQ(Stored().blocks[k6120::TARVEL_BEARING].live.flags, k6120::TARVEL_FLAG_NOT_STARTED);
    }
}

namespace {

// A comb of cosines of amplitude a on every whole Hz from first to last, signs alternating with
// the frequency (a flat band under a Hanning window), summed in closed form:
// Σ (−e^{iθ})^k = (r^first − r^(last+1)) / (1 − r).
std::vector<double> AlternatingComb(std::size_t count, double a, int first, int last)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double theta = 2.0 * std::numbers::pi * static_cast<double>(i % static_cast<std::size_t>(TARVEL_FS)) / TARVEL_FS;
        const std::complex<double> r = -std::polar(1.0, theta);
        const std::complex<double> sum = std::abs(1.0 - r) < 1e-300
                                             ? std::complex<double>(last - first + 1, 0.0)
                                             : (std::pow(r, first) - std::pow(r, last + 1)) / (1.0 - r);
        x[i] = a * sum.real();
    }
    return x;
}

}  // namespace

// The VFD bearing value of the point is the broadband floor of the acceleration band, not its
// peaks: a comb of small tones over 2–20 kHz with one strong tone in it reads the comb's RMS.
// Reference from tests/processors/data/vfd_bearing_reference.py: spectrum 3.87728857, median
// 1.5492041 (the value).
TEST_F(DataProcessorTarvelTest, VfdBearingValueIsTheFloorOfTheBand)
{
    auto s = TarvelPoint(0, 0.0f);
    // Same unit as the sensor, so the band is measured as fed.
    s.block.tarvelPoint.accSpec.unit = k6120::UNIT_MM_S;
    int status = -1;
    ASSERT_TRUE(Start(s, status));
    ASSERT_NE(Tarvel().GetVfdBuffer(), nullptr);
    EXPECT_EQ(Tarvel().GetVfdBuffer()->GetLiveSettings().dataType, k6120::DATA_TYPE_VFD_BEARING);
    ASSERT_TRUE(module().Prepare());

    std::vector<double> x = AlternatingComb(4 * 65536, 0.01, 2000, 20000);
    const std::vector<double> tone = TarvelSine(x.size(), 5.0, 7000.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] += tone[i];
    }
    module().Feed(*point, x);
    ASSERT_GT(buffer->GetBlockCounter(), 0);

    const double expected = 1.5492041;
    const auto record = Stored();
    EXPECT_EQ(record.overall[2].flags, 0U);
    EXPECT_NEAR(record.overall[2].value, expected, 1e-4 * expected);
    // The Verdix record carries it as its acceleration overall value.
    double bearing = 0.0;
    std::memcpy(&bearing, dynamic_cast<k6120::DataBufferTarvel&>(*buffer).Records().verdix.data(), sizeof bearing);
    EXPECT_NEAR(bearing, expected, 1e-4 * expected);
}

// A point without any speed source measures its own order spectrum (1600 lines to the 50th
// order of its velocity band); one whose speed comes from elsewhere, or is scaled, does not. The
// order spectrum needs a tacho: without one the point still gives its readings.
TEST_F(DataProcessorTarvelTest, OrderSpectrumOnlyWithoutASpeedSource)
{
    struct Case {
        const char* name;
        std::function<void(k6120::MeasSettings&)> adjust;
        bool orders;
    };
    const Case cases[] = {
        {"no speed source", {}, true},
        {"common kind", [](k6120::MeasSettings& m) { m.speedSource = std::make_unique<k6120::SpeedSourceCommonParam>(); }, true},
        {"fixed value", [](k6120::MeasSettings& m) { m.speedSource = std::make_unique<k6120::SpeedSourceValueParam>(); }, false},
        {"scaled speed", [](k6120::MeasSettings& m) { m.speedCoef = 2.0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holder = std::make_unique<FakeModule>();
        int status = -1;
        ASSERT_TRUE(Start(TarvelPoint(0, 0.0f), status, c.adjust));
        DataBuffer* orders = Tarvel().GetOrderSpecBuffer();
        ASSERT_EQ(orders != nullptr, c.orders);
        if (orders == nullptr) {
            continue;
        }
        const auto& own = orders->GetLiveSettings().block.orderSpectrum;
        EXPECT_EQ(orders->GetLiveSettings().dataType, k6120::DATA_TYPE_ORDER_SPECTRUM);
        EXPECT_EQ(own.lines, 1600);
        EXPECT_EQ(own.numOrders, 50.0f);
        EXPECT_EQ(own.lowpass, 1600.0f);
        EXPECT_TRUE(own.unit == k6120::UNIT_MM_S);
        ASSERT_TRUE(module().Prepare());
        module().Feed(*point, TarvelSine(3 * 65536, 4.0, 80.0));
        EXPECT_EQ(orders->GetBlockCounter(), 0);
        EXPECT_GT(buffer->GetBlockCounter(), 0);
    }
}

// What the machine's speed detection group reads of a point's settings: the middle of its speed
// window, else its fixed speed, else nothing; detection only without a speed source of its own.
TEST(TarvelSpeedGroupValuesTest, NominalSpeedAndDetectionSwitchFromTheSettings)
{
    enum class Source { None, Common, NoSpeed, Fixed, Dc };
    struct Case {
        const char* name;
        double minimum, maximum;
        Source source;
        double nominal;
        bool detection;
    };
    constexpr double OPEN = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"window", 20.0, 30.0, Source::None, 25.0, true},
        {"one-speed window", 24.6, 24.6, Source::None, 24.6, true},
        {"window, common source", 20.0, 30.0, Source::Common, 25.0, true},
        {"window, no-speed source", 20.0, 30.0, Source::NoSpeed, 25.0, true},
        {"window beside a fixed speed", 20.0, 30.0, Source::Fixed, 25.0, false},
        {"window beside a DC source", 20.0, 30.0, Source::Dc, 25.0, false},
        {"fixed speed, open window", 0.0, OPEN, Source::Fixed, 12.5, false},
        {"fixed speed, window up to the no-value mark", 20.0, DBL_MAX, Source::Fixed, 12.5, false},
        {"open window", 0.0, OPEN, Source::None, 0.0, false},
        {"window from 0", 0.0, 30.0, Source::None, 0.0, false},
        {"reversed window", 30.0, 20.0, Source::None, 0.0, false},
        {"not-a-number end", std::nan(""), 30.0, Source::None, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k6120::MeasSettings m;
        m.minimumSpeed = c.minimum;
        m.maximumSpeed = c.maximum;
        switch (c.source) {
        case Source::None:
            break;
        case Source::Common:
            m.speedSource = std::make_unique<k6120::SpeedSourceCommonParam>();
            break;
        case Source::NoSpeed:
            m.speedSource = std::make_unique<k6120::SpeedSourceNoSpeedParam>();
            break;
        case Source::Fixed: {
            auto fixed = std::make_unique<k6120::SpeedSourceValueParam>();
            fixed->value = 12.5;
            m.speedSource = std::move(fixed);
            break;
        }
        case Source::Dc:
            m.speedSource = std::make_unique<k6120::SpeedSourceDcParam>();
            break;
        }
        EXPECT_DOUBLE_EQ(TarvelNominalSpeed(m), c.nominal);
        EXPECT_EQ(TarvelSpeedDetectionOn(m), c.detection);
    }
}

// A lone point is its own machine: the strongest line near the middle of its speed window is the
// speed, and the harmonic values H1 to H6 are taken at its multiples. A point running at twice the machine's speed finds
// its line at twice the speed and reports that; without a window no speed is had. The line is
// found between spectrum lines by interpolation: within a tenth of a hertz for a pure tone.
TEST_F(DataProcessorTarvelTest, TheSpeedWindowGivesTheRunningSpeedAndItsHarmonics)
{
    struct Case {
        const char* name;
        double minimum, maximum, coef;
        double tone;        // Hz
        double machine;     // the group's speed, Hz
        double pointSpeed;  // the point's, Hz
    };
    const Case cases[] = {
        {"window around the tone", 70.0, 90.0, 1.0, 79.3, 79.3, 79.3},
        {"twice the machine's speed", 150.0, 170.0, 2.0, 158.6, 79.3, 158.6},
        {"no window", 0.0, std::numeric_limits<double>::infinity(), 1.0, 79.3, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holder = std::make_unique<FakeModule>();
        int status = -1;
        ASSERT_TRUE(Start(TarvelPoint(0, 0.0f), status, [&c](k6120::MeasSettings& m) {
            m.minimumSpeed = c.minimum;
            m.maximumSpeed = c.maximum;
            m.speedCoef = c.coef;
        }));
        ASSERT_TRUE(module().Prepare());
        // The running speed with its harmonics 2× to 6× falling off as 1/k.
        std::vector<double> signal = TarvelSine(4 * 65536, 4.0, c.tone);
        for (int k = 2; k <= 6; ++k) {
            const std::vector<double> harmonic = TarvelSine(signal.size(), 4.0 / k, k * c.tone);
            for (std::size_t i = 0; i < signal.size(); ++i) {
                signal[i] += harmonic[i];
            }
        }
        module().Feed(*point, signal);
        ASSERT_GT(buffer->GetBlockCounter(), 0);

        EXPECT_NEAR(Tarvel().GetSpeedDetectionGroup()->GetSpeed(), c.machine, 0.1);
        const auto record = Stored();
        EXPECT_NEAR(buffer->GetLiveHeader().speed, c.pointSpeed, 0.1);
        EXPECT_NEAR(record.speed.value, c.pointSpeed, 0.1);
        const std::array<double, 7>& h = Tarvel().GetSpectrumValues();
        if (c.pointSpeed > 0.0) {
            EXPECT_EQ(record.speed.flags, 0U);
            // H1 to H3 are the RMS of 1× to 3×, H4 the harmonics' sum (1× up), H5 the sum from 2×
            // up, H0 the whole and H6 the rest: what the tone between lines leaks beside the
            // harmonics' bands.
            double all = 0.0;
            double fromTwo = 0.0;
            for (int k = 1; k <= 6; ++k) {
                const double rms = 4.0 / k / std::sqrt(2.0);
                if (k <= 3) {
                    EXPECT_NEAR(h[static_cast<std::size_t>(k)], rms, 0.05 * rms) << "H" << k;
                }
                all += rms * rms;
                fromTwo += k >= 2 ? rms * rms : 0.0;
            }
            EXPECT_NEAR(h[0], std::sqrt(all), 0.05 * std::sqrt(all));
            EXPECT_NEAR(h[4], std::sqrt(all), 0.05 * std::sqrt(all));
            EXPECT_NEAR(h[5], std::sqrt(fromTwo), 0.05 * std::sqrt(fromTwo));
            EXPECT_LT(h[6], h[0] / 8.0);
        } else {
            EXPECT_EQ(record.speed.flags, DataProcessorTarvel::SPEED_STATUS_NONE);
            for (int k = 1; k <= 6; ++k) {
                EXPECT_EQ(h[static_cast<std::size_t>(k)], 0.0) << "H" << k;
            }
        }
    }
}

namespace {

// Another point of the machine as its groups see it.
class OtherPoint : public SignalAnalysis::SpeedGroupMember {
public:
    void LockMember() override {}
    void UnlockMember() override {}
    bool HasResult() const override { return true; }
    double GetNominalSpeed() const override { return 0.0; }
    bool IsSpeedDetectionOn() const override { return false; }
    bool DataStatusHasFault(bool) const override { return false; }
    const double* GetSpectrum(int& count, double& step) const override
    {
        count = 0;
        step = 0.0;
        return nullptr;
    }
    double GetSpeedRatio() const override { return 1.0; }
    double GetGroupThreshold() const override { return 1.0; }
    int GetThresholdCheck() const override { return 1; }
    int GetResultStatus() const override { return status; }
    bool ResultStatusHasFault() const override { return false; }

    int status = 0;
};

}  // namespace

// The point's reading is "below the threshold" only when the whole machine is: another point of
// the machine above its level keeps this one's speed and velocity.
TEST_F(DataProcessorTarvelTest, BelowTheThresholdOnlyWhenTheWholeMachineIs)
{
    struct Case {
        const char* name;
        int otherStatus;
        bool below;
    };
    const Case cases[] = {{"other point below too", 0x20000, true}, {"other point above", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holder = std::make_unique<FakeModule>();
        int status = -1;
        // The tone's RMS (2.83 mm/s) is below the level of 10 mm/s.
        ASSERT_TRUE(Start(TarvelPoint(0, 10.0f), status, [](k6120::MeasSettings& m) {
            m.minimumSpeed = 70.0;
            m.maximumSpeed = 90.0;
        }));
        OtherPoint other;
        other.status = c.otherStatus;
        auto machine = std::make_shared<SignalAnalysis::TresholdGroup>(3, true);
        machine->Add(&other);
        point->AddToTresholdGroup(machine);
        point->SetTresholdGroup(machine);
        ASSERT_TRUE(module().Prepare());
        module().Feed(*point, TarvelSine(4 * 65536, 4.0, 80.0));
        ASSERT_GT(buffer->GetBlockCounter(), 0);
        EXPECT_EQ((buffer->GetLiveHeader().status & 0x20000U) != 0, c.below);
        if (c.below) {
            EXPECT_EQ(Stored().speed.value, 0.0);
        } else {
            EXPECT_NEAR(Stored().speed.value, 80.0, 0.1);
        }
    }
}

// The machine's groups are shared and may outlive a point: a point that goes leaves them.
TEST_F(DataProcessorTarvelTest, APointThatGoesLeavesItsMachineGroups)
{
    int status = -1;
    ASSERT_TRUE(Start(TarvelPoint(0, 10.0f), status, [](k6120::MeasSettings& m) {
        m.minimumSpeed = 20.0;
        m.maximumSpeed = 30.0;
    }));
    auto speed = std::make_shared<SignalAnalysis::SpeedDetectionGroup>(3, true);
    auto threshold = std::make_shared<SignalAnalysis::TresholdGroup>(3, true);
    point->AddToSpeedDetectionGroup(speed);
    point->AddToTresholdGroup(threshold);
    // Without a reading the point gives its nominal speed, and the machine has no result.
    EXPECT_EQ(speed->GetSpeed(), 25.0);
    EXPECT_EQ(threshold->GetState(), SignalAnalysis::TRESHOLD_STATE_NO_RESULT);
    // Another machine's group does not take it.
    auto otherMachine = std::make_shared<SignalAnalysis::SpeedDetectionGroup>(4, true);
    point->AddToSpeedDetectionGroup(otherMachine);
    EXPECT_EQ(otherMachine->GetSpeed(), 0.0);

    point.reset();
    EXPECT_EQ(speed->GetSpeed(), 0.0);
    EXPECT_EQ(threshold->GetState(), SignalAnalysis::TRESHOLD_STATE_ALL_ABOVE);
}
