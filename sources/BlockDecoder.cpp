/*
 * Turns raw blocks of packed 24-bit samples, tacho bits and trailer words into periods of scaled
 * samples, and also writes samples and trailers in the same format. Setup must come first for each
 * header, because it derives the block layout, the factors and the buffers that Decode relies on.
 * Decode then reads the trailer and the groups of a block, moving m_position through the period
 * buffers, and FinishPeriod hands them out once they are full. DC values go to their listeners
 * block by block, the samples and the tacho period by period. Overload and ICP flags are collected
 * over a period and then held for display.
 */
#include "sources/BlockDecoder.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// counts → mV at gain 1.0: 2^23 counts are 13800 mV.
constexpr double COUNTS_TO_MV = 1725.0 / 1048576.0;
constexpr double DC_WORD_SCALE = 6025.0 / 8192.0;
constexpr double BATTERY_SCALE = 8.55 / 65536.0;  // V per count

std::uint16_t BigEndianWord(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

// ---- block format

TrailerCheck CheckTrailer(const std::uint8_t* trailer)
{
    // The caller guarantees 16 readable bytes. The mark is tested first, so a block with neither a
    // right mark nor a right XOR reports the mark.
    if (trailer[0] != TRAILER_MARK[0] || trailer[1] != TRAILER_MARK[1] || trailer[2] != TRAILER_MARK[2]) {
        return TRAILER_BAD_MARK;
    }
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < BLOCK_TRAILER_SIZE - 1; ++i) {
        x ^= trailer[i];
    }
    return x == trailer[BLOCK_TRAILER_SIZE - 1] ? TRAILER_OK : TRAILER_BAD_XOR;
}

TrailerCheck CheckTrailerAt(std::span<const std::uint8_t> block, std::size_t offset)
{
    // The offset is compared first, because the unsigned subtraction after it would wrap round for
    // an offset past the end.
    if (offset > block.size() || block.size() - offset < BLOCK_TRAILER_SIZE) {
        return TRAILER_BAD_MARK;
    }
    return CheckTrailer(block.data() + offset);
}

bool FindTrailerFirst(std::span<const std::uint8_t> block)
{
    if (block.size() < BLOCK_TRAILER_SIZE) {
        return false;
    }
    // The end has priority: a block with a valid trailer at both ends counts as trailer last.
    if (CheckTrailerAt(block, block.size() - BLOCK_TRAILER_SIZE) == TRAILER_OK) {
        return false;
    }
    return CheckTrailerAt(block, 0) == TRAILER_OK;
}

void WriteTrailer(std::uint8_t* trailer, std::uint8_t flags, std::uint8_t icpBits,
                  const std::array<std::uint16_t, 4>& words)
{
    // Zeroing first gives the unread bytes 4 and 5 a fixed value, which the XOR covers too.
    std::fill(trailer, trailer + BLOCK_TRAILER_SIZE, 0);
    std::copy(std::begin(TRAILER_MARK), std::end(TRAILER_MARK), trailer);
    trailer[3] = flags;
    trailer[6] = icpBits;
    for (std::size_t i = 0; i < 4; ++i) {
        // Word 0 goes to bytes 7 and 8, word 3 to 13 and 14, high byte first: 0x1234 as word 0
        // gives 0x12, 0x34.
        trailer[7 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        trailer[8 + 2 * i] = static_cast<std::uint8_t>(words[i]);
    }
    // Must follow the other writes, since the XOR covers bytes 0 to 14.
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < BLOCK_TRAILER_SIZE - 1; ++i) {
        x ^= trailer[i];
    }
    trailer[BLOCK_TRAILER_SIZE - 1] = x;
}

void WriteSample(std::uint8_t* out, double counts)
{
    double clamped = std::clamp(counts, -static_cast<double>(SAMPLE_MAX), static_cast<double>(SAMPLE_MAX));
    // NaN compares false with both limits and so passes the clamp; lround has no usable result for
    // it.
    if (std::isnan(clamped)) {
        clamped = 0.0;
    }
    const auto v = static_cast<std::int32_t>(std::lround(clamped));
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
}

