/*
 * Polls a serial device for a temperature on a thread of its own. Create builds a board from the
 * configuration, and Start launches Run, which calls Measure once and then again after each
 * interval until a stop is requested. Measure borrows the port, sends the command, parses the
 * answer, publishes the value through a locked float and writes the answer to an optional log. The
 * value, error flag and poll count are locked or atomic because other threads may read them.
 */
#include "sources/TemperatureBoard.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <ios>
#include <sstream>
#include <thread>

namespace {

std::atomic<std::uint32_t> g_sharedPortWaitMs{2000};

// Limits only the quiet part of the wait: when it runs out, WaitStopped logs a line and goes on
// waiting without limit.
constexpr std::uint32_t STOP_WAIT_MS = 5000;

std::wstring Wide(const char* text) { return platform::Utf8ToWide(text); }

}  // namespace

// ---- TemperatureLoggerSettings

void TemperatureLoggerSettings::Load(const std::wstring& file, const std::wstring& section)
{
    filePath = ReadProfileText(section, L"file path", filePath, file);
    fileLines = ReadProfileInt(section, L"lines", fileLines, file);
    filesCnt = ReadProfileInt(section, L"files", filesCnt, file);
    dcChannel = ReadProfileInt(section, L"dc channel", dcChannel, file);
    intervalSec = ReadProfileInt(section, L"delay[sec]", intervalSec, file);
    logLevel = ReadProfileInt(section, L"loglevel", logLevel, file);
}

bool TemperatureLoggerSettings::Save(const std::wstring& file, const std::wstring& section) const
{
    bool ok = WriteProfileUtf8(section, L"file path", platform::WideToUtf8(filePath), file);
    // The write stands left of the &&, so a failed key does not keep the later ones from being
    // written; the result is false if any failed.
    ok = WriteProfileInt(section, L"lines", fileLines, file) && ok;
    ok = WriteProfileInt(section, L"files", filesCnt, file) && ok;
    ok = WriteProfileInt(section, L"dc channel", dcChannel, file) && ok;
    ok = WriteProfileInt(section, L"delay[sec]", intervalSec, file) && ok;
    ok = WriteProfileInt(section, L"loglevel", logLevel, file) && ok;
    return ok;
}

std::wstring TemperatureLoggerSettings::ToText() const
{
    return platform::FormatWide(L"filePath=%s, fileLines=%d, filesCnt=%d, dcChannel=%d, intervalSec=%d, logLevel=%d",
                                filePath, fileLines, filesCnt, dcChannel, intervalSec, logLevel);
}

// ---- answer

TemperatureAnswer ParseTemperatureAnswer(const char* answer, float& value)
{
    // For "1A3F,23.5;" the hexadecimal read stops at the comma, getline takes it with nothing
    // before it, and the number read stops at the semicolon. Null is read as empty text and gives
    // BadNumber.
    std::istringstream in(answer != nullptr ? answer : "");
    unsigned long unused = 0;
    in >> std::hex >> unused;
    if (in.fail()) {
        return TemperatureAnswer::BadNumber;
    }
    std::string separator;
    // Text that ends right after the digits, such as "1A3F", has already ended the stream: the
    // separator stays empty and the number read below fails, giving BadNumber.
    std::getline(in, separator, ',');
    if (!separator.empty()) {
        return TemperatureAnswer::BadSeparator;
    }
    float number = 0;
    in >> std::dec >> number;
    // The ";" after the number keeps the stream from its end: a number that reaches the end of
    // the text was cut off.
    if (!in.good()) {
        return TemperatureAnswer::BadNumber;
    }
    value = number;
    return TemperatureAnswer::Ok;
}

// ---- TemperatureBoard

void TemperatureBoard::SetSharedPortWaitForTest(std::uint32_t milliseconds) { g_sharedPortWaitMs = milliseconds; }

std::unique_ptr<TemperatureBoard> TemperatureBoard::Create()
{
    const std::wstring& current = instrumentConfig.GetCurrentFileName();
    const std::wstring file = current.empty() ? instrumentConfig.GetBaseFile() : current;
    SerialComSettings port;
    port.Load(file, SECTION);
    if (port.port < 0) {
        appLog.WriteFormatted(0, L"%s: not used", std::wstring(SECTION));
        return nullptr;
    }
    TemperatureLoggerSettings logger;
    logger.Load(file, SECTION);
    return std::make_unique<TemperatureBoard>(SECTION, port, logger, instrumentConfig.multiplexer.port);
}

TemperatureBoard::TemperatureBoard(const std::wstring& sectionName, const SerialComSettings& port,
                                   const TemperatureLoggerSettings& logger, std::int32_t multiplexerPort)
    : m_logger(logger), m_multiplexerPort(multiplexerPort)
{
    m_value.Set(LockedFloat::NO_VALUE);
    m_client.SetPort(sectionName, port);
    appLog.WriteFormatted(0, L"%s com: %s", m_client.GetName(), port.ToText());
    appLog.WriteFormatted(0, L"%s setup: %s", m_client.GetName(), m_logger.ToText());
}

TemperatureBoard::~TemperatureBoard()
{
    // The thread uses the client, the value and the log: it ends first, however long its poll
    // takes.
    m_thread.RequestStop();
    m_thread.Stop(INFINITE);
}

