#pragma once

#include "settings/SensorSettings.hpp"
#include "sources/SignalSource.hpp"
#include "sources/SorbitProtocol.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace utils {
class Socket;
}
namespace k6120 {
class SampleEncoderPcm;
}

// The source of one Sorbit wireless sensor: looks the sensor up in the pool, holds one TCP link
// to it, configures it before each run and turns each of its data packets into one instrument
// block. The link is used by one thread at a time: the setup exchanges end before the reading
// thread starts, and Disconnect stops that thread before closing the link.
class SignalSourceSorbit : public SignalSource {
public:
    // `pool` may be null (no pool: every connect fails with STATUS_STATE_DISCONNECTED).
    SignalSourceSorbit(std::uint32_t sensorId, SorbitPoolControl* pool);
    // Looks the sensor up in the instrument's pool (Instrument::GetSorbitDevice), which the
    // engine may start only after the source was made.
    explicit SignalSourceSorbit(std::uint32_t sensorId);
    ~SignalSourceSorbit() override;

    std::pair<bool, std::uint32_t> GetSensorIdentity() const override { return {true, m_sensorId}; }
    bool IsLiveDevice() const override { return true; }
    bool IsWirelessSensor() const override { return true; }
    bool RestartAfterEnd() const override { return false; }
    std::wstring GetKindText() const override { return L"SORBIT"; }
    std::wstring GetDeviceName() const override;
    std::wstring GetDeviceVersion() const override;
    bool SupportsChannelOption(int channel) const override;
    bool HasAcChannel(int channel) const override;
    bool HasDcChannel(int) const override { return false; }
    bool HasTacho(int) const override { return false; }
    bool IsRateReachable(std::uint32_t rate) const override;
    bool IsSampleRateSupported(std::uint32_t rate) const override;
    std::uint32_t GetDefaultSampleRate() const override { return 32768; }
    std::uint32_t GetBytesBehind() const override { return GetQueuedBytes(); }

    bool Connect() override;
    bool IsConnectRetryQuiet() const override { return true; }
    bool Disconnect() override;
    bool SetSetup(const DeviceSetup& setup) override;
    // Battery status, device document, measuring configuration, document read back. A
    // rejected document or a wrong password fails the setup.
    bool Setup() override;
    bool StartTransfer(int skipCount) override;
    bool StopTransfer() override;

    // The device document packet (password shown as "***" in the log).
    std::vector<std::uint8_t> BuildDocumentPacket();
    // The configuration packet; sets channelScale and switches off AC channels this sensor
    // cannot measure.
    std::vector<std::uint8_t> BuildConfigurationPacket();

    // The password sent to the sensor: the setting [SORBIT] "device password".
    void SetDevicePassword(std::string password) { m_devicePassword = std::move(password); }
    static constexpr const char* DEFAULT_DEVICE_PASSWORD = "lotus";

    const std::wstring& GetLogName() const { return m_logName; }
    const std::array<double, 4>& GetChannelScale() const { return m_channelScale; }
    const SorbitDeviceInfo& GetDeviceInfo() const { return m_deviceInfo; }
    void SetDeviceInfo(const SorbitDeviceInfo& info) { m_deviceInfo = info; }
    const std::array<std::uint32_t, SORBIT_BATTERY_WORDS>& GetBatteryWords() const { return m_batteryWords; }

protected:
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override;
    bool OnReadingStart() override;
    void OnReadingStop() override;
    bool WaitWhenFull() override { return false; }

private:
    bool OpenLink();
    bool SendPacket(const std::vector<std::uint8_t>& bytes, const wchar_t* name);
    // Receives one answer: header checked against key and code, then `length` payload bytes
    // (capped) with a zero after them when `terminate` is set.
    bool ReceivePacket(std::vector<std::uint8_t>& payload, const wchar_t* name, std::uint32_t key,
                       std::uint32_t code, std::uint32_t* parameter, std::uint32_t* length, bool terminate);
    void ResetInPool();
    void RemoveFromPool();
    bool FindInPool(std::int32_t& code);
    std::string PayloadText(const std::vector<std::uint8_t>& payload) const;

    std::uint32_t m_sensorId;
    SorbitPoolControl* m_pool;
    bool m_instrumentPool = false;
    std::wstring m_logName;
    std::unique_ptr<utils::Socket> m_socket;
    SorbitDeviceInfo m_deviceInfo;
    std::array<std::uint32_t, SORBIT_BATTERY_WORDS> m_batteryWords{};
    std::unique_ptr<k6120::SampleEncoderPcm> m_encoder;
    std::array<double, 4> m_channelScale{1.0, 1.0, 1.0, 1.0};
    std::array<k6120::SensorSettings, 4> m_sensorCopies{};
    std::array<std::uint8_t, 16> m_trailer{};
    std::string m_devicePassword;
    std::vector<std::uint8_t> m_packet;  // one data packet, reused
};
