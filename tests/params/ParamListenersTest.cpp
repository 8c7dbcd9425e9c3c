/*
 * Checks the links that let a change of one parameter adjust or refuse another. Each test binds
 * parameters to local fields, installs a link, triggers it with Set on one side and then reads
 * both fields. A link may refuse a value before it is stored, or call Set on its partner, which
 * validates and runs the partner's own listeners inside the outer Set. Direct writes to a field
 * bypass the links and serve to prepare a state. Links do not own their partners, so a test must
 * hold the shared_ptr for as long as the link should act.
 */
#include "params/ParamListeners.hpp"

#include "TestParams.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using namespace k6120;

// A number kind over any field with bounds; default given.
template <class T>
class Bounded : public ParamDstTemplate<T> {
public:
    Bounded(T* field, T low, T high, T defaultValue = T{})
        : ParamDstTemplate<T>(field, &name), m_low(low), m_high(high), m_default(defaultValue)
    {
    }
    T GetDefault() const override { return m_default; }
    std::wstring GetText(const T&) const override { return L""; }
    // Text input is refused outright; these tests work with typed values.
    T Parse(std::wstring_view) const override { throw Exceptions::InvalidText(*this); }
    void Validate(const T& v) const override
    {
        // Both bounds are inclusive. A NaN passes, because both comparisons are false for it.
        if (v < m_low || v > m_high) {
            throw Exceptions::InvalidValue(*this);
        }
    }
    VariableList GetValidValues() const override { return {}; }

    // Static because the base class receives its address. Two parameters of the same T share this
    // name, so a test has to compare pointers to tell them apart.
    static inline ParamText name{L"Bounded"};

private:
    T m_low;
    T m_high;
    T m_default;
};

// Callers name T where the bounds are plain int literals, since an unsigned char field with int
// bounds would give conflicting deductions.
template <class T>
std::shared_ptr<Bounded<T>> Make(T* field, T low, T high, T defaultValue = T{})
{
    return std::make_shared<Bounded<T>>(field, low, high, defaultValue);
}

// The sampling-step table, written out here independently of the utilities.
constexpr std::array<float, 13> STEP_FREQ{12.5f, 25, 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 90000};
// Entry i belongs to entry i of STEP_FREQ, so both arrays must keep the same length and rising
// order. The first twelve pairs have the ratio 2.56, for example 512 / 200; the last pair does
// not.
constexpr std::array<int, 13> STEP_RATE{32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 196608};

SampleRateSteps TableSteps()
{
    SampleRateSteps steps;
    // Finds the first step whose rate is at least the given one: 1000 lands on 1024 and yields 400
    // Hz. Above 196608 it returns false and leaves stepMaxFreq unset.
    steps.stepOfRate = [](int rate, float& stepMaxFreq) {
        for (std::size_t i = 0; i < STEP_RATE.size(); ++i) {
            if (STEP_RATE[i] >= rate) {
                stepMaxFreq = STEP_FREQ[i];
                return true;
            }
        }
        return false;
    };
    steps.rateOfMaxFreq = [](float f) {
        // Without this case 0 would match the first step and give 32; a result of 0 means that no
        // rate is known.
        if (f == 0.0f) {
            return 0;
        }
        // The loop stops before the last step, so anything above 25600 gets the last rate, even
        // frequencies beyond 90000.
        for (std::size_t i = 0; i + 1 < STEP_FREQ.size(); ++i) {
            if (STEP_FREQ[i] >= f) {
                return STEP_RATE[i];
            }
        }
        return STEP_RATE.back();
    };
    return steps;
}

// One row: the starting fields, the single change to make, and both fields afterwards. An fs of 0
// means that the rate is derived from fmax.
struct RateCase {
    const char* name;
    bool oversampling;
    float fs;
    float fmax;
    float newFs;
    float newFmax;  // < 0: set fs to newFs instead
    float expectFs;
    float expectFmax;
};

