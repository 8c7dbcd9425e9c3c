#pragma once

#include "platform/FtdiDevice.hpp"
#include "sources/CommDev.hpp"
#include "sources/HwProtocol.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A stand-in for the instrument's measuring front-end that speaks its byte protocol: 62-byte
// command frames in (checked, answered), the 16-byte start answer and a continuous stream of
// sample blocks out, made from simple generators (sine plus noise per channel, a tacho pulse per
// revolution). Faults can be injected to exercise the host's error paths. The device is reached
// through SimulatedFtdiPort (in place of the USB link) or served on a pseudo-terminal.
namespace simfrontend {

struct ChannelSignal {
    double amplitude = 1.0e6;  // counts
    double frequency = 100.0;  // Hz
    double noise = 1000.0;     // counts, peak of the uniform noise
    double sweep = 0.0;        // Hz per second: a run-up raises the frequency block by block
};

enum class Fault {
    None,
    BlockBadXor,      // the next block's trailer XOR is wrong
    BlockBadMark,     // the next block's trailer mark is wrong
    BlockCutShort,    // the next block stops half-way and the stream stalls
    SetupRefused,     // the next setup answer carries 0xEF in byte 1
    SetupBadXor,      // the next setup answer has a wrong XOR
    StartAnswerShort  // the start answer is 15 bytes and the stream stalls
};

class SimulatedFrontEnd {
public:
    explicit SimulatedFrontEnd(std::string description = "KM7", std::string serial = "SIM00001");

    // Host → device bytes (frames, or the raw calibration block after its command).
    void Receive(std::span<const std::uint8_t> bytes);
    // Device → host: up to max bytes; a stream makes blocks as they are asked for. 0 = nothing
    // to send (the host's read times out).
    std::size_t Transmit(std::uint8_t* out, std::size_t max);

    void SetSignal(int channel, const ChannelSignal& signal);
    void SetTachoSpeed(double hz) { m_tachoSpeed = hz; }
    void SetDcWords(const std::array<std::uint16_t, 4>& words) { m_dcWords = words; }
    void SetIcpFaultBits(std::uint8_t bits) { m_icpFaultBits = bits; }
    // The gains and further calibration values the setup answer reports.
    void SetCalibrationValues(const std::array<float, 6>& values) { m_calibrationValues = values; }
    // The channel codes the setup answer reports (position p carries channel codes[p]).
    void SetChannelCodes(const std::array<int, 4>& codes) { m_channelCodes = codes; }
    // The fault hits the next `count` blocks or answers of its kind.
    void InjectFault(Fault fault, int count = 1)
    {
        m_pendingFault = fault;
        m_faultCount = count;
    }
    // Paces the stream at `factor` times the sample rate from the start command (0 = as fast as
    // it is read).
    void SetPace(double factor) { m_pace = factor; }
    // Faults of the coming stream blocks, one entry per block in order (None = a sound block).
    void SetFaultPlan(std::vector<Fault> plan) { m_faultPlan = std::move(plan); }
    // Blocks the stream may still send (−1 = no limit). With none left the device goes quiet, as
    // one whose host reads faster than it samples; SimulatedFrontEndBus::AllowBlocks adds more.
    void SetBlockBudget(std::int64_t blocks) { m_blockBudget = blocks; }
    std::int64_t GetBlockBudget() const { return m_blockBudget; }
    // A paced stream whose next block is not due yet.
    bool IsWaitingForTime() const;
    bool IsWaitingForBudget() const { return m_streaming && m_blockBudget == 0 && m_output.empty(); }
    // The state query answers busy this many times.
    void SetBusyAnswers(int count) { m_busyAnswers = count; }

    const std::string& GetDescription() const { return m_description; }
    const std::string& GetSerial() const { return m_serial; }
    bool IsStreaming() const { return m_streaming; }
    // Rate of the last setup in Hz (0 before), the setup's channel and supply byte.
    std::uint32_t GetRate() const { return m_rate; }
    std::uint8_t GetChannelByte() const { return m_channelByte; }
    std::uint8_t GetTachoByte() const { return m_tachoLevelByte; }
    int GetFramesReceived() const { return m_framesReceived; }
    int GetFramesRejected() const { return m_framesRejected; }
    int GetCommandCount(std::uint8_t code) const { return m_commandCounts[code]; }
    std::uint64_t GetBlocksSent() const { return m_blocksSent; }
    int GetBlockSize() const;
    std::array<std::uint8_t, HW_CALIBRATION_SIZE>& Calibration() { return m_calibration; }
    // Drops writes to the calibration memory (a memory that does not take them).
    void SetCalibrationReadOnly(bool on) { m_calibrationReadOnly = on; }
    // Fixed values of the status answers: the tacho period count, the raw battery voltage and the
    // raw inner and outer temperatures. Unset, the battery follows the answer counter, the period
    // is ten times the counter and the temperatures are 0.
    void SetStatusPeriod(std::uint32_t period) { m_statusPeriod = period; }
    void SetBattery(std::uint16_t raw) { m_battery = raw; }
    void SetTemperatures(std::uint16_t rawIn, std::uint16_t rawOut)
    {
        m_tempIn = rawIn;
        m_tempOut = rawOut;
    }
    // Status answers sent since construction.
    std::uint32_t GetStatusAnswers() const { return m_statusCounter; }
    // Called with the written block when a calibration write has arrived in full (the device's
    // lock held): a test can look at the host while it waits for the write to end.
    void SetCalibrationWritten(std::function<void()> hook) { m_calibrationWritten = std::move(hook); }

private:
    void HandleFrame(std::span<const std::uint8_t> frame);
    void Answer(std::uint8_t code, std::uint8_t byte1, const std::uint8_t* payload = nullptr, std::size_t size = 0,
                std::size_t at = 3);
    void AnswerSetup(const HwCommandFrame& frame);
    void AppendBlock();
    void AppendStatusAnswer();

