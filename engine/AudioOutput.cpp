#include "engine/AudioOutput.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int MIN_LEVEL = -50;
constexpr int MAX_LEVEL = 100;
constexpr double LEVEL_STEP = 1.4;
constexpr int PCM_LIMIT = 32767;
constexpr int WAIT_POLLS = 100;
constexpr int WAIT_POLL_MS = 5;
// Halvings or doublings beyond any sound card rate: a guard, reached only by absurd speeds.
constexpr int MAX_STAGES = 24;

}  // namespace

int AudioLevel::Get() const
{
    std::lock_guard guard(m_lock);
    return m_level;
}

void AudioLevel::Set(int level)
{
    if (level < MIN_LEVEL || level > MAX_LEVEL) {
        return;
    }
    std::lock_guard guard(m_lock);
    m_level = level;
}

bool AudioLevel::IsOverloaded() const
{
    std::lock_guard guard(m_lock);
    return m_overload;
}

void AudioLevel::SetOverloaded(bool on)
{
    std::lock_guard guard(m_lock);
    m_overload = on;
}

AudioLevel& GetAudioLevel()
{
    static AudioLevel level;
    return level;
}

void AudioError::Set(std::int32_t failedStep, std::int32_t failedCode, const std::wstring& reason)
{
    step = failedStep;
    code = failedCode;
    appLog.WriteFormatted(0, L"AUDIO ERROR: %s (0x%x - %s)", GetStepText(), static_cast<unsigned>(failedCode), reason);
}

std::wstring AudioError::GetStepText() const
{
    switch (step) {
    case 1:
        return L"Invalid data pointer";
    case 2:
        return L"Unsupported playback speed";
    case 3:
        return L"Cannot connect audio device";
    case 4:
        return L"Cannot set cooperative level";
    case 5:
        return L"Cannot create audio buffer";
    case 6:
        return L"Play error";
    default:
        return L"Unknown";
    }
}

void AudioChannel::Init(std::int32_t samples, const double* samplesSource, double channelGain)
{
    count = samples;
    m_inputCount = samples;
    source = samplesSource;
    current = samplesSource;
    gain = channelGain;
}

void AudioChannel::UpdateGain(std::int32_t level)
{
    effectiveGain = gain * AudioOutput::VOLTS_TO_PCM * std::pow(LEVEL_STEP, level);
}

void AudioChannel::SetupEnvelope(std::uint32_t sampleRate)
{
    m_envelopeOn = true;
    m_envelope.Setup(static_cast<double>(sampleRate));
    m_envelopeOut.assign(static_cast<std::size_t>(m_inputCount), 0.0);
    current = m_envelopeOut.data();
}

bool AudioChannel::SetupDecimator(std::int32_t stages)
{
    int length = 0;
    if (!SignalAnalysis::DecimatedLength(m_inputCount, stages, length)) {
        return false;
    }
    m_decimator.SetStages(stages);
    // The chain works in place in its output, which must hold the input block.
    m_decimatorOut.assign(static_cast<std::size_t>(m_inputCount), 0.0);
    m_resampledCount = length;
    count = length;
    current = m_decimatorOut.data();
    return true;
}

bool AudioChannel::SetupInterpolator(std::int32_t stages)
{
    int length = 0;
    if (!SignalAnalysis::InterpolatedLength(m_inputCount, stages, length)) {
        return false;
    }
    m_interpolator.SetStages(stages);
    m_interpolatorOut.assign(static_cast<std::size_t>(length), 0.0);
    m_resampledCount = length;
    count = length;
    current = m_interpolatorOut.data();
    return true;
}

bool AudioChannel::Process()
{
    const double* input = source;
    if (m_envelopeOn) {
        for (std::int32_t i = 0; i < m_inputCount; ++i) {
            m_envelopeOut[static_cast<std::size_t>(i)] = m_envelope.Next(source[i]);
        }
        input = m_envelopeOut.data();
    }
    if (m_decimator.GetStages() > 0) {
        return m_decimator.Decimate(input, m_inputCount, m_decimatorOut.data(), m_resampledCount);
    }
    if (m_interpolator.GetStages() > 0) {
        return m_interpolator.Interpolate(input, m_inputCount, m_interpolatorOut.data(), m_resampledCount);
    }
    return true;
}

