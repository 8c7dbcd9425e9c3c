#include "support/TempDir.hpp"

#include "analysis/SpeedDetectionGroup.hpp"
#include "analysis/SpeedSource.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorTarvel.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "settings/TarvelDefinitions.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/Logger.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <limits>
#include <functional>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr std::uint32_t SPEED_WAIT_MS = 60'000;

// The engine's log lines of one test, read back from the log file.
class LogCapture {
public:
    explicit LogCapture(const std::filesystem::path& folder)
    {
        appLog.ResetForTest();
        appLog.SetLevel(9);
        appLog.Open(km7test::WidePath(folder / "log" / "app.log"), 100000, 2);
    }
    ~LogCapture() { appLog.ResetForTest(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const
    {
        const auto bytes = km7test::ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
        return std::string(bytes.begin(), bytes.end());
    }
    std::size_t Count(const std::string& line) const
    {
        const std::string text = Text();
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    }
};

std::unique_ptr<DataBuffer> SpeedSpectrumBuffer(std::uint32_t id, std::uint8_t channel, const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(id, channel, unit, 1);
}

template <class T>
std::unique_ptr<k6120::SpeedSourceParam> Setting(std::function<void(T&)> fill = {})
{
    auto setting = std::make_unique<T>();
    if (fill) {
        fill(*setting);
    }
    return setting;
}

class EngineSpeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        device = bus.Add("KM7", "SIM00001");
        GetInstrument().InitCnt(1, 1);
        slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Hardware;
        slot->startMode = 1;
        slot->channels.speedSource.reset();
        log = std::make_unique<LogCapture>(temp.Path());
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    }
    void TearDown() override
    {
        engine.Close();
        slot->channels.speedSource.reset();
        slot->runBlock.speedFlag = 0;
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    ModuleSlot* slot = nullptr;
    km7test::TempDir temp;
    std::unique_ptr<LogCapture> log;
    AcqCore engine;
    AcqCore::ErrorList errors;
};

}  // namespace

TEST_F(EngineSpeedTest, EachSettingKindMakesItsSource)
{
    struct Case {
        const char* name;
        std::unique_ptr<k6120::SpeedSourceParam> setting;
        const std::type_info* made;  // null: no source
        double value;                // of the value kinds
    };
    std::vector<Case> cases;
    cases.push_back({"no speed", Setting<k6120::SpeedSourceNoSpeedParam>(), &typeid(SignalAnalysis::ValueSpeedSource), 0.0});
    cases.push_back({"value", Setting<k6120::SpeedSourceValueParam>([](auto& s) { s.value = 24.5; }),
                     &typeid(SignalAnalysis::ValueSpeedSource), 24.5});
    cases.push_back({"dc", Setting<k6120::SpeedSourceDcParam>([](auto& s) { s.channel = 2; }),
                     &typeid(SignalAnalysis::DcSpeedSource), 0.0});
    cases.push_back({"ac", Setting<k6120::SpeedSourceAcSignalParam>([](auto& s) { s.channel = 1; }),
                     &typeid(SignalAnalysis::AcSignalSpeedSource), 0.0});
    cases.push_back({"tacho", Setting<k6120::SpeedSourceTachoParam>(), &typeid(SignalAnalysis::TachoSpeedSource), 0.0});
    cases.push_back({"server", Setting<k6120::SpeedSourceServerParam>([](auto& s) { s.id = 7; }),
                     &typeid(SignalAnalysis::ValueSpeedSource), 0.0});
    cases.push_back({"spectrum", Setting<k6120::SpeedSourceSpectrumParam>([](auto& s) { s.channel = 0; }),
                     &typeid(SignalAnalysis::SpectrumSpeedSource), 0.0});
    // Channels and boards of modules the instrument does not have.
    cases.push_back({"ac of no module", Setting<k6120::SpeedSourceAcSignalParam>([](auto& s) { s.channel = 4; }), nullptr, 0.0});
    cases.push_back({"dc of no module", Setting<k6120::SpeedSourceDcParam>([](auto& s) { s.channel = 9; }), nullptr, 0.0});
    cases.push_back({"tacho of no module", Setting<k6120::SpeedSourceTachoParam>([](auto& s) { s.board = 1; }), nullptr, 0.0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = engine.CreateSpeedSource(c.setting.get());
        if (c.made == nullptr) {
            EXPECT_EQ(source, nullptr);
            continue;
        }
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(typeid(*source), *c.made);
        if (c.made == &typeid(SignalAnalysis::ValueSpeedSource)) {
            EXPECT_DOUBLE_EQ(source->GetValue(0), c.value);
        }
    }
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource error: hw module not found"), 3u);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource: not created"), 3u);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource AC: acChannel = 1, addr = 0, modulChannel = 1"), 1u);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource DC: dcChannel = 2, addr = 0, modulChannel = 2"), 1u);
    // Only the module of slot 0 exists; the sources of the missing ones made none.
    EXPECT_EQ(engine.GetModules().size(), 1u);
    ASSERT_EQ(engine.GetServerValues().count(7), 1u);
}

