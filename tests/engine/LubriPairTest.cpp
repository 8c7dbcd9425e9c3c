/*
 * Checks LubriPair, which keeps an overall and a spectrum buffer for one channel and gives the
 * latest overall reading as a percentage of the first one. Two tests work without an engine: one
 * inspects the buffers that SetUp makes, the other stores readings by hand and follows them
 * through Poll. The last test hands both buffers to an AcqCore on a simulated front end and polls
 * the pair once the engine has ended.
 */
#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/KM7Device.hpp"
#include "engine/LubriPair.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Event.hpp"
#include "settings/DataType.hpp"
#include "settings/MeasDefinition.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// A new overall reading with its time stamp, as the processor stores it.
void StoreOverall(LubriPair& pair, double value, std::uint64_t time)
{
    // Value and time stamp change under one lock, so a reader that takes it never sees a new value
    // with an old time. The cast to a reference throws if the buffer is of another kind, which
    // fails the test at once.
    k6120::DataBuffer& buffer = *pair.GetOverallBuffer();
    std::lock_guard guard(buffer.Mutex());
    dynamic_cast<k6120::DataBufferStatic&>(buffer).Value() = value;
    // A copy of the live header: all fields but the time stamp stay as they are.
    k6120::BlockHeader header = buffer.GetLiveHeader();
    header.timeStamp = time;
    buffer.SetBlockHeader(header, true, true);
}

}  // namespace

TEST(LubriPairTest, SetUpMakesTheOverallAndSpectrumOfTheChannelInAcceleration)
{
    LubriPair pair;
    // Three entries on purpose: ListBuffers must replace the list, not add to it, and before SetUp
    // it gives two null pointers.
    std::vector<k6120::DataBuffer*> buffers{nullptr, nullptr, nullptr};
    pair.ListBuffers(buffers);
    EXPECT_EQ(buffers, (std::vector<k6120::DataBuffer*>{nullptr, nullptr}));

    pair.SetUp(2);
    EXPECT_TRUE(pair.SameChannel(2));
    EXPECT_FALSE(pair.SameChannel(1));
    pair.ListBuffers(buffers);
    ASSERT_EQ(buffers.size(), 2u);
    ASSERT_NE(buffers[0], nullptr);
    ASSERT_NE(buffers[1], nullptr);
    // The order is fixed: the overall comes first, then the spectrum.
    EXPECT_EQ(buffers[0], pair.GetOverallBuffer());
    EXPECT_EQ(buffers[1], pair.GetSpectrumBuffer());

    const k6120::DataCellTypeParam& overall = buffers[0]->GetLiveSettings();
    EXPECT_EQ(overall.dataType, k6120::DATA_TYPE_WIDEBAND);
    EXPECT_EQ(overall.block.wideband.channel, 2);
    EXPECT_EQ(overall.block.wideband.highpass, 500.0f);
    EXPECT_EQ(overall.block.wideband.lowpass, 25600.0f);
    EXPECT_EQ(overall.block.wideband.numSamples, 65536);
    EXPECT_EQ(overall.block.wideband.unit, k6120::UNIT_G);
    EXPECT_NE(dynamic_cast<k6120::DataBufferStatic*>(buffers[0]), nullptr);

    const k6120::DataCellTypeParam& spectrum = buffers[1]->GetLiveSettings();
    EXPECT_EQ(spectrum.dataType, k6120::DATA_TYPE_SPEC);
    EXPECT_EQ(spectrum.block.spectrum.channel, 2);
    EXPECT_EQ(spectrum.block.spectrum.highpass, 10.0f);
    EXPECT_EQ(spectrum.block.spectrum.range, 25600.0f);
    // As many lines as the range has hertz, so the lines are 1 Hz apart.
    EXPECT_EQ(spectrum.block.spectrum.lines, 25600);
    EXPECT_EQ(spectrum.block.spectrum.unit, k6120::UNIT_G);
    EXPECT_EQ(buffers[1]->GetDefinition().content.itemKind, k6120::ItemContent::MEASUREMENT);
}

