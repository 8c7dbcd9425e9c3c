/*
 * Checks how a measurement definition stores its kind-specific settings, carries them over when
 * its kind changes, and derives sample rates, durations and point counts from them. Cases build a
 * definition through Kind or Spectrum, write the active member of its block directly, then ask the
 * accessors for results. Because a kind change carries over old values, the fields a result
 * depends on have to be set after the kind. One case compares against a numeric reference table on
 * disk, and the last registers a callback with a process-wide hook, so its first assertion depends
 * on nothing being registered earlier.
 */
#include "settings/DataCellTypeParam.hpp"
#include "settings/DefaultUnitHook.hpp"
#include "settings/DerivedTiming.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Starts from a default-constructed definition, which is an overall value in the wideband block,
// and converts it. The result can therefore hold values carried from that block instead of the
// pure defaults of the new kind, and a kind without a default image keeps the wideband bytes.
DataCellTypeParam Kind(DataType kind)
{
    DataCellTypeParam p;
    p.SetKind(kind, 0, true);
    return p;
}

// Writes range and lines straight into the block, so no setter rounds them. With 1600 Hz and 1600
// lines the numbers are easy to follow: 4096 samples at 4096 Hz, a block of 1 s and a step of 1
// Hz.
DataCellTypeParam Spectrum(float range, std::int32_t lines)
{
    DataCellTypeParam p = Kind(DATA_TYPE_SPEC);
    p.block.spectrum.range = range;
    p.block.spectrum.lines = lines;
    return p;
}

}  // namespace

// ---- field access and setters ----

TEST(MeasDefinitionAccessTest, GettersFollowKindAndFlags)
{
    DataCellTypeParam spec = Spectrum(1600, 1600);
    spec.block.spectrum.zoomSpectrum = true;
    EXPECT_EQ(spec.GetFminConst(), nullptr);
    EXPECT_EQ(spec.GetFsConst(), nullptr);
    EXPECT_NE(spec.GetZoomSpectrumConst(), nullptr);
    EXPECT_NE(spec.GetCenterFreqConst(), nullptr);
    // A full spectrum takes precedence over zoom: the zoom flag stays set in the block, but its
    // getter now answers null. The second channel and second window become reachable instead.
    spec.block.spectrum.fullSpectrum = true;
    EXPECT_EQ(spec.GetZoomSpectrumConst(), nullptr);
    EXPECT_EQ(spec.GetFsConst(), nullptr);
    EXPECT_NE(spec.GetChannel2Const(), nullptr);
    EXPECT_NE(spec.GetWindow2Const(), nullptr);

    DataCellTypeParam vfd = Kind(DATA_TYPE_VFD_BEARING_SPEC);
    // The flag is written directly because SetFullSpectrum refuses this kind. Even with the flag
    // set, the rate stays accessible and there is no second channel, unlike the plain spectrum
    // above.
    vfd.block.spectrum.fullSpectrum = true;
    EXPECT_NE(vfd.GetFsConst(), nullptr);
    EXPECT_EQ(vfd.GetChannel2Const(), nullptr);
    EXPECT_NE(vfd.GetWindow2Const(), nullptr);
    const bool on = true;
    EXPECT_FALSE(vfd.SetFullSpectrum(&on));

    // The two maximum-displacement kinds keep their averaging mode in different fields, so exactly
    // one of the two getters answers for each of them.
    DataCellTypeParam smax = Kind(DATA_TYPE_COMPLEX_SMAX);
    EXPECT_NE(smax.GetSpecAvgConst(), nullptr);
    EXPECT_EQ(smax.GetStatAvgConst(), nullptr);
    DataCellTypeParam smax17 = Kind(DATA_TYPE_SMAX);
    EXPECT_EQ(smax17.GetSpecAvgConst(), nullptr);
    EXPECT_NE(smax17.GetStatAvgConst(), nullptr);

    DataCellTypeParam none = Kind(DATA_TYPE_IR_CAMERA);
    // The odd start value shows that a refused copy leaves the caller's variable alone: false
    // comes back and 77 stays.
    std::uint32_t numAvg = 77;
    EXPECT_EQ(none.GetChannelConst(), nullptr);
    EXPECT_FALSE(none.CopyNumAvg(numAvg));
    EXPECT_EQ(numAvg, 77u);

    DataCellTypeParam manual;
    manual.subtype = SUBTYPE_MANUAL_ENTRY;
    EXPECT_TRUE(manual.IsManualEntry());
    EXPECT_EQ(manual.GetChannelConst(), nullptr);
    // Changing the kind also ends manual entry. The channel is reachable again through the base
    // kind's block, next to the interval that belongs to density.
    manual.SetKind(DATA_TYPE_DENSITY, 0, true);
    EXPECT_FALSE(manual.IsManualEntry());
    EXPECT_NE(manual.GetChannelConst(), nullptr);
    EXPECT_NE(manual.GetDensityIntervalConst(), nullptr);
}

