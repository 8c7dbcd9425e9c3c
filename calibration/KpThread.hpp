#pragma once

#include "calibration/KpEngine.hpp"
#include "calibration/KpSettings.hpp"
#include "sources/CommDev.hpp"
#include "sources/CommThreadStreamed.hpp"

#include <cstdint>
#include <memory>
#include <string>

// The link to the calibration station and the thread that serves it. The station is the active
// side: it sends requests ("s:<settings>;", "X;", "g;", "x;", "v;", "n;"), this thread carries
// each out on the engine and answers ("1;", "0;", "?;", "1:<data>;"). Packets are ASCII without
// line ends.

// The station link for a connection: a descriptor naming a device path ("/dev/…": the kernel's
// FTDI tty, or a simulated station's pseudo-terminal) is a serial link, any other text an FTDI
// device by its USB description.
std::unique_ptr<CommDev> KpMakeLink(const KpConnection& connection);
// Opens and configures the link (8N1, the baud rate, the time-outs); each failure goes to
// `errors` ("Error open", "Error set timeouts", "Error set data characteristics", "Error set baud
// rate"), whose ok flag the caller tests.
void KpOpenLink(CommDev& link, CommThread& errors, const KpConnection& connection, std::uint32_t readTimeoutMs,
                std::uint32_t writeTimeoutMs);

class KpThread : public CommThreadStreamed<char> {
public:
    // A request that grows past this without its ";" is no request: the link ends ("Error read").
    static constexpr std::size_t MAX_PACKET = 1024;
    static constexpr char PROTOCOL_VERSION[] = "3";

    KpThread(CommDev& link, KpStationEngine& engine);
    // Stops the thread and waits for it; the link stays open (its owner closes it).
    ~KpThread() override;

    // Reads one byte at a time until `end` arrived or a read brought nothing.
    void ReadPacket(char end);
    void SendAnswer(char status, const std::string& data);

    // The number the "n" request answers (the instrument's serial number; empty: none).
    static void SetInstrumentNumber(const std::string& number);
    static std::string GetInstrumentNumber();

protected:
    void Run() override;

private:
    // Carries out one request and sends its answer.
    void Dispatch(const std::string& packet);
    void AnswerPoll();

    KpStationEngine& m_engine;
    KpMeasSettings m_settings;
    KpReadings m_readings;
};
