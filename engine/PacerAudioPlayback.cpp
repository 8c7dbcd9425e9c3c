/*
 * Sends one channel of each paced block to an AudioOutput. PlayBlock picks the channel, opens an
 * output when there is none or the channel has changed, and feeds it; WaitPlayed waits on it and
 * drops an output that is no longer open. m_output and m_channel change together, with -1 for no
 * output. A failed opening sets m_failed, which keeps PlayBlock silent until ClearFailure.
 */
#include "engine/PacerAudioPlayback.hpp"

#include "utils/Logger.hpp"

#include <cmath>

PacerAudioPlayback::PacerAudioPlayback(PacerAudioSource source) : m_source(std::move(source)) {}

PacerAudioPlayback::~PacerAudioPlayback() { ReleaseOutput(); }

void PacerAudioPlayback::ClearFailure() { m_failed = false; }

bool PacerAudioPlayback::WaitPlayed()
{
    if (!m_output) {
        return false;
    }
    m_output->WaitPlayed();
    // The answer stays true for an output dropped here: the wait itself took place.
    if (!m_output->IsOpen()) {
        ReleaseOutput();
    }
    return true;
}

void PacerAudioPlayback::ReleaseOutput()
{
    if (m_output) {
        m_output->Stop();
        m_output->Close();
        m_output.reset();
    }
    m_channel = -1;
}

bool PacerAudioPlayback::OpenOutput(int channel)
{
    ReleaseOutput();
    const std::uint32_t sourceRate = m_source.sampleRate ? m_source.sampleRate() : 0;
    const double factor = m_source.timeBaseFactor ? m_source.timeBaseFactor() : 1.0;
    // A zero, negative or non-finite factor gives rate 0 and so a failed opening. The bounds below
    // keep the conversion to 32 bits defined; 44100 Hz at factor 2 gives 22050.
    const double scaled = factor > 0.0 && std::isfinite(factor) ? static_cast<double>(sourceRate) / factor : 0.0;
    const std::uint32_t rate = scaled >= 1.0 && scaled < 4.0e9 ? static_cast<std::uint32_t>(scaled) : 0;
    const std::uint32_t samples = m_source.samplesPerBlock ? m_source.samplesPerBlock() : 0;
    const double* data = m_source.channelData ? m_source.channelData(channel) : nullptr;
    const double sensitivity = m_source.sensitivity ? m_source.sensitivity(channel) : 1000.0;
    auto output = std::make_unique<AudioOutput>();
    AudioError error;
    m_openedRate = rate;
    if (rate == 0 || data == nullptr ||
        !output->Open(rate, 1.0, static_cast<std::int32_t>(samples), data, sensitivity / 1000.0, nullptr, 0.0, true,
                      error)) {
        // Not tried again before the pacer starts anew: one line in the log, pacing goes on.
        m_failed = true;
        appLog.WriteFormatted(0, L"Paced playback: no sound output for channel %d at %u Hz (%s)", channel, rate,
                              error.GetStepText());
        return false;
    }
    m_output = std::move(output);
    m_channel = channel;
    return true;
}

void PacerAudioPlayback::PlayBlock()
{
    if (m_soundOff || m_failed) {
        return;
    }
    // After a release this is -1, so a source with a record plays nothing until an entry reports
    // its channel.
    int channel = m_channel;
    if (m_source.currentEntryChannel) {
        int entry = 0;
        if (m_source.currentEntryChannel(entry)) {
            channel = entry;
        }
    } else if (!m_output) {
        channel = 0;
    }
    if (channel < 0) {
        return;
    }
    if ((!m_output || channel != m_channel) && !OpenOutput(channel)) {
        return;
    }
    AudioError error;
    if (!m_output->Feed(error)) {
        // m_failed stays clear here, so a later block may open a new output.
        ReleaseOutput();
    }
}
