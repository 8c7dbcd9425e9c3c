/*
 * Produces uniform noise, normal noise and a repeating course of ramps and jumps, one sample per
 * Next. Init turns the settings into run state, band filters or segments, so changed limits or
 * steps take effect at the next Init. Both noises draw from an engine of their own and end in the
 * same filter chain. The uniform engine starts from a fixed seed and repeats its sequence in every
 * new object; the normal one asks NormalSeed.
 */
#include "sources/Generator.hpp"
#include "sources/GeneratorJson.hpp"

#include "platform/SecureRandom.hpp"
#include "utils/UtilsError.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace k6120 {

namespace {

// Two 32-bit outputs x1, x2 make (x1 + x2 · 2^32) / 2^64 in [0, 1): the canonical 53-bit draw.
double Canonical(std::mt19937& engine)
{
    // Two statements, because the order of two draws inside one expression would be unspecified.
    // x1 is the low half: x1 = 0 and x2 = 2^31 give 0.5.
    const double x1 = static_cast<double>(engine());
    const double x2 = static_cast<double>(engine());
    return (x1 + x2 * 4294967296.0) / 18446744073709551616.0;
}

// High-pass at fmin when fmin > 0; low-pass at fmax when fmax > 0 and below the sample rate.
// Either is left out when the factory cannot make it.
void SetupBandLimits(double sampleRate, double fmin, double fmax, std::unique_ptr<NoiseFilter>& highPass,
                     std::unique_ptr<NoiseFilter>& lowPass)
{
    // A limit that is no number fails these comparisons, so its filter is left out as well. At a
    // rate of 48000 an fmax of 50000 makes no low-pass.
    highPass = fmin > 0.0 ? MakeNoiseFilter(false, sampleRate, fmin) : nullptr;
    lowPass = fmax > 0.0 && sampleRate > fmax ? MakeNoiseFilter(true, sampleRate, fmax) : nullptr;
}

double BandLimit(double x, const std::unique_ptr<NoiseFilter>& highPass, const std::unique_ptr<NoiseFilter>& lowPass)
{
    if (highPass) {
        x = highPass->FilterSample(x);
    }
    if (lowPass) {
        x = lowPass->FilterSample(x);
    }
    return x;
}

void WriteNoise(Json::Value& object, const char* type, double ampl, double fmin, double fmax)
{
    object["type"] = type;
    object["ampl"] = GeneratorNumberJson(ampl);
    object["fmin"] = GeneratorNumberJson(fmin);
    object["fmax"] = GeneratorNumberJson(fmax);
}

void ReadNoise(const Json::Value& object, const char* type, double& ampl, double& fmin, double& fmax)
{
    ReadGeneratorNumber(object, type, "ampl", ampl);
    ReadGeneratorNumber(object, type, "fmin", fmin);
    ReadGeneratorNumber(object, type, "fmax", fmax);
}

std::uint32_t NormalSeed()
{
    std::uint32_t seed = 0;
    // A seed from the hook wins and makes the sequence repeatable. Without one, a failing system
    // source throws, and the constructor of GeneratorNormalDist with it.
    if (TakeNormalSeedFromHook(seed)) {
        return seed;
    }
    if (!platform::GetSecureRandom32(seed)) {
        throw utils::UtilsErrorWinError(L"Generator \"normal\": the system random source failed",
                                        L"GeneratorNormalDist: getrandom failed");
    }
    return seed;
}

}  // namespace

// ---- uniform

GeneratorUniformDist::GeneratorUniformDist() : m_engine(5489u) {}

void GeneratorUniformDist::Init(double sampleRate, Generator*)
{
    // Only the filters are made anew; the engine keeps its state, so a second Init goes on with
    // the sequence.
    SetupBandLimits(sampleRate, m_fmin, m_fmax, m_highPass, m_lowPass);
}

double GeneratorUniformDist::Next()
{
    const double u = Canonical(m_engine);
    const double x = (u * (m_upper - m_lower) + m_lower) * m_ampl;
    return BandLimit(x, m_highPass, m_lowPass);
}

void GeneratorUniformDist::WriteJson(Json::Value& object) const { WriteNoise(object, "uniform", m_ampl, m_fmin, m_fmax); }

void GeneratorUniformDist::ReadJson(const Json::Value& object) { ReadNoise(object, "uniform", m_ampl, m_fmin, m_fmax); }

// ---- normal

GeneratorNormalDist::GeneratorNormalDist()
    : m_engine(NormalSeed()), m_amplVariability(std::make_shared<GeneratorNul>())
{
}

void GeneratorNormalDist::Init(double sampleRate, Generator*)
{
    SetupBandLimits(sampleRate, m_fmin, m_fmax, m_highPass, m_lowPass);
    m_amplVariability->Init(sampleRate, nullptr);
}