// The inverse of WriteSample for whole counts. Bytes FF FF FF give 0xFFFFFF; flipping bit 23
// leaves 0x7FFFFF, and subtracting 0x800000 gives -1.
std::int32_t ReadSample(const std::uint8_t* in)
{
    const auto u = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8)
                   | (static_cast<std::uint32_t>(in[2]) << 16);
    // Sign-extend bit 23.
    return static_cast<std::int32_t>(u ^ 0x800000u) - 0x800000;
}

// The word is signed: 0xFFFF is -1 and gives about -0.735, while 8192 gives 6025.
double DcWordValue(std::uint16_t word) { return static_cast<std::int16_t>(word) * DC_WORD_SCALE; }

// ---- decoder

void BlockDecoder::HeldFlags::Clear()
{
    raw.fill(false);
    shown.fill(false);
    counter.fill(0);
}

void BlockDecoder::HeldFlags::Hold(int count)
{
    // A raw flag shows and loads the counter; after it the flag shows while the counter, counted
    // down once per period, is positive: count further periods.
    for (std::size_t i = 0; i < 4; ++i) {
        if (raw[i]) {
            counter[i] = count;
            shown[i] = true;
        } else {
            // Tested before the countdown: with a count of 2, a flag raised in one period shows in
            // that period and the next two. With 0 it shows only in the period that raised it.
            shown[i] = counter[i] > 0;
            if (counter[i] > 0) {
                --counter[i];
            }
        }
    }
}

// An empty header gives the buffers and sizes defined values before the first real Setup.
BlockDecoder::BlockDecoder() { Setup(RecordInfo{}, false, false, false); }

// Starts a new transfer: period data, flags, counts and time go back to their start. Listeners, DC
// providers, the pulse processor, hold counts and the board-values option stay as they were set.
void BlockDecoder::Setup(const RecordInfo& header, bool trailerFirst, bool tachoSpeed, bool triplePeriod)
{
    m_header = header;
    m_tachoSpeed = tachoSpeed;
    // At 196608 Hz a block lasts 1/24 s, so three of them make a period of 24576 samples, or 1/8
    // s.
    m_periodSamples = (triplePeriod && header.sampleRate == 196608) ? 3 * BLOCK_SAMPLES_PER_BLOCK
                                                                     : BLOCK_SAMPLES_PER_BLOCK;
    for (const auto& listener : m_allListeners) {
        listener->OnHeader(m_header);
    }

    const auto period = static_cast<std::size_t>(m_periodSamples);
    for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
        const auto i = static_cast<std::size_t>(c);
        m_ac[i].assign(period, 0.0);
        const double sensitivity = header.sensors[i].GetSensitivity();
        // Physical units per count. At gain 1 and sensitivity 100, 1048576 counts are 1725 mV and
        // come out as 17.25. A sensitivity of 0 is taken as 1 to avoid dividing by zero.
        m_factor[i] = header.GetGain(c) * COUNTS_TO_MV / (sensitivity != 0.0f ? sensitivity : 1.0);
    }
    m_tacho.assign(period, 0);
    m_speed.assign(period, 0.0);
    m_icp.Clear();
    m_acOverload.Clear();
    m_dcOverload.Clear();
    m_dcValue.fill(0.0);
    m_board = BoardValues{};
    m_periodSpeed = 0.0;
    m_lastTachoBit = 0;
    m_totalTime = 0.0;
    m_periodCount = 0;
    m_rejected.fill(0);
    m_position = m_periodSamples;  // the first block starts a period

    // A channel takes the first position that carries its code: a header that repeats a code
    // must not make a frame longer than the group holds (one position per channel that is on).
    m_frameChannelCount = 0;
    for (int p = 0; p < RECORD_AC_CHANNELS; ++p) {
        const int code = header.channelCodes[static_cast<std::size_t>(p)];
        const auto taken = m_frameChannels.begin() + m_frameChannelCount;
        // The range test must precede the index into acOn. With channels 0 to 2 on, codes 2, 0, 2,
        // 1 give the frame order 2, 0, 1.
        if (code >= 0 && code < RECORD_AC_CHANNELS && header.acOn[static_cast<std::size_t>(code)] != 0 &&
            std::find(m_frameChannels.begin(), taken, code) == taken) {
            m_frameChannels[static_cast<std::size_t>(m_frameChannelCount++)] = code;
        }
    }
    // Eight frames of 3 bytes make 24 bytes per channel, plus the tacho byte. Four channels give
    // groups of 97 bytes, 99328 bytes of data and a block of 99344.
    m_groupSize = static_cast<std::size_t>(RecordFormat::GetChannelCount(header)) * 24 + 1;
    m_dataLength = m_groupSize * static_cast<std::size_t>(RECORD_GROUPS_PER_BLOCK);
    m_blockSize = static_cast<int>(m_dataLength + BLOCK_TRAILER_SIZE);
    m_trailerOffset = trailerFirst ? 0 : m_dataLength;
    m_dataOffset = trailerFirst ? BLOCK_TRAILER_SIZE : 0;

    m_tachoDelay.Setup(header.tachoDelay);
    m_tachoStarted = false;
    m_speedEstimator.Setup(header.sampleRate, header.tacho.ppr, header.tacho.minSpeedHz, 8, 10);
    m_blockTime = header.sampleRate != 0 ? static_cast<double>(BLOCK_SAMPLES_PER_BLOCK) / header.sampleRate : 0.0;
}

