#include "utils/LogCapture.hpp"

#include "engine/KM7Device.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/OnlineLinks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t DEVICE_WAIT_MS = 60'000;

// A measuring board that refuses the first `failures` connections and then refuses its set-up,
// so that one cycle of the loop shows the connection rules only.
class RefusingBoard : public SignalSource {
public:
    explicit RefusingBoard(int failures) : m_failures(failures) { SetName(L"KM7_0"); }
    bool IsInstrumentHardware() const override { return true; }
    bool RestartAfterEnd() const override { return false; }
    bool Connect() override { return ++connects > m_failures; }
    bool Disconnect() override { return true; }
    bool SetSetup(const DeviceSetup&) override { return true; }
    bool Setup() override { return false; }
    bool StartTransfer(int) override { return false; }
    bool StopTransfer() override { return true; }
    std::atomic<int> connects{0};

protected:
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return false; }
    bool OnReadingStart() override { return false; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override { return false; }

private:
    int m_failures;
};

// The instrument's wireless-sensor pool as a wireless source sees it: knows no sensor.
class RecordingPool : public SorbitPoolControl {
public:
    explicit RecordingPool(std::vector<std::string>& calls) : m_calls(calls) {}
    void Start() override { m_calls.push_back("start"); }
    void Stop() override {}
    bool GetDevice(std::uint32_t sensorId, SorbitDeviceInfo&, std::int32_t& code) override
    {
        m_calls.push_back("get " + std::to_string(sensorId));
        code = STATUS_STATE_NOTFOUND;
        return false;
    }
    void ResetDevice(std::uint32_t sensorId) override { m_calls.push_back("reset " + std::to_string(sensorId)); }
    void RemoveDevice(std::uint32_t sensorId) override { m_calls.push_back("remove " + std::to_string(sensorId)); }

private:
    std::vector<std::string>& m_calls;
};

class KM7DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KM7Device::SetTimingForTest(60'000, 1);
        // One cycle each: a failed cycle would otherwise reconnect until stopped.
        globals.remeasuring = false;
        GetInstrument().InitCnt(1, 1);
        slot = GetInstrument().GetModule(0);
        slot->kind = SourceKind::Demo;
        resets = GetOnlineHooks().ResetBoard.Register([this](int) {
            ++resetCount;
            return true;
        });
    }
    void TearDown() override
    {
        KM7Device::SetTimingForTest(60'000, 100);
        globals.remeasuring = true;
    }

    km7test::LogCapture log;
    ModuleSlot* slot = nullptr;
    std::atomic<int> resetCount{0};
    utils::HookRegistration resets;
};

}  // namespace

TEST_F(KM7DeviceTest, TheFifthFailedConnectionInARowRecordsError2)
{
    struct Case {
        const char* name;
        int failures;
        std::int32_t error;
    };
    const Case cases[] = {{"four failures", 4, 0}, {"five failures", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCount = 0;
        RefusingBoard* board = nullptr;
        auto kind = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [&](ModuleSlot&) {
            auto made = std::make_unique<RefusingBoard>(c.failures);
            board = made.get();
            return std::unique_ptr<SignalSource>(std::move(made));
        });
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        ASSERT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
        ASSERT_TRUE(device.StartMeasLoop());
        ASSERT_TRUE(device.WaitLoopEnded(DEVICE_WAIT_MS));
        device.StopMeasLoop();
        EXPECT_EQ(board->connects.load(), c.failures + 1);
        EXPECT_EQ(device.GetStatus()->GetErrorCode(), c.error);
        // A board reset after every counted failure and one after the refused set-up.
        EXPECT_EQ(resetCount.load(), c.failures + 1);
    }
    EXPECT_EQ(log.Count("setup ERROR (device setup)"), 2);
}

TEST_F(KM7DeviceTest, DemoGeneratorAndMathSourcesAreBuiltIn)
{
    const struct Case {
        const char* name;
        SourceKind kind;
        const wchar_t* text;
    } cases[] = {
        {"demo", SourceKind::Demo, L"DEMO"},
        {"generator", SourceKind::Generator, L"GENERATOR"},
        {"math", SourceKind::Math, nullptr},
    };
    const SourceKind kind = slot->kind;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot->kind = c.kind;
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        EXPECT_TRUE(device.CreateSignalSource(slot, false, 0, false, code, errors));
        EXPECT_TRUE(errors.empty());
        std::unique_ptr<SignalSource> source = KM7Device::MakeBuiltInSource(c.kind);
        ASSERT_NE(source, nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(source->GetKindText(), c.text);
        }
    }
    // The file and sound-card kinds are built in too; they need what their slot holds.
    for (const SourceKind fileKind : {SourceKind::Record, SourceKind::Wav, SourceKind::SoundCard}) {
        EXPECT_NE(KM7Device::MakeBuiltInSource(fileKind), nullptr);
    }
    EXPECT_EQ(KM7Device::MakeBuiltInSource(static_cast<SourceKind>(7)), nullptr);
    slot->kind = kind;
}

TEST_F(KM7DeviceTest, UnavailableSourcesFailWithTheirBufferErrors)
{
    KM7Device device;
    int code = 0;
    KM7Device::ErrorList errors;
    EXPECT_FALSE(device.CreateSignalSource(nullptr, false, 0, false, code, errors));
    EXPECT_EQ(code, 9);
    // A record slot without an open record: the slot's source cannot be made.
    const SourceKind kind = slot->kind;
    slot->kind = SourceKind::Record;
    EXPECT_FALSE(device.CreateSignalSource(slot, false, 0, false, code, errors));
    EXPECT_EQ(code, 9);
    slot->kind = kind;
    // A wireless sensor slot without a sensor number: unsupported sensor type.
    EXPECT_FALSE(device.CreateSignalSource(slot, true, 0, false, code, errors));
    EXPECT_EQ(code, 11);
    EXPECT_EQ(errors.size(), 3u);
    // A sensor number on a slot that does not read live channels: no source for it.
    EXPECT_FALSE(device.CreateSignalSource(slot, true, 4242, false, code, errors));
    EXPECT_EQ(code, 9);
    EXPECT_EQ(errors.size(), 4u);
    // A device without a thread stops without a word.
    device.StopMeasLoop();
    EXPECT_EQ(log.Count("StopMeasLoop"), 0);
}

TEST_F(KM7DeviceTest, AWirelessHardwareSlotReadsItsSensorThroughTheInstrumentsPool)
{
    std::vector<std::string> calls;
    auto hooks = GetInstrument().SetHooks({.MakeSorbitPool = [&]() -> std::unique_ptr<SorbitPoolControl> {
        return std::make_unique<RecordingPool>(calls);
    }});
    const SourceKind kind = slot->kind;
    slot->kind = SourceKind::Hardware;
    {
        KM7Device device;
        int code = 0;
        KM7Device::ErrorList errors;
        ASSERT_TRUE(device.CreateSignalSource(slot, true, 4242, false, code, errors));
        SignalSource* source = device.GetSource();
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->IsWirelessSensor());
        EXPECT_EQ(source->GetSensorIdentity(), std::make_pair(true, 4242u));
        // Made before the engine starts the pool: the lookup finds it at connect time.
        GetInstrument().StartSorbitPool(true);
        EXPECT_FALSE(source->Connect());
    }
    slot->kind = kind;
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "get 4242", "remove 4242"}));
    ResetInstrumentForTest();
}
