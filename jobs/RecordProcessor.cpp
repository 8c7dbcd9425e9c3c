/*
 * Turns the sample views of a measuring module into blocks of a recorder record and writes them,
 * with a preview record per block, to the project. Process quantizes the samples and collects them
 * until a block is full; ProcessBlock then tests the trigger, updates the live values and builds
 * the bytes. Until the trigger fires, finished blocks go into two rings, which Begin writes out
 * ahead of the triggering block. Setup and SetProject come before the first view, WriteTail closes
 * the record and Free drops the buffers. The live values are shared with other users and touched
 * only under their mutex.
 */
#include "jobs/RecordProcessor.hpp"

#include "buffers/BufferKinds.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/SampleEncoder.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <memory>
#include <new>

namespace k6120 {

namespace {

constexpr std::uint64_t PROCESSOR_TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t MAX_CODE = 8'388'607;
// Tail groups (0-based) of the channel warnings: ICP fault and overload of the AC channels,
// overload of the DC inputs.
constexpr std::size_t TAIL_ICP = 3;
constexpr std::size_t TAIL_AC_OVERLOAD = 4;
constexpr std::size_t TAIL_DC_OVERLOAD = 5;
constexpr std::size_t STATUS_SIZE = RecordFormat::TRAILER_MARK_SIZE;

// Converting a double outside the float range is undefined, so 1e300 and infinity become the
// largest float. NaN is taken out first because a clamp would let it through.
float SaturatedFloat(double value)
{
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The code of a value in mV: value / code step, limited to the 3-byte code range, cut toward 0.
std::int32_t Quantize(double mv, bool& clipped)
{
    const double step = RECORD_FULL_SCALE / static_cast<double>(MAX_CODE);
    double code = std::isnan(mv) ? 0.0 : mv / step;
    // A code that reaches the limit already counts as clipped. The range is symmetric, so
    // -8,388,608 is not produced. The flag is only ever set here, which lets a caller gather it
    // over many samples.
    if (!(code < static_cast<double>(MAX_CODE))) {
        code = static_cast<double>(MAX_CODE);
        clipped = true;
    } else if (!(code > -static_cast<double>(MAX_CODE))) {
        code = -static_cast<double>(MAX_CODE);
        clipped = true;
    }
    return static_cast<std::int32_t>(code);
}

// The value a reader decodes from a code: code × full scale / largest code.
double CodeValue(std::int32_t code) { return static_cast<double>(code) * RECORD_FULL_SCALE / static_cast<double>(MAX_CODE); }

}  // namespace

// ---- copiers

void RecordProcessor::CopierAc::Copy(const Block& block, RecordLive& live)
{
    // The AC places are packed: with channels 0 and 2 recorded, channel 2 fills place 1. The
    // block's own arrays stay indexed by channel.
    RecordLiveAc& place = live.ac[m_place];
    const double* samples = block.samples[m_channel];
    place.samples.resize(block.count);
    double low = 0.0;
    double high = 0.0;
    if (samples != nullptr && block.count > 0) {
        // Starting from the first sample keeps 0 out of the range when the signal does not touch
        // it: samples 5, 7, 6 give 5 and 7.
        low = samples[0];
        high = samples[0];
        double* to = place.samples.data();
        for (std::size_t i = 0; i < block.count; ++i) {
            const double x = samples[i];
            to[i] = x;
            low = x < low ? x : low;
            high = x > high ? x : high;
        }
    } else {
        std::fill(place.samples.begin(), place.samples.end(), 0.0);
    }
    place.minimum = low;
    place.maximum = high;
    place.icpError = block.icpFault[m_channel] != 0;
    place.overload = block.overload[m_channel] != 0;
    // The error flag follows the current block, while the latch stays set once a block had the
    // fault.
    place.icpLatch = place.icpLatch || place.icpError;
    place.overloadLatch = place.overloadLatch || place.overload;
}

void RecordProcessor::CopierDc::Copy(const Block& block, RecordLive& live)
{
    // Unlike the AC places, the DC places are indexed by the channel number itself, with gaps for
    // disabled channels.
    RecordLiveDc& place = live.dc[m_channel];
    place.value = block.dcValues[m_channel];
    place.overload = block.dcOverload[m_channel] != 0;
    place.overloadLatch = place.overloadLatch || place.overload;
}

void RecordProcessor::CopierTacho::Copy(const Block& block, RecordLive& live) { live.speed = block.speed; }

// ---- rings

bool RecordProcessor::Ring::Allocate(std::uint64_t count, std::size_t size)
{
    Clear();
    // No history is a valid request: the ring stays absent, and Put and WriteRing then do nothing.
    if (count == 0 || size == 0) {
        return true;
    }
    // Tested by division, since the product of count and size could wrap around and give a buffer
    // that is too small.
    if (count > std::numeric_limits<std::size_t>::max() / size) {
        return false;
    }
    try {
        // Not zeroed: only what a block wrote is ever read back.
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(count) * size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    blocks = count;
    recordSize = size;
    return true;
}

// The place is the slot written next, and after the first wrap also the oldest one. In a ring of
// 3, the fourth record overwrites slot 0 and leaves place 1, so the order by age is 1, 2, 0. The
// record must have the size given to Allocate.
void RecordProcessor::Ring::Put(const std::uint8_t* record)
{
    if (bytes == nullptr) {
        return;
    }
    std::memcpy(bytes.get() + static_cast<std::size_t>(place) * recordSize, record, recordSize);
    if (++place >= blocks) {
        place = 0;
        wrapped = true;
    }
}

void RecordProcessor::Ring::Clear()
{
    bytes.reset();
    blocks = 0;
    recordSize = 0;
    place = 0;
    wrapped = false;
}

// ---- the processor

RecordProcessor::~RecordProcessor() { Free(); }

bool RecordProcessor::Setup(const RecordWriterSetup& setup)
{
    // A second set-up continues the record begun by the first (a restarted module): its first
    // block restarts the status counter and is marked in the status.
    if (m_setUpOnce) {
        m_restart = true;
    } else {
        m_setUpOnce = true;
    }
    m_setup = setup;
    m_live = setup.live;
    // The record rate counts only when it is positive and below the sample rate; with 25600 and 0
    // the result is 25600. Nothing is resampled in this class, so the views have to arrive at the
    // rate chosen here.
    const double rate = setup.recordRate > 0.0 && setup.recordRate < setup.sampleRate ? setup.recordRate : setup.sampleRate;
    const RecordInfo previous = m_info;
    m_info = RecordInfo{};
    m_info.format = setup.settings;
    m_info.format.sampleRate = rate > 0.0 ? static_cast<std::int32_t>(std::lround(rate)) : 0;
    m_info.groupsPerBlock = setup.groupsPerBlock;
    m_info.trailerSize = static_cast<std::uint32_t>(STATUS_SIZE);
    m_info.inputNumbers = {0, 1, 2, 3};
    m_info.sensors = setup.sensors;
    m_info.dcChannels = setup.dcChannels;
    if (m_begun) {
        // The record's layout is fixed once begun.
        m_info = previous;
    }

    m_channels.clear();
    m_copiers.clear();
    m_previewValues.clear();
    m_read.fill(false);
    {
        // Held over the reset and the refill, so that a user of the live values who takes the
        // mutex does not see a half-made channel list.
        std::unique_lock<std::recursive_mutex> guard;
        if (m_live != nullptr) {
            guard = std::unique_lock(m_live->Mutex());
            m_live->ResetLive();
        }
        RecordLive scratch;
        RecordLive& live = m_live != nullptr ? m_live->Live() : scratch;
        for (std::uint32_t c = 0; c < 4; ++c) {
            // A record once begun keeps its channels: a channel the restarted module no longer
            // delivers is recorded as zeros.
            const bool on = m_begun ? m_info.format.acEnabled[c] != 0
                                    : setup.moduleAcOn[c] != 0 && setup.settings.acEnabled[c] != 0;
            m_info.format.acEnabled[c] = on ? 1 : 0;
            const double sensitivity = setup.sensors[c].sensitivity;
            // Set for disabled channels too, because the trigger channel may be one that is not
            // recorded. The fallback to 1 keeps the later multiplication and division by this
            // factor defined.
            m_mvPerUnit[c] = std::isfinite(sensitivity) && sensitivity > 0.0 ? sensitivity : 1.0;
            if (!on) {
                continue;
            }
            // The number of channels so far is the index of the new place. The copier below takes
            // the same number, so the channel may be added to the list only after both.
            RecordLiveAc& place = live.ac[m_channels.size()];
            place.on = true;
            place.channel = c;
            place.unit = setup.sensors[c].unit;
            place.sensitivity = m_mvPerUnit[c];
            place.samples.assign(RecordFormat::GetSamplesPerBlock(m_info), 0.0);
            m_copiers.push_back(std::make_unique<CopierAc>(c, m_channels.size()));
            m_channels.push_back(c);
            m_read[c] = true;
        }
        for (std::uint32_t c = 0; c < 4; ++c) {
            const bool on = m_begun ? m_info.format.dcEnabled[c] != 0 : setup.settings.dcEnabled[c] != 0;
            m_info.format.dcEnabled[c] = on ? 1 : 0;
            if (!on) {
                continue;
            }
            RecordLiveDc& place = live.dc[c];
            place.on = true;
            place.channel = c;
            place.scale = setup.dcChannels[c].sensitivity;
            place.offset = setup.dcChannels[c].offset;
            place.unit = setup.dcChannels[c].unit;
            m_copiers.push_back(std::make_unique<CopierDc>(c));
        }
        const bool tacho = m_begun ? m_info.format.speedEnabled != 0 : setup.settings.speedEnabled != 0;
        m_info.format.speedEnabled = tacho ? 1 : 0;
        if (tacho) {
            live.speedOn = true;
            m_copiers.push_back(std::make_unique<CopierTacho>());
        }
        // The preview record's order: speed, DC values, minimum and maximum per AC place.
        if (tacho) {
            m_previewValues.emplace_back(PreviewSource::Speed, 0);
        }
        for (std::uint32_t c = 0; c < 4; ++c) {
            if (m_info.format.dcEnabled[c] != 0) {
                m_previewValues.emplace_back(PreviewSource::Dc, c);
            }
        }
        for (std::size_t p = 0; p < m_channels.size(); ++p) {
            m_previewValues.emplace_back(PreviewSource::AcMin, p);
            m_previewValues.emplace_back(PreviewSource::AcMax, p);
        }
    }
    // The amplitude trigger's channel is read even when it is not recorded.
    const RecordTrigger& trigger = setup.trigger;
    if (trigger.startOfRec == RECORDER_TRIGGER_AMPLITUDE) {
        m_read[trigger.trigChannel % 4] = true;
    }
    // One float per entry: speed, one DC channel and two AC places give 1 + 1 + 2 x 2 = 6 floats,
    // or 24 bytes per block.
    m_preview.assign(m_previewValues.size(), 0.0f);
    m_samplesPerBlock = static_cast<std::size_t>(RecordFormat::GetSamplesPerBlock(m_info));
    m_output.assign(static_cast<std::size_t>(RecordFormat::GetBlockSize(m_info)), 0);
    // Has to follow the choice of the channels to read and the block size, which decide the
    // buffers. A partly collected block from before a restart is dropped.
    ResetPending();

    // Whole ticks of 100 ns: 1024 samples at 2000 Hz last 5,120,000 ticks, or 0.512 s. A length of
    // 0 ticks below means that the record has no time limit.
    m_blockDuration = m_info.format.sampleRate > 0
                          ? m_samplesPerBlock * PROCESSOR_TICKS_PER_SECOND / static_cast<std::uint64_t>(m_info.format.sampleRate)
                          : 0;
    m_recordLength = m_blockDuration > 0 ? RecordFormat::MinutesToTicks(trigger.recordLength) : 0;
    if (m_blockDuration == 0) {
        appLog.WriteFormatted(0, L"RecordProcessor::Setup: a block of %u samples at %d Hz lasts no time: no history, no length",
                              static_cast<unsigned>(m_samplesPerBlock), m_info.format.sampleRate);
    }
    // Once the trigger has fired, a restart keeps the trigger state and the time already recorded,
    // and no history is needed any more. Before that, a new set-up starts the history afresh.
    if (m_started) {
        return true;
    }
    m_preTriggerTime = 0;
    m_data.Clear();
    m_previewRing.Clear();
    if (trigger.startOfRec != RECORDER_TRIGGER_FREERUN) {
        m_level.SetupSimple(static_cast<double>(trigger.trigLevel));
        // B = pre-trigger minutes x 600,000,000 / block duration; a count no memory holds fails.
        const long double history = trigger.pretrig > 0.0f ? static_cast<long double>(trigger.pretrig) * 600'000'000.0L : 0.0L;
        // Half a minute is 300,000,000 ticks; with blocks of 5,120,000 ticks that gives 58.6, cut
        // to 58 blocks. A count of 1e15 or more is replaced by the largest number, which Allocate
        // refuses.
        const long double count = m_blockDuration > 0 ? history / static_cast<long double>(m_blockDuration) : 0.0L;
        const std::uint64_t blocks = count < 1.0e15L ? static_cast<std::uint64_t>(count) : std::numeric_limits<std::uint64_t>::max();
        if (!m_data.Allocate(blocks, m_output.size()) ||
            !m_previewRing.Allocate(blocks, m_preview.size() * sizeof(float))) {
            appLog.WriteFormatted(0, L"RecordProcessor::Setup: no memory for %llu blocks of pre-trigger history",
                                  static_cast<unsigned long long>(blocks));
            m_data.Clear();
            m_previewRing.Clear();
            return false;
        }
    }
    // A record of DC values or speed alone passes, as those add copiers without adding an AC
    // channel.
    if (m_channels.empty() && m_copiers.empty()) {
        appLog.WriteFormatted(0, L"RecordProcessor::Setup: no channel selected");
        return false;
    }
    return true;
}

bool RecordProcessor::SetProject(IRecorderProject* project)
{
    // Another kind of project gives null and false, and Begin would then fail with
    // FileNotSpecified. The project is not owned: it has to live until WriteTail has run or Free
    // has forgotten it.
    m_project = dynamic_cast<ProjectRecorder*>(project);
    return m_project != nullptr;
}

void RecordProcessor::ResetPending()
{
    for (std::size_t c = 0; c < 4; ++c) {
        if (m_read[c]) {
            m_pending[c].assign(m_samplesPerBlock, 0.0);
            m_codes[c].assign(m_samplesPerBlock, 0);
        } else {
            m_pending[c].clear();
            m_codes[c].clear();
        }
    }
    m_marks.assign(m_samplesPerBlock, 0);
    m_fill = 0;
    m_block = Block{};
}

// Views and recorded blocks may differ in size. With 1024 samples per block, a first view of 1500
// completes one block and leaves 476 samples waiting for the next view. After the end of the
// record the result only tells whether it ended without an error.
bool RecordProcessor::Process(const RecordBlockView& view)
{
    if (m_done) {
        return m_lastError == 0;
    }
    if (m_samplesPerBlock == 0) {
        return true;
    }
    const std::uint64_t rate = m_info.format.sampleRate > 0 ? static_cast<std::uint64_t>(m_info.format.sampleRate) : 0;
    for (std::size_t c = 0; c < 4; ++c) {
        // Fault flags are gathered over all views that share a block, so a short fault is not
        // lost. DC values and speed are simply those of the latest view.
        m_block.icpFault[c] |= view.icpFault[c];
        m_block.overload[c] |= view.overload[c];
        m_block.dcOverload[c] |= view.dcOverload[c];
    }
    m_block.dcValues = view.dcValues;
    m_block.speed = view.speed;
    std::size_t i = 0;
    while (i < view.count) {
        if (m_fill == 0) {
            // A block that begins inside a view gets the time of its own first sample: at 2000 Hz,
            // sample 1024 lies 5,120,000 ticks after the start of the view.
            m_pendingTime = view.time + (rate > 0 ? i * PROCESSOR_TICKS_PER_SECOND / rate : 0);
            m_pendingBias = view.bias;
        }
        const std::size_t take = std::min(view.count - i, m_samplesPerBlock - m_fill);
        for (std::size_t c = 0; c < 4; ++c) {
            if (!m_read[c]) {
                continue;
            }
            // The block holds what a reader of the record decodes: the samples on the code grid.
            const std::span<const double> from = view.channels[c];
            double* to = m_pending[c].data() + m_fill;
            std::int32_t* codes = m_codes[c].data() + m_fill;
            const double mv = m_mvPerUnit[c];
            bool clipped = false;
            for (std::size_t k = 0; k < take; ++k) {
                // A channel whose span is empty or too short is recorded as code 0 for the samples
                // it lacks.
                const std::int32_t code = Quantize(i + k < from.size() ? from[i + k] * mv : 0.0, clipped);
                codes[k] = code;
                to[k] = CodeValue(code);
            }
            if (clipped) {
                m_clipped[c] = true;
            }
        }
        for (std::size_t k = 0; k < take; ++k) {
            m_marks[m_fill + k] = i + k < view.marks.size() && view.marks[i + k] != 0 ? 1 : 0;
        }
        m_fill += take;
        i += take;
        if (m_fill < m_samplesPerBlock) {
            break;
        }
        // The status comes from the view that completes the block, while time and bias come from
        // the view that began it.
        const bool written = ProcessBlock(m_pendingTime, m_pendingBias, view.status);
        m_fill = 0;
        // The rest of this module block belongs to the next recorded block.
        const bool rest = i < view.count;
        m_block.icpFault = rest ? view.icpFault : std::array<std::uint8_t, 4>{};
        m_block.overload = rest ? view.overload : std::array<std::uint8_t, 4>{};
        m_block.dcOverload = rest ? view.dcOverload : std::array<std::uint8_t, 4>{};
        // After an error or at the full record length, the rest of the view is left out.
        if (!written || m_done) {
            return written;
        }
    }
    return true;
}

bool RecordProcessor::TestTrigger()
{
    switch (m_setup.trigger.startOfRec) {
    case RECORDER_TRIGGER_EXTERNAL:
        return std::any_of(m_marks.begin(), m_marks.end(), [](std::uint8_t m) { return m != 0; });
    case RECORDER_TRIGGER_AMPLITUDE: {
        // Every sample goes through the detector: a crossing late in the block must not be
        // missed, and the detector's state follows the whole signal.
        const std::vector<double>& samples = m_pending[m_setup.trigger.trigChannel % 4];
        const double mv = m_mvPerUnit[m_setup.trigger.trigChannel % 4];
        bool fired = false;
        for (const double x : samples) {
            // The detector call has to stand on the left of the "or", as otherwise it would be
            // skipped after the first hit. The collected samples are in mV, so the division brings
            // them back to the sensor's unit, in which the level is compared.
            fired = m_level.Process(x / mv) || fired;
        }
        return fired;
    }
    default:
        return true;
    }
}

bool RecordProcessor::Begin(std::uint64_t time, std::int32_t bias)
{
    if (m_project == nullptr) {
        Fail(FileErrorCode::FileNotSpecified);
        return false;
    }
    // The record starts where its history starts, not at the trigger. The comparison keeps the
    // unsigned difference from wrapping around.
    const std::uint64_t start = time >= m_preTriggerTime ? time - m_preTriggerTime : 0;
    const int code = m_project->StartRecordingAt(m_info, start, bias);
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"RecordProcessor::Process: %s: the record could not be begun (%d)", m_project->GetPath(),
                              code);
        Fail(code);
        return false;
    }
    // Set before the history is written, so that WriteTail still closes the record if that writing
    // fails.
    m_begun = true;
    // The history counts towards the record length.
    m_recordedTime = m_preTriggerTime;
    // The history, oldest first.
    if (!WriteRing(m_data, true) || !WriteRing(m_previewRing, false)) {
        return false;
    }
    m_data.Clear();
    m_previewRing.Clear();
    return true;
}

bool RecordProcessor::WriteRing(const Ring& ring, bool data)
{
    if (!ring.Present()) {
        return true;
    }
    const std::uint8_t* base = ring.bytes.get();
    const std::size_t size = ring.recordSize;
    auto write = [&](std::uint64_t from, std::uint64_t to) {
        if (to <= from) {
            return true;
        }
        const std::size_t bytes = static_cast<std::size_t>(to - from) * size;
        const std::uint8_t* at = base + static_cast<std::size_t>(from) * size;
        // Written in pieces the stream's 32-bit counts can carry.
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t piece = std::min<std::size_t>(bytes - done, std::size_t{1} << 30);
            const bool ok = data ? m_project->WriteData(at + done, static_cast<std::uint32_t>(piece))
                                 : m_project->WritePreview(at + done, static_cast<std::uint32_t>(piece));
            if (!ok) {
                return false;
            }
            done += piece;
        }
        if (data) {
            // Only the data ring counts; the preview ring holds the same blocks and would count
            // them twice.
            m_blocks += to - from;
        }
        return true;
    };
    // A ring of 3 with place 1 is written as slots 1 to 2, then slot 0. One that has just become
    // full has place 0, so the second part is empty. Without a wrap only the slots before the
    // place hold records.
    const bool ok = ring.wrapped ? write(ring.place, ring.blocks) && write(0, ring.place) : write(0, ring.place);
    if (!ok) {
        appLog.WriteFormatted(0, L"RecordProcessor::Process: %s: the pre-trigger history was not written",
                              m_project->GetPath());
        m_writeFailed = true;
        Fail(FileErrorCode::Write);
    }
    return ok;
}