TEST(ParamListenersTest, SamplingFrequencyAndMaximumFrequencyKeepEachOtherConsistent)
{
    // In the first row 512 lands on the 200 Hz step, so fmax drops from 800 to 200. In the second
    // row that nested change also clears fs to 0, and the outer Set then stores 512 over it, which
    // works only because fmax is lowered before fs is stored. In the sixth row fs is 0 and fmax
    // goes from 800 to 0, so fs takes 2048, the rate of the old 800. In the seventh row 1024
    // carries only 400 Hz, so an fmax of 800 clears fs.
    const RateCase cases[] = {
        {"lower fs lowers fmax first and still ends at the new fs", true, 1024, 800, 512, -1, 512, 200},
        {"same without oversampling: the nested reset is overwritten", false, 1024, 800, 512, -1, 512, 200},
        {"fs that carries fmax leaves it", true, 4096, 800, 2048, -1, 2048, 800},
        {"fs by fmax does not touch fmax", true, 1024, 800, 0, -1, 0, 800},
        {"fs above the table leaves fmax", true, 1024, 800, 300000, -1, 300000, 800},
        {"fmax set to 0 gives a by-fmax fs the previous rate", true, 0, 800, 0, 0, 2048, 0},
        {"fmax outgrowing an explicit fs clears it", true, 1024, 200, 0, 800, 0, 800},
        {"fmax within an explicit fs keeps it", true, 2048, 200, 0, 400, 2048, 400},
        {"without oversampling any fmax change clears fs", false, 2048, 200, 0, 100, 0, 100},
        {"fmax to 0 keeps an explicit fs", false, 2048, 200, 0, 0, 2048, 0},
        {"by-fmax fs ignores a non-zero fmax", true, 0, 200, 0, 400, 0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies, because the parameters write to their fields and the rows are const.
        float fsField = c.fs;
        float fmaxField = c.fmax;
        auto fs = Make<float>(&fsField, 0.0f, 1e6f, 1.0f);
        auto fmax = Make<float>(&fmaxField, 0.0f, 1e6f);
        LinkSamplingFrequency(fs, fmax, c.oversampling, TableSteps());
        // Negative numbers are outside the bounds of fmax, which leaves them free as a marker.
        if (c.newFmax < 0) {
            fs->Set(c.newFs);
        } else {
            fmax->Set(c.newFmax);
        }
        EXPECT_EQ(fsField, c.expectFs);
        EXPECT_EQ(fmaxField, c.expectFmax);
    }
}

TEST(ParamListenersTest, InstrumentStepsAgreeWithTheTable)
{
    const SampleRateSteps instrument = InstrumentSampleRateSteps();
    const SampleRateSteps table = TableSteps();
    // The rates sit on and just above step edges, where a wrong comparison would show. The last
    // one, 196609, is beyond the table.
    for (int rate : {1, 32, 33, 512, 1000, 65536, 65537, 196608, 196609}) {
        SCOPED_TRACE(rate);
        float a = -1.0f;
        float b = -1.0f;
        const bool foundA = instrument.stepOfRate(rate, a);
        EXPECT_EQ(foundA, table.stepOfRate(rate, b));
        // The output is compared only on success, as a failed search need not set it.
        if (foundA) {
            EXPECT_EQ(a, b);
        }
    }
    for (float f : {0.0f, 1.0f, 12.5f, 13.0f, 800.0f, 25600.0f, 25601.0f, 1e6f}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(instrument.rateOfMaxFreq(f), table.rateOfMaxFreq(f));
    }
}

TEST(ParamListenersTest, MaximumFrequencyOfZeroWithoutAKnownRateGivesTheDefault)
{
    float fsField = 0;
    float fmaxField = 800;
    auto fs = Make<float>(&fsField, 0.0f, 1e6f, 1.0f);
    auto fmax = Make<float>(&fmaxField, 0.0f, 1e6f);
    SampleRateSteps noRate = TableSteps();
    // Even the previous 800 Hz has no rate now, so fs falls back to its default of 1.0 instead of
    // staying 0.
    noRate.rateOfMaxFreq = [](float) { return 0; };
    LinkSamplingFrequency(fs, fmax, true, noRate);
    fmax->Set(0.0f);
    EXPECT_EQ(fsField, 1.0f);
}

TEST(ParamListenersTest, BandMinimumAtOrAboveItsMaximumIsRefusedNamingTheMaximum)
{
    float lowField = 10;
    float highField = 100;
    auto low = Make<float>(&lowField, 0.0f, 1e6f);
    auto high = Make<float>(&highField, 0.0f, 1e6f);
    // The maximum comes first in the argument list, the minimum second.
    LinkBandMaximum(high, low);
    try {
        // Equality is refused as well: the minimum must lie strictly below 100, and 99 passes.
        low->Set(100.0f);
        ADD_FAILURE() << "accepted";
    } catch (const Exceptions::MustBeLess& e) {
        // The limit text names the maximum, while the exception's parameter is the minimum that
        // was being set.
        EXPECT_EQ(e.GetLimitText(), L"Bounded");
        EXPECT_EQ(e.GetParam().get(), low.get());
    }
    EXPECT_EQ(lowField, 10.0f);
    low->Set(99.0f);
    EXPECT_EQ(lowField, 99.0f);
    // Written directly so that no listener runs. If 0 counted as a real maximum, the 500 below
    // would be refused.
    highField = 0;  // no maximum
    low->Set(500.0f);
    EXPECT_EQ(lowField, 500.0f);
}

struct ChannelCase {
    const char* name;
    unsigned char own;
    unsigned char otherBefore;
    unsigned char otherAfter;
    unsigned char perModule;
    unsigned char expectOwn;
};

TEST(ParamListenersTest, ChannelPairSwapsOrFollowsIntoTheOthersModule)
{
    // With 4 channels per module, channel 6 is in the module that starts at 4, so own moves to 4.
    // If other sits on 4 itself, own takes 5. If other takes own's channel 1, own gets other's old
    // 0; that swap needs no module size and so also works with 0.
    const ChannelCase cases[] = {
        {"other into another module", 1, 0, 6, 4, 4},
        {"other onto a module's first channel", 1, 0, 4, 4, 5},
        {"other takes own channel: swap", 1, 0, 1, 4, 0},
        {"same module: nothing", 1, 0, 3, 4, 1},
        {"no module split known", 1, 0, 9, 0, 1},
        {"no module split known, swap still works", 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char ownField = c.own;
        unsigned char otherField = c.otherBefore;
        auto own = Make<unsigned char>(&ownField, 0, 255);
        auto other = Make<unsigned char>(&otherField, 0, 255);
        LinkChannelPair(own, c.perModule, other, c.perModule);
        other->Set(c.otherAfter);
        EXPECT_EQ(ownField, c.expectOwn);
        // The nested change of own must not bounce back and move other again.
        EXPECT_EQ(otherField, c.otherAfter);
    }
}

TEST(ParamListenersTest, LinesStayAtLeastFourTimesTheOrders)
{
    float ordersField = 5;
    int linesField = 32;
    auto orders = Make<float>(&ordersField, 0.0f, 1000.0f);
    auto lines = Make<int>(&linesField, 0, 100000);
    LinkOrdersAndLines(orders, lines);
    // 10 orders need 4 * 10 = 40 lines, so 32 is raised. In the other direction 20 lines permit 20
    // / 4 = 5 orders. 400 lines leave the 5 alone, since a partner is corrected only when the rule
    // is broken.
    orders->Set(10.0f);
    EXPECT_EQ(linesField, 40);
    lines->Set(20);
    EXPECT_EQ(ordersField, 5.0f);
    lines->Set(400);
    EXPECT_EQ(ordersField, 5.0f);

    // A nested refusal propagates to the caller of the first Set; the first value stays stored.
    int smallLines = 8;
    float moreOrders = 1;
    auto capped = Make<int>(&smallLines, 0, 10);
    auto orders2 = Make<float>(&moreOrders, 0.0f, 1000.0f);
    LinkOrdersAndLines(orders2, capped);
    // 3 orders would need 12 lines, above the cap of 10.
    EXPECT_THROW(orders2->Set(3.0f), Exceptions::InvalidValue);
    EXPECT_EQ(moreOrders, 3.0f);
    EXPECT_EQ(smallLines, 8);
}

TEST(ParamListenersTest, SampleCountReturnsToItsDefaultWhenTheTriggerModeChanges)
{
    // 77 differs from the default of 8, so the reset is visible.
    int samplesField = 77;
    bool trigger = false;
    auto samples = Make<int>(&samplesField, 0, 1000, 8);
    auto mode = Make<bool>(&trigger, false, true);
    LinkSampleCountToTriggerMode(samples, mode);
    mode->Set(true);
    EXPECT_EQ(samplesField, 8);
}

TEST(ParamListenersTest, RecordLengthIsCutToTheWholeMinutesThatFitAndTheUserIsTold)
{
    // Room for 90 minutes and 30 seconds, in 100-ns units.
    const std::int64_t room = (90LL * 60 + 30) * 10000000LL;
    float minutes = 10;
    auto length = Make<float>(&minutes, 0.0f, 100000.0f);
    // The room is passed as a function, so it can be asked for at the time of a change.
    LinkRecordLengthToFreeSpace(length, [room] { return room; });
    try {
        // 95 minutes exceed the 90.5 available, so 90 is stored and the exception then carries a
        // notice, not an error. A caller must not take this exception as a sign that nothing was
        // stored.
        length->Set(95.0f);
        ADD_FAILURE() << "no message";
    } catch (const Exceptions::Text& e) {
        EXPECT_FALSE(e.IsError());
        EXPECT_EQ(e.GetText(), L"Required length shortened!");
        EXPECT_EQ(e.GetCode(), 0);
    }
    EXPECT_EQ(minutes, 90.0f);
    EXPECT_NO_THROW(length->Set(89.0f));
    // Exactly the whole minutes that fit pass without a notice.
    EXPECT_NO_THROW(length->Set(90.0f));
    EXPECT_EQ(minutes, 90.0f);
}

TEST(ParamListenersTest, ResolutionFollowsItsPartnerButASearchThatFindsNothingKeepsTheUsersValue)
{
    unsigned int resolutionField = 16;
    float order = 1.0f;
    auto resolution = Make<unsigned int>(&resolutionField, 1u, 100000u);
    auto partner = Make<float>(&order, 0.0f, 1000.0f);
    unsigned int found = 0;
    float asked = -1.0f;
    // The base function reads the field itself, so the link has to run after the partner's value
    // is stored: 2.0 / 4 = 0.5 is asked for, where the old value would give 0.25.
    LinkResolution(resolution, partner, [&order] { return order / 4.0f; },
                          [&found, &asked](float x) { return asked = x, found; });
    partner->Set(2.0f);  // the search finds nothing (0): the system's fixed search settings
    EXPECT_EQ(asked, 0.5f);
    EXPECT_EQ(resolutionField, 16u);
    found = 12;
    partner->Set(3.0f);
    EXPECT_EQ(resolutionField, 12u);
    // A result above the upper bound of 100000 is cut to that bound instead of being refused.
    found = 200000;
    partner->Set(4.0f);
    EXPECT_EQ(resolutionField, 100000u);
}

TEST(ParamListenersTest, LinkedParametersDoNotKeepEachOtherAlive)
{
    unsigned char a = 0;
    unsigned char b = 1;
    // Weak pointers observe the parameters without adding owners.
    std::weak_ptr<Bounded<unsigned char>> watchA;
    std::weak_ptr<Bounded<unsigned char>> watchB;
    {
        auto first = Make<unsigned char>(&a, 0, 255);
        auto second = Make<unsigned char>(&b, 0, 255);
        LinkChannelPair(first, 4, second, 4);
        watchA = first;
        watchB = second;
        second.reset();  // the partner is gone: changes of the first no longer reach it
        // Channel 1 collides with b; a swap would turn b into 0, so an unchanged 1 shows that the
        // link did nothing.
        first->Set(1);
        EXPECT_EQ(b, 1);
    }
    // A listener holding a shared_ptr to its partner would form a cycle and keep both objects
    // alive past the block.
    EXPECT_TRUE(watchA.expired());
    EXPECT_TRUE(watchB.expired());
}

}  // namespace
