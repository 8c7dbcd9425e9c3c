/*
 * Captures sound input and turns it into sample blocks for the ring. SetSetup fixes the header's
 * format, StartTransfer derives the channel count and block size from that header and starts
 * reading, and OnReadingStart opens the device. ReadingLoop then gathers bytes until one block of
 * frames is complete, has PackMicBlock write it into the ring and publishes it. SetSetup therefore
 * has to come before StartTransfer, and the frame buffer, fill count and trailer belong to the
 * running reading.
 */
#include "sources/SignalSourceMic.hpp"

#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "sources/SignalSourceRec.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Wait between two empty reads of the sound input: a block lasts 125 ms.
constexpr auto EMPTY_READ_WAIT = std::chrono::milliseconds(5);

void LogMic(const std::wstring& text)
{
    // The hashed thread id is cut to 31 bits so that it prints as a non-negative number.
    const auto id = static_cast<std::int64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFF);
    appLog.WriteFormatted(0, L"Mic (%d): %s", id, text);
}

void LogMicError(const std::wstring& step, const std::wstring& error)
{
    appLog.WriteFormatted(0, L"Mic error: %s (%s)", step, error);
}

}  // namespace

bool PackMicBlock(std::span<const std::int32_t> frames, int channels, BlockTrailer& trailer, std::uint8_t* block,
                  std::uint32_t length)
{
    const std::size_t samples = static_cast<std::size_t>(RECORD_GROUPS_PER_BLOCK) * 8 * static_cast<std::size_t>(channels);
    // A group holds 8 frames of 3 bytes per channel plus the tacho byte: with 2 channels, 2 × 24 +
    // 1 = 49 bytes. The trailer follows once, after the last group.
    const std::size_t bytes = (static_cast<std::size_t>(channels) * 24 + 1) * RECORD_GROUPS_PER_BLOCK + BlockTrailer::SIZE;
    // Checked before anything is written, so a refused call leaves both the block and the trailer
    // untouched.
    if (channels <= 0 || frames.size() != samples || length != bytes) {
        return false;
    }
    std::uint8_t* out = block;
    std::size_t i = 0;
    for (int group = 0; group < RECORD_GROUPS_PER_BLOCK; ++group) {
        for (int s = 0; s < 8 * channels; ++s) {
            // The shift keeps the sign and drops the lowest 8 bits: 0x12345678 becomes 0x123456.
            PutSample(out, frames[i++] >> 8);
            out += 3;
        }
        *out++ = 0;
    }
    trailer.AppendTo(out);
    return true;
}

SignalSourceMic::~SignalSourceMic() { StopReading(); }

bool SignalSourceMic::IsRateReachable(std::uint32_t rate) const { return IsRateDividedBy2And3(SAMPLE_RATE, rate); }

bool SignalSourceMic::Configure(ModuleSlot* slot)
{
    if (!SignalSource::Configure(slot)) {
        return false;
    }
    SetName(platform::FormatWide(L"KM7_%d", slot->column));
    return true;
}

// Nothing to release here: the device is opened in OnReadingStart and closed in OnReadingStop, not
// by Connect.
bool SignalSourceMic::Disconnect() { return true; }

bool SignalSourceMic::SetSetup(const DeviceSetup& setup)
{
    SetSetupCopy(setup);
    m_acOn = setup.acOn;
    RecordInfo& header = GetHeader();
    header.ApplySetup(setup);
    // These fields are set after ApplySetup so that they win over what the setup asked for. The
    // header is changed even when the channel check below returns false.
    header.sampleRate = SAMPLE_RATE;
    header.dcOn.fill(0);
    header.tachoOn = 0;
    header.blockFormat = RECORD_BLOCK_FORMAT;
    header.groupsPerBlock = RECORD_GROUPS_PER_BLOCK;
    header.trailerBytes = RECORD_TRAILER_BYTES;
    header.Reset();
    // No DC input or tacho on a sound card: a setup that asks for one cannot be measured.
    return CheckChannels(setup);
}

bool SignalSourceMic::Setup()
{
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr) {
        return false;
    }
    RecordInfo& header = GetHeader();
    for (std::size_t i = 0; i < header.sensors.size(); ++i) {
        header.sensors[i] = slot->channels.acSensors[i];
        header.dcChannels[i] = slot->channels.dcSensors[i];
    }
    header.tacho = slot->channels.tacho;
    // GetStartTime also fills a second time and bias, which are not used here.
    platform::FileTime time2;
    std::int32_t bias2 = 0;
    GetStartTime(header.setupTime, header.setupBias, time2, bias2);
    return true;
}