void BlockDecoder::AddAcListener(int channel, std::shared_ptr<AcBlockListener> listener)
{
    // The copy comes before the move, which leaves the pointer empty. The listener must not be
    // null, and one added after Setup hears of a header only at the next Setup.
    m_allListeners.push_back(listener);
    m_acListeners.emplace_back(channel, std::move(listener));
}

void BlockDecoder::AddDcListener(int channel, std::shared_ptr<DcBlockListener> listener)
{
    m_allListeners.push_back(listener);
    m_dcListeners.emplace_back(channel, std::move(listener));
}

// The channel is stored but does not select anything: FinishPeriod calls each tacho listener.
void BlockDecoder::AddTachoListener(int channel, std::shared_ptr<TachoBlockListener> listener)
{
    m_allListeners.push_back(listener);
    m_tachoListeners.emplace_back(channel, std::move(listener));
}

bool BlockDecoder::HasAcListener(int channel) const
{
    return std::any_of(m_acListeners.begin(), m_acListeners.end(),
                       [channel](const auto& entry) { return entry.first == channel; });
}

void BlockDecoder::ResetListeners()
{
    for (const auto& listener : m_allListeners) {
        listener->OnReset();
    }
}

// Leaves the position in the period, the held flags and the listeners alone. With m_tachoStarted
// false, the next sample fills the delay line afresh.
void BlockDecoder::Reset()
{
    m_board = BoardValues{};
    m_tachoDelay.Reset();
    m_tachoStarted = false;
    m_speedEstimator.Reset();
    m_lastTachoBit = 0;
}

void BlockDecoder::SetHoldPeriods(int count, bool saveIcpValues)
{
    m_icpHold = saveIcpValues ? 0 : count;
    m_overloadHold = count;
}

void BlockDecoder::SetDcProvider(int input, std::shared_ptr<DcValueProvider> provider)
{
    // An input out of range is ignored. A null provider returns the input to the words of the
    // block.
    if (input >= 0 && input < RECORD_DC_CHANNELS) {
        m_dcProviders[static_cast<std::size_t>(input)] = std::move(provider);
    }
}

void BlockDecoder::EncodeSample(double value, int channel, std::uint8_t* out) const
{
    EncodeSampleDivided(value, m_factor[static_cast<std::size_t>(channel)], out);
}

void BlockDecoder::EncodeSampleDivided(double value, double divisor, std::uint8_t* out)
{
    // Undoes the decoder's scaling: 10 with a factor of 0.5 is written as 20 counts. A divisor of
    // 0 writes silence.
    WriteSample(out, divisor != 0.0 ? value / divisor : 0.0);
}