TEST_F(EngineSpeedTest, NoSettingAndTheCommonKindMakeNothingAndLogNothing)
{
    const auto common = Setting<k6120::SpeedSourceCommonParam>();
    EXPECT_EQ(engine.CreateSpeedSource(nullptr), nullptr);
    EXPECT_EQ(engine.CreateSpeedSource(common.get()), nullptr);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource"), 0u);
}

TEST_F(EngineSpeedTest, EqualSettingsShareOneSourceAndAFailedOneIsTriedAgain)
{
    const auto first = Setting<k6120::SpeedSourceAcSignalParam>([](auto& s) { s.channel = 0; });
    const auto equal = first->Clone();
    const auto a = engine.CreateSpeedSource(first.get());
    const auto b = engine.CreateSpeedSource(equal.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource: already created"), 1u);

    const auto missing = Setting<k6120::SpeedSourceTachoParam>([](auto& s) { s.board = 3; });
    EXPECT_EQ(engine.CreateSpeedSource(missing.get()), nullptr);
    EXPECT_EQ(engine.CreateSpeedSource(missing.get()), nullptr);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource Tacho: addr = 3"), 2u);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource: already created"), 1u);
}

TEST_F(EngineSpeedTest, ServerSettingsOfOneIdLeaveOneValueSource)
{
    const auto first = Setting<k6120::SpeedSourceServerParam>([](auto& s) { s.id = 4; });
    const auto second = Setting<k6120::SpeedSourceServerParam>([](auto& s) { s.id = 4; });
    const auto other = Setting<k6120::SpeedSourceServerParam>([](auto& s) { s.id = 5; });
    const auto a = engine.CreateSpeedSource(first.get());
    const auto b = engine.CreateSpeedSource(second.get());
    const auto c = engine.CreateSpeedSource(other.get());
    EXPECT_EQ(a, b);
    ASSERT_EQ(engine.GetServerValues().size(), 2u);
    EXPECT_EQ(engine.GetServerValues().at(4), a);
    EXPECT_EQ(engine.GetServerValues().at(5), c);
    // What the server writes is what the processors read.
    engine.GetServerValues().at(4)->SetValue(33.0);
    EXPECT_DOUBLE_EQ(AcqCore::LinkForProcessors(a)->GetSpeed(0), 33.0);

    // A new run starts without the last run's values.
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    EXPECT_TRUE(engine.GetServerValues().empty());
}

