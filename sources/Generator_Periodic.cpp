/*
 * Generates the periodic waveforms from a running angle in radians. Init turns the configured
 * degrees and frequency into a starting angle and, in most kinds, a fixed step per sample; it must
 * therefore run after ReadJson and before Next. Most kinds compute the output at the current angle
 * and then advance it, while the needle and the shocks advance first because their event is the
 * wrap itself. The two sines also apply integrations to their amplitude and phase, converted at
 * the frequency of a parent generator if there is one. Derived values live in separate members, so
 * WriteJson gives back the configuration as it was read.
 */
#include "sources/Generator.hpp"
#include "sources/GeneratorJson.hpp"

#include "units/IntegratePhasor.hpp"
#include "units/NoValue.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace k6120 {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// Degrees into [0°, 360°) (the no-value marker unchanged), then radians.
double PhaseToAngle(double phase)
{
    if (!IsNoValue(phase) && (phase < 0.0 || phase >= 360.0)) {
        // fmod keeps the sign of its argument, hence the correction below: -90 stays -90 and
        // becomes 270, while 750 becomes 30.
        phase = std::fmod(phase, 360.0);
        if (phase < 0.0) {
            phase += 360.0;
        } else if (phase >= 360.0) {
            phase -= 360.0;
        }
    }
    return phase * DEGREES_TO_RADIANS;
}

// Radians per sample: 50 Hz at a rate of 1000 Hz gives about 0.314, or 20 samples per turn.
double Increment(double freq, double sampleRate) { return freq * TWO_PI / sampleRate; }

// One step; true when the angle passed 2π and was wrapped. A falling angle is never wrapped.
bool Advance(double& angle, double increment)
{
    angle += increment;
    // At most one turn is taken off per step, so the angle stays within a turn only while the
    // frequency does not exceed the sample rate. The remainder is kept rather than reset to 0,
    // which holds the average period exact when it is not a whole number of samples.
    if (angle > TWO_PI) {
        angle -= TWO_PI;
        return true;
    }
    return false;
}

// The frequency a child converts its integrations at: its parent's when that is not 0.
double ConversionFrequency(const Generator* parent, double own)
{
    if (parent != nullptr) {
        // A parent frequency of 0 counts as none, and the child falls back on its own.
        const double f = parent->GetFrequency();
        if (f != 0.0) {
            return f;
        }
    }
    return own;
}

void WriteAmplFreqPhase(Json::Value& object, const char* type, double ampl, double freq, double phase)
{
    object["type"] = type;
    object["ampl"] = GeneratorNumberJson(ampl);
    object["freq"] = GeneratorNumberJson(freq);
    object["phase"] = GeneratorNumberJson(phase);
}

// Each member that is missing or of the wrong type leaves its field as it was. The type text
// serves only to name the generator in the log.
void ReadAmplFreqPhase(const Json::Value& object, const char* type, double& ampl, double& freq, double& phase)
{
    ReadGeneratorNumber(object, type, "ampl", ampl);
    ReadGeneratorNumber(object, type, "freq", freq);
    ReadGeneratorNumber(object, type, "phase", phase);
}

}  // namespace

// ---- dc

void GeneratorDc::Init(double, Generator*) { ResetPhase(); }

void GeneratorDc::WriteJson(Json::Value& object) const
{
    object["type"] = "dc";
    object["value"] = GeneratorNumberJson(m_value);
}

void GeneratorDc::ReadJson(const Json::Value& object) { ReadGeneratorNumber(object, "dc", "value", m_value); }

// ---- sine

GeneratorSine::GeneratorSine(double ampl, double freq, double phase, double offset, std::int32_t integrations,
                             double coef)
    : m_ampl(ampl), m_freq(freq), m_phase(phase), m_offset(offset), m_integrations(integrations), m_coef(coef)
{
}

void GeneratorSine::Init(double sampleRate, Generator* parent)
{
    // Starts again from the configured values each time, so a second Init does not integrate an
    // already integrated amplitude.
    m_effectiveAmpl = m_coef * m_ampl;
    m_effectivePhase = m_phase;
    const double f = ConversionFrequency(parent, m_freq);
    IntegratePhasor(m_effectiveAmpl, m_effectivePhase, TWO_PI * f, m_integrations, false);
    // The step uses the sine's own frequency; the parent's affects only the conversion of the
    // integrations above.
    m_increment = Increment(m_freq, sampleRate);
    // Must come after IntegratePhasor, since it reads m_effectivePhase.
    ResetPhase();
}

