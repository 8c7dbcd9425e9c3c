#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SerialCom.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>


using k6120::DataBuffer;

namespace {

// Bounded waits: far beyond what a loaded machine needs, never reached when all is well.
constexpr std::uint32_t TEMPERATURE_WAIT_MS = 20'000;

std::unique_ptr<DataBuffer> TemperatureSpectrumBuffer(const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(1, 0, unit, 2);
}

}  // namespace

// A temperature board configured for DC channel 1 feeds that input of the first module while
// the engine measures; until its first answer the input reads as overloaded.
TEST(EngineTemperatureBoardTest, TheBoardsValueIsTheDcInputItIsConfiguredFor)
{
    SignalSourceHw::ResetConnectionTableForTest();
    SerialCom::SetTimeoutsForTest(500, 500);
    km7test::TempDir temp;
    km7test::FakeSerialDevice board([](const std::string&) { return std::string("2,36.5;"); });
    const std::wstring file = km7test::WidePath(temp.Path() / "KM7.cfg");
    ASSERT_TRUE(instrumentConfig.Init(file, L""));
    instrumentConfig.multiplexer.port = -1;
    ASSERT_TRUE(WriteProfileInt(L"TEMPERATURE BOARD", L"port", 9, file));
    ASSERT_TRUE(WriteProfileUtf8(L"TEMPERATURE BOARD", L"device", board.Path(), file));
    ASSERT_TRUE(WriteProfileInt(L"TEMPERATURE BOARD", L"dc channel", 1, file));
    ASSERT_TRUE(WriteProfileInt(L"TEMPERATURE BOARD", L"delay[sec]", 0, file));

    simfrontend::SimulatedFrontEndBus bus;
    // At the pace of the real front-end: a stream faster than the host takes it would fill the
    // source's ring and end the run before the board has answered.
    bus.Add("KM7", "SIM00001")->SetPace(1.0);
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->kind = SourceKind::Hardware;
    slot->startMode = 1;
    auto buffer = TemperatureSpectrumBuffer(slot->channels.acSensors[0].unit);

    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    ASSERT_EQ(engine.GetModules().size(), 1u);
    ASSERT_EQ(engine.GetProcessors().size(), 1u);
    // The decoder is read on the measuring thread itself, after each reading: the first block
    // decoded after the board's first answer carries its value.
    HwModul* module = engine.GetModules()[0].get();
    platform::Event boardValueSeen;
    engine.GetProcessors()[0]->AddResultCallback([module, &boardValueSeen] {
        if (module->GetReader().GetDcValue(1) == 36.5) {
            boardValueSeen.Set();
        }
    });
    ASSERT_TRUE(engine.Start(errors));
    EXPECT_TRUE(boardValueSeen.Wait(TEMPERATURE_WAIT_MS));
    engine.StopModules(false, false);
    ASSERT_TRUE(engine.WaitEnded(TEMPERATURE_WAIT_MS));
    EXPECT_GE(board.Commands().size(), 1u);
    // The measuring thread has ended: the decoder is read from here.
    EXPECT_EQ(module->GetReader().GetDcValue(1), 36.5);
    engine.Close();

    SerialComPool::Destroy();
    SerialCom::SetTimeoutsForTest(3000, 1000);
    instrumentConfig.Init(L"", L"");
}
