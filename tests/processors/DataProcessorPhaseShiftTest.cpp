/*
 * Tests the phase shift processor, which combines amplitude and phase of two hidden measurements
 * into gain, phase difference and coherence. A fake module takes the engine's place: during Init
 * it builds the hidden buffers and processors, and later it drives them through a channel router.
 * Tests either call Combine directly, feed two synthetic signals sample by sample, or write
 * results straight into the hidden buffers. For the fed path the order is Bind, Init, Prepare,
 * Feed, because Prepare and Feed work on the processors that Init asked for.
 */
#include "analysis/FftComplex.hpp"
#include "buffers/BufferKinds.hpp"
#include "processors/DataProcessorOrda.hpp"
#include "processors/DataProcessorPhaseShift.hpp"
#include "processors/ProcessorFactory.hpp"
#include "tests/processors/FakeTiming.hpp"
#include "tests/processors/OrderBench.hpp"

#include <gtest/gtest.h>

#include <cfloat>

using namespace ordertest;
using k6120::DataBuffer;

namespace {

// Stands for "no value" in the expected results. Real values lie below it, so a plain comparison
// with it picks the tolerance later on.
constexpr double NO_VALUE = DBL_MAX;

// The engine module as the phase shift sees it: it makes the hidden measurements and drives them
// with the visible one, sample by sample and block by block.
class PhaseShiftFakeModule : public proctest::FakeTiming, public HiddenMeasurementMaker {
public:
    // Builds a buffer and binds a processor to it, then keeps both. The caller gets a plain
    // pointer; ownership stays with the module. When binding fails nothing is stored, so the two
    // lists stay the same length.
    DataBuffer* GetInternalBuffer(const k6120::DataCellTypeParam& settings, int& code, std::vector<std::wstring>& errors,
                                  std::shared_ptr<DataProcessor::InitConditions> conditions) override
    {
        if (refuse) {
            return nullptr;
        }
        auto buffer = DataBuffer::CreateByType(settings.dataType, 1, settings);
        buffer->GetLiveSettings() = settings;
        auto processor = CreateDataProcessor(*buffer, false);
        std::vector<std::wstring> warnings;
        if (!processor || !processor->Bind(*buffer, nullptr, code, errors, warnings, std::move(conditions))) {
            return nullptr;
        }
        buffers.push_back(std::move(buffer));
        processors.push_back(std::move(processor));
        return buffers.back().get();
    }
    // Matches by buffer address, not by settings, so two hidden measurements with equal settings
    // stay distinct. A buffer that no stored processor is bound to gives null.
    DataProcessor* FindProcessorByBuffer(const DataBuffer* buffer) const override
    {
        for (const auto& p : processors) {
            if (p->GetBuffer() == buffer) {
                return p.get();
            }
        }
        return nullptr;
    }

    // Call it after Init: before that the processor list is empty and this would succeed without
    // connecting anything. The router gets its rate before the processors visit their inputs.
    bool Prepare()
    {
        router.Setup(FS, true);
        for (const auto& p : processors) {
            if (!p->VisitInputs(this, router)) {
                return false;
            }
        }
        return true;
    }

    // Both signals and the marks must be at least as long as `a`, whose size sets the loop. The
    // last block may be shorter: 76800 samples give 18 blocks of 4096 and one of 3072.
    void Feed(DataProcessor& point, const std::vector<double>& a, const std::vector<double>& b,
              const std::vector<std::uint8_t>& marks)
    {
        const std::size_t block = 4096;
        for (std::size_t start = 0; start < a.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, a.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{a.data() + start, b.data() + start, nullptr, nullptr};
            // Marks are offset by the same start as the samples, so a mark stays with the sample
            // it belongs to.
            router.StartBlock(channels, marks.data() + start, count, 0.0);
            for (const auto& p : processors) {
                p->BeginReading(this);
            }
            point.BeginReading(this);
            // The first sample is current as soon as the block starts, so processing comes before
            // the step; stepping first would lose one sample per block.
            do {
                for (const auto& p : processors) {
                    p->ProcessSample();
                }
            } while (router.Step());
            // The hidden measurements finish their block before the phase shift does, so that it
            // finds their results of this block rather than of the one before.
            for (const auto& p : processors) {
                p->AfterBlock();
            }
            point.AfterBlock();
            time += 625'000;
        }
    }

    ChannelRouter router;
    bool refuse = false;
    // Declared before the processors, so it is destroyed after them and no stored processor
    // outlives the buffer it is bound to.
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    std::vector<std::unique_ptr<DataProcessor>> processors;
};

k6120::DataCellTypeParam PhaseShift(std::uint32_t averages)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(24);
    // The defaults are loaded after the kind is set and before the fields below, which would
    // otherwise be overwritten.
    s.LoadKindDefaults();
    s.block.phaseShift.channel = 0;
    s.block.phaseShift.channel2 = 1;
    s.block.phaseShift.numAvg = averages;
    s.block.phaseShift.order = 1.0f;
    s.block.phaseShift.resolution = 4;
    return s;
}

