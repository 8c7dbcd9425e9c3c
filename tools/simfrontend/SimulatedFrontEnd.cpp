/*
 * Plays the measuring device behind an FTDI port: command bytes go in, and answers and sample
 * blocks come out of one output queue. A port's Write passes bytes to Receive, which collects
 * frames and lets HandleFrame change the state and queue the answer. Read calls Transmit, which
 * makes blocks or status answers on demand and may hold them back for a block budget or a pace.
 * The device does no locking itself; the ports and the bus share one mutex for that, and a
 * condition variable tells waiting reads of new budget. A setup should precede the start, because
 * it sets the rate and the channels that shape a block.
 */
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "sources/BlockDecoder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace simfrontend {

namespace {

// The unlock key of the calibration memory the device expects.
constexpr std::array<std::uint8_t, 7> UNLOCK_KEY = HW_CALIBRATION_UNLOCK_KEY;
// The extra element holds the literal's terminator, which the identify answer leaves out.
constexpr const char IDENTIFICATION[HW_IDENTIFICATION_SIZE + 1] = "KM7SIM001";

}  // namespace

SimulatedFrontEnd::SimulatedFrontEnd(std::string description, std::string serial)
    : m_description(std::move(description)), m_serial(std::move(serial))
{
    // Channels start at 80, 160, 240 and 320 Hz, so a test can tell them apart by frequency.
    for (int c = 0; c < 4; ++c) {
        m_signals[static_cast<std::size_t>(c)].frequency = 80.0 * (c + 1);
    }
    // A recognisable pattern, cut to a byte: index 36 gives 252, index 37 gives 259 - 256 = 3.
    for (std::size_t i = 0; i < m_calibration.size(); ++i) {
        m_calibration[i] = static_cast<std::uint8_t>(i * 7);
    }
}

// Called at the place where a fault has just been applied. The fault stays pending until the count
// runs out, so a count of 3 spoils three blocks or answers, and a count of 0 still spoils one.
void SimulatedFrontEnd::FaultUsed()
{
    if (--m_faultCount <= 0) {
        m_pendingFault = Fault::None;
    }
}

void SimulatedFrontEnd::SetSignal(int channel, const ChannelSignal& signal)
{
    if (channel >= 0 && channel < 4) {
        m_signals[static_cast<std::size_t>(channel)] = signal;
    }
}

// Follows the layout AppendBlock writes: 1024 groups, each with 8 samples of 3 bytes per enabled
// channel and one tacho byte, then the trailer. The top four bits of the channel byte enable the
// channels, 0x80 being channel 0. With 0xC0 two are on, which gives (2 * 24 + 1) * 1024 = 50176
// bytes plus the trailer.
int SimulatedFrontEnd::GetBlockSize() const
{
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        n += (m_channelByte & (0x80 >> i)) != 0 ? 1 : 0;
    }
    return (n * 24 + 1) * 1024 + static_cast<int>(BLOCK_TRAILER_SIZE);
}

void SimulatedFrontEnd::Receive(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t b : bytes) {
        // Raw calibration bytes must be taken before any framing, or they would be read as
        // commands. The countdown also gives the position, and it lasts across calls, so the block
        // may arrive in pieces.
        if (m_rawExpected > 0) {
            // The calibration block written after its command.
            const std::size_t at = HW_CALIBRATION_SIZE - m_rawExpected;
            // Dropped bytes are still counted, so the byte stream stays in step and the hook below
            // runs for a read-only memory as well.
            if (!m_calibrationReadOnly) {
                m_calibration[at] = b;
            }
            --m_rawExpected;
            if (m_rawExpected == 0 && m_calibrationWritten) {
                m_calibrationWritten();
            }
            continue;
        }
        m_input.push_back(b);
        // A partial frame waits in m_input for the next call; one call may also carry several
        // frames.
        if (m_input.size() == HW_FRAME_SIZE) {
            HandleFrame(m_input);
            m_input.clear();
        }
    }
}

void SimulatedFrontEnd::Answer(std::uint8_t code, std::uint8_t byte1, const std::uint8_t* payload, std::size_t size,
                               std::size_t at)
{
    HwFrame answer{};
    if (payload != nullptr) {
        // The payload is cut so that it cannot reach the last byte, which holds the XOR: with the
        // default position 3, at most 62 - 1 - 3 = 58 bytes fit. Sealing follows the copy so that
        // the XOR covers the payload.
        std::copy_n(payload, std::min(size, HW_FRAME_SIZE - 1 - at), answer.begin() + static_cast<std::ptrdiff_t>(at));
    }
    SealFrame(answer, code, 61, byte1);
    m_output.insert(m_output.end(), answer.begin(), answer.end());
}