bool RecordProcessor::ProcessBlock(std::uint64_t time, std::int32_t bias, std::span<const std::uint8_t> status)
{
    if (m_done) {
        return m_lastError == 0;
    }
    // Tested before the block is stored, so the triggering block is written after the history and
    // is not part of it.
    if (!m_started && TestTrigger()) {
        m_started = true;
        if (!Begin(time, bias)) {
            return false;
        }
    }
    if (m_started) {
        m_recordedTime += m_blockDuration;
        // The current block is counted before it is written, so the block that reaches the length
        // is still recorded. One minute with blocks of 5,120,000 ticks ends after 118 blocks, a
        // little over the limit.
        if (m_recordLength > 0 && m_recordedTime >= m_recordLength) {
            m_done = true;
        }
    } else if (m_data.Present() && !m_data.wrapped) {
        // Grows only until the ring is full. The wrap is set by Put later in this method, so a
        // ring of 3 counts exactly three blocks.
        m_preTriggerTime += m_blockDuration;
    }

    m_block.count = m_samplesPerBlock;
    for (std::size_t c = 0; c < 4; ++c) {
        m_block.samples[c] = m_read[c] ? m_pending[c].data() : nullptr;
    }
    {
        std::unique_lock<std::recursive_mutex> guard;
        RecordLive scratch;
        if (m_live != nullptr) {
            guard = std::unique_lock(m_live->Mutex());
        }
        RecordLive& live = m_live != nullptr ? m_live->Live() : scratch;
        // The copiers have to run first, because the latches and the preview values below are read
        // from the live places.
        for (const auto& copier : m_copiers) {
            copier->Copy(m_block, live);
        }
        live.recordedTime = static_cast<std::int64_t>(m_recordedTime);
        live.recordLength = static_cast<std::int64_t>(m_recordLength);
        live.waitingForTrigger = !m_started;
        if (m_live != nullptr) {
            m_live->UpdateLive();
        }
        for (std::size_t p = 0; p < m_channels.size(); ++p) {
            // The processor keeps latches of its own, since Setup resets the live ones on a
            // restart and the scratch object lasts for only one block.
            m_icpLatch[m_channels[p]] |= live.ac[p].icpError ? 1 : 0;
            m_overloadLatch[m_channels[p]] |= live.ac[p].overload ? 1 : 0;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            m_dcOverloadLatch[c] |= m_info.format.dcEnabled[c] != 0 && live.dc[c].overload ? 1 : 0;
        }
        // The preview takes the buffer's values: minimum and maximum of each AC place.
        std::size_t k = 0;
        for (const auto& [source, index] : m_previewValues) {
            double value = 0.0;
            switch (source) {
            case PreviewSource::Speed: value = live.speed; break;
            case PreviewSource::Dc: value = live.dc[index].value; break;
            case PreviewSource::AcMin: value = live.ac[index].minimum; break;
            case PreviewSource::AcMax: value = live.ac[index].maximum; break;
            }
            m_preview[k++] = SaturatedFloat(value);
        }
    }
    BuildBlock(status);
    // Beyond the full scale the codes clip: the channel counts as overloaded in the tail.
    for (std::size_t c = 0; c < 4; ++c) {
        if (m_clipped[c] && m_info.format.acEnabled[c] != 0) {
            m_overloadLatch[c] = 1;
        }
    }
    // Cleared for each block, as the flags cover only the samples collected for this one.
    m_clipped.fill(false);

    const auto* preview = reinterpret_cast<const std::uint8_t*>(m_preview.data());
    const std::size_t previewBytes = m_preview.size() * sizeof(float);
    if (m_started) {
        // The data block goes before its preview, and the block is counted only when both are
        // written.
        if (m_writeFailed || !m_project->WriteData(m_output.data(), static_cast<std::uint32_t>(m_output.size())) ||
            !m_project->WritePreview(preview, static_cast<std::uint32_t>(previewBytes))) {
            appLog.WriteFormatted(0, L"RecordProcessor::Process: %s: block %llu not written", m_project->GetPath(),
                                  static_cast<unsigned long long>(m_blocks));
            m_writeFailed = true;
            Fail(FileErrorCode::Write);
            return false;
        }
        ++m_blocks;
    } else {
        // The rings take the finished bytes, so Begin can write the history without building it
        // again.
        m_data.Put(m_output.data());
        m_previewRing.Put(preview);
    }
    return true;
}

