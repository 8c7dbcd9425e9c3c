#pragma once

#include "platform/Clock.hpp"
#include "sources/CommDev.hpp"
#include "sources/HwProtocol.hpp"
#include "sources/SignalSource.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Thrown by Setup with a status code; the engine reports it and ends the loop without restart.
class SignalSourceError : public std::runtime_error {
public:
    SignalSourceError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int GetCode() const { return m_code; }

private:
    int m_code;
};

// The instrument's measuring front-end on its FTDI USB link: 62-byte command frames with their
// answers, and during measuring the continuous sample stream read into the ring in blocks of
// 31744 bytes (512 × 62). One source per hardware module; the slot's column picks the device.
// The first connect of a column finds the device by its description and remembers its serial
// number; later connects of that column open it by the serial number.
class SignalSourceHw : public SignalSource {
public:
    SignalSourceHw();
    ~SignalSourceHw() override;

    bool IsLiveDevice() const override { return true; }
    bool IsInstrumentHardware() const override { return true; }
    bool RestartAfterEnd() const override { return false; }
    bool NeedsSettling() const override { return GetHeader().option != 0; }
    bool NeedsDcBlocker(int) const override { return true; }
    std::wstring GetDeviceName() const override;
    std::wstring GetDeviceVersion() const override;
    bool SupportsChannelOption(int) const override { return true; }
    bool HasAcChannel(int channel) const override;
    bool HasDcChannel(int) const override { return true; }
    bool HasTacho(int) const override { return true; }
    std::uint32_t GetBytesBehind() const override { return GetQueuedBytes(); }

    bool Configure(ModuleSlot* slot) override;
    bool Connect() override;
    bool Disconnect() override;
    bool SetSetup(const DeviceSetup& setup) override;
    // Throws SignalSourceError (code 4) for a rate the front-end does not have.
    bool Setup() override;
    bool StartTransfer(int skipCount) override;
    bool StopTransfer() override;

    // The setup frame of the kept run setup, completing the header as it goes.
    HwFrame BuildSetup();
    // Sends a setup frame (up to three tries) and takes the 62-byte answer.
    bool SendSetup(HwFrame& frame, HwFrame& answer);
    // Switches the sensor supplies of the slot's channels on; the source must be connected.
    bool SetModulsChannels(ModuleSlot* slot, HwFrame& answer);
    // Names the source after the slot, connects, sets the channels and disconnects.
    bool SetChannels(ModuleSlot* slot);
    bool SetChannels(ModuleSlot* slot, HwFrame& answer);
    // The 528-byte calibration memory of device 0; the device stays connected.
    bool ReadCalibration(std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer);
    // Writes it, then reads it back: true only when the memory holds what was written.
    bool WriteCalibration(const std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer);
    bool StatusStart(bool flag, float value);
    bool StatusSet(bool flag, float value);
    bool StatusRead(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d);
    bool StatusStop();
    bool StopCommand();
    void Drain(std::uint32_t ms);
    // The front-end switches the sensor supplies: no multiplexer, or its "set icp" is on.
    static bool FrontEndSwitchesIcp();

    int GetDeviceIndex() const { return m_deviceIndex; }
    bool IsConnected() const { return m_link != nullptr && m_link->IsOpen(); }
    // ICP state bits (0x08 >> channel) the front-end reported in its last setup answer.
    std::uint8_t GetReportedIcp() const { return m_reportedIcp; }

    // ---- settings of the process
    // The tick at which the PC resumed from standby (0 = none): setups wait 5 s after it.
    static void SetWakeUpTick(platform::Tick tick);
    // After a transfer the channel setup is sent again so the supplies stay on (the desktop
    // program; the server does not).
    static void SetResendChannelsAfterStop(bool on);
    // Pause around the raw calibration write, in ms (2000).
    void SetCalibrationWritePause(std::uint32_t ms) { m_calibrationPauseMs = ms; }
    // Forgets the devices found so far (tests).
    static void ResetConnectionTableForTest();
    // The instrument's USB link is up while some hardware source holds its front-end open. The
    // hook hears each change (true: the first link opened, false: the last one closed), on the
    // thread that opened or closed it.
    static bool IsLinkUp();
    static utils::Hook<void(bool up)>& LinkChangedHook();

    static constexpr std::uint32_t RING_BUFFER_BYTES = 25'000'000;
    static constexpr std::uint32_t DRAIN_MS = 5000;

protected:
    void ReadingLoop() override;
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return true; }
    bool OnReadingStart() override;
    void OnReadingStop() override;
    bool WaitWhenFull() override;

private:
    bool SendFrame(const HwFrame& frame);
    bool ReceiveExact(std::uint8_t* buffer, std::uint32_t length);
    bool Exchange(const HwFrame& frame, HwFrame& answer, std::uint8_t code);
    bool OpenDevice(bool bySerial, const std::string& key);
    bool Identify(std::string& identification);
    void CloseDevice();
    void ReadError(const std::wstring& text);
    bool SendStatusFrame(std::uint8_t mode, float value);
    bool ReadCalibrationConnected(std::array<std::uint8_t, HW_CALIBRATION_SIZE>& buffer);

    void CountLink(bool open);

    int m_deviceIndex = -1;
    std::unique_ptr<CommDevFtdi> m_link;
    // This source's open link is counted among the instrument's links.
    bool m_linkCounted = false;
    int m_lastStatus = 0;
    std::uint8_t m_reportedIcp = 0;
    std::uint32_t m_calibrationPauseMs = 2000;
};
