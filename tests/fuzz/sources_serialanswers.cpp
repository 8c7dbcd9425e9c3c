// The answers of a serial device of the text command protocol (reset unit, online board): the
// input is the byte stream the device sends back, from a serial device in memory that has said all
// it will (a read that runs dry ends at once, as its time-out would). A client reserves the port
// and sends commands until the stream runs dry; every answer it keeps is at most 15 bytes, and a
// failed exchange never leaves it holding a closed port.
#include "support/FuzzSupport.hpp"

#include "platform/SerialPort.hpp"
#include "sources/SerialCom.hpp"
#include "utils/Logger.hpp"

#include <cstdlib>
#include <cstring>

namespace {

platform::MemorySerialDevice& Device()
{
    static platform::MemorySerialDevice device("/nonexistent-km7fuzz/serial-device");
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    SerialCom::SetTimeoutsForTest(2, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Sixteen exchanges read 480 bytes at most.
    if (size > 2048) {
        return 0;
    }
    platform::MemorySerialDevice& device = Device();
    device.Reset();
    device.Feed(data, size);
    device.EndFeed();
    SerialComSettings settings;
    settings.port = 1;
    settings.device = device.Path();
    SerialComClient client;
    client.SetPort(L"FUZZ", settings);
    for (int exchange = 0; exchange < 16; ++exchange) {
        // The device has said all it had: another exchange would only wait for its time-out.
        if (device.Pending() == 0) {
            break;
        }
        if (!client.HoldsPort() && !client.Reserve(false, false, false)) {
            break;
        }
        bool ok = false;
        switch (exchange % 3) {
        case 0: ok = client.SendCommandAck("RDY;", 4, false, false, exchange % 2 == 0); break;
        case 1: ok = client.SendCommandAckEx(true, "WDT:0258;", 9, false, false, false); break;
        default: ok = client.SendCommand("RST:1,1388;", 11, false); break;
        }
        if (std::strlen(client.GetAnswer()) > SerialComClient::ANSWER_LIMIT) {
            std::abort();
        }
        if (client.HoldsPort() && (client.GetCom() == nullptr || !client.GetCom()->IsOpen())) {
            std::abort();
        }
        if (!ok && client.GetStatus() == SerialComStatus::ConnectionError) {
            break;
        }
    }
    client.Return(false);
    SerialComPool::Destroy();
    return 0;
}