// Each frame holds 3 bytes per recorded channel, lowest byte first, in the order of the channel
// list. A byte with the tacho marks closes every group, even when the tacho is not recorded.
void RecordProcessor::BuildBlock(std::span<const std::uint8_t> status)
{
    std::uint8_t* out = m_output.data();
    for (std::size_t group = 0; group < m_info.groupsPerBlock; ++group) {
        const std::size_t first = group * RecordFormat::SAMPLES_PER_GROUP;
        std::uint8_t marks = 0;
        for (std::size_t frame = 0; frame < RecordFormat::SAMPLES_PER_GROUP; ++frame) {
            const std::size_t index = first + frame;
            for (const std::uint32_t c : m_channels) {
                // The unsigned form keeps the two's complement bits, so code -2 is stored as FE FF
                // FF.
                const auto bits = static_cast<std::uint32_t>(m_codes[c][index]);
                out[0] = static_cast<std::uint8_t>(bits & 0xFF);
                out[1] = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
                out[2] = static_cast<std::uint8_t>((bits >> 16) & 0xFF);
                out += RecordFormat::BYTES_PER_SAMPLE;
            }
            // Frame 0 sets the lowest bit: marks at frames 0 and 3 give 1 + 8 = 9. One byte holds
            // the whole group, so a group cannot have more than 8 frames.
            marks = static_cast<std::uint8_t>(marks | (m_marks[index] != 0 ? 1u << frame : 0u));
        }
        *out++ = marks;
    }
    // The device status of the source block behind the groups, with this record's counter.
    std::uint8_t* head = out;
    // Zeros remain when the view brings no complete status.
    std::memset(head, 0, m_info.trailerSize);
    if (status.size() >= STATUS_SIZE) {
        std::memcpy(head, status.data(), STATUS_SIZE);
    }
    head[0] = 'K';
    head[1] = 'M';
    head[2] = '7';
    if (m_restart) {
        // The first block after a restart: the counter starts again and the mark is broken, so
        // that a reader sees where the signal is not continuous.
        m_restart = false;
        m_counter = 0;
        head[0] = 0;
    }
    // The counter also runs for blocks kept in the rings, so it goes on without a jump from the
    // history to the triggering block. It is stored in one byte, so 255 is followed by 0.
    head[3] = m_counter++;
    std::uint8_t check = 0;
    // The last byte is the XOR of all bytes before it, so it has to be computed after the mark and
    // the counter are in place. With counter 0 and zeros elsewhere, 4B ^ 4D ^ 37 gives 31 (hex). A
    // broken mark is covered too, so the check still fits.
    for (std::size_t i = 0; i + 1 < STATUS_SIZE; ++i) {
        check ^= head[i];
    }
    head[STATUS_SIZE - 1] = check;
}