struct Point {
    bool Bind(DataProcessorPhaseShift& p, std::uint32_t averages)
    {
        buffer = DataBuffer::CreateByType(24, 1, PhaseShift(averages));
        buffer->GetLiveSettings() = PhaseShift(averages);
        int status = 0;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        return p.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
    }
    // Index 0 is the gain, 1 the phase in degrees, 2 the coherence. Bind must have run first,
    // since the buffer is null until then.
    std::array<double, 4>& Values() { return dynamic_cast<k6120::DataBufferPhaseShift&>(*buffer).Values(); }
    std::unique_ptr<DataBuffer> buffer;
};

class DataProcessorPhaseShiftTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

// One pair after another: gain A2/A1, phase phi2 - phi1 wrapped into (-180, 180], coherence 1 for
// the first pair of an average; later pairs the cross-spectral estimate. No input amplitude gives
// no value for all three results, never an infinite gain or a phase of nothing.
TEST_F(DataProcessorPhaseShiftTest, CombinesPairsOfAmplitudesAndPhases)
{
    // The four inputs of one Combine call, then the results expected once that pair has joined the
    // average.
    struct Pair {
        double a1, phi1, a2, phi2;
        double gain, phase, coherence;
    };
    struct Case {
        const char* name;
        std::uint32_t averages;
        std::vector<Pair> pairs;
    };
    // In "single" the second pair gives gain 3 / 1 = 3 and phase -170 - 170 = -340, which wraps to
    // 20. The first gives 1 / 2 = 0.5 and 40 - 10 = 30.
    const Case cases[] = {
        {"single", 1, {{2.0, 10.0, 1.0, 40.0, 0.5, 30.0, 1.0}, {1.0, 170.0, 3.0, -170.0, 3.0, 20.0, 1.0}}},
        {"identical pairs", 3,
         {{2.0, 10.0, 1.0, 40.0, 0.5, 30.0, 1.0}, {2.0, 10.0, 1.0, 40.0, 0.5, 30.0, 1.0}, {2.0, 10.0, 1.0, 40.0, 0.5, 30.0, 1.0}}},
        {"no input amplitude", 3,
         {{0.0, 10.0, 1.0, 40.0, NO_VALUE, NO_VALUE, NO_VALUE}, {0.0, 10.0, 1.0, 40.0, NO_VALUE, NO_VALUE, NO_VALUE}}},
        {"no input amplitude, single", 1, {{0.0, 10.0, 1.0, 40.0, NO_VALUE, NO_VALUE, NO_VALUE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataProcessorPhaseShift p;
        Point point;
        ASSERT_TRUE(point.Bind(p, c.averages));
        p.RestartAveraging();
        // Bind alone leaves the averager at one pair; the count comes from Initialise.
        if (c.averages > 1) {
            PhaseShiftFakeModule module;
            int status = 0;
            DataProcessor::ErrorList errors;
            ASSERT_TRUE(p.Init(&module, status, errors, false));
        }
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            const Pair& w = c.pairs[i];
            p.Combine(w.a1, w.phi1, w.a2, w.phi2);
            SCOPED_TRACE(i);
            // For a missing value the tolerance is zero, so the result must be exactly NO_VALUE; a
            // merely huge gain fails.
            EXPECT_NEAR(point.Values()[0], w.gain, w.gain < NO_VALUE ? 1e-12 : 0.0);
            EXPECT_NEAR(point.Values()[1], w.phase, w.phase < NO_VALUE ? 1e-9 : 0.0);
            EXPECT_NEAR(point.Values()[2], w.coherence, w.coherence < NO_VALUE ? 1e-12 : 0.0);
            // The count starts again at 1 once an average is full: with one average both pairs
            // read 1, with three they read 1, 2, 3. Pairs without input amplitude count too.
            EXPECT_EQ(p.GetHeader().averages, static_cast<std::int32_t>(i % c.averages + 1));
        }
    }
}

TEST_F(DataProcessorPhaseShiftTest, MeasuresGainAndPhaseBetweenTwoChannelsAtTheOrder)
{
    DataProcessorPhaseShift p;
    Point point;
    ASSERT_TRUE(point.Bind(p, 2));
    PhaseShiftFakeModule module;
    int status = 0;
    DataProcessor::ErrorList errors;
    ASSERT_TRUE(p.Init(&module, status, errors, false));
    ASSERT_EQ(p.DependencyCount(), 2u);
    ASSERT_EQ(p.GetDependencyProcessors().size(), 2u);
    ASSERT_TRUE(module.Prepare());
    const double speed = 25.6;
    std::vector<std::uint8_t> marks;
    const auto count = static_cast<std::size_t>(FS / speed * 30);
    // Order 1 has amplitudes 1.0 and 0.5 at 10 and 70 degrees, hence gain 0.5 and a shift of 60.
    // The components at orders 3 and 2 must not disturb either result.
    const auto a = OrderSignal(count, speed, {{1.0, 1, 10.0}, {0.3, 3, 0.0}}, &marks);
    const auto b = OrderSignal(count, speed, {{0.5, 1, 70.0}, {0.2, 2, 0.0}});
    module.Feed(p, a, b, marks);
    // Accepts a finished average as well as one still in progress, since either shows that a
    // reading arrived.
    EXPECT_GE(p.GetReadingsDone() + static_cast<std::uint32_t>(point.buffer->GetBlockCounter()), 1u);
    EXPECT_NEAR(point.Values()[0], 0.5, 0.005);
    // The sign of the measured phase follows the convention of the FFT in use, so the expected
    // value turns with it.
    const double want = SignalAnalysis::ConjugatesSpectra() ? -60.0 : 60.0;
    EXPECT_NEAR(AngleDifference(point.Values()[1], want), 0.0, 1.0);
    EXPECT_NEAR(point.Values()[2], 1.0, 1e-3);
}

TEST_F(DataProcessorPhaseShiftTest, RefusesWithoutItsHiddenMeasurements)
{
    DataProcessorPhaseShift p;
    Point point;
    ASSERT_TRUE(point.Bind(p, 1));
    PhaseShiftFakeModule module;
    // Set before Init, because that is when the hidden buffers are requested. Bind has already
    // succeeded without them.
    module.refuse = true;
    int status = 0;
    DataProcessor::ErrorList errors;
    EXPECT_FALSE(p.Init(&module, status, errors, false));
}

// The combined header: times and speed of the sources (the second one's last), their block-wide
// status bits, and each source's channel-0 faults moved to the channel it measures; the point id,
// line count and axis origin stay the phase shift's own.
TEST_F(DataProcessorPhaseShiftTest, HeaderMergesBothSourcesChannelByChannel)
{
    DataProcessorPhaseShift p;
    Point point;
    ASSERT_TRUE(point.Bind(p, 1));
    PhaseShiftFakeModule module;
    int status = 0;
    DataProcessor::ErrorList errors;
    ASSERT_TRUE(p.Init(&module, status, errors, false));
    // A copy taken before any source result, to compare with the fields that the merge must leave
    // alone.
    const k6120::BlockHeader before = p.GetHeader();

    // Channel faults of the sources: A (0x4) on the first's channel 0 and a stray channel-1
    // fault (0x8) that is not the one it measures; B (0x1) on the second's channel 0.
    struct Source {
        k6120::DataBufferAps* buffer;
        std::uint32_t status;
        std::uint64_t time;
        double speed;
        float dc1, dc2;
    };
    const Source sources[2] = {{p.GetFirst(), 0x4 | 0x8 | 0x100, 1000, 24.0, 1.5f, 2.5f},
                               {p.GetSecond(), 0x1 | 0x80000, 2000, 25.0, 3.5f, 4.5f}};
    for (const Source& s : sources) {
        // The buffer's mutex is held while the result is written and is released at the end of
        // each pass, before AfterBlock reads the sources.
        std::lock_guard guard(s.buffer->Mutex());
        k6120::BlockHeader h = s.buffer->GetLiveHeader();
        h.status = s.status;
        h.timeStamp = s.time;
        h.speed = s.speed;
        h.dcValue1 = s.dc1;
        h.dcValue2 = s.dc2;
        // This origin and line count are decoys: they must not turn up in the combined header.
        h.xOrigin = 99.0;
        h.lineCount = 77;
        h.averages = 1;
        s.buffer->Amplitude() = 1.0;
        s.buffer->Phase() = 10.0;
        s.buffer->SetBlockHeader(h, true, true);
    }
    // No samples are fed. One call finds a new result in both sources and publishes one combined
    // block.
    p.AfterBlock();
    ASSERT_EQ(point.buffer->GetBlockCounter(), 1);
    const k6120::BlockHeader& h = p.GetHeader();
    // The low six bits are channel faults. The first source's 0x4 stays, the second's 0x1 moves up
    // one channel to 0x2, and the stray 0x8 is dropped. The bits above pass unchanged from both
    // sources.
    EXPECT_EQ(h.status & 0x3Fu, 0x4u | 0x2u);
    EXPECT_EQ(h.status & ~0x3Fu, 0x100u | 0x80000u);
    EXPECT_EQ(h.timeStamp, 2000u);
    EXPECT_EQ(h.speed, 25.0);
    EXPECT_EQ(h.dcValue1, 1.5f);             // channel 0 of the first source only
    EXPECT_EQ(h.dcValue2, before.dcValue2);  // no source measured channel 1 as its channel 1
    EXPECT_EQ(h.pointId, before.pointId);
    EXPECT_EQ(h.lineCount, before.lineCount);
    EXPECT_EQ(h.xOrigin, before.xOrigin);
    EXPECT_EQ(h.averages, 1);
}
