#include "engine/DeviceDataReader.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentStatus.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/UtilsError.hpp"
#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "sources/SignalSource.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Device block head: "KM7", the block number, device data, XOR of bytes 0 to 14 at 15.
constexpr std::uint8_t HEAD_SIGN[3] = {'K', 'M', '7'};
constexpr std::size_t HEAD_SIZE = 16;
const std::wstring DC_LOG_SECTION = L"LOG DC";

}  // namespace

bool ParseIntList(std::vector<int>& out, const std::wstring& name, const std::wstring& text, const std::wstring& separators)
{
    bool ok = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!part.empty()) {
            std::size_t used = 0;
            int value = 0;
            try {
                value = std::stoi(part, &used, 10);
            } catch (...) {
                used = 0;
            }
            if (used == 0 || used != part.size()) {
                appLog.WriteFormatted(0, L"Error while parsing %s / %s", name, part);
                ok = false;
            } else {
                out.push_back(value);
            }
        }
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return ok;
}

DcLogPlan PlanDcLog(const std::wstring& channels, std::uint32_t moduleIndex, std::uint32_t dcPerModule, int files,
                    int intervalSeconds, int historySeconds, std::uint32_t blockLength, std::uint32_t sampleRate)
{
    DcLogPlan plan;
    std::vector<int> numbers;
    ParseIntList(numbers, L"channels", channels, L",");
    std::wstring part;
    dcPerModule = std::max<std::uint32_t>(dcPerModule, 1);
    for (int n : numbers) {
        if (n < 0 || static_cast<std::uint32_t>(n) / dcPerModule != moduleIndex) {
            continue;
        }
        plan.channels.push_back(static_cast<std::uint32_t>(n) % dcPerModule);
        part += platform::FormatWide(part.empty() ? L"_ch%02d" : L"&%02d", n + 1);
    }
    if (plan.channels.empty()) {
        return plan;
    }
    plan.fileName = L"dc" + part + L".log";
    plan.files = static_cast<std::uint32_t>(std::max(files, 1));
    // In floating point: a block longer than one second makes a fraction of a block per second.
    const double blocksPerSecond = blockLength > 0 && sampleRate > 0 ? double(sampleRate) / double(blockLength) : 1.0;
    // Counts the logger keeps as int: a setting of years of history cannot wrap them round.
    constexpr double MOST = 2147483647.0;
    const double interval = std::min(std::max(intervalSeconds, 0) * blocksPerSecond, MOST);
    plan.intervalBlocks = static_cast<std::uint32_t>(std::llround(interval));
    double lines = plan.intervalBlocks != 0 && intervalSeconds > 0 ? double(historySeconds) / intervalSeconds
                                                                   : double(historySeconds) * blocksPerSecond;
    plan.linesPerFile = static_cast<std::uint32_t>(std::clamp(std::floor(lines), 1.0, MOST));
    return plan;
}

DeviceDataReader::DeviceDataReader() = default;
DeviceDataReader::~DeviceDataReader() = default;

void DeviceDataReader::Setup(SignalSource& source, const ModuleSetup& setup, InstrumentStatus* status)
{
    Reset();
    m_setup = &setup;
    m_status = status;
    m_manualTrigger.store(false);
    if (m_status != nullptr && setup.triggered) {
        m_status->SetTriggerWait(true, setup.triggerKind);
    }
    const RecordInfo& header = source.GetHeader();
    // The tacho's own speed estimate gives the block speed whenever its pulses mark the trigger.
    m_decoder.Setup(header, source.IsTrailerFirst(), setup.triggerKind1 || setup.triggerKind4 || setup.triggerFlag != 0,
                    false);
    m_decoder.SetHoldPeriods(0, false);
    m_blockSize = static_cast<std::uint32_t>(m_decoder.GetBlockSize());
    m_headOffset = source.IsTrailerFirst() ? 0 : m_blockSize - static_cast<std::uint32_t>(HEAD_SIZE);
    m_assembly.assign(m_blockSize, 0);
    m_markers.assign(static_cast<std::size_t>(m_decoder.GetPeriodSamples()), 0);
    m_revolutions.assign(m_markers.size(), 0);
    m_tachoOn = header.tachoOn != 0 || setup.triggerKind1 || setup.triggerKind4;
    m_sampleRate = header.sampleRate;
    for (std::size_t c = 0; c < 4; ++c) {
        m_acOn[c] = header.acOn[c] != 0;
        m_icpOn[c] = header.sensors[c].icp;
    }
    m_periods = m_decoder.GetPeriodCount();
    MakeDcBlockers(source);
    // The sources that have correction filters name them in their header.
    MakeChannelFilters(header);
    SetupDcLog(source, setup);
}