BlockDecoder::Rejection BlockDecoder::DecodeChecked(std::span<const std::uint8_t> block)
{
    Rejection reason = Rejection::None;
    // The size comes first, as the trailer's offset only fits a block of the expected length.
    if (block.size() != static_cast<std::size_t>(m_blockSize)) {
        reason = Rejection::Size;
    } else {
        switch (CheckTrailerAt(block, m_trailerOffset)) {
        case TRAILER_BAD_MARK: reason = Rejection::Mark; break;
        case TRAILER_BAD_XOR: reason = Rejection::Xor; break;
        case TRAILER_OK: break;
        }
    }
    if (reason != Rejection::None) {
        // A rejected block changes nothing but its counter: time and position stand still, and the
        // next sound block fills its place in the period.
        ++m_rejected[static_cast<std::size_t>(reason)];
        return reason;
    }
    Decode(block);
    return Rejection::None;
}

std::uint64_t BlockDecoder::GetRejectedCount(Rejection reason) const
{
    return m_rejected[static_cast<std::size_t>(reason)];
}

bool BlockDecoder::Decode(std::span<const std::uint8_t> block)
{
    if (block.size() != static_cast<std::size_t>(m_blockSize)) {
        return false;
    }
    m_totalTime += m_blockTime;
    const std::uint8_t* trailer = block.data() + m_trailerOffset;
    const std::uint8_t* data = block.data() + m_dataOffset;

    // ICP faults of a new period replace the old ones; within a period they add up.
    const bool newPeriod = m_position >= m_periodSamples;
    // The flags are cleared when a period begins, not when one ends, so they gather over the three
    // blocks of a triple period.
    if (newPeriod) {
        m_position = 0;
        m_acOverload.raw.fill(false);
        m_dcOverload.raw.fill(false);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Bit 0x80 belongs to channel 0 and 0x10 to channel 3. A channel whose sensor is not ICP
        // never reports a fault.
        const bool fault = m_header.sensors[i].icp && (trailer[6] & (0x80 >> i)) != 0;
        m_icp.raw[i] = newPeriod ? fault : (m_icp.raw[i] || fault);
    }

    // Must run before FinishPeriod, which holds the DC overload flags raised here.
    ReadTrailerWords(trailer);
    DecodeGroups(data);
    // A block adds 1024 x 8 = 8192 samples and a period is one or three times that, so the
    // position meets the end exactly and never runs past the buffers.
    if (m_position >= m_periodSamples) {
        FinishPeriod();
    }
    return true;
}

void BlockDecoder::ReadTrailerWords(const std::uint8_t* trailer)
{
    const std::uint8_t* words = trailer + 7;
    // A flagged trailer has no DC words, so the DC values keep their last state and the DC
    // listeners are not called for this block.
    if (m_boardValuesOption && (trailer[3] & 0x01) != 0) {
        m_board.valid = true;
        m_board.battery = BigEndianWord(words) * BATTERY_SCALE;
        for (std::size_t t = 0; t < 2; ++t) {
            const std::uint16_t w = BigEndianWord(words + 2 + 2 * t);
            // In steps of 0.02: a word of 14658 gives 20.01 °C. The value is computed for the
            // no-sensor and error words as well, so a reader must look at those flags first.
            m_board.temperature[t] = w * 0.02 - 273.15;
            m_board.noSensor[t] = w == BOARD_NO_SENSOR_WORD;
            m_board.sensorError[t] = w > 0x7FFF && w != BOARD_NO_SENSOR_WORD;
        }
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // A provider replaces the word completely, its overload value included.
        if (m_dcProviders[i]) {
            const float value = m_dcProviders[i]->ReadDcValue();
            m_dcValue[i] = value;
            m_dcOverload.raw[i] = m_dcOverload.raw[i] || value >= FLT_MAX;
        } else {
            const std::uint16_t w = BigEndianWord(words + 2 * i);
            m_dcValue[i] = DcWordValue(w);
            m_dcOverload.raw[i] = m_dcOverload.raw[i] || w == DC_OVERLOAD_WORD;
        }
    }
    for (const auto& [channel, listener] : m_dcListeners) {
        if (channel >= 0 && channel < RECORD_DC_CHANNELS) {
            listener->OnDcValue(m_dcValue[static_cast<std::size_t>(channel)]);
        }
    }
}