TEST(LubriPairTest, PollTakesTheFirstValueAsTheReference)
{
    LubriPair pair;
    pair.SetUp(0);
    // SetUp itself marks the pair as updated; the mark is cleared so that later ones can be put
    // down to Poll.
    EXPECT_TRUE(pair.IsUpdated());
    pair.ClearUpdated();

    // Before any data nothing changes.
    EXPECT_FALSE(pair.Poll());
    EXPECT_FALSE(pair.IsUpdated());
    EXPECT_EQ(pair.GetPercent(), 0.0);

    // The first reading becomes the reference, so it stands at 2.0 / 2.0 = 100 %.
    StoreOverall(pair, 2.0, 100);
    EXPECT_TRUE(pair.Poll());
    EXPECT_TRUE(pair.IsUpdated());
    EXPECT_EQ(pair.GetDataTime(), 100u);
    EXPECT_DOUBLE_EQ(pair.GetPercent(), 100.0);

    // The reference stays at 2.0, which gives 3.0 / 2.0 = 150 %.
    StoreOverall(pair, 3.0, 200);
    EXPECT_TRUE(pair.Poll());
    EXPECT_DOUBLE_EQ(pair.GetFirstValue(), 2.0);
    EXPECT_DOUBLE_EQ(pair.GetPercent(), 150.0);
    pair.ClearUpdated();
    // No reading was stored since time 200, so this Poll reports nothing and leaves the mark
    // cleared.
    EXPECT_FALSE(pair.Poll());
    EXPECT_FALSE(pair.IsUpdated());

    // A reading without a value drops the reference; the next value is the new one.
    StoreOverall(pair, DBL_MAX, 300);
    // Losing the value counts as a change too, so Poll returns true although there is nothing to
    // show.
    EXPECT_TRUE(pair.Poll());
    EXPECT_FALSE(pair.HasValue());
    EXPECT_EQ(pair.GetFirstValue(), 0.0);
    EXPECT_EQ(pair.GetPercent(), 0.0);
    StoreOverall(pair, 4.0, 400);
    EXPECT_TRUE(pair.Poll());
    EXPECT_DOUBLE_EQ(pair.GetFirstValue(), 4.0);
    EXPECT_DOUBLE_EQ(pair.GetPercent(), 100.0);

    // Restart forgets the reference and the data.
    pair.Restart();
    EXPECT_EQ(pair.GetDataTime(), 0u);
    EXPECT_FALSE(pair.HasValue());
    // The reading of time 400 must not come back as new data after the restart.
    EXPECT_FALSE(pair.Poll());
}

// The screen's way: both buffers go to an engine that measures them on the simulated front end.
TEST(LubriPairTest, AnEngineMeasuresThePair)
{
    // The sensors' settling before the run in steps of 1 ms instead of 100 ms.
    struct FastSteps {
        // Tied to the scope, so the normal step comes back even when an ASSERT leaves the test
        // early.
        FastSteps() { KM7Device::SetTimingForTest(60'000, 1); }
        ~FastSteps() { KM7Device::SetTimingForTest(60'000, 100); }
    } fastSteps;
    SignalSourceHw::ResetConnectionTableForTest();
    instrumentConfig.multiplexer.port = -1;
    simfrontend::SimulatedFrontEndBus bus;
    auto device = bus.Add("KM7", "SIM00001");
    simfrontend::ChannelSignal signal;
    // 3000 Hz lies inside the overall's band of 500 to 25600 Hz, so the reading must come out
    // above zero.
    signal.amplitude = 2.0e6;
    signal.frequency = 3000.0;
    device->SetSignal(0, signal);
    GetInstrument().InitCnt(1, 1);
    ModuleSlot* slot = GetInstrument().GetModule(0);
    slot->kind = SourceKind::Hardware;
    slot->startMode = 1;
    slot->channels.acSensors[0].unit = k6120::UNIT_G;

    // Declared before the engine, which works on plain pointers to the pair's buffers: locals are
    // destroyed in reverse order, so the buffers outlive it.
    LubriPair pair;
    pair.SetUp(0);
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"lubrication", nullptr));
    std::vector<k6120::DataBuffer*> buffers;
    pair.ListBuffers(buffers);
    for (k6120::DataBuffer* buffer : buffers) {
        int code = -1;
        AcqCore::ErrorList extra;
        ASSERT_TRUE(engine.AddMeas(buffer, nullptr, code, errors, extra)) << (errors.empty() ? std::wstring() : errors.back()).size();
    }
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    // Clears the pair before the run, so the reference can only come from this measurement.
    pair.Restart();
    platform::Event enough;
    std::atomic<int> readings{0};
    // Added before Start so that no result is missed. The count passes 2 once, so the event is set
    // a single time however many results follow.
    engine.GetProcessors()[0]->AddResultCallback([&] {
        if (++readings == 2) {
            enough.Set();
        }
    });
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(enough.Wait(60'000));
    engine.StopModules(false, false);
    // Stopping is only a request; the wait makes sure the engine has ended before it is closed and
    // the pair is read.
    ASSERT_TRUE(engine.WaitEnded(60'000));
    engine.Close();

    EXPECT_TRUE(pair.Poll());
    EXPECT_TRUE(pair.HasValue());
    EXPECT_GT(pair.GetLatestValue(), 0.0);
    // The pair is polled once, after several readings, so the latest value is also its first and
    // gives 100 %.
    EXPECT_DOUBLE_EQ(pair.GetPercent(), 100.0);
}