int ReadIniInt(const std::wstring& text, int def)
{
    const std::optional<std::int64_t> value = platform::ParseInt64Exact(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return def;
    }
    return static_cast<int>(*value);
}

std::wstring ReadDcLogKey(const std::wstring& key, const std::wstring& overrideFile)
{
    // The configuration's value, replaced by the one of the override file when that has the key.
    const std::wstring value = instrumentConfig.GetString(DC_LOG_SECTION, key, L"");
    return overrideFile.empty() ? value : ReadProfileText(DC_LOG_SECTION, key, value, overrideFile);
}

void DeviceDataReader::SetupDcLog(const SignalSource& source, const ModuleSetup& setup)
{
    m_dcLogger.reset();
    m_dcPlan = DcLogPlan{};
    m_intervalCounter = 0;
    // Only the instrument's own DC inputs are logged: a record or a generator has no live DC value.
    if (!source.IsInstrumentHardware() || source.GetModule() == nullptr) {
        return;
    }
    const std::wstring overrides = GetPaths().dataFolder.empty() ? std::wstring() : GetScriptExCfgPath();
    const std::wstring channels = ReadDcLogKey(L"channels", overrides);
    if (channels.empty()) {
        return;
    }
    const DcLogPlan plan =
        PlanDcLog(channels, static_cast<std::uint32_t>(std::max(setup.moduleIndex, 0)), GetInstrument().GetDcPerModule(),
                  ReadIniInt(ReadDcLogKey(L"files", overrides), 2), ReadIniInt(ReadDcLogKey(L"interval sec", overrides), 0),
                  ReadIniInt(ReadDcLogKey(L"history sec", overrides), 3600),
                  static_cast<std::uint32_t>(m_decoder.GetPeriodSamples()), m_sampleRate);
    if (plan.channels.empty()) {
        return;  // none of the channels is this module's
    }
    auto logger = std::make_unique<Logger>();
    logger->Open(JoinFolder(GetPaths().logFolder, plan.fileName), static_cast<int>(plan.linesPerFile),
                 static_cast<int>(plan.files), true);
    appLog.WriteFormatted(0, L"DeviceDataReader: DC log of module %d into %s", setup.moduleIndex, plan.fileName);
    SetDcLog(plan, std::move(logger));
}

std::uint32_t DeviceDataReader::SettleSeconds() const
{
    if (std::any_of(m_channelFilters.begin(), m_channelFilters.end(), [](const auto& f) { return f != nullptr; })) {
        return 3;
    }
    return m_dcBlockerCount > 0 ? 2 : 0;
}

void DeviceDataReader::MakeDcBlockers(const SignalSource& source)
{
    // Only while the source warms up: its DC level drifts until the inputs have settled.
    if (!source.NeedsSettling()) {
        return;
    }
    // An AC-coupled channel of the slot (the one the multiplexer is told to couple AC, with the
    // sensor supply on) runs its blocker; a DC-coupled one keeps its offset.
    const ModuleSlot* slot = source.GetModule();
    for (std::size_t c = 0; c < 4; ++c) {
        if (!source.NeedsDcBlocker(static_cast<int>(c))) {
            continue;
        }
        ++m_dcBlockerCount;
        m_dcBlockers[c] = std::make_unique<SignalAnalysis::DcBlocker>();
        m_dcBlockers[c]->Setup(static_cast<double>(m_sampleRate));
        m_dcBlockerOn[c] = slot == nullptr || slot->channels.acSensors[c].icp;
    }
}