// Moves only the angle and keeps amplitude and step. GeneratorShocks calls this to restart its
// inner sine at every shock.
void GeneratorSine::ResetPhase() { m_angle = PhaseToAngle(m_effectivePhase); }

double GeneratorSine::Next()
{
    // Taken before the advance, so the first sample lies at the starting phase. The offset is
    // added last and is not scaled by the coefficient.
    const double out = std::sin(m_angle) * m_effectiveAmpl + m_offset;
    Advance(m_angle, m_increment);
    return out;
}

void GeneratorSine::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "sine", m_ampl, m_freq, m_phase);
    object["integrations"] = Json::Value(static_cast<Json::Int>(m_integrations));
    object["coef"] = GeneratorNumberJson(m_coef);
    object["offset"] = GeneratorNumberJson(m_offset);
}

void GeneratorSine::ReadJson(const Json::Value& object)
{
    ReadAmplFreqPhase(object, "sine", m_ampl, m_freq, m_phase);
    ReadGeneratorInt(object, "sine", "integrations", m_integrations);
    ReadGeneratorNumber(object, "sine", "coef", m_coef);
    ReadGeneratorNumber(object, "sine", "offset", m_offset);
}

// ---- cosine

void GeneratorCosine::Init(double sampleRate, Generator*)
{
    ResetPhase();
    m_increment = Increment(m_freq, sampleRate);
}

void GeneratorCosine::ResetPhase() { m_angle = PhaseToAngle(m_phase); }

double GeneratorCosine::Next()
{
    const double out = std::cos(m_angle) * m_ampl;
    Advance(m_angle, m_increment);
    return out;
}

void GeneratorCosine::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "cosine", m_ampl, m_freq, m_phase);
}

void GeneratorCosine::ReadJson(const Json::Value& object) { ReadAmplFreqPhase(object, "cosine", m_ampl, m_freq, m_phase); }

// ---- needle

void GeneratorNeedle::Init(double sampleRate, Generator*)
{
    m_angle = PhaseToAngle(m_phase);
    m_increment = Increment(m_freq, sampleRate);
}

// Gives the amplitude on the one sample where the angle wraps and 0 elsewhere. At 3 Hz and a rate
// of 10 Hz from phase 0 the angle moves 0.6π per call, passes 2π on the fourth call with 0.4π left
// over, and passes it again on the seventh. A frequency of 0 or below gives no needle.
double GeneratorNeedle::Next() { return Advance(m_angle, m_increment) ? m_ampl : 0.0; }

void GeneratorNeedle::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "needle", m_ampl, m_freq, m_phase);
}

void GeneratorNeedle::ReadJson(const Json::Value& object) { ReadAmplFreqPhase(object, "needle", m_ampl, m_freq, m_phase); }

// ---- square

void GeneratorSquare::Init(double sampleRate, Generator*)
{
    m_angle = PhaseToAngle(m_phase);
    m_increment = Increment(m_freq, sampleRate);
    // The duty is a percentage of the turn: 25 puts the threshold at π/2.
    m_threshold = m_duty * TWO_PI / 100.0;
}

double GeneratorSquare::Next()
{
    // The high part lies at the beginning of the turn and the low level is 0, not the negative
    // amplitude. With a duty of 25 and a phase of 180 the output starts low and goes high half a
    // turn later.
    const double out = m_angle < m_threshold ? m_ampl : 0.0;
    Advance(m_angle, m_increment);
    return out;
}

void GeneratorSquare::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "square", m_ampl, m_freq, m_phase);
    object["duty"] = GeneratorNumberJson(m_duty);
}

void GeneratorSquare::ReadJson(const Json::Value& object)
{
    ReadAmplFreqPhase(object, "square", m_ampl, m_freq, m_phase);
    ReadGeneratorNumber(object, "square", "duty", m_duty);
}

// ---- pulse

double GeneratorPulse::Line::At(double x) const { return IsNoValue(x) ? x : slope * x + offset; }

std::unique_ptr<GeneratorPulse::Line> GeneratorPulse::MakeLine(double x1, double y1, double x2, double y2)
{
    auto line = std::make_unique<Line>();
    // Equal x values would divide by zero, so they give a flat line at y1. Through (1, 0) and (3,
    // 4) the slope is 2 and the offset -2, so x = 2 gives 2.
    line->slope = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0.0;
    line->offset = y1 - line->slope * x1;
    return line;
}

