#pragma once

#include <string>

// A message bus of the test's own (dbus-daemon with the session configuration), so that bus
// signals can be sent without touching the machine's buses. Ended with the object.
namespace km7test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& Address() const { return m_address; }
    // Sends logind's PrepareForSleep signal (dbus-send); false when it could not be sent.
    bool SendPrepareForSleep(bool sleeping, const std::string& path = "/org/freedesktop/login1",
                             const std::string& member = "PrepareForSleep") const;

private:
    int m_pid = -1;
    std::string m_address;
};

}  // namespace km7test