void DeviceDataReader::MakeChannelFilters(const RecordInfo& header)
{
    // A filter that cannot be made costs the channel its correction, not the run: the channel
    // measures unfiltered and the notice names the file and the reason.
    m_filterNotice = ModuleNotice{};
    std::wstring channels;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::wstring& file = header.coefficientFiles[c];
        if (!m_acOn[c] || file.empty()) {
            continue;  // no correction for this channel
        }
        std::wstring reason;
        if (!k6120::PathExists(file)) {
            reason = texts::Messages.CoefFileMissing;
        } else {
            auto filter = std::make_unique<SignalAnalysis::IirIntegrator>();
            if (filter->SetupFromFile(file, static_cast<double>(m_sampleRate))) {
                m_channelFilters[c] = std::move(filter);
                continue;
            }
            reason = platform::FormatWide(texts::Messages.CoefFileNoFilter.c_str(), m_sampleRate);
        }
        const std::wstring channel = platform::FormatWide(L"AC %d", static_cast<int>(c) + 1);
        const std::wstring line = platform::FormatWide(L"%s: %s: %s", channel, file, reason);
        appLog.WriteFormatted(0, L"Err initializing iir: %s", line);
        channels += (channels.empty() ? L"" : L", ") + channel;
        m_filterNotice.details += (m_filterNotice.details.empty() ? L"" : L"\n") + line;
    }
    if (!channels.empty()) {
        m_filterNotice.title = texts::Messages.ErrInitializingIir;
        m_filterNotice.text = platform::FormatWide(texts::Messages.ChannelUnfiltered, channels);
    }
}

void DeviceDataReader::FilterChannels()
{
    const int n = m_decoder.GetPeriodSamples();
    for (std::size_t c = 0; c < 4; ++c) {
        if (!m_acOn[c]) {
            continue;
        }
        double* samples = m_decoder.GetAcBuffer(static_cast<int>(c));
        if (m_dcBlockers[c] && m_dcBlockerOn[c]) {
            m_dcBlockers[c]->Filter(samples, n);
        }
        if (m_channelFilters[c]) {
            m_channelFilters[c]->FilterInPlace(samples, n);
        }
    }
}

void DeviceDataReader::SetDcLog(const DcLogPlan& plan, std::unique_ptr<Logger> logger)
{
    m_dcPlan = plan;
    m_dcLogger = std::move(logger);
    m_intervalCounter = 0;
}

void DeviceDataReader::BeginTransfer()
{
    m_decoder.Reset();
    m_fill = 0;
    m_intervalCounter = 0;
    // A tacho that is high when the transfer starts is no trigger: only a rising edge is.
    m_lastTacho = 1;
    m_periods = m_decoder.GetPeriodCount();
    // A new transfer starts the filters from rest: no state of the last one's samples.
    for (std::size_t c = 0; c < 4; ++c) {
        if (m_dcBlockers[c]) {
            m_dcBlockers[c]->Setup(static_cast<double>(m_sampleRate));
        }
        if (m_channelFilters[c]) {
            m_channelFilters[c]->InitState();
        }
    }
}

bool DeviceDataReader::Append(const std::uint8_t*& data, std::uint32_t& count)
{
    if (m_blockSize == 0) {
        count = 0;
        return false;
    }
    const std::uint32_t missing = m_blockSize - m_fill;
    if (count < missing) {
        std::memcpy(m_assembly.data() + m_fill, data, count);
        m_fill += count;
        data += count;
        count = 0;
        return false;
    }
    std::memcpy(m_assembly.data() + m_fill, data, missing);
    m_fill = 0;
    data += missing;
    count -= missing;
    return true;
}

const std::uint8_t* DeviceDataReader::GetHead() const
{
    return m_assembly.empty() ? nullptr : m_assembly.data() + m_headOffset;
}

int DeviceDataReader::CheckBlockHead(bool checkNumbers, std::uint8_t& expected, bool& known) const
{
    const std::uint8_t* head = GetHead();
    if (head == nullptr || !std::equal(std::begin(HEAD_SIGN), std::end(HEAD_SIGN), head)) {
        return 1;
    }
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < HEAD_SIZE; ++i) {
        x ^= head[i];
    }
    if (x != head[HEAD_SIZE - 1]) {
        return 2;
    }
    if (checkNumbers) {
        if (!known) {
            expected = static_cast<std::uint8_t>(head[3] + 1);
            known = true;
        } else {
            if (head[3] != expected) {
                return 3;
            }
            expected = static_cast<std::uint8_t>(expected + 1);
        }
    }
    return 0;
}