void SimulatedFrontEnd::HandleFrame(std::span<const std::uint8_t> bytes)
{
    HwCommandFrame frame;
    if (ParseCommandFrame(bytes, frame) != HwFrameError::None) {
        ++m_framesRejected;  // a damaged command is never acted on
        return;
    }
    ++m_framesReceived;
    // Counted before the code is looked at, so an unknown command appears here and in both the
    // received and the rejected count.
    ++m_commandCounts[frame.code];
    switch (frame.code) {
    case HW_CMD_SETUP:
        AnswerSetup(frame);
        break;
    case HW_CMD_START: {
        std::uint8_t answer[HW_START_ANSWER_SIZE] = {'K', 'M', '7', 'S', 'T', 'A', 'R', 'T'};
        const bool shortAnswer = m_pendingFault == Fault::StartAnswerShort;
        if (shortAnswer) {
            FaultUsed();
        }
        // The short answer leaves out the last byte, and streaming stays off, so no blocks follow
        // it.
        m_output.insert(m_output.end(), answer, answer + (shortAnswer ? HW_START_ANSWER_SIZE - 1 : HW_START_ANSWER_SIZE));
        m_streaming = !shortAnswer;
        m_stalled = shortAnswer;
        // Pacing compares the blocks sent with the time since this moment, so both are reset
        // together.
        m_streamStart = std::chrono::steady_clock::now();
        m_blocksSent = 0;
        break;
    }
    case HW_CMD_STOP:
    case HW_CMD_ABORT:
        m_streaming = false;
        m_stalled = false;
        m_statusStream = false;
        // Blocks and answers the host has not read yet are thrown away, and the command itself
        // gets no answer. The signal phases are kept, so a later start continues the sine waves.
        m_output.clear();
        break;
    case HW_CMD_STATE:
        // A busy answer looks the same as the answer of a streaming device; only when the busy
        // count is used up does the real state show.
        if (m_busyAnswers > 0) {
            --m_busyAnswers;
            Answer(HW_CMD_STATE, HW_CMD_STATE);
        } else {
            Answer(HW_CMD_STATE, m_streaming ? HW_CMD_STATE : 0x00);
        }
        break;
    case HW_CMD_IDENTIFY:
        Answer(HW_CMD_IDENTIFY, 0x00, reinterpret_cast<const std::uint8_t*>(IDENTIFICATION), HW_IDENTIFICATION_SIZE);
        break;
    case HW_CMD_STATUS_VALUES:
        // The first status answer is queued at once; Transmit makes the further ones as the host
        // reads, while no sample stream runs.
        m_statusStream = frame.parameters.size() > 1 && frame.parameters[1] != 0;
        if (m_statusStream) {
            AppendStatusAnswer();
        }
        break;
    case HW_CMD_UNLOCK:
        // The size is tested first so that the comparison stays within the parameters. A wrong or
        // short key also locks a memory that was unlocked before.
        m_unlocked = frame.parameters.size() >= UNLOCK_KEY.size()
                     && std::equal(UNLOCK_KEY.begin(), UNLOCK_KEY.end(), frame.parameters.begin());
        Answer(HW_CMD_UNLOCK, m_unlocked ? HW_CMD_UNLOCK : 0x00);
        break;
    case HW_CMD_READ_CALIBRATION:
        // While locked nothing is queued, so the host sees a read that brings no data.
        if (m_unlocked) {
            m_output.insert(m_output.end(), m_calibration.begin(), m_calibration.end());
        }
        break;
    case HW_CMD_WRITE_CALIBRATION:
        // Receive takes the following bytes raw from here on, even those in the same write as this
        // command.
        m_rawExpected = HW_CALIBRATION_SIZE;
        break;
    default:
        ++m_framesRejected;
        break;
    }
}