bool SignalSourceMic::StartTransfer(int)
{
    m_channels = RecordFormat::GetChannelCount(GetHeader());
    const auto block = static_cast<std::uint32_t>(RecordFormat::GetBlockSize(GetHeader()));
    // 65536 / 8192 + 1 gives 9 blocks, or 1.125 s of sound; 18 blocks are 2.25 s. Both sizes grow
    // with the number of channels, as the block does.
    AllocRing(block, 25000000, static_cast<std::int32_t>(block * (SAMPLE_RATE / FRAMES_PER_BLOCK + 1)),
              static_cast<std::int32_t>(block * 18));
    return StartReading();
}

bool SignalSourceMic::StopTransfer()
{
    StopReadingLoop();
    LogMic(L"stop transfer");
    return true;
}

bool SignalSourceMic::OnReadingStart()
{
    LogMic(L"starting...");
    // Without a channel the frame buffer would be empty and no block could be packed, so the start
    // fails before the device is touched.
    if (m_channels <= 0) {
        LogMicError(L"open", L"no channel is on");
        ReportError(SOURCE_STATUS_START, L"no channel is on");
        SetReadError();
        return false;
    }
    const ModuleSlot* slot = GetModule();
    // Without a slot the device number passed on is -1.
    const int device = slot != nullptr ? slot->deviceId : -1;
    const std::wstring error =
        m_capture.Open(device, static_cast<int>(SAMPLE_RATE), m_channels, static_cast<int>(FRAMES_PER_BLOCK));
    if (!error.empty()) {
        LogMicError(L"open", error);
        // Nothing will come from this source: say so rather than end the run quietly.
        ReportError(SOURCE_STATUS_START, error);
        SetReadError();
        return false;
    }
    // Sized to exactly one block, which PackMicBlock insists on. Clearing the fill count drops a
    // partial block left from an earlier run, so the new recording begins on a frame border.
    m_frames.assign(static_cast<std::size_t>(FRAMES_PER_BLOCK) * static_cast<std::size_t>(m_channels), 0);
    m_filledBytes = 0;
    m_trailer.Reset();
    LogMic(L"started...");
    return true;
}

// A read may return less than asked for, so the bytes add up across passes. With 2 channels a
// block needs 8192 × 2 × 4 = 65536 bytes; after a read of 40000 the next one asks for the
// remaining 25536. The loop ends when reading is stopped, when packing fails or when PublishBlock
// returns false.
void SignalSourceMic::ReadingLoop()
{
    const std::size_t blockBytes = m_frames.size() * sizeof(std::int32_t);
    // This pointer stays valid for the whole loop because m_frames is not resized while it runs.
    auto* frameBytes = reinterpret_cast<std::uint8_t*>(m_frames.data());
    while (IsReading()) {
        const std::uint32_t got = m_capture.Read(frameBytes + m_filledBytes,
                                                 static_cast<std::uint32_t>(blockBytes - m_filledBytes));
        if (got == 0) {
            // The pause keeps the thread from spinning while no sound data is waiting; IsReading
            // is checked again after it.
            std::this_thread::sleep_for(EMPTY_READ_WAIT);
            continue;
        }
        m_filledBytes += got;
        if (m_filledBytes < blockBytes) {
            continue;
        }
        m_filledBytes = 0;
        // Fails if the ring's block length, taken from the header in StartTransfer, differs from
        // the size PackMicBlock works out from the channel count. The block is then not published
        // and the run ends with an error.
        if (!PackMicBlock(m_frames, m_channels, m_trailer, NextWriteBlock(), GetBlockLength())) {
            LogMicError(L"reading data", L"block size");
            ReportError(STATUS_READ);
            SetReadError();
            return;
        }
        if (!PublishBlock()) {
            return;
        }
    }
}

void SignalSourceMic::OnReadingStop() { CloseDevice(); }

void SignalSourceMic::CloseDevice()
{
    // The check makes a call with no open device do nothing, without a log line.
    if (m_capture.IsOpen()) {
        LogMic(L"close");
        m_capture.Close();
    }
}

bool SignalSourceMic::WaitWhenFull()
{
    LogMic(L"input buffer full");
    return false;
}
