/*
 * Opens the link to a calibration station and answers its requests on a thread. Run gathers bytes
 * in m_receive, cuts off one request at each ";" and hands it to Dispatch, which drives the engine
 * and sends one answer. The engine is shared with the owner of the thread and must outlive it, as
 * must the link. Failures are recorded as the thread's error, and the loop ends once IsOk is
 * false. The instrument number is shared by all threads of this class and has its own lock.
 */
#include "calibration/KpThread.hpp"

#include "utils/Logger.hpp"

#include <mutex>

namespace {

std::mutex g_numberLock;
std::string g_instrumentNumber;

// Searching backwards from position 0 can match only at the start, so "/dev/" further on in a text
// does not count.
bool IsDevicePath(const std::string& descriptor) { return descriptor.rfind("/dev/", 0) == 0; }

}  // namespace

std::unique_ptr<CommDev> KpMakeLink(const KpConnection& connection)
{
    if (IsDevicePath(connection.descriptor)) {
        return std::make_unique<CommDevSerial>();
    }
    return std::make_unique<CommDevFtdi>();
}

void KpOpenLink(CommDev& link, CommThread& errors, const KpConnection& connection, std::uint32_t readTimeoutMs,
                std::uint32_t writeTimeoutMs)
{
    errors.ArmErrorRecording();
    if (!link.Open(connection.descriptor)) {
        errors.SetError("Error open");
        return;
    }
    if (auto* serial = dynamic_cast<CommDevSerial*>(&link)) {
        // A tty takes its 8N1 raw mode when opened.
        serial->SetTimeouts(readTimeoutMs, writeTimeoutMs);
        if (!serial->SetBaudRate(connection.baud)) {
            errors.SetError("Error set baud rate");
        }
        return;
    }
    auto* ftdi = dynamic_cast<CommDevFtdi*>(&link);
    if (ftdi == nullptr) {
        return;
    }
    // The set-up stops at its first failure, so a later step does not add its own error to the one
    // that caused it.
    if (!ftdi->SetTimeouts(readTimeoutMs, writeTimeoutMs)) {
        errors.SetError("Error set timeouts");
        return;
    }
    if (!ftdi->SetDataCharacteristics(8, 0, 0)) {
        errors.SetError("Error set data characteristics");
        return;
    }
    if (!ftdi->SetBaudRate(connection.baud)) {
        errors.SetError("Error set baud rate");
        return;
    }
    // Answers go out at once rather than after the converter's default 16 ms.
    ftdi->SetLatencyTimer(2);
}

KpThread::KpThread(CommDev& link, KpStationEngine& engine) : CommThreadStreamed<char>(link), m_engine(engine)
{
    ArmErrorRecording();
}

KpThread::~KpThread()
{
    // Run is this class's override and uses its members, so the thread must end here, before they
    // are destroyed; the base destructor would come too late.
    SignalStop();
    Stop();
}

void KpThread::SetInstrumentNumber(const std::string& number)
{
    std::lock_guard lock(g_numberLock);
    g_instrumentNumber = number;
}

std::string KpThread::GetInstrumentNumber()
{
    std::lock_guard lock(g_numberLock);
    return g_instrumentNumber;
}

void KpThread::Run()
{
    appLog.WriteFormatted(0, L"KpThread: begin");
    while (IsOk() && KeepRunning()) {
        ReadPacket(';');
        if (!IsOk()) {
            break;
        }
        // ReadPacket also returns when a read brought nothing. The part received so far then stays
        // in m_receive, and the next round adds to it.
        const std::size_t end = m_receive.find(';');
        if (end == std::string::npos) {
            // A request that never ends would grow the buffer for ever.
            if (m_receive.size() > MAX_PACKET) {
                appLog.WriteFormatted(0, L"KpThread: %u bytes without \";\"", static_cast<unsigned>(m_receive.size()));
                SetError("Error read");
            }
            continue;
        }
        // The packet keeps its ";", so it is never empty and Dispatch may take its front
        // character: a lone ";" is answered with "?".
        const std::string packet = m_receive.substr(0, end + 1);
        m_receive.erase(0, end + 1);
        appLog.WriteFormatted(0, L"KpThread: packet dequed %s", packet.c_str());
        Dispatch(packet);
    }
    appLog.WriteFormatted(0, L"KpThread: end");
}

void KpThread::ReadPacket(char end)
{
    // The loop must let the buffer reach MAX_PACKET + 1 bytes, because Run reports an error only
    // above MAX_PACKET. Stopping at exactly 1024 would leave Run going round without reading or
    // failing.
    while (KeepRunning() && m_receive.size() <= MAX_PACKET) {
        std::uint32_t count = 0;
        if (!Read(m_readBuffer.data(), 1, count)) {
            return;
        }
        if (count == 0) {
            return;
        }
        m_receive.push_back(m_readBuffer[0]);
        if (m_readBuffer[0] == end) {
            return;
        }
    }
}

void KpThread::SendAnswer(char status, const std::string& data)
{
    const std::string answer = KpMakeAnswer(status, data);
    appLog.WriteFormatted(0, L"KpThread: packet sent %s", answer.c_str());
    std::uint32_t written = 0;
    // A write that succeeds but takes fewer bytes than the answer has counts as a time-out; half
    // an answer is not completed later.
    if (Write(answer.data(), static_cast<std::uint32_t>(answer.size()), written) && written < answer.size()) {
        SetError("Error write timeout");
    }
}

void KpThread::Dispatch(const std::string& packet)
{
    switch (packet.front()) {
    case 'X':
        if (!m_engine.IsRunning()) {
            m_engine.Start();
        }
        SendAnswer('1', {});
        break;
    case 'x':
        m_engine.Stop();
        // The answer goes out before the thread is asked to end.
        SendAnswer('1', {});
        SignalStop();
        break;
    case 's': {
        std::wstring refused;
        if (!KpParseSettingsText(KpRequestData(packet), m_settings, &refused)) {
            appLog.WriteFormatted(0, L"KpThread: settings refused, %s", refused.c_str());
            SendAnswer('0', {});
            break;
        }
        m_engine.ApplySettings(m_settings);
        SendAnswer('1', {});
        break;
    }
    case 'g':
        AnswerPoll();
        break;
    case 'v':
        SendAnswer('1', PROTOCOL_VERSION);
        break;
    case 'n':
        SendAnswer('1', GetInstrumentNumber());
        break;
    default:
        SendAnswer('?', {});
        break;
    }
}

void KpThread::AnswerPoll()
{
    bool settingsChanged = false;
    bool readingsNew = false;
    m_engine.Poll(m_settings, m_readings, settingsChanged, readingsNew);
    if (settingsChanged) {
        // Someone else (the app) gave the engine other settings: the station's readings would
        // not be what it asked for.
        SendAnswer('0', {});
        SetError("Unexpected cfg");
        return;
    }
    // A stopped engine is answered with "0" even when this poll brought new readings.
    if (!m_engine.IsRunning()) {
        SendAnswer('0', {});
        return;
    }
    if (readingsNew) {
        SendAnswer('1', KpReadingsText(m_readings));
        return;
    }
    SendAnswer('1', {});
}