AudioOutput::AudioOutput() { GetAudioLevel().SetOverloaded(false); }

AudioOutput::~AudioOutput() { Close(); }

utils::Hook<std::unique_ptr<platform::AudioSink>()>& AudioOutput::SinkMaker()
{
    static utils::Hook<std::unique_ptr<platform::AudioSink>()> hook;
    return hook;
}

bool AudioOutput::ComputeOutputRate(std::uint32_t rate, double speed, bool paced, std::uint32_t& outputRate,
                                    std::int32_t& halvings)
{
    double d = speed > 0.0 && paced ? rate * speed : static_cast<double>(rate);
    // A rate of 0 would be doubled for ever, an infinite one halved for ever.
    if (!std::isfinite(d) || d < 1.0) {
        return false;
    }
    halvings = 0;
    while (d > MAX_OUTPUT_RATE) {
        d /= 2.0;
        ++halvings;
    }
    while (d < MIN_OUTPUT_RATE) {
        d *= 2.0;
        --halvings;
    }
    outputRate = static_cast<std::uint32_t>(d);
    return halvings >= -MAX_STAGES && halvings <= MAX_STAGES;
}

bool AudioOutput::Open(std::uint32_t sampleRate, double speed, std::int32_t samplesPerBlock, const double* first,
                       double firstGain, const double* second, double secondGain, bool pacedSource, AudioError& error)
{
    GetAudioLevel().SetOverloaded(false);
    Close();
    error.Clear();
    m_sampleRate = sampleRate;
    m_speed = speed;
    m_paced = pacedSource;
    m_stopRequested = false;
    for (const auto& [samples, gain] : {std::pair{first, firstGain}, std::pair{second, secondGain}}) {
        if (samples != nullptr) {
            m_channels.push_back(std::make_unique<AudioChannel>());
            m_channels.back()->Init(samplesPerBlock, samples, gain);
        }
    }
    if (m_channels.empty() || samplesPerBlock <= 0) {
        error.Set(1, 0);
        Close();
        return false;
    }
    std::int32_t halvings = 0;
    if (!ComputeOutputRate(sampleRate, speed, pacedSource, m_outputRate, halvings)) {
        error.Set(2, 0);
        Close();
        return false;
    }
    if (pacedSource) {
        for (auto& channel : m_channels) {
            bool ok = true;
            if (halvings > 0) {
                channel->SetupEnvelope(sampleRate);
                ok = channel->SetupDecimator(halvings);
            } else if (halvings < 0) {
                ok = channel->SetupInterpolator(-halvings);
            }
            if (!ok) {
                error.Set(2, 0);
                Close();
                return false;
            }
        }
    }
    const auto channels = static_cast<std::uint32_t>(m_channels.size());
    const std::uint32_t blockAlign = 2 * channels;
    const std::uint32_t average = m_outputRate * blockAlign;
    m_blockBytes = static_cast<std::uint32_t>(m_channels.front()->count) * blockAlign;
    m_lowMark = std::max(average / 8, 2 * m_blockBytes);
    m_startThreshold = m_lowMark + average;
    m_highMark = m_startThreshold + average;
    m_bufferBytes = 10 * m_highMark;

    std::unique_ptr<platform::AudioSink> sink;
    if (auto make = SinkMaker().Get()) {
        sink = make();
    } else {
        sink = std::make_unique<platform::AudioOut>();
    }
    const std::wstring reason = sink ? sink->Open(static_cast<int>(m_outputRate), static_cast<int>(channels), m_bufferBytes)
                                     : std::wstring(L"no sound output");
    if (!reason.empty()) {
        error.Set(3, 0, reason);
        Close();
        return false;
    }
    m_sink = std::move(sink);
    m_block.assign(static_cast<std::size_t>(m_channels.front()->count) * channels, 0);
    const std::int32_t count = m_channels.front()->count;
    appLog.WriteFormatted(1, L"AUDIO BLOCK DATALEN = %d; BLOCK BUF LEN = %d; SAMPLES PER SECOND = %d; BLOCK TIME = %fms; BUF = %d",
                          count, static_cast<int>(m_blockBytes), static_cast<int>(m_outputRate),
                          count * 1000.0 / m_outputRate, static_cast<int>(m_bufferBytes));
    m_sink->Pause();
    m_sink->Clear();
    m_state = 0;
    return true;
}

