/*
 * Converts pairs of sets between Cartesian and polar form, derives the phase that goes with an
 * amplitude view, and hands on two channels straight or crossed. Setup prepares the inputs and,
 * for the phase view and the swap, settles whether an output links to an input; Compute then
 * requests the inputs at one index, fills whatever isn't linked and marks the index. One mark
 * covers both outputs of a pair, because a single Compute call serves both. The phase view reads
 * its order and inversion from the amplitude transform, so its cached offset and sign hold only
 * until the next setup.
 */
#include "units/SignalTransform.hpp"

#include "units/NoValue.hpp"
#include "units/SignalVector.hpp"

#include <cmath>

// The transforms between real/imaginary and amplitude/phase forms, the phase view and the
// channel swap.
namespace k6120 {

// ---- amplitude and phase ----

TransformAmplPhase::TransformAmplPhase(SignalSet& re, SignalSet& im)
    : m_re(&re), m_im(&im), m_amplitude(re, im, this), m_phase(re, im, this)
{
    m_amplitude.SetName(L"A");
    m_phase.SetName(L"P");
    // PhaseDegrees delivers degrees whatever the inputs' unit, so the phase set gets its unit
    // fixed here.
    m_phase.SetUnit(GetDegreeSignalUnit());
    m_amplitude.SetCharacteristics(std::make_shared<SignalCharacteristicsAmpl>());
    m_phase.SetCharacteristics(std::make_shared<SignalCharacteristicsCommon>());
}

void TransformAmplPhase::Setup()
{
    if (IsSetUp()) {
        return;
    }
    m_re->Prepare();
    m_im->Prepare();
    MarkSetUp();
}

void TransformAmplPhase::Compute(int index)
{
    if (IsComputed(index)) {
        return;
    }
    const std::vector<double>& re = m_re->RequestSignal(index);
    const std::vector<double>& im = m_im->RequestSignal(index);
    // Re 3 and Im 4 give amplitude 5 and phase 53.13°. If the inputs differ in length, both
    // outputs get the shorter one, so they stay paired line by line.
    Magnitude(re, im, m_amplitude.GetOutputSignal(index));
    PhaseDegrees(re, im, m_phase.GetOutputSignal(index));
    MarkComputed(index);
}

// ---- real and imaginary parts ----

TransformRealImag::TransformRealImag(SignalSet& amplitude, SignalSet& phase)
    : m_amplitude(&amplitude), m_phaseInput(&phase), m_re(amplitude, phase, this), m_im(amplitude, phase, this)
{
    m_re.SetName(L"Re");
    m_im.SetName(L"Im");
    m_re.SetCharacteristics(std::make_shared<SignalCharacteristicsCommon>());
    m_im.SetCharacteristics(std::make_shared<SignalCharacteristicsCommon>());
}

void TransformRealImag::Setup()
{
    if (IsSetUp()) {
        return;
    }
    m_amplitude->Prepare();
    m_phaseInput->Prepare();
    MarkSetUp();
}

void TransformRealImag::Compute(int index)
{
    if (IsComputed(index)) {
        return;
    }
    const std::vector<double>& amplitude = m_amplitude->RequestSignal(index);
    const std::vector<double>& phase = m_phaseInput->RequestSignal(index);
    // PolarToReIm expects radians while the phase set holds degrees. The member buffer is
    // overwritten for each index and keeps its capacity between calls; nothing may rely on its
    // content after Compute returns.
    MultiplyConstant(phase, RADIANS_PER_DEGREE, m_radians);
    PolarToReIm(amplitude, m_radians, m_re.GetOutputSignal(index), m_im.GetOutputSignal(index));
    MarkComputed(index);
}

// ---- phase view ----

namespace {

// fmod(x, 360) without the library call for |x| < 720, where the result is x or x ∓ 360, both
// exact (the operands are within a factor of two). −360 keeps fmod's signed zero.
inline double Mod360(double x)
{
    if (x > -360.0 && x < 360.0) {
        return x;
    }
    if (x >= 360.0 && x < 720.0) {
        return x - 360.0;
    }
    if (x > -720.0 && x < -360.0) {
        return x + 360.0;
    }
    return std::fmod(x, 360.0);
}

}  // namespace

double WrapPhase(double degrees, bool wrap360)
{
    // The marker has to leave before the folding below, which would turn it into an ordinary
    // angle.
    if (IsNoValue(degrees)) {
        return degrees;
    }
    if (wrap360) {
        if (degrees < 0.0 || degrees >= 360.0) {
            // For example, 370 becomes 10, and −30 stays −30 here and is lifted to 330 by the next
            // step.
            degrees = Mod360(degrees);
            if (degrees < 0.0) {
                degrees += 360.0;
            }
            // A tiny negative value rounds up to 360 above.
            if (degrees >= 360.0) {
                degrees -= 360.0;
            }
        }
        return degrees;
    }
    if (degrees <= -180.0 || degrees > 180.0) {
        // The lower bound is excluded and the upper included, so −180 ends as 180, 190 as −170,
        // and 540 folds to 180 and stays there.
        degrees = Mod360(degrees);
        if (degrees > 180.0) {
            degrees -= 360.0;
        }
        if (degrees <= -180.0) {
            degrees += 360.0;
        }
    }
    return degrees;
}

// Both arguments are kept as plain pointers and used in later Setup and Compute calls, so they
// must outlive this transform.
TransformPhaseViewUnit::TransformPhaseViewUnit(SignalSet& phase, TransformUnit& amplitudeTransform)
    : m_input(&phase), m_amplitudeTransform(&amplitudeTransform),
      m_output(phase, *amplitudeTransform.GetOutput(), this)
{
}

void TransformPhaseViewUnit::Setup()
{
    if (IsSetUp()) {
        return;
    }
    const int order = m_amplitudeTransform->GetIntegrationOrder();
    m_negate = m_amplitudeTransform->IsInverted();
    m_input->Prepare();
    // Any shift, negation or the 0 to 360 range needs samples of its own; wrap360 alone is enough,
    // even at order 0.
    if (order != 0 || m_negate || m_wrap360) {
        m_output.SetCharacteristics(nullptr);
        // Order +1 gives −90, or +90 with phase lead.
        m_offset = PhaseShiftOfOrder(order, m_phaseLead);
    } else {
        // The linked path hands the input values on as they are: Compute then writes nothing and
        // WrapPhase isn't run.
        m_output.LinkAll(m_input);
        m_offset = 0.0;
    }
    MarkSetUp();
}

void TransformPhaseViewUnit::Compute(int index)
{
    // The link state, offset and sign read below are all decided by Setup, so it has to come
    // first.
    if (!IsSetUp()) {
        Setup();
    }
    if (IsComputed(index)) {
        return;
    }
    const std::vector<double>& in = m_input->RequestSignal(index);
    if (!m_output.HasDataLink()) {
        std::vector<double>& out = m_output.GetOutputSignal(index);
        out.resize(in.size());
        // The sign applies after the offset: an input of 100 with offset +90 gives 190, shown as
        // −170; negated it is −190, shown as 170.
        const double sign = m_negate ? -1.0 : 1.0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // A missing value stays missing (negating would turn the marker into a number).
            out[i] = IsNoValue(in[i]) ? in[i] : WrapPhase(sign * (in[i] + m_offset), m_wrap360);
        }
    }
    MarkComputed(index);
}

