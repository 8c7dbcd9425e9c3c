/*
 * Produces sample blocks from sums of cosines plus noise. StartTransfer ends any earlier reading,
 * loads the component table and starts the ring; ReadBlock then fills each block by asking
 * NextSample for every channel and moving a tacho phase along. Component phases and the tacho
 * phase carry over from one block to the next, so the signal does not jump at block borders.
 */
#include "sources/SignalSourceMath.hpp"

#include <cmath>

namespace {

constexpr double MATH_TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
// DC words of about 1000, 2000, 3000 and 4000 mV.
constexpr std::array<std::int16_t, 4> MATH_DC_WORDS = {1359, 2719, 4079, 5438};

struct ModelRow {
    int channel;    // 1-based
    int component;  // 1-based
    double amplitude;
    double phaseOffset;
    double frequency;
    std::int32_t noise;
};

// Side-band amplitudes of the 30 Hz machine.
constexpr double SIDEBAND_LOW = 0.25144717138993633;
constexpr double SIDEBAND_HIGH = 0.07947880220536796;

// Combinations missing from this table stay silent, because SetModel first clears every component
// to amplitude 0 and noise 0. Amplitudes are peak values: 141.42 gives a sine of 100 RMS.
constexpr ModelRow MODEL[] = {
    {1, 1, 141.4213562373095, 2.0, 30.0, 0},  // 100·√2
    {1, 2, SIDEBAND_LOW, 0.0, 29.8, 0},
    {1, 3, SIDEBAND_HIGH, 0.0, 30.2, 0},
    {1, 4, 2.8284271247461903, 0.0, 450.0, 0},  // 2·√2
    {1, 5, 0.008, 0.0, 745.0, 10},
    {2, 1, 145.6639969244288, -120.0, 30.0, 0},  // 103·√2
    {2, 2, SIDEBAND_LOW, -120.0, 29.8, 0},
    {2, 3, SIDEBAND_HIGH, -120.0, 30.2, 0},
    {2, 5, 0.008, 0.0, 745.0, 10},
    {3, 1, 141.4213562373095, -240.0, 30.0, 0},
    {3, 2, SIDEBAND_LOW, -240.0, 29.8, 0},
    {3, 3, SIDEBAND_HIGH, -240.0, 30.2, 0},
    {3, 5, 0.008, 0.0, 745.0, 10},
    {4, 1, 141.4213562373095, 0.0, 14.9, 0},
};

}  // namespace

// Reading has to end here, while the components and the ReadBlock override still exist; in the
// base destructor both would already be gone.
SignalSourceMath::~SignalSourceMath() { StopReading(); }

bool SignalSourceMath::Connect()
{
    Disconnect();
    return true;
}

bool SignalSourceMath::Setup()
{
    SetupHeader();
    return true;
}

void SignalSourceMath::SetModel()
{
    m_components.fill(MathComponent{});
    for (const ModelRow& row : MODEL) {
        // Both numbers are 1-based: channel 2, component 5 lands at (2 - 1) × 11 + 5 - 1 = 15.
        MathComponent& component = m_components[static_cast<std::size_t>(
            (row.channel - 1) * COMPONENTS_PER_CHANNEL + row.component - 1)];
        component.amplitude = row.amplitude;
        component.phaseOffset = row.phaseOffset;
        component.frequency = row.frequency;
        component.noise = row.noise;
    }
    m_tachoFrequency = TACHO_FREQUENCY;
    m_tachoPhase = 0.0;
}

bool SignalSourceMath::StartTransfer(int)
{
    m_blockCounter = 0;
    // Reading stops before the trailer, the rate and the model are changed, since ReadBlock uses
    // all three.
    StopReading();
    m_trailer.Reset();
    m_trailer.SetDcWords(MATH_DC_WORDS);
    // Phase steps are divided by this rate, so the header must hold a nonzero one before the
    // start.
    m_rate = GetHeader().sampleRate;
    SetModel();
    return StartRing();
}

double SignalSourceMath::NextSample(int channel)
{
    double s = 0.0;
    MathComponent* components = &m_components[static_cast<std::size_t>(channel * COMPONENTS_PER_CHANNEL)];
    for (int i = 0; i < COMPONENTS_PER_CHANNEL; ++i) {
        MathComponent& c = components[i];
        // Drawn for components without noise too, so each channel sample uses exactly 11 numbers
        // of the sequence.
        const int r = m_random.Next();
        s += c.envelope * c.amplitude * std::cos(c.phaseOffset * PI / 180.0 + c.phase)
             + static_cast<double>(r) * c.noise / MathRandom::MAX;
        c.envelope *= c.envelopeFactor;
        c.phase += MATH_TWO_PI * c.frequency / m_rate;
        c.frequency += c.frequencyStep;
        // Past a limit the step's sign is set rather than toggled, so a frequency that is still
        // outside keeps moving back. The built-in model leaves the step at 0 and its tones stay
        // fixed.
        if (c.frequency > c.maximumFrequency) {
            c.frequencyStep = -std::fabs(c.frequencyStep);
        } else if (c.frequency < c.minimumFrequency) {
            c.frequencyStep = std::fabs(c.frequencyStep);
        }
        // One subtraction is enough while the frequency is below the sample rate, as a step is
        // then less than a full turn.
        if (c.phase >= MATH_TWO_PI) {
            c.phase -= MATH_TWO_PI;
            c.periodCounter += 1.0;
            // With periodsPerRestart at its default 0 this never matches, since the counter is at
            // least 1 here. A value of 3 would set the envelope back to 1 on every third period.
            if (c.periodCounter == c.periodsPerRestart) {
                c.periodCounter = 0.0;
                c.envelope = 1.0;
            }
        }
    }
    return s;
}

bool SignalSourceMath::ReadBlock(std::uint8_t* block, std::uint32_t length)
{
    const RecordInfo& header = GetHeader();
    const int channelsOn = RecordFormat::GetChannelCount(header);
    const double tachoStep = MATH_TWO_PI * m_tachoFrequency / m_rate;
    const bool written = WriteSampleGroups(block, length, channelsOn, m_trailer, [&](std::uint8_t* out) {
        // Every channel is computed, also when it is off, so that the channels keep their
        // phases and the noise its sequence whatever is measured.
        for (int c = 0; c < CHANNELS; ++c) {
            const double s = NextSample(c);
            // The write position moves only for channels that are on, so their 3-byte codes lie
            // side by side without gaps.
            if (header.acOn[static_cast<std::size_t>(c)] != 0) {
                PutSample(out, SampleCodeFromMv(s));
                out += 3;
            }
        }
        m_tachoPhase += tachoStep;
        // True marks the sample on which the tacho completes a turn: at 14.9 Hz and 65536 samples
        // per second, about every 4398th.
        if (m_tachoPhase >= MATH_TWO_PI) {
            m_tachoPhase -= MATH_TWO_PI;
            return true;
        }
        return false;
    });
    if (!written) {
        return false;
    }
    ++m_blockCounter;
    return true;
}