TEST(MeasDefinitionAccessTest, SettersStoreOnlyWhereTheKindHasTheSetting)
{
    DataCellTypeParam mcsa = Kind(DATA_TYPE_MCSA);
    const bool off = false;
    // Setters take a pointer to the value, and the result tells whether the kind has the setting,
    // not whether the value is true. Storing false must therefore still answer true.
    EXPECT_TRUE(mcsa.SetThreePhase(&off));  // stored, not ignored
    EXPECT_FALSE(mcsa.block.mcsa.threePhase);
    const std::uint8_t ch = 5;
    // Channel 3 depends on the three-phase flag that was just switched off, so the order of these
    // calls matters.
    EXPECT_FALSE(mcsa.SetChannel3(&ch));
    EXPECT_FALSE(Kind(DATA_TYPE_WIDEBAND).SetThreePhase(&off));

    DataCellTypeParam demod = Kind(DATA_TYPE_DEMOD_WIDEBAND);
    // The kind alone does not decide here: with detector type 2 the component setting is refused.
    demod.block.demodWideband.detectType = 2;
    const std::int32_t component = 1;
    EXPECT_FALSE(demod.SetComponent(&component));

    DataCellTypeParam minMax;
    minMax.SetKind(DATA_TYPE_MIN_MAX, 0, true);
    const std::uint32_t duration = 60;
    EXPECT_TRUE(minMax.SetDuration(&duration));
    // The duration lives in the density member beside the block, so it does not overlap the
    // settings of the base kind. A plain overall value has no duration and refuses the same call.
    EXPECT_EQ(minMax.density.duration, 60u);
    EXPECT_FALSE(DataCellTypeParam().SetDuration(&duration));
    // An overall value does have an average count, so it is the null pointer that makes this call
    // fail.
    EXPECT_FALSE(DataCellTypeParam().SetNumAvg(nullptr));

    struct Case {
        float in, out;
    };
    // An upper frequency between two choices goes up to the next one, as 1000 to 1600 and 30000 to
    // 90000. Zero has to stay zero and not be lifted to the lowest choice.
    for (const Case c : {Case{30000, 90000}, Case{0, 0}, Case{1000, 1600}, Case{12.5f, 12.5f}}) {
        SCOPED_TRACE(c.in);
        DataCellTypeParam p;
        EXPECT_TRUE(p.SetFmaxRounded(&c.in));
        EXPECT_EQ(p.block.wideband.lowpass, c.out);
    }
}

TEST(MeasDefinitionAccessTest, LinesAndSamplesCarryThroughTheSpanTable)
{
    DataCellTypeParam spec = Kind(DATA_TYPE_SPEC);
    DataCellTypeParam time = Kind(DATA_TYPE_TIME);
    struct Case {
        std::int32_t samples, lines;
    };
    // Lines are samples divided by 2.56, taken up to the next table entry. 4096 gives exactly
    // 1600; 1000000 gives 390625 and lands on 409600; 10000000 gives 3906250, beyond the table,
    // and is held at the last entry, 3276800.
    for (const Case c : {Case{4096, 1600}, Case{1000000, 409600}, Case{10000000, 3276800}}) {
        SCOPED_TRACE(c.samples);
        time.block.time.numSamples = c.samples;
        ASSERT_TRUE(spec.CopyLinesFrom(time));
        EXPECT_EQ(spec.block.spectrum.lines, c.lines);
    }
    spec.block.spectrum.lines = 1600;
    ASSERT_TRUE(time.CopyNumSamplesFrom(spec));
    EXPECT_EQ(time.block.time.numSamples, 4096);
    // The reverse direction does not clamp: one line more than the last table entry makes the copy
    // fail, whereas too many samples were reduced to the largest entry above.
    spec.block.spectrum.lines = 3276801;
    EXPECT_FALSE(time.CopyNumSamplesFrom(spec));
    EXPECT_FALSE(Kind(DATA_TYPE_SPEED).CopyLinesFrom(time));
}

TEST(MeasDefinitionAccessTest, AdjustersKeepRateAndUpperFrequencyConsistent)
{
    DataCellTypeParam p;
    // The highest usable frequency is the rate divided by 2.56, here 2048 / 2.56 = 800, so 1000 is
    // cut down. At 200000 the limit is 78125 and 1000 stays as it is.
    p.block.wideband.fs = 2048;
    p.block.wideband.lowpass = 1000;
    p.ClampLowpassToFs();
    EXPECT_EQ(p.block.wideband.lowpass, 800.0f);
    p.block.wideband.fs = 200000;
    p.block.wideband.lowpass = 1000;
    p.ClampLowpassToFs();
    EXPECT_EQ(p.block.wideband.lowpass, 1000.0f);

    DataCellTypeParam q;
    // A rate of 0 means automatic. As long as an upper frequency is set, the rate can be derived
    // and stays 0; once that frequency is 0 as well, nothing is left to derive it from and the
    // passed rate is stored.
    q.block.wideband.fs = 0;
    q.AdjustFs(65536);
    EXPECT_EQ(q.block.wideband.fs, 0.0f);
    q.block.wideband.lowpass = 0;
    q.AdjustFs(65536);
    EXPECT_EQ(q.block.wideband.fs, 65536.0f);
    DataCellTypeParam t = Kind(DATA_TYPE_TIME);
    t.block.time.fs = 2048;
    t.block.time.lowpass = 1000;  // needs 4096
    // 1000 Hz times 2.56 is 2560, and the next power of two is 4096. The explicit 2048 is too low
    // for that, so it falls back to automatic instead of being raised to the passed rate.
    t.AdjustFs(65536);
    EXPECT_EQ(t.block.time.fs, 0.0f);
}