bool TemperatureBoard::OnMultiplexerPort() const
{
    // The first test keeps two negative ports, meaning none, from counting as a shared one.
    return m_multiplexerPort >= 0 && m_client.GetSettings().port == m_multiplexerPort;
}

void TemperatureBoard::Start()
{
    appLog.WriteFormatted(0, L"%s starting", m_client.GetName());
    // The thread holds a plain pointer to this board, so the board must stay in place until the
    // thread has ended.
    m_thread.StartWithSignal([this](const StopSignal& stop) { Run(stop); });
}

void TemperatureBoard::Stop(TemperatureBoard* board)
{
    if (board == nullptr) {
        return;
    }
    board->RequestStop();
    board->WaitStopped(STOP_WAIT_MS);
}

void TemperatureBoard::RequestStop()
{
    appLog.WriteFormatted(0, L"%s stopping", m_client.GetName());
    m_thread.RequestStop();
}

void TemperatureBoard::WaitStopped(std::uint32_t milliseconds)
{
    // A poll under way ends by itself within the port's time-outs; the thread is never let go
    // while it may still use this board.
    for (std::uint32_t waited = 0; m_thread.IsRunning() && waited < milliseconds; waited += 10) {
        // The count adds the nominal 10 ms, so a limit of 5000 means up to 500 sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_thread.IsRunning()) {
        appLog.WriteFormatted(0, L"%s still polling, waiting for the poll to end", m_client.GetName());
    }
    m_thread.Stop(INFINITE);
    appLog.WriteFormatted(0, L"%s finished", m_client.GetName());
}

void TemperatureBoard::Run(const StopSignal& stop)
{
    m_verbose = m_logger.logLevel > 0 || appLog.GetLevel() > 0;
    m_error = false;
    bool stopped = false;
    if (OnMultiplexerPort()) {
        // The multiplexer opens the shared port first.
        stopped = stop.WaitForStop(g_sharedPortWaitMs.load()) == WaitResult::Stopped;
    }
    const auto afterPoll = [this] {
        if (m_afterPoll) {
            m_afterPoll(m_error.load());
        }
    };
    if (!stopped && stop.KeepRunning()) {
        Measure(true, stop);
        afterPoll();
    }
    while (stop.KeepRunning()) {
        // 60 s gives 60000 ms; a zero or negative interval gives 0, and polls then follow each
        // other with just a stop check between them.
        const std::uint32_t delayMs =
            m_logger.intervalSec > 0 ? static_cast<std::uint32_t>(m_logger.intervalSec) * 1000u : 0u;
        if (stop.WaitForStop(delayMs) == WaitResult::Stopped) {
            break;
        }
        // The flag is read before Measure clears it, so the poll after a failed one is logged even
        // when verbose is off.
        Measure(m_verbose || m_error.load(), stop);
        afterPoll();
    }
    m_temperatureLog.reset();
}

void TemperatureBoard::Measure(bool log, const StopSignal& stop)
{
    ++m_polls;
    m_error = false;
    if (!m_client.Reserve(log, true, !OnMultiplexerPort())) {
        m_error = true;
        return;
    }
    // A stop may have come while the port was being reserved; it is given back with nothing sent.
    if (!stop.KeepRunning()) {
        m_client.Return(true);
        return;
    }
    // An unreadable answer is asked for once more, as continue goes on with this loop; a failed
    // send ends the poll at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_client.SendCommand(COMMAND, 5, log)) {
            // The port has gone back to the pool closed.
            m_error = true;
            return;
        }
        const char* answer = m_client.GetAnswer();
        float value = 0;
        switch (ParseTemperatureAnswer(answer, value)) {
        case TemperatureAnswer::BadSeparator:
            appLog.WriteFormatted(0, L"%s error while parsing separator: %s", m_client.GetName(), Wide(answer));
            continue;
        case TemperatureAnswer::BadNumber:
            appLog.WriteFormatted(0, L"%s error while parsing answer: %s", m_client.GetName(), Wide(answer));
            continue;
        case TemperatureAnswer::Ok: break;
        }
        // The port goes back before the log file is opened or written, so file work does not hold
        // it.
        m_client.Return(log);
        m_value.Set(value);
        // Opened on the first good answer. The object is kept even if Open throws, so opening is
        // not tried again in this run.
        if (!m_temperatureLog && !m_logger.filePath.empty() && m_logger.fileLines > 0 && m_logger.filesCnt > 0) {
            appLog.WriteFormatted(0, L"%s initilizing logger", m_client.GetName());
            m_temperatureLog = std::make_unique<Logger>();
            try {
                m_temperatureLog->Open(m_logger.filePath, m_logger.fileLines, m_logger.filesCnt, true, "T");
            } catch (...) {
                // The logger reports its own failures; answers still go to it.
            }
            appLog.WriteFormatted(0, L"%s logger initialized", m_client.GetName());
        }
        if (m_temperatureLog) {
            m_temperatureLog->WriteLine(answer);
        }
        return;
    }
    // Both answers were unreadable. The shared value keeps the last good temperature, so it is the
    // error flag that shows the poll failed.
    m_error = true;
    m_client.Return(true);
}