void BlockDecoder::DecodeGroups(const std::uint8_t* data)
{
    std::array<double*, 4> out{};
    for (int k = 0; k < m_frameChannelCount; ++k) {
        out[static_cast<std::size_t>(k)] = m_ac[static_cast<std::size_t>(m_frameChannels[static_cast<std::size_t>(k)])].data();
    }
    const int n = m_frameChannelCount;
    for (int g = 0; g < RECORD_GROUPS_PER_BLOCK; ++g) {
        // Each group is located from its index, so the tacho byte and the next group are found
        // even if fewer channels are decoded than the group holds.
        const std::uint8_t* p = data + static_cast<std::size_t>(g) * m_groupSize;
        const std::uint8_t tachoByte = p[m_groupSize - 1];
        for (int j = 0; j < BLOCK_FRAMES_PER_GROUP; ++j) {
            for (int k = 0; k < n; ++k) {
                const auto c = static_cast<std::size_t>(m_frameChannels[static_cast<std::size_t>(k)]);
                out[static_cast<std::size_t>(k)][m_position] = ReadSample(p) * m_factor[c];
                // Raised from 8257536 counts upwards or from -8192001 downwards, a little before
                // full scale. One such sample marks the channel for the whole period.
                if (IsSampleOverload(p)) {
                    m_acOverload.raw[c] = true;
                }
                p += 3;
            }
            // The tacho input goes through the filters' delay, so it lines up with the samples.
            // The line starts full of the first level: a tacho that is high from the start
            // shows no rising edge when its first sample comes out of the line.
            if (!m_tachoStarted) {
                // Bit j belongs to frame j: a byte of 0x06 is high at frames 1 and 2.
                const auto first = static_cast<std::uint8_t>((tachoByte >> j) & 1);
                m_tachoDelay.Fill(first);
                m_lastTachoBit = first;
                m_tachoStarted = true;
            }
            std::uint8_t delayed = 0;
            m_tachoDelay.Push(static_cast<std::uint8_t>((tachoByte >> j) & 1), delayed);
            // The marks serve the external trigger and the tacho listeners also while the
            // tacho gives the speed.
            if (m_tachoSpeed) {
                bool accepted = false;
                // Called for each sample, edge or not; only a change from 0 to 1 in the delayed
                // level counts as a pulse. Outside this mode m_speed keeps the zeros from Setup.
                m_speedEstimator.Feed(delayed != 0 && m_lastTachoBit == 0, accepted);
                m_lastTachoBit = delayed;
                m_speed[static_cast<std::size_t>(m_position)] = m_speedEstimator.GetFrequency();
            }
            m_tacho[static_cast<std::size_t>(m_position)] = delayed;
            ++m_position;
        }
    }
}

// Listeners run first, so one that asks the decoder during its call still gets the previous
// period's speed, shown flags and count. The buffers are refilled from the start by the next
// block.
void BlockDecoder::FinishPeriod()
{
    const int count = m_periodSamples;
    for (const auto& [channel, listener] : m_acListeners) {
        if (channel >= 0 && channel < RECORD_AC_CHANNELS) {
            listener->OnAcBlock(m_ac[static_cast<std::size_t>(channel)].data(), count);
        }
    }
    for (const auto& entry : m_tachoListeners) {
        entry.second->OnTachoBlock(m_speed.data(), m_tacho.data(), count);
    }
    // A pulse processor, when set, takes precedence over the estimator.
    m_periodSpeed = m_pulseProcessor ? m_pulseProcessor->Process(m_speed.data(), m_tacho.data(), count)
                                     : m_speedEstimator.GetFrequency();
    m_icp.Hold(m_icpHold);
    m_acOverload.Hold(m_overloadHold);
    m_dcOverload.Hold(m_overloadHold);
    ++m_periodCount;
}