// ---- kind change ----

TEST(MeasDefinitionAccessTest, ChangingToTheSameKindChangesNothing)
{
    DataCellTypeParam spec = Spectrum(1600, 1600);
    spec.block.spectrum.zoomSpectrum = true;
    const DataCellTypeParam before = spec;
    spec.SetKind(DATA_TYPE_SPEC, 0, true);
    // Comparing raw bytes covers the whole object, including fields that no assertion names. A
    // kind change that reset and refilled the block would show up here.
    EXPECT_EQ(std::memcmp(&before, &spec, sizeof spec), 0);
}

TEST(MeasDefinitionAccessTest, KindChangeCarriesWhatBothKindsHave)
{
    DataCellTypeParam spec = Spectrum(1600, 1600);
    spec.block.spectrum.unit = Unit(UNIT_ID_G, PREFIX_NONE);
    spec.block.spectrum.highpass = 2;
    spec.block.spectrum.channel = 3;
    DataCellTypeParam time = spec;
    time.SetKind(DATA_TYPE_TIME, 0, true);
    // 1600 lines become 4096 samples through the span table, and the spectrum range becomes the
    // lowpass. Fields the spectrum lacks, such as trigger control, come from the defaults of the
    // time block.
    EXPECT_EQ(time.block.time.numSamples, 4096);
    EXPECT_EQ(time.block.time.highpass, 2.0f);
    EXPECT_EQ(time.block.time.lowpass, 1600.0f);
    EXPECT_EQ(time.block.time.unit, Unit(UNIT_ID_G, PREFIX_NONE));
    EXPECT_EQ(time.block.time.channel, 3);
    EXPECT_EQ(time.block.time.trigControl, TimeParam{}.trigControl);

    struct Case {
        float fmax, expected;
    };
    // On the way to a spectrum the upper frequency is rounded up to a spectrum choice, so a time
    // signal with 1000 Hz comes back with a range of 1600.
    for (const Case c : {Case{1000, 1600}, Case{30000, 90000}}) {
        DataCellTypeParam t = Kind(DATA_TYPE_TIME);
        t.block.time.lowpass = c.fmax;
        t.SetKind(DATA_TYPE_SPEC, 0, true);
        EXPECT_EQ(t.block.spectrum.lines, 1600);
        EXPECT_EQ(t.block.spectrum.range, c.expected);
    }

    // The unit is not carried into an orbit: g is replaced by a displacement unit chosen by the
    // unit system, micrometres for 0 and mil for imperial.
    DataCellTypeParam orbit = spec;
    orbit.SetKind(DATA_TYPE_ORBIT, 0, true);
    EXPECT_EQ(orbit.block.orbit.unit, Unit(UNIT_ID_METER, PREFIX_MICRO));
    // The copy has to be renewed, since a second change to the orbit kind would be a change to the
    // same kind and do nothing.
    orbit = spec;
    orbit.SetKind(DATA_TYPE_ORBIT, UNIT_SYSTEM_IMPERIAL, true);
    EXPECT_EQ(orbit.block.orbit.unit, Unit(UNIT_ID_MIL, PREFIX_NONE));

    DataCellTypeParam zoomed = Spectrum(100, 400);
    zoomed.block.spectrum.zoomSpectrum = true;
    zoomed.block.spectrum.centerFreq = 1000;
    zoomed.block.spectrum.fullSpectrum = false;
    zoomed.SetKind(DATA_TYPE_VFD_BEARING_SPEC, 0, true);
    EXPECT_TRUE(zoomed.block.spectrum.zoomSpectrum);
    EXPECT_EQ(zoomed.block.spectrum.centerFreq, 1000.0f);

    DataCellTypeParam ex = Spectrum(1600, 1600);
    ex.block.spectrum.specAvgEx = 3;
    ex.SetKind(DATA_TYPE_ORDER_SPECTRUM, 0, true);
    // The two averaging fields number their modes differently, so the value is translated and not
    // copied. Extended mode 3 has no counterpart and becomes 0, while order-spectrum mode 5
    // becomes extended mode 4.
    EXPECT_EQ(ex.block.orderSpectrum.specAvg, 0);
    ex.block.orderSpectrum.specAvg = 5;
    ex.SetKind(DATA_TYPE_SPEC, 0, true);
    EXPECT_EQ(ex.block.spectrum.specAvgEx, 4);

    // Kinds without a default image keep the previous bytes.
    DataCellTypeParam us = spec;
    us.SetKind(DATA_TYPE_ULTRASOUND, 0, true);
    EXPECT_EQ(us.dataType, DATA_TYPE_ULTRASOUND);
    EXPECT_EQ(std::memcmp(&us.block, &spec.block, sizeof spec.block), 0);
}