// The polar method: pairs of uniform values in the unit circle give two normal values, the
// second kept for the next call.
double GeneratorNormalDist::NextStandard()
{
    if (m_cacheFull) {
        m_cacheFull = false;
        return m_cached;
    }
    double a = 0.0;
    double b = 0.0;
    double s = 0.0;
    // Points outside the circle are drawn again, and so is a zero coordinate: s = 0 would break
    // both the logarithm and the division. Drawing b before a is part of the sequence a seed
    // gives.
    do {
        b = 2.0 * Canonical(m_engine) - 1.0;
        a = 2.0 * Canonical(m_engine) - 1.0;
        s = a * a + b * b;
    } while (s >= 1.0 || a == 0.0 || b == 0.0);
    // For a = b = 0.5, s is 0.5, r is about 1.665 and both values are about 0.833.
    const double r = std::sqrt(-2.0 * std::log(s) / s);
    m_cached = a * r;
    m_cacheFull = true;
    return b * r;
}

double GeneratorNormalDist::Next()
{
    // The child moves on with every sample and its output adds to the amplitude: 2 with a child
    // value of 0.5 scales by 2.5.
    const double v = m_amplVariability->Next();
    const double z = NextStandard();
    const double x = (z * m_deviation + m_mean) * (m_ampl + v);
    return BandLimit(x, m_highPass, m_lowPass);
}

void GeneratorNormalDist::WriteJson(Json::Value& object) const
{
    WriteNoise(object, "normal", m_ampl, m_fmin, m_fmax);
    object["ampl variability generator"] = GeneratorChildJson(*m_amplVariability);
}

void GeneratorNormalDist::ReadJson(const Json::Value& object)
{
    ReadNoise(object, "normal", m_ampl, m_fmin, m_fmax);
    m_amplVariability = ReadGeneratorChild(object, "ampl variability generator");
}

// ---- steps

void GeneratorSteps::Init(double sampleRate, Generator*)
{
    m_sampleRate = sampleRate;
    m_segments.clear();
    m_active = false;
    for (const Step& step : m_steps) {
        // A negative (or undefined) length is a jump: a segment that never ends would run away
        // from its end value for ever.
        const double samples = std::round(sampleRate * step.length);
        Segment segment;
        segment.endValue = step.endValue;
        if (samples > 0.0) {
            // Clamped before the cast, since a double beyond the 32-bit range cannot be converted;
            // an infinite length ends here too. A length that rounds to 0 samples, such as 0.00001
            // at 48000, is a jump.
            segment.samples = samples < std::numeric_limits<std::int32_t>::max()
                                  ? static_cast<std::int32_t>(samples)
                                  : std::numeric_limits<std::int32_t>::max();
            m_active = true;
        }
        m_segments.push_back(segment);
    }
    m_target = m_steps.empty() ? 0.0 : m_steps.back().endValue;
    m_index = 0;
    m_remaining = 0;
    m_increment = 0.0;
    // Without a ramp the output stays at the last end value, or at 0 when there are no steps.
    if (m_active) {
        m_current = 0.0;
        StartSegment();
    } else {
        m_current = m_target;
    }
}

void GeneratorSteps::MoveIndexOn() { m_index = (m_index + 1) % static_cast<std::int32_t>(m_segments.size()); }

// Takes the jumps at the index at once, then sets up the ramp behind them. m_active must be true,
// since only a segment with samples ends the loop. At a rate of 1000, a jump to 1 and a ramp of
// length 0.004 to 0 give 1, 0.75, 0.5, 0.25 and then 1 again.
void GeneratorSteps::StartSegment()
{
    while (m_segments[m_index].samples == 0) {
        m_current = m_segments[m_index].endValue;
        MoveIndexOn();
    }
    const Segment& segment = m_segments[m_index];
    m_remaining = segment.samples;
    m_target = segment.endValue;
    m_increment = (m_target - m_current) / segment.samples;
}

double GeneratorSteps::Next()
{
    if (!m_active) {
        return m_current;
    }
    if (m_remaining == 0) {
        MoveIndexOn();
        // Taking the exact end value keeps the rounding errors of the added increments from
        // building up over the rounds.
        m_current = m_target;
        StartSegment();
    }
    const double out = m_current;
    m_current += m_increment;
    --m_remaining;
    return out;
}

void GeneratorSteps::WriteJson(Json::Value& object) const
{
    object["type"] = "steps";
    if (m_steps.empty()) {
        // An empty list is written as null, which ReadJson takes back as no steps.
        object["steps"] = Json::Value();
        return;
    }
    Json::Value steps(Json::arrayValue);
    for (const Step& step : m_steps) {
        Json::Value element(Json::objectValue);
        element["length"] = GeneratorNumberJson(step.length);
        element["end value"] = GeneratorNumberJson(step.endValue);
        steps.append(std::move(element));
    }
    object["steps"] = std::move(steps);
}

void GeneratorSteps::ReadJson(const Json::Value& object)
{
    // The old steps go first, so a missing, null or wrong member leaves none; only the wrong type
    // is reported.
    m_steps.clear();
    if (!object.isObject() || !object.isMember("steps")) {
        return;
    }
    const Json::Value& steps = object["steps"];
    if (steps.isNull()) {
        return;
    }
    if (!steps.isArray()) {
        ReportWrongGeneratorMember("steps", "steps", "an array");
        return;
    }
    for (const Json::Value& element : steps) {
        Step step;
        ReadGeneratorNumber(element, "steps", "length", step.length);
        ReadGeneratorNumber(element, "steps", "end value", step.endValue);
        m_steps.push_back(step);
    }
}

}  // namespace k6120
