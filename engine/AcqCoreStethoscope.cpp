/*
 * Plays the measured blocks of the first module's AC channels through the sound output and keeps a
 * current and a maximum level per channel; in ultrasound mode it demodulates one channel and plays
 * the result. Init picks the source and channels, Start runs the measuring loop, and the loop's
 * hooks do the work block by block. Callers change the selection or speed only by setting
 * m_needsSetup, and the next block rebuilds the playback. That shared state is guarded by
 * m_deviceLock, which is released while a block waits for the output or the pacer.
 */
#include "engine/AcqCoreStethoscope.hpp"

#include "analysis/BlockStatistics.hpp"
#include "buffers/BufferError.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/Logger.hpp"

#include <algorithm>

namespace {

// The rate an ultrasound band up to 50 kHz needs.
constexpr std::uint32_t ULTRASOUND_RATE = 196608;

std::uint32_t AcPerModule()
{
    // The count is used as a divisor for channel numbers, so a reported 0 is replaced by 4.
    const std::uint32_t n = GetInstrument().GetAcPerModule();
    return n == 0 ? 4 : n;
}

}  // namespace

AcqCoreStethoscope::AcqCoreStethoscope(bool ultrasound, RealTimePacer::SleepFunction sleep)
    : m_ultrasound(ultrasound), m_sleep(std::move(sleep))
{
}

AcqCoreStethoscope::~AcqCoreStethoscope()
{
    // The loop calls this object's hooks: it ends before any member goes.
    StopMeasLoop();
    m_watcher.Join();
    // Taken only after both waits, because the loop's hooks lock the same mutex and could not
    // finish while it is held here.
    std::lock_guard guard(m_deviceLock);
    ResetPlayback();
    // Goes after the output, which was opened on the demodulator's buffer.
    m_demodulator.reset();
}

// The caller holds m_deviceLock. This also clears m_needsSetup, so a caller that wants the
// playback rebuilt must set the flag afterwards.
void AcqCoreStethoscope::ResetPlayback()
{
    m_pacer.reset();
    if (m_audio) {
        m_audio->Stop();
        m_audio.reset();
    }
    m_needsSetup = false;
}

bool AcqCoreStethoscope::SourceRestartsItself() const
{
    return m_source && m_source->RestartAfterEnd();
}

bool AcqCoreStethoscope::Init(ErrorList& errors, const std::vector<std::uint8_t>& selection)
{
    std::lock_guard guard(m_deviceLock);
    ResetPlayback();
    m_selected = selection;
    // Set after ResetPlayback, which would clear it again.
    m_needsSetup = true;
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        m_current[c].Reset();
        m_maximum[c].Reset();
    }
    ModuleSlot* slot = GetInstrument().GetModuleCount() > 0 ? GetInstrument().GetModule(0) : nullptr;
    int code = 0;
    if (!CreateSignalSource(slot, false, 0, true, code, errors)) {
        ResetPlayback();
        return false;
    }
    // Files and generators repeat their block numbers when they start over.
    SetCheckBlockNumbers(false);

    const std::uint32_t perModule = AcPerModule();
    ModuleSetup& setup = GetModuleSetup();
    setup = ModuleSetup{};
    setup.markOnRestart = false;
    setup.moduleIndex = slot->index;
    bool any = false;
    for (std::uint32_t c = 0; c < CHANNELS; ++c) {
        // Ultrasound measures just the first selected channel, numbered within its module: with 4
        // channels per module, selection 5 uses channel 1. An empty selection leaves no channel
        // and ends in the error below. Otherwise each AC channel the source has is measured,
        // whatever is selected for listening.
        const bool used = m_ultrasound ? !m_selected.empty() && m_selected.front() % perModule == c
                                       : m_source->HasAcChannel(static_cast<int>(c));
        setup.acUsed[c] = used;
        any = any || used;
    }
    if (!any) {
        errors.push_back(texts::Messages.NoMeasurableGraph);
        return false;
    }
    DeviceSetup& request = GetSourceRequest();
    request = DeviceSetup{};
    request.sampleRate = m_ultrasound ? ULTRASOUND_RATE : m_source->GetDefaultSampleRate();
    request.moduleIndex = setup.moduleIndex;
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        request.acOn[c] = setup.acUsed[c] ? 1 : 0;
    }
    setup.sampleRate = request.sampleRate;
    if (!m_source->CheckChannels(request)) {
        const std::int32_t refused = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        errors.push_back(k6120::BufferErrorText(&refused));
        return false;
    }
    return true;
}

