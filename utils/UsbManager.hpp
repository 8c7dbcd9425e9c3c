#pragma once

#include <cstdint>

// The USB key manager: a small device that presents itself as a keyboard and sends the
// instrument's hardware keys as F13 to F24. The main dialog routes those keys; this object keeps
// whether the device said it is connected and takes the screens' notices, which the device link
// does not pass on: every call returns at once and IsBusy is always false. Whether such a device
// is plugged in can be asked through hidapi; without one the feature is off (logged once).
namespace utils {

class UsbManager {
public:
    // Virtual-key codes of the device's keys; the key code is the virtual key minus 123 (1 to 12).
    static constexpr int VK_F13 = 0x7C;
    static constexpr int VK_F20 = 0x83;
    static constexpr int VK_F21 = 0x84;
    static constexpr int VK_F24 = 0x87;

    void StartCommand(int command, int argument) {}
    void EndCommand(int command) {}
    void OnKeyUp(int keyCode) {}
    void SetOption(std::uint8_t value) {}
    void OnTimer() {}
    bool IsBusy() const { return false; }

    // Looks for the device by its USB ids (a setting; 0 = none configured). False when there is
    // none; the first such answer is logged, later ones are not.
    bool DetectDevice(std::uint16_t vendorId, std::uint16_t productId);
    bool IsDevicePresent() const { return m_present; }

    // Set by the main dialog when the device reports itself connected (F20), cleared on F21.
    bool connected = false;

private:
    bool m_present = false;
    bool m_absenceLogged = false;
};

// The program's key manager object, made at first use.
UsbManager& GetUsbManager();

}  // namespace utils