void GeneratorPulse::Init(double sampleRate, Generator*)
{
    // There is no phase setting; the turn starts at 0 and the four corner angles place the pulse
    // within it.
    m_angle = 0.0;
    m_increment = Increment(m_freq, sampleRate);
    m_risingAngle = PhaseToAngle(m_rising);
    m_risedAngle = PhaseToAngle(m_rised);
    m_fallingAngle = PhaseToAngle(m_falling);
    m_falledAngle = PhaseToAngle(m_falled);
    // The corners are compared in degrees as configured, but the lines are built from the wrapped
    // angles; the two agree for corners from 0 up to but not including 360. Without a ramp the
    // pointer is null and the edge is a step.
    m_riseLine = m_rising < m_rised ? MakeLine(m_risingAngle, m_low, m_risedAngle, m_high) : nullptr;
    m_fallLine = m_falling < m_falled ? MakeLine(m_fallingAngle, m_high, m_falledAngle, m_low) : nullptr;
}

double GeneratorPulse::Next()
{
    const double a = m_angle;
    double out = m_low;
    // The tests run in order and expect the corners to ascend: rising, rised, falling, falled.
    // With corners 0, 90, 180, 270, low 0 and high 10, the output is 5 at 45 degrees, 10 at 100, 5
    // at 225 and 0 at 300.
    if (a < m_risingAngle) {
        out = m_low;
    } else if (a < m_risedAngle && m_riseLine) {
        out = m_riseLine->At(a);
    } else if (a < m_fallingAngle) {
        out = m_high;
    } else if (a < m_falledAngle) {
        out = m_fallLine ? m_fallLine->At(a) : m_low;
    }
    Advance(m_angle, m_increment);
    return out;
}

void GeneratorPulse::WriteJson(Json::Value& object) const
{
    object["type"] = "pulse";
    object["low"] = GeneratorNumberJson(m_low);
    object["high"] = GeneratorNumberJson(m_high);
    object["freq"] = GeneratorNumberJson(m_freq);
    object["rising"] = GeneratorNumberJson(m_rising);
    object["rised"] = GeneratorNumberJson(m_rised);
    object["falling"] = GeneratorNumberJson(m_falling);
    object["falled"] = GeneratorNumberJson(m_falled);
}

void GeneratorPulse::ReadJson(const Json::Value& object)
{
    ReadGeneratorNumber(object, "pulse", "low", m_low);
    ReadGeneratorNumber(object, "pulse", "high", m_high);
    ReadGeneratorNumber(object, "pulse", "freq", m_freq);
    ReadGeneratorNumber(object, "pulse", "rising", m_rising);
    ReadGeneratorNumber(object, "pulse", "rised", m_rised);
    ReadGeneratorNumber(object, "pulse", "falling", m_falling);
    ReadGeneratorNumber(object, "pulse", "falled", m_falled);
}

// ---- shocks

void GeneratorShocks::Init(double sampleRate, Generator*)
{
    m_angle = PhaseToAngle(m_phase);
    m_increment = Increment(m_freq, sampleRate);
    // The factor per sample, with tau in seconds. A tau of 0.1 at 100 Hz gives exp(-0.1), about
    // 0.905, so after 10 samples the envelope is down to about 0.368 of its peak.
    m_decay = std::exp(-(1.0 / m_tau) * (1.0 / sampleRate));
    // Samples since the last shock at the starting phase. Without a rising angle (frequency 0
    // or below) no shock ever starts, so the output stays 0 instead of dividing by zero.
    const double k = std::round(m_angle / m_increment);
    // The finite test catches the divisions by a zero step, and the upper limit keeps the cast
    // below in range.
    if (m_increment > 0.0 && std::isfinite(k) && k <= std::numeric_limits<std::int32_t>::max()) {
        // Starts as if the last shock had come at angle 0. With phase 90, 1 Hz and a rate of 100
        // Hz that is 25 samples ago, so the envelope begins at the amplitude times the decay to
        // the power 25. Next decays it once more before the first output.
        m_envelope = m_ampl * std::pow(m_decay, static_cast<double>(static_cast<std::int32_t>(k)));
    } else {
        m_envelope = 0.0;
    }
    if (m_innerFreq > 0.0) {
        // The inner sine has amplitude 1 because the envelope supplies the size. It starts at
        // phase 0 here, whatever the phase of the shocks.
        m_innerSine = std::make_unique<GeneratorSine>(1.0, m_innerFreq, 0.0);
        m_innerSine->Init(sampleRate, nullptr);
    }
}