bool AcqCoreStethoscope::Start()
{
    // A watcher of an earlier run ends with that run's loop.
    StopMeasLoop();
    m_watcher.Join();
    {
        // The lock covers only the reset of the last run's stop flag and error; it is released
        // before the loop starts, as the hooks need it.
        std::lock_guard guard(m_deviceLock);
        m_stopping = false;
        m_audioError.Clear();
    }
    if (!StartMeasLoop()) {
        return false;
    }
    m_watcher.Start(*this, 0);
    return true;
}

// Does not wait for the loop to end. The output is stopped but not destroyed, because
// OnBlockComplete may be using it outside the lock; it goes in OnLoopEnd.
void AcqCoreStethoscope::Stop()
{
    std::lock_guard guard(m_deviceLock);
    if (m_audio) {
        m_audio->Stop();
    }
    m_stopping = true;
    UserTermination(false);
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        m_current[c].value = 0.0;
        m_maximum[c].value = 0.0;
    }
}

void AcqCoreStethoscope::SetSetup(const std::vector<std::uint8_t>& selection)
{
    std::lock_guard guard(m_deviceLock);
    // An unchanged selection is ignored, so repeated calls do not interrupt the sound.
    if (selection != m_selected) {
        m_selected = selection;
        m_needsSetup = true;
    }
}

void AcqCoreStethoscope::SetPlaybackSpeed(double speed)
{
    std::lock_guard guard(m_deviceLock);
    if (speed != m_speed) {
        m_speed = speed;
        m_needsSetup = true;
    }
}

double AcqCoreStethoscope::GetPlaybackSpeed() const
{
    std::lock_guard guard(m_deviceLock);
    return m_speed;
}

AudioError AcqCoreStethoscope::GetAudioError() const
{
    std::lock_guard guard(m_deviceLock);
    return m_audioError;
}

void AcqCoreStethoscope::GetResult(UltrasoundResult& out) const
{
    std::lock_guard guard(m_deviceLock);
    out = m_result;
}

// Reading has a side effect: it returns the maximum since the last call and restarts it from the
// current block. After block levels 2, 5 and 3 a call returns 5, and the maximum continues from 3.
// A second reader would therefore take peaks away from the first.
void AcqCoreStethoscope::GetChannelValues(ChannelReading* out, std::size_t count)
{
    std::lock_guard guard(m_deviceLock);
    for (std::size_t c = 0; c < std::min<std::size_t>(count, CHANNELS); ++c) {
        out[c] = m_maximum[c];
        m_maximum[c] = m_current[c];
    }
}

int AcqCoreStethoscope::GetPlayerDelay() const
{
    std::lock_guard guard(m_deviceLock);
    if (SourceRestartsItself() || !m_audio) {
        return -1;
    }
    return m_audio->GetState();
}

// True while an output object exists, so it can still be true after Stop until the loop has ended.
bool AcqCoreStethoscope::IsPlaying() const
{
    std::lock_guard guard(m_deviceLock);
    return m_audio != nullptr;
}

bool AcqCoreStethoscope::IsPaced() const
{
    std::lock_guard guard(m_deviceLock);
    return m_pacer != nullptr;
}

std::vector<std::uint8_t> AcqCoreStethoscope::GetPlayingChannels() const
{
    std::lock_guard guard(m_deviceLock);
    return m_playing;
}

