// The calibration station's packet stream as the link thread dispatches it: settings requests
// ("s:…;"), start, polls for the samples' readings, stop, version and number, and anything else.
// The input is the stream, then (after the separator) the sensitivity table the file "table"
// holds, which a station's settings may name ("meas.sensor.file=table"). The thread serves the
// stream over a link in memory; the engine measures without a device: a start sets up its
// processing, and each poll first hands it one block of a sine (3 mV, 125 Hz; 128 samples) at
// the station's sampling rate. The thread's body runs on the caller's thread, as the link thread
// runs it (a thread started per run cost more than most streams). Checks: every answer is a status ("1", "0", "?"), data without ";" and the end
// mark; the readings of a poll are two counted lists; the thread ends with no error but the
// link's, the engine's "Unexpected cfg" or a request without an end.
#include "support/FuzzSupport.hpp"

#include "calibration/KpThread.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The station's side of the link: reads give the stream a byte at a time; once it is used up a
// read fails, as a link that was pulled does, which ends the thread.
class MemoryLink final : public CommDev {
public:
    explicit MemoryLink(std::span<const std::uint8_t> stream) : m_stream(stream) {}
    std::string GetErrorText() const override { return "link gone"; }
    bool Open(const std::string&) override { return true; }
    bool Close() override { return true; }
    bool Read(void* buffer, std::uint32_t length, std::uint32_t& count) override
    {
        count = 0;
        if (m_stream.empty()) {
            m_lastStatus = 1;
            return false;
        }
        count = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_stream.size()));
        std::memcpy(buffer, m_stream.data(), count);
        m_stream = m_stream.subspan(count);
        return true;
    }
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count) override
    {
        const auto* bytes = static_cast<const char*>(buffer);
        written.append(bytes, length);
        count = length;
        return true;
    }

    std::string written;

private:
    std::span<const std::uint8_t> m_stream;
};

// The engine's processing in the measuring loop's place: a start sets it up for the station's
// rate, a poll feeds one block first, an input change restarts it.
class SteppedEngine final : public KpStationEngine {
public:
    // A short block per poll: the filters and the level detection cost per sample, and the
    // packets, not the processing, are what is fuzzed here (the seeds measure short periods). The
    // processing is set up for blocks of this size, so its buffers are sized to the measurement.
    static constexpr int BLOCK = 128;

    bool Start() override
    {
        if (!m_running) {
            Setup();
        }
        return true;
    }
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    void ApplySettings(const KpMeasSettings& settings) override
    {
        m_fsc = settings.meas.board.fsc;
        m_engine.ApplySettings(settings);
    }
    void Poll(KpMeasSettings& settings, KpReadings& readings, bool& settingsChanged, bool& readingsNew) override
    {
        if (m_running) {
            Step();
        }
        m_engine.Poll(settings, readings, settingsChanged, readingsNew);
    }

private:
    void Setup()
    {
        // The rate the station asked for (the instrument's hardware samples at it); one beyond
        // the limits is refused by the set-up.
        m_rate = std::clamp<double>(m_fsc, KP_MIN_FSC, KP_MAX_FSC);
        m_engine.StartProcessing(m_rate, BLOCK);
        m_running = m_engine.IsErrorFree();
    }
    void Step()
    {
        if (m_engine.IsRestartRequested()) {
            m_engine.ClearRestartFlags();
            Setup();
            if (!m_running) {
                return;
            }
        }
        double block[BLOCK];
        for (int i = 0; i < BLOCK; ++i) {
            block[i] = 3.0 * std::sin(2.0 * std::numbers::pi * 125.0 * static_cast<double>(m_sample++) / m_rate);
        }
        m_engine.ProcessMillivolts(block, BLOCK);
        m_running = m_engine.IsErrorFree();
    }

    KpEngine m_engine;
    bool m_running = false;
    std::int32_t m_fsc = KpBoard().fsc;
    double m_rate = 32768.0;
    std::int64_t m_sample = 0;
};

// The link thread whose body runs here, on the fuzzer's thread: the requests are read and answered
// in the same order, and a stop ("x") ends the body as it ends the thread.
class InlineKpThread final : public KpThread {
public:
    using KpThread::KpThread;
    void RunHere() { Run(); }
};

// "n v v … n f f … ": two lists, each a count and that many numbers, each followed by a blank.
bool IsReadingsText(const std::string& text)
{
    std::istringstream in(text);
    for (int list = 0; list < 2; ++list) {
        long count = -1;
        if (!(in >> count) || count < 0) {
            return false;
        }
        for (long i = 0; i < count; ++i) {
            std::string value;
            if (!(in >> value)) {
                return false;
            }
        }
    }
    std::string rest;
    return !(in >> rest) && !text.empty() && text.back() == ' ';
}

void CheckAnswers(const std::string& written)
{
    std::size_t at = 0;
    while (at < written.size()) {
        const std::size_t end = written.find(';', at);
        if (end == std::string::npos) {
            __builtin_trap();  // an answer without its end mark
        }
        const std::string answer = written.substr(at, end - at);
        at = end + 1;
        if (answer.empty() || (answer[0] != '1' && answer[0] != '0' && answer[0] != '?')) {
            __builtin_trap();
        }
        if (answer.size() > 1) {
            if (answer[1] != ':' || answer.size() == 2) {
                __builtin_trap();
            }
            const std::string data = answer.substr(2);
            if (data != KpThread::PROTOCOL_VERSION && data.find(' ') != std::string::npos && !IsReadingsText(data)) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The thread logs every packet; the log's own writer is not what is fuzzed here.
    appLog.SetLevel(-1);
    // The station names its table relative to the current folder.
    if (::chdir(std::filesystem::path(platform::WideToUtf8(km7fuzz::ScratchFolder())).c_str()) != 0) {
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = km7fuzz::SplitFiles({data, size}, 2);
    km7fuzz::WriteScratchFile(L"table", parts[1]);
    MemoryLink link(parts[0]);
    SteppedEngine engine;
    {
        InlineKpThread thread(link, engine);
        thread.RunHere();
        const std::string error = thread.GetLastError();
        if (!error.empty() && error.rfind("Error read", 0) != 0 && error != "Unexpected cfg") {
            __builtin_trap();
        }
    }
    CheckAnswers(link.written);
    return 0;
}