    std::string m_description;
    std::string m_serial;
    std::vector<std::uint8_t> m_input;
    std::deque<std::uint8_t> m_output;
    std::size_t m_rawExpected = 0;  // calibration bytes still to come from the host
    bool m_streaming = false;
    bool m_stalled = false;
    bool m_statusStream = false;
    bool m_unlocked = false;
    bool m_calibrationReadOnly = false;
    std::uint32_t m_rate = 0;
    std::uint8_t m_channelByte = 0;
    std::uint8_t m_tachoLevelByte = 0;
    std::array<ChannelSignal, 4> m_signals{};
    std::array<double, 4> m_phase{};
    double m_tachoPhase = 0.0;
    double m_tachoSpeed = 25.0;
    std::array<std::uint16_t, 4> m_dcWords{};
    std::uint8_t m_icpFaultBits = 0;
    std::array<float, 6> m_calibrationValues{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    std::array<int, 4> m_channelCodes{0, 1, 2, 3};
    Fault m_pendingFault = Fault::None;
    std::int64_t m_blockBudget = -1;
    int m_faultCount = 0;
    double m_pace = 0.0;
    std::chrono::steady_clock::time_point m_streamStart{};
    std::vector<Fault> m_faultPlan;
    void FaultUsed();
    int m_busyAnswers = 0;
    std::uint32_t m_noise = 0x12345678u;
    int m_framesReceived = 0;
    int m_framesRejected = 0;
    std::array<int, 256> m_commandCounts{};
    std::uint64_t m_blocksSent = 0;
    std::uint32_t m_statusCounter = 0;
    std::optional<std::uint32_t> m_statusPeriod;
    std::optional<std::uint16_t> m_battery;
    std::uint16_t m_tempIn = 0;
    std::uint16_t m_tempOut = 0;
    std::function<void()> m_calibrationWritten;
    std::array<std::uint8_t, HW_CALIBRATION_SIZE> m_calibration{};
    std::vector<std::uint8_t> m_blockBuffer;
};

// The USB link to simulated front-ends: opens the one whose description or serial matches. A
// read that finds nothing returns a short count at once, as a timed-out read would.
class SimulatedFtdiPort : public platform::FtdiPort {
public:
    SimulatedFtdiPort(std::vector<std::shared_ptr<SimulatedFrontEnd>> devices, std::shared_ptr<std::mutex> lock,
                      std::shared_ptr<std::condition_variable_any> budgetChanged);

    int OpenByDescription(const std::string& description) override;
    int OpenBySerial(const std::string& serial) override;
    int Close() override;
    bool IsOpen() const override { return m_device != nullptr; }
    int Read(void* buffer, std::uint32_t length, std::uint32_t& received) override;
    int Write(const void* buffer, std::uint32_t length, std::uint32_t& written) override;
    int SetTimeouts(std::uint32_t readMs, std::uint32_t) override
    {
        m_readTimeoutMs = readMs;
        return Check();
    }
    int SetLatencyTimer(std::uint8_t ms) override;
    int SetUSBParameters(std::uint32_t, std::uint32_t) override { return Check(); }
    int SetBaudRate(std::uint32_t) override { return Check(); }
    int SetDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override { return Check(); }
    int Purge() override { return Check(); }
    int GetDeviceInfo(std::string& serial, std::string& description) override;

    std::uint8_t GetLatency() const { return m_latency; }

private:
    int Check() const { return m_device ? platform::FTDI_OK : platform::FTDI_INVALID_HANDLE; }

    std::vector<std::shared_ptr<SimulatedFrontEnd>> m_devices;
    std::shared_ptr<std::mutex> m_lock;
    std::shared_ptr<std::condition_variable_any> m_budgetChanged;
    std::shared_ptr<SimulatedFrontEnd> m_device;
    std::uint8_t m_latency = 16;
    std::uint32_t m_readTimeoutMs = 1000;
};

// Simulated front-ends plugged in for the run: registers the port factory so every FTDI link
// of the program reaches them, until the bus is destroyed.
class SimulatedFrontEndBus {
public:
    SimulatedFrontEndBus();
    std::shared_ptr<SimulatedFrontEnd> Add(const std::string& description, const std::string& serial);
    // Takes the lock every port holds around a device call, for a test that changes a device while
    // a reading thread talks to it.
    std::mutex& Lock() { return *m_lock; }
    // More blocks for a device's stream; wakes a read waiting for them.
    void AllowBlocks(const std::shared_ptr<SimulatedFrontEnd>& device, std::int64_t blocks);

private:
    std::vector<std::shared_ptr<SimulatedFrontEnd>> m_devices;
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::condition_variable_any> m_budgetChanged = std::make_shared<std::condition_variable_any>();
    HookRegistration m_registration;
};

}  // namespace simfrontend