double GeneratorShocks::Next()
{
    if (Advance(m_angle, m_increment)) {
        // Set rather than added, so what remains of the previous shock is dropped and shocks do
        // not build up. The sample of the shock itself is not decayed.
        m_envelope = m_ampl;
        if (m_innerSine) {
            // Makes each shock begin at the same point of the inner sine; otherwise its shape
            // would vary with the ratio of the two frequencies.
            m_innerSine->ResetPhase();
        }
    } else {
        m_envelope *= m_decay;
    }
    return m_innerSine ? m_innerSine->Next() * m_envelope : m_envelope;
}

void GeneratorShocks::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "shocks", m_ampl, m_freq, m_phase);
    object["tau"] = GeneratorNumberJson(m_tau);
    object["inner freq"] = GeneratorNumberJson(m_innerFreq);
}

void GeneratorShocks::ReadJson(const Json::Value& object)
{
    ReadAmplFreqPhase(object, "shocks", m_ampl, m_freq, m_phase);
    ReadGeneratorNumber(object, "shocks", "tau", m_tau);
    ReadGeneratorNumber(object, "shocks", "inner freq", m_innerFreq);
}

// ---- variable sine

GeneratorVariableSine::GeneratorVariableSine()
    : m_amplVariability(std::make_shared<GeneratorNul>()), m_freqVariability(std::make_shared<GeneratorNul>())
{
}

void GeneratorVariableSine::Init(double sampleRate, Generator* parent)
{
    m_effectiveAmpl = m_coef * m_ampl;
    m_effectivePhase = m_phase;
    IntegratePhasor(m_effectiveAmpl, m_effectivePhase, TWO_PI * ConversionFrequency(parent, m_freq), m_integrations,
                    false);
    // The rate is kept instead of a fixed step, because the frequency can change with every
    // sample.
    m_sampleRate = sampleRate;
    m_angle = PhaseToAngle(m_effectivePhase);
    // Passing this generator as the parent makes the children convert their integrations at its
    // frequency when that is not 0, not at the slower or faster one at which they vary.
    m_amplVariability->Init(sampleRate, this);
    m_freqVariability->Init(sampleRate, this);
}

double GeneratorVariableSine::Next()
{
    // Both children advance exactly once per sample, which keeps them in time with this sine.
    const double a = m_amplVariability->Next();
    const double b = m_freqVariability->Next();
    // The variation is added after coefficient and integrations have been applied, so it is in
    // output units: an effective amplitude of 10 and a child value of 2 give a peak of 12.
    const double out = std::sin(m_angle) * (m_effectiveAmpl + a);
    // The frequency variation changes only the size of the step, so the waveform has no jump. At
    // 50 Hz with a child value of 1 and a rate of 1000 Hz the step is 51 × 2π / 1000, about 0.320.
    Advance(m_angle, (m_freq + b) * TWO_PI / m_sampleRate);
    return out;
}

void GeneratorVariableSine::WriteJson(Json::Value& object) const
{
    WriteAmplFreqPhase(object, "variable sine", m_ampl, m_freq, m_phase);
    object["ampl variability generator"] = GeneratorChildJson(*m_amplVariability);
    object["freq variability generator"] = GeneratorChildJson(*m_freqVariability);
    object["integrations"] = Json::Value(static_cast<Json::Int>(m_integrations));
    object["coef"] = GeneratorNumberJson(m_coef);
}

void GeneratorVariableSine::ReadJson(const Json::Value& object)
{
    ReadAmplFreqPhase(object, "variable sine", m_ampl, m_freq, m_phase);
    // Unlike the numbers, a missing child replaces the current one with the empty generator. Init,
    // Next and WriteJson use both pointers without a null test, so they must be set at all times.
    m_amplVariability = ReadGeneratorChild(object, "ampl variability generator");
    m_freqVariability = ReadGeneratorChild(object, "freq variability generator");
    ReadGeneratorInt(object, "variable sine", "integrations", m_integrations);
    ReadGeneratorNumber(object, "variable sine", "coef", m_coef);
}

}  // namespace k6120