void AudioOutput::Fill()
{
    const int level = GetAudioLevel().Get();
    for (auto& channel : m_channels) {
        channel->UpdateGain(level);
    }
    bool clipped = false;
    const std::size_t channels = m_channels.size();
    const std::int32_t count = m_channels.front()->count;
    for (std::int32_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            const AudioChannel& channel = *m_channels[c];
            const double v = channel.current[i] * channel.effectiveGain;
            std::int16_t pcm = 0;
            if (v > PCM_LIMIT) {
                pcm = PCM_LIMIT;
                clipped = true;
            } else if (v < -PCM_LIMIT) {
                pcm = -PCM_LIMIT;
                clipped = true;
            } else if (v == v) {
                pcm = static_cast<std::int16_t>(v);  // toward zero
            }
            m_block[static_cast<std::size_t>(i) * channels + c] = pcm;
        }
    }
    GetAudioLevel().SetOverloaded(clipped);
}

void AudioOutput::GetQueue(std::uint32_t& queued, bool& under, bool& over) const
{
    if (!m_sink) {
        queued = 0;
        under = true;
        over = true;
        return;
    }
    queued = m_sink->Queued();
    under = queued < m_lowMark;
    over = queued > m_highMark;
}

void AudioOutput::Play()
{
    m_state = -1;
    m_sink->Play();
}

void AudioOutput::Rewind()
{
    m_sink->Pause();
    m_sink->Clear();
    m_state = 0;
}

void AudioOutput::UpdateState(std::uint32_t queued, bool under, bool over)
{
    if (m_paced) {
        if (m_state >= 0 && queued > m_lowMark) {
            Play();
        }
        return;
    }
    if (m_state >= 0) {
        if (queued < m_startThreshold) {
            const double percent = (static_cast<double>(queued) + m_blockBytes) / m_startThreshold * 100.0;
            m_state = static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0));
        } else {
            Play();
        }
    } else if (under || over) {
        Rewind();
    }
}

bool AudioOutput::Feed(AudioError& error)
{
    if (!m_sink) {
        return false;
    }
    for (auto& channel : m_channels) {
        if (!channel->Process()) {
            error.Set(2, 0);
            Close();
            return false;
        }
    }
    Fill();
    std::uint32_t queued = 0;
    bool under = false;
    bool over = false;
    GetQueue(queued, under, over);
    UpdateState(queued, under, over);
    if (!m_sink->Write(m_block.data(), m_blockBytes)) {
        error.Set(6, 0, L"the sound queue is full");
        Close();
        return false;
    }
    return true;
}

void AudioOutput::WaitPlayed()
{
    if (!m_sink || !m_paced || m_state != -1) {
        return;
    }
    for (int i = 0; i < WAIT_POLLS && !m_stopRequested; ++i) {
        std::uint32_t queued = 0;
        bool under = false;
        bool over = false;
        GetQueue(queued, under, over);
        if (queued <= m_lowMark) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MS));
    }
}

void AudioOutput::Stop()
{
    m_stopRequested = true;
    if (m_sink) {
        m_sink->Pause();
    }
}

void AudioOutput::Close()
{
    if (m_sink) {
        m_sink->Pause();
        m_sink->Close();
        m_sink.reset();
    }
    m_block.clear();
    m_state = -1;
    GetAudioLevel().SetOverloaded(false);
    m_channels.clear();
}