void SimulatedFrontEnd::AnswerSetup(const HwCommandFrame& frame)
{
    // The two low bits are not part of the rate code. A code that matches neither constant below
    // selects 32768 Hz.
    const std::uint8_t rateByte = frame.parameters[0] & 0xFC;
    m_rate = rateByte == HW_RATE_196608 ? 196608 : rateByte == HW_RATE_65536 ? 65536 : 32768;
    m_channelByte = frame.parameters[1];
    m_tachoLevelByte = frame.parameters[4];

    HwFrame answer{};
    answer[4] = m_channelByte;  // every supply asked for is on
    std::uint8_t codes = 0;
    for (int p = 0; p < 4; ++p) {
        // Two bits per position, the first position highest: codes 0, 1, 2, 3 give 0x00 | 0x10 |
        // 0x08 | 0x03 = 0x1B.
        codes = static_cast<std::uint8_t>(codes | ((m_channelCodes[static_cast<std::size_t>(p)] & 3) << (6 - 2 * p)));
    }
    answer[6] = codes;
    for (std::size_t i = 0; i < 6; ++i) {
        // The six floats fill bytes 13 to 36.
        WriteBigEndianFloat(answer.data() + 13 + 4 * i, m_calibrationValues[i]);
    }
    std::uint8_t byte1 = HW_CMD_SETUP;
    if (m_pendingFault == Fault::SetupRefused) {
        byte1 = HW_SETUP_REFUSED;
        FaultUsed();
    }
    SealFrame(answer, HW_CMD_SETUP, 61, byte1);
    // The damage has to come after sealing, which would otherwise compute a matching XOR over it.
    if (m_pendingFault == Fault::SetupBadXor) {
        answer[61] ^= 0x5A;
        FaultUsed();
    }
    m_output.insert(m_output.end(), answer.begin(), answer.end());
}

void SimulatedFrontEnd::AppendStatusAnswer()
{
    HwFrame answer{};
    ++m_statusCounter;
    // Unset, the battery shows the low 16 bits of the counter, already raised for this answer: the
    // first answer reports battery 1 and period 10.
    const auto battery = m_battery.value_or(static_cast<std::uint16_t>(m_statusCounter));
    answer[18] = static_cast<std::uint8_t>(battery >> 8);
    answer[19] = static_cast<std::uint8_t>(battery);
    answer[26] = static_cast<std::uint8_t>(m_tempIn >> 8);
    answer[27] = static_cast<std::uint8_t>(m_tempIn);
    answer[28] = static_cast<std::uint8_t>(m_tempOut >> 8);
    answer[29] = static_cast<std::uint8_t>(m_tempOut);
    WriteBigEndian32(answer.data() + 30, m_statusPeriod.value_or(m_statusCounter * 10));
    SealFrame(answer, HW_CMD_STATUS_VALUES, 61, HW_CMD_STATUS_VALUES);
    m_output.insert(m_output.end(), answer.begin(), answer.end());
}

void SimulatedFrontEnd::AppendBlock()
{
    const int size = GetBlockSize();
    m_blockBuffer.resize(static_cast<std::size_t>(size));
    std::uint8_t* p = m_blockBuffer.data();
    // A stream started before any setup has rate 0; the fallback avoids dividing by it. Such a
    // block has no channels enabled and carries tacho bytes and trailer only.
    const double rate = m_rate != 0 ? m_rate : 32768.0;
    std::array<double, 4> step{};
    for (std::size_t c = 0; c < 4; ++c) {
        // The step is fixed before the sweep is added, so the frequency is constant within a block
        // and rises from the next one. At 32768 Hz a block lasts 0.25 s, so a sweep of 4 Hz per
        // second adds 1 Hz per block.
        step[c] = 2.0 * std::numbers::pi * m_signals[c].frequency / rate;
        // The block holds 1024 × 8 samples per channel.
        m_signals[c].frequency += m_signals[c].sweep * 8192.0 / rate;
    }
    for (int g = 0; g < 1024; ++g) {
        std::uint8_t tacho = 0;
        for (int j = 0; j < 8; ++j) {
            for (int pos = 0; pos < 4; ++pos) {
                // Samples are interleaved in the order of the reported channel codes, while the
                // enable bit belongs to the channel, not the position. The codes must name each
                // channel once, because the buffer is sized for one sample per enabled channel.
                const auto c = static_cast<std::size_t>(m_channelCodes[static_cast<std::size_t>(pos)] & 3);
                if ((m_channelByte & (0x80 >> c)) == 0) {
                    continue;
                }
                // xorshift32 noise, uniform in ±noise.
                m_noise ^= m_noise << 13;
                // The state must never be 0, which these shifts would keep at 0 for good; starting
                // from a nonzero seed they do not reach it.
                m_noise ^= m_noise >> 17;
                m_noise ^= m_noise << 5;
                const double noise = (static_cast<double>(m_noise) / 4294967296.0 * 2.0 - 1.0) * m_signals[c].noise;
                WriteSample(p, m_signals[c].amplitude * std::sin(m_phase[c]) + noise);
                // The phase carries over from block to block, so the sine has no jump at block
                // borders, and wrapping it keeps it small in long runs.
                m_phase[c] = std::fmod(m_phase[c] + step[c], 2.0 * std::numbers::pi);
                p += 3;
            }
            // One short pulse per revolution.
            m_tachoPhase += m_tachoSpeed / rate;
            m_tachoPhase -= std::floor(m_tachoPhase);
            // The phase counts revolutions, and the first 5 % of each is the pulse. At 25 Hz and
            // 32768 samples per second a revolution takes about 1311 samples, some 65 of them in
            // the pulse. Bit j of the tacho byte belongs to sample j of the group.
            if (m_tachoPhase < 0.05) {
                tacho = static_cast<std::uint8_t>(tacho | (1 << j));
            }
        }
        *p++ = tacho;
    }
    // p now stands at the start of the trailer, so the fault offsets below count from there.
    WriteTrailer(p, 0, m_icpFaultBits, m_dcWords);

    std::size_t keep = m_blockBuffer.size();
    // Each block uses up one entry, which replaces an injected fault still pending; an entry of
    // None therefore cancels it.
    if (!m_faultPlan.empty()) {
        m_pendingFault = m_faultPlan.front();
        m_faultCount = 1;
        m_faultPlan.erase(m_faultPlan.begin());
    }
    switch (m_pendingFault) {
    case Fault::BlockBadXor: p[15] ^= 0xA5; FaultUsed(); break;
    case Fault::BlockBadMark: p[1] = 'X'; FaultUsed(); break;
    case Fault::BlockCutShort:
        // Half the block still goes out, then the stream is off until the host sends another
        // start. The cut block counts as sent.
        keep /= 2;
        m_stalled = true;
        m_streaming = false;
        FaultUsed();
        break;
    default: break;
    }
    m_output.insert(m_output.end(), m_blockBuffer.begin(), m_blockBuffer.begin() + static_cast<std::ptrdiff_t>(keep));
    ++m_blocksSent;
}

