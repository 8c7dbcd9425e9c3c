/*
 * Tests the signal set behind frequency response buffers, almost entirely in memory: its byte
 * layout, the lists it offers for each view, units and axes, the displayed signals and the
 * exchange with legacy blocks. MakeFrespSignals(false) gives the Frf variant and true the Pas
 * variant. Values go in through RealData, ImagData and CoherenceData, which also set the length of
 * their signal. Where the display is tested, SetupUnits runs before SetupDisplay, and displayed
 * values are refreshed or requested after the data has been written.
 */
#include "buffers/DataBufferFresp.hpp"

#include "buffers/SignalUnitObjects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace k6120;

namespace {

const Unit NEWTON = UNIT_N;
const Unit VELOCITY = UNIT_MM_S;

// Each signal follows its own formula, so swapped signals or a shifted line show up in a
// comparison. Entry 1, for example, holds 1.125, -0.5 and 0.5. Real part and coherence contain no
// zero, so AllZero cannot pass on values that were left behind.
void Fill(FrespSignals& signals, std::size_t n)
{
    double* re = signals.RealData(n);
    double* im = signals.ImagData(n);
    double* coh = signals.CoherenceData(n);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = 1.0 + i * 0.125;
        im[i] = -0.5 * static_cast<double>(i);
        coh[i] = 1.0 / (1.0 + i);
    }
}

std::vector<std::uint8_t> Saved(FrespSignals& signals, std::int32_t lines)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(signals.Save(stream, lines));
    return bytes;
}

// An empty vector passes too, which suits a failed load that may leave no values. Where the length
// matters, the tests check it separately.
bool AllZero(const std::vector<double>& values)
{
    for (double v : values) {
        if (v != 0.0) {
            return false;
        }
    }
    return true;
}

FrespUnitSetup UnitSetup(const Unit& input, const Unit& output)
{
    FrespUnitSetup setup;
    setup.input = input;
    setup.output = output;
    setup.lineStep = 0.25;
    setup.samplePeriodSeconds = 1.0 / 2560.0;
    return setup;
}

}  // namespace

TEST(DataBufferFrespTest, BlockSavesAndLoadsByteExact)
{
    for (const bool pas : {false, true}) {
        SCOPED_TRACE(pas ? "Pas" : "Frf");
        auto source = MakeFrespSignals(pas);
        Fill(*source, 401);
        const std::vector<std::uint8_t> bytes = Saved(*source, 401);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(FrespSignals::DataSize(401)));
        // Layout: all of "Re", then "Im", then "Coh".
        double firstIm = 0.0;
        // The real part takes 401 × 8 = 3208 bytes and 8 more skip the first imaginary value, so
        // this reads entry 1, which Fill set to -0.5. Entry 0 is zero and would prove little. The
        // copy through memcpy avoids reading a double from a byte address that may not be aligned
        // for it.
        std::memcpy(&firstIm, bytes.data() + 401 * 8 + 8, 8);
        EXPECT_EQ(firstIm, -0.5);

        auto target = MakeFrespSignals(pas);
        // The stream gets its own copy, so that `bytes` stays an independent value to compare
        // with.
        std::vector<std::uint8_t> copy = bytes;
        StreamMem in;
        in.Attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
        ASSERT_TRUE(target->Load(in, 401));
        EXPECT_EQ(Saved(*target, 401), bytes);

        // Derived signals are reset: the time signals to the block of 400 lines, spectra per line.
        EXPECT_EQ(target->InputTimeSet()->GetSignal(0).size(), 1024U);
        EXPECT_EQ(target->OutputTimeSet()->GetSignal(0).size(), 1024U);
        EXPECT_TRUE(AllZero(target->OutputTimeSet()->GetSignal(0)));
        EXPECT_EQ(target->InputSpectrumSet()->GetSignal(0).size(), 401U);
        EXPECT_EQ(target->OutputSpectrumSet()->GetSignal(0).size(), 401U);
        EXPECT_TRUE(AllZero(target->OutputSpectrumSet()->GetSignal(0)));
    }
}