TEST(MeasDefinitionAccessTest, DensityAndMinMaxTakeABaseKind)
{
    DataCellTypeParam overall;
    overall.block.wideband.highpass = 3;
    const KindBlock before = overall.block;
    // The overall value is itself a valid base kind for density, so its block must survive byte
    // for byte and only the density member receives defaults.
    overall.SetKind(DATA_TYPE_DENSITY, 0, true);
    EXPECT_EQ(overall.baseDataType, DATA_TYPE_WIDEBAND);
    EXPECT_EQ(std::memcmp(&before, &overall.block, sizeof before), 0);
    EXPECT_EQ(overall.density.duration, DensityParam{}.duration);

    DataCellTypeParam spec = Spectrum(1600, 1600);
    spec.block.spectrum.numAvg = 8;
    spec.block.spectrum.fs = 8192;
    // A spectrum is not an allowed base for density, so the base becomes an overall value and the
    // settings are translated: range 1600 to the lowpass, 1600 lines to 4096 samples, with average
    // count and rate taken over.
    spec.SetKind(DATA_TYPE_DENSITY, 0, true);
    EXPECT_EQ(spec.dataType, DATA_TYPE_DENSITY);
    EXPECT_EQ(spec.baseDataType, DATA_TYPE_WIDEBAND);
    EXPECT_EQ(spec.block.wideband.numAvg, 8u);
    EXPECT_EQ(spec.block.wideband.lowpass, 1600.0f);
    EXPECT_EQ(spec.block.wideband.numSamples, 4096);
    EXPECT_EQ(spec.block.wideband.fs, 8192.0f);

    DataCellTypeParam octave = Kind(DATA_TYPE_OCTAVE_SPECTRUM);
    octave.block.octaveSpectrum.channel = 2;
    octave.block.octaveSpectrum.numAvg = 4;
    // Min/max falls back to a spectrum here, not to an overall value. An octave spectrum has no
    // line count to hand over, so lines keep the spectrum default.
    octave.SetKind(DATA_TYPE_MIN_MAX, 0, true);
    EXPECT_EQ(octave.baseDataType, DATA_TYPE_SPEC);
    EXPECT_EQ(octave.block.spectrum.channel, 2);
    EXPECT_EQ(octave.block.spectrum.numAvg, 4u);
    EXPECT_EQ(octave.block.spectrum.lines, SpectrumSpec{}.lines);
}

// ---- derived values ----