TEST_F(EngineSpeedTest, ALineFrequencySourceThatCannotBeMadeLeavesNoSpectrumSource)
{
    auto setting = std::make_unique<k6120::SpeedSourceSpectrumWithLineFreqParam>();
    setting->channel = 0;
    auto inner = std::make_unique<k6120::SpeedSourceAcSignalParam>();
    inner->channel = 12;  // a module the instrument does not have
    setting->lineFreqSpeedSource = std::move(inner);
    setting->lineFreqCoef = 2.0;
    EXPECT_EQ(engine.CreateSpeedSource(setting.get()), nullptr);
    const std::string text = log->Text();
    const auto innerFailure = text.find("AcqCore::CreateSpeedSource error: hw module not found");
    const auto outerFailure = text.find("AcqCore::CreateSpeedSource error: speed source for line freq not created");
    ASSERT_NE(innerFailure, std::string::npos);
    ASSERT_NE(outerFailure, std::string::npos);
    EXPECT_LT(innerFailure, outerFailure);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource: not created"), 2u);

    // With a line-frequency source that exists, the spectrum source is made over it.
    setting->lineFreqSpeedSource = Setting<k6120::SpeedSourceValueParam>([](auto& s) { s.value = 50.0; });
    const auto made = engine.CreateSpeedSource(setting.get());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSpectrumBased());
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedSource: speed source for line freq created"), 1u);
}

TEST_F(EngineSpeedTest, ASpectrumSourceMakesTheModuleMeasureTheDefaultVelocitySpectrum)
{
    const auto setting = Setting<k6120::SpeedSourceSpectrumParam>([](auto& s) {
        s.channel = 1;
        s.minimumSpeed = 5.0;
        s.maximumSpeed = 100.0;
    });
    const auto source = engine.CreateSpeedSource(setting.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(log->Count("spec vel not found, default will be used"), 1u);
    ASSERT_EQ(engine.GetModules().size(), 1u);
    const auto& processors = engine.GetModules()[0]->GetSortedProcessors();
    ASSERT_EQ(processors.size(), 1u);
    const auto* spec = dynamic_cast<const DataProcessorSpec*>(processors[0]);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(source->GetSpectrumProcessor() != nullptr, true);
    const k6120::SpectrumSpec& block = spec->GetBuffer()->GetLiveSettings().block.spectrum;
    EXPECT_EQ(block.lines, 1600);
    EXPECT_EQ(block.range, 1600.0f);
    EXPECT_EQ(block.channel, 1);
    EXPECT_EQ(block.unit, k6120::UNIT_MM_S);
    // The processors that read the source sort its feeder first.
    const auto link = AcqCore::LinkForProcessors(source);
    EXPECT_EQ(link->GetFeeder(), spec);

    // A second source on the same channel's spectrum reads the same processor.
    const auto other = Setting<k6120::SpeedSourceSpectrumParam>([](auto& s) {
        s.channel = 1;
        s.minimumSpeed = 20.0;
    });
    ASSERT_NE(engine.CreateSpeedSource(other.get()), nullptr);
    EXPECT_EQ(engine.GetModules()[0]->GetSortedProcessors().size(), 1u);
}

TEST_F(EngineSpeedTest, ATarvelTreeLeavesOutPointsWhoseMeasurementIsMissing)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_TARVEL_POINT;
    auto point = DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    point->GetLiveSettings() = settings;
    point->GetDefinition().id = 10;
    auto spectrum = SpeedSpectrumBuffer(12, 0, slot->channels.acSensors[0].unit);
    int code = 0;
    AcqCore::ErrorList extra;
    engine.AddMeas(point.get(), nullptr, code, errors, extra);
    engine.AddMeas(spectrum.get(), nullptr, code, errors, extra);

    k6120::TarvelDefinitionItem root{1, "Závod", false, false, {}};
    k6120::TarvelDefinitionItem machine{2, "Pump", false, false, {}};
    machine.children.push_back({10, "bearing", true, false, {}});
    machine.children.push_back({11, "missing", true, false, {}});
    machine.children.push_back({12, "other kind", true, false, {}});
    root.children.push_back(machine);
    ASSERT_TRUE(engine.SetTarvelTree(&root));

    auto* top = dynamic_cast<k6120::TarvelValueParentNode*>(engine.GetTarvelRoot().get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->id, 1);
    ASSERT_EQ(top->children.size(), 1u);
    auto* pump = dynamic_cast<k6120::TarvelValueParentNode*>(top->children[0].get());
    ASSERT_NE(pump, nullptr);
    ASSERT_EQ(pump->children.size(), 2u);
    auto* bearing = dynamic_cast<k6120::TarvelValuePointNode*>(pump->children[0].get());
    ASSERT_NE(bearing, nullptr);
    EXPECT_EQ(bearing->buffer, point.get());
    // A measurement of another kind gives a point without a buffer, which still serialises.
    auto* other = dynamic_cast<k6120::TarvelValuePointNode*>(pump->children[1].get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->id, 12);
    EXPECT_EQ(other->buffer, nullptr);
    std::vector<std::uint8_t> bytes;
    other->Copy(bytes);
    EXPECT_EQ(bytes.size(), k6120::TARVEL_FRAME_SIZE);

    EXPECT_EQ(log->Count("AcqCore::CreateTarvelValueNode: error point node id = 11, name = missing cannot be created (nul buf)"), 1u);
    EXPECT_EQ(log->Count("AcqCore::CreateTarvelValueNode: parent node id = 1, name = Závod created"), 1u);

    ASSERT_TRUE(engine.SetTarvelTree(nullptr));
    EXPECT_EQ(engine.GetTarvelRoot(), nullptr);
}