bool DeviceDataReader::Decode()
{
    if (!m_decoder.Decode(std::span<const std::uint8_t>(m_assembly.data(), m_assembly.size()))) {
        return false;
    }
    const std::uint64_t periods = m_decoder.GetPeriodCount();
    if (periods == m_periods) {
        return false;
    }
    m_periods = periods;
    for (int c = 0; c < 4; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const bool overload = m_acOn[i] && m_decoder.IsAcOverload(c);
        const bool icp = m_acOn[i] && m_icpOn[i] && m_decoder.IsIcpFault(c);
        m_channelStatus.faultB[i] = overload;
        m_channelStatus.faultA[i] = icp;
        m_channelStatus.dcFault[i] = m_decoder.IsDcOverload(c);
        if (m_status != nullptr) {
            if (m_acOn[i]) {
                m_status->SetAcOverload(static_cast<std::uint32_t>(c), overload);
                m_status->SetIcpError(static_cast<std::uint32_t>(c), icp);
            }
            m_status->SetDcOverload(static_cast<std::uint32_t>(c), m_channelStatus.dcFault[i]);
        }
    }
    // The listeners had the raw samples inside the decoder; the processors get them filtered.
    FilterChannels();
    WriteDcLog();
    BuildMarkers();
    return true;
}

void DeviceDataReader::WriteDcLog()
{
    if (!m_dcLogger) {
        return;
    }
    if (m_intervalCounter == 0) {
        std::wstring line;
        for (std::uint32_t channel : m_dcPlan.channels) {
            line += platform::FormatWide(L"%9.1f;", m_decoder.GetDcValue(static_cast<int>(channel)));
        }
        m_dcLogger->WriteFormatted(0, line);
        ++m_dcLogLines;
    }
    ++m_intervalCounter;
    if (m_intervalCounter >= m_dcPlan.intervalBlocks) {
        m_intervalCounter = 0;
    }
}

void DeviceDataReader::BuildMarkers()
{
    std::fill(m_markers.begin(), m_markers.end(), 0);
    if (m_setup == nullptr) {
        return;
    }
    const std::size_t n = m_markers.size();
    const std::uint8_t* tacho = m_decoder.GetTachoBuffer();
    if (m_tachoOn && tacho != nullptr && m_revolutions.size() == n) {
        // The tacho buffer holds the input's level: a pulse marks one revolution, at its rising edge.
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t level = tacho[k] != 0 ? 1 : 0;
            m_revolutions[k] = level != 0 && m_lastTacho == 0 ? 1 : 0;
            m_lastTacho = level;
        }
    }
    if (m_setup->triggered) {
        // Kinds 2 and 5: the user's trigger, on the first sample of the block after the request.
        if (n > 0 && m_manualTrigger.exchange(false)) {
            m_markers[0] = 1;
            if (m_status != nullptr) {
                m_status->SetTriggerWait(false, m_setup->triggerKind);
            }
        }
        return;
    }
    if ((m_setup->triggerKind1 || m_setup->triggerKind4) && m_tachoOn && m_revolutions.size() == n) {
        // The external trigger and the tacho trigger both take the tacho input's rising edges.
        std::copy(m_revolutions.begin(), m_revolutions.end(), m_markers.begin());
        return;
    }
    if (m_setup->triggerKind3 && m_setup->triggerChannel < 4) {
        // A rising crossing of the trigger level on the trigger channel.
        const double* samples = m_decoder.GetAcBuffer(static_cast<int>(m_setup->triggerChannel));
        for (std::size_t k = 1; k < n; ++k) {
            m_markers[k] = samples[k - 1] < m_setup->triggerLevel && samples[k] >= m_setup->triggerLevel ? 1 : 0;
        }
    }
}

void DeviceDataReader::Flush()
{
    m_decoder.ResetListeners();
}

void DeviceDataReader::Reset()
{
    m_assembly.clear();
    m_markers.clear();
    m_revolutions.clear();
    m_tachoOn = false;
    m_fill = 0;
    m_blockSize = 0;
    m_channelStatus = ProcessorChannelStatus{};
    for (std::size_t c = 0; c < 4; ++c) {
        m_dcBlockers[c].reset();
        m_channelFilters[c].reset();
        m_dcBlockerOn[c] = false;
    }
    m_dcBlockerCount = 0;
}
