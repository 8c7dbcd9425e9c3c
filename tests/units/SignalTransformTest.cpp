/*
 * Checks the transforms that sit between signal sets and turn input samples into shown ones: unit
 * conversion, decibels, amplitude and phase, real and imaginary parts, channel swapping and phase
 * wrapping. A transform takes its inputs by reference and is computed on demand, when a signal is
 * requested from one of its outputs. If nothing has to be converted, the output links to the
 * input's samples instead of holding a copy. New samples, units or switches mark dependent outputs
 * as stale, so many tests request once, change something and request again. Expected values come
 * from a reference file or from short hand calculations.
 */
#include "units/SignalSet.hpp"
#include "units/SignalTransform.hpp"
#include "units/SignalVector.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Radians per degree, pi / 180: multiply to get radians, divide to get degrees.
constexpr double DEG = 0.017453292519943295;

// Cases made by data/signal_references.py (plain Python): "name value value ...";
// "nomark" stands for the no-value marker.
std::map<std::string, std::vector<double>> LoadReferences()
{
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/signal_references.txt");
    // A failed expectation does not stop the function, so a file that cannot be opened yields an
    // empty map, and the callers' refs.at() then throws.
    EXPECT_TRUE(file.is_open());
    std::map<std::string, std::vector<double>> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        std::string name;
        std::string token;
        in >> name;
        // Looking the name up creates its entry, so a name without values gives an empty vector. A
        // repeated name appends to the earlier values.
        std::vector<double>& values = cases[name];
        while (in >> token) {
            // A token that is neither the marker nor a number makes std::stod throw, which fails
            // the test that loads the file.
            values.push_back(token == "nomark" ? DBL_MAX : std::stod(token));
        }
    }
    return cases;
}