TEST_F(EngineSpeedTest, ANewRunStartsWithoutTheTarvelTreeOfTheLast)
{
    // The last run's points read its buffers, which their owner deletes after the run.
    k6120::TarvelDefinitions definitions;
    definitions.root = k6120::TarvelDefinitionItem{1, "Plant", false, false, {}};
    engine.SetTarvelDefinitions(&definitions);
    ASSERT_NE(engine.GetTarvelRoot(), nullptr);
    engine.Close();
    EXPECT_NE(engine.GetTarvelRoot(), nullptr);
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    EXPECT_EQ(engine.GetTarvelRoot(), nullptr);
    engine.SetTarvelDefinitions(nullptr);
    EXPECT_EQ(engine.GetTarvelRoot(), nullptr);
}

TEST_F(EngineSpeedTest, GroupsCarryTheirMachineId)
{
    EXPECT_EQ(engine.CreateTresholdGroup(17)->GetMachineId(), 17);
    EXPECT_EQ(engine.CreateSpeedDetectionGroup(18, 2)->GetMachineId(), 18);
    EXPECT_EQ(log->Count("AcqCore::CreateTresholdGroup machine id 17"), 1u);
    EXPECT_EQ(log->Count("AcqCore::CreateSpeedDetectionGroup machine id 18, multiplex 2"), 1u);
}