TEST(MeasDefinitionAccessTest, DerivedValuesOfTheWorkedExamples)
{
    DataCellTypeParam overall;
    // The default upper frequency of 1000 Hz needs 2560 samples per second, rounded up to 4096. An
    // explicit rate above that is used with its fraction cut off; 3000 would satisfy 2560 but lies
    // below the automatic 4096, so the automatic rate wins.
    EXPECT_EQ(overall.GetSampleRate(), 4096);
    overall.block.wideband.fs = 5000.5f;
    EXPECT_EQ(overall.GetSampleRate(), 5000);
    overall.block.wideband.fs = 3000;
    EXPECT_EQ(overall.GetSampleRate(), 4096);

    DataCellTypeParam spec = Spectrum(1600, 1600);
    EXPECT_EQ(spec.GetSampleRate(), 4096);
    EXPECT_DOUBLE_EQ(spec.GetBlockDuration(), 1.0);
    EXPECT_DOUBLE_EQ(spec.GetAxisStep(), 1.0);
    // The point count is one more than the lines because both ends of the axis count, from 0 to
    // 1600 Hz.
    EXPECT_EQ(spec.GetPointCount(), 1601);

    DataCellTypeParam zoom = Spectrum(100, 400);
    zoom.block.spectrum.zoomSpectrum = true;
    struct Case {
        float center;
        double used, edge;
    };
    // The band is 100 Hz wide, 50 to each side of the centre. A centre of 20 would start below 0
    // and moves up to 50; 89990 would end above 90000 and moves down to 89950.
    for (const Case c : {Case{1000, 1000, 950}, Case{20, 50, 0}, Case{89990, 89950, 89900}}) {
        SCOPED_TRACE(c.center);
        zoom.block.spectrum.centerFreq = c.center;
        EXPECT_DOUBLE_EQ(zoom.GetZoomCenter(), c.used);
        EXPECT_DOUBLE_EQ(zoom.GetFrequencyOffset(), c.edge);
    }
    zoom.block.spectrum.centerFreq = 1000;
    EXPECT_EQ(zoom.GetSampleRate(), 4096);  // effective maximum 1050 Hz
    EXPECT_FLOAT_EQ(zoom.GetAnalysisFmax(), 4096.0f);

    DataCellTypeParam full = Spectrum(1600, 1600);
    full.block.spectrum.fullSpectrum = true;
    // A full spectrum runs from -1600 to +1600 Hz, so its axis starts at the negative range and
    // holds both halves plus the zero point.
    EXPECT_DOUBLE_EQ(full.GetFrequencyOffset(), -1600.0);
    EXPECT_EQ(full.GetPointCount(), 2 * 1600 + 1);

    DataCellTypeParam trig = Kind(DATA_TYPE_TIME);
    trig.block.time.trigControl = true;
    trig.block.time.numAvg = 10;
    trig.block.time.lowpass = 25600;
    EXPECT_EQ(trig.GetPointCount(), 819200);
    // With trigger control the block duration answers 0 although the point count is not 0, so a
    // caller must not divide by the duration unchecked.
    EXPECT_EQ(trig.GetBlockDuration(), 0.0);

    DataCellTypeParam manual;
    manual.subtype = SUBTYPE_MANUAL_ENTRY;
    manual.block.wideband.lowpass = 40000;
    EXPECT_EQ(manual.GetBlockDuration(), 0.0);
    // The stored 40000 Hz has no effect, since a manually entered value has no measured signal
    // behind it.
    EXPECT_FALSE(manual.IsHighFrequency());

    DataCellTypeParam octave = Kind(DATA_TYPE_OCTAVE_SPECTRUM);
    octave.block.octaveSpectrum.octRange = 5;
    EXPECT_EQ(octave.GetSampleRate(), 2048);
    EXPECT_DOUBLE_EQ(octave.GetBlockDuration(), 2.0);

    DataCellTypeParam averaged = Spectrum(1600, 1600);
    averaged.block.spectrum.numAvg = 10;
    averaged.block.spectrum.overlap = 50;
    // The first block takes 1 s and each of the nine others adds half a second at 50 percent
    // overlap: 1 + 9 * 0.5 = 5.5. Type 3 ignores the overlap and gives 10 * 1 = 10.
    EXPECT_DOUBLE_EQ(averaged.GetTotalDurationForType(0), 5.5);
    EXPECT_DOUBLE_EQ(averaged.GetTotalDurationForType(3), 10.0);
    EXPECT_DOUBLE_EQ(averaged.GetAverageStep(0), 0.5);
}

TEST(MeasDefinitionAccessTest, OrderRoundingTreatsResolutionZeroAsTheDefault)
{
    DataCellTypeParam aps = Kind(DATA_TYPE_APS);
    aps.block.aps.order = 1.3f;
    aps.block.aps.resolution = 0;
    // Rounding goes to steps of one part in the resolution: 1.3 * 4 = 5.2, rounded to 5, gives
    // 1.25. A resolution of 0 must act like 4, because dividing by it would not give a finite
    // order.
    const double withZero = aps.GetOrderRounded();
    EXPECT_TRUE(std::isfinite(withZero));
    aps.block.aps.resolution = 4;
    EXPECT_DOUBLE_EQ(withZero, aps.GetOrderRounded());
    EXPECT_DOUBLE_EQ(aps.GetOrderRounded(), 1.25);
    aps.block.aps.frequency = 50;
    // With a fixed frequency set, the order has no meaning and answers 0.
    EXPECT_EQ(aps.GetOrderRounded(), 0.0);
}

TEST(MeasDefinitionAccessTest, DerivedValuesMatchTheNumericReferenceGrid)
{
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/derived_timing_reference.csv");
    ASSERT_TRUE(file.is_open());
    std::string line;
    // Drops the header row. In the rows that follow, the first four cells are inputs (kind, upper
    // frequency, count, rate) and the last four are expected values (rate, block duration, axis
    // step, points).
    std::getline(file, line);
    int rows = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string cell[8];
        for (auto& c : cell) {
            std::getline(in, c, ',');
        }
        const int kind = std::stoi(cell[0]);
        const float fmax = std::stof(cell[1]);
        const int count = std::stoi(cell[2]);
        const float fs = std::stof(cell[3]);
        DataCellTypeParam p = Kind(static_cast<DataType>(kind));
        switch (kind) {
        case 1: p.block.wideband.lowpass = fmax; p.block.wideband.numSamples = count; p.block.wideband.fs = fs; break;
        case 2: p.block.time.lowpass = fmax; p.block.time.numSamples = count; p.block.time.fs = fs; break;
        case 4: p.block.spectrum.range = fmax; p.block.spectrum.lines = count; p.block.spectrum.fs = fs; break;
        // Any other kind number is taken as a cepstrum, which also leaves the rate cell unused. A
        // new kind in the table needs its own case here.
        default: p.block.cepstrum.range = fmax; p.block.cepstrum.lines = count; break;
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(p.GetSampleRate(), std::stoi(cell[4]));
        // The tolerance is relative to the expected value, so very short and very long blocks are
        // held to the same precision.
        EXPECT_NEAR(p.GetBlockDuration(), std::stod(cell[5]), 1e-12 * std::stod(cell[5]));
        EXPECT_NEAR(p.GetAxisStep(), std::stod(cell[6]), 1e-12 * std::stod(cell[6]));
        EXPECT_EQ(p.GetPointCount(), std::stoi(cell[7]));
        ++rows;
    }
    // Without this, a table cut down to its header would pass with no comparison made.
    EXPECT_GT(rows, 500);
}