// Relative tolerance; reports the first index that differs.
testing::AssertionResult Near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    // Sizes are compared first because the loop indexes both vectors by the length of the actual
    // one.
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The floor keeps the bound above zero when 0.0 is expected, but it is so tiny that in
        // practice the actual value must then be 0.0 as well.
        const double bound = tolerance * std::max(std::fabs(expected[i]), 1e-300);
        // The negated comparison makes a NaN count as a difference, since any comparison with NaN
        // is false. Two no-value markers differ by 0.0 and pass.
        if (!(std::fabs(actual[i] - expected[i]) <= bound)) {
            return testing::AssertionFailure() << "first difference at " << i << ": " << actual[i]
                                               << " != " << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

TEST(SignalTransformTest, ViewInTheInputUnitShowsTheInputWithoutCopy)
{
    SignalSet input(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
    input.SetUnit(MakeSignalUnitAmpl(UNIT_M_S));
    TransformAmplViewUnit view(input);
    // The output unit equals the input unit, though it is a separate object, so no scaling is
    // needed and the view can link.
    view.SetOutputUnit(MakeSignalUnitAmpl(UNIT_M_S));
    input.SetSignal(2, 0) = {1.0, 2.0};

    SignalSet& output = *view.GetOutput();
    EXPECT_EQ(output.RequestSignal(0), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(output.GetSignalData(0), input.GetSignalData(0));

    input.SetSignal(3, 0) = {4.0, 5.0, 6.0};
    // GetSignal reads without computing. The new samples show up because the output is still
    // linked to the input.
    EXPECT_EQ(output.GetSignal(0), (std::vector<double>{4.0, 5.0, 6.0})) << "visible without Compute";
}

TEST(SignalTransformTest, ViewInMillimetresPerSecondOwnsScaledSignalsAndLinksBack)
{
    SignalSet input(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
    input.SetUnit(MakeSignalUnitAmpl(UNIT_M_S));
    input.SetSignal(2, 0) = {0.5, -0.002};
    TransformAmplViewUnit view(input);
    SignalSet& output = *view.GetOutput();

    view.SetOutputUnit(MakeSignalUnitAmpl(UNIT_MM_S));
    // Metres to millimetres is a factor of 1000: 0.5 becomes 500 and -0.002 becomes -2.
    EXPECT_TRUE(Near(output.RequestSignal(0), {500.0, -2.0}, 1e-15));
    // Scaled samples need storage of their own; writing them through the link would change the
    // input.
    EXPECT_NE(output.GetSignalData(0), input.GetSignalData(0));
    EXPECT_NE(AsAmplitude(output.GetCharacteristics(0).get()), nullptr) << "the input's kind";

    input.SetSignal(1, 0) = {0.25};
    EXPECT_TRUE(Near(output.RequestSignal(0), {250.0}, 1e-15)) << "recomputed after new input";

    // Going back to the input's unit makes the scaled copy needless, and the next request restores
    // the link.
    view.SetOutputUnit(MakeSignalUnitAmpl(UNIT_M_S));
    output.Request(0);
    EXPECT_TRUE(output.HasDataLink());
    EXPECT_EQ(output.GetSignalData(0), input.GetSignalData(0));
}

struct FrfCase {
    const char* reference;
    Unit in;
    Unit out;
    Unit shownIn;
    Unit shownOut;
    int order;
    bool inverted;
};

TEST(SignalTransformTest, FrequencyResponseViewsAgreeWithPythonReference)
{
    const auto refs = LoadReferences();
    // The order counts integrations: acceleration to velocity is 1, acceleration to displacement
    // is 2. A row is inverted when force and motion trade places between input and output, as in
    // the fourth row.
    const FrfCase cases[] = {
        {"acc_to_vel", UNIT_N, UNIT_M_S2, UNIT_N, UNIT_MM_S, 1, false},
        {"acc_to_um", UNIT_N, UNIT_M_S2, UNIT_N, UNIT_UM, 2, false},
        {"g_to_vel", UNIT_N, UNIT_G, UNIT_N, UNIT_MM_S, 1, false},
        {"acc_to_inverse_vel", UNIT_N, UNIT_M_S2, UNIT_MM_S, UNIT_N, 1, true},
        {"input", UNIT_N, UNIT_M_S2, UNIT_N, UNIT_M_S2, 0, false},
    };
    for (const FrfCase& c : cases) {
        SCOPED_TRACE(c.reference);
        SignalSet a(L"A", std::make_shared<SignalCharacteristicsAmpl>());
        a.SetUnit(MakeSignalUnitFrf(c.in, c.out));
        // The spacing must match the one the references were made with, because integration
        // divides each line by its angular frequency.
        a.SetAxis(MakeAxis(0.0, refs.at("dx")[0], L"f", UNIT_HZ));
        const std::vector<double>& spectrum = refs.at("input");
        a.SetSignal(spectrum.size(), 0) = spectrum;

        TransformFrfViewUnit view(a);
        view.SetOutputUnit(MakeSignalUnitFrf(c.shownIn, c.shownOut));
        EXPECT_TRUE(Near(view.GetOutput()->RequestSignal(0), refs.at(c.reference), 1e-12));
        EXPECT_EQ(view.GetIntegrationOrder(), c.order);
        EXPECT_EQ(view.IsInverted(), c.inverted);
        // A view is the identity when it neither integrates nor inverts, which holds for the last
        // row alone.
        EXPECT_EQ(view.IsIdentity(), c.order == 0 && !c.inverted);
    }
}

TEST(SignalTransformTest, AmplitudeDisplayInDecibelsAgreesWithPythonReference)
{
    const auto refs = LoadReferences();
    struct Case {
        const char* reference;
        int amplitudeType;
    };
    // Type 1 shows peak values and type 3 RMS values, as the reference names say.
    for (const Case& c : {Case{"vel_peak_db", 1}, Case{"vel_rms_db", 3}}) {
        SCOPED_TRACE(c.reference);
        SignalSet view(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
        view.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S));
        // The velocity spectrum is taken from the references rather than from the frequency
        // response view, so an error there cannot disturb this test.
        const std::vector<double>& velocity = refs.at("acc_to_vel");
        view.SetSignal(velocity.size(), 0) = velocity;

        TransformAmplDisplayUnit display(view);
        display.SetOutputUnit(MakeSignalUnitAmpl(UNIT_MM_S, c.amplitudeType, SIGNAL_SCALE_DB, 1e-6));
        EXPECT_TRUE(Near(display.GetOutput()->RequestSignal(0), refs.at(c.reference), 1e-13));
    }
}

TEST(SignalTransformTest, PeakDecibelsOfUnitRmsReferredToAMicrounit)
{
    SignalSet view(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
    view.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S));
    view.SetSignal(2, 0) = {1.0, 0.0};
    TransformAmplDisplayUnit display(view);
    display.SetOutputUnit(MakeSignalUnitAmpl(UNIT_MM_S, 1, SIGNAL_SCALE_DB, 1e-6));

    const std::vector<double>& shown = display.GetOutput()->RequestSignal(0);
    // An RMS of 1.0 has a peak of 1.41421, and 20 * log10(1.41421 / 1e-6) is 120 + 3.0103 =
    // 123.0103 dB.
    const double expected = 20.0 * std::log10(1.4142135623730951 / 1e-6);
    EXPECT_NEAR(expected, 123.0103, 1e-4);
    EXPECT_NEAR(shown[0], expected, 1e-12);
    // Zero has no finite level, so the marker takes the place of minus infinity.
    EXPECT_EQ(shown[1], DBL_MAX);
    // Converting a single value must agree with converting a whole signal, including the zero
    // case.
    EXPECT_NEAR(display.ConvertValue(1.0), expected, 1e-12);
    EXPECT_EQ(display.ConvertValue(0.0), DBL_MAX);
    EXPECT_EQ(display.ConvertValue(DBL_MAX), DBL_MAX) << "the no-value marker passes";
}

TEST(SignalTransformTest, DisplayMaximaComeFromTheInputAmplitudes)
{
    SignalSet view(L"Ain", std::make_shared<SignalCharacteristicsAmpl>());
    view.SetUnit(MakeSignalUnitAmpl(UNIT_MM_S));
    view.SetSignal(3, 0) = {0.5, 2.0, 1.0};
    TransformAmplDisplayUnit display(view);
    // Type 2 shows peak-to-peak, which is 2 * sqrt(2) times the RMS: the largest input 2.0 is
    // shown as about 5.657.
    display.SetOutputUnit(MakeSignalUnitAmpl(UNIT_MM_S, 2, SIGNAL_SCALE_LINEAR));
    SignalSet& shown = *display.GetOutput();
    shown.Request(0);

    // The pointer is kept over the next request on purpose: the same object must report the new
    // maximum and still hold the old peak.
    const auto characteristics = shown.GetCharacteristics(0);
    EXPECT_NE(dynamic_cast<TransformAmplDisplayUnit::SignalCharacteristicsAmplInDisplayUnit*>(characteristics.get()),
              nullptr);
    EXPECT_DOUBLE_EQ(characteristics->GetMaxAbs(), 2.0 * 2.0 * std::sqrt(2.0));

    view.SetSignal(1, 0) = {0.25};
    shown.Request(0);
    // The maximum follows the new sample, 0.25 * 2.828 = 0.707, while the peak stays at the
    // earlier 5.657.
    EXPECT_DOUBLE_EQ(characteristics->GetMaxAbs(), 0.25 * 2.0 * std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(characteristics->GetPeak(), 2.0 * 2.0 * std::sqrt(2.0));
}

// Real and imaginary parts of one line with the given phase in degrees.
void SetPhase(SignalSet& re, SignalSet& im, double degrees)
{
    // The magnitude 2.0 is arbitrary, since the phase depends on the ratio of the two parts.
    re.SetSignal(1, 0) = {2.0 * std::cos(degrees * DEG)};
    im.SetSignal(1, 0) = {2.0 * std::sin(degrees * DEG)};
}

// Builds the chain from real and imaginary parts through amplitude and phase to one view of each.
// Member order matters: every transform refers to members declared above it, so they must be
// constructed before it and destroyed after it. The constructor body runs when the transforms
// already exist, so unit and axis reach them as changes.
struct FrfGraph {
    FrfGraph()
    {
        re.SetUnit(MakeSignalUnitFrf(UNIT_N, UNIT_M_S2));
        // Starting at 5 Hz gives the single line a frequency other than zero, which integration
        // can divide by.
        re.SetAxis(MakeAxis(5.0, 1.0, L"f", UNIT_HZ));
        im.LinkUnit(&re);
        im.LinkAxis(&re);
    }
    SignalSet re{L"Re", std::make_shared<SignalCharacteristicsCommon>()};
    SignalSet im{L"Im", std::make_shared<SignalCharacteristicsCommon>()};
    TransformAmplPhase amplPhase{re, im};
    TransformFrfViewUnit amplView{*amplPhase.GetOutput()};
    // The phase view also takes the amplitude view, because the shift and sign of the phase depend
    // on the conversion chosen there.
    TransformPhaseViewUnit phaseView{*amplPhase.GetSecondOutput(), amplView};
};

TEST(SignalTransformTest, PhaseViewFollowsTheAmplitudeViewsIntegration)
{
    struct Case {
        const char* name;
        Unit shownIn;
        Unit shownOut;
        bool phaseLead;
        bool wrap360;
        double expected;
    };
    // All rows start at 170 degrees. With lead, one integration gives 170 + 90 = 260, shown as
    // -100 or, in the 0..360 range, as 260; with lag it gives 170 - 90 = 80. Inversion negates the
    // phase, and -260 wraps to 100.
    const Case cases[] = {
        {"integration with lead", UNIT_N, UNIT_MM_S, true, false, -100.0},
        {"integration with lead, 0..360", UNIT_N, UNIT_MM_S, true, true, 260.0},
        {"integration with lag", UNIT_N, UNIT_MM_S, false, false, 80.0},
        {"inverted integration", UNIT_MM_S, UNIT_N, true, false, 100.0},
        {"no conversion, 0..360", UNIT_N, UNIT_M_S2, true, true, 170.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh graph for each row keeps settings and computed signals from leaking into the
        // next one.
        FrfGraph g;
        SetPhase(g.re, g.im, 170.0);
        g.amplView.SetOutputUnit(MakeSignalUnitFrf(c.shownIn, c.shownOut));
        g.phaseView.SetPhaseLead(c.phaseLead);
        g.phaseView.SetWrap360(c.wrap360);
        const std::vector<double>& phase = g.phaseView.GetOutput()->RequestSignal(0);
        ASSERT_EQ(phase.size(), 1u);
        EXPECT_NEAR(phase[0], c.expected, 1e-12);
        EXPECT_EQ(g.phaseView.GetOutput()->GetUnit()->GetUnit(), UNIT_DEGREE);
    }
}

TEST(SignalTransformTest, PhaseViewWithoutChangeLinksToThePhase)
{
    FrfGraph g;
    SetPhase(g.re, g.im, 30.0);
    // No unit is set on the amplitude view and no wrapping is asked for, so the phase needs no
    // change and its samples are shared.
    SignalSet& shown = g.phaseView.GetOutput()->Request(0);
    EXPECT_TRUE(shown.HasDataLink());
    EXPECT_EQ(shown.GetSignalData(0), g.amplPhase.GetSecondOutput()->GetSignalData(0));
    EXPECT_EQ(shown.GetName(), L"P");
}

TEST(SignalTransformTest, NewAmplitudeViewUnitReachesAComputedPhaseView)
{
    FrfGraph g;
    g.phaseView.SetPhaseLead(true);
    SetPhase(g.re, g.im, 10.0);
    // This first request leaves the phase view computed, so the next check fails if the unit
    // change does not mark it as stale.
    EXPECT_NEAR(g.phaseView.GetOutput()->RequestSignal(0)[0], 10.0, 1e-12);

    // The change is made on the amplitude view alone. One integration with lead adds 90 degrees,
    // so 10 becomes 100.
    g.amplView.SetOutputUnit(MakeSignalUnitFrf(UNIT_N, UNIT_MM_S));
    EXPECT_NEAR(g.phaseView.GetOutput()->RequestSignal(0)[0], 100.0, 1e-12);
}

TEST(SignalTransformTest, NewSamplesReachTheViewsOfBothOutputs)
{
    // The amplitude/phase transform computes both outputs at once. New input must reach the
    // views of the phase output too, not only those of the output that is reached first.
    SignalSet re(L"Re", std::make_shared<SignalCharacteristicsCommon>());
    SignalSet im(L"Im", std::make_shared<SignalCharacteristicsCommon>());
    TransformAmplPhase polar(re, im);
    TransformAmplDisplayUnit phaseDisplay(*polar.GetSecondOutput());
    // Type 2 multiplies by 2 * sqrt(2), so the display has to compute samples of its own and a
    // stale result would be noticed.
    phaseDisplay.SetOutputUnit(MakeSignalUnitAmpl(UNIT_DEGREE, 2));
    SetPhase(re, im, 10.0);
    polar.GetOutput()->Request(0);
    EXPECT_NEAR(phaseDisplay.GetOutput()->RequestSignal(0)[0], 10.0 * 2.0 * std::sqrt(2.0), 1e-12);

    SetPhase(re, im, -20.0);
    // Requesting the amplitude computes the phase as well, before the phase display asks for it.
    // The display must still see that its input is new.
    polar.GetOutput()->Request(0);
    EXPECT_NEAR(phaseDisplay.GetOutput()->RequestSignal(0)[0], -20.0 * 2.0 * std::sqrt(2.0), 1e-12);
}

TEST(SignalTransformTest, RealImagOfAmplitudeAndPhaseGivesTheParts)
{
    SignalSet re(L"Re", std::make_shared<SignalCharacteristicsCommon>());
    SignalSet im(L"Im", std::make_shared<SignalCharacteristicsCommon>());
    // The four lines cover a 3-4-5 triangle, a real part of zero, a negative real part and small
    // values.
    re.SetSignal(4, 0) = {3.0, 0.0, -1.0, 1e-3};
    im.SetSignal(4, 0) = {4.0, -2.0, 0.0, 2e-3};
    TransformAmplPhase polar(re, im);
    TransformRealImag parts(*polar.GetOutput(), *polar.GetSecondOutput());

    EXPECT_EQ(polar.GetOutput()->GetName(), L"A");
    EXPECT_EQ(polar.GetSecondOutput()->GetName(), L"P");
    EXPECT_EQ(polar.GetSecondOutput()->GetUnit()->GetUnit(), UNIT_DEGREE);
    EXPECT_NE(AsAmplitude(polar.GetOutput()->GetCharacteristics(0).get()), nullptr);
    EXPECT_TRUE(Near(polar.GetOutput()->RequestSignal(0), {5.0, 2.0, 1.0, std::sqrt(5e-6)}, 1e-15));
    // The second and third lines lie on the axes: (0, -2) is -90 degrees and (-1, 0) is 180
    // degrees, which a plain arctangent of im / re could not tell.
    EXPECT_TRUE(Near(polar.GetSecondOutput()->RequestSignal(0),
                     {std::atan2(4.0, 3.0) / DEG, -90.0, 180.0, std::atan2(2.0, 1.0) / DEG}, 1e-15));

    const std::vector<double>& re2 = parts.GetOutput()->RequestSignal(0);
    const std::vector<double>& im2 = parts.GetSecondOutput()->RequestSignal(0);
    // Going to amplitude and phase and back must return the original parts up to rounding.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(re2[i], re.GetSignal(0)[i], 1e-15) << i;
        EXPECT_NEAR(im2[i], im.GetSignal(0)[i], 1e-15) << i;
    }
}

TEST(SignalTransformTest, SwapPassesChannelsThroughInEitherOrder)
{
    SignalSet a(L"Tin", std::make_shared<SignalCharacteristicsTime>());
    SignalSet b(L"Tout", std::make_shared<SignalCharacteristicsTime>());
    a.SetSignal(1, 0) = {1.0};
    b.SetSignal(1, 0) = {2.0};
    bool swapped = false;
    // The switch is read through a callback that refers to the local variable, so the variable
    // must outlive any call of it.
    TransformSwapSignals swap(a, b, [&swapped] { return swapped; });

    EXPECT_EQ(swap.GetOutput()->Request(0).GetSignalData(0), a.GetSignalData(0));
    EXPECT_EQ(swap.GetSecondOutput()->Request(0).GetSignalData(0), b.GetSignalData(0));
    EXPECT_EQ(swap.GetOutput()->GetName(), L"Tin");

    swapped = true;
    // Changing the variable notifies nobody; this call makes the transform look at the switch
    // again.
    swap.SwitchChanged();
    EXPECT_EQ(swap.GetOutput()->Request(0).GetSignalData(0), b.GetSignalData(0));
    EXPECT_EQ(swap.GetSecondOutput()->Request(0).GetSignalData(0), a.GetSignalData(0));
    // The name follows the swapped channel too, not just its samples.
    EXPECT_EQ(swap.GetOutput()->GetName(), L"Tout");
}

TEST(SignalTransformTest, WrapPhaseRanges)
{
    struct Case {
        double in;
        double symmetric;
        double full;
    };
    // The symmetric range is (-180, 180] and the full one is [0, 360). So -180 becomes 180 in
    // both, 540 - 360 gives 180, and 725 - 720 gives 5.
    const Case cases[] = {{180.0, 180.0, 180.0},  {-180.0, 180.0, 180.0}, {360.0, 0.0, 0.0},
                          {-90.0, -90.0, 270.0},  {540.0, 180.0, 180.0},  {-540.0, 180.0, 180.0},
                          {725.0, 5.0, 5.0},      {0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(WrapPhase(c.in, false), c.symmetric);
        EXPECT_EQ(WrapPhase(c.in, true), c.full);
    }
    // The marker is no angle and must pass unchanged, or an empty reading would turn into a
    // plausible phase.
    EXPECT_EQ(WrapPhase(DBL_MAX, false), DBL_MAX);
    // Adding 360 to -1e-20 rounds to exactly 360.0, which lies outside the half-open range, so 0.0
    // is expected.
    EXPECT_EQ(WrapPhase(-1e-20, true), 0.0) << "rounds to 360, must stay below";
    EXPECT_TRUE(std::signbit(WrapPhase(-360.0, false))) << "fmod's signed zero";
}

TEST(SignalTransformTest, WrapPhaseMatchesTheFmodFormulation)
{
    // The plain formulation: reduce with fmod by 360, then bring into the range.
    const auto reference = [](double x, bool wrap360) {
        if (wrap360) {
            // Values already in range skip the arithmetic and keep their exact bits.
            if (x < 0.0 || x >= 360.0) {
                x = std::fmod(x, 360.0);
                if (x < 0.0) x += 360.0;
                // Needed after the addition above, because a tiny negative remainder plus 360 can
                // round to 360 itself.
                if (x >= 360.0) x -= 360.0;
            }
        } else if (x <= -180.0 || x > 180.0) {
            x = std::fmod(x, 360.0);
            if (x > 180.0) x -= 360.0;
            if (x <= -180.0) x += 360.0;
        }
        return x;
    };
    std::vector<double> values{-720.0, -540.0, -360.0, -180.0, 0.0, 180.0, 360.0, 540.0, 720.0, 1e9, -1e9};
    // The loop runs over a copy, since appending to the vector being iterated would invalidate its
    // iterators. The neighbours of each edge test the open and closed ends.
    for (const double edge : std::vector<double>(values)) {
        values.push_back(std::nextafter(edge, -INFINITY));
        values.push_back(std::nextafter(edge, INFINITY));
    }
    for (int i = 0; i < 20000; ++i) {
        // Sweeps from -1000 to about 1000 in steps of 0.1, with a small varying offset so that the
        // values are not all round.
        values.push_back(-1000.0 + 0.1 * i + 1e-7 * (i % 13));
    }
    for (const double x : values) {
        for (const bool wrap360 : {false, true}) {
            const double expected = reference(x, wrap360);
            const double actual = WrapPhase(x, wrap360);
            // The sign bit is compared as well because -0.0 == 0.0 is true.
            ASSERT_TRUE(actual == expected && std::signbit(actual) == std::signbit(expected))
                << x << (wrap360 ? " [0,360)" : " (-180,180]") << ": " << actual << " != " << expected;
        }
    }
}

}  // namespace