// A machine runs up: the sine on channel 0 rises by 20 Hz per second from 20 Hz. The spectrum's
// speed source follows the channel's level crossings, and the module's own speed source (here a
// fixed value) is what the module reports.
TEST_F(EngineSpeedTest, ASpeedSourceFollowsARunUp)
{
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 20.0;
    signal.noise = 0.0;
    signal.sweep = 20.0;
    device->SetSignal(0, signal);
    slot->runBlock.speedFlag = 1;
    slot->channels.speedSource = Setting<k6120::SpeedSourceValueParam>([](auto& s) { s.value = 12.5; });

    auto buffer = SpeedSpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
    buffer->GetMeasSettings().speedSource = Setting<k6120::SpeedSourceAcSignalParam>([](auto& s) { s.channel = 0; });
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    EXPECT_EQ(log->Count("AcqCore::EndInitialisation: Speed source for modul 0 created."), 1u);
    EXPECT_EQ(log->Count("HwModul::EndInitialisation: Speed source for processor"), 1u);
    ASSERT_NE(engine.GetModules()[0]->GetSpeedSource(), nullptr);

    std::mutex lock;
    std::vector<double> speeds;
    platform::Event enough;
    DataProcessor* processor = engine.GetProcessors()[0];
    processor->AddResultCallback([&] {
        std::lock_guard guard(lock);
        speeds.push_back(processor->GetHeader().speed);
        if (speeds.size() == 12) {
            enough.Set();
        }
    });
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(enough.Wait(SPEED_WAIT_MS));
    engine.StopModules(false, false);
    ASSERT_TRUE(engine.WaitEnded(SPEED_WAIT_MS));

    std::lock_guard guard(lock);
    ASSERT_GE(speeds.size(), 12u);
    // The first reading comes before the source saw a whole period. Then each block (8192
    // samples at 32768 Hz, a quarter second) is 5 Hz faster, and each reading carries the speed
    // at its block's start. The spectrum's 10 Hz high-pass settles first: 3 / 10 s, two blocks.
    // Level crossings fall on whole samples, so the error grows with the speed (0.1 % at 30 Hz).
    for (std::size_t i = 1; i < speeds.size(); ++i) {
        const double expected = 30.0 + 5.0 * static_cast<double>(i - 1);
        EXPECT_NEAR(speeds[i], expected, 0.05 + 0.005 * expected) << i;
    }
    EXPECT_DOUBLE_EQ(engine.GetModules()[0]->GetReader().GetSpeed(), 12.5);
}

// A run-up measurement: the module's speed comes from the level crossings of channel 0 (a sine
// rising 20 Hz per second, 5 Hz per block), and a reading starts each time the speed has risen
// by the threshold since the last one: 9.5 Hz, so every second block (the estimated speeds
// scatter by a few hundredths of a hertz).
TEST_F(EngineSpeedTest, ARunUpReadingStartsAtEachSpeedStep)
{
    simfrontend::ChannelSignal signal;
    signal.amplitude = 2.0e6;
    signal.frequency = 20.0;
    signal.noise = 0.0;
    signal.sweep = 20.0;
    device->SetSignal(0, signal);
    slot->runBlock.speedFlag = 1;
    slot->startMode = 4;
    slot->channels.trigger.runupSpeed = 9.5f;
    slot->channels.speedSource = Setting<k6120::SpeedSourceAcSignalParam>([](auto& s) { s.channel = 0; });

    auto buffer = SpeedSpectrumBuffer(1, 0, slot->channels.acSensors[0].unit);
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    ASSERT_TRUE(engine.EndInitialisation(errors, false));

    std::mutex lock;
    std::vector<double> speeds;
    platform::Event enough;
    DataProcessor* processor = engine.GetProcessors()[0];
    processor->AddResultCallback([&] {
        std::lock_guard guard(lock);
        speeds.push_back(processor->GetHeader().speed);
        if (speeds.size() == 6) {
            enough.Set();
        }
    });
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(enough.Wait(SPEED_WAIT_MS));
    engine.StopModules(false, false);
    ASSERT_TRUE(engine.WaitEnded(SPEED_WAIT_MS));

    std::lock_guard guard(lock);
    ASSERT_GE(speeds.size(), 6u);
    EXPECT_GE(speeds[0], 20.0 - 0.1);
    for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_NEAR(speeds[i] - speeds[i - 1], 10.0, 0.3) << i;
    }
}

