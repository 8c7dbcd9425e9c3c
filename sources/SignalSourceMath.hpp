#pragma once

#include "sources/SyntheticSource.hpp"

#include <array>
#include <cstdint>
#include <string>

// The built-in test signal of a module whose source kind is Math: a 30 Hz machine with
// side-bands at 29.8 and 30.2 Hz, a 450 Hz tone and a little noise at 745 Hz on channels 1 to 3
// (shifted by 120° from channel to channel), a 14.9 Hz sine on channel 4 and a 14.9 Hz tacho.
// Needs no device and no file.

// One component of a channel's signal. Amplitudes are in signal units (13800 = full scale).
struct MathComponent {
    double amplitude = 0.0;
    double phaseOffset = 0.0;  // degrees
    double frequency = 0.0;    // Hz; moves by frequencyStep every sample
    double phase = 0.0;        // radians, below 2π
    double envelope = 1.0;
    double envelopeFactor = 1.0;
    double periodCounter = 0.0;
    double periodsPerRestart = 0.0;
    std::int32_t noise = 0;  // uniform noise from 0 to this value
    double frequencyStep = 0.0;
    double minimumFrequency = 0.0;
    double maximumFrequency = 10000000.0;
};

// The 15-bit linear congruential generator the test signal's noise is defined with:
// x = x × 214013 + 2531011 (mod 2^32), output bits 16..30 (0..32767). Seeded with 1.
class MathRandom {
public:
    static constexpr int MAX = 32767;
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state = 1;
};

class SignalSourceMath final : public SyntheticSource {
public:
    static constexpr int CHANNELS = 4;
    static constexpr int COMPONENTS_PER_CHANNEL = 11;
    static constexpr double TACHO_FREQUENCY = 14.9;

    SignalSourceMath() = default;
    ~SignalSourceMath() override;

    std::wstring GetKindText() const override { return L"MATH"; }
    bool Connect() override;
    bool Setup() override;
    // Sets the built-in model afresh (every start begins at phase 0) and starts reading.
    bool StartTransfer(int skipCount) override;

    const std::array<MathComponent, CHANNELS * COMPONENTS_PER_CHANNEL>& GetComponents() const { return m_components; }

protected:
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override;
    bool OnReadingStart() override { return true; }

private:
    void SetModel();
    // The next sample of channel c (0-based), advancing its components.
    double NextSample(int channel);

    std::array<MathComponent, CHANNELS * COMPONENTS_PER_CHANNEL> m_components{};
    double m_rate = 0.0;
    double m_tachoFrequency = TACHO_FREQUENCY;
    double m_tachoPhase = 0.0;
    BlockTrailer m_trailer;
    std::uint32_t m_blockCounter = 0;
    // Runs on across starts, as the noise of one source is one sequence.
    MathRandom m_random;
};
