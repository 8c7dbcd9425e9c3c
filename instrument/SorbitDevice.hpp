#pragma once

#include <array>
#include <cstdint>
#include <string>

// What the instrument and the signal sources know of a Sorbit wireless sensor: its description
// as discovery found it, the connection codes shared with the device status, and the handle on the
// pool that finds the sensors. The pool itself lives with the signal sources and is made through
// InstrumentHooks::MakeSorbitPool.

// Channel slots in a sensor's description.
inline constexpr int SORBIT_CHANNEL_SLOTS = 6;

// Connection codes (shared with the device status).
enum SorbitConnectionCode : std::int32_t {
    STATUS_STATE_CONNECTING = 0,
    STATUS_STATE_NOWIFI = 6,
    STATUS_STATE_NOHOTSPOT = 8,
    STATUS_STATE_NOTFOUND = 9,
    STATUS_STATE_DISCONNECTED = 10,
};

// One discovered sensor. `address` is where the link goes: the sender of the discovery answer.
struct SorbitDeviceInfo {
    std::string address;
    std::uint16_t port = 0;
    std::array<std::uint32_t, 15> params{};  // word 2 is channelCount
    std::array<float, 12> floats1{};
    std::uint32_t param15 = 0;
    std::array<float, SORBIT_CHANNEL_SLOTS> channelFullScale{};
    std::array<float, 12> floats2{};
    std::uint32_t param16 = 0;
    std::string reportedAddress;

    std::uint32_t ChannelCount() const { return params[2]; }
};

// The instrument's handle on the wireless-sensor pool: the pool of the signal sources implements
// it, the instrument owns it and stops it when no channel needs it any more. Callable from any
// thread; the pool guards itself.
class SorbitPoolControl {
public:
    virtual ~SorbitPoolControl() = default;
    virtual void Start() = 0;
    // Asks the pool to stop; does not wait.
    virtual void Stop() = 0;
    // True with the sensor's description when it answered; else false with the pool's state or
    // STATUS_STATE_NOTFOUND.
    virtual bool GetDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code) = 0;
    // The link to the sensor failed: forget it and look for it again.
    virtual void ResetDevice(std::uint32_t sensorId) = 0;
    // No source waits for the sensor any more.
    virtual void RemoveDevice(std::uint32_t sensorId) = 0;
};