// A Verdix measurement's velocity spectrum on the channel is shared; on another channel it lends
// its settings to the spectrum the module measures.
TEST_F(EngineSpeedTest, ASpectrumSourceSharesTheVerdixVelocitySpectrum)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_VERDIX;
    s.baseDataType = k6120::DATA_TYPE_VERDIX;
    s.LoadKindDefaults();
    auto verdix = k6120::DataBuffer::CreateByType(s.dataType, 5, s);
    ASSERT_NE(verdix, nullptr);
    verdix->GetLiveSettings() = s;
    verdix->GetDefinition().id = 7;
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(verdix.get(), nullptr, code, errors, extra));
    const std::size_t before = engine.GetModules()[0]->GetSortedProcessors().size();

    const auto same = Setting<k6120::SpeedSourceSpectrumParam>([](auto& p) {
        p.channel = 0;
        p.minimumSpeed = 5.0;
        p.maximumSpeed = 100.0;
    });
    ASSERT_NE(engine.CreateSpeedSource(same.get()), nullptr);
    EXPECT_EQ(log->Count("spec vel on verdix found"), 1u);
    EXPECT_EQ(engine.GetModules()[0]->GetSortedProcessors().size(), before);

    const auto other = Setting<k6120::SpeedSourceSpectrumParam>([](auto& p) {
        p.channel = 1;
        p.minimumSpeed = 5.0;
        p.maximumSpeed = 100.0;
    });
    ASSERT_NE(engine.CreateSpeedSource(other.get()), nullptr);
    EXPECT_EQ(log->Count("spec vel on other verdix found"), 1u);
    EXPECT_EQ(log->Count("spec vel not found, default will be used"), 0u);
}

namespace {

// One Tarvel point of machine 3 on the simulated front-end: the sine on its channel and its
// speed window (Hz, the open default without one) and speed coefficient.
struct TarvelChannel {
    double amplitude;  // counts
    double frequency;  // Hz
    double minimum = 20.0;
    double maximum = 30.0;
    double coef = 1.0;
};

// What a point showed after its readings.
struct TarvelSeen {
    double headerSpeed = -1.0;
    double recordSpeed = -1.0;
    double h1 = 0.0;
};

}  // namespace