void TransformPhaseViewUnit::SetWrap360(bool wrap360)
{
    if (wrap360 != m_wrap360) {
        m_wrap360 = wrap360;
        // The range decides between linking and own samples, a choice made in Setup, so dropping
        // computed samples alone would not be enough.
        m_output.InvalidateSetup();
    }
}

void TransformPhaseViewUnit::SetPhaseLead(bool phaseLead)
{
    if (phaseLead != m_phaseLead) {
        m_phaseLead = phaseLead;
        // The lead flag enters only through the offset stored by Setup, which must therefore run
        // again.
        m_output.InvalidateSetup();
    }
}

// ---- channel swap ----

TransformSwapSignals::TransformSwapSignals(SignalSet& a, SignalSet& b, std::function<bool()> swapped)
    : m_a(&a), m_b(&b), m_swapped(std::move(swapped)), m_first(a, b, this), m_second(b, a, this)
{
}

void TransformSwapSignals::Setup()
{
    if (IsSetUp()) {
        return;
    }
    m_a->Prepare();
    m_b->Prepare();
    // An empty function means straight order; testing it first avoids the exception that calling
    // an empty std::function throws.
    const bool swapped = m_swapped && m_swapped();
    m_first.LinkAll(swapped ? m_b : m_a);
    m_second.LinkAll(swapped ? m_a : m_b);
    MarkSetUp();
}

void TransformSwapSignals::Compute(int index)
{
    if (!IsSetUp()) {
        Setup();
    }
    if (IsComputed(index)) {
        return;
    }
    // Both inputs are requested whichever way the switch stands, since together the two outputs
    // show both channels and share one computed mark.
    m_a->Request(index);
    m_b->Request(index);
    MarkComputed(index);
}

// The switch is read only in Setup, so a change of its answer has no effect on the links until
// setup is invalidated.
void TransformSwapSignals::SwitchChanged() { m_first.InvalidateSetup(); }

}  // namespace k6120
