/*
 * Converts the samples of an input set into the unit of an output set, one signal at a time and
 * only on request. Setup compares the two units, derives the factors and decides whether the
 * output gets its own samples or links to the input. Compute then requests the input signal and
 * converts it if there is no link. The derived classes supply the factors, the identity test and
 * the arithmetic. For amplitude display, signal 0 also takes its maximum and peak from the input's
 * instead of scanning converted samples.
 */
#include "units/SignalTransform.hpp"

#include "units/NoValue.hpp"
#include "units/SignalVector.hpp"
#include "units/ValueConversion.hpp"

#include <cfloat>
#include <cmath>

namespace k6120 {

void SignalTransform::SetOutputUnit(std::shared_ptr<const SignalUnit> unit)
{
    if (SignalSet* output = GetOutput()) {
        output->SetUnit(std::move(unit));
    }
}

void SignalTransform::Reset()
{
    m_setUp = false;
    m_computed.clear();
}

// ---- unit conversions ----

TransformUnit::TransformUnit(SignalSet& input) : m_input(&input), m_output(input, this) {}

void TransformUnit::Setup()
{
    if (IsSetUp()) {
        return;
    }
    // The input goes first, so that the unit read next is the one its own set-up leaves behind.
    m_input->Prepare();
    // Shared pointers held across the calls below: a unit change inside them must not free them.
    const std::shared_ptr<const SignalUnit> in = m_input->GetUnit();
    const std::shared_ptr<const SignalUnit> out = m_output.GetUnit();
    if (!in->Equals(*out)) {
        ComputeConversion(*in, *out);
        if (!IsIdentity()) {
            // Cuts the data link and gives the output its own packets; if the link was already cut
            // by an earlier set-up, this does nothing and the characteristics stay.
            m_output.SetCharacteristics(MakeCharacteristics());
            MarkSetUp();
            return;
        }
    }
    // Same unit or an identity conversion: the output shows the input's samples without a copy.
    m_output.LinkData(m_input);
    // With equal units ComputeConversion did not run, so factors of an earlier unit pair could
    // still be there and would be reported by the queries.
    ResetConversion();
    MarkSetUp();
}

void TransformUnit::Compute(int index)
{
    if (!IsSetUp()) {
        Setup();
    }
    if (IsComputed(index)) {
        return;
    }
    // The input must be computed before it is read; through a data link its samples are then
    // visible without further work.
    m_input->Request(index);
    if (!m_output.HasDataLink()) {
        ConvertData(index);
    }
    // Marked even when linked: InvalidateSignal stops at an index that is not computed, so the
    // dependents would otherwise miss later changes.
    MarkComputed(index);
}

int TransformUnit::GetIntegrationOrder()
{
    Setup();
    return 0;
}

bool TransformUnit::IsInverted()
{
    Setup();
    return false;
}

// ---- amplitude view ----

int TransformAmplViewUnit::GetIntegrationOrder()
{
    // The order belongs to the current unit pair, so a pending set-up has to run before it is
    // read.
    Setup();
    return m_order;
}

bool TransformAmplViewUnit::IsIdentity() const { return m_scale == 1.0 && m_offset == 0.0 && m_order == 0; }

void TransformAmplViewUnit::ResetConversion()
{
    m_scale = 1.0;
    m_offset = 0.0;
    m_order = 0;
}

void TransformAmplViewUnit::ComputeConversion(const SignalUnit& input, const SignalUnit& output)
{
    ResetConversion();
    // A failed conversion leaves scale 1 and offset 0: the identity.
    if (!GetConversion(input.GetUnit(), output.GetUnit(), m_scale, m_offset)) {
        ResetConversion();
    }
}

void TransformAmplViewUnit::ConvertData(int index)
{
    ScaleOffset(m_input->GetSignal(index), m_scale, m_offset, m_output.GetOutputSignal(index));
}

// ---- frequency-response view ----

int TransformFrfViewUnit::GetIntegrationOrder()
{
    Setup();
    return m_order;
}

bool TransformFrfViewUnit::IsInverted()
{
    Setup();
    return m_inverted;
}

bool TransformFrfViewUnit::IsIdentity() const { return m_scale == 1.0 && m_order == 0 && !m_inverted; }

void TransformFrfViewUnit::ResetConversion()
{
    m_scale = 1.0;
    m_order = 0;
    m_inverted = false;
}

void TransformFrfViewUnit::ComputeConversion(const SignalUnit& input, const SignalUnit& output)
{
    const Unit& in1 = input.GetInputUnit();
    const Unit& in2 = input.GetOutputUnit();
    const Unit& out1 = output.GetInputUnit();
    const Unit& out2 = output.GetOutputUnit();
    const auto isForce = [](const Unit& u) { return u.GetQuantity() == QUANTITY_FORCE; };
    // A force moved from denominator to numerator (N/g shown from g/N): the response is inverted.
    m_inverted = (isForce(in1) && isForce(out2)) || (isForce(in2) && isForce(out1));
    double s1 = 1.0;
    double s2 = 1.0;
    // Required by the calls but not used: a response is a ratio, and only scales and orders carry
    // over.
    double offset = 0.0;
    int o1 = 0;
    int o2 = 0;
    // When inverted, the units are paired crosswise. For g/N shown as N/g, N is matched with N and
    // g with g, so both scales are 1, the order is 0 and only the reciprocal remains.
    if (!GetConversionEx(in1, m_inverted ? out2 : out1, s1, offset, o1)) {
        s1 = 1.0;
        o1 = 0;
    }
    if (!GetConversionEx(in2, m_inverted ? out1 : out2, s2, offset, o2)) {
        s2 = 1.0;
        o2 = 0;
    }
    // The numerator's scale is divided by the denominator's: s2 = 1000 and s1 = 10 give 100.
    // Orders are exponents of the same angular frequency, so they subtract.
    m_scale = s2 / s1;
    m_order = o2 - o1;
}

void TransformFrfViewUnit::ConvertData(int index)
{
    std::vector<double>& out = m_output.GetOutputSignal(index);
    MultiplyConstant(m_input->GetSignal(index), m_scale, out);
    if (m_order != 0) {
        // A change of x0 or dx resets the set-up through SetAxis, so these values are recomputed
        // with the new axis.
        const SignalAxis& axis = *m_output.GetAxis();
        ScaleByAngularFrequency(out, axis.x0, axis.dx, m_order);
    }
    // Last, because scale and order describe the response before inversion. With a scale of 0.5 a
    // value of 4 becomes 2 and then 0.5; inverting first would give 0.125.
    if (m_inverted) {
        Reciprocal(out);
    }
}

// ---- amplitude display ----

int TransformAmplDisplayUnit::GetIntegrationOrder()
{
    Setup();
    return 0;
}

bool TransformAmplDisplayUnit::IsIdentity() const { return m_factor == 1.0 && !m_db; }

double TransformAmplDisplayUnit::ConvertValue(double x) const
{
    if (IsNoValue(x)) {
        return x;
    }
    const double y = x * m_factor;
    if (!m_db) {
        return y;
    }
    // The logarithm has no finite value at 0, so amplitudes under the limit become the no-value
    // marker. A y of 100 gives 40.
    return y < DB_MIN_AMPLITUDE ? DBL_MAX : 20.0 * std::log10(y);
}

void TransformAmplDisplayUnit::ResetConversion()
{
    m_factor = 1.0;
    m_db = false;
}

void TransformAmplDisplayUnit::ComputeConversion(const SignalUnit& /*input*/, const SignalUnit& output)
{
    // The input amplitudes are RMS.
    const int type = output.GetAmplitudeType();
    m_factor = type != 0 ? AmplitudeTypeFactor(AMPLITUDE_RMS, type) : 1.0;
    m_db = output.GetScaleKind() == SIGNAL_SCALE_DB;
    if (m_db) {
        // Folds the reference into the factor, so an amplitude equal to the reference gives y = 1
        // and thus 0 dB.
        m_factor /= output.GetReference();
    }
}

void TransformAmplDisplayUnit::ConvertData(int index)
{
    std::vector<double>& out = m_output.GetOutputSignal(index);
    if (m_db) {
        ScaleToDecibels(m_input->GetSignal(index), m_factor, out);
    } else {
        MultiplyConstant(m_input->GetSignal(index), m_factor, out);
    }
}

std::shared_ptr<SignalCharacteristics> TransformAmplDisplayUnit::MakeCharacteristics()
{
    // Only signal 0 keeps this object, which holds a pointer to the transform; the other signals
    // are equipped through its CreateDefault.
    return std::make_shared<SignalCharacteristicsAmplInDisplayUnit>(this);
}

std::shared_ptr<SignalCharacteristics>
TransformAmplDisplayUnit::SignalCharacteristicsAmplInDisplayUnit::CreateDefault() const
{
    // The plain kind has no tie to the transform, so it also suits sets that take their kind from
    // this output.
    return std::make_shared<SignalCharacteristicsAmpl>();
}

SignalCharacteristicsAmpl* TransformAmplDisplayUnit::SignalCharacteristicsAmplInDisplayUnit::InputCharacteristics() const
{
    if (m_packet == nullptr || m_transform == nullptr) {
        return nullptr;
    }
    // The raw pointer stays valid after the temporary shared pointer is gone, because the input's
    // packet holds the object as well.
    return AsAmplitude(m_transform->GetInput().GetCharacteristics(m_packet->GetIndex()).get());
}

double TransformAmplDisplayUnit::SignalCharacteristicsAmplInDisplayUnit::GetMaxAbs()
{
    if (HasMaxAbs()) {
        return m_maxAbs;
    }
    SignalCharacteristicsAmpl* input = InputCharacteristics();
    if (input == nullptr) {
        // Not derived from amplitudes: the maxima of the own samples.
        return SignalCharacteristicsCommon::GetMaxAbs();
    }
    // The peak has its own cache here (the converted input peak), so Store is not used.
    m_maxAbs = m_transform->ConvertValue(input->GetMaxAbs());
    return m_maxAbs;
}

double TransformAmplDisplayUnit::SignalCharacteristicsAmplInDisplayUnit::GetPeak()
{
    if (m_peak != -DBL_MAX) {
        return m_peak;
    }
    SignalCharacteristicsAmpl* input = InputCharacteristics();
    if (input == nullptr) {
        return SignalCharacteristicsCommon::GetPeak();
    }
    // Uses the factor of the last set-up, so after a unit change the output must be prepared
    // before its peak is asked for.
    m_peak = m_transform->ConvertValue(input->GetPeak());
    return m_peak;
}

}  // namespace k6120