// The Tarvel points of one machine share its speed detection group: each looks for the strongest
// line near the middle of its speed window in its velocity spectrum (400 lines of 4 Hz), the
// strongest of them gives the machine's speed, and each point reports that speed times its
// coefficient, with its harmonics taken there. A line between spectrum lines is placed by the
// two-line interpolation, exact for a pure tone under the Hanning window but for the leakage of
// its mirror image: the speeds are asserted to a tenth of a hertz, a fortieth of a line.
TEST_F(EngineSpeedTest, ATarvelMachineGroupReportsTheSpeedOfItsStrongestPoint)
{
    constexpr double OPEN = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::array<TarvelChannel, 2> points;
        double machine;                 // the group's speed, Hz
        std::array<double, 2> speeds;   // each point's, Hz
    };
    const Case cases[] = {
        {"channel 0 stronger", {{{2.0e6, 24.6}, {0.5e6, 25.4}}}, 24.6, {24.6, 24.6}},
        {"channel 1 stronger", {{{0.5e6, 24.6}, {2.0e6, 25.4}}}, 25.4, {25.4, 25.4}},
        {"second point at twice the speed", {{{2.0e6, 24.6}, {0.5e6, 49.2, 40.0, 60.0, 2.0}}}, 24.6, {24.6, 49.2}},
        {"no speed windows", {{{2.0e6, 24.6, 0.0, OPEN}, {0.5e6, 25.4, 0.0, OPEN}}}, 0.0, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<DataBuffer>> buffers;
        for (std::uint8_t channel = 0; channel < 2; ++channel) {
            const TarvelChannel& p = c.points[channel];
            simfrontend::ChannelSignal signal;
            signal.amplitude = p.amplitude;
            signal.frequency = p.frequency;
            signal.noise = 0.0;
            device->SetSignal(channel, signal);
            k6120::DataCellTypeParam settings;
            settings.dataType = k6120::DATA_TYPE_TARVEL_POINT;
            settings.baseDataType = k6120::DATA_TYPE_TARVEL_POINT;
            settings.LoadKindDefaults();
            settings.block.tarvelPoint.machineId = 3;
            settings.block.tarvelPoint.channel = channel;
            settings.block.tarvelPoint.velSpec.lines = 400;
            settings.block.tarvelPoint.velSpec.unit = slot->channels.acSensors[channel].unit;
            auto buffer = DataBuffer::CreateByType(settings.dataType, 10u + channel, settings);
            buffer->GetLiveSettings() = settings;
            buffer->GetDefinition().id = 10u + channel;
            buffer->GetMeasSettings().minimumSpeed = p.minimum;
            buffer->GetMeasSettings().maximumSpeed = p.maximum;
            buffer->GetMeasSettings().speedCoef = p.coef;
            int code = -1;
            AcqCore::ErrorList extra;
            ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
            buffers.push_back(std::move(buffer));
        }
        ASSERT_TRUE(engine.EndInitialisation(errors, false));
        ASSERT_EQ(engine.GetModules().size(), 1u);
        const auto& groups = engine.GetModules()[0]->GetSpeedDetectionGroups();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->GetMachineId(), 3);

        // Each point's third reading: the first ones may come before the other point's spectrum has one.
        std::mutex lock;
        std::array<int, 2> readings{};
        std::array<TarvelSeen, 2> seen{};
        double machineSpeed = -1.0;
        platform::Event enough;
        std::array<DataProcessorTarvel*, 2> points{};
        for (DataProcessor* processor : engine.GetProcessors()) {
            auto* tarvel = dynamic_cast<DataProcessorTarvel*>(processor);
            for (std::size_t i = 0; i < 2; ++i) {
                if (tarvel != nullptr && tarvel->GetBuffer() == buffers[i].get()) {
                    points[i] = tarvel;
                }
            }
        }
        ASSERT_NE(points[0], nullptr);
        ASSERT_NE(points[1], nullptr);
        EXPECT_EQ(points[0]->GetSpeedDetectionGroup(), groups[0]);
        EXPECT_EQ(points[1]->GetSpeedDetectionGroup(), groups[0]);
        for (std::size_t i = 0; i < 2; ++i) {
            DataProcessorTarvel* tarvel = points[i];
            tarvel->AddResultCallback([&, i, tarvel] {
                std::lock_guard guard(lock);
                if (++readings[i] == 3) {
                    seen[i].headerSpeed = tarvel->GetHeader().speed;
                    seen[i].recordSpeed = tarvel->GetValueRecord().speed.value;
                    seen[i].h1 = tarvel->GetSpectrumValues()[1];
                }
                if (readings[0] >= 3 && readings[1] >= 3 && !enough.IsSet()) {
                    // The machine's speed as the readings take it, on the run's own thread: after
                    // the stop the group would be asked anew of members the stop left anywhere
                    // inside their next reading.
                    machineSpeed = groups[0]->GetSpeed();
                    enough.Set();
                }
            });
        }
        // An assertion that ends the case early must not leave the run writing into the buffers
        // and counters of this scope.
        struct CloseUnlessFinished {
            AcqCore& engine;
            bool finished = false;
            ~CloseUnlessFinished()
            {
                if (!finished) {
                    engine.Close();
                }
            }
        } closeEarly{engine};
        ASSERT_TRUE(engine.Start(errors));
        ASSERT_TRUE(enough.Wait(SPEED_WAIT_MS));
        engine.StopModules(false, false);
        ASSERT_TRUE(engine.WaitEnded(SPEED_WAIT_MS));

        EXPECT_NEAR(machineSpeed, c.machine, 0.1);
        std::lock_guard guard(lock);
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(seen[i].headerSpeed, c.speeds[i], 0.1);
            EXPECT_NEAR(seen[i].recordSpeed, c.speeds[i], 0.1);
            // With a speed the harmonics are taken there: the tone lies at 1× of its point.
            EXPECT_EQ(seen[i].h1 > 0.0, c.speeds[i] > 0.0) << seen[i].h1;
        }
        engine.Close();
        closeEarly.finished = true;
        ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    }
}