void RecordProcessor::Fail(int error)
{
    m_done = true;
    // The first error is kept, as later ones are often only its consequence.
    if (error != FileErrorCode::NoError && m_lastError == 0) {
        m_lastError = error;
    }
}

void RecordProcessor::WriteTail()
{
    // Does nothing without a begun record, and so nothing on a second call. Samples still waiting
    // for a full block are not written; the data consists of whole blocks.
    if (!m_begun || m_project == nullptr) {
        return;
    }
    RecordTail tail;
    tail.flag = m_setup.pathStatus;
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (m_live != nullptr) {
            guard = std::unique_lock(m_live->Mutex());
            const RecordLive& live = m_live->Live();
            for (const RecordLiveAc& place : live.ac) {
                if (place.on && place.channel < 4) {
                    // The live places are packed, so their channel number leads back to the latch
                    // of the right channel.
                    m_icpLatch[place.channel] |= place.icpLatch ? 1 : 0;
                    m_overloadLatch[place.channel] |= place.overloadLatch ? 1 : 0;
                }
            }
            for (std::size_t c = 0; c < 4; ++c) {
                m_dcOverloadLatch[c] |= live.dc[c].on && live.dc[c].overloadLatch ? 1 : 0;
            }
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        // Channels that are not recorded report 0, including one that is read only for the
        // trigger.
        const bool ac = m_info.format.acEnabled[c] != 0;
        tail.groups[TAIL_ICP][c] = ac ? m_icpLatch[c] : 0;
        tail.groups[TAIL_AC_OVERLOAD][c] = ac ? m_overloadLatch[c] : 0;
        tail.groups[TAIL_DC_OVERLOAD][c] = m_info.format.dcEnabled[c] != 0 ? m_dcOverloadLatch[c] : 0;
    }
    const int code = m_project->StopRecording(tail);
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"RecordProcessor::WriteTail: %s: the tail could not be written (%d)",
                              m_project->GetPath(), code);
        // An error from the recording itself outranks one from closing it.
        if (m_lastError == 0) {
            m_lastError = code;
        }
    }
    m_begun = false;
}

