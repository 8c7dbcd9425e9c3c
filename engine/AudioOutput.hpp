#pragma once

#include "analysis/HalfBandChain.hpp"
#include "analysis/SineGenerator.hpp"
#include "platform/AudioOut.hpp"
#include "utils/Hook.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The sound output of the listening devices: one or two sample arrays of the caller, scaled by
// the listening level, converted to 16-bit PCM and queued to the sound card block by block. A
// paced source (files, demo, generators) is played at its own pace: the device waits for the
// output before each block; a live source is buffered about a second ahead and restarted when
// the queue runs dry or over. The owner serialises all calls but Stop.

// The listening level shared by the screens' volume keys and every output. -50..100; each step
// multiplies the amplitude by 1.4. The overload flag is set while the last block clipped.
class AudioLevel {
public:
    int Get() const;
    // Levels outside -50..100 are ignored.
    void Set(int level);
    bool IsOverloaded() const;
    void SetOverloaded(bool on);

private:
    mutable std::mutex m_lock;
    int m_level = 0;
    bool m_overload = false;
};
AudioLevel& GetAudioLevel();

// The failing step of an output (0 none) and its code; Set logs "AUDIO ERROR: ...".
class AudioError {
public:
    void Clear()
    {
        step = 0;
        code = 0;
    }
    void Set(std::int32_t failedStep, std::int32_t failedCode, const std::wstring& reason = {});
    // "Unknown" for 0 and for steps above 6.
    std::wstring GetStepText() const;

    std::int32_t step = 0;
    std::int32_t code = 0;
};

// One sample array of the caller with its resampling chain (paced sources whose rate is outside
// what a sound card takes): a peak envelope and halving stages, or doubling stages.
class AudioChannel {
public:
    void Init(std::int32_t count, const double* source, double gain);
    void UpdateGain(std::int32_t level);
    void SetupEnvelope(std::uint32_t sampleRate);
    // False when the count does not allow the stages.
    bool SetupDecimator(std::int32_t stages);
    bool SetupInterpolator(std::int32_t stages);
    // Runs the stages over the caller's current block; false when a stage failed.
    bool Process();

    std::int32_t count = 0;
    const double* source = nullptr;
    const double* current = nullptr;
    double gain = 1.0;
    double effectiveGain = 0.0;

private:
    std::int32_t m_inputCount = 0;
    bool m_envelopeOn = false;
    SignalAnalysis::PeakDecayFollower m_envelope;
    std::vector<double> m_envelopeOut;
    SignalAnalysis::HalfBandChain m_decimator;
    std::vector<double> m_decimatorOut;
    SignalAnalysis::HalfBandChain m_interpolator;
    std::vector<double> m_interpolatorOut;
    std::int32_t m_resampledCount = 0;
};

class AudioOutput {
public:
    // Full scale of a sample: 13.5 V gives 32767.
    static constexpr double VOLTS_TO_PCM = 32767.0 / 13.5;
    static constexpr std::uint32_t MAX_OUTPUT_RATE = 200000;
    static constexpr std::uint32_t MIN_OUTPUT_RATE = 1000;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // `second` may be null (one channel). False with the failed step in `error`; the output is
    // then closed.
    bool Open(std::uint32_t sampleRate, double speed, std::int32_t samplesPerBlock, const double* first,
              double firstGain, const double* second, double secondGain, bool pacedSource, AudioError& error);
    // Converts and queues the block the caller has just put into its arrays. False when the
    // output is not open or a step failed (the output is then closed).
    bool Feed(AudioError& error);
    // Paced source, playing: waits in 5 ms polls, at most 100, until the queue is down to the low
    // mark, or until Stop.
    void WaitPlayed();
    // Halts playback, keeping everything else. May come from another thread than Feed.
    void Stop();
    void Close();

    bool IsOpen() const { return m_sink != nullptr; }
    // -1 playing (or closed), 0..100 filling (live sources show how full).
    std::int32_t GetState() const { return m_state.load(); }
    std::uint32_t GetOutputRate() const { return m_outputRate; }
    std::uint32_t GetBlockBytes() const { return m_blockBytes; }
    std::uint32_t GetLowMark() const { return m_lowMark; }
    std::uint32_t GetHighMark() const { return m_highMark; }
    std::uint32_t GetStartThreshold() const { return m_startThreshold; }
    std::uint32_t GetBufferBytes() const { return m_bufferBytes; }
    std::size_t GetChannelCount() const { return m_channels.size(); }

    // Makes the sink of every new output; unset, the sound card (platform::AudioOut).
    static utils::Hook<std::unique_ptr<platform::AudioSink>()>& SinkMaker();

    // Output rate of `rate` × speed brought into 1000..200000 by halving or doubling, and the
    // number of halvings (negative: doublings). False for a rate that is not a positive finite
    // number.
    static bool ComputeOutputRate(std::uint32_t rate, double speed, bool paced, std::uint32_t& outputRate,
                                  std::int32_t& halvings);

private:
    void Fill();
    void GetQueue(std::uint32_t& queued, bool& under, bool& over) const;
    void UpdateState(std::uint32_t queued, bool under, bool over);
    void Play();
    void Rewind();

    bool m_paced = false;
    std::uint32_t m_sampleRate = 0;
    double m_speed = 1.0;
    std::vector<std::unique_ptr<AudioChannel>> m_channels;
    std::unique_ptr<platform::AudioSink> m_sink;
    std::vector<std::int16_t> m_block;
    std::atomic<std::int32_t> m_state{-1};
    std::atomic<bool> m_stopRequested{false};
    std::uint32_t m_outputRate = 0;
    std::uint32_t m_blockBytes = 0;
    std::uint32_t m_startThreshold = 0;
    std::uint32_t m_lowMark = 0;
    std::uint32_t m_highMark = 0;
    std::uint32_t m_bufferBytes = 0;
};
