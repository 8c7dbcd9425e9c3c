// The online board's answers to "TBI;": the input is the byte stream the board sends back, from a
// serial device in memory that has said all it will (a read that runs dry ends at once, as its
// time-out would). Each answer the link keeps goes through the inputs parser, whose accepted
// answers must read back the same when written again; an answer it refuses changes nothing.
#include "support/FuzzSupport.hpp"

#include "online/OnlineBoard.hpp"
#include "platform/SerialPort.hpp"
#include "sources/SerialCom.hpp"
#include "utils/Logger.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void CheckAnswer(std::string_view answer)
{
    std::uint32_t inputs = 0x5A5A5A5A;
    std::uint32_t reset = 0xA5A5A5A5;
    if (!ParseBoardInputs(answer, inputs, reset)) {
        if (inputs != 0x5A5A5A5A || reset != 0xA5A5A5A5) {
            std::abort();
        }
        return;
    }
    char again[40];
    std::snprintf(again, sizeof again, "BIN:%x,%x;", inputs, reset);
    std::uint32_t inputs2 = 0;
    std::uint32_t reset2 = 0;
    if (!ParseBoardInputs(again, inputs2, reset2) || inputs2 != inputs || reset2 != reset) {
        std::abort();
    }
}

platform::MemorySerialDevice& Device()
{
    static platform::MemorySerialDevice device("/nonexistent-km7fuzz/board-device");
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
    CheckAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    // Sixteen exchanges read 240 bytes at most.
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
    SerialComClient link;
    link.SetPort(L"FUZZ BOARD", settings);
    for (int exchange = 0; exchange < 16; ++exchange) {
        // The device has said all it had: another exchange would only wait for its time-out.
        if (device.Pending() == 0) {
            break;
        }
        if (!link.HoldsPort() && !link.Reserve(false, false, false)) {
            break;
        }
        if (!link.SendCommand("TBI;", 4, false)) {
            if (link.GetStatus() == SerialComStatus::ConnectionError) {
                break;
            }
            continue;
        }
        const char* answer = link.GetAnswer();
        if (std::strlen(answer) > SerialComClient::ANSWER_LIMIT) {
            std::abort();
        }
        CheckAnswer(answer);
    }
    link.Return(false);
    SerialComPool::Destroy();
    return 0;
}
