/*
 * Converts millivolt values to the 24-bit and 16-bit codes of the record blocks, writes the block
 * trailers, and prepares header, ring and stop state for sources that compute their signal.
 * SetupHeader comes before StartRing, because the ring's block size is taken from the header. The
 * stop flag links StopTransfer, GetBlock and StartRing: set by the first, it closes the second
 * until the third clears it.
 */
#include "sources/SyntheticSource.hpp"

#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "utils/XorChecksum.hpp"

#include <cmath>
#include <cstring>

namespace {

constexpr double CLIP_MV = 12000.0;
constexpr std::int32_t FULL_SCALE_CODE = 0x7FFFFF;

}  // namespace

std::int32_t SampleCodeFromMv(double mv)
{
    // Within the clip range the code stays below full scale: 12000 mV gives 7294441, while
    // 0x7FFFFF is 8388607, so no valid sample looks like an overload.
    if (mv > CLIP_MV) {
        return FULL_SCALE_CODE;
    }
    // Clipped like the positive side, so that the decoder flags the overload (a code of
    // -12000 mV would pass as a valid sample).
    if (mv < -CLIP_MV) {
        return -FULL_SCALE_CODE;
    }
    // NaN fails both comparisons above and arrives here; converting it to an integer would be
    // undefined.
    if (std::isnan(mv)) {
        return 0;
    }
    return static_cast<std::int32_t>(mv * 4194304.0 / 6900.0);
}

std::int16_t DcCodeFromMv(double mv)
{
    if (std::isnan(mv)) {
        return 0;
    }
    const double code = std::trunc(mv * 32768.0 / 24100.0);
    // The limits are tested before the cast, since a double outside the 16-bit range has no
    // defined conversion: 24100 mV gives 32768 and is held at 32767.
    if (code >= 32767.0) {
        return 32767;
    }
    if (code <= -32768.0) {
        return -32768;
    }
    return static_cast<std::int16_t>(code);
}

// ---- trailer

void BlockTrailer::Reset()
{
    m_bytes.fill(0);
    m_bytes[0] = 'K';
    m_bytes[1] = 'M';
    m_bytes[2] = '7';
}

void BlockTrailer::SetDcWords(const std::array<std::int16_t, 4>& words)
{
    // Byte 3 is left alone, so new DC words do not restart the block count.
    m_bytes[4] = m_bytes[5] = m_bytes[6] = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto word = static_cast<std::uint16_t>(words[i]);
        m_bytes[7 + 2 * i] = static_cast<std::uint8_t>(word >> 8);
        m_bytes[8 + 2 * i] = static_cast<std::uint8_t>(word);
    }
    m_bytes[15] = XorChecksum(m_bytes.data(), 15);
}

void BlockTrailer::AppendTo(std::uint8_t* out)
{
    // The block number in byte 3 changes with every block: the checksum must cover it, or every
    // block after the first fails the reader's head check.
    m_bytes[15] = XorChecksum(m_bytes.data(), 15);
    std::memcpy(out, m_bytes.data(), SIZE);
    ++m_bytes[3];
}

// ---- source

bool SyntheticSource::Configure(ModuleSlot* slot)
{
    if (!SignalSource::Configure(slot)) {
        return false;
    }
    SetName(platform::FormatWide(L"KM7_%d", slot->column));
    return true;
}

bool SyntheticSource::SetSetup(const DeviceSetup& setup)
{
    SetSetupCopy(setup);
    GetHeader().ApplySetup(setup);
    return true;
}

bool SyntheticSource::Disconnect()
{
    StopReading();
    return true;
}

bool SyntheticSource::StopTransfer()
{
    m_transferStopped = true;
    StopReadingLoop();
    return true;
}

bool SyntheticSource::GetBlock(const std::uint8_t*& block, std::uint32_t& length)
{
    if (m_transferStopped) {
        return false;
    }
    return SignalSource::GetBlock(block, length);
}

void SyntheticSource::SetupHeader()
{
    RecordInfo& header = GetHeader();
    header.blockFormat = RECORD_BLOCK_FORMAT;
    header.groupsPerBlock = RECORD_GROUPS_PER_BLOCK;
    header.trailerBytes = RECORD_TRAILER_BYTES;
    // A rate of 40000 becomes 65536; one above 196608 matches no step and stays as it is.
    for (const std::uint32_t step : RATE_STEPS) {
        if (header.sampleRate <= step) {
            header.sampleRate = step;
            break;
        }
    }
    header.tachoDelay = 0;
    if (const ModuleSlot* slot = GetModule()) {
        for (std::size_t i = 0; i < header.sensors.size(); ++i) {
            header.sensors[i] = slot->channels.acSensors[i];
            header.dcChannels[i] = slot->channels.dcSensors[i];
        }
        header.tacho = slot->channels.tacho;
    }
    if (RecordFormat::GetChannelCount(header) == 0) {
        header.acOn[0] = 1;
    }
    header.calibration.fill(1.0f);
    header.Reset();
    platform::FileTime time2;
    std::int32_t bias2 = 0;
    GetStartTime(header.setupTime, header.setupBias, time2, bias2);
}

bool SyntheticSource::StartRing()
{
    const auto blockSize = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(GetHeader()));
    AllocRing(blockSize, blockSize * RING_BLOCKS_OF_BUFFER, 0, 0);
    // Cleared before the thread starts, so that a stop request arriving once it runs is not
    // overwritten.
    m_transferStopped = false;
    return StartReading();
}

int SyntheticSource::ActiveChannels(std::array<int, 4>& channels) const
{
    int count = 0;
    const RecordInfo& header = GetHeader();
    for (int c = 0; c < RECORD_AC_CHANNELS; ++c) {
        if (header.acOn[static_cast<std::size_t>(c)] != 0) {
            // With channels 0 and 2 on, the array starts 0, 2 and the count is 2; the entries
            // after that are not written.
            channels[static_cast<std::size_t>(count++)] = c;
        }
    }
    return count;
}