// Writes nothing, so WriteTail has to come first: afterwards the project is forgotten and no tail
// can be written. With 0 samples per block, Process ignores further views.
void RecordProcessor::Free()
{
    m_project = nullptr;
    m_data.Clear();
    m_previewRing.Clear();
    for (std::size_t c = 0; c < 4; ++c) {
        m_pending[c] = {};
        m_codes[c] = {};
    }
    m_marks.clear();
    m_output.clear();
    m_copiers.clear();
    m_samplesPerBlock = 0;
    m_fill = 0;
}

// Connects the recorder to the program through hooks, so that callers work with the interfaces
// alone. The last two hooks make a new object on every call and hand its ownership to the caller.
std::vector<utils::HookRegistration> RegisterRecordWriter()
{
    RecordHooks& hooks = GetRecordHooks();
    std::vector<utils::HookRegistration> registrations;
    registrations.push_back(hooks.CreateRecorderProject.Register(
        [](const std::wstring& folder, const std::wstring& name) { return CreateRecorderProject(folder, name); }));
    registrations.push_back(hooks.NewRecorderProject.Register(
        []() -> std::unique_ptr<IRecorderProject> { return std::make_unique<ProjectRecorder>(); }));
    registrations.push_back(hooks.NewRecordWriter.Register(
        []() -> std::unique_ptr<IRecordWriter> { return std::make_unique<RecordProcessor>(); }));
    return registrations;
}

}  // namespace k6120