// The next block is due once more time has passed than the blocks already sent cover, so the first
// one goes out right after the start. With two sent, the third waits until two block lengths,
// divided by the pace, have gone by.
bool SimulatedFrontEnd::IsWaitingForTime() const
{
    if (m_pace <= 0.0 || !m_streaming) {
        return false;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_streamStart).count();
    const double rate = m_rate != 0 ? m_rate : 32768.0;
    return static_cast<double>(m_blocksSent) >= elapsed * rate * m_pace / BLOCK_SAMPLES_PER_BLOCK;
}

std::size_t SimulatedFrontEnd::Transmit(std::uint8_t* out, std::size_t max)
{
    // Whole blocks are made until the request is covered, and the surplus stays queued: a
    // 4096-byte read of a two-channel stream makes one block and leaves the rest for later reads.
    // Samples take precedence over status answers. The condition is tested again after each block
    // because a cut block ends the stream.
    while (m_output.size() < max && (m_streaming || m_statusStream)) {
        if (m_streaming) {
            if (m_blockBudget == 0 || IsWaitingForTime()) {
                break;
            }
            // A negative budget means no limit and is not counted down.
            if (m_blockBudget > 0) {
                --m_blockBudget;
            }
            AppendBlock();
        } else {
            AppendStatusAnswer();
        }
    }
    const std::size_t n = std::min(max, m_output.size());
    std::copy_n(m_output.begin(), n, out);
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

// ---- the USB link

SimulatedFtdiPort::SimulatedFtdiPort(std::vector<std::shared_ptr<SimulatedFrontEnd>> devices,
                                     std::shared_ptr<std::mutex> lock,
                                     std::shared_ptr<std::condition_variable_any> budgetChanged)
    : m_devices(std::move(devices)), m_lock(std::move(lock)), m_budgetChanged(std::move(budgetChanged))
{
}

// Searches the devices the port was given when it was made and takes the first match; one added to
// the bus later is not seen. Without a match the port keeps the device it had.
int SimulatedFtdiPort::OpenByDescription(const std::string& description)
{
    std::lock_guard guard(*m_lock);
    for (const auto& device : m_devices) {
        if (device->GetDescription() == description) {
            m_device = device;
            return platform::FTDI_OK;
        }
    }
    return platform::FTDI_DEVICE_NOT_FOUND;
}

int SimulatedFtdiPort::OpenBySerial(const std::string& serial)
{
    std::lock_guard guard(*m_lock);
    for (const auto& device : m_devices) {
        if (device->GetSerial() == serial) {
            m_device = device;
            return platform::FTDI_OK;
        }
    }
    return platform::FTDI_DEVICE_NOT_FOUND;
}

int SimulatedFtdiPort::Close()
{
    // Gives up only this port's share. The device keeps its state and unread output, so a port
    // opened later finds them.
    m_device.reset();
    return platform::FTDI_OK;
}

int SimulatedFtdiPort::Read(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    received = 0;
    if (!m_device) {
        return platform::FTDI_INVALID_HANDLE;
    }
    // Held for the whole call except during the waits below, which must let other threads change
    // the device.
    std::unique_lock guard(*m_lock);
    auto* out = static_cast<std::uint8_t*>(buffer);
    received = static_cast<std::uint32_t>(m_device->Transmit(out, length));
    // A stream out of budget keeps the read waiting, as the chip does, until more blocks are
    // allowed or the read time-out passes.
    while (received < length && m_device->IsWaitingForBudget()) {
        const SimulatedFrontEnd* device = m_device.get();
        // The wait releases the lock, which AllowBlocks needs to add budget. Each round gets the
        // full time-out again, so a read that keeps receiving blocks can last longer than one
        // time-out.
        if (!m_budgetChanged->wait_for(guard, std::chrono::milliseconds(m_readTimeoutMs),
                                       [device] { return !device->IsWaitingForBudget(); })) {
            // A time-out is no error: the call still returns FTDI_OK, and the short count tells
            // the host.
            break;
        }
        received += static_cast<std::uint32_t>(m_device->Transmit(out + received, length - received));
    }
    // A paced stream: wait for the next block's time, as a real device delivers at its rate.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    while (received < length && m_device->IsWaitingForTime() && std::chrono::steady_clock::now() < deadline) {
        // Without the lock during the sleep, another thread can write a stop; the loop condition
        // then sees that streaming has ended.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guard.lock();
        received += static_cast<std::uint32_t>(m_device->Transmit(out + received, length - received));
    }
    return platform::FTDI_OK;
}