void AcqCoreStethoscope::OnSetupDone()
{
    std::lock_guard guard(m_deviceLock);
    // SetUpPlayback reads the factors set below, so the first block after a set-up must build the
    // playback anew.
    m_needsSetup = true;
    SetSettleBlocks(0);
    SetWaitSeconds(1);
    const RecordInfo& header = m_source->GetHeader();
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        const k6120::SensorSettings& sensor = header.sensors[c];
        std::wstring unit;
        const k6120::Unit sensorUnit = sensor.GetUnit();
        PrintUnitText(unit, &sensorUnit);
        // Both readings get the same factor and unit, since GetChannelValues later copies one over
        // the other; the maximum also takes over the current fault flags.
        for (ChannelReading* reading : {&m_maximum[c], &m_current[c]}) {
            reading->factor = sensor.GetSensitivity() / 1000.0;
            reading->unit = unit;
            reading->icpError = m_current[c].icpError;
            reading->overload = m_current[c].overload;
        }
    }
}

// Under the device lock, on the loop thread.
void AcqCoreStethoscope::SetUpPlayback(std::uint32_t samples)
{
    ResetPlayback();
    const std::uint32_t perModule = AcPerModule();
    m_playing.clear();
    // The output takes at most two channels, so further selections are not played. With 4 channels
    // per module, selections 5 and 6 become 1 and 2.
    for (std::size_t i = 0; i < m_selected.size() && i < 2; ++i) {
        m_playing.push_back(static_cast<std::uint8_t>(m_selected[i] % perModule));
    }
    const std::uint32_t rate = GetReader().GetSampleRate();
    // The speakers play at the source's rate over its time-base factor (1 for the sources that
    // make their samples themselves), truncated.
    const auto audioRate = static_cast<std::uint32_t>(static_cast<double>(rate) / m_source->GetHeader().GetTimeBaseFactor());
    const bool restarts = SourceRestartsItself();
    std::array<const double*, 2> buffers{nullptr, nullptr};
    std::array<double, 2> factors{1.0, 1.0};
    if (m_ultrasound) {
        m_demodulator = std::make_unique<UltrasoundDemodulator>(static_cast<double>(rate), samples);
        m_result.levelFactor = 0.0;
        if (!m_playing.empty()) {
            const k6120::Unit pascal(k6120::UNIT_ID_PASCAL, k6120::PREFIX_NONE);
            double scale = 1.0;
            const k6120::Unit unit = m_source->GetHeader().sensors[std::min<std::size_t>(m_playing[0], 3)].GetUnit();
            // The factor is 0 when the sensor's unit cannot be converted to pascal.
            m_result.levelFactor = k6120::CanConvert(pascal, unit, scale) ? 0.001 * scale : 0.0;
            buffers[0] = m_demodulator->GetOutput();
            factors[0] = m_current[std::min<std::size_t>(m_playing[0], 3)].factor;
        }
    } else {
        for (std::size_t i = 0; i < m_playing.size(); ++i) {
            // Sized before its address is taken, since assign may move the storage. Later blocks
            // are copied in place, which keeps the address given to the output valid.
            m_playBuffers[i].assign(samples, 0.0);
            buffers[i] = m_playBuffers[i].data();
            factors[i] = m_current[std::min<std::size_t>(m_playing[i], 3)].factor;
        }
    }
    m_audio = std::make_unique<AudioOutput>();
    AudioError error;
    if (!m_audio->Open(audioRate, m_speed, static_cast<std::int32_t>(samples), buffers[0], factors[0], buffers[1],
                       factors[1], restarts, error)) {
        // Also clears m_needsSetup, so a failed open is not repeated with every block but only
        // after a new set-up or a changed selection or speed.
        ResetPlayback();
        // The first error of a run is kept until Start clears it.
        if (m_audioError.step == 0) {
            m_audioError = error;
        }
        // Without an output there is no WaitPlayed to hold the loop back, so a source that
        // restarts itself is paced by the clock instead, if recPlaySpeed is 1.
        if (restarts && globals.recPlaySpeed == 1) {
            m_pacer = std::make_unique<RealTimePacer>(m_sleep);
            m_pacer->Start(PacedSource{rate, samples}, nullptr, true);
        }
        appLog.WriteFormatted(-1, L"AcqCoreStethoscope: no sound output (%s), %s", error.GetStepText(),
                              std::wstring(m_pacer ? L"paced" : L"not paced"));
    }
    m_needsSetup = false;
}