TEST(DataBufferFrespTest, BlockLongerThanTheFileLoadsAsNoData)
{
    auto source = MakeFrespSignals(false);
    Fill(*source, 10);
    std::vector<std::uint8_t> bytes = Saved(*source, 10);

    struct Case {
        const char* name;
        std::int32_t lines;
    };
    // Ten saved lines make 240 bytes. Eleven lines would need 264; the huge count times 24 does
    // not fit in 32 bits, so a wrapped product must not pass as small enough; and -1 must not be
    // taken for a large unsigned count.
    const Case cases[] = {{"one line more", 11}, {"huge count", 0x7FFFFFFF}, {"negative", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeFrespSignals(false);
        // Old values are put in first, to show that a failed load clears the target instead of
        // leaving the previous block visible.
        Fill(*target, 3);
        StreamMem in;
        in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_FALSE(target->Load(in, c.lines));
        EXPECT_TRUE(AllZero(target->GetReal()->GetSignal(0)));
        EXPECT_TRUE(AllZero(target->GetCoherence()->GetSignal(0)));
    }
}

TEST(DataBufferFrespTest, ComponentsAndTransformsByView)
{
    auto frf = MakeFrespSignals(false);
    const auto components = frf->GetComponents();
    ASSERT_EQ(components.size(), 5U);
    // The order is part of the check, as callers receive the components as a plain list.
    const wchar_t* names[] = {L"Re", L"Im", L"A", L"P", L"Coh"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(components[i]->GetName(), names[i]);
    }
    EXPECT_EQ(frf->GetMainSignalSet(), frf->GetAmplitude());

    const auto time = frf->GetTransforms(6);
    ASSERT_EQ(time.size(), 2U);
    EXPECT_EQ(time[0], frf->InputTimeSet());
    EXPECT_EQ(time[1], frf->OutputTimeSet());
    // The argument selects the view: 6 gives the two time signals, 7 a pair ending in the
    // displayed output spectrum, and 3 a list of five.
    const auto amplitudes = frf->GetTransforms(7);
    ASSERT_EQ(amplitudes.size(), 2U);
    EXPECT_EQ(amplitudes[1], frf->GetDisplayOutputSpectrum());
    EXPECT_EQ(frf->GetTransforms(3).size(), 5U);

    auto pas = MakeFrespSignals(true);
    EXPECT_EQ(pas->GetAmplitude()->GetName(), L"Aout");
    // In this variant one set serves as both input and output spectrum. OutputSpectrumData returns
    // null even when 4 values are requested, so code that fills the output has to test the
    // pointer.
    EXPECT_EQ(pas->OutputSpectrumSet(), pas->InputSpectrumSet());
    EXPECT_EQ(pas->OutputSpectrumData(4), nullptr);
    EXPECT_EQ(pas->GetDisplayOutputSpectrum(), pas->GetDisplayAmplitude());
}

TEST(DataBufferFrespTest, UnitsAndAxesOfAReading)
{
    auto frf = MakeFrespSignals(false);
    // Only one sensor in the channel set-up: the response is g over no unit... of channel 2.
    frf->SetupUnits(UnitSetup(UNIT_G, UNIT_NONE));
    const SignalUnit& response = *frf->GetImag()->GetUnit();
    EXPECT_EQ(response.GetInputUnit(), UNIT_G);
    EXPECT_EQ(response.GetOutputUnit(), UNIT_NONE);
    EXPECT_EQ(frf->InputSpectrumSet()->GetUnit()->GetUnit(), UNIT_G);
    EXPECT_EQ(frf->GetImag()->GetAxis()->dx, 0.25);
    EXPECT_EQ(frf->InputSpectrumSet()->GetAxis()->dx, 0.25);
    // The sample period is given in seconds but the axis is in milliseconds: 1 / 2560 s becomes
    // 0.390625 ms.
    EXPECT_DOUBLE_EQ(frf->OutputTimeSet()->GetAxis()->dx, 1000.0 / 2560.0);
    EXPECT_EQ(frf->OutputTimeSet()->GetAxis()->unit, UNIT_MS);
}

TEST(DataBufferFrespTest, ForceAccelerationPairTakesTheStoredFormat)
{
    const InstrumentGlobals settings(InstrumentGlobals::BeforeStart{});
    const InstrumentGraphProperties globals(settings);
    FrespDisplaySetup display;
    display.frfFormat = 2;  // mobility: velocity over force
    display.axisY = 2;

    struct Case {
        const char* name;
        Unit input, output;
        Unit shownInput, shownOutput;
    };
    // Format 2 shows the acceleration side in the velocity unit and puts force on the input side,
    // whichever channel measured it, so the first two cases end alike. The third pair has no
    // acceleration and keeps its own velocity unit rather than the one from the global settings.
    const Case cases[] = {
        {"force in, acceleration out", NEWTON, UNIT_G, NEWTON, globals.GetVelocityUnit()},
        {"acceleration in, force out", UNIT_G, NEWTON, NEWTON, globals.GetVelocityUnit()},
        {"velocity and force keep the measured pair", NEWTON, VELOCITY, NEWTON, VELOCITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frf = MakeFrespSignals(false);
        frf->SetupUnits(UnitSetup(c.input, c.output));
        frf->SetupDisplay(globals, display);
        const SignalUnit& shown = *frf->GetDisplayAmplitude()->GetUnit();
        EXPECT_EQ(shown.GetInputUnit(), c.shownInput);
        EXPECT_EQ(shown.GetOutputUnit(), c.shownOutput);
        EXPECT_EQ(GetDisplayOption(shown), 2);
        // The displayed input spectrum has to follow the exchange of sides: in the second case the
        // measured input is in g, yet it is shown in newtons.
        const SignalUnit& inputSpectrum = *frf->GetDisplayInputSpectrum()->GetUnit();
        EXPECT_EQ(inputSpectrum.GetUnit(), c.shownInput);
        EXPECT_EQ(GetValueType(inputSpectrum), 3);
    }
}

TEST(DataBufferFrespTest, DisplayedAmplitudeAndPhaseFollowTheData)
{
    const InstrumentGlobals settings(InstrumentGlobals::BeforeStart{});
    const InstrumentGraphProperties globals(settings);
    auto frf = MakeFrespSignals(false);
    frf->SetupUnits(UnitSetup(NEWTON, UNIT_G));
    // The display is set up while there are no values yet, so the numbers written below can reach
    // it only through the later refresh and request calls.
    frf->SetupDisplay(globals, FrespDisplaySetup{});
    double* re = frf->RealData(2);
    double* im = frf->ImagData(2);
    re[0] = 3.0;
    im[0] = 4.0;
    re[1] = 0.0;
    im[1] = -2.0;
    // The amplitude is the length of the complex value: 3 and 4 give 5, and 0 and -2 give 2. The
    // refresh call brings it up to date, so a plain GetSignal is enough here.
    const std::vector<double>& amplitude = frf->RefreshAmplitudeDisplay()->GetSignal(0);
    ASSERT_EQ(amplitude.size(), 2U);
    EXPECT_DOUBLE_EQ(amplitude[0], 5.0);
    EXPECT_DOUBLE_EQ(amplitude[1], 2.0);
    // The second point lies on the negative imaginary axis, hence -90 degrees. The small tolerance
    // allows for rounding in the angle conversion.
    const std::vector<double>& phase = frf->GetDisplayPhase()->RequestSignal(0);
    EXPECT_NEAR(phase[1], -90.0, 1e-12);
    const std::vector<double>& shownImag = frf->GetDisplayImag()->RequestSignal(0);
    EXPECT_NEAR(shownImag[0], 4.0, 1e-12);
}

TEST(DataBufferFrespTest, LegacyTriplesRoundTrip)
{
    auto source = MakeFrespSignals(false);
    Fill(*source, 5);
    source->CoherenceData(3);  // a shorter set: its missing values travel as zeros
    DataBufferOldFresp legacy;
    source->CopyTo(legacy);
    // The size follows the five lines of the real and imaginary parts, not the shorter coherence:
    // 5 lines × 3 doubles × 8 bytes = 120.
    EXPECT_EQ(legacy.ByteSize(), 5 * 24);

    auto target = MakeFrespSignals(false);
    target->CopyFrom(legacy);
    EXPECT_EQ(target->GetReal()->GetSignal(0), source->GetReal()->GetSignal(0));
    EXPECT_EQ(target->GetImag()->GetSignal(0), source->GetImag()->GetSignal(0));
    // The coherence comes back at the full five lines. Entry 2 keeps 1 / (1 + 2), while entry 3,
    // which held 0.25 before the signal was shortened, must now be zero.
    const std::vector<double>& coherence = target->GetCoherence()->GetSignal(0);
    ASSERT_EQ(coherence.size(), 5U);
    EXPECT_EQ(coherence[2], 1.0 / 3.0);
    EXPECT_EQ(coherence[3], 0.0);
}

namespace {

TEST(DataBufferFrespTest, ValueArraysAreTheDataSignalsThatHoldValues)
{
    auto buffer = k6120::MakeDataBufferFresp(false);
    ASSERT_NE(buffer, nullptr);
    auto& frf = static_cast<k6120::DataBufferFresp&>(*buffer);
    frf.Resize(4);
    // An emptied signal keeps its place in the list as a null pointer, so the positions still mean
    // real, imaginary and coherence. Whoever walks the list has to check each pointer before using
    // it.
    frf.Signals().ImagData(0);  // the second signal empty
    const std::vector<double*> arrays = frf.GetValueArrays();
    ASSERT_EQ(arrays.size(), 3U);
    EXPECT_EQ(arrays[0], frf.Signals().GetReal()->GetSignalData(0));
    EXPECT_NE(arrays[0], nullptr);
    EXPECT_EQ(arrays[1], nullptr);
    EXPECT_EQ(arrays[2], frf.Signals().GetCoherence()->GetSignalData(0));
    EXPECT_NE(arrays[2], nullptr);
}

}  // namespace