int SimulatedFtdiPort::Write(const void* buffer, std::uint32_t length, std::uint32_t& written)
{
    written = 0;
    if (!m_device) {
        return platform::FTDI_INVALID_HANDLE;
    }
    // Commands are handled within the write, so their answers are queued before it returns and the
    // next read finds them.
    std::lock_guard guard(*m_lock);
    m_device->Receive(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer), length));
    written = length;
    return platform::FTDI_OK;
}

int SimulatedFtdiPort::SetLatencyTimer(std::uint8_t ms)
{
    if (!m_device) {
        return platform::FTDI_INVALID_HANDLE;
    }
    // Kept for GetLatency alone; it does not change how reads are timed.
    m_latency = ms;
    return platform::FTDI_OK;
}

int SimulatedFtdiPort::GetDeviceInfo(std::string& serial, std::string& description)
{
    if (!m_device) {
        return platform::FTDI_INVALID_HANDLE;
    }
    // Needs no lock, since both texts are set in the device's constructor and do not change.
    serial = m_device->GetSerial();
    description = m_device->GetDescription();
    return platform::FTDI_OK;
}

// ---- the bus

SimulatedFrontEndBus::SimulatedFrontEndBus()
{
    // The factory reads the device list through a pointer into this object, so the bus must stay
    // where it is while registered. The registration is the last member and so is destroyed before
    // the list. Lock and condition are shared pointers, which a port can go on using after the bus
    // is gone.
    m_registration = SetFtdiPortFactory([devices = &m_devices, lock = m_lock, budgetChanged = m_budgetChanged]() -> std::unique_ptr<platform::FtdiPort> {
        return std::make_unique<SimulatedFtdiPort>(*devices, lock, budgetChanged);
    });
}

std::shared_ptr<SimulatedFrontEnd> SimulatedFrontEndBus::Add(const std::string& description, const std::string& serial)
{
    auto device = std::make_shared<SimulatedFrontEnd>(description, serial);
    std::lock_guard guard(*m_lock);
    m_devices.push_back(device);
    return device;
}

void SimulatedFrontEndBus::AllowBlocks(const std::shared_ptr<SimulatedFrontEnd>& device, std::int64_t blocks)
{
    {
        std::lock_guard guard(*m_lock);
        const std::int64_t budget = device->GetBlockBudget();
        // An unlimited budget stays unlimited: adding 5 to -1 would wrongly limit the stream to 4
        // blocks.
        device->SetBlockBudget(budget < 0 ? budget : budget + blocks);
    }
    // Notified after the lock is released, so a woken read can take it at once. All waiters are
    // woken because the ports share one condition, and each checks its own device.
    m_budgetChanged->notify_all();
}

}  // namespace simfrontend