// Runs on the loop thread for each block: waits for the output, rebuilds the playback if asked,
// feeds the sound, paces, then updates the levels.
void AcqCoreStethoscope::OnBlockComplete()
{
    DeviceDataReader& reader = GetReader();
    const std::uint32_t samples = reader.GetSamplesPerChannel();
    bool stopping = false;
    AudioOutput* audio = nullptr;
    {
        std::lock_guard guard(m_deviceLock);
        stopping = m_stopping;
        audio = m_audio.get();
    }
    // Only this thread replaces the output, so it stays valid outside the lock.
    if (!stopping && audio != nullptr) {
        audio->WaitPlayed();
    }
    RealTimePacer* pacer = nullptr;
    {
        std::lock_guard guard(m_deviceLock);
        if (m_needsSetup) {
            SetUpPlayback(samples);
        }
        if (m_audio) {
            if (!m_ultrasound) {
                for (std::size_t i = 0; i < m_playing.size(); ++i) {
                    const double* channel = reader.GetChannel(std::min<int>(m_playing[i], 3));
                    std::copy(channel, channel + samples, m_playBuffers[i].begin());
                }
            }
            AudioError error;
            if (!m_audio->Feed(error)) {
                // The output is closed after a failed feed; later blocks still update the levels
                // without sound.
                ResetPlayback();
                if (m_audioError.step == 0) {
                    m_audioError = error;
                }
            }
        }
        // Read after the set-up and feed above, as both can create or drop the pacer.
        pacer = m_pacer.get();
    }
    // The pacer's wait does not hold the screen off the levels.
    if (pacer != nullptr) {
        pacer->WaitNextBlock();
    }

    std::lock_guard guard(m_deviceLock);
    const ProcessorChannelStatus& status = reader.GetChannelStatus();
    if (m_ultrasound && m_demodulator && !m_playing.empty()) {
        const std::size_t first = m_playing[0];
        // Runs after Feed, so the output is fed before this block's demodulated samples are made.
        m_demodulator->Step(reader.GetChannel(static_cast<int>(std::min<std::size_t>(first, 3))), m_result);
        m_result.icpError = first < CHANNELS && status.faultA[first] ? 1 : 0;
        m_result.overload = first < CHANNELS && status.faultB[first] ? 1 : 0;
    }
    const int n = static_cast<int>(samples);
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        // Stop may have come before this block or during the waits. Both flags are checked so that
        // a block in progress does not overwrite the zeros Stop has set.
        if (stopping || m_stopping) {
            m_current[c].value = 0.0;
            m_maximum[c].value = 0.0;
            continue;
        }
        // The range is inclusive, 0 to n - 1; an empty block has no last index and counts as level
        // 0.
        const double level = n > 0 ? PeakOfRange(reader.GetChannel(static_cast<int>(c)), 0, n - 1, n, 0.0) : 0.0;
        m_current[c].value = level;
        m_maximum[c].value = std::max(m_maximum[c].value, level);
        for (ChannelReading* reading : {&m_current[c], &m_maximum[c]}) {
            reading->icpError = status.faultA[c] ? 1 : 0;
            reading->overload = status.faultB[c] ? 1 : 0;
        }
    }
}

// Closes the output and pacer; the demodulator stays until the next ultrasound set-up replaces it
// or the object is destroyed.
void AcqCoreStethoscope::OnLoopEnd()
{
    std::lock_guard guard(m_deviceLock);
    ResetPlayback();
}