// ---- sameness, equivalence, compatibility ----

TEST(MeasDefinitionAccessTest, EquivalenceCountsAutomaticRatesAsExplicit)
{
    DataCellTypeParam a;
    DataCellTypeParam b = a;
    b.block.wideband.fs = 4096;
    // An automatic rate is resolved before comparing: 0 stands for 4096 at the default 1000 Hz, so
    // storing 4096 explicitly changes nothing.
    EXPECT_TRUE(a.IsEquivalent(b));
    b.block.wideband.fs = 8192;
    EXPECT_FALSE(a.IsEquivalent(b));
    DataCellTypeParam c = a, d = a;
    c.block.wideband.lowpass = 30000;
    d.block.wideband.lowpass = 40000;
    // Both rates are automatic here, so the differing upper frequency alone has to separate the
    // two.
    EXPECT_FALSE(c.IsEquivalent(d));

    DataCellTypeParam s1 = Spectrum(1600, 1600), s2 = s1;
    s2.block.spectrum.fs = 4096;
    EXPECT_TRUE(s1.IsEquivalent(s2));
    // Sameness compares the stored settings, where 0 and 4096 differ, while equivalence compares
    // what they result in.
    EXPECT_FALSE(s1.IsSameDefinition(s2));
}

TEST(MeasDefinitionAccessTest, DataCompatibility)
{
    struct Case {
        const char* name;
        DataType kind;
        void (*change)(DataCellTypeParam&);
        bool compatible;
    };
    const Case cases[] = {
        {"speed channel", DATA_TYPE_SPEED, [](DataCellTypeParam& p) { p.block.speed.channel = 3; }, true},
        {"speed unit", DATA_TYPE_SPEED, [](DataCellTypeParam& p) { p.block.speed.unit = Unit(UNIT_ID_HZ, PREFIX_NONE); }, false},
        {"orders averaging", DATA_TYPE_ORDERS, [](DataCellTypeParam& p) { p.block.orders.specAvg = 2; }, true},
        {"filtered orbit channels", DATA_TYPE_FILTERED_ORBIT, [](DataCellTypeParam& p) { p.block.filteredOrbit.channel2 = 7; }, true},
        {"phase shift order at 50 Hz", DATA_TYPE_PHASE_SHIFT,
         [](DataCellTypeParam& p) { p.block.phaseShift.frequency = 50; p.block.phaseShift.order = 3; }, true},
        {"phase shift order at 0 Hz", DATA_TYPE_PHASE_SHIFT, [](DataCellTypeParam& p) { p.block.phaseShift.order = 3; }, false},
        {"ir temperature subtype", DATA_TYPE_IR_TEMPERATURE, [](DataCellTypeParam& p) { p.subtype = 4; }, false},
        {"binary input", DATA_TYPE_BINARY_INPUT, [](DataCellTypeParam& p) { p.block.binaryInput.channel = 4; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCellTypeParam a = Kind(c.kind);
        // The fixed frequency has to be in the base as well, so that the order is the only
        // difference. At 50 Hz the order is not used and may differ; at 0 Hz it selects the result
        // and may not.
        if (c.kind == DATA_TYPE_PHASE_SHIFT && std::string(c.name).find("50") != std::string::npos) {
            a.block.phaseShift.frequency = 50;
        }
        DataCellTypeParam b = a;
        c.change(b);
        EXPECT_EQ(DataCellTypeParam::IsDataCompatible(a, b), c.compatible);
    }

    DataCellTypeParam f1 = Kind(DATA_TYPE_FRESP), f2 = f1;
    f2.block.fresp.channel = 5;
    f2.block.fresp.channel2 = 6;
    EXPECT_TRUE(f1.IsSameExceptChannels(f2));
    // Two identical overall values still answer false, so a false result does not prove that the
    // settings differ.
    EXPECT_FALSE(DataCellTypeParam().IsSameExceptChannels(DataCellTypeParam()));
}

TEST(MeasDefinitionAccessTest, StandardOverall)
{
    DataCellTypeParam p;
    EXPECT_TRUE(p.IsStandardOverall());  // mm/s, RMS, 10-1000 Hz
    p.block.wideband.lowpass = 999.9f;
    EXPECT_FALSE(p.IsStandardOverall());
    // A second accepted combination, set field by field: g, 500 to 16000 Hz and detector type 7,
    // besides the velocity one above.
    p.block.wideband.unit = Unit(UNIT_ID_G, PREFIX_NONE);
    p.block.wideband.highpass = 500;
    p.block.wideband.lowpass = 16000;
    p.block.wideband.detectType = 7;
    EXPECT_TRUE(p.IsStandardOverall());
}

// ---- classification and channel lists ----

TEST(MeasDefinitionAccessTest, ChannelListsByKind)
{
    DataCellTypeParam mcsa = Kind(DATA_TYPE_MCSA);
    mcsa.block.mcsa.channel = 4;
    mcsa.block.mcsa.channel2 = 5;
    mcsa.block.mcsa.channel3 = 6;
    EXPECT_EQ(mcsa.GetAcChannels(), (std::vector<std::uint8_t>{4, 5, 6}));
    EXPECT_EQ(mcsa.GetChannelGroup(), 1);
    EXPECT_EQ(mcsa.GetChannelCount(), 3);

    DataCellTypeParam speed = Kind(DATA_TYPE_SPEED);
    speed.block.speed.channel = 2;
    EXPECT_TRUE(speed.GetAcChannels().empty());
    EXPECT_EQ(speed.GetSpeedChannels(), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(speed.GetChannelGroup(), 2);

    DataCellTypeParam record = Kind(DATA_TYPE_RECORD);
    record.block.record.signalSource.channelGroup = 1;
    record.block.record.signalSource.acEnabled = {1, 0, 1, 0};
    record.block.record.signalSource.dcEnabled = {0, 1, 0, 0};
    record.block.record.recordSettings.startOfRec = RECORDER_TRIGGER_AMPLITUDE;
    record.block.record.recordSettings.trigChannel = 3;
    // Enable flags are relative to the channel group: group 1 starts at channel 4, so flags 0 and
    // 2 give 4 and 6. Channel 7 comes from trigger position 3, which an amplitude start needs
    // recorded although its flag is off.
    EXPECT_EQ(record.GetAcChannels(), (std::vector<std::uint8_t>{4, 6, 7}));
    EXPECT_EQ(record.GetDcChannels(), (std::vector<std::uint8_t>{5}));
    // The list starts with a stray entry to show that the call replaces the contents and does not
    // append. Positions count within the group, so they lack the offset of 4.
    std::vector<std::uint8_t> positions{9};
    record.GetAcChannelPositions(positions);
    EXPECT_EQ(positions, (std::vector<std::uint8_t>{0, 2, 3}));
    EXPECT_EQ(record.GetChannelGroup(), 1);

    // GetSensorUnits accepts this local type, so it is a template that needs little more than a
    // unit member. The channel number indexes the list of its own signal type: DC channel 1 picks
    // the second DC sensor.
    struct Sensor {
        Unit unit;
    };
    DataCellTypeParam dc = Kind(DATA_TYPE_DC);
    dc.block.dc.channel = 1;
    const std::vector<Sensor> ac{{Unit(UNIT_ID_G, PREFIX_NONE)}};
    const std::vector<Sensor> dcs{{Unit(UNIT_ID_VOLT, PREFIX_NONE)}, {Unit(UNIT_ID_PASCAL, PREFIX_NONE)}};
    EXPECT_EQ(dc.GetSensorUnits(ac, dcs), (std::vector<Unit>{Unit(UNIT_ID_PASCAL, PREFIX_NONE)}));
    EXPECT_EQ(speed.GetSensorUnits(ac, dcs), (std::vector<Unit>{Unit(UNIT_ID_HZ, PREFIX_NONE)}));
}

TEST(MeasDefinitionAccessTest, ClassificationAndValueHelpers)
{
    DataCellTypeParam density;
    density.SetKind(DATA_TYPE_DENSITY, 0, true);
    EXPECT_EQ(density.GetDisplayUnit()->GetId(), UNIT_ID_PERCENT);
    EXPECT_EQ(*density.GetDensityUnit(), density.block.wideband.unit);
    // The default duration of 3600 s is given in ticks of 100 ns. The product, 36000000000, does
    // not fit 32 bits, hence the 64-bit factors.
    EXPECT_EQ(density.GetDurationTicks(), 3600ULL * 10000000ULL);
    EXPECT_TRUE(density.IsAllowedBaseKind(DATA_TYPE_SPEED));
    EXPECT_FALSE(density.IsAllowedBaseKind(DATA_TYPE_SPEC));

    DataCellTypeParam spec = Spectrum(1600, 1600);
    spec.block.spectrum.specAvgEx = 3;
    EXPECT_TRUE(spec.IsSpecAvgExSpecial());
    EXPECT_TRUE(spec.UsesWaveformBlocks());
    // The special extended mode has no plain averaging value and reads as 0, in line with the kind
    // change to an order spectrum.
    EXPECT_EQ(spec.GetSpecAvgValue(), 0);
    EXPECT_DOUBLE_EQ(spec.GetWindowBandwidthFactor(), 1.5);
    const float* list = nullptr;
    int count = 0;
    spec.GetFmaxChoices(list, count);
    EXPECT_EQ(count, 12);
    // The choices depend on the zoom flag as well as on the kind, so a list fetched before the
    // flag changed has to be fetched again.
    spec.block.spectrum.zoomSpectrum = true;
    spec.GetFmaxChoices(list, count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(list[0], 12800.0f);
    Kind(DATA_TYPE_DEMOD_SPEC).GetFminChoices(0, list, count);
    EXPECT_EQ(count, 2);

    DataCellTypeParam time = Kind(DATA_TYPE_TIME);
    time.block.time.numAvg = 4;
    EXPECT_TRUE(time.IsAveraged());
    time.block.time.trigControl = true;
    // The average count is still 4, but trigger control rules averaging out, so the count alone
    // does not tell whether a signal is averaged.
    EXPECT_FALSE(time.IsAveraged());
    EXPECT_FALSE(time.CanAverage());
    EXPECT_TRUE(time.IsBlockKind());

    DataCellTypeParam overall;
    EXPECT_TRUE(overall.IsStandardVelocityOverall());
    EXPECT_FALSE(overall.HasNoFmax());
    EXPECT_EQ(Kind(DATA_TYPE_PHASE_SHIFT).GetValueCount(), 3);
    EXPECT_TRUE(Kind(DATA_TYPE_PHASE_SHIFT).NeedsSpeed());
    EXPECT_FALSE(Kind(DATA_TYPE_SPEED).IsAcKind());
    DataCellTypeParam mcsa = Kind(DATA_TYPE_MCSA);
    EXPECT_TRUE(mcsa.IsMotorValue1Unset());
}

TEST(MeasDefinitionAccessTest, ZoomBandOctaveTablesAndDivisors)
{
    EXPECT_DOUBLE_EQ(ZoomCenter(true, 100, 1000, 400), 1000.0);
    EXPECT_DOUBLE_EQ(ZoomLowerEdge(false, true, 100, 1000, 400), 950.0);
    EXPECT_DOUBLE_EQ(ZoomEffectiveFmax(false, true, 100, 1000, 400), 1050.0);
    // The first flag overrides zoom, so the plain range of 100 comes back instead of the upper
    // band edge at 1050.
    EXPECT_DOUBLE_EQ(ZoomEffectiveFmax(true, true, 100, 1000, 400), 100.0);
    EXPECT_EQ(ZoomCenter(false, 100, 1000, 400), 0.0);
    EXPECT_EQ(OctaveSampleRate(5), 2048);
    EXPECT_EQ(OctaveBlockExponent(5), 10);
    // The block holds four times two to the exponent: 4 * 1024 = 4096 samples, which last 2 s at
    // 2048 Hz.
    EXPECT_EQ(OctaveBlockSize(5), 4096);
    EXPECT_DOUBLE_EQ(OctaveBlockDuration(5), 2.0);
    EXPECT_EQ(OctaveBlockSize(42), 8192);
    EXPECT_EQ(EqSoundLevelTimeSamples(2), 131072);
    struct Case {
        std::int32_t resolution, divisor;
    };
    // Code 7 gives the same divisor as code 0, so an unlisted code leaves the resolution
    // undivided.
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 12}, Case{3, 24}, Case{7, 1}}) {
        EXPECT_EQ(GetResolutionDivisor(c.resolution), c.divisor);
    }
}

TEST(MeasDefinitionAccessTest, DefaultUnitComesFromTheRegisteredKindTables)
{
    DataCellTypeParam spec = Spectrum(1600, 1600);
    const Unit before = spec.block.spectrum.unit;
    // This holds only while nothing in the process has registered a unit table. The failed call
    // must leave the old unit in place.
    EXPECT_FALSE(spec.SetDefaultUnit({}, 0));  // no tables registered: nothing known
    EXPECT_EQ(spec.block.spectrum.unit, before);
    DataCellTypeParam orbit = Kind(DATA_TYPE_ORBIT);
    orbit.block.orbit.unit = Unit(UNIT_ID_G, PREFIX_NONE);
    // An orbit needs no registered table, since its unit follows from the unit system alone.
    EXPECT_TRUE(orbit.SetDefaultUnit({}, UNIT_SYSTEM_IMPERIAL));
    EXPECT_EQ(orbit.block.orbit.unit, Unit(UNIT_ID_MIL, PREFIX_NONE));

    std::vector<Unit> seen;
    // The callback writes into the list declared just before, which is destroyed after the
    // registration object. Keep that order.
    const utils::HookRegistration registration = DefaultUnitForKindHook().Register(
        [&seen](std::int32_t kind, const std::vector<Unit>& sensors, std::int32_t, Unit& unit) {
            seen = sensors;
            unit = Unit(UNIT_ID_IPS, PREFIX_NONE);
            return kind == DATA_TYPE_SPEC;
        });
    EXPECT_TRUE(spec.SetDefaultUnit({Unit(UNIT_ID_G, PREFIX_NONE)}, 1));
    EXPECT_EQ(spec.block.spectrum.unit, Unit(UNIT_ID_IPS, PREFIX_NONE));
    // Checked before the next call, which passes an empty sensor list and could replace what the
    // callback recorded.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(Kind(DATA_TYPE_BINARY_INPUT).SetDefaultUnit({}, 0));
}
